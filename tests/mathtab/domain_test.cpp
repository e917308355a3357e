// The math library's domain tests at their boundaries.
#include "mathtab/function_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mathtab::DomainError;
using mathtab::Function;

// error is the exact result wanted; DomainError::none marks an argument that must be accepted.
struct DomainCase {
    const char* name;
    Function function;
    double x;
    DomainError error;
};

class DomainTest : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainTest, RefusesExactlyTheArgumentsOutsideTheRange)
{
    // Only the domain test is called, the function itself is not evaluated, so 1e5 can be accepted
    // for exp although the result would overflow a double.
    EXPECT_EQ(mathtab::domain_error_of(GetParam().function, GetParam().x), GetParam().error);
}

// The first magnitude refused for sin, cos and tan, on either side of zero.
const double two_to_27 = 134217728.0;

// Pairs of neighbouring doubles pin each limit. The trigonometric limit is exclusive: 134217728 is
// refused, while the double just below it, smaller by 2^-26, is accepted. The arc limit is
// inclusive: 1 passes and the next double above it fails. For the logarithms the smallest
// subnormal passes, and zero of either sign fails. A change from < to <= in the domain test breaks
// at least one of these cases.
INSTANTIATE_TEST_SUITE_P(Cases, DomainTest, testing::Values(
    DomainCase{"SinJustBelowLimit", Function::sin, std::nextafter(two_to_27, 0.0), DomainError::none},
    DomainCase{"SinAtLimit", Function::sin, two_to_27, DomainError::trig_range},
    DomainCase{"CosAtNegativeLimit", Function::cos, -two_to_27, DomainError::trig_range},
    DomainCase{"TanJustAboveNegativeLimit", Function::tan, std::nextafter(-two_to_27, 0.0), DomainError::none},
    DomainCase{"AsinAtOne", Function::asin, 1.0, DomainError::none},
    DomainCase{"AsinJustAboveOne", Function::asin, std::nextafter(1.0, 2.0), DomainError::arc_range},
    DomainCase{"AcosAtMinusOne", Function::acos, -1.0, DomainError::none},
    DomainCase{"AcosJustBelowMinusOne", Function::acos, std::nextafter(-1.0, -2.0), DomainError::arc_range},
    DomainCase{"LogOfSmallestSubnormal", Function::log, std::numeric_limits<double>::denorm_min(), DomainError::none},
    DomainCase{"LogOfZero", Function::log, 0.0, DomainError::log_range},
    DomainCase{"Log10OfNegativeZero", Function::log10, -0.0, DomainError::log_range},
    DomainCase{"Log10OfNegative", Function::log10, -1.0, DomainError::log_range},
    DomainCase{"AtanTakesAnyMagnitude", Function::atan, 1e300, DomainError::none},
    DomainCase{"ExpTakesLargeArguments", Function::exp, 1e5, DomainError::none}),
    [](const testing::TestParamInfo<DomainCase>& info) { return std::string(info.param.name); });

}  // namespace
