// TApplication: the one application object of the process, an event registry whose events can be
// handed to the application's thread. The window-bound application (winApplication) fills it in.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvEventList.h"

namespace slm {

class TApplication : public TPostEventList {
 public:
  // 4096 handler buckets, identifiers from 2 on (0 is the end of the message loop). A second
  // application object is an assertion.
  TApplication();
  void Dispose() override;

  // Drains posted events while busy objects exist, then refuses further events.
  virtual void Shutdown() = 0;
  virtual bool Terminated() = 0;
  virtual std::u16string GetTitle() = 0;
  virtual void SetTitle(const std::u16string& title) = 0;
  virtual void Initialize() = 0;
  // The message loop; dispatches event 0 when it ends, then shuts down.
  virtual void Run() = 0;
  virtual void Terminate() = 0;
  // Objects registered here keep Shutdown draining; compared by identity.
  virtual void AddBusyObject(TObject* object) = 0;
  virtual void RemoveBusyObject(TObject* object) = 0;

  // An object whose lifetime ends with the application's (freed by Dispose); replacing it frees
  // the previous one.
  TObject* OwnedObject() const { return mOwnedObject; }
  void SetOwnedObject(TObject* object);

 protected:
  ~TApplication() override;

 private:
  TObject* mOwnedObject = nullptr;
};

// The process's application object, or null before it is created and after it is disposed.
// Safe to read from any thread.
TApplication* GetApplication();

}  // namespace slm
