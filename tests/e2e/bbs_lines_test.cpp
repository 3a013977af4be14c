// The door as today's Linux BBSes start it: on a pseudo-terminal as its
// standard input and output, or with the caller's telnet connection handed
// over in a DOOR32.SYS.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/door_run.h"

namespace {

const std::string MENU = "Add A OneLiner (y/N) ?";
const std::string CHOICE = "<S>ave, <R>e-enter OneLiner, <L>ist Colors, or <A>bort ?";
const std::string IAC = "\xff";
// WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY
const std::string OFFERS("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00", 12);

DoorSetup on_stdio(int port) {
    DoorSetup setup;
    setup.line = DoorLine::stdio;
    setup.caller.port = port;
    setup.args = {"STDIO"};
    return setup;
}

DoorSetup on_telnet() {
    DoorSetup setup;
    setup.config[0] = "DOOR32";
    setup.line = DoorLine::telnet;
    setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
    return setup;
}

std::string log_of(const std::string& text) {
    return std::string(78, '-') + "\r\nOneLiner by: JOHN DOE\r\n" + text + "\r\n";
}

TEST(StdioCaller, ReadsTheWallAndPostsWhateverPortTheDropFileNames) {
    const struct {
        const char* what;
        int port;
    } cases[] = {{"DOOR.SYS names COM1", 1}, {"DOOR.SYS names COM0:, a local call", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch node;
        node.write("skrivel.dat", wall_file({"@X0EYellow wall"}));
        Door door(node, on_stdio(c.port));
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_TRUE(door.caller.contains(" \"Yellow wall\""));
        ASSERT_EQ(post_oneliner(door, "Hello from a pty"), "") << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
                  (std::vector<std::string>{"@X0EYellow wall", "Hello from a pty"}));
        EXPECT_EQ(node.read("skrivel.log"), log_of("Hello from a pty"));
        // No sysop's screen was drawn on the caller's line.
        EXPECT_EQ(door.line_bytes.find("\x1b[?"), std::string::npos);
    }
}

TEST(BbsLines, EveryFormOfEnterSavesOnStdioAndOnASerialLine) {
    const struct {
        const char* what;
        std::string enter;
    } enters[] = {{"CR LF", "\r\n"}, {"CR NUL", std::string("\r\0", 2)}, {"LF", "\n"}};
    const struct {
        const char* what;
        DoorSetup setup;
    } lines[] = {{"standard input and output", on_stdio(1)}, {"a serial line", DoorSetup{}}};
    for (const auto& line : lines) {
        for (const auto& enter : enters) {
            SCOPED_TRACE(std::string(line.what) + ", Enter as " + enter.what);
            Scratch node;
            Door door(node, line.setup);
            ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
            door.send("y");
            ASSERT_TRUE(door.wait_for("Hit [ENTER] When Done."));
            door.send("Hello" + enter.enter);
            // The rest of the Enter would answer this as Re-enter.
            ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
            door.send("s");
            ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
            EXPECT_EQ(door.wait_exit(), 0);
            EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), std::vector<std::string>{"Hello"});
        }
    }
}

// A client in line mode sends each answer with its line end: the line end
// belongs to the answer and starts nothing in the next prompt.
TEST(BbsLines, ALineEndWithAOneKeyAnswerStartsNothingInTheNextPrompt) {
    const struct {
        const char* what;
        std::string end;
    } ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}, {"CR NUL", std::string("\r\0", 2)}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        Scratch node;
        node.write("skrivel.dat", wall_file({"the old one"}));
        Door door(node, on_stdio(1));
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        door.send("y" + e.end);
        ASSERT_TRUE(door.wait_for("->")) << door.line_bytes;
        door.pump(200);
        EXPECT_FALSE(door.caller.contains(CHOICE)) << "the line end ended the editor";
        door.send("first" + e.end);
        ASSERT_TRUE(door.wait_for("\"first\"")) << door.line_bytes;
        ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
        door.send("r" + e.end);   // Re-enter, with its line end
        ASSERT_TRUE(door.wait_for("->")) << door.line_bytes;
        door.pump(200);
        EXPECT_FALSE(door.caller.contains(CHOICE)) << "the line end ended the editor again";
        door.send("hello" + e.end);
        ASSERT_TRUE(door.wait_for("\"hello\"")) << door.line_bytes;
        ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
        door.send("s" + e.end);
        ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
                  (std::vector<std::string>{"the old one", "hello"}));
    }
}

