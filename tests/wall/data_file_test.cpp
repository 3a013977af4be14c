#include "wall_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/full_wall.h"

namespace wall_test {
namespace {

using DataFileTest = WallTest;

std::string lines(std::initializer_list<std::string> items, bool last_line_end) {
    std::string s;
    size_t i = 0;
    for (const auto& item : items) {
        s += item;
        if (++i < items.size() || last_line_end) s += "\r\n";
    }
    return s;
}

void save(const char* text) { wall_save(text); }

TEST_F(DataFileTest, MissingFileIsCreatedAsAnEmptyWall) {
    EXPECT_TRUE(wall_load());
    EXPECT_EQ(read_file("skrivel.dat"), "00");
    EXPECT_STREQ(wall_header, "00");
    EXPECT_FALSE(wall_load());
}

// Nodes started together on a new door directory: each finds no wall, and
// one of them makes it while another is between finding none and making it.
TEST_F(DataFileTest, AFirstWallAnotherNodeMakesMeanwhileIsReadNotRefused) {
    constexpr int ROUNDS = 200, NODES = 6;
    for (int round = 0; round < ROUNDS; ++round) {
        std::remove("skrivel.dat");
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> nodes;
        for (int n = 0; n < NODES; ++n) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                char byte;
                close(go[1]);
                (void)!read(go[0], &byte, 1);   // all start when the pipe closes
                wall_load();
                _exit(wall_unreadable ? 1 : 0);
            }
            nodes.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        for (pid_t pid : nodes) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "round " << round << ": a node found the wall unreadable";
        }
        ASSERT_EQ(read_file("skrivel.dat"), "00");
    }
}

