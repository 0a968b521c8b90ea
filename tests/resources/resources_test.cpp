// The program's resources: the six dialog templates against the dialogs as
// designed, and the two binary resources byte for byte against their layouts
// and against the artwork they are drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "pm/dialog.h"
#include "resources/resources.h"
#include "support/case_name.h"

namespace {

using zorvik_test::PrintTo;

// ================================================================ templates

constexpr ULONG FRAME_STYLE = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER | FS_MOUSEALIGN;
// The style shared by plain lines of text; a control that differs spells out its own bits.
constexpr ULONG TEXT = WS_VISIBLE | WS_GROUP | SS_TEXT;
// The common part of the push buttons. Rows add WS_GROUP, BS_DEFAULT or BS_NOPOINTERFOCUS where
// the design has them.
constexpr ULONG BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// One window as designed. `font` says whether it carries 10-point Helvetica;
// `picture` is the resource its text names (0: none); `text` nullptr means
// "no text"; FREE marks a line whose wording is ours (checked for length only).
struct Expected {
    ULONG id;
    const char* className;
    const char* text;
    SHORT x, y, cx, cy;
    ULONG style;
    // The members from here on have defaults, so a row for an ordinary control can stop after its
    // style.
    bool font = true;
    USHORT picture = 0;
    // The grid of a value set, 2 by 8 in the Colors dialog; zero is expected for other controls.
    USHORT rows = 0, columns = 0;
    std::size_t freeLimit = 0; // non-zero: free wording, at most this many characters
};

// ExpectItem recognises this by its address, not its characters, so a row must use the name and
// not repeat the text.
constexpr const char* FREE = "<free>";

// The controls stand in the template's order, which the test checks, and that order need not
// follow their positions on the screen.
struct ExpectedDialog {
    ULONG id;
    const char* title;
    SHORT x, y, cx, cy;
    std::vector<Expected> controls;
};

Expected Line(ULONG id, const char* text, SHORT x, SHORT y, SHORT cx)
{
    return { id, WC_STATIC, text, x, y, cx, 8, TEXT };
}

// The first 210 is the control's id and the last is the resource it shows. It has no text and no
// font, so the template must carry neither.
Expected Icon(SHORT x, SHORT y) { return { 210, WC_STATIC, nullptr, x, y, 21, 16, WS_VISIBLE | WS_GROUP | SS_ICON, false, 210 }; }

ExpectedDialog Menu()
{
    // The tail "true, 0, 0, 0, 35" of the first row stands for the font, no picture, no rows or
    // columns, and free wording of 1 to 35 characters.
    return { 700, "Selection Menu", -64, 12, 283, 46, {
        { 702, WC_STATIC, FREE, 55, 28, 130, 8, WS_VISIBLE | SS_TEXT, true, 0, 0, 0, 35 },
        { 703, WC_BUTTON, "Colors...", 6, 4, 44, 14, BUTTON | WS_GROUP },
        { 121, WC_BUTTON, "Info...", 51, 4, 44, 14, BUTTON },
        { 119, WC_BUTTON, "About...", 96, 4, 44, 14, BUTTON },
        { 706, WC_BUTTON, "Close...", 141, 4, 44, 14, BUTTON },
        { 120, WC_BUTTON, "Help...", 186, 4, 44, 14, BUTTON },
        { 701, WC_BUTTON, "Cancel", 231, 4, 40, 14, BUTTON },
        { 213, WC_STATIC, nullptr, 6, 24, 21, 16, WS_VISIBLE | WS_GROUP | SS_BITMAP, false, 213 },
    } };
}

ExpectedDialog Colors()
{
    // The labels here leave out WS_GROUP and add DT_VCENTER, so they can't be built with Line.
    const ULONG label = WS_VISIBLE | SS_TEXT | DT_VCENTER;
    // Both colour grids share this style; 2 rows of 8 columns make room for sixteen colours.
    const ULONG set = WS_VISIBLE | WS_TABSTOP | WS_GROUP | VS_COLORINDEX | VS_ITEMBORDER;
    return { 100, "Colors", -18, -17, 177, 160, {
        { 102, WC_BUTTON, "~Save", 6, 4, 40, 14, BUTTON },
        { 2, WC_BUTTON, "~Cancel", 49, 4, 40, 14, BUTTON },
        { 105, WC_STATIC, "", 7, 122, 166, 34, WS_VISIBLE | SS_FGNDFRAME },
        Icon(16, 132),
        { 106, WC_STATIC, "Zorvik!", 43, 144, 117, 8, label },
        { 107, WC_STATIC, FREE, 43, 136, 124, 8, label, true, 0, 0, 0, 32 },
        { 122, WC_STATIC, "Version 1.00", 43, 128, 128, 8, label },
        { 116, WC_BUTTON, "Thin Border", 59, 20, 65, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX },
        { 103, WC_VALUESET, nullptr, 12, 81, 157, 32, set, false, 0, 2, 8 },
        { 104, WC_VALUESET, nullptr, 12, 34, 157, 32, set, false, 0, 2, 8 },
        { 101, WC_STATIC, "Foreground", 7, 79, 166, 42, WS_VISIBLE | WS_GROUP | SS_GROUPBOX },
        { 108, WC_STATIC, "Background", 7, 32, 166, 42, WS_VISIBLE | WS_GROUP | SS_GROUPBOX },
    } };
}

ExpectedDialog Format()
{
    // A directive and its explanation are two controls on one line, so they share y but have
    // widths of their own.
    struct Row {
        SHORT y;
        const char* directive;
        SHORT directiveWidth;
        const char* description;
        SHORT descriptionWidth;
    };
    const Row rows[] = {
        { 180, "%a ", 16, "Abbreviated weekday", 90 },
        { 172, "%A", 14, "Full weekday", 56 },
        { 164, "%b", 14, "Abbreviated month", 80 },
        { 156, "%B", 15, "Full month", 46 },
        { 148, "%c", 13, "Date and Time", 64 },
        { 140, "%d", 14, "Day of the month (01-31)", 105 },
        { 132, "%H", 15, "Hour in 24-hour format (00-23)", 130 },
        { 124, "%I", 11, "Hour in 12-hour format (01-12)", 130 },
        { 116, "%j", 11, "Day of the year", 64 },
        { 108, "%m", 16, "Number of month (01-12)", 107 },
        { 100, "%M", 16, "Minute (00-59)", 62 },
        { 92, "%p", 14, "AM or PM", 42 },
        { 84, "%S", 14, "Second (00-61)", 65 },
        { 76, "%w", 15, "Number of weekday (0-6) Sunday = 0", 156 },
        { 68, "%W", 18, "Week number (00-53)", 93 },
        { 60, "%y", 12, "Year without century (00-99)", 120 },
        { 52, "%Y", 15, "Year with century", 75 },
    };
    ExpectedDialog d { 500, "Select Displayed Information", -33, -47, 228, 196, {
        { 601, WC_ENTRYFIELD, "", 15, 28, 194, 9, WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN },
        Line(604, "The following are the specifications for formatting:", 8, 188, 216),
    } };
    // The ids run on through both loops: the 17 directives take 605 to 621 and the descriptions
    // 622 to 638. "%a " is therefore 605 and its description 622.
    ULONG id = 605;
    for (const Row& r : rows)
        d.controls.push_back(Line(id++, r.directive, 8, r.y, r.directiveWidth));
    // A second pass, because the template lists the whole column of directives before the first
    // description. Joining the loops would change both the order and the ids.
    for (const Row& r : rows)
        d.controls.push_back(Line(id++, r.description, 40, r.y, r.descriptionWidth));
    // The buttons come after the list, in the order in which the template holds them.
    d.controls.push_back({ 1, WC_BUTTON, "Ok", 6, 4, 40, 14, BUTTON | WS_GROUP | BS_DEFAULT });
    d.controls.push_back({ 707, WC_BUTTON, "Cancel", 47, 4, 40, 14, BUTTON });
    d.controls.push_back({ 120, WC_BUTTON, "Help", 88, 4, 40, 14, BUTTON | BS_NOPOINTERFOCUS });
    return d;
}

ExpectedDialog About()
{
    ExpectedDialog d { 200, "About Zorvik!", -47, -13, 191, 144, {} };
    const char* lines[] = {
        "   Zorvik! is a programming test that I",
        "programmed for the use of myself and ",
        "others.  It was designed to work",
        "unobstrusively in the Desktop, and",
        "hopefully it does.  I have become much",
        "more skilled at Dialog Boxes, considering",
        "that the entire User Interface of this ",
        "program uses them.  I hope you enjoy",
        "this simple little time displayer.",
    };
    // Line i gets id 201 + i and lies 8 units below the one before: the first is 201 at y 103, the
    // last 209 at y 103 - 64 = 39.
    for (int i = 0; i < 9; ++i)
        d.controls.push_back(Line(201 + i, lines[i], 4, static_cast<SHORT>(103 - 8 * i), 182));
    d.controls.push_back({ 1, WC_BUTTON, "I Love Zorvik!", 13, 4, 164, 30, BUTTON });
    // Both free lines are measured in characters, at most 32, since their wording isn't fixed.
    d.controls.push_back({ 211, WC_STATIC, FREE, 57, 129, 125, 8, TEXT, true, 0, 0, 0, 32 });
    d.controls.push_back({ 212, WC_STATIC, FREE, 57, 121, 125, 8, TEXT, true, 0, 0, 0, 32 });
    d.controls.push_back(Icon(17, 122));
    return d;
}

ExpectedDialog Help()
{
    return { 300, "Help with Zorvik!", -58, -16, 221, 171, {
        Line(301, "Zorvik! is a simple program to", 57, 158, 144),
        Line(302, "use, and I doubt that you will find", 57, 150, 144),
        Line(303, "To move Zorvik!, press on the window with the", 4, 127, 209),
        Line(304, "second button, and hold the button down while", 4, 119, 209),
        Line(305, "you move the window to its new location.", 4, 111, 209),
        Line(306, "To change the Zorvik! colors, click in the Zorvik!", 4, 100, 209),
        Line(307, "window and then select the Colors button from", 4, 92, 209),
        Line(308, "the Selector dialog.  Finally, select the colors", 4, 84, 209),
        Line(309, "and shade using the radio buttons and Dark", 4, 76, 209),
        Line(310, "checkbox.", 4, 68, 209),
        Line(311, "Both the color selection and window location", 4, 56, 209),
        Line(312, "are saved by the program.  They will be set again", 4, 48, 209),
        Line(313, "when the program comes up the next and all ", 4, 40, 209),
        Line(314, "future times.", 4, 32, 209),
        { 1, WC_BUTTON, "I Understand Zorvik! and Love it!", 25, 4, 168, 22, BUTTON | BS_DEFAULT },
        Line(315, "it necessary to refer to this again.", 57, 142, 144),
        Icon(18, 146),
    } };
}

ExpectedDialog FormatHelp()
{
    return { 600, "Selected Information Help", -89, -13, 196, 117, {
        Line(602, "In the Change Selected Information Box,", 8, 101, 182),
        Line(603, "there is a list of valid control codes which", 8, 93, 182),
        Line(604, "can be used to modify the text displayed", 8, 85, 182),
        Line(605, "by Zorvik!  Any characters not included", 8, 77, 182),
        Line(606, "in this list can be used to also.  Those ", 8, 69, 182),
        Line(607, "will pass through Zorvik! and be displayed", 8, 61, 182),
        Line(608, "as they are in the field entry box.", 8, 53, 182),
        Line(609, "Zorvik! comes setup to use some non-", 8, 40, 188),
        Line(610, "listed characters, so you may refer to the", 8, 32, 188),
        Line(611, "setup before you customize it.", 8, 24, 188),
        { 1, WC_BUTTON, "Ok", 75, 6, 40, 14, BUTTON },
    } };
}

// Quotes real text and leaves a null pointer bare, so that "no text" and an empty text compare as
// different. It also spares the comparison from reading through null.
std::string Str(PCSZ s) { return s ? std::string("\"") + s + "\"" : "nullptr"; }

// Without a font the item must have no presentation parameters whatever, and with one exactly one.
// The ASSERT protects the access to element 0; it leaves this helper but not the test that called
// it.
void ExpectFont(const pm::DialogItem& item, bool font, const std::string& where)
{
    if (!font) {
        EXPECT_TRUE(item.presParams.empty()) << where;
        return;
    }
    ASSERT_EQ(item.presParams.size(), 1u) << where;
    EXPECT_EQ(item.presParams[0].id, PP_FONTNAMESIZE) << where;
    EXPECT_EQ(item.presParams[0].value, "10.Helv") << where;
}

void ExpectItem(const pm::DialogItem& item, const Expected& want, const std::string& where)
{
    // A missing class leaves the helper early, as the rest of the comparison would say little
    // about such an item.
    ASSERT_NE(item.className, nullptr) << where;
    EXPECT_STREQ(item.className, want.className) << where;
    EXPECT_EQ(item.id, want.id) << where;
    // FREE is tested before the exact comparison, since its own characters must never be taken for
    // the wording. Such a text has to exist, be non-empty and keep within its limit.
    if (want.text == FREE) {
        ASSERT_NE(item.text, nullptr) << where;
        EXPECT_GT(std::strlen(item.text), 0u) << where;
        EXPECT_LE(std::strlen(item.text), want.freeLimit) << where << ": " << Str(item.text) << " is too wide";
    } else if (want.text == nullptr) {
        EXPECT_EQ(item.text, nullptr) << where << ": " << Str(item.text);
    } else {
        EXPECT_EQ(Str(item.text), Str(want.text)) << where;
    }
    EXPECT_EQ(item.textResource, want.picture) << where;
    EXPECT_EQ(item.x, want.x) << where;
    EXPECT_EQ(item.y, want.y) << where;
    EXPECT_EQ(item.cx, want.cx) << where;
    EXPECT_EQ(item.cy, want.cy) << where;
    EXPECT_EQ(item.style, want.style) << where << std::hex << ": style 0x" << item.style << ", want 0x" << want.style;
    ExpectFont(item, want.font, where);
    // A control carries no frame flags. The dialog's own frame does, which is why the test checks
    // that item field by field and not through this helper.
    EXPECT_EQ(item.frameFlags, 0u) << where;
    EXPECT_EQ(item.rows, want.rows) << where;
    EXPECT_EQ(item.columns, want.columns) << where;
}

// Goes through the whole table even after a match, so that a second template with the same id is
// reported. Returns null if there is none, and the caller must check for that.
const pm::DialogTemplate* FindIn(std::span<const pm::DialogTemplate> table, ULONG id)
{
    const pm::DialogTemplate* found = nullptr;
    for (const pm::DialogTemplate& t : table) {
        if (t.id == id) {
            EXPECT_EQ(found, nullptr) << "template " << id << " appears twice";
            found = &t;
        }
    }
    return found;
}

struct TemplateCase {
    const char* name;
    // A function and not a finished dialog, so the expected controls are built when the test runs.
    ExpectedDialog (*expected)();
};

class DialogTemplates : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(DialogTemplates, MatchTheDesignControlByControl)
{
    const ExpectedDialog want = GetParam().expected();
    const pm::DialogTemplate* t = FindIn(ProgramDialogTable(), want.id);
    ASSERT_NE(t, nullptr) << "no template " << want.id;

