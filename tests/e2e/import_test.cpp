// skrivel-wall import over a *.MSG area made by hand: what it takes, in
// which order, what it skips and why, and what it remembers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "tests/support/door_run.h"

namespace {

const std::string NET =
    "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
    "origin Here\n";

// A stored message as a tosser writes it: the 190-byte header, names with
// whatever follows their NUL, no addresses, the text and its NUL.
std::string stored(const std::string& from, const std::string& text) {
    std::string h(190, '\0');
    h.replace(0, from.size(), from);
    h.replace(from.size() + 1, 3, "\x7f\xd5\xd4");
    h.replace(36, 3, "All");
    h.replace(72, 8, "OneLiner");
    h.replace(144, 19, "01 Mar 24  13:45:30");
    return h + text + std::string(1, '\0');
}

std::string echo(const std::string& msgid, const std::string& line, const std::string& origin = "21:1/200") {
    return "\x01MSGID: " + msgid + "\r" + line + "\r--- X\r * Origin: There (" + origin + ")\r";
}

// The message numbered n of a run of test messages: its MSGID and text
// both name it.
std::string numbered(const std::string& tag, int n) {
    return stored("W", echo("21:1/200 " + tag + std::to_string(n), tag + std::to_string(n)));
}

struct Area {
    Scratch node;
    Area() {
        node.write("skrivel.cfg", crlf_lines(DoorSetup{}.config));
        node.write("skrivel.net", NET);
        node.make_dir("area");
    }
    void put(const std::string& name, const std::string& bytes) const { node.write("area/" + name, bytes); }
    // Messages from..to, numbered as the tosser numbers them, named for `tag`.
    void put_run(int from, int to, const std::string& tag, int first_tag = -1) const {
        for (int n = from; n <= to; ++n)
            put(std::to_string(n) + ".msg", numbered(tag, first_tag < 0 ? n : first_tag + n - from));
    }
    void clear() const {
        std::filesystem::remove_all(node.at("area"));
        node.make_dir("area");
    }
    // A memory that has taken nothing yet, so that a first run may take
    // more than the newest nine.
    void remember_nothing() const { node.write("skrivel.ids", "skrivel.ids 2\r\nlast 0 \r\nseen\r\n"); }
    // Last written `seconds` ago.
    void age(const std::string& name, int seconds) const {
        std::filesystem::last_write_time(
            node.at("area/" + name),
            std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
    }
    Ran import() const { return run_program(node, {SKRIVEL_WALL_BINARY, "skrivel.cfg", "import"}); }
    std::vector<std::string> wall() const { return wall_oneliners(node.read("skrivel.dat")); }
    std::vector<std::string> logged() const { return log_oneliners(node.read("skrivel.log")); }
};

// How many times each text is in the log; empty when every one is there once.
std::string not_once(const std::vector<std::string>& logged, const std::string& tag, int from, int to) {
    std::map<std::string, int> count;
    for (const std::string& t : logged) ++count[t];
    std::string wrong;
    for (int n = from; n <= to; ++n)
        if (int c = count[tag + std::to_string(n)]; c != 1)
            wrong += tag + std::to_string(n) + " x" + std::to_string(c) + " ";
    return wrong;
}

// The import started as the door's user, not waited for.
pid_t start_import(const Scratch& node) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        if (chdir(node.path().c_str()) != 0) _exit(126);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(door_user_gid()) != 0 || setuid(door_user_uid()) != 0))
            _exit(126);
        execl(SKRIVEL_WALL_BINARY, SKRIVEL_WALL_BINARY, "skrivel.cfg", "import", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string summary(int took, int skipped, int own, int seen, int area, int banned, int empty,
                    int malformed) {
    return "Took " + std::to_string(took) + " OneLiner" + (took == 1 ? "" : "s") + ", skipped " +
           std::to_string(skipped) + " (own " + std::to_string(own) + ", taken before " +
           std::to_string(seen) + ", other area " + std::to_string(area) + ", banned " +
           std::to_string(banned) + ", empty " + std::to_string(empty) + ", malformed " +
           std::to_string(malformed) + ").\n";
}

TEST(Import, TakesNewMessagesInTheirOrderAndSkipsWhatIsNoOneLinerForThisWall) {
    Area a;
    a.node.write("skrivel.bad", "BAD BOB\r\n");
    a.put("2.msg", stored("WANDA", echo("21:1/200 1", "first")));
    a.put("10.MSG", stored("WANDA", echo("21:1/200 3", "third")));
    a.put("3.Msg", stored("WANDA", echo("21:1/200 2", "second")));
    a.put("4.msg", stored("WANDA", "AREA:OTHER\r" + echo("21:1/200 4", "elsewhere")));
    a.put("5.msg", stored("ANNE", echo("21:1/100.1 5", "our own, by its MSGID")));
    a.put("6.msg", stored("ANNE", "mine\r * Origin: Here (21:1/100.1)\r"));
    a.put("7.msg", stored("BAD BOB", echo("21:1/200 7", "banned")));
    a.put("8.msg", stored("WANDA", echo("21:1/200 1", "first, tossed again")));
    a.put("9.msg", stored("WANDA", echo("21:1/200 9", "")));
    a.put("11.msg", std::string(100, 'x'));
    a.put("12.msg", std::string(190, 'x'));
    a.put("13.msg", stored("WANDA", "no end").substr(0, 196));
    a.put("14.msg", stored("WANDA\x01\x1b[31m",
                           "\x01"
                           "CHRS: LATIN-1 2\r" +
                               echo("21:1/300.0 e", "caf\xe9")));
    a.put("readme.txt", "not a message");
    a.put("1a.msg", stored("WANDA", echo("21:1/200 x", "not a message number")));
    a.put("16.msg",
          stored("ANNE", "\x01MSGID: 2:5/6 16\rours, through a gateway\r * Origin: Here (21:1/100.1)\r"));
    // Malformed and not written for ten minutes: no message the tosser is
    // still writing.
    for (const char* name : {"11.msg", "12.msg", "13.msg"}) a.age(name, 11 * 60);
    a.remember_nothing();
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, summary(4, 10, 3, 1, 1, 1, 1, 3));
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"first", "second", "third", "caf\x82"}));
    for (const char* name : {"11.msg", "12.msg", "13.msg"})
        EXPECT_NE(r.err.find("skrivel-wall: area/" + std::string(name) + ": skipped: "), std::string::npos)
            << r.err;
    EXPECT_NE(r.err.find("11.msg: skipped: shorter than a message header"), std::string::npos);
    EXPECT_NE(r.err.find("12.msg: skipped: a name field without its end"), std::string::npos);
    EXPECT_NE(r.err.find("13.msg: skipped: no end to its text"), std::string::npos);
    // The author's name loses its control bytes; the log names the system.
    EXPECT_NE(a.node.read("skrivel.log").find("OneLiner by: WANDA[31m (21:1/300)\r\ncaf\x82\r\n"),
              std::string::npos);

    // A second run reads nothing it read before (the old files are now
    // garbage it would report), and takes what came since.
    a.put("2.msg", "garbage");
    a.put("17.msg", stored("WANDA", echo("21:1/200 17", "fourth")));
    r = a.import();
    EXPECT_EQ(r.out, summary(1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(a.wall().back(), "fourth");
}

TEST(Import, ARenumberedAreaIsReadAgainAndOnlyItsNewMessagesTaken) {
    Area a;
    for (int n = 2; n <= 6; ++n)
        a.put(std::to_string(n) + ".msg",
              stored("W", echo("21:1/200 " + std::to_string(n), "m" + std::to_string(n))));
    ASSERT_EQ(a.import().out, summary(5, 0, 0, 0, 0, 0, 0, 0));
    // Maintenance took the old ones away and numbered the rest from 2.
    for (int n = 2; n <= 6; ++n) unlink(a.node.at("area/" + std::to_string(n) + ".msg").c_str());
    a.put("2.msg", stored("W", echo("21:1/200 6", "m6")));
    a.put("3.msg", stored("W", echo("21:1/200 7", "m7")));
    Ran r = a.import();
    EXPECT_EQ(r.out, summary(1, 1, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"m2", "m3", "m4", "m5", "m6", "m7"}));
}

