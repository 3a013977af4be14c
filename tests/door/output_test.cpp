#include "tests/door/terminal_fixture.h"

#include <string>

namespace {

using terminal_test::TerminalTest;

class Output : public TerminalTest {};

TEST_F(Output, NothingReachesThePortWithoutACaller) {
    connect_caller();
    door_info.baud = 0;
    door_puts("hi\n");
    door_set_color(14, 0);
    door_goto_xy(3, 4);
    door_clear_screen();
    door_printf("%d", 7);
    EXPECT_EQ(caller_got(), "");
    EXPECT_EQ(fake::row_text(1).substr(0, 2), "7 ");
}

struct OutputCase {
    const char* name;
    int16_t graphics;
    void (*write)();
    std::string caller;
};

const OutputCase OUTPUT_CASES[] = {
    {"line feed goes out as LF CR", 1, [] { door_puts("a\nb"); }, "a\n\rb"},
    {"a lone CR stays alone", 1, [] { door_putc('\r'); }, "\r"},
    {"many lines, far more than go at once", 1,
     [] {
         std::string lines;
         for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + "\n";
         door_puts(lines.c_str());
     },
     [] {
         std::string sent;
         for (int i = 0; i < 100; ++i) sent += "line " + std::to_string(i) + "\n\r";
         return sent;
     }()},
    {"a line longer than goes at once", 1, [] { door_puts((std::string(600, 'y') + "\nz\n").c_str()); },
     std::string(600, 'y') + "\n\rz\n\r"},
    {"only the low byte is sent", 1, [] { door_putc(0x1CD); }, "\xCD"},
    {"goto names the row first", 1, [] { door_goto_xy(5, 10); }, "\x1b[10;5H"},
    {"colour as a full SGR sequence", 1, [] { door_set_color(14, 0); }, "\x1b[0;1;33;40m"},
    {"blinking background", 1, [] { door_set_color(15, 12); }, "\x1b[0;5;1;37;41m"},
    {"ANSI clear homes the cursor too", 1, [] { door_clear_screen(); }, "\x1b[2J\x1b[H"},
    {"plain goto sends nothing", 0, [] { door_goto_xy(5, 10); }, ""},
    {"plain colour sends nothing", 0, [] { door_set_color(14, 0); }, ""},
    {"plain clear is a form feed", 0, [] { door_clear_screen(); }, "\f"},
    {"formatted text", 1, [] { door_printf("%d-%s\n", 42, "x"); }, "42-x\n\r"},
    {"a formatted text is never a format", 1, [] { door_printf("%s", "100%d%n"); }, "100%d%n"},
    {"formatting stops at 1023 characters", 1, [] { door_printf("%s", std::string(2000, 'x').c_str()); },
     std::string(1023, 'x')},
};

TEST_F(Output, BytesOnTheLine) {
    for (const OutputCase& c : OUTPUT_CASES) {
        fake::reset();
        connect_caller();
        door_info.graphics = c.graphics;
        c.write();
        EXPECT_EQ(caller_got(), c.caller) << c.name;
        com_close();
    }
}

// Headless, the caller gets every byte he would get with the screen on, and
// nothing is drawn in the text window.
TEST_F(Output, AHeadlessDoorSendsTheSameAndDrawsNothing) {
    for (const OutputCase& c : OUTPUT_CASES) {
        fake::reset();
        host_video_headless();
        connect_caller();
        door_info.graphics = c.graphics;
        c.write();
        EXPECT_EQ(caller_got(), c.caller) << c.name;
        for (int row = 1; row <= 23; ++row) EXPECT_EQ(fake::row_text(row), std::string(80, ' ')) << c.name;
        EXPECT_EQ(fake::cursor_row(), 1) << c.name;
        EXPECT_EQ(fake::cursor_col(), 1) << c.name;
        com_close();
    }
}

TEST_F(Output, LineFeedStartsTheNextLocalLine) {
    door_puts("a\nb");
    EXPECT_EQ(fake::cell_char(1, 1), 'a');
    EXPECT_EQ(fake::cell_char(2, 1), 'b');
    EXPECT_EQ(fake::cursor_row(), 2);
    EXPECT_EQ(fake::cursor_col(), 2);
}

// Every colour pair: the bytes and the length are the attribute's own
// sequence, the one the sysop's screen and a repaint use.
TEST_F(Output, ColourSequenceOfEveryPairIsTheAttributes) {
    door_info.graphics = 1;
    for (int bg = 0; bg < 16; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            char made[ATTR_ANSI_BYTES];
            char sent[ATTR_ANSI_BYTES];
            attr_to_ansi(static_cast<TextAttr>(fg + 16 * bg), made);
            size_t n = door_color_sequence(fg, bg, sent);
            EXPECT_EQ(std::string(sent, n), std::string(made)) << fg << " on " << bg;
        }
    }
}

TEST_F(Output, ColourReachesBothSides) {
    connect_caller();
    door_set_color(14, 0);
    door_putc('X');
    EXPECT_EQ(door_current_fg(), 14);
    EXPECT_EQ(door_current_bg(), 0);
    EXPECT_EQ(fake::cell_attr(1, 1), 0x0E);
    EXPECT_EQ(caller_got(), "\x1b[0;1;33;40mX");
}

TEST_F(Output, PlainCallerKeepsLocalColourAndCursor) {
    door_info.graphics = 0;
    door_puts("ab");
    door_set_color(14, 1);
    door_goto_xy(40, 12);
    EXPECT_EQ(door_current_fg(), 7);
    EXPECT_EQ(door_current_bg(), 0);
    EXPECT_EQ(fake::cursor_row(), 1);
    EXPECT_EQ(fake::cursor_col(), 3);
}

TEST_F(Output, ClearingKeepsTheStatusBar) {
    for (int16_t graphics : {0, 1}) {
        fake::reset();
        door_info.graphics = graphics;
        door_puts("some text\n\nmore");
        door_clear_screen();
        for (int row = 1; row <= 23; ++row)
            EXPECT_EQ(fake::row_text(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(fake::cursor_row(), 1);
        EXPECT_EQ(fake::cursor_col(), 1);
        EXPECT_EQ(fake::cell_attr(24, 1), 0x70) << "graphics " << graphics;
        EXPECT_EQ(fake::row_text(25).substr(32, 15), "[HOME] For Help");
    }
}

}   // namespace
