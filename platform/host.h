// host.h - the machine the door runs on.
//
// Skrivel was written for a DOS PC: it stores cells into text video memory,
// asks the video and keyboard BIOS for the cursor and the keys, drives the
// serial port's UART through its I/O ports, hooks the UART's interrupt, counts
// BIOS clock ticks and calls DOS for the time and for files.  This header is
// the one place where all of that is declared.  Everything above it (console/,
// comm/, door/, wall/) is written as for the PC and reaches the machine only
// through these functions.
//
// Two implementations link against it, chosen at link time:
//   platform/posix/   the program: video memory presented with ncursesw on
//                     the sysop's terminal, keys decoded from it, a 16550
//                     model over a tty device, standard input and output or
//                     an inherited socket, CLOCK_MONOTONIC ticks, DOS names
//                     resolved on a case-sensitive file system.  The door
//                     is one thread: the serial interrupt handler runs on
//                     it, whenever the door could see what it did.
//   tests/support/    a scriptable fake: keys, cells, clock, BIOS answers and
//                     UART lines set and read by the tests.
// The DOS file services (host_file_*, host_dir_*) are the same real ones in
// both; the fake replaces only the machine.
//
// Every function does one machine thing and holds no door logic.  All
// coordinates given to the BIOS functions are 0-based, as the BIOS takes them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- video

// Text video memory: 80 x 25 cells, each a character byte and a TextAttr
// byte, row by row.  `segment` is B800h (colour) or B000h (monochrome).
constexpr int HOST_VIDEO_BYTES = 4000;
uint8_t* host_video_memory(uint16_t segment);

uint8_t host_video_get_mode();                         // INT 10h fn 0Fh
void host_video_set_mode(uint8_t mode);                // INT 10h fn 00h
void host_video_set_page(uint8_t page);                // INT 10h fn 05h
uint8_t host_video_ega_info(uint8_t bl);               // INT 10h fn 12h: BL back
void host_video_set_cursor_shape(uint8_t start, uint8_t end);  // fn 01h
void host_video_set_cursor_pos(uint8_t row, uint8_t col);      // fn 02h
// fn 03h: position and shape of the cursor on page 0.
void host_video_get_cursor(uint8_t* row, uint8_t* col, uint8_t* start,
                           uint8_t* end);

// The BIOS data byte at 0040:0065h: last value written to the CGA mode
// control register.
uint8_t host_bios_crt_mode_byte();

// ---------------------------------------------------------------- keyboard

bool host_kbd_key_waiting();        // INT 16h fn 01h; presents the screen
uint16_t host_kbd_peek_key();       // INT 16h fn 01h: the waiting key, left there; 0 none
uint16_t host_kbd_read_key();       // INT 16h fn 00h: AH scan code, AL char

// ---------------------------------------------------------------- ports

// I/O ports: the UARTs of COM1-COM4 (3F8h, 2F8h, 3E8h, 2E8h and the seven
// registers above each), the interrupt controllers (20h/21h, A0h/A1h) and the
// CGA status and mode registers (3DAh, 3D8h; answered as by a VGA).
uint8_t host_inp(uint16_t port);
void host_outp(uint16_t port, uint8_t value);
// Runs the UART at `base` at a speed above 115200, which no divisor of its
// 1.8432 MHz clock gives: at that speed where the device takes it, else at
// the highest speed below it that the device takes.
void host_uart_set_speed(uint16_t base, int32_t baud);

// ---------------------------------------------------------------- the caller's line

// What a UART stands on.  Unless the door says otherwise before its first
// access to the registers, COMn's serial device.  A BBS of today may instead
// start the door on a pseudo-terminal as its standard input and output, or
// hand it an open descriptor of the caller's line.
enum class HostLine : uint8_t {
    device,   // COMn's serial device, which the host opens itself
    stdio,    // standard input and output
    serial,   // an inherited descriptor of a serial device
    telnet,   // an inherited, connected stream socket that speaks telnet
};

// Standard input and output carry the caller from now on: the sysop's
// screen runs headless and the host's own texts (start-up messages) go to
// standard error, so that nothing but the caller's stream reaches standard
// output.  Called before anything is written.
void host_stdio_is_caller();

// The UART at `base` runs over `line`; `handle` is the descriptor of the
// serial and telnet lines.  false, with nothing changed, when handle is not
// an open descriptor of that kind.
bool host_uart_use_line(uint16_t base, HostLine line, int handle);

// The door is ending: what the UART at `base` still holds for its line has
// `ms` more to go out, and is dropped after that, so that the line is put
// back at exit however the caller holds it.  A second call changes nothing.
void host_uart_end_within(uint16_t base, int ms);

// ---------------------------------------------------------------- interrupts

