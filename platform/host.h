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
//                     an inherited socket, in code page 437 or UTF-8 as the
//                     caller's terminal reads, CLOCK_MONOTONIC ticks.  The door
//                     is one thread: the serial interrupt handler runs on
//                     it, whenever the door could see what it did.
//   tests/support/    a scriptable fake: keys, cells, clock, BIOS answers and
//                     UART lines set and read by the tests.
// The DOS file services (host_file_*, host_dir_*, in platform/dos/: DOS names
// resolved on a case-sensitive file system) are the same real ones in both;
// the fake replaces only the machine.
//
// Every function does one machine thing and holds no door logic.  All
// coordinates given to the BIOS functions are 0-based, as the BIOS takes them.
//
// Beside it in platform/, what every layer may use that is no machine
// service, and the hosts' own headers:
//   control_codes.h    the ASCII control codes, by name
//   key_codes.h        the BIOS scan codes of the keys the door acts on
//   uart_registers.h   the 16550's registers and bits, and COMn's port bases
//   cp437.h, cp437.cpp   code page 437 as Unicode
//   multitasker.h, multitasker.cpp   what the door shares the processor
//                                    with, and the time slice given away
//   dos/dos_files.h    the DOS file services' own header, with their files
//   posix/posix.h      the POSIX host's own header, with its files
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- video

// Text video memory: 80 x 25 cells, each a character byte and a TextAttr
// byte, row by row.  `segment` is B800h (colour) or B000h (monochrome).
constexpr int HOST_VIDEO_BYTES = 4000;
constexpr int HOST_ROW_BYTES = 160;
// Bit 5 of the cursor's start line tells the CRT controller to hide it.
constexpr uint8_t HOST_CURSOR_HIDDEN = 0x20;
uint8_t* host_video_memory(uint16_t segment);

uint8_t host_video_get_mode();                                  // INT 10h fn 0Fh
void host_video_set_mode(uint8_t mode);                         // INT 10h fn 00h
void host_video_set_page(uint8_t page);                         // INT 10h fn 05h
uint8_t host_video_ega_info(uint8_t bl);                        // INT 10h fn 12h: BL back
void host_video_set_cursor_shape(uint8_t start, uint8_t end);   // fn 01h
void host_video_set_cursor_pos(uint8_t row, uint8_t col);       // fn 02h
// fn 03h: position and shape of the cursor on page 0.
void host_video_get_cursor(uint8_t* row, uint8_t* col, uint8_t* start, uint8_t* end);

// The sysop's screen stays dark: nothing is drawn on standard output's
// terminal and no key is read from it, as when standard output is not a
// terminal (a BBS whose console is every node's standard output).  Called
// before the first draw.
void host_video_headless();
// Whether the sysop's screen can be drawn on (not headless, and a terminal
// the screen could be started on); takes the terminal over when it can.
bool host_video_can_draw();
// false once the sysop's screen runs headless: nothing is drawn for the
// rest of the run, so what the door shows locally need not be worked out.
// Takes nothing over.
bool host_video_shown();

// The BIOS data byte at 0040:0065h: last value written to the CGA mode
// control register.
uint8_t host_bios_crt_mode_byte();

// ---------------------------------------------------------------- keyboard

bool host_kbd_key_waiting();    // INT 16h fn 01h; presents the screen
uint16_t host_kbd_peek_key();   // INT 16h fn 01h: the waiting key, left there; 0 none
uint16_t host_kbd_read_key();   // INT 16h fn 00h: AH scan code, AL char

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
// Bytes for the transmitter of the UART at `base`, from the first, taken at
// once for as long as a look at its registers between them would find what
// it found before the first: the line open and bringing nothing, CTS up
// with no modem lines to ask, room in the FIFO.  How many were taken; the
// driver sends the rest through the registers.
size_t host_uart_put_run(uint16_t base, const uint8_t* bytes, size_t n);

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

// The line of the UART at `base` opens at the first access to its registers.
// When COMn's serial device cannot be opened there (or another door holds
// it), this says why, "COMn (<path>): <reason>", and the UART reads as one
// with nothing on its line; nullptr while the line is open or untried.
const char* host_uart_line_failure(uint16_t base);

