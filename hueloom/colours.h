// hueloom's output vocabulary: the colour setters, the markup letters they answer, and the
// printer set-up codes of options c and s.
#pragma once

#include "hueloom/run_state.h"

namespace hueloom {

// Each setter sends its screen sequences, then, while the printer copy is on, its ribbon
// colour. In mono mode only set_normal and set_white_background send anything.
void set_normal(RunState& state);
void set_red(RunState& state);
void set_green(RunState& state);
void set_yellow(RunState& state);
void set_blue(RunState& state);
void set_magenta(RunState& state);
void set_orange(RunState& state);
void set_white_background(RunState& state);

// Carries out the markup letter that followed a backslash; other letters do nothing.
void apply_markup(RunState& state, char letter);

// The condensed set-up codes of option c, and the subscript code of option s, to the printer.
void send_condensed(RunState& state);
void send_subscript(RunState& state);

}  // namespace hueloom
