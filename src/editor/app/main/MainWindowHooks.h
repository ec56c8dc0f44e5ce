// The seams of the editor's main window. The first block is what the window installs for the
// lower libraries and dialogs while it exists; the second is what the window calls of the parts
// built later (tool bars, layout, status texts, slide and file commands, previews, the publish
// pop-up): each is empty by default, and the window then does nothing there. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

class TForm1;
class TMenuDesc;

// --- installed by the window (empty while no main window exists) -------------------------------
// The project was changed by a dialog or command.
extern std::function<void()> ProjectModifiedHook;
// Shows the current slide's index in the status bar.
extern std::function<void()> ShowSlideIndexHook;
// Around the objects editor: the preview pane lets go of its player, then takes it back.
extern std::function<void()> BeforeObjectsEditorHook;
extern std::function<void()> AfterObjectsEditorHook;
// The program settings' progress reports of the publishing builders.
extern std::function<void(const std::u16string& text, int32_t percent)> ProgramProgressHook;
extern std::function<void(int32_t stage, int32_t done, int32_t total)> ReportProgressHook;

// --- filled by later parts (the window calls them when set) ------------------------------------
// A command of the window by its method name ("Show_IndOfSlide", "UpdateSlideMenuStates",
// "UpdateSelectionInfo", "UpdateWindowCaption", "ViewSelectedPicture", "ButtonRemoveClick",
// "RotateFilesCW", "RotateFilesCCW", "RotateSlidesCW", "RotateSlidesCCW", "ButtonSlideClick",
// "ShowSlideStyleDialog", "ButtonObjectsClick", "LockAllTracks",
// "ShowFullSlideView", "TabChanged", "BuildMainToolbars", "Templates1Click", "LayoutLeftBottom",
// "LayoutTabs", "InteractionModeChanged", "FullPreview", "OnFileViewChangeFolder",
// "ClipboardChanged"); true when it ran.
extern std::function<bool(TForm1* form, const std::string& command)> MainCommandHook;
// Whether the pane may show the project now, and the bar height it leaves to the layout.
extern std::function<bool(TForm1* form)> CanPreviewHook;
extern std::function<int32_t(TForm1* form)> PreviewBarHeightHook;
// Slides were inserted at the index (flag as the slide list reports it).
extern std::function<void(TForm1* form, int32_t index, bool flag)> SlidesInsertedHook;
// The files go in as slides after the last one.
extern std::function<void(TForm1* form, const std::vector<std::u16string>& files)> AddFilesAsSlidesHook;
// The picture-size worker measured the file (width, height, duration in ms).
extern std::function<void(TForm1* form, int32_t width, int32_t height, int32_t durationMs,
                          const std::u16string& fileName)>
    ImageSizeReadyHook;
// A status bar item changed its text.
extern std::function<void(TForm1* form, const std::u16string& item, const std::u16string& text)> StatusItemHook;
// A pop-up menu of the window by name ("PopupMenu1", "PopupMenu2") at the screen point.
extern std::function<void(TForm1* form, const std::u16string& menu, const TPoint& screen)> PopupMenuHook;
// The window's file menu ("PopupMenu1") merged into a file's shell menu: its rows go in from the
// identifier next on (at most last), next moves past them; a chosen one comes back by identifier.
extern std::function<void(TForm1* form, TMenuDesc* menu, int32_t& next, int32_t last)> MergeFileMenuHook;
extern std::function<bool(TForm1* form, int32_t command)> MergedFileMenuCommandHook;
// The tool item "publish": its screen rectangle, false when it is missing or disabled.
extern std::function<bool(TForm1* form, TRect& anchor)> PublishItemHook;
// Opens the video pop-up (made on the first call) beside the anchor.
extern std::function<void(TForm1* form, const TRect& anchor, bool upwards, bool alignRight)> PublishPopupHook;
// The pop-up's size (made on the first call); false when there is none.
extern std::function<bool(TForm1* form, TPoint& size)> PublishPopupSizeHook;
// A progress window of the publishing builders shows the text and percent; false when none is open.
extern std::function<bool(const std::u16string& text, int32_t percent)> ProgressWindowHook;

// The window was created (its panels exist), and is about to free them: later parts fill and end
// their members of the window here.
extern std::function<void(TForm1* form)> MainWindowCreatedHook;
extern std::function<void(TForm1* form)> MainWindowDestroyingHook;

// The folder the project's side data remembers for its file; empty for none.
extern std::function<std::u16string(TForm1* form)> RememberedFolderHook;

// Runs the command hook; false when it is empty or the command did not run.
bool RunMainCommand(TForm1* form, const std::string& command);

}  // namespace slm
