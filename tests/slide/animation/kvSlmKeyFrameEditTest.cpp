/*
 * Tests keyframe edits by what they leave in the document. Each test parses text into an INI tree,
 * loads a TSlmObjectProps from one of its object nodes, edits through that state or its keyframes,
 * and then reads the nodes or the whole text back. Values are computed with ComputeAt before a
 * keyframe is inserted, because the new keyframe takes current values from the state. Changed
 * times reach the nodes through WriteTime or WriteTimes, so these run before the document is
 * compared.
 */
#include "slide/animation/kvSlmKeyFrameEdit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::LoadIniText;

// A slide of 4000 ms whose transition in ends at 1000 and whose transition out begins at 4000 -
// 500 = 3500.
const TSlmTiming kEditTiming{4000, 1000, 500};

const char* const kEditedDocument =
    "object Pic:Image\n"
    "  GUID={00000000-0000-0000-0000-000000000001}\n"
    "  FitMode=Cover\n"
    "  object KeyPoint1:KeyPoint\n"
    "    Time=0\n"
    "    Opacity=0\n"
    "    Position=-50,20\n"
    "  end\n"
    "  object KeyPoint2:KeyPoint\n"
    "    Time=2000\n"
    "    Opacity=100\n"
    "    Angle=45\n"
    "  end\n"
    "  object Child:Box\n"
    "    GUID={00000000-0000-0000-0000-000000000002}\n"
    "  end\n"
    "end\n";

// Binary mode keeps the line breaks as stored, so the comparison is exact. A file that can't be
// opened gives an empty string, which then fails the comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(KeyFrameEditing, EditsWriteTheReferenceDocument) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(kEditedDocument));
  auto state = MakeRef<TSlmObjectProps>();
  state->Load(ini->FindObject(u"Pic"), kEditTiming);
  TSlmKeyFrame* first = state->KeyFrames[0];
  TSlmKeyFrame* last = state->KeyFrames[1];

  // At the end of the transition in, holding the first keyframe's values (Pos and Opacity groups
  // of the Image's eight; the others from the current values).
  state->ComputeAt(false, 1000);
  // Time 1000 falls between the keyframes at 0 and 2000, so the new one takes index 1 and the name
  // KeyPoint2, and its follower is renamed. The pointers first and last still mean the same
  // keyframes afterwards.
  TSlmKeyFrame* inserted = InsertKeyFrameAt(state.Get(), first, 1000);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->Index, 1);
  EXPECT_EQ(inserted->Node->GetName(), u"KeyPoint2");
  EXPECT_EQ(last->Node->GetName(), u"KeyPoint3");

  last->SetFieldValue(kFieldPosY, 12.5);
  first->SetGroups(0x3);
  last->SetTime(3500);  // the transition out begins
  state->WriteTimes(false);
  // At the slide's end without a template: every value, no group.
  state->ComputeAt(false, 2500);
  // The current values are those computed for 2500, so the keyframe placed at 4000 carries the
  // state of that earlier moment.
  TSlmKeyFrame* tail = InsertKeyFrameAt(state.Get(), nullptr, 4000);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->Groups, 0u);

  state->SetSelected(true);
  state->SetSelFrames(u"1,3");

  const std::string reference = ReadFile(SLM_TEST_DATA_DIR "/slide/KeyFrameEdit.ini");
  EXPECT_EQ(IniText(ini.Get()), reference);

  // Reading the written document gives the same keyframes.
  auto again = MakeRef<TSlmObjectProps>();
  // Parsing the written text into a second tree makes sure that nothing compared below exists only
  // in memory. Four keyframes are expected: the two loaded and the two inserted.
  TRef<TIniFile> copy = TRef<TIniFile>::Adopt(LoadIniText(IniText(ini.Get())));
  again->Load(copy->FindObject(u"Pic"), kEditTiming);
  ASSERT_EQ(again->KeyFrames.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(again->KeyFrames[i]->Time, state->KeyFrames[i]->Time) << i;
    EXPECT_EQ(again->KeyFrames[i]->Groups, state->KeyFrames[i]->Groups) << i;
    for (int32_t f = 0; f < kFieldCount; ++f)
      EXPECT_EQ(TSlmObject::KeyFrameFieldValue(again->KeyFrames[i], f),
                TSlmObject::KeyFrameFieldValue(state->KeyFrames[i], f))
          << i << " " << f;
  }
}

