// The main window's creation and teardown: the order in which it binds the lower libraries to
// itself, builds its panels and reads the program settings, and frees what it made.
#include "editor/app/main/Unit1.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/main/FormProjectHandler.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/controls/cursors/EditorCursors.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/menus/winExplorerMenu.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/controls/vcl/MyAlphaButton.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropListCfg.h"
#include "editor/styles/wizard/vclStyleWizard.h"
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "editor/timeline/templates/GetImageSizeThread.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/vclApplication.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheConvertor.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/video/winClipprobe.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/system/SysObj.h"
#include "toolkit/system/kvTabletUtils.h"

namespace slm {

namespace p = platform;

// The message the window posts to itself at the end of its creation: the first show (the program
// block has the window listen for it).
constexpr p::UINT kFirstShowMessage = 5120;
// The tool item "publish" posts it: the video pop-up opens beside the item.
constexpr p::UINT kPublishPopupMessage = TForm1::kPublishPopupMessageNumber;

namespace {

// The video extensions the file panel shows besides pictures and sound.
constexpr char16_t kFilePanelVideoExtensions[] =
    u"avi mpg mpeg mpe mp2 mov mp4 mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v";

TCustomTimer* MakeCreationTimer(int32_t interval) {
  TTimerCreator create = GetTimerCreator();
  if (!create) return nullptr;
  TCustomTimer* timer = create();
  timer->SetEnabled(false);
  timer->SetInterval(interval);
  return timer;
}

void FreeCreationTimer(TCustomTimer*& timer) {
  if (!timer) return;
  timer->SetEnabled(false);
  timer->SetOnTimer(nullptr);
  timer->Free();
  timer = nullptr;
}

// Made twice before giving up; the caller goes on either way.
void MakeFolderTwice(const std::u16string& folder) {
  if (DirectoryExistsW(folder)) return;
  if (!ForceDirectoriesW(folder)) ForceDirectoriesW(folder);
}

std::u16string CreationSettingText(const char16_t* path) { return GetSlmProgram()->GetString(path); }

TPanel* MakeCreationPanel(TCustomControl* parent, TAlign align, int32_t width, int32_t height) {
  TPanel* panel = New<TPanel>();
  panel->SetBounds(0, 0, width, height);
  panel->SetAlign(align);
  panel->CreateIn(parent);
  return panel;
}

}  // namespace

// The tree control of the window's file panel (nil while no main window exists).
TFrameFileTreeHelper* MainFileTree = nullptr;
// The window's crash-recovery object (one per editor).
TSlmRecoveryProject* MainRecovery = nullptr;

TForm1::TForm1() {
  mTimerNotify = MakeCreationTimer(100);
  mTimerClose = MakeCreationTimer(60);
  mTxtCommentTimer = MakeCreationTimer(100);
  mTimerAutoSave = MakeCreationTimer(60000);
}

TSlmProject* TForm1::GetProject() { return mProject; }

TPanel* TForm1::ClientPanel() const { return mClient; }

void TForm1::FormCreate() {
  try {
    InstallWindowLanguageHooks();
    InitForm();
    SetNewProjectDefaults(mProject, true);
    BuildPanels();
    LocalizeInterface();
    FinishCreate();
    if (Handle()) {
      const uintptr_t id = p::AddWindowHook(Handle(), [this](HWND, p::UINT message, p::WPARAM, p::LPARAM, p::LRESULT& result) {
        if (message == StartSettledMessage()) {
          if (mRecovery != nullptr && mProject != nullptr) mRecovery->Settle(mProject->GetIniFile());
        } else if (message == kPublishPopupMessage) {
          ShowPublishPopup();
        } else {
          return false;
        }
        result = 0;
        return true;
      });
      if (id) mKeyHooks.emplace_back(Handle(), id);
      p::PostMessage(Handle(), kFirstShowMessage, 0, 0);
    }
    mCreated = true;
    if (MainWindowCreatedHook) MainWindowCreatedHook(this);
    FormResize();
    if (mProject) ProjectEvents()->FireFrom(mProject, kProjectReplaced, nullptr);
  } catch (...) {
    // The window shows with whatever was built.
  }
}

void TForm1::InitForm() {
  TSlmProgram* program = GetSlmProgram();
  TEditorProgramState& state = EditorProgramState();
  // Its own taskbar button; the error mode is the system's here; a fresh random seed.
  SetShowInTaskbar(true);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  RegisterEditorCursors();
  // The interaction mode, then tracking.
  if (TabletModeMonitorCreator) {
    try {
      mTabletMonitor = TabletModeMonitorCreator();
    } catch (...) {
      mTabletMonitor = nullptr;
    }
  }
  if (mTabletMonitor) {
    mTabletMonitor->OnChange = [this](TTabletModeMonitor* sender) {
      mTouchMode = sender->IsTabletMode();
      RunMainCommand(this, "InteractionModeChanged");
    };
    mTouchMode = mTabletMonitor->IsTabletMode();
  }
  mTracking = true;
  // The process-wide hooks.
  ProjectModifiedHook = [this] { MarkModified(); };
  ShowSlideIndexHook = [this] { RunMainCommand(this, "Show_IndOfSlide"); };
  BeforeObjectsEditorHook = [this] { CloseMiniPlayer(); };
  AfterObjectsEditorHook = [this] { RestoreMiniPlayer(); };
  AddFilesAsSlidesHook = [this](TForm1*, const std::vector<std::u16string>& files) {
    AddFilesAsSlides(-1, mProject ? mProject->GetSlides()->GetCount() : 0, files);
  };
  SlidesInsertedHook = [this](TForm1*, int32_t index, bool commit) {
    if (mProject) SlidesInserted(mProject->GetSlides(), index, commit);
  };
  SetMenuHintHook([this](const std::u16string& hint) {
    EditorProgramState().StatusItems[u"hint"] = hint;
    if (StatusItemHook) StatusItemHook(this, u"hint", hint);
  });
  InstallDocumentSeams();
  FillWindowHooks();
  // Form services and the crash-recovery object.
  if (!Services()) mFormServices = New<TVclFormServices>(this);
  // The project writes its copy through the process's recovery object: it is this one.
  mRecovery = New<TSlmRecoveryProject>(program->RecoveryFolder);
  mRecovery->AddRef();
  SetRecoveryProject(mRecovery);
  MainRecovery = mRecovery;
  // Progress reports of the program settings.
  ProgramProgressHook = [this](const std::u16string& text, int32_t percent) { OnProgramProgress(text, percent); };
  ReportProgressHook = [this](int32_t stage, int32_t done, int32_t total) {
    (void)stage, (void)done, (void)total;
    RunMainCommand(this, "ReportProgress");
  };
  state.ProgressShown = false;
  // The menu bar comes first at the top of the client area.
  BuildClientPanel();
  CreateMenus();
  // The settings, and the caption they give.
  Load_ProgramSettings();
  SetCaption(program->FullProductText);
  // A fresh program state.
  program->OpenProjectFile.clear();
  state.Modified = false;
  state.SaveNotCancelled = true;
  state.MultiSlide = false;
  state.SelectedSlides = 0;
  // The player and the stub published programs start from.
  state.PlayerPath = program->ProgramFolder + u"/SlmViewer5";
  const std::u16string stub = program->ProgramFolder + u"/PCExecutable.dat";
  state.StubPath = FileExistsW(stub) ? stub : state.PlayerPath;
  // The per-user folders, the picture cache, music lengths and the side data's folder.
  for (const char16_t* name : {u"/ConvertedImages", u"/MusicTimes", u"/RecoveredProjects"})
    MakeFolderTwice(program->UserFolder + name);
  mConvertCache = New<TCacheConvertor>(program->UserFolder + u"/ConvertedImages");
  SetMusicTimesFolder(program->UserFolder + u"/MusicTimes");
  MakeFolderTwice(program->AllUsersFolder + u"/ProjectsExtraData");
  program->NavBarFolder = program->SharedDataFolder + u"/NavBar";
  // The templates folder and its menu.
  if (CreationSettingText(u":Main:TemplatesFolder").empty())
    program->SetString(u":Main:TemplatesFolder", GetDocumentsFolder(false, true) + u"Photavia/Templates");
  RunMainCommand(this, "Templates1Click");
  // Button styles.
  state.DefaultButtonStyle = u"aqua";
  state.ButtonStyle = u"aqua";
  state.ButtonStyles.clear();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(WideToUTF8(program->ButtonsFolder), error))
    if (entry.is_directory(error)) state.ButtonStyles.push_back(UTF8ToWide(entry.path().filename().string()));
  std::sort(state.ButtonStyles.begin(), state.ButtonStyles.end());
  ButtonStyleNamesHook = [] { return EditorProgramState().ButtonStyles; };
  // The tool-bar layout, copied once.
  CopyDefaultToolbar(program->DefaultToolbarFile, program->ToolbarFile);
  // The video-making program, when installed.
  state.ReelsmithFolder = program->ParentFolder + u"Reelsmith";
  state.ReelsmithProgram = state.ReelsmithFolder + u"/Reelsmith";
  if (!FileExistsW(state.ReelsmithProgram)) state.ReelsmithProgram.clear();
  // Slide options, tool-bar height, hints and the selection display start over.
  state.SlideOptionsPage = 0;
  state.SlideOptionsCount = 0;
  state.ToolbarHeight = ScaleForDpi(54);
  state.MenuHints = true;
  state.ButtonHints = true;
  state.ObjectHints = false;
  state.StatusItems.clear();
  // An empty project, active.
  mProject = NewProjectObject(mProject);
  SetActiveProject(mProject);
}

