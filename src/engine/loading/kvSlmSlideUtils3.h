// Turns a show source into playable slides. TSlideProducer knows the output geometry and makes the
// slide objects (a slide at a play index with its transition, the empty starting slide, dialogs and
// the slides of custom effect sections); TSlideCache keeps a window of up to three consecutive play
// indexes that follows the show time, making at most one slide per step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/timing/kvSlmSource2.h"
#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "slide/generated/kvSlmSlideHost.h"

namespace slm {

class TIniList;
class TIniSection;
class TSlmFilter;
class TSlideCache;

class TSlideProducer : public TRefObject {
 public:
  // A nil source is an assertion. Without a host one is made over the source's accessor; its
  // section, camera and effect-buffer answers come from here, the optional ones from callbacks.
  TSlideProducer(TSlmSource* source, bool ownsSource, const TSlmHostCallbacks& callbacks, TSlmSlideHost* host);
  void Dispose() override;

  void SetView(const TPoint& size, bool fillMode, float scaleX, float scaleY);
  void SetDesignSize(const TPoint& size);
  bool IsFillMode() const { return FitMode == 1; }
  // False and an empty rectangle when nothing of the show is visible.
  bool GetShowRect(TRect& rect) const;
  TPoint GetShowSize() const;
  TVec3 GetEyePoint() const;
  TIniSection* GetSection(const std::u16string& name) const;

  // A slide of the show (nil without its section or when it fails to load) and, for an index from
  // 0 on, its transition. A negative index makes the empty starting slide.
  TSlmSlide* MakeSlide(int32_t slideIndex, int32_t repetition, TSlmFilter** filter = nullptr);
  // A dialog by name ("help" or a custom dialog), or nil.
  TSlmDialog* GetDialog(const std::u16string& name);
  // The effect slide of a custom effect section, lasting its "CustomEffTime"; nil without a node.
  TSlmDialog* MakeDialogSlide(TIniList* node);
  int32_t PlayTiming(int32_t playIndex, TSlideInfo& info) const { return Source->SlideTiming(playIndex, info); }
  TDrawContainer* MakeContainer(int32_t playIndex);
  // The play indexes visible at a time; keeps its cursor between calls.
  void GetSlidesAt(double ms, int32_t& first, int32_t& last);
  // The highest play index a window may hold: unbounded for a show that has length, the last slide
  // for a show of length 0, -1 without slides.
  int32_t LastPlayIndex() const;

  TSlmSource* Source = nullptr;
  bool OwnsSource = false;
  TSlmSlideHost* Host = nullptr;
  bool OwnsHost = false;
  TPoint OutputSize;
  float ScaleX = 100;
  float ScaleY = 100;
  double Aspect = 4.0 / 3.0;
  uint8_t FitMode = 0;
  TFloatPoint Centre;
  TPoint ShowSize;
  TPoint DesignSize;
  bool FixedSize = false;
  bool AllowUpscale = false;
  int32_t Cursor = 0;
  TRef<TTiming> CurrentTiming;
  bool SharedForEffects = false;  // the custom effects' producer

 protected:
  ~TSlideProducer() override = default;

 private:
  // The show size of the fit modes from the output and the view scales.
  void ComputeScaledSize(const TPoint& size, int32_t& sw, int32_t& sh) const;
  // A dialog loaded from the section; an effect slide is marked as one before it loads and ends
  // after its length (ms).
  TSlmDialog* MakeDialogFrom(TIniList* section, const std::u16string& name, bool effect = false, double length = 0);
  void PlaceSlide(TSlmSlide* slide);
};

class TSlideCache : public TRefObject {
 public:
  // A nil producer or a capacity outside 1..3 is an assertion.
  TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t capacity);
  void Dispose() override;

  void Clear();
  // One step of the window; true when a container was made.
  bool Step(double ms);
  // The whole window at once; true when it changed.
  bool Fill(double ms);

  TDrawContainer* const* List() const { return Containers; }

  TSlideProducer* Producer = nullptr;
  bool OwnsProducer = false;
  TDrawContainer* Containers[3] = {nullptr, nullptr, nullptr};  // one reference each
  int32_t Count = 0;
  int32_t Capacity = 3;
  int32_t First = -2147483647;
  std::function<void(TSlideCache* cache, TDrawContainer* container)> OnPreload;
  std::function<void(TSlideCache* cache, TDrawContainer* const* containers, int32_t count)> OnListChanged;

 protected:
  ~TSlideCache() override = default;

 private:
  void Insert(int32_t position, TDrawContainer* container);
  TDrawContainer* Remove(int32_t position);
  void ListChanged();
  int32_t WindowEnd(int32_t first, int32_t size) const;
};

// The vector-text keys of the texts of one slide section (index from 0) or dialog section (-1),
// loaded as a runtime slide on the host: every text that is not rasterized, the tree walked depth
// first, appended to keys (duplicates stay).
void CollectRuntimeTextKeys(TSlmSlideHost* host, TIniList* main, TIniList* section, int32_t index, TIniList* times,
                            std::vector<std::u16string>& keys);

}  // namespace slm
