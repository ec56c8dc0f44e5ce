/*
 * Exercises the option list's layout, scrolling, sections and cell values through its own calls.
 * Each test builds a 400 by 300 tree, puts a list in it, adds lines and cells from creator
 * functions, and compares positions, widths, offsets or texts with whole numbers worked out from
 * the line heights and margins. Lines stack from top to bottom inside Content, which moves when
 * the list scrolls, and each line takes its section from a counter kept by the list. Several case
 * tables run against one list, so a row starts from the state its predecessor left and reordering
 * rows changes the expected numbers.
 */
#include "toolkit/options/kvFrameOptionsList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/options/OptionsTestSupport.h"

namespace slm {
namespace {

using test::AllocRadioProp;
using test::AllocTextProp;
using test::TStandaloneTree;

class OptionsList : public test::ControlsTest {
 protected:
  // The height given here is what the scroll tests weigh against the summed line heights, and the
  // width is what column and cell widths are derived from. Changing either in a test means
  // reworking its expected numbers.
  TFrameOptionsList* List(TStandaloneTree& tree, int32_t w, int32_t h) {
    TFrameOptionsList* list = CreateOptionsList(tree.Root);
    list->SetSize(w, h);
    return list;
  }
  // A line holding one spacer: 8 + 4 + 4 pixels high at scale 1.
  static TOptionsLine* SpacerLine(TFrameOptionsList* list) {
    // Format 0 with an empty setup text and an empty value leaves the spacer alone to set the
    // height, so offsets in the scroll tests are simple multiples of 16.
    TOptionsLine* line = list->AddLine(0);
    line->AddProp(AllocSpacerProp, {}, {});
    return line;
  }
  // Positions are relative to the parent control: a line may read X -15 and still start at the
  // list's left edge when Content itself sits at 15.
  static TPoint Pos(TFrameControl* c) {
    TPoint p;
    c->GetPosition(p);
    return p;
  }
  // Negative steps scroll down and positive steps scroll up. The event goes straight to Content
  // instead of through the tree's root, so the test needs no pointer position.
  static void Wheel(TFrameOptionsList* list, int32_t steps) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseWheel;
    m->WheelSteps = steps;
    list->Content->MouseEvent(m.Get());
  }
};

TEST_F(OptionsList, ShowsTheScrollBarOnlyOnceTheLinesOutgrowTheList) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 100);
  // Six lines of 16 pixels make 96, just under the list's 100. One more line makes 112, so the two
  // halves of this test lie on either side of the limit.
  for (int32_t i = 0; i < 6; ++i) SpacerLine(list);
  EXPECT_EQ(list->Line(5)->Height(), 16);
  EXPECT_FALSE(list->HasScrollBar()) << "96 pixels of lines in 100";
  EXPECT_EQ(Pos(list->Content), (TPoint{0, 0}));
  TPoint client;
  list->GetClientSize(client);
  EXPECT_EQ(client.X, 300);

  SpacerLine(list);
  ASSERT_TRUE(list->HasScrollBar()) << "112 pixels of lines in 100";
  // The bar's width is read from the control and not written as a number, so the sums below hold
  // for whatever width the bar takes.
  const int32_t bar = list->ScrollBar->Width();
  EXPECT_GT(bar, 0);
  list->GetClientSize(client);
  EXPECT_EQ(client.X, 300 - bar);
  EXPECT_EQ(list->Content->Width(), 300 - bar);
  EXPECT_EQ(list->Content->Height(), 112);
  EXPECT_EQ(Pos(list->ScrollBar), (TPoint{300 - bar, 0}));
  // From the narrowed client width come off 12 pixels of line indent and 3 pixels of margin on
  // each side of the cell. The check fails if the bar appears but the existing lines keep their
  // old width.
  EXPECT_EQ(list->Line(0)->Prop(0)->Width(), 300 - bar - 12 - 6) << "cells follow the narrower width";

  list->DeleteLines(6, 6);
  EXPECT_FALSE(list->HasScrollBar()) << "back to 96 pixels";
  // Set while the list still fits. The two lines that follow bring it to eight lines, 128 pixels,
  // which would otherwise call for a bar.
  list->NoScroll = true;
  SpacerLine(list);
  SpacerLine(list);
  EXPECT_FALSE(list->HasScrollBar()) << "no-scroll lists never show one";
}

