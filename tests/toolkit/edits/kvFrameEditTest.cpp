/*
 * Tests the framed edit box from its theme up to its painted look. The theme is first called
 * directly for part rectangles and part images; then a fixture puts a whole edit into a small
 * frame tree and drives it with mouse events, key scripts and a clock moved by hand. Part 0 is the
 * box, part 1 the down button and part 2 the up button throughout. The last test paints complete
 * boxes and compares them with stored pictures, which it can also rewrite.
 */
#include "toolkit/edits/kvFrameEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/codecs/BmpTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/edits/EditTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winSurface.h"

namespace slm {
namespace {

// Gives each test a fresh 240 x 60 tree with one edit of 120 pixels' width. The bottom of 0 in its
// bounds is no real height: with automatic height the edit takes its height from the text.
class FrameEditTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(240, 60);
    edit = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
    edit->SetBounds(TRect{10, 10, 130, 0});
  }
  // Undoes SetUp in reverse: the tree goes while the base fixture is still set up, and the base
  // comes last.
  void TearDown() override {
    tree.reset();
    FreeEditContextMenu();
    NativeToolkitTest::TearDown();
  }
  // leftDown is copied into Shift unchanged, so a held left button has to be passed as 0x10, not
  // as 1. The point is relative to the edit.
  void Send(uint8_t kind, int32_t x, int32_t y, uint8_t leftDown, int32_t button = kButtonLeft) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    m->Shift = leftDown;
    m->LocalPt = TPoint{x, y};
    edit->MouseEvent(m.Get());
  }
  // Reads the layout at the time of the call, so it follows a change of the button count. The part
  // must exist in that layout.
  TPoint Centre(int32_t part) {
    const TRect& r = edit->Layout().Parts[part].Rect;
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  // The edit below is a bare pointer into this tree that no test deletes; do not use it once the
  // tree has been reset.
  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameEdit* edit = nullptr;
};

TEST(EditTheme, ClassicLayoutOfBoxAndButtons) {
  TRef<TFrameEditTheme> theme = MakeRef<TFrameEditTheme>(GlobalDefaultStyles());
  // Count includes the box itself, so one button gives 2. Button numbers other than 1 and 2 lay
  // out like none, as the rows for 3 and -1 show.
  struct Case {
    int32_t Buttons;
    int32_t Count;
    TRect Part1;
    TRect Part2;
    TRect Text;
    TRect Inner;
  };
  // A box of 100 x 21.
  const Case cases[] = {
      {0, 1, {}, {}, {5, 4, 95, 17}, {2, 2, 98, 19}},
      {1, 2, {83, 2, 98, 19}, {}, {5, 4, 80, 17}, {2, 2, 83, 19}},
      {2, 3, {83, 11, 98, 19}, {83, 2, 98, 10}, {5, 4, 80, 17}, {2, 2, 83, 19}},
      {3, 1, {}, {}, {5, 4, 95, 17}, {2, 2, 98, 19}},
      {-1, 1, {}, {}, {5, 4, 95, 17}, {2, 2, 98, 19}},
  };
  for (const Case& c : cases) {
    TEditPartLayout layout;
    // Width comes before the button count and height after it. The buttons are 15 wide and end 2
    // pixels from the right, at 98; the text stops 3 pixels before them, at 80. Two buttons share
    // the inner height of 17 as 8 + 1 + 8, with row 10 left free between them.
    theme->LayoutParts(layout, 100, c.Buttons, 21);
    EXPECT_EQ(layout.Count, c.Count) << c.Buttons;
    EXPECT_EQ(layout.Parts[0].Rect, (TRect{0, 0, 100, 21})) << c.Buttons;
    // Rectangles of parts beyond Count are not compared, so the tables leave them empty.
    if (c.Count > 1) {
      EXPECT_EQ(layout.Parts[1].Rect, c.Part1) << c.Buttons;
    }
    if (c.Count > 2) {
      EXPECT_EQ(layout.Parts[2].Rect, c.Part2) << c.Buttons;
    }
    EXPECT_EQ(layout.TextRect, c.Text) << c.Buttons;
    EXPECT_EQ(layout.InnerRect, c.Inner) << c.Buttons;
    for (int32_t i = 0; i < c.Count; ++i) {
      EXPECT_EQ(layout.Parts[i].FadeInMs, 300);
      EXPECT_EQ(layout.Parts[i].FadeOutMs, 500);
    }
  }
  // Outer sizes give back text rectangles of exactly the asked size.
  for (int32_t buttons = 0; buttons <= 2; ++buttons)
    for (int32_t w : {0, 1, 40, 333})
      for (int32_t h : {1, 13, 30}) {
        TPoint size;
        // GetOuterSize has to be the inverse of LayoutParts. A text of 40 x 13 needs 50 x 21
        // without buttons, and 65 x 21 with one or two: 5 + 40 + 3 + 15 + 2 across. A width of 0
        // is a valid request.
        theme->GetOuterSize(w, h, size, buttons);
        TEditPartLayout layout;
        theme->LayoutParts(layout, size.X, buttons, size.Y);
        EXPECT_EQ(layout.TextRect.Right - layout.TextRect.Left, w) << buttons << " " << w << "x" << h;
        EXPECT_EQ(layout.TextRect.Bottom - layout.TextRect.Top, h) << buttons << " " << w << "x" << h;
      }
}