TEST_F(DataFileTest, SavingWritesTheNextStateByteForByte) {
    const std::string eight = lines({"80", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}, false);
    const std::string full = lines({"90", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}, true);
    const std::string at8 = lines({"98", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}, true);
    const std::string x78(78, 'x');
    struct Case {
        const char* name;
        std::string before;
        const char* text;
        std::string after;
    } cases[] = {
        {"hi on an empty wall", "00", "hi", "10\r\nhi"},
        {"the ninth fills the wall", eight, "new",
         lines({"90", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "new"}, false)},
        {"a full wall replaces slot 0 first", full, "new",
         lines({"91", "new", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}, true)},
        {"the ring goes from 8 back to 0", at8, "new",
         lines({"90", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "new"}, true)},
        {"a slot the file does not reach is written empty", lines({"30", "a", "b"}, false), "new",
         lines({"40", "a", "b", "", "new"}, false)},
        // Written back whole, the 78 characters would read as two lines again
        // and hide the new OneLiner behind the header's count.
        {"a line of 78 leaves its line end as an empty line", lines({"20", x78, "second"}, false), "new",
         lines({"30", x78.substr(1), "", "new"}, false)},
        {"an empty OneLiner is an empty line", "10\r\nold", "", "20\r\nold\r\n"},
        {"a lone LF ends a line too", "20\nA\nB", "C", "30\r\nA\r\nB\r\nC"},
        // Headers that are no valid state keep every line the file holds.
        {"an empty file", "", "hi", "10\r\nhi"},
        {"a header that is no digit", lines({"x0", "a", "b"}, false), "new",
         lines({"30", "a", "b", "new"}, false)},
        {"9 and a blank with nine lines",
         lines({"9 ", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}, true), "new",
         lines({"91", "new", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}, true)},
        {"a lone 9 with three lines", lines({"9", "a", "b", "c"}, false), "new",
         lines({"40", "a", "b", "c", "new"}, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("skrivel.dat", c.before);
        EXPECT_FALSE(wall_load());
        save(c.text);
        EXPECT_EQ(read_file("skrivel.dat"), c.after);
    }
    // Nothing is left beside the data file.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(DataFileTest, TenSavesFromAnEmptyWallGoRoundTheRing) {
    const char* headers[] = {"10", "20", "30", "40", "50", "60", "70", "80", "90", "91"};
    wall_load();
    for (int i = 0; i < 10; ++i) {
        wall_load();
        save(("line " + std::to_string(i + 1)).c_str());
        EXPECT_EQ(read_file("skrivel.dat").substr(0, 2), headers[i]) << "save " << i + 1;
    }
    EXPECT_EQ(read_file("skrivel.dat"), lines({"91", "line 10", "line 2", "line 3", "line 4", "line 5",
                                               "line 6", "line 7", "line 8", "line 9"},
                                              true));
}

// Another node saved after this one had loaded the wall: both OneLiners stay.
TEST_F(DataFileTest, SaveAddsToWhatAnotherNodeSavedMeanwhile) {
    write_file("skrivel.dat", "10\r\na");
    wall_load();
    write_file("skrivel.dat", "20\r\na\r\nb");
    save("c");
    EXPECT_EQ(read_file("skrivel.dat"), "30\r\na\r\nb\r\nc");
}

// What can stand at the data file's name instead of a wall.
enum class Stand { read_only_wall, fifo, device_link, directory, dangling_link, others_link };

constexpr uid_t NOBODY = 65534;

// false when this machine cannot make it (another user's link needs root).
bool make(Stand what) {
    switch (what) {
    case Stand::read_only_wall:
        write_file("skrivel.dat", "10\r\nold");
        chmod("skrivel.dat", 0444);
        break;
    case Stand::fifo: mkfifo("skrivel.dat", 0666); break;
    case Stand::device_link: std::filesystem::create_symlink("/dev/null", "skrivel.dat"); break;
    case Stand::directory: std::filesystem::create_directory("skrivel.dat"); break;
    case Stand::dangling_link: std::filesystem::create_symlink("unmounted/skrivel.dat", "skrivel.dat"); break;
    case Stand::others_link:
        write_file("private", "10\r\nmine");
        std::filesystem::create_symlink("private", "skrivel.dat");
        return lchown("skrivel.dat", NOBODY, NOBODY) == 0;
    }
    return true;
}

// Something that is no wall to read is no empty wall either: the caller is
// told it could not be read, the sysop why, and nothing is written over it.
TEST_F(DataFileTest, NameThatIsNoFileLoadsAsAWallNotReadAndStaysAsItIs) {
    const struct {
        Stand what;
        const char* why;
    } cases[] = {
        {Stand::fifo, "not a regular file"},
        {Stand::device_link, "not a regular file"},
        {Stand::directory, "not a regular file"},
        {Stand::dangling_link, "the link points at nothing"},
        {Stand::others_link, "a link another user made is not followed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("skrivel.dat");
        if (!make(c.what)) continue;
        const auto type = std::filesystem::symlink_status("skrivel.dat").type();
        fake::dos().stderr_text.clear();
        EXPECT_FALSE(wall_load());
        EXPECT_TRUE(wall_unreadable);
        EXPECT_STREQ(wall_header, "00");
        EXPECT_EQ(fake::dos().stderr_text,
                  std::string("\xfe ERROR: The wall skrivel.dat could not be read: ") + c.why + "!\n");
        EXPECT_EQ(std::filesystem::symlink_status("skrivel.dat").type(), type);
        door_clear_screen();
        wall_show();
        EXPECT_NE(screen_text().find("Sorry, The OneLiners Could Not Be Read!"), std::string::npos);
        EXPECT_EQ(screen_text().find("There are no OneLiners"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_FALSE(std::filesystem::exists("unmounted"));
    EXPECT_EQ(read_file("private"), "10\r\nmine");
}

// The caller has read "OneLiner Saved." by then: the next line takes it
// back, the sysop learns why, and the log does not hold what the wall lacks.
TEST_F(DataFileTest, WallThatCannotBeStoredIsToldAndNotLogged) {
    const struct {
        Stand what;
        const char* why;
    } cases[] = {
        {Stand::read_only_wall, "the file is read-only"},
        {Stand::fifo, "not a regular file"},
        {Stand::device_link, "not a regular file"},
        {Stand::directory, "not a regular file"},
        {Stand::dangling_link, "the link points at nothing"},
        {Stand::others_link, "a link another user made is not followed"},
    };
    std::strcpy(door_info.user_name, "JOHN DOE");
    wall_log_enabled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("skrivel.dat");
        if (!make(c.what)) continue;
        wall_load();
        fake::dos().stderr_text.clear();
        door_clear_screen();
        save("new");
        EXPECT_EQ(fake::row_text(1).substr(0, 16), "OneLiner Saved. ");
        EXPECT_EQ(fake::cell_attr(1, 1), 0x0B);
        EXPECT_EQ(fake::row_text(2).substr(0, 42), "Sorry, Your OneLiner Could Not Be Stored! ");
        EXPECT_EQ(fake::cell_attr(2, 1), 0x0C);
        EXPECT_EQ(fake::dos().stderr_text,
                  std::string("\xfe ERROR: The OneLiner of JOHN DOE could not be stored in skrivel.dat: ") +
                      c.why + "!\n");
        EXPECT_FALSE(file_exists("skrivel.log"));
    }
    EXPECT_FALSE(std::filesystem::exists("unmounted"));
    EXPECT_EQ(read_file("private"), "10\r\nmine");
}

// The wall is stored; only the log is not.
TEST_F(DataFileTest, LogThatIsNoFileIsSkippedAndTheSysopTold) {
    std::strcpy(door_info.user_name, "JOHN DOE");
    wall_log_enabled = true;
    ASSERT_EQ(mkfifo("skrivel.log", 0666), 0);
    wall_load();
    save("new");
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nnew");
    EXPECT_EQ(fake::row_text(2).substr(0, 10), std::string(10, ' '));
    EXPECT_EQ(
        fake::dos().stderr_text,
        "\xfe ERROR: The OneLiner of JOHN DOE could not be logged in skrivel.log: not a regular file!\n");
}

TEST_F(DataFileTest, LogGetsOneRecordPerSaveWhenSwitchedOn) {
    strcpy(door_info.user_name, "JOHN DOE");
    wall_load();
    save("not logged");
    EXPECT_FALSE(file_exists("skrivel.log"));

    wall_log_enabled = true;
    save("hi");
    save("@X1Ecode");
    const std::string rule(78, '-');
    EXPECT_EQ(read_file("skrivel.log"), rule + "\r\nOneLiner by: JOHN DOE\r\nhi\r\n" + rule +
                                            "\r\nOneLiner by: JOHN DOE\r\n@X1Ecode\r\n");
}

// A name with control bytes in it goes into the log with "?" for each, so
// that cat on the sysop's terminal runs none of them; other bytes stay.
TEST_F(DataFileTest, ControlBytesOfTheCallersNameAreLoggedAsQuestionMarks) {
    std::strcpy(door_info.user_name, "EVIL\x1b]0;owned\x07 \x8e\x7f\tDOE");
    wall_log_enabled = true;
    wall_load();
    save("hi");
    EXPECT_EQ(read_file("skrivel.log"),
              std::string(78, '-') + "\r\nOneLiner by: EVIL?]0;owned? \x8e??DOE\r\nhi\r\n");
}

// Another node stopped in the middle of its save (or a sysop's flock) holds
// the lock: the caller waits ten seconds at most and is told, as on a full
// disk; a lock let go of within them is waited for.
TEST_F(DataFileTest, ALockHeldTenSecondsIsAFailedSaveAndOneLetGoOfIsWaitedFor) {
    std::strcpy(door_info.user_name, "JOHN DOE");
    door_info.time_limit = 60;
    write_file("skrivel.dat", "10\r\nold");
    int holder = open("skrivel.dat", O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    wall_load();
    uint64_t start = fake::now_ms();
    save("new");
    EXPECT_GE(fake::now_ms() - start, 10000u);
    EXPECT_LT(fake::now_ms() - start, 11000u);
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nold");
    EXPECT_EQ(fake::row_text(2).substr(0, 41), "Sorry, Your OneLiner Could Not Be Stored!");
    EXPECT_EQ(fake::dos().stderr_text,
              "\xfe ERROR: The OneLiner of JOHN DOE could not be stored in skrivel.dat: "
              "another save held it locked for 10 seconds!\n");

    fake::after(3000, [holder] { close(holder); });
    start = fake::now_ms();
    save("new");
    EXPECT_LT(fake::now_ms() - start, 3500u);
    EXPECT_EQ(read_file("skrivel.dat"), "20\r\nold\r\nnew");
}

// Savers ahead in the queue hold the lock in turn for longer than 10
// seconds in all, each replacing the wall: the wait goes on while the wall
// moves, and ends in the save.
TEST_F(DataFileTest, ALockBusyForLongerThanTenSecondsWithTheWallMovingIsWaitedFor) {
    door_info.time_limit = 60;
    write_file("skrivel.dat", "10\r\nold");
    int holder = open("skrivel.dat", O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    for (int s = 1; s <= 7; ++s)
        fake::after(2000 * s, [s] { write_file("skrivel.dat", "10\r\nother " + std::to_string(s)); });
    fake::after(15000, [holder] { close(holder); });
    wall_load();
    uint64_t start = fake::now_ms();
    save("new");
    EXPECT_GE(fake::now_ms() - start, 15000u);
    EXPECT_EQ(read_file("skrivel.dat"), "20\r\nother 7\r\nnew");
}

// The wait for the lock hears the door's ends as the wait for a key does.
TEST_F(DataFileTest, TheSysopsF9AndALostCarrierEndTheDoorWhileTheLockIsAwaited) {
    for (bool hang_up : {false, true}) {
        SCOPED_TRACE(hang_up ? "carrier lost" : "F9");
        door_info.time_limit = 60;
        write_file("skrivel.dat", "10\r\nold");
        int holder = open("skrivel.dat", O_RDONLY);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
        connect_caller();
        wall_load();
        EXPECT_EXIT(
            {
                inside_test() = false;
                fake::after(2000, [hang_up] {
                    if (hang_up) fake::uart(COM1).dcd = false;
                    else fake::push_scan(0x43);
                });
                save("new");
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        close(holder);
        com_close();
    }
}

// The OneLiners newest first, as the sysop's tool numbers them.
std::vector<std::string> newest_first() {
    std::vector<std::string> texts;
    for (int n = 1; n <= wall_count(); ++n) texts.push_back(wall_slots[wall_newest_slot(n)]);
    return texts;
}

TEST_F(DataFileTest, ReadingANewestFirstAtEveryRingPosition) {
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("ring position " + std::to_string(k));
        write_file("skrivel.dat", full_wall(k));
        ASSERT_TRUE(wall_read());
        std::vector<std::string> expected;
        for (int i = 1; i <= 9; ++i) expected.push_back(FULL_WALL_SLOTS[(k + 9 - i) % 9]);
        EXPECT_EQ(newest_first(), expected);
    }
    struct Case {
        const char* name;
        std::string dat;
        std::vector<std::string> newest_first;
    } cases[] = {
        {"filling", lines({"30", "a", "b", "c"}, false), {"c", "b", "a"}},
        {"empty", "00", {}},
        {"a count beyond the lines holds empty ones", lines({"30", "a"}, false), {"", "", "a"}},
        {"an invalid header counts the lines held", lines({"x0", "a", "b"}, false), {"b", "a"}},
        {"an empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("skrivel.dat", c.dat);
        ASSERT_TRUE(wall_read());
        EXPECT_EQ(newest_first(), c.newest_first);
    }
}

TEST_F(DataFileTest, ReadingAMissingWallCreatesNothing) {
    EXPECT_FALSE(wall_read());
    EXPECT_FALSE(file_exists("skrivel.dat"));
    EXPECT_EQ(wall_remove(1), WALL_REMOVE_NO_FILE);
    EXPECT_FALSE(file_exists("skrivel.dat"));
}

TEST_F(DataFileTest, RemovingWritesTheOthersOldestFirstByteForByte) {
    struct Case {
        const char* name;
        std::string before;
        int n;
        std::string after;
    } cases[] = {
        // Ring position 3: s2 is the newest, s3 the oldest.
        {"the newest of a full wall", full_wall(3), 1,
         lines({"80", "s3", "s4", "s5", "s6", "s7", "s8", "s0", "s1"}, false)},
        {"a middle one of a full wall", full_wall(3), 5,
         lines({"80", "s3", "s4", "s5", "s6", "s8", "s0", "s1", "s2"}, false)},
        {"the oldest of a full wall", full_wall(3), 9,
         lines({"80", "s4", "s5", "s6", "s7", "s8", "s0", "s1", "s2"}, false)},
        {"the newest of a filling wall", lines({"30", "a", "b", "c"}, false), 1,
         lines({"20", "a", "b"}, false)},
        {"a middle one of a filling wall", lines({"30", "a", "b", "c"}, false), 2,
         lines({"20", "a", "c"}, false)},
        {"the oldest of a filling wall", lines({"30", "a", "b", "c"}, false), 3,
         lines({"20", "b", "c"}, false)},
        {"the last one leaves an empty wall", "10\r\nonly", 1, "00"},
        {"an invalid header keeps the other lines", lines({"x0", "a", "b"}, false), 1, "10\r\na"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("skrivel.dat", c.before);
        EXPECT_EQ(wall_remove(c.n), WALL_REMOVED);
        EXPECT_EQ(read_file("skrivel.dat"), c.after);
    }
}

TEST_F(DataFileTest, RemovingOutsideTheWallLeavesTheFileUntouched) {
    for (const std::string& dat : {full_wall(4), lines({"30", "a", "b", "c"}, false), std::string("00")}) {
        write_file("skrivel.dat", dat);
        const int count = dat == "00" ? 0 : dat[0] - '0';
        for (int n : {0, -1, count + 1}) {
            SCOPED_TRACE(dat.substr(0, 2) + " without OneLiner " + std::to_string(n));
            EXPECT_EQ(wall_remove(n), WALL_REMOVE_NO_SUCH);
            EXPECT_EQ(wall_count(), count);
            EXPECT_EQ(read_file("skrivel.dat"), dat);
        }
    }
}

// Written from what is on disk now, not from what was read before.
TEST_F(DataFileTest, RemovingReadsTheWallAgain) {
    write_file("skrivel.dat", "10\r\na");
    ASSERT_TRUE(wall_read());
    write_file("skrivel.dat", "20\r\na\r\nb");
    EXPECT_EQ(wall_remove(2), WALL_REMOVED);
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nb");
}

TEST_F(DataFileTest, ARemovalIsLoggedInTheRecordShapeWhenSwitchedOn) {
    write_file("skrivel.dat", lines({"30", "a", "@X1Eb", "c"}, false));
    EXPECT_EQ(wall_remove(1), WALL_REMOVED);
    EXPECT_FALSE(file_exists("skrivel.log"));
    wall_log_enabled = true;
    EXPECT_EQ(wall_remove(1), WALL_REMOVED);
    EXPECT_EQ(read_file("skrivel.log"), std::string(78, '-') + "\r\nRemoved by the sysop:\r\n@X1Eb\r\n");
}

TEST_F(DataFileTest, ARemovalThatCannotReplaceTheFileReportsIt) {
    write_file("skrivel.dat", "10\r\nold");
    chmod("skrivel.dat", 0444);
    wall_log_enabled = true;
    EXPECT_EQ(wall_remove(1), WALL_REMOVE_FAILED);
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nold");
    EXPECT_FALSE(file_exists("skrivel.log")) << "nothing logged that did not happen";
}

}   // namespace
}   // namespace wall_test
