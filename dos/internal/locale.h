// Whether the terminal's locale is UTF-8, from the environment as setlocale reads it.
#pragma once

namespace dos {

// The first set, non-empty value of LC_ALL, LC_CTYPE and LANG names the character set; UTF-8
// when its code set (after '.', before '@') is "UTF-8" in any case, with or without the hyphen.
bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// The same on this process's environment.
bool terminal_is_utf8();

}  // namespace dos
