/*
 * Exercises text measurement, line fitting, caret hit testing, drawing rectangles, font keys and
 * the font thread against fakes, so expected values follow from plain arithmetic instead of
 * installed fonts. The element fake supplies fixed widths to the inherited logic and logs what
 * that logic asks of it. The service and info fakes count their disposals through a counter owned
 * by the test, which shows who holds the last reference. The font thread fake parks its worker at
 * a gate until the test opens it. Hooks and the font service are process-wide, so the tests that
 * set them also put them back or clear them.
 */
#include "imaging/text/kvTextElement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "imaging/text/kvFontUtils.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/text/kvStrings.h"
#include "imaging/text/kvTextProducer2.h"

namespace slm {
namespace {

// A text element over fixed character widths; records every MeasureRange call.
class TFakeElement : public TTextElementEx {
 public:
  TFakeElement(const TFontParams& font, std::vector<int32_t> widths)
      : TTextElementEx(font, 0), mWidths(std::move(widths)) {
    // The size comes from mWidths because the parameter has already been moved from by the time
    // the body runs.
    SetCharCount(static_cast<int32_t>(mWidths.size()));
  }
  std::vector<std::pair<int32_t, int32_t>> Calls;
  TTextExtent Extent;
  TTextFontMetrics Metrics;
  int32_t UnderlinePosition = 0;
  int32_t UnderlineSize = 0;

  void GetFontMetrics(TTextFontMetrics& metrics) override { metrics = Metrics; }
  // Characters are numbered from 1 and bounds are running sums: with widths 3, 3, 10, index 3
  // gives left 6 and right 16. An index past the end yields the last character's bounds, and index
  // 0 yields 0 and 0.
  void GetCharBounds(int32_t index, int32_t& left, int32_t& right) override {
    left = right = 0;
    for (int32_t i = 1; i <= index && i <= CharCount(); ++i) {
      left = right;
      right += mWidths[i - 1];
    }
    if (index == 0) left = right = 0;
  }
  bool IsClusterContinuation(int32_t) override { return false; }
  int32_t GetUnderlineSize() override { return UnderlineSize; }
  int32_t GetUnderlinePosition() override { return UnderlinePosition; }
  int32_t MeasureRange(int32_t start, int32_t count) override {
    // Logged before any range check, so empty and out-of-range requests count as calls too.
    // Positions outside the text then simply add no width.
    Calls.emplace_back(start, count);
    int32_t w = 0;
    for (int32_t i = start; i < start + count; ++i)
      if (i >= 1 && i <= CharCount()) w += mWidths[i - 1];
    return w;
  }
  void GetExtent(TTextExtent& extent) override {
    extent = Extent;
    // A test that leaves the advance at 0 gets the sum of the widths; one that sets it overrides
    // the widths, as the rectangle test does.
    if (extent.AdvanceWidth == 0)
      for (int32_t w : mWidths) extent.AdvanceWidth += w;
  }
  TTextElement* CreateLike(int32_t, const char16_t*) override { return nullptr; }
  int32_t GetGlyphCount() override { return CharCount(); }
  void GetGlyphInfo(int32_t, TGlyphInfo& info) override { info = {}; }

 protected:
  ~TFakeElement() override = default;