    EXPECT_EQ(t->codePage, 437);
    // Zero here means that the template names no control to start with the focus.
    EXPECT_EQ(t->focusItem, 0u);

    const pm::DialogItem& f = t->frame;
    const std::string where = "frame of " + std::to_string(want.id);
    ASSERT_NE(f.className, nullptr);
    EXPECT_STREQ(f.className, WC_FRAME) << where;
    EXPECT_EQ(f.id, want.id) << where;
    EXPECT_EQ(Str(f.text), Str(want.title)) << where;
    EXPECT_EQ(f.textResource, 0) << where;
    EXPECT_EQ(f.x, want.x) << where;
    EXPECT_EQ(f.y, want.y) << where;
    EXPECT_EQ(f.cx, want.cx) << where;
    EXPECT_EQ(f.cy, want.cy) << where;
    EXPECT_EQ(f.style, FRAME_STYLE) << where;
    // The title bar is expected on top of the border in FRAME_STYLE. The comparison is exact, so
    // an extra flag fails as well as a missing one.
    EXPECT_EQ(f.frameFlags, FCF_TITLEBAR | FCF_NOBYTEALIGN) << where;
    EXPECT_EQ(f.rows, 0) << where;
    EXPECT_EQ(f.columns, 0) << where;
    ExpectFont(f, true, where);

