/*
 * Checks the source through which the objects editor reaches a project: it finds sections,
 * commits, undoes, notifies listeners and reads slide times and the screen size. Most tests edit
 * the root nodes of a TEditedProject directly and then commit through a TSlmProjectEditorSrc
 * opened on one slide. The commit flags and the notifying state hold only while an event runs, so
 * a listener records them from inside the handler. Failures are tested with a source that has no
 * document and throws on request.
 */
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {
namespace {

// Records every event 1 with the flags and depth the source shows meanwhile.
class TTreeListener : public TEventHandler {
 public:
  // Keeps a plain pointer to the source, so the source must live as long as events can arrive.
  explicit TTreeListener(TSlmEditorSrc* source) : mSource(source) { source->Events->AddHandler(kEditorTreeChanged, this); }
  void HandleEvent(TObject* sender, int32_t tag, void*) override {
    EXPECT_EQ(sender, mSource);
    // Recorded before the nested call, so the outer notification always comes first in Seen.
    Seen.push_back({tag, mSource->CommitFlags, mSource->IsNotifying()});
    if (Nested) {
      // Cleared before notifying: the call below comes straight back into this handler and would
      // otherwise never end.
      Nested = false;
      mSource->NotifyChange(kCommitKeepObjects);
    }
  }
  struct TSeen {
    int32_t Tag;
    uint8_t Flags;
    bool Notifying;
  };
  std::vector<TSeen> Seen;
  bool Nested = false;

 private:
  TSlmEditorSrc* mSource;
};

// A project of slides with a real undo store (state 0 committed).
struct TEditedProject {
  // The program state is reset before the project is made, and the undo store is installed last
  // because it needs the project.
  explicit TEditedProject(const std::vector<int32_t>& durations) {
    test::ResetProgram();
    Project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    Undo = InstallSlmUndo(Project.Get());
  }
  TRef<TSlmProject> Project;
  // A plain pointer next to the counted Project; this struct does not free it.
  TSlmUndo* Undo = nullptr;
  TIniObject* Root(int32_t slide) { return Project->GetSlides()->GetItem(slide)->GetRootObject(); }
  // Writes a key into the slide's root node (an edit of the live document).
  void Edit(int32_t slide, const std::u16string& value) { Root(slide)->FindOrAddKey(u"Mark")->SetValue(value); }
  // A slide without the key reads as an empty text.
  std::u16string Mark(int32_t slide) { return ReadString(Root(slide), u"Mark", u""); }
};

TEST(EditorSource, SectionNamesReachSlidesOrDocumentSections) {
  TEditedProject p(std::vector<int32_t>(12, 1000));
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 11);
  // Indices count from 0 and section names from 1, so index 11 is "Slide12".
  EXPECT_EQ(test::Narrow(source->GetSectionName()), "Slide12");
  EXPECT_EQ(source->GetSection(u"slide12"), p.Project->GetSlides()->GetItem(11)->GetSection());
  EXPECT_EQ(source->GetSection(u"SLIDE1"), p.Project->GetSlides()->GetItem(0)->GetSection());
  // "slide" followed by a number is always taken as a slide. Outside 1 to 12 the answer is null,
  // also for a number too large for 32 bits, which must not wrap round to an existing slide.
  EXPECT_EQ(source->GetSection(u"slide0"), nullptr);
  EXPECT_EQ(source->GetSection(u"slide13"), nullptr);
  EXPECT_EQ(source->GetSection(u"slide99999999999999"), nullptr);
  EXPECT_EQ(p.Project->GetIniFile()->FindSection(u"slide13"), nullptr);  // nothing made
  struct Case {
    const char16_t* Name;
  };
  // None of these is "slide" followed by digits alone: the number is missing, has a letter after
  // it or a space before it. They name ordinary sections of the document.
  const Case made[] = {{u"Slide"}, {u"Slide1x"}, {u"Tracks"}, {u"slide 1"}};
  for (const Case& c : made) {
    TIniList* section = source->GetSection(c.Name);
    ASSERT_NE(section, nullptr) << test::Narrow(c.Name);
    EXPECT_EQ(section, p.Project->GetIniFile()->FindSection(c.Name)) << test::Narrow(c.Name);
  }
  EXPECT_NE(source->GetRootObject(11), nullptr);
  EXPECT_EQ(source->GetRootObject(12), nullptr);
  EXPECT_EQ(source->GetRootObject(-1), nullptr);

  // With eleven slides, "slide12" is just one past the end, although the same name was valid in
  // the project above.
  TEditedProject small(std::vector<int32_t>(11, 1000));
  auto other = MakeRef<TSlmProjectEditorSrc>(small.Project.Get(), 0);
  EXPECT_EQ(other->GetSection(u"slide12"), nullptr);
  EXPECT_EQ(small.Project->GetIniFile()->FindSection(u"slide12"), nullptr);
}

TEST(EditorSource, UndoStopsAtTheStateTheEditorOpenedAt) {
  TEditedProject p({3000, 4000});
  p.Edit(0, u"before");
  p.Undo->SlideChanged(0);
  p.Undo->Commit();  // an older state the editor must not undo
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 0);
  // State 1 is the floor for this editor. Undo is refused here although the store still holds
  // state 0.
  EXPECT_EQ(source->StateAtOpen, 1);
  EXPECT_FALSE(source->CanUndoRedo(false));
  EXPECT_FALSE(source->UndoRedo(false, false));
  EXPECT_EQ(test::Narrow(p.Mark(0)), "before");

  p.Edit(0, u"one");
  // The two commits make states 2 and 3 on top of the opening state 1.
  source->Commit(kCommitKeepObjects);
  p.Edit(0, u"two");
  source->Commit(kCommitKeepObjects);
  EXPECT_EQ(p.Undo->GetCurrentState(), 3);
  EXPECT_TRUE(source->CanUndoRedo(false));
  EXPECT_FALSE(source->CanUndoRedo(true));

  // The first argument chooses redo over undo, the second goes as far as possible instead of one
  // step.
  EXPECT_TRUE(source->UndoRedo(false, false));
  EXPECT_EQ(test::Narrow(p.Mark(0)), "one");
  EXPECT_TRUE(source->CanUndoRedo(true));
  EXPECT_TRUE(source->UndoRedo(true, false));
  EXPECT_EQ(test::Narrow(p.Mark(0)), "two");

  // From state 3 straight to 1, the state at opening, and not on to 0, so the text is "before" and
  // not empty.
  EXPECT_TRUE(source->UndoRedo(false, true));
  EXPECT_EQ(p.Undo->GetCurrentState(), 1);
  EXPECT_EQ(test::Narrow(p.Mark(0)), "before");
  EXPECT_FALSE(source->UndoRedo(false, true));
  EXPECT_FALSE(source->CanUndoRedo(false));
  EXPECT_EQ(p.Undo->GetCurrentState(), 1);

  // Redo to the end goes from state 1 to 3 in one call; a second call has nowhere to go and
  // returns false.
  EXPECT_TRUE(source->UndoRedo(true, true));
  EXPECT_EQ(p.Undo->GetCurrentState(), 3);
  EXPECT_EQ(test::Narrow(p.Mark(0)), "two");
  EXPECT_FALSE(source->UndoRedo(true, true));

  // Uncommitted edits are dropped by a revert.
  p.Edit(0, u"draft");
  // Nothing was committed since state 3, so the text returns to that state's "two".
  source->Revert();
  EXPECT_EQ(test::Narrow(p.Mark(0)), "two");
}

