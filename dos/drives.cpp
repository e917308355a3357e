// The drive table from this user's configuration files, and what it says about a letter.
#include "dos/drives.h"

#include "dos/internal/drive_config.h"
#include "dos/internal/text_file.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace dos {

DriveTable load_drive_table()
{
    std::vector<std::string> paths{"/etc/mtools.conf"};
    if (const char* home = std::getenv("HOME"))
        paths.push_back(std::string(home) + "/.mtoolsrc");
    if (const char* named = std::getenv("MTOOLSRC"))
        paths.push_back(named);
    DriveTable table;
    int source = 0;
    for (const std::string& path : paths) {
        TextFile file = read_text_file(path);
        if (file.text) {
            parse_drive_config(table, *file.text, source);
            if (table.fault && table.fault->file.empty())
                table.fault->file = path;
        } else if (file.opened && !table.fault) {
            // One that cannot be opened is passed over, as if absent; one that fails to be read
            // is refused, since its letters would fall back to what an earlier file defines.
            table.fault = DriveTableFault{path, 0, {}, file.error};
        }
        ++source;
    }
    return table;
}

const DriveDefinition* find_drive(const DriveTable& table, unsigned drive)
{
    if (drive >= table.drives.size())
        return nullptr;
    const DriveDefinition& definition = table.drives[drive];
    return definition.state == DriveDefinition::State::defined ? &definition : nullptr;
}

int highest_drive_letter(const DriveTable& table)
{
    // Letters count from 1 but the array from 0; with A: and C: defined, the scan stops at index 2
    // and returns 3.
    for (int letter = drive_letters; letter > 0; --letter)
        if (table.drives[static_cast<std::size_t>(letter - 1)].state ==
            DriveDefinition::State::defined)
            return letter;
    return 0;
}

}  // namespace dos
