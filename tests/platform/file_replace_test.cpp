// Replacing a file as a whole, and the lock that serialises the nodes
// rewriting it: the real DOS file services in a scratch directory.
#include "platform/host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

bool replace(const char* name, const std::string& text) {
    return host_file_replace(name, text.data(), text.size());
}

mode_t mode_of(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/file_replace.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    static int entries() {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++n;
        return n;
    }

    std::filesystem::path dir_, old_dir_;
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

TEST_F(FileReplaceTest, MissingDirectoryFails) {
    EXPECT_FALSE(replace("nowhere/data.txt", "new"));
}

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
        int lock = host_file_lock("data.txt");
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

}  // namespace
