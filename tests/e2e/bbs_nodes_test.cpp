// The door inside a multi-node BBS: one configuration file for every node,
// and a BBS that runs in the foreground of a terminal, so that every node's
// door has that one console as its standard output.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const F9 = "\x1b[20~";   // as xterm sends it

// Three nodes, each with a different caller's DOOR.SYS in a directory of
// its own; line 2 of the one configuration names none of them.
struct Nodes {
    Scratch dir;
    const std::vector<std::string> names = {"ADA LOVELACE", "GRACE HOPPER", "ALAN TURING"};
    Nodes() {
        dir.make_dir("nodes");
        for (size_t i = 0; i < names.size(); ++i) {
            Caller caller;
            caller.name = names[i];
            // The BBS's own spelling of the file name, found without regard to case.
            dir.write("nodes/node" + std::to_string(i + 1) + "/door.sys", door_sys(caller).bytes);
        }
    }
    DoorSetup setup(const std::string& option) const {
        DoorSetup s;
        s.config[1] = "NOT\\USED";
        s.write_drop = false;
        s.options = {option};
        return s;
    }
};

TEST(OneConfiguration, DropDirAndDropFileEachPickTheNodesCaller) {
    Nodes nodes;
    for (const char* form : {"--drop-dir=nodes/node", "--drop-file=nodes/node"}) {
        for (size_t i = 0; i < nodes.names.size(); ++i) {
            std::string option = form + std::to_string(i + 1);
            if (option.rfind("--drop-file", 0) == 0) option += "/door.sys";
            SCOPED_TRACE(option);
            DoorSetup setup = nodes.setup(option);
            setup.sysop_terminal = true;
            Door door(nodes.dir, setup);
            ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
            ASSERT_TRUE(door.wait_for_sysop("Time Left:")) << door.sysop_bytes;
            EXPECT_EQ(door.sysop.row_text(24).rfind(" " + nodes.names[i], 0), 0u) << door.sysop.row_text(24);
            door.send("n");
            EXPECT_EQ(door.wait_exit(), 0);
        }
    }
}

TEST(OneConfiguration, AMissingDirectoryOrFileIsTheSetUpErrorNamingIt) {
    Nodes nodes;
    const struct {
        const char* option;
        const char* message;
    } cases[] = {
        {"--drop-dir=nodes/node4", "\xfe ERROR: NODES/NODE4\\DOOR.SYS not found!\a\a\n"},
        {"--drop-file=nodes/node1/DOOR32.SYS", "\xfe ERROR: NODES/NODE1/DOOR32.SYS not found!\a\a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        DoorSetup setup = nodes.setup(c.option);
        setup.capture_stdout = true;
        Door door(nodes.dir, setup);
        EXPECT_EQ(door.wait_exit(), 1);
        EXPECT_EQ(door.stdout_bytes, c.message);
    }
}

TEST(NoSysopScreen, NothingReachesTheTerminalAndItsF9EndsNothing) {
    Scratch node;
    DoorSetup setup;
    setup.sysop_terminal = true;
    setup.options = {"--no-sysop-screen"};
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.pump(200);
    EXPECT_EQ(door.sysop_bytes, "");
    door.send_sysop(F9);
    door.pump(300);
    EXPECT_TRUE(door.running()) << "F9 on that terminal ended the door";
    ASSERT_EQ(post_oneliner(door, "Still here"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    // The terminal's own echo of the unread key, and nothing from the door.
    EXPECT_EQ(door.sysop_bytes, "^[[20~");
    EXPECT_TRUE(sysop_terminal_restored(door));
}

// The console that a BBS in the foreground gives every node's door as its
// standard output, read on by a thread as a terminal emulator would.
class Console {
public:
    Console() {
        pty_.make_cooked();
        reader_ = std::thread([this] {
            while (!stop_) {
                pollfd p{pty_.master, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                char buf[4096];
                ssize_t n = read(pty_.master, buf, sizeof buf);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> hold(lock_);
                bytes_.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~Console() {
        stop_ = true;
        reader_.join();
    }
    const PtyPair* terminal() const { return &pty_; }
    termios settings() const {
        termios t{};
        tcgetattr(pty_.slave, &t);
        return t;
    }
    size_t received() {
        std::lock_guard<std::mutex> hold(lock_);
        return bytes_.size();
    }
    // The screen has been drawn from `from` on: the status bar is there.
    bool wait_drawn(size_t from, int timeout_ms = 5000) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (bytes_.find("Time Left:", from) != std::string::npos) return true;
            }
            usleep(20000);
        }
        return false;
    }

private:
    PtyPair pty_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string bytes_;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(SharedConsole, TwoDoorsWithOverlappingLivesLeaveItAsItWasInEitherOrder) {
    for (bool first_started_ends_first : {true, false}) {
        SCOPED_TRACE(first_started_ends_first ? "first started ends first" : "last started ends first");
        Console console;
        const termios before = console.settings();
        Scratch node1, node2;
        DoorSetup setup;
        setup.shared_sysop = console.terminal();
        Door first(node1, setup);
        ASSERT_TRUE(first.wait_for(MENU)) << first.line_bytes;
        ASSERT_TRUE(console.wait_drawn(0));
        const size_t second_from = console.received();
        Door second(node2, setup);
        ASSERT_TRUE(second.wait_for(MENU)) << second.line_bytes;
        ASSERT_TRUE(console.wait_drawn(second_from));

        Door& ends_first = first_started_ends_first ? first : second;
        Door& ends_last = first_started_ends_first ? second : first;
        ends_first.send("n");
        EXPECT_EQ(ends_first.wait_exit(), 0);
        ends_last.send("n");
        EXPECT_EQ(ends_last.wait_exit(), 0);
        const termios after = console.settings();
        EXPECT_TRUE(same_settings(after, before))
            << "lflag " << std::hex << before.c_lflag << " -> " << after.c_lflag << ", iflag "
            << before.c_iflag << " -> " << after.c_iflag;
    }
}

}   // namespace
