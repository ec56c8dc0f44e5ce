// The editor's main window: file panel, preview and slide panel, the menus and the commands that
// create, open, save and undo the current project. One per editor process, created by the program
// block as the application's main form. Main thread only.
//
// The window's work is spread over several sources, one per concern (Unit1.cpp creation, events and
// teardown; Unit1Startup.cpp the first show; Unit1Files.cpp the project file commands and closing;
// Unit1Settings.cpp the program settings; Unit1Menus.cpp the menus; Unit1Localize.cpp the
// interface language; Unit1Undo.cpp undo, modified state, auto-save and outside programs).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/project/ProjectForm.h"
#include "editor/app/menus/MenuPanels.h"
#include "foundation/app/kvInputTypes.h"

namespace slm {

class TBitmap;
class TFont;
class TIniFile;
class TMainMenuBar;
class TMainMenus;
struct TMenuCommand;
struct TMenuState;
class TMenuDesc;
class TObject;
class TSlmProject;

class TForm1 : public TProjectForm {
 public:
  TForm1();
  // The window's current project (the project-form question).
  TSlmProject* GetProject() override;

  // ---- creation, events and teardown -------------------------------------------------------
  void FormCreate();
  void InitForm();
  void BuildPanels();
  void BuildFilePanel();
  void ApplyTimelineLook();
  void FinishCreate();
  // Frees the old project object and answers a new empty one whose slide list reports here.
  TSlmProject* NewProjectObject(TSlmProject* old);
  void FormResize();
  // True when the key was consumed.
  bool FormKeyDown(uint16_t key, TShiftState shift);
  void FormDestroy();
  void CurList_Add(const std::u16string& file);
  void CurList_Remove(const std::u16string& file);
  void CurList_Clear();
  void CurList_AddAll();
  void DoClick();
  void FileSelectionChanged(TObject* tree, bool scrolling);
  void TreeWidthChanged(TObject* tree, int32_t width, bool byUser);
  void FileActivated();
  void FileContextMenu(TObject* list, bool mouse);
  void FolderContextMenu();
  // A new 24-bit bitmap of the text on the font's background; the caller owns it.
  TBitmap* DrawFileLabel(TFont* font, const std::u16string& text);
  void CloseMiniPlayer();
  void RestoreMiniPlayer();
  void OnProgramProgress(const std::u16string& text, int32_t percent);
  void ShowPublishPopup();
  void SlideDoubleClick(TObject* sender, int32_t code);
  void ActionLockAllTracksExecute(TObject* sender);

  // ---- first show and start-up project -----------------------------------------------------
  void OnForm1Show();
  void OpenStartupProject(bool& recoveryUsed);
  bool NewProjectFromTemplate();

  // ---- program settings of the main window -------------------------------------------------
  void Load_ProgramSettings();
  void Save_ProgramSettings();

  // ---- project file commands and closing ---------------------------------------------------
  void New1Click(TObject* sender);
  void Open1Click(TObject* sender);
  void SampleProject1Click(TObject* sender);
  void Saveproject1Click(TObject* sender);
  void SaveprojectAs1Click(TObject* sender);
  bool SaveProject();
  bool SaveProjectEx(bool saveAs);
  void LoadProject(const std::u16string& fileName);
  // Takes over the renames document (nil for none).
  void LoadProjectEx(const std::u16string& fileName, TIniFile* renames);
  // False when the user cancelled.
  bool DoOpenProject(const std::u16string& fileName);
  // True: the file must not be written.
  bool AskResaveOldProject(const std::u16string& fileName);
  void StoreFileListFolder();
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormClose(TObject* sender, uint8_t& action);
  void TimerCloseTimer(TObject* sender);

  // ---- interface localisation --------------------------------------------------------------
  void LocalizeInterface();
  void LocalizeToolbars();
  void LocalizeEditMemoMenu(TMenuDesc* menu);
  void English1Click(TObject* sender);

  // ---- main menu, pop-up menus and command table -------------------------------------------
  // Builds the main menu, the pop-up menus and the action list, bound to the commands (creation
  // calls it before the panels are built).
  void CreateMenus();
  // The window's shortcut handler: offers the key to the focused panel, then to the menus' and the
  // action list's shortcuts; true when consumed.
  bool HandleShortcut(uint16_t key, TShiftState shift);
  // The menus by item name; nil before CreateMenus.
  TMainMenus* Menus() const { return mMenus.get(); }
  // The main menu's bar across the top of the form; nil before CreateMenus.
  TMainMenuBar* MenuBar() const { return mMenuBar; }
  // Teardown: the bar, the menus and the key preview go.
  void DestroyMenus();
  // What the panels tell the menus; the window fills it as it builds them.
  TMenuPanels MenuPanels;
  // The state the menus' opening rules read, gathered from the project and the panels.
  TMenuState GatherMenuState();
  // Runs the opening rules of the menu, then disables its items whose command is missing.
  void PrepareMenu(const std::string& menu);
  // Runs the command of a menu item or action; false when it is disabled or has no command.
  bool RunMenuCommand(const std::string& item);
  // The item (and its tag) whose command runs now; empty outside a command. The sender of the
  // handlers is the item's menu.
  const TMenuCommand* RunningMenuCommand() const { return mRunningCommand; }
  // The window's own commands.
  void Exit1Click(TObject* sender);
  // Sort mode of the file panel by the item (name 0, extension 1, size 2, date 3).
  void Name1Click(TObject* sender);
  void Enablebacksorting1Click(TObject* sender);
  void SelectAll1Click(TObject* sender);

  // ---- undo, modified state, auto-save, program settings and outside programs -------------
  void Undo1Click(TObject* sender);
  void Redo1Click(TObject* sender);
  void CreateNewUndoSystem();
  void UndoRestored();
  void MarkModified();
  void ClearModified();
  void TimerAutoSaveTimer(TObject* sender);
  void ShowProgramSettings();
  bool PerformColorManagementUpdate(bool refresh);
  void OpenInReelsmith();
  void CreateBackupBtn1Click(TObject* sender);
  void Whatsnew1Click(TObject* sender);
  void Index1Click(TObject* sender);
  // The renamed files the user chose (the caller owns the document); nil for none.
  TIniFile* ShowMissingFiles(const std::vector<std::u16string>& files, bool allowReplace);

 protected:
  ~TForm1() override = default;

 private:
  // Each concern keeps its own state in its own block below.

  // creation, events and teardown
  TSlmProject* mProject = nullptr;
  bool mCreated = false;
  bool mTracking = false;

  // first show and start-up project

  // program settings

  // project file commands and closing

  // interface localisation

  // menus
  std::shared_ptr<TMainMenus> mMenus;
  TMainMenuBar* mMenuBar = nullptr;
  TObject* mMenuChoices = nullptr;
  const TMenuCommand* mRunningCommand = nullptr;
  bool mKeyPreview = false;
  bool mSwallowChar = false;
  bool mSwallowAltUp = false;
  void MenuKeyPreview(HWND window, TMessage& message, bool& handled);

  // undo, modified state, auto-save and outside programs
};

}  // namespace slm
