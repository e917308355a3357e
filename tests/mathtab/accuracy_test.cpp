// The printed function values against MPFR: each must be the correctly rounded 10-digit value,
// or, when the exact value lies within one double ulp of a rounding boundary, a neighbour of it.
#include "mathtab/function_table.h"
#include "mathtab/number_format.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using mathtab::Function;

// Far more than the 53 bits of a double, so the reference's own rounding error is negligible
// beside one double ulp.
constexpr mpfr_prec_t exact_precision = 200;
constexpr int double_mantissa_bits = 53;

// How a share of a function's arguments is spread.
enum class Spread {
    uniform,          // evenly between low and high
    log_magnitude,    // magnitude 2^low .. 2^high, either sign
    log_positive,     // 2^low .. 2^high, positive
    near_one,         // 1 - 2^-e for e in low .. high, either sign
};

// low and high are the values themselves for uniform, but exponents of two for the other spreads.
struct Span {
    Spread spread;
    double low;
    double high;
    int count;
};

struct AccuracyCase {
    Function function;
    std::vector<Span> spans;
};

// y must be initialised by the caller, and its precision decides that of the result. There is no
// default, so a new Function needs a case here or y keeps its old value.
void exact_value(Function function, mpfr_t y, const mpfr_t x)
{
    switch (function) {
    case Function::sin: mpfr_sin(y, x, MPFR_RNDN); break;
    case Function::cos: mpfr_cos(y, x, MPFR_RNDN); break;
    case Function::tan: mpfr_tan(y, x, MPFR_RNDN); break;
    case Function::asin: mpfr_asin(y, x, MPFR_RNDN); break;
    case Function::acos: mpfr_acos(y, x, MPFR_RNDN); break;
    case Function::atan: mpfr_atan(y, x, MPFR_RNDN); break;
    case Function::sinh: mpfr_sinh(y, x, MPFR_RNDN); break;
    case Function::cosh: mpfr_cosh(y, x, MPFR_RNDN); break;
    case Function::tanh: mpfr_tanh(y, x, MPFR_RNDN); break;
    case Function::exp: mpfr_exp(y, x, MPFR_RNDN); break;
    case Function::log: mpfr_log(y, x, MPFR_RNDN); break;
    case Function::log10: mpfr_log10(y, x, MPFR_RNDN); break;
    }
}

std::string ten_digits(const mpfr_t value)
{
    char text[64];
    // One digit before the point and nine after it make ten, rounded to nearest from the full 200
    // bits. The text must have the shape of format_exponent without its padding, such as
    // -6.931471806e-01, because the two are compared as strings.
    mpfr_snprintf(text, sizeof text, "%.9RNe", value);
    return text;
}

