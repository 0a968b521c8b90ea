// What PM makes of a Wayland seat's keys: virtual keys, shift states, button
// numbers, typed text, and the keymap's compose sequences for a text field.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pm/pm.h"
#include "pm/wayland/wayland_keyboard.h"
#include "pm/wayland/wayland_keys.h"

namespace {

using pm::wayland::HeldModifiers;

TEST(VirtualKeys, NameTheKeysPmNames)
{
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_Escape), VK_ESC);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_Return), VK_NEWLINE);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_KP_Enter), VK_ENTER);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_ISO_Left_Tab), VK_BACKTAB);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_KP_Left), VK_LEFT);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_Page_Down), VK_PAGEDOWN);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_space), VK_SPACE);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_Control_R), VK_CTRL);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_a), 0);
    EXPECT_EQ(pm::wayland::VirtualKeyFor(XKB_KEY_F1), 0);
}

TEST(Modifiers, AModifierKeyCountsAfterItsOwnEvent)
{
    EXPECT_EQ(pm::wayland::ModifiersFor({}, XKB_KEY_a, false), 0);
    EXPECT_EQ(pm::wayland::ModifiersFor({ true, true, false }, XKB_KEY_a, false), KC_SHIFT | KC_CTRL);
    EXPECT_EQ(pm::wayland::ModifiersFor({}, XKB_KEY_Shift_L, false), KC_SHIFT);
    EXPECT_EQ(pm::wayland::ModifiersFor({ true, false, false }, XKB_KEY_Shift_L, true), 0);
    EXPECT_EQ(pm::wayland::ModifiersFor({ false, false, true }, XKB_KEY_Alt_L, true), 0);
    EXPECT_EQ(pm::wayland::ModifiersFor({ false, true, false }, XKB_KEY_Alt_L, false), KC_CTRL | KC_ALT);
}

TEST(Buttons, AreNumberedLeftRightMiddle)
{
    EXPECT_EQ(pm::wayland::PmButtonFor(BTN_LEFT), 1);
    EXPECT_EQ(pm::wayland::PmButtonFor(BTN_RIGHT), 2);
    EXPECT_EQ(pm::wayland::PmButtonFor(BTN_MIDDLE), 3);
    EXPECT_EQ(pm::wayland::PmButtonFor(BTN_SIDE), 0);
}

TEST(TypedText, LeavesOutControlCharacters)
{
    EXPECT_EQ(pm::wayland::PrintableText("a\x01\x7f" "b\xc2\x85\xc3\xa9"), "ab\xc3\xa9");
    EXPECT_EQ(pm::wayland::PrintableText("\xff"), "\xef\xbf\xbd");
    EXPECT_EQ(pm::wayland::KeysymToUtf8(XKB_KEY_eacute), "\xc3\xa9");
    EXPECT_EQ(pm::wayland::KeysymToUtf8(XKB_KEY_F1), "");
}

// A US keymap with the compose key on Right Alt, as a compositor hands it
// over: xkb text in shared memory, NUL and all.
int KeymapFile()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names { "evdev", "pc105", "us", "", "compose:ralt" };
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, text, size), static_cast<ssize_t>(size));
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

std::uint32_t Size(int fd) { return static_cast<std::uint32_t>(lseek(fd, 0, SEEK_END)); }

TEST(Keyboard, ReadsTheCompositorsKeymapAndTypesWhatItsKeysGive)
{
    pm::wayland::Keyboard k;
    EXPECT_FALSE(k.ready());
    const int fd = KeymapFile();
    ASSERT_TRUE(k.setKeymap(fd, Size(fd)));
    EXPECT_EQ(k.keysym(KEY_A), static_cast<std::uint32_t>(XKB_KEY_a));
    EXPECT_TRUE(k.repeats(KEY_A));
    EXPECT_FALSE(k.repeats(KEY_LEFTSHIFT));
    EXPECT_EQ(k.press(KEY_A, false).text, "a");
    // Shift as the compositor's modifiers event says it.
    const xkb_mod_mask_t shift = 1u << 0;
    k.setModifiers(shift, 0, 0, 0);
    EXPECT_TRUE(k.held().shift);
    EXPECT_EQ(k.press(KEY_A, false).text, "A");
    k.setModifiers(0, 0, 0, 0);
    EXPECT_FALSE(k.held().shift);
}

