// skrivel-wall, the sysop's tool, run as a sysop runs it: in the door's
// directory, on the door's files, beside doors that save at the same time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/door_run.h"
#include "tests/support/full_wall.h"
#include "release.h"

namespace {

const std::string RULE(78, '-');

// The door's own configuration, its log switched on.
void configure(const Scratch& node, const std::string& name = "skrivel.cfg") {
    node.write(name, crlf_lines(DoorSetup{}.config));
}

Ran wall_tool(const Scratch& node, std::vector<std::string> args, const RunOptions& options = {}) {
    args.insert(args.begin(), SKRIVEL_WALL_BINARY);
    return run_program(node, args, options);
}

// What a Python checker in this folder makes of the tool's output.
Ran parsed(const Scratch& node, const std::string& checker, const std::string& output,
           const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(SKRIVEL_SOURCE_DIR) + "/tests/e2e/" + checker};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.input = output;
    options.as_tester = true;
    return run_program(node, argv, options);
}

// The lines of a text, LF or CR LF ending each.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start - (nl > start && text[nl - 1] == '\r')));
    return lines;
}

TEST(WallTool, ListStartsWithTheNewest) {
    Scratch node;
    configure(node);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("ring position " + std::to_string(k));
        node.write("skrivel.dat", full_wall(k));
        std::vector<std::string> expected;
        for (int n = 1; n <= 9; ++n)
            expected.push_back(std::to_string(n) + " " + FULL_WALL_SLOTS[(k + 9 - n) % 9]);
        const Ran ran = wall_tool(node, {"skrivel.cfg"});
        EXPECT_EQ(ran.exit_code, 0);
        EXPECT_EQ(lines_of(ran.out), expected);
        EXPECT_EQ(ran.err, "");
    }
    const struct {
        const char* name;
        std::string dat;
        std::string listed;
    } cases[] = {
        {"a filling wall", wall_file({"first", "second", "third"}), "1 third\n2 second\n3 first\n"},
        {"an empty wall", "00", ""},
        {"codes out, code page 437 in UTF-8", wall_file({"@X1EHello \x82t\xE9"}), "1 Hello \u00E9t\u0398\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node.write("skrivel.dat", c.dat);
        const Ran ran = wall_tool(node, {"skrivel.cfg", "list"});
        EXPECT_EQ(ran.exit_code, 0);
        EXPECT_EQ(ran.out, c.listed);
    }
    node.write("skrivel.dat", wall_file({"@X1EHello"}));
    EXPECT_EQ(wall_tool(node, {"--raw", "skrivel.cfg"}).out, "1 @X1EHello\n");

    // From anywhere, naming the door's directory.
    node.make_dir("elsewhere");
    RunOptions elsewhere;
    elsewhere.dir = "elsewhere";
    EXPECT_EQ(wall_tool(node, {"-C", node.path(), "skrivel.cfg"}, elsewhere).out, "1 Hello\n");
}

TEST(WallTool, AMissingWallIsAnErrorAndStaysMissing) {
    Scratch node;
    configure(node);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"skrivel.cfg"},
                                                 {"skrivel.cfg", "remove", "1"},
                                                 {"skrivel.cfg", "export", "json"}}) {
        SCOPED_TRACE(args.back());
        const Ran ran = wall_tool(node, args);
        EXPECT_EQ(ran.exit_code, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, "skrivel-wall: no wall here: skrivel.dat is missing\n");
        EXPECT_FALSE(node.exists("skrivel.dat"));
    }
}

