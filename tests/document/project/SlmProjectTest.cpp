/*
 * Checks the options of a project that are computed or converted on access, and the functions that
 * work on the active project, its folders and its sections. Options are addressed as
 * ":section:key:default", where an empty section means Main. Some keys do not return the stored
 * text: the value is shifted, derived from other keys or changed by a program setting. Several
 * tests therefore read the ini section directly beside the option.
 */
#include "document/project/SlmProject.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "foundation/app/kvEvents.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// Gives each test a project with the new-project defaults. The program is reset first, so the
// defaults do not depend on settings left by an earlier test.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    project = MakeRef<TSlmProject>();
    SetNewProjectDefaults(project.Get(), true);
  }
  TRef<TSlmProject> project;
};

TEST_F(ProjectTest, ANewProjectReadsItsComputedOptions) {
  EXPECT_EQ(project->GetString(u":virt:virtdefduration:"), u"5000");
  EXPECT_EQ(project->GetInt(u"::opt_bstyle:"), 1);
  // The default in the address is 0 as well, so the next line reads the raw key to show that a 1
  // is really stored.
  EXPECT_EQ(project->GetString(u"::opt_bcolorStyle:0"), u"0");
  EXPECT_EQ(ReadString(project->GetIniFile()->FindSection(u"Main"), u"opt_bcolorStyle", u""), u"1");
  EXPECT_EQ(project->GetString(u"::AspectRatio:"), u"16-9");
  EXPECT_EQ(project->GetInt(u"::opt_runapponexitiflastslide:"), 1);
  EXPECT_EQ(project->GetDefaultDuration(), 5000);
  EXPECT_EQ(project->GetString(u"::projectname:Project1"), u"Project1");
  EXPECT_EQ(project->GetString(u":Main:virtdefduration:x"), u"x");  // only "virt" computes
  // Changes the program setting under a living project. The same option now includes the default
  // transition: 5000 + 2000 = 7000.
  test::ResetProgram("sav_showfullslideduration=1");
  EXPECT_EQ(project->GetString(u":virt:virtdefduration:"), u"7000");
  project->SetString(u":virt:virtdefduration", u"1");
  EXPECT_EQ(project->GetString(u"::DefDuration:"), u"2");
  // Writing zero leaves the stored duration as it was.
  project->SetString(u":virt:virtdefduration", u"0");
  EXPECT_EQ(project->GetString(u"::DefDuration:"), u"2");
}

TEST_F(ProjectTest, AspectRatioFollowsTheShowSize) {
  struct Case {
    const char16_t* Width;
    const char16_t* Height;
    const char16_t* Stored;
    const char16_t* Read;
  };
  // With nothing stored the ratio comes from the size: 1024 x 768 is 4-3, 1440 x 900 is 16-10, and
  // 1000 x 1000 matches no known ratio. A stored ratio that does not fit the size, such as 4-3 for
  // 1920 x 1080, reads as Custom, as do a height of zero and the malformed "16-0". A stored Custom
  // stays even where the size would fit 16-9.
  const Case cases[] = {
      {u"1920", u"1080", u"", u"16-9"},       {u"1000", u"1000", u"", u"Custom"},   {u"1920", u"1080", u"4-3", u"Custom"},
      {u"1920", u"1080", u"Custom", u"Custom"}, {u"1024", u"768", u"", u"4-3"},       {u"1280", u"1024", u"", u"5-4"},
      {u"1440", u"900", u"", u"16-10"},       {u"1920", u"0", u"", u"Custom"},      {u"1920", u"1080", u"16-9", u"16-9"},
      {u"1920", u"1080", u"16-0", u"Custom"},
  };
  for (const Case& c : cases) {
    // All three keys are written each time, so no case inherits a value from the one before.
    project->SetString(u"::opt_scr_width", c.Width);
    project->SetString(u"::opt_scr_height", c.Height);
    project->SetString(u"::AspectRatio", c.Stored);
    EXPECT_EQ(project->GetString(u"::AspectRatio:"), c.Read) << WideToUTF8(c.Width) << "x" << WideToUTF8(c.Height)
                                                            << " stored " << WideToUTF8(c.Stored);
  }
}

TEST_F(ProjectTest, BackgroundColourStyleIsStoredOneHigher) {
  project->SetInt(u"::opt_bcolorStyle:0", 2);
  EXPECT_EQ(ReadString(project->GetIniFile()->FindSection(u"Main"), u"opt_bcolorStyle", u""), u"3");
  EXPECT_EQ(project->GetInt(u"::opt_bcolorStyle:0"), 2);
  // Written past the option, because a write through it would add one. An empty value has nothing
  // to subtract from, so the reader gets the default untouched.
  project->GetIniFile()->WriteString(u"Main", u"opt_bcolorStyle", u"");
  EXPECT_EQ(project->GetString(u"::opt_bcolorStyle:7"), u"7");  // the default, not -1
}

TEST_F(ProjectTest, ScreenModeRoundTrips) {
  // Zero comes last, so it has to clear what the other modes wrote rather than match an initial
  // state.
  for (int32_t mode : {2, 1, 3, 0}) {
    project->SetInt(u":virt:screenmodevirt", mode);
    EXPECT_EQ(project->GetInt(u":virt:screenmodevirt"), mode);
  }
}