// Rows are indexed first, so y comes before x in the access although the parameters are x, y.
TArgbColor PixelOf(TImage* image, int32_t x, int32_t y) { return GetImageDirectBitmap(image)->Row32(y)[x]; }

TEST(EditTheme, PartImagesDrawFramesBevelsAndArrows) {
  TControlStyles* s = GlobalDefaultStyles();
  TRef<TFrameEditTheme> theme = MakeRef<TFrameEditTheme>(s);
  // Alpha is forced to 255 because the rendered pixels are compared as whole ARGB values.
  const TArgbColor face = s->FaceColor | 0xFF000000u;
  const TArgbColor light = s->HighlightEdgeColor | 0xFF000000u;
  const TArgbColor shadow = s->ShadowColor | 0xFF000000u;
  const TArgbColor window = s->WindowColor | 0xFF000000u;
  const TArgbColor ink = RGB24ToColor32(255, s->WindowFont.TextColor);
  // A disabled arrow is drawn halfway between the text colour and the button face.
  const TArgbColor greyInk = AverageColor32(ink, face);
  struct Pixel {
    int32_t X;
    int32_t Y;
    TArgbColor Colour;
  };
  struct Case {
    const char* Name;
    int32_t Part;
    bool Enabled;
    bool Pressed;
    int32_t Width;
    int32_t Height;
    std::vector<Pixel> Pixels;
  };
  // The arrow of a 15 x 8 button: l = 6, m = 2, three rows 5, 3, 1 wide (down) from x = 5.
  const Case cases[] = {
      {"box", 0, true, false, 30, 21, {{0, 0, s->FrameColor | 0xFF000000u}, {29, 20, s->FrameColor | 0xFF000000u},
                                       {1, 1, window}, {15, 10, window}}},
      {"box disabled", 0, false, false, 30, 21, {{0, 0, shadow}, {0, 10, shadow}, {1, 1, window}}},
      {"down", 1, true, false, 15, 8, {{0, 0, light}, {0, 6, light}, {14, 7, shadow}, {14, 1, shadow}, {1, 1, face},
                                       {5, 2, ink}, {9, 2, ink}, {4, 2, face}, {10, 2, face}, {6, 3, ink},
                                       {5, 3, face}, {7, 4, ink}, {6, 4, face}, {8, 4, face}, {7, 5, face}}},
      {"up", 2, true, false, 15, 8, {{7, 1, ink}, {6, 1, face}, {6, 2, ink}, {8, 2, ink}, {5, 3, ink}, {9, 3, ink},
                                     {5, 4, face}}},
      {"down pressed", 1, true, true, 15, 8, {{0, 0, shadow}, {14, 7, light}, {6, 3, ink}, {10, 3, ink}, {5, 3, face},
                                              {8, 5, ink}}},
      {"down disabled", 1, false, false, 15, 8, {{0, 0, light}, {14, 7, light}, {7, 4, greyInk}}},
  };
  // For the down arrow, row 2 covers x = 5 to 9, row 3 covers 6 to 8, and row 4 just 7. Pressing
  // swaps the light and dark edges and moves the arrow by one pixel both ways, so its tip goes
  // from (7, 4) to (8, 5).
  for (const Case& c : cases) {
    TImage* image = nullptr;
    // Takes height before width, and returns true when it has changed the image. The pointer is
    // both input and output: it starts as null, and later calls compare against the image it
    // holds.
    ASSERT_TRUE(theme->RenderPart(image, c.Part, c.Enabled, c.Pressed, 0, 2, c.Height, c.Width)) << c.Name;
    ASSERT_NE(image, nullptr) << c.Name;
    EXPECT_EQ(image->Width(), c.Width) << c.Name;
    for (const Pixel& p : c.Pixels)
      EXPECT_EQ(PixelOf(image, p.X, p.Y), p.Colour) << c.Name << " at " << p.X << "," << p.Y;
    // The same inputs keep the image; the fade is no input of the classic look.
    TImage* held = image;
    EXPECT_FALSE(theme->RenderPart(image, c.Part, c.Enabled, c.Pressed, 0.5f, 2, c.Height, c.Width)) << c.Name;
    EXPECT_EQ(image, held) << c.Name;
    // The name is copied, since the next call may let go of the image it belongs to.
    const std::u16string key = image->Name();
    // Flipping just the enabled state must already give another image.
    EXPECT_TRUE(theme->RenderPart(image, c.Part, !c.Enabled, c.Pressed, 0, 2, c.Height, c.Width)) << c.Name;
    EXPECT_NE(image->Name(), key) << c.Name;
    // The caller holds a reference on the image and has to give it back.
    ReleaseImageRef(image);
  }
  TImage* image = nullptr;
  // With no height and no image held there is nothing to change, hence false and a null pointer.
  EXPECT_FALSE(theme->RenderPart(image, 1, true, false, 0, 1, 0, 10));
  EXPECT_EQ(image, nullptr);
  const std::u16string key = [&] {
    theme->RenderPart(image, 0, true, false, 0, 0, 21, 30);
    return image->Name();
  }();
  // The key holds width and height, then a letter each for pressed and enabled: F for not pressed,
  // T for enabled.
  EXPECT_EQ(key, u"DefEditTh:30,21,FT");
  EXPECT_TRUE(theme->RenderPart(image, 0, true, false, 0, 0, 0, 30));  // a part that vanished drops its image
  EXPECT_EQ(image, nullptr);
}

