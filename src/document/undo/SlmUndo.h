// The undo store a project holds. Editing operations mark what they changed (a slide by index,
// section "Main", or any section by name) and commit: the store turns the project's document into
// a new state of its section history ("Times" is committed with every state). Undo and redo bring
// the document back to a stored state and bind the project's slides and times to it again.
//
// TDumbUndo, the store of a new project, records nothing; TSlmUndo is the real store over a
// history file of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

struct TIniSectionList;
class TIniUndo;
class TSlmProject;

class TAbstractSlmUndo : public TRefObject {
 public:
  // (store, modified): called after every state change; the project installs its own. A commit
  // passes the Main mark, a restore true.
  std::function<void(TAbstractSlmUndo* store, bool modified)> OnChange;

  // The history's current state; -1 without history.
  int32_t GetCurrentState() const;
  virtual int32_t GetStateCount();
  bool CanUndo() const;
  bool CanRedo() const;
  // Section "Main" changed.
  void MarkMainChanged() { mMainMark = true; }
  bool GetMainMark() const { return mMainMark; }
  // DoCommit; the current state afterwards.
  int32_t Commit();
  void Restore(int32_t index) { DoRestore(index); }
  void NotifyOwner(bool modified);
  TIniUndo* GetHistory() const { return mHistory; }

  virtual void DoCommit() = 0;
  virtual void DoRestore(int32_t index) = 0;
  // One state back or forward; whether a step was made.
  virtual bool Undo() { return false; }
  virtual bool Redo() { return false; }
  // A section of the document changed (by name).
  virtual void SectionChanged(const std::u16string& section) = 0;
  // The slide at an index changed.
  virtual void SlideChanged(int32_t index) = 0;
  virtual void AllSlidesChanged() = 0;

 protected:
  ~TAbstractSlmUndo() override = default;
  bool mMainMark = false;
  TIniUndo* mHistory = nullptr;
};

class TDumbUndo : public TAbstractSlmUndo {
 public:
  int32_t GetStateCount() override { return 0; }
  void DoCommit() override {}
  void DoRestore(int32_t) override {}
  void SectionChanged(const std::u16string&) override {}
  void SlideChanged(int32_t) override {}
  void AllSlidesChanged() override {}

 protected:
  ~TDumbUndo() override = default;
};

class TSlmUndo : public TAbstractSlmUndo {
 public:
  // (store, current state index): called after every restore; the main window installs its own.
  using TRestoreHook = std::function<void(TSlmUndo* store, int32_t state)>;

  // A history in a file of its own over the project's document. The project is not held.
  explicit TSlmUndo(TSlmProject* project);
  void Dispose() override;

  void DoCommit() override;
  // Sections changed since the last commit are not reused as they stand.
  void DoRestore(int32_t index) override;
  bool Undo() override;
  bool Redo() override;
  void SectionChanged(const std::u16string& section) override;
  // An index out of range is an assertion failure.
  void SlideChanged(int32_t index) override;
  void AllSlidesChanged() override;

  TSlmProject* GetProject() const { return mProject; }
  bool SlidesBound() const { return mSlidesBound; }
  TRestoreHook OnRestore;

 protected:
  ~TSlmUndo() override = default;

 private:
  void PrepareSlideSections();
  void CommitSections();
  void BindSlides();
  void AfterRestore();
  // GoToState, then binding; a state that cannot be bound is left again (EIniUndoError).
  void MoveTo(int32_t index, TIniSectionList& excluded);
  // Slides with the undo mark, Main when marked, the named sections (and Times when asked).
  void GatherChanged(TIniSectionList& list, bool withTimes);
  void ResetMarks();
  // After a restore: Times and every slide section it counts are there.
  bool IsBindable();

  TSlmProject* mProject;
  std::set<std::u16string> mChangedNames;  // case-folded
  bool mSlidesBound = false;
};

// Keeps the full duration (duration plus the next slide's transition) of every slide that asks for
// it ("::KFSD:0") when only a transition changed; the slides whose duration it changed. Then every
// slide's committed timing is brought up to date.
std::vector<int32_t> KeepFullDurations(TSlmProject* project);

// A new store installed in the project the way the main window does it: the store replaces the
// project's one (the old store is freed), the restore hook is set, every slide and Main are marked
// and state 0 is committed. The project holds the store.
TSlmUndo* InstallSlmUndo(TSlmProject* project, TSlmUndo::TRestoreHook onRestore = nullptr);

}  // namespace slm