TEST_F(OptionsList, WheelScrollsByThirtyTwoPixelsAndStopsAtTheEnd) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 100);
  for (int32_t i = 0; i < 10; ++i) SpacerLine(list);  // 160 pixels: 60 to scroll
  ASSERT_TRUE(list->HasScrollBar());
  struct Case {
    const char* Name;
    int32_t Steps;
    int32_t Offset;
  };
  // The rows build on each other. From 0 one step down gives 32; the next would give 64 but is
  // held at 60, the 160 pixels of content less the 100 visible. One step up gives 60 - 32 = 28,
  // and two more would give -36, which is held at 0.
  const Case cases[] = {
      {"one step down", -1, 32}, {"down past the end", -1, 60}, {"again at the end", -3, 60},
      {"one step up", 1, 28},    {"up past the top", 2, 0},
  };
  for (const Case& c : cases) {
    Wheel(list, c.Steps);
    EXPECT_EQ(list->ScrollOffset(), c.Offset) << c.Name;
    // The bar's position is the offset as a fraction of the scrollable 60 pixels, not of the
    // content's 160, so it reads exactly 1 at the end.
    EXPECT_FLOAT_EQ(list->ScrollBar->Position, static_cast<float>(c.Offset) / 60) << c.Name;
  }
  // The opposite direction: half of the 60 scrollable pixels is 30. The page size is passed back
  // unchanged so that only the position differs.
  list->ScrollBar->SetParams(0.5f, list->ScrollBar->PageSize);
  EXPECT_EQ(list->ScrollOffset(), 30) << "the bar moves the content";
}

TEST_F(OptionsList, CellsSitInTheColumnsOfTheirLineFormat) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  TOptionsLine* line = list->AddLine(0);
  TOptionsProp* first = line->AddProp(AllocTextProp, u"Name", {});
  TOptionsProp* second = line->AddProp(AllocTextProp, u"Other", {});
  // X is 12 pixels of line indent plus the cell's left margin of 3. The width loses the same
  // indent and both side margins: 300 - 12 - 6 = 282.
  EXPECT_EQ(Pos(first).X, 12 + 3);
  EXPECT_EQ(first->Width(), 300 - 12 - 6);
  EXPECT_EQ(second->Width(), 0) << "format 0 has a single column";

  // Asking for a format beyond the present ones creates it, together with the ones before it, so
  // index 3 gives four formats. A negative index yields null and creates nothing.
  TOptionsLineFormat* format = list->GetLineFormat(3);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(list->Formats.size(), 4u);
  EXPECT_EQ(list->GetLineFormat(-1), nullptr);
  // The third column is deliberately left of the second, because only columns out of order show
  // what Clamp does.
  format->AddColumn(0);
  format->AddColumn(200);
  format->AddColumn(150);
  TOptionsLine* three = list->AddLine(3);
  struct Case {
    bool Clamp;
    int32_t Column;
    int32_t X;
  };
  // With Clamp, column 1 is held to the start of column 2, so 200 becomes 150; without it the 200
  // stands. An index past the last column gives the line's right edge, 300, which is why the
  // column after the last one needs no entry of its own.
  const Case cases[] = {
      {true, 0, 0}, {true, 1, 150}, {true, 2, 150}, {true, 3, 300}, {false, 1, 200}, {false, 2, 150}, {false, 5, 300},
  };
  for (const Case& c : cases) {
    format->Clamp = c.Clamp;
    EXPECT_EQ(three->GetColumnX(c.Column), c.X) << "clamp " << c.Clamp << " column " << c.Column;
  }
  list->GetLineFormat(9);
  // Ten formats are needed for index 9, and doubling takes the count from 4 to 8 to 16. The size
  // of Formats is therefore no count of the formats that were asked for.
  EXPECT_EQ(list->Formats.size(), 16u) << "formats grow by doubling";

  // Margins frame the line area: the lines still span the list, their cells move in.
  list->MarginLeft = list->MarginTop = list->MarginRight = list->MarginBottom = 15;
  // The margins are assigned directly, so the layout is run by hand before any position is read.
  list->UpdateLayout(0);
  TPoint client;
  list->GetClientSize(client);
  EXPECT_EQ(client.X, 270);
  // Content moves right by the left margin of 15, and the line moves back by the same 15, so it
  // still begins at the list's edge and keeps the full 300 pixels. The cells make up for it by
  // adding 15 to their X, and their width starts from the client's 300 - 15 - 15 = 270.
  EXPECT_EQ(Pos(line), (TPoint{-15, 15}));
  EXPECT_EQ(Pos(list->Content).X, 15);
  EXPECT_EQ(Pos(first).X, 15 + 12 + 3);
  EXPECT_EQ(first->Width(), 270 - 12 - 6);
  EXPECT_EQ(line->Width(), 300);
}

