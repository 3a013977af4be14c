// Which symbolic links the DOS file services follow: only those of the
// process's effective user or of root, so that a user who owns a door's
// directory cannot lead root's skrivel-wall to a file of the user's choice.
#include "platform/host.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uid_t ROOT = 0;
constexpr uid_t USER = 65534;    // the process, in the rows that are not root
constexpr uid_t OTHER = 65533;   // someone else

struct Link {
    const char* name;
    const char* target;
    uid_t owner;
};

// Every file service on `name`, as `process`: 1 each one that worked, 0 each
// one that failed for the link; anything else is 9.
int try_all(const char* name, uid_t process) {
    pid_t pid = fork();
    if (pid == 0) {
        if (process != ROOT && (setegid(process) != 0 || seteuid(process) != 0)) _exit(9);
        const char* refused = "a link another user made is not followed";
        auto outcome = [&](bool ok) { return ok ? 1 : std::string(host_file_error()) == refused ? 0 : 9; };
        HostFile* f = host_file_open(name, "r");
        int opened = outcome(f != nullptr);
        if (f) host_file_close(f);
        int appended = outcome(host_file_append(name, "+", 1));
        int lock = host_file_lock(name);
        int locked = outcome(lock >= 0);
        host_file_unlock(lock);
        int replaced = outcome(host_file_replace(name, "new", 3));
        bool same = opened == appended && appended == locked && locked == replaced;
        _exit(same ? opened : 9);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 9;
}

TEST(Links, OnlyTheProcesssOwnAndRootsAreFollowed) {
    if (geteuid() != ROOT) GTEST_SKIP() << "links of other users can be made only as root";
    // clang-format off
    const struct {
        const char* row;
        uid_t process;
        std::vector<Link> links;   // made in order; the first is opened
        const char* opened;
        bool followed;
    } cases[] = {
        {"root's own link", ROOT, {{"wall", "target", ROOT}}, "wall", true},
        {"the user's own link", USER, {{"wall", "target", USER}}, "wall", true},
        {"root's link, for a user", USER, {{"wall", "target", ROOT}}, "wall", true},
        {"a user's link, for root", ROOT, {{"wall", "target", USER}}, "wall", false},
        {"another user's link, for a user", USER, {{"wall", "target", OTHER}}, "wall", false},
        {"an own link to another's link", ROOT, {{"wall", "hop", ROOT}, {"hop", "target", USER}}, "wall", false},
        {"another's link on the way", ROOT, {{"dir", ".", USER}}, "dir/target", false},
        {"an own link on the way", USER, {{"dir", ".", USER}}, "dir/target", true},
        {"an absolute target", ROOT, {{"wall", "", ROOT}}, "wall", true},
        {"a target up and back down", ROOT, {{"wall", "../here/target", ROOT}}, "wall", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        char pattern[] = "/tmp/links_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::filesystem::path top = pattern, dir = top / "here";
        std::filesystem::create_directory(dir);
        chmod(top.c_str(), 0777);
        chmod(dir.c_str(), 0777);
        const std::filesystem::path old_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::ofstream("target") << "old";
        chmod("target", 0666);
        for (const Link& l : c.links) {
            const std::string target = *l.target ? l.target : (dir / "target").string();
            ASSERT_EQ(symlink(target.c_str(), l.name), 0);
            ASSERT_EQ(lchown(l.name, l.owner, l.owner), 0);
        }
        EXPECT_EQ(try_all(c.opened, c.process), c.followed ? 1 : 0);
        EXPECT_EQ(read_file("target"), c.followed ? "new" : "old");
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(top);
    }
}

}   // namespace
