// One character appended to a NUL-ended string in place.
#include "console/console_internal.h"

char* string_append_char(char* s, int ch) {
    // The door's texts are short; a string without its NUL within 64 KiB is
    // not a string, and nothing is written into it.
    for (unsigned i = 0; i < 65535u; ++i) {
        if (s[i] == '\0') {
            if (ch == 0) return s;
            s[i] = static_cast<char>(ch);
            s[i + 1] = '\0';
            return s;
        }
    }
    return s;
}
