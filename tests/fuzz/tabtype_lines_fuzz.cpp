// tabtype's line reader on any file: the lines must give back the file's bytes, less the
// Ctrl-Z filler at the end of a file whose length is a multiple of 128, each piece followed by
// the spare bytes the expansion may read. With bit 0 of input byte 0 set, plain lines come
// first so that the rest straddles the reader's chunk end.
#include "tabtype/source_file.h"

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

    tabtype::SourceFile source;
    if (!tabtype::source_open(source, path.c_str()))
        broken("the file did not open");
    std::string lines;
    tabtype::LinePiece line;
    while (true) {
        int last = tabtype::read_line(line, source);
        std::string_view piece(line.bytes.data(), line.bytes.size());
        if (last == tabtype::end_of_file) {
            if (!piece.empty())
                broken("text with the end of the file");
            break;
        }
        // The spare bytes must be readable; the sanitizer tells if they are not.
        for (std::size_t i = 0; i < tabtype::read_slack; ++i)
            sink = piece.data()[piece.size() + i];
        if (piece.empty() || piece.size() > tabtype::chunk_size)
            broken("a piece of the wrong length");
        std::size_t lf = piece.find('\n');
        if ((last == '\n') != (lf == piece.size() - 1) || (lf != std::string_view::npos && lf != piece.size() - 1))
            broken("a piece whose end does not match what read_line says");
        if (last != '\n' && last != tabtype::line_continues)
            broken("an unknown result");
        lines.append(piece);
    }
    tabtype::source_close(source);
    if (lines != delivered_text(file))
        broken("the lines are not the file's bytes");
    return 0;
}
