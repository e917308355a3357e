// A whole tessel run, from the command line to the end of the repack, on a volume image the
// fuzzer gives, through the disk stand-in. The input's first bytes choose the run:
//   byte 0: a write that fails (bits 0-2, 0: none), how much of it lands first (bits 3-5, in
//           half sectors) and whether the flush after fails (bit 6);
//   byte 1: --any-fat (bit 0), an undo file (bit 1), and a selection option (bits 2-4: 1
//           --only, 2 --below, 3 --skip, 4 --skip-below, else none);
//   byte 2: the length of the selection's DIR, whose bytes follow; the rest is the image.
// The oracle reads the image by code of its own (fuzz_volume.h). Whatever the image holds, the
// run must end with its fixed message, and write only whole directory writes (or, with
// --any-fat, runs of sectors inside one directory cluster or the root), each sector on the
// chain of one walked directory and of no other chain, and stop at the first failed transfer,
// a failed write followed only by the putting back of its directory. A run refused writes
// nothing. A run that succeeds changes no sector but directory sectors, keeps every
// directory's entries in their order (a lone long-name slot may go, never join an entry),
// leaves the directories the selection does not choose as they were and every one it chooses
// compact. After a failed write every directory is as it was or as one of its whole writes
// left it, never torn. An undo file the run made puts the image back byte for byte.
// On an exFAT volume the oracle is the tests' own reading of one (support/exfat_check.h): each
// sector written one walked directory's alone and, up to a failed write, changed by the write;
// a completed run leaves every directory it chooses compact, its sets in use in their order
// byte for byte, every other as it was, and nothing outside the directories changed.
#include "fuzz_volume.h"

#include "tessel/run/tessel.h"
#include "tessel/texts.h"
#include "tessel/volume/media.h"

#include "support/console_capture.h"
#include "support/exfat_check.h"
#include "support/tessel_disk_stand_in.h"
#include "support/text_mode.h"

#include "dos/disk.h"
#include "dos/program.h"
#include "dos/testing.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_volume::Bytes;
using fuzz_volume::Directory;
using fuzz_volume::Geometry;
using fuzz_volume::Tree;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

enum class SelectionKind { none, only, below, skip, skip_below };

struct FuzzInput {
    unsigned failing_write = 0;
    std::size_t failing_half_sectors = 0;
    bool failing_flush = false;
    bool any_fat = false;
    bool undo = false;
    SelectionKind selection = SelectionKind::none;
    std::string dir;
    Bytes image;
};

constexpr std::size_t header_size = 3;
constexpr std::size_t least_image = 32;

ORACLE bool read_input(const std::uint8_t* data, std::size_t size, FuzzInput& input)
{
    if (size < header_size)
        return false;
    std::size_t dir_length = data[2];
    if (size < header_size + dir_length + least_image)
        return false;
    input.failing_write = data[0] & 7u;
    input.failing_half_sectors = (data[0] >> 3) & 7u;
    input.failing_flush = (data[0] & 0x40) != 0;
    input.any_fat = (data[1] & 1) != 0;
    input.undo = (data[1] & 2) != 0;
    unsigned kind = (data[1] >> 2) & 7u;
    input.selection = kind <= 4 ? static_cast<SelectionKind>(kind) : SelectionKind::none;
    // A word of a command line ends at its first NUL.
    input.dir.assign(reinterpret_cast<const char*>(data + header_size), dir_length);
    input.dir.erase(std::min(input.dir.find('\0'), input.dir.size()));
    input.image.assign(data + header_size + dir_length, data + size);
    return true;
}

// Where the volume file and the undo file go: the folder FUZZ_SCRATCH names (the fixed runs
// give one, so that the paths the run compares, and so the inputs the fuzzer makes of them, are
// the same each time), else a folder of the process's own, on a memory file system when there
// is one, since every undo file is made durable.
std::string scratch_folder;

void remove_scratch_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
}

void make_scratch_folder()
{
    std::error_code error;
    if (const char* given = std::getenv("FUZZ_SCRATCH"); given != nullptr && *given != '\0') {
        scratch_folder = given;
        std::filesystem::create_directories(scratch_folder, error);
        return;
    }
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tessel-run-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        broken("no scratch folder for the volume and undo files");
    scratch_folder = pattern;
    std::atexit(remove_scratch_folder);
}

std::string volume_path()
{
    return scratch_folder + "/volume.img";
}

std::string undo_path()
{
    return scratch_folder + "/run.tessel-undo";
}

