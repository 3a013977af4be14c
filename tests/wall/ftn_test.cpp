// The FTN formats as tables: addresses, the packet header, the packed and
// the stored message, the text the door writes and what import reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ftn_reader.h"
#include "wall/ftn.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int get16(const uint8_t* p, int at) { return p[at] | p[at + 1] << 8; }

TEST(FtnAddress, ParsedAndWritten) {
    // clang-format off
    const struct {
        const char* text;
        bool ok;
        FtnAddress a;
        const char* written;
    } cases[] = {
        {"21:1/101", true, {21, 1, 101, 0}, "21:1/101"},
        {"21:1/101.0", true, {21, 1, 101, 0}, "21:1/101"},   // one address with the plain form
        {"2:5020/999.1", true, {2, 5020, 999, 1}, "2:5020/999.1"},
        {"21:1/101@fsxnet", true, {21, 1, 101, 0}, "21:1/101"},
        {"21:1/101.7@fsxnet", true, {21, 1, 101, 7}, "21:1/101.7"},
        {"65535:65535/65535.65535", true, {65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
        {"", false, {}, ""},
        {"21:1", false, {}, ""},
        {"21:1/", false, {}, ""},
        {"1/101", false, {}, ""},
        {"21:1/101.", false, {}, ""},
        {"21:1/101 x", false, {}, ""},
        {"65536:1/1", false, {}, ""},
        {"21:-1/1", false, {}, ""},
        {"a:1/1", false, {}, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FtnAddress a{9, 9, 9, 9};
        EXPECT_EQ(ftn_parse_address(c.text, std::strlen(c.text), &a), c.ok);
        if (!c.ok) {
            EXPECT_EQ(a, (FtnAddress{9, 9, 9, 9})) << "untouched";
            continue;
        }
        EXPECT_EQ(a, c.a);
        char out[FTN_ADDRESS_TEXT];
        ftn_format_address(a, out);
        EXPECT_STREQ(out, c.written);
    }
}

TEST(FtnPacket, HeaderFieldsOfANodeAndOfAPoint) {
    // clang-format off
    const struct {
        const char* name;
        FtnAddress orig, dest;
        const char* password;
        int orig_net_field, aux_net;
        std::string password_field;
    } cases[] = {
        {"a node", {21, 1, 100, 0}, {21, 1, 200, 0}, "secret", 1, 0, std::string("secret\0\0", 8)},
        // FSC-0048: a point's packet says -1 for its net and names it in AuxNet.
        {"a point", {21, 3, 100, 1}, {21, 3, 100, 0}, "12345678", 0xFFFF, 3, "12345678"},
        {"no password", {2, 5020, 999, 0}, {2, 5020, 1, 0}, "", 5020, 0, std::string(8, '\0')},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtnPacketHeader h{c.orig, c.dest, {2024, 3, 1, 13, 45, 30}, ""};
        std::strncpy(h.password, c.password, sizeof h.password - 1);
        uint8_t b[FTN_PACKET_HEADER];
        ftn_encode_packet_header(h, b);
        // clang-format off
        const struct {
            int at, value;
        } fields[] = {
            {0, c.orig.node}, {2, c.dest.node}, {4, 2024}, {6, 2},  {8, 1},          {10, 13},
            {12, 45},         {14, 30},         {18, 2},   {20, c.orig_net_field},   {22, c.dest.net},
            {34, c.orig.zone}, {36, c.dest.zone}, {38, c.aux_net}, {44, 1}, {46, c.orig.zone},
            {48, c.dest.zone}, {50, c.orig.point}, {52, c.dest.point},
        };
        // clang-format on
        for (const auto& f : fields) EXPECT_EQ(get16(b, f.at), f.value) << "offset " << f.at;
        EXPECT_EQ(b[40], 0);   // the capability word's byte-swapped copy
        EXPECT_EQ(b[41], 1);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 26), 8), c.password_field);

        FtnPacketHeader back;
        ASSERT_TRUE(ftn_decode_packet_header(b, sizeof b, &back));
        EXPECT_EQ(back.orig, c.orig);
        EXPECT_EQ(back.dest, c.dest);
        EXPECT_STREQ(back.password, c.password);
        EXPECT_EQ(back.date.month, 3);
    }
}

