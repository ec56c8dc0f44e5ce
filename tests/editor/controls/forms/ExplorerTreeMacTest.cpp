/*
 * Checks how a form's place, size and state are saved to the settings and restored on a desktop
 * whose monitors may have changed. The first tests cover the geometry: which monitor a point
 * belongs to, and whether enough of a rectangle shows on one. The later ones run LoadFormPlacement
 * and SaveFormPlacement on forms with no window behind them. Monitors come from a fake table, and
 * settings pass through the global IniBridge, which the last test takes away on purpose.
 */
#include "editor/controls/forms/ExplorerTreeMac.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/controls/forms/PlacementTestSupport.h"
#include "render/device/FakeDesktop.h"
#include "support/ToolTestSupport.h"
#include "toolkit/forms/NoWindowController.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

// Lets a failed comparison print the four edges. It stands outside the unnamed namespace because
// gtest looks the operator up in the namespace of TRect.
inline std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

using platform::TDisplayInfo;

using test::kOneMonitor;
using test::kTwoMonitors;

// Forms are designed at (100, 100) with 400 x 300 pixels.
constexpr TRect kDesigned{100, 100, 500, 400};

// Passed to the form as its controller factory: the form starts at kDesigned and no real window is
// made.
TFormController* NoWindow(TKvForm* form) { return New<test::TNoWindowController>(form, kDesigned, TRect{4, 23, 4, 4}); }

// The border style decides what is restored: a sizeable border takes the stored size and state, a
// dialog border the place alone.
TRef<TKvForm> MakeForm(uint8_t border) {
  TRef<TKvForm> form = MakeRef<TKvForm>(&NoWindow);
  form->SetBorderStyle(border);
  return form;
}

// Takes a size where TRect takes edges: Rect(1520, 300, 400, 300) is {1520, 300, 1920, 600}.
TRect Rect(int32_t left, int32_t top, int32_t width, int32_t height) { return TRect{left, top, left + width, top + height}; }

using TStored = std::vector<std::pair<const char*, int32_t>>;

TEST(FormPlacement, MonitorIndexAtTakesTheMonitorHoldingThePointElseTheNearestCentre) {
  // Two monitors side by side with a gap: centres (50, 50) and (250, 50).
  const std::vector<TDisplayInfo> apart = {{{0, 0, 100, 100}, {0, 0, 100, 100}, 60},
                                           {{200, 0, 300, 100}, {200, 0, 300, 100}, 60}};
  struct Case {
    const char* Name;
    std::vector<TDisplayInfo> Desktop;
    TPoint Point;
    int32_t Index;
  };
  // Right and bottom edges lie outside a monitor, so x = 1919 is the first's and 1920 the
  // second's. Point (1920, 2000) is 960 across and 1460 down from the centre (960, 540), but 640
  // and 1488 from (2560, 512), so the second is nearer. At (150, 500) both centres are equally far
  // and the lower index wins; at (151, 50) the distances are 101 and 99.
  const Case cases[] = {
      {"inside the first", kTwoMonitors, {100, 100}, 0},
      {"the first's last pixel", kTwoMonitors, {1919, 1079}, 0},
      {"the second's left edge", kTwoMonitors, {1920, 500}, 1},
      {"left of every monitor", kTwoMonitors, {-500, 300}, 0},
      {"far right", kTwoMonitors, {5000, 0}, 1},
      {"below both, nearer the second's centre", kTwoMonitors, {1920, 2000}, 1},
      {"in the gap, as near to both", apart, {150, 500}, 0},
      {"in the gap, nearer the second", apart, {151, 50}, 1},
      {"no monitors", {}, {10, 10}, 0},
  };
  for (const Case& c : cases) {
    test::TMonitorTable desktop(c.Desktop);
    EXPECT_EQ(MonitorIndexAt(c.Point), c.Index) << c.Name;
  }
  test::TMonitorTable desktop(kTwoMonitors);
  TRect work;
  WorkAreaAt(TPoint{5000, 0}, work);
  EXPECT_EQ(work, (TRect{1920, 0, 3200, 1000}));
  WorkAreaAt(TPoint{-10, -10}, work);
  EXPECT_EQ(work, (TRect{0, 0, 1920, 1040}));
}

