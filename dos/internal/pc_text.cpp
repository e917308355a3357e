// PC text on a modern terminal: control bytes as the glyphs the PC showed for them, and runs of
// bytes of 0x80 and above shown as UTF-8 or as code page 437, whichever they are.
#include "dos/internal/pc_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dos {
namespace {

// Past this many bytes a run is decided on what was seen, so the screen is never far behind.
constexpr std::size_t longest_held_run = 48;
constexpr unsigned char delete_byte = 0x7F;
constexpr unsigned char last_eight_bit_control = 0x9F;
// How cat -v marks a byte with its high bit set.
constexpr std::string_view eight_bit_mark = "M-";

// Code page 437's glyphs for the bytes 0x00-0x1F (NUL is a blank cell), ...
constexpr std::array<char16_t, 32> control_glyphs = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// ... for 0x7F, ...
constexpr char16_t delete_glyph = u'\u2302';
// ... and for 0x80-0xFF (0xFF is a blank cell too).
constexpr std::array<char16_t, 128> high_glyphs = {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// What the terminal acts on itself rather than shows, as the PC's screen did.
bool passes_as_control(unsigned char c)
{
    return c == '\a' || c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == 0x1B;
}

// A byte that is not simply passed on: a control byte shown as a glyph, or one of a run.
bool needs_care(unsigned char c)
{
    return c >= delete_byte || (c < 0x20 && !passes_as_control(c));
}

// Whether any of eight bytes is a control byte or at 0x7F and above: the bytes that pass
// (TAB, LF, ESC...) are looked at one by one only in the words that hold them.
bool word_may_need_care(const char* bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    std::uint64_t below_space = (word - 0x20 * ones) & ~word;
    std::uint64_t delete_or_above = word + ones;  // exact while no byte is 0x80 or above
    return ((word | below_space | delete_or_above) & high_bits) != 0;
}

// How many bytes from `from` on pass as they are.
std::size_t plain_length(std::string_view bytes, std::size_t from)
{
    std::size_t i = from;
    while (i < bytes.size()) {
        if (i + 8 <= bytes.size() && !word_may_need_care(bytes.data() + i)) {
            i += 8;
            continue;
        }
        std::size_t word_end = std::min(i + 8, bytes.size());
        for (; i < word_end; ++i) {
            if (needs_care(static_cast<unsigned char>(bytes[i])))
                return i - from;
        }
    }
    return i - from;
}

void append_utf8(std::string& out, char16_t code_point)
{
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

void append_control(const PcText& text, std::string& out, unsigned char c)
{
    if (text.utf8_terminal) {
        append_utf8(out, c == delete_byte ? delete_glyph : control_glyphs[c]);
    } else {
        out.push_back('^');
        out.push_back(static_cast<char>(c ^ 0x40));  // ^@ ... ^_, and ^? for DEL
    }
}

// Where the terminal is not UTF-8 it may be one of 8 bits, which acts on 0x80-0x9F as controls
// (0x9B starts a sequence as ESC [ does): those are shown as "M-^X", the others pass.
void append_eight_bit(std::string& out, std::string_view run)
{
    for (char c : run) {
        auto byte = static_cast<unsigned char>(c);
        if (byte > last_eight_bit_control) {
            out.push_back(c);
            continue;
        }
        out.append(eight_bit_mark);
        out.push_back('^');
        out.push_back(static_cast<char>((byte - 0x80) ^ 0x40));
    }
}

void append_code_page(std::string& out, std::string_view run)
{
    for (char c : run)
        append_utf8(out, high_glyphs[static_cast<unsigned char>(c) - 0x80]);
}

struct Utf8Scan {
    bool valid = true;         // no byte so far breaks UTF-8 text
    std::size_t complete = 0;  // the length of the whole characters; the rest starts one
};

// The bytes needed after a lead byte, 0 for a byte that leads nothing. C0, C1 (overlong
// forms) and F5 and above (past U+10FFFF) lead nothing.
std::size_t continuation_count(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return 0;
}

// The range the byte after a lead byte must lie in: this keeps out overlong forms, the
// surrogates, code points past U+10FFFF, and the C1 controls, which are not text.
bool second_byte_fits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xC2: return second >= 0xA0 && second <= 0xBF;
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
    }
}

// A run of bytes of 0x80 and above, as UTF-8 text.
Utf8Scan scan_utf8(std::string_view run)
{
    Utf8Scan scan;
    std::size_t i = 0;
    while (i < run.size()) {
        auto lead = static_cast<unsigned char>(run[i]);
        std::size_t needed = continuation_count(lead);
        if (needed == 0)
            return {false, scan.complete};
        std::size_t j = 1;
        for (; j <= needed && i + j < run.size(); ++j) {
            auto c = static_cast<unsigned char>(run[i + j]);
            bool fits = j == 1 ? second_byte_fits(lead, c) : c >= 0x80 && c <= 0xBF;
            if (!fits)
                return {false, scan.complete};
        }
        if (j <= needed)
            return scan;  // the run ends inside this character
        i += needed + 1;
        scan.complete = i;
    }
    return scan;
}

// A whole run, at its end.
void show_ended_run(std::string& out, std::string_view run)
{
    Utf8Scan scan = scan_utf8(run);
    if (scan.valid && scan.complete == run.size())
        out.append(run);
    else
        append_code_page(out, run);
}

// The run held, decided on what was seen: UTF-8 while it may still be, with the start of its
// last character held.
void decide_held(PcText& text, std::string& out)
{
    Utf8Scan scan = scan_utf8(text.held);
    if (scan.valid) {
        text.kind = RunKind::utf8;
        out.append(text.held, 0, scan.complete);
        text.held.erase(0, scan.complete);
    } else {
        text.kind = RunKind::code_page;
        append_code_page(out, text.held);
        text.held.clear();
    }
}

// Part of a run, the run going on past it or not known to end.
void continue_run(PcText& text, std::string_view part, std::string& out)
{
    if (text.kind == RunKind::code_page) {
        append_code_page(out, part);
        return;
    }
    text.held.append(part);
    if (text.kind == RunKind::utf8) {
        Utf8Scan scan = scan_utf8(text.held);
        if (!scan.valid) {
            text.kind = RunKind::code_page;
            append_code_page(out, text.held);
            text.held.clear();
        } else {
            out.append(text.held, 0, scan.complete);
            text.held.erase(0, scan.complete);
        }
    } else if (text.held.size() >= longest_held_run) {
        decide_held(text, out);
    }
}

// The run under way ends here.
void end_run(PcText& text, std::string& out)
{
    if (text.kind == RunKind::undecided)
        show_ended_run(out, text.held);
    else
        append_code_page(out, text.held);  // at most the start of a character, never finished
    text.held.clear();
    text.kind = RunKind::undecided;
}

}  // namespace

