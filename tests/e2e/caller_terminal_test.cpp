// Today's callers: terminals of VT100 rules, which read UTF-8 or one byte a
// character and do not home the cursor on ESC[2J, on every kind of line.
#include <gtest/gtest.h>

#include "tests/support/door_run.h"
#include "tests/support/utf8_check.h"

namespace {

const std::string MENU = "Add A OneLiner (y/N) ?";
const std::string CHOICE = "<S>ave, <R>e-enter OneLiner, <L>ist Colors, or <A>bort ?";
const std::string TITLE = "                   Skrivel 2.1";
const std::string ENTRY = "Enter Your OneLiner [78 Chars. Max]. Hit [ENTER] When Done.";
const std::string PROBE = "\x1b[6n\r\xe2\xa0\xa0\x1b[6n";   // the ANSI question, then the UTF-8 one

DoorSetup calling(DoorLine line, CallerTerminal terminal) {
    DoorSetup setup;
    setup.config[8] = "\xCD";   // rules of the double line
    setup.line = line;
    setup.terminal = terminal;
    if (line == DoorLine::stdio) setup.args = {"STDIO"};
    if (line == DoorLine::telnet) {
        setup.config[0] = "DOOR32";
        setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
    }
    return setup;
}

const char* line_name(DoorLine line) {
    switch (line) {
    case DoorLine::com_port: return "a serial line";
    case DoorLine::stdio: return "standard input and output";
    case DoorLine::telnet: return "a telnet socket";
    }
    return "";
}

std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The wall holds one OneLiner with 82h (e acute) in it; the caller posts
// one with an e acute and a full block.
struct Call {
    Scratch node;
    std::unique_ptr<Door> door;

    explicit Call(const DoorSetup& setup) {
        node.write("skrivel.dat", wall_file({"caf\x82 au lait"}));
        door = std::make_unique<Door>(node, setup);
        // What the BBS or the client wrote before the door: the cursor is
        // not at home when the door starts.
        door->caller.feed("Connected.\r\nWelcome to the BBS.\r\n\r\n");
    }
};

TEST(Utf8Caller, SeesTheGlyphsInBrightColoursFromRowOneAndTypesInUtf8) {
    for (DoorLine line : {DoorLine::com_port, DoorLine::stdio, DoorLine::telnet}) {
        SCOPED_TRACE(line_name(line));
        Call call(calling(line, CallerTerminal::vt100_utf8));
        Door& door = *call.door;
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_EQ(door.caller.row_text(1), TITLE);
        EXPECT_EQ(door.caller.row_text(3), " " + times(78, "\u2550"));
        EXPECT_EQ(door.caller.row_text(4), " \"caf\u00e9 au lait\"");
        // Light magenta and light blue: bold with the bright numbers.
        EXPECT_EQ(door.caller.cell(1, 20).fg, 13);
        EXPECT_TRUE(door.caller.cell(1, 20).bold);
        EXPECT_EQ(door.caller.cell(1, 21).fg, 12);

        door.send("y");
        ASSERT_TRUE(door.wait_for("->")) << door.line_bytes;
        EXPECT_EQ(door.caller.row_text(1), ENTRY);
        door.send("h\u00e9llo \u2588");
        EXPECT_TRUE(door.wait_for("->h\u00e9llo \u2588")) << door.line_bytes;
        door.send("\r");
        ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
        door.send("s");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(call.node.read("skrivel.dat")),
                  (std::vector<std::string>{"caf\x82 au lait", "h\x82llo \xdb"}));
        EXPECT_TRUE(valid_utf8(reinterpret_cast<const uint8_t*>(door.terminal_bytes.data()),
                               door.terminal_bytes.size()))
            << door.terminal_bytes;
    }
}

// The editing keys as today's clients send them, on every kind of line:
// each does what it means, and a sequence the editor has no use for is
// dropped whole instead of typing its last bytes.
TEST(EditingKeys, DoWhatTheyMeanOnEveryLine) {
    const std::string left = "\x1b[D";
    const std::string keys = "abc" + left + left + "\x1b[3~"   // Delete: "ac"
                             + "\x1b[1~X" + "\x1b[4~d"         // Home, End: "Xacd"
                             + "\x1b[7~Y" + "\x1b[8~e"         // "YXacde"
                             + "\x1bOHZ" + "\x1bOFf"           // "ZYXacdef"
                             + "\x1b[Hg" + "\x1b[Fh"           // "gZYXacdefh"
                             + "\x1b[5~\x1b[1;5C\x1b[15~"      // Page Up, Ctrl-Right, F5: nothing
                             + "\x1b[2~\x1b[HW";               // Insert, then Home: W over g
    for (DoorLine line : {DoorLine::com_port, DoorLine::stdio, DoorLine::telnet}) {
        SCOPED_TRACE(line_name(line));
        Call call(calling(line, CallerTerminal::vt100_utf8));
        Door& door = *call.door;
        ASSERT_EQ(post_oneliner(door, keys), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(call.node.read("skrivel.dat")).back(), "WZYXacdefh");
    }
}

