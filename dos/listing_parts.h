// A long file listed in parts on several processors, for both listers. Each chunk the reader
// holds is a part. A listing starts its line afresh after an LF, so a part is rendered on a
// thread of the program's from the byte after the chunk's first LF, while the program's own
// thread lists the bytes before it in order (after what the chunk before left) and then takes
// the part's output, in the file's order.
//
// The engine hands out the parts and collects them; it renders nothing. Each lister's own loops
// do: on its threads, parts_take, render the part, parts_rendered; on the program's thread,
// parts_hand_out (or parts_hand_out_ahead), parts_wait, list the part, reader_give_back. A
// lister keeps its outputs beside the engine's slots, slot for slot.
#pragma once

#include "dos/read_ahead.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace dos {

struct ListingPart {
    std::span<char> chunk;
    std::size_t start = 0;  // after the chunk's first LF; its size when it has none
    // The lister's mode when the part was handed out, which its thread renders it in.
    std::uint32_t mode = 0;
    bool rendered = false;
    // The thread rendered it: false when it could not (its memory could not be had), and the
    // part is then listed in order.
    bool usable = false;
};

struct ListingParts {
    std::vector<ListingPart> slots;  // part n in slots[n % slots.size()]
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable handed_out;  // the threads wait for a part
    std::condition_variable rendered;    // the program's thread waits for one
    std::size_t queued = 0;              // parts handed out so far
    std::size_t begun = 0;               // parts a thread has taken
    std::size_t threads_waiting = 0;
    bool program_waits = false;
    bool stop = false;

    ListingParts() = default;
    ListingParts(const ListingParts&) = delete;
    ListingParts& operator=(const ListingParts&) = delete;
    // Every way out of a listing, a failed screen included, waits for the threads.
    ~ListingParts();
};

// Threads a listing renders parts on at most, and the parts it holds at once: two for each
// thread, so that each finds the next waiting when it is done.
inline constexpr std::size_t most_part_threads = 6;
inline constexpr std::size_t parts_held = 2 * most_part_threads;

// The threads for a listing that may use this many processors: none below four, where the
// reader's thread and the program's own leave too little.
std::size_t part_threads_for(std::size_t processors);

// Makes the slots; false when their memory cannot be had. The lister then starts its threads
// (start_thread) and puts them in parts.threads; with none, it lists in order.
bool parts_begin(ListingParts& parts);

// On a lister's thread: waits for the next part and gives its slot; false when the listing is
// over, and the thread is to end.
bool parts_take(ListingParts& parts, std::size_t& slot);

// On a lister's thread: the part in slot is done (usable: its output may be taken).
void parts_rendered(ListingParts& parts, std::size_t slot, bool usable);

// Holds the reader's next chunk as the next part, rendered in mode, and hands it to the threads.
// False when nothing more comes (reader.ended and reader.failed say why).
bool parts_hand_out(ListingParts& parts, FileReader& reader, std::uint32_t mode);

// Hands out parts until all the slots are out beyond part listed (the next the program lists).
void parts_hand_out_ahead(ListingParts& parts, FileReader& reader, std::size_t listed, std::uint32_t mode);

// Waits for part n and gives it.
ListingPart& parts_wait(ListingParts& parts, std::size_t n);

inline std::size_t parts_slot(const ListingParts& parts, std::size_t n)
{
    return n % parts.slots.size();
}

}  // namespace dos
