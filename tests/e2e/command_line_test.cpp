// The options in front of the configuration file, as a sysop at a shell
// meets them.
#include <gtest/gtest.h>

#include "tests/support/door_run.h"
#include "release.h"

namespace {

TEST(CommandLine, OptionsAnswerOnTheirStreamsWithTheirExitCodes) {
    // clang-format off
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char* out_begins;   // standard output starts with it ("" exactly empty)
        const char* err_holds;    // standard error holds it ("" exactly empty)
    } cases[] = {
        {{"--help"}, 0, "Usage: skrivel [OPTION]... CONFIG-FILE [LOCAL | STDIO | IRQ]\n", ""},
        {{"-h"}, 0, "Usage: skrivel [OPTION]... CONFIG-FILE [LOCAL | STDIO | IRQ]\n", ""},
        {{"--version"}, 0, "skrivel 2.1\n", ""},
        {{"-V"}, 0, "skrivel 2.1\n", ""},
        {{"--frobnicate"}, 2, "", "unknown option: --frobnicate"},
        {{"-x", "skrivel.cfg"}, 2, "", "unknown option: -x"},
        {{"-hV"}, 2, "", "unknown option: -hV"},
        {{"-"}, 2, "", "unknown option: -"},
        {{"--help=me"}, 2, "", "option takes no value: --help=me"},
        {{"--no-sysop-screen=yes"}, 2, "", "option takes no value: --no-sysop-screen=yes"},
        {{"--drop-dir"}, 2, "", "option needs =VALUE: --drop-dir"},
        {{"--drop-file=", "skrivel.cfg"}, 2, "", "option needs =VALUE: --drop-file="},
        {{"--drop-dir=a", "--drop-file=b", "skrivel.cfg"}, 2, "", "give one of them: --drop-dir, --drop-file"},
        {{"-C"}, 2, "", "option needs a value: -C"},
        {{"--directory="}, 2, "", "option needs =VALUE: --directory="},
        {{"--caller-name=alias", "skrivel.cfg"}, 1, "\xfe ERROR: Invalid caller name alias, give real or handle!\a\a\n", ""},
        {{"--", "-odd.cfg"}, 1, "\xfe ERROR: Unable to open file: -ODD.CFG!\a\a\n", ""},
    };
    // clang-format on
    Scratch dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> argv = {SKRIVEL_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Ran run = run_program(dir, argv);
        EXPECT_EQ(run.exit_code, c.exit_code);
        if (*c.out_begins == '\0') EXPECT_EQ(run.out, "");
        else EXPECT_EQ(run.out.substr(0, std::string(c.out_begins).size()), c.out_begins);
        if (*c.err_holds == '\0') {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err_holds), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
        }
    }
}

TEST(CommandLine, HelpNamesTheArgumentsTheOptionsAndWhereToReadMore) {
    Scratch dir;
    Ran run = run_program(dir, {SKRIVEL_BINARY, "--help"});
    for (const char* text : {"CONFIG-FILE", "LOCAL", "STDIO", "IRQ", "-h, --help", "-V, --version",
                             "--drop-dir=DIR", "--drop-file=PATH", "--no-sysop-screen", "  --  ",
                             "man skrivel", "README.md", "installed in\n" SKRIVEL_DOC_DIR ".\n"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Both programs name their version, their copyright and their licence.
TEST(CommandLine, VersionNamesTheCopyrightAndTheLicence) {
    Scratch dir;
    for (const char* program : {SKRIVEL_BINARY, SKRIVEL_WALL_BINARY}) {
        Ran run = run_program(dir, {program, "--version"});
        EXPECT_EQ(run.exit_code, 0) << program;
        EXPECT_NE(run.out.find(" " SKRIVEL_VERSION "\nCopyright (c) 2026-2027 The Skrivel developers\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("MIT licence: see LICENSE in " SKRIVEL_DOC_DIR), std::string::npos) << run.out;
    }
}

// Options are taken out before the door reads its arguments: the second
// argument keeps its meaning behind them.
TEST(CommandLine, ArgumentsBehindTheOptionsKeepTheirMeaning) {
    Scratch node;
    DoorSetup setup;
    setup.options = {"--"};
    setup.args = {"16"};
    setup.capture_stdout = true;
    Door door(node, setup);
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(door.stdout_bytes, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\n");
}

}   // namespace
