// The layout texts of custom transitions and the controls the transition editor edits a button
// table with. The icons come from the program's compiled-in strips, whose cells are checked
// against the PNG files ImageMagick reads.
#include "editor/styles/transitions/slmEffectPresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

namespace p = platform;

// Texts under test are UTF-16. Turning them into UTF-8 lets them be compared with plain string
// literals and printed readably when an expectation fails.
std::string PresetUtf8(const std::u16string& text) { return WideToUTF8(text); }

// Joins the cells' digits into one string, so {1, 2, 0, 1} becomes "1201", the form the layout
// text itself uses. It holds only for values 0 to 9; a larger one would give some other character.
std::string Digits(const std::vector<uint8_t>& used) {
  std::string s;
  for (uint8_t d : used) s += static_cast<char>('0' + d);
  return s;
}

// Gives the braces a type, so that the case tables below can spell a vector of icon numbers in
// place.
std::vector<int32_t> Icons(std::initializer_list<int32_t> list) { return list; }

// Each text is read once and compared in four parts. Cells count row by row, so in a 2 x 2 table
// index 1 is the right cell of the first row and index 2 the left cell of the second. The number
// 16 stands for a cell without an icon.
TEST(ButtonTableText, CellsReadAsTheUserLaidThemOut) {
  struct Case {
    const char16_t* Text;
    int32_t Columns, Rows;
    const char* Used;
    std::vector<int32_t> Icons;
  };
  // Icon fields are split at each "-", and an empty field is a cell without icon. So "-1--3" gives
  // an empty field, 1, an empty field and 3, read as 16, 1, 16, 3. "3--" has three fields for four
  // cells, and the missing fourth becomes 16 as well.
  const Case cases[] = {
      // The "all" button keeps no icon of its own; a cell without digit has no button.
      {u"type:buttons;col:2;row:2;used:1201;icons:3--", 2, 2, "1201", Icons({3, 16, 16, 16})},
      // Fields in any order, other keys ignored, an empty last field allowed.
      {u"icons:-1--3;used:0101;row:2;col:2;name:x;", 2, 2, "0101", Icons({16, 1, 16, 3})},
      // Missing sides read as 1; missing digits as 0; a letter or a number past the strip as none.
      {u"type:buttons;used:1", 1, 1, "1", Icons({16})},
      {u"type:buttons;col:3;used:1;icons:a-99-5", 3, 1, "100", Icons({16, 16, 5})},
      // A column count beyond the editor's spin range is taken as read.
      {u"col:7;row:1;used:1111111", 7, 1, "1111111", Icons({16, 16, 16, 16, 16, 16, 16})},
      // No number: 1; a huge one is held to what a grid can be.
      {u"col:x;row:1;used:1", 1, 1, "1", Icons({16})},
  };
  for (const Case& c : cases) {
    const TButtonTableCells cells = ReadButtonTableCells(c.Text);
    EXPECT_EQ(cells.Columns, c.Columns) << PresetUtf8(c.Text);
    EXPECT_EQ(cells.Rows, c.Rows) << PresetUtf8(c.Text);
    EXPECT_EQ(Digits(cells.Used), c.Used) << PresetUtf8(c.Text);
    EXPECT_EQ(cells.Icons, c.Icons) << PresetUtf8(c.Text);
  }
  // A million by a million cells would not fit a 32-bit product, so the sides have to be held
  // before the cells are allocated. The size of Used is the product of both held sides, which
  // checks the rows too.
  const TButtonTableCells huge = ReadButtonTableCells(u"col:1000000;row:1000000;used:1");
  EXPECT_EQ(huge.Columns, kMaxTableSide);
  EXPECT_EQ(huge.Used.size(), static_cast<size_t>(kMaxTableSide * kMaxTableSide));
}

