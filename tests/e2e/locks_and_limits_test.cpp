// The wall's save against what a node's machine can put in its way: a lock
// that another process holds, a wall that cannot be read, a link into a
// share that is not mounted, a limit on the size of files.  Each ends as a
// save that is done or one that is told to have failed, never as a call
// that hangs or a door that dies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/door_run.h"
#include "tests/support/syslog_listener.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> OLD_WALL = {"one", "two", "three"};
const char* const NOT_STORED = "Sorry, Your OneLiner Could Not Be Stored!";

int ms_since(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The wall's lock, held as another door stopped in its save, or a sysop's
// flock, would hold it.
class HeldLock {
public:
    explicit HeldLock(const Scratch& node) : fd_(open(node.at("skrivel.dat").c_str(), O_RDONLY)) {
        if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "no lock";
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST(HeldLock, ASaveBehindALockHeldForAMinuteFailsWithinTwelveSecondsAndIsTold) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    HeldLock lock(node);   // for longer than the test
    Door door(node);
    const auto start = Clock::now();
    ASSERT_EQ(post_oneliner(door, "behind a lock", "OneLiner Saved."), "") << door.line_bytes;
    EXPECT_TRUE(door.wait_for(NOT_STORED, 12000)) << door.line_bytes;
    EXPECT_LT(ms_since(start), 12000);
    EXPECT_TRUE(door.wait_for("...Please Wait..."));
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
    EXPECT_EQ(node.read("skrivel.log"), "");
}

TEST(HeldLock, SigtermWhileTheSaveWaitsEndsTheDoorAtOnce) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    HeldLock lock(node);
    Door door(node);
    ASSERT_EQ(post_oneliner(door, "behind a lock", "OneLiner Saved."), "") << door.line_bytes;
    door.pump(500);
    const auto start = Clock::now();
    door.signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(3000), 0);
    EXPECT_LT(ms_since(start), 3000);
    EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
}

TEST(HeldLock, ALockLetGoOfAfterThreeSecondsLetsTheSaveFinish) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    HeldLock lock(node);
    Door door(node);
    ASSERT_EQ(post_oneliner(door, "after the lock", "OneLiner Saved."), "") << door.line_bytes;
    door.pump(3000);
    lock.release();
    EXPECT_TRUE(door.wait_for("...Please Wait...")) << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.line_bytes.find(NOT_STORED), std::string::npos);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
              (std::vector<std::string>{"one", "two", "three", "after the lock"}));
}

// A wall the door's user may write but not read, and a link into a share
// that is not mounted: neither is replaced by a wall of this node's own.
TEST(UnreadableWall, AWriteOnlyWallAndADanglingLinkStayAsTheyAreAndTheSaveIsToldToHaveFailed) {
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "mode 0200");
        Scratch node;
        if (dangling) {
            ASSERT_EQ(symlink(node.at("share/skrivel.dat").c_str(), node.at("skrivel.dat").c_str()), 0);
        } else {
            node.write("skrivel.dat", wall_file(OLD_WALL));
            ASSERT_EQ(chmod(node.at("skrivel.dat").c_str(), 0200), 0);
        }
        Door door(node);
        ASSERT_TRUE(door.wait_for("Sorry, The OneLiners Could Not Be Read!")) << door.line_bytes;
        ASSERT_EQ(post_oneliner(door, "not to be kept", "OneLiner Saved."), "") << door.line_bytes;
        EXPECT_TRUE(door.wait_for(NOT_STORED)) << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        struct stat st {};
        ASSERT_EQ(lstat(node.at("skrivel.dat").c_str(), &st), 0);
        if (dangling) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_FALSE(node.exists("share"));
        } else {
            EXPECT_EQ(st.st_mode & 07777, 0200u);
            EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
        }
    }
}

// A file-size limit is a full disk to the door: at the log's size the
// OneLiner is on the wall and the sysop learns the log could not take it;
// below the wall's size the caller learns it was not stored.
TEST(FileSizeLimit, NeitherTheLogNorTheWallKillsTheDoor) {
    const std::string why = SyslogListener::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string old_log = std::string(78, '-') + "\r\nOneLiner by: ADA\r\nearlier\r\n";
    const struct {
        const char* row;
        long limit;
        const char* logged;
        bool stored;
    } cases[] = {
        {"at the log's size", static_cast<long>(old_log.size()),
         "ERROR: The OneLiner of JOHN DOE could not be logged in skrivel.log: File too large!", true},
        {"below the wall's size", 8,
         "ERROR: The OneLiner of JOHN DOE could not be stored in skrivel.dat: File too large!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Scratch node;
        SyslogListener log;
        node.write("skrivel.dat", wall_file(OLD_WALL));
        node.write("skrivel.log", old_log);
        DoorSetup setup;
        setup.dev_dir = log.dev_dir();
        setup.file_size_limit = c.limit;
        Door door(node, setup);
        ASSERT_EQ(post_oneliner(door, "limited", "OneLiner Saved."), "") << door.line_bytes;
        EXPECT_TRUE(door.wait_for("...Please Wait...")) << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0) << "not ended by SIGXFSZ";
        EXPECT_EQ(door.line_bytes.find(NOT_STORED) == std::string::npos, c.stored);
        EXPECT_TRUE(log.wait_for(c.logged));
        EXPECT_EQ(node.read("skrivel.log"), old_log);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")).size(), c.stored ? 4u : 3u);
    }
}

}   // namespace
