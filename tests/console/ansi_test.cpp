#include "tests/console/console_fixture.h"

#include <cstring>

namespace {

using Interpreter = ConsoleTest;

const std::string ESC = "\x1b";
const std::string WINDOW_BLANK(23 * 80, ' ');

struct AnsiCase {
    const char* name;
    int row, col;   // cursor before
    std::string input;
    int want_row, want_col;
    int want_colour = 0x07;            // con_bg * 16 + con_fg after
    std::vector<CellRun> cells = {};   // changed cells; the rest stays
    int want_bells = 0;
};

TEST_F(Interpreter, DrawsMovesAndColoursAsTheBytesSay) {
    // clang-format off
    const AnsiCase cases[] = {
        {"colour then text", 1, 1, ESC + "[0;1;33;44mX", 1, 2, 0x1E, {{1, 1, "X", 0x1E}}},
        {"colour list in order", 1, 1, ESC + "[1;5;31;42m", 1, 1, 0xAC},
        {"empty parameter resets", 1, 1, ESC + "[44m" + ESC + "[1;m", 1, 1, 0x07},
        {"ESC[m is dropped", 1, 1, ESC + "[44m" + ESC + "[m", 1, 1, 0x17},
        {"ESC[; drops the ; and shows the rest", 1, 1, ESC + "[;1m", 1, 3, 0x07, {{1, 1, "1m", 0x07}}},
        {"text after a colour", 2, 2, ESC + "[31mAB", 2, 4, 0x04, {{2, 2, "AB", 0x04}}},
        {"text wraps at column 80", 4, 80, "ab", 5, 2, 0x07, {{4, 80, "ab", 0x07}}},
        {"control code drawn as its glyph", 4, 4, "\x01", 4, 5, 0x07, {{4, 4, "\x01", 0x07}}},
        {"high bytes from a signed char", 1, 1, "\x82\xff", 1, 3, 0x07, {{1, 1, "\x82\xff", 0x07}}},

        {"row and column", 3, 7, ESC + "[5;10H", 5, 10},
        {"F as H", 3, 7, ESC + "[5;10F", 5, 10},
        {"held in the window", 3, 7, ESC + "[30;99H", 23, 80},
        {"row only", 3, 7, ESC + "[5H", 5, 1},
        {"row and no column does not move", 3, 7, ESC + "[5;H", 3, 7},
        {"row 0 is row 1", 3, 7, ESC + "[0H", 1, 1},
        {"home", 3, 7, ESC + "[H", 1, 1},

        {"up on row 1 stays", 1, 5, ESC + "[A", 1, 5},
        {"up one", 5, 5, ESC + "[A", 4, 5},
        {"down held on row 23", 23, 5, ESC + "[B", 23, 5},
        {"right one", 5, 5, ESC + "[C", 5, 6},
        {"left one", 5, 5, ESC + "[D", 5, 4},
        {"left 3 from column 2", 4, 2, ESC + "[3D", 4, 1},
        {"up by a count", 10, 10, ESC + "[3A", 7, 10},
        {"down by a count", 10, 10, ESC + "[2B", 12, 10},
        {"right held at column 80", 5, 78, ESC + "[5C", 5, 80},
        {"count 0 moves nothing", 10, 10, ESC + "[0A", 10, 10},
        {"down held above the status bar", 10, 10, ESC + "[99B", 23, 10},
        {"wrapped 16-bit count held in the window", 10, 10, ESC + "[40000A", 23, 10},

        {"clear screen", 5, 5, ESC + "[2J", 1, 1, 0x07, {{1, 1, WINDOW_BLANK, 0x07}}},
        {"form feed clears", 5, 5, "\f", 1, 1, 0x07, {{1, 1, WINDOW_BLANK, 0x07}}},
        {"J without 2 does nothing", 5, 5, ESC + "[J" + ESC + "[1J" + ESC + "[0J", 5, 5},
        {"erase to end of line in 07h", 5, 70, ESC + "[1;44m" + ESC + "[K", 5, 70, 0x1F,
         {{5, 70, std::string(11, ' '), 0x07}}},
        {"ESC[0K does nothing", 5, 70, ESC + "[0K", 5, 70},
        {"unknown finals dropped", 5, 5, ESC + "[5Z" + ESC + "[Z", 5, 5},

        {"save and restore", 4, 6, ESC + "[s" + ESC + "[10;20H" + ESC + "[u", 4, 6},
        {"6n goes to the saved cell", 4, 6, ESC + "[s" + ESC + "[10;20H" + ESC + "[6n", 4, 6},
        {"5n does nothing", 4, 6, ESC + "[s" + ESC + "[10;20H" + ESC + "[5n", 10, 20},
        {"restore before any save goes home", 4, 6, ESC + "[u", 1, 1},

        {"tab from column 1", 3, 1, "\t", 3, 9, 0x07, {{3, 1, std::string(8, ' '), 0x07}}},
        {"tab from column 9", 3, 9, "\t", 3, 17, 0x07, {{3, 9, std::string(8, ' '), 0x07}}},
        {"tab from column 5", 3, 5, "\t", 3, 9, 0x07, {{3, 5, std::string(4, ' '), 0x07}}},
        {"line feed also returns", 10, 40, "\n", 11, 1},
        {"carriage return", 10, 40, "\r", 10, 1},
        {"DEL and backspace move left, erasing nothing", 5, 1, "\x7f\b", 4, 79},
        {"bell sounds and draws nothing", 5, 5, "\a", 5, 5, 0x07, {}, 1},

        {"lone ESC drawn with what follows", 1, 1, ESC + "x[", 1, 4, 0x07, {{1, 1, "\x1bx[", 0x07}}},
        {"ESC ESC draws the first", 1, 1, ESC + ESC + "[5;5H", 5, 5, 0x07, {{1, 1, "\x1b", 0x07}}},
        {"after a lone ESC a line feed does not return", 1, 5, ESC + "\n", 2, 6, 0x07,
         {{1, 5, "\x1b", 0x07}}},
        {"254 parameter characters still act", 3, 7, ESC + "[" + std::string(252, '0') + "05H", 5, 1},
        {"the 255th drops the sequence", 3, 7, ESC + "[" + std::string(253, '0') + "05H", 3, 8, 0x07,
         {{3, 7, "H", 0x07}}},
        {"300 digits: the rest shown as text", 1, 1, ESC + "[" + std::string(300, '5') + "H", 1, 47,
         0x07, {{1, 1, std::string(45, '5') + "H", 0x07}}},
    };
    // clang-format on
    for (const AnsiCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Screen want = screen_pattern();
        for (const CellRun& run : c.cells) screen_apply(want, run);
        cursor_at(c.row, c.col);
        ansi_local_puts(c.input.c_str());
        EXPECT_EQ(ansi_state, 0);
        EXPECT_EQ(fake::cursor_row(), c.want_row);
        EXPECT_EQ(fake::cursor_col(), c.want_col);
        EXPECT_EQ(con_bg * 16 + con_fg, c.want_colour);
        EXPECT_EQ(fake::dos().bells, c.want_bells);
        EXPECT_TRUE(screen_is(want));
    }
}

TEST_F(Interpreter, SignExtendedAndUnsignedBytesDrawTheSameGlyph) {
    cursor_at(1, 1);
    ansi_local_putc(-126);
    ansi_local_putc(0x82);
    EXPECT_EQ(fake::cell_char(1, 1), 0x82);
    EXPECT_EQ(fake::cell_char(1, 2), 0x82);
}

TEST_F(Interpreter, AnEscapeWaitsForItsNextByte) {
    cursor_at(1, 1);
    ansi_local_putc(0x1b);
    EXPECT_EQ(ansi_state, 1);
    EXPECT_EQ(fake::cell_char(1, 1), ' ');
    ansi_local_puts("[7C");
    EXPECT_EQ(fake::cursor_col(), 8);
}

int status_redraws = 0;
void count_status_redraw() { ++status_redraws; }

TEST_F(Interpreter, TextOnTheStatusBarScrollsBackIntoTheWindow) {
    for (int row : {24, 25}) {
        SCOPED_TRACE(row);
        SetUp();
        status_redraws = 0;
        con_set_status_hook(count_status_redraw);
        con_fg = 0x0E;
        Screen want = screen_scrolled(screen_pattern());
        screen_apply(want, {24, 1, std::string(160, ' '), 0x70});
        screen_apply(want, {23, 1, "A", 0x0E});
        cursor_at(row, 5);
        ansi_local_putc('A');
        EXPECT_TRUE(screen_is(want));
        EXPECT_EQ(fake::cursor_row(), 23);
        EXPECT_EQ(fake::cursor_col(), 2);
        EXPECT_EQ(status_redraws, 1);
    }
    // Before door start-up installs the hook the bar is only blanked.
    SetUp();
    cursor_at(24, 1);
    ansi_local_putc('B');
    EXPECT_EQ(fake::cell_char(23, 1), 'B');
    EXPECT_EQ(fake::cell_attr(24, 1), 0x70);
}

TEST_F(Interpreter, EveryAttributeSurvivesTheRoundTrip) {
    Screen before = screen_pattern();
    cursor_at(5, 5);
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        char sequence[ATTR_ANSI_BYTES];
        con_fg = static_cast<int16_t>(~a & 0x0F);
        con_bg = static_cast<int16_t>((~a >> 4) & 0x0F);
        ansi_local_puts(attr_to_ansi(static_cast<TextAttr>(a), sequence));
        EXPECT_EQ(con_bg * 16 + con_fg, a);

        con_fg = static_cast<int16_t>(~a & 0x0F);
        con_bg = static_cast<int16_t>((~a >> 4) & 0x0F);
        ansi_local_set_color(a & 0x0F, a >> 4);
        EXPECT_EQ(con_bg * 16 + con_fg, a);
    }
    EXPECT_TRUE(screen_is(before));
    EXPECT_EQ(fake::cursor_row(), 5);
    EXPECT_EQ(fake::cursor_col(), 5);
}

