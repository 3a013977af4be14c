#include "tests/console/console_fixture.h"

namespace {

using Keys = ConsoleTest;

TEST_F(Keys, BiosWordsBecomeKeyCodes) {
    struct Case {
        const char* name;
        uint16_t bios_word;   // AH scan code, AL character
        int want;
    };
    const Case cases[] = {
        {"letter a", 0x1E61, 97},
        {"Enter", 0x1C0D, 13},
        {"high character", 0x00E1, 0xE1},
        {"grey cursor key keeps its character", 0x48E0, 0xE0},
        {"F1", 0x3B00, 315},
        {"cursor up", 0x4800, 328},
        {"Alt-D", 0x2000, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::push_key(c.bios_word);
        EXPECT_EQ(con_get_key(), c.want);
    }
}

TEST_F(Keys, WaitingTakesNothing) {
    EXPECT_EQ(con_key_waiting(), 0);
    fake::push_chars("a");
    EXPECT_EQ(con_key_waiting(), 1);
    EXPECT_EQ(con_key_waiting(), 1);
    EXPECT_EQ(fake::keys_left(), 1u);
}

TEST_F(Keys, GetKeyWaitsInTheHostUntilAKeyComes) {
    fake::after(500, [] { fake::push_chars("z"); });
    EXPECT_EQ(con_get_key(), 'z');
    EXPECT_GE(fake::now_ms(), 500u);
    EXPECT_GT(fake::waits(), 0);
    EXPECT_LE(fake::waits(), 10);
}

}   // namespace
