/*
 * Tests the full-screen file view on a fake desktop, with no window system behind it. The fixture
 * places the view in a standalone control tree, and the fake form services record each close
 * result and the bounds the view asks for. Keys enter at the tree's root, so they take the route a
 * form would give them before the list, the host callback or the view's own close handling acts. A
 * modal run is replaced by a callback that plays the user synchronously, so ShowModal returns once
 * that callback is done. The tests then compare the list, the bar, the recorded closes and the
 * count of add requests.
 */
#include "editor/filebrowser/screenview/kvFileScreenView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "editor/controls/edits/kvFrameBorder.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "render/device/FakeDesktop.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

using test::TStandaloneTree;

constexpr uint16_t kF3 = 0x72;

// Form services whose modal run is what the user does meanwhile; it ends as the form was closed.
class TUserFormServices : public test::TFakeFormServices {
 public:
  // The result is the last value recorded in Closed, true for OK and false for Cancel. A run in
  // which nothing closed the form also gives false, so a test that expects Cancel must look at
  // Closed too.
  bool DoShowModal(TFormServices* owner) override {
    test::TFakeFormServices::DoShowModal(owner);
    ++ModalRuns;
    if (User) User();
    return !Closed.empty() && Closed.back();
  }
  // Played once in each modal run; when it is empty the run ends at once. It stays set between
  // runs, so a test with several cases has to replace it.
  std::function<void()> User;
  int32_t ModalRuns = 0;

 protected:
  ~TUserFormServices() override = default;
};

class FileScreenView : public test::ControlsTest {
 protected:
  // The services need the tree's root before the view is built on them, so the order of these
  // steps matters.
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<TStandaloneTree>(1000, 700);
    services = MakeRef<TUserFormServices>();
    services->SetRootControl(tree->Root);
    view = New<TFileScreenView>(services.Get());
    view->OnAddSlides = [this](TFileScreenView*) { ++adds; };
  }
  // The reverse of SetUp: the view goes first, while the services and the tree it was built on
  // still exist.
  void TearDown() override {
    view->Free();
    services.Reset();
    tree.reset();
    test::ControlsTest::TearDown();
  }
  // Joins the entries in list order with single spaces, ".." included, so one string comparison
  // checks filter, sorting and folder placement together.
  static std::string Names(TFrameFileListHelper* list) {
    std::string out;
    for (int32_t i = 0; i < list->ItemCount(); ++i) out += (i ? " " : "") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  }
  // Returns whether something in the tree took the key-down; Press relies on this to decide
  // whether a character follows.
  bool Key(uint16_t key, uint8_t modifiers = 0) { return test::SendKey(tree->Root, kKeyRecordDown, key, modifiers); }
  // A key as the form gives it: down, then its character unless the key-down was taken.
  void Press(uint16_t key) {
    if (!Key(key)) test::SendKey(tree->Root, kKeyRecordChar, key);
  }
  TModalFileViewHelper* Bar() { return view->BarHelper; }

  std::unique_ptr<TStandaloneTree> tree;
  TRef<TUserFormServices> services;
  // Not owned by a smart pointer: TearDown ends it with Free.
  TFileScreenView* view = nullptr;
  int32_t adds = 0;
};

TEST_F(FileScreenView, TheSliderCoversZoom30To450BothWays) {
  struct Case {
    double Zoom;
    float Slider;
  };
  // The scale is linear over a span of 420: slider = (zoom - 30) / 420. Zoom 240 gives 210 / 420 =
  // 0.5, and 135 gives 105 / 420 = 0.25.
  const Case cases[] = {{30, 0.0f}, {240, 0.5f}, {450, 1.0f}, {135, 0.25f}};
  for (const Case& c : cases) {
    view->FileList->SetZoom(c.Zoom);
    EXPECT_FLOAT_EQ(Bar()->ZoomSlider->Position, c.Slider) << "zoom " << c.Zoom;
  }
  for (const Case& c : cases) {
    // Starts each case from a zoom that no case expects, so a slider move that had no effect would
    // be noticed.
    view->FileList->SetZoom(100);
    Bar()->ZoomSlider->SetPositionEx(true, c.Slider);  // as a drag ends
    EXPECT_DOUBLE_EQ(view->FileList->Zoom(), c.Zoom) << "slider " << c.Slider;
  }
}

