// The navigation bar options dialog: the button tables, style folders and preview zoom as tables;
// the dialog in real host forms (offscreen) over a style folder made at test time (a classic bar
// drawn by ImageMagick as "Air style.zt", the shipped video bar as "Video style.zt"): its rows per
// style, the check list following the bar's buttons, the scale and hue rules and what OK stores.
// Under Xvfb and openbox the dialog of each style is photographed for review (projectoptions/).
#include "editor/app/projectoptions/SlmNavBarFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "engine/overlay/OverlayTestSupport.h"
#include "engine/overlay/ScreenDpi.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Checks the navigation bar options on three levels: the plain lookup functions, the dialog in
// offscreen forms, and the dialog in a real X11 window. Both fixtures use MakeStyleFolders, which
// writes into the current program object and so has to run after ResetProgram. A dialog test sets
// project keys, lets Run pass the open dialog to a step that changes cells and closes it, and then
// reads the project. The buttons travel as two stored lists, one for the shown and one for the
// others; the dialog joins them into one check list, and OK splits them again by the ticks.
TEST(NavBarTables, IdentifiersCaptionsFoldersAndZoom) {
  struct Case {
    const char16_t* Id;
    const char16_t* Caption;
  };
  const Case cases[] = {{u"home", u"Home"},   {u"backward", u"Back"}, {u"forward", u"Forward"}, {u"pause", u"Pause"},
                        {u"print", u"Print"}, {u"exit", u"Exit"},     {u"help", u"Help"}};
  for (const Case& c : cases) {
    EXPECT_EQ(NavButtonIdToName(c.Id), c.Caption);
    // Only home is tried in capitals; the other ids are simply looked up a second time.
    EXPECT_EQ(NavButtonIdToName(std::u16string(c.Id) == u"home" ? u"HOME" : c.Id), c.Caption) << "ids ignore case";
    EXPECT_EQ(NavButtonNameToId(c.Caption), c.Id);
  }
  EXPECT_EQ(NavButtonNameToId(u"pAUSE"), u"pause");
  // Caught by hand instead of with EXPECT_THROW, because the message has to name the unknown
  // identifier. ADD_FAILURE covers the case where nothing is thrown.
  try {
    NavButtonIdToName(u"rewind");
    ADD_FAILURE() << "an unknown identifier passed";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Can not find BtnName using BtnID \"rewind\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(NavButtonNameToId(u"Rewind"), Exception);

  EXPECT_EQ(NavStyleFolderOfTheme(u"Air style"), u"Air style.zt");
  EXPECT_EQ(NavStyleFolderOfTheme(u"Sky style"), u"Sky style.zt");
  EXPECT_EQ(NavStyleFolderOfTheme(u"Video style"), u"Video style.zt");
  // A theme name outside the table falls back to the video style instead of raising an error,
  // unlike the button lookups above.
  EXPECT_EQ(NavStyleFolderOfTheme(u"anything"), u"Video style.zt");

  struct Zoom {
    int32_t Picture, Show;
    double Scale, Expected;
  };
  // The scale is a percentage of the show's size, rounded to whole pixels before dividing by the
  // picture's size. For 1080 at 9 percent that is 97.2, so 97, and the zoom is 97/48; 1000 at 1.5
  // percent gives 15/20. A picture size of 0 answers 1, which avoids a division by zero.
  const Zoom zooms[] = {{48, 1080, 9, 97.0 / 48}, {48, 720, 10, 72.0 / 48}, {0, 1080, 9, 1}, {20, 1000, 1.5, 15.0 / 20}};
  for (const Zoom& z : zooms) EXPECT_DOUBLE_EQ(NavBarZoomFactor(z.Picture, z.Show, z.Scale), z.Expected) << z.Picture << " " << z.Show;
}

// The program's bar folder with the classic test bar as the air style and the shipped video bar.
bool MakeStyleFolders(const test::TempDir& dir) {
  const fs::path air = dir / "NavBar/Air style.zt";
  // Has to come before the recursive copy: it also creates the NavBar folder, and copying a
  // directory makes only the target itself, not its parents.
  fs::create_directories(air);
  fs::copy(std::string(SLM_SOURCE_DIR) + "/data/NavBar/Video style.zt", dir / "NavBar/Video style.zt", fs::copy_options::recursive);
  test::TempDir textures;
  // The textures are drawn into a temporary folder and copied from there. A failure is returned to
  // the callers, who assert on it.
  if (!test::WriteClassicTextures(textures)) return false;
  for (const char* name : {"cells.png", "faces.png", "play.png", "bg.png"}) fs::copy(textures / name, air / name);
  // Gives the classic bar a recommended scale of 6, different from the 9 in the scale key's path,
  // so a test can tell which of the two the edit took.
  test::WriteBytes(air / "NavBar.ini", test::WithKeys(test::ClassicBarIni(), "Common", "RecommendedScale=6\r\n"));
  GetSlmProgram()->NavBarFolder = UTF8ToWide(dir / "NavBar");
  return true;
}

// Runs the dialog offscreen on a small project that holds no navigation bar keys, so each test
// sets just the ones it is about.
class NavBarDialog : public test::DialogsTest {
 protected:
  // ImageMagick's convert is required up front because the classic bar's pictures are drawn with
  // it. The program is reset before MakeStyleFolders stores the folder in it.
  void SetUp() override {
    DialogsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    test::PrepareBarServices();
    test::ResetProgram();
    ASSERT_TRUE(MakeStyleFolders(dir));
    project = TRef<TSlmProject>::Adopt(test::LoadProjectText("[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_slidescount=0\r\n"));
    ASSERT_TRUE(project);
  }
  // The hook goes first, as it refers to the last step; the project is released before the program
  // object is cleared.
  void TearDown() override {
    RunNavBarOptionsHook = nullptr;
    project = nullptr;
    SetSlmProgram(nullptr);
    DialogsTest::TearDown();
  }
  // Shows the dialog modally with the step attached to it. The step must close the form itself, by
  // OkClick or CloseForm, or ShowModal does not return.
  void Run(const std::function<void(TSlmNavBarFrame* dialog)>& step) {
    RunNavBarOptionsHook = [&](TFormServices* host, TFormServices* owner, TSlmNavBarFrame* dialog) {
      test::TWhileOpen open(app, [&] { step(dialog); });
      host->ShowModal(owner);
    };
    ShowNavBarOptionsDialog(project.Get(), nullptr);
  }
  // Stores both button lists, each as numbered keys with a count: the first holds the buttons on
  // the bar, the second those left off it. Shown and Other read them back after the dialog.
  void Lists(const std::vector<std::u16string>& shown, const std::vector<std::u16string>& other) {
    WriteMainStringList(project.Get(), u"opt_newnavbutton", u"opt_newnavbuttons_count", shown);
    WriteMainStringList(project.Get(), u"opt_cpbutton_def", u"opt_cpbuttons_def_count", other);
  }
  std::vector<std::u16string> Shown() { return ReadMainStringList(project.Get(), u"opt_newnavbutton", u"opt_newnavbuttons_count"); }
  std::vector<std::u16string> Other() { return ReadMainStringList(project.Get(), u"opt_cpbutton_def", u"opt_cpbuttons_def_count"); }
  // Asks for the visibility of the whole line that the cell sits on, not of the cell alone.
  static bool RowShown(TSlmNavBarFrame* d, const char* path) { return d->Cell(path)->Line->IsVisible(); }
  static bool Enabled(TSlmNavBarFrame* d, const char* path) { return d->Cell(path)->Control()->IsEnabled(); }

  test::TempDir dir;
  TRef<TSlmProject> project;
};

// Opens the dialog once per style, then switches styles inside an open dialog. The rows, the
// height and the scale must come out the same way by either route.
TEST_F(NavBarDialog, EachStyleShowsItsRowsAndSwitchingResetsTheScale) {
  struct Case {
    const char16_t* Schema;
    bool Classic;
    int32_t Height;
    bool ScaleEnabled;
  };
  // The classic dialog is 100 units taller, 497 against 397, and shows four rows that the video
  // style hides. Its scale can be edited at once, while the video style keeps the edit disabled
  // and scales with the screen.
  const Case cases[] = {{u"Video style", false, 397, false}, {u"Air style", true, 497, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Schema));
    project->SetString(u"::opt_nav_schema:Video style", c.Schema);
    Run([&](TSlmNavBarFrame* dialog) {
      EXPECT_EQ(dialog->IsVideoStyle(), !c.Classic);
      for (const char* path : {"::opt_nav_offset:1.5", "::opt_cp:Bottom", "::opt_nav_hue:0", "::opt_nav_wndbottom:1"})
        EXPECT_EQ(RowShown(dialog, path), c.Classic) << path;
      EXPECT_EQ(dialog->Cell("::opt_nav_usevideoscale:0")->IsVisible(), !c.Classic);
      EXPECT_EQ(dialog->DesignHeight(), c.Height);
      EXPECT_EQ(Enabled(dialog, "::opt_nav_viewscale:9"), c.ScaleEnabled);
      EXPECT_EQ(dialog->DpiScaled(), !c.Classic) << "the video bar follows the screen's dots per inch";
      ASSERT_NE(dialog->Bar(), nullptr) << "no preview bar";
      EXPECT_TRUE(dialog->PreviewImage()->IsVisible());
      dialog->Services()->CloseForm(false);
    });
  }
  // From the video style to the air style: the scale edit takes the new bar's default.
  project->SetString(u"::opt_nav_schema:Video style", u"Video style");
  Run([&](TSlmNavBarFrame* dialog) {
    // Index 0 of the chooser is the air style, as the checks that follow show.
    dialog->Cell("::opt_nav_schema:Video style")->SetValueInt(0);
    EXPECT_FALSE(dialog->IsVideoStyle());
    EXPECT_EQ(dialog->DesignHeight(), 497);
    // The 6 is the RecommendedScale that MakeStyleFolders wrote into the bar's ini; the scale of
    // the style just left is not carried over.
    EXPECT_EQ(dialog->Cell("::opt_nav_viewscale:9")->GetValueText(), u"6");
    EXPECT_TRUE(RowShown(dialog, "::opt_nav_hue:0"));
    dialog->Services()->CloseForm(false);
  });
  EXPECT_EQ(project->GetString(u"::opt_nav_schema:Video style"), u"Video style") << "cancel stores nothing";
}

