// The option rows of the transition families and of custom transitions' user properties, built in
// an options list on a form from a library document, and the conversions of their cells between
// the stored option texts and what the user sees and types.
#include "editor/styles/transitions/slmEffectOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/buttons/StylesScaleTestSupport.h"
#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/styles/transitions/slmEffectPresets.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/effects/SlmEffManager.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

// gtest prints UTF-8 strings readably, and the expected values are narrow literals, so wide texts
// pass through here before they are compared.
std::string OptionUtf8(const std::u16string& text) { return WideToUTF8(text); }

// One transition of each family with well-formed values, and two custom ones.
const char kLibrary[] =
    "[Main]\r\n"
    "object TheEffect:AnEffect\r\n"
    "  time=1500\r\n"
    "  object dissolve:dissolve\r\n    key=checked\r\n    checked=1\r\n  end\r\n"
    "  object hourhand:hourhand\r\n    key=action,direction\r\n    action=10\r\n    direction=011000000\r\n"
    "    smoothline=0.2\r\n    offset=0.3\r\n  end\r\n"
    "  object shapes:shapes\r\n    key=action,direction\r\n    action=01\r\n    direction=101\r\n"
    "    smoothline=0.05\r\n    centerx=40\r\n    centery=60\r\n  end\r\n"
    "  object gates:gates\r\n    key=direction\r\n    direction=10100101\r\n    smoothline=0.1\r\n  end\r\n"
    "  object page:page\r\n    key=direction\r\n    direction=11110000\r\n    smoothline=0.1\r\n  end\r\n"
    "  object mosaic:mosaic\r\n    key=checked\r\n    cols=8\r\n    rows=6\r\n    appearence=50\r\n  end\r\n"
    "  object push:push\r\n    key=direction\r\n    direction=1001\r\n  end\r\n"
    "  object slide:slide\r\n    key=direction\r\n    direction=0110\r\n  end\r\n"
    "  object curling:curling\r\n    key=action,direction\r\n    action=11\r\n    direction=10000001\r\n"
    "    pipe=2\r\n    radius=0.35\r\n    usecolor=1\r\n    color=#FF8000\r\n    usevolume=0\r\n    3dvolume=0.25\r\n  end\r\n"
    "  object flip:flip\r\n    key=direction\r\n    direction=1111\r\n    3dvolume=0.1\r\n    spin_center=1\r\n"
    "    nonlinear_speed=0\r\n  end\r\n"
    "  object swap:swap\r\n    key=direction\r\n    direction=0011\r\n    depth=4\r\n    distance=1.25\r\n    angle=30\r\n  end\r\n"
    "  object {C0}:custom\r\n    key=mainprop\r\n    userprops=9\r\n"
    "    prop1=type:floatslider;id:speed;,caption:Speed,default:5,minvalue:1,maxvalue:9,decimal:1\r\n"
    "    prop2=type:group:Advanced\r\n"
    "    prop3=type:combo;id:mode;,items:One|Two|Three,default:2\r\n"
    "    prop4=type:list;id:mainprop;items:A|B|C\r\n"
    "    prop5=type:editint;id:count;,minvalue:1,maxvalue:50\r\n"
    "    prop6=type:edit;id:label;,edit:hello\r\n"
    "    prop7=id:notype\r\n"
    "    prop9=type:unknown;id:x\r\n"
    "    speed=2.5\r\n    mode=3\r\n    mainprop=010\r\n    count=7\r\n    label=Hi there\r\n"
    "  end\r\n"
    "  object {C1}:custom\r\n    key=mainprop\r\n    userprops=3\r\n"
    "    prop1=type:buttons;col:2;row:2;used:1121;icons:-1--3;id:mainprop\r\n"
    "    prop2=type:floatslider;id:plain;caption:Hidden\r\n"
    "    prop3=type:group\r\n"
    "    mainprop=101\r\n    plain=12\r\n"
    "  end\r\n"
    "end\r\n";

// Stands in for the interface translation: the key is ignored and the default text comes back, so
// the tests can compare captions such as "Parallel motion?" without a language file.
TEffectTranslator Defaults() {
  return [](const std::u16string&, const std::u16string& def) { return def; };
}

