/*
 * Checks how FreeObj disposes of an object and reports a failure, how the interface calls of TObj
 * leave its lifetime alone, and when the DPI entry is called. The guarded tests install a hook
 * that records each assert in gAsserts and then raises; the fixture clears the list first and puts
 * the former hook back. TGuardedProbe counts through pointers to the test's own variables, so the
 * counts can be read after the object is gone.
 */
#include "toolkit/system/SysObj.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

struct TAssertRecord {
  std::string Message;
  std::string Source;
};
std::vector<TAssertRecord> gAsserts;

// Records before it throws, so the report survives even though the EAbort raised here is not what
// the caller of FreeObj sees: the test of a raising Dispose catches the probe's own runtime_error.
void RecordAssert(const std::string& message, const char* sourceFile, int) {
  gAsserts.push_back({message, sourceFile ? sourceFile : ""});
  throw EAbort(message);
}

class TGuardedProbe : public TObj {
 public:
  TGuardedProbe(bool raise, int* disposed, int* destroyed) : mRaise(raise), mDisposed(disposed), mDestroyed(destroyed) {}
  void Dispose() override {
    ++*mDisposed;
    // Raised after counting but before TObj::Dispose, so the base part is skipped on this path.
    if (mRaise) throw std::runtime_error("probe failed");
    TObj::Dispose();
  }

 protected:
  ~TGuardedProbe() override { ++*mDestroyed; }

 private:
  bool mRaise;
  int* mDisposed;
  int* mDestroyed;
};

class GuardedObject : public ::testing::Test {
 protected:
  void SetUp() override {
    gAsserts.clear();
    mPrevious = SetAssertHook(RecordAssert);
  }
  void TearDown() override { SetAssertHook(mPrevious); }
  TAssertHook mPrevious = nullptr;
};

TEST_F(GuardedObject, FreeingRunsDisposeOnceAndReportsNothingWhenItSucceeds) {
  int disposed = 0;
  int destroyed = 0;
  FreeObj(new TGuardedProbe(false, &disposed, &destroyed));
  FreeObj(nullptr);
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(GuardedObject, ARaisingDisposeIsReportedWithTheClassAndReachesTheCaller) {
  int disposed = 0;
  int destroyed = 0;
  try {
    FreeObj(new TGuardedProbe(true, &disposed, &destroyed));
    FAIL() << "the exception of Dispose must reach the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "probe failed");
  }
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0].Message, "Unhandled Exception at \"TGuardedProbe\" Disposing");
  EXPECT_EQ(gAsserts[0].Source, "SysObj");
  EXPECT_EQ(destroyed, 1) << "the memory is not lost";
}

TEST_F(GuardedObject, InterfaceCallsNeverFreeTheObject) {
  int disposed = 0;
  int destroyed = 0;
  TObj* object = new TGuardedProbe(false, &disposed, &destroyed);
  // Two releases against one AddRef would take a counted object to zero; here the answer stays 1
  // and the destructor has not run.
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 1u);
  // Starts non-null, so the null check below proves that a refused query clears it.
  void* out = object;
  EXPECT_EQ(object->QueryInterface(TGUID{1, 2, 3, {}}, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->ClassName(), "TGuardedProbe");
  FreeObj(object);
}

int gDpiCalls = 0;
int32_t FakeSetProcessDpiAware() {
  ++gDpiCalls;
  return 1;
}

TEST(DpiAwareness, DeclaredWhenTheSystemHasTheEntryAndLeftAloneOtherwise) {
  struct Case {
    const char* what;
    TSystemEntryLookup lookup;
    int calls;
  };
  const Case cases[] = {
      {"the entry exists",
       [](const char* name) -> TSetProcessDpiAware {
         return std::string(name) == "SetProcessDPIAware" ? FakeSetProcessDpiAware : nullptr;
       },
       1},
      {"the system lacks it", [](const char*) -> TSetProcessDpiAware { return nullptr; }, 0},
      {"this platform's default", nullptr, 0},
  };
  for (const Case& c : cases) {
    gDpiCalls = 0;
    InitDpiAwareness(c.lookup);
    EXPECT_EQ(gDpiCalls, c.calls) << c.what;
    // The first row leaves an entry behind, so the later rows also show that a failed lookup
    // resets it to null.
    EXPECT_EQ(DpiAwarenessEntry() != nullptr, c.calls == 1) << c.what;
  }
}

}  // namespace
}  // namespace slm
