/*
 * Checks what the program settings dialog stores, previews and leaves alone, and the functions
 * behind its toolbar and templates pages. The fixture puts a small toolbar layout into a temporary
 * program folder, and its tests open a page over it, change cells or rows, and then store directly
 * or through a queued button click. Settings are written before the dialog opens, because the
 * cells load their values at that point, and a second opening follows a reset of services. The
 * toolbar tests go from layout text to list rows and back to a document or to file text, comparing
 * the list as one string.
 */
#include "editor/app/preferences/UnitPreferences2.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/app/AppTestSupport.h"
#include "document/DialogTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored; a missing file reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The section's lines as the file holds them, from its header to the next one.
std::string SectionBytes(const std::string& text, const std::string& section) {
  // An exact, case-sensitive search for the heading. A section that is not there gives an empty
  // string.
  const size_t start = text.find("[" + section + "]");
  if (start == std::string::npos) return {};
  // The line end before the next heading belongs to this section, hence the + 1. In
  // "[a]\nx=1\n[b]\n" the match is at 7 and the result is the first 8 characters. The last section
  // runs to the end of the text.
  const size_t end = text.find("\n[", start + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Goes through a real file, so the layout is parsed as the program would parse it. The folder is
// shared by the calls and layout.ini is overwritten by each of them.
TRef<TIniFile> LayoutOf(const std::string& text) {
  static test::TempDir dir;
  test::WriteBytes(dir / "layout.ini", text);
  auto document = MakeRef<TIniFile>();
  EXPECT_TRUE(document->LoadFromFile(dir.WPath("layout.ini")));
  return document;
}

// The rows as "name" (group rows "[name]", hidden items "-name", plain rows "~name"), a "*" after
// the status bar's.
std::string Rows(TGroupCheckListkBox* list) {
  std::string rows;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TCheckListItem* row = list->GetItem(i);
    // Dividers have no item and are left out of the text, so tests that care about them look at
    // GetItem themselves.
    if (!row) continue;
    std::string text = row->Name;
    // The kind is looked at before the check: a group or plain row is never written with "-",
    // whatever its check says.
    if (row->Kind() == kCheckListGroup) text = "[" + text + "]";
    else if (row->Kind() == kCheckListPlain) text = "~" + text;
    else if (!row->IsChecked()) text = "-" + text;
    if (row->Tag == kStatusBarRowTag) text += "*";
    rows += (rows.empty() ? "" : " ") + text;
  }
  return rows;
}

// Shows all forms a row can take except plain ones, and one bar, bottom-right, that the page does
// not manage. That bar is therefore missing from the expected rows while it must survive in the
// file.
constexpr char kSmallLayout[] =
    "[top-left]\nitem1=new,1\nitem2=open,1\n"
    "[top-right]\nitem1=preview,1\n"
    "[bottom-left]\nitem1=options,1\nitem2=style,0\n"
    "[bottom-right]\nitem1=custom,1\n"
    "[statusbar-left]\nitem1=duration,1\nitem2=size,1\n";

class PreferencesTest : public test::DialogsTest {
 protected:
  // The program is reset into the temporary folder before its paths are asked for, and the files
  // are put under TFileKept before the first write to them.
  void SetUp() override {
    test::DialogsTest::SetUp();
    InstallOptionsColorProp();
    test::ResetProgramIn(dir / "program");
    program = GetSlmProgram();
    fs::create_directories(WideToUTF8(program->UserFolder));
    toolbarFile = WideToUTF8(program->ToolbarFile);
    for (const std::string& file : {toolbarFile, WideToUTF8(program->UserFolder) + "/DefaultProject.slm"})
      kept.push_back(std::make_unique<test::TFileKept>(file));
    test::WriteBytes(toolbarFile, kSmallLayout);
  }
  // The dialog goes first, then the kept files, and the base class last.
  void TearDown() override {
    services.Reset();
    kept.clear();
    test::DialogsTest::TearDown();
  }
  // The returned pointer belongs to the form held by services and must not be used after services
  // is reset. Opening again replaces dialog.
  TSlmPreferencesFrame* Open(int32_t page = kPreferencesProjectPage) {
    dialog = OpenPreferencesDialog(page, services);
    return dialog;
  }

  test::TempDir dir;
  std::vector<std::unique_ptr<test::TFileKept>> kept;
  TSlmProgram* program = nullptr;
  std::string toolbarFile;
  TRef<TFormServices> services;
  TSlmPreferencesFrame* dialog = nullptr;
};

// ---- timeline colours ----------------------------------------------------------------------

TEST(TimelineColors, OpaqueColoursAreStoredWithoutAlphaAndTheOthersWithIt) {
  struct Case {
    TArgbColor colour;
    const char16_t* stored;
  };
  // Stored numbers have blue in the high byte: opaque blue is 255 * 65536 = 16711680. The alpha
  // follows after a comma when it is below 255, as in 0x80 giving 128.
  const Case cases[] = {
      {0xFFA6DCBF, u"12573862"},      // 166,220,191 opaque: 0x00BFDCA6
      {0x80A6DCBF, u"12573862,128"},  // the same at half alpha
      {0xFF0000FF, u"16711680"},      // blue
      {0x00000000, u"0,0"},           // the shading default
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineColorText(c.colour), c.stored) << std::hex << c.colour;
    // The way back shows why alpha may be left out: a text with one number reads as opaque. Fully
    // transparent black needs its "0,0", since "0" alone would come back as opaque black.
    EXPECT_EQ(TextToColor(TimelineColorText(c.colour)), c.colour) << "reads back: " << std::hex << c.colour;
  }
}