TEST(KeyFrameEditing, OriginsChosenByTime) {
  struct Case {
    TSlmTiming Timing;
    double Time;
    const char16_t* Origin;
    int32_t Stored;
  };
  // A time on one of the slide's boundaries is stored as that origin with offset 0; other times
  // are whole milliseconds from SlideBegin. Halves round to the even neighbour: 1250.5 gives 1250,
  // 1251.5 gives 1252.
  const Case cases[] = {
      {{4000, 1000, 500}, 1000, u"PrevEffectEnd", 0},
      {{1000, 1000, 0}, 1000, u"PrevEffectEnd", 0},  // also the slide's end: the first test wins
      {{4000, 1000, 500}, 3500, u"NextEffectBegin", 0},
      {{4000, 1000, 500}, 4000, u"SlideEnd", 0},
      {{4000, 1000, 500}, 1250, u"SlideBegin", 1250},
      {{4000, 1000, 500}, 1250.5, u"SlideBegin", 1250},
      {{4000, 1000, 500}, 1251.5, u"SlideBegin", 1252},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText("object A:Box\n  object KeyPoint1:KeyPoint\n  end\nend\n"));
    auto state = MakeRef<TSlmObjectProps>();
    state->Load(ini->FindObject(u"A"), c.Timing);
    TSlmKeyFrame* k = state->KeyFrames[0];
    k->SetTime(c.Time);
    k->WriteTime();
    EXPECT_EQ(k->Node->FindKey(u"Origin")->GetValue(), c.Origin) << c.Time;
    // The fallback of -1 keeps a missing Time key from passing as a stored 0.
    EXPECT_EQ(k->Node->FindKey(u"Time")->ReadInteger(-1), c.Stored) << c.Time;
  }
}

TEST(KeyFrameEditing, PairsGroupsAndKindsWithoutGroups) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(
      "object A:Box\n  object KeyPoint1:KeyPoint\n    grps=0\n  end\nend\n"
      "object S:Splitter\n  object KeyPoint1:KeyPoint\n  end\nend\n"));
  auto a = MakeRef<TSlmObjectProps>();
  a->Load(ini->FindObject(u"A"), kEditTiming);
  TSlmKeyFrame* k = a->KeyFrames[0];
  const uint32_t version = a->Version;
  k->SetGroups(0);
  EXPECT_EQ(a->Version, version);  // the same set writes nothing
  EXPECT_EQ(k->Node->FindKey(u"grps")->GetValue(), u"0");
  k->SetFieldValue(kFieldPosY, -3.25);
  // X and Y share one key, and a half that was never set stays empty before the comma. It still
  // reads as 0 below; x starts at 1 to show that the call wrote it.
  EXPECT_EQ(k->Node->FindKey(u"Position")->GetValue(), u",-3.25");
  float x = 1;
  EXPECT_TRUE(TryKeyFrameFieldValue(k, kFieldPosX, x));
  EXPECT_EQ(x, 0);
  k->SetFieldValue(kFieldPosX, 7);
  EXPECT_EQ(k->Node->FindKey(u"Position")->GetValue(), u"7,-3.25");
  k->SetFieldValue(kFieldOpacity, 33.1234567);
  // Values are written with at most six decimals. Setting position and opacity has also added
  // their groups to the initial 0, which makes grps 3.
  EXPECT_EQ(k->Node->FindKey(u"Opacity")->GetValue(), u"33.123457");
  EXPECT_EQ(k->Node->FindKey(u"grps")->GetValue(), u"3");
  k->SetGroups(0xFF);  // a box animates neither Color nor Frame
  EXPECT_EQ(k->Groups, 0x3Fu);
  EXPECT_TRUE(HasModifierOnGroup(k, kGroupPos) == false);

  auto s = MakeRef<TSlmObjectProps>();
  s->Load(ini->FindObject(u"S"), kEditTiming);
  // A splitter has no keyframe groups, so the write leaves no key and an insertion returns null,
  // as it does for a null state.
  s->KeyFrames[0]->SetFieldValue(kFieldOpacity, 5);
  EXPECT_EQ(s->KeyFrames[0]->Node->FindKey(u"Opacity"), nullptr);
  EXPECT_EQ(InsertKeyFrameAt(s.Get(), nullptr, 10), nullptr);
  EXPECT_EQ(InsertKeyFrameAt(nullptr, nullptr, 10), nullptr);
}

