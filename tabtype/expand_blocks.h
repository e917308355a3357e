// The tab expansion a block of bytes at a time, for any vector width. Included by the file of
// each width, which supplies the block operations:
//   Block::width                  bytes in a block (32 or 64), two vector registers
//   Block::part                   bytes in one register
//   Block::copy(to, from)         copies one part
//   Block::kinds(from)            masks of a block's bytes, a bit for each byte: its tabs or
//                                 LFs, its LFs, its CRs or NULs
// For the default width, blocks of tabs and line feeds alone take the segment walk: the bytes
// from one tab or LF to the next are copied as they are, and after a tab or LF the column is at
// a tab stop, so each segment's output length follows from its own length and the byte that ends
// it; nothing waits on the position reached. Other blocks are walked with a store after each tab,
// CR, LF or NUL, taken without a branch on which it is, and a copy of the rest of the block.
// Whatever a store leaves past the output position is written again before the position passes
// it. Internal linkage: each file compiles its own, for its instruction set.
#pragma once

#include "tabtype/expand.h"

#include <cstring>

namespace tabtype {
namespace {

// What a tab or a line end stores, picked by an offset rather than a branch: the spaces, then
// CR LF. One store of a size for the width covers any tab.
alignas(32) constexpr char stores[64] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    '\r', '\n'};
constexpr std::size_t line_end_store = 32;
static_assert(line_end_store >= max_tab_width);

// The output position, as an offset from the start of the output, and what the walk needs to
// know the tab stops: where column 0 of the line is (before the output's start while the line
// goes on from the last call), or for the default width the amount that puts a tab stop where
// the position is a multiple of the width.
struct Walk {
    const char* p;
    std::ptrdiff_t out;
    std::ptrdiff_t line_start;
    std::size_t shift;
};

// What a segment's end gives, by the byte that ends it (a tab or a line feed): the store made
// where it stands (the spaces, which reach any tab stop of a width up to 8, or CR LF), and its
// output length from the segment's length L, at a tab stop: (L | stop_bits) + add. Three tables
// rather than one of records: each is read with the byte itself for index.
constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
constexpr std::uint64_t cr_lf = 0x0A0Dull;
constexpr std::uint64_t segment_end_store[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, eight_spaces, cr_lf};
template <std::size_t width>
constexpr std::uint8_t segment_end_stop_bits[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, width - 1, 0};
constexpr std::uint8_t segment_end_add[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2};

// Stores what the byte c ends a segment of length bytes with, after them, and returns the
// segment's output length, its column starting phase columns past a tab stop.
template <std::size_t width>
inline std::ptrdiff_t end_segment(char* out, unsigned char c, std::ptrdiff_t length, std::ptrdiff_t phase)
{
    std::memcpy(out + length, &segment_end_store[c], 8);
    return ((length + phase) | segment_end_stop_bits<width>[c]) + segment_end_add[c] - phase;
}

template <class Mask>
inline bool at_least_four(Mask bits)
{
    bits &= bits - 1;
    bits &= bits - 1;
    bits &= bits - 1;
    return bits != 0;
}

// Copies size bytes, sixteen at a time: up to fifteen more are read and written.
inline void copy_segment(char* to, const char* from, std::ptrdiff_t size)
{
    std::memcpy(to, from, 16);
    for (std::ptrdiff_t done = 16; done < size; done += 16) [[unlikely]]
        std::memcpy(to + done, from + done, 16);
}

// Expands the bytes from w.p to end; stops early after a NUL, and returns true then. A tab, CR
// or LF is taken without a branch on which it is, and the rest of the block is copied after it
// whole: a branch there would be foreseen wrongly about as often as not. fixed_width, when not
// 0, is the tab width known at compile time, a power of two.
template <class Block, std::size_t fixed_width>
inline bool expand_run(Walk& w, const char* end, char* o, std::size_t width)
{
    constexpr std::size_t block = Block::width;
    static_assert((fixed_width & (fixed_width - 1)) == 0);
    constexpr std::size_t stop_mask = fixed_width - 1;
    const char* p = w.p;
    std::ptrdiff_t out = w.out;
    std::ptrdiff_t line_start = w.line_start;
    std::size_t shift = w.shift;
    const bool wide = width > 16;
    bool nul = false;
    while (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t size = left < block ? left : block;
        Block::copy(o + out, p);
        Block::copy(o + out + Block::part, p + Block::part);
        const auto kinds = Block::kinds(p);
        auto specials = kinds.tabs_or_line_feeds | kinds.crs_or_nuls;
        using Mask = decltype(specials);
        if (size < block)
            specials &= (Mask{1} << size) - 1;
        std::size_t done = 0;  // bytes of the block walked
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            out += static_cast<std::ptrdiff_t>(at - done);
            done = at + 1;
            const char c = p[at];
            if (c == '\0') [[unlikely]] {
                nul = true;
                break;
            }
            const bool tab = c == '\t';
            const bool line_feed = c == '\n';
            char* const at_out = o + out;
            const char* const store = stores + line_end_store * line_feed;
            std::memcpy(at_out, store, 16);
            if (fixed_width == 0 && wide)
                std::memcpy(at_out + 16, store + 16, 16);
            std::ptrdiff_t after_tab;
            if constexpr (fixed_width != 0) {
                const auto u = static_cast<std::size_t>(out) + shift;
                after_tab = static_cast<std::ptrdiff_t>((u | stop_mask) + 1 - shift);
            } else {
                after_tab = out + static_cast<std::ptrdiff_t>(width - static_cast<std::size_t>(out - line_start) % width);
            }
            const std::ptrdiff_t after_other = out + 2 * static_cast<std::ptrdiff_t>(line_feed);
            // Selected by masks: the compiler would branch on a conditional here.
            const auto tab_mask = -static_cast<std::ptrdiff_t>(tab);
            const auto line_feed_mask = -static_cast<std::ptrdiff_t>(line_feed);
            out = after_other + ((after_tab - after_other) & tab_mask);
            if constexpr (fixed_width != 0)
                shift ^= (shift ^ ((0 - static_cast<std::size_t>(out)) & stop_mask)) & static_cast<std::size_t>(line_feed_mask);
            else
                line_start ^= (line_start ^ out) & line_feed_mask;
            Block::copy(o + out, p + done);
            Block::copy(o + out + Block::part, p + done + Block::part);
        }
        if (nul) {
            p += done;
            break;
        }
        out += static_cast<std::ptrdiff_t>(size - done);
        p += size;
    }
    w.p = p;
    w.out = out;
    w.line_start = line_start;
    w.shift = shift;
    return nul;
}

