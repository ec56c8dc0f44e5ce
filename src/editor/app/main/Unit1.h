// The editor's main window: file panel, preview and slide panel, the menus and the commands that
// create, open, save and undo the current project. One per editor process, created by the program
// block as the application's main form. Main thread only.
//
// The window's work is spread over several sources, one per concern (Unit1.cpp creation, events and
// teardown; Unit1Startup.cpp the first show; Unit1Files.cpp the project file commands and closing;
// Unit1Settings.cpp the program settings; Unit1Menus.cpp the menus; Unit1Localize.cpp the
// interface language; Unit1Undo.cpp undo, modified state, auto-save and outside programs;
// Unit1Toolbars.cpp the tool bars and their commands).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/project/ProjectForm.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/project/SlmProjectExtraData.h"
#include "editor/app/settings/MainSettings.h"
#include "editor/controls/vcl/vclControls.h"
#include "editor/app/menus/MenuPanels.h"
#include "foundation/app/kvInputTypes.h"

namespace slm {

class TBitmap;
class TCacheConvertor;
class TCommonWinPopupMenu;
class TDirectBitmap;
class TEventHandler;
class TCustomTimer;
class TFont;
class TFormServices;
class TFrameControl;
class TFormProjectHandler;
class TFormAskConvertVideo;
class TFrameFileListHelper;
class TFrameFileTreeHelper;
class TFileScreenView;
class TFrameSlmPreview;
class TGetImageSizeThread;
class TIniFile;
class TIniList;
struct TMessage;
class ITimelineToolbar;
class TMainMenuBar;
class TMainMenus;
struct TMenuCommand;
struct TMenuParts;
struct TMenuState;
class TMenuDesc;
class TMyAlphaButton;
class TNewSlidePanel;
class TObject;
class TSLMFileViewManager;
class TSlides;
class TSlmProject;
class TSlmRecoveryProject;
class TSlmSlideOptionsFrame;
class TTabletModeMonitor;
class TToolBarHelper;
class TToolBarStore;
class TToolControlHelper;
class TToolEventHandler;
class TUnderTabs;
class TVclFormServices;
class TVirtDrawBox;
class TslmStyleDlg;

namespace kvfilesmonitor {
class TFilesMonitor;
}

// Every label of the main window is a wide-text label.
class TLabel : public TLabelW {
 protected:
  ~TLabel() override = default;
};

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
  // A new 24-bit bitmap of the text on the font's background; the caller's reference.
  TDirectBitmap* DrawFileLabel(const TFontParams& font, const std::u16string& text);
  void CloseMiniPlayer();
  void RestoreMiniPlayer();
  void OnProgramProgress(const std::u16string& text, int32_t percent);
  void ShowPublishPopup();
  void SlideDoubleClick(TObject* sender, int32_t code);
  void ActionLockAllTracksExecute(TObject* sender);

  // Child controls and owned objects: nil before creation and after teardown. From the top the
  // form reads PanelTop (the menu bar goes above it), then PanelLeft (file panel over the timeline
  // tool bar) beside PanelPreview, then SplitterH, PanelBottom (the slide panel), PanelButtons, Bar.
  TPanel* PanelTop() const { return mPanelTop; }
  TPanel* PanelLeft() const { return mPanelLeft; }
  TPanel* PanelFiles() const { return mPanelFiles; }
  TPanel* PanelPreview() const { return mPanelPreview; }
  TPanel* SplitterH() const { return mSplitterH; }
  // The timeline tool bar's host at the bottom of the left panel.
  TPanel* PanelTimelineBar() const { return mPanelTimelineBar; }
  TPanel* PanelBottom() const { return mPanelBottom; }
  TPanel* PanelButtons() const { return mPanelButtons; }
  // The status bar's host.
  TPanel* Bar() const { return mBar; }
  TVirtDrawBox* FileBox() const { return mFileBox; }
  TFrameFileTreeHelper* FileTree() const { return mFileTree; }
  TSLMFileViewManager* FileMarks() const { return mFileMarks; }
  TVirtDrawBox* PreviewBox() const { return mPreviewBox; }
  TFrameSlmPreview* Preview() const { return mPreview; }
  TNewSlidePanel* SlidePanel() const { return mSlidePanel; }
  ITimelineToolbar* TimelineToolbar() const { return mTimelineToolbar; }
  TMyAlphaButton* FullWindowButton() const { return mFullWindowButton; }
  TUnderTabs* Tabs() const { return mTabs; }
  TGetImageSizeThread* ImageSizeThread() const { return mImageSizeThread; }
  TFormProjectHandler* ProjectHandler() const { return mProjectHandler; }
  TSlmRecoveryProject* Recovery() const { return mRecovery; }
  TCacheConvertor* ConvertCache() const { return mConvertCache; }
  TTabletModeMonitor* TabletMonitor() const { return mTabletMonitor; }
  // The form's timers, made off at construction (100, 60, 100 and 60000 ms); the Parts that own
  // their handlers bind OnTimer. The conversion-offer timer (100 ms) runs from BuildPanels on.
  TCustomTimer* TimerNotify() const { return mTimerNotify; }
  TCustomTimer* TimerClose() const { return mTimerClose; }
  TCustomTimer* TxtCommentTimer() const { return mTxtCommentTimer; }
  TCustomTimer* TimerAutoSave() const { return mTimerAutoSave; }
  TCustomTimer* ConversionTimer() const { return mConversionTimer; }
  // Set at the end of FormCreate: resize and first show do nothing before.
  bool Created() const { return mCreated; }
  // Set once the first show has opened the start-up project.
  bool FirstShown() const { return mFirstShown; }
  // While off, MarkModified does nothing.
  bool Tracking() const { return mTracking; }
  void SetTracking(bool on) { mTracking = on; }
  bool TouchMode() const { return mTouchMode; }
  bool PublishEnabled() const { return mPublishEnabled; }
  void SetPublishEnabled(bool on) { mPublishEnabled = on; }
  // The "Show tree" item's check, as the file panel's width decides it.
  bool ShowTreeChecked() const { return mShowTreeChecked; }
  void SetShowTreeChecked(bool on) { mShowTreeChecked = on; }
  // Videos waiting for the conversion offer and their objects' identifiers.
  std::vector<std::u16string> PendingVideos;
  std::vector<std::u16string> PendingObjects;
  // What the objects editor collects while it is open: videos already converted and, by position,
  // their converted files; applied to the project (ApplyConvertedVideoPairs) and emptied when the
  // editor closes.
  std::vector<std::u16string> ConvertingVideos;
  std::vector<std::u16string> ConvertingObjects;
  // The panel filling the client area: the menu bar is its first child (aligned to the top), the
  // window's panels follow.
  TPanel* ClientPanel() const;
  // Copies the shipped tool-bar layout to the user's file when the user has none; true when copied.
  static bool CopyDefaultToolbar(const std::u16string& shipped, const std::u16string& user);
  // Fills the document library's seams: path macros, music durations and the video check.
  static void InstallDocumentSeams();
  void Dispose() override;
  // The form's size changed: FormResize.
  void Resized() override;
  // Where the keyboard focus is: the file panel (tree or list), its list, the slide panel.
  bool FilePanelFocused() const;
  bool FileListFocused() const;
  bool SlidePanelFocused() const;
  // A text edit inside an edit box that has the keyboard focus in one of the window's frame-control
  // hosts loses it, so that the edit takes its text (before a command reads the project).
  void EndTextEditing();
  // The file list's shell menu while it is open, else nil.
  TCommonWinPopupMenu* FileMenu() const { return mFileMenu; }
  // The menu told it closed.
  void FileMenuClosedFor(TCommonWinPopupMenu* menu);
  // The paths of the file list's selected entries (the full-screen view's while it is open) without
  // "..", folders only when asked.
  std::vector<std::u16string> SelectedPanelFiles(bool withFolders) const;

