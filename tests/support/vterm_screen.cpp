#include "tests/support/vterm_screen.h"

#include <vterm.h>

namespace {

int on_settermprop(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<VtermScreen*>(user)->cursor_visible_ = val->boolean != 0;
    return 1;
}

const VTermScreenCallbacks CALLBACKS = {
    nullptr, nullptr, nullptr, on_settermprop, nullptr, nullptr, nullptr, nullptr,
};

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int palette_index(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;   // an RGB colour: not one the door or ncurses would send
}

}   // namespace

VtermScreen::VtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void VtermScreen::resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

int VtermScreen::rows() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return rows;
}

int VtermScreen::cols() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return cols;
}

VtermCell VtermScreen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    VtermCell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) out.chars += c.chars[i];
    out.fg = palette_index(c.fg, true);
    out.bg = palette_index(c.bg, false);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    return out;
}

std::string VtermScreen::row_text(int row) const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    std::string text;
    for (int col = 1; col <= cols; ++col) {
        VtermCell c = cell(row, col);
        if (c.chars.empty()) text += ' ';
        for (char32_t ch : c.chars) append_utf8(text, ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool VtermScreen::contains(const std::string& utf8) const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    for (int row = 1; row <= rows; ++row)
        if (row_text(row).find(utf8) != std::string::npos) return true;
    return false;
}

int VtermScreen::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtermScreen::cursor_col() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

bool VtermScreen::cursor_visible() const { return cursor_visible_; }

std::string VtermScreen::answers() {
    std::string sent(vterm_output_get_buffer_current(vt_), '\0');
    sent.resize(vterm_output_read(vt_, sent.data(), sent.size()));
    return sent;
}