TEST(WallTool, CommandLine) {
    Scratch node;
    configure(node);
    configure(node, "-odd.cfg");
    node.write("skrivel.dat", wall_file({"a", "b"}));
    const std::string usage_start = "Usage: skrivel-wall [OPTION]... CONFIG-FILE [COMMAND]\n";
    const std::string version = "skrivel-wall " SKRIVEL_VERSION "\n" SKRIVEL_COPYRIGHT;
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string out;   // "Usage:" stands for the whole help text
        std::string err;
    } cases[] = {
        {{"--help"}, 0, "Usage:", ""},
        {{"-h"}, 0, "Usage:", ""},
        {{"--version"}, 0, version, ""},
        {{"-V"}, 0, version, ""},
        {{"--raw", "--help"}, 0, "Usage:", ""},
        {{}, 2, "", "skrivel-wall: no configuration file named (see skrivel-wall --help)\n"},
        {{"-x", "skrivel.cfg"}, 2, "", "skrivel-wall: unknown option '-x' (see skrivel-wall --help)\n"},
        {{"--list", "skrivel.cfg"}, 2, "", "skrivel-wall: unknown option '--list' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "show"}, 2, "", "skrivel-wall: unknown command 'show' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "export", "xml"}, 2, "", "skrivel-wall: unknown export format 'xml' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "export"}, 2, "", "skrivel-wall: export needs a format: json or html (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "remove"}, 2, "", "skrivel-wall: remove needs the number of a OneLiner (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "remove", "two"}, 2, "", "skrivel-wall: not a number: 'two' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "remove", "1x"}, 2, "", "skrivel-wall: not a number: '1x' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "list", "all"}, 2, "", "skrivel-wall: unexpected argument 'all' (see skrivel-wall --help)\n"},
        {{"skrivel.cfg", "--help"}, 2, "", "skrivel-wall: unknown command '--help' (see skrivel-wall --help)\n"},
        {{"--raw", "skrivel.cfg", "export", "json"}, 2, "", "skrivel-wall: --raw goes with list and remove only (see skrivel-wall --help)\n"},
        {{"--fragment", "skrivel.cfg"}, 2, "", "skrivel-wall: --fragment goes with export html only (see skrivel-wall --help)\n"},
        {{"-C"}, 2, "", "skrivel-wall: -C needs a directory (see skrivel-wall --help)\n"},
        {{"-C", "nowhere", "skrivel.cfg"}, 1, "", "skrivel-wall: cannot change to the directory nowhere: No such file or directory\n"},
        {{"nothing.cfg"}, 1, "", "skrivel-wall: cannot open the configuration file nothing.cfg: No such file or directory\n"},
        {{"skrivel.cfg", "remove", "3"}, 1, "", "skrivel-wall: no OneLiner 3: the wall holds 2\n"},
        {{"--", "-odd.cfg", "list"}, 0, "1 b\n2 a\n", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Ran ran = wall_tool(node, c.args);
        EXPECT_EQ(ran.exit_code, c.exit_code);
        if (c.out == "Usage:") EXPECT_EQ(ran.out.substr(0, usage_start.size()), usage_start);
        else EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
    }
    EXPECT_EQ(node.read("skrivel.dat"), wall_file({"a", "b"}));
}

