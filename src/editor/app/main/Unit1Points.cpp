// The main window's commands on the timeline's points (the slides' start times on the sound
// track), the durations the slide list shows and takes, and the slide's own linked sound.
#include <algorithm>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/slideoptions/UnitSlideOptions.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

namespace {

// Changes the slide list's start times, durations, transitions and linked sounds, and answers the
// slide list when it asks for a duration. Handlers reach the slides through the current project
// and return early when it is missing or the selection does not fit. Edits go to TSlides first and
// are then committed to the project's undo, so a commit must follow the last change of an action.
// Commands arrive by name, from the menu commands or through MainCommandHook, and both routes end
// in the same TForm1 methods.
constexpr char16_t kShowFullDuration[] = u":Main:sav_showfullslideduration:0";
// Cut All Points moves every point this far past the end of the show or its sound track.
constexpr int32_t kCutAllMargin = 2000;
// The last slide ends at the sound track's end only when that lies this far after its start.
constexpr int32_t kMinLastSlideMs = 100;
// A slide keeps at least this duration in full-duration mode.
constexpr int32_t kMinFullModeDuration = 2;
constexpr uint32_t kSoundPopupGuardMs = 300;

// The play length as the document's music seam measures it (the media library's own without one).
int32_t SoundFileDuration(const std::u16string& fileName) {
  return MusicDurationHook ? MusicDurationHook(fileName) : GetMusicDurationMs(fileName);
}

// A project without an undo object is accepted: the edit stands and nothing is committed.
void CommitPoints(TSlmProject* project) {
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->Commit();
}

bool SlideInRange(TSlides* slides, int32_t index) { return index >= 0 && index < slides->GetCount(); }

}  // namespace

// --- points -----------------------------------------------------------------------------------------

void TForm1::AddPoint() {
  if (!mProject || !TimelineViewActive()) return;
  TSlides* slides = mProject->GetSlides();
  // A negative result means no point was added, so the project is neither committed nor marked as
  // modified.
  if (slides->AddPoint(slides->GetTimePosition()) < 0) return;
  CommitPoints(mProject);
  MarkModified();
  RunMainCommand(this, "UpdateSelectionInfo");
}

void TForm1::ButtonAddPointClick(TObject*) {
  // While the preview plays the press has added the point already.
  if (mPreview != nullptr && mPreview->IsPlaying()) return;
  AddPoint();
}

// Adding on the press gives the point the play position of that moment, not of the later release.
// The click handler tests the same condition the other way round, so one press and click do not
// add two points.
void TForm1::ButtonAddPointMouseDown(TObject*) {
  if (mPreview != nullptr && mPreview->IsPlaying()) AddPoint();
}

void TForm1::ButtonRemovePointClick(TObject*) {
  // Points are removed only while the slide panel has the focus, so the command does nothing when
  // the user is working elsewhere in the window.
  if (!mProject || !TimelineViewActive() || !SlidePanelFocused()) return;
  if (mProject->GetSlides()->RemoveSelectedPoints()) CommitPoints(mProject);
}

void TForm1::Arrangepoints1Click(TObject*) {
  if (!mProject || !TimelineViewActive()) return;
  if (mProject->GetSlides()->DistributeDurations(true, 0)) CommitPoints(mProject);
}

void TForm1::ArrangeSelectedPoints1Click(TObject*) {
  if (!mProject || !TimelineViewActive()) return;
  TSlides* slides = mProject->GetSlides();
  int32_t first = 0, last = 0;
  // The range must span at least three positions: 3 to 5 passes, 3 to 4 is refused.
  if (!slides->GetSelectedRange(first, last) || last - first < 2) return;
  if (slides->DistributeDurations(false, 0)) CommitPoints(mProject);
}

// Moves the selected points by delta milliseconds and reports whether anything moved. It does not
// commit, so the caller must do that once its own steps are finished.
bool TForm1::ShiftPoints(int32_t delta) {
  if (!mProject || delta == 0) return false;
  TSlides* slides = mProject->GetSlides();
  const bool single = slides->GetSelectedCount() == 1;
  if (!slides->ShiftSelectedByTime(delta)) return false;
  // A single selected slide stays the current one. Its index is looked up again after the shift,
  // because the one from before may no longer apply.
  if (single) {
    const int32_t first = slides->FirstSelected();
    if (first >= 0) slides->SetCurrentIndex(first, false);
  }
  return true;
}