// The writer's output has a fixed shape that the reader must accept again: type, columns, rows,
// digits and icons in this order, each closed by ";". Saved layouts depend on the two staying in
// step.
TEST(ButtonTableText, WritesEveryCellAndRoundTrips) {
  // The 2 x 2 table: icon 3, the "all" button, no button, a variant without icon.
  const TButtonTableCells cells = ReadButtonTableCells(u"type:buttons;col:2;row:2;used:1201;icons:3");
  // Four cells need three separators, hence "3---" although the text read had only "icons:3". The
  // "all" cell at index 1 was read with 16, not 17, and so is written as an empty field.
  EXPECT_EQ(PresetUtf8(ButtonTableText(cells)), "type:buttons;col:2;row:2;used:1201;icons:3---;");
  EXPECT_EQ(PresetUtf8(ButtonTableText(ReadButtonTableCells(ButtonTableText(cells)))), PresetUtf8(ButtonTableText(cells)));
  // Every built-in preset comes back as it stands with the final ";".
  for (const char16_t* preset : kButtonTablePresets)
    EXPECT_EQ(PresetUtf8(ButtonTableText(ReadButtonTableCells(preset))), PresetUtf8(preset) + ";") << PresetUtf8(preset);
  // Splitting these icons gives nine fields for nine cells: empty, 1, empty, 3, 17, 4, empty, 6,
  // empty. Here the middle cell, whose digit is 2, does carry the number 17 in the text, and the
  // round trip above shows that it is kept.
  EXPECT_EQ(PresetUtf8(kButtonTablePresets[1]), "type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-");
}

