// Every fixed text mathtab writes, LF-ended (the console writes each LF as CR LF). The program
// and its tests both take them from here.
#pragma once

#include <string_view>

namespace mathtab {

inline constexpr std::string_view prompt = "Enter argument: ";

// The argument line and a row's line, as console_printf formats. The numbers go in as the text
// that number_format makes of them; a row's name comes from the function table.
inline constexpr char argument_line_format[] = "Argument = %s\n";
inline constexpr char row_line_format[] = "%s(%s)=%s\n";

// The math library's error report: the mark with the error's text, the code line, the location.
inline constexpr std::string_view error_mark = "\n? Error: ";
inline constexpr std::string_view trig_range_text = "SIN or COS argument range";
inline constexpr std::string_view arc_range_text = "ARCSIN or ARCCOS of REAL > 1.0";
inline constexpr std::string_view log_range_text = "LN of non-positive argument";

// The label, then the code right-aligned in this many columns.
inline constexpr std::string_view error_code_label = "  Error Code";
inline constexpr int error_code_width = 5;
inline constexpr int trig_range_code = 2102;
inline constexpr int arc_range_code = 2132;
inline constexpr int log_range_code = 2105;

// The location line gives the machine state at the failure (code position, stack segment,
// frame and stack pointer), which has no counterpart here; fixed values keep the line's form.
inline constexpr std::string_view location_line = "PC = 1A2F: 00C4; SS = 2B10, FP = FFE8, SP = FFDE\n";

// Input that gave no number ends with the error mark and one of these, then a line end.
inline constexpr std::string_view not_a_number_text = "Argument is not a number";
inline constexpr std::string_view too_large_text = "Argument too large";

}  // namespace mathtab
