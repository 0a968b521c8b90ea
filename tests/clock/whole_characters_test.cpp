// The trim of a text that the formatter cut at the clock's limit.
#include "clock/timetext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct TrimCase {
    const char* name;
    std::string text;
    ULONG kept;
};

// With the flag off the text is taken as UTF-8. The lead byte tells how long its sequence must be:
// E2 calls for three bytes, so "a", E2, 82 is cut back to 1, and with AC added it keeps 4.
TEST(WholeCharacters, Utf8DropsOnlyACutSequenceAtTheEnd)
{
    const TrimCase cases[] = {
        { "Empty", "", 0 },
        { "Ascii", "abc", 3 },
        { "WholeTwoByte", "a\xC3\xA9", 3 },
        { "CutTwoByte", "a\xC3", 1 },
        { "WholeThreeByte", "a\xE2\x82\xAC", 4 },
        { "CutThreeByteAfterOne", "a\xE2\x82", 1 },
        { "CutThreeByteAtLead", "ab\xE2", 2 },
        { "WholeFourByte", "\xF0\x9F\x95\x90", 4 },
        { "CutFourByte", "x\xF0\x9F\x95", 1 },
        // Stray continuation bytes are not a cut sequence: they stay.
        { "StrayContinuation", "a\x82", 2 },
        { "OnlyContinuations", "\x80\x80", 2 },
    };
    const BOOL had = haveLeadByteRanges;
    haveLeadByteRanges = FALSE;
    // EXPECT lets the test run on after a failure, so the flag is still put back.
    for (const auto& c : cases)
        EXPECT_EQ(WholeCharacters(c.text.data(), static_cast<ULONG>(c.text.size())), c.kept) << c.name;
    haveLeadByteRanges = had;
}

TEST(WholeCharacters, DoubleByteCodePageDropsALeadByteWithoutItsTrail)
{
    UCHAR saved[sizeof LeadByteRanges];
    std::memcpy(saved, LeadByteRanges, sizeof saved);
    const BOOL had = haveLeadByteRanges;
    // The bytes not named here are zero, which ends the list after two pairs.
    const UCHAR ranges[sizeof LeadByteRanges] = { 0x81, 0x9F, 0xE0, 0xFC };
    std::memcpy(LeadByteRanges, ranges, sizeof ranges);
    haveLeadByteRanges = TRUE;

    // The last byte alone does not decide: the second 0x82 of a pair lies in a lead range but is a
    // trail, so both stay. After E0 40, the FC has no trail and goes.
    const TrimCase cases[] = {
        { "SingleBytes", "ab\xA1", 3 },           // 0xA1 lies between the ranges
        { "WholePair", "a\x82\xA0", 3 },
        { "LeadAtTheEnd", "ab\x82", 2 },
        { "TrailThatLooksLikeALead", "\x82\x82", 2 }, // a pair, not two leads
        { "SecondRange", "\xE0\x40\xFC", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholeCharacters(c.text.data(), static_cast<ULONG>(c.text.size())), c.kept) << c.name;

    std::memcpy(LeadByteRanges, saved, sizeof saved);
    haveLeadByteRanges = had;
}

} // namespace