std::vector<double> arguments(const std::vector<Span>& spans)
{
    // The fixed seed repeats the same arguments on every run, so a failure can be reproduced.
    std::mt19937_64 random(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> xs;
    for (const Span& span : spans) {
        for (int i = 0; i < span.count; ++i) {
            double u = unit(random);
            // Drawn even for spreads that ignore it, so each argument uses up two numbers whatever
            // its spread.
            double sign = unit(random) < 0.5 ? -1.0 : 1.0;
            double e = span.low + u * (span.high - span.low);
            switch (span.spread) {
            case Spread::uniform: xs.push_back(span.low + u * (span.high - span.low)); break;
            case Spread::log_magnitude: xs.push_back(sign * std::exp2(e)); break;
            case Spread::log_positive: xs.push_back(std::exp2(e)); break;
            // The distance from one shrinks as e grows: e = 1 gives 0.5 and e = 52 gives 1 -
            // 2^-52.
            case Spread::near_one: xs.push_back(sign * (1.0 - std::exp2(-e))); break;
            }
        }
    }
    return xs;
}

std::string trimmed(const std::string& field)
{
    // The field must hold something other than spaces; for a blank one substr would throw.
    return field.substr(field.find_first_not_of(' '));
}

class Accuracy : public testing::TestWithParam<AccuracyCase> {};

TEST_P(Accuracy, PrintedValueIsCorrectlyRoundedOrANeighbourAtABoundary)
{
    Function function = GetParam().function;
    mpfr_t x, y, below, above, ulp;
    // The null pointer ends the variable argument list here and in mpfr_clears. Without it MPFR
    // would read beyond the arguments.
    mpfr_inits2(exact_precision, x, y, below, above, ulp, static_cast<mpfr_ptr>(nullptr));
    int exact = 0, neighbour = 0, wrong = 0;
    for (double arg : arguments(GetParam().spans)) {
        // Arguments refused by the domain test, and zero, are skipped and enter none of the three
        // counts.
        if (mathtab::domain_error_of(function, arg) != mathtab::DomainError::none || arg == 0.0)
            continue;
        std::string printed = trimmed(mathtab::format_exponent(mathtab::evaluate(function, arg)));
        // Exact, as any double fits in 200 bits, so both sides compute from the same argument.
        mpfr_set_d(x, arg, MPFR_RNDN);
        exact_value(function, y, x);
        if (printed == ten_digits(y)) {
            ++exact;
            continue;
        }
        bool near_boundary = false;
        // A zero has no exponent, so mpfr_get_exp may not be asked for one.
        if (!mpfr_zero_p(y)) {
            // MPFR takes the significand from [1/2, 1), so a value with exponent E has a double
            // ulp of 2^(E-53). For y = 0.75, E is 0 and the ulp 2^-53.
            mpfr_set_ui_2exp(ulp, 1, mpfr_get_exp(y) - double_mantissa_bits, MPFR_RNDN);
            mpfr_sub(below, y, ulp, MPFR_RNDN);
            mpfr_add(above, y, ulp, MPFR_RNDN);
            // If moving the exact value by one ulp yields the printed digits, a rounding boundary
            // lies within that ulp, and an error that small in the double explains the difference.
            near_boundary = printed == ten_digits(below) || printed == ten_digits(above);
        }
        if (near_boundary) {
            ++neighbour;
        } else if (++wrong <= 5) {
            ADD_FAILURE() << mathtab::function_name(function) << "(" << std::hexfloat << arg << ") printed "
                          << printed << ", correctly rounded " << ten_digits(y);
        }
    }
    mpfr_clears(x, y, below, above, ulp, static_cast<mpfr_ptr>(nullptr));
    std::printf("%s: %d exact, %d neighbour, %d wrong\n", mathtab::function_name(function), exact, neighbour, wrong);
    EXPECT_EQ(wrong, 0);
    // Each function gets 3000 arguments. This bound catches a run in which too many were skipped
    // or came out only as neighbours, which the check on wrong alone would let pass.
    EXPECT_GT(exact, 2500);
}

// Each function over the arguments its row is printed for, and beyond them over its domain.
const std::vector<Span> trig_spans = {
    {Spread::uniform, -4.0, 4.0, 1000},
    {Spread::log_magnitude, -30.0, 27.0, 2000},
};
// All three spans stay within -1 to 1, the domain of asin and acos.
const std::vector<Span> arc_spans = {
    {Spread::uniform, -1.0, 1.0, 1500},
    {Spread::log_magnitude, -30.0, 0.0, 1000},
    {Spread::near_one, 1.0, 52.0, 500},
};
// Magnitudes end at 2^9 = 512, where exp, sinh and cosh are still finite; exp(512) is about
// 2.3e222.
const std::vector<Span> everywhere_spans = {
    {Spread::uniform, -1.0, 1.0, 1500},
    {Spread::log_magnitude, -30.0, 0.0, 1000},
    {Spread::log_magnitude, 0.0, 9.0, 500},
};
// 2^-1074 is the smallest positive double, so the second span reaches down into the subnormals.
const std::vector<Span> log_spans = {
    {Spread::uniform, 0.0, 1.0, 1500},
    {Spread::log_positive, -1074.0, 0.0, 1000},
    {Spread::log_positive, 0.0, 1000.0, 500},
};

INSTANTIATE_TEST_SUITE_P(Functions, Accuracy, testing::Values(
    AccuracyCase{Function::sin, trig_spans},
    AccuracyCase{Function::cos, trig_spans},
    AccuracyCase{Function::tan, trig_spans},
    AccuracyCase{Function::asin, arc_spans},
    AccuracyCase{Function::acos, arc_spans},
    AccuracyCase{Function::atan, everywhere_spans},
    AccuracyCase{Function::sinh, everywhere_spans},
    AccuracyCase{Function::cosh, everywhere_spans},
    AccuracyCase{Function::tanh, everywhere_spans},
    AccuracyCase{Function::exp, everywhere_spans},
    AccuracyCase{Function::log, log_spans},
    AccuracyCase{Function::log10, log_spans}),
    [](const testing::TestParamInfo<AccuracyCase>& info) {
        return testing_support::case_name(mathtab::function_name(info.param.function));
    });

}  // namespace
