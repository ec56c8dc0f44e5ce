/*
 * Keeps a show's slides as an ordered list, with each slide's options in an ini section reached
 * through option paths. A slide holds a pointer to its list and its own position, through which it
 * reaches the project, its effects and its undo. Start times are derived from the durations of the
 * slides before, cached per slide and dropped when an earlier duration or the order changes.
 * Operations that rearrange slides first take a snapshot of the start times, from which durations
 * can be refitted afterwards. Voice comments linked to slides live in the project's Music object
 * and are matched by text in the slide's options, so changes to them touch both places.
 */
#include "document/project/SlmSlides.h"

#include <algorithm>
#include <random>

#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/undo/SlmUndo.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kxWideStrUtils.h"
#include "slide/objects/kvSlmSlide.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {

// While this is set, InsertSlides leaves a positive duration as it is, even for a slide that keeps
// its full duration, so slides put back into the list are not shortened a second time.
bool ReinsertingSlides = false;

// The position in this list is the number that TSlide::ReadValue and WriteValue exchange for the
// stored name, so "pause" stands for 2. A new name belongs at the end, and the count of 4 passed
// along with the list has to grow with it.
const std::vector<std::u16string>& EndActionNames() {
  static const std::vector<std::u16string> names = {u"", u"timer", u"pause", u"loop"};
  return names;
}

// --- TSlide -------------------------------------------------------------------------------------------

TSlide::TSlide() {
  // A new slide owns its section until SetSection gives it another one.
  mSection = New<TIniSection>(true);
  mOwnsSection = true;
  for (const char16_t* path : {u"::SlideID:", u"::TemplateGuid:", u"::KFSD:0", u"::Pers_RunApp:0", u"::RunAppFN:",
                               u"::Pers_EndAction:0", u"::DialogPause:1"})
    InitOption(path);
  SetBool(u"::ScaleMode:0", false);
  for (const char16_t* path : {u"::LinkedAudio:", u"::StyleOptions:", u"::ScaleTimes:", u"::bstyle:1", u"::bstyle=0:1",
                               u"::bstyle=1", u"::bstyle=3", u"::bstyle=2", u"::bcolor1:16711680", u"::bcolor2:0",
                               u"::bcolorStyle:0", u"::bsize:100", u"::meta_FullTime:0", u"::CoverMode:0",
                               u"::bstyle=4", u"::CustomEffBg:3", u"::TransparentBg:0"})
    InitOption(path);
  // The program's settings come after the options above so that they win over the values just set.
  TSlmProgram* program = GetSlmProgram();
  if (program->GetBool(u":Main:sav_keepslideduration:0")) SetBool(u"::KFSD:0", true);
  SetInt(u"::ScaleMode:0", program->GetBool(u":Main:sav_slide_scalekeyframes:1") ? 1 : 0);
  // The start is unknown until GetStartTime works it out within a list.
  mStartTime = kNoStartTime;
}

// Frees the section only while the slide still owns it; one handed in through SetSection stays
// with whoever gave it.
void TSlide::Dispose() {
  if (mOwnsSection) slm::Free(mSection);
  mSection = nullptr;
  TItemOptionsStore::Dispose();
}

// The slide only borrows the new section, which therefore has to outlive its use here. The section
// made by the constructor is freed at this point, so pointers into it end with the call.
void TSlide::SetSection(TIniList* section) {
  if (mOwnsSection) slm::Free(mSection);
  mSection = section;
  mOwnsSection = false;
}

// A slide knows its project only through its list. Outside a list the result is null, which
// callers have to expect.
TSlmProject* TSlide::GetProject() const { return mList != nullptr ? mList->GetProject() : nullptr; }

// Names the base class on purpose: a plain ReadValue would land in the method below, which calls
// back here.
void TSlide::ReadSectionValue(const std::u16string& key, TByteString& value) {
  TItemOptionsStore::ReadValue(u"", key, value);
}

// Answers the "virt" section with values computed on the spot and the unnamed section from the ini
// data, converting some keys on the way. Another section name yields an empty value. WriteValue
// holds the reverse conversions, so the two have to change together.
void TSlide::ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) {
  value.Clear();
  if (section == u"virt") {
    if (key == u"duration") {
      // In full duration mode the transition into the next slide is included: 5000 of its own plus
      // a transition of 1500 reads as 6500.
      value = IntToByteString(FullDurationMode() ? GetFullDuration() : mDuration);
    } else if (key == u"audiofn") {
      int32_t duration = 0;
      std::u16string name;
      if (mList != nullptr && mList->FindLinkedAudio(mIndex, name, duration)) {
        value = WideToByteString(name);
        // Reading the file name also remembers its duration, which WriteValue passes on when a new
        // name is written. Whoever sets a new file has to update LinkedAudioDuration before
        // writing the name.
        LinkedAudioDuration = duration;
      }
    }
    return;
  }
  if (!section.empty()) return;
  ReadSectionValue(key, value);
  if (key == u"Pers_EndAction") {
    value = WideToByteString(NameToIndexText(value.ToWide(), EndActionNames(), 4));
  } else if (key == u"bcolorStyle") {
    // The value is stored one higher than it is used, so a stored 3 reads as 2. An empty value
    // stays empty and can be told from a real number.
    if (!value.IsEmpty()) value = IntToByteString(value.ToInt(0, 255) - 1);
  } else if (key == u"SlideID") {
    // An unnamed slide reads as the base name of its main image file.
    if (value.IsEmpty()) value = WideToByteString(FileBaseName(GetMainFileName()));
  }
}

void TSlide::WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) {
  if (section == u"virt") {
    if (key == u"duration") {
      int32_t n = value.ToInt();
      // Takes off what ReadValue added: 6500 with a following transition of 1500 is stored as
      // 5000. If nothing above zero remains, the write is dropped and the old duration stays.
      if (FullDurationMode() && mList != nullptr) n -= mList->GetTransitionDuration(mIndex + 1, false);
      if (n > 0) SetDuration(n);
    } else if (key == u"audiofn") {
      std::u16string name = value.ToWide();
      int32_t duration = 0;
      std::u16string current;
      if (mList != nullptr) mList->FindLinkedAudio(mIndex, current, duration);
      // An unchanged name writes nothing, which spares the track list a save. An empty name
      // deletes the linked item, as SetLinkedAudio treats it as a removal.
      if (name != current && mList != nullptr) mList->SetLinkedAudio(mIndex, name, LinkedAudioDuration, true, false);
    }
    return;
  }
  if (key == u"Pers_EndAction") {
    TItemOptionsStore::WriteValue(section, key, WideToByteString(IndexTextToName(value.ToWide(), EndActionNames(), 4)));
  } else if (key == u"bcolorStyle") {
    TItemOptionsStore::WriteValue(section, key, IntToByteString(value.ToInt(0, 255) + 1));
  } else if (key == u"SlideID") {
    const std::u16string name = value.ToWide();
    const std::u16string main = FileBaseName(GetMainFileName());
    // A name equal to that of the main image is stored as empty, so the slide's name follows a
    // later change of image. An emptied name is stored as the present file name and from then on
    // stays fixed.
    if (name == main) TItemOptionsStore::WriteValue(section, key, TByteString());
    else if (name.empty()) TItemOptionsStore::WriteValue(section, key, WideToByteString(main));
    else TItemOptionsStore::WriteValue(section, key, value);
  } else {
    TItemOptionsStore::WriteValue(section, key, value);
  }
}