TEST_F(PreferencesTest, OkStoresTheTimelineColoursWithAlphaOnlyBelowOpaque) {
  ASSERT_NE(Open(kPreferencesTimelinePage), nullptr);
  EXPECT_EQ(dialog->PageNumber(), kPreferencesTimelinePage);
  EXPECT_EQ(dialog->TimelineColor(0), 0xFFA6DCBFu) << "the path's default";
  // The same colour is set twice, opaque and at half alpha, so the stored texts differ just in the
  // part after the comma. 0x112233 turns into 0x332211, which is 3351057.
  dialog->SetTimelineColor(0, 0xFF112233);
  dialog->SetTimelineColor(1, 0x80112233);
  dialog->StoreSettings();
  EXPECT_EQ(program->GetString(kTimelineColorPaths[0]), u"3351057");  // 0x00332211
  EXPECT_EQ(program->GetString(kTimelineColorPaths[1]), u"3351057,128");
  // A colour nobody changed reads as its transparent default after storing.
  EXPECT_EQ(program->GetString(kTimelineColorPaths[5]), u"0,0");
  // Reset gives every default back; the cell shows the chosen one.
  dialog->ResetTimelineColors();
  // Colour 1 had been changed above and is back at its default, which proves the reset reaches
  // more than the chosen colour.
  EXPECT_EQ(dialog->TimelineColor(1), 0xFF7ACB9Fu);
  ASSERT_NE(dialog->TimelineColorCell(), nullptr);
  // The cell shows colour 0, written as red, green, blue without the alpha.
  EXPECT_EQ(dialog->TimelineColorCell()->GetValueText(), u"#A6DCBF");
}

// ---- the bound cells and Cancel -----------------------------------------------------------

TEST_F(PreferencesTest, CancelStoresNothingAndOkStoresTheCells) {
  // Differs from both the 7 in the path and the 30 typed later, so each possible source of a value
  // can be told apart.
  program->SetString(u":Main:sav_autosaveminutes:7", u"12");
  const std::string before = ReadText(toolbarFile);
  ASSERT_NE(Open(), nullptr);
  auto* period = dynamic_cast<TFrameEdit*>(dialog->FindControl(u"spin_project_autosave_period"));
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->TextControl()->GetText(), u"12") << "loaded from the settings";
  period->TextControl()->SetText(u"30");
  // A change on the Toolbars page too: previewed, never written.
  int32_t previews = 0;
  dialog->OnToolbarPreview = [&](TFrameDialogForm*, TIniFile*) { ++previews; };
  dialog->ShowPage(kPreferencesToolbarsPage);
  // The move button works on the focused row, here the first item of the first bar.
  dialog->ToolbarList()->List()->GetItem(1)->SetFocus();
  // The clicks are only queued here. ShowModal handles them in this order, first the move and then
  // button 1, Cancel, which ends the dialog with false.
  test::PostClick(services.Get(), dialog->FindControl(u"btn_toolbars_movedown"));
  test::PostClick(services.Get(), dialog->ButtonsPanel()->GetButton(1));
  EXPECT_FALSE(services->ShowModal(nullptr));
  EXPECT_EQ(previews, 1) << "the button's click moved the row";
  EXPECT_EQ(program->GetString(u":Main:sav_autosaveminutes:7"), u"12");
  EXPECT_EQ(ReadText(toolbarFile), before);
  // Stays set after Cancel: the preview has already changed the opener's bars, and they must be
  // loaded again to match the file.
  EXPECT_TRUE(dialog->ToolbarsChanged()) << "the opener reloads the bars";

  services.Reset();
  // The counterpart: the same edit followed by storing does reach the settings, so the unchanged
  // value above is due to Cancel and not to a cell without a binding.
  ASSERT_NE(Open(), nullptr);
  dynamic_cast<TFrameEdit*>(dialog->FindControl(u"spin_project_autosave_period"))->TextControl()->SetText(u"30");
  dialog->StoreSettings();
  EXPECT_EQ(program->GetString(u":Main:sav_autosaveminutes:7"), u"30");
}

