// The flow of a run: menu, choice line, printer codes in the order typed, exit status.
#include "prnsetup/prnsetup.h"

#include "dos/console.h"
#include "dos/printer.h"
#include "dos/program.h"
#include "prnsetup/menu.h"
#include "prnsetup/options.h"
#include "prnsetup/texts.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace prnsetup {
namespace {

constexpr std::string_view printer_device = "PRN:";
constexpr int status_printer_failed = 255;

// The choice buffer holds this many bytes with its terminator.
constexpr std::size_t choice_buffer_size = 15;

// Writes the abort message with the reason to standard error and ends the run.
[[noreturn]] void abort_run(std::string_view reason)
{
    std::string message(abort_mark);
    message += reason;
    message += "\n";
    dos::exit_with_error_message(message, status_printer_failed);
}

// At most choice_buffer_size - 1 characters of the choice line, its "\n" included when it fits.
// Empty when the input ended at once.
std::string read_choice()
{
    return dos::console_read_line(choice_buffer_size - 1);
}

void send_bytes(dos::Printer& printer, std::string_view bytes)
{
    // Unbuffered: each byte reaches the device before the next is looked at.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!dos::printer_write(printer, bytes.substr(i, 1))) {
            dos::printer_close(printer);
            abort_run(cannot_write_printer);
        }
    }
}

// Echoes each character of the choice on its own line of standard error and sends the codes of
// the recognised letters, one byte at a time.
void send_choice(dos::Printer& printer, std::string_view choice)
{
    // The buffer is a C string: a NUL byte typed in the line ends it there.
    choice = choice.substr(0, choice.find('\0'));
    for (char c : choice) {
        dos::error_write(std::string_view(&c, 1));
        dos::error_write("\n");
        if (const PrinterOption* option = find_option(c))
            send_bytes(printer, option->bytes);
    }
}

}  // namespace

void run_prnsetup(std::span<char* const>)
{
    show_menu();
    std::string choice = read_choice();
    dos::Printer printer;
    if (!dos::printer_open(printer, printer_device))
        abort_run(cannot_open_printer);
    // An echo that fails ends the run: the port is closed all the same.
    try {
        send_choice(printer, choice);
    } catch (const dos::ProgramExit&) {
        dos::printer_close(printer);
        throw;
    }
    if (!dos::printer_close(printer))
        dos::exit_program(status_printer_failed);
}

}  // namespace prnsetup
