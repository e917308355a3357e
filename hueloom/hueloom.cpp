// hueloom's main routine: banner, options, the file read piece by piece, the end marker.
#include "hueloom/hueloom.h"

#include "dos/console.h"
#include "dos/printer.h"
#include "dos/program.h"
#include "hueloom/colours.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"
#include "hueloom/render.h"
#include "hueloom/run_state.h"
#include "hueloom/text_input.h"
#include "hueloom/texts.h"

#include <string>
#include <string_view>

namespace hueloom {
namespace {

constexpr const char* printer_device = "lpt1:";

void write_banner(HueloomRun& state)
{
    set_white_background(state);
    set_green(state);
    screen_write(state, banner_hue);
    set_blue(state);
    screen_write(state, banner_loom);
    set_yellow(state);
    screen_write(state, banner_version);
    set_normal(state);
}

// Nothing is open yet: only the banner stands before the usage.
[[noreturn]] void show_usage(HueloomRun& state)
{
    screen_flush(state);
    dos::exit_with_error_message(usage, 1);
}

// A second p keeps the port already open, so all the copy goes to one stream in order.
void open_printer(HueloomRun& state)
{
    if (state.printer_copy)
        return;
    if (!dos::printer_open(state.printer_stream, printer_device))
        fail(state, cannot_open_printer);
    state.printer_copy = true;
}

[[noreturn]] void refuse_option(HueloomRun& state, char letter)
{
    std::string message(unknown_switch);
    message += letter;
    message += '\n';
    fail(state, message);
}

void carry_out_options(HueloomRun& state, const char* letters)
{
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        switch (*letter) {
        case 'c':
            if (state.printer_copy)
                send_condensed(state);
            break;
        case 'm':
            state.mono_mode = true;
            break;
        case 'p':
            open_printer(state);
            break;
        case 's':
            if (state.printer_copy)
                send_subscript(state);
            break;
        default:
            refuse_option(state, *letter);
        }
    }
}

// A printer that is the listed file would list its own copy without end: refused before a byte
// is written to it.
void refuse_printer_that_is_listed(HueloomRun& state, InputStream& input, const char* path)
{
    if (!state.printer_copy || !dos::printer_is_file(state.printer_stream, input.fd))
        return;
    input_close(input);
    std::string message(printer_is_listed_file);
    message += path;
    message += '\n';
    fail_without_printer(state, message);
}

// Room that the rendering of a whole read needs at least, to take a useful part of it.
constexpr std::size_t text_room = 16 * 1024;
static_assert(text_room < screen_buffer_size && text_room < printer_buffer_size);
static_assert(InputStream::scan_slack >= read_past_text);

}  // namespace

void list_file(HueloomRun& state, InputStream& input)
{
    if (state.scan_path == ScanPath::portable) {
        std::string_view piece;
        while (read_piece(input, piece))
            render_line(state, piece);
        input_close(input);
        return;
    }
#if defined(__x86_64__)
    while (true) {
        std::span<const char> bytes = input_raw(input);
        if (bytes.empty())
            break;
        if (state.screen.free() < text_room)
            screen_flush(state);
        if (state.printer_copy && state.printer.free() < text_room)
            printer_flush(state);
        TextRendering done = render_text(state, bytes, input.ended);
        input_consume(input, done.read);
        if (done.ended)
            break;
    }
    end_text(state);
#endif
    input_close(input);
}

void run_hueloom(std::span<char* const> words)
{
    HueloomRun state;
    state.scan_path = fastest_scan_path();
    write_banner(state);
    if (words.empty())
        show_usage(state);
    std::size_t file_position = 0;
    if (words[0][0] == '-') {
        carry_out_options(state, words[0] + 1);
        file_position = 1;
    }
    InputStream input;
    if (file_position >= words.size() || !input_open(input, words[file_position]))
        fail(state, cannot_open_file);
    refuse_printer_that_is_listed(state, input, words[file_position]);
    // A screen that fails ends the run from inside the listing; the file is closed, and the
    // printer copy made so far still reaches the port, which is closed, as on every other end.
    try {
        list_file(state, input);
        screen_write(state, done_marker);
    } catch (const dos::ProgramExit&) {
        input_close(input);
        finish_printer(state);
        throw;
    }
    finish_output(state);
}

}  // namespace hueloom
