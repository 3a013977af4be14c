// The README's recipes for the Linux BBSes, word for word, as those BBSes
// start the door: Synchronet's command line, WWIV's STDIO chain from a
// directory of WWIV's own, Envy's script with the node alone after it,
// Magicka's with the node and socket; and what such a BBS relies on:
// the caller's handle, the door's arguments as given, its own directory
// entered with -C, and a code page 437 caller behind a BBS that translates
// only what the door sends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/support/door_run.h"

namespace {

const std::string MENU = "Add A OneLiner (y/N) ?";
const std::string CHOICE = ">bort ?";
const std::string GOODBYE = "...Please Wait...";

// WWIV's CHAIN.TXT: line 2 the handle, 3 the real name, 14 ANSI, 16 the
// seconds left, 20 the speed, 21 the port.
DropFile chain_txt(const Caller& c, const std::string& handle) {
    return {"CHAIN.TXT", crlf_lines({"1",
                                     handle,
                                     c.name,
                                     "",
                                     "30",
                                     "M",
                                     "0",
                                     "12/24/26",
                                     "80",
                                     "25",
                                     std::to_string(c.security),
                                     "0",
                                     "0",
                                     c.ansi ? "1" : "0",
                                     "0",
                                     std::to_string(c.minutes * 60),
                                     "/bbs/gfiles/",
                                     "/bbs/data/",
                                     "261224.log",
                                     std::to_string(c.baud),
                                     std::to_string(c.port),
                                     "The Example BBS"})};
}

// The door's directory holds the program as ./skrivel, as the README's
// recipes have it.
void install_door(const Scratch& door_dir) {
    std::filesystem::create_symlink(SKRIVEL_BINARY, door_dir.at("skrivel"));
}

// The caller types the text and ends it as a telnet client may send Enter.
std::string post_with_enter(Door& door, const std::string& text, const std::string& enter) {
    const struct {
        const std::string wait, keys;
    } steps[] = {{MENU, "y"}, {"->", text + enter}, {CHOICE, "s"}, {GOODBYE, ""}};
    for (const auto& step : steps) {
        if (!door.wait_for(step.wait)) return "no \"" + step.wait + "\" on the caller's screen";
        door.send(step.keys);
    }
    return "";
}

// The README's commands for each BBS, word for word, with the door's
// directory and the BBS's placeholders as the README writes them.  The
// first test finds each in the README and measures it against what the
// BBS's field takes; the others run each as its BBS runs it, the door's
// directory a scratch one.
const std::string README_DOOR_DIR = "/bbs/doors/skrivel";
struct Recipe {
    const char* bbs;
    std::string text;   // a command line, or a script's lines
    size_t longest;     // the characters its BBS's field takes; 0 for no limit
};
const Recipe SYNCHRONET = {"Synchronet", "/bbs/doors/skrivel/skrivel --drop-file=%f skrivel.cfg STDIO", 0};
// WWIV's chain editor takes 79 characters.
const Recipe WWIV = {"WWIV", "cd /bbs/doors/skrivel && exec ./skrivel --drop-file=%C skrivel.cfg STDIO", 79};
const Recipe ENVY = {
    "Envy",
    "#!/bin/sh\n"
    "exec /bbs/doors/skrivel/skrivel -C /bbs/doors/skrivel --drop-file=\"$PWD/tmp/$1/door.sys\" "
    "skrivel.cfg STDIO",
    0};
const Recipe MAGICKA = {"Magicka",
                        "#!/bin/sh\n"
                        "cd /bbs/doors/skrivel || exit 1\n"
                        "exec ./skrivel --no-sysop-screen --drop-dir=\"/bbs/magicka/node$1\" skrivel.cfg",
                        0};
const Recipe ENIGMA = {
    "ENiGMA\xc2\xbd",
    "cmd: /bbs/doors/skrivel/skrivel\n"
    "args: [ \"--charset=utf-8\", \"--drop-dir={dropFileDir}\", \"skrivel.cfg\", \"STDIO\" ]\n"
    "cwd: /bbs/doors/skrivel\n"
    "io: stdio",
    0};

// The lines of a text without the blanks that indent them.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(' ');
        lines.push_back(start == std::string::npos ? "" : line.substr(start));
    }
    return lines;
}

// The recipe's lines one after the other in the README, however indented.
bool in_readme(const Recipe& r) {
    std::ifstream in(std::string(SKRIVEL_SOURCE_DIR) + "/README.md");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::vector<std::string> readme = lines_of(whole.str()), recipe = lines_of(r.text);
    return std::search(readme.begin(), readme.end(), recipe.begin(), recipe.end()) != readme.end();
}

