#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8_of(uint8_t byte) {
    char out[CP437_UTF8_MAX];
    return std::string(out, static_cast<size_t>(cp437_utf8(byte, out)));
}

TEST(Cp437, EachByteIsTheGlyphThePcShowsInUtf8) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},      {0x00, " "},      {0x01, "\u263A"}, {0x1B, "\u2190"}, {0x7F, "\u2302"},
        {0x82, "\u00E9"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"}, {0x9E, "\u20A7"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_of(c.byte), c.utf8) << "byte " << int(c.byte);
}

TEST(Cp437, TheUpperHalfComesBackFromItsGlyph) {
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(cp437_byte(cp437_glyph(static_cast<uint8_t>(byte))), byte);
    EXPECT_EQ(cp437_byte(U'A'), -1);
    EXPECT_EQ(cp437_byte(U'\u263A'), -1) << "the control codes' glyphs are no keys";
}

}   // namespace