// Each test gets a visible form and a manager over its own copy of the library. A test calls Rows
// to build the option list of one transition, then reaches its cells through Prop and checks them
// with Edit, Pressed or NamedValues. The list is rebuilt by every Rows call, so cell pointers must
// be fetched again afterwards.
class EffectOptionsTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // Must come before any list is built, because the curling rows contain a colour cell; TearDown
    // clears the global AllocColorProp so that later tests do not inherit it.
    InstallOptionsColorProp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 700, 800});
    root = form->RootControl();
    form->Show();
    document = TRef<TIniFile>::Adopt(test::LoadIniText(kLibrary));
    manager = MakeRef<TSLMEffectManager>(document.Get(), 1920, 1080);
  }
  void TearDown() override {
    // The manager works on the document, so it goes first. The document stays in its own member
    // until the fixture is destroyed.
    manager = nullptr;
    // The list was created under the form's root and is not freed separately. Controls queued for
    // deferred deletion are flushed next, before the base class takes its environment down.
    if (form) form->Free();
    FreeDeferredControls();
    AllocColorProp = nullptr;
    test::ControlsTest::TearDown();
  }
  // A fresh list with the rows of the named transition.
  TFrameOptionsList* Rows(const std::u16string& name, bool single, int32_t* lines = nullptr) {
    // Frees the previous list, so every TOptionsProp, table or edit taken from it is dangling
    // after this call. Counts and texts that are needed later must be copied out first.
    if (list) list->Free();
    list = CreateOptionsList(root);
    list->SetBounds(TRect{0, 0, 560, 680});
    // The line formats have to exist before the rows are built, since each row refers to one by
    // its index.
    SetupOptionLineFormats(list, Defaults());
    TEffectProp* effect = manager->FindEffect(name);
    EXPECT_NE(effect, nullptr) << OptionUtf8(name);
    const int32_t n = BuildEffectOptionRows(effect, list, single, Defaults(), nullptr);
    // Hands out the builder's own row count, which is not the same as LineCount(): the closing
    // spacers are left out of it.
    if (lines) *lines = n;
    return list;
  }
  TOptionsProp* Prop(const std::u16string& name) {
    // Cells are found by the name of their inner control, which is the option key; the options
    // cell is that control's parent. An unknown key gives null, and so does a control that sits in
    // something other than an options cell.
    TFrameControl* control = list->FindControl(name);
    return control ? dynamic_cast<TOptionsProp*>(control->Parent()) : nullptr;
  }
  // Every named cell's value text, in list order.
  std::vector<std::pair<std::string, std::string>> NamedValues() {
    std::vector<std::pair<std::string, std::string>> values;
    // Caption cells, headers and spacers have no named control and are skipped, so what remains is
    // one key and value pair for each editable option.
    list->ForEachProp(true, [&](TOptionsProp* prop, bool&) {
      if (prop->Control() && !prop->Control()->Name.empty())
        values.emplace_back(prop->Control()->Name, OptionUtf8(prop->GetValueText()));
    });
    return values;
  }
  // Gives one digit per button in index order, including the "all" button. This can differ from
  // the cell's value text, which leaves that button out: a 2 by 2 table with "all" at index 2 and
  // the value 101 reads 1001 here.
  static std::string Pressed(TFrameButtonTable* table) {
    std::string s;
    for (int32_t i = 0; i < table->ButtonCount(); ++i) s += table->GetButton(i)->Down ? '1' : '0';
    return s;
  }
  // Null covers both a missing cell and a cell whose control is no edit, so one ASSERT_NE on the
  // result guards both.
  static TFrameEdit* Edit(TOptionsProp* prop) { return prop ? dynamic_cast<TFrameEdit*>(prop->Control()) : nullptr; }

  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
  TFrameOptionsList* list = nullptr;
  TRef<TIniFile> document;
  TRef<TSLMEffectManager> manager;
};

