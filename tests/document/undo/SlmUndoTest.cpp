/*
 * Checks the undo store of a slide project from the outside: a test edits slides or sections,
 * marks what it touched, commits, and compares slides and texts after undo and redo. The fixture's
 * Open makes the project and installs its store, so state 0 exists before a test edits anything. A
 * commit makes a new state and ties the slides to the document's numbered sections; going back to
 * a state replaces marked sections by their stored copies. Most comparisons use the saved project
 * text, and the scripted test also compares the document held in memory.
 */
#include "document/undo/SlmUndo.h"

#include <random>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/undo/kvIniUndo.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::SavedProjectText;

// Each test starts from a reset program and calls Open for its project. A loop may call Open
// again: the project is then replaced, but the lists changes and restored keep growing, so
// comparing them whole makes sense after a single Open.
class ProjectUndoTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }

  // A project of the durations with a store installed as the main window does it.
  TSlmUndo* Open(const std::vector<int32_t>& durations) {
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    project->OnChange = [this](TSlmProject*, bool modified) { changes.push_back(modified); };
    // Both callbacks capture this, so the fixture must outlive their use. The state callback
    // reports restores and not commits: after Open, one commit and one undo, the list restored
    // holds a single 0.
    return InstallSlmUndo(project.Get(), [this](TSlmUndo*, int32_t state) { restored.push_back(state); });
  }
  TSlides* Slides() { return project->GetSlides(); }
  TIniFile* Document() { return project->GetIniFile(); }
  std::vector<int32_t> Durations() {
    std::vector<int32_t> list;
    for (int32_t i = 0; i < Slides()->GetCount(); ++i) list.push_back(Slides()->GetItem(i)->GetDuration());
    return list;
  }

  // Slides() and Document() go through this reference, so pointers taken from them belong to the
  // latest Open and must be fetched again after another.
  TRef<TSlmProject> project;
  std::vector<bool> changes;
  std::vector<int32_t> restored;
};

TEST_F(ProjectUndoTest, ANewStoreStoresTheWholeDocumentAsStateZero) {
  TSlmUndo* undo = Open({5000, 3000});
  EXPECT_EQ(undo->GetCurrentState(), 0);
  EXPECT_EQ(undo->GetStateCount(), 1);
  EXPECT_FALSE(undo->CanUndo());
  EXPECT_FALSE(undo->CanRedo());
  EXPECT_TRUE(undo->SlidesBound());
  // Items count from 0 and section names from 1, so item 0 lies in Slide1. After the first commit
  // a slide points at the document's section instead of owning one.
  for (int32_t i = 0; i < 2; ++i) {
    TSlide* slide = Slides()->GetItem(i);
    EXPECT_FALSE(slide->OwnsSection()) << i;
    EXPECT_EQ(slide->GetSection(), Document()->FindSection(u"Slide" + IntToStrW(i + 1))) << i;
    EXPECT_FALSE(slide->UndoId.IsEmpty()) << i;
  }
  // The default of -1 cannot pass for a stored count, so a missing key fails the test too.
  EXPECT_EQ(Document()->ReadInteger(u"Times", u"opt_slidescount", -1), 2);
  EXPECT_EQ(changes, std::vector<bool>{true}) << "the Main mark of the first commit";
}

TEST_F(ProjectUndoTest, SlideEditsUndoAndRedoWithTheirTimes) {
  TSlmUndo* undo = Open({5000, 3000});
  const std::string state0 = SavedProjectText(project.Get());
  Slides()->GetItem(1)->SetString(u"::SlideID:", u"Second");
  Slides()->GetItem(1)->SetDuration(4000);
  // The mark tells the commit to store this slide again. An unmarked section is taken as it
  // stands, and its edit would not be recorded as a change.
  undo->SlideChanged(1);
  EXPECT_EQ(undo->Commit(), 1);
  const std::string state1 = SavedProjectText(project.Get());
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(SavedProjectText(project.Get()), state0);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{5000, 3000}));
  EXPECT_EQ(restored, std::vector<int32_t>{0});
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(SavedProjectText(project.Get()), state1);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{5000, 4000}));
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Second");
  // State 1 is the newest, so a further redo returns false and raises nothing.
  EXPECT_FALSE(undo->Redo());
  EXPECT_EQ(changes.back(), true);
}