bool TForm1::CopyDefaultToolbar(const std::u16string& shipped, const std::u16string& user) {
  if (!FileExistsW(shipped) || FileExistsW(user)) return false;
  std::error_code error;
  return std::filesystem::copy_file(WideToUTF8(shipped), WideToUTF8(user), error) && !error;
}

void TForm1::InstallDocumentSeams() {
  SetPathModifiersHook = [](const std::vector<TPathModifierCandidate>& list) {
    TPathModifiersList items;
    for (const TPathModifierCandidate& c : list) AddPathModifier(items, c.Macro, c.Folder, c.UseWhenMissing);
    SetPathModifiers(items);
  };
  MusicDurationHook = [](const std::u16string& fileName) { return GetCachedMusicDuration(fileName); };
  VideoSupportHook = [](const std::u16string& fileName) { return IsVideoDecodable(fileName); };
}

void TForm1::BuildClientPanel() {
  if (mClient || !Handle()) return;
  mClient = New<TPanel>();
  TRect client;
  GetClientRect(client);
  mClient->SetBounds(0, 0, client.Right - client.Left, client.Bottom - client.Top);
  mClient->CreateIn(Handle());
}

TSlmProject* TForm1::NewProjectObject(TSlmProject* old) {
  if (old) {
    if (GetActiveProject() == old) SetActiveProject(nullptr);
    old->Free();
  }
  TSlmProject* project = New<TSlmProject>();
  TSlides* slides = project->GetSlides();
  slides->OnClear = [this](TSlides*) {
    CurList_Clear();
    RunMainCommand(this, "Show_IndOfSlide");
    RunMainCommand(this, "UpdateSlideMenuStates");
    if (ProjectModifiedHook) ProjectModifiedHook();
  };
  slides->OnDeleted = [this](TSlides* list) {
    const int32_t index = list->GetCurrentIndex();
    list->SetCurrentIndex(index, false);
    if (index >= 0 && index < list->GetCount()) list->GetItem(index)->SetSelected(true);
    if (ProjectModifiedHook) ProjectModifiedHook();
    RunMainCommand(this, "Show_IndOfSlide");
    if (list->GetCount() == 0) RunMainCommand(this, "UpdateSlideMenuStates");
  };
  slides->OnDeleting = [this](TSlides* list, int32_t index) {
    if (TSlide* slide = list->GetItem(index)) CurList_Remove(slide->GetMainFileName());
  };
  slides->OnInserted = [this](TSlides*, int32_t index, bool flag) {
    if (SlidesInsertedHook) SlidesInsertedHook(this, index, flag);
  };
  slides->OnQueryKeepTimes = [this](TSlides*) { return mSlidePanel && mSlidePanel->GetMode() == kPanelModeTimeline; };
  return project;
}

