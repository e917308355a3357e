// The ANSI.SYS stand-in: rewrites the console sequences whose meaning differs on a modern terminal.
#include "dos/internal/ansi.h"

#include <charconv>
#include <vector>

namespace dos {
namespace {

constexpr char esc = 0x1B;
// What a terminal shows for an ESC that starts no sequence, as it echoes a typed control key.
constexpr std::string_view escape_mark = "^[";
constexpr std::size_t longest_sequence = 32;
constexpr unsigned screen_rows = 25;
constexpr unsigned screen_columns = 80;
// ANSI.SYS keeps each parameter in one byte.
constexpr unsigned parameter_modulus = 256;

bool parse_parameters(std::string_view text, std::vector<unsigned>& values)
{
    while (true) {
        std::size_t semicolon = text.find(';');
        std::string_view field = text.substr(0, semicolon);
        unsigned long value = 0;
        for (char c : field) {
            if (c < '0' || c > '9')
                return false;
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

// An SGR sequence leaves the attributes as the terminal started with them only when its last
// parameter is 0 (or absent): each 0 turns everything off, and what follows it turns things on.
bool ends_with_reset(std::string_view parameters)
{
    std::size_t semicolon = parameters.rfind(';');
    std::string_view last =
        semicolon == std::string_view::npos ? parameters : parameters.substr(semicolon + 1);
    return last.find_first_not_of('0') == std::string_view::npos;
}

// A complete control sequence: ESC, '[', parameters, one final byte.
void finish_sequence(AnsiFilter& filter, std::string_view sequence, std::string& out)
{
    char final_byte = sequence.back();
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    if (final_byte == 'm')
        filter.attributes_changed = !ends_with_reset(parameters);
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

// The ESC of what was held starts no sequence: it is shown as a mark, the rest as text.
void give_up_sequence(std::string& pending, std::string& out)
{
    out.append(escape_mark);
    out.append(pending, 1);
    pending.clear();
}

}  // namespace

void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out)
{
    std::string& pending = filter.pending;
    for (char c : text) {
        if (!pending.empty()) {
            bool in_sequence = pending.size() == 1 ? c == '[' : c >= 0x20 && c <= 0x7E;
            if (in_sequence) {
                pending.push_back(c);
                if (pending.size() > 2 && c >= 0x40 && c <= 0x7E) {
                    finish_sequence(filter, pending, out);
                    pending.clear();
                } else if (pending.size() >= longest_sequence) {
                    give_up_sequence(pending, out);
                }
                continue;
            }
            give_up_sequence(pending, out);
        }
        if (c == esc)
            pending.push_back(c);
        else
            out.push_back(c);
    }
}

void ansi_filter_end(AnsiFilter& filter, std::string& out)
{
    if (!filter.pending.empty())
        give_up_sequence(filter.pending, out);
}

}  // namespace dos
