// Our Presentation Manager: the types, constants and calls that the program's
// code is written against. Everything here is declared afresh for this project;
// the values that the program depends on (messages, styles, flags, colour
// indexes) are fixed here once.
//
// Start reading at WinCreateStdWindow and WinGetMsg; the window manager behind
// them lives in pm/wm, the built-in controls and the dialog manager in
// pm/controls, the native side in pm/x11 and pm/headless.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- basic types
using BYTE = std::uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::uint32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PCHAR = char*;
using PVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using LHANDLE = std::uint32_t;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPS = LHANDLE;
using HINI = LHANDLE;
using HMODULE = LHANDLE;
using HSWITCH = LHANDLE;
using HPROGRAM = LHANDLE;
using HPOINTER = LHANDLE;
using PID = ULONG;

inline constexpr LHANDLE NULLHANDLE = 0;

using MPARAM = void*;
using MRESULT = void*;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

struct POINTL {
    LONG x;
    LONG y;
};

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
using PRECTL = RECTL*;

struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};

// ---------------------------------------------------------- MPARAM packing
inline MPARAM MPVOID = nullptr;
inline MPARAM MPFROMLONG(ULONG l) { return reinterpret_cast<MPARAM>(static_cast<std::uintptr_t>(l)); }
inline MPARAM MPFROMSHORT(USHORT s) { return MPFROMLONG(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) { return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16)); }
inline MPARAM MPFROMHWND(HWND h) { return MPFROMLONG(h); }
inline MPARAM MPFROMP(const void* p) { return const_cast<void*>(p); }
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(mp)); }
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF); }
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>(LONGFROMMP(mp) >> 16); }
inline HWND HWNDFROMMP(MPARAM mp) { return LONGFROMMP(mp); }
inline void* PVOIDFROMMP(MPARAM mp) { return mp; }
inline MRESULT MRFROMLONG(ULONG l) { return MPFROMLONG(l); }
inline ULONG LONGFROMMR(MRESULT mr) { return LONGFROMMP(mr); }

// ------------------------------------------------------------------ messages
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
// Mouse messages: mp1 = x (low 16) | y (high 16) in the window's pels;
// mp2 = hit test (low 16) | the KC_SHIFT, KC_CTRL and KC_ALT held (high 16).
inline constexpr ULONG WM_MOUSEFIRST = 0x0070;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
inline constexpr ULONG WM_BUTTON3DOWN = 0x0077;
inline constexpr ULONG WM_BUTTON3UP = 0x0078;
inline constexpr ULONG WM_BUTTON3DBLCLK = 0x0079;
inline constexpr ULONG WM_MOUSELAST = 0x0079;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_USER = 0x1000;

// WM_CHAR: mp1 = flags (low 16) | repeat (bits 16-23) | scan code (bits 24-31);
// mp2 = character (low 16: a Unicode code point below 0x10000 for typed
// text) | virtual key (high 16).
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SCANCODE = 0x0004;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT KC_PREVDOWN = 0x0080; // the key was already down: an auto-repeat

inline constexpr USHORT VK_BUTTON1 = 0x01;
inline constexpr USHORT VK_BUTTON2 = 0x02;
inline constexpr USHORT VK_BUTTON3 = 0x03;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_SHIFT = 0x09;
inline constexpr USHORT VK_CTRL = 0x0A;
inline constexpr USHORT VK_ALT = 0x0B;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_SPACE = 0x10;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_END = 0x13;
inline constexpr USHORT VK_HOME = 0x14;
inline constexpr USHORT VK_LEFT = 0x15;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_INSERT = 0x1A;
inline constexpr USHORT VK_DELETE = 0x1B;
inline constexpr USHORT VK_ENTER = 0x1E;

// ------------------------------------------------------------ window styles
inline constexpr ULONG WS_VISIBLE = 0x80000000;
inline constexpr ULONG WS_DISABLED = 0x40000000;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000;
inline constexpr ULONG WS_SAVEBITS = 0x04000000;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000;
inline constexpr ULONG WS_GROUP = 0x00010000;
inline constexpr ULONG WS_TABSTOP = 0x00020000;

