/*
 * Checks the tree of object states that follows the nodes of a slide: loading kinds, identities
 * and keyframes, turning keyframe times into slide times, and working out the animated fields for
 * a given time. ComputeAt fills Values and one cursor per group, and the tests read both. The
 * ShowStates tests share a document with many object kinds, loaded afresh for each test, and some
 * of them change its nodes. The KeyFrameStates tests use small documents written in place, or no
 * document at all. States keep pointers to their nodes, so a document has to live as long as the
 * states loaded from it.
 */
#include "slide/objects/kvSlmObjectProps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::LoadIniText;

// One slide with every object kind (tests/data/slide/EveryKind.ini). Timing: length 4000, the
// transition in ends at 1000, the transition out lasts 500.
const TSlmTiming kTiming{4000, 1000, 500};

class ShowStates : public ::testing::Test {
 protected:
  void SetUp() override {
    mIni = TRef<TIniFile>::Adopt(test::LoadIniFile(SLM_TEST_DATA_DIR "/slide/EveryKind.ini"));
    ASSERT_TRUE(mIni);
    mRoot = mIni->FindSection(u"Slide1")->FindObject(u"Container");
    ASSERT_NE(mRoot, nullptr);
    mState = MakeRef<TSlmObjectProps>();
    mState->Load(mRoot, kTiming);
  }
  // Searches two levels and no deeper: the direct children first, then their children, so a direct
  // child wins over a deeper one of the same name. The result is null if neither level has the
  // name.
  TSlmObjectProps* Child(const char* name) {
    for (TSlmObjectProps* c : mState->Children.Items())
      if (c->Name.ToStdString() == name) return c;
    for (TSlmObjectProps* c : mState->Children.Items())
      for (TSlmObjectProps* g : c->Children.Items())
        if (g->Name.ToStdString() == name) return g;
    return nullptr;
  }
  // Declared before mState and therefore destroyed after it: the states point to nodes that this
  // document owns.
  TRef<TIniFile> mIni;
  TIniObject* mRoot = nullptr;
  TRef<TSlmObjectProps> mState;
};

TEST_F(ShowStates, EveryKindLoadsWithItsGroups) {
  struct Case {
    const char* Name;
    uint8_t Kind;
    uint32_t Mask;
  };
  // Each bit of the mask is a group the kind can animate. Txt lacks the top bit of 0xFF, the Frame
  // group, Boxy lacks the bit below it as well, and a mask of 0 means that nothing is animated.
  const Case cases[] = {
      {"Pic", kKindImage, 0xFF},       {"Boxy", kKindBox, 0x3F},     {"Txt", kKindText, 0x7F},
      {"Btn", kKindButton, 0x7F},      {"Vid", kKindVideo, 0xFF},    {"Ani", kKindAniImage, 0x7F},
      {"Frm", kKindFrame, 0x3F},       {"Split", kKindSplitter, 0},  {"VP", kKindViewport, 0x3F},
      {"Stencil", kKindMaskStencil, 0}, {"Content", kKindMaskContent, 0}, {"NoGuid", kKindBox, 0x3F},
      {"Thing", kKindNone, 0x3F},
  };
  for (const Case& c : cases) {
    TSlmObjectProps* s = Child(c.Name);
    ASSERT_NE(s, nullptr) << c.Name;
    EXPECT_EQ(s->Kind, c.Kind) << c.Name;
    EXPECT_EQ(KindGroupMask(s->Kind), c.Mask) << c.Name;
    for (TSlmKeyFrame* k : s->KeyFrames) EXPECT_EQ(k->Groups & ~c.Mask, 0u) << c.Name;
  }
  // The table above has thirteen names, so at least two of them are not direct children and were
  // found on the second level.
  EXPECT_EQ(mState->Children.Count(), 11);
  // A node without identity gets one and keeps it in the document.
  const std::u16string guid = mIni->FindSection(u"Slide1")->FindObject(u"Container")->FindObject(u"NoGuid")->FindKey(u"GUID")->GetValue();
  // 38 characters is the length of a GUID in braces: 32 digits, 4 dashes and 2 braces.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(Child("NoGuid")->GUID.ToWide(), guid);
}

