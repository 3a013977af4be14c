// The door is one thread, whatever line the caller is on, and a caller who
// types faster than the door reads loses nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>

#include "tests/support/door_run.h"

namespace {

const char* const MENU = "Add A OneLiner (y/N) ?";
const char* const F10 = "\x1b[21~";   // as xterm sends it

int threads_of(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int n = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

TEST(OneThread, TheRemoteDoorRunsOneThreadOnEveryLine) {
    const struct {
        const char* name;
        DoorLine line;
    } cases[] = {
        {"COM1 on a pseudo-terminal", DoorLine::com_port},
        {"standard input and output", DoorLine::stdio},
        {"telnet socket", DoorLine::telnet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch node;
        DoorSetup setup;
        setup.line = c.line;
        if (c.line == DoorLine::telnet) {
            setup.config[0] = "DOOR32";
            setup.drops = {door32_sys(setup.caller, 2, setup.socket_handle)};
        }
        if (c.line == DoorLine::stdio) setup.args = {"STDIO"};
        Door door(node, setup);
        ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
        EXPECT_EQ(threads_of(door.pid()), 1);
        door.send("n");
        EXPECT_EQ(door.wait_exit(), 0);
    }
}

// Line chat echoes every byte the caller types.  A burst of 4,000 comes in
// far faster than the door echoes it and far beyond the 1,023 bytes its ring
// holds: the rest waits in the kernel, so every byte is echoed, in order.
TEST(TypedAhead, BurstOf4000BytesInLineChatIsEchoedWholeAndInOrder) {
    Scratch node;
    DoorSetup setup;
    setup.caller.ansi = false;   // and the caller does not answer the probe: line chat
    setup.terminal = CallerTerminal::vt100_silent;
    setup.sysop_terminal = true;
    Door door(node, setup);
    ASSERT_TRUE(door.wait_for(MENU)) << door.line_bytes;
    door.send_sysop(F10);
    ASSERT_TRUE(door.wait_for_bytes("Chat mode entered..........", 10000)) << door.line_bytes;
    const size_t chat_start = door.line_bytes.size();

    // Letters and digits only, no blank for the word wrap to move: the
    // numbers 0 to 999 in base 36, four digits each, so that every stretch
    // of the burst is found only where it belongs.
    const char* const DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string burst;
    for (int n = 0; n < 1000; ++n)
        for (int place = 36 * 36 * 36; place > 0; place /= 36) burst += DIGITS[n / place % 36];
    door.send(burst);
    ASSERT_TRUE(door.wait_for_bytes(burst.substr(burst.size() - 8), 30000));
    door.pump(200);
    std::string echoed;
    for (size_t i = chat_start; i < door.line_bytes.size(); ++i) {
        char b = door.line_bytes[i];
        if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) echoed += b;
    }
    EXPECT_EQ(echoed.size(), burst.size());
    size_t same = 0;
    while (same < echoed.size() && same < burst.size() && echoed[same] == burst[same]) ++same;
    EXPECT_EQ(same, burst.size()) << "the echo differs from the burst from byte " << same << " on";

    door.send_sysop("\x1b");
    EXPECT_TRUE(door.wait_for_bytes("Chat mode ended..........")) << door.line_bytes;
}

}   // namespace
