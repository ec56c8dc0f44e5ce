// The main window's navigation arithmetic over a show's slide times, and where show names lead.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

#include "document/project/SlmShowPassword.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "player/main/MainUnit.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "engine/show/kvSlmEngine2.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kvEventList.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/winApplication.h"
#include "platform/base/PlatformMessageBox.h"
#include "player/PlayerTestSupport.h"
#include "player/dialogs/PlayerDialogTestSupport.h"
#include "player/dialogs/SlmDialogs.h"
#include "player/input/kvFormUtils.h"
#include "player/input/kvSlmInputMapping.h"
#include "player/viewer/kvSlmShowViewer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/forms/winForms.h"

namespace slm {
namespace {

// Six slides (1-based numbers in the comments): slide 1:     0 ..  3000, no transition slide 2:
// 3000 ..  6000, 1000 ms transition: fully shown at 4000 slide 3:  6000 ..  6600,  500 ms
// transition: fully shown at 6500 slide 4:  6600 ..  9000, 1000 ms transition: fully shown at 7600
// slide 5:  9000 .. 12000, 1000 ms transition: fully shown at 10000 slide 6: 12000 .. 15000, no
// transition
struct TTimedShow {
  // Builds the show in two steps: the source reads the slide ends from a project text in memory,
  // then the transitions and names are written straight into its Infos. The repeat mode decides
  // what the end of the show means to the navigation functions.
  explicit TTimedShow(uint8_t repeatMode) {
    const double ends[] = {3000, 6000, 6600, 9000, 12000, 15000};
    const double transitions[] = {0, 1000, 500, 1000, 1000, 0};
    std::ostringstream text;
    // The text starts with the UTF-8 byte order mark, like the project files written further down.
    text << "\xEF\xBB\xBF[Main]\nopt_scr_width=800\nopt_scr_height=600\n[Times]"
            "\nopt_slidescount=6\n";
    // Keys and sections count from 1, the arrays from 0: ends[0] = 3000 becomes opt_synchpos1.
    for (int i = 0; i < 6; ++i) text << "opt_synchpos" << i + 1 << "=" << ends[i] << "\n";
    for (int i = 0; i < 6; ++i) text << "[Slide" << i + 1 << "]\n";
    Document = MakeRef<TIniFile>();
    TRef<TStringStream> stream = MakeRef<TStringStream>(text.str());
    EXPECT_TRUE(Document->LoadFromStream(stream.Get()));
    Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    Source = MakeRef<TSlmSource>(Accessor.Get(), Document.Get(), false, 1);
    // The transitions are set here so that they do not depend on the effect library.
    Source->RepeatMode = repeatMode;
    for (int i = 0; i < 6; ++i) {
      TSlideInfo& info = Source->Infos[size_t(i)];
      info.TransitionIn = transitions[i];
      // A slide leaves while the next one comes in, so its outgoing transition is the next slide's
      // incoming one. Slide 1 ends at 3000 and slide 2 needs 1000 ms, so slide 1 stays visible
      // until 4000. The last slide has no successor and gets 0.
      info.TransitionOut = i < 5 ? transitions[i + 1] : 0;
      info.VisibleEnd = info.End + info.TransitionOut;
      info.SlideId = u"slide" + std::u16string(1, char16_t(u'1' + i));
    }
    // Two neighbours share a name on purpose, so that the search by name can be seen to return the
    // first.
    Source->Infos[3].SlideId = u"Finale";
    Source->Infos[4].SlideId = u"Finale";
  }
  // Members are destroyed in reverse order, so the source goes before the accessor and the
  // document it was built from.
  TRef<TIniFile> Document;
  TRef<TFileAccessor> Accessor;
  TRef<TSlmSource> Source;
};

// Values for RepeatMode. With kClose and kStop the navigation ends at the show's end, 15000 here;
// with kRepeat times run on past it into the next round.
constexpr uint8_t kRepeat = 0;
constexpr uint8_t kClose = 1;
constexpr uint8_t kStop = 2;

// The target is the start of the slide before plus its transition: from 10500 in slide 5 that is
// 6600 + 1000 = 7600. Within 500 ms of such a point the jump goes one slide further, so that
// repeated presses get past it: 6900 is only 400 ms after 6500 and leads to 3000 + 1000 = 4000.
TEST(PlayerSlideTimes, PreviousGoesToWhereTheSlideBeforeWasFullyShown) {
  TTimedShow show(kClose);
  struct Case {
    const char* Name;
    int32_t Time;
    int32_t Expected;
  };
  const Case cases[] = {
      {"in the middle of slide 5: slide 4 fully shown", 10500, 7600},
      {"in the middle of slide 4: slide 3 fully shown", 7900, 6500},
      {"exactly 500 ms after slide 3 was fully shown", 7000, 6500},
      {"less than 500 ms after slide 3 was fully shown: slide 2", 6900, 4000},
      {"on slide 2", 4500, 0},
      {"on slide 1", 1000, 0},
      {"at the start", 0, 0},
      {"at the very end of slide 4's span: slide 4 itself", 9000, 7600},
  };
  for (const Case& c : cases) EXPECT_EQ(PrevSlideTime(show.Source.Get(), c.Time), c.Expected) << c.Name;
}

// While playing, the target is the moment the next transition begins, so that it is seen. While
// paused, that moment would still show the old slide, so the transition's length is added: 3000 +
// 1000 = 4000. A time exactly on a boundary already belongs to the later slide, so 3000 leads to
// 6000.
TEST(PlayerSlideTimes, NextGoesToTheNextTransitionAndShowsItWholeWhenPaused) {
  struct Case {
    const char* Name;
    uint8_t Repeat;
    int32_t Time;
    bool Paused;
    int32_t Expected;
  };
  const Case cases[] = {
      {"playing: the start of slide 2's transition", kClose, 1000, false, 3000},
      {"paused: slide 2 fully shown", kClose, 1000, true, 4000},
      {"at a slide's end: the slide after the next one", kClose, 3000, false, 6000},
      {"paused, to a slide with a short transition", kClose, 3000, true, 6500},
      {"to a slide without transition: one past its start", kClose, 10000, true, 12001},
      {"from the last slide of a show that closes: its end", kClose, 13000, true, 15000},
      {"from the last slide of a show that stops: its end", kStop, 13000, false, 15000},
      {"a repeating show goes on to its first slide again", kRepeat, 13000, false, 15001},
  };
  for (const Case& c : cases) {
    // A new show for each case, because the repeat mode is fixed when the show is built.
    TTimedShow show(c.Repeat);
    EXPECT_EQ(NextSlideTime(show.Source.Get(), c.Time, c.Paused), c.Expected) << c.Name;
  }
}

// Indexes count from 0 here. A slide without transition starts one millisecond after the previous
// end, 12000 + 1 = 12001, while a slide with one starts exactly at that end. Index 6 is one past
// the last slide: the end, 15000, for a closing show, and the first slide of the next round, 15000
// + 1, for a repeating one.
TEST(PlayerSlideTimes, SlideStartsNamesAndTheSlideAtATime) {
  TTimedShow closing(kClose);
  TTimedShow repeating(kRepeat);
  struct Case {
    const char* Name;
    TSlmSource* Source;
    int32_t Index;
    int32_t Expected;
  };
  const Case cases[] = {
      {"before the first slide counts as the first", closing.Source.Get(), -3, 1},
      {"the first slide has no transition: one past its start", closing.Source.Get(), 0, 1},
      {"a slide with a transition starts with it", closing.Source.Get(), 1, 3000},
      {"the last slide has no transition", closing.Source.Get(), 5, 12001},
      {"one past the end of a show that closes", closing.Source.Get(), 6, 15000},
      {"one past the end of a repeating show is its first slide again", repeating.Source.Get(), 6, 15001},
  };
  for (const Case& c : cases) EXPECT_EQ(SlideStartTime(c.Source, c.Index), c.Expected) << c.Name;

  // A repeating show has no position past its last slide, because index 6 is its first slide
  // again.
  EXPECT_FALSE(IsPastLastSlide(repeating.Source.Get(), 6));
  EXPECT_TRUE(IsPastLastSlide(closing.Source.Get(), 6));
  EXPECT_FALSE(IsPastLastSlide(closing.Source.Get(), 5));

  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"Finale"), 3) << "the first of two";
  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"finale"), -1) << "names compare exactly";
  EXPECT_EQ(SlideIndexByName(closing.Source.Get(), u"slide3"), 2);
  // Without a source the search answers as it does for an unknown name.
  EXPECT_EQ(SlideIndexByName(nullptr, u"slide3"), -1);

  EXPECT_EQ(SlideIndexAt(closing.Source.Get(), 0), 0);
  EXPECT_EQ(SlideIndexAt(closing.Source.Get(), 7000), 3);
  // 22000 is 7000 into the second round, and 7000 lies between 6600 and 9000, the span of index 3.
  EXPECT_EQ(SlideIndexAt(repeating.Source.Get(), 15000 + 7000), 3) << "the second round";
  // Without a source the answer is the first slide, not -1 as in the search by name.
  EXPECT_EQ(SlideIndexAt(nullptr, 7000), 0);
}

