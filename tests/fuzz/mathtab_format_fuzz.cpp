// mathtab's number conversions for any double, against the C library's: "%19.9e" as printf
// writes it, and "%f" as printf writes it while that takes at most 17 significant digits, else
// the value's 17 significant digits with every further digit position printed as 0. Negative
// zero prints without a sign.
#include "mathtab/number_format.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void broken(const char* what, double value, const std::string& got, const std::string& wanted)
{
    std::fprintf(stderr, "invariant broken: %s for %.17g: \"%s\", wanted \"%s\"\n", what, value, got.c_str(),
                 wanted.c_str());
    std::abort();
}

std::string printed(const char* format, double value)
{
    char text[400];
    int n = std::snprintf(text, sizeof text, format, value);
    return std::string(text, static_cast<std::size_t>(n));
}

std::size_t significant_digits(const std::string& fixed)
{
    std::size_t first = fixed.find_first_of("123456789");
    if (first == std::string::npos)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = first; i < fixed.size(); ++i)
        count += fixed[i] != '.';
    return count;
}

std::string fixed_reference(double value)
{
    std::string sign = value < 0 ? "-" : "";
    double magnitude = std::fabs(value);
    std::string exact = printed("%.6f", magnitude);
    if (significant_digits(exact) <= 17)
        return sign + exact;
    std::string rounded = printed("%.16e", magnitude);  // d.dddddddddddddddde+XX
    int exponent = std::atoi(rounded.c_str() + rounded.find('e') + 1);
    std::string digits = rounded.substr(0, 1) + rounded.substr(2, 16);
    auto integer_length = static_cast<std::size_t>(exponent) + 1;
    digits.resize(integer_length + 6, '0');
    return sign + digits.substr(0, integer_length) + "." + digits.substr(integer_length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isnan(value))
        return 0;  // no NaN reaches a table line: the domain tests refuse first

    std::string exponent = mathtab::format_exponent(value);
    std::string wanted = printed("%19.9e", value == 0 ? 0.0 : value);
    if (exponent != wanted)
        broken("%19.9e", value, exponent, wanted);
    if (std::isinf(value))
        return 0;
    std::string fixed = mathtab::format_fixed(value);
    wanted = fixed_reference(value);
    if (fixed != wanted)
        broken("%f", value, fixed, wanted);
    return 0;
}
