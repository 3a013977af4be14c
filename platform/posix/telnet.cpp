// Telnet's byte stream: commands out of the input, FFh doubled in the
// output, and option negotiation that ends after one answer on each side.
#include "platform/posix/telnet.h"
#include "platform/control_codes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SUPPRESS_GO_AHEAD = 3;

size_t wire_room(const TelnetLine& t) { return TELNET_WIRE_BYTES - t.wire_len; }

// Room is made at the end of the wire by moving what waits to its front.
void wire_put(TelnetLine& t, const uint8_t* bytes, size_t n) {
    if (t.wire_start + t.wire_len + n > TELNET_WIRE_BYTES) {
        std::memmove(t.wire, t.wire + t.wire_start, t.wire_len);
        t.wire_start = 0;
    }
    std::memcpy(t.wire + t.wire_start + t.wire_len, bytes, n);
    t.wire_len += n;
}

// An answer that finds the wire full is dropped: the peer has stopped
// reading and keeps asking, and it is told at its next request.
void answer(TelnetLine& t, uint8_t verb, uint8_t option) {
    const uint8_t command[] = {IAC, verb, option};
    if (wire_room(t) >= sizeof command) wire_put(t, command, sizeof command);
}

// The options the door does itself.
TelnetOffer* offer_of(TelnetLine& t, uint8_t option) {
    switch (option) {
    case OPT_BINARY: return &t.binary;
    case OPT_ECHO: return &t.echo;
    case OPT_SUPPRESS_GO_AHEAD: return &t.suppress_go_ahead;
    default: return nullptr;
    }
}

// The options the door wants the peer to do.
TelnetOffer* wish_of(TelnetLine& t, uint8_t option) {
    return option == OPT_BINARY ? &t.peer_binary : nullptr;
}

// One side asks for an option to be on or off.  An answer goes only where
// the state changes, so two ends never answer each other forever: a request
// the door made itself is answered by the peer's reply, not answered again.
// `yes` and `no` are the door's answers, WILL/WONT for its own options and
// DO/DONT for the peer's.  An option the door does not know is refused.
void settle(TelnetLine& t, TelnetOffer* state, bool wanted, uint8_t yes, uint8_t no, uint8_t option) {
    if (state == nullptr) {
        if (wanted) answer(t, no, option);
        return;
    }
    if (wanted) {
        if (*state == TelnetOffer::off) answer(t, yes, option);
        *state = TelnetOffer::on;
    } else {
        if (*state == TelnetOffer::on) answer(t, no, option);
        *state = TelnetOffer::off;
    }
}

void negotiate(TelnetLine& t, uint8_t verb, uint8_t option) {
    switch (verb) {
    case DO: settle(t, offer_of(t, option), true, WILL, WONT, option); break;
    case DONT: settle(t, offer_of(t, option), false, WILL, WONT, option); break;
    case WILL: settle(t, wish_of(t, option), true, DO, DONT, option); break;
    case WONT: settle(t, wish_of(t, option), false, DO, DONT, option); break;
    default: break;
    }
}

// A data byte of the caller's: the NUL or LF of an Enter is dropped.
void take(TelnetLine& t, uint8_t byte, uint8_t* out, size_t& count) {
    bool part_of_enter = t.after_cr && (byte == ASCII_NUL || byte == ASCII_LF);
    t.after_cr = byte == ASCII_CR;
    if (!part_of_enter) out[count++] = byte;
}

void receive(TelnetLine& t, uint8_t byte, uint8_t* out, size_t& count) {
    switch (t.input) {
    case TelnetInput::data:
        if (byte == IAC) t.input = TelnetInput::command;
        else take(t, byte, out, count);
        break;
    case TelnetInput::command:
        t.input = TelnetInput::data;
        if (byte == IAC) {
            take(t, byte, out, count);
        } else if (byte >= WILL && byte <= DONT) {
            t.verb = byte;
            t.input = TelnetInput::option;
        } else if (byte == SB) {
            t.input = TelnetInput::sub;
        }
        // Every other command (NOP, AYT, GA, ...) carries nothing for the
        // door.
        break;
    case TelnetInput::option:
        negotiate(t, t.verb, byte);
        t.input = TelnetInput::data;
        break;
    case TelnetInput::sub:
        if (byte == IAC) t.input = TelnetInput::sub_command;
        break;
    case TelnetInput::sub_command:
        // IAC IAC is a data byte of the subnegotiation.  A peer that forgets
        // IAC SE must not swallow the rest of the call: any other command
        // ends the subnegotiation and is taken as itself.
        if (byte == IAC) {
            t.input = TelnetInput::sub;
        } else if (byte == SE) {
            t.input = TelnetInput::data;
        } else {
            t.input = TelnetInput::command;
            receive(t, byte, out, count);
        }
        break;
    }
}

}   // namespace

void telnet_start(TelnetLine& t) {
    t.echo = TelnetOffer::offered;
    t.suppress_go_ahead = TelnetOffer::offered;
    t.binary = TelnetOffer::offered;
    t.peer_binary = TelnetOffer::offered;
    answer(t, WILL, OPT_ECHO);
    answer(t, WILL, OPT_SUPPRESS_GO_AHEAD);
    answer(t, WILL, OPT_BINARY);
    answer(t, DO, OPT_BINARY);
}

size_t telnet_receive(TelnetLine& t, const uint8_t* in, size_t n, uint8_t* out) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) receive(t, in[i], out, count);
    return count;
}

// The runs between FFh bytes go into the wire whole.
size_t telnet_send(TelnetLine& t, const uint8_t* data, size_t n) {
    static const uint8_t escaped_iac[] = {IAC, IAC};
    size_t taken = 0;
    while (taken < n) {
        const void* iac = std::memchr(data + taken, IAC, n - taken);
        const size_t run =
            iac ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - (data + taken)) : n - taken;
        if (run == 0) {
            if (wire_room(t) < sizeof escaped_iac) break;
            wire_put(t, escaped_iac, sizeof escaped_iac);
            ++taken;
            continue;
        }
        const size_t part = std::min(run, wire_room(t));
        if (part == 0) break;
        wire_put(t, data + taken, part);
        taken += part;
    }
    return taken;
}

void telnet_sent(TelnetLine& t, size_t n) {
    if (n > t.wire_len) n = t.wire_len;
    t.wire_start += n;
    t.wire_len -= n;
    if (t.wire_len == 0) t.wire_start = 0;
}