TEST_F(ProjectUndoTest, ReorderedSlidesReuseTheirStoredCopies) {
  TSlmUndo* undo = Open({1000, 2000, 3000});
  // The marks 1, 2 and 3 travel with the slides, so they show which content ended up under which
  // section name.
  for (int32_t i = 0; i < 3; ++i) Slides()->GetItem(i)->SetInt(u"::Mark:0", i + 1);
  undo->AllSlidesChanged();
  undo->Commit();
  const std::string ordered = SavedProjectText(project.Get());
  std::vector<TByteString> ids;
  for (int32_t i = 0; i < 3; ++i) ids.push_back(Slides()->GetItem(i)->UndoId);
  Slides()->SetAllSelected(false);
  Slides()->GetItem(0)->SetSelected(true);
  // Slide 0 goes behind the third slide and the marks 1, 2, 3 become 2, 3, 1. That is why Slide3
  // must read 1 and Slide1 must read 2 below.
  int32_t behind = 3;
  Slides()->MoveSelected(behind);
  // No slide is marked, because a move changes no slide's content: the commit can recognise the
  // stored copies by their ids.
  undo->Commit();
  // Measured before the undo, since the undo is what writes the block of the state being left.
  const int64_t before = undo->GetHistory()->GetStream()->GetSize();
  // The slides kept their ids: only their names, the name list and Times are new.
  EXPECT_EQ(Slides()->GetItem(2)->UndoId.ToStdString(), ids[0].ToStdString());
  EXPECT_EQ(Slides()->GetItem(0)->UndoId.ToStdString(), ids[1].ToStdString());
  EXPECT_EQ(Document()->ReadInteger(u"Slide3", u"Mark", 0), 1);
  EXPECT_EQ(Document()->ReadInteger(u"Slide1", u"Mark", 0), 2);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(SavedProjectText(project.Get()), ordered);
  const int64_t written = undo->GetHistory()->GetStream()->GetSize() - before;
  EXPECT_LT(written, 120) << "the block of the reordered state holds no slide records";
}

TEST_F(ProjectUndoTest, ADeletedLastSlideComesBackFromTheHistory) {
  TSlmUndo* undo = Open({1000, 2000, 3000});
  Slides()->GetItem(2)->SetString(u"::SlideID:", u"Last");
  undo->SlideChanged(2);
  undo->Commit();
  const std::string three = SavedProjectText(project.Get());
  Slides()->SetAllSelected(false);
  Slides()->GetItem(2)->SetSelected(true);
  Slides()->DeleteSelected(false, false);
  // The commit fits the numbered sections to the two slides left, so from here on Slide3 can only
  // come back from the history.
  undo->Commit();
  EXPECT_EQ(Document()->FindSection(u"Slide3"), nullptr) << "the surplus section is gone";
  EXPECT_EQ(Slides()->GetCount(), 2);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Slides()->GetCount(), 3);
  EXPECT_EQ(Slides()->GetItem(2)->GetSlideName(), u"Last");
  // The restored slide must point at the section now in the document; a pointer to the removed one
  // would be stale.
  EXPECT_EQ(Slides()->GetItem(2)->GetSection(), Document()->FindSection(u"Slide3"));
  EXPECT_EQ(SavedProjectText(project.Get()), three);
}

TEST_F(ProjectUndoTest, ANewSlideGetsItsOwnSectionAndLeavesItOnUndo) {
  TSlmUndo* undo = Open({1000});
  const std::string one = SavedProjectText(project.Get());
  TSlide* added = Slides()->AddSlide();
  added->SetDuration(2500);
  added->SetString(u"::SlideID:", u"Added");
  // A new slide owns its section until a commit. Afterwards the document holds that content as
  // Slide2 and the slide owns nothing.
  EXPECT_TRUE(added->OwnsSection());
  undo->SlideChanged(1);
  undo->Commit();
  EXPECT_FALSE(Slides()->GetItem(1)->OwnsSection());
  EXPECT_EQ(Document()->ReadString(u"Slide2", u"SlideID", u""), u"Added");
  const std::string two = SavedProjectText(project.Get());
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Slides()->GetCount(), 1);
  EXPECT_EQ(SavedProjectText(project.Get()), one);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(SavedProjectText(project.Get()), two);
}

TEST_F(ProjectUndoTest, RestoringTheCurrentStateDropsUncommittedSlideChanges) {
  TSlmUndo* undo = Open({1000, 2000});
  Slides()->GetItem(0)->SetString(u"::SlideID:", u"Unsaved");
  Slides()->GetItem(1)->SetString(u"::SlideID:", u"Unmarked");
  undo->SlideChanged(0);
  // State 0 is already current, so this is no step through the history. It replaces the marked
  // slide 0 by its stored copy and clears the mark; slide 1 was edited without a mark and keeps
  // its edit.
  undo->Restore(0);
  EXPECT_EQ(Slides()->GetItem(0)->GetSlideName(), u"");
  EXPECT_EQ(Slides()->GetItem(1)->GetSlideName(), u"Unmarked") << "unmarked sections are taken as they stand";
  EXPECT_FALSE(Slides()->GetItem(0)->UndoMark);
}

