// The PC's text screen on POSIX: video memory, the video BIOS state, and the
// presenter that shows video memory on the sysop's terminal with ncursesw.
//
// The door stores cells and moves the cursor as on a PC; nothing reaches the
// terminal until it is presented, when the door looks for a key or at most
// every 30 ms during output.  A copy of what the terminal shows keeps each
// presentation to the cells that changed.  The terminal may have any size:
// screen_layout.h says which part of the picture stands where, and a change
// of size draws everything again at once.
#include "platform/control_codes.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/screen_layout.h"
#include "builtin_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr uint8_t GREY_ON_BLACK = 0x07;
constexpr long PRESENT_INTERVAL_MS = 30;
// Long enough for a terminal's escape sequence to arrive whole, short enough
// that a lone ESC feels immediate.
constexpr int ESC_DELAY_MS = 25;

// The PC's colour numbers in curses' order: PC 1 is blue, curses 1 is red.
constexpr short CURSES_OF_PC[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the BIOS keeps for mode 3 on a VGA.
struct VideoBios {
    uint8_t mode = 3;
    uint8_t row = 0, col = 0;
    uint8_t shape_start = 6, shape_end = 7;
};

constexpr std::array<uint8_t, HOST_VIDEO_BYTES> blank_screen() {
    std::array<uint8_t, HOST_VIDEO_BYTES> cells{};
    for (int i = 0; i < HOST_VIDEO_BYTES; i += 2) {
        cells[i] = ASCII_BLANK;
        cells[i + 1] = GREY_ON_BLACK;
    }
    return cells;
}

std::array<uint8_t, HOST_VIDEO_BYTES> video = blank_screen();
VideoBios bios;

// How far the sysop's terminal is ours.  `unknown` until the first look at
// standard output; `handed_back` also before the first draw.
enum class Terminal { unknown, headless, handed_back, taken };

// How the 16 PC colours reach the terminal.
enum class Palette { mono, eight, sixteen };

// The messages the sysop must read (host_keep_message), and how much of
// them a screen has been drawn over since they were written.
struct KeptMessages {
    char text[4096] = {};
    size_t len = 0;
    size_t drawn_over = 0;
};

// The cells and the kept messages come first: a headless door writes only
// the small fields after them, and leaves the pages of buffers it never
// uses untouched.
struct Presenter {
    std::array<uint8_t, HOST_VIDEO_BYTES> shown{};
    KeptMessages kept;
    Terminal state = Terminal::unknown;
    bool curses_started = false;
    bool keyboard = false;   // standard input is the sysop's terminal
    bool unicode = false;    // the locale's characters are UTF-8
    Palette palette = Palette::mono;
    // 8 colours but only 64 pairs: pair 0, the terminal's own colours,
    // stands for grey on black.
    bool pair0_is_grey = false;
    bool repaint_all = true;
    // A write that the terminal did not take within its deadline: nothing
    // is drawn until it has room again.
    bool stalled = false;
    ScreenLayout layout;
    int cursor_row = 0, cursor_col = 0;   // where the terminal shows the cursor
    int cursor_shown = -1;
    long long last_present_ms = -PRESENT_INTERVAL_MS;
    // The terminal's settings as the door found them before its first draw,
    // and as they stood once the door had set its own at the last take-over.
    bool settings_known = false;
    bool settings_pending = false;   // taken over, not yet read back
    termios found{}, set{};
};

Presenter p;
constinit KeptMessages& kept = p.kept;

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Terminal terminal_state() {
    if (p.state == Terminal::unknown) {
        p.state = isatty(STDOUT_FILENO) ? Terminal::handed_back : Terminal::headless;
        p.keyboard = p.state != Terminal::headless && isatty(STDIN_FILENO);
    }
    return p.state;
}

int colour_pair(int combination) {
    constexpr int grey_on_black = 0 * 8 + 7;   // background 0, foreground 7
    if (!p.pair0_is_grey) return combination + 1;
    if (combination == grey_on_black) return 0;
    return combination < grey_on_black ? combination + 1 : combination;
}

void init_colours() {
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 keeps the terminal's own colours; ncurses then also leaves the
    // bottom row as drawn when it hands the terminal back.
    use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        p.palette = Palette::sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(colour_pair(bg * 16 + fg)),
                          static_cast<short>(CURSES_OF_PC[fg & 7] + (fg & 8)), CURSES_OF_PC[bg]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        p.palette = Palette::eight;
        p.pair0_is_grey = COLOR_PAIRS <= 64;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                int pair = colour_pair(bg * 8 + fg);
                if (pair != 0) init_pair(static_cast<short>(pair), CURSES_OF_PC[fg], CURSES_OF_PC[bg]);
            }
    }
}

