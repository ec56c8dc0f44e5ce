/*
 * Runs conversion tasks against generated clips and a throwaway user profile, from finding the
 * folders to queueing work for the converter. The fixture points HOME and the XDG variables into a
 * temporary folder, so ConvertFolders answers with paths inside it. Clips go into
 * CreateConversionTask or RestartConversionTasks, which leave task folders on disk, and the tests
 * read those back through TTask. The last test also swaps the global ConverterStarter for a
 * recorder, so the starts can be compared without launching a converter.
 */
#include "media/tasks/kvConvertUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvTaskMonitor.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/winClipprobe.h"

namespace slm {
namespace {

// The user's folders inside the test's own folder.
struct ConvertFixture : ::testing::Test {
  void SetUp() override {
    env.Set("HOME", home.Path());
    env.Set("XDG_DATA_HOME", home / "data");
    env.Set("XDG_CONFIG_HOME", home / "config");
    // The reset comes after the variables are set, so that the next ConvertFolders call works from
    // them and not from paths found earlier.
    ResetConvertFolders();
    InstallFrameSources();
  }
  void TearDown() override {
    FinalizeClipprobe();
    ResetConvertFolders();
  }
  // Makes two seconds at 25 frames a second, 50 frames, and returns the path. A failure is
  // reported with EXPECT because the ASSERT macros need a function returning void.
  std::string MakeClip(const std::string& name) {
    const std::string path = files / name;
    EXPECT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-t", "2", "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", path}));
    return path;
  }

  test::TempDir home, files;
  test::EnvGuard env;
};

TEST_F(ConvertFixture, FoldersFollowTheUsersDataFolder) {
  const TConvertFolders& f = ConvertFolders();
  EXPECT_EQ(WideToUTF8(f.DataFolder), home / "data/Korvell/");
  EXPECT_EQ(WideToUTF8(f.ConverterFolder), home / "data/Korvell/Transcodia/");
  EXPECT_EQ(WideToUTF8(f.TasksFolder), home / "data/Korvell/Transcodia/Tasks/");
  // The suffix has 22 characters, twice the 11 of a slash and one name. With a shorter path the
  // subtraction would wrap and substr would throw.
  EXPECT_EQ(f.ConverterProgram.substr(f.ConverterProgram.size() - 22), u"/Transcodia/Transcodia");
  EXPECT_EQ(f.Language, u"English");
  EXPECT_EQ(ConvertStateName(3), u"Complete");
  EXPECT_EQ(ConvertStateName(6), u"");
  EXPECT_EQ(ConvertInterlaceName(2), u"FieldA");
  EXPECT_EQ(ConvertQualityName(2), u"High");
  EXPECT_EQ(AviFileFilter(), u"AVI video file|*.avi");
  EXPECT_EQ(AllVideoFilesFilter().find(u"All video files (*.avi, *.mov, *.mp4, *.mpg, e.t.c)|*.avi;*.mpg;"), 0u);
}

// The settings are found beside the program, not in whatever folder it was started from.
TEST_F(ConvertFixture, SettingsAreNotReadFromTheCurrentFolder) {
  test::TempDir cwd;
  ASSERT_EQ(::mkdir((cwd / "MAIN").c_str(), 0755), 0);
  // MAIN is a sibling of run, so a lookup of ../MAIN/Settings.ini from the current folder would
  // find the file written here and could move the data folder.
  ASSERT_EQ(::mkdir((cwd / "run").c_str(), 0755), 0);
  test::WriteBytes(cwd / "MAIN/Settings.ini", "[Params]\nConfig=" + cwd / "elsewhere" + "\n");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir((cwd / "run").c_str()), 0);
  ResetConvertFolders();
  const std::u16string data = ConvertFolders().DataFolder;
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(WideToUTF8(data), home / "data/Korvell/");
}

TEST_F(ConvertFixture, ATaskDescribesTheClip) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const std::string clip = MakeClip("clip.mp4");
  const std::u16string tasks = ConvertFolders().TasksFolder;
  std::u16string folder;
  // An empty output name asks for one beside the input, and the true flag makes the task start
  // paused; the next test passes false and gets a pending one.
  CreateConversionTask(tasks, UTF8ToWide(clip), u"", true, folder);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.size(), tasks.size() + 39);  // a GUID in braces and "/"
  auto task = MakeRef<TTask>(nullptr, 0, folder);
  ASSERT_TRUE(task->ReadAll(1000));
  auto probe = test::Probe(clip, {"-count_frames", "-select_streams", "v:0"});
  EXPECT_EQ(task->GetWide("in"), UTF8ToWide(clip));
  EXPECT_EQ(task->GetWide("out"), UTF8ToWide(files / "clip.converted.avi"));
  EXPECT_EQ(task->GetInt("state"), kTaskPaused);
  EXPECT_EQ(task->GetText("cx"), probe["streams.stream.0.width"]);
  EXPECT_EQ(task->GetText("cy"), probe["streams.stream.0.height"]);
  EXPECT_EQ(task->GetText("frames"), probe["streams.stream.0.nb_read_frames"]);
  EXPECT_EQ(task->GetInt("len"), 2000);
  EXPECT_EQ(task->GetInt("aspect"), 2);
  EXPECT_EQ(task->GetText("mindec"), "");
  // Nothing is made for a missing input or one without frames.
  test::WriteBytes(files / "text.mp4", "no video");
  // On the first round folder still holds the path of the task above, so finding it empty also
  // shows that a refused input clears it.
  for (const std::string& input : {files / "missing.mp4", files / "text.mp4"}) {
    CreateConversionTask(tasks, UTF8ToWide(input), u"", false, folder);
    EXPECT_TRUE(folder.empty()) << input;
  }
}

