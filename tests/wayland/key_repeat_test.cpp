// A held key's repeats, made by the client from the keyboard's repeat rate
// and delay, in the test's own time.
#include <gtest/gtest.h>

#include <vector>

#include "pm/wayland/key_repeat.h"

namespace {

using pm::Millis;
using pm::wayland::KeyRepeat;

constexpr std::uint32_t kA = 30;
constexpr std::uint32_t kB = 48;

// The moments, from `from` to `to` in steps of 1 ms, at which a repeat comes.
std::vector<Millis> RepeatsBetween(KeyRepeat& r, Millis from, Millis to)
{
    std::vector<Millis> at;
    for (Millis t = from; t <= to; ++t)
        if (r.due(t))
            at.push_back(t);
    return at;
}

TEST(KeyRepeat, ComesAfterTheDelayThenAtTheRate)
{
    KeyRepeat r;
    r.setRate(25, 600); // sway's default: 25 a second after 600 ms
    r.press(kA, true, 1000);
    EXPECT_EQ(r.deadline(), 1600);
    EXPECT_EQ(RepeatsBetween(r, 1000, 1700), (std::vector<Millis> { 1600, 1640, 1680 }));
    r.release(kA);
    EXPECT_FALSE(r.deadline());
    EXPECT_TRUE(RepeatsBetween(r, 1700, 3000).empty());
}

TEST(KeyRepeat, TheLastKeyPressedRepeatsAndAnOtherKeysReleaseDoesNotStopIt)
{
    KeyRepeat r;
    r.setRate(10, 200);
    r.press(kA, true, 0);
    r.press(kB, true, 100);
    r.release(kA);
    EXPECT_EQ(r.deadline(), 300);
    EXPECT_EQ(r.due(300), kB);
}

TEST(KeyRepeat, AKeyThatDoesNotRepeatEndsTheRepeatBeforeIt)
{
    KeyRepeat r;
    r.press(kA, true, 0);
    r.press(kB, false, 10); // a modifier, say
    EXPECT_FALSE(r.deadline());
}

TEST(KeyRepeat, NoRateNoRepeat)
{
    KeyRepeat r;
    r.setRate(0, 600);
    r.press(kA, true, 0);
    EXPECT_FALSE(r.deadline());
    EXPECT_TRUE(RepeatsBetween(r, 0, 2000).empty());
}

TEST(KeyRepeat, ABusyProcessGetsOneRepeatNotABurst)
{
    KeyRepeat r;
    r.setRate(25, 600);
    r.press(kA, true, 0);
    EXPECT_EQ(r.due(2000), kA); // woken long after the deadline
    EXPECT_FALSE(r.due(2000));
    EXPECT_EQ(r.deadline(), 2040);
}

TEST(KeyRepeat, WaitsWhileTheKeyboardIsAwayAndGoesOnIfTheKeyIsStillDown)
{
    KeyRepeat r;
    r.setRate(25, 600);
    r.press(kA, true, 0);
    r.suspend();
    EXPECT_FALSE(r.deadline());
    EXPECT_FALSE(r.due(700));
    EXPECT_TRUE(r.holds(kA));
    r.resume(true, 800);
    EXPECT_EQ(r.deadline(), 800);
    EXPECT_EQ(r.due(800), kA);
    // Back without the key down: the repeat is over.
    r.suspend();
    r.resume(false, 900);
    EXPECT_FALSE(r.deadline());
    // A resume without a suspend changes nothing.
    r.press(kB, true, 1000);
    r.resume(false, 1001);
    EXPECT_EQ(r.deadline(), 1600);
}

} // namespace
