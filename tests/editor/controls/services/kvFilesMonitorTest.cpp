#include "editor/controls/services/kvFilesMonitor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"

namespace slm::kvfilesmonitor {
namespace {

using test::kHangMs;

// A file's time as touch -d takes it: whole seconds, so that it can be given back exactly.
const std::string kTime = "@1700000000";

void MakeFile(const std::string& path, size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  ASSERT_EQ(test::RunTool({"touch", "-d", kTime, path}), 0);
}

// One OnFileChanged call.
struct TReport {
  int32_t Index;
  std::string Path;
  bool MainThread;
};

class FilesMonitorTest : public test::ApplicationFixture {
 protected:
  void SetUp() override {
    test::ApplicationFixture::SetUp();
    SLM_REQUIRE_TOOLS("touch", "truncate", "rm", "mv");
    RegisterFolderMonitor();
  }
  void TearDown() override {
    test::ApplicationFixture::TearDown();
    EXPECT_TRUE(test::WaitUntil([] { return FinalizeFolderMonitors() == 0; }, kHangMs));
  }
  // A monitor recording its reports.
  std::unique_ptr<TFilesMonitor> MakeMonitor() {
    auto monitor = std::make_unique<TFilesMonitor>(app);
    monitor->OnFileChanged = [this, m = monitor.get()](TFilesMonitor* sender, int32_t index, const std::u16string& path) {
      EXPECT_EQ(sender, m);
      reports.push_back({index, WideToUTF8(path), platform::IsMainThread()});
    };
    return monitor;
  }
  bool Reported(const std::string& path) const {
    for (const TReport& r : reports)
      if (r.Path == path) return true;
    return false;
  }
  bool PumpUntilReported(const std::string& path) {
    return test::PumpUntil(app, [&] { return Reported(path); }, kHangMs);
  }

