#include "foundation/core/SysObj2.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

struct Counters {
  int disposed = 0;
  int destroyed = 0;
};

class TCountedProbe : public TRefObject {
 public:
  explicit TCountedProbe(Counters& c) : mCounters(c) {}
  void Dispose() override {
    ++mCounters.disposed;
    TRefObject::Dispose();
  }
  ~TCountedProbe() override { ++mCounters.destroyed; }

 private:
  Counters& mCounters;
};

class TForgetfulDispose : public TRefObject {
 public:
  void Dispose() override {}  // forgets the inherited Dispose
};

class TThrowingDispose : public TRefObject {
 public:
  bool throwing = true;
  void Dispose() override {
    if (throwing) throw std::runtime_error("boom");
    TRefObject::Dispose();
  }
};

TEST(RefObject, LifeCycleAcrossHolders) {
  Counters c;
  TCountedProbe* p = New<TCountedProbe>(c);
  EXPECT_EQ(p->RefCount(), 1);
  EXPECT_EQ(p->AddRef(), 2);
  p->Free();
  EXPECT_EQ(c.disposed, 0);
  EXPECT_EQ(p->RefCount(), 1);
  p->Free();
  EXPECT_EQ(c.disposed, 1);
  EXPECT_EQ(c.destroyed, 1);
}

TEST(RefObject, NullSafeHelpers) {
  EXPECT_EQ(AddRef(nullptr), 0);
  Free(nullptr);  // does nothing
  TRefObject* none = nullptr;
  FreeAndNil(none);
  EXPECT_EQ(none, nullptr);
}

TEST(RefObject, ReleaseOfLastReferenceDisposesOnce) {
  Counters c;
  TCountedProbe* p = New<TCountedProbe>(c);
  EXPECT_EQ(p->Release(), 0);
  EXPECT_EQ(c.disposed, 1);
  EXPECT_EQ(c.destroyed, 1);
}

TEST(RefObject, MissingInheritedDisposeIsReportedAndMemoryKept) {
  test::CaptureReports reports;
  auto* p = New<TForgetfulDispose>();
  try {
    p->Free();
    FAIL() << "expected an assertion";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("Error: inherited TForgetfulDispose.Dispose not called!"), std::string::npos);
    EXPECT_NE(e.Message().find("SysObj2.cpp"), std::string::npos);
  }
  ASSERT_EQ(reports.DebugLines().size(), 1u);
  // The object was not returned to the allocator: finish it by hand.
  p->TRefObject::Dispose();
  p->AddRef();
  p->Free();
}

TEST(RefObject, ExceptionInsideDisposeBecomesDisposingReport) {
  test::CaptureReports reports;
  auto* p = New<TThrowingDispose>();
  try {
    p->Free();
    FAIL() << "expected an assertion";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("Unhandled Exception at \"TThrowingDispose\" Disposing"), std::string::npos);
  } catch (const std::runtime_error&) {
    FAIL() << "the exception raised inside Dispose leaked out";
  }
  // The report left the object allocated; finish it properly.
  p->throwing = false;
  p->AddRef();
  p->Free();
}

TEST(RefObject, DuplicateFreeIsCaughtWhileMemoryIsStillHeld) {
  test::CaptureReports reports;
  // A failed release keeps the memory (count 0): the next Free is a duplicate, and is caught.
  auto* p = New<TForgetfulDispose>();
  EXPECT_THROW(p->Free(), EAbort);
  EXPECT_EQ(p->RefCount(), 0);
  try {
    p->Free();
    FAIL() << "a duplicate free went unnoticed";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("Dupliacte free or _release at TForgetfulDispose"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(p->RefCount(), -1);
  ASSERT_EQ(reports.DebugLines().size(), 2u);
  // Finish it by hand: back to one reference, the inherited Dispose done.
  while (p->RefCount() < 1) p->AddRef();
  p->TRefObject::Dispose();
  p->Free();
}

// A writer that keeps its last block until it is released, like a compressing stream: the final
// write happens in Dispose, and a target that refuses it makes Dispose raise.
class TBufferingWriter : public TRefObject {
 public:
  explicit TBufferingWriter(bool* targetFull) : mTargetFull(targetFull) {}
  void Dispose() override {
    if (*mTargetFull) throw std::runtime_error("the target refused the last block");
    TRefObject::Dispose();
  }

 private:
  bool* mTargetFull;
};

TEST(RefObject, AHolderWhoseObjectFailsToDisposeReportsAndGoesOn) {
  test::CaptureReports reports;
  bool targetFull = true;
  TBufferingWriter* kept = nullptr;
  {
    TRef<TBufferingWriter> writer = MakeRef<TBufferingWriter>(&targetFull);
    kept = writer.Get();
  }  // the destructor reports instead of ending the program
  ASSERT_EQ(reports.DebugLines().size(), 1u);
  EXPECT_NE(reports.DebugLines()[0].find("Unhandled Exception at \"TBufferingWriter\" Disposing"), std::string::npos)
      << reports.DebugLines()[0];
  EXPECT_EQ(reports.Boxes().size(), 1u);
  // The report kept the memory; the same holds while an exception unwinds the holder.
  EXPECT_THROW(
      {
        TRef<TBufferingWriter> again = TRef<TBufferingWriter>::Share(kept);
        throw std::out_of_range("unwinding");
      },
      std::out_of_range);
  EXPECT_EQ(reports.DebugLines().size(), 2u);
  targetFull = false;
  while (kept->RefCount() < 1) kept->AddRef();
  kept->Free();
}

TEST(RefObject, QueryInterfaceOfUndeclaredInterface) {
  Counters c;
  TRef<TCountedProbe> p = MakeRef<TCountedProbe>(c);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(p->QueryInterface(TGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, &out), static_cast<HRESULT>(0x80004002u));
  EXPECT_EQ(out, nullptr);
}

TEST(RefObject, HolderSharesAndGivesBack) {
  Counters c;
  {
    TRef<TCountedProbe> a = MakeRef<TCountedProbe>(c);
    {
      TRef<TCountedProbe> b = a;
      EXPECT_EQ(a->RefCount(), 2);
      TRef<TRefObject> base = b;
      EXPECT_EQ(a->RefCount(), 3);
    }
    EXPECT_EQ(a->RefCount(), 1);
    TCountedProbe* raw = a.Detach();
    TRef<TCountedProbe> back = TRef<TCountedProbe>::Adopt(raw);
    EXPECT_EQ(back->RefCount(), 1);
  }
  EXPECT_EQ(c.disposed, 1);
}

}  // namespace
}  // namespace slm