// This check is stricter than the reader. A text passes with the type "buttons" in any letter
// case, both sides above zero and at least one digit 1 among its cells.
TEST(ButtonTableText, OnlyTablesWithAVariantButtonArePresets) {
  struct Case {
    const char16_t* Text;
    bool Valid;
  };
  // "used:2222" fails because it has "all" buttons only. A text without "col" fails here, although
  // ReadButtonTableCells reads a missing side as 1, so a successful read does not show that a text
  // is a table.
  const Case cases[] = {
      {u"type:buttons;col:2;row:1;used:12", true},
      {u"TYPE:Buttons;col:2;row:1;used:12", true},
      {u"type:buttons;col:2;row:2;used:2222", false},
      {u"type:buttons;col:0;row:2;used:11", false},
      {u"type:buttons;row:2;used:11", false},
      {u"type:buttons;col:1;row:-1;used:11", false},
      {u"type:list;col:1;row:1;used:1", false},
      {u"col:1;row:1;used:1", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsButtonTableText(c.Text), c.Valid) << PresetUtf8(c.Text);
  for (const char16_t* preset : kButtonTablePresets) EXPECT_TRUE(IsButtonTableText(preset)) << PresetUtf8(preset);
}

TEST(ListLayoutText, EmptyCaptionsShowTheDefaultCaption) {
  // Nothing after "items:" means no entries at all. It must not turn into one empty entry, which
  // would then be shown with the default caption.
  EXPECT_TRUE(ReadListCaptions(u"type:list;items:", true).empty());
  const std::vector<std::u16string> read = ReadListCaptions(u"type:list;items:A||C", true);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(PresetUtf8(read[0]), "A");
  EXPECT_EQ(PresetUtf8(read[1]), "transition?");
  EXPECT_EQ(PresetUtf8(read[2]), "C");
  // With false the gap stays empty, so a caller can tell an entry without caption from one that
  // really has the default text.
  EXPECT_EQ(PresetUtf8(ReadListCaptions(u"type:list;items:A||C", false)[1]), "");
  // The empty entry is written as "||", which keeps C at the third place. Unlike a button table, a
  // list gets no closing ";".
  EXPECT_EQ(PresetUtf8(ListLayoutText({u"A", u"", u"C"})), "type:list;items:A||C");
  EXPECT_EQ(PresetUtf8(ListLayoutText({})), "type:list;items:");
}

// --- pictures -----------------------------------------------------------------------------------

TEST(EffectIcons, StripsHaveTheirSizesAndCellsMatchTheirFiles) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  for (int32_t level = 0; level < kEffectIconLevels; ++level) {
    const int32_t edge = EffectIconEdge(level);
    auto strip = TRef<TImage>::Adopt(LoadEffectIconStrip(TEffectIconStrip::Directions, level));
    // A missing strip ends the test here, since the size checks below go through the pointer.
    ASSERT_NE(strip.Get(), nullptr) << "level " << level;
    EXPECT_EQ(strip->Width(), 8 * edge);
    EXPECT_EQ(strip->Height(), 3 * edge);
    for (TEffectIconStrip kind : {TEffectIconStrip::Turn, TEffectIconStrip::Pivot, TEffectIconStrip::Shape}) {
      int32_t columns = 0, rows = 0;
      // The grid is asked for instead of being written down here, so this checks that the reported
      // columns and rows fit the picture that is really loaded, at each level.
      EffectIconStripGrid(kind, columns, rows);
      auto other = TRef<TImage>::Adopt(LoadEffectIconStrip(kind, level));
      ASSERT_NE(other.Get(), nullptr);
      EXPECT_EQ(other->Width(), columns * edge);
      EXPECT_EQ(other->Height(), rows * edge);
    }
  }
  // The "all" mark cut from the 100 % strip equals ImageMagick's crop of the same file.
  auto strip = TRef<TImage>::Adopt(LoadEffectIconStrip(TEffectIconStrip::Directions, 0));
  // With 20-pixel cells the crop at 20,40 below is column 1 of row 2. In a grid of eight columns
  // that is icon 2 * 8 + 1 = 17, the number used for the "all" mark elsewhere in these tests.
  auto mark = TRef<TImage>::Adopt(CutStripIcon(strip.Get(), 8, 3, kTableAllIcon));
  ASSERT_NE(mark.Get(), nullptr);
  EXPECT_EQ(mark->Width(), 20);
  const std::string file = std::string(SLM_SOURCE_DIR) + "/data/builtin/transitions/TrDirections20.png";
  bool ok = false;
  // "+repage" drops the offset the crop leaves behind, and "RGBA:-" sends bare bytes to the
  // output: four for each pixel, without header.
  const std::string rgba = test::RunOutput({"convert", file, "-crop", "20x20+20+40", "+repage", "-depth", "8", "RGBA:-"}, &ok);
  ASSERT_TRUE(ok);
  // 20 * 20 * 4 = 1600 bytes. The loop below reads them through a plain pointer, so a short answer
  // has to stop the test here.
  ASSERT_EQ(rgba.size(), 20u * 20u * 4u);
  TDirectBitmap* cut = GetImageDirectBitmap(mark.Get());
  ASSERT_NE(cut, nullptr);
  // Differences are counted and reported once instead of up to 400 times.
  int32_t differing = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      // The bitmap holds a pixel as one number with alpha in the top byte, then red, green and
      // blue, while ImageMagick writes the bytes in the order red, green, blue, alpha. That is why
      // q[0] is compared with the bits from 16 up.
      const uint32_t pixel = cut->Row32(y)[x];
      const auto* q = reinterpret_cast<const uint8_t*>(rgba.data()) + (y * 20 + x) * 4;
      // Two fully transparent pixels count as equal whatever colour lies under them, since it
      // cannot be seen.
      if (q[3] == 0 && (pixel >> 24) == 0) continue;
      if ((pixel >> 24) != q[3] || ((pixel >> 16) & 0xFF) != q[0] || ((pixel >> 8) & 0xFF) != q[1] || (pixel & 0xFF) != q[2])
        ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Eight by three cells are numbered 0 to 23, so 24 is the first number past the strip. It gives
  // null, as a missing strip does.
  EXPECT_EQ(CutStripIcon(strip.Get(), 8, 3, 24), nullptr);
  EXPECT_EQ(CutStripIcon(nullptr, 8, 3, 0), nullptr);
  // The loop relies on the tool constants being consecutive from kEffectToolAdd to kEffectToolUp.
  for (int32_t tool = kEffectToolAdd; tool <= kEffectToolUp; ++tool)
    for (int32_t size : {16, 20, 24, 32}) {
      auto image = TRef<TImage>::Adopt(LoadEffectToolImage(tool, size));
      ASSERT_NE(image.Get(), nullptr) << tool << " at " << size;
      EXPECT_EQ(image->Width(), size);
    }
  // 18 is not one of the four sizes. The loader answers null and does not scale a neighbouring
  // size, so callers have to ask for a size that exists.
  EXPECT_EQ(LoadEffectToolImage(kEffectToolAdd, 18), nullptr);
}

