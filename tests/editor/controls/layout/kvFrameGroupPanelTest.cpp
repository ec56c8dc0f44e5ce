/*
 * Checks where a group panel puts its caption and its horizontal rule, and when it takes the
 * mouse, repaints or passes on its font. Each test builds a standalone tree, places one panel in
 * it and reads the geometry back from the panel. Where the look matters, the tree is painted and
 * single pixels are compared. Repaints are counted by a subclass that overrides the invalidation
 * call and then hands on to the real one.
 */
#include "editor/controls/layout/kvFrameGroupPanel.h"

#include <gtest/gtest.h>

#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using GroupPanelTest = test::NativeToolkitTest;

constexpr TArgbColor kRule = 0xFFD5DFE5;

// Paints what is pending before reading, or the pixel would show the state before the last change.
// The alpha byte is forced to 0xFF so that results compare with opaque colours.
TArgbColor PaintedOpaque(test::TStandaloneTree& tree, int32_t x, int32_t y) {
  tree.Frame->BuildInvalidRegion();
  return tree.Surface()->PixelAt(x, y) | 0xFF000000;
}

TEST_F(GroupPanelTest, RuleWithoutCaptionSpansTheWidthMinusBothIndents) {
  test::TStandaloneTree tree(300, 60);
  test::AddPanel(tree.Root, TRect{0, 0, 300, 60}, 0xFFFFFFFF);
  TFrameGroupPanel* panel = CreateFrameGroupPanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 200, 30});
  // Without a caption the rule runs from the indent of 13 to 200 - 13 = 187.
  const TRect rule = panel->RuleRect();
  EXPECT_EQ(rule.Left, 13);
  EXPECT_EQ(rule.Right, 187);
  EXPECT_EQ(rule.Top, panel->CaptionHeight() / 2 + 1);
  // On the screen: the rule's ends and the pixels just outside it.
  EXPECT_EQ(PaintedOpaque(tree, 13, rule.Top), kRule);
  // The right edge is exclusive: 186 is the last rule pixel and 187 already shows the white
  // behind.
  EXPECT_EQ(PaintedOpaque(tree, 186, rule.Top), kRule);
  EXPECT_EQ(PaintedOpaque(tree, 12, rule.Top), 0xFFFFFFFF);
  EXPECT_EQ(PaintedOpaque(tree, 187, rule.Top), 0xFFFFFFFF);
  EXPECT_EQ(PaintedOpaque(tree, 100, rule.Top + 1), 0xFFFFFFFF);
}

TEST_F(GroupPanelTest, RuleStartsAfterTheCaptionTextAndNeverEndsBeforeItStarts) {
  test::TStandaloneTree tree(400, 60);
  TFrameGroupPanel* panel = CreateFrameGroupPanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 300, 30});
  panel->SetCaption(u"Effects");
  TFrameCaption* caption = panel->Caption();
  ASSERT_GT(caption->GetPreferredWidth(), 0);
  // One indent stands before the text and a second one between the text and the rule.
  EXPECT_EQ(panel->RuleRect().Left, 13 + caption->GetPreferredWidth() + 13);
  EXPECT_EQ(panel->RuleRect().Right, 287);
  EXPECT_GT(panel->CaptionHeight(), 0);
  // A panel too narrow for the text: the caption is cut, the rule is empty.
  panel->SetSize(40, 30);
  // The caption gets what the two indents leave: 40 - 13 - 13 = 14.
  EXPECT_EQ(caption->Width(), 14);
  EXPECT_EQ(panel->RuleRect().Left, 13 + 14 + 13);
  // The rule would start at 40 but end at 40 - 13 = 27. Its right edge is raised to the left one,
  // so the width is zero and not negative.
  EXPECT_EQ(panel->RuleRect().Right, panel->RuleRect().Left);
  // Indents follow SetIndent.
  panel->SetSize(300, 30);
  panel->SetIndent(5);
  TPoint at;
  caption->GetPosition(at);
  EXPECT_EQ(at.X, 5);
  // Both sides use the new indent: 300 - 5 - 5 = 290 for the caption, and the rule ends at 300 - 5
  // = 295.
  EXPECT_EQ(caption->Width(), 290);
  EXPECT_EQ(panel->RuleRect().Right, 295);
}

TEST_F(GroupPanelTest, TakesTheMouseOnlyWithHitSet) {
  test::TStandaloneTree tree(300, 60);
  TFrameGroupPanel* panel = CreateFrameGroupPanel(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 200, 30});
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->LocalPt = TPoint{150, 20};
  EXPECT_EQ(panel->HitTestMouse(m.Get()), 0);
  panel->Hit = true;
  EXPECT_NE(panel->HitTestMouse(m.Get()), 0);
}

// Counts the repaint requests.
class TCountingGroupPanel : public TFrameGroupPanel {
 public:
  using TFrameGroupPanel::TFrameGroupPanel;
  // Counts first and then calls the base, so the panel still repaints as usual.
  void Invalidate() override {
    ++Invalidations;
    TFrameGroupPanel::Invalidate();
  }
  int32_t Invalidations = 0;

 protected:
  ~TCountingGroupPanel() override = default;
};

TEST_F(GroupPanelTest, ColourChangesRepaintOnlyWhenSomethingShows) {
  test::TStandaloneTree tree(300, 60);
  auto* panel = New<TCountingGroupPanel>(tree.Root->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 200, 30});
  struct Case {
    TArgbColor Colour;
    bool Repaints;
  };
  // The cases run in order on one panel, each starting from the colour the last one left. Going
  // from 0 to 0x00FF0000 changes the value but both have zero alpha, so nothing visible changes.
  // Setting 0x80FF0000 twice repaints once, and the final 0 repaints because a visible colour must
  // vanish.
  const Case cases[] = {
      {0, false},           {0x00FF0000, false}, {0x80FF0000, true},
      {0x80FF0000, false},  {0xFF00FF00, true},  {0, true},
  };
  for (const Case& c : cases) {
    const int32_t before = panel->Invalidations;
    panel->SetColor(c.Colour);
    // Only whether a request came is compared, so a colour change may invalidate more than once.
    EXPECT_EQ(panel->Invalidations != before, c.Repaints) << std::hex << c.Colour;
  }
  EXPECT_EQ(panel->GetColor(), 0u);
  panel->SetColor(0xFF102030);
  EXPECT_EQ(PaintedOpaque(tree, 5, 25), 0xFF102030);
}

TEST_F(GroupPanelTest, FontGoesWholeToTheCaption) {
  test::TStandaloneTree tree(300, 60);
  TFrameGroupPanel* panel = CreateFrameGroupPanel(tree.Root->CreateChildFrame());
  TFontParams font;
  panel->GetFont(font);
  // A size unlike the initial one, so reading back the old font cannot pass the test.
  font.Size = font.Size + 6;
  panel->SetFont(font);
  EXPECT_EQ(panel->Caption()->InheritMask, 0);
  TFontParams back;
  panel->GetFont(back);
  EXPECT_EQ(back.Size, font.Size);
}

}  // namespace
}  // namespace slm
