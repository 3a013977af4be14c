// skrivel.dat's bytes and the wall they hold, without a file.
#include "wall/wall_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

WallFile decoded(const std::string& bytes) {
    WallFile wall;
    wall_file_decode(bytes.data(), bytes.size(), &wall);
    return wall;
}

// The door's fixed-width reading: at most 78 characters a line, the rest
// (its line end included) taken by the next read; CR LF and LF end a line.
TEST(WallFile, DecodingReadsLinesAsTheDoorDoes) {
    const std::string l78(78, 'x'), l77(77, 'y');
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;   // header first
        int count;
    } cases[] = {
        {"an empty file", "", {}, 0},
        {"a new wall", "00", {"00"}, 0},
        {"filling, CR LF", "20\r\none\r\ntwo", {"20", "one", "two"}, 2},
        {"LF alone ends a line too", "20\none\ntwo\n", {"20", "one", "two"}, 2},
        {"a lone CR is text", "10\r\na\rb", {"10", "a\rb"}, 1},
        {"77 characters and the line end, whole", "10\r\n" + l77 + "\r\nnext", {"10", l77, "next"}, 1},
        {"78 characters leave their line end to the next read",
         "20\r\n" + l78 + "\r\nnext",
         {"20", l78, "", "next"},
         2},
        {"a longer line goes on in the next", "20\r\n" + l78 + "zz\r\n", {"20", l78, "zz"}, 2},
        {"a spoilt header counts every line", "x\r\na\r\nb\r\nc", {"x", "a", "b", "c"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WallFile wall = decoded(c.bytes);
        EXPECT_EQ(wall.lines, static_cast<int>(c.lines.size()));
        if (!c.lines.empty()) {
            EXPECT_EQ(std::string(wall.header), c.lines[0]);
        }
        for (size_t i = 1; i < c.lines.size(); ++i) EXPECT_EQ(std::string(wall.slots[i - 1]), c.lines[i]);
        EXPECT_EQ(wall_file_count(wall), c.count);
    }
}

// Several OneLiners at once land as the same number of saves one after
// another would leave them, through the moment the wall becomes full.
TEST(WallFile, AddingSeveralIsAddingThemOneByOne) {
    const char* texts[] = {"a", "b", "c", "d", "e"};
    WallFile at_once = decoded("70\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
    WallFile one_by_one = at_once;
    char together[WALL_FILE_SIZE], alone[WALL_FILE_SIZE];
    const size_t n = wall_file_add(&at_once, texts, 5, together, sizeof together);
    size_t m = 0;
    for (const char* text : texts) m = wall_file_add(&one_by_one, &text, 1, alone, sizeof alone);
    EXPECT_EQ(std::string(together, n), std::string(alone, m));
    EXPECT_EQ(std::string(together, n), "93\nc\nd\ne\n4\n5\n6\n7\na\nb\n");
    char removed[WALL_FILE_SIZE];
    EXPECT_EQ(std::string(removed, wall_file_remove(at_once, 1, removed, sizeof removed)),
              "80\n4\n5\n6\n7\na\nb\nc\nd");
}

// The import skips a message whose OneLiner the wall already holds: only
// the lines the header counts are the wall's.
TEST(WallFile, HoldsOnlyTheOneLinersItCounts) {
    const WallFile wall = decoded("20\r\none\r\ntwo\r\nthree");
    EXPECT_TRUE(wall_file_holds(wall, "two"));
    EXPECT_FALSE(wall_file_holds(wall, "three")) << "a line past the count is no OneLiner";
    EXPECT_FALSE(wall_file_holds(wall, "tw")) << "whole lines only";
}

}   // namespace