TEST(FtnPacket, HeadersThatAreNoType2PlusOne) {
    FtnPacketHeader h{{21, 1, 100, 1}, {21, 1, 100, 0}, {2024, 1, 1, 0, 0, 0}, "12345678"};
    uint8_t b[FTN_PACKET_HEADER];
    ftn_encode_packet_header(h, b);
    FtnPacketHeader back;
    EXPECT_FALSE(ftn_decode_packet_header(b, FTN_PACKET_HEADER - 1, &back)) << "short";
    uint8_t plain[FTN_PACKET_HEADER];
    std::memcpy(plain, b, sizeof plain);
    plain[44] = 0;   // no capability word: a plain Type-2 header, no zone or point beyond FTS-0001's
    ASSERT_TRUE(ftn_decode_packet_header(plain, sizeof plain, &back));
    EXPECT_EQ(back.orig.point, 0);
    EXPECT_EQ(back.orig.net, 0xFFFF);
    plain[18] = 3;
    EXPECT_FALSE(ftn_decode_packet_header(plain, sizeof plain, &back)) << "type 3";
    std::string eight = std::string(reinterpret_cast<char*>(b + 26), 8);
    EXPECT_EQ(eight, "12345678") << "eight characters fill the field without a NUL";
}

FtnMessage message(const std::string& text) {
    FtnMessage m;
    std::strcpy(m.from, "ANNE AARDAL");
    std::strcpy(m.to, "All");
    std::strcpy(m.subject, "OneLiner");
    ftn_format_date({2024, 3, 1, 9, 5, 7}, m.date);
    m.orig = {21, 1, 100, 0};
    m.dest = {21, 1, 200, 0};
    m.text = u8(text);
    m.text_len = text.size();
    return m;
}

TEST(FtnPacket, PackedMessageRoundTripAndItsFaults) {
    const std::string text = "AREA:SKRIVEL\rhi\r";
    FtnMessage m = message(text);
    EXPECT_STREQ(m.date, "01 Mar 24  09:05:07");
    uint8_t b[512];
    size_t n = ftn_encode_packed_message(m, b, sizeof b);
    ASSERT_EQ(n, 34 + 4 + 12 + 9 + text.size() + 1);
    EXPECT_EQ(get16(b, 0), 2);
    EXPECT_EQ(get16(b, 2), 100);
    EXPECT_EQ(get16(b, 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 34), 4), std::string("All\0", 4)) << "to comes first";
    FtnMessage back;
    bool end = true;
    ASSERT_EQ(ftn_decode_packed_message(b, n, &back, &end), n);
    EXPECT_FALSE(end);
    EXPECT_STREQ(back.from, "ANNE AARDAL");
    EXPECT_STREQ(back.subject, "OneLiner");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.text), back.text_len), text);

    EXPECT_EQ(ftn_decode_packed_message(b, n - 1, &back, &end), 0u) << "text without its NUL";
    EXPECT_EQ(ftn_decode_packed_message(b, 36, &back, &end), 0u) << "a name cut off";
    const uint8_t terminator[2] = {0, 0};
    EXPECT_EQ(ftn_decode_packed_message(terminator, 2, &back, &end), 2u);
    EXPECT_TRUE(end);

    std::strcpy(m.from, std::string(35, 'x').c_str());
    std::memset(m.subject, 'y', sizeof m.subject);   // no NUL at all: cut to the field
    n = ftn_encode_packed_message(m, b, sizeof b);
    ASSERT_NE(n, 0u);
    ASSERT_EQ(ftn_decode_packed_message(b, n, &back, &end), n);
    EXPECT_EQ(std::string(back.subject), std::string(71, 'y'));
    EXPECT_EQ(ftn_encode_packed_message(m, b, 100), 0u) << "a buffer too small";
}

TEST(FtnStored, HeaderAndTextAsATosserWritesThem) {
    const std::string text = "\x01MSGID: 21:1/200.0 2dbf9700\rHello\r";
    FtnMessage m = message(text);
    uint8_t b[512];
    size_t n = ftn_encode_stored_message(m, b, sizeof b);
    ASSERT_EQ(n, 190 + text.size() + 1);
    // A tosser leaves whatever was in its buffer after each name's NUL.
    std::memcpy(b + 12, "\x7f\xd5\xd4", 3);
    FtnMessage back;
    ASSERT_EQ(ftn_decode_stored_message(b, n, &back), FtnStored::ok);
    EXPECT_STREQ(back.from, "ANNE AARDAL");
    EXPECT_STREQ(back.to, "All");
    EXPECT_STREQ(back.date, "01 Mar 24  09:05:07");
    EXPECT_EQ(back.orig, (FtnAddress{21, 1, 100, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.text), back.text_len), text);

    EXPECT_EQ(ftn_decode_stored_message(b, 189, &back), FtnStored::short_header);
    EXPECT_EQ(ftn_decode_stored_message(b, n - 1, &back), FtnStored::no_terminator);
    std::memset(b, 'x', 36);
    EXPECT_EQ(ftn_decode_stored_message(b, n, &back), FtnStored::bad_name);
}