TEST(OptionNumbers, DropTrailingZerosAndReadCommas) {
  EXPECT_EQ(OptionUtf8(OptionNumberText(2.5, 3)), "2.5");
  EXPECT_EQ(OptionUtf8(OptionNumberText(2.0, 3)), "2");
  EXPECT_EQ(OptionUtf8(OptionNumberText(0.42500000000000004, 3)), "0.425");
  // Rounding to three decimals leaves a negative zero, which must be shown without its minus sign.
  EXPECT_EQ(OptionUtf8(OptionNumberText(-0.0001, 3)), "0");
  // A comma is read as the decimal point; text that is no number, and empty text, read as 0.
  EXPECT_DOUBLE_EQ(ReadOptionNumber(u"1,25"), 1.25);
  EXPECT_DOUBLE_EQ(ReadOptionNumber(u"x"), 0.0);
  EXPECT_DOUBLE_EQ(ReadOptionNumber(u""), 0.0);
  // The field name has to follow the given separator, and its value ends at the next colon as well
  // as at the separator, so "caption:B:C" gives "B".
  EXPECT_EQ(OptionUtf8(ReadDefinitionField(u"type:floatslider;id:a;,caption:B:C,default:3", u"caption", u',')), "B");
  // Here the caption follows ";" while "," is asked for, so it is not found and the result is
  // empty.
  EXPECT_EQ(OptionUtf8(ReadDefinitionField(u"type:floatslider;id:a;caption:B", u"caption", u',')), "");
  // Field names match without regard to case, and the first match wins over a later one.
  EXPECT_EQ(OptionUtf8(ReadDefinitionField(u"TYPE:list;type:other", u"type", u';')), "list");
}

TEST_F(EffectOptionsTest, CellsShowTheStoredTextAndStoreWhatIsTyped) {
  // Stored goes into the cell and Shown is what the edit then displays; Typed goes into the edit
  // and Kept is what the cell would write back.
  struct Case {
    const char16_t* Effect;
    const char16_t* Key;
    const char16_t* Stored;
    const char* Shown;
    const char16_t* Typed;
    const char* Kept;
  };
  // Time is stored in milliseconds and edited in seconds: 2500 shows 2.5, and typing 1.25 keeps
  // 1250. Radius and smooth line are stored as fractions and edited as percentages: 0.35 shows 35,
  // and 42.5 keeps 0.425. Columns and centres are whole numbers, so 12.6 keeps 13. Distance has
  // two decimals and no factor, so 1.255 shows 1.25.
  const Case cases[] = {
      {u"mosaic", u"time", u"2500", "2.5", u"1.25", "1250"},
      {u"mosaic", u"time", u"", "0", u"3", "3000"},
      {u"mosaic", u"time", u"abc", "0", u"0,5", "500"},
      {u"curling", u"radius", u"0.35", "35", u"42.5", "0.425"},
      {u"hourhand", u"smoothline", u"0.5", "50", u"0.1", "0.001"},
      {u"mosaic", u"cols", u"12", "12", u"x", "0"},
      {u"shapes", u"centerx", u"33,4", "33", u"12.6", "13"},
      {u"swap", u"distance", u"1.255", "1.25", u"2", "2"},
  };
  for (const Case& c : cases) {
    // A new list per case keeps the text typed in one case from reaching the next.
    Rows(c.Effect, false);
    TOptionsProp* prop = Prop(c.Key);
    ASSERT_NE(Edit(prop), nullptr) << OptionUtf8(c.Key);
    prop->SetValueText(c.Stored);
    EXPECT_EQ(OptionUtf8(Edit(prop)->GetText()), c.Shown) << OptionUtf8(c.Key) << " " << OptionUtf8(c.Stored);
    Edit(prop)->SetText(c.Typed);
    EXPECT_EQ(OptionUtf8(prop->GetValueText()), c.Kept) << OptionUtf8(c.Key) << " typed " << OptionUtf8(c.Typed);
  }
  // The smooth line offers 0.1 to 200 with one decimal.
  Rows(u"hourhand", false);
  // The slider works in the shown percentages, not in stored fractions: its lower end of 0.1
  // corresponds to a stored 0.001.
  TScrollHelper* slider = FindEditSlider(Prop(u"smoothline")->Control());
  ASSERT_NE(slider, nullptr);
  EXPECT_DOUBLE_EQ(slider->Min, 0.1);
  EXPECT_DOUBLE_EQ(slider->Max, 200);
  EXPECT_EQ(slider->Decimals(), 1);
}