TEST(WallTool, RemoveTakesOffTheOneListedAndLogsIt) {
    Scratch node;
    configure(node);
    node.write("skrivel.dat", full_wall(3));   // newest s2, s1, s0, s8, ...
    node.write("skrivel.log", "earlier\r\n");
    const Ran ran = wall_tool(node, {"skrivel.cfg", "remove", "4"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.out, "Removed OneLiner 4: s8\n");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(node.read("skrivel.dat"), "80\r\ns3\r\ns4\r\ns5\r\ns6\r\ns7\r\ns0\r\ns1\r\ns2");
    EXPECT_EQ(node.read("skrivel.log"), "earlier\r\n" + RULE + "\r\nRemoved by the sysop:\r\ns8\r\n");
    EXPECT_EQ(wall_tool(node, {"skrivel.cfg"}).out, "1 s2\n2 s1\n3 s0\n4 s7\n5 s6\n6 s5\n7 s4\n8 s3\n");

    for (const char* n : {"9", "0", "-1", "99999999999999999999"}) {
        SCOPED_TRACE(n);
        const Ran outside = wall_tool(node, {"skrivel.cfg", "remove", n});
        EXPECT_EQ(outside.exit_code, 1);
        EXPECT_EQ(outside.err, std::string("skrivel-wall: no OneLiner ") + n + ": the wall holds 8\n");
    }
    EXPECT_EQ(node.read("skrivel.dat"), "80\r\ns3\r\ns4\r\ns5\r\ns6\r\ns7\r\ns0\r\ns1\r\ns2");
    EXPECT_EQ(lines_of(node.read("skrivel.log")).size(), 4u) << "nothing more logged";
}

// The PC colour of a cell's background, as pc_colour gives its foreground.
int pc_background(const VtermCell& cell) {
    static const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return cell.bg >= 0 && cell.bg < 8 ? pc_of_ansi[cell.bg] : 0;
}

TEST(WallTool, OnATerminalTheCodesAreColoursAndNoByteIsAControl) {
    Scratch node;
    configure(node);
    // An escape sequence written into the file by hand stays text.
    node.write("skrivel.dat", wall_file({"plain", "@X1EHello @X8Fblink \x01\x1b[2J"}));
    RunOptions terminal;
    terminal.terminal = true;
    const Ran ran = wall_tool(node, {"skrivel.cfg"}, terminal);
    ASSERT_EQ(ran.exit_code, 0);
    VtermScreen screen;
    screen.feed(ran.out);
    EXPECT_EQ(screen.row_text(1), "1 Hello blink \u263A\u2190[2J");
    EXPECT_EQ(screen.row_text(2), "2 plain");
    const struct {
        int row, col;
        int fg, bg;
        bool blink;
    } cells[] = {
        {1, 3, 14, 1, false},   // Hello: yellow on blue
        {1, 9, 15, 0, true},    // blink: bright white, blinking
        {1, 15, 15, 0, true},   // the smiling face, still in that colour
        {2, 3, 11, 0, false},   // no codes: light cyan on black
    };
    for (const auto& c : cells) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.col));
        const VtermCell cell = screen.cell(c.row, c.col);
        EXPECT_EQ(pc_colour(cell), c.fg);
        EXPECT_EQ(pc_background(cell), c.bg);
        EXPECT_EQ(cell.blink, c.blink);
    }
    EXPECT_EQ(screen.cell(1, 1).fg, -1) << "the number in the terminal's own colours";

    const Ran piped = wall_tool(node, {"skrivel.cfg"});
    EXPECT_EQ(piped.out, "1 Hello blink \u263A\u2190[2J\n2 plain\n");
}

// What remove took off the wall, printed as list printed it a moment before.
TEST(WallTool, RemovePrintsTheOneLinerAsListDoes) {
    Scratch node;
    configure(node);
    const std::string wall = wall_file({"plain", "@X1EHello @X8Fblink"});
    RunOptions terminal;
    terminal.terminal = true;
    node.write("skrivel.dat", wall);
    VtermScreen listed, removed;
    listed.feed(wall_tool(node, {"skrivel.cfg"}, terminal).out);
    const Ran ran = wall_tool(node, {"skrivel.cfg", "remove", "1"}, terminal);
    ASSERT_EQ(ran.exit_code, 0);
    removed.feed(ran.out);
    EXPECT_EQ(removed.row_text(1), "Removed OneLiner 1: Hello blink");
    const int shift = static_cast<int>(std::string("Removed OneLiner 1: ").size()) - 2;
    for (int col = 3; col <= 13; ++col) {
        SCOPED_TRACE("column " + std::to_string(col));
        const VtermCell was = listed.cell(1, col), now = removed.cell(1, col + shift);
        EXPECT_EQ(pc_colour(now), pc_colour(was));
        EXPECT_EQ(pc_background(now), pc_background(was));
        EXPECT_EQ(now.blink, was.blink);
    }
    const struct {
        std::vector<std::string> options;
        std::string printed;
    } piped[] = {
        {{}, "Removed OneLiner 1: Hello blink\n"},
        {{"--raw"}, "Removed OneLiner 1: @X1EHello @X8Fblink\n"},
    };
    for (const auto& c : piped) {
        SCOPED_TRACE(c.printed);
        node.write("skrivel.dat", wall);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"skrivel.cfg", "remove", "1"});
        EXPECT_EQ(wall_tool(node, args).out, c.printed);
    }
}

