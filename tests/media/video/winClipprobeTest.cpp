#include "media/video/winClipprobe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// A stand-in test program that records its argument and answers with $FAKE_EXIT (or sleeps).
void WriteFakeProbe(const test::TempDir& dir) {
  test::WriteBytes(dir / "Clipprobe",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/calls\"\n"
                   "[ \"$FAKE_EXIT\" = sleep ] && exec sleep 60\n"
                   "exit \"${FAKE_EXIT:-8}\"\n");
  ::chmod((dir / "Clipprobe").c_str(), 0755);
}

int Calls(const test::TempDir& dir) {
  const std::string text = test::ReadBytes(dir / "calls");
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct ClipprobeFixture : ::testing::Test {
  void SetUp() override {
    env.Set("XDG_DATA_HOME", data.Path());
    FinalizeClipprobe();
    WriteFakeProbe(tools);
  }
  void TearDown() override {
    FinalizeClipprobe();
    ClipprobeTimeoutMs = 5000;
  }
  std::u16string Tools() const { return tools.WPath(); }

  test::TempDir data, tools, files;
  test::EnvGuard env;
};

TEST(Clipprobe, SectionNamesEscapeBracketsAndMarks) {
  struct Case {
    const char16_t* Path;
    const char16_t* Section;
  } const cases[] = {
      {u"/v/clip.mp4", u"/v/clip.mp4"},
      {u"/v/[2010] clip.mp4", u"/v/<2010> clip.mp4"},
      {u"/v/a<b>.mp4", u"/v/a?<b?>.mp4"},
      {u"/v/why?.mp4", u"/v/why??.mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(VideoInfoSectionName(c.Path), c.Section) << WideToUTF8(c.Path);
}

TEST_F(ClipprobeFixture, ExitCodeEightAloneMeansDecodable) {
  struct Case {
    const char* Exit;
    bool Decodable;
  } const cases[] = {{"8", true}, {"0", false}, {"1", false}, {"9", false}};
  test::WriteBytes(files / "a.mp4", "x");
  for (const Case& c : cases) {
    env.Set("FAKE_EXIT", c.Exit);
    EXPECT_EQ(RunClipprobe(files.WPath("a.mp4"), Tools()), c.Decodable) << c.Exit;
  }
  // The file is the program's one argument, whatever characters its name holds.
  std::string lines;
  for (int i = 0; i < 4; ++i) lines += files / "a.mp4" + "\n";
  EXPECT_EQ(test::ReadBytes(tools / "calls"), lines);
  // Without the program every file counts as decodable.
  EXPECT_TRUE(RunClipprobe(files.WPath("a.mp4"), files.WPath()));
}

TEST_F(ClipprobeFixture, ATestThatDoesNotEndIsKilledAndCountsAsNo) {
  env.Set("FAKE_EXIT", "sleep");
  ClipprobeTimeoutMs = 200;
  test::WriteBytes(files / "hang.mp4", "x");
  EXPECT_FALSE(IsVideoDecodable(files.WPath("hang.mp4"), Tools()));
  // The answer is remembered: the program is not started again. (A loaded machine may kill it
  // before it has recorded its start, so only the difference counts.)
  const int calls = Calls(tools);
  EXPECT_LE(calls, 1);
  EXPECT_FALSE(IsVideoDecodable(files.WPath("hang.mp4"), Tools()));
  EXPECT_EQ(Calls(tools), calls);
}

// Stored values: a matching stamp answers without the test; a changed file is tested again; a
// value without its answer digit is no stored answer, unless it equals the stamp itself.
TEST_F(ClipprobeFixture, StoredAnswersFollowTheFileStamp) {
  test::WriteBytes(files / "v.mp4", "12345");
  const std::u16string file = files.WPath("v.mp4");
  std::u16string stamp;
  ASSERT_TRUE(VideoFileStamp(file, stamp));
  EXPECT_EQ(WideToUTF8(stamp).substr(0, 2), "5,");
  struct Case {
    const char* Label;
    std::u16string Stored;  // empty: none
    bool Answer;
    int Runs;
  } const cases[] = {
      {"none stored", u"", true, 1},
      {"stored yes", stamp + u",1", true, 0},
      {"stored no", stamp + u",0", false, 0},
      {"other stamp", u"4," + stamp.substr(2) + u",0", true, 1},
      {"stamp without answer", stamp, false, 0},
      {"short value", u"x", true, 1},
  };
  for (const Case& c : cases) {
    ::unlink((tools / "calls").c_str());
    TIniFile* doc = GetVideoInfoDocument();
    doc->WriteString(VideoInfoSectionName(file), u"info", c.Stored);
    EXPECT_EQ(IsVideoDecodable(file, Tools()), c.Answer) << c.Label;
    EXPECT_EQ(Calls(tools), c.Runs) << c.Label;
    if (c.Runs > 0) EXPECT_EQ(doc->ReadString(VideoInfoSectionName(file), u"info", u""), stamp + u",1") << c.Label;
  }
  EXPECT_FALSE(IsVideoDecodable(files.WPath("missing.mp4"), Tools()));
}

// The real test program: every made file decodes, a cut copy does not; the answers reach
// "video.info" and are used from there by the next run without starting the program again.
TEST_F(ClipprobeFixture, RealTestAnswersAndRemembers) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  struct Clip {
    const char* Name;
    std::vector<std::string> Args;
  } const clips[] = {
      {"h264.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine", "-t", "3", "-c:v",
        "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
      {"start.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "libx264", "-f", "mpegts"}},
      {"vp9.webm",
       {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "libvpx-vp9", "-deadline", "realtime",
        "-cpu-used", "8"}},
  };
  std::vector<std::pair<std::u16string, bool>> expected;
  for (const Clip& c : clips) {
    std::vector<std::string> args = c.Args;
    args.push_back(files / c.Name);
    ASSERT_TRUE(test::Ffmpeg(args)) << c.Name;
    expected.emplace_back(files.WPath(c.Name), true);
    if (std::string(c.Name) != "start.ts") expected.emplace_back(UTF8ToWide(test::TruncatedCopy(files / c.Name)), false);
  }
  const std::u16string program = ClipprobePath(u"");
  ASSERT_TRUE(test::Exists(WideToUTF8(program))) << WideToUTF8(program);
  const int32_t runs = ClipprobeRuns();
  for (const auto& [file, decodable] : expected) EXPECT_EQ(IsVideoDecodable(file), decodable) << WideToUTF8(file);
  EXPECT_EQ(ClipprobeRuns() - runs, static_cast<int32_t>(expected.size()));
  FinalizeClipprobe();  // the end of the run: saved
  const std::string saved = test::ReadBytes(WideToUTF8(VideoInfoPath()));
  EXPECT_NE(saved.find("info="), std::string::npos);
  for (const auto& [file, decodable] : expected) EXPECT_EQ(IsVideoDecodable(file), decodable) << WideToUTF8(file);
  EXPECT_EQ(ClipprobeRuns() - runs, static_cast<int32_t>(expected.size()));
}

}  // namespace
}  // namespace slm
