// Chat between the sysop and the caller, started with F10 and ended only by
// the sysop's ESC.  A caller whose terminal takes ANSI gets the split screen:
// the sysop's window above the bar on row 11, the caller's below it, each side
// typing in its own colour with word wrap and scrolling inside its window.
// Anybody else gets line chat, one running text for both.  Either way the
// screen from before chat is painted again for both sides at the end.
//
// Chat runs inside door_get_key (through door_sysop_key) and reads its keys
// with door_get_key again, but only once a key is known to be there, so the
// idle and time limits never fire here.  While neither side types it waits in
// the host, which wakes it at once for a key from either side.
#include "door/door_internal.h"

#include "comm/com.h"
#include "console/console.h"
#include "platform/control_codes.h"
#include "platform/host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int KEY_NONE = 0;

constexpr int COLUMNS = 80;
constexpr int ROW_BYTES = COLUMNS * 2;
constexpr int FULL_COL = 80;   // a side's column once its row holds 79 characters
constexpr int WINDOW_ROWS = 10;
constexpr int KEPT_ROWS = DoorChat::KEPT_ROWS;
constexpr int WRAP_TEXT = DoorChat::WRAP_TEXT;
constexpr int BAR_ROW = 11;
constexpr int BAR_CHAR = 0xCD;   // double horizontal line
constexpr int BAR_COLOR = 14;

constinit uint8_t (&chat_screen)[HOST_VIDEO_BYTES] = door_state.chat.screen;
constinit uint8_t (&chat_rows)[KEPT_ROWS * ROW_BYTES] = door_state.chat.rows;

using Side = DoorChat::Side;
using enum DoorChat::Side;

struct Window {
    int color;
    int first_row;
};
constexpr Window WINDOWS[] = {
    {15, 1},    // sysop: bright white, rows 1-10
    {11, 12},   // caller: light cyan, rows 12-21
};

struct TitlePiece {
    const char* text;
    int color;
};
constexpr TitlePiece TITLE[] = {{"[", BAR_COLOR}, {" Chat Mode ", 10}, {"]", BAR_COLOR}};
constexpr int TITLE_COLUMN = 33;

using Position = DoorChat::Position;

constinit Position& saved_cursor = door_state.chat.saved_cursor;
constinit int& saved_fg = door_state.chat.saved_fg;
constinit int& saved_bg = door_state.chat.saved_bg;

constinit Position (&side_at)[2] = door_state.chat.side_at;
constinit Side& last_side = door_state.chat.last_side;
constinit char (&wrap_text)[WRAP_TEXT] = door_state.chat.wrap_text;
constinit char (&wrap_carried)[WRAP_TEXT] = door_state.chat.wrap_carried;

const Window& window_of_color(int color) {
    return color == WINDOWS[SYSOP].color ? WINDOWS[SYSOP] : WINDOWS[CALLER];
}

// ---------------------------------------------------------------- split screen

void draw_split_screen() {
    door_clear_text();
    door_goto_xy(1, BAR_ROW);
    door_set_color(BAR_COLOR, 0);
    for (int col = 1; col <= COLUMNS; ++col) door_putc(BAR_CHAR);
    door_goto_xy(TITLE_COLUMN, BAR_ROW);
    for (const TitlePiece& piece : TITLE) {
        door_set_color(piece.color, 0);
        door_puts(piece.text);
    }
    door_goto_xy(1, WINDOWS[SYSOP].first_row);
    door_set_color(WINDOWS[SYSOP].color, 0);
}

void take_turn(Side side) {
    if (last_side == side) return;
    last_side = side;
    door_set_color(WINDOWS[side].color, 0);
    door_goto_xy(side_at[side].col, side_at[side].row);
}

// Down one row; past the window's last row it scrolls and typing goes on
// below the rows it kept.
void next_row(Side side) {
    const Window& window = WINDOWS[side];
    Position& at = side_at[side];
    ++at.row;
    at.col = 1;
    if (at.row == window.first_row + WINDOW_ROWS) {
        chat_scroll_window(window.color);
        at.row = window.first_row + KEPT_ROWS;
    }
    door_goto_xy(1, at.row);
}

void wrap_row(Side side, int key) {
    Position& at = side_at[side];
    con_save(at.row, 1, at.row, COLUMNS, chat_rows);
    for (int col = 1; col < COLUMNS; ++col) wrap_text[col - 1] = static_cast<char>(chat_rows[(col - 1) * 2]);
    wrap_text[COLUMNS - 1] = '\0';
    chat_wrap_word(wrap_text, wrap_carried, key);
    next_row(side);
    door_puts(wrap_carried);
    at.col = static_cast<int>(std::strlen(wrap_carried)) + 1;
}

void split_key(Side side, int key) {
    Position& at = side_at[side];
    // A blank at the end of a row only starts the next one.
    if (key == ASCII_CR || (key == ASCII_BLANK && at.col == FULL_COL - 1)) {
        next_row(side);
    } else if (key == ASCII_BS) {
        if (at.col != 1) {
            door_puts("\b \b");
            --at.col;
        }
    } else if (at.col != FULL_COL) {
        door_putc(key);
        ++at.col;
    } else {
        wrap_row(side, key);
    }
}

