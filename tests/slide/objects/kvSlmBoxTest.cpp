/*
 * Loads boxes, frames, splitters and view ports from node text and checks what the recording
 * drawer receives: fill, colours, position and shadow. A shadow is made during a draw, kept on the
 * box and replaced once the box's fill no longer matches it. With the host's async producer
 * running, the replacement arrives later through the message pump.
 */
#include "slide/objects/kvSlmBox.h"

#include <gtest/gtest.h>

#include "slide/SlideTestSupport.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

// The keys go in as they are, so each needs its four spaces of indentation and a closing line
// break.
std::string BoxNode(const std::string& name, const std::string& keys, const std::string& kind = "Box") {
  return "  object " + name + ":" + kind + "\n    Size=200,100\n" + keys + "  end\n";
}

TEST(Boxes, WhatIsDrawnFollowsFillAlphasAndKind) {
  struct Case {
    const char* Kind;
    const char* Keys;
    bool Draws;
    uint8_t FillKind;
    TArgbColor Color1, Color2;
  };
  // A solid fill looks at Alpha1 alone, so Alpha1=0 draws nothing even with Alpha2=255, while a
  // gradient is drawn as long as one end is visible. Alpha goes into the top byte: Alpha2=128 with
  // #0000FF gives 0x800000FF. FillMode is read without regard to case, and an opacity of 0.001
  // counts as invisible.
  const Case cases[] = {
      {"Box", "    Color1=#FF0000\n    Color2=#0000FF\n", true, 8, 0xFFFF0000, 0xFFFF0000},  // solid repeats colour 1
      {"Box", "    FillMode=hgradient\n    Color1=#FF0000\n    Color2=#0000FF\n    Alpha2=128\n", true, 6, 0xFFFF0000,
       0x800000FF},
      {"Frame", "    FillMode=VGradient\n", true, 5, 0xFF000000, 0xFF000000},
      {"Box", "    FillMode=TLBRGradient\n", true, 0, 0xFF000000, 0xFF000000},
      {"Box", "    FillMode=TRBLGradient\n", true, 1, 0xFF000000, 0xFF000000},
      {"Box", "    Alpha1=0\n    Alpha2=255\n", false, 0, 0, 0},  // solid without alpha
      {"Box", "    FillMode=HGradient\n    Alpha1=0\n    Alpha2=255\n", true, 6, 0x00000000, 0xFF000000},
      {"Box", "    FillMode=HGradient\n    Alpha1=0\n    Alpha2=0\n", false, 0, 0, 0},
      {"Box", "    object K:KeyPoint\n      Time=0\n      Opacity=0.001\n    end\n", false, 0, 0, 0},
      {"Splitter", "    Color1=#FFFFFF\n", false, 0, 0, 0},  // never, whatever its colours
  };
  for (const Case& c : cases) {
    test::TSlideFixture f;
    f.Load(BoxNode("B", c.Keys, c.Kind));
    auto drawer = f.Draw();
    const auto boxes = drawer->Of("Box");
    ASSERT_EQ(boxes.size(), c.Draws ? 1u : 0u) << c.Kind << " " << c.Keys;
    // The fill and colours in the table mean nothing for cases that draw no box.
    if (!c.Draws) continue;
    EXPECT_EQ(boxes[0].Item, "B");
    EXPECT_EQ(boxes[0].Box.FillKind, c.FillKind) << c.Keys;
    EXPECT_EQ(boxes[0].Box.Color1, c.Color1) << c.Keys;
    EXPECT_EQ(boxes[0].Box.Color2, c.Color2) << c.Keys;
  }
}

TEST(Boxes, NegativeSizesFromTheDocumentReadAsNone) {
  struct Case {
    const char* Kind;
    const char* Size;
    TFloatPoint Expected;
  };
  // Each side is cut to 0 on its own, so "-50,50" keeps its height. The smallest 32-bit integer is
  // included because it has no positive counterpart.
  const Case cases[] = {
      {"Box", "200,100", {200, 100}},  {"Box", "-50,50", {0, 50}},        {"Box", "200,-100", {200, 0}},
      {"Frame", "-1,-1", {0, 0}},      {"Viewport", "-400,300", {0, 300}}, {"Viewport", "400,-2147483648", {400, 0}},
  };
  for (const Case& c : cases) {
    test::TSlideFixture f;
    f.Load("  object B:" + std::string(c.Kind) + "\n    Size=" + c.Size + "\n  end\n");
    TSlmObject* box = f.Find("B");
    ASSERT_NE(box, nullptr) << c.Kind << " " << c.Size;
    EXPECT_EQ(box->Size.X, c.Expected.X) << c.Kind << " " << c.Size;
    EXPECT_EQ(box->Size.Y, c.Expected.Y) << c.Kind << " " << c.Size;
  }
}