TEST_F(PreferencesTest, AClickOnATrackHeightCaptionGivesTheDefaultBackAndOkStoresIt) {
  // Both heights start away from 100, so the test can see one go back to the default and the other
  // keep its value.
  program->SetInt(u":Main:sav_timeline_trackslideheight2:100", 250);
  program->SetInt(u":Main:sav_timeline_trackaudioheight2:100", 180);
  ASSERT_NE(Open(kPreferencesTimelinePage), nullptr);
  ASSERT_NE(dialog->TrackHeightCaption(0), nullptr);
  // Queued before the click on OK, so the default is already in the cell when the settings are
  // stored.
  test::PostClick(services.Get(), dialog->TrackHeightCaption(0)->Control(), 2, -1);
  test::PostClick(services.Get(), dialog->ButtonsPanel()->GetButton(0));
  EXPECT_TRUE(services->ShowModal(nullptr));
  EXPECT_EQ(program->GetInt(u":Main:sav_timeline_trackslideheight2:100"), 100);
  EXPECT_EQ(program->GetInt(u":Main:sav_timeline_trackaudioheight2:100"), 180);
}

TEST_F(PreferencesTest, ColourManagementEnablesTheModeAndShowsTheProfileLineForACustomProfile) {
  // A file that exists but holds no profile, so the marking is tested on its content and not on a
  // missing path.
  const std::string bad = dir / "bad.icc";
  test::WriteBytes(bad, "not a profile");
  struct Case {
    const char16_t* enabled;
    const char16_t* mode;
    bool modeEnabled;
    bool lineShown;
  };
  // The two conditions are independent: the chooser follows the enabled setting, the profile line
  // follows mode 3. Row "0/3" has the chooser disabled and the line still shown.
  const Case cases[] = {
      {u"1", u"3", true, true},
      {u"1", u"0", true, false},
      {u"0", u"3", false, true},
      {u"0", u"4", false, false},
  };
  for (const Case& c : cases) {
    program->SetString(u":Main:sav_colormanagement_enabled:1", c.enabled);
    program->SetString(u":Main:sav_colormanagement_mode:0", c.mode);
    program->SetString(u":Main:sav_colormanagement_profile", UTF8ToWide(bad));
    // The dialog reads the settings on opening, so every row needs a new one; the old one is
    // released first.
    services.Reset();
    ASSERT_NE(Open(kPreferencesSystemPage), nullptr);
    const std::string row = WideToUTF8(c.enabled) + "/" + WideToUTF8(c.mode);
    ASSERT_NE(dialog->ColorModeChooser(), nullptr);
    EXPECT_EQ(dialog->ColorModeChooser()->Control()->IsEnabled(), c.modeEnabled) << row;
    ASSERT_NE(dialog->ProfileLine(), nullptr);
    EXPECT_EQ(dialog->ProfileLine()->IsVisible(), c.lineShown) << row;
    if (c.lineShown) {
      EXPECT_TRUE(dialog->ProfileMarked()) << row << ": a file that is no profile is marked";
    }
  }
}

// ---- the Toolbars page -----------------------------------------------------------------------

TEST_F(PreferencesTest, ToolbarListReadsEachManagedBarUpToItsFirstUnreadableEntry) {
  struct Case {
    const char* layout;
    const char* rows;
  };
  // In the second layout item3=save is well formed but comes after the unreadable item2, so it is
  // not reached. In its top-right bar the reading looks for item2, finds none and stops before
  // item3.
  const Case cases[] = {
      {kSmallLayout,
       "[top-left] new open [top-right] preview [bottom-left] options -style [statusbar-left]* duration* size*"},
      // Three fields end the bar's reading there; a gap in the numbering too.
      {"[top-left]\nitem1=new,1\nitem2=open,1,x\nitem3=save,1\n[top-right]\nitem1=a,1\nitem3=b,1\n",
       "[top-left] new [top-right] a [bottom-left] [statusbar-left]*"},
      // Hidden dividers and gaps leave the list; any flag but "0" shows.
      {"[top-left]\nitem1=separator,0\nitem2=spacer,1\nitem3=new,2\nitem4=open,0\nitem5=spacer,0\n",
       "[top-left] ~spacer new -open [top-right] [bottom-left] [statusbar-left]*"},
      {"", "[top-left] [top-right] [bottom-left] [statusbar-left]*"},
  };
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  TGroupCheckListkBox* list = dialog->ToolbarList();
  // Detached from the dialog, so filling the list here does not set off its preview.
  list->OnChange = nullptr;
  for (const Case& c : cases) {
    FillToolbarList(list, LayoutOf(c.layout).Get());
    EXPECT_EQ(Rows(list), c.rows) << c.layout;
    // Holds for the empty layout too, where the list consists of the four headings and the
    // divider.
    EXPECT_EQ(list->GetItem(list->Count() - 1), nullptr) << "a divider closes the list";
  }
}

