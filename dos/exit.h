// Kept while tessel, tabtype and hueloom still include it: the program's end is in dos/program.h.
#pragma once

#include "dos/program.h"