void TForm1::BuildPanels() {
  TSlmProgram* program = GetSlmProgram();
  if (!mClient) BuildClientPanel();
  if (!mClient) return;
  // Hint pause and the picture-size worker.
  EditorProgramState().HintHidePauseMs = 150000;
  mImageSizeThread = new TGetImageSizeThread();
  mImageSizeThread->OnImageSize = [this](TGetImageSizeThread*, int32_t width, int32_t height, int32_t durationMs,
                                         const std::string& fileName) {
    if (ImageSizeReadyHook) ImageSizeReadyHook(this, width, height, durationMs, UTF8ToWide(fileName));
  };
  // The frame of the window: top panel; from the bottom the status bar, the buttons, the slide
  // panel and its splitter; the left panel beside the preview.
  const int32_t width = mClient->Width();
  mPanelTop = MakeCreationPanel(mClient, TAlign::alTop, width, ScaleForDpi(33));
  mBar = MakeCreationPanel(mClient, TAlign::alBottom, width, ScaleForDpi(23));
  mPanelButtons = MakeCreationPanel(mClient, TAlign::alBottom, width, ScaleForDpi(41));
  mPanelBottom = MakeCreationPanel(mClient, TAlign::alBottom, width, ScaleForDpi(180));
  mSplitterH = MakeCreationPanel(mClient, TAlign::alBottom, width, ScaleForDpi(5));
  mPanelLeft = MakeCreationPanel(mClient, TAlign::alLeft, ScaleForDpi(500), 100);
  mPanelPreview = MakeCreationPanel(mClient, TAlign::alClient, 100, 100);
  mPanelFiles = MakeCreationPanel(mPanelLeft, TAlign::alClient, 100, 100);
  BuildFilePanel();
  // Left panel width and bottom panel height as stored for the view.
  const int32_t leftWidth = program->GetInt(u":Main:FileViewAndTree:0");
  if (leftWidth > 0) mPanelLeft->SetBounds(0, 0, leftWidth, mPanelLeft->Height());
  const bool timeline = FindOptionValueIndex(program, u":FileViewAndSlideView:Layout:horizontal", {u"timeline"}, true, -1) == 0;
  const int32_t bottom = timeline ? program->GetInt(u":Main:TimelineHeight:0") : program->GetInt(u":Main:SlideViewHeight:0");
  if (bottom > 0) mPanelBottom->SetBounds(0, 0, mPanelBottom->Width(), bottom);
  // From the top: splitter, bottom panel, button panel, status bar.
  for (TPanel* panel : {mBar, mPanelButtons, mPanelBottom, mSplitterH}) {
    mClient->RemoveChild(panel);
    mClient->AddChild(panel);
  }
  mClient->Realign();
  // Message font and stored placement.
  TFontParams font = mClient->Font();
  if (SetMessageFont(font)) mClient->SetFont(font);
  // Without a stored placement the window takes the work area, its frame and title bar inside it
  // (centred): the panels need the room.
  const TRect work = p::GetWorkArea();
  const int32_t frameX = p::GetSystemMetrics(p::SM_CXFRAME);
  const int32_t frameY = p::GetSystemMetrics(p::SM_CYFRAME) + p::GetSystemMetrics(p::SM_CYCAPTION);
  const int32_t workW = work.Right - work.Left - 2 * frameX, workH = work.Bottom - work.Top - 2 * frameY;
  if (workW > 0 && workH > 0) SetBounds(TRect{work.Left + frameX, work.Top + frameY, work.Left + frameX + workW, work.Top + frameY + workH});
  LoadFormPlacement("MainForm", this, 0, true);
  // The preview pane and its callbacks.
  mPreviewBox = New<TVirtDrawBox>();
  mPreviewBox->CreateHandle(mPanelPreview->Handle());
  mPreview = CreateFrameSlmPreview(mPreviewBox->RootControl());
  mPreview->OnCanPreview = [this](TFrameSlmPreview*) { return !CanPreviewHook || CanPreviewHook(this); };
  mPreview->OnFullPreview = [this](TFrameSlmPreview*) { RunMainCommand(this, "FullPreview"); };
  if (PreviewBarHeightHook)
    mPreview->OnBarHeight = [this](TFrameSlmPreview*) { return PreviewBarHeightHook ? PreviewBarHeightHook(this) : 0; };
  mPanelPreview->OnResize = [this](TCustomControl* sender) { FitHosted(sender); };
  FitHosted(mPanelPreview);
  // The slide panel over the preview.
  mSlidePanel = CreateSlidePanel(mPanelBottom->Handle(), mPreview);
  // Room on the right of the slide view so its last item clears the panel's edge.
  if (TSlmSlideView* view = mSlidePanel->SlideView()) {
    TRect margins = view->Margins();
    margins.Right += view->Scale(10);
    view->SetMargins(margins);
  }
  mPanelBottom->OnResize = [this](TCustomControl* sender) { FitHosted(sender); };
  FitHosted(mPanelBottom);
  // The slide panel's callbacks.
  TSlidePanelEvents* events = mSlidePanel->PanelEvents();
  events->OnSlideMenu = [this](TObject*, int32_t x, int32_t y) {
    if (PopupMenuHook) PopupMenuHook(this, u"PopupMenu2", TPoint{x, y});
  };
  events->OnSlideDblClick = [this](TObject* sender, int32_t button) { SlideDoubleClick(sender, button); };
  events->OnAddFiles = [this](int32_t time, int32_t index, const std::vector<std::u16string>& files) {
    return AddFilesAsSlides(time, index, files);
  };
  // The three drop-here captions in 12 points.
  for (TFrameCaption* caption :
       {mSlidePanel->EmptyListCaption(), mSlidePanel->EmptyTrackCaption(), mSlidePanel->EmptyAudioCaption()}) {
    if (!caption) continue;
    TFontParams font;
    font.Size = 12;
    caption->SetFontOverride(font, kFontPartSize);
  }
  // All tracks locked, and the timeline's scale as stored (a text read with "." as decimal point).
  if (TSlmTimeline* timeline = mSlidePanel->Timeline()) {
    if (TWaveTrackList* sound = timeline->SoundTracks.Get()) sound->SetAllLocked(program->GetBool(u":Main:sav_lockalltracks:0"));
    const double scale = program->GetFloat(u":Main:sav_timeline_scale:0.02");
    if (scale > 0) timeline->SetScale(scale);
  }
  // The slide table's first two columns.
  if (TSLMTableView* table = mSlidePanel->TableView(); table && table->ColumnHeader) {
    const char16_t* keys[] = {u":Main:SlideView_Section0:234", u":Main:SlideView_Section1:60"};
    for (int32_t i = 0; i < 2 && i < table->ColumnHeader->Count(); ++i)
      table->ColumnHeader->SetColumnWidth(i, program->GetInt(keys[i]));
  }
  // The timeline tool bar at the bottom of the left panel; it drags the bottom panel's height.
  events->OnGetPanelHeight = [this] { return mPanelBottom ? mPanelBottom->Height() : 0; };
  events->OnSetPanelHeight = [this](int32_t height) {
    if (mPanelBottom) mPanelBottom->SetBounds(0, 0, mPanelBottom->Width(), std::max(0, height));
  };
  events->OnGetSplitterHeight = [this] { return mSplitterH ? mSplitterH->Height() : 0; };
  mPanelTimelineBar = MakeCreationPanel(mPanelLeft, TAlign::alBottom, mPanelLeft->Width(),
                                        std::max(0, ScaleForDpi(32) + ScaleForDpi(6) - mSplitterH->Height()));
  mTimelineToolbar = CreateTimelineToolbar(mPanelTimelineBar->Handle(), mSlidePanel);
  mPanelTimelineBar->OnResize = [this](TCustomControl* sender) { FitHosted(sender); };
  FitHosted(mPanelTimelineBar);
  if (mTimelineToolbar) mTimelineToolbar->SetTimePointsChecked(program->GetBool(u":Main:sav_timeline_showtimepoints:1"));
  HookKeys(mFileBox->Handle());
  HookKeys(mPreviewBox->Handle());
  HookKeys(mSlidePanel->Handle());
  // The project handler and the keys the window sees first.
  mProjectHandler = New<TFormProjectHandler>(this);
  mProjectHandler->Register(mSlidePanel);
  // The timeline's look; the preview in front.
  ApplyTimelineLook();
  // Full-window button and tab strip.
  mFullWindowButton = New<TMyAlphaButton>();
  mFullWindowButton->SetResourceName("BTNTOGGLEFULLSCREEN");
  mFullWindowButton->SetIsToolbarStyle(true);
  mFullWindowButton->SetIsAcceptFocus(false);
  mFullWindowButton->SetVisible(false);
  mFullWindowButton->OnClick = [this](TCustomControl*) { RunMainCommand(this, "ShowFullSlideView"); };
  mFullWindowButton->SetBounds(0, 0, ScaleForDpi(24), ScaleForDpi(24));
  mFullWindowButton->CreateIn(mPanelButtons);
  mTabs = New<TUnderTabs>();
  mTabs->SetTabs({u"1", u"2"});
  mTabs->SetVisible(false);
  mTabs->OnChange = [this](TCustomControl*) { RunMainCommand(this, "TabChanged"); };
  mTabs->CreateIn(mPanelButtons);
  RunMainCommand(this, "LayoutTabs");
  // Main tool bars; the status bar's height.
  BuildMainToolbars();
  // The objects editor's own tool bar and its outside-editor command run the window's routines.
  ObjectsToolbarItemHook = [this](TFrameControl* control, TFormServices* services, const std::u16string& item) {
    RunToolCommand(control, services, item);
  };
  ObjectsEditFileHook = [this](const std::u16string& fileName) { EditFileOutside(fileName); };
  mBar->SetBounds(0, 0, mBar->Width(), ScaleForDpi(23));
  // Conversion lists, timer and handler.
  PendingVideos.clear();
  PendingObjects.clear();
  ConvertingVideos.clear();
  ConvertingObjects.clear();
  mConversionTimer = MakeCreationTimer(100);
  if (mConversionTimer) {
    mConversionTimer->SetOnTimer([this](TObject*) {
      if (!PendingVideos.empty()) OfferVideoConversion();
    });
    mConversionTimer->SetEnabled(true);
  }
  // Views, splitters, status texts and recent projects bind themselves.
  AttachViews();
  mClient->Realign();
}