// Reads the section directly, past the fallback in ReadValue, so the result is empty for an
// unnamed slide.
std::u16string TSlide::GetSlideName() { return ReadString(mSection, u"SlideID", u""); }

void TSlide::SetSlideName(const std::u16string& name) {
  if (mSection != nullptr) mSection->WriteString(u"SlideID", name);
}

// The number counts from zero and is shown from one: 2 with the name "Beach" gives "3. Beach". A
// negative number leaves the prefix out.
std::u16string TSlide::GetCaption(int32_t number) {
  std::u16string caption = number >= 0 ? IntToStrW(number + 1) + u". " : u"";
  std::u16string name = GetSlideName();
  return caption + (name.empty() ? FileBaseName(GetMainFileName()) : name);
}

// Looks for the first child object of class "Root" and creates none, unlike GetRootObject, so
// asking for the name leaves the section unchanged. Without such a child the name is empty;
// without a project the image is looked up with no Tracks section.
std::u16string TSlide::GetMainFileName() {
  TIniObject* root = nullptr;
  for (TIniObject* child = mSection ? mSection->FirstObject() : nullptr; child; child = mSection->NextObject(child))
    if (IsObjectOfClass(child, u"Root")) {
      root = child;
      break;
    }
  if (root == nullptr) return {};
  TSlmProject* project = GetProject();
  TIniList* clips = project ? FindSection(project->GetIniFile(), u"Tracks") : nullptr;
  return GetMainImageFileName(root, clips);
}

TIniObject* TSlide::GetRootObject() { return FindOrCreateRootObject(mSection); }

TIniObject* TSlide::GetTransitionNode() { return FindOrAddEffectObject(mSection, true); }

// Takes a bare key or a whole option path. In "::KFSD:0" the key lies between the second and third
// colon, which gives "KFSD"; with no third colon it runs to the end. A text with fewer than two
// colons is itself the key. A key that is not there is ignored.
void TSlide::RemoveOption(const std::u16string& pathOrKey) {
  std::u16string key = pathOrKey;
  size_t first = pathOrKey.find(u':');
  size_t second = first == std::u16string::npos ? first : pathOrKey.find(u':', first + 1);
  if (second != std::u16string::npos) {
    size_t third = pathOrKey.find(u':', second + 1);
    key = pathOrKey.substr(second + 1, third == std::u16string::npos ? third : third - second - 1);
  }
  if (TIniItem* item = FindKey(mSection, key)) item->Free();
}

bool TSlide::GetKeepFullDuration() { return GetBool(u"::KFSD:0"); }
void TSlide::SetKeepFullDuration(bool flag) { SetBool(u"::KFSD:0", flag); }
int32_t TSlide::GetScaleMode() { return GetInt(u"::ScaleMode:0"); }
void TSlide::SetScaleMode(int32_t mode) { SetInt(u"::ScaleMode:0", mode); }
std::u16string TSlide::GetLinkedAudio() { return GetString(u"::LinkedAudio:"); }
void TSlide::SetLinkedAudio(const std::u16string& text) { SetString(u"::LinkedAudio:", text); }
TByteString TSlide::GetStyleOptions() { return GetRaw(u"::StyleOptions:"); }
int32_t TSlide::GetMetaFullTime() { return GetInt(u"::meta_FullTime:0"); }
void TSlide::SetMetaFullTime(int32_t ms) { SetInt(u"::meta_FullTime:0", ms); }

// Fills three numbers whatever the text holds, with 0 for a missing or unreadable field: "100,,7"
// gives 100, 0, 7 and "250" gives 250, 0, 0.
void TSlide::GetScaleTimes(int32_t times[3]) {
  std::u16string text = GetString(u"::ScaleTimes:");
  size_t start = 0;
  for (size_t i = 0; i < 3; ++i) {
    size_t comma = start > text.size() ? std::u16string::npos : text.find(u',', start);
    times[i] = start > text.size() ? 0 : StrToIntDefW(text.substr(start, comma == std::u16string::npos ? comma : comma - start), 0);
    // One past the end marks the text as used up. The size itself is still a valid start, for the
    // empty field behind a trailing comma.
    start = comma == std::u16string::npos ? text.size() + 1 : comma + 1;
  }
}

void TSlide::SetScaleTimes(const int32_t times[3]) {
  SetString(u"::ScaleTimes:", IntToStrW(times[0]) + u"," + IntToStrW(times[1]) + u"," + IntToStrW(times[2]));
}

// The transition that leads into this slide, not the one out of it. The effect manager is asked by
// index, so mIndex has to be up to date.
int32_t TSlide::GetTransitionDuration() {
  TSlmProject* project = GetProject();
  return project ? project->GetEffectManager()->GetSlideEffectTime(mIndex) : 0;
}

// Reports whether something was changed. Without a project, above 100000, or with the value
// already in force, nothing is written.
bool TSlide::SetTransitionDurationValue(int32_t ms) {
  TSlmProject* project = GetProject();
  if (project == nullptr || ms > 100000 || ms == GetTransitionDuration()) return false;
  project->GetEffectManager()->SetSlideEffectTime(mIndex, ms);
  return true;
}

bool TSlide::SetTransitionDuration(int32_t ms, bool markUndo) {
  bool changed = SetTransitionDurationValue(ms);
  // The project needs no check here, since a change is reported only when there is one.
  if (changed && markUndo) GetProject()->GetUndo()->SlideChanged(mIndex);
  return changed;
}

// The class "quick" means no transition in itself. An empty or default class leaves the choice to
// the project, so the slide has no transition only when the project has no checked effects.
// Without a project the answer is false.
bool TSlide::HasNoTransition() {
  TSlmProject* project = GetProject();
  if (project == nullptr) return false;
  std::u16string cls = project->GetEffectManager()->GetSlideEffectClass(mIndex);
  if (cls == u"quick") return true;
  if (cls.empty() || cls == u"default" || cls == u"defowntime") return !project->HasCheckedEffects();
  return false;
}

