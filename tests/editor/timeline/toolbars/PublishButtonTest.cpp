// The tool items without window: button parameter fields (icon, size, width, drop-down) against
// icons drawn by ImageMagick, status label widths, the publish button's states under real mouse
// input through the root frame and its skin per state, the comment box, the drive chooser over
// fake folder lists, and the size slider.
#include "editor/timeline/toolbars/PublishButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/timeline/toolbars/ToolbarTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

using test::ToolbarTest;

// Toolbar items are built here by the same creation functions the bars use, each from a comma
// separated parameter text, and the resulting controls are then measured, painted or sent input.
// The icon of either button kind is an image among the children of its caption, which is where the
// helper below looks; it returns null for a missing caption or one without an image. The tests
// share a scale and some program-wide settings, such as the folder list hook, which are put back
// after use. Events are checked with recorders that note the code and sender of what they follow.
TFrameImage* IconOf(TFrameCaption* caption) {
  for (TFrameControl* c = caption ? caption->FirstChild() : nullptr; c; c = c->NextSibling())
    if (auto* image = dynamic_cast<TFrameImage*>(c)) return image;
  return nullptr;
}

TEST_F(ToolbarTest, ButtonParametersGiveIconSizeWidthAndDropDown) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  ASSERT_EQ(test::ExitCodeOf(test::Spawn({"convert", "-size", "32x32", "xc:red", "PNG32:" + dir / "icon.png"}, -1, true)),
            0);
  const std::string icon = dir / "icon.png";
  struct Case {
    const char* Name;
    double Scale;
    std::string Params;
    int32_t Width;  // -1: the preferred width
    int32_t Icon;   // 0: none
    bool DropDown;
  };
  // The fields are icon path, icon size, width and drop-down flag. Empty or unreadable fields fall
  // back to size 16, width 24 and no drop-down. Size and width are given for 100 %: at 1.5 an icon
  // of 16 becomes 24 and a width of 40 becomes 60. A width of -1 asks for the preferred width.
  const Case cases[] = {
      {"empty: no icon, 24 wide", 1.0, "", 24, 0, false},
      {"width only", 1.0, ",,40", 40, 0, false},
      {"icon resampled to its size", 1.0, icon + ",24,40,1", 40, 24, true},
      {"icon size defaults to 16", 1.0, icon, 24, 16, false},
      {"a missing icon is no error", 1.0, dir / "missing.png,16", 24, 0, false},
      {"automatic width", 1.0, icon + ",16,-1", -1, 16, false},
      {"not a number: the defaults", 1.0, icon + ",big,wide,yes", 24, 16, false},
      {"150 %", 1.5, icon + ",16,40", 60, 24, false},
      {"automatic width at 150 %", 1.5, icon + ",16,-1", -1, 24, false},
  };
  for (const Case& c : cases) {
    // The scale has to be set before the buttons are made, because their sizes are worked out from
    // it at creation.
    SetScale(c.Scale);
    const std::u16string params = UTF8ToWide(c.Params);
    auto* speed = static_cast<TFrameSpeedButton*>(CreateToolSpeedButton(nullptr, host->Frame(), params));
    auto* push = static_cast<TFrameButton*>(CreateToolButton(nullptr, host->Frame(), params));
    EXPECT_FALSE(speed->GetTabStop()) << c.Name;
    EXPECT_FALSE(push->GetTabStop()) << c.Name;
    EXPECT_EQ(speed->DropDown, c.DropDown) << c.Name;
    if (c.Width < 0) {
      EXPECT_TRUE(speed->AutoWidth) << c.Name;
      // An automatic width has no fixed number to compare with, so it is checked against the
      // preferred width the control itself reports.
      EXPECT_EQ(speed->Width(), speed->GetPreferredWidth()) << c.Name;
      EXPECT_EQ(push->Width(), push->GetPreferredWidth()) << c.Name;
      EXPECT_GT(push->Width(), 0) << c.Name;
    } else {
      EXPECT_EQ(speed->Width(), c.Width) << c.Name;
      EXPECT_EQ(speed->Height(), speed->Scale(25)) << c.Name;
      EXPECT_EQ(push->Width(), c.Width) << c.Name;
    }
    // Both button kinds must treat the same parameters alike, so one check runs over both
    // captions.
    for (TFrameCaption* caption : {speed->CaptionControl(), push->Caption()}) {
      TFrameImage* image = IconOf(caption);
      EXPECT_EQ(image != nullptr, c.Icon > 0) << c.Name;
      if (image && c.Icon > 0) {
        EXPECT_EQ(image->Image->Width(), c.Icon) << c.Name;
        EXPECT_EQ(image->Image->Height(), c.Icon) << c.Name;
        // The source is a plain red 32 by 32 picture. Its middle pixel stays clear of the edges,
        // and the comparison leaves room for small differences from resampling.
        EXPECT_TRUE(test::NearColour(test::ImagePixel(image->Image, c.Icon / 2, c.Icon / 2), 0xFFFF0000u)) << c.Name;
      }
    }
    speed->Free();
    push->Free();
    // Back to the fixture's own scale, so that the next case does not start from this one's.
    SetScale(scale);
  }
}

