// Absolute disk access on the drive table.
#include "dos/disk.h"

namespace dos {

bool reset_disks()
{
    return true;
}

int count_drives()
{
    return 5;
}

DiskOutcome absolute_read(unsigned, std::uint16_t, std::uint16_t, std::span<std::uint8_t>)
{
    return {true, disk_unknown_unit};
}

DiskOutcome absolute_write(unsigned, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>)
{
    return {true, disk_unknown_unit};
}

bool close_disks()
{
    return true;
}

}  // namespace dos
