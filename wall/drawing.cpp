// The pieces every screen of the wall is made of: texts in their colours,
// the separator rule, and the one-key answer to a question.
#include "wall/wall_internal.h"

#include "door/door.h"

#include <cstring>

int wall_read_answer() {
    int c = door_get_answer() & 0xFF;
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void wall_write_pieces(const WallPiece* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (pieces[i].fg != WALL_KEEP) door_set_color(pieces[i].fg, pieces[i].bg);
        door_puts(pieces[i].text);
    }
}

void wall_fill_rule(char (&rule)[WALL_RULE_BYTES]) {
    rule[0] = ' ';
    std::memset(rule + 1, static_cast<unsigned char>(wall_rule_char), WALL_RULE_WIDTH);
}

void wall_draw_rule() {
    door_set_color(wall_rule_color, 0);
    char rule[WALL_RULE_BYTES];
    wall_fill_rule(rule);
    door_write_text(rule, sizeof rule);
}
