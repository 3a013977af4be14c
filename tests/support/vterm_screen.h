// vterm_screen.h - a terminal emulator (libvterm) standing for the screen of
// the sysop or of the caller, so tests read cells as a person would see them
// rather than matching raw bytes.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

struct VtermCell {
    std::u32string chars;     // usually one code point; empty for a blank
    int fg = -1, bg = -1;     // palette index 0-15, or -1 for the default
    bool bold = false, blink = false;
};

class VtermScreen {
public:
    // utf8: the sysop's terminal (ncursesw writes UTF-8).  Otherwise 8-bit,
    // as a caller's terminal takes code page 437: a byte 0xA0-0xFF then shows
    // as the code point of the same value.
    explicit VtermScreen(bool utf8, int rows = 25, int cols = 80);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(const std::string& bytes);
    VtermCell cell(int row, int col) const;          // 1-based
    std::string row_text(int row) const;             // UTF-8, trailing blanks cut
    bool contains(const std::string& utf8) const;    // anywhere on the screen
    int cursor_row() const;                           // 1-based
    int cursor_col() const;
    bool cursor_visible() const;

    bool cursor_visible_ = true;   // kept by the emulator's callback

private:
    VTerm* vt_;
    VTermScreen* screen_;
};
