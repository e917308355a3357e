// The edges of the process, for all five programs run as processes: a standard stream closed by
// the caller is never taken by a file the program opens, a failed write to standard output or
// error ends the run with status 1 and one line naming the program and the reason, and output
// into a pipe another process made non-blocking arrives whole however slowly it is read.
#include "support/fat_image.h"
#include "support/process.h"
#include "support/workspace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testing_support;

constexpr const char* listed_text = "one\ttwo\n\\r red \\g green\n";

// A volume with a gap in its root, so that a run that goes to its end changes it.
FatImage volume_with_a_gap()
{
    FatImage image = make_fat_image();
    set_root_slots(image, {file_slot("A.TXT"), deleted_slot("B.TXT"), file_slot("C.TXT")});
    return image;
}

// The run's directory: the listed file, the volume, and the printer (LPT1) named "printer".
RunOptions prepared(const Workspace& workspace, const std::vector<std::string>& args, const std::string& input)
{
    workspace.write("list.txt", listed_text);
    save_image(volume_with_a_gap(), workspace.path("disk.img"));
    RunOptions options = workspace.options(args, input);
    options.env.emplace_back("LPT1", workspace.path("printer"));
    return options;
}

struct ClosedStream {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    const char* closing;   // "<&-", ">&-" or "2>&-"
    const char* file;      // what the run writes besides its streams ("" for none)
    int status;
    bool whole_file;       // the file as the run on /dev/null leaves it, else only a part of that
};