  // ---- slide and file commands -------------------------------------------------------------
  // Commands on the selected slides or the selected files of the file panel. A command whose
  // preconditions fail (no slides, another selection count, a missing file) does nothing and shows
  // nothing; one that changes the project commits an undo state and marks the project modified.
  void InsertBlancSlide1Click(TObject* sender);
  void ButtonRemoveClick(TObject* sender);
  void ButtonClearClick(TObject* sender);
  void Randomize1Click(TObject* sender);
  // The running item's tag gives the direction: 1 clockwise, -1 counter-clockwise.
  void Rotate1Click(TObject* sender);
  void Rotateclockwiselossless2Click(TObject* sender);
  // The turn of each selected file (or selected slide's main file) recorded anew; the picture's
  // bytes stay as they are. Mirrored orientations are left alone.
  void RotateInFileList(int32_t direction);
  void RotateInSlideList(int32_t direction);
  void Openpicture1Click(TObject* sender);
  void Open2Click(TObject* sender);
  void Filenameofgraphicaleditor1Click(TObject* sender);
  void Pathtosoundeditor1Click(TObject* sender);
  void PathtovideoeditorClick(TObject* sender);
  // The editor chooser of the kind (0 pictures, 1 sounds, 2 videos); true when confirmed.
  bool AskEditorPath(int32_t kind);
  // Opens the file in the outside editor of its kind (asking for one first while the kind's first
  // setting is on); false when nothing was started.
  bool EditFileOutside(const std::u16string& fileName);
  void BtnVideoInfoClick(TObject* sender);
  void Properties2Click(TObject* sender);
  void Rename1Click(TObject* sender);
  void ShowSlidePreview();
  void MenuStyleCreateClick(TObject* sender);
  void EditSlideStyle1Click(TObject* sender);
  // The files monitor's reports: the slides and file panel items that show the file again.
  void SlideViewOnFileChange(const std::u16string& fileName);
  void FileViewOnFileChange(const std::u16string& fileName);
  // The file being watched for outside edits; empty for none.
  std::u16string WatchedFile() const;
  // Puts these commands into the menus' command table and the window's command hook (chained
  // before the hook it finds). Idempotent.
  static void InstallSlideCommands();
  // Every command the window brings, installed as the program does before it makes the window.
  static void InstallMainWindowCommands();

  // What these commands reach outside the window; tests replace them.
  // The editor chooser (ChooseEditor when empty).
  std::function<void(int32_t kind, const std::u16string& current, bool& ok, std::u16string& path)> ChooseEditorHook;
  // The file information dialog (ShowFileInfo when empty).
  std::function<void(const std::u16string& fileName, uint8_t kind)> FileInfoHook;
  // The single-slide preview window over the project from the slide index, shown modally.
  std::function<void(int32_t index)> SlidePreviewHook;
  // What the style wizard is given: the project, its slides from First (Count of them), the mode
  // (0 create, 1 edit), the project's style identifier and the descriptive values it starts from
  // (the comment escaped). On OK Guid is the identifier of the style it made or changed.
  struct TStyleWizardRequest {
    TSlmProject* Project = nullptr;
    int32_t First = 0;
    int32_t Count = 0;
    int32_t Mode = 0;
    std::u16string Guid;
    std::u16string Name, Category, UseAspect, Author, Comment;
  };
  // The style wizard (made once and kept by its owner), shown modally; true on OK. Empty: the
  // program's Create Style form.
  std::function<bool(TStyleWizardRequest& request)> StyleWizardHook;
  // The name, category, author, comment and aspect text of a stored style by its identifier;
  // false when the style storage does not hold it. Empty: the Create Style form's user storage.
  struct TStyleFacts {
    std::u16string Name, Category, Author, Comment, Aspect;
  };
  std::function<bool(const std::u16string& styleGuid, TStyleFacts& facts)> FindStyleHook;
  // The style storage writes its index after a style was made. Empty: the form's user storage.
  std::function<void()> SaveStyleIndexHook;
  // The random source of Random order (n -> 0 .. n - 1; the C library's when empty).
  std::function<int32_t(int32_t n)> ShuffleRandom;

  // ---- slide style command (Unit1SlideStyle.cpp) --------------------------------------------
  // The selected slides go to the Slide Styles dialog; on OK its styled slides take their places,
  // or go in front of them when the style places no picture; a result of "create a style" runs the
  // Create Style command. Nothing without a selected slide.
  void MenuSlideStyleClick(TObject* sender);
  void ShowSlideStyleDialog();
  // The document's slides into the project at the first selected slide, as one undo state; with
  // replace they take the selected slides' places, identifiers and linked audio. True when the
  // document held a slide.
  bool ApplySlideStyle(TIniFile* document, bool replace);
  // Sections "slide1", "slide2" ... up to the first missing one become selected slides at the index
  // (durations from "Times", fresh object identifiers, style files registered), the document's
  // clips join the project's, the first identifiers go back to the new slides, and each takes its
  // transition: a custom one the project holds in the same revision is not copied again. True when
  // a slide went in. A nil document or a negative index is an assertion failure.
  bool InsertSlidesFromDocument(TIniFile* document, int32_t index, const std::vector<std::u16string>* identifiers,
                                int32_t flags);
  // Commit, modified state, selection display and slide menu states.
  void FinishStyleChange();
  // The command for the menus and the tool bar, and "ShowSlideStyleDialog" for the command hook.
  static void InstallSlideStyleCommand();
  // Runs the dialog modally in place of its own run (tests); empty: over the window.
  std::function<int32_t(TslmStyleDlg* dialog)> RunStyleDialogHook;

