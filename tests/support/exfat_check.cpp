// The check of an exFAT compaction, on a reading of the volume of its own.
#include "support/exfat_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <stdexcept>

namespace testing_support {

namespace {

// Reads two images of an exFAT volume with a small parser of its own and tells, line by line, what
// makes the second not the compaction of the first. The boot sector is checked and turned into
// byte offsets, a recursive walk from the root collects each directory with its clusters, and the
// directories of both walks are then paired by path. Each pair is compared set by set and, where
// compaction is expected, for its layout; last, the bytes outside the directories' clusters are
// compared. Faults travel as strings, and an empty one means success. Cluster numbers must pass
// the heap and volume checks before anything is read through them, since the low-level readers
// check no bounds.
constexpr std::size_t entry_bytes = 32;
// The FAT value that ends a chain. It lies outside the heap's cluster numbers, so a chain that
// ends early also fails in_heap.
constexpr std::uint32_t chain_end = 0xFFFFFFFF;
// 256 MiB, the longest a directory may be in exFAT. It also bounds how much the walk reads for one
// directory.
constexpr std::uint64_t longest_directory = 256u << 20;

// Little-endian: the loop starts at the highest byte and shifts it up, so the bytes 34 12 give
// 0x1234. Nothing is checked here; the caller must know that offset + bytes lies within the span.
std::uint64_t get(std::span<const std::uint8_t> at, std::size_t offset, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | at[offset + static_cast<std::size_t>(i)];
    return v;
}

// At least two digits, so 5 shows as 0x05 and an entry type as 0x85.
std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// What the boot sector says of where things lie, in bytes.
struct Geometry {
    std::size_t sector = 0;
    std::size_t cluster = 0;
    std::uint64_t fats_begin = 0;
    std::uint64_t fats_end = 0;
    // Where the FAT that the chains are read from begins: the first one or the second.
    std::uint64_t active_fat = 0;
    std::uint64_t heap = 0;
    std::uint32_t clusters = 0;
    std::uint32_t root = 0;

    // May be less than the heap's end by the boot sector, which is why in_heap alone does not
    // allow a read.
    std::uint64_t volume = 0;  // the bytes the image holds

