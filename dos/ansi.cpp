// The ANSI.SYS stand-in: rewrites the console sequences whose meaning differs on a modern terminal.
#include "dos/ansi.h"

#include <charconv>
#include <vector>

namespace dos {
namespace {

// Bytes outside a sequence go straight to the output, while an ESC starts collecting in the
// filter's pending string, which lasts from one call to the next. Once a final byte completes the
// sequence, finish_sequence decides by that byte whether to copy, extend or replace it; cursor
// positions are parsed, limited and written anew. Sequences of other kinds are copied as they
// came.
constexpr char esc = 0x1B;
constexpr std::size_t longest_sequence = 32;
constexpr unsigned screen_rows = 25;
constexpr unsigned screen_columns = 80;
// ANSI.SYS keeps each parameter in one byte.
constexpr unsigned parameter_modulus = 256;

// An empty field counts as 0, so "5;" gives 5 and 0, and empty text gives a single 0. On false,
// values may already hold the fields before the bad one.
bool parse_parameters(std::string_view text, std::vector<unsigned>& values)
{
    while (true) {
        std::size_t semicolon = text.find(';');
        std::string_view field = text.substr(0, semicolon);
        unsigned long value = 0;
        for (char c : field) {
            if (c < '0' || c > '9')
                return false;
            // Reducing at every digit gives the same remainder as reducing once at the end, and no
            // length of number can overflow: 300 goes 3, 30, 44.
            value = (value * 10 + static_cast<unsigned>(c - '0')) % parameter_modulus;
        }
        values.push_back(static_cast<unsigned>(value));
        if (semicolon == std::string_view::npos)
            return true;
        text.remove_prefix(semicolon + 1);
    }
}

void append_number(std::string& out, unsigned value)
{
    char digits[8];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void cursor_position(std::string_view parameters, std::string_view sequence, std::string& out)
{
    std::vector<unsigned> values;
    if (!parse_parameters(parameters, values)) {
        out.append(sequence);
        return;
    }
    // Zero means 1 here, as does a parameter that wrapped to zero, such as 256.
    unsigned row = values.size() > 0 && values[0] != 0 ? values[0] : 1;
    unsigned column = values.size() > 1 && values[1] != 0 ? values[1] : 1;
    if (row > screen_rows)
        return;  // ANSI.SYS leaves the cursor where it is
    if (column > screen_columns)
        column = screen_columns;
    out.push_back(esc);
    out.push_back('[');
    append_number(out, row);
    out.push_back(';');
    append_number(out, column);
    out.push_back('H');
}

// A complete control sequence: ESC, '[', parameters, one final byte.
void finish_sequence(std::string_view sequence, std::string& out)
{
    char final_byte = sequence.back();
    // Needs at least three bytes, which the caller's size check ensures.
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (final_byte == 'J' && parameters == "2") {
        out.append(sequence);
        out.append("\x1b[H");
    } else if (final_byte == 'H' || final_byte == 'f') {
        cursor_position(parameters, sequence, out);
    } else if (final_byte == 'm' && parameters.empty()) {
        out.append("\x1b[0m");
    } else {
        out.append(sequence);
    }
}

}  // namespace

void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out)
{
    std::string& pending = filter.pending;
    for (char c : text) {
        if (pending.empty()) {
            if (c == esc)
                pending.push_back(c);
            else
                out.push_back(c);
            continue;
        }
        if (pending.size() == 1 && c != '[') {
            out.push_back(esc);
            pending.clear();
            if (c == esc)
                pending.push_back(c);
            else
                out.push_back(c);
            continue;
        }
        pending.push_back(c);
        // The '[' is itself in the final-byte range, so the size check keeps it from ending the
        // sequence.
        if (pending.size() > 2 && c >= 0x40 && c <= 0x7E) {
            finish_sequence(pending, out);
            pending.clear();
        } else if (pending.size() >= longest_sequence) {
            // With no final byte within 32 bytes, the collected part is released unchanged and
            // what follows counts as ordinary text.
            out.append(pending);
            pending.clear();
        }
    }
}

}  // namespace dos