TEST_F(OptionsList, ACheckedRadioUnchecksItsSectionAcrossLines) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  list->NewSection();
  // The cast relies on AllocRadioProp creating a TRadioProp; it is unchecked at run time, so the
  // two must change together.
  auto radio = [&](TOptionsLine* line) { return static_cast<test::TRadioProp*>(line->AddProp(AllocRadioProp, {}, {})); };
  test::TRadioProp* a = radio(list->AddLine(0));
  test::TRadioProp* b = radio(list->AddLine(0));
  // LastLine puts this cell beside b, so the section a, b, c covers both a neighbour on the same
  // line and a cell on another line.
  test::TRadioProp* c = radio(list->LastLine());
  list->NewSection();
  test::TRadioProp* other = radio(list->AddLine(0));
  EXPECT_EQ(a->Section, c->Section);
  EXPECT_NE(a->Section, other->Section);
  // The other section is checked first, so each later check in the first section has a chance to
  // clear it by mistake. Its state is read only at the end for that reason.
  other->Radio()->SetChecked(true);
  a->Radio()->SetChecked(true);
  b->Radio()->SetChecked(true);
  EXPECT_FALSE(a->Radio()->Checked) << "same section, other line";
  c->Radio()->SetChecked(true);
  EXPECT_FALSE(a->Radio()->Checked);
  EXPECT_FALSE(b->Radio()->Checked) << "same section, same line";
  EXPECT_TRUE(c->Radio()->Checked);
  EXPECT_TRUE(other->Radio()->Checked) << "another section keeps its choice";
}

TEST_F(OptionsList, SectionHeadersShowTheTitleWithARuleBesideIt) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  // The counter is compared by difference: a header opens a new section by itself, without a call
  // to NewSection, and its line belongs to that new section.
  const uint32_t before = list->SectionCounter;
  TOptionsLine* line = list->AddSectionHeader(u"&Playback", 0);
  EXPECT_EQ(line->Section, before + 1);
  TOptionsProp* header = line->Prop(0);
  std::u16string title;
  header->GetCaption(title);
  EXPECT_EQ(title, u"Playback");
  EXPECT_FALSE(header->HasValue());
  EXPECT_EQ(header->Caption->Font.TextColor, MakeRGB24(37, 103, 170));
  EXPECT_EQ(header->MarginTop, 13);
  EXPECT_EQ(header->MarginBottom, 13);
  ASSERT_NE(header->Secondary, nullptr);
  auto* rule = static_cast<TFramePanel*>(header->Secondary);
  EXPECT_EQ(rule->GetColor(), RGBAToColor32(213, 223, 229, 255));
  EXPECT_EQ(rule->Height(), 1);
  const int32_t titleWidth = header->Control()->Width();
  EXPECT_GT(titleWidth, 0);
  EXPECT_EQ(titleWidth, header->Caption->GetPreferredWidth());
  // The rule's X is measured inside the header cell. It begins 6 pixels after the title and takes
  // up the remaining width, so a longer title shortens the rule.
  EXPECT_EQ(Pos(rule).X, titleWidth + 6) << "after the title and the cell's side margins";
  EXPECT_EQ(Pos(rule).X + rule->Width(), header->Width()) << "to the cell's right edge";
  // The 26 pixels are the header's top and bottom margins of 13 each, which count towards the
  // line's height but not the cell's.
  EXPECT_EQ(line->Height(), header->Height() + 26);

  // The line has no cell until the next AddLine closes it, so the second call is what this check
  // depends on. Without the spacer the line would have no cell to give it a height.
  TOptionsLine* empty = list->AddLine(0);
  list->AddLine(0);
  EXPECT_EQ(empty->PropCount(), 1) << "a line left without cells is closed with a spacer";
  EXPECT_EQ(empty->Height(), 16);
}