TEST_F(FileScreenView, F3ClosesWithOkEscapeWithCancelOtherKeysGoToTheHost) {
  std::vector<uint16_t> hostKeys;
  struct Case {
    const char* Name;
    bool WithOnKey;
    uint16_t Key;
    bool Handled;
    std::vector<bool> Closed;
    std::vector<uint16_t> HostKeys;
  };
  // F3 closes before the host is asked, so its list of host keys is empty. Escape is offered to
  // the host first and closes with Cancel when the host declines it or there is no callback. Other
  // keys count as handled only if the host takes them.
  const Case cases[] = {
      {"F3", true, kF3, true, {true}, {}},
      {"Escape", true, platform::VK_ESCAPE, true, {false}, {platform::VK_ESCAPE}},
      {"Space to the host", true, platform::VK_SPACE, true, {}, {platform::VK_SPACE}},
      {"a key the host does not take", true, 'Q', false, {}, {'Q'}},
      {"Space without a host callback", false, platform::VK_SPACE, false, {}, {}},
      {"Escape without a host callback", false, platform::VK_ESCAPE, true, {false}, {}},
  };
  for (const Case& c : cases) {
    // One view serves all cases, so the recorded closes, the keys and the callback are reset
    // before each.
    services->Closed.clear();
    hostKeys.clear();
    view->OnKey = nullptr;
    if (c.WithOnKey) {
      view->OnKey = [&](TFileScreenView* v, uint8_t, uint16_t key) {
        EXPECT_EQ(v, view);
        hostKeys.push_back(key);
        return key == platform::VK_SPACE;
      };
    }
    EXPECT_EQ(Key(c.Key), c.Handled) << c.Name;
    EXPECT_EQ(services->Closed, c.Closed) << c.Name;
    EXPECT_EQ(hostKeys, c.HostKeys) << c.Name;
  }
}

TEST_F(FileScreenView, ShowModalCoversTheMonitorSharingMostOfTheFormAndHandsTheListBack) {
  // Two monitors side by side, each with a work area shorter than its full height. The expected
  // bounds use the full rectangle, so 1080 and not 1040 on the first.
  test::TMonitorTable desktop({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 60},
                               {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, 60}});
  TFrameFileListHelper* pane = New<TFrameFileListHelper>(tree->Root->CreateChildFrame());
  pane->SetViewMode(kFileViewList);
  pane->SetSortAscending(false);
  pane->SetMask(u"*.jpg");
  pane->SetShowCaptions(false);
  test::ShowListing(pane, u"/pictures", {"sub/", "a.jpg", "b.jpg", "notes.txt"});
  pane->SetFocusedIndex(2);
  view->CopyFromPane(pane);
  EXPECT_EQ(view->FileList->Name, "fullscreen");
  EXPECT_EQ(WideToUTF8(view->FileList->CurrentFolder()), "/pictures");
  // The mask drops notes.txt and the descending order puts b.jpg before a.jpg, while ".." and the
  // folder stay in front. Index 2 is therefore b.jpg and index 3 a.jpg.
  EXPECT_EQ(Names(view->FileList), ".. sub b.jpg a.jpg");
  EXPECT_EQ(view->FileList->FocusedIndex(), 2);
  EXPECT_FALSE(view->FileList->ShowCaptions());
  EXPECT_EQ(view->FileList->Entries().Mask(), u"*.jpg");
  EXPECT_TRUE(view->FileList->Entries().RequestId().empty()) << "the copy's own listing is still awaited";

  struct Case {
    const char* Name;
    TRect Form;
    TRect Covered;
    uint16_t Key;
    bool Ok;
  };
  // The first form spans x 1800 to 2400: 120 pixels lie on the first monitor and 480 on the
  // second, so the second wins. The next has 420 on the first and 80 on the second. A form that
  // touches neither falls back to the first.
  const Case cases[] = {
      {"mostly on the second, F3", {1800, 100, 2400, 500}, {1920, 0, 3200, 1024}, kF3, true},
      {"mostly on the first, Escape", {1500, 100, 2000, 500}, {0, 0, 1920, 1080}, platform::VK_ESCAPE, false},
      {"on none", {5000, 5000, 5100, 5100}, {0, 0, 1920, 1080}, kF3, true},
  };
  for (const Case& c : cases) {
    services->Bounds = c.Form;
    services->Closed.clear();
    // The counter runs on through all cases, so each one checks the increase by one and not a
    // total.
    const int32_t addsBefore = adds;
    services->User = [&] {
      // The user picks the other picture, adds it, and closes.
      view->FileList->SetFocusedIndex(3);
      Press(platform::VK_RETURN);
      Key(c.Key);
    };
    EXPECT_EQ(view->ShowModal(nullptr), c.Ok) << c.Name;
    EXPECT_EQ(services->Bounds, c.Covered) << c.Name;
    EXPECT_FALSE(Bar()->NamesCheck->IsChecked()) << c.Name << ": the check box does not show the list's names flag";
    EXPECT_EQ(services->Closed.size(), 1u) << c.Name << ": Enter in the list closed the view";
    EXPECT_EQ(adds, addsBefore + 1) << c.Name << ": Enter in the list added no slide";
    // Either way the main window gives the view's state back to the pane.
    pane->AssignFrom(view->FileList, true, true);
    EXPECT_EQ(WideToUTF8(view->FileList->CurrentFolder()), "/pictures") << c.Name;
    EXPECT_EQ(pane->FocusedIndex(), 3) << c.Name;
    EXPECT_EQ(WideToUTF8(pane->GetItem(pane->FocusedIndex())->FileName), "a.jpg") << c.Name;
  }
  EXPECT_EQ(services->ModalRuns, 3);
}

