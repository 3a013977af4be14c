// list: the OneLiners newest first, numbered as remove takes them.
#include "tool/tool.h"

#include <cstring>

#include "console/console.h"
#include "wall/wall.h"

namespace {

// As the caller sees it: each run in its colours, the full SGR sequence the
// door sends, and the terminal's own colours again at the end of the line.
void put_coloured(FILE* out, const char* text) {
    WallRun runs[WALL_RUNS];
    int count = wall_color_runs(text, runs);
    for (int i = 0; i < count; ++i) {
        if (runs[i].len == 0) continue;
        char sgr[ATTR_ANSI_BYTES];
        std::fputs(attr_to_ansi(static_cast<TextAttr>(runs[i].fg + 16 * runs[i].bg), sgr), out);
        tool_put_text(out, runs[i].text, static_cast<size_t>(runs[i].len), TOOL_AS_IS);
    }
    std::fputs("\x1b[0m", out);
}

void put_plain(FILE* out, const char* text) {
    WallRun runs[WALL_RUNS];
    int count = wall_color_runs(text, runs);
    for (int i = 0; i < count; ++i)
        tool_put_text(out, runs[i].text, static_cast<size_t>(runs[i].len), TOOL_AS_IS);
}

}   // namespace

void tool_put_oneliner(FILE* out, const char* text, bool colours, bool raw) {
    if (raw) tool_put_text(out, text, std::strlen(text), TOOL_AS_IS);
    else if (colours) put_coloured(out, text);
    else put_plain(out, text);
}

void tool_list(FILE* out, const WallFile& wall, bool colours, bool raw) {
    for (int n = 1; n <= wall_file_count(wall); ++n) {
        tool_put_number(out, n);
        std::fputc(' ', out);
        tool_put_oneliner(out, wall.slots[wall_file_newest_slot(wall, n)], colours, raw);
        std::fputc('\n', out);
    }
}
