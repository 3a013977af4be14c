// An inherited descriptor of a serial device as the caller's line, which the
// BBS names (DOOR32.SYS's handle).
#include "platform/posix/uart.h"

#include <unistd.h>

namespace {

bool usable(int handle) { return uart_fd_open(handle) && isatty(handle); }

void open(Uart& u, int) { uart_take_over_handle(u); }

}   // namespace

const UartLineKind UART_SERIAL_LINE = uart_plain_line(HostLine::serial, usable, open, uart_give_back_handle);
