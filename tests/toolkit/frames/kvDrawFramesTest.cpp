/*
 * Exercises the frame tree, its handler links, the control styles, the drawing helpers and the
 * shared refresh notifier, with small probes in place of real windows. TPlainFrame, THandlerProbe
 * and TRecordingSurface count or store the calls that reach them, and the tests compare those
 * records with the expected state. Objects are reference counted: a TRef drops its reference at
 * the end of its scope, while a raw pointer the test owns must be released with Free. Only the
 * last test needs an application and timers, which it sets up and takes down itself.
 */
#include "toolkit/frames/kvDrawFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"

namespace slm {
namespace {

// A frame of its own kind: counts clip updates, knows no surface.
class TPlainFrame : public TDrawFrame {
 public:
  TPlainFrame() = default;
  void UpdateClip() override { ++ClipUpdates; }
  // Children are of the same kind, so a tree grown from a TPlainFrame needs no surface at any
  // depth.
  TDrawFrame* NewChildFrame() override { return New<TPlainFrame>(); }
  // Null is enough here because no test in these cases draws text through a plain frame.
  TTextElement* CreateTextElement(const TFontParams&, uint8_t, const std::u16string&) override { return nullptr; }
  void GetFontMetrics(const TFontParams&, TTextFontMetrics&) override {}
  void CollectDirtyRect() override {}
  int32_t ClipUpdates = 0;

 protected:
  ~TPlainFrame() override = default;
};

// Both move callbacks write to one list, so a test can check their order as well as their number.
class THandlerProbe : public TFrameHandler {
 public:
  THandlerProbe() = default;
  void GetDirtyRect(TRect& rect) override { rect = {}; }
  void BeforeMove() override { Moves.push_back("before"); }
  void AfterMove() override { Moves.push_back("after"); }
  void SettingsChanged() override { ++Settings; }
  std::vector<std::string> Moves;
  int32_t Settings = 0;

 protected:
  ~THandlerProbe() override = default;
};

// Records the DrawBitmap calls of TileBitmap.
class TRecordingSurface : public TDrawSurface {
 public:
  TRecordingSurface() = default;
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  // Keeps just the top left corner of each cell; the image and the clip are dropped, so the tests
  // check placement alone.
  void DrawBitmap(TImage*, const TRect&, int32_t x, int32_t y) override { Cells.push_back({x, y}); }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<std::pair<TRect, TArgbColor>> Fills;
  std::vector<TPoint> Cells;