// --- controls -----------------------------------------------------------------------------------

class PresetControlsTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 600, 500});
    root = form->RootControl();
    form->Show();
  }
  void TearDown() override {
    // The form goes first, then the controls whose freeing was put off, and the base class last,
    // because the controls still need what it set up. The check covers a SetUp that ended before
    // the form was made.
    if (form) form->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  TWinForm* form = nullptr;
  // Belongs to the form and is not freed on its own.
  TWinRootControl* root = nullptr;
};

TEST_F(PresetControlsTest, BuildingATableSetsUpEveryCellForTheEditor) {
  TFrameButtonTable* table = CreateFrameButtonTable(root->CreateChildFrame());
  const TButtonTableCells cells = ReadButtonTableCells(u"type:buttons;col:2;row:2;used:1201;icons:3");
  auto strip = TRef<TImage>::Adopt(LoadDirectionStrip(1.0));
  // The "all" cell is known by the digit 2 in the used text, not by its icon number: the vector
  // holds 16 for it.
  ASSERT_TRUE(BuildButtonTable(table, cells.Columns, cells.Rows, cells.Icons, u"1201", strip.Get()));
  struct Case {
    int32_t Column, Row;
    bool Enabled;
    const char* Name;
    bool Picture;
  };
  // Cell 1,0 has the digit 2 and is therefore named "17" and shows the mark. Cell 0,1 has the
  // digit 0 and is disabled. Cell 1,1 is a variant without icon: enabled, named "16", without a
  // picture.
  const Case cases[] = {{0, 0, true, "3", true}, {1, 0, true, "17", true}, {0, 1, false, "16", false}, {1, 1, true, "16", false}};
  for (const Case& c : cases) {
    TFrameButton* button = table->GetButtonAt(c.Column, c.Row);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->IsEnabled(), c.Enabled) << c.Column << "," << c.Row;
    // The name of a button holds its icon number as text, which is how the number of a cell can be
    // read back from the table.
    EXPECT_EQ(button->Name, c.Name) << c.Column << "," << c.Row;
    bool picture = false;
    // A picture is a child of the caption named "FrameImage". All children are looked at, so its
    // place among them does not matter.
    for (TFrameControl* child = button->Caption()->FirstChild(); child; child = child->NextSibling())
      picture |= child->Name == "FrameImage";
    EXPECT_EQ(picture, c.Picture) << c.Column << "," << c.Row;
  }
  // A smaller table drops the cells it no longer has.
  BuildButtonTable(table, 1, 1, {5}, u"1", strip.Get());
  EXPECT_EQ(table->ButtonCount(), 1);
  EXPECT_EQ(table->GetButton(0)->Name, "5");
}

