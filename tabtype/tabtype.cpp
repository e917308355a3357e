// tabtype's run, top to bottom: the command line, the listing with the keyboard pause after each
// line, and the end.
#include "tabtype/tabtype.h"

#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/threads.h"
#include "tabtype/texts.h"

#include <string>
#include <vector>

namespace tabtype {
namespace {

constexpr int escape = 0x1B;

[[noreturn]] void refuse_file(const char* name, bool after_open_line = false)
{
    std::string message(after_open_line ? "\n" : "");
    message += cannot_open_start;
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

static_assert(read_slack >= read_past_text);
static_assert(expansion_call_room > write_past_text + widest_byte);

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

void show_output(ConsoleForm& out)
{
    dos::console_write_text(std::span(out.bytes).first(out.size));
    out.size = 0;
}

void show_block(TabtypeRun& run, ConsoleForm& out, std::span<const char> block)
{
    if (block.empty())
        return;
    show_output(out);
    dos::console_write_text(block);
    run.at_line_start = block.back() == '\n';
}

bool list_text(TabtypeRun& run, ConsoleForm& out, std::span<const char> text)
{
    while (!text.empty()) {
        // The expansion stops after a line only when a key may be waiting; otherwise the poll
        // after that line would find none.
        const Expansion done = expand_text(run.line, text, std::span(out.bytes).subspan(out.size),
                                           dos::key_may_be_waiting);
        text = text.subspan(done.read);
        out.size += done.written;
        if (done.written > 0)
            run.at_line_start = out.bytes[out.size - 1] == '\n';
        if (out.size >= hand_over_size)
            show_output(out);
        if (done.line_ended && keyboard_stops_listing(run, out))
            return true;
    }
    return false;
}

void list_file(TabtypeRun& run, ListedFile& file)
{
    ConsoleForm out;
    start_line(run.line);
    const InParts in_parts = list_in_parts(run, file, out);
    if (in_parts == InParts::stopped) {
        show_output(out);
        return;
    }
    while (in_parts == InParts::not_listed) {
        // What is written shows before the file is read on, which may take time for a pipe.
        if (listed_will_wait(file)) {
            show_output(out);
            dos::console_flush();
        }
        std::span<const char> text = listed_text(file);
        if (text.empty())
            break;
        // Taken whole: list_text returns only at the text's end or a stop.
        listed_consume(file, text.size());
        if (list_text(run, out, text)) {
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
    TabtypeRun run;
    // At a terminal the terminal sets the pace, and the parts' threads only add their waits.
    run.part_threads = dos::output_is_terminal() ? 0 : dos::part_threads_for(dos::processors_allowed());
    ListedFile file;
    if (!listed_open(file, words[0], run.part_threads > 0))
        refuse_file(words[0]);
    refuse_output_that_is_listed(file, words[0]);
    run.line.path = dos::fastest_scan_path();
    if (words.size() > 1)
        run.line.tab_width = tab_width_from_argument(words[1]);
    // Keys typed during the listing are neither echoed nor held for a line; with the output
    // going elsewhere, the terminal is left alone and the listing runs to its end.
    dos::enter_listing_key_mode();
    // A screen that fails ends the run from inside the listing; the file closes with its reader
    // on every way out.
    list_file(run, file);
    // The line a failed read cut is shown up to the cut; the message starts a line of its own.
    if (listed_failed(file))
        refuse_file(words[0], !run.at_line_start);
}

}  // namespace tabtype
