/*
 * Checks the rules of the application base class: one instance per process, an event registry of
 * its own, and one owned object released with it. TPlainApplication dispatches synchronously, so
 * results can be checked right after a post. The probes write "disposed" or "deleted" to a
 * journal, which tells the reference-counted release path from the plain one.
 */
#include "foundation/app/kvApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// The smallest application: no thread hand-over, events dispatch where they are posted.
class TPlainApplication : public TApplication {
 public:
  // Takes over data and frees it after the dispatch: a counted object loses a reference, and
  // anything else, null included, goes to delete.
  void Post(int32_t id, TObject* data) override {
    Dispatch(this, id, data);
    if (auto* ref = dynamic_cast<TRefObject*>(data)) ref->Free();
    else delete data;
  }
  // Unlike Post, this leaves the object with the caller.
  void Send(int32_t id, TObject* data) override { Dispatch(this, id, data); }
  void Shutdown() override {}
  bool Terminated() override { return false; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void Terminate() override {}
  void AddBusyObject(TObject*) override {}
  void RemoveBusyObject(TObject*) override {}
};

class TDisposeProbe : public TRefObject {
 public:
  explicit TDisposeProbe(std::vector<std::string>& journal) : mJournal(journal) {}
  void Dispose() override {
    mJournal.push_back("disposed");
    TRefObject::Dispose();
  }

 private:
  // Held by reference, so the journal must outlive the probe.
  std::vector<std::string>& mJournal;
};

class TDeleteProbe : public TObject {
 public:
  explicit TDeleteProbe(std::vector<std::string>& journal) : mJournal(journal) {}
  ~TDeleteProbe() override { mJournal.push_back("deleted"); }

 private:
  std::vector<std::string>& mJournal;
};

TEST(Application, OneApplicationPerProcess) {
  ASSERT_EQ(GetApplication(), nullptr);
  auto* app = New<TPlainApplication>();
  EXPECT_EQ(GetApplication(), app);
  {
    // Catches the assertion's report so that it can be examined; exactly one is expected for the
    // refused application.
    test::CaptureReports reports;
    EXPECT_THROW(New<TPlainApplication>(), EAbort);
    ASSERT_EQ(reports.Boxes().size(), 1u);
    EXPECT_NE(reports.Boxes()[0].find("Assertion failure"), std::string::npos);
  }
  EXPECT_EQ(GetApplication(), app);  // the refused one left the first in place
  app->Free();
  EXPECT_EQ(GetApplication(), nullptr);
  // After disposal a new one may be made.
  auto* second = New<TPlainApplication>();
  EXPECT_EQ(GetApplication(), second);
  second->Free();
  EXPECT_EQ(GetApplication(), nullptr);
}

TEST(Application, RegistryHasLargeTableAndIdentifiersFromTwo) {
  auto app = MakeRef<TPlainApplication>();
  EXPECT_EQ(app->BucketCount(), 4096);
  // The registry starts after 1, so the first new identifier is 2 and AddNewHandler below gets a
  // later one.
  EXPECT_EQ(app->NewEventID(), 2);
  struct THandler {
    int calls = 0;
    TObject* data = nullptr;
    void On(TObject*, int32_t, void* p) {
      ++calls;
      data = static_cast<TObject*>(p);
    }
  } h;
  int32_t id = app->AddNewHandler(EventMethod<&THandler::On>(&h));
  std::vector<std::string> journal;
  auto* data = New<TDisposeProbe>(journal);
  app->Post(id, data);
  EXPECT_EQ(h.calls, 1);
  // Compares addresses only: the object was already disposed of when Post returned.
  EXPECT_EQ(h.data, data);
  EXPECT_EQ(journal, (std::vector<std::string>{"disposed"}));
}

TEST(Application, OwnedObjectIsReleasedWithTheApplication) {
  std::vector<std::string> journal;
  auto* app = New<TPlainApplication>();
  app->SetOwnedObject(New<TDisposeProbe>(journal));
  // Replacing a counted object with a plain one takes both release paths: the first goes at once,
  // the second with the application.
  app->SetOwnedObject(new TDeleteProbe(journal));  // replacing releases the earlier one
  EXPECT_EQ(journal, (std::vector<std::string>{"disposed"}));
  app->Free();
  EXPECT_EQ(journal, (std::vector<std::string>{"disposed", "deleted"}));
}

}  // namespace
}  // namespace slm
