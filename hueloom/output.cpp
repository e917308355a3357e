// hueloom's buffered screen and printer streams, and the one way a run ends.
#include "hueloom/output.h"

#include "dos/console.h"
#include "dos/program.h"
#include "hueloom/texts.h"

#include <string>

namespace hueloom {
namespace {

// Hands the printer buffer to the port; false when the port did not take it.
bool printer_drain(HueloomRun& run)
{
    std::string_view bytes(run.printer.data.data(), run.printer.used);
    // The view above still covers the bytes; with the count already zero, a failed write is not
    // repeated by a later drain.
    run.printer.used = 0;
    return bytes.empty() || dos::printer_write(run.printer_stream, bytes);
}

}  // namespace

void fail_without_printer(HueloomRun& run, std::string_view message)
{
    dos::printer_close(run.printer_stream);
    // With the copy off, finish_printer inside fail returns true at once, so the port is not
    // closed twice and only this message is shown.
    run.printer_copy = false;
    run.printer.used = 0;
    fail(run, message);
}

namespace {

// A failed port is given up at once, so that the end of the run does not write to it again.
[[noreturn]] void printer_failed(HueloomRun& run)
{
    fail_without_printer(run, cannot_write_printer);
}

}  // namespace

bool finish_printer(HueloomRun& run)
{
    if (!run.printer_copy)
        return true;
    run.printer_copy = false;
    bool drained = printer_drain(run);
    // Closed even after a failed drain, which is why the two results are joined only afterwards.
    bool closed = dos::printer_close(run.printer_stream);
    return drained && closed;
}

void screen_write_past_buffer(HueloomRun& run, std::string_view text)
{
    screen_flush(run);
    // After the flush this is the same test put_text_mode makes, so the call below cannot come
    // back here. With a 4096-byte buffer, 2048 bytes are gathered and 2049 go straight to the
    // console.
    if (2 * text.size() > run.screen.data.size())
        dos::console_write(text);
    else
        screen_write(run, text);
}

void screen_flush(HueloomRun& run)
{
    dos::console_write_text(std::span<const char>(run.screen.data.data(), run.screen.used));
    run.screen.used = 0;
}

void printer_puts_past_buffer(HueloomRun& run, std::string_view text)
{
    // Even a part of nothing but LFs doubles to only half the buffer, so it fits after a flush.
    // With 4096 bytes, a text of 2500 goes as 1024, 1024 and 452.
    const std::size_t part = run.printer.data.size() / 4;
    for (; text.size() > part; text.remove_prefix(part)) {
        printer_flush(run);
        printer_puts(run, text.substr(0, part));
    }
    printer_flush(run);
    printer_puts(run, text);
}

void screen_write_block(HueloomRun& run, std::span<const char> block)
{
    screen_flush(run);
    dos::console_write_text(block);
}

void printer_write_block(HueloomRun& run, std::span<const char> block)
{
    // The block bypasses the buffer, so older gathered bytes must leave first to keep the order.
    printer_flush(run);
    if (!block.empty() && !dos::printer_write(run.printer_stream, std::string_view(block.data(), block.size())))
        printer_failed(run);
}

void printer_flush(HueloomRun& run)
{
    if (!printer_drain(run))
        printer_failed(run);
}

void finish_output(HueloomRun& run)
{
    bool printed = finish_printer(run);
    screen_flush(run);
    if (!printed)
        dos::exit_with_message(cannot_write_printer, 1);
}

void fail_before_screen(HueloomRun& run, std::string_view message)
{
    run.screen.used = 0;
    if (finish_printer(run))
        dos::exit_with_error_message(message, 1);
    std::string both(message);
    both += cannot_write_printer;
    dos::exit_with_error_message(both, 1);
}

void fail(HueloomRun& run, std::string_view message)
{
    bool printed = finish_printer(run);
    // Flushed before either exit, so that the listing so far stands ahead of the message.
    screen_flush(run);
    if (printed)
        dos::exit_with_message(message, 1);
    std::string both(message);
    both += cannot_write_printer;
    dos::exit_with_message(both, 1);
}

}  // namespace hueloom
