// posix_state.h - what the POSIX host changes while the door runs, in one
// record, as the program starts with it.  The names the host's files use are
// references into posix_host, each in the file that alone uses it.
//
// posix_host is defined in uart_line.cpp, before what closes the lines at
// exit there, so that it is destroyed after them.  What stays outside it is
// named in ARCHITECTURE.md with the reason.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "platform/host.h"
#include "platform/posix/uart.h"

struct PosixHost {
    // interrupts.cpp: as a PC BIOS leaves them, every line masked except
    // the cascade line 2, and interrupts enabled.
    HostIsr vectors[256] = {};
    uint8_t masks[2] = {0xFB, 0xFF};
    bool interrupts_enabled = true;
    bool in_handler = false;

    // ports.cpp
    uint8_t cga_status = 0;

    // console_io.cpp
    bool stdio_is_caller = false;
    bool stdio_utf8 = false;   // the caller's terminal reads UTF-8

    // The UART model.
    Uart uarts[UARTS];
    Uart* polled[2 * UARTS] = {};   // the lines in the last wait's poll, in its order
    bool took_since_wait = false;
    pid_t opened_by = 0;                  // the process that opened the lines
    char open_failures[UARTS][96] = {};   // why COMn's device did not open
};
extern PosixHost posix_host;

inline constinit Uart (&uarts)[UARTS] = posix_host.uarts;
