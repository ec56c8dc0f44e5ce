/*
 * Exercises a font chooser attached to a button: the recent fonts kept as text, the rows built
 * from the installed fonts, and searching by keyboard. The favourites' text and settings are
 * tested without windows. For the rest, a fixture shows a form with a focused button, sends keys
 * to the form's root and reads the outcome from the button's caption, the rows and the favourites.
 * Favourites are set before the list is opened, and rows are read once it is open. Time comes from
 * the fixture's clock, so the pauses between keys are exact.
 */
#include "editor/controls/pickers/kvFontCombo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/options/kvOptionsStore.h"
#include "foundation/documents/kvIni.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedButton.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

using test::SendKey;

// A list of its own, so that the program's favourites stay untouched.
struct OwnFavourites {
  TRef<TFontFavourites> list = MakeRef<TFontFavourites>();
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i));
    return names;
  }
};

// Loading splits at commas, trims nothing and skips empty fields. The limit of five applies to
// saving only: seven stored names all load, and the first five are written back.
TEST(FontFavourites, TextHoldsTheFirstFiveNamesAndLoadsBackInOrder) {
  struct Case {
    const char* name;
    std::u16string stored;
    std::vector<std::u16string> loaded;
    std::u16string saved;
  };
  const Case cases[] = {
      {"two names", u"Arial,Tahoma", {u"Arial", u"Tahoma"}, u"Arial,Tahoma"},
      {"empty", u"", {}, u""},
      {"spaces are part of the names", u"DejaVu Sans, Nimbus Roman", {u"DejaVu Sans", u" Nimbus Roman"},
       u"DejaVu Sans, Nimbus Roman"},
      {"empty fields are no names", u",A,,B,", {u"A", u"B"}, u"A,B"},
      {"only five are saved", u"A,B,C,D,E,F,G", {u"A", u"B", u"C", u"D", u"E", u"F", u"G"}, u"A,B,C,D,E"},
  };
  for (const Case& c : cases) {
    OwnFavourites favourites;
    // Loading has to replace what the list held; in the row with the empty text only that can
    // produce an empty list.
    favourites.list->Add(u"left over");
    FavouritesFromText(favourites.list.Get(), c.stored);
    EXPECT_EQ(favourites.Names(), c.loaded) << c.name;
    EXPECT_EQ(FavouritesToText(favourites.list.Get()), c.saved) << c.name;
  }
}

TEST(FontFavourites, ASixthDistinctChoiceDropsTheOldestFromTheSavedFive) {
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TIniOptionsStore> settings = MakeRef<TIniOptionsStore>(ini.Get());
  OwnFavourites chosen;
  // Promote puts a name on top, so the last one chosen comes first in the text.
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) chosen.list->Promote(name);
  EXPECT_EQ(FavouritesToText(chosen.list.Get()), u"E,D,C,B,A");
  chosen.list->Promote(u"C");  // already the third: moves to the top, nothing drops
  EXPECT_EQ(FavouritesToText(chosen.list.Get()), u"C,E,D,B,A");
  // F goes above C, E, D, B, A. That leaves A in sixth place, outside the five that are saved.
  chosen.list->Promote(u"F");
  SaveFavouriteFonts(settings.Get(), chosen.list.Get());
  EXPECT_EQ(settings->GetString(u":Options:FavFonts"), u"F,C,E,D,B");

  OwnFavourites loaded;
  // A limit of 2 would hold fewer names than are stored; loading must set it back to 5 and bring
  // in all five.
  loaded.list->MaxCount = 2;
  LoadFavouriteFonts(settings.Get(), loaded.list.Get());
  EXPECT_EQ(loaded.list->MaxCount, 5);
  EXPECT_EQ(loaded.Names(), (std::vector<std::u16string>{u"F", u"C", u"E", u"D", u"B"}));
}

// The first family name of every font fontconfig knows, as `fc-list : family` prints them.
std::set<std::u16string> FcListFamilies() {
  bool ok = false;
  std::istringstream lines(test::RunOutput({"fc-list", ":", "family"}, &ok));
  std::set<std::u16string> families;
  std::string line;
  // A line may hold several names of one family separated by commas, and only the part before the
  // first comma counts. Without a comma the whole line is taken. The set merges the repeats that
  // come from several styles of a family.
  while (std::getline(lines, line))
    if (!line.empty()) families.insert(test::W(line.substr(0, line.find(','))));
  return families;
}

