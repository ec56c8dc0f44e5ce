#include "foundation/desktop/winFolderMonitor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"

namespace slm {
namespace {

using Clock = std::chrono::steady_clock;
using test::kHangMs;

// One OnChange call as the main thread saw it.
struct TReport {
  TObject* Sender = nullptr;
  bool MainThread = false;
  std::u16string Folder;
  std::set<std::string> Names;  // the watched folder's entries at that moment
  Clock::time_point When;
};

class MonitorFolderChangesTest : public test::ApplicationFixture {
 protected:
  void SetUp() override {
    test::ApplicationFixture::SetUp();
    monitor = CreateFolderMonitor(app);
    ASSERT_NE(monitor, nullptr);
    monitor->OnChange = [this](TObject* sender) {
      TReport r;
      r.Sender = sender;
      r.MainThread = platform::IsMainThread();
      r.Folder = monitor->Folder();
      r.Names = dir.Names();
      r.When = Clock::now();
      reports.push_back(std::move(r));
    };
  }
  void TearDown() override {
    if (monitor) monitor->Free();
    test::ApplicationFixture::TearDown();
    // A watcher stopped inside a report is retired; with the application gone its thread ends soon.
    EXPECT_TRUE(test::WaitUntil([] { return FinalizeFolderMonitors() == 0; }, kHangMs));
  }

  // Handles messages until n reports arrived (false after the hang limit).
  bool PumpForReports(size_t n) {
    return test::PumpUntil(app, [&] { return reports.size() >= n; }, kHangMs);
  }
  // Handles messages for ms: reports that come meanwhile are collected.
  void PumpFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    test::PumpUntil(app, [&] { return Clock::now() >= end; }, ms + 1000);
  }

  test::TempDir dir;
  TFolderChangeMonitor* monitor = nullptr;
  std::vector<TReport> reports;
};

TEST_F(MonitorFolderChangesTest, TheRegisteredCreatorMakesAFolderMonitor) {
  EXPECT_NE(dynamic_cast<TFolderMonitor*>(monitor), nullptr);
  EXPECT_EQ(monitor->EventList(), app);
  EXPECT_EQ(monitor->Delay(), 100);
  EXPECT_FALSE(monitor->Active());
  EXPECT_TRUE(monitor->Folder().empty());
}

// The test: a burst of creations, writes, renames and deletions is one report, made after
// the burst, on the main thread, with the monitor as sender.
TEST_F(MonitorFolderChangesTest, ABurstOfChangesIsReportedOnce) {
  // A gathering period the burst fits in, even on a busy machine (checked below).
  monitor->SetDelay(1000);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  EXPECT_TRUE(monitor->Active());
  EXPECT_EQ(monitor->Folder(), dir.WPath());

  std::set<std::string> expected;
  const auto burstStart = Clock::now();
  for (int i = 0; i < 60; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    test::WriteBytes(dir / name, "first");
    test::WriteBytes(dir / name, "second, longer");
    expected.insert(name);
  }
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    ASSERT_EQ(::unlink((dir / name).c_str()), 0);
    expected.erase(name);
  }
  for (int i = 20; i < 30; ++i) {
    const std::string from = "f" + std::to_string(i) + ".txt", to = "g" + std::to_string(i) + ".txt";
    ASSERT_EQ(std::rename((dir / from).c_str(), (dir / to).c_str()), 0);
    expected.erase(from);
    expected.insert(to);
  }
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  expected.insert("sub");
  const auto burstMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - burstStart).count();

  ASSERT_TRUE(PumpForReports(1));
  // Nothing more comes once the burst is over.
  PumpFor(monitor->Delay() + 500);
  ASSERT_GE(reports.size(), 1u);
  if (burstMs < monitor->Delay()) {
    EXPECT_EQ(reports.size(), 1u);
  } else {
    // A machine too slow for the burst to fit in one period: still one report per period at most.
    EXPECT_LE(reports.size(), static_cast<size_t>(burstMs / monitor->Delay() + 1)) << "burst took " << burstMs;
  }
  for (const TReport& r : reports) {
    EXPECT_EQ(r.Sender, monitor);
    EXPECT_TRUE(r.MainThread);
    EXPECT_EQ(r.Folder, dir.WPath());
  }
  // The (last) report came after the whole burst.
  EXPECT_EQ(reports.back().Names, expected);
}