TEST_F(PreferencesTest, ToolbarListWritesOnlyTheManagedBarsAndKeepsEveryOtherSection) {
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  TGroupCheckListkBox* list = dialog->ToolbarList();
  list->OnChange = nullptr;
  // The hidden separator is dropped while the list is filled, so the items behind it move up: new
  // was item2 here and is written as item1.
  FillToolbarList(list, LayoutOf("[top-left]\nitem1=separator,0\nitem2=new,1\nitem3=open,0\nitem4=gone,1\n").Get());
  // Has five top-left entries against the three to be written, which makes leftovers visible, and
  // two sections the page does not manage.
  TRef<TIniFile> target = LayoutOf("[mine]\nkeep=1\n[top-left]\nitem1=x,1\nitem2=y,1\nitem3=z,1\nitem4=w,1\nitem5=v,1\n"
                                 "[statusbar-right]\nitem1=clock,1\n");
  WriteToolbarList(list, target.Get());
  EXPECT_EQ(target->ReadString(u"mine", u"keep", u""), u"1");
  EXPECT_EQ(target->ReadString(u"statusbar-right", u"item1", u""), u"clock,1");
  EXPECT_EQ(target->ReadString(u"top-left", u"item1", u""), u"new,1") << "the hidden divider is gone";
  EXPECT_EQ(target->ReadString(u"top-left", u"item2", u""), u"open,0");
  EXPECT_EQ(target->ReadString(u"top-left", u"item3", u""), u"gone,1");
  EXPECT_EQ(target->ReadString(u"top-left", u"item4", u"none"), u"none") << "old entries do not stay";
  // A managed bar without items still gets its section.
  EXPECT_NE(target->FindSection(u"statusbar-left"), nullptr);
}

// A move swaps the focused row with its neighbour, and the headings take part in this. That is how
// an item changes bars: it steps over a heading. The status bar is closed off from the other bars
// in both directions.
TEST_F(PreferencesTest, ToolbarListRowsMoveWithinTheBarsOrWithinTheStatusBarOnly) {
  struct Case {
    int32_t focused;
    bool up;
    bool moved;
    // Used for rows that move; where nothing moves, the list is compared with its state before the
    // attempt.
    const char* rows;
  };
  // [top-left]0 new1 open2 [top-right]3 preview4 [bottom-left]5 options6 -style7 [statusbar-left]8 duration9 size10
  const Case cases[] = {
      {4, true, true, "[top-left] new open preview [top-right] [bottom-left] options -style [statusbar-left]* duration* size*"},
      {2, false, true, "[top-left] new [top-right] open preview [bottom-left] options -style [statusbar-left]* duration* size*"},
      {9, true, false, ""},   // the status bar's first item
      {7, false, false, ""},  // the last item of bottom-left
      {1, true, false, ""},   // nothing above index 1
      {0, false, false, ""},  // the first group stays first
      {10, false, false, ""}, // not past the closing divider
      {3, true, true, "[top-left] new [top-right] open preview [bottom-left] options -style [statusbar-left]* duration* size*"},
      {10, true, true, "[top-left] new open [top-right] preview [bottom-left] options -style [statusbar-left]* size* duration*"},
  };
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  TGroupCheckListkBox* list = dialog->ToolbarList();
  list->OnChange = nullptr;
  for (const Case& c : cases) {
    // Filled again for each case, since a move changes the list for good. No callback is attached
    // yet, so the filling is not counted as a change.
    FillToolbarList(list, LayoutOf(kSmallLayout).Get());
    const std::string before = Rows(list);
    int32_t changes = 0;
    list->OnChange = [&](TGroupCheckListkBox*) { ++changes; };
    list->List()->GetItem(c.focused)->SetFocus();
    ASSERT_EQ(list->FocusedIndex(), c.focused);
    EXPECT_EQ(MoveToolbarRow(list, c.up), c.moved) << "row " << c.focused << (c.up ? " up" : " down");
    EXPECT_EQ(Rows(list), c.moved ? std::string(c.rows) : before) << "row " << c.focused << (c.up ? " up" : " down");
    EXPECT_EQ(changes, c.moved ? 1 : 0) << "row " << c.focused;
    // The callback refers to this iteration's counter and has to be gone before the counter is.
    list->OnChange = nullptr;
  }
}

