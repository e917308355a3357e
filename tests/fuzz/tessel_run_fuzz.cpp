// A whole tessel run, from the boot-sector read to the end of the repack, on a volume image the
// fuzzer gives, through the disk stand-in. Byte 0 of the input picks a write that fails (bits
// 0-2, 0: none), how much of it lands first (bits 3-5, in half sectors) and whether the flush
// after fails (bit 6); the rest is the image. Whatever the image holds, the run must end, write
// nothing but the root and directory clusters, and stop at the first failed transfer, a failed
// write followed only by the putting back of its directory. It is refused with nothing written,
// or every cluster it writes is on the chain of one directory and of no other chain; after a
// failed write every directory is as it was or as one of its whole writes left it, never torn.
#include "tessel/limits.h"
#include "tessel/run/tessel.h"
#include "tessel/texts.h"
#include "tessel/volume/media.h"

#include "support/console_capture.h"
#include "support/fat_image.h"
#include "support/tessel_disk_stand_in.h"
#include "support/text_mode.h"

#include "dos/console.h"
#include "dos/program.h"
#include "dos/signal_hold.h"
#include "dos/testing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t slot_size = 32;
constexpr std::uint8_t attr_directory = 0x10;
constexpr unsigned fat12_last_cluster = 0xFF6;
constexpr unsigned longest_chain = 4096;


// The checks below are not the code under test: keeping them out of the coverage map keeps the
// fuzzer's attention on tessel and makes each run cheaper.
#define ORACLE __attribute__((no_sanitize("coverage")))

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

ORACLE unsigned le16(const std::vector<std::uint8_t>& image, std::size_t at)
{
    return at + 1 < image.size() ? image[at] | image[at + 1] << 8 : 0;
}

// The sector size the platform uses for the volume: the boot sector's field at offset 11 when
// it is a power of two from 128 to 4096, else 512.
ORACLE std::size_t platform_sector_size(const std::vector<std::uint8_t>& image)
{
    unsigned field = le16(image, 11);
    for (unsigned size = 128; size <= 4096; size *= 2)
        if (field == size)
            return size;
    return 512;
}

// What the run may write, worked out from the image alone: the root region, and every cluster
// on the chain of any slot anywhere in the image that looks like a live subdirectory entry.
// Deliberately generous; it still excludes every file cluster, the boot sector and the FATs.
struct Writable {
    std::size_t sector_size = 512;
    tessel::DiskLayout layout;
    std::vector<bool> directory_cluster;  // indexed by cluster number

    ORACLE unsigned cluster_of(unsigned sector) const
    {
        unsigned spc = layout.sectors_per_cluster;
        if (spc == 0 || sector < layout.data_start)
            return 0;
        unsigned cluster = (sector - layout.data_start) / spc + 2;
        return cluster < directory_cluster.size() ? cluster : 0;
    }
    ORACLE bool in_root(unsigned sector) const
    {
        return sector >= layout.dir_start && sector < unsigned{layout.dir_start} + layout.dir_sectors;
    }
    ORACLE bool sector_writable(unsigned sector) const
    {
        return in_root(sector) || directory_cluster[cluster_of(sector)];
    }
};

ORACLE Writable writable_part(const std::vector<std::uint8_t>& image)
{
    Writable w;
    w.sector_size = platform_sector_size(image);
    w.layout = tessel::layout_from_boot_sector(image);
    const tessel::DiskLayout& l = w.layout;
    unsigned clusters = 0;
    if (l.sectors_per_cluster != 0 && l.total_sectors > l.data_start)
        clusters = (l.total_sectors - l.data_start) / l.sectors_per_cluster;
    unsigned last = std::min(clusters + 1, fat12_last_cluster);
    w.directory_cluster.assign(last + 1, false);

    std::size_t fat_at = std::size_t{l.fat_start} * w.sector_size;
    std::size_t fat_end = std::min(fat_at + std::size_t{l.sectors_per_fat} * w.sector_size, image.size());
    std::vector<std::uint8_t> fat;
    if (fat_at < fat_end)
        fat.assign(image.begin() + static_cast<long>(fat_at), image.begin() + static_cast<long>(fat_end));

    for (std::size_t at = 0; at + slot_size <= image.size(); at += slot_size) {
        std::uint8_t status = image[at];
        if (status == 0x00 || status == 0xE5 || image[at + 11] != attr_directory)
            continue;
        unsigned cluster = le16(image, at + 26);
        for (unsigned step = 0; step < longest_chain && cluster >= 2 && cluster <= last; ++step) {
            if (w.directory_cluster[cluster])
                break;
            w.directory_cluster[cluster] = true;
            cluster = testing_support::fat12_entry(fat, cluster);
        }
    }
    return w;
}

