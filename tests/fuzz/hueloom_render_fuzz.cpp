// hueloom's rendering of one piece, on any bytes a listed file can hold, cut into pieces as the
// reader cuts them, with the spare bytes the reader leaves after each. Byte 0 of the input sets the printer copy (bit 0) and mono mode (bit 1) at the
// start; the rest is the text. Each piece's screen and printer bytes are checked.
#include "hueloom/colours.h"
#include "hueloom/render.h"
#include "hueloom/run_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t max_piece = 159;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Drops every "ESC [ params m" (screen) or "ESC r digit" (printer) from the bytes.
std::string without_screen_colours(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = bytes.find('m', i);
            if (end == std::string_view::npos)
                broken("an unfinished colour sequence on the screen");
            i = end;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

std::string without_ribbon_codes(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == 'r' && bytes[i + 2] >= '0' &&
            bytes[i + 2] <= '6') {
            i += 2;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

bool only_black_text(std::string_view screen)
{
    for (std::size_t at = screen.find('\x1b'); at != std::string_view::npos; at = screen.find('\x1b', at + 1))
        if (screen.substr(at, hueloom::sgr_black.size()) != hueloom::sgr_black)
            return false;
    return true;
}

void check_piece(std::string_view piece, bool was_mono, std::string_view console, std::string_view printer,
                 bool printer_copy)
{
    // The screen output is in console form, its line end CR LF.
    if (!console.ends_with("\r\n"))
        broken("a screen line without CR LF");
    std::string screen_line(console.substr(0, console.size() - 2));
    screen_line += '\n';
    std::string_view screen = screen_line;
    std::string_view shown = piece.substr(0, std::min(piece.find('\0'), piece.size()));
    bool text_has_escape = shown.find('\x1b') != std::string_view::npos;

    if (screen.empty() || screen.back() != '\n' || screen.find('\n') != screen.size() - 1)
        broken("a piece that is not one screen line");
    if (screen.find('\\') != std::string_view::npos)
        broken("a backslash on the screen");
    if (screen.find('\r') != std::string_view::npos || screen.find('\x8d') != std::string_view::npos)
        broken("a carriage return on the screen");
    if (shown.empty()) {
        if (screen != " \n" || !printer.empty())
            broken("an empty piece is not one space");
        return;
    }
    if (was_mono && !text_has_escape && !only_black_text(screen))
        broken("a colour other than black in mono mode");
    if (!printer_copy) {
        if (!printer.empty())
            broken("printer bytes without the printer copy");
        return;
    }
    if (!printer.ends_with("\r\n"))
        broken("a printer line without CR LF");
    if (text_has_escape)
        return;
    // The printer gets the screen's bytes, colour codes in place of colour sequences.
    std::string screen_text = without_screen_colours(screen);
    screen_text.insert(screen_text.size() - 1, "\r");
    if (screen_text != without_ribbon_codes(printer))
        broken("the printer copy differs from the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    hueloom::HueloomRun run;
    run.printer_copy = (data[0] & 1) != 0;
    run.mono_mode = (data[0] & 2) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::size_t length = std::min(lf == std::string_view::npos ? text.size() : lf + 1, max_piece);
        // As the reader hands them out: 16 readable bytes after the piece, here ones that
        // would show if the renderer took them for text.
        std::string held(text.substr(0, length));
        held.append("\\r\\g\\b\\o\\p\\m\\\\\\");
        std::string_view piece(held.data(), length);
        text.remove_prefix(length);

        bool was_mono = run.mono_mode;
        run.screen.used = 0;
        run.printer.used = 0;
        hueloom::render_line(run, piece);
        if (!run.mono_mode && was_mono)
            broken("mono mode was left");
        check_piece(piece, was_mono, std::string_view(run.screen.data.data(), run.screen.used),
                    std::string_view(run.printer.data.data(), run.printer.used), run.printer_copy);
    }
    return 0;
}
