// render_line, the portable rendering of one piece: the plain text between markup is copied a
// word at a time straight into the output buffers, which have room for a whole piece before it
// starts. Also the recorded output of each markup letter, which both renderings copy.
#include "hueloom/render.h"

#include "hueloom/colours.h"
#include "hueloom/output.h"
#include "hueloom/listed_file.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace hueloom {
namespace {

constexpr char markup_mark = '\\';
constexpr char soft_carriage_return = static_cast<char>(0x8D);

// The most one piece can add: every second byte a markup that writes 16 bytes, and a scan's
// width past the end.
constexpr std::size_t longest_rendering = 16 * max_piece + 32;

void make_room(HueloomRun& run)
{
    if (run.screen.free() < longest_rendering)
        screen_flush(run);
    if (run.printer_copy && run.printer.free() < longest_rendering)
        printer_flush(run);
}

constexpr std::size_t scan_width = 8;
constexpr std::uint64_t each_byte = 0x0101010101010101;
constexpr std::uint64_t high_bits = 0x8080808080808080;

// A set high bit in each byte of the word that equals b. Only the lowest set bit is sure (a
// borrow can mark bytes above it), and only the lowest is used.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char b)
{
    std::uint64_t t = word ^ (each_byte * b);
    return (t - each_byte) & ~t & high_bits;
}

inline std::size_t first_run_end(const char* c)
{
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word;
    std::memcpy(&word, c, 8);
    std::uint64_t hits = bytes_equal(word, '\0') | bytes_equal(word, '\n') | bytes_equal(word, '\r') |
                         bytes_equal(word, markup_mark) | bytes_equal(word, soft_carriage_return);
    return hits == 0 ? scan_width : static_cast<std::size_t>(std::countr_zero(hits) / 8);
}

// Copies plain text from c up to the next byte that ends a run, and returns where it stopped.
// It works a scan's width at a time, reading past the piece's end into the input buffer's
// spare bytes and writing past the text into the room made for the piece.
const char* copy_run(HueloomRun& run, const char* c, const char* end)
{
    char* screen = run.screen.data.data() + run.screen.used;
    char* printer = run.printer_copy ? run.printer.data.data() + run.printer.used : nullptr;
    const char* start = c;
    for (;;) {
        std::size_t plain = first_run_end(c);
        std::memcpy(screen + (c - start), c, scan_width);
        if (printer != nullptr)
            std::memcpy(printer + (c - start), c, scan_width);
        std::size_t left = static_cast<std::size_t>(end - c);
        if (plain < scan_width || left <= scan_width) {
            c += plain < left ? plain : left;
            break;
        }
        c += scan_width;
    }
    run.screen.used += static_cast<std::size_t>(c - start);
    if (printer != nullptr)
        run.printer.used += static_cast<std::size_t>(c - start);
    return c;
}

inline void write_both(HueloomRun& run, char c)
{
    screen_putc(run, c);
    if (run.printer_copy)
        printer_putc(run, c);
}

constexpr std::size_t scratch_room = 256;

}  // namespace

void make_markup_cache(HueloomRun& run)
{
    // Room for one markup's output: the cache is made where memory is short, too.
    HueloomRun scratch = run_without_buffers();
    scratch.screen.data = UnclearedBytes(scratch_room);
    scratch.printer.data = UnclearedBytes(scratch_room);
    MarkupCache& cache = run.markup_cache;
    for (int letter = 0; letter < 256; ++letter) {
        scratch.mono_mode = run.mono_mode;
        scratch.printer_copy = run.printer_copy;
        scratch.screen.used = 0;
        scratch.printer.used = 0;
        write_both(scratch, ' ');
        apply_markup(scratch, static_cast<char>(letter));
        MarkupRendering& r = cache.letters[letter];
        // Letter m changes the mode, and a line end or the text's end is no plain letter: those
        // run the setter, so that a record alone says a markup is only its bytes.
        const bool plain = letter != 'm' && letter != '\r' && letter != '\n' && letter != '\0' && letter != 0x1A;
        r.recorded = plain && scratch.screen.used <= sizeof r.screen && scratch.printer.used <= sizeof r.printer;
        std::memcpy(r.screen, scratch.screen.data.data(), sizeof r.screen);
        std::memcpy(r.printer, scratch.printer.data.data(), sizeof r.printer);
        r.screen_size = static_cast<std::uint8_t>(scratch.screen.used);
        r.printer_size = static_cast<std::uint8_t>(scratch.printer.used);
    }
    cache.mono_mode = run.mono_mode;
    cache.printer_copy = run.printer_copy;
}


void render_markup(HueloomRun& run, char letter)
{
    const MarkupRendering& r = markup_rendering(run, letter);
    if (letter == 'm' || !r.recorded) {
        write_both(run, ' ');
        apply_markup(run, letter);
        return;
    }
    std::memcpy(run.screen.data.data() + run.screen.used, r.screen, sizeof r.screen);
    run.screen.used += r.screen_size;
    if (run.printer_copy) {
        std::memcpy(run.printer.data.data() + run.printer.used, r.printer, sizeof r.printer);
        run.printer.used += r.printer_size;
    }
}

void render_line(HueloomRun& run, std::string_view line)
{
    make_room(run);
    if (line.empty() || line.front() == '\0') {
        screen_write(run, " \n");
        return;
    }
    const char* c = line.data();
    const char* end = c + line.size();
    while (c < end) {
        c = copy_run(run, c, end);
        if (c == end || *c == '\0')
            break;
        if (*c != markup_mark) {
            ++c;  // LF, CR or soft CR: not shown
            continue;
        }
        // The letter is whatever follows, the end of the piece included.
        char letter = c + 1 < end ? c[1] : '\0';
        if (letter == '\0') {
            write_both(run, ' ');
            break;
        }
        c += 2;
        render_markup(run, letter);
    }
    write_both(run, '\n');
}

}  // namespace hueloom
