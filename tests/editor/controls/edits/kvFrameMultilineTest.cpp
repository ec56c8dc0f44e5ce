/*
 * Checks how a paragraph splits its text into runs and lines, places and paints them, finds
 * characters by point and survives edits. Each test gives the fixture's paragraph its text, and
 * where needed a direction, width or wrap, then reads the layout back through lines, runs and
 * character rectangles. Painting goes to a surface that stores the calls, so fills and text
 * positions can be compared with those rectangles. Expected widths are measured in the paragraph's
 * own font, and the visual order of mixed-direction text comes from the fribidi tool. Character
 * numbers passed in are 1-based, while hit tests answer with the count of characters before the
 * point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::W;

// Records fills and the clip of every text drawn.
class TTextSurface : public TDrawSurface {
 public:
  struct TFill {
    TRect Rect;
    TArgbColor Colour;
  };
  struct TDraw {
    // Stored as a bare pointer with no reference added, so follow it only while something else
    // holds the element.
    TTextElement* Element;
    TPoint At;
    TRect Clip;
  };
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  void DrawTextElement(TTextElement* element, const TPoint& at, const TRect& clip) override {
    Draws.push_back({element, at, clip});
  }
  void DrawBitmap(TImage*, const TRect&, int32_t, int32_t) override {}
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<TFill> Fills;
  std::vector<TDraw> Draws;

 protected:
  // Protected, so a test cannot put the surface on the stack or delete it. It is made with MakeRef
  // and held in a TRef.
  ~TTextSurface() override = default;
};

class MultilineTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    // The base set-up runs first and the base tear-down last, so the tree and its frames exist
    // only while the base fixture is set up.
    test::NativeToolkitTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(800, 200);
    para = New<TFrameMultiline>(tree->Root->CreateChildFrame());
    // 700 pixels is wide enough to keep the short texts here on one line. Tests that need wrapping
    // shrink the paragraph themselves.
    para->SetBounds(TRect{0, 0, 700, 100});
  }
  void TearDown() override {
    tree.reset();
    test::NativeToolkitTest::TearDown();
  }
  // The advance width of a text in the paragraph's font.
  int32_t WidthOf(const std::u16string& text) {
    TFontParams font;
    para->GetFont(font);
    // Measures with a separate element in the same font, so the wrap cases need no pixel numbers
    // that would tie them to one font.
    TTextElement* e = tree->Frame->CreateTextElement(font, 0, text);
    const int32_t w = e->GetTextWidth();
    e->Free();
    return w;
  }
  // Gives the 1-based number of the first character of each line. "one two three" broken after
  // "two " gives 1 and 9.
  std::vector<int32_t> LineStarts() {
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < para->LineCount(); ++i) starts.push_back(para->Line(i).FirstChar);
    return starts;
  }
  // The paragraph's characters (0-based) sorted by where they stand on their line.
  std::vector<int32_t> VisualOrder() {
    std::vector<std::pair<int32_t, int32_t>> at;
    for (int32_t i = 1; i <= para->Length(); ++i) {
      const TRect r = para->GetCharRect(i);
      // The line's top is weighted so heavily that lines sort before positions within a line. Left
      // + Right is twice the middle of the character: one from 10 to 18 on the top line sorts as
      // 28. This holds while Left + Right stays below 100000 for each pixel of Top between lines.
      at.push_back({r.Top * 100000 + r.Left + r.Right, i - 1});
    }
    std::stable_sort(at.begin(), at.end());
    std::vector<int32_t> order;
    for (auto& p : at) order.push_back(p.second);
    return order;
  }
  std::unique_ptr<test::TStandaloneTree> tree;
  // The fixture does not free it. It sits on a child frame of the tree, so do not use it after the
  // tree is reset.
  TFrameMultiline* para = nullptr;
};

// Turns a list into one string, so that a failed comparison prints both lists whole. Single spaces
// between the numbers and none at the end also match the trimmed fribidi output.
std::string Join(const std::vector<int32_t>& v) {
  std::ostringstream out;
  for (size_t i = 0; i < v.size(); ++i) out << (i ? " " : "") << v[i];
  return out.str();
}

// Spaces at a line's end take no part in the fit. With room for "one" only, "one   two" keeps all
// three spaces on the first line and starts the second at character 7. A word is cut only if it is
// too long for a line of its own: "ab cdefgh" breaks at 4, although "ab cdefg" would fit.
TEST_F(MultilineTest, WrapsAtSpacesCutsLongWordsAndLetsSpacesHang) {
  struct Case {
    const char* Name;
    const char16_t* Text;
    const char16_t* FitsIn;  // the width is this text's plus one pixel
    std::vector<int32_t> Starts;
  };
  const Case cases[] = {
      {"all fits", u"one two three", u"one two three", {1}},
      {"break after the space", u"one two three", u"one two", {1, 9}},
      {"two breaks", u"one two three", u"three", {1, 5, 9}},
      {"spaces hang", u"one   two", u"one", {1, 7}},
      {"long word cut", u"abcdefgh", u"abc", {1, 4, 7}},
      {"a break wins over a cut", u"ab cdefgh", u"ab cdefg", {1, 4}},
  };
  para->SetWordWrap(true);
  for (const Case& c : cases) {
    para->SetText(c.Text);
    // The spare pixel keeps the fitting text clear of the exact limit, so the result does not hang
    // on how an equal width is treated.
    para->SetSize(WidthOf(c.FitsIn) + 1, 100);
    EXPECT_EQ(Join(LineStarts()), Join(c.Starts)) << c.Name;
    // Asks for the height at the current width, which must agree with the number of lines laid
    // out: three starts mean three line heights.
    EXPECT_EQ(para->GetPreferredHeight(para->Width()), para->LineHeight() * static_cast<int32_t>(c.Starts.size()))
        << c.Name;
  }
  // Narrower than any character: one character per line still.
  para->SetText(u"abc");
  para->SetSize(1, 100);
  EXPECT_EQ(Join(LineStarts()), "1 2 3");
  // Without wrap everything is one line whatever the width.
  para->SetWordWrap(false);
  EXPECT_EQ(Join(LineStarts()), "1");
  EXPECT_EQ(para->GetPreferredHeight(1), para->LineHeight());
  // The preferred width is that of the unwrapped text, even though the paragraph is still one
  // pixel wide.
  EXPECT_EQ(para->GetPreferredWidth(), WidthOf(u"abc"));
}

TEST_F(MultilineTest, EmptyParagraphHasNoRunsLinesOrCaretRectangle) {
  para->SetText(u"");
  EXPECT_EQ(para->RunCount(), 0);
  EXPECT_EQ(para->LineCount(), 0);
  // Position 1 is Length() + 1 here, the place after the last character. In a paragraph with text
  // that place does have a caret rectangle.
  const TRect r = para->GetCharRect(1);
  EXPECT_TRUE(IsEmptyRect(r));
  int32_t pos = -1;
  bool past = false;
  EXPECT_FALSE(para->HitTest(TPoint{3, 3}, pos, past));
}

TEST_F(MultilineTest, CombiningMarksAndSurrogatePairsStayInTheirRun) {
  para->SetText(u"e\u0301x \U0001F600\U0001F600");
  ASSERT_EQ(para->RunCount(), 3) << "letters, space, the pictures";
  // Lengths count UTF-16 units, not visible characters. The letter e, its accent and x make 3, and
  // two pictures of two units each make 4.
  EXPECT_EQ(para->Run(0).Length, 3);
  EXPECT_EQ(para->Run(2).Length, 4);
  // A wrap as narrow as one pixel never splits a pair.
  para->SetWordWrap(true);
  para->SetSize(1, 100);
  const std::vector<int32_t> starts = LineStarts();
  // Line starts are 1-based, so s - 1 is the index into the text. A unit from DC00 to DFFF is the
  // second half of a pair.
  for (int32_t s : starts)
    EXPECT_FALSE(para->Text()[static_cast<size_t>(s - 1)] >= 0xDC00 && para->Text()[static_cast<size_t>(s - 1)] <= 0xDFFF)
        << "a line starts inside a pair at " << s;
}

// Mixed directions are laid out in the order the fribidi tool gives.
TEST_F(MultilineTest, MixedDirectionLinesStandInFribidiVisualOrder) {
  SLM_REQUIRE(test::HaveTools({"fribidi"}), "fribidi (libfribidi-bin) missing");
  struct Case {
    const char* Text;  // UTF-8, no brackets (mirroring) and no trailing spaces
    // The base direction, given both to the tool and to the paragraph. The two orders can be
    // compared only if they start from the same one.
    bool Rtl;
  };
  const Case cases[] = {
      {"abc \u05e9\u05dc\u05d5\u05dd 123 \u0645\u0631\u062d\u0628\u0627 def", false},
      {"\u05e9\u05dc\u05d5\u05dd world 42 \u05e2\u05d5\u05dc\u05dd", true},
      {"\u0627\u0644\u0639\u0627\u0645 2024 \u0647\u0648 \u062c\u064a\u062f", true},
      {"price 15 \u05e9\u05e7\u05dc\u05d9\u05dd, 7 \u05d9\u05de\u05d9\u05dd", false},
      {"\u05d0 \u05d1 abc def \u05d2", true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.Path() + "/line.txt";
    test::WriteBytes(file, std::string(c.Text) + "\n");
    bool ok = false;
    // The tool prints its map from visual to logical positions instead of the reordered text. That
    // is the same list of 0-based indexes that VisualOrder builds. Padding and line breaking are
    // off, because either would change the list.
    const std::string expected = test::RunOutput(
        {"fribidi", "--nopad", "--nobreak", c.Rtl ? "--rtl" : "--ltr", "--vtol", "--novisual", file}, &ok);
    ASSERT_TRUE(ok) << c.Text;
    para->SetRightToLeft(c.Rtl);
    para->SetText(W(c.Text));
    ASSERT_EQ(para->LineCount(), 1) << c.Text;
    std::string got = Join(VisualOrder());
    // Drops the spaces after the last number, since Join writes none there.
    EXPECT_EQ(got, expected.substr(0, expected.find_last_not_of(' ') + 1)) << c.Text;
  }
}

TEST_F(MultilineTest, RightToLeftRunsDrawReversedAndTheirCaretsStandRight) {
  // Two Hebrew words in a right-to-left paragraph, wrapped onto two lines of one word each.
  para->SetRightToLeft(true);
  para->SetText(u"\u05e9\u05dc\u05d5\u05dd abc \u05e2\u05d5\u05dc\u05dd");
  // The runs are word, space, abc, space, word, numbered from 0 in reading order. Run 2 is
  // therefore the left-to-right one.
  ASSERT_EQ(para->RunCount(), 5);
  EXPECT_TRUE(para->IsRightToLeftRun(0));
  EXPECT_FALSE(para->IsRightToLeftRun(2));
  // Listed from left to right, so the word read first, run 0, stands last.
  EXPECT_EQ(Join(para->VisualRuns(0)), "4 3 2 1 0");
  // The first character of a right-to-left run lies right of the second.
  const TRect first = para->GetCharRect(1), second = para->GetCharRect(2);
  EXPECT_GT(first.Left, second.Left);
  EXPECT_GT(first.Right, first.Left);
  // Painting goes left to right over the visual order.
  TRef<TTextSurface> s = MakeRef<TTextSurface>();
  para->Paint(s.Get());
  // Nothing is selected, so each run is drawn once.
  ASSERT_EQ(s->Draws.size(), 5u);
  for (size_t i = 1; i < s->Draws.size(); ++i) EXPECT_GT(s->Draws[i].At.X, s->Draws[i - 1].At.X) << i;
  // The leftmost run starts at the paragraph's left edge, also when the direction is
  // right-to-left.
  EXPECT_EQ(s->Draws[0].At.X, 0);
}

TEST_F(MultilineTest, HitTestFindsTheCharacterUnderThePoint) {
  para->SetWordWrap(true);
  para->SetText(u"one two three");
  para->SetSize(WidthOf(u"one two") + 1, 100);
  ASSERT_EQ(para->LineCount(), 2);
  for (int32_t i = 1; i <= para->Length(); ++i) {
    const TRect r = para->GetCharRect(i);
    // In a character one pixel wide, Left + 1 is already its right edge and no longer tests its
    // left half.
    if (r.Right - r.Left < 2) continue;
    int32_t pos = -1;
    bool past = false;
    ASSERT_TRUE(para->HitTest(TPoint{r.Left + 1, r.Top + 1}, pos, past)) << i;
    EXPECT_EQ(pos, i - 1) << "left half of character " << i;
  }
  // Right of the first line: past its end, before the paragraph's end.
  int32_t pos = -1;
  bool past = false;
  ASSERT_TRUE(para->HitTest(TPoint{para->Width() + 20, 1}, pos, past));
  // The first line holds characters 1 to 8, with the space as number 8. Position 8 is also the
  // start of the second line, and the past flag tells the two places apart.
  EXPECT_EQ(pos, 8) << "after the hanging space";
  EXPECT_TRUE(past);
  ASSERT_TRUE(para->HitTest(TPoint{para->Width() + 20, para->LineHeight() + 1}, pos, past));
  EXPECT_EQ(pos, 13);
  EXPECT_FALSE(past) << "the paragraph's end";
  ASSERT_TRUE(para->HitTestClamped(TPoint{-50, para->LineHeight() + 1}, pos));
  EXPECT_EQ(pos, 8);
  ASSERT_TRUE(para->HitTestClamped(TPoint{5000, 1}, pos));
  // Unlike HitTest, which gives 8 on this line, the clamped test stops before the space, so the
  // position cannot be taken for the start of the next line.
  EXPECT_EQ(pos, 7) << "before the first line's break character";
  ASSERT_TRUE(para->HitTestClamped(TPoint{5000, 5000}, pos));
  EXPECT_EQ(pos, 13) << "the paragraph's end";
}

TEST_F(MultilineTest, SelectionIsHighlightedExactlyOverItsCharacters) {
  para->SetText(u"hello world");
  para->SetSelection(3, 5);  // "llo w"
  EXPECT_EQ(para->GetSelectedText(), u"llo w");
  TRef<TTextSurface> s = MakeRef<TTextSurface>();
  para->Paint(s.Get());
  // Characters 3 to 7 touch three runs: "hello", the space and "world". The checks below require
  // the fills to join without gaps, from the left of character 3 to the right of character 7.
  ASSERT_EQ(s->Fills.size(), 3u) << "one highlight per run that meets the selection";
  EXPECT_EQ(s->Fills[0].Rect.Left, para->GetCharRect(3).Left);
  EXPECT_EQ(s->Fills[0].Rect.Right, s->Fills[1].Rect.Left);
  EXPECT_EQ(s->Fills[1].Rect.Right, s->Fills[2].Rect.Left);
  EXPECT_EQ(s->Fills[2].Rect.Right, para->GetCharRect(7).Right);
  // Each highlighted part is drawn in three clips: before, after, and the highlight itself.
  EXPECT_EQ(s->Draws.size(), 3u * 3u);
  // Clamped selections.
  para->SetSelection(0, 100);
  EXPECT_EQ(para->SelStart(), 1);
  // The end is exclusive. The text has 11 characters, so a selection of all of it runs from 1 to
  // 12.
  EXPECT_EQ(para->SelEnd(), 12);
  std::u16string removed;
  para->SetSelection(7, 5);
  para->ReplaceSelection(u"there", removed);
  EXPECT_EQ(removed, u"world");
  EXPECT_EQ(para->Text(), u"hello there");
}

// After an edit, runs it did not affect must keep the very same text element, yet the layout must
// equal that of a paragraph given the final text at once. The first half guards the reuse, the
// second guards against reusing something stale.
TEST_F(MultilineTest, EditsKeepTheLaidOutRunsTheyDoNotTouchAndMeasureAsAFreshParagraph) {
  struct Case {
    const char* Name;
    const char16_t* Text;
    int32_t Start;  // 1-based, of the replaced characters
    int32_t Length;
    const char16_t* Inserted;
    int32_t Kept;  // runs whose laid-out text survives the edit
  };
  // "alpha beta gamma" has five runs. Typing in one word rebuilds that run and keeps 4, while
  // deleting "beta " leaves three runs, all old. Digits after a new Hebrew or Arabic word change
  // level but still read left to right, so their element survives. The exclamation mark changes
  // direction once it stands between two Hebrew letters, so only the first letter's run is kept.
  const Case cases[] = {
      {"typed at the end", u"alpha beta gamma", 17, 0, u"s", 4},
      {"typed inside a word", u"alpha beta gamma", 9, 0, u"X", 4},
      {"a word deleted", u"alpha beta gamma", 7, 5, u"", 3},
      {"a space splits a word", u"alpha beta gamma", 9, 0, u" ", 4},
      {"a Hebrew word before digits", u"abc 123", 5, 0, u"\u05d0 ", 3},
      {"an Arabic word before digits", u"abc 123", 5, 0, u"\u0627 ", 3},
      {"a mark between two Hebrew letters turns right-to-left", u"\u05d0!", 3, 0, u"\u05d1", 1},
      {"everything replaced", u"one two", 1, 7, u"three four", 0},
  };
  TFrameMultiline* fresh = New<TFrameMultiline>(tree->Root->CreateChildFrame());
  // As wide as the edited paragraph but lower down, which is why only Left and Right of the
  // character rectangles are compared below.
  fresh->SetBounds(TRect{0, 100, 700, 200});
  for (const Case& c : cases) {
    para->SetText(c.Text);
    // Held, so that no new element takes a freed one's address.
    std::vector<TRef<TTextElement>> before;
    for (int32_t r = 0; r < para->RunCount(); ++r) {
      // Supplies the reference that Adopt then takes over, so the count balances when the list is
      // destroyed.
      para->RunElement(r)->AddRef();
      before.push_back(TRef<TTextElement>::Adopt(para->RunElement(r)));
    }
    para->SetSelection(c.Start, c.Length);
    std::u16string removed;
    para->ReplaceSelection(c.Inserted, removed);
    int32_t kept = 0;
    for (int32_t r = 0; r < para->RunCount(); ++r)
      kept += std::any_of(before.begin(), before.end(), [&](const TRef<TTextElement>& e) { return e.Get() == para->RunElement(r); });
    EXPECT_EQ(kept, c.Kept) << c.Name;
    fresh->SetText(para->Text());
    ASSERT_EQ(para->RunCount(), fresh->RunCount()) << c.Name;
    for (int32_t r = 0; r < para->RunCount(); ++r) {
      EXPECT_EQ(para->Run(r).Width, fresh->Run(r).Width) << c.Name << ", run " << r;
      EXPECT_EQ(para->Run(r).Level, fresh->Run(r).Level) << c.Name << ", run " << r;
      // A kept element must still cover exactly its run, even if the run now begins at another
      // character.
      EXPECT_EQ(para->RunElement(r)->CharCount(), para->Run(r).Length) << c.Name << ", run " << r;
    }
    // Goes one beyond the last character to compare the caret place at the end as well.
    for (int32_t i = 1; i <= para->Length() + 1; ++i) {
      const TRect a = para->GetCharRect(i), b = fresh->GetCharRect(i);
      EXPECT_TRUE(a.Left == b.Left && a.Right == b.Right) << c.Name << ", character " << i;
    }
  }
}

}  // namespace
}  // namespace slm
