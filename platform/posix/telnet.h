// telnet.h - the telnet rules of a caller's line that is a socket.
//
// A BBS that hands the door its caller's TCP connection expects the door to
// speak telnet on it.  The door itself knows nothing of that: the UART model
// takes the commands out of what it receives, so that only the caller's
// keys reach the receive FIFO, and doubles the byte FFh in what it sends.
//
// The door offers to echo and to suppress go-ahead, which makes a telnet
// client send each key as it is typed and leave the echo to the door, and
// offers and asks for binary transmission both ways, so that a client
// passes all eight bits of every byte (code page 437, or UTF-8) unchanged;
// it refuses every other option either side asks for.  A client that
// refuses binary works as before.  Enter arrives as CR LF
// or CR NUL from most clients; both are one CR, as a modem caller's Enter.
//
// Bytes for the socket (escaped data and answers to the peer's requests)
// wait in `wire` until the socket takes them, so an answer never lands
// inside an escaped pair.  No system calls here: the UART model reads and
// writes the socket.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t TELNET_WIRE_BYTES = 8192;

enum class TelnetInput : uint8_t { data, command, option, sub, sub_command };
// An option of ours: off, offered and not yet answered, or on.
enum class TelnetOffer : uint8_t { off, offered, on };

struct TelnetLine {
    TelnetInput input = TelnetInput::data;
    uint8_t verb = 0;        // WILL, WONT, DO or DONT awaiting its option
    bool after_cr = false;   // a NUL or LF now belongs to the Enter
    TelnetOffer echo = TelnetOffer::off;
    TelnetOffer suppress_go_ahead = TelnetOffer::off;
    TelnetOffer binary = TelnetOffer::off;        // the door sends binary
    TelnetOffer peer_binary = TelnetOffer::off;   // asked of the peer: it sends binary
    uint8_t wire[TELNET_WIRE_BYTES];
    size_t wire_start = 0, wire_len = 0;
};

// The door's offers, queued at the start of the call.
void telnet_start(TelnetLine& t);
// Takes n bytes from the socket; the caller's own bytes go to out (at most
// n of them), answers to the peer into the wire.  Returns the count in out.
size_t telnet_receive(TelnetLine& t, const uint8_t* in, size_t n, uint8_t* out);
// Puts as many of the door's n bytes into the wire as fit, FFh doubled.
// Returns how many were taken.
size_t telnet_send(TelnetLine& t, const uint8_t* data, size_t n);
// The socket took n bytes from the front of the wire.
void telnet_sent(TelnetLine& t, size_t n);
