// skrivel-wall import over a *.MSG area made by hand: what it takes, in
// which order, what it skips and why, and what it remembers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/door_run.h"

namespace {

const std::string NET =
    "area SKRIVEL\naddress 21:1/100.1\nuplink 21:1/100\noutbound out\nmessages area\n"
    "origin Here\n";

// A stored message as a tosser writes it: the 190-byte header, names with
// whatever follows their NUL, no addresses, the text and its NUL.
std::string stored(const std::string& from, const std::string& text) {
    std::string h(190, '\0');
    h.replace(0, from.size(), from);
    h.replace(from.size() + 1, 3, "\x7f\xd5\xd4");
    h.replace(36, 3, "All");
    h.replace(72, 8, "OneLiner");
    h.replace(144, 19, "01 Mar 24  13:45:30");
    return h + text + std::string(1, '\0');
}

std::string echo(const std::string& msgid, const std::string& line, const std::string& origin = "21:1/200") {
    return "\x01MSGID: " + msgid + "\r" + line + "\r--- X\r * Origin: There (" + origin + ")\r";
}

struct Area {
    Scratch node;
    Area() {
        node.write("skrivel.cfg", crlf_lines(DoorSetup{}.config));
        node.write("skrivel.net", NET);
        node.make_dir("area");
    }
    void put(const std::string& name, const std::string& bytes) const { node.write("area/" + name, bytes); }
    Ran import() const { return run_program(node, {SKRIVEL_WALL_BINARY, "skrivel.cfg", "import"}); }
    std::vector<std::string> wall() const { return wall_oneliners(node.read("skrivel.dat")); }
};

std::string summary(int took, int skipped, int own, int seen, int area, int banned, int empty,
                    int malformed) {
    return "Took " + std::to_string(took) + " OneLiner" + (took == 1 ? "" : "s") + ", skipped " +
           std::to_string(skipped) + " (own " + std::to_string(own) + ", taken before " +
           std::to_string(seen) + ", other area " + std::to_string(area) + ", banned " +
           std::to_string(banned) + ", empty " + std::to_string(empty) + ", malformed " +
           std::to_string(malformed) + ").\n";
}

TEST(Import, TakesNewMessagesInTheirOrderAndSkipsWhatIsNoOneLinerForThisWall) {
    Area a;
    a.node.write("skrivel.bad", "BAD BOB\r\n");
    a.put("2.msg", stored("WANDA", echo("21:1/200 1", "first")));
    a.put("10.MSG", stored("WANDA", echo("21:1/200 3", "third")));
    a.put("3.Msg", stored("WANDA", echo("21:1/200 2", "second")));
    a.put("4.msg", stored("WANDA", "AREA:OTHER\r" + echo("21:1/200 4", "elsewhere")));
    a.put("5.msg", stored("ANNE", echo("21:1/100.1 5", "our own, by its MSGID")));
    a.put("6.msg", stored("ANNE", "mine\r * Origin: Here (21:1/100.1)\r"));
    a.put("7.msg", stored("BAD BOB", echo("21:1/200 7", "banned")));
    a.put("8.msg", stored("WANDA", echo("21:1/200 1", "first, tossed again")));
    a.put("9.msg", stored("WANDA", echo("21:1/200 9", "")));
    a.put("11.msg", std::string(100, 'x'));
    a.put("12.msg", std::string(190, 'x'));
    a.put("13.msg", stored("WANDA", "no end").substr(0, 196));
    a.put("14.msg", stored("WANDA\x01\x1b[31m",
                           "\x01"
                           "CHRS: LATIN-1 2\r" +
                               echo("21:1/300.0 e", "caf\xe9")));
    a.put("readme.txt", "not a message");
    a.put("1a.msg", stored("WANDA", echo("21:1/200 x", "not a message number")));
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, summary(4, 9, 2, 1, 1, 1, 1, 3));
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"first", "second", "third", "caf\x82"}));
    for (const char* name : {"11.msg", "12.msg", "13.msg"})
        EXPECT_NE(r.err.find("skrivel-wall: area/" + std::string(name) + ": skipped: "), std::string::npos)
            << r.err;
    EXPECT_NE(r.err.find("11.msg: skipped: shorter than a message header"), std::string::npos);
    EXPECT_NE(r.err.find("12.msg: skipped: a name field without its end"), std::string::npos);
    EXPECT_NE(r.err.find("13.msg: skipped: no end to its text"), std::string::npos);
    // The author's name loses its control bytes; the log names the system.
    EXPECT_NE(a.node.read("skrivel.log").find("OneLiner by: WANDA[31m (21:1/300)\r\ncaf\x82\r\n"),
              std::string::npos);

    // A second run reads nothing it read before (the old files are now
    // garbage it would report), and takes what came since.
    a.put("2.msg", "garbage");
    a.put("15.msg", stored("WANDA", echo("21:1/200 15", "fourth")));
    r = a.import();
    EXPECT_EQ(r.out, summary(1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(a.wall().back(), "fourth");
}

TEST(Import, ARenumberedAreaIsReadAgainAndOnlyItsNewMessagesTaken) {
    Area a;
    for (int n = 2; n <= 6; ++n)
        a.put(std::to_string(n) + ".msg",
              stored("W", echo("21:1/200 " + std::to_string(n), "m" + std::to_string(n))));
    ASSERT_EQ(a.import().out, summary(5, 0, 0, 0, 0, 0, 0, 0));
    // Maintenance took the old ones away and numbered the rest from 2.
    for (int n = 2; n <= 6; ++n) unlink(a.node.at("area/" + std::to_string(n) + ".msg").c_str());
    a.put("2.msg", stored("W", echo("21:1/200 6", "m6")));
    a.put("3.msg", stored("W", echo("21:1/200 7", "m7")));
    Ran r = a.import();
    EXPECT_EQ(r.out, summary(1, 1, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(a.wall(), (std::vector<std::string>{"m2", "m3", "m4", "m5", "m6", "m7"}));
}

TEST(Import, TheMemoryKeepsTheLastThousandMessageIds) {
    Area a;
    std::string ids = "last 1\r\n";
    for (int n = 0; n < 1000; ++n) ids += "21:1/200 " + std::to_string(n) + "\r\n";
    a.node.write("skrivel.ids", ids);
    a.put("2.msg", stored("W", echo("21:1/200 new", "new")));
    a.put("3.msg", stored("W", echo("21:1/200 999", "seen")));
    EXPECT_EQ(a.import().out, summary(1, 1, 0, 1, 0, 0, 0, 0));
    const std::string kept = a.node.read("skrivel.ids");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1001) << "the number and a thousand ids";
    EXPECT_TRUE(kept.starts_with("last 3\r\n21:1/200 1\r\n"));
    EXPECT_TRUE(kept.ends_with("21:1/200 999\r\n21:1/200 new\r\n"));
}

TEST(Import, WithoutANetworkFileOrWithAWrongOneNothingIsRead) {
    Area a;
    unlink(a.node.at("skrivel.net").c_str());
    Ran r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: no skrivel.net here: import needs the network file\n");
    a.node.write("skrivel.net", NET + "tosser crashmail\n");
    r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: skrivel.net line 7: unknown keyword 'tosser'\n");
    a.node.write("skrivel.net", NET);
    unlink(a.node.at("area").c_str());
    rmdir(a.node.at("area").c_str());
    r = a.import();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "skrivel-wall: cannot read the messages directory area: No such file or directory\n");
    EXPECT_FALSE(a.node.exists("skrivel.dat"));
}

// The door says so at start-up, in its one form of set-up message.
TEST(Import, TheDoorRefusesAWrongNetworkFileAtStartUp) {
    Scratch node;
    node.write("skrivel.net", "area SKRIVEL\naddress 21:1/100.1\npassword far-too-long-secret\n");
    DoorSetup setup;
    setup.capture_stdout = true;
    Door door(node, setup);
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_NE(
        door.stdout_bytes.find("\xfe ERROR: skrivel.net line 3: password needs up to 8 characters without "
                               "blanks!\a\a"),
        std::string::npos)
        << door.stdout_bytes;
    EXPECT_EQ(door.stdout_bytes.find("far-too-long"), std::string::npos);
}

}   // namespace