TEST_F(EffectOptionsTest, DirectionTablesPressTheStoredButtonsAndReadThemBack) {
  Rows(u"gates", false);
  auto* gates = dynamic_cast<TFrameButtonTable*>(Prop(u"direction")->Control());
  ASSERT_NE(gates, nullptr);
  EXPECT_EQ(gates->Columns(), 4);
  EXPECT_EQ(gates->Rows(), 2);
  EXPECT_EQ(Pressed(gates), "10100101") << "buttons 1, 3, 6 and 8";
  EXPECT_EQ(OptionUtf8(Prop(u"direction")->GetValueText()), "10100101");

  // Eight directions: the centre is the "all" button, pressed only with all eight others.
  struct Case {
    bool Single;
    const char16_t* Stored;
    bool AllDown;
  };
  // One missing direction is enough to release the "all" button. The last case stores a text
  // shorter than the table, and the value read back still has eight digits.
  for (const Case& c : {Case{false, u"11111111", true}, Case{false, u"11111110", false}, Case{true, u"1", false}}) {
    Rows(u"page", c.Single);
    TOptionsProp* prop = Prop(u"direction");
    auto* table = dynamic_cast<TFrameButtonTable*>(prop->Control());
    TFrameButton* all = table->GetMasterButton();
    ASSERT_NE(all, nullptr);
    // The table has nine buttons in three rows, so the centre has index 4. It takes no digit in
    // the value text, which is why eight characters are expected below.
    EXPECT_EQ(table->MasterIndex(), 4);
    EXPECT_EQ(all->IsEnabled(), !c.Single) << "single choice disables it";
    prop->SetValueText(c.Stored);
    EXPECT_EQ(all->Down, c.AllDown) << OptionUtf8(c.Stored);
    EXPECT_EQ(OptionUtf8(prop->GetValueText()).size(), 8u);
    bool picture = false;
    // A button keeps its icon as a child named "FrameImage" inside its caption, so the absence of
    // such a child means no icon.
    for (TFrameControl* child = all->Caption()->FirstChild(); child; child = child->NextSibling())
      picture |= child->Name == "FrameImage";
    EXPECT_FALSE(picture) << "the all button has no icon";
  }
  // Fixed tables: two turn buttons, nine pivots, three shapes.
  Rows(u"hourhand", false);
  EXPECT_EQ(Pressed(dynamic_cast<TFrameButtonTable*>(Prop(u"action")->Control())), "10");
  EXPECT_EQ(Pressed(dynamic_cast<TFrameButtonTable*>(Prop(u"direction")->Control())), "011000000");
  Rows(u"shapes", false);
  EXPECT_EQ(Pressed(dynamic_cast<TFrameButtonTable*>(Prop(u"direction")->Control())), "101");
}

// Which icon of the 100 % strip the button shows; -1 for none.
int32_t ShownIcon(TFrameButton* button, TImage* strip) {
  TFrameImage* picture = nullptr;
  for (TFrameControl* child = button->Caption()->FirstChild(); child; child = child->NextSibling())
    if (child->Name == "FrameImage") picture = dynamic_cast<TFrameImage*>(child);
  if (!picture || !picture->Image) return -1;
  TDirectBitmap* shown = GetImageDirectBitmap(picture->Image);
  // The button holds only a picture, not its icon number, so the number is recovered by comparing
  // pixels with each of the 24 cells of the strip, 8 across and 3 down. If two cells were
  // identical, the lower number would be returned.
  for (int32_t icon = 0; icon < 24; ++icon) {
    auto cut = TRef<TImage>::Adopt(CutStripIcon(strip, 8, 3, icon));
    TDirectBitmap* expected = GetImageDirectBitmap(cut.Get());
    if (!shown || !expected || shown->Width() != expected->Width()) continue;
    bool same = true;
    for (int32_t y = 0; y < expected->Height() && same; ++y)
      for (int32_t x = 0; x < expected->Width() && same; ++x) same = shown->Row32(y)[x] == expected->Row32(y)[x];
    if (same) return icon;
  }
  // A picture is present but matches no cell. The value differs from -1, so a wrong picture cannot
  // pass for a missing one.
  return -2;
}

