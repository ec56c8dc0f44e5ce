/*
 * Checks what a new project contains, what loading an older one changes, how times are written as
 * text, and how the end of the last slide is set. The first tests fill or load a project and
 * compare its saved text, its Main section or its effects with fixed values. Program state is
 * global, so the fixture resets it before each of its tests. The time formatting tests need no
 * project and run without the fixture.
 */
#include "document/project/SlmProjectDefaults.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmSlides.h"
#include "foundation/documents/kvIni.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
};

// The reference was written from the list of new-project options, not by this program.
TEST_F(DefaultsTest, ANewProjectSavesAsTheReferenceFile) {
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  // The same call is used by the effects test below, where the effect library is replaced before
  // it runs.
  SetNewProjectDefaults(project.Get(), true);
  std::string saved = test::SavedProjectText(project.Get(), u"/projects/New.slm");
  std::string reference = test::ReadBytes(SLM_TEST_DATA_DIR "/document/NewProject.slm");
  // Stops here if the reference could not be read. On an empty text the search for the placeholder
  // below would find nothing.
  ASSERT_GT(reference.size(), 3u);
  reference.erase(0, 3);  // the byte-order mark
  const std::string buttons = WideToUTF8(GetSlmProgram()->ButtonsFolderSlash);
  // The buttons folder depends on the machine, so the reference holds a placeholder of 9
  // characters. If it were missing, find would return npos and replace would throw.
  reference.replace(reference.find("@BUTTONS@"), 9, buttons);
  EXPECT_EQ(saved, reference);
}

TEST_F(DefaultsTest, LoadingStampsTheCurrentHeader) {
  // Each header value here differs from the expected one, so a value merely kept from the file
  // fails the test.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nfiletype=old\r\nglobalversion=1\r\nminorversion=20\r\ntype=x\r\nCreationTool=Old 1\r\n"
      "SlmVersion=1.0\r\n\r\n[Times]\r\nopt_slidescount=0\r\n"));
  ASSERT_TRUE(project);
  TIniSection* main = project->GetIniFile()->FindSection(u"Main");
  EXPECT_EQ(ReadString(main, u"minorversion", u""), u"33");
  EXPECT_EQ(ReadString(main, u"filetype", u""), u"Project file of Slidemill");
  EXPECT_EQ(ReadString(main, u"type", u""), u"save");
  EXPECT_EQ(ReadString(main, u"CreationTool", u""), u"Photavia 9.01");
  EXPECT_EQ(ReadString(main, u"SlmVersion", u""), u"9.01");
}

TEST_F(DefaultsTest, EffectsComeFromTheLibraryWhenItHasThem) {
  test::TempDir effects;
  test::WriteBytes(effects / "effectstore.ini",
                   "[Main]\r\nobject TheEffect:AnEffect\r\n  time=1500\r\n  object dissolve:dissolve\r\n"
                   "    caption=Dissolve\r\n    checked=0\r\n  end\r\nend\r\n");
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  // "%effects%" here is the folder of the library.
  auto previous = ExpandPathModifiers;
  // Static, so that the lambda can use it without a capture.
  static std::u16string folder;
  folder = effects.WPath();
  ExpandPathModifiers = [](const std::u16string& path, std::u16string& result) {
    // 9 is the length of "%effects%"; what follows it is appended directly to the folder. Paths
    // without the prefix pass through unchanged.
    result = path.rfind(u"%effects%", 0) == 0 ? folder + path.substr(9) : path;
  };
  SetNewProjectDefaults(project.Get(), true);
  // The function is global, so it is put back before the first check that could leave the test
  // early.
  ExpandPathModifiers = previous;
  TSLMPrjEffectManager* manager = project->GetEffectManager();
  // This is the time of TheEffect in the library written above.
  EXPECT_EQ(manager->GetDefaultTime(), 1500);
  TIniObject* dissolve = manager->FindEffect(u"dissolve");
  ASSERT_NE(dissolve, nullptr);
  // The library has checked=0 for dissolve, so the 1 comes from filling in the project defaults.
  EXPECT_EQ(ReadString(dissolve, u"checked", u""), u"1");
  EXPECT_EQ(TSLMPrjEffectManager::CheckState(dissolve), 2);
}

// One call of FormatTimeMs with its arguments and the expected text.
struct TimeCase {
  int64_t Ms;
  int32_t MinDigits;
  int32_t MaxDigits;
  bool Minutes;
  bool Hours;
  const char* Expected;
};

TEST(TimeTexts, FormatTimeMsFollowsTheExamples) {
  // Fractions are padded to MinDigits and cut at MaxDigits: 61500 with at least 2 digits gives
  // ".50", and 59999 with none gives "59", not a rounded "1:00". 3723004 ms is 1 h 2 min 3.004 s;
  // without Hours the minutes run on to 62.
  const TimeCase cases[] = {
      {61500, 0, 3, true, false, "1:01.5"},
      {61500, 2, 3, true, false, "1:01.50"},
      {500, 0, 1, false, false, "0.5"},
      {3723004, 0, 3, true, true, "1:02:03.004"},
      {3723004, 0, 3, true, false, "62:03.004"},
      {-1500, 0, 1, false, false, "-1.5"},
      {59999, 0, 0, true, false, "59"},
      {60000, 0, 3, true, false, "1:00"},
      {125000, 0, 3, false, false, "125"},
      {1234, 3, 3, false, false, "1.234"},
      {1200, 1, 3, false, false, "1.2"},
      {0, 0, 3, true, true, "0"},
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(WideToUTF8(FormatTimeMs(c.Ms, c.MinDigits, c.MaxDigits, c.Minutes, c.Hours)), c.Expected) << c.Ms;
}

TEST(TimeTexts, FormatTimeHMSAndTwoDigits) {
  // Minutes are shown even when zero, while hours appear when there are some to show.
  EXPECT_EQ(FormatTimeHMS(59000), u"00:59");
  EXPECT_EQ(FormatTimeHMS(3600000), u"1:00:00");
  EXPECT_EQ(FormatTimeHMS(-61000), u"-01:01");
  EXPECT_EQ(TwoDigits(7), u"07");
  EXPECT_EQ(TwoDigits(42), u"42");
}

TEST_F(DefaultsTest, TheLastSlideCanEndAtATime) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000, 3000}));
  EXPECT_FALSE(SetLastSlideEnd(project.Get(), 5050));  // 50 ms after its start
  EXPECT_FALSE(SetLastSlideEnd(project.Get(), 0));
  // The last slide starts at 5000, so it becomes 15000 long.
  EXPECT_TRUE(SetLastSlideEnd(project.Get(), 20000));
  EXPECT_EQ(project->GetTotalDuration(), 20000);
  TRef<TSlmProject> empty = MakeRef<TSlmProject>();
  // Without slides there is nothing to end or cut, and both calls report that with false.
  EXPECT_FALSE(SetLastSlideEnd(empty.Get(), 20000));
  EXPECT_FALSE(CutAllPoints(empty.Get(), 1000));
}

}  // namespace
}  // namespace slm