TEST_F(ShowStates, KeyFrameTimesFollowTheirOrigins) {
  TSlmObjectProps* pic = Child("Pic");
  ASSERT_EQ(pic->KeyFrames.size(), 3u);
  EXPECT_EQ(pic->KeyFrames[0]->Time, 0);
  EXPECT_EQ(pic->KeyFrames[1]->Time, 1250);  // 250.9 read up to the point, after the transition in
  EXPECT_EQ(pic->KeyFrames[1]->Origin, kOriginPrevEffectEnd);
  EXPECT_EQ(pic->KeyFrames[2]->Time, 3000);  // 1000 before the end
  // 3 sets bits 0 and 1, the Opacity and Pos groups; for the other groups the animation ends at
  // the second keyframe.
  EXPECT_EQ(pic->KeyFrames[2]->Groups, 3u);
}

TEST_F(ShowStates, FieldValuesOfATableOfTimes) {
  TSlmObjectProps* pic = Child("Pic");
  struct Case {
    double Time;
    float Values[kFieldCount];
  };
  // Opacity and Pos run through three keyframes, the other groups through the first two; Pos.X of
  // the third reads 0 (",40"); Frame.X interpolates (zoom x 0.01 - 1) x offset.
  const Case cases[] = {
      {-100, {0, -50, 20, 10, 50, 80, 0, 10, -20, 0, 0, 0, 100, 0, -10}},
      {0, {0, -50, 20, 10, 50, 80, 0, 10, -20, 0, 0, 0, 100, 0, -10}},
      {625, {50, 0, 0, 20, 100, 100, 45, 20, 0, 50, -50, 2, 150, 40, -10}},
      {1250, {100, 50, -20, 30, 150, 120, 90, 30, 20, 100, -100, 4, 200, 40, -10}},
      {2125, {75, 25, 10, 15, 150, 120, 90, 30, 20, 100, -100, 4, 200, 40, -10}},
      {3000, {50, 0, 40, 0, 150, 120, 90, 30, 20, 100, -100, 4, 200, 40, -10}},
      {9000, {50, 0, 40, 0, 150, 120, 90, 30, 20, 100, -100, 4, 200, 40, -10}},
      {500, {40, -10, 4, 18, 90, 96, 36, 18, -4, 40, -40, 1.6f, 140, 40 * 0.4f / 0.4f, -10}},
  };
  // Example: 2125 is halfway from 1250 to 3000, so the opacity is 75, between 100 and 50, while
  // Scale already rests on its value at 1250. At 500 the fraction is 0.4 and the zoom 140. The
  // product for Frame.X has then run from 0 to 0.4 * 40 = 16, and divided by 1.4 - 1 it gives the
  // offset 40 again.
  for (const Case& c : cases) {
    pic->ComputeAt(false, c.Time);
    for (int32_t f = 0; f < kFieldCount; ++f)
      EXPECT_NEAR(pic->Values[f], c.Values[f], 1e-3) << "time " << c.Time << " field " << f;
  }
  // Going back in time finds the same values.
  pic->ComputeAt(false, 3000);
  // A group keeps its cursor between calls, and the call before left it at the last keyframe, so
  // this one has to find its way back to the first.
  pic->ComputeAt(false, 0);
  EXPECT_EQ(pic->Values[kFieldOpacity], 0);
}

TEST_F(ShowStates, GroupsAFrameCannotAnimateKeepTheirDefaults) {
  TSlmObjectProps* txt = Child("Txt");
  txt->ComputeAt(false, 2000);
  EXPECT_EQ(txt->Values[kFieldFrameS], 100);  // a text has no Frame group
  EXPECT_EQ(txt->Values[kFieldOpacity], 40);
  EXPECT_NE(txt->KeyFrames[0]->Filters, nullptr);  // but a colour filter
  // Filters are not among the numbers in Values, so the cursor is what shows that the colour group
  // found a keyframe.
  EXPECT_GE(txt->Cursors[kGroupColor].Last, 0);
  TSlmObjectProps* split = Child("Split");
  split->ComputeAt(false, 2000);
  EXPECT_EQ(split->KeyFrames[0]->Groups, 0u);
  EXPECT_EQ(split->Values[kFieldOpacity], 100);
}

