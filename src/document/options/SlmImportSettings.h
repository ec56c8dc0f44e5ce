// On the first start of a version, the per-user data of an earlier installed version (settings,
// toolbar layouts and the other files of its data folder) can be taken over. The user picks the
// folder through the chooser hook; cancelling imports nothing, and every failure is swallowed so
// that the editor starts with empty settings.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TFileCopier;
class TFileInfo;
class TFrameOptionsList;

// The whole import for the per-user folder (version without release; the beta text is that
// version followed by " Beta" in beta builds, else empty).
void ImportEarlierSettings(const std::u16string& userFolder, const std::u16string& version,
                           const std::u16string& betaVersion);
// Installs ImportEarlierSettings as the program settings' import hook.
void InstallSettingsImporter();

// Shows the choice of folders (the dialog preselects the last); false and no choice when the list
// is empty or the user cancels. The hook starts on the dialog below; empty, nothing is chosen.
using TChooseSettingsFolder = std::function<bool(const std::vector<std::u16string>& folders, int32_t& chosen)>;
extern TChooseSettingsFolder ChooseSettingsFolderHook;
bool ChooseSettingsFolder(const std::vector<std::u16string>& folders, int32_t& chosen);
// Where other versions may keep their data besides the per-user folder's neighbours: the
// all-users application-data folder + "/Photavia/Versions" (tests point it elsewhere).
extern std::function<std::u16string()> AllUsersVersionsFolder;

// True when the version file exists and its first line (within the first 1024 bytes) names a
// version above the running one (both parsed as version numbers, neither 0). Any error: false.
bool IsNewerVersionFolder(const std::u16string& version, const std::u16string& versionFile);
// Ascending by their last path components: developer builds first, a release after every beta of
// its version, numbers by value.
int32_t CompareVersionFolders(const std::u16string& a, const std::u16string& b);
void SortVersionFolders(std::vector<std::u16string>& folders);
// Digit runs compare by value, other text ignoring case.
int32_t CompareNaturalText(const std::u16string& a, const std::u16string& b);
// Copies the chosen folder onto the target, overwriting, keeping attributes and times, through
// ImportCopyFilter. False when some entry was not copied (the rest is copied).
bool CopySettingsFolder(const std::u16string& source, const std::u16string& target, const std::u16string& betaVersion);
// Whether an entry of the chosen folder is taken over: "toolbar.ini" only from a beta of the same
// version, never "convertedimages", "clipprobecache" or "version"; deeper entries always.
bool ImportCopyFilter(const std::u16string& chosenFolder, const std::u16string& betaVersion,
                      const std::u16string& sourceFolder, const std::u16string& name);

// The dialog: one line of the explaining text and the combo of the folders' last path
// components (the last preselected), over OK and Cancel. Closes with 1 on OK, 0 on Cancel.
class TSlmImportSettingsFrame : public TFrameDialogForm {
 public:
  TSlmImportSettingsFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // Fills the option list and the buttons; the caption goes to the form services when there are.
  void Build(const std::vector<std::u16string>& folders);
  // The combo's index (-1 for none).
  int32_t ChosenIndex();
  // The option list's height plus the buttons row's.
  int32_t PreferredHeight();

  TFrameOptionsList* OptionsList() const { return mList; }
  TComboProp* FolderCombo() const { return mCombo; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }

 protected:
  ~TSlmImportSettingsFrame() override = default;

 private:
  TFrameOptionsList* mList = nullptr;
  TComboProp* mCombo = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
};

// The dialog in a new host form of the dialog kind, sized to its content (the caller holds the
// services); nil without a host-form factory.
TSlmImportSettingsFrame* NewImportSettingsDialog(const std::vector<std::u16string>& folders, TRef<TFormServices>& services);
// Placed by the owner (nil: centred on the screen) and run modally: true and the chosen index on OK.
bool RunImportSettingsDialog(TFormServices* owner, TSlmImportSettingsFrame* dialog, TFormServices* services,
                             int32_t& chosen);

}  // namespace slm