// The slide's own duration plus the transition into its successor. For the last slide of a
// repeating show the successor is the first slide.
int32_t TSlide::GetFullDuration() {
  if (mList == nullptr) return 0;
  return mDuration + mList->GetTransitionDuration(mIndex + 1, false);
}

int32_t TSlide::GetShownDuration() { return FullDurationMode() ? GetFullDuration() : mDuration; }

// The counterpart of GetShownDuration: in full duration mode the following transition is taken off
// first. The result is held at 1 or more because a duration of 0 counts as not yet set, both in
// SetDurationValue and in InsertSlides.
bool TSlide::SetShownDuration(int32_t ms) {
  int32_t duration = ms;
  if (FullDurationMode() && mList != nullptr) duration -= mList->GetTransitionDuration(mIndex + 1, false);
  duration = std::max(1, duration);
  if (duration == mDuration) return false;
  SetDuration(duration);
  return true;
}

// Computes the start on first request and caches it for this slide and for those passed on the
// way. With durations 3000, 4000 and 5000 the third slide starts at 7000. InvalidateStartTimes has
// to run after a change to the order or to a duration, or the old values stay in force.
int32_t TSlide::GetStartTime() {
  if (mList == nullptr) return 0;
  if (mStartTime != kNoStartTime) return mStartTime;
  // The first slide whose start is known, then forward: no recursion over long lists.
  int32_t first = mIndex;
  while (first > 0 && mList->mSlides[static_cast<size_t>(first)]->mStartTime == kNoStartTime) --first;
  TSlide* base = mList->mSlides[static_cast<size_t>(first)];
  // The walk back stops at an unknown start only on slide 0, and the show begins at 0.
  if (base->mStartTime == kNoStartTime) base->mStartTime = 0;
  for (int32_t i = first + 1; i <= mIndex; ++i) {
    TSlide* previous = mList->mSlides[static_cast<size_t>(i - 1)];
    mList->mSlides[static_cast<size_t>(i)]->mStartTime = previous->mStartTime + previous->mDuration;
  }
  return mStartTime;
}

// Sets the duration without an undo entry. Outside a list only the number changes.
void TSlide::SetDurationValue(int32_t ms) {
  if (ms == mDuration) return;
  const int32_t previous = mDuration;
  mDuration = ms;
  if (mList == nullptr) return;
  // A new duration shifts the slides behind this one but not its own start.
  mList->InvalidateStartTimes(mIndex + 1);
  // A change away from 0 counts as the first real duration and is recorded together with the
  // transitions on both sides. The repeat of the show is left out here, so for the last slide the
  // full duration equals the plain one.
  if (previous == 0) {
    FirstDuration = ms;
    FirstFullDuration = ms + mList->GetTransitionDuration(mIndex + 1, true);
    FirstTransition = mList->GetTransitionDuration(mIndex, true);
  }
}

// Outside a list only the flag is set; InsertAt counts it once the slide joins one. Inside a list
// the shared counter moves with the flag, and the list's handler is told before the project's.
void TSlide::SetSelected(bool flag) {
  if (mList == nullptr) {
    mSelected = flag;
    return;
  }
  // Without this return, setting the same state twice would count the slide twice.
  if (flag == mSelected) return;
  mSelected = flag;
  mList->mSelectedCount += flag ? 1 : -1;
  if (mList->OnSelect) mList->OnSelect(mIndex, flag);
  TSlmProject* project = mList->GetProject();
  if (project != nullptr) {
    if (project->OnSlideSelect) project->OnSlideSelect(project, mIndex);
    NotifyProjectChange(project, kProjectSlideSelection, this);
  }
}

// --- TSlides ------------------------------------------------------------------------------------------

void TSlides::Dispose() {
  // The handlers go first, so that nothing outside is called while the list is taken apart.
  OnClear = nullptr;
  OnDeleted = nullptr;
  OnInserted = nullptr;
  OnMoved = nullptr;
  OnDeleting = nullptr;
  OnQueryKeepTimes = nullptr;
  OnSelect = nullptr;
  // The list is already empty and each slide cut loose from it before that slide is freed, so a
  // slide's disposal finds no way back to a half-cleared list.
  std::vector<TSlide*> slides = std::move(mSlides);
  mSlides.clear();
  for (TSlide* slide : slides) {
    slide->mList = nullptr;
    slide->Free();
  }
  TRefObject::Dispose();
}

// A negative index fails the assertion, while one at or past the end gives null, which the caller
// has to check.
TSlide* TSlides::GetItem(int32_t index) const {
  SLM_ASSERT(index >= 0, "AIndex in TSlides.GetItem out of range.\rAIndex: " + std::to_string(index) +
                             "\rfSlides.Count: " + std::to_string(GetCount()));
  return index < GetCount() ? mSlides[static_cast<size_t>(index)] : nullptr;
}

int32_t TSlides::GetSelection(std::vector<bool>* bits) {
  SLM_ASSERT(bits != nullptr, "TSlides.GetSelection without a bit set");
  bits->assign(mSlides.size(), false);
  int32_t count = 0;
  for (size_t i = 0; i < mSlides.size(); ++i)
    if (mSlides[i]->mSelected) {
      (*bits)[i] = true;
      ++count;
    }
  return count;
}

int32_t TSlides::GetSelectedIndices(std::vector<int32_t>& indices) {
  indices.clear();
  for (size_t i = 0; i < mSlides.size(); ++i)
    if (mSlides[i]->mSelected) indices.push_back(static_cast<int32_t>(i));
  return static_cast<int32_t>(indices.size());
}

// The counter is kept by SetSelected, InsertAt, Extract and Clear, which saves a walk over the
// slides. The clamp holds the answer between 0 and the number of slides.
int32_t TSlides::GetSelectedCount() const {
  if (mSlides.empty()) return 0;
  return std::clamp(mSelectedCount, 0, GetCount());
}

int32_t TSlides::FirstSelected() const {
  for (size_t i = 0; i < mSlides.size(); ++i)
    if (mSlides[i]->mSelected) return static_cast<int32_t>(i);
  return -1;
}

// Both ends are inclusive, and slides between them need not be selected. When it returns false,
// last is not set.
bool TSlides::GetSelectedRange(int32_t& first, int32_t& last) const {
  first = FirstSelected();
  if (first < 0) return false;
  // Needs no lower bound: a selected slide was just found, and the search stops there at the
  // latest.
  for (last = GetCount() - 1; !mSlides[static_cast<size_t>(last)]->mSelected; --last) {
  }
  return true;
}