TEST_F(FileScreenView, FilesThePaneMarksAsUsedAreBoldInTheView) {
  TFrameFileListHelper* pane = New<TFrameFileListHelper>(tree->Root->CreateChildFrame());
  test::ShowListing(pane, u"/show", {"a.jpg", "b.jpg", "c.jpg"});
  TRef<TSLMFileViewManager> paneMarks = MakeRef<TSLMFileViewManager>(pane);
  // Marked twice on purpose: a file used by two slides must still appear once, and bold, in the
  // view.
  paneMarks->Add(u"/show/b.jpg");
  paneMarks->Add(u"/show/b.jpg");
  view->CopyFromPane(pane);
  view->Manager->AssignFrom(paneMarks.Get());
  // The view shows thumbnails; each entry keeps the font its tile shows.
  std::string bold;
  for (int32_t i = 0; i < view->FileList->ItemCount(); ++i) {
    const TFileItemData* entry = view->FileList->GetItem(i);
    // The entry's font is looked at only when HasFont says it has one of its own.
    if (entry->HasFont && (entry->Font.Style & kFontBold)) bold += WideToUTF8(entry->FileName);
  }
  EXPECT_EQ(bold, "b.jpg");
}

TEST_F(FileScreenView, ActivatingAFileAddsSlidesAFolderOpens) {
  test::ShowListing(view->FileList, u"/pictures", {"sub/", "a.jpg", "b.jpg"});
  view->FileList->SetFocusedIndex(2);
  view->FileList->Activate();
  EXPECT_EQ(adds, 1);
  // Index 1 is the folder "sub", after "..". Activating it changes the folder and must leave the
  // count of add requests at 1.
  view->FileList->SetFocusedIndex(1);
  view->FileList->Activate();
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(WideToUTF8(view->FileList->CurrentFolder()), "/pictures/sub");

  // The button asks for slides through the same callback as activating a file, and the close
  // button ends with OK as F3 does.
  Bar()->AddButton->Click();
  EXPECT_EQ(adds, 2);
  Bar()->CloseButton()->Click();
  EXPECT_EQ(services->Closed, (std::vector<bool>{true}));
}