// A run handed over at once draws what its bytes one by one draw, however it
// is cut.  Each text starts with the cursor left on the status bar.
TEST_F(Interpreter, ARunDrawsWhatItsBytesDrawOneByOne) {
    std::string every_byte = ESC + "[1;33;44m";
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    std::string scrolling;
    for (int line = 0; line < 30; ++line) scrolling += "\r\nline " + std::to_string(line) + "\tx\by";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"text from the bar", "from the bar" + ESC + "[32m green"},
        {"every byte value", every_byte + ESC + "[0m after"},
        {"rows that wrap", std::string(200, 'w') + "\n" + ESC + "[12;75Hwrapping past the edge"},
        {"a window that scrolls", scrolling + ESC + "[1"},
    };
    struct Drawn {
        Screen screen;
        int row, col, colour, bells, state;
    };
    auto drawn = [this](auto draw) {
        SetUp();
        screen_pattern();
        cursor_at(24, 70);
        draw();
        return Drawn{screen_now(),         fake::cursor_row(), fake::cursor_col(),
                     con_bg * 16 + con_fg, fake::dos().bells,  ansi_state};
    };
    for (const auto& c : cases) {
        const std::string& text = c.text;
        const Drawn want = drawn([&] {
            for (char ch : text) ansi_local_putc(ch);
        });
        for (size_t piece : {text.size(), size_t{1}, size_t{3}, size_t{80}, size_t{81}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Drawn got = drawn([&] {
                for (size_t at = 0; at < text.size(); at += piece)
                    ansi_local_write(text.data() + at, std::min(piece, text.size() - at));
            });
            EXPECT_TRUE(got.screen == want.screen);
            EXPECT_EQ(got.row, want.row);
            EXPECT_EQ(got.col, want.col);
            EXPECT_EQ(got.colour, want.colour);
            EXPECT_EQ(got.bells, want.bells);
            EXPECT_EQ(got.state, want.state);
        }
    }
}