// What the caller's terminal reads.  The door's texts are code page 437, as
// an ANSI-BBS terminal shows them; most terminals of today read UTF-8.  For
// a UTF-8 caller the line carries each byte 80h-FFh the door sends as the
// UTF-8 of the glyph the PC shows, a bright foreground as bold with the
// bright colour numbers 90-97, and what the caller types as the code page
// 437 byte of the same glyph (a character the code page lacks, and bytes
// that are no UTF-8, are dropped).  With standard input and output as the
// caller's, the host's own texts on standard error follow it too.  Code page
// 437 until the door says otherwise, which it may do before the line opens.
enum class HostCharset : uint8_t { cp437, utf8 };
void host_caller_charset(HostCharset charset);

// The bytes the door sends the UART at `base` are text of the wall, each
// byte a glyph, from a call with true to one with false: for a UTF-8 caller
// a byte below 20h or 7Fh goes as the glyph the PC shows for it (01h a
// smiling face), not as the control it would be to the terminal.  What the
// door sends otherwise (its line ends, sequences, backspaces, bells and
// form feeds) stays as it is, and a code page 437 line is not changed.
void host_uart_glyphs(uint16_t base, bool glyphs);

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
HostIsr host_get_vector(int vector);                 // INT 21h fn 35h
void host_set_vector(int vector, HostIsr handler);   // INT 21h fn 25h
void host_disable();                                 // CLI: the interrupt waits
void host_enable();                                  // STI

// ---------------------------------------------------------------- time

// The BIOS tick counter at 0040:006Ch: 18.2 ticks a second from program
// start, 16 bits, wrapping.
uint16_t host_bios_ticks();

struct HostTime {
    int hour, minute, second, hundredths;
};
void host_dos_get_time(HostTime* t);   // INT 21h fn 2Ch: local time of day
// Milliseconds since the program started, on a clock that no step of the
// time of day and no change of daylight-saving time moves: what the door's
// limits count.
int64_t host_elapsed_ms();

// The calendar, for what the door dates for other systems: the local date
// and time, the local zone's offset from UTC, and the time since 1970 in
// sixteenths of a second.
struct HostNow {
    int year, month, day, hour, minute, second;   // month 1-12
    int utc_offset_minutes;                       // east of UTC
    int64_t sixteenths;
};
void host_now(HostNow* now);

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
// The sooner of two such deadlines.
constexpr int host_earliest(int a, int b) { return a < 0 ? b : b < 0 ? a : a < b ? a : b; }

void host_random_seed(unsigned seed);
int host_random(int n);   // 0 .. n-1, equal chances

// ---------------------------------------------------------------- multitasker probes

// Answered as by a plain DOS on POSIX, so that the detection of DESQview,
// Windows and OS/2 can be tested against the fake host.
uint8_t host_dos_desqview_check();                       // INT 21h AX=2B01h CX=4445h DX=5351h: AL
uint8_t host_win_check();                                // INT 2Fh AX=1600h: AL
void host_dos_version(uint8_t* major, uint8_t* minor);   // INT 21h fn 30h
bool host_multitasking();                                // the host itself shares the processor
void host_int15(uint16_t ax);                            // DESQview API calls
void host_int2f(uint16_t ax);                            // Windows/OS/2 release, AX=1680h
void host_os2_idle();                                    // STI, HLT, 35h CAh

// ---------------------------------------------------------------- console I/O

// Standard output and input of the program, for the start-up messages, the
// local logon and the drop to DOS.  While the sysop's terminal is taken over
// it is handed back first; the next presentation takes it again.
void host_stdout_write(const char* text);
// Standard error, for what the sysop must learn while the door runs.  Not
// written when standard error is the caller's line, as it often is when a
// BBS starts the door on a pseudo-terminal.
void host_stderr_write(const char* text);
// Keeps a message the sysop must read (appended to those kept before, as
// far as 4 KB hold them), already written on standard output or error:
// when the sysop's screen is drawn after it, over it, the message is
// written on standard error once more after the screen is given back at
// exit.  Nothing is kept while the door has no sysop's screen.
void host_keep_message(const char* text);
// Descriptors 0, 1 and 2 that the program was started without are opened on
// /dev/null, so that no file the door opens later takes the number of one
// and is written to as standard output.  Returns bit n set for each
// descriptor n that was closed.  Called before anything else opens a file.
unsigned host_std_descriptors_fill();
// Reads one line from standard input without its line end; false at the end
// of input.  The line is cut to size - 1 characters.
bool host_stdin_read_line(char* buf, size_t size);
void host_bell();   // the PC speaker

