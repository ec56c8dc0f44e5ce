#include "foundation/app/kxLoadCallBack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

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
  const int normal = CurrentNice();
  SetLoadCallbackMode(kLoadModeYield);
  EXPECT_FALSE(LoadCallbackHighPriority());
  SetLoadCallbackMode(kLoadModePlayback);
  EXPECT_TRUE(LoadCallbackHighPriority());
  if (geteuid() == 0) {
    EXPECT_LT(CurrentNice(), normal);
  }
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

}  // namespace
}  // namespace slm
