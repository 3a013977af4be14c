// Code page 437 text written as UTF-8.
#include "tool/tool.h"

#include "platform/cp437.h"

#include <charconv>
#include <cstring>

namespace {

struct Escape {
    char c;
    const char* as;
};

// Every other byte becomes a glyph that needs no escape in either: the
// control codes are the PC's pictures of them (01h a smiling face).
constexpr Escape JSON_ESCAPES[] = {{'"', "\\\""}, {'\\', "\\\\"}};
constexpr Escape HTML_ESCAPES[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};

template <size_t N>
const char* escaped(const Escape (&table)[N], char c) {
    for (const Escape& e : table)
        if (e.c == c) return e.as;
    return nullptr;
}

}   // namespace

void tool_put_number(FILE* out, int n) {
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::fwrite(digits, 1, static_cast<size_t>(end - digits), out);
}

// The glyphs go out in one write for each piece of the text: a stdio call
// for each byte cost more than the byte.
void tool_put_text(FILE* out, const char* text, size_t len, ToolEscape escape) {
    constexpr size_t LONGEST = 6;   // "&quot;"
    static_assert(CP437_UTF8_MAX <= static_cast<int>(LONGEST));
    char piece[256];
    size_t used = 0;
    for (size_t i = 0; i < len; ++i) {
        if (used + LONGEST > sizeof piece) {
            std::fwrite(piece, 1, used, out);
            used = 0;
        }
        const char* as = escape == TOOL_IN_JSON   ? escaped(JSON_ESCAPES, text[i])
                         : escape == TOOL_IN_HTML ? escaped(HTML_ESCAPES, text[i])
                                                  : nullptr;
        if (as) {
            size_t n = std::strlen(as);
            std::memcpy(piece + used, as, n);
            used += n;
        } else {
            used += static_cast<size_t>(cp437_utf8(static_cast<uint8_t>(text[i]), piece + used));
        }
    }
    std::fwrite(piece, 1, used, out);
}
