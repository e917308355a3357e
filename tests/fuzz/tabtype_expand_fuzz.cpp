// tabtype's tab expansion, which works sixteen bytes at a time, against the byte-by-byte rule:
// a tab makes the spaces to the next stop, a CR is dropped, a NUL ends the line's output, any
// other byte is kept and counts one column. Byte 0 of the input picks the tab width, byte 1 the
// size of the pieces the line is handed over in; the rest is one line.
#include "tabtype/expand.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::string expanded_by_rule(std::string_view line, unsigned width)
{
    std::string out;
    for (char c : line) {
        if (c == '\0')
            break;
        if (c == '\t')
            out.append(width - out.size() % width, ' ');
        else if (c != '\r')
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    auto width = static_cast<std::int16_t>(data[0] % tabtype::max_tab_width + 1);
    std::size_t piece_size = 1 + data[1] % 64;
    std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);

    tabtype::LineState state;
    state.tab_width = width;
    tabtype::start_line(state);
    std::string shown;
    for (std::size_t at = 0; at < line.size(); at += piece_size) {
        std::string_view piece = line.substr(at, piece_size);
        // The bytes it may read past the piece: ones that would change the result if used.
        std::vector<char> bytes(piece.begin(), piece.end());
        bytes.resize(piece.size() + tabtype::read_past_piece, '\t');
        std::vector<char> out(tabtype::expansion_room(piece.size()));
        std::size_t n = tabtype::expand_piece(state, std::span(bytes).first(piece.size()), out);
        if (n > out.size())
            broken("a result larger than its room");
        shown.append(out.data(), n);
        if (state.column != shown.size())
            broken("the column is not the number of bytes shown");
    }
    if (shown != expanded_by_rule(line, static_cast<unsigned>(width)))
        broken("the expansion differs from the rule");
    return 0;
}