TEST_F(EffectOptionsTest, IconListsGiveEachButtonItsIconOrNone) {
  auto strip = TRef<TImage>::Adopt(LoadEffectIconStrip(TEffectIconStrip::Directions, 0));
  // One table serves all cases; each text read into it replaces the layout of the one before.
  TFrameButtonTable* table = CreateFrameButtonTable(root->CreateChildFrame());
  struct Case {
    const char16_t* Text;
    // Expected icon for each button index, with -1 for none. The entry at the "all" button's index
    // only keeps the positions aligned and is not compared.
    std::vector<int32_t> Icons;
  };
  // The icon list is split at dashes, and an empty piece means no icon: "-1--3" gives none, 1,
  // none, 3. In "4-99-x" the 99 lies past the last icon and x is no number, so both buttons stay
  // bare. For the four directions, button 5 shows icon 4 and button 7 shows icon 6, because the
  // centre has no icon number.
  const Case cases[] = {
      {u"col:2;row:2;used:1111;icons:-1--3", {-1, 1, -1, 3}},
      // Without "icons" each button shows the icon of its position; past 23 none.
      {u"col:3;row:1;used:111", {0, 1, 2}},
      {u"col:3;row:1;used:111;icons:4-99-x", {4, -1, -1}},
      {kFourDirections, {-1, 1, -1, 3, -1, 4, -1, 6, -1}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ReadButtonTableText(table, c.Text));
    for (int32_t k = 0; k < table->ButtonCount(); ++k) {
      if (k == table->MasterIndex()) continue;
      EXPECT_EQ(ShownIcon(table->GetButton(k), strip.Get()), c.Icons[static_cast<size_t>(k)])
          << OptionUtf8(c.Text) << " button " << k;
    }
  }
  // The four directions: north, west, east and south around the "all" button; corners hidden.
  EXPECT_EQ(table->MasterIndex(), 4);
  EXPECT_FALSE(table->GetButton(0)->IsVisible());
  EXPECT_TRUE(table->GetButton(1)->IsVisible());
  EXPECT_FALSE(ReadButtonTableText(table, u""));
}

TEST_F(EffectOptionsTest, TableSpacingGrowsWithTheScaleTwice) {
  // The gap is multiplied by the scale two times: 3 at scale 1, and 3 * 2 * 2 = 12 rather than 6
  // at scale 2.
  for (const auto& [scale, gap] : {std::pair<double, int32_t>{1.0, 3}, {2.0, 12}}) {
    // The scope must be opened before the table is created, and the table is freed while it is
    // still open, so each table lives entirely under one scale.
    test::StylesScaleScope scope(scale);
    TFrameButtonTable* table = CreateFrameButtonTable(root->CreateChildFrame());
    ReadButtonTableText(table, kGateDirections);
    TRect a, b;
    table->GetButton(0)->GetBoundsRect(a);
    table->GetButton(1)->GetBoundsRect(b);
    // Buttons 0 and 1 are neighbours in the first row, so the distance between their facing edges
    // is the spacing itself.
    EXPECT_EQ(b.Left - a.Right, gap) << "scale " << scale;
    table->Free();
  }
}

TEST_F(EffectOptionsTest, ChoicesCountFromOneAndFallBackToTheFirst) {
  Rows(u"curling", false);
  TOptionsProp* pipe = Prop(u"pipe");
  ASSERT_NE(pipe, nullptr);
  // The chosen item is held as the button's caption. Writing a number sets the caption, and
  // reading looks the caption up among the items and returns its position counted from one.
  auto* button = dynamic_cast<TFrameButton*>(pipe->Control());
  EXPECT_EQ(OptionUtf8(button->Caption()->Text), "Parallel motion?");
  EXPECT_EQ(OptionUtf8(pipe->GetValueText()), "2");
  struct Case {
    const char16_t* Written;
    const char* Caption;
  };
  // Zero, a negative number and text that is no number all select the first item instead of being
  // refused.
  for (const Case& c : {Case{u"3", "Both variants?"}, Case{u"0", "Rolling up to pipe?"}, Case{u"letters", "Rolling up to pipe?"},
                        Case{u"-4", "Rolling up to pipe?"}}) {
    pipe->SetValueText(c.Written);
    EXPECT_EQ(OptionUtf8(button->Caption()->Text), c.Caption) << OptionUtf8(c.Written);
  }
  // An empty value keeps a caption; on an empty caption it selects the first item.
  pipe->SetValueText(u"2");
  pipe->SetValueText(u"");
  EXPECT_EQ(OptionUtf8(button->Caption()->Text), "Parallel motion?");
  button->Caption()->SetCaption(u"");
  pipe->SetValueText(u"");
  EXPECT_EQ(OptionUtf8(button->Caption()->Text), "Rolling up to pipe?");
  // A caption that belongs to no item has no position, so the value reads back empty rather than
  // as the first choice.
  button->Caption()->SetCaption(u"Something else");
  EXPECT_EQ(OptionUtf8(pipe->GetValueText()), "");
}