// True when a write failed. After a failed read nothing follows; after a failed write only the
// writes that put its directory back, which may write only the first sectors of the root or of
// a cluster, those the failed write reached.
ORACLE bool check_writes(const Writable& w, const disk_stand_in::RecordingDisk& disk, unsigned failing_write,
                         std::size_t image_size)
{
    const tessel::DiskLayout& l = w.layout;
    unsigned writes = 0;
    bool putting_back = false;
    for (std::size_t i = 0; i < disk.transfers.size(); ++i) {
        const disk_stand_in::Transfer& t = disk.transfers[i];
        bool fits = (std::size_t{t.first_sector} + t.sector_count) * w.sector_size <= image_size;
        if (putting_back && (!t.write || !fits))
            broken("a transfer other than a put-back after a failed write");
        bool failed = !fits || (t.write && ++writes == failing_write);
        if (failed && !t.write && i + 1 != disk.transfers.size())
            broken("a transfer after a failed read");
        if (!t.write)
            continue;
        bool at_root = t.first_sector == l.dir_start;
        bool at_cluster = w.cluster_of(t.first_sector) != 0 &&
                          (t.first_sector - l.data_start) % l.sectors_per_cluster == 0;
        bool whole_root = at_root && t.sector_count == l.dir_sectors;
        bool whole_cluster = at_cluster && t.sector_count == l.sectors_per_cluster;
        bool part = putting_back && ((at_root && t.sector_count <= l.dir_sectors) ||
                                     (at_cluster && t.sector_count <= l.sectors_per_cluster));
        if (!whole_root && !whole_cluster && !part)
            broken("a write that is neither the root nor one cluster");
        for (unsigned s = t.first_sector; s < unsigned{t.first_sector} + t.sector_count; ++s)
            if (!w.sector_writable(s))
                broken("a write outside the root and the directory clusters");
        putting_back = putting_back || failed;
    }
    return putting_back;
}

// How many chains pass each cluster, found by walking the tree from the root the way the repack
// enters it: every live slot before a directory's first never-used one (its first slot is never
// the end) holds a chain, and a slot whose attribute is exactly the directory bit, with a whole
// chain, is walked from its third slot.
struct Holders {
    std::vector<unsigned> chains;     // indexed by cluster number
    std::vector<bool> on_directory;   // a walked directory's chain passes
    std::vector<std::vector<unsigned>> walked_chains;  // of every directory walked, the root aside
};

struct Chain {
    std::vector<unsigned> clusters;
    bool whole = false;  // ends on an end mark, not on damage
};

ORACLE Chain chain_from(const std::vector<std::uint8_t>& fat, unsigned cluster, unsigned last)
{
    Chain chain;
    std::vector<bool> seen(last + 1, false);
    while (cluster >= 2 && cluster <= last && !seen[cluster] && chain.clusters.size() < longest_chain) {
        seen[cluster] = true;
        chain.clusters.push_back(cluster);
        cluster = testing_support::fat12_entry(fat, cluster);
        if (cluster >= 0xFF7) {
            chain.whole = true;
            break;
        }
    }
    return chain;
}

