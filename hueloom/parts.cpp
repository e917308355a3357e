// The listing in parts: the threads, the parts they render, and the order the output goes in.
#include "hueloom/parts.h"

#include "dos/listing_parts.h"
#include "dos/threads.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"

#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace hueloom {

#if defined(__x86_64__)
namespace {

// A part's output, slot for slot beside the engine's: its thread renders the part into run, which
// begins in the state a piece after an LF has, in the mode the part was handed out in.
struct PartOutput {
    // Its buffers are made on the part's thread, when it first has a part to render.
    HueloomRun run = run_without_buffers();
    TextRendering done;
};

void size_buffer(OutputBuffer& buffer, std::size_t size)
{
    if (buffer.data.size() != size)
        buffer.data = UnclearedBytes(size);
}

// Room for the rendering of a whole chunk: a thread's output is never handed on before it is
// done. Throws bad_alloc when the memory cannot be had.
void make_part_room(HueloomRun& run)
{
    const std::size_t chunk = ListedFile::chunk_size;
    size_buffer(run.screen, chunk * widest_screen_byte + write_past_text);
    size_buffer(run.printer, run.printer_copy ? chunk * widest_printer_byte + write_past_text : 0);
}

// False when the part cannot be rendered here (out of memory): it is then listed in order.
bool render_part(PartOutput& output, const dos::ListingPart& part)
{
    HueloomRun& run = output.run;
    const std::span<const char> rest = std::span<const char>(part.chunk).subspan(part.start);
    // Nothing may leave the thread (the records of a mode the part turns on are made here too).
    try {
        make_part_room(run);
        run.mono_mode = part.mode != 0;
        run.piece = PieceState{};
        run.screen.used = 0;
        run.printer.used = 0;
        output.done = rest.empty() ? TextRendering{} : render_text(run, rest, false);
    } catch (...) {
        return false;
    }
    return true;
}

void render_parts(dos::ListingParts& parts, std::span<PartOutput> outputs)
{
    std::size_t slot = 0;
    while (dos::parts_take(parts, slot))
        dos::parts_rendered(parts, slot, render_part(outputs[slot], parts.slots[slot]));
}

// The bytes a chunk leaves for the next, with room after them for the scan.
struct Carried {
    char bytes[ListedFile::carried_room + read_past_text] = {};
    std::size_t size = 0;
};

void carry(Carried& carried, std::span<const char> left)
{
    // The rendering leaves at most a backslash and a CR.
    carried.size = left.size() < ListedFile::carried_room ? left.size() : ListedFile::carried_room;
    std::memcpy(carried.bytes, left.data(), carried.size);
}

// The part's output, after the listing's so far, and the state it ends in.
void hand_on(HueloomRun& run, const PartOutput& part)
{
    screen_write_block(run, std::span<const char>(part.run.screen.data.data(), part.run.screen.used));
    if (run.printer_copy)
        printer_write_block(run, std::span<const char>(part.run.printer.data.data(), part.run.printer.used));
    run.piece = part.run.piece;
    run.mono_mode = part.run.mono_mode;
}

bool starts_as_rendered(const HueloomRun& run, const dos::ListingPart& part)
{
    return run.piece.length == 0 && run.piece.shown == PieceShown::all && run.mono_mode == (part.mode != 0);
}

// A part's bytes, the carried ones in front: those before its start in order, then its thread's
// output where the listing is in the state the thread began in, and what is left in order.
// Returns whether the text goes on after it.
bool list_part(HueloomRun& run, const dos::ListingPart& part, const PartOutput& output, Carried& carried, bool at_end)
{
    char* const from = part.chunk.data() - carried.size;
    std::memcpy(from, carried.bytes, carried.size);
    const std::size_t start = carried.size + part.start;
    const std::size_t size = carried.size + part.chunk.size();
    const std::span<const char> bytes(from, size);
    TextRendering head = render_in_order(run, bytes.first(start), at_end && start == size);
    if (head.ended)
        return false;
    // The head ends with an LF, so it is read whole, unless a Ctrl-Z ended the text in it.
    std::size_t read = head.read;
    if (read == start && start < size && part.usable && starts_as_rendered(run, part)) {
        hand_on(run, output);
        read += output.done.read;
        if (output.done.ended)
            return false;
    }
    // The rest in order: after the thread's output, the bytes it left at the end.
    if (read < size) {
        const TextRendering rest = render_in_order(run, bytes.subspan(read), at_end);
        read += rest.read;
        if (rest.ended)
            return false;
    }
    carry(carried, bytes.subspan(read));
    return true;
}

// The parts' outputs and the engine, which is given up first: its end waits for the threads.
struct PartsRun {
    std::vector<PartOutput> outputs;
    dos::ListingParts parts;
};

bool start_threads(HueloomRun& run, PartsRun& parts, dos::FileReader& reader, std::size_t count)
{
    if (!dos::parts_begin(parts.parts, reader))
        return false;
    try {
        parts.outputs.resize(parts.parts.slots.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (PartOutput& output : parts.outputs) {
        output.run.scan_path = run.scan_path;
        output.run.printer_copy = run.printer_copy;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::thread thread;
        if (!dos::start_thread(thread, render_parts, std::ref(parts.parts), std::span<PartOutput>(parts.outputs)))
            break;
        parts.parts.threads.push_back(std::move(thread));
    }
    return !parts.parts.threads.empty();
}

}  // namespace

bool list_in_parts(HueloomRun& run, ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    if (run.part_threads == 0 || run.scan_path == dos::ScanPath::portable)
        return false;
    PartsRun in_parts;
    dos::ListingParts& parts = in_parts.parts;
    if (!start_threads(run, in_parts, reader, run.part_threads < dos::most_part_threads ? run.part_threads : dos::most_part_threads))
        return false;
    // The chunk the reader gave at the opening, in order, while the first parts are rendered.
    dos::parts_hand_out_ahead(parts, 0, run.mono_mode);
    Carried carried;
    const std::span<const char> first = dos::reader_bytes(reader);
    const TextRendering done = render_in_order(run, first, false);
    if (done.ended) {
        file.text_ended = true;
        return true;
    }
    carry(carried, first.subspan(done.read));
    for (std::size_t n = 0; !parts.ended; ++n) {
        dos::parts_hand_out_ahead(parts, n, run.mono_mode);
        const dos::ListingPart& part = dos::parts_wait(parts, n, reader);
        if (part.chunk.empty())
            break;
        if (!list_part(run, part, in_parts.outputs[dos::parts_slot(parts, n)], carried, false)) {
            file.text_ended = true;
            return true;
        }
    }
    // The bytes end at the file's end or a failed read.
    dos::parts_listed_all(parts, reader);
    if (carried.size > 0)
        render_in_order(run, std::span<const char>(carried.bytes, carried.size), true);
    return true;
}

#else

bool list_in_parts(HueloomRun&, ListedFile&)
{
    return false;
}

#endif

}  // namespace hueloom
