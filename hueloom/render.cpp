// render_line: text is copied in runs between the few bytes that need a decision.
#include "hueloom/render.h"

#include "hueloom/colours.h"
#include "hueloom/output.h"

#include <array>

namespace hueloom {
namespace {

constexpr char markup_mark = '\\';
constexpr char soft_carriage_return = static_cast<char>(0x8D);

// The bytes that end a run of plain text: the end of the piece (NUL), markup, and the line
// ends that are never shown.
constexpr std::array<bool, 256> ends_run = [] {
    std::array<bool, 256> table{};
    for (char c : {'\0', '\n', '\r', markup_mark, soft_carriage_return})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

void write_text(RunState& state, std::string_view text)
{
    screen_write(state, text);
    if (state.printer_copy)
        printer_puts(state, text);
}

}  // namespace

void render_line(RunState& state, std::string_view line)
{
    if (line.empty() || line.front() == '\0') {
        screen_write(state, " \n");
        return;
    }
    const char* c = line.data();
    const char* end = c + line.size();
    while (c < end) {
        const char* run = c;
        while (c < end && !ends_run[static_cast<unsigned char>(*c)])
            ++c;
        if (c != run)
            write_text(state, std::string_view(run, static_cast<std::size_t>(c - run)));
        if (c == end || *c == '\0')
            break;
        if (*c != markup_mark) {
            ++c;  // LF, CR or soft CR: not shown
            continue;
        }
        write_text(state, " ");
        // The letter is whatever follows, the end of the piece included.
        char letter = c + 1 < end ? c[1] : '\0';
        if (letter == '\0')
            break;
        c += 2;
        apply_markup(state, letter);
    }
    screen_putc(state, '\n');
    if (state.printer_copy)
        printer_putc(state, '\n');
}

}  // namespace hueloom