    // Same ids in the same order first, so that a missing or moved control is
    // reported as such rather than as a cascade of field mismatches.
    std::vector<ULONG> ids, wantIds;
    for (const pm::DialogItem& c : t->controls)
        ids.push_back(c.id);
    for (const Expected& c : want.controls)
        wantIds.push_back(c.id);
    // An ASSERT because the loop below indexes both lists with one counter; equal id lists also
    // mean equal lengths.
    ASSERT_EQ(ids, wantIds) << "control order of " << want.id;

    // The position goes into the message beside the id, so a failure can be found in the
    // template's list directly.
    for (std::size_t i = 0; i < want.controls.size(); ++i)
        ExpectItem(t->controls[i], want.controls[i],
            "control " + std::to_string(want.controls[i].id) + " (#" + std::to_string(i) + ") of " + std::to_string(want.id));
}

INSTANTIATE_TEST_SUITE_P(All, DialogTemplates,
    ::testing::Values(TemplateCase { "Menu", &Menu }, TemplateCase { "Colors", &Colors },
        TemplateCase { "Format", &Format }, TemplateCase { "About", &About }, TemplateCase { "Help", &Help },
        TemplateCase { "FormatHelp", &FormatHelp }),
    zorvik_test::CaseName);

TEST(DialogTable, HoldsTheSixDialogsAndNothingElse)
{
    std::vector<ULONG> ids;
    for (const pm::DialogTemplate& t : ProgramDialogTable())
        ids.push_back(t.id);
    // Sorted first, so the order of the table is free. A template too many, missing or doubled
    // still makes the lists differ.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<ULONG> { 100, 200, 300, 500, 600, 700 }));
}

TEST(ResourceIds, HaveTheirFixedValues)
{
    // The expected dialogs above use bare numbers, and these checks tie the program's names to
    // them: DLG_MENU is the 700 of Menu, and IDC_SAVE the 102 of the "~Save" button.
    EXPECT_EQ(DLG_MENU, 700u);
    EXPECT_EQ(DLG_COLORS, 100u);
    EXPECT_EQ(DLG_FORMAT, 500u);
    EXPECT_EQ(DLG_ABOUT, 200u);
    EXPECT_EQ(DLG_HELP, 300u);
    EXPECT_EQ(DLG_FORMAT_HELP, 600u);
    EXPECT_EQ(PTR_APP, 210u);
    EXPECT_EQ(BMP_MENU, 213u);
    EXPECT_EQ(IDC_MENU_COLORS, 703u);
    EXPECT_EQ(IDC_MENU_INFO, 121u);
    EXPECT_EQ(IDC_MENU_ABOUT, 119u);
    EXPECT_EQ(IDC_MENU_CLOSE, 706u);
    EXPECT_EQ(IDC_HELP, 120u);
    EXPECT_EQ(IDC_MENU_CANCEL, 701u);
    EXPECT_EQ(IDC_SAVE, 102u);
    EXPECT_EQ(IDC_THIN_BORDER, 116u);
    EXPECT_EQ(IDC_FG_SET, 103u);
    EXPECT_EQ(IDC_BG_SET, 104u);
    EXPECT_EQ(IDC_FORMAT_ENTRY, 601u);
    EXPECT_EQ(IDC_FORMAT_CANCEL, 707u);
}

TEST(PrepareProgram, HandsTheDialogsAndPicturesToThePlatform)
{
    // Has to come first, since the lookups below find what this call registers.
    PrepareProgram();
    // Compares addresses, not contents: the platform must hand out the table's own entry and not a
    // copy.
    for (const pm::DialogTemplate& t : ProgramDialogTable())
        EXPECT_EQ(pm::FindProgramDialog(t.id), &t) << t.id;
    // A binary is looked up by type and id together, as Binary does below.
    for (const pm::BinaryResource& b : ProgramBinaryTable())
        EXPECT_EQ(pm::FindProgramBinary(b.type, b.id), &b) << b.id;
}

// ================================================================ binaries

const pm::BinaryResource* Binary(ULONG type, ULONG id)
{
    for (const pm::BinaryResource& b : ProgramBinaryTable())
        if (b.type == type && b.id == id)
            return &b;
    // Callers must check for null before they touch the data.
    return nullptr;
}

// Puts bytes together with the lowest first: 42 41 gives 0x4142. The result has 32 bits, so size
// can be at most 4, and the caller must have made sure that offset + size stays inside the data.
std::uint32_t Read(std::span<const std::byte> data, std::size_t offset, std::size_t size)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::to_integer<std::uint32_t>(data[offset + i]) << (8 * i);
    return v;
}

