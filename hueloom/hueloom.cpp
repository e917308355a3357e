// hueloom's main routine: banner, options, the file read piece by piece, the end marker.
#include "hueloom/hueloom.h"

#include "dos/console.h"
#include "hueloom/colours.h"
#include "hueloom/listing.h"
#include "hueloom/output.h"
#include "hueloom/render.h"
#include "hueloom/run_state.h"
#include "hueloom/text_input.h"

#include <string>
#include <string_view>

namespace hueloom {
namespace {

constexpr const char* printer_device = "lpt1:";

constexpr std::string_view usage_text =
    "Usage: hueloom [-options] filename\n"
    "Options: (m)ono, (c)ondensed, (p)rinter\n"
    "         (s)uperscript [to even ribbon wear]\n"
    "     ex: hueloom -pc test.txt\n"
    "         (option p must precede option c)\n"
    "Color display & ANSI.SYS req'd.\n";

constexpr std::string_view cant_open_printer = "\tCan't open printer\n";
constexpr std::string_view cant_open_file = "\tCan't open todo.txt in root dir\n";
constexpr std::string_view done_marker = "\n{DONE}\n";

void write_banner(RunState& state)
{
    set_white_background(state);
    set_green(state);
    screen_write(state, "Hue");
    set_blue(state);
    screen_write(state, "loom");
    set_yellow(state);
    screen_write(state, " Version 1.0, 2/16/85 by the console suite project\n");
    set_normal(state);
}

[[noreturn]] void show_usage(RunState& state)
{
    screen_flush(state);
    dos::error_write(usage_text);
    end_run(state, 1);
}

// A second p keeps the port already open, so all the copy goes to one stream in order.
void open_printer(RunState& state)
{
    if (state.printer_copy)
        return;
    if (!dos::printer_open(state.printer_stream, printer_device))
        fail(state, cant_open_printer);
    state.printer_copy = 1;
}

void carry_out_options(RunState& state, const char* letters)
{
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        switch (*letter) {
        case 'c':
            if (state.printer_copy)
                send_condensed(state);
            break;
        case 'm':
            state.mono_mode = 1;
            break;
        case 'p':
            open_printer(state);
            break;
        case 's':
            if (state.printer_copy)
                send_subscript(state);
            break;
        default:
            fail(state, std::string("Unknown switch: ") + *letter + "\n");
        }
    }
}

// Room that the rendering of a whole read needs at least, to take a useful part of it.
constexpr std::size_t text_room = 16 * 1024;
static_assert(text_room < screen_buffer_size && text_room < printer_buffer_size);
static_assert(InputStream::scan_slack >= read_past_text);

}  // namespace

void list_file(RunState& state, InputStream& input)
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

void run_hueloom(std::span<char* const> args)
{
    RunState state;
    state.scan_path = fastest_scan_path();
    write_banner(state);
    if (args.empty())
        show_usage(state);
    std::size_t file_position = 0;
    if (args[0][0] == '-') {
        carry_out_options(state, args[0] + 1);
        file_position = 1;
    }
    InputStream input;
    if (file_position >= args.size() || !input_open(input, args[file_position]))
        fail(state, cant_open_file);
    list_file(state, input);
    screen_write(state, done_marker);
    end_run(state, 0);
}

}  // namespace hueloom
