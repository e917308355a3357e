// The listing rendered a block of bytes at a time, for any vector width. Included by the file
// of each width, which supplies the block operations:
//   Block::width                  bytes in a block (32 or 64)
//   Block::load(from)             a block's bytes, in registers
//   Block::store(to, bytes)       writes them
//   Block::copy(to, from)         copies a block's width of bytes
//   Block::specials(bytes)        a bit for each backslash, CR, LF, NUL, Ctrl-Z or soft CR
//                                 among them
// Each block is copied whole to the screen (and to the printer copy), and copied again after
// each of those bytes and each piece end, shifted to where the rest of it goes, as far as the
// next of them. Wide blocks lessen the times the walk of a block ends, at a point no branch
// foresees. Internal linkage: each file compiles its own, for its instruction set.
#pragma once

#include "hueloom/listing.h"
#include "hueloom/render.h"
#include "hueloom/listed_file.h"

#include <cstdint>
#include <cstring>

namespace hueloom {
namespace {

constexpr char ctrl_z = 0x1A;

// The output positions and the piece, in locals while the walk runs: every byte stored could
// alias the run as far as the compiler knows.
// copy, the printer copy, is known at compile time: a walk without it has nothing to do for it.
template <bool printer_copy>
struct Walk {
    static constexpr bool copy = printer_copy;
    char* screen;
    std::size_t s;
    char* printer;
    std::size_t q;
    std::size_t length;
    PieceShown shown;
};

template <class Walk>
inline void put_both(Walk& w, char c)
{
    w.screen[w.s++] = c;
    if (w.copy)
        w.printer[w.q++] = c;
}

// The next n bytes, copied already to both outputs, are passed.
template <class Walk>
inline void pass_copied(Walk& w, std::size_t n)
{
    w.s += n;
    if (w.copy)
        w.q += n;
}

// What a markup writes, by its record.
template <class Walk>
inline void put_record(Walk& w, const MarkupRendering& r)
{
    std::memcpy(w.screen + w.s, r.screen, sizeof r.screen);
    w.s += r.screen_size;
    if (w.copy) {
        std::memcpy(w.printer + w.q, r.printer, sizeof r.printer);
        w.q += r.printer_size;
    }
}

// Every piece ends with a newline, on the printer too, unless it began with a NUL.
template <class Walk>
inline void end_piece(Walk& w)
{
    if (w.shown != PieceShown::nul_first) {
        std::memcpy(w.screen + w.s, "\r\n", 2);
        w.s += 2;
        if (w.copy) {
            std::memcpy(w.printer + w.q, "\r\n", 2);
            w.q += 2;
        }
    }
    w.length = 0;
    w.shown = PieceShown::all;
}

// One more character in the piece; the piece ends after its last.
template <class Walk>
inline void count_character(Walk& w)
{
    if (++w.length == max_piece)
        end_piece(w);
}

// The markup by the setters themselves, through the run's buffers; returns the new screen
// position (the printer's is left in the run). The letter may change the mode, so the record
// is made again for the markup after it. Out of line, and given the positions rather than the
// walk, so that the walk stays in registers.
[[gnu::noinline]] inline std::size_t take_markup_slowly(HueloomRun& run, std::size_t s, std::size_t q, char letter)
{
    run.screen.used = s;
    run.printer.used = q;
    render_markup(run, letter);
    markup_rendering(run, letter);
    return run.screen.used;
}

// A backslash and its letter, the text stream's next character if the piece has one. Returns
// the raw bytes taken, or 0 when those that follow are needed to tell and are not there yet.
template <class Walk>
[[gnu::always_inline]] inline std::size_t take_markup(HueloomRun& run, Walk& w, const char* p, const char* raw_end,
                                                      bool at_end)
{
    // Most markup: a plain letter, with the piece going on after it.
    const MarkupRendering& plain = run.markup_cache.letters[static_cast<unsigned char>(p[1])];
    if (plain.recorded && p + 1 < raw_end && w.length + 2 < max_piece) {
        put_record(w, plain);
        w.length += 2;
        return 2;
    }
    const bool letter_in_piece = w.length + 1 < max_piece;
    if (!letter_in_piece || (p + 1 == raw_end && at_end) || (p + 1 < raw_end && (p[1] == ctrl_z || p[1] == '\0'))) {
        // No letter: the piece or the text ends here, or a NUL ends what is shown. The byte
        // after is taken on its own.
        put_both(w, ' ');
        count_character(w);
        return 1;
    }
    if (p + 1 == raw_end)
        return 0;
    char letter = p[1];
    std::size_t taken = 2;
    if (letter == '\r') {
        if (p + 2 == raw_end && !at_end)
            return 0;
        if (p + 2 < raw_end && p[2] == '\n') {
            letter = '\n';
            taken = 3;
        }
    }
    ++w.length;
    // The record is made for the present modes before the walk, and again after letter m.
    const MarkupRendering& r = run.markup_cache.letters[static_cast<unsigned char>(letter)];
    if (letter == 'm' || !r.recorded) {
        w.s = take_markup_slowly(run, w.s, w.q, letter);
        w.q = run.printer.used;
    } else {
        put_record(w, r);
    }
    if (letter == '\n')
        end_piece(w);
    else
        count_character(w);
    return taken;
}

// A CR: with an LF after it one line end, else a character that shows nothing.
template <class Walk>
inline std::size_t take_carriage_return(Walk& w, const char* p, const char* raw_end, bool at_end)
{
    if (p + 1 == raw_end && !at_end)
        return 0;
    if (p + 1 < raw_end && p[1] == '\n') {
        end_piece(w);
        return 2;
    }
    count_character(w);
    return 1;
}

// One of the bytes the blocks find, at p, the most frequent first. Returns the raw bytes taken,
// or 0 as take_markup.
template <class Walk>
[[gnu::always_inline]] inline std::size_t take_special(HueloomRun& run, Walk& w, const char* p, const char* raw_end,
                                                       bool at_end, bool& ended)
{
    const char c = *p;
    if (c == '\\')
        return take_markup(run, w, p, raw_end, at_end);
    if (c == '\n') {
        end_piece(w);
        return 1;
    }
    if (c == '\r')
        return take_carriage_return(w, p, raw_end, at_end);
    if (c == ctrl_z) {
        ended = true;
        return 1;
    }
    if (c == '\0') {
        if (w.length == 0) {
            std::memcpy(w.screen + w.s, " \r\n", 3);
            w.s += 3;
            w.shown = PieceShown::nul_first;
        } else {
            w.shown = PieceShown::up_to_nul;
        }
    }
    // A NUL or a soft CR: a character that shows nothing.
    count_character(w);
    return 1;
}

// A byte of a piece whose rest is not shown: only the piece's end and the text's matter.
template <class Walk>
inline std::size_t take_unshown(Walk& w, const char* p, const char* raw_end, bool at_end, bool& ended)
{
    switch (*p) {
    case '\n':
        end_piece(w);
        return 1;
    case '\r':
        return take_carriage_return(w, p, raw_end, at_end);
    case ctrl_z:
        ended = true;
        return 1;
    default:
        count_character(w);
        return 1;
    }
}

// The block's width of bytes from `from` on, to both outputs.
template <class Block, class Walk>
inline void copy_block(Walk& w, const char* from)
{
    Block::copy(w.screen + w.s, from);
    if (w.copy)
        Block::copy(w.printer + w.q, from);
}

// Where the output of an input byte goes while the outputs are kept as a distance from the input.
inline char* moved(const char* x, std::uintptr_t by)
{
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(x) + by);
}

inline std::uintptr_t address(const char* x)
{
    return reinterpret_cast<std::uintptr_t>(x);
}

// The walk's outputs kept as distances from the input while a plain walk runs: the byte at x
// goes to x + screen (and x + printer), so that the plain text between markups costs nothing
// but its copy and a markup moves the distances by what it adds. The piece's length at x is
// x - piece_start: every byte a plain walk takes is one of its characters.
struct Distances {
    std::uintptr_t screen;
    std::uintptr_t printer;
    std::uintptr_t piece_start;
};

template <class Walk>
inline Distances distances_at(const Walk& w, const char* p)
{
    return {address(w.screen + w.s) - address(p), w.copy ? address(w.printer + w.q) - address(p) : 0,
            address(p) - w.length};
}

// The walk's positions again, the bytes before p taken.
template <class Walk>
inline void walk_to(Walk& w, const Distances& d, const char* p)
{
    w.s = address(p) + d.screen - address(w.screen);
    if (w.copy)
        w.q = address(p) + d.printer - address(w.printer);
    w.length = address(p) - d.piece_start;
}

// A plain markup at `at` by its record; returns the byte after its letter.
template <class Walk>
inline const char* put_record_at(const Walk& w, Distances& d, const char* at, const MarkupRendering& r)
{
    // Read before the stores, which could alias the record as far as the compiler knows.
    const std::uintptr_t screen_size = r.screen_size;
    const std::uintptr_t printer_size = r.printer_size;
    std::memcpy(moved(at, d.screen), r.screen, sizeof r.screen);
    d.screen += screen_size - 2;
    if (w.copy) {
        std::memcpy(moved(at, d.printer), r.printer, sizeof r.printer);
        d.printer += printer_size - 2;
    }
    return at + 2;
}

// A piece's end at `at`, where a line end of `taken` bytes (LF, or CR LF) stands or, with none,
// a full piece ends; returns the byte after it, where the next piece begins.
template <class Walk>
inline const char* put_line_end_at(const Walk& w, Distances& d, const char* at, std::uintptr_t taken)
{
    std::memcpy(moved(at, d.screen), "\r\n", 2);
    d.screen += 2 - taken;
    if (w.copy) {
        std::memcpy(moved(at, d.printer), "\r\n", 2);
        d.printer += 2 - taken;
    }
    d.piece_start = address(at + taken);
    return at + taken;
}

// The block's width of bytes from `from` on, to where the distances put them.
template <class Block, class Walk>
inline void copy_moved(const Walk& w, const Distances& d, const char* from)
{
    Block::copy(moved(from, d.screen), from);
    if (w.copy)
        Block::copy(moved(from, d.printer), from);
}

// Whole blocks from p on while each has more bytes after it and begins in a piece that cannot
// reach its greatest length in it (a block ends at last_end at the latest): of the bytes the
// blocks find, the plain markups (by their records) and the line ends (LF and CR LF) are taken
// here, with no test of the piece's length or of the bytes' end. Stops at a block that is not such a block or
// at any other byte the blocks find, and returns where.
template <class Block, class Walk>
[[gnu::always_inline]] inline const char* take_plain_blocks(HueloomRun& run, Walk& w, const char* p,
                                                            const char* last_end)
{
    constexpr std::size_t width = Block::width;
    // Held in a register: every store through the walk's outputs could alias the run.
    const MarkupRendering* const letters = run.markup_cache.letters;
    Distances d = distances_at(w, p);
    while (last_end - p >= static_cast<std::ptrdiff_t>(width) && address(p) + width + 2 - d.piece_start < max_piece) {
        const auto bytes = Block::load(p);
        Block::store(moved(p, d.screen), bytes);
        if (w.copy)
            Block::store(moved(p, d.printer), bytes);
        auto specials = Block::specials(bytes);
        using Mask = decltype(specials);
        const char* after = p;  // past the last byte taken
        while (specials != 0) {
            const auto next = static_cast<std::size_t>(__builtin_ctzll(specials));
            const char* const at = p + next;
            const MarkupRendering& r = letters[static_cast<unsigned char>(at[1])];
            if (*at == '\\' && r.recorded) [[likely]] {
                after = put_record_at(w, d, at, r);
                specials &= ~(Mask{3} << next);
            } else if (*at == '\n') {
                after = put_line_end_at(w, d, at, 1);
                specials &= specials - 1;
            } else if (*at == '\r' && at[1] == '\n') {
                after = put_line_end_at(w, d, at, 2);
                specials &= ~(Mask{3} << next);
            } else {
                break;
            }
            copy_moved<Block>(w, d, after);
        }
        if (specials != 0) {
            p += __builtin_ctzll(specials);
            break;
        }
        // The letter of a markup at the block's last byte is the next block's first.
        p = after > p + width ? after : p + width;
    }
    walk_to(w, d, p);
    return p;
}

// The places of the bytes the blocks find in up to most_blocks whole blocks from begin on, as
// offsets from it, in order, for a block that lists them (Block::list); those before next are
// taken already. Kept for the whole rendering of a read, so that a walk that goes on after the
// full walk took a byte goes on in the same list.
struct PlaceList {
    static constexpr std::size_t most_blocks = 16;
    static constexpr std::size_t width = 64;
    const char* begin = nullptr;
    const char* end = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;
    // Each block writes a whole block's worth of places, whatever their number.
    std::uint16_t places[most_blocks * width + width];
};

template <class Block>
concept ListsPlaces = requires(typename Block::Bytes bytes, std::uint16_t* to) { Block::list(bytes, 0, to); };

template <class Block>
void list_places(PlaceList& list, const char* begin, std::size_t blocks)
{
    static_assert(Block::width == PlaceList::width);
    list.begin = begin;
    list.end = begin + blocks * Block::width;
    list.next = 0;
    std::size_t size = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t offset = block * Block::width;
        size += Block::list(Block::load(begin + offset), static_cast<std::uint16_t>(offset), list.places + size);
    }
    list.size = size;
}

