/*
 * Writes the open project to a temporary file, starts the player on it and puts the main window
 * back when the player ends. The menu commands call RunPreview directly, while the pane's
 * "FullPreview" command goes through a posted message first. RunPreview prepares the file and
 * hands the arguments to the window's runner, whose worker waits for the player; PreviewFinished
 * then undoes what RunPreview changed. The running flag is shared by all windows, whereas the
 * runner, the remembered focus and the message hook are kept per window in gWindows.
 * InstallFullPreview has to run before a window is created for that window to get its hook.
 */
#include "publish/preview/FullPreview.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>

#include "document/files/GetProjFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/preview/kvSlmPreview.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/forms/winFormShadow.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/app/kxLog.h"
#include "foundation/desktop/winExec.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheConvertor.h"
#include "platform/window/WindowLayer.h"
#include "publish/builder/BuildExecutable.h"
#include "publish/dialogs/SlmChooseDisplayFrame.h"
#include "render/device/kxScreen.h"

namespace slm {

namespace p = platform;

namespace {

constexpr const char16_t* kPreviewProjectName = u"PreviewSlmProject.slm";

// The player's window takes its caption from the project's name, a bordered one from its caption
// option: both name the project as the main window does (its file, else its stored name), not as
// it was called when it was made. A caption of the user's own stays.
void NamePreviewProject(TIniFile* preview, TSlmProject* project) {
  const std::u16string& file = GetSlmProgram()->OpenProjectFile;
  // The file name wins over the stored name: an open "C:\Shows\Trip.slm" gives "Trip", while a
  // project without a file gives its stored name or "Project1".
  const std::u16string name =
      file.empty() ? project->GetString(u"::projectname:Project1") : ChangeFileExtW(ExtractFileNameW(file), u"");
  if (name.empty()) return;
  TIniSection* main = preview->FindOrAddSection(u"Main");
  main->WriteString(u"projectname", name);
  // Without a caption of its own the writer fell back to the default project name.
  const std::u16string fallback = GetLangText(u"Messages", u"DefaultProjectName", u"Project1");
  // Both tests are needed. The first keeps a caption set in the project, the second one already
  // written to the preview. Passing the fallback as the default makes a missing key count as not
  // set.
  if (project->GetString(u"::opt_scr_caption:").empty() && main->ReadString(u"opt_scr_caption", fallback) == fallback)
    main->WriteString(u"opt_scr_caption", name);
}

// One run's task: the player's arguments and whether the worker took it on.
class TPreviewThreadExtractParams : public TRefObject {
 public:
  explicit TPreviewThreadExtractParams(std::vector<std::u16string> args) : Args(std::move(args)) {}
  std::vector<std::u16string> Args;
  // Set on the worker and read by TaskDone, hence atomic. It says that the worker reached the
  // task, not that the player started.
  std::atomic<bool> Done{false};