TEST(PlayerShowFiles, BundlesLeadToTheirShowDataOrASlmshowFile) {
  test::TempDir dir;
  const std::u16string folder = UTF8ToWide(dir.Path());
  // Two bundles are prepared: Full.app with a data file in Resources, and Empty.app with none.
  ASSERT_TRUE(ForceDirectoriesW(folder + u"/Full.app/Contents/Resources"));
  test::WriteBytes(dir.Path() + "/Full.app/Contents/Resources/slideshow.dat", "pack");
  ASSERT_TRUE(ForceDirectoriesW(folder + u"/Empty.app/Contents"));
  struct Case {
    const char* Name;
    std::u16string Given;
    std::u16string Replaced;
    std::u16string Expected;
  };
  // Only a path ending in exactly ".app" is changed: to the data file if it exists, otherwise to a
  // .slmshow file beside the bundle. The other paths come back as given, although no such files
  // exist here. The last row shows that a path equal to Replaced is left alone, and that this
  // comparison ignores case.
  const Case cases[] = {
      {"a bundle with show data", folder + u"/Full.app", u"", folder + u"/Full.app/Contents/Resources/slideshow.dat"},
      {"a bundle without it", folder + u"/Empty.app", u"", folder + u"/Empty.slmshow"},
      {"the extension compares exactly", folder + u"/Full.APP", u"", folder + u"/Full.APP"},
      {"a program", folder + u"/Show.exe", u"", folder + u"/Show.exe"},
      {"a show file", folder + u"/Show.slmshow", u"", folder + u"/Show.slmshow"},
      {"the replaced program stays", folder + u"/Full.app", folder + u"/full.app", folder + u"/Full.app"},
  };
  // Null sources play no part here: the function works on the two paths and on what is on the
  // disk.
  for (const Case& c : cases) EXPECT_EQ(ResolveShowFile(c.Given, c.Replaced), c.Expected) << c.Name;
}

// --- the window -------------------------------------------------------------------------------------

