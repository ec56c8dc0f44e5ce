// The font combo in a real X11 window under openbox, driven by xdotool as a user drives it: the
// list opens on a click, typing finds a font, Return takes it. The screenshot of the open list goes
// to the build tree (pickers/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/pickers/kvFontCombo.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedButton.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

constexpr TRect kHostBounds{100, 100, 560, 500};

class FontComboInX11Windows : public test::HostFormInXWindowTest {
 protected:
  void SetUp() override {
    test::HostFormInXWindowTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"xprop"}), "xprop missing");
  }

  struct OwnedFavourites {
    TRef<TFontFavourites> list = MakeRef<TFontFavourites>();
  };
  OwnedFavourites favourites;
  TFrameButton* button = nullptr;
  TFontComboHelper* combo = nullptr;
};

TEST_F(FontComboInX11Windows, AFontIsChosenByTypingInTheOpenList) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill fonts", kHostBounds));
  button = CreateThemedButton(root->CreateChildFrame(), nullptr);
  button->SetBounds(TRect{20, 20, 260, 46});
  button->Caption()->SetCaption(u"Liberation Sans");
  combo = AttachFontCombo(button, true);
  combo->Favourites = favourites.list.Get();
  FavouritesFromText(favourites.list.Get(), u"Liberation Sans");
  ASSERT_NO_FATAL_FAILURE(ShowHostForm());
  ASSERT_TRUE(Settle());

  const TPoint at = test::CentreOf(test::ScreenRectOf(button));
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return combo->IsOpen() && combo->Popup->FrameForm()->IsVisible(); }))
      << "the list did not open";
  clock.Advance(100);  // the fade-in runs on the fixture's clock
  ASSERT_TRUE(Settle());
  // The keys arrive at once on the fake clock: one search text.
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "dejavu se"}));
  ASSERT_TRUE(PumpUntil([&] { return button->Caption()->Text == u"DejaVu Serif"; }))
      << "typing found " << test::U8(button->Caption()->Text);
  EXPECT_TRUE(combo->IsOpen());
  const TFrameListItem* focused = combo->Popup->List()->FocusedItem();
  ASSERT_NE(focused, nullptr);
  EXPECT_GE(focused->Index, combo->FavouritesOffset);

  const TRect area{kHostBounds.Left - 20, kHostBounds.Top - 40, kHostBounds.Right + 300, kHostBounds.Bottom + 300};
  test::Picture shot;
  EXPECT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("pickers", "font_combo_typed.png"), shot);
  // Every row the list shows has its name drawn, not only the rows the search went through.
  TFrameList* list = combo->Popup->List();
  TRect view;
  combo->Popup->FrameForm()->GetBounds(view);
  int32_t checked = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* row = dynamic_cast<TFontListItem*>(list->GetItem(i));
    if (!row) continue;
    const TRect r = test::ScreenRectOf(row);
    if (r.Bottom > view.Bottom) break;
    // On the dark highlight the name is drawn light.
    const bool highlighted = row == focused;
    bool inked = false;
    for (int32_t y = r.Top; y < r.Bottom && !inked; ++y)
      for (int32_t x = r.Left; x < r.Left + 100 && !inked; ++x) {
        const uint32_t c = shot.Pixels[static_cast<size_t>((y - area.Top) * shot.Width + (x - area.Left))];
        const uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        inked = highlighted ? sum > 600 : sum < 250;
      }
    EXPECT_TRUE(inked) << "row " << i << " (" << test::U8(row->FontName) << ") shows no name";
    ++checked;
  }
  EXPECT_GT(checked, 3);

  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !combo->IsOpen(); }));
  EXPECT_EQ(button->Caption()->Text, u"DejaVu Serif");
  ASSERT_GE(favourites.list->GetCount(), 2);
  EXPECT_EQ(favourites.list->GetString(0), u"DejaVu Serif");
  EXPECT_EQ(favourites.list->GetString(1), u"Liberation Sans");
}

}  // namespace
}  // namespace slm
