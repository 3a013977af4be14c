// The caller in a real terminal: a tmux pane of 80 x 25 that reads UTF-8,
// with the door on the pane as its standard input and output, or with
// Debian's telnet client in the pane and the door handed the connection.
// The caller types through tmux and the screen is read back from it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/support/door_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string MENU = "Add A OneLiner (y/N) ?";
const std::string CHOICE = "<S>ave, <R>e-enter OneLiner, <L>ist Colors, or <A>bort ?";

std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A tmux server of its own (its own socket), one session with one pane
// running `command` in a UTF-8 locale.
class TmuxPane {
public:
    explicit TmuxPane(const std::string& command)
        : socket_("skrivel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        Ran run = tmux({"new-session", "-d", "-x", "80", "-y", "25", command});
        if (run.exit_code != 0) ADD_FAILURE() << "tmux did not start: " << run.err;
    }
    ~TmuxPane() { tmux({"kill-server"}); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::vector<std::string> rows() {
        std::vector<std::string> rows;
        std::string text = tmux({"capture-pane", "-p"}).out, row;
        for (char c : text) {
            if (c != '\n') {
                row += c;
                continue;
            }
            rows.push_back(row);
            row.clear();
        }
        rows.resize(25);
        return rows;
    }
    bool wait_for(const std::string& text, int timeout_ms = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            for (const std::string& row : rows())
                if (row.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < end);
        return false;
    }
    // Once the command has ended, the pane, the session and the server go.
    bool wait_gone(int timeout_ms = 10000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            if (tmux({"has-session"}).exit_code != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (Clock::now() < end);
        return false;
    }
    void type(const std::string& utf8) { tmux({"send-keys", "-l", utf8}); }
    void press(const std::string& key) { tmux({"send-keys", key}); }
    std::string screen() {
        std::string all;
        for (const std::string& row : rows()) all += row + "\n";
        return all;
    }

private:
    Ran tmux(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "TMUX",  "LANG=C.UTF-8", "TERM=xterm-256color",
                                         "tmux",         "-L", socket_, "-f",           "/dev/null"};
        argv.insert(argv.end(), args.begin(), args.end());
        RunOptions as_tester;
        as_tester.as_tester = true;
        return run_program(home_, argv, as_tester);
    }

    Scratch home_;   // where tmux runs
    std::string socket_;
    static inline int count_ = 0;
};

// The wall has a OneLiner with 82h in it; its rules are of the double line.
void prepare(const Scratch& node, const std::string& bbs_type, const DropFile& drop) {
    node.write("skrivel.cfg", crlf_lines({bbs_type, "drop", "My BBS", "", "0", "Y", "N", "9", "\xCD"}));
    node.write("drop/" + drop.name, drop.bytes);
    node.write("skrivel.dat", wall_file({"caf\x82 au lait"}));
}

// The caller reads the wall in UTF-8 from row 1, writes a OneLiner with an
// e acute and a full block, and saves it.
void read_and_post(TmuxPane& pane, const Scratch& node) {
    ASSERT_TRUE(pane.wait_for(MENU)) << pane.screen();
    std::vector<std::string> rows = pane.rows();
    EXPECT_EQ(rows[0], "                   Skrivel 2.1") << pane.screen();
    EXPECT_EQ(rows[2], " " + times(78, "\u2550"));
    EXPECT_EQ(rows[3], " \"caf\u00e9 au lait\"");
    pane.type("y");
    ASSERT_TRUE(pane.wait_for("->")) << pane.screen();
    EXPECT_EQ(pane.rows()[0], "Enter Your OneLiner [78 Chars. Max]. Hit [ENTER] When Done.");
    pane.type("h\u00e9llo \u2588");
    EXPECT_TRUE(pane.wait_for("->h\u00e9llo \u2588")) << pane.screen();
    pane.press("Enter");
    ASSERT_TRUE(pane.wait_for(CHOICE)) << pane.screen();
    pane.type("s");
    EXPECT_TRUE(pane.wait_gone());
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
              (std::vector<std::string>{"caf\x82 au lait", "h\x82llo \xdb"}));
}

TEST(RealTerminal, StdioCallerInAUtf8Terminal) {
    Scratch node;
    prepare(node, "GAP", door_sys(Caller{}));
    TmuxPane pane("cd " + quoted(node.path()) + " && exec " + quoted(SKRIVEL_BINARY) + " skrivel.cfg STDIO");
    read_and_post(pane, node);
}

// A BBS's telnet server: a listening socket on the loopback.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(fd, 1) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error("listen on the loopback");
        port = ntohs(at.sin_port);
    }
    ~Listener() { close(fd); }
    int accept_one(int timeout_ms) const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

TEST(RealTerminal, TelnetClientInAUtf8Terminal) {
    Scratch node;
    Listener bbs;
    TmuxPane pane("telnet 127.0.0.1 " + std::to_string(bbs.port));
    const int connection = bbs.accept_one(10000);
    ASSERT_GE(connection, 0) << "telnet did not connect: " << pane.screen();
    ASSERT_TRUE(pane.wait_for("Escape character is")) << pane.screen();

    DoorSetup setup;
    setup.line = DoorLine::telnet;
    setup.given_socket = connection;
    prepare(node, "DOOR32", door32_sys(setup.caller, 2, setup.socket_handle));
    setup.config.clear();   // written above
    setup.write_drop = false;
    Door door(node, setup);
    close(connection);
    read_and_post(pane, node);
    EXPECT_EQ(door.wait_exit(), 0);
}

}   // namespace
