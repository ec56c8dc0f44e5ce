/*
 * Carries engine reports to the main thread: PostEvent wraps them in a record, the application
 * queues it under this engine's identifier, and DispatchEvent unpacks it and picks the callback.
 */
#include "engine/show/kvSlmEngineTypes.h"

#include "foundation/app/kvApplication.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

TSlmEventData::TSlmEventData(int32_t id, std::vector<int32_t> ints, TObject* data, bool ownsData)
    : Id(id), Ints(std::move(ints)), Data(data), OwnsData(ownsData) {}

void TSlmEventData::Dispose() {
  // Data that is not owned is merely forgotten, so its owner must keep it alive until delivery.
  if (OwnsData && Data != nullptr) GiveBackObject(Data);
  Data = nullptr;
  TRefObject::Dispose();
}

TCustomSlmEngine::TCustomSlmEngine(TApplication* app) : App(app) {
  SLM_ASSERT(app != nullptr, "Assertion failure");
  EventId = app->NewEventID();
  app->AddHandler(EventId, EventMethod<&TCustomSlmEngine::DispatchEvent>(this));
}

void TCustomSlmEngine::Dispose() {
  // Unhooked before the base disposal, so no record is dispatched to a half-disposed engine.
  if (App != nullptr) App->RemoveHandler(EventId, EventMethod<&TCustomSlmEngine::DispatchEvent>(this));
  TSlmThread::Dispose();
}

void TCustomSlmEngine::PostEvent(int32_t id, const std::vector<int32_t>& ints, TObject* data, bool ownsData) {
  App->Post(EventId, New<TSlmEventData>(id, ints, data, ownsData));
}

void TCustomSlmEngine::DispatchEvent(TObject*, int32_t id, void* param) {
  if (id != EventId || param == nullptr) return;
  auto* data = dynamic_cast<TSlmEventData*>(static_cast<TObject*>(param));
  if (data == nullptr) return;
  // With OpenCounter at 3, {3, 1500, 60000, 0} calls OnPosition with 1500, 60000 and false.
  if (data->Id == kEnginePosition) {
    // A position of an older opening is dropped without any call.
    if (data->Ints.size() >= 4 && data->Ints[0] == OpenCounter && OnPosition)
      OnPosition(this, data->Ints[1], data->Ints[2], data->Ints[3] != 0);
    // Positions stop here, so OnEvent never receives them; a first frame reaches both its
    // callbacks.
    return;
  }
  if (data->Id == kEngineFirstFrame && OnFirstFrame) OnFirstFrame(this);
  if (OnEvent) OnEvent(this, data);
}

}  // namespace slm
