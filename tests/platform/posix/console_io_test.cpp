// Standard input of the local logon, and the sysop's drop to the shell.
#include "platform/host.h"
#include "tests/support/file_bytes.h"
#include "tests/platform/posix/terminal_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Standard input replaced by a pipe for the length of a test.
class PipedStdin {
public:
    PipedStdin() {
        if (pipe(fds_) != 0) std::abort();
        saved_ = dup(STDIN_FILENO);
        dup2(fds_[0], STDIN_FILENO);
    }
    ~PipedStdin() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        close(fds_[0]);
        close_writer();
    }
    void write_text(const std::string& text) {
        [[maybe_unused]] ssize_t n = write(fds_[1], text.data(), text.size());
    }
    void close_writer() {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

struct LineCase {
    const char* name;
    const char* input;
    size_t size;
    std::vector<std::string> lines;   // then the end of input
};

const LineCase LINES[] = {
    {"lines without their line ends", "John Doe\nsecond\n", 81, {"John Doe", "second"}},
    {"CR LF ends a line", "John Doe\r\n", 81, {"John Doe"}},
    {"an empty line", "\n", 81, {""}},
    {"a last line without line end", "tail", 81, {"tail"}},
    {"over-long line cut, its rest dropped", "abcdefgh\nxy\n", 4, {"abc", "xy"}},
    {"nothing at all", "", 81, {}},
};

TEST(StdinReadLine, ReadsLinesLikeFgetsWithoutTheLineEnd) {
    for (const LineCase& c : LINES) {
        PipedStdin in;
        in.write_text(c.input);
        in.close_writer();
        char buf[81];
        for (const std::string& want : c.lines) {
            ASSERT_TRUE(host_stdin_read_line(buf, c.size)) << c.name;
            EXPECT_EQ(std::string(buf), want) << c.name;
        }
        EXPECT_FALSE(host_stdin_read_line(buf, c.size)) << c.name;
    }
}

// A signal that is not the door's own does not end the read.
TEST(StdinReadLine, OtherSignalsDoNotInterruptTheLine) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old);
    PipedStdin in;
    pthread_t reader = pthread_self();
    std::thread other([&] {
        usleep(20000);
        pthread_kill(reader, SIGUSR1);
        usleep(20000);
        in.write_text("Jane\n");
    });
    char buf[81] = "";
    bool got = host_stdin_read_line(buf, sizeof buf);
    other.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(got);
    EXPECT_STREQ(buf, "Jane");
}

TEST(StdinReadLine, TerminateDuringTheReadEndsTheDoor) {
    EXPECT_EXIT(
        {
            PipedStdin in;
            pthread_t reader = pthread_self();
            std::thread other([reader] {
                usleep(20000);
                pthread_kill(reader, SIGTERM);
            });
            other.detach();
            char buf[81];
            host_stdin_read_line(buf, sizeof buf);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// The shell gets the terminal in its ordinary modes, no arguments and the
// door's environment; the door's screen comes back whole afterwards.
TEST(RunShell, RunsTheShellAndRepaintsTheScreenAfterIt) {
    char dir[] = "/tmp/skrivel-shell-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/shell";
    std::string report = std::string(dir) + "/report";
    {
        std::ofstream f(script);
        // Ctrl-C at the shell is the shell's: a SIGINT to the door must not
        // end it afterwards.
        f << "#!/bin/sh\n"
             "tty=no; test -t 0 && tty=yes\n"
             "echo \"$# $tty $SKRIVEL_TEST_MARK\" > "
          << report
          << "\n"
             "printf '\\033[2Jshell was here'\n"
             "kill -INT $PPID\n";
    }
    chmod(script.c_str(), 0755);
    setenv("SKRIVEL_TEST_MARK", "from-the-door", 1);
    setenv("SHELL", script.c_str(), 1);
    TerminalChild child("xterm-256color", [] {
        const char* text = "A wall of text";
        for (int i = 0; text[i]; ++i) {
            host_video_memory(0xB800)[(4 * 80 + i) * 2] = static_cast<uint8_t>(text[i]);
            host_video_memory(0xB800)[(4 * 80 + i) * 2 + 1] = 0x1E;
        }
        host_kbd_key_waiting();
        child_mark("drawn");
        host_stdout_write("Type EXIT to return\n");
        child_report(host_run_shell());
        posix_signals_check();
        child_report(1);
        child_mark("back");
        setenv("SHELL", "/nonexistent/shell", 1);
        child_report(host_run_shell());
    });
    unsetenv("SHELL");
    ASSERT_TRUE(child.wait_mark("drawn"));
    uint16_t started = 0, alive = 0, missing = 9;
    ASSERT_TRUE(child.read_report(&started));
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(child.read_report(&alive)) << "the door ended on the shell's Ctrl-C";
    ASSERT_TRUE(child.wait_mark("back"));
    EXPECT_FALSE(child.screen.contains("shell was here"));
    EXPECT_FALSE(child.screen.contains("Type EXIT"));
    EXPECT_EQ(child.screen.row_text(5), "A wall of text");
    EXPECT_EQ(child.screen.cell(5, 1).fg, 11);
    EXPECT_EQ(read_file(report), "0 yes from-the-door\n");
    ASSERT_TRUE(child.read_report(&missing));
    EXPECT_EQ(missing, 0) << "a shell that cannot be started";
    EXPECT_EQ(child.wait_exit(), 0);
    unlink(report.c_str());
    unlink(script.c_str());
    rmdir(dir);
}

// The door's messages are code page 437: a terminal is shown the PC's
// glyphs, while redirected output keeps the door's own bytes.
TEST(StdoutWrite, CodePage437GoesToATerminalAsItsGlyphs) {
    const char* message = "\xfe Local Logon \xc9\xcd\xbb \x9b\n";
    TerminalChild on_terminal("xterm-256color", [message] { host_stdout_write(message); });
    EXPECT_EQ(on_terminal.wait_exit(), 0);
    EXPECT_EQ(on_terminal.output, "\xe2\x96\xa0 Local Logon \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xc2\xa2\n");

    TerminalChild on_pipe(
        "xterm-256color", [message] { host_stdout_write(message); }, false);
    EXPECT_EQ(on_pipe.wait_exit(), 0);
    EXPECT_EQ(on_pipe.output, message);
}

}   // namespace