void TForm1::ShiftPoints1Click(TObject*) {
  if (!mProject || !TimelineViewActive()) return;
  // Without the hook the amount is 0, which ends the command just as an answer of zero does.
  const int32_t amount = AskShiftAmountHook ? AskShiftAmountHook() : 0;
  if (amount == 0) return;
  if (ShiftPoints(amount)) CommitPoints(mProject);
}

void TForm1::CutAllPoints1Click(TObject*) {
  if (!mProject || !TimelineViewActive()) return;
  TSlides* slides = mProject->GetSlides();
  if (slides->GetCount() < 2) return;
  // The longer of the two lengths is taken so that the points clear both. With a show of 60000 ms
  // and a track of 75000 ms, every point moves by 77000 ms.
  const int32_t end = std::max(mProject->GetTotalDuration(), SoundTrackLength());
  // ShiftPoints works on the selection, so all slides are selected for the call and deselected
  // after it. The user's earlier selection is not put back.
  slides->SetAllSelected(true);
  ShiftPoints(end + kCutAllMargin);
  slides->SetAllSelected(false);
  CommitPoints(mProject);
}

void TForm1::LastSlideAsEndOfAudioClick(TObject*) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  const int32_t length = SoundTrackLength();
  if (slides->GetCount() == 0 || length == 0) return;
  const int32_t last = slides->GetCount() - 1;
  const int32_t start = slides->GetStartTime(last);
  // This also refuses a last slide that starts after the track's end, where the difference is
  // negative. With a track of 90000 ms, a start of 80000 gives the slide 10000 ms, while a start
  // of 89950 leaves only 50 and changes nothing.
  if (length - start < kMinLastSlideMs) return;
  slides->GetItem(last)->SetDuration(length - start);
  CommitPoints(mProject);
}

// --- durations --------------------------------------------------------------------------------------

int32_t TForm1::OnSlideViewGetSlideDuration(int32_t index) {
  if (!mProject || !SlideInRange(mProject->GetSlides(), index)) return 0;
  TSlide* slide = mProject->GetSlides()->GetItem(index);
  // The program option decides which duration the list shows. OnSlideViewTimeChanged reads the
  // same option to interpret a typed value, so the two must stay in step.
  return GetSlmProgram()->GetBool(kShowFullDuration) ? slide->GetFullDuration() : slide->GetDuration();
}

int32_t TForm1::OnSlideViewGetSlideEffectDuration(int32_t index) {
  if (!mProject || !SlideInRange(mProject->GetSlides(), index)) return 0;
  return mProject->GetSlides()->GetItem(index)->GetTransitionDuration();
}

void TForm1::OnSlideViewTimeChanged(int32_t index, int32_t ms) {
  if (!mProject || !SlideInRange(mProject->GetSlides(), index)) return;
  // The comparison uses the value as shown in the current mode. Without it, leaving the field
  // unchanged would still write that value to every selected slide.
  if (ms == OnSlideViewGetSlideDuration(index)) return;
  TSlides* slides = mProject->GetSlides();
  const bool full = GetSlmProgram()->GetBool(kShowFullDuration);
  std::vector<int32_t> selected;
  // The index serves only for the checks above; the new time goes to all selected slides.
  slides->GetSelectedIndices(selected);
  for (const int32_t i : selected) {
    // In full-duration mode the typed time includes the transition of the following slide, which
    // is taken off before storing. Typing 5000 with a following transition of 1500 stores 3500;
    // typing 1000 would give -500 and stores 2 instead.
    const int32_t duration =
        full ? std::max(kMinFullModeDuration, ms - slides->GetTransitionDuration(i + 1, true)) : ms;
    slides->GetItem(i)->SetDuration(duration);
  }
  CommitPoints(mProject);
  MarkModified();
}

void TForm1::OnSlideViewEffectTimeChanged(int32_t index, int32_t ms) {
  if (!mProject || !SlideInRange(mProject->GetSlides(), index)) return;
  TSlides* slides = mProject->GetSlides();
  if (ms == slides->GetItem(index)->GetTransitionDuration()) return;
  std::vector<int32_t> selected;
  slides->GetSelectedIndices(selected);
  // As with the slide times, one edited row sets the transition of the whole selection.
  for (const int32_t i : selected) slides->GetItem(i)->SetTransitionDuration(ms, true);
  CommitPoints(mProject);
  MarkModified();
}

