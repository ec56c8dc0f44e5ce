// Painted controls against committed reference pictures: push buttons in their states, check boxes
// and radio buttons with captions, speed buttons and progress bars, bevels and tab controls, each
// scene one window's surface. References live in tests/toolkit/data/controls_<scene>.png; run with
// SLM_UPDATE_CONTROL_REFERENCES=1 to rewrite them (then look at them before committing). The check
// and radio boxes are the tests' stand-in glyphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::Mouse;
using test::TStandaloneTree;

// Captions are text: the tolerance of the text references.
constexpr int kControlTolerance = 48;
// Compare turns this share into a pixel count and cuts off the fraction: the smallest scene,
// bevels at 220 x 70, has 15400 pixels, so 154 may differ.
constexpr double kControlDifferingShare = 0.01;
// Compare takes the larger of this floor and the share, so it decides only for pictures under 300
// pixels.
constexpr int kControlDifferingMinimum = 3;

// One row of kScenes. Name becomes part of the reference file name and of the test's name, so it
// must be unique and keep to letters, digits and underscores.
struct Scene {
  const char* Name;
  int32_t Width, Height;
  std::function<void(TStandaloneTree& tree)> Build;
};

// Buttons in a row, 4 pixels apart.
TFrameButton* PlaceButton(TStandaloneTree& tree, const char16_t* caption) {
  // The new frame joins the tree first, so that its earlier siblings can be walked to find its
  // place.
  TFrameButton* b = AllocFrameButton(tree.Root->CreateChildFrame(), nullptr);
  int32_t x = 4;
  // Walks back to the nearest earlier push button; the cast skips other siblings, such as the
  // background panel. With none found, x stays 4.
  for (TFrameControl* c = b->PrevSibling(); c; c = c->PrevSibling())
    if (dynamic_cast<TFrameButton*>(c)) {
      TRect r;
      c->GetBoundsRect(r);
      x = r.Right + 4;
      break;
    }
  b->SetPosition(x, 8);
  b->Caption()->SetCaption(caption);
  return b;
}

const Scene kScenes[] = {
    {"buttons", 500, 40,
     [](TStandaloneTree& tree) {
       PlaceButton(tree, u"Normal");
       PlaceButton(tree, u"&Hot");
       PlaceButton(tree, u"Pressed")->SetDown(true);
       PlaceButton(tree, u"Disabled")->SetEnabled(false);
       PlaceButton(tree, u"Focused")->SetFocus();
       // Sent last, once all the buttons are placed. The point is fixed, so a change of button
       // widths or order can put it on another button.
       Mouse(tree, kMouseMove, 100, 15);
     }},
    {"boxes", 260, 100,
     [](TStandaloneTree& tree) {
       const char16_t* captions[] = {u"Unchecked", u"Grayed", u"Checked, disabled"};
       // The index picks the caption, the state and the row together: i = 2 gives "Checked,
       // disabled", state 2 and y = 64.
       for (int i = 0; i < 3; ++i) {
         TFrameCheckBox* box = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
         box->CaptionControl()->SetCaption(captions[i]);
         box->SetPosition(4, 4 + i * 30);
         box->SetState(static_cast<uint8_t>(i));
         if (i == 2) box->SetEnabled(false);
       }
       TFramePanel* group = AllocFramePanel(tree.Root->CreateChildFrame(), nullptr);
       group->SetBounds(TRect{140, 0, 260, 100});
       for (int i = 0; i < 2; ++i) {
         TFrameRadioButton* radio = _AllocFrameRadioButton(group->CreateChildFrame(), nullptr);
         radio->CaptionControl()->SetCaption(i ? u"Second" : u"First");
         radio->SetPosition(4, 4 + i * 30);
       }
     }},
    {"bars", 200, 80,
     [](TStandaloneTree& tree) {
       TFrameSpeedButton* plain = _AllocFrameSpeedButton(tree.Root->CreateChildFrame(), nullptr);
       plain->SetPosition(4, 4);
       TFrameSpeedButton* down = _AllocFrameSpeedButton(tree.Root->CreateChildFrame(), nullptr);
       down->SetPosition(34, 4);
       down->SetDown(true);
       TFrameSpeedButton* drop = _AllocFrameSpeedButton(tree.Root->CreateChildFrame(), nullptr);
       drop->SetPosition(64, 4);
       drop->SetDropDown(true);
       // Six pixels right of and below the corner of the drop-down button, so that one is drawn
       // with the pointer over it.
       Mouse(tree, kMouseMove, 70, 10);
       const uint8_t kinds[] = {0, 3};
       const float positions[] = {0.5f, 0.75f};
       for (int i = 0; i < 2; ++i) {
         TFrameProgressBar* bar = _AllocFrameProgressBar(tree.Root->CreateChildFrame(), nullptr);
         // The bars are 17 pixels high with 5 between them: y 34 to 51, then 56 to 73.
         bar->SetBounds(TRect{4, 34 + i * 22, 156, 51 + i * 22});
         // Kind and Position are plain fields, so each write is followed by its Changed call to
         // let the bar react.
         bar->Kind = kinds[i];
         bar->KindChanged();
         bar->Position = positions[i];
         bar->PositionChanged();
       }
     }},
    {"bevels", 220, 70,
     [](TStandaloneTree& tree) {
       const uint8_t styles[] = {kBevelSingle, kBevelSunken, kBevelEtched, kBevelEtched};
       const uint8_t sides[] = {kBevelAllSides, kBevelAllSides, kBevelAllSides, kBevelLeft | kBevelTop | kBevelBottom};
       // Boxes 40 pixels wide, 4 apart, from x = 6 to 178. The last two share the etched style and
       // differ only in the missing right side.
       for (int i = 0; i < 4; ++i) {
         TFrameBevel* bevel = CreateBevel(tree.Root->CreateChildFrame(), sides[i]);
         bevel->SetStyle(styles[i]);
         bevel->SetBounds(TRect{6 + i * 44, 6, 46 + i * 44, 46});
       }
       // Separators: a lone side two pixels thick.
       CreateBevel(tree.Root->CreateChildFrame(), kBevelTop)->SetBounds(TRect{6, 54, 180, 56});
       CreateBevel(tree.Root->CreateChildFrame(), kBevelLeft)->SetBounds(TRect{200, 6, 202, 64});
     }},
    {"tabs", 420, 130,
     [](TStandaloneTree& tree) {
       // Tabs that overflow behind the arrows, and a short row below its pages.
       const uint8_t positions[] = {kTabsTop, kTabsBottom};
       const int pages[] = {5, 3};
       for (int i = 0; i < 2; ++i) {
         TFrameTabControl* tabs = CreateFrameTabControl(tree.Root->CreateChildFrame(), nullptr);
         tabs->SetBounds(TRect{6 + i * 210, 6, 206 + i * 210, 124});
         tabs->SetTabPosition(positions[i]);
         // Captions count from 1, so k = 4 reads "Tab 5"; the single added digit limits this to
         // nine pages.
         for (int k = 0; k < pages[i]; ++k)
           tabs->AddPage()->TabCaption()->SetCaption(u"Tab " + std::u16string(1, u'1' + k));
         // Follows the loop because the page must exist before it can be made active.
         tabs->SetActivePage(tabs->GetPage(1));
       }
     }},
};