  // ---- slide options command (Unit1SlideOptions.cpp) ---------------------------------------
  // The Customize Slide dialog over the selected slides of the project, modal over the owner; true
  // after OK (one undo state committed). Cancel restores the undo store's current state. Nothing
  // without a selected slide. In one-slide mode the slide current before is current again after.
  bool ShowSlideOptionsNew(TFormServices* owner, TSlmProject* project, bool fromCommand);
  void ButtonSlideClick(TObject* sender);
  // The dialog's sound chooser: a sound or video file, or a voice recording (record); true with a
  // file.
  bool ChooseSlideSound(TFormServices* owner, bool record, const std::u16string& current,
                        std::vector<std::u16string>& files);
  // The command for the menus, the tool bar and the slide list's double click. Idempotent enough
  // to be called once per program.
  static void InstallSlideOptionsCommand();
  // Runs the dialog in place of its modal run (tests); its answer is the modal result.
  std::function<bool(TSlmSlideOptionsFrame* dialog)> RunSlideOptionsHook;

  // ---- first show and start-up project -----------------------------------------------------
  // The handler of the message the window posts itself at the end of its creation: opens the
  // first project, sets the save state and starts the auto-save and notification timers.
  void OnForm1Show();
  // Opens the first project by the start-up rules; recoveryUsed tells whether a crash's recovery
  // copy was opened.
  void OpenStartupProject(bool& recoveryUsed);
  // The default template as an untitled new project; false when there is no template file (or no
  // unit to open it yet).
  bool NewProjectFromTemplate();
  // The process-wide hooks of the file panel and the project options dialog that this window
  // answers; creation fills them and destruction empties them.
  void FillWindowHooks();
  static void ClearWindowHooks();
  // Makes the window's message 5120 (posted at the end of FormCreate) run OnForm1Show once; the
  // program block calls it after creation.
  void ListenForFirstShow();
  // Teardown: a window freed before its first show stops listening.
  void StopListeningForFirstShow();
  static constexpr uint32_t kFirstShowMessageNumber = 5120;
  // Posted by a first show that reopened a crash's copy: when it arrives, the start has lived
  // through its first messages and the copy is no longer suspected of ending it.
  static uint32_t StartSettledMessage();

  // ---- program settings of the main window -------------------------------------------------
  void Load_ProgramSettings();
  void Save_ProgramSettings();
  // The window's own settings as Load_ProgramSettings read them; the panels take their sizes,
  // views and sort order from here and leave their state here when no control holds it.
  TMainSettings& MainSettings() { return mSettings; }
  // The record takes the program's and the live controls' state (absent controls leave their
  // values as they are); Save_ProgramSettings calls it once the record has taken what other
  // units changed in the settings document meanwhile.
  void CollectProgramSettings();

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
  // The projects' side data on "ProjectsExtraData" of the common data folder, made on first use;
  // SetExtraData gives another (the window takes a reference).
  TSlmProjectExtraData* ExtraData();
  void SetExtraData(TSlmProjectExtraData* data) { mExtraData = TRef<TSlmProjectExtraData>::Share(data); }
  // The window's close: FormCloseQuery, then the form's own answer, then FormClose.
  void CloseQuery(uint8_t& answer) override;
  // Ticks of the close timer since the first close waited for workers.
  int32_t CloseTicks() const { return mCloseTicks; }

  // ---- interface localisation --------------------------------------------------------------
  void LocalizeInterface();
  void LocalizeToolbars();
  void LocalizeEditMemoMenu(TMenuDesc* menu);
  void English1Click(TObject* sender);
  // The language switch of the language menu's item (its component name).
  void SwitchLanguage(const std::string& item);
  // The library units' text lookup answered from the language documents (creation installs it),
  // and its end at the window's first close, after which the units use their built-in texts.
  static void InstallWindowLanguageHooks();
  // The timeline tool bar's texts.
  struct TTimelineToolbarTexts {
    std::u16string PointsCaption, AudioKeypointsHint, OptionsHint, AddPointHint, CutPointHint;
  };
  // Seams of the localisation to parts of the window built later; each is skipped while empty.
  // The menu item of that component name takes the caption (the menus).
  std::function<void(const std::string& item, const std::u16string& caption)> MenuCaptionHook;
  // The recent-projects sub-menu's last item when it clears the list (tag -77).
  std::function<void(const std::u16string& caption)> ClearRecentCaptionHook;
  // (item, caption or nil, hint or nil) on the main window's tool bars; false when none holds it.
  std::function<bool(const std::string& item, const std::u16string* caption, const std::u16string* hint)>
      ToolItemTextHook;
  // Each existing tool bar refreshes its items' captions through its text lookup.
  std::function<void()> RefreshToolbarTextsHook;
  // The slide list fills the window.
  std::function<bool()> SlideListFillsWindowHook;
  std::function<void(const TTimelineToolbarTexts& texts)> TimelineToolbarTextsHook;
  // After a switch: the publish pop-up freed.
  std::function<void()> LanguageSwitchedHook;