// One number in a header: where it starts, how many bytes it takes and what Read must return for
// it. The name serves the failure message.
struct Field {
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
    const char* name;
};

// Checks the fields, and that they cover [0, end) with no gap or overlap, so
// every header byte is checked.
void ExpectFields(std::span<const std::byte> data, const std::vector<Field>& fields, std::size_t end)
{
    // The offset at which the next field has to begin. After { 0, 2 } it is 2, after { 2, 4 } it
    // is 6, so a forgotten or doubled field shows up at once.
    std::size_t next = 0;
    for (const Field& f : fields) {
        ASSERT_EQ(f.offset, next) << "field table gap before " << f.name;
        next = f.offset + f.size;
        // Stops before Read could run past the end of the data.
        ASSERT_LE(next, data.size());
        EXPECT_EQ(Read(data, f.offset, f.size), f.value) << f.name << " at offset " << f.offset;
    }
    // Without this a table that breaks off early would pass.
    EXPECT_EQ(next, end);
}

// The fields of a BITMAPINFOHEADER2 at `at`.
std::vector<Field> InfoHeader(std::size_t at, std::uint32_t cx, std::uint32_t cy, std::uint32_t bits,
    std::uint32_t image, std::uint32_t used, std::uint32_t important)
{
    // The sizes add up to 64, the same number that cbFix must hold. The last field begins at 60
    // and takes 4. Fields that are zero are listed too, because ExpectFields accepts no gap.
    return {
        { at + 0, 4, 64, "cbFix" }, { at + 4, 4, cx, "cx" }, { at + 8, 4, cy, "cy" },
        { at + 12, 2, 1, "cPlanes" }, { at + 14, 2, bits, "cBitCount" }, { at + 16, 4, 0, "ulCompression" },
        { at + 20, 4, image, "cbImage" }, { at + 24, 4, 0, "cxResolution" }, { at + 28, 4, 0, "cyResolution" },
        { at + 32, 4, used, "cclrUsed" }, { at + 36, 4, important, "cclrImportant" }, { at + 40, 2, 0, "usUnits" },
        { at + 42, 2, 0, "usReserved" }, { at + 44, 2, 0, "usRecording" }, { at + 46, 2, 0, "usRendering" },
        { at + 48, 4, 0, "cSize1" }, { at + 52, 4, 0, "cSize2" }, { at + 56, 4, 0, "ulColorEncoding" },
        { at + 60, 4, 0, "ulIdentifier" },
    };
}

