/*
 * Shows the boxes and the new-project dialog of the project commands, names a project after its
 * file, and holds the hook variables the commands call. The box and dialog hooks start with
 * working handlers, so they can be called at once. The other hooks start empty, and calling an
 * empty std::function throws, so each call needs a test first, as ProjectNameFromFile does.
 */
#include "editor/app/project/ProjectFileHooks.h"

#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/timeline/templates/UnitNewProject2.h"
#include "foundation/app/vclApplication.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformMessageBox.h"

namespace slm {

namespace {

// Bits 4 to 7 hold one number, not separate flags: 0x30 is the warning, not 0x10 and 0x20
// together. The question value 0x20 shares the information icon.
platform::TMessageBoxIcon IconOfFlags(uint32_t flags) {
  switch (flags & 0xF0u) {
    case 0x10: return platform::TMessageBoxIcon::Error;
    case 0x30: return platform::TMessageBoxIcon::Warning;
    case 0x20:
    case 0x40: return platform::TMessageBoxIcon::Information;
    default: return platform::TMessageBoxIcon::None;
  }
}

}  // namespace

// Without an application object the platform's own box is shown; it takes UTF-8 and the caption
// before the text, the reverse of the other two calls.
int32_t ShowProjectBox(TFormServices* owner, const TProjectBox& box) {
  if (box.Kind == TProjectBox::Checked) return MessageBoxChecked(owner, box.Text, box.Caption, box.Name, box.Flags);
  if (TVCLApplication* app = GetVCLApplication()) return app->MessageBox(box.Text, box.Caption, box.Flags);
  return platform::ShowMessageBox(WideToUTF8(box.Caption), WideToUTF8(box.Text), IconOfFlags(box.Flags), box.Flags);
}

TProjectBoxHandler ProjectBoxHook = ShowProjectBox;
TNewProjectDialogHandler NewProjectDialogHook = ShowNewProjectDialog;

std::function<std::u16string(const std::u16string& fileName)> ProjectNameFromFileHook;

std::u16string ProjectNameFromFile(const std::u16string& fileName) {
  if (ProjectNameFromFileHook) return ProjectNameFromFileHook(fileName);
  return ChangeFileExtW(ExtractFileNameW(fileName), u"");
}

std::function<void()> UpdateWindowCaptionHook;
std::function<void()> ShowIndOfSlideHook;
std::function<void()> RefreshSlideMenuItemsHook;
std::function<void()> RefreshSelectionInfoHook;
std::function<void(const std::vector<int64_t>& sizes)> SlideFileSizesHook;
std::function<void(const std::u16string& fileName)> AddRecentProjectHook;
std::function<bool(const std::u16string& templateFile)> OpenTemplateAsNewProjectHook;
std::function<void()> StopWindowLanguageHook;

}  // namespace slm