TEST_F(ToolbarTest, AnIconGapShowsOnlyBesideACaptionText) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  ASSERT_EQ(test::ExitCodeOf(test::Spawn({"convert", "-size", "16x16", "xc:blue", "PNG32:" + dir / "i.png"}, -1, true)),
            0);
  auto* button = static_cast<TFrameButton*>(CreateToolButton(nullptr, host->Frame(), UTF8ToWide(dir / "i.png")));
  // The gap is a child control of the caption, found by name. It keeps its width of 3 while
  // hidden, so only its visibility changes with the text.
  TFrameControl* spacer = FindControlByName(button->Caption(), "spacer");
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->Width(), 3);
  EXPECT_FALSE(spacer->IsVisible());
  SetToolCaptionText(button->Caption(), u"Preview");
  EXPECT_TRUE(spacer->IsVisible());
  // Clearing the text has to hide the gap again, otherwise an icon alone would sit off centre.
  SetToolCaptionText(button->Caption(), u"");
  EXPECT_FALSE(spacer->IsVisible());
  button->Free();
}

TEST_F(ToolbarTest, AStatusLabelIsAsWideAsItsUnscaledParameter) {
  struct Case {
    const char16_t* Params;
    double Scale;
    int32_t Width;
  };
  // Unlike a button's width, this one is not multiplied by the scale: 120 stays 120 at 1.5. Text
  // that is no number, an empty field and a negative number all give 0.
  const Case cases[] = {{u"120", 1.0, 120}, {u"120", 1.5, 120}, {u"abc", 1.0, 0}, {u"", 1.0, 0}, {u"-5", 1.0, 0}};
  for (const Case& c : cases) {
    SetScale(c.Scale);
    TFrameControl* label = CreateStatusLabel(nullptr, host->Frame(), c.Params);
    EXPECT_NE(dynamic_cast<TFrameCaption*>(label), nullptr);
    EXPECT_EQ(label->Width(), c.Width) << WideToUTF8(c.Params) << " at " << c.Scale;
    label->Free();
    SetScale(scale);
  }
}

