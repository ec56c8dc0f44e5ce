/*
 * Checks the object tree of a slide: which class names it knows, where objects are placed, when
 * and in what order they draw, what a point hits and what a reload keeps. The tree is built from
 * ini text or a data file, set to a time and then placed; after that a test reads the objects or
 * the calls a recording drawer noted. Expected numbers in the tree tests rest on a slide of 800 x
 * 600 and a default object of 100 x 50.
 */
#include "slide/objects/kvSlmObjects4.h"

#include <gtest/gtest.h>

#include <cmath>

#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::LoadIniText;
using test::TRecordingDrawer;
using test::TRecordingObject;
using test::TTestSlide;

// The whole name must match, whatever the case of its letters. "Imag" and "Frames", one letter
// short or long, give kKindNone, as do "Root" and a name with bytes beyond ASCII.
TEST(SlideObjectKinds, ClassNamesGiveKinds) {
  struct Case {
    const char* Name;
    uint8_t Kind;
  };
  const Case cases[] = {{"viewport", kKindViewport}, {"VIEWPORT", kKindViewport}, {"ViewPort", kKindViewport},
                        {"Frames", kKindNone},       {"", kKindNone},              {"frame", kKindFrame},
                        {"BOX", kKindBox},           {"button", kKindButton},      {"Splitter", kKindSplitter},
                        {"image", kKindImage},       {"AniImage", kKindAniImage},  {"text", kKindText},
                        {"Video", kKindVideo},       {"MaskStencil", kKindMaskStencil},
                        {"maskcontent", kKindMaskContent}, {"Root", kKindNone},   {"\xC3\x89mage", kKindNone},
                        {"Imag", kKindNone}};
  for (const Case& c : cases)
    EXPECT_EQ(ObjectKindFromName(BufferToByteString(c.Name, 0, static_cast<int32_t>(strlen(c.Name)))), c.Kind)
        << c.Name;
}

// A slide of 800 x 600 whose objects are TRecordingObjects of size W x H.
class SlideTree : public ::testing::Test {
 protected:
  void SetUp() override { mPrevious = test::InstallRecordingCreator(); }
  void TearDown() override {
    mSlide.Reset();
    InstallSlmObjectCreator(mPrevious);
  }
  // The objects text must end with a line break, since the root's closing "end" is appended
  // straight to it. The old slide is dropped before the ini file it was built from is replaced.
  void Build(const std::string& objects, const TSlmTiming& timing = TSlmTiming{4000, 1000, 500}) {
    mSlide.Reset();
    mIni = TRef<TIniFile>::Adopt(LoadIniText("object Container:Root\n" + objects + "end\n"));
    ASSERT_TRUE(mIni);
    mSlide = TRef<TTestSlide>::Adopt(New<TTestSlide>(mIni->FindObject(u"Container"), timing));
  }
  // Searches depth first, so the first match in document order wins. The starting object itself is
  // not compared, and null comes back when nothing matches.
  TSlmObject* Find(const char* name, TSlmObject* from = nullptr) {
    if (from == nullptr) from = mSlide.Get();
    for (int32_t i = 0; i < from->GetChildCount(); ++i) {
      TSlmObject* c = from->GetChild(i);
      if (c->NodeName.ToStdString() == name) return c;
      if (TSlmObject* hit = Find(name, c)) return hit;
    }
    return nullptr;
  }
  // The time comes first because it settles the keyframe values that the placement is worked out
  // from.
  void Frame(double ms) {
    mSlide->SetTime(true, ms);
    mSlide->UpdatePlacement(true);
  }
  TSlmObjectCreator mPrevious = nullptr;
  // Declared before mSlide, so it is destroyed after the slide built from one of its objects.
  TRef<TIniFile> mIni;
  TRef<TTestSlide> mSlide;
};

