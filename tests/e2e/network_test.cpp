// One wall across two BBSes, carried by the real FTN engines: each system
// built from examples/ftn/ as the README sets it up, changed only by the
// directory and the port it runs in (and the BBS user's name, the test's
// door user): binkd as binkd's own user ftn, the door, its exec and the
// toss as the BBS user, and in place of systemd a watcher that does what
// skrivel-toss.path says.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/door_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string WALL_TOOL = SKRIVEL_WALL_BINARY;
const std::string EXAMPLES = std::string(SKRIVEL_SOURCE_DIR) + "/examples/ftn/";

std::string example(const std::string& name) {
    std::ifstream in(EXAMPLES + name, std::ios::binary);
    if (!in) throw std::runtime_error("no " + EXAMPLES + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of the first "key=" line of a unit file.
std::string unit_value(const std::string& unit, const std::string& key) {
    std::istringstream in(unit);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    throw std::runtime_error("no " + key + "= in the unit");
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string w; in >> w;) all.push_back(w);
    return all;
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

// Who a process runs as: its user, its group and the groups it is in.
struct Account {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

const passwd* ftn_user() { return getpwnam("ftn"); }

// binkd's user, in the BBS user's group as `adduser ftn bbs` puts it.
Account ftn_account() {
    const passwd* pw = ftn_user();
    return {pw->pw_uid, pw->pw_gid, {pw->pw_gid, door_user_gid()}};
}

std::string door_user_name() {
    const passwd* pw = getpwuid(door_user_uid());
    if (!pw) throw std::runtime_error("the door's user has no name");
    return pw->pw_name;
}

// Becomes the account in a child about to exec.
bool become(const Account& who) {
    return setgroups(who.groups.size(), who.groups.data()) == 0 && setgid(who.gid) == 0 &&
           setuid(who.uid) == 0;
}

pid_t spawn(const std::string& dir, const Account& who, std::vector<std::string> args,
            const std::string& out) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(log >= 0 ? log : null, 1);
        dup2(log >= 0 ? log : null, 2);
        closefrom(3);
        if (!become(who)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A program that runs until the test ends.
class Daemon {
public:
    Daemon(const std::string& dir, const Account& who, std::vector<std::string> args, const std::string& out)
        : pid_(spawn(dir, who, std::move(args), out)) {}
    ~Daemon() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t pid_;
};

// What systemd makes of skrivel-toss.path and skrivel-toss.service: while
// the path exists, the service's command runs as its user, one run at a
// time, and again after a run if the path is there once more.
class PathUnit {
public:
    PathUnit(const std::string& path_unit, const std::string& service, const std::string& out)
        : path_(unit_value(path_unit, "PathExists")),
          command_(words(unit_value(service, "ExecStart"))),
          out_(out) {
        const passwd* pw = getpwnam(unit_value(service, "User").c_str());
        if (!pw) throw std::runtime_error("the service's user is unknown");
        who_ = {pw->pw_uid, pw->pw_gid, {pw->pw_gid}};
        watcher_ = std::thread([this] { watch(); });
    }
    ~PathUnit() {
        stop_ = true;
        watcher_.join();
    }
    PathUnit(const PathUnit&) = delete;
    PathUnit& operator=(const PathUnit&) = delete;

private:
    void watch() {
        while (!stop_) {
            if (access(path_.c_str(), F_OK) == 0) {
                pid_t pid = spawn("/", who_, command_, out_);
                waitpid(pid, nullptr, 0);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    std::string path_;
    std::vector<std::string> command_;
    std::string out_;
    Account who_;
    std::atomic<bool> stop_ = false;
    std::thread watcher_;
};

int msg_files(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) n += std::string(e->d_name).ends_with(".msg");
    closedir(d);
    return n;
}

// One BBS of the link, examples/ftn/<node>/ and the files both share: the
// scratch directory is the door's, with the spool, /etc and the script
// below it.
struct System {
    Scratch dir;
    int node;
    char letter;   // a.example.net, b.example.net in the examples
    int port = free_port();

    System(int n, char l) : node(n), letter(l) {}
    std::string spool(const std::string& name) const { return dir.at("spool/" + name); }
    std::string etc(const std::string& name) const { return dir.at("etc/" + name); }

    // The example as it reads here: only the places and the port change.
    std::string adapt(std::string text, const System& peer) const {
        const std::pair<std::string, std::string> places[] = {
            {"/var/spool/ftn", dir.at("spool")},
            {"/bbs/doors/skrivel", dir.path()},
            {"/etc/binkd/", dir.at("etc/")},
            {"/etc/crashmail/", dir.at("etc/")},
            {"/usr/local/bin/skrivel-toss", dir.at("bin/skrivel-toss")},
            {"/usr/bin/skrivel-wall", WALL_TOOL},
            {"*:24554", "127.0.0.1:" + std::to_string(port)},
            {std::string(1, peer.letter) + ".example.net:24554", "127.0.0.1:" + std::to_string(peer.port)},
            {"bbs=bbs", "bbs=" + door_user_name()},
            {"User=bbs", "User=" + door_user_name()},
        };
        for (const auto& [from, to] : places)
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        return text;
    }

    // As the README has the sysop do it, make-spool last, as root.
    void install(const System& peer) const {
        const std::string own = std::to_string(node) + "/";
        dir.write("skrivel.cfg", crlf_lines(DoorSetup{}.config));
        dir.write("etc/binkd.cfg", adapt(example(own + "binkd.cfg"), peer));
        dir.write("etc/crashmail.prefs", adapt(example(own + "crashmail.prefs"), peer));
        dir.write("skrivel.net", adapt(example(own + "skrivel.net"), peer));
        dir.write("etc/skrivel-toss.path", adapt(example("skrivel-toss.path"), peer));
        dir.write("etc/skrivel-toss.service", adapt(example("skrivel-toss.service"), peer));
        dir.write("bin/skrivel-toss", adapt(example("skrivel-toss"), peer));
        dir.write("bin/make-spool", adapt(example("make-spool"), peer));
        if (chmod(dir.at("bin/skrivel-toss").c_str(), 0755) != 0) throw std::runtime_error("chmod");
        RunOptions as_root;
        as_root.as_tester = true;
        Ran made = run_program(dir, {"/bin/sh", dir.at("bin/make-spool")}, as_root);
        if (made.exit_code != 0) throw std::runtime_error("make-spool: " + made.out + made.err);
    }

    std::vector<std::string> wall() const { return wall_oneliners(dir.read("skrivel.dat")); }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : wall()) n += line == text;
        return n;
    }
    bool shows_by(const std::string& text, Clock::time_point deadline) const {
        while (Clock::now() < deadline) {
            if (count(text) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return count(text) > 0;
    }

    std::string post(const std::string& name, const std::string& text) const {
        DoorSetup setup;
        setup.caller.name = name;
        Door door(dir, setup);
        std::string failed = post_oneliner(door, text);
        if (failed.empty() && door.wait_exit() != 0) failed = "the door did not end with 0";
        return failed;
    }

    std::string logs() const {
        return "binkd:\n" + dir.read("spool/log/binkd.log") + "crashmail:\n" +
               dir.read("spool/log/crashmail.log") + "programs:\n" + dir.read("programs.out");
    }
};

std::string last_line(const std::string& text) {
    size_t end = text.find_last_not_of("\r\n");
    size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

#define SKIP_WITHOUT_ACCOUNTS()                                                                             \
    do {                                                                                                    \
        if (geteuid() != 0) GTEST_SKIP() << "binkd runs as ftn and the door as the BBS user: only as root"; \
        if (!ftn_user()) GTEST_SKIP() << "no user ftn: Debian's binkd package makes it";                    \
    } while (0)

TEST(Network, AOneLinerCrossesBothWaysWithinTenSecondsWithNoCron) {
    SKIP_WITHOUT_ACCOUNTS();
    System a(100, 'a'), b(200, 'b');
    a.install(b);
    b.install(a);
    // binkd as Debian's binkd.service starts it, client and server.
    Daemon a_binkd(a.dir.path(), ftn_account(), {"/usr/sbin/binkd", a.etc("binkd.cfg"), "-q", "-C"},
                   a.dir.at("programs.out"));
    Daemon b_binkd(b.dir.path(), ftn_account(), {"/usr/sbin/binkd", b.etc("binkd.cfg"), "-q", "-C"},
                   b.dir.at("programs.out"));
    PathUnit a_unit(a.dir.read("etc/skrivel-toss.path"), a.dir.read("etc/skrivel-toss.service"),
                    a.dir.at("programs.out"));
    PathUnit b_unit(b.dir.read("etc/skrivel-toss.path"), b.dir.read("etc/skrivel-toss.service"),
                    b.dir.at("programs.out"));

    ASSERT_EQ(a.post("ANNE AARDAL", "Hello from A @0Bin colour"), "");
    EXPECT_TRUE(b.shows_by("Hello from A @0Bin colour", Clock::now() + std::chrono::seconds(10)))
        << "A:\n"
        << a.logs() << "B:\n"
        << b.logs();
    EXPECT_NE(b.dir.read("skrivel.log")
                  .find("OneLiner by: ANNE AARDAL (21:1/100.1)\r\nHello from A @0Bin colour\r\n"),
              std::string::npos);

    ASSERT_EQ(b.post("BJORN BERG", "And hello from B"), "");
    EXPECT_TRUE(a.shows_by("And hello from B", Clock::now() + std::chrono::seconds(10))) << "A:\n"
                                                                                         << a.logs() << "B:\n"
                                                                                         << b.logs();
    EXPECT_NE(a.dir.read("skrivel.log").find("OneLiner by: BJORN BERG (21:1/200.1)"), std::string::npos);

    // Each once on each wall: a system's own OneLiner comes back from its
    // toss as its own, and is left alone.
    for (const System* s : {&a, &b}) {
        EXPECT_EQ(s->count("Hello from A @0Bin colour"), 1);
        EXPECT_EQ(s->count("And hello from B"), 1);
    }
}

// What the README shows of system A and the script is the files, line for
// line: a sysop who copies it gets what the tests run.
TEST(Network, TheReadmeShowsTheExampleFilesAsTheyAre) {
    std::ifstream in(std::string(SKRIVEL_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    for (const char* name : {"100/binkd.cfg", "100/crashmail.prefs", "100/skrivel.net", "skrivel-toss"}) {
        std::istringstream file(example(name));
        for (std::string line; std::getline(file, line);) {
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            EXPECT_NE(readme.str().find("\n    " + line + "\n"), std::string::npos) << name << ": " << line;
        }
    }
}

TEST(Network, APacketTossedTwiceReachesTheWallOnce) {
    SKIP_WITHOUT_ACCOUNTS();
    System b(200, 'b'), a(100, 'a');
    b.install(a);
    const std::string text = "Only once, however often tossed";
    b.dir.make_dir("again");
    b.dir.write("again/text.txt", text + "\n");
    auto write_packet = [&] {
        return run_program(
            b.dir, {"/usr/bin/crashwrite", "DIR", b.dir.at("again"), "FROMNAME", "Wanda Writer", "FROMADDR",
                    "21:1/100", "TONAME", "All", "SUBJECT", "OneLiner", "AREA", "SKRIVEL", "ORIGIN",
                    "System A", "TEXT", b.dir.at("again/text.txt")});
    };
    auto toss = [&] {
        return run_program(b.dir, {"/usr/bin/crashmail", "SETTINGS", b.etc("crashmail.prefs"), "TOSSDIR",
                                   b.dir.at("again"), "NOSECURITY"});
    };
    auto import = [&] { return run_program(b.dir, {WALL_TOOL, "skrivel.cfg", "import"}); };
    ASSERT_EQ(write_packet().exit_code, 0);
    DIR* d = opendir(b.dir.at("again").c_str());
    std::string packet_name;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).ends_with(".pkt")) packet_name = e->d_name;
    closedir(d);
    ASSERT_FALSE(packet_name.empty());
    const std::string packet = b.dir.read("again/" + packet_name);

    ASSERT_EQ(toss().exit_code, 0) << b.logs();
    EXPECT_EQ(last_line(import().out).substr(0, 15), "Took 1 OneLiner");

    // The same packet again: crashmail's dupe base sends it to BAD ...
    b.dir.write("again/" + packet_name, packet);
    ASSERT_EQ(toss().exit_code, 0);
    EXPECT_NE(import().out.find("Took 0 OneLiners"), std::string::npos);
    // ... and with the dupe base gone it lands in the area once more, where
    // the door's own memory knows it.
    const int before = msg_files(b.spool("msg/skrivel"));
    unlink(b.spool("db/crashmail.dupes").c_str());
    b.dir.write("again/" + packet_name, packet);
    ASSERT_EQ(toss().exit_code, 0);
    ASSERT_EQ(msg_files(b.spool("msg/skrivel")), before + 1) << b.logs();
    Ran again = import();
    EXPECT_NE(again.out.find("Took 0 OneLiners, skipped 1 (own 0, taken before 1"), std::string::npos)
        << again.out;
    EXPECT_EQ(b.count(text), 1);
}

TEST(Network, AUtf8MessageFromAnotherProgramArrivesInCodePage437) {
    SKIP_WITHOUT_ACCOUNTS();
    System b(200, 'b'), a(100, 'a');
    b.install(a);
    b.dir.make_dir("written");
    b.dir.write("text.txt",
                "\x01"
                "CHRS: UTF-8 4\nGr\xc3\xbc\xc3\x9f"
                "e fra Bergen, caf\xc3\xa9 3\xc2\xbd\n");
    Ran wrote =
        run_program(b.dir, {"/usr/bin/crashwrite", "DIR", b.dir.at("written"), "FROMNAME", "Wanda Writer",
                            "FROMADDR", "21:1/200", "TONAME", "All", "SUBJECT", "OneLiner", "AREA", "SKRIVEL",
                            "ORIGIN", "Written by hand", "TEXT", b.dir.at("text.txt")});
    ASSERT_EQ(wrote.exit_code, 0) << wrote.out << wrote.err;
    ASSERT_EQ(run_program(b.dir, {"/usr/bin/crashmail", "SETTINGS", b.etc("crashmail.prefs"), "TOSSDIR",
                                  b.dir.at("written"), "NOSECURITY"})
                  .exit_code,
              0);
    Ran took = run_program(b.dir, {WALL_TOOL, "skrivel.cfg", "import"});
    EXPECT_EQ(last_line(took.out),
              "Took 1 OneLiner, skipped 0 (own 0, taken before 0, other area 0, banned 0, "
              "empty 0, malformed 0).");
    EXPECT_EQ(b.wall(), std::vector<std::string>{"Gr\x81\xE1"
                                                 "e fra Bergen, caf\x82 3\xAB"});
    EXPECT_NE(b.dir.read("skrivel.log").find("OneLiner by: Wanda Writer (21:1/200)"), std::string::npos);
}

}   // namespace