 protected:
  ~TPreviewThreadExtractParams() override = default;
};

struct TWindowPreview {
  std::unique_ptr<TPreviewThread> Runner;
  // The focus when the request got past the monitor choice; nil before.
  HWND Focus = nullptr;
  // Kept apart from Focus because GetFocus can itself return null; the flag alone says whether a
  // request got far enough to have something to restore.
  bool FocusRemembered = false;
  // The preview box's window and the hook that takes the pane's requests there.
  std::pair<HWND, uintptr_t> BoxHook{nullptr, 0};
};

// One flag for all windows: a second window's request is refused while the first one's player
// runs.
bool gPreviewRunning = false;
// Callers hold references to entries across further calls, which works because a std::map does not
// move its entries on insertion.
std::map<TForm1*, TWindowPreview> gWindows;

int32_t MonitorCount() { return static_cast<int32_t>(kxscreen::ListDisplays().size()); }

std::u16string TextOf(const char16_t* section, const char16_t* key, const char16_t* def) {
  std::u16string text;
  GetLocalText(section, key, def, text);
  return text;
}

void ShowNoTempFolder(TForm1* form, const std::u16string& folder) {
  std::u16string caption;
  form->GetProgramCaption(caption);
  const std::u16string text = TextOf(u"Messages", u"NoTempFolder", u"The temporary folder does not exist:") + u"\r" + folder;
  if (form->MessageDlg) form->MessageDlg(text, caption, {}, kDlgIconError, 0, 0);
  else FrameMessageDlg(form->Services(), text, caption, {}, GetDialogIconImage(kDlgIconError), 0, 0);
}

// Clears the flag first, so one remembered focus is restored at most once. The IsWindow test is
// needed because the control may have been destroyed while the player ran.
void RestoreFocus(TWindowPreview& state) {
  if (!state.FocusRemembered) return;
  state.FocusRemembered = false;
  if (state.Focus && p::IsWindow(state.Focus)) p::SetFocus(state.Focus);
}

}  // namespace

// --- the runner -------------------------------------------------------------------------------------

TPreviewThread::TPreviewThread(std::function<void(TPreviewThread*, bool)> finished) : mFinished(std::move(finished)) {}

TPreviewThread::~TPreviewThread() {
  // Set before the worker goes, so that a completion delivered during its teardown stops at the
  // first check in TaskDone and does not call mFinished.
  mDisposed = true;
  mWorker.reset();
}

void TPreviewThread::Run(const std::vector<std::u16string>& args) {
  if (mDisposed || MainWindowClosing()) return;
  // mRunning covers the time until TaskDone has run, IsBusy the worker's own view; either one
  // drops the request.
  if (mRunning || (mWorker && mWorker->IsBusy())) return;
  mRunning = true;
  if (!mWorker) {
    mWorker = std::make_unique<TThreadExecuter>();
    mWorker->SetOnComplete([this](TThreadExecuter*, TObject* task) { TaskDone(task); });
  }
  auto* task = New<TPreviewThreadExtractParams>(args);
  // Runs on the worker, so it touches nothing but the task object. The runner's fields belong to
  // the main thread and are changed in TaskDone.
  mWorker->Perform(task, [](TObject* object) {
    auto* params = static_cast<TPreviewThreadExtractParams*>(object);
    params->Done = true;
    // A player that cannot start returns at once: the run still counts as done.
    if (!RunProgramArgs(params->Args, true)) LogWrite("Preview: the player did not start");
  });
}

void TPreviewThread::TaskDone(TObject* task) {
  if (mDisposed) return;
  // Cleared before the callback, so Running() already returns false inside mFinished. A task the
  // worker never reached ends without a report.
  mRunning = false;
  auto* params = static_cast<TPreviewThreadExtractParams*>(task);
  if (params && params->Done && mFinished) mFinished(this, true);
}

// --- the preview --------------------------------------------------------------------------------------

std::vector<std::u16string> PreviewPlayerArgs(const std::u16string& player, int32_t display, int32_t monitors,
                                              const std::u16string& projectFile, int32_t timeMs) {
  // For display 2 of 2 and 5000 ms the result is the player, "-display", "2", "-filename", the
  // file, "-time", "5002". Display 0, used when no monitor was asked for, adds no "-display".
  std::vector<std::u16string> args{player};
  if (display > 0 && display <= monitors) {
    args.push_back(u"-display");
    args.push_back(UTF8ToWide(std::to_string(display)));
  }
  args.push_back(u"-filename");
  args.push_back(projectFile);
  if (timeMs > 0) {
    args.push_back(u"-time");
    // Widened to 64 bits before adding, so a time near the int32 maximum does not overflow.
    args.push_back(UTF8ToWide(std::to_string(int64_t(timeMs) + 2)));
  }
  return args;
}

bool PreviewRunning() { return gPreviewRunning; }

TPreviewThread* PreviewRunner(TForm1* form) {
  // Looks the window up with find, since operator[] would create an empty entry just by asking.
  const auto found = gWindows.find(form);
  return found == gWindows.end() ? nullptr : found->second.Runner.get();
}

// Goes from the cheapest answer to the dearest: a single monitor gives 1, then a nonzero stored
// setting is returned as it is, and only then is the user asked. The range check is left to
// RunPreview.
int32_t ChoosePreviewDisplay(TForm1* form, int32_t anchor) {
  const int32_t monitors = MonitorCount();
  if (monitors < 2) return 1;
  const int32_t stored = GetSlmProgram()->GetInt(u":Main:sav_displaynumber:0");
  if (stored != 0) return stored;
  // Before scaling, two monitors need 28 + 158 = 186 and three need 265, so the minimum of 297
  // applies; four need 344 and widen the dialog.
  const int32_t width = std::max(ScaleForDpi(2 * 16 - 4 + 79 * monitors), ScaleForDpi(297));
  const int32_t height = ScaleForDpi(120);
  const std::u16string item = anchor == 1 ? u"preview" : u"previewslide";
  TRect itemRect;
  TPoint at{0, 0};
  if (form->ToolItemRectHook && form->ToolItemRectHook(WideToUTF8(item), itemRect)) {
    TToolBarHelper* bottomLeft = form->ToolbarStore() ? form->ToolbarStore()->FindToolBar(u"bottom-left") : nullptr;
    const bool onBottomLeft = bottomLeft && bottomLeft->IndexOfName(item, 0) >= 0;
    at.X = itemRect.Left;
    // On the bottom bar the dialog opens upwards. With an unscaled item top of 1000 it starts at
    // 1000 - 10 - 120 = 870; on other bars it starts 10 below the item.
    at.Y = onBottomLeft ? itemRect.Top - ScaleForDpi(10) - height : itemRect.Bottom + ScaleForDpi(10);
  } else if (form->Handle()) {
    // Without a tool item to anchor to, the dialog starts at the client area's top left corner,
    // turned into screen coordinates.
    p::ClientToScreen(form->Handle(), at);
  }
  TRect rect{at.X, at.Y, at.X + width, at.Y + height};
  // Done last because the position comes from the tool item alone and may reach past the monitor's
  // work area. The dialog gets the corrected corner.
  winformshadow::FitRectIntoWorkArea(winformshadow::FindMonitorForRect(rect, true), rect, false);
  return ChooseDisplayDialog(form->Services(), rect.Left, rect.Top, monitors, width);
}

// With ended set it takes back everything RunPreview did to the window, which is also why the
// failure path passes true although no player ran. With false it only restores a remembered focus.
void PreviewFinished(TForm1* form, TPreviewThread* /*runner*/, bool ended) {
  TWindowPreview& state = gWindows[form];
  if (ended) {
    const std::u16string file = GetSlmProgram()->GetTempFolder() + kPreviewProjectName;
    try {
      if (FileExistsW(file)) ForceDeleteFile(file);
    } catch (const std::exception&) {
      // A file the system keeps is left for the temporary folder's clean-up.
    }
    EditorProgramState().StatusItems[u"mediafilename"].clear();
    if (StatusItemHook) StatusItemHook(form, u"mediafilename", std::u16string());
    // Comes before the focus calls, because a disabled window cannot take the focus. The main
    // window gets it first; RestoreFocus then moves it to the earlier control if that still
    // exists.
    form->EnableMainWindow(true);
    if (form->Handle()) p::SetFocus(form->Handle());
    // Cleared before the mini player is restored, so code called from there already sees
    // PreviewRunning() as false.
    gPreviewRunning = false;
    form->RestoreMiniPlayer();
  }
  RestoreFocus(state);
}

// Returns as soon as the player's task is handed to the worker and does not wait for the player.
// The early returns change neither the running flag nor the window's enabled state, so they need
// no PreviewFinished.
bool RunPreview(TForm1* form, int32_t timeMs, bool chooseDisplay, int32_t anchor, TIniFile* document, bool paneMode) {
  if (form == nullptr || gPreviewRunning) return false;
  TSlmProject* project = form->GetProject();
  if (project == nullptr) return false;
  // A prepared document can be played even when the project itself has no slides.
  if (project->GetSlides()->GetCount() == 0 && document == nullptr) return false;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string folder = program->GetTempFolder();
  if (!DirectoryExistsW(folder)) {
    ShowNoTempFolder(form, folder);
    return false;
  }
  TWindowPreview& state = gWindows[form];
  TFrameSlmPreview* pane = form->Preview();
  if (pane) pane->SetPaused(true);
  TRef<TGetProjFiles> files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, form->ConvertCache(), true, false));
  bool result = false;
  int32_t display = 0;
  const int32_t monitors = MonitorCount();
  if (chooseDisplay) display = ChoosePreviewDisplay(form, anchor);
  // Without a choice the display stays 0 and passes here. With one, a dismissed chooser (-1) or a
  // number above the monitor count starts nothing, and the function ends at the bottom with false.
  if (!chooseDisplay || (display >= 1 && display <= monitors)) {
    gPreviewRunning = true;
    // Read after the chooser has closed and before the window is disabled, so it is the user's
    // control and not one of the dialog's.
    state.Focus = p::GetFocus();
    state.FocusRemembered = true;
    // Both options are read before the try block, so the normal path and the catch block can each
    // put them back.
    const bool fcp = project->GetBool(u"::opt_fcp:1");
    const std::u16string schema = project->GetString(u"::opt_nav_schema:Video style");
    const bool paneDocument = paneMode && document != nullptr;
    try {
      if (paneMode) {
        // Changed in the live project only for as long as the preview is built and saved, because
        // BuildPreviewProject takes the project as its source.
        project->SetBool(u"::opt_fcp:1", true);
        project->SetString(u"::opt_nav_schema:Video style", u"Video style");
      }
      if (!paneDocument && pane) pane->RecreateViewer();
      form->EnableMainWindow(false);
      TRef<TIniFile> preview;
      if (paneDocument) {
        // Cloned because the caller keeps its document and NamePreviewProject writes into the one
        // used here.
        preview = TRef<TIniFile>::Adopt(static_cast<TIniFile*>(document->Clone()));
      } else {
        preview = MakeRef<TIniFile>();
        BuildPreviewProject(preview.Get(), project, files.Get(), timeMs, form->ConvertCache(), form->Services());
      }
      if (paneMode && !paneDocument) SetPreviewDefaults(preview.Get());
      NamePreviewProject(preview.Get(), project);
      // The outcome is only stored here. The borrowed options must be back in the project and the
      // cache unlocked before a failed write may throw.
      const bool written = SaveIniViaTempFile(preview.Get(), folder + kPreviewProjectName);
      if (paneMode) {
        project->SetBool(u"::opt_fcp:1", fcp);
        project->SetString(u"::opt_nav_schema:Video style", schema);
      }
      if (TCacheConvertor* cache = form->ConvertCache(); cache && cache->Locked()) cache->Unlock();
      if (!written) throw std::runtime_error("the preview project could not be written");
      result = true;
    } catch (const std::exception& e) {
      // Nothing starts: the window comes back as after a preview.
      LogWrite(std::string("Preview: ") + e.what());
      if (paneMode) {
        project->SetBool(u"::opt_fcp:1", fcp);
        project->SetString(u"::opt_nav_schema:Video style", schema);
      }
      // The running flag is set and the window may be disabled by now, so this needs the full
      // clean-up. It also removes a project file that was already written.
      PreviewFinished(form, nullptr, true);
      return false;
    }
    // Made once per window and reused. The callback keeps a bare form pointer, which holds because
    // the destroying hook erases the runner together with the window's entry.
    if (!state.Runner)
      state.Runner = std::make_unique<TPreviewThread>(
          [form](TPreviewThread* runner, bool ended) { PreviewFinished(form, runner, ended); });
    const std::u16string player = EditorProgramState().PlayerPath;
    state.Runner->Run(PreviewPlayerArgs(player, display, monitors, folder + kPreviewProjectName, timeMs));
    form->SetTaskbarProgress(0, 0);
  }
  files.Reset();
  if (!result) PreviewFinished(form, nullptr, false);
  return result;
}

