// A UTF-8 caller's line: what the door sends and what the caller types.
#include "platform/posix/utf8_line.h"

#include "platform/posix/telnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The glyphs of code page 437 80h-FFh, as the PC's screen shows them.
const std::string HIGH_GLYPHS =
    "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7"    // 80
    "\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"    // 88
    "\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9"    // 90
    "\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"    // 98
    "\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA"    // A0
    "\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"    // A8
    "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556"    // B0
    "\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"    // B8
    "\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F"    // C0
    "\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"    // C8
    "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B"    // D0
    "\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"    // D8
    "\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4"    // E0
    "\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"    // E8
    "\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248"    // F0
    "\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";   // F8

std::string send(Utf8Line& u, const std::string& door_bytes) {
    std::string line;
    uint8_t out[UTF8_MOST_OUT];
    for (char c : door_bytes) {
        size_t n = utf8_send(u, static_cast<uint8_t>(c), out);
        EXPECT_LE(n, UTF8_MOST_OUT);
        line.append(reinterpret_cast<const char*>(out), n);
    }
    return line;
}

std::string send(const std::string& door_bytes) {
    Utf8Line u;
    return send(u, door_bytes);
}

// Each chunk as one read of the line.
std::string receive(Utf8Line& u, const std::vector<std::string>& chunks) {
    std::string keys;
    for (const std::string& chunk : chunks) {
        std::vector<uint8_t> out(chunk.size() + utf8_held(u));
        const size_t n =
            utf8_receive(u, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out.data());
        EXPECT_LE(n, out.size());
        keys.append(reinterpret_cast<const char*>(out.data()), n);
    }
    return keys;
}

std::string receive(const std::vector<std::string>& chunks) {
    Utf8Line u;
    return receive(u, chunks);
}

TEST(Utf8Line, EveryHighByteGoesOutAsItsGlyphAndComesBack) {
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) all += static_cast<char>(b);
    EXPECT_EQ(send(all), HIGH_GLYPHS);
    EXPECT_EQ(receive({HIGH_GLYPHS}), all);
}

TEST(Utf8Line, TextControlsAndSequencesPassAsTheyAre) {
    // clang-format off
    const struct {
        const char* what;
        std::string door, line;
    } cases[] = {
        {"ASCII", "Skrivel 2.1", "Skrivel 2.1"},
        {"control bytes", "\r\n\b\a\f\t\x01\x7f", "\r\n\b\a\f\t\x01\x7f"},
        {"clearing and homing", "\x1b[2J\x1b[H", "\x1b[2J\x1b[H"},
        {"a position with 33 in it", "\x1b[1;33H", "\x1b[1;33H"},
        {"clear to the end of the line", "\x1b[K", "\x1b[K"},
        {"the cursor-position request", "\x1b[6n", "\x1b[6n"},
        {"a private sequence", "\x1b[?25l", "\x1b[?25l"},
        {"ESC with no [", "\x1b" "7x", "\x1b" "7x"},
        {"a glyph after a lone ESC", "\x1b\xcd", "\x1b\u2550"},
        {"a glyph breaks off a sequence", "\x1b[1\x82", "\x1b[1\u00e9"},
        {"ESC inside a sequence starts a new one", "\x1b[1\x1b[2J", "\x1b[1\x1b[2J"},
        {"a sequence too long to hold", "\x1b[" + std::string(40, '1') + ";33m\xdb",
         "\x1b[" + std::string(40, '1') + ";33m\u2588"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send(c.door), c.line);
    }
}

