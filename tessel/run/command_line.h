// tessel's command line: the volume (a drive letter or the path of an image or device) and the
// options, which may stand anywhere on the line.
#pragma once

#include "tessel/plan/selection.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

// What made a command line wrong, as standard error names it.
enum class OptionFault {
    none,            // nothing, or options that clash
    unknown,         // a word with two dashes that is no option
    short_option,    // one dash: tessel has no short options
    needs_value,     // an option without its FILE or DIR
    takes_no_value,  // "--check=..." and the like
};

struct CommandLine {
    std::optional<std::string_view> volume;     // the first word that is not an option
    std::optional<std::string_view> undo_file;  // --undo-file FILE: record what the run changes
    std::optional<std::string_view> undo;       // --undo FILE: put back what a run changed
    Selection selection;                        // --only, --below, --skip, --skip-below DIR
    bool check = false;                         // --check: report what would change, write nothing
    bool force = false;                         // --force: undo over a volume that changed since
    bool any_fat = false;                       // --any-fat: FAT16, FAT32, directories of any size
    bool help = false;
    bool version = false;
    bool usage_error = false;  // an unknown option, an option without its FILE, or a clash
    OptionFault fault = OptionFault::none;  // the first option that was wrong
    std::string_view fault_word;            // that option, or the letter of a short one
};

CommandLine parse_command_line(std::span<const std::string_view> words);

// The lines that name the line's first wrong option, as GNU tools name one, and point to
// --help; empty when no option was wrong.
std::string option_fault_text(const CommandLine& line);

// The usage line on the console, the wrong option named below it on standard error; status 1.
[[noreturn]] void refuse_usage(const CommandLine& line);

// Whether a volume word names a drive by its letter as DOS did (b, b:, B:\ ...) rather than an
// image or device by its path. A one-character word is always a drive word, so that a digit
// still gets the usage message.
bool is_drive_word(std::string_view word);

}  // namespace tessel