// Copies from `copied` on, a block's width at a time, until the bytes before `to` are copied;
// returns how far they are.
template <class Block, class Walk>
inline const char* copy_up_to(const Walk& w, const Distances& d, const char* copied, const char* to)
{
    for (; copied < to; copied += Block::width)
        copy_moved<Block>(w, d, copied);
    return copied;
}

// Ends each piece that reaches its greatest length in the plain text before `to`, which is
// copied; returns how far the bytes are copied again after the last piece end.
template <class Block, class Walk>
inline const char* end_full_pieces(const Walk& w, Distances& d, const char* to)
{
    const char* copied = to;
    while (address(to) - d.piece_start >= max_piece) {
        const char* const full = reinterpret_cast<const char*>(d.piece_start + max_piece);
        put_line_end_at(w, d, full, 0);
        copied = copy_up_to<Block>(w, d, full, to);
    }
    return copied;
}

// The plain walk of take_plain_blocks, over the places a whole batch of blocks lists at once,
// so that the walk does not end, at a point no branch foresees, at the end of every block. The
// pieces that reach their greatest length in plain text are ended here, found at each byte the
// blocks find and at the end of a batch; a gap of plain text longer than a block is copied a
// block at a time. Takes CR LF as a line end too. Stops at any other byte the blocks find, or
// at one that the end of a piece would cut from its letter, and returns where.
template <class Block, class Walk>
[[gnu::always_inline]] inline const char* take_listed_blocks(HueloomRun& run, Walk& w, const char* p,
                                                             const char* last_end, PlaceList& list)
{
    constexpr std::size_t width = Block::width;
    const MarkupRendering* const letters = run.markup_cache.letters;
    Distances d = distances_at(w, p);
    const char* after = p;   // past the last byte taken
    const char* copied = p;  // the bytes before it are where the distances put them
    while (true) {
        if (address(p) < address(list.begin) || address(p) >= address(list.end)) {
            const auto left = static_cast<std::size_t>(last_end - p < 0 ? 0 : last_end - p) / width;
            if (left == 0)
                break;
            list_places<Block>(list, p, left < PlaceList::most_blocks ? left : PlaceList::most_blocks);
        }
        // In locals: every store through the walk's outputs could alias the list.
        const char* const listed = list.begin;
        const std::size_t listed_size = list.size;
        std::size_t next = list.next;
        const char* stop = nullptr;
        for (; next < listed_size; ++next) {
            const char* const at = listed + list.places[next];
            if (at < after)
                continue;  // the letter of a markup, or the LF of a CR LF
            copied = copy_up_to<Block>(w, d, copied, at);
            if (address(at) >= d.piece_start + (max_piece - 2)) [[unlikely]] {
                if (address(at) - d.piece_start >= max_piece)
                    copied = end_full_pieces<Block>(w, d, at);
                if (address(at) >= d.piece_start + (max_piece - 2)) {
                    // The byte or its letter ends the piece: the full walk tells.
                    stop = at;
                    break;
                }
            }
            const MarkupRendering& r = letters[static_cast<unsigned char>(at[1])];
            if (*at == '\\' && r.recorded) [[likely]] {
                after = put_record_at(w, d, at, r);
            } else if (*at == '\n') {
                after = put_line_end_at(w, d, at, 1);
            } else if (*at == '\r' && at[1] == '\n') {
                after = put_line_end_at(w, d, at, 2);
            } else {
                stop = at;
                break;
            }
            copy_moved<Block>(w, d, after);
            copied = after + width;
        }
        list.next = next;
        if (stop != nullptr) {
            p = stop;
            break;
        }
        // The batch's last bytes are plain text; the letter of a markup at its last byte is past it.
        const char* const batch_end = after > list.end ? after : list.end;
        copied = copy_up_to<Block>(w, d, copied, batch_end);
        if (address(batch_end) - d.piece_start >= max_piece)
            copied = end_full_pieces<Block>(w, d, batch_end);
        p = batch_end;
    }
    walk_to(w, d, p);
    return p;
}

