// mathtab at a terminal: the prompt shows before the read, the read waits for a character after
// the number's line, and the report follows the lines already shown.
#include "mathtab/texts.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testing_support;

TEST(Terminal, TableWaitsForACharacterAfterTheNumbersLine)
{
    PtySession session;
    pty_start(session, program_path("mathtab"));
    ASSERT_TRUE(pty_wait_for(session, std::string(mathtab::prompt)));

    pty_type(session, "2\r");
    pty_drain(session, 300);
    std::size_t after_number = session.screen.size();
    EXPECT_EQ(session.screen.find("Argument"), std::string::npos) << visible(session.screen);

    pty_type(session, "x\r");
    ASSERT_TRUE(pty_wait_for(session, "Error Code 2132", 5000, after_number)) << visible(session.screen);
    EXPECT_EQ(pty_finish(session), 0);

    std::size_t tan_line = session.screen.find("tan(2.000000)=   -2.185039863e+00");
    std::size_t report = session.screen.find(mathtab::arc_range_text);
    ASSERT_NE(tan_line, std::string::npos) << visible(session.screen);
    EXPECT_LT(tan_line, report);
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
}

}  // namespace