TEST_F(ProjectUndoTest, FullDurationsAreKeptInTheSlideListViewOnly) {
  struct Case {
    int32_t ViewMode;
    int32_t Expected;
  };
  // Slide 0 lasts 5000 before a transition of 1000, 6000 in all. When that transition grows to
  // 1500, view 0 shortens the slide to 6000 - 1500 = 4500, while view 1 leaves it at 5000.
  const Case cases[] = {{0, 4500}, {1, 5000}};
  for (const Case& c : cases) {
    TSlmUndo* undo = Open({5000, 5000});
    GetSlmProgram()->ViewMode = c.ViewMode;
    project->GetEffectManager()->CheckEffect(u"default");
    Slides()->GetItem(1)->SetTransitionDuration(1000, true);
    undo->Commit();
    Slides()->GetItem(0)->SetKeepFullDuration(true);
    undo->SlideChanged(0);
    undo->Commit();
    // Turning the flag on must not move the duration by itself; the later growth of the next
    // slide's transition does.
    ASSERT_EQ(Slides()->GetItem(0)->GetDuration(), 5000) << c.ViewMode;
    Slides()->GetItem(1)->SetTransitionDuration(1500, true);
    // The adjustment belongs to the commit that follows, not to a state of its own, so a single
    // undo leads back to this number and to 5000 in both views.
    const int32_t before = undo->GetCurrentState();
    undo->Commit();
    EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), c.Expected) << "view " << c.ViewMode;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(undo->GetCurrentState(), before);
    EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), 5000) << "view " << c.ViewMode;
    // Put back so that the next round's Open makes its state 0 in view 0 again.
    GetSlmProgram()->ViewMode = 0;
  }
}

TEST_F(ProjectUndoTest, AKeptFullDurationNeverDropsBelowTheSlidesOwnTransition) {
  TSlmUndo* undo = Open({2000, 5000});
  project->GetEffectManager()->CheckEffect(u"default");
  Slides()->GetItem(0)->SetTransitionDuration(1800, true);
  Slides()->GetItem(1)->SetTransitionDuration(100, true);
  undo->Commit();
  Slides()->GetItem(0)->SetKeepFullDuration(true);
  undo->SlideChanged(0);
  undo->Commit();
  ASSERT_EQ(Slides()->GetItem(0)->GetDuration(), 2000);
  // The full length is 2000 + 100 = 2100. A transition of 1900 would leave 200, less than the
  // slide's own transition of 1800, so 1800 is the lower limit that applies.
  Slides()->GetItem(1)->SetTransitionDuration(1900, true);
  // Called directly, without a commit. It returns the indexes of the slides whose duration it
  // changed.
  const std::vector<int32_t> changed = KeepFullDurations(project.Get());
  EXPECT_EQ(changed, std::vector<int32_t>{0});
  EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), 1800) << "not 2100 - 1900";
}

TEST_F(ProjectUndoTest, ADumbStoreRecordsNothing) {
  TRef<TSlmProject> plain = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  // A project on which no store was installed still answers with one. Its Commit returns -1
  // instead of a state number, and there is no history behind it.
  TAbstractSlmUndo* undo = plain->GetUndo();
  EXPECT_EQ(undo->Commit(), -1);
  EXPECT_EQ(undo->GetStateCount(), 0);
  EXPECT_FALSE(undo->CanUndo());
  EXPECT_FALSE(undo->Undo());
  EXPECT_EQ(undo->GetHistory(), nullptr);
}

TEST_F(ProjectUndoTest, AProjectWithMissingSlideSectionsGetsThemOnTheFirstCommit) {
  // The text counts three slides in opt_slidescount but has a section for the first alone. The
  // commit made while installing has to add the others, so that each slide has a section to point
  // at.
  TRef<TSlmProject> loaded = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n\r\n[Slide1]\r\nSlideID=a\r\n\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\n"
      "opt_synchpos2=2000\r\nopt_synchpos3=3000\r\n"));
  ASSERT_TRUE(loaded);
  TSlmUndo* undo = InstallSlmUndo(loaded.Get());
  EXPECT_EQ(undo->GetCurrentState(), 0);
  EXPECT_NE(loaded->GetIniFile()->FindSection(u"Slide3"), nullptr);
  EXPECT_EQ(loaded->GetSlides()->GetItem(2)->GetSection(), loaded->GetIniFile()->FindSection(u"Slide3"));
}

