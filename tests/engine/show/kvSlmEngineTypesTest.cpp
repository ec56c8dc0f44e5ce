/*
 * Tests how an engine carries events from posting to its owner's callbacks. PostEvent queues
 * records, here from a worker thread as well as the test's own, and nothing is delivered until the
 * application's PumpAll runs. Delivery then sorts the records: positions go to OnPosition if they
 * belong to the current opening, and other records go to OnEvent. The fixture writes each callback
 * into one journal, so a test compares content and order together.
 */
#include "engine/show/kvSlmEngineTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "imaging/pixels/BitmapTestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

class TIdleEngine : public TCustomSlmEngine {
 public:
  using TCustomSlmEngine::TCustomSlmEngine;
  void Step() override { EventList()->ProcessEvents(); }

 protected:
  ~TIdleEngine() override = default;
};

// Counts its disposals in an int owned by the test, which must outlive the probe.
class TFreedProbe : public TRefObject {
 public:
  explicit TFreedProbe(int* freed) : mFreed(freed) {}
  void Dispose() override {
    ++*mFreed;
    TRefObject::Dispose();
  }

 private:
  int* mFreed;
};

// An engine on the pump application with its three callbacks journalled.
class EngineEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    app = test::EnginePumpApplication();
    engine = MakeRef<TIdleEngine>(app);
    engine->OnFirstFrame = [this](TCustomSlmEngine*) { journal.push_back("first frame"); };
    engine->OnPosition = [this](TCustomSlmEngine*, int32_t time, int32_t length, bool atEnd) {
      journal.push_back("position " + std::to_string(time) + "/" + std::to_string(length) + (atEnd ? " end" : ""));
    };
    engine->OnEvent = [this](TCustomSlmEngine*, TSlmEventData* data) {
      journal.push_back("event " + std::to_string(data->Id));
    };
  }
  test::TPumpApplication* app = nullptr;
  TRef<TIdleEngine> engine;
  std::vector<std::string> journal;
};

TEST_F(EngineEvents, PositionsOfAnOlderOpeningAreDropped) {
  const int32_t first = engine->NextOpenCounter();
  // The engine thread reports positions of the first opening while the host asks for a second.
  std::thread worker([&] {
    engine->PostEvent(kEnginePosition, {first, 1000, 9000, 0});
    engine->PostEvent(kEnginePosition, {first, 1020, 9000, 0});
  });
  // Joining first means both worker records are posted while the first opening is still current.
  // They are dropped all the same, so the opening number is compared at delivery and not at
  // posting.
  worker.join();
  const int32_t second = engine->NextOpenCounter();
  engine->PostEvent(kEnginePosition, {first, 1040, 9000, 0});
  engine->PostEvent(kEnginePosition, {second, 0, 4000, 0});
  engine->PostEvent(kEnginePosition, {second, 4000, 4000, 1});
  app->PumpAll();
  EXPECT_EQ(journal, (std::vector<std::string>{"position 0/4000", "position 4000/4000 end"}));
}

TEST_F(EngineEvents, EveryOtherEventReachesOnEventAndTheFirstFrameBothCallbacks) {
  int freed = 0;
  engine->PostEvent(kEngineFirstFrame, {});
  engine->PostEvent(kEngineOpened, {800, 600, 2});
  // The last argument hands the probe over to the record, so the test doesn't release it.
  engine->PostEvent(kEngineCapture, {}, New<TFreedProbe>(&freed), true);
  app->PumpAll();
  EXPECT_EQ(journal, (std::vector<std::string>{"first frame", "event 1", "event 17", "event 14"}));
  EXPECT_EQ(freed, 1) << "an owned data object goes with its record";
}

TEST_F(EngineEvents, OtherIdentifiersAndEmptyRecordsAreIgnored) {
  // The first call carries a foreign identifier, the second the engine's own with no record.
  engine->DispatchEvent(app, engine->EventId + 1000, nullptr);
  engine->DispatchEvent(app, engine->EventId, nullptr);
  EXPECT_TRUE(journal.empty());
  test::ExpectAssertion([&] { (void)MakeRef<TIdleEngine>(nullptr); }, "Assertion failure");
}

}  // namespace
}  // namespace slm