 protected:
  ~TRecordingSurface() override = default;
};

// Follows the forward links only, from the bottom child to the top one. A broken backward link
// would not show here.
std::vector<TDrawFrame*> Children(TDrawFrame* f) {
  std::vector<TDrawFrame*> out;
  for (TDrawFrame* c = f->FirstChild(); c; c = c->NextSibling()) out.push_back(c);
  return out;
}

TEST(DrawFrames, InsertingIntoAnEmptyFrameMakesTheOnlyChild) {
  for (bool after : {true, false}) {
    TRef<TPlainFrame> root = MakeRef<TPlainFrame>();
    // With a null sibling, "after" means on top of all children and "before" means below them. In
    // an empty frame both must give the same single child, with the parent's first and last
    // pointers set.
    TDrawFrame* f = after ? root->InsertFrameAfter(nullptr) : root->InsertFrameBefore(nullptr);
    EXPECT_EQ(root->FirstChild(), f) << after;
    EXPECT_EQ(root->LastChild(), f) << after;
    EXPECT_EQ(f->Parent(), root.Get());
    EXPECT_EQ(f->NextSibling(), nullptr);
    EXPECT_EQ(f->PrevSibling(), nullptr);
  }
}

TEST(DrawFrames, SiblingsStayOrderedFromBottomToTop) {
  TRef<TPlainFrame> root = MakeRef<TPlainFrame>();
  TDrawFrame* a = root->InsertFrameAfter(nullptr);   // a
  TDrawFrame* c = root->InsertFrameAfter(nullptr);   // a c
  TDrawFrame* b = root->InsertFrameBefore(c);        // a b c
  TDrawFrame* d = root->InsertFrameAfter(c);         // a b c d
  TDrawFrame* z = root->InsertFrameBefore(nullptr);  // z a b c d
  EXPECT_EQ(Children(root.Get()), (std::vector<TDrawFrame*>{z, a, b, c, d}));
  // Walks down from the top child to prove that each backward link is mirrored by a forward one.
  for (TDrawFrame* f = root->LastChild(); f; f = f->PrevSibling()) {
    if (f->PrevSibling()) {
      EXPECT_EQ(f->PrevSibling()->NextSibling(), f);
    }
  }
  // Freeing a middle frame mends the list.
  b->Free();
  EXPECT_EQ(Children(root.Get()), (std::vector<TDrawFrame*>{z, a, c, d}));
  // Removing the bottom and the top child must move the parent's first and last pointers to a and
  // c.
  z->Free();
  d->Free();
  EXPECT_EQ(root->FirstChild(), a);
  EXPECT_EQ(root->LastChild(), c);
}

TEST(DrawFrames, ClipChangesOnlyUpdateWhenTheEffectiveValueChanges) {
  TRef<TPlainFrame> f = MakeRef<TPlainFrame>();
  struct Case {
    const char* Name;
    TRect Rect;
    int32_t Updates;  // total after the step
  };
  // Updates is a running total. Empty rectangles count as equal whatever their coordinates, so the
  // first two steps add nothing, while going from a real rectangle back to an empty one adds one.
  const Case cases[] = {
      {"empty over the initial empty", {5, 5, 5, 9}, 0},
      {"another empty one", {10, 20, 3, 4}, 0},
      {"a real rectangle", {0, 0, 10, 10}, 1},
      {"the same rectangle", {0, 0, 10, 10}, 1},
      {"a different one", {0, 0, 11, 10}, 2},
      {"empty again", {3, 3, 3, 3}, 3},
  };
  for (const Case& c : cases) {
    f->SetClipRect(c.Rect);
    EXPECT_EQ(f->ClipUpdates, c.Updates) << c.Name;
  }
  // The frame starts unclipped, so this changes nothing and the total stays at 3. Turning clipping
  // on and hiding the frame then add one each, and hiding it a second time adds none, which gives
  // 5.
  f->SetClipped(false);
  EXPECT_EQ(f->ClipUpdates, 3);
  f->SetClipped(true);
  f->SetVisible(false);
  f->SetVisible(false);
  EXPECT_EQ(f->ClipUpdates, 5);
}

TEST(DrawFrames, HandlerLinksAreKeptOnBothSidesAndBrokenLinksAssert) {
  TRef<TPlainFrame> f = MakeRef<TPlainFrame>();
  THandlerProbe* h = New<THandlerProbe>();
  // One call from the handler's side must set the pointers on both objects.
  h->SetFrame(f.Get());
  EXPECT_EQ(f->Handler(), h);
  EXPECT_EQ(h->Frame(), f.Get());
  // A second handler cannot take the frame, nor can a frame drop a handler it does not have.
  TRef<THandlerProbe> other = MakeRef<THandlerProbe>();
  EXPECT_THROW(f->SetHandler(other.Get()), EAbort);
  TRef<TPlainFrame> empty = MakeRef<TPlainFrame>();
  EXPECT_THROW(empty->SetHandler(nullptr), EAbort);
  // Moving calls the handler around the change.
  f->SetPositionXY(3, 4);
  EXPECT_EQ(h->Moves, (std::vector<std::string>{"before", "after"}));
  // Freeing the frame detaches the handler.
  f.Reset();
  // The frame does not own its handler: h outlives it with a cleared link and still has to be
  // freed by the test.
  EXPECT_EQ(h->Frame(), nullptr);
  h->Free();
}

TEST(DrawFrames, FreeingAFrameFreesItsChildrenAndDetachesTheirHandlers) {
  TRef<TPlainFrame> root = MakeRef<TPlainFrame>();
  TDrawFrame* mid = root->InsertFrameAfter(nullptr);
  TDrawFrame* leaf = mid->InsertFrameAfter(nullptr);
  TRef<THandlerProbe> h = MakeRef<THandlerProbe>();
  h->SetFrame(leaf);
  // Frees leaf along with mid, so leaf is a dangling pointer from here on and only h may be
  // examined.
  mid->Free();
  EXPECT_EQ(root->FirstChild(), nullptr);
  EXPECT_EQ(h->Frame(), nullptr);
}

TEST(DrawFrames, AbsolutePositionsAddUpAndSettingsReachEveryHandler) {
  TRef<TPlainFrame> root = MakeRef<TPlainFrame>();
  TDrawFrame* a = root->InsertFrameAfter(nullptr);
  TDrawFrame* b = a->InsertFrameAfter(nullptr);
  root->SetPositionXY(1, 2);
  a->SetPositionXY(10, 20);
  b->SetPositionXY(100, 200);
  TPoint p;
  b->OffsetToAbsolute(TPoint{5, 6}, p);
  // Each level adds its position: 1 + 10 + 100 + 5 = 116 across and 2 + 20 + 200 + 6 = 228 down.
  EXPECT_EQ(p, (TPoint{116, 228}));
  b->AbsoluteToLocal(TPoint{116, 228}, p);
  EXPECT_EQ(p, (TPoint{5, 6}));
  TRef<THandlerProbe> h1 = MakeRef<THandlerProbe>(), h2 = MakeRef<THandlerProbe>();
  h1->SetFrame(root.Get());
  h2->SetFrame(b);
  root->BroadcastSettings();
  EXPECT_EQ(h1->Settings, 1);
  EXPECT_EQ(h2->Settings, 1);
  EXPECT_EQ(a->GetDevice(), nullptr);
  // The handlers are declared after root and so are released before it. Unlinking them first
  // leaves no frame pointing at a handler that is gone.
  h1->SetFrame(nullptr);
  h2->SetFrame(nullptr);
}

TEST(DrawFrames, RefreshPeriodFollowsTheDisplayRate) {
  struct Case {
    int32_t Hertz;
    int32_t Period;
  };
  // The period is 1000 / rate in whole milliseconds, rounded down: 1000 / 144 = 6.9 gives 6. A
  // zero or negative rate falls back to 16, the period of 60 Hz.
  const Case cases[] = {{0, 16}, {-5, 16}, {60, 16}, {75, 13}, {120, 8}, {144, 6}};
  for (const Case& c : cases) EXPECT_EQ(RefreshPeriodForRate(c.Hertz), c.Period) << c.Hertz;
}

TEST(DrawFrames, StylesAssignCopiesTheLookButNotTheScaleOrTheSoftFace) {
  TRef<TControlStyles> a = MakeRef<TControlStyles>(), b = MakeRef<TControlStyles>();
  a->ScaleX = 1.5;
  a->ScaleY = 2.0;
  a->FaceColor = 0xFF112233;
  a->ShadowColor = 0xFF445566;
  a->SoftFaceColor = 0xFF000001;
  a->DefaultFont.Name = u"Liberation Sans";
  TColorBrush* brush = CreateColorBrush(0xFF010203);
  a->SetFaceBrush(brush);
  // Drops the test's own reference; the styles object keeps the brush alive.
  brush->Free();
  b->Assign(a.Get());
  EXPECT_EQ(b->ScaleX, 1.0);
  EXPECT_EQ(b->ScaleY, 1.0);
  EXPECT_EQ(b->SoftFaceColor, 0xFFFFFFFFu);
  EXPECT_EQ(b->FaceColor, 0xFF112233u);
  EXPECT_EQ(b->ShadowColor, 0xFF445566u);
  EXPECT_EQ(b->DefaultFont.Name, u"Liberation Sans");
  ASSERT_EQ(b->GetFaceBrush(), a->GetFaceBrush());
  // The brush is shared, not cloned: one reference belongs to a and one to b.
  EXPECT_EQ(b->GetFaceBrush()->RefCount(), 2);
  // The test never set these two on a, so they show the default colours.
  EXPECT_EQ(b->FrameColor, RGBAToColor32(127, 157, 185, 255));
  EXPECT_EQ(b->InfoColor, RGBAToColor32(255, 255, 225, 255));
}

TEST(DrawFrames, ColourBrushesClipAndANilBrushIsTransparent) {
  EXPECT_EQ(BrushColor(nullptr), 0u);
  TRef<TRecordingSurface> s = MakeRef<TRecordingSurface>();
  TRef<TColorBrush> brush = TRef<TColorBrush>::Adopt(CreateColorBrush(0xFF00FF00));
  brush->FillClipped(s.Get(), TRect{0, 0, 10, 10}, TRect{10, 0, 20, 10});  // touching, no overlap
  EXPECT_TRUE(s->Fills.empty());
  brush->FillClipped(s.Get(), TRect{0, 0, 10, 10}, TRect{5, 2, 20, 8});
  ASSERT_EQ(s->Fills.size(), 1u);
  // The overlap takes the larger left and top (5, 2) and the smaller right and bottom (10, 8).
  EXPECT_EQ(s->Fills[0].first, (TRect{5, 2, 10, 8}));
  brush->Fill(s.Get(), TRect{1, 1, 2, 2});
  EXPECT_EQ(s->Fills.size(), 2u);
}

TEST(DrawFrames, TilesCoverTheClipOnTheGridOfTheOrigin) {
  EnsurePixelFormats();
  TImage* image = ImageFromBitmap(New<TDirectBitmap>(10, 8, FormatR8G8B8), true, u"tile");
  TRef<TRecordingSurface> s = MakeRef<TRecordingSurface>();
  // Columns start at (15 - 3) / 10 = 1 (x 13), rows at (5 - 1) / 8 = 0 (y 1).
  s->TileBitmap(TRect{15, 5, 34, 18}, image, TPoint{3, 1});
  // Cells go row by row, 10 apart across and 8 apart down. The clip's right and bottom are
  // exclusive: the next column, 43, lies past 34, and the next row, 25, past 18.
  const std::vector<TPoint> expected{{13, 1}, {23, 1}, {33, 1}, {13, 9}, {23, 9}, {33, 9}, {13, 17}, {23, 17}, {33, 17}};
  EXPECT_EQ(s->Cells, expected);
  // A negative offset truncates toward zero: the first cell starts right of the clip's left.
  s->Cells.clear();
  // -5 / 10 is 0 in integer division, so the first column is x 0; the next, x 10, is already past
  // the right edge at 6.
  s->TileBitmap(TRect{-5, 0, 6, 1}, image, TPoint{0, 0});
  EXPECT_EQ(s->Cells, (std::vector<TPoint>{{0, 0}}));
  image->Free();
}

TEST(DrawFrames, RectangleHelpersFollowTheUnionRule) {
  struct Case {
    const char* Name;
    TRect A, B, Union;
  };
  // Inverted rectangles such as {1, 1, 0, 9} count as empty too. An empty operand is ignored
  // instead of stretching the result, two empty ones give all zeros, and disjoint ones give the
  // box around both, gap included.
  const Case cases[] = {
      {"both empty", {5, 5, 5, 5}, {1, 1, 0, 9}, {0, 0, 0, 0}},
      {"first empty", {5, 5, 5, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"second empty", {1, 2, 3, 4}, {9, 9, 1, 1}, {1, 2, 3, 4}},
      {"disjoint", {0, 0, 2, 2}, {5, 6, 7, 8}, {0, 0, 7, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(UniteRects(c.A, c.B), c.Union) << c.Name;
  EXPECT_TRUE(IsEmptyRect(IntersectRects(TRect{0, 0, 5, 5}, TRect{5, 0, 9, 5})));
  EXPECT_EQ(MarginsHorz(TMargins{1, 2, 3, 4}), 4);
  EXPECT_EQ(MarginsVert(TMargins{1, 2, 3, 4}), 6);
}

TEST(DrawFrames, GlobalRefreshNotifierRunsOnlyWhileSomebodyListens) {
  test::FakeClock clock;
  TTimerCreator previous = RegisterWinTimer();
  TVCLApplication* app = CreateVCLApplication(true, true);
  {
    // The inner scope releases the listener before the teardown below starts.
    TRef<test::TEventRecorder> listener = MakeRef<test::TEventRecorder>();
    AddRefreshHandler(nullptr, listener.Get());
    TTimeRefreshNotifier* n = GlobalRefreshNotifier();
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n->TimerEvent(), nullptr);
    EXPECT_EQ(n->TimerEvent()->Interval, RefreshPeriodForRate(platform::GetDisplayRefreshRate()));
    // With the 16 ms period of 60 Hz, 20 ms passes one tick but not a second, hence the single
    // event. The clock is fake, so nothing waits; ProcessMessages delivers what is due.
    clock.Advance(20);
    app->ProcessMessages();
    EXPECT_EQ(listener->Codes, (std::vector<int32_t>{kRefreshEvent}));
    EXPECT_EQ(listener->Senders[0], n);  // no root: the notifier itself
    RemoveRefreshHandler(nullptr, listener.Get());
    // The last listener leaving removes the timer, but the notifier itself lives on and can still
    // be queried.
    EXPECT_EQ(n->TimerEvent(), nullptr);
  }
  // The notifier goes first, while the shared timer and the application still exist; the earlier
  // timer creator is put back last, so later tests find it unchanged.
  FinalizeDrawFrames();
  FreeSharedMultiTimer();
  app->Shutdown();
  app->Free();
  SetTimerCreator(previous);
}

}  // namespace
}  // namespace slm
