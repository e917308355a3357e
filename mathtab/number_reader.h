// The read of the argument: leading white space, a number in decimal form, then white space of
// any kind and amount up to the next character that is not white space, which is left unread.
// Pure: the characters are handed in one at a time, so the console can supply them as they come.
// A number of any length is read in the same small record: only what its rounding can depend on
// is kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// A halfway point between two doubles has at most 767 significant digits, so the first 768
// and whether a non-zero digit follows them decide the rounding of any longer number.
inline constexpr std::size_t kept_digits = 768;

// The counts of digits and the exponent stop here rather than overflow; a number this far out
// of range rounds the same wherever it stops.
inline constexpr std::int64_t scale_limit = 1'000'000'000'000'000'000;

struct NumberReader {
    ReadStage stage = ReadStage::leading_space;
    bool has_number = false;  // a digit of the number has been taken
    bool negative = false;
    // The significant digits from the first non-zero one, as far as kept_digits.
    std::array<char, kept_digits> digits{};
    std::size_t digit_count = 0;
    bool nonzero_dropped = false;  // a non-zero digit came after the kept ones
    // The number is 0.d1d2d3... times ten to the power scale + exponent.
    std::int64_t scale = 0;
    // The written exponent's magnitude, 0 until its first digit: a trial e or sign adds nothing.
    std::int64_t exponent = 0;
    bool exponent_negative = false;
};

// Takes the next character of the input (0..255), or -1 for the end of the input. Returns true
// once the read is over; the character that ended it is not part of the read.
bool reader_take(NumberReader& reader, int c);

// The outcome of a read that is over.
NumberRead reader_result(const NumberReader& reader);

// The read over a whole input, as if it ended after the last character.
NumberRead read_number(std::string_view input);

}  // namespace mathtab