// The main window over a form-state window, its engine without drawer, messages boxes recorded;
// over an application alone, or with the host forms the dialogs need.
template <class Base>
class MainWindowFixture : public Base {
 protected:
  // The hooks and the message box handler are global, so the previous ones are kept for TearDown.
  // They are replaced before a test makes its window, because making the window already opens the
  // show and may raise a box.
  void SetUp() override {
    Base::SetUp();
    mHooks = ShowDrawerHooks;
    ShowDrawerHooks = TShowDrawerHooks{};
    ShowDrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
    mBoxes = platform::SetMessageBoxHandler([this](const platform::TMessageBoxRequest& box) {
      // Caption and text are joined into one string, so that a test can check the start for the
      // caption and the end for the file name.
      Boxes.push_back(box.Caption + ": " + box.Text);
      return 0;
    });
  }
  // The window closes first, while the test's hooks and box handler are still in place; only then
  // are the old ones put back. The handler refers to this fixture and must not stay installed
  // after it. The exit code is global too and would otherwise reach the next test.
  void TearDown() override {
    CloseForm();
    FinalizeShowLocators();
    platform::SetMessageBoxHandler(mBoxes);
    ShowDrawerHooks = mHooks;
    SetExitCode(0);
    Base::TearDown();
  }
  // A project file of three slides with the given keys of Main (and slide 2 named "Middle").
  std::string Project(const std::string& name, const std::string& mainKeys) {
    // The given keys go in before [Times] and so belong to Main; several can be passed, separated
    // by line breaks. The slides end at 3000, 6000 and 9000. A second call with the same name
    // overwrites the file.
    const std::string path = dir.Path() + "/" + name;
    test::WriteBytes(path, "\xEF\xBB\xBF[Main]\nopt_scr_full=0\nopt_scr_width=320\nopt_scr_height=240\n" + mainKeys +
                               "\n[Times]\nopt_slidescount=3\nopt_synchpos1=3000\nopt_synchpos2=6000\n"
                               "opt_synchpos3=9000\n[Slide1]\n[Slide2]\nslideid=Middle\n[Slide3]\n");
    return path;
  }
  // Sets the command line and then makes the window, in that order, because the window takes the
  // show to open from it. The tests can therefore look at the running show as soon as this
  // returns.
  void Open(const std::vector<std::string>& args, TFormControllerCreator creator = &test::MakeStateController) {
    std::string text = "SlmViewer5";
    // Each argument is quoted, so that a path containing spaces stays one argument.
    for (const std::string& a : args) text += " \"" + a + "\"";
    LoadCommandLine(UTF8ToWide(text));
    form = TRef<TMainForm>::Adopt(New<TMainForm>(creator));
  }
  // Ends the window as the program does; the show's engine must not keep it alive.
  void CloseForm() {
    // Tests that have already closed their window still pass through TearDown, where this then
    // does nothing.
    if (!form) return;
    struct TDestroyed {
      bool Seen = false;
      void On(TObject*, int32_t, void*) { Seen = true; }
    } destroyed;
    // The handler notes the window's destruction. The show is released first, so that its engine
    // drops its hold on the window; then dropping the fixture's reference must destroy the window
    // at once.
    form->Events()->AddHandler(kFormDestroying, EventMethod<&TDestroyed::On>(&destroyed));
    form->ReleaseShow();
    form.Reset();
    EXPECT_TRUE(destroyed.Seen) << "the window outlived its last reference";
  }
  // The cast holds only for windows opened with the default controller creator. A test that passes
  // CreateWinFormController must not call this.
  int32_t Closes() { return static_cast<test::TStateController*>(form->Controller())->Closes; }
  // BROWSER names a script, until the test ends, that adds each address it gets as a line to the
  // file returned.
  std::string RecordingBrowser() {
    const std::string record = dir.Path() + "/opened.txt";
    const std::string browser = dir.Path() + "/browser.sh";
    // The script appends with >>, so that addresses opened one after another all stay in the file.
    test::WriteBytes(browser, "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
    ::chmod(browser.c_str(), 0755);
    mBrowser.emplace("BROWSER", browser);
    return record;
  }

  test::TDesktop desktop{{{0, 0, 1024, 768}}};
  test::TempDir dir;
  TRef<TMainForm> form;
  std::vector<std::string> Boxes;

 private:
  // What SetUp found in place, kept for TearDown to put back.
  TShowDrawerHooks mHooks;
  platform::MessageBoxHandler mBoxes;
  std::optional<test::ScopedEnv> mBrowser;
};
using MainWindowTest = MainWindowFixture<test::PlayerAppTest>;

TEST_F(MainWindowTest, OpensTheProjectTheCommandLineNamesWhereItAsks) {
  // Position is the expected time, or -1 when it is the start of the slide named last in Start.
  struct Case {
    const char* Name;
    std::string MainKeys;
    std::vector<std::string> Start;
    std::u16string Caption;
    int32_t Position;
  };
  // The rows also show that option names ignore case ("-Slide"), that a time of 5000 begins at
  // 4999, and that a slide number beats a time even when the time is given first.
  const Case cases[] = {
      {"slide 2 of a show with its own caption", "opt_scr_caption=Fixture", {"-Slide", "2"}, u"Fixture", -1},
      {"a time, one millisecond early", "", {"-time", "5000"}, u"SlmViewer v5.6", 4999},
      {"slide wins over time", "", {"-time", "5000", "-slide", "3"}, u"SlmViewer v5.6", -1},
      {"no start: the beginning", "", {}, u"SlmViewer v5.6", 0},
  };
  for (const Case& c : cases) {
    const std::string path = Project("Show.slm", c.MainKeys);
    std::vector<std::string> args{"-filename", path};
    args.insert(args.end(), c.Start.begin(), c.Start.end());
    Open(args);
    EXPECT_TRUE(Boxes.empty()) << c.Name << ": " << (Boxes.empty() ? "" : Boxes[0]);
    EXPECT_TRUE(form->FileMode) << c.Name;
    EXPECT_EQ(form->FileName, UTF8ToWide(path)) << c.Name;
    EXPECT_EQ(form->ShowFile, UTF8ToWide(path)) << c.Name;
    EXPECT_EQ(form->ShowFolder, UTF8ToWide(dir.Path())) << c.Name;
    EXPECT_EQ(form->Caption(), c.Caption) << c.Name;
    EXPECT_EQ(Closes(), 0) << c.Name;
    ASSERT_NE(form->Viewer->Engine, nullptr) << c.Name;
    EXPECT_TRUE(form->Viewer->Engine->Running()) << c.Name;
    EXPECT_FALSE(form->Viewer->Paused) << c.Name << ": the show plays";
    // The last start argument is read only when Position is -1. The row without arguments has
    // Position 0, so back() is never called on its empty list. "2" means index 1, and the other
    // such row, "3", means index 2.
    const int32_t expected = c.Position >= 0 ? c.Position
                                             : SlideStartTime(form->CurrentSource(), c.Start.back() == "2" ? 1 : 2);
    EXPECT_EQ(form->Viewer->Position, expected) << c.Name;
    CloseForm();
    // Forgets the located show, because the next round writes different keys to the same path.
    FinalizeShowLocators();
  }
}

TEST_F(MainWindowTest, AShowThatDoesNotOpenIsReportedAndTheWindowCloses) {
  const std::string missing = dir.Path() + "/Missing";
  // A show without its presentation size: the engine refuses it.
  const std::string sizeless = dir.Path() + "/Sizeless.slm";
  test::WriteBytes(sizeless, "\xEF\xBB\xBF[Main]\nopt_scr_full=1\n[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\n");
  // Slide times that run backwards: the source refuses them.
  const std::string backwards = dir.Path() + "/Backwards.slm";
  test::WriteBytes(backwards, "\xEF\xBB\xBF[Main]\nopt_scr_width=320\nopt_scr_height=240\n[Times]\nopt_slidescount=2\n"
                              "opt_synchpos1=3000\nopt_synchpos2=1000\n[Slide1]\n[Slide2]\n");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Ending;
    std::string NamedOnce;  // a file name the box names exactly once
    bool Asserted = false;  // an assertion of the engine fired (the tests' assertion box comes first)
    bool Located = false;   // the show's source stays current
  };
  // A packed show is tried under the given name and with ".slmshow" added, and the box names both.
  // If the name already ends that way, only that one file is named and the extension is not
  // doubled.
  const Case cases[] = {
      {"a project file", {"-filename", missing + ".slm"}, "Can`t Load .slm File\r\"" + missing + ".slm\"", missing + ".slm"},
      {"a packed show", {"-exename", missing}, "\r\"" + missing + "\" or \"" + missing + ".slmshow\"", missing + ".slmshow"},
      {"a packed show named by its .slmshow file", {"-exename", missing + ".slmshow"}, "\r\"" + missing + ".slmshow\"",
       missing + ".slmshow"},
      {"slide times running backwards", {"-filename", backwards}, "Can`t Load Show\r\"" + backwards + "\"", backwards,
       true},
      {"a show the engine refuses", {"-filename", sizeless}, "Can`t Load Show\r\"" + sizeless + "\"", sizeless, true, true},
  };
  for (const Case& c : cases) {
    Boxes.clear();
    // The exit code outlives a round, so it is cleared to make sure that the 1 expected below
    // comes from this case.
    SetExitCode(0);
    Open(c.Args);
    // Where an engine assertion fires, its box comes first and the player's own box second, so the
    // last box is the one to examine.
    ASSERT_EQ(Boxes.size(), c.Asserted ? 2u : 1u) << c.Name;
    const std::string& box = Boxes.back();
    EXPECT_EQ(box.rfind("Slideshow Error: ", 0), 0u) << box;
    // The length is compared first: the sizes are unsigned, and a box shorter than the ending
    // would make the subtraction wrap around to a huge offset.
    EXPECT_TRUE(box.size() >= c.Ending.size() && box.compare(box.size() - c.Ending.size(), c.Ending.size(), c.Ending) == 0)
        << c.Name << ": " << box;
    // The second search starts one character after the first hit, so anything it finds is a
    // repeated name.
    const size_t first = box.find(c.NamedOnce);
    EXPECT_TRUE(first != std::string::npos && box.find(c.NamedOnce, first + 1) == std::string::npos) << c.Name << ": " << box;
    EXPECT_EQ(Closes(), 1) << c.Name;
    EXPECT_EQ(GetExitCode(), 1) << c.Name << ": a show that cannot start ends the player with an error";
    // A show refused only by the engine has already been located, so its source stays current; in
    // the other rows there is none.
    EXPECT_EQ(form->CurrentSource() != nullptr, c.Located) << c.Name;
    CloseForm();
  }
  SetExitCode(0);
}

