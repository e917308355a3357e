// The drive table parser reads configuration files a user may have written by hand: any text
// must give a table whose defined letters can be used as they stand.
#include "dos/internal/drive_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool same_table(const dos::DriveTable& a, const dos::DriveTable& b)
{
    for (std::size_t i = 0; i < a.drives.size(); ++i) {
        const dos::DriveDefinition& x = a.drives[i];
        const dos::DriveDefinition& y = b.drives[i];
        if (x.state != y.state || x.file != y.file || x.offset != y.offset || x.partition != y.partition ||
            x.source != y.source)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // A first file that defines a: and c:, then the fuzzed text over it.
    dos::DriveTable table;
    dos::parse_drive_config(table, "drive a: file=\"/first/a.img\"\ndrive c: file=\"/first/c.img\" partition=1\n", 0);
    dos::parse_drive_config(table, text, 1);

    for (std::size_t i = 0; i < table.drives.size(); ++i) {
        const dos::DriveDefinition& d = table.drives[i];
        if (d.state == dos::DriveDefinition::State::undefined && d.source != -1)
            broken("an undefined letter with a source");
        if (d.state != dos::DriveDefinition::State::undefined && d.source != 0 && d.source != 1)
            broken("a letter from no file read");
        if (d.partition < 0 || d.partition > 4)
            broken("a partition outside 1-4");
        if (d.offset > 0xFFFFFFFFu)
            broken("an offset mtools would refuse");
        if (d.state != dos::DriveDefinition::State::defined && !d.file.empty())
            broken("a letter not there that names a file");
        if (dos::find_drive(table, static_cast<unsigned>(i)) != nullptr &&
            d.state != dos::DriveDefinition::State::defined)
            broken("find_drive gives a letter that is not there");
    }
    int highest = dos::highest_drive_letter(table);
    if (highest < 0 || highest > dos::drive_letters ||
        (highest > 0 && table.drives[static_cast<std::size_t>(highest - 1)].state != dos::DriveDefinition::State::defined))
        broken("the highest letter is not a defined one");
    if (dos::find_drive(table, 26) != nullptr || dos::find_drive(table, 1000) != nullptr)
        broken("a drive past Z:");

    // A comment line, or an empty one, added at the end changes nothing.
    dos::DriveTable commented;
    dos::parse_drive_config(commented, "drive a: file=\"/first/a.img\"\ndrive c: file=\"/first/c.img\" partition=1\n", 0);
    dos::parse_drive_config(commented, std::string(text) + "\n# a comment, no quote\n\n", 1);
    if (!same_table(table, commented))
        broken("a trailing comment line changed the table");
    return 0;
}
