// The volume choice: the command-line word, a path, or the prompt, each with its own refusal.
#include "tessel/drive_choice.h"

#include "tessel/command_line.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/keyboard.h"
#include "dos/program.h"

namespace tessel {
namespace {

// Settles which drive number the run uses and leaves it in run.request.drive, counted from 0 for
// A. choose_volume sends a command-line word either to the letter check or to the opening of a
// path, while prompt_for_drive gets the letter from a key. A letter is only compared with the
// drive count here, but a path is opened at once. Each refusal ends the program, so a return means
// the drive has been set.
int upper_case(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

constexpr unsigned path_drive = 0;

// A missing file and a failed open share the system's own error text; the cases that break out of
// the switch get the general answer at the end.
std::string why_not_opened(const dos::OpenOutcome& outcome)
{
    switch (outcome.error) {
    case dos::OpenError::not_a_volume:
        return "not an image file or a block device";
    case dos::OpenError::in_use:
        return "in use: mounted, or behind a loop device";
    case dos::OpenError::locked:
        return "locked by another program";
    case dos::OpenError::outside:
        return "the volume lies past the end of the file";
    case dos::OpenError::missing:
    case dos::OpenError::cannot_open:
        return dos::system_error_text(outcome.system_error);
    case dos::OpenError::none:
    case dos::OpenError::unknown_unit:
        break;
    }
    return "no such drive";
}

}  // namespace

std::uint16_t count_drives()
{
    return static_cast<std::uint16_t>(dos::count_drives() & 0x7F);
}

void refuse_command_line()
{
    dos::console_printf("Usage : tessel [drive],or drive not there");
    dos::exit_program(1);
}

void choose_drive_from_word(TesselRun& run, std::string_view word, std::uint16_t drive_count)
{
    // The cast keeps a byte above 0x7F from turning negative where char is signed. An empty word
    // becomes 0, which gives d = -65 and is refused.
    int first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
    int d = upper_case(first) - 'A';
    if (d < 0 || d >= drive_count)
        refuse_command_line();
    // Reached only with d in range, since refuse_command_line does not return: "c:" gives 2, which
    // needs a drive_count of at least 3.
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
    // The path has to be tied to the drive number first, since open_disk is given only that
    // number.
    dos::assign_drive_path(path_drive, path, offset);
    dos::OpenOutcome opened = dos::open_disk(path_drive);
    if (opened.error != dos::OpenError::none) {
        dos::console_printf("\n Cannot open %s : %s \n", path.c_str(), why_not_opened(opened).c_str());
        dos::exit_program(1);
    }
    run.request.drive = path_drive;
}

void prompt_for_drive(TesselRun& run, std::uint16_t drive_count)
{
    dos::console_printf("Please select disk drive to repack directories \n");
    dos::console_printf("          ");
    for (int i = 0; i < drive_count; ++i)
        dos::console_printf("  %c", 'A' + i);
    dos::console_printf("\n Drive = ");
    int key = dos::key_echo();
    dos::console_printf("\n\n");
    // The end of input stores no key; it is refused like a key that is not offered.
    int d = key == dos::end_of_input ? -1 : upper_case(key) - 'A';
    // The same range test as for a command-line word, but a wrong key ends the run with status 0
    // instead of 1.
    if (d < 0 || d >= drive_count) {
        dos::console_printf(" drive selected is not configured in system");
        dos::exit_program(0);
    }
    run.request.drive = static_cast<std::uint16_t>(d);
}

}  // namespace tessel
