// The video options dialogs in real X11 windows under openbox, from the shipped presets: xdotool
// opens the preset list and picks "Custom", which shows the custom lines, and OK starts the encoder
// with the custom size; on the page dialog the pan-and-scan button opens its menu and the choice
// becomes its caption. Pictures of the dialogs go to the build tree (publish/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "publish/dialogs/PublishDialogInX11Support.h"
#include "publish/dialogs/SlmEncoderOptionsFrame.h"
#include "publish/dialogs/SlmHTML5OptionsFrame.h"
#include "publish/video/SlmEncoderString.h"
#include "support/TestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/popups/kvPopupHelpers.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

class VideoOptionsInX11 : public test::PublishDialogInX11Test {
 protected:
  void TearDown() override {
    dialog = nullptr;
    test::PublishDialogInX11Test::TearDown();
  }
  // The dialog of the kind, shown and on the screen.
  void Open(const TVideoOptionsCreator& create, int32_t kind, int32_t height) {
    test::ResetProgram();
    InstallVclHostForms();
    fs::create_directories(dir / "Shows");
    fs::create_directories(dir / "tmp");
    test::WriteBytes(dir / "tmp/Wedding.slm", "[Main]\r\n");
    RunEncoderProgramHook = [this](const std::vector<std::u16string>& args) {
      started.push_back(args);
      return true;
    };
    dialog = NewVideoOptionsDialog(create, kind, UTF8ToWide(dir / "tmp/Wedding.slm"), UTF8ToWide(dir / "Shows/"), 600,
                                   height, services);
    ASSERT_NE(dialog, nullptr);
    ShowDialog();
  }

  TVideoOptionsForm* dialog = nullptr;
  std::vector<std::vector<std::u16string>> started;
};

TEST_F(VideoOptionsInX11, CustomFromThePresetListShowsItsLinesAndOkStartsTheEncoder) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  Open(CreateEncoderOptionsFrame, kVideoHD, 460);
  Shot("video-options-hd.png");
  ASSERT_FALSE(dialog->IsCustom());

  // The preset list opens below its button; End and Enter pick its last item, "Custom".
  ASSERT_TRUE(Click(dialog->PresetProp()->Control()));
  ASSERT_TRUE(PumpUntil([&] { return dialog->PresetProp()->Combo()->IsOpen(); })) << "the preset list never opened";
  ASSERT_TRUE(test::TXdoBesideModalRun::Run({"key", "--delay", "60", "End", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsCustom(); })) << "Custom was not chosen";
  ASSERT_TRUE(PumpUntil([&] { return dialog->WidthProp()->Line->IsVisible(); }));
  Shot("video-options-hd-custom.png");

  ASSERT_TRUE(Click(dialog->ButtonsPanel()->GetButton(0)));
  ASSERT_TRUE(PumpUntil([&] { return !started.empty(); })) << "OK did not start the encoder";
  const TEncoderParams params = ParseEncoderString(started[0][2]);
  EXPECT_EQ(params.Width, 1920);
  EXPECT_EQ(params.Height, 1080);
  EXPECT_EQ(params.Flags & kEncQualityMode, kEncQualityMode);
  EXPECT_EQ(WideToUTF8(params.OutputFile), dir / "Shows/Wedding.mp4");
}

TEST_F(VideoOptionsInX11, ThePanAndScanMenuSetsTheButtonsCaption) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  Open(CreateHTML5OptionsFrame, kVideoHtml5, 550);
  Shot("video-options-html5.png");
  ASSERT_TRUE(dialog->PanScan());
  ASSERT_TRUE(Click(dialog->PanScanProp()->Control()));
  TMenuPopup* popup = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    return (popup = OpenMenuPopupOver(dialog->PanScanProp()->Control())) != nullptr && popup->FrameForm()->IsVisible();
  })) << "the menu never opened";
  clock.Advance(100);  // the fade-in runs on the fixture's clock
  Shot("video-options-html5-panscan-menu.png");
  // The second row, "Fit into the frame".
  TFrameListItem* row = nullptr;
  for (int32_t r = 0; r < popup->List()->Count(); ++r)
    if (popup->ItemOfRow(r) == 1) row = popup->List()->GetItem(r);
  ASSERT_NE(row, nullptr);
  const TPoint at = test::CentreOf(test::ScreenRectOf(row));
  ASSERT_TRUE(test::TXdoBesideModalRun::Run({"mousemove", "--sync", std::to_string(at.X), std::to_string(at.Y), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->PanScan(); })) << "the second item was not chosen";
  EXPECT_EQ(dialog->PanScanProp()->GetValueText(), u"Fit into the frame");
}

}  // namespace
}  // namespace slm
