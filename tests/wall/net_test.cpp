// skrivel.net, and the packet a save leaves for the tosser.
#include "wall_fixture.h"

#include <algorithm>
#include <vector>

#include "tests/support/ftn_reader.h"
#include "wall/wall_net.h"

namespace wall_test {
namespace {

using NetTest = WallTest;

const std::string GOOD =
    "# the wall of The Wall BBS\n"
    "area SKRIVEL\n"
    "address 21:1/100.1\n"
    "  uplink   21:1/100  \n"
    "\n"
    "outbound out\n"
    "messages msgs\n"
    "origin The Wall BBS, on the shore\n"
    "password Secret8!\n";

TEST_F(NetTest, TheNetworkFileRead) {
    EXPECT_EQ(net_file_error(GOOD), "");
    EXPECT_TRUE(wall_net.on);
    EXPECT_STREQ(wall_net.area, "SKRIVEL");
    EXPECT_EQ(wall_net.address, (FtnAddress{21, 1, 100, 1}));
    EXPECT_EQ(wall_net.uplink, (FtnAddress{21, 1, 100, 0}));
    EXPECT_STREQ(wall_net.outbound, "out");
    EXPECT_STREQ(wall_net.messages, "msgs");
    EXPECT_STREQ(wall_net.origin, "The Wall BBS, on the shore");
    EXPECT_STREQ(wall_net.password, "Secret8!");

    std::filesystem::remove("skrivel.net");
    char error[100];
    EXPECT_TRUE(wall_net_read(error, sizeof error)) << "no file: no network, and no error";
    EXPECT_FALSE(wall_net.on);

    // A name that stands for no regular file is not taken for a missing one.
    std::filesystem::create_directory("skrivel.net");
    EXPECT_FALSE(wall_net_read(error, sizeof error));
    EXPECT_STREQ(error, "skrivel.net cannot be read: not a regular file");
}

TEST_F(NetTest, EveryFaultNamesItsLineAndKeywordAndNeverThePassword) {
    auto without = [](const std::string& keyword) {
        std::string s = GOOD;
        size_t at = s.find("\n" + keyword + " ");
        return s.erase(at + 1, s.find('\n', at + 1) - at);
    };
    const struct {
        std::string file;
        std::string error;
    } cases[] = {
        {GOOD + "colour red\n", "skrivel.net line 10: unknown keyword 'colour'"},
        {GOOD + "area OTHER\n", "skrivel.net line 10: area is given twice"},
        {"address 21:1\n", "skrivel.net line 1: address needs an FTN address, zone:net/node[.point]"},
        {"uplink\n", "skrivel.net line 1: uplink needs an FTN address, zone:net/node[.point]"},
        {"area TWO WORDS\n",
         "skrivel.net line 1: area needs an echo tag of up to 63 characters without blanks"},
        {"password NineChars\n", "skrivel.net line 1: password needs up to 8 characters without blanks"},
        {"origin " + std::string(80, 'o') + "\n",
         "skrivel.net line 1: origin needs a text of up to 79 characters"},
        {"outbound " + std::string(2000, 'd') + "\n", "skrivel.net line 1: the line is too long"},
        {without("messages"), "skrivel.net: messages is missing; it needs a directory"},
        {without("area"),
         "skrivel.net: area is missing; it needs an echo tag of up to 63 characters without blanks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(net_file_error(c.file), c.error);
        EXPECT_FALSE(wall_net.on);
    }
    EXPECT_EQ(net_file_error(without("password")), "")
        << "the password is the one keyword a file may leave out";
    EXPECT_EQ(net_file_error("PassWord Tops3cr3tX\n").find("Tops3cr3t"), std::string::npos);
}

std::vector<std::string> packets_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void save_as(const char* name, const char* text) {
    std::strcpy(door_info.user_name, name);
    wall_save(text);
}

TEST_F(NetTest, ASaveLeavesOnePacketNamedForTheTosser) {
    ASSERT_EQ(net_file_error(GOOD), "");
    std::filesystem::create_directory("out");
    fake::set_time_of_day(13, 45, 30);
    wall_load();
    save_as("ANNE AARDAL", "@0Bhi \x82");
    std::vector<std::string> names = packets_in("out");
    ASSERT_EQ(names.size(), 1u);
    // 1 March 2024 13:45:30 in UTC+1, in sixteenths of a second.
    EXPECT_EQ(names[0], "5e1cdea0.pkt");
    const std::string packet = read_file("out/" + names[0]);

    const auto* b = reinterpret_cast<const uint8_t*>(packet.data());
    FtnPacketHeader h;
    ASSERT_TRUE(ftn_decode_packet_header(b, packet.size(), &h));
    EXPECT_EQ(h.orig, (FtnAddress{21, 1, 100, 1}));
    EXPECT_EQ(h.dest, (FtnAddress{21, 1, 100, 0}));
    EXPECT_STREQ(h.password, "Secret8!");
    EXPECT_EQ(h.date.hour, 13);
    FtnMessage m;
    bool end = false;
    size_t n = ftn_decode_packed_message(b + FTN_PACKET_HEADER, packet.size() - FTN_PACKET_HEADER, &m, &end);
    ASSERT_NE(n, 0u);
    EXPECT_STREQ(m.from, "ANNE AARDAL");
    EXPECT_STREQ(m.to, "All");
    EXPECT_STREQ(m.subject, "OneLiner");
    EXPECT_STREQ(m.date, "01 Mar 24  13:45:30");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text), m.text_len),
              "AREA:SKRIVEL\r\x01MSGID: 21:1/100.1 5e1cdea0\r\x01"
              "CHRS: CP437 2\r\x01TZUTC: 0100\r"
              "\x01PID: Skrivel 2.1\r@0Bhi \x82\r--- Skrivel 2.1\r * Origin: The Wall BBS, on the shore "
              "(21:1/100.1)\r");
    EXPECT_EQ(packet.size(), FTN_PACKET_HEADER + n + 2);
    EXPECT_EQ(packet.substr(packet.size() - 2), std::string(2, '\0'));

