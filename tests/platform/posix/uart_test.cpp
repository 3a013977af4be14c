// The UART model on a real pseudo-terminal.  Each door runs in a child
// process of its own, in a scratch directory whose COM1 links to the slave
// side; the test is the caller on the master side.
#include "comm/com.h"
#include "door/door_info.h"
#include "platform/host.h"
#include "platform/posix/posix.h"
#include "platform/posix/utf8_line.h"
#include "tests/support/forked_door.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <functional>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Waits for one byte from the caller; false after five seconds.
bool door_waits_for(int byte) {
    for (int b; (b = com_get_byte_timeout(5)) != -1;)
        if (b == byte) return true;
    return false;
}

class SerialLine : public ::testing::Test {
protected:
    PtyPair pty;
    std::string dir;

    void SetUp() override {
        char scratch[] = "/tmp/skrivel-uart-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
        ASSERT_EQ(symlink(pty.slave_name.c_str(), (dir + "/COM1").c_str()), 0);
    }
    void TearDown() override {
        unlink((dir + "/COM1").c_str());
        unlink((dir + "/stdout").c_str());
        unlink((dir + "/reason").c_str());
        rmdir(dir.c_str());
    }

    // `body` runs in a child in the scratch directory; its result is the
    // child's exit code.
    pid_t fork_door(const std::function<int()>& body) {
        return ::fork_door([this, &body] {
            close(pty.master);   // the test alone holds the caller's side
            if (chdir(dir.c_str()) != 0) std::_Exit(99);
            return body();
        });
    }

    // A door with COM1 open at 38400 8N1, as door_init leaves it.
    pid_t start_door(const std::function<int()>& body) {
        return fork_door([&body] { return run_on_com1(body); });
    }

