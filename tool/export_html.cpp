// export html: the wall newest first as a web page shows it to a visitor,
// in the colours a caller sees, the PC's 16 colours as CSS classes.
#include "tool/tool.h"

#include <cstring>

#include "wall/wall.h"

namespace {

// The PC's palette as a VGA shows it in text mode; 6 is brown, not dark
// yellow.
constexpr const char* PC_COLOURS[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// ".skrivel-wall .fg3 { color: #00aaaa; }": a rule of the stylesheet, put
// together without printf, as the page is written for every export.
void put_colour_rule(FILE* out, const char* kind, int c, const char* property) {
    std::fputs(".skrivel-wall .", out);
    std::fputs(kind, out);
    tool_put_number(out, c);
    std::fputs(property, out);
    std::fputs(PC_COLOURS[c], out);
    std::fputs("; }\n", out);
}

// The text blinks as on the PC, about once a second; the background stays.
// Each OneLiner is one row of the list's line height, an empty one too.
void put_style(FILE* out) {
    std::fputs(
        "<style>\n"
        ".skrivel-wall { list-style: none; margin: 0; padding: 0.5em 1ch; font-family: monospace;"
        " line-height: 1.25; background-color: #000000; color: #55ffff; }\n"
        ".skrivel-wall li { white-space: pre; min-height: 1.25em; }\n",
        out);
    for (int c = 0; c < 16; ++c) put_colour_rule(out, "fg", c, " { color: ");
    for (int c = 0; c < 8; ++c) put_colour_rule(out, "bg", c, " { background-color: ");
    std::fputs(
        ".skrivel-wall .blink { animation: skrivel-blink 0.9s step-end infinite; }\n"
        "@keyframes skrivel-blink { 50% { color: transparent; } }\n"
        "@media (prefers-reduced-motion: reduce) { .skrivel-wall .blink { animation: none; } }\n"
        "</style>\n",
        out);
}

void put_oneliner(FILE* out, const char* text) {
    WallRun runs[WALL_RUNS];
    int count = wall_color_runs(text, runs);
    std::fputs("<li>", out);
    for (int i = 0; i < count; ++i) {
        if (runs[i].len == 0) continue;
        // Backgrounds 8-15 are the blinking forms of 0-7.
        std::fputs("<span class=\"fg", out);
        tool_put_number(out, runs[i].fg);
        std::fputs(" bg", out);
        tool_put_number(out, runs[i].bg & 7);
        std::fputs(runs[i].bg >= 8 ? " blink\">" : "\">", out);
        tool_put_text(out, runs[i].text, static_cast<size_t>(runs[i].len), TOOL_IN_HTML);
        std::fputs("</span>", out);
    }
    std::fputs("</li>", out);
}

}   // namespace

void tool_export_html(FILE* out, const WallFile& wall, bool fragment) {
    if (!fragment) {
        std::fputs("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>OneLiners</title>\n",
                   out);
        put_style(out);
        std::fputs("</head>\n<body>\n", out);
    }
    // Nothing between the items: a page that styles the whole list as
    // preformatted would show every line end there as a blank row.
    std::fputs("<ol class=\"skrivel-wall\">", out);
    for (int n = 1; n <= wall_file_count(wall); ++n)
        put_oneliner(out, wall.slots[wall_file_newest_slot(wall, n)]);
    std::fputs("</ol>\n", out);
    if (!fragment) std::fputs("</body>\n</html>\n", out);
}