// --- installation ---------------------------------------------------------------------------------------

namespace {

// Gives 0, the start of the show, when there is no project, no slide or no valid current slide,
// and raises a negative start time to 0. RunPreview then passes no "-time".
int32_t CurrentSlideStart(TForm1* form) {
  TSlmProject* project = form->GetProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (!slides || slides->GetCount() == 0) return 0;
  const int32_t index = slides->GetCurrentIndex();
  if (index < 0 || index >= slides->GetCount()) return 0;
  return std::max(0, slides->GetStartTime(index));
}

// The preview pane's request: the pane's own project document from its current time, or nothing
// but the pane's mode for another source.
void PaneFullPreview(TForm1* form) {
  TFrameSlmPreview* pane = form->Preview();
  if (!pane || !pane->Source) return;
  TRef<TIniFile> document;
  // Only the project source hands over its document. For another source the document stays null,
  // and RunPreview builds the preview from the main project with the pane's options.
  if (pane->Source == static_cast<TSlmPreviewSource*>(pane->ProjectSource)) {
    // The document is owned here until RunPreview returns, which is long enough because RunPreview
    // works on a clone. A project source without a document ends the request.
    document = TRef<TIniFile>::Adopt(pane->Source->GetDocument(false));
    if (!document) return;
  }
  RunPreview(form, pane->Source->Position, false, 1, document.Get(), true);
}

// The pane asks from inside its own mouse handling: the request is posted to the preview box and
// runs once that handling is over, so the viewer the preview closes is not in use.
void ListenForPaneRequests(TForm1* form) {
  TVirtDrawBox* box = form->PreviewBox();
  if (!box || !box->Handle()) return;
  const uintptr_t id = p::AddWindowHook(box->Handle(), [form](HWND, p::UINT message, p::WPARAM, p::LPARAM, p::LRESULT& result) {
    if (message != kFullPreviewRequestMessage) return false;
    PaneFullPreview(form);
    result = 0;
    return true;
  });
  // The handle is stored with the id because removing the hook needs both, and the box may no
  // longer give its handle when the window goes.
  gWindows[form].BoxHook = {box->Handle(), id};
}

// Takes "FullPreview" for itself and passes other commands to the handler that was installed
// before it. The command counts as handled even when there is no box to post to.
struct TFullPreviewCommands {
  std::function<bool(TForm1*, const std::string&)> Previous;
  bool operator()(TForm1* form, const std::string& command) const {
    if (form != nullptr && command == "FullPreview") {
      TVirtDrawBox* box = form->PreviewBox();
      if (box && box->Handle()) p::PostMessage(box->Handle(), kFullPreviewRequestMessage, 0, 0);
      return true;
    }
    return Previous && Previous(form, command);
  }
};

struct TFullPreviewCreated {
  std::function<void(TForm1*)> Previous;
  void operator()(TForm1* form) const {
    // Earlier handlers run first, then the hook is placed on the box as they left it.
    if (Previous) Previous(form);
    ListenForPaneRequests(form);
  }
};

struct TFullPreviewDestroying {
  std::function<void(TForm1*)> Previous;
  void operator()(TForm1* form) const {
    if (Previous) Previous(form);
    const auto found = gWindows.find(form);
    if (found == gWindows.end()) return;
    // An id of 0 means that no hook was placed. The hook goes before the entry is erased, since
    // its callback holds the form and its id is kept nowhere else.
    if (found->second.BoxHook.second) p::RemoveWindowHook(found->second.BoxHook.first, found->second.BoxHook.second);
    // The runner goes with the window: a player still running ends unreported.
    gWindows.erase(found);
    gPreviewRunning = false;
  }
};

}  // namespace

void InstallFullPreview() {
  InstallMenuCommand("ButtonPreviewClick", [](TForm1* form, const TMenuCommand&) { RunPreview(form, 0, true, 1, nullptr, false); });
  // Starts at the current slide and anchors the monitor chooser to the "previewslide" item; the
  // command above starts at 0 and uses "preview".
  InstallMenuCommand("ButtonPreviewExClick", [](TForm1* form, const TMenuCommand&) {
    RunPreview(form, CurrentSlideStart(form), true, 0, nullptr, false);
  });
  // The target test asks whether the hook already holds this type. Wrapping it again would make
  // the handler its own predecessor and, for the created hook, listen twice. The old handler is
  // copied into Previous before the assignment replaces it.
  if (!MainCommandHook.target<TFullPreviewCommands>()) MainCommandHook = TFullPreviewCommands{MainCommandHook};
  if (!MainWindowCreatedHook.target<TFullPreviewCreated>()) MainWindowCreatedHook = TFullPreviewCreated{MainWindowCreatedHook};
  if (!MainWindowDestroyingHook.target<TFullPreviewDestroying>())
    MainWindowDestroyingHook = TFullPreviewDestroying{MainWindowDestroyingHook};
}

}  // namespace slm
