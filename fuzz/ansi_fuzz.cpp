// The local ANSI interpreter under any byte stream: nothing may write outside
// video memory, and the cursor never leaves the text window.
#include "console/console_internal.h"
#include "tests/support/fake_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fake::reset();
    con_state = ConState{};
    con_init();
    con_cursor_move(1, 1);
    for (size_t i = 0; i < size; ++i) {
        ansi_local_putc(data[i]);
        int row = con_cursor_row(), col = con_cursor_col();
        if (row < 1 || row > 23 || col < 1 || col > 80) std::abort();
        if (con_fg < 0 || con_fg > 15 || con_bg < 0 || con_bg > 15) std::abort();
    }
    return 0;
}