// The command line the input chooses. With an undo file the volume is named by its path (the
// undo file records which volume it belongs to); else it is drive A:.
std::vector<std::string> command_words(const FuzzInput& input, bool with_undo)
{
    std::vector<std::string> words;
    words.push_back(with_undo ? volume_path() : "A:");
    if (input.any_fat)
        words.emplace_back("--any-fat");
    if (with_undo)
        words.push_back("--undo-file=" + undo_path());
    static const char* const options[] = {"", "--only=", "--below=", "--skip=", "--skip-below="};
    if (input.selection != SelectionKind::none)
        words.push_back(options[static_cast<int>(input.selection)] + input.dir);
    return words;
}

void set_disk(const Bytes& image, std::size_t sector_size)
{
    disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
    disk_stand_in::disk().image = image;
    disk_stand_in::disk().sector_size = sector_size;
}

// One run on the stand-in's disk as it is set: its status, -1 when it returned.
int one_run(const std::vector<std::string>& words)
{
    testing_support::clear_console_capture();
    auto run = std::make_unique<tessel::TesselRun>();
    std::vector<std::string_view> views(words.begin(), words.end());
    int status = -1;
    try {
        tessel::run_tessel(*run, views);
    } catch (const dos::ProgramExit& exit) {
        status = exit.status;
    }
    // The volume file is the stand-in's: nothing reaches it, but it is closed as a run closes it.
    dos::close_disks();
    return status;
}

// ---- The transfers --------------------------------------------------------------------------

ORACLE bool fits(const Geometry& g, const disk_stand_in::Transfer& t, std::size_t image_size)
{
    return (std::uint64_t{t.first_sector} + t.sector_count) * g.sector_size <= image_size;
}

// Whether the write lies inside the root region, or inside one cluster; whole says it is all of it.
ORACLE bool inside_one_piece(const Geometry& g, const disk_stand_in::Transfer& t, bool& whole)
{
    std::uint64_t first = t.first_sector;
    std::uint64_t last = first + t.sector_count - 1;
    // A root region of no sectors is written as a transfer of none.
    whole = t.sector_count == 0 && g.root_cluster == 0 && g.root_sectors == 0 && first == g.root_start;
    if (t.sector_count == 0)
        return whole;
    if (fuzz_volume::in_root_region(g, first) && fuzz_volume::in_root_region(g, last)) {
        whole = first == g.root_start && t.sector_count == g.root_sectors;
        return true;
    }
    std::uint32_t cluster = fuzz_volume::cluster_of_sector(g, first);
    if (cluster == 0 || fuzz_volume::cluster_of_sector(g, last) != cluster)
        return false;
    whole = first == fuzz_volume::cluster_sector(g, cluster) && t.sector_count == g.sectors_per_cluster;
    return true;
}

// True when a write failed. After a failed read nothing follows; after a failed write only the
// writes that put its directory back: each the first sectors of one of the writes that
// directory's write made, the failed one included.
ORACLE bool check_writes(const Geometry& g, const disk_stand_in::RecordingDisk& disk, unsigned failing_write,
                         bool changed_sectors_only, bool exfat, std::size_t image_size)
{
    unsigned writes = 0;
    bool putting_back = false;
    std::size_t directory_writes_from = 0;  // the first write of the directory being written
    for (std::size_t i = 0; i < disk.transfers.size(); ++i) {
        const disk_stand_in::Transfer& t = disk.transfers[i];
        bool in_image = fits(g, t, image_size);
        if (putting_back && (!t.write || !in_image))
            broken("a transfer other than a put-back after a failed write");
        bool failed = !in_image || (t.write && ++writes == failing_write);
        if (failed && !t.write && i + 1 != disk.transfers.size())
            broken("a transfer after a failed read");
        if (!t.write) {
            directory_writes_from = i + 1;
            continue;
        }
        if (putting_back) {
            bool prefix = false;
            for (std::size_t j = directory_writes_from; j < i && !prefix; ++j)
                prefix = disk.transfers[j].write && disk.transfers[j].first_sector == t.first_sector &&
                         t.sector_count <= disk.transfers[j].sector_count;
            if (!prefix)
                broken("a put-back that is not the start of a write the failed directory made");
            continue;
        }
        // exFAT's writes are judged by the sectors they reach (check_exfat_writes).
        bool whole = false;
        if (!exfat && (!inside_one_piece(g, t, whole) || (!changed_sectors_only && !whole)))
            broken(changed_sectors_only ? "a write that is not inside the root or one cluster"
                                        : "a write that is neither the root nor one cluster");
        putting_back = failed;
    }
    return putting_back;
}

