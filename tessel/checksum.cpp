// CRC-32, reflected, polynomial 0xEDB88320, one table of 256 entries built on first use.
#include "tessel/checksum.h"

#include <array>

namespace tessel {
namespace {

// Folds each byte into a running remainder with one table lookup instead of eight bit steps.
constexpr std::uint32_t polynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // For n = 128, seven shifts leave 1 and the eighth yields the polynomial itself.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_table();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc)
{
    // Undoes the closing inversion, so an earlier result passed as crc continues that sum; empty
    // input returns crc unchanged.
    crc = ~crc;
    for (std::uint8_t byte : bytes)
        crc = crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace tessel
