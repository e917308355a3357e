// tabtype's file reader on any file: the text must give back the file's bytes, less the
// Ctrl-Z filler at the end of a file whose length is a multiple of 128, each part followed by
// the spare bytes the expansion may read. With bit 0 of input byte 0 set, plain lines come
// first so that the rest straddles the reader's chunk end.
#include "tabtype/listed_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::string_view filler(std::uint8_t control)
{
    static const std::string lines = [] {
        std::string text;
        while (text.size() < tabtype::chunk_size + 100)
            text += std::string(99, 'x') + '\n';
        return text;
    }();
    if ((control & 1) == 0)
        return {};
    return std::string_view(lines).substr(0, tabtype::chunk_size - 160 + control);
}

std::string delivered_text(std::string_view file)
{
    std::string text(file);
    if (text.size() % 128 == 0)
        text.erase(text.find_last_not_of('\x1a') + 1);
    return text;
}

int file_fd = -1;
volatile char sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string file(filler(data[0]));
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (file_fd < 0)
        file_fd = ::memfd_create("tabtype-file", 0);
    if (file_fd < 0 || ::ftruncate(file_fd, 0) != 0 ||
        ::pwrite(file_fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        broken("no file to read");
    std::string path = "/proc/self/fd/" + std::to_string(file_fd);

    tabtype::ListedFile source;
    if (!tabtype::listed_open(source, path.c_str()))
        broken("the file did not open");
    std::string lines;
    // Taken in steps of a size from the input, as the expansion takes what has room.
    const std::size_t step = 61 + data[0] / 2 * 97;
    while (true) {
        std::span<const char> text = tabtype::listed_text(source);
        if (text.empty())
            break;
        // The spare bytes must be readable; the sanitizer tells if they are not.
        for (std::size_t i = 0; i < tabtype::read_slack; ++i)
            sink = text.data()[text.size() + i];
        std::size_t taken = text.size() < step ? text.size() : step;
        lines.append(text.data(), taken);
        tabtype::listed_consume(source, taken);
    }
    if (!tabtype::listed_text(source).empty())
        broken("text after the end");
    if (lines != delivered_text(file))
        broken("the text is not the file's bytes");
    return 0;
}
