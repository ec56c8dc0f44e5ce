/*
 * Checks how a caption lays out its text: cut with an ellipsis, turned round for right-to-left
 * text, set beside a row of child images, and shown in fonts that are partly inherited. The tests
 * change a caption and read its fields and rectangles without painting, so the layout must be
 * current by then. Expected widths are measured from the caption's own text elements and not
 * written as fixed numbers.
 */
#include "toolkit/controls/kvFrameCaption.h"

#include <gtest/gtest.h>

#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {
namespace {

using test::TStandaloneTree;

class Captions : public test::ControlsTest {
 protected:
  TFrameCaption* Make(TStandaloneTree& tree, const std::u16string& text, int32_t w, int32_t h) {
    TFrameCaption* caption = AllocFrameCaption(tree.Root->CreateChildFrame());
    caption->SetBounds(TRect{0, 0, w, h});
    caption->SetCaption(text);
    return caption;
  }
};

TEST_F(Captions, NarrowCaptionsEndInAnEllipsis) {
  TStandaloneTree tree(300, 40);
  // The width of 300 has to hold the whole text, since the test starts from the uncut state.
  TFrameCaption* caption = Make(tree, u"A rather long caption", 300, 20);
  EXPECT_EQ(caption->Display, 1);
  const int32_t full = caption->FullText->GetTextWidth();
  caption->SetSize(full / 2, 20);
  EXPECT_EQ(caption->Display, 2);
  ASSERT_NE(caption->TailText, nullptr);
  EXPECT_GT(caption->TailText->CharCount(), 0);
  // The full text has 21 characters, so fewer means that at least one was cut.
  EXPECT_LT(caption->TailText->CharCount(), 21);
  EXPECT_LE(caption->TextRect().Right - caption->TextRect().Left, full / 2);
  // The tail is what fits from character 1 once the ellipsis has its share: a width of 60 with an
  // ellipsis of 10 leaves 50 for the text.
  EXPECT_EQ(caption->TailText->CharCount(), caption->FullText->FitRange(1, full / 2 - caption->EllipsisText->GetTextWidth(), nullptr));
  // Too narrow even for the ellipsis: the ellipsis alone, cut to the width.
  caption->SetSize(2, 20);
  EXPECT_EQ(caption->Display, 2);
  EXPECT_EQ(caption->TailText, nullptr);
  EXPECT_EQ(caption->TextRect().Right - caption->TextRect().Left, 2);
  // Setting Truncate is followed by a resize, which makes the caption lay itself out again. The
  // text then counts as whole although only about half of it fits.
  caption->Truncate = false;
  caption->SetSize(full / 2 + 1, 20);
  EXPECT_EQ(caption->Display, 1);
  caption->SetCaption(u"");
  EXPECT_EQ(caption->Display, 0);
}

TEST_F(Captions, ReadingDirectionDecidesAlignmentAndTheChildRow) {
  TStandaloneTree tree(300, 40);
  struct Case {
    const char* Name;
    std::u16string Text;
    uint8_t Placement;
    bool Rtl;
    bool ImageLeftOfText;
  };
  // Before and after follow the reading direction, so Hebrew text swaps the sides; left and right
  // stay fixed whatever the text.
  const Case cases[] = {
      {"latin, row before", u"Latin", kChildrenBeforeText, false, true},
      {"hebrew, row before", u"\u05E9\u05DC\u05D5\u05DD", kChildrenBeforeText, true, false},
      {"latin, row after", u"Latin", kChildrenAfterText, false, false},
      {"hebrew, row after", u"\u05E9\u05DC\u05D5\u05DD", kChildrenAfterText, true, true},
      {"hebrew, row left", u"\u05E9\u05DC\u05D5\u05DD", kChildrenLeft, true, true},
      {"latin, row right", u"Latin", kChildrenRight, false, false},
  };
  for (const Case& c : cases) {
    TFrameCaption* caption = Make(tree, c.Text, 200, 24);
    caption->SetSpacing(4);
    auto* bitmap = New<TDirectBitmap>(10, 10, FormatA8R8G8B8);
    bitmap->FillRect(TRect{0, 0, 10, 10}, 0xFF000000u);
    caption->AddImage(ImageFromBitmap(bitmap, true, u""), true);
    caption->SetChildrenPlacement(c.Placement);
    EXPECT_EQ(caption->RightToLeft, c.Rtl) << c.Name;
    TRect image;
    // The added image is the caption's first child, and its bounds share the coordinates of
    // TextRect, so the two can be compared directly.
    caption->FirstChild()->GetBoundsRect(image);
    const TRect text = caption->TextRect();
    if (c.ImageLeftOfText) EXPECT_LE(image.Right, text.Left) << c.Name;
    else EXPECT_GE(image.Left, text.Right) << c.Name;
    if (c.Placement == kChildrenBeforeText || c.Placement == kChildrenAfterText) {
      // Natural alignment: right for right-to-left text, left otherwise, text and row as one block.
      if (c.Rtl) EXPECT_EQ(std::max(image.Right, text.Right), 200) << c.Name;
      else EXPECT_EQ(std::min(image.Left, text.Left), 0) << c.Name;
      // The larger left edge less the smaller right edge is the gap, whichever of the two comes
      // first: an image at 0 to 10 and text from 14 give 14 - 10 = 4.
      EXPECT_EQ(std::max(image.Left, text.Left) - std::min(image.Right, text.Right), 4) << c.Name;
    }
    EXPECT_EQ(image.Top, (24 - 10) / 2) << c.Name;
    // Freeing the caption keeps the ones from earlier rows from piling up in the shared tree.
    caption->Free();
  }
}

TEST_F(Captions, FontAttributesFollowTheInheritMask) {
  TStandaloneTree tree(300, 40);
  TFrameCaption* caption = Make(tree, u"Text", 200, 24);
  const TFontParams inherited = caption->Font;
  TFontParams own = inherited;
  own.Size = inherited.Size + 6;
  own.TextColor = MakeRGB24(200, 10, 10);
  // This mask names the parts taken from the caption's own font; the one given to SetFontInherit
  // below names the parts taken from the parent, so 0 there inherits nothing.
  caption->SetFontOverride(own, kFontPartColors);
  EXPECT_EQ(caption->Font.TextColor, own.TextColor);
  EXPECT_EQ(caption->Font.Size, inherited.Size) << "the size still comes from the parent";
  caption->SetFontInherit(own, 0);
  EXPECT_EQ(caption->Font.Size, own.Size);
  caption->SetFontColor(MakeRGB24(1, 2, 3));
  EXPECT_EQ(caption->Font.TextColor, MakeRGB24(1, 2, 3));
  // The mask was 0 before SetFontColor, so setting a colour also turns inheritance back on for the
  // other parts.
  EXPECT_EQ(caption->InheritMask, 15 & ~kFontPartColors);
  EXPECT_EQ(caption->FullText->FontParams().TextColor, MakeRGB24(1, 2, 3));
}

TEST_F(Captions, FiltersTextAndNeverTakesTheMouseByDefault) {
  TStandaloneTree tree(300, 40);
  TFrameCaption* caption = AllocFrameCaption(tree.Root->CreateChildFrame());
  caption->SetBounds(TRect{0, 0, 200, 24});
  // The filter must be in place before the text is set, because SetCaption applies it and compares
  // the filtered result.
  caption->TextFilter = ButtonTextFilter;
  test::TEventRecorder* recorder = New<test::TEventRecorder>();
  recorder->Follow(caption, {kCtlChange});
  caption->SetCaption(u"&Open");
  caption->SetCaption(u"Op&en");  // filters to the same text: no change
  EXPECT_EQ(caption->Text, u"Open");
  EXPECT_EQ(recorder->Codes.size(), 1u);
  EXPECT_EQ(caption->PtInControl(2, 12), 0);
  // With the flag off the text itself takes hits, so the probe is placed just inside its left edge
  // and halfway down the caption.
  caption->MouseTransparent = false;
  EXPECT_EQ(caption->PtInControl(caption->TextX + 1, 12), 1);
  recorder->Free();
}

}  // namespace
}  // namespace slm
