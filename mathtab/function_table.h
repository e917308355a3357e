// The twelve functions of the table, in table order, with the math library's domain tests.
#pragma once

namespace mathtab {

enum class Function { sin, cos, tan, asin, acos, atan, sinh, cosh, tanh, exp, log, log10 };

constexpr Function first_function = Function::sin;
constexpr Function last_function = Function::log10;

// The math library's refusals of an argument.
enum class DomainError { none, trig_range, arc_range, log_range };

// The name in the row's line: "sin", "cos", ... "log10".
const char* function_name(Function function);

// The test the math library makes before it computes the function.
DomainError domain_error_of(Function function, double x);

// The function of x, computed in extended precision and rounded to double. x must pass the
// domain test.
double evaluate(Function function, double x);

}  // namespace mathtab
