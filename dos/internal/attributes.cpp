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

// The fields a colour of 38, 48 or 58 takes after itself: 5;n or 2;r;g;b.
std::size_t colour_fields(std::string_view kind_field)
{
    unsigned form = number_of(kind_field);
    return form == 5 ? 2 : form == 2 ? 4 : 0;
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

void note_parameters(std::string_view parameters)
{
    std::array<std::string_view, 16> fields{};
    std::size_t count = 0;
    while (count < fields.size()) {
        std::size_t semicolon = parameters.find(';');
        fields[count++] = parameters.substr(0, semicolon);
        if (semicolon == std::string_view::npos)
            break;
        parameters.remove_prefix(semicolon + 1);
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned number = number_of(fields[i]);
        if (number == 0) {
            record.kinds.fill({});
            continue;
        }
        Parameter parameter = parameter_of(number);
        std::size_t extra = 0;
        if (number == 38 || number == 48 || number == 58)
            extra = i + 1 < count ? colour_fields(fields[i + 1]) : 0;
        if (parameter.kind >= 0 && i + extra < count) {
            KindSetting& kind = record.kinds[static_cast<std::size_t>(parameter.kind)];
            // The fields stand one after another in the sequence, so they are copied as one.
            std::size_t size = fields[i + extra].data() + fields[i + extra].size() - fields[i].data();
            kind.size = 0;
            if (!parameter.clears && size <= parameter_room) {
                std::memcpy(kind.text, fields[i].data(), size);
                kind.size = size;
            }
        }
        i += extra;
    }
    put_in_use();
}

}  // namespace

void attributes_note(std::string_view sent)
{
    std::size_t at = sent.find(esc);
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
}

std::string_view attributes_in_force()
{
    int in_use = record.in_use;
    return {record.sequences[in_use], static_cast<std::size_t>(record.size[in_use])};
}

}  // namespace dos
