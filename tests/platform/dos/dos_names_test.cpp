#include "platform/host.h"
#include "platform/dos/dos_names.h"
#include "tests/support/file_bytes.h"
#include "tests/support/current_scratch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A scratch directory that is the current directory while a test runs.
class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace("skrivel-dos");
        dir_ = scratch_->path().string();
    }
    void TearDown() override { scratch_.reset(); }

    static std::string resolve(const std::string& dos_name) {
        char out[PATH_MAX];
        if (!dos_resolve(dos_name.c_str(), out, sizeof out)) return "(too long)";
        return out;
    }
    // The scratch directory as a sysop would write it in a DOS configuration.
    std::string dos_dir() const {
        std::string s = "C:" + dir_;
        for (char& c : s) {
            if (c == '/') c = '\\';
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    }

    std::optional<CurrentScratch> scratch_;
    std::string dir_;
};

TEST_F(DosFiles, NamesResolveWithoutRegardToCase) {
    ASSERT_EQ(mkdir("Node1", 0755), 0);
    write_file("Door.Sys", "x");
    write_file("Node1/Door.Sys", "x");
    write_file("exact.txt", "x");
    write_file("EXACT.TXT", "x");
    write_file("Mixed.Txt", "x");
    write_file("mixed.txt", "x");

    struct Case {
        const char* why;
        std::string dos_name, want;
    };
    const Case cases[] = {
        {"a file in other case is found", "DOOR.SYS", "Door.Sys"},
        {"directory and file in other case", "NODE1\\DOOR.SYS", "Node1/Door.Sys"},
        {"forward and back slashes both separate", "node1/DOOR.SYS", "Node1/Door.Sys"},
        {"doubled separators collapse", "NODE1\\\\DOOR.SYS", "Node1/Door.Sys"},
        {"a drive letter is dropped, the rest from the root", dos_dir() + "\\NODE1\\DOOR.SYS",
         dir_ + "/Node1/Door.Sys"},
        {"mixed separators after a drive letter", dos_dir() + "/Node1\\door.sys", dir_ + "/Node1/Door.Sys"},
        {"an exact match wins over another case", "EXACT.TXT", "EXACT.TXT"},
        {"an exact match wins, small letters", "exact.txt", "exact.txt"},
        {"of several other cases the first in byte order", "MIXED.TXT", "Mixed.Txt"},
        {"a new name keeps its case", "NODE1\\New.Log", "Node1/New.Log"},
        {"dot parts stay", ".\\NODE1\\..\\EXACT.TXT", "./Node1/../EXACT.TXT"},
        {"a trailing separator stays", "node1\\", "Node1/"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.dos_name), c.want) << c.why;
}

// A lookup may answer from the directory as it was last read; a name made
// since, even in the same clock tick as the changes before it, is found.
TEST_F(DosFiles, ANameMadeSinceTheLastLookupIsFound) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "Made" + std::to_string(round) + ".Log";
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        write_file("other" + std::to_string(round), "x");
        EXPECT_EQ(resolve(upper), upper) << "not there yet";
        write_file(name, "x");
        EXPECT_EQ(resolve(upper), name);
        ASSERT_EQ(std::remove(name.c_str()), 0);
        EXPECT_EQ(resolve(upper), upper) << "gone again";
    }
}
TEST_F(DosFiles, ResolveRefusesAResultThatDoesNotFit) {
    char out[8];
    EXPECT_FALSE(dos_resolve("C:\\LONGER\\NAME", out, sizeof out));
    EXPECT_TRUE(dos_resolve("C:\\ABC", out, sizeof out));
    EXPECT_STREQ(out, "/ABC");
}

TEST_F(DosFiles, TextModeReadsBothLineEnds) {
    write_file("Mixed.Txt", "dos\r\nunix\nlone\rcr\r\n\r\nlast");
    HostFile* f = host_file_open("MIXED.TXT", "r");
    ASSERT_NE(f, nullptr);
    const char* want[] = {"dos\n", "unix\n", "lone\rcr\n", "\n", "last"};
    char buf[64];
    for (const char* w : want) {
        ASSERT_NE(host_file_gets(buf, sizeof buf, f), nullptr);
        EXPECT_STREQ(buf, w);
    }
    EXPECT_TRUE(host_file_eof(f));
    EXPECT_EQ(host_file_gets(buf, sizeof buf, f), nullptr);
    EXPECT_TRUE(host_file_close(f));
}

TEST_F(DosFiles, TextModeLineCutAtBufferSize) {
    // The CR LF after a full buffer still counts as one line end.
    write_file("cut.txt", "abcd\r\nef\r\n");
    HostFile* f = host_file_open("CUT.TXT", "r");
    ASSERT_NE(f, nullptr);
    char buf[5];
    const char* want[] = {"abcd", "\n", "ef\n"};
    for (const char* w : want) {
        ASSERT_NE(host_file_gets(buf, sizeof buf, f), nullptr);
        EXPECT_STREQ(buf, w);
    }
    host_file_close(f);
}

