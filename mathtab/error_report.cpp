// The error report of the math library: an empty line, the error's text, its code and the
// location of the failure.
#include "mathtab/error_report.h"

#include "dos/program.h"
#include "mathtab/texts.h"

#include <cstdio>
#include <string_view>

namespace mathtab {
namespace {

// A refused argument ends with the same 0 that main passes on after a full table, so only the
// output tells the two apart.
constexpr int math_exit_status = 0;
constexpr int input_exit_status = 1;

// DomainError::none has no text and gives an empty view, so callers test for it before asking for
// a report.
std::string_view error_text(DomainError error)
{
    switch (error) {
    case DomainError::trig_range: return trig_range_text;
    case DomainError::arc_range: return arc_range_text;
    case DomainError::log_range: return log_range_text;
    case DomainError::none: break;
    }
    return {};
}

int error_code(DomainError error)
{
    switch (error) {
    case DomainError::trig_range: return trig_range_code;
    case DomainError::arc_range: return arc_range_code;
    case DomainError::log_range: return log_range_code;
    case DomainError::none: break;
    }
    return 0;
}

// The number is right-aligned in error_code_width columns; snprintf cuts off whatever exceeds the
// 15 characters field can hold.
std::string code_line(DomainError error)
{
    char field[16];
    std::snprintf(field, sizeof field, "%*d", error_code_width, error_code(error));
    return std::string(error_code_label) + field + "\n";
}

// Any status but too_large gets the not-a-number text, even ok, so read_argument rules out ok
// first.
std::string_view input_error_text(ReadStatus status)
{
    return status == ReadStatus::too_large ? too_large_text : not_a_number_text;
}

}  // namespace

std::string error_report_text(DomainError error)
{
    std::string report(error_mark);
    report += error_text(error);
    report += "\n";
    report += code_line(error);
    report += location_line;
    return report;
}

// print_table relies on this not returning, or evaluate would get the refused x. With x = 2, asin
// is refused after three rows are out.
void math_error(DomainError error)
{
    dos::exit_with_message(error_report_text(error), math_exit_status);
}

void input_error(ReadStatus status)
{
    std::string message(error_mark);
    message += input_error_text(status);
    message += "\n";
    dos::exit_with_message(message, input_exit_status);
}

}  // namespace mathtab