void TForm1::FitHosted(TCustomControl* host) {
  const int32_t w = host->Width(), h = host->Height();
  if (host == mPanelPreview && mPreviewBox) {
    mPreviewBox->SetBounds(TRect{0, 0, w, h});
    if (mPreview) mPreview->SetBounds(TRect{0, 0, w, h});
  } else if (host == mPanelBottom && mSlidePanel) {
    mSlidePanel->SetBounds(TRect{0, 0, w, h});
  } else if (host == mPanelTimelineBar && mTimelineToolbar) {
    mTimelineToolbar->Place(TRect{0, 0, w, h});
  } else if (host == mPanelFiles && mFileBox) {
    mFileBox->SetBounds(TRect{0, 0, w, h});
    if (mFileTree) mFileTree->SetBounds(TRect{0, 0, w, h});
  }
}

void TForm1::BuildFilePanel() {
  TSlmProgram* program = GetSlmProgram();
  // The host and the pane filling it.
  mFileBox = New<TVirtDrawBox>();
  mFileBox->CreateHandle(mPanelFiles->Handle());
  mFileTree = New<TFrameFileTreeHelper>(mFileBox->RootControl()->CreateChildFrame());
  MainFileTree = mFileTree;
  mPanelFiles->OnResize = [this](TCustomControl* sender) { FitHosted(sender); };
  FitHosted(mPanelFiles);
  // Widths, item scale and columns.
  const int32_t treeWidth = program->GetInt(u":Main:TreeView_Width:0");
  if (treeWidth > 0) mFileTree->SetTreeWidth(treeWidth);
  TFrameFileListHelper* list = mFileTree->FileList();
  list->SetZoom(program->GetFloat(u":Main:sav_FileViewItemScale:80"));
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t column = program->GetInt(u":Main:FileViewColumn" + UTF8ToWide(std::to_string(i + 1)) + u":0");
    if (column > 0) list->SetColumnWidth(i, column);
  }
  // The pane's events.
  mFileTree->Tree()->OnContextMenu = [this](TFrameFolderTree*, TMouseData*) { FolderContextMenu(); };
  list->OnContextMenu = [this](TFrameFileListHelper* sender, TMouseData*) { FileContextMenu(sender, true); };
  list->TextRenderer = [this](const TFontParams& font, const std::u16string& text) {
    return static_cast<TDirectBitmap*>(DrawFileLabel(font, text));
  };
  mFileTree->OnSelectionChanged = [this](TFrameFileTreeHelper* pane, bool settling) {
    FileSelectionChanged(pane, settling);
  };
  mFileTree->OnActivate = [this](TFrameFileTreeHelper*) { FileActivated(); };
  mFileTree->OnFolderChanged = [this](TFrameFileTreeHelper*) { RunMainCommand(this, "OnFileViewChangeFolder"); };
  mFileTree->OnSplitterMoved = [this](TFrameFileTreeHelper* pane, int32_t position, bool byUser) {
    TreeWidthChanged(pane, position, byUser);
  };
  // Marks of the files the project uses.
  mFileMarks = New<TSLMFileViewManager>(list);
  // Pictures and videos, then sound.
  mFileTree->SetMask(FilePanelMask());
  // List mode and order.
  const int32_t mode = program->GetInt(u":FileViewAndSlideView:FileView_Mode:2");
  list->SetViewMode(mode == 1 ? kFileViewThumbnails : kFileViewDetails);
  list->SetSortKey(static_cast<TFileSortKey>(SortKeyFromName(program->GetString(u":Main:SortMode:Name"))));
  list->SetSortAscending(!program->GetBool(u":Main:ReverseOrder:0"));
}