// The tosser's maintenance keeps the newest messages and numbers them from
// 1; new ones are tossed after them.  Exactly the new ones are taken,
// however many were kept, and the memory reaches back as far as the area.
TEST(Import, APackedAndRenumberedAreaGivesExactlyItsNewMessages) {
    const struct { int imported, kept, added; } cases[] = {{100, 80, 25}, {1200, 1100, 10}, {50, 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.imported) + " imported, " + std::to_string(c.kept) + " kept");
        Area a;
        a.remember_nothing();
        a.put_run(1, c.imported, "m");
        ASSERT_EQ(a.import().out, summary(c.imported, 0, 0, 0, 0, 0, 0, 0));
        a.clear();
        a.put_run(1, c.kept, "m", c.imported - c.kept + 1);
        a.put_run(c.kept + 1, c.kept + c.added, "new");
        Ran r = a.import();
        EXPECT_EQ(r.out, summary(c.added, c.kept, 0, c.kept, 0, 0, 0, 0)) << r.err;
        EXPECT_EQ(not_once(a.logged(), "m", 1, c.imported), "");
        EXPECT_EQ(not_once(a.logged(), "new", c.kept + 1, c.kept + c.added), "");
        EXPECT_EQ(a.wall().back(), "new" + std::to_string(c.kept + c.added));
    }
}