TEST_F(OptionsList, LinkCaptionsLetTheMousePassUntilActivated) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  TOptionsProp* link = list->AddLine(0)->AddProp(AllocLinkCaptionProp, u"&More options", {});
  ASSERT_NE(link->Caption, nullptr);
  EXPECT_EQ(link->Control(), link->Caption) << "the caption is the value control";
  EXPECT_EQ(link->Caption->Text, u"More options");
  // The helper hangs on the caption as a tag and drives MouseTransparent through its inactive
  // state; the caption is never told directly.
  THyperlinkHelper* helper = link->Caption->FindTag<THyperlinkHelper>();
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->Inactive());
  EXPECT_TRUE(link->Caption->MouseTransparent);
  helper->SetInactive(false);
  EXPECT_FALSE(link->Caption->MouseTransparent);
}

TEST_F(OptionsList, ValueListsStoreTheIndexOfAKnownItem) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  auto* cell = static_cast<test::TTextProp*>(list->AddLine(0)->AddProp(AllocTextProp, {}, {}));
  cell->SetValueList(u"Low,Medium,High");
  struct Case {
    std::u16string Given;
    std::u16string Stored;
    std::u16string Read;
  };
  // Texts are matched without regard to case and stored as a zero-based index, then read back in
  // the list's own spelling: "medium" is stored as "1" and read as "Medium". A text that matches
  // no item is stored as given, and reading turns it into an item only if it is a valid index.
  // Hence "0" reads "Low", while "7" and "-1" come back unchanged.
  const Case cases[] = {
      {u"medium", u"1", u"Medium"}, {u"HIGH", u"2", u"High"}, {u"Ultra", u"Ultra", u"Ultra"},
      {u"0", u"0", u"Low"},         {u"7", u"7", u"7"},        {u"-1", u"-1", u"-1"},
  };
  for (const Case& c : cases) {
    cell->SetValueText(c.Given);
    EXPECT_EQ(cell->Value, c.Stored) << std::string(c.Given.begin(), c.Given.end());
    EXPECT_EQ(cell->GetValueText(), c.Read) << std::string(c.Given.begin(), c.Given.end());
  }
  // An empty list ends the translation, so 42 is stored and read as a plain number. Text that is
  // no number then reads as 0, not as an error.
  cell->SetValueList(u"");
  cell->SetValueInt(42);
  EXPECT_EQ(cell->GetValueInt(), 42);
  cell->SetValueText(u"many");
  EXPECT_EQ(cell->GetValueInt(), 0);
}

