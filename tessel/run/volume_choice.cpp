// The choice of the volume. A drive word is taken by its first letter, as DOS takes it; a path
// is opened at once, so that a volume that cannot be used is refused before anything is read.
#include "tessel/run/volume_choice.h"

#include "tessel/run/command_line.h"
#include "tessel/texts.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/keyboard.h"
#include "dos/program.h"

#include <optional>

namespace tessel {
namespace {

// A volume named by its path is opened as drive A:.
constexpr unsigned path_drive = 0;

int upper_case(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

std::string why_not_opened(const dos::OpenOutcome& outcome)
{
    switch (outcome.error) {
    case dos::OpenError::not_a_volume:
        return std::string(not_a_volume_reason);
    case dos::OpenError::in_use:
        return std::string(in_use_reason);
    case dos::OpenError::locked:
        return std::string(locked_reason);
    case dos::OpenError::outside:
        return std::string(outside_reason);
    case dos::OpenError::missing:
    case dos::OpenError::cannot_open:
    case dos::OpenError::unreadable:
        return dos::system_error_text(outcome.system_error);
    case dos::OpenError::none:
    case dos::OpenError::unknown_unit:
        break;
    }
    return std::string(no_such_drive_reason);
}

}  // namespace

std::uint16_t count_drives()
{
    // A drive table that would take a word of the next line for an option's value, or one cut
    // short by a failed read, is not used.
    if (std::optional<dos::DriveTableFault> fault = dos::drive_table_fault()) {
        if (fault->read_error != 0)
            dos::console_printf(drive_table_unreadable_format, fault->file.c_str(),
                                dos::system_error_text(fault->read_error).c_str());
        else
            dos::console_printf(drive_table_no_value_format, fault->file.c_str(), fault->line, fault->option.c_str());
        dos::exit_program(1);
    }
    return static_cast<std::uint16_t>(dos::count_drives() & 0x7F);
}

void refuse_command_line()
{
    dos::exit_with_message(usage_refusal, 1);
}

void choose_drive_from_word(TesselRun& run, std::string_view word, std::uint16_t drive_count)
{
    int first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
    int d = upper_case(first) - 'A';
    if (d < 0 || d >= drive_count)
        refuse_command_line();
    run.request.drive = static_cast<std::uint16_t>(d);
}

void choose_volume(TesselRun& run, std::string_view word, std::uint16_t drive_count)
{
    if (is_drive_word(word))
        choose_drive_from_word(run, word, drive_count);
    else
        use_volume_path(run, std::string(word), 0);
}

void use_volume_path(TesselRun& run, const std::string& path, std::uint64_t offset)
{
    dos::assign_drive_path(path_drive, path, offset);
    dos::OpenOutcome opened = dos::open_disk(path_drive);
    if (opened.error != dos::OpenError::none) {
        dos::console_printf(cannot_open_format, path.c_str(), why_not_opened(opened).c_str());
        dos::exit_program(1);
    }
    run.request.drive = path_drive;
}

void prompt_for_drive(TesselRun& run, std::uint16_t drive_count)
{
    dos::console_write(drive_prompt);
    for (int i = 0; i < drive_count; ++i)
        dos::console_printf(drive_letter_format, 'A' + i);
    dos::console_write(drive_answer);
    int key = dos::key_echo();
    dos::console_write(after_drive_key);
    // The end of input stores no key; it is refused like a key that is not offered.
    int d = key == dos::end_of_input ? -1 : upper_case(key) - 'A';
    if (d < 0 || d >= drive_count)
        dos::exit_with_message(drive_not_configured, 0);
    run.request.drive = static_cast<std::uint16_t>(d);
}

}  // namespace tessel
