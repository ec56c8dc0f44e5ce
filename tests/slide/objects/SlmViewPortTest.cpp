/*
 * Builds small slides from node text, draws them into a recording drawer and checks what a view
 * port leaves in the records. A view port that has both a stencil and a content child gives one
 * "Masked" record naming the pair, and the boxes below them are drawn through that mask. Loading
 * also sets the masks' sizes and click flags, and drawing clears the change marks of the children.
 */
#include "slide/objects/SlmViewPort.h"

#include <gtest/gtest.h>

#include "slide/SlideTestSupport.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

const char* kStencil = "    object S1:MaskStencil\n      object SB:Box\n        Size=50,50\n      end\n    end\n";
const char* kContent = "    object C1:MaskContent\n      object CB:Box\n        Size=80,80\n      end\n    end\n";

TEST(ViewPorts, TheMaskingOperationDrawsTheLastStencilAndContent) {
  struct Case {
    std::string Children;
    const char* Mask;     // "" when nothing is drawn
    const char* Content;
    size_t Boxes;  // drawn inside the mask
  };
  // The last child of each kind wins, whatever the order between the kinds. In the second case S2
  // replaces S1 and is empty, so CB is the one box left; in the third C2 replaces C1, so SB and X
  // make two.
  const Case cases[] = {
      {std::string(kStencil) + kContent, "S1", "C1", 2},
      {std::string(kStencil) + kContent + "    object S2:MaskStencil\n    end\n", "S2", "C1", 1},
      {std::string(kContent) + kStencil + "    object C2:MaskContent\n      object X:Box\n        Size=1,1\n"
                                         "      end\n    end\n",
       "S1", "C2", 2},
      {kStencil, "", "", 0},  // no content child: nothing at all
      {kContent, "", "", 0},
  };
  for (const Case& c : cases) {
    test::TSlideFixture f;
    f.Load("  object V:Viewport\n    Size=400,300\n    object K:KeyPoint\n      Time=0\n      Opacity=70\n    end\n" +
           c.Children + "  end\n");
    auto drawer = f.Draw();
    const auto masked = drawer->Of("Masked");
    if (std::string(c.Mask).empty()) {
      EXPECT_TRUE(masked.empty() && drawer->Of("Box").empty()) << c.Children;
      continue;
    }
    ASSERT_EQ(masked.size(), 1u) << c.Children;
    EXPECT_EQ(masked[0].Mask, c.Mask);
    EXPECT_EQ(masked[0].Content, c.Content);
    EXPECT_EQ(masked[0].Opacity, 70);
    EXPECT_EQ(masked[0].Picture, nullptr);  // the content has children: no placeholder
    // The view port hands no child to DrawItem itself: the boxes come only through the mask.
    EXPECT_EQ(drawer->Of("Box").size(), c.Boxes) << c.Children;
  }
}

TEST(ViewPorts, AnEmptyContentShowsTheHostsPlaceholder) {
  test::TSlideFixture f;
  test::WriteBmp(f.File("p.bmp"), 8, 8, TRgbColor{1, 2, 3});
  f.Host->MaskPlaceholder = f.Accessor->LoadImage(UTF8ToWide(f.File("p.bmp")));
  // C1 has no children here, which is what brings in the host's picture; the stencil's own box
  // does not count as content.
  f.Load(std::string("  object V:Viewport\n    Size=400,300\n") + kStencil + "    object C1:MaskContent\n    end\n  end\n");
  auto drawer = f.Draw();
  ASSERT_EQ(drawer->Of("Masked").size(), 1u);
  EXPECT_EQ(drawer->Of("Masked")[0].Picture, f.Host->MaskPlaceholder);
}

TEST(ViewPorts, MasksTakeTheViewPortsSizeAndLetClicksThrough) {
  test::TSlideFixture f;
  // S1 asks for 5,5 but must read 400,300. It has no TranspForClick key and so lets clicks
  // through, while the explicit 0 on C1 has to survive.
  f.Load(std::string("  object V:Viewport\n    Size=400,300\n    object S1:MaskStencil\n      Size=5,5\n    end\n") +
         "    object C1:MaskContent\n      TranspForClick=0\n    end\n  end\n  object W:Viewport\n  end\n");
  TSlmObject* stencil = f.Find("S1");
  TSlmObject* content = f.Find("C1");
  ASSERT_NE(dynamic_cast<TSlmMaskStencil*>(stencil), nullptr);
  ASSERT_NE(dynamic_cast<TSlmMaskContent*>(content), nullptr);
  EXPECT_EQ(stencil->Size.X, 400);
  EXPECT_EQ(stencil->Size.Y, 300);
  EXPECT_TRUE(stencil->TranspForClick);
  EXPECT_FALSE(content->TranspForClick);
  EXPECT_EQ(f.Find("W")->Size.X, 0);  // a view port without Size key keeps 0,0 from the node
}

TEST(ViewPorts, HiddenViewPortsStillClearTheirChildrensChanges) {
  test::TSlideFixture f;
  f.Load("  object V:Viewport\n    Size=400,300\n    HideMode=3\n" + std::string(kStencil) + kContent + "  end\n");
  TSlmObject* box = f.Find("CB");
  // Set by hand, so the 0 checked below can come only from the draw pass, which must reach the
  // children although nothing is drawn.
  box->ContentChanged = 1;
  auto drawer = f.Draw();
  EXPECT_TRUE(drawer->Of("Masked").empty());
  EXPECT_EQ(box->ContentChanged, 0);
}

}  // namespace
}  // namespace slm
