/*
 * Checks the parser for "name: value;" setting texts and the name lookup behind it. A list maps
 * names to numeric ids; ParseParamText looks up the names in a text and passes id and value to a
 * callback, whose result decides whether parsing goes on. Pairs are handed over as they are read,
 * so a text that fails later has already applied its earlier pairs. The last test grows a list
 * entry by entry to cover lookup before and after it gains an index.
 */
#include "toolkit/options/kvParamList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace slm {
namespace {

// The ids differ from the list positions 0 to 2, so a callback that received the position instead
// of the id would fail the tests.
enum : int32_t { kIdMin = 10, kIdMax = 11, kIdStep = 12 };

TParamInfoList RangeParams() {
  TParamInfoList list;
  AddParamInfo(list, u"min", kIdMin);
  AddParamInfo(list, u"Max", kIdMax);
  AddParamInfo(list, u"step", kIdStep);
  return list;
}

TEST(ParamList, ParseParamTextAcceptsAndRejectsSettingTexts) {
  using Applied = std::vector<std::pair<int32_t, std::string>>;
  struct Case {
    const char* Name;
    std::u16string Text;
    bool Accepted;
    Applied Pairs;  // in order, also those before a failure
  };
  const Case cases[] = {
      {"empty text", u"", true, {}},
      {"only blanks", u" \t\r\n ", true, {}},
      {"two pairs and a closing semicolon", u"min: 0; max:100;", true, {{kIdMin, "0"}, {kIdMax, "100"}}},
      {"names ignore case", u"MIN:1;STEP: 5", true, {{kIdMin, "1"}, {kIdStep, "5"}}},
      {"blanks before the colon", u"min  :  7  ", true, {{kIdMin, "7"}}},
      {"value keeps inner blanks", u"max: 1 2 3 ;", true, {{kIdMax, "1 2 3"}}},
      {"no colon", u"min 0", false, {}},
      {"empty value", u"min:", false, {}},
      {"blank value", u"min:   ;", false, {}},
      {"name in place of a colon at the end", u"min", false, {}},
      {"name not in the list", u"min:1; width: 4", false, {{kIdMin, "1"}}},
      {"empty name", u": 4", false, {}},
      {"semicolon in place of a colon", u"min; max: 1", false, {}},
      {"two semicolons in a row", u"min: 1;; max: 2", false, {{kIdMin, "1"}}},
  };
  for (const Case& c : cases) {
    TParamInfoList list = RangeParams();
    Applied applied;
    const bool accepted = ParseParamText(list, c.Text, [&](int32_t id, const std::string& value) {
      applied.emplace_back(id, value);
      return true;
    });
    EXPECT_EQ(accepted, c.Accepted) << c.Name;
    EXPECT_EQ(applied, c.Pairs) << c.Name;
  }
}

TEST(ParamList, ARefusedValueStopsTheText) {
  TParamInfoList list = RangeParams();
  std::vector<int32_t> seen;
  EXPECT_FALSE(ParseParamText(list, u"min: 1; max: x; step: 2", [&](int32_t id, const std::string& value) {
    seen.push_back(id);
    return value != "x";
  }));
  // The callback still receives max and refuses it; step comes after the refusal and is not
  // reported.
  EXPECT_EQ(seen, (std::vector<int32_t>{kIdMin, kIdMax}));
  EXPECT_FALSE(ParseParamText(list, u"min: 1", nullptr)) << "no apply method takes nothing";
}

TEST(ParamList, FindsNamesIgnoringCaseAboveAndBelowTheHashThreshold) {
  // Below six entries the search is linear; from six on through the index, which must be rebuilt
  // after each addition.
  TParamInfoList list;
  const std::u16string names[] = {u"alpha", u"Beta", u"gamma", u"DELTA", u"epsilon", u"zeta", u"eta", u"Ärger",
                                  u"theta", u"iota"};
  int32_t count = 0;
  for (const std::u16string& name : names) {
    EXPECT_EQ(AddParamInfo(list, name, 100 + count), count);
    ++count;
    ASSERT_EQ(ParamInfoCount(list), count);
    EXPECT_EQ((list.Capacity & (list.Capacity - 1)), 0) << "capacity " << list.Capacity;
    // Looking up the earlier names again after each addition shows that growing the list and
    // rebuilding its index loses no entry.
    for (int32_t i = 0; i < count; ++i) {
      std::u16string upper = names[i];
      for (char16_t& ch : upper)
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
      // The loop above changes a to z alone and leaves Ä as it is, so that letter is swapped by
      // hand to make the lookup fold a non-ASCII character too.
      if (upper == u"ÄRGER") upper = u"äRGER";
      EXPECT_EQ(FindParamInfo(list, upper), i) << "entry " << i << " of " << count;
      EXPECT_EQ(FindParamId(list, names[i]), 100 + i) << "entry " << i << " of " << count;
    }
    EXPECT_EQ(FindParamInfo(list, u"omega"), -1) << count;
    EXPECT_LT(FindParamId(list, u""), 0) << count;
  }
  EXPECT_EQ(list.Capacity, 16);

  TParamInfoList copy;
  AssignParamInfoList(copy, list);
  // Checked before the first lookup in the copy, since a lookup could build the index itself.
  EXPECT_FALSE(copy.Buckets.empty()) << "the copy carries a built index";
  EXPECT_EQ(FindParamId(copy, u"IOTA"), 109);
}

}  // namespace
}  // namespace slm
