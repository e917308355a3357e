// The terminal stand-in sees every byte a listed file holds: split anywhere, it must neither
// crash nor lose the text between sequences, and no ESC may reach the terminal unless it starts
// a whole control sequence.
#include "dos/internal/ansi.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t split = data[0] % (text.size() + 1);

    dos::AnsiFilter whole_filter;
    std::string whole;
    ansi_filter(whole_filter, text, whole);

    dos::AnsiFilter split_filter;
    std::string parts;
    ansi_filter(split_filter, text.substr(0, split), parts);
    ansi_filter(split_filter, text.substr(split), parts);

    // Where a write is split must not change what reaches the terminal.
    if (whole != parts || whole_filter.pending != split_filter.pending)
        __builtin_trap();
    std::string ended = whole;
    dos::ansi_filter_end(whole_filter, ended);
    for (std::size_t i = ended.find('\x1b'); i != std::string::npos; i = ended.find('\x1b', i + 1)) {
        std::size_t j = i + 1;
        if (j == ended.size() || ended[j] != '[')
            __builtin_trap();
        while (++j < ended.size() && ended[j] >= 0x20 && ended[j] <= 0x3F) {
        }
        if (j == ended.size() || ended[j] < 0x40 || ended[j] > 0x7E)
            __builtin_trap();
    }
    // Bytes outside escape sequences always pass.
    for (char c : text) {
        if (c == '\x1b' || c == '[')
            return 0;
    }
    if (whole != text)
        __builtin_trap();
    return 0;
}
