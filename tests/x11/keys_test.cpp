// Text between X and the core: typed text without its control characters,
// and the Latin-1 of the old STRING properties both ways.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "pm/x11/x11_keys.h"

namespace {

TEST(X11Text, TypedTextKeepsWhatPrintsAndReplacesWhatDoesNotDecode)
{
    EXPECT_EQ(pm::x11::PrintableText("a\tb\x7F" "c\xC2\x85" "d\r"), "abcd");
    EXPECT_EQ(pm::x11::PrintableText("\xC3\xA9\xE2\x82\xAC"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(pm::x11::PrintableText("x\xFF"), "x\xEF\xBF\xBD");
}

TEST(X11Text, Latin1GoesBothWays)
{
    EXPECT_EQ(pm::x11::Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(pm::x11::Utf8ToLatin1("caf\xC3\xA9"), "caf\xE9");
    // What Latin-1 cannot say, and bytes that are no UTF-8, become '?'.
    EXPECT_EQ(pm::x11::Utf8ToLatin1("\xE2\x82\xAC" "5\xFF"), "?5?");
}

TEST(X11Text, KeysymsCarryTheirCharacter)
{
    EXPECT_EQ(pm::x11::KeysymToUtf8(XK_a), "a");
    EXPECT_EQ(pm::x11::KeysymToUtf8(XK_eacute), "\xC3\xA9");
    EXPECT_EQ(pm::x11::KeysymToUtf8(0x10020AC), "\xE2\x82\xAC"); // the euro sign by its code point
    EXPECT_EQ(pm::x11::KeysymToUtf8(XK_Return), "");
    EXPECT_EQ(pm::x11::KeysymToUtf8(XK_F1), "");
}

} // namespace