// A terminal such as xterm has an alternate screen that ncurses enters on
// start and leaves on endwin, which would take the door's last screen away
// when the door ends; on the PC it stays.  newterm has already queued the
// switch: it is sent, undone at once, and both capabilities are emptied (the
// terminal description in memory is the only handle ncurses offers) so that
// no later hand-back or take-over switches again.
void stay_on_main_screen() {
    char* enter = tigetstr("smcup");
    char* leave = tigetstr("rmcup");
    auto usable = [](const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1); };
    if (!usable(enter) || !usable(leave) || *enter == '\0') return;
    posix_terminal_write(STDOUT_FILENO, [leave] {
        wrefresh(stdscr);
        [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, leave, std::strlen(leave));
    });
    *enter = '\0';
    *leave = '\0';
}

// The glyphs go out in the character set of the locale.  A door that a BBS
// service starts often has no locale in its environment, and in plain C the
// box drawing characters could not be drawn at all; terminals today take
// UTF-8.  Where no UTF-8 locale can be had (a root without locale files),
// the glyphs have stand-ins.
void choose_locale() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr) chosen = std::setlocale(LC_CTYPE, nullptr);
    if (std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    p.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A TERM that the terminal database does not describe (a terminal newer than
// the system's descriptions, a root without them) is drawn on with the
// description built into the program, which ncurses takes from TERMINFO in
// its compiled form.  TERMINFO is put back at once, so nothing the door
// starts later sees it.
SCREEN* start_screen() {
    if (SCREEN* screen = newterm(nullptr, stdout, stdin)) return screen;
    const char* term = std::getenv("TERM");
    std::string note = "skrivel: no description of the terminal ";
    note += term != nullptr && *term != '\0' ? term : "(TERM is not set)";
    note += " in the terminal database: drawing with the built-in ANSI one\n";
    host_stderr_write(note.c_str());
    const char* was = std::getenv("TERMINFO");
    const std::string kept = was != nullptr ? was : "";
    setenv("TERMINFO", BUILTIN_TERMINAL_INFO, 1);
    SCREEN* screen = newterm(BUILTIN_TERMINAL_NAME, stdout, stdin);
    if (was != nullptr) setenv("TERMINFO", kept.c_str(), 1);
    else unsetenv("TERMINFO");
    return screen;
}

bool start_curses() {
    std::fflush(stdout);
    p.settings_known = tcgetattr(STDOUT_FILENO, &p.found) == 0;
    choose_locale();
    // The size comes from fit_to_terminal, bounded, never from ncurses' own
    // look at a terminal that may report any size.
    use_env(FALSE);
    if (start_screen() == nullptr) return false;
    stay_on_main_screen();
    // Raw, as the PC's keyboard: Ctrl-C, Ctrl-\ and Ctrl-Z are keys of the
    // sysop's, not signals that would end or stop the door under its caller.
    // The drop to the shell hands the terminal back in its own settings.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(ESC_DELAY_MS);
    init_colours();
    return true;
}

// ncurses learns the size once; the kernel knows it now, as far as the door
// handles it.  A terminal that cannot tell keeps the size ncurses has.
void fit_to_terminal() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
    TerminalSize size = posix_terminal_size(ws.ws_row, ws.ws_col);
    if (size.rows != LINES || size.cols != COLS) resize_term(size.rows, size.cols);
}

// Takes the terminal over, at the first draw or again after it was handed
// back.  false when there is nothing to draw on.
bool take_terminal() {
    if (terminal_state() == Terminal::headless) return false;
    if (p.state == Terminal::taken) return true;
    if (!p.curses_started) {
        if (!start_curses()) {
            p.state = Terminal::headless;
            p.keyboard = false;
            return false;
        }
        p.curses_started = true;
    }
    // It may have changed its size while it was not ours.
    fit_to_terminal();
    p.state = Terminal::taken;
    kept.drawn_over = kept.len;
    p.repaint_all = true;
    p.settings_pending = true;
    return true;
}

void cell_glyph(uint8_t ch, uint8_t attr, cchar_t* out) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(ch)), L'\0'};
    attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
    if (!p.unicode) {
        StandIn stand_in = posix_stand_in(ch);
        chtype drawn = stand_in.line_drawing ? NCURSES_ACS(stand_in.ch) : static_cast<chtype>(stand_in.ch);
        text[0] = static_cast<wchar_t>(drawn & A_CHARTEXT);
        look |= drawn & A_ALTCHARSET;
    }
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    short pair = 0;
    switch (p.palette) {
    case Palette::sixteen: pair = static_cast<short>(colour_pair(bg * 16 + fg)); break;
    case Palette::eight:
        pair = static_cast<short>(colour_pair(bg * 8 + (fg & 7)));
        if (fg & 8) look |= A_BOLD;
        break;
    case Palette::mono:
        if (fg & 8) look |= A_BOLD;
        if (bg != 0) look |= A_REVERSE;
        break;
    }
    setcchar(out, text, look, pair, nullptr);
}

