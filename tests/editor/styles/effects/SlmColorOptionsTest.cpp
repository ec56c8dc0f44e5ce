/*
 * Drives the background page of an options list through a real owner list in a standalone control
 * tree. The fixture's Make builds owner and page and attaches the two. The tests then check
 * radios, cells or fill stored keys, let the page update itself, and read back visibility,
 * enabling, geometry or saved text. The mode radios live in the owner while the cells they govern
 * live in the page, so loading and saving always go through both lists. The last two tests build
 * trees of their own, one for a page that was never attached and one for the time cell.
 */
#include "editor/styles/effects/SlmColorOptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/options/OptionsListCells.h"
#include "document/options/kvOptionsStore.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/dialogs/FileDialogTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/layout/kvFrameControlAnchors.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

// An owner's option list on a tree of its own, optionally with the check box "chk_pers_fon" in its
// first line, and the background page attached to it.
class BackgroundPage : public test::ControlsTest {
 protected:
  // The tree goes first, so its controls are destroyed while the base fixture's set-up is still in
  // place. A test that never called Make leaves the pointer null, and the reset then does nothing.
  void TearDown() override {
    tree.reset();
    test::ControlsTest::TearDown();
  }
  // Builds a fresh tree on each call, so a test can run several configurations in a row. The check
  // box line and RadioFormat are put in place before Attach, so both are there when the page joins
  // its owner. The final layout pass gives the lines and the page their positions, which the
  // geometry checks need.
  void Make(bool allowFromSlide, bool allowDefault, bool withCheckBox, int32_t radioFormat = 0) {
    tree = std::make_unique<test::TStandaloneTree>(640, 400);
    owner = CreateFormComponent<TFrameOptionsList>(tree->Root, false, true);
    owner->SetBounds(TRect{0, 0, 640, 400});
    if (withCheckBox) {
      TOptionsProp* check = owner->AddLine(0)->AddProp(AllocCheckBoxProp, u"Own background", {});
      check->SetControlName(u"chk_pers_fon");
      check->Name = "::Pers_Fon:0";
    }
    page = CreateFormComponent<TBgFrameOptionsList>(owner->Content, false, true);
    page->RadioFormat = radioFormat;
    page->Attach(owner, allowFromSlide, allowDefault);
    owner->UpdateLayout(0);
  }
  // Accepts a null radio and answers false, because the default and from-slide radios are not
  // offered to every owner. Loops can therefore pass all the radios without asking which ones
  // exist.
  static bool Checked(TOptionsProp* radio) {
    auto* button = radio != nullptr ? dynamic_cast<TFrameRadioButton*>(radio->Control()) : nullptr;
    return button != nullptr && button->Checked;
  }
  // Unlike Checked, this needs a radio that exists and whose control really is a radio button,
  // since the cast is not verified.
  static void Check(TOptionsProp* radio) { static_cast<TFrameRadioButton*>(radio->Control())->SetChecked(true); }
  // The page's lines shown, by cell: "solid", "gradient", "style", "image", "size", "fromslide".
  std::vector<std::string> Shown() const {
    // The order here fixes the order of the names returned, so expected lists must follow it:
    // "gradient" before "style", "image" before "size". A null line is skipped, as the from-slide
    // line exists only for an owner that allows that mode.
    const std::pair<TOptionsLine*, const char*> lines[] = {
        {page->SolidLine, "solid"}, {page->GradientLine, "gradient"}, {page->GradientStyleLine, "style"},
        {page->ImageLine, "image"}, {page->ImageSizeLine, "size"},    {page->FromSlideLine, "fromslide"}};
    std::vector<std::string> shown;
    for (const auto& [line, name] : lines)
      if (line != nullptr && line->IsVisible()) shown.push_back(name);
    return shown;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  // Both raw pointers refer to controls inside the tree. They are valid until the next Make or
  // TearDown, so a pointer taken from them must not be kept across a call to Make.
  TFrameOptionsList* owner = nullptr;
  TBgFrameOptionsList* page = nullptr;
};

// Covers the three combinations of the Attach flags. The default radio comes first and the
// from-slide radio last, with the three common modes between them in a fixed order.
TEST_F(BackgroundPage, EachOwnerGetsItsRadiosAndThePageItsNamedCells) {
  struct Case {
    const char* Owner;
    bool FromSlide;
    bool Default;
    std::vector<std::string> Radios;
  };
  const Case cases[] = {
      {"slide options", false, true, {"rad_bgmode_default", "rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image"}},
      {"project options", false, false, {"rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image"}},
      {"transition editor", true, false,
       {"rad_bgmode_solid", "rad_bgmode_gradient", "rad_bgmode_image", "rad_bgmode_fromslide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Owner);
    Make(c.FromSlide, c.Default, false);
    // One radio a line, in the owner, in the table's order.
    std::vector<std::string> radios;
    for (TOptionsLine* line : owner->Lines)
      for (TOptionsProp* prop : line->Props)
        if (dynamic_cast<TFrameRadioButton*>(prop->Control()) != nullptr) radios.push_back(prop->Control()->Name);
    EXPECT_EQ(radios, c.Radios);
    for (const char16_t* name : {u"edit_bg_image", u"spin_bg_imagesize", u"btn_bg_image_browse"})
      EXPECT_NE(page->FindControl(name), nullptr) << WideToUTF8(name);
    EXPECT_EQ(page->FromSlideLine != nullptr, c.FromSlide);
    EXPECT_EQ(Shown(), std::vector<std::string>{"solid"}) << "only the solid colour at first";
    // The page stands beside the solid radio's line, within the owner's width.
    TRect line, shown;
    // Both rectangles are taken in root coordinates, so their differences do not depend on where
    // the owner sits. The page starts 174 units right of the radio's line and 4 above it, and ends
    // 35 before the line's right edge, all after scaling.
    GetRootRect(page->SolidRadio->Line, line);
    GetRootRect(page, shown);
    EXPECT_EQ(shown.Left - line.Left, page->Scale(174));
    EXPECT_EQ(shown.Top - line.Top, page->Scale(-4));
    EXPECT_EQ(line.Right - shown.Right, page->Scale(35));
    EXPECT_GT(page->Height(), 0);
  }
}

// Visibility and enabling are separate here: the chosen radio decides which lines show, and the
// check box decides whether they can be used. With the image radio and a cleared check box, the
// image and size lines stay visible but disabled.
TEST_F(BackgroundPage, TheCheckedModeShowsItsLinesAndTheCheckBoxEnablesThem) {
  Make(false, true, true);
  auto* personal = static_cast<TFrameCheckBox*>(owner->FindControl(u"chk_pers_fon"));
  ASSERT_NE(personal, nullptr);
  struct Case {
    TOptionsProp* Radio;
    bool Personal;
    std::vector<std::string> Shown;
  };
  const Case cases[] = {
      {page->GradientRadio, true, {"gradient", "style"}},
      {page->ImageRadio, true, {"image", "size"}},
      {page->SolidRadio, true, {"solid"}},
      {page->ImageRadio, false, {"image", "size"}},
      {page->DefaultRadio, false, {}},
  };
  for (const Case& c : cases) {
    personal->SetChecked(c.Personal);
    Check(c.Radio);  // the page follows the radio by itself
    page->UpdateControls();
    EXPECT_EQ(Shown(), c.Shown) << c.Radio->Control()->Name;
    for (TOptionsProp* radio : {page->SolidRadio, page->GradientRadio, page->ImageRadio})
      EXPECT_EQ(radio->IsEnabled(), c.Personal) << radio->Control()->Name;
    EXPECT_TRUE(page->DefaultRadio->IsEnabled()) << "the default mode stays offered";
    // Enabling is compared for visible lines only. In the default row neither line is visible, so
    // this loop checks nothing there.
    for (TOptionsLine* line : {page->SolidLine, page->ImageLine})
      if (line->IsVisible()) EXPECT_EQ(line->IsEnabled(), c.Personal);
    int32_t checked = 0;
    // The from-slide radio is left out because this owner was made without that mode.
    for (TOptionsProp* radio : {page->DefaultRadio, page->SolidRadio, page->GradientRadio, page->ImageRadio})
      checked += Checked(radio) ? 1 : 0;
    EXPECT_EQ(checked, 1) << "one mode at a time";
  }
}

// The owners' paths read a slide's, a project's or a transition's keys and write them back.
TEST_F(BackgroundPage, TheOwnersPathsLoadAndStoreTheBackgroundKeys) {
  struct Case {
    const char* Owner;
    TBgOptionsOwner Kind;
    std::string Stored;  // the section's lines
    const char* Checked;
    std::vector<std::string> Shown;
    std::u16string Key;         // the key the choice is read from
    std::u16string ChoiceShown;  // the caption the choice cell shows
  };
  // The same setting is stored differently by owner. A project prefixes its keys with "opt_", and
  // the gradient choice is numbered differently: "Horizontal" is 1 for a slide but 2 for a
  // transition. A shared table of values would show the wrong caption for one of them.
  const Case cases[] = {
      {"slide, nothing stored", TBgOptionsOwner::SlideOptions, "", "rad_bgmode_default", {}, u"", u""},
      {"slide gradient", TBgOptionsOwner::SlideOptions, "bstyle=3\r\nbcolorStyle=1\r\n", "rad_bgmode_gradient",
       {"gradient", "style"}, u"bcolorStyle", u"Horizontal"},
      {"project, nothing stored", TBgOptionsOwner::ProjectOptions, "", "rad_bgmode_solid", {"solid"}, u"", u""},
      {"project image", TBgOptionsOwner::ProjectOptions, "opt_bstyle=2\r\nopt_bfn=/pics/a.jpg\r\n", "rad_bgmode_image",
       {"image", "size"}, u"", u""},
      {"transition from the next slide", TBgOptionsOwner::TransitionEditor, "bstyle=4\r\nCustomEffBg=2\r\n",
       "rad_bgmode_fromslide", {"fromslide"}, u"CustomEffBg", u"Next slide"},
      {"transition gradient", TBgOptionsOwner::TransitionEditor, "bstyle=3\r\nbcolorStyle=2\r\n",
       "rad_bgmode_gradient", {"gradient", "style"}, u"bcolorStyle", u"Horizontal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Owner);
    const bool editor = c.Kind == TBgOptionsOwner::TransitionEditor;
    // The flags follow from the kind: only the transition editor offers the from-slide mode, and
    // only slide options offer the default mode.
    Make(editor, c.Kind == TBgOptionsOwner::SlideOptions, false);
    // Paths are bound after Make, which creates a new page each time, and before loading, which
    // needs them to find the keys.
    BindBackgroundOptionPaths(page, c.Kind);
    auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[S]\r\n" + c.Stored));
    auto store = MakeRef<TItemOptionsStore>(document->FindSection(u"S"));
    // The owner's load sets the mode radio and the page's load fills the cells. UpdateControls
    // follows both, so the visible lines match the loaded mode.
    LoadOptionsList(store.Get(), owner);
    LoadOptionsList(store.Get(), page);
    page->UpdateControls();
    std::string checked;
    for (TOptionsProp* radio : {page->DefaultRadio, page->SolidRadio, page->GradientRadio, page->ImageRadio,
                                page->FromSlideRadio})
      if (Checked(radio)) checked = radio->Control()->Name;
    EXPECT_EQ(checked, c.Checked);
    EXPECT_EQ(Shown(), c.Shown);
    if (!c.Key.empty()) {
      // The choice cell depends on the mode: the from-slide kind for CustomEffBg, the gradient
      // style for the others that name a key.
      TOptionsProp* choice = c.Key == u"CustomEffBg" ? page->FromSlideKind : page->GradientStyle;
      auto* combo = static_cast<TComboProp*>(choice);
      EXPECT_EQ(combo->Button()->Caption()->Text, c.ChoiceShown);
    }
  }

  // Choosing the image mode of a slide writes its style, picture and size; the other radios write
  // nothing over it.
  Make(false, true, false);
  BindBackgroundOptionPaths(page, TBgOptionsOwner::SlideOptions);
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[S]\r\nbstyle=1\r\n"));
  auto store = MakeRef<TItemOptionsStore>(document->FindSection(u"S"));
  LoadOptionsList(store.Get(), owner);
  LoadOptionsList(store.Get(), page);
  Check(page->ImageRadio);
  page->ImageFile->SetValueText(u"/pics/b.png");
  // A size of 5 is below the minimum, so the save below is expected to raise it to 10 instead of
  // storing it as typed.
  page->ImageSize->SetValueText(u"5");
  SaveOptionsList(store.Get(), owner);
  SaveOptionsList(store.Get(), page);
  TIniSection* s = document->FindSection(u"S");
  EXPECT_EQ(s->ReadString(u"bstyle", u""), u"2");
  EXPECT_EQ(s->ReadString(u"bfn", u""), u"/pics/b.png");
  EXPECT_EQ(s->ReadString(u"bsize", u""), u"10") << "at least 10 %";
  // The section held no bcolor before, so this value comes from the save: the solid colour's cell
  // is written even though the image mode is chosen.
  EXPECT_EQ(s->ReadString(u"bcolor", u""), u"0");
}

// Column edges are derived from the page's client width. At a scale of 1 and an owner width of
// 640, w is 640 - 174 - 35 = 431; the gradient line then splits at 215, the image edit ends at
// 396, and the size line's columns end at 341 and 411.
TEST_F(BackgroundPage, TheColumnsFollowThePagesWidth) {
  // The expected columns are the same for both radio formats, so the format given to the owner's
  // radios must not affect the page's own lines.
  for (int32_t format : {0, 2}) {
    SCOPED_TRACE(format);
    Make(true, false, false, format);
    for (int32_t width : {640, 900}) {
      owner->SetBounds(TRect{0, 0, width, 400});
      // The page takes its new width in the layout pass, so it must run after SetBounds and before
      // the columns are read.
      owner->UpdateLayout(0);
      TPoint client;
      page->GetClientSize(client);
      const int32_t w = client.X;
      EXPECT_EQ(w, width - page->Scale(174) - page->Scale(35));
      EXPECT_EQ(page->GetLineFormat(kBgChoiceFormat)->Columns[1], w);
      EXPECT_EQ(page->GetLineFormat(kBgGradientFormat)->Columns[1], w / 2);
      EXPECT_EQ(page->GetLineFormat(kBgGradientFormat)->Columns[2], w);
      EXPECT_EQ(page->GetLineFormat(kBgImageFormat)->Columns[1], w - page->Scale(35));
      EXPECT_EQ(page->GetLineFormat(kBgImageSizeFormat)->Columns[1], w - page->Scale(90));
      EXPECT_EQ(page->GetLineFormat(kBgImageSizeFormat)->Columns[2], w - page->Scale(20));
      EXPECT_EQ(page->GetLineFormat(kBgSolidFormat)->Columns[1], page->Scale(100)) << "the solid line keeps its column";
    }
  }
}

// The scripted dialogs replace the real ones while the object lives, so it is created before
// Browse. The first answer is a file and the second a cancelled dialog.
TEST_F(BackgroundPage, BrowsingStartsInThePicturesFolderAndShowsTheChoice) {
  Make(false, false, false);
  test::TScriptedFileDialogs dialogs;
  dialogs.Files = {u"/pics/new.jpg", u""};
  page->ImageFile->SetValueText(u"/pics/old/a.jpg");
  page->Browse();
  ASSERT_EQ(dialogs.Dialogs.size(), 1u);
  EXPECT_EQ(dialogs.Dialogs[0].FileName, u"/pics/old/a.jpg");
  // The starting folder is cut from the path now in the edit, without a trailing slash, while the
  // file name keeps the full path.
  EXPECT_EQ(dialogs.Dialogs[0].InitialDir, u"/pics/old");
  EXPECT_NE(dialogs.Dialogs[0].Filter.find(u"*.jpg"), std::u16string::npos);
  EXPECT_EQ(page->ImageFile->GetValueText(), u"/pics/new.jpg");
  // Cancelled: the edit keeps its text.
  page->Browse();
  EXPECT_EQ(page->ImageFile->GetValueText(), u"/pics/new.jpg");
}

// What the page relies on is asserted, naming the unit and the place.
TEST_F(BackgroundPage, APageWithoutOwnerOrCellsAsserts) {
  // Built by hand because Make would attach the page, and these cases need one that is not
  // attached.
  tree = std::make_unique<test::TStandaloneTree>(640, 400);
  TFrameOptionsList* list = CreateFormComponent<TFrameOptionsList>(tree->Root, false, true);
  TBgFrameOptionsList* bare = CreateFormComponent<TBgFrameOptionsList>(list->Content, false, true);
  struct Case {
    const char* Call;
    std::function<void()> Run;
    // Compared word for word with the assertion's report, so this text has to change together with
    // the unit's assertions.
    const char* Where;
  };
  const Case cases[] = {
      {"Attach without owner", [&] { bare->Attach(nullptr, true, true); }, "(Slm\\Main\\SlmColorOptions, line: 103)"},
      {"UpdateControls before Attach", [&] { bare->UpdateControls(); }, "(Slm\\Main\\SlmColorOptions, line: 330)"},
      {"Browse before Attach", [&] { bare->Browse(); }, "(Slm\\Main\\SlmColorOptions, line: 384)"},
  };
  for (const Case& c : cases) {
    const std::string report = test::AssertionOf(c.Run);
    EXPECT_NE(report.find("'Assertion failure'"), std::string::npos) << c.Call << ": " << report;
    EXPECT_NE(report.find(c.Where), std::string::npos) << c.Call << ": " << report;
  }
}

TEST_F(BackgroundPage, TheTimeCellShowsAStoredDurationAndReadsItBack) {
  test::TStandaloneTree own(300, 60);
  TFrameOptionsList* list = CreateFormComponent<TFrameOptionsList>(own.Root, false, true);
  TOptionsProp* cell = list->AddLine(0)->AddProp(AllocTimeEditProp, {}, {});
  auto* edit = static_cast<TTimeEditOptionsProp*>(cell)->TimeEdit;
  struct Case {
    std::u16string Stored;
    std::u16string Shown;
    std::u16string Read;
  };
  // Values are milliseconds: 3723004 is 3600000 + 120000 + 3000 + 4, shown as 1:02:03.004. The
  // rows run in order on one cell, and the row that is not a time relies on the one before it, as
  // unreadable text leaves the previous value standing.
  const Case cases[] = {
      {u"65000", u"1:05.0", u"65000"},
      {u"2500", u"2.5", u"2500"},
      {u"3723004", u"1:02:03.004", u"3723004"},
      {u"not a time", u"1:02:03.004", u"3723004"},
      {u"", u"", u""},
      {u"0", u"0.0", u"0"},
  };
  // Asked before any text is set: the cell counts as having a value even while it is still
  // untouched.
  EXPECT_TRUE(cell->HasValue());
  for (const Case& c : cases) {
    cell->SetValueText(c.Stored);
    EXPECT_EQ(edit->GetText(), c.Shown) << WideToUTF8(c.Stored);
    EXPECT_EQ(cell->GetValueText(), c.Read) << WideToUTF8(c.Stored);
  }
}

}  // namespace
}  // namespace slm
