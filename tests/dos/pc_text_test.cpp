// PC text at a terminal: control bytes as the PC's glyphs (or as ^X outside UTF-8), and runs of
// high bytes as UTF-8 when they are UTF-8 text, as code page 437 otherwise.
#include "dos/internal/locale.h"
#include "dos/internal/pc_text.h"

#include "support/process.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using testing_support::visible;

// Passes bytes through a dos::PcText and compares the text it appends to out with the expected
// glyphs, carets or unchanged bytes. Text may arrive in several pieces, because a run of high
// bytes can be held in the PcText until it is clear whether it is UTF-8. Three calls release it:
// pc_text_filter when the run ends or grows long, pc_text_show_held before a wait for input, and
// pc_text_end at the end. The locale test stands apart and checks how the three environment
// settings are ranked.
std::string bytes_from(int first, int last)
{
    std::string bytes;
    // The counter is an int so that it can pass 0xFF and end the loop; last itself is included.
    for (int c = first; c <= last; ++c)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A std::string keeps its length, so the zero byte at the front is a real part of the text.
const std::string every_control_byte = bytes_from(0x00, 0x1F) + "\x7f";
const std::string every_high_byte = bytes_from(0x80, 0xFF);
// Bell, backspace, tab, line feed, carriage return and escape stay as they are, since the terminal
// has to act on them. Byte 0 is shown as a space.
const std::string control_glyphs = " ☺☻♥♦♣♠\a\b\t\n♂♀\r♫☼►◄↕‼¶§▬↨↑↓→\x1b∟↔▲▼⌂";
// The letter is the byte plus 0x40, so 0x01 gives ^A; 0x7F is written ^?. The same six bytes as
// above pass unchanged.
const std::string control_carets =
    "^@^A^B^C^D^E^F\a\b\t\n^K^L\r^N^O^P^Q^R^S^T^U^V^W^X^Y^Z\x1b^\\^]^^^_^?";
// The bytes 0x80 to 0x9F, which an 8-bit terminal may obey as controls. Each is M- and then the
// caret form of the byte less 0x80, so 0x9B gives M-^[.
const std::string eight_bit_controls_marked =
    "M-^@M-^AM-^BM-^CM-^DM-^EM-^FM-^GM-^HM-^IM-^JM-^KM-^LM-^MM-^NM-^O"
    "M-^PM-^QM-^RM-^SM-^TM-^UM-^VM-^WM-^XM-^YM-^ZM-^[M-^\\M-^]M-^^M-^_";
// One character for each byte from 0x80 to 0xFF, in order; the last is a no-break space.
const std::string high_glyphs =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// The field utf8 sets the kind of terminal, and pieces become separate calls on one PcText.
struct PcTextCase {
    const char* name;
    bool utf8;
    std::vector<std::string> pieces;  // written one after another, then the end
    std::string shown;
};

void PrintTo(const PcTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class PcTextShown : public ::testing::TestWithParam<PcTextCase> {};

TEST_P(PcTextShown, AsThePcShowedIt)
{
    dos::PcText text;
    text.utf8_terminal = GetParam().utf8;
    std::string out;
    for (const std::string& piece : GetParam().pieces)
        pc_text_filter(text, piece, out);
    // Without this call, a run still held at the end of the last piece would be missing from the
    // output.
    pc_text_end(text, out);
    EXPECT_EQ(visible(out), visible(GetParam().shown));
}

// The run as a whole is not valid UTF-8, so all four bytes must be taken as code page 437, even
// though \xc4\xbf would pass as a character.
const std::string box = "\xda\xc4\xc4\xbf";  // a box's top edge: its last two bytes alone are UTF-8
const std::string box_shown = "┌──┐";

// A short run is judged whole: \xc3\xa9 alone is é, but \xff after it turns all three bytes into
// code page glyphs. A run too long to hold is shown in parts. After thirty é the text already
// shown stays, and \xc4\xc4 then comes out as ──. After fifty \xb0 the run counts as code page, so
// a following \xc3\xa9 is ├⌐ and not é. Overlong forms, surrogates, values past the last code
// point and encoded C1 controls do not count as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Bytes, PcTextShown,
    ::testing::Values(
        PcTextCase{"ControlBytesAsGlyphs", true, {every_control_byte}, control_glyphs},
        PcTextCase{"ControlBytesAsCaretsOutsideUtf8", false, {every_control_byte}, control_carets},
        PcTextCase{"HighBytesAsCodePage437", true, {every_high_byte}, high_glyphs},
        PcTextCase{"HighBytesOutsideUtf8UnchangedButTheEightBitControls", false, {"a" + every_high_byte},
                   "a" + eight_bit_controls_marked + bytes_from(0xA0, 0xFF)},
        PcTextCase{"EightBitControlsSplitAcrossWritesAreEachMarked", false, {"\x9b?1049h\x9d", "0;t\x9c"},
                   "M-^[?1049hM-^]0;tM-^\\"},
        PcTextCase{"PlainTextUnchanged", true, {"plain text \t\r\n"}, "plain text \t\r\n"},
        PcTextCase{"BytesAmidLongPlainText", true,
                   {"abcdefghij\x0eklmnopqrstuvw\x7fxyz\t0123456789AB\x9c" "DEF\n\x1b[1mGHIJKLMN\x01"},
                   "abcdefghij♫klmnopqrstuvw⌂xyz\t0123456789AB£DEF\n\x1b[1mGHIJKLMN☺"},
        PcTextCase{"Utf8TextUnchanged", true, {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80\n"},
                   "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80\n"},
        PcTextCase{"BoxDecidedOnTheWholeRun", true, {box + "\n"}, box_shown + "\n"},
        PcTextCase{"PoundAndAccents", true, {"\x9c" "5 \x82t\x82"}, "£5 été"},
        PcTextCase{"RunBrokenAtItsEnd", true, {"\xc3\xa9\xff"}, "├⌐\u00a0"},
        PcTextCase{"RunCutShortByTheEnd", true, {"a\xc3"}, "a├"},
        PcTextCase{"OverlongFormIsNotText", true, {"\xc0\xaf"}, "└»"},
        PcTextCase{"SurrogateIsNotText", true, {"\xed\xa0\x80"}, "φáÇ"},
        PcTextCase{"PastTheLastCodePointIsNotText", true, {"\xf4\x90\x80\x80"}, "⌠ÉÇÇ"},
        PcTextCase{"C1ControlIsNotText", true, {"\xc2\x9b"}, "┬¢"},
        PcTextCase{"ControlByteEndsARun", true, {"\xc3\x0e\xa9"}, "├♫⌐"},
        PcTextCase{"CharacterSplitAcrossWrites", true, {"\xc3", "\xa9x"}, "éx"},
        PcTextCase{"BoxSplitAcrossWrites", true, {"\xda\xc4", "\xc4\xbf\n"}, box_shown + "\n"},
        PcTextCase{"BoxSplitAtEveryByte", true, {"\xda", "\xc4", "\xc4", "\xbf", "\n"}, box_shown + "\n"},
        PcTextCase{"LongUtf8RunBrokenLater", true,
                   {repeated("\xc3\xa9", 30), "\xc4\xc4\n"}, repeated("é", 30) + "──\n"},
        PcTextCase{"LongCodePageRunStaysCodePage", true,
                   {repeated("\xb0", 50), "\xc3\xa9\n"}, repeated("░", 50) + "├⌐\n"},
        PcTextCase{"LongUtf8RunSplitInsideACharacter", true,
                   {repeated("\xe2\x94\x80", 20) + "\xe2", "\x94\x80" "a"}, repeated("─", 21) + "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcText, LongRunIsShownBeforeItEnds)
{
    dos::PcText text;
    text.utf8_terminal = true;
    std::string out;
    // No end call follows, so all hundred glyphs must come from this one, though the run is still
    // open.
    pc_text_filter(text, "x" + repeated("\xb1", 100), out);
    EXPECT_EQ(visible(out), visible("x" + repeated("▒", 100)));
}

TEST(PcText, WaitForInputShowsTheRunHeldButTheStartOfACharacter)
{
    dos::PcText text;
    text.utf8_terminal = true;
    std::string out;
    // A complete é, then the first two of the three bytes of ─.
    pc_text_filter(text, "\xc3\xa9\xe2\x94", out);
    // Shows é but keeps \xe2\x94, as its last byte may still come.
    pc_text_show_held(text, out);
    EXPECT_EQ(visible(out), visible("é"));
    // The byte \x80 completes the character kept above.
    pc_text_filter(text, "\x80\n", out);
    EXPECT_EQ(visible(out), visible("é─\n"));

    dos::PcText box_text;
    box_text.utf8_terminal = true;
    out.clear();
    pc_text_filter(box_text, "\xda\xc4", out);
    pc_text_show_held(box_text, out);
    // Here \xda is not followed by a continuation byte, so the run is already known not to be
    // UTF-8. The closing \xc4 is therefore shown at once, not kept as a possible start.
    EXPECT_EQ(visible(out), visible("┌─"));
}

// Holds the values of the three variables in order of rank; nullptr means not set.
struct LocaleCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
};

TEST(Locale, NamesUtf8AsSetlocaleReadsTheEnvironment)
{
    // The first value that is set and not empty decides alone: C in LC_ALL wins over a UTF-8 LANG,
    // while an empty LC_ALL passes the choice on. The spelling may be UTF-8, utf8 or UTF8, and a
    // modifier such as @latin does not matter.
    const LocaleCase cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "en_US.UTF-8", false},
        {"", "en_GB.utf8", "C", true},
        {"", "", "de_DE.UTF8", true},
        {nullptr, "POSIX", "en_US.UTF-8", false},
        {"de_DE.ISO-8859-1", nullptr, nullptr, false},
        {"sr_RS.UTF-8@latin", nullptr, nullptr, true},
        {"en_US", nullptr, nullptr, false},
        {"en_US.UTF-16", nullptr, nullptr, false},
        {"", "", "", false},
    };
    for (const LocaleCase& c : cases) {
        // The values are passed as arguments, so the process environment stays untouched.
        EXPECT_EQ(dos::locale_names_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

}  // namespace