TEST_F(MainWindowTest, ActionsMoveTheShowOrCloseThePlayer) {
  Open({"-filename", Project("Show.slm", "")});
  TSlmSource* source = form->CurrentSource();
  ASSERT_NE(source, nullptr);
  // From is the position set before the action, and Position the one expected after it.
  struct Case {
    const char* Name;
    uint8_t Kind;
    int32_t Param;
    std::u16string Text;
    int32_t From;
    int32_t Position;  // -1: unchanged
    bool Paused;
  };
  // The order of the rows matters, because the paused state carries over from row to row: the
  // first pause action stops the show, the second lets it run again, and the restart at the end
  // leaves it paused. Slide numbers count from 1, so 3 is index 2, and -1 means that the text
  // names the slide.
  const Case cases[] = {
      {"next slide", kActionNextSlide, 0, u"", 1000, NextSlideTime(source, 1000, false), false},
      {"previous slide", kActionPrevSlide, 0, u"", 7000, PrevSlideTime(source, 7000), false},
      {"a slide by number", kActionGotoSlide, 3, u"", 0, SlideStartTime(source, 2), false},
      {"a slide by name", kActionGotoSlide, -1, u"Middle", 0, SlideStartTime(source, 1), false},
      {"a time", kActionSeek, 4321, u"", 0, 4321, false},
      {"pause", kActionPause, 0, u"", 100, -1, true},
      {"resume", kActionPause, 0, u"", 100, -1, false},
      {"restart: paused at the start", kActionStop, 0, u"", 5000, 0, true},
  };
  for (const Case& c : cases) {
    form->Viewer->Position = c.From;
    TSlmActionInfo action;
    action.Kind = c.Kind;
    action.Param = c.Param;
    action.Text = c.Text;
    EXPECT_TRUE(form->DoAction(action)) << c.Name;
    EXPECT_EQ(form->Viewer->Position, c.Position >= 0 ? c.Position : c.From) << c.Name;
    EXPECT_EQ(form->Viewer->Paused, c.Paused) << c.Name;
  }
  TSlmActionInfo unknown;
  unknown.Kind = kActionHelp;
  // False tells the caller that the action was not handled here, while the rows above all return
  // true.
  EXPECT_FALSE(form->DoAction(unknown)) << "help is the keys' business";

  TSlmActionInfo exit;
  exit.Kind = kActionExit;
  form->DoAction(exit);
  // The flag records that the show and not the user ended the player; the exit program depends on
  // it.
  EXPECT_TRUE(form->ClosedByShow);
  EXPECT_EQ(Closes(), 1);
  exit.Kind = kActionCloseDialog;
  form->DoAction(exit);
  // The controller only counts the requests and the window stays alive, so a second closing action
  // can follow. This one also sets the exit code to 1.
  EXPECT_EQ(Closes(), 2);
  EXPECT_EQ(GetExitCode(), 1) << "closing with exit code 1";
}

