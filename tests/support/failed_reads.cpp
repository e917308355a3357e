// The reads of a file counted in a run under strace, then each made to fail in a run of its own.
#include "support/failed_reads.h"

#include "support/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sched.h>
#include <sstream>

namespace testing_support {
namespace {

// The first count processors this process may use, as taskset's list.
std::string first_processors(unsigned count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    EXPECT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        --count;
    }
    return list;
}

// strace, pinned to the first processors by taskset when asked; the program inherits both.
RunResult traced(const std::string& program, RunOptions options, const std::string& file,
                 const std::vector<std::string>& strace_args, unsigned processors)
{
    std::vector<std::string> args;
    if (processors > 0)
        args = {"-c", first_processors(processors), tool_path("strace", "strace")};
    args.insert(args.end(), {"-f", "-qq", "-P", file, "-e", "trace=read,pread64"});
    args.insert(args.end(), strace_args.begin(), strace_args.end());
    args.push_back(program);
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = args;
    // The leak check does not work under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back("ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
    return run_program(processors > 0 ? tool_path("taskset", "util-linux") : tool_path("strace", "strace"), options);
}

// The most reads of the file any one thread made, from strace's log: a line a call, each
// beginning with the thread's id.
unsigned most_reads_in_a_thread(const std::string& log)
{
    std::map<std::string, unsigned> reads;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t call = line.find(" read(");
        if (call == std::string::npos)
            call = line.find(" pread64(");
        if (call != std::string::npos)
            ++reads[line.substr(0, call)];
    }
    unsigned most = 0;
    for (const auto& [thread, count] : reads)
        most = count > most ? count : most;
    return most;
}

}  // namespace

std::vector<FailedRead> runs_with_each_read_failing(const std::string& program, const RunOptions& options,
                                                    const std::string& file, unsigned processors)
{
    const std::string log = make_temp_dir() + "/reads";
    RunResult counted = traced(program, options, file, {"-o", log}, processors);
    const unsigned reads = most_reads_in_a_thread(read_file(log));
    remove_tree(log.substr(0, log.rfind('/')));
    EXPECT_EQ(counted.status, 0) << describe(counted);
    EXPECT_GE(reads, 2u) << "the file was read fewer than twice in a thread";
    std::vector<FailedRead> runs;
    for (unsigned k = 1; k <= reads; ++k) {
        const std::string inject = "inject=read,pread64:error=EIO:when=" + std::to_string(k);
        runs.push_back({k, traced(program, options, file, {"-o", "/dev/null", "-e", inject}, processors)});
    }
    return runs;
}

}  // namespace testing_support