// Every cell that changed, or all of them.  The copy of what is shown holds
// picture cells, so a new layout draws all of them, onto a blank window:
// rows and columns outside the picture stay blank.
void draw_cells(bool all) {
    if (all) werase(stdscr);
    for (int term_row = 0; term_row < p.layout.rows; ++term_row) {
        int row = posix_layout_picture_row(p.layout, term_row);
        if (row < 0) continue;
        for (int col = 0; col < p.layout.shown_cols; ++col) {
            int at = row * HOST_ROW_BYTES + col * 2;
            if (!all && p.shown[at] == video[at] && p.shown[at + 1] == video[at + 1]) continue;
            cchar_t glyph;
            cell_glyph(video[at], video[at + 1], &glyph);
            mvwadd_wch(stdscr, term_row, col, &glyph);
            p.shown[at] = video[at];
            p.shown[at + 1] = video[at + 1];
        }
    }
}

void present() {
    if (!take_terminal()) return;
    if (p.stalled) {
        if (!posix_terminal_has_room(STDOUT_FILENO)) return;
        p.stalled = false;
        p.repaint_all = true;
    }
    // The caller waits on the line; the sysop's picture of it can come after.
    posix_uart_flush();
    ScreenLayout layout = posix_layout(LINES, COLS, bios.row);
    bool all = p.repaint_all || layout != p.layout;
    p.layout = layout;
    // Only when the terminal's contents are unknown: clearing it first
    // would make every scroll of a short terminal flicker.
    if (p.repaint_all) clearok(curscr, TRUE);
    draw_cells(all);
    p.repaint_all = false;
    int visible = (bios.shape_start & HOST_CURSOR_HIDDEN) ? 0 : 1;
    posix_layout_cursor(p.layout, bios.row, bios.col, &p.cursor_row, &p.cursor_col);
    wmove(stdscr, p.cursor_row, p.cursor_col);
    const bool cut = posix_terminal_write(STDOUT_FILENO, [visible] {
        if (visible != p.cursor_shown) {
            curs_set(visible);
            p.cursor_shown = visible;
        }
        wrefresh(stdscr);
    });
    // What the terminal shows is unknown after a cut write.
    if (cut) {
        p.stalled = true;
        p.repaint_all = true;
        p.cursor_shown = -1;
    }
    // ncurses has set its modes by the end of the first refresh.
    if (p.settings_pending) {
        p.settings_known = p.settings_known && tcgetattr(STDOUT_FILENO, &p.set) == 0;
        p.settings_pending = false;
    }
    p.last_present_ms = now_ms();
}

// Gives the sysop's terminal back at every exit, after the door's exit
// handler has drawn its last screen: constructed before main, so it is
// destroyed after the handlers that the door registers with atexit.
struct TerminalOwner {
    TerminalOwner() = default;
    TerminalOwner(const TerminalOwner&) = delete;
    TerminalOwner& operator=(const TerminalOwner&) = delete;
    ~TerminalOwner() {
        posix_terminal_hand_back();
        // Below the last screen, where the sysop reads them once the door
        // has ended.
        if (kept.drawn_over == 0) return;
        kept.text[kept.drawn_over] = '\0';
        host_stderr_write(kept.text);
    }
};