// True means that there are slides, not that a selection changed.
bool TSlides::SetAllSelected(bool flag) {
  if (mSlides.empty()) return false;
  for (TSlide* slide : mSlides) slide->SetSelected(flag);
  return true;
}

// Brings a stored index that has fallen out of range back to a valid one, so callers may use the
// result directly unless it is -1, for an empty list.
int32_t TSlides::GetCurrentIndex() {
  if (mSlides.empty()) return -1;
  mCurrentIndex = std::clamp(mCurrentIndex, 0, GetCount() - 1);
  return mCurrentIndex;
}

void TSlides::SetCurrentIndex(int32_t index, bool selectOnly) {
  if (mSlides.empty()) return;
  index = std::clamp(index, 0, GetCount() - 1);
  if (index == mCurrentIndex && mSlides[static_cast<size_t>(index)]->mSelected) return;
  const int32_t previous = mCurrentIndex;
  // Set before the handlers run, so they already see the new index.
  mCurrentIndex = index;
  CallProjectHandlers(this, index, previous);
  if (selectOnly) SetAllSelected(false);
  if (mProject != nullptr) NotifyProjectChange(mProject, kProjectCurrentSlide, nullptr);
  if (selectOnly) mSlides[static_cast<size_t>(index)]->SetSelected(true);
}

// An index at or past the end asks for the transition behind the last slide. That is the first
// slide's when the project repeats the show, and 0 when it does not or when noWrap is set.
int32_t TSlides::GetTransitionDuration(int32_t index, bool noWrap) {
  if (index < 0 || mSlides.empty()) return 0;
  if (index < GetCount()) return mSlides[static_cast<size_t>(index)]->GetTransitionDuration();
  if (noWrap || mProject == nullptr) return 0;
  if (!SameTextW(mProject->GetString(u"::opt_repeat:Close"), u"repeat")) return 0;
  return mSlides[0]->GetTransitionDuration();
}

// An index at or past the end gives the end of the show, taken from the project's total duration,
// or 0 without a project.
int32_t TSlides::GetStartTime(int32_t index) {
  if (index < 0) return 0;
  if (index < GetCount()) return mSlides[static_cast<size_t>(index)]->GetStartTime();
  return mProject != nullptr ? mProject->GetTotalDuration() : 0;
}

int32_t TSlides::GetDefaultDuration() { return mProject->GetDefaultDuration(); }
int32_t TSlides::GetDefaultFullDuration() { return mProject->GetDefaultFullDuration(); }

void TSlides::SetTimePosition(int32_t ms, bool follow) {
  if (ms == mTimePosition && follow == mFollow) return;
  mTimePosition = ms;
  mFollow = follow;
  if (mProject != nullptr) NotifyProjectChange(mProject, kProjectTimePosition, nullptr);
}

// The bounds are clamped, so a caller may pass GetCount() - 1 for an empty list; the loop then
// does not run.
void TSlides::RenumberRange(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, GetCount() - 1);
  for (int32_t i = first; i <= last; ++i) mSlides[static_cast<size_t>(i)]->mIndex = i;
}

void TSlides::InvalidateStartTimes(int32_t from) {
  for (int32_t i = std::max(from, 0); i < GetCount(); ++i) mSlides[static_cast<size_t>(i)]->mStartTime = kNoStartTime;
}

// Stores one entry more than there are slides: each start, then the total. Starts 0 and 3000 with
// a total of 7000 give 0, 3000, 7000. RestoreStartTimes needs that last entry for the duration of
// the last slide.
void TSlides::SnapshotStartTimes() {
  mSnapshot.clear();
  for (int32_t i = 0; i < GetCount(); ++i) mSnapshot.push_back(GetStartTime(i));
  mSnapshot.push_back(mProject != nullptr ? mProject->GetTotalDuration() : 0);
}

// Refits the durations so that the slide now at each position starts when the one there before
// did. After two slides swap under the snapshot 0, 3000, 7000, the first gets 3000 and the second
// 4000, whichever slides they are. Unless forced, this happens only when OnQueryKeepTimes is set
// and agrees.
void TSlides::RestoreStartTimes(bool force) {
  if (!force && !(OnQueryKeepTimes && OnQueryKeepTimes(this))) return;
  int32_t a = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSlide* slide = mSlides[static_cast<size_t>(i)];
    if (static_cast<size_t>(i + 1) < mSnapshot.size() && mSnapshot[static_cast<size_t>(i + 1)] > a) {
      slide->SetDurationValue(mSnapshot[static_cast<size_t>(i + 1)] - a);
      a = mSnapshot[static_cast<size_t>(i + 1)];
    } else {
      // A slide beyond the snapshot, or one whose end point does not lie after its start, keeps
      // its own duration, so no duration of zero or less is written.
      a += slide->mDuration;
    }
  }
}

TSlide* TSlides::AddSlide() {
  TSlide* slide = New<TSlide>();
  Add(slide);
  return slide;
}

int32_t TSlides::Add(TSlide* slide) {
  SLM_ASSERT(slide != nullptr, "TSlides.Add without a slide");
  InsertAt(GetCount(), slide);
  return GetCount() - 1;
}

// Makes the list the slide's owner and brings indices, start times and the selection counter up to
// date. The durations stay as they are; callers that work with times adjust them afterwards.
void TSlides::InsertAt(int32_t index, TSlide* slide) {
  SLM_ASSERT(slide != nullptr, "TSlides.InsertAt without a slide");
  index = std::clamp(index, 0, GetCount());
  mSlides.insert(mSlides.begin() + index, slide);
  slide->mList = this;
  slide->mStartTime = kNoStartTime;
  // The slide may have been selected outside the list, where SetSelected does not count.
  if (slide->mSelected) ++mSelectedCount;
  RenumberRange(index, GetCount() - 1);
  InvalidateStartTimes(index + 1);
  // Effects are asked for by slide index, and the indices have just shifted.
  if (mProject != nullptr) mProject->GetEffectManager()->ClearCache();
}

// Only takes the pointer out of the list. Indices, start times, the counter and the slide's list
// pointer are left to the caller.
TSlide* TSlides::TakeOut(int32_t index) {
  TSlide* slide = index >= 0 && index < GetCount() ? mSlides[static_cast<size_t>(index)] : nullptr;
  SLM_ASSERT(slide != nullptr, "No slide at the index to take out");
  mSlides.erase(mSlides.begin() + index);
  return slide;
}

// Detaches the slide completely and hands it to the caller, who has to free it or insert it again.
TSlide* TSlides::Extract(int32_t index) {
  TSlide* slide = TakeOut(index);
  if (slide->mSelected) --mSelectedCount;
  slide->mList = nullptr;
  slide->mStartTime = kNoStartTime;
  RenumberRange(index, GetCount() - 1);
  InvalidateStartTimes(index);
  return slide;
}

