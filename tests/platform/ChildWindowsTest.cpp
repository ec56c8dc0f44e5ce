// Child windows of the window layer: where mouse input lands, what their pictures show through the
// top-level window, what moving and hiding them repaints, and the messages a child passes on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"

namespace slm::platform {
namespace {

using test::MessageRecorder;

// Which pixels of a w x h area a list of rectangles covers.
std::vector<bool> Raster(const std::vector<TRect>& rects, int32_t w, int32_t h) {
  std::vector<bool> out(static_cast<size_t>(w * h), false);
  for (const TRect& r : rects)
    for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, h); ++y)
      for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, w); ++x) out[static_cast<size_t>(y * w + x)] = true;
  return out;
}

bool In(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

std::string Text(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," + std::to_string(r.Bottom);
}

// Records what reaches the native side of the top-level windows.
class ChildHost : public INativeWindowHost {
 public:
  void WindowCreated(HWND, const CREATESTRUCT&) override {}
  void WindowDestroyed(HWND) override {}
  void WindowShown(HWND, int, bool) override {}
  void WindowMoved(HWND, const TRect&) override {}
  void WindowTextChanged(HWND, const std::u16string&) override {}
  bool Present(HWND window, const TPixelRows&, const std::vector<TRect>& rects) override {
    Plain.push_back({window, window, {0, 0}, rects, {}});
    return true;
  }
  bool PresentAt(HWND topLevel, HWND window, const TPixelRows&, const TPoint& origin, const std::vector<TRect>& rects,
                 const std::vector<TRect>& visible) override {
    Placed.push_back({topLevel, window, origin, rects, visible});
    return true;
  }
  void OutputAreaChanged(HWND window, uintptr_t key, const TRect* rect, uint32_t colour) override {
    Areas.push_back({window, key, rect != nullptr, rect ? *rect : TRect{}, colour});
  }
  struct TShown {
    HWND TopLevel, Window;
    TPoint Origin;
    std::vector<TRect> Rects, Visible;
  };
  struct TArea {
    HWND TopLevel;
    uintptr_t Key;
    bool Present;
    TRect Rect;
    uint32_t Colour;
  };
  std::vector<TShown> Plain, Placed;
  std::vector<TArea> Areas;
};

class ChildWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowLayerForTesting();
    rec = std::make_unique<MessageRecorder>(u"Recorder");
    SetNativeWindowHost(&host);
    top = CreateWindowEx(0, u"Recorder", u"", WS_VISIBLE, 0, 0, 200, 100, nullptr, 0, nullptr);
    a = Child(top, TRect{10, 10, 110, 60});
    b = Child(top, TRect{80, 20, 150, 90});  // made later: above a
    g = Child(a, TRect{50, 30, 150, 80});   // runs out of a's client area
  }
  void TearDown() override {
    SetNativeWindowHost(nullptr);
    ResetWindowLayerForTesting();
  }
  HWND Child(HWND parent, const TRect& r, uint32_t style = WS_VISIBLE) {
    return CreateWindowEx(0, u"Recorder", u"", WS_CHILD | style, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                          parent, 0, nullptr);
  }
  // Every update area emptied.
  void ValidateAll() {
    for (HWND h : {top, a, b, g})
      if (IsWindow(h)) ValidateRect(h);
  }
  std::unique_ptr<MessageRecorder> rec;
  ChildHost host;
  HWND top = nullptr, a = nullptr, b = nullptr, g = nullptr;
};

const uint8_t kRow[400 * 3] = {};
const uint8_t* const kRows[1] = {kRow};