TEST(Boxes, TheBoxCoversItsOutline) {
  test::TSlideFixture f;
  f.Load(BoxNode("B", "    Antialiased=1\n    object K:KeyPoint\n      Time=0\n      Opacity=60\n      Angle=90\n"
                      "    end\n"));
  auto drawer = f.Draw();
  const auto boxes = drawer->Of("Box");
  ASSERT_EQ(boxes.size(), 1u);
  const test::TDrawRecord& r = boxes[0];
  // 200 x 100 fitted into 800 x 600 (scale 4), turned a quarter around the slide's corner.
  TVec3 v[4];
  f.Find("B")->GetOutlineVertices(v, 3, 0);
  // The scale is the smaller of 800/200 and 600/100, so the box becomes 800 x 400. After the
  // quarter turn its long side runs down and its short side runs left. From 200,-400 the two half
  // axes lead back to 0,0, the centre of the box.
  EXPECT_EQ(r.Position.X, v[0].X);
  EXPECT_EQ(r.Position.Y, v[0].Y);
  EXPECT_NEAR(r.AxisX.X, 0, 1e-3);
  EXPECT_NEAR(r.AxisX.Y, 800, 1e-3);
  EXPECT_NEAR(r.AxisY.X, -400, 1e-3);
  EXPECT_NEAR(r.AxisY.Y, 0, 1e-3);
  EXPECT_NEAR(r.Position.X, 200, 1e-3);
  EXPECT_NEAR(r.Position.Y, -400, 1e-3);
  EXPECT_EQ(r.Box.Opacity, 60);
  EXPECT_EQ(r.Box.AntialiasLeft + r.Box.AntialiasTop + r.Box.AntialiasRight + r.Box.AntialiasBottom, 4);
}

TEST(Boxes, TheShadowIsMadeOnceAndDrawnUnderTheBox) {
  test::TSlideFixture f;
  f.Load(BoxNode("B", "    ShadowEnable=1\n    ShadowOpacity=40\n    FillMode=HGradient\n    Alpha2=100\n"));
  auto* box = dynamic_cast<TSlmBox*>(f.Find("B"));
  ASSERT_NE(box, nullptr);
  auto drawer = f.Draw();
  ASSERT_NE(box->ShadowObject, nullptr);
  EXPECT_EQ(box->ShadowObject->Params.GradientKind, 6);
  EXPECT_EQ(box->ShadowObject->Params.EndAlpha, 100);
  const auto shadows = drawer->Of("Image");
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0].Picture, box->ShadowObject->Picture);
  // The shadow's opacity is applied when drawing and is separate from the EndAlpha used to make
  // the picture.
  EXPECT_EQ(shadows[0].Image.Opacity, 40);
  EXPECT_EQ(drawer->Items.back().Kind, "Box");  // the box on top
  // Kept for comparing addresses: an unchanged box must reuse its shadow, not make an equal one.
  TShadow* shadow = box->ShadowObject;
  f.Draw();
  EXPECT_EQ(box->ShadowObject, shadow);
  // The field is set directly, with no notice to the box, so the next draw has to find the
  // difference by itself.
  box->Alpha2 = 50;
  f.Draw();
  EXPECT_NE(box->ShadowObject, shadow);
  EXPECT_EQ(box->ShadowObject->Params.EndAlpha, 50);
}

TEST(Boxes, InTheEditorANewShadowIsMadeInTheBackground) {
  test::TPumpApplication* app = test::PumpApplication();
  test::TSlideFixture f;
  // This is what sets the test apart from the one above, where the changed shadow was replaced
  // within the draw itself.
  f.Host->StartAsyncProducer();
  f.Load(BoxNode("B", "    ShadowEnable=1\n    FillMode=HGradient\n"));
  auto* box = dynamic_cast<TSlmBox*>(f.Find("B"));
  f.Draw();
  TShadow* first = box->ShadowObject;
  ASSERT_NE(first, nullptr);  // the first shadow is made at once
  box->Alpha2 = 40;
  f.Draw();
  EXPECT_EQ(box->ShadowObject, first);  // the old shadow is drawn meanwhile
  // The new shadow is put in place while messages are pumped, so the test has to wait for the
  // pointer to change.
  ASSERT_TRUE(app->PumpUntil([&] { return box->ShadowObject != first; }));
  EXPECT_EQ(box->ShadowObject->Params.EndAlpha, 40);
  // The swap marks the box as changed, since the last draw still showed the old shadow.
  EXPECT_EQ(box->ContentChanged, 1);
}

}  // namespace
}  // namespace slm