// The recipe with every `from` replaced by its `to`.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& swaps) {
    for (const auto& [from, to] : swaps)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(BbsRecipes, TheReadmesCommandsAreTheOnesRunHereAndFitTheirFields) {
    for (const Recipe* r : {&SYNCHRONET, &WWIV, &ENVY, &MAGICKA, &ENIGMA}) {
        SCOPED_TRACE(r->bbs);
        EXPECT_TRUE(in_readme(*r)) << r->text;
        if (r->longest == 0) continue;
        for (const std::string& line : lines_of(r->text)) EXPECT_LE(line.size(), r->longest) << line;
    }
}

// A caller on the door's standard input and output posts one OneLiner
// through the recipe; the wall is the door's, never the BBS's.
void post_through(const Scratch& node, DoorSetup& setup, const std::string& enter = "\r") {
    setup.line = DoorLine::stdio;
    Door door(node, setup);
    ASSERT_EQ(post_with_enter(door, "through the recipe", enter), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), std::vector<std::string>{"through the recipe"});
    EXPECT_EQ(log_oneliners(node.read("skrivel.log")), std::vector<std::string>{"through the recipe"});
    if (!setup.start_dir.empty()) {
        EXPECT_FALSE(node.exists(setup.start_dir + "/skrivel.dat"))
            << "the wall is the door's, not the BBS's";
    }
}

// WWIV starts a chain in its own directory, through /bin/bash -c, with the
// caller on the door's standard input and output; inetutils telnet sends
// Enter as CR LF, which WWIV passes on.
TEST(BbsRecipes, WwivChainFromWwivsDirectoryPostsWithCrLfEnter) {
    Scratch node;
    install_door(node);
    node.make_dir("wwiv/e/1/temp");
    DoorSetup setup;
    setup.config[0] = "WWIV";
    setup.drop_dir = "wwiv/e/1/temp";
    setup.drops = {chain_txt(setup.caller, "JD")};
    setup.start_dir = "wwiv";
    const std::string shell = access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
    setup.command = {
        shell, "-c",
        filled(WWIV.text, {{README_DOOR_DIR, node.path()}, {"%C", node.at("wwiv/e/1/temp/CHAIN.TXT")}})};
    post_through(node, setup, "\r\n");
}

// Synchronet runs the command line in the Start-up Directory, the door's,
// with its DOOR.SYS as %f.
TEST(BbsRecipes, SynchronetStandardIoWithItsDoorSys) {
    Scratch node;
    install_door(node);
    node.make_dir("sbbs/node1");
    DoorSetup setup;
    setup.drop_dir = "sbbs/node1";
    setup.command = words(
        filled(SYNCHRONET.text, {{README_DOOR_DIR, node.path()}, {"%f", node.at("sbbs/node1/DOOR.SYS")}}));
    post_through(node, setup);
}

// Envy runs `script NODE` in its own directory, the caller on the script's
// standard input and output, the node's door.sys in its tmp/NODE.
TEST(BbsRecipes, EnvyScriptWithTheNodeNumberAlone) {
    Scratch node;
    install_door(node);
    node.make_dir("envy/tmp/2");
    node.write("envy.sh", filled(ENVY.text, {{README_DOOR_DIR, node.path()}}) + "\n");
    ASSERT_EQ(chmod(node.at("envy.sh").c_str(), 0755), 0);
    DoorSetup setup;
    setup.drop_dir = "envy/tmp/2";
    setup.drops = {door_sys(setup.caller)};
    setup.drops[0].name = "door.sys";   // as Envy spells it
    setup.start_dir = "envy";
    setup.command = {node.at("envy.sh"), "2"};
    post_through(node, setup);
}

// Magicka runs `command NODE SOCKET` in its own directory, in the foreground
// of its one console: the wrapper of the README names the node's drop
// directory and keeps the door off that console.
TEST(BbsRecipes, MagickaWrapperOnADoor32SocketDrawsNothingOnTheConsole) {
    Scratch node;
    install_door(node);
    node.make_dir("magicka/node2");
    node.write(
        "rundoor.sh",
        filled(MAGICKA.text, {{README_DOOR_DIR, node.path()}, {"/bbs/magicka", node.at("magicka")}}) + "\n");
    ASSERT_EQ(chmod(node.at("rundoor.sh").c_str(), 0755), 0);
    DoorSetup setup;
    setup.config[0] = "DOOR32";
    setup.drop_dir = "magicka/node2";
    setup.line = DoorLine::telnet;
    setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
    setup.drops[0].name = "door32.sys";   // as Magicka spells it
    setup.sysop_terminal = true;
    setup.start_dir = "magicka";
    setup.command = {node.at("rundoor.sh"), "2", std::to_string(setup.socket_handle)};
    Door door(node, setup);
    ASSERT_EQ(post_oneliner(door, "from Magicka"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), std::vector<std::string>{"from Magicka"});
    door.pump(100);
    EXPECT_EQ(door.sysop_bytes, "") << "not a byte on Magicka's console";
}

