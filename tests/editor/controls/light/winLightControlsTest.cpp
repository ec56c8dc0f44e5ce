/*
 * Checks an image panel, a text label and an empty panel through the platform window layer,
 * judging painted results by their actual pixels. A recording window host sits below the layer: a
 * test creates a control in the fixture's parent window, forces a paint, then examines the copy
 * the host kept for that window handle. Picture files are generated during the run by an external
 * tool. The static window class has to be installed before a label can be created, so the fixture
 * installs it before each test and removes it afterwards.
 */
#include "editor/controls/light/winLightControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::light {
namespace {

namespace p = platform;

// Keeps the last picture each window presented, whole, as 0xRRGGBB values.
class TPictureHost : public p::INativeWindowHost {
 public:
  struct TPicture {
    int32_t Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    // Rows lie one after another, so with a width of 200 the pixel (3, 2) is entry 2 * 200 + 3 =
    // 403. There is no range check; x and y must lie inside the picture.
    uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
  };
  void WindowCreated(HWND, const p::CREATESTRUCT&) override {}
  void WindowDestroyed(HWND) override {}
  void WindowShown(HWND, int, bool) override {}
  void WindowMoved(HWND, const TRect&) override {}
  void WindowTextChanged(HWND, const std::u16string&) override {}
  bool Present(HWND window, const p::TPixelRows& pixels, const std::vector<TRect>&) override {
    Keep(window, pixels);
    return true;
  }
  // The picture is filed under the second handle. Position and rectangles are ignored, so both
  // ways of presenting leave the same kind of record.
  bool PresentAt(HWND, HWND window, const p::TPixelRows& pixels, const TPoint&, const std::vector<TRect>&,
                 const std::vector<TRect>&) override {
    Keep(window, pixels);
    return true;
  }
  // The first picture of a window creates its map entry and later ones overwrite it in place, so a
  // reference obtained earlier shows the newest picture.
  void Keep(HWND window, const p::TPixelRows& pixels) {
    TPicture& picture = Shown[window];
    picture.Width = pixels.Width;
    picture.Height = pixels.Height;
    picture.Pixels.assign(static_cast<size_t>(pixels.Width * pixels.Height), 0);
    for (int32_t y = 0; y < pixels.Height; ++y)
      for (int32_t x = 0; x < pixels.Width; ++x) {
        // Three bytes a pixel, blue first: the bytes 28 1e c8 (hex) become 0xc81e28. Going through
        // the row pointers makes the order and padding of the rows in memory irrelevant.
        const uint8_t* bgr = pixels.Rows[y] + 3 * x;
        picture.Pixels[static_cast<size_t>(y * pixels.Width + x)] = (bgr[2] << 16) | (bgr[1] << 8) | bgr[0];
      }
  }
  std::map<HWND, TPicture> Shown;
};

// The button face as 0xRRGGBB.
uint32_t Face() {
  // The system colour carries red in its low byte, so red and blue change places: 0x332211 becomes
  // 0x112233, which compares directly with the recorded pixels.
  const uint32_t c = p::GetSysColor(p::COLOR_BTNFACE);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

class LightControls : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // Installed before any window of the test exists, so that the parent and the controls present
    // to this host from the start.
    previousHost = p::SetNativeWindowHost(&host);
    recorder = std::make_unique<test::MessageRecorder>(u"LightParent");
    parent = p::CreateWindowEx(0, u"LightParent", u"", p::WS_VISIBLE, 0, 0, 400, 300, nullptr, 0, nullptr);
    InstallStaticWindowClass();
  }
  void TearDown() override {
    // The window has to go before its class is unregistered, and the previous host returns only
    // after both, so the test's windows end under the host they were made with.
    p::DestroyWindow(parent);
    p::UnregisterClass(u"LightParent");  // its procedure is the recorder's, which goes now
    RemoveStaticWindowClass();
    p::SetNativeWindowHost(previousHost);
    test::ControlsTest::TearDown();
  }
  // A picture file of one colour made by ImageMagick.
  std::u16string Picture(const std::string& name, const std::string& size, const std::string& colour) {
    bool ok = false;
    test::RunOutput({"convert", "-size", size, "xc:" + colour, dir / name}, &ok);
    EXPECT_TRUE(ok) << "convert failed";
    return UTF8ToWide(dir / name);
  }
  // The raw pointer carries a reference that the caller takes over; the tests do so with
  // TRef::Adopt.
  TImagePanel* NewPanel(const TRect& bounds) {
    auto* panel = New<TImagePanel>();
    panel->Create(parent);
    panel->SetBounds(bounds);
    panel->Show(1);
    return panel;
  }
  // UpdateWindow runs a pending paint at once instead of waiting for the message loop. For a
  // window that never presented, the lookup creates an empty 0 x 0 picture.
  const TPictureHost::TPicture& Painted(TWinControl* c) {
    p::UpdateWindow(c->Handle());
    return host.Shown[c->Handle()];
  }
  // The rectangle of pixels that differ from the face; empty when none does.
  static TRect PictureArea(const TPictureHost::TPicture& shown) {
    // Starts inside out, so the first differing pixel sets all four sides. Right and bottom are
    // exclusive: a lone pixel at (5, 7) gives {5, 7, 6, 8}. If nothing differs, Right stays 0 and
    // the result is the empty rectangle.
    TRect r{shown.Width, shown.Height, 0, 0};
    for (int32_t y = 0; y < shown.Height; ++y)
      for (int32_t x = 0; x < shown.Width; ++x)
        if (shown.At(x, y) != Face()) r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
    return r.Right > r.Left ? r : TRect{};
  }