  // ---- adding files as slides and replacing a slide's file ---------------------------------
  // The file panel's selected files (all its files with selectAll) go in after the last slide.
  void ButtonAddClick(TObject* sender);
  void Addallpictures1Click(TObject* sender);
  // The list's selected files, folders and the parent skipped, in list order, as slides at the
  // time (-1: at the index).
  void AddSelectedFiles(TFrameFileListHelper* list, int32_t time, bool selectAll, int32_t index);
  // Slides of the pictures and videos among the files, selected, at the time (-1: at the index);
  // sound files go to the project's music settings. False for no files.
  bool AddFilesAsSlides(int32_t time, int32_t index, const std::vector<std::u16string>& files);
  // The slide panel's question while files are dragged from the file panel: the selected files.
  void CollectDraggedFiles(std::vector<std::u16string>& list);
  // The slide's main object for the file below the root, with the project's defaults; identifier
  // receives its GUID.
  void ConvertSlide(TIniList* root, const std::u16string& fileName, std::u16string& identifier, int32_t duration);
  // The project-wide defaults of a new slide: fit mode, zoom, shadow and the default comment.
  void AssignGlobalParamsToObjects(TIniList* root);
  // The slide at the index takes the file (one pair of quotes around it removed) in place of its
  // main file; nothing for an index outside the slides.
  void ReplaceSlideFile(int32_t index, const std::u16string& fileName);
  void ReplaceObjectMainPicture(int32_t index, const std::u16string& newFile, const std::u16string& oldFile);
  // Change Image File: a file chosen for the single selected slide replaces its main file.
  void EditSlidePictureButtonClick(TObject* sender);
  void ChangeImageFile1Click(TObject* sender);
  // The slide list inserted slides at the index; commit ends with one undo state.
  void SlidesInserted(TSlides* list, int32_t index, bool commit);
  // The conversion timer's handler: the pending videos are offered for conversion.
  void OfferVideoConversion();
  // A video's slide length and whether it needs conversion: the length field when positive (at
  // least the project's default slide duration), else the play length.
  int32_t VideoSlideLength(const std::u16string& fileName, bool& needsConversion);

  // Seams of these commands to parts of the window built later, and what tests replace; each is
  // skipped while empty.
  // The project options dialog on its music page with the sound files added.
  std::function<void(const std::vector<std::u16string>& sounds)> OpenProjectOptionsWithSounds;

  // ---- project options -------------------------------------------------------------------------
  // The dialog for the current project over the services (the window's when nil), with sounds
  // added and a sound to select on the Music page; OK marks the project modified. The dialog's
  // answer (1 OK, 0 cancel).
  int32_t ShowProjectOptions(TFormServices* services, const std::vector<std::u16string>* sounds,
                             const std::u16string& soundToSelect);
  void ButtonOptionsClick(TObject* sender);
  // The Music page first, with the files added, or with the sound selected.
  void OpenProjectOptionsWithSoundFiles(const std::vector<std::u16string>& sounds);
  void OpenProjectOptionsAtSound(TObject* sender, const std::u16string& soundFile);
  // The preview pane's sharpening, when there is a pane.
  void SetPreviewSharpening(float amount);
  // The command for the menu and the tool bar ("ButtonOptionsClick").
  static void InstallProjectOptionsCommand();
  // The default text comment of a new slide from its lines, in the project's comment style.
  std::function<void(TIniList* root, const std::vector<std::u16string>& lines)> AddDefaultTextComment;
  // Converted videos take the places of their sources in the slides (pairs by position): the
  // waiting video objects (or their clips) that use a source take its converted file; changed slides
  // are renamed after their main picture and committed as one undo state. Nothing changes and
  // nothing is committed when no waiting object uses a source.
  void ApplyConvertedVideoPairs(const std::vector<std::u16string>& sources, const std::vector<std::u16string>& converted);
  // Tests replace the routine above here (skipped while empty).
  std::function<void(const std::vector<std::u16string>& sources, const std::vector<std::u16string>& converted)>
      ApplyConvertedVideos;
  // The Change Image File dialog: the filter and the initial file in; true with the chosen file.
  std::function<bool(const std::u16string& filter, std::u16string& fileName)> ChooseSlideFile;
  // Shows the convert question modally over the window; its modal result.
  std::function<int32_t(TFormAskConvertVideo* form)> ShowConvertQuestion;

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
  // Whether a handler of the command table runs anything: the window's own or an installed one.
  static bool HasMenuCommand(std::string_view handler);
  // The item (and its tag) whose command runs now; empty outside a command. The sender of the
  // handlers is the item's menu.
  const TMenuCommand* RunningMenuCommand() const { return mRunningCommand; }
  // Shows the pop-up menu by name at the screen point after its opening rules; false for an
  // unknown menu or one that could not show.
  bool PopupMenuAt(const std::string& name, const TPoint& screen);
  // The file menu's shown items go into a file's shell menu numbered from next on (at most last);
  // next moves past them. A merged number runs its item's command (false for another number).
  void MergeFileMenu(TMenuDesc* menu, int32_t& next, int32_t last);
  bool RunMergedFileMenuCommand(int32_t command);
  // The window's own commands.
  void Exit1Click(TObject* sender);
  // Sort mode of the file panel by the item (name 0, extension 1, size 2, date 3).
  void Name1Click(TObject* sender);
  void Enablebacksorting1Click(TObject* sender);
  void SelectAll1Click(TObject* sender);

  // ---- objects and animation editor (Unit1Objects.cpp) --------------------------------------
  // Opens the objects editor modally on the current slide; nothing without slides or with no valid
  // current slide.
  void ButtonObjectsClick(TObject* sender);
  // Set while the objects editor is open (the preview pane does not start meanwhile).
  bool EditingObjects() const { return mEditingObjects; }
  // What the editor's bottom-left tool bar items and its outside-editor command run: creation fills
  // them with RunToolCommand (the editor's services own the dialogs) and EditFileOutside; nothing
  // happens while empty.
  std::function<void(TFrameControl* control, TFormServices* services, const std::u16string& item)>
      ObjectsToolbarItemHook;
  std::function<void(const std::u16string& fileName)> ObjectsEditFileHook;
  // Installs the command for the menus and the window's command hook (creation calls it).
  static void InstallObjectsEditorCommand();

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
  // The menu handlers around them: the hand-over; the settings dialog on the page chosen last, and
  // on its templates page.
  void CreateDVDdisc1Click(TObject* sender);
  void ProgramSettings1Click(TObject* sender);
  void Managetemplates1Click(TObject* sender);
  void CreateBackupBtn1Click(TObject* sender);
  void Whatsnew1Click(TObject* sender);
  void Index1Click(TObject* sender);
  // The renamed files the user chose (the caller owns the document); nil for none.
  TIniFile* ShowMissingFiles(const std::vector<std::u16string>& files, bool allowReplace);
  // The project holds changes not saved yet (the program state's flag, set by MarkModified).
  static bool IsModified();
  // Sets TimerAutoSave from ":Main:sav_autosave:0" and ":Main:sav_autosaveminutes:7" (never faster
  // than a minute) and binds its handler.
  void RestartAutoSaveTimer();
  // Stops the preview pane's playback first, as every command that acts on the project does.
  void StopPreviewPane();
  // The save question with Save, Don't Save (when asked for) and Cancel: the index of the answer.
  int32_t AskSaveQuestion(bool withDontSave);

