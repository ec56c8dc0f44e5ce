// The sound-track playlist in a real X11 window driven by xdotool: files added through the "add
// music" button (the file chooser answered by the test) take the lengths ffprobe reports, a click
// selects a clip and shows its page, and a volume typed there reaches the private model only; OK
// writes it into the project; a click on the volume label brings back its default. The session runs in a fresh copy of the test program with an X
// server of its own; the screenshot goes to the build tree (editor_timeline/).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/layout/kvFramePropList.h"
#include "editor/timeline/playlist/kvSlmAudioList.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/CacheMusicTimes.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kAudioListSessionChild[] = "SLM_AUDIO_LIST_X_CHILD";

class AudioListInX11Window : public test::FormInXWindowTest {
 protected:
  void TearDown() override {
    FinalizeMusicTimesCache();
    project = nullptr;
    test::FormInXWindowTest::TearDown();
  }
  bool ClickOn(TFrameControl* control, int32_t dx = -1) {
    const TRect r = test::ScreenRectOf(control);
    const int32_t x = dx < 0 ? (r.Left + r.Right) / 2 : r.Left + dx;
    return test::Xdo({"mousemove", std::to_string(x), std::to_string((r.Top + r.Bottom) / 2), "click", "1"});
  }
  // ffprobe's duration of a file in ms.
  static int32_t ProbedMs(const std::string& file) {
    const auto values = test::Probe(file);
    const auto it = values.find("format.duration");
    return it == values.end() ? -1 : static_cast<int32_t>(std::lround(std::stod(it->second) * 1000));
  }

  test::TempDir dir;
  TRef<TSlmProject> project;
};

TEST_F(AudioListInX11Window, FilesAddedAndAVolumeTypedReachTheModelAndOkWritesIt) {
  if (test::RunTestInXSession(kAudioListSessionChild, "")) return;
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const std::string first = dir / "first.wav", second = dir / "second.wav";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2.5", first}));
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=660:duration=4.25", second}));
  test::ResetProgram();
  std::filesystem::create_directories(dir / "times");
  SetMusicTimesFolder(dir.WPath("times") + u"/");
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000}));
  const std::string before = test::SavedProjectText(project.Get());

  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill playlist");
  form->SetBounds(TRect{100, 100, 760, 560});
  auto* back = test::AddPanel(form->RootControl(), TRect{0, 0, 640, 420}, 0xFFFFFFFF);
  TFrameAudioList* list = CreateFrameAudioList(back, "playlist");
  int32_t asked = 0;
  list->OnOpenFiles = [&](TFrameAudioList*, bool, std::u16string& files, const std::u16string&, TFormServices*) {
    ++asked;
    files = UTF8ToWide(first) + u"|" + UTF8ToWide(second);
    return true;
  };
  list->LoadFromProject(project.Get());
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  // "add music": the chooser is asked once the click is over, both files become clips.
  TFrameButton* add = list->Button(1);
  ASSERT_EQ(add->Name, "AddMusic");
  ASSERT_TRUE(ClickOn(add));
  ASSERT_TRUE(PumpUntil([&] { return list->TrackList()->Count() == 3; })) << "rows " << list->TrackList()->Count();
  EXPECT_EQ(asked, 1);
  TTrackFileList* track = list->Model()->GetTrack(0);
  ASSERT_EQ(track->Count(), 2);
  EXPECT_EQ(track->Items[0].Duration, ProbedMs(first)) << "the length ffprobe reports";
  EXPECT_EQ(track->Items[1].Duration, ProbedMs(second));
  EXPECT_EQ(track->Items[1].Start, track->Items[0].Duration) << "one after the other";

  // A click on the first clip selects it and shows its page.
  TMusicListItem* clip = list->Row(1);
  ASSERT_TRUE(ClickOn(clip, 30));
  ASSERT_TRUE(PumpUntil([&] { return clip->Selected && list->PageIndex() == 0; }));
  ASSERT_FALSE(list->Row(2)->Selected);

  // The volume typed into its edit reaches the record.
  auto* volume = dynamic_cast<TFrameEdit*>(list->PageRow(0, "volume")->ValueControl());
  ASSERT_NE(volume, nullptr);
  ASSERT_TRUE(ClickOn(volume, 8));
  ASSERT_TRUE(PumpUntil([&] { return volume->Focused(); }));
  TFloatEditHelper* popup = GetFloatEditHelper(volume, false, nullptr);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return popup->Slider() != nullptr; })) << "the pop-up slider shows under the edit";
  EXPECT_EQ(popup->Max, 100);
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "55"}));
  ASSERT_TRUE(PumpUntil([&] { return track->Items[0].Volume == 55; })) << "volume " << track->Items[0].Volume;
  EXPECT_EQ(track->Items[1].Volume, 100);
  EXPECT_EQ(test::SavedProjectText(project.Get()), before) << "nothing reaches the project before OK";

  // Ticking "link to slide" links the clip to the first slide: the row shows the number.
  TFramePropItem* link = list->PageRow(0, "linkindex");
  ASSERT_TRUE(ClickOn(link->Head(), 6));
  ASSERT_TRUE(PumpUntil([&] { return track->Items[0].LinkedSlide == 0; })) << "linked " << track->Items[0].LinkedSlide;
  ASSERT_TRUE(PumpUntil([&] { return list->Row(1)->LinkNumber == 1; }));
  EXPECT_TRUE(list->Row(1)->Selected) << "the linked clip stays selected";

  const TRect shotRect = test::ScreenRectOf(list);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "audio_list.png"), shot);

  list->SaveToProject(project.Get());
  TRef<TTrackListAuto> stored = TRef<TTrackListAuto>::Adopt(project->GetSlides()->GetLinkedAudioTracks());
  ASSERT_EQ(stored->Count(), 1);
  ASSERT_EQ(stored->GetTrack(0)->Count(), 2);
  EXPECT_EQ(stored->GetTrack(0)->Items[0].Volume, 55);
  EXPECT_EQ(stored->GetTrack(0)->Items[0].LinkedSlide, 0);
  EXPECT_EQ(WideToUTF8(project->GetSlides()->GetItem(0)->GetLinkedAudio()), WideToUTF8(stored->GetTrack(0)->Items[0].Guid));

  // A click on the volume row's label puts its default back into the edit and the record.
  ASSERT_TRUE(ClickOn(list->PageRow(0, "volume")->Label(), 6));
  ASSERT_TRUE(PumpUntil([&] { return list->Model()->GetTrack(0)->Items[0].Volume == 100; }))
      << "volume " << list->Model()->GetTrack(0)->Items[0].Volume;
  EXPECT_EQ(WideToUTF8(volume->GetText()), "100");
}

}  // namespace
}  // namespace slm