    // Clusters are numbered from 2, so a heap of 10 holds 2 to 11. The test for 2 comes first
    // because c - 2 is unsigned and would wrap for 0 and 1.
    bool in_heap(std::uint64_t c) const { return c >= 2 && c - 2 < clusters; }
    // A volume cut short after its last sector in use, as a sparse image's copy may be, holds
    // the heap only as far as that: a cluster past it cannot be read.
    bool in_volume(std::uint64_t c) const { return offset(static_cast<std::uint32_t>(c)) + cluster <= volume; }
    // Needs c of at least 2, as the subtraction is done in 32 unsigned bits; callers ask in_heap
    // first. The widening before the product keeps offsets past 4 GiB whole.
    std::uint64_t offset(std::uint32_t c) const { return heap + std::uint64_t{c - 2} * cluster; }
};

// Gives the geometry, or nothing with `fault` set. On success both the FATs and the entry of every
// heap cluster lie within the volume, which fat_entry relies on. The heap is not held to the
// volume's size here, because an image may be cut short; in_volume answers that for each cluster.
std::optional<Geometry> geometry_of(std::span<const std::uint8_t> v, std::string& fault)
{
    static const char name[] = "EXFAT   ";
    // The size test must come first: it covers the fixed fields read below, the last of them at
    // byte 110.
    if (v.size() < 512 || !std::equal(name, name + 8, v.begin() + 3)) {
        fault = "the volume has no exFAT boot sector";
        return std::nullopt;
    }
    unsigned sector_shift = v[108];
    unsigned cluster_shift = v[109];
    // The sizes are stored as powers of two: shifts of 9 and 3 mean 512-byte sectors and 4096-byte
    // clusters. Sectors run from 512 to 4096 bytes and a cluster to 32 MiB at most (2 to the power
    // 25). Checking before the shifts below also keeps them within the type's width.
    if (sector_shift < 9 || sector_shift > 12 || sector_shift + cluster_shift > 25) {
        fault = "the boot sector's sector or cluster size is out of range";
        return std::nullopt;
    }
    Geometry g;
    g.sector = std::size_t{1} << sector_shift;
    g.cluster = g.sector << cluster_shift;
    std::uint64_t fat_length = get(v, 84, 4) * g.sector;
    // A count of 0 is taken as one FAT, so that fats_end still covers a table.
    unsigned fats = std::max<unsigned>(v[110], 1);
    g.fats_begin = get(v, 80, 4) * g.sector;
    g.fats_end = g.fats_begin + fats * fat_length;
    // Bit 0 of the flags at byte 106 picks the second FAT, but only where there is one; otherwise
    // the offset would point past the table checked below.
    g.active_fat = g.fats_begin + ((v[106] & 1) && fats > 1 ? fat_length : 0);
    g.heap = get(v, 88, 4) * g.sector;
    g.clusters = static_cast<std::uint32_t>(get(v, 92, 4));
    g.root = static_cast<std::uint32_t>(get(v, 96, 4));
    g.volume = v.size();
    // An entry takes 4 bytes and is indexed by cluster number, and numbers start at 2, hence
    // clusters + 2 entries: a heap of 1000 clusters needs 4008 bytes. The sum is done in 64 bits
    // so that it cannot wrap.
    if (g.fats_end > v.size() || fat_length < (std::uint64_t{g.clusters} + 2) * 4) {
        fault = "the boot sector's FAT runs past the volume or is too short for its clusters";
        return std::nullopt;
    }
    return g;
}

// The next cluster after c, or the end mark. c must have passed in_heap, which keeps the read
// inside the FAT that geometry_of checked.
std::uint32_t fat_entry(const Geometry& g, std::span<const std::uint8_t> v, std::uint32_t c)
{
    return static_cast<std::uint32_t>(get(v, g.active_fat + std::size_t{c} * 4, 4));
}

// Shows eight clusters at most, with an ellipsis after them when there are more, so that a long
// chain does not flood the failure message.
std::string cluster_list(const Chain& chain)
{
    std::string text;
    for (std::size_t i = 0; i < chain.size() && i < 8; ++i)
        text += (i ? "," : "") + std::to_string(chain[i]);
    return chain.size() > 8 ? text + ",..." : text;
}

// The root's clusters: its chain to the end mark.
Chain root_chain(const Geometry& g, std::span<const std::uint8_t> v, std::string& fault)
{
    // The root has no stream entry to give its length, so the chain itself decides it. An empty
    // result with `fault` set is a failure, and the caller must look at `fault`.
    Chain chain;
    std::vector<bool> seen(g.clusters + 2);
    for (std::uint32_t c = g.root; c != chain_end; c = fat_entry(g, v, c)) {
        // Stands before the other tests because `seen` and offset() are only valid for a cluster
        // number in the heap.
        if (!g.in_heap(c)) {
            fault = "/: the chain names cluster " + std::to_string(c) + ", outside the heap";
            return {};
        }
        if (!g.in_volume(c)) {
            fault = "/: the chain names cluster " + std::to_string(c) + ", past the end of the volume";
            return {};
        }
        // Without this a chain that comes back on itself would go on until the length limit and be
        // reported as too long instead of as a loop.
        if (seen[c]) {
            fault = "/: the chain loops at cluster " + std::to_string(c);
            return {};
        }
        // Tested before the cluster is added: with 4096-byte clusters, 65536 of them are accepted
        // and one more is a fault.
        if (chain.size() * g.cluster >= longest_directory) {
            fault = "/: the chain runs past exFAT's longest directory";
            return {};
        }
        seen[c] = true;
        chain.push_back(c);
    }
    return chain;
}

// A subdirectory's clusters from its stream entry: a run, or its chain through the FAT.
Chain stream_chain(const Geometry& g, std::span<const std::uint8_t> v, const ExfatDirectoryRegion& dir,
                   std::uint32_t first, std::string& fault)
{
    // A directory fills whole clusters: with 4096-byte clusters a length of 8192 gives two, while
    // 0 or 5000 is a fault. The upper limit also bounds the loop below, whatever length the entry
    // claims.
    if (dir.length == 0 || dir.length % g.cluster != 0 || dir.length > longest_directory) {
        fault = dir.path + ": its length, " + std::to_string(dir.length) + " bytes, is no directory's";
        return {};
    }
    std::uint64_t count = dir.length / g.cluster;
    Chain chain;
    std::uint32_t c = first;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Also catches a FAT chain shorter than the length: the end mark then arrives as the next
        // cluster number and is outside the heap.
        if (!g.in_heap(c)) {
            fault = dir.path + ": cluster " + std::to_string(i) + " of its " + std::to_string(count) + " is " +
                    std::to_string(c) + ", outside the heap";
            return {};
        }
        if (!g.in_volume(c)) {
            fault = dir.path + ": cluster " + std::to_string(i) + " of its " + std::to_string(count) + " is " +
                    std::to_string(c) + ", past the end of the volume";
            return {};
        }
        chain.push_back(c);
        // A run without a FAT chain is consecutive clusters, and its FAT entries are not
        // consulted. The value computed after the last cluster of a run is never used.
        c = dir.no_fat_chain ? c + 1 : fat_entry(g, v, c);
    }
    // After `count` steps a FAT chain must stand at its end mark. A chain that loops never reaches
    // one, so it ends here too, without a record of clusters seen.
    if (!dir.no_fat_chain && c != chain_end) {
        fault = dir.path + ": its chain runs past its length of " + std::to_string(count) + " clusters";
        return {};
    }
    return chain;
}

// Joins the clusters in chain order, so that entry numbers run on across cluster borders even
// where the clusters lie apart. Each cluster must have passed in_volume. The result is a copy:
// changing it leaves the volume alone until put_back.
std::vector<std::uint8_t> directory_bytes(const Geometry& g, std::span<const std::uint8_t> v, const Chain& chain)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(chain.size() * g.cluster);
    for (std::uint32_t c : chain)
        bytes.insert(bytes.end(), v.begin() + static_cast<long>(g.offset(c)), v.begin() + static_cast<long>(g.offset(c) + g.cluster));
    return bytes;
}