TEST(WallTool, JsonReadByAJsonParser) {
    Scratch node;
    configure(node);
    node.write("skrivel.dat", wall_file({"", "plain", "@X1EHi@X8Fblink", "\"quoted\" back\\slash <b>&",
                                         "caf\x82 \x01", "cut @X4", "@X1e@XZZsmall"}));
    const Ran ran = wall_tool(node, {"skrivel.cfg", "export", "json"});
    ASSERT_EQ(ran.exit_code, 0);
    const Ran json = parsed(node, "wall_json.py", ran.out);
    ASSERT_EQ(json.exit_code, 0) << json.err << ran.out;
    EXPECT_EQ(
        lines_of(json.out),
        (std::vector<std::string>{
            "@X1e@XZZsmall\tsmall\t11/1:small",
            "cut @X4\tcut \t11/0:cut ",
            "caf\u00E9 \u263A\tcaf\u00E9 \u263A\t11/0:caf\u00E9 \u263A",
            "\"quoted\" back\\slash <b>&\t\"quoted\" back\\slash <b>&\t11/0:\"quoted\" back\\slash <b>&",
            "@X1EHi@X8Fblink\tHiblink\t14/1:Hi|15/0*:blink",
            "plain\tplain\t11/0:plain",
            "\t\t",
        }));

    node.write("skrivel.dat", "00");
    const Ran empty = wall_tool(node, {"skrivel.cfg", "export", "json"});
    EXPECT_EQ(parsed(node, "wall_json.py", empty.out).exit_code, 0);
    EXPECT_EQ(empty.out, "[]\n");
}

TEST(WallTool, HtmlReadByAnHtmlParserShowsMarkupAsText) {
    Scratch node;
    configure(node);
    node.write("skrivel.dat", wall_file({"@X0C<script>alert(1)</script> & \x82", "x\"><i>"}));
    const Ran page = wall_tool(node, {"skrivel.cfg", "export", "html"});
    ASSERT_EQ(page.exit_code, 0);
    const std::vector<std::string> shown = {"fg11 bg0:x\"><i>",
                                            "fg12 bg0:<script>alert(1)</script> & \u00E9"};
    const Ran read = parsed(node, "wall_html.py", page.out);
    ASSERT_EQ(read.exit_code, 0) << read.err << page.out;
    EXPECT_EQ(lines_of(read.out), shown);

    const Ran fragment = wall_tool(node, {"--fragment", "skrivel.cfg", "export", "html"});
    ASSERT_EQ(fragment.exit_code, 0);
    const Ran read_fragment = parsed(node, "wall_html.py", fragment.out, {"fragment"});
    ASSERT_EQ(read_fragment.exit_code, 0) << read_fragment.err << fragment.out;
    EXPECT_EQ(lines_of(read_fragment.out), shown);
}