// A run the pass refuses writes nothing; one it lets through writes each sector of the root
// region or of one walked directory's cluster no other chain holds.
ORACLE void check_owned_writes(const Geometry& g, const Tree& tree, const disk_stand_in::RecordingDisk& disk)
{
    for (const disk_stand_in::Transfer& t : disk.transfers) {
        if (!t.write)
            continue;
        for (std::uint64_t s = t.first_sector; s < std::uint64_t{t.first_sector} + t.sector_count; ++s) {
            if (fuzz_volume::in_root_region(g, s))
                continue;
            std::uint32_t c = fuzz_volume::cluster_of_sector(g, s);
            if (c == 0 || c >= tree.holders.size() || !tree.on_directory[c] || tree.holders[c] != 1)
                broken("a written sector that is not one directory's alone");
        }
    }
}

// ---- The screen -----------------------------------------------------------------------------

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

// Whether the pieces stand in text in order, the last one ending the text when at_end is set.
// Each conversion may stand for any text.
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

ORACLE bool ends_with_text(std::string_view text, std::string_view fixed)
{
    return text.ends_with(testing_support::text_mode(fixed));
}

// Whether the run refused, naming a tree it will not write.
ORACLE bool tree_refused(const std::string& out)
{
    return contains_any(out, {tessel::tree_damaged_chain_format, tessel::tree_directory_loop_format,
                              tessel::tree_shared_clusters_format, tessel::tree_past_the_end_format,
                              tessel::tree_bad_name_format, tessel::tree_fats_differ_format,
                              tessel::tree_dot_dot_root_format});
}

// A completed run ends on the root's completion line, or with a selection that leaves the root
// on the line after the walk; every other end has its fixed message.
ORACLE void check_end(int status, const std::string& out, bool write_failed, bool selection)
{
    // Nothing changes the volume between the check of the tree and the repack.
    if (contains_any(out, {tessel::directory_changed_format}))
        broken("the repack found a directory other than the check read");
    if (status == 0) {
        if (!ends_with_text(out, tessel::root_complete) &&
            !(selection && ends_with_text(out, tessel::unwritten_root_end)))
            broken("status 0 without the completion line");
        return;
    }
    if (status != 1)
        broken("a status other than 0 and 1");
    if (write_failed) {
        if (!ends_with_text(out, tessel::write_undone) && !ends_with_text(out, tessel::write_not_undone) &&
            !pieces_in(out, format_pieces(tessel::write_not_undone_format), true))
            broken("a failed write without what it left");
        return;
    }
    // Every refusal of the tree or the volume ends on the same line.
    if (ends_with_text(out, "\n     I cannot repack this drive "))
        return;
    if (!contains_any(out, {tessel::usage_refusal, tessel::cannot_open_format, tessel::write_protected_text,
                            tessel::unknown_unit_text, tessel::drive_not_ready_text, tessel::other_error_format,
                            tessel::unsupported_drive, tessel::too_many_files, tessel::undo_is_volume_format,
                            tessel::undo_exists_format, tessel::undo_cannot_write_format}))
        broken("status 1 without a fixed message");
}

// ---- The image after a run ------------------------------------------------------------------

ORACLE bool same_sector(const Geometry& g, const Bytes& before, const Bytes& after, std::uint64_t sector)
{
    std::uint64_t at = sector * g.sector_size;
    std::uint64_t end = std::min<std::uint64_t>(at + g.sector_size, before.size());
    return at >= end || std::equal(before.begin() + static_cast<long>(at), before.begin() + static_cast<long>(end),
                                   after.begin() + static_cast<long>(at));
}

// Which sectors hold a directory the run may write.
ORACLE std::vector<bool> directory_sectors(const Tree& tree, std::size_t image_sectors)
{
    std::vector<bool> marked(image_sectors, false);
    for (const Directory& d : tree.directories)
        for (std::uint32_t s : d.sectors)
            if (s < image_sectors)
                marked[s] = true;
    return marked;
}

