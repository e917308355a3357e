// The main sequence of mathtab: prompt, read, argument line, then the rows in table order, each
// function tested and computed just before its line is written.
#include "mathtab/mathtab.h"

#include "dos/console.h"
#include "mathtab/error_report.h"
#include "mathtab/function_table.h"
#include "mathtab/number_format.h"
#include "mathtab/number_reader.h"
#include "mathtab/texts.h"

namespace mathtab {
namespace {

// Reads the argument from the console, or ends the run when the input gives no number.
double read_argument()
{
    NumberReader reader;
    while (!reader_take(reader, dos::console_getc())) {
    }
    NumberRead read = reader_result(reader);
    if (read.status != ReadStatus::ok)
        input_error(read.status);
    return read.value;
}

void print_argument(double x)
{
    dos::console_printf(argument_line_format, format_fixed(x).c_str());
}

void print_table(double x)
{
    for (int row = static_cast<int>(first_function); row <= static_cast<int>(last_function); ++row) {
        Function function = static_cast<Function>(row);
        DomainError error = domain_error_of(function, x);
        if (error != DomainError::none)
            math_error(error);
        double y = evaluate(function, x);
        dos::console_printf(row_line_format, function_name(function), format_fixed(x).c_str(),
                            format_exponent(y).c_str());
    }
}

}  // namespace

void run_mathtab(std::span<char* const>)
{
    // At a terminal every line is handed over as it ends; elsewhere output is collected.
    dos::console_flush_lines(dos::output_is_terminal());
    dos::console_write(prompt);
    double x = read_argument();
    print_argument(x);
    print_table(x);
}

}  // namespace mathtab
