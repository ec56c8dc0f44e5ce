// Helpers of the box tests: the host form a call makes, recorded as the factory makes it, and a
// step that runs once the box's modal run handles messages.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "document/DialogTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/app/vclApplication.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm::test {

// The last host form made while installed: the creator's object, its services, its kind and where
// the form stood when made.
struct THostFormRecord {
  TObject* Made = nullptr;
  TFormServices* Services = nullptr;
  TRect BoundsWhenMade;
  int32_t Kind = -1;
  THostFormFactory Inner = nullptr;
};
inline THostFormRecord gHostForms;

inline TObject* RecordingHostFormFactory(TFormServices*& services, int32_t kind, const THostFormCreator& creator) {
  TObject* made = gHostForms.Inner(services, kind, creator);
  gHostForms.Made = made;
  gHostForms.Services = services;
  gHostForms.Kind = kind;
  SafeGetBounds(services, gHostForms.BoundsWhenMade);
  return made;
}

class TRecordHostForms {
 public:
  TRecordHostForms() { gHostForms.Inner = SetHostFormFactory(&RecordingHostFormFactory); }
  ~TRecordHostForms() {
    SetHostFormFactory(gHostForms.Inner);
    gHostForms = THostFormRecord();
  }
};

// Dialog tests whose host forms are recorded as they are made (gHostForms).
class RecordedDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    mRecord = std::make_unique<TRecordHostForms>();
  }
  void TearDown() override {
    mRecord.reset();
    DialogsTest::TearDown();
  }
  std::unique_ptr<TRecordHostForms> mRecord;
};

// Runs the step once the application handles its messages (inside the box's modal run).
class TWhileOpen {
 public:
  TWhileOpen(TApplication* app, std::function<void()> step) : mApp(app) {
    mHandler.Fn = [step](TObject*, int32_t, void*) { step(); };
    mId = app->AddNewHandler(mHandler.Method());
    app->Post(mId, nullptr);
  }
  ~TWhileOpen() { mApp->RemoveHandler(mId, mHandler.Method()); }

 private:
  TApplication* mApp;
  TFnHandler mHandler;
  int32_t mId = 0;
};

}  // namespace slm::test