// A terminal far away answers each question 1.2 s late: still taken for
// UTF-8, and what it types stored as code page 437.
TEST(Utf8Caller, WhoseTerminalAnswersLateIsStillAskedRight) {
    DoorSetup setup = calling(DoorLine::com_port, CallerTerminal::vt100_utf8);
    setup.answer_delay_ms = 1200;
    Call call(setup);
    Door& door = *call.door;
    ASSERT_TRUE(door.wait_for(MENU, 8000)) << door.line_bytes;
    EXPECT_EQ(door.caller.row_text(3), " " + times(78, "\u2550"));
    EXPECT_EQ(door.caller.row_text(4), " \"caf\u00e9 au lait\"");
    ASSERT_EQ(post_oneliner(door, "h\u00e9llo \u2588"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(wall_oneliners(call.node.read("skrivel.dat")).back(), "h\x82llo \xdb");
}

// The PC's glyphs below 20h in a OneLiner are text: a UTF-8 caller sees
// them, and gets no control byte but those the door sends itself.
TEST(Utf8Caller, SeesTheWallsControlBytesAsThePcsGlyphs) {
    Scratch node;
    node.write("skrivel.dat", wall_file({"\x01 \x03 \x0e \x10"}));
    Door door(node, calling(DoorLine::com_port, CallerTerminal::vt100_utf8));
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    EXPECT_TRUE(door.caller.contains(" \"\u263a \u2665 \u266b \u25ba\"")) << door.line_bytes;
    for (char b : door.terminal_bytes) {
        if (static_cast<unsigned char>(b) < 0x20) {
            EXPECT_NE(std::string("\r\n\x1b\b\a\f").find(b), std::string::npos) << static_cast<int>(b);
        }
    }
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

// A terminal that shows one byte a character: asked and found so, or never
// answering.  Either way the bytes of the door are as they always were.
TEST(EightBitCaller, GetsTheDoorsOwnBytesWithEveryScreenFromRowOne) {
    for (CallerTerminal terminal : {CallerTerminal::vt100_8bit, CallerTerminal::vt100_silent}) {
        SCOPED_TRACE(terminal == CallerTerminal::vt100_8bit ? "answers in column 4" : "never answers");
        Call call(calling(DoorLine::com_port, terminal));
        Door& door = *call.door;
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_EQ(door.line_bytes.rfind(PROBE, 0), 0u) << "asked before the first screen";
        EXPECT_EQ(door.caller.row_text(1), TITLE);
        EXPECT_EQ(door.caller.row_text(3), " " + times(78, "\u00cd"));   // the byte CDh
        EXPECT_NE(door.line_bytes.find(" \"\x1b[0;1;36;40mcaf\x82 au lait"), std::string::npos);

        door.send("y");
        ASSERT_TRUE(door.wait_for("->")) << door.line_bytes;
        EXPECT_EQ(door.caller.row_text(1), ENTRY);
        door.send("h\x82llo \xdb\r");
        ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
        EXPECT_NE(door.line_bytes.find("h\x82llo \xdb", door.line_bytes.rfind("->")), std::string::npos)
            << "echoed as typed";
        door.send("s");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(call.node.read("skrivel.dat")).back(), "h\x82llo \xdb");
    }
}

TEST(CharsetOption, ForcesEitherSideWithoutAsking) {
    const struct {
        const char* option;
        CallerTerminal terminal;   // which would answer the other way
        std::string rule;          // as it goes on the line
    } cases[] = {
        {"--charset=cp437", CallerTerminal::vt100_utf8, times(78, "\xcd")},
        {"--charset=utf-8", CallerTerminal::vt100_8bit, times(78, "\u2550")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        DoorSetup setup = calling(DoorLine::com_port, c.terminal);
        setup.options = {c.option};
        Call call(setup);
        Door& door = *call.door;
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_EQ(door.line_bytes.find("\x1b[6n"), std::string::npos);
        EXPECT_NE(door.line_bytes.find(c.rule), std::string::npos);
        EXPECT_EQ(door.line_bytes.rfind("\x1b[2J\x1b[H", 0), 0u) << "the wall is the first thing sent";
        door.send("n");
        EXPECT_EQ(door.wait_exit(), 0);
    }
}

TEST(PlainCaller, IsNotAsked) {
    DoorSetup setup = calling(DoorLine::com_port, CallerTerminal::vt100_utf8);
    setup.caller.ansi = false;
    Call call(setup);
    Door& door = *call.door;
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    EXPECT_EQ(door.line_bytes.rfind("\f", 0), 0u) << "the wall is the first thing sent";
    EXPECT_EQ(door.line_bytes.find("\x1b"), std::string::npos);
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

// Set-up messages go to standard output, or with STDIO to standard error,
// the caller's terminal too: there in the caller's charset.
TEST(CharsetOption, SetUpErrorsLandWhereSetUpErrorsGoInTheCallersCharset) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> options;
        bool stdio;
        bool drop_file;
        std::string message;
    } cases[] = {
        {"an invalid charset", {"--charset=latin1"}, false, true,
         "\xfe ERROR: Invalid charset latin1, give auto, utf-8 or cp437!\a\a"},
        {"an invalid charset with STDIO", {"--charset=latin1"}, true, true,
         "\xfe ERROR: Invalid charset latin1, give auto, utf-8 or cp437!\a\a"},
        {"a missing drop file with STDIO", {}, true, false, "\xfe ERROR: "},
        {"a missing drop file with STDIO in UTF-8", {"--charset=utf-8"}, true, false, "\u25a0 ERROR: "},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch node;
        DoorSetup setup = calling(c.stdio ? DoorLine::stdio : DoorLine::com_port, CallerTerminal::vt100_utf8);
        setup.options = c.options;
        setup.write_drop = c.drop_file;
        setup.capture_stdout = !c.stdio;
        Door door(node, setup);
        EXPECT_EQ(door.wait_exit(), 1);
        const std::string& got = c.stdio ? door.line_bytes : door.stdout_bytes;
        EXPECT_EQ(got.rfind(c.message, 0), 0u) << got;
    }
}

}   // namespace

// A terminal that answers the probe late, twice or in pieces: the answers
// are no keys, at the menu or in the editor, and what the caller typed while
// the door asked is his.
TEST(ProbeAnswer, LateTwiceOrSplitNeverReachesTheDoorAndTypedKeysDo) {
    const struct {
        const char* what;
        // The first 400 ms late, the rest 50 ms apart, as a line splits
        // what a terminal sends.
        std::vector<std::string> pieces;
    } cases[] = {
        {"late", {"\x1b[5;2R"}},
        {"twice", {"\x1b[5;2R\x1b[5;2R", "\x1b[5;2R"}},
        {"split", {"\x1b", "[", "5", ";", "2", "R"}},
    };
    auto send_pieces = [](Door& door, const std::vector<std::string>& pieces) {
        int gap_ms = 400;
        for (const std::string& piece : pieces) {
            door.pump(gap_ms);
            door.send(piece);
            gap_ms = 50;
        }
        door.pump(400);
    };
    for (const auto& c : cases) {
        for (bool typed_ahead : {false, true}) {
            SCOPED_TRACE(std::string(c.what) +
                         (typed_ahead ? ", y typed during the probe" : ", at the menu"));
            Call call(calling(DoorLine::com_port, CallerTerminal::vt100_silent));
            Door& door = *call.door;
            if (typed_ahead) {
                ASSERT_TRUE(door.wait_for_bytes("\x1b[6n")) << door.line_bytes;
                door.send("y");
            } else {
                ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
                send_pieces(door, c.pieces);
                ASSERT_TRUE(door.running()) << door.line_bytes;
                door.send("y");
            }
            ASSERT_TRUE(door.wait_for(ENTRY)) << door.line_bytes;
            if (typed_ahead) send_pieces(door, c.pieces);
            door.send("Hi\r");
            ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
            EXPECT_TRUE(door.caller.contains("\"Hi\"")) << door.line_bytes;
            door.send("s");
            ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
            EXPECT_EQ(door.wait_exit(), 0);
        }
    }
}