TEST_F(PresetControlsTest, PresetsComeWithTheButtonAndRefuseDuplicatesAndNonTables) {
  TFrameButton* button = AllocFrameButton(root->CreateChildFrame(), nullptr);
  auto* helper = New<TPresetHelper>();
  // The tag list takes the helper over, so the test does not free it.
  button->TagList()->Add(helper);
  // Preset 2 is a valid table, so the refusal can only come from the missing button. Bind has to
  // come first, and it also brings the built-in presets.
  EXPECT_FALSE(helper->AddPreset(0, kButtonTablePresets[2], false)) << "no button yet";
  helper->Bind(button);
  ASSERT_EQ(helper->GetCount(), kButtonTablePresetCount);
  for (int32_t i = 0; i < kButtonTablePresetCount; ++i)
    EXPECT_EQ(PresetUtf8(helper->GetPreset(i)->Text()), PresetUtf8(kButtonTablePresets[i]));
  // Preset 0 in other letters, a table without variant button, a list.
  EXPECT_FALSE(helper->AddPreset(9, u"TYPE:BUTTONS;COL:3;ROW:3;USED:111121111;ICONS:0-1-2-3-17-4-5-6-7", true));
  EXPECT_FALSE(helper->AddPreset(9, u"type:buttons;col:2;row:1;used:22", true));
  EXPECT_FALSE(helper->AddPreset(9, u"type:list;items:a|b", true));
  EXPECT_EQ(helper->GetCount(), kButtonTablePresetCount);
  const std::u16string own = u"type:buttons;col:2;row:1;used:11;icons:3-4;";
  // A position past the end is accepted and appends: 99 lands right behind the built-in presets,
  // as the search below shows. The last argument makes the preset removable.
  ASSERT_TRUE(helper->AddPreset(99, own, true));
  EXPECT_EQ(helper->FindPreset(u"TYPE:buttons;col:2;row:1;used:11;icons:3-4;"), kButtonTablePresetCount);
  TFramePresetControl* item = helper->GetPreset(kButtonTablePresetCount);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Removable());
  EXPECT_FALSE(helper->GetPreset(0)->Removable());
  // The miniature: two 20-pixel cells two pixels apart, two pixels inside its box.
  EXPECT_EQ(item->GetPreferredWidth(), 2 * 20 + 2 + 4);
  EXPECT_EQ(item->GetPreferredHeight(0), 20 + 4);

  // Choosing: the text, then the callback once.
  int32_t chosen = 0;
  helper->OnPresetChosen = [&](TPresetHelper* h) {
    ++chosen;
    EXPECT_EQ(PresetUtf8(h->ChosenText), PresetUtf8(kButtonTablePresets[3]));
  };
  helper->Popup();
  // Opening leaves no earlier choice behind, so an empty text means that nothing has been chosen
  // yet.
  EXPECT_TRUE(helper->ChosenText.empty());
  // Notifying the preset stands for the user's click on it. The helper sets ChosenText before it
  // calls back, and it is closed afterwards.
  helper->GetPreset(3)->Notify(kPresetChosen, helper->GetPreset(3));
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(helper->IsOpen());
  // The remove mark of the own preset takes it out; the built-in ones stay.
  item->RemoveMark()->Notify(kCtlClick, nullptr);
  EXPECT_EQ(helper->GetCount(), kButtonTablePresetCount);
  EXPECT_EQ(helper->FindPreset(own), -1);
  // The helper goes with the button's tag list.
  button->Free();
  FreeDeferredControls();
}

