// Tool bars in a real X11 window under openbox, built by the store from the shipped item
// definitions (data/toolbarconf.ini, icons from data/Toolbar) and a layout: clicks by xdotool on a
// speed button and on the publish button reach the bars' item-click handler, and the publish
// button lights up under the pointer. The picture goes to the build tree
// (editor_timeline/toolbars.png) for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/ToolbarTestSupport.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "slide/files/SlideImagingServices.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvFramePopup.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

// Builds four tool and status bars from the shipped definitions inside a real X11 window and
// drives them with an actual pointer. Build() opens the form, lays out two panels, joins helper,
// store and bars, loads the layouts and only then shows the form, so a test must have started its
// session and window manager first. Clicks travel from ClickAt() through the X server to the bars'
// handlers, which fill `clicked` or the recorder. As that takes time, the tests pump messages
// until the result appears instead of checking at once.
class ToolbarsInX11Window : public test::HostFormInXWindowTest {
 protected:
  // The form stops while store, helper and recorder still exist, so nothing on it outlives what it
  // may call. The store goes before the helper because its ItemFactory was taken from the helper.
  void TearDown() override {
    StopHostForm();
    store = nullptr;
    helper = nullptr;
    recorder = nullptr;
    // Stays null in a test that left the hook alone, and the hook is then not touched.
    if (previousFolders) CreateUserFolderListHook = previousFolders;
    // The globals are raw pointers that own nothing. They are nulled before folderLists drops its
    // references, or FakeFolderList() could hand out freed lists.
    for (auto*& list : test::gFolderLists) list = nullptr;
    folderLists.clear();
    test::HostFormInXWindowTest::TearDown();
  }
  // Uses fatal assertions, which leave only this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void Build() {
    test::ResetProgram();
    ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill tool bars", TRect{60, 60, 960, 240}));
    // The OR forces the top byte to FF, the same opaque form as the literal colour of the status
    // panel.
    top = test::AddPanel(root, TRect{0, 0, 900, 54}, root->GetStyles()->FaceColor | 0xFF000000u);
    status = test::AddPanel(root, TRect{0, 154, 900, 180}, 0xFFEDEDF1u);
    auto conf = MakeRef<TIniFile>();
    ASSERT_TRUE(conf->LoadFromFile(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/toolbarconf.ini")));
    TIniSection* definitions = conf->FindSection(u"Settings");
    helper = MakeRef<TToolControlHelper>(definitions);
    store = MakeRef<TToolBarStore>(definitions);
    // Has to be set before the first LoadToolBar(), which gets the creators of its items from it.
    store->ItemFactory = helper->Factory();
    const struct {
      const char16_t* Name;
      TFrameControl* Host;
      uint8_t Align;
      int32_t Kind;
    } bars[] = {{u"top-left", top, kToolAlignLeft, kToolBarKind},
                {u"top-right", top, kToolAlignRight, kToolBarKind},
                {u"statusbar-left", status, kToolAlignLeft, kStatusBarKind},
                {u"statusbar-right", status, kToolAlignRight, kStatusBarKind}};
    for (const auto& b : bars) {
      TToolBarHelper* bar = store->AddToolBar(b.Name, b.Host, b.Align, b.Kind);
      bar->SetMargins(TRect{5, 2, 5, 2});
      if (b.Kind == kToolBarKind)
        bar->OnItemClick = [this](TToolBarHelper* toolbar, int32_t index) {
          // The name is recorded, not the index, as separators count as items too: undo stands at
          // index 4 here.
          clicked.push_back(WideToUTF8(toolbar->GetItemName(index)));
        };
    }
    auto layout = MakeRef<TIniFile>();
    const std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> items = {
        {u"top-left",
         {u"newproject,1", u"openproject,1", u"saveproject,1", u"separator,1", u"undo,1", u"redo,1", u"separator,1",
          u"preview,1", u"previewslide,1", u"fullscreen,0"}},
        {u"top-right", {u"textcomment,1", u"spacer,1", u"publish,1"}},
        {u"statusbar-left", {u"slidelabelinbar,1", u"slideduration,1", u"fullslideduration,1"}},
        {u"statusbar-right", {u"mediasize,1", u"mediafilename,1"}},
    };
    for (const auto& [bar, values] : items) {
      // Keys count from 1 without a gap, because loading stops at the first number that is
      // missing.
      for (size_t i = 0; i < values.size(); ++i)
        layout->WriteString(bar, u"item" + UTF8ToWide(std::to_string(i + 1)), values[i]);
      store->LoadToolBar(bar, layout->FindSection(bar), u"item");
    }
    // Captions, texts and states are set by item name and names not on a bar are ignored, so this
    // must follow the loading of the layouts.
    store->SetItemCaption(u"slidelabelinbar", u"Slide 2 of 5");
    store->SetItemCaption(u"slideduration", u"Duration: 5.0 s");
    store->SetItemCaption(u"fullslideduration", u"Full duration: 6.5 s");
    store->SetItemCaption(u"mediasize", u"1920 x 1080");
    store->SetItemCaption(u"mediafilename", u"holiday.jpg");
    store->SetCommentText(u"textcomment", u"Sunset");
    store->SetItemEnabled(u"redo", false);
    ASSERT_NO_FATAL_FAILURE(ShowHostForm());
  }
  // Aims at the middle of the control in screen coordinates. False means that the pointer or the
  // click command failed; true means only that the click was sent, so the caller still has to pump
  // for its effect.
  bool ClickAt(TFrameControl* control) {
    return test::MovePointerTo(app, ScreenOf(control, control->Width() / 2, control->Height() / 2)) &&
           test::Xdo({"click", "1"});
  }

  TRef<TToolControlHelper> helper;
  TRef<TToolBarStore> store;
  test::TTestPanel* top = nullptr;
  test::TTestPanel* status = nullptr;
  std::vector<std::string> clicked;
  // The hook that was in place before the drive test swapped in its own, kept for TearDown.
  TCreateUserFolderList previousFolders = nullptr;
  // Holds the references that keep the lists in gFolderLists alive.
  std::vector<TRef<test::TFakeFolderList>> folderLists;
  TRef<test::TEventRecorder> recorder;
};

TEST_F(ToolbarsInX11Window, ClicksOnItemsReachTheBarsAndThePublishButtonLightsUp) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(Build());
  TToolBarHelper* left = store->FindToolBar(u"top-left");
  TToolBarHelper* right = store->FindToolBar(u"top-right");
  // The layout names ten entries, but "fullscreen,0" is hidden; the two separators are counted.
  ASSERT_EQ(left->GetItemCount(), 9);
  ASSERT_EQ(right->GetItemCount(), 3);
  auto* publish = dynamic_cast<TFramePublishButton*>(store->FindItem(u"publish"));
  ASSERT_NE(publish, nullptr);
  // The publish button ignores the margins of 5 and 2: it ends 1 pixel from the panel's right edge
  // and is the panel's 54 pixels less 1 high.
  EXPECT_EQ(test::BoundsOf(publish).Right, 900 - 1);
  EXPECT_EQ(publish->Height(), 53);

