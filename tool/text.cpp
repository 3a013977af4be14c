// Code page 437 text written as UTF-8.
#include "tool/tool.h"

#include "platform/cp437.h"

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

void tool_put_text(FILE* out, const char* text, size_t len, ToolEscape escape) {
    for (size_t i = 0; i < len; ++i) {
        const char* as = escape == TOOL_IN_JSON   ? escaped(JSON_ESCAPES, text[i])
                         : escape == TOOL_IN_HTML ? escaped(HTML_ESCAPES, text[i])
                                                  : nullptr;
        if (as) {
            std::fputs(as, out);
            continue;
        }
        char glyph[CP437_UTF8_MAX];
        std::fwrite(glyph, 1, static_cast<size_t>(cp437_utf8(static_cast<uint8_t>(text[i]), glyph)), out);
    }
}
