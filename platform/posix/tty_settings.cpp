// Terminal settings compared field by field: struct termios has padding and
// fields that tcgetattr need not fill, which a byte comparison would count.
#include "platform/posix/posix.h"

#include <cstring>
#include <termios.h>

bool posix_same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
