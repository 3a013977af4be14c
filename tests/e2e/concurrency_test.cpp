// Several nodes of one BBS running the door on one wall at the same time:
// saves that meet must all count, in the order they were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/door_run.h"

namespace {

std::vector<std::string> newest(std::vector<std::string> lines, size_t n) {
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
    return lines;
}

void expect_all_ended(Doors& doors) {
    for (auto& d : doors) EXPECT_EQ(d->wait_exit(), 0);
}

TEST(Concurrency, TwoDoorsSavingAtOnceLoseNoOneLinerAndPushOutInOrder) {
    Scratch node;
    std::vector<std::string> wall;    // oldest first
    std::vector<std::string> saved;   // in the order the saves were made
    Doors ended;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Doors doors;
        ASSERT_EQ(start_callers(node, {"ANNE NODE", "BOB NODE"}, doors), "");
        const std::string a = "round " + std::to_string(round) + " from Anne";
        const std::string b = "round " + std::to_string(round) + " from Bob";
        ASSERT_EQ(post_all(doors, {a, b}), "");
        const std::vector<std::string> got = wall_oneliners(node.read("skrivel.dat"));
        std::vector<std::string> a_first = wall, b_first = wall;
        a_first.insert(a_first.end(), {a, b});
        b_first.insert(b_first.end(), {b, a});
        ASSERT_TRUE(got == newest(a_first, 9) || got == newest(b_first, 9))
            << "wall before: " << testing::PrintToString(wall) << "\nafter: " << testing::PrintToString(got);
        saved.insert(saved.end(), got.end() - 2, got.end());
        wall = got;
        for (auto& d : doors) ended.push_back(std::move(d));
    }
    expect_all_ended(ended);
    EXPECT_EQ(log_oneliners(node.read("skrivel.log")), saved);
}

TEST(Load, TwentyCallersPostingAtOnceAreAllLoggedAndTheLastNineOnTheWall) {
    Scratch node;
    Doors ended;
    size_t logged = 0;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        std::vector<std::string> names, texts;
        for (int n = 1; n <= 20; ++n) {
            names.push_back("CALLER " + std::to_string(n));
            texts.push_back("pass " + std::to_string(pass) + " node " + std::to_string(n));
        }
        Doors doors;
        ASSERT_EQ(start_callers(node, names, doors), "");
        ASSERT_EQ(post_all(doors, texts), "");
        const std::vector<std::string> log = log_oneliners(node.read("skrivel.log"));
        ASSERT_EQ(log.size(), logged + 20);
        std::vector<std::string> this_pass(log.begin() + static_cast<long>(logged), log.end());
        std::sort(this_pass.begin(), this_pass.end());
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(this_pass, texts) << "every OneLiner logged once";
        EXPECT_EQ(wall_oneliners(node.read("skrivel.dat")), newest(log, 9))
            << "the wall holds the nine latest saves, oldest first";
        logged = log.size();
        for (auto& d : doors) ended.push_back(std::move(d));
    }
    expect_all_ended(ended);
}

}   // namespace
