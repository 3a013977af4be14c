// export html: the wall newest first as a web page shows it to a visitor,
// in the colours a caller sees, the PC's 16 colours as CSS classes.
#include "tool/tool.h"

#include <cstring>

#include "wall/wall.h"

namespace {

// The PC's palette as a VGA shows it in text mode (6 is brown, not dark
// yellow), a class for each foreground and each background.  The text
// blinks as on the PC, about once a second; the background stays.  Each
// OneLiner is one row of the list's line height, an empty one too.
constexpr char STYLE[] =
    "<style>\n"
    ".skrivel-wall { list-style: none; margin: 0; padding: 0.5em 1ch; font-family: monospace;"
    " line-height: 1.25; background-color: #000000; color: #55ffff; }\n"
    ".skrivel-wall li { white-space: pre; min-height: 1.25em; }\n"
    ".skrivel-wall .fg0 { color: #000000; }\n"
    ".skrivel-wall .fg1 { color: #0000aa; }\n"
    ".skrivel-wall .fg2 { color: #00aa00; }\n"
    ".skrivel-wall .fg3 { color: #00aaaa; }\n"
    ".skrivel-wall .fg4 { color: #aa0000; }\n"
    ".skrivel-wall .fg5 { color: #aa00aa; }\n"
    ".skrivel-wall .fg6 { color: #aa5500; }\n"
    ".skrivel-wall .fg7 { color: #aaaaaa; }\n"
    ".skrivel-wall .fg8 { color: #555555; }\n"
    ".skrivel-wall .fg9 { color: #5555ff; }\n"
    ".skrivel-wall .fg10 { color: #55ff55; }\n"
    ".skrivel-wall .fg11 { color: #55ffff; }\n"
    ".skrivel-wall .fg12 { color: #ff5555; }\n"
    ".skrivel-wall .fg13 { color: #ff55ff; }\n"
    ".skrivel-wall .fg14 { color: #ffff55; }\n"
    ".skrivel-wall .fg15 { color: #ffffff; }\n"
    ".skrivel-wall .bg0 { background-color: #000000; }\n"
    ".skrivel-wall .bg1 { background-color: #0000aa; }\n"
    ".skrivel-wall .bg2 { background-color: #00aa00; }\n"
    ".skrivel-wall .bg3 { background-color: #00aaaa; }\n"
    ".skrivel-wall .bg4 { background-color: #aa0000; }\n"
    ".skrivel-wall .bg5 { background-color: #aa00aa; }\n"
    ".skrivel-wall .bg6 { background-color: #aa5500; }\n"
    ".skrivel-wall .bg7 { background-color: #aaaaaa; }\n"
    ".skrivel-wall .blink { animation: skrivel-blink 0.9s step-end infinite; }\n"
    "@keyframes skrivel-blink { 50% { color: transparent; } }\n"
    "@media (prefers-reduced-motion: reduce) { .skrivel-wall .blink { animation: none; } }\n"
    "</style>\n";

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
        std::fputs(STYLE, out);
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
