// hueloom's piece reader on any file: the pieces must be the file's text as a DOS text stream
// (cut at the first Ctrl-Z, CR LF made LF), cut after each LF and after 159 bytes. With bit 0 of
// input byte 0 set, plain lines come first so that the rest straddles the reader's chunk end.
// Then the whole listing of the file, rendered a read at a time on each vector path, in order
// and (where the file passes its first chunk) in parts on threads, must be the same bytes as
// rendered piece by piece, with the printer copy (bit 1) and mono mode (bit 2) as input byte 0
// sets them.
#include "dos/scan_path.h"
#include "hueloom/hueloom.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"
#include "hueloom/listed_file.h"

#include "support/console_capture.h"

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

std::string text_stream(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

// A prefix of plain 100-byte lines: no CR, no Ctrl-Z, so its text is itself.
std::string_view filler(std::uint8_t control)
{
    static const std::string lines = [] {
        std::string text;
        while (text.size() < hueloom::ListedFile::chunk_size + 100)
            text += std::string(99, 'x') + '\n';
        return text;
    }();
    if ((control & 1) == 0)
        return {};
    return std::string_view(lines).substr(0, hueloom::ListedFile::chunk_size - 160 + control);
}

int file_fd = -1;

struct Listed {
    std::string screen;
    std::string printer;
    bool operator==(const Listed&) const = default;
};

// The whole listing on one path; the screen through the console, which writes it to a file.
Listed listed(const std::string& path, dos::ScanPath scan_path, std::uint8_t control, std::size_t part_threads = 0)
{
    hueloom::HueloomRun run;
    run.scan_path = scan_path;
    run.part_threads = part_threads;
    run.printer_copy = (control & 2) != 0;
    run.mono_mode = (control & 4) != 0;
    hueloom::ListedFile input;
    if (!hueloom::listed_open(input, path.c_str(), part_threads > 0))
        broken("the file did not open");
    Listed result;
    result.screen = testing_support::console_output_of([&] {
        hueloom::list_file(run, input);
        hueloom::screen_flush(run);
    });
    result.printer.assign(run.printer.data.data(), run.printer.used);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view prefix = filler(data[0]);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (file_fd < 0)
        file_fd = ::memfd_create("hueloom-file", 0);
    if (file_fd < 0 || ::ftruncate(file_fd, 0) != 0 ||
        ::pwrite(file_fd, prefix.data(), prefix.size(), 0) != static_cast<ssize_t>(prefix.size()) ||
        ::pwrite(file_fd, rest.data(), rest.size(), static_cast<off_t>(prefix.size())) != static_cast<ssize_t>(rest.size()))
        broken("no file to read");
    std::string path = "/proc/self/fd/" + std::to_string(file_fd);

    hueloom::ListedFile input;
    if (!hueloom::listed_open(input, path.c_str()))
        broken("the file did not open");
    std::string pieces;
    std::string_view piece;
    bool last_was_short = false;
    while (hueloom::read_piece(input, piece)) {
        if (last_was_short)
            broken("a piece after one cut short before the end");
        if (piece.empty() || piece.size() > hueloom::max_piece)
            broken("a piece of the wrong length");
        const char* room_end = input.reader.data + input.reader.room;
        if (piece.data() < input.reader.data ||
            piece.data() + piece.size() + hueloom::ListedFile::scan_slack > room_end)
            broken("a piece without the renderer's spare bytes after it");
        if (piece.find('\n') != std::string_view::npos && piece.find('\n') != piece.size() - 1)
            broken("a piece that goes on past its LF");
        last_was_short = piece.back() != '\n' && piece.size() < hueloom::max_piece;
        pieces.append(piece);
    }
    if (pieces != std::string(prefix) + text_stream(rest))
        broken("the pieces are not the file's text");

    // Small enough that the printer copy stays in its buffer.
    const std::uint8_t control = (prefix.size() + rest.size() < 32 * 1024) ? data[0] : (data[0] & ~2);
    Listed by_pieces = listed(path, dos::ScanPath::portable, control);
    for (dos::ScanPath scan_path : {dos::ScanPath::sse2, dos::ScanPath::avx2, dos::ScanPath::avx512}) {
        if (scan_path > dos::fastest_scan_path())
            continue;
        if (!(listed(path, scan_path, control) == by_pieces))
            broken("a vector path lists other bytes than the pieces");
        if (prefix.size() + rest.size() > hueloom::ListedFile::chunk_size && !(listed(path, scan_path, control, 3) == by_pieces))
            broken("a listing in parts gives other bytes than the pieces");
    }
    return 0;
}