TEST_F(ChildWindows, PicturesShowThroughTheTopLevelWindowClippedToParentsAndSiblings) {
  const TRect ra{10, 10, 110, 60}, rb{80, 20, 150, 90}, rg{60, 40, 160, 90};  // in the top's client area
  struct Case {
    const char* Name;
    HWND* Window;
    TPoint Origin;
    std::function<bool(int32_t, int32_t)> Shows;
  };
  const Case cases[] = {
      {"top: around its children", &top, {0, 0}, [&](int32_t x, int32_t y) { return !In(ra, x, y) && !In(rb, x, y); }},
      {"a: under b, around its child", &a, {10, 10},
       [&](int32_t x, int32_t y) { return In(ra, x, y) && !In(rb, x, y) && !In(rg, x, y); }},
      {"b: on top", &b, {80, 20}, [&](int32_t x, int32_t y) { return In(rb, x, y); }},
      {"g: inside a, under a's sibling b", &g, {60, 40},
       [&](int32_t x, int32_t y) { return In(rg, x, y) && In(ra, x, y) && !In(rb, x, y); }},
  };
  for (const Case& c : cases) {
    host.Placed.clear();
    TRect client;
    GetClientRect(*c.Window, client);
    TPixelRows pixels{kRows, client.Right, 1};
    ASSERT_TRUE(PresentWindowPixels(*c.Window, pixels, {client})) << c.Name;
    ASSERT_EQ(host.Placed.size(), 1u) << c.Name;
    const auto& shown = host.Placed[0];
    EXPECT_EQ(shown.TopLevel, top) << c.Name;
    EXPECT_EQ(shown.Window, *c.Window) << c.Name;
    EXPECT_EQ(shown.Origin, c.Origin) << c.Name;
    std::vector<bool> expected(200 * 100);
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) expected[static_cast<size_t>(y * 200 + x)] = c.Shows(x, y);
    EXPECT_EQ(Raster(shown.Visible, 200, 100), expected) << c.Name;
    EXPECT_EQ(Raster(shown.Rects, 200, 100), expected) << c.Name;
  }
  EXPECT_TRUE(host.Plain.empty());

  // Part of a picture lands at the child's place, and only where the child shows.
  host.Placed.clear();
  TPixelRows pixels{kRows, 100, 1};
  ASSERT_TRUE(PresentWindowPixels(g, pixels, {TRect{0, 0, 5, 5}, TRect{30, 0, 40, 5}}));
  ASSERT_EQ(host.Placed.size(), 1u);
  EXPECT_EQ(host.Placed[0].Rects, (std::vector<TRect>{TRect{60, 40, 65, 45}}));

  // Hidden windows, and windows under hidden parents, show nothing and still succeed.
  host.Placed.clear();
  ShowWindow(a, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(g));  // shown itself, but under a hidden parent
  EXPECT_TRUE(IsWindowVisible(b));
  EXPECT_TRUE(PresentWindowPixels(g, pixels, {TRect{0, 0, 5, 5}}));
  ShowWindow(b, SW_HIDE);
  EXPECT_TRUE(PresentWindowPixels(b, pixels, {TRect{0, 0, 5, 5}}));
  EXPECT_TRUE(host.Placed.empty());
  // A top-level window without visible children presents as it always did.
  ASSERT_TRUE(PresentWindowPixels(top, TPixelRows{kRows, 200, 1}, {TRect{0, 0, 200, 100}}));
  ASSERT_EQ(host.Plain.size(), 1u);
  EXPECT_EQ(host.Plain[0].Rects, (std::vector<TRect>{TRect{0, 0, 200, 100}}));
  EXPECT_TRUE(host.Placed.empty());
}

