// Callers of a busy evening pressing S in the same moment on one wall, each
// door on standard input and output with the log on: every save is stored
// and logged once, none is refused, and a networked wall sends each stored
// OneLiner in a packet of its own.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>

#include "tests/support/crowd.h"

namespace {

const std::string NET =
    "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
    "origin Here\n";

// A deadline against a hang, generous for a loaded machine of two cores.
int deadline_ms(int callers) { return 60000 + 100 * callers; }

std::vector<std::string> newest(std::vector<std::string> lines, size_t n) {
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
    return lines;
}

std::vector<std::string> packets_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string name = e->d_name; name.ends_with(".pkt")) names.push_back(name);
        closedir(d);
    }
    return names;
}

// Every MSGID line in a packet.
std::vector<std::string> msgids(const std::string& packet) {
    std::vector<std::string> ids;
    const std::string kludge = "\x01MSGID: ";
    for (size_t at = packet.find(kludge); at != std::string::npos; at = packet.find(kludge, at + 1)) {
        const size_t start = at + kludge.size();
        ids.push_back(packet.substr(start, packet.find('\r', start) - start));
    }
    return ids;
}

struct AtOnce {
    int callers;
    bool network;
};

void PrintTo(const AtOnce& at_once, std::ostream* out) {
    *out << at_once.callers << " callers" << (at_once.network ? " with skrivel.net" : "");
}

class SavesAtOnce : public testing::TestWithParam<AtOnce> {};

TEST_P(SavesAtOnce, EverySaveIsStoredAndLoggedOnceAndNoneIsRefused) {
    const AtOnce at_once = GetParam();
    Scratch node;
    if (at_once.network) {
        node.write("skrivel.net", NET);
        node.make_dir("out");
    }
    std::vector<std::string> texts;
    for (int n = 1; n <= at_once.callers; ++n)
        texts.push_back("caller " + std::to_string(n) + " of " + std::to_string(at_once.callers));
    Crowd crowd;
    ASSERT_EQ(crowd.gather(node, texts, deadline_ms(at_once.callers)), "");
    crowd.press_save();
    ASSERT_EQ(crowd.wait_saved(deadline_ms(at_once.callers)), "");

    int refused = 0;
    for (auto& door : crowd.doors)
        refused += door->line_bytes.find("Could Not Be Stored!") != std::string::npos;
    EXPECT_EQ(refused, 0) << "saves refused";
    const std::string reports = node.read(CROWD_ERRORS);
    EXPECT_TRUE(reports.empty()) << std::count(reports.begin(), reports.end(), '\n')
                                 << " reports, the first: " << reports.substr(0, reports.find('\n'));
    const std::vector<std::string> log = log_oneliners(node.read("skrivel.log"));
    std::vector<std::string> logged = log, typed = texts;
    std::sort(logged.begin(), logged.end());
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(logged, typed) << "every OneLiner logged exactly once";
    EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), newest(log, 9))
        << "the wall holds the nine latest saves, oldest first";

    if (at_once.network) {
        const std::vector<std::string> packets = packets_in(node.at("out"));
        EXPECT_EQ(packets.size(), texts.size()) << "a packet for every stored OneLiner";
        std::set<std::string> ids;
        int alone = 0;
        for (const std::string& name : packets) {
            const std::vector<std::string> in = msgids(node.read("out/" + name));
            alone += in.size() == 1;
            ids.insert(in.begin(), in.end());
        }
        EXPECT_EQ(alone, static_cast<int>(packets.size())) << "one message in each packet";
        EXPECT_EQ(ids.size(), packets.size()) << "every MSGID its own";
    }
    for (auto& door : crowd.doors) EXPECT_EQ(door->wait_exit(deadline_ms(0)), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, SavesAtOnce,
                         testing::Values(AtOnce{30, false}, AtOnce{300, false}, AtOnce{1000, false},
                                         AtOnce{30, true}, AtOnce{300, true}),
                         [](const testing::TestParamInfo<AtOnce>& info) {
                             return std::to_string(info.param.callers) +
                                    (info.param.network ? "WithNetwork" : "");
                         });

}   // namespace
