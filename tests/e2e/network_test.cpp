// One wall across two BBSes, carried by the real FTN engines: each system a
// door directory with its tosser (crashmail) and its mailer (binkd) on
// loopback, linked for the echo area SKRIVEL, set up as the README says.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/door_run.h"

namespace {

const std::string WALL_TOOL = SKRIVEL_WALL_BINARY;

std::string lines(const std::vector<std::string>& each) {
    std::string text;
    for (const std::string& line : each) text += line + "\n";
    return text;
}

// A port on loopback that nothing listens on now.
int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    close(s);
    return ntohs(a.sin_port);
}

// A program that runs until the test ends, as the door's user.
class Daemon {
public:
    Daemon(const Scratch& dir, std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool drop_root = geteuid() == 0;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
            closefrom(3);
            if (drop_root &&
                (setgroups(0, nullptr) != 0 || setgid(door_user_gid()) != 0 || setuid(door_user_uid()) != 0))
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Daemon() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t pid_;
};

int msg_files(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) n += std::string(e->d_name).ends_with(".msg");
    closedir(d);
    return n;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

// One BBS of the network: the node 21:1/N, its door a write-only point
// 21:1/N.1 with a packet password of its own that a secure toss checks.
struct System {
    Scratch dir;
    int node;
    int port = free_port();

    explicit System(int n) : node(n) {}
    std::string address() const { return "21:1/" + std::to_string(node); }
    std::string ftn(const std::string& name) const { return dir.at("ftn/" + name); }

    void configure(const System& peer) const {
        dir.write("skrivel.cfg", crlf_lines(DoorSetup{}.config));
        dir.make_dir("ftn");
        for (const char* d : {"inbound", "insecure", "partial", "outbound", "packets", "tmp", "msg", "again"})
            dir.make_dir(std::string("ftn/") + d);
        for (const char* d : {"skrivel", "bad", "netmail"}) dir.make_dir(std::string("ftn/msg/") + d);
        const std::string link = peer.address() + ".0";
        const std::string node_aka = address() + ".0";
        const std::string door = address() + ".1";
        dir.write("skrivel.net", lines({
                                     "# the wall of " + address(),
                                     "area SKRIVEL",
                                     "address " + door,
                                     "uplink " + address(),
                                     "outbound " + ftn("inbound"),
                                     "messages " + ftn("msg/skrivel"),
                                     "origin The wall of system " + std::to_string(node),
                                     "password doorpw",
                                 }));
        dir.write("ftn/crashmail.prefs",
                  lines({
                      "SYSOP \"Sysop\"",
                      "LOGFILE \"" + ftn("crashmail.log") + "\"",
                      "LOGLEVEL 4",
                      "DUPEFILE \"" + ftn("crashmail.dupes") + "\" 200",
                      "DUPEMODE BAD",
                      "DEFAULTZONE 21",
                      "INBOUND \"" + ftn("inbound") + "\"",
                      "OUTBOUND \"" + ftn("outbound") + "\"",
                      "TEMPDIR \"" + ftn("tmp") + "\"",
                      "CREATEPKTDIR \"" + ftn("tmp") + "\"",
                      "PACKETDIR \"" + ftn("packets") + "\"",
                      "AKA " + node_aka,
                      "DOMAIN \"fsxnet\"",
                      "NODE " + link + " \"\" \"linkpw\"",
                      "NODE " + door + " \"\" \"doorpw\"",
                      "NETMAIL \"NETMAIL\" " + node_aka + " MSG \"" + ftn("msg/netmail") + "\"",
                      "AREA \"BAD\" " + node_aka + " MSG \"" + ftn("msg/bad") + "\"",
                      "AREA \"SKRIVEL\" " + node_aka + " MSG \"" + ftn("msg/skrivel") + "\"",
                      "EXPORT " + link + " @" + door,
                  }));
        // The README's hook: binkd runs it after a session that brought packets.
        const std::string hook = "crashmail SETTINGS " + ftn("crashmail.prefs") + " TOSS && " + WALL_TOOL +
                                 " -C " + dir.path() + " skrivel.cfg import";
        dir.write("ftn/binkd.cfg",
                  lines({
                      "domain fsxnet " + ftn("outbound") + " 21",
                      "address " + address() + "@fsxnet",
                      "sysname \"System " + std::to_string(node) + "\"",
                      "sysop \"Sysop\"",
                      "location \"Loopback\"",
                      "nodeinfo 115200,TCP,BINKP",
                      "listen 127.0.0.1:" + std::to_string(port),
                      "inbound " + ftn("inbound"),
                      "inbound-nonsecure " + ftn("insecure"),
                      "temp-inbound " + ftn("partial"),
                      "log " + ftn("binkd.log"),
                      "node " + peer.address() + "@fsxnet 127.0.0.1:" + std::to_string(peer.port) + " linkpw",
                      "exec \"/bin/sh -c '" + hook + "'\" *.pkt",
                  }));
    }

