// door_run.h - the built door run as a BBS runs it.
//
// A Scratch (tests/support/node.h) is a node's directory: the door's current
// directory, with its configuration file, a drop directory and the wall's
// files.  A Door starts the built program there the way a BBS does: the
// configuration file's name on the command line, the drop file written
// beforehand, and the caller on one of three lines: COMn a symbolic link to
// the slave side of a pseudo-terminal whose master side is the caller; that
// slave side as the door's standard input, output and controlling terminal;
// or a connected TCP socket inherited as a numbered descriptor, the test
// being the telnet client (which takes the telnet commands out before its
// terminal sees the bytes).
// The caller's screen is read through a terminal emulator fed each code
// page 437 byte as the code point of the same value; when the sysop's
// terminal is wanted, the door's standard input and output are the
// slave side of a second pseudo-terminal read through a UTF-8 one, otherwise
// they are /dev/null (headless) or a pipe (to read start-up messages).
//
// Every wait polls with a deadline and returns as soon as its text shows, so
// nothing sleeps for a fixed time.  When the tests run as root the door runs
// as an unprivileged user, as a BBS would run it, so that file permissions
// mean what they mean on a node.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/node.h"
#include "tests/support/pty_pair.h"
#include "tests/support/vterm_screen.h"

// How the door reaches the caller.
enum class DoorLine { com_port, stdio, telnet };

// How the caller's terminal takes the door's bytes.
enum class CallerTerminal {
    bbs,            // an ANSI-BBS terminal: code page 437, one byte a character;
                    // ESC[2J and a form feed clear and home; answers ESC[6n
    vt100_utf8,     // VT100 rules (ESC[2J does not home), reads UTF-8, answers ESC[6n
    vt100_8bit,     // VT100 rules, one byte a character, answers ESC[6n
    vt100_silent,   // VT100 rules, one byte a character, answers nothing
};

struct DoorSetup {
    // Nine lines: BBS type, drop directory, BBS name, free line, locked
    // speed, log, view question, rule colour, rule character.  Empty: no
    // configuration file at all.
    std::vector<std::string> config = {"GAP", "DROP", "My BBS", "", "0", "Y", "N", "9", "\xC4"};
    std::string config_name = "skrivel.cfg";
    std::string drop_dir = "drop";   // the directory as it is on disk
    Caller caller;                   // COMn links to the line for port n
    // Empty: door_sys(caller).  write_drop false writes none.
    std::vector<DropFile> drops;
    bool write_drop = true;
    std::vector<std::string> options;       // before the configuration file
    std::vector<std::string> args;          // after the configuration file
    bool sysop_terminal = false;            // else headless
    int sysop_rows = 25, sysop_cols = 80;   // the sysop's terminal's size
    bool capture_stdout = false;            // headless, stdout a pipe
    DoorLine line = DoorLine::com_port;
    int socket_handle = 5;   // the telnet socket's descriptor in the door
    // A terminal the test holds and several doors share, as a BBS's console
    // that is every node's standard output: its slave side is the door's
    // standard input and output (not its controlling terminal), and the test
    // reads its master side itself.  In place of sysop_terminal.
    const PtyPair* shared_sysop = nullptr;
    // Not empty: the door runs in a mount namespace of its own whose /dev is
    // this directory, with the machine's /dev/null and /dev/pts bound into it
    // (see SyslogListener).  Only for root.
    std::string dev_dir;
    // The door runs in a mount namespace of its own where the system's locale
    // files (/usr/lib/locale) are an empty directory.  Only for root.
    bool without_locale_files = false;
    std::vector<int> closed_descriptors;   // of 0-2, closed when the BBS starts the door
    // A telnet connection the test made with a client of its own: the
    // server's end, which the door inherits; the Door then has no client end.
    int given_socket = -1;
    CallerTerminal terminal = CallerTerminal::bbs;
    // The terminal answers each cursor-position request this much later,
    // as over a long round trip.
    int answer_delay_ms = 0;
    // What the caller typed while the BBS was still starting the door: on
    // the line before the door is started.  COMn or STDIO.
    std::string typed_ahead;
    // Bytes: the largest file the door may write (RLIMIT_FSIZE); -1 none.
    long file_size_limit = -1;
    std::vector<std::string> env;   // more of the door's environment, as "TZ=..."
    // Not empty: what the BBS runs in place of the door itself (a shell
    // command line, a wrapper script), as given; the options, configuration
    // file and args above are then not used.
    std::vector<std::string> command;
    // Not empty: the directory below the scratch one that the BBS starts it
    // in, in place of the door's own.
    std::string start_dir;
};

class Door {
public:
    // Writes the configuration and drop files into the scratch directory and
    // starts the door.
    explicit Door(const Scratch& scratch, const DoorSetup& setup = {});
    ~Door();   // kills a door still running
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pid_t pid() const { return pid_; }

    // The caller's and the sysop's screen show a text (UTF-8) within
    // timeout_ms.
    bool wait_for(const std::string& text, int timeout_ms = 5000);
    bool wait_for_sysop(const std::string& text, int timeout_ms = 5000);
    // The bytes the caller received contain a text.
    bool wait_for_bytes(const std::string& bytes, int timeout_ms = 5000);