ORACLE Holders holders_of(const std::vector<std::uint8_t>& image, const Writable& w)
{
    const tessel::DiskLayout& l = w.layout;
    unsigned last = static_cast<unsigned>(w.directory_cluster.size() - 1);
    Holders h{std::vector<unsigned>(last + 1, 0), std::vector<bool>(last + 1, false), {}};
    std::size_t fat_at = std::size_t{l.fat_start} * w.sector_size;
    std::size_t fat_end = std::min(fat_at + std::size_t{l.sectors_per_fat} * w.sector_size, image.size());
    std::vector<std::uint8_t> fat;
    if (fat_at < fat_end)
        fat.assign(image.begin() + static_cast<long>(fat_at), image.begin() + static_cast<long>(fat_end));
    std::size_t cluster_bytes = std::size_t{l.sectors_per_cluster} * w.sector_size;

    auto bytes_at = [&](std::size_t at, std::size_t length) {
        std::vector<std::uint8_t> bytes;
        if (at < image.size())
            bytes.assign(image.begin() + static_cast<long>(at),
                         image.begin() + static_cast<long>(std::min(at + length, image.size())));
        return bytes;
    };
    std::vector<std::pair<std::vector<std::uint8_t>, std::size_t>> todo;
    todo.emplace_back(bytes_at(std::size_t{l.dir_start} * w.sector_size, std::size_t{l.root_entries} * slot_size), 1);
    std::vector<bool> walked(last + 1, false);
    for (std::size_t d = 0; d < todo.size() && d < longest_chain; ++d) {
        const std::vector<std::uint8_t> region = todo[d].first;
        std::size_t first_at = (todo[d].second - 1) * slot_size;
        for (std::size_t at = first_at; at + slot_size <= region.size(); at += slot_size) {
            if (region[at] == 0x00 && at != first_at)
                break;
            if (region[at] == 0x00)
                continue;
            if (region[at] == 0xE5)
                continue;
            Chain chain = chain_from(fat, le16(region, at + 26), last);
            for (unsigned c : chain.clusters)
                ++h.chains[c];
            if (region[at + 11] != attr_directory || chain.clusters.empty())
                continue;
            for (unsigned c : chain.clusters)
                h.on_directory[c] = true;
            unsigned first = chain.clusters.front();
            if (walked[first] || !chain.whole || chain.clusters.size() * cluster_bytes >= tessel::dir_buffer_size)
                continue;
            walked[first] = true;
            h.walked_chains.push_back(chain.clusters);
            std::vector<std::uint8_t> bytes;
            for (unsigned c : chain.clusters) {
                std::vector<std::uint8_t> part =
                    bytes_at((std::size_t{l.data_start} + std::size_t{c - 2} * l.sectors_per_cluster) * w.sector_size,
                             cluster_bytes);
                bytes.insert(bytes.end(), part.begin(), part.end());
            }
            todo.emplace_back(std::move(bytes), 3);
        }
    }
    return h;
}

// Where a directory lies: the root's sectors, or its clusters' sectors in chain order.
ORACLE std::vector<unsigned> directory_sectors(const Writable& w, const std::vector<unsigned>& chain)
{
    const tessel::DiskLayout& l = w.layout;
    std::vector<unsigned> sectors;
    if (chain.empty()) {
        for (unsigned s = 0; s < l.dir_sectors; ++s)
            sectors.push_back(l.dir_start + s);
        return sectors;
    }
    for (unsigned c : chain)
        for (unsigned s = 0; s < l.sectors_per_cluster; ++s)
            sectors.push_back(l.data_start + (c - 2) * l.sectors_per_cluster + s);
    return sectors;
}

ORACLE std::vector<std::uint8_t> sectors_of(const Writable& w, const std::vector<std::uint8_t>& image,
                                            const std::vector<unsigned>& sectors)
{
    std::vector<std::uint8_t> bytes;
    for (unsigned s : sectors) {
        std::size_t at = std::size_t{s} * w.sector_size;
        std::size_t end = std::min(at + w.sector_size, image.size());
        if (at < end)
            bytes.insert(bytes.end(), image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(end));
    }
    return bytes;
}