void TForm1::ApplyTimelineLook() {
  TSlmProgram* program = GetSlmProgram();
  TSlmTimeline* timeline = mSlidePanel ? mSlidePanel->Timeline() : nullptr;
  if (!timeline) return;
  TWaveStyle style;
  style.WaveColour = TextToColor(program->GetString(u":Main:sav_timeline_colorclipwaveform:89,190,135,255"));
  style.ClipColour = TextToColor(program->GetString(u":Main:sav_timeline_colorclipnormal:166,220,191,255"));
  style.SelectedClipColour = TextToColor(program->GetString(u":Main:sav_timeline_colorclipselected:122,203,159,255"));
  style.KeyPointColour = TextToColor(program->GetString(u":Main:sav_timeline_colorclipkeypoint:0,0,255,255"));
  style.EnvelopeLineColour = TextToColor(program->GetString(u":Main:sav_timeline_colorclipkeyline:255,160,100,255"));
  style.EnvelopeShading = TextToColor(program->GetString(u":Main:sav_timeline_colorclipkeyshading:0,0"));
  style.Compact = program->GetBool(u":Main:sav_compactwaveform:1");
  timeline->SetWaveStyle(style);
  timeline->SetCompactWaveform(style.Compact);
  timeline->ScrollMode = TimelineScrollMode(program->GetInt(u":Options:SynchScroll:1"));
  timeline->SetSlideHeightFactor(program->GetInt(u":Main:sav_timeline_trackslideheight2:100") / 100.0f);
  timeline->SetSoundHeightFactor(program->GetInt(u":Main:sav_timeline_trackaudioheight2:100") / 100.0f);
  timeline->SetEnvelopeValuesMode(program->GetInt(u":Main:sav_timeline_valuesmode2:1") != 0 ? 0 : 1);
  timeline->SetFadeLabels(GetLangText(u"Messages", u"FadeIn", u"Fade in"), GetLangText(u"Messages", u"FadeOut", u"Fade out"));
  mSlidePanel->SetListAnimation(program->GetBool(u":Main:sav_animationinslidelist:1"));
}