TEST(WallTool, HtmlColoursAreClassesOfThePcPalette) {
    // Nine, to fit one wall.
    const struct {
        const char* oneliner;
        const char* classes;
    } cases[] = {
        {"x", "fg11 bg0"},     {"@X1Ex", "fg14 bg1"},       {"@X0Cx", "fg12 bg0"},
        {"@X70x", "fg0 bg7"},  {"@X8Fx", "fg15 bg0 blink"}, {"@XF0x", "fg0 bg7 blink"},
        {"@X1ex", "fg11 bg1"}, {"@XZ6x", "fg6 bg0"},        {"@X1E@X2Fx", "fg15 bg2"},
    };
    Scratch node;
    configure(node);
    std::vector<std::string> oneliners, expected;
    for (const auto& c : cases) {
        oneliners.insert(oneliners.begin(), c.oneliner);   // the first case the newest
        expected.push_back(std::string(c.classes) + ":x");
    }
    node.write("skrivel.dat", wall_file(oneliners));
    const Ran page = wall_tool(node, {"skrivel.cfg", "export", "html"});
    const Ran read = parsed(node, "wall_html.py", page.out);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(lines_of(read.out), expected);
    for (const char* rule :
         {".fg6 { color: #aa5500; }", ".fg14 { color: #ffff55; }", ".fg8 { color: #555555; }",
          ".bg1 { background-color: #0000aa; }", ".blink { animation:"})
        EXPECT_NE(page.out.find(rule), std::string::npos) << rule;
}

// The save's lock, held by the test for long enough that the two doors and
// the tool all ask for it meanwhile (each waits up to ten seconds for it),
// so that they meet at the lock and take it in whatever order they come.
constexpr int MEETING_MS = 500;

void hold_lock_while_they_meet(const std::string& path, std::thread& releaser) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        ADD_FAILURE() << "cannot lock " << path;
        return;
    }
    releaser = std::thread([fd] {
        usleep(MEETING_MS * 1000);
        close(fd);
    });
}

// The sysop removes while two callers save: the lock puts the three in one
// order, and the log tells it.  Replaying the log from the wall before
// must give the wall after, every round.
TEST(WallTool, RemovingWhileTwoDoorsSaveLosesNothing) {
    Scratch node;
    configure(node);
    std::vector<std::string> wall = {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"};   // oldest first
    node.write("skrivel.dat", wall_file(wall));
    size_t logged = 0;
    std::set<std::string> orders;
    Doors ended;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int n = 1 + round % 3;
        Doors doors;
        ASSERT_EQ(start_callers(node, {"ANNE NODE", "BOB NODE"}, doors), "");
        const std::string a = "round " + std::to_string(round) + " from Anne";
        const std::string b = "round " + std::to_string(round) + " from Bob";
        Ran removal;
        std::thread sysop, releaser;
        const std::string posted = post_all(doors, {a, b}, [&] {
            hold_lock_while_they_meet(node.at("skrivel.dat"), releaser);
            sysop = std::thread([&] {
                removal = wall_tool(node, {"skrivel.cfg", "remove", std::to_string(n)});
            });
        });
        if (sysop.joinable()) sysop.join();
        if (releaser.joinable()) releaser.join();
        ASSERT_EQ(posted, "");
        ASSERT_EQ(removal.exit_code, 0) << removal.err;

        const std::vector<std::string> log = lines_of(node.read("skrivel.log"));
        ASSERT_EQ(log.size(), logged + 9) << "three records this round";
        std::vector<std::string> saved;
        std::string order;
        for (size_t i = logged; i < log.size(); i += 3) {
            ASSERT_EQ(log[i], RULE);
            const std::string& text = log[i + 2];
            if (log[i + 1] == "Removed by the sysop:") {
                order += "R";
                ASSERT_GE(wall.size(), static_cast<size_t>(n));
                EXPECT_EQ(wall[wall.size() - n], text) << "the one removed was number " << n << " then";
                EXPECT_EQ(removal.out, "Removed OneLiner " + std::to_string(n) + ": " + text + "\n");
                wall.erase(wall.end() - n);
            } else {
                order += "S";
                saved.push_back(text);
                wall.push_back(text);
                if (wall.size() > 9) wall.erase(wall.begin());
            }
        }
        orders.insert(order);
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, (std::vector<std::string>{a, b})) << "each save logged once";
        ASSERT_EQ(wall_oneliners(node.read("skrivel.dat")), wall);
        logged = log.size();
        for (auto& d : doors) ended.push_back(std::move(d));
    }
    for (auto& d : ended) EXPECT_EQ(d->wait_exit(), 0);
    // Which orders the lock gave, removal R and saves S, for whoever reads the report.
    testing::Test::RecordProperty("orders", testing::PrintToString(orders));
}