    void send(const std::string& keys);         // the caller types
    void send_sysop(const std::string& keys);   // the sysop types
    // As much of keys as the line takes at once, without waiting: a caller
    // who floods the line.  Returns the count taken.
    size_t send_now(const std::string& keys);
    // The sysop resizes the terminal window: the kernel tells the door.
    // Without `emulate` the test's own screen keeps its size, for sizes too
    // large to emulate.
    void resize_sysop(int rows, int cols, bool emulate = true);
    // From now on nothing is read from the caller's line, as from a caller
    // who has stopped reading: what the door sends stays in the line.
    void caller_stops_reading() { caller_reads_ = false; }
    // Likewise for the sysop's terminal, as one that hangs; and again.
    void sysop_reads(bool reads) { sysop_reads_ = reads; }
    void hang_up();   // the caller's modem drops, or he closes
    void signal(int sig);

    // The exit code; 128 + the signal when one ended it.  After timeout_ms
    // the door is killed, the test fails and -1 is returned.
    int wait_exit(int timeout_ms = 5000);
    bool running();
    // Reads whatever arrived, for up to ms.
    void pump(int ms);

    // The serial line's settings as the door leaves them (read through the
    // caller's side, which shows the line's own settings).
    termios line_settings() const;
    termios sysop_settings() const;   // the sysop's terminal, likewise

    // The caller's terminal takes the door's bytes as the setup's terminal
    // does.  One that reads a byte a character shows 0x80-0xFF as the code
    // point of the same value; the BBS kind clears and homes on ESC[2J and
    // on a form feed.
    VtermScreen caller;
    VtermScreen sysop;
    std::string line_bytes;       // everything the caller received, telnet commands too
    std::string terminal_bytes;   // what of it reached the caller's terminal
    std::string sysop_bytes;      // everything drawn on the sysop's terminal
    std::string stdout_bytes;     // with capture_stdout

private:
    bool wait_until(bool (*seen)(const Door&, const std::string&), const std::string& text, int timeout_ms);
    void link_port(const Scratch& scratch, int port);
    void connect_telnet();
    int caller_fd() const;
    std::string telnet_data(const std::string& bytes);
    void reap_output();
    void feed_caller(const std::string& bytes);
    void feed_vt100(const std::string& bytes);
    void answer_reports();
    void send_answers_due();

    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::unique_ptr<PtyPair> line_;
    std::unique_ptr<PtyPair> sysop_pty_;
    int stdout_pipe_ = -1;
    bool line_open_ = false;   // the caller side still connected
    bool caller_reads_ = true;
    bool sysop_reads_ = true;
    DoorLine line_kind_ = DoorLine::com_port;
    CallerTerminal terminal_ = CallerTerminal::bbs;
    int client_ = -1;              // the telnet client's socket
    int server_ = -1;              // the door's end, until it is inherited
    std::string telnet_pending_;   // a command cut off at the end of a read
    bool sysop_open_ = false;
    std::string caller_pending_;   // an ESC[2J cut off at the end of a read
    int answer_delay_ms_ = 0;
    // Answers not yet sent, each with when it is due.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> answers_due_;
};

// The PC colour (0-15) of a cell as a PC draws it: ANSI colour order mapped
// to the PC's, bold standing for the bright half.
int pc_colour(const VtermCell& cell);

// A data file of up to nine OneLiners, as the door writes it while the wall
// is filling: header N0, the lines, no line end after the last.
std::string wall_file(const std::vector<std::string>& oneliners);
// The OneLiners a data file holds, oldest first, read as the door reads it.
std::vector<std::string> wall_oneliners(const std::string& dat);
// The OneLiner texts a log holds, in order.
std::vector<std::string> log_oneliners(const std::string& log);

// The caller at the menu posts text: y, the text, Enter, S.  Returns what
// went wrong, or "" once `until` is on the screen: by default the goodbye
// screen (the wall is saved); "OneLiner Saved." for a save that may fail.
std::string post_oneliner(Door& door, const std::string& text, const char* until = "...Please Wait...");

// Nodes come up one after another in one directory, each a caller of its
// own on a line of its own, and wait at the menu.  Returns what went wrong,
// or "".
using Doors = std::vector<std::unique_ptr<Door>>;
std::string start_callers(const Scratch& node, const std::vector<std::string>& names, Doors& doors);
// Every caller posts at once: each keystroke goes to all the doors before
// any of them is waited for, so the saves meet.  before_save runs just
// before the keys that save.  Returns what went wrong, or "".
std::string post_all(Doors& doors, const std::vector<std::string>& texts,
                     const std::function<void()>& before_save = {});

// A program run to its end in the scratch directory (or dir below it), as
// the door's user unless as_tester, with input on its standard input.  With
// terminal, its standard output and error are one pseudo-terminal that
// turns line feeds into CR LF, as a terminal's does, and out holds both.
struct RunOptions {
    std::string dir;
    std::string input;
    bool terminal = false;
    bool as_tester = false;
    std::string stdout_path;   // opened as standard output instead ("/dev/full")
};
struct Ran {
    int exit_code = -1;   // 128 + the signal when one ended it
    std::string out;
    std::string err;
};
Ran run_program(const Scratch& scratch, const std::vector<std::string>& argv, const RunOptions& options = {});

// The sysop's terminal was given back as the door found it: cooked and
// echoing again, the keypad out of application mode, the cursor showing.
bool sysop_terminal_restored(const Door& door);