TEST_F(PreferencesTest, ToolbarListDividersAndGapsGoInAtTheFocusedRowOrFirstInTheFirstBar) {
  struct Case {
    // -1 leaves the focus as filling the list left it.
    int32_t focused;
    const char16_t* name;
    const char* rows;
  };
  // With the focus on a heading the new row goes in behind it, on an item in front of it: row 4 is
  // preview, and the spacer lands between it and its heading. Without a chosen row it becomes the
  // first row of the first bar.
  const Case cases[] = {
      {0, u"separator", "[top-left] ~separator new open [top-right] preview"},
      {-1, u"spacer", "[top-left] ~spacer new open [top-right] preview"},
      {4, u"spacer", "[top-left] new open [top-right] ~spacer preview"},
  };
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  TGroupCheckListkBox* list = dialog->ToolbarList();
  list->OnChange = nullptr;
  for (const Case& c : cases) {
    FillToolbarList(list, LayoutOf("[top-left]\nitem1=new,1\nitem2=open,1\n[top-right]\nitem1=preview,1\n").Get());
    if (c.focused >= 0) list->List()->GetItem(c.focused)->SetFocus();
    int32_t changes = 0;
    list->OnChange = [&](TGroupCheckListkBox*) { ++changes; };
    InsertToolbarGap(list, c.name);
    list->OnChange = nullptr;
    EXPECT_EQ(changes, 1) << c.focused << ": one preview";
    // Compares the beginning of the text, as the headings of the two remaining bars follow in
    // every case.
    EXPECT_EQ(Rows(list).substr(0, std::string(c.rows).size()), c.rows) << c.focused;
    TCheckListItem* focused = list->GetItem(list->FocusedIndex());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Name, WideToUTF8(c.name)) << "the new row has the focus";
  }
}

// Works on the file's text instead of a parsed document, which is what keeps comments, odd spacing
// and unmanaged sections as they were written.
TEST_F(PreferencesTest, ToolbarListSplicedIntoAFileLeavesEveryOtherLineAsItWas) {
  struct Case {
    const char* original;
    const char* spliced;
  };
  // Managed sections the file lacks are added at its end in the order of the bars, so the first
  // case gets top-right and bottom-left after statusbar-left. In the second, [Top-Left] is
  // recognised despite its capitals and written in lower case, and the unfinished last line is
  // closed with \r\n before anything is added.
  const Case cases[] = {
      // The managed sections replaced in place, their closing blank lines kept; the others as they were.
      {"; my bars\n[top-left]\nitem1=old,1\n\n[bottom-right]\nitem1 = mine ,0\n[statusbar-left]\nitem1=x,1\n",
       "; my bars\n[top-left]\nitem1=new,1\nitem2=open,0\n\n[bottom-right]\nitem1 = mine ,0\n[statusbar-left]\n"
       "item1=size,1\n[top-right]\n[bottom-left]\n"},
      // Windows line ends stay Windows line ends; a missing last line end is given.
      {"[Top-Left]\r\nitem1=a,1\r\n[statusbar-right]\r\nitem1=clock,1",
       "[top-left]\r\nitem1=new,1\r\nitem2=open,0\r\n[statusbar-right]\r\nitem1=clock,1\r\n[top-right]\r\n"
       "[bottom-left]\r\n[statusbar-left]\r\nitem1=size,1\r\n"},
      {"", "[top-left]\nitem1=new,1\nitem2=open,0\n[top-right]\n[bottom-left]\n[statusbar-left]\nitem1=size,1\n"},
  };
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  TGroupCheckListkBox* list = dialog->ToolbarList();
  list->OnChange = nullptr;
  FillToolbarList(list, LayoutOf("[top-left]\nitem1=new,1\nitem2=open,0\n[statusbar-left]\nitem1=size,1\n").Get());
  for (const Case& c : cases) EXPECT_EQ(SpliceToolbarSections(c.original, list), c.spliced) << c.original;
}