// Lets a header be written as a sum of field tables. The left one is taken by value and extended,
// so neither operand of the caller changes.
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RGB2 entries as 0xRRGGBB, read from blue, green, red, reserved (0).
std::vector<std::uint32_t> ColourTable(std::span<const std::byte> data, std::size_t at, int count)
{
    std::vector<std::uint32_t> rgb;
    for (int i = 0; i < count; ++i) {
        std::size_t e = at + 4 * static_cast<std::size_t>(i);
        EXPECT_EQ(std::to_integer<int>(data[e + 3]), 0) << "reserved byte of entry " << i;
        // Reads three of the four bytes. Blue comes first and so ends up lowest, which gives
        // 0xRRGGBB without any swapping.
        rgb.push_back(Read(data, e, 3));
    }
    return rgb;
}

// The artwork as drawn: colour indexes, -1 for a transparent pixel.
struct Art {
    int width = 0, height = 0;
    // Starts with a value that can't come out of ColourTable, which yields at most 0xFFFFFF. A
    // colour the artwork fails to define therefore shows up as a mismatch and can't pass for
    // black.
    std::vector<std::uint32_t> palette = std::vector<std::uint32_t>(16, 0xDEADBEEF);
    std::vector<std::vector<int>> rows; // top row first
};

// Reads a text file in two phases: lines with a keyword set up the characters, and after "pixels"
// the rest is the picture, one character for a pixel. Gives nullopt if the file can't be opened;
// the tests report that by name.
std::optional<Art> LoadArt(const char* name)
{
    // Starts from this source file's own path, so the artwork is read from the source tree.
    const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "../../resources/art" / name;
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    Art art;
    std::map<char, int> legend;
    std::string line;
    bool picture = false;
    while (std::getline(in, line)) {
        // Once the picture has begun, a line is never read as a keyword again, so a row may start
        // with whatever characters it likes.
        if (picture) {
            if (line.empty())
                continue;
            std::vector<int> row;
            // A character without a legend entry becomes 99, above the sixteen valid indexes, so
            // the pixel checks fail on it. The count comes first because looking up a missing key
            // with [] would add it with index 0, a valid colour.
            for (char c : line)
                row.push_back(legend.count(c) ? legend[c] : 99);
            art.rows.push_back(row);
            continue;
        }
        std::istringstream words(line);
        std::string keyword, ch;
        words >> keyword;
        // Lines with another first word, and blank ones, are passed over.
        if (keyword == "colour") {
            int index;
            std::string rgb;
            words >> ch >> index >> rgb;
            legend[ch[0]] = index;
            // The index must lie in 0 to 15, as the palette has sixteen places. The colour is read
            // as hexadecimal.
            art.palette[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(std::stoul(rgb, nullptr, 16));
        } else if (keyword == "transparent") {
            words >> ch;
            // Negative, so it can't clash with a colour index; the pointer test takes everything
            // below zero as transparent.
            legend[ch[0]] = -1;
        } else if (keyword == "pixels") {
            // The size is kept as declared and not compared with the rows here. The tests check
            // both the number of rows and the length of each.
            words >> art.width >> art.height;
            picture = true;
        }
    }
    return art;
}

// Pixel (x, y from the top) of a bottom-up bitmap at `at` with `bits` bits per pixel.
int Pixel(std::span<const std::byte> data, std::size_t at, int width, int height, int bits, int x, int y)
{
    // Rows are padded to a multiple of 4 bytes: 64 pixels of 4 bits are 256 bits or 32 bytes, and
    // 32 pixels of 1 bit make 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width * bits) + 31) / 32 * 4;
    const std::size_t bit = static_cast<std::size_t>(x * bits);
    // The bottom row is stored first, so row y from the top is stored row height - 1 - y.
    const int byte = std::to_integer<int>(data[at + stride * static_cast<std::size_t>(height - 1 - y) + bit / 8]);
    // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 is shifted down by 4 and x =
    // 1 by 0, and the mask leaves 15 at most. A pixel must not straddle two bytes, which holds for
    // the 1 and 4 bits used here.
    return (byte >> (8 - bits - static_cast<int>(bit % 8))) & ((1 << bits) - 1);
}

TEST(BinaryTable, HoldsThePointerAndTheBitmap)
{
    ASSERT_EQ(ProgramBinaryTable().size(), 2u);
    const pm::BinaryResource* bitmap = Binary(RT_BITMAP, 213);
    const pm::BinaryResource* pointer = Binary(RT_POINTER, 210);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(pointer, nullptr);
    // 156 bytes of headers and colours, then 32 rows of 32 bytes: 156 + 1024 = 1180.
    EXPECT_EQ(bitmap->data.size(), 1180u);
    // The mask's bits start at 242 and take 64 rows of 4 bytes, up to 498; the colour bits add 32
    // rows of 16 bytes: 498 + 512 = 1010.
    EXPECT_EQ(pointer->data.size(), 1010u);
}

TEST(MenuBitmap, HeadersFieldByField)
{
    const pm::BinaryResource* b = Binary(RT_BITMAP, 213);
    ASSERT_NE(b, nullptr);
    // An ASSERT, since the fixed offsets below rely on this size.
    ASSERT_EQ(b->data.size(), 1180u);
    // 14 bytes of array header and 14 of file header bring the info header to 28, and its 64 bytes
    // end at 92. There the colour table begins; with 16 entries of 4 bytes it ends at 156, which
    // is the value of offBits.
    ExpectFields(b->data,
        std::vector<Field> {
            { 0, 2, 0x4142, "array usType 'BA'" }, { 2, 4, 92, "array cbSize" }, { 6, 4, 0, "offNext" },
            { 10, 2, 0, "cxDisplay" }, { 12, 2, 0, "cyDisplay" },
            { 14, 2, 0x4D42, "file usType 'BM'" }, { 16, 4, 78, "file cbSize" }, { 20, 2, 32, "xHotspot" },
            { 22, 2, 16, "yHotspot" }, { 24, 4, 156, "offBits" },
        } + InfoHeader(28, 64, 32, 4, 1024, 16, 0),
        92);
}

TEST(MenuBitmap, ColourTableIsTheStandardSixteen)
{
    const pm::BinaryResource* b = Binary(RT_BITMAP, 213);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->data.size(), 1180u);
    const std::vector<std::uint32_t> standard = {
        0x000000, // black
        0x000080, // dark blue
        0x008000, // dark green
        0x008080, // dark cyan
        0x800000, // dark red
        0x800080, // dark magenta
        0x808000, // brown
        0x808080, // dark grey
        0xC0C0C0, // pale grey
        0x0000FF, // blue
        0x00FF00, // green
        0x00FFFF, // cyan
        0xFF0000, // red
        0xFF00FF, // magenta
        0xFFFF00, // yellow
        0xFFFFFF, // white
    };
    // The order matters as much as the colours, because the pixels are indexes into this table.
    EXPECT_EQ(ColourTable(b->data, 92, 16), standard);
    // Blue first in each entry: dark blue is 80 00 00 00.
    EXPECT_EQ(Read(b->data, 96, 4), 0x00000080u);
    // Entry 4, dark red, has its 80 in the third byte: 00 00 80 00 reads as 0x00800000.
    EXPECT_EQ(Read(b->data, 92 + 4 * 4, 4), 0x00800000u);
}

