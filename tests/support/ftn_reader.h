// ftn_reader.h - the FTN formats' other direction, which the door never
// takes: a packet read back (its header and packed messages) and a *.MSG
// file written as a tosser writes one.  The tests, benchmarks and fuzz
// targets check the door's packets and feed its import with these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wall/ftn.h"

// false when the bytes are no packet of type 2.  A header without the
// Type-2+ capability word is read as a plain FTS-0001 one (zone, no point).
bool ftn_decode_packet_header(const uint8_t* data, size_t len, FtnPacketHeader* h);
// The packed message at data: returns the bytes it took, 0 when it is
// malformed or cut off.  At the packet's end (a 0 type) returns 2 and sets
// *end.
size_t ftn_decode_packed_message(const uint8_t* data, size_t len, FtnMessage* m, bool* end);
// A stored message as a tosser writes it: the header and the text with its
// NUL.  Returns its length, 0 when it does not fit.
size_t ftn_encode_stored_message(const FtnMessage& m, uint8_t* out, size_t size);
