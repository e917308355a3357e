// The record of the attributes in force: one sequence that puts back what the SGR sequences sent
// since the last reset left on, whatever their number.
#include "dos/internal/attributes.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using testing_support::visible;

// Sends SGR sequences to a record that is kept between calls, then asks for the one sequence that
// restores what they left on. The record belongs to no object the test holds, so each case begins
// with a reset. An empty result means nothing is in force.
struct AttributeCase {
    const char* name;
    std::string sent;
    std::string in_force;
};

class AttributesInForce : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributesInForce, ComeBackInOneSequence)
{
    // Clears what an earlier case in the same process left on; without it that would show up in
    // this result.
    dos::attributes_note("\x1b[0m");
    dos::attributes_note(GetParam().sent);
    EXPECT_EQ(visible(std::string(dos::attributes_in_force())), visible(GetParam().in_force));
}

// A colour replaces only its own kind: after 47, 32, 34 and 30 the result is "30;47", with the
// foreground first although it was sent last. The 0 in "38;5;0" is a colour number, so bold
// survives it.
INSTANTIATE_TEST_SUITE_P(
    Sgr, AttributesInForce,
    ::testing::Values(
        AttributeCase{"NoneSent", "plain text\r\n", ""},
        AttributeCase{"LaterColourReplacesEarlier", "\x1b[47m\x1b[32mHue\x1b[34mloom\x1b[30m",
                      "\x1b[30;47m"},
        AttributeCase{"ResetClearsAll", "\x1b[1;4;31m\x1b[0m", ""},
        AttributeCase{"EmptyParameterIsAReset", "\x1b[1m\x1b[;44m", "\x1b[44m"},
        AttributeCase{"ResetInsideASequence", "\x1b[7m\x1b[0;33m", "\x1b[33m"},
        AttributeCase{"EachAttributeTurnedOffByItsOwn", "\x1b[1;3;4;5;7m\x1b[22;24;27m", "\x1b[3;5m"},
        AttributeCase{"DefaultColoursClearTheColours", "\x1b[31;41m\x1b[39;49m", ""},
        AttributeCase{"IndexedAndDirectColoursKeepTheirNumbers",
                      "\x1b[38;5;196m\x1b[48;2;0;10;200m", "\x1b[38;5;196;48;2;0;10;200m"},
        AttributeCase{"ColourNumberZeroIsNoReset", "\x1b[1m\x1b[38;5;0m", "\x1b[1;38;5;0m"},
        AttributeCase{"ColourCutShortEndsTheSequence", "\x1b[1m\x1b[4;38;5m\x1b[48;2;1;2m", "\x1b[1;4m"},
        AttributeCase{"OtherSequencesIgnored", "\x1b[2J\x1b[5;5H\x1b[31m\x1b[K^[[4m", "\x1b[31m"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
