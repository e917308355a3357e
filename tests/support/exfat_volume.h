// exFAT volumes from the real tools: mkfs.exfat on an image file, or on a loop device of 512- or
// 4096-byte sectors, and a tree written onto one through the FUSE exFAT driver (as root, where
// the machine has loop devices and FUSE).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// mkfs.exfat on a sparse image file of `megabytes`, with clusters of `cluster_bytes`.
void format_exfat_image(const std::string& path, unsigned megabytes, unsigned cluster_bytes, const std::string& label = "");

// Why this machine cannot attach a loop device and mount exFAT through FUSE; empty when it can.
std::string exfat_mount_unavailable();

// A loop device over an image file from byte `offset` on, with sectors of the given size;
// detached when it goes, and only gone once the kernel has let the image go. `device` stays
// empty, and `error` says why, when losetup failed.
struct LoopDevice {
    std::string device;
    std::string error;
    std::string image;
    LoopDevice(const std::string& image, unsigned sector_size, std::uint64_t offset = 0);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
};

// The exFAT volume on a device mounted through the FUSE driver at `dir`; unmounted when it goes
// (or by unmount, which reports a failure). Read only, the driver writes nothing, not even the
// times files were read at.
struct FuseMount {
    std::string dir;
    std::string error;
    FuseMount(const std::string& device, const std::string& dir, bool read_only = false);
    ~FuseMount();
    void unmount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
};

// mkfs.exfat on a device (a loop device of 4096-byte sectors gives a volume of them).
void format_exfat_device(const std::string& device, unsigned cluster_bytes);

// A tree written into a mounted volume: long and non-ASCII names, nested directories, two
// large directories with a third of their files deleted (one grown between files' clusters,
// so fragmented, the other of empty files), deletions in the root and a removed directory.
// What stays, as paths below the root, each with its contents ("<dir>" for a directory).
std::vector<std::pair<std::string, std::string>> fill_exfat_tree(const std::string& root);

// A volume the real tools make and fill: its sectors (512 from the image file, 4096 from a loop
// device of them), clusters and size; on the whole image, or in the one partition of a master
// boot record from a sector on, as on a card.
struct ExfatVolumeShape {
    const char* name;
    unsigned sector_size;
    unsigned cluster_bytes;
    unsigned megabytes;
    std::uint32_t partition_start = 0;  // in sectors of 512 bytes; 0: no partition table
    std::uint64_t volume_offset() const { return std::uint64_t{partition_start} * 512; }
};
void PrintTo(const ExfatVolumeShape& shape, std::ostream* os);

// Clusters from 512 bytes to 1 MB on sectors of 512 and 4096 bytes, each volume small.
inline constexpr ExfatVolumeShape exfat_volume_shapes[] = {
    {"Sectors512Cluster512", 512, 512, 8},          {"Sectors512Cluster4K", 512, 4096, 16},
    {"Sectors512Cluster32K", 512, 32768, 32},       {"Sectors512Cluster1M", 512, 1 << 20, 96},
    {"Sectors4096Cluster4K", 4096, 4096, 16},       {"Sectors4096Cluster128K", 4096, 128 << 10, 48},
};

// A card's layout: the volume in a partition from sector 2048.
inline constexpr ExfatVolumeShape exfat_partitioned_shape{"InAPartition", 512, 4096, 16, 2048};
// The bytes of an image the shape's volume takes, from its partition's start on.
std::vector<std::uint8_t> exfat_volume_bytes(const std::vector<std::uint8_t>& image, const ExfatVolumeShape& shape);

// What a tree holds, path by path below its root (UTF-8): a directory, or a file by its length
// and the checksum of its contents.
struct ExfatTreeItem {
    std::string path;
    bool directory = false;
    std::uint64_t length = 0;
    std::uint64_t checksum = 0;
};
std::uint64_t contents_checksum(const std::string& bytes);

// A tree written into a mounted volume whose clusters are `cluster_bytes`: long names (up to
// exFAT's 255 units) and non-ASCII ones (accents, Greek, Japanese, a pair of surrogates), nested
// directories, a large one of two and a half clusters grown alone (so contiguous) and two grown
// by turns (so that their clusters interleave where each needs more than one, up to clusters of
// 128 KB), files of contents up to a few clusters, an empty directory and one emptied; at the
// end a third of the files deleted and two directories removed, so that deleted sets stand
// before live ones in most directories. What stays, sorted by path.
std::vector<ExfatTreeItem> fill_exfat_volume(const std::string& root, unsigned cluster_bytes);

// A volume image of the shape made at `image`, filled through the driver mounted at `mount_dir`,
// unmounted and detached again. `unavailable` says why not where the machine cannot mount.
struct MadeExfatVolume {
    std::vector<ExfatTreeItem> tree;
    std::string unavailable;
};
MadeExfatVolume make_exfat_volume(const std::string& image, const std::string& mount_dir, const ExfatVolumeShape& shape);

// The image's volume mounted again, read only, at `mount_dir` through a loop device of its
// shape: how its tree differs from `tree`, a line each (a path missing, more, or of other
// contents); none when it is the same.
std::vector<std::string> exfat_tree_differences(const std::string& image, const ExfatVolumeShape& shape,
                                                const std::string& mount_dir, const std::vector<ExfatTreeItem>& tree);

}  // namespace testing_support