// Runs the command interpreter ($SHELL, else /bin/sh) with the sysop's
// terminal handed to it, and waits until it ends.  false when it could not be
// started.
bool host_run_shell();

// ---------------------------------------------------------------- a command after the door

// Whether a command may be taken from a file of the current directory (a
// DOS name): the file, the file a symbolic link leads to and the directories
// they are in belong to this process's effective user or to root, and
// neither group nor others may write them.  false with the reason in why.
bool host_file_trusted(const char* dos_name, char* why, size_t size);

// Runs argv (argv[0] an absolute path) once this process has ended, as a
// detached command: in a session of its own, in the current directory,
// with nothing of this process but its user, groups and umask (no
// descriptor, an environment of PATH alone, standard input /dev/null), its
// output and its end to the system log line by line.  At most one runs at a
// time in the directory: the command holds a lock on run_lock for as long
// as it runs, and one start waits on wait_lock for it to end; a start that
// finds another already waiting is covered by that one, which begins after
// it, and does nothing.  false with the reason when nothing could be set
// going.
bool host_start_after_exit(const char* const* argv, const char* run_lock, const char* wait_lock, char* why,
                           size_t size);

// ---------------------------------------------------------------- system log

// One line to the system log (syslog(3), identifier "skrivel", the process
// id beside it): what a sysop reads when the door ran where nobody saw its
// screen.  Control characters are left out; a text that is not UTF-8 is
// taken as code page 437.
enum class HostLog : uint8_t { error, notice };
void host_syslog(HostLog level, const char* text);

// ---------------------------------------------------------------- DOS files

// Names are DOS names: "\" and "/" both separate, a leading drive letter and
// colon is dropped, and each part is matched without regard to case (an
// exact match first).  New files get the name as written.
//
// Only regular files are files here, as on DOS, where a name that is a
// device or a directory is never opened as a file: a name that stands for
// anything else (a FIFO, a device, a directory), even through a symbolic
// link, fails to open, and no open ever blocks on one.  A symbolic link is
// followed only when it belongs to this process's effective user or to
// root; through any other the name is one that cannot be opened, so that
// nobody can lead a more privileged process to a file of their choosing.
// A link to nothing is never followed to make its target.
struct HostFile;
// mode: "r" for text (CR LF and LF end a line), "rb" for binary reading,
// "wx" to create a new text file (CR LF written), failing when the name
// stands for anything already.  nullptr on failure.
HostFile* host_file_open(const char* dos_name, const char* mode);
// false when a read or a write earlier failed, data written could not be
// flushed, or the close failed.
bool host_file_close(HostFile* f);
// fgets in text mode: at most size - 1 characters, stopping after the first
// line feed, which is kept.  nullptr when nothing could be read.
char* host_file_gets(char* buf, int size, HostFile* f);
bool host_file_eof(HostFile* f);
size_t host_file_read(void* buf, size_t size, HostFile* f);
// Writes text; in text mode each line feed goes out as CR LF.  false on any
// failure, including one found when the data is flushed.
bool host_file_write(HostFile* f, const char* data, size_t len);
// true when the name stands for anything, even what cannot be opened.
bool host_file_exists(const char* dos_name);

// Appends one record of text to a file, created when missing, in a single
// write.  A record the disk takes only in part is cut off again, so the file
// holds whole records only.  false on failure.
bool host_file_append(const char* dos_name, const char* data, size_t len);