// A memory of the earlier form ("last N" and the MSGIDs) is read: what it
// names is not taken again.
TEST(Import, AMemoryOfTheEarlierFormIsRead) {
    Area a;
    a.node.write("skrivel.ids", "last 3\r\n21:1/200 m2\r\n21:1/200 m3\r\n");
    a.put_run(2, 5, "m");
    EXPECT_EQ(a.import().out, summary(2, 2, 0, 2, 0, 0, 0, 0));
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"m4", "m5"}));
}

// Without its memory the import starts again from the newest nine
// messages, and leaves out those the wall already holds.
TEST(Import, WithoutItsMemoryTheImportTakesTheNewestNineNotOnTheWall) {
    Area a;
    a.node.write("skrivel.dat", "20\r\nlocal\r\nm19");
    a.put_run(1, 20, "m");
    EXPECT_EQ(a.import().out, summary(8, 12, 0, 12, 0, 0, 0, 0));
    EXPECT_EQ(a.wall(),
              (std::vector<std::string>{"m19", "m12", "m13", "m14", "m15", "m16", "m17", "m18", "m20"}));
    a.put_run(21, 21, "m");
    EXPECT_EQ(a.import().out, summary(1, 0, 0, 0, 0, 0, 0, 0));
}

// The tosser is still writing a message when the import runs: it is read
// again by the next run, and taken once it is whole.
TEST(Import, AHalfWrittenMessageIsTakenOnceWhole) {
    Area a;
    a.remember_nothing();
    a.put_run(2, 2, "m");
    a.put("3.msg", numbered("m", 3).substr(0, 120));
    Ran r = a.import();
    EXPECT_EQ(r.out, summary(1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(r.err, "") << "not malformed yet: still being written";
    a.put_run(3, 4, "m");
    r = a.import();
    EXPECT_EQ(r.out, summary(2, 0, 0, 0, 0, 0, 0, 0)) << r.err;
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"m2", "m3", "m4"}));
}