// Takes a slide out and lets its predecessor fill the gap, so the slides behind keep their starts.
// With durations 3000, 4000 and 5000, taking out the second stretches the first to 7000. For the
// first and the last slide nothing is stretched.
TSlide* TSlides::ExtractKeepTimes(int32_t index) {
  const bool stretch = index > 0 && index + 1 < GetCount();
  // Has to be read before the extraction, which removes the slide and drops the cached starts.
  const int32_t end = stretch ? GetStartTime(index) + mSlides[static_cast<size_t>(index)]->mDuration : 0;
  TSlide* slide = Extract(index);
  if (stretch) {
    TSlide* previous = mSlides[static_cast<size_t>(index - 1)];
    previous->SetDurationValue(end - previous->GetStartTime());
  }
  return slide;
}

TSlide* TSlides::Remove(int32_t index) {
  TSlide* slide = TakeOut(index);
  RenumberRange(index, GetCount() - 1);
  return slide;
}

// The snapshot is taken while the slides still exist, so their former times remain available after
// the list is empty.
void TSlides::Clear(bool silent, bool removeLinkedAudio) {
  SnapshotStartTimes();
  if (removeLinkedAudio) {
    std::vector<int32_t> linked;
    for (int32_t i = 0; i < GetCount(); ++i)
      if (!mSlides[static_cast<size_t>(i)]->GetLinkedAudio().empty()) linked.push_back(i);
    // Has to happen before the slides go, because the links are found through their indices and
    // options. The slides' own keys are left alone, as the slides are freed next.
    if (!linked.empty()) RemoveLinkedAudio(linked, false, true, false);
  }
  std::vector<TSlide*> slides = std::move(mSlides);
  mSlides.clear();
  for (TSlide* slide : slides) {
    slide->mList = nullptr;
    slide->Free();
  }
  mSelectedCount = 0;
  if (!silent && OnClear) OnClear(this);
}

bool TSlides::DeleteSelected(bool keepTimes, bool dropEmptiedTracks) {
  std::vector<int32_t> indices;
  if (GetSelectedIndices(indices) == 0) return false;
  SnapshotStartTimes();
  // Comes before the first deletion, while the collected indices still fit the slides.
  RemoveLinkedAudio(indices, false, true, dropEmptiedTracks);
  // Goes from back to front, so a deletion does not shift the indices still to come.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    if (OnDeleting) OnDeleting(this, *it);
    TSlide* slide = keepTimes ? ExtractKeepTimes(*it) : Extract(*it);
    slide->Free();
    // Keeps the current index on its slide: with 4 current, deleting 1 and 2 leaves 2. If the
    // current slide itself is deleted, the one behind it takes the index, and the clamp below
    // covers the end of the list.
    if (*it < mCurrentIndex) --mCurrentIndex;
  }
  RenumberRange(indices.front(), GetCount() - 1);
  mCurrentIndex = mSlides.empty() ? 0 : std::clamp(mCurrentIndex, 0, GetCount() - 1);
  if (!mSlides.empty()) mSlides[static_cast<size_t>(mCurrentIndex)]->SetSelected(true);
  if (OnDeleted) OnDeleted(this);
  return true;
}

// Inserts the slides in their given order, makes them the only selection and takes over their
// ownership. A slide without a usable duration gets one here.
int32_t TSlides::InsertSlides(const std::vector<TSlide*>& slides, int32_t index, bool restoreTimes, bool flag) {
  if (slides.empty()) return 0;
  SetAllSelected(false);
  SnapshotStartTimes();
  index = std::clamp(index, 0, GetCount());
  // Each insertion at the same index pushes the earlier ones back, so going backwards gives the
  // right order: for A and B, B goes in first and A then lands before it.
  for (auto it = slides.rbegin(); it != slides.rend(); ++it) {
    TSlide* slide = *it;
    // The transition of the slide that will follow, read before the insertion because the index
    // afterwards holds the new slide.
    const int32_t c = index < GetCount() ? mSlides[static_cast<size_t>(index)]->GetTransitionDuration() : 0;
    slide->SetSelected(true);
    InsertAt(index, slide);
    // Temporary keys never travel with a slide.
    if (TIniList* section = slide->GetSection()) StripTempKeys(section);
    if (slide->GetKeepFullDuration() && !ReinsertingSlides) {
      int32_t full = slide->GetMetaFullTime();
      if (full < 1) full = GetDefaultFullDuration();
      // The full time includes the following transition, so that part is taken off: 5000 with a
      // transition of 1500 gives a duration of 3500.
      slide->SetDurationValue(std::max(0, full - c));
    } else if (slide->mDuration < 1) {
      slide->SetDurationValue(GetDefaultDuration());
    }
    // The carried full time serves one insertion only; left in place, it would override later
    // changes of duration at the next one.
    slide->SetMetaFullTime(0);
  }
  if (restoreTimes) RestoreStartTimes(false);
  RenumberRange(index, GetCount() - 1);
  if (OnInserted) OnInserted(this, index, flag);
  return 0;
}

// Moves the selected slides together, in their order, to a place counted before the move, and
// returns the new place through index. With A to E, B and C selected and index 4, two slides lie
// before the target, so index becomes 2 and the order A, D, B, C, E.
int32_t TSlides::MoveSelected(int32_t& index) {
  if (GetCount() < 2 || GetSelectedCount() == 0) return 0;
  SLM_ASSERT(index <= GetCount(), "The move index lies past the slides");
  SnapshotStartTimes();
  // Read before the loop, as each Extract lowers the counter.
  const int32_t count = GetSelectedCount();
  std::vector<TSlide*> moving;
  int32_t before = 0;
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    if (!mSlides[static_cast<size_t>(i)]->mSelected) continue;
    if (i < index) ++before;
    moving.insert(moving.begin(), Extract(i));
  }
  index -= before;
  for (size_t k = 0; k < moving.size(); ++k) InsertAt(index + static_cast<int32_t>(k), moving[k]);
  RenumberRange(0, GetCount() - 1);
  RestoreStartTimes(false);
  if (OnMoved) OnMoved(this, index, count);
  return count;
}

