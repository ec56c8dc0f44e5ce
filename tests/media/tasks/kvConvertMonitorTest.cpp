/*
 * Drives the conversion monitor with a log that the tests write themselves, inside a temporary
 * home. A log line holds an input, a comma and an output; the monitor reads the log in passes
 * while PumpUntil keeps the application running, and a handler collects the pairs it announces.
 * Lines found by the first pass are not announced, so a test waits for Passes() to exceed 0 before
 * it adds a line it wants to hear about. One test lets a real conversion write the log, and the
 * last one checks the folder rule with no monitor at all.
 */
#include "media/tasks/kvConvertMonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/desktop/winExec.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvConvertUtils.h"
#include "media/tasks/kvTaskMonitor.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/winClipprobe.h"

namespace slm {
namespace {

// An application on the test's thread, the user's folders in the test's folder, and a recorder of
// what the monitor announces.
struct MonitorFixture : test::ApplicationFixture {
  // The order matters: the variables must point into the test's folder before ResetConvertFolders,
  // so that the folders worked out afterwards lie there, and only then can ForceTasks create the
  // right one.
  void SetUp() override {
    test::ApplicationFixture::SetUp();
    env.Set("HOME", home.Path());
    env.Set("XDG_DATA_HOME", home / "data");
    env.Set("XDG_CONFIG_HOME", home / "config");
    ResetConvertFolders();
    ForceTasks();
  }
  // The shared monitor is ended first, while the folders and the application it works with are
  // still in place.
  void TearDown() override {
    FinalizeConvertMonitor();
    FinalizeClipprobe();
    ResetConvertFolders();
    test::ApplicationFixture::TearDown();
  }
  void ForceTasks() { std::filesystem::create_directories(WideToUTF8(ConvertFolders().TasksFolder)); }
  // No separator is added, so the folder paths must end in one; Tasks() is used the same way.
  std::string Log() const { return WideToUTF8(ConvertFolders().ConverterFolder) + "converted.log"; }
  std::string Tasks() const { return WideToUTF8(ConvertFolders().TasksFolder); }
  // Adds the text as it is, without a line end of its own. The stream closes on return, so the
  // bytes are in the file before the test goes on.
  void Append(const std::string& text) {
    std::ofstream out(Log(), std::ios::binary | std::ios::app);
    out << text;
  }
  // The handler belongs to the fixture and captures it, so it stays valid until the test body, and
  // any monitor local to it, has ended.
  void Listen(TConvertMonitor* monitor) {
    handler.Fn = [this](TObject*, int32_t id, void* param) {
      if (id != kConvertFileDone) return;
      // The pointer travels as void*, so it is first turned back into the TObject* it was passed
      // as, then into the derived type. Going straight to the derived type could give a wrong
      // address if the base does not lie at its start.
      auto* info = static_cast<TConvertFileInfo*>(static_cast<TObject*>(param));
      announced.emplace_back(WideToUTF8(info->Input), WideToUTF8(info->Output));
    };
    monitor->Events()->AddHandler(kConvertFileDone, handler.Method());
  }

  test::TempDir home;
  test::EnvGuard env;
  test::TFnHandler handler;
  std::vector<std::pair<std::string, std::string>> announced;
};

// Lines in the log at the first pass are indexed, not announced; later lines are announced.
// Outputs outside the tasks, their output folders and the video folder are ignored.
TEST_F(MonitorFixture, AnnouncesLinesAddedAfterTheFirstPass) {
  const std::string old = Tasks() + "old.avi", fresh = Tasks() + "fresh.avi";
  // Both outputs have to exist on disk, since GetConvertedFile refuses one that is missing.
  test::WriteBytes(old, "x");
  test::WriteBytes(fresh, "x");
  // The first line has a third field and a CRLF end, neither of which may end up in the output.
  // The second lacks its input and the third its output.
  Append("/in/old.mp4," + old + ",extra\r\n,/in/nothing.avi\n/in/empty.mp4,\n");
  auto monitor = TRef<TConvertMonitor>::Adopt(New<TConvertMonitor>());
  Listen(monitor.Get());
  ASSERT_TRUE(test::PumpUntil(app, [&] { return monitor->Passes() > 0; }));
  std::u16string output;
  EXPECT_TRUE(monitor->GetConvertedFile(u"/IN/OLD.MP4", output));  // inputs compare without case
  EXPECT_EQ(WideToUTF8(output), old);
  EXPECT_FALSE(monitor->GetConvertedFile(u"/in/empty.mp4", output));
  // The two outputs to be refused come first: one lies elsewhere, the other starts in the tasks
  // folder but climbs out of it. The good line stands last, so once it is announced the others
  // have been read and the exact comparison shows they were passed over. It also has no line end,
  // and counts all the same.
  Append("/in/evil.mp4,/etc/passwd\r\n/in/up.mp4," + Tasks() + "../../x.avi\n/in/fresh.mp4," + fresh);
  ASSERT_TRUE(test::PumpUntil(app, [&] { return !announced.empty(); }));
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>>{{"/in/fresh.mp4", fresh}}));
  EXPECT_FALSE(monitor->GetConvertedFile(u"/in/evil.mp4", output));
  EXPECT_FALSE(monitor->GetConvertedFile(u"/in/up.mp4", output));
  EXPECT_TRUE(monitor->GetConvertedFile(u"/in/fresh.mp4", output));
  // A hidden or missing output is no converted file.
  std::filesystem::remove(fresh);
  EXPECT_FALSE(monitor->GetConvertedFile(u"/in/fresh.mp4", output));
  // A monitor stopped on request is finished but not failed, unlike one that gives up on its log.
  monitor->StopAndWait();
  EXPECT_TRUE(monitor->IsFinished());
  EXPECT_FALSE(monitor->IsFailed());
}