TEST_F(ChildWindows, MovingHidingRaisingAndDestroyingAChildRepaintWhatItLeftAndWhereItLands) {
  using TUpdates = std::map<HWND*, std::vector<TRect>>;
  struct Case {
    const char* Name;
    std::function<void()> Act;
    TUpdates Expected;  // windows not named have nothing to paint
  };
  const Case cases[] = {
      // a leaves (10,10)-(110,60): the top paints it, b paints its part of it, a and g paint all.
      {"move a", [&] { MoveWindow(a, 20, 15, 100, 50, true); },
       {{&top, {TRect{10, 10, 110, 60}}}, {&b, {TRect{0, 0, 30, 40}}}, {&a, {TRect{0, 0, 100, 50}}}, {&g, {TRect{0, 0, 50, 20}}}}},
      {"move without repainting", [&] { MoveWindow(a, 10, 10, 100, 50, false); }, {}},
      {"SWP_NOREDRAW", [&] { SetWindowPos(a, nullptr, 20, 15, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW); }, {}},
      {"hide a", [&] { ShowWindow(a, SW_HIDE); }, {{&top, {TRect{20, 15, 120, 65}}}, {&b, {TRect{0, 0, 40, 45}}}}},
      {"show a", [&] { ShowWindow(a, SW_SHOW); }, {{&a, {TRect{0, 0, 100, 50}}}, {&g, {TRect{0, 0, 50, 20}}}}},
      {"raise a over b", [&] { SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       {{&top, {TRect{20, 15, 120, 65}}}, {&b, {TRect{0, 0, 40, 45}}}, {&a, {TRect{0, 0, 100, 50}}}, {&g, {TRect{0, 0, 50, 20}}}}},
      {"destroy b", [&] { DestroyWindow(b); }, {{&top, {TRect{80, 20, 150, 90}}}, {&a, {TRect{60, 5, 100, 50}}}, {&g, {TRect{10, 0, 50, 20}}}}},
  };
  for (const Case& c : cases) {
    ValidateAll();
    c.Act();
    for (HWND* w : {&top, &a, &b, &g}) {
      std::vector<TRect> rects;
      GetUpdateRects(*w, rects);
      auto it = c.Expected.find(w);
      const std::vector<TRect> expected = it != c.Expected.end() ? it->second : std::vector<TRect>{};
      std::string got;
      for (const TRect& r : rects) got += Text(r) + " ";
      EXPECT_EQ(rects, expected) << c.Name << ": window " << (w == &top ? "top" : w == &a ? "a" : w == &b ? "b" : "g")
                                 << " has " << got;
    }
  }
  EXPECT_EQ(GetChildWindows(top), (std::vector<HWND>{a}));
  // A child hears of its own moves and showing as a top-level window does.
  std::vector<UINT> seen;
  for (auto& m : rec->Messages())
    if (m.Window == a && (m.Message == WM_WINDOWPOSCHANGED || m.Message == WM_MOVE || m.Message == WM_SIZE ||
                          m.Message == WM_SHOWWINDOW))
      seen.push_back(m.Message);
  const std::vector<UINT> expected{WM_SHOWWINDOW, WM_WINDOWPOSCHANGED,  // made visible
                                   WM_WINDOWPOSCHANGED, WM_MOVE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_WINDOWPOSCHANGED, WM_MOVE,
                                   WM_SHOWWINDOW, WM_WINDOWPOSCHANGED, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED,
                                   WM_WINDOWPOSCHANGED};  // raised
  EXPECT_EQ(seen, expected);
}

TEST_F(ChildWindows, PointsFindTheDeepestVisibleEnabledChildTopmostFirst) {
  MoveWindow(top, 100, 50, 200, 100, true);
  HWND disabled = Child(top, TRect{160, 5, 190, 40}, WS_VISIBLE | WS_DISABLED);
  HWND hidden = Child(top, TRect{0, 70, 40, 100}, 0);
  MessageRecorder glassClass(u"Glass");
  glassClass.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_NCHITTEST) return false;
    r = HTTRANSPARENT;
    return true;
  });
  HWND glass = CreateWindowEx(0, u"Glass", u"", WS_CHILD | WS_VISIBLE, 140, 60, 60, 40, top, 0, nullptr);
  struct Case {
    TPoint Client;  // in the top's client area
    HWND Expected;
  };
  const Case cases[] = {
      {{5, 5}, top},     {{15, 15}, a},   {{65, 45}, g},  // g inside a
      {{90, 45}, b},                                       // b lies over a and g
      {{170, 20}, top},                                    // disabled
      {{10, 80}, top},                                     // hidden
      {{145, 70}, b},                                      // the glass lets the point through
      {{170, 70}, top},  {{300, 300}, top},                // outside every child, and outside the window
  };
  for (const Case& c : cases) {
    LRESULT hit = -99;
    EXPECT_EQ(WindowFromPointIn(top, TPoint{c.Client.X + 100, c.Client.Y + 50}, &hit), c.Expected)
        << c.Client.X << "," << c.Client.Y;
    if (c.Expected != top) {
      EXPECT_EQ(hit, HTCLIENT) << c.Client.X << "," << c.Client.Y;
    }
  }
  EXPECT_EQ(WindowFromPointIn(nullptr, TPoint{0, 0}), nullptr);
  // One level down, with the system's skip flags.
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{65, 45}, CWP_ALL), a);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{170, 20}, CWP_ALL), disabled);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{170, 20}, CWP_SKIPDISABLED), top);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{10, 80}, CWP_ALL), hidden);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{10, 80}, CWP_SKIPINVISIBLE), top);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{145, 70}, CWP_ALL), glass);
  EXPECT_EQ(ChildWindowFromPointEx(top, TPoint{-1, 0}, CWP_ALL), nullptr);
  // Lowered under a, b no longer takes the point where they overlap.
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPointIn(top, TPoint{90 + 100, 45 + 50}), g);
  EXPECT_EQ(GetAncestor(g, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(g, GA_PARENT), a);
  EXPECT_EQ(GetAncestor(top, GA_ROOT), top);
}

