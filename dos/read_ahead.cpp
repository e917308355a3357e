// The ring of chunks, and the thread that fills it.
#include "dos/read_ahead.h"

#include "dos/file.h"

#include <array>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace dos {

// A few chunks ahead. The thread, once the ring is full, waits until half of it is free, so it
// is woken once for every few chunks rather than for each.
constexpr std::size_t ring_size = 4;
constexpr std::size_t wake_when_free = ring_size / 2;

struct ReadAheadRing {
    int handle = no_handle;
    std::size_t chunk_size = 0;
    std::size_t head = 0;
    std::array<std::vector<char>, ring_size> chunks;
    std::array<long, ring_size> counts{};  // what file_read gave for each filled chunk
    std::thread reader;
    bool ahead = false;  // the thread reads; otherwise each read is made when asked for
    // Without the thread: the first chunk, read at the opening, waits in chunk 0 to be handed out.
    bool first_waiting = false;

    std::mutex lock;
    std::condition_variable changed;
    std::size_t filled = 0;  // chunks read and not yet handed out
    std::size_t next_to_fill = 0;
    std::size_t next_to_hand = 0;
    bool handed = false;  // a chunk is out with the program
    bool reader_waits = false;
    bool program_waits = false;
    bool stop = false;
};

namespace {

char* chunk_bytes(ReadAheadRing& ring, std::size_t index)
{
    return ring.chunks[index].data() + ring.head;
}

std::size_t free_chunks(const ReadAheadRing& ring)
{
    return ring_size - ring.filled - (ring.handed ? 1 : 0);
}

void fill(ReadAheadRing& ring)
{
    std::unique_lock held(ring.lock);
    while (!ring.stop) {
        if (free_chunks(ring) == 0) {
            ring.reader_waits = true;
            ring.changed.wait(held, [&] { return ring.stop || free_chunks(ring) >= wake_when_free; });
            ring.reader_waits = false;
            continue;
        }
        const std::size_t index = ring.next_to_fill;
        held.unlock();
        const long n = file_read(ring.handle, std::span<char>(chunk_bytes(ring, index), ring.chunk_size));
        held.lock();
        ring.counts[index] = n;
        ring.next_to_fill = (index + 1) % ring_size;
        ++ring.filled;
        if (ring.program_waits)
            ring.changed.notify_all();
        if (n <= 0)
            return;  // the end, or an error: handed out from now on
    }
}

// A second thread only pays where it can run beside the program's own: on one processor the
// two would take turns, and cost more than they save.
bool processors_to_spare()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
}

bool regular_file(int handle)
{
    struct stat info{};
    return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

// False when no thread can be had; the reads are then made when asked for.
bool start_reader(ReadAheadRing& ring)
{
    // Every signal stays with the program's own thread, whose handlers expect them there.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        ring.reader = std::thread(fill, std::ref(ring));
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

// The first chunk is read at once, and the thread, which goes on from there, only started when
// that chunk is whole: a file that ends in it (most files) needs no thread, and the program's
// first chunk never waits for the thread to start.
void start_reading_ahead(ReadAheadRing& ring)
{
    const long n = file_read(ring.handle, std::span<char>(chunk_bytes(ring, 0), ring.chunk_size));
    ring.counts[0] = n;
    if (n == static_cast<long>(ring.chunk_size)) {
        ring.filled = 1;
        ring.next_to_fill = 1;
        ring.ahead = start_reader(ring);
        if (ring.ahead)
            return;
        ring.filled = 0;
        ring.next_to_fill = 0;
    }
    ring.first_waiting = true;
}

ReadChunk chunk_of(ReadAheadRing& ring, std::size_t index, long n)
{
    ReadChunk chunk;
    chunk.failed = n < 0;
    chunk.bytes = std::span<char>(chunk_bytes(ring, index), n > 0 ? static_cast<std::size_t>(n) : 0);
    return chunk;
}

}  // namespace

bool read_ahead_open(ReadAhead& reading, int handle, std::size_t chunk_size, std::size_t head,
                     std::size_t tail)
{
    auto* ring = new (std::nothrow) ReadAheadRing;
    if (ring == nullptr)
        return false;
    ring->handle = handle;
    ring->chunk_size = chunk_size;
    ring->head = head;
    try {
        for (std::vector<char>& chunk : ring->chunks)
            chunk.resize(head + chunk_size + tail);
    } catch (const std::bad_alloc&) {
        delete ring;
        return false;
    }
    if (regular_file(handle) && processors_to_spare())
        start_reading_ahead(*ring);
    reading.ring = ring;
    return true;
}

ReadChunk read_ahead_next(ReadAhead& reading)
{
    ReadAheadRing& ring = *reading.ring;
    if (!ring.ahead) {
        if (ring.first_waiting) {
            ring.first_waiting = false;
            return chunk_of(ring, 0, ring.counts[0]);
        }
        return chunk_of(ring, 0, file_read(ring.handle, std::span<char>(chunk_bytes(ring, 0), ring.chunk_size)));
    }
    std::unique_lock held(ring.lock);
    if (ring.handed) {
        ring.handed = false;
        ring.next_to_hand = (ring.next_to_hand + 1) % ring_size;
        if (ring.reader_waits && free_chunks(ring) >= wake_when_free)
            ring.changed.notify_all();
    }
    if (ring.filled == 0) {
        ring.program_waits = true;
        ring.changed.wait(held, [&] { return ring.filled > 0; });
        ring.program_waits = false;
    }
    --ring.filled;
    ring.handed = true;
    const std::size_t index = ring.next_to_hand;
    const long n = ring.counts[index];
    if (n <= 0) {
        // The end stays the end: it is handed out again if asked for again.
        ++ring.filled;
        ring.handed = false;
    }
    return chunk_of(ring, index, n);
}

void read_ahead_close(ReadAhead& reading)
{
    ReadAheadRing* ring = reading.ring;
    if (ring == nullptr)
        return;
    if (ring->ahead) {
        {
            std::lock_guard held(ring->lock);
            ring->stop = true;
        }
        ring->changed.notify_all();
        ring->reader.join();
    }
    delete ring;
    reading.ring = nullptr;
}

}  // namespace dos
