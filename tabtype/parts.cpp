// The listing in parts, on the layer's engine: each part's thread expands its chunk from the byte
// after its first LF, where a line starts at column 0, while the program's thread lists the bytes
// before it in order and then shows the part's output.
#include "tabtype/tabtype.h"

#include "dos/keyboard.h"
#include "dos/listing_parts.h"
#include "dos/threads.h"

#include <csignal>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace tabtype {
namespace {

// Room for a part's output. Text takes more in console form (tabs become spaces, LF is CR LF);
// where a part takes more than this, its thread stops, and the rest is listed in order.
constexpr std::size_t part_room = 3 * chunk_size;

// A part's output, slot for slot beside the engine's.
struct PartOutput {
    std::unique_ptr<char[]> bytes;  // made on the part's thread when it first has a part, not cleared
    std::size_t written = 0;
    std::size_t read = 0;  // of the part's text from its start
    LineState line;        // the run's tab width and scan path; where the output ends
};

// False when the part's memory cannot be had: it is then listed in order.
bool render_part(PartOutput& output, const dos::ListingPart& part)
{
    if (!output.bytes) {
        output.bytes.reset(new (std::nothrow) char[part_room]);
        if (!output.bytes)
            return false;
    }
    const std::span<const char> chunk = part.chunk;
    const std::size_t end = text_in_chunk(chunk);
    const std::span<const char> rest = part.start < end ? chunk.subspan(part.start, end - part.start) : chunk.first(0);
    const std::span<char> out(output.bytes.get(), part_room);
    const volatile std::sig_atomic_t no_stop = 0;
    start_line(output.line);
    output.written = 0;
    output.read = 0;
    while (output.read < rest.size()) {
        const Expansion done = expand_text(output.line, rest.subspan(output.read), out.subspan(output.written), no_stop);
        if (done.read == 0)
            break;
        output.read += done.read;
        output.written += done.written;
    }
    return true;
}

void render_parts(dos::ListingParts& parts, std::span<PartOutput> outputs)
{
    std::size_t slot = 0;
    while (dos::parts_take(parts, slot))
        dos::parts_rendered(parts, slot, render_part(outputs[slot], parts.slots[slot]));
}

// The parts' outputs and the engine, which is given up first: its end waits for the threads.
struct PartsRun {
    std::vector<PartOutput> outputs;
    dos::ListingParts parts;
};

bool start_threads(const TabtypeRun& run, PartsRun& parts, dos::FileReader& reader, std::size_t count)
{
    if (!dos::parts_begin(parts.parts, reader))
        return false;
    try {
        parts.outputs.resize(parts.parts.slots.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (PartOutput& output : parts.outputs)
        output.line = run.line;
    for (std::size_t i = 0; i < count; ++i) {
        std::thread thread;
        if (!dos::start_thread(thread, render_parts, std::ref(parts.parts), std::span<PartOutput>(parts.outputs)))
            break;
        parts.parts.threads.push_back(std::move(thread));
    }
    return !parts.parts.threads.empty();
}

// The Ctrl-Z bytes found to be text, in order; true when the keyboard stopped the listing.
bool list_filler(TabtypeRun& run, ListedFile& file, ConsoleForm& out)
{
    for (std::span<const char> filler = listed_filler(file); !filler.empty(); filler = listed_filler(file)) {
        listed_consume(file, filler.size());
        if (list_text(run, out, filler))
            return true;
    }
    return false;
}

// A part: the bytes before its start in order, then its thread's output, and what it left in
// order. The thread's output skips the key checks after its lines, so it is shown only while no
// key may be waiting, when those checks would find none. True when the keyboard stopped the
// listing.
bool list_part(TabtypeRun& run, ListedFile& file, ConsoleForm& out, const dos::ListingPart& part,
               const PartOutput& output)
{
    const std::size_t end = listed_take_part(file, part.chunk);
    if (list_filler(run, file, out))
        return true;
    const std::span<const char> text = std::span<const char>(part.chunk).first(end);
    std::size_t listed = part.start < end ? part.start : end;
    // The bytes before the start end with an LF: the line is at column 0 after them, where the
    // thread began.
    if (list_text(run, out, text.first(listed)))
        return true;
    if (part.usable && listed < end && output.read > 0 && dos::key_may_be_waiting == 0) {
        show_block(run, out, std::span<const char>(output.bytes.get(), output.written));
        run.line = output.line;
        listed += output.read;
        ++run.parts_shown;
    }
    return list_text(run, out, text.subspan(listed));
}

}  // namespace

InParts list_in_parts(TabtypeRun& run, ListedFile& file, ConsoleForm& out)
{
    dos::FileReader& reader = file.reader;
    if (run.part_threads == 0)
        return InParts::not_listed;
    PartsRun in_parts;
    dos::ListingParts& parts = in_parts.parts;
    if (!start_threads(run, in_parts, reader, run.part_threads < dos::most_part_threads ? run.part_threads : dos::most_part_threads))
        return InParts::not_listed;
    // The chunk the reader gave at the opening, in order, while the first parts are rendered.
    dos::parts_hand_out_ahead(parts, 0, 0);
    if (list_text(run, out, std::span<const char>(reader.data + reader.next, file.limit - reader.next)))
        return InParts::stopped;
    for (std::size_t n = 0; !parts.ended; ++n) {
        dos::parts_hand_out_ahead(parts, n, 0);
        const dos::ListingPart& part = dos::parts_wait(parts, n, reader);
        if (part.chunk.empty())
            break;
        if (list_part(run, file, out, part, in_parts.outputs[dos::parts_slot(parts, n)]))
            return InParts::stopped;
    }
    dos::parts_listed_all(parts, reader);
    listed_end_parts(file);
    return list_filler(run, file, out) ? InParts::stopped : InParts::listed;
}

}  // namespace tabtype