// The walk for a width known at compile time: blocks of tabs and line feeds by segments, the
// others through expand_run. A segment's bytes wait to be copied until its end is found: the
// bytes from p + from go to out. Offsets are from the block at p. The column at p + from is
// phase columns past a tab stop: 0 after a tab or line feed, which the walk of short segments
// counts on. Returns true after a NUL.
template <class Block, std::size_t width>
inline bool expand_run_at_stops(Walk& w, const char* end, char* o)
{
    static_assert(width <= 8 && (width & (width - 1)) == 0);
    constexpr std::ptrdiff_t stop_mask = width - 1;
    const char* p = w.p;
    char* out = o + w.out;
    std::ptrdiff_t from = 0;
    std::ptrdiff_t phase = (w.out + static_cast<std::ptrdiff_t>(w.shift)) & stop_mask;
    while (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t size = left < Block::width ? left : Block::width;
        const auto kinds = Block::kinds(p);
        auto specials = kinds.tabs_or_line_feeds;
        auto others = kinds.crs_or_nuls;
        using Mask = decltype(specials);
        if (size < Block::width) {
            specials &= (Mask{1} << size) - 1;
            others &= (Mask{1} << size) - 1;
        }
        if (others != 0) [[unlikely]] {
            copy_segment(out, p + from, -from);
            w.p = p;
            w.out = out - from - o;
            w.shift = static_cast<std::size_t>((phase - from - w.out) & stop_mask);
            if (expand_run<Block, width>(w, p + size, o, width))
                return true;
            p = w.p;
            out = o + w.out;
            from = 0;
            phase = (w.out + static_cast<std::ptrdiff_t>(w.shift)) & stop_mask;
            continue;
        }
        if (at_least_four(specials)) {
            // Short segments: each copied once its end is known. The first may begin off a stop.
            if (phase != 0) [[unlikely]] {
                const auto at = static_cast<std::ptrdiff_t>(__builtin_ctzll(specials));
                specials &= specials - 1;
                const auto c = static_cast<unsigned char>(p[at]);
                copy_segment(out, p + from, at - from);
                out += end_segment<width>(out, c, at - from, phase);
                from = at + 1;
                phase = 0;
            }
            while (specials != 0) {
                const auto at = static_cast<std::ptrdiff_t>(__builtin_ctzll(specials));
                specials &= specials - 1;
                const auto c = static_cast<unsigned char>(p[at]);
                copy_segment(out, p + from, at - from);
                out += end_segment<width>(out, c, at - from, 0);
                from = at + 1;
            }
        } else {
            // Long segments: the rest of the block is copied whole, and again after each end,
            // shifted, so that no copy's length depends on where the next end is.
            if (from < 0) {
                copy_segment(out, p + from, -from);
                out -= from;
                phase = (phase - from) & stop_mask;
                from = 0;
            }
            Block::copy(out, p + from);
            Block::copy(out + Block::part, p + from + Block::part);
            while (specials != 0) {
                const auto at = static_cast<std::ptrdiff_t>(__builtin_ctzll(specials));
                specials &= specials - 1;
                const auto c = static_cast<unsigned char>(p[at]);
                out += end_segment<width>(out, c, at - from, phase);
                from = at + 1;
                phase = 0;
                Block::copy(out, p + from);
                Block::copy(out + Block::part, p + from + Block::part);
            }
            // All is copied to the block's end, which is where the next segment's bytes start.
            const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(size) - from;
            if (rest > 0) {
                out += rest;
                phase = (phase + rest) & stop_mask;
                from = static_cast<std::ptrdiff_t>(size);
            }
        }
        p += size;
        from -= static_cast<std::ptrdiff_t>(size);
    }
    copy_segment(out, p + from, -from);
    w.p = p;
    w.out = out - from - o;
    w.shift = static_cast<std::size_t>((phase - from - w.out) & stop_mask);
    return false;
}

