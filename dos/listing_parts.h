// A long file listed in parts on several processors, for both listers. The file is taken in the
// reader's chunks: the first as the reader gave it at the opening, each later one as a part,
// which a thread of the program's reads at its offset and renders. A listing starts its line
// afresh after an LF, so the thread renders from the byte after the chunk's first LF, while the
// program's own thread lists the bytes before it in order (after what the chunk before left) and
// then takes the part's output, in the file's order. The reads are the threads', so they share
// the copy out of the system's cache too.
//
// The engine hands out the parts, reads them and collects them; it renders nothing. Each
// lister's own loops do: on its threads, parts_take, render the part, parts_rendered; on the
// program's thread, parts_hand_out_ahead, parts_wait, list the part, and after the last
// parts_listed_all. A lister keeps its outputs beside the engine's slots, slot for slot.
#pragma once

#include "dos/read_ahead.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace dos {

struct ListingPart {
    // The bytes read, with the reader's carry room in front and slack after, which are the
    // lister's; short at the file's end, or before a read that failed (read_failed).
    std::span<char> chunk;
    std::size_t start = 0;  // after the chunk's first LF; its size when it has none
    // The lister's mode when the part was handed out, which its thread renders it in.
    std::uint32_t mode = 0;
    std::atomic<bool> rendered = false;
    // The thread rendered it: false when it could not (its memory could not be had), and the
    // part is then listed in order.
    bool usable = false;

    // The engine's own: where the chunk is read from, and into.
    std::int64_t offset = 0;
    std::unique_ptr<char[]> buffer;
    bool read_on_thread = false;  // false: no buffer could be had, the program's thread reads it
    bool read_failed = false;
};

// Threads a listing renders parts on at most, and the parts it holds at once: one for each thread
// and two more, so that the program's thread finds the next part done while the others go on.
inline constexpr std::size_t most_part_threads = 6;
inline constexpr std::size_t parts_held = most_part_threads + 2;

struct ListingParts {
    std::array<ListingPart, parts_held> slots;  // part n in slots[n % parts_held]
    std::vector<std::thread> threads;
    int handle = no_handle;
    ReaderShape shape;
    std::int64_t next_offset = 0;
    // Where the program's thread reads a part that has no buffer: the reader's own chunk, free
    // once the first chunk is listed.
    std::span<char> own_chunk;
    bool ended = false;  // a part was short or failed: none is handed out after it
    bool read_failed = false;  // that part's read failed

    std::mutex lock;
    std::condition_variable handed_out;  // the threads wait for a part
    std::condition_variable rendered;    // the program's thread waits for one
    // Changed under the lock; read without it while a thread waits a little before it sleeps.
    std::atomic<std::size_t> queued = 0;  // parts handed out so far
    std::atomic<std::size_t> begun = 0;   // parts a thread has taken
    std::size_t threads_waiting = 0;
    bool program_waits = false;
    bool stop = false;

    ListingParts() = default;
    ListingParts(const ListingParts&) = delete;
    ListingParts& operator=(const ListingParts&) = delete;
    // Every way out of a listing, a failed screen included, waits for the threads.
    ~ListingParts();
};

// The threads for a listing that may use this many processors: none below four, where the
// program's own thread and the part threads would take turns.
std::size_t part_threads_for(std::size_t processors);

// Takes the reader's file, just opened with shape.in_parts: false where the file is not a regular
// one or ended in its first chunk. The lister
// then starts its threads (start_thread) and puts them in parts.threads; with none, it lists in
// order through the reader.
bool parts_begin(ListingParts& parts, FileReader& reader);

// On a lister's thread: waits for the next part, reads it, and gives its slot; false when the
// listing is over, and the thread is to end.
bool parts_take(ListingParts& parts, std::size_t& slot);

// On a lister's thread: the part in slot is done (usable: its output may be taken).
void parts_rendered(ListingParts& parts, std::size_t slot, bool usable);

// Hands out parts, rendered in mode, until all the slots are out beyond part listed (the next
// the program lists), or the file's end is known.
void parts_hand_out_ahead(ListingParts& parts, std::size_t listed, std::uint32_t mode);

// Waits for part n and gives it. A failed read, or the file's end, ends the hand-outs (parts.ended)
// and the reader's reads (ended).
ListingPart& parts_wait(ListingParts& parts, std::size_t n, FileReader& reader);

// After the last part is listed: a read that failed in it is told to the reader (failed). A
// listing stopped before, in that part's bytes or earlier, never came to the failure, as in order.
void parts_listed_all(const ListingParts& parts, FileReader& reader);

inline std::size_t parts_slot(const ListingParts& parts, std::size_t n)
{
    return n % parts.slots.size();
}

}  // namespace dos