TEST_F(PreferencesTest, OkAndPreviewRewriteOnlyTheManagedBars) {
  // An unmanaged bar written by hand, in a form the document model would not write itself.
  const std::string own = "[bottom-right]\n; mine\nitem1=custom,1\nitem2 = odd ,0\n\n";
  // Swaps the bar's plain two lines for the handwritten form inside the small layout; the other
  // sections stay as they are.
  test::WriteBytes(toolbarFile, std::string(kSmallLayout).replace(std::string(kSmallLayout).find("[bottom-right]"),
                                                                  std::string("[bottom-right]\nitem1=custom,1\n").size(), own));
  // Makes sure the setup took hold, including the blank line at the end, before the same bytes are
  // used as the expected result.
  ASSERT_EQ(SectionBytes(ReadText(toolbarFile), "bottom-right"), own);
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  std::vector<std::string> previewed;
  dialog->OnToolbarPreview = [&](TFrameDialogForm*, TIniFile* layout) {
    previewed.push_back(WideToUTF8(layout->ReadString(u"bottom-right", u"item1", u"")) + "|" +
                        WideToUTF8(layout->ReadString(u"top-left", u"item1", u"")));
  };
  TGroupCheckListkBox* list = dialog->ToolbarList();
  // Row 1 is new, the first item of top-left. Changing the check from code sets off the preview
  // just as a click does.
  list->GetItem(1)->SetChecked(false);
  ASSERT_EQ(previewed.size(), 1u) << "a check is previewed";
  EXPECT_EQ(previewed[0], "custom,1|new,0") << "the unmanaged bar keeps its items in the preview";
  dialog->StoreSettings();
  const std::string after = ReadText(toolbarFile);
  EXPECT_EQ(SectionBytes(after, "bottom-right"), own);
  // Read from the disk into a new document, so the values come from the file and not from the
  // dialog's list.
  TRef<TIniFile> saved = MakeRef<TIniFile>();
  ASSERT_TRUE(saved->LoadFromFile(program->ToolbarFile));
  EXPECT_EQ(saved->ReadString(u"top-left", u"item1", u""), u"new,0");
  EXPECT_EQ(saved->ReadString(u"statusbar-left", u"item2", u""), u"size,1");
}

TEST_F(PreferencesTest, ResetAndAProfileFromBeforeANewItemFillTheListFromTheShippedDefaults) {
  // The defaults know an item, added, that the older profile below has never heard of.
  test::WriteBytes(WideToUTF8(program->DefaultToolbarFile),
                   "[top-left]\nitem1=new,1\nitem2=open,1\nitem3=added,1\n[top-right]\n[bottom-left]\n[statusbar-left]\n");
  const std::string profile = dir / "old.ztb";
  // Has the items in another order, one of them hidden, and one that the defaults do not contain.
  test::WriteBytes(profile, "[top-left]\nitem1=open,1\nitem2=unknown,1\nitem3=new,0\n");
  ASSERT_NE(Open(kPreferencesToolbarsPage), nullptr);
  int32_t previews = 0;
  dialog->OnToolbarPreview = [&](TFrameDialogForm*, TIniFile*) { ++previews; };
  // Takes the place of the file chooser: it hands over the profile's path, and true stands for a
  // file having been chosen.
  dialog->ChooseOpenFile = [&](const std::u16string& filter, std::u16string& file) {
    EXPECT_NE(filter.find(u"*.ztb"), std::u16string::npos);
    file = UTF8ToWide(profile);
    return true;
  };
  dialog->ToolbarButton("btn_toolbars_load");
  // The order and the flags come from the profile, the set of items from the defaults: unknown is
  // dropped, and added is put at the end of its bar.
  EXPECT_EQ(Rows(dialog->ToolbarList()), "[top-left] open -new added [top-right] [bottom-left] [statusbar-left]*");
  // The folder of the loaded profile is remembered, without the file name.
  EXPECT_EQ(program->GetString(u":Main:SavedToolbarsPath:"), UTF8ToWide(dir.Path()));
  dialog->ToolbarButton("btn_toolbars_reset");
  EXPECT_EQ(Rows(dialog->ToolbarList()), "[top-left] new open added [top-right] [bottom-left] [statusbar-left]*");
  // Loading and resetting give one preview each, however many rows they change.
  EXPECT_EQ(previews, 2);
  // Saving writes the four bars alone.
  const std::string saved = dir / "mine.ztb";
  // The file already has a foreign section. Unlike OK, which keeps such sections, saving a profile
  // replaces the whole file.
  test::WriteBytes(saved, "[other]\nx=1\n");
  dialog->ChooseSaveFile = [&](const std::u16string&, std::u16string& file) {
    file = UTF8ToWide(saved);
    return true;
  };
  dialog->ToolbarButton("btn_toolbars_save");
  const std::string text = ReadText(saved);
  EXPECT_EQ(text.find("[other]"), std::string::npos) << text;
  EXPECT_NE(text.find("item3=added,1"), std::string::npos) << text;
}

// ---- the Templates page --------------------------------------------------------------------

