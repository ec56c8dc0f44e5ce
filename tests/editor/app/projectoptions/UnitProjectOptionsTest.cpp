// The project options dialog in real host forms (offscreen): the opener's modal run with OK,
// Cancel and the reset link, the undo state it leaves, the rules of the Main, Screen, Control and
// Advanced pages as tables, the show password that never reaches a file or a packed show in the
// clear, and the duration applied to all slides.
#include "editor/app/projectoptions/UnitProjectOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/archives/kvSlmPack.h"
#include "document/archives/kvSlmUnpack.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmShowPassword.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/project/ProjectFilesTestSupport.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "editor/styles/transitions/slmProjEffectHelper.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

// Opens the project options through the same opener as the program, but replaces its modal run by
// a hook that executes a test's step while the dialog is open. A step finds cells by name, changes
// them and ends the dialog with OK, Cancel or reset; the test then reads the result from the
// project's Main section, its undo states or the returned number. Each test starts with a reset
// program, three slides of 3000 ms and a fresh undo. The hooks and the program are global, so they
// are cleared at the end.
class ProjectOptions : public test::DialogsTest {
 protected:
  // The program is reset before the project is made and the undo installed on it. The hook counts
  // the calls that report a modified project, so a test can tell none from exactly one.
  void SetUp() override {
    DialogsTest::SetUp();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
    InstallSlmUndo(project.Get());
    ProjectOptionsModifiedHook = [this](TSlmProject*) { ++modified; };
  }
  // Both hooks are emptied while the fixture still exists: one refers to its members, the other to
  // the arguments of a Run call that has already returned.
  void TearDown() override {
    RunProjectOptionsHook = nullptr;
    ProjectOptionsModifiedHook = nullptr;
    project = nullptr;
    SetSlmProgram(nullptr);
    DialogsTest::TearDown();
  }
  // ShowOptionsNew with the step run inside the modal loop; the step ends it (ok, cancel, none).
  int32_t Run(const std::function<void(TSlmProjectOptionsFrame* dialog)>& step, int32_t mode = 0,
              std::function<void(float)> sharpening = nullptr) {
    // The lambda holds the step by reference, which works because the opener returns before Run
    // does. The open object has to live across ShowModal, since it is what runs the step inside
    // the loop; the modal result then passes through the opener back to the test.
    RunProjectOptionsHook = [&](TFormServices* host, TFormServices* owner, TSlmProjectOptionsFrame* dialog) {
      test::TWhileOpen open(app, [&] { step(dialog); });
      return host->ShowModal(owner);
    };
    return ShowOptionsNew(nullptr, project.Get(), nullptr, sharpening, mode);
  }
  // A wrong name is reported here with the name itself, so the failure can be traced to a cell and
  // not just to this helper.
  static TOptionsProp* Cell(TSlmProjectOptionsFrame* dialog, const char16_t* name) {
    TOptionsProp* cell = dialog->FindCell(name);
    EXPECT_NE(cell, nullptr) << WideToUTF8(name);
    return cell;
  }
  static bool Enabled(TOptionsProp* cell) { return cell->Control()->IsEnabled(); }
  // Visibility is asked of the whole row, while Enabled asks the control in it: the dialog hides
  // some rows and merely greys others, and the tests tell the two apart.
  static bool Shown(TOptionsProp* cell) { return cell->Line->IsVisible(); }
  static void Tick(TOptionsProp* cell, bool on) { static_cast<TFrameCheckBox*>(cell->Control())->SetChecked(on); }
  static void Type(TOptionsProp* cell, const std::u16string& text) {
    static_cast<TFrameEdit*>(cell->Control())->SetText(text);
  }
  // Reads the ini directly, with a default that no test stores, so an absent key can be told from
  // one holding an empty text.
  std::u16string Main(const char16_t* key) { return project->GetIniFile()->ReadString(u"Main", key, u"<none>"); }

  TRef<TSlmProject> project;
  int32_t modified = 0;
};