TEST(MenuBitmap, PixelsAreTheArtwork)
{
    const pm::BinaryResource* b = Binary(RT_BITMAP, 213);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->data.size(), 1180u);
    const std::optional<Art> art = LoadArt("menu.txt");
    ASSERT_TRUE(art) << "cannot read resources/art/menu.txt";
    ASSERT_EQ(art->width, 64);
    ASSERT_EQ(art->height, 32);
    ASSERT_EQ(art->rows.size(), 32u);
    // The artwork must define all sixteen colours, including ones that its picture doesn't use, or
    // the placeholder in the palette makes this fail.
    EXPECT_EQ(ColourTable(b->data, 92, 16), art->palette);

    // Collects the distinct indexes, to tell a real picture from an area of one or two colours.
    std::set<int> used;
    for (int y = 0; y < 32; ++y) {
        ASSERT_EQ(art->rows[static_cast<std::size_t>(y)].size(), 64u) << "row " << y;
        for (int x = 0; x < 64; ++x) {
            const int want = art->rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Transparency needs a mask, which this resource doesn't have, so the artwork must not
            // ask for it.
            ASSERT_GE(want, 0) << "the bitmap has no transparent pixels: " << x << "," << y;
            EXPECT_EQ(Pixel(b->data, 156, 64, 32, 4, x, y), want) << "pixel " << x << "," << y << " from the top";
            used.insert(want);
        }
    }
    // A picture, not a blank.
    EXPECT_GE(used.size(), 3u);
}

