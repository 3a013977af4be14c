// The wall's screens as the caller sees them on the serial line, and the
// wall file the built door leaves behind.
#include <gtest/gtest.h>

#include "tests/support/door_run.h"

namespace {

// The rule character 0xC4 reaches the caller's 8-bit terminal as the code
// point of the same value.
std::string rule_row() {
    std::string row = " ";
    for (int i = 0; i < 78; ++i) row += "\xC3\x84";
    return row;
}

const std::string MENU = "                            Add A OneLiner (y/N) ?";

DoorSetup with_config(int line, const std::string& value) {
    DoorSetup setup;
    setup.config[static_cast<size_t>(line - 1)] = value;
    return setup;
}

TEST(WallScreen, FirstRunCreatesTheFileAndShowsTheEmptyWallWithoutAsking) {
    Scratch node;
    Door door(node, with_config(7, "Y"));   // the view question is on
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    EXPECT_EQ(node.read("skrivel.dat"), "00");
    EXPECT_FALSE(door.caller.contains("View OneLiners"));
    EXPECT_EQ(door.caller.row_text(1), "                   Skrivel 2.1");
    EXPECT_EQ(door.caller.row_text(5), "                       There are no OneLiners right now.");
    EXPECT_EQ(door.caller.row_text(8), MENU);
    EXPECT_FALSE(door.caller.contains(rule_row())) << "an empty wall has no closing rule";
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST(WallScreen, FiveOneLinersEachUnderARuleWithOneClosingRule) {
    Scratch node;
    node.write("skrivel.dat", wall_file({"first", "second", "@X0CRed", "fourth", "fifth"}));
    Door door(node);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    const char* texts[] = {" \"first\"", " \"second\"", " \"Red\"", " \"fourth\"", " \"fifth\""};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(door.caller.row_text(3 + 2 * i), rule_row()) << "row " << 3 + 2 * i;
        EXPECT_EQ(door.caller.row_text(4 + 2 * i), texts[i]) << "row " << 4 + 2 * i;
    }
    EXPECT_EQ(door.caller.row_text(13), rule_row()) << "closing rule";
    EXPECT_EQ(door.caller.row_text(14), "");
    EXPECT_EQ(door.caller.row_text(15), MENU);
    EXPECT_EQ(pc_colour(door.caller.cell(3, 2)), 9) << "rule colour of line 8";
    EXPECT_EQ(pc_colour(door.caller.cell(4, 2)), 9) << "opening quote";
    EXPECT_EQ(pc_colour(door.caller.cell(4, 3)), 11) << "text without codes";
    EXPECT_EQ(pc_colour(door.caller.cell(8, 3)), 12) << "@X0C gives light red";
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST(WallScreen, ViewQuestionNEndsTheDoorAndOtherKeysShowTheWall) {
    const struct {
        const char* name;
        const char* key;
        bool shows_wall;
    } cases[] = {
        {"small n", "n", false},
        {"capital N", "N", false},
        {"Enter", "\r", true},
        {"y", "y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.write("skrivel.dat", wall_file({"hello wall"}));
        Door door(node, with_config(7, "Y"));
        ASSERT_TRUE(door.wait_for("View OneLiners (Y/n) ?")) << door.line_bytes;
        EXPECT_FALSE(door.caller.contains("hello wall"));
        door.send(c.key);
        ASSERT_TRUE(door.wait_for(c.shows_wall ? MENU : "Thanks for using Skrivel!"));
        if (c.shows_wall) {
            EXPECT_TRUE(door.caller.contains("\"hello wall\""));
            door.send("n");
        } else {
            EXPECT_FALSE(door.caller.contains("hello wall"));
        }
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_TRUE(door.caller.contains("Thanks for using Skrivel!"));
    }
}

TEST(WallScreen, MenuYStartsPostingAndOtherKeysSayGoodbye) {
    const struct {
        const char* name;
        const char* key;
        bool posts;
    } cases[] = {
        {"small y", "y", true}, {"capital Y", "Y", true}, {"n", "n", false},
        {"Enter", "\r", false}, {"blank", " ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        Door door(node);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        door.send(c.key);
        if (c.posts) {
            ASSERT_TRUE(door.wait_for("Enter Your OneLiner [78 Chars. Max]. Hit [ENTER] When Done."));
            EXPECT_FALSE(door.caller.contains("Thanks for using Skrivel!"));
            door.hang_up();
        } else {
            EXPECT_TRUE(door.wait_for("Thanks for using Skrivel!"));
            EXPECT_FALSE(door.caller.contains("Enter Your OneLiner"));
        }
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(node.read("skrivel.dat"), "00");
    }
}

TEST(WallScreen, BanListMatchesTheWholeNameInItsCase) {
    const struct {
        const char* name;
        const char* ban_list;
        bool banned;
    } cases[] = {
        {"listed", "SOMEONE ELSE\r\nJOHN DOE\r\n", true},
        {"other case", "john doe\r\n", false},
        {"trailing blank", "JOHN DOE \r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        node.write("skrivel.dat", wall_file({"read me"}));
        node.write("skrivel.bad", c.ban_list);
        Door door(node);
        ASSERT_TRUE(door.wait_for(c.banned ? "Hit Any Key To Continue..." : MENU)) << door.line_bytes;
        EXPECT_TRUE(door.caller.contains("\"read me\""));
        EXPECT_EQ(door.caller.contains("Add A OneLiner"), !c.banned);
        door.send("y");   // a banned caller's y only continues
        if (c.banned) {
            EXPECT_TRUE(door.wait_for("Thanks for using Skrivel!"));
            EXPECT_FALSE(door.caller.contains("Enter Your OneLiner"));
        } else {
            EXPECT_TRUE(door.wait_for("Enter Your OneLiner"));
            door.hang_up();
        }
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(node.read("skrivel.dat"), wall_file({"read me"}));
    }
}

TEST(Posting, WholePostSavesLogsAndNamesTheBbsWithAPercentSign) {
    Scratch node;
    Door door(node, with_config(3, "100% Pure BBS"));
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.send("y");
    ASSERT_TRUE(door.wait_for("->"));
    door.send("hi @X1Ethere\r");
    ASSERT_TRUE(door.wait_for("Your OneLiner Would Look Like This:"));
    ASSERT_TRUE(door.wait_for("<S>ave, <R>e-enter OneLiner, <L>ist Colors, or <A>bort ?"));
    EXPECT_TRUE(door.caller.contains(" \"hi there\"")) << "the preview draws the codes";
    EXPECT_TRUE(door.caller.contains(rule_row())) << "the preview's rules";
    door.send("S");
    EXPECT_TRUE(door.wait_for("OneLiner Saved."));
    EXPECT_TRUE(door.wait_for("Returning you to 100% Pure BBS...Please Wait..."));
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(node.read("skrivel.dat"), "10\r\nhi @X1Ethere");
    EXPECT_EQ(node.read("skrivel.log"),
              std::string(78, '-') + "\r\nOneLiner by: JOHN DOE\r\nhi @X1Ethere\r\n");
}

TEST(Posting, TenSavesOneARunFillTheWallAndTheTenthReplacesTheFirst) {
    Scratch node;
    std::vector<std::string> posted;
    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Door door(node);
        const std::string text = "OneLiner number " + std::to_string(run);
        ASSERT_EQ(post_oneliner(door, text), "") << door.line_bytes;
        ASSERT_EQ(door.wait_exit(), 0);
        posted.push_back(text);
        std::string expected;
        if (run <= 9) {
            expected = wall_file(posted);
        } else {
            // Written onto a full wall: every line ends, slot 0 replaced.
            expected = "91\r\n" + text + "\r\n";
            for (int i = 1; i < 9; ++i) expected += posted[static_cast<size_t>(i)] + "\r\n";
        }
        ASSERT_EQ(node.read("skrivel.dat"), expected);
    }
    EXPECT_EQ(log_oneliners(node.read("skrivel.log")), posted);
}

}   // namespace