TEST(EditorSource, CommitsNotifyWithTheirFlagsAndRestoreThemAfterwards) {
  TEditedProject p({3000});
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 0);
  auto listener = MakeRef<TTreeListener>(source.Get());
  // A value unlike those passed below, so the checks can tell restored flags from left-over ones.
  source->CommitFlags = 9;
  p.Edit(0, u"x");
  source->Commit(kCommitKeepObjects);
  ASSERT_EQ(listener->Seen.size(), 1u);  // the project's modification arrives as event 1
  EXPECT_EQ(listener->Seen[0].Tag, kEditorTreeChanged);
  EXPECT_EQ(listener->Seen[0].Flags, kCommitKeepObjects);
  EXPECT_TRUE(listener->Seen[0].Notifying);
  EXPECT_EQ(source->CommitFlags, 9);
  EXPECT_FALSE(source->IsNotifying());

  listener->Seen.clear();
  listener->Nested = true;
  // The outer notification runs with 7 and the nested one with its own flags. Each puts back what
  // it found, so the depth ends at 0 and the flags at 9.
  source->NotifyChange(7);
  ASSERT_EQ(listener->Seen.size(), 2u);
  EXPECT_EQ(listener->Seen[0].Flags, 7);
  EXPECT_EQ(listener->Seen[1].Flags, kCommitKeepObjects);  // a handler's own notification nests
  EXPECT_EQ(source->NotifyDepth, 0);
  EXPECT_EQ(source->CommitFlags, 9);
  EXPECT_EQ(p.Undo->GetCurrentState(), 1);  // no undo state of its own

  // Another project's modification is none of this editor's business.
  TEditedProject other({1000});
  listener->Seen.clear();
  other.Edit(0, u"y");
  other.Undo->SlideChanged(0);
  other.Undo->Commit();
  EXPECT_TRUE(listener->Seen.empty());
  // The free functions accept a null source and answer false and 0.
  EXPECT_FALSE(IsNotifying(nullptr));
  EXPECT_EQ(GetSlideIndex(nullptr), 0);
}

