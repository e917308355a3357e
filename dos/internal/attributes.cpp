// The record of the attributes in force on the screen: each kind of attribute (intensity,
// underline, foreground colour...) keeps the parameter that last set it, so that one sequence
// puts them all back however many have been sent.
#include "dos/internal/attributes.h"

#include <array>
#include <csignal>
#include <cstring>

namespace dos {
namespace {

constexpr char esc = 0x1B;

enum Kind : int {
    intensity, italic, underline, blink, reverse, conceal, strike, foreground, background,
    underline_colour, kind_count
};

// The longest parameter kept: a colour as 38;2;r;g;b.
constexpr std::size_t parameter_room = 20;
constexpr std::size_t sequence_room = 4 + kind_count * (parameter_room + 1);

struct KindSetting {
    char text[parameter_room]{};
    std::size_t size = 0;
};

// The settings, and what puts them back in two copies: a new sequence is built in the one not
// in use and then put in use, so a signal handler reading it never sees one half made.
struct AttributeRecord {
    std::array<KindSetting, kind_count> kinds{};
    char sequences[2][sequence_room]{};
    volatile std::sig_atomic_t size[2]{};
    volatile std::sig_atomic_t in_use = 0;
};

AttributeRecord record;

struct Parameter {
    int kind = -1;  // -1: not kept
    bool clears = false;
};

// What the parameter with this number does, by the kind it sets or clears.
Parameter parameter_of(unsigned number)
{
    switch (number) {
    case 1: case 2: return {intensity, false};
    case 22: return {intensity, true};
    case 3: return {italic, false};
    case 23: return {italic, true};
    case 4: case 21: return {underline, false};
    case 24: return {underline, true};
    case 5: case 6: return {blink, false};
    case 25: return {blink, true};
    case 7: return {reverse, false};
    case 27: return {reverse, true};
    case 8: return {conceal, false};
    case 28: return {conceal, true};
    case 9: return {strike, false};
    case 29: return {strike, true};
    case 38: return {foreground, false};
    case 39: return {foreground, true};
    case 48: return {background, false};
    case 49: return {background, true};
    case 58: return {underline_colour, false};
    case 59: return {underline_colour, true};
    default: break;
    }
    if ((number >= 30 && number <= 37) || (number >= 90 && number <= 97))
        return {foreground, false};
    if ((number >= 40 && number <= 47) || (number >= 100 && number <= 107))
        return {background, false};
    return {};
}

unsigned number_of(std::string_view field)
{
    unsigned value = 0;
    for (char c : field)
        value = value > 9999 ? value : value * 10 + static_cast<unsigned>(c - '0');
    return value;
}

// The end of the field that starts at start: the next ';' or the end of the parameters.
std::size_t field_end(std::string_view parameters, std::size_t start)
{
    std::size_t semicolon = parameters.find(';', start);
    return semicolon == std::string_view::npos ? parameters.size() : semicolon;
}

// Where the parameter starting at start ends: after its own field, or for a colour of 38, 48
// or 58 after the fields it takes, 5;n or 2;r;g;b. npos when they are not all there.
std::size_t parameter_end(std::string_view parameters, std::size_t start, unsigned number)
{
    std::size_t end = field_end(parameters, start);
    if (number != 38 && number != 48 && number != 58)
        return end;
    if (end == parameters.size())
        return std::string_view::npos;
    std::size_t form_end = field_end(parameters, end + 1);
    unsigned form = number_of(parameters.substr(end + 1, form_end - end - 1));
    int more = form == 5 ? 1 : form == 2 ? 3 : 0;
    if (more == 0)
        return std::string_view::npos;
    end = form_end;
    for (; more > 0; --more) {
        if (end == parameters.size())
            return std::string_view::npos;
        end = field_end(parameters, end + 1);
    }
    return end;
}

void note_parameter(unsigned number, std::string_view text)
{
    if (number == 0) {
        for (KindSetting& kind : record.kinds)
            kind.size = 0;
        return;
    }
    Parameter parameter = parameter_of(number);
    if (parameter.kind < 0)
        return;
    KindSetting& kind = record.kinds[static_cast<std::size_t>(parameter.kind)];
    kind.size = 0;
    if (!parameter.clears && text.size() <= parameter_room) {
        std::memcpy(kind.text, text.data(), text.size());
        kind.size = text.size();
    }
}

void note_parameters(std::string_view parameters)
{
    std::size_t start = 0;
    while (true) {
        unsigned number = number_of(parameters.substr(start, field_end(parameters, start) - start));
        std::size_t end = parameter_end(parameters, start, number);
        if (end == std::string_view::npos)
            return;  // a colour cut short
        note_parameter(number, parameters.substr(start, end - start));
        if (end == parameters.size())
            return;
        start = end + 1;
    }
}

void put_in_use()
{
    int spare = 1 - record.in_use;
    char* out = record.sequences[spare];
    std::size_t size = 0;
    for (const KindSetting& kind : record.kinds) {
        if (kind.size == 0)
            continue;
        if (size == 0) {
            out[size++] = esc;
            out[size++] = '[';
        } else {
            out[size++] = ';';
        }
        std::memcpy(out + size, kind.text, kind.size);
        size += kind.size;
    }
    if (size != 0)
        out[size++] = 'm';
    record.size[spare] = static_cast<std::sig_atomic_t>(size);
    record.in_use = spare;
}

}  // namespace

void attributes_note(std::string_view sent)
{
    std::size_t at = sent.find(esc);
    if (at == std::string_view::npos)
        return;
    while (at != std::string_view::npos) {
        std::size_t end = at + 2;
        if (end <= sent.size() && sent[at + 1] == '[') {
            while (end < sent.size() && ((sent[end] >= '0' && sent[end] <= '9') || sent[end] == ';'))
                ++end;
            if (end < sent.size() && sent[end] == 'm')
                note_parameters(sent.substr(at + 2, end - at - 2));
        }
        at = sent.find(esc, at + 1);
    }
    // Once for the block, which goes out whole after this.
    put_in_use();
}

std::string_view attributes_in_force()
{
    int in_use = record.in_use;
    return {record.sequences[in_use], static_cast<std::size_t>(record.size[in_use])};
}

}  // namespace dos
