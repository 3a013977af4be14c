// tool.h - skrivel-wall, the sysop's tool for the door's wall.
//
// The door keeps its wall in skrivel.dat, code page 437 text with @X colour
// codes and a header whose ring position says which OneLiner is the newest.
// This program reads and rewrites that file with the door's own code in
// wall/ (the data file, the save's lock and log, the colour codes), so that
// the sysop never edits it by hand and a caller saving at the same moment
// loses nothing.  It lists the wall, takes a OneLiner off it, exports it
// as JSON or as an HTML page for the BBS's web site, or imports the
// OneLiners of other BBSes from an FTN network's echomail (skrivel.net).
//
// tool_main parses the command line (tool_parse), changes to the door's
// directory, reads the door's configuration file (of which only line 6, the
// log switch, matters here) and the wall, and runs one command.  Everything
// a command writes is UTF-8: each code page 437 byte becomes the glyph the
// PC's screen shows for it, so no byte of a OneLiner ever reaches a terminal
// or a web page as a control character or as markup.
//
// Exit codes: 0 done, 1 the wall or a file could not be read or written, 2
// a usage error (one line on standard error).  A removal that was done is 0
// even when its report could not be written (standard error says so); one
// that was not done is never 0.
//
//   main.cpp, tool_main.cpp   main, and tool_main: the directory, the files,
//                             one command (remove among them)
//   command_line.cpp   tool_parse and the usage text
//   list.cpp           list, and a OneLiner as list shows it
//   export_json.cpp    export json
//   export_html.cpp    export html
//   text.cpp           code page 437 text as UTF-8, escaped for where it goes
//   import.cpp         import, from the FTN network's *.MSG area
//   import_memory.h, import_memory.cpp   skrivel.ids, what the import
//                                        remembers between runs
#pragma once

#include <cstddef>
#include <cstdio>

#include "wall/wall_file.h"

// ---------------------------------------------------------------- command line

enum ToolCommand {
    TOOL_HELP,
    TOOL_VERSION,
    TOOL_LIST,
    TOOL_REMOVE,
    TOOL_EXPORT_JSON,
    TOOL_EXPORT_HTML,
    TOOL_IMPORT,
};

struct ToolRequest {
    ToolCommand command = TOOL_LIST;
    const char* directory = nullptr;   // -C DIR
    const char* config_file = nullptr;
    bool raw = false;               // --raw: list and remove show the @X codes as written
    bool fragment = false;          // --fragment: only the list of the page
    const char* number = nullptr;   // remove N, as typed
    long value = 0;                 // N
};

constexpr int TOOL_EXIT_OK = 0;
constexpr int TOOL_EXIT_FAILED = 1;
constexpr int TOOL_EXIT_USAGE = 2;

// Options first, "--" ends them, then CONFIG-FILE and the command.  false
// with the reason in error (one line, no program name) on a usage error.
bool tool_parse(int argc, char** argv, ToolRequest* request, char* error, size_t size);
extern const char TOOL_USAGE[];   // what --help prints

int tool_main(int argc, char** argv);

// ---------------------------------------------------------------- the network

// The new OneLiners of the messages area named in skrivel.net onto the
// wall (tool/import.cpp); prints how many it took and skipped.
int tool_import();

// ---------------------------------------------------------------- output

// Each writes the wall it is given, newest first.
void tool_list(FILE* out, const WallFile& wall, bool colours, bool raw);   // colours: SGR for a terminal
// One OneLiner as list shows it: its @X codes as written (raw), as colours
// (colours), or left out.
void tool_put_oneliner(FILE* out, const char* text, bool colours, bool raw);
void tool_export_json(FILE* out, const WallFile& wall);
void tool_export_html(FILE* out, const WallFile& wall, bool fragment);

// Code page 437 text as UTF-8, escaped for where it goes.
enum ToolEscape {
    TOOL_AS_IS,
    TOOL_IN_JSON,   // inside a JSON string
    TOOL_IN_HTML,   // in an HTML element's text
};
void tool_put_text(FILE* out, const char* text, size_t len, ToolEscape escape);
// A number in decimal, without printf's machinery.
void tool_put_number(FILE* out, int n);
