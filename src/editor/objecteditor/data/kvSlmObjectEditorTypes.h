// The objects editor's data source: everything the editor's panes need from outside (the edited
// slide, its live document sections, its times, the design screen) and the way a change becomes an
// undo state. The panes share one source; they commit through it and listen to its event 1 (the
// edited tree changed), during which CommitFlags tells them what to reload: 0 everything, bit 0
// (1) the tree is still valid and the view only redraws, bit 2 (4) the keyframe timeline keeps its
// rows.
//
// TSlmProjectEditorSrc binds the source to one slide of a project and to the project's undo store;
// undo never goes back past the state at which the editor was opened.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEvents.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;
class TSlmObjectProps;
class TSlmProject;

constexpr int32_t kEditorTreeChanged = 1;
constexpr uint8_t kCommitKeepObjects = 1;
constexpr uint8_t kCommitKeepTimelineRows = 4;

// A slide's span in the editor, in milliseconds.
struct TEditorSlideTimes {
  int32_t FullDuration = 0;  // the slide's duration and the transition into the next slide
  int32_t TransitionIn = 0;
  int32_t TransitionOut = 0;
};

class TSlmEditorSrc : public TEventHandler {
 public:
  TSlmEditorSrc();
  void Dispose() override;

  virtual int32_t GetSlideCount() = 0;
  // Records the edited slide as a new undo state; the new state's number.
  virtual int32_t DoCommit(uint8_t flags) = 0;
  virtual TIniFile* GetDocument() = 0;
  virtual bool GetMediaFileName(TSlmObjectProps* props, std::u16string& fileName) = 0;
  virtual bool GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen) = 0;
  virtual int32_t GetShowSlideCount() = 0;
  // The live section of that name.
  virtual TIniList* GetSection(const std::u16string& name) = 0;
  virtual TIniObject* GetRootObject(int32_t slideIndex) = 0;
  virtual int32_t GetSlideStart(int32_t slideIndex) = 0;
  virtual void GetSlideTimes(int32_t slideIndex, TEditorSlideTimes& times) = 0;
  // Writes the slide's times into its scale times; true when they changed.
  virtual bool StoreScaleTimes(int32_t slideIndex) = 0;
  virtual bool IsScaleMode() = 0;
  virtual bool UndoRedo(bool redo, bool all);
  virtual bool CanUndoRedo(bool redo);
  // Drops the slide's changes that were not committed.
  virtual void Revert();
  // The section as the current undo state holds it; nil when not known.
  virtual TIniList* GetCommittedSection(const std::u16string& name);

  int32_t GetSlideIndex() const { return SlideIndex; }
  // "Slide" + the one-based slide number.
  std::u16string GetSectionName() const;
  // Forgets the committed state and the last commit key, then fires event 1.
  void Changed();
  void Commit(uint8_t flags) { CommitKeyed(u"", flags); }
  // DoCommit with CommitFlags set to flags meanwhile; remembers the key.
  void CommitKeyed(const std::u16string& key, uint8_t flags);
  // Fires event 1 with CommitFlags set to flags meanwhile, making no undo state.
  void NotifyChange(uint8_t flags);
  // The key is not empty, was the last commit's, and the committed state is known.
  bool IsLastCommitKey(const std::u16string& key);
  // The slide's animation state as of the current undo state, cached until Changed; nil when that
  // state holds no root object for the slide.
  TSlmObjectProps* GetCommittedProps();
  bool IsNotifying() const { return NotifyDepth > 0; }

  TEvents* Events = nullptr;  // owned; its sender is the source
  int32_t NotifyDepth = 0;
  uint8_t CommitFlags = 0;
  int32_t SlideIndex = 0;
  std::u16string LastCommitKey;

 protected:
  ~TSlmEditorSrc() override = default;

 private:
  // Fires event 1 inside the notification depth.
  void FireTreeChanged();

  TSlmObjectProps* mCommitted = nullptr;  // owned
  bool mCommittedValid = false;
};

// Nil-safe forms for panes that may have no source: 0 and false.
inline int32_t GetSlideIndex(const TSlmEditorSrc* source) { return source ? source->GetSlideIndex() : 0; }
inline bool IsNotifying(const TSlmEditorSrc* source) { return source != nullptr && source->IsNotifying(); }

class TSlmProjectEditorSrc : public TSlmEditorSrc {
 public:
  // Remembers the undo store's current state as the one the editor opened at and listens to the
  // project's modifications. The project is not held.
  TSlmProjectEditorSrc(TSlmProject* project, int32_t slideIndex);

  // A modification of the project (kind 1 with the project as sender) is Changed.
  void HandleEvent(TObject* sender, int32_t tag, void* param) override;
  int32_t GetSlideCount() override;
  int32_t DoCommit(uint8_t flags) override;
  TIniFile* GetDocument() override;
  bool GetMediaFileName(TSlmObjectProps* props, std::u16string& fileName) override;
  // "::opt_scr_width:1920", "::opt_scr_height:1080", "::opt_scr_full:1"; always true.
  bool GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen) override;
  int32_t GetShowSlideCount() override;
  // "slide" (any case) and digits only: that slide's section, nil past the end; another name: the
  // document's section of that name, made when missing.
  TIniList* GetSection(const std::u16string& name) override;
  TIniObject* GetRootObject(int32_t slideIndex) override;
  // Past the end of a non-empty show: the show's end.
  int32_t GetSlideStart(int32_t slideIndex) override;
  void GetSlideTimes(int32_t slideIndex, TEditorSlideTimes& times) override;
  bool StoreScaleTimes(int32_t slideIndex) override;
  bool IsScaleMode() override;
  bool UndoRedo(bool redo, bool all) override;
  bool CanUndoRedo(bool redo) override;
  void Revert() override;
  TIniList* GetCommittedSection(const std::u16string& name) override;

  TSlmProject* Project = nullptr;
  int32_t StateAtOpen = 0;

 protected:
  ~TSlmProjectEditorSrc() override = default;
};

}  // namespace slm