// The CSS ease-in-out curve by bisection.
double EaseInOut(double x) {
  // One coordinate of a cubic Bezier curve that runs from 0 to 1, with a and b as the control
  // points' coordinates. The curve's x uses 0.42 and 0.58, its y uses 0 and 1.
  auto coord = [](double t, double a, double b) { return 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t; };
  double lo = 0, hi = 1;
  // x grows with t, so the half that contains the wanted x can be kept each time. The conditional
  // picks the bound that moves to the middle, and 60 halvings go beyond the precision of a double.
  for (int i = 0; i < 60; ++i) ((coord((lo + hi) / 2, 0.42, 0.58) < x) ? lo : hi) = (lo + hi) / 2;
  return coord(lo, 0, 1);
}

TEST_F(ShowStates, ModifiersReshapeFractionsAndValues) {
  TSlmObjectProps* box = Child("Boxy");
  ASSERT_EQ(box->KeyFrames[0]->ModifierCount(), 5);  // "Wobble" names no field
  struct Case {
    double Time;
  };
  // At 250 the eased fraction is about 0.129, so Pos.X is near 12.9 instead of 25. Opacity is not
  // eased: at 500 it interpolates to 50, and value*0.5 followed by value+1 gives 26, where the
  // other order would give 25.5.
  for (const Case c : {Case{0}, Case{250}, Case{500}, Case{800}}) {
    box->ComputeAt(false, c.Time);
    const double eased = EaseInOut(c.Time / 1000);
    EXPECT_NEAR(box->Cursors[kGroupPos].Fraction, eased, 0.002) << c.Time;
    EXPECT_NEAR(box->Values[kFieldPosX], 100 * eased, 0.2) << c.Time;
    EXPECT_NEAR(box->Values[kFieldPosY], 20 * eased, 0.05) << c.Time;
    // value*0.5, then value+1, in document order.
    EXPECT_NEAR(box->Values[kFieldOpacity], c.Time / 10 * 0.5 + 1, 1e-4) << c.Time;
    // A formula that does not compile keeps the interpolated value.
    EXPECT_EQ(box->Values[kFieldScaleX], 100) << c.Time;
  }
  // Past the keyframe the modifiers of the second keyframe (none) act.
  box->ComputeAt(false, 2000);
  EXPECT_EQ(box->Values[kFieldOpacity], 100);
  EXPECT_EQ(box->Values[kFieldFrameS], 100);  // a box has no Frame group
}

TEST_F(ShowStates, ReloadingKeepsSurvivingStatesAndModifiers) {
  TSlmObjectProps* pic = Child("Pic");
  TSlmObjectProps* vid = Child("Vid");
  TSlmKeyFrame* boxKey = Child("Boxy")->KeyFrames[0];
  TSlmObjectMod* ease = boxKey->GroupMods.ModAt(kGroupPos);
  ASSERT_NE(ease, nullptr);
  // Remove Btn, swap Vid before Pic.
  TIniObject* root = mRoot;
  TIniObject* btn = root->FindObject(u"Btn");
  ASSERT_TRUE(btn->Detach());
  // Detach takes the node out of the tree and leaves it to the caller, so it is freed here. The
  // Vid node is put back into the tree instead and must not be freed.
  btn->Free();
  TIniObject* vidNode = root->FindObject(u"Vid");
  ASSERT_TRUE(vidNode->Detach());
  root->Insert(root->FirstObject()->Index(), vidNode);
  // Loading into the same tree again matches the nodes with the states already there. Pointers to
  // states, keyframes and modifiers whose nodes survive stay valid, and only the order and the
  // indices follow the document.
  mState->Load(mRoot, kTiming);
  EXPECT_EQ(mState->Children.Count(), 10);
  EXPECT_EQ(mState->Children.Get(0), vid);
  EXPECT_EQ(mState->Children.Get(1), pic);
  EXPECT_EQ(vid->IndexInParent, 0);
  EXPECT_EQ(Child("Btn"), nullptr);
  EXPECT_EQ(Child("Boxy")->KeyFrames[0], boxKey);
  EXPECT_EQ(boxKey->GroupMods.ModAt(kGroupPos), ease);
  EXPECT_EQ(TSlmObjectProps::FindInTree(mState.Get(), Child("Content")->GUID), Child("Content"));
}

