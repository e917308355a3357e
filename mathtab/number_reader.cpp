// The argument's read: a small state machine over the characters, which keeps the leading
// significant digits, then one correctly rounded decimal conversion of what it kept.
#include "mathtab/number_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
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

std::int64_t saturated(std::int64_t value)
{
    return std::clamp(value, -scale_limit, scale_limit);
}

// A digit of the number: kept while there is room, else only noted if it is not zero. Each
// digit before the point moves the point one place right of the first significant digit; each
// zero after the point and before the first significant digit moves it one place left.
void take_digit(NumberReader& reader, int c)
{
    bool before_point = reader.stage == ReadStage::integer_digits;
    reader.has_number = true;
    if (reader.digit_count == 0 && c == '0') {
        if (!before_point)
            reader.scale = saturated(reader.scale - 1);
        return;
    }
    if (before_point)
        reader.scale = saturated(reader.scale + 1);
    if (reader.digit_count < kept_digits)
        reader.digits[reader.digit_count++] = static_cast<char>(c);
    else if (c != '0')
        reader.nonzero_dropped = true;
}

void take_exponent_digit(NumberReader& reader, int c)
{
    if (reader.exponent > scale_limit / 10)
        reader.exponent = scale_limit;
    else
        reader.exponent = std::min(reader.exponent * 10 + (c - '0'), scale_limit);
}

// The number is complete; what follows it decides whether white space is still to be skipped.
bool end_number(NumberReader& reader, int c)
{
    reader.stage = is_space(c) ? ReadStage::trailing_space : ReadStage::finished;
    return reader.stage == ReadStage::finished;
}

bool fail(NumberReader& reader)
{
    reader.has_number = false;
    reader.stage = ReadStage::finished;
    return true;
}

// The start of a number, after the leading white space or its sign.
bool take_start(NumberReader& reader, int c)
{
    if (c == '.') {
        reader.stage = ReadStage::lone_point;
        return false;
    }
    if (!is_digit(c))
        return fail(reader);
    reader.stage = ReadStage::integer_digits;
    take_digit(reader, c);
    return false;
}

// The kept digits and their exponent in the plain form strtod reads. A non-zero digit dropped
// is put back as a 1 after the kept ones: it moves the number off a halfway point the kept
// digits may stand on, and no further.
double convert(const NumberReader& reader)
{
    std::int64_t written = reader.exponent_negative ? -reader.exponent : reader.exponent;
    // Far beyond the range of a double either way, the outcome is the same and the text short.
    std::int64_t power = std::clamp<std::int64_t>(reader.scale + written, -100000, 100000);
    std::array<char, kept_digits + 32> text{};
    std::size_t at = 0;
    if (reader.negative)
        text[at++] = '-';
    text[at++] = '.';
    std::copy_n(reader.digits.begin(), reader.digit_count, text.begin() + static_cast<std::ptrdiff_t>(at));
    at += reader.digit_count;
    if (reader.nonzero_dropped)
        text[at++] = '1';
    std::snprintf(text.data() + at, text.size() - at, "e%lld", static_cast<long long>(power));
    errno = 0;
    return std::strtod(text.data(), nullptr);
}

}  // namespace

bool reader_take(NumberReader& reader, int c)
{
    switch (reader.stage) {
    case ReadStage::leading_space:
        if (is_space(c))
            return false;
        if (!is_sign(c))
            return take_start(reader, c);
        reader.negative = c == '-';
        reader.stage = ReadStage::sign;
        return false;
    case ReadStage::sign:
        return take_start(reader, c);
    case ReadStage::lone_point:
        if (!is_digit(c))
            return fail(reader);
        reader.stage = ReadStage::fraction_digits;
        take_digit(reader, c);
        return false;
    case ReadStage::integer_digits:
    case ReadStage::fraction_digits:
        if (is_digit(c))
            take_digit(reader, c);
        else if (c == '.' && reader.stage == ReadStage::integer_digits)
            reader.stage = ReadStage::fraction_digits;
        else if (is_exponent_mark(c))
            reader.stage = ReadStage::exponent_mark;
        else
            return end_number(reader, c);
        return false;
    case ReadStage::exponent_mark:
        if (is_sign(c)) {
            reader.exponent_negative = c == '-';
            reader.stage = ReadStage::exponent_sign;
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
        reader.stage = ReadStage::exponent_digits;
        take_exponent_digit(reader, c);
        return false;
    case ReadStage::exponent_digits:
        if (is_digit(c)) {
            take_exponent_digit(reader, c);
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
    if (!reader.has_number)
        return result;
    if (reader.digit_count == 0) {
        // Zeros alone, whatever the exponent.
        result.status = ReadStatus::ok;
        result.value = reader.negative ? -0.0 : 0.0;
        return result;
    }
    // strtod (in the "C" locale, which this program never leaves) rounds correctly, and gives
    // the nearest double, 0 or subnormal, for a number too small.
    double value = convert(reader);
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
