// exFAT volumes from the real tools: mkfs.exfat on an image file, or on a loop device of 512- or
// 4096-byte sectors, and a tree written onto one through the FUSE exFAT driver (as root, where
// the machine has loop devices and FUSE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// mkfs.exfat on a sparse image file of `megabytes`, with clusters of `cluster_bytes`.
void format_exfat_image(const std::string& path, unsigned megabytes, unsigned cluster_bytes, const std::string& label = "");

// Why this machine cannot attach a loop device and mount exFAT through FUSE; empty when it can.
std::string exfat_mount_unavailable();

// A loop device over an image file, with sectors of the given size; detached when it goes.
// `device` stays empty, and `error` says why, when losetup failed.
struct LoopDevice {
    std::string device;
    std::string error;
    LoopDevice(const std::string& image, unsigned sector_size);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
};

// The exFAT volume on a device mounted through the FUSE driver at `dir`; unmounted when it goes
// (or by unmount, which reports a failure).
struct FuseMount {
    std::string dir;
    std::string error;
    FuseMount(const std::string& device, const std::string& dir);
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

}  // namespace testing_support
