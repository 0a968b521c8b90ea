// The local time kept for the rest of a minute is the C library's, second
// for second: across a zone's changes (an hour, half an hour), a leap second
// and a clock that steps back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pm/wm/local_time.h"
#include "support/case_name.h"

namespace {

using zorvik_test::PrintTo;

struct LocalTimeCase {
    const char* name;
    const char* zone;
    std::time_t from;         // UTC seconds
    std::vector<int> steps; // seconds from `from`, in the order asked
};

// Seconds before, across and after a moment, one by one.
std::vector<int> Around(int before, int after)
{
    std::vector<int> out;
    for (int s = -before; s <= after; ++s)
        out.push_back(s);
    return out;
}

class LocalTimeTest : public ::testing::TestWithParam<LocalTimeCase> {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_P(LocalTimeTest, IsTheCLibrarysEverySecond)
{
    const LocalTimeCase& c = GetParam();
    setenv("TZ", c.zone, 1);
    tzset();
    std::tm local {};
    const std::time_t long_before = c.from - 86400;
    pm::LocalTime(long_before, local); // nothing kept from another zone
    for (int step : c.steps) {
        const std::time_t t = c.from + step;
        std::tm kept {};
        std::tm fresh {};
        pm::LocalTime(t, kept);
        localtime_r(&t, &fresh);
        const auto fields = [](const std::tm& x) {
            return std::vector<long> { x.tm_sec, x.tm_min, x.tm_hour, x.tm_mday, x.tm_mon, x.tm_year, x.tm_wday,
                x.tm_yday, x.tm_isdst, x.tm_gmtoff };
        };
        ASSERT_EQ(fields(kept), fields(fresh)) << c.zone << " at " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeTest,
    ::testing::Values(
        // 2021-03-14 07:00 UTC: 02:00 EST becomes 03:00 EDT.
        LocalTimeCase { "SpringForward", "America/New_York", 1615705200, Around(300, 300) },
        // 2021-11-07 06:00 UTC: 02:00 EDT becomes 01:00 EST.
        LocalTimeCase { "FallBack", "America/New_York", 1636264800, Around(300, 300) },
        // 2021-04-03 15:00 UTC: Lord Howe Island's summer ends by half an hour.
        LocalTimeCase { "HalfAnHour", "Australia/Lord_Howe", 1617462000, Around(200, 200) },
        // The end of 2016 had a leap second; a zone of the right/ kind counts it.
        LocalTimeCase { "LeapSecond", "right/UTC", 1483228800 + 26, Around(90, 90) },
        LocalTimeCase { "ClockStepsBack", "Asia/Kolkata", 1700000000, { 0, 10, 5, 40, -30, 61, 59, 3600, 3599 } }),
    zorvik_test::CaseName);

} // namespace
