// The functions, evaluated as the coprocessor did: in the 80-bit extended format, the result
// rounded once to double.
#include "mathtab/function_table.h"

#include <cmath>

namespace mathtab {
namespace {

// The library's trigonometric argument reduction is good only below this magnitude (2 to the 27th).
constexpr double trig_limit = 134217728.0;

}  // namespace

// The switch has no default, so a compiler can warn when a new enumerator lacks a name; the empty
// string covers values outside the enumeration.
const char* function_name(Function function)
{
    switch (function) {
    case Function::sin: return "sin";
    case Function::cos: return "cos";
    case Function::tan: return "tan";
    case Function::asin: return "asin";
    case Function::acos: return "acos";
    case Function::atan: return "atan";
    case Function::sinh: return "sinh";
    case Function::cosh: return "cosh";
    case Function::tanh: return "tanh";
    case Function::exp: return "exp";
    case Function::log: return "log";
    case Function::log10: return "log10";
    }
    return "";
}

// Each test is a comparison that is false for NaN, so a NaN passes as DomainError::none.
DomainError domain_error_of(Function function, double x)
{
    switch (function) {
    case Function::sin:
    case Function::cos:
    case Function::tan:
        // The limit itself is refused, in either sign: 134217728 fails and 134217727 passes.
        return std::fabs(x) >= trig_limit ? DomainError::trig_range : DomainError::none;
    case Function::asin:
    case Function::acos:
        // The ends of the range are valid, so exactly 1 and -1 pass.
        return std::fabs(x) > 1.0 ? DomainError::arc_range : DomainError::none;
    case Function::log:
    case Function::log10:
        // Negative zero compares equal to 0.0 and is refused too, which matters because the reader
        // turns "-0" into -0.0.
        return x <= 0.0 ? DomainError::log_range : DomainError::none;
    default:
        return DomainError::none;
    }
}

// The argument is widened first and the long double functions are called, so no intermediate
// result is cut to double.
double evaluate(Function function, double x)
{
    long double wide = x;
    long double result = 0.0L;
    switch (function) {
    case Function::sin: result = sinl(wide); break;
    case Function::cos: result = cosl(wide); break;
    case Function::tan: result = tanl(wide); break;
    case Function::asin: result = asinl(wide); break;
    case Function::acos: result = acosl(wide); break;
    case Function::atan: result = atanl(wide); break;
    case Function::sinh: result = sinhl(wide); break;
    case Function::cosh: result = coshl(wide); break;
    case Function::tanh: result = tanhl(wide); break;
    case Function::exp: result = expl(wide); break;
    case Function::log: result = logl(wide); break;
    case Function::log10: result = log10l(wide); break;
    }
    // A result may fit the extended format but not a double: for x = 1000, exp is about 1.97e434
    // and becomes infinity here, which format_exponent prints as "inf".
    return static_cast<double>(result);
}

}  // namespace mathtab