  TPictureHost host;
  p::INativeWindowHost* previousHost = nullptr;
  std::unique_ptr<test::MessageRecorder> recorder;
  HWND parent = nullptr;
  test::TempDir dir;
};

TEST_F(LightControls, APictureIsFittedNeverEnlargedAndCentredOnTheButtonFace) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  struct Case {
    const char* Name;
    std::string Size;
    TRect Panel;
    TRect Expected;
  };
  // The wide picture scales by 200 / 400 to 200 x 50, and (100 - 50) / 2 puts its top at 25. The
  // small one stays 40 x 30, at (200 - 40) / 2 = 80 and (100 - 30) / 2 = 35. The tall one becomes
  // 25 wide, and (200 - 25) / 2 = 87.5 is cut to 87.
  const Case cases[] = {
      {"smaller: its own size", "40x30", {0, 0, 200, 100}, {80, 35, 120, 65}},
      {"wider: fitted to the width", "400x100", {0, 0, 200, 100}, {0, 25, 200, 75}},
      {"taller: fitted to the height", "50x200", {0, 0, 200, 101}, {87, 0, 112, 101}},  // 25.25 wide: 25
  };
  for (const Case& c : cases) {
    TRef<TImagePanel> panel = TRef<TImagePanel>::Adopt(NewPanel(c.Panel));
    ASSERT_TRUE(panel->LoadFromFile(Picture("p.png", c.Size, "#c81e28"))) << c.Name;
    const TPictureHost::TPicture& shown = Painted(panel.Get());
    ASSERT_EQ(shown.Width, c.Panel.Right - c.Panel.Left) << c.Name;
    EXPECT_EQ(PictureArea(shown), c.Expected) << c.Name;
    const TRect e = c.Expected;
    // Red and blue differ in this colour, so swapped channels would fail here even with the area
    // right.
    EXPECT_EQ(shown.At((e.Left + e.Right) / 2, (e.Top + e.Bottom) / 2), 0xc81e28u) << c.Name;
  }
}

TEST_F(LightControls, AResizedPanelRendersThePictureAgainAtTheNextPaint) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  TRef<TImagePanel> panel = TRef<TImagePanel>::Adopt(NewPanel(TRect{0, 0, 200, 100}));
  ASSERT_TRUE(panel->LoadFromFile(Picture("wide.png", "400x100", "#2050d0")));
  EXPECT_EQ(PictureArea(Painted(panel.Get())), (TRect{0, 25, 200, 75}));
  ASSERT_NE(panel->Cached(), nullptr);
  // The file is not loaded again after this, so the smaller rendering has to come from the picture
  // the panel kept; only the cached rendering is dropped.
  panel->SetBounds(TRect{0, 0, 100, 100});
  EXPECT_EQ(panel->Cached(), nullptr) << "the size change keeps the old rendering";
  EXPECT_EQ(PictureArea(Painted(panel.Get())), (TRect{0, 37, 100, 62}));  // 100 x 25 at (100 - 25) / 2, cut
  ASSERT_NE(panel->Cached(), nullptr);
  EXPECT_EQ(panel->Cached()->Width(), 100);

  panel->Clear();
  EXPECT_EQ(panel->Picture(), nullptr);
  EXPECT_EQ(PictureArea(Painted(panel.Get())), TRect{}) << "a cleared panel shows only the face";
}

