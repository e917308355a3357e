// The read of the argument: leading white space, a number in decimal form, then white space of
// any kind and amount up to the next character that is not white space, which is left unread.
// Pure: the characters are handed in one at a time, so the console can supply them as they come.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mathtab {

enum class ReadStatus {
    ok,
    no_number,  // the input does not begin with a number, or ends before one
    too_large,  // the number is beyond the range of a double
};

struct NumberRead {
    ReadStatus status = ReadStatus::no_number;
    double value = 0.0;  // meaningful only when status is ok
};

enum class ReadStage {
    leading_space,
    sign,            // a sign, no digit yet
    lone_point,      // a point with no digit before it, none after it yet
    integer_digits,
    fraction_digits,
    exponent_mark,   // e or E, not yet known to begin an exponent
    exponent_sign,
    exponent_digits,
    trailing_space,
    finished,
};

struct NumberReader {
    ReadStage stage = ReadStage::leading_space;
    std::string text;           // the characters taken for the number, a trial exponent included
    std::size_t accepted = 0;   // length of the longest prefix of text that is a number
};

// Takes the next character of the input (0..255), or -1 for the end of the input. Returns true
// once the read is over; the character that ended it is not part of the read.
bool reader_take(NumberReader& reader, int c);

// The outcome of a read that is over.
NumberRead reader_result(const NumberReader& reader);

// The read over a whole input, as if it ended after the last character.
NumberRead read_number(std::string_view input);

}  // namespace mathtab
