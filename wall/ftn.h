// ftn.h - the FidoNet-technology formats that carry the wall between BBSes.
//
// A sysop whose BBS is in an FTN network (FidoNet, fsxNet and their kin)
// links the walls of several BBSes through the network's echomail: the door
// writes each saved OneLiner as one echomail message in a packet for the
// system's tosser (net_out.cpp), and skrivel-wall's import reads the
// OneLiners of other systems from the *.MSG area the tosser fills.  The door
// speaks no network protocol: the mailer (binkd) and the tosser do.
//
// Everything here is a pure function of bytes: no file, no clock, no host.
//
//   ftn_packet.cpp   addresses; the Type-2+ packet header (FTS-0001 with the
//                    FSC-0048 extensions) and the packed message of a packet,
//                    written; the stored message of a *.MSG file, read
//   ftn_layout.h     the offsets of those headers' fields
//   ftn_message.cpp  a message's text: the kludges, tear and origin lines the
//                    door writes, what import reads back out of one, and the
//                    CHRS character sets to code page 437
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- addresses

struct FtnAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    int point = 0;
};
bool operator==(const FtnAddress& a, const FtnAddress& b);

// zone:net/node[.point], with an @domain after it ignored; each number
// 0-65535.  `len` bytes of text, no more.  false and out untouched when it
// is no address.
bool ftn_parse_address(const char* text, size_t len, FtnAddress* out);
// zone:net/node, and .point when it is not 0.  Returns the length.
constexpr int FTN_ADDRESS_TEXT = 24;
int ftn_format_address(const FtnAddress& a, char* out);   // FTN_ADDRESS_TEXT bytes

// ---------------------------------------------------------------- packets

constexpr size_t FTN_PACKET_HEADER = 58;
constexpr size_t FTN_PASSWORD = 8;

struct FtnDate {
    int year;    // 1980-2107
    int month;   // 1-12
    int day;     // 1-31
    int hour;
    int minute;
    int second;
};

struct FtnPacketHeader {
    FtnAddress orig;
    FtnAddress dest;
    FtnDate date;
    char password[FTN_PASSWORD + 1];   // NUL-terminated
};
void ftn_encode_packet_header(const FtnPacketHeader& h, uint8_t* out);   // FTN_PACKET_HEADER bytes

// Field sizes of FTS-0001, the NUL included.
constexpr size_t FTN_TO = 36;
constexpr size_t FTN_FROM = 36;
constexpr size_t FTN_SUBJECT = 72;
constexpr size_t FTN_DATE = 20;

// One message, as a packet carries it or a *.MSG file stores it.  The text
// points into the bytes it was read from (or is to be written from) and
// holds no NUL.
struct FtnMessage {
    char from[FTN_FROM];
    char to[FTN_TO];
    char subject[FTN_SUBJECT];
    char date[FTN_DATE];   // "DD Mon YY  HH:MM:SS"
    FtnAddress orig;       // net and node only in a packet
    FtnAddress dest;
    uint16_t attributes = 0;
    const uint8_t* text = nullptr;
    size_t text_len = 0;
};

// "DD Mon YY  HH:MM:SS", as FTS-0001 dates a message.
void ftn_format_date(const FtnDate& d, char* out);   // FTN_DATE bytes

// A packed message (type 2) into out; returns its length, 0 when it does not
// fit.  Names are cut to their fields.
size_t ftn_encode_packed_message(const FtnMessage& m, uint8_t* out, size_t size);

// A stored message: the 190-byte header and the text up to its NUL.
constexpr size_t FTN_STORED_HEADER = 190;
enum class FtnStored { ok, short_header, bad_name, no_terminator };
// Each name field is read up to its NUL only: a writer may leave anything
// after it.
FtnStored ftn_decode_stored_message(const uint8_t* data, size_t len, FtnMessage* m);

// ---------------------------------------------------------------- message text

// What the door says of itself in the PID kludge, the tear line and the
// packet's product fields.
constexpr const char* FTN_PRODUCT = "Skrivel 2.1";

// One OneLiner as the door sends it.
struct FtnEcho {
    const char* area;
    FtnAddress address;   // this system's
    uint32_t serial;      // the MSGID's, unique for this system
    int utc_offset;       // minutes east of UTC
    const char* text;     // code page 437, @X codes as stored
    const char* origin;   // the origin line's text
};
// The echomail text: AREA, the MSGID, CHRS, TZUTC and PID kludges, the
// OneLiner, a tear line and the origin line, each ended by a CR.  Returns
// the length, 0 when it does not fit.
size_t ftn_compose_echo(const FtnEcho& e, char* out, size_t size);

enum class FtnCharset { cp437, utf8, latin1 };

// Text in a character set to code page 437: every character the PC has is
// its byte, any other a "?"; control bytes are dropped.  At most size - 1
// bytes and a NUL; returns the length.
size_t ftn_to_cp437(FtnCharset charset, const uint8_t* text, size_t len, char* out, size_t size);

constexpr size_t FTN_MSGID = 80;
constexpr size_t FTN_AREA = 64;
constexpr size_t FTN_LINE = 77;   // what a caller can type, 76 characters, and a NUL

// What import takes out of a message's text.  The OneLiner is the first
// line after the AREA line and the kludges, whatever it begins with; tear,
// origin and SEEN-BY lines come only after it.
struct FtnBody {
    char area[FTN_AREA] = "";     // an AREA: line's tag; empty when there is none
    char msgid[FTN_MSGID] = "";   // the MSGID kludge's value; empty when there is none
    // The author's system as the MSGID names it and as the origin line
    // does: a gateway may have rewritten either.
    bool has_msgid_address = false;
    FtnAddress msgid_address;
    bool has_origin_address = false;
    FtnAddress origin_address;
    FtnCharset charset = FtnCharset::cp437;
    char line[FTN_LINE] = "";   // the OneLiner, in code page 437
};
void ftn_read_body(const uint8_t* text, size_t len, FtnBody* body);
