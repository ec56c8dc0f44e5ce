/*
 * Runs the player window: it picks and opens a show, turns input into actions and decides what
 * follows when a show closes. The constructor and linked-show actions both go through OpenShow,
 * which swaps the current locator, rebuilds Mapping and hands the document to Viewer. Keys and the
 * viewer's own actions meet in DoAction, which seeks, pauses, opens or closes. Closing passes
 * through CloseQuery, which may open another show instead; it reads ClosedByShow and EndedByShow,
 * so these must be set before Close. The helpers at the top turn slide indexes into milliseconds
 * and back.
 */
#include "player/main/MainUnit.h"

#include <algorithm>
#include <cmath>

#include "document/archives/kvSlmUnpack.h"
#include "engine/show/kvSlmEngine2.h"
#include "engine/show/kvSlmLoader2.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxInputUtils.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/sdl/SdlScreenSaver.h"
#include "player/dialogs/SlmDialogs.h"
#include "player/input/kvFormUtils.h"
#include "player/input/kvSlmInputMapping.h"
#include "player/show/kvSlmPackSource.h"
#include "player/startup/SlmViewerStartup.h"
#include "player/system/kvProcessHooks.h"
#include "player/viewer/kvSlmShowViewer.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

namespace {

int32_t RoundMs(double ms) { return static_cast<int32_t>(std::lround(ms)); }

// The slide's record at an index (wrapping for a repeating show); its transition is 0 past the end
// of a show that does not repeat.
TSlideInfo SlideAt(TSlmSource* source, int32_t index) {
  TSlideInfo info;
  source->SlideTiming(index, info);
  // A RepeatMode other than 0 means the show does not repeat; index SlideCount then stands for its
  // end.
  if (source->RepeatMode != 0 && index >= source->SlideCount) info.TransitionIn = 0;
  return info;
}

}  // namespace

bool IsPastLastSlide(TSlmSource* source, int32_t index) {
  return source != nullptr && source->RepeatMode != 0 && index == source->SlideCount;
}

int32_t SlideStartTime(TSlmSource* source, int32_t index) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  // Callers can pass -1, for an unknown name or a parameter of 0; both land on the first slide.
  index = std::max(index, 0);
  const TSlideInfo info = SlideAt(source, index);
  int32_t t = RoundMs(info.Start);
  // Without a transition the result is 1 ms into the slide: a start of 5000 gives 5001, while a
  // start of 5000 with an 800 ms transition stays 5000. At the end of the show nothing is added.
  if (RoundMs(info.TransitionIn) == 0 && !IsPastLastSlide(source, index)) ++t;
  return t;
}

int32_t NextSlideTime(TSlmSource* source, int32_t time, bool paused) {
  if (source == nullptr || source->SlideCount == 0) return time;
  // 2147483646 sets no practical limit for a repeating show but keeps the ++i below from
  // overflowing; otherwise the search stops at index SlideCount, the end, at the latest.
  const int32_t last = source->RepeatMode != 0 ? source->SlideCount - 1 : 2147483646;
  int32_t i = std::min(source->PlayIndexAt(time), last);
  TSlideInfo info;
  int32_t t = 0;
  // Runs at least once, and goes on past slides that start at or before time, so that a position
  // right at a start does not lead back to itself.
  do {
    ++i;
    info = SlideAt(source, i);
    t = RoundMs(info.Start);
  } while (t <= time && i < last);
  const int32_t transition = RoundMs(info.TransitionIn);
  // A paused show lands where the transition is complete, a playing one where it begins: for a
  // start of 10000 and a transition of 800, that is 10800 or 10000.
  if (transition > 0 || IsPastLastSlide(source, i)) return t + (paused ? transition : 0);
  return t + 1;
}

int32_t PrevSlideTime(TSlmSource* source, int32_t time) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  int32_t i = source->PlayIndexAt(time);
  TSlideInfo info = SlideAt(source, std::max(i, 0));
  // Before the record's End the search starts one slide back; from index 0 or 1 that is the start
  // of the show.
  if (time < info.End) {
    if (i < 2) return 0;
    --i;
  }
  const auto shownAt = [source](int32_t index) {
    const TSlideInfo slide = SlideAt(source, index);
    return RoundMs(slide.Start + slide.TransitionIn);
  };
  const int32_t target = shownAt(i);
  // Within 500 ms of the target one more slide is skipped, so that quick repeated calls keep going
  // back: with a target of 10800, time 11300 returns 10800 but 11299 goes to the slide before.
  if (time - target >= 500) return target;
  if (i <= 1) return 0;
  return shownAt(i - 1);
}