TEST_F(FrameEditTest, ThemeIsSharedThroughTheStyles) {
  TControlStyles* styles = edit->GetStyles();
  EXPECT_EQ(edit->Painter(), GetFrameEditTheme(styles));
  TFrameEdit* second = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
  EXPECT_EQ(second->Painter(), edit->Painter());
  int32_t index = 0;
  EXPECT_TRUE(styles->ThemeList()->FindClass<TFrameEditTheme>(index));
  TFrameEdit* found = nullptr;
  // The result says whether the control is an edit's text at all, and found says which edit it
  // belongs to. A text outside any edit gives true with a null pointer, so callers have to check
  // both.
  EXPECT_TRUE(GetFrameEditOfText(edit->TextControl(), found));
  EXPECT_EQ(found, edit);
  EXPECT_FALSE(GetFrameEditOfText(edit, found));
  EXPECT_EQ(found, nullptr);
  TFrameEditText* loose = CreateFrameEditText(tree->Root->CreateChildFrame(), nullptr);
  EXPECT_TRUE(GetFrameEditOfText(loose, found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(FrameEditTest, HeightFollowsTheTextAndTheTextSitsInItsRectangle) {
  TFrameEditText* text = edit->TextControl();
  const int32_t line = text->GetPreferredHeight(0);
  ASSERT_GT(line, 0);
  // The 8 pixels are the layout's 4 above and 4 below the text.
  EXPECT_EQ(edit->Height(), line + 8);
  // The run ends with 3, which counts as no buttons, so the two buttons of the step before have to
  // disappear together with their images.
  for (int32_t buttons : {0, 1, 2, 3}) {
    edit->SetButtonCount(buttons);
    EXPECT_EQ(edit->ButtonCount(), buttons == 3 ? 0 : buttons);
    EXPECT_EQ(edit->Height(), line + 8) << buttons;
    TRect bounds;
    text->GetBoundsRect(bounds);
    EXPECT_EQ(bounds, edit->Layout().TextRect) << buttons;
    // The text starts 4 pixels down, so the edit's baseline is the text's own plus 4.
    EXPECT_EQ(edit->Baseline, 4 + text->Baseline) << buttons;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(edit->PartImage(i) != nullptr, i < edit->Layout().Count) << buttons << " part " << i;
  }
  // With automatic height off, a given height stays. Turning it on again goes back to the text's
  // height at once, without a new SetSize.
  edit->SetAutoHeight(false);
  edit->SetSize(120, 40);
  EXPECT_EQ(edit->Height(), 40);
  edit->SetAutoHeight(true);
  EXPECT_EQ(edit->Height(), line + 8);
  // The preferred width holds the text.
  edit->SetText(u"some longer text");
  ASSERT_EQ(edit->ButtonCount(), 0);
  // Without buttons the text has 5 pixels on either side.
  EXPECT_EQ(edit->GetPreferredWidth(), text->GetPreferredWidth() + 10);
}

TEST_F(FrameEditTest, HoverFadesPartsAndPressingAButtonClicks) {
  edit->SetButtonCount(2);
  TRef<test::TEventRecorder> events = MakeRef<test::TEventRecorder>();
  events->Follow(edit, {kCtlClick, kCtlChange});
  // The steps run in order on one edit, so each starts from the state the last one left. Targets
  // are the fade targets of box, down button and up button.
  struct Step {
    const char* Name;
    uint8_t Kind;  // 255: mouse leave
    int32_t Part;  // where the mouse is
    uint8_t LeftDown;
    int32_t Hovered;
    int32_t Pressed;
    uint8_t Targets[3];
    size_t Clicks;
  };
  // A click comes with the press and none with the release. The pressed part stays 1 while the
  // pointer is dragged to part 2. If the release itself was not seen, the next move without the
  // left button ends the press.
  const Step steps[] = {
      {"over the box", kMouseMove, 0, 0, 0, -1, {1, 0, 0}, 0},
      {"over the down button", kMouseMove, 1, 0, 1, -1, {1, 1, 0}, 0},
      {"press down", kMouseDown, 1, 0x10, 1, 1, {1, 1, 0}, 1},
      {"drag to up", kMouseMove, 2, 0x10, 2, 1, {1, 0, 1}, 1},
      {"release", kMouseUp, 2, 0, 2, -1, {1, 0, 1}, 1},
      {"press up", kMouseDown, 2, 0x10, 2, 2, {1, 0, 1}, 2},
      {"button let go elsewhere", kMouseMove, 2, 0, 2, -1, {1, 0, 1}, 2},
      {"leave", 255, 0, 0, -1, -1, {0, 0, 0}, 2},
  };
  for (const Step& s : steps) {
    if (s.Kind == 255) {
      edit->MouseLeave();
    } else {
      const TPoint at = Centre(s.Part);
      Send(s.Kind, at.X, at.Y, s.LeftDown);
    }
    EXPECT_EQ(edit->HoveredPart(), s.Hovered) << s.Name;
    EXPECT_EQ(edit->PressedPart(), s.Pressed) << s.Name;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(edit->PartFade(i).Target, s.Targets[i]) << s.Name << " part " << i;
    // The recorder also follows change events, so clicks are counted by code.
    size_t clicks = 0;
    for (int32_t code : events->Codes) clicks += code == kCtlClick;
    EXPECT_EQ(clicks, s.Clicks) << s.Name;
  }
  // A pressed button that is hovered draws pressed: its image key says so.
  Send(kMouseDown, Centre(1).X, Centre(1).Y, 0x10);
  // The key ends in the pressed and enabled letters: TT while held, FT after the release.
  EXPECT_EQ(edit->PartImage(1)->Name().substr(edit->PartImage(1)->Name().size() - 2), u"TT");
  Send(kMouseUp, Centre(1).X, Centre(1).Y, 0);
  EXPECT_EQ(edit->PartImage(1)->Name().substr(edit->PartImage(1)->Name().size() - 2), u"FT");
  // A fade in runs over 300 ms, a fade out over 500 ms; then they let the refresh timer go.
  clock.Advance(150);
  // The clock stood still during all the steps above, so the fade starts from 0 with the last
  // press: 150 of 300 ms is one half. After the mouse leaves, 250 of 500 ms is half the way back.
  EXPECT_NEAR(edit->PartFade(1).GetValue(edit), 0.5f, 1e-4);
  clock.Advance(150);
  EXPECT_NEAR(edit->PartFade(1).GetValue(edit), 1.0f, 1e-4);
  EXPECT_FALSE(edit->PartFade(1).Running);
  edit->MouseLeave();
  clock.Advance(250);
  EXPECT_NEAR(edit->PartFade(1).GetValue(edit), 0.5f, 1e-4);
  clock.Advance(250);
  EXPECT_NEAR(edit->PartFade(1).GetValue(edit), 0.0f, 1e-4);
  EXPECT_FALSE(edit->PartFade(1).Running);
}

TEST_F(FrameEditTest, TextChangesReachTheBoxAndDisablingMakesItReadOnly) {
  TRef<test::TEventRecorder> events = MakeRef<test::TEventRecorder>();
  events->Follow(edit, {kCtlChange});
  edit->SetText(u"abc");
  EXPECT_EQ(edit->GetText(), u"abc");
  EXPECT_FALSE(events->Codes.empty());
  // Listeners see the edit as the sender, not the text control inside it.
  EXPECT_EQ(events->Senders.back(), edit);
  EXPECT_FALSE(edit->TextControl()->ReadOnly());
  const TArgbColor shadow = edit->GetStyles()->ShadowColor;
  TFontParams font;
  edit->GetFont(font);
  // Makes sure that the normal text colour is not already the shadow colour; otherwise the
  // comparison after disabling would prove nothing.
  EXPECT_NE(RGB24ToColor32(0, font.TextColor), shadow & 0xFFFFFF);
  edit->SetEnabled(false);
  EXPECT_TRUE(edit->TextControl()->ReadOnly());
  edit->TextControl()->GetFont(font);
  EXPECT_EQ(RGB24ToColor32(0, font.TextColor), shadow & 0xFFFFFF);
  // Width 120, the current height, then F for not pressed and F for not enabled. The digits are
  // plain ASCII, so copying them char by char into a UTF-16 string is enough.
  EXPECT_EQ(edit->PartImage(0)->Name(), u"DefEditTh:120," + [&] {
    const std::string h = std::to_string(edit->Height());
    return std::u16string(h.begin(), h.end());
  }() + u",FF");
  // Typing into the disabled box does nothing.
  edit->TextControl()->SetFocus();
  test::RunKeyScript(tree->Root, "End 'x BS");
  EXPECT_EQ(edit->GetText(), u"abc");
  edit->SetEnabled(true);
  EXPECT_FALSE(edit->TextControl()->ReadOnly());
  test::RunKeyScript(tree->Root, "End 'x");
  EXPECT_EQ(edit->GetText(), u"abcx");
  // Focus makes the box hot.
  EXPECT_TRUE(edit->IsHot());
  EXPECT_EQ(edit->PartFade(0).Target, 1);
}

// --- reference pictures --------------------------------------------------------------------------

// Painted states against tests/toolkit/data/editbox_<state>.png, read and written by ImageMagick.
// SLM_UPDATE_EDIT_REFERENCES=1 rewrites them; look at them before committing. Pixels may differ
// by up to 48 per channel (glyph edges), and up to 1% of them by more.
TEST_F(FrameEditTest, PaintedStatesMatchTheirReferencePictures) {
  SLM_REQUIRE(test::HaveTools({"convert", "identify"}), "ImageMagick missing");
  struct Case {
    const char* Name;
    int32_t Buttons;
    bool Enabled;
    bool Focused;
    int32_t Pressed;  // the button part held down, -1 none
    const char16_t* Text;
  };
  const Case cases[] = {
      {"normal", 0, true, false, -1, u"Plain text"},
      {"dropdown", 1, true, false, -1, u"Choice"},
      {"updown", 2, true, false, -1, u"42"},
      {"updown_pressed", 2, true, false, 1, u"41"},
      {"disabled", 2, false, false, -1, u"Disabled"},
      {"focused_selected", 0, true, true, -1, u"Selected"},
  };
  // Only the presence of the variable counts: any value, even 0, turns rewriting on.
  const bool update = std::getenv("SLM_UPDATE_EDIT_REFERENCES") != nullptr;
  test::TempDir dir;
  for (const Case& c : cases) {
    // A new tree for each case keeps focus, pressed buttons and fades of one picture out of the
    // next.
    test::TStandaloneTree local(110, 40);
    // An opaque grey panel lies under the box, so the margin around it has a known colour in the
    // picture.
    test::AddPanel(local.Root, TRect{0, 0, 110, 40}, 0xFFC0C0C0u);
    TFrameEdit* box = CreateFrameEdit(local.Root->CreateChildFrame(), nullptr);
    box->SetButtonCount(c.Buttons);
    box->SetBounds(TRect{3, 3, 103, 0});
    box->SetText(c.Text);
    box->SetEnabled(c.Enabled);
    if (c.Focused) box->TextControl()->SetFocus();
    // The button is pressed through a real mouse event, so the picture shows what a user's press
    // would give.
    if (c.Pressed >= 0) {
      const TRect& r = box->Layout().Parts[c.Pressed].Rect;
      TRef<TMouseData> m = MakeRef<TMouseData>();
      m->Kind = kMouseDown;
      m->Button = kButtonLeft;
      m->Shift = 0x10;
      m->LocalPt = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
      box->MouseEvent(m.Get());
    }
    // Has to run before any pixel of the surface is read below.
    ASSERT_TRUE(local.Frame->BuildInvalidRegion()) << c.Name;
    // The box is 100 wide and starts at (3, 3); the picture adds the same 3 pixels on every side,
    // hence 106 and the height plus 6.
    const int32_t width = 106;
    const int32_t height = box->Height() + 6;
    std::string actual;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // Alpha is dropped and red, green, blue are stored row by row, the layout of ImageMagick's
        // raw rgb format.
        const TArgbColor p = local.Surface()->PixelAt(x, y);
        actual += static_cast<char>(p >> 16);
        actual += static_cast<char>(p >> 8);
        actual += static_cast<char>(p);
      }
    const std::string reference = std::string(SLM_SOURCE_DIR) + "/tests/toolkit/data/editbox_" + c.Name + ".png";
    const std::string raw = dir / (std::string(c.Name) + ".rgb");
    // After rewriting, the case still goes on to the comparison, so a new reference is read back
    // and checked in the same run.
    if (update) {
      test::WriteBytes(raw, actual);
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      ASSERT_TRUE(test::Run({"convert", "-size", size, "-depth", "8", "rgb:" + raw, reference})) << c.Name;
    }
    bool ok = false;
    const std::string dims = test::RunOutput({"identify", "-format", "%w %h", reference}, &ok);
    ASSERT_TRUE(ok) << "no reference for " << c.Name;
    EXPECT_EQ(dims, std::to_string(width) + " " + std::to_string(height)) << c.Name;
    ASSERT_TRUE(test::Run({"convert", reference, "-depth", "8", "rgb:" + raw})) << c.Name;
    const std::string expected = test::ReadBytes(raw);
    // The loop below indexes both strings with the same offset, so it must not be reached with
    // different sizes.
    ASSERT_EQ(expected.size(), actual.size()) << c.Name;
    int32_t differing = 0;
    for (size_t i = 0; i < actual.size(); i += 3) {
      int32_t worst = 0;
      // Each byte goes through uint8_t first, because a signed char would turn 0xFF into -1 and
      // spoil the difference.
      for (size_t k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(int32_t(uint8_t(actual[i + k])) - int32_t(uint8_t(expected[i + k]))));
      // A pixel counts once, by its worst channel, however many channels are off.
      differing += worst > 48;
    }
    // A box 21 high gives 106 x 27 pixels, so 2862 / 100 = 28 of them may differ; the limit is at
    // least 3.
    EXPECT_LE(differing, std::max<int32_t>(3, width * height / 100)) << c.Name;
  }
}

}  // namespace
}  // namespace slm