TEST_F(OptionsList, SetupStripsAmpersandsAndNamesBindCells) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  TOptionsLine* line = list->AddLine(0);
  // A single ampersand is dropped and a doubled one becomes one, so "&Save && close" shows as
  // "Save & close". The third argument becomes the cell's value.
  TOptionsProp* cell = line->AddProp(AllocTextProp, u"&Save && close", u"x");
  std::u16string caption;
  cell->GetCaption(caption);
  EXPECT_EQ(caption, u"Save & close");
  EXPECT_EQ(cell->GetValueText(), u"x");
  SetControlName(cell, u":Main:autosave:1");
  EXPECT_EQ(cell->Name, ":Main:autosave:1");
  cell->SetControlName(u"SaveCaption");
  // The lookup returns the value control inside the cell, not the cell itself.
  EXPECT_EQ(list->FindControl(u"SaveCaption"), cell->Control());
  EXPECT_EQ(line->GetPropControl(0), cell->Control());
  EXPECT_EQ(line->GetPropControl(1), nullptr);
  EXPECT_EQ(PropControl(nullptr), nullptr);
  // With one cell in the line, 5 and -1 are both out of range. Each call returns null and leaves
  // the count at one, so a caller must test the result before using it.
  EXPECT_EQ(line->InsertPropAt(5, AllocTextProp, {}, {}), nullptr);
  EXPECT_EQ(line->InsertPropAt(-1, AllocTextProp, {}, {}), nullptr);
  EXPECT_EQ(line->PropCount(), 1);
  EXPECT_FALSE(cell->Control()->TakesWheel) << "value controls leave the wheel to the list";
  // The default still reads true after the cell was made, so the false above belongs to the cell's
  // control and does not spread to controls created later.
  EXPECT_TRUE(TFrameControl::DefaultTakesWheel());
}

TEST_F(OptionsList, ForEachPropVisitsCellsInOrderUntilStopped) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  list->AddSectionHeader(u"General", 0);
  TOptionsProp* a = list->AddLine(0)->AddProp(AllocTextProp, {}, u"a");
  TOptionsProp* b = list->LastLine()->AddProp(AllocTextProp, {}, u"b");
  TOptionsProp* c = list->AddLine(0)->AddProp(AllocTextProp, {}, u"c");
  std::vector<TOptionsProp*> seen;
  // True as the first argument skips cells whose HasValue is false, which here is the section
  // header; false visits it as well. The return value tells whether the walk ran to its end.
  EXPECT_TRUE(list->ForEachProp(true, [&](TOptionsProp* p, bool&) { seen.push_back(p); }));
  EXPECT_EQ(seen, (std::vector<TOptionsProp*>{a, b, c}));
  seen.clear();
  EXPECT_TRUE(list->ForEachProp(false, [&](TOptionsProp* p, bool&) { seen.push_back(p); }));
  EXPECT_EQ(seen.size(), 4u) << "the header too";
  seen.clear();
  EXPECT_FALSE(list->ForEachProp(true, [&](TOptionsProp* p, bool& stop) {
    seen.push_back(p);
    // The flag is looked at after the callback returns, so b itself is still visited: a and b make
    // two, and c is never reached. A null callback also returns false.
    stop = p == b;
  }));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(list->ForEachProp(true, nullptr));
}

TEST_F(OptionsList, DeleteLinesKeepsIndexesAndSectionsInStep) {
  TStandaloneTree tree(400, 300);
  struct Case {
    const char* Name;
    int32_t First, Last;
    std::vector<uint32_t> Sections;  // of the lines left
    uint32_t Counter;
  };
  // Lines 0..5 in sections 1, 1, 2, 2, 3, 3; the counter at 4.
  const Case cases[] = {
      {"last before first", 5, 2, {1, 1, 2, 2, 3, 3}, 4},
      {"first past the end", 6, 9, {1, 1, 2, 2, 3, 3}, 4},
      {"middle lines: the last moved line's section", 1, 2, {1, 2, 3, 3}, 3},
      {"the tail: the last deleted line's section", 3, 99, {1, 1, 2}, 3},
      {"head lines", 0, 3, {3, 3}, 3},
      {"negative first counts from 0", -4, 0, {1, 2, 2, 3, 3}, 3},
  };
  for (const Case& c : cases) {
    // Each row gets a new list, because sections 1 to 3 come out only if the counter starts from
    // zero; the list is freed at the end of the row.
    TFrameOptionsList* list = List(tree, 300, 200);
    for (int32_t s = 0; s < 3; ++s) {
      list->NewSection();
      SpacerLine(list);
      SpacerLine(list);
    }
    list->NewSection();
    list->DeleteLines(c.First, c.Last);
    std::vector<uint32_t> sections;
    int32_t y = 0;
    for (int32_t i = 0; i < list->LineCount(); ++i) {
      // Stored indexes and Y positions are checked against a running count, which would expose a
      // gap or a stale index behind the deleted range.
      EXPECT_EQ(list->Line(i)->Index, i) << c.Name;
      EXPECT_EQ(Pos(list->Line(i)).Y, y) << c.Name << " line " << i;
      y += list->Line(i)->Height();
      sections.push_back(list->Line(i)->Section);
    }
    EXPECT_EQ(sections, c.Sections) << c.Name;
    EXPECT_EQ(list->SectionCounter, c.Counter) << c.Name;
    list->Free();
  }
}

