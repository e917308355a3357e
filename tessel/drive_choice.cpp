// The drive choice: the command-line word or the prompt, each with its own refusal.
#include "tessel/drive_choice.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/exit.h"
#include "dos/keyboard.h"

namespace tessel {
namespace {

int upper_case(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

}  // namespace

std::uint16_t count_drives()
{
    return static_cast<std::uint16_t>(dos::count_drives() & 0x7F);
}

void choose_drive_from_word(TesselRun& run, std::string_view word, std::uint16_t drive_count)
{
    int first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
    int d = upper_case(first) - 'A';
    if (d < 0 || d >= drive_count) {
        dos::console_printf("Usage : tessel [drive],or drive not there");
        dos::exit_program(1);
    }
    run.request.drive = static_cast<std::uint16_t>(d);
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
    if (d < 0 || d >= drive_count) {
        dos::console_printf(" drive selected is not configured in system");
        dos::exit_program(0);
    }
    run.request.drive = static_cast<std::uint16_t>(d);
}

}  // namespace tessel
