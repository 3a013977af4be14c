#!/usr/bin/env python3
"""Every system call of a caller's save and of an import, failed in turn.

    tests/fault_walk.py BUILD-DIR [--jobs N] [--only save|import] [--calls N,...]

The built door and sysop's tool run under strace.  One run without faults
gives the calls in order; then each call is, in a run of its own, failed
with EIO (and with ENOSPC where it can fill a disk), and the program is
killed with SIGKILL as it enters the call, that is right after the call
before it.  strace's `when=N` counts the invocations of one system call in
one process, so each call is aimed at by its name and its number among the
calls of that name; the run's own trace then shows that the call aimed at
is the one that was hit, or the case is tried again.

After each run the node's files are checked, and again after the step that
finishes what a run may have left: the import, run once more without
faults.  A caller's save is retried by nobody, so its OneLiner must be on
the wall, in the log and in one packet exactly once, or nowhere; and what
was not done must have been told (standard error, and for the tool exit code
1), unless the program was killed.  An import run again must leave every
message it was given on the wall and in the log exactly once, and in the
memory.

The door is driven as a BBS runs it with STDIO: a DOOR.SYS drop file, the
caller's keys on standard input, the screens on standard output.  Only the
calls from the save's first look at skrivel.dat onward are walked; every
call of the import is, and again with the outbound on another file system
where there is one (/dev/shm), which takes a kept packet as a copy.  Each
node holds a packet the door kept while the outbound was missing, so that
sending it is walked too.
"""

import argparse
import concurrent.futures
import itertools
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

CONFIG = ["GAP", "DROP", "My BBS", "", "0", "Y", "N", "9", "\xc4"]
NET = ("area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
       "origin Here\n")
DOOR_SYS = [
    "COM1:", "19200", "8", "1", "38400", "Y", "N", "Y", "Y", "JOHN DOE", "Bergen, Norway", "555-0123",
    "555-0199", "SECRET", "30", "42", "12-24-93", "2700", "45", "GR", "25", "N", "1,2,3", "1",
    "12-31-99", "17", "Z", "3", "11", "0", "9999", "01-01-60", "C:\\BBS\\", "C:\\BBS\\GEN\\",
    "Sam Sysop", "Johnny", "00:00", "Y", "N", "Y", "7", "0", "12-23-93", "13:45", "20:10", "9999",
    "0", "120", "480", "Likes walls", "4", "17"
]
RULE = "-" * 78
ON_WALL = ["first on the wall", "second on the wall"]
KEPT_TEXT = "kept from before"
SAVED_TEXT = "saved by the walk"
MESSAGES = ["from afar %d" % n for n in (1, 2, 3)]
MEMORY = "skrivel.ids 2\nlast 0 \nseen\n"

# Calls that put something on a disk, and so may find it full.
FILLING = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "fsync", "fdatasync", "ftruncate",
           "link", "linkat", "rename", "renameat", "renameat2", "mkdir", "mkdirat"}
# Failing these would test the C library or the kernel, not the program:
# brk never fails in the kernel (it answers the old break), and the C
# library would take an error from it for an address; the C library's
# start-up ends the program at once, before it has run, when arch_prctl or
# mprotect fails.
NOT_FAILED = {"exit_group", "exit", "rt_sigreturn", "brk", "arch_prctl", "mprotect"}
ATTEMPTS = 3
DOOR_DEADLINE_S = 30


# ---------------------------------------------------------------- the node's files

def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


def wall_file(lines):
    return "%d0" % len(lines) + "".join("\r\n" + line for line in lines)


def log_record(who, text):
    return RULE + "\r\n" + who + "\r\n" + text + "\r\n"


def stored_message(msgid, text):
    """A *.MSG file as a tosser writes it."""
    header = bytearray(190)
    header[0:1] = b"W"
    header[2:5] = b"\x7f\xd5\xd4"
    header[36:39] = b"All"
    header[72:80] = b"OneLiner"
    header[144:163] = b"01 Mar 24  13:45:30"
    body = "\x01MSGID: 21:1/200 %s\r%s\r--- X\r * Origin: There (21:1/200)\r" % (msgid, text)
    return bytes(header) + body.encode("latin-1") + b"\0"


