// The flow of a run: menu, choice line, printer codes in the order typed, exit status.
#include "prnsetup/prnsetup.h"

#include "dos/console.h"
#include "dos/exit.h"
#include "prnsetup/menu.h"
#include "prnsetup/options.h"

namespace prnsetup {
namespace {

constexpr std::string_view printer_device = "PRN:";
constexpr int status_done = 0;
constexpr int status_printer_failed = 255;

void send_bytes(dos::Printer& printer, std::string_view bytes)
{
    // Unbuffered: each byte reaches the device before the next is looked at.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!dos::printer_write(printer, bytes.substr(i, 1))) {
            dos::printer_close(printer);
            abort_run("Can't write to the printer");
        }
    }
}

}  // namespace

std::string read_choice()
{
    return dos::console_read_line(choice_buffer_size - 1);
}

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

void abort_run(std::string_view reason)
{
    dos::error_write("\nABORT:- ");
    dos::error_write(reason);
    dos::error_write("\n");
    dos::exit_program(status_printer_failed);
}

void run_setup()
{
    show_menu();
    std::string choice = read_choice();
    dos::Printer printer;
    if (!dos::printer_open(printer, printer_device))
        abort_run("Can't open the printer");
    send_choice(printer, choice);
    if (!dos::printer_close(printer))
        dos::exit_program(status_printer_failed);
    dos::exit_program(status_done);
}

}  // namespace prnsetup
