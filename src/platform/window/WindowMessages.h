// Message numbers, key codes and flag values of the window layer. They keep the Windows numbers:
// documents and shortcut texts store virtual-key codes, and message numbers cross module borders.
#pragma once
#include <cstdint>

namespace slm::platform {

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;

// --- window messages ----------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// TKvApplication ends on this number: Terminate posts it, ProcessMessages stops at it without
// dispatching it, and Run leaves its loop once GetMessage reports it by returning false.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
// On Windows this one arrives before the change, when the handler may still alter the new
// position, and WM_WINDOWPOSCHANGED follows once it is done. The two style messages below pair up
// the same way.
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
// The numbers do not give the order of arrival. On Windows WM_NCCREATE comes before WM_CREATE, and
// WM_NCDESTROY comes after WM_DESTROY, so per-window data may still be needed after WM_DESTROY.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
// Bounds of a range, not messages of their own. WM_KEYFIRST equals WM_KEYDOWN, so a switch with a
// case for both does not compile.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
// Each of the four system-key numbers is its plain counterpart plus 4: WM_KEYDOWN 0x0100 gives
// 0x0104 and WM_DEADCHAR 0x0103 gives 0x0107.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MENUCHAR = 0x0120;
// On Windows the change request travels up to the top-level window, which then sends
// WM_UPDATEUISTATE down through its children.
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_QUERYUISTATE = 0x0129;
// The mouse range is 0x0200 to 0x020E, both ends included. WM_CAPTURECHANGED and WM_MOUSELEAVE lie
// outside it, so a filter on this range misses them.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
// Buttons come in threes: down, up, double click. Adding 3 moves from left to right and again to
// middle, but a third step gives 0x020A, the wheel; the X buttons start one later.
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
constexpr UINT WM_THEMECHANGED = 0x031A;
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_CHANGECBCHAIN = 0x030D;
// On Windows the numbers from here to 0x7FFF belong to the window class that defines them, so the
// same number can mean different things to two classes. WM_APP opens the application's own range,
// which ends just below 0xC000.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// RegisterWindowMessage hands out numbers from here up to 0xFFFF.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// --- PeekMessage ----------------------------------------------------------------------------------
constexpr UINT PM_NOREMOVE = 0x0000;
// PM_NOREMOVE is zero and cannot be tested as a bit; whether a message is taken off the queue is
// read from this bit alone.
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// --- window longs ---------------------------------------------------------------------------------
constexpr int GWL_STYLE = -16;
// The indexes are negative because Windows uses zero and above as byte offsets into a window's
// extra memory.
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_ID = -12;
// The GWL_ and GWLP_ spellings share their values, so code that switches on an index can name just
// one of each pair.
constexpr int GWLP_ID = -12;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_WNDPROC = -4;  // see GetWindowProc/SetWindowProc: procedures are objects here
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_HWNDPARENT = -8;

// --- styles -------------------------------------------------------------------------------------
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
// The top bit of the word: styles have to stay unsigned, since a signed 32-bit copy turns negative
// and fills the upper half when widened to 64 bits. WS_OVERLAPPED is zero, so it is recognised by
// the absence of WS_POPUP and WS_CHILD.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Two bits, one of them WS_BORDER. Test it as (style & WS_CAPTION) == WS_CAPTION; a nonzero test
// would also accept a window that has just a border.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// The sum of caption, system menu, thick frame and both boxes: 0x00C00000 + 0x00080000 +
// 0x00040000 + 0x00020000 + 0x00010000.
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
// Extended styles live in a word of their own and reuse the same bits: WS_EX_CONTROLPARENT has the
// value of WS_MAXIMIZEBOX, so the two words must not be mixed.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CONTEXTHELP = 0x00000400;
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;
constexpr uint32_t WS_EX_LAYERED = 0x00080000;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// The lowest 32-bit integer, -2147483648, used as a marker and not as a position. Compare against
// it before doing arithmetic, because negating it or subtracting from it overflows.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000u);

// --- ShowWindow commands ------------------------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
// A second name for the same command, as SW_MAXIMIZE is for SW_SHOWMAXIMIZED. The commands are
// consecutive numbers and cannot be combined.
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
// The flags from SWP_NOSIZE to SWP_NOACTIVATE switch something off, so leaving them out means the
// size, position and order passed do apply. The last three ask for something extra.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// ChildWindowFromPointEx flags.
constexpr UINT CWP_ALL = 0x0000;
// Each bit excludes a kind of child, and CWP_ALL, being zero, excludes none. Skipping both
// invisible and disabled children is 1 | 2 = 3.
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;

// GetAncestor kinds.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

// RedrawWindow flags (the others of the system are not modelled).
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;

// WM_NCHITTEST answers, WM_MOUSEACTIVATE answers, WM_ACTIVATE states, system commands.
constexpr int32_t HTTRANSPARENT = -1;
// The answers are signed because HTTRANSPARENT is -1. A result left at zero reads as this value,
// not as the client area.
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
// On Windows 10 to 17 are the eight sizing edges and corners without a gap, so a range check from
// HTLEFT to HTBOTTOMRIGHT finds them.
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTBOTTOMRIGHT = 17;
// 1 and 2 activate the window, 3 and 4 do not; the even answers also discard the mouse message
// that caused the question.
constexpr int32_t MA_ACTIVATE = 1;
constexpr int32_t MA_ACTIVATEANDEAT = 2;
constexpr int32_t MA_NOACTIVATE = 3;
constexpr int32_t MA_NOACTIVATEANDEAT = 4;
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
// On Windows the low four bits of the WM_SYSCOMMAND parameter are used by the system, so mask
// before comparing: 0xF002 & 0xFFF0 gives SC_SIZE, 0xF000.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_SIZE = 0xF000;

// WM_CHANGEUISTATE actions and flags.
constexpr UINT UIS_SET = 1;
constexpr UINT UIS_CLEAR = 2;
constexpr UINT UIS_INITIALIZE = 3;
// These flags hide cues, so UIS_CLEAR makes them visible. The action goes in the low word and the
// flags in the high word: MakeWParam(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL) is 0x00030002.
constexpr UINT UISF_HIDEFOCUS = 1;
constexpr UINT UISF_HIDEACCEL = 2;

// Standard cursors (their handles are these numbers).
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_CROSS = 32515;
constexpr uintptr_t IDC_UPARROW = 32516;
// The numbers jump here from 32516 to 32642, and 32647 is left out further down, so a cursor table
// cannot be indexed by a plain offset from IDC_ARROW.
constexpr uintptr_t IDC_SIZENWSE = 32642;
constexpr uintptr_t IDC_SIZENESW = 32643;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_SIZEALL = 32646;
constexpr uintptr_t IDC_NO = 32648;
constexpr uintptr_t IDC_HAND = 32649;
constexpr uintptr_t IDC_APPSTARTING = 32650;
constexpr uintptr_t IDC_HELP = 32651;

// System colour indexes.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 has no name here. A table indexed by these constants needs 31 entries, 0 to 30,
// including the unused one.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// Width and height numbers are mostly neighbours, but not for scroll bars: the vertical bar has
// its width at 2 and its arrow height at 20, the horizontal bar its height at 3 and its arrow
// width at 21.
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;

// --- mouse-message key flags (first parameter) --------------------------------------------------
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr UINT MK_XBUTTON1 = 0x0020;
constexpr UINT MK_XBUTTON2 = 0x0040;
// One wheel notch. The distance is in the high word of the first parameter and is signed, while
// HiWord returns it unsigned: -120 arrives as 65416 and must be cast to int16_t. Finer wheels can
// send parts of a notch, so sum them up before dividing.
constexpr int WHEEL_DELTA = 120;

// --- virtual-key codes --------------------------------------------------------------------------
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
// This code sits between the right and middle buttons, so the mouse codes are not a plain run.
// They are also not the MK_ bits: the middle button is 0x04 here and 0x0010 there.
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_XBUTTON1 = 0x05;
constexpr UINT VK_XBUTTON2 = 0x06;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_KANA = 0x15;
// Same code as VK_KANA, as VK_KANJI is the same as VK_HANJA; the keyboard language decides which
// is meant.
constexpr UINT VK_HANGUL = 0x15;
constexpr UINT VK_JUNJA = 0x17;
constexpr UINT VK_FINAL = 0x18;
constexpr UINT VK_HANJA = 0x19;
constexpr UINT VK_KANJI = 0x19;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_CONVERT = 0x1C;
constexpr UINT VK_NONCONVERT = 0x1D;
constexpr UINT VK_ACCEPT = 0x1E;
constexpr UINT VK_MODECHANGE = 0x1F;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
// The arrows run left, up, right, down, so odd codes are horizontal and even ones vertical.
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SELECT = 0x29;
constexpr UINT VK_PRINT = 0x2A;
constexpr UINT VK_EXECUTE = 0x2B;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_SLEEP = 0x5F;
// The digit is the code minus VK_NUMPAD0: 0x67 - 0x60 = 7. These differ from the codes of the main
// digit row.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
// Function key n is 0x6F + n without gaps: F5 is 0x74 and F24 is 0x87.
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F11 = 0x7A;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
// The sided codes follow from the general ones: 0xA0 + 2 * (code - VK_SHIFT), plus 1 for the right
// key. VK_MENU, 0x12, gives 0xA4 and 0xA5.
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_LMENU = 0xA4;
constexpr UINT VK_RMENU = 0xA5;
constexpr UINT VK_BROWSER_BACK = 0xA6;
constexpr UINT VK_BROWSER_FORWARD = 0xA7;
constexpr UINT VK_VOLUME_MUTE = 0xAD;
constexpr UINT VK_VOLUME_DOWN = 0xAE;
constexpr UINT VK_VOLUME_UP = 0xAF;
constexpr UINT VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr UINT VK_MEDIA_PREV_TRACK = 0xB1;
constexpr UINT VK_MEDIA_STOP = 0xB2;
constexpr UINT VK_MEDIA_PLAY_PAUSE = 0xB3;
// The characters noted are those of the US layout. On other layouts the numbered keys can carry
// different ones, so text input should come from WM_CHAR.
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"
constexpr UINT VK_OEM_102 = 0xE2;     // the extra key of 102-key keyboards

// --- low-level keyboard hook --------------------------------------------------------------------
constexpr uint32_t LLKHF_EXTENDED = 0x01;
// The hook flags are the key-message bits moved down by 24: bit 29 becomes 0x20 and bit 31 becomes
// 0x80. Bit 30, the repeat bit, has no hook flag here.
constexpr uint32_t LLKHF_ALTDOWN = 0x20;
constexpr uint32_t LLKHF_UP = 0x80;

// Key-message second parameter bits.
constexpr uint32_t KF_EXTENDED_BIT = 1u << 24;
constexpr uint32_t KF_ALTDOWN_BIT = 1u << 29;
// Set when the key was already down before the message, which tells an auto-repeated WM_KEYDOWN
// from the first press.
constexpr uint32_t KF_REPEAT_BIT = 1u << 30;
constexpr uint32_t KF_UP_BIT = 1u << 31;

// --- message-box flags and answers (for the wrapper's MessageBox) ----------------------------------
constexpr UINT MB_OK = 0x0000;
// The button sets are numbers in the low four bits, not separate flags: MB_YESNOCANCEL, 3,
// contains the bits of 1 and 2. Compare flags & 0x0F as a whole.
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
// The icon is a number too: 0x30 holds the bits of both the error and the question icon, so
// compare flags & 0xF0.
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_RETRYCANCEL = 0x0005;
// With neither default-button value present the first button is the default.
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_RTLREADING = 0x100000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// --- scroll bars -------------------------------------------------------------------------------
// The window layer draws no scroll bars; the numbers keep their meaning for the scroll messages
// controls send and handle themselves.
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
// The same bit as WS_MAXIMIZEBOX. On Windows it means a tab stop on a child control and a maximize
// box on a window with a caption.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
// The bar selectors and the scroll codes below are separate sets that share values: 0 is both
// SB_HORZ and SB_LINEUP.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
// The thumb position travels in the high word of the message, so it has 16 bits: 70000 would
// arrive as 4464.
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;

// Helpers for packed parameters.
constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// Bits above 31 are dropped, so a sign-extended LPARAM splits correctly. The result is unsigned: a
// coordinate of -5 comes back as 0xFFFB until it is cast to int16_t.
constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// Packs two signed 16-bit values; larger ones lose their upper bits. Without the mask a negative
// lo would overwrite hi. (10, -5) becomes 0xFFFB000A, and the step through int32_t then extends
// its sign to the width of LPARAM.
constexpr LPARAM MakeLParam(int32_t lo, int32_t hi) {
  return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                  ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// Stays unsigned, unlike MakeLParam: a high word of 0x8000 gives 0x80000000 with the upper half of
// a 64-bit WPARAM zero.
constexpr WPARAM MakeWParam(uint32_t lo, uint32_t hi) {
  return static_cast<WPARAM>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}

}  // namespace slm::platform