// A scripted series of project edits; every state's saved text comes back on undo and redo.
TEST_F(ProjectUndoTest, ScriptedProjectEditsRestoreByteForByte) {
  // The seeds are fixed and the standard defines the generator's sequence; with the seed in the
  // message, a failing series can be run again.
  for (uint32_t seed : {3u, 11u, 29u}) {
    TSlmUndo* undo = Open({1000, 2000, 3000});
    std::mt19937 random(seed);
    // Index i holds the text of state i. This works because each step below commits exactly once,
    // even when it edited nothing.
    std::vector<std::string> states{SavedProjectText(project.Get())};
    std::vector<std::string> documents{IniText(Document())};
    for (int step = 0; step < 40; ++step) {
      const int32_t count = Slides()->GetCount();
      const auto any = [&] { return static_cast<int32_t>(random() % static_cast<uint32_t>(count)); };
      // With no slides the step goes straight to adding one, as any() would otherwise divide by
      // zero.
      switch (count == 0 ? 0 : random() % 6) {
        case 0: {
          TSlide* slide = Slides()->AddSlide();
          slide->SetDuration(500 + static_cast<int32_t>(random() % 4000));
          undo->SlideChanged(Slides()->GetCount() - 1);
          break;
        }
        case 1:
          if (count > 1) {
            Slides()->SetAllSelected(false);
            Slides()->GetItem(any())->SetSelected(true);
            Slides()->DeleteSelected(random() % 2 == 0, false);
          }
          break;
        case 2: {
          Slides()->SetAllSelected(false);
          Slides()->GetItem(any())->SetSelected(true);
          // The targets run from 0 to count, where count means behind the last slide.
          int32_t target = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
          Slides()->MoveSelected(target);
          break;
        }
        case 3: {
          const int32_t index = any();
          Slides()->GetItem(index)->SetInt(u"::Value:0", static_cast<int32_t>(random() % 1000));
          Slides()->GetItem(index)->SetDuration(100 + static_cast<int32_t>(random() % 5000));
          undo->SlideChanged(index);
          break;
        }
        case 4:
          project->SetInt(u"::opt_custom:0", static_cast<int32_t>(random() % 1000));
          // Changes outside the slides have marks of their own: this one for the project's main
          // settings, SectionChanged with a name for the tracks.
          undo->MarkMainChanged();
          break;
        default:
          project->GetTracksSection()->WriteString(u"n", IntToStrW(static_cast<int32_t>(random())));
          undo->SectionChanged(u"tracks");
          break;
      }
      undo->Commit();
      states.push_back(SavedProjectText(project.Get()));
      documents.push_back(IniText(Document()));
    }
    // There are 41 texts and state 40 is current, so the first undo has to match index 39.
    for (int32_t i = static_cast<int32_t>(states.size()) - 2; i >= 0; --i) {
      ASSERT_TRUE(undo->Undo());
      ASSERT_EQ(SavedProjectText(project.Get()), states[static_cast<size_t>(i)]) << "seed " << seed << " undo " << i;
      ASSERT_EQ(IniText(Document()), documents[static_cast<size_t>(i)]) << "seed " << seed << " undo " << i;
    }
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(undo->Redo());
      ASSERT_EQ(SavedProjectText(project.Get()), states[i]) << "seed " << seed << " redo " << i;
      ASSERT_EQ(IniText(Document()), documents[i]) << "seed " << seed << " redo " << i;
    }
  }
}

TEST_F(ProjectUndoTest, ADamagedHistoryLeavesTheProjectAsItWas) {
  TSlmUndo* undo = Open({1000, 2000});
  Slides()->GetItem(0)->SetDuration(1500);
  undo->SlideChanged(0);
  undo->Commit();
  // This undo writes state 1's block to the stream. Without it there would be no such block to
  // damage and to read again.
  ASSERT_TRUE(undo->Undo());
  const std::string before = SavedProjectText(project.Get());
  // The history file's last trailer overwritten.
  TStream* stream = undo->GetHistory()->GetStream();
  const uint8_t junk[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // The trailer is the last 8 bytes, two 4-byte numbers for the header length and the block size.
  // Both become 0xEEEEEEEE, far more than the stream holds.
  stream->SetPosition(stream->GetSize() - 8);
  ASSERT_EQ(stream->WriteBuf(junk, 8), 8);
  EXPECT_THROW(undo->Redo(), EIniUndoError);
  // A block has to be checked before the project is touched: after the exception the text, the
  // durations and the current state are still those of state 0.
  EXPECT_EQ(SavedProjectText(project.Get()), before);
  EXPECT_EQ(Durations(), (std::vector<int32_t>{1000, 2000}));
  EXPECT_EQ(undo->GetCurrentState(), 0);
}

}  // namespace
}  // namespace slm
