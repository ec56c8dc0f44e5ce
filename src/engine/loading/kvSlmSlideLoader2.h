// The slide-loader thread: keeps the slides around the show time prepared so that the engine
// thread never waits for a slide to be read, built and loaded. Every step moves the cache's window
// to the time the engine wrote into the shared timing record; each change of the window is handed
// to the engine's queue with a blocking send.
#pragma once
#include <cstdint>
#include <string>

#include "engine/loading/kvSlmSlideUtils3.h"
#include "engine/show/kvSlmThreads.h"

namespace slm {

// The slide window handed to the engine (event 101); the containers belong to the cache.
class TSlideData : public TRefObject {
 public:
  // More than three containers is an assertion.
  TSlideData(TDrawContainer* const* containers, int32_t count);
  TDrawContainer* Containers[3] = {nullptr, nullptr, nullptr};
  int32_t Count = 0;

 protected:
  ~TSlideData() override = default;
};

constexpr int32_t kSlideWindowEvent = 101;

// The window parameters of the show read from the document.
class TSlideShowParams : public TSlmThread {
 public:
  TPoint Size;
  std::u16string Caption = u"SlmShow";
  bool HasBorder = false;

 protected:
  ~TSlideShowParams() override = default;
};

class TSlmSlideLoader : public TSlideShowParams {
 public:
  // A nil source is an assertion. Reads the window parameters, makes the timing record, the
  // producer (its host gets callbacks) and a cache of capacity slides owning the producer.
  TSlmSlideLoader(TSlmSource* source, bool ownsSource, const TSlmHostCallbacks& callbacks, int32_t capacity);
  // Frees the cache (producer and containers with it) and the source when owned. The thread must
  // have ended.
  void Dispose() override;

  void SetView(bool fillMode);
  bool GetShowRect(TRect& rect) const;
  // 0 full screen, 1 window with border, 2 window without border.
  int32_t ScreenMode() const;
  // One step of the window, then the pause between steps.
  void Step() override;
  // The cache's list callback: a TSlideData sent to Target, returning once it was handled.
  void PostSlideData(TSlideCache* cache, TDrawContainer* const* containers, int32_t count);

  TSlmSource* Source = nullptr;
  bool OwnsSource = false;
  TIniFile* Document = nullptr;
  TSlideCache* Cache = nullptr;
  int32_t FullMode = 1;
  TRef<TTiming> Timing;
  TThreadEventList* Target = nullptr;  // not owned
  int32_t TargetEventId = kSlideWindowEvent;
  uint32_t PaceMs = 10;  // pause after each step; tests step by hand

 protected:
  ~TSlmSlideLoader() override = default;
};

}  // namespace slm
