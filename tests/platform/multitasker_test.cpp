#include "platform/multitasker.h"
#include "tests/support/fake_host.h"

#include <gtest/gtest.h>

namespace {

struct Probe {
    const char* name;
    uint8_t desqview_al, win_al, major, minor;
    bool host_multitasks;
    int16_t kind;
};

// Each row is what the DOS probes answer and the kind that must win.
constexpr Probe PROBES[] = {
    {"plain DOS, no host multitasking", 0xFF, 0x00, 6, 22, false, MT_NONE},
    {"DESQview answers the set-date call", 0x02, 0x03, 20, 30, true, MT_DESQVIEW},
    {"Windows enhanced mode 03h", 0xFF, 0x03, 6, 22, false, MT_WINDOWS},
    {"Windows enhanced mode 04h", 0xFF, 0x04, 6, 22, false, MT_WINDOWS},
    {"Windows 01h is no enhanced mode", 0xFF, 0x01, 6, 22, false, MT_NONE},
    {"Windows 80h is no enhanced mode", 0xFF, 0x80, 6, 22, false, MT_NONE},
    {"Windows FFh with OS/2 2.0 gives OS/2", 0xFF, 0xFF, 20, 0, false, MT_OS2_20},
    {"DOS 20.30 is OS/2 2.1 or later", 0xFF, 0x00, 20, 30, false, MT_OS2_21},
    {"DOS 20.10 is OS/2 2.1", 0xFF, 0x00, 20, 10, false, MT_OS2_21},
    {"DOS 10.10 is an old OS/2 box", 0xFF, 0x00, 10, 10, false, MT_NONE},
    {"plain DOS probes on a POSIX host", 0xFF, 0x00, 6, 22, true, MT_HOST},
};

TEST(Multitasker, DetectionOrder) {
    for (const Probe& p : PROBES) {
        fake::reset();
        mt_kind = MT_NONE;
        fake::Dos& dos = fake::dos();
        dos.desqview_al = p.desqview_al;
        dos.win_al = p.win_al;
        dos.major = p.major;
        dos.minor = p.minor;
        dos.multitasking = p.host_multitasks;
        EXPECT_EQ(mt_detect(), p.kind) << p.name;
        EXPECT_EQ(mt_kind, p.kind) << p.name;
    }
}

TEST(Multitasker, ReleaseActions) {
    fake::reset();
    fake::Dos& dos = fake::dos();

    mt_kind = MT_DESQVIEW;
    mt_release_slice(10);
    EXPECT_EQ(dos.int15_calls, (std::vector<uint16_t>{0x101A, 0x1000, 0x1025}));

    for (int16_t kind : {MT_WINDOWS, MT_OS2_20}) {
        dos.int2f_calls.clear();
        mt_kind = kind;
        mt_release_slice(10);
        EXPECT_EQ(dos.int2f_calls, (std::vector<uint16_t>{0x1680}));
    }

    mt_kind = MT_OS2_21;
    mt_release_slice(10);
    EXPECT_EQ(dos.os2_idle_calls, 1);

    // The host's own kind sleeps until the moment the loop gives.
    mt_kind = MT_HOST;
    uint64_t before = fake::now_ms();
    mt_release_slice(61'000);
    EXPECT_EQ(fake::waits(), 1);
    EXPECT_EQ(fake::last_wait_ms(), 61'000);
    EXPECT_EQ(fake::now_ms() - before, 61'000u);

    mt_kind = MT_NONE;
    mt_release_slice(10);
    EXPECT_EQ(fake::waits(), 1);
}

}   // namespace
