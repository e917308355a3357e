// The colour setters: ANSI SGR sequences for the screen, ESC/P ribbon colours for the printer.
#include "hueloom/colours.h"

#include "hueloom/output.h"

#include <string_view>

namespace hueloom {
namespace {

// Select Graphic Rendition sequences.
constexpr std::string_view sgr_reset = "\x1b[0m";
constexpr std::string_view sgr_black = "\x1b[30m";
constexpr std::string_view sgr_red = "\x1b[31m";
constexpr std::string_view sgr_green = "\x1b[32m";
constexpr std::string_view sgr_yellow = "\x1b[33m";
constexpr std::string_view sgr_blue = "\x1b[34m";
constexpr std::string_view sgr_magenta = "\x1b[35m";
constexpr std::string_view sgr_white_background = "\x1b[47m";

// ESC/P select print colour (ESC r n) on a colour-ribbon printer.
constexpr std::string_view ribbon_black = "\x1br0";
constexpr std::string_view ribbon_magenta = "\x1br1";
constexpr std::string_view ribbon_cyan = "\x1br2";
constexpr std::string_view ribbon_violet = "\x1br3";
constexpr std::string_view ribbon_yellow = "\x1br4";
constexpr std::string_view ribbon_orange = "\x1br5";
constexpr std::string_view ribbon_green = "\x1br6";

// ESC/P set-up: superscript on, 6/72" line spacing, elite pitch, condensed on, skip over the
// perforation by 2 lines; and subscript on.
constexpr std::string_view condensed_codes = "\x1b" "S0" "\x1b" "A\x06" "\x1b" "M" "\x0f" "\x1b" "N\x02";
constexpr std::string_view subscript_code = "\x1bS1";

void ribbon(RunState& state, std::string_view code)
{
    if (state.printer_copy)
        printer_puts(state, code);
}

// A colour that mono mode suppresses on both streams.
void colour(RunState& state, std::string_view sgr, std::string_view code)
{
    if (state.mono_mode)
        return;
    screen_write(state, sgr);
    ribbon(state, code);
}

}  // namespace

void set_normal(RunState& state)
{
    screen_write(state, sgr_black);
    ribbon(state, ribbon_black);
}

void set_red(RunState& state) { colour(state, sgr_red, ribbon_magenta); }
void set_green(RunState& state) { colour(state, sgr_green, ribbon_green); }
void set_yellow(RunState& state) { colour(state, sgr_yellow, ribbon_yellow); }
void set_blue(RunState& state) { colour(state, sgr_blue, ribbon_cyan); }
void set_magenta(RunState& state) { colour(state, sgr_magenta, ribbon_violet); }

// On screen orange is yellow text after a full reset, so the white background is set again.
void set_orange(RunState& state)
{
    if (state.mono_mode)
        return;
    screen_write(state, sgr_reset);
    screen_write(state, sgr_white_background);
    screen_write(state, sgr_yellow);
    ribbon(state, ribbon_orange);
}

void set_white_background(RunState& state)
{
    screen_write(state, sgr_white_background);
}

void apply_markup(RunState& state, char letter)
{
    switch (letter) {
    case 'n': set_normal(state); break;
    case 'r': set_red(state); break;
    case 'g': set_green(state); break;
    case 'b': set_blue(state); break;
    case 'p': set_magenta(state); break;
    case 'o': set_orange(state); break;
    case 'm':
        state.mono_mode = 1;
        set_normal(state);
        break;
    default: break;
    }
}

void send_condensed(RunState& state)
{
    printer_puts(state, condensed_codes);
}

void send_subscript(RunState& state)
{
    printer_puts(state, subscript_code);
}

}  // namespace hueloom
