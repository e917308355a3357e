// The main sequence of mathtab: prompt, read, argument line, then the rows in table order, each
// function tested and computed just before its line is written.
#include "mathtab/mathtab.h"

#include "dos/console.h"
#include "dos/exit.h"
#include "mathtab/error_report.h"
#include "mathtab/number_format.h"
#include "mathtab/number_reader.h"

namespace mathtab {
namespace {

constexpr const char* prompt = "Enter argument: ";

void print_argument(double x)
{
    dos::console_write("Argument = " + format_fixed(x) + "\n");
}

void print_table(double x)
{
    for (int row = static_cast<int>(first_function); row <= static_cast<int>(last_function); ++row) {
        Function function = static_cast<Function>(row);
        DomainError error = domain_error_of(function, x);
        if (error != DomainError::none)
            math_error(error);
        dos::console_write(table_line(function, x, evaluate(function, x)));
    }
}

}  // namespace

std::string table_line(Function function, double x, double y)
{
    return std::string(function_name(function)) + "(" + format_fixed(x) + ")=" + format_exponent(y) + "\n";
}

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

void run_mathtab()
{
    // At a terminal every line is handed over as it ends; elsewhere output is collected.
    dos::console_flush_lines(dos::output_is_terminal());
    dos::console_write(prompt);
    double x = read_argument();
    print_argument(x);
    print_table(x);
    dos::exit_program(0);
}

}  // namespace mathtab