TEST(FtnText, TheEchoTheDoorWrites) {
    // clang-format off
    const struct {
        const char* name;
        FtnEcho e;
        std::string expected;
    } cases[] = {
        {"a node east of UTC",
         {"SKRIVEL", {21, 1, 100, 0}, 0x2dbf9700, 60, "@0Bhi \x82t\x82", "The Wall BBS"},
         "AREA:SKRIVEL\r\x01MSGID: 21:1/100 2dbf9700\r\x01" "CHRS: CP437 2\r\x01TZUTC: 0100\r"
         "\x01PID: Skrivel 2.1\r@0Bhi \x82t\x82\r--- Skrivel 2.1\r * Origin: The Wall BBS (21:1/100)\r"},
        {"a point west of UTC",
         {"FSX_WALL", {21, 3, 100, 7}, 0x1, -330, "", "x"},
         "AREA:FSX_WALL\r\x01MSGID: 21:3/100.7 00000001\r\x01" "CHRS: CP437 2\r\x01TZUTC: -0530\r"
         "\x01PID: Skrivel 2.1\r\r--- Skrivel 2.1\r * Origin: x (21:3/100.7)\r"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[1024];
        size_t n = ftn_compose_echo(c.e, out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.expected);
        EXPECT_EQ(ftn_compose_echo(c.e, out, 40), 0u) << "a buffer too small";
    }
    // The origin's text gives way so that the line keeps the address within 79.
    const std::string long_origin(100, 'o');
    FtnEcho e{"SKRIVEL", {21, 1, 100, 0}, 1, 0, "t", long_origin.c_str()};
    char out[1024];
    std::string text(out, ftn_compose_echo(e, out, sizeof out));
    size_t at = text.find(" * Origin:");
    std::string line = text.substr(at, text.size() - at - 1);
    EXPECT_EQ(line.size(), 79u);
    EXPECT_TRUE(line.ends_with("o (21:1/100)"));
}

TEST(FtnText, WhatImportReadsOutOfAMessage) {
    const FtnAddress none{};
    // clang-format off
    const struct {
        const char* name;
        std::string text;
        const char* area;
        const char* msgid;
        FtnAddress by_msgid;    // zone 0: none
        FtnAddress by_origin;
        std::string line;
    } cases[] = {
        {"a tossed echo: no AREA, kludges, tear and origin",
         "\x01MSGID: 21:1/101.0 1234abcd\r\x01PID: X\rHello there\r--- X\r * Origin: Far away (21:1/101)\r"
         "SEEN-BY: 1/100 101\r\x01PATH: 1/101\r",
         "", "21:1/101.0 1234abcd", {21, 1, 101, 0}, {21, 1, 101, 0}, "Hello there"},
        {"an AREA line names the area", "AREA:OTHER\r\x01MSGID: 2:1/2 1\rx\r", "OTHER", "2:1/2 1", {2, 1, 2, 0},
         none, "x"},
        {"AREA: past the first line is text", "hi\rAREA:OTHER\r", "", "", none, none, "hi"},
        {"no MSGID: the origin's address", "text\r * Origin: Somewhere (21:4/5.6@fsxnet)\r", "", "", none,
         {21, 4, 5, 6}, "text"},
        {"a gateway's MSGID and the author's origin", "\x01MSGID: 2:5/6 1\rt\r * Origin: Here (21:1/100.1)\r",
         "", "2:5/6 1", {2, 5, 6, 0}, {21, 1, 100, 1}, "t"},
        {"an origin without an address", "t\r * Origin: nowhere\r", "", "", none, none, "t"},
        {"a MSGID of no address", "\x01MSGID: <abc@example.org> 1\rt\r", "", "<abc@example.org> 1", none, none,
         "t"},
        {"LF line ends", "\x01MSGID: 1:2/3 4\nline one\nline two\n", "", "1:2/3 4", {1, 2, 3, 0}, none,
         "line one"},
        {"control bytes dropped", "a\x07\x1b[2Jb\x7f" "c\tz\r", "", "", none, none, "a[2Jbcz"},
        {"cut to what a caller can type", std::string(100, 'w') + "\r", "", "", none, none, std::string(76, 'w')},
        // The line after the kludges is the OneLiner, whatever it begins
        // with; what looks like the message's end only counts after it.
        {"text like a tear line", "\x01MSGID: 1:2/3 4\r--- hello from the wall ---\r--- X\r", "", "1:2/3 4",
         {1, 2, 3, 0}, none, "--- hello from the wall ---"},
        {"three dashes alone", "\x01MSGID: 1:2/3 4\r---\r--- X\r * Origin: O (1:2/3)\r", "", "1:2/3 4",
         {1, 2, 3, 0}, {1, 2, 3, 0}, "---"},
        {"text like an origin line", "\x01MSGID: 1:2/3 4\r * Origin: of the species\r--- X\r", "", "1:2/3 4",
         {1, 2, 3, 0}, none, " * Origin: of the species"},
        {"text like a SEEN-BY line", "SEEN-BY: nobody\r--- X\rSEEN-BY: 1/2\r", "", "", none, none,
         "SEEN-BY: nobody"},
        {"an empty OneLiner: a blank line after the kludges", "\x01MSGID: 1:2/3 4\r\r--- X\r", "", "1:2/3 4",
         {1, 2, 3, 0}, none, ""},
        {"only kludges", "\x01MSGID: 1:2/3 4\r", "", "1:2/3 4", {1, 2, 3, 0}, none, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtnBody b;
        ftn_read_body(u8(c.text), c.text.size(), &b);
        EXPECT_STREQ(b.area, c.area);
        EXPECT_STREQ(b.msgid, c.msgid);
        EXPECT_EQ(b.has_msgid_address, c.by_msgid.zone != 0);
        if (b.has_msgid_address) {
            EXPECT_EQ(b.msgid_address, c.by_msgid);
        }
        EXPECT_EQ(b.has_origin_address, c.by_origin.zone != 0);
        if (b.has_origin_address) {
            EXPECT_EQ(b.origin_address, c.by_origin);
        }
        EXPECT_EQ(std::string(b.line), c.line);
    }
}

TEST(FtnText, EveryCharacterSetToCodePage437) {
    // clang-format off
    const struct {
        const char* kludge;   // the CHRS line, or none
        std::string text;
        std::string cp437;
    } cases[] = {
        {"\x01" "CHRS: UTF-8 4", "Gr\xc3\xbc\xc3\x9f" "e caf\xc3\xa9 3\xc2\xbd \xe2\x96\x91", "Gr\x81\xE1" "e caf\x82 3\xAB \xB0"},
        {"\x01" "CHRS: UTF-8 4", "\xe2\x82\xac \xf0\x9f\x98\x80 \xc3 \xed\xa0\x80", "? ? ? ?"},
        {"\x01" "CHRS: CP437 2", "caf\x82 \xB0", "caf\x82 \xB0"},
        {"\x01" "CHRS: IBMPC 2", "caf\x82", "caf\x82"},
        {"\x01" "CHRS: LATIN-1 2", "caf\xe9 \xbd \xa4", "caf\x82 \xAB ?"},
        {"\x01" "CHRS: latin-1 2", "\xe9", "\x82"},
        {nullptr, "caf\x82", "caf\x82"},
        {"\x01" "CHRS: KOI8-R 2", "\xc1", "\xc1"},   // one it does not know: as code page 437
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kludge ? c.kludge + 1 : "no CHRS");
        std::string text = (c.kludge ? std::string(c.kludge) + "\r" : std::string()) + c.text + "\r";
        FtnBody b;
        ftn_read_body(u8(text), text.size(), &b);
        EXPECT_EQ(std::string(b.line), c.cp437);
    }
    char out[4];
    EXPECT_EQ(ftn_to_cp437(FtnCharset::utf8, u8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), 8, out, sizeof out), 3u);
    EXPECT_STREQ(out, "\x82\x82\x82");
}

}   // namespace