// A drawn object gives a DrawItem and then a Content call, a hidden one DrawItem alone. So a
// missing Content marks A2, B and B1 as hidden.
TEST_F(SlideTree, TheDrawerSeesTheTreeInDrawingOrder) {
  Build(R"(object A:Image
  GUID={A}
  object A1:Box
    GUID={A1}
  end
  object A2:Text
    GUID={A2}
    DeltaTime1=2000
  end
end
object B:Box
  GUID={B}
  HideMode=1
  ChildInvis=1
  object KeyPoint1:KeyPoint
    AngleY=180
  end
  object B1:Box
    GUID={B1}
  end
end
object C:Viewport
  GUID={C}
  object C1:MaskStencil
    GUID={C1}
  end
  object C2:MaskContent
    GUID={C2}
  end
end
)");
  Frame(100);
  auto drawer = MakeRef<TRecordingDrawer>();
  EXPECT_TRUE(drawer->DrawItem(mSlide.Get()));
  // A2 is not yet visible; B shows its back (HideMode 1) and hides B1 with it (ChildInvis); their
  // children still get their DrawItem.
  const std::vector<std::string> expected = {
      "DrawItem Container", "BeginScene", "DrawItem A",  "Content A",  "DrawItem A1", "Content A1",
      "DrawItem A2",        "DrawItem B", "DrawItem B1", "DrawItem C", "Content C",   "DrawItem C1",
      "Content C1",         "DrawItem C2", "Content C2", "EndScene"};
  EXPECT_EQ(drawer->Calls, expected);
  EXPECT_TRUE(Find("B1")->HiddenByParent);
  EXPECT_FALSE(mSlide->IsChanged());
}

TEST_F(SlideTree, EveryKindOfTheShowDrawsInDocumentOrder) {
  mIni = TRef<TIniFile>::Adopt(test::LoadIniFile(SLM_TEST_DATA_DIR "/slide/EveryKind.ini"));
  ASSERT_TRUE(mIni);
  mSlide = TRef<TTestSlide>::Adopt(
      New<TTestSlide>(mIni->FindSection(u"Slide1")->FindObject(u"Container"), TSlmTiming{4000, 1000, 500}));
  struct Case {
    double Ms;
    bool TextShown;
  };
  // The text lives from 500 to 3000 ms; the object of unknown class makes no object.
  for (const Case c : {Case{2000, true}, Case{3700, false}}) {
    Frame(c.Ms);
    auto drawer = MakeRef<TRecordingDrawer>();
    drawer->DrawItem(mSlide.Get());
    std::vector<std::string> expected = {"DrawItem Container", "BeginScene"};
    for (const char* name : {"Pic", "Boxy", "Txt", "Btn", "Vid", "Ani", "Frm", "Split", "VP", "Stencil", "Content",
                             "NoGuid"}) {
      expected.push_back(std::string("DrawItem ") + name);
      if (std::string(name) != "Txt" || c.TextShown) expected.push_back(std::string("Content ") + name);
    }
    expected.push_back("EndScene");
    EXPECT_EQ(drawer->Calls, expected) << c.Ms;
  }
  EXPECT_FLOAT_EQ(Find("Pic")->GetOpacity(), 50);
  EXPECT_FLOAT_EQ(Find("Pic")->GetBlur(), 4 * 800);
}

TEST_F(SlideTree, ABrokenObjectDoesNotStopTheFrame) {
  Build("object A:Box\n  GUID={A}\nend\nobject B:Box\n  GUID={B}\nend\n");
  Frame(0);
  // The cast holds because the creator installed in SetUp makes TRecordingObjects. A keeps its
  // DrawItem and loses its Content, and the scene is still closed by EndScene.
  static_cast<TRecordingObject*>(Find("A"))->ThrowInContent = true;
  auto drawer = MakeRef<TRecordingDrawer>();
  drawer->DrawItem(mSlide.Get());
  const std::vector<std::string> expected = {"DrawItem Container", "BeginScene", "DrawItem A",
                                             "DrawItem B",         "Content B",  "EndScene"};
  EXPECT_EQ(drawer->Calls, expected);
}