TEST(FormPlacement, ARectangleIsOnAMonitorWhenItSharesMoreThan50By20PixelsOfItsWorkArea) {
  test::TMonitorTable desktop(kOneMonitor);
  struct Case {
    const char* Name;
    int32_t Left, Top, Width, Height, Monitor;
    bool On;
  };
  // Both limits are strict and measured against the work area. Left 1869 leaves 1920 - 1869 = 51
  // pixels and top 1019 leaves 1040 - 1019 = 21, which is enough; one pixel further leaves 50 or
  // 20, which is not. On the left the width counts: -349 + 400 = 51.
  const Case cases[] = {
      {"inside", 100, 100, 400, 300, 0, true},
      {"40 pixels inside on the right", 1880, 300, 400, 300, 0, false},
      {"51 x 21 pixels inside at the bottom right", 1869, 1019, 400, 300, 0, true},
      {"50 pixels across", 1870, 1019, 400, 300, 0, false},
      {"20 pixels down (the panel is no work area)", 1869, 1020, 400, 300, 0, false},
      {"51 pixels inside on the left", -349, 300, 400, 300, 0, true},
      {"21 pixels inside at the top", 300, -279, 400, 300, 0, true},
      {"a monitor that does not exist", 100, 100, 400, 300, 1, false},
      {"a negative monitor", 100, 100, 400, 300, -1, false},
  };
  // The monitor comes before the height in this call; both are integers, so swapping them would
  // still compile.
  for (const Case& c : cases) EXPECT_EQ(IsRectOnMonitor(c.Left, c.Top, c.Width, c.Monitor, c.Height), c.On) << c.Name;
}