TEST(EditorSource, TheCommittedStateFollowsTheUndoStateNotTheLiveDocument) {
  TEditedProject p({3000});
  TIniObject::Create(p.Root(0), u"First", u"Box");
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 0);
  // An empty key matches nothing, neither before the first commit nor after a keyed one, so
  // commits without a key are not taken for a series.
  EXPECT_FALSE(source->IsLastCommitKey(u""));
  source->CommitKeyed(u"Opacity:1:0", 7);
  EXPECT_EQ(test::Narrow(source->LastCommitKey), "Opacity:1:0");
  EXPECT_TRUE(source->IsLastCommitKey(u"Opacity:1:0"));
  EXPECT_FALSE(source->IsLastCommitKey(u"Opacity:1:1"));
  EXPECT_FALSE(source->IsLastCommitKey(u""));
  TSlmObjectProps* committed = source->GetCommittedProps();
  ASSERT_NE(committed, nullptr);
  EXPECT_EQ(committed->Children.Count(), 1);
  EXPECT_EQ(source->GetCommittedProps(), committed);  // cached

  // A live edit is not committed; the cache survives until the project changes.
  TIniObject::Create(p.Root(0), u"Second", u"Box");
  // The live root already has two children. The answer is still one, since the committed objects
  // come from the undo state.
  EXPECT_EQ(source->GetCommittedProps()->Children.Count(), 1);
  // A plain commit clears the key, so a later change with the old key cannot join a state from
  // before it. It also makes a new state, and the committed objects are read anew.
  source->Commit(0);
  EXPECT_TRUE(source->LastCommitKey.empty());
  EXPECT_FALSE(source->IsLastCommitKey(u"Opacity:1:0"));
  EXPECT_EQ(source->GetCommittedProps()->Children.Count(), 2);

  // A slide the undo state does not hold has no committed state.
  auto outside = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 5);
  EXPECT_EQ(outside->GetCommittedProps(), nullptr);
}

TEST(EditorSource, SlideTimesStartsAndScaleTimesComeFromTheProject) {
  TEditedProject p({3000, 4000, 5000});
  TSlides* slides = p.Project->GetSlides();
  slides->GetItem(1)->SetTransitionDurationValue(500);
  slides->GetItem(2)->SetTransitionDurationValue(700);
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 1);
  struct Case {
    int32_t Index;
    int32_t Full, In, Out, Start;
  };
  // The transitions are read back from the slides, so the table rests on what the setters really
  // stored.
  const int32_t in0 = slides->GetItem(0)->GetTransitionDuration();
  const int32_t in1 = slides->GetItem(1)->GetTransitionDuration();
  const int32_t in2 = slides->GetItem(2)->GetTransitionDuration();
  // A slide's transition out is the next slide's transition in, and the full duration includes it:
  // slide 1 has 4000 + in2. One past the end has no times, but its start is the end of the show.
  const Case cases[] = {
      {0, 3000 + in1, in0, in1, slides->GetItem(0)->GetStartTime()},
      {1, 4000 + in2, in1, in2, slides->GetItem(1)->GetStartTime()},
      {2, 5000, in2, 0, slides->GetItem(2)->GetStartTime()},  // the last slide has no transition out
      {3, 0, 0, 0, slides->GetItem(2)->GetStartTime() + 5000},
      {-1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Filled with ones, so the zeros expected for a missing slide must really be written.
    TEditorSlideTimes times{1, 1, 1};
    source->GetSlideTimes(c.Index, times);
    EXPECT_EQ(times.FullDuration, c.Full) << c.Index;
    EXPECT_EQ(times.TransitionIn, c.In) << c.Index;
    EXPECT_EQ(times.TransitionOut, c.Out) << c.Index;
    EXPECT_EQ(source->GetSlideStart(c.Index), c.Start) << c.Index;
  }
  // If this were 0, the sums above would hold even with the transitions left out.
  EXPECT_GT(in1, 0);
  EXPECT_EQ(source->GetSlideCount(), 3);
  EXPECT_EQ(source->GetShowSlideCount(), 3);

  // Scale times are written only for a slide that scales, and only when they differ.
  slides->GetItem(1)->SetScaleMode(0);
  EXPECT_FALSE(source->IsScaleMode());
  EXPECT_FALSE(source->StoreScaleTimes(1));
  slides->GetItem(1)->SetScaleMode(1);
  EXPECT_TRUE(source->IsScaleMode());
  EXPECT_TRUE(source->StoreScaleTimes(1));
  int32_t stored[3] = {};
  slides->GetItem(1)->GetScaleTimes(stored);
  // The stored duration is the slide's own 4000, without the transition out that FullDuration
  // adds.
  EXPECT_EQ(stored[0], 4000);
  EXPECT_EQ(stored[1], in1);
  EXPECT_EQ(stored[2], in2);
  // The stored times already agree, so a second call writes nothing and returns false, as it does
  // for a slide that does not exist.
  EXPECT_FALSE(source->StoreScaleTimes(1));
  EXPECT_FALSE(source->StoreScaleTimes(7));

  // No undo store is installed for this project and it has no slides, so both questions must be
  // answered without either.
  auto empty = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({}));
  auto none = MakeRef<TSlmProjectEditorSrc>(empty.Get(), 0);
  EXPECT_EQ(none->GetSlideStart(0), 0);
  EXPECT_FALSE(none->CanUndoRedo(false));
}

