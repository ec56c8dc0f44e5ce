/*
 * Defines the storage of the main window's callback slots, all empty at the start. Code that calls
 * a slot directly has to test it first, since calling an empty std::function throws
 * std::bad_function_call; RunMainCommand does that test for the command slot. The slots are plain
 * globals without a lock.
 */
#include "editor/app/main/MainWindowHooks.h"

namespace slm {

std::function<void()> ProjectModifiedHook;
std::function<void()> ShowSlideIndexHook;
std::function<void()> BeforeObjectsEditorHook;
std::function<void()> AfterObjectsEditorHook;
std::function<void(const std::u16string& text, int32_t percent)> ProgramProgressHook;
std::function<void(int32_t stage, int32_t done, int32_t total)> ReportProgressHook;

std::function<bool(TForm1* form, const std::string& command)> MainCommandHook;
std::function<bool(TForm1* form)> CanPreviewHook;
std::function<int32_t(TForm1* form)> PreviewBarHeightHook;
std::function<void(TForm1* form, int32_t index, bool flag)> SlidesInsertedHook;
std::function<void(TForm1* form, const std::vector<std::u16string>& files)> AddFilesAsSlidesHook;
std::function<void(TForm1* form, int32_t width, int32_t height, int32_t durationMs, const std::u16string& fileName)>
    ImageSizeReadyHook;
std::function<void(TForm1* form, const std::u16string& item, const std::u16string& text)> StatusItemHook;
std::function<void(TForm1* form, const std::u16string& menu, const TPoint& screen)> PopupMenuHook;
std::function<void(TForm1* form, TMenuDesc* menu, int32_t& next, int32_t last)> MergeFileMenuHook;
std::function<bool(TForm1* form, int32_t command)> MergedFileMenuCommandHook;
std::function<bool(TForm1* form, TRect& anchor)> PublishItemHook;
std::function<void(TForm1* form, const TRect& anchor, bool upwards, bool alignRight)> PublishPopupHook;
std::function<bool(TForm1* form, TPoint& size)> PublishPopupSizeHook;
std::function<bool(const std::u16string& text, int32_t percent)> ProgressWindowHook;

std::function<void(TForm1* form)> MainWindowCreatedHook;
std::function<void(TForm1* form)> MainWindowDestroyingHook;

std::function<std::u16string(TForm1* form)> RememberedFolderHook;

// The hook is tested before the call, so an empty one gives false instead of an exception. False
// does not tell an empty hook from a command that did not run; TFormProjectHandler::Tick ignores
// the result, so its update is then simply dropped.
bool RunMainCommand(TForm1* form, const std::string& command) {
  return MainCommandHook && MainCommandHook(form, command);
}

}  // namespace slm