  // Seams of the commands above to parts of the window built later; each is skipped while empty.
  std::function<void(bool enabled)> SaveProjectItemHook;  // the tool-bar item "saveproject"
  // The program settings dialog, shown modally on the page; true on OK. toolbarsChanged: the
  // dialog reported a changed tool-bar layout.
  std::function<bool(int32_t startPage, bool& toolbarsChanged)> ProgramSettingsDialogHook;
  // Before the dialog: the timeline's audio-keypoint mode into the settings.
  std::function<void()> StoreTimelineSettingsHook;
  // After OK: the slide view and slide panel re-read their settings; the keypoint mode and panel.
  std::function<void()> ApplyProgramSettingsHook;
  // The user's tool-bar layout again after a cancelled dialog that changed it.
  std::function<void()> ReloadToolbarsHook;
  // The program settings dialog over the window, placed as ":Forms:Preferences" says; true on OK.
  // The page shown last becomes the start page.
  bool RunPreferencesDialog(int32_t startPage, bool& toolbarsChanged);
  // The project backed up into a zip file.
  std::function<void()> BackupProjectHook;
  // Set while a long command runs: auto-save waits.
  bool Busy = false;
  // The settings dialog's start page (4 tool bars, 6 templates); the commands set it before.
  int32_t SettingsStartPage = 0;
  // The maker's pages; settings ":Main:sav_whatsnew_url" and ":Main:sav_help_url" replace them.
  static constexpr const char16_t* kWhatsNewAddress = u"https://slidemill.example.org/whatsnew";
  static constexpr const char16_t* kHelpAddress = u"https://slidemill.example.org/help";

  // What this concern reaches outside the window; tests replace them.
  // Stops the preview pane's playback (the pane's own stop when empty).
  std::function<void()> StopPreviewPlayback;
  // Starts a program with its argument vector, not waited for; false when it did not start.
  std::function<bool(const std::vector<std::u16string>& args)> RunOutsideProgram;
  // Opens an address or document through the desktop's allow-list.
  std::function<void(const std::u16string& target)> OpenThroughShell;
  // A frame message box: the index of the button pressed, cancelIndex when closed otherwise.
  std::function<int32_t(const std::u16string& text, const std::u16string& caption,
                        const std::vector<std::u16string>& buttons, uint8_t icon, int32_t defaultIndex,
                        int32_t cancelIndex)>
      MessageDlg;
  // The Save command (SaveProject when empty); true when the project file was written.
  std::function<bool()> SaveCommand;
  // Whether the window is the active one (the form's own answer when empty).
  std::function<bool()> IsActiveWindow;

  // ---- main window tool bars and tool-bar commands -----------------------------------------
  // The three hosts (top, buttons, status bar) and the six bars, filled from the user's
  // "Toolbar.ini"; creation calls it once.
  void BuildMainToolbars();
  // The bars again from a layout document (nothing for nil): texts, tab strip, slide counter,
  // drive, save item, then the bars.
  void ReloadToolbars(TIniFile* layout);
  // The item-click handler of the four tool bars.
  void ToolItemClick(TToolBarHelper* bar, int32_t index);
  // Runs the command of the named item (names compared ignoring case); services own the dialogs
  // it opens (nil: the window's). False when the name has no command or the command did not run.
  bool RunToolCommand(TFrameControl* item, TFormServices* services, const std::u16string& name);
  // Fills the six bars from the layout document's sections named as the bars.
  void LoadToolbarLayout(TIniFile* layout);
  // Spacing of the top bars, the open button's drop-down part and the folder tree for the mode.
  void ApplyInteractionMode(bool touch);
  // The program settings dialog on its tool-bar page.
  void Customizetoolbar1Click(TObject* sender);
  // A press on PanelTop or PanelButtons (screen point): the right button opens PopupMenuToolbar.
  void ToolPanelMouseDown(TMouseButton button, const TPoint& screen);
  // Runs a command of the command table by its handler's name: the installed one, else the
  // window's own, else the main command hook; true when one ran.
  bool RunCommandHandler(const std::string& handler);
  TToolBarStore* ToolbarStore() const { return mToolbarStore; }
  TToolControlHelper* ToolControlHelper() const { return mToolControls; }
  TToolEventHandler* ToolEventHandler() const { return mToolEvents; }
  TVirtDrawBox* TopToolsBox() const { return mTopTools; }
  TVirtDrawBox* ButtonToolsBox() const { return mButtonTools; }
  TVirtDrawBox* StatusToolsBox() const { return mStatusTools; }
  // Set by a left press on a tool-bar item, cleared as the video pop-up opens or by its choice.
  bool PublishClickMark() const { return mPublishClickMark; }
  void SetPublishClickMark(bool on) { mPublishClickMark = on; }
  // The services of the tool command running now (nil outside one).
  TFormServices* ToolCommandServices() const { return mToolCommandServices; }
  // The text of the tool-bar comment field ("textcomment"); empty without one.
  std::u16string ToolCommentText() const;
  // The sink of the status texts and captions: sets the item's caption (skipped when no bar has it).
  void SetToolItemText(const std::u16string& item, const std::u16string& text);
  // Seams of the full-window slide list's zoom (the size slider there): read and set in scaled
  // pixels; each skipped while empty.
  std::function<int32_t()> SlideListZoomHook;
  std::function<void(int32_t zoom)> SetSlideListZoomHook;
  // The window messages the tool items post: the video, slide-sound and recent-projects pop-ups.
  static constexpr uint32_t kPublishPopupMessageNumber = 1281;
  static constexpr uint32_t kSoundPopupMessageNumber = 1282;
  static constexpr uint32_t kRecentPopupMessageNumber = 1283;

