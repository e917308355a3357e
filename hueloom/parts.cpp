// The listing in parts: the threads, the parts they render, and the order the output goes in.
#include "hueloom/parts.h"

#include "dos/threads.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace hueloom {

#if defined(__x86_64__)
namespace {

// One chunk of the file. Its thread renders chunk[start, end) into run, which begins in the state
// a piece after an LF has, in the mode the listing was in when the part was handed out.
struct Part {
    std::span<char> chunk;
    std::size_t start = 0;
    bool mono_at_start = false;
    HueloomRun run;
    TextRendering done;
    bool rendered = false;
    bool usable = false;  // false when the thread failed (out of memory): the part is rendered in order
};

struct PartsRun {
    std::vector<Part> parts;  // part n in parts[n % parts.size()]
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable handed_out;  // the threads wait for a part
    std::condition_variable rendered;    // the program's thread waits for one
    std::size_t queued = 0;              // parts handed out so far
    std::size_t begun = 0;               // parts a thread has begun
    std::size_t threads_waiting = 0;
    bool program_waits = false;
    bool stop = false;

    PartsRun() = default;
    PartsRun(const PartsRun&) = delete;
    PartsRun& operator=(const PartsRun&) = delete;
    // Every way out of the listing, a failed screen included, waits for the threads.
    ~PartsRun()
    {
        {
            std::lock_guard held(lock);
            stop = true;
        }
        handed_out.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }
};

void render_part(Part& part)
{
    const std::span<const char> rest = std::span<const char>(part.chunk).subspan(part.start);
    // Nothing may leave the thread (the records of a mode the part turns on are made here, and
    // may want memory): a part that fails is rendered in order.
    try {
        part.done = rest.empty() ? TextRendering{} : render_text(part.run, rest, false);
        part.usable = true;
    } catch (...) {
        part.usable = false;
    }
}

void render_parts(PartsRun& parts)
{
    std::unique_lock held(parts.lock);
    while (true) {
        ++parts.threads_waiting;
        parts.handed_out.wait(held, [&] { return parts.stop || parts.begun < parts.queued; });
        --parts.threads_waiting;
        if (parts.stop)
            return;
        Part& part = parts.parts[parts.begun++ % parts.parts.size()];
        held.unlock();
        render_part(part);
        held.lock();
        part.rendered = true;
        if (parts.program_waits)
            parts.rendered.notify_one();
    }
}

void size_buffer(OutputBuffer& buffer, std::size_t size)
{
    if (buffer.data.size() != size)
        buffer.data = UnclearedBytes(size);
}

// Room for the rendering of a whole chunk: a thread's output is never handed on before it is done.
bool make_part_room(Part& part, const HueloomRun& run)
{
    const std::size_t chunk = ListedFile::chunk_size;
    try {
        size_buffer(part.run.screen, chunk * widest_screen_byte + write_past_text);
        size_buffer(part.run.printer, run.printer_copy ? chunk * widest_printer_byte + write_past_text : 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Holds the reader's next chunk as the next part and hands it to the threads; false when nothing
// more comes.
bool hand_out_next(HueloomRun& run, PartsRun& parts, ListedFile& file)
{
    const std::span<char> chunk = dos::reader_hold_next(file.reader);
    if (chunk.empty())
        return false;
    Part& part = parts.parts[parts.queued % parts.parts.size()];
    part.chunk = chunk;
    const void* line_end = std::memchr(chunk.data(), '\n', chunk.size());
    part.start = line_end == nullptr ? chunk.size() : static_cast<std::size_t>(static_cast<const char*>(line_end) - chunk.data()) + 1;
    // Without the memory the program's thread renders the whole part.
    if (!make_part_room(part, run))
        part.start = chunk.size();
    part.mono_at_start = run.mono_mode;
    part.run.scan_path = run.scan_path;
    part.run.mono_mode = run.mono_mode;
    part.run.printer_copy = run.printer_copy;
    part.run.piece = PieceState{};
    part.run.screen.used = 0;
    part.run.printer.used = 0;
    part.rendered = false;
    std::lock_guard held(parts.lock);
    ++parts.queued;
    if (parts.threads_waiting > 0)
        parts.handed_out.notify_one();
    return true;
}

Part& wait_for_part(PartsRun& parts, std::size_t n)
{
    Part& part = parts.parts[n % parts.parts.size()];
    std::unique_lock held(parts.lock);
    parts.program_waits = true;
    parts.rendered.wait(held, [&] { return part.rendered; });
    parts.program_waits = false;
    return part;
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
void hand_on(HueloomRun& run, const Part& part)
{
    screen_write_block(run, std::span<const char>(part.run.screen.data.data(), part.run.screen.used));
    if (run.printer_copy)
        printer_write_block(run, std::span<const char>(part.run.printer.data.data(), part.run.printer.used));
    run.piece = part.run.piece;
    run.mono_mode = part.run.mono_mode;
}

bool starts_as_rendered(const HueloomRun& run, const Part& part)
{
    return run.piece.length == 0 && run.piece.shown == PieceShown::all && run.mono_mode == part.mono_at_start;
}

// A part's bytes, the carried ones in front: those before its start in order, then its thread's
// output where the listing is in the state the thread began in, and what is left in order.
// Returns whether the text goes on after it.
bool list_part(HueloomRun& run, Part& part, Carried& carried, bool at_end)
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
        hand_on(run, part);
        read += part.done.read;
        if (part.done.ended)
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

bool start_threads(PartsRun& parts, std::size_t count)
{
    try {
        parts.parts.resize(ListedFile::parts_held);
        parts.threads.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::thread thread;
        if (!dos::start_thread(thread, render_parts, std::ref(parts)))
            break;
        parts.threads.push_back(std::move(thread));
    }
    return !parts.threads.empty();
}

}  // namespace

bool list_in_parts(HueloomRun& run, ListedFile& file)
{
    dos::FileReader& reader = file.reader;
    if (run.part_threads == 0 || run.scan_path == dos::ScanPath::portable || !dos::reader_reads_ahead(reader))
        return false;
    PartsRun parts;
    if (!start_threads(parts, run.part_threads < most_part_threads ? run.part_threads : most_part_threads))
        return false;
    // The chunk the reader gave in order, while the first parts are rendered.
    while (parts.queued < parts.parts.size() && hand_out_next(run, parts, file)) {
    }
    Carried carried;
    const std::span<const char> first = dos::reader_bytes(reader);
    const TextRendering done = render_in_order(run, first, parts.queued == 0 && !reader.failed);
    if (done.ended) {
        file.text_ended = true;
        return true;
    }
    carry(carried, first.subspan(done.read));
    dos::reader_give_back(reader);
    for (std::size_t n = 0; n < parts.queued; ++n) {
        while (parts.queued < n + parts.parts.size() && hand_out_next(run, parts, file)) {
        }
        Part& part = wait_for_part(parts, n);
        // Only the text's end is the end of the bytes: before a failed read they are left.
        const bool at_end = n + 1 == parts.queued && !reader.failed;
        if (!list_part(run, part, carried, at_end)) {
            file.text_ended = true;
            return true;
        }
        dos::reader_give_back(reader);
    }
    if (!reader.failed && carried.size > 0)
        render_in_order(run, std::span<const char>(carried.bytes, carried.size), true);
    return true;
}

std::size_t part_threads_for(std::size_t processors)
{
    if (processors < 4)
        return 0;
    return processors - 2 < most_part_threads ? processors - 2 : most_part_threads;
}

#else

bool list_in_parts(HueloomRun&, ListedFile&)
{
    return false;
}

std::size_t part_threads_for(std::size_t)
{
    return 0;
}

#endif

}  // namespace hueloom