TEST_F(ConvertFixture, AnOutputFolderThatCannotBeWrittenSendsItToTheVideoFolder) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string clip = MakeClip("clip.mp4");
  std::u16string folder;
  // The folder gone does not exist. The name out.avi is kept and its folder replaced, and the
  // attempt must not create gone.
  CreateConversionTask(ConvertFolders().TasksFolder, UTF8ToWide(clip), UTF8ToWide(files / "gone/out.avi"), false,
                       folder);
  ASSERT_FALSE(folder.empty());
  auto task = MakeRef<TTask>(nullptr, 0, folder);
  ASSERT_TRUE(task->ReadAll(1000));
  EXPECT_EQ(task->GetWide("out"), UTF8ToWide(home / "data/out.avi"));  // no Videos nor Documents folder
  EXPECT_EQ(task->GetInt("state"), kTaskPending);
  EXPECT_FALSE(test::Exists(files / "gone"));
}

// Stands in for the converter's starter: it notes the background flag and reports success. The
// list is static, so a test has to clear it before use.
struct Starts {
  static inline std::vector<bool> Calls;  // background flags
  static bool Record(bool background) {
    Calls.push_back(background);
    return true;
  }
};

TEST_F(ConvertFixture, RestartQueuesNewInputsAndLostOutputsOnce) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const TConverterStarter saved = ConverterStarter;
  ConverterStarter = Starts::Record;
  Starts::Calls.clear();
  const std::string a = MakeClip("a.mp4");
  const std::string b = MakeClip("b.mp4");
  std::vector<std::u16string> inputs = {UTF8ToWide(a), UTF8ToWide(b)};
  std::vector<std::u16string> outputs = {UTF8ToWide(files / "a-out.avi"), u""};
  EXPECT_EQ(RestartConversionTasks(inputs, outputs, true, true), 2);
  EXPECT_EQ(outputs[0], UTF8ToWide(files / "a-out.avi"));
  // Inputs that have a task get none again; their outputs are emptied.
  EXPECT_EQ(RestartConversionTasks(inputs, outputs, true, true), 0);
  EXPECT_EQ(outputs, (std::vector<std::u16string>{u"", u""}));
  // A completed task whose output is gone waits again.
  std::vector<std::u16string> none;
  std::vector<std::u16string> noOutputs;
  const std::u16string tasks = ConvertFolders().TasksFolder;
  // Counting the folders shows that the second call left no duplicates: two inputs, two tasks. No
  // conversion has run, so once marked complete both lack their output file.
  int completed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WideToUTF8(tasks))) {
    auto task = MakeRef<TTask>(nullptr, 0, UTF8ToWide(entry.path().string()));
    ASSERT_TRUE(task->LockForWrite(1000));
    task->SetInt("state", kTaskComplete);
    task->Unlock();
    ++completed;
  }
  ASSERT_EQ(completed, 2);
  EXPECT_EQ(RestartConversionTasks(none, noOutputs, false, true), 2);
  for (const auto& entry : std::filesystem::directory_iterator(WideToUTF8(tasks))) {
    auto task = MakeRef<TTask>(nullptr, 0, UTF8ToWide(entry.path().string()));
    ASSERT_TRUE(task->ReadAll(1000));
    EXPECT_EQ(task->GetInt("state"), kTaskPending);
  }
  EXPECT_EQ(QueueConversion({UTF8ToWide(a)}, false, true), 0);
  // In the background nothing queued starts nothing; in front the converter always opens.
  EXPECT_EQ(QueueConversion({UTF8ToWide(a)}, true, false), 0);
  // Of the five calls, three start the converter: the first and third queue two tasks each in the
  // background, and the last queues none but runs in front. The second and fourth queue none in
  // the background and leave no entry.
  EXPECT_EQ(Starts::Calls, (std::vector<bool>{true, true, false}));
  ConverterStarter = saved;
}

}  // namespace
}  // namespace slm
