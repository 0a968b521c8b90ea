// The desktop's work area as an X window manager's properties say it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pm/backend.h"
#include "pm/x11/x11_workarea.h"

namespace {

// Runs WorkAreaFromProperties over a table of property values and compares the rectangle it gives,
// or its absence. The list holds four numbers for each desktop (x, y, width, height), and the
// current desktop's index picks the group. A missing or too large index falls back to the first
// group, while a malformed list gives no area.
struct PropertyCase {
    const char* name;
    std::vector<std::uint32_t> workArea;
    std::optional<std::uint32_t> currentDesktop;
    std::optional<pm::DeviceRect> expected;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class WorkAreaProperty : public ::testing::TestWithParam<PropertyCase> { };

TEST_P(WorkAreaProperty, GivesTheCurrentDesktopsAreaOrNothing)
{
    const PropertyCase& c = GetParam();
    EXPECT_EQ(pm::x11::WorkAreaFromProperties(c.workArea, c.currentDesktop), c.expected);
}

// Index 1 starts at the fifth number, which gives { 0, 30, 1024, 738 }.
const std::vector<std::uint32_t> kTwoDesktops { 0, 0, 1024, 728, 0, 30, 1024, 738 };

// 0xFFFFFFCE is -50 read as a signed 32-bit number, and 0x80000000 is one more than the largest
// such number; both rows expect no area.
INSTANTIATE_TEST_SUITE_P(Values, WorkAreaProperty,
    ::testing::Values(PropertyCase { "OneDesktop", { 0, 0, 1024, 728 }, 0, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "SecondDesktopIsCurrent", kTwoDesktops, 1, pm::DeviceRect { 0, 30, 1024, 738 } },
        PropertyCase { "NoCurrentDesktopTakesTheFirst", kTwoDesktops, std::nullopt, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "CurrentDesktopPastTheListTakesTheFirst", kTwoDesktops, 7, pm::DeviceRect { 0, 0, 1024, 728 } },
        PropertyCase { "Empty", {}, 0, std::nullopt },
        PropertyCase { "NotWholeAreas", { 0, 0, 1024, 728, 5 }, 0, std::nullopt },
        PropertyCase { "TooShort", { 0, 0, 1024 }, 0, std::nullopt },
        PropertyCase { "ZeroSize", { 0, 0, 0, 728 }, 0, std::nullopt },
        // Negative numbers sent as CARDINALs arrive as huge ones.
        PropertyCase { "NegativeOrigin", { 0xFFFFFFCEu, 0, 1024, 728 }, 0, std::nullopt },
        PropertyCase { "HugeWidth", { 0, 0, 0x80000000u, 728 }, 0, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