// What a show asks to open goes through the user and the allow-list: a refused address opens
// nothing, an accepted one reaches the desktop's browser, a program is never run.
TEST_F(MainWindowTest, AddressesOpenOnlyWhenTheUserAgreesAndProgramsNever) {
  SLM_REQUIRE(test::HaveTools({"xdg-open"}), "xdg-open missing");
  Open({"-filename", Project("Show.slm", "")});
  const std::string record = RecordingBrowser();
  std::vector<std::u16string> asked;
  bool agree = false;
  // The lambda reads agree by reference, so changing the variable later changes the answer without
  // installing a new question.
  form->ConfirmOpen = [&](const std::u16string& target) {
    asked.push_back(target);
    return agree;
  };
  TSlmActionInfo action;
  action.Kind = kActionOpenWebSite;
  action.Text = u"example.org/a";
  form->DoAction(action);
  ASSERT_EQ(asked.size(), 1u);
  // The scheme is added before the question, so the user is shown the full address that would be
  // opened.
  EXPECT_EQ(asked[0], u"http://example.org/a");
  agree = true;
  action.Text = u"HTTPS://example.org/b";
  form->DoAction(action);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], u"HTTPS://example.org/b") << "a secure address keeps its scheme";
  // The browser's shell creates the record before it writes the line: wait for the line.
  EXPECT_TRUE(PumpUntil(
      [&] { return test::Exists(record) && test::ReadBytes(record).find("example.org/b") != std::string::npos; }));
  // Looked at only after the accepted address has arrived; the refused one was handled earlier and
  // would have had time to leave its line.
  EXPECT_EQ(test::ReadBytes(record).find("example.org/a"), std::string::npos) << "the refused one stayed shut";

  // A program named by the show is refused before anybody is asked, and never runs.
  const std::string ran = dir.Path() + "/ran.txt";
  const std::string program = dir.Path() + "/tool.sh";
  test::WriteBytes(program, "#!/bin/sh\ntouch '" + ran + "'\n");
  ::chmod(program.c_str(), 0755);
  action.Kind = kActionRunApp;
  action.Text = UTF8ToWide(program);
  form->DoAction(action);
  // The count is still 2, so the refusal came without a question.
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_FALSE(Boxes.empty());
  EXPECT_NE(Boxes.back().find("prohibited"), std::string::npos) << Boxes.back();
  EXPECT_FALSE(test::Exists(ran));
}

// Each action of the show: what the allow-list refuses shows the "prohibited" box before anybody
// is asked; only http, https and mailto addresses reach the browser.
TEST_F(MainWindowTest, ActionsTheAllowListRefusesAreRefusedBeforeAnyQuestion) {
  SLM_REQUIRE(test::HaveTools({"xdg-open"}), "xdg-open missing");
  Open({"-filename", Project("Show.slm", "")});
  const std::string record = RecordingBrowser();
  const std::string ran = dir.Path() + "/ran.txt";
  // Programs without a program's name: found only by their mode and first bytes.
  const std::string tool = dir.Path() + "/tool";
  test::WriteBytes(tool, "#!/bin/sh\ntouch '" + ran + "'\n");
  ::chmod(tool.c_str(), 0755);
  const std::string binary = dir.Path() + "/viewer";
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF is one. The file is not marked executable, so only its first bytes give it away.
  test::WriteBytes(binary, "\x7f" "ELF\x02\x01\x01");
  ::chmod(binary.c_str(), 0644);
  const std::string notes = dir.Path() + "/notes.txt";
  test::WriteBytes(notes, "plain notes");

  struct Case {
    uint8_t Kind;
    std::string Text;
    std::string Asked;   // the question's target; empty: refused with the box, nobody asked
    std::string Opened;  // what the browser gets (the user agrees to these); empty: nothing
  };
  const Case cases[] = {
      {kActionOpenWebSite, "example.org/a", "http://example.org/a", "http://example.org/a"},
      {kActionOpenWebSite, "HTTPS://example.org/b", "HTTPS://example.org/b", "HTTPS://example.org/b"},
      {kActionOpenWebSite, "localhost:8080/c", "http://localhost:8080/c", "http://localhost:8080/c"},
      {kActionOpenWebSite, "mailto:web@example.org", "mailto:web@example.org", "mailto:web@example.org"},
      {kActionWriteEmail, "mail@example.org", "mailto:mail@example.org", "mailto:mail@example.org"},
      {kActionOpenWebSite, "file:///etc/passwd", "", ""},
      {kActionOpenWebSite, "javascript:alert(1)", "", ""},
      {kActionOpenWebSite, "JavaScript:alert(2)", "", ""},
      {kActionOpenWebSite, "ftp://example.org/d", "", ""},
      {kActionOpenWebSite, "data:text/html,<p>x</p>", "", ""},
      {kActionRunApp, tool, "", ""},
      {kActionRunApp, binary, "", ""},
      {kActionRunApp, "/bin/sh", "", ""},
      {kActionRunAppAndExit, tool, "", ""},
      {kActionRunApp, tool + ".sh", "", ""},
      {kActionRunApp, notes, notes, ""},  // a document: asked (and declined here)
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // The row's number in the table, taken from the address of the case, tells apart rows with the
    // same text.
    const std::string row = std::to_string(&c - cases) + " " + c.Text;
    std::vector<std::string> asked;
    form->ConfirmOpen = [&](const std::u16string& target) {
      asked.push_back(WideToUTF8(target));
      // The user agrees exactly where the table expects something to be opened, so the notes
      // document is asked about and then declined.
      return !c.Opened.empty();
    };
    Boxes.clear();
    TSlmActionInfo action;
    action.Kind = c.Kind;
    action.Text = UTF8ToWide(c.Text);
    form->DoAction(action);
    if (c.Asked.empty()) {
      // The message is built only when the check fails, and then asked has a first entry to print.
      // The same holds for Boxes below.
      EXPECT_TRUE(asked.empty()) << row << ": asked " << asked[0];
      ASSERT_EQ(Boxes.size(), 1u) << row;
      EXPECT_NE(Boxes[0].find("prohibited"), std::string::npos) << row << ": " << Boxes[0];
    } else {
      EXPECT_EQ(asked, std::vector<std::string>{c.Asked}) << row;
      EXPECT_TRUE(Boxes.empty()) << row << ": " << Boxes[0];
    }
    if (!c.Opened.empty()) expected.push_back(c.Opened);
  }
  // Each address is opened by a process of its own, and these may write their lines in any order,
  // so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> lines;
  // Reads the file afresh on each try, because lines arrive over time. The wait also ends with
  // more lines than expected, so that an extra address fails the comparison below and not the
  // wait.
  EXPECT_TRUE(PumpUntil([&] {
    lines.clear();
    if (!test::Exists(record)) return false;
    std::istringstream text(test::ReadBytes(record));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines.size() >= expected.size();
  }));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(test::Exists(ran)) << "a program ran";
}