// With no screen to show it on, nothing of what the bytes say is worked out:
// no cell, cursor, colour, sequence begun, bell or status bar redraw.
TEST_F(Interpreter, NothingIsDrawnOnAScreenNobodySees) {
    const std::string texts[] = {
        "text" + ESC + "[1;33;44m coloured" + ESC + "[12;40H moved",
        ESC + "[2J\f" + ESC + "[s\a" + ESC + "[u",
        std::string(2000, 'x') + "\n\t\b\r" + ESC + "[K",
        "a sequence begun " + ESC + "[1",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        SetUp();
        status_redraws = 0;
        con_set_status_hook(count_status_redraw);
        Screen before = screen_pattern();
        cursor_at(24, 70);
        host_video_headless();
        ansi_local_write(text.data(), text.size());
        for (char ch : text) ansi_local_putc(ch);
        EXPECT_TRUE(screen_is(before));
        EXPECT_EQ(fake::cursor_row(), 24);
        EXPECT_EQ(fake::cursor_col(), 70);
        EXPECT_EQ(con_bg * 16 + con_fg, 0x07);
        EXPECT_EQ(ansi_state, 0);
        EXPECT_EQ(fake::dos().bells, 0);
        EXPECT_EQ(status_redraws, 0);
    }
}

TEST(AttrToAnsi, WritesTheWholeSequence) {
    struct Case {
        TextAttr attr;
        const char* want;
    };
    const Case cases[] = {
        {0x07, "\x1b[0;37;40m"},     {0x1E, "\x1b[0;1;33;44m"}, {0x8F, "\x1b[0;5;1;37;40m"},
        {0x4C, "\x1b[0;1;31;41m"},   {0x00, "\x1b[0;30;40m"},   {0x80, "\x1b[0;5;30;40m"},
        {0xFF, "\x1b[0;5;1;37;47m"}, {0x63, "\x1b[0;36;43m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want + 1);
        char buffer[ATTR_ANSI_BYTES + 1];
        buffer[ATTR_ANSI_BYTES] = '#';
        EXPECT_EQ(attr_to_ansi(c.attr, buffer), buffer);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(buffer[ATTR_ANSI_BYTES], '#');
    }
}

TEST(AttrApplySgr, ChangesOnlyWhatTheParameterNames) {
    struct Case {
        TextAttr attr;
        int n;
        TextAttr want;
    };
    const Case cases[] = {
        {0x8F, 0, 0x07},  {0x10, 1, 0x18},  {0x01, 5, 0x81},  {0xFF, 30, 0xF8}, {0xFF, 34, 0xF9},
        {0x80, 37, 0x87}, {0x8F, 41, 0xCF}, {0x0F, 44, 0x1F}, {0xF0, 40, 0x80},
    };
    for (const Case& c : cases) EXPECT_EQ(attr_apply_sgr(c.attr, c.n), c.want) << c.n;
    for (int n : {2, 4, 7, 8, 22, 25, 27, 29, 38, 39, 48, 49, 90, 100, 255, -1})
        EXPECT_EQ(attr_apply_sgr(0x9E, n), 0x9E) << n;
}

TEST(AnsiParseNumber, ReadsDigitsIn16Bits) {
    struct Case {
        const char* text;
        int16_t want;
        int length;
    };
    const Case cases[] = {
        {"123;", 123, 3}, {"", 0, 0}, {";5", 0, 0}, {"007m", 7, 3}, {"70000x", 4464, 5}, {"40000", -25536, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int16_t n = 99;
        EXPECT_EQ(ansi_parse_number(c.text, &n), c.text + c.length);
        EXPECT_EQ(n, c.want);
    }
    EXPECT_EQ(ansi_is_digit('0'), 1);
    EXPECT_EQ(ansi_is_digit('9'), 1);
    for (int ch : {int{'/'}, int{':'}, 0x130, -1, -208}) EXPECT_EQ(ansi_is_digit(ch), 0) << ch;
}

}   // namespace
