// The attributes (SGR) the screen has been given since it last had none, kept from what is sent
// to the terminal, so that a program brought back to the foreground after a stop can put its
// colours back.
#pragma once

#include <string_view>

namespace dos {

// Takes note of the SGR sequences in a block sent to the terminal (whole sequences only, as the
// stand-in sends them).
void attributes_note(std::string_view sent);

// The sequences that give the screen its attributes now; empty when it has none. Safe in a
// signal handler.
std::string_view attributes_in_force();

}  // namespace dos
