// utf8_check.h - whether bytes are valid UTF-8, judged on their own, for the
// tests and fuzz targets that check what went to a UTF-8 caller.  Shortest
// forms only: no overlong lead (C0h, C1h), nothing above F4h.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool valid_utf8(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        const size_t length = b < 0x80                 ? 1
                              : b >= 0xC2 && b <= 0xDF ? 2
                              : b >= 0xE0 && b <= 0xEF ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > n) return false;
        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}
