// The math library's domain tests at their boundaries.
#include "mathtab/function_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mathtab::DomainError;
using mathtab::Function;

struct DomainCase {
    const char* name;
    Function function;
    double x;
    DomainError error;
};

class DomainTest : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainTest, RefusesExactlyTheArgumentsOutsideTheRange)
{
    EXPECT_EQ(mathtab::domain_error_of(GetParam().function, GetParam().x), GetParam().error);
}

const double two_to_27 = 134217728.0;

INSTANTIATE_TEST_SUITE_P(Cases, DomainTest, testing::Values(
    DomainCase{"sin_just_below_limit", Function::sin, std::nextafter(two_to_27, 0.0), DomainError::none},
    DomainCase{"sin_at_limit", Function::sin, two_to_27, DomainError::trig_range},
    DomainCase{"cos_at_negative_limit", Function::cos, -two_to_27, DomainError::trig_range},
    DomainCase{"tan_just_above_negative_limit", Function::tan, std::nextafter(-two_to_27, 0.0), DomainError::none},
    DomainCase{"asin_at_one", Function::asin, 1.0, DomainError::none},
    DomainCase{"asin_just_above_one", Function::asin, std::nextafter(1.0, 2.0), DomainError::arc_range},
    DomainCase{"acos_at_minus_one", Function::acos, -1.0, DomainError::none},
    DomainCase{"acos_just_below_minus_one", Function::acos, std::nextafter(-1.0, -2.0), DomainError::arc_range},
    DomainCase{"log_of_smallest_subnormal", Function::log, std::numeric_limits<double>::denorm_min(), DomainError::none},
    DomainCase{"log_of_zero", Function::log, 0.0, DomainError::log_range},
    DomainCase{"log10_of_negative_zero", Function::log10, -0.0, DomainError::log_range},
    DomainCase{"log10_of_negative", Function::log10, -1.0, DomainError::log_range},
    DomainCase{"atan_takes_any_magnitude", Function::atan, 1e300, DomainError::none},
    DomainCase{"exp_takes_large_arguments", Function::exp, 1e5, DomainError::none}),
    [](const testing::TestParamInfo<DomainCase>& info) { return std::string(info.param.name); });

}  // namespace
