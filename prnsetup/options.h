// The print modes offered by the menu: one row per option letter, with the ESC/P bytes it sends.
#pragma once

#include <array>
#include <string_view>

namespace prnsetup {

struct PrinterOption {
    char letter;
    std::string_view label;
    std::string_view bytes;  // sent to the printer as they stand
};

extern const std::array<PrinterOption, 21> printer_options;

// The option of an upper-case letter A to U; nullptr for any other character (no case folding).
const PrinterOption* find_option(char c);

}  // namespace prnsetup
