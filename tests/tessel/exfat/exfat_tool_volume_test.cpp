// Volumes mkfs.exfat made, and trees the FUSE exFAT driver wrote, read with tessel's exFAT
// pieces: the boot region, the root's tables, every directory's chain, sets and names, and the
// compaction, whose result fsck.exfat finds clean and the driver reads back file for file; and
// every cluster in use held by one directory, file or table, each file's clusters its contents.
#include "tessel/directory/exfat_directory.h"
#include "tessel/directory/exfat_entries.h"
#include "tessel/directory/exfat_names.h"
#include "tessel/volume/exfat_boot.h"
#include "tessel/volume/exfat_chain.h"
#include "tessel/volume/exfat_upcase.h"

#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/workspace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

using namespace testing_support;
using tessel::ExfatSetFault;

// Turns the names the test recorded into the UTF-16 units that exFAT entries hold. The input must
// be well-formed UTF-8: the lead byte alone decides how many bytes are read after it.
std::u16string utf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow: 0x41 none, 0xC3 one, 0xE6 two, 0xF0 three.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask drops the length bits of the lead byte. For C3 A9 it is 0x1F and leaves 3, and
        // the next byte adds its six low bits: 3 << 6 | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (c >= 0x10000) {
            // A character past sixteen bits becomes a surrogate pair. 0x1F600 less 0x10000 is
            // 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// A view into the image's own bytes, not a copy: the image must outlive it, and the range must lie
// inside the image.
std::span<const std::uint8_t> sectors(const ExfatImage& image, std::size_t first, std::size_t count)
{
    return std::span(image.bytes).subspan(first * exfat_sector_bytes(image), count * exfat_sector_bytes(image));
}

// The active FAT and the allocation bitmap of a volume a tool made.
struct Tables {
    tessel::ExfatLayout layout;
    // This views the image the tables were read from, which must stay alive and keep its buffer;
    // the bitmap below is a copy of its own.
    std::span<const std::uint8_t> fat;
    std::vector<std::uint8_t> bitmap;
};

Tables tables_of(const ExfatImage& image)
{
    Tables t;
    t.layout = tessel::read_exfat_layout(sectors(image, 0, 1));
    t.fat = sectors(image, t.layout.FatOffset, t.layout.FatLength);
    // The root's bytes come through the test support's own chain, so finding the bitmap does not
    // depend on the tessel chain code that is checked with it later.
    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    auto bitmap = tessel::exfat_root_table(root, tessel::read_exfat_entries(root), tessel::exfat_allocation_bitmap);
    // A root that names no bitmap leaves it empty here. Reporting that is left to
    // expect_sound_boot_and_root.
    if (bitmap) {
        t.bitmap = exfat_directory_bytes(image, exfat_chain_from(image, bitmap->first_cluster));
        // The clusters are read whole, so the tail after the bitmap's stated length is cut off.
        t.bitmap.resize(bitmap->data_length);
    }
    return t;
}