// After a run whose write failed: each directory (the root, and every one the walk reached) as it
// was, or as one of its whole writes in the same run without the fault left it. A directory's
// writes follow one another with no read between.
ORACLE void check_none_torn(const Writable& w, const Holders& h, const std::vector<std::uint8_t>& before,
                            const std::vector<disk_stand_in::Transfer>& whole_run,
                            const std::vector<std::uint8_t>& after)
{
    std::vector<std::vector<unsigned>> directories{directory_sectors(w, {})};
    for (const std::vector<unsigned>& chain : h.walked_chains)
        directories.push_back(directory_sectors(w, chain));
    std::vector<std::vector<std::vector<std::uint8_t>>> states(directories.size());
    for (std::size_t d = 0; d < directories.size(); ++d)
        states[d].push_back(sectors_of(w, before, directories[d]));
    std::vector<std::uint8_t> replayed = before;
    std::vector<bool> touched(directories.size(), false);
    for (std::size_t i = 0; i < whole_run.size(); ++i) {
        const disk_stand_in::Transfer& t = whole_run[i];
        if (!t.write)
            continue;
        std::size_t at = std::size_t{t.first_sector} * w.sector_size;
        std::copy(t.data.begin(), t.data.end(), replayed.begin() + static_cast<long>(at));
        for (std::size_t d = 0; d < directories.size(); ++d)
            touched[d] = touched[d] || std::find(directories[d].begin(), directories[d].end(),
                                                 unsigned{t.first_sector}) != directories[d].end();
        if (i + 1 < whole_run.size() && whole_run[i + 1].write)
            continue;
        for (std::size_t d = 0; d < directories.size(); ++d)
            if (touched[d])
                states[d].push_back(sectors_of(w, replayed, directories[d]));
        std::fill(touched.begin(), touched.end(), false);
    }
    for (std::size_t d = 0; d < directories.size(); ++d) {
        std::vector<std::uint8_t> now = sectors_of(w, after, directories[d]);
        if (std::find(states[d].begin(), states[d].end(), now) == states[d].end())
            broken("a directory torn by a failed write");
    }
}

// The fixed pieces of a console_printf format, as written, between its conversions.
ORACLE std::vector<std::string> format_pieces(std::string_view format)
{
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += testing_support::text_mode(format.substr(i, 1));
        }
    }
    return pieces;
}

// Whether the pieces stand in text in order from `from` on, the last one ending the text when
// at_end is set. Each conversion may stand for any text.
ORACLE bool pieces_in(std::string_view text, const std::vector<std::string>& pieces, bool at_end)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bool last = i + 1 == pieces.size();
        if (last && at_end)
            return text.size() - at >= pieces[i].size() && text.ends_with(pieces[i]);
        std::size_t found = text.find(pieces[i], at);
        if (found == text.npos)
            return false;
        at = found + pieces[i].size();
    }
    return true;
}

ORACLE bool contains_any(std::string_view text, std::initializer_list<std::string_view> formats)
{
    return std::any_of(formats.begin(), formats.end(),
                       [&](std::string_view format) { return pieces_in(text, format_pieces(format), false); });
}

// A run the pass refuses writes nothing; one it lets through writes each cluster of one chain
// only, and the repack never meets a damaged directory itself.
ORACLE void check_owned_writes(const Writable& w, const Holders& h, const disk_stand_in::RecordingDisk& disk,
                               const std::string& out)
{
    const tessel::DiskLayout& l = w.layout;
    if (contains_any(out, {tessel::damaged_chain, tessel::directory_loop}))
        broken("the repack met damage the pass let through");
    bool refused = contains_any(out, {tessel::tree_damaged_chain_format, tessel::tree_directory_loop_format,
                                      tessel::tree_shared_clusters_format, tessel::tree_past_the_end_format,
                                      tessel::tree_bad_name_format});
    for (const disk_stand_in::Transfer& t : disk.transfers) {
        if (!t.write)
            continue;
        if (refused)
            broken("a write on a volume the pass refused");
        if (t.first_sector == l.dir_start && t.sector_count == l.dir_sectors)
            continue;
        unsigned c = w.cluster_of(t.first_sector);
        if (c >= h.chains.size() || !h.on_directory[c] || h.chains[c] != 1)
            broken("a written cluster that is not one directory's alone");
    }
}

