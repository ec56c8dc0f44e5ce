// The video times dialog on a real video made by ffmpeg: it shows the used part in slide time
// (video time divided by the speed), cuts a duration past the file's end, writes each edit into
// the data node (the clip of a linked object), keeps its label shortcuts, reads the speed with
// either separator, refuses a speed of 0, shows the frame at the position, and Cancel writes back
// exactly the values from opening. A file that cannot be opened leaves the node alone.
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/video/VideoPanelTestSupport.h"
#include "editor/objecteditor/video/kvFrameSegmentEditor.h"
#include "editor/objecteditor/video/kvSimpleExtractor.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

using test::Narrow;

// What the modal run does with the panel, and its answer.
std::function<bool(TVideoTimesComponent*)> gTimesRun;
// The hook holds a plain function's address, so the action that differs per test reaches it
// through gTimesRun. Run must fill that first, because calling an empty std::function throws.
bool RunTimesDialog(TVideoTimesComponent* panel, TFormServices*, TFormServices*) { return gTimesRun(panel); }

class VideoTimes : public test::ControlsTest {
 protected:
  // The hook goes in last, once the project and its video object exist. The test film runs 10 s at
  // 25 frames a second, the source of the length 10000 and of frame 100 at 4000 ms in the tests
  // below.
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE_TOOLS("ffmpeg");
    test::ResetProgram();
    InstallVclHostForms();
    video = test::MakeTestVideo(dir, "ten.mp4", 10, 25, "64x48");
    ASSERT_FALSE(video.empty());
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000}));
    InstallSlmUndo(project.Get());
    object = TIniObject::Create(project->GetSlides()->GetItem(0)->GetRootObject(), u"Video1", u"Video");
    object->WriteString(u"GUID", NewGuidText());
    object->WriteString(u"FileName", UTF8ToWide(video));
    VideoTimesModalHook = &RunTimesDialog;
  }
  // The hook and the stored action go first, so no later dialog can call a lambda whose captured
  // locals are gone. Releasing the project comes before the form and control cleanup, and object
  // must not be used after it.
  void TearDown() override {
    VideoTimesModalHook = nullptr;
    gTimesRun = nullptr;
    project.Reset();
    FinalizeVclHostForms();
    FreeDeferredControls();
    SetSlmProgram(nullptr);
    test::ControlsTest::TearDown();
  }
  // Runs the dialog with the action; its result.
  bool Run(const std::function<bool(TVideoTimesComponent*)>& act) {
    gTimesRun = act;
    // The callback only counts, so a test can tell that edits were reported without looking at a
    // view.
    return ShowVideoTimesDialog(nullptr, object, project.Get(), nullptr, [this](TVideoTimesComponent*) { ++changes; });
  }
  static int64_t Value(TFrameTimeEdit* edit) { return edit->GetValue(); }
  // A missing key reads as empty text here, so tests that must prove a key is absent ask FindKey
  // instead.
  std::string Item(TIniObject* node, const char16_t* key) { return Narrow(KeyText(node, key)); }

  test::TempDir dir;
  std::string video;
  TRef<TSlmProject> project;
  // Points into the tree of the first slide; it holds no reference of its own.
  TIniObject* object = nullptr;
  // Not reset by Run, so it adds up over several runs within one test.
  int changes = 0;
};

TEST_F(VideoTimes, OpensWithTheUsedPartInSlideTime) {
  struct Case {
    const char16_t *Start, *Duration, *Speed;
    int64_t StartEdit, EndEdit, DurEdit;
    int32_t StripStart, StripEnd;
  };
  // The edits show slide time, the strip video time. First row: 2000 / 2 = 1000 for the start and
  // (2000 + 3000) / 2 = 2500 for the end, while the strip keeps 2000 to 5000. In the last row half
  // speed doubles the values: 1000 / 0.5 = 2000 and 5000 / 0.5 = 10000.
  const Case cases[] = {
      {u"2000", u"3000", u"2", 1000, 2500, 1500, 2000, 5000},
      {nullptr, nullptr, nullptr, 0, 10000, 10000, 0, 10000},
      // A duration past the file's end is cut to it.
      {u"8000", u"5000", u"1", 8000, 10000, 2000, 8000, 10000},
      {u"1000", u"4000", u"0.5", 2000, 10000, 8000, 1000, 5000},
  };
  for (const Case& c : cases) {
    // All rows share one object, so keys left by the row before have to go, or the defaults row
    // would not see missing keys. On the first pass there may be nothing to free, hence the null
    // test.
    for (const char16_t* key : {u"StartVideoTime", u"Duration", u"FPSMultiplier"})
      if (TIniItem* item = object->FindKey(key)) item->Free();
    if (c.Start) object->WriteString(u"StartVideoTime", c.Start);
    if (c.Duration) object->WriteString(u"Duration", c.Duration);
    if (c.Speed) object->WriteString(u"FPSMultiplier", c.Speed);
    const std::string row = c.Start ? Narrow(c.Start) : "defaults";
    Run([&](TVideoTimesComponent* panel) {
      EXPECT_TRUE(panel->Loaded) << row;
      EXPECT_EQ(panel->Length, 10000) << row;
      EXPECT_EQ(Value(panel->StartEdit), c.StartEdit) << row;
      EXPECT_EQ(Value(panel->EndEdit), c.EndEdit) << row;
      EXPECT_EQ(Value(panel->DurEdit), c.DurEdit) << row;
      EXPECT_EQ(panel->Strip->Start(), c.StripStart) << row;
      EXPECT_EQ(panel->Strip->End(), c.StripEnd) << row;
      EXPECT_EQ(panel->Strip->Position(), c.StripStart) << row;
      return true;
    });
  }
}

