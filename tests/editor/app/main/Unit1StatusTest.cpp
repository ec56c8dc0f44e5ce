// The main window's selection display on a project of ten pictures loaded from disk: the slide
// counter, the main file and its size, the durations, the progress texts and the window caption,
// as the status items hold them (words from the shipped English texts, sizes from ByteSizeText).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "foundation/app/vclApplication.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// The window with its own commands in front of the command log.
class SelectionDisplay : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The fixture's own SetUp comes first, so the view commands are installed over the command log
    // it has set up and not the other way round.
    TForm1::InstallViewCommands();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    ClearMenuCommandHooks();
    // The hook is a global that outlives the fixture, so it is emptied here and a later test
    // cannot call what this one left in it.
    ImageSizeReadyHook = nullptr;
  }
  // Ten picture slides; the first file has 800 bytes, the second 2048, the others 100.
  std::string WriteTenSlides() {
    // The text opens with the UTF-8 byte order mark. The slide sections are gathered in one string
    // and the [Times] section in another, so that a single loop fills both and the times end up
    // after the last slide.
    std::string text = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\n";
    std::string times = "[Times]\r\nopt_slidescount=10\r\n";
    for (int i = 1; i <= 10; ++i) {
      const std::string picture = dir / ("p" + std::to_string(i) + ".jpg");
      // The pictures are runs of the letter x and not real images: only their names and byte
      // counts matter to these tests.
      test::WriteBytes(picture, std::string(i == 1 ? 800 : i == 2 ? 2048 : 100, 'x'));
      text += "[Slide" + std::to_string(i) + "]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageIndex=1\r\n    ImageName=" +
              picture + "\r\n  end\r\nend\r\n";
      // The positions are running totals in steps of 3000, from 3000 for the first slide to 30000
      // for the tenth.
      times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 3000) + "\r\n";
    }
    const std::string file = dir / "Holiday.slm";
    test::WriteBytes(file, text + times);
    return file;
  }
  // Indices are zero-based and must exist in the project. The first one becomes the current slide;
  // an empty list only clears the flags and leaves the current slide where it was. A failed
  // assertion in here ends this helper, not the test that called it.
  void Select(const std::vector<int32_t>& indices) {
    TSlides* slides = window->GetProject()->GetSlides();
    slides->SetAllSelected(false);
    for (int32_t i : indices) slides->GetItem(i)->SetSelected(true);
    if (!indices.empty()) slides->SetCurrentIndex(indices.front(), false);
    // The flags are set a second time so that the whole list is selected whatever the change of
    // the current slide did to them.
    for (int32_t i : indices) slides->GetItem(i)->SetSelected(true);
    // The status items are read right after this, so the refresh is run explicitly through the
    // command.
    ASSERT_TRUE(RunMainCommand(window, "UpdateSelectionInfo"));
  }
  static std::u16string Item(const char16_t* name) { return TForm1::StatusText(name); }
};

TEST_F(SelectionDisplay, TheCounterFileSizeAndDurationsFollowTheSelection) {
  MakeWindow();
  window->LoadProject(UTF8ToWide(WriteTenSlides()));
  TSlides* slides = window->GetProject()->GetSlides();
  ASSERT_EQ(slides->GetCount(), 10);

  // With several slides selected the file name item holds their number, and the items that
  // describe a single slide are blank.
  Select({2, 5, 7});
  EXPECT_EQ(Item(u"slidelabelinbar"), u"Selected: 3 of 10");
  EXPECT_EQ(Item(u"mediafilename"), u"Selected slides 3");
  EXPECT_EQ(Item(u"mediafilesize"), u"");
  EXPECT_EQ(Item(u"mediasize"), u"");
  EXPECT_EQ(Item(u"fullslideduration"), u"");
  EXPECT_EQ(Item(u"slideduration"), u"");

  // The 800-byte file says nothing of its size; the 2048-byte one shows the system's size text.
  struct Case {
    int32_t Index;
    int64_t Size;
    bool Shown;
  };
  const Case cases[] = {{0, 800, false}, {1, 2048, true}};
  for (const Case& c : cases) {
    // The duration is set before the selection, because Select runs the refresh that puts it into
    // the text: 2500 ms becomes 2.5 s.
    slides->GetItem(c.Index)->SetDuration(2500);
    Select({c.Index});
    std::string size;
    ByteSizeText(size, c.Size);
    EXPECT_EQ(Item(u"mediafilesize"), c.Shown ? UTF8ToWide(size) : u"") << c.Size;
    // The index counts from 0 and the display from 1, so index 1 reads "Slide 2 of 10" and belongs
    // to p2.jpg.
    EXPECT_EQ(Item(u"slidelabelinbar"), u"Slide " + IntToStrW(c.Index + 1) + u" of 10") << c.Size;
    EXPECT_EQ(Item(u"mediafilename"), UTF8ToWide(dir / ("p" + std::to_string(c.Index + 1) + ".jpg"))) << c.Size;
    EXPECT_EQ(Item(u"slideduration"), u"Duration: 2.5 s") << c.Size;
    // The full duration is taken from the slide itself, so this checks the wording and the
    // formatting, not how the duration is worked out.
    const int32_t full = slides->GetItem(c.Index)->GetFullDuration();
    EXPECT_EQ(Item(u"fullslideduration"), u"Full duration: " + TForm1::SecondsText(full) + u" s") << c.Size;
  }

  // The slide chosen last is still the current one here, so the blank texts show that the display
  // goes by the selection flags. Publishing stays enabled with nothing selected.
  Select({});
  EXPECT_EQ(Item(u"slidelabelinbar"), u"Slides: 10");
  EXPECT_EQ(Item(u"mediafilename"), u"");
  EXPECT_EQ(Item(u"slideduration"), u"");
  EXPECT_TRUE(window->PublishEnabled());
}