void end_split_chat() {
    chat_active = 0;
    door_set_color(saved_fg, saved_bg);
    door_clear_screen();
    door_repaint_saved(chat_screen, door_info.graphics != 0);
    door_set_color(saved_fg, saved_bg);
    door_puts(" \b");
    door_goto_xy(saved_cursor.col, saved_cursor.row);
}

void split_chat() {
    draw_split_screen();
    side_at[SYSOP] = Position{1, WINDOWS[SYSOP].first_row};
    side_at[CALLER] = Position{1, WINDOWS[CALLER].first_row};
    last_side = NOBODY;
    for (;;) {
        // A caller who hangs up while nobody types would otherwise keep the
        // node in chat until the sysop came back to the keyboard.
        if (door_info.baud != 0 && !com_carrier()) std::exit(0);
        if (con_key_waiting()) {
            KeyCode key = door_get_key();
            if (key == ASCII_FF || key == KEY_NONE) continue;
            take_turn(SYSOP);
            if (key == ASCII_ESC) break;
            split_key(SYSOP, key);
        } else if (door_info.baud != 0 && com_key_waiting()) {
            KeyCode key = door_get_key();
            if (key == ASCII_FF) continue;
            // The caller's ESC is only a character: chat is the sysop's to end.
            take_turn(CALLER);
            split_key(CALLER, key);
        } else {
            host_wait(com_key_wake_ms());
        }
    }
    end_split_chat();
}

// ---------------------------------------------------------------- line chat

void line_key(int key) {
    if (key == ASCII_BS) door_puts("\b \b");
    else if (key == ASCII_CR) door_puts("\n\n");
    else if (key == ASCII_BLANK) door_putc(key);
    else chat_putc_wrap(key);
}

// Only the characters come back, up to where the cursor stood: line chat
// runs for plain terminals, which have neither colour nor cursor addressing.
void end_line_chat() {
    chat_active = 0;
    door_puts("\nChat mode ended..........\n");
    host_delay_ms(1000);
    door_clear_screen();
    door_repaint_saved(chat_screen, false, saved_cursor.col, saved_cursor.row);
}

void line_chat() {
    door_puts("\nChat mode entered..........\n");
    for (;;) {
        if (door_info.baud != 0 && !com_carrier()) std::exit(0);
        bool typed = false;
        if (con_key_waiting()) {
            typed = true;
            KeyCode key = door_get_key();
            if (key == ASCII_ESC) break;
            if (key != KEY_NONE) line_key(key);
        }
        if (door_info.baud != 0 && com_key_waiting()) {
            typed = true;
            line_key(door_get_key());
        }
        if (!typed) host_wait(com_key_wake_ms());
    }
    end_line_chat();
}

}   // namespace

void door_chat() {
    chat_active = 1;
    saved_cursor = Position{con_cursor_col(), con_cursor_row()};
    saved_fg = door_current_fg();
    saved_bg = door_current_bg();
    con_save(1, 1, 25, COLUMNS, chat_screen);
    if (door_info.graphics != 0 || com_detect_ansi()) split_chat();
    else line_chat();
}

// Clears the window and brings back its last four rows at its top, drawn in
// the side's colour; typing goes on in the row below them.
void chat_scroll_window(int color) {
    const Window& window = window_of_color(color);
    int first = window.first_row;
    con_save(first + WINDOW_ROWS - KEPT_ROWS, 1, first + WINDOW_ROWS - 1, COLUMNS, chat_rows);
    door_goto_xy(1, first);
    for (int row = 0; row < WINDOW_ROWS; ++row) door_puts("\x1b[K\n");
    door_goto_xy(1, first);
    door_set_color(color, 0);
    for (int cell = 0; cell < KEPT_ROWS * COLUMNS; ++cell) door_putc(chat_rows[cell * 2]);
}

// The cursor stands on column 80 of a full row.  The partial word after the
// row's last blank is erased and carried to the next row with the new key;
// a row without a blank is broken before the key.  A blank carries nothing.
void chat_wrap_word(char* row_text, char* carried, int key) {
    carried[0] = '\0';
    if (key == ASCII_BLANK) return;
    const char* blank = std::strrchr(row_text, ASCII_BLANK);
    if (blank == nullptr) {
        door_puts("\n");
    } else {
        int p = static_cast<int>(blank - row_text) + 1;
        for (int col = p + 1; col <= COLUMNS; ++col) door_puts("\b \b");
        // Room is left for the key.
        size_t n = std::strlen(blank + 1);
        if (n > WRAP_TEXT - 2) n = WRAP_TEXT - 2;
        std::memcpy(carried, blank + 1, n);
        carried[n] = '\0';
    }
    string_append_char(carried, key);
}

// Line chat's word wrap: at column 80 the partial word after the last blank
// (one in column 1 does not count) moves to the next line before the key.
void chat_putc_wrap(int key) {
    if (con_cursor_col() == COLUMNS) {
        int row = con_cursor_row();
        con_save(row, 1, row, COLUMNS - 1, chat_rows);
        int s = 0;
        for (int col = COLUMNS - 1; col >= 2 && s == 0; --col)
            if (chat_rows[(col - 1) * 2] == ASCII_BLANK) s = col;
        if (s != 0) {
            for (int i = 0; i < COLUMNS - 1 - s; ++i) door_puts("\b \b");
            door_puts(" \n");
            for (int col = s + 1; col < COLUMNS; ++col) door_putc(chat_rows[(col - 1) * 2]);
        }
    }
    door_putc(key);
}