TEST(KeyFrameEditing, NamesTimeRangesAndEditorKeys) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(
      "object A:Box\n  GUID={A}\n  DeltaTime1=250\n  DeltaTime2=501\n"
      "  object KeyPoint4:KeyPoint\n    Time=10\n  end\n  object KeyPoint9:KeyPoint\n    Time=20\n  end\n"
      "  object B:Box\n    GUID={B}\n    object C:Box\n      GUID={C}\n    end\n  end\nend\n"));
  auto a = MakeRef<TSlmObjectProps>();
  a->Load(ini->FindObject(u"A"), kEditTiming);
  a->KeyFrames[1]->SetTime(20.4);
  // Renumbering closes the gaps in the names: KeyPoint4 and KeyPoint9 become 1 and 2, in keyframe
  // order.
  a->CompactKeyPointNames();
  EXPECT_EQ(a->KeyFrames[0]->Node->GetName(), u"KeyPoint1");
  EXPECT_EQ(a->KeyFrames[1]->Node->GetName(), u"KeyPoint2");
  int32_t first = 0, last = 0;
  EXPECT_TRUE(KeyFrameTimeRange(a.Get(), first, last));
  EXPECT_EQ(first, 10);
  // The end of the range is rounded up, 20.4 to 21, so that the last keyframe lies inside it.
  EXPECT_EQ(last, 21);
  int32_t begin = 0, end = 0;
  EXPECT_TRUE(ObjectLifeSpan(a.Get(), begin, end));
  EXPECT_EQ(begin, 250);
  // The life span is the slide's length less the two delays: it begins at 250 and ends at 4000 -
  // 501 = 3499.
  EXPECT_EQ(end, 3499);
  // The detached node leaves the object; the keyframe keeps it for the caller.
  TRef<TIniObject> detached = TRef<TIniObject>::Adopt(a->KeyFrames[0]->DetachNode());
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->Parent(), nullptr);

  // The result tells whether the flag changed, so repeating the call gives false. Flag 2 is the
  // selection; added to the default 1 it is stored as 3.
  EXPECT_TRUE(a->ChangeTreeNodeFlag(2, true));
  EXPECT_FALSE(a->ChangeTreeNodeFlag(2, true));
  EXPECT_TRUE(a->IsSelected());
  EXPECT_EQ(a->Node->FindKey(u"TreeNode")->GetValue(), u"3");
  a->SetSelFrames(u"2");
  std::u16string sel;
  EXPECT_TRUE(a->GetSelFrames(sel));
  EXPECT_EQ(sel, u"2");
  a->SetSelected(false);
  EXPECT_FALSE(a->GetSelFrames(sel));
  EXPECT_EQ(a->Node->FindKey(u"TreeNode"), nullptr);  // back to the default 1

  // The counterpart of C in a second tree loaded from the same document.
  auto other = MakeRef<TSlmObjectProps>();
  other->Load(ini->FindObject(u"A"), kEditTiming);
  TSlmObjectProps* c = a->Children.Get(0)->Children.Get(0);
  // The match has to be the object of the other tree, found at any depth tried here: C two levels
  // down, then the top object itself.
  EXPECT_EQ(FindCounterpart(other.Get(), c), other->Children.Get(0)->Children.Get(0));
  EXPECT_EQ(FindCounterpart(other.Get(), a.Get()), other.Get());
}

}  // namespace
}  // namespace slm
