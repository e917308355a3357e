// Number conversions with the 17-significant-digit limit of the original library. The digits
// come from std::to_chars, which rounds correctly and does not depend on the locale.
#include "mathtab/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mathtab {
namespace {

constexpr int significant_digits = 17;
constexpr int fixed_decimals = 6;
constexpr int exponent_decimals = 9;
constexpr std::size_t exponent_width = 19;

// A minus sign for negative numbers only: negative zero is printed as zero.
std::string sign_of(double value)
{
    return value < 0 ? "-" : "";
}

std::string non_finite(double value)
{
    if (std::isnan(value))
        return "nan";
    return sign_of(value) + "inf";
}

std::string to_chars_text(double magnitude, std::chars_format form, int precision)
{
    // Enough for the fixed notation of the largest double: 309 digits, the point and six more.
    char text[400];
    std::to_chars_result end = std::to_chars(text, text + sizeof text, magnitude, form, precision);
    return std::string(text, end.ptr);
}

}  // namespace

std::string format_fixed(double value)
{
    if (!std::isfinite(value))
        return non_finite(value);
    double magnitude = std::fabs(value);
    // The 17 significant digits and the decimal exponent of the leading one.
    std::string rounded = to_chars_text(magnitude, std::chars_format::scientific, significant_digits - 1);
    std::size_t mark = rounded.find('e');
    int exponent = std::atoi(rounded.c_str() + mark + 1);
    if (exponent + 1 + fixed_decimals <= significant_digits)
        return sign_of(value) + to_chars_text(magnitude, std::chars_format::fixed, fixed_decimals);

    std::string digits = rounded.substr(0, 1) + rounded.substr(2, mark - 2);
    std::size_t integer_length = static_cast<std::size_t>(exponent) + 1;
    digits.resize(integer_length + fixed_decimals, '0');
    return sign_of(value) + digits.substr(0, integer_length) + "." + digits.substr(integer_length);
}

std::string format_exponent(double value)
{
    std::string text = !std::isfinite(value)
        ? non_finite(value)
        : sign_of(value) + to_chars_text(std::fabs(value), std::chars_format::scientific, exponent_decimals);
    if (text.size() < exponent_width)
        text.insert(0, exponent_width - text.size(), ' ');
    return text;
}

}  // namespace mathtab