TEST_F(FileScreenView, TheNamesCheckBoxShowsAndHidesTheNames) {
  ASSERT_TRUE(view->FileList->ShowCaptions());
  EXPECT_TRUE(Bar()->NamesCheck->IsChecked());
  Bar()->NamesCheck->Toggle();
  EXPECT_FALSE(view->FileList->ShowCaptions());
  Bar()->NamesCheck->Toggle();
  EXPECT_TRUE(view->FileList->ShowCaptions());
}

TEST_F(FileScreenView, TheBarShowsTheHostsTextsAndTheCount) {
  EXPECT_EQ(WideToUTF8(Bar()->CountLabel->Caption), "slide(-s):  0");
  EXPECT_EQ(WideToUTF8(Bar()->CloseButton()->Caption()->Text), "Close");
  const std::map<std::u16string, std::u16string> language = {
      {u"BtnClose", u"Schliessen"}, {u"Label1", u"Dias:"}, {u"Button2", u"Dia hinzu"}, {u"Label2", u"Namen"}};
  // Keys missing from the map leave the text as it was passed in.
  view->OnGetText = [&](const std::u16string& key, const std::u16string&, std::u16string& text) {
    if (auto it = language.find(key); it != language.end()) text = it->second;
  };
  // The count is set before the language changes, so this also shows that Localize keeps the
  // number. The captions have one space and then the number padded to two places: " 0" at first,
  // "12" here.
  view->SetSlideCount(12);
  view->Localize();
  EXPECT_EQ(WideToUTF8(Bar()->CountLabel->Caption), "Dias: 12");
  EXPECT_EQ(WideToUTF8(Bar()->CloseButton()->Caption()->Text), "Schliessen");
  EXPECT_EQ(WideToUTF8(Bar()->AddButton->Caption()->Text), "Dia hinzu");
  EXPECT_EQ(WideToUTF8(Bar()->NamesCheck->CaptionControl()->Text), "Namen");
}

TEST_F(FileScreenView, TheBarLiesAtTheBottomWithItsControlsFromTheRight) {
  const int32_t buttonHeight = Bar()->CloseButton()->Height();
  // The bar's height follows the button's, with 20 pixels added, so the expected rectangles hold
  // for whatever height the button has.
  const int32_t barHeight = buttonHeight + 20;
  EXPECT_EQ(view->Bar->BoundsRect(), (TRect{0, 700 - barHeight, 1000, 700}));
  EXPECT_EQ(view->FileList->BoundsRect(), (TRect{0, 0, 1000, 700 - barHeight}));
  EXPECT_EQ(view->Border->BoundsRect(), view->FileList->BoundsRect());
  EXPECT_EQ(view->Border->Sides(), kBorderBottom);

  EXPECT_EQ(Bar()->CloseButton()->BoundsRect().Left, 10);
  const TRect slider = Bar()->ZoomSlider->BoundsRect();
  const TRect check = Bar()->NamesCheck->BoundsRect();
  const TRect add = Bar()->AddButton->BoundsRect();
  const TRect count = Bar()->CountLabel->BoundsRect();
  // The chain runs leftwards from the right edge with gaps of 10: in a width of 1000 the slider
  // takes 790 to 990, and the check box ends at 780.
  EXPECT_EQ(slider.Right, 990);
  EXPECT_EQ(slider.Right - slider.Left, 200);
  EXPECT_EQ(check.Right, slider.Left - 10);
  EXPECT_EQ(add.Right, check.Left - 10);
  EXPECT_EQ(count, (TRect{add.Left - 10 - 125, 0, add.Left - 10, barHeight}));
  // Top plus bottom equals the bar's height when a control is exactly centred. An odd remainder is
  // allowed: 20 pixels in a bar of 45 lie at 12 to 32, which sums to 44.
  for (const TRect& r : {slider, check, add}) EXPECT_LE(std::abs(r.Top + r.Bottom - barHeight), 1) << "not centred";

  // A resize of the form lays it out again.
  tree->Root->SetSize(800, 600);
  EXPECT_EQ(view->Bar->BoundsRect(), (TRect{0, 600 - barHeight, 800, 600}));
  EXPECT_EQ(Bar()->ZoomSlider->BoundsRect().Right, 790);
}

}  // namespace
}  // namespace slm