TEST_F(MonitorFolderChangesTest, ChangesThatKeepComingAreReportedAtMostOncePerDelay) {
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  const auto start = Clock::now();
  for (int i = 0; i < 50; ++i) {
    test::WriteBytes(dir / ("copy" + std::to_string(i)), std::string(1000, 'x'));
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  ASSERT_TRUE(PumpForReports(1));
  PumpFor(500);
  ASSERT_GE(reports.size(), 1u);
  EXPECT_LE(reports.size(), static_cast<size_t>(elapsedMs / 100 + 2)) << "over " << elapsedMs << " ms";
  EXPECT_LT(reports.size(), 50u);
  for (size_t i = 1; i < reports.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(reports[i].When - reports[i - 1].When);
    EXPECT_GE(gap.count(), 95) << "reports " << i - 1 << " and " << i;
  }
  // The last report saw the final state.
  EXPECT_EQ(reports.back().Names.size(), 50u);
}

TEST_F(MonitorFolderChangesTest, FoldersThatCannotBeWatchedAreRefused) {
  test::WriteBytes(dir / "file", "x");
  for (const std::u16string& folder : {dir.WPath("missing"), dir.WPath("file"), std::u16string()}) {
    EXPECT_FALSE(monitor->Start(folder, 0)) << WideToUTF8(folder);
    EXPECT_FALSE(monitor->Active());
    EXPECT_TRUE(monitor->Folder().empty());
  }
  // A failed start also stopped the previous watch.
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  EXPECT_FALSE(monitor->Start(dir.WPath("missing"), 0));
  EXPECT_FALSE(monitor->Active());
}

TEST_F(MonitorFolderChangesTest, SubfoldersAreWatchedOnlyWithTheSubtreeFlag) {
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  test::WriteBytes(dir / "sub/inner", "x");
  PumpFor(400);
  EXPECT_TRUE(reports.empty());

  ASSERT_TRUE(monitor->Start(dir.WPath(), kWatchSubtree));
  test::WriteBytes(dir / "sub/inner2", "x");
  ASSERT_TRUE(PumpForReports(1));
  EXPECT_TRUE(reports[0].Names.count("sub"));
}

TEST_F(MonitorFolderChangesTest, SubfoldersMadeOrRenamedDuringTheWatchAreWatched) {
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(dir.WPath(), kWatchSubtree));
  // Lets the reports of earlier changes arrive, makes a change and says whether it was reported.
  auto reported = [&](const std::function<void()>& change) {
    PumpFor(150);
    const size_t seen = reports.size();
    change();
    return PumpForReports(seen + 1);
  };
  // A deep tree made at once: levels below the first may be made before their parent's watch.
  EXPECT_TRUE(reported([&] { std::filesystem::create_directories(dir / "a/b/c"); }));
  EXPECT_TRUE(reported([&] { test::WriteBytes(dir / "a/b/c/deep", "x"); }));
  // Renamed folders keep being watched under their new names, also below them.
  EXPECT_TRUE(reported([&] { ASSERT_EQ(std::rename((dir / "a").c_str(), (dir / "renamed").c_str()), 0); }));
  EXPECT_TRUE(reported([&] { ASSERT_EQ(::mkdir((dir / "renamed/b/c/new").c_str(), 0700), 0); }));
  EXPECT_TRUE(reported([&] { test::WriteBytes(dir / "renamed/b/c/new/file", "x"); }));
  // A folder moved out of the tree is no longer watched.
  test::TempDir outside;
  EXPECT_TRUE(reported([&] { ASSERT_EQ(std::rename((dir / "renamed").c_str(), (outside / "moved").c_str()), 0); }));
  PumpFor(150);
  const size_t seen = reports.size();
  test::WriteBytes(outside / "moved/b/c/file2", "x");
  PumpFor(400);
  EXPECT_EQ(reports.size(), seen);
}

TEST_F(MonitorFolderChangesTest, SymbolicLinksInTheTreeAreNotFollowed) {
  test::TempDir elsewhere;
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (dir / "link").c_str()), 0);
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(dir.WPath(), kWatchSubtree));
  test::WriteBytes(elsewhere / "file", "x");
  PumpFor(400);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MonitorFolderChangesTest, AttributeChangesCountOnlyWithTheAttributeFlag) {
  test::WriteBytes(dir / "file", "x");
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  ASSERT_EQ(::chmod((dir / "file").c_str(), 0400), 0);
  PumpFor(400);
  EXPECT_TRUE(reports.empty());

  ASSERT_TRUE(monitor->Start(dir.WPath(), kWatchAttributes));
  ASSERT_EQ(::chmod((dir / "file").c_str(), 0600), 0);
  ASSERT_TRUE(PumpForReports(1));
}

TEST_F(MonitorFolderChangesTest, StopEndsTheReportsAndAStartOfAnotherFolderMovesTheWatch) {
  test::TempDir other;
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  ASSERT_TRUE(monitor->Start(other.WPath(), 0));
  EXPECT_EQ(monitor->Folder(), other.WPath());
  test::WriteBytes(dir / "x", "x");
  PumpFor(300);
  EXPECT_TRUE(reports.empty());
  test::WriteBytes(other / "y", "y");
  ASSERT_TRUE(PumpForReports(1));
  EXPECT_EQ(reports[0].Folder, other.WPath());

  monitor->Stop();
  EXPECT_FALSE(monitor->Active());
  EXPECT_TRUE(monitor->Folder().empty());
  test::WriteBytes(other / "z", "z");
  PumpFor(300);
  EXPECT_EQ(reports.size(), 1u);
  monitor->Stop();  // stopped already: nothing happens
}