// The wall's own text: every byte the PC's glyph, controls included, and
// the door's sequences around it go on as before.
TEST(Utf8Line, WallTextIsGlyphsControlBytesToo) {
    // clang-format off
    const struct {
        const char* what;
        std::string before, text, after;   // door bytes; text as glyphs
        std::string line;
    } cases[] = {
        {"the PC's glyphs below 20h", "", "\x01\x03\x0e\x10", "", "\u263a\u2665\u266b\u25ba"},
        {"line ends, ESC, BS, bell and form feed of the text", "", "\r\n\x1b\b\a\f",
         "", "\u266a\u25d9\u2190\u25d8\u2022\u2640"},
        {"DEL and the high half", "", "\x7f\xdb" "A", "", "\u2302\u2588A"},
        {"a colour before and after is still a colour", "\x1b[0;1;33;40m", "\x01", "\x1b[0;36;40m\r\n",
         "\x1b[0;1;93;40m\u263a\x1b[0;36;40m\r\n"},
        {"a sequence left unfinished goes as it came", "\x1b[1", "\x01", "", "\x1b[1\u263a"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Utf8Line u;
        std::string line = send(u, c.before);
        uint8_t out[UTF8_MOST_OUT];
        for (char b : c.text)
            line.append(reinterpret_cast<const char*>(out), utf8_send_glyph(u, static_cast<uint8_t>(b), out));
        line += send(u, c.after);
        EXPECT_EQ(line, c.line);
    }
}

std::string high_bytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// A run makes what its bytes one by one make, and takes each byte only
// while UTF8_MOST_OUT of the room are left for it.
TEST(Utf8Line, ARunSendsWhatItsBytesOneByOneSend) {
    // clang-format off
    const struct {
        const char* what;
        std::string before;
        bool glyphs;
        std::string text;
    } cases[] = {
        {"text, line ends, colours and glyphs", "", false,
         "hello\r\n\x1b[0;1;33;40m\xc9\xcd\xcd\xbb bright\x1b[0;36;40m\x01\a"},
        {"a sequence begun before the run", "\x1b[1", false, ";31mred\x1b[0m"},
        {"a sequence too long to hold", "", false, "\x1b[" + std::string(40, '1') + "mx"},
        {"an ESC without its bracket", "", false, "\x1bx\x1b\x1b[m"},
        {"wall text: control bytes are glyphs too", "", true, "wall \x01 text\r\n\x1b\x7f\xdb"},
        {"wall text after an unfinished sequence", "\x1b[1", true, "2;ab\x03"},
        {"a sequence again after another intensity", "", false,
         "\x1b[1m\x1b[31;40;44;5mA\x1b[0m\x1b[31;40;44;5mB\x1b[31m"},
        {"a sequence again after another colour", "", false,
         "\x1b[0;32m\x1b[1;40;44;45mC\x1b[0;33m\x1b[22m\x1b[1;40;44;45mD"},
        {"a reset again after another intensity and colour", "", false,
         "\x1b[1;35m\x1b[0;1;34;40mx\x1b[0;32m\x1b[0;1;34;40my\x1b[1m"},
        {"a sequence of other bytes again after another intensity", "", false,
         "\x1b[1m\x1b[0;31?;40mA\x1b[0m\x1b[0;31?;40mB\x1b[31m"},
        {"sequences alike in their first eight bytes, in turn", "", false,
         "\x1b[0;1;33;40mA\x1b[0;1;33;41mB\x1b[0;1;33;44mC\x1b[0;1;33;40mD\x1b[0;1;33;41mE"
         "\x1b[1;31;40;44mF\x1b[22;31;40;45mG\x1b[1;31;40;44mH\x1b[1;31;40;45mI\x1b[22;31;40;44mJ"},
        {"every high byte, twice", "", false, high_bytes() + high_bytes()},
        {"every high byte as wall text, twice", "", true, high_bytes() + high_bytes()},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* text = reinterpret_cast<const uint8_t*>(c.text.data());
        Utf8Line one;
        send(one, c.before);
        std::string want;
        std::vector<size_t> made_before;   // what the bytes before each made
        uint8_t out[UTF8_MOST_OUT];
        for (size_t i = 0; i < c.text.size(); ++i) {
            made_before.push_back(want.size());
            size_t n = c.glyphs ? utf8_send_glyph(one, text[i], out) : utf8_send(one, text[i], out);
            want.append(reinterpret_cast<const char*>(out), n);
        }
        made_before.push_back(want.size());
        for (size_t room : {UTF8_MOST_OUT, UTF8_MOST_OUT + 1, UTF8_MOST_OUT + 7, size_t{200}}) {
            SCOPED_TRACE(room);
            Utf8Line run;
            send(run, c.before);
            std::string got;
            size_t taken = 0;
            for (bool first = true; taken < c.text.size(); first = false) {
                std::vector<uint8_t> buffer(room);
                size_t made = 0;
                size_t k = utf8_send_run(run, c.glyphs, text + taken, c.text.size() - taken, buffer.data(),
                                         room, &made);
                ASSERT_GT(k, 0u);
                ASSERT_LE(made, room);
                if (first) {
                    size_t fit = 0;
                    while (fit < c.text.size() && made_before[fit] + UTF8_MOST_OUT <= room) ++fit;
                    EXPECT_EQ(k, fit);
                }
                got.append(reinterpret_cast<const char*>(buffer.data()), made);
                taken += k;
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(send(run, "\x1b[1;31mZ\xdb"), send(one, "\x1b[1;31mZ\xdb"));
        }
    }
}

// The door hands its bytes over in pieces of any length: a piece may end
// anywhere in a sequence, even after its ESC, and its bytes still go as
// they would one by one.
TEST(Utf8Line, ARunSplitAnywhereSendsWhatOneRunSends) {
    const struct {
        const char* what;
        bool glyphs;
        std::string text;
    } cases[] = {
        {"colours, glyphs and text", false,
         "\x1b[0;1;34;40m "
         "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\r\n\x1b[0;1;36;40mWelcome\x1b[2J\x1b[H\x1b[1;31mA"
         "\x1b[0;1;34;40m\"\r\n"},
        {"a sequence too long to hold", false,
         "ab\x1b[" + std::string(40, '2') + "mx\x1b[1;31;32;33;34;35;36m"},
        {"broken sequences", false, "\x1b\x1b[1;\x01\x1bx\x1b[0;1;31;40\x1b[0;1;31;40m"},
        {"wall text", true, "wall \x01 text\r\n\x1b\x7f\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb"},
    };
    auto run = [](Utf8Line& u, bool glyphs, const std::string& text) {
        std::string line;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t taken = 0; taken < text.size();) {
            uint8_t out[200];
            size_t made = 0;
            taken += utf8_send_run(u, glyphs, bytes + taken, text.size() - taken, out, sizeof out, &made);
            line.append(reinterpret_cast<const char*>(out), made);
        }
        return line;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Utf8Line whole;
        std::string want;
        uint8_t out[UTF8_MOST_OUT];
        for (char b : c.text) {
            const auto byte = static_cast<uint8_t>(b);
            size_t n = c.glyphs ? utf8_send_glyph(whole, byte, out) : utf8_send(whole, byte, out);
            want.append(reinterpret_cast<const char*>(out), n);
        }
        for (size_t at = 0; at <= c.text.size(); ++at) {
            SCOPED_TRACE(at);
            Utf8Line split;
            std::string got = run(split, c.glyphs, c.text.substr(0, at));
            got += run(split, c.glyphs, c.text.substr(at));
            EXPECT_EQ(got, want);
            EXPECT_EQ(send(split, "\x1b[22;31mZ"), send(whole, "\x1b[22;31mZ"));
        }
    }
}

// The door's colour sequences always reset and give both colours; bold
// with 30-37 is the bright half of the PC's palette.
TEST(Utf8Line, ARunTakesNothingWithoutRoomForOneByte) {
    for (bool glyphs : {false, true}) {
        Utf8Line u;
        uint8_t out[UTF8_MOST_OUT - 1];
        size_t made = 99;
        EXPECT_EQ(
            utf8_send_run(u, glyphs, reinterpret_cast<const uint8_t*>("a\xdb"), 2, out, sizeof out, &made),
            0u);
        EXPECT_EQ(made, 0u);
    }
}

// Foregrounds separated by semicolons, filling what a sequence can hold.
std::string many_foregrounds(const std::string& one) {
    std::string all = one;
    while (all.size() + 3 <= UTF8_HELD_BYTES) all += ";" + one;
    return all;
}

TEST(Utf8Line, BrightForegroundsGoOutAsBoldWithTheBrightNumbers) {
    const struct {
        const char* what;
        std::string door, line;
    } cases[] = {
        {"normal colours stay", "\x1b[0;37;40m", "\x1b[0;37;40m"},
        {"yellow on blue", "\x1b[0;1;33;44m", "\x1b[0;1;93;44m"},
        {"blinking bright white", "\x1b[0;5;1;37;40m", "\x1b[0;5;1;97;40m"},
        {"every bright foreground", "\x1b[1;30m\x1b[31m\x1b[32m\x1b[33m\x1b[34m\x1b[35m\x1b[36m\x1b[37m",
         "\x1b[1;90m\x1b[91m\x1b[92m\x1b[93m\x1b[94m\x1b[95m\x1b[96m\x1b[97m"},
        {"bold from an earlier sequence", "\x1b[1m\x1b[31m", "\x1b[1m\x1b[91m"},
        {"bold after the colour", "\x1b[31;1m", "\x1b[91;1m"},
        {"bold alone brightens the colour already set", "\x1b[0;31m\x1b[1m", "\x1b[0;31m\x1b[1;91m"},
        {"a reset ends bold", "\x1b[1;31m\x1b[0;32m", "\x1b[1;91m\x1b[0;32m"},
        {"an empty sequence is a reset", "\x1b[1m\x1b[m\x1b[32m", "\x1b[1m\x1b[m\x1b[32m"},
        {"normal intensity dims the colour set", "\x1b[1;31m\x1b[22m", "\x1b[1;91m\x1b[22;31m"},
        {"empty parameters stay empty", "\x1b[;1;31m", "\x1b[;1;91m"},
        {"as many empty parameters as can be held", "\x1b[" + std::string(UTF8_HELD_BYTES, ';') + "m",
         "\x1b[" + std::string(UTF8_HELD_BYTES, ';') + "m"},
        {"a background stays as it is", "\x1b[1;41m", "\x1b[1;41m"},
        {"an extended colour passes untouched", "\x1b[1;38;5;33m", "\x1b[1;38;5;33m"},
        {"bold on the default colour adds none", "\x1b[0m\x1b[1m", "\x1b[0m\x1b[1m"},
        {"a colour before an extended one is brightened", "\x1b[1;31;48;5;33m", "\x1b[1;91;48;5;33m"},
        {"other bytes make no colour sequence", "\x1b[1;31?m", "\x1b[1;31?m"},
        {"as many foregrounds as can be held", "\x1b[1m\x1b[" + many_foregrounds("30") + "m",
         "\x1b[1m\x1b[" + many_foregrounds("90") + "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send(c.door), c.line);
    }
}

TEST(Utf8Line, TypedCharactersBecomeCodePage437) {
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::string keys;
    } cases[] = {
        {"text with glyphs", {"h\u00e9llo \u2588"}, "h\x82llo \xdb"},
        {"ASCII, controls and a cursor key", {"a\r\b\x1b[A"}, "a\r\b\x1b[A"},
        {"a no-break space is FFh", {"\u00a0"}, "\xff"},
        {"a two-byte character split", {"\xc3", "\xa9"}, "\x82"},
        {"a three-byte character split twice", {"\xe2", "\x96", "\x88"}, "\xdb"},
        {"a character with no glyph",
         {"a\u20ac"
          "b"},
         "ab"},
        {"a character beyond the plane",
         {"a\U0001F600"
          "b"},
         "ab"},
        {"a glyph of a control code is no key", {"\u263a"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receive(c.chunks), c.keys);
    }
}

// A code page 437 terminal's bytes behind a BBS that translates only what the
// door sends: whatever is no well-formed UTF-8 is the PC's own character.
TEST(Utf8Line, BytesThatAreNoUtf8AreTheirCodePage437Characters) {
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::string keys;
    } cases[] = {
        {"a lone 82h", {"h\x82llo"}, "h\x82llo"},
        {"a lone DBh before a blank", {"\xdb "}, "\xdb "},
        {"a lone DBh broken off by the next read's Enter", {"\xdb", "\r"}, "\xdb\r"},
        {"shades B0h-B2h", {"\xb0\xb1\xb2"}, "\xb0\xb1\xb2"},
        {"an ASCII letter after a lead byte", {"\xc3z"}, "\xc3z"},
        {"bytes that never begin UTF-8", {"\xc0\xc1\xf5\xff"}, "\xc0\xc1\xf5\xff"},
        {"two bytes of three broken off by ASCII", {"\xe2\x96q"}, "\xe2\x96q"},
        {"a lead broken off by another, then a character", {"\xc3\xc3\xa9"}, "\xc3\x82"},
        {"an overlong slash", {"\xc0\xaf\xe0\x80\xaf"}, "\xc0\xaf\xe0\x80\xaf"},
        {"a surrogate", {"\xed\xa0\x80"}, "\xed\xa0\x80"},
        {"beyond U+10FFFF", {"\xf4\x90\x80\x80"}, "\xf4\x90\x80\x80"},
        {"three bytes held across reads, then broken off", {"\xf0\x9f", "\x98", "!"}, "\xf0\x9f\x98!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receive(c.chunks), c.keys);
    }
}

std::string telnet_wire(TelnetLine& t, const std::string& data) {
    telnet_send(t, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string wire(reinterpret_cast<const char*>(t.wire + t.wire_start), t.wire_len);
    telnet_sent(t, t.wire_len);
    return wire;
}

// FFh is telnet's command byte: doubled for a code page 437 caller, and no
// byte of a UTF-8 caller's line at all.
TEST(Utf8Line, FfOnATelnetLineInBothCharsets) {
    auto telnet = std::make_unique<TelnetLine>();
    EXPECT_EQ(telnet_wire(*telnet, "a\xff"), "a\xff\xff");
    EXPECT_EQ(telnet_wire(*telnet, send("a\xff")), "a\xc2\xa0");

    const std::string typed = "\xff\xff\xc2\xa0";   // IAC IAC, then U+00A0
    uint8_t keys[8];
    size_t n = telnet_receive(*telnet, reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), keys);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(keys), n), "\xff\xc2\xa0");   // code page 437
    Utf8Line u;
    uint8_t decoded[8];
    n = utf8_receive(u, keys, n, decoded);
    // The lone FFh is no UTF-8, so it is the PC's FFh too.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), n), "\xff\xff");
}

}   // namespace