// Gives each test its own form, button and favourites, with the combo attached and its list still
// closed.
class FontCombos : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 500, 400});
    root = form->RootControl();
    form->Show();
    button = CreateThemedButton(root->CreateChildFrame(), nullptr);
    button->SetBounds(TRect{10, 10, 200, 34});
    button->SetFocus();
    combo = AttachFontCombo(button, true);
    // The combo gets a plain pointer. The favourites are a member of the fixture, so they are
    // still alive when TearDown frees the form.
    combo->Favourites = favourites.list.Get();
  }
  void TearDown() override {
    form->Free();
    // Controls whose release was put off are freed here, before the base fixture takes down what
    // they rely on.
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  std::u16string Caption() { return button->Caption()->Text; }
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> rows;
    for (int32_t i = 0; i < combo->Items->GetCount(); ++i) rows.push_back(combo->Items->GetString(i));
    return rows;
  }
  // The first row from the index on whose name begins with the prefix (case ignored).
  int32_t FirstFrom(int32_t from, const std::u16string& prefix) {
    // A row counts only if a search starting at it answers that same row, so whatever the search
    // does past the end cannot bring in an earlier one.
    for (int32_t i = from; i < combo->Items->GetCount(); ++i)
      if (FindItemByPrefix(combo->Items, prefix, i) == i) return i;
    return -1;
  }

  OwnFavourites favourites;
  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
  TFrameButton* button = nullptr;
  TFontComboHelper* combo = nullptr;
};

TEST_F(FontCombos, TheListHoldsTheFamiliesFontconfigLists) {
  SLM_REQUIRE(test::HaveTools({"fc-list"}), "fontconfig tools missing");
  const std::set<std::u16string> expected = FcListFamilies();
  ASSERT_FALSE(expected.empty());
  // Attaching to a button that already has a combo returns the existing helper instead of making a
  // second one.
  EXPECT_EQ(AttachFontCombo(button, true), combo);
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  EXPECT_EQ(combo->FavouritesOffset, 0);
  const std::vector<std::u16string> rows = Rows();
  // The sets compare which families are listed; the size check after it catches repeats, which a
  // set would hide.
  EXPECT_EQ(std::set<std::u16string>(rows.begin(), rows.end()), expected);
  EXPECT_EQ(rows.size(), expected.size()) << "a family twice";
  TFrameList* list = combo->Popup->List();
  ASSERT_EQ(list->Count(), static_cast<int32_t>(rows.size()));
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* row = dynamic_cast<TFontListItem*>(list->GetItem(i));
    ASSERT_NE(row, nullptr) << i;
    EXPECT_EQ(row->FontName, rows[static_cast<size_t>(i)]);
    EXPECT_EQ(row->Height(), 22) << test::U8(row->FontName);
    EXPECT_GE(row->Width(), 250) << test::U8(row->FontName);
    // Fitted to the row, however tall the face is for its size.
    const TFontParams& preview = row->GetPreviewFont();
    EXPECT_EQ(preview.Name, row->FontName);
    EXPECT_GT(preview.Size, 2.0f) << test::U8(row->FontName);
  }
}

TEST_F(FontCombos, InstalledFavouritesComeFirstAboveALineAndAChoiceMovesToTheTop) {
  // The name in the middle is not installed: it gets no row but stays in the favourites. The rows
  // are therefore the two installed names at 0 and 1, an empty one at 2 and the full list from 3,
  // which is the offset checked below.
  FavouritesFromText(favourites.list.Get(), u"Nimbus Roman,Not Installed Anywhere,DejaVu Sans");
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  const std::vector<std::u16string> rows = Rows();
  ASSERT_GE(rows.size(), 4u);
  if (rows[0] != u"Nimbus Roman") GTEST_SKIP() << "Nimbus Roman is not installed";
  EXPECT_EQ(rows[1], u"DejaVu Sans");
  EXPECT_EQ(rows[2], u"");
  EXPECT_EQ(combo->FavouritesOffset, 3);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), u"Not Installed Anywhere"), 0);
  TFrameList* list = combo->Popup->List();
  auto* second = dynamic_cast<TFontListItem*>(list->GetItem(1));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->BottomLine);
  EXPECT_FALSE(dynamic_cast<TFontListItem*>(list->GetItem(0))->BottomLine);
  // The empty row only separates the two parts and is hidden; the line the user sees is drawn by
  // the last favourite.
  EXPECT_FALSE(list->GetItem(2)->IsVisible());
  // Enter on the second favourite chooses it and moves it up; the missing one stays listed.
  SendKey(root, kKeyRecordDown, 40);
  SendKey(root, kKeyRecordDown, 13);
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_EQ(Caption(), u"DejaVu Sans");
  EXPECT_EQ(favourites.Names(),
            (std::vector<std::u16string>{u"DejaVu Sans", u"Nimbus Roman", u"Not Installed Anywhere"}));
}