 private:
  std::vector<int32_t> mWidths;
};

TRef<TFakeElement> MakeElement(std::vector<int32_t> widths, uint8_t style = 0, uint8_t backMode = 0) {
  TFontParams font;
  font.Name = u"Fake";
  font.Size = 10;
  font.Style = style;
  font.BackMode = backMode;
  return MakeRef<TFakeElement>(font, std::move(widths));
}

TEST(TextElement, MeasureRangeCachedUsesPrefixAndSuffixCaches) {
  const struct {
    int32_t Start, Count;
    size_t CallsAfterTwo;  // MeasureRange calls after asking twice
    int32_t Width;
  } cases[] = {
      {1, 6, 0, 21},  // the whole text is the advance width
      {0, 6, 0, 21},  // a start before the text counts as the first character
      {2, 5, 1, 20},  // suffix cache
      {1, 3, 1, 6},   // prefix cache
      {3, 2, 2, 7},   // a middle range is measured every time
      {1, 0, 2, 0},   // widths of 0 are never taken from a cache
      {4, 9, 2, 15},  // a range past the end has no slot
      {1, -2, 2, 0},
  };
  for (const auto& c : cases) {
    // A fresh element for each row keeps the caches and the call log of one row from affecting the
    // next.
    auto e = MakeElement({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(e->MeasureRangeCached(c.Start, c.Count), c.Width) << c.Start << "," << c.Count;
    EXPECT_EQ(e->MeasureRangeCached(c.Start, c.Count), c.Width);
    EXPECT_EQ(e->Calls.size(), c.CallsAfterTwo) << c.Start << "," << c.Count;
  }
  // Prefix and suffix of the same length keep separate slots.
  auto e = MakeElement({1, 2, 3, 4});
  // Both ranges are two characters long but measure 1 + 2 = 3 and 3 + 4 = 7. If they shared a
  // slot, the repeated queries would return the wrong one of the two; two logged calls for four
  // queries show that both were cached.
  EXPECT_EQ(e->MeasureRangeCached(1, 2), 3);
  EXPECT_EQ(e->MeasureRangeCached(3, 2), 7);
  EXPECT_EQ(e->MeasureRangeCached(1, 2), 3);
  EXPECT_EQ(e->MeasureRangeCached(3, 2), 7);
  EXPECT_EQ(e->Calls.size(), 2u);
  // An empty element measures nothing from a cache and does not overrun.
  auto empty = MakeElement({});
  EXPECT_EQ(empty->MeasureRangeCached(1, 1), 0);
  EXPECT_EQ(empty->MeasureRangeCached(1, 0), 0);
}

// Steps back to the previous space-separated word: characters of width 10 are spaces here.
int32_t WordStep(TTextElement*, int32_t count, intptr_t data) {
  const auto* widths = reinterpret_cast<const std::vector<int32_t>*>(data);
  for (int32_t r = count - 1; r > 0; --r)
    if ((*widths)[r] == 10) return r;  // the characters before that space
  return 0;
}

TEST(TextElement, FitRangeExactCounts) {
  const std::vector<int32_t> widths = {3, 3, 10, 3, 3, 10, 3, 3};
  auto fit = [&](int32_t start, int32_t width, const TFitStepFunc& step) {
    auto e = MakeElement(widths);
    // The vector's address travels through the integer argument to WordStep, so the vector has to
    // outlive the call.
    return e->FitRange(start, width, step, reinterpret_cast<intptr_t>(&widths));
  };
  // Word steps: counts tried from the start are 8, 5 (before the second space), 2, 0.
  EXPECT_EQ(fit(1, 100, WordStep), 8);
  EXPECT_EQ(fit(1, 38, WordStep), 8);
  EXPECT_EQ(fit(1, 37, WordStep), 5);
  EXPECT_EQ(fit(1, 22, WordStep), 5);
  EXPECT_EQ(fit(1, 21, WordStep), 2);
  EXPECT_EQ(fit(1, 5, WordStep), 0);
  EXPECT_EQ(fit(4, 22, WordStep), 5);   // "cd ef" from the fourth character is 22 wide
  EXPECT_EQ(fit(4, 21, WordStep), 2);
  EXPECT_EQ(fit(20, 100, WordStep), 1);  // a start past the end takes the last character
  // No step: one character at a time (6 characters are 32 wide, 5 are 22).
  EXPECT_EQ(fit(1, 25, nullptr), 5);
  // A step that does not shorten still ends.
  EXPECT_EQ(fit(1, 25, [](TTextElement*, int32_t count, intptr_t) { return count + 3; }), 5);
  // A negative count from the step ends the search with nothing fitting.
  EXPECT_EQ(fit(1, 25, [](TTextElement*, int32_t, intptr_t) { return -7; }), 0);
  EXPECT_EQ(MakeElement({})->FitRange(1, 100, nullptr), 0);
}

// The index is the number of characters before the caret, so three characters of width 10 have
// edges at 0, 10, 20 and 30. A tie goes to the left edge: 5 gives 0 while 6 gives 1. Points
// outside the text clamp to its ends and still report success.
TEST(TextElement, HitTestCaretTakesTheNearestEdge) {
  auto e = MakeElement({10, 10, 10});
  const struct {
    int32_t X, Index;
  } cases[] = {{-50, 0}, {0, 0}, {4, 0}, {5, 0}, {6, 1}, {10, 1}, {14, 1}, {16, 2}, {29, 3}, {1000, 3}};
  for (const auto& c : cases) {
    int32_t index = -1;
    EXPECT_TRUE(e->HitTestCaret(c.X, index));
    EXPECT_EQ(index, c.Index) << c.X;
  }
  int32_t index = -1;
  EXPECT_TRUE(MakeElement({})->HitTestCaret(7, index));
  EXPECT_EQ(index, 0);
}

// In each row the first three extent numbers add up to the fourth, the advance. The expected right
// edge lies one past the sum: ink from 102 that is 30 wide ends at 132, and the rectangle at 133.
// For the underline rows the baseline is at 50 + 16 = 66, so position -3 with size 2 reaches 66 +
// 3 + 2 = 71, while -2 with size 1 reaches 69 and stays above the bottom at 70.
TEST(TextElement, DrawAndTextRectangles) {
  const struct {
    uint8_t Style, BackMode;
    TTextExtent Extent;
    int32_t UnderlinePos, UnderlineSize;
    TRect Expected;
  } cases[] = {
      // transparent, no lines: the ink only
      {0, kFontBackTransparent, {2, 30, 4, 36}, 0, 0, {102, 50, 133, 70}},
      {0, kFontBackIgnored, {-3, 30, 4, 31}, 0, 0, {97, 50, 128, 70}},
      // opaque: from the origin (or the ink when it starts left of it) to the end with trailing space
      {0, kFontBackOpaque, {2, 30, 4, 36}, 0, 0, {100, 50, 137, 70}},
      {0, kFontBackOpaque, {-3, 30, -2, 25}, 0, 0, {97, 50, 128, 70}},
      // strikeout draws like opaque
      {kFontStrikeOut, kFontBackTransparent, {2, 30, 4, 36}, 0, 0, {100, 50, 137, 70}},
      // underline within the font height keeps the bottom, below it extends it
      {kFontUnderline, kFontBackTransparent, {2, 30, 4, 36}, -2, 1, {100, 50, 137, 70}},
      {kFontUnderline, kFontBackTransparent, {2, 30, 4, 36}, -3, 2, {100, 50, 137, 71}},
  };
  for (const auto& c : cases) {
    auto e = MakeElement({36}, c.Style, c.BackMode);
    e->Extent = c.Extent;
    e->Metrics.Ascent = 16;
    e->Metrics.Descent = 4;
    e->Metrics.Height = 20;
    e->UnderlinePosition = c.UnderlinePos;
    e->UnderlineSize = c.UnderlineSize;
    TRect r;
    e->GetDrawRect(TPoint{100, 50}, r);
    EXPECT_EQ(r, c.Expected) << int(c.Style) << "/" << int(c.BackMode) << ": " << r.Left << ","
                             << r.Top << "," << r.Right << "," << r.Bottom;
    // The text rectangle depends only on the origin, the advance and the font height; ink
    // overhang, background mode and underline leave it unchanged.
    e->GetTextRect(TPoint{100, 50}, r);
    EXPECT_EQ(r, (TRect{100, 50, 100 + c.Extent.AdvanceWidth, 70}));
  }
}

// Checks each key in both directions. The style starts at 99, so a parser that left it alone would
// fail even for the plain key, whose expected style is 0. The colon is present even when no style
// follows it.
TEST(TextElement, FontKeys) {
  const struct {
    uint8_t Style;
    const char16_t* Key;
  } cases[] = {{0, u"Arial:"},
               {kFontBold, u"Arial:Bold"},
               {kFontItalic, u"Arial:Italic"},
               {kFontBold | kFontItalic, u"Arial:Bold,Italic"},
               {kFontItalic | kFontStrikeOut, u"Arial:Italic,StrikeOut"},
               {15, u"Arial:Bold,Italic,Underline,StrikeOut"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MakeFontKey(u"Arial", c.Style), c.Key);
    std::u16string face;
    uint8_t style = 99;
    ParseFontKey(c.Key, face, style);
    EXPECT_EQ(face, u"Arial");
    EXPECT_EQ(style, c.Style);
  }
  std::u16string face;
  uint8_t style = 99;
  // Blanks and tabs around style words are ignored, and an unknown word adds no flag.
  ParseFontKey(u"Times New Roman: Bold ,\tItalic,Fancy", face, style);
  EXPECT_EQ(face, u"Times New Roman");
  EXPECT_EQ(style, kFontBold | kFontItalic);
  // Without a colon the whole string is the face name, and the style left from the previous call
  // must be reset to 0.
  ParseFontKey(u"NoColon", face, style);
  EXPECT_EQ(face, u"NoColon");
  EXPECT_EQ(style, 0);
}

// --- hooks and the font service ---------------------------------------------------------------

class TFakeVectorizer : public TVectorizer {
 public:
  TTextElementEx* CreateTextElement(const TFontParams&, const char16_t*, int32_t, int32_t) override {
    return nullptr;
  }
  bool GetGlyphPath(const TGlyphInfo&, TPath&) override { return false; }
  void GetFontMetrics(const TFontParams&, TVectorFontMetrics& m) override { m.Ascent = 11; }
  bool IsScalable(const TFontParams&) override { return true; }

 protected:
  ~TFakeVectorizer() override = default;
};

TEST(TextElement, VectorizerHook) {
  // Setting a hook returns the previous one, which is kept here and restored below so that other
  // tests see the hook they expect.
  const TCreateVectorizerProc saved = SetCreateVectorizerHook(nullptr);
  EXPECT_EQ(CreateVectorizer(), nullptr);
  SetCreateVectorizerHook([]() -> TVectorizer* { return New<TFakeVectorizer>(); });
  TRef<TVectorizer> v = TRef<TVectorizer>::Adopt(CreateVectorizer());
  ASSERT_TRUE(v);
  TVectorFontMetrics m;
  v->GetFontMetrics(TFontParams{}, m);
  EXPECT_EQ(m.Ascent, 11);
  SetCreateVectorizerHook(saved);
  const TCreateFontThreadProc savedThread = SetCreateFontThreadHook(nullptr);
  EXPECT_EQ(CreateFontThread(), nullptr);
  SetCreateFontThreadHook(savedThread);
}

class TFakeFontUtils : public TFontUtils {
 public:
  explicit TFakeFontUtils(std::atomic<int>* freed) : mFreed(freed) {}
  // Counts the disposal first, then lets the base class carry it out.
  void Dispose() override {
    ++*mFreed;
    TFontUtils::Dispose();
  }
  void GetFontMetrics(const TFontParams&, TTextFontMetrics& m) override { m = {}; }
  void GetUnderline(const TFontParams&, int32_t& p, int32_t& s) override { p = s = 0; }
  // Packs its arguments into the result so a test can see what was passed on: four characters,
  // start 2 and count 3 give 400 + 20 + 3 = 423. The left and right values are arbitrary and must
  // not leak into the width.
  int32_t MeasureTextEx(const TFontParams&, const std::u16string& text, int32_t& left, int32_t& right,
                        int32_t start, int32_t count) override {
    left = -1;
    right = 99;
    return static_cast<int32_t>(text.size()) * 100 + start * 10 + count;
  }
  TImage* RenderText(const TFontParams&, const std::u16string&, int32_t start, int32_t count,
                     TPoint& offset) override {
    // Reports start and count through the offset, since no image is returned that could show them.
    offset = TPoint{start, count};
    return nullptr;
  }

 protected:
  ~TFakeFontUtils() override = default;

 private:
  std::atomic<int>* mFreed;
};

TEST(TextElement, FontUtilsServiceAndRenderTextImage) {
  ASSERT_EQ(FontUtils(), nullptr);
  TPoint offset{5, 5};
  // With no service installed the result is null and the offset is cleared from its initial 5, 5
  // instead of being left as it was.
  EXPECT_EQ(RenderTextImage(TFontParams{}, u"abc", 1, 3, offset), nullptr);
  EXPECT_EQ(offset, (TPoint{0, 0}));

  std::atomic<int> freed{0};
  SetFontUtils(New<TFakeFontUtils>(&freed));
  ASSERT_NE(FontUtils(), nullptr);
  EXPECT_EQ(FontUtils()->MeasureText(TFontParams{}, u"abcd", 2, 3), 423);
  RenderTextImage(TFontParams{}, u"abc", 2, 1, offset);
  EXPECT_EQ(offset, (TPoint{2, 1}));
  SetFontUtils(New<TFakeFontUtils>(&freed));  // replacing frees the old service
  EXPECT_EQ(freed, 1);
  // Frees the current service and leaves none installed, the state this test itself requires at
  // its start.
  FinalizeFontUtils();
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(FontUtils(), nullptr);
}

// --- the font thread --------------------------------------------------------------------------

class TTrackedInfo : public TFontInfo {
 public:
  TTrackedInfo(const std::u16string& name, bool scalable, bool fixed, std::atomic<int>* freed)
      : TFontInfo(name, scalable, fixed), mFreed(freed) {}
  void Dispose() override {
    ++*mFreed;
    TFontInfo::Dispose();
  }

 protected:
  ~TTrackedInfo() override = default;

 private:
  std::atomic<int>* mFreed;
};

// A font thread whose worker delivers a fixed list once released by the test.
class TFakeFontThread : public TFontThread {
 public:
  std::atomic<int>* Freed = nullptr;
  std::mutex Gate;
  std::condition_variable GateCv;
  bool Open = false;
  bool Deliver = true;
  std::atomic<bool> Delivered{false};

  void Release() {
    std::lock_guard<std::mutex> lock(Gate);
    // Changed under the lock so that the worker cannot test the flag, miss the notification and
    // then sleep forever.
    Open = true;
    GateCv.notify_all();
  }
  void Run() {
    {
      std::unique_lock<std::mutex> lock(Gate);
      // The predicate covers spurious wakeups and also a Release that came before the worker got
      // here.
      GateCv.wait(lock, [this] { return Open; });
    }
    if (!Deliver) return;
    TRef<TStringList> list = MakeRef<TStringList>();
    const struct {
      const char16_t* Name;
      bool Scalable, Fixed;
    } fonts[] = {{u"Sans", true, false}, {u"Mono", true, true}, {u"Raster", false, false}, {u"RasterMono", false, true}};
    for (const auto& f : fonts) list->AddObject(f.Name, New<TTrackedInfo>(f.Name, f.Scalable, f.Fixed, Freed));
    // An entry with no info object, to show how the filters treat a name they know nothing about.
    list->Add(u"NoInfo");
    SetFontList(list.Get());
    Delivered = true;
    // The list holds its own references: give ours back.
    list->ClearObjects(true);
    // The worker stays alive after delivering, so later queries run against a live thread that
    // already has its list. The loop checks for termination again after every wakeup.
    Enter();
    while (!Terminated()) Wait();
    Leave();
  }

 protected:
  ~TFakeFontThread() override = default;
};

TRef<TFakeFontThread> StartThread(std::atomic<int>* freed, bool deliver = true) {
  TRef<TFakeFontThread> t = MakeRef<TFakeFontThread>();
  t->Freed = freed;
  t->Deliver = deliver;
  // The worker captures a plain pointer, so the lambda adds no reference that would affect when
  // the thread object is freed.
  TFakeFontThread* raw = t.Get();
  EXPECT_TRUE(t->Start(false, [raw] { raw->Run(); }));
  return t;
}

std::vector<std::u16string> Names(TStringList* list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
  return out;
}

TEST(TextElement, GetFontNamesBlocksUntilTheListIsDelivered) {
  std::atomic<int> freed{0};
  {
    TRef<TFakeFontThread> t = StartThread(&freed);
    // The delay makes it likely that GetFontNames is already waiting when the list arrives; the
    // result is the same if it is not.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      t->Release();
    });
    TRef<TStringList> names = MakeRef<TStringList>();
    EXPECT_FALSE(t->Delivered);
    EXPECT_EQ(GetFontNames(t.Get(), names.Get(), false, true), 5);
    releaser.join();
    EXPECT_EQ(Names(names.Get()), (std::vector<std::u16string>{u"Sans", u"Mono", u"Raster", u"RasterMono", u"NoInfo"}));

    // Raster drops out when only scalable fonts are wanted and Mono when fixed-pitch ones are
    // excluded. NoInfo has nothing to be judged by, so it passes every filter.
    const struct {
      bool ScalableOnly, Fixed;
      std::vector<std::u16string> Expected;
    } cases[] = {{true, true, {u"Sans", u"Mono", u"NoInfo"}},
                 {false, false, {u"Sans", u"Raster", u"NoInfo"}},
                 {true, false, {u"Sans", u"NoInfo"}}};
    for (const auto& c : cases) {
      TRef<TStringList> filtered = MakeRef<TStringList>();
      EXPECT_EQ(GetFontNames(t.Get(), filtered.Get(), c.ScalableOnly, c.Fixed),
                static_cast<int32_t>(c.Expected.size()));
      EXPECT_EQ(Names(filtered.Get()), c.Expected);
    }
    EXPECT_EQ(freed, 0);  // the worker gave its references back; the thread still holds the infos
    // Several readers at once.
    std::vector<std::thread> readers;
    std::atomic<int> total{0};
    for (int i = 0; i < 4; ++i)
      readers.emplace_back([&] {
        TRef<TStringList> l = MakeRef<TStringList>();
        total += GetFontNames(t.Get(), l.Get(), false, true);
      });
    for (auto& r : readers) r.join();
    // Four readers each get all five names.
    EXPECT_EQ(total, 20);
    t->StopAndWait();
  }
  // The worker lets go of the thread object only after WaitFor returns.
  EXPECT_EQ(WaitForActiveMonitors(10000), 0);
  EXPECT_EQ(freed, 4);  // the thread released every info when it went
}

TEST(TextElement, GetFontNamesDoesNotWaitForAThreadThatWillNotDeliver) {
  std::atomic<int> freed{0};
  TRef<TStringList> names = MakeRef<TStringList>();
  {  // terminated before delivering
    TRef<TFakeFontThread> t = StartThread(&freed, false);
    // The gate is still closed here, so only Terminate can end the wait in GetFontNames.
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      t->Terminate();
    });
    EXPECT_EQ(GetFontNames(t.Get(), names.Get(), false, true), 0);
    stopper.join();
    // Terminating does not open the gate. Without this call the worker would stay blocked there
    // and StopAndWait would never return.
    t->Release();
    t->StopAndWait();
  }
  {  // the worker ended without a list
    TRef<TFakeFontThread> t = StartThread(&freed, false);
    t->Release();
    // The worker may finish before or during this call; both orders must give 0 instead of a hang.
    EXPECT_EQ(GetFontNames(t.Get(), names.Get(), false, true), 0);
    t->WaitFor();
  }
  {  // never started
    TRef<TFakeFontThread> t = MakeRef<TFakeFontThread>();
    EXPECT_EQ(GetFontNames(t.Get(), names.Get(), false, true), 0);
  }
  EXPECT_EQ(GetFontNames(nullptr, names.Get(), false, true), 0);
  // One list was passed to every call above, so this shows that none of them added a name.
  EXPECT_EQ(names->GetCount(), 0);
}

