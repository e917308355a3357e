// Single keys from standard input: the terminal's escape sequences as extended keys, the echo, and
// the break character as a key while one is waited for.
#include "dos/keyboard.h"

#include "dos/console.h"
#include "dos/internal/input.h"
#include "dos/internal/position_report.h"
#include "dos/internal/terminal.h"

#include <string>
#include <string_view>

namespace dos {

namespace {

constexpr int esc = 0x1B;
constexpr int ctrl_z = 0x1A;
// How long the rest of an escape sequence may take to arrive before ESC counts as a lone key.
constexpr int sequence_gap_ms = 40;
constexpr int unknown_extended_code = 0x80;
// What next_key gives for the terminal's answer to a position request the output made: no key.
constexpr int position_answer = -3;

static_assert(position_answer != end_of_input && position_answer != input_timed_out);

static_assert(end_of_input == input_ended);

struct KeyboardState {
    int second_code = 0;  // of an extended key, delivered by the next read
};

KeyboardState keyboard;

// The PC's second code for the key a terminal sends as ESC [ parameters final (or ESC O final).
int scan_code(std::string_view parameters, char final_byte)
{
    switch (final_byte) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: break;
    }
    if (final_byte != '~')
        return unknown_extended_code;
    int number = 0;
    for (char c : parameters) {
        if (c < '0' || c > '9' || number > 999)
            break;
        number = number * 10 + (c - '0');
    }
    switch (number) {
    case 1: case 7: return 71;
    case 2: return 82;
    case 3: return 83;
    case 4: case 8: return 79;
    case 5: return 73;
    case 6: return 81;
    case 11: case 12: case 13: case 14: case 15: return 59 + number - 11;
    case 17: case 18: case 19: case 20: case 21: return 64 + number - 17;
    case 23: return 133;
    case 24: return 134;
    default: return unknown_extended_code;
    }
}

// After ESC at a terminal: the rest of a sequence if one follows at once, giving its second
// code; 0 for a lone Escape; position_answer for the answer to a request still owed one, which
// looks like a function key with a modifier.
int read_escape_sequence()
{
    int introducer = input_byte(sequence_gap_ms);
    if (introducer != '[' && introducer != 'O')
        return 0;  // a byte after a lone Escape is lost; terminals do not send one that fast
    std::string parameters;
    while (true) {
        int c = input_byte(sequence_gap_ms);
        if (c < 0)
            return unknown_extended_code;
        if (c >= 0x40 && c <= 0x7E) {
            if (introducer == '[' && position_answer_owed() &&
                is_position_answer(parameters, static_cast<char>(c))) {
                position_answer_taken();
                return position_answer;
            }
            return scan_code(parameters, static_cast<char>(c));
        }
        if (parameters.size() < 16)
            parameters.push_back(static_cast<char>(c));
    }
}

// The next key: its first code, with an extended key's second code kept for the next read.
int next_key()
{
    if (keyboard.second_code != 0) {
        int code = keyboard.second_code;
        keyboard.second_code = 0;
        return code;
    }
    int c = input_byte(-1);
    if (c == esc && input_is_terminal()) {
        int second = read_escape_sequence();
        if (second == position_answer)
            return position_answer;
        if (second != 0) {
            keyboard.second_code = second;
            key_may_be_waiting = 1;
            return 0;
        }
    }
    return c;
}

// The next key, waited for past any answers to position requests.
int next_key_not_an_answer()
{
    int key;
    do {
        key = next_key();
    } while (key == position_answer);
    return key;
}

bool key_waiting()
{
    if (keyboard.second_code != 0)
        return true;
    // At a terminal, keys are read only while key mode is in force: not in the background, and
    // not by a lister whose output goes elsewhere.
    if (input_is_terminal() && !key_mode_in_force())
        return false;
    return input_waiting();
}

}  // namespace

int key_echo()
{
    // Key mode before the prompt shows, so a key typed at once is not echoed by the terminal.
    enter_key_mode();
    console_flush();
    int key = next_key_not_an_answer();
    if (key == 0) {
        keyboard.second_code = 0;  // the rest of the sequence is consumed
        return 0;
    }
    if (key == end_of_input || key == ctrl_z)
        return end_of_input;
    if (key == '\r' || key == '\n') {
        console_write("\n");
        console_flush();
        return '\n';
    }
    console_putc(static_cast<char>(key));
    console_flush();
    return key;
}

int key_poll()
{
    enter_key_mode();
    while (key_waiting()) {
        // Only now, so a poll that finds nothing leaves the output buffered.
        console_flush();
        int key = next_key();
        if (key != position_answer)
            return key == end_of_input ? 0 : key;
    }
    return 0;
}

int key_wait()
{
    enter_key_mode();
    console_flush();
    break_is_a_key(true);
    int key = next_key_not_an_answer();
    break_is_a_key(false);
    return key;
}

}  // namespace dos