TEST(Pointer, HeadersFieldByField)
{
    const pm::BinaryResource* b = Binary(RT_POINTER, 210);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->data.size(), 1010u);
    // Two bitmaps in a row. The mask's headers end at 92 and its two colours at 100; there the
    // colour bitmap's file header starts, followed at 114 by its info header, which ends at 178.
    // The bits of both come after the second colour table, so the offsets 242 and 498 count from
    // the start of the resource.
    ExpectFields(b->data,
        std::vector<Field> {
            { 0, 2, 0x4142, "array usType 'BA'" }, { 2, 4, 92, "array cbSize" }, { 6, 4, 0, "offNext" },
            { 10, 2, 0, "cxDisplay" }, { 12, 2, 0, "cyDisplay" },
            { 14, 2, 0x4943, "mask usType 'CI'" }, { 16, 4, 78, "mask cbSize" }, { 20, 2, 16, "mask xHotspot" },
            { 22, 2, 16, "mask yHotspot" }, { 24, 4, 242, "mask offBits" },
        } + InfoHeader(28, 32, 64, 1, 256, 2, 2)
            + std::vector<Field> {
                  { 92, 4, 0x000000, "mask colour 0: black" }, { 96, 4, 0xFFFFFF, "mask colour 1: white" },
                  { 100, 2, 0x4943, "colour usType 'CI'" }, { 102, 4, 78, "colour cbSize" },
                  { 106, 2, 16, "colour xHotspot" }, { 108, 2, 16, "colour yHotspot" },
                  { 110, 4, 498, "colour offBits" },
              }
            + InfoHeader(114, 32, 32, 4, 512, 16, 0),
        178);
}

