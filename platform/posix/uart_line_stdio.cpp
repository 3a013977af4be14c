// Standard input and output as the caller's line: a BBS of today starts the
// door on a pseudo-terminal.  Both stay open at exit; they are the door's
// own standard descriptors.
#include "platform/posix/uart.h"

#include <unistd.h>

namespace {

bool usable(int) { return uart_fd_open(STDIN_FILENO) && uart_fd_open(STDOUT_FILENO); }

void open(Uart& u, int) {
    uart_take_over(u, STDIN_FILENO, STDOUT_FILENO);
    uart_attach(u, STDIN_FILENO, STDOUT_FILENO);
}

void give_back(Uart& u, bool) { uart_give_back_given(u); }

}   // namespace

const UartLineKind UART_STDIO_LINE = uart_plain_line(HostLine::stdio, usable, open, give_back);