void TForm1::OnShowSlideEffect() {
  // This is a reference into the shared program state, so page 2 applies only while the options
  // command runs. Restoring it keeps the page that was remembered before.
  int32_t& page = EditorProgramState().SlideOptionsPage;
  const int32_t previous = page;
  page = 2;
  if (SlideOptionsHook) SlideOptionsHook();
  else RunMainCommand(this, "ButtonSlideClick");
  page = previous;
}

// --- the slide's own sound --------------------------------------------------------------------------

std::u16string TForm1::SoundDurationText(int32_t ms) { return SlideSoundDurationText(ms); }

// The tag selects the source: 1 picks a file, 3 records a voice comment, and 2 leaves the name
// empty and the duration 0, which replaces the link with nothing. Other tags change nothing.
void TForm1::ReplaceSoundFile1Click(int32_t tag) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  const int32_t index = slides->GetCurrentIndex();
  if (slides->GetSelectedCount() != 1 || !SlideInRange(slides, index)) return;
  std::u16string current;
  int32_t offset = 0;
  slides->FindLinkedAudio(index, current, offset);
  std::u16string file;
  int32_t duration = 0;
  if (tag == 1 || tag == 3) {
    if (tag == 3) {
      RecordVoiceComment(nullptr, file);
    } else {
      TSlmProgram* program = GetSlmProgram();
      // The dialog starts at the sound already linked, or else in the music folder used last.
      file = !current.empty() ? current
                              : IncludeTrailingBackslashW(program->GetString(u":Options:OpenDialogMusicDir:"));
      bool chosen = false;
      if (ChooseSoundFileHook) {
        chosen = ChooseSoundFileHook(file);
      } else {
        std::vector<std::u16string> files;
        chosen = RunOpenFileDialog(Services(), files, file, BuildDialogFilter({kFilterAudio, kFilterVideo})) &&
                 !files.empty();
        if (chosen) file = files.front();
      }
      // After a cancel the name still holds the starting file or folder, so it must be cleared or
      // that path would be linked. The music folder is remembered only when the slide had no sound
      // before.
      if (!chosen) file.clear();
      else if (current.empty()) program->SetString(u":Options:OpenDialogMusicDir:", ExtractFilePathW(file, false));
    }
    // A cancelled choice and a recording that gave no file both end here, before any setting or
    // slide is touched.
    if (file.empty()) return;
    duration = SoundFileDuration(file);
    GetSlmProgram()->SetString(u":Main:LastSound:", file);
  } else if (tag != 2) {
    return;
  }
  slides->SetLinkedAudio(index, file, duration, false, true);
  // The undo is told which slide changed before the commit that closes the action.
  if (TAbstractSlmUndo* undo = mProject->GetUndo()) undo->SlideChanged(index);
  CommitPoints(mProject);
  MarkModified();
  mSoundDurationText = SoundDurationText(duration);
  if (TMainMenus* menus = Menus()) menus->SetCaption("SoundDurationItem", mSoundDurationText);
}

void TForm1::CustomizeSoundItemClick(TObject*) {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  const int32_t index = slides->GetCurrentIndex();
  if (slides->GetSelectedCount() != 1 || !SlideInRange(slides, index)) return;
  std::u16string file;
  int32_t duration = 0;
  if (!slides->FindLinkedAudio(index, file, duration) || file.empty()) return;
  if (MusicOptionsHook) MusicOptionsHook(file);
  else if (OpenProjectOptionsWithSounds) OpenProjectOptionsWithSounds({file});
}

void TForm1::Unlinkaudioclips1Click(TObject*) {
  if (!mProject) return;
  if (mProject->GetSlides()->UnlinkSelectedAudio()) CommitPoints(mProject);
}