// frame creation flags
inline constexpr ULONG FCF_TITLEBAR = 0x00000001;
inline constexpr ULONG FCF_SYSMENU = 0x00000002;
inline constexpr ULONG FCF_MENU = 0x00000004;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020;
inline constexpr ULONG FCF_BORDER = 0x00000200;
inline constexpr ULONG FCF_DLGBORDER = 0x00000100;
inline constexpr ULONG FCF_TASKLIST = 0x00000800;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000;

// frame styles
inline constexpr ULONG FS_BORDER = 0x00000100;
inline constexpr ULONG FS_DLGBORDER = 0x00000080;
inline constexpr ULONG FS_MOUSEALIGN = 0x00000004;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000002;

// public window classes
inline constexpr PCSZ WC_FRAME = "#1";
inline constexpr PCSZ WC_BUTTON = "#3";
inline constexpr PCSZ WC_STATIC = "#5";
inline constexpr PCSZ WC_ENTRYFIELD = "#6";
inline constexpr PCSZ WC_VALUESET = "#39";

// static control styles
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
inline constexpr ULONG SS_ICON = 0x0003;
inline constexpr ULONG SS_BITMAP = 0x0004;
inline constexpr ULONG SS_FGNDRECT = 0x0005;
inline constexpr ULONG SS_FGNDFRAME = 0x0008;

// button styles
inline constexpr ULONG BS_PUSHBUTTON = 0x0000;
inline constexpr ULONG BS_CHECKBOX = 0x0001;
inline constexpr ULONG BS_AUTOCHECKBOX = 0x0002;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;

// entry field styles
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;

// value set styles
inline constexpr ULONG VS_COLORINDEX = 0x0010;
inline constexpr ULONG VS_BORDER = 0x0020;
inline constexpr ULONG VS_ITEMBORDER = 0x0040;

// presentation parameters
inline constexpr ULONG PP_FONTNAMESIZE = 15;

// A frame's control data at WinCreateWindow: its creation flags (FCF_*).
struct FRAMECDATA {
    USHORT cb;
    ULONG flCreateFlags;
    USHORT hmodResources;
    USHORT idResources;
};

struct CLASSINFO {
    ULONG flClassStyle;
    PFNWP pfnWindowProc;
    ULONG cbWindowData;
};

// dialog results and commands
inline constexpr ULONG DID_OK = 1;
inline constexpr ULONG DID_CANCEL = 2;

// WM_COMMAND sources (SHORT1FROMMP(mp2))
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_OTHER = 0;

// button messages and notifications
inline constexpr ULONG BM_CLICK = 0x0120;
inline constexpr ULONG BM_QUERYCHECK = 0x0124;
inline constexpr ULONG BM_SETCHECK = 0x0125;
inline constexpr ULONG BM_SETDEFAULT = 0x0126;
inline constexpr USHORT BN_CLICKED = 1;

// entry field messages
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;
inline constexpr ULONG EM_CUT = 0x0144;
inline constexpr ULONG EM_COPY = 0x0145;
inline constexpr ULONG EM_CLEAR = 0x0146;
inline constexpr ULONG EM_PASTE = 0x0147;

// value set messages and notifications
inline constexpr ULONG VM_QUERYITEM = 0x0375;
inline constexpr ULONG VM_QUERYSELECTEDITEM = 0x0378;
inline constexpr ULONG VM_SELECTITEM = 0x0379;
inline constexpr ULONG VM_SETITEM = 0x037A;
inline constexpr USHORT VN_SELECT = 120;

// resource types
inline constexpr ULONG RT_POINTER = 1;
inline constexpr ULONG RT_BITMAP = 2;

// frame control ids
inline constexpr ULONG FID_TITLEBAR = 0x8002;
inline constexpr ULONG FID_CLIENT = 0x8008;

// ---------------------------------------------------------- window queries
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;

// WinSetWindowPos flags
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;