// fixed_width, when not 0, is the tab width known at compile time.
template <class Block, std::size_t fixed_width>
Expansion expand_blocks_of_width(LineState& state, std::span<const char> bytes, std::span<char> out,
                                 const volatile std::sig_atomic_t& stop_after_line)
{
    static_assert(Block::width == 2 * Block::part && read_past_text >= Block::width + Block::part &&
                  write_past_text >= Block::width);
    const std::size_t fits = (out.size() - write_past_text) / widest_byte;
    const char* const begin = bytes.data();
    const char* const end = begin + (bytes.size() < fits ? bytes.size() : fits);
    char* const o = out.data();
    const std::size_t width = fixed_width != 0 ? fixed_width : static_cast<std::size_t>(state.tab_width);
    Walk w{begin, 0, -static_cast<std::ptrdiff_t>(state.phase), state.phase};
    // Kept in a local: every byte stored through o could alias the state as far as the compiler
    // knows.
    bool output_ended = state.output_ended;
    while (w.p < end) {
        // The flag is read once for each line or stretch of text: a key that comes while one is
        // expanded is found after the next line end.
        const bool stopping = stop_after_line != 0;
        if (output_ended) {
            // The rest of the line is not shown; its end starts the next line.
            const void* lf = std::memchr(w.p, '\n', static_cast<std::size_t>(end - w.p));
            if (lf == nullptr) {
                w.p = end;
                break;
            }
            w.p = static_cast<const char*>(lf) + 1;
            output_ended = false;
            w.line_start = w.out;
            w.shift = (0 - static_cast<std::size_t>(w.out)) % width;
            if (stopping)
                break;
            continue;
        }
        const char* run_end = end;
        if (stopping) {
            const void* lf = std::memchr(w.p, '\n', static_cast<std::size_t>(end - w.p));
            if (lf != nullptr)
                run_end = static_cast<const char*>(lf) + 1;
        }
        if constexpr (fixed_width != 0)
            output_ended = expand_run_at_stops<Block, fixed_width>(w, run_end, o);
        else
            output_ended = expand_run<Block, 0>(w, run_end, o, width);
        if (stopping && !output_ended && w.p != end)
            break;
    }
    state.output_ended = output_ended;
    const std::size_t column = fixed_width != 0 ? static_cast<std::size_t>(w.out) + w.shift
                                                : static_cast<std::size_t>(w.out - w.line_start);
    state.phase = static_cast<std::uint32_t>(column % width);
    Expansion result;
    result.read = static_cast<std::size_t>(w.p - begin);
    result.written = static_cast<std::size_t>(w.out);
    result.line_ended = w.p != begin && w.p[-1] == '\n';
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
