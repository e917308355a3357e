// Numbers far longer than a double's digits: a halfway point between two doubles written out in
// full, then nothing, a non-zero digit far on, or just below it; the leading zeros, the point and
// the sign placed across long runs of digits. MPFR gives the exact digits and, for numbers it
// makes at random, the reference rounding.
#include "mathtab/number_reader.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using mathtab::NumberRead;
using mathtab::ReadStatus;

// A long run, past any 16-bit count and past the digits a read keeps.
constexpr std::size_t long_run = 200000;

// The decimal digits of mantissa times 2 to the power exponent, exactly, and their place: the
// value is 0.digits times ten to the power of place.
struct Decimal {
    std::string digits;
    long place = 0;
};

Decimal exact_decimal(std::uint64_t mantissa, long exponent)
{
    mpfr_t value;
    mpfr_init2(value, 64);
    mpfr_set_ui_2exp(value, mantissa, exponent, MPFR_RNDN);
    std::string digits(1200, '\0');
    mpfr_exp_t place = 0;
    mpfr_get_str(digits.data(), &place, 10, digits.size() - 1, value, MPFR_RNDN);
    mpfr_clear(value);
    digits.resize(digits.find_last_not_of("0\0", std::string::npos, 2) + 1);
    return Decimal{digits, static_cast<long>(place)};
}

enum class Tail { none, zeros, nonzero_far_on, just_below };

// The number's digits with the tail: zeros alone, zeros and a 1, or the last digit one less and
// nines after it.
std::string with_tail(std::string digits, Tail tail)
{
    switch (tail) {
    case Tail::none: return digits;
    case Tail::zeros: return digits + std::string(long_run, '0');
    case Tail::nonzero_far_on: return digits + std::string(long_run, '0') + "1";
    case Tail::just_below: digits.back() = static_cast<char>(digits.back() - 1); return digits + std::string(long_run, '9');
    }
    return digits;
}

// The same number written three ways: after "0.", after a long run of zeros behind the point,
// and as an integer of leading zeros and all the digits with the point at its end.
std::vector<std::string> written_forms(const std::string& sign, const std::string& body, long place)
{
    auto exponent = [](long value) { return "e" + std::to_string(value); };
    long run = static_cast<long>(long_run);
    return {
        sign + "0." + body + exponent(place),
        sign + "0." + std::string(long_run, '0') + body + exponent(place + run),
        sign + std::string(long_run, '0') + body + "." + exponent(place - static_cast<long>(body.size())),
    };
}

void expect_read(const std::string& text, double expected)
{
    NumberRead read = mathtab::read_number(text);
    std::string shown = text.substr(0, 40) + "... (" + std::to_string(text.size()) + " characters)";
    if (std::isinf(expected)) {
        EXPECT_EQ(read.status, ReadStatus::too_large) << shown;
        return;
    }
    ASSERT_EQ(read.status, ReadStatus::ok) << shown;
    EXPECT_EQ(read.value, expected) << shown;
    EXPECT_EQ(std::signbit(read.value), std::signbit(expected)) << shown;
}

// A halfway point, odd mantissa times 2 to the power exponent, and the double each tail gives.
struct TieCase {
    const char* name;
    std::uint64_t mantissa;
    long exponent;
    double exact;  // ties to even
    double above;
    double below;
};

class HalfwayPoint : public testing::TestWithParam<TieCase> {};

TEST_P(HalfwayPoint, RoundsByTheDigitsFarBeyondTheKeptOnes)
{
    const TieCase& c = GetParam();
    Decimal halfway = exact_decimal(c.mantissa, c.exponent);
    struct Expected {
        Tail tail;
        double value;
    };
    for (Expected e : {Expected{Tail::none, c.exact}, Expected{Tail::zeros, c.exact},
                       Expected{Tail::nonzero_far_on, c.above}, Expected{Tail::just_below, c.below}}) {
        std::string body = with_tail(halfway.digits, e.tail);
        for (const std::string& text : written_forms("", body, halfway.place))
            expect_read(text, e.value);
        for (const std::string& text : written_forms("-", body, halfway.place))
            expect_read(text, -e.value);
    }
}

constexpr double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, HalfwayPoint, testing::Values(
    TieCase{"IntegerTieToEvenBelow", (1ULL << 53) + 1, 0, 0x1p53, 0x1.0000000000001p53, 0x1p53},
    TieCase{"IntegerTieToEvenAbove", (1ULL << 53) + 3, 0, 0x1.0000000000002p53, 0x1.0000000000002p53,
            0x1.0000000000001p53},
    // The longest halfway points: 767 significant digits, among the largest subnormals.
    TieCase{"SubnormalTieOfMostDigits", (1ULL << 53) - 3, -1075, 0x0.ffffffffffffep-1022,
            0x0.fffffffffffffp-1022, 0x0.ffffffffffffep-1022},
    TieCase{"HalfTheSmallestSubnormal", 1, -1075, 0.0, 0x0.0000000000001p-1022, 0.0},
    TieCase{"HalfwayAboveTheLargestDouble", (1ULL << 54) - 1, 970, infinity, infinity, 0x1.fffffffffffffp1023}),
    [](const testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

// MPFR's correctly rounded double, subnormals and the overflow threshold as a double has them.
double reference_double(const std::string& text)
{
    mpfr_exp_t emin = mpfr_get_emin();
    mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t value;
    mpfr_init2(value, 53);
    int rounding = mpfr_strtofr(value, text.c_str(), nullptr, 10, MPFR_RNDN);
    mpfr_subnormalize(value, rounding, MPFR_RNDN);
    double result = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(value);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
}

TEST(LongNumber, AgreesWithMpfrNearHalfwayPointsAcrossTheRange)
{
    std::mt19937_64 random(19);
    std::uniform_int_distribution<long> exponents(-1075, 970);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 300; ++i) {
        std::uint64_t mantissa = (random() >> 10) | 1;  // odd, up to 54 bits: a halfway point
        Decimal halfway = exact_decimal(mantissa, exponents(random));
        // A tail of 0 to 1000 digits, mostly zeros, with now and then another digit.
        std::string body = halfway.digits;
        auto tail_length = static_cast<int>(random() % 1000);
        for (int d = 0; d < tail_length; ++d)
            body += random() % 50 == 0 ? static_cast<char>('0' + digit(random)) : '0';
        std::string text = (i % 2 == 0 ? "" : "-") + ("0." + body + "e" + std::to_string(halfway.place));
        expect_read(text, reference_double(text));
    }
}

}  // namespace