void pc_text_filter(PcText& text, std::string_view bytes, std::string& out)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t plain = i + plain_length(bytes, i);
        if (plain > i) {
            if (text.kind != RunKind::undecided || !text.held.empty())
                end_run(text, out);
            out.append(bytes, i, plain - i);
            i = plain;
            continue;
        }
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c <= delete_byte) {
            if (text.kind != RunKind::undecided || !text.held.empty())
                end_run(text, out);
            append_control(text, out, c);
            ++i;
            continue;
        }
        std::size_t run_end = i;
        while (run_end < bytes.size() && static_cast<unsigned char>(bytes[run_end]) >= 0x80)
            ++run_end;
        std::string_view run = bytes.substr(i, run_end - i);
        if (!text.utf8_terminal)
            append_eight_bit(out, run);
        else if (run_end < bytes.size() && text.kind == RunKind::undecided && text.held.empty())
            show_ended_run(out, run);  // the whole run is here
        else
            continue_run(text, run, out);
        i = run_end;
    }
}

void pc_text_show_held(PcText& text, std::string& out)
{
    if (text.kind == RunKind::undecided && !text.held.empty())
        decide_held(text, out);
}

void pc_text_end(PcText& text, std::string& out)
{
    if (text.kind != RunKind::undecided || !text.held.empty())
        end_run(text, out);
}

}  // namespace dos
