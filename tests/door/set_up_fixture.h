// set_up_fixture.h - the door's start-up on the fake host: a scratch
// directory that is the current directory, the drop files under fixtures/,
// and the fatal start-up paths run as death tests.
#pragma once

#include "comm/com.h"
#include "door/door_internal.h"
#include "tests/support/current_scratch.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_host.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace set_up_test {

// One realistic drop file per BBS type, as plain files beside this header;
// DOOR32 has one per comm type, telnet in its own folder, local and serial
// below it.
inline std::string fixtures_dir() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/fixtures";
}

// The lines of a fixture without their CR LF, to change one and write it back.
inline std::vector<std::string> fixture_lines(const std::string& type, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(fixtures_dir() + "/" + type + "/" + name));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string dos_text(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) s += line + "\r\n";
    return s;
}

// Every field, so that a comparison shows any field a reader should not touch.
inline std::string describe(const DoorInfo& d) {
    std::ostringstream s;
    s << "user_name=" << d.user_name << "|first_name=" << d.first_name << "|door_name=" << d.door_name
      << "|location=" << d.location << "|phone=" << d.phone << "|bbs_name=" << d.bbs_name
      << "|config_line4=" << d.config_line4 << "|alias=" << d.alias << "|graphics=" << d.graphics
      << "|security_level=" << d.security_level << "|time_limit=" << d.time_limit << "|node=" << d.node
      << "|error_correcting=" << d.error_correcting << "|baud=" << d.baud << "|locked_baud=" << d.locked_baud
      << "|irq=" << d.irq << "|drop_path=" << d.drop_path << "|com_port=" << d.com_port
      << "|entry=" << d.entry_hour << ":" << d.entry_minute << ":" << d.entry_second;
    return s.str();
}

// The bytes the door printed on standard output before it ended with `code`
// (anything written there by the test's own exit handlers included).
inline std::string exit_output(const std::function<void()>& body, int code) {
    // One file per test process: ctest runs the tests side by side.
    std::string path = ::testing::TempDir() + "skrivel_set_up_stdout." + std::to_string(getpid());
    std::remove(path.c_str());
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
            body();
        },
        ::testing::ExitedWithCode(code), "");
    std::string text = read_file(path);
    std::remove(path.c_str());
    return text;
}

inline std::string fatal_output(const std::function<void()>& body) { return exit_output(body, 1); }

// A fresh machine and DoorInfo, with a scratch directory as the current one.
class SetUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        com_close();   // a port left open takes no line
        reset_layers();
        scratch_.emplace("skrivel-setup");
    }
    void TearDown() override { scratch_.reset(); }

    // Copies the drop files of every BBS type into one directory of the
    // scratch, as a node directory that several BBS programs share.
    void copy_all_fixtures(const std::string& dir) {
        std::string cmd = "mkdir -p '" + dir + "' && find '" + fixtures_dir() +
                          "' -mindepth 2 -maxdepth 2 -type f -name '[A-Z]*' -exec cp -t '" + dir + "' {} +";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // The command line the BBS gives; the door upper-cases its words in place.
    void command_line(std::vector<std::string> args) {
        args_ = std::move(args);
        argv_.clear();
        for (std::string& a : args_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        door_argc = static_cast<int>(args_.size());
        door_argv = argv_.data();
    }

    std::optional<CurrentScratch> scratch_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

}   // namespace set_up_test