// Rearranges the selected slides among their own positions and leaves the others in place. With
// fewer than two selected, the whole list is selected and shuffled. The function gets the number
// of choices n and should return 0 to n - 1; other results are clamped.
void TSlides::ShuffleSelected(const std::function<int32_t(int32_t n)>& random) {
  if (GetCount() < 2) return;
  if (GetSelectedCount() < 2) SetAllSelected(true);
  SnapshotStartTimes();
  std::vector<int32_t> positions;
  GetSelectedIndices(positions);
  std::vector<TSlide*> pool;
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    TSlide* slide = Extract(*it);
    int32_t at = random(static_cast<int32_t>(pool.size()) + 1);
    pool.insert(pool.begin() + std::clamp(at, 0, static_cast<int32_t>(pool.size())), slide);
  }
  // The positions ascend, so the slides before each one are already back and it can be used
  // unchanged.
  for (int32_t position : positions) {
    TSlide* slide = pool.back();
    pool.pop_back();
    InsertAt(position, slide);
  }
  RestoreStartTimes(false);
  RenumberRange(0, GetCount() - 1);
}

// --- timing points ------------------------------------------------------------------------------------

int32_t TSlides::FindByStartTime(int32_t ms) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetStartTime(i) == ms) return i;
  return -1;
}

// Returns the time itself when no slide starts there, otherwise a random later one. For a taken
// 2000 the candidates run from 2500 to 3699.
int32_t TSlides::FindFreeStartTime(int32_t ms) {
  if (FindByStartTime(ms) < 0) return ms;
  auto random = [this](int32_t n) {
    if (Random) return std::clamp(Random(n), 0, n - 1);
    static std::minstd_rand generator(std::random_device{}());
    return static_cast<int32_t>(generator() % static_cast<uint32_t>(n));
  };
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int32_t candidate = ms + 500 + random(1200);
    if (FindByStartTime(candidate) < 0) return candidate;
  }
  // Crowded: the first free time from the range's start on (there are fewer slides than times).
  int32_t candidate = ms + 500;
  while (FindByStartTime(candidate) >= 0) ++candidate;
  return candidate;
}

// Places a slide before the first one that starts at or after the time. Its predecessor is cut to
// end there, and the slide itself runs to the next start. With starts 0 and 4000 and a total of
// 9000, a slide of 2000 put at 6000 leaves its predecessor 2000 and gets 3000. The time should be
// free: on a taken start the slide would get a duration of 0.
int32_t TSlides::InsertAtTime(int32_t ms, TSlide* slide) {
  SLM_ASSERT(slide != nullptr, "TSlides.InsertAtTime without a slide");
  const int32_t t = std::max(ms, 0);
  const int32_t total = mProject != nullptr ? mProject->GetTotalDuration() : GetStartTime(GetCount());
  const int32_t duration = slide->GetDuration();
  int32_t n = GetCount();
  for (int32_t i = 0; i < GetCount(); ++i)
    if (GetStartTime(i) >= t) {
      n = i;
      break;
    }
  // Read before the insertion changes the starts. Behind the last slide, the show's end is kept
  // unless the slide's own duration reaches further.
  const int32_t next = n < GetCount() ? GetStartTime(n) : std::max(total, t + duration);
  InsertAt(n, slide);
  if (n > 0) {
    TSlide* previous = mSlides[static_cast<size_t>(n - 1)];
    previous->SetDurationValue(t - previous->GetStartTime());
  }
  slide->SetDurationValue(next - t);
  RenumberRange(n, GetCount() - 1);
  return n;
}

// Returns the slide's new index, or -1 when nothing moves: a single slide, its own start, a time
// already taken, or the first slide moved to within its own duration.
int32_t TSlides::MoveSlideToTime(TSlide* slide, int32_t ms) {
  SLM_ASSERT(slide != nullptr && slide->GetList() == this, "TSlides.MoveSlideToTime: the slide is in no list");
  if (GetCount() <= 1 || ms == slide->GetStartTime()) return -1;
  SnapshotStartTimes();
  if (FindByStartTime(ms) >= 0) return -1;
  // Inserting by time may cut or stretch the last slide, so its duration is put back at the end.
  const int32_t lastDuration = mSlides.back()->GetDuration();
  int32_t index = slide->GetIndex();
  if (index == 0) {
    if (ms < slide->GetDuration()) return -1;
    SetAllSelected(false);
    SetCurrentIndex(0, false);
    slide->SetSelected(true);
    // The first slide has no predecessor that could fill its gap, so it first changes places with
    // its follower. The target 2 is counted before the move and comes back as 1. This replaces the
    // selection with the moved slide.
    int32_t behind = 2;
    MoveSelected(behind);
    index = 1;
  }
  TSlide* taken = ExtractKeepTimes(index);
  const int32_t placed = InsertAtTime(ms, taken);
  mSlides.back()->SetDurationValue(lastDuration);
  return placed;
}

int32_t TSlides::MoveSlideToTimeAt(int32_t index, int32_t ms) {
  TSlide* slide = index >= 0 ? GetItem(index) : nullptr;
  return slide != nullptr ? MoveSlideToTime(slide, ms) : -1;
}

// Adds a starting time without adding a slide: the slides from there on each take the point before
// their own, and the old end drops out. With starts 0, 3000, 7000 and a total of 9000, adding 5000
// gives the durations 3000, 2000, 2000 and returns 2. Times already taken or behind the last start
// are refused with -1.
int32_t TSlides::AddPoint(int32_t ms) {
  if (mSlides.empty() || FindByStartTime(ms) >= 0 || ms > GetStartTime(GetCount() - 1)) return -1;
  SnapshotStartTimes();
  auto at = std::upper_bound(mSnapshot.begin(), mSnapshot.end(), ms);
  // Computed before the insertion, which makes the iterator invalid.
  const auto index = static_cast<int32_t>(at - mSnapshot.begin());
  mSnapshot.insert(at, ms);
  // Keeps the snapshot at one entry more than the slides.
  mSnapshot.pop_back();
  RestoreStartTimes(true);
  SnapshotStartTimes();
  return index;
}

// Drops the starting times of the selected slides, not the slides. From 0, 3000, 7000 with the end
// at 9000, removing the second point gives the first slide 7000 and the second 2000; the third
// keeps its own duration and now runs past the old end.
bool TSlides::RemoveSelectedPoints() {
  if (mSlides.empty() || GetSelectedCount() == 0) return false;
  SnapshotStartTimes();
  std::vector<int32_t> points;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!mSlides[static_cast<size_t>(i)]->IsSelected()) points.push_back(mSnapshot[static_cast<size_t>(i)]);
  points.push_back(mSnapshot.back());
  // The first remaining slide time becomes the show's beginning when the first slide was selected.
  // With the whole list selected, only the end point is left and the durations stay.
  if (points.front() > 0) points.front() = 0;
  mSnapshot = std::move(points);
  RestoreStartTimes(true);
  SnapshotStartTimes();
  return true;
}

