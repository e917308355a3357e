// The compaction scan: closes every deleted slot that has a live entry behind it, so that the
// live entries stand together in the order they had, stopping at each subdirectory it enters.
// Slot by slot as the repack has always closed gaps, or, with --any-fat, in one pass that leaves
// the same images and closes over long-name slots that belong to no entry as well.
#include "tessel/directory/scan.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/long_name_sets.h"
#include "tessel/directory/slot_checks.h"

#include <algorithm>
#include <array>

namespace tessel {

bool on_walk_path(const WalkStep* path, std::uint32_t first_cluster)
{
    for (const WalkStep* step = path; step != nullptr; step = step->parent) {
        if (step->first_cluster == first_cluster)
            return true;
    }
    return false;
}

bool live_entry_ahead(std::span<std::uint8_t> image, std::uint32_t slot_count,
                      std::uint32_t counter, std::uint32_t cursor)
{
    if (counter > slot_count)
        return false;
    std::uint64_t window_end = std::min<std::uint64_t>(std::uint64_t{cursor} + (slot_count - counter), slot_count);
    for (std::uint64_t k = cursor; k <= window_end; ++k) {
        if (slot_is_live(dir_slot(image, static_cast<std::uint32_t>(k))))
            return true;
    }
    return false;
}

void close_gap(std::span<std::uint8_t> image, std::uint32_t cursor, std::uint32_t slot_count,
               std::uint32_t counter)
{
    std::uint64_t j = cursor;
    std::uint64_t m = counter;
    while (true) {
        DirEntry target = dir_slot(image, static_cast<std::uint32_t>(j));
        if (j == slot_count) {
            std::ranges::fill(target.bytes, std::uint8_t{0});
        } else {
            DirEntry source = dir_slot(image, static_cast<std::uint32_t>(j + 1));
            std::ranges::copy(source.bytes, target.bytes.begin());
        }
        ++j;
        ++m;
        // The count bound comes first: it also keeps slot slot_count + 1 from being looked at.
        if (m > slot_count || slot_status(dir_slot(image, static_cast<std::uint32_t>(j))) == slot_never_used)
            return;
    }
}

namespace {

void take_slot(std::span<std::uint8_t> image, ScanState& scan)
{
    DirEntry entry = dir_slot(image, scan.cursor);
    scan.status = slot_status(entry);
    scan.attr = slot_attr(entry);
}

// Steps past the slot under the cursor; slot slot_count + 1 is never looked at.
void advance(std::span<std::uint8_t> image, ScanState& scan, std::uint32_t slot_count)
{
    ++scan.cursor;
    if (scan.cursor <= slot_count)
        take_slot(image, scan);
}

// Only a live entry whose attribute is exactly the directory bit is entered: a never-used
// first slot is an ordinary slot whatever its attribute byte holds.
bool is_subdirectory(const ScanState& scan)
{
    return scan.attr == attr_directory && scan.status != slot_deleted &&
           scan.status != slot_never_used;
}

bool scan_ended(const ScanState& scan, std::uint32_t slot_count)
{
    return scan.cursor > slot_count || scan.status == slot_never_used || scan.counter > slot_count;
}

// The slot-by-slot scan: each deleted slot closed by moving every slot behind it.
bool close_slot_by_slot(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan)
{
    while (true) {
        if (is_subdirectory(scan))
            return true;
        bool nothing_ahead = false;
        if (scan.status == slot_deleted) {
            if (live_entry_ahead(image, slot_count, scan.counter, scan.cursor)) {
                close_gap(image, scan.cursor, slot_count, scan.counter);
                ++scan.gaps_closed;
                take_slot(image, scan);
            } else {
                nothing_ahead = true;
            }
        } else {
            advance(image, scan, slot_count);
        }
        ++scan.counter;
        if (nothing_ahead || scan_ended(scan, slot_count))
            return false;
    }
}

// The one-pass sweep. It reads the slots from the cursor on and writes each one it passes at the
// cursor, so that the slots between the two are the gaps closed so far. Where it stops, the slots
// not yet read move down over those gaps and the places they leave at the end take the bytes of
// the never-used slot the scan ends at (zeros when there is none): the image the slot-by-slot
// closing leaves there. Closing a gap then takes no moves of its own.

bool is_gap(const ScanState& scan, DirEntry entry, std::uint32_t k)
{
    return slot_status(entry) == slot_deleted ||
           (slot_is_live(entry) && scan.long_names[k] == LongNameSlot::orphaned);
}

bool counts_as_live(const ScanState& scan, DirEntry entry, std::uint32_t k)
{
    return slot_is_live(entry) && scan.long_names[k] != LongNameSlot::orphaned;
}

// What live_entry_ahead finds for a gap under the cursor: a live slot among those not yet read,
// or one past the never-used slot inside the window, whose end has come one slot nearer for
// every gap closed.
bool live_ahead_of_gap(const ScanState& scan, std::uint32_t slot_count)
{
    return scan.live_left > 0 || (scan.live_past_end != 0 && scan.live_past_end <= slot_count - scan.gaps_closed);
}

void move_slots(std::span<std::uint8_t> image, std::uint32_t to, std::uint32_t from, std::uint32_t count)
{
    auto bytes = image.subspan((std::size_t{from} - 1) * dir_entry_size, std::size_t{count} * dir_entry_size);
    std::ranges::copy(bytes, image.begin() + static_cast<std::ptrdiff_t>((std::size_t{to} - 1) * dir_entry_size));
}

// The slots from read up to end move down to written, and the ones they leave take the filler.
void close_behind(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan,
                  std::uint32_t written, std::uint32_t read, std::uint32_t end)
{
    if (written == read)
        return;
    std::uint32_t kept = end - read;
    move_slots(image, written, read, kept);
    std::copy(scan.long_names.begin() + read, scan.long_names.begin() + end, scan.long_names.begin() + written);
    std::uint32_t left = written + kept;
    std::fill(scan.long_names.begin() + left, scan.long_names.begin() + end, LongNameSlot::none);
    for (std::uint32_t k = left; k < end; ++k) {
        DirEntry target = dir_slot(image, k);
        if (scan.never_used_at <= slot_count)
            std::ranges::copy(dir_slot(image, scan.never_used_at).bytes, target.bytes.begin());
        else
            std::ranges::fill(target.bytes, std::uint8_t{0});
    }
}

bool sweep(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan)
{
    // The slot the slots not yet read end before: the first of the filler.
    std::uint32_t end = scan.never_used_at - scan.gaps_closed;
    std::uint32_t written = scan.cursor;
    std::uint32_t read = scan.cursor;
    bool at_subdirectory = false;
    while (read < end) {
        DirEntry entry = dir_slot(image, read);
        if (is_gap(scan, entry, read)) {
            ++scan.counter;
            if (!live_ahead_of_gap(scan, slot_count))
                break;
            ++scan.gaps_closed;
            ++read;
            continue;
        }
        if (slot_attr(entry) == attr_directory && slot_is_live(entry)) {
            at_subdirectory = true;
            break;
        }
        if (counts_as_live(scan, entry, read))
            --scan.live_left;
        if (written != read) {
            move_slots(image, written, read, 1);
            scan.long_names[written] = scan.long_names[read];
        }
        ++written;
        ++read;
        ++scan.counter;
    }
    close_behind(image, slot_count, scan, written, read, end);
    scan.cursor = written;
    if (scan.cursor <= slot_count)
        take_slot(image, scan);
    return at_subdirectory;
}

void start_sweep(std::span<std::uint8_t> image, const DirectoryPlace& place, ScanState& scan)
{
    scan.one_pass = true;
    scan.long_names = long_name_slots(image, place);
    scan.never_used_at = end_of_slots(image, place);
    for (std::uint32_t k = place.first_slot; k < scan.never_used_at; ++k)
        scan.live_left += counts_as_live(scan, dir_slot(image, k), k);
    for (std::uint32_t k = scan.never_used_at + 1; k <= place.slot_count && scan.live_past_end == 0; ++k) {
        if (counts_as_live(scan, dir_slot(image, k), k))
            scan.live_past_end = k;
    }
}

}  // namespace

bool scan_to_subdirectory(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan)
{
    if (scan.one_pass)
        return sweep(image, slot_count, scan);
    return close_slot_by_slot(image, slot_count, scan);
}

bool gap_before_next_stop(std::span<std::uint8_t> image, const ScanState& scan)
{
    if (!scan.one_pass)
        return true;
    std::uint32_t end = scan.never_used_at - scan.gaps_closed;
    for (std::uint32_t k = scan.cursor; k < end; ++k) {
        DirEntry entry = dir_slot(image, k);
        if (is_gap(scan, entry, k))
            return true;
        if (slot_attr(entry) == attr_directory && slot_is_live(entry))
            return false;
    }
    return false;
}

bool scan_past_subdirectory(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan)
{
    if (scan.one_pass)
        --scan.live_left;
    advance(image, scan, slot_count);
    ++scan.counter;
    return !scan_ended(scan, slot_count);
}

bool start_scan(std::span<std::uint8_t> image, const DirectoryPlace& place, ScanState& scan)
{
    if (place.first_slot > place.slot_count)
        return false;
    scan = ScanState{place.first_slot, place.first_slot, 0, 0, 0};
    take_slot(image, scan);
    if (place.any_fat)
        start_sweep(image, place, scan);
    return true;
}

WrittenAt scan_start_written(const DirectoryPlace& place)
{
    return WrittenAt{place.first_slot - 1, 0};
}

std::uint32_t first_changed_slot(const ScanState& scan, const WrittenAt& written, std::uint32_t slot_count)
{
    return scan.gaps_closed == written.gaps_closed ? slot_count + 1 : written.cursor + 1;
}

std::size_t slot_offset(std::uint32_t k)
{
    return (std::size_t{k} - 1) * dir_entry_size;
}

}  // namespace tessel