ORACLE void check_unchanged(const Writable& w, const std::vector<std::uint8_t>& before,
                     const std::vector<std::uint8_t>& after)
{
    if (before.size() != after.size())
        broken("the image changed size");
    for (std::size_t sector = 0; sector * w.sector_size < before.size(); ++sector) {
        if (sector <= 0xFFFF && w.sector_writable(static_cast<unsigned>(sector)))
            continue;
        std::size_t at = sector * w.sector_size;
        std::size_t end = std::min(at + w.sector_size, before.size());
        if (!std::equal(before.begin() + static_cast<long>(at), before.begin() + static_cast<long>(end),
                        after.begin() + static_cast<long>(at)))
            broken("a byte outside the directories changed");
    }
}


ORACLE bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> formats)
{
    return std::any_of(formats.begin(), formats.end(),
                       [&](std::string_view format) { return pieces_in(text, format_pieces(format), true); });
}

// A completed run ends on the root's completion line; every other end on its fixed message.
ORACLE void check_end(int status, const std::string& out, bool write_failed)
{
    if (status == 0) {
        if (!out.ends_with(testing_support::text_mode(tessel::root_complete)))
            broken("status 0 without the completion line");
        return;
    }
    if (status != 1)
        broken("a status other than 0 and 1");
    if (write_failed) {
        if (!out.ends_with(testing_support::text_mode(tessel::write_undone)) &&
            !out.ends_with(testing_support::text_mode(tessel::write_not_undone)))
            broken("a failed write without what it left");
        return;
    }
    if (!ends_with_any(out, {tessel::write_protected_text, tessel::unknown_unit_text, tessel::drive_not_ready_text,
                             tessel::other_error_format, tessel::media_disagree, tessel::damaged_chain,
                             tessel::directory_loop, tessel::tree_damaged_chain_format,
                             tessel::tree_directory_loop_format, tessel::tree_shared_clusters_format,
                             tessel::tree_past_the_end_format, tessel::tree_no_dot_entries_format,
                             tessel::tree_name_twice_format, tessel::tree_bad_name_format,
                             tessel::tree_file_size_format, tessel::tree_fats_differ_format, tessel::too_many_files,
                             tessel::unsupported_drive, tessel::any_fat_takes_format}))
        broken("status 1 without a fixed message at the end");
}

// One run on the stand-in's disk as it is set: its status, -1 when it returned.
int one_run()
{
    testing_support::clear_console_capture();
    auto run = std::make_unique<tessel::TesselRun>();
    std::string_view words[] = {"A:"};
    int status = -1;
    try {
        tessel::run_tessel(*run, words);
    } catch (const dos::ProgramExit& exit) {
        status = exit.status;
    }
    dos::release_signals();
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    testing_support::begin_console_capture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + 32)
        return 0;
    unsigned failing_write = data[0] & 7u;
    std::vector<std::uint8_t> image(data + 1, data + size);
    std::size_t sector_size = platform_sector_size(image);

    disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
    disk_stand_in::disk().image = image;
    disk_stand_in::disk().sector_size = sector_size;
    disk_stand_in::disk().failing_write = failing_write;
    disk_stand_in::disk().failing_bytes = ((data[0] >> 3) & 7u) * sector_size / 2;
    disk_stand_in::disk().failing_flush = (data[0] & 0x40) != 0 ? 1 : 0;
    int status = one_run();
    disk_stand_in::RecordingDisk faulty = disk_stand_in::disk();
    std::string out = testing_support::console_captured();
    // When reproducing a finding, the screen of the run helps.
    if (std::getenv("FUZZ_SHOW_OUTPUT") != nullptr)
        std::fprintf(stderr, "status %d\n%s\n", status, out.c_str());

    Writable w = writable_part(image);
    Holders holders = holders_of(image, w);
    bool write_failed = check_writes(w, faulty, failing_write, image.size());
    check_unchanged(w, image, faulty.image);
    check_owned_writes(w, holders, faulty, out);
    check_end(status, out, write_failed);
    if (write_failed) {
        disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
        disk_stand_in::disk().image = image;
        disk_stand_in::disk().sector_size = sector_size;
        one_run();
        check_none_torn(w, holders, image, disk_stand_in::disk().transfers, faulty.image);
    }
    return 0;
}
