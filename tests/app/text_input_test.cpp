// Which of the program's windows ask the desktop for its input method: only
// the one that takes typed text, the format dialog with its entry field. The
// clock, the Selection Menu and the other dialogs get each key's own text,
// and a start opens no input method.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "support/case_name.h"
#include "support/dialog_steps.h"
#include "support/headless_app.h"

namespace zorvik_test {
namespace {

using zorvik_test::PrintTo;

// Every surface that was on the desktop at some point: its title, and whether
// it asked for the input method.
using Seen = std::map<std::string, bool>;

Step Note(Seen& seen)
{
    return Do([&seen](HeadlessBackend& d) {
        for (const auto& [id, s] : d.surfaces())
            seen[s.spec.title] = s.spec.takesText;
    });
}

struct DialogCase {
    const char* name;
    ULONG menuItem;
    const char* title;
    bool takesText;
};

class TextInput : public ::testing::TestWithParam<DialogCase> { };

TEST_P(TextInput, OnlyTheWindowWithAnEntryFieldAsksForTheInputMethod)
{
    const auto& c = GetParam();
    HeadlessApp app;
    Seen seen;
    ASSERT_EQ(app.run({ Wait(10), Note(seen), OpenMenu(), Wait(10), Note(seen), Click(c.menuItem), Wait(10),
                  Note(seen), Key(VK_ESC), Wait(10) }),
        0);
    ASSERT_TRUE(seen.contains("Zorvik"));
    EXPECT_FALSE(seen["Zorvik"]);
    ASSERT_TRUE(seen.contains("Selection Menu"));
    EXPECT_FALSE(seen["Selection Menu"]);
    ASSERT_TRUE(seen.contains(c.title)) << "the dialog did not open";
    EXPECT_EQ(seen[c.title], c.takesText);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TextInput,
    ::testing::Values(DialogCase { "Format", IDC_MENU_INFO, "Select Displayed Information", true },
        DialogCase { "Colours", IDC_MENU_COLORS, "Colors", false },
        DialogCase { "About", IDC_MENU_ABOUT, "About Zorvik!", false }),
    CaseName);

} // namespace
} // namespace zorvik_test
