// The background wizard builder: one worker thread builds the project of the latest submitted
// wizard builder and hands the document to a handler on the main thread, so the style list can
// preview a style with the user's pictures without blocking the editor. A newer submission
// replaces one not yet started and stops one being built (at its next slide): only the latest
// request is delivered.
//
// One monitor guards the pending and running builders, the undelivered result, the job identifier
// and the handler. The builder runs outside it; the handler runs inside it on the main thread, so it
// must not wait for the worker.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/app/kvMonitors.h"

namespace slm {

class TAppPostBox;
class TIniFile;
class TWizardBuilder;

class TThreadWizardBuilder : public TActiveMonitor {
 public:
  // Takes over the document (releases it when done with it).
  using TResultHandler = std::function<void(TThreadWizardBuilder* sender, TIniFile* document)>;

  // Makes the post box (without the application's postman there is none, and results are only
  // taken by WaitAndDeliver) and starts the worker.
  TThreadWizardBuilder();
  // Releases the post box, a builder still pending and a result never delivered.
  void Dispose() override;
  // Closes the post box (nothing more reaches the main thread), then ends the worker after its
  // current build. Later submissions are refused.
  void Terminate() override;

  void SetResultHandler(TResultHandler handler);
  // Takes over a prepared builder and returns the current job identifier: a new one unless the
  // builder is the pending one already. The pending builder, never started, is released, and so is
  // a result not delivered yet; after Terminate the new one is released at once and nothing
  // becomes pending.
  std::u16string Submit(TWizardBuilder* builder);
  std::u16string GetJobId();
  // Nothing pending and nothing being built.
  bool IsIdle();
  // Waits until idle, then delivers on the calling thread. Returns at once when the worker does not
  // run.
  void WaitAndDeliver();
  // Hands an undelivered result to the handler (inside the monitor), or releases it without one.
  // A result built for an older request than the latest is released, never handed on.
  void DeliverResult();

 protected:
  ~TThreadWizardBuilder() override = default;

 private:
  void Execute();
  // Waits for a pending builder and moves it to the running one; null once terminated.
  TWizardBuilder* TakeJob();
  // Whether the running build should stop: a newer submission waits, or the monitor is terminated.
  bool ShouldStop();
  void BuildOne(TWizardBuilder* builder);

  TAppPostBox* mPostBox = nullptr;
  TWizardBuilder* mPending = nullptr;   // under the monitor
  TWizardBuilder* mBuilding = nullptr;  // under the monitor; the worker's while it runs
  TIniFile* mResult = nullptr;          // under the monitor
  std::u16string mJobId;                // under the monitor: the latest request's
  std::u16string mBuildingJobId;        // under the monitor: the request being built
  std::u16string mResultJobId;          // under the monitor: the request mResult was built for
  TResultHandler mOnResult;             // under the monitor
};

}  // namespace slm