int32_t TimelineScrollMode(int32_t stored) {
  switch (stored) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
  }
}

std::u16string FilePanelMask() {
  return ExtListToPatterns(std::u16string(kPictureExtList) + u" " + kFilePanelVideoExtensions) + u";" +
         ExtListToPatterns(kAudioExtList);
}

void TForm1::FinishCreate() {
  // The clipboard tells whether slides can be pasted.
  if (TVCLApplication* app = GetVCLApplication()) {
    app->SetClipboardNotifier([this](TObject*) {
      RunMainCommand(this, "ClipboardChanged");
      EditorProgramState().PasteSlidesEnabled = ClipboardStartsWith(kSlidesClipboardHeader);
    });
  }
  EditorProgramState().PasteSlidesEnabled = ClipboardStartsWith(kSlidesClipboardHeader);
  // Caption and undo store.
  RunMainCommand(this, "UpdateWindowCaption");
  CreateNewUndoSystem();
  // The start folder, chosen with tracking off.
  mTracking = false;
  try {
    ChooseStartFolder();
  } catch (...) {
  }
  mTracking = true;
  // The slide panel takes the focus.
  if (mSlidePanel && mSlidePanel->Handle()) p::SetFocus(mSlidePanel->Handle());
  if (mProject && mProject->GetSlides()->GetCount() == 0) RunMainCommand(this, "UpdateSlideMenuStates");
}

