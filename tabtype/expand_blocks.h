// The tab expansion a block of bytes at a time, for any vector width. Included by the file of
// each width, which supplies the block operations:
//   Block::width                  bytes in a block (32 or 64), two vector registers
//   Block::part                   bytes in one register
//   Block::copy(to, from)         copies one part
//   Block::specials(from)         a bit for each tab, CR, LF or NUL among a block's bytes
// Each block is copied whole, and copied again after each of those bytes, shifted to where the
// rest of it goes, as far as the next of them. Two registers a block halve the times the walk
// of a block ends, at a point no branch foresees. Internal linkage: each file compiles its own,
// for its instruction set.
#pragma once

#include "tabtype/expand.h"

#include <cstring>

namespace tabtype {
namespace {

constexpr char space_run[] = "                                ";
constexpr std::size_t space_run_size = sizeof space_run - 1;
static_assert(space_run_size >= max_tab_width);

// The next tab stop after column col.
inline std::size_t next_tab_stop(std::size_t col, std::size_t width, bool power_of_two)
{
    if (power_of_two)
        return (col | (width - 1)) + 1;
    return col + width - col % width;
}

// The spaces of a tab, in one store of a size for the width: stores are what the expansion of
// tab-dense text spends most on.
inline void write_spaces(char* to, std::size_t width)
{
    if (width <= 8)
        std::memcpy(to, space_run, 8);
    else if (width <= 16)
        std::memcpy(to, space_run, 16);
    else
        std::memcpy(to, space_run, space_run_size);
}

// fixed_width, when not 0, is the tab width known at compile time.
template <class Block, std::size_t fixed_width>
Expansion expand_blocks_of_width(LineState& state, std::span<const char> bytes, std::span<char> out,
                                 const volatile std::sig_atomic_t& stop_after_line)
{
    constexpr std::size_t block = Block::width;
    static_assert(block == 2 * Block::part && read_past_text >= block + Block::part && write_past_text >= block);
    const std::size_t fits = (out.size() - write_past_text) / widest_byte;
    const char* const begin = bytes.data();
    const char* const end = begin + (bytes.size() < fits ? bytes.size() : fits);
    char* const o = out.data();
    const std::size_t width = fixed_width != 0 ? fixed_width : static_cast<std::size_t>(state.tab_width);
    const bool power_of_two = (width & (width - 1)) == 0;
    // Bytes are written at o + line_start + col; line_start is where column 0 of the line would
    // be, so it lies before o while the line goes on from the last call.
    std::ptrdiff_t line_start = -static_cast<std::ptrdiff_t>(state.phase);
    std::size_t col = state.phase;
    // Kept in locals: every byte stored through o could alias the state as far as the compiler
    // knows.
    bool output_ended = state.output_ended;
    bool line_ended = false;
    const char* p = begin;
    bool stopped = false;
    while (p < end && !stopped) {
        if (output_ended) {
            // The rest of the line is not shown; its end starts the next line.
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) {
                p = end;
                break;
            }
            p = static_cast<const char*>(lf) + 1;
            output_ended = false;
            line_start += static_cast<std::ptrdiff_t>(col);
            col = 0;
            line_ended = true;
            stopped = stop_after_line != 0;
            continue;
        }
        line_ended = false;
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t size = left < block ? left : block;
        Block::copy(o + line_start + col, p);
        Block::copy(o + line_start + col + Block::part, p + Block::part);
        auto specials = Block::specials(p);
        using Mask = decltype(specials);
        if (size < block)
            specials &= (Mask{1} << size) - 1;
        std::size_t done = 0;  // bytes of the block walked
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            col += at - done;
            done = at + 1;
            const char c = p[at];
            if (c == '\0') {
                output_ended = true;
                break;
            }
            char* const at_col = o + line_start + col;
            if (c == '\t') {
                write_spaces(at_col, width);
                col = next_tab_stop(col, width, power_of_two);
            } else if (c == '\n') {
                std::memcpy(at_col, "\r\n", 2);
                line_start += static_cast<std::ptrdiff_t>(col + 2);
                col = 0;
                if (stop_after_line != 0) {
                    line_ended = true;
                    stopped = true;
                    break;
                }
            }
            // A CR writes nothing and leaves the column as it is.
            char* const rest = o + line_start + col;
            Block::copy(rest, p + done);
            const std::size_t next = specials != 0 ? static_cast<std::size_t>(__builtin_ctzll(specials)) : size;
            if (next > done + Block::part)
                Block::copy(rest + Block::part, p + done + Block::part);
        }
        if (stopped || output_ended) {
            p += done;
            continue;
        }
        col += size - done;
        p += size;
        line_ended = p[-1] == '\n';
    }
    state.output_ended = output_ended;
    state.phase = static_cast<std::uint32_t>(col % width);
    Expansion result;
    result.read = static_cast<std::size_t>(p - begin);
    result.written = static_cast<std::size_t>(line_start + static_cast<std::ptrdiff_t>(col));
    result.line_ended = line_ended;
    return result;
}

// The default width has a walk of its own, with its tab stops worked out at compile time.
template <class Block>
Expansion expand_blocks(LineState& state, std::span<const char> bytes, std::span<char> out,
                        const volatile std::sig_atomic_t& stop_after_line)
{
    if (state.tab_width == default_tab_width)
        return expand_blocks_of_width<Block, default_tab_width>(state, bytes, out, stop_after_line);
    return expand_blocks_of_width<Block, 0>(state, bytes, out, stop_after_line);
}

}  // namespace
}  // namespace tabtype
