// The volume's up-case table: what each UTF-16 unit is in upper case, read from the table's
// compressed form and checked against its checksum, for comparing names without regard to case.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessel {

// In the stored table, this unit followed by a count stands for that many units that are
// their own upper case.
inline constexpr std::uint16_t upcase_identity_run = 0xFFFF;
inline constexpr std::size_t upcase_units = 0x10000;

enum class UpcaseFault {
    none,
    odd_length,  // a table of a half unit
    checksum,    // not the checksum its root entry records
    too_long,    // more units than UTF-16 has
};

// Every unit's upper case; a unit past what the table covers is its own.
struct UpcaseTable {
    std::vector<char16_t> upper;
};

struct UpcaseRead {
    UpcaseTable table;
    UpcaseFault fault = UpcaseFault::none;
};

// The 32-bit checksum of the table's bytes, as its root entry keeps it.
std::uint32_t upcase_table_checksum(std::span<const std::uint8_t> table);

// The table from its stored bytes (the root entry's data length of them).
UpcaseRead read_upcase_table(std::span<const std::uint8_t> table, std::uint32_t expected_checksum);

char16_t upcase_unit(const UpcaseTable& table, char16_t unit);

// Whether two names are the same name, case aside.
bool same_name_ignoring_case(const UpcaseTable& table, std::u16string_view a, std::u16string_view b);

}  // namespace tessel
