// The up-case table: its compressed form read into every unit's upper case, its checksum, and
// names compared through it.
#include "tessel/volume/exfat_upcase.h"

#include "support/exfat_image.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel::UpcaseFault;

std::vector<std::uint8_t> builder_table()
{
    ExfatImage image = make_exfat_image();
    std::vector<std::uint8_t> bytes = exfat_directory_bytes(image, image.upcase);
    bytes.resize(image.upcase_bytes);
    return bytes;
}

std::vector<std::uint8_t> units(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

tessel::UpcaseTable read_or_fail(const std::vector<std::uint8_t>& bytes)
{
    tessel::UpcaseRead read = tessel::read_upcase_table(bytes, exfat_checksum32(bytes));
    EXPECT_EQ(read.fault, UpcaseFault::none);
    return read.table;
}

TEST(UpcaseTable, CompressedRunsExpand)
{
    ExfatImage image = make_exfat_image();
    std::vector<std::uint8_t> bytes = builder_table();
    tessel::UpcaseRead read = tessel::read_upcase_table(bytes, image.upcase_checksum);
    ASSERT_EQ(read.fault, UpcaseFault::none);
    // The builder's table: ASCII and Latin-1 letters, and y with diaeresis.
    const std::pair<char16_t, char16_t> rows[] = {
        {u'a', u'A'},   {u'z', u'Z'},    {u'A', u'A'},    {u'`', u'`'},    {u'{', u'{'},     {0xE9, 0xC9},
        {0xF7, 0xF7},   {0xFE, 0xDE},    {0xFF, 0x178},   {0x100, 0x100},  {0x4E00, 0x4E00}, {0xFFFF, 0xFFFF},
        {0x0000, 0x0000},
    };
    for (auto [unit, upper] : rows)
        EXPECT_EQ(tessel::upcase_unit(read.table, unit), upper) << std::hex << unsigned{unit};
    EXPECT_EQ(read.table.upper.size(), tessel::upcase_units);
}

struct TableCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::pair<char16_t, char16_t> row;  // a unit and its upper case, where the table is read
    UpcaseFault fault;
};

TEST(UpcaseTable, FormsAndFaults)
{
    std::vector<std::uint16_t> full(0x10000);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<std::uint16_t>(i);
    full['q'] = 'Q';
    std::vector<std::uint16_t> over = full;
    over.back() = u'A';  // a mapping, not a run, for the last unit
    over.push_back(u'B');
    const TableCase cases[] = {
        // Uncompressed: the last unit, 0xFFFF's own, has no count after it.
        {"Uncompressed", units(full), {u'q', u'Q'}, UpcaseFault::none},
        {"ShortTableLeavesTheRestAlone", units({0xFFFF, 0x61, u'A', u'B'}), {u'c', u'c'}, UpcaseFault::none},
        {"RunAfterMappings", units({u'X', 0xFFFF, 3, u'Y'}), {4, u'Y'}, UpcaseFault::none},
        {"RunOfNone", units({0xFFFF, 0, u'Z'}), {0, u'Z'}, UpcaseFault::none},
        {"OddLength", {0x41, 0x00, 0x42}, {}, UpcaseFault::odd_length},
        {"RunsPastUtf16", units({0xFFFF, 0xFFFF, 0xFFFF, 2}), {}, UpcaseFault::too_long},
        {"UnitsPastUtf16", units(over), {}, UpcaseFault::too_long},
    };
    for (const TableCase& c : cases) {
        tessel::UpcaseRead read = tessel::read_upcase_table(c.bytes, exfat_checksum32(c.bytes));
        EXPECT_EQ(read.fault, c.fault) << c.name;
        if (c.fault == UpcaseFault::none) {
            EXPECT_EQ(tessel::upcase_unit(read.table, c.row.first), c.row.second) << c.name;
        }
    }
}

TEST(UpcaseTable, ChecksumGuardsEveryByte)
{
    ExfatImage image = make_exfat_image();
    std::vector<std::uint8_t> bytes = builder_table();
    EXPECT_EQ(tessel::upcase_table_checksum(bytes), image.upcase_checksum);
    for (std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        std::vector<std::uint8_t> changed = bytes;
        changed[at] ^= 0x01;
        EXPECT_EQ(tessel::read_upcase_table(changed, image.upcase_checksum).fault, UpcaseFault::checksum) << at;
    }
}

struct NameCase {
    std::u16string a;
    std::u16string b;
    bool same;
};

TEST(UpcaseTable, NamesComparedWithoutCase)
{
    tessel::UpcaseTable table = read_or_fail(builder_table());
    const NameCase cases[] = {
        {u"Readme.TXT", u"README.txt", true},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
        {u"\u00ff", u"\u0178", true},
        {u"abc", u"abd", false},
        {u"ab", u"abc", false},
        {u"\u00df", u"SS", false},
        {u"\u65e5\u672c", u"\u65e5\u672c", true},
        {u"", u"", true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tessel::same_name_ignoring_case(table, cases[i].a, cases[i].b), cases[i].same) << "case " << i;
}

}  // namespace
