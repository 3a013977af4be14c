// The presenter on a real terminal: video memory drawn through the POSIX host
// onto a pseudo-terminal and read back through libvterm.
#include "comm/com.h"
#include "console/console.h"
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/uart_registers.h"
#include "tests/platform/posix/terminal_child.h"
#include "tests/support/forked_door.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

namespace {

uint8_t* cell(int row, int col) { return host_video_memory(0xB800) + ((row - 1) * 80 + (col - 1)) * 2; }

void put(int row, int col, uint8_t ch, uint8_t attr) {
    cell(row, col)[0] = ch;
    cell(row, col)[1] = attr;
}

void sleep_ms(int ms) {
    timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Glyphs from every row of code page 437, on row 3 from column 2, every
// other column.
struct GlyphCase {
    uint8_t byte;
    char32_t glyph;   // 0: a blank cell
};
constexpr GlyphCase GLYPHS[] = {
    {0x00, 0},      {0x01, 0x263A}, {0x03, 0x2665}, {0x1A, 0x2192}, {0x24, '$'},
    {0x39, '9'},    {0x41, 'A'},    {0x5C, '\\'},   {0x61, 'a'},    {0x7F, 0x2302},
    {0x80, 0x00C7}, {0x9B, 0x00A2}, {0xA8, 0x00BF}, {0xB0, 0x2591}, {0xC9, 0x2554},
    {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xF9, 0x2219}, {0xFE, 0x25A0},
};
constexpr int GLYPH_ROW = 3;

// Colour pairs on row 10, an X every fourth column from column 1.  Where the
// terminal has 16 colours the bright half is colours 8-15; with 8 it is bold.
struct ColourCase {
    const char* name;
    uint8_t attr;
    int fg16, bg16;
    int fg8, bg8;
    bool bold8;
    bool blink;
};
constexpr ColourCase COLOURS[] = {
    // 8 colours and 64 pairs: pair 0, the terminal's own colours, is grey
    // on black.
    {"grey on black", 0x07, 7, 0, -1, -1, false, false},
    {"bright white on blue", 0x1F, 15, 4, 7, 4, true, false},
    {"yellow on red", 0x4E, 11, 1, 3, 1, true, false},
    {"blue on cyan", 0x31, 4, 6, 4, 6, false, false},
    {"green on brown", 0x62, 2, 3, 2, 3, false, false},
    {"dark grey on black", 0x08, 8, 0, 0, 0, true, false},
    {"bright magenta on magenta", 0x5D, 13, 5, 5, 5, true, false},
    {"blinking bright red on black", 0x8C, 9, 0, 1, 0, true, true},
    {"blinking black on white", 0xF0, 0, 7, 0, 7, false, true},
};
constexpr int COLOUR_ROW = 10;

void draw_grid() {
    int col = 2;
    for (const GlyphCase& g : GLYPHS) {
        put(GLYPH_ROW, col, g.byte, 0x07);
        col += 2;
    }
    col = 1;
    for (const ColourCase& c : COLOURS) {
        put(COLOUR_ROW, col, 'X', c.attr);
        col += 4;
    }
    put(25, 80, 0xDB, 0x1F);   // the corner a terminal scrolls on
}

void expect_grid(const VtermScreen& screen, bool sixteen) {
    int col = 2;
    for (const GlyphCase& g : GLYPHS) {
        std::u32string got = screen.cell(GLYPH_ROW, col).chars;
        if (got == U" ") got.clear();
        std::u32string want = g.glyph ? std::u32string(1, g.glyph) : std::u32string();
        EXPECT_EQ(got, want) << "byte " << int(g.byte);
        col += 2;
    }
    col = 1;
    for (const ColourCase& c : COLOURS) {
        VtermCell got = screen.cell(COLOUR_ROW, col);
        EXPECT_EQ(got.chars, U"X") << c.name;
        EXPECT_EQ(got.fg, sixteen ? c.fg16 : c.fg8) << c.name;
        EXPECT_EQ(got.bg, sixteen ? c.bg16 : c.bg8) << c.name;
        EXPECT_EQ(got.bold, sixteen ? false : c.bold8) << c.name;
        EXPECT_EQ(got.blink, c.blink) << c.name;
        col += 4;
    }
    EXPECT_EQ(screen.cell(25, 80).chars, U"\u2588");
}

struct TermCase {
    const char* name;
    const char* term;
    bool sixteen;
    bool no_locale;   // a BBS service's bare environment
};

class PresenterGrid : public testing::TestWithParam<TermCase> {};

TEST_P(PresenterGrid, GlyphsColoursAndCursorReachTheTerminal) {
    bool no_locale = GetParam().no_locale;
    TerminalChild child(GetParam().term, [no_locale] {
        if (no_locale) {
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
        }
        draw_grid();
        host_video_set_cursor_shape(6, 7);
        host_video_set_cursor_pos(4, 6);
        host_kbd_key_waiting();
        child_mark("visible");
        host_video_set_cursor_shape(0x20, 0x00);
        host_video_set_cursor_pos(19, 32);
        host_kbd_key_waiting();
        child_mark("hidden");
    });
    ASSERT_TRUE(child.wait_mark("visible"));
    expect_grid(child.screen, GetParam().sixteen);
    EXPECT_TRUE(child.screen.cursor_visible());
    EXPECT_EQ(child.screen.cursor_row(), 5);
    EXPECT_EQ(child.screen.cursor_col(), 7);

    ASSERT_TRUE(child.wait_mark("hidden"));
    EXPECT_FALSE(child.screen.cursor_visible());
    EXPECT_EQ(child.screen.cursor_row(), 20);
    EXPECT_EQ(child.screen.cursor_col(), 33);
    EXPECT_EQ(child.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PresenterGrid,
                         testing::Values(TermCase{"SixteenColours", "xterm-256color", true, false},
                                         TermCase{"EightColoursBold", "xterm", false, false},
                                         TermCase{"NoLocale", "xterm-256color", true, true},
                                         TermCase{"NotInTheDatabase", "xterm-kitty", false, false}),
                         [](const testing::TestParamInfo<TermCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the locale is not UTF-8, every byte the PC draws has a stand-in that
// is not a blank: the lines from the terminal's line-drawing set.
TEST(StandIns, EveryGlyphButTheBlanksIsDrawn) {
    for (int byte = 0; byte < 256; ++byte) {
        const StandIn s = posix_stand_in(static_cast<uint8_t>(byte));
        const bool blank = byte == 0x00 || byte == 0x20 || byte == 0xFF;
        EXPECT_EQ(s.ch == ' ', blank) << "byte " << byte;
        EXPECT_GT(s.ch, 0x1F) << "byte " << byte;
        EXPECT_LT(s.ch, 0x7F) << "byte " << byte;
    }
    for (int byte : {0xB3, 0xBA, 0xC4, 0xCD, 0xC9, 0xDA, 0xC5, 0xCE})
        EXPECT_TRUE(posix_stand_in(byte).line_drawing);
    EXPECT_EQ(posix_stand_in(0xC4).ch, 'q');
    EXPECT_EQ(posix_stand_in('A').ch, 'A');
}

// A run of output presents now and then, not once per character, and only
// what changed; a pause of more than 30 ms lets the next cursor move present.
TEST(Presenter, OutputIsPresentedAtIntervalsAndOnlyWhatChanged) {
    TerminalChild child("xterm-256color", [] {
        draw_grid();
        host_kbd_key_waiting();
        child_mark("drawn");
        for (int i = 0; i < 2000; ++i) {
            put(1, 1, static_cast<uint8_t>('0' + i % 10), 0x07);
            host_video_set_cursor_pos(0, 1);
        }
        child_mark("burst");
        put(1, 1, 'Z', 0x07);
        sleep_ms(40);
        host_video_set_cursor_pos(0, 1);
        child_mark("due");
    });
    ASSERT_TRUE(child.wait_mark("drawn"));
    size_t drawn = child.marked();
    ASSERT_TRUE(child.wait_mark("burst"));
    size_t burst = child.marked() - drawn;
    EXPECT_LT(burst, 400u) << "a presentation per character";
    ASSERT_TRUE(child.wait_mark("due"));
    EXPECT_EQ(child.screen.cell(1, 1).chars, U"Z");
    EXPECT_EQ(child.screen.cell(COLOUR_ROW, 5).fg, 15) << "unchanged cells stay";
    EXPECT_EQ(child.wait_exit(), 0);
}

// Start-up text comes before the terminal is taken over, as plain lines;
// later text hands the terminal back, and the next presentation repaints it.
TEST(Presenter, StandardOutputHandsTheTerminalBack) {
    TerminalChild child("xterm-256color", [] {
        host_stdout_write("Starting up\n");
        child_mark("plain");
        draw_grid();
        host_kbd_key_waiting();
        child_mark("drawn");
        host_video_set_cursor_pos(6, 2);
        host_stdout_write("Logon name? ");
        child_mark("written");
        host_kbd_key_waiting();
        child_mark("back");
    });
    ASSERT_TRUE(child.wait_mark("plain"));
    EXPECT_EQ(child.output.substr(0, child.marked()).find("Starting up\n"), 0u);
    EXPECT_EQ(child.screen.row_text(1), "Starting up");

    ASSERT_TRUE(child.wait_mark("drawn"));
    EXPECT_FALSE(child.screen.contains("Starting up"));
    ASSERT_TRUE(child.wait_mark("written"));
    EXPECT_EQ(child.screen.row_text(7), "  Logon name?") << "written at the door's cursor";
    EXPECT_TRUE(child.screen.cursor_visible());

    ASSERT_TRUE(child.wait_mark("back"));
    EXPECT_FALSE(child.screen.contains("Logon name?"));
    expect_grid(child.screen, true);
    EXPECT_EQ(child.wait_exit(), 0);
}

// The door's exit handler draws a last screen; the terminal is given back
// after it, however the door ends.
struct ExitCase {
    const char* name;
    void (*end)();
};
constexpr ExitCase EXITS[] = {
    {"NormalExit", [] { std::exit(0); }},
    {"TerminateWhileWaitingForAKey",
     [] {
         raise(SIGTERM);
         host_kbd_read_key();
     }},
};

class PresenterExit : public testing::TestWithParam<ExitCase> {};

TEST_P(PresenterExit, TerminalIsGivenBackAfterTheExitHandler) {
    static void (*end)() = nullptr;
    end = GetParam().end;
    TerminalChild child("xterm-256color", [] {
        draw_grid();
        host_video_set_cursor_shape(0x20, 0x00);
        host_video_set_cursor_pos(14, 9);
        host_kbd_key_waiting();
        child_mark("drawn");
        std::atexit([] {
            const char* bye = "Goodbye";
            for (int i = 0; bye[i]; ++i) put(12, 1 + i, static_cast<uint8_t>(bye[i]), 0x1E);
        });
        end();
    });
    ASSERT_TRUE(child.wait_mark("drawn"));
    EXPECT_FALSE(child.screen.cursor_visible());
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.screen.row_text(12), "Goodbye");
    expect_grid(child.screen, true);
    EXPECT_TRUE(child.screen.cursor_visible());
    EXPECT_EQ(child.screen.cursor_row(), 15);
    EXPECT_EQ(child.screen.cursor_col(), 10);
    // What the shell writes next comes in the terminal's own colours.
    child.screen.feed("$");
    VtermCell prompt = child.screen.cell(15, 10);
    EXPECT_EQ(prompt.fg, -1);
    EXPECT_EQ(prompt.bg, -1);
    EXPECT_FALSE(prompt.blink);
}

INSTANTIATE_TEST_SUITE_P(Ends, PresenterExit, testing::ValuesIn(EXITS),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Presenter, HeadlessKeepsVideoMemoryDrawsNothingAndHasNoKeys) {
    TerminalChild child(
        "xterm-256color",
        [] {
            draw_grid();
            host_video_set_cursor_pos(4, 4);
            child_report(host_kbd_key_waiting());
            sleep_ms(50);   // the parent has typed meanwhile
            child_report(host_kbd_key_waiting());
            child_report(static_cast<uint16_t>(posix_keyboard_fd()));
            child_report(host_video_memory(0xB000)[((10 - 1) * 80 + 4) * 2 + 1]);
            std::exit(0);
        },
        false);
    uint16_t waiting = 9, typed = 9, fd = 9, attr = 9;
    ASSERT_TRUE(child.read_report(&waiting));
    child.send("a");
    ASSERT_TRUE(child.read_report(&typed));
    ASSERT_TRUE(child.read_report(&fd));
    ASSERT_TRUE(child.read_report(&attr));
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(typed, 0);
    EXPECT_EQ(fd, 0xFFFF);
    EXPECT_EQ(attr, 0x1F) << "video memory is one array for both segments";
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.output, "");
}

// A screen the sysop turned off stays off on a terminal: no draw, resize or
// question takes the terminal, so what was not drawn is never shown.
TEST(Presenter, AScreenTurnedOffIsNeverDrawn) {
    TerminalChild child("xterm-256color", [] {
        host_video_headless();
        ansi_local_puts("\x1b[1;33mnever shown\n");
        draw_grid();
        posix_present();
        posix_screen_resized();
        child_report(host_video_can_draw());
        child_report(host_video_shown());
        child_report(host_kbd_key_waiting());
        std::exit(0);
    });
    uint16_t can_draw = 9, shown = 9, waiting = 9;
    ASSERT_TRUE(child.read_report(&can_draw));
    ASSERT_TRUE(child.read_report(&shown));
    ASSERT_TRUE(child.read_report(&waiting));
    EXPECT_EQ(can_draw, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.output, "");
}

// The caller's line and the sysop's screen share one terminal here, so the
// order of what reaches it is the order of the writes: at a wait, the
// caller's bytes go out before the picture of them.
TEST(Presenter, TheCallersBytesGoOutBeforeThePaint) {
    TerminalChild child("xterm-256color", [] {
        draw_grid();
        host_kbd_key_waiting();
        child_mark("drawn");
        if (!host_uart_use_line(COM1, HostLine::serial, dup(STDOUT_FILENO))) std::exit(90);
        run_on_com1([] {
            const char* local = "LOCAL";
            for (int i = 0; local[i]; ++i) put(5, 1 + i, static_cast<uint8_t>(local[i]), 0x07);
            com_put_string("CALLER");
            host_wait(0);
            child_mark("waited");
            return 0;
        });
        std::exit(0);
    });
    ASSERT_TRUE(child.wait_mark("drawn"));
    size_t drawn = child.marked();
    ASSERT_TRUE(child.wait_mark("waited"));
    std::string after = child.output.substr(drawn, child.marked() - drawn);
    size_t caller = after.find("CALLER");
    size_t paint = after.find("LOCAL");
    ASSERT_NE(caller, std::string::npos);
    ASSERT_NE(paint, std::string::npos);
    EXPECT_LT(caller, paint);
    EXPECT_EQ(child.wait_exit(), 0);
}

}   // namespace