// The program a show names for its end is asked for only when the show closed the player (its
// window's close button never starts it), and it never keeps the player open.
TEST_F(MainWindowTest, ClosingRunsTheExitProgramOnlyWhenTheShowClosedThePlayer) {
  struct Case {
    const char* Name;
    bool ByShow;
    size_t Asked;
  };
  const Case cases[] = {{"the window's close button", false, 0}, {"the show's exit action", true, 1}};
  for (const Case& c : cases) {
    // The exit target is a web address, so the question can be observed without starting a
    // program.
    Open({"-filename", Project("Show.slm",
                               "opt_runapponexit=1\nopt_runapponexitiflastslide=0\n"
                               "opt_runapponexitfn=https://example.org/bye")});
    std::vector<std::u16string> asked;
    form->ConfirmOpen = [&](const std::u16string& target) {
      asked.push_back(target);
      // Declining shows that the answer does not hold up the closing: the checks below expect the
      // window to hide either way.
      return false;
    };
    // Only the show's action sets ClosedByShow. CloseQuery is then called directly, since the
    // test's controller merely counts close requests.
    if (c.ByShow) {
      TSlmActionInfo exit;
      exit.Kind = kActionExit;
      form->DoAction(exit);
    }
    uint8_t answer = 0;
    form->CloseQuery(answer);
    EXPECT_EQ(answer, 1) << c.Name << ": the window hides";
    ASSERT_EQ(asked.size(), c.Asked) << c.Name;
    if (c.Asked > 0) {
      EXPECT_EQ(asked[0], u"https://example.org/bye") << c.Name;
    }
    // The flag is down again after the query, so it cannot count for a later closing.
    EXPECT_FALSE(form->ClosedByShow) << c.Name;
    EXPECT_FALSE(form->Viewer->Engine->Running()) << c.Name << ": the engine stopped";
    EXPECT_TRUE(app->Terminated()) << c.Name;
    CloseForm();
    FinalizeShowLocators();
  }
}

TEST_F(MainWindowTest, TheWheelMovesByTimeOrWithCtrlBySlideAndEarlyClicksAreDropped) {
  Open({"-filename", Project("Show.slm", "")});
  TSlmSource* source = form->CurrentSource();
  struct Case {
    const char* Name;
    uint8_t Shift;
    int32_t Steps;
    int32_t Expected;
  };
  // Negative steps go forward. Without a key two steps away give 4000 - 2 * 700 = 2600, and with
  // Ctrl and Shift one step back gives 4000 + 700 = 4700. Shift is a set of bits, 8 for Ctrl and 2
  // for Shift, and only Ctrl by itself moves by slide.
  const Case cases[] = {
      {"Ctrl and a step towards the user: the next slide", 8, -1, NextSlideTime(source, 4000, false)},
      {"Ctrl and a step away: the previous slide", 8, 1, PrevSlideTime(source, 4000)},
      {"no key: 700 ms a step back", 0, 2, 4000 - 1400},
      {"Ctrl and Shift: by time too", 8 | 2, -1, 4700},
  };
  for (const Case& c : cases) {
    form->Viewer->Position = 4000;
    form->WheelInput(c.Shift, 10, 10, c.Steps);
    EXPECT_EQ(form->Viewer->Position, c.Expected) << c.Name;
  }
  // Clicks within the first second after start reach nothing, not even the form's own event.
  struct TClickCounter {
    int Count = 0;
    void On(TObject*, int32_t, void*) { ++Count; }
  } counter;
  form->Events()->AddHandler(kFormMouseInput, EventMethod<&TClickCounter::On>(&counter));
  const int& clicks = counter.Count;
  uint32_t now = form->CreatedTick + 999;
  // The window's clock is replaced by a variable, so the limit can be tested to the millisecond
  // without waiting: 999 ms after creation a click is dropped, at 1000 ms it passes.
  form->Clock = [&now] { return now; };
  form->MouseInput(0, 5, 5, 1, 1);
  EXPECT_EQ(clicks, 0);
  now = form->CreatedTick + 1000;
  form->MouseInput(0, 5, 5, 1, 1);
  EXPECT_EQ(clicks, 1);
}

// Keys reach the show through its input table: navigation only where the show permits it, Escape
// always closes.
TEST_F(MainWindowTest, KeysFollowTheShowsInputTable) {
  constexpr uint8_t kCtrl = 8;
  struct Case {
    const char* Name;
    std::string MainKeys;
    uint8_t Modifiers;
    uint16_t Key;
    int32_t Slide;  // the slide whose start is the position after the key; -1 unchanged
    bool Paused;
  };
  // The start position 4000 lies in slide 2, so there is a slide on either side to go to. The
  // modifier bits must match too: Right with Shift and P without Ctrl do nothing.
  const Case cases[] = {
      {"Right: the next slide", "", 0, 39, 2, false},
      {"Page Up: the previous slide", "", 0, 33, 0, false},
      {"Home: the first slide", "", 0, 36, 0, false},
      {"End: the last slide", "", 0, 35, 2, false},
      {"Space pauses", "", 0, 32, -1, true},
      {"Ctrl+P pauses", "", kCtrl, 'P', -1, true},
      {"P alone does nothing", "", 0, 'P', -1, false},
      {"Shift+Right is no navigation", "", 2, 39, -1, false},
      {"navigation forbidden: Right does nothing", "opt_synchpermitcontrol=0", 0, 39, -1, false},
      {"navigation forbidden: Space does nothing", "opt_synchpermitcontrol=0", 0, 32, -1, false},
  };
  for (const Case& c : cases) {
    Open({"-filename", Project("Show.slm", c.MainKeys)});
    TSlmSource* source = form->CurrentSource();
    ASSERT_NE(source, nullptr) << c.Name;
    form->Viewer->Position = 4000;
    uint16_t key = c.Key;
    form->KeyInput(c.Modifiers, key, 1);
    // Page Up and Home both lead to slide 0, but by different functions that need not agree: in
    // the six-slide show above, going back to slide 1 gives 0 while its start time is 1. Right is
    // likewise measured with NextSlideTime and End with SlideStartTime.
    const int32_t expected = c.Slide < 0 ? 4000
                             : c.Slide == 0 && c.Key == 33 ? PrevSlideTime(source, 4000)
                             : c.Slide == 2 && c.Key == 39 ? NextSlideTime(source, 4000, false)
                                                           : SlideStartTime(source, c.Slide);
    EXPECT_EQ(form->Viewer->Position, expected) << c.Name;
    EXPECT_EQ(form->Viewer->Paused, c.Paused) << c.Name;
    EXPECT_EQ(Closes(), 0) << c.Name;
    CloseForm();
    // Each round writes Show.slm with other keys, so the show located before has to be forgotten.
    FinalizeShowLocators();
  }
  Open({"-filename", Project("Show.slm", "opt_synchpermitcontrol=0")});
  uint16_t escape = 27;
  // Navigation is forbidden in this show, so the closing cannot have come through a permitted
  // navigation key.
  form->KeyInput(0, escape, 1);
  EXPECT_EQ(Closes(), 1) << "Escape closes even a show that forbids navigation";
  EXPECT_TRUE(form->ClosedByShow);
}

