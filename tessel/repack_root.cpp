// The root pass: one scan over the root image, then the root written back whole.
#include "tessel/repack.h"

#include "dos/console.h"

namespace tessel {

void repack_root(TesselRun& run)
{
    dos::console_printf("\n\nAanlyzing & packing ROOT directory \n");
    DirectoryPlace root;
    root.slot_count = run.layout.root_entries;
    root.first_slot = 1;
    root.child_indent = 5;
    scan_directory(run, root);
    write_directory(run, root);
    dos::console_printf("Root directory repack complete\n\n");
}

}  // namespace tessel
