// The UART model over a line the BBS gives the door: its standard input and
// output, or an inherited descriptor.  Each door runs in a child process; the
// test is the caller on the other end.
#include "comm/com.h"
#include "door/door_info.h"
#include "platform/host.h"
#include "platform/uart_registers.h"
#include "tests/support/forked_door.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(GivenLine, OnlyADescriptorOfTheRightKindIsTaken) {
    PtyPair pty;
    int connected[2], pipe_fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, connected), 0);
    ASSERT_EQ(pipe(pipe_fds), 0);
    int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    int datagrams[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
    int closed = dup(pipe_fds[0]);
    close(closed);

    const struct {
        const char* what;
        HostLine line;
        int fd;
        bool taken;
    } cases[] = {
        {"a terminal as a serial line", HostLine::serial, pty.slave, true},
        {"a connected stream socket as telnet", HostLine::telnet, connected[1], true},
        {"a socket as a serial line", HostLine::serial, connected[1], false},
        {"a terminal as telnet", HostLine::telnet, pty.slave, false},
        {"a pipe as telnet", HostLine::telnet, pipe_fds[0], false},
        {"a pipe as a serial line", HostLine::serial, pipe_fds[0], false},
        {"a socket never connected", HostLine::telnet, unconnected, false},
        {"a datagram socket", HostLine::telnet, datagrams[0], false},
        {"a closed descriptor", HostLine::telnet, closed, false},
        {"a negative handle", HostLine::serial, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A child each: a line taken stays chosen for the process.
        pid_t door = fork_door([&c] { return host_uart_use_line(COM1, c.line, c.fd) ? 0 : 1; });
        EXPECT_EQ(exit_code(door), c.taken ? 0 : 1);
    }
    for (int fd :
         {connected[0], connected[1], pipe_fds[0], pipe_fds[1], unconnected, datagrams[0], datagrams[1]})
        close(fd);
}

TEST(GivenLine, LineIsChosenOnlyBeforeThePortOpens) {
    PtyPair pty;
    pid_t door = fork_door([&pty] {
        if (!host_uart_use_line(COM1, HostLine::serial, pty.slave)) return 1;
        return run_on_com1([&pty] { return host_uart_use_line(COM1, HostLine::serial, pty.slave) ? 2 : 0; });
    });
    EXPECT_EQ(exit_code(door), 0);
}

class HandedOverTerminal : public ::testing::Test {
protected:
    PtyPair pty;
    termios cooked{};

    // The BBS's pseudo-terminal as it hands it over: cooked and echoing.
    void SetUp() override {
        ASSERT_EQ(tcgetattr(pty.slave, &cooked), 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_oflag |= OPOST | ONLCR;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &cooked), 0);
    }

    pid_t start_door(const std::function<int()>& body) {
        const int slave = pty.slave;
        return fork_door([slave, &body] {
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            host_stdio_is_caller();
            if (!host_uart_use_line(COM1, HostLine::stdio, -1)) return 90;
            return run_on_com1(body);
        });
    }
};

TEST_F(HandedOverTerminal, BytesGoBothWaysRawAndTheTerminalIsPutBack) {
    const int slave = pty.slave;
    pid_t door = start_door([slave] {
        termios t{};
        tcgetattr(slave, &t);
        bool raw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
        com_put_string("ready\n");
        if (bytes_until('.') != "\x03key\r") return 2;
        com_put_byte(0xFE);
        return raw ? 0 : 1;
    });
    EXPECT_EQ(receive_from(pty.master, 5000, "ready\n"), "ready\n");   // no CR added
    pty.send("\x03key\r.");                                            // Ctrl-C is a key
    EXPECT_EQ(receive_from(pty.master, 5000, "\xfe"), "\xfe");
    EXPECT_EQ(exit_code(door), 0);

    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), ICANON | ECHO | ISIG);
    EXPECT_EQ(after.c_oflag & (OPOST | ONLCR), OPOST | ONLCR);
    EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

// The terminal goes back as found only over the door's own settings: what
// another program sharing it set meanwhile stays.
TEST_F(HandedOverTerminal, SettingsChangedByAnotherProgramStay) {
    const int slave = pty.slave;
    pid_t door = start_door([] {
        com_put_string("ready\n");
        return bytes_until('.') == "go" ? 0 : 1;
    });
    EXPECT_EQ(receive_from(pty.master, 5000, "ready\n"), "ready\n");
    // Another program turns output processing back on, and leaves the rest raw.
    termios other{};
    ASSERT_EQ(tcgetattr(slave, &other), 0);
    other.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &other), 0);
    pty.send("go.");
    EXPECT_EQ(exit_code(door), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_oflag & (OPOST | ONLCR), OPOST | ONLCR);
    EXPECT_EQ(after.c_lflag & ICANON, 0u) << "put back over the other program's settings";
}

