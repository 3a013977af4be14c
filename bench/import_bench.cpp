// The import of what the tosser brought: 10 new messages in a *.MSG area of
// 5,000, taken by `skrivel-wall skrivel.cfg import` (the whole process),
// against the floor of the same work (bench/import_floor.cpp: list the
// area, read the 10 files, replace the wall and the memory once each,
// append the log once; the whole process too).  Goal: within 2 x.
//
// The door's directory is set up with the 5,000 messages and one import
// that takes them all, untimed, so that whatever the import remembers is
// its own; the floor's directory holds the same area and a memory of all
// 5,000 MSGIDs.  Each round then adds 10 new messages to both areas and
// times each import once; the floor and the import alternate.
#include "bench/bench_row.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int AREA_MESSAGES = 5000;
constexpr int NEW_MESSAGES = 10;
constexpr int ROUNDS = 15;
constexpr double GOAL_RATIO = 2;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "import_bench: %s\n", what.c_str());
    std::exit(1);
}

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    if (!out) fail("cannot write " + p.string());
}

// A message as a tosser stores it: the 190-byte header, no addresses, the
// text with its kludges, tear and origin lines, and its NUL.
std::string stored(int n) {
    const std::string from = "Caller " + std::to_string(n);
    std::string h(190, '\0');
    h.replace(0, from.size(), from);
    h.replace(36, 3, "All");
    h.replace(72, 8, "OneLiner");
    h.replace(144, 19, "01 Mar 24  13:45:30");
    const std::string text = "\x01MSGID: 21:1/200 " + std::to_string(n) +
                             "\r\x01"
                             "CHRS: CP437 2\rOneLiner number " +
                             std::to_string(n) + "\r--- X\r * Origin: There (21:1/200)\r";
    return h + text + std::string(1, '\0');
}

void add_messages(const fs::path& area, int first, int last) {
    for (int n = first; n <= last; ++n) write(area / (std::to_string(n) + ".msg"), stored(n));
}

// Runs a program in `dir` to its end; its time in milliseconds.  Its
// standard output goes to `out`.
double run(const std::vector<std::string>& args, const fs::path& dir, const fs::path& out) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string cwd = dir.string(), output = out.string();
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (chdir(cwd.c_str()) != 0 || fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(args[0] + " failed");
    return ms;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The OneLiners a data file holds, oldest first.
std::vector<std::string> oneliners(const std::string& dat) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < dat.size()) {
        size_t end = std::min(dat.find('\n', start), dat.size());
        lines.push_back(dat.substr(start, end - start - (end > start && dat[end - 1] == '\r')));
        start = end + 1;
    }
    if (lines.empty() || lines[0].size() < 2) return {};
    lines.resize(10);
    const char h1 = lines[0][0], h2 = lines[0][1];
    std::vector<std::string> oldest_first;
    if (h1 >= '0' && h1 <= '8')
        for (int i = 0; i < h1 - '0'; ++i) oldest_first.push_back(lines[1 + i]);
    else if (h1 == '9' && h2 >= '0' && h2 <= '8')
        for (int i = 0; i < 9; ++i) oldest_first.push_back(lines[1 + (h2 - '0' + i) % 9]);
    return oldest_first;
}

}   // namespace

int main() {
    char pattern[] = "/tmp/import-bench-XXXXXX";
    if (!mkdtemp(pattern)) fail("no scratch directory");
    const fs::path root = pattern, door = root / "door", floor = root / "floor";
    for (const fs::path& dir : {door, floor}) {
        fs::create_directories(dir / "area");
        fs::create_directories(dir / "out");
        write(dir / "skrivel.cfg", "GAP\r\nDROP\r\nBench\r\n\r\n0\r\nY\r\nN\r\n9\r\n-\r\n");
        write(dir / "skrivel.net",
              "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
              "origin The bench BBS\n");
        add_messages(dir / "area", 1, AREA_MESSAGES);
    }
    const std::vector<std::string> import = {SKRIVEL_WALL_BINARY, "skrivel.cfg", "import"};
    const std::vector<std::string> floor_import = {IMPORT_FLOOR_BINARY, "area", "floor.ids"};
    const fs::path said = root / "said", floor_said = root / "floor_said";
    run(import, door, said);
    fs::copy_file(door / "skrivel.dat", floor / "skrivel.dat");
    std::string memory = std::to_string(AREA_MESSAGES) + "\r\n";
    for (int n = 1; n <= AREA_MESSAGES; ++n) memory += "21:1/200 " + std::to_string(n) + "\r\n";
    write(floor / "floor.ids", memory);

    std::vector<double> door_ms, floor_ms;
    int last = AREA_MESSAGES;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const fs::path& dir : {door, floor}) add_messages(dir / "area", last + 1, last + NEW_MESSAGES);
        last += NEW_MESSAGES;
        if (round % 2 == 0) floor_ms.push_back(run(floor_import, floor, floor_said));
        door_ms.push_back(run(import, door, said));
        if (round % 2 == 1) floor_ms.push_back(run(floor_import, floor, floor_said));
        if (read(said).rfind("Took " + std::to_string(NEW_MESSAGES) + " OneLiners,", 0) != 0)
            fail("the import did not take the new messages alone: " + read(said));
        if (oneliners(read(door / "skrivel.dat")) != oneliners(read(floor / "skrivel.dat")))
            fail("the import and its floor left different walls");
    }
    bench_row(stdout, "import", bench_median(door_ms), "ms", bench_median(floor_ms),
              bench_ratio_at_most(GOAL_RATIO));
    fs::remove_all(root);
    return 0;
}
