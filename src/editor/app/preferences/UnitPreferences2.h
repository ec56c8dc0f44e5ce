// The program settings dialog: a page list at the left and six pages of option lists bound to
// the program settings (Project, System, Timeline, Toolbars, Editor, Templates). Plain cells load
// from their option paths when the dialog opens and store into them on OK; the timeline colours,
// colour management and the editor buttons have controls of their own. The Toolbars page edits
// the main window's four customisable bars and previews every change; the Templates page lists
// the project templates, the default project and the folders of templates, slide styles and
// transitions. Only OK stores; the external editors' paths are stored when chosen, and a template
// is saved when its options dialog asks for it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TFrameEdit;
class TFrameImage;
class TFrameOptionsList;
class TFrameTabListHelper;
class TGroupCheckListkBox;
class TIniFile;
class TOptionsLine;
class TOptionsProp;
class TSlmProject;

// Page numbers (also the page list's tab indexes: a divider stands before the first page).
constexpr int32_t kPreferencesProjectPage = 1;
constexpr int32_t kPreferencesSystemPage = 2;
constexpr int32_t kPreferencesTimelinePage = 3;
constexpr int32_t kPreferencesToolbarsPage = 4;
constexpr int32_t kPreferencesEditorPage = 5;
constexpr int32_t kPreferencesTemplatesPage = 6;

// The six timeline colours in the order of the chooser.
constexpr int32_t kTimelineColorCount = 6;
extern const char16_t* const kTimelineColorPaths[kTimelineColorCount];
// The text a timeline colour is stored as: the decimal Windows value (0x00BBGGRR), then "," and
// the alpha when it is below 255.
std::u16string TimelineColorText(TArgbColor colour);

// ---- the Toolbars page's list ----------------------------------------------------------------

// The bars the page edits, in list order; the layout document's others are left as they are.
constexpr int32_t kManagedToolbarCount = 4;
extern const char16_t* const kManagedToolbars[kManagedToolbarCount];
// Tag of the status bar's rows (moves never cross between them and the bars').
constexpr int32_t kStatusBarRowTag = 1;

// The list emptied and filled from the layout: per managed bar a group row, then its items up
// to the first entry that is not "name,flag"; hidden dividers and gaps are left out. A divider
// row closes the list. Runs without change reports.
void FillToolbarList(TGroupCheckListkBox* list, TIniFile* layout);
// The managed bars of the layout rewritten from the list ("item" + n = name + ",1" or ",0");
// every other section of the layout stays as it was.
void WriteToolbarList(TGroupCheckListkBox* list, TIniFile* layout);
// The text of a layout file with the managed bars' sections replaced by the list's (missing ones
// appended); every other line keeps its bytes, and the new lines take the file's line ends.
std::string SpliceToolbarSections(const std::string& original, TGroupCheckListkBox* list);
// The focused row one up (down) within its bar group; false when it may not move.
bool MoveToolbarRow(TGroupCheckListkBox* list, bool up);
// A "separator" or "spacer" row at the focused row (index 1 without one, or on the first row),
// focused.
void InsertToolbarGap(TGroupCheckListkBox* list, const std::u16string& name);

// ---- the Templates page's state ---------------------------------------------------------------

struct TTemplatesPageState {
  // First the default project's entry, then the templates of the folder.
  std::vector<std::u16string> Names;
  std::vector<std::u16string> ToDelete;
  // Empty: the default project.
  std::u16string DefaultName;
  std::u16string Marker;
  int32_t Selected = 0;

  bool ValidSelection() const { return !Names.empty() && Selected >= 0 && Selected < static_cast<int32_t>(Names.size()); }
  bool CanEdit() const { return ValidSelection(); }
  bool CanDelete() const { return ValidSelection() && Selected > 0 && Names.size() >= 2; }
  // The chooser's entries: the default one followed by " - " and the marker.
  std::vector<std::u16string> ChooserItems() const;
  // Moves the chosen template to the names to delete; the selection stays or becomes the last.
  void DeleteSelected();
  // The chosen template becomes the default when its project file exists; the first entry
  // clears the default.
  void UseSelectedByDefault(const std::u16string& templatesFolder);
};

// The project file of a template in the folder (folder/name.zt/name.slm); the default project
// for an empty name. Empty when the file does not exist.
std::u16string ResolveTemplatePath(const std::u16string& templatesFolder, const std::u16string& name);
// The folder settings as the page and the main window read them: ":Main:TemplatesFolder:" (the
// per-user "templates" while empty), and for 1 and 2 the styles and transitions folders (the
// documents folder's "Photavia/Slide Styles" and "Photavia/Transitions" while empty).
std::u16string CurrentTemplatesFolder();
std::u16string CurrentFolderSetting(int32_t index);
// Copies the old folder into the new one with a progress form over the owner, then deletes the
// old one; false (nothing done) when the old one does not exist or the copy failed.
bool MoveFolderWithProgress(TFormServices* owner, const std::u16string& newFolder, const std::u16string& oldFolder);

// (user data, dialog services, project, kind 1 template / 2 default project): 1 saves, 789
// resets the default project to the defaults, anything else changes nothing.
using TEditTemplateCallback = std::function<int32_t(void* data, TFormServices* services, TSlmProject* project, int32_t kind)>;
// The main window's preview of a layout document (valid only during the call).
using TToolbarPreviewHandler = std::function<void(TFrameDialogForm* dialog, TIniFile* layout)>;

