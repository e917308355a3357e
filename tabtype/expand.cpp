// Tab expansion and the tab width argument.
#include "tabtype/expand.h"

#include <cstddef>

namespace tabtype {
namespace {

constexpr char tab = '\t';
constexpr char carriage_return = '\r';
constexpr char nul = '\0';

bool is_special(char c)
{
    return c == tab || c == carriage_return || c == nul;
}

}  // namespace

std::int16_t tab_width_from_argument(const char* argument)
{
    const char* p = argument;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (negative)
        ++p;
    // Digits past the largest width only keep the value out of range; no wrap-around.
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= max_tab_width)
            value = value * 10 + (*p - '0');
    }
    if (negative || value < 1 || value > max_tab_width)
        return default_tab_width;
    return static_cast<std::int16_t>(value);
}

void start_line(LineState& state)
{
    state.column = 0;
    state.output_ended = false;
}

void expand_piece(LineState& state, std::span<const char> bytes, std::string& out)
{
    if (state.output_ended)
        return;
    const char* p = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        std::size_t run_start = i;
        while (i < size && !is_special(p[i]))
            ++i;
        out.append(p + run_start, i - run_start);
        state.column += i - run_start;
        if (i == size)
            return;
        char c = p[i++];
        if (c == tab) {
            auto width = static_cast<std::uint64_t>(state.tab_width);
            std::uint64_t spaces = width - state.column % width;
            out.append(static_cast<std::size_t>(spaces), ' ');
            state.column += spaces;
        } else if (c == nul) {
            state.output_ended = true;
            return;
        }
        // A carriage return writes nothing and leaves the column as it is.
    }
}

}  // namespace tabtype
