// The screen, written in text mode. The menu lines are made from the option table, two options a
// line, the second starting in column 24.
#include "prnsetup/menu.h"

#include "dos/console.h"
#include "prnsetup/options.h"
#include "prnsetup/texts.h"

#include <algorithm>
#include <string>

namespace prnsetup {
namespace {

constexpr std::size_t second_option_column = 23;  // counted from 0

std::string menu_entry(const PrinterOption& option)
{
    return std::string(1, option.letter) + std::string(entry_mark) + std::string(option.label);
}

void show_menu_lines()
{
    for (std::size_t i = 0; i < printer_options.size(); i += 2) {
        std::string line = menu_entry(printer_options[i]);
        if (i + 1 < printer_options.size()) {
            // The longest left entry ends one blank before the column.
            line.resize(std::max(line.size() + 1, second_option_column), ' ');
            line += menu_entry(printer_options[i + 1]);
        }
        line += "\n";
        dos::console_write(line);
    }
    dos::console_write("\n");
}

}  // namespace

void show_menu()
{
    for (int i = 0; i < screen_clearing_line_feeds; ++i)
        dos::console_write("\n");
    dos::console_write(title);
    dos::console_write(request);
    show_menu_lines();
    dos::console_write(choice_prompt);
}

}  // namespace prnsetup