class TSlmPreferencesFrame : public TFrameDialogForm {
 public:
  TSlmPreferencesFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // The pages, their cells loaded from the program settings; the page of the number shows.
  void Build(int32_t page);
  // Stores everything (the OK button's work before the dialog closes).
  void StoreSettings();
  // The page shown (1..6).
  int32_t PageNumber() const;
  void ShowPage(int32_t page);

  // The page's option list (nil outside 1..6; the Toolbars page's is its button column).
  TFrameOptionsList* PageList(int32_t page) const;
  TFrameControl* FindControl(const std::u16string& name) const;
  TFrameTabListHelper* Pages() const { return mPages; }
  TGroupCheckListkBox* ToolbarList() const { return mToolbarList; }
  TComboProp* TimelineColorChooser() const { return mColorChooser; }
  TOptionsProp* TimelineColorCell() const { return mColorCell; }
  TArgbColor TimelineColor(int32_t index) const { return mColors[index]; }
  // 0 the slide track's, 1 the audio track's.
  TOptionsProp* TrackHeightCaption(int32_t index) const { return mTrackCaptions[index]; }
  void SetTimelineColor(int32_t index, TArgbColor colour);
  void ResetTimelineColors();
  TComboProp* TemplateChooser() const { return mTemplateChooser; }
  TTemplatesPageState& Templates() { return mTemplates; }
  TFrameEdit* FolderEdit(int32_t index) const { return mFolderEdits[index]; }
  TFrameEdit* ProfileEdit() const { return mProfileEdit; }
  TOptionsLine* ProfileLine() const { return mProfileLine; }
  TComboProp* ColorModeChooser() const { return mColorMode; }
  // The profile edit is marked as naming no usable profile.
  bool ProfileMarked() const { return mProfileBad; }
  bool ToolbarsChanged() const { return mToolbarsChanged; }

  // The buttons' work (also for tests).
  void ToolbarButton(const std::string& name);
  void TemplatesButton(const std::string& name);
  void ChooseEditorButton(int32_t which);
  void ColorManagementChanged();
  void ProfileChangeClick();
  void FolderChangeClick(int32_t index);
  void TemplateChosen();
  void RefillTemplateChooser();
  bool EditTemplateProject(const std::u16string& path, bool mustExist);
  // Builds the layout from the list and hands it to the preview handler.
  void PreviewToolbars();
  // Rewrites "Toolbar.ini"'s managed bars from the list (an unreadable existing file is kept).
  void StoreToolbars();
  void StoreTemplates();

  // Set by the opener.
  TEditTemplateCallback EditTemplate;
  void* EditTemplateData = nullptr;
  TToolbarPreviewHandler OnToolbarPreview;
  // Seams (tests): the folder and file choosers and the error box. Empty: the toolkit's dialogs
  // and the frame message box.
  std::function<bool(std::u16string& folder)> ChooseFolder;
  std::function<bool(const std::u16string& filter, std::u16string& file)> ChooseOpenFile;
  std::function<bool(const std::u16string& filter, std::u16string& file)> ChooseSaveFile;
  std::function<void(const std::u16string& text)> ErrorBox;

 protected:
  ~TSlmPreferencesFrame() override = default;

 private:
  TFrameOptionsList* NewPageList(int32_t page);
  void SetupFormats(TFrameOptionsList* list);
  void BuildProjectPage();
  void BuildSystemPage();
  void BuildTimelinePage();
  void BuildToolbarsPage();
  void BuildEditorPage();
  void BuildTemplatesPage();
  // The seam's or the toolkit's open dialog, starting at file; true with the choice in it.
  bool ChooseFileToOpen(const std::u16string& filter, std::u16string& file);
  void ShowChosenColor();
  void ColorCellChanged();
  void CheckProfile();
  void LayoutPage(int32_t page);
  TOptionsProp* AddFolderLine(TFrameOptionsList* list, const std::u16string& folder, const std::u16string& button,
                              int32_t index);

  TFrameTabListHelper* mPages = nullptr;
  TFrameOptionsList* mLists[7] = {};
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  TComboProp* mColorChooser = nullptr;
  TOptionsProp* mColorCell = nullptr;
  TOptionsProp* mTrackCaptions[2] = {};
  TOptionsProp* mTrackEdits[2] = {};
  TArgbColor mColors[kTimelineColorCount] = {};
  TGroupCheckListkBox* mToolbarList = nullptr;
  TComboProp* mTemplateChooser = nullptr;
  TTemplatesPageState mTemplates;
  TFrameEdit* mFolderEdits[3] = {};
  TOptionsProp* mColorEnable = nullptr;
  TOptionsProp* mProfileLabel = nullptr;
  TComboProp* mColorMode = nullptr;
  TOptionsLine* mProfileLine = nullptr;
  TFrameEdit* mProfileEdit = nullptr;
  TFrameImage* mProfileBack = nullptr;
  // The controls the dialog listens to.
  std::vector<TFrameControl*> mHeard;
  bool mProfileBad = false;
  bool mToolbarsChanged = false;
  bool mFilling = false;
  bool mBuilt = false;
};

// The dialog in a new host form (the caller holds the services); nil without a host-form
// factory. Built on the page; 550 x 530 scaled, also its minimum.
TSlmPreferencesFrame* OpenPreferencesDialog(int32_t page, TRef<TFormServices>& services);
// Called by the opener with the placed dialog just before its modal run (tests act on it then).
extern std::function<void(TFormServices* services, TSlmPreferencesFrame* dialog)> PreferencesDialogShownHook;

}  // namespace slm
