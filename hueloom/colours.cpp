// The printer set-up codes of options c and s.
#include "hueloom/colours.h"

namespace hueloom {
namespace {

// ESC/P set-up: superscript on, 6/72" line spacing, elite pitch, condensed on, skip over the
// perforation by 2 lines; and subscript on.
constexpr std::string_view condensed_codes = "\x1b" "S0" "\x1b" "A\x06" "\x1b" "M" "\x0f" "\x1b" "N\x02";
constexpr std::string_view subscript_code = "\x1b" "S1";

}  // namespace

void send_condensed(HueloomRun& run)
{
    printer_puts(run, condensed_codes);
}

void send_subscript(HueloomRun& run)
{
    printer_puts(run, subscript_code);
}

}  // namespace hueloom