// Values a single holds, but whose placement is not (a far position, a modifier's huge result, scales
// multiplied down a tree, a shadow's distance), place an object or its shadow beyond any view: it
// is not drawn, and the drawer never sees a number that is none. Sane neighbours are drawn as ever.
TEST(SlidePlacement, ObjectsPlacedBeyondAnyNumberAreNotDrawn) {
  auto box = [](const std::string& name, const std::string& keyFrame, const std::string& inside = "") {
    return "  object " + name + ":Box\n    Size=10,10\n    object K:KeyPoint\n      Time=0\n" + keyFrame +
           "    end\n" + inside + "  end\n";
  };
  const std::string shadowed =
      "  object Shadowed:Box\n    Size=10,10\n    ShadowEnable=1\n    ShadowDistance=3e38\n  end\n";
  // 3.4e38 is just under the largest single, about 3.403e38, so Far can be read but leaves the
  // range once scaled up. Outer's 1e30 percent is a factor of 1e28; Middle multiplies it by
  // another 1e28, and 1e56 fits no single. Inner has no scale of its own and fails through its
  // parents.
  const std::string objects =
      box("Near", "      Position=10,10\n") + box("Far", "      Position=3.4e38,0\n") +
      box("Wild", "      object M:Mod\n        dst=Pos.Y\n        fn=1e308\n      end\n") +
      box("Outer", "      ScaleX=1e30\n      ScaleY=1e30\n",
          "  " + box("Middle", "      ScaleX=1e30\n      ScaleY=1e30\n", "    " + box("Inner", ""))) +
      shadowed;
  struct Case {
    const char* Root;  // the slide's own keyframe
    bool NearDrawn;    // with Outer
  };
  // In the second case the slide's own keyframe is pushed out of range, and the objects placed
  // relative to it, Near included, go with it.
  const Case cases[] = {
      {"", true},
      {"  object K:KeyPoint\n    Time=0\n    object M:Mod\n      dst=Pos.X\n      fn=1e308\n    end\n  end\n", false},
  };
  for (const Case& c : cases) {
    test::TSlideFixture f;
    f.Load(c.Root + objects, 500);
    auto drawer = f.Draw();
    auto finite = [](const TVec3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); };
    std::vector<std::string> drawn;
    for (const test::TDrawRecord& r : drawer->Items) {
      if (r.Kind != "Box" && r.Kind != "Image" && r.Kind != "Border") continue;
      EXPECT_TRUE(finite(r.Position) && finite(r.AxisX) && finite(r.AxisY) && std::isfinite(r.Origin.X) &&
                  std::isfinite(r.Origin.Y))
          << r.Kind << " of \"" << r.Item << "\" with the slide's keyframe \"" << c.Root << "\"";
      if (!r.BySlide) drawn.push_back(r.Item);
    }
    // Outer's scale alone is a number: it is drawn, vast; Middle's and Inner's are not. Shadowed is
    // drawn without its shadow.
    const std::vector<std::string> expected =
        c.NearDrawn ? std::vector<std::string>{"Near", "Outer", "Shadowed"} : std::vector<std::string>{};
    EXPECT_EQ(drawn, expected) << c.Root;
  }
}

