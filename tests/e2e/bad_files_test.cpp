// A node whose files are not what the door expects, by mischief or on a bad
// day: FIFOs and devices in place of files, names taken in advance, a full
// disk, standard descriptors missing.  Nothing may hold the door or the
// other nodes, nothing that is no file may be written over, and a wall that
// was not stored is never left reported as saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const NOT_STORED = "Sorry, Your OneLiner Could Not Be Stored!";
const std::vector<std::string> OLD_WALL = {"one", "two", "three"};

// A door that blocks nowhere is at its menu, or has ended, well within this.
constexpr int PROMPT_MS = 2000;
// The goodbye screen, then the exit handler's second.
constexpr int GOODBYE_EXIT_MS = PROMPT_MS + 1000;

std::vector<std::string> with(std::vector<std::string> wall, const std::vector<std::string>& more) {
    wall.insert(wall.end(), more.begin(), more.end());
    return wall;
}

bool is_fifo(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Files a save wrote beside the wall and left there.
int temporary_files(const Scratch& node) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(node.path()))
        n += e.path().filename().string().starts_with("skrivel.dat.");
    return n;
}

TEST(NoFile, FifoInPlaceOfASetUpFileIsASetUpError) {
    const struct {
        const char* name;
        const char* fifo;
        std::string message;
    } cases[] = {
        {"drop file", "drop/DOOR.SYS", "\xfe ERROR opening file: DROP\\DOOR.SYS!\a\a\n"},
        {"configuration file", "skrivel.cfg", "\xfe ERROR: Unable to open file: SKRIVEL.CFG!\a\a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.make_dir("drop");
        node.make_fifo(c.fifo);
        DoorSetup setup;
        setup.capture_stdout = true;
        if (c.fifo == std::string("skrivel.cfg")) setup.config.clear();
        else setup.write_drop = false;
        Door door(node, setup);
        EXPECT_EQ(door.wait_exit(PROMPT_MS), 1);
        EXPECT_EQ(door.stdout_bytes, c.message);
        EXPECT_TRUE(is_fifo(node.at(c.fifo)));
    }
}

// Two nodes come up and save one after the other, the second while the
// first is still on its way out: neither waits on the FIFO or on the other.
TEST(NoFile, FifoInPlaceOfAWallFileHoldsNeitherTheDoorNorTheNextNode) {
    const struct {
        const char* fifo;
        bool stored;
    } cases[] = {{"skrivel.dat", false}, {"skrivel.bad", true}, {"skrivel.log", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        Scratch node;
        if (c.fifo != std::string("skrivel.dat")) node.write("skrivel.dat", wall_file(OLD_WALL));
        node.make_fifo(c.fifo);
        DoorSetup setup;
        setup.caller.name = "";   // the name of every line a ban list lacks
        Door first(node, setup);
        ASSERT_TRUE(first.wait_for(MENU, PROMPT_MS)) << first.line_bytes;
        Door second(node, setup);
        ASSERT_TRUE(second.wait_for(MENU, PROMPT_MS)) << second.line_bytes;
        ASSERT_EQ(post_oneliner(first, "from node 1"), "") << first.line_bytes;
        ASSERT_EQ(post_oneliner(second, "from node 2"), "") << second.line_bytes;
        EXPECT_EQ(first.wait_exit(GOODBYE_EXIT_MS), 0);
        EXPECT_EQ(second.wait_exit(GOODBYE_EXIT_MS), 0);
        EXPECT_EQ(first.caller.contains(NOT_STORED), !c.stored);
        EXPECT_EQ(second.caller.contains(NOT_STORED), !c.stored);
        if (c.stored) {
            EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
                      with(OLD_WALL, {"from node 1", "from node 2"}));
        }
        EXPECT_TRUE(is_fifo(node.at(c.fifo)));
        EXPECT_EQ(temporary_files(node), 0);
    }
}

// A sysop shares one wall between node directories with a link; a link to
// a device must not turn the device into a file.
TEST(NoFile, WallBehindALinkIsTheFileItPointsToButNeverADevice) {
    Scratch node, shared;
    // As root the door's user could replace a device of its own directory;
    // without the right to make one, the system's null device stands in.
    const std::string device =
        mknod(node.at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? node.at("null") : "/dev/null";
    shared.write("skrivel.dat", wall_file(OLD_WALL));
    const struct {
        const char* name;
        std::string target;
        bool stored;
    } cases[] = {{"a device", device, false},
                 {"a file in another directory", shared.at("skrivel.dat"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(node.at("skrivel.dat"));
        std::filesystem::create_symlink(c.target, node.at("skrivel.dat"));
        Door door(node);
        ASSERT_EQ(post_oneliner(door, "through the link"), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(GOODBYE_EXIT_MS), 0);
        EXPECT_EQ(door.caller.contains(NOT_STORED), !c.stored);
        EXPECT_TRUE(std::filesystem::is_symlink(node.at("skrivel.dat")));
    }
    struct stat st;
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device << " is no device any more";
    EXPECT_EQ(wall_oneliners(shared.read("skrivel.dat")), with(OLD_WALL, {"through the link"}));
}

// The sysop's COMn link to a device that is gone (an adapter unplugged) is
// the line the door was given: its failure is reported, and the system's
// own serial device is never tried in its place.
TEST(NoFile, PortLinkToNothingIsReportedAsThePort) {
    Scratch node;
    DoorSetup setup;
    Caller on_port = setup.caller;
    on_port.port = 2;
    setup.drops = {door_sys(on_port)};
    setup.capture_stdout = true;
    std::filesystem::create_symlink(node.at("no-such-device"), node.at("COM2"));
    Door door(node, setup);
    EXPECT_NE(door.wait_exit(), 0);
    EXPECT_EQ(door.stdout_bytes, "\xfe ERROR: Unable to open COM2 (COM2): No such file or directory!\a\a\n");
}

// Another local user who can write the node's directory puts directories at
// every name he can derive from the door's process id; a saver killed
// before its rename has left its file.  The save goes through and tidies up.
TEST(TemporaryFiles, ForeseeableNamesDoNotStopTheSaveAndADeadSaversFileIsRemoved) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    node.write("skrivel.dat." + std::to_string(dead) + ".0123456789abcdef", "10\r\nhalf a wa");
    Door door(node);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    const std::string pid = std::to_string(door.pid());
    for (const std::string& name :
         {"skrivel.dat." + pid, "skrivel.dat." + pid + ".tmp", std::string("skrivel.dat.tmp"),
          std::string("skrivel.dat.new"), std::string("skrivel.dat~")})
        node.make_dir(name);
    ASSERT_EQ(post_oneliner(door, "saved all the same"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(GOODBYE_EXIT_MS), 0);
    EXPECT_FALSE(door.caller.contains(NOT_STORED));
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), with(OLD_WALL, {"saved all the same"}));
    EXPECT_FALSE(node.exists("skrivel.dat." + std::to_string(dead) + ".0123456789abcdef"));
}

// A tmpfs of its own, in a mount namespace of this test's own, so that
// nothing is left mounted whatever happens.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& dir) : dir_(dir) {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

    // Whole pages, then single bytes, until the disk takes no more: what is
    // left free is less than the page a new file needs.
    void fill() const {
        int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string page(4096, 'f');
        while (write(fd, page.data(), page.size()) > 0) {}
        while (write(fd, "f", 1) == 1) {}
        close(fd);
    }

private:
    std::string dir_;
    bool mounted_ = false;
};

TEST(FullDisk, WallThatDoesNotFitIsKeptWholeAndTheCallerIsTold) {
    Scratch node;
    SmallDisk disk(node.path());
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs needs root and a mount namespace";
    node.write("skrivel.dat", wall_file(OLD_WALL));
    const std::string rule(78, '-');
    const std::string old_log = rule + "\r\nOneLiner by: ANNE\r\nthree\r\n";
    node.write("skrivel.log", old_log);
    DoorSetup setup;
    setup.sysop_terminal = true;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    disk.fill();
    ASSERT_EQ(post_oneliner(door, "no room for me"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(GOODBYE_EXIT_MS), 0);
    EXPECT_TRUE(door.caller.contains("OneLiner Saved."));
    EXPECT_TRUE(door.caller.contains(NOT_STORED));
    EXPECT_NE(door.sysop_bytes.find("could not be stored in skrivel.dat: No space left on device!"),
              std::string::npos)
        << "the sysop was not told why";
    EXPECT_EQ(node.read("skrivel.dat"), wall_file(OLD_WALL));
    const std::string log = node.read("skrivel.log");
    EXPECT_TRUE(log == old_log || log == old_log + rule + "\r\nOneLiner by: JOHN DOE\r\nno room for me\r\n")
        << testing::PrintToString(log);
    EXPECT_EQ(temporary_files(node), 0);
}

// With STDIO the caller is on descriptors 0 and 1; a BBS that starts the
// door without one of them has given it no caller.  Standard error, which
// stays, is where the message goes: here the caller's terminal.
TEST(StandardDescriptors, StdioWithoutStandardInputOrOutputIsTheSetUpError) {
    for (int fd : {0, 1}) {
        SCOPED_TRACE(fd);
        Scratch node;
        DoorSetup setup;
        setup.line = DoorLine::stdio;
        setup.args = {"STDIO"};
        setup.closed_descriptors = {fd};
        Door door(node, setup);
        EXPECT_EQ(door.wait_exit(PROMPT_MS), 1);
        EXPECT_NE(
            door.line_bytes.find("\xfe ERROR: Standard input and output are not open for the caller!\a\a"),
            std::string::npos)
            << testing::PrintToString(door.line_bytes);
        EXPECT_FALSE(node.exists("skrivel.dat"));
    }
}

// On a serial line the three are not needed; but what the door opens itself
// must not take their numbers, or the report meant for the sysop (here of a
// log that is no file, sent while the new wall is still open) would go into
// the caller's line or into the wall.
TEST(StandardDescriptors, SerialCallStartedWithoutAnyOfThemKeepsTheSysopsReportOutOfItsFiles) {
    Scratch node;
    node.write("skrivel.dat", wall_file(OLD_WALL));
    node.make_fifo("skrivel.log");
    DoorSetup setup;
    setup.closed_descriptors = {0, 1, 2};
    Door door(node, setup);
    ASSERT_EQ(post_oneliner(door, "the new one"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(GOODBYE_EXIT_MS), 0);
    EXPECT_EQ(door.line_bytes.find("ERROR"), std::string::npos) << testing::PrintToString(door.line_bytes);
    EXPECT_EQ(node.read("skrivel.dat"), wall_file(with(OLD_WALL, {"the new one"})));
}

// A name of 256 characters and more in DOOR.SYS is one line, cut to the
// field: the lines after it keep their meaning and the call goes on.
TEST(LongLine, ANameOfAnyLengthIsCutAndTheLinesAfterItStay) {
    for (size_t length : {size_t{256}, size_t{1000}}) {
        SCOPED_TRACE(length);
        Scratch node;
        DoorSetup setup;
        setup.caller.name = std::string(length, 'N');
        setup.sysop_terminal = true;
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for_sysop("Security Level: 30")) << door.sysop.row_text(25);
        ASSERT_EQ(post_oneliner(door, "Long name"), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(node.read("skrivel.log"),
                  std::string(78, '-') + "\r\nOneLiner by: " + std::string(80, 'N') + "\r\nLong name\r\n");
    }
}

}   // namespace