def read(node, name):
    try:
        with open(os.path.join(node, name), "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return None


def lines_of(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def wall_lines(node):
    """The OneLiners oldest first, or why the file is no wall."""
    text = read(node, "skrivel.dat")
    if text is None:
        return None, "skrivel.dat is missing"
    lines = lines_of(text)
    head = lines[0] if lines else ""
    if len(head) != 2 or not head.isdigit():
        return None, "skrivel.dat has no valid header: %r" % text[:40]
    count, oldest = int(head[0]), int(head[1])
    if count < 9:
        if oldest != 0 or len(lines) != count + 1:
            return None, "skrivel.dat: header %s with %d lines" % (head, len(lines) - 1)
        return lines[1:], None
    slots = lines[1:10]
    return slots[oldest:] + slots[:oldest], None


def log_texts(node):
    """The OneLiners of the log's records, or why it is no log."""
    text = read(node, "skrivel.log")
    if text is None:
        return [], None
    if not text.endswith("\r\n"):
        return None, "skrivel.log ends inside a record"
    lines = lines_of(text)
    if len(lines) % 3:
        return None, "skrivel.log holds %d lines, not whole records" % len(lines)
    texts = []
    for i in range(0, len(lines), 3):
        if lines[i] != RULE:
            return None, "skrivel.log: line %d is no rule" % (i + 1)
        texts.append(lines[i + 2])
    return texts, None


def packets(node):
    """(where, bytes) of every packet in the outbound and every one kept."""
    found = []
    for where, pattern in (("out", r"[0-9a-f]{8}\.pkt"), (".", r"skrivel\.[0-9a-f]{8}\.pkt")):
        folder = os.path.join(node, where)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if re.fullmatch(pattern, name):
                with open(os.path.join(folder, name), "rb") as f:
                    found.append((where, f.read()))
    return found


def memory_keys(node):
    text = read(node, "skrivel.ids") or ""
    lines = lines_of(text)
    return set(lines[lines.index("seen") + 1:]) if "seen" in lines else set()


def kept_count(node):
    match = re.search(r"kept (\d+)", read(node, "skrivel.seq") or "")
    return int(match.group(1)) if match else 0


# ---------------------------------------------------------------- the programs under strace

def strace_command(trace, inject):
    command = ["strace", "-f", "-qq", "-o", trace]
    if inject:
        command += ["-e", "inject=" + inject]
    return command + ["--"]


def ansi_free(data):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)


def traced_child(tracer):
    try:
        with open("/proc/%d/task/%d/children" % (tracer, tracer)) as f:
            children = f.read().split()
        return int(children[0]) if children else None
    except OSError:
        return None


def asleep_in_poll(pid):
    """Whether the door waits for the caller in the kernel now, so that what
    is sent wakes it in the same place in every run."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as f:
            where = f.read()
    except (OSError, IndexError):
        return True
    return state == "S" and "poll" in where


def send_when_asleep(door, keys):
    pid = traced_child(door.pid)
    deadline = time.monotonic() + 2
    while pid and not asleep_in_poll(pid) and time.monotonic() < deadline:
        time.sleep(0.002)
    door.stdin.write(keys)
    door.stdin.flush()


class Output:
    """What a program wrote on standard output and error, read as it comes."""

    def __init__(self, process):
        self.process = process
        self.open = [process.stdout, process.stderr]
        self.out = b""
        self.err = b""

    def gather(self, seconds):
        ready, _, _ = select.select(self.open, [], [], seconds)
        for pipe in ready:
            data = os.read(pipe.fileno(), 65536)
            if not data:
                self.open.remove(pipe)
            elif pipe is self.process.stdout:
                self.out += data
            else:
                self.err += data


def run_door(build, node, inject, text):
    """A caller who adds `text` and saves it.  Returns (exit code or "hung",
    the screens as text, standard error, the trace); -9 when killed."""
    trace = os.path.join(node, "..", os.path.basename(node) + ".trace")
    command = strace_command(trace, inject) + [os.path.join(build, "skrivel"), "skrivel.cfg", "STDIO"]
    door = subprocess.Popen(command, cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    output = Output(door)
    deadline = time.monotonic() + DOOR_DEADLINE_S
    # The terminal's answer to the door's probe of it, then the caller's keys.
    steps = [(b"\x1b[6n", b"\x1b[1;1R"), (b"Add A OneLiner (y/N) ?", b"y"),
             (b"Hit [ENTER] When Done.", text.encode("latin-1") + b"\r"), (b">bort ?", b"s"),
             (b"Please Wait", None)]
    code = "hung"
    try:
        while output.open and steps and time.monotonic() < deadline:
            output.gather(0.2)
            while steps and steps[0][0] in (output.out if steps[0][0].startswith(b"\x1b")
                                            else ansi_free(output.out)):
                keys = steps.pop(0)[1]
                if keys:
                    send_when_asleep(door, keys)
        # The caller hangs up, and the door ends at once.
        door.stdin.close()
        while output.open and time.monotonic() < deadline:
            output.gather(0.2)
        code = door.wait(max(1, deadline - time.monotonic()))
    except (BrokenPipeError, subprocess.TimeoutExpired):
        door.kill()
        returned = door.wait()
        if time.monotonic() < deadline:
            code = returned
    return code, ansi_free(output.out).decode("latin-1"), output.err.decode("latin-1"), trace


def run_import(build, node, inject=None, traced=True):
    """The sysop's import; returned as run_door's."""
    trace = os.path.join(node, "..", os.path.basename(node) + ".trace")
    command = [os.path.join(build, "skrivel-wall"), "skrivel.cfg", "import"]
    if traced:
        command = strace_command(trace, inject) + command
    try:
        ran = subprocess.run(command, cwd=node, capture_output=True, timeout=DOOR_DEADLINE_S)
        code = ran.returncode
        err = ran.stderr.decode("latin-1")
    except subprocess.TimeoutExpired:
        code, err = "hung", ""
    return code, "", err, trace


# ---------------------------------------------------------------- traces

CALL = re.compile(r"^\d+ +([a-z0-9_]+)\((.*)$")


def calls_of(trace):
    """The calls of a trace in order, each (name, line)."""
    calls = []
    if not os.path.exists(trace):
        return calls
    with open(trace, encoding="latin-1") as f:
        for line in f:
            match = CALL.match(line)
            if match:
                calls.append((match.group(1), line.rstrip("\n")))
    return calls


def save_start(calls):
    """The save's first call: its first look at skrivel.dat after the S."""
    typed = next(i for i, (name, line) in enumerate(calls) if name == "read" and 'read(0, "s"' in line)
    return next(i for i in range(typed + 1, len(calls)) if '"skrivel.dat"' in calls[i][1])


def program_start(calls):
    """The import's first call of its own: after the C library has started
    it (rseq) and, in a program linked against shared libraries, after the
    dynamic loader has let go of its cache (munmap), whose failures end any
    program before it has run."""
    start = next((i + 1 for i, (name, _) in enumerate(calls) if name == "rseq"), 1)
    loader = next((i + 1 for i in range(start, min(start + 20, len(calls))) if calls[i][0] == "munmap"), None)
    return loader or start


def aims(calls, first):
    """For each call from `first` on: (index, name, its number among the
    calls of its name, the line)."""
    seen = {}
    out = []
    for i, (name, line) in enumerate(calls):
        seen[name] = seen.get(name, 0) + 1
        if i >= first:
            out.append((i, name, seen[name], line))
    return out


def hit(trace, start_of, offset, name, how):
    """Whether this run's trace shows the fault on the call aimed at."""
    calls = calls_of(trace)
    try:
        at = start_of(calls) + offset
    except StopIteration:
        return False
    if at >= len(calls) or calls[at][0] != name:
        return False
    if how == "KILL":
        return at == len(calls) - 1
    return "(INJECTED)" in calls[at][1]


# ---------------------------------------------------------------- what must hold

def once_or_never(text, wall, log, found, problems, where):
    on_wall = wall.count(text)
    logged = log.count(text)
    packed = sum(1 for _, data in found if text.encode("latin-1") in data)
    if on_wall > 1 or logged > 1 or packed > 1:
        problems.append("%s: %r %d times on the wall, %d in the log, %d in packets" %
                        (where, text, on_wall, logged, packed))
    return on_wall, logged, packed


class Unreadable(Exception):
    """The wall or the log cannot be read: nothing more can be checked."""


def common(node, problems, where, final):
    """The wall, the log and the packets, after the checks every case shares:
    nothing the wall or the log held before is lost."""
    before = ON_WALL + [KEPT_TEXT]
    wall, why = wall_lines(node)
    if not why:
        log, why = log_texts(node)
    if why:
        raise Unreadable(where + ": " + why)
    kept = [data for place, data in packets(node) if place == "."]
    if final and len(kept) != kept_count(node):
        problems.append("%s: %d packets kept, skrivel.seq says %d" % (where, len(kept), kept_count(node)))
    if [line for line in wall if line in before] != before:
        problems.append("%s: the wall lost a OneLiner it had: %r" % (where, wall))
    if log[:len(before)] != before:
        problems.append("%s: the log's earlier records changed: %r" % (where, log))
    return wall, log, packets(node)


def check_kept_packet(found, where, final, copied, problems):
    """The packet a save kept before: kept, or sent; once sent, in the
    outbound once and kept no longer.  Only an outbound on another file
    system takes it as a copy, so that a run stopped before it removed the
    kept one leaves it in both places until the next run."""
    sent = sum(1 for place, data in found if place == "out" and KEPT_TEXT.encode() in data)
    kept = sum(1 for place, data in found if place == "." and KEPT_TEXT.encode() in data)
    if sent > 1 or sent + kept == 0 or (sent and kept and not copied):
        problems.append("%s: the packet kept before is in the outbound %d times and kept %d times" %
                        (where, sent, kept))
    if final and (sent != 1 or any(place == "." for place, _ in found)):
        problems.append(where + ": a packet is still kept though the outbound takes it")


def check_save(node, code, screen, err, killed, final):
    """The caller's OneLiner once or never; the wall, log, memory and the
    packet kept before it intact."""
    problems = []
    where = "after the import" if final else "after the save"
    wall, log, found = common(node, problems, where, final)
    on_wall, logged, packed = once_or_never(SAVED_TEXT, wall, log, found, problems, where)
    if read(node, "skrivel.ids") != MEMORY:
        problems.append(where + ": skrivel.ids changed")
    if not killed and code != 0:
        problems.append("%s: the door ended with %s" % (where, code))
    told = "\xfe ERROR: " in err
    lost_packet = "could not be sent to the network" in err
    if logged and not on_wall:
        problems.append(where + ": logged but not on the wall")
    if not killed and not on_wall and not (told and "Could Not Be Stored" in screen):
        problems.append(where + ": not stored, and neither the caller nor the sysop was told")
    if not killed and on_wall and not logged and not told:
        problems.append(where + ": stored but not logged, and the sysop was not told")
    if on_wall and not packed and not (killed or lost_packet):
        problems.append(where + ": on the wall, in no packet, and the sysop was not told")
    if not on_wall and packed:
        problems.append(where + ": in a packet but not on the wall")
    check_kept_packet(found, where, final, False, problems)
    return problems


def check_import(node, code, err, killed, final, told_unlogged, copied):
    """Every message once or never, and exactly once once the import has run
    again; nothing on the wall that the memory does not name."""
    problems = []
    where = "after the import run again" if final else "after the import"
    wall, log, found = common(node, problems, where, final)
    keys = memory_keys(node)
    done = not killed and code == 0
    for n, text in enumerate(MESSAGES, 1):
        on_wall, logged, packed = once_or_never(text, wall, log, found, problems, where)
        if packed:
            problems.append("%s: %r went out in a packet" % (where, text))
        if on_wall and ("21:1/200 walk%d" % n) not in keys:
            problems.append("%s: %r is on the wall but not in the memory" % (where, text))
        if (final or done) and not on_wall:
            problems.append("%s: %r was never taken" % (where, text))
        if (final or done) and not logged and not told_unlogged:
            problems.append("%s: %r taken but not logged, and not told" % (where, text))
    if code not in (0, 1) and not killed:
        problems.append("%s: exit code %s" % (where, code))
    if code == 1 and not err.strip():
        problems.append(where + ": exit code 1 without a word on standard error")
    if (final or done) and os.path.exists(os.path.join(node, "skrivel.dat.import")):
        problems.append(where + ": the staged wall is still there")
    check_kept_packet(found, where, final, copied, problems)
    return problems


# ---------------------------------------------------------------- the walks

def make_template(build, root, name, with_messages):
    """A node with two OneLiners, their log, a memory, and a packet kept from
    a save that found the outbound missing (made by the door itself)."""
    node = os.path.join(root, "template-" + name)
    os.makedirs(os.path.join(node, "drop"))
    os.makedirs(os.path.join(node, "area"))
    with open(os.path.join(node, "skrivel.cfg"), "w", encoding="latin-1", newline="") as f:
        f.write(crlf(CONFIG))
    with open(os.path.join(node, "drop", "DOOR.SYS"), "w", newline="") as f:
        f.write(crlf(DOOR_SYS))
    with open(os.path.join(node, "skrivel.net"), "w") as f:
        f.write(NET)
    with open(os.path.join(node, "skrivel.dat"), "w", newline="") as f:
        f.write(wall_file(ON_WALL))
    with open(os.path.join(node, "skrivel.log"), "w", newline="") as f:
        f.write("".join(log_record("OneLiner by: JOHN DOE", line) for line in ON_WALL))
    with open(os.path.join(node, "skrivel.ids"), "w") as f:
        f.write(MEMORY)
    code, screen, err, _ = run_door(build, node, None, KEPT_TEXT)
    if code != 0 or "waits in the door's directory" not in err:
        sys.exit("fault_walk: the door did not keep its packet while the outbound was missing "
                 "(exit %s): %s" % (code, err or screen[-300:]))
    os.makedirs(os.path.join(node, "out"))
    if with_messages:
        for n, text in enumerate(MESSAGES, 1):
            with open(os.path.join(node, "area", "%d.msg" % n), "wb") as f:
                f.write(stored_message("walk%d" % n, text))
    return node


def forget(node, trace):
    shutil.rmtree(node)
    if os.path.exists(trace):
        os.remove(trace)


class Walk:
    """The calls of a save ("save") or an import ("import"), or of an import
    whose outbound is on another file system than the door's directory
    (`elsewhere` that file system's directory for it)."""

    def __init__(self, build, root, name, kind, elsewhere=None):
        self.build, self.root, self.name, self.kind, self.elsewhere = build, root, name, kind, elsewhere
        self.template = make_template(build, root, name, kind == "import")
        self.serials = itertools.count(1)
        node = self.copy()
        if kind == "save":
            _, _, _, trace = run_door(build, node, None, SAVED_TEXT)
            self.start_of = save_start
        else:
            _, _, _, trace = run_import(build, node)
            self.start_of = program_start
        calls = calls_of(trace)
        if not calls:
            sys.exit("fault_walk: strace traced nothing (may this machine trace processes?)")
        self.first = self.start_of(calls)
        self.aims = aims(calls, self.first)
        problems = self.check(node, 0, "", "", False, False, False)
        if problems:
            sys.exit("fault_walk: %s without faults: %s" % (kind, "; ".join(problems)))

    def copy(self):
        node = os.path.join(self.root, "%s-%d" % (self.name, next(self.serials)))
        shutil.copytree(self.template, node, symlinks=True)
        if self.elsewhere:
            os.rmdir(os.path.join(node, "out"))
            os.symlink(tempfile.mkdtemp(dir=self.elsewhere), os.path.join(node, "out"))
        # The door keeps a directory's listing only when the directory last
        # changed before the clock's last tick; its change time cannot be set
        # back, so the run waits for some ticks to pass, and every run makes
        # the same calls.
        an_hour_ago = time.time() - 3600
        os.utime(node, (an_hour_ago, an_hour_ago))
        time.sleep(0.05)
        return node

    def cases(self):
        for index, name, number, line in self.aims:
            hows = ["KILL"]
            if name not in NOT_FAILED:
                hows.append("EIO")
                if name in FILLING or (name == "openat" and "O_CREAT" in line):
                    hows.append("ENOSPC")
            for how in hows:
                yield index - self.first, name, number, how, line

    def check(self, node, code, screen, err, killed, final, told_unlogged):
        try:
            if self.kind == "save":
                return check_save(node, code, screen, err, killed, final)
            return check_import(node, code, err, killed, final, told_unlogged, self.elsewhere is not None)
        except Unreadable as e:
            return [str(e)]

    def run_case(self, case):
        offset, name, number, how, line = case
        fault = "signal=KILL" if how == "KILL" else "error=" + how
        inject = "%s:%s:when=%d" % (name, fault, number)
        for _ in range(ATTEMPTS):
            node = self.copy()
            if self.kind == "save":
                code, screen, err, trace = run_door(self.build, node, inject, SAVED_TEXT)
            else:
                code, screen, err, trace = run_import(self.build, node, inject)
            if hit(trace, self.start_of, offset, name, how):
                break
            forget(node, trace)
        else:
            return case, ["the fault could not be aimed at this call in %d tries" % ATTEMPTS]
        killed = how == "KILL"
        if code == "hung":
            return case, ["the %s did not end within %d s" % (self.kind, DOOR_DEADLINE_S)]
        told_unlogged = "skrivel.log could not be written" in err
        problems = self.check(node, code, screen, err, killed, False, told_unlogged)
        again, _, again_err, _ = run_import(self.build, node, traced=False)
        if again != 0:
            problems.append("the import that follows ended with %s: %s" % (again, again_err.strip()))
        problems += self.check(node, again, screen, err + again_err, killed, True, told_unlogged)
        if not problems:
            forget(node, trace)
        else:
            problems.append("the node is kept: " + node)
            with open(node + ".err", "w") as f:
                f.write(err + "\n----- the import that follows\n" + again_err)
        return case, problems


def other_file_system(root):
    """A new directory on a file system other than root's, or None."""
    for place in ("/dev/shm", "/run/user/%d" % os.getuid(), "/var/tmp"):
        try:
            if os.stat(place).st_dev != os.stat(root).st_dev and os.access(place, os.W_OK):
                return tempfile.mkdtemp(prefix="skrivel-faults-", dir=place)
        except OSError:
            continue
    return None


def main():
    parser = argparse.ArgumentParser(description="Fails every system call of a save and an import in turn.")
    parser.add_argument("build", help="the build directory, with skrivel and skrivel-wall")
    parser.add_argument("--jobs", type=int, default=8, help="cases run at once (they mostly wait)")
    parser.add_argument("--only", choices=["save", "import"], help="walk only one of the two")
    parser.add_argument("--calls", help="walk only these calls (numbers as printed, comma-separated)")
    args = parser.parse_args()
    only_calls = {int(n) for n in args.calls.split(",")} if args.calls else None
    build = os.path.abspath(args.build)
    for program in ("skrivel", "skrivel-wall"):
        if not os.access(os.path.join(build, program), os.X_OK):
            sys.exit("fault_walk: no %s in %s" % (program, build))
    if shutil.which("strace") is None:
        sys.exit("fault_walk: strace is needed")
    root = tempfile.mkdtemp(prefix="skrivel-faults-")
    elsewhere = other_file_system(root)
    walks = [("save", "save", None), ("import", "import", None)]
    if elsewhere:
        walks.append(("import, the outbound on another file system", "import", elsewhere))
    else:
        print("import, the outbound on another file system: not walked, no second file system to write on")
    failed = 0
    try:
        for name, kind, other in walks:
            if args.only and kind != args.only:
                continue
            started = time.monotonic()
            walk = Walk(build, root, name.split(",")[0] + ("-elsewhere" if other else ""), kind, other)
            cases = [case for case in walk.cases() if only_calls is None or case[0] + 1 in only_calls]
            passed = 0
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                for case, problems in pool.map(walk.run_case, cases):
                    if not problems:
                        passed += 1
                        continue
                    offset, call, number, how, line = case
                    print("FAIL %s, call %d (%s #%d) %s: %s" % (name, offset + 1, call, number, how, line[:160]))
                    for problem in problems:
                        print("    " + problem)
            failed += len(cases) - passed
            print("%s: %d calls walked, %d of %d cases passed (%.0f s)" %
                  (name, len(walk.aims), passed, len(cases), time.monotonic() - started))
    finally:
        if elsewhere:
            shutil.rmtree(elsewhere, ignore_errors=True)
        if failed == 0:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("the nodes of the failed cases are kept in " + root)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