  // ---- panels, views and layout (Unit1Layout.cpp) ------------------------------------------
  // Runs the window's own command of the panels, the status texts and the recent projects by
  // its name (see MainCommandHook); false for another name.
  bool RunViewCommand(const std::string& command);
  // Puts RunViewCommand in front of whatever MainCommandHook held, and installs the menu
  // commands and openings of these concerns. Idempotent; called before the window is created.
  static void InstallViewCommands();
  // The window's own bindings of these concerns (BuildPanels), and their end (FormDestroy).
  void AttachViews();
  void DetachViews();
  // The vertical splitter between the left panel and the preview; nil before the panels.
  TPanel* SplitterV2() const { return mSplitterV2; }
  // The screen rectangle of a tool-bar item; false when the bars do not hold it.
  std::function<bool(const std::string& item, TRect& screen)> ToolItemRectHook;
  // Timeline (true) or slide list view: the view flag, the timeline tool bar, the file panel's
  // table mode and the bottom panel's height stored for that view.
  void SetView(bool timeline);
  bool TimelineViewActive() const;
  // The tab strip's change: 0 the slide list, 1 the timeline.
  void TabChanged();
  void TimelineViewClick(TObject* sender);
  void SlideList1Click(TObject* sender);
  void FileView_ChangeView1Execute(TObject* sender);
  void SlideView_ChangeView1Execute(TObject* sender);
  void Showtree1Click(TObject* sender);
  void InteractionModeChanged();
  // The bottom panel's height, keeping 70 scaled pixels above the splitter.
  void SetBottomHeight(int32_t height);
  // The slide panel's own height requests: at least 140 scaled pixels, an unchanged height ignored.
  void SetBottomHeightFromPanel(int32_t height, bool repaint);
  // The client height of the centre between the top bars and the bottom bars.
  int32_t CenterHeight() const;
  // The full-screen file view, modal (Unit1FileView.cpp): it starts from the file panel's list and
  // marks, adds its selected files as slides, keeps the file menu's shortcuts, and gives the panel
  // its folder, entries and selection when it closes.
  void ShowFullFileView();
  // The view's list while it is open, else nil.
  TFrameFileListHelper* FullFileViewList() const;
  // A key the view's list left: Space views the selected picture (the slide preview with the slide
  // panel focused), the file menu's shortcuts run its commands; true when taken.
  bool FullFileViewKey(TFileScreenView* view, uint8_t modifiers, uint16_t key);
  // Runs the view in place of its modal run (tests); empty: the modal run.
  std::function<void(TFileScreenView* view)> RunFullFileViewHook;
  void ShowFullSlideView();
  void SetFullSlideView(bool on);
  bool FullSlideView() const { return mFullSlideView; }
  // +1 zooms in, anything else out.
  void ZoomSlidePanel(int32_t direction);
  // The full-window slide list's item size, kept within its limits (the tool bar's slider).
  void SetFullSlideZoom(int32_t zoom);
  // The full-window slide list's item size (scaled pixels).
  int32_t FullSlideZoom() const { return mFullSlideZoom; }
  // The vertical splitter may move the file panel's edge to the new width.
  bool SplitterV2CanResize(int32_t newWidth) const;
  void PanelBottomResize();
  void BarResize();
  void LayoutTabs();
  void LayoutLeftBottom();
  // Enables or disables the window's panels, bars and main menu around a long operation.
  void EnableMainWindow(bool on);
  // Whether the preview pane may start playing.
  bool PreviewAllowed(TFrameSlmPreview* preview);
  void OnFileViewChangeFolder();
  // The first show only: the window becomes the active one.
  void FormShow();
  // A wheel message the window received: the slide panel, when it is the active control, takes
  // it as one step; any other active control gets the message and its answer is returned. False
  // when nothing took it (no active control, or a wheel that came back up from the one routed to).
  bool RouteMouseWheel(uintptr_t wParam, intptr_t lParam, intptr_t& result);

  // ---- status texts, selection display and window caption (Unit1Status.cpp) ----------------
  void UpdateSelectionInfo(bool fromMouse);
  void Show_IndOfSlide();
  // Full duration and duration in ms; -1 clears.
  void ShowDurations(int32_t full, int32_t duration);
  void TimerNotifyTimer(TObject* sender);
  void ImageSizeReady(int32_t width, int32_t height, int32_t lengthMs);
  void ReportProgress(int32_t stage, int32_t done, int32_t total);
  void UpdateSlideMenuStates();
  // Item texts of the slide table: column 0 the name (or the file with asFile), column 1 the size.
  void OnGetSlideItemText(int32_t index, int32_t column, std::u16string& text, bool asFile);
  void GetProgramCaption(std::u16string& text);
  // The text as the caption, or the program caption when it is empty.
  void UpdateWindowCaption(const std::u16string& text = std::u16string());
  static void GetProjNameFromFN(const std::u16string& fileName, std::u16string& name);
  static void GetTextFromSize(std::u16string& text, int64_t size);
  // Whole seconds (minutes:seconds from a minute on), "." and one to three digits of the ms.
  static std::u16string SecondsText(int32_t ms);
  // The last status text an item was given (the tool bars show it where they hold the item).
  static std::u16string StatusText(const std::u16string& item);
  // Set by each tick of the notification timer.
  bool NotificationFlag = false;

  // ---- recent projects and project templates menus (Unit1Recent.cpp) -----------------------
  void BuildRecentProjectsMenu();
  void FillRecentMenu(TMenuDesc* menu);
  void ClearRecentList();
  // Opens the entry of the recent list at the 1-based tag.
  void ReOpenLstItemClick(int32_t tag);
  void AddItemToRecentLst(const std::u16string& fileName);
  // The recent pop-up at the lower-left corner of a tool control's screen rectangle; a speed button
  // shows pressed while the pop-up is open (nil: no control to press).
  void ShowRecentPopup(TFrameControl* control, const TRect& screen);
  // The recent pop-up menu; nil before its first use.
  TMenuDesc* RecentPopup() const { return mRecentPopup; }
  void Templates1Click();
  void None1Click(const std::u16string& templateName);
  void OpenTemplateProject(const std::u16string& fileName, bool noQuestion);
  void AddTemplateEx();