    // A second save in the same moment takes the next name, and its MSGID
    // the next serial.
    save_as("BJORN BERG", "two");
    names = packets_in("out");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "5e1cdea1.pkt");
    EXPECT_NE(read_file("out/" + names[1]).find("MSGID: 21:1/100.1 5e1cdea1\r"), std::string::npos);
}

// The outbound is missing: the packet waits in the door's directory, and
// the next save that finds the outbound back sends it first.  The serials
// go on from the last one even when the clock has stepped back.
TEST_F(NetTest, APacketThatCannotBeWrittenWaitsForTheNextSave) {
    ASSERT_EQ(net_file_error(GOOD), "");
    fake::set_time_of_day(13, 45, 30);
    wall_load();
    fake::dos().stderr_text.clear();
    save_as("ANNE AARDAL", "hi");
    EXPECT_EQ(read_file("skrivel.dat"), "10\r\nhi") << "the OneLiner stays on the local wall";
    EXPECT_EQ(fake::dos().stderr_text,
              "\xfe ERROR: The OneLiner of ANNE AARDAL could not be sent to out yet: its packet waits in the "
              "door's directory for the next save or import: No such file or directory!\n");
    EXPECT_EQ(fake::row_text(2).find("Sorry"), std::string::npos) << "the caller is not told otherwise";
    struct stat st;
    ASSERT_EQ(stat("skrivel.5e1cdea0.pkt", &st), 0);
    EXPECT_EQ(st.st_mode & 0137, 0u) << "a packet holds the link's password";

    std::filesystem::create_directory("out");
    fake::set_time_of_day(13, 40, 0);
    fake::dos().stderr_text.clear();
    save_as("BJORN BERG", "two");
    EXPECT_EQ(packets_in("out"), (std::vector<std::string>{"5e1cdea0.pkt", "5e1cdea1.pkt"}));
    EXPECT_NE(read_file("out/5e1cdea0.pkt").find("\rhi\r"), std::string::npos);
    EXPECT_NE(read_file("out/5e1cdea1.pkt").find("MSGID: 21:1/100.1 5e1cdea1\r"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("skrivel.5e1cdea0.pkt"));
    EXPECT_EQ(fake::dos().stderr_text, "1 packet kept for the network now written to out\n");
}

TEST_F(NetTest, NoNetworkFileNoPacket) {
    std::filesystem::create_directory("out");
    char error[100];
    ASSERT_TRUE(wall_net_read(error, sizeof error));
    wall_load();
    save_as("ANNE AARDAL", "hi");
    EXPECT_TRUE(packets_in("out").empty());
    EXPECT_EQ(packets_in("."), (std::vector<std::string>{"out", "skrivel.dat"}));
}

// The import's steps: the new wall staged beside the old one, which stays
// as it was until the staged one is put in its place.
TEST_F(NetTest, OneLinersFromTheNetworkAreStagedThenPutInPlace) {
    write_file("skrivel.dat", "80\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    int lock = wall_lock();
    ASSERT_GE(lock, 0);
    const char* texts[] = {"from afar", "and further"};
    ASSERT_TRUE(wall_stage(texts, 2, "staged"));
    EXPECT_EQ(read_file("skrivel.dat"), "80\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    ASSERT_TRUE(wall_commit("staged"));
    host_file_unlock(lock);
    EXPECT_EQ(read_file("skrivel.dat"),
              "91\r\nand further\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nfrom afar\r\n");
    EXPECT_FALSE(std::filesystem::exists("staged"));
    char record[WALL_LOG_RECORD];
    EXPECT_EQ(
        std::string(record, wall_log_record("WANDA WRITER (21:1/200)", "from afar", record, sizeof record)),
        std::string(78, '-') + "\nOneLiner by: WANDA WRITER (21:1/200)\nfrom afar\n");
    write_file("skrivel.bad", "JOHN DOE\r\nWANDA WRITER\r\n");
    EXPECT_TRUE(wall_name_banned("WANDA WRITER"));
    EXPECT_FALSE(wall_name_banned("wanda writer"));
}

// An import killed in the middle of its log append left some of its
// records, and perhaps a piece of the next: the next run finds how many are
// there whole, takes the piece off, and appends only the rest.
TEST_F(NetTest, ALogAppendCutShortIsResumedWhereItStopped) {
    char one[WALL_LOG_RECORD], two[WALL_LOG_RECORD];
    const size_t lengths[] = {wall_log_record("A (1:2/3)", "first", one, sizeof one),
                              wall_log_record("B (1:2/3)", "second", two, sizeof two)};
    const std::string records = std::string(one, lengths[0]) + std::string(two, lengths[1]);
    auto crlf = [](std::string text) {
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
        return text;
    };
    const std::string before = "an older record\r\n";
    const struct {
        const char* name;
        std::string log;   // after the offset
        int held;
        std::string after;
    } cases[] = {
        {"all of them there", crlf(records), 2, crlf(records)},
        {"none of them", "", 0, ""},
        {"a door's record after none of them", crlf(std::string(one, lengths[0])).replace(80, 1, "X"), 0,
         crlf(std::string(one, lengths[0])).replace(80, 1, "X")},
        {"the first, and a piece of the second", crlf(records).substr(0, crlf(records).size() - 7), 1,
         crlf(std::string(one, lengths[0]))},
        {"a piece of the first", crlf(records).substr(0, 30), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("skrivel.log", before + c.log);
        EXPECT_EQ(wall_log_resume(static_cast<int64_t>(before.size()), records.data(), lengths, 2), c.held);
        EXPECT_EQ(read_file("skrivel.log"), before + c.after);
    }
}

}   // namespace
}   // namespace wall_test
