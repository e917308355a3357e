// The two number conversions of the table's lines. A number is converted to at most 17
// significant decimal digits; any further digit position is printed as 0.
#pragma once

#include <string>

namespace mathtab {

// "%f": fixed notation with six digits after the point, always whole, whatever the magnitude.
std::string format_fixed(double value);

// "%19.9e": one digit, the point, nine digits, e, the exponent's sign and at least two exponent
// digits, right-aligned in 19 columns.
std::string format_exponent(double value);

}  // namespace mathtab