  test::TempDir dir;
  std::vector<TReport> reports;
};

// Each row changes the folder of a watched file; a row that must not report changes a second
// watched file afterwards and waits for that report, so the folder's notification surely came.
TEST_F(FilesMonitorTest, ChangesOfTimeOrSizeAreReportedAndDeletionIsNot) {
  struct Case {
    const char* Name;
    std::vector<std::vector<std::string>> Setup;   // before the file is added
    std::vector<std::vector<std::string>> Change;  // "{f}" the watched file, "{g}", "{o}" others
    bool Reported;
  };
  const Case cases[] = {
      {"touch -d", {}, {{"touch", "-d", "@1700000500", "{f}"}}, true},
      {"truncate -s", {}, {{"truncate", "-s", "5000", "{f}"}}, true},
      {"truncate -s across 4 GiB", {}, {{"truncate", "-s", "4294967396", "{f}"}}, true},
      // Same time and the same low 32 bits of the size (100): only the whole size tells.
      {"size grows by exactly 4 GiB",
       {{"truncate", "-s", "4294967396", "{g}"}, {"touch", "-d", kTime, "{g}"}},
       {{"mv", "{g}", "{f}"}},
       true},
      {"rm", {}, {{"rm", "{f}"}}, false},
      {"touching another file of the folder", {}, {{"touch", "-d", "@1700000500", "{o}"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    reports.clear();
    test::TempDir folder;
    const std::string f = folder / "picture.png", g = folder / "prepared.png", o = folder / "other.png",
                      sentinel = folder / "sentinel.png";
    MakeFile(f, 100);
    MakeFile(g, 100);
    MakeFile(o, 100);
    MakeFile(sentinel, 100);
    auto expand = [&](std::vector<std::string> command) {
      for (std::string& a : command) a = a == "{f}" ? f : a == "{g}" ? g : a == "{o}" ? o : a;
      return command;
    };
    for (const auto& command : c.Setup) ASSERT_EQ(test::RunTool(expand(command)), 0);
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->Add(UTF8ToWide(f)));
    ASSERT_TRUE(monitor->Add(UTF8ToWide(sentinel)));
    EXPECT_EQ(monitor->WatcherCount(), 1);
    for (const auto& command : c.Change) ASSERT_EQ(test::RunTool(expand(command)), 0);
    if (c.Reported) {
      ASSERT_TRUE(PumpUntilReported(f));
      EXPECT_EQ(reports[0].Index, 0);
      EXPECT_TRUE(reports[0].MainThread);
    } else {
      ASSERT_EQ(test::RunTool({"touch", "-d", "@1700000500", sentinel}), 0);
      ASSERT_TRUE(PumpUntilReported(sentinel));
      EXPECT_FALSE(Reported(f));
    }
    EXPECT_FALSE(Reported(o));
  }
}

TEST_F(FilesMonitorTest, FoldersAndMissingFilesAreNotWatched) {
  auto monitor = MakeMonitor();
  test::TempDir sub;
  EXPECT_FALSE(monitor->Add(UTF8ToWide(sub.Path())));
  EXPECT_FALSE(monitor->Add(UTF8ToWide(dir / "missing.png")));
  // A name that is a mask to a search still means only itself.
  MakeFile(dir / "a.png", 10);
  EXPECT_FALSE(monitor->Add(UTF8ToWide(dir / "?.png")));
  EXPECT_EQ(monitor->Count(), 0);
  EXPECT_EQ(monitor->WatcherCount(), 0);
}

TEST_F(FilesMonitorTest, FilesOfOneFolderShareAWatcherUntilTheLastGoes) {
  test::TempDir other;
  MakeFile(dir / "a.png", 10);
  MakeFile(dir / "b.png", 10);
  MakeFile(other / "c.png", 10);
  auto monitor = MakeMonitor();
  ASSERT_TRUE(monitor->Add(UTF8ToWide(dir / "a.png")));
  ASSERT_TRUE(monitor->Add(UTF8ToWide(dir / "b.png")));
  EXPECT_EQ(monitor->WatcherCount(), 1);
  ASSERT_TRUE(monitor->Add(UTF8ToWide(other / "c.png")));
  EXPECT_EQ(monitor->WatcherCount(), 2);
  monitor->Delete(0);
  EXPECT_EQ(monitor->Count(), 2);
  EXPECT_EQ(monitor->WatcherCount(), 2);
  EXPECT_EQ(WideToUTF8(monitor->Path(0)), dir / "b.png");
  // The kept watcher still reports, with the file's new index.
  ASSERT_EQ(test::RunTool({"truncate", "-s", "20", dir / "b.png"}), 0);
  ASSERT_TRUE(PumpUntilReported(dir / "b.png"));
  EXPECT_EQ(reports[0].Index, 0);
  monitor->Delete(0);
  EXPECT_EQ(monitor->WatcherCount(), 1);
  monitor->Clear();
  EXPECT_EQ(monitor->Count(), 0);
  EXPECT_EQ(monitor->WatcherCount(), 0);
}

// The main window's use: inside the report it clears and adds the file again, so that the next
// report compares with the new state.
TEST_F(FilesMonitorTest, AnOwnerMayStartAgainInsideTheReport) {
  const std::string f = dir / "picture.png";
  MakeFile(f, 10);
  auto monitor = std::make_unique<TFilesMonitor>(app);
  int calls = 0;
  monitor->OnFileChanged = [&](TFilesMonitor* sender, int32_t, const std::u16string& path) {
    ++calls;
    const std::u16string again = path;
    sender->Clear();
    EXPECT_TRUE(sender->Add(again));
  };
  ASSERT_TRUE(monitor->Add(UTF8ToWide(f)));
  ASSERT_EQ(test::RunTool({"truncate", "-s", "30", f}), 0);
  ASSERT_TRUE(test::PumpUntil(app, [&] { return calls == 1; }, kHangMs));
  EXPECT_EQ(monitor->Count(), 1);
  EXPECT_EQ(monitor->WatcherCount(), 1);
  ASSERT_EQ(test::RunTool({"truncate", "-s", "40", f}), 0);
  ASSERT_TRUE(test::PumpUntil(app, [&] { return calls == 2; }, kHangMs));
}

}  // namespace
}  // namespace slm::kvfilesmonitor