// system values
// A second press of the same button within SV_DBLCLKTIME ms, and within
// SV_CXDBLCLK by SV_CYDBLCLK pels centred on the first, comes as
// WM_BUTTONnDBLCLK instead of WM_BUTTONnDOWN.
inline constexpr LONG SV_DBLCLKTIME = 1;
inline constexpr LONG SV_CXDBLCLK = 2;
inline constexpr LONG SV_CYDBLCLK = 3;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
inline constexpr LONG SV_CXBORDER = 22;
inline constexpr LONG SV_CYBORDER = 23;
inline constexpr LONG SV_CYTITLEBAR = 30;
// TRUE while typing inserts, FALSE while it overtypes: one mode for every
// entry field, which the Insert key toggles (WinSetSysValue).
inline constexpr LONG SV_INSERTMODE = 28;

// ------------------------------------------------------------------ colours
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

// background mixes
inline constexpr LONG BM_DEFAULT = 0;
inline constexpr LONG BM_OR = 1;
inline constexpr LONG BM_OVERPAINT = 2;
inline constexpr LONG BM_LEAVEALONE = 5;

// WinDrawText flags
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_QUERYEXTENT = 0x0002;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_WORDBREAK = 0x4000;
inline constexpr ULONG DT_ERASERECT = 0x8000;

// GpiQueryTextBox points
inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;

inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// ------------------------------------------------------------------ profile
inline constexpr HINI HINI_PROFILE = 0;
inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFF;   // -1
inline constexpr HINI HINI_SYSTEMPROFILE = 0xFFFFFFFE; // -2

// --------------------------------------------------------------- task list
inline constexpr ULONG MAXNAMEL = 60;
inline constexpr ULONG SWL_VISIBLE = 0x04;
inline constexpr ULONG SWL_INVISIBLE = 0x01;
inline constexpr ULONG SWL_GRAYED = 0x02;
inline constexpr ULONG SWL_JUMPABLE = 0x02;
inline constexpr ULONG SWL_NOTJUMPABLE = 0x01;
inline constexpr ULONG PROG_PM = 3;

struct SWCNTRL {
    HWND hwnd;
    HWND hwndIcon;
    HPROGRAM hprog;
    PID idProcess;
    ULONG idSession;
    ULONG uchVisibility;
    ULONG fbJump;
    CHAR szSwtitle[MAXNAMEL + 4];
    ULONG bProgType;
};

// ---------------------------------------------------------------- tracking
inline constexpr ULONG TF_LEFT = 0x0001;
inline constexpr ULONG TF_TOP = 0x0002;
inline constexpr ULONG TF_RIGHT = 0x0004;
inline constexpr ULONG TF_BOTTOM = 0x0008;
inline constexpr ULONG TF_MOVE = 0x000F;
inline constexpr ULONG TF_SETPOINTERPOS = 0x0010;
inline constexpr ULONG TF_GRID = 0x0020;
inline constexpr ULONG TF_STANDARD = 0x0040;
inline constexpr ULONG TF_ALLINBOUNDARY = 0x0080;

struct TRACKINFO {
    LONG cxBorder;
    LONG cyBorder;
    LONG cxGrid;
    LONG cyGrid;
    LONG cxKeyboard;
    LONG cyKeyboard;
    RECTL rclTrack;
    RECTL rclBoundary;
    POINTL ptlMinTrackSize;
    POINTL ptlMaxTrackSize;
    ULONG fs;
};

// ------------------------------------------------------------ control program
struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;
    UCHAR weekday;
};

struct COUNTRYCODE {
    ULONG country;
    ULONG codepage;
};

inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;

// ---------------------------------------------------------------- the calls
// anchor block and queue
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG queueSize);
BOOL WinDestroyMsgQueue(HMQ hmq);

