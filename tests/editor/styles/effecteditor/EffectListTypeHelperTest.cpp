#include "editor/styles/effecteditor/EffectListTypeHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::U8;

std::vector<std::string> EntriesOf(TEffectListTypeHelper* helper) {
  std::vector<std::string> entries;
  for (const TEffectListEntry& entry : helper->Entries)
    entries.push_back(U8(entry.Name.size() == 38 ? u"<guid>" : entry.Name) + "=" + U8(entry.Caption));
  return entries;
}

TEST(EffectListTypeHelper, ListTextsPairCaptionsWithNames) {
  struct Case {
    const char16_t* Text;
    std::vector<std::u16string> Names;
    bool Assign;
    std::vector<std::string> Entries;
  };
  const Case cases[] = {
      {u"type:list;items:Left|Right", {u"g1", u"g2"}, true, {"g1=Left", "g2=Right"}},
      // A missing or empty caption is the default one; an empty name a new GUID.
      {u"type:list;items:|Up", {u"g1", u"", u"g3"}, true, {"g1=transition?", "<guid>=Up", "g3=transition?"}},
      // An empty text rebuilds the entries even without assign.
      {u"", {u"g9"}, false, {"g9=transition?"}},
      // Without assign the entries stay and take the captions that are not empty.
      {u"type:list;items:New|", {}, false, {"g9=New"}},
  };
  TRef<TEffectListTypeHelper> helper = MakeRef<TEffectListTypeHelper>(nullptr);
  for (const Case& c : cases) {
    helper->Load(c.Text, c.Names, c.Assign);
    EXPECT_EQ(EntriesOf(helper.Get()), c.Entries) << U8(c.Text);
  }
  helper->Load(u"type:list;items:A|B", {u"a", u"b"}, true);
  EXPECT_EQ(U8(helper->GetText()), "type:list;items:A|B");
  EXPECT_EQ(helper->GetVariants(), (std::vector<std::u16string>{u"a", u"b"}));
}

}  // namespace
}  // namespace slm