TEST_F(PresetControlsTest, CellPopupShowsTheCellsIconAndAnswersEachButton) {
  // The backend in use is kept and put back at the end, so that other tests find the clipboard as
  // it was.
  auto saved = p::SetClipboardTextBackend(nullptr);
  InstallClipboard();
  // The expectation that there is nothing to paste holds only with an empty clipboard.
  dynamic_cast<TClipboard*>(Clipbrd())->Clear();
  TFrameButtonTable* table = CreateFrameButtonTable(root->CreateChildFrame());
  auto strip = TRef<TImage>::Adopt(LoadDirectionStrip(1.0));
  // One cell of each kind: icon 4 with a variant, no button, and the "all" button.
  BuildButtonTable(table, 3, 1, {4, 16, 17}, u"102", strip.Get());
  auto* popup = New<TBtnIconComboHelper>(root);
  int32_t closed = 0;
  popup->OnClose = [&](TObject*) { ++closed; };
  // The popup offers the icons 0 to 15. The numbers 16 for none and 17 for all lie just behind
  // them and have buttons of their own.
  ASSERT_EQ(popup->Icons()->ButtonCount(), 16);
  EXPECT_EQ(popup->Icons()->Columns(), 8);

  struct Case {
    int32_t Cell;
    const char* Down;  // "icon", "remove" or "all"
  };
  for (const Case& c : {Case{0, "icon"}, Case{1, "remove"}, Case{2, "all"}}) {
    // The popup goes from cell to cell without being closed in between, so the marks of the cell
    // before must be taken back each time. Only one of the three buttons may be down.
    popup->Popup(table->GetButton(c.Cell));
    // Until a button answers, the code is kCellClosed. A caller reads it after closing to tell a
    // dismissed popup from an answer.
    EXPECT_EQ(popup->ChosenCode, kCellClosed);
    EXPECT_EQ(popup->Icons()->GetButton(4)->Down, std::string(c.Down) == "icon") << c.Cell;
    EXPECT_EQ(popup->RemoveButton()->Down, std::string(c.Down) == "remove") << c.Cell;
    EXPECT_EQ(popup->SelectAllButton()->Down, std::string(c.Down) == "all") << c.Cell;
    EXPECT_FALSE(popup->PasteButton()->IsEnabled()) << "nothing to paste";
  }
  // Each button's answer, and closing it.
  struct Answer {
    TFrameButton* Button;
    int32_t Code;
  };
  // The clipboard is still empty, so the Paste button is disabled when its turn comes. Notify
  // reaches its handler directly, and the code it answers can be checked all the same.
  const Answer answers[] = {{popup->SelectAllButton(), 17}, {popup->RemoveButton(), 16}, {popup->EditButton(), kCellEdit},
                            {popup->CopyButton(), kCellCopy}, {popup->PasteButton(), kCellPaste}};
  for (const Answer& a : answers) {
    popup->Popup(table->GetButton(0));
    // Taken after Popup, so that only what the click adds is counted.
    const int32_t before = closed;
    a.Button->Notify(kCtlClick, nullptr);
    EXPECT_EQ(popup->ChosenCode, a.Code);
    EXPECT_EQ(closed, before + 1) << "closed once for " << a.Code;
  }
  popup->Popup(table->GetButton(0));
  popup->Icons()->GetButton(9)->Notify(kCtlClick, nullptr);
  // For an icon the answer is its index in the grid, which is also its number in the layout text.
  EXPECT_EQ(popup->ChosenCode, 9);
  // A variant on the clipboard enables Paste.
  Clipbrd()->SetText(u"effsection\r\n[effect_x]\r\n");
  // Paste is enabled or disabled while the popup opens, so it has to be opened again to notice the
  // new text.
  popup->Popup(table->GetButton(0));
  EXPECT_TRUE(popup->PasteButton()->IsEnabled());
  popup->Free();
  UninstallClipboard();
  p::SetClipboardTextBackend(saved);
}