const TerminalOwner owner;

}   // namespace

// ---------------------------------------------------------------- video memory and BIOS

// One array answers for the colour and the monochrome segment alike.
uint8_t* host_video_memory(uint16_t) { return video.data(); }

uint8_t host_video_get_mode() { return bios.mode; }

// Setting a mode clears the screen and homes the cursor, as the BIOS does.
void host_video_set_mode(uint8_t mode) {
    bios.mode = mode;
    video = blank_screen();
    bios.row = 0;
    bios.col = 0;
}

void host_video_set_page(uint8_t) {}

// A VGA BIOS answers: colour display, 256 KB.
uint8_t host_video_ega_info(uint8_t) { return 0x03; }

void host_video_set_cursor_shape(uint8_t start, uint8_t end) {
    bios.shape_start = start;
    bios.shape_end = end;
}

// The console moves the cursor after every character it writes, which makes
// this the place to present a long run of output now and then.
void host_video_set_cursor_pos(uint8_t row, uint8_t col) {
    bios.row = row;
    bios.col = col;
    posix_present_if_due();
}

void host_video_get_cursor(uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end) {
    *row = bios.row;
    *col = bios.col;
    *start = bios.shape_start;
    *end = bios.shape_end;
}

// Mode 3's value of the CGA mode control register: 80 columns, video on,
// blink.
uint8_t host_bios_crt_mode_byte() { return 0x29; }

// ---------------------------------------------------------------- the presenter

int posix_keyboard_fd() {
    terminal_state();
    return p.keyboard ? STDIN_FILENO : -1;
}

void posix_present() { present(); }

void posix_present_if_due() {
    if (terminal_state() == Terminal::headless) return;
    if (now_ms() - p.last_present_ms >= PRESENT_INTERVAL_MS) present();
}

bool posix_terminal_taken() { return p.state == Terminal::taken; }

void host_video_headless() { posix_screen_headless(); }

bool host_video_can_draw() { return take_terminal(); }

// Headless is for good: nothing above makes a terminal of it again.
bool host_video_shown() { return terminal_state() != Terminal::headless; }

void posix_screen_headless() {
    p.state = Terminal::headless;
    p.keyboard = false;
}

bool posix_sysop_terminal() { return terminal_state() != Terminal::headless; }

void posix_terminal_hand_back() {
    if (p.state != Terminal::taken) return;
    present();
    termios now{};
    bool now_known = p.settings_known && tcgetattr(STDOUT_FILENO, &now) == 0;
    posix_terminal_write(STDOUT_FILENO, [] { endwin(); });
    // endwin puts back the settings found at the first draw, whatever stands
    // there now.  They go back only over the door's own: a program that set
    // the terminal since (a second door on the same console, started while
    // this one ran) keeps its settings, and puts back what it found.
    if (now_known) tcsetattr(STDOUT_FILENO, TCSANOW, posix_same_settings(now, p.set) ? &p.found : &now);
    p.state = Terminal::handed_back;
    // endwin leaves the cursor on the bottom row.  What is written now
    // belongs where the door's cursor is, as DOS writes it through the BIOS.
    const char* move = tigetstr("cup");
    if (move != nullptr && move != reinterpret_cast<char*>(-1)) {
        posix_terminal_write(STDOUT_FILENO, [move] {
            putp(tiparm(move, p.cursor_row, p.cursor_col));
            std::fflush(stdout);
        });
    }
}

void host_keep_message(const char* text) {
    if (terminal_state() == Terminal::headless) return;
    size_t n = std::strlen(text);
    if (n > sizeof kept.text - 1 - kept.len) n = sizeof kept.text - 1 - kept.len;
    std::memcpy(kept.text + kept.len, text, n);
    kept.len += n;
    kept.text[kept.len] = '\0';
}

void posix_repaint_all() { p.repaint_all = true; }

// A terminal handed back is measured when it is taken again.
void posix_screen_resized() {
    if (p.state != Terminal::taken) return;
    fit_to_terminal();
    p.repaint_all = true;
    present();
}