TEST_F(SelectionDisplay, SecondsShowOneToThreeDigitsOfTheMilliseconds) {
  struct Case {
    int32_t Ms;
    const char16_t* Text;
  };
  // Trailing zeros of the milliseconds are dropped down to one digit: 1050 gives 1.05, while 5000
  // keeps the zero of 5.0. From a minute on the seconds are padded to two digits, so 65000 gives
  // 1:05.0.
  const Case cases[] = {{5000, u"5.0"}, {2500, u"2.5"}, {1050, u"1.05"}, {1234, u"1.234"}, {65000, u"1:05.0"}, {0, u"0.0"}};
  for (const Case& c : cases) EXPECT_EQ(TForm1::SecondsText(c.Ms), c.Text) << c.Ms;
}

TEST_F(SelectionDisplay, TheCaptionNamesTheProjectFileOrItsUnsavedName) {
  MakeWindow();
  // The expected name is read from the project by the same key, so the test does not depend on its
  // wording.
  const std::u16string name = window->GetProject()->GetString(u"::projectname:Project1");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(window->Caption(), name + u" - Photavia") << "an unnamed project";
  window->LoadProject(UTF8ToWide(WriteTenSlides()));
  EXPECT_EQ(window->Caption(), u"Holiday - Photavia");
  // A text passed in becomes the whole caption, without the program name after it.
  window->UpdateWindowCaption(u"Busy");
  EXPECT_EQ(window->Caption(), u"Busy");

  struct Case {
    const char16_t* File;
    const char16_t* Name;
  };
  // The last two cases lie on either side of a length limit: abcd.slm comes back with its whole
  // path, and one letter more gives the bare name.
  const Case cases[] = {{u"/shows/Holiday.slm", u"Holiday"}, {u"/shows/abcd.slm", u"/shows/abcd.slm"},
                        {u"/shows/abcde.slm", u"abcde"}};
  for (const Case& c : cases) {
    std::u16string name;
    TForm1::GetProjNameFromFN(c.File, name);
    EXPECT_EQ(name, c.Name) << WideToUTF8(c.File);
  }
}

TEST_F(SelectionDisplay, ProgressReportsGiveTextAndPercent) {
  MakeWindow();
  // What creation left queued (the file panel's first selection) is handled first.
  GetVCLApplication()->ProcessMessages();
  std::vector<std::pair<std::u16string, int32_t>> shown;
  // The lambda keeps a reference to the list, so the hook has to be emptied before the list goes
  // out of scope.
  ProgressWindowHook = [&shown](const std::u16string& text, int32_t percent) {
    shown.emplace_back(text, percent);
    return true;
  };
  ASSERT_TRUE(ReportProgressHook);
  // A total of zero must give 0 percent and not a division by zero.
  ReportProgressHook(1, 0, 0);
  EXPECT_EQ(Item(u"mediafilename"), u"Creating... 0 of 0");
  // The six dots are the three that end the step's own text plus the three put before the count;
  // the hook gets the text without the count. 3 of 4 is 75 percent.
  ReportProgressHook(1, 3, 4);
  EXPECT_EQ(Item(u"mediafilename"), u"Converting pictures...... 3 of 4");
  // 9 of 4 would be 225 percent; the report is held at 100.
  ReportProgressHook(1, 9, 4);
  ProgressWindowHook = nullptr;
  const std::vector<std::pair<std::u16string, int32_t>> expected = {
      {u"Creating", 0}, {u"Converting pictures...", 75}, {u"Converting pictures...", 100}};
  EXPECT_EQ(shown, expected);
}

TEST_F(SelectionDisplay, APictureSizeIsShownAndAVideoLengthOnlyForTheFilePanel) {
  MakeWindow();
  ASSERT_TRUE(ImageSizeReadyHook);
  ImageSizeReadyHook(window, 1920, 1080, 65000, u"/v/clip.mp4");
  EXPECT_EQ(Item(u"mediasize"), u"1920 x 1080");
  EXPECT_EQ(Item(u"mediaduration"), u"") << "the slide panel has the focus";
  // A width of 0 is enough to blank the size, even with a height given, and it also removes the
  // size shown for the previous file.
  ImageSizeReadyHook(window, 0, 1080, 0, u"/v/broken.mp4");
  EXPECT_EQ(Item(u"mediasize"), u"");
}

}  // namespace
}  // namespace slm
