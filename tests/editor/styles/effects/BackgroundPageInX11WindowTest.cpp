// The background page of the slide options in a real X11 window, driven by xdotool: the mode
// radios beside the page, a click on "Gradient" shows the two colours and the direction, a click
// on "Image" the file and its size, and the owner's check box turns the modes off. Screenshots go
// to the build tree (editor_styles/) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/options/OptionsListCells.h"
#include "document/options/kvOptionsStore.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "foundation/documents/kvIni.h"
#include "platform/sdl/SdlWindowHost.h"
#include "slide/SlideTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

class BackgroundPageInX11Window : public test::HostFormInXWindowTest {
 protected:
  // On the box of a radio or check box, which spans its line.
  bool ClickOn(TFrameControl* control) {
    const TRect r = test::ScreenRectOf(control);
    const int32_t y = (r.Top + r.Bottom) / 2;
    return test::MovePointerTo(app, TPoint{r.Left + (r.Bottom - r.Top) / 2, y}) && test::Xdo({"click", "1"});
  }
  void Shot(const std::string& name) {
    const TRect area = test::ScreenRectOf(root);
    test::Picture shot;
    ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
    test::WritePng(test::ActualPicturePath("editor_styles", name), shot);
    if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(dir) + "/" + name, shot);
  }
};

TEST_F(BackgroundPageInX11Window, ClickedModesShowTheirSettingsAndTheCheckBoxTurnsThemOff) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slide options", TRect{100, 100, 740, 420}));
  TFrameOptionsList* owner = CreateFormComponent<TFrameOptionsList>(root, false, true);
  owner->SetBounds(TRect{0, 0, 620, 300});
  owner->BackgroundColor = 0xFFFFFFFFu;
  owner->Content->SetColor(owner->BackgroundColor);
  owner->AddSectionHeader(u"Background", 0);
  TOptionsProp* personal = owner->AddLine(0)->AddProp(AllocCheckBoxProp, u"The slide has a background of its own", {});
  personal->SetControlName(u"chk_pers_fon");
  auto* check = static_cast<TFrameCheckBox*>(personal->Control());
  check->SetChecked(true);
  TBgFrameOptionsList* page = CreateFormComponent<TBgFrameOptionsList>(owner->Content, false, true);
  page->Attach(owner, false, true);
  owner->GetLineFormat(1)->Columns = {owner->GetLineFormat(0)->Columns.front(), owner->Scale(174)};
  TOptionsLine* duration = owner->AddLine(1);
  duration->AddProp(AllocLinkCaptionProp, u"Duration:", {});
  TOptionsProp* time = duration->AddProp(AllocTimeEditProp, {}, u"65000");
  // A slide of a solid colour that once had a gradient and a picture.
  BindBackgroundOptionPaths(page, TBgOptionsOwner::SlideOptions);
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\r\nbstyle=1\r\nbcolor=3381759\r\nbcolor1=16711680\r\nbcolor2=65280\r\nbcolorStyle=1\r\n"
      "bfn=/pics/beach.jpg\r\nbsize=150\r\n"));
  auto store = MakeRef<TItemOptionsStore>(document->FindSection(u"Slide1"));
  LoadOptionsList(store.Get(), owner);
  LoadOptionsList(store.Get(), page);
  page->UpdateControls();
  owner->UpdateLayout(0);
  ASSERT_NO_FATAL_FAILURE(ShowHostForm(owner));
  EXPECT_EQ(static_cast<TTimeEditOptionsProp*>(time)->TimeEdit->GetText(), u"1:05.0");
  ASSERT_NO_FATAL_FAILURE(Shot("background_page_solid.png"));

  ASSERT_TRUE(ClickOn(page->GradientRadio->Control()));
  ASSERT_TRUE(PumpUntil([&] { return page->GradientLine->IsVisible() && !page->SolidLine->IsVisible(); }))
      << "the gradient's colours never showed";
  EXPECT_TRUE(page->GradientStyleLine->IsVisible());
  ASSERT_NO_FATAL_FAILURE(Shot("background_page_gradient.png"));

  ASSERT_TRUE(ClickOn(page->ImageRadio->Control()));
  ASSERT_TRUE(PumpUntil([&] { return page->ImageLine->IsVisible() && !page->GradientLine->IsVisible(); }));
  EXPECT_TRUE(page->ImageSizeLine->IsVisible());
  EXPECT_FALSE(page->GradientStyleLine->IsVisible());
  ASSERT_NO_FATAL_FAILURE(Shot("background_page_image.png"));

  // The owner's check box off: the owner tells the page, whose modes and settings go grey.
  ASSERT_TRUE(ClickOn(check));
  ASSERT_TRUE(PumpUntil([&] { return !check->IsChecked(); }));
  page->UpdateControls();
  EXPECT_FALSE(page->ImageRadio->IsEnabled());
  EXPECT_FALSE(page->ImageLine->IsEnabled());
  EXPECT_TRUE(page->DefaultRadio->IsEnabled());
  ASSERT_TRUE(Settle());
  ASSERT_NO_FATAL_FAILURE(Shot("background_page_off.png"));

  // What the clicks chose is what the owner stores.
  SaveOptionsList(store.Get(), owner);
  SaveOptionsList(store.Get(), page);
  EXPECT_EQ(document->ReadString(u"Slide1", u"bstyle", u""), u"2");
  EXPECT_EQ(document->ReadString(u"Slide1", u"bfn", u""), u"/pics/beach.jpg");
}

}  // namespace
}  // namespace slm