ORACLE void check_only_directories_changed(const Geometry& g, const Tree& tree, const Bytes& before,
                                           const Bytes& after)
{
    std::size_t sectors = (before.size() + g.sector_size - 1) / g.sector_size;
    std::vector<bool> directory = directory_sectors(tree, sectors);
    std::uint64_t fat_end = std::uint64_t{g.fat_start} + std::uint64_t{g.sectors_per_fat} * g.fat_count;
    for (std::uint64_t s = 0; s < sectors; ++s) {
        if (directory[s] || same_sector(g, before, after, s))
            continue;
        broken(s >= g.fat_start && s < fat_end ? "the FAT changed" : "a sector outside the directories changed");
    }
}

// The entries after a run: those before, in their order, lone long-name slots perhaps gone.
ORACLE void check_entries_kept(const Bytes& before, const Bytes& after)
{
    std::vector<fuzz_volume::Entry> was = fuzz_volume::entries_of(before);
    std::vector<fuzz_volume::Entry> now = fuzz_volume::entries_of(after);
    std::size_t k = 0;
    for (const fuzz_volume::Entry& entry : was) {
        if (k < now.size() && now[k] == entry)
            ++k;
        else if (!entry.orphan)
            broken("a directory's entries lost, changed or out of order");
    }
    if (k != now.size())
        broken("a directory gained an entry (a lone long-name slot joined to one?)");
}

// No deleted slot before an entry's slot, up to the directory's end. A lone long-name slot is
// neither: a run may keep it as a slot or close over it as over a deleted one.
ORACLE bool compact(const Bytes& region, std::size_t first_slot)
{
    std::vector<bool> in_entry = fuzz_volume::entry_slots(region);
    bool gap = false;
    for (std::size_t k = first_slot; k < in_entry.size(); ++k) {
        std::uint8_t status = region[k * fuzz_volume::slot_size];
        if (status == fuzz_volume::slot_never_used && k > first_slot)
            return true;
        if (status == fuzz_volume::slot_deleted)
            gap = true;
        else if (in_entry[k] && gap)
            return false;
    }
    return true;
}

// ---- The selection, as the oracle reads DIR ------------------------------------------------

// Whether a directory is chosen: yes, no, or not known to the oracle (a name beyond ASCII,
// whose case the run may fold in ways the oracle does not, or a long name it cannot read).
enum class Known { no, yes, unknown };

ORACLE Known both(Known a, Known b)
{
    if (a == Known::no || b == Known::no)
        return Known::no;
    return a == Known::yes && b == Known::yes ? Known::yes : Known::unknown;
}

ORACLE Known negated(Known a)
{
    return a == Known::unknown ? Known::unknown : a == Known::yes ? Known::no : Known::yes;
}

ORACLE bool plain_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

