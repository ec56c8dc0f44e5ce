/*
 * Runs wizard builds on one worker and brings each finished document to the result handler. A
 * submission becomes the pending builder, the worker moves it to the running one, builds it
 * outside the monitor and stores the document with its job identifier; a post then triggers
 * delivery, which compares that identifier with the latest. Waiting for idle and delivering
 * directly is the other way to the same delivery step.
 */
#include "editor/styles/builder/kvThreadWizardBuilder.h"

#include "document/tree/kvSlmUtils.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

TThreadWizardBuilder::TThreadWizardBuilder() {
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t, TObject*&) { DeliverResult(); });
  Start(false, [this] { Execute(); });
}

void TThreadWizardBuilder::Dispose() {
  if (mPostBox != nullptr) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  FreeAndNil(mPending);
  FreeAndNil(mResult);
  TActiveMonitor::Dispose();
}

void TThreadWizardBuilder::Terminate() {
  if (mPostBox != nullptr) mPostBox->Close();
  TActiveMonitor::Terminate();
}

void TThreadWizardBuilder::SetResultHandler(TResultHandler handler) {
  TLocked<TMonitor> inside(this);
  mOnResult = std::move(handler);
}

std::u16string TThreadWizardBuilder::Submit(TWizardBuilder* builder) {
  TLocked<TMonitor> inside(this);
  // Submitting the builder that already waits must not release it, so this test comes before the
  // release below.
  if (builder != nullptr && builder == mPending) return mJobId;
  FreeAndNil(mPending);
  if (Terminated()) {
    slm::Free(builder);
    return mJobId;
  }
  mJobId = NewGuidText();
  mPending = builder;
  // What was built before is no longer the latest request's.
  FreeAndNil(mResult);
  return mJobId;
}

std::u16string TThreadWizardBuilder::GetJobId() {
  TLocked<TMonitor> inside(this);
  return mJobId;
}

bool TThreadWizardBuilder::IsIdle() {
  TLocked<TMonitor> inside(this);
  return mPending == nullptr && mBuilding == nullptr;
}

void TThreadWizardBuilder::WaitAndDeliver() {
  {
    TLocked<TMonitor> inside(this);
    // Without a running worker nothing would ever make the builder idle.
    while ((mPending != nullptr || mBuilding != nullptr) && State() == kStateRunning) Wait();
  }
  DeliverResult();
}

void TThreadWizardBuilder::DeliverResult() {
  TLocked<TMonitor> inside(this);
  // The result is taken out of the field before the handler runs, so a nested or later delivery
  // cannot hand over the same document twice.
  TIniFile* document = mResult;
  mResult = nullptr;
  if (document == nullptr) return;
  // A build that finished just after a newer request came.
  if (mResultJobId != mJobId) {
    document->Free();
    return;
  }
  if (mOnResult) mOnResult(this, document);
  else document->Free();
}

TWizardBuilder* TThreadWizardBuilder::TakeJob() {
  TLocked<TMonitor> inside(this);
  while (mPending == nullptr && !Terminated()) Wait();
  if (Terminated()) return nullptr;
  // Pending and running change hands under one lock, so IsIdle cannot see a gap between them.
  mBuilding = mPending;
  mBuildingJobId = mJobId;
  mPending = nullptr;
  return mBuilding;
}

bool TThreadWizardBuilder::ShouldStop() {
  TLocked<TMonitor> inside(this);
  return mPending != nullptr || Terminated();
}

void TThreadWizardBuilder::BuildOne(TWizardBuilder* builder) {
  auto document = MakeRef<TIniFile>();
  // The builder asks this after each slide of its two passes; a stop makes BuildProject return
  // false and the partial document is released with its reference.
  builder->OnProgress = [this](TWizardBuilder*, bool& stop) { stop = ShouldStop(); };
  bool built = false;
  try {
    built = builder->BuildProject(document.Get());
  } catch (const Exception& e) {
    // A style that cannot be built shows no preview; the next submission may do better.
    LogWrite("TThreadWizardBuilder: Build failed: " + e.Message());
  }
  if (!built || Terminated()) return;
  {
    TLocked<TMonitor> inside(this);
    slm::Free(mResult);
    mResult = document.Detach();
    // The identifier travels with the document, because a newer submission may already have
    // changed mJobId.
    mResultJobId = mBuildingJobId;
  }
  // Without a post box the result stays stored for WaitAndDeliver. A refused post would leave a
  // document nobody is told about, so it is released.
  if (mPostBox != nullptr && !mPostBox->Post(0, nullptr)) {
    TLocked<TMonitor> inside(this);
    FreeAndNil(mResult);
  }
}

void TThreadWizardBuilder::Execute() {
  while (!Terminated()) {
    TWizardBuilder* builder = TakeJob();
    if (builder == nullptr) continue;
    BuildOne(builder);
    builder->Free();
    TLocked<TMonitor> inside(this);
    // Cleared only after BuildOne stored its result, so whoever waits for idle finds that result
    // ready.
    mBuilding = nullptr;
  }
  TLocked<TMonitor> inside(this);
  FreeAndNil(mPending);
}

}  // namespace slm
