// The option table. Parameter bytes are the values 0, 1 and 6, not digits.
#include "prnsetup/options.h"

namespace prnsetup {
namespace {

using namespace std::string_view_literals;

// ESC/P commands, in the order of the menu.
constexpr std::string_view esc_pica = "\x1bP"sv;
constexpr std::string_view esc_elite = "\x1bM"sv;
// The 6 is the command's parameter, the number of lines to skip, sent as one byte of value 6.
constexpr std::string_view esc_skip_perforation_6 = "\x1bN\x06"sv;
constexpr std::string_view esc_cancel_perforation_skip = "\x1bO"sv;
constexpr std::string_view esc_double_width_on = "\x1bW\x01"sv;
// The sv suffix takes the length from the literal, so the closing zero byte counts and three bytes
// are sent. A view built from a plain char pointer would stop at the zero and leave the command
// without its parameter.
constexpr std::string_view esc_double_width_off = "\x1bW\x00"sv;
constexpr std::string_view si_condensed_on = "\x0f"sv;
constexpr std::string_view dc2_condensed_off = "\x12"sv;
// The literal is split because a hex escape takes in every hex digit that follows: E would join 1b
// as a third digit. The letters F, 4 and 5 need the same split, while P, W or p do not.
constexpr std::string_view esc_emphasized_on = "\x1b" "E"sv;
constexpr std::string_view esc_emphasized_off = "\x1b" "F"sv;
constexpr std::string_view esc_double_strike_on = "\x1bG"sv;
constexpr std::string_view esc_double_strike_off = "\x1bH"sv;
constexpr std::string_view esc_proportional_on = "\x1bp\x01"sv;
constexpr std::string_view esc_proportional_off = "\x1bp\x00"sv;
constexpr std::string_view esc_unidirectional_on = "\x1bU\x01"sv;
constexpr std::string_view esc_unidirectional_off = "\x1bU\x00"sv;
constexpr std::string_view esc_italic_on = "\x1b" "4"sv;
constexpr std::string_view esc_italic_off = "\x1b" "5"sv;
constexpr std::string_view esc_half_speed_on = "\x1bs\x01"sv;
constexpr std::string_view esc_half_speed_off = "\x1bs\x00"sv;
constexpr std::string_view esc_initialise = "\x1b@"sv;

}  // namespace

// The row order is a rule: find_option indexes by letter without looking at the letter field, so
// row i must hold 'A' + i. The menu also pairs the rows in this order, A with B and so on, U
// standing alone on the last line.
const std::array<PrinterOption, 21> printer_options = {{
    {'A', "Pica (10 cpi)", esc_pica},
    {'B', "Elite (12 cpi)", esc_elite},
    {'C', "Skip over perfs", esc_skip_perforation_6},
    {'D', "Cancel perf skip", esc_cancel_perforation_skip},
    {'E', "Double width", esc_double_width_on},
    {'F', "Cancel double width", esc_double_width_off},
    {'G', "Compressed print", si_condensed_on},
    {'H', "Cancel compressed", dc2_condensed_off},
    {'I', "Emphasized print", esc_emphasized_on},
    {'J', "Cancel emphasized", esc_emphasized_off},
    {'K', "Double strike", esc_double_strike_on},
    {'L', "Cancel double strike", esc_double_strike_off},
    {'M', "Proportional print", esc_proportional_on},
    {'N', "Cancel proportional", esc_proportional_off},
    {'O', "Unidirectional", esc_unidirectional_on},
    {'P', "Cancel", esc_unidirectional_off},
    {'Q', "Italic char set", esc_italic_on},
    {'R', "Cancel italics", esc_italic_off},
    {'S', "Half speed print", esc_half_speed_on},
    {'T', "Full speed print", esc_half_speed_off},
    {'U', "reset to power-on defaults", esc_initialise},
}};

const PrinterOption* find_option(char c)
{
    // This also turns away the line feed that may end the choice line, so it sends nothing. A
    // longer table needs this bound moved with it.
    if (c < 'A' || c > 'U')
        return nullptr;
    // 'C' gives index 2, the third row.
    return &printer_options[static_cast<std::size_t>(c - 'A')];
}

}  // namespace prnsetup