    // Reads from the caller's side until n bytes came or the time is up.
    std::string receive_count(size_t n, int timeout_ms) const {
        std::string got;
        for (int64_t end = monotonic_ms() + timeout_ms; got.size() < n && monotonic_ms() < end;) {
            pollfd p{pty.master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(end - monotonic_ms())) <= 0) continue;
            char buf[4096];
            ssize_t r = read(pty.master, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }
};

std::string file_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Every byte value but XON and XOFF, which are flow control.
std::string all_data_bytes(size_t n, int from) {
    std::string s;
    for (int v = from; s.size() < n; ++v)
        if (v % 256 != 0x11 && v % 256 != 0x13) s += static_cast<char>(v % 256);
    return s;
}

TEST_F(SerialLine, BytesGoBothWaysInOrder) {
    constexpr size_t BATCH = 1000;   // within the 1023 the ring holds
    pid_t door = start_door([] {
        com_put_string("ready\r\n");
        for (size_t i = 0; i < 2 * BATCH; ++i) {
            int b = com_get_byte_timeout(5);
            if (b < 0) return 1;
            com_put_byte(b);
        }
        return 0;
    });
    EXPECT_EQ(pty.receive(5000, "ready\r\n"), "ready\r\n");
    for (int batch = 0; batch < 2; ++batch) {
        std::string bytes = all_data_bytes(BATCH, batch * 7);
        pty.send(bytes);
        EXPECT_EQ(receive_count(BATCH, 5000), bytes) << "batch " << batch;
    }
    EXPECT_EQ(exit_code(door), 0);
}

// Once the first byte has raised the modem lines, the line takes each byte
// at once: as its low byte, and com_put_byte still answers with what it was
// handed, as the looks at the registers would.
TEST_F(SerialLine, ABytePastTheFirstGoesAsItsLowByteAndAnswersWhatItWasHanded) {
    pid_t door = start_door([] {
        if (com_put_byte('R') != 'R') return 1;
        return com_put_byte(0x141) == 0x141 ? 0 : 2;
    });
    EXPECT_EQ(pty.receive(5000, "RA"), "RA");
    EXPECT_EQ(exit_code(door), 0);
}

// Runs that the transmit FIFO's ring wraps inside, each sent before the
// next as a wait sends it, reach the caller whole and in order.
TEST_F(SerialLine, RunsThatWrapTheTransmitFifoArriveInOrder) {
    constexpr size_t RUN = 3000;
    constexpr int RUNS = 3;
    pid_t door = start_door([] {
        for (int run = 0; run < RUNS; ++run) {
            const std::string bytes = all_data_bytes(RUN, run * 11);
            com_put_bytes(bytes.data(), bytes.size());
            host_wait(0);
        }
        return 0;
    });
    std::string sent;
    for (int run = 0; run < RUNS; ++run) sent += all_data_bytes(RUN, run * 11);
    EXPECT_EQ(receive_count(sent.size(), 5000), sent);
    EXPECT_EQ(exit_code(door), 0);
}

// A UTF-8 caller's pieces, handed over as runs and a byte at a time in
// turn, and of lengths that put the ring's wrap in a glyph, in a colour
// sequence and in a single byte: the caller gets them coded as one byte at
// a time codes them.  First a rule a byte at a time, whose three-byte glyphs
// from the ring's start put one across its end.
TEST_F(SerialLine, CodedPiecesThatWrapTheTransmitFifoArriveAsCoded) {
    constexpr int PIECES = 150;
    const std::string rule(2000, '\xc4');
    auto piece = [](int i) {
        return "\x1b[0;1;3" + std::to_string(i % 8) + ";40m" +
               std::string(static_cast<size_t>(i * 7 % 61), '\xc4') + " text " + std::to_string(i) +
               "\x1b[0;37;40m\xdb";
    };
    pid_t door = start_door([&piece, &rule] {
        posix_uart_set_utf8(true);
        for (char b : rule) com_put_byte(static_cast<uint8_t>(b));
        for (int i = 0; i < PIECES; ++i) {
            const std::string bytes = piece(i);
            if (i % 2 == 0) com_put_bytes(bytes.data(), bytes.size());
            else
                for (char b : bytes) com_put_byte(static_cast<uint8_t>(b));
        }
        return 0;
    });
    Utf8Line line;
    std::string sent = rule, coded;
    for (int i = 0; i < PIECES; ++i) sent += piece(i);
    for (char b : sent) {
        uint8_t out[UTF8_MOST_OUT];
        coded.append(reinterpret_cast<const char*>(out), utf8_send(line, static_cast<uint8_t>(b), out));
    }
    ASSERT_GT(coded.size(), size_t{4 * 4096});   // the ring wraps a few times
    EXPECT_EQ(receive_count(coded.size(), 5000), coded);
    EXPECT_EQ(exit_code(door), 0);
}

// The first time the door waits for room in its transmit FIFO, the caller
// drains the line before the wait's own flush: that flush makes the room,
// and the door goes on at once, not at the end of its send time-out.
int room_ready[2], room_go[2];

int drain_before_the_flush() {
    static bool once = false;
    if (!once) {
        once = true;
        char c = 'r';
        if (write(room_ready[1], &c, 1) != 1 || read(room_go[0], &c, 1) != 1) std::_Exit(97);
    }
    return HOST_NO_DEADLINE;
}

TEST_F(SerialLine, RoomThatTheWaitsOwnFlushMakesEndsTheWait) {
    constexpr size_t BYTES = 512 * 1024;   // far more than the FIFO and the line hold
    ASSERT_EQ(pipe(room_ready), 0);
    ASSERT_EQ(pipe(room_go), 0);
    pid_t door = start_door([] {
        com_set_line_watch(drain_before_the_flush);
        const std::string bytes = all_data_bytes(BYTES, 0);
        com_put_bytes(bytes.data(), bytes.size());
        host_wait(0);
        return 0;
    });
    char c;
    ASSERT_EQ(read(room_ready[0], &c, 1), 1);   // the line is full, the door about to wait
    std::string got;
    for (std::string more; !(more = receive_count(BYTES, 200)).empty();) got += more;
    ASSERT_EQ(write(room_go[1], "g", 1), 1);
    got += receive_count(BYTES - got.size(), 5000);
    EXPECT_EQ(got.size(), BYTES) << "the door slept with room in its FIFO";
    if (got.size() != BYTES) kill(door, SIGKILL);   // rather than wait out its time-out
    EXPECT_EQ(exit_code(door), 0);
    for (int fd : {room_ready[0], room_ready[1], room_go[0], room_go[1]}) close(fd);
}

// Where the door pauses 300 ms after the wait that sent its R, the caller's
// byte is sent well inside the pause, never so soon that that wait could
// already take it.
constexpr useconds_t MID_PAUSE_US = 100000;

TEST_F(SerialLine, XoffHoldsOutputAndXonReleasesIt) {
    pid_t door = start_door([] {
        com_put_byte('R');
        for (int64_t end = monotonic_ms() + 5000; !com_xoff && monotonic_ms() < end;)
            host_wait(static_cast<int>(end - monotonic_ms()));
        com_put_byte('H');
        return com_xoff ? 1 : 0;
    });
    EXPECT_EQ(pty.receive(5000, "R"), "R");
    pty.send("\x13");
    EXPECT_EQ(pty.receive(300), "");
    pty.send("\x11");
    EXPECT_EQ(pty.receive(2000, "H"), "H");
    EXPECT_EQ(exit_code(door), 0);
}

// The handler may run at any register read, as an interrupt would: here the
// carrier check after the door found no key takes the caller's byte, and the
// wait that follows must not sleep past it.
TEST_F(SerialLine, ByteTakenAfterTheDoorLookedEndsTheNextWaitAtOnce) {
    pid_t door = start_door([] {
        com_put_byte('R');
        host_wait(0);
        usleep(300000);   // the caller's byte comes meanwhile
        if (com_byte_waiting() || !com_carrier() || !com_byte_waiting()) return 1;
        int64_t start = monotonic_ms();
        host_wait(5000);
        return monotonic_ms() - start < 100 ? 0 : 2;
    });
    EXPECT_EQ(pty.receive(5000, "R"), "R");
    usleep(MID_PAUSE_US);
    pty.send("k");
    EXPECT_EQ(exit_code(door), 0);
}

// A run of bytes goes to the transmit FIFO at once only while the line
// brings nothing: what the caller sent meanwhile is read first, as the
// register reads before each byte would have read it.  An XOFF stops the
// screen at what the FIFO already held; a key is in the ring before the run
// goes on.
TEST_F(SerialLine, InputThatCameDuringARunIsReadBeforeTheRunGoesOn) {
    const std::string held(1000, 'h');   // gathered before the caller's byte
    const std::string screen(8000, 's');
    pid_t door = start_door([&] {
        com_put_byte('R');
        host_wait(0);
        com_put_bytes(held.data(), held.size());
        usleep(300000);   // the XOFF comes meanwhile
        if (com_xoff) return 1;
        com_put_bytes(screen.data(), screen.size());
        return 0;
    });
    EXPECT_EQ(pty.receive(5000, "R"), "R");
    usleep(MID_PAUSE_US);
    pty.send("\x13");
    const std::string before_xon = pty.receive(1000);
    EXPECT_TRUE(before_xon == held) << before_xon.size()
                                    << " bytes went out after the XOFF, where the FIFO held " << held.size();
    pty.send("\x11");
    const std::string after_xon = receive_count(screen.size(), 5000);
    EXPECT_TRUE(after_xon == screen) << after_xon.size() << " bytes of " << screen.size()
                                     << " came after the XON";
    EXPECT_EQ(exit_code(door), 0);

    // After a wait that only looked, and after one that slept until its
    // deadline.
    for (int wait_ms : {0, 50}) {
        door = start_door([wait_ms] {
            com_put_byte('R');
            host_wait(wait_ms);
            usleep(300000);   // the caller's key comes meanwhile
            if (com_byte_waiting()) return 1;
            com_put_string("a run of text");
            return com_byte_waiting() ? 0 : 2;
        });
        EXPECT_EQ(pty.receive(5000, "R"), "R");
        usleep(MID_PAUSE_US);
        pty.send("k");
        EXPECT_EQ(exit_code(door), 0)
            << "2: the key was not read before the run, after host_wait(" << wait_ms << ")";
        pty.receive(1000, "a run of text");
    }
}

// A caller who floods the line loses text the door could never have taken,
// never a key of another kind, and what he types once the flood is over
// comes whole.
TEST_F(SerialLine, FloodLosesOnlyTextAndWhatIsTypedAfterItComesWhole) {
    constexpr long PIECE = 16384, PIECES = 16;
    const std::string typed = "typed after the flood";
    pid_t door = start_door([&typed] {
        com_put_string("ready\r\n");
        const std::string flood = bytes_until(0x04);
        if (std::count(flood.begin(), flood.end(), '\r') != PIECES) return 1;
        if (std::count(flood.begin(), flood.end(), 'x') == PIECES * (PIECE - 1)) return 2;
        com_put_string("over\r\n");
        return bytes_until('\r') == typed ? 0 : 3;
    });
    EXPECT_EQ(pty.receive(5000, "ready\r\n"), "ready\r\n");
    std::string flood;
    for (long i = 0; i < PIECES; ++i) flood += std::string(PIECE - 1, 'x') + '\r';
    pty.send(flood + '\x04');
    EXPECT_EQ(pty.receive(5000, "over\r\n"), "over\r\n");
    pty.send(typed + '\r');
    // 1: an Enter was lost, 2: nothing of the flood was dropped, 3: typing was cut.
    EXPECT_EQ(exit_code(door), 0);
}

struct LineCase {
    const char* name;
    int32_t baud;
    int data, parity, stop;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity_flags;   // of PARENB | PARODD
    bool two_stop;
};

// A pseudo-terminal keeps the speed and the stop bits it is given; it always
// reports 8 data bits and no parity, so other formats are not visible here.
const LineCase LINES[] = {
    {"38400 8N1", 38400, 8, 0, 1, B38400, CS8, 0, false},
    {"2400 8N1", 2400, 8, 0, 1, B2400, CS8, 0, false},
    {"9600 8N2", 9600, 8, 0, 2, B9600, CS8, 0, true},
    {"115200 8N1", 115200, 8, 0, 1, B115200, CS8, 0, false},
    {"230400 above the divisors", 230400, 8, 0, 1, B230400, CS8, 0, false},
    {"14400 has no termios speed: the next below", 14400, 8, 0, 1, B9600, CS8, 0, false},
    {"57600 8N1 last", 57600, 8, 0, 1, B57600, CS8, 0, false},
};

TEST_F(SerialLine, SpeedAndFormatReachTheDeviceRawWithHupclClear) {
    pid_t door = start_door([] {
        for (const LineCase& c : LINES) {
            com_set_port(c.baud, c.data, c.parity, c.stop);
            com_put_byte('S');
            if (!door_waits_for('n')) return 1;
        }
        return 0;
    });
    termios t{};
    for (const LineCase& c : LINES) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(pty.receive(5000, "S"), "S");
        ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity_flags);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        pty.send("n");
    }
    EXPECT_EQ(exit_code(door), 0);
    // Closing the device must not hang up: HUPCL is still clear.
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    EXPECT_EQ(cfgetospeed(&t), B57600);
}

