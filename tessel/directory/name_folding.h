// Names compared as a user types them: without regard to case, for any letter. Long names and
// the command line are Unicode; short names are bytes of code page 850, mtools' default.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// The code points of UTF-8 text. A byte that starts no well-formed sequence stands for itself,
// as a value past Unicode's, so that it matches only the same byte.
std::u32string decode_utf8(std::string_view text);

// A code point (a lone surrogate among them) appended as UTF-8.
void append_utf8(std::string& text, char32_t c);

// The characters of a short name ("NAME.EXT", as stored) in code page 850, its leading 0x05
// read as the 0xE5 it stands for.
std::u32string decode_short_name(std::string_view stored);

// Unicode's simple case folding of one character.
char32_t fold_case(char32_t c);

// Whether the two are the same text once both are case folded.
bool same_folded(std::u32string_view a, std::u32string_view b);

}  // namespace tessel