// OneLiners that begin like the lines that end a message are OneLiners.
TEST(Import, TextsThatLookLikeAMessagesEndAreTakenAsWritten) {
    Area a;
    a.remember_nothing();
    const std::vector<std::string> texts = {"--- hello from the wall ---", " * Origin: of the species",
                                            "SEEN-BY: nobody", "---"};
    for (size_t i = 0; i < texts.size(); ++i)
        a.put(std::to_string(i + 2) + ".msg", stored("W", echo("21:1/200 t" + std::to_string(i), texts[i])));
    EXPECT_EQ(a.import().out, summary(4, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(a.wall(), texts);
}

// Two runs at once (one after a mail session, one from cron) take their
// turns at the wall's lock: every message once.
TEST(Import, TwoRunsAtOnceTakeEachMessageOnce) {
    for (int messages : {5, 300}) {
        for (int trial = 0; trial < 10; ++trial) {
            SCOPED_TRACE(std::to_string(messages) + " messages, trial " + std::to_string(trial));
            Area a;
            a.remember_nothing();
            a.put_run(1, messages, "m");
            pid_t first = start_import(a.node), second = start_import(a.node);
            EXPECT_EQ(wait_exit(first), 0);
            EXPECT_EQ(wait_exit(second), 0);
            ASSERT_EQ(not_once(a.logged(), "m", 1, messages), "");
        }
    }
}

// Killed at any moment, and run again: each message once, on the wall and
// in the log.
TEST(Import, AnImportKilledAtRandomMomentsTakesEachMessageOnce) {
    Area a;
    a.remember_nothing();
    a.put_run(1, 2000, "m");
    std::mt19937 random(std::random_device{}());
    for (int kill_at = 0; kill_at < 12; ++kill_at) {
        pid_t pid = start_import(a.node);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        kill(pid, SIGKILL);
        wait_exit(pid);
        a.put_run(2001 + kill_at, 2001 + kill_at, "m");
    }
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(not_once(a.logged(), "m", 1, 2012), "");
    EXPECT_EQ(a.wall().back(), "m2012");
    EXPECT_FALSE(a.node.exists("skrivel.dat.import"));
}

// A memory the import may not write (root ran it once and left it 0644):
// nothing is added that it could not remember, and it says so.
TEST(Import, AMemoryThatCannotBeWrittenAddsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file the door's user may not write";
    Area a;
    a.remember_nothing();
    ASSERT_EQ(chown(a.node.at("skrivel.ids").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(a.node.at("skrivel.ids").c_str(), 0644), 0);
    a.put_run(1, 1, "m");
    for (int run = 0; run < 3; ++run) {
        Ran r = a.import();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("skrivel-wall: skrivel.ids could not be written, so nothing was taken: "),
                  std::string::npos)
            << r.err;
    }
    EXPECT_TRUE(a.wall().empty());
    EXPECT_TRUE(a.logged().empty());
    EXPECT_FALSE(a.node.exists("skrivel.dat.import"));
}

// The outbound is gone when a caller saves: the packet waits in the door's
// directory, unreadable to others (it carries the link's password), and the
// next import that finds the outbound back writes it there.
TEST(Import, APacketKeptAtSaveTimeIsWrittenByTheNextImport) {
    Area a;
    {
        Door door(a.node);
        ASSERT_EQ(post_oneliner(door, "while out is gone"), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
    }
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(a.node.path()))
        if (e.path().extension() == ".pkt") kept.push_back(e.path().filename());
    ASSERT_EQ(kept.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(a.node.at(kept[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0137, 0u);
    a.node.make_dir("out");
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "1 packet kept for the network now written to out\n");
    const std::string sent = kept[0].substr(std::string("skrivel.").size());
    EXPECT_NE(a.node.read("out/" + sent).find("\rwhile out is gone\r"), std::string::npos);
    EXPECT_FALSE(a.node.exists(kept[0]));
}

TEST(Import, WithoutANetworkFileOrWithAWrongOneNothingIsRead) {
    Area a;
    unlink(a.node.at("skrivel.net").c_str());
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: no skrivel.net here: import needs the network file\n");
    a.node.write("skrivel.net", NET + "tosser crashmail\n");
    r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: skrivel.net line 7: unknown keyword 'tosser'\n");
    a.node.write("skrivel.net", NET);
    unlink(a.node.at("area").c_str());
    rmdir(a.node.at("area").c_str());
    r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: cannot read the messages directory area: No such file or directory\n");
    EXPECT_FALSE(a.node.exists("skrivel.dat"));
}

// The door says so at start-up, in its one form of set-up message.
TEST(Import, TheDoorRefusesAWrongNetworkFileAtStartUp) {
    Scratch node;
    node.write("skrivel.net", "area SKRIVEL\naddress 21:1/100.1\npassword far-too-long-secret\n");
    DoorSetup setup;
    setup.capture_stdout = true;
    Door door(node, setup);
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_NE(
        door.stdout_bytes.find("\xfe ERROR: skrivel.net line 3: password needs up to 8 characters without "
                               "blanks!\a\a"),
        std::string::npos)
        << door.stdout_bytes;
    EXPECT_EQ(door.stdout_bytes.find("far-too-long"), std::string::npos);
}

}   // namespace
