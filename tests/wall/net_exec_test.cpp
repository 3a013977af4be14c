// skrivel.net's exec: read, and set going after a save only.
#include "wall_fixture.h"

#include "tests/support/net_settings.h"
#include "wall/net_exec.h"

namespace wall_test {
namespace {

using NetExecTest = WallTest;

// Blanks after the keyword and at the end of the line are dropped; the double blanks and quotes
// between the words are kept as written, since splitting comes only when the command is started.
TEST_F(NetExecTest, ExecTakesTheRestOfItsLineAndOnlyAnAbsolutePath) {
    EXPECT_EQ(net_file_error(NET_SETTINGS + "exec   /usr/local/bin/skrivel-toss  --now  'two words'  \n"),
              "");
    EXPECT_STREQ(wall_net.exec, "/usr/local/bin/skrivel-toss  --now  'two words'");
    // This second read must clear the command left in wall_net by the first.
    EXPECT_EQ(net_file_error(NET_SETTINGS), "");
    EXPECT_STREQ(wall_net.exec, "") << "exec may be left out";
    for (const char* bad : {"exec skrivel-toss\n", "exec\n", "exec ./toss\n"})
        EXPECT_EQ(net_file_error(NET_SETTINGS + bad),
                  "skrivel.net line 7: exec needs the absolute path of a program, and its arguments")
            << bad;
    EXPECT_EQ(net_file_error(NET_SETTINGS + "exec /bin/a\nexec /bin/b\n"),
              "skrivel.net line 8: exec is given twice");
}

// The line is split at runs of blanks and tabs, and each word is passed on literally: $HOME is not
// expanded, the semicolon ends nothing and * matches no files. Two file names follow the words of
// the line.
TEST_F(NetExecTest, OnlyASaveStartsItsWordsAsWrittenWithNoShell) {
    ASSERT_EQ(net_file_error(NET_SETTINGS + "exec /usr/local/bin/toss  --poll\t$HOME;rm *\n"), "");
    wall_net_exec_after_save();
    EXPECT_TRUE(fake::dos().started.empty()) << "nothing was saved in this call";

    door_note_saved();
    wall_net_exec_after_save();
    ASSERT_EQ(fake::dos().started.size(), 1u);
    EXPECT_EQ(fake::dos().started[0], (std::vector<std::string>{"/usr/local/bin/toss", "--poll", "$HOME;rm",
                                                                "*", "skrivel.run", "skrivel.wai"}));
    EXPECT_EQ(fake::dos().stderr_text, "");

    // Forgets the program started above, so that the check below sees only what this last call
    // does.
    fake::dos().started.clear();
    ASSERT_EQ(net_file_error(NET_SETTINGS), "");
    wall_net_exec_after_save();
    EXPECT_TRUE(fake::dos().started.empty()) << "no exec, nothing to start";
}

TEST_F(NetExecTest, AFileOthersMayWriteIsRefusedAndTheSysopToldWhy) {
    ASSERT_EQ(net_file_error(NET_SETTINGS + "exec /usr/local/bin/toss\n"), "");
    // With a save noted and a valid exec line, the fault set next is the one thing that can keep
    // the program from starting.
    door_note_saved();
    fake::dos().untrusted = "/bbs/skrivel.net may be written by its group or others (mode 0664)";
    wall_net_exec_after_save();
    EXPECT_TRUE(fake::dos().started.empty());
    const std::string told =
        "\xfe ERROR: The exec command of skrivel.net is not run: /bbs/skrivel.net may be written by its "
        "group or others (mode 0664)!\n";
    EXPECT_EQ(fake::dos().stderr_text, told);
    // Asserted, since back() on an empty list is undefined.
    ASSERT_FALSE(fake::dos().syslog.empty());
    EXPECT_NE(fake::dos().syslog.back().find("is not run: /bbs/skrivel.net may be written"),
              std::string::npos)
        << fake::dos().syslog.back();
}

}   // namespace
}   // namespace wall_test