std::span<const std::uint8_t> entry(std::span<const std::uint8_t> dir, std::size_t k)
{
    return dir.subspan(k * entry_bytes, entry_bytes);
}

// An entry set as the directory lists it: `count` entries from entry `first`.
struct EntrySet {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The sets in use before the first unused entry (or the directory's end, which `end` is then).
// A primary entry's byte 1 counts its secondaries, except in the bitmap, up-case and label
// entries; a secondary found alone stands as a set of its own.
struct SetList {
    std::vector<EntrySet> sets;
    std::size_t end = 0;
};

// Bit 0x80 of the type marks an entry in use and 0x40 a secondary; a type of 0 ends the directory.
// Entries deleted between sets are passed over, so the sets of a directory before and after
// compaction can be compared by their index alone.
SetList list_sets(std::span<const std::uint8_t> dir)
{
    SetList list;
    std::size_t n = dir.size() / entry_bytes;
    std::size_t k = 0;
    for (; k < n; ++k) {
        std::uint8_t type = dir[k * entry_bytes];
        if (type == 0x00)
            break;
        if (!(type & 0x80))
            continue;
        std::size_t count = 1;
        // Held to the entries left in the directory, so that a count too large cannot make
        // set_bytes or set_name read past its end.
        if (!(type & 0x40) && type != 0x81 && type != 0x82 && type != 0x83)
            count = std::min<std::size_t>(1 + dir[k * entry_bytes + 1], n - k);
        list.sets.push_back({k, count});
        // The loop's own ++k adds the last step: a set of 3 at entry 4 leaves k at 6, and the next
        // pass looks at 7.
        k += count - 1;
    }
    list.end = k;
    return list;
}

std::string utf8_of(const std::u16string& units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one is joined into one code point, using up both
        // units: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
        // partner is passed on as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        out += static_cast<char>((0xF00 >> extra) | (c >> (6 * extra)));
        for (int k = extra - 1; k >= 0; --k)
            out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

// A File set's name, from the name length in its stream entry and its name entries.
std::string set_name(std::span<const std::uint8_t> dir, const EntrySet& set)
{
    // Empty for any set that is not a File entry (0x85) followed by its stream entry (0xC0). The
    // count is tested before the second entry is read, as a set of one may be the directory's last
    // entry.
    if (dir[set.first * entry_bytes] != 0x85 || set.count < 2 || entry(dir, set.first + 1)[0] != 0xC0)
        return "";
    std::size_t length = entry(dir, set.first + 1)[3];
    std::u16string name;
    for (std::size_t k = set.first + 2; k < set.first + set.count && name.size() < length; ++k) {
        std::span<const std::uint8_t> e = entry(dir, k);
        if (e[0] != 0xC1)
            continue;
        // A name entry (0xC1) holds 15 UTF-16 units from its byte 2. A name of 20 units takes 15
        // from the first and 5 from the second; the padding after them is left out.
        for (std::size_t u = 0; u < 15 && name.size() < length; ++u)
            name.push_back(static_cast<char16_t>(get(e, 2 + 2 * u, 2)));
    }
    return utf8_of(name);
}

// A set as a fault names it: its name, or its type, and where it stands.
std::string set_label(std::span<const std::uint8_t> dir, const EntrySet& set)
{
    std::string name = set_name(dir, set);
    std::string what = name.empty() ? "the set of type " + hex(dir[set.first * entry_bytes]) : "\"" + name + "\"";
    return what + " at entry " + std::to_string(set.first);
}

std::span<const std::uint8_t> set_bytes(std::span<const std::uint8_t> dir, const EntrySet& set)
{
    return dir.subspan(set.first * entry_bytes, set.count * entry_bytes);
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Adds `dir` before its subdirectories, which gives the depth-first order. `seen` is shared by the
// whole walk and marks every cluster that belongs to a directory so far, so a directory that
// points back at an ancestor is a fault and not an endless recursion.
void walk(const Geometry& g, std::span<const std::uint8_t> v, const ExfatDirectoryRegion& dir, std::vector<bool>& seen,
          ExfatTree& tree)
{
    tree.directories.push_back(dir);
    std::vector<std::uint8_t> bytes = directory_bytes(g, v, dir.clusters);
    for (const EntrySet& set : list_sets(bytes).sets) {
        std::span<const std::uint8_t> file = entry(bytes, set.first);
        // Only File sets with the directory attribute (0x10) and a stream entry are followed;
        // other files and the bitmap, up-case and label entries have nothing to walk.
        if (file[0] != 0x85 || !(file[4] & 0x10) || set.count < 2 || entry(bytes, set.first + 1)[0] != 0xC0)
            continue;
        std::span<const std::uint8_t> stream = entry(bytes, set.first + 1);
        ExfatDirectoryRegion sub;
        sub.path = (dir.path == "/" ? "/" : dir.path + "/") + set_name(bytes, set);
        sub.names = dir.names;
        sub.names.push_back(set_name(bytes, set));
        sub.length = get(stream, 24, 8);
        sub.no_fat_chain = (stream[1] & 0x02) != 0;
        std::string fault;
        sub.clusters = stream_chain(g, v, sub, static_cast<std::uint32_t>(get(stream, 20, 4)), fault);
        for (std::uint32_t c : sub.clusters)
            if (fault.empty() && seen[c])
                fault = sub.path + ": cluster " + std::to_string(c) + " is another directory's too";
        // The faulty subdirectory is left out with everything below it, and the walk goes on with
        // the next set, so one volume can yield several faults.
        if (!fault.empty()) {
            tree.faults.push_back(fault);
            continue;
        }
        // Marked only once the whole chain is accepted, so a rejected directory does not make its
        // clusters look taken to a later one.
        for (std::uint32_t c : sub.clusters)
            seen[c] = true;
        walk(g, v, sub, seen, tree);
    }
}

// The first set that is not where it was in the order, or not byte for byte as it was.
void compare_sets(const std::string& path, std::span<const std::uint8_t> was, std::span<const std::uint8_t> now,
                  std::vector<std::string>& faults)
{
    std::vector<EntrySet> before = list_sets(was).sets;
    std::vector<EntrySet> after = list_sets(now).sets;
    if (before.size() != after.size())
        faults.push_back(path + ": " + std::to_string(before.size()) + " sets in use before the run, " +
                         std::to_string(after.size()) + " after");
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::span<const std::uint8_t> set = set_bytes(was, before[i]);
        if (i < after.size() && same_bytes(set, set_bytes(now, after[i])))
            continue;
        std::string label = path + ": set " + std::to_string(i) + ", " + set_label(was, before[i]) + " before the run,";
        // Looks for the same bytes elsewhere to tell a set that moved from one that changed. With
        // A B C before and A C B after, B is the first to differ and is found as set 2.
        auto moved = std::find_if(after.begin(), after.end(), [&](const EntrySet& a) { return same_bytes(set, set_bytes(now, a)); });
        if (moved != after.end()) {
            faults.push_back(label + " stands out of order after it: set " + std::to_string(moved - after.begin()) + ", at entry " +
                             std::to_string(moved->first));
        } else if (i < after.size() && after[i].count == before[i].count) {
            // Both sets have the same length here and are known to differ, so mismatch stops
            // inside them. An offset of 70 is told as byte 6 of entry 2.
            std::span<const std::uint8_t> other = set_bytes(now, after[i]);
            std::size_t b = static_cast<std::size_t>(std::mismatch(set.begin(), set.end(), other.begin()).first - set.begin());
            faults.push_back(label + " changed at entry " + std::to_string(after[i].first) + ": byte " +
                             std::to_string(b % entry_bytes) + " of its entry " + std::to_string(b / entry_bytes) + " was " +
                             hex(set[b]) + ", is " + hex(other[b]));
        } else {
            faults.push_back(label + " is not in the directory after it" +
                             (i < after.size() ? ", where " + set_label(now, after[i]) + " stands" : std::string()));
        }
        // One line is enough: a single set lost or added shifts all that follow, and each would be
        // told again.
        return;
    }
}

// No entry, in use or deleted, after an unused one; no deleted entry before one in use; past the
// sets, what changed is zeros. What stood past the directory's end before the run (its first
// unused entry) and stands there still is no entry: a run leaves it.
void check_compact(const std::string& path, std::span<const std::uint8_t> was, std::span<const std::uint8_t> now,
                   std::vector<std::string>& faults)
{
    // Both spans must be of the same length, as `was` is read at the same entry numbers; the
    // caller reads both from the same clusters.
    std::size_t n = now.size() / entry_bytes;
    std::size_t old_end = list_sets(was).end;
    std::optional<std::size_t> unused;
    std::optional<std::size_t> deleted;
    std::size_t sets_end = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // Old bytes beyond the first unused entry may look like entries. Left as they were they
        // are ignored; otherwise they would count as entries following an unused one.
        if (k > old_end && same_bytes(entry(now, k), entry(was, k)))
            continue;
        std::uint8_t type = now[k * entry_bytes];
        if (type == 0x00) {
            unused = unused.value_or(k);
        } else if (unused) {
            faults.push_back(path + ": entry " + std::to_string(k) + " (type " + hex(type) + ") follows the unused entry " +
                             std::to_string(*unused));
            return;
        } else if (!(type & 0x80)) {
            // Only remembered: deleted entries may stay behind the last set, and become a fault
            // when an entry in use follows.
            deleted = deleted.value_or(k);
        } else if (deleted) {
            faults.push_back(path + ": the deleted entry " + std::to_string(*deleted) + " (type " +
                             hex(now[*deleted * entry_bytes]) + ") stands before entry " + std::to_string(k) + ", in use");
            return;
        } else {
            sets_end = k + 1;
        }
    }
    static const std::uint8_t zeros[entry_bytes] = {};
    // From the last set on, an entry must be as before or all zeros. A deleted entry left in place
    // passes, while a leftover copy of a moved entry is told.
    for (std::size_t k = sets_end; k < n; ++k) {
        std::span<const std::uint8_t> e = entry(now, k);
        if (!same_bytes(e, entry(was, k)) && !same_bytes(e, zeros)) {
            faults.push_back(path + ": entry " + std::to_string(k) + ", past the sets in use, changed and is not zeros");
            return;
        }
    }
}

std::string place_of(const Geometry& g, std::uint64_t at)
{
    // exFAT's main and backup boot regions take 12 sectors each, hence 24.
    if (at < 24 * g.sector)
        return "in the boot regions";
    if (at >= g.fats_begin && at < g.fats_end)
        return "in the FAT";
    // The number told is the exFAT one, counted from 2. The wording holds because only bytes
    // outside the directories' clusters are asked about.
    if (at >= g.heap && at < g.heap + std::uint64_t{g.clusters} * g.cluster)
        return "in cluster " + std::to_string((at - g.heap) / g.cluster + 2) + ", no directory's";
    return at < g.heap ? "before the cluster heap" : "past the cluster heap";
}

// Every byte outside the directories' clusters as it was: the first few that differ told.
void compare_outside(const Geometry& g, const ExfatTree& tree, std::span<const std::uint8_t> was,
                     std::span<const std::uint8_t> now, std::vector<std::string>& faults)
{
    // Indexed by cluster number, so entries 0 and 1 stay unused. It is built from the tree before
    // the run: a cluster that only became a directory's afterwards still counts as outside.
    std::vector<bool> directory_cluster(g.clusters + 2);
    for (const ExfatDirectoryRegion& dir : tree.directories)
        for (std::uint32_t c : dir.clusters)
            directory_cluster[c] = true;
    auto in_directory = [&](std::uint64_t at) {
        return at >= g.heap && at < g.heap + std::uint64_t{g.clusters} * g.cluster &&
               directory_cluster[(at - g.heap) / g.cluster + 2];
    };
    constexpr std::size_t block = 4096;
    std::size_t told = 0;
    std::size_t more = 0;
    for (std::size_t at = 0; at < was.size(); at += block) {
        std::size_t length = std::min(block, was.size() - at);
        // Whole blocks are compared first, and only one that differs is gone through byte by byte,
        // which keeps large volumes quick. Both images must be of equal size.
        if (std::memcmp(was.data() + at, now.data() + at, length) == 0)
            continue;
        for (std::size_t i = at; i < at + length; ++i) {
            if (was[i] == now[i] || in_directory(i))
                continue;
            // Ten changed bytes give four lines of their own and a last one that counts the other
            // 6.
            if (told++ < 4)
                faults.push_back("byte " + std::to_string(i) + " of the volume, " + place_of(g, i) + ", was " + hex(was[i]) +
                                 ", is " + hex(now[i]));
            else
                ++more;
        }
    }
    if (more > 0)
        faults.push_back("and " + std::to_string(more) + " bytes more outside the directories changed");
}

// The reverse of directory_bytes: piece i of `bytes` goes to the i-th cluster of the chain.
// `bytes` must hold exactly the chain's clusters.
void put_back(const Geometry& g, std::span<std::uint8_t> v, const Chain& chain, std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < chain.size(); ++i)
        std::copy_n(bytes.begin() + static_cast<long>(i * g.cluster), g.cluster, v.begin() + static_cast<long>(g.offset(chain[i])));
}

}  // namespace

