// The six dialog templates. Each is a frame and its controls in template order
// (the tab order); positions and sizes are dialog units, lower-left corners,
// y growing upwards. The frames are placed relative to the mouse pointer.
#include "resources/resources.h"

namespace {

// Every frame and every text control is set in 10-point Helvetica; pictures
// and value sets carry no presentation parameters.
constexpr pm::PresParam helv[] = {
    { PP_FONTNAMESIZE, "10.Helv" },
};

// FS_MOUSEALIGN makes a frame's x and y offsets from the pointer, so negative values are normal:
// the menu's -64, 12 puts its lower-left corner 64 units left of the pointer and 12 above it.
// Without the flag the same numbers would count from the owner window. WS_SAVEBITS keeps the
// screen image under the dialog, so that closing it need not make the windows below repaint.
constexpr ULONG FRAME_STYLE = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER | FS_MOUSEALIGN;
// These are frame creation flags, not window styles. They travel in a field of their own, because
// the same bits mean other things in a style word. FCF_NOBYTEALIGN keeps the frame exactly where
// its offsets put it instead of letting it be adjusted for faster drawing.
constexpr ULONG FRAME_FLAGS = FCF_TITLEBAR | FCF_NOBYTEALIGN; // a title bar, no system menu

// WS_GROUP on every line makes each text a group of its own, so a run of lines never joins the
// buttons that follow a later WS_GROUP. There is no DT_WORDBREAK, so a text does not wrap: a
// paragraph has to be split by hand into one control per line, each 8 units high, which is one
// character height.
constexpr ULONG TEXT_LINE = WS_VISIBLE | WS_GROUP | SS_TEXT;
// WS_GROUP is left out on purpose of use: the first button of a row adds it where the row is to
// form a group, and the buttons after it belong to that group until the next control with
// WS_GROUP. The arrow keys move within a group, Tab from one WS_TABSTOP to the next.
constexpr ULONG PUSH_BUTTON = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// VS_COLORINDEX makes the cells hold colour indices rather than pictures or text. Each set starts
// its own group, so the foreground and background sets stay apart for the keyboard.
constexpr ULONG COLOR_SET = WS_VISIBLE | WS_TABSTOP | WS_GROUP | VS_COLORINDEX | VS_ITEMBORDER;

// Builds the frame entry of a template. Only the id, title and rectangle vary; style, flags and
// font are the same for all the dialogs, so a change to FRAME_STYLE or FRAME_FLAGS reaches each of
// them.
constexpr pm::DialogItem Frame(ULONG id, PCSZ title, SHORT x, SHORT y, SHORT cx, SHORT cy)
{
    // The values are positional. The 0 after the title is the picture number, which a frame does
    // not use, and FRAME_FLAGS comes after the presentation parameters. The row and column counts
    // that ValueSet gives at the end are left to their defaults.
    return { WC_FRAME, title, 0, id, x, y, cx, cy, FRAME_STYLE, helv, FRAME_FLAGS };
}

// A control with text, in Helvetica.
constexpr pm::DialogItem Item(ULONG id, PCSZ className, PCSZ text, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG style)
{
    // A control has either a text or a picture number, so the third value is 0 here. The list
    // stops after the font, which leaves the frame flags and the value set's rows and columns at
    // their defaults.
    return { className, text, 0, id, x, y, cx, cy, style, helv };
}

// A bitmap or icon static: its text names the picture resource.
constexpr pm::DialogItem Picture(ULONG id, USHORT picture, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG style)
{
    // The reverse of Item: a null text and a resource number. The caller's style has to agree with
    // the resource's type, so BMP_MENU goes with SS_BITMAP and PTR_APP with SS_ICON. The control
    // id is separate from the picture number, even though the tables below pass the same constant
    // for both.
    return { WC_STATIC, nullptr, picture, id, x, y, cx, cy, style, {} };
}

// A colour value set of 2 rows by 8 columns.
constexpr pm::DialogItem ValueSet(ULONG id, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG style)
{
    // The 0 after the empty parameters stands in the place of the frame flags and is needed so
    // that 2 and 8 land in the row and column fields. They give 2 * 8 = 16 cells; in a set 157
    // units wide and 32 high, a cell gets about 19 by 16 units.
    return { WC_VALUESET, nullptr, 0, id, x, y, cx, cy, style, {}, 0, 2, 8 };
}

// The tables keep the columns they are laid out in.
// clang-format off

// ---------------------------------------------------------------- DLG_MENU
constexpr pm::DialogItem menuFrame = Frame(DLG_MENU, "Selection Menu", -64, 12, 283, 46);

// The six buttons form one group: Colors opens it with WS_GROUP and the picture's WS_GROUP ends it
// after Cancel. A button inserted between them joins the group by its position alone. The buttons
// start 45 units apart and are 44 wide, which leaves a gap of 1; the last ends at 231 + 40 = 271,
// inside the frame's 283.
constexpr pm::DialogItem menuControls[] = {
    //    id               class      text                               x    y   cx   cy  styles
    Item(702,             WC_STATIC, "Pick what you would like to do:", 55,  28, 130,  8, WS_VISIBLE | SS_TEXT),
    Item(IDC_MENU_COLORS, WC_BUTTON, "Colors...",                        6,   4,  44, 14, PUSH_BUTTON | WS_GROUP),
    Item(IDC_MENU_INFO,   WC_BUTTON, "Info...",                         51,   4,  44, 14, PUSH_BUTTON),
    Item(IDC_MENU_ABOUT,  WC_BUTTON, "About...",                        96,   4,  44, 14, PUSH_BUTTON),
    Item(IDC_MENU_CLOSE,  WC_BUTTON, "Close...",                       141,   4,  44, 14, PUSH_BUTTON),
    Item(IDC_HELP,        WC_BUTTON, "Help...",                        186,   4,  44, 14, PUSH_BUTTON),
    Item(IDC_MENU_CANCEL, WC_BUTTON, "Cancel",                         231,   4,  40, 14, PUSH_BUTTON),
    //       id        picture                                       x    y   cx   cy  styles
    Picture(BMP_MENU, BMP_MENU,                                       6,  24,  21, 16, WS_VISIBLE | WS_GROUP | SS_BITMAP),
};

// ---------------------------------------------------------------- DLG_COLORS
constexpr ULONG LABEL = WS_VISIBLE | SS_TEXT | DT_VCENTER;

// Seen from the frame's corner, the pointer is at 18, 17 when the dialog opens, which is on the
// Save button (x 6 to 46, y 4 to 18). If that button moves, these offsets have to move with it to
// keep the pointer there.
constexpr pm::DialogItem colorsFrame = Frame(DLG_COLORS, "Colors", -18, -17, 177, 160);

// The boxes are drawn by separate controls, and only the coordinates tie the contents to them. The
// foreground set covers y 81 to 113 inside a group box from 79 to 121, which leaves 8 units at the
// top for the box's title; the background pair repeats this 47 units lower. Control 105 frames the
// icon and the three labels in the same way. Moving a box therefore means moving what it holds
// too. The check box toggles itself, and its owner only has to read or set its state.
constexpr pm::DialogItem colorsControls[] = {
    //    id               class      text                          x    y   cx   cy  styles
    Item(IDC_SAVE,        WC_BUTTON, "~Save",                       6,   4,  40, 14, PUSH_BUTTON),
    Item(DID_CANCEL,      WC_BUTTON, "~Cancel",                    49,   4,  40, 14, PUSH_BUTTON),
    Item(105,             WC_STATIC, "",                            7, 122, 166, 34, WS_VISIBLE | SS_FGNDFRAME),
    //       id        picture                                      x    y   cx   cy  styles
    Picture(PTR_APP,  PTR_APP,                                     16, 132,  21, 16, WS_VISIBLE | WS_GROUP | SS_ICON),
    //    id               class      text                          x    y   cx   cy  styles
    Item(106,             WC_STATIC, "Zorvik!",                    43, 144, 117,  8, LABEL),
    Item(107,             WC_STATIC, "A one-line desktop clock",   43, 136, 124,  8, LABEL),
    Item(122,             WC_STATIC, "Version 1.00",               43, 128, 128,  8, LABEL),
    Item(IDC_THIN_BORDER, WC_BUTTON, "Thin Border",                59,  20,  65, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX),
    //        id                                                    x    y   cx   cy  styles
    ValueSet(IDC_FG_SET,                                           12,  81, 157, 32, COLOR_SET),
    ValueSet(IDC_BG_SET,                                           12,  34, 157, 32, COLOR_SET),
    //    id               class      text                          x    y   cx   cy  styles
    Item(101,             WC_STATIC, "Foreground",                  7,  79, 166, 42, WS_VISIBLE | WS_GROUP | SS_GROUPBOX),
    Item(108,             WC_STATIC, "Background",                  7,  32, 166, 42, WS_VISIBLE | WS_GROUP | SS_GROUPBOX),
};

// ---------------------------------------------------------------- DLG_FORMAT
constexpr pm::DialogItem formatFrame = Frame(DLG_FORMAT, "Select Displayed Information", -33, -47, 228, 196);

// The entry field comes first and is thus the first tab stop, although it is drawn below the list.
// A directive and its description are separate controls paired by y and by id, the description's
// being 17 higher: %H is 611 and its text 628, both at y 132. Rows are 8 units apart, from 180
// down to 52. The field's top is at 28 + 9 = 37, so one more row would fit, at y 44. ES_AUTOSCROLL
// lets a format longer than the field be typed. BS_NOPOINTERFOCUS keeps a click on Help from
// taking the focus out of the field.
constexpr pm::DialogItem formatControls[] = {
    //    id                class          text                                                      x    y   cx   cy  styles
    Item(IDC_FORMAT_ENTRY,  WC_ENTRYFIELD, "",                                                      15,  28, 194,  9, WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN),
    Item(604,               WC_STATIC,     "The following are the specifications for formatting:",   8, 188, 216,  8, TEXT_LINE),
    // The directives, top row to bottom row.
    Item(605,               WC_STATIC,     "%a ",                                                    8, 180,  16,  8, TEXT_LINE),
    Item(606,               WC_STATIC,     "%A",                                                     8, 172,  14,  8, TEXT_LINE),
    Item(607,               WC_STATIC,     "%b",                                                     8, 164,  14,  8, TEXT_LINE),
    Item(608,               WC_STATIC,     "%B",                                                     8, 156,  15,  8, TEXT_LINE),
    Item(609,               WC_STATIC,     "%c",                                                     8, 148,  13,  8, TEXT_LINE),
    Item(610,               WC_STATIC,     "%d",                                                     8, 140,  14,  8, TEXT_LINE),
    Item(611,               WC_STATIC,     "%H",                                                     8, 132,  15,  8, TEXT_LINE),
    Item(612,               WC_STATIC,     "%I",                                                     8, 124,  11,  8, TEXT_LINE),
    Item(613,               WC_STATIC,     "%j",                                                     8, 116,  11,  8, TEXT_LINE),
    Item(614,               WC_STATIC,     "%m",                                                     8, 108,  16,  8, TEXT_LINE),
    Item(615,               WC_STATIC,     "%M",                                                     8, 100,  16,  8, TEXT_LINE),
    Item(616,               WC_STATIC,     "%p",                                                     8,  92,  14,  8, TEXT_LINE),
    Item(617,               WC_STATIC,     "%S",                                                     8,  84,  14,  8, TEXT_LINE),
    Item(618,               WC_STATIC,     "%w",                                                     8,  76,  15,  8, TEXT_LINE),
    Item(619,               WC_STATIC,     "%W",                                                     8,  68,  18,  8, TEXT_LINE),
    Item(620,               WC_STATIC,     "%y",                                                     8,  60,  12,  8, TEXT_LINE),
    Item(621,               WC_STATIC,     "%Y",                                                     8,  52,  15,  8, TEXT_LINE),
    // Their descriptions, in the same order.
    Item(622,               WC_STATIC,     "Abbreviated weekday",                                   40, 180,  90,  8, TEXT_LINE),
    Item(623,               WC_STATIC,     "Full weekday",                                          40, 172,  56,  8, TEXT_LINE),
    Item(624,               WC_STATIC,     "Abbreviated month",                                     40, 164,  80,  8, TEXT_LINE),
    Item(625,               WC_STATIC,     "Full month",                                            40, 156,  46,  8, TEXT_LINE),
    Item(626,               WC_STATIC,     "Date and Time",                                         40, 148,  64,  8, TEXT_LINE),
    Item(627,               WC_STATIC,     "Day of the month (01-31)",                              40, 140, 105,  8, TEXT_LINE),
    Item(628,               WC_STATIC,     "Hour in 24-hour format (00-23)",                        40, 132, 130,  8, TEXT_LINE),
    Item(629,               WC_STATIC,     "Hour in 12-hour format (01-12)",                        40, 124, 130,  8, TEXT_LINE),
    Item(630,               WC_STATIC,     "Day of the year",                                       40, 116,  64,  8, TEXT_LINE),
    Item(631,               WC_STATIC,     "Number of month (01-12)",                               40, 108, 107,  8, TEXT_LINE),
    Item(632,               WC_STATIC,     "Minute (00-59)",                                        40, 100,  62,  8, TEXT_LINE),
    Item(633,               WC_STATIC,     "AM or PM",                                              40,  92,  42,  8, TEXT_LINE),
    Item(634,               WC_STATIC,     "Second (00-61)",                                        40,  84,  65,  8, TEXT_LINE),
    Item(635,               WC_STATIC,     "Number of weekday (0-6) Sunday = 0",                    40,  76, 156,  8, TEXT_LINE),
    Item(636,               WC_STATIC,     "Week number (00-53)",                                   40,  68,  93,  8, TEXT_LINE),
    Item(637,               WC_STATIC,     "Year without century (00-99)",                          40,  60, 120,  8, TEXT_LINE),
    Item(638,               WC_STATIC,     "Year with century",                                     40,  52,  75,  8, TEXT_LINE),
    Item(DID_OK,            WC_BUTTON,     "Ok",                                                     6,   4,  40, 14, PUSH_BUTTON | WS_GROUP | BS_DEFAULT),
    Item(IDC_FORMAT_CANCEL, WC_BUTTON,     "Cancel",                                                47,   4,  40, 14, PUSH_BUTTON),
    Item(IDC_HELP,          WC_BUTTON,     "Help",                                                  88,   4,  40, 14, PUSH_BUTTON | BS_NOPOINTERFOCUS),
};

// ---------------------------------------------------------------- DLG_ABOUT
constexpr pm::DialogItem aboutFrame = Frame(DLG_ABOUT, "About Zorvik!", -47, -13, 191, 144);

// The nine body lines run from y 103 down to 39 in steps of 8, just above the button's top at 34.
// The two heading lines and the icon come last in the table but are drawn at the top, since the
// coordinates alone decide the place. The button is the only tab stop. With the frame's offsets of
// -47, -13 the pointer starts at 47, 13 within the frame, which is on that button.
constexpr pm::DialogItem aboutControls[] = {
    //    id       class      text                                          x    y   cx   cy  styles
    Item(201,     WC_STATIC, "   Zorvik! is a programming test that I",     4, 103, 182,  8, TEXT_LINE),
    Item(202,     WC_STATIC, "programmed for the use of myself and ",       4,  95, 182,  8, TEXT_LINE),
    Item(203,     WC_STATIC, "others.  It was designed to work",            4,  87, 182,  8, TEXT_LINE),
    Item(204,     WC_STATIC, "unobstrusively in the Desktop, and",          4,  79, 182,  8, TEXT_LINE),
    Item(205,     WC_STATIC, "hopefully it does.  I have become much",      4,  71, 182,  8, TEXT_LINE),
    Item(206,     WC_STATIC, "more skilled at Dialog Boxes, considering",   4,  63, 182,  8, TEXT_LINE),
    Item(207,     WC_STATIC, "that the entire User Interface of this ",     4,  55, 182,  8, TEXT_LINE),
    Item(208,     WC_STATIC, "program uses them.  I hope you enjoy",        4,  47, 182,  8, TEXT_LINE),
    Item(209,     WC_STATIC, "this simple little time displayer.",          4,  39, 182,  8, TEXT_LINE),
    Item(DID_OK,  WC_BUTTON, "I Love Zorvik!",                             13,   4, 164, 30, PUSH_BUTTON),
    Item(211,     WC_STATIC, "Zorvik! Version 1.00",                       57, 129, 125,  8, TEXT_LINE),
    Item(212,     WC_STATIC, "A clock for your desktop",                   57, 121, 125,  8, TEXT_LINE),
    //       id       picture                                               x    y   cx   cy  styles
    Picture(PTR_APP, PTR_APP,                                              17, 122,  21, 16, WS_VISIBLE | WS_GROUP | SS_ICON),
};

// ---------------------------------------------------------------- DLG_HELP
constexpr pm::DialogItem helpFrame = Frame(DLG_HELP, "Help with Zorvik!", -58, -16, 221, 171);

// Control 315 is listed after the button but reads as the third line of the opening text: it
// stands at y 142, below 301 at 158 and 302 at 150. These three start at x 57 to clear the icon,
// which ends at 18 + 21 = 39; the lines further down use the full width from x 4. Lines of a
// paragraph are 8 units apart, and a step of 11 or 12 begins a new one, as from 111 to 100.
// BS_DEFAULT lets Enter press the button.
constexpr pm::DialogItem helpControls[] = {
    //    id       class      text                                                   x    y   cx   cy  styles
    Item(301,     WC_STATIC, "Zorvik! is a simple program to",                      57, 158, 144,  8, TEXT_LINE),
    Item(302,     WC_STATIC, "use, and I doubt that you will find",                 57, 150, 144,  8, TEXT_LINE),
    Item(303,     WC_STATIC, "To move Zorvik!, press on the window with the",        4, 127, 209,  8, TEXT_LINE),
    Item(304,     WC_STATIC, "second button, and hold the button down while",        4, 119, 209,  8, TEXT_LINE),
    Item(305,     WC_STATIC, "you move the window to its new location.",             4, 111, 209,  8, TEXT_LINE),
    Item(306,     WC_STATIC, "To change the Zorvik! colors, click in the Zorvik!",   4, 100, 209,  8, TEXT_LINE),
    Item(307,     WC_STATIC, "window and then select the Colors button from",        4,  92, 209,  8, TEXT_LINE),
    Item(308,     WC_STATIC, "the Selector dialog.  Finally, select the colors",     4,  84, 209,  8, TEXT_LINE),
    Item(309,     WC_STATIC, "and shade using the radio buttons and Dark",           4,  76, 209,  8, TEXT_LINE),
    Item(310,     WC_STATIC, "checkbox.",                                            4,  68, 209,  8, TEXT_LINE),
    Item(311,     WC_STATIC, "Both the color selection and window location",         4,  56, 209,  8, TEXT_LINE),
    Item(312,     WC_STATIC, "are saved by the program.  They will be set again",    4,  48, 209,  8, TEXT_LINE),
    Item(313,     WC_STATIC, "when the program comes up the next and all ",          4,  40, 209,  8, TEXT_LINE),
    Item(314,     WC_STATIC, "future times.",                                        4,  32, 209,  8, TEXT_LINE),
    Item(DID_OK,  WC_BUTTON, "I Understand Zorvik! and Love it!",                   25,   4, 168, 22, PUSH_BUTTON | BS_DEFAULT),
    Item(315,     WC_STATIC, "it necessary to refer to this again.",                57, 142, 144,  8, TEXT_LINE),
    //       id       picture                                                        x    y   cx   cy  styles
    Picture(PTR_APP, PTR_APP,                                                       18, 146,  21, 16, WS_VISIBLE | WS_GROUP | SS_ICON),
};

// ---------------------------------------------------------------- DLG_FORMAT_HELP
constexpr pm::DialogItem formatHelpFrame = Frame(DLG_FORMAT_HELP, "Selected Information Help", -89, -13, 196, 117);

// The ids 604 to 611 also occur in DLG_FORMAT. That works because a control id is looked up within
// its own dialog, so it has to be unique only there. The step from y 53 to 40 separates the two
// paragraphs. The lines of the second are 188 wide and end at 8 + 188 = 196, exactly the frame's
// width, so they have no room to grow.
constexpr pm::DialogItem formatHelpControls[] = {
    //    id       class      text                                            x    y   cx   cy  styles
    Item(602,     WC_STATIC, "In the Change Selected Information Box,",      8, 101, 182,  8, TEXT_LINE),
    Item(603,     WC_STATIC, "there is a list of valid control codes which", 8,  93, 182,  8, TEXT_LINE),
    Item(604,     WC_STATIC, "can be used to modify the text displayed",     8,  85, 182,  8, TEXT_LINE),
    Item(605,     WC_STATIC, "by Zorvik!  Any characters not included",      8,  77, 182,  8, TEXT_LINE),
    Item(606,     WC_STATIC, "in this list can be used to also.  Those ",    8,  69, 182,  8, TEXT_LINE),
    Item(607,     WC_STATIC, "will pass through Zorvik! and be displayed",   8,  61, 182,  8, TEXT_LINE),
    Item(608,     WC_STATIC, "as they are in the field entry box.",          8,  53, 182,  8, TEXT_LINE),
    Item(609,     WC_STATIC, "Zorvik! comes setup to use some non-",         8,  40, 188,  8, TEXT_LINE),
    Item(610,     WC_STATIC, "listed characters, so you may refer to the",   8,  32, 188,  8, TEXT_LINE),
    Item(611,     WC_STATIC, "setup before you customize it.",               8,  24, 188,  8, TEXT_LINE),
    Item(DID_OK,  WC_BUTTON, "Ok",                                          75,   6,  40, 14, PUSH_BUTTON),
};

// ---------------------------------------------------------------- the table
//   id               code page  focus  frame            controls
constexpr pm::DialogTemplate dialogTable[] = {
    { DLG_MENU,        437,       0,     menuFrame,       menuControls },
    { DLG_COLORS,      437,       0,     colorsFrame,     colorsControls },
    { DLG_FORMAT,      437,       0,     formatFrame,     formatControls },
    { DLG_ABOUT,       437,       0,     aboutFrame,      aboutControls },
    { DLG_HELP,        437,       0,     helpFrame,       helpControls },
    { DLG_FORMAT_HELP, 437,       0,     formatHelpFrame, formatHelpControls },
};
// clang-format on

} // namespace

// The table and the control arrays it refers to are constexpr with static storage. The span
// therefore stays valid for the whole run and can be used even while other globals are still being
// initialised. A new dialog needs its own row in dialogTable to be part of what is returned here.
std::span<const pm::DialogTemplate> ProgramDialogTable() { return dialogTable; }
