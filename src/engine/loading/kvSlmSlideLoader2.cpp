/*
 * Reads the show's window settings once, then moves the slide window from the thread's loop. The
 * constructor chains one timing record, a producer and the cache; each step passes the current
 * show time to the cache, whose list callback comes back here and sends the window on to Target.
 * SetView has to run before the first step, because slides are sized from the view it computes.
 */
#include "engine/loading/kvSlmSlideLoader2.h"

#include <thread>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "render/device/kxScreen.h"

namespace slm {

TSlideData::TSlideData(TDrawContainer* const* containers, int32_t count) : Count(count) {
  SLM_ASSERT(count >= 0 && count <= 3, "Assertion failure");
  // The pointers are copied without a reference, so they hold only while the cache keeps the
  // containers.
  for (int32_t i = 0; i < count; ++i) Containers[i] = containers[i];
}

TSlmSlideLoader::TSlmSlideLoader(TSlmSource* source, bool ownsSource, const TSlmHostCallbacks& callbacks,
                                 int32_t capacity)
    : Source(source), OwnsSource(ownsSource) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  Document = source->Document;
  Size = kxscreen::GetScreen()->GetPrimarySize();
  Caption = Document->ReadString(u"main", u"projectname", Caption);
  FullMode = Document->ReadInteger(u"main", u"opt_scr_full", 1);
  if (FullMode != 0) {
    HasBorder = false;
  } else {
    HasBorder = !Document->ReadBool(u"main", u"opt_withoutborder", true);
    if (HasBorder) Caption = Document->ReadString(u"main", u"opt_scr_caption", Caption);
  }
  // Modes 0 and 3 take their size from the document, 640 x 480 when it names none; other modes
  // keep the primary screen's size.
  if (FullMode == 0 || FullMode == 3)
    Size = TPoint{Document->ReadInteger(u"main", u"opt_scr_width", 640), Document->ReadInteger(u"main", u"opt_scr_height", 480)};

  Timing = MakeRef<TTiming>();
  TSlideProducer* producer = New<TSlideProducer>(source, false, callbacks, nullptr);
  // MakeContainer asserts this record and hands it to the containers it makes, so it must be set
  // before the first step.
  producer->CurrentTiming = Timing;
  Cache = New<TSlideCache>(producer, true, capacity);
  Cache->OnListChanged = [this](TSlideCache* cache, TDrawContainer* const* containers, int32_t count) {
    PostSlideData(cache, containers, count);
  };
}

void TSlmSlideLoader::Dispose() {
  TSlideShowParams::Dispose();
  // The cache goes before the source: its producer still passes the source to DropEffectProducer
  // while it is disposed.
  FreeAndNil(Cache);
  if (OwnsSource) slm::Free(Source);
  Source = nullptr;
  Timing.Reset();
}

void TSlmSlideLoader::SetView(bool fillMode) { Cache->Producer->SetView(Size, fillMode, 100, 100); }

bool TSlmSlideLoader::GetShowRect(TRect& rect) const { return Cache->Producer->GetShowRect(rect); }

int32_t TSlmSlideLoader::ScreenMode() const { return FullMode == 1 ? 0 : HasBorder ? 1 : 2; }

void TSlmSlideLoader::Step() {
  Cache->Step(Timing->ShowTime());
  if (PaceMs > 0) SleepMs(PaceMs);
  else std::this_thread::yield();
}

void TSlmSlideLoader::PostSlideData(TSlideCache*, TDrawContainer* const* containers, int32_t count) {
  if (Target == nullptr) return;
  TRef<TSlideData> data = MakeRef<TSlideData>(containers, count);
  Target->Send(TargetEventId, data.Get());
}

}  // namespace slm