ORACLE bool same_ascii_name(std::string_view a, std::string_view b)
{
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

ORACLE Known word_names(const std::string& word, const fuzz_volume::PathName& name)
{
    if (!plain_ascii(word) || !plain_ascii(name.short_name) || name.long_name_unsure)
        return Known::unknown;
    bool match = same_ascii_name(word, name.short_name) || (name.long_name && same_ascii_name(word, *name.long_name));
    return match ? Known::yes : Known::no;
}

// The names DIR gives, from the root down, as either separator parts them.
ORACLE std::vector<std::string> dir_words(std::string_view dir)
{
    std::vector<std::string> words(1);
    for (char c : dir) {
        if (c == '/' || c == '\\')
            words.emplace_back();
        else
            words.back() += c;
    }
    std::erase_if(words, [](const std::string& w) { return w.empty(); });
    return words;
}

// Whether DIR names the directory at path (whole is set) or one on the way to it.
ORACLE Known dir_names(const std::vector<std::string>& words, const std::vector<fuzz_volume::PathName>& path,
                       bool whole)
{
    if (words.size() > path.size() || (whole && words.size() != path.size()))
        return Known::no;
    Known known = Known::yes;
    for (std::size_t i = 0; i < words.size(); ++i)
        known = both(known, word_names(words[i], path[i]));
    return known;
}

ORACLE Known chosen(const FuzzInput& input, const Directory& d)
{
    std::vector<std::string> words = dir_words(input.dir);
    switch (input.selection) {
    case SelectionKind::none:
        return Known::yes;
    case SelectionKind::only:
        return dir_names(words, d.path, true);
    case SelectionKind::below:
        return dir_names(words, d.path, false);
    case SelectionKind::skip:
        return negated(dir_names(words, d.path, true));
    case SelectionKind::skip_below:
        return negated(dir_names(words, d.path, false));
    }
    return Known::unknown;
}

ORACLE void check_completed(const FuzzInput& input, const Geometry& g, const Tree& tree, const Bytes& after)
{
    check_only_directories_changed(g, tree, input.image, after);
    for (const Directory& d : tree.directories) {
        Bytes was = fuzz_volume::directory_bytes(g, input.image, d);
        Bytes now = fuzz_volume::directory_bytes(g, after, d);
        check_entries_kept(was, now);
        Known chosen_here = chosen(input, d);
        if (chosen_here == Known::no && was != now)
            broken("a directory the selection leaves was changed");
        // A scan whose first slot is never-used is one the oracle does not predict.
        bool scanned = d.surely_entered && was.size() > d.first_slot * fuzz_volume::slot_size &&
                       was[d.first_slot * fuzz_volume::slot_size] != fuzz_volume::slot_never_used;
        if (chosen_here == Known::yes && scanned && !compact(now, d.first_slot))
            broken("a chosen directory left with a gap");
    }
}

// ---- A failed write -------------------------------------------------------------------------

ORACLE Bytes sectors_of(const Geometry& g, const Bytes& image, const std::vector<std::uint32_t>& sectors)
{
    Directory d;
    d.sectors = sectors;
    return fuzz_volume::directory_bytes(g, image, d);
}

// After a run whose write failed: each directory as it was, or as one of its whole writes in
// the same run without the fault left it. A directory's writes follow one another with no read
// between.
ORACLE void check_none_torn(const Geometry& g, const Tree& tree, const Bytes& before,
                            const std::vector<disk_stand_in::Transfer>& whole_run, const Bytes& after)
{
    const std::vector<Directory>& directories = tree.directories;
    std::vector<std::vector<Bytes>> states(directories.size());
    for (std::size_t d = 0; d < directories.size(); ++d)
        states[d].push_back(sectors_of(g, before, directories[d].sectors));
    Bytes replayed = before;
    std::vector<bool> touched(directories.size(), false);
    for (std::size_t i = 0; i < whole_run.size(); ++i) {
        const disk_stand_in::Transfer& t = whole_run[i];
        if (!t.write)
            continue;
        std::size_t at = std::size_t{t.first_sector} * g.sector_size;
        std::copy(t.data.begin(), t.data.end(), replayed.begin() + static_cast<long>(at));
        for (std::size_t d = 0; d < directories.size(); ++d) {
            const std::vector<std::uint32_t>& s = directories[d].sectors;
            for (std::uint32_t n = 0; n < t.sector_count && !touched[d]; ++n)
                touched[d] = std::find(s.begin(), s.end(), t.first_sector + n) != s.end();
        }
        if (i + 1 < whole_run.size() && whole_run[i + 1].write)
            continue;
        for (std::size_t d = 0; d < directories.size(); ++d)
            if (touched[d])
                states[d].push_back(sectors_of(g, replayed, directories[d].sectors));
        std::fill(touched.begin(), touched.end(), false);
    }
    for (std::size_t d = 0; d < directories.size(); ++d) {
        Bytes now = sectors_of(g, after, directories[d].sectors);
        if (std::find(states[d].begin(), states[d].end(), now) == states[d].end())
            broken("a directory torn by a failed write");
    }
}

// ---- exFAT ----------------------------------------------------------------------------------

// An exFAT volume's directories as the tests' own walk finds them, with their sectors.
struct ExfatPlaces {
    testing_support::ExfatTree tree;
    Tree sectors;                      // the same directories' sectors, for check_none_torn
    std::vector<std::uint32_t> owner;  // per sector of the image: 1 + its directory, 0 for none,
                                       // two_owners where another chain holds it too
};

constexpr std::uint32_t two_owners = UINT32_MAX;

constexpr std::size_t exfat_entry = 32;
constexpr std::uint8_t exfat_end = 0x00;
constexpr std::uint8_t exfat_bitmap = 0x81;
constexpr std::uint8_t exfat_upcase = 0x82;
constexpr std::uint8_t exfat_file = 0x85;
constexpr std::uint8_t exfat_stream = 0xC0;
constexpr std::uint8_t exfat_directory_attribute = 0x10;
constexpr std::uint8_t exfat_no_fat_chain = 0x02;

ORACLE std::uint64_t le32_at(const Bytes& image, std::size_t at)
{
    return std::uint64_t{image[at]} | std::uint64_t{image[at + 1]} << 8 | std::uint64_t{image[at + 2]} << 16 |
           std::uint64_t{image[at + 3]} << 24;
}

// What the boot sector says of where clusters lie, in bytes.
struct ExfatBoot {
    std::uint64_t cluster = 0;
    std::uint64_t heap = 0;
    std::uint64_t active_fat = 0;
    std::uint32_t clusters = 0;
};

ORACLE ExfatBoot exfat_boot(const Bytes& image)
{
    ExfatBoot b;
    std::uint64_t sector = std::uint64_t{1} << image[108];
    b.cluster = sector << image[109];
    b.heap = le32_at(image, 88) * sector;
    b.clusters = static_cast<std::uint32_t>(le32_at(image, 92));
    bool second = (image[106] & 1) != 0 && image[110] > 1;
    b.active_fat = (le32_at(image, 80) + (second ? le32_at(image, 84) : 0)) * sector;
    return b;
}

ORACLE bool in_heap(const ExfatBoot& b, std::uint64_t c)
{
    return c >= 2 && c - 2 < b.clusters;
}

// The clusters of the chain a stream, bitmap or up-case entry names, as far as it stays in the
// heap and at most as many as its length needs: those the run must find held, whatever is
// wrong with the chain past them.
ORACLE void hold_chain(const ExfatBoot& b, const Bytes& image, std::span<const std::uint8_t> entry, bool contiguous,
                       std::vector<bool>& held)
{
    std::uint64_t c = entry[20] | std::uint64_t{entry[21]} << 8 | std::uint64_t{entry[22]} << 16 |
                      std::uint64_t{entry[23]} << 24;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i)
        length = length << 8 | entry[24 + static_cast<std::size_t>(i)];
    std::uint64_t count = std::min<std::uint64_t>(length / b.cluster + (length % b.cluster != 0), b.clusters);
    for (std::uint64_t i = 0; i < count && in_heap(b, c); ++i) {
        held[c] = true;
        std::uint64_t link = b.active_fat + c * 4;
        c = contiguous ? c + 1 : link + 4 <= image.size() ? le32_at(image, static_cast<std::size_t>(link)) : 0;
    }
}