TEST(FormPlacement, LoadingPlacesTheFormAsStoredAndOnAVisibleMonitor) {
  test::TMonitorTable desktop(kOneMonitor);
  struct Case {
    const char* Name;
    uint8_t Border;
    uint8_t DefaultState;
    bool Centre;
    TStored Stored;
    TRect Bounds;
    uint8_t State;
  };
  // Centring a 400 x 300 form gives left (1920 - 400) / 2 = 760. Top is (1080 - 300) / 2 = 390 for
  // a dialog, on the whole screen, and (1040 - 300) / 2 = 370 for a sizeable form, on the work
  // area. A stored place that shows too little is moved just far enough to bring the form fully
  // inside: left 5000 becomes 1920 - 400 = 1520, top 1030 becomes 1040 - 300 = 740, and the other
  // axis stays.
  const Case cases[] = {
      {"first start of a dialog: centred on the primary screen", kFormBorderDialog, 0, true, {},
       Rect(760, 390, 400, 300), kWindowNormal},
      {"first start of the main window: maximised, centred on the work area", kFormBorderSizeable, 2, true, {},
       Rect(760, 370, 400, 300), kWindowMaximized},
      {"first start without centring: moved onto the monitor", kFormBorderDialog, 0, false, {},
       Rect(0, 0, 400, 300), kWindowNormal},
      {"stored at Left 5000 on a 1920 x 1040 work area", kFormBorderSizeable, 0, true,
       {{"WindowState", 0}, {"Left", 5000}, {"Top", 300}, {"Width", 400}, {"Height", 300}}, Rect(1520, 300, 400, 300),
       kWindowNormal},
      {"stored size and place", kFormBorderSizeable, 0, true,
       {{"WindowState", 0}, {"Left", 200}, {"Top", 150}, {"Width", 640}, {"Height", 480}}, Rect(200, 150, 640, 480),
       kWindowNormal},
      {"a sizeable tool window takes its size", kFormBorderSizeToolWin, 0, true,
       {{"Left", 200}, {"Top", 150}, {"Width", 640}, {"Height", 480}}, Rect(200, 150, 640, 480), kWindowNormal},
      {"40 pixels inside on the right", kFormBorderSizeable, 0, true,
       {{"Left", 1880}, {"Top", 300}, {"Width", 400}, {"Height", 300}}, Rect(1520, 300, 400, 300), kWindowNormal},
      {"40 pixels inside on the left", kFormBorderSizeable, 0, true,
       {{"Left", -360}, {"Top", 300}, {"Width", 400}, {"Height", 300}}, Rect(0, 300, 400, 300), kWindowNormal},
      {"10 pixels inside at the top", kFormBorderSizeable, 0, true,
       {{"Left", 300}, {"Top", -290}, {"Width", 400}, {"Height", 300}}, Rect(300, 0, 400, 300), kWindowNormal},
      {"10 pixels inside the work area at the bottom", kFormBorderSizeable, 0, true,
       {{"Left", 300}, {"Top", 1030}, {"Width", 400}, {"Height", 300}}, Rect(300, 740, 400, 300), kWindowNormal},
      {"51 x 21 pixels inside stays", kFormBorderSizeable, 0, true,
       {{"Left", 1869}, {"Top", 1019}, {"Width", 400}, {"Height", 300}}, Rect(1869, 1019, 400, 300), kWindowNormal},
      {"a dialog keeps its designed size", kFormBorderDialog, 0, true,
       {{"Left", 200}, {"Top", 150}, {"Width", 800}, {"Height", 600}}, Rect(200, 150, 400, 300), kWindowNormal},
      {"a dialog keeps its own state", kFormBorderDialog, 0, true, {{"WindowState", 2}, {"Left", 200}, {"Top", 150}},
       Rect(200, 150, 400, 300), kWindowNormal},
      {"a stored minimised state opens normal", kFormBorderSizeable, 0, true,
       {{"WindowState", 1}, {"Left", 200}, {"Top", 150}}, Rect(200, 150, 400, 300), kWindowNormal},
      {"a state out of range takes the default", kFormBorderSizeable, 0, true,
       {{"WindowState", 7}, {"Left", 200}, {"Top", 150}}, Rect(200, 150, 400, 300), kWindowNormal},
      {"a size no window has keeps the designed one", kFormBorderSizeable, 0, true,
       {{"Left", 200}, {"Top", 150}, {"Width", -5}, {"Height", 0}}, Rect(200, 150, 400, 300), kWindowNormal},
      {"a maximised window on a monitor that is gone opens on monitor 0", kFormBorderSizeable, 0, true,
       {{"WindowState", 2}, {"Monitor", 3}, {"Left", 2000}, {"Top", 100}}, Rect(760, 370, 400, 300),
       kWindowMaximized},
  };
  for (const Case& c : cases) {
    // A new document for each row, so keys stored by one row cannot reach the next. The values go
    // straight into the document that the bridge reads; no file is written.
    test::TIniSettingsFile settings;
    for (const auto& [key, value] : c.Stored) settings.Set("Placed", key, value);
    TRef<TKvForm> form = MakeForm(c.Border);
    LoadFormPlacement("Placed", form.Get(), c.DefaultState, c.Centre);
    // A maximised form still reports its normal bounds here, as no window system enlarges it, so
    // the maximised rows check the centred place too.
    EXPECT_EQ(form->Bounds(), c.Bounds) << c.Name;
    EXPECT_EQ(form->WindowState(), c.State) << c.Name;
  }
}