TEST(Pointer, MasksAndColoursAreTheArtwork)
{
    const pm::BinaryResource* b = Binary(RT_POINTER, 210);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->data.size(), 1010u);
    const std::optional<Art> art = LoadArt("pointer.txt");
    ASSERT_TRUE(art) << "cannot read resources/art/pointer.txt";
    ASSERT_EQ(art->width, 32);
    ASSERT_EQ(art->height, 32);
    ASSERT_EQ(art->rows.size(), 32u);
    // The second colour table runs from 178 to 242, just up to the mask's bits.
    EXPECT_EQ(ColourTable(b->data, 178, 16), art->palette);

    // The mask bitmap is 32 x 64: its lower half (first in the bits) is the AND
    // mask, 1 where the screen shows through; its upper half the XOR mask, 0.
    int transparent = 0;
    for (int y = 0; y < 32; ++y) {
        ASSERT_EQ(art->rows[static_cast<std::size_t>(y)].size(), 32u) << "row " << y;
        for (int x = 0; x < 32; ++x) {
            const int want = art->rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // Catches the 99 that LoadArt gives an unknown character, before it could be compared
            // with a pixel.
            ASSERT_LT(want, 16) << "unknown character at " << x << "," << y;
            // One artwork value decides three pixels: a transparent one needs AND 1, XOR 0 and
            // colour 0, an opaque one AND 0, XOR 0 and its own colour index.
            const bool clear = want < 0;
            transparent += clear;
            // Pixel counts from the top of the whole 64 rows, so the lower half begins at 32:
            // artwork row 0 is mask row 32, and row 31 is mask row 63, the first one stored.
            EXPECT_EQ(Pixel(b->data, 242, 32, 64, 1, x, 32 + y), clear ? 1 : 0) << "AND mask " << x << "," << y;
            EXPECT_EQ(Pixel(b->data, 242, 32, 64, 1, x, y), 0) << "XOR mask " << x << "," << y;
            EXPECT_EQ(Pixel(b->data, 498, 32, 32, 4, x, y), clear ? 0 : want) << "colour " << x << "," << y;
        }
    }
    // A round face: transparent corners, an opaque centre.
    EXPECT_EQ(art->rows[0][0], -1);
    EXPECT_EQ(art->rows[31][31], -1);
    EXPECT_GE(art->rows[16][16], 0);
    // At least one pixel is transparent and at least one is not, so neither mask value goes
    // untested.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, 32 * 32);
}

} // namespace