TEST_F(VideoTimes, EditsAreWrittenAtOnceAndCancelRestoresTheOpeningValues) {
  object->WriteString(u"StartVideoTime", u"2000");
  object->WriteString(u"Duration", u"3000");
  // FPSMultiplier missing: speed 1, and missing again after Cancel.
  const bool ok = Run([&](TVideoTimesComponent* panel) {
    // Moving the start keeps the end at 5000, so the duration grows from 3000 to 3500. The speed
    // is written along with it, although the node had none.
    panel->StartEdit->SetValue(1500);
    EXPECT_EQ(Item(object, u"StartVideoTime"), "1500");
    EXPECT_EQ(Item(object, u"Duration"), "3500");
    EXPECT_EQ(Item(object, u"FPSMultiplier"), "1");
    EXPECT_EQ(Value(panel->DurEdit), 3500);
    // The start stays at 1500 this time: 6000 - 1500 = 4500.
    panel->EndEdit->SetValue(6000);
    EXPECT_EQ(Item(object, u"Duration"), "4500");
    // A typed duration moves the end and not the start: 1500 + 1000 = 2500.
    panel->DurEdit->SetValue(1000);
    EXPECT_EQ(Value(panel->EndEdit), 2500);
    EXPECT_EQ(Item(object, u"Duration"), "1000");
    // The edit takes percent, the node stores a factor. The start in the video stays 1500, so its
    // slide time becomes 1500 / 2 = 750.
    panel->SpeedEdit->SetText(u"200");
    EXPECT_EQ(Item(object, u"FPSMultiplier"), "2");
    EXPECT_EQ(Value(panel->StartEdit), 750) << "the same part in slide time at double speed";
    // A lower bound, since one edit may report more than one change.
    EXPECT_GE(changes, 4);
    return false;
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(Item(object, u"StartVideoTime"), "2000");
  EXPECT_EQ(Item(object, u"Duration"), "3000");
  // Cancel has to remove the key that the edits added; a stored 1 would play the same but would
  // not be the opening state.
  EXPECT_EQ(object->FindKey(u"FPSMultiplier"), nullptr);
}

// Half speed makes slide time and video time differ by a factor of two, so a value written in the
// wrong unit shows up at once.
TEST_F(VideoTimes, LabelsResetTheirValues) {
  object->WriteString(u"FPSMultiplier", u"0.5");
  object->WriteString(u"StartVideoTime", u"500");
  object->WriteString(u"Duration", u"2000");
  EXPECT_TRUE(Run([&](TVideoTimesComponent* panel) {
    EXPECT_EQ(Value(panel->StartEdit), 1000);
    panel->LabelClicked(1);  // end: the end of the video
    // 10000 ms of video at half speed last 10000 / 0.5 = 20000 in the slide. The strip below stays
    // in video time and ends at 10000.
    EXPECT_EQ(Value(panel->EndEdit), 20000);
    EXPECT_EQ(Value(panel->DurEdit), 19000);
    EXPECT_EQ(panel->Strip->End(), 10000);
    EXPECT_EQ(panel->Strip->Position(), 10000);
    // Stored in video time: 10000 - 500 = 9500, against 19000 in the edit.
    EXPECT_EQ(Item(object, u"Duration"), "9500");
    panel->LabelClicked(0);  // start: 0
    EXPECT_EQ(Value(panel->StartEdit), 0);
    EXPECT_EQ(Value(panel->DurEdit), 20000);
    EXPECT_EQ(Item(object, u"StartVideoTime"), "0");
    panel->LabelClicked(3);  // speed: 100 %
    EXPECT_EQ(std::stod(Narrow(panel->SpeedEdit->GetText())), 100);
    EXPECT_EQ(Value(panel->EndEdit), 10000);
    EXPECT_EQ(Item(object, u"FPSMultiplier"), "1");
    // Moves the start off 0 first, so the next label click can show that it resets the start as
    // well as the duration.
    panel->StartEdit->SetValue(4000);
    panel->LabelClicked(2);  // duration: the whole video
    EXPECT_EQ(Value(panel->StartEdit), 0);
    EXPECT_EQ(Value(panel->DurEdit), 10000);
    return true;
  }));
  EXPECT_EQ(Item(object, u"Duration"), "10000");
}

TEST_F(VideoTimes, SpeedTextReadsEitherSeparatorAndRefusesZero) {
  Run([&](TVideoTimesComponent* panel) {
    struct Case {
      const char16_t* Text;
      const char* Stored;
    };
    // The order of the rows matters: "abc" follows a stored 0.625, so reading 1 there shows that
    // bad text writes the normal speed and does not keep the one before.
    const Case cases[] = {{u"62,5", "0.625"}, {u"abc", "1"}, {u"0", "1"}, {u"-20", "1"}, {u"125", "1.25"}};
    for (const Case& c : cases) {
      panel->SpeedEdit->SetText(c.Text);
      EXPECT_EQ(Item(object, u"FPSMultiplier"), c.Stored) << Narrow(c.Text);
      // Slide times come from dividing by the speed, so the panel may not hold 0 or less even
      // while such text stands in the edit.
      EXPECT_GT(panel->Speed, 0) << Narrow(c.Text);
    }
    return true;
  });
}

TEST_F(VideoTimes, ALinkedObjectEditsItsClip) {
  // The clip is made while the object still names the real video. Only afterwards does the object
  // get a path that cannot be opened, so a successful load can come from nowhere but the clip.
  TIniObject* clip = CreateVideoClip(project.Get(), object, 0);
  clip->WriteString(u"StartVideoTime", u"1000");
  object->WriteString(u"FileName", u"/nowhere/else.mp4");
  Run([&](TVideoTimesComponent* panel) {
    EXPECT_EQ(panel->DataNode, clip);
    EXPECT_TRUE(panel->Loaded) << "the clip's file is the one opened";
    // With the clip's start at 1000 and speed 1, this end gives the duration 4000 - 1000 = 3000
    // checked after the run.
    panel->EndEdit->SetValue(4000);
    return true;
  });
  EXPECT_EQ(Item(clip, u"Duration"), "3000");
  EXPECT_EQ(Item(object, u"StartVideoTime"), "") << "the object's own node was written";
}

TEST_F(VideoTimes, ThePreviewShowsTheFrameAtThePosition) {
  object->WriteString(u"StartVideoTime", u"4000");
  Run([&](TVideoTimesComponent* panel) {
    // Frames arrive while events are handled, so the test pumps them until one has been shown;
    // reading the image right away could find none.
    EXPECT_TRUE(test::PumpXUntil(app, [&] { return panel->FramesShown > 0; })) << "no frame arrived";
    // The position opens at the used part's start: 4 s at 25 frames a second is frame 100.
    EXPECT_EQ(panel->Extractor->RequestedFrame(), 100);
    TImage* image = panel->Preview->Image;
    EXPECT_NE(image, nullptr);
    // gtest's ASSERT macros return void and cannot stand in a lambda that returns bool, so this
    // return guards the uses of the pointer below.
    if (image == nullptr) return true;
    EXPECT_EQ(image->Width(), panel->Preview->Width());
    // 4:3 in a 4:3 preview: the picture fills it, no black band at the top row's middle.
    TSysBitmap* bitmap = GetImageSysBitmap(image, false, false);
    // Row 2 at half the width lies where a band above the picture would be. Black would sum to
    // about 0 over the three channels, well under the limit of 60.
    const TRgbColor top = bitmap->ScanLine24(2)[bitmap->Width() / 2];
    EXPECT_GT(int(top.R) + top.G + top.B, 60);
    return true;
  });
}

TEST_F(VideoTimes, AFileThatCannotBeOpenedLeavesTheNodeAlone) {
  object->WriteString(u"FileName", UTF8ToWide(dir / "missing.mp4"));
  object->WriteString(u"Duration", u"1234");
  // Start, speed and a label are each tried, as they reach the node by different controls. Without
  // a loaded video there is no length to work with, so none of them may leave a key behind.
  EXPECT_FALSE(Run([&](TVideoTimesComponent* panel) {
    EXPECT_FALSE(panel->Loaded);
    panel->StartEdit->SetValue(500);
    panel->SpeedEdit->SetText(u"50");
    panel->LabelClicked(1);
    return false;
  }));
  EXPECT_EQ(Item(object, u"Duration"), "1234");
  EXPECT_EQ(object->FindKey(u"StartVideoTime"), nullptr);
  EXPECT_EQ(object->FindKey(u"FPSMultiplier"), nullptr);
}

TEST_F(VideoTimes, ObjectAndProjectAreRequired) {
  // The object and the project are left out one at a time, so each check has to fire by itself.
  // The assertion text must name the dialog's own unit, which shows that the call stopped there
  // and not deeper down.
  EXPECT_NE(test::AssertionOf([&] { ShowVideoTimesDialog(nullptr, nullptr, project.Get(), nullptr, nullptr); })
                .find("SlmVideoTimesFrame"),
            std::string::npos);
  EXPECT_NE(test::AssertionOf([&] { ShowVideoTimesDialog(nullptr, object, nullptr, nullptr, nullptr); })
                .find("SlmVideoTimesFrame"),
            std::string::npos);
}

}  // namespace
}  // namespace slm
