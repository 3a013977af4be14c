// posix.h - what the POSIX host's own files share.  Never included above
// platform/posix/.
#pragma once

// signals.cpp: SIGTERM, SIGINT and SIGHUP end the door through the ordinary
// exit with code 0.  The handler only records the signal; every wait of the
// host calls posix_signals_check, which then calls exit.
void posix_signals_check();
int posix_signal_fd();          // readable once a signal has arrived

// screen.cpp: the sysop's terminal.
int posix_keyboard_fd();        // -1 when headless
void posix_present_if_due();    // at most every 30 ms during output

// uart.cpp: the serial device behind the UART model.
int posix_uart_wake_fd();       // readable after the receiver thread ran the handler; -1 none
int posix_uart_output_fd();     // the device while the door waits for the transmitter; -1 none
