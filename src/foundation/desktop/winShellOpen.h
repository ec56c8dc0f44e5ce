// Opening documents, folders and web addresses through the desktop, and a few small helpers (a file
// copier, colour blending, the font of a device-independent bitmap).
//
// What may be opened is an allow-list, checked twice: on the text before anything is opened
// (IsAllowedCommand) and on the resolved target right before it is handed over (ShellExec):
// - web and mail addresses: "http://...", "https://..." and "mailto:..." (any case of the scheme;
//   a mail address asking for an attachment is refused, since mail programs attach local files);
// - existing document files: plain files that nobody may execute, whose extension is not one of
//   programs, scripts, installers or desktop entries, and whose first bytes are no script line
//   ("#!"), no program image and no desktop entry;
// - existing folders (the desktop shows them in its file manager).
// Nothing else is opened: no program runs, no parameters are passed, other schemes are refused.
// An accepted target is handed to the desktop's opener as one argument ("xdg-open" target, looked
// up in PATH, started with an argument vector and not waited for); no shell sees any of it. A path
// is made absolute first, so it never reads as an option of the opener.
//
// Paths in a command may come from documents: "\" separators become "/" and a name that does not
// exist exactly is looked up ignoring case (DocumentPathW, FindExistingPathW). A relative name is
// taken from the current folder, else (ShellOpenCommands' retries) from the given folder.
//
// Items that come from a document are opened only after the user agreed: callers pass a confirm
// callback, which is asked for each command (its file or address) before it is opened; a command
// it declines is skipped. Without a callback nothing is asked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

class TObject;

// Results of ShellExec below 33 are errors, as the system numbers them.
constexpr int32_t SE_ERR_FNF = 2;           // the file does not exist
constexpr int32_t SE_ERR_PNF = 3;           // its folder does not exist
constexpr int32_t SE_ERR_ACCESSDENIED = 5;  // not on the allow-list
constexpr int32_t SE_ERR_NOASSOC = 31;      // another verb, or the desktop's opener cannot be started
// The result of a target handed to the opener.
constexpr int32_t kShellExecOpened = 42;

// Asked before a command's target is opened; False skips it.
using TShellConfirm = std::function<bool(const std::u16string& target)>;

// Opens every command of the text: commands are separated by commas outside double quotes; each is
// a document, folder or address, optionally quoted. A target that is not found is tried again by
// its name in folder (as working folder), then as folder + "/" + the name; one still missing is
// skipped silently. When any command is refused by IsAllowedCommand, or the first target found
// for it is not on the allow-list (a program, say), the message "Command line contains prohibited
// command and will not be performed." is shown (owned by owner), nothing is opened and nobody is
// asked. An empty text does nothing.
void ShellOpenCommands(const std::u16string& commands, const std::u16string& folder, HWND owner,
                       const TShellConfirm& confirm = {});
// The same with the window of a control as owner: when the control-window getter finds its window,
// that window gets WM_NCACTIVATE (0) first so its caption shows inactive.
void ShellOpenCommandsFor(TObject* control, const std::u16string& commands, const std::u16string& folder,
                          const TShellConfirm& confirm = {});
// ShellOpenCommands(folderPart + name, retryFolder) without an owner window.
void ShellOpenFile(const std::u16string& folderPart, const std::u16string& name, const std::u16string& retryFolder,
                   const TShellConfirm& confirm = {});

// Opens one target. verb: empty or "open" (others give SE_ERR_NOASSOC); parameters must be empty
// (else SE_ERR_ACCESSDENIED); file: an address or a path, one pair of enclosing double quotes
// removed, relative paths taken from directory (or the current folder). Answers kShellExecOpened
// when the opener was started, SE_ERR_FNF or SE_ERR_PNF when the path does not exist,
// SE_ERR_ACCESSDENIED when the target is not on the allow-list. show is not used here. An owner
// window that is topmost is made not topmost first (put back when nothing was opened).
int32_t ShellExec(HWND owner, const std::u16string& verb, const std::u16string& file,
                  const std::u16string& parameters, const std::u16string& directory, int32_t show);

// True when the command is a web or mail address of the allow-list, or names a file or folder
// whose name is not that of a program or script, without parameters (an empty command is allowed:
// it opens nothing). A command containing ">" is refused. The files themselves are checked when
// they are opened.
bool IsAllowedCommand(const std::u16string& command);

// Copies an existing source file to target (a target that is an existing folder receives the
// source's name inside it); the target's folder is created with its parents. The target is written
// beside and renamed into place, so a failed copy leaves an old target as it was. A missing source
// (or one that is no plain file) does nothing. Failures raise the stream and file errors.
void CopyFileTo(const std::u16string& source, const std::u16string& target);

// Colours with red in the low byte; values with the top byte 0xFF are system colours (their low
// byte the index) and are read through the system-colour getter. Each of red, green and blue is
// second + ((weight * (first - second)) >> 8); weight is clamped to 0..256 (256 gives first). The
// top byte of the result is 0.
uint32_t BlendColors(uint32_t first, uint32_t second, int32_t weight);

// The font height for a point size at 96 pixels per inch: -MulDiv(size, 96, 72), rounded.
int32_t DibFontHeight(int32_t pointSize);
// Gives the device-independent bitmap the font (the bitmap class lives in the imaging library;
// any class with its SetFont serves).
template <class TDib>
void CreateDibFont(TDib* bitmap, const std::string& faceName, int32_t pointSize, bool bold, bool italic,
                   bool underline, bool strikeOut) {
  if (bitmap == nullptr) return;
  constexpr int32_t kBoldWeight = 700;
  bitmap->SetFont(faceName, 0, DibFontHeight(pointSize), bold ? kBoldWeight : 0, italic, underline, strikeOut);
}

// --- hooks filled by the layers above ---------------------------------------------------------

// The window of a control (null when it has none); filled by the control toolkit. Returns the
// previous getter.
using TControlWindowGetter = HWND (*)(TObject* control);
TControlWindowGetter SetControlWindowGetter(TControlWindowGetter getter);
// The colour of a system colour index (red in the low byte); filled by the control toolkit.
// Without a getter system colours read as black.
using TSysColorGetter = uint32_t (*)(int32_t index);
TSysColorGetter SetSysColorGetter(TSysColorGetter getter);

}  // namespace slm
