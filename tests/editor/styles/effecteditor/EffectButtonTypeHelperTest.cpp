#include "editor/styles/effecteditor/EffectButtonTypeHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::U8;

TEST(EffectButtonTypeHelper, ButtonTableTextsLoadIntoTheFiveWideGrid) {
  struct Case {
    const char16_t* Text;
    int32_t Columns, Rows;
    const char* Digits;  // the grid's first two rows, five cells each
    std::vector<int32_t> Icons;
    const char* Written;
  };
  const Case cases[] = {
      {u"type:buttons;col:2;row:2;used:1201;icons:3---", 2, 2, "12000" "01000", {3, 16, 16, 16, 16, 16, 16},
       "type:buttons;col:2;row:2;used:1201;icons:3---;"},
      // No columns: one; digits and icons that mean nothing are none.
      {u"type:buttons;row:2;used:71;icons:99-4", 1, 2, "00000" "10000", {16, 16, 16, 16, 16, 4},
       "type:buttons;col:1;row:2;used:01;icons:-4;"},
      // Seven columns are cut to the grid's five; the second row starts after the seventh digit.
      {u"type:buttons;col:7;row:2;used:11111110000001", 5, 2, "11111" "00000", {}, nullptr},
      // Columns and rows that are no number are one; missing digits are none.
      {u"type:buttons;col:x;row:;used:", 1, 1, "00000" "00000", {16}, "type:buttons;col:1;row:1;used:0;icons:;"},
  };
  TRef<TEffectButtonTypeHelper> helper = MakeRef<TEffectButtonTypeHelper>(nullptr);
  for (const Case& c : cases) {
    helper->Load(c.Text, {u"a", u"b"}, true);
    EXPECT_EQ(helper->Columns, c.Columns) << U8(c.Text);
    EXPECT_EQ(helper->Rows, c.Rows) << U8(c.Text);
    std::string digits;
    for (int32_t i = 0; i < 10; ++i) digits += static_cast<char>(helper->Digits[i]);
    EXPECT_EQ(digits, c.Digits) << U8(c.Text);
    for (size_t i = 0; i < c.Icons.size(); ++i) EXPECT_EQ(helper->Icons[i], c.Icons[i]) << U8(c.Text) << " cell " << i;
    if (c.Written != nullptr) {
      EXPECT_EQ(U8(helper->GetText()), c.Written) << U8(c.Text);
    }
  }
}

TEST(EffectButtonTypeHelper, NamesFollowTheVariantButtonsAndStayWithoutAssign) {
  TRef<TEffectButtonTypeHelper> helper = MakeRef<TEffectButtonTypeHelper>(nullptr);
  // A new helper: one variant button in cell 0.
  EXPECT_EQ(helper->GetVariants().size(), 1u);
  helper->Load(u"type:buttons;col:3;row:1;used:121", {u"n1", u"n2"}, true);
  EXPECT_EQ(helper->GetVariants(), (std::vector<std::u16string>{u"n1", u"n2"}));
  // A preset keeps the names where they are: the first cell is no button any more.
  helper->Load(u"type:buttons;col:3;row:1;used:021", {}, false);
  EXPECT_EQ(helper->GetVariants(), (std::vector<std::u16string>{u"n2"}));
  helper->Load(u"type:buttons;col:3;row:1;used:121", {}, false);
  EXPECT_EQ(helper->GetVariants(), (std::vector<std::u16string>{u"n1", u"n2"}));
  // More variant buttons than names: the rest get GUIDs when asked.
  helper->Load(u"type:buttons;col:2;row:2;used:1111", {u"only"}, true);
  const std::vector<std::u16string> names = helper->GetVariants();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], u"only");
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(names[i].size(), 38u) << "cell " << i;
  EXPECT_EQ(helper->GetVariants(), names) << "a name given stays";
  EXPECT_EQ(helper->CellVariantName(25), u"");
  EXPECT_EQ(helper->CellVariantName(-1), u"");
  EXPECT_EQ(helper->CellVariantName(24).size(), 38u) << "a cell without name gets a GUID";
}

TEST(EffectButtonTypeHelper, CellChoicesSetIconAndDigit) {
  struct Case {
    int32_t Code;
    int32_t Icon;
    char16_t Digit;
  };
  const Case cases[] = {{16, 16, u'0'}, {17, 17, u'2'}, {5, 5, u'1'}, {0, 0, u'1'}, {-1, 3, u'1'}};
  TRef<TEffectButtonTypeHelper> helper = MakeRef<TEffectButtonTypeHelper>(nullptr);
  for (const Case& c : cases) {
    helper->Load(u"type:buttons;col:2;row:1;used:11;icons:3-3", {u"a", u"b"}, true);
    helper->ApplyCellChoice(1, c.Code);
    EXPECT_EQ(helper->Icons[1], c.Icon) << "code " << c.Code;
    EXPECT_EQ(helper->Digits[1], c.Digit) << "code " << c.Code;
    EXPECT_EQ(helper->Icons[0], 3) << "code " << c.Code;
  }
}

}  // namespace
}  // namespace slm
