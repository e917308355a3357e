// The error report of the math library: an empty line, the error's text, its code and the
// location of the failure.
#include "mathtab/error_report.h"

#include "dos/console.h"
#include "dos/exit.h"

#include <cstdint>
#include <cstdio>

namespace mathtab {
namespace {

// The location line gives the machine state at the failure (code position, stack segment,
// frame and stack pointer), which has no counterpart here; fixed values keep the line's form.
constexpr std::uint16_t location_code_segment = 0x1A2F;
constexpr std::uint16_t location_code_offset = 0x00C4;
constexpr std::uint16_t location_stack_segment = 0x2B10;
constexpr std::uint16_t location_frame_pointer = 0xFFE8;
constexpr std::uint16_t location_stack_pointer = 0xFFDE;

constexpr int math_exit_status = 0;
constexpr int input_exit_status = 1;

const char* error_text(DomainError error)
{
    switch (error) {
    case DomainError::trig_range: return "SIN or COS argument range";
    case DomainError::arc_range: return "ARCSIN or ARCCOS of REAL > 1.0";
    case DomainError::log_range: return "LN of non-positive argument";
    case DomainError::none: break;
    }
    return "";
}

int error_code(DomainError error)
{
    switch (error) {
    case DomainError::trig_range: return 2102;
    case DomainError::arc_range: return 2132;
    case DomainError::log_range: return 2105;
    case DomainError::none: break;
    }
    return 0;
}

const char* input_error_text(ReadStatus status)
{
    return status == ReadStatus::too_large ? "Argument too large" : "Argument is not a number";
}

// The report goes out through the console, after everything already written to it.
[[noreturn]] void report_and_end(const std::string& report, int status)
{
    dos::console_write(report);
    dos::exit_program(status);
}

}  // namespace

std::string error_report_text(DomainError error)
{
    char location[64];
    std::snprintf(location, sizeof location, "PC = %04X: %04X; SS = %04X, FP = %04X, SP = %04X\n",
                  location_code_segment, location_code_offset, location_stack_segment,
                  location_frame_pointer, location_stack_pointer);
    char code[32];
    std::snprintf(code, sizeof code, "  Error Code%5d\n", error_code(error));
    return std::string("\n? Error: ") + error_text(error) + "\n" + code + location;
}

void math_error(DomainError error)
{
    report_and_end(error_report_text(error), math_exit_status);
}

void input_error(ReadStatus status)
{
    report_and_end(std::string("\n? Error: ") + input_error_text(status) + "\n", input_exit_status);
}

}  // namespace mathtab