TEST_F(ShowStates, ScalingTimesAndOffsetFactors) {
  TSlmObjectProps* pic = Child("Pic");
  mState->ScaleTimes(TSlmTiming{8000, 2000, 1000}, false, 2);
  EXPECT_EQ(pic->KeyFrames[1]->Time, 2500);
  EXPECT_EQ(Child("Txt")->DeltaTime1, 1000);
  EXPECT_TRUE(pic->TimesScaled);
  mState->ScaleTimes(TSlmTiming{8000, 2000, 1000}, true, 0.00001);  // counts as 1
  // The time stays at 2500, where multiplying by 0.00001 would have crushed it to 0.025.
  EXPECT_EQ(pic->KeyFrames[1]->Time, 2500);
  pic->Node->FindOrAddKey(u"EnableAspect")->SetValue(u"1");
  pic->Node->FindOrAddKey(u"Aspect")->SetValue(u"1");
  // Each factor is 0.01 times the full side over the side that Aspect leaves. At 400 x 200 an
  // aspect of 1 leaves 200 x 200, so X is 0.01 * 400 / 200 = 0.02 and Y stays 0.01. At 100 x 200
  // it leaves 100 x 100, and Y becomes 0.02.
  pic->UpdateOffsetFactors(400, 200);
  EXPECT_FLOAT_EQ(pic->OffsetFactorX, 0.02f);
  EXPECT_FLOAT_EQ(pic->OffsetFactorY, 0.01f);
  pic->UpdateOffsetFactors(100, 200);
  EXPECT_FLOAT_EQ(pic->OffsetFactorY, 0.02f);
}

TEST(KeyFrameStates, UnsortedKeyFramesAreSortedAndSingleKeyFramesHold) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(R"(
object A:Box
  object KeyPoint1:KeyPoint
    Time=1000
    Opacity=100
  end
  object KeyPoint2:KeyPoint
    Time=0
    Opacity=0
  end
  object KeyPoint3:KeyPoint
    Time=500
    grps=0
    Opacity=7
  end
end
object B:Box
  object KeyPoint1:KeyPoint
    Time=300
    grps=2
    Position=,5
  end
end
)"));
  auto a = MakeRef<TSlmObjectProps>();
  a->Load(ini->FindObject(u"A"), TSlmTiming{2000, 0, 0});
  EXPECT_TRUE(a->OrderChanged);
  EXPECT_EQ(a->KeyFrames[0]->Node->GetName(), u"KeyPoint2");
  EXPECT_EQ(a->KeyFrames[2]->Time, 1000);
  // With grps=0 the keyframe at 500 is passed over, its Opacity=7 included. The value comes from
  // the neighbours at 0 and 1000, halfway between 0 and 100.
  a->ComputeAt(false, 500);
  EXPECT_EQ(a->Values[kFieldOpacity], 50);  // the keyframe at 500 animates nothing
  auto b = MakeRef<TSlmObjectProps>();
  b->Load(ini->FindObject(u"B"), TSlmTiming{2000, 0, 0});
  // The single keyframe at 300 holds before, at and after its time. grps=2 stands for the Pos
  // group alone, so the opacity keeps its default of 100, and the empty number in front of the
  // comma reads as 0.
  for (double t : {0.0, 300.0, 1500.0}) {
    b->ComputeAt(false, t);
    EXPECT_EQ(b->Values[kFieldPosX], 0) << t;
    EXPECT_EQ(b->Values[kFieldPosY], 5) << t;
    EXPECT_EQ(b->Values[kFieldOpacity], 100) << t;
  }
}