  ASSERT_TRUE(ClickAt(store->FindItem(u"undo")));
  ASSERT_TRUE(PumpUntil([&] { return !clicked.empty(); })) << "the click never reached the bar";
  EXPECT_EQ(clicked, std::vector<std::string>{"undo"});
  // A disabled item takes no click.
  ASSERT_TRUE(ClickAt(store->FindItem(u"redo")));
  // There is no event to wait for when nothing should happen, so the queue is given time to
  // deliver a wrong click before the count is checked.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(clicked.size(), 1u);

  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(publish, 20, 20)));
  ASSERT_TRUE(PumpUntil([&] { return publish->State() == kPublishHot; })) << "the publish button never lit up";
  // The screen shows the hot skin: a pixel of its strip below the caption.
  T9PatchList hot;
  // The expected skin is rendered apart at the button's own size, so that a pixel of it can be
  // compared with the same pixel on the screen.
  LoadPublishButtonSkin(kPublishHot, hot);
  TRef<TImage> skin = TRef<TImage>::Adopt(RenderNinePatchList(publish->Width(), publish->Height(), hot));
  ClearNinePatchList(hot);
  const TPoint probe{4, publish->Height() - 3};
  const TRect whole = test::ScreenRectOf(root);
  const TPoint at = ScreenOf(publish, probe.X, probe.Y);
  test::Picture shot;
  // The state turns hot before the new picture is on the screen, hence the repeated captures. The
  // last one stays in `shot` for the PNG.
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(whole);
    if (shot.Pixels.empty()) return false;
    // Screen coordinates less the form's corner give row and column. In a picture 900 wide with a
    // button 100 wide at x 799, the probe is at column 803, row 50, which is index 50 * 900 + 803
    // = 45803.
    const uint32_t pixel = shot.Pixels[static_cast<size_t>((at.Y - whole.Top) * shot.Width + at.X - whole.Left)];
    return test::NearColour(pixel, test::ImagePixel(skin.Get(), probe.X, probe.Y));
  })) << "the hot skin never reached the screen";
  test::WritePng(test::ActualPicturePath("editor_timeline", "toolbars.png"), shot);
  // The pointer still rests on the button, so no move is needed. The count then reaches 2: undo
  // and publish, with nothing from redo.
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return clicked.size() == 2; })) << "the publish click never reached the bar";
  EXPECT_EQ(clicked.back(), "publish");
}