TEST_F(ToolbarTest, EveryShippedItemIsMadeWithItsIconFromTheDataFolder) {
  test::ResetProgram();
  // The drive chooser lists no folders here: the system's carry icons this program cannot load.
  const TCreateUserFolderList folders = CreateUserFolderListHook.exchange(nullptr);
  auto conf = MakeRef<TIniFile>();
  ASSERT_TRUE(conf->LoadFromFile(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/toolbarconf.ini")));
  TIniSection* definitions = conf->FindSection(u"Settings");
  ASSERT_NE(definitions, nullptr);
  TToolControlHelper* helper = Hold(New<TToolControlHelper>(definitions));
  TToolBarStore* store = Hold(New<TToolBarStore>(definitions));
  // The store makes its items through this factory, so it must be set before a bar is loaded.
  store->ItemFactory = helper->Factory();
  for (const char16_t* barName : {u"top-left", u"bottom-left", u"statusbar-left"}) {
    TToolBarHelper* bar = store->AddToolBar(barName, host, kToolAlignLeft,
                                            barName[0] == u's' ? kStatusBarKind : kToolBarKind);
    std::vector<std::u16string> values;
    for (int32_t i = 0; i < definitions->Count(); ++i) {
      const std::u16string name = definitions->Items(i)->GetName();
      // Searching backwards from position 0 can match only at the very start, so this tests for
      // the prefix. Entries that carry it are not tool items and stay out of the layout.
      if (name.rfind(u"localkey_", 0) != 0) values.push_back(name + u",1");
    }
    TRef<TIniFile> layout = Layout(barName, values);
    store->LoadToolBar(barName, layout->FindSection(barName), u"item");
    // Every name in the layout must have produced an item; one the factory does not know would
    // make the count fall short.
    ASSERT_EQ(bar->GetItemCount(), static_cast<int32_t>(values.size())) << WideToUTF8(barName);
    for (int32_t i = 0; i < bar->GetItemCount(); ++i) {
      const std::u16string name = bar->GetItemName(i);
      TCommaList fields;
      definitions->FindKey(name)->ReadList(',', fields);
      const std::u16string icon = fields.GetWide(0);
      // Items without an icon field and status labels have no image to look for.
      if (icon.empty() || IsStatusLabelItemName(name)) continue;
      EXPECT_TRUE(test::Exists(WideToUTF8(ToolIconPath(icon)))) << WideToUTF8(icon);
      TFrameImage* image = IconOf(ToolItemCaption(bar->GetItemControl(i)));
      ASSERT_NE(image, nullptr) << WideToUTF8(name) << " on " << WideToUTF8(barName);
      // The second field is the icon size, with the same default of 16 as in the creation
      // function.
      EXPECT_EQ(image->Image->Width(), fields.GetInt(1, 16)) << WideToUTF8(name);
    }
    store->LoadToolBar(barName, nullptr, u"item");
  }
  CreateUserFolderListHook = folders;
}

// --- the publish button --------------------------------------------------------------------------

class PublishButtonTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    button = static_cast<TFramePublishButton*>(CreatePublishButton(nullptr, tree->Root->Frame(), u""));
    // The mouse and paint checks use root coordinates: the button covers x 100 to 200 and y 100 to
    // 130.
    button->SetBounds(TRect{100, 100, 200, 130});
    clicks = Hold(New<test::TEventRecorder>());
    // Only clicks are followed, so the number of recorded codes is the number of clicks.
    clicks->Follow(button, {kCtlClick});
  }
  // Sends input through the root frame instead of calling the button, so finding the control under
  // the pointer and following a held button are tested as well. The shift argument also carries
  // the mouse buttons held down.
  void Mouse(uint8_t kind, int32_t x, int32_t y, int32_t buttonCode, uint8_t shift) {
    tree->Frame->MouseInput(shift, x, y, buttonCode, kind);
  }
  TFramePublishButton* button = nullptr;
  test::TEventRecorder* clicks = nullptr;
};