// A source of nothing whose commits fail when asked.
class TFailingSource : public TSlmEditorSrc {
 public:
  int32_t GetSlideCount() override { return 0; }
  int32_t DoCommit(uint8_t) override {
    // Thrown before the counter moves, so Commits counts successful commits only.
    if (Fail) throw Exception("disk full");
    return ++Commits;
  }
  TIniFile* GetDocument() override { return nullptr; }
  bool GetMediaFileName(TSlmObjectProps*, std::u16string&) override { return false; }
  bool GetScreenSize(int32_t&, int32_t&, bool&) override { return false; }
  int32_t GetShowSlideCount() override { return 0; }
  TIniList* GetSection(const std::u16string&) override { return nullptr; }
  TIniObject* GetRootObject(int32_t) override { return nullptr; }
  int32_t GetSlideStart(int32_t) override { return 0; }
  void GetSlideTimes(int32_t, TEditorSlideTimes& times) override { times = TEditorSlideTimes{}; }
  bool StoreScaleTimes(int32_t) override { return false; }
  bool IsScaleMode() override { return false; }
  bool Fail = false;
  int32_t Commits = 0;

 protected:
  ~TFailingSource() override = default;
};

// A handler that fails.
class TThrowingListener : public TEventHandler {
 public:
  explicit TThrowingListener(TSlmEditorSrc* source) { source->Events->AddHandler(kEditorTreeChanged, this); }
  void HandleEvent(TObject*, int32_t, void*) override { throw Exception("handler failed"); }

 protected:
  ~TThrowingListener() override = default;
};

TEST(EditorSource, FailuresLeaveFlagsAndDepthAsTheyWere) {
  auto source = MakeRef<TFailingSource>();
  source->CommitFlags = 3;
  source->Fail = true;
  // The key must not be kept when the commit fails, or the next change with that key would seem to
  // continue a state that was never made.
  EXPECT_THROW(source->CommitKeyed(u"key", 7), Exception);
  EXPECT_EQ(source->CommitFlags, 3);
  EXPECT_TRUE(source->LastCommitKey.empty());
  source->Fail = false;
  source->CommitKeyed(u"key", 7);
  EXPECT_EQ(source->Commits, 1);
  EXPECT_EQ(test::Narrow(source->LastCommitKey), "key");
  EXPECT_FALSE(source->IsLastCommitKey(u"key"));  // no committed state to merge into

  auto listener = MakeRef<TThrowingListener>(source.Get());
  // The exception passes through to the caller, but depth and flags are put back first. Otherwise
  // the source would count as notifying from then on.
  EXPECT_THROW(source->NotifyChange(5), Exception);
  EXPECT_EQ(source->NotifyDepth, 0);
  EXPECT_EQ(source->CommitFlags, 3);
  EXPECT_THROW(source->Changed(), Exception);
  EXPECT_EQ(source->NotifyDepth, 0);
  // The base answers nothing of undo.
  EXPECT_FALSE(source->CanUndoRedo(false));
  EXPECT_FALSE(source->UndoRedo(true, true));
  EXPECT_EQ(source->GetCommittedSection(u"Slide1"), nullptr);
}

TEST(EditorSource, TheScreenSizeComesFromTheShowsOptions) {
  TEditedProject p({1000});
  auto source = MakeRef<TSlmProjectEditorSrc>(p.Project.Get(), 0);
  int32_t w = 0, h = 0;
  bool full = false;
  EXPECT_TRUE(source->GetScreenSize(w, h, full));
  // Compared with the same option read from the project, so the test does not depend on a fixed
  // default width.
  EXPECT_EQ(w, p.Project->GetInt(u"::opt_scr_width:1920"));
  p.Project->SetInt(u"::opt_scr_width:1920", 1280);
  p.Project->SetInt(u"::opt_scr_height:1080", 720);
  p.Project->SetInt(u"::opt_scr_full:1", 0);
  EXPECT_TRUE(source->GetScreenSize(w, h, full));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  EXPECT_FALSE(full);
}

}  // namespace
}  // namespace slm