// Replaces a file as a whole: the new content is written beside it under a
// name nobody can foresee, flushed to the disk and renamed over it, so the
// old file stays whole until the new one is complete.  Through a symbolic
// link the file it points at is replaced; a name that stands for anything
// but a regular file is left alone.  Text mode (LF written as CR LF).  false
// on failure, the old file untouched.  With the file locked (below) it first
// removes what savers that died in the middle of a save left beside it.
// The new file has the old one's permissions and, where this process may
// give it away, its owner and group.
bool host_file_replace(const char* dos_name, const char* data, size_t len);

// host_file_replace in two steps, for a replacement that another record
// must know of before it happens: the new content written, flushed and given
// the old file's permissions under `staged_name`, a name beside it that only
// the caller uses (anything there before is removed); then renamed over the
// name, the lock moving with it as in host_file_replace.  false on failure,
// the old file untouched.
bool host_file_stage(const char* dos_name, const char* staged_name, const char* data, size_t len);
bool host_file_commit(const char* staged_name, const char* dos_name);

// The file's size in bytes, -1 when it cannot be looked at; and whether its
// bytes from `offset` on begin with `data` as text mode writes it (each line
// feed a CR LF).
int64_t host_file_size(const char* dos_name);
bool host_file_holds_at(const char* dos_name, int64_t offset, const char* data, size_t len);
// Seconds since the file was last written, -1 when it cannot be looked at.
int64_t host_file_age_s(const char* dos_name);
// A small record rewritten in place in one write, the file created when
// missing, not forced to the disk: a crash of the machine may take it back
// to what it was, but no process can leave it half written.  Text mode.
bool host_file_overwrite(const char* dos_name, const char* data, size_t len);
// The file cut back to `size` bytes, on the disk before it returns.
bool host_file_truncate(const char* dos_name, int64_t size);
// The name removed; true when it is gone, or was never there.
bool host_file_remove(const char* dos_name);

// An exclusive lock held by this process on a file's name, serialising the
// nodes of a multi-node BBS that rewrite the same file.  It stays valid
// across host_file_replace of that name.  Waits in the kernel's own queue
// for at most wait_ms (0: never waits), through any number of replacements
// of the file by the savers ahead: returns a handle for host_file_unlock,
// HOST_FILE_BUSY when the time ran out or a signal came first, or -1 when
// the lock cannot be had at all.  A missing file is created to be locked.
constexpr int HOST_FILE_BUSY = -2;
int host_file_lock(const char* dos_name, int wait_ms = 0);
// A value that changes whenever the file is written or replaced; 0 when the
// name stands for nothing.  A wait for the lock tells from it whether the
// savers ahead are moving.
uint64_t host_file_stamp(const char* dos_name);
void host_file_unlock(int handle);

// Why the last of these file services that failed did, as a short text
// ("No space left on device", "not a regular file"): DOS's extended error
// (INT 21h fn 59h).
const char* host_file_error();

// A new binary file `name` in the directory `dos_dir` for another program
// to take (a tosser's packet): written beside it under a name ending in
// ".tmp" and linked to `name` only once whole, so the name never shows half
// a file (not forced to the disk: a crash may lose it).  HOST_DROP_TAKEN when the name stands for something already, which
// is left alone.
enum HostDrop { HOST_DROPPED, HOST_DROP_TAKEN, HOST_DROP_FAILED };
HostDrop host_file_drop(const char* dos_dir, const char* name, const void* data, size_t len);
// The file dos_name moved into dos_dir as `name`, never over a file of that
// name (HOST_DROP_TAKEN).  In one step where both are on one file system, so
// that whatever stops the program the file is in one place or the other;
// otherwise dropped as above, and then removed.
HostDrop host_file_move(const char* dos_name, const char* dos_dir, const char* name);
// Calls each(name, context) for every entry of a directory but "." and "..",
// in no order, until it returns false.  false when the directory cannot be
// read.
bool host_dir_names(const char* dos_dir, bool (*each)(const char* name, void* context), void* context);

// Current drive and directory (INT 21h fns 19h, 0Eh, 47h, 3Bh).
bool host_dir_get(char* buf, size_t size);
bool host_dir_set(const char* path);