// Names are compared exactly and the first match wins; -1 means none, which SlideStartTime treats
// as the first slide.
int32_t SlideIndexByName(TSlmSource* source, const std::u16string& name) {
  if (source == nullptr) return -1;
  for (int32_t i = 0; i < source->SlideCount; ++i)
    if (source->Infos[size_t(i)].SlideId == name) return i;
  return -1;
}

int32_t SlideIndexAt(TSlmSource* source, int32_t time) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  // Play indexes past the last slide wrap: with 10 slides, 23 becomes 3. A negative index becomes
  // 0.
  return std::max(source->PlayIndexAt(time), 0) % source->SlideCount;
}

std::u16string ResolveShowFile(const std::u16string& name, const std::u16string& replacedExe) {
  if (!replacedExe.empty() && SameFileNameW(replacedExe, name)) return name;
  if (ExtractFileExtW(name) != u".app") return name;
  // A package with the data file inside gives that file; otherwise "Demo.app" becomes
  // "Demo.slmshow" beside it, without a test that it exists.
  const std::u16string data = JoinPathW(name, u"Contents/Resources/slideshow.dat");
  if (FileExistsW(data)) return data;
  return ChangeFileExtW(name, u".slmshow");
}

namespace {

// "scheme:" of two or more letters, digits, "+", "-" or "." from a letter on, not followed by a
// digit (that is a host's port) and not a drive letter.
bool HasScheme(const std::u16string& text) {
  const size_t colon = text.find(u':');
  if (colon == std::u16string::npos || colon < 2) return false;
  const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(text[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char16_t c = text[i];
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return colon + 1 >= text.size() || !(text[colon + 1] >= u'0' && text[colon + 1] <= u'9');
}

}  // namespace

std::u16string ActionAddress(uint8_t kind, const std::u16string& text) {
  const std::u16string lower = LowerCaseW(text);
  const auto startsWith = [&lower](std::u16string_view prefix) { return lower.rfind(prefix, 0) == 0; };
  // An address with another scheme stays as it is, so that the allow-list refuses it.
  if (kind == kActionOpenWebSite) return HasScheme(text) ? text : u"http://" + text;
  if (kind == kActionWriteEmail) return startsWith(u"mailto:") ? text : u"mailto:" + text;
  return text;
}

namespace {

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;
constexpr uint16_t kKeyF1 = 112;
constexpr uint8_t kOnlyCtrl = 8;
// Clicks this soon after start are not taken (the click that started the player).
constexpr uint32_t kStartupGraceMs = 1000;
constexpr int32_t kWheelStepMs = 700;
constexpr int32_t kCursorDefault = 0;
constexpr int32_t kCursorNone = -1;
constexpr int32_t kCursorHand = -21;
// The pointer position that tells the engine the pointer has left the window.
constexpr int32_t kPointerGone = 2147483647;

// Keys that release a show waiting for the user while it forbids navigation: Pause, Space, Page
// Down, Right, Browser Forward, Next Track, Play/Pause.
bool ReleasesWait(uint16_t key) {
  for (uint16_t k : {19, 32, 34, 39, 167, 176, 179})
    if (key == k) return true;
  return false;
}

bool AskToOpen(const std::u16string& target) {
  const int32_t answer = platform::ShowMessageBox(
      "SlmViewer", "The show asks to open:\n" + WideToUTF8(target) + "\n\nOpen it?", platform::TMessageBoxIcon::Warning,
      4 | 0x100);  // Yes and No, No the default
  return answer == platform::kAnswerYes;
}

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

}  // namespace

TMainForm::TMainForm(TFormControllerCreator creator) : TKvForm(creator) {
  ConfirmOpen = &AskToOpen;
  Clock = &GetTickMs;
  StartupMode = HasRawArgument(u"-startup");
  SetStayOnTop(StartupMode);
  if (StartupMode) SetBorderIcons(kIconSystemMenu);

  // The form frees the monitor itself in ReleaseShow, so the monitor must not also free itself
  // when the form is destroyed.
  Monitor = New<TMouseMonitor>(this, false);
  Monitor->SetOnEnter([this](TMouseMonitor*) { OnMouseEnterLeave(); });
  Monitor->SetOnLeave([this](TMouseMonitor*) { OnMouseEnterLeave(); });
  Monitor->OnIdleChanged = [this](TMouseMonitor*) { OnIdleChanged(); };
  Monitor->OnCheck = [this](TMouseMonitor*) { UpdateCursor(); };

  Viewer = New<TSlmShowViewer>(this);
  Viewer->Switches.Resize = HasSwitch(u"resize");
  Viewer->Switches.DesktopAlign = HasSwitch(u"desktopalign");
  if (TCommand* display = ProcessCommands()->Find(u"display"))
    if (TCommandItem* value = display->Value(0)) Viewer->Switches.Display = value->AsInteger(0);
  Viewer->SetInteractive(true);
  Viewer->OnPosition = [this](TSlmShowViewer*, int32_t position, bool ended) { OnViewerPosition(position, ended); };
  Viewer->OnAction = [this](TSlmShowViewer*, const TSlmActionInfo& action) { OnViewerAction(action); };
  Viewer->OnImage = [this](TSlmShowViewer*, TImage* picture) { OnViewerImage(picture); };

  std::u16string file;
  FileMode = GetSwitchValue(u"filename", 0, file);
  // The "filename" switch opens a project; "exename" or, failing that, the program's default names
  // a packed show.
  if (!FileMode && !GetSwitchValue(u"exename", 0, file)) file = ViewerProgramState().DefaultShowFile;
  file = DocumentPathW(file);
  // A name typed in a shell is taken from the current folder when it names a file there.
  if (PathRootLength(file) == 0 && !FileExistsW(JoinPathW(GetCurrentDirW(false), file)))
    file = ExpandProgramRelativePath(file);
  else
    file = ExpandPathFrom(GetCurrentDirW(true), file);
  // FileName marks the project: OpenLinkedShow compares names with it to skip the version check
  // and to open in project mode.
  if (FileMode) FileName = file;

  bool isTime = false;
  const int32_t start = GetStartPosition(ProcessCommands(), isTime);
  if (OpenShow(file, !FileMode, isTime, true, start)) {
    if (TSlmShowLocator* locator = ShowColorState().CurrentLocator) Version = locator->Version;
    Viewer->SetPaused(false);
  } else {
    // A show that could not start ends the player with an error; a refused password or a screen
    // saver's settings request ends it quietly.
    if (mErrors > 0) SetExitCode(1);
    Close();
  }
  // Taken after the show is open, so that loading time does not use up the grace period in
  // MouseInput.
  CreatedTick = Clock();
}

void TMainForm::ReleaseShow() {
  // The monitor goes first: its Dispose can run Check, whose handlers may still reach Viewer. The
  // engine is stopped before its viewer is freed. A second call finds nil pointers and has nothing
  // left to free.
  FreeAndNil(Monitor);
  if (Viewer != nullptr) Viewer->StopEngine();
  FreeAndNil(Viewer);
  FreeAndNil(Mapping);
}

void TMainForm::Dispose() {
  ReleaseShow();
  RunStack.clear();
  TKvForm::Dispose();
}

void TMainForm::ShowError(const std::u16string& text) {
  // The constructor reads this count to tell a failed start, which sets exit code 1, from a
  // refused one.
  ++mErrors;
  LogWrite(u"Error: " + text);
  if (OnError) {
    OnError(text);
    return;
  }
  platform::ShowMessageBox("Slideshow Error", WideToUTF8(text), platform::TMessageBoxIcon::Warning);
}

TSlmSource* TMainForm::CurrentSource() {
  TSlmShowLocator* locator = ShowColorState().CurrentLocator;
  return locator != nullptr ? locator->GetSource() : nullptr;
}

TIniFile* TMainForm::CurrentDocument() {
  TSlmShowLocator* locator = ShowColorState().CurrentLocator;
  return locator != nullptr ? locator->Document : nullptr;
}

int32_t TMainForm::CurrentSlideIndex() {
  if (Viewer == nullptr) return 0;
  return SlideIndexAt(CurrentSource(), Viewer->Position);
}

// The caller owns the returned locator. The name is changed only when the ".slmshow" fallback is
// the one that opened, and opened is true exactly when a locator comes back.
TSlmShowLocator* TMainForm::LocateShow(std::u16string& name, bool packMode, bool& opened) {
  opened = false;
  TViewerProgramState& state = ViewerProgramState();
  if (!packMode) {
    if (state.VideoLibraryHook) state.VideoLibraryHook(nullptr);
    TSlmShowLocator* locator = OpenProjectShow(DocumentPathW(name));
    if (locator == nullptr) {
      ShowError(u"Can`t Load .slm File\r" + Quoted(name));
      return nullptr;
    }
    if (state.ExclusiveHook) state.ExclusiveHook(locator);
    opened = true;
    return locator;
  }
  std::u16string error;
  TSlmShowLocator* locator = OpenPackedShow(ResolveShowFile(name, ShowColorState().ExeNameSource), error);
  const std::u16string other = ChangeFileExtW(name, u".slmshow");
  // A name that already is the ".slmshow" one is tried, and named, once.
  const bool otherTried = other != name;
  if (locator == nullptr && otherTried) {
    std::u16string otherError;
    locator = OpenPackedShow(ResolveShowFile(other, ShowColorState().ExeNameSource), otherError);
    if (locator != nullptr) name = other;
  }
  if (locator == nullptr) {
    ShowError((error.empty() ? u"Can`t Load Show" : error) + u"\r" + Quoted(name) +
              (otherTried ? u" or " + Quoted(other) : std::u16string()));
    return nullptr;
  }
  if (state.ExclusiveHook) state.ExclusiveHook(locator);
  if (state.VideoLibraryHook) state.VideoLibraryHook(locator);
  opened = true;
  return locator;
}

bool TMainForm::OpenShow(const std::u16string& name, bool packMode, bool isTime, bool first, int32_t start) {
  // Every return below resumes playback if it was going on.
  const bool wasPlaying = !Viewer->Paused;
  if (wasPlaying) Viewer->SetPaused(true);
  std::u16string opened = name;
  bool ok = false;
  // TRef holds the locator until Detach below, so the early returns up to there drop it and leave
  // the current show alone.
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(LocateShow(opened, packMode, ok));
  if (!ok) {
    if (wasPlaying) Viewer->SetPaused(false);
    return false;
  }
  // The source works out the slide times: a show whose times run backwards is refused here.
  TSlmSource* source = nullptr;
  try {
    source = locator->GetSource();
  } catch (const std::exception& e) {
    LogWrite(std::string("Opening the show: ") + e.what());
    ShowError(u"Can`t Load Show\r" + Quoted(opened));
    if (wasPlaying) Viewer->SetPaused(false);
    return false;
  }
  if (first) {
    // Asked before the swap: a refused show never becomes the current one.
    if (ShowAccessRefused(MakeRef<TKvFormServices>(this).Get(), locator.Get())) {
      if (wasPlaying) Viewer->SetPaused(false);
      return false;
    }
    if (!Unowned()) SetUnowned(true);
  }

  // The new show becomes current; the previous one goes.
  TShowColorState& state = ShowColorState();
  TSlmShowLocator* previous = state.CurrentLocator;
  // The old locator is freed after the new one is in place, so CurrentLocator does not point to a
  // freed show.
  state.CurrentLocator = locator.Detach();
  ApplyColorManagement(state.CurrentLocator);
  try {
    if (previous != nullptr) previous->Free();
  } catch (const std::exception& e) {  // an old show that fails to close does not stop the new one
    LogWrite(std::string("Closing the previous show: ") + e.what());
  }
  TSlmShowLocator* current = state.CurrentLocator;
  TIniFile* document = current->Document;

  // The mapping comes from the document's options, so it is rebuilt for each show; pointers to old
  // entries end here.
  FreeAndNil(Mapping);
  Mapping = New<TInputMappingClass>(document);
  WheelEnabled = !document->ReadBool(u"Main", u"opt_lockwheel", false);
  SetCaption(document->ReadString(u"Main", u"opt_scr_caption", u"SlmViewer v5.6"));
  // 1 hides the cursor for good, 2 until the pointer moves and again after the interval.
  const int32_t hideCursor = document->ReadInteger(u"Main", u"opt_hidecursor", 0);
  if (Monitor != nullptr) {
    // Only mode 2 gets a timeout, turned from seconds into ms: 3 gives 3000. With a timeout of 0
    // TrackMovement returns at once, so in mode 1 movement does not bring the cursor back.
    Monitor->SetIdleTimeout(hideCursor == 2 ? document->ReadInteger(u"Main", u"opt_hc2_hideinterval", 0) * 1000 : 0);
    Monitor->SetIdle(hideCursor == 1 || hideCursor == 2);
  }

  // A screen-saver run starts only as the screen saver (its settings and preview requests end it
  // here) and only once; any other run keeps the screen saver away while it plays.
  if (source->ScreenSaver) {
    if (ProcessHooks().IsAnotherInstanceRunning() || !(HasRawArgument(u"/s") || HasRawArgument(u"/S"))) {
      if (wasPlaying) Viewer->SetPaused(false);
      return false;
    }
    ProcessHooks().BeginScreenSaverMode();
    // A screen-saver host that hands over a window of its own gets the show drawn there.
    unsigned long hostWindow = 0;
    int32_t width = 0, height = 0;
    if (platform::HostScreenSaverWindow(hostWindow, width, height) &&
        platform::DrawInHostWindow(Controller()->Handle(), hostWindow))
      Viewer->Switches.HostArea = TRect{0, 0, width, height};
  } else {
    ProcessHooks().SuppressScreenSaver();
  }

  try {
    Viewer->Open(current->Accessor, document, 0);
  } catch (const std::exception& e) {  // a show the engine refuses (no size, say) is reported, not fatal
    LogWrite(std::string("Opening the show: ") + e.what());
    ShowError(u"Can`t Load Show\r" + Quoted(opened));
    if (wasPlaying) Viewer->SetPaused(false);
    return false;
  }
  // The start is in milliseconds when isTime is set and a slide index otherwise; index 0 causes no
  // seek.
  if (isTime || start > 0) Viewer->Seek(isTime ? start : SlideStartTime(source, start));
  if (wasPlaying) Viewer->SetPaused(false);

  ShowFile = opened;
  const std::u16string exeName = document->ReadString(u"Main", u"opt_exefn", u"");
  // A project goes by the name it is published under: ShowFile takes the program's name, and
  // ResolveShowFile later recognises that name through ExeNameSource.
  if (!packMode && !exeName.empty()) {
    ShowFile = DocumentPathW(exeName);
    state.ExeNameSource = ShowFile;
    state.ExeNameTarget = FileName;
  }
  ShowFolder = ExcludeTrailingBackslashW(ExtractFilePathW(ShowFile, false));
  return true;
}

void TMainForm::SeekKeepingState(int32_t ms) { Viewer->Seek(ms); }

// True when a waiting engine was set going; next slide and pause then do nothing more, so the
// first press only ends the wait.
bool TMainForm::ReleaseWaitingEngine() {
  TSlmEngine* engine = Viewer->Engine;
  if (engine == nullptr || !engine->Halted) return false;
  engine->Halted = false;
  return true;
}

bool TMainForm::DoAction(const TSlmActionInfo& action) {
  if (Viewer == nullptr) return false;
  TSlmSource* source = CurrentSource();
  switch (action.Kind) {
    case kActionExit:
      // Set before Close, since CloseQuery ignores the run-on-exit option and RunStack unless the
      // show itself asked to close.
      ClosedByShow = true;
      Close();
      return true;
    case kActionPrevSlide:
      SeekKeepingState(PrevSlideTime(source, Viewer->Position));
      return true;
    case kActionNextSlide:
      if (!ReleaseWaitingEngine()) SeekKeepingState(NextSlideTime(source, Viewer->Position, Viewer->Paused));
      return true;
    case kActionPause:
      if (!ReleaseWaitingEngine()) Viewer->SetPaused(!Viewer->Paused);
      return true;
    case kActionPrint:
      Viewer->Capture();
      return true;
    case kActionGotoSlide: {
      // A Param of -1 asks for a slide by name; otherwise slides count from 1: 3 becomes index 2,
      // the 12 of a 12-slide show becomes 11, and the Home key's 0 becomes -1, which
      // SlideStartTime raises to 0.
      const int32_t index = action.Param == -1 ? SlideIndexByName(source, action.Text) : action.Param - 1;
      SeekKeepingState(SlideStartTime(source, index));
      return true;
    }
    case kActionOpenWebSite:
    case kActionWriteEmail:
    case kActionRunApp:
    case kActionRunAppAndExit:
      if (action.Kind == kActionRunAppAndExit) {
        ClosedByShow = true;
        Close();
      }
      // Only what the allow-list takes opens, and only after the user agreed.
      ShellOpenCommands(ActionAddress(action.Kind, action.Text), ExcludeTrailingBackslashW(ProgramFolder()),
                        Controller()->Handle(), ConfirmOpen);
      return true;
    case kActionRunPresentation:
    case kActionRunPresentationAndReturn:
      return OpenLinkedShow(action);
    case kActionStop:
      Viewer->SetPaused(true);
      Viewer->Seek(0);
      return true;
    case kActionCloseDialog:
      ClosedByShow = true;
      SetExitCode(1);
      Close();
      return true;
    case kActionSeek:
      SeekKeepingState(action.Param);
      return true;
    default:
      return false;
  }
}

bool TMainForm::OpenLinkedShow(const TSlmActionInfo& action) {
  TRef<TCommandsStorage> store = MakeRef<TCommandsStorage>();
  // The text is read as a command line, a name with optional switches; the return entries built
  // below have the same form, a quoted name followed by, say, -slide 5.
  ParseCommandLine(action.Text, store.Get());
  std::u16string name;
  GetSwitchValue(store.Get(), u"", 0, name);
  bool isTime = false;
  const int32_t start = GetStartPosition(store.Get(), isTime);
  name = DocumentPathW(name);

  // Shows published together are found again after they were moved together.
  const std::u16string exeName =
      CurrentDocument() != nullptr ? CurrentDocument()->ReadString(u"Main", u"opt_exefn", u"") : std::u16string();
  if (!FileExistsW(ResolveShowFile(name, ShowColorState().ExeNameSource)) && !exeName.empty()) {
    const std::u16string exeFolder = ExtractFilePathW(DocumentPathW(exeName), false);
    // Say the show was published as C:\A\main.exe with a link to C:\A\B\x.exe and now lies in
    // D:\S: the relative folder B gives D:\S\B\x.exe, and D:\S\x.exe is tried second. If neither
    // exists the name stays as it is.
    const std::u16string relative = ExtractRelativePathW(IncludeTrailingBackslashW(exeFolder),
                                                         IncludeTrailingBackslashW(ExtractFilePathW(name, false)));
    const std::u16string moved =
        JoinPathW(ExpandPathFrom(IncludeTrailingBackslashW(ShowFolder), relative), ExtractFileNameW(name));
    const std::u16string beside = JoinPathW(ShowFolder, ExtractFileNameW(name));
    if (FileExistsW(moved))
      name = moved;
    else if (FileExistsW(beside))
      name = beside;
  }

  if (name != FileName) {
    std::u16string version;
    const std::u16string resolved = ResolveShowFile(name, ShowColorState().ExeNameSource);
    if (!ReadShowVersion(resolved, version)) {
      ShowError(
          (FileExistsW(resolved) ? u"Not SlmShow Executable File or File Corrupted:\r" : u"SlmShow File not Found:\r") +
          name);
      return false;
    }
    if (version != Version) {
      ShowError(u"SlmShow ExeFile Version Mismatch:\r" + name);
      return false;
    }
  }
  LogWrite(u"Open show: " + name);
  // Built before OpenShow replaces ShowFile and the position: slide index 4 is written as -slide
  // 5.
  std::u16string returnTo;
  if (action.Kind == kActionRunPresentationAndReturn)
    returnTo = Quoted(ShowFile) + u" -slide " + IntToStrW(CurrentSlideIndex() + 1);
  const bool wasPaused = Viewer->Paused;
  if (OpenShow(name, name != FileName, isTime, true, start)) {
    // Pushed once the linked show is open, so a failed link leaves no return entry.
    if (!returnTo.empty()) RunStack.push_back(returnTo);
    Viewer->SetPaused(false);
    return true;
  }
  // A failed link that was to come back restores the paused state and keeps the window; a failed
  // one-way link closes the player.
  if (!returnTo.empty()) {
    Viewer->SetPaused(wasPaused);
    return false;
  }
  ClosedByShow = true;
  Close();
  return false;
}

void TMainForm::CloseQuery(uint8_t& answer) {
  // An action run below can call Close again; the flag stops that inner call from repeating this
  // work.
  if (Closing) return;
  Closing = true;
  TIniFile* document = CurrentDocument();
  if (document == nullptr) {
    GetApplication()->Terminate();
    Closing = false;
    return;
  }
  int32_t mode = document->ReadInteger(u"Main", u"opt_runapponexit", 0);
  // With this option on, which is the default, the exit program runs only after the show reached
  // its end.
  if (document->ReadBool(u"Main", u"opt_runapponexitiflastslide", true) && !EndedByShow) mode = 0;
  EndedByShow = false;
  const bool byShow = ClosedByShow;
  // A close the show did not ask for drops the exit program and, below, the return to an earlier
  // show.
  if (!byShow) mode = 0;
  ClosedByShow = false;

  bool launched = false;
  const std::u16string program = document->ReadString(u"Main", u"opt_runapponexitfn", u"");
  if (mode > 0 && !program.empty()) {
    TSlmActionInfo action;
    action.Kind = mode == 1 ? kActionRunApp : kActionRunPresentation;
    action.Text = program;
    // A program or document started on exit never keeps the player open.
    launched = DoAction(action) && mode == 2;
  }
  if (!launched && byShow && !RunStack.empty()) {
    TSlmActionInfo action;
    action.Kind = kActionRunPresentation;
    action.Text = RunStack.back();
    // Popped before it is opened, and opened one-way, so returning adds no new entry and a failed
    // return is not tried again.
    RunStack.pop_back();
    launched = DoAction(action);
  }
  if (launched) {
    // 0 refuses the close because another show now plays in this window; 1 lets it go on.
    answer = 0;
  } else {
    answer = 1;
    Viewer->StopEngine();
    GetApplication()->Terminate();
  }
  Closing = false;
}

uint16_t TMainForm::KeyInput(uint8_t modifiers, uint16_t& key, int32_t kind) {
  if (StartupMode && kind == kKeyDown && key == kKeyEnter) {
    TSlmActionInfo action;
    action.Kind = kActionCloseDialog;
    DoAction(action);
    return key;
  }
  TSlmEngine* engine = Viewer != nullptr ? Viewer->Engine : nullptr;
  // While the engine shows a dialog, other keys do not reach the mapping: Escape closes the dialog
  // and F1 alone goes on.
  if (engine != nullptr && engine->HostView().DialogShown) {
    if (kind == kKeyDown && key == kKeyEscape) Viewer->CloseDialog();
    if (key != kKeyF1) return key;
  }
  if (Mapping != nullptr) {
    if (TKeyMap* entry = Mapping->MapKey(modifiers, key, static_cast<uint8_t>(kind));
        entry != nullptr && entry->Action.Kind != 0) {
      if (entry->Action.Kind == kActionHelp) {
        if (engine != nullptr) {
          Viewer->Help();
          return key;
        }
      } else {
        const TSlmActionInfo action = entry->Action;  // the action may replace the mapping
        DoAction(action);
      }
    }
  }
  // Read again, because the action above may have closed the viewer or opened another show.
  engine = Viewer != nullptr ? Viewer->Engine : nullptr;
  // Without PermitControl the mapping is built without keys for next slide or pause, so this is
  // how the user ends a wait.
  if (kind == kKeyDown && engine != nullptr && engine->Halted && Mapping != nullptr && !Mapping->PermitControl &&
      ReleasesWait(key)) {
    engine->Halted = false;
    return key;
  }
  return TKvForm::KeyInput(modifiers, key, kind);
}

void TMainForm::MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind) {
  if (Clock() - CreatedTick < kStartupGraceMs) return;
  if (Viewer != nullptr) {
    UpdateCursor();
    TSlmActionInfo action;
    if (Mapping != nullptr) Mapping->MapMouse(shift, x, y, button, kind, action);
    // Help is left out here and takes the viewer's path even with a hidden cursor.
    if (Monitor != nullptr && Monitor->Idle && action.Kind != kActionHelp) {
      // A hidden cursor points at nothing: the action runs, the engine hears nothing.
      if (action.Kind != 0) DoAction(action);
    } else if (action.Kind == 0) {
      Viewer->MouseInput(shift, x, y, button, kind);
    } else {
      Viewer->MouseInputWithAction(shift, x, y, button, kind, action);
    }
  }
  TKvForm::MouseInput(shift, x, y, button, kind);
}

void TMainForm::WheelInput(uint8_t shift, int32_t x, int32_t y, int32_t steps) {
  if (WheelEnabled && Viewer != nullptr && steps != 0) {
    TSlmSource* source = CurrentSource();
    // Ctrl alone moves by slides, otherwise the wheel moves by time: at 10000, 3 steps go to 10000
    // - 3 * 700 = 7900 and -2 steps go to 11400.
    if (shift == kOnlyCtrl)
      SeekKeepingState(steps < 0 ? NextSlideTime(source, Viewer->Position, Viewer->Paused)
                                 : PrevSlideTime(source, Viewer->Position));
    else
      SeekKeepingState(Viewer->Position - steps * kWheelStepMs);
  }
  TKvForm::WheelInput(shift, x, y, steps);
}

void TMainForm::OnViewerPosition(int32_t, bool ended) {
  TIniFile* document = CurrentDocument();
  if (!ended || Closing || document == nullptr) return;
  if (LowerCaseW(document->ReadString(u"Main", u"opt_repeat", u"")) != u"close") return;
  // Both flags are needed: EndedByShow lets the exit program pass the last-slide option, and
  // ClosedByShow lets CloseQuery act on it at all.
  EndedByShow = true;
  ClosedByShow = true;
  Close();
}

void TMainForm::OnViewerAction(const TSlmActionInfo& action) {
  // An action that arrives while another is still running is dropped.
  if (Viewer == nullptr || InAction) return;
  InAction = true;
  DoAction(action);
  InAction = false;
}

void TMainForm::OnViewerImage(TImage* picture) {
  if (Viewer == nullptr) return;
  const bool wasPaused = Viewer->Paused;
  Viewer->SetPaused(true);
  ShowPrintDialog(MakeRef<TKvFormServices>(this).Get(), picture, SlideIndexAt(CurrentSource(), Viewer->Position));
  // Viewer is tested again because it may be gone by the time the dialog returns.
  if (Viewer != nullptr) Viewer->SetPaused(wasPaused);
}

void TMainForm::OnMouseEnterLeave() {
  // Called for enter and leave alike, but only a pointer outside the form is reported; after an
  // enter, mouse events bring the real position.
  if (Viewer != nullptr && Monitor != nullptr && !Monitor->IsCursorInside())
    Viewer->MouseInput(0, kPointerGone, kPointerGone, 0, kMouseEventMove);
}

void TMainForm::OnIdleChanged() {
  // Over the navigation panel SetIdle(false) calls back into this method at once, which sets the
  // normal cursor. It also restarts the activity clock, so with a timeout set the panel is tested
  // again after another interval.
  if (Monitor == nullptr) return;
  if (!Monitor->Idle) {
    SetCursor(kCursorDefault);
    return;
  }
  // The pointer stays visible over the navigation panel.
  if (Viewer != nullptr && Viewer->Engine != nullptr && Viewer->Engine->HostView().HoverClass == "NavPanel")
    Monitor->SetIdle(false);
  else
    SetCursor(kCursorNone);
}

void TMainForm::UpdateCursor() {
  // The monitor's check calls this every 20 ms while the pointer is inside; without the test it
  // would bring a hidden cursor back.
  if (Monitor != nullptr && Monitor->Idle) return;
  TSlmEngine* engine = Viewer != nullptr ? Viewer->Engine : nullptr;
  bool overAction = false;
  if (engine != nullptr) {
    const TSlmEngine::THostView view = engine->HostView();
    overAction = view.Hovering && view.HoverClass != "TSlmButton";
  }
  SetCursor(overAction ? kCursorHand : kCursorDefault);
}

}  // namespace slm