// Shares a time equally among slides. For a selection this is the span from the first selected
// start to the last, so the last selected slide keeps its duration while unselected ones in
// between change too. With starts 0, 3000 and 7000 and the outer two selected, the first two
// slides get 3500 each.
bool TSlides::DistributeDurations(bool all, int32_t total) {
  if (mSlides.empty()) return false;
  if (GetCount() == 1) {
    mSlides[0]->SetDurationValue(total);
    return true;
  }
  int32_t first = 0, last = GetCount(), time = 0;
  if (all) {
    time = total != 0 ? total : (mProject != nullptr ? mProject->GetTotalDuration() : GetStartTime(GetCount()));
  } else {
    if (!GetSelectedRange(first, last)) return false;
    time = GetStartTime(last) - GetStartTime(first);
  }
  const int32_t positions = last - first;
  if (positions < 2) return false;
  SnapshotStartTimes();
  // Rounded to a whole number, so the sum can miss the time slightly: 10000 over three slides
  // gives 3333 each, 9999 in all.
  const auto each = static_cast<int32_t>(std::nearbyint(static_cast<double>(time) / positions));
  for (int32_t i = first; i < last; ++i) mSlides[static_cast<size_t>(i)]->SetDurationValue(each);
  return true;
}

// Shifts the selected slides, or all but the first when none is selected. The first slide stays,
// as the show begins with it.
bool TSlides::ShiftSelectedByTime(int32_t delta) {
  if (GetCount() < 2 || delta == 0) return false;
  SnapshotStartTimes();
  const bool anySelected = GetSelectedCount() > 0;
  std::vector<TSlide*> moving;
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    TSlide* slide = mSlides[static_cast<size_t>(i)];
    if (i == 0 || (anySelected && !slide->IsSelected())) {
      // Marks a slide that stays; the last loop selects exactly those with a time of 0 or more.
      slide->ScratchTime = -1;
      continue;
    }
    // Read before the slide is taken out, while it still has a start. Working from the back leaves
    // the starts of the slides still to come unchanged.
    slide->ScratchTime = std::max(0, GetStartTime(i) + delta);
    moving.push_back(ExtractKeepTimes(i));
  }
  for (TSlide* slide : moving) InsertAtTime(FindFreeStartTime(slide->ScratchTime), slide);
  for (TSlide* slide : mSlides) slide->SetSelected(slide->ScratchTime >= 0);
  return true;
}

int32_t TSlides::InsertSlidesAtTime(const std::vector<TSlide*>& slides, int32_t ms) {
  if (slides.empty() || ms < 0) return 0;
  SetAllSelected(false);
  SnapshotStartTimes();
  // A project without any duration yet takes the slides from 0 on, whatever time was asked for.
  int32_t at = mProject != nullptr && mProject->GetTotalDuration() == 0 ? 0 : ms;
  for (TSlide* slide : slides) {
    slide->SetSelected(true);
    if (slide->GetDuration() <= 0)
      slide->SetDurationValue(slide->GetKeepFullDuration() ? GetDefaultFullDuration() : GetDefaultDuration());
    // Read before the insertion, which fits the slide's duration to the gap. The next slide is
    // thus aimed at the end this one would have had.
    const int32_t duration = slide->GetDuration();
    InsertAtTime(FindFreeStartTime(at), slide);
    if (TIniList* section = slide->GetSection()) StripTempKeys(section);
    at += duration;
  }
  const int32_t first = slides.front()->GetIndex();
  RenumberRange(first, GetCount() - 1);
  if (OnInserted) OnInserted(this, first, true);
  return 0;
}

// --- linked audio -------------------------------------------------------------------------------------

namespace {

TAbstractSlmUndo* UndoOf(TSlmProject* project) { return project != nullptr ? project->GetUndo() : nullptr; }

// An item as a fresh voice comment: at its slide's start, whole file, full volume.
void ResetTiming(TTrackFile& item) {
  item.StartInFile = 0;
  item.FadeIn = 0;
  item.FadeOut = 0;
  item.Volume = 100;
  item.VolumeParams.Clear();
  item.CrossMode = 0;
  item.Cross = 0;
  item.Pause = 0;
}

void CheckIndex(const TSlides* slides, int32_t index) {
  SLM_ASSERT(index >= 0 && index < slides->GetCount(), "Linked audio: slide " + std::to_string(index) + " out of range");
}

}  // namespace

// Builds a new track list from the slides' durations and links and the project's Music data. The
// caller gets the reference and has to release it, as the callers here do with Adopt. Changes to
// the list take effect only once they are saved.
TTrackListAuto* TSlides::GetLinkedAudioTracks() {
  auto list = MakeRef<TTrackListAuto>();
  std::vector<int32_t> starts;
  int32_t running = 0;
  for (TSlide* slide : mSlides) {
    starts.push_back(running);
    running += slide->GetDuration();
  }
  list->SetSlideTimes(starts, GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) list->SetSlideLinks(i, mSlides[static_cast<size_t>(i)]->GetLinkedAudio());
  // Reading makes no Music object: asking about linked audio changes nothing.
  if (mProject != nullptr) list->LoadFromIni(FindMusicObject(FindSection(mProject->GetIniFile(), u"Main")), false);
  return list.Detach();
}

// Writes a changed track list back to both places, the slides' links and the Music object. Only
// slides whose links differ get an undo entry. The list must have been built for the present
// number of slides.
void TSlides::SetLinkedAudioTracks(TTrackListAuto* list) {
  SLM_ASSERT(list != nullptr && list->GetSlideCount() == GetCount(), "The track list does not have one entry per slide");
  TAbstractSlmUndo* undo = UndoOf(mProject);
  for (int32_t i = 0; i < GetCount(); ++i) {
    TSlide* slide = mSlides[static_cast<size_t>(i)];
    if (slide->GetLinkedAudio() == list->GetSlideLinks(i)) continue;
    slide->SetLinkedAudio(list->GetSlideLinks(i));
    if (undo != nullptr) undo->SlideChanged(i);
  }
  if (mProject == nullptr) return;
  list->SaveToIni(mProject->GetMusicObject());
  if (undo != nullptr) undo->MarkMainChanged();
}

// Returns the first item in the comments track that is linked to the slide. When there is none,
// the outputs stay as they were. Each call loads the track list anew.
bool TSlides::FindLinkedAudioItem(int32_t index, std::u16string& fileName, std::u16string& guid, int32_t& duration) {
  CheckIndex(this, index);
  TRef<TTrackListAuto> list = TRef<TTrackListAuto>::Adopt(GetLinkedAudioTracks());
  TTrackFileList* comments = nullptr;
  if (!list->FindCommentsTrack(comments, false)) return false;
  for (const TTrackFile& item : comments->Items)
    if (item.LinkedSlide == index) {
      fileName = item.FileName;
      guid = item.Guid;
      duration = item.Duration;
      return true;
    }
  return false;
}