fs::path SceneReferencePath(const Scene& s) {
  return test::ReferencePicturePath(std::string("controls_") + s.Name + ".png");
}

// Same file name as the reference, in another folder, so the two are easily paired.
fs::path SceneActualPath(const Scene& s) {
  return test::ActualPicturePath("control-image-actual", std::string("controls_") + s.Name + ".png");
}

class ControlImage : public test::ControlsTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(ControlImage, MatchesTheReference) {
  const Scene& s = GetParam();
  test::Picture actual;
  {
    // The tree, bitmap and image end with this block; only the copied pixels in actual outlive it.
    TStandaloneTree tree(s.Width, s.Height);
    test::AddPanel(tree.Root, TRect{0, 0, s.Width, s.Height}, Styles()->FaceColor);
    // Set before Build, so that a scene can move the focus on, as the buttons scene does.
    tree.Root->SetFocus();
    s.Build(tree);
    // Must come after Build, which starts the state changes, and before painting, or the picture
    // could catch a transition halfway.
    clock.Advance(1000);  // glides done
    tree.Frame->BuildInvalidRegion();
    auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(s.Width, s.Height, FormatR8G8B8));
    tree.Surface()->CopyTo(bitmap.Get(), 0, 0);
    // Detach gives up the bitmap's reference to the image, so bitmap must not be used after this.
    TRef<TImage> image = TRef<TImage>::Adopt(ImageFromBitmap(bitmap.Detach(), true, u""));
    actual = test::PictureOf(image.Get());
  }
  const char* update = std::getenv("SLM_UPDATE_CONTROL_REFERENCES");
  // Only the exact value "1" rewrites; the test then returns without comparing anything.
  if (update != nullptr && std::string(update) == "1") {
    test::WritePng(SceneReferencePath(s), actual);
    return;
  }
  test::Picture expected;
  // The result is checked only later: a missing reference leaves expected empty, the sizes then
  // differ, and the actual picture still gets written.
  const bool found = test::ReadPng(SceneReferencePath(s), expected);
  const test::Comparison result =
      test::Compare(actual, expected, kControlTolerance, kControlDifferingShare, kControlDifferingMinimum);
  if (!result.Within()) test::WritePng(SceneActualPath(s), actual);
  EXPECT_TRUE(found) << "no reference " << SceneReferencePath(s);
  // Compare stops early on unequal sizes, so a failure reporting 0 pixels means a wrong size or an
  // unread reference.
  EXPECT_TRUE(result.Within()) << result.Differing << " pixels differ (worst " << result.Worst
                               << "); actual image written to " << SceneActualPath(s);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ControlImage, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace slm
