// The PC's text screen on POSIX: video memory, the video BIOS state, and the
// presenter that shows video memory on the sysop's terminal with ncursesw.
//
// The door stores cells and moves the cursor as on a PC; nothing reaches the
// terminal until it is presented, when the door looks for a key or at most
// every 30 ms during output.  A copy of what the terminal shows keeps each
// presentation to the cells that changed.  The terminal may have any size:
// screen_layout.h says which part of the picture stands where, and a change
// of size draws everything again at once.
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/screen_layout.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Code page 437 as the PC's screen draws it: 0x00 is a blank, the control
// codes 0x01-0x1F and 0x7F have glyphs of their own.
constexpr char32_t CP437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr int COLS_80 = 80;
constexpr uint8_t BLANK = 0x20;
constexpr uint8_t GREY_ON_BLACK = 0x07;
// Start line bit 5 tells the CRT controller to hide the cursor.
constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;
constexpr long PRESENT_INTERVAL_MS = 30;
// Long enough for a terminal's escape sequence to arrive whole, short enough
// that a lone ESC feels immediate.
constexpr int ESC_DELAY_MS = 25;

// The PC's colour numbers in curses' order: PC 1 is blue, curses 1 is red.
constexpr short CURSES_OF_PC[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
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
        cells[i] = BLANK;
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

struct Presenter {
    Terminal state = Terminal::unknown;
    bool curses_started = false;
    bool keyboard = false;             // standard input is the sysop's terminal
    Palette palette = Palette::mono;
    // 8 colours but only 64 pairs: pair 0, the terminal's own colours,
    // stands for grey on black.
    bool pair0_is_grey = false;
    bool repaint_all = true;
    ScreenLayout layout;
    int cursor_row = 0, cursor_col = 0;   // where the terminal shows the cursor
    int cursor_shown = -1;
    long long last_present_ms = -PRESENT_INTERVAL_MS;
    std::array<uint8_t, HOST_VIDEO_BYTES> shown{};
};

Presenter p;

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
                if (pair != 0)
                    init_pair(static_cast<short>(pair), CURSES_OF_PC[fg], CURSES_OF_PC[bg]);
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
    wrefresh(stdscr);
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, leave, std::strlen(leave));
    *enter = '\0';
    *leave = '\0';
}

// The glyphs go out in the character set of the locale.  A door that a BBS
// service starts often has no locale in its environment, and in plain C the
// box drawing characters could not be drawn at all; terminals today take
// UTF-8.
void choose_locale() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    if (chosen == nullptr) chosen = std::setlocale(LC_CTYPE, nullptr);
    if (std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool start_curses() {
    std::fflush(stdout);
    choose_locale();
    if (newterm(nullptr, stdout, stdin) == nullptr) return false;
    stay_on_main_screen();
    cbreak();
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

// ncurses learns the size once; the kernel knows it now.  A terminal that
// reports no size keeps the one ncurses has.
void fit_to_terminal() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) resize_term(ws.ws_row, ws.ws_col);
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
    p.repaint_all = true;
    return true;
}

void cell_glyph(uint8_t ch, uint8_t attr, cchar_t* out) {
    wchar_t text[2] = {static_cast<wchar_t>(CP437[ch]), L'\0'};
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attr_t look = (attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (p.palette) {
    case Palette::sixteen:
        pair = static_cast<short>(colour_pair(bg * 16 + fg));
        break;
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
            int at = (row * COLS_80 + col) * 2;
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
    ScreenLayout layout = posix_layout(LINES, COLS, bios.row);
    bool all = p.repaint_all || layout != p.layout;
    p.layout = layout;
    // Only when the terminal's contents are unknown: clearing it first
    // would make every scroll of a short terminal flicker.
    if (p.repaint_all) clearok(curscr, TRUE);
    draw_cells(all);
    p.repaint_all = false;
    int visible = (bios.shape_start & CURSOR_HIDDEN_BIT) ? 0 : 1;
    if (visible != p.cursor_shown) {
        curs_set(visible);
        p.cursor_shown = visible;
    }
    posix_layout_cursor(p.layout, bios.row, bios.col, &p.cursor_row, &p.cursor_col);
    wmove(stdscr, p.cursor_row, p.cursor_col);
    wrefresh(stdscr);
    p.last_present_ms = now_ms();
}

// Gives the sysop's terminal back at every exit, after the door's exit
// handler has drawn its last screen: constructed before main, so it is
// destroyed after the handlers that the door registers with atexit.
struct TerminalOwner {
    TerminalOwner() = default;
    TerminalOwner(const TerminalOwner&) = delete;
    TerminalOwner& operator=(const TerminalOwner&) = delete;
    ~TerminalOwner() { posix_terminal_hand_back(); }
};

const TerminalOwner owner;

}  // namespace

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

void posix_screen_headless() {
    p.state = Terminal::headless;
    p.keyboard = false;
}

void posix_terminal_hand_back() {
    if (p.state != Terminal::taken) return;
    present();
    endwin();
    p.state = Terminal::handed_back;
    // endwin leaves the cursor on the bottom row.  What is written now
    // belongs where the door's cursor is, as DOS writes it through the BIOS.
    const char* move = tigetstr("cup");
    if (move != nullptr && move != reinterpret_cast<char*>(-1)) {
        putp(tiparm(move, p.cursor_row, p.cursor_col));
        std::fflush(stdout);
    }
}

void posix_repaint_all() { p.repaint_all = true; }

// A terminal handed back is measured when it is taken again.
void posix_screen_resized() {
    if (p.state != Terminal::taken) return;
    fit_to_terminal();
    p.repaint_all = true;
    present();
}

char32_t posix_cp437_glyph(uint8_t byte) { return CP437[byte]; }

int posix_cp437_byte(char32_t glyph) {
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (CP437[byte] == glyph) return byte;
    return -1;
}
