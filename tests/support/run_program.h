// run_program.h - a program run to its end with its standard output and
// standard error caught, for the tests of a command line.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exit_code = -1;   // 128 + the signal when one ended it
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs argv[0] with argv in `dir`, standard input /dev/null, and waits for
// its end (killed after 10 s, exit code -1).
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& dir = ".");