TEST_F(ProjectTest, ActivatingRaisesKindZeroEvenForTheSameProject) {
  // Keeps the sender and the parameter of each event, so the test can check how many came and what
  // they carried.
  struct TRecorder : TEventHandler {
    std::vector<void*> Data;
    std::vector<TObject*> Senders;
    void HandleEvent(TObject* sender, int32_t, void* param) override {
      Data.push_back(param);
      Senders.push_back(sender);
    }
  };
  TRef<TRecorder> recorder = MakeRef<TRecorder>();
  ProjectEvents()->AddHandler(kProjectActiveChanged, recorder.Get());
  SetActiveProject(project.Get());
  // The return value is the project that was active before the call, here the same one.
  EXPECT_EQ(SetActiveProject(project.Get()), project.Get());
  ASSERT_EQ(recorder->Data.size(), 2u);
  EXPECT_EQ(recorder->Data[1], project.Get());
  // Closing it is told too, by the project that was active; from none to none there is no sender.
  EXPECT_EQ(SetActiveProject(nullptr), project.Get());
  ASSERT_EQ(recorder->Data.size(), 3u);
  EXPECT_EQ(recorder->Data[2], project.Get());
  EXPECT_EQ(recorder->Senders[2], project.Get());
  EXPECT_EQ(GetActiveProject(), nullptr);
  // No project was active and none becomes active, so the count below stays at 3.
  SetActiveProject(nullptr);
  EXPECT_EQ(recorder->Data.size(), 3u);
  // Takes the recorder out again, so that later activations do not reach it.
  ProjectEvents()->RemoveHandler(kProjectActiveChanged, recorder.Get());
}

TEST_F(ProjectTest, ResourceFolderIsTemporaryUntilAFileIsKnown) {
  // Without a file name the folder has to be made up. The second call must return the same one, or
  // resources stored between the calls would be split over two folders.
  std::u16string first = project->GetResourceFolder(true);
  EXPECT_EQ(project->GetResourceFolder(true), first);
  EXPECT_TRUE(DirectoryExistsW(first));
  // From here the folder is derived from the file: the extension .slm is replaced by .resources
  // beside it.
  project->FileName = u"/shows/Holiday.slm";
  EXPECT_EQ(project->GetResourceFolder(true), u"/shows/Holiday.resources");
  EXPECT_EQ(project->GetEffectManager()->GetResourceSubPath(u"wipe"), u"Transitions/wipe/");
}

TEST_F(ProjectTest, ObjectRootsResolveByName) {
  // One slide is enough for the bounds below: slide1 is item 0, while Slide0 and Slide2 lie just
  // outside.
  project->GetSlides()->AddSlide()->SetDuration(1000);
  TIniList* tracks = ResolveProjectObjectRoot(project.Get(), u"Tracks");
  EXPECT_EQ(tracks, project->GetIniFile()->FindSection(u"Tracks"));
  // The lower-case name shows that the lookup ignores case. Numbers in names start at one, indexes
  // at zero.
  EXPECT_EQ(ResolveProjectObjectRoot(project.Get(), u"slide1"), project->GetSlides()->GetItem(0)->GetRootObject());
  // Besides the two numbers out of range, a missing number, a number that is not one and an
  // existing section that is no object root all give null.
  for (const char16_t* name : {u"Slide0", u"Slide2", u"Slide", u"Main", u"Slidex"})
    EXPECT_EQ(ResolveProjectObjectRoot(project.Get(), name), nullptr) << WideToUTF8(name);
}

TEST_F(ProjectTest, MainStringListsAndSmallHelpers) {
  EXPECT_EQ(ReadMainStringList(project.Get(), u"opt_cpbutton_def", u"opt_cpbuttons_def_count"),
            (std::vector<std::u16string>{u"help", u"exit", u"backward", u"forward"}));
  // The index starts at zero, the number in the name at one.
  EXPECT_EQ(GetDialogSectionName(0), u"dialog_1_");
  // The two calls differ in the flag alone: with true the stored value is found as "bottom", with
  // false it is not and the last argument comes back.
  EXPECT_EQ(FindOptionValueIndex(project.Get(), u"::opt_cp:", {u"Top", u"bottom"}, true, -1), 1);
  EXPECT_EQ(FindOptionValueIndex(project.Get(), u"::opt_cp:", {u"Top", u"bottom"}, false, -1), -1);
  // Zero differs from the real size, so the first call reports a change and fills both in. The
  // second compares against those values and finds none.
  int32_t w = 0, h = 0;
  EXPECT_TRUE(CheckShowSizeChanged(project.Get(), w, h));
  EXPECT_EQ(w, 1920);
  EXPECT_FALSE(CheckShowSizeChanged(project.Get(), w, h));
}

TEST_F(ProjectTest, PathMacrosListTheProjectFolders) {
  std::vector<TPathModifierCandidate> installed;
  // The hook holds a reference to a local vector, so it must be cleared before the test returns.
  // That happens ahead of the ASSERT below, which could leave early.
  SetPathModifiersHook = [&](const std::vector<TPathModifierCandidate>& list) { installed = list; };
  // The folders below are built from this name, so it has to be set before the macros are updated.
  project->FileName = u"/shows/A.slm";
  std::vector<TPathModifierCandidate> list = UpdatePathModifiers(project.Get());
  SetPathModifiersHook = nullptr;
  // The entries are checked by position, so this count must hold before they are indexed.
  ASSERT_EQ(installed.size(), 6u);
  EXPECT_EQ(installed[2].Folder, u"/shows/A.resources/Styles/");
  EXPECT_TRUE(installed[1].UseWhenMissing);
  EXPECT_EQ(installed[5].Macro, u"%effects%");
  EXPECT_EQ(installed[5].Folder, u"/shows/A.resources/Transitions/");
}

}  // namespace
}  // namespace slm