// --caller-name=handle: the handle names the caller on the status bar, in
// the log and against the ban list, for each family whose drop file holds
// one; real, the default, keeps the real name.
TEST(BbsRecipes, CallerNameHandleEverywhereTheDoorNamesTheCaller) {
    const Caller caller;
    const struct {
        const char* family;
        DropFile drop;
        std::vector<std::string> options;
        std::string name;
    } cases[] = {
        {"GAP", door_sys(caller), {"--caller-name=handle"}, "Johnny"},              // line 36
        {"DOOR32", door32_sys(caller, 2, 5), {"--caller-name=handle"}, "Johnny"},   // line 7
        {"WWIV", chain_txt(caller, "JD"), {"--caller-name=handle"}, "JD"},          // line 2
        {"GAP", door_sys(caller), {"--caller-name=real"}, "JOHN DOE"},
        {"WWIV", chain_txt(caller, "JD"), {}, "JOHN DOE"},
    };
    for (const auto& c : cases) {
        for (const bool banned : {false, true}) {
            SCOPED_TRACE(std::string(c.family) + (c.options.empty() ? "" : " " + c.options[0]) +
                         (banned ? ", banned" : ""));
            Scratch node;
            DoorSetup setup;
            setup.config[0] = c.family;
            setup.drops = {c.drop};
            setup.options = c.options;
            setup.sysop_terminal = true;
            if (c.drop.name == "DOOR32.SYS") setup.line = DoorLine::telnet;
            if (banned) node.write("skrivel.bad", c.name + "\r\n");
            Door door(node, setup);
            EXPECT_TRUE(door.wait_for_sysop(c.name)) << "the status bar";
            if (banned) {
                ASSERT_TRUE(door.wait_for("Hit Any Key")) << door.line_bytes;
                EXPECT_FALSE(door.caller.contains(MENU));
                door.send("y");
                EXPECT_EQ(door.wait_exit(), 0);
                continue;
            }
            ASSERT_EQ(post_oneliner(door, "hello"), "") << door.line_bytes;
            EXPECT_EQ(door.wait_exit(), 0);
            EXPECT_NE(node.read("skrivel.log").find("OneLiner by: " + c.name + "\r\n"), std::string::npos)
                << node.read("skrivel.log");
        }
    }
}

// pgrep -f finds the door by the words the BBS gave it.
TEST(BbsRecipes, PsShowsTheArgumentsAsGiven) {
    Scratch node;
    DoorSetup setup;
    setup.line = DoorLine::stdio;
    setup.options = {"--drop-dir=drop"};
    setup.args = {"stdio"};
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU));
    RunOptions as_tester;
    as_tester.as_tester = true;
    const Ran ps = run_program(node, {"/bin/ps", "-o", "args=", "-p", std::to_string(door.pid())}, as_tester);
    EXPECT_EQ(ps.out, std::string(SKRIVEL_BINARY) + " --drop-dir=drop skrivel.cfg stdio\n");
    door.send("n");
    EXPECT_EQ(door.wait_exit(), 0);
}

// The door started elsewhere with -C finds its configuration, drop
// directory and wall by their relative names in its own directory.
TEST(BbsRecipes, DirectoryOptionEntersTheDoorsDirectoryFirst) {
    for (const std::string& form : {std::string("-C"), std::string("--directory=")}) {
        SCOPED_TRACE(form);
        Scratch node;
        node.make_dir("elsewhere");
        node.write("skrivel.dat", wall_file({"already here"}));
        DoorSetup setup;
        setup.start_dir = "elsewhere";
        setup.command = {SKRIVEL_BINARY};
        if (form == "-C") setup.command.insert(setup.command.end(), {"-C", node.path()});
        else setup.command.push_back(form + node.path());
        setup.command.insert(setup.command.end(), {"--drop-dir=drop", "skrivel.cfg"});
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for("already here")) << door.line_bytes;
        ASSERT_EQ(post_oneliner(door, "and this"), "");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")),
                  (std::vector<std::string>{"already here", "and this"}));
        EXPECT_FALSE(node.exists("elsewhere/skrivel.dat"));
    }
    Scratch node;
    const Ran ran = run_program(node, {SKRIVEL_BINARY, "-C", node.at("missing"), "skrivel.cfg"});
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.out, "\xfe ERROR: Unable to change to directory " + node.at("missing") +
                           ": No such file or directory!\a\a\n");
}

// A code page 437 terminal behind a BBS that translates only what the door
// sends: the door takes the line for UTF-8, and the caller's raw é and █
// are stored as they were typed.
TEST(BbsRecipes, RawCodePage437KeysOnAUtf8LineAreStoredAsTyped) {
    Scratch node;
    DoorSetup setup;
    setup.line = DoorLine::stdio;
    setup.args = {"STDIO"};
    setup.options = {"--charset=utf-8"};
    setup.terminal = CallerTerminal::vt100_utf8;
    Door door(node, setup);
    ASSERT_EQ(post_oneliner(door, "h\x82llo \xdb"), "") << door.line_bytes;
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), std::vector<std::string>{"h\x82llo \xdb"});
}

}   // namespace