TEST_F(PublishButtonTest, OnlyALeftPressAndReleaseOverItIsAClick) {
  struct Step {
    uint8_t Kind;
    int32_t X;
    int32_t Button;
    uint8_t Shift;
    // State and Clicks are what must hold after the step; Clicks counts from the start of the
    // case.
    uint8_t State;
    size_t Clicks;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  // All steps use y 110, so x alone decides: 150 and 160 are on the button, 300 is beside it. A
  // click needs a left press with no other button held and a release over the button. After a
  // release at 300 the button still reads hot; it becomes normal with the next move outside.
  const Case cases[] = {
      {"left press and release",
       {{kMouseMove, 150, 0, 0, kPublishHot, 0},
        {kMouseDown, 150, kButtonLeft, ssLeft, kPublishPressed, 0},
        {kMouseMove, 160, 0, ssLeft, kPublishPressed, 0},
        {kMouseUp, 160, kButtonLeft, 0, kPublishHot, 1}}},
      {"right press: hot, and its release is no click",
       {{kMouseDown, 150, kButtonRight, ssRight, kPublishHot, 0}, {kMouseUp, 150, kButtonRight, 0, kPublishHot, 0}}},
      {"left press while the right is held: hot, and no click",
       {{kMouseDown, 150, kButtonLeft, ssLeft | ssRight, kPublishHot, 0},
        {kMouseUp, 150, kButtonLeft, ssRight, kPublishHot, 0},
        {kMouseUp, 150, kButtonRight, 0, kPublishHot, 0}}},
      {"released away from the button",
       {{kMouseDown, 150, kButtonLeft, ssLeft, kPublishPressed, 0}, {kMouseUp, 300, kButtonLeft, 0, kPublishHot, 0}}},
  };
  for (const Case& c : cases) {
    // Recorder and button serve all cases, so both are reset before each one.
    clicks->Codes.clear();
    button->SetState(kPublishNormal);
    for (const Step& s : c.Steps) {
      Mouse(s.Kind, s.X, 110, s.Button, s.Shift);
      EXPECT_EQ(button->State(), s.State) << c.Name;
      EXPECT_EQ(clicks->Codes.size(), s.Clicks) << c.Name;
    }
    Mouse(kMouseMove, 400, 180, 0, 0);
    EXPECT_EQ(button->State(), kPublishNormal) << c.Name << ": leaving makes it normal";
  }
}

TEST_F(PublishButtonTest, EachStateIsPaintedWithItsSkinAndDisabledAlwaysWithTheDisabledOne) {
  struct Case {
    const char* Name;
    bool Enabled;
    uint8_t State;
    uint8_t Painted;
  };
  const Case cases[] = {
      {"normal", true, kPublishNormal, kPublishNormal},
      {"hot", true, kPublishHot, kPublishHot},
      {"pressed", true, kPublishPressed, kPublishPressed},
      {"disabled while hot", false, kPublishHot, kPublishDisabled},
      {"disabled while pressed", false, kPublishPressed, kPublishDisabled},
  };
  // The state itself is still set while the button is disabled; only the choice of skin changes.
  // The expected picture is rendered from that skin at the button's own size of 100 by 30 and
  // compared with the painted window at a few points.
  for (const Case& c : cases) {
    button->SetEnabled(c.Enabled);
    button->SetState(c.State);
    T9PatchList list;
    LoadPublishButtonSkin(c.Painted, list);
    ASSERT_EQ(list.Count, 2);
    TRef<TImage> expected = TRef<TImage>::Adopt(RenderNinePatchList(100, 30, list));
    // The list is needed only for rendering, so it is cleared before the comparison.
    ClearNinePatchList(list);
    // A point of the stretched strip below the caption and one in the overlay's corner.
    for (const TPoint p : {TPoint{4, 28}, TPoint{1, 1}, TPoint{97, 2}})
      EXPECT_TRUE(test::NearColour(test::Painted(*tree, 100 + p.X, 100 + p.Y), test::ImagePixel(expected.Get(), p.X, p.Y)))
          << c.Name << " at " << p.X << "," << p.Y;
  }
  // The state images are kept per size.
  TImage* first = button->GetStateImage(kPublishNormal, 100, 30);
  TImage* again = button->GetStateImage(kPublishNormal, 100, 30);
  EXPECT_EQ(first, again);
  first->Free();
  again->Free();
  button->SkinLoader = nullptr;
  // 50 by 30 has not been asked for before, so no kept image can answer and the absent loader
  // shows.
  EXPECT_EQ(button->GetStateImage(kPublishHot, 50, 30), nullptr);
}

TEST_F(PublishButtonTest, TheCaptionSitsInsideThePaddingInTheHighlightFont) {
  TFrameCaption* caption = button->Caption();
  // The button is 100 by 30, and a padding of 10 on each side leaves 80 by 10.
  EXPECT_TRUE(SameRect(test::BoundsOf(caption), TRect{10, 10, 90, 20}));
  EXPECT_EQ(caption->Alignment, kCaptionAlignCentre);
  EXPECT_EQ(caption->InheritMask, 0);
  EXPECT_EQ(caption->Font.TextColor, styles->SelectionFont.TextColor);
  TFrameControl* spacer = FindControlByName(caption, "spacer");
  ASSERT_NE(spacer, nullptr);
  EXPECT_EQ(spacer->Width(), 3);
  // A negative spacing is taken as 0.
  button->SetSpacing(-4);
  EXPECT_EQ(spacer->Width(), 0);
}

// --- the comment box -----------------------------------------------------------------------------

TEST_F(ToolbarTest, TheCommentBoxLaysOutItsLabelAndEditAndPassesTheirEventsOn) {
  auto* comment = static_cast<TFrameToolComment*>(CreateToolComment(nullptr, host->Frame(), u""));
  auto* recorder = Hold(New<test::TEventRecorder>());
  // Following the box and not its edit shows that the inner control's events come out of the box
  // itself.
  recorder->Follow(comment, {kCtlChange, kCtlClick});
  comment->Label()->SetCaption(u"Comment:");
  const int32_t label = comment->Label()->GetPreferredWidth();
  EXPECT_EQ(comment->Label()->Width(), label);
  EXPECT_EQ(comment->Edit()->Width(), 120);
  EXPECT_EQ(comment->Edit()->ButtonCount(), 1);
  EXPECT_EQ(comment->GetPreferredWidth(), label + 10 + 120);
  // The box is the label's width, a gap of 10 and an edit of 120. Setting the caption must widen
  // it without a further call.
  EXPECT_EQ(comment->Width(), label + 10 + 120) << "a new label text refits the box";
  comment->SetSize(comment->Width(), 40);
  EXPECT_EQ(test::BoundsOf(comment->Edit()).Left, label + 10);
  // At a height of 40, more than either part needs, both are centred vertically.
  EXPECT_EQ(test::BoundsOf(comment->Edit()).Top, (40 - comment->Edit()->Height()) / 2);
  EXPECT_EQ(test::BoundsOf(comment->Label()).Top, (40 - comment->Label()->Height()) / 2);
  // Drops whatever the layout steps above recorded, so exactly the two events caused below are
  // compared, in order.
  recorder->Codes.clear();
  comment->Edit()->SetText(u"text");
  comment->Edit()->Click();
  EXPECT_EQ(recorder->Codes, (std::vector<int32_t>{kCtlChange, kCtlClick}));
  comment->Free();
}

// --- the drive chooser ---------------------------------------------------------------------------

class DriveChooserTest : public ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    // The fake lists must be hooked in before the drive button is made, since its helper asks for
    // the folders through this hook.
    previous = CreateUserFolderListHook.exchange(&test::FakeFolderList);
    // Creating the button turns this program-wide setting on, as the first test checks, so its old
    // value is kept.
    shadow = PopupShadowSetting;
    // The index decides the group in the menu: 0 comes first, then 1, then 2. List 1 stays empty
    // at first.
    for (auto*& list : test::gFolderLists) list = Hold(New<test::TFakeFolderList>());
    test::gFolderLists[0]->Add(u"Root", u"/");
    test::gFolderLists[0]->Add(u"Disk", u"/media/disk");
    test::gFolderLists[2]->Add(u"Pictures", u"/home/u/Pictures");
    bar = Hold(CreateToolBar(host, u"bottom-left", false));
    button = bar->AddCustomItem(0, &CreateDriveButton, u"", u"drive");
    // The helper is attached to the button as a tag and is looked up there by its type.
    helper = button->FindTag<TDriveBtnHelper>();
  }
  void TearDown() override {
    // The controls go first, while the hook and the lists they were built on are still in place.
    // The lists themselves were given to Hold, so only the global pointers are cleared below.
    ToolbarTest::TearDown();
    CreateUserFolderListHook = previous;
    PopupShadowSetting = shadow;
    for (auto*& list : test::gFolderLists) list = nullptr;
  }
  // Separators appear as "-" and count as rows, so Pictures is row 3 and not row 2.
  std::vector<std::u16string> Rows() const { return StringsOf(helper->Combo()->Items); }

  TCreateUserFolderList previous = nullptr;
  bool shadow = false;
  TToolBarHelper* bar = nullptr;
  TFrameControl* button = nullptr;
  TDriveBtnHelper* helper = nullptr;
};

