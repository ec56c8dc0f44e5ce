/*
 * Checks that modifiers, formulas attached to key points, change the values an object
 * interpolates. The Modifiers tests load a document with two key points into an object's
 * properties; ComputeAt then interpolates, runs the compiled formulas and leaves its results in
 * Values and Cursors. The other tests need no document and work on target strings and slot arrays
 * directly.
 */
#include "slide/filters/kvSlmObjectMods.h"

#include <gtest/gtest.h>

#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::LoadIniText;

// The key points lie 1000 ms apart and run from 0,0 to 100,50, so at 500 ms the plain position
// would be 50,25. Ease targets the time of the whole position group and so moves both coordinates.
const char* const kModDocument = R"(
object A:Box
  object KeyPoint1:KeyPoint
    Time=0
    Position=0,0
    object Wave:Mod
      dst=Pos.X
      fn=Amp*T+Base
      Amp=20
      Base=1
      Preset=Mods#wave
      pcount=1000000
      pinfo0=name: Amplitude; id: Amp; type: float; range: -50,50,10
      pinfo1=name: Kind; id: K; type: Shape
      pinfo2=id: Base; type: Int
    end
    object Ease:Mod
      dst=Pos.t
      fn=T*T
      Preset=Mods#easein
    end
    object Empty:Mod
      dst=Pos.Y
    end
  end
  object KeyPoint2:KeyPoint
    Time=1000
    Position=100,50
  end
end
)";

class Modifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    mIni = TRef<TIniFile>::Adopt(LoadIniText(kModDocument));
    mState = MakeRef<TSlmObjectProps>();
    mState->Load(mIni->FindObject(u"A"), TSlmTiming{2000, 0, 0});
  }
  TSlmObjectMod* Wave() { return mState->KeyFrames[0]->FieldMods.ModAt(kFieldPosX); }
  TRef<TIniFile> mIni;
  TRef<TSlmObjectProps> mState;
};

TEST_F(Modifiers, ParametersFoldAndRecompileWhenChanged) {
  mState->ComputeAt(false, 500);
  // Ease squares the fraction: 0.25; Wave sets Pos.X to 20 x 0.25 + 1.
  EXPECT_DOUBLE_EQ(mState->Cursors[kGroupPos].Fraction, 0.25);
  EXPECT_FLOAT_EQ(mState->Values[kFieldPosX], 6);
  // An empty formula compiles to nothing: Pos.Y keeps its interpolated value.
  EXPECT_FALSE(mState->KeyFrames[0]->FieldMods.ModAt(kFieldPosY)->IsCompiled());
  EXPECT_FLOAT_EQ(mState->Values[kFieldPosY], 12.5);

  TSlmObjectMod* wave = Wave();
  ASSERT_EQ(wave->ParamCount(), 2);  // the count is bounded by the keys; "Shape" is no type
  TFilterParamInfoArray info;
  wave->GetParamInfo(info);
  EXPECT_EQ(info[0].Caption, u"Amplitude");
  EXPECT_EQ(info[0].Key.ToStdString(), "Amp");
  EXPECT_EQ(info[0].Type, kFilterParamFloat);
  EXPECT_EQ(info[0].Min, -50);
  EXPECT_EQ(info[0].Max, 50);
  EXPECT_EQ(info[0].Default, 10);
  EXPECT_EQ(info[1].Key.ToStdString(), "Base");
  // Base takes index 1 because Kind is dropped; without a range key its upper bound is 100.
  EXPECT_EQ(info[1].Max, 100);

  EXPECT_EQ(wave->SetParamText(0, u"40"), 2);
  // The edit changes the document node itself: Preset goes, and the Load below finds the new Amp
  // there, giving 40 x 0.25 + 1 = 11.
  EXPECT_EQ(wave->Node->FindKey(u"Preset"), nullptr);
  EXPECT_EQ(wave->Revision, 1);
  mState->Load(mIni->FindObject(u"A"), TSlmTiming{2000, 0, 0});  // the document read again
  EXPECT_EQ(Wave(), wave);  // same identity and revision: reused, compiled anew
  mState->ComputeAt(false, 500);
  EXPECT_FLOAT_EQ(mState->Values[kFieldPosX], 11);
}

TEST_F(Modifiers, CaptionsNameTheTargetOrThePreset) {
  std::u16string caption;
  Wave()->GetCaption(caption);
  EXPECT_EQ(caption, u"X: Wave");
  mState->KeyFrames[0]->GroupMods.ModAt(kGroupPos)->GetCaption(caption);
  EXPECT_EQ(caption, u"Ease: easein");
}

TEST(ModifierTargets, TargetsNameFieldsOrFractions) {
  struct Case {
    const char* Target;
    bool Ok;
    bool Time;
    int32_t Slot;
  };
  // Field names match whatever their case. A .T ending makes the name a group and the slot a group
  // index; a group without that ending, an unknown group or an empty name is refused.
  const Case cases[] = {{"Pos.X", true, false, kFieldPosX}, {"opacity", true, false, kFieldOpacity},
                        {"Frame.T", true, true, kGroupFrame}, {"angle.t", true, true, kGroupAngle},
                        {"Pos", false, false, -1},          {"Wobble.T", false, false, -1},
                        {"", false, false, -1},             {".T", false, false, -1}};
  for (const Case& c : cases) {
    bool time = false;
    int32_t slot = -2;
    EXPECT_EQ(ParseModTarget(BufferToByteString(c.Target, 0, static_cast<int32_t>(strlen(c.Target))), time, slot), c.Ok)
        << c.Target;
    if (c.Ok) {
      EXPECT_EQ(time, c.Time) << c.Target;
      EXPECT_EQ(slot, c.Slot) << c.Target;
    }
  }
}

TEST(ModifierTargets, SlotArraysChainAndGrow) {
  TSlmObjectModArray array;
  TSlmObjectMod* a = New<TSlmObjectMod>(nullptr);
  TSlmObjectMod* b = New<TSlmObjectMod>(nullptr);
  TSlmObjectMod* c = New<TSlmObjectMod>(nullptr);
  // The later modifier becomes the head of its slot, with Next leading to the earlier one. The
  // range spans the slots in use, here 2 to 9, so End is one past the last.
  array.PutModInSlot(9, a);
  array.PutModInSlot(9, b);
  array.PutModInSlot(2, c);
  EXPECT_EQ(array.ModAt(9), b);
  EXPECT_EQ(b->Next, a);
  EXPECT_EQ(array.Range().First, 2);
  EXPECT_EQ(array.Range().End, 10);
  EXPECT_EQ(array.ModAt(300), nullptr);
  EXPECT_THROW(array.PutModInSlot(255, c), Exception);
  std::vector<TSlmObjectMod*> taken;
  // Seven slots cannot take in the one at index 9; the refused call must leave the array as it was
  // for the next.
  EXPECT_THROW(array.TakeModSlots(taken, 7), Exception);
  array.TakeModSlots(taken, 14);
  EXPECT_EQ(taken[9], b);
  EXPECT_FALSE(array.HasModAt(9));
  for (TSlmObjectMod* m : taken) Free(m);
}

}  // namespace
}  // namespace slm
