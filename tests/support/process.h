// Runs a built program as a real process and captures what it writes, as bytes.
#pragma once

#include "support/text_mode.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct RunOptions {
    std::vector<std::string> args;
    // Set in the child's environment, over what the test process has.
    std::vector<std::pair<std::string, std::string>> env;
    // Removed from the child's environment.
    std::vector<std::string> unset;
    std::string input;
    std::string cwd;
    // The largest file the program may write, in bytes (RLIMIT_FSIZE; SIGXFSZ past it); 0 for
    // no limit. For a run that may grow a file without end when it fails.
    unsigned long file_size_limit = 0;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or 128 + signal number
    int signal = 0;      // the signal that ended it, 0 when it exited
};

// The path of a program built by this project: <build>/bin/<name>.
std::string program_path(const std::string& name);

// The source tree, for fixtures.
std::string source_path(const std::string& relative);

RunResult run_program(const std::string& program, const RunOptions& options = {});

// The same with a shell's redirection of the standard streams in force for the program, such as
// ">&-", "2>&-", "<&-" or ">/dev/full"; a stream it redirects is not captured.
RunResult run_redirected(const std::string& program, const std::string& redirection, RunOptions options = {});

// In a forked child: applies options' environment and directory and runs the program; never
// returns (exit status 126 or 127 when that fails).
[[noreturn]] void exec_program(const std::string& program, const RunOptions& options);

// Shows control bytes as escapes (\r, \n, \x1b ...), so a failing comparison is readable.
std::string visible(const std::string& bytes);

// Where two outputs part, shown briefly around that byte: for outputs too long to show whole.
std::string first_difference(const std::string& got, const std::string& expected);

// A word as a case name in CamelCase, its first letter upper-cased: "tessel" gives "Tessel".
std::string case_name(std::string word);

// A fresh directory under the system's temporary directory, removed with its contents by
// remove_tree.
std::string make_temp_dir();
void remove_tree(const std::string& path);

std::string read_file(const std::string& path);

// Every seed of every fuzz target in tests/fuzz/corpus, as its file name and its bytes: inputs
// for tests that hold two code paths equal.
std::vector<std::pair<std::string, std::string>> fuzz_seeds();
void write_file(const std::string& path, const std::string& bytes);

}  // namespace testing_support
