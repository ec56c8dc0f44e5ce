// The engine's road to the main thread: records posted under the engine's own event identifier of
// the application object and delivered on the main thread to three callbacks. Position events
// carry the tag of the opening they belong to; a position of an older opening is dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/show/kvSlmThreads.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TApplication;

// Events of the engine threads to the main thread.
constexpr int32_t kEngineFirstFrame = 1;
constexpr int32_t kEnginePosition = 2;  // tag, time, length, at-end flag
constexpr int32_t kEngineAction = 12;   // kind, parameter; the text as a TStrValue
constexpr int32_t kEngineCapture = 14;  // the image
constexpr int32_t kEngineOpened = 17;   // width, height, screen mode

class TSlmEventData : public TRefObject {
 public:
  TSlmEventData(int32_t id, std::vector<int32_t> ints, TObject* data, bool ownsData);
  // Frees Data when owned.
  void Dispose() override;

  int32_t Id;
  std::vector<int32_t> Ints;
  TObject* Data;
  bool OwnsData;

 protected:
  ~TSlmEventData() override = default;
};

class TCustomSlmEngine : public TSlmThread {
 public:
  // A nil application is an assertion. Takes a new event identifier and handles it.
  explicit TCustomSlmEngine(TApplication* app);
  // Leaves the application's handlers, then ends the thread.
  void Dispose() override;

  // Posts a record with a copy of ints; any thread, returns at once. An owned data object goes
  // with the record (and is freed when the road is closed).
  void PostEvent(int32_t id, const std::vector<int32_t>& ints, TObject* data = nullptr, bool ownsData = false);
  // Main thread: the tag of a new opening or position request.
  int32_t NextOpenCounter() { return ++OpenCounter; }
  // The main thread's handler of EventId.
  void DispatchEvent(TObject* sender, int32_t id, void* param);

  TApplication* App = nullptr;
  int32_t EventId = 0;
  int32_t OpenCounter = 0;  // main thread only

  std::function<void(TCustomSlmEngine* sender)> OnFirstFrame;
  std::function<void(TCustomSlmEngine* sender, int32_t time, int32_t length, bool atEnd)> OnPosition;
  std::function<void(TCustomSlmEngine* sender, TSlmEventData* data)> OnEvent;

 protected:
  ~TCustomSlmEngine() override = default;
};

}  // namespace slm
