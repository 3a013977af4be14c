// Replacing a file as a whole, and the lock that serialises the nodes
// rewriting it: the real DOS file services in a scratch directory.
#include "platform/host.h"
#include "tests/support/current_scratch.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

bool replace(const char* name, const std::string& text) {
    return host_file_replace(name, text.data(), text.size());
}

mode_t mode_of(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_.emplace("file_replace"); }
    void TearDown() override { scratch_.reset(); }

    static int entries() {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++n;
        return n;
    }

    std::optional<CurrentScratch> scratch_;
};

TEST_F(FileReplaceTest, WritesTextModeAndLeavesNothingBeside) {
    ASSERT_TRUE(replace("data.txt", "new\nfile"));
    EXPECT_EQ(read_file("data.txt"), "new\r\nfile");
    ASSERT_TRUE(replace("data.txt", "10\nhi"));
    EXPECT_EQ(read_file("data.txt"), "10\r\nhi");
    EXPECT_EQ(entries(), 1);
}

TEST_F(FileReplaceTest, KeepsTheNameTheModeAndTheLinkOfTheOldFile) {
    write_file("Data.Txt", "old");
    chmod("Data.Txt", 0640);
    ASSERT_TRUE(replace("DATA.TXT", "new"));
    EXPECT_EQ(read_file("Data.Txt"), "new");
    EXPECT_EQ(mode_of("Data.Txt"), 0640u);
    EXPECT_EQ(entries(), 1) << "the DOS name found the existing file";

    std::filesystem::create_directory("shared");
    write_file("shared/wall", "old");
    std::filesystem::create_symlink("shared/wall", "link");
    ASSERT_TRUE(replace("link", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(read_file("shared/wall"), "new");
}

// A file without write permission stays as it is, even for a superuser.
TEST_F(FileReplaceTest, ReadOnlyFileIsLeftWhole) {
    write_file("data.txt", "old");
    chmod("data.txt", 0444);
    EXPECT_FALSE(replace("data.txt", "new"));
    EXPECT_EQ(read_file("data.txt"), "old");
    EXPECT_EQ(entries(), 1);
}

// A device behind the name stays a device, a FIFO a FIFO, and neither
// holds the save or the lock.
TEST_F(FileReplaceTest, AnythingButARegularFileIsLeftAlone) {
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    // The null device's numbers; without the right to make one, the system's own.
    const char* device = mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0 ? "null" : "/dev/null";
    ASSERT_EQ(symlink(device, "device"), 0);
    alarm(10);   // an open that blocks ends the test here
    for (const char* name : {"fifo", "device"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(replace(name, "new"));
        EXPECT_STREQ(host_file_error(), "not a regular file");
        EXPECT_EQ(host_file_lock(name), -1);
    }
    alarm(0);
    struct stat st;
    ASSERT_EQ(stat("fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat(device, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(entries(), device[0] == '/' ? 2 : 3) << "a temporary file was left";
}

// Whatever stands at a name another user could foresee does not stop a save.
TEST_F(FileReplaceTest, ForeseeableTemporaryNamesDoNotBlockTheSave) {
    write_file("data.txt", "old");
    const std::string pid = std::to_string(getpid());
    const std::string foreseeable[] = {"data.txt." + pid, "data.txt." + pid + ".tmp",
                                       "data.txt.tmp",    "data.txt.new",
                                       "data.txt~",       ".data.txt.swp"};
    for (const std::string& name : foreseeable) std::filesystem::create_directory(name);
    int lock = host_file_lock("data.txt");
    EXPECT_TRUE(replace("data.txt", "new"));
    host_file_unlock(lock);
    EXPECT_EQ(read_file("data.txt"), "new");
    EXPECT_EQ(entries(), 7);
}

// A saver killed before its rename leaves its temporary file; the next save
// under the lock removes it, and nothing else.
TEST_F(FileReplaceTest, TemporaryFilesOfDeadSaversAreRemovedUnderTheLock) {
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string left = "data.txt." + std::to_string(dead) + ".0123456789abcdef";
    const std::string kept[] = {
        "data.txt.1.0123456789abcdef",                  // its saver runs
        "data.txt." + std::to_string(dead) + ".0123",   // no name of a save
        "data.txt." + std::to_string(dead) + ".0123456789ABCDEF",
        "data.txt.bak",
        "other.txt." + std::to_string(dead) + ".0123456789abcdef",
    };
    write_file("data.txt", "old");
    write_file(left, "half a wa");
    for (const std::string& name : kept) write_file(name, "sysop's");
    ASSERT_TRUE(replace("data.txt", "unlocked"));
    EXPECT_TRUE(std::filesystem::exists(left)) << "removed without the lock";
    int lock = host_file_lock("data.txt");
    ASSERT_GE(lock, 0);
    ASSERT_TRUE(replace("data.txt", "new"));
    host_file_unlock(lock);
    EXPECT_FALSE(std::filesystem::exists(left));
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

TEST_F(FileReplaceTest, MissingDirectoryFails) { EXPECT_FALSE(replace("nowhere/data.txt", "new")); }

// Another node holds the lock and replaces the file twice before it lets go;
// this node asks for the lock before the first replace or after it.  Either
// way it must wait for the whole save and then read the second content: the
// file it first opened may have been renamed away, and a file renamed into
// place is already locked.
std::string lock_while_other_saves(bool ask_after_first_replace) {
    write_file("data.txt", "old");
    int ready[2];
    if (pipe(ready) != 0) return "no pipe";
    pid_t other = fork();
    if (other < 0) return "no fork";
    if (other == 0) {
        int lock = host_file_lock("data.txt");
        char go = lock >= 0 ? 'y' : 'n';
        if (!ask_after_first_replace && write(ready[1], &go, 1) != 1) _exit(2);
        usleep(200 * 1000);
        replace("data.txt", "first");
        if (ask_after_first_replace && write(ready[1], &go, 1) != 1) _exit(2);
        usleep(200 * 1000);
        replace("data.txt", "second");
        host_file_unlock(lock);
        _exit(0);
    }
    char go = 0;
    std::string seen = "no lock";
    if (read(ready[0], &go, 1) == 1 && go == 'y') {
        int lock;
        while ((lock = host_file_lock("data.txt")) == HOST_FILE_BUSY) usleep(5 * 1000);
        if (lock >= 0) seen = read_file("data.txt");
        host_file_unlock(lock);
    }
    int status = 0;
    waitpid(other, &status, 0);
    close(ready[0]);
    close(ready[1]);
    return seen;
}

TEST_F(FileReplaceTest, LockHoldsAcrossReplaceUntilUnlocked) {
    EXPECT_EQ(lock_while_other_saves(false), "second") << "asked before the first replace";
    EXPECT_EQ(lock_while_other_saves(true), "second") << "asked after the first replace";
}

TEST_F(FileReplaceTest, LockOfAMissingFileInAMissingDirectoryFails) {
    EXPECT_EQ(host_file_lock("nowhere/data.txt"), -1);
}

}   // namespace