TEST_F(ProjectOptions, CancelLeavesEveryKeyAsItWasAndOkWithoutChangeCommitsOneState) {
  // The saved text and the state count are taken before the dialog opens; comparing the whole text
  // catches a write to any saved key, not just to those changed below.
  const std::string before = test::SavedProjectText(project.Get());
  const int32_t states = project->GetUndo()->GetStateCount();
  // Touches drop-downs, a check box and edits on several pages, so a cell that wrote through to
  // the project at once would show up after Cancel.
  const int32_t result = Run([&](TSlmProjectOptionsFrame* dialog) {
    Cell(dialog, u"combo_aspect")->SetValueInt(1);
    Cell(dialog, u"combo_scr_mode")->SetValueInt(3);
    Tick(Cell(dialog, u"chk_protection_password"), true);
    Type(Cell(dialog, u"edit_protection_password"), u"letmein");
    Cell(dialog, u"combo_advanced_runappfn")->SetValueInt(1);
    Type(Cell(dialog, u"edit_advanced_runappfn"), u"\"/usr/bin/true\"");
    dialog->CancelClick();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::SavedProjectText(project.Get()), before) << "a cancelled dialog wrote into the project";
  EXPECT_EQ(project->GetUndo()->GetStateCount(), states);
  EXPECT_EQ(modified, 0);

  // Removes the key if the project has it, since a value left from before would hide whether OK
  // wrote one. Detach takes the item out of its section before it is freed.
  if (TIniItem* variant = project->GetIniFile()->FindSection(u"Main")->FindKey(u"opt_runapponexitiflastslide"))
    if (variant->Detach()) variant->Free();
  EXPECT_EQ(Run([](TSlmProjectOptionsFrame* dialog) { dialog->OkClick(); }), 1);
  EXPECT_EQ(project->GetUndo()->GetStateCount(), states + 1) << "OK commits exactly one state";
  EXPECT_EQ(modified, 1) << "OK in the current-project mode marks the project modified";
  EXPECT_EQ(Main(u"opt_scr_width"), u"1920");
  EXPECT_EQ(Main(u"opt_runapponexitiflastslide"), u"<none>") << "without a program no variant is written";
}

TEST_F(ProjectOptions, TheResetLinkIsOnlyInTheDefaultTemplateModeAndAnswers789) {
  // Starts as true, so the check below also fails when the step never ran.
  bool hasLink = true;
  Run([&](TSlmProjectOptionsFrame* dialog) {
    hasLink = dialog->ResetLink() != nullptr;
    dialog->ResetClick();
    dialog->CancelClick();
  });
  EXPECT_FALSE(hasLink);
  // No OkClick or CancelClick follows here: the reset itself has to end the modal loop, and its
  // own result comes back through the opener in place of 0 or 1.
  EXPECT_EQ(Run([&](TSlmProjectOptionsFrame* dialog) {
              ASSERT_NE(dialog->ResetLink(), nullptr);
              dialog->ResetClick();
            }, kProjectOptionsDefaultTemplate),
            kProjectOptionsResetResult);
  EXPECT_EQ(modified, 0);
}

TEST_F(ProjectOptions, AspectRatiosGiveTheirSizesAndTheScreenPageMirrorsTheSize) {
  struct Case {
    const char* Name;
    int32_t Width, Height;
    const char16_t* Stored;  // AspectRatio in the project, nullptr: absent
    const char16_t* Opens;   // the ratio the drop-down shows
    bool SizeRowShown;
  };
  // 1440 / 1080 is 4 / 3, so the ratio is recognised from the size alone; 1000 / 700 is about 1.43
  // and fits no item. In the third case the size is 16:9 but the text says 4-3, and the
  // contradiction opens as Custom. The size row is expected just for Custom.
  const Case cases[] = {
      {"1440 x 1080 without a ratio", 1440, 1080, nullptr, u"4-3", false},
      {"1000 x 700", 1000, 700, nullptr, u"Custom", true},
      {"a stored ratio that does not match", 1920, 1080, u"4-3", u"Custom", true},
      {"16:9", 1920, 1080, u"16-9", u"16-9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    project->SetInt(u"::opt_scr_width:1920", c.Width);
    project->SetInt(u"::opt_scr_height:1080", c.Height);
    // The cases share one project, so the ratio of the case before has to be replaced; an empty
    // text stands for an absent one here.
    if (c.Stored) project->SetString(u"::AspectRatio:", c.Stored);
    else project->GetIniFile()->FindSection(u"Main")->WriteString(u"AspectRatio", u"");
    Run([&](TSlmProjectOptionsFrame* dialog) {
      TOptionsProp* ratio = Cell(dialog, u"combo_aspect");
      EXPECT_EQ(ratio->GetValueText(), c.Opens);
      EXPECT_EQ(Shown(Cell(dialog, u"spin_aspect_width")), c.SizeRowShown);
      EXPECT_EQ(Cell(dialog, u"spin_aspect_width")->GetValueInt(), c.Width) << "opening keeps the stored size";
      EXPECT_EQ(Cell(dialog, u"spin_scr_width")->GetValueInt(), c.Width) << "the Screen page mirrors it";
      dialog->CancelClick();
    });
  }

  // Worked sizes: 1024 * 3 / 4 = 768 for item 1, 1920 * 10 / 16 = 1200 for item 3, 1920 * 4 / 5 =
  // 1536 for item 0, 1920 * 2 / 3 = 1280 for item 2 and 1920 * 9 / 16 = 1080 for item 4. Item 1
  // comes first, so the next choice also proves that the width returns from 1024 to 1920.
  struct Choice {
    int32_t Index;
    int32_t Width, Height;
  };
  // "4:3" keeps a width of 1024; the others are 1920 wide.
  const Choice choices[] = {{1, 1024, 768}, {3, 1920, 1200}, {0, 1920, 1536}, {2, 1920, 1280}, {4, 1920, 1080}};
  Run([&](TSlmProjectOptionsFrame* dialog) {
    for (const Choice& c : choices) {
      Cell(dialog, u"combo_aspect")->SetValueInt(c.Index);
      EXPECT_EQ(Cell(dialog, u"spin_aspect_width")->GetValueInt(), c.Width) << "item " << c.Index;
      EXPECT_EQ(Cell(dialog, u"spin_aspect_height")->GetValueInt(), c.Height) << "item " << c.Index;
      EXPECT_EQ(Cell(dialog, u"spin_scr_height")->GetValueInt(), c.Height) << "item " << c.Index;
      EXPECT_FALSE(Shown(Cell(dialog, u"spin_aspect_width")));
    }
    // A width typed on the Screen page: the ratio becomes custom and Main shows the same width.
    Type(Cell(dialog, u"spin_scr_width"), u"1234");
    // The height is still 1080 from the last choice, and 1234 x 1080 matches no item. The typed
    // width has to travel back from the Screen page to Main without the ratio changing it again.
    EXPECT_EQ(Cell(dialog, u"combo_aspect")->GetValueText(), u"Custom");
    EXPECT_EQ(Cell(dialog, u"spin_aspect_width")->GetValueInt(), 1234);
    EXPECT_TRUE(Shown(Cell(dialog, u"spin_aspect_width")));
    dialog->OkClick();
  });
  EXPECT_EQ(Main(u"opt_scr_width"), u"1234");
  EXPECT_EQ(Main(u"opt_scr_height"), u"1080");
  EXPECT_EQ(Main(u"AspectRatio"), u"Custom");
}

TEST_F(ProjectOptions, ScreenModesShowTheirRowsAndStoreTheirThreeKeys) {
  struct Case {
    int32_t Mode;
    bool WindowSize, Caption;
    const char16_t *Full, *Fixed, *Borderless;
  };
  // Mode 0 is full screen and leaves the borderless key alone; mode 1 is full screen with a fixed
  // size, so it needs the size row but no caption. Modes 2 and 3 are both windows with the same
  // rows, and the borderless key alone tells them apart.
  const Case cases[] = {
      {0, false, false, u"1", u"0", u"<none>"},
      {1, true, false, u"1", u"1", u"0"},
      {2, true, true, u"0", u"0", u"0"},
      {3, true, true, u"0", u"0", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    // Blanks the key so that a value found after OK was written by this case; mode 0 is expected
    // to leave it blank.
    project->GetIniFile()->FindSection(u"Main")->WriteString(u"opt_withoutborder", u"");
    Run([&](TSlmProjectOptionsFrame* dialog) {
      Cell(dialog, u"combo_scr_mode")->SetValueInt(c.Mode);
      EXPECT_EQ(Shown(Cell(dialog, u"spin_scr_width")), c.WindowSize);
      EXPECT_EQ(Shown(Cell(dialog, u"edit_scr_caption")), c.Caption);
      dialog->OkClick();
    });
    EXPECT_EQ(Main(u"opt_scr_full"), c.Full);
    EXPECT_EQ(Main(u"opt_scr_fullfixedsize"), c.Fixed);
    const std::u16string borderless = Main(u"opt_withoutborder");
    // A blanked key and an absent one both count as not written.
    EXPECT_EQ(borderless.empty() ? std::u16string(u"<none>") : borderless, c.Borderless);
  }
}

TEST_F(ProjectOptions, SharpeningItemsAndAmountsFollowEachOtherAndThePreviewHearsTheAmount) {
  struct Case {
    const char* Action;
    std::function<void(TSlmProjectOptionsFrame*)> Do;
    int32_t Item;
    int32_t Amount;
  };
  std::vector<float> heard;
  // The cases run in one open dialog and build on each other, so their order matters. The amounts
  // 0, 70 and 30 belong to items 0, 1 and 2, and another amount such as 71 selects item 3, custom.
  // Choosing custom afterwards therefore keeps 71, while choosing item 2 moves the amount to 30.
  const Case cases[] = {
      {"type 70", [](TSlmProjectOptionsFrame* d) { Type(Cell(d, u"spin_scr_unsharp"), u"70"); }, 1, 70},
      {"type 71", [](TSlmProjectOptionsFrame* d) { Type(Cell(d, u"spin_scr_unsharp"), u"71"); }, 3, 71},
      {"choose custom", [](TSlmProjectOptionsFrame* d) { Cell(d, u"combo_scr_unsharp")->SetValueInt(3); }, 3, 71},
      {"choose light", [](TSlmProjectOptionsFrame* d) { Cell(d, u"combo_scr_unsharp")->SetValueInt(2); }, 2, 30},
      {"choose none", [](TSlmProjectOptionsFrame* d) { Cell(d, u"combo_scr_unsharp")->SetValueInt(0); }, 0, 0},
      {"type 30", [](TSlmProjectOptionsFrame* d) { Type(Cell(d, u"spin_scr_unsharp"), u"30"); }, 2, 30},
  };
  Run(
      [&](TSlmProjectOptionsFrame* dialog) {
        for (const Case& c : cases) {
          c.Do(dialog);
          EXPECT_EQ(Cell(dialog, u"combo_scr_unsharp")->GetValueInt(), c.Item) << c.Action;
          EXPECT_EQ(Cell(dialog, u"spin_scr_unsharp")->GetValueInt(), c.Amount) << c.Action;
          // back() on an empty vector is undefined, so the check that the preview was called has
          // to come first.
          ASSERT_FALSE(heard.empty());
          EXPECT_EQ(heard.back(), static_cast<float>(c.Amount)) << c.Action;
        }
        dialog->OkClick();
      },
      0, [&](float amount) { heard.push_back(amount); });
  EXPECT_EQ(Main(u"opt_scr_unsharpamount"), u"30");
  EXPECT_EQ(heard.back(), 30.0f) << "the opener hands the stored amount to the preview at the end";
}

TEST_F(ProjectOptions, WatermarkAndCursorRowsFollowTheirBoxesFromTheStart) {
  struct Case {
    int32_t Cursor;
    bool NavBarTicked;
    bool Interval, NavBar, Customise, Hint;
  };
  // The interval is enabled with cursor mode 2, the navigation bar box with 0 and 2, and the
  // customise button needs that box both enabled and ticked. In the second case the bar is ticked
  // but mode 1 greys it, so the button is greyed too, and the hint shows instead.
  const Case cases[] = {
      {0, true, false, true, true, false},  {1, true, false, false, false, true}, {2, true, true, true, true, false},
      {2, false, true, true, false, false}, {0, false, false, true, false, false},
  };
  // With the logo stored as off, the rows have to be disabled by the opening itself; no click has
  // happened yet when the loop below looks at them.
  project->SetString(u"::opt_logo:0", u"0");
  Run([&](TSlmProjectOptionsFrame* dialog) {
    for (const char16_t* name : {u"edit_watermark", u"btn_watermark_browse", u"spin_logo_offset", u"combo_logo_pos",
                                 u"spin_logo_opacity", u"spin_logo_size"})
      EXPECT_FALSE(Enabled(Cell(dialog, name))) << "watermark row enabled at opening: " << WideToUTF8(name);
    Tick(Cell(dialog, u"chk_watermark"), true);
    EXPECT_TRUE(Enabled(Cell(dialog, u"spin_logo_size")));
    for (const Case& c : cases) {
      SCOPED_TRACE("cursor " + std::to_string(c.Cursor) + (c.NavBarTicked ? ", bar ticked" : ", bar clear"));
      // The tick is set before the mode, so the rows are read after both inputs are in place. The
      // cases share the dialog, and each one sets both inputs again to owe nothing to the one
      // before.
      Tick(Cell(dialog, u"chk_control_navbar"), c.NavBarTicked);
      Cell(dialog, u"combo_control_mouseshowmode")->SetValueInt(c.Cursor);
      EXPECT_EQ(Enabled(Cell(dialog, u"spin_control_hidemouse")), c.Interval);
      EXPECT_EQ(Enabled(Cell(dialog, u"chk_control_navbar")), c.NavBar);
      EXPECT_EQ(Enabled(Cell(dialog, u"btn_control_navbar")), c.Customise);
      // The hint has no name to look up here; it is found as the last line of the Control page, so
      // a line added after it would break this check.
      EXPECT_EQ(dialog->PageList(kPageControl)->LastLine()->IsVisible(), c.Hint);
    }
    dialog->CancelClick();
  });
}

TEST_F(ProjectOptions, TheWheelBoxIsInvertedAndTheRunRowsWriteOnlyWithAProgram) {
  struct Case {
    const char* Name;
    bool TickWheel;
    int32_t Run;
    int32_t Variant;  // radio to choose, -1 none
    const char16_t *LockWheel, *LastSlide;
  };
  // A ticked wheel box stores lock 0 and a clear one lock 1. The second case chooses a variant
  // with no program selected and still expects none to be written. With a program, variant 0 is
  // stored as 1 and variant 1 as 0.
  const Case cases[] = {
      {"untouched", false, 0, -1, u"1", u"<none>"},
      {"wheel ticked", true, 0, 1, u"0", u"<none>"},
      {"a program, first variant", false, 1, 0, u"1", u"1"},
      {"another show, second variant", false, 2, 1, u"1", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both keys are blanked because the cases share the project: the wheel box has to open as if
    // its key were absent, and an old variant must not pass for a new one.
    project->GetIniFile()->FindSection(u"Main")->WriteString(u"opt_runapponexitiflastslide", u"");
    project->GetIniFile()->FindSection(u"Main")->WriteString(u"opt_lockwheel", u"");
    Run([&](TSlmProjectOptionsFrame* dialog) {
      TOptionsProp* wheel = Cell(dialog, u"chk_control_wheel");
      EXPECT_FALSE(CellChecked(wheel)) << "a project without the key shows the box clear";
      Tick(wheel, c.TickWheel);
      Cell(dialog, u"combo_advanced_runappfn")->SetValueInt(c.Run);
      // The two kinds of row react differently to the same choice: the radio rows disappear
      // without a program, while the edit stays in view and is greyed.
      EXPECT_EQ(Shown(Cell(dialog, u"rad_runapp_last")), c.Run > 0);
      EXPECT_EQ(Enabled(Cell(dialog, u"edit_advanced_runappfn")), c.Run > 0);
      if (c.Variant >= 0)
        static_cast<TFrameRadioButton*>(Cell(dialog, c.Variant == 0 ? u"rad_runapp_last" : u"rad_runapp_always")->Control())
            ->SetChecked(true);
      dialog->OkClick();
    });
    EXPECT_EQ(Main(u"opt_lockwheel"), c.LockWheel);
    const std::u16string last = Main(u"opt_runapponexitiflastslide");
    EXPECT_EQ(last.empty() ? std::u16string(u"<none>") : last, c.LastSlide);
  }
}

TEST_F(ProjectOptions, AProgramBesideTheOutputProgramIsStoredByItsQuotedName) {
  struct Case {
    const char* Name;
    const char16_t* Chosen;
    const char16_t* Stored;
  };
  const Case cases[] = {
      {"beside the output", u"/shows/out/next.exe", u"\"next.exe\""},
      {"beside it in another case", u"/Shows/OUT/next.exe", u"\"next.exe\""},
      {"elsewhere", u"/opt/tools/run.exe", u"\"/opt/tools/run.exe\""},
      {"already quoted", u"\"/opt/tools/run.exe\"", u"\"/opt/tools/run.exe\""},
      {"nothing", u"", u""},
  };
  // The folder is compared with that of the output program without regard to case, and the path is
  // dropped when they match: /Shows/OUT/next.exe beside /shows/out/Show.exe becomes "next.exe".
  // Other programs keep their full path. Quotes are added once, and an empty name stays empty
  // without them.
  for (const Case& c : cases) EXPECT_EQ(RelativeProgramName(c.Chosen, u"/shows/out/Show.exe"), c.Stored) << c.Name;

  // Through the browse button and the file dialog.
  project->SetString(u"::opt_exefn:", u"/shows/out/Show.exe");
  // Answers the file dialog with the listed file and records what was asked, so the browse button
  // can be clicked without a user.
  test::TScriptedFileDialogs files;
  files.Files = {u"/shows/out/next.exe"};
  Run([&](TSlmProjectOptionsFrame* dialog) {
    Cell(dialog, u"combo_advanced_runappfn")->SetValueInt(1);
    static_cast<TFrameButton*>(Cell(dialog, u"btn_advanced_runappfn_browse")->Control())->Click();
    dialog->OkClick();
  });
  // Stops the test unless exactly one dialog was opened, since the next line reads the first
  // entry.
  ASSERT_EQ(files.Dialogs.size(), 1u);
  EXPECT_NE(files.Dialogs[0].Filter.find(u"*.exe"), std::u16string::npos);
  EXPECT_EQ(Main(u"opt_runapponexitfn"), u"\"next.exe\"");
  EXPECT_EQ(Main(u"opt_runapponexit"), u"1");
}

TEST_F(ProjectOptions, ATypedPasswordReachesNeitherTheFileNorThePackedShowAndStillOpensTheShow) {
  // The umlaut checks that the text survives hashing and comparing beyond ASCII, and the capital
  // letters let the check below prove that case counts.
  const std::u16string password = u"Ein Wörtchen 7";
  bool enabledBefore = true;
  Run([&](TSlmProjectOptionsFrame* dialog) {
    enabledBefore = Enabled(Cell(dialog, u"edit_protection_password"));
    Tick(Cell(dialog, u"chk_protection_password"), true);
    EXPECT_TRUE(Enabled(Cell(dialog, u"edit_protection_password")));
    Type(Cell(dialog, u"edit_protection_password"), password);
    dialog->OkClick();
  });
  EXPECT_FALSE(enabledBefore);
  const std::u16string stored = Main(u"opt_Pass");
  // The form of the stored value is checked as well as its match, so a clear text that happened to
  // compare equal would still fail.
  EXPECT_TRUE(IsShowPasswordHash(stored)) << "the document holds the clear text: " << WideToUTF8(stored);
  EXPECT_TRUE(CheckShowPassword(stored, password));
  EXPECT_FALSE(CheckShowPassword(stored, u"ein wörtchen 7"));

  test::TempDir dir;
  const std::string saved = test::SavedProjectText(project.Get());
  EXPECT_EQ(saved.find(WideToUTF8(password)), std::string::npos) << "the saved project holds the password";
  // The show document as publishing builds it, packed and read back.
  auto show = MakeRef<TIniFile>();
  // From here the show takes its own path: built from the project as a separate ini, saved,
  // packed, unpacked and loaded again. The hash has to survive each stage, and the clear text must
  // appear in none of the two byte searches.
  ASSERT_TRUE(BuildProjectIni(show.Get(), u"/shows/Test.slm", u"Exe", project.Get(), 0));
  ASSERT_TRUE(SaveIniViaTempFile(show.Get(), dir.WPath("Project.slm")));
  {
    // The pack lives in its own block, so this reference to it is gone before the same path is
    // opened for reading.
    auto pack = MakeRef<TSlmPack>(dir.WPath("show.slmshow"), u"9.2.0");
    ASSERT_NE(pack->AddStream(test::MemoryOf(test::ReadBytes(dir / "Project.slm")).Get(), u"Project.slm", 1), nullptr);
  }
  auto unpack = MakeRef<TSlmUnpack>(dir.WPath("show.slmshow"));
  ASSERT_TRUE(unpack->Open());
  int64_t position = 0, size = 0;
  int method = 0;
  // Fills position, method and size, which the next call needs to open the item's stream.
  ASSERT_TRUE(unpack->FindItem(u"Project.slm", position, method, size));
  auto stream = TRef<TStream>::Adopt(unpack->OpenItemStream(method, position, size));
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->ReadBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(bytes.find(WideToUTF8(password)), std::string::npos) << "the packed show holds the password";
  test::WriteBytes(dir / "unpacked.slm", bytes);
  auto document = MakeRef<TIniFile>();
  ASSERT_TRUE(document->LoadFromFile(dir.WPath("unpacked.slm")));
  EXPECT_EQ(document->ReadString(u"Main", u"opt_usepass", u""), u"1");
  // The key is spelled opt_pass here and opt_Pass above, and both spellings have to reach the same
  // value.
  EXPECT_TRUE(CheckShowPassword(document->ReadString(u"Main", u"opt_pass", u""), password)) << "the player refuses the password";

  // Opened again: the edit shows placeholders and OK keeps the hash; emptied it stores nothing.
  Run([&](TSlmProjectOptionsFrame* dialog) {
    // The edit must not show the hash itself: if OK took that text for a new password, the hash
    // would be hashed again and the old password would stop working.
    EXPECT_NE(static_cast<TFrameEdit*>(Cell(dialog, u"edit_protection_password")->Control())->GetText(), stored);
    dialog->OkClick();
  });
  // The value has to be identical, not merely valid for the same password, which shows that an
  // untouched edit is not stored anew.
  EXPECT_EQ(Main(u"opt_Pass"), stored);
  Run([&](TSlmProjectOptionsFrame* dialog) {
    Type(Cell(dialog, u"edit_protection_password"), u"");
    dialog->OkClick();
  });
  EXPECT_EQ(Main(u"opt_Pass"), u"");
}

TEST_F(ProjectOptions, TheApplyButtonTogglesAndOnlyItsStateAtOkCounts) {
  struct Case {
    const char* Name;
    bool Keep;
    bool Repeat;
    int32_t Transition;  // into every slide
    int32_t Clicks;
    std::vector<int32_t> Expected;  // the slides' durations after OK
  };
  // Keeping durations takes the transition out of the 4000 ms that are applied: 4000 - 2500 =
  // 1500. The last slide of a show that closes has none to subtract and gets the full 4000. With
  // transitions of 4000 nothing would be left, and the expected duration is 2 rather than 0.
  const Case cases[] = {
      {"one click", false, false, 0, 1, {4000, 4000, 4000}},
      {"two clicks", false, false, 0, 2, {3000, 3000, 3000}},
      // After the last slide only a repeating show has a transition.
      {"keep durations, 2500 ms transitions", true, false, 2500, 1, {1500, 1500, 4000}},
      {"keep durations, repeating", true, true, 2500, 1, {1500, 1500, 1500}},
      {"keep durations, transitions as long as the duration", true, true, 4000, 1, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case needs a new project because OK changes the durations for good. The undo belongs
    // to a project, so it is installed again, and the slides are fetched after the swap.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
    InstallSlmUndo(project.Get());
    project->SetString(u"::opt_repeat:Close", c.Repeat ? u"Repeat" : u"Close");
    // This setting lives in the program, not in the project, so a new project does not reset it
    // and each case sets it explicitly.
    GetSlmProgram()->SetBool(u":Main:sav_keepslideduration:0", c.Keep);
    TSlides* slides = project->GetSlides();
    for (int32_t i = 0; i < slides->GetCount(); ++i) slides->GetItem(i)->SetTransitionDurationValue(c.Transition);
    // Makes sure the transition length really took effect on a slide; otherwise a wrong duration
    // below could come from the setup.
    ASSERT_EQ(slides->GetTransitionDuration(1, false), c.Transition);
    Run([&](TSlmProjectOptionsFrame* dialog) {
      Cell(dialog, u"spin_duration")->SetValueText(u"4000");
      for (int32_t k = 0; k < c.Clicks; ++k) static_cast<TFrameButton*>(Cell(dialog, u"btn_timing_apply")->Control())->Click();
      // The flag is the parity of the clicks: one click sets it, a second clears it. Nothing is
      // applied until OK, so after two clicks the slides keep their 3000 ms even though the edit
      // says 4000.
      EXPECT_EQ(dialog->ApplyDurationFlag(), c.Clicks % 2 == 1);
      dialog->OkClick();
    });
    for (int32_t i = 0; i < slides->GetCount(); ++i)
      EXPECT_EQ(slides->GetItem(i)->GetDuration(), c.Expected[static_cast<size_t>(i)]) << "slide " << i;
  }
}

TEST_F(ProjectOptions, ThePageShownLastIsShownFirstNextTime) {
  // The page is remembered in the program object, so a known start is set here. Both runs end with
  // Cancel, which shows that the page is kept even when the options are not.
  GetSlmProgram()->ProjectOptionsPage = kPageMain;
  int32_t first = -1;
  Run([&](TSlmProjectOptionsFrame* dialog) {
    first = dialog->CurrentPage();
    dialog->ShowPage(kPageScreen);
    dialog->CancelClick();
  });
  EXPECT_EQ(first, kPageMain);
  Run([&](TSlmProjectOptionsFrame* dialog) {
    // Read before anything changes the page, so it is the page that the opening itself chose.
    first = dialog->CurrentPage();
    dialog->CancelClick();
  });
  EXPECT_EQ(first, kPageScreen);
}

// The manage button's menu reaches the transitions: its Create opens the transition editor.
TEST_F(ProjectOptions, TheManageMenusCreateOpensTheTransitionEditor) {
  int32_t edits = 0;
  bool asNew = false;
  Run([&](TSlmProjectOptionsFrame* dialog) {
    dialog->ShowPage(kPageEffects);
    ASSERT_NE(dialog->Transitions(), nullptr);
    // Stands in for the editor: it counts the call, notes whether a new transition was asked for
    // and returns false, so no second modal dialog opens inside the step.
    dialog->Transitions()->EditDialogHook = [&](const TEditTransitionRequest& request, TEffectProp*, int32_t&) {
      ++edits;
      asNew = request.CreateMode;
      return false;
    };
    // The menu exists only after the click has built it, so it is fetched afterwards and not kept
    // from before.
    dialog->ManageEffectsButton()->Click();
    TMenuDesc* menu = dialog->EffectMenu();
    ASSERT_NE(menu, nullptr) << "the button opened no menu";
    // The item is found by its key, so neither its position nor its caption matters; a negative
    // index means that it is missing, and ChooseItem must not be given one.
    const int32_t create = menu->FindItemByKey(u"Menu_CreateTransition", false);
    ASSERT_GE(create, 0);
    menu->ChooseItem(create);
    dialog->CancelClick();
  });
  EXPECT_EQ(edits, 1) << "Create opened no transition editor";
  EXPECT_TRUE(asNew);
}

}  // namespace
}  // namespace slm
