// Case folding from Unicode's own table, and the decoding of names into code points.
#include "tessel/directory/name_folding.h"

#include "tessel/directory/folding_tables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tessel {
namespace {

// A leading 0xE5 is stored as 0x05: 0xE5 there marks the slot deleted.
constexpr std::uint8_t stored_e5 = 0x05;
constexpr std::uint8_t real_e5 = 0xE5;

// Past the last code point: where a byte that is not UTF-8 stands for itself.
constexpr char32_t stray_byte_base = 0x110000;

bool is_continuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The sequence at text[at]: its length (2 to 4), or 0 when the bytes are not a well-formed one.
// Surrogates are taken: a long name may hold one alone, and its text holds it so.
std::size_t sequence_length(std::string_view text, std::size_t at)
{
    auto byte = static_cast<std::uint8_t>(text[at]);
    std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    if (length == 0 || text.size() - at < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (!is_continuation(static_cast<std::uint8_t>(text[at + k])))
            return 0;
    }
    auto second = static_cast<std::uint8_t>(text[at + 1]);
    // The shortest form only, and nothing past U+10FFFF.
    if ((byte == 0xE0 && second < 0xA0) || (byte == 0xF0 && second < 0x90) || (byte == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

char32_t sequence_value(std::string_view text, std::size_t at, std::size_t length)
{
    constexpr std::uint8_t lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<std::uint8_t>(text[at]) & lead_bits[length];
    for (std::size_t k = 1; k < length; ++k)
        c = c << 6 | (static_cast<std::uint8_t>(text[at + k]) & 0x3F);
    return c;
}

}  // namespace

std::u32string decode_utf8(std::string_view text)
{
    std::u32string codes;
    for (std::size_t at = 0; at < text.size();) {
        auto byte = static_cast<std::uint8_t>(text[at]);
        std::size_t length = byte < 0x80 ? 1 : sequence_length(text, at);
        if (length == 0) {
            codes += stray_byte_base + byte;
            ++at;
        } else {
            codes += length == 1 ? char32_t{byte} : sequence_value(text, at, length);
            at += length;
        }
    }
    return codes;
}

void append_utf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string decode_short_name(std::string_view stored)
{
    std::u32string codes;
    for (std::size_t at = 0; at < stored.size(); ++at) {
        auto byte = static_cast<std::uint8_t>(stored[at]);
        if (at == 0 && byte == stored_e5)
            byte = real_e5;
        codes += byte < 0x80 ? char32_t{byte} : char32_t{code_page_850_high[byte - 0x80]};
    }
    return codes;
}

char32_t fold_case(char32_t c)
{
    // The last run that starts at or before c.
    const auto* after = std::upper_bound(std::begin(folding_runs), std::end(folding_runs), c,
                                         [](char32_t code, const FoldingRun& run) { return code < run.first; });
    if (after == std::begin(folding_runs))
        return c;
    const FoldingRun& run = *std::prev(after);
    if (c > run.last || (c - run.first) % run.step != 0)
        return c;
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

bool same_folded(std::u32string_view a, std::u32string_view b)
{
    return std::ranges::equal(a, b, [](char32_t x, char32_t y) { return fold_case(x) == fold_case(y); });
}

}  // namespace tessel