TEST_F(EffectOptionsTest, EveryFamilyShowsItsRowsWithTheStoredValues) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char16_t* Effect;
    // Pairs in the order of the rows, which is not always the order of the keys in the library:
    // the smooth line of the hourhand comes before its action.
    Values Named;
  };
  // No transition in the library has a time of its own, so the 1500 comes from the enclosing
  // effect. "{c0}" finds the object "{C0}", as names ignore case. Of its properties, prop2 is only
  // a header, prop7 has no type, prop8 is absent and prop9 has an unknown type, so none of these
  // adds a named value.
  const Case cases[] = {
      {u"default", {}},
      {u"quick", {}},
      {u"defowntime", {{"time", "1500"}}},
      {u"dissolve", {{"time", "1500"}}},
      {u"hourhand", {{"time", "1500"}, {"smoothline", "0.2"}, {"action", "10"}, {"direction", "011000000"}, {"offset", "0.3"}}},
      {u"shapes", {{"time", "1500"}, {"smoothline", "0.05"}, {"action", "01"}, {"direction", "101"}, {"centerx", "40"}, {"centery", "60"}}},
      {u"gates", {{"time", "1500"}, {"smoothline", "0.1"}, {"direction", "10100101"}}},
      {u"page", {{"time", "1500"}, {"smoothline", "0.1"}, {"direction", "11110000"}}},
      {u"mosaic", {{"time", "1500"}, {"cols", "8"}, {"rows", "6"}, {"appearence", "50"}}},
      {u"push", {{"time", "1500"}, {"direction", "1001"}}},
      {u"slide", {{"time", "1500"}, {"direction", "0110"}}},
      {u"curling", {{"time", "1500"}, {"action", "11"}, {"direction", "10000001"}, {"pipe", "2"}, {"radius", "0.35"},
                    {"usecolor", "1"}, {"color", "#FF8000"}, {"usevolume", "0"}, {"3dvolume", "0.25"}}},
      {u"flip", {{"time", "1500"}, {"direction", "1111"}, {"3dvolume", "0.1"}, {"spin_center", "1"}, {"nonlinear_speed", "0"}}},
      {u"swap", {{"time", "1500"}, {"direction", "0011"}, {"depth", "4"}, {"distance", "1.25"}, {"angle", "30"}}},
      {u"{c0}", {{"time", "1500"}, {"speed", "2.5"}, {"mode", "3"}, {"mainprop", "010"}, {"count", "7"}, {"label", "Hi there"}}},
      {u"{c1}", {{"time", "1500"}, {"mainprop", "101"}, {"plain", "12"}}},
  };
  for (const Case& c : cases) {
    Rows(c.Effect, false);
    Values named;
    for (const auto& value : NamedValues())
      if (value.first != "") named.push_back(value);
    EXPECT_EQ(named, c.Named) << OptionUtf8(c.Effect);
  }
  // A slide ends with one more spacer than a push; both count the same rows before it.
  int32_t push = 0, slide = 0;
  // The line count is taken at once, because the next Rows call frees this list.
  const int32_t pushLines = Rows(u"push", false, &push)->LineCount();
  const int32_t slideLines = Rows(u"slide", false, &slide)->LineCount();
  EXPECT_EQ(push, slide);
  EXPECT_EQ(slideLines, pushLines + 1);
  // The builder's count omits the closing spacers: one line for a push and, by the two checks
  // above, two for a slide.
  EXPECT_EQ(push, pushLines - 1);
}