TEST(KeyFrameStates, ValuesBeyondTheFloatRangeReadAsTheirDefaults) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(R"(
object A:Image
  object KeyPoint1:KeyPoint
    Time=0
    Opacity=3.4e38
    Position=1e39,7
    ZPos=inf
    ScaleX=1e39
    ScaleY=-1e39
    Angle=nan
    AngleX=-3.4e38
    AngleY=1e308
    CenterPos=5,-4e38
    Blur=1e-60
    Zoom=1.7976931348623157e308
    OffsX=-inf
    OffsY=12.5
  end
end
)"));
  struct Case {
    int32_t Field;
    float Value;
  };
  // 3.4e38 still fits a float and is kept, without the bound that GetOpacity applies. 1e39, 1e308,
  // inf and nan give the default, 100 for the scales and the zoom and 0 elsewhere. A pair is
  // judged number by number, so CenterPos keeps its 5, and 1e-60 is too small for a float and
  // becomes 0.
  const Case cases[] = {
      {kFieldOpacity, 3.4e38f}, {kFieldPosX, 0},      {kFieldPosY, 7},         {kFieldPosZ, 0},
      {kFieldScaleX, 100},      {kFieldScaleY, 100},  {kFieldAngle, 0},        {kFieldAngleX, -3.4e38f},
      {kFieldAngleY, 0},        {kFieldCenterX, 5},   {kFieldCenterY, 0},      {kFieldBlur, 0},
      {kFieldFrameS, 100},      {kFieldFrameX, 0},    {kFieldFrameY, 12.5f},
  };
  auto a = MakeRef<TSlmObjectProps>();
  a->Load(ini->FindObject(u"A"), TSlmTiming{2000, 0, 0});
  ASSERT_EQ(a->KeyFrames.size(), 1u);
  a->ComputeAt(false, 500);
  for (const Case& c : cases) {
    // None of the expected values is -1, so an output left unwritten is noticed.
    float value = -1;
    EXPECT_TRUE(TryKeyFrameFieldValue(a->KeyFrames[0], c.Field, value)) << "field " << c.Field;
    EXPECT_EQ(value, c.Value) << "field " << c.Field;
    EXPECT_EQ(a->Values[c.Field], c.Value) << "field " << c.Field;
  }
}

TEST(KeyFrameStates, FieldTableChecks) {
  TAnimatedFieldDesk rows[kFieldCount];
  for (int32_t f = 0; f < kFieldCount; ++f) rows[f] = AnimatedField(f);
  EXPECT_NO_THROW(ValidateFieldTable(rows, kFieldCount));
  struct Case {
    void (*Break)(TAnimatedFieldDesk* rows);
    const char* Message;
  };
  const Case cases[] = {
      {[](TAnimatedFieldDesk* r) { r[3].Index = 4; }, "Invalid slm keyframe param index"},
      {[](TAnimatedFieldDesk* r) { r[5].Multiplier = 0; }, "Invalid keyframe Value multiplier"},
      {[](TAnimatedFieldDesk* r) { r[6].Group = 8; }, "Invalid Group Range"},
      {[](TAnimatedFieldDesk* r) { r[2].Key = u"Y"; }, "Assertion failure"},
  };
  for (const Case& c : cases) {
    // Each case breaks a fresh copy of the table that passed above, so the message can come from
    // that one change alone.
    TAnimatedFieldDesk broken[kFieldCount];
    std::copy(rows, rows + kFieldCount, broken);
    c.Break(broken);
    try {
      ValidateFieldTable(broken, kFieldCount);
      // Reached only if nothing was thrown. It records the failure without throwing, so the
      // remaining cases still run.
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
}

TEST(KeyFrameStates, AnimationNamesResolveToGetters) {
  auto state = MakeRef<TSlmObjectProps>();
  state->Values[kFieldAngleX] = 33;
  state->Cursors[kGroupFrame].Fraction = 0.25;
  struct Case {
    const char* Name;
    bool IsTime;
    bool Found;
    double Value;
  };
  // With IsTime the name must be a group and yields the fraction of its cursor, so Frame is found
  // and Frame.S is not. Without it the name must be a field: Pos has several and needs a
  // component, while Opacity and Blur stand alone. Upper and lower case do not matter.
  const Case cases[] = {{"Angle.X", false, true, 33}, {"angle.x", false, true, 33}, {"Opacity", false, true, 100},
                        {"Pos", false, false, 0},     {"Pos.W", false, false, 0},  {"Frame", true, true, 0.25},
                        {"Frame.S", true, false, 0},  {"Blur", false, true, 0}};
  for (const Case& c : cases) {
    TRef<TCalcFunc> f = TRef<TCalcFunc>::Adopt(
        ResolveAnimName(state.Get(), BufferToByteString(c.Name, 0, static_cast<int32_t>(strlen(c.Name))), c.IsTime));
    EXPECT_EQ(static_cast<bool>(f), c.Found) << c.Name;
    if (f) {
      EXPECT_EQ(static_cast<TParamGetter*>(f.Get())->GetValue(), c.Value) << c.Name;
      // The value changes with the time of the state, so a formula must ask for it again on each
      // evaluation and not fold it into a constant.
      EXPECT_EQ(f->Foldable, 0) << c.Name;
    }
  }
}

}  // namespace
}  // namespace slm