int BadKeymapFile()
{
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, "no keymap\0", 10), 10);
    return fd;
}

TEST(Keyboard, ABadKeymapLeavesTheKeyboardAsItWas)
{
    {
        // With none before: no keys at all.
        pm::wayland::Keyboard k;
        k.setKeymap(BadKeymapFile(), 10);
        EXPECT_EQ(k.press(KEY_A, false).text, "");
        EXPECT_FALSE(k.ready());
        EXPECT_FALSE(k.keymapCompiled());
    }
    {
        // After a good one: the good one's keys, and Shift still held.
        pm::wayland::Keyboard k;
        const int fd = KeymapFile();
        ASSERT_TRUE(k.setKeymap(fd, Size(fd)));
        EXPECT_EQ(k.press(KEY_A, false).text, "a");
        k.setKeymap(BadKeymapFile(), 10);
        k.setModifiers(1u << 0, 0, 0, 0);
        EXPECT_EQ(k.press(KEY_A, false).text, "A");
        EXPECT_TRUE(k.ready());
        EXPECT_TRUE(k.held().shift);
    }
    EXPECT_FALSE(pm::wayland::Keyboard().setKeymap(BadKeymapFile(), 0));
}

// The keymap a compositor sends at the start is compiled only when a key or
// a held modifier needs it, with the modifiers reported before that.
TEST(Keyboard, CompilesTheKeymapAtItsFirstUseWithTheModifiersSentBefore)
{
    pm::wayland::Keyboard k;
    const int fd = KeymapFile();
    ASSERT_TRUE(k.setKeymap(fd, Size(fd)));
    EXPECT_TRUE(k.ready());
    EXPECT_FALSE(k.keymapCompiled());
    k.setModifiers(0, 0, 0, 0);
    EXPECT_FALSE(k.held().shift); // nothing held: no keymap needed
    EXPECT_FALSE(k.keymapCompiled());
    k.setModifiers(1u << 0, 0, 0, 0);
    EXPECT_FALSE(k.keymapCompiled());
    EXPECT_EQ(k.press(KEY_A, false).text, "A");
    EXPECT_TRUE(k.keymapCompiled());
    // A new keymap replaces the compiled one at its own first use.
    const int again = KeymapFile();
    ASSERT_TRUE(k.setKeymap(again, Size(again)));
    EXPECT_TRUE(k.held().shift);
    EXPECT_EQ(k.keysym(KEY_A), static_cast<std::uint32_t>(XKB_KEY_A));
    k.setModifiers(0, 0, 0, 0);
    EXPECT_EQ(k.press(KEY_A, false).text, "a");
}

TEST(Keyboard, ComposesOnlyForATextFieldAndReadsTheTableThenFirst)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    pm::wayland::Keyboard k;
    const int fd = KeymapFile();
    ASSERT_TRUE(k.setKeymap(fd, Size(fd)));
    // Without a text field, the compose key types nothing and is not read.
    EXPECT_EQ(k.press(KEY_APOSTROPHE, false).text, "'");
    EXPECT_FALSE(k.composeLoaded());
    // Compose, ', e in a text field: the sequence's keys are swallowed, its
    // end types the character.
    EXPECT_TRUE(k.press(KEY_RIGHTALT, true).swallowed);
    EXPECT_TRUE(k.composeLoaded());
    EXPECT_TRUE(k.press(KEY_APOSTROPHE, true).swallowed);
    const pm::wayland::KeyPress e = k.press(KEY_E, true);
    EXPECT_FALSE(e.swallowed);
    EXPECT_EQ(e.text, "\xc3\xa9");
    EXPECT_EQ(e.keysym, static_cast<std::uint32_t>(XKB_KEY_eacute));
    // A new focus starts afresh.
    EXPECT_TRUE(k.press(KEY_RIGHTALT, true).swallowed);
    k.resetCompose();
    EXPECT_EQ(k.press(KEY_E, true).text, "e");
    unsetenv("LC_ALL");
}

} // namespace