TEST_F(DriveChooserTest, TheMenuListsDrivesLinksAndLibrariesAndFollowsTheirChanges) {
  ASSERT_NE(helper, nullptr);
  // An empty group leaves no separator behind: with no links there is one line and not two.
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Root", u"Disk", u"-", u"Pictures"}));
  EXPECT_EQ(helper->ShownRow(), 1) << "the second row shows first";
  EXPECT_EQ(helper->Button()->CaptionControl()->Text, u"/");
  EXPECT_TRUE(PopupShadowSetting);
  test::gFolderLists[1]->Add(u"Desktop", u"/home/u/Desktop");
  // The change becomes known through this notification; the menu must then be rebuilt with the new
  // group in its place.
  test::gFolderLists[1]->NotifyChanged();
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Root", u"Disk", u"-", u"Desktop", u"-", u"Pictures"}));
  TFrameList* list = helper->Combo()->PopupList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 6);
}

TEST_F(DriveChooserTest, APathSelectsTheLongestFolderThatBeginsIt) {
  struct Case {
    const char16_t* Path;
    int32_t Row;
  };
  // A folder matches when the path begins with it and a separator, regardless of case, and the
  // longest match wins: Pictures beats "/", which begins each absolute path here. Without the
  // final separator only "/" is left, so row 0 is chosen. The cases share one helper and the last
  // depends on its predecessor: row 0 is already shown when nothing matches.
  const Case cases[] = {
      {u"/home/u/Pictures/2020/a.jpg", 3},
      {u"/media/disk/x", 1},
      {u"/MEDIA/DISK/y", 1},
      {u"/media/disk", 0},  // the folder itself without its separator is not below it
      {u"/home/u/Pictures", 0},
      {u"relative/path", 0},  // nothing matches: the shown row stays
  };
  for (const Case& c : cases) {
    helper->SelectFolder(c.Path);
    EXPECT_EQ(helper->ShownRow(), c.Row) << WideToUTF8(c.Path);
  }
}

