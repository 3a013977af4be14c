// The pieces every screen of the wall is made of: texts in their colours,
// the separator rule, and the one-key answer to a question.
#include "wall/wall_internal.h"

#include "console/console.h"
#include "door/door.h"

#include <cstring>

// Every byte is looked at, with no stop at the first control, so that the
// compiler can look at many at a time.
bool wall_has_control(const char* text, size_t n) {
    unsigned char found = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        found |= static_cast<unsigned char>((b < 0x20) | (b == 0x7F));
    }
    return found != 0;
}

int wall_read_answer() {
    int c = door_get_answer() & 0xFF;
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void wall_write_pieces(const WallPiece* pieces, size_t count) {
    WallGathered out;
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].fg != WALL_KEEP) out.color(pieces[i].fg, pieces[i].bg);
        out.plain(pieces[i].text);
    }
    out.flush();
}

void wall_draw_rule() {
    WallGathered out;
    out.color(wall_rule_color, 0);
    out.rule();
    out.flush();
}

// The sequence is made in place, with room for its NUL.
void WallGathered::color(int fg, int bg) {
    if (ATTR_ANSI_BYTES > sizeof bytes_ - len_) flush();
    len_ += door_color_sequence(fg, bg, bytes_ + len_);
}

void WallGathered::plain(const char* text) { add(text, std::strlen(text)); }

// The blank before the rule is no control: its character decides.
void WallGathered::rule() {
    char rule[WALL_RULE_WIDTH + 1];
    rule[0] = ' ';
    std::memset(rule + 1, static_cast<unsigned char>(wall_rule_char), WALL_RULE_WIDTH);
    glyphs(rule, sizeof rule, wall_has_control(&wall_rule_char, 1));
}

void WallGathered::flush() {
    if (len_ != 0) door_write(bytes_, len_);
    len_ = 0;
}

// A text with a control byte in it goes on its own through door_write_text,
// which sends that byte as its glyph; without one, door_write sends the
// same bytes.
void WallGathered::glyphs(const char* text, size_t n, bool control) {
    if (control) {
        flush();
        door_write_text(text, n);
    } else {
        add(text, n);
    }
}

void WallGathered::add(const char* bytes, size_t n) {
    if (n > sizeof bytes_ - len_) flush();
    if (n > sizeof bytes_) {
        door_write(bytes, n);
        return;
    }
    std::memcpy(bytes_ + len_, bytes, n);
    len_ += n;
}