TEST_F(OptionsList, AnimatedLinesChangeOneAfterAnother) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 200);
  for (int32_t i = 0; i < 4; ++i) SpacerLine(list);
  // Time moves only through the fixture's clock, and the notifier is then ticked by hand, so the
  // steps are exact. If the root has no such notifier, only the clock advances.
  auto tick = [&](uint32_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree.Root->RefreshNotifier())) n->Tick();
  };
  auto visible = [&] {
    std::string s;
    for (int32_t i = 0; i < list->LineCount(); ++i) s += list->Line(i)->IsVisible() ? '1' : '0';
    return s;
  };
  AnimateLinesVisible(list, 0, 3, false, 400);
  tick(100);
  EXPECT_EQ(visible(), "1111") << "not past line 0's delay yet";
  tick(1);
  EXPECT_EQ(visible(), "0111");
  EXPECT_EQ(Pos(list->Line(1)).Y, 0) << "the list closes up";
  tick(100);
  EXPECT_EQ(visible(), "0011");
  tick(200);
  EXPECT_EQ(visible(), "0000");

  AnimateLinesVisible(list, 0, 3, true, 400);
  tick(101);
  EXPECT_EQ(visible(), "0001") << "showing starts at the bottom";
  tick(300);
  EXPECT_EQ(visible(), "1111");
  EXPECT_EQ(Pos(list->Line(3)).Y, 48);

  AnimateLinesVisible(list, 1, 2, false, 0);
  EXPECT_EQ(visible(), "1001") << "no duration: at once";
}

TEST_F(OptionsList, ScrollsTheFocusedLineAndRectanglesIntoView) {
  TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = List(tree, 300, 100);
  for (int32_t i = 0; i < 20; ++i) SpacerLine(list);  // 320 pixels
  ASSERT_TRUE(list->HasScrollBar());
  struct Case {
    const char* Name;
    TRect Rect;
    int32_t Offset;
  };
  // Each row starts from the offset before it. A bottom edge at 170 in a list 100 high gives 70;
  // the rectangle from 80 to 100 then lies inside 70 to 170 and moves nothing; a top edge at 20
  // gives 20. The empty rectangle at 300 is ignored although it is out of view.
  const Case cases[] = {
      {"below: bottom edge at the list's bottom", {0, 150, 10, 170}, 70},
      {"already visible", {0, 80, 10, 100}, 70},
      {"above: top edge at the list's top", {0, 20, 10, 30}, 20},
      {"empty", {0, 300, 10, 300}, 20},
  };
  for (const Case& c : cases) {
    list->ScrollRectIntoView(c.Rect);
    EXPECT_EQ(list->ScrollOffset(), c.Offset) << c.Name;
  }
  list->Line(15)->SetTabStop(true);
  list->Content->SetFocusedChild(list->Line(15));
  EXPECT_EQ(list->FocusedLine(), list->Line(15));
  EXPECT_EQ(list->ScrollOffset(), 16 * 16 - 100) << "focusing a line scrolls it in";
  list->ScrollControlIntoView(list->Line(2)->Prop(0));
  EXPECT_EQ(list->ScrollOffset(), 2 * 16 + 4);

  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kMouseDown;
  m->Button = kButtonLeft;
  list->Content->MouseEvent(m.Get());
  EXPECT_EQ(list->FocusedLine(), nullptr) << "a click on the list clears the focused line";
}

}  // namespace
}  // namespace slm