TEST_F(DriveChooserTest, AChosenFolderShowsAndReachesTheBarAndTheHandler) {
  auto* recorder = Hold(New<test::TEventRecorder>());
  bar->Events()->AddHandler(kCtlChange, recorder);
  std::u16string chosen;
  helper->OnFolderChosen = [&](TDriveBtnHelper*, const std::u16string& path) { chosen = path; };
  // Row 3 is Pictures, because the separator takes row 2.
  helper->FolderChosen(3);
  EXPECT_EQ(helper->ShownRow(), 3);
  EXPECT_EQ(chosen, u"/home/u/Pictures");
  ASSERT_EQ(recorder->Senders.size(), 1u);
  // The bar's listeners see the button as the sender and not the helper, so they can tell which
  // item changed.
  EXPECT_EQ(recorder->Senders[0], button);
  // Rows without icon keep one image control on the button.
  int32_t images = 0;
  for (TFrameControl* c = helper->Button()->CaptionControl()->FirstChild(); c; c = c->NextSibling())
    images += dynamic_cast<TFrameImage*>(c) != nullptr;
  EXPECT_EQ(images, 1);
}

// --- the size slider -----------------------------------------------------------------------------

TEST_F(ToolbarTest, TheSizeButtonCarriesASliderFrom40To300) {
  TToolBarHelper* bar = Hold(CreateToolBar(host, u"top-left", false));
  // The icon and size fields are empty; only the width of 60 is given.
  TFrameControl* button = bar->AddCustomItem(0, &CreateThumbSizeButton, u",,60", u"filelistsize");
  auto* slider = button->FindTag<TToolScrollHelper>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Min, 40);
  EXPECT_EQ(slider->Max, 300);
  EXPECT_EQ(slider->Decimals(), 0);
  // The slider must be bound to the button that carries it, and not merely attached as a tag.
  EXPECT_NE(slider->FindBinding(button), nullptr);
  auto* speed = static_cast<TFrameSpeedButton*>(button);
  EXPECT_EQ(speed->CaptionControl()->ChildrenPlacement, kChildrenAfterText);
  slider->ValueChanged();  // without events: nothing
  auto* events = Hold(New<TEvents>(host, 16));
  auto* recorder = Hold(New<test::TEventRecorder>());
  events->AddHandler(kCtlChange, recorder);
  // A second helper, made with an events object, has to announce the change there; the first was
  // made without one and stays silent.
  auto* own = Hold(New<TToolScrollHelper>(tree->Root, events));
  own->ValueChanged();
  EXPECT_EQ(recorder->Codes, std::vector<int32_t>{kCtlChange});
}

}  // namespace
}  // namespace slm
