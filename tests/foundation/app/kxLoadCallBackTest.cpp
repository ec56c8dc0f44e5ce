#include "foundation/app/kxLoadCallBack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {
namespace {

int CurrentNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

class LoadCallBackTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLoadCallbackMode(kLoadModeFree); }
};

TEST_F(LoadCallBackTest, ModesAnswerGoOnOrStop) {
  struct Case {
    uint8_t mode;
    bool goOn;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{0, true}}) {
    SetLoadCallbackMode(c.mode);
    EXPECT_EQ(LoadCallbackMode(), c.mode);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CallLoadCallBack(nullptr, 0.5f), c.goOn) << int(c.mode);
    EXPECT_EQ(LoadCallBack()(this, 0), c.goOn);
  }
}

TEST_F(LoadCallBackTest, ModeAbove3IsAnAssertionAndChangesNothing) {
  test::CaptureReports reports;
  SetLoadCallbackMode(kLoadModeStop);
  EXPECT_THROW(SetLoadCallbackMode(4), EAbort);
  EXPECT_EQ(LoadCallbackMode(), kLoadModeStop);
  EXPECT_FALSE(CallLoadCallBack(nullptr, 0));
}

TEST_F(LoadCallBackTest, YieldingModesYieldEveryFewMillisecondsNotOnEveryCall) {
  for (uint8_t mode : {kLoadModeYield, kLoadModePlayback}) {
    SetLoadCallbackMode(mode);
    const uint32_t start = GetTickMs();
    const uint32_t yields = LoadCallbackYields();
    uint64_t calls = 0;
    // Until three yields happened (bounded to catch a hang).
    while (LoadCallbackYields() - yields < 3 && GetTickMs() - start < 20000) {
      ASSERT_TRUE(CallLoadCallBack(nullptr, 0));
      ++calls;
    }
    EXPECT_EQ(LoadCallbackYields() - yields, 3u) << int(mode);
    EXPECT_GT(calls, 30u) << "a yield takes more than 5 ms of calls";
    SetLoadCallbackMode(kLoadModeFree);
  }
}

TEST_F(LoadCallBackTest, PlaybackModeRaisesThePriorityAndLeavingItRestoresIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "raising priorities needs privileges (ARefusedRaiseChangesNothing covers this)";
  const int normal = CurrentNice();
  SetLoadCallbackMode(kLoadModeYield);
  EXPECT_FALSE(LoadCallbackHighPriority());
  SetLoadCallbackMode(kLoadModePlayback);
  EXPECT_TRUE(LoadCallbackHighPriority());
  EXPECT_LT(CurrentNice(), normal);
  SetLoadCallbackMode(kLoadModePlayback);  // the same mode: nothing happens
  EXPECT_TRUE(LoadCallbackHighPriority());
  SetLoadCallbackMode(kLoadModeYield);
  EXPECT_FALSE(LoadCallbackHighPriority());
  EXPECT_EQ(CurrentNice(), normal);
  SetLoadCallbackMode(kLoadModePlayback);
  SetLoadCallbackMode(kLoadModeStop);
  EXPECT_FALSE(LoadCallbackHighPriority());
  EXPECT_EQ(CurrentNice(), normal);
}

// Threads that set their own nice value, report their id and wait until released.
class TNiceThreads {
 public:
  explicit TNiceThreads(const std::vector<int>& nices) {
    for (int nice : nices)
      mThreads.emplace_back([this, nice] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
        std::unique_lock<std::mutex> lock(mLock);
        mTids.push_back(gettid());
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mDone; });
      });
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [&] { return mTids.size() == nices.size(); });
  }
  ~TNiceThreads() {
    {
      std::lock_guard<std::mutex> lock(mLock);
      mDone = true;
      mChanged.notify_all();
    }
    for (auto& t : mThreads) t.join();
  }
  void SetNice(int nice) {
    std::lock_guard<std::mutex> lock(mLock);
    for (pid_t tid : mTids) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  }
  // The nice values in the order the threads were asked for.
  std::vector<int> Nices() {
    std::vector<int> out;
    std::lock_guard<std::mutex> lock(mLock);
    for (pid_t tid : mTids) out.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)));
    return out;
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<pid_t> mTids;
  bool mDone = false;
  std::vector<std::thread> mThreads;
};

// The calling thread at nice 0 while it lives, whatever the runner's value (CI runs the suite at 10;
// one started at 19 leaves no room above it for the distances below).
struct TNiceZero {
  const int Saved = CurrentNice();
  TNiceZero() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0); }
  ~TNiceZero() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Saved); }
};

TEST_F(LoadCallBackTest, PlaybackKeepsTheDistancesBetweenThreads) {
  if (::geteuid() != 0) GTEST_SKIP() << "raising priorities needs privileges (ARefusedRaiseChangesNothing covers this)";
  TNiceZero start;
  const int normal = CurrentNice();
  ASSERT_EQ(normal, 0);
  // One thread at a time so that the order of the values is that of the list.
  std::vector<std::unique_ptr<TNiceThreads>> workers;
  const std::vector<int> own = {normal + 5, normal + 10, normal};
  for (int nice : own) workers.push_back(std::make_unique<TNiceThreads>(std::vector<int>{nice}));
  auto nices = [&] {
    std::vector<int> out;
    for (auto& w : workers) out.push_back(w->Nices()[0]);
    return out;
  };
  ASSERT_EQ(nices(), own);
  SetLoadCallbackMode(kLoadModePlayback);
  ASSERT_TRUE(LoadCallbackHighPriority());
  EXPECT_EQ(CurrentNice(), normal - 10);
  EXPECT_EQ(nices(), (std::vector<int>{normal - 5, normal, normal - 10})) << "every thread one step up";
  // A thread born during playback inherits the raise; one that set its own value keeps that.
  TNiceThreads born({normal - 10});
  TNiceThreads chose({normal + 3});
  // Someone changed a raised thread meanwhile: that value stays.
  workers[0]->SetNice(normal - 7);
  SetLoadCallbackMode(kLoadModeFree);
  EXPECT_FALSE(LoadCallbackHighPriority());
  EXPECT_EQ(CurrentNice(), normal);
  EXPECT_EQ(nices(), (std::vector<int>{normal - 7, normal + 10, normal})) << "the others back at their own values";
  EXPECT_EQ(born.Nices(), std::vector<int>{normal});
  EXPECT_EQ(chose.Nices(), std::vector<int>{normal + 3});
}

TEST_F(LoadCallBackTest, ARefusedRaiseChangesNothing) {
  // A child without the privilege to raise priorities (as a normal user runs the program).
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    const int before = CurrentNice();
    SetLoadCallbackMode(kLoadModePlayback);
    if (LoadCallbackMode() != kLoadModePlayback) ::_exit(11);
    if (LoadCallbackHighPriority()) ::_exit(12);
    if (CurrentNice() != before) ::_exit(13);
    SetLoadCallbackMode(kLoadModeFree);
    ::_exit(CurrentNice() == before ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user to become, 12 flagged high, 13 or 14 priority changed";
}

}  // namespace
}  // namespace slm