// The clusters held by what is not a directory: every file's data, and the root's allocation
// bitmaps and up-case table, in the sets in use of every directory walked.
ORACLE std::vector<bool> clusters_held_by_others(const Bytes& image, const testing_support::ExfatTree& tree)
{
    ExfatBoot b = exfat_boot(image);
    std::vector<bool> held(std::size_t{b.clusters} + 2, false);
    for (const testing_support::ExfatDirectoryRegion& d : tree.directories) {
        Bytes bytes;
        for (std::uint32_t c : d.clusters) {
            auto at = image.begin() + static_cast<long>(b.heap + (c - 2) * b.cluster);
            bytes.insert(bytes.end(), at, at + static_cast<long>(b.cluster));
        }
        std::span<const std::uint8_t> all(bytes);
        std::size_t n = bytes.size() / exfat_entry;
        for (std::size_t k = 0; k < n && bytes[k * exfat_entry] != exfat_end; ++k) {
            std::span<const std::uint8_t> e = all.subspan(k * exfat_entry, exfat_entry);
            bool table = e[0] == exfat_bitmap || e[0] == exfat_upcase;
            if (table && d.path == "/")
                hold_chain(b, image, e, false, held);
            if (e[0] != exfat_file || e[1] == 0 || k + 1 == n || (e[4] & exfat_directory_attribute) != 0)
                continue;
            std::span<const std::uint8_t> stream = all.subspan((k + 1) * exfat_entry, exfat_entry);
            if (stream[0] == exfat_stream)
                hold_chain(b, image, stream, (stream[1] & exfat_no_fat_chain) != 0, held);
        }
    }
    return held;
}

ORACLE ExfatPlaces exfat_places(const Bytes& image, std::size_t sector_size)
{
    ExfatPlaces places;
    places.tree = testing_support::exfat_tree(image);
    std::size_t sectors = (image.size() + sector_size - 1) / sector_size;
    places.owner.assign(sectors, 0);
    if (!places.tree.faults.empty())
        return places;
    // The walk found the boot sector whole.
    std::vector<bool> held = clusters_held_by_others(image, places.tree);
    std::uint64_t heap = le32_at(image, 88);
    std::uint64_t per_cluster = std::uint64_t{1} << image[109];
    for (std::size_t d = 0; d < places.tree.directories.size(); ++d) {
        Directory dir;
        for (std::uint64_t c : places.tree.directories[d].clusters) {
            for (std::uint64_t s = heap + (c - 2) * per_cluster; s < heap + (c - 1) * per_cluster; ++s) {
                dir.sectors.push_back(static_cast<std::uint32_t>(s));
                if (s < sectors)
                    places.owner[s] = places.owner[s] == 0 && !held[c] ? static_cast<std::uint32_t>(d + 1) : two_owners;
            }
        }
        places.sectors.directories.push_back(std::move(dir));
    }
    return places;
}