TEST(FormPlacement, APlacementSavedToTheSettingsFileComesBackAtTheNextStart) {
  test::TMonitorTable desktop(kOneMonitor);
  struct Case {
    const char* Name;
    uint8_t Border;
    TRect Bounds;
    const char* Width;  // as the file holds it
  };
  const Case cases[] = {
      {"sizeable", kFormBorderSizeable, Rect(210, 160, 640, 480), "640"},
      {"dialog: no size is stored", kFormBorderDialog, Rect(210, 160, 400, 300), "<none>"},
  };
  for (const Case& c : cases) {
    test::TIniSettingsFile settings;
    {
      TRef<TKvForm> form = MakeForm(c.Border);
      form->SetBounds(c.Bounds);
      SaveFormPlacement("Placed", form.Get());
    }
    ASSERT_TRUE(settings.Save()) << c.Name;
    ASSERT_TRUE(settings.Reopen()) << c.Name;
    EXPECT_EQ(settings.Get("Placed", "WindowState"), "0") << c.Name;
    EXPECT_EQ(settings.Get("Placed", "Left"), "210") << c.Name;
    EXPECT_EQ(settings.Get("Placed", "Top"), "160") << c.Name;
    EXPECT_EQ(settings.Get("Placed", "Width"), c.Width) << c.Name;
    EXPECT_EQ(settings.Get("Placed", "Height"), c.Border == kFormBorderDialog ? "<none>" : "480") << c.Name;
    // The monitor is stored for maximised and minimised windows; a normal one is found by its
    // place.
    EXPECT_EQ(settings.Get("Placed", "Monitor"), "<none>") << c.Name;
    TRef<TKvForm> next = MakeForm(c.Border);
    LoadFormPlacement("Placed", next.Get(), kWindowNormal, true);
    EXPECT_EQ(next->Bounds(), c.Bounds) << c.Name;
    EXPECT_EQ(next->WindowState(), kWindowNormal) << c.Name;
  }
}

TEST(FormPlacement, SettingsFilesWrittenHereReadAsPlainIniFiles) {
  SLM_REQUIRE(test::OnPath("python3"), "python3 missing");
  test::TMonitorTable desktop(kOneMonitor);
  test::TIniSettingsFile settings;
  TRef<TKvForm> form = MakeForm(kFormBorderSizeable);
  form->SetBounds(Rect(-8, 12, 640, 480));
  SaveFormPlacement("MainForm", form.Get());
  ASSERT_TRUE(settings.Save());
  bool ok = false;
  // An independent parser reads the file. Setting optionxform to str keeps the case of the keys,
  // which configparser would otherwise lower; utf-8-sig accepts a file with or without a byte
  // order mark; sorting makes the order in the file irrelevant.
  const std::string read = test::RunOutput(
      {"python3", "-c",
       "import configparser, sys\n"
       "c = configparser.ConfigParser()\n"
       "c.optionxform = str\n"
       "c.read(sys.argv[1], encoding='utf-8-sig')\n"
       "print(' '.join(k + '=' + v for k, v in sorted(c['MainForm'].items())))",
       settings.Path()},
      &ok);
  ASSERT_TRUE(ok) << read;
  EXPECT_EQ(read, "Height=480 Left=-8 Top=12 Width=640 WindowState=0");
}

TEST(FormPlacement, AMaximisedWindowComesBackOnItsMonitorOrOnMonitor0WhenThatIsGone) {
  test::TMonitorTable desktop(kTwoMonitors);
  test::TIniSettingsFile settings;
  {
    // Used normal on the first monitor, then maximised on the second one and closed there.
    TRef<TKvForm> form = MakeForm(kFormBorderSizeable);
    form->SetBounds(Rect(200, 150, 640, 480));
    SaveFormPlacement("MainForm", form.Get());
    form->SetWindowState(kWindowMaximized);
    // Set by hand, as there is no window to be enlarged. The centre (2560, 500) lies on the second
    // monitor, hence the stored index 1.
    form->SetBounds(TRect{1920, 0, 3200, 1000});
    // With the form maximised, this save writes state and monitor and leaves the place and size of
    // the first save alone; otherwise the full work area would replace the normal bounds.
    SaveFormPlacement("MainForm", form.Get());
  }
  ASSERT_TRUE(settings.Save());
  ASSERT_TRUE(settings.Reopen());
  EXPECT_EQ(settings.Get("MainForm", "WindowState"), "2");
  EXPECT_EQ(settings.Get("MainForm", "Monitor"), "1");
  // The last normal place stays for the next start.
  EXPECT_EQ(settings.Get("MainForm", "Left"), "200");
  EXPECT_EQ(settings.Get("MainForm", "Width"), "640");

  TRef<TKvForm> again = MakeForm(kFormBorderSizeable);
  LoadFormPlacement("MainForm", again.Get(), kWindowMaximized, true);
  EXPECT_EQ(again->WindowState(), kWindowMaximized);
  // The stored size is centred in the second work area, 1280 x 1000: 1920 + (1280 - 640) / 2 =
  // 2240 and (1000 - 480) / 2 = 260.
  EXPECT_EQ(again->Bounds(), Rect(2240, 260, 640, 480)) << "not centred on the second monitor's work area";

  // The second monitor goes away while the settings still name index 1. Loading falls back to
  // monitor 0: (1920 - 640) / 2 = 640 and (1040 - 480) / 2 = 280.
  test::TMonitorTable::Set(kOneMonitor);
  TRef<TKvForm> alone = MakeForm(kFormBorderSizeable);
  LoadFormPlacement("MainForm", alone.Get(), kWindowMaximized, true);
  EXPECT_EQ(alone->WindowState(), kWindowMaximized);
  EXPECT_EQ(alone->Bounds(), Rect(640, 280, 640, 480)) << "not centred on monitor 0's work area";
}