// An inherited serial device is the BBS's as well: raw while the door runs,
// as it was afterwards, and closed to the sysop's shell.
TEST_F(HandedOverTerminal, SerialHandleIsTakenRawAndPutBack) {
    const int slave = pty.slave;
    pid_t door = fork_door([slave] {
        if (!host_uart_use_line(COM1, HostLine::serial, slave)) return 90;
        return run_on_com1([slave] {
            termios t{};
            tcgetattr(slave, &t);
            bool raw = !(t.c_lflag & (ICANON | ECHO)) && !(t.c_oflag & OPOST);
            bool closed_to_children = fcntl(slave, F_GETFD) & FD_CLOEXEC;
            com_put_string("serial\n");
            return raw && closed_to_children && bytes_until('.') == "ok" ? 0 : 1;
        });
    });
    EXPECT_EQ(receive_from(pty.master, 5000, "serial\n"), "serial\n");
    pty.send("ok.");
    EXPECT_EQ(exit_code(door), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), ICANON | ECHO);
    EXPECT_EQ(fcntl(pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(HandedOverTerminal, EndOfInputIsCarrierLoss) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const int slave = pty.slave, read_end = input[0];
    pid_t door = fork_door([slave, read_end, write_end = input[1]] {
        close(write_end);   // the input ends when the test closes its end
        dup2(read_end, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        host_stdio_is_caller();
        if (!host_uart_use_line(COM1, HostLine::stdio, -1)) return 90;
        return run_on_com1([] {
            com_put_byte('R');
            for (int i = 0; i < 5 && com_carrier(); ++i) host_wait(1000);
            return com_carrier() ? 1 : 0;
        });
    });
    close(input[0]);
    EXPECT_EQ(receive_from(pty.master, 5000, "R"), "R");
    close(input[1]);
    EXPECT_EQ(exit_code(door), 0);
}

TEST_F(HandedOverTerminal, HostTextsGoToStandardErrorAsTheyAre) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const int slave = pty.slave, err_write = err[1];
    pid_t door = fork_door([slave, err_write] {
        dup2(slave, STDOUT_FILENO);
        dup2(err_write, STDERR_FILENO);
        host_stdio_is_caller();
        host_stdout_write("\xfe ERROR: x!\a\a\n");
        host_bell();
        return 0;
    });
    close(err[1]);
    EXPECT_EQ(exit_code(door), 0);
    EXPECT_EQ(receive_from(err[0], 1000, "\n"), "\xfe ERROR: x!\a\a\n");
    EXPECT_EQ(receive_from(pty.master, 200, "?"), "");   // nothing on standard output
    close(err[0]);
}

class TelnetSocket : public ::testing::Test {
protected:
    int client = -1, door_side = -1;

    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[0];
        door_side = fds[1];
    }
    void TearDown() override {
        if (client >= 0) close(client);
        close(door_side);
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    pid_t start_door(const std::function<int()>& body) {
        const int fd = door_side, peer = client;
        return fork_door([fd, peer, &body] {
            close(peer);
            if (!host_uart_use_line(COM1, HostLine::telnet, fd)) return 90;
            return run_on_com1(body);
        });
    }
};

TEST_F(TelnetSocket, NegotiationStaysOutOfTheKeysAndFfIsDoubled) {
    pid_t door = start_door([] {
        if (bytes_until('.') != "ab\xff\r\r") return 1;
        com_put_string("x\xffy");
        return 0;
    });
    const std::string offers("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00", 12);
    EXPECT_EQ(receive_from(client, 5000, offers), offers);
    send(
        std::string("\xff\xfd\x01"
                    "a\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0",
                    16));
    send(std::string("b\xff\xff\r\n\r\0.", 8));
    EXPECT_EQ(receive_from(client, 5000, "y"),
              "\xff\xfe\x1f"
              "x\xff\xffy");   // DONT NAWS, then the text
    EXPECT_EQ(exit_code(door), 0);
    // The BBS's socket is as it gave it: blocking.
    EXPECT_EQ(fcntl(door_side, F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(TelnetSocket, PeerClosingIsCarrierLoss) {
    pid_t door = start_door([] {
        com_put_byte('R');
        for (int i = 0; i < 5 && com_carrier(); ++i) host_wait(1000);
        return com_carrier() ? 1 : 0;
    });
    EXPECT_NE(receive_from(client, 5000, "R").find('R'), std::string::npos);
    close(client);
    client = -1;
    EXPECT_EQ(exit_code(door), 0);
}

// The socket's own gathering would hold the write after a full ring until
// the caller's ACK came, up to 40 ms: the door sends at once while it holds
// the line, and the BBS gets its socket back as it gave it.
TEST(TelnetOverTcp, TheSocketSendsAtOnceWhileTheDoorHoldsItAndGoesBackAsFound) {
    const auto nodelay = [](int fd) {
        int on = -1;
        socklen_t size = sizeof on;
        return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 ? on : -1;
    };
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t at_size = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &at_size), 0);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    int door_side = accept(listener, nullptr, nullptr);
    ASSERT_GE(door_side, 0);
    close(listener);
    ASSERT_EQ(nodelay(door_side), 0);

    pid_t door = fork_door([&] {
        close(client);
        if (!host_uart_use_line(COM1, HostLine::telnet, door_side)) return 90;
        return run_on_com1([&] {
            com_put_byte('R');
            return nodelay(door_side) == 1 ? 0 : 1;
        });
    });
    EXPECT_NE(receive_from(client, 5000, "R").find('R'), std::string::npos);
    EXPECT_EQ(exit_code(door), 0);
    EXPECT_EQ(nodelay(door_side), 0);
    close(client);
    close(door_side);
}

}   // namespace