// The slide is 4000 ms long, so DeltaTime1=500 from its start and DeltaTime2=1000 back from its
// end give a window of 500 to 3000 ms. Being 0.000009 ms outside an edge still counts as inside,
// 0.00002 ms does not.
TEST_F(SlideTree, TimeWindowsAreInclusiveWithinTheirTolerance) {
  Build("object A:Box\n  GUID={A}\n  DeltaTime1=500\n  DeltaTime2=1000\nend\n");
  TSlmObject* a = Find("A");
  struct Case {
    double Ms;
    bool Visible;
  };
  const Case cases[] = {{499.99998, false}, {499.999999, true}, {500, true}, {3000, true}, {3000.000009, true},
                        {3000.00002, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(a->SetTime(false, c.Ms), c.Visible) << c.Ms;
  mSlide->SlideBegin = 1000;  // a later slide: the window moves with it
  EXPECT_FALSE(a->SetTime(false, 1499));
  EXPECT_TRUE(a->SetTime(false, 1500));
  EXPECT_TRUE(a->StateChanged);
}

// The object can grow 800 / 100 = 8 times in width and 600 / 50 = 12 times in height. Fit takes
// the smaller, cover the larger, None stays at 1, and the unknown Sideways is treated as fit.
TEST_F(SlideTree, PlacementFollowsFitPositionAndCentreModes) {
  struct Case {
    const char* Keys;
    float ScaleFactor;
    // Without PosMode=Absolute a position is in percent of half the slide: 50 gives 0.5 x 400 =
    // 200 and -100 gives -1 x 300 = -300.
    TFloatPoint Origin;
    // The top-left corner seen from the object's centre point. CenterPos shifts it by percent of
    // half the size, -50 - 50 = -100, or with CenterMode=Absolute by plain units, -50 - 10 = -60.
    TFloatPoint Origin2D;
    bool Valid;
  };
  // The object is 100 x 50 in a slide of 800 x 600 (fit 8, cover 12) (the slide's frame starts at its top-left).
  const Case cases[] = {
      {"", 8, {0, 0}, {-50, -25}, true},
      {"FitMode=None\n", 1, {0, 0}, {-50, -25}, true},
      {"FitMode=cover\n", 12, {0, 0}, {-50, -25}, true},
      {"FitMode=Sideways\n", 8, {0, 0}, {-50, -25}, true},
      {"PosMode=Absolute\nobject KeyPoint1:KeyPoint\n  Position=30,40\nend\n", 8, {30, 40}, {-50, -25}, true},
      {"object KeyPoint1:KeyPoint\n  Position=50,-100\nend\n", 8, {200, -300}, {-50, -25}, true},
      {"object KeyPoint1:KeyPoint\n  CenterPos=100,100\nend\n", 8, {0, 0}, {-100, -50}, true},
      {"CenterMode=Absolute\nobject KeyPoint1:KeyPoint\n  CenterPos=10,-5\nend\n", 8, {0, 0}, {-60, -20}, true},
      {"W=0\n", 0, {0, 0}, {0, -25}, false},
  };
  for (const Case& c : cases) {
    Build(std::string("object A:Box\n  GUID={A}\n  ") + c.Keys + "end\n");
    Frame(0);
    TSlmObject* a = Find("A");
    EXPECT_FLOAT_EQ(a->ScaleFactorX, c.ScaleFactor) << c.Keys;
    EXPECT_FLOAT_EQ(a->Frame.Origin.X, c.Origin.X) << c.Keys;
    EXPECT_FLOAT_EQ(a->Frame.Origin.Y, c.Origin.Y) << c.Keys;
    EXPECT_FLOAT_EQ(a->Origin2D.X, c.Origin2D.X) << c.Keys;
    EXPECT_FLOAT_EQ(a->Origin2D.Y, c.Origin2D.Y) << c.Keys;
    EXPECT_EQ(a->FrameValid, c.Valid) << c.Keys;
  }
}

// P has no width. A covers it with max(0 / 100, 50 / 25) = 2, while B, with the default size and
// fit, gets min(0 / 100, 50 / 50) = 0 and an invalid frame.
TEST_F(SlideTree, ZeroSizedContainersNeverDivideByZero) {
  Build(R"(object P:Box
  GUID={P}
  W=0
  H=50
  object A:Box
    GUID={A}
    FitMode=Cover
    W=100
    H=25
    object KeyPoint1:KeyPoint
      Position=50,50
    end
  end
  object B:Box
    GUID={B}
  end
end
)");
  Frame(0);
  TSlmObject* a = Find("A");
  EXPECT_FLOAT_EQ(a->ScaleFactorX, 2);  // the height still covers
  EXPECT_TRUE(std::isfinite(a->Frame.Origin.X));
  // A's own factor is 2, but P's is 0 and carries over into A's frame. That frame has no inverse,
  // so the mapping back gives zeros instead of infinities.
  EXPECT_EQ(a->WorldToObject(TVec3{1, 2, 3}), (TVec3{0, 0, 0}));
  EXPECT_EQ(a->ObjectDepthPercent(TVec3{1, 2, 3}, 4), 0);
  EXPECT_FLOAT_EQ(Find("B")->ScaleFactorX, 0);  // PlaceInto collapses
  EXPECT_FALSE(Find("B")->FrameValid);
}

TEST_F(SlideTree, ChildrenCombineTheirParentsRotationAndScale) {
  Build(R"(object P:Box
  GUID={P}
  FitMode=None
  PosMode=Absolute
  object KeyPoint1:KeyPoint
    Position=400,300
    Angle=90
    ScaleX=200
    ScaleY=200
  end
  object A:Box
    GUID={A}
    FitMode=None
    PosMode=Absolute
    object KeyPoint1:KeyPoint
      Position=10,0
    end
  end
end
)");
  Frame(0);
  TSlmObject* a = Find("A");
  // 10 along the parent's X axis, which points down the screen at twice the size.
  EXPECT_NEAR(a->Frame.Origin.X, 400, 1e-4);
  EXPECT_NEAR(a->Frame.Origin.Y, 320, 1e-4);
  // Axis1 is one unit of A's X, turned to point down and twice as long; Axis2, its Y, points left.
  // The corner (-50, -25) thus adds -50 x 2 = -100 in Y and -25 x -2 = 50 in X.
  EXPECT_NEAR(a->Frame.Axis1.Y, 2, 1e-6);
  EXPECT_NEAR(a->Frame.Axis2.X, -2, 1e-6);
  TVec3 v[4];
  a->GetOutlineVertices(v, 3, 0);
  EXPECT_NEAR(v[0].X, 450, 1e-3);  // top-left corner (-50, -25) maps to (400 + 50, 320 - 100)
  EXPECT_NEAR(v[0].Y, 220, 1e-3);
  // The second argument goes with the last index of the array: 3 suits the four corners, 2 is too
  // small and throws.
  EXPECT_THROW(a->GetOutlineVertices(v, 2, 0), Exception);
}

TEST_F(SlideTree, FacingTestFollowsHideMode) {
  struct Case {
    // 0 hides neither side, 1 the back, 2 the front and 3 both. AngleY=180 turns the back to the
    // viewer.
    int HideMode;
    float AngleY;
    bool Visible;
  };
  const Case cases[] = {{0, 180, true}, {1, 0, true},    {1, 180, false}, {2, 0, false},
                        {2, 180, true}, {3, 0, false},   {3, 180, false}};
  for (const Case& c : cases) {
    Build("object A:Box\n  GUID={A}\n  HideMode=" + std::to_string(c.HideMode) +
          "\n  object KeyPoint1:KeyPoint\n    AngleY=" + std::to_string(c.AngleY) + "\n  end\nend\n");
    Frame(0);
    EXPECT_EQ(Find("A")->IsFacingVisible(), c.Visible) << c.HideMode << " " << c.AngleY;
  }
}

// A filter for FindObjectAt: false makes the search pass over the object and go on with what lies
// beneath it.
bool SkipTransparent(void*, TSlmObject* object) { return !object->TranspForClick; }

// Both boxes are 100 x 50 about their position, so Under covers x 350 to 450 and Over 370 to 470.
// The point 430,310 lies in both, and Over wins as the later one in the document, with the local
// point 430 - 420 = 10, 310 - 300 = 10.
TEST_F(SlideTree, HitTestsFindTheTopmostObject) {
  Build(R"(object Under:Box
  GUID={U}
  FitMode=None
  PosMode=Absolute
  object KeyPoint1:KeyPoint
    Position=400,300
  end
end
object Over:Box
  GUID={O}
  FitMode=None
  PosMode=Absolute
  TranspForClick=1
  object KeyPoint1:KeyPoint
    Position=420,300
  end
end
)");
  Frame(0);
  TFloatPoint local;
  EXPECT_EQ(mSlide->FindObjectAt(local, nullptr, nullptr, 430, 310)->NodeName.ToStdString(), "Over");
  EXPECT_NEAR(local.X, 10, 1e-3);
  EXPECT_NEAR(local.Y, 10, 1e-3);
  EXPECT_EQ(mSlide->FindObjectAt(local, SkipTransparent, nullptr, 430, 310)->NodeName.ToStdString(), "Under");
  EXPECT_EQ(mSlide->FindObjectAt(local, nullptr, nullptr, 700, 100), nullptr);
  // Bounds are inclusive.
  EXPECT_EQ(Find("Under")->ObjectAt(local, false, 350, 275), Find("Under"));
  EXPECT_EQ(Find("Under")->ObjectAt(local, false, 349.9f, 275), nullptr);
}

TEST_F(SlideTree, FlatObjectsAreHitOnlyWhenTheHostAllowsIt) {
  Build("object A:Box\n  GUID={A}\n  W=0\nend\n");
  Frame(0);
  TSlmObject* a = Find("A");
  ASSERT_FALSE(a->FrameValid);
  float x = 0, y = 0;
  EXPECT_FALSE(a->HitTest(TFloatPoint{0, 0}, x, y));
  // The slide's flag lets the test go ahead without a valid frame. What is asked is that nothing
  // throws; the result is left open.
  mSlide->FlatHit = true;
  EXPECT_NO_THROW(a->HitTest(TFloatPoint{0, 0}, x, y));
}

TEST_F(SlideTree, ReloadingFreesExactlyTheRemovedObject) {
  Build("object A:Box\n  GUID={A}\nend\nobject B:Box\n  GUID={B}\nend\nobject C:Box\n  GUID={C}\nend\n");
  TSlmObject* a = Find("A");
  TSlmObject* c = Find("C");
  // The counter is static and shared by the tests, so the check is relative to its value here.
  const int disposed = TRecordingObject::Disposed;
  TIniObject* root = mIni->FindObject(u"Container");
  TIniObject* b = root->FindObject(u"B");
  ASSERT_TRUE(b->Detach());
  b->Free();
  // The properties take in the changed ini first; LoadChildren then brings the child objects in
  // line with them. A and C must stay the same objects, and C moves up from index 2 to 1.
  mSlide->Props->Load(root, TSlmTiming{4000, 1000, 500});
  mSlide->LoadChildren();
  EXPECT_EQ(TRecordingObject::Disposed, disposed + 1);
  ASSERT_EQ(mSlide->GetChildCount(), 2);
  EXPECT_EQ(mSlide->GetChild(0), a);
  EXPECT_EQ(mSlide->GetChild(1), c);
  EXPECT_EQ(c->IndexInParent(), 1);
}

TEST_F(SlideTree, ObjectKeysAndResolution) {
  Build(R"(object A:Image
  GUID={A}
  ShadowEnable=1
  ShadowColor=#102030
  ShadowDistance=3
  Action=gotoslide(2)
  TreeNode=0
  object KeyPoint1:KeyPoint
    Time=0
    ScaleX=100
  end
  object KeyPoint2:KeyPoint
    Time=1000
    ScaleX=300
  end
end
)");
  TSlmObject* a = Find("A");
  EXPECT_TRUE(a->ShadowEnabled);
  EXPECT_EQ(a->ShadowColor, MakeRGB24(0x10, 0x20, 0x30));
  EXPECT_EQ(a->ShadowDisplayColor, a->ShadowColor);
  EXPECT_EQ(a->ShadowDistance, 3);
  EXPECT_EQ(a->ShadowAngle, 45);
  EXPECT_EQ(a->ShadowOpacity, 59);
  EXPECT_EQ(a->Action, u"gotoslide(2)");
  EXPECT_FALSE(a->TreeNode);
  std::vector<TSlmKeyFrame*> times;
  mSlide->CollectKeyFrameTimes(times);
  ASSERT_EQ(times.size(), 2u);
  // The largest display size is gathered in three steps: clear it, let the children add their size
  // at each keyframe's time, then finish. The reset keeps earlier frames out of the maximum.
  mSlide->ResetResolution(true);
  for (TSlmKeyFrame* k : times) {
    Frame(k->Time);
    for (int32_t i = 0; i < mSlide->GetChildCount(); ++i) mSlide->GetChild(i)->AccumulateResolution(true);
  }
  for (int32_t i = 0; i < mSlide->GetChildCount(); ++i) mSlide->GetChild(i)->FinishResolution(true, false);
  // The widest placement: 100 x 8 (fit) x 3 (ScaleX 300 %).
  EXPECT_NEAR(a->MaxDisplayWidth, 2400, 1e-2);
  // ScaleY is not set and stays at 100 percent, so the height is 50 x 8 = 400.
  EXPECT_NEAR(a->MaxDisplayHeight, 400, 1e-2);
}

}  // namespace
}  // namespace slm