TEST_F(EffectOptionsTest, UserPropertiesTakeTheirCaptionsRangesAndItems) {
  Rows(u"{c0}", true);
  // The float slider: captioned, its range and decimals from the definition.
  TOptionsProp* speed = Prop(u"speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->Line->FormatIndex, kFormatCaptioned);
  // The caption occupies the first cell of the line, while the named cell holding the edit comes
  // after it.
  EXPECT_EQ(OptionUtf8(speed->Line->Prop(0)->Caption->Text), "Speed");
  TScrollHelper* slider = FindEditSlider(speed->Control());
  EXPECT_DOUBLE_EQ(slider->Min, 1);
  EXPECT_DOUBLE_EQ(slider->Max, 9);
  EXPECT_EQ(slider->Decimals(), 1);
  // The group header of "type:group:Advanced".
  bool advanced = false;
  // A header has no named control to look up, so every caption in the list is searched for its
  // text.
  for (TOptionsLine* line : list->Lines)
    for (TOptionsProp* prop : line->Props) advanced |= prop->Caption && OptionUtf8(prop->Caption->Text) == "Advanced";
  EXPECT_TRUE(advanced);
  // The list: radio items in single choice, one per entry.
  auto* checks = dynamic_cast<TFrameCheckList*>(Prop(u"mainprop")->Control());
  ASSERT_NE(checks, nullptr);
  EXPECT_EQ(checks->Count(), 3);
  EXPECT_NE(dynamic_cast<TFrameRadioButton*>(checks->GetItem(0)), nullptr);
  // Definitions without a type or with an unknown one create no control at all.
  EXPECT_EQ(list->FindControl(u"notype"), nullptr);
  EXPECT_EQ(list->FindControl(u"x"), nullptr);
  // Multiple choice: check boxes.
  Rows(u"{c0}", false);
  // The list was rebuilt, so the control is looked up again instead of reusing the pointer from
  // single choice.
  EXPECT_NE(dynamic_cast<TFrameCheckBox*>(dynamic_cast<TFrameCheckList*>(Prop(u"mainprop")->Control())->GetItem(0)), nullptr);

  // A caption only reachable through ";" is none; "type:group" alone gives an empty title; the
  // buttons of a table text, their "all" button enabled only in multiple choice.
  for (bool single : {true, false}) {
    Rows(u"{c1}", single);
    TOptionsProp* plain = Prop(u"plain");
    ASSERT_NE(plain, nullptr);
    // Without a caption the property falls back to the plain column format, and its line holds the
    // edit cell alone.
    EXPECT_EQ(plain->Line->FormatIndex, kFormatColumns);
    EXPECT_EQ(plain->Line->PropCount(), 1);
    auto* table = dynamic_cast<TFrameButtonTable*>(Prop(u"mainprop")->Control());
    ASSERT_NE(table, nullptr);
    // The 2 in "used:1121" marks the "all" button, here at index 2; the ones mark ordinary
    // buttons.
    EXPECT_EQ(table->MasterIndex(), 2);
    EXPECT_EQ(table->GetMasterButton()->IsEnabled(), !single);
    // The stored 101 covers buttons 0, 1 and 3, so the "all" button at index 2 adds a 0 between
    // the second and third digits.
    EXPECT_EQ(Pressed(table), "1001") << "the all button is not counted, and not pressed";
  }
}

TEST_F(EffectOptionsTest, LineFormatsFollowTheScaleAndTheCaptions) {
  Rows(u"swap", false);
  EXPECT_EQ(list->GetLineFormat(kFormatFull)->Columns, std::vector<int32_t>({10}));
  EXPECT_EQ(list->GetLineFormat(kFormatColumns)->Columns, std::vector<int32_t>({10, 85, 105, 180}));
  EXPECT_EQ(list->GetLineFormat(kFormatWide)->Columns, std::vector<int32_t>({10, 300}));
  const std::vector<int32_t>& captioned = list->GetLineFormat(kFormatCaptioned)->Columns;
  ASSERT_EQ(captioned.size(), 3u);
  // The exact width depends on the font and the captions, so only a lower bound is checked; the
  // column after it lies a fixed 75 further on.
  EXPECT_GT(captioned[1], 20 + 50) << "wide enough for the captions";
  EXPECT_EQ(captioned[2], captioned[1] + 75);
  // The table columns fit the widest caption of the swap's three rows.
  const std::vector<int32_t>& table = list->GetLineFormat(kFormatTable)->Columns;
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], 10);
  // Repeats the measurement that the table format should rest on: the preferred width of the first
  // cell plus both its margins, taken over the lines in table format only.
  int32_t widest = 0;
  for (TOptionsLine* line : list->Lines)
    if (line->FormatIndex == kFormatTable)
      widest = std::max(widest, line->Prop(0)->GetPreferredWidth() + line->Prop(0)->MarginLeft + line->Prop(0)->MarginRight);
  // The second column starts after the left inset of 10 and the widest caption, but captions
  // narrower than 75 still get 75.
  EXPECT_EQ(table[1], 10 + std::max(widest, 75));
}

}  // namespace
}  // namespace slm