void TForm1::ChooseStartFolder() {
  if (!mFileTree) return;
  std::u16string folder = RememberedFolderHook ? RememberedFolderHook(this) : std::u16string();
  if (folder.empty() || !DirectoryExistsW(folder)) {
    folder = GetSlmProgram()->GetString(u":Main:FileListFolder");
    const std::u16string current = mFileTree->FileList()->CurrentFolder();
    if (folder.empty() || !DirectoryExistsW(folder) || SameTextW(folder, current)) return;
  }
  mFileTree->NavigateTo(folder);
}

void TForm1::FormDestroy() {
  // Background work starts nothing new from here on.
  SetMainWindowClosing(true);
  if (MainWindowDestroyingHook) MainWindowDestroyingHook(this);
  // The Create Style form keeps its place in the settings saved below.
  FreeStyleWizardForm();
  // No outside edit is reported to a window going away.
  FreeFilesMonitor();
  // The file panel's folder, clipboard, handler and timers.
  StoreFileListFolder();
  if (TVCLApplication* app = GetVCLApplication()) app->SetClipboardNotifier(nullptr);
  FreeAndNil(mProjectHandler);
  if (mTimerClose) mTimerClose->SetEnabled(false);
  if (mTimerNotify) mTimerNotify->SetEnabled(false);
  // The settings.
  try {
    Save_ProgramSettings();
  } catch (...) {
  }
  // What the window made.
  LanguageHook = nullptr;
  ProjectModifiedHook = nullptr;
  ShowSlideIndexHook = nullptr;
  BeforeObjectsEditorHook = nullptr;
  AfterObjectsEditorHook = nullptr;
  AddFilesAsSlidesHook = nullptr;
  SlidesInsertedHook = nullptr;
  ClearWindowHooks();
  ProgramProgressHook = nullptr;
  ReportProgressHook = nullptr;
  SetMenuHintHook(nullptr);
  FileMenuClosed();
  DetachViews();
  UnhookKeys();
  StopListeningForFirstShow();
  DestroyMenus();
  FreeAndNil(mFileMarks);
  MainFileTree = nullptr;
  FreeAndNil(mFileTree);
  FreeAndNil(mFileBox);
  FreeMainToolbars();
  FreeAndNil(mConvertCache);
  // The tool bar follows the slide panel's timeline: it goes first.
  if (mTimelineToolbar) FreeAndNil(mTimelineToolbar);
  FreeAndNil(mSlidePanel);
  FreeAndNil(mPreview);
  FreeAndNil(mPreviewBox);
  delete mImageSizeThread;
  mImageSizeThread = nullptr;
  if (mProject && GetActiveProject() == mProject) SetActiveProject(nullptr);
  FreeAndNil(mProject);
  PendingVideos.clear();
  PendingObjects.clear();
  ConvertingVideos.clear();
  ConvertingObjects.clear();
  FreeCreationTimer(mConversionTimer);
  if (mTabletMonitor) {
    mTabletMonitor->OnChange = nullptr;
    FreeObj(mTabletMonitor);
    mTabletMonitor = nullptr;
  }
  FreeAndNil(mFullWindowButton);
  FreeAndNil(mTabs);
  for (TPanel** panel : {&mPanelFiles, &mPanelTimelineBar, &mPanelPreview, &mSplitterV2, &mPanelLeft, &mSplitterH, &mPanelBottom,
                         &mPanelButtons, &mBar, &mPanelTop})
    FreeAndNil(*panel);
  MainRecovery = nullptr;
  if (GetRecoveryProject() == mRecovery) SetRecoveryProject(nullptr);
  FreeAndNil(mRecovery);
  FinalizeMusicTimesCache();
  mCreated = false;
}

void TForm1::Dispose() {
  if (mCreated || mClient) {
    FormDestroy();
  } else if (mProject != nullptr) {
    // A window never created still owns the project it was given.
    if (GetActiveProject() == mProject) SetActiveProject(nullptr);
    FreeAndNil(mProject);
  }
  FreeAndNil(mClient);
  for (TCustomTimer** timer : {&mTimerNotify, &mTimerClose, &mTxtCommentTimer, &mTimerAutoSave}) FreeCreationTimer(*timer);
  TProjectForm::Dispose();
  // The services parted from the form as it went; they hold no reference of it any more.
  FreeAndNil(mFormServices);
}

}  // namespace slm