TEST(FormPlacement, AMinimisedWindowStoresItsMonitorNotItsPlace) {
  test::TMonitorTable desktop(kTwoMonitors);
  test::TIniSettingsFile settings;
  TRef<TKvForm> form = MakeForm(kFormBorderSizeable);
  // The centre (2200, 250) is on the second monitor. No normal state was saved before, so Left is
  // absent below.
  form->SetBounds(Rect(2000, 100, 400, 300));
  form->SetWindowState(kWindowMinimized);
  SaveFormPlacement("Placed", form.Get());
  EXPECT_EQ(settings.Get("Placed", "WindowState"), "1");
  EXPECT_EQ(settings.Get("Placed", "Monitor"), "1");
  EXPECT_EQ(settings.Get("Placed", "Left"), "<none>");
  // A centre on no monitor counts as monitor 0.
  form->SetBounds(Rect(-5000, 100, 400, 300));
  SaveFormPlacement("Placed", form.Get());
  EXPECT_EQ(settings.Get("Placed", "Monitor"), "0");
}

TEST(FormPlacement, FailingSettingsLeaveTheFormAsItWasAndCloseTheSettings) {
  test::TMonitorTable desktop(kOneMonitor);
  test::TIniSettingsFile settings;
  int32_t begins = 0, ends = 0;
  TIniBridge& bridge = settings.Bridge();
  bridge.Begin = [](void* count) { ++*static_cast<int32_t*>(count); };
  bridge.BeginData = &begins;
  bridge.End = [](void* count) { ++*static_cast<int32_t*>(count); };
  bridge.EndData = &ends;
  bridge.Read = [](void*, const std::string&, const std::string&, std::string&, const std::string&) {
    throw std::runtime_error("the settings cannot be read");
  };
  bridge.Write = [](void*, const std::string&, const std::string&, const std::string&) {
    throw std::runtime_error("the settings cannot be written");
  };
  TRef<TKvForm> form = MakeForm(kFormBorderSizeable);
  // Once a read has failed, neither the maximised default nor the centring is applied: the form
  // keeps its designed bounds and state, and the exception stays inside the call.
  EXPECT_NO_THROW(LoadFormPlacement("Placed", form.Get(), kWindowMaximized, true));
  EXPECT_EQ(form->Bounds(), kDesigned);
  EXPECT_EQ(form->WindowState(), kWindowNormal);
  EXPECT_NO_THROW(SaveFormPlacement("Placed", form.Get()));
  // One Begin for the load and one for the save, and as many Ends although an exception cut both
  // short: the settings are closed on the failing path too.
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
}

TEST(FormPlacement, WithoutTheProgramsSettingsAFormStillOpensCentred) {
  test::TMonitorTable desktop(kOneMonitor);
  // The global bridge is taken away for this test and put back at the end. Loading then works as
  // if nothing were stored, so the dialog is centred.
  TIniBridgeColor* previous = std::exchange(IniBridge, nullptr);
  TRef<TKvForm> form = MakeForm(kFormBorderDialog);
  LoadFormPlacement("Placed", form.Get(), kWindowNormal, true);
  EXPECT_EQ(form->Bounds(), Rect(760, 390, 400, 300));
  EXPECT_NO_THROW(SaveFormPlacement("Placed", form.Get()));
  IniBridge = previous;
}

}  // namespace
}  // namespace slm