void PrintTo(const ClosedStream& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedStreams : public testing::TestWithParam<ClosedStream> {};

// The same run with the stream on /dev/null is the measure: the closed stream's bytes go nowhere
// else, and the file the program opened holds what it holds there (or, where the run ends at the
// failed stream, only a first part of it).
TEST_P(ClosedStreams, AreNeverTakenByAFileTheProgramOpens)
{
    const ClosedStream& c = GetParam();
    std::string on_null(c.closing);
    on_null.replace(on_null.find("&-"), 2, "/dev/null");
    Workspace null_place;
    Workspace closed_place;
    RunResult expected = run_redirected(program_path(c.program), on_null, prepared(null_place, c.args, c.input));
    RunResult closed = run_redirected(program_path(c.program), c.closing, prepared(closed_place, c.args, c.input));

    EXPECT_EQ(closed.status, c.status) << visible(closed.err);
    EXPECT_EQ(visible(closed.out), visible(expected.out));
    if (std::string_view(c.closing) == ">&-")
        EXPECT_EQ(closed.err, std::string(c.program) + ": write error: Bad file descriptor\n");
    else
        EXPECT_EQ(visible(closed.err), visible(expected.err));
    if (*c.file == '\0')
        return;
    std::string wanted = read_file(null_place.path(c.file));
    std::string got = read_file(closed_place.path(c.file));
    if (c.whole_file)
        EXPECT_EQ(visible(got), visible(wanted));
    else
        EXPECT_TRUE(wanted.starts_with(got)) << visible(got) << " is not a first part of " << visible(wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Tessel, ClosedStreams,
    testing::Values(ClosedStream{"Input", "tessel", {"disk.img"}, "", "<&-", "disk.img", 0, true},
                    // The run ends before its first write: the volume as it was is tessel's test.
                    ClosedStream{"Output", "tessel", {"disk.img"}, "", ">&-", "", 1, true},
                    ClosedStream{"Error", "tessel", {"disk.img"}, "", "2>&-", "disk.img", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Hueloom, ClosedStreams,
    testing::Values(ClosedStream{"Input", "hueloom", {"-p", "list.txt"}, "", "<&-", "printer", 0, true},
                    ClosedStream{"Output", "hueloom", {"-p", "list.txt"}, "", ">&-", "printer", 1, true},
                    ClosedStream{"Error", "hueloom", {"-p", "list.txt"}, "", "2>&-", "printer", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The choice's echo is prnsetup's only use of standard error: closed, it ends the run before a
// code that would follow the echo is sent.
INSTANTIATE_TEST_SUITE_P(
    Prnsetup, ClosedStreams,
    testing::Values(ClosedStream{"Input", "prnsetup", {}, "IE\n", "<&-", "printer", 0, true},
                    ClosedStream{"Output", "prnsetup", {}, "IE\n", ">&-", "printer", 1, false},
                    ClosedStream{"Error", "prnsetup", {}, "IE\n", "2>&-", "printer", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Tabtype, ClosedStreams,
    testing::Values(ClosedStream{"Input", "tabtype", {"list.txt"}, "", "<&-", "", 0, true},
                    ClosedStream{"Output", "tabtype", {"list.txt"}, "", ">&-", "", 1, true},
                    ClosedStream{"Error", "tabtype", {"list.txt"}, "", "2>&-", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Mathtab, ClosedStreams,
    testing::Values(ClosedStream{"Input", "mathtab", {}, "2\n", "<&-", "", 1, true},
                    ClosedStream{"Output", "mathtab", {}, "2\n", ">&-", "", 1, true},
                    ClosedStream{"Error", "mathtab", {}, "2\n", "2>&-", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A listing longer than the reads taken at the opening, whose later reads share the open file
// with whatever reads standard input: the key reader takes nothing of it.
TEST(ClosedInput, LeavesTabtypesListingWhole)
{
    Workspace workspace;
    std::string text;
    for (int line = 0; line < 20000; ++line)
        text += "line\t" + std::to_string(line) + " of the listing\n";
    workspace.write("keys.txt", text);
    RunResult on_null = run_redirected(program_path("tabtype"), "</dev/null", workspace.options({"keys.txt"}));
    RunResult closed = run_redirected(program_path("tabtype"), "<&-", workspace.options({"keys.txt"}));
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.out.size(), on_null.out.size());
    EXPECT_EQ(closed.out, on_null.out);
}

struct FailedWrite {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string input;
    const char* redirection;
    std::string err;  // all of standard error
};

void PrintTo(const FailedWrite& c, std::ostream* out)
{
    *out << c.name;
}

class FailedWrites : public testing::TestWithParam<FailedWrite> {};

TEST_P(FailedWrites, EndTheRunWithStatusOneAndOneLineNamingTheReason)
{
    const FailedWrite& c = GetParam();
    Workspace workspace;
    RunResult result = run_redirected(program_path(c.program), c.redirection, prepared(workspace, c.args, c.input));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(visible(result.err), visible(c.err));
}

const std::string disk_full = ": write error: No space left on device\n";
const std::string closed = ": write error: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    EachProgram, FailedWrites,
    testing::Values(
        FailedWrite{"TesselFull", "tessel", {"disk.img"}, "", ">/dev/full", "tessel" + disk_full},
        FailedWrite{"TesselClosed", "tessel", {"disk.img"}, "", ">&-", "tessel" + closed},
        FailedWrite{"MathtabFull", "mathtab", {}, "2\n", ">/dev/full", "mathtab" + disk_full},
        FailedWrite{"MathtabClosed", "mathtab", {}, "2\n", ">&-", "mathtab" + closed},
        FailedWrite{"PrnsetupFull", "prnsetup", {}, "IE\n", ">/dev/full", "prnsetup" + disk_full},
        FailedWrite{"PrnsetupClosed", "prnsetup", {}, "IE\n", ">&-", "prnsetup" + closed},
        FailedWrite{"TabtypeFull", "tabtype", {"list.txt"}, "", ">/dev/full", "tabtype" + disk_full},
        FailedWrite{"TabtypeClosed", "tabtype", {"list.txt"}, "", ">&-", "tabtype" + closed},
        FailedWrite{"HueloomFull", "hueloom", {"list.txt"}, "", ">/dev/full", "hueloom" + disk_full},
        FailedWrite{"HueloomClosed", "hueloom", {"list.txt"}, "", ">&-", "hueloom" + closed},
        // A failed standard error cannot carry the message; the status says it all the same.
        FailedWrite{"PrnsetupErrorFull", "prnsetup", {}, "IE\n", "2>/dev/full", ""},
        FailedWrite{"HueloomUsageErrorFull", "hueloom", {}, "", "2>/dev/full >/dev/null", ""},
        FailedWrite{"BothFull", "tabtype", {"list.txt"}, "", ">/dev/full 2>&1", ""},
        FailedWrite{"HelpFull", "tabtype", {"--help"}, "", ">/dev/full", "tabtype" + disk_full},
        FailedWrite{"HelpClosed", "prnsetup", {"--help"}, "", ">&-", "prnsetup" + closed},
        FailedWrite{"VersionFull", "hueloom", {"--version"}, "", ">/dev/full", "hueloom" + disk_full},
        FailedWrite{"VersionClosed", "mathtab", {"--version"}, "", ">&-", "mathtab" + closed},
        FailedWrite{"VersionAnywhereFull", "tessel", {"disk.img", "--version"}, "", ">/dev/full",
                    "tessel" + disk_full}),
    [](const auto& info) { return std::string(info.param.name); });

// The listers' printer stays open while they write to the screen: a failed screen still closes
// it, and waits for a printer command, which has had every byte made for it before the failure.
TEST(FailedWrite, ClosesThePrinterAndWaitsForItsCommand)
{
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string input;
        const char* redirection;
    };
    const Case cases[] = {{"hueloom", {"-p", "long.txt"}, "", ">/dev/full"},
                          {"prnsetup", {}, "IE\n", "2>&-"}};
    for (const Case& c : cases) {
        Workspace workspace;
        std::string text;
        for (int line = 0; line < 20000; ++line)
            text += "a line \\r of\\b the file\n";
        workspace.write("long.txt", text);
        RunOptions options = workspace.options(c.args, c.input);
        options.env.emplace_back("LPT1", "|exec >/dev/null 2>&1; cat > copied; sleep 0.2; echo > waited");
        RunResult result = run_redirected(program_path(c.program), c.redirection, options);
        EXPECT_EQ(result.status, 1) << c.program;
        EXPECT_TRUE(std::filesystem::exists(workspace.path("waited"))) << c.program << ": the command was not waited for";
        options.env.back().second = workspace.path("whole");
        run_program(program_path(c.program), options);
        std::string whole = read_file(workspace.path("whole"));
        std::string copied = read_file(workspace.path("copied"));
        EXPECT_TRUE(whole.starts_with(copied)) << c.program;
    }
}

// A reader gone: the write fails with EPIPE where SIGPIPE is ignored, as the program inherits it
// from here.
TEST(FailedWrite, IntoAPipeWithoutReaderIsReportedAsABrokenPipe)
{
    ::signal(SIGPIPE, SIG_IGN);
    Workspace workspace;
    std::string text;
    for (int line = 0; line < 20000; ++line)
        text += "a line\tof the file\n";
    workspace.write("long.txt", text);
    for (const char* program : {"tabtype", "hueloom"}) {
        RunResult result = run_redirected(program_path(program), "| true", workspace.options({"long.txt"}));
        EXPECT_EQ(result.err, std::string(program) + ": write error: Broken pipe\n") << program;
    }
}

// Reads what the program writes to a pipe whose open file is non-blocking, a little at a time
// with pauses, so that the pipe is full whenever the program writes.
std::string read_slowly_from_nonblocking_pipe(const std::string& program, const RunOptions& options, int& status)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        exec_program(program, options);
    }
    ::close(fds[1]);
    std::string out;
    char chunk[4096];
    while (true) {
        ::usleep(200);
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return out;
}

TEST(NonBlockingPipe, WithASlowReaderGetsEveryByte)
{
    Workspace workspace;
    std::string text;
    for (int line = 0; line < 12000; ++line)
        text += "word\tword \\r red\\b word\tand more words " + std::to_string(line) + "\n";
    workspace.write("long.txt", text);
    for (const char* program : {"tabtype", "hueloom"}) {
        RunResult whole = run_program(program_path(program), workspace.options({"long.txt"}));
        ASSERT_EQ(whole.status, 0) << program;
        ASSERT_GT(whole.out.size(), 300'000u) << program;
        int status = -1;
        std::string slow = read_slowly_from_nonblocking_pipe(program_path(program), workspace.options({"long.txt"}), status);
        EXPECT_EQ(status, 0) << program;
        EXPECT_EQ(slow.size(), whole.out.size()) << program;
        EXPECT_TRUE(slow == whole.out) << program;
    }
}

// Writes `input` to a program whose standard input is a pipe another process made non-blocking,
// in pieces with pauses, so that the program finds the pipe empty before its input has ended.
RunResult feed_slowly_through_nonblocking_pipe(const std::string& program, const RunOptions& options)
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    ::fcntl(in[0], F_SETFL, ::fcntl(in[0], F_GETFL) | O_NONBLOCK);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        exec_program(program, options);
    }
    ::close(in[0]);
    const std::string& input = options.input;
    ::close(out[1]);
    for (std::size_t at = 0; at < input.size(); at += 3) {
        ::usleep(20'000);
        std::string piece = input.substr(at, 3);
        if (::write(in[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
            break;
    }
    ::close(in[1]);
    RunResult result;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        result.out.append(chunk, static_cast<std::size_t>(n > 0 ? n : 0));
    ::close(out[0]);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

TEST(NonBlockingInput, FedSlowlyIsReadToItsEnd)
{
    struct Case {
        const char* program;
        std::string input;
    };
    for (const Case& c : {Case{"mathtab", "0.123456789\n"}, Case{"prnsetup", "IEWAB\n"}}) {
        Workspace workspace;
        RunOptions options = workspace.options({}, c.input);
        options.env.emplace_back("LPT1", workspace.path("printer"));
        RunResult whole = run_program(program_path(c.program), options);
        std::string printed = read_file(workspace.path("printer"));
        std::filesystem::remove(workspace.path("printer"));
        RunResult slow = feed_slowly_through_nonblocking_pipe(program_path(c.program), options);
        EXPECT_EQ(slow.status, whole.status) << c.program;
        EXPECT_EQ(visible(slow.out), visible(whole.out)) << c.program;
        EXPECT_EQ(visible(read_file(workspace.path("printer"))), visible(printed)) << c.program;
    }
}

// A read of standard input that fails ends the run with its reason, never as if the input ended
// there: the number or the choice line would be taken cut short. A directory's reads fail.
TEST(FailedRead, OfStandardInputEndsTheRunWithStatusOne)
{
    Workspace workspace;
    for (const char* program : {"mathtab", "prnsetup"}) {
        RunResult result = run_redirected(program_path(program), "<" + workspace.path(""), workspace.options({}));
        EXPECT_EQ(result.status, 1) << program;
        EXPECT_EQ(result.err, std::string(program) + ": read error: Is a directory\n") << program;
    }
}

}  // namespace