TEST_F(MonitorFolderChangesTest, StopInsideOnChangeRetiresTheWatcherAndFreesItLater) {
  auto* folderMonitor = dynamic_cast<TFolderMonitor*>(monitor);
  ASSERT_NE(folderMonitor, nullptr);
  monitor->SetDelay(0);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  TFolderWatcher* watcher = folderMonitor->Watcher();
  int calls = 0;
  int retiredInside = -1;
  monitor->OnChange = [&](TObject*) {
    ++calls;
    monitor->Stop();
    retiredInside = RetiredWatcherCount();
  };
  test::WriteBytes(dir / "x", "x");
  ASSERT_TRUE(test::PumpUntil(app, [&] { return calls > 0; }, kHangMs));
  EXPECT_EQ(retiredInside, 1);
  EXPECT_EQ(folderMonitor->Watcher(), nullptr);
  EXPECT_FALSE(monitor->Active());
  // The watcher's thread ends by itself once the report returned; then the retired list lets go.
  ASSERT_TRUE(watcher->WaitForTimeout(kHangMs));
  EXPECT_EQ(FinalizeFolderMonitors(), 0);
  EXPECT_EQ(RetiredWatcherCount(), 0);
  test::WriteBytes(dir / "y", "y");
  PumpFor(200);
  EXPECT_EQ(calls, 1);
}

TEST_F(MonitorFolderChangesTest, TheMonitorMayBeFreedInsideOnChange) {
  monitor->SetDelay(0);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  int calls = 0;
  monitor->OnChange = [&](TObject*) {
    ++calls;
    FreeAndNil(monitor);
  };
  test::WriteBytes(dir / "x", "x");
  ASSERT_TRUE(test::PumpUntil(app, [&] { return calls > 0; }, kHangMs));
  EXPECT_EQ(monitor, nullptr);
  ASSERT_TRUE(test::WaitUntil([] { return FinalizeFolderMonitors() == 0; }, kHangMs));
}

TEST_F(MonitorFolderChangesTest, TheWatchEndsWhenTheFolderGoes) {
  auto* folderMonitor = dynamic_cast<TFolderMonitor*>(monitor);
  const std::string watched = dir / "watched";
  ASSERT_EQ(::mkdir(watched.c_str(), 0700), 0);
  monitor->SetDelay(20);
  ASSERT_TRUE(monitor->Start(UTF8ToWide(watched), 0));
  ASSERT_EQ(::rmdir(watched.c_str()), 0);
  ASSERT_TRUE(PumpForReports(1));
  ASSERT_TRUE(test::PumpUntil(app, [&] { return !folderMonitor->Watcher()->IsRunning(); }, kHangMs));
  // The monitor still counts as active until it is stopped.
  EXPECT_TRUE(monitor->Active());
  monitor->Stop();
  EXPECT_EQ(RetiredWatcherCount(), 0);
}

TEST_F(MonitorFolderChangesTest, AReportAfterTheApplicationShutDownEndsTheWatcherQuietly) {
  auto* folderMonitor = dynamic_cast<TFolderMonitor*>(monitor);
  monitor->SetDelay(0);
  ASSERT_TRUE(monitor->Start(dir.WPath(), 0));
  app->Shutdown();
  test::WriteBytes(dir / "x", "x");
  TFolderWatcher* watcher = folderMonitor->Watcher();
  ASSERT_TRUE(test::WaitUntil([&] { return !watcher->IsRunning(); }, kHangMs));
  EXPECT_EQ(watcher->Reports(), 1);
  EXPECT_TRUE(reports.empty());
}

TEST(FolderMonitorCreatorTest, WithoutThePlatformCreatorMakingAMonitorIsAnAssertion) {
  TFolderMonitorCreator previous = SetFolderMonitorCreator(nullptr);
  test::CaptureReports capture;
  EXPECT_THROW(CreateFolderMonitor(nullptr), EAbort);
  SetFolderMonitorCreator(previous);
  ASSERT_FALSE(capture.DebugLines().empty());
  EXPECT_NE(capture.DebugLines()[0].find("Add <SysName>FolderMonitor.pas to your project file uses"),
            std::string::npos)
      << capture.DebugLines()[0];
  EXPECT_NE(capture.DebugLines()[0].find("kvFolderMonitor"), std::string::npos);
}

TEST(FolderMonitorCreatorTest, AMonitorWithoutEventListIsAnAssertion) {
  test::CaptureReports capture;
  EXPECT_THROW(New<TFolderMonitor>(nullptr), EAbort);
  EXPECT_EQ(capture.DebugLines().size(), 1u);
}

}  // namespace
}  // namespace slm
