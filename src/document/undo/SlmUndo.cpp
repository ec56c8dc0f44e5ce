/*
 * Keeps the undo history of a project by committing changed sections of its document and by
 * rebinding the slides to that document after a step back or forward. Edits leave marks on slides,
 * on "Main" or under section names; a commit first brings the slide sections and "Times" up to
 * date, then hands the marked sections to the history and clears the marks. Undo, redo and a
 * direct restore meet in MoveTo, which moves the history and then reloads slides and times through
 * AfterRestore. Slides and document share their sections once BindSlides has run, so sections must
 * be renumbered before they are gathered by number.
 */
#include "document/undo/SlmUndo.h"

#include <algorithm>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/kvIniUndo.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// Section numbers start at 1 while slide indexes start at 0: the slide at index 0 is stored in
// "Slide1".
std::u16string SlideSectionName(int32_t number) { return u"Slide" + IntToStrW(number); }

// Clears the project's restoring flag however the restore ends.
class TRestoringScope {
 public:
  explicit TRestoringScope(TSlmProject* project) : mProject(project) { mProject->Restoring = true; }
  // Sets false rather than the value found on entry, so these scopes must not be nested on one
  // project.
  ~TRestoringScope() { mProject->Restoring = false; }
  TRestoringScope(const TRestoringScope&) = delete;
  TRestoringScope& operator=(const TRestoringScope&) = delete;

 private:
  TSlmProject* mProject;
};

}  // namespace

// --- TAbstractSlmUndo ---------------------------------------------------------------------------------

int32_t TAbstractSlmUndo::GetCurrentState() const { return mHistory != nullptr ? mHistory->GetCurrentState() : -1; }

// Without a history, as after Dispose, the count is 0, the current state -1, and neither undo nor
// redo is possible.
int32_t TAbstractSlmUndo::GetStateCount() { return mHistory != nullptr ? mHistory->GetStateCount() : 0; }

bool TAbstractSlmUndo::CanUndo() const { return mHistory != nullptr && mHistory->CanStep(false); }

bool TAbstractSlmUndo::CanRedo() const { return mHistory != nullptr && mHistory->CanStep(true); }

int32_t TAbstractSlmUndo::Commit() {
  DoCommit();
  return GetCurrentState();
}

void TAbstractSlmUndo::NotifyOwner(bool modified) {
  if (OnChange) OnChange(this, modified);
}

// --- TSlmUndo -------------------------------------------------------------------------------------------

TSlmUndo::TSlmUndo(TSlmProject* project) : mProject(project) {
  mHistory = CreateIniUndo(false);
  mHistory->SetDocument(project->GetIniFile());
}

void TSlmUndo::Dispose() {
  FreeAndNil(mHistory);
  mChangedNames.clear();
  TAbstractSlmUndo::Dispose();
}

// The name is case-folded, so spellings that differ only in case count as one changed section.
void TSlmUndo::SectionChanged(const std::u16string& section) { mChangedNames.insert(FoldCaseAllW(section)); }

void TSlmUndo::SlideChanged(int32_t index) {
  TSlide* slide = mProject->GetSlides()->GetItem(index);
  SLM_ASSERT(slide != nullptr, "TSlmUndo.SlideChanged: no slide " + std::to_string(index));
  slide->UndoMark = true;
}

void TSlmUndo::AllSlidesChanged() {
  for (int32_t i = 0; i < mProject->GetSlides()->GetCount(); ++i) SlideChanged(i);
}

void TSlmUndo::DoCommit() {
  // Marks "Tracks" through the project's store when an owner changed.
  UpdateProjectVideoMasters(mProject);
  TSlides* slides = mProject->GetSlides();
  // Runs before the sections are prepared, so that adjusted durations still reach "Times" and
  // their slides are marked for this same commit.
  for (int32_t index : KeepFullDurations(mProject)) slides->GetItem(index)->UndoMark = true;
  PrepareSlideSections();
  // Read now because CommitSections clears the mark before the owner is told.
  const bool mainMark = mMainMark;
  CommitSections();
  NotifyOwner(mainMark);
}