ExfatTree exfat_tree(std::span<const std::uint8_t> volume)
{
    ExfatTree tree;
    std::string fault;
    std::optional<Geometry> g = geometry_of(volume, fault);
    ExfatDirectoryRegion root;
    root.path = "/";
    if (g)
        root.clusters = root_chain(*g, volume, fault);
    // Covers both steps above: a missing geometry always comes with a fault, so `g` is set
    // wherever it is used below.
    if (!fault.empty()) {
        tree.faults.push_back(fault);
        return tree;
    }
    root.length = root.clusters.size() * g->cluster;
    std::vector<bool> seen(g->clusters + 2);
    // The root's clusters are marked before the walk, so a subdirectory that claims one of them is
    // a fault.
    for (std::uint32_t c : root.clusters)
        seen[c] = true;
    walk(*g, volume, root, seen, tree);
    return tree;
}

std::vector<std::string> exfat_compaction_faults(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after)
{
    return exfat_compaction_faults(before, after, {});
}

std::vector<std::string> exfat_compaction_faults(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                                                 const std::map<std::string, ExfatOutcome>& outcomes)
{
    // Everything below reads both images at the same offsets, so different sizes end the
    // comparison at once.
    if (before.size() != after.size())
        return {"the volume was " + std::to_string(before.size()) + " bytes long, is " + std::to_string(after.size())};
    std::vector<std::string> faults;
    ExfatTree was = exfat_tree(before);
    for (const std::string& f : was.faults)
        faults.push_back("before the run, " + f);
    // A tree that could not be read in full before the run gives nothing to judge by. Faults after
    // the run do not stop the check: the directories still found are compared, and those lost are
    // told as not found.
    if (!faults.empty())
        return faults;
    ExfatTree now = exfat_tree(after);
    for (const std::string& f : now.faults)
        faults.push_back("after the run, " + f);
    std::string unused;
    // There is a value here, since a geometry fault before the run has already returned. The same
    // geometry serves for both images; a change to the boot sector itself comes out in
    // compare_outside.
    Geometry g = *geometry_of(before, unused);

    std::map<std::string, const ExfatDirectoryRegion*> found;
    // The pointers lead into `now.directories`, which must not change while `found` is in use.
    for (const ExfatDirectoryRegion& dir : now.directories)
        found[dir.path] = &dir;
    for (const ExfatDirectoryRegion& dir : was.directories) {
        auto it = found.find(dir.path);
        if (it == found.end()) {
            faults.push_back(dir.path + ": not found after the run");
            continue;
        }
        const ExfatDirectoryRegion& other = *it->second;
        // `other` refers to the tree and not to the map, so it outlives the erase. What is left in
        // `found` after the loop are the directories that were not there before.
        found.erase(it);
        if (other.length != dir.length || other.clusters != dir.clusters)
            faults.push_back(dir.path + ": " + std::to_string(dir.length) + " bytes in clusters " + cluster_list(dir.clusters) +
                             " before the run, " + std::to_string(other.length) + " in " + cluster_list(other.clusters) +
                             " after");
        std::vector<std::uint8_t> bytes_was = directory_bytes(g, before, dir.clusters);
        // Read from the clusters the directory had before the run, even if it now claims others,
        // so both byte vectors have the same length.
        std::vector<std::uint8_t> bytes_now = directory_bytes(g, after, dir.clusters);
        auto outcome = outcomes.find(dir.path);
        ExfatOutcome expected = outcome == outcomes.end() ? ExfatOutcome::compacted : outcome->second;
        if (expected == ExfatOutcome::unchanged && bytes_now != bytes_was)
            faults.push_back(dir.path + ": changed, though the run was to leave it as it was");
        // Runs for every outcome: the sets in use must be kept in order whether or not the
        // directory was to be compacted. Only the layout check below depends on the outcome.
        compare_sets(dir.path, bytes_was, bytes_now, faults);
        if (expected == ExfatOutcome::compacted)
            check_compact(dir.path, bytes_was, bytes_now, faults);
    }
    for (const auto& [path, dir] : found)
        faults.push_back(path + ": a directory after the run that was not there before");
    compare_outside(g, was, before, after, faults);
    return faults;
}

