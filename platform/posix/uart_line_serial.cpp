// An inherited descriptor of a serial device as the caller's line, which the
// BBS names (DOOR32.SYS's handle).
#include "platform/posix/uart.h"

#include <unistd.h>

namespace {

bool usable(int handle) { return uart_fd_open(handle) && isatty(handle); }

void open(Uart& u, int) { uart_take_over_handle(u); }

}   // namespace

const UartLineKind UART_SERIAL_LINE = {
    .line = HostLine::serial,
    .usable = usable,
    .open = open,
    .read = uart_read_plain,
    .write = uart_write_plain,
    .held = uart_held_none,
    .drop_held = uart_drop_none,
    .modem_status = uart_modem_lines,
    .give_back = uart_give_back_handle,
};