TEST_F(ChildWindows, AChildLetsItsParentsAnswerTheCursorActivationAndTheWheel) {
  // The top keeps the wheel and answers the cursor and the activation.
  MessageRecorder keeper(u"Keeper");
  keeper.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m == WM_MOUSEWHEEL || m == WM_SETCURSOR) r = 1;
    else if (m == WM_MOUSEACTIVATE) r = MA_NOACTIVATE;
    else return false;
    return true;
  });
  HWND keeperTop = CreateWindowEx(0, u"Keeper", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr);
  HWND middle = Child(keeperTop, TRect{0, 0, 50, 50});
  HWND inner = Child(middle, TRect{0, 0, 20, 20});
  struct Case {
    UINT Message;
    LRESULT Result;
  };
  const Case cases[] = {{WM_MOUSEWHEEL, 1}, {WM_SETCURSOR, 1}, {WM_MOUSEACTIVATE, MA_NOACTIVATE}};
  for (const Case& c : cases) {
    rec->Clear();
    keeper.Clear();
    EXPECT_EQ(SendMessage(inner, c.Message, 0x00780000, 0), c.Result) << c.Message;
    const auto passed = rec->Of(c.Message);
    ASSERT_EQ(passed.size(), 2u) << c.Message;
    EXPECT_EQ(passed[0].Window, inner);
    EXPECT_EQ(passed[1].Window, middle);
    EXPECT_EQ(keeper.Of(c.Message).size(), 1u) << c.Message;
  }
  // A top-level window that passes everything on ends the chain: no wheel use, the default activation.
  EXPECT_EQ(SendMessage(g, WM_MOUSEWHEEL, 0x00780000, 0), 0);
  EXPECT_EQ(SendMessage(g, WM_MOUSEACTIVATE, 0, 0), MA_ACTIVATE);
  EXPECT_EQ(rec->Of(WM_MOUSEWHEEL).back().Window, top);
}

TEST_F(ChildWindows, OutputAreasOfAChildFollowItInTheTopLevelWindow) {
  const TRect area{5, 5, 50, 30};
  SetWindowOutputArea(a, 7, &area, 0xFF102030);
  MoveWindow(a, 20, 20, 100, 50, true);
  const TRect overflowing{40, 10, 200, 200};
  SetWindowOutputArea(g, 8, &overflowing, 1);  // g at (70, 50) of the top: clipped to a (20, 20)-(120, 70)
  ShowWindow(a, SW_HIDE);
  ShowWindow(a, SW_SHOW);
  SetWindowOutputArea(a, 7, nullptr, 0);
  DestroyWindow(a);
  struct Expected {
    uintptr_t Key;
    bool Present;
    TRect Rect;
  };
  const Expected expected[] = {
      {7, true, {15, 15, 60, 40}},                                // set
      {7, true, {25, 25, 70, 50}},                                // moved with a
      {8, true, {110, 60, 120, 70}},                              // g's
      {7, false, {}},              {8, false, {}},                 // hidden
      {7, true, {25, 25, 70, 50}}, {8, true, {110, 60, 120, 70}},  // shown
      {7, false, {}},                                              // removed
      {8, false, {}},                                              // gone with its window
  };
  ASSERT_EQ(host.Areas.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(host.Areas[i].TopLevel, top) << i;
    EXPECT_EQ(host.Areas[i].Key, expected[i].Key) << i;
    EXPECT_EQ(host.Areas[i].Present, expected[i].Present) << i;
    if (expected[i].Present) {
      EXPECT_EQ(host.Areas[i].Rect, expected[i].Rect) << i << ": " << Text(host.Areas[i].Rect);
    }
  }
}

}  // namespace
}  // namespace slm::platform
