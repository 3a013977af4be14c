#include "wall_fixture.h"

namespace wall_test {
namespace {

using BanListTest = WallTest;

std::string ten_names() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "name" + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(BanListTest, NamesMatchWholeAndExactly) {
    struct Case {
        const char* name;
        bool file;
        std::string contents;
        const char* caller;
        bool banned;
    } cases[] = {
        {"the name as listed", true, "SOMEONE\r\nJOHN DOE\r\n", "JOHN DOE", true},
        {"case counts", true, "john doe\r\n", "JOHN DOE", false},
        {"a trailing blank counts", true, "JOHN DOE \r\n", "JOHN DOE", false},
        {"part of a name is no match", true, "JOHN\r\n", "JOHN DOE", false},
        {"LF alone ends a line", true, "X\nJOHN DOE\n", "JOHN DOE", true},
        {"no line end after the last name", true, "X\r\nJOHN DOE", "JOHN DOE", true},
        {"only ten lines are read", true, ten_names() + "JOHN DOE\r\n", "JOHN DOE", false},
        {"the tenth line is read", true, ten_names().substr(0, 9 * 7) + "JOHN DOE\r\n", "JOHN DOE", true},
        {"lines not reached are empty names", true, "X\r\n", "", true},
        {"ten names leave no empty one", true, ten_names(), "", false},
        {"a long line goes on as the next name", true, std::string(78, 'x') + "JOHN DOE\r\n", "JOHN DOE",
         true},
        {"no ban list bans nobody", false, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("skrivel.bad");
        if (c.file) write_file("skrivel.bad", c.contents);
        std::strcpy(door_info.user_name, c.caller);
        wall_banned = false;
        wall_read_ban_list();
        EXPECT_EQ(wall_banned, c.banned);
    }
}

}   // namespace
}   // namespace wall_test