TEST_F(SerialLine, HangUpIsCarrierLossWithin100ms) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t door = start_door([&report] {
        com_put_byte('R');
        for (int64_t end = monotonic_ms() + 5000; com_carrier() && monotonic_ms() < end;)
            host_wait(static_cast<int>(end - monotonic_ms()));
        int64_t seen = monotonic_ms();
        return write(report[1], &seen, sizeof seen) == sizeof seen && !com_carrier() ? 0 : 1;
    });
    close(report[1]);
    ASSERT_EQ(pty.receive(5000, "R"), "R");
    usleep(100000);   // the door is in its wait
    int64_t hung_up = monotonic_ms();
    pty.close_master();
    int64_t seen = 0;
    ASSERT_EQ(read(report[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
    close(report[0]);
    EXPECT_LT(seen - hung_up, 100);
    EXPECT_EQ(exit_code(door), 0);
}

TEST_F(SerialLine, SecondDoorOnTheSameDeviceIsRefused) {
    pid_t first = start_door([] {
        com_put_byte('R');
        return door_waits_for('q') ? 0 : 1;
    });
    ASSERT_EQ(pty.receive(5000, "R"), "R");

    std::string out = dir + "/reason";
    pid_t second = fork_door([&out] {
        door_info.com_port = 1;
        if (com_open(1)) return 2;
        std::ofstream(out) << com_line_failure();
        return 1;
    });
    EXPECT_EQ(exit_code(second), 1);
    EXPECT_EQ(file_text(out), "COM1 (COM1): Device or resource busy");

    // The first door still has the line to itself.
    pty.send("q");
    EXPECT_EQ(exit_code(first), 0);
}

// The door reports it (door_init) and ends its start-up; the host only says why.
TEST_F(SerialLine, MissingDeviceIsReportedWithItsReason) {
    std::string out = dir + "/reason";
    pid_t door = fork_door([&out] {
        unlink("COM1");
        if (symlink("/nonexistent/tty", "COM1") != 0) return 98;
        if (com_open(1)) return 2;
        std::ofstream(out) << com_line_failure();
        return 1;
    });
    EXPECT_EQ(exit_code(door), 1);
    EXPECT_EQ(file_text(out), "COM1 (COM1): No such file or directory");
}

}   // namespace