// The boot region and the root's tables as every sound volume has them; the up-case table back.
tessel::UpcaseTable expect_sound_boot_and_root(const ExfatImage& image)
{
    std::span<const std::uint8_t> boot = sectors(image, 0, 1);
    EXPECT_TRUE(tessel::is_exfat_boot_sector(boot));
    tessel::ExfatLayout layout = tessel::read_exfat_layout(boot);
    EXPECT_EQ(tessel::check_exfat_layout(layout), tessel::ExfatLayoutFault::none);
    // VolumeLength counts sectors, so the product must come out as the whole image, with nothing
    // left over behind the volume.
    EXPECT_EQ(layout.VolumeLength * exfat_sector_bytes(image), image.bytes.size());
    EXPECT_FALSE(tessel::exfat_volume_dirty(layout));
    EXPECT_FALSE(tessel::exfat_media_failure(layout));
    auto bps = static_cast<std::uint32_t>(exfat_sector_bytes(image));
    // The boot region is twelve sectors long and stands twice, at sector 0 and as a backup at
    // sector 12. Each copy has to match its own checksum.
    EXPECT_TRUE(tessel::exfat_boot_checksum_matches(sectors(image, 0, 12), bps));
    EXPECT_TRUE(tessel::exfat_boot_checksum_matches(sectors(image, 12, 12), bps));

    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(root);
    EXPECT_EQ(entries.problem.fault, ExfatSetFault::none) << "at entry " << entries.problem.entry;
    auto bitmap = tessel::exfat_root_table(root, entries, tessel::exfat_allocation_bitmap);
    auto upcase = tessel::exfat_root_table(root, entries, tessel::exfat_upcase_table);
    // ASSERT cannot be used in a function that returns a value, so the failure is added by hand.
    // The return keeps the lines below from reading an empty optional, and the caller gets an
    // empty table.
    if (!bitmap || !upcase) {
        ADD_FAILURE() << "the root names no bitmap or up-case table";
        return {};
    }
    // One bit for each cluster, rounded up to whole bytes: 8001 clusters need 1001 bytes.
    EXPECT_EQ(bitmap->data_length, (layout.ClusterCount + 7) / 8);
    Chain table_clusters = exfat_chain_from(image, upcase->first_cluster);
    std::vector<std::uint8_t> table = exfat_directory_bytes(image, table_clusters);
    EXPECT_GE(table.size(), upcase->data_length);
    // The checksum is taken over the table alone, so the rest of its last cluster must go before
    // the table is read.
    table.resize(upcase->data_length);
    tessel::UpcaseRead read = tessel::read_upcase_table(table, upcase->table_checksum);
    EXPECT_EQ(read.fault, tessel::UpcaseFault::none);

    Tables tables = tables_of(image);
    // The root has no entry that gives its length or clusters, so its chain is followed from the
    // layout and the FAT, then compared with the one the test support followed.
    tessel::ExfatChain root_chain = tessel::exfat_root_chain(tables.layout, tables.fat, tables.bitmap);
    EXPECT_EQ(root_chain.fault, tessel::ExfatChainFault::none) << "at cluster " << root_chain.at;
    EXPECT_EQ(root_chain.clusters, image.root);
    return read.table;
}

// A volume as mkfs.exfat leaves it, with no files added; this needs no mount, so these cases are
// never skipped for want of one.
struct FormattedCase {
    const char* name;
    unsigned megabytes;
    unsigned cluster_bytes;
};

// GoogleTest finds this by the argument's type and shows the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const FormattedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MkfsExfatVolume : public ::testing::TestWithParam<FormattedCase> {};