bool TSlides::FindLinkedAudio(int32_t index, std::u16string& fileName, int32_t& duration) {
  std::u16string guid;
  return FindLinkedAudioItem(index, fileName, guid, duration);
}

// Replaces, removes or adds the slide's voice comment, depending on whether one exists and whether
// a file name is given. The result is true when an item was added or removed and false when one
// was merely replaced.
bool TSlides::SetLinkedAudio(int32_t index, const std::u16string& fileName, int32_t duration, bool resetTiming,
                             bool markUndo) {
  CheckIndex(this, index);
  TRef<TTrackListAuto> list = TRef<TTrackListAuto>::Adopt(GetLinkedAudioTracks());
  TSlide* slide = mSlides[static_cast<size_t>(index)];
  TTrackFileList* comments = nullptr;
  const bool hasComments = list->FindCommentsTrack(comments, false);
  int32_t found = -1;
  for (int32_t i = 0; hasComments && i < comments->Count(); ++i)
    if (comments->Items[static_cast<size_t>(i)].LinkedSlide == index) {
      found = i;
      break;
    }
  bool result = false;
  bool itemChanged = false;
  bool removed = false;
  if (found >= 0 && !fileName.empty()) {
    TTrackFile& item = comments->Items[static_cast<size_t>(found)];
    item.FileName = fileName;
    item.Duration = duration;
    if (resetTiming) {
      ResetTiming(item);
      item.Start = list->GetSlideStart(index);
      // Sorting can move the item, so neither the reference nor the found index may be used after
      // this.
      comments->SortItems();
    }
    slide->SetLinkedAudio(list->GetSlideLinks(index));
    itemChanged = true;
  } else if (found >= 0) {
    comments->DeleteItem(found);
    removed = true;
    result = true;
  } else if (!fileName.empty()) {
    // The comments track is created only once there is something to put in it.
    if (!hasComments) list->FindCommentsTrack(comments, true);
    TTrackFile item;
    item.LinkedSlide = -1;
    ResetTiming(item);
    item.FileName = fileName;
    item.Duration = duration;
    list->AddLinkedItem(comments, index, item, true, false);
    comments->SortItems();
    slide->SetLinkedAudio(list->GetSlideLinks(index));
    itemChanged = true;
    result = true;
  }
  TAbstractSlmUndo* undo = UndoOf(mProject);
  // markUndo governs the slide's entry alone; the change to the Music data below is marked
  // regardless.
  if (markUndo && itemChanged && undo != nullptr) undo->SlideChanged(index);
  if ((!fileName.empty() || removed) && mProject != nullptr) {
    list->SaveToIni(mProject->GetMusicObject());
    if (undo != nullptr) undo->MarkMainChanged();
  }
  return result;
}

// Unlinks the audio of the given slides and saves the tracks. Clear and DeleteSelected leave
// clearKeys off since their slides are about to be freed; slides that stay need it on, or they
// would keep links to items no longer tied to them. False means that nothing was linked and
// nothing was saved.
bool TSlides::RemoveLinkedAudio(const std::vector<int32_t>& indices, bool clearKeys, bool removeItems,
                                bool dropEmptiedTracks) {
  std::vector<int32_t> linked;
  for (int32_t index : indices) {
    CheckIndex(this, index);
    if (!mSlides[static_cast<size_t>(index)]->GetLinkedAudio().empty()) linked.push_back(index);
  }
  if (linked.empty()) return false;
  TRef<TTrackListAuto> list = TRef<TTrackListAuto>::Adopt(GetLinkedAudioTracks());
  if (list->UnlinkSlides(indices, removeItems, dropEmptiedTracks) == 0) return false;
  TAbstractSlmUndo* undo = UndoOf(mProject);
  if (clearKeys)
    for (int32_t index : linked) {
      mSlides[static_cast<size_t>(index)]->SetLinkedAudio(u"");
      if (undo != nullptr) undo->SlideChanged(index);
    }
  if (mProject != nullptr) list->SaveToIni(mProject->GetMusicObject());
  if (undo != nullptr) undo->MarkMainChanged();
  return true;
}

// True means that slides were selected, even if none of them had audio.
bool TSlides::UnlinkSelectedAudio() {
  std::vector<int32_t> selected;
  if (GetSelectedIndices(selected) == 0) return false;
  RemoveLinkedAudio(selected, true, false, false);
  return true;
}

// Copies items pair by pair, from the k-th source slide to the k-th selected one. The shortest of
// count, selection and source list decides: 3, 2 and 5 give two pairs. An item keeps its track
// number, and missing tracks are added for it.
bool TSlides::CopyLinkedAudio(TTrackListAuto* source, const std::vector<int32_t>& sourceIndices, bool dropEmptiedTracks,
                              int32_t count) {
  if (source == nullptr) return false;
  TRef<TTrackListAuto> current = TRef<TTrackListAuto>::Adopt(GetLinkedAudioTracks());
  std::vector<int32_t> selected;
  GetSelectedIndices(selected);
  const int32_t pairs = std::min({count, static_cast<int32_t>(selected.size()), static_cast<int32_t>(sourceIndices.size())});
  bool copied = false;
  for (int32_t k = 0; k < pairs; ++k)
    for (int32_t t = 0; t < source->Count(); ++t)
      for (const TTrackFile& item : source->GetTrack(t)->Items) {
        if (item.LinkedSlide != sourceIndices[static_cast<size_t>(k)]) continue;
        while (current->Count() <= t) current->AddTrack();
        current->AddLinkedItem(current->GetTrack(t), selected[static_cast<size_t>(k)], item, false, false);
        copied = true;
      }
  bool changed = copied;
  if (dropEmptiedTracks) {
    // The removal stands first in the condition so that it also runs when items were copied.
    changed = current->RemoveEmptyTracks(0) > 0 || changed;
  } else if (copied) {
    for (int32_t t = 0; t < current->Count(); ++t) current->GetTrack(t)->SortItems();
  }
  if (changed) SetLinkedAudioTracks(current.Get());
  return changed;
}

// The slide's link text contains the guids of its items, so a text search is enough. An empty guid
// is ruled out first, because it would be found in any text.
bool IsTrackItemLinkedToSlide(TSlide* slide, TTrackFileList* track, int32_t item) {
  if (slide == nullptr || track == nullptr || item < 0 || item >= track->Count()) return false;
  const std::u16string& guid = track->Items[static_cast<size_t>(item)].Guid;
  return !guid.empty() && slide->GetLinkedAudio().find(guid) != std::u16string::npos;
}

}  // namespace slm
