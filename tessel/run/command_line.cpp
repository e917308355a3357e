// The command line. Words that begin with '-' are options wherever they stand; the first other
// word names the volume and any further one is ignored, as the drive word's rest always was.
#include "tessel/run/command_line.h"

#include "tessel/texts.h"

#include "dos/console.h"
#include "dos/program.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tessel {
namespace {

constexpr std::string_view undo_file_option = "--undo-file";
constexpr std::string_view undo_option = "--undo";
// The options without a value, which "--name=..." does not make options with one.
constexpr std::string_view flag_options[] = {"--check", "--force", "--any-fat", "--help", "--version"};

// The first fault of the line is the one named; a later one only keeps the line refused.
void wrong_option(CommandLine& line, OptionFault fault, std::string_view word)
{
    if (!line.usage_error) {
        line.fault = fault;
        line.fault_word = word;
    }
    line.usage_error = true;
}

// "--name FILE" or "--name=FILE"; false when the word is not this option.
bool take_file_option(std::string_view name, std::span<const std::string_view> words, std::size_t& i,
                      std::optional<std::string_view>& file, CommandLine& line)
{
    std::string_view word = words[i];
    if (word.substr(0, name.size()) != name)
        return false;
    std::string_view rest = word.substr(name.size());
    if (rest.empty()) {
        if (i + 1 < words.size())
            file = words[++i];
        else
            wrong_option(line, OptionFault::needs_value, name);
    } else if (rest[0] == '=') {
        file = rest.substr(1);
    } else {
        return false;
    }
    if (file && file->empty())
        wrong_option(line, OptionFault::needs_value, name);
    return true;
}

// "--name DIR", repeatable: false when the word is not this option.
bool take_directory_option(std::string_view name, std::span<const std::string_view> words, std::size_t& i,
                           std::vector<DirectoryWords>& dirs, CommandLine& line)
{
    std::optional<std::string_view> dir;
    if (!take_file_option(name, words, i, dir, line))
        return false;
    if (dir && !dir->empty())
        dirs.push_back(split_directory(*dir));
    return true;
}

bool take_selection_option(std::span<const std::string_view> words, std::size_t& i, CommandLine& line)
{
    Selection& s = line.selection;
    return take_directory_option("--only", words, i, s.only, line) ||
           take_directory_option("--below", words, i, s.below, line) ||
           take_directory_option("--skip", words, i, s.skip, line) ||
           take_directory_option("--skip-below", words, i, s.skip_below, line);
}

// A word that is no option: named as the whole word, or for one dash and a letter as the letter
// (tessel has no short options), or as the option it gives a value it takes none of.
void unknown_option(std::string_view word, CommandLine& line)
{
    std::string_view name = word.substr(0, word.find('='));
    if (std::ranges::find(flag_options, name) != std::end(flag_options))
        wrong_option(line, OptionFault::takes_no_value, name);
    else if (word.size() > 1 && word[1] != '-')
        wrong_option(line, OptionFault::short_option, word.substr(1, 1));
    else
        wrong_option(line, OptionFault::unknown, word);
}

void take_option(std::span<const std::string_view> words, std::size_t& i, CommandLine& line)
{
    std::string_view word = words[i];
    if (word == "--check")
        line.check = true;
    else if (word == "--force")
        line.force = true;
    else if (word == "--any-fat")
        line.any_fat = true;
    else if (word == "--help")
        line.help = true;
    else if (word == "--version")
        line.version = true;
    else if (!take_file_option(undo_file_option, words, i, line.undo_file, line) &&
             !take_file_option(undo_option, words, i, line.undo, line) && !take_selection_option(words, i, line))
        unknown_option(word, line);
}

// The format's one "%s" replaced by the word.
std::string with_word(std::string_view format, std::string_view word)
{
    std::string text(format);
    text.replace(text.find("%s"), 2, word);
    return text;
}

std::string_view fault_format(OptionFault fault)
{
    switch (fault) {
    case OptionFault::unknown:
        return unrecognized_option_format;
    case OptionFault::short_option:
        return invalid_option_format;
    case OptionFault::needs_value:
        return option_needs_value_format;
    case OptionFault::takes_no_value:
        return option_takes_no_value_format;
    case OptionFault::none:
        break;
    }
    return {};
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> words)
{
    CommandLine line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!words[i].empty() && words[i][0] == '-')
            take_option(words, i, line);
        else if (!line.volume)
            line.volume = words[i];
    }
    // An undo puts a run back and writes no new record; a check writes nothing at all.
    if (line.undo && (line.check || line.undo_file))
        line.usage_error = true;
    if (line.check && line.undo_file)
        line.usage_error = true;
    // An undo writes back what a run wrote, whichever directories those were.
    const Selection& s = line.selection;
    if (line.undo && !(s.only.empty() && s.below.empty() && s.skip.empty() && s.skip_below.empty()))
        line.usage_error = true;
    return line;
}

std::string option_fault_text(const CommandLine& line)
{
    if (line.fault == OptionFault::none)
        return {};
    return with_word(fault_format(line.fault), line.fault_word) + std::string(try_help_text);
}

void refuse_usage(const CommandLine& line)
{
    dos::console_write(usage_refusal);
    std::string named = option_fault_text(line);
    if (!named.empty()) {
        // Below the usage line where both streams reach one screen.
        dos::console_flush();
        dos::error_write(named);
    }
    dos::exit_program(1);
}

bool is_drive_word(std::string_view word)
{
    return word.size() <= 1 || word[1] == ':';
}

}  // namespace tessel