// Lines of every length up to 199, so that each line end, CR LF or LF, and a
// lone CR inside a line fall at every offset of whatever the file is read in.
TEST_F(DosFiles, LongFilesReadAndWriteWhole) {
    std::string disk, text;
    for (int i = 0; i < 200; ++i) {
        std::string line(static_cast<size_t>(i), static_cast<char>('a' + i % 26));
        if (i % 5 == 3) line[static_cast<size_t>(i / 2)] = '\r';
        text += line + "\n";
        disk += line + (i % 2 ? "\r\n" : "\n");
    }
    write_file("long.txt", disk);

    HostFile* f = host_file_open("LONG.TXT", "r");
    ASSERT_NE(f, nullptr);
    std::string got;
    char buf[256];
    while (!host_file_eof(f) && host_file_gets(buf, sizeof buf, f) != nullptr) got += buf;
    EXPECT_TRUE(host_file_close(f));
    EXPECT_EQ(got, text);

    f = host_file_open("LONG.TXT", "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes(disk.size() + 1, '\0');
    // The first line, then the rest in one read.
    ASSERT_NE(host_file_gets(buf, sizeof buf, f), nullptr);
    const size_t rest = disk.size() - std::strlen(buf);
    EXPECT_EQ(host_file_read(bytes.data(), bytes.size(), f), rest);
    EXPECT_TRUE(host_file_eof(f));
    EXPECT_TRUE(host_file_close(f));
    EXPECT_EQ(buf + bytes.substr(0, rest), disk);

    f = host_file_open("Copy.Txt", "wx");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(host_file_write(f, text.data(), text.size()));
    EXPECT_TRUE(host_file_close(f));
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(read_file("Copy.Txt"), crlf);
}

TEST_F(DosFiles, BinaryModeKeepsEveryByte) {
    write_file("pcb.dat", std::string("a\r\nb\0c", 6));
    HostFile* f = host_file_open("PCB.DAT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_EQ(host_file_read(buf, sizeof buf, f), 6u);
    EXPECT_EQ(std::string(buf, 6), std::string("a\r\nb\0c", 6));
    host_file_close(f);
}

TEST_F(DosFiles, TextModeWritesCrLf) {
    HostFile* f = host_file_open("Out.Log", "wx");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(host_file_write(f, "one\ntwo\n\nend", 12));
    EXPECT_TRUE(host_file_close(f));
    EXPECT_EQ(host_file_open("OUT.LOG", "wx"), nullptr) << "created over an existing file";
    EXPECT_TRUE(host_file_append("OUT.LOG", "+\n", 2));
    EXPECT_TRUE(host_file_append("New.Log", "new\n", 4));
    EXPECT_EQ(read_file("Out.Log"), "one\r\ntwo\r\n\r\nend+\r\n");
    EXPECT_EQ(read_file("New.Log"), "new\r\n");
}

// A file size limit makes the disk take only the first bytes of a write, as
// a full disk does.  `write` runs in a child, so the limit ends with it;
// true when it returned true.
bool under_file_size_limit(rlim_t bytes, bool (*write)()) {
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, bytes};
        _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 && write() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DosFiles, WriteFailureIsReported) {
    EXPECT_TRUE(under_file_size_limit(1, [] {
        HostFile* f = host_file_open("Out.Txt", "wx");
        bool failed = f != nullptr && !host_file_write(f, "x\n", 2) && !host_file_close(f);
        return failed && *host_file_error() != '\0';
    }));
}

// A record the disk takes only in part would run into the next one.
TEST_F(DosFiles, AppendedRecordIsWholeOrNotThere) {
    write_file("Log.Txt", "first\r\n");
    EXPECT_TRUE(under_file_size_limit(12, [] {
        return !host_file_append("LOG.TXT", "second record\n", 14) && *host_file_error() != '\0';
    }));
    EXPECT_EQ(read_file("Log.Txt"), "first\r\n");
    EXPECT_TRUE(host_file_append("LOG.TXT", "second record\n", 14));
    EXPECT_EQ(read_file("Log.Txt"), "first\r\nsecond record\r\n");
}

// A FIFO would hold an open until someone writes to it, a device is no
// file; a link to a regular file elsewhere is a file.
TEST_F(DosFiles, OnlyRegularFilesOpenAndNoOpenBlocks) {
    ASSERT_EQ(mkfifo("Fifo", 0666), 0);
    ASSERT_EQ(symlink("/dev/null", "Device"), 0);
    ASSERT_EQ(mkdir("Dir", 0755), 0);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    write_file("elsewhere/wall", "shared");
    ASSERT_EQ(symlink("elsewhere/wall", "Link"), 0);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"FIFO", false}, {"DEVICE", false}, {"DIR", false}, {"LINK", true}};
    alarm(10);   // an open that blocks ends the test here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostFile* f = host_file_open(c.name, "r");
        EXPECT_EQ(f != nullptr, c.opens);
        if (f) host_file_close(f);
        if (!c.opens) {
            EXPECT_STREQ(host_file_error(), "not a regular file");
        }
        EXPECT_EQ(host_file_append(c.name, "x\n", 2), c.opens);
        EXPECT_EQ(host_file_open(c.name, "wx"), nullptr);
    }
    alarm(0);
    EXPECT_EQ(read_file("elsewhere/wall"), "sharedx\r\n");
    struct stat st;
    ASSERT_EQ(stat("Fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(DosFiles, ExistenceAndOpenFailures) {
    ASSERT_EQ(mkdir("Door.Sys", 0755), 0);
    write_file("Users", "x");
    EXPECT_TRUE(host_file_exists("USERS"));
    EXPECT_TRUE(host_file_exists("DOOR.SYS"));   // it exists, as DOS would say
    EXPECT_EQ(host_file_open("DOOR.SYS", "r"), nullptr) << "a directory is no file";
    EXPECT_FALSE(host_file_exists("MISSING.SYS"));
    EXPECT_EQ(host_file_open("MISSING.SYS", "r"), nullptr);
    EXPECT_EQ(host_file_open("USERS", "x"), nullptr) << "unknown mode";
}

}   // namespace