// "opt_hidecursor": 1 hides the cursor for good, 2 until the pointer moves (then again after the
// interval), anything else keeps it. A click on a hidden cursor runs the show's mouse action at once.
TEST_F(MainWindowTest, TheShowHidesTheCursorAndAHiddenCursorsClickRunsItsAction) {
  struct Case {
    const char* Name;
    std::string MainKeys;
    bool Hidden;
    int32_t Timeout;
  };
  // The interval is given in seconds and kept in milliseconds, 3 becoming 3000, but only for value
  // 2. With the cursor hidden for good or kept, the timeout is 0 even though an interval is given.
  const Case cases[] = {
      {"hidden for good", "opt_hidecursor=1\nopt_hc2_hideinterval=3", true, 0},
      {"hidden until the pointer moves", "opt_hidecursor=2\nopt_hc2_hideinterval=3", true, 3000},
      {"kept", "opt_hidecursor=0\nopt_hc2_hideinterval=3", false, 0},
      {"an unknown value keeps it", "opt_hidecursor=7", false, 0},
  };
  for (const Case& c : cases) {
    Open({"-filename", Project("Show.slm", c.MainKeys + "\nopt_leftmouse=Next slide")});
    ASSERT_NE(form->Monitor, nullptr) << c.Name;
    EXPECT_EQ(form->Monitor->Idle, c.Hidden) << c.Name;
    EXPECT_EQ(form->Monitor->IdleTimeout, c.Timeout) << c.Name;
    // Cursor -1 stands for no cursor and has to agree with the monitor's idle state.
    EXPECT_EQ(form->Cursor() == -1, c.Hidden) << c.Name;
    TSlmSource* source = form->CurrentSource();
    form->Viewer->Position = 1000;
    // Well past the first second after creation, in which clicks are dropped.
    const uint32_t later = form->CreatedTick + 5000;
    form->Clock = [later] { return later; };
    form->MouseInput(0, 5, 5, kMouseButtonLeft, kMouseEventUp);
    // A visible cursor hands the click to the engine, which answers later through its events.
    EXPECT_EQ(form->Viewer->Position, c.Hidden ? NextSlideTime(source, 1000, false) : 1000) << c.Name;
    CloseForm();
    FinalizeShowLocators();
  }
}

// The window with the host forms its dialogs need; each dialog shown runs the next step.
class MainWindowDialogs : public MainWindowFixture<test::ScriptedDialogsTest> {};

using test::Type;

// A show with a password opens only with it; a refusal closes the window without a word.
TEST_F(MainWindowDialogs, AShowWithAPasswordOpensOnlyWithIt) {
  // The project holds a hash of the password, not the word itself.
  const std::string keys = "opt_usepass=1\nopt_pass=" + WideToUTF8(HashShowPassword(u"Secret", 1000));
  struct Case {
    const char* Name;
    std::vector<std::function<void(TDialog*)>> Steps;
    bool Opens;
  };
  // Each step answers one dialog, and an empty list leaves the dialog cancelled. The second row
  // differs from the password only in the case of its first letter.
  const Case cases[] = {
      {"the right password", {Type(u"Secret")}, true},
      {"a wrong one", {Type(u"secret")}, false},
      {"cancelled", {}, false},
  };
  for (const Case& c : cases) {
    Steps = c.Steps;
    Shown.clear();
    Boxes.clear();
    Open({"-filename", Project("Locked.slm", keys)});
    // A wrong password is not asked for again: one dialog, then the window closes.
    EXPECT_EQ(Shown.size(), 1u) << c.Name << ": the password is asked once";
    EXPECT_EQ(form->CurrentSource() != nullptr, c.Opens) << c.Name;
    // A refusal asks the window to close once, and the empty Boxes below show that no error is
    // reported.
    EXPECT_EQ(Closes(), c.Opens ? 0 : 1) << c.Name;
    EXPECT_TRUE(Boxes.empty()) << c.Name;
    CloseForm();
    FinalizeShowLocators();
  }
  Shown.clear();
  Open({"-filename", Project("Open.slm", "")});
  EXPECT_TRUE(Shown.empty()) << "a show without a password asks nothing";
  EXPECT_NE(form->CurrentSource(), nullptr);
}

// The captured frame comes back as the print dialog; the show waits while it is open and then plays
// on as it did.
TEST_F(MainWindowDialogs, TheCapturedFrameOpensThePrintDialogWhileTheShowWaits) {
  Open({"-filename", Project("Show.slm", "")});
  struct Case {
    const char* Name;
    bool Paused;
  };
  const Case cases[] = {{"playing", false}, {"paused", true}};
  for (const Case& c : cases) {
    form->Viewer->SetPaused(c.Paused);
    std::vector<bool> pausedWhileShown;
    // Runs while the dialog is open, which is the only time the temporary pause can be seen.
    OnShown = [&](TDialog*) { pausedWhileShown.push_back(form->Viewer->Paused); };
    Shown.clear();
    // Called directly, as if the viewer had just delivered a captured frame.
    form->OnViewerImage(nullptr);  // what the dialog does with a picture is its own test's business
    ASSERT_EQ(Shown.size(), 1u) << c.Name;
    EXPECT_EQ(pausedWhileShown, std::vector<bool>{true}) << c.Name;
    // A show that was already paused has to stay paused; resuming every time after the dialog
    // would pass only the first row.
    EXPECT_EQ(form->Viewer->Paused, c.Paused) << c.Name << ": the play state comes back";
  }
}