TEST_F(PresetControlsTest, HoveringEnablesAnEmptyCellUntilTheMouseLeaves) {
  TFrameButtonTable* table = CreateFrameButtonTable(root->CreateChildFrame());
  // The strip may be null. The buttons are then built without pictures, which is enough here.
  BuildButtonTable(table, 2, 1, {3, 16}, u"10", nullptr);
  TButtonTableMouseHelper* helper = AttachTableMouseHelper(table);
  EXPECT_EQ(AttachTableMouseHelper(table), helper) << "one helper per table";
  TFrameButton* empty = table->GetButton(1);
  ASSERT_FALSE(empty->IsEnabled());
  auto mouse = TRef<TMouseData>::Adopt(New<TMouseData>());
  mouse->Kind = kMouseMove;
  empty->Notify(kCtlMouse, mouse.Get());
  // The mouse enables the cell for as long as it is over it, so that a cell without button can be
  // clicked at all.
  EXPECT_TRUE(empty->IsEnabled());
  empty->Notify(kCtlMouseLeave, nullptr);
  EXPECT_FALSE(empty->IsEnabled());
  // A pressed one stays as it is.
  empty->Notify(kCtlMouse, mouse.Get());
  // A pressed cell is in use, for instance under an open popup. Disabling it when the mouse leaves
  // would take it away in the middle of that.
  empty->SetDown(true);
  empty->Notify(kCtlMouseLeave, nullptr);
  EXPECT_TRUE(empty->IsEnabled());
  // An enabled one is never disabled.
  TFrameButton* full = table->GetButton(0);
  full->Notify(kCtlMouse, mouse.Get());
  full->Notify(kCtlMouseLeave, nullptr);
  // Leaving disables only what hovering enabled before. A cell that was enabled from the start
  // must come through unchanged.
  EXPECT_TRUE(full->IsEnabled());
  // A grid of more buttons is followed after attaching again.
  BuildButtonTable(table, 3, 1, {3, 16, 16}, u"100", nullptr);
  // The third button did not exist at the first call. Attaching again is what makes the helper
  // follow it, so a caller does this after each rebuild that adds cells.
  AttachTableMouseHelper(table);
  table->GetButton(2)->Notify(kCtlMouse, mouse.Get());
  EXPECT_TRUE(table->GetButton(2)->IsEnabled());
}

TEST_F(PresetControlsTest, ListEntriesRenameInPlace) {
  TFrameListBox* box = CreateFrameListBox(root->Frame(), "listtransitions");
  box->SetBounds(TRect{0, 0, 300, 200});
  auto* item = New<TEffectListItem>(box->List, 0, u"{AAAA}", u"First");
  // The variant's name and the caption are two things: renaming changes only the caption.
  EXPECT_EQ(PresetUtf8(item->VariantName()), "{AAAA}");
  int32_t renamed = 0;
  item->OnRenamed = [&](TEffectListItem*) { ++renamed; };
  auto key = [&](uint16_t code) {
    test::SendKey(root, kKeyRecordDown, code);
  };
  struct Case {
    const char16_t* Typed;
    uint16_t Key;
    const char* Caption;
  };
  // The cases build on each other. "Second" is taken, then stays through the empty text and
  // through Escape, until "Fourth" replaces it. The key 0 stands for leaving the edit without a
  // key.
  const Case cases[] = {{u"Second", p::VK_RETURN, "Second"},
                        {u"", p::VK_RETURN, "Second"},
                        {u"Third", p::VK_ESCAPE, "Second"},
                        {u"Fourth", 0, "Fourth"}};
  for (const Case& c : cases) {
    // The case before may have left the focus in the edit or nowhere, and the key only reaches the
    // entry when it has the focus.
    box->List->SetFocusedChild(item);
    item->SetFocus();
    item->SetSelected(true);
    // The key after F1, that is F2, starts the renaming.
    key(p::VK_F1 + 1);
    ASSERT_TRUE(item->Renaming()) << PresetUtf8(c.Typed);
    EXPECT_EQ(PresetUtf8(item->RenameEdit()->GetText()), PresetUtf8(item->CaptionText()));
    item->RenameEdit()->SetText(c.Typed);
    if (c.Key != 0) key(c.Key);
    else root->SetFocusedChild(nullptr);  // leaving the edit takes the text
    EXPECT_FALSE(item->Renaming()) << PresetUtf8(c.Typed);
    EXPECT_EQ(PresetUtf8(item->CaptionText()), c.Caption) << PresetUtf8(c.Typed);
  }
  // Only "Second" and "Fourth" count. The refused empty text and the cancelled "Third" must not
  // call back.
  EXPECT_EQ(renamed, 2);
}

}  // namespace
}  // namespace slm