// The list holds only buttons that the bar offers: first those from the shown list with a tick,
// then those from the other list without one. Here home and help drop out, leaving Exit ticked and
// Pause clear.
TEST_F(NavBarDialog, TheCheckListFollowsTheBarsButtonsAndOkStoresBothLists) {
  project->SetString(u"::opt_nav_schema:Video style", u"Air style");
  // "home" is offered by no style here; the classic bar offers pause and exit.
  Lists({u"home", u"exit"}, {u"pause", u"help"});
  Run([&](TSlmNavBarFrame* dialog) {
    EXPECT_EQ(dialog->ItemCaptions(), (std::vector<std::u16string>{u"Exit", u"Pause"}));
    EXPECT_EQ(dialog->ItemTicks(), (std::vector<bool>{true, false}));
    dialog->SetItemTick(1, true);
    // Checked before OK, so the tick has reached the preview bar directly and not by way of the
    // project.
    EXPECT_EQ(dialog->Bar()->Selected.size(), 2u) << "the preview follows the ticks";
    dialog->OkClick();
  });
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"exit", u"pause"}));
  // Pause has moved to the shown list. Home and help, which this bar does not offer, are not
  // written back to either list.
  EXPECT_TRUE(Other().empty());
}

// Follows the cells that depend on one another: the hiding box controls the three timing edits,
// the video scale box controls the scale edit, and the hue edit feeds the preview.
TEST_F(NavBarDialog, TheVideoExitItemHueScaleAndHidingRules) {
  project->SetString(u"::opt_nav_schema:Video style", u"Video style");
  // Stored as off before opening, so the timing edits start disabled and ticking the box has
  // something to change.
  project->SetString(u"::opt_hidenavbar:1", u"0");
  Lists({u"backward", u"forward"}, {});
  Run([&](TSlmNavBarFrame* dialog) {
    for (const char* path : {"::opt_nav_hideinterval:3", "::opt_nav_fadein:200", "::opt_nav_hidefadeout:300"})
      EXPECT_FALSE(Enabled(dialog, path)) << "hiding is off: " << path;
    static_cast<TFrameCheckBox*>(dialog->Cell("::opt_hidenavbar:1")->Control())->SetChecked(true);
    EXPECT_TRUE(Enabled(dialog, "::opt_nav_fadein:200"));
    // The video bar's last item is its exit button.
    EXPECT_EQ(dialog->ItemCaptions(), (std::vector<std::u16string>{u"Back", u"Forward", u"Exit"}));
    // Neither stored list names exit, yet the item is there and ticked. For the video bar its
    // state comes from opt_nav_videoexit, which the project does not hold yet.
    EXPECT_EQ(dialog->ItemTicks().back(), true);
    // Item 2 is Exit, behind Back and Forward. Clearing it must show up after OK both in its own
    // key and in the list of other buttons.
    dialog->SetItemTick(2, false);
    // The use-video-scale box enables the scale edit and ends the screen scaling.
    static_cast<TFrameCheckBox*>(dialog->Cell("::opt_nav_usevideoscale:0")->Control())->SetChecked(true);
    // In the video style this edit is disabled until the box is ticked. A scale chosen by hand and
    // the scaling by the screen's resolution exclude each other.
    EXPECT_TRUE(Enabled(dialog, "::opt_nav_viewscale:9"));
    EXPECT_FALSE(dialog->DpiScaled());
    dialog->OkClick();
  });
  EXPECT_EQ(project->GetString(u"::opt_nav_videoexit:1"), u"0");
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"backward", u"forward"}));
  EXPECT_EQ(Other(), std::vector<std::u16string>{u"exit"});

  project->SetString(u"::opt_nav_schema:Video style", u"Air style");
  Run([&](TSlmNavBarFrame* dialog) {
    // The text is set on the edit itself, and the preview is read straight afterwards without OK.
    // Text that cannot be read as a number must not raise an error while the user is typing.
    static_cast<TFrameEdit*>(dialog->Cell("::opt_nav_hue:0")->Control())->SetText(u"abc");
    EXPECT_EQ(dialog->Bar()->Hue, 0) << "a hue that is no number previews as 0";
    static_cast<TFrameEdit*>(dialog->Cell("::opt_nav_hue:0")->Control())->SetText(u"40");
    EXPECT_EQ(dialog->Bar()->Hue, 40);
    dialog->Services()->CloseForm(false);
  });
}