TEST_P(MkfsExfatVolume, BootRegionAndRootRead)
{
    Workspace space;
    std::string path = space.path("volume.img");
    format_exfat_image(path, GetParam().megabytes, GetParam().cluster_bytes, "CARD");
    ExfatImage image = read_exfat_image(load_file_bytes(path));
    EXPECT_EQ(exfat_cluster_bytes(image), GetParam().cluster_bytes);
    tessel::UpcaseTable table = expect_sound_boot_and_root(image);
    // Three questions to the volume's own table: ASCII letters, letters beyond ASCII, and last a
    // pair that differs in one letter, which a comparison that always agreed would fail.
    EXPECT_TRUE(tessel::same_name_ignoring_case(table, u"readme.txt", u"README.TXT"));
    EXPECT_TRUE(tessel::same_name_ignoring_case(table, u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    EXPECT_FALSE(tessel::same_name_ignoring_case(table, u"readme.txt", u"README.TXU"));
}

// The cluster sizes run from a single 512-byte sector to 1 MB. The case names become part of the
// test names, so they must differ and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ClusterSizes, MkfsExfatVolume,
                         ::testing::Values(FormattedCase{"Cluster512", 8, 512}, FormattedCase{"Cluster4K", 16, 4096},
                                           FormattedCase{"Cluster32K", 32, 32768},
                                           FormattedCase{"Cluster1M", 64, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FilledCase {
    const char* name;
    unsigned sector_size;
    unsigned cluster_bytes;
    unsigned megabytes;
};

void PrintTo(const FilledCase& c, std::ostream* os)
{
    *os << c.name;
}

// A directory of the volume: its path, clusters and image.
struct FoundDirectory {
    // Relative to the root and parted by slashes, with the root itself as the empty string. The
    // test looks up its record of made directories by this same form.
    std::string path;
    Chain clusters;
    std::vector<std::uint8_t> bytes;
    // Only the names of file sets, in the order of their entries; the root's other sets, such as
    // its tables, are left out.
    std::vector<std::u16string> names;
};

std::string utf8(const std::u16string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        // A high surrogate is joined with the unit after it, which the loop then steps over: D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
            out += static_cast<char>((0xF00 >> extra) | (c >> (6 * extra)));
            for (int k = extra - 1; k >= 0; --k)
                out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
        }
    }
    return out;
}

// Every directory from the root down, depth first, each read and checked; its clusters as
// tessel finds them are the ones the test follows itself.
void walk(const ExfatImage& image, const Tables& tables, const std::string& path, const Chain& clusters,
          std::vector<FoundDirectory>& found)
{
    FoundDirectory dir{path, clusters, exfat_directory_bytes(image, clusters), {}};
    tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(dir.bytes);
    EXPECT_EQ(entries.problem.fault, ExfatSetFault::none) << path << " at entry " << entries.problem.entry;
    for (const tessel::ExfatEntrySet& set : entries.sets)
        if (set.type == tessel::exfat_file)
            dir.names.push_back(tessel::exfat_set_name(dir.bytes, set));
    // The directory goes in before its children, which makes the order depth first. It is a copy,
    // so the recursion may grow the vector while dir is still being read here.
    found.push_back(dir);
    for (const tessel::ExfatSubdirectory& sub : tessel::exfat_subdirectories(dir.bytes, entries)) {
        std::string name = utf8(tessel::exfat_set_name(dir.bytes, entries.sets[sub.set]));
        Chain sub_clusters = exfat_stream_clusters(image, sub.stream.first_cluster, sub.stream.data_length, sub.stream.no_fat_chain);
        // A directory's length must be a whole number of clusters, with no part of its last one
        // left out.
        EXPECT_EQ(sub_clusters.size() * exfat_cluster_bytes(image), sub.stream.data_length) << name;
        // tessel follows the same stream with the FAT and the bitmap at hand; the fault and the
        // clusters are checked apart, so a failure tells which of the two went wrong.
        tessel::ExfatChain chain = tessel::exfat_directory_chain(tables.layout, tables.fat, tables.bitmap, sub.stream);
        EXPECT_EQ(chain.fault, tessel::ExfatChainFault::none) << name << " at cluster " << chain.at;
        EXPECT_EQ(chain.clusters, sub_clusters) << name;
        walk(image, tables, path.empty() ? name : path + "/" + name, sub_clusters, found);
    }
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The volume made at path (4096-byte sectors come from the loop device: the volume is made
// again on it) and filled through the driver; why not, where the machine cannot.
std::string make_filled_volume(const FilledCase& c, Workspace& space, const std::string& path,
                               std::vector<std::pair<std::string, std::string>>& kept)
{
    // Asked first, before any image is made, so a machine that cannot mount gives its reason at
    // once.
    if (std::string reason = exfat_mount_unavailable(); !reason.empty())
        return reason;
    format_exfat_image(path, c.megabytes, c.cluster_bytes);
    // The loop device is declared before the mount and so is destroyed after it: the mount never
    // outlasts the device it stands on.
    LoopDevice loop(path, c.sector_size);
    if (loop.device.empty())
        return loop.error;
    // The first format was made on the plain image file. With other sectors than 512 bytes it is
    // done again on the device, which reports the wanted sector size.
    if (c.sector_size != 512)
        format_exfat_device(loop.device, c.cluster_bytes);
    FuseMount mount(loop.device, space.path("mnt"));
    if (mount.dir.empty())
        return mount.error;
    kept = fill_exfat_tree(mount.dir);
    // The volume is unmounted before the function returns, because the tests load the image file
    // directly and need all that the driver wrote to be in it.
    mount.unmount();
    return {};
}

// Each case's volume, made and filled before the test, which is skipped where it cannot be.
class FilledExfatVolume : public ::testing::TestWithParam<FilledCase> {
protected:
    // A skip in SetUp keeps the test body from running, so the tests can count on a filled volume
    // and a full record in kept.
    void SetUp() override
    {
        if (std::string reason = make_filled_volume(GetParam(), space, path, kept); !reason.empty())
            GTEST_SKIP() << reason;
    }
    // The workspace must stay declared before path, since members are initialised in this order
    // and path asks it for its place.
    Workspace space;
    std::string path = space.path("volume.img");
    std::vector<std::pair<std::string, std::string>> kept;
};

TEST_P(FilledExfatVolume, DirectoriesReadAndCompact)
{
    const FilledCase& c = GetParam();
    ExfatImage image = read_exfat_image(load_file_bytes(path));
    ASSERT_EQ(exfat_sector_bytes(image), c.sector_size);
    ASSERT_EQ(exfat_cluster_bytes(image), c.cluster_bytes);
    // The returned up-case table is not needed here; the call is for its checks, which come before
    // the directories are walked from the same root.
    expect_sound_boot_and_root(image);

    std::vector<FoundDirectory> found;
    walk(image, tables_of(image), "", image.root, found);
    // Each directory holds its children in the order they were made: the deletions came last.
    std::map<std::string, std::vector<std::u16string>> made;
    // The root gets a list even if nothing was made in it, as each directory does below. Without
    // these empty lists the count of directories would not agree with what walk finds.
    made[""];
    for (const auto& [p, contents] : kept) {
        std::size_t slash = p.rfind('/');
        // "a/b/c.txt" goes to the list of "a/b" as "c.txt". With no slash the position is npos,
        // and npos + 1 wraps to 0, so the whole path is taken as the name.
        made[slash == std::string::npos ? "" : p.substr(0, slash)].push_back(utf16(p.substr(slash + 1)));
        if (contents == "<dir>")
            made[p];
    }
    ASSERT_EQ(found.size(), made.size());
    for (const FoundDirectory& dir : found)
        EXPECT_EQ(dir.names, made[dir.path]) << "in /" << dir.path;

    // The builder's name hashes and name entries are the driver's.
    for (const FoundDirectory& dir : found) {
        tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(dir.bytes);
        for (const tessel::ExfatEntrySet& set : entries.sets) {
            if (set.type != tessel::exfat_file)
                continue;
            std::u16string name = tessel::exfat_set_name(dir.bytes, set);
            // Only the name matters in this set: the attributes, cluster and length given here are
            // fillers, so the comparisons below keep to the fields that depend on the name alone.
            std::vector<ExfatEntry> built = exfat_file_set(name, exfat_attr_archive, 0, 0, false);
            auto stream = std::span(dir.bytes).subspan((set.first + 1) * 32, 32);
            // Entry 1 of a set is the stream extension, and its bytes 4 and 5 hold the name hash,
            // low byte first. Its other fields, such as the length and first cluster, differ from
            // file to file.
            EXPECT_EQ(stream[4] | stream[5] << 8, built[1][4] | built[1][5] << 8) << utf8(name);
            // From entry 2 on the set holds nothing but the name, so all 32 bytes of each entry
            // must agree.
            for (std::size_t k = 2; k < built.size(); ++k) {
                auto entry = std::span(dir.bytes).subspan((set.first + k) * 32, 32);
                EXPECT_TRUE(std::equal(entry.begin(), entry.end(), built[k].begin())) << utf8(name) << " entry " << k;
            }
        }
    }

    // Compacted in memory: the sets in use in their order, byte for byte, nothing deleted left.
    bool any_changed = false;
    for (FoundDirectory& dir : found) {
        tessel::ExfatDirectoryEntries before = tessel::read_exfat_entries(dir.bytes);
        // Compaction works on a copy; the bytes as read stay in dir.bytes, to which the positions
        // in before belong.
        std::vector<std::uint8_t> compacted = dir.bytes;
        // The call stands left of the || on purpose. The other way round, the first directory that
        // changed would keep all later ones from being compacted.
        any_changed = tessel::compact_exfat_entries(compacted, before) || any_changed;
        tessel::ExfatDirectoryEntries after = tessel::read_exfat_entries(compacted);
        ASSERT_EQ(after.problem.fault, ExfatSetFault::none) << dir.path;
        // The loop below takes both lists by one index, so their sizes must agree before it
        // starts.
        ASSERT_EQ(after.sets.size(), before.sets.size()) << dir.path;
        EXPECT_EQ(after.deleted, 0u) << dir.path;
        for (std::size_t i = 0; i < before.sets.size(); ++i) {
            // Sets are compared where each now stands: one of 3 entries moved from entry 7 to
            // entry 4 is bytes 224 to 319 before and 128 to 223 after.
            auto was = std::span(dir.bytes).subspan(before.sets[i].first * 32, before.sets[i].entries * 32);
            auto now = std::span(compacted).subspan(after.sets[i].first * 32, after.sets[i].entries * 32);
            EXPECT_TRUE(std::equal(was.begin(), was.end(), now.begin(), now.end())) << dir.path << " set " << i;
        }
        // The result goes back into the clusters the directory already had, so neither the FAT nor
        // the bitmap nor the parent's entry has to change.
        put_exfat_directory_bytes(image, dir.clusters, compacted);
    }
    // Without this the test would also pass with a compaction that did nothing, on a volume with
    // nothing to compact.
    EXPECT_TRUE(any_changed);
    save_exfat_image(image, path);
    // fsck.exfat runs before the volume is mounted again, so it judges what the compaction left
    // and not what the driver may write.
    expect_fsck_exfat_clean(path);

    // The driver reads the compacted volume file for file.
    LoopDevice loop(path, c.sector_size);
    // A failure and no skip: SetUp has already attached and mounted this volume on the same
    // machine.
    ASSERT_FALSE(loop.device.empty()) << loop.error;
    FuseMount mount(loop.device, space.path("mnt"));
    ASSERT_FALSE(mount.dir.empty()) << mount.error;
    for (const auto& [p, contents] : kept) {
        std::filesystem::path on_volume = std::filesystem::path(mount.dir) / p;
        if (contents == "<dir>")
            EXPECT_TRUE(std::filesystem::is_directory(on_volume)) << p;
        else
            EXPECT_EQ(read_text(on_volume), contents) << p;
    }
    // The loop above finds what is missing or changed. The count finds what is too many, as kept
    // lists directories as well as files and the iterator leaves out the mount's own root.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(mount.dir))
        ++entries;
    EXPECT_EQ(entries, kept.size());
}

// Who holds each cluster, as the check before the first write will keep it: every directory's
// chain and every entry's clusters, from the root down.
struct Ledger {
    // The ledger only refers to the image and the tables, so both must outlive it.
    const ExfatImage& image;
    const Tables& tables;
    std::map<std::string, std::string> contents;  // by path from the root, as the screens show it
    // Indexed by cluster number as the volume counts them, from 2 on; places 0 and 1 stay unused.
    // An empty string means that nobody has claimed the cluster.
    std::vector<std::string> owner;               // per cluster: the path of its holder
    std::size_t files = 0;
};

// A cluster claimed twice is reported with its number and both holders, and the later one takes
// its place. A number outside the volume ends only this call, before the vector is touched.
void claim(Ledger& ledger, std::uint32_t cluster, const std::string& by)
{
    ASSERT_LT(cluster, ledger.owner.size()) << by;
    EXPECT_EQ(ledger.owner[cluster], "") << "cluster " << cluster << " of " << by;
    ledger.owner[cluster] = by;
}

// Claims a directory's own clusters, then those of each entry in it, and calls itself for
// subdirectories. names is the path so far, one name pushed and popped around each entry; the
// ASSERTs stand before the first push, so the caller gets it back unchanged.
void account_directory(Ledger& ledger, std::vector<std::u16string>& names, const tessel::ExfatDirectoryClusters& dir)
{
    std::string path = tessel::exfat_path(names, true);
    ASSERT_EQ(dir.chain.fault, tessel::ExfatChainFault::none) << path << " at cluster " << dir.chain.at;
    ASSERT_EQ(dir.cluster_sectors.size(), dir.chain.clusters.size()) << path;
    for (std::uint32_t cluster : dir.chain.clusters)
        claim(ledger, cluster, path);
    std::vector<std::uint8_t> bytes = exfat_directory_bytes(ledger.image, dir.chain.clusters);
    tessel::ExfatDirectoryEntries entries = tessel::read_exfat_entries(bytes);
    std::vector<tessel::ExfatChildDirectory> children = tessel::exfat_compacted_subdirectories(bytes, entries);
    // Counts the subdirectories met so far. The holders and the list of children come from two
    // functions, and both must name the directories in the same order.
    std::size_t child = 0;
    for (const tessel::ExfatHolder& holder : tessel::exfat_cluster_holders(bytes, entries)) {
        names.push_back(holder.name);
        std::string held_by = tessel::exfat_path(names, true);
        if (holder.directory) {
            EXPECT_LT(child, children.size()) << held_by;
            // at() throws if there are fewer children than directory holders, where plain indexing
            // would read past the end.
            EXPECT_EQ(children.at(child++).name, holder.name);
            account_directory(ledger, names, tessel::exfat_directory_clusters(ledger.tables.layout, ledger.tables.fat,
                                                                              ledger.tables.bitmap, holder.stream));
        } else {
            tessel::ExfatData data = tessel::exfat_data_clusters(ledger.tables.layout, ledger.tables.fat, holder.stream);
            EXPECT_EQ(data.fault, tessel::ExfatChainFault::none) << held_by << " at cluster " << data.at;
            std::vector<std::uint8_t> held;
            for (const tessel::ExfatExtent& extent : data.extents)
                for (std::uint32_t k = 0; k < extent.count; ++k) {
                    // An extent is a run of neighbouring clusters: first 5 and count 3 claims 5, 6
                    // and 7. The bytes are gathered in the same order, which is the order of the
                    // file's contents.
                    claim(ledger, extent.first + k, held_by);
                    std::vector<std::uint8_t> one = exfat_directory_bytes(ledger.image, {extent.first + k});
                    held.insert(held.end(), one.begin(), one.end());
                }
            // Whole clusters were gathered, so there may be more bytes than the length says, but
            // never fewer.
            EXPECT_GE(held.size(), holder.stream.data_length) << held_by;
            // Holders of another type, the root's tables, have claimed their clusters above but
            // are no files: they are neither counted nor compared with the record.
            if (holder.type == tessel::exfat_stream_extension) {
                ++ledger.files;
                // Cut to the valid length, which drops the unused end of the last cluster. A file
                // the record does not know is compared with an empty text, as the map adds one.
                held.resize(holder.stream.valid_data_length);
                EXPECT_EQ(std::string(held.begin(), held.end()), ledger.contents[held_by]) << held_by;
            }
        }
        names.pop_back();
    }
    // A child left over would be a directory that no holder led to, whose clusters were then never
    // claimed.
    EXPECT_EQ(child, children.size()) << path;
}

// Every cluster the bitmap calls in use is held by one directory, file or table, and none is
// held by two: the ledger's account of a sound volume.
TEST_P(FilledExfatVolume, EveryClusterInUseHeldOnce)
{
    ExfatImage image = read_exfat_image(load_file_bytes(path));
    Tables tables = tables_of(image);
    // Two more than the cluster count, because numbering starts at 2: a volume of 100 clusters has
    // numbers 2 to 101.
    Ledger ledger{image, tables, {}, std::vector<std::string>(tables.layout.ClusterCount + 2), 0};
    std::size_t files = 0;
    for (const auto& [p, text] : kept) {
        std::string shown = "\\" + p;
        // The record is keyed as exfat_path writes paths, so "a/b.txt" becomes "\a\b.txt".
        std::ranges::replace(shown, '/', '\\');
        ledger.contents[shown] = text;
        files += text != "<dir>" && !text.empty();  // an empty file holds no cluster
    }
    std::vector<std::u16string> names;
    account_directory(ledger, names, tessel::exfat_root_clusters(tables.layout, tables.fat, tables.bitmap));
    // Contents are compared only for files the walk reached, so the count is what shows a recorded
    // file that it missed.
    EXPECT_EQ(ledger.files, files);
    // Checked both ways: a cluster marked in use that nobody holds fails, and so does one that is
    // held but marked free.
    for (std::uint32_t cluster = 2; cluster < ledger.owner.size(); ++cluster)
        EXPECT_EQ(ledger.owner[cluster] != "", tessel::exfat_cluster_in_use(tables.bitmap, cluster))
            << "cluster " << cluster << " held by '" << ledger.owner[cluster] << "'";
}

// The cases with 4096-byte sectors take the second format on the loop device. One case has
// clusters as small as a sector for each sector size, and the others have clusters of many
// sectors.
INSTANTIATE_TEST_SUITE_P(SectorAndClusterSizes, FilledExfatVolume,
                         ::testing::Values(FilledCase{"Sectors512Cluster512", 512, 512, 16},
                                           FilledCase{"Sectors512Cluster4K", 512, 4096, 32},
                                           FilledCase{"Sectors512Cluster1M", 512, 1 << 20, 160},
                                           FilledCase{"Sectors4096Cluster4K", 4096, 4096, 32},
                                           FilledCase{"Sectors4096Cluster128K", 4096, 128 << 10, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
