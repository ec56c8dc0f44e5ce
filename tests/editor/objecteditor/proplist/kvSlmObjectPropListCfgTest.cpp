// The property table: which rows each object kind has, the time texts, and the value callbacks
// against real object nodes.
#include "editor/objecteditor/proplist/kvSlmObjectPropListCfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/objects/kvSlmObjectProps.h"

namespace slm {
namespace {

using test::Narrow;

// A slide root with objects of the given classes, loaded as states.
struct TObjects {
  // The first object is named O0, the second O1 and so on. The nodes are kept as plain pointers
  // beside the counted root.
  explicit TObjects(const std::vector<std::u16string>& classes) {
    root = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"Root", u"Slide"));
    for (size_t i = 0; i < classes.size(); ++i)
      nodes.push_back(TIniObject::Create(root.Get(), u"O" + std::u16string(1, static_cast<char16_t>(u'0' + i)), classes[i]));
  }
  // Kept apart from the constructor so that a test can add child nodes first, as the bias test
  // does with a button's Text. Get needs this call before it, since state is null until then.
  TSlmObjectProps* Load() {
    state = TRef<TSlmObjectProps>::Adopt(New<TSlmObjectProps>());
    state->Load(root.Get(), TSlmTiming{10000, 0, 0});
    return state.Get();
  }
  TIniObject* Node(int32_t i) { return nodes[static_cast<size_t>(i)]; }
  TSlmObjectProps* Get(int32_t i) { return state->Children.Get(i); }
  TRef<TIniObject> root;
  std::vector<TIniObject*> nodes;
  TRef<TSlmObjectProps> state;
};

// Both ends are included: Range(57, 66) gives ten ids. A first above last gives an empty list.
std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> ids;
  for (int32_t i = first; i <= last; ++i) ids.push_back(i);
  return ids;
}

TEST(PropCfgTable, EachKindListsItsRows) {
  TPropCfgList* list = GetPropCfgList();
  ASSERT_EQ(list->Count(), 67);
  // An object of no special kind has eleven rows: row 0 and the ten from 57 to 66.
  std::vector<int32_t> other = {0};
  for (int32_t id : Range(57, 66)) other.push_back(id);
  EXPECT_EQ(list->KindRows(kKindNone), other);
  EXPECT_TRUE(list->KindRows(kKindSplitter).empty());
  EXPECT_EQ(list->KindRows(kKindMaskContent), std::vector<int32_t>{0});
  EXPECT_EQ(list->KindRows(kKindMaskStencil), (std::vector<int32_t>{0, 8}));
  // The sprite rows belong to AniImage only.
  for (int32_t id : Range(13, 18)) {
    EXPECT_TRUE(list->Row(id)->AppliesTo(kKindAniImage)) << id;
    EXPECT_FALSE(list->Row(id)->AppliesTo(kKindImage)) << id;
  }
  // A row's id must equal its position, because the tests fetch rows by number through Row(id) and
  // dependents name their master by the same number.
  for (int32_t i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Row(i)->Id, i);
}

TEST(PropCfgTable, KeysRangesMastersAndGroupsAreAsBuilt) {
  TPropCfgList* list = GetPropCfgList();
  EXPECT_EQ(Narrow(list->Row(6)->Key), "Size");
  EXPECT_EQ(list->Row(6)->Param, 1);
  EXPECT_EQ(list->Row(7)->Param, 2);
  // In shown units, not stored ones: the bias callback shows a stored -0.5 as -100.
  EXPECT_EQ(list->Row(9)->ResetValue, -100);
  EXPECT_EQ(list->Row(9)->Handler, kPropCallback);
  EXPECT_EQ(list->Row(26)->Decimals, 3);
  // Dependents name their masters, also a master further down the table.
  EXPECT_EQ(list->Row(5)->MasterId(), 3);
  EXPECT_EQ(list->Row(41)->MasterId(), 65);
  EXPECT_EQ(list->Row(29)->MasterId(), 27);
  EXPECT_EQ(list->Row(30)->GroupCaption, u":M_Video");
  EXPECT_EQ(list->Row(57)->GroupCaption, u":M_TabCommon");
  EXPECT_TRUE(list->Row(58)->GroupCaption.empty());
  EXPECT_EQ(Narrow(GetPropCfgDefault(list->Row(3))), "Solid");
  // Row 33 carries a key name in this field. The same key scales the row's times in
  // VideoTimesFollowTheFrameRateMultiplier.
  EXPECT_EQ(Narrow(list->Row(33)->ChoiceCaptions), "FPSMultiplier");
  // Visibility of the dependents from their masters' values.
  EXPECT_FALSE(list->Row(5)->Visibility(u"Solid"));
  EXPECT_TRUE(list->Row(5)->Visibility(u"HGradient"));
  // An empty master value is also what a selection with differing fill modes merges to, so the
  // dependent colour row has to stay hidden for it.
  EXPECT_FALSE(list->Row(4)->Visibility(u""));
  // The lower-case spelling counts as no action too, although the action list spells it None.
  EXPECT_FALSE(list->Row(41)->Visibility(u"none"));
  EXPECT_TRUE(list->Row(42)->Visibility(u"NextSlide"));
}

