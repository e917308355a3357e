// Tab expansion byte by byte, the dispatch to the scan path's walk, and the tab width argument.
#include "tabtype/expand.h"

#include "tabtype/expand_vector.h"

namespace tabtype {
namespace {

// Turns text into console form, with the line's state carried between calls so that a text can be
// given in pieces. expand_text picks a walk by state.path: a vector walk on x86-64, or the byte
// walk here, which reads bytes in order and updates the column phase as it writes. The caller
// moves on by the read and written counts returned.
constexpr char tab = '\t';
constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char nul = '\0';

// The plain walk, with nothing written past what it returns.
Expansion expand_bytes(LineState& state, std::span<const char> bytes, std::span<char> out,
                       const volatile std::sig_atomic_t& stop_after_line)
{
    // Room is reckoned as if every byte were a widest tab: 528 bytes of out allow (528 - 128) / 20
    // = 20 bytes of text. out must hold at least write_past_text bytes, as the subtraction is
    // unsigned.
    const std::size_t fits = (out.size() - write_past_text) / widest_byte;
    const std::size_t size = bytes.size() < fits ? bytes.size() : fits;
    const auto width = static_cast<std::uint32_t>(state.tab_width);
    Expansion result;
    std::size_t o = 0;
    std::size_t i = 0;
    while (i < size) {
        const char c = bytes[i++];
        result.line_ended = c == line_feed;
        // Tested before output_ended, so that the line feed after a NUL still ends the hidden
        // line, though no CR LF is written for it.
        if (c == line_feed) {
            if (!state.output_ended) {
                out[o++] = carriage_return;
                out[o++] = line_feed;
            }
            start_line(state);
            if (stop_after_line != 0)
                break;
        } else if (state.output_ended || c == carriage_return) {
            // Not shown, and the column stays.
        } else if (c == nul) {
            state.output_ended = true;
        } else if (c == tab) {
            // At width 8 and phase 3 this writes 5 spaces; at phase 0, a full 8.
            for (std::uint32_t n = width - state.phase; n > 0; --n)
                out[o++] = ' ';
            state.phase = 0;
        } else {
            out[o++] = c;
            state.phase = state.phase + 1 == width ? 0 : state.phase + 1;
        }
    }
    result.read = i;
    result.written = o;
    return result;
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
        // "200" reaches 200 and is refused; "99999" stops growing at 99 and is refused too.
        if (value <= max_tab_width)
            value = value * 10 + (*p - '0');
    }
    if (negative || value < 1 || value > max_tab_width)
        return default_tab_width;
    return static_cast<std::int16_t>(value);
}

void start_line(LineState& state)
{
    state.phase = 0;
    state.output_ended = false;
}

Expansion expand_text(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line)
{
    switch (state.path) {
#if defined(__x86_64__)
    // Both paths share the AVX2 walk.
    case dos::ScanPath::avx512:
    case dos::ScanPath::avx2: return expand_avx2(state, bytes, out, stop_after_line);
    case dos::ScanPath::sse2: return expand_sse2(state, bytes, out, stop_after_line);
#endif
    default: return expand_bytes(state, bytes, out, stop_after_line);
    }
}

}  // namespace tabtype
