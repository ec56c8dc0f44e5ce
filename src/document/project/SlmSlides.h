// The project's slides: an ordered list of slide objects, each an option store over one INI section
// (the document's "Slide" + N once the project is loaded, a private section before). The list keeps
// the current slide, the selection and the slide times: a slide's duration runs from its start to
// the next slide's start, start times are sums of the durations before, and the transition into a
// slide is part of no duration.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"

namespace slm {

class TIniList;
class TIniObject;
class TSlides;
class TSlmProject;
class TTrackFileList;
class TTrackListAuto;

// The start time is not computed.
constexpr int32_t kNoStartTime = static_cast<int32_t>(0x80000001u);

class TSlide : public TItemOptionsStore {
 public:
  // A private section with the keys of a new slide.
  TSlide();
  void Dispose() override;
  void WriteValue(const std::u16string& section, const std::u16string& key, const TByteString& value) override;
  void ReadValue(const std::u16string& section, const std::u16string& key, TByteString& value) override;

  TIniList* GetSection() const { return mSection; }
  // The section is not owned; an owned previous one is freed.
  void SetSection(TIniList* section);
  // The slide's own section (a slide not yet placed in the document).
  bool OwnsSection() const { return mOwnsSection; }
  TSlides* GetList() const { return mList; }
  TSlmProject* GetProject() const;
  int32_t GetIndex() const { return mIndex; }

  std::u16string GetSlideName();
  void SetSlideName(const std::u16string& name);
  // number >= 0: number + 1 and ". " first; then the name, else the main file's base name.
  std::u16string GetCaption(int32_t number);
  std::u16string GetMainFileName();
  TIniObject* GetRootObject();
  TIniObject* GetTransitionNode();
  // A text of fewer than 3 ":"-fields is a key, else its third field is.
  void RemoveOption(const std::u16string& pathOrKey);

  bool GetKeepFullDuration();
  void SetKeepFullDuration(bool flag);
  int32_t GetScaleMode();
  void SetScaleMode(int32_t mode);
  std::u16string GetLinkedAudio();
  void SetLinkedAudio(const std::u16string& text);
  TByteString GetStyleOptions();
  int32_t GetMetaFullTime();
  void SetMetaFullTime(int32_t ms);
  void GetScaleTimes(int32_t times[3]);
  void SetScaleTimes(const int32_t times[3]);

  int32_t GetTransitionDuration();
  // Refused above 100000 or when unchanged.
  bool SetTransitionDurationValue(int32_t ms);
  bool SetTransitionDuration(int32_t ms, bool markUndo);
  bool HasNoTransition();
  int32_t GetDuration() const { return mDuration; }
  int32_t GetFullDuration();
  int32_t GetShownDuration();
  bool SetShownDuration(int32_t ms);
  int32_t GetStartTime();
  void SetDuration(int32_t ms) { SetDurationValue(ms); }
  void SetDurationValue(int32_t ms);
  bool IsSelected() const { return mSelected; }
  void SetSelected(bool flag);

  int32_t ScratchTime = 0;
  int32_t LinkedAudioDuration = 0;
  int32_t FirstDuration = 0;
  int32_t FirstFullDuration = 0;
  int32_t FirstTransition = 0;
  bool UndoMark = false;
  TByteString UndoId;
  // Bytes of the main file when the project was loaded (0 when it had none).
  int64_t MainFileSize = 0;

 protected:
  ~TSlide() override = default;

 private:
  friend class TSlides;
  void ReadSectionValue(const std::u16string& key, TByteString& value);
  bool mOwnsSection = false;
  TSlides* mList = nullptr;
  int32_t mDuration = 0;
  int32_t mStartTime = kNoStartTime;
  int32_t mIndex = 0;
  bool mSelected = false;
};

class TSlides : public TRefObject {
 public:
  explicit TSlides(TSlmProject* project) : mProject(project) {}
  void Dispose() override;

  TSlmProject* GetProject() const { return mProject; }
  int32_t GetCount() const { return static_cast<int32_t>(mSlides.size()); }
  // Null at or past the end; a negative index is an assertion failure.
  TSlide* GetItem(int32_t index) const;
  int32_t GetSelection(std::vector<bool>* bits);
  int32_t GetSelectedIndices(std::vector<int32_t>& indices);
  int32_t GetSelectedCount() const;
  int32_t FirstSelected() const;
  bool GetSelectedRange(int32_t& first, int32_t& last) const;
  bool SetAllSelected(bool flag);
  int32_t GetCurrentIndex();
  void SetCurrentIndex(int32_t index, bool selectOnly);
  int32_t GetTransitionDuration(int32_t index, bool noWrap);
  int32_t GetStartTime(int32_t index);
  int32_t GetDefaultDuration();
  int32_t GetDefaultFullDuration();
  int32_t GetTimePosition() const { return mTimePosition; }
  bool GetFollow() const { return mFollow; }
  void SetTimePosition(int32_t ms, bool follow);
  void RenumberRange(int32_t first, int32_t last);
  void InvalidateStartTimes(int32_t from);
  void SnapshotStartTimes();
  void RestoreStartTimes(bool force);