    Ran crashmail(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/crashmail", "SETTINGS", ftn("crashmail.prefs")});
        return run_program(dir, args);
    }
    Ran import() const { return run_program(dir, {WALL_TOOL, "skrivel.cfg", "import"}); }
    // binkd calls the peer, hands over what waits for it and ends.
    Ran poll(const System& peer) const {
        return run_program(dir,
                           {"/usr/sbin/binkd", "-p", "-P", peer.address() + "@fsxnet", ftn("binkd.cfg")});
    }
    std::vector<std::string> wall() const { return wall_oneliners(dir.read("skrivel.dat")); }

    std::string post(const std::string& name, const std::string& text) const {
        DoorSetup setup;
        setup.caller.name = name;
        Door door(dir, setup);
        std::string failed = post_oneliner(door, text);
        if (failed.empty() && door.wait_exit() != 0) failed = "the door did not end with 0";
        return failed;
    }

    // The wall shows text within 20 seconds: the peer's binkd and the hook
    // it runs work on their own time.
    bool shows(const std::string& text) const {
        for (int i = 0; i < 200; ++i) {
            for (const std::string& line : wall())
                if (line == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : wall()) n += line == text;
        return n;
    }
};

std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n");
    size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(Network, OneLinersTravelBothWaysOnceEachThroughCrashmailAndBinkd) {
    System a(100), b(200);
    a.configure(b);
    b.configure(a);
    Daemon a_mailer(a.dir, {"/usr/sbin/binkd", "-s", a.ftn("binkd.cfg")});
    Daemon b_mailer(b.dir, {"/usr/sbin/binkd", "-s", b.ftn("binkd.cfg")});

    // A's caller posts; the door leaves one packet, named as crashmail takes it.
    ASSERT_EQ(a.post("ANNE AARDAL", "Hello from A @0Bin colour"), "");
    std::vector<std::string> packets = files_in(a.ftn("inbound"));
    ASSERT_EQ(packets.size(), 1u) << testing::PrintToString(packets);
    EXPECT_EQ(packets[0].size(), 12u);
    EXPECT_EQ(packets[0].find_first_not_of("0123456789abcdef"), 8u);
    EXPECT_TRUE(packets[0].ends_with(".pkt"));
    const std::string packet = a.dir.read("ftn/inbound/" + packets[0]);
    b.dir.write("ftn/again/" + packets[0], packet);

    // A's secure toss takes it (the point's password), stores it in A's area
    // at once and queues it for B; A's own import leaves it alone.
    Ran toss = a.crashmail({"TOSS"});
    ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;
    ASSERT_EQ(msg_files(a.ftn("msg/skrivel")), 1) << a.dir.read("ftn/crashmail.log");
    Ran own = a.import();
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_NE(own.out.find("Took 0 OneLiners, skipped 1 (own 1"), std::string::npos) << own.out;
    EXPECT_EQ(a.count("Hello from A @0Bin colour"), 1);

    // binkd carries it to B, whose hook tosses and imports it.
    Ran sent = a.poll(b);
    EXPECT_EQ(sent.exit_code, 0) << sent.out << sent.err;
    ASSERT_TRUE(b.shows("Hello from A @0Bin colour"))
        << b.dir.read("ftn/binkd.log") << b.dir.read("ftn/crashmail.log");
    const std::string b_log = b.dir.read("skrivel.log");
    EXPECT_NE(b_log.find("OneLiner by: ANNE AARDAL (21:1/100.1)\r\nHello from A @0Bin colour\r\n"),
              std::string::npos)
        << b_log;

    // And back: B's caller, B's toss, B's binkd to A.
    ASSERT_EQ(b.post("BJORN BERG", "And hello from B"), "");
    ASSERT_EQ(b.crashmail({"TOSS"}).exit_code, 0);
    EXPECT_EQ(b.poll(a).exit_code, 0);
    ASSERT_TRUE(a.shows("And hello from B"))
        << a.dir.read("ftn/binkd.log") << a.dir.read("ftn/crashmail.log");
    EXPECT_NE(a.dir.read("skrivel.log").find("OneLiner by: BJORN BERG (21:1/200.1)"), std::string::npos);

    // The same packet tossed on B again: its dupe base sends it to BAD ...
    ASSERT_EQ(b.crashmail({"TOSSDIR", b.ftn("again"), "NOSECURITY"}).exit_code, 0);
    Ran again = b.import();
    EXPECT_NE(again.out.find("Took 0 OneLiners"), std::string::npos) << again.out;
    // ... and with the dupe base gone it lands in the area once more, where
    // the door's own memory knows it.
    const int before = msg_files(b.ftn("msg/skrivel"));
    unlink(b.ftn("crashmail.dupes").c_str());
    b.dir.write("ftn/again/" + packets[0], packet);
    ASSERT_EQ(b.crashmail({"TOSSDIR", b.ftn("again"), "NOSECURITY"}).exit_code, 0);
    ASSERT_EQ(msg_files(b.ftn("msg/skrivel")), before + 1) << b.dir.read("ftn/crashmail.log");
    again = b.import();
    EXPECT_NE(again.out.find("Took 0 OneLiners, skipped 1 (own 0, taken before 1"), std::string::npos)
        << again.out;
    EXPECT_EQ(b.count("Hello from A @0Bin colour"), 1);
}

TEST(Network, AUtf8MessageFromAnotherProgramArrivesInCodePage437) {
    System b(200), a(100);
    b.configure(a);
    b.dir.make_dir("ftn/written");
    b.dir.write("ftn/text.txt",
                "\x01"
                "CHRS: UTF-8 4\nGr\xc3\xbc\xc3\x9f"
                "e fra Bergen, caf\xc3\xa9 3\xc2\xbd\n");
    Ran wrote =
        run_program(b.dir, {"/usr/bin/crashwrite", "DIR", b.ftn("written"), "FROMNAME", "Wanda Writer",
                            "FROMADDR", "21:1/200", "TONAME", "All", "SUBJECT", "OneLiner", "AREA", "SKRIVEL",
                            "ORIGIN", "Written by hand", "TEXT", b.ftn("text.txt")});
    ASSERT_EQ(wrote.exit_code, 0) << wrote.out << wrote.err;
    ASSERT_EQ(b.crashmail({"TOSSDIR", b.ftn("written"), "NOSECURITY"}).exit_code, 0);
    Ran took = b.import();
    EXPECT_EQ(last_line(took.out),
              "Took 1 OneLiner, skipped 0 (own 0, taken before 0, other area 0, banned 0, "
              "empty 0, malformed 0).");
    EXPECT_EQ(b.wall(), std::vector<std::string>{"Gr\x81\xE1"
                                                 "e fra Bergen, caf\x82 3\xAB"});
    EXPECT_NE(b.dir.read("skrivel.log").find("OneLiner by: Wanda Writer (21:1/200)"), std::string::npos);
}

}   // namespace