// The serial port's interrupt is the only one.  The host raises it on the
// door's own thread, at the moments the door could see what the handler
// did: at every read of the UART's status and data registers and in every
// wait, when the line has brought something, while the line is unmasked,
// its vector hooked, received-data interrupts enabled, OUT2 set and
// interrupts not disabled.  The handler is never entered twice.
using HostIsr = void (*)();
HostIsr host_get_vector(int vector);               // INT 21h fn 35h
void host_set_vector(int vector, HostIsr handler); // INT 21h fn 25h
void host_disable();                               // CLI: the interrupt waits
void host_enable();                                // STI

// ---------------------------------------------------------------- time

// The BIOS tick counter at 0040:006Ch: 18.2 ticks a second from program
// start, 16 bits, wrapping.
uint16_t host_bios_ticks();

struct HostTime {
    int hour, minute, second, hundredths;
};
void host_dos_get_time(HostTime* t);     // INT 21h fn 2Ch: local time of day

void host_delay_ms(int ms);

// Sleeps until something the door waits for may have changed - a local key,
// a received byte, the serial device ready for output, a hang-up, a signal -
// or until wake_in_ms have passed: the next moment one of the waiting loop's
// own timers can fire, or HOST_NO_DEADLINE for none.  Every wait loop of the
// door calls it instead of spinning.  What was sent to the line goes out
// first.  A serial device tells a lost carrier only through its modem
// lines, which the host looks at once a second while one is open (every
// 10 ms while CTS is down, as a UART's modem-status change would tell).
constexpr int HOST_NO_DEADLINE = -1;
void host_wait(int wake_in_ms);

void host_random_seed(unsigned seed);
int host_random(int n);                  // 0 .. n-1, equal chances

// ---------------------------------------------------------------- multitasker probes

// Answered as by a plain DOS on POSIX, so that the detection of DESQview,
// Windows and OS/2 can be tested against the fake host.
uint8_t host_dos_desqview_check();       // INT 21h AX=2B01h CX=4445h DX=5351h: AL
uint8_t host_win_check();                // INT 2Fh AX=1600h: AL
void host_dos_version(uint8_t* major, uint8_t* minor);  // INT 21h fn 30h
bool host_multitasking();                // the host itself shares the processor
void host_int15(uint16_t ax);            // DESQview API calls
void host_int2f(uint16_t ax);            // Windows/OS/2 release, AX=1680h
void host_os2_idle();                    // STI, HLT, 35h CAh

// ---------------------------------------------------------------- console I/O

// Standard output and input of the program, for the start-up messages, the
// local logon and the drop to DOS.  While the sysop's terminal is taken over
// it is handed back first; the next presentation takes it again.
void host_stdout_write(const char* text);
// Reads one line from standard input without its line end; false at the end
// of input.  The line is cut to size - 1 characters.
bool host_stdin_read_line(char* buf, size_t size);
void host_bell();                        // the PC speaker

// Runs the command interpreter ($SHELL, else /bin/sh) with the sysop's
// terminal handed to it, and waits until it ends.  false when it could not be
// started.
bool host_run_shell();

// ---------------------------------------------------------------- DOS files

// Names are DOS names: "\" and "/" both separate, a leading drive letter and
// colon is dropped, and each part is matched without regard to case (an
// exact match first).  New files get the name as written.
struct HostFile;
// mode: "r" or "w" or "a" for text (CR LF and LF end a line on reading, CR LF
// is written), "rb" for binary reading.  nullptr on failure.
HostFile* host_file_open(const char* dos_name, const char* mode);
// false when data written earlier could not be flushed or the close failed.
bool host_file_close(HostFile* f);
// fgets in text mode: at most size - 1 characters, stopping after the first
// line feed, which is kept.  nullptr when nothing could be read.
char* host_file_gets(char* buf, int size, HostFile* f);
bool host_file_eof(HostFile* f);
size_t host_file_read(void* buf, size_t size, HostFile* f);
// Writes text; in text mode each line feed goes out as CR LF.  false on any
// failure, including one found when the data is flushed.
bool host_file_write(HostFile* f, const char* data, size_t len);
bool host_file_exists(const char* dos_name);

// Replaces a file as a whole: the new content is written beside it, flushed
// to the disk and renamed over it, so the old file stays whole until the new
// one is complete.  Text mode (LF written as CR LF).  false on failure, the
// old file untouched.
bool host_file_replace(const char* dos_name, const char* data, size_t len);

// An exclusive lock held by this process on a file's name, serialising the
// nodes of a multi-node BBS that rewrite the same file.  It stays valid
// across host_file_replace of that name.  Blocks until taken; returns a
// handle for host_file_unlock, or -1 when the lock cannot be had at all.
int host_file_lock(const char* dos_name);
void host_file_unlock(int handle);

// Current drive and directory (INT 21h fns 19h, 0Eh, 47h, 3Bh).
bool host_dir_get(char* buf, size_t size);
bool host_dir_set(const char* path);