TEST_F(MonitorFixture, ALogThatShrinksStopsTheMonitor) {
  Append("/in/a.mp4," + Tasks() + "a.avi\n");
  auto monitor = TRef<TConvertMonitor>::Adopt(New<TConvertMonitor>());
  ASSERT_TRUE(test::PumpUntil(app, [&] { return monitor->Passes() > 0; }));
  // One byte replaces a longer log that the first pass has already read, so the monitor's place in
  // it now lies past the end. It must finish by itself and report a failure.
  test::WriteBytes(Log(), "x");
  ASSERT_TRUE(test::PumpUntil(app, [&] { return monitor->IsFinished(); }));
  EXPECT_TRUE(monitor->IsFailed());
}

// The whole road: a task is made, the stand-in converter converts it, and the monitor sees it end.
TEST_F(MonitorFixture, AConversionRunsThroughTheConverter) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  InstallFrameSources();
  test::TempDir files;
  const std::string clip = files / "clip.mp4";
  // Two seconds at 25 frames per second make the 50 frames that are counted in the output below.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-f", "lavfi", "-i",
                            "sine=sample_rate=22050", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                            "aac", clip}));
  // This is the shared monitor, which TearDown ends; the other tests make their own.
  TConvertMonitor* monitor = GetConvertMonitor();
  Listen(monitor);
  // The first pass has to be over before the task is queued. Otherwise the finished conversion
  // could be indexed without being announced, and the wait below would run out.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return monitor->Passes() > 0; }));
  ASSERT_TRUE(test::Exists(WideToUTF8(ConvertFolders().ConverterProgram)));
  // In the background: the task waits and the converter is started for it.
  EXPECT_EQ(QueueConversion({UTF8ToWide(clip)}, false, true), 1);
  // A real conversion: on a loaded machine it takes far longer than a hang needs to show.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return !announced.empty(); }, 6 * test::kHangMs));
  const std::string output = files / "clip.converted.avi";
  EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>>{{clip, output}}));
  std::u16string found;
  EXPECT_TRUE(monitor->GetConvertedFile(UTF8ToWide(clip), found));
  EXPECT_EQ(WideToUTF8(found), output);
  // Each entry in the tasks folder is opened as a task of its own, and its stored state must say
  // that it completed.
  for (const auto& entry : std::filesystem::directory_iterator(Tasks())) {
    auto task = MakeRef<TTask>(nullptr, 0, UTF8ToWide(entry.path().string()));
    ASSERT_TRUE(task->ReadAll(10000));
    EXPECT_EQ(task->GetInt("state"), kTaskComplete);
  }
  // Nothing but the output was left beside it.
  EXPECT_EQ(files.Names(), (std::set<std::string>{"clip.mp4", "clip.converted.avi"}));
  auto probe = test::Probe(output, {"-count_frames"});
  EXPECT_EQ(probe["format.format_name"], "avi");
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "50");
  EXPECT_EQ(probe["streams.stream.0.width"], "160");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "pcm_s16le");
  EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 2.0, 0.1);
}

TEST(ConvertMonitor, OutputsAreAcceptedOnlyInTheirFolders) {
  test::TempDir home;
  test::EnvGuard env;
  env.Set("HOME", home.Path());
  env.Set("XDG_DATA_HOME", home / "data");
  env.Set("XDG_CONFIG_HOME", home / "config");
  ResetConvertFolders();
  const std::string tasks = WideToUTF8(ConvertFolders().TasksFolder);
  std::filesystem::create_directories(tasks + "{task}");
  auto task = MakeRef<TTask>(nullptr, 0, UTF8ToWide(tasks + "{task}"));
  // The task is locked while its output is stored and unlocked before the monitor's check has to
  // read it.
  ASSERT_TRUE(task->LockForWrite(1000));
  // A task's output opens the whole folder it lies in: films/other.avi is accepted below although
  // no task names it.
  task->SetWide("out", UTF8ToWide(home / "films/clip.avi"));
  task->Unlock();
  // The path is judged after its dots are resolved, so films/../x.avi counts as lying in the home
  // folder. filmsX shares its first letters with films but is another folder, so comparing bare
  // prefixes would wrongly accept it. Relative and empty paths are refused.
  struct Case {
    std::string Path;
    bool Accepted;
  } const cases[] = {
      {tasks + "{task}/part.avi", true},  {home / "films/other.avi", true}, {home / "data/x.avi", true},
      {home / "films/../x.avi", false},   {"/etc/passwd", false},           {"films/clip.avi", false},
      {home / "filmsX/clip.avi", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TConvertMonitor::IsAcceptedOutput(UTF8ToWide(c.Path)), c.Accepted) << c.Path;
  // Drops the folders of this test, whose temporary home is about to be removed, so that a later
  // test does not go on using them.
  ResetConvertFolders();
}

}  // namespace
}  // namespace slm
