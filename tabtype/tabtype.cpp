// tabtype's run, top to bottom: the command line, the listing with the keyboard pause after each
// line, and the end.
#include "tabtype/tabtype.h"

#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "tabtype/texts.h"

#include <string>
#include <vector>

namespace tabtype {
namespace {

constexpr int escape = 0x1B;

[[noreturn]] void refuse_file(const char* name)
{
    std::string message(cannot_open_start);
    message += name;
    message += cannot_open_end;
    dos::exit_with_message(message, 1);
}

// Standard output that is the listed file would be read while it grows: refused before a byte
// is written to it.
void refuse_output_that_is_listed(const ListedFile& file, const char* name)
{
    if (!dos::output_is_file(file.reader.handle))
        return;
    std::string message(output_is_listed_start);
    message += name;
    message += output_is_listed_end;
    dos::exit_with_error_message(message, 1);
}

// The next key: the pushed-back one if there is one, else a fresh key, waited for.
int read_key(TabtypeRun& run)
{
    if (run.pushed_back_key != 0) {
        int key = run.pushed_back_key;
        run.pushed_back_key = 0;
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
bool keyboard_stops_listing(TabtypeRun& run, ConsoleForm& out)
{
    run.pushed_back_key = static_cast<std::uint8_t>(dos::key_poll());
    if (run.pushed_back_key == escape)
        return true;
    if (run.pushed_back_key == 0)
        return false;
    show_output(out);
    dos::console_flush();
    read_key(run);  // the key that caused the pause
    int key = read_key(run);
    return key == escape || key == dos::end_of_input;
}

}  // namespace

void list_file(TabtypeRun& run, ListedFile& file)
{
    ConsoleForm out;
    start_line(run.line);
    while (true) {
        // What is written shows before the file is read on, which may take time for a pipe.
        if (listed_will_wait(file)) {
            show_output(out);
            dos::console_flush();
        }
        std::span<const char> text = listed_text(file);
        if (text.empty())
            break;
        // The expansion stops after a line only when a key may be waiting; otherwise the poll
        // after that line would find none.
        Expansion done = expand_text(run.line, text, std::span(out.bytes).subspan(out.size),
                                     dos::key_may_be_waiting);
        listed_consume(file, done.read);
        out.size += done.written;
        if (out.size >= hand_over_size)
            show_output(out);
        if (done.line_ended && keyboard_stops_listing(run, out)) {
            show_output(out);
            return;
        }
    }
    // The check after the last line, which has no line feed or is the empty one after it. A
    // failed read has no last line: what was listed before it shows, and its message follows.
    if (!listed_failed(file))
        keyboard_stops_listing(run, out);
    show_output(out);
}

void run_tabtype(std::span<char* const> words)
{
    if (words.empty())
        dos::exit_with_message(need_filespec, 1);
    ListedFile file;
    if (!listed_open(file, words[0]))
        refuse_file(words[0]);
    refuse_output_that_is_listed(file, words[0]);
    TabtypeRun run;
    run.line.path = dos::fastest_scan_path();
    if (words.size() > 1)
        run.line.tab_width = tab_width_from_argument(words[1]);
    // Keys typed during the listing are neither echoed nor held for a line; with the output
    // going elsewhere, the terminal is left alone and the listing runs to its end.
    dos::enter_listing_key_mode();
    // A screen that fails ends the run from inside the listing; the file closes with its reader
    // on every way out.
    list_file(run, file);
    if (listed_failed(file))
        refuse_file(words[0]);
}

}  // namespace tabtype
