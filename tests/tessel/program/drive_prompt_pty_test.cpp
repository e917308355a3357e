// The drive prompt at a terminal: the key is echoed after the prompt, Enter, cursor keys and a
// lone Escape are refused, the Escape shown as a mark that swallows nothing, the shell gets its
// prompt on a line of its own, and the terminal's settings are the same after the run.
#include "tessel_process.h"
#include "support/fat_image.h"
#include "support/tools.h"
#include "support/pty.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

struct PtyCase {
    const char* name;
    std::string keys;
    std::string after_prompt;  // what the screen shows after "Drive = "
    int status;
};

class PromptAtTerminal : public testing::TestWithParam<PtyCase> {};

TEST_P(PromptAtTerminal, EchoesTheKeyAndRestoresTheTerminal)
{
    testing_support::Workspace workspace;
    std::string image = workspace.path("disk.img");
    testing_support::format_image(image, {}, 360);
    workspace.drive_table("drive b: file=\"" + image + "\"\n");
    PtySession session;
    pty_start(session, program_path("tessel"), workspace.options({}));
    ASSERT_TRUE(pty_wait_for(session, " Drive = ")) << visible(session.screen);
    std::size_t prompt_end = session.screen.find(" Drive = ") + 9;
    pty_type(session, GetParam().keys);
    EXPECT_EQ(pty_finish(session), GetParam().status);
    std::string shown = session.screen.substr(prompt_end);
    EXPECT_EQ(visible(shown.substr(0, GetParam().after_prompt.size())), visible(GetParam().after_prompt));
    EXPECT_TRUE(same_settings(session.before, pty_settings(session)));
}

// The terminal's own output processing makes each LF a CR LF, so the program sends no CR of its
// own. The refusal ends without a line end, so one is added at the end of the run.
const std::string line_end = "\r\n";
const std::string refused = line_end + line_end + " drive selected is not configured in system" + line_end;

// Z lies past the drive count unless a table defines it; Debian's defines up to N.
INSTANTIATE_TEST_SUITE_P(
    Keys, PromptAtTerminal,
    testing::Values(PtyCase{"AcceptedKey", "b", "b" + line_end + line_end + "\x1b[2J\x1b[H" + line_end + "  Media description", 0},
                    PtyCase{"RefusedKey", "z", "z" + refused, 0},
                    PtyCase{"Enter", "\r", line_end + refused, 0},
                    PtyCase{"CursorKey", "\x1b[A", refused, 0},
                    PtyCase{"LoneEscape", "\x1b", "^[" + refused, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