void TSlmUndo::PrepareSlideSections() {
  TIniFile* document = mProject->GetIniFile();
  TSlides* slides = mProject->GetSlides();
  if (mSlidesBound) {
    TIniSectionList sections;
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
      TSlide* slide = slides->GetItem(i);
      auto* section = dynamic_cast<TIniSection*>(slide->GetSection());
      SLM_ASSERT(section != nullptr, "Slide " + std::to_string(i + 1) + " has no section");
      // The id travels with the slide, not with its number: a moved slide's section gets back the
      // id BindSlides noted. A slide that owns its section gets an empty id.
      SetSectionUndoId(section, slide->OwnsSection() ? TByteString() : slide->UndoId);
      sections.Add(section);
    }
    // "Times" still holds the slide count from before the edit here; it must be read before
    // WriteProjectTimes runs below. After deleting one of three slides, the list has two sections
    // and oldCount is 3.
    const int32_t oldCount = ReadInteger(FindKey(document->FindSection(u"Times"), u"opt_slidescount"), 0);
    ReplaceNumberedSections(document, u"Slide", 1, sections, oldCount);
  } else {
    // A loaded project whose document lacks some slide sections: they are made empty rather than
    // leaving slides that no state can hold.
    for (int32_t i = 0; i < slides->GetCount(); ++i)
      if (slides->GetItem(i)->GetSection() == nullptr)
        slides->GetItem(i)->SetSection(document->FindOrAddSection(SlideSectionName(i + 1)));
  }
  // Copies sections that slides still own into the document, after the renumbering so that each
  // lands under its slide's present number. BindSlides later points those slides at the document's
  // sections.
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    if (slide->OwnsSection()) document->FindOrAddSection(SlideSectionName(i + 1))->Assign(slide->GetSection());
  }
  TIniSection* times = document->FindOrAddSection(u"Times");
  // The id is saved and put back around the rewrite, so "Times" keeps its id whatever the writing
  // does to the section.
  const TByteString id = GetSectionUndoId(times);
  WriteProjectTimes(times, mProject);
  SetSectionUndoId(times, id);
}

// Serves both directions. A commit passes true: a marked slide without a section is an error, and
// "Times" is added even though nothing marked it. A restore passes false: missing sections are
// skipped and "Times" is not added on its own account.
void TSlmUndo::GatherChanged(TIniSectionList& list, bool withTimes) {
  TIniFile* document = mProject->GetIniFile();
  TSlides* slides = mProject->GetSlides();
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    if (!slides->GetItem(i)->UndoMark) continue;
    TIniSection* section = document->FindSection(SlideSectionName(i + 1));
    if (withTimes) SLM_ASSERT(section != nullptr, "No section Slide" + std::to_string(i + 1) + " for a changed slide");
    if (section != nullptr) list.Add(section);
  }
  if (mMainMark)
    if (TIniSection* main = document->FindSection(u"Main")) list.Add(main);
  for (const std::u16string& name : mChangedNames)
    if (TIniSection* section = document->FindSection(name)) list.Add(section);
  if (withTimes)
    if (TIniSection* times = document->FindSection(u"Times")) list.Add(times);
}

void TSlmUndo::ResetMarks() {
  TSlides* slides = mProject->GetSlides();
  for (int32_t i = 0; i < slides->GetCount(); ++i) slides->GetItem(i)->UndoMark = false;
  mMainMark = false;
  mChangedNames.clear();
}

void TSlmUndo::CommitSections() {
  TIniSectionList changed;
  GatherChanged(changed, true);
  ResetMarks();
  mHistory->Commit(changed);
  // Binding follows the commit so that the slides note the ids their sections carry afterwards;
  // the next PrepareSlideSections relies on them.
  BindSlides();
}

void TSlmUndo::BindSlides() {
  TIniFile* document = mProject->GetIniFile();
  TSlides* slides = mProject->GetSlides();
  const int32_t count = ReadInteger(FindKey(document->FindSection(u"Times"), u"opt_slidescount"), 0);
  // Surplus slides cause a full rebuild, missing ones are just appended. With five slides and a
  // count of 3, the list is cleared and three are added; with three slides and a count of 5, three
  // are rebound and two added.
  if (slides->GetCount() > count) slides->Clear(true, false);
  for (int32_t i = 1; i <= count; ++i) {
    TSlide* slide = i - 1 < slides->GetCount() ? slides->GetItem(i - 1) : slides->AddSlide();
    TIniSection* section = document->FindSection(SlideSectionName(i));
    SLM_ASSERT(section != nullptr, "No section Slide" + std::to_string(i) + " to bind");
    slide->SetSection(section);
    slide->UndoId = GetSectionUndoId(section);
  }
  mSlidesBound = true;
}

// Tests beforehand what BindSlides would otherwise assert midway. A count above the number of
// sections is refused at once, so a damaged value cannot cause a long search; a missing count
// reads as 0 and passes.
bool TSlmUndo::IsBindable() {
  TIniFile* document = mProject->GetIniFile();
  TIniSection* times = document->FindSection(u"Times");
  if (times == nullptr) return false;
  const int32_t count = ReadInteger(times->FindKey(u"opt_slidescount"), 0);
  if (count < 0 || count > GetCount(document->Sections())) return false;
  for (int32_t i = 1; i <= count; ++i)
    if (document->FindSection(SlideSectionName(i)) == nullptr) return false;
  return true;
}

