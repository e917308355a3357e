// tabtype's tab expansion, on every scan path, against the byte-by-byte rule: a tab makes the
// spaces to the next stop, a CR is dropped, a NUL ends the line's output, a line feed goes out
// as CR LF and starts a new line, any other byte is kept and counts one column. Byte 0 of the
// input picks the tab width, byte 1 the size of the pieces the text is handed over in, the room
// given for the output, and whether the expansion stops after each line; the rest is the text.
#include "dos/scan_path.h"
#include "tabtype/expand.h"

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

std::string expanded_by_rule(std::string_view text, unsigned width)
{
    std::string out;
    std::size_t column = 0;
    bool ended = false;
    for (char c : text) {
        if (c == '\n') {
            if (!ended)
                out += "\r\n";
            column = 0;
            ended = false;
        } else if (ended || c == '\r') {
        } else if (c == '\0') {
            ended = true;
        } else if (c == '\t') {
            out.append(width - column % width, ' ');
            column += width - column % width;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

std::string expanded(std::string_view text, std::int16_t width, dos::ScanPath path, std::uint8_t control)
{
    const std::size_t piece_size = 1 + control % 64;
    const std::size_t room = tabtype::write_past_text + tabtype::widest_byte * (1 + control / 64 * 40);
    const volatile std::sig_atomic_t stop = control & 1;
    tabtype::LineState state;
    state.tab_width = width;
    state.path = path;
    std::string shown;
    for (std::size_t at = 0; at < text.size(); at += piece_size) {
        std::string_view piece = text.substr(at, piece_size);
        // The bytes it may read past the piece: ones that would change the result if used.
        std::vector<char> bytes(piece.begin(), piece.end());
        bytes.resize(piece.size() + tabtype::read_past_text, '\t');
        std::span<const char> left = std::span(bytes).first(piece.size());
        while (!left.empty()) {
            std::vector<char> out(room);
            tabtype::Expansion done = tabtype::expand_text(state, left, out, stop);
            if (done.read == 0 || done.read > left.size() || done.written + tabtype::write_past_text > out.size())
                broken("a step that reads nothing or overruns");
            if (done.line_ended != (left[done.read - 1] == '\n'))
                broken("a line end reported wrongly");
            std::size_t lf = std::string_view(left.data(), done.read).find('\n');
            if (stop != 0 && lf != std::string_view::npos && lf != done.read - 1)
                broken("no stop after a line");
            shown.append(out.data(), done.written);
            left = left.subspan(done.read);
        }
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    auto width = static_cast<std::int16_t>(data[0] % tabtype::max_tab_width + 1);
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string rule = expanded_by_rule(text, static_cast<unsigned>(width));
    for (dos::ScanPath path : {dos::ScanPath::portable, dos::ScanPath::sse2, dos::ScanPath::avx2}) {
        if (path > dos::fastest_scan_path())
            continue;
        if (expanded(text, width, path, data[1]) != rule)
            broken("the expansion differs from the rule");
    }
    return 0;
}
