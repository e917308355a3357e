// hueloom's main routine: banner, options, the file read piece by piece, the end marker.
#include "hueloom/hueloom.h"

#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/printer.h"
#include "dos/program.h"
#include "dos/threads.h"
#include "hueloom/colours.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"
#include "hueloom/parts.h"
#include "hueloom/render.h"
#include "hueloom/run_state.h"
#include "hueloom/listed_file.h"
#include "hueloom/texts.h"

#include <string>
#include <string_view>

namespace hueloom {
namespace {

constexpr const char* printer_device = "lpt1:";

void write_banner(HueloomRun& run)
{
    set_white_background(run);
    set_green(run);
    screen_write(run, banner_hue);
    set_blue(run);
    screen_write(run, banner_loom);
    set_yellow(run);
    screen_write(run, banner_version);
    set_normal(run);
}

// Nothing is open yet: only the banner stands before the usage.
[[noreturn]] void show_usage(HueloomRun& run)
{
    screen_flush(run);
    dos::exit_with_error_message(usage, 1);
}

// A second p keeps the port already open, so all the copy goes to one stream in order.
void open_printer(HueloomRun& run)
{
    if (run.printer_copy)
        return;
    if (!dos::printer_open(run.printer_stream, printer_device))
        fail(run, cannot_open_printer);
    run.printer_copy = true;
}

[[noreturn]] void refuse_option(HueloomRun& run, char letter)
{
    std::string message(unknown_switch);
    message += letter;
    message += '\n';
    fail(run, message);
}

void carry_out_options(HueloomRun& run, const char* letters)
{
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        switch (*letter) {
        case 'c':
            if (run.printer_copy)
                send_condensed(run);
            break;
        case 'm':
            run.mono_mode = true;
            break;
        case 'p':
            open_printer(run);
            break;
        case 's':
            if (run.printer_copy)
                send_subscript(run);
            break;
        default:
            refuse_option(run, *letter);
        }
    }
}

// A printer that is the listed file would list its own copy without end: refused before a byte
// is written to it.
void refuse_printer_that_is_listed(HueloomRun& run, const ListedFile& file, const char* path)
{
    if (!run.printer_copy || !dos::printer_is_file(run.printer_stream, file.reader.handle))
        return;
    std::string message(printer_is_listed_file);
    message += path;
    message += '\n';
    fail_without_printer(run, message);
}

// Standard output that is the listed file would list its own output without end: refused
// before a byte, the banner's included, is written to it.
void refuse_output_that_is_listed(HueloomRun& run, const ListedFile& file, const char* path)
{
    if (!dos::output_is_file(file.reader.handle))
        return;
    std::string message(output_is_listed_file);
    message += path;
    message += '\n';
    fail_before_screen(run, message);
}

static_assert(ListedFile::scan_slack >= read_past_text);

}  // namespace

void list_file(HueloomRun& run, ListedFile& file)
{
    if (run.scan_path == dos::ScanPath::portable) {
        std::string_view piece;
        while (read_piece(file, piece))
            render_line(run, piece);
        return;
    }
#if defined(__x86_64__)
    // A read that fails ends the bytes as the file's end would: the piece it cuts is shown and
    // ended, so that the failure's message starts a line of its own.
    if (!list_in_parts(run, file)) {
        while (true) {
            std::span<const char> bytes = listed_raw(file);
            if (bytes.empty())
                break;
            TextRendering done = render_in_order(run, bytes, listed_raw_ended(file));
            listed_consume(file, done.read);
            if (done.ended)
                break;
        }
    }
    end_text(run);
#endif
}

void run_hueloom(std::span<char* const> words)
{
    // At a terminal keys typed meanwhile are not echoed into the listing, and a signal key's
    // echo cannot be swallowed by a colour sequence it cut.
    dos::enter_listing_key_mode();
    HueloomRun run;
    run.scan_path = dos::fastest_scan_path();
    // At a terminal the terminal sets the pace, and the parts' threads only add their waits.
    run.part_threads = dos::output_is_terminal() ? 0 : dos::part_threads_for(dos::processors_allowed());
    write_banner(run);
    if (words.empty())
        show_usage(run);
    std::size_t file_position = 0;
    if (words[0][0] == '-') {
        carry_out_options(run, words[0] + 1);
        file_position = 1;
    }
    ListedFile file;
    if (file_position >= words.size() || !listed_open(file, words[file_position], run.part_threads > 0 && run.scan_path != dos::ScanPath::portable))
        fail(run, cannot_open_file);
    refuse_output_that_is_listed(run, file, words[file_position]);
    refuse_printer_that_is_listed(run, file, words[file_position]);
    // A screen that fails ends the run from inside the listing; the printer copy made so far
    // still reaches the port, which is closed, as on every other end. The file closes with its
    // reader on every way out.
    try {
        list_file(run, file);
        // A read that failed part of the way ends the run as a file that cannot be read does,
        // with no end marker.
        if (listed_failed(file))
            fail(run, cannot_open_file);
        screen_write(run, done_marker);
    } catch (const dos::ProgramExit&) {
        finish_printer(run);
        throw;
    }
    finish_output(run);
}

}  // namespace hueloom