// Every sector written is one walked directory's alone; up to a failed write each changes what
// the sector held, since a run sends only the sectors that change.
ORACLE void check_exfat_writes(const ExfatPlaces& places, const Bytes& before, const disk_stand_in::RecordingDisk& disk,
                               unsigned failing_write, std::size_t sector_size)
{
    Bytes disk_now = before;
    unsigned writes = 0;
    for (const disk_stand_in::Transfer& t : disk.transfers) {
        if (!t.write)
            continue;
        if (!places.tree.faults.empty())
            broken(("a write on a volume whose tree is damaged: " + places.tree.faults.front()).c_str());
        bool before_the_fault = failing_write == 0 || ++writes < failing_write;
        for (std::uint32_t n = 0; n < t.sector_count; ++n) {
            std::uint64_t s = std::uint64_t{t.first_sector} + n;
            if (s >= places.owner.size() || places.owner[s] == 0 || places.owner[s] == two_owners)
                broken("a written sector that is not one directory's alone");
            std::size_t at = static_cast<std::size_t>(s) * sector_size;
            std::size_t length = std::min(sector_size, disk_now.size() - at);
            auto data = t.data.begin() + static_cast<long>(std::size_t{n} * sector_size);
            auto now = disk_now.begin() + static_cast<long>(at);
            if (before_the_fault && std::equal(now, now + static_cast<long>(length), data))
                broken("a sector written that the run did not change");
            std::copy_n(data, length, now);
        }
    }
}

// Whether DIR's words name the directory of the given names (whole) or one on the way to it:
// unknown where a word or a name is not plain ASCII, whose case the volume's up-case table
// says, or where a name holds a separator.
ORACLE Known exfat_dir_names(const std::vector<std::string>& words, const std::vector<std::string>& names, bool whole)
{
    if (words.size() > names.size() || (whole && words.size() != names.size()))
        return Known::no;
    Known known = Known::yes;
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool plain = plain_ascii(words[i]) && plain_ascii(names[i]) && names[i].find_first_of("/\\") == std::string::npos;
        known = both(known, !plain ? Known::unknown : same_ascii_name(words[i], names[i]) ? Known::yes : Known::no);
    }
    return known;
}

ORACLE Known exfat_chosen(const FuzzInput& input, const std::vector<std::string>& names)
{
    std::vector<std::string> words = dir_words(input.dir);
    switch (input.selection) {
    case SelectionKind::none:
        return Known::yes;
    case SelectionKind::only:
        return exfat_dir_names(words, names, true);
    case SelectionKind::below:
        return exfat_dir_names(words, names, false);
    case SelectionKind::skip:
        return negated(exfat_dir_names(words, names, true));
    case SelectionKind::skip_below:
        return negated(exfat_dir_names(words, names, false));
    }
    return Known::unknown;
}

// A completed run, judged by the tests' support, each directory as the selection chooses it.
// Two directories of one path the check cannot tell apart: such a volume is judged by its
// writes alone.
ORACLE void check_exfat_completed(const FuzzInput& input, const ExfatPlaces& places, const Bytes& after)
{
    if (!places.tree.faults.empty())
        broken(("a completed run on a volume whose tree is damaged: " + places.tree.faults.front()).c_str());
    std::map<std::string, testing_support::ExfatOutcome> outcomes;
    for (const testing_support::ExfatDirectoryRegion& d : places.tree.directories) {
        Known chosen_here = exfat_chosen(input, d.names);
        testing_support::ExfatOutcome outcome = chosen_here == Known::yes ? testing_support::ExfatOutcome::compacted
                                                : chosen_here == Known::no ? testing_support::ExfatOutcome::unchanged
                                                                           : testing_support::ExfatOutcome::either;
        if (!outcomes.emplace(d.path, outcome).second)
            return;
    }
    std::vector<std::string> faults = testing_support::exfat_compaction_faults(input.image, after, outcomes);
    for (const std::string& fault : faults)
        std::fprintf(stderr, "%s\n", fault.c_str());
    if (!faults.empty())
        broken("the run's result is not the compaction of the volume");
}

// ---- The undo file --------------------------------------------------------------------------

