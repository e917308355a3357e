// The forms a directory takes on the volumes the run takes: FAT's 32-byte slots with their
// long-name sets, and exFAT's entry sets.
#pragma once

#include <cstdint>

namespace tessel {

enum class DirectoryFormat : std::uint8_t { fat, exfat };

}  // namespace tessel