// A sysop who runs the tool as root must not take the wall away from the
// BBS's user, under whom the doors save.
TEST(WallTool, ARemovalByRootLeavesTheFileToTheDoorsUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Scratch node;
    configure(node);
    node.write("skrivel.dat", wall_file({"a", "b"}));
    struct stat before {};
    ASSERT_EQ(stat(node.at("skrivel.dat").c_str(), &before), 0);
    RunOptions as_root;
    as_root.as_tester = true;
    ASSERT_EQ(wall_tool(node, {"skrivel.cfg", "remove", "1"}, as_root).exit_code, 0);
    struct stat after {};
    ASSERT_EQ(stat(node.at("skrivel.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);

    Door door(node);
    ASSERT_EQ(post_oneliner(door, "after the sysop"), "");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), (std::vector<std::string>{"a", "after the sysop"}));
}

// The BBS's user owns the door's directory and links the wall and the log
// to root's files: root's tool reads neither into a page nor writes to
// either.
TEST(WallTool, RootFollowsNoLinkOfTheBbsUsersMaking) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    char pattern[] = "/tmp/root_files.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root_dir = pattern;
    const std::string secret = root_dir + "/secret", record = root_dir + "/record";
    std::ofstream(secret) << "10\r\nroot's secret";
    std::ofstream(record) << "root's record\n";
    chmod(secret.c_str(), 0600);
    chmod(record.c_str(), 0600);
    Scratch node;
    configure(node);
    for (const auto& [name, target] : {std::pair{"skrivel.dat", secret}, std::pair{"skrivel.log", record}}) {
        ASSERT_EQ(symlink(target.c_str(), node.at(name).c_str()), 0);
        ASSERT_EQ(lchown(node.at(name).c_str(), door_user_uid(), door_user_gid()), 0);
    }
    RunOptions as_root;
    as_root.as_tester = true;
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"skrivel.cfg", "remove", "1"},
         "skrivel-wall: skrivel.dat could not be rewritten (a link another user made is not followed); the "
         "wall is unchanged\n"},
        {{"skrivel.cfg", "export", "html"},
         "skrivel-wall: cannot read skrivel.dat: a link another user made is not followed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Ran ran = wall_tool(node, c.args, as_root);
        EXPECT_EQ(ran.exit_code, 1);
        EXPECT_EQ(ran.err, c.err);
        EXPECT_EQ(ran.out.find("secret"), std::string::npos);
    }
    std::ifstream in_secret(secret), in_record(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in_secret), {}), "10\r\nroot's secret");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in_record), {}), "root's record\n");
    std::filesystem::remove_all(root_dir);
}

// A removal that was done says so in its exit code, even when its report
// cannot be written: a retry would take off the next OneLiner.
TEST(WallTool, ARemovalDoneIsExitZeroEvenWhenItsReportIsLost) {
    Scratch node;
    configure(node);
    node.write("skrivel.dat", wall_file({"a", "b"}));
    RunOptions full;
    full.stdout_path = "/dev/full";
    const Ran ran = wall_tool(node, {"skrivel.cfg", "remove", "1"}, full);
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(ran.err,
              "skrivel-wall: cannot write the output\nskrivel-wall: OneLiner 1 was removed all the same\n");
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), (std::vector<std::string>{"a"}));
    // One not done is never 0, however its report goes.
    EXPECT_EQ(wall_tool(node, {"skrivel.cfg", "remove", "5"}, full).exit_code, 1);
}

}   // namespace
