// The ANSI.SYS stand-in: passes the console sequences the driver understood, rewriting those whose
// meaning differs on a modern terminal, and shows the others as text.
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
constexpr unsigned wrap_mode = 7;
constexpr std::string_view cursor_home = "\x1b[H";
constexpr unsigned erase_whole_screen = 2;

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

// A sequence ANSI.SYS did not understand: its ESC as a mark, the rest as text.
void show_as_text(std::string_view sequence, std::string& out)
{
    out.append(escape_mark);
    out.append(sequence.substr(1));
}

void cursor_position(std::string_view parameters, std::string& out)
{
    std::vector<unsigned> values;
    parse_parameters(parameters, values);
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

bool numeric(std::string_view parameters)
{
    return parameters.find_first_not_of("0123456789;") == std::string_view::npos;
}

// "\e[=Nh" and "\e[=Nl" (and "\e[?7h", "\e[?7l"): line wrap passes as the terminal's own
// setting; the other modes choose a PC screen mode, which a terminal window has no part in.
void mode_setting(AnsiFilter& filter, std::string_view sequence, std::string& out)
{
    std::string_view parameters = sequence.substr(3, sequence.size() - 4);
    std::vector<unsigned> values;
    if (!numeric(parameters) || (sequence[2] == '?' && parameters != "7")) {
        show_as_text(sequence, out);
        return;
    }
    parse_parameters(parameters, values);
    if (values.front() != wrap_mode)
        return;
    filter.wrap_off = sequence.back() == 'l';
    filter.wrap_passed = true;
    out.append(filter.wrap_off ? wrap_off_sequence : wrap_on);
}

// The sequences that reach the terminal as they are: cursor moves, erasing in the line, the
// request for a position report, save and restore.
bool passes_unchanged(char final_byte, std::string_view parameters)
{
    switch (final_byte) {
    case 'A': case 'B': case 'C': case 'D': case 'K': return true;
    case 'n': return parameters == "6";
    case 's': case 'u': return parameters.empty();
    default: return false;
    }
}

// Erase in display as ANSI.SYS knew it: from the cursor to the end (0, the default), from the
// start to the cursor (1), the whole screen (2, which also homes the cursor), the parameter
// taken modulo 256. Other modes, the scrollback's among them, are shown as text.
void erase_in_display(std::string_view sequence, std::string& out)
{
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    std::vector<unsigned> values;
    parse_parameters(parameters, values);
    if (values.size() != 1 || values[0] > erase_whole_screen) {
        show_as_text(sequence, out);
        return;
    }
    out.append("\x1b[");
    if (!parameters.empty())
        append_number(out, values[0]);
    out.push_back('J');
    if (values[0] == erase_whole_screen)
        out.append(cursor_home);
}

// A complete control sequence: ESC, '[', parameters, one final byte.
void finish_sequence(AnsiFilter& filter, std::string_view sequence, std::string& out)
{
    char final_byte = sequence.back();
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    bool mode = final_byte == 'h' || final_byte == 'l';
    if (mode && !parameters.empty() && (parameters[0] == '=' || parameters[0] == '?')) {
        mode_setting(filter, sequence, out);
    } else if (!numeric(parameters)) {
        show_as_text(sequence, out);
    } else if (final_byte == 'm') {
        filter.attributes_changed = !ends_with_reset(parameters);
        filter.attributes_passed = true;
        out.append(parameters.empty() ? attributes_off : sequence);
    } else if (final_byte == 'H' || final_byte == 'f') {
        cursor_position(parameters, out);
    } else if (final_byte == 'R') {
        // A cursor position report: what the driver sent back as keys, never shown.
    } else if (final_byte == 'J') {
        erase_in_display(sequence, out);
    } else if (final_byte == 'n' && parameters == "6" && !filter.answers_taken) {
        // A position request nothing would take the answer to.
    } else if (passes_unchanged(final_byte, parameters)) {
        out.append(sequence);
        if (final_byte == 'n')
            ++filter.position_requests;
    } else {
        show_as_text(sequence, out);
    }
}

// The ESC of what was held starts no sequence: it is shown as a mark, the rest as text.
void give_up_sequence(std::string& pending, std::string& out)
{
    show_as_text(pending, out);
    pending.clear();
}

}  // namespace

void ansi_filter(AnsiFilter& filter, std::string_view text, std::string& out)
{
    std::string& pending = filter.pending;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pending.empty()) {
            // Text up to the next ESC passes as it is.
            std::size_t next = text.find(esc, i);
            out.append(text.substr(i, next - i));
            if (next == std::string_view::npos)
                return;
            i = next;
        }
        char c = text[i];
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