  // ---- text comment, audio, voice and video-conversion commands (Unit1Comments.cpp) ---------
  // The comment editor over the selected slides; after OK the slides are marked changed, one undo
  // state is committed and the project is marked modified. Nothing without a selected slide.
  void EditSlideCommentButtonClick(TObject* sender);
  // The tool-bar comment field changed: the text is the first comment line of every selected slide.
  void SetCommentOfSelectedSlides(const std::u16string& text);
  // The "Audio Comment" sub-menus of PopupMenu2 and of the Slide menu as they open.
  void AudioCommentClick(TObject* sender);
  void AudioComment2Click(TObject* sender);
  // The timeline's audio pop-up: items prepared for the clip and track under the mouse, then shown.
  void ShowAudioPopup(TObject* sender, int32_t x, int32_t y, bool clipHit, int32_t track, int32_t clip);
  // An item of the audio pop-up (or its actions) by its name.
  void AudioPopupMenuClick(const std::string& item);
  // The track index and clip file the audio pop-up remembered as it opened.
  int32_t AudioPopupTrack() const { return mAudioPopupTrack; }
  const std::u16string& AudioPopupClipFile() const { return mAudioPopupClipFile; }
  void Fitallslidestomusic1Click(TObject* sender);
  void ExportsoundtracktoMPfile1Click(TObject* sender);
  // The timeline tool bar's tools request: drops requests within 300 ms of the last opening.
  void ShowToolsPopup(const TPoint& point);
  // The next free "Comment" file name for a voice recording of the project.
  static void NextVoiceCommentName(TSlmProject* project, std::u16string& fileName);
  // The voice recorder over the owner (the window when nil); fileName is the recorded file after
  // OK and empty after Cancel.
  void RecordVoiceComment(TFormServices* owner, std::u16string& fileName);
  void ConvertVideoClip1Click(TObject* sender);
  void ConvertVideoClip2Click(TObject* sender);
  // A finished conversion (code 1 with its TConvertFileInfo) of the conversion monitor.
  void HandleConvertEvent(TObject* sender, int32_t code, void* data);
  // The window follows the conversion monitor's finished conversions (the program calls it after
  // creation), and stops before teardown.
  void ListenForConversions();
  void StopListeningForConversions();
  // The slide panel's audio, tools and transition requests and the tool bar's sound-button
  // message reach these commands (the window's creation binds them once).
  void AttachCommentAndSoundEvents();
  // The tool bars' keys reach the window's shortcuts; the text-comment box keeps its editing keys.
  void HookToolBarKeys();
  // The length of the timeline's sound track in ms; 0 without one.
  int32_t SoundTrackLength();
  // Puts these commands into the menus' command table and the window's command hook. Idempotent.
  static void InstallCommentAndSoundCommands();

  // What these commands reach outside the window; tests replace them (empty: the real one).
  // The sound track's length (the timeline's sound tracks when empty).
  std::function<int32_t()> SoundTrackLengthHook;
  // The comment editor (EditCommentLinesDialog when empty).
  std::function<bool(TFormServices* owner, TSlmProject* project)> CommentDialogHook;
  // The voice recorder: true on OK with the file name (ShowVoiceRecorder when empty).
  std::function<bool(TFormServices* owner, std::u16string& fileName)> VoiceRecorderHook;
  // The timeline's audio command (the slide panel's hook when empty).
  std::function<void(int32_t code)> AudioCommandHook;
  // A pop-up menu by name at a screen point (PopupMenuAt when empty).
  std::function<void(const std::string& menu, const TPoint& screen)> OpenPopupHook;
  // The common clock in ms (the foundation's when empty).
  std::function<uint32_t()> TickCountHook;

  // ---- timeline points and the slide's own sound (Unit1Points.cpp) ----------------------------
  // Every point command does nothing outside the timeline view; a change ends with one commit.
  void AddPoint();
  void ButtonAddPointClick(TObject* sender);
  void ButtonAddPointMouseDown(TObject* sender);
  void ButtonRemovePointClick(TObject* sender);
  void Arrangepoints1Click(TObject* sender);
  void ArrangeSelectedPoints1Click(TObject* sender);
  void ShiftPoints1Click(TObject* sender);
  // Moves the points as ShiftPoints1Click does; false when nothing moved.
  bool ShiftPoints(int32_t delta);
  void CutAllPoints1Click(TObject* sender);
  void LastSlideAsEndOfAudioClick(TObject* sender);
  // The values the slide list shows and the user's edits of them (ms).
  int32_t OnSlideViewGetSlideDuration(int32_t index);
  int32_t OnSlideViewGetSlideEffectDuration(int32_t index);
  void OnSlideViewTimeChanged(int32_t index, int32_t ms);
  void OnSlideViewEffectTimeChanged(int32_t index, int32_t ms);
  void OnShowSlideEffect();
  // The item's tag: 1 add or replace, 2 remove, 3 record.
  void ReplaceSoundFile1Click(int32_t tag);
  void CustomizeSoundItemClick(TObject* sender);
  void Unlinkaudioclips1Click(TObject* sender);
  // The tool bar's sound button's message: the slide's sound pop-up under the item.
  void ShowSoundPopup();
  // minutes ":" seconds, each at least two digits; "00:00" for 0 ms or less.
  static std::u16string SoundDurationText(int32_t ms);
  // The text the sound pop-up's duration item shows.
  const std::u16string& SoundDurationItemText() const { return mSoundDurationText; }
  static void InstallPointCommands();

  // Seams of these commands; each is skipped (or the real one runs) while empty.
  // The shift amount asked from the user; 0 for none.
  std::function<int32_t()> AskShiftAmountHook;
  // The sound-file dialog: the start file or folder in, true with the chosen file.
  std::function<bool(std::u16string& fileName)> ChooseSoundFileHook;
  // The slide options dialog; the project options dialog on its music page with the file.
  std::function<void()> SlideOptionsHook;
  std::function<void(const std::u16string& soundFile)> MusicOptionsHook;

 protected:
  ~TForm1() override = default;

 private:
  // Each concern keeps its own state in its own block below.

