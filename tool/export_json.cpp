// export json: the wall newest first, each OneLiner as written, as plain
// text, and as the runs of colour the caller sees.
#include "tool/tool.h"

#include <cstring>

#include "wall/wall.h"

namespace {

// Writes the wall as one JSON array straight to the stream, an object for each OneLiner.
// tool_export_json walks the counted lines newest first; put_oneliner splits each into colour runs
// once and uses them twice, for the plain text and for the run list.
void put_string(FILE* out, const char* text, size_t len) {
    std::fputc('"', out);
    tool_put_text(out, text, len, TOOL_IN_JSON);
    std::fputc('"', out);
}

void put_oneliner(FILE* out, const char* text) {
    WallRun runs[WALL_RUNS];
    int count = wall_color_runs(text, runs);
    std::fputs("{\"text\": ", out);
    put_string(out, text, std::strlen(text));
    std::fputs(", \"plain\": \"", out);
    // The runs join into one string, so its quotes stand outside the loop; put_string would quote
    // each run.
    for (int i = 0; i < count; ++i)
        tool_put_text(out, runs[i].text, static_cast<size_t>(runs[i].len), TOOL_IN_JSON);
    std::fputs("\", \"runs\": [", out);
    // Stays empty until a run is written, as the first one may be empty and skipped.
    const char* separator = "";
    for (int i = 0; i < count; ++i) {
        if (runs[i].len == 0) continue;
        // Backgrounds 8-15 are the blinking forms of 0-7.
        std::fprintf(out, "%s{\"foreground\": %d, \"background\": %d, \"blink\": %s, \"text\": ", separator,
                     runs[i].fg, runs[i].bg & 7, runs[i].bg >= 8 ? "true" : "false");
        put_string(out, runs[i].text, static_cast<size_t>(runs[i].len));
        std::fputc('}', out);
        separator = ", ";
    }
    std::fputs("]}", out);
}

}   // namespace

void tool_export_json(FILE* out, const WallFile& wall) {
    std::fputc('[', out);
    for (int n = 1; n <= wall_file_count(wall); ++n) {
        std::fputs(n == 1 ? "\n  " : ",\n  ", out);
        put_oneliner(out, wall.slots[wall_file_newest_slot(wall, n)]);
    }
    // An empty wall gives [] on one line.
    std::fputs(wall_file_count(wall) > 0 ? "\n]\n" : "]\n", out);
}
