// What the network costs a caller's save: the save with skrivel.net (the
// wall stored, the log appended, a packet left in the outbound) against the
// same save without it.  Goal: within 1.5 x.  (The import's cost is
// import_bench's.)
//
// It runs in this process on the real host, headless, in a scratch
// directory; every round starts from the same files, put back untimed.
#include "bench/bench_row.h"
#include "door/door.h"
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

constexpr int SAVE_ROUNDS = 60;
constexpr double GOAL_RATIO = 1.5;

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

const char* NET =
    "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
    "origin The bench BBS\npassword benchpw\n";

double save_once(bool net) {
    char error[200];
    if (!wall_net_read(error, sizeof error) || wall_net.on != net) {
        std::fprintf(stderr, "network_bench: skrivel.net: %s\n", net ? error : "there");
        std::exit(1);
    }
    write("skrivel.dat", "80\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    for (const auto& e : fs::directory_iterator("out")) fs::remove(e.path());
    auto start = Clock::now();
    wall_save("@0BA OneLiner of the bench, with @0Ecolours");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (net == fs::is_empty("out")) {
        std::fprintf(stderr, "network_bench: the save left %s packet\n", net ? "no" : "a");
        std::exit(1);
    }
    return ms;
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

    const fs::path saves = root / "saves";
    fs::create_directories(saves / "out");
    fs::current_path(saves);
    wall_log_enabled = true;
    std::vector<double> with_ms, without_ms;
    for (int i = 0; i < SAVE_ROUNDS; ++i) {
        const bool with_first = i % 2 == 0;
        for (bool net : {with_first, !with_first}) {
            if (net) write("skrivel.net", NET);
            else fs::remove("skrivel.net");
            (net ? with_ms : without_ms).push_back(save_once(net));
        }
    }
    bench_row(report, "save_net", bench_median(with_ms), "ms", bench_median(without_ms),
              bench_ratio_at_most(GOAL_RATIO));
    fs::current_path("/");
    fs::remove_all(root);
    return 0;
}