  // creation, events and teardown
  friend class TFormProjectHandler;
  TSlmProject* mProject = nullptr;
  bool mCreated = false;
  bool mTracking = false;
  bool mTouchMode = false;
  bool mPublishEnabled = false;
  bool mShowTreeChecked = true;
  TPanel* mPanelTop = nullptr;
  TPanel* mPanelLeft = nullptr;
  TPanel* mPanelFiles = nullptr;
  TPanel* mPanelPreview = nullptr;
  TPanel* mSplitterH = nullptr;
  TPanel* mPanelTimelineBar = nullptr;
  TPanel* mPanelBottom = nullptr;
  TPanel* mPanelButtons = nullptr;
  TPanel* mBar = nullptr;
  TVirtDrawBox* mFileBox = nullptr;
  TFrameFileTreeHelper* mFileTree = nullptr;
  TSLMFileViewManager* mFileMarks = nullptr;
  TVirtDrawBox* mPreviewBox = nullptr;
  TFrameSlmPreview* mPreview = nullptr;
  TNewSlidePanel* mSlidePanel = nullptr;
  ITimelineToolbar* mTimelineToolbar = nullptr;
  TMyAlphaButton* mFullWindowButton = nullptr;
  TUnderTabs* mTabs = nullptr;
  TGetImageSizeThread* mImageSizeThread = nullptr;
  TFormProjectHandler* mProjectHandler = nullptr;
  TSlmRecoveryProject* mRecovery = nullptr;
  TCacheConvertor* mConvertCache = nullptr;
  TTabletModeMonitor* mTabletMonitor = nullptr;
  TCustomTimer* mTimerNotify = nullptr;
  TCustomTimer* mTimerClose = nullptr;
  TCustomTimer* mTxtCommentTimer = nullptr;
  TCustomTimer* mTimerAutoSave = nullptr;
  TCustomTimer* mConversionTimer = nullptr;
  // The file list a context menu was opened on (nil when none is open).
  TObject* mMenuList = nullptr;
  TPanel* mClient = nullptr;
  // Held while open; the selection events of the file panel wait for it to close.
  TCommonWinPopupMenu* mFileMenu = nullptr;
  std::function<void(TFrameFileTreeHelper* pane, bool settling)> mDetachedSelection;
  void FileMenuClosed();
  TVclFormServices* mFormServices = nullptr;
  void BuildClientPanel();
  // Sizes the hosted box (and its frame control) to the panel.
  void FitHosted(TCustomControl* host);
  void ChooseStartFolder();
  // The project's time position goes to the position and the pane follows.
  void PreviewToStart(int32_t position);
  // The window sees the keys of its panels first: FormKeyDown, then the shortcuts.
  std::vector<std::pair<HWND, uintptr_t>> mKeyHooks;
  void HookKeys(HWND window);
  void UnhookKeys();

  // objects and animation editor
  bool mEditingObjects = false;

  // first show and start-up project
  bool mFirstShown = false;
  bool mFirstShowListening = false;
  void FirstShowMessage(HWND window, TMessage& message, bool& handled);

  // slide and file commands
  // The files monitor of outside edits, made on first use (shared: its type stays unknown here).
  std::shared_ptr<kvfilesmonitor::TFilesMonitor> mFilesMonitor;
  void FreeFilesMonitor();
  void RotateFiles(const std::vector<std::u16string>& files, int32_t direction);
  void EditStyle(int32_t mode);
  // The Create Style form of the program (made on first use and kept), shown modally.
  bool RunStyleWizard(TStyleWizardRequest& request);
  // The style by its identifier in that form's user storage; false without one.
  bool FindStoredStyle(const std::u16string& styleGuid, TStyleFacts& facts);
  void SaveStyleIndex();

  // program settings
  TMainSettings mSettings;
  // The record as the document last gave or took it: what changed since in the document alone
  // is written as the document holds it.
  TMainSettings mSettingsAsRead;

  // project file commands and closing
  TRef<TSlmProjectExtraData> mExtraData;
  int32_t mCloseTicks = 0;
  // Set while one save runs, so that it asks the re-save question at most once.
  bool mResaveAsked = false;
  bool SaveQuestionGoesOn();
  // A status bar item's text, told to the status bar's hook.
  void SetStatusText(const std::u16string& item, const std::u16string& text);

  // interface localisation

  // menus
  std::shared_ptr<TMainMenus> mMenus;
  TMainMenuBar* mMenuBar = nullptr;
  TMenuParts* mMenuParts = nullptr;
  const TMenuCommand* mRunningCommand = nullptr;
  bool mKeyPreview = false;
  bool mSwallowChar = false;
  bool mSwallowAltUp = false;
  std::vector<std::pair<HWND, uintptr_t>> mSwallowHooks;
  std::vector<std::pair<int32_t, std::string>> mMergedCommands;
  void BuildMenuBar();
  void LinkMenuPanels();
  // What the window's pop-up menus open over.
  TFrameControl* PopupOwner();
  // The first item of the menu or its sub-menus with the shortcut word; empty for none.
  static std::string FindMenuShortcut(TMenuDesc* menu, uint16_t word);
  void MenuKeyPreview(HWND window, TMessage& message, bool& handled);
  bool RouteShortcut(uint16_t key, TShiftState shift);
  void ShortcutTaken(TShiftState shift);
  // True when the message is the character or Alt release of a shortcut just taken.
  bool SwallowKeyMessage(uint32_t message, uintptr_t key);

  // undo, modified state, auto-save and outside programs
  std::u16string mOutputProfileKey;  // the output profile last set ("" none)

  // tool bars
  friend class TToolEventHandler;
  TVirtDrawBox* mTopTools = nullptr;
  TVirtDrawBox* mButtonTools = nullptr;
  TVirtDrawBox* mStatusTools = nullptr;
  TToolBarStore* mToolbarStore = nullptr;
  TToolControlHelper* mToolControls = nullptr;
  TToolEventHandler* mToolEvents = nullptr;
  TFormServices* mToolCommandServices = nullptr;
  bool mPublishClickMark = false;
  TVirtDrawBox* MakeToolsBox(TPanel* panel);
  void FitToolsBox(TPanel* panel);
  void FreeMainToolbars();

  // panels, views and layout
  TFileScreenView* mFileScreenView = nullptr;
  bool mFullSlideView = false;
  int32_t mFullSlideZoom = 0;
  bool mViewApplied = false;
  bool mShownOnce = false;
  bool mWheelRouting = false;
  // The splitter under the mouse: the drag's start (screen y) and the height it started from.
  TPanel* mSplitterV2 = nullptr;
  bool mSplitterDrag = false;
  bool mSplitterVDrag = false;
  int32_t mSplitterDragY = 0;
  int32_t mSplitterDragHeight = 0;
  void ApplyStoredView();
  void BindSplitter();

  // status texts
  int32_t mShownFull = -1;
  int32_t mShownDuration = -1;

  // recent projects and templates
  TMenuDesc* mRecentPopup = nullptr;
  TEventHandler* mRecentChoices = nullptr;
  TEventHandler* mTemplateChoices = nullptr;
  void FreeRecentMenus();

  // text comment, audio and voice commands
  int32_t mAudioPopupTrack = -1;
  std::u16string mAudioPopupClipFile;
  uint32_t mToolsPopupTime = 0;
  uint32_t mSoundPopupTime = 0;
  std::u16string mSoundDurationText;
  uint32_t NowTicks();
  bool mConvertListening = false;
};

// The timeline's scroll mode for the stored ":Options:SynchScroll" (0 -> 0, 1 -> 2, 2 -> 1).
int32_t TimelineScrollMode(int32_t stored);
// The file panel's mask: pictures and videos, then sound after ";".
std::u16string FilePanelMask();

}  // namespace slm
