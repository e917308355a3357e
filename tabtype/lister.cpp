// The lister's run: messages, the line loop and the keyboard pause.
#include "tabtype/lister.h"

#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/program.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tabtype {
namespace {

constexpr int escape = 0x1B;
static_assert(read_slack >= read_past_piece);

[[noreturn]] void fail(std::string_view message)
{
    dos::console_write(message);
    dos::exit_program(1);
}

// The next key: the pushed-back one if there is one, else a fresh key, waited for.
int read_key(ListingState& state)
{
    if (state.pushed_back_key != 0) {
        int key = state.pushed_back_key;
        state.pushed_back_key = 0;
        return key;
    }
    return dos::key_wait();
}

// Expanded lines gather here, in console form, and reach the console many at a time: one
// console call a line would cost more than the expansion. Room for what is gathered plus one
// whole piece.
struct PendingOutput {
    std::vector<char> bytes = std::vector<char>(chunk_size + expansion_room(chunk_size));
    std::size_t size = 0;
};

constexpr char line_end[] = "\r\n";
constexpr std::size_t line_end_size = 2;
constexpr std::size_t hand_over_size = 32 * 1024;

void hand_to_console(PendingOutput& out)
{
    dos::console_write_formed(std::string_view(out.bytes.data(), out.size));
    out.size = 0;
}

// The line feed, which only ends a piece, goes out as CR LF unless a NUL has ended the line's
// output before it.
void add_piece(LineState& state, LinePiece line, bool ends_with_line_feed, PendingOutput& out)
{
    std::span<const char> text = line.bytes;
    if (ends_with_line_feed)
        text = text.first(text.size() - 1);
    if (out.size + expansion_room(text.size()) + line_end_size > out.bytes.size())
        hand_to_console(out);
    out.size += expand_piece(state, text, std::span(out.bytes).subspan(out.size));
    if (ends_with_line_feed && !state.output_ended) {
        std::memcpy(out.bytes.data() + out.size, line_end, line_end_size);
        out.size += line_end_size;
    }
    // Handed on in blocks of about the console's size, which stay in the cache.
    if (out.size >= hand_over_size)
        hand_to_console(out);
}

void show_output(PendingOutput& out)
{
    hand_to_console(out);
    dos::console_flush();
}

// After every line: Escape stops, no key goes on, any other key pauses until a further key,
// which stops the listing if it is Escape (or if the keys have run out).
bool keyboard_stops_listing(ListingState& state, PendingOutput& out)
{
    state.pushed_back_key = static_cast<std::uint8_t>(dos::key_poll());
    if (state.pushed_back_key == escape)
        return true;
    if (state.pushed_back_key == 0)
        return false;
    show_output(out);
    read_key(state);  // the key that caused the pause
    int key = read_key(state);
    return key == escape || key == dos::end_of_input;
}

}  // namespace

void list_file(ListingState& state, SourceFile& file)
{
    PendingOutput out;
    LinePiece line;
    start_line(state.line);
    while (true) {
        // What is written shows before the file is read on, which may take time for a pipe.
        if (read_line_will_wait(file))
            show_output(out);
        int last = read_line(line, file);
        add_piece(state.line, line, last == '\n', out);
        if (last == line_continues)
            continue;
        start_line(state.line);
        if (keyboard_stops_listing(state, out) || last == end_of_file)
            break;
    }
    hand_to_console(out);
}

void run(std::span<const char* const> args)
{
    if (args.empty())
        fail("* Need filespec *\n");
    SourceFile file;
    if (!source_open(file, args[0]))
        fail(std::string("* Cannot Open: ") + args[0] + " *\n");
    ListingState state;
    if (args.size() > 1)
        state.line.tab_width = tab_width_from_argument(args[1]);
    // Keys typed during the listing are neither echoed nor held for a line; with the output
    // going elsewhere, the terminal is left alone and the listing runs to its end.
    dos::enter_listing_key_mode();
    list_file(state, file);
    source_close(file);
    dos::exit_program(0);
}

}  // namespace tabtype