TEST(TemplatesPage, ButtonsDeletionAndTheDefaultFollowTheSelection) {
  test::TempDir dir;
  // A template is a folder Name.zt holding Name.slm. Kept has both, while Missing, named further
  // down, has nothing on the disk.
  fs::create_directories(dir / "T/Kept.zt");
  test::WriteBytes(dir / "T/Kept.zt/Kept.slm", "x");
  struct Case {
    std::vector<std::u16string> names;
    int32_t selected;
    bool canEdit;
    bool canDelete;
  };
  // Entry 0 can be edited but not deleted. A selection past the end, 2 with two names, allows
  // neither, and so does an empty list.
  const Case cases[] = {
      {{u"Default"}, 0, true, false},
      {{u"Default", u"A"}, 0, true, false},
      {{u"Default", u"A"}, 1, true, true},
      {{u"Default", u"A"}, 2, false, false},
      {{}, 0, false, false},
  };
  for (const Case& c : cases) {
    TTemplatesPageState state;
    state.Names = c.names;
    state.Selected = c.selected;
    EXPECT_EQ(state.CanEdit(), c.canEdit) << c.names.size() << "/" << c.selected;
    EXPECT_EQ(state.CanDelete(), c.canDelete) << c.names.size() << "/" << c.selected;
  }
  TTemplatesPageState state;
  state.Names = {u"Default", u"Kept", u"Missing"};
  state.Marker = u"new";
  state.Selected = 2;
  // Tries the entry without files first: the default must stay where it was, and the marker stays
  // on entry 0.
  state.UseSelectedByDefault(dir.WPath("T"));
  EXPECT_EQ(state.DefaultName, u"") << "a template without its project file is not taken";
  EXPECT_EQ(state.ChooserItems()[0], u"Default - new");
  state.Selected = 1;
  state.UseSelectedByDefault(dir.WPath("T"));
  EXPECT_EQ(state.DefaultName, u"Kept");
  EXPECT_EQ(state.ChooserItems(), (std::vector<std::u16string>{u"Default", u"Kept - new", u"Missing"}));
  state.Selected = 2;
  // Takes the name off the list and remembers it in ToDelete. Of three entries the last was
  // selected, so the selection moves from 2 to 1.
  state.DeleteSelected();
  EXPECT_EQ(state.Selected, 1) << "the new last entry";
  EXPECT_EQ(state.ToDelete, std::vector<std::u16string>{u"Missing"});
  state.Selected = 0;
  // Choosing entry 0 clears the default's name again instead of storing "Default".
  state.UseSelectedByDefault(dir.WPath("T"));
  EXPECT_EQ(state.DefaultName, u"");
}

// Deletions wait until the move of the folder has worked out. If the new folder cannot be made,
// the old one stays with everything in it, including the template marked for deletion.
TEST_F(PreferencesTest, OkMovesTheTemplatesFolderAndDeletesOnlyWhenTheNewFolderStands) {
  struct Case {
    const char* target;  // relative to the test folder
    bool moved;
  };
  const Case cases[] = {
      {"blocker/sub", false},  // under a file: cannot be made
      {"new/templates", true},
  };
  // A plain file standing where the first case needs a folder, so creating anything below it
  // fails.
  test::WriteBytes(dir / "blocker", "a file");
  for (const Case& c : cases) {
    // The case before may have moved the folder away, so it is built anew.
    fs::remove_all(dir / "old");
    fs::create_directories(dir / "old/A.zt");
    fs::create_directories(dir / "old/B.zt");
    test::WriteBytes(dir / "old/A.zt/A.slm", "a");
    test::WriteBytes(dir / "old/B.zt/B.slm", "b");
    program->SetString(u":Main:TemplatesFolder:", dir.WPath("old"));
    services.Reset();
    ASSERT_NE(Open(kPreferencesTemplatesPage), nullptr);
    TTemplatesPageState& state = dialog->Templates();
    ASSERT_EQ(state.Names.size(), 3u);
    // Looks up where B stands among the entries instead of relying on the order in which the
    // folder was listed. Entry 0 is the default project.
    state.Selected = state.Names[1] == u"B" ? 1 : 2;
    dialog->TemplatesButton("btn_templates_del");
    dialog->FolderEdit(0)->TextControl()->SetText(UTF8ToWide(dir / c.target));
    dialog->StoreTemplates();
    // The place where the templates have to be after this case: the new folder after a move,
    // otherwise the old one.
    const std::string folder = c.moved ? dir / c.target : dir / "old";
    EXPECT_EQ(program->GetString(u":Main:TemplatesFolder:"), UTF8ToWide(folder)) << c.target;
    // A was not marked for deletion and must be there in both cases.
    EXPECT_TRUE(fs::exists(folder + "/A.zt/A.slm")) << c.target;
    EXPECT_EQ(fs::exists(folder + "/B.zt"), !c.moved) << c.target << ": deleted only in a folder that stands";
    EXPECT_EQ(fs::exists(dir / "old"), !c.moved) << c.target;
  }
}