  TSlide* AddSlide();
  int32_t Add(TSlide* slide);
  // The list takes over the reference.
  void InsertAt(int32_t index, TSlide* slide);
  // The slide leaves the list; the caller gets its reference.
  TSlide* Extract(int32_t index);
  TSlide* ExtractKeepTimes(int32_t index);
  TSlide* Remove(int32_t index);
  void Clear(bool silent, bool removeLinkedAudio);
  bool DeleteSelected(bool keepTimes, bool dropEmptiedTracks);
  bool DeleteSelectedKeepTimes() { return DeleteSelected(true, true); }
  // Takes over the references of the slides.
  int32_t InsertSlides(const std::vector<TSlide*>& slides, int32_t index, bool restoreTimes, bool flag);
  int32_t MoveSelected(int32_t& index);
  // random(n): a uniform choice in 0 .. n - 1.
  void ShuffleSelected(const std::function<int32_t(int32_t n)>& random);

  // --- timing points (ms). Snapshot and restore are SnapshotStartTimes and RestoreStartTimes. ---
  // The first slide starting at the time, else -1.
  int32_t FindByStartTime(int32_t ms);
  // The time when no slide starts there; else a free time 500 .. 1699 ms after it.
  int32_t FindFreeStartTime(int32_t ms);
  // Puts the slide (a null slide is an assertion failure) where the time falls: the slide before
  // it ends at the time, the new one runs to the next start (or max(total, ms + its duration)).
  // The index.
  int32_t InsertAtTime(int32_t ms, TSlide* slide);
  // The new index, or -1 (one slide or none, the time unchanged or taken, the first slide moved
  // inside its own duration).
  int32_t MoveSlideToTime(TSlide* slide, int32_t ms);
  int32_t MoveSlideToTimeAt(int32_t index, int32_t ms);
  // A new point at the time (the slides from there on move one point later); its index, or -1
  // without slides, when a slide starts there or the time lies after the last start.
  int32_t AddPoint(int32_t ms);
  // The selected slides' points disappear; the slides keep their order. False without slides or
  // selection.
  bool RemoveSelectedPoints();
  // Even durations over all slides (total, or the project's total when 0) or between the first and
  // the last selected slide; true when durations changed.
  bool DistributeDurations(bool all, int32_t total);
  // Moves the selected slides (every slide but the first when none is selected) by delta; slide 0
  // never moves and the moved slides end up selected. False for fewer than 2 slides or delta 0.
  bool ShiftSelectedByTime(int32_t delta);
  // Inserts the slides one after another from the time (0 for an empty show); returns 0.
  int32_t InsertSlidesAtTime(const std::vector<TSlide*>& slides, int32_t ms);
  // FindFreeStartTime's random source (n -> 0 .. n - 1).
  std::function<int32_t(int32_t n)> Random;

  // --- linked audio --------------------------------------------------------------------------
  // A new slide-aware track list (the caller frees it) of the project's Music object.
  TTrackListAuto* GetLinkedAudioTracks();
  // Slides take the list's link texts (marked changed when they differ); the tracks go back to the
  // Music object and Main is marked. A list of another slide count is an assertion failure.
  void SetLinkedAudioTracks(TTrackListAuto* list);
  // The slide's item in the voice-comments track. An index outside the list is an assertion failure.
  bool FindLinkedAudioItem(int32_t index, std::u16string& fileName, std::u16string& guid, int32_t& duration);
  bool FindLinkedAudio(int32_t index, std::u16string& fileName, int32_t& duration);
  // Sets, replaces (an empty name removes) the slide's voice-comment item; true when an item was
  // added or removed.
  bool SetLinkedAudio(int32_t index, const std::u16string& fileName, int32_t duration, bool resetTiming, bool markUndo);
  // The items linked to the slides are removed (or unlinked); with clearKeys their LinkedAudio is
  // emptied. True when an item was handled.
  bool RemoveLinkedAudio(const std::vector<int32_t>& indices, bool clearKeys, bool removeItems, bool dropEmptiedTracks);
  bool UnlinkSelectedAudio();
  // The items of the source tracks linked to the source slides, linked to the selected slides in
  // order (keeping GUID and offset). True when anything changed.
  bool CopyLinkedAudio(TTrackListAuto* source, const std::vector<int32_t>& sourceIndices, bool dropEmptiedTracks,
                       int32_t count);

  std::function<void(TSlides*)> OnClear;
  std::function<void(TSlides*)> OnDeleted;
  std::function<void(TSlides*, int32_t index, bool flag)> OnInserted;
  std::function<void(TSlides*, int32_t index, int32_t count)> OnMoved;
  std::function<void(TSlides*, int32_t index)> OnDeleting;
  std::function<bool(TSlides*)> OnQueryKeepTimes;
  std::function<void(int32_t index, bool selected)> OnSelect;
  const std::vector<int32_t>& StartSnapshot() const { return mSnapshot; }

 protected:
  ~TSlides() override = default;

 private:
  friend class TSlide;
  TSlide* TakeOut(int32_t index);
  std::vector<TSlide*> mSlides;  // owned
  TSlmProject* mProject;
  std::vector<int32_t> mSnapshot;
  int32_t mSelectedCount = 0;
  int32_t mCurrentIndex = 0;
  int32_t mTimePosition = 0;
  bool mFollow = false;
};

// The item's GUID occurs in the slide's LinkedAudio (the timeline's filter for writing tracks).
bool IsTrackItemLinkedToSlide(TSlide* slide, TTrackFileList* track, int32_t item);

// Set by the main window while it puts back slides it had taken out.
extern bool ReinsertingSlides;

// Pers_EndAction names by index.
const std::vector<std::u16string>& EndActionNames();

}  // namespace slm
