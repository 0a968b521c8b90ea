// Resource ids and the program's resource tables.
#pragma once

#include <span>

#include "pm/dialog.h"
#include "pm/runtime.h"

inline constexpr ULONG IDS_TITLE = 0;

// Dialog templates.
inline constexpr ULONG DLG_COLORS = 100;
inline constexpr ULONG DLG_ABOUT = 200;
inline constexpr ULONG DLG_HELP = 300;
inline constexpr ULONG DLG_FORMAT = 500;
inline constexpr ULONG DLG_FORMAT_HELP = 600;
inline constexpr ULONG DLG_MENU = 700;

// The pictures: the pointer shown by the icon statics, the menu's bitmap.
inline constexpr ULONG PTR_APP = 210;
inline constexpr ULONG BMP_MENU = 213;

// Controls of the Selection menu (DLG_MENU).
inline constexpr ULONG IDC_MENU_COLORS = 703;
inline constexpr ULONG IDC_MENU_INFO = 121;
inline constexpr ULONG IDC_MENU_ABOUT = 119;
inline constexpr ULONG IDC_MENU_CLOSE = 706;
inline constexpr ULONG IDC_HELP = 120; // also the "Help" button of DLG_FORMAT
inline constexpr ULONG IDC_MENU_CANCEL = 701;

// Controls of the Colours dialog (DLG_COLORS).
inline constexpr ULONG IDC_SAVE = 102;
inline constexpr ULONG IDC_THIN_BORDER = 116;
inline constexpr ULONG IDC_FG_SET = 103;
inline constexpr ULONG IDC_BG_SET = 104;

// Controls of the display-format dialog (DLG_FORMAT).
inline constexpr ULONG IDC_FORMAT_ENTRY = 601;
inline constexpr ULONG IDC_FORMAT_CANCEL = 707;

// The string table: IDS_TITLE is its only string.
std::span<const pm::StringResource> ProgramStringTable();

// The six dialog templates, addressed with module NULLHANDLE.
std::span<const pm::DialogTemplate> ProgramDialogTable();

// One cell of the Colours dialog's palette: row and column count from 1.
struct PALETTECELL {
    USHORT row;
    USHORT column;
    LONG color;
};

// The sixteen cells of the palette, row by row.
std::span<const PALETTECELL> ProgramPalette();

// The two binary resources: BMP_MENU (RT_BITMAP) and PTR_APP (RT_POINTER).
std::span<const pm::BinaryResource> ProgramBinaryTable();
