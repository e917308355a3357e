// The printer port: the device names it answers to, what LPT1 names, and failing printers.
#include "dos/printer.h"

#include "support/process.h"
#include "support/workspace.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using testing_support::read_file;
using testing_support::visible;

// Shared by all the tests here: each gets its own workspace and points LPT1 into it, or at a
// command, before opening a printer.
class PrinterPort : public ::testing::Test {
protected:
    // The environment belongs to the process and outlasts a test, so the next one would otherwise
    // start with this one's LPT1.
    void TearDown() override { ::unsetenv("LPT1"); }
    testing_support::Workspace workspace;
    // Bound to a member of workspace, so it must stay declared after it: members are initialised
    // in order of declaration.
    const std::string& dir = workspace.dir;
};

struct NameCase {
    const char* name;
    bool is_the_port;
};

class PrinterDeviceName : public PrinterPort, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PrinterDeviceName, OnlyPrnAndLpt1InAnyCaseOpenThePort)
{
    std::string path = dir + "/port";
    ::setenv("LPT1", path.c_str(), 1);
    dos::Printer printer;
    EXPECT_EQ(dos::printer_open(printer, GetParam().name), GetParam().is_the_port);
    // A refused name ends the case here, with nothing written or closed.
    if (GetParam().is_the_port) {
        EXPECT_TRUE(dos::printer_write(printer, "x"));
        EXPECT_TRUE(dos::printer_close(printer));
        EXPECT_EQ(read_file(path), "x");
    }
}

// One trailing colon is optional and a second is refused: "PRN:" and "prn" open, "PRN::" does not.
INSTANTIATE_TEST_SUITE_P(Names, PrinterDeviceName,
                         ::testing::Values(NameCase{"PRN:", true}, NameCase{"prn", true},
                                           NameCase{"lpt1:", true}, NameCase{"LpT1", true},
                                           NameCase{"lpt2:", false}, NameCase{"CON:", false},
                                           NameCase{"PRN::", false}, NameCase{"", false}));

TEST_F(PrinterPort, FileIsCreatedAndSuccessiveOpensAppendInOrder)
{
    std::string path = dir + "/printer.out";
    ::setenv("LPT1", path.c_str(), 1);
    // Each pass opens, writes and closes a fresh Printer; an open that truncated would leave only
    // "\r\ntwo".
    for (const char* bytes : {"one\n\x1b@", "\r\ntwo"}) {
        dos::Printer printer;
        ASSERT_TRUE(dos::printer_open(printer, "lpt1:"));
        EXPECT_TRUE(dos::printer_write(printer, bytes));
        EXPECT_TRUE(dos::printer_close(printer));
    }
    EXPECT_EQ(visible(read_file(path)), visible("one\n\x1b@\r\ntwo"));
}

TEST_F(PrinterPort, BytesPassUnchangedIncludingNul)
{
    std::string path = dir + "/printer.out";
    ::setenv("LPT1", path.c_str(), 1);
    // The length is given because construction from the literal alone would stop at the NUL,
    // keeping 4 of the 7 bytes.
    std::string bytes("a\nb\r\x00\x1a\xff", 7);
    dos::Printer printer;
    ASSERT_TRUE(dos::printer_open(printer, "PRN"));
    EXPECT_TRUE(dos::printer_write(printer, bytes));
    EXPECT_TRUE(dos::printer_close(printer));
    EXPECT_EQ(visible(read_file(path)), visible(bytes));
}

TEST_F(PrinterPort, PathInMissingDirectoryCannotBeOpened)
{
    ::setenv("LPT1", (dir + "/no/such/dir/port").c_str(), 1);
    dos::Printer printer;
    EXPECT_FALSE(dos::printer_open(printer, "lpt1:"));
}

TEST_F(PrinterPort, CommandReceivesTheBytesAndIsWaitedFor)
{
    std::string path = dir + "/spooled";
    ::setenv("LPT1", ("|cat > '" + path + "'").c_str(), 1);
    dos::Printer printer;
    ASSERT_TRUE(dos::printer_open(printer, "PRN:"));
    // More than a Linux pipe holds by default (65536 bytes), so the write can finish only while
    // cat is draining it.
    std::string big(200000, 'x');
    EXPECT_TRUE(dos::printer_write(printer, "\x1bS0\n"));
    EXPECT_TRUE(dos::printer_write(printer, big));
    // The file is read straight after this, so it is sure to be whole only if the close waits for
    // cat to end.
    EXPECT_TRUE(dos::printer_close(printer));
    EXPECT_EQ(read_file(path), "\x1bS0\n" + big);
}

TEST_F(PrinterPort, CommandExitingNonZeroIsAFailedPrinter)
{
    ::setenv("LPT1", "|cat > /dev/null; exit 3", 1);
    dos::Printer printer;
    ASSERT_TRUE(dos::printer_open(printer, "lpt1:"));
    // cat reads to the end of its input before the exit, so the write succeeds and status 3 is
    // left for the close to report.
    EXPECT_TRUE(dos::printer_write(printer, "text"));
    EXPECT_FALSE(dos::printer_close(printer));
}

TEST_F(PrinterPort, WriteToEndedCommandFailsWithoutEndingTheProgram)
{
    ::setenv("LPT1", "|exit 0", 1);
    dos::Printer printer;
    ASSERT_TRUE(dos::printer_open(printer, "lpt1:"));
    // More than a pipe holds: the write must meet the command's end and fail there.
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(dos::printer_write(printer, big));
    // A SIGPIPE blocked during the write but not consumed would still be pending, and would strike
    // once unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    dos::printer_close(printer);
}

TEST_F(PrinterPort, UnsetMeansFirstParallelPortWhichIsNeverCreated)
{
    struct stat st;
    if (::stat("/dev/lp0", &st) == 0)
        GTEST_SKIP() << "this machine has a parallel port";
    ::unsetenv("LPT1");
    dos::Printer printer;
    EXPECT_FALSE(dos::printer_open(printer, "lpt1:"));
    // Run with the right to write in /dev, an open that creates files would leave an ordinary file
    // here.
    EXPECT_NE(::stat("/dev/lp0", &st), 0);
}

}  // namespace
