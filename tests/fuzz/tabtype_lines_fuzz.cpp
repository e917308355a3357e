// tabtype's file reader on any file: the text must give back the file's bytes, less the
// Ctrl-Z filler at the end of a file whose length is a multiple of 128, each part followed by
// the spare bytes the expansion may read. With bit 0 of input byte 0 set, plain lines come
// first so that the rest straddles the reader's chunk end; where the file passes its first
// chunk, its listing in parts on threads must be the bytes of its listing in order, at the tab
// width input byte 0 picks.
#include "support/console_capture.h"
#include "tabtype/listed_file.h"
#include "tabtype/tabtype.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// The whole listing of the file, in order or in parts.
std::string listed(const std::string& path, std::int16_t width, std::size_t part_threads)
{
    tabtype::TabtypeRun run;
    run.line.path = dos::fastest_scan_path();
    run.line.tab_width = width;
    run.part_threads = part_threads;
    tabtype::ListedFile file;
    if (!tabtype::listed_open(file, path.c_str(), part_threads > 0))
        broken("the file did not open to be listed");
    return testing_support::console_output_of([&] { tabtype::list_file(run, file); });
}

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
    if (file.size() > tabtype::chunk_size) {
        // No key may pause the listing: standard input has ended.
        static const bool no_keys = [] {
            const int null = ::open("/dev/null", O_RDONLY);
            return null >= 0 && ::dup2(null, STDIN_FILENO) == STDIN_FILENO && ::close(null) == 0;
        }();
        if (!no_keys)
            broken("no /dev/null for standard input");
        const auto width = static_cast<std::int16_t>(1 + data[0] % tabtype::max_tab_width);
        if (listed(path, width, 3) != listed(path, width, 0))
            broken("a listing in parts gives other bytes than in order");
    }
    return 0;
}