TEST(PropCfgTable, AddingWithoutAKindMaskAsserts) {
  TRef<TPropCfgList> list = MakeRef<TPropCfgList>();
  // A fresh list has no kind mask yet, and a row added now would belong to no kind. AssertionOf
  // returns the assertion's text, so a non-empty result means it fired.
  EXPECT_FALSE(test::AssertionOf([&] { AddPropCfg(list.Get(), u"x", kPropCellEdit, u"K"); }).empty());
  list->CurrentMask = 4;
  list->PendingGroup = u"G";
  // The key text ".Pair.3" splits into the key Pair and the Param 3. The row also takes the
  // pending group caption and empties it, so a caption lands only on the first row added after it,
  // as with rows 57 and 58 above.
  TPropCfg* row = AddPropCfg(list.Get(), u"x", kPropCellEdit, u".Pair.3");
  EXPECT_EQ(Narrow(row->Key), "Pair");
  EXPECT_EQ(row->Param, 3);
  EXPECT_EQ(Narrow(row->GroupCaption), "G");
  EXPECT_TRUE(list->PendingGroup.empty());
}

TEST(PropCfgTimes, TextsReadAsMilliseconds) {
  // Fields count from the right: seconds, minutes, hours, days. 1:02:03.4 is 3600000 + 120000 +
  // 3000 + 400 = 3723400. A fifth field is accepted but adds nothing, while a sixth makes the
  // whole text 0.
  struct Case {
    const char16_t* Text;
    int64_t Ms;
  };
  // Text that does not parse gives 0 as a whole, never the part read so far: "1:x" is not one
  // minute. In the rounding cases .12345 is 123.45 ms and gives 123; rounding first to 123.5 and
  // then again would wrongly give 124.
  const Case cases[] = {
      {u"90", 90000},
      {u"1.5", 1500},
      {u"1:30.5", 90500},
      {u"1:02:03.4", 3723400},
      {u"-5", -5000},
      {u"  - 5", -5000},
      {u"1:x", 0},
      {u"5-", 0},
      {u"1.2x", 0},
      {u"1. 25 ", 1250},
      // The fraction rounds once, half up.
      {u".12345", 123},
      {u".1235", 124},
      {u".9996", 1000},
      {u"2:3:4:5", 2 * 86400000LL + 3 * 3600000 + 4 * 60000 + 5000},
      {u"9:2:3:4:5", 2 * 86400000LL + 3 * 3600000 + 4 * 60000 + 5000},
      {u"1:2:3:4:5:6", 0},
      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTimeText(c.Text), c.Ms) << Narrow(c.Text);
}

TEST(PropCfgTimes, MillisecondsWriteAsMinutesOrHours) {
  // Without a full hour the hours are left out, and the leading field is not padded: 90500 is 1
  // minute and 30500 ms.
  EXPECT_EQ(Narrow(FormatTimeText(90500)), "1:30.500");
  EXPECT_EQ(Narrow(FormatTimeText(3723004)), "1:02:03.004");
  EXPECT_EQ(Narrow(FormatTimeText(0)), "0:00.000");
  // Writing and reading back must give the same milliseconds, from zero and below one second up to
  // ten hours.
  for (int64_t ms : {0LL, 999LL, 61001LL, 36000000LL}) EXPECT_EQ(ParseTimeText(FormatTimeText(ms)), ms) << ms;
}