TEST_F(PreferencesTest, OkMovesTheStylesAndTransitionsFoldersOrSimplyTakesANewOne) {
  struct Case {
    int32_t edit;          // 1 styles, 2 transitions
    bool oldExists;
    const char* target;    // empty: the edit is cleared
    const char* stored;    // relative to the test folder
  };
  // A cleared edit and a target that cannot be made both leave the old folder in the settings.
  // When the old folder does not exist, there is nothing to move and the new path is simply
  // stored.
  const Case cases[] = {
      {1, true, "styles2", "styles2"},
      {1, false, "styles3", "styles3"},
      {2, true, "fx2", "fx2"},
      {2, true, "", "old"},
      {1, true, "blocker/x", "old"},
  };
  test::WriteBytes(dir / "blocker", "a file");
  // Entry 0 is a filler, so the edit's number can be used as the index.
  const char16_t* const paths[] = {nullptr, u":Main:SlideStylesFolder:", u":Main:EffectsFolder:"};
  for (const Case& c : cases) {
    const std::string row = std::to_string(c.edit) + "/" + c.target;
    fs::remove_all(dir / "old");
    if (c.oldExists) {
      fs::create_directories(dir / "old");
      test::WriteBytes(dir / "old/kept.txt", "kept");
    }
    program->SetString(paths[c.edit], dir.WPath("old"));
    services.Reset();
    ASSERT_NE(Open(kPreferencesTemplatesPage), nullptr);
    EXPECT_EQ(dialog->FolderEdit(c.edit)->TextControl()->GetText(), dir.WPath("old")) << row;
    dialog->FolderEdit(c.edit)->TextControl()->SetText(*c.target ? dir.WPath(c.target) : std::u16string());
    dialog->StoreTemplates();
    EXPECT_EQ(program->GetString(paths[c.edit]), dir.WPath(c.stored)) << row;
    if (c.oldExists) {
      // Looks in the folder that ended up in the settings, so one check covers files that moved
      // and files that had to stay.
      EXPECT_TRUE(fs::exists(dir / (std::string(c.stored) + "/kept.txt"))) << row << ": the files went along";
    }
  }
}

TEST_F(PreferencesTest, EditingAMissingDefaultProjectStartsFromTheDefaultsAndSavesWhenAsked) {
  const std::string file = WideToUTF8(program->UserFolder) + "/DefaultProject.slm";
  fs::remove(file);
  ASSERT_NE(Open(kPreferencesTemplatesPage), nullptr);
  std::vector<int32_t> kinds;
  int32_t answer = 0;
  // Stands in for the template editor. It returns answer by reference, so the same hook first
  // declines with 0 and later accepts with 1.
  dialog->EditTemplate = [&](void*, TFormServices*, TSlmProject* project, int32_t kind) {
    kinds.push_back(kind);
    EXPECT_TRUE(project->GetBool(u"::opt_isblankproject:0"));
    // The project handed to the editor must come with undo, also when it was made from the
    // defaults and not read from a file.
    EXPECT_NE(project->GetUndo(), nullptr);
    return answer;
  };
  dialog->Templates().Selected = 0;
  dialog->TemplatesButton("btn_templates_cust");
  EXPECT_FALSE(fs::exists(file)) << "no answer, no file";
  answer = 1;
  dialog->TemplatesButton("btn_templates_cust");
  EXPECT_TRUE(fs::exists(file));
  // Both clicks reached the editor, the declined one as well, and with the same kind.
  EXPECT_EQ(kinds, (std::vector<int32_t>{2, 2}));

  // A template whose project cannot be read is reported.
  fs::create_directories(dir / "T/Broken.zt");
  test::WriteBytes(dir / "T/Broken.zt/Broken.slm", "not a project");
  program->SetString(u":Main:TemplatesFolder:", dir.WPath("T"));
  // The new templates folder is picked up by opening the dialog again.
  services.Reset();
  ASSERT_NE(Open(kPreferencesTemplatesPage), nullptr);
  std::vector<std::u16string> errors;
  dialog->ErrorBox = [&](const std::u16string& text) { errors.push_back(text); };
  // Entry 1 is the first one after the default project, and Broken is the sole template in the
  // folder.
  dialog->Templates().Selected = 1;
  dialog->TemplatesButton("btn_templates_cust");
  // One failed reading gives one message, neither silence nor a repeated report.
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace slm