void save_volume_file(const Bytes& image)
{
    std::ofstream out(volume_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    if (!out)
        broken("the volume file cannot be written");
}

// The undo file the run made, played back on the image the run left: the image as it was.
void check_undo_restores(const Bytes& before, const Bytes& after, std::size_t sector_size)
{
    set_disk(after, sector_size);
    int status = one_run({"--undo", undo_path(), volume_path()});
    std::string out = testing_support::console_captured();
    if (std::getenv("FUZZ_SHOW_OUTPUT") != nullptr)
        std::fprintf(stderr, "undo: status %d\n%s\n", status, out.c_str());
    if (status != 0 || !contains_any(out, {tessel::undo_complete_format, tessel::undo_complete_one_format}))
        broken("the undo file made by the run is refused");
    if (disk_stand_in::disk().image != before)
        broken("the undo file does not put the image back");
}

// libFuzzer's hang timer also breaks into a system call the run is in, which the layer then
// retries: a path that shows as new coverage by chance, so that two runs with one seed would
// differ. Its handler, set by the time the first input runs, is made to let the call go on.
void restart_calls_after_alarms()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    struct sigaction action{};
    if (::sigaction(SIGALRM, nullptr, &action) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN) {
        action.sa_flags |= SA_RESTART;
        ::sigaction(SIGALRM, &action, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    testing_support::begin_console_capture();
    // libFuzzer's hang timer and its handlers are its own: a run held them, and an alarm that
    // came during a directory write ended the run as interrupted.
    dos::never_hold_signals_for_test(true);
    // Only the undo file the input asks for is made.
    ::unsetenv("TESSEL_UNDO_DIR");
    make_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    restart_calls_after_alarms();
    FuzzInput input;
    if (!read_input(data, size, input))
        return 0;
    const Bytes& image = input.image;
    std::size_t sector_size = fuzz_volume::platform_sector_size(image);

    std::filesystem::remove(undo_path());
    if (input.undo)
        save_volume_file(image);
    set_disk(image, sector_size);
    disk_stand_in::RecordingDisk& d = disk_stand_in::disk();
    d.failing_write = input.failing_write;
    d.failing_bytes = input.failing_half_sectors * sector_size / 2;
    d.failing_flush = input.failing_flush ? 1 : 0;
    int status = one_run(command_words(input, input.undo));
    disk_stand_in::RecordingDisk faulty = disk_stand_in::disk();
    std::string out = testing_support::console_captured();
    // When reproducing a finding, the screen of the run helps.
    if (std::getenv("FUZZ_SHOW_OUTPUT") != nullptr)
        std::fprintf(stderr, "status %d\n%s\n", status, out.c_str());

    bool exfat = fuzz_volume::is_exfat(image);
    Geometry g = fuzz_volume::read_geometry(image, input.any_fat);
    if (exfat)
        g = Geometry{.sector_size = sector_size};
    bool write_failed = check_writes(g, faulty, input.failing_write, input.any_fat, exfat, image.size());
    bool flush_failed = faulty.failing_flush != 0 && faulty.flushes >= faulty.failing_flush;
    check_end(status, out, write_failed, input.selection != SelectionKind::none);
    if (faulty.image.size() != image.size())
        broken("the image changed size");
    bool refused = status != 0 && !write_failed && !flush_failed;
    if ((refused || tree_refused(out)) && faulty.image != image)
        broken("a refused run changed the image");
    if (refused && std::any_of(faulty.transfers.begin(), faulty.transfers.end(),
                               [](const disk_stand_in::Transfer& t) { return t.write; }))
        broken("a refused run wrote");

    // The directories, and what a failed write may leave of them: as the run that did not fail
    // wrote them.
    Tree tree;
    if (exfat) {
        ExfatPlaces places = exfat_places(image, sector_size);
        check_exfat_writes(places, image, faulty, input.failing_write, sector_size);
        if (status == 0)
            check_exfat_completed(input, places, faulty.image);
        tree = std::move(places.sectors);
    } else {
        tree = fuzz_volume::walk_tree(g, image);
        check_owned_writes(g, tree, faulty);
        if (status == 0)
            check_completed(input, g, tree, faulty.image);
    }
    if (write_failed) {
        set_disk(image, sector_size);
        one_run(command_words(input, false));
        check_none_torn(g, tree, image, disk_stand_in::disk().transfers, faulty.image);
    }
    if (input.undo && std::filesystem::exists(undo_path()))
        check_undo_restores(image, faulty.image, sector_size);
    return 0;
}
