// Text as the console writes it: each LF goes out as CR LF.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

inline std::string text_mode(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace testing_support