// classes and windows
BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG classStyle, ULONG windowWords);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* frameFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE module, ULONG resourceId, HWND* clientOut);
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND owner, HWND insertBehind, ULONG id, PVOID ctlData, PVOID presParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND parent, ULONG id);
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
LONG WinQueryWindowText(HWND hwnd, LONG bufferLength, PCHAR buffer);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect);
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count);
BOOL WinCalcFrameRect(HWND frame, RECTL* rect, BOOL frameToClient);
LONG WinQuerySysValue(HWND desktop, LONG index);
// Only SV_INSERTMODE can be set; FALSE for any other value.
BOOL WinSetSysValue(HWND desktop, LONG index, LONG value);
BOOL WinSetActiveWindow(HWND desktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND desktop);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinQueryPointerPos(HWND desktop, POINTL* point);
// The part of the desktop that its panels leave to windows, in desktop
// coordinates; the whole screen when the desktop announces nothing usable.
BOOL WinQueryDesktopWorkArea(HWND desktop, PRECTL rect);
// The work area of one monitor, in desktop coordinates: with no rectangle,
// the primary monitor's; else that of the monitor whose work area holds the
// most of the rectangle (a point: a rectangle of no size there), or with
// MWA_NEAREST, when none holds any of it, the nearest. FALSE when none holds
// any and MWA_NEAREST is not given.
BOOL WinQueryMonitorWorkArea(HWND desktop, const RECTL* rect, ULONG flags, PRECTL workArea);
inline constexpr ULONG MWA_NEAREST = 0x0001;
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
inline constexpr LONG QWL_USER = 0;
inline constexpr LONG QWL_STYLE = -2; // the window's style, read only
inline constexpr LONG QWS_ID = -1;    // the window's id, read only
LONG WinQueryWindowTextLength(HWND hwnd);
LONG WinQueryClassName(HWND hwnd, LONG bufferLength, PCHAR buffer);
BOOL WinQueryClassInfo(HAB hab, PCSZ className, CLASSINFO* info);
// Gives the window a new procedure; returns the one it had (nullptr: none).
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);
// Only PP_FONTNAMESIZE ("10.Helv") is kept; the value need not end in a zero.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG length, PVOID value);
HAB WinQueryAnchorBlock(HWND hwnd);

// messages
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB hab, QMSG* qmsg);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// timers
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG timeoutMs);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);

// drawing
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* updateRect);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL GpiErase(HPS hps);
BOOL GpiSetBackMix(HPS hps, LONG mix);
BOOL GpiSetColor(HPS hps, LONG color);
LONG WinDrawText(HPS hps, LONG count, PCSZ text, RECTL* rect, LONG foreground, LONG background, ULONG flags);
BOOL GpiQueryTextBox(HPS hps, LONG count, PCSZ text, LONG pointCount, POINTL* points);
BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color);

// resources
LONG WinLoadString(HAB hab, HMODULE module, ULONG id, LONG bufferLength, PSZ buffer);

// shell: task list and profiles
HSWITCH WinAddSwitchEntry(const SWCNTRL* entry);
BOOL WinRemoveSwitchEntry(HSWITCH entry);
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buffer, ULONG* length);
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG length);

// tracking
BOOL WinTrackRect(HWND hwnd, HPS hps, TRACKINFO* info);

// dialogs
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP dlgProc, HMODULE module, ULONG dlgId, PVOID createParams);
BOOL WinDismissDlg(HWND hwndDlg, ULONG result);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);

// focus and capture
HWND WinQueryFocus(HWND desktop);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
// The window that gets every mouse message wherever the pointer is;
// NULLHANDLE gives the mouse back to the window under the pointer.
BOOL WinSetCapture(HWND desktop, HWND hwnd);
HWND WinQueryCapture(HWND desktop);
// Where the pointer was when the last mouse message was taken from the
// queue; where it is now before the first one.
BOOL WinQueryMsgPos(HAB hab, POINTL* point);

// control program
APIRET DosGetDateTime(DATETIME* dateTime);
[[noreturn]] void DosExit(ULONG action, ULONG result);
APIRET DosQueryDBCSEnv(ULONG bufferLength, const COUNTRYCODE* country, PCHAR buffer);