TEST(PropCfgCallbacks, VideoTimesFollowTheFrameRateMultiplier) {
  TObjects objects({u"Video"});
  objects.Load();
  // Written after Load, yet the callbacks still have to apply it. One minute is stored as 60000 *
  // 2.5 = 150000, and reading divides it back.
  objects.Node(0)->WriteString(u"FPSMultiplier", u"2.5");
  TPropCfg* start = GetPropCfgList()->Row(33);
  std::u16string value = u"1:00.000";
  ASSERT_TRUE(WritePropCfgValue(start, nullptr, objects.Get(0), value));
  EXPECT_EQ(Narrow(objects.Node(0)->ReadString(u"StartVideoTime", u"")), "150000");
  // Cleared because the written text is the same as the expected one; otherwise a read that left
  // value alone would pass.
  value.clear();
  ASSERT_TRUE(ReadPropCfgValue(start, nullptr, objects.Get(0), value));
  EXPECT_EQ(Narrow(value), "1:00.000");
  // A negative time stores 0; the start in the slide has no multiplier.
  value = u"-5";
  WritePropCfgValue(start, nullptr, objects.Get(0), value);
  EXPECT_EQ(Narrow(objects.Node(0)->ReadString(u"StartVideoTime", u"")), "0");
  value = u"2.5";
  // The multiplier of 2.5 is still on the node, so a scaled write would store 6250 here.
  WritePropCfgValue(GetPropCfgList()->Row(36), nullptr, objects.Get(0), value);
  EXPECT_EQ(Narrow(objects.Node(0)->ReadString(u"StartSLMTime", u"")), "2500");
}

TEST(PropCfgCallbacks, BiasShowsTwoHundredfoldAndButtonsUseTheirText) {
  TObjects objects({u"Image", u"Button", u"Button"});
  // The Text child has to exist before Load so that the first button's state includes it. The
  // second button stays without one.
  TIniObject::Create(objects.Node(1), u"T", u"Text")->WriteString(u"MipLodBias", u"-0.5");
  objects.Load();
  objects.Node(0)->WriteString(u"MipLodBias", u"-0.5");
  TPropCfg* bias = GetPropCfgList()->Row(9);
  std::u16string value;
  ASSERT_TRUE(ReadPropCfgValue(bias, nullptr, objects.Get(0), value));
  EXPECT_EQ(Narrow(value), "-100");
  value = u"50";
  WritePropCfgValue(bias, nullptr, objects.Get(0), value);
  // The shown number is the stored one times 200, so 50 is stored as 50 / 200 = 0.25.
  EXPECT_EQ(ReadFloat(objects.Node(0)->FindKey(u"MipLodBias"), 0), 0.25);
  value.clear();
  // The button has no MipLodBias of its own; the -100 comes from the -0.5 on its Text child.
  ASSERT_TRUE(ReadPropCfgValue(bias, nullptr, objects.Get(1), value));
  EXPECT_EQ(Narrow(value), "-100");
  // A button without a text declines and shows nothing.
  value = u"x";
  EXPECT_FALSE(ReadPropCfgValue(bias, nullptr, objects.Get(2), value));
}

TEST(PropCfgCallbacks, HideBitsAndChromaWriteOnlyTheirPart) {
  TObjects objects({u"Video"});
  objects.Load();
  TIniObject* node = objects.Node(0);
  // HideMode holds two flags: row 58 is the bit of value 1 and row 59 the bit of value 2. From 2,
  // setting the first gives 3 and clearing the second leaves 1, so each write has to keep the
  // other's bit.
  node->WriteString(u"HideMode", u"2");
  TPropCfgList* list = GetPropCfgList();
  std::u16string front, back;
  ReadPropCfgValue(list->Row(58), nullptr, objects.Get(0), front);
  ReadPropCfgValue(list->Row(59), nullptr, objects.Get(0), back);
  EXPECT_EQ(Narrow(front), "0");
  EXPECT_EQ(Narrow(back), "1");
  std::u16string value = u"1";
  WritePropCfgValue(list->Row(58), nullptr, objects.Get(0), value);
  value = u"0";
  WritePropCfgValue(list->Row(59), nullptr, objects.Get(0), value);
  EXPECT_EQ(Narrow(node->ReadString(u"HideMode", u"")), "1");

  value = u"1";
  // Switching chroma on fills in a ChromaDelta of 0.05 when there is none. The second write below
  // shows that a delta already stored is kept.
  WritePropCfgValue(list->Row(37), nullptr, objects.Get(0), value);
  EXPECT_EQ(Narrow(node->ReadString(u"ChromaEnable", u"")), "1");
  EXPECT_EQ(Narrow(node->ReadString(u"ChromaDelta", u"")), "0.05");
  node->WriteString(u"ChromaDelta", u"0.2");
  WritePropCfgValue(list->Row(37), nullptr, objects.Get(0), value);
  EXPECT_EQ(Narrow(node->ReadString(u"ChromaDelta", u"")), "0.2");
}

