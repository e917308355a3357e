// tessel's fixed texts as they reach the screen, for expected outputs: each LF as CR LF, and a
// format filled in with its values (%s, %d and %u only: the console's %x is upper case).
#pragma once

#include "support/text_mode.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace tessel_test {

inline std::string on_screen(std::string_view text)
{
    return testing_support::text_mode(text);
}

template <typename... Values>
std::string on_screen(const char* format, Values... values)
{
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return testing_support::text_mode(text);
}

}  // namespace tessel_test
