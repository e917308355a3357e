// The lister's run: messages, the line loop and the keyboard pause.
#include "tabtype/tabtype.h"

#include "dos/console.h"
#include "dos/exit.h"
#include "dos/keyboard.h"
#include "dos/terminal.h"

#include <string>
#include <string_view>
#include <vector>

namespace tabtype {
namespace {

constexpr int escape = 0x1B;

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

// The listing is built here in console form and handed to the console as it is, a large block
// at a time: a write for every line would cost more than the expansion. The room past
// hand_over_size takes one call of the expansion whatever is gathered.
constexpr std::size_t hand_over_size = 128 * 1024;
constexpr std::size_t expansion_call_room = 16 * 1024;

struct ConsoleForm {
    std::vector<char> bytes = std::vector<char>(hand_over_size + expansion_call_room);
    std::size_t size = 0;
};

static_assert(read_slack >= read_past_text);
static_assert(expansion_call_room > write_past_text + widest_byte);

void show_output(ConsoleForm& out)
{
    dos::console_write_text(std::span(out.bytes).first(out.size));
    out.size = 0;
}

// After a line: Escape stops, no key goes on, any other key pauses until a further key,
// which stops the listing if it is Escape (or if the keys have run out).
bool keyboard_stops_listing(ListingState& state, ConsoleForm& out)
{
    state.pushed_back_key = static_cast<std::uint8_t>(dos::key_poll());
    if (state.pushed_back_key == escape)
        return true;
    if (state.pushed_back_key == 0)
        return false;
    show_output(out);
    dos::console_flush();
    read_key(state);  // the key that caused the pause
    int key = read_key(state);
    return key == escape || key == dos::end_of_input;
}

}  // namespace

void list_file(ListingState& state, SourceFile& file)
{
    ConsoleForm out;
    start_line(state.line);
    while (true) {
        // What is written shows before the file is read on, which may take time for a pipe.
        if (source_will_wait(file)) {
            show_output(out);
            dos::console_flush();
        }
        std::span<const char> text = source_text(file);
        if (text.empty())
            break;
        // The expansion stops after a line only when a key may be waiting; otherwise the poll
        // after that line would find none.
        Expansion done = expand_text(state.line, text, std::span(out.bytes).subspan(out.size),
                                     dos::key_may_be_waiting);
        source_consume(file, done.read);
        out.size += done.written;
        if (out.size >= hand_over_size)
            show_output(out);
        if (done.line_ended && keyboard_stops_listing(state, out)) {
            show_output(out);
            return;
        }
    }
    // The check after the last line, which has no line feed or is the empty one after it.
    keyboard_stops_listing(state, out);
    show_output(out);
}

void run(std::span<const char* const> args)
{
    if (args.empty())
        fail("* Need filespec *\n");
    SourceFile file;
    if (!source_open(file, args[0]))
        fail(std::string("* Cannot Open: ") + args[0] + " *\n");
    ListingState state;
    state.line.path = fastest_scan_path();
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