void TSlmUndo::MoveTo(int32_t index, TIniSectionList& excluded) {
  // Must be read before the move, as it is the only way back if the new state turns out unusable.
  const int32_t previous = mHistory->GetCurrentState();
  mHistory->GoToState(index, excluded);
  if (!IsBindable()) {
    // A state whose slides cannot be bound comes from a damaged history: the document goes back
    // to the state it left.
    TIniSectionList none;
    mHistory->GoToState(previous, none);
    AfterRestore();
    throw EIniUndoError("Damaged undo history: state " + std::to_string(index) + " lacks its times or slide sections");
  }
  AfterRestore();
}

// An invalid index is ignored without any notification. Sections with uncommitted marks are passed
// as excluded, whereas Undo and Redo pass an empty list.
void TSlmUndo::DoRestore(int32_t index) {
  if (!mHistory->IsValidState(index)) return;
  TIniSectionList excluded;
  GatherChanged(excluded, false);
  MoveTo(index, excluded);
}

bool TSlmUndo::Undo() {
  if (!mHistory->CanStep(false)) return false;
  TIniSectionList none;
  MoveTo(mHistory->GetCurrentState() - 1, none);
  return true;
}

bool TSlmUndo::Redo() {
  if (!mHistory->CanStep(true)) return false;
  TIniSectionList none;
  MoveTo(mHistory->GetCurrentState() + 1, none);
  return true;
}

// The order matters: slides must be bound before the times are read into them, and marks are
// cleared after both, so none set on the way survives. The owner and the hook are called last,
// when the project is consistent, but with Restoring still true.
void TSlmUndo::AfterRestore() {
  TRestoringScope restoring(mProject);
  mProject->GetEffectManager()->ClearCache();
  BindSlides();
  TIniSection* times = mProject->GetIniFile()->FindSection(u"Times");
  SLM_ASSERT(times != nullptr, "No section Times after a restore");
  ReadProjectTimes(times, mProject, true);
  ResetMarks();
  NotifyOwner(true);
  if (OnRestore) OnRestore(this, GetCurrentState());
}

// --- free routines ----------------------------------------------------------------------------------

std::vector<int32_t> KeepFullDurations(TSlmProject* project) {
  // A slide's full duration is its own plus the next slide's transition. With 5000 and 2000 it is
  // 7000; if that transition grows to 3000, the slide shrinks to 4000. A slide whose own duration
  // was edited is left alone. With ViewMode 1, a changed next transition also prevents the
  // adjustment, unless the next slide's FirstDuration is 0.
  std::vector<int32_t> changed;
  TSlmProgram* program = GetSlmProgram();
  const bool timeline = program->ViewMode == 1;
  const bool suspended = program->SuspendDurations;
  TSlides* slides = project->GetSlides();
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    TSlide* next = slides->GetItem(i + 1);
    const int32_t b = next != nullptr ? next->GetTransitionDuration() : 0;
    if (!suspended && slide->GetKeepFullDuration() && slide->GetDuration() == slide->FirstDuration &&
        slide->GetDuration() + b != slide->FirstFullDuration &&
        (!timeline || next == nullptr || next->GetTransitionDuration() == next->FirstTransition ||
         next->FirstDuration == 0)) {
      // The slide never gets shorter than its own transition: in the example above, a transition
      // of 4500 gives 4500 instead of 4000.
      slide->SetDurationValue(std::max(slide->GetTransitionDuration(), slide->FirstFullDuration - b));
      changed.push_back(i);
    }
    // The baselines are renewed even while suspended, so changes made then are not corrected
    // later. Going forward matters: the next slide's FirstTransition must still be the old one
    // when this slide is judged.
    slide->FirstDuration = slide->GetDuration();
    slide->FirstFullDuration = slide->GetDuration() + b;
    slide->FirstTransition = slide->GetTransitionDuration();
  }
  return changed;
}

TSlmUndo* InstallSlmUndo(TSlmProject* project, TSlmUndo::TRestoreHook onRestore) {
  TSlmUndo* store = New<TSlmUndo>(project);
  // The store that SetUndo hands back is the previous one, and it is freed here.
  slm::Free(project->SetUndo(store));
  store->OnRestore = std::move(onRestore);
  // Everything is marked so that the first state holds the slides, "Main" and "Times" in full;
  // later commits can then pass only what changed.
  store->AllSlidesChanged();
  store->MarkMainChanged();
  store->Commit();
  return store;
}

}  // namespace slm