TEST_F(LightControls, AFileThatIsNoPictureLeavesThePanelEmpty) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  TRef<TImagePanel> panel = TRef<TImagePanel>::Adopt(NewPanel(TRect{0, 0, 120, 80}));
  // A picture has to be showing first, or a failed load would have nothing to remove.
  ASSERT_TRUE(panel->LoadFromFile(Picture("first.png", "20x20", "#000000")));
  // The name ends in .png although the content is text, so the extension alone cannot make the
  // load succeed.
  test::WriteBytes(dir / "notes.png", "these are not picture bytes");
  struct Case {
    const char* Name;
    std::u16string File;
  };
  const Case cases[] = {{"not a picture", UTF8ToWide(dir / "notes.png")}, {"missing", UTF8ToWide(dir / "gone.png")}};
  for (const Case& c : cases) {
    EXPECT_FALSE(panel->LoadFromFile(c.File)) << c.Name;
    EXPECT_EQ(panel->Picture(), nullptr) << c.Name;
    EXPECT_EQ(PictureArea(Painted(panel.Get())), TRect{}) << c.Name << ": the earlier picture still shows";
  }
}

TEST_F(LightControls, ALabelIsAStaticTextUnderItsOwnClassThatClicksOnlyWhileHoldingTheCapture) {
  TRef<TWinLabel> label = MakeRef<TWinLabel>();
  label->Create(parent);
  HWND h = label->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(p::GetClassName(h), u"TWinLabel");
  EXPECT_NE(p::GetWindowLongPtr(h, p::GWL_EXSTYLE) & p::WS_EX_TRANSPARENT, 0);
  TRect r;
  label->GetBounds(r);
  EXPECT_EQ(r, (TRect{0, 0, 31, 13}));
  label->SetBounds(TRect{10, 20, 110, 40});
  label->SetText(u"640 x 480");
  label->Show(1);
  EXPECT_EQ(p::SendMessage(h, p::WM_ERASEBKGND, 0, 0), 1);

  // The text shows: dark pixels on the face.
  const TPictureHost::TPicture& shown = Painted(label.Get());
  ASSERT_EQ(shown.Width, 100);
  int32_t dark = 0;
  // Each pixel with all three channels below 100 adds one. The count only has to exceed 10, which
  // leaves room for differences in font and smoothing.
  for (uint32_t px : shown.Pixels) dark += (px & 0xFF) < 100 && ((px >> 8) & 0xFF) < 100 && (px >> 16) < 100;
  EXPECT_GT(dark, 10) << "no text painted";

  int clicks = 0;
  label->OnClick = [&](TWinLabel* sender) {
    EXPECT_EQ(sender, label.Get());
    ++clicks;
  };
  struct Case {
    const char* Name;
    bool Capture;
    TPoint Cursor;  // in the label
    int Clicks;
  };
  const Case cases[] = {
      {"without capture", false, {40, 10}, 0},
      {"with capture, inside", true, {40, 10}, 1},
      {"with capture, outside", true, {140, 10}, 0},
  };
  for (const Case& c : cases) {
    clicks = 0;
    // The test takes the capture itself; the row without it shows that a button press and release
    // alone make no click.
    if (c.Capture) p::SetCapture(h);
    TPoint screen = c.Cursor;
    // The messages carry 0 as their position, so inside or outside is decided by the cursor, which
    // is set in screen coordinates. The label is 100 wide, hence x = 140 lies outside.
    p::ClientToScreen(h, screen);
    p::SetCursorPosition(screen);
    p::SendMessage(h, p::WM_LBUTTONDOWN, p::MK_LBUTTON, 0);
    p::SendMessage(h, p::WM_LBUTTONUP, 0, 0);
    p::ReleaseCapture();
    EXPECT_EQ(clicks, c.Clicks) << c.Name;
  }
}

TEST_F(LightControls, ALabelCannotBeMadeWithoutTheStaticClass) {
  // The fixture's TearDown removes the class a second time and ignores the answer, so removing it
  // early here does not upset the cleanup.
  ASSERT_TRUE(RemoveStaticWindowClass());
  TRef<TWinLabel> label = MakeRef<TWinLabel>();
  EXPECT_THROW(label->Create(parent), EOSError);
  EXPECT_EQ(label->Handle(), nullptr);
}

TEST_F(LightControls, APanelIsAnEmptyChildOfItsOwnClass) {
  TRef<TWinPanel> panel = MakeRef<TWinPanel>();
  panel->Create(parent);
  ASSERT_NE(panel->Handle(), nullptr);
  EXPECT_EQ(p::GetClassName(panel->Handle()), u"TWinPanel");
  EXPECT_EQ(p::GetClassStyle(panel->Handle()), p::CS_DBLCLKS);
  EXPECT_EQ(p::GetParent(panel->Handle()), parent);
}

}  // namespace
}  // namespace slm::light