template <class Mask>
inline std::size_t first_of(Mask specials, std::size_t size)
{
    return specials != 0 ? static_cast<std::size_t>(__builtin_ctzll(specials)) : size;
}

template <class Block, bool printer_copy>
TextRendering render_blocks_to(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    constexpr std::size_t block = Block::width;
    static_assert(read_past_text >= block + 2 && write_past_text >= block);
    std::size_t fits = (run.screen.free() - write_past_text) / widest_screen_byte;
    if (run.printer_copy) {
        const std::size_t printer_fits = (run.printer.free() - write_past_text) / widest_printer_byte;
        fits = printer_fits < fits ? printer_fits : fits;
    }
    const char* const begin = bytes.data();
    const char* const raw_end = begin + bytes.size();
    const char* const end = begin + (bytes.size() < fits ? bytes.size() : fits);
    markup_rendering(run, 'n');  // makes the record of every letter for the present modes
    Walk<printer_copy> w{run.screen.data.data(), run.screen.used, run.printer.data.data(), run.printer.used,
                         run.piece.length, run.piece.shown};
    // A block the plain walk takes ends here at the latest, with a byte of the text after it.
    const char* const last_end = end < raw_end || begin == raw_end ? end : raw_end - 1;
    [[maybe_unused]] PlaceList places;
    bool ended = false;
    const char* p = begin;
    while (p < end && !ended) {
        if (w.shown != PieceShown::all) {
            const std::size_t taken = take_unshown(w, p, raw_end, at_end, ended);
            if (taken == 0)
                break;
            p += taken;
            continue;
        }
        const char* walked = p;
        if constexpr (ListsPlaces<Block>)
            walked = take_listed_blocks<Block>(run, w, p, last_end, places);
        else if (w.length + block + 2 < max_piece && last_end - p >= static_cast<std::ptrdiff_t>(block))
            walked = take_plain_blocks<Block>(run, w, p, last_end);
        if (walked != p) {
            p = walked;
            continue;
        }
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t size = left < block ? left : block;
        copy_block<Block>(w, p);
        auto specials = Block::specials(Block::load(p));
        using Mask = decltype(specials);
        if (size < block)
            specials &= (Mask{1} << size) - 1;
        std::size_t done = 0;  // bytes of the block walked
        bool waiting = false;  // for bytes not read yet
        while (true) {
            const std::size_t next = first_of(specials, size);
            const std::size_t room = max_piece - w.length;
            if (next - done >= room) {
                // The piece is full before the next of those bytes: it ends there.
                pass_copied(w, room);
                done += room;
                w.length = max_piece;
                end_piece(w);
                copy_block<Block>(w, p + done);
                continue;
            }
            pass_copied(w, next - done);
            w.length += next - done;
            done = next;
            if (next >= size)
                break;
            const std::size_t taken = take_special(run, w, p + next, raw_end, at_end, ended);
            if (taken == 0) {
                waiting = true;
                break;
            }
            done = next + taken;
            if (ended || w.shown != PieceShown::all || done >= size)
                break;
            specials &= ~Mask{0} << done;
            // The whole width, whatever comes next: a test of how far would often be foreseen
            // wrongly.
            copy_block<Block>(w, p + done);
        }
        p += done;
        if (waiting)
            break;
    }
    run.screen.used = w.s;
    run.printer.used = w.q;
    run.piece.length = static_cast<std::uint16_t>(w.length);
    run.piece.shown = w.shown;
    TextRendering result;
    result.read = static_cast<std::size_t>(p - begin);
    result.ended = ended;
    return result;
}

template <class Block>
TextRendering render_blocks(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    if (run.printer_copy)
        return render_blocks_to<Block, true>(run, bytes, at_end);
    return render_blocks_to<Block, false>(run, bytes, at_end);
}

}  // namespace
}  // namespace hueloom
