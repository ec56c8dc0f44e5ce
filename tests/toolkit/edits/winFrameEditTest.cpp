/*
 * Compares the theme from AllocWinFrameEditTheme with a plain TFrameEditTheme built on the same
 * styles, for a field 80 wide and 21 high. The themed rectangles are checked mostly as offsets
 * from the classic ones, so a change to the classic layout moves both sides. Rendered parts are
 * told apart by the image name, which spells out size and state.
 */
#include "toolkit/edits/winFrameEdit.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

class WinFrameEditTest : public test::ControlsTest {};

std::string ImageName(TImage* image) {
  const std::u16string& n = image->Name();
  return std::string(n.begin(), n.end());
}

// With visual styles off every slot is the classic one.
TEST_F(WinFrameEditTest, ThemesOffPaintClassically) {
  auto classic = TRef<TFrameEditTheme>::Adopt(New<TFrameEditTheme>(Styles()));
  auto themed = TRef<TFrameEditTheme>::Adopt(AllocWinFrameEditTheme(Styles()));
  for (int32_t buttons = 0; buttons <= 2; ++buttons) {
    TEditPartLayout a, b;
    classic->LayoutParts(a, 80, buttons, 21);
    themed->LayoutParts(b, 80, buttons, 21);
    for (int32_t i = 0; i < a.Count; ++i) EXPECT_EQ(a.Parts[i].Rect, b.Parts[i].Rect) << buttons << " " << i;
  }
  TImage* image = nullptr;
  ASSERT_TRUE(themed->RenderPart(image, 0, true, false, 0.5f, 0, 21, 80));
  EXPECT_EQ(ImageName(image), "DefEditTh:80,21,FT");
  ReleaseImageRef(image);
}

TEST_F(WinFrameEditTest, VisualStylesWidenTheButtonsAndKeyTheFade) {
  test::ThemesOnScope themesOn;
  auto classic = TRef<TFrameEditTheme>::Adopt(New<TFrameEditTheme>(Styles()));
  auto themed = TRef<TFrameEditTheme>::Adopt(AllocWinFrameEditTheme(Styles()));
  TEditPartLayout c1, t1;
  classic->LayoutParts(c1, 80, 1, 21);
  themed->LayoutParts(t1, 80, 1, 21);
  EXPECT_EQ(t1.Parts[0].Rect, c1.Parts[0].Rect);
  // A single button starts two pixels right of the classic one and fills the field's height.
  EXPECT_EQ(t1.Parts[1].Rect, (TRect{c1.Parts[1].Rect.Left + 2, 0, 80, 21}));
  EXPECT_EQ(t1.TextRect, c1.TextRect);
  TEditPartLayout c2, t2;
  classic->LayoutParts(c2, 80, 2, 21);
  themed->LayoutParts(t2, 80, 2, 21);
  // With two buttons both reach one pixel further left and end at 79; part 1 stops at 20 and part
  // 2 starts at 1, inside the field's edges.
  EXPECT_EQ(t2.Parts[1].Rect, (TRect{c2.Parts[1].Rect.Left - 1, c2.Parts[1].Rect.Top, 79, 20}));
  EXPECT_EQ(t2.Parts[2].Rect, (TRect{c2.Parts[2].Rect.Left - 1, 1, 79, c2.Parts[2].Rect.Bottom}));

  struct Case {
    float Fade;
    bool Pressed, Enabled;
    const char* Key;
  };
  // The fade is held to 0..1 and scaled by 256: 0.5 gives 128, 2.0 gives 256, -1.0 gives 0. The
  // two letters are pressed, then enabled.
  const Case cases[] = {
      {0.5f, false, true, "WinEditTh:80,21,128,FT"},
      {2.0f, true, true, "WinEditTh:80,21,256,TT"},
      {-1.0f, false, false, "WinEditTh:80,21,0,FF"},
  };
  for (const Case& c : cases) {
    TImage* image = nullptr;
    ASSERT_TRUE(themed->RenderPart(image, 1, c.Enabled, c.Pressed, c.Fade, 1, 21, 80)) << c.Key;
    EXPECT_EQ(ImageName(image), c.Key);
    // The same inputs keep the held image.
    EXPECT_FALSE(themed->RenderPart(image, 1, c.Enabled, c.Pressed, c.Fade, 1, 21, 80)) << c.Key;
    ReleaseImageRef(image);
  }
}

}  // namespace
}  // namespace slm