TEST_F(FontCombos, TypingWithinHalfASecondExtendsTheSearchAndAPauseMovesOn) {
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  TFrameList* list = combo->Popup->List();
  // The next row after the index beginning with the prefix, from the top when none follows.
  auto next = [&](int32_t after, const std::u16string& prefix) {
    // Wraps round: when no later row begins with the prefix, the search starts over at the top.
    const int32_t row = FirstFrom(after + 1, prefix);
    return row >= 0 ? row : FirstFrom(0, prefix);
  };
  // The expected rows are worked out from the list itself, as the installed fonts differ between
  // machines.
  const int32_t firstD = FirstFrom(0, u"d");
  const int32_t mono = FirstFrom(0, u"dejavu sans m");
  const int32_t afterMono = next(mono, u"d");
  ASSERT_GE(firstD, 0);
  ASSERT_GE(mono, 0);
  struct Typed {
    const char* name;
    uint32_t after;  // ms from the previous key to the first; 10 ms between the row's keys
    std::u16string keys;
    bool presses;
    int32_t row;
  };
  // The rows build on each other. D finds the first match; 499 ms later the next keys extend it to
  // "dejavu sans m". After 501 ms a new d starts a fresh search below the focused row. The last
  // row comes 100 ms after a d, so it extends that text to something no font begins with, and the
  // focus stays.
  const Typed typed[] = {
      {"first key", 1000, u"D", false, firstD},
      {"quick keys extend the text", 499, u"ejavu sans m", true, mono},
      {"a pause starts after the focused row", 501, u"d", true, afterMono},
      {"and again", 600, u"d", false, next(afterMono, u"d")},
      {"no match leaves the row", 100, u"\u00e6\u00e6\u00e6", false, next(afterMono, u"d")},
  };
  for (const Typed& t : typed) {
    for (size_t i = 0; i < t.keys.size(); ++i) {
      clock.Advance(i == 0 ? t.after : 10);
      // Presses, as a window system delivers them while the list is open; characters as an
      // input method gives them.
      const char16_t c = t.keys[i];
      // A press carries the key's code, which for a letter is its capital: e (101) is sent as 69.
      // The space has the same number either way. A press must also be reported as handled.
      if (t.presses) EXPECT_TRUE(SendKey(root, kKeyRecordDown, c >= u'a' && c <= u'z' ? c - 32 : c)) << t.name;
      else SendKey(root, kKeyRecordChar, c);
    }
    EXPECT_EQ(list->FocusedIndex(), t.row) << t.name;
    // The found font is applied at once.
    EXPECT_EQ(Caption(), combo->Items->GetString(t.row)) << t.name;
  }
  EXPECT_TRUE(combo->IsOpen());
}

// The font stands in the list twice, as a favourite and among all families. Opening by key must
// focus the second, so further arrows move through the full list. The caption is in small letters,
// which shows that case is ignored in the match.
TEST_F(FontCombos, ArrowKeysOpenTheListAtTheShownFontBelowTheFavourites) {
  FavouritesFromText(favourites.list.Get(), u"DejaVu Serif");
  button->Caption()->SetCaption(u"dejavu serif");
  EXPECT_TRUE(SendKey(root, kKeyRecordDown, 40));
  ASSERT_TRUE(combo->IsOpen());
  if (combo->FavouritesOffset == 0) GTEST_SKIP() << "DejaVu Serif is not installed";
  const int32_t focused = combo->Popup->List()->FocusedIndex();
  EXPECT_GE(focused, combo->FavouritesOffset);
  EXPECT_EQ(combo->Items->GetString(focused), u"DejaVu Serif");
  // Escape closes the list without choosing, so the caption keeps its own spelling and the
  // favourites keep their order.
  SendKey(root, kKeyRecordDown, 27);
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_EQ(Caption(), u"dejavu serif");
  EXPECT_EQ(favourites.Names(), std::vector<std::u16string>{u"DejaVu Serif"});
  // Keys with a modifier are not the font combo's.
  EXPECT_FALSE(SendKey(root, kKeyRecordDown, 36, 8));
  EXPECT_FALSE(combo->IsOpen());
}

}  // namespace
}  // namespace slm
