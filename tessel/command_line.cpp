// The command line. Words that begin with '-' are options wherever they stand; the first other
// word names the volume and any further one is ignored, as the drive word's rest always was.
#include "tessel/command_line.h"

namespace tessel {
namespace {

constexpr std::string_view undo_file_option = "--undo-file";
constexpr std::string_view undo_option = "--undo";

// "--name FILE" or "--name=FILE"; false when the word is not this option.
bool take_file_option(std::string_view name, std::span<const std::string_view> words, std::size_t& i,
                      std::optional<std::string_view>& file, bool& usage_error)
{
    std::string_view word = words[i];
    if (word.substr(0, name.size()) != name)
        return false;
    std::string_view rest = word.substr(name.size());
    if (rest.empty()) {
        if (i + 1 < words.size())
            file = words[++i];
        else
            usage_error = true;
    } else if (rest[0] == '=') {
        file = rest.substr(1);
    } else {
        return false;
    }
    if (file && file->empty())
        usage_error = true;
    return true;
}

// "--name DIR", repeatable: false when the word is not this option.
bool take_directory_option(std::string_view name, std::span<const std::string_view> words, std::size_t& i,
                           std::vector<DirectoryWords>& dirs, bool& usage_error)
{
    std::optional<std::string_view> dir;
    if (!take_file_option(name, words, i, dir, usage_error))
        return false;
    if (dir && !dir->empty())
        dirs.push_back(split_directory(*dir));
    return true;
}

bool take_selection_option(std::span<const std::string_view> words, std::size_t& i, CommandLine& line)
{
    Selection& s = line.selection;
    bool& error = line.usage_error;
    return take_directory_option("--only", words, i, s.only, error) ||
           take_directory_option("--below", words, i, s.below, error) ||
           take_directory_option("--skip", words, i, s.skip, error) ||
           take_directory_option("--skip-below", words, i, s.skip_below, error);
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
    else if (!take_file_option(undo_file_option, words, i, line.undo_file, line.usage_error) &&
             !take_file_option(undo_option, words, i, line.undo, line.usage_error) &&
             !take_selection_option(words, i, line))
        line.usage_error = true;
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

bool is_drive_word(std::string_view word)
{
    return word.size() <= 1 || word[1] == ':';
}

}  // namespace tessel
