// hueloom's output vocabulary: the colour setters, the markup letters they answer, and the
// printer set-up codes of options c and s. The setters are inline: the listing calls one for
// every markup, and inlined each is a few stores.
#pragma once

#include "hueloom/output.h"
#include "hueloom/run_state.h"

#include <string_view>

namespace hueloom {

// Select Graphic Rendition sequences.
inline constexpr std::string_view sgr_reset = "\x1b[0m";
inline constexpr std::string_view sgr_black = "\x1b[30m";
inline constexpr std::string_view sgr_red = "\x1b[31m";
inline constexpr std::string_view sgr_green = "\x1b[32m";
inline constexpr std::string_view sgr_yellow = "\x1b[33m";
inline constexpr std::string_view sgr_blue = "\x1b[34m";
inline constexpr std::string_view sgr_magenta = "\x1b[35m";
inline constexpr std::string_view sgr_white_background = "\x1b[47m";

// ESC/P select print colour (ESC r n) on a colour-ribbon printer.
inline constexpr std::string_view ribbon_black = "\x1br0";
inline constexpr std::string_view ribbon_magenta = "\x1br1";
inline constexpr std::string_view ribbon_cyan = "\x1br2";
inline constexpr std::string_view ribbon_violet = "\x1br3";
inline constexpr std::string_view ribbon_yellow = "\x1br4";
inline constexpr std::string_view ribbon_orange = "\x1br5";
inline constexpr std::string_view ribbon_green = "\x1br6";

// The ribbon colour goes to the printer only while the copy is on.
inline void ribbon(HueloomRun& run, std::string_view code)
{
    if (run.printer_copy)
        printer_puts(run, code);
}

// A colour change that mono mode suppresses on both streams.
inline void colour(HueloomRun& run, std::string_view sgr, std::string_view code)
{
    if (run.mono_mode)
        return;
    screen_write(run, sgr);
    ribbon(run, code);
}

// Each setter sends its screen sequences, then, while the printer copy is on, its ribbon
// colour. In mono mode only set_normal and set_white_background send anything.
inline void set_normal(HueloomRun& run)
{
    screen_write(run, sgr_black);
    ribbon(run, ribbon_black);
}

inline void set_red(HueloomRun& run) { colour(run, sgr_red, ribbon_magenta); }
inline void set_green(HueloomRun& run) { colour(run, sgr_green, ribbon_green); }
inline void set_yellow(HueloomRun& run) { colour(run, sgr_yellow, ribbon_yellow); }
inline void set_blue(HueloomRun& run) { colour(run, sgr_blue, ribbon_cyan); }
inline void set_magenta(HueloomRun& run) { colour(run, sgr_magenta, ribbon_violet); }

// On screen orange is yellow text after a full reset, so the white background is set again.
inline void set_orange(HueloomRun& run)
{
    if (run.mono_mode)
        return;
    screen_write(run, sgr_reset);
    screen_write(run, sgr_white_background);
    screen_write(run, sgr_yellow);
    ribbon(run, ribbon_orange);
}

inline void set_white_background(HueloomRun& run)
{
    screen_write(run, sgr_white_background);
}

// Carries out the markup letter that followed a backslash; other letters do nothing.
inline void apply_markup(HueloomRun& run, char letter)
{
    switch (letter) {
    case 'n': set_normal(run); break;
    case 'r': set_red(run); break;
    case 'g': set_green(run); break;
    case 'b': set_blue(run); break;
    case 'p': set_magenta(run); break;
    case 'o': set_orange(run); break;
    case 'm':
        run.mono_mode = true;
        set_normal(run);
        break;
    default: break;
    }
}

// The condensed set-up codes of option c, and the subscript code of option s, to the printer.
void send_condensed(HueloomRun& run);
void send_subscript(HueloomRun& run);

}  // namespace hueloom