void expect_exfat_compacted(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after)
{
    // ADD_FAILURE does not end the test, so every fault is shown.
    for (const std::string& fault : exfat_compaction_faults(before, after))
        ADD_FAILURE() << fault;
}

// Works on its own copy and returns it. Throws std::invalid_argument when the boot sector is not
// accepted; a directory the walk could not follow is left as it was, without a word.
std::vector<std::uint8_t> exfat_compacted_plainly(std::vector<std::uint8_t> volume)
{
    std::string fault;
    std::optional<Geometry> g = geometry_of(volume, fault);
    if (!g)
        throw std::invalid_argument(fault);
    // The tree is read once, before any change. It holds cluster lists and no views of the volume,
    // so rewriting a parent does not disturb the directories still to come.
    for (const ExfatDirectoryRegion& dir : exfat_tree(volume).directories) {
        std::vector<std::uint8_t> bytes = directory_bytes(*g, volume, dir.clusters);
        std::size_t end = bytes.size() / entry_bytes;
        std::size_t to = 0;
        for (std::size_t k = 0; k < end; ++k) {
            if (bytes[k * entry_bytes] == 0x00) {
                end = k;
                break;
            }
            if (bytes[k * entry_bytes] & 0x80)
                std::copy_n(bytes.begin() + static_cast<long>(k * entry_bytes), entry_bytes,
                            bytes.begin() + static_cast<long>(to++ * entry_bytes));
        }
        // With A, deleted, B, deleted, C, unused, `to` is 3 and `end` is 5, so entries 3 and 4 are
        // zeroed. Bytes from the old end on are not touched.
        std::fill(bytes.begin() + static_cast<long>(to * entry_bytes), bytes.begin() + static_cast<long>(end * entry_bytes), 0);
        put_back(*g, volume, dir.clusters, bytes);
    }
    return volume;
}

}  // namespace testing_support