void TForm1::ShowSoundPopup() {
  if (!mProject) return;
  TSlides* slides = mProject->GetSlides();
  const int32_t index = slides->GetCurrentIndex();
  if (slides->GetSelectedCount() != 1 || !SlideInRange(slides, index)) return;
  const uint32_t now = NowTicks();
  // Zero means no pop-up has been shown yet. The unsigned difference stays right when the tick
  // counter wraps: from 0xFFFFFFF0 to 0x64 is 116 ms, still inside the guard.
  if (mSoundPopupTime != 0 && now - mSoundPopupTime < kSoundPopupGuardMs) return;
  TRect item;
  // The menu hangs from the tool bar item's lower left corner, so without that rectangle it is not
  // opened.
  if (!ToolItemRectHook || !ToolItemRectHook("addsound", item)) return;
  std::u16string file;
  int32_t duration = 0;
  slides->FindLinkedAudio(index, file, duration);
  if (!file.empty()) {
    // The caption shows the length measured from the file, not the number FindLinkedAudio
    // returned.
    mSoundDurationText = SoundDurationText(SoundFileDuration(file));
    if (TMainMenus* menus = Menus()) menus->SetCaption("SoundDurationItem", mSoundDurationText);
  }
  const std::string menu = file.empty() ? "PopupMenuSound2" : "PopupMenuSound";
  if (OpenPopupHook) OpenPopupHook(menu, TPoint{item.Left, item.Bottom});
  else PopupMenuAt(menu, TPoint{item.Left, item.Bottom});
  mSoundPopupTime = now;
}

// --- the commands' entries --------------------------------------------------------------------------

namespace {

using TPointCommand = void (TForm1::*)(TObject*);
struct TPointCommandEntry {
  const char* Handler;
  TPointCommand Run;
};
// Only handlers that take just a sender fit here. ReplaceSoundFile1Click needs the menu command's
// tag and is installed separately; RunPointCommand tests the two commands without parameters by
// name.
constexpr TPointCommandEntry kPointCommands[] = {
    {"ButtonAddPointClick", &TForm1::ButtonAddPointClick},
    {"ButtonRemovePointClick", &TForm1::ButtonRemovePointClick},
    {"Arrangepoints1Click", &TForm1::Arrangepoints1Click},
    {"ArrangeSelectedPoints1Click", &TForm1::ArrangeSelectedPoints1Click},
    {"ShiftPoints1Click", &TForm1::ShiftPoints1Click},
    {"CutAllPoints1Click", &TForm1::CutAllPoints1Click},
    {"LastSlideAsEndOfAudioClick", &TForm1::LastSlideAsEndOfAudioClick},
    {"CustomizeSoundItemClick", &TForm1::CustomizeSoundItemClick},
    {"Unlinkaudioclips1Click", &TForm1::Unlinkaudioclips1Click},
};

// True means the name was recognised, even if the handler then found nothing to do.
bool RunPointCommand(TForm1* form, const std::string& command) {
  if (command == "ShowSoundPopup") {
    form->ShowSoundPopup();
    return true;
  }
  if (command == "OnShowSlideEffect") {
    form->OnShowSlideEffect();
    return true;
  }
  for (const TPointCommandEntry& entry : kPointCommands)
    if (command == entry.Handler) {
      (form->*entry.Run)(nullptr);
      return true;
    }
  return false;
}

// A named type instead of a lambda, so that InstallPointCommands can recognise it inside
// MainCommandHook. Next holds the hook that was there before and gets the commands not handled
// here.
struct TPointCommandChain {
  std::function<bool(TForm1* form, const std::string& command)> Next;
  bool operator()(TForm1* form, const std::string& command) const {
    if (RunPointCommand(form, command)) return true;
    return Next && Next(form, command);
  }
};

}  // namespace

void TForm1::InstallPointCommands() {
  for (const TPointCommandEntry& entry : kPointCommands) {
    const TPointCommand run = entry.Run;
    // A handler already installed under the name is kept.
    if (!MenuCommandHook(entry.Handler))
      InstallMenuCommand(entry.Handler, [run](TForm1* form, const TMenuCommand&) { (form->*run)(nullptr); });
  }
  if (!MenuCommandHook("ReplaceSoundFile1Click"))
    InstallMenuCommand("ReplaceSoundFile1Click",
                       [](TForm1* form, const TMenuCommand& command) { form->ReplaceSoundFile1Click(command.Tag); });
  // The test sees only the outermost hook. It keeps a repeated call from wrapping the chain in
  // itself.
  if (MainCommandHook.target<TPointCommandChain>() == nullptr) MainCommandHook = TPointCommandChain{MainCommandHook};
}

}  // namespace slm
