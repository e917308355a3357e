// The up-case table read from its stored form, and names compared through it.
#include "tessel/volume/exfat_upcase.h"

#include "tessel/volume/boot_fields.h"

namespace tessel {

// Decodes a stored up-case table into one upper-case unit per index and compares names through it.
// read_upcase_table accepts the bytes only if their checksum, a rotate right by one bit and an add
// for each byte, matches. Where it reports a fault, the table may be empty or partly filled and is
// not for use.
std::uint32_t upcase_table_checksum(std::span<const std::uint8_t> table)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : table)
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + b;
    return sum;
}

UpcaseRead read_upcase_table(std::span<const std::uint8_t> table, std::uint32_t expected_checksum)
{
    UpcaseRead read;
    if (table.size() % 2 != 0) {
        read.fault = UpcaseFault::odd_length;
        return read;
    }
    if (upcase_table_checksum(table) != expected_checksum) {
        read.fault = UpcaseFault::checksum;
        return read;
    }
    std::vector<char16_t>& upper = read.table.upper;
    std::size_t stored = table.size() / 2;
    // i walks the stored units, while upper.size() is the unit whose upper case comes next. Stored
    // 0xFFFF, 0x0061, 0x0041 gives units 0 to 0x60 themselves, then maps 0x61 to 0x41.
    for (std::size_t i = 0; i < stored; ++i) {
        std::uint16_t value = get_le16(table, 2 * i);
        // The table's last unit may be 0xFFFF's own upper case, with no count after it.
        if (value == upcase_identity_run && i + 1 < stored) {
            std::uint16_t run = get_le16(table, 2 * ++i);
            // Tested before the run is expanded, so the table never grows past upcase_units.
            if (upper.size() + run > upcase_units) {
                read.fault = UpcaseFault::too_long;
                return read;
            }
            for (std::uint16_t k = 0; k < run; ++k)
                upper.push_back(static_cast<char16_t>(upper.size()));
            continue;
        }
        if (upper.size() == upcase_units) {
            read.fault = UpcaseFault::too_long;
            return read;
        }
        upper.push_back(static_cast<char16_t>(value));
    }
    return read;
}

char16_t upcase_unit(const UpcaseTable& table, char16_t unit)
{
    return unit < table.upper.size() ? table.upper[unit] : unit;
}

bool same_name_ignoring_case(const UpcaseTable& table, std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upcase_unit(table, a[i]) != upcase_unit(table, b[i]))
            return false;
    return true;
}

}  // namespace tessel
