#include "player/main/MainUnit.h"

#include <algorithm>
#include <cmath>

#include "engine/timing/kvSlmSource2.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

int32_t RoundMs(double ms) { return static_cast<int32_t>(std::lround(ms)); }

// The slide's record at an index (wrapping for a repeating show); its
// transition is 0 past the end of a show that does not repeat.
TSlideInfo SlideAt(TSlmSource *source, int32_t index) {
  TSlideInfo info;
  source->SlideTiming(index, info);
  if (source->RepeatMode != 0 && index >= source->SlideCount) info.TransitionIn = 0;
  return info;
}

}  // namespace

bool IsPastLastSlide(TSlmSource *source, int32_t index) {
  return source != nullptr && source->RepeatMode != 0 && index == source->SlideCount;
}

int32_t SlideStartTime(TSlmSource *source, int32_t index) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  index = std::max(index, 0);
  const TSlideInfo info = SlideAt(source, index);
  int32_t t = RoundMs(info.Start);
  if (RoundMs(info.TransitionIn) == 0 && !IsPastLastSlide(source, index)) ++t;
  return t;
}

int32_t NextSlideTime(TSlmSource *source, int32_t time, bool paused) {
  if (source == nullptr || source->SlideCount == 0) return time;
  const int32_t last = source->RepeatMode != 0 ? source->SlideCount - 1 : 2147483646;
  int32_t i = std::min(source->PlayIndexAt(time), last);
  TSlideInfo info;
  int32_t t = 0;
  do {
    ++i;
    info = SlideAt(source, i);
    t = RoundMs(info.Start);
  } while (t <= time && i < last);
  const int32_t transition = RoundMs(info.TransitionIn);
  if (transition > 0 || IsPastLastSlide(source, i)) return t + (paused ? transition : 0);
  return t + 1;
}

int32_t PrevSlideTime(TSlmSource *source, int32_t time) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  int32_t i = source->PlayIndexAt(time);
  TSlideInfo info = SlideAt(source, std::max(i, 0));
  if (time < info.End) {
    if (i < 2) return 0;
    --i;
  }
  const auto shownAt = [source](int32_t index) {
    const TSlideInfo slide = SlideAt(source, index);
    return RoundMs(slide.Start + slide.TransitionIn);
  };
  const int32_t target = shownAt(i);
  if (time - target >= 500) return target;
  if (i <= 1) return 0;
  return shownAt(i - 1);
}

int32_t SlideIndexByName(TSlmSource *source, const std::u16string &name) {
  if (source == nullptr) return -1;
  for (int32_t i = 0; i < source->SlideCount; ++i)
    if (source->Infos[size_t(i)].SlideId == name) return i;
  return -1;
}

int32_t SlideIndexAt(TSlmSource *source, int32_t time) {
  if (source == nullptr || source->SlideCount == 0) return 0;
  return std::max(source->PlayIndexAt(time), 0) % source->SlideCount;
}

std::u16string ResolveShowFile(const std::u16string &name, const std::u16string &replacedExe) {
  if (!replacedExe.empty() && SameFileNameW(replacedExe, name)) return name;
  if (ExtractFileExtW(name) != u".app") return name;
  const std::u16string data = JoinPathW(name, u"Contents/Resources/slideshow.dat");
  if (FileExistsW(data)) return data;
  return ChangeFileExtW(name, u".slmshow");
}

}  // namespace slm