// The thread is never started: SetFontList is called directly, which keeps the counts free of
// timing.
TEST(TextElement, SetFontListReplacesTheList) {
  std::atomic<int> freed{0};
  TRef<TFakeFontThread> t = MakeRef<TFakeFontThread>();
  TRef<TStringList> a = MakeRef<TStringList>();
  a->AddObject(u"A", New<TTrackedInfo>(u"A", true, false, &freed));
  t->SetFontList(a.Get());
  // The test gives up its own references, so a count of 0 afterwards proves that the thread holds
  // its own.
  a->ClearObjects(true);
  EXPECT_EQ(freed, 0);
  TRef<TStringList> b = MakeRef<TStringList>();
  b->AddObject(u"B", New<TTrackedInfo>(u"B", true, false, &freed));
  b->AddObject(u"C", New<TTrackedInfo>(u"C", true, false, &freed));
  t->SetFontList(b.Get());
  EXPECT_EQ(freed, 1);  // A's info went with the old list
  b->ClearObjects(true);
  EXPECT_EQ(Names(t->FontList()), (std::vector<std::u16string>{u"B", u"C"}));
  // Dropping the last reference to the thread frees the infos for B and C, bringing the count from
  // 1 to 3.
  t.Reset();
  EXPECT_EQ(freed, 3);
}

}  // namespace
}  // namespace slm
