#include "wall_fixture.h"

#include <tuple>
#include <vector>

namespace wall_test {
namespace {

using ColorCodesTest = WallTest;

struct Span {
    std::string text;
    uint8_t attr;
};

// Draws text as a OneLiner at the top of the local screen and checks its
// quoted line, row 2, cell by cell; the rest of the row stays blank.
void expect_drawn(const char* text, const std::vector<Span>& spans) {
    reset_console_state();
    wall_copy_work(text);
    wall_render_oneliner();
    int col = 1;
    for (const auto& span : spans) {
        for (char c : span.text) {
            EXPECT_EQ(static_cast<char>(fake::cell_char(2, col)), c) << "column " << col;
            EXPECT_EQ(fake::cell_attr(2, col), span.attr) << "column " << col;
            ++col;
        }
    }
    EXPECT_EQ(fake::row_text(2).substr(col - 1), std::string(81 - col, ' '));
}

constexpr uint8_t QUOTES = 0x09;   // light blue on black
constexpr uint8_t PLAIN = 0x0B;    // light cyan on black

TEST_F(ColorCodesTest, CodesColourTheTextAndVanish) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Span> shown;
    } cases[] = {
        {"no codes", "Hello", {{" \"", QUOTES}, {"Hello", PLAIN}, {"\"", QUOTES}}},
        {"yellow on blue", "@X1EHello", {{" \"", QUOTES}, {"Hello", 0x1E}, {"\"", QUOTES}}},
        {"two codes", "@X0CRed@X0BCyan", {{" \"", QUOTES}, {"Red", 0x0C}, {"Cyan", 0x0B}, {"\"", QUOTES}}},
        {"a code right after a code", "@X1E@X2Fmore", {{" \"", QUOTES}, {"more", 0x2F}, {"\"", QUOTES}}},
        {"a small x is no code", "@x1E", {{" \"", QUOTES}, {"@x1E", PLAIN}, {"\"", QUOTES}}},
        {"a small digit leaves its half", "@X1eab", {{" \"", QUOTES}, {"ab", 0x1B}, {"\"", QUOTES}}},
        {"no digits at all", "@XZZabc", {{" \"", QUOTES}, {"abc", PLAIN}, {"\"", QUOTES}}},
        {"a code cut short ends the text", "ab@X4", {{" \"", QUOTES}, {"ab", PLAIN}, {"\"", QUOTES}}},
        {"a bare @X ends the text", "ab@X", {{" \"", QUOTES}, {"ab", PLAIN}, {"\"", QUOTES}}},
        {"a lone @ is shown", "a@b", {{" \"", QUOTES}, {"a@b", PLAIN}, {"\"", QUOTES}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_drawn(c.text, c.shown);
    }
}

// What the sysop's tool colours a OneLiner with: one run per code, as drawn.
TEST_F(ColorCodesTest, RunsStartAtEveryCode) {
    using Runs = std::vector<std::tuple<int, int, std::string>>;
    auto runs_of = [](const std::string& text) {
        WallRun runs[WALL_RUNS];
        int count = wall_color_runs(text.c_str(), runs);
        Runs got;
        for (int i = 0; i < count; ++i)
            got.emplace_back(runs[i].fg, runs[i].bg, std::string(runs[i].text, runs[i].len));
        return got;
    };
    struct Case {
        const char* name;
        std::string text;
        Runs runs;
    } cases[] = {
        {"no codes", "Hello", {{11, 0, "Hello"}}},
        {"a code first", "@X1EHello", {{11, 0, ""}, {14, 1, "Hello"}}},
        {"a blinking background", "a@X8Fb", {{11, 0, "a"}, {15, 8, "b"}}},
        {"a code cut short", "ab@X4", {{11, 0, "ab"}, {11, 4, ""}}},
        {"codes back to back", "@X1E@X2Fx", {{11, 0, ""}, {14, 1, ""}, {15, 2, "x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(runs_of(c.text), c.runs) << c.name;

    // Nothing but codes, as long as a line can be: every run fits, and
    // nothing past the line is read.
    std::string codes;
    while (codes.size() + 4 <= WALL_WORK - 1) codes += "@X12";
    codes += "@X1";
    codes += "@X99 beyond";
    const Runs all = runs_of(codes);
    EXPECT_EQ(all.size(), static_cast<size_t>(WALL_RUNS));
    EXPECT_EQ(all.back(), std::make_tuple(2, 1, std::string()));
}

TEST_F(ColorCodesTest, RuleAboveInTheRuleColour) {
    wall_rule_color = 12;
    wall_rule_char = '\xC4';
    wall_copy_work("x");
    wall_render_oneliner();
    EXPECT_EQ(fake::row_text(1), " " + std::string(78, '\xC4') + " ");
    EXPECT_EQ(fake::cell_attr(1, 2), 0x0C);
    EXPECT_EQ(fake::cell_attr(1, 79), 0x0C);
    EXPECT_EQ(fake::cursor_row(), 3);
    EXPECT_EQ(fake::cursor_col(), 1);
}

// The OneLiner's text and its rule are the wall's glyphs, control bytes
// too; its colours, quotes and line ends are the door's own.
TEST_F(ColorCodesTest, TheTextAndTheRuleGoToTheCallerAsGlyphs) {
    connect_caller();
    wall_rule_char = '\x16';
    wall_copy_work("\x01@X0E\x03\x0e\x10");
    wall_render_oneliner();
    EXPECT_EQ(fake::uart(COM1).glyph_tx, " " + std::string(78, '\x16') + "\x01\x03\x0e\x10");
    EXPECT_NE(fake::uart(COM1).tx.find("\x01\x1b[0;1;33;40m\x03\x0e\x10"), std::string::npos);
    EXPECT_FALSE(fake::uart(COM1).glyphs) << "the door's own bytes after it";
}

// Only a run with a control byte in it goes as glyphs: DEL is one, bytes
// from 0x80 up are none.
TEST_F(ColorCodesTest, OnlyTheRunsWithAControlGoAsGlyphs) {
    struct Case {
        const char* text;
        std::string glyphs;
    } cases[] = {
        {"a@X1E\x7F@X0Cc", "\x7F"},
        {"\xB0\xDB plain @X0E\xFF\x80 text", ""},
        {"\xB0@X0E\x1F \xB2@X1F \x20~", "\x1F \xB2"},
        {"a@X0Eb@X0Cc", ""},
    };
    for (const Case& c : cases) {
        fake::reset();
        connect_caller();
        wall_rule_char = '\xC4';
        wall_copy_work(c.text);
        wall_render_oneliner();
        EXPECT_EQ(fake::uart(COM1).glyph_tx, c.glyphs) << c.text;
        com_close();
    }
}

// Every colour goes before its own text and every line end is LF CR, with
// and without a control byte among the texts.
TEST_F(ColorCodesTest, TheCallerGetsTheLineInOrder) {
    const std::string rule = " " + std::string(78, '\xC4');
    const std::string blue = "\x1b[0;1;34;40m";
    struct Case {
        const char* text;
        std::string sent;
    } cases[] = {
        {"a@X1Eb@X0Cc", "\x1b[0;1;31;40m" + rule + "\n\r" + blue + " \"\x1b[0;1;36;40ma\x1b[0;1;33;44mb" +
                            "\x1b[0;1;31;40mc" + blue + "\"\n\r"},
        {"a@X1E\x02@X0Cc", "\x1b[0;1;31;40m" + rule + "\n\r" + blue +
                               " \"\x1b[0;1;36;40ma\x1b[0;1;33;44m\x02" + "\x1b[0;1;31;40mc" + blue +
                               "\"\n\r"},
    };
    for (const Case& c : cases) {
        connect_caller();
        wall_rule_color = 12;
        wall_rule_char = '\xC4';
        wall_copy_work(c.text);
        wall_render_oneliner();
        EXPECT_EQ(caller_got(), c.sent) << c.text;
        com_close();
    }
}

TEST_F(ColorCodesTest, WithoutGraphicsCodesVanishAndNoColourChanges) {
    door_info.graphics = 0;
    expect_drawn("@X1EHello@X4", {{" \"Hello\"", 0x07}});
}

// 76 characters, the most the editor takes, fill 79 columns without wrapping.
TEST_F(ColorCodesTest, LongestOneLinerFitsOnItsRow) {
    std::string text(76, 'w');
    wall_copy_work(text.c_str());
    wall_render_oneliner();
    EXPECT_EQ(fake::row_text(2), " \"" + text + "\" ");
    EXPECT_EQ(fake::cursor_row(), 3);
}

TEST_F(ColorCodesTest, ColourListLeadsBackToTheChoice) {
    EXPECT_EQ(wall_color_list(), WALL_CHOICE);
    EXPECT_EQ(fake::row_text(1).substr(0, 56),
              std::string(24, ' ') + "\xB0\xB1\xB2\xDB\xB4Skrivel 2.1 Color List\xC3\xDB\xB2\xB1\xB0");
    EXPECT_EQ(fake::cell_attr(1, 30), 0x1C);   // Skrivel, light red on blue
    // The choice question that follows starts two line ends below the last
    // colour row and must still fit above the status bar.
    EXPECT_LE(fake::cursor_row() + 2, 23);
    EXPECT_EQ(fake::row_text(fake::cursor_row()).substr(0, 36), "  7 - White        F - White Blink  ");
}

}   // namespace
}   // namespace wall_test