TEST(PropCfgLists, ActionsListTwentyOneEntriesWithCaptionsOrValues) {
  const std::u16string values = GetActionListText(false, u',');
  // Twenty separators between entries make twenty-one entries. The "-" entry counts as one of them
  // and stays "-" in the caption list too.
  EXPECT_EQ(std::count(values.begin(), values.end(), u','), 20);
  EXPECT_EQ(Narrow(values.substr(0, 23)), "None,-,RunPresentation,");
  const std::u16string captions = GetActionListText(true, u'|');
  EXPECT_EQ(std::count(captions.begin(), captions.end(), u'|'), 20);
  EXPECT_NE(captions.find(u"|-|"), std::u16string::npos);
  // Text without a colon is returned as it is, and a reference that is not found comes back whole,
  // colon included.
  EXPECT_EQ(Narrow(TranslatePropCaption(u"x")), "x");
  EXPECT_EQ(Narrow(TranslatePropCaption(u":NoSuchKeyHere")), ":NoSuchKeyHere");
}

TEST(PropCfgLists, EveryCaptionOfTheTableIsInTheShippedEnglishTexts) {
  auto english = TRef<TIniFile>::Adopt(New<TIniFile>());
  ASSERT_TRUE(english->LoadFromFile(UTF8ToWide(SLM_SOURCE_DIR "/data/English.ini")));
  std::vector<std::string> missing;
  // A reference reads "Section:Key", and an empty section means Objects, so ":M_Video" is looked
  // up as M_Video in Objects. Text without a colon is literal and needs no entry.
  auto check = [&](const std::u16string& reference) {
    const size_t colon = reference.find(u':');
    if (colon == std::u16string::npos) return;
    const std::u16string section = colon == 0 ? u"Objects" : reference.substr(0, colon);
    if (english->ReadString(section, reference.substr(colon + 1), u"").empty()) missing.push_back(Narrow(reference));
  };
  TPropCfgList* list = GetPropCfgList();
  for (TPropCfg* row : list->Rows) {
    check(row->Caption);
    check(row->GroupCaption);
    if (row->CellKind == kPropCellCombo || row->CellKind == kPropCellCheckButton) {
      size_t start = 0;
      for (;;) {
        // Choice captions are joined by "|", and each piece is checked by itself. The last has no
        // bar after it, so npos is passed on as the length and takes the rest.
        const size_t bar = row->ChoiceCaptions.find(u'|', start);
        check(row->ChoiceCaptions.substr(start, bar == std::u16string::npos ? bar : bar - start));
        if (bar == std::u16string::npos) break;
        start = bar + 1;
      }
    }
  }
  // The actions' captions: no "!" default shows.
  FreeLanguageDocuments();
  // The language documents are shared by the whole program: they are freed before loading so that
  // English answers, and freed again afterwards so that later tests do not see it.
  LoadLanguageDocuments("English", {UTF8ToWide(SLM_SOURCE_DIR "/data")});
  EXPECT_EQ(GetActionListText(true, u'|').find(u'!'), std::u16string::npos) << Narrow(GetActionListText(true, u'|'));
  FreeLanguageDocuments();
  // front() would be invalid on an empty vector, but the message is evaluated only when the check
  // fails, and then there is at least one entry.
  EXPECT_TRUE(missing.empty()) << missing.front();
}

}  // namespace
}  // namespace slm