TEST_F(ToolbarsInX11Window, TheDriveChooserOpensItsMenuAndAPickedFolderReachesTheBar) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  // The menu's shadow is drawn by the slide imaging services, as in the editor (this process is
  // the X session's own).
  InstallSlideImagingServices();
  // Swapped before Build(), so the fake lists are in place before any bar or drive button exists.
  previousFolders = CreateUserFolderListHook.exchange(&test::FakeFolderList);
  const std::u16string icon = UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/Toolbar/Open.png");
  // All three lists exist, but the links list at index 1 stays empty.
  for (auto*& list : test::gFolderLists) {
    folderLists.push_back(MakeRef<test::TFakeFolderList>());
    list = folderLists.back().Get();
  }
  test::gFolderLists[0]->Add(u"File System", u"/", icon);
  test::gFolderLists[0]->Add(u"USB Disk", u"/media/usb", icon);
  test::gFolderLists[2]->Add(u"Pictures", u"/home/u/Pictures", icon);
  ASSERT_NO_FATAL_FAILURE(Build());
  TToolBarHelper* left = store->FindToolBar(u"top-left");
  auto layout = MakeRef<TIniFile>();
  layout->WriteString(u"top-left", u"item1", u"newproject,1");
  layout->WriteString(u"top-left", u"item2", u"drive,1");
  // Build()'s layout has no drive item, so the bar is rebuilt in the open window with just these
  // two items.
  store->LoadToolBar(u"top-left", layout->FindSection(u"top-left"), u"item");
  TFrameControl* drive = store->FindItem(u"drive");
  ASSERT_NE(drive, nullptr);
  auto* chooser = drive->FindTag<TDriveBtnHelper>();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->ShownRow(), 1);
  recorder = MakeRef<test::TEventRecorder>();
  // Listens on the bar and not on the button, so the check covers the bar passing the choice on,
  // with the button as its sender.
  left->Events()->AddHandler(kCtlChange, recorder.Get());

  ASSERT_TRUE(ClickAt(drive));
  TComboHelper* combo = chooser->Combo();
  // The popup pointer is tested first, as the menu may not exist yet. Three folders were added but
  // the list has 4 rows, with Pictures last at index 3.
  ASSERT_TRUE(PumpUntil([&] { return combo->Popup && combo->Popup->IsOpen() && combo->Popup->List()->Count() == 4; }))
      << "the menu never opened";
  TFrameListItem* pictures = combo->Popup->List()->GetItem(3);
  ASSERT_NE(pictures, nullptr);
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(pictures))));
  const TRect form = test::ScreenRectOf(root);
  const TRect menu = test::ScreenRectOf(combo->Popup->List());
  // Covers form and menu, with 10 pixels more to the right of and below the menu for its shadow.
  const TRect area{form.Left, form.Top, std::max(form.Right, menu.Right + 10), std::max(form.Bottom, menu.Bottom + 10)};
  // Two pictures alike in a row: the screen has settled.
  test::Picture shot;
  // `shot` starts empty and an empty capture never counts, so at least two rounds are needed.
  ASSERT_TRUE(PumpUntil([&] {
    test::Picture next = test::ScreenPicture(area);
    const bool settled = !next.Pixels.empty() && next.Pixels == shot.Pixels;
    shot = std::move(next);
    return settled;
  }));
  test::WritePng(test::ActualPicturePath("editor_timeline", "toolbar_drive_menu.png"), shot);
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !recorder->Codes.empty(); })) << "the choice never reached the bar";
  EXPECT_EQ(recorder->Senders[0], drive);
  EXPECT_EQ(chooser->ShownRow(), 3);
  EXPECT_TRUE(PumpUntil([&] { return !combo->Popup->IsOpen(); }));
}

}  // namespace
}  // namespace slm
