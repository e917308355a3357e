// The printer port. "PRN:" and "lpt1:" (any case, colon optional) are one port: what the
// environment variable LPT1 names, a device or file path, or "|command" for a command that
// receives the bytes on its standard input. Unset, it is /dev/lp0.
#pragma once

#include <string_view>

namespace dos {

struct Printer {
    int fd = -1;
    int command_pid = -1;  // the command's process when LPT1 names one
};

// Opens the port for writing (a file is appended to, and created when missing). False when it
// cannot be opened.
bool printer_open(Printer& printer, std::string_view device_name);

// Writes the bytes unchanged. False when the device did not take them all.
bool printer_write(Printer& printer, std::string_view bytes);

// Whether the port writes to the file open as handle (the same device and inode).
bool printer_is_file(const Printer& printer, int handle);

// Closes the port; for a command, waits for it. False when closing fails or the command exits
// other than with status 0.
bool printer_close(Printer& printer);

}  // namespace dos