// An ESC may begin a terminal's report, but none is awaited at the menu:
// the caller's Esc is his answer at once.
TEST(BbsLines, ALoneEscAtTheMenuIsTheAnswerAtOnce) {
    Scratch node;
    Door door(node);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    const auto start = std::chrono::steady_clock::now();
    door.send("\x1b");
    ASSERT_TRUE(door.wait_for("Thanks for using Skrivel!", 2000)) << door.line_bytes;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(ms, 500);
    EXPECT_EQ(door.wait_exit(), 0);
}

// A caller types while the BBS is still starting the door: every key is
// there when the door opens the line, and all of them count, the first too.
TEST(BbsLines, KeysTypedBeforeTheDoorStartsAreAllKept) {
    const struct {
        const char* what;
        DoorSetup setup;
    } lines[] = {{"standard input and output", on_stdio(1)}, {"a serial line", DoorSetup{}}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        Scratch node;
        DoorSetup setup = line.setup;
        setup.typed_ahead = "yhello\rS";
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), std::vector<std::string>{"hello"});
    }
}

TEST(TelnetCaller, NegotiationAmongTheKeysAndEitherEnterTypeExactlyTheText) {
    const struct {
        const char* what;
        std::string enter;
    } cases[] = {{"Enter as CR LF", "\r\n"}, {"Enter as CR NUL", std::string("\r\0", 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch node;
        Door door(node, on_telnet());
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_EQ(door.line_bytes.rfind(OFFERS, 0), 0u) << "the door's offers come first";
        door.send(IAC +
                  "\xfd\x01"
                  "y");   // DO ECHO
        ASSERT_TRUE(door.wait_for("->"));
        const std::string window = IAC + "\xfb\x1f" + IAC + "\xfa\x1f" + std::string("\x00\x50\x00\x19", 4) +
                                   IAC + "\xf0";   // WILL NAWS, its report
        // IAC IAC is the character FFh (a no-break space in code page 437),
        // and must not eat the key after it.
        door.send("He" + window + "ll" + IAC + IAC + "o" + c.enter);
        // A leftover LF or NUL would answer the question below as Re-enter.
        ASSERT_TRUE(door.wait_for(CHOICE)) << door.line_bytes;
        door.send("s");
        ASSERT_TRUE(door.wait_for("OneLiner Saved.")) << door.line_bytes;
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(node.read("skrivel.dat"), "10\r\nHell\xffo");
        EXPECT_EQ(node.read("skrivel.log"), log_of("Hell\xffo"));
        EXPECT_NE(door.line_bytes.find(IAC + "\xfe\x1f"), std::string::npos) << "DONT NAWS";
    }
}

TEST(TelnetCaller, StoredFfReachesTheCallerAsIacIac) {
    Scratch node;
    node.write("skrivel.dat", wall_file({"a\xff"
                                         "b"}));
    Door door(node, on_telnet());
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    EXPECT_NE(door.line_bytes.find("a\xff\xff"
                                   "b"),
              std::string::npos);
    EXPECT_TRUE(
        door.caller.contains("\"a\xc3\xbf"
                             "b\""));   // FFh once, on the caller's screen
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

// Nobody is left to read the last screen: the door frees the node at once.
TEST(BbsLines, HangUpEndsTheDoorAtOnceAndSavesNothing) {
    const struct {
        const char* what;
        DoorSetup setup;
    } cases[] = {{"the pseudo-terminal closed", on_stdio(1)}, {"the socket closed", on_telnet()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch node;
        node.write("skrivel.dat", wall_file({"kept"}));
        Door door(node, c.setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        door.send("y");
        ASSERT_TRUE(door.wait_for("->"));
        door.send("half a line");
        ASSERT_TRUE(door.wait_for("half a line"));
        const auto hung_up = std::chrono::steady_clock::now();
        door.hang_up();
        EXPECT_EQ(door.wait_exit(4000), 0);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hung_up);
        EXPECT_LT(took.count(), 200) << "no exit pause after a hang-up";
        EXPECT_EQ(node.read("skrivel.dat"), wall_file({"kept"}));
        EXPECT_FALSE(node.exists("skrivel.log"));
    }
}

}   // namespace
