/*
 * Implements the editor's data source in two layers. The base class runs commits, fires the
 * tree-changed event and caches the slide's committed animation state; the project class supplies
 * slides, times, sections and undo from a project. A commit sets CommitFlags and goes through
 * DoCommit to the undo store, while a modification event from the project goes through HandleEvent
 * to Changed, which drops the cache and the last key before listeners run. The bounds checks rest
 * on GetSlideCount being 0 without a project.
 */
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"

#include <algorithm>
#include <cstdint>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "document/undo/kvIniUndo.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvByteString.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {

namespace {

constexpr int32_t kEventBuckets = 16;

// The slide's root node in a section: the object "Container" of class "Root".
TIniObject* FindRootNode(TIniList* section) {
  // A source that knows no committed section passes nil here, and GetCommittedProps then answers
  // nil.
  if (section == nullptr) return nullptr;
  for (TIniObject* o = section->FirstObject(); o != nullptr; o = section->NextObject(o))
    if (GetRawValue(o).CompareWideText(u"Root") == 0 && o->RawName().CompareWideText(u"Container") == 0) return o;
  return nullptr;
}

// The slide number of a name "slide" + digits (letters without case), or -1.
int32_t SlideNumberOfName(const std::u16string& name) {
  static const std::u16string kSlide = u"slide";
  // The bare word without digits is refused too, so "slide" names an ordinary section, as does
  // "slide1a"; "Slide12" gives 12 and "slide0" gives 0, which GetSection turns down.
  if (name.size() <= kSlide.size() || !SameTextW(name.substr(0, kSlide.size()), kSlide)) return -1;
  // 64 bits wide because the value may stand at INT32_MAX when the next digit multiplies it by
  // ten, before the limit is applied again.
  int64_t number = 0;
  for (size_t i = kSlide.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return -1;
    // Numbers beyond any slide count stay beyond it.
    number = std::min<int64_t>(number * 10 + (name[i] - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(number);
}

}  // namespace

// --- TSlmEditorSrc -----------------------------------------------------------------------------

TSlmEditorSrc::TSlmEditorSrc() { Events = New<TEvents>(this, kEventBuckets); }

void TSlmEditorSrc::Dispose() {
  FreeAndNil(Events);
  FreeAndNil(mCommitted);
  mCommittedValid = false;
  TEventHandler::Dispose();
}

// These defaults describe a source without undo history. As no committed section is known,
// GetCommittedProps stays nil and IsLastCommitKey is false for every key.
bool TSlmEditorSrc::UndoRedo(bool, bool) { return false; }
bool TSlmEditorSrc::CanUndoRedo(bool) { return false; }
void TSlmEditorSrc::Revert() {}
TIniList* TSlmEditorSrc::GetCommittedSection(const std::u16string&) { return nullptr; }

// The index is zero-based and the name one-based: index 0 gives "Slide1", which SlideNumberOfName
// reads back as 1.
std::u16string TSlmEditorSrc::GetSectionName() const { return u"Slide" + IntToByteString(SlideIndex + 1).ToWide(); }

void TSlmEditorSrc::FireTreeChanged() {
  // A counter and not a flag, since a listener may cause another notification; IsNotifying stays
  // true until the outermost one ends.
  ++NotifyDepth;
  auto leave = [this] {
    SLM_ASSERT(NotifyDepth > 0, "Notification depth below zero");
    --NotifyDepth;
  };
  try {
    if (Events != nullptr) Events->Fire(kEditorTreeChanged, nullptr);
  } catch (...) {
    // The depth must also drop when a listener throws, or IsNotifying would answer true from then
    // on.
    leave();
    throw;
  }
  leave();
}

void TSlmEditorSrc::Changed() {
  // Cache and key go before the event, so a listener that calls GetCommittedProps loads the new
  // state and not the old one.
  mCommittedValid = false;
  LastCommitKey.clear();
  FireTreeChanged();
}

void TSlmEditorSrc::CommitKeyed(const std::u16string& key, uint8_t flags) {
  // The previous flags are put back on both ways out, so a commit made inside another notification
  // leaves the outer flags as they were.
  const uint8_t saved = CommitFlags;
  CommitFlags = flags;
  try {
    DoCommit(flags);
  } catch (...) {
    CommitFlags = saved;
    throw;
  }
  // Stored only after DoCommit, because a Changed that runs during the commit clears the key. A
  // plain Commit stores the empty key here, which ends any match with an earlier one.
  LastCommitKey = key;
  CommitFlags = saved;
}

void TSlmEditorSrc::NotifyChange(uint8_t flags) {
  const uint8_t saved = CommitFlags;
  CommitFlags = flags;
  try {
    // Unlike Changed, this leaves the committed state and the last key alone, since no undo state
    // is involved.
    FireTreeChanged();
  } catch (...) {
    CommitFlags = saved;
    throw;
  }
  CommitFlags = saved;
}

bool TSlmEditorSrc::IsLastCommitKey(const std::u16string& key) {
  // The committed state is asked for last because that may load it from the undo store.
  return !key.empty() && key == LastCommitKey && GetCommittedProps() != nullptr;
}

TSlmObjectProps* TSlmEditorSrc::GetCommittedProps() {
  // Valid with a nil result is also an answer: a slide without a committed root is not searched
  // again until Changed.
  if (mCommittedValid) return mCommitted;
  TIniObject* root = FindRootNode(GetCommittedSection(GetSectionName()));
  if (root != nullptr) {
    // The object is reused between loads, so a pointer obtained earlier shows the new contents
    // after a reload, or is gone when the root is missing.
    if (mCommitted == nullptr) mCommitted = New<TSlmObjectProps>();
    TEditorSlideTimes times;
    GetSlideTimes(SlideIndex, times);
    mCommitted->Load(root, TSlmTiming{times.FullDuration, times.TransitionIn, times.TransitionOut});
  } else {
    FreeAndNil(mCommitted);
  }
  // Set last, so a load that throws is tried again at the next call.
  mCommittedValid = true;
  return mCommitted;
}

// --- TSlmProjectEditorSrc ----------------------------------------------------------------------

TSlmProjectEditorSrc::TSlmProjectEditorSrc(TSlmProject* project, int32_t slideIndex) : Project(project) {
  SlideIndex = slideIndex;
  if (project != nullptr && project->GetUndo() != nullptr) StateAtOpen = project->GetUndo()->GetCurrentState();
  ProjectEvents()->AddHandler(kProjectModified, this);
}

void TSlmProjectEditorSrc::HandleEvent(TObject* sender, int32_t tag, void*) {
  // The project events are everyone's: only this project's modifications concern the editor.
  if (tag == kProjectModified && Project != nullptr && sender == Project) Changed();
}

int32_t TSlmProjectEditorSrc::GetSlideCount() { return Project ? Project->GetSlides()->GetCount() : 0; }

int32_t TSlmProjectEditorSrc::DoCommit(uint8_t) {
  if (Project == nullptr || Project->GetUndo() == nullptr) return -1;
  TAbstractSlmUndo* undo = Project->GetUndo();
  // The slide is marked before the commit that is to record it. With an index outside the show the
  // commit still runs, without a mark.
  if (SlideIndex >= 0 && SlideIndex < GetSlideCount()) undo->SlideChanged(SlideIndex);
  return undo->Commit();
}

TIniFile* TSlmProjectEditorSrc::GetDocument() { return Project ? Project->GetIniFile() : nullptr; }

bool TSlmProjectEditorSrc::GetMediaFileName(TSlmObjectProps* props, std::u16string& fileName) {
  return GetObjectFileName(Project, props, fileName);
}

bool TSlmProjectEditorSrc::GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen) {
  // These values are the answer when there is no project.
  width = 1920;
  height = 1080;
  fullScreen = true;
  if (Project == nullptr) return true;
  width = Project->GetInt(u"::opt_scr_width:1920");
  height = Project->GetInt(u"::opt_scr_height:1080");
  // Only the value 1 means full screen; 0 or 2 gives false.
  fullScreen = Project->GetInt(u"::opt_scr_full:1") == 1;
  return true;
}

int32_t TSlmProjectEditorSrc::GetShowSlideCount() { return GetSlideCount(); }

TIniList* TSlmProjectEditorSrc::GetSection(const std::u16string& name) {
  if (Project == nullptr) return nullptr;
  const int32_t number = SlideNumberOfName(name);
  if (number >= 0) {
    // A slide name past the end stops here and does not reach FindOrAddSection: "Slide9" in a show
    // of five gives nil and adds no section to the document.
    if (number < 1 || number > GetSlideCount()) return nullptr;
    return Project->GetSlides()->GetItem(number - 1)->GetSection();
  }
  TIniFile* document = Project->GetIniFile();
  return document ? document->FindOrAddSection(name) : nullptr;
}

TIniObject* TSlmProjectEditorSrc::GetRootObject(int32_t slideIndex) {
  if (slideIndex < 0 || slideIndex >= GetSlideCount()) return nullptr;
  return Project->GetSlides()->GetItem(slideIndex)->GetRootObject();
}

int32_t TSlmProjectEditorSrc::GetSlideStart(int32_t slideIndex) {
  const int32_t count = GetSlideCount();
  if (slideIndex < 0 || count == 0) return 0;
  TSlides* slides = Project->GetSlides();
  if (slideIndex < count) return slides->GetItem(slideIndex)->GetStartTime();
  TSlide* last = slides->GetItem(count - 1);
  // With the last slide starting at 20000 and lasting 5000, every index from the count upwards
  // gives 25000.
  return last->GetStartTime() + last->GetDuration();
}

void TSlmProjectEditorSrc::GetSlideTimes(int32_t slideIndex, TEditorSlideTimes& times) {
  // Cleared first, so an index outside the show yields zeros and not the caller's old values.
  times = TEditorSlideTimes{};
  if (slideIndex < 0 || slideIndex >= GetSlideCount()) return;
  TSlides* slides = Project->GetSlides();
  TSlide* slide = slides->GetItem(slideIndex);
  // The last slide has no transition out, even in a show that repeats.
  times.TransitionOut = slides->GetTransitionDuration(slideIndex + 1, true);
  times.TransitionIn = slide->GetTransitionDuration();
  // The transition out is the next slide's transition, added to this slide's own length: 5000 with
  // a following transition of 1500 gives 6500.
  times.FullDuration = slide->GetDuration() + times.TransitionOut;
}

bool TSlmProjectEditorSrc::StoreScaleTimes(int32_t slideIndex) {
  if (slideIndex < 0 || slideIndex >= GetSlideCount()) return false;
  TSlide* slide = Project->GetSlides()->GetItem(slideIndex);
  if (slide->GetScaleMode() == 0) return false;
  TEditorSlideTimes times;
  GetSlideTimes(slideIndex, times);
  // Subtracting the transition out gives the slide's own duration back, for example 6500 - 1500 =
  // 5000.
  const int32_t wanted[3] = {times.FullDuration - times.TransitionOut, times.TransitionIn, times.TransitionOut};
  int32_t stored[3] = {0, 0, 0};
  slide->GetScaleTimes(stored);
  // Equal times are not written, so true means that the slide was really altered.
  if (stored[0] == wanted[0] && stored[1] == wanted[1] && stored[2] == wanted[2]) return false;
  slide->SetScaleTimes(wanted);
  return true;
}

bool TSlmProjectEditorSrc::IsScaleMode() {
  if (SlideIndex < 0 || SlideIndex >= GetSlideCount()) return false;
  return Project->GetSlides()->GetItem(SlideIndex)->GetScaleMode() != 0;
}

bool TSlmProjectEditorSrc::UndoRedo(bool redo, bool all) {
  if (Project == nullptr || Project->GetUndo() == nullptr) return false;
  TAbstractSlmUndo* undo = Project->GetUndo();
  const int32_t current = undo->GetCurrentState();
  if (redo) {
    // States count from 0: with six states the last is 5, and redo is refused there.
    if (current >= undo->GetStateCount() - 1) return false;
    if (all) {
      undo->Restore(undo->GetStateCount() - 1);
    } else {
      undo->Redo();
    }
    return true;
  }
  // Never back past the state the editor was opened at.
  if (StateAtOpen >= current) return false;
  if (all) {
    undo->Restore(StateAtOpen);
  } else {
    undo->Undo();
  }
  return true;
}

bool TSlmProjectEditorSrc::CanUndoRedo(bool redo) {
  if (Project == nullptr || Project->GetUndo() == nullptr) return false;
  TAbstractSlmUndo* undo = Project->GetUndo();
  const int32_t current = undo->GetCurrentState();
  // The same limits as in UndoRedo, and the two must change together. Opened at state 3, undo is
  // offered at 4 but not at 3.
  return redo ? current < undo->GetStateCount() - 1 : StateAtOpen < current;
}

void TSlmProjectEditorSrc::Revert() {
  if (Project == nullptr || Project->GetUndo() == nullptr) return;
  TAbstractSlmUndo* undo = Project->GetUndo();
  if (SlideIndex >= 0 && SlideIndex < GetSlideCount()) undo->SlideChanged(SlideIndex);
  // Restores the state that is already current, so uncommitted edits are dropped without a step
  // back in the history.
  undo->Restore(undo->GetCurrentState());
}

TIniList* TSlmProjectEditorSrc::GetCommittedSection(const std::u16string& name) {
  if (Project == nullptr || Project->GetUndo() == nullptr) return nullptr;
  TIniUndo* history = Project->GetUndo()->GetHistory();
  return history ? history->StoredSection(name) : nullptr;
}

}  // namespace slm
