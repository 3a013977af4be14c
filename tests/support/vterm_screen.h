// vterm_screen.h - a terminal emulator (libvterm) standing for the screen of
// the sysop or of the caller, so tests read cells as a person would see them
// rather than matching raw bytes.
#pragma once

#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

struct VtermCell {
    std::u32string chars;   // usually one code point; empty for a blank
    int fg = -1, bg = -1;   // palette index 0-15, or -1 for the default
    bool bold = false, blink = false;
};

class VtermScreen {
public:
    // A UTF-8 terminal, as the sysop's is (ncursesw writes UTF-8).  A
    // caller's code page 437 bytes are fed as the code points of the same
    // value (libvterm's own 8-bit mode keeps only 7 bits of them).
    explicit VtermScreen(int rows = 25, int cols = 80);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(const std::string& bytes);
    void resize(int rows, int cols);   // as a terminal window is resized
    int rows() const;
    int cols() const;
    VtermCell cell(int row, int col) const;         // 1-based
    std::string row_text(int row) const;            // UTF-8, trailing blanks cut
    bool contains(const std::string& utf8) const;   // anywhere on the screen
    int cursor_row() const;                         // 1-based
    int cursor_col() const;
    bool cursor_visible() const;
    // What the terminal has sent back since the last call: its answers to
    // requests such as ESC[6n.
    std::string answers();

    bool cursor_visible_ = true;   // kept by the emulator's callback

private:
    VTerm* vt_;
    VTermScreen* screen_;
};
