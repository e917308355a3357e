// The terminal's character set, from the environment as setlocale reads it.
#include "dos/internal/locale.h"

#include <cstdlib>
#include <string_view>

namespace dos {
namespace {

// setlocale's own normalising of a code set: letters in lower case, digits, nothing else.
bool code_set_is_utf8(std::string_view code_set)
{
    std::string_view wanted = "utf8";
    std::size_t matched = 0;
    for (char c : code_set) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (c < '0' || c > '9'))
            continue;
        char lower = letter ? static_cast<char>(c | 0x20) : c;
        if (matched == wanted.size() || lower != wanted[matched])
            return false;
        ++matched;
    }
    return matched == wanted.size();
}

}  // namespace

bool locale_names_utf8(const char* lc_all, const char* lc_ctype, const char* lang)
{
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (value == nullptr || *value == '\0')
            continue;
        std::string_view name = value;
        std::size_t dot = name.find('.');
        if (dot == std::string_view::npos)
            return false;
        std::string_view code_set = name.substr(dot + 1);
        return code_set_is_utf8(code_set.substr(0, code_set.find('@')));
    }
    return false;  // the "C" locale
}

bool terminal_is_utf8()
{
    return locale_names_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace dos