// --- in a real window ---------------------------------------------------------------------------------

class NavBarDialogInX11 : public test::ControlsInXWindowTest {
 protected:
  // Drops the hook and the project first, then stops the windows before the host forms are
  // finalised, in reverse of how the test installs them. The program object is cleared last, ahead
  // of the base class.
  void TearDown() override {
    RunNavBarOptionsHook = nullptr;
    project = nullptr;
    session.StopWindows();
    FinalizeVclHostForms();
    SetSlmProgram(nullptr);
    test::ControlsInXWindowTest::TearDown();
  }
  TRef<TSlmProject> project;
  test::TempDir dir;
};

// Shows each style's dialog on a real screen with a window manager and writes a picture of it.
// Nothing is compared: the test fails only if the dialog does not appear or cannot be captured.
TEST_F(NavBarDialogInX11, EveryStyleShowsItsRowsButtonsAndPreview) {
  if (test::RunInXSessions({"openbox"})) return;
  test::PrepareBarServices();
  test::ResetProgram();
  ASSERT_TRUE(MakeStyleFolders(dir));
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  // Makes the dialog's host a TVclForm with a window handle of its own, which the cast inside the
  // hook depends on.
  InstallVclHostForms();
  project = TRef<TSlmProject>::Adopt(test::LoadProjectText("[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_slidescount=0\r\n"));
  ASSERT_TRUE(project);
  // Four buttons are shown and one is left off, so the lists have both kinds of entry to offer.
  WriteMainStringList(project.Get(), u"opt_newnavbutton", u"opt_newnavbuttons_count", {u"backward", u"forward", u"pause", u"exit"});
  WriteMainStringList(project.Get(), u"opt_cpbutton_def", u"opt_cpbuttons_def_count", {u"help"});
  for (const char16_t* style : {u"Video style", u"Air style"}) {
    SCOPED_TRACE(WideToUTF8(style));
    project->SetString(u"::opt_nav_schema:Video style", style);
    // Problems are collected as text and checked after the modal run. That way the step goes on to
    // CloseForm even when something went wrong, and ShowModal can return.
    std::string failure;
    RunNavBarOptionsHook = [&](TFormServices* host, TFormServices* owner, TSlmNavBarFrame* dialog) {
      test::TWhileOpen open(app, [&] {
        const HWND window = static_cast<TVclForm*>(host->GetForm())->Handle();
        if (!PumpUntil([&] { return session.Host()->Presents() > 0; })) failure = "the dialog never showed";
        // The rectangle is widened by 4 pixels at the sides and the bottom and by 28 at the top,
        // then cut to the 1024x768 screen. A window whose top is at 10 would give -18, which
        // becomes 0.
        TRect bounds;
        platform::GetWindowRect(window, bounds);
        // The window manager's frame too, within the screen.
        bounds = TRect{std::max(0, bounds.Left - 4), std::max(0, bounds.Top - 28), std::min(1024, bounds.Right + 4),
                       std::min(768, bounds.Bottom + 4)};
        // Filled by the condition below, which retries until the picture has pixels. The file name
        // takes the first three letters of the style, giving navbar-Vid.png and navbar-Air.png, so
        // the two runs do not overwrite each other.
        test::Picture shot;
        if (!PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); }))
          failure = "xwd failed for " + std::to_string(bounds.Left) + "," + std::to_string(bounds.Top) + " - " +
                    std::to_string(bounds.Right) + "," + std::to_string(bounds.Bottom);
        else test::WritePng(test::ActualPicturePath("projectoptions", "navbar-" + WideToUTF8(style).substr(0, 3) + ".png"), shot);
        dialog->Services()->CloseForm(false);
      });
      host->ShowModal(owner);
    };
    ShowNavBarOptionsDialog(project.Get(), nullptr);
    EXPECT_EQ(failure, "");
  }
}

}  // namespace
}  // namespace slm
