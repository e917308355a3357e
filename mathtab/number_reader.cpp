// The argument's read: a small state machine over the characters, then one correctly rounded
// decimal conversion of the longest prefix in decimal form.
#include "mathtab/number_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace mathtab {
namespace {

// White space as the C library's input conversions take it in the "C" locale.
bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_sign(int c)
{
    return c == '+' || c == '-';
}

bool is_exponent_mark(int c)
{
    return c == 'e' || c == 'E';
}

void take_char(NumberReader& reader, int c, ReadStage next, bool completes_number)
{
    reader.text.push_back(static_cast<char>(c));
    if (completes_number)
        reader.accepted = reader.text.size();
    reader.stage = next;
}

// The number is complete; what follows it decides whether white space is still to be skipped.
bool end_number(NumberReader& reader, int c)
{
    reader.stage = is_space(c) ? ReadStage::trailing_space : ReadStage::finished;
    return reader.stage == ReadStage::finished;
}

bool fail(NumberReader& reader)
{
    reader.accepted = 0;
    reader.stage = ReadStage::finished;
    return true;
}

}  // namespace

bool reader_take(NumberReader& reader, int c)
{
    switch (reader.stage) {
    case ReadStage::leading_space:
        if (is_space(c))
            return false;
        if (is_sign(c))
            take_char(reader, c, ReadStage::sign, false);
        else if (c == '.')
            take_char(reader, c, ReadStage::lone_point, false);
        else if (is_digit(c))
            take_char(reader, c, ReadStage::integer_digits, true);
        else
            return fail(reader);
        return false;
    case ReadStage::sign:
        if (c == '.')
            take_char(reader, c, ReadStage::lone_point, false);
        else if (is_digit(c))
            take_char(reader, c, ReadStage::integer_digits, true);
        else
            return fail(reader);
        return false;
    case ReadStage::lone_point:
        if (!is_digit(c))
            return fail(reader);
        take_char(reader, c, ReadStage::fraction_digits, true);
        return false;
    case ReadStage::integer_digits:
    case ReadStage::fraction_digits:
        if (is_digit(c))
            take_char(reader, c, reader.stage, true);
        else if (c == '.' && reader.stage == ReadStage::integer_digits)
            take_char(reader, c, ReadStage::fraction_digits, true);
        else if (is_exponent_mark(c))
            take_char(reader, c, ReadStage::exponent_mark, false);
        else
            return end_number(reader, c);
        return false;
    case ReadStage::exponent_mark:
        if (is_sign(c)) {
            take_char(reader, c, ReadStage::exponent_sign, false);
            return false;
        }
        [[fallthrough]];
    case ReadStage::exponent_sign:
        if (!is_digit(c)) {
            // No exponent after all: the number ends before the e, which is left unread and is
            // not white space.
            reader.stage = ReadStage::finished;
            return true;
        }
        take_char(reader, c, ReadStage::exponent_digits, true);
        return false;
    case ReadStage::exponent_digits:
        if (is_digit(c)) {
            take_char(reader, c, ReadStage::exponent_digits, true);
            return false;
        }
        return end_number(reader, c);
    case ReadStage::trailing_space:
        if (is_space(c))
            return false;
        reader.stage = ReadStage::finished;
        return true;
    case ReadStage::finished:
        return true;
    }
    return true;
}

NumberRead reader_result(const NumberReader& reader)
{
    NumberRead result;
    if (reader.accepted == 0)
        return result;
    // The text is in plain decimal form, so strtod (in the "C" locale, which this program never
    // leaves) reads nothing else into it; it rounds correctly, and gives the nearest double,
    // 0 or subnormal, for a number too small.
    std::string number = reader.text.substr(0, reader.accepted);
    errno = 0;
    double value = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) {
        result.status = ReadStatus::too_large;
        return result;
    }
    result.status = ReadStatus::ok;
    result.value = value;
    return result;
}

NumberRead read_number(std::string_view input)
{
    NumberReader reader;
    bool over = false;
    for (char c : input) {
        over = reader_take(reader, static_cast<unsigned char>(c));
        if (over)
            break;
    }
    if (!over)
        reader_take(reader, -1);
    return reader_result(reader);
}

}  // namespace mathtab
