// Which monitors the X11 backend believes: RandR's, unless Xinerama names
// more heads (a server that joins screens with Xinerama shows RandR only the
// first one); one primary at most, and no empty ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/backend.h"
#include "pm/x11/x11_monitors.h"

namespace {

using pm::Monitor;

const Monitor kLeft { { 0, 0, 1280, 800 }, {}, false };
const Monitor kRight { { 1280, 0, 1280, 1024 }, {}, false };

Monitor Primary(Monitor m)
{
    m.primary = true;
    return m;
}

struct ChoiceCase {
    const char* name;
    std::vector<Monitor> randr;
    std::vector<Monitor> xinerama;
    std::vector<Monitor> expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class MonitorChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(MonitorChoice, TakesTheSourceThatKnowsMoreHeads)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(pm::x11::ChooseMonitors(c.randr, c.xinerama), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, MonitorChoice,
    ::testing::Values(ChoiceCase { "RandrAlone", { kLeft, Primary(kRight) }, {}, { kLeft, Primary(kRight) } },
        // The same heads from both (RandR's own Xinerama): RandR, which
        // knows the primary one.
        ChoiceCase { "BothAlike", { kLeft, Primary(kRight) }, { Primary(kLeft), kRight }, { kLeft, Primary(kRight) } },
        ChoiceCase { "XineramaKnowsMore", { kLeft }, { Primary(kLeft), kRight }, { Primary(kLeft), kRight } },
        ChoiceCase { "NoRandr", {}, { Primary(kLeft), kRight }, { Primary(kLeft), kRight } },
        ChoiceCase { "Neither", {}, {}, {} },
        ChoiceCase { "NonePrimaryTheFirstIs", { kLeft, kRight }, {}, { Primary(kLeft), kRight } },
        ChoiceCase { "TwoPrimariesTheFirstStays", { Primary(kLeft), Primary(kRight) }, {}, { Primary(kLeft), kRight } },
        ChoiceCase { "EmptyOnesDropped", { Monitor { { 5, 5, 0, 100 }, {}, true }, kRight }, {}, { Primary(kRight) } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorWorkArea, IsTheDesktopsCutToEachMonitorOrTheWholeMonitor)
{
    // A panel along the bottom of the left monitor; the desktop's work area
    // (one rectangle for all) ends above it.
    const auto cut = pm::WithWorkArea({ kLeft, kRight }, { 0, 0, 2560, 770 });
    EXPECT_EQ(cut[0].workArea, (pm::DeviceRect { 0, 0, 1280, 770 }));
    EXPECT_EQ(cut[1].workArea, (pm::DeviceRect { 1280, 0, 1280, 770 }));
    // An area that misses a monitor leaves that monitor whole.
    const auto missed = pm::WithWorkArea({ kLeft, kRight }, { 0, 0, 1000, 700 });
    EXPECT_EQ(missed[1].workArea, kRight.rect);
}

} // namespace