// The dialogs belong to the main window: a show playing full screen on the second monitor asks
// there, centred on the window, which takes no input meanwhile and is active again afterwards. The
// first show's password comes before the window shows: it has no owner and is centred on the
// primary work area.
TEST_F(MainWindowDialogs, TheDialogsBelongToTheMainWindow) {
  // The second monitor is 1280 x 1024 and begins at the primary's right edge, so the centres are
  // far apart: (512, 384) and (1664, 512).
  const TRect primary{0, 0, 1024, 768}, second{1024, 0, 2304, 1024};
  test::TDesktop monitors{{primary, second}};
  // Static, so that the callback below can use it without a capture.
  static std::vector<TRect> workAreas;
  workAreas = {primary, second};
  // Puts the previous work areas back when the test leaves this scope, including when an ASSERT
  // returns early.
  struct TAreas {
    TMonitorWorkAreas Previous = SetMonitorWorkAreas([] { return workAreas; });
    ~TAreas() { SetMonitorWorkAreas(Previous); }
  } areas;
  struct TSeen {
    TRect Dialog;
    HWND ModalFor = nullptr;
    // Starts as true, so a look that never reached the main window fails the later check and does
    // not pass by accident.
    bool OwnerTakesInput = true;
  };
  std::vector<TSeen> seen;
  // Placed when shown; a message waiting for the modal run looks at the windows while it runs, then
  // answers the dialog (the password, or Esc for the print dialog).
  constexpr platform::UINT kLook = platform::WM_APP + 7;
  OnShown = [&](TDialog* dialog) {
    // The entry is added before the message is posted, because the window procedure writes into
    // the last one.
    seen.emplace_back();
    TFormServices* services = dialog->Services();
    services->GetBounds(seen.back().Dialog);
    const HWND window = test::FormWindow(services);
    // The number of items tells the password dialog from the print dialog, and with it which
    // answer ends it.
    const bool password = dialog->Items.size() == 4;  // label, entry, OK, Cancel
    // Held by a shared pointer because the new procedure must exist before SetWindowProc can
    // return the old one: the lambda gets the empty box now and finds it filled when messages
    // arrive.
    auto previous = std::make_shared<platform::WNDPROC>();
    *previous = platform::SetWindowProc(
        window, platform::MakeWndProc([&seen, this, previous, services, password](
                                          HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) -> platform::LRESULT {
          if (m != kLook) return platform::CallWindowProc(*previous, w, m, wp, lp);
          seen.back().ModalFor = platform::GetModalFor(w);
          // While the first show's password is asked, the window is still being made and form is
          // null, so there is no owner to look at.
          if (const HWND main = form ? form->Controller()->Handle() : nullptr)
            seen.back().OwnerTakesInput = platform::WindowTakesInput(main);
          if (password) test::PostText(services, u"Secret");
          test::PostKey(services, password ? platform::VK_RETURN : platform::VK_ESCAPE);
          return 0;
        }));
    // Posted and not sent, so that it waits in the queue until the dialog's modal run takes it
    // out.
    platform::PostMessage(window, kLook, 0, 0);
    Steps = {[](TDialog*) {}};  // the answer comes from the look
  };
  const std::string keys = "opt_scr_full=1\nopt_scr_width=640\nopt_scr_height=480\nopt_usepass=1\nopt_pass=" + WideToUTF8(HashShowPassword(u"Secret", 1000));
  // Written by hand because Project always sets opt_scr_full=0, and this show has to fill its
  // monitor.
  const std::string locked = dir.Path() + "/Locked.slm";
  test::WriteBytes(locked, "\xEF\xBB\xBF[Main]\n" + keys + "\n[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\n");
  // Uses the real window controller, since owners, focus and modal state need actual windows.
  // Displays count from 1, so "2" is the second monitor.
  Open({"-filename", locked, "-display", "2"}, &CreateWinFormController);
  ASSERT_NE(form->CurrentSource(), nullptr);
  ASSERT_EQ(seen.size(), 1u);
  auto centre = [](const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
  EXPECT_EQ(seen[0].ModalFor, nullptr) << "the first password has no window to belong to";
  // One pixel of tolerance, because halving an odd size loses half a pixel.
  EXPECT_LE(std::abs(centre(seen[0].Dialog).X - centre(primary).X), 1);
  EXPECT_LE(std::abs(centre(seen[0].Dialog).Y - centre(primary).Y), 1);
  EXPECT_EQ(form->Bounds(), second) << "the show fills the second monitor";

  // From here on the main window is visible and can own the dialogs of both cases.
  form->Show();
  const HWND mainWindow = form->Controller()->Handle();
  ASSERT_NE(mainWindow, nullptr);
  struct Case {
    const char* Name;
    std::function<void()> Run;
  };
  const Case cases[] = {
      {"the print dialog", [&] { form->OnViewerImage(nullptr); }},
      {"the password of a show opened from this one",
       [&] { EXPECT_TRUE(form->OpenShow(UTF8ToWide(locked), false, false, true, 0)); }},
  };
  for (const Case& c : cases) {
    seen.clear();
    // Takes the focus away first, so that the main window can only be active afterwards if the end
    // of the dialog made it so.
    platform::SetActiveWindow(nullptr);
    c.Run();
    ASSERT_EQ(seen.size(), 1u) << c.Name;
    EXPECT_EQ(seen[0].ModalFor, mainWindow) << c.Name;
    EXPECT_FALSE(seen[0].OwnerTakesInput) << c.Name << ": the main window took input while the dialog ran";
    EXPECT_LE(std::abs(centre(seen[0].Dialog).X - centre(second).X), 1) << c.Name;
    EXPECT_LE(std::abs(centre(seen[0].Dialog).Y - centre(second).Y), 1) << c.Name;
    EXPECT_TRUE(platform::WindowTakesInput(mainWindow)) << c.Name;
    EXPECT_EQ(platform::GetActiveWindow(), mainWindow) << c.Name << ": the focus did not come back";
  }
}

TEST(PlayerActions, AddressesGetTheirSchemeUnlessTheyHaveOne) {
  struct Case {
    uint8_t Kind;
    std::u16string Text;
    std::u16string Expected;
  };
  const Case cases[] = {
      {kActionOpenWebSite, u"example.org", u"http://example.org"},
      {kActionOpenWebSite, u"Http://example.org", u"Http://example.org"},
      {kActionOpenWebSite, u"https://example.org", u"https://example.org"},
      {kActionOpenWebSite, u"ftp://example.org", u"ftp://example.org"},
      {kActionOpenWebSite, u"javascript:alert(1)", u"javascript:alert(1)"},
      {kActionOpenWebSite, u"example.org:8080/a", u"http://example.org:8080/a"},
      {kActionWriteEmail, u"someone@example.org", u"mailto:someone@example.org"},
      {kActionWriteEmail, u"MAILTO:someone@example.org", u"MAILTO:someone@example.org"},
      {kActionRunApp, u"notes.txt", u"notes.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ActionAddress(c.Kind, c.Text), c.Expected) << WideToUTF8(c.Text);
}

}  // namespace
}  // namespace slm
