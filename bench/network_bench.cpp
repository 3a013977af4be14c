// What the network costs the wall.
//
//   import:   skrivel-wall's import over a *.MSG area of 5,000 messages of
//             which the last 10 are new (its memory holds the rest), against
//             the same import over an area that holds only those 10 files:
//             the 4,990 old ones may cost a directory listing, never a
//             read.  Goal: within 3 x.  Both add the 10 OneLiners to the
//             wall, each a save of its own.
//   save:     a caller's save with skrivel.net (the wall stored, the log
//             appended, a packet left in the outbound) against the same save
//             without it.  Goal: within 1.5 x.
//
// Both run in this process on the real host, headless, in a scratch
// directory; every round starts from the same files, put back untimed.
#include "door/door.h"
#include "tool/tool.h"
#include "wall/wall_internal.h"
#include "wall/wall_net.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int AREA_MESSAGES = 5000;
constexpr int NEW_MESSAGES = 10;
constexpr int IMPORT_ROUNDS = 15;
constexpr int SAVE_ROUNDS = 60;

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A message as crashmail stores it.
std::string message(int n) {
    FtnMessage m;
    std::snprintf(m.from, sizeof m.from, "Caller %d", n);
    std::strcpy(m.to, "All");
    std::strcpy(m.subject, "OneLiner");
    ftn_format_date({2024, 3, 1, 12, 0, 0}, m.date);
    std::string text = "\x01MSGID: 21:1/200.1 " + std::to_string(n) +
                       "\r\x01"
                       "CHRS: CP437 2\rOneLiner number " +
                       std::to_string(n) +
                       "\r--- Skrivel 2.1\r * Origin: There (21:1/200.1)\r\x01PATH: 1/200\r";
    m.text = reinterpret_cast<const uint8_t*>(text.data());
    m.text_len = text.size();
    std::vector<uint8_t> out(FTN_STORED_HEADER + text.size() + 1);
    size_t len = ftn_encode_stored_message(m, out.data(), out.size());
    return std::string(reinterpret_cast<char*>(out.data()), len);
}

const char* NET =
    "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
    "origin The bench BBS\npassword benchpw\n";

// A door directory whose area holds messages first..AREA_MESSAGES, and whose
// memory says every one before `known_up_to` was taken.
struct ImportDir {
    fs::path dir;
    std::string ids;
    ImportDir(const fs::path& d, int first, int known_up_to) : dir(d) {
        fs::create_directories(dir / "area");
        fs::create_directories(dir / "out");
        write(dir / "skrivel.cfg", "GAP\r\nDROP\r\nBench\r\n\r\n0\r\nY\r\nN\r\n9\r\n-\r\n");
        write(dir / "skrivel.net", NET);
        for (int n = first; n <= AREA_MESSAGES; ++n)
            write(dir / "area" / (std::to_string(n) + ".msg"), message(n));
        ids = "last " + std::to_string(known_up_to) + "\r\n";
        for (int n = std::max(1, known_up_to - 999); n <= known_up_to; ++n)
            ids += "21:1/200.1 " + std::to_string(n) + "\r\n";
    }
    double run() const {
        fs::current_path(dir);
        write("skrivel.dat", "00");
        write("skrivel.log", "");
        write("skrivel.ids", ids);
        HostFile* config = host_file_open("skrivel.cfg", "r");
        wall_read_settings(config);
        host_file_close(config);
        auto start = Clock::now();
        if (tool_import() != TOOL_EXIT_OK) {
            std::fprintf(stderr, "network_bench: the import failed\n");
            std::exit(1);
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Ten new OneLiners fill the nine slots of the wall.
        if (wall_oneliners_taken() != WALL_SLOTS) {
            std::fprintf(stderr, "network_bench: the import took the wrong messages\n");
            std::exit(1);
        }
        return ms;
    }
    static int wall_oneliners_taken() {
        wall_read();
        return wall_count();
    }
};

double save_once(bool net) {
    char error[200];
    if (!wall_net_read(error, sizeof error) || wall_net.on != net) {
        std::fprintf(stderr, "network_bench: skrivel.net: %s\n", net ? error : "there");
        std::exit(1);
    }
    write("skrivel.dat", "80\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    for (const auto& e : fs::directory_iterator("out")) fs::remove(e.path());
    std::strcpy(wall_new_line, "@0BA OneLiner of the bench, with @0Ecolours");
    auto start = Clock::now();
    wall_save();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (net == fs::is_empty("out")) {
        std::fprintf(stderr, "network_bench: the save left %s packet\n", net ? "no" : "a");
        std::exit(1);
    }
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}   // namespace

int main() {
    FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    if (!report || !freopen("/dev/null", "w", stdout)) return 1;
    char pattern[] = "/tmp/network-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    host_video_headless();
    std::strcpy(door_info.user_name, "BENCH CALLER");

    const ImportDir big(root / "big", 1, AREA_MESSAGES - NEW_MESSAGES);
    const ImportDir only_new(root / "only-new", AREA_MESSAGES - NEW_MESSAGES + 1, 0);
    std::vector<double> big_ms, new_ms;
    for (int i = 0; i < IMPORT_ROUNDS; ++i) {
        big_ms.push_back(big.run());
        new_ms.push_back(only_new.run());
    }
    std::fprintf(report,
                 "import of %d messages, %d of them new: median %.3f ms (baseline the same import of only "
                 "the %d new files: %.3f ms)\n",
                 AREA_MESSAGES, NEW_MESSAGES, median(big_ms), NEW_MESSAGES, median(new_ms));

    const fs::path saves = root / "saves";
    fs::create_directories(saves / "out");
    fs::current_path(saves);
    wall_log_enabled = true;
    std::vector<double> with_ms, without_ms;
    for (int i = 0; i < SAVE_ROUNDS; ++i) {
        write("skrivel.net", NET);
        with_ms.push_back(save_once(true));
        fs::remove("skrivel.net");
        without_ms.push_back(save_once(false));
    }
    std::fprintf(report,
                 "a save with skrivel.net: median %.3f ms (baseline the same save without it: %.3f ms)\n",
                 median(with_ms), median(without_ms));
    fs::current_path("/");
    fs::remove_all(root);
    return 0;
}
