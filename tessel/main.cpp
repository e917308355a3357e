// tessel: compacts the directories of a FAT12 volume in place.
#include "dos/console.h"
#include "dos/disk.h"
#include "dos/exit.h"

int main()
{
    int status = 0;
    dos::close_disks();
    dos::console_flush();
    return status;
}
