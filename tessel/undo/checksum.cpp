// CRC-32, reflected, polynomial 0xEDB88320, eight bytes a step (slicing by eight): the undo file
// checksums every sector the run may write, some megabytes on a large volume.
#include "tessel/undo/checksum.h"

#include "tessel/volume/little_endian.h"

#include <array>

namespace tessel {
namespace {

constexpr std::uint32_t polynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_tables()
{
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr CrcTables crc_tables = make_tables();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc)
{
    const CrcTables& t = crc_tables;
    crc = ~crc;
    std::size_t at = 0;
    for (; bytes.size() - at >= 8; at += 8) {
        std::uint32_t low = crc ^ get_le32(bytes, at);
        std::uint32_t high = get_le32(bytes, at + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; at < bytes.size(); ++at)
        crc = t[0][(crc ^ bytes[at]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace tessel
