/*
 * Computes the show's place on the output, builds slides and dialogs for that place, and keeps the
 * containers around the show time in a small ordered window. SetView must come first, since new
 * slides take their size and centre from its results. For a given time the cache asks GetSlidesAt
 * for the visible play indexes, drops containers outside the window and has MakeContainer build
 * the missing ones, which combines the source's timing with a slide and its transition. Changes
 * are reported through OnListChanged before dropped containers are freed.
 */
#include "engine/loading/kvSlmSlideUtils3.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/effects/SlmSlideEffect.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/objects/kvSlmText.h"

namespace slm {
namespace {

double RoundMs(double value) { return std::nearbyint(value); }

}  // namespace

// --- the producer -------------------------------------------------------------------------------

TSlideProducer::TSlideProducer(TSlmSource* source, bool ownsSource, const TSlmHostCallbacks& callbacks,
                               TSlmSlideHost* host)
    : Source(source), OwnsSource(ownsSource), Host(host) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  TIniFile* document = source->Document;
  DesignSize = TPoint{document->ReadInteger(u"Main", u"opt_scr_width", 0),
                      document->ReadInteger(u"Main", u"opt_scr_height", 0)};
  FixedSize = document->ReadBool(u"Main", u"opt_scr_fullfixedsize", false);
  // The own host answers these three callbacks from this producer, replacing any the caller
  // supplied; the others pass through unchanged. The lambdas capture this, so the host must not
  // outlive the producer.
  if (Host == nullptr) {
    TSlmHostCallbacks own = callbacks;
    own.EffectBufferSize = [this](TPoint& size) { size = GetShowSize(); };
    own.Camera = [this](TVec3& eye) { eye = GetEyePoint(); };
    own.Section = [this](const std::u16string& name) -> TIniList* { return GetSection(name); };
    Host = New<TSlmSlideHost>(source->Accessor, false, document->ReadString(u"Main", u"PathToButtons", u""),
                              std::move(own));
    OwnsHost = true;
  }
  Host->SlidesCount = source->SlideCount;
  SetDesignSize(DesignSize);
}

void TSlideProducer::Dispose() {
  CurrentTiming.Reset();
  // Must run while Source is still set and alive. The shared effect producer skips it, because it
  // is itself the object that the call frees.
  if (!SharedForEffects) DropEffectProducer(Source);
  if (OwnsHost) slm::Free(Host);
  Host = nullptr;
  if (OwnsSource) slm::Free(Source);
  Source = nullptr;
  TRefObject::Dispose();
}

void TSlideProducer::SetDesignSize(const TPoint& size) {
  DesignSize = size;
  Host->ScreenWidth = size.X;
  Host->ScreenHeight = size.Y;
}

void TSlideProducer::SetView(const TPoint& size, bool fillMode, float scaleX, float scaleY) {
  ScaleX = scaleX;
  ScaleY = scaleY;
  TIniFile* document = Source->Document;
  // A document without MinorVersion counts as 13 and takes its aspect from the design size, which
  // must then have a height. Up to version 12 the output's own aspect is used unless opt_scr_ratio
  // gives another.
  if (document->ReadInteger(u"main", u"MinorVersion", 13) > 12) {
    SLM_ASSERT(DesignSize.Y > 0, "ZeroSize of Presentation!");
    Aspect = static_cast<double>(DesignSize.X) / DesignSize.Y;
  } else {
    Aspect = size.Y > 0 ? static_cast<double>(size.X) / size.Y : 1.333333333;
    if (TIniSection* main = document->FindSection(u"Main"))
      if (TIniItem* ratio = main->FindKey(u"opt_scr_ratio")) Aspect = ratio->ReadFloat(Aspect);
  }
  FitMode = fillMode ? 1 : 0;
  OutputSize = size;
  Centre = TFloatPoint{size.X / 2.0f, size.Y / 2.0f};

  int32_t sw = 0, sh = 0;
  // A fixed-size show keeps the design's proportions and is enlarged only with AllowUpscale. A
  // design of 800 x 600 on 1920 x 1080 stays 800 x 600; with AllowUpscale the height becomes 1080
  // and the width 1440.
  if (FixedSize && DesignSize.X > 0 && DesignSize.Y > 0) {
    const double design = static_cast<double>(DesignSize.X) / DesignSize.Y;
    if (size.Y > 0 && static_cast<double>(size.X) / size.Y >= design) {
      sh = AllowUpscale ? size.Y : std::min(DesignSize.Y, size.Y);
      sw = RoundHalfEven(sh * design);
    } else {
      sw = AllowUpscale ? size.X : std::min(DesignSize.X, size.X);
      sh = RoundHalfEven(sw / design);
    }
  } else {
    ComputeScaledSize(size, sw, sh);
  }
  // Odd sizes are made even where the output has room: the show then sits on whole pixels.
  if ((sw & 1) != 0 && sw < size.X) ++sw;
  if ((sh & 1) != 0 && sh < size.Y) ++sh;
  // Slides take this size when they are placed, so those made before a change of view keep their
  // old one.
  ShowSize = TPoint{sw, sh};
}

// Works in units with the view scales divided out and multiplies them back at the end: equal
// scales cancel, while unequal ones stretch the show. At 100 % with aspect 4:3, an output of 1920
// x 1080 starts from 1440 x 1080.
void TSlideProducer::ComputeScaledSize(const TPoint& size, int32_t& sw, int32_t& sh) const {
  const double ux = RoundHalfEven(size.X / static_cast<double>(ScaleX) * 100);
  const double uy = RoundHalfEven(size.Y / static_cast<double>(ScaleY) * 100);
  double w = uy * Aspect, h = uy;
  if (FitMode == 0) {
    // Fit mode shrinks only when the width overflows, as the height already matches. For 4:3 on
    // 1000 x 1000 the width is 1333.3, r is 0.75 and the result 1000 x 750.
    if (w > ux) {
      const double r = std::min(ux / w, uy / h);
      w *= r;
      h *= r;
    }
  } else if (w > 0 && h > 0) {
    // Fill mode enlarges until both sides cover the output. From 1440 x 1080 on 1920 x 1080, r is
    // 0.75 and the result 1920 x 1440; GetShowRect cuts off the overhang.
    const double r = std::min(w / ux, h / uy);
    w /= r;
    h /= r;
  }
  sw = RoundHalfEven(w * ScaleX / 100);
  sh = RoundHalfEven(h * ScaleY / 100);
}

bool TSlideProducer::GetShowRect(TRect& rect) const {
  // The corner can be negative in fill mode: a height of 1440 on an output of 1080 gives a top of
  // -180, which the next step clips to 0.
  const int32_t left = RoundHalfEven(Centre.X - ShowSize.X / 2.0), top = RoundHalfEven(Centre.Y - ShowSize.Y / 2.0);
  rect = TRect{std::max(0, left), std::max(0, top), std::min(OutputSize.X, left + ShowSize.X),
               std::min(OutputSize.Y, top + ShowSize.Y)};
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
    rect = TRect{};
    return false;
  }
  return true;
}

// This is the clipped size, so in fill mode it can be smaller than ShowSize. It is 0 x 0 when
// nothing is visible, because GetShowRect then empties the rectangle.
TPoint TSlideProducer::GetShowSize() const {
  TRect rect;
  GetShowRect(rect);
  return TPoint{rect.Right - rect.Left, rect.Bottom - rect.Top};
}

// The eye sits over the middle of the output, at a distance of its height divided by the vertical
// scale: 1080 pixels at 50 % give -2160.
TVec3 TSlideProducer::GetEyePoint() const {
  return TVec3{OutputSize.X / 2.0f, OutputSize.Y / 2.0f, -OutputSize.Y * 100.0f / ScaleY};
}

TIniSection* TSlideProducer::GetSection(const std::u16string& name) const { return Source->Document->FindSection(name); }

void TSlideProducer::PlaceSlide(TSlmSlide* slide) {
  slide->Producer = this;
  // The slide is laid out at 100 %; the view scales apply when it is drawn.
  slide->SetSize(TFloatPoint{static_cast<float>(ShowSize.X * 100.0 / ScaleX), static_cast<float>(ShowSize.Y * 100.0 / ScaleY)});
  slide->ScreenPos = Centre;
}

TSlmSlide* TSlideProducer::MakeSlide(int32_t slideIndex, int32_t repetition, TSlmFilter** filter) {
  // Cleared first, so that the starting slide, a missing section and a failed load all leave the
  // caller without a transition.
  if (filter != nullptr) *filter = nullptr;
  TIniFile* document = Source->Document;
  TIniSection* main = document->FindSection(u"Main");
  TIniSection* times = document->FindSection(u"Times");
  if (slideIndex < 0) {
    TRef<TSlmSlide> slide = MakeRef<TSlmSlide>(Host, repetition);
    PlaceSlide(slide.Get());
    const double next = Source->SlideCount > 0 ? Source->Infos[0].TransitionIn : 0;
    // Nothing of the first slide is loaded: its own transition fades it in from black.
    slide->SlideBegin = -1073741823;
    // The outgoing effect begins together with the slide itself, and lasts as long as the first
    // slide's incoming transition.
    slide->NextEffectBegin = slide->SlideBegin;
    slide->NextEffectDuration = next;
    return slide.Detach();
  }
  SLM_ASSERT(Source->SlideCount > 0, "No Slides in Presentation");
  // Indexes past the last slide wrap around: with 5 slides, index 7 makes slide 2.
  slideIndex %= Source->SlideCount;
  TIniSection* section = Source->SlideSection(slideIndex);
  if (section == nullptr) return nullptr;
  try {
    TRef<TSlmSlide> slide = MakeRef<TSlmSlide>(Host, repetition);
    PlaceSlide(slide.Get());
    const TSlideInfo& info = Source->Infos[static_cast<size_t>(slideIndex)];
    slide->Load(main, section, times, false, slideIndex, info.TransitionIn, info.TransitionOut, false);
    TRef<TSlmFilter> transition = MakeRef<TSlmFilter>();
    double time = 0, smoothLine = 0;
    transition->Effect = TRef<TSlmEffect>::Adopt(Source->GetTransition(slideIndex, time, smoothLine));
    transition->Duration = time;
    transition->SmoothLine = static_cast<float>(smoothLine);
    slide->Transition = TRef<TFilterParams>(transition);
    // Slide and caller share one transition object, each with its own reference. This is set only
    // once nothing more can fail in loading, so an exception never leaves a transition without its
    // slide.
    if (filter != nullptr) *filter = transition.Detach();
    return slide.Detach();
  } catch (const Exception& e) {
    // A slide that fails to load does not stop the show: the references release what was built so
    // far, and MakeContainer goes on with an empty slide.
    LogWrite(u"MakeSlide failed: " + UTF8ToWide(e.what()));
    return nullptr;
  }
}

TSlmDialog* TSlideProducer::MakeDialogFrom(TIniList* section, const std::u16string& name, bool effect,
                                           double length) {
  TRef<TSlmDialog> dialog = MakeRef<TSlmDialog>(Host, 0);
  dialog->PausesShow = section->ReadBool(u"DialogPause", true);
  PlaceSlide(dialog.Get());
  dialog->Name = name;
  dialog->Time = static_cast<float>(length);
  // Its placeholder pictures are named as the slide effect's buffers from the first placement on.
  dialog->IsEffectSlide = effect;
  dialog->NextEffectBegin = length;
  // Index -1 and the final true load the section as a dialog, without transition times. Exceptions
  // are not caught here, unlike in MakeSlide, so they reach the caller.
  dialog->Load(Source->Document->FindSection(u"Main"), section, Source->Document->FindSection(u"Times"), false, -1, 0,
               0, true);
  dialog->SlideBegin = 0;
  // Brings the dialog to its state at time 0 before the caller gets it; this relies on SlideBegin
  // having been set.
  dialog->Update(true, 0);
  return dialog.Detach();
}

TSlmDialog* TSlideProducer::GetDialog(const std::u16string& name) {
  TIniFile* document = Source->Document;
  TIniSection* section = nullptr;
  if (SameTextW(name, u"help")) {
    // Dialog sections are expected to be numbered without gaps: the search ends at the first
    // missing number, even if a later section is marked as help.
    for (int32_t i = 1;; ++i) {
      TIniSection* candidate = document->FindSection(u"dialog_" + IntToStrW(i) + u"_");
      if (candidate == nullptr) break;
      if (candidate->ReadBool(u"help", false)) {
        section = candidate;
        break;
      }
    }
  } else {
    // Custom names are matched to numbered sections first: a name found in custom_dialog2 opens
    // "dialog_2_". With no match, or when that section is missing, the name itself is tried, as in
    // "dialog_about".
    const int32_t count = document->ReadInteger(u"Main", u"opt_customdialogscount", 0);
    for (int32_t i = 1; i <= count && section == nullptr; ++i)
      if (SameTextW(document->ReadString(u"Main", u"custom_dialog" + IntToStrW(i), u""), name))
        section = document->FindSection(u"dialog_" + IntToStrW(i) + u"_");
    if (section == nullptr) section = document->FindSection(u"dialog_" + name);
  }
  return section != nullptr ? MakeDialogFrom(section, name) : nullptr;
}

TSlmDialog* TSlideProducer::MakeDialogSlide(TIniList* node) {
  if (node == nullptr) return nullptr;
  return MakeDialogFrom(node, u"", true, ReadFloat(node->FindKey(u"CustomEffTime"), 2000));
}

TDrawContainer* TSlideProducer::MakeContainer(int32_t playIndex) {
  SLM_ASSERT(CurrentTiming, "TSlideProducer.CurrentTiming not Assigned");
  TRef<TDrawContainer> container = MakeRef<TDrawContainer>();
  container->PlayIndex = playIndex;
  container->Timing = CurrentTiming;
  TSlideInfo info;
  const int32_t repetition = PlayTiming(playIndex, info);
  container->Start = info.Start;
  container->End = info.End;
  container->TransitionIn = info.TransitionIn;
  container->TransitionOut = info.TransitionOut;
  container->VisibleEnd = info.VisibleEnd;
  const int32_t count = Source->SlideCount;
  // Whole passes of the show before this index: with 5 slides, play index 12 lies in the third
  // pass and gets twice the show length.
  container->LoopOffset = playIndex >= 0 && count > 0 ? (playIndex / count) * Source->ShowLength : 0;
  TSlmFilter* filter = nullptr;
  if (playIndex < 0)
    container->Slide = TRef<TSlmSlide>::Adopt(MakeSlide(-1, 0));
  else
    container->Slide = TRef<TSlmSlide>::Adopt(MakeSlide(playIndex % count, std::max(0, repetition), &filter));
  container->Filter = TRef<TSlmFilter>::Adopt(filter);
  LogWrite(u"....................................... " + IntToStrW(playIndex));
  return container.Detach();
}

int32_t TSlideProducer::LastPlayIndex() const {
  if (Source->SlideCount == 0) return -1;
  if (Source->ShowLength <= 0) return Source->SlideCount - 1;
  // The margin of 3 keeps Cursor + 1 and the end of a three-slide window from overflowing.
  return std::numeric_limits<int32_t>::max() - 3;
}

// Walks from the cursor of the previous call, which is cheap while the time advances steadily; a
// long jump passes every slide in between. Times are compared as whole milliseconds.
void TSlideProducer::GetSlidesAt(double ms, int32_t& first, int32_t& last) {
  const double t = RoundMs(ms);
  const int32_t limit = LastPlayIndex();
  Cursor = std::min(Cursor, limit);
  TSlideInfo info;
  for (;;) {
    PlayTiming(Cursor - 1, info);
    // The cursor goes back no further than -1, the starting slide. Backward needs an end after t
    // and forward an end before t, so at exactly t = 5000 a slide ending at 5000 neither pulls the
    // cursor back nor pushes it on.
    if (Cursor - 1 < -1 || !(RoundMs(info.VisibleEnd) > t)) break;
    --Cursor;
  }
  while (Cursor < limit) {
    PlayTiming(Cursor, info);
    if (!(RoundMs(info.VisibleEnd) < t)) break;
    ++Cursor;
  }
  first = last = Cursor;
  if (Cursor < limit) {
    PlayTiming(Cursor + 1, info);
    // During an overlap two slides are visible: if one is visible until 5000 and the next starts
    // at 4000, then t = 4500 gives both.
    if (t >= RoundMs(info.Start) && !(RoundMs(info.VisibleEnd) < t)) last = Cursor + 1;
  }
}

// --- the cache ----------------------------------------------------------------------------------

TSlideCache::TSlideCache(TSlideProducer* producer, bool ownsProducer, int32_t capacity)
    : Producer(producer), OwnsProducer(ownsProducer), Capacity(capacity) {
  SLM_ASSERT(producer != nullptr && capacity >= 1 && capacity <= 3, "Assertion failure");
}

void TSlideCache::Dispose() {
  Clear();
  if (OwnsProducer) slm::Free(Producer);
  Producer = nullptr;
  TRefObject::Dispose();
}

// The list callback is not called here, so whoever received the list must have stopped using the
// containers before.
void TSlideCache::Clear() {
  for (int32_t i = 0; i < Count; ++i) FreeAndNil(Containers[i]);
  Count = 0;
  First = -2147483647;
}

// Takes over the caller's reference. The caller picks the position that keeps the play indexes
// ascending, which both Step and Fill rely on.
void TSlideCache::Insert(int32_t position, TDrawContainer* container) {
  SLM_ASSERT(Count < 3 && position >= 0 && position <= Count, "Assertion failure");
  for (int32_t i = Count; i > position; --i) Containers[i] = Containers[i - 1];
  Containers[position] = container;
  ++Count;
}

// Passes the cache's reference to the caller, who has to free the container after reporting the
// new list.
TDrawContainer* TSlideCache::Remove(int32_t position) {
  SLM_ASSERT(position >= 0 && position < Count, "Assertion failure");
  TDrawContainer* removed = Containers[position];
  for (int32_t i = position; i + 1 < Count; ++i) Containers[i] = Containers[i + 1];
  Containers[--Count] = nullptr;
  return removed;
}

void TSlideCache::ListChanged() {
  if (OnListChanged) OnListChanged(this, Containers, Count);
}

// The window never shrinks below one index. With first 4 and size 3 in a five-slide show of length
// 0 it ends at 4; without slides it is just -1.
int32_t TSlideCache::WindowEnd(int32_t first, int32_t size) const {
  return std::min(first + size - 1, std::max(first, Producer->LastPlayIndex()));
}

bool TSlideCache::Step(double ms) {
  int32_t first = 0, last = 0;
  Producer->GetSlidesAt(ms, first, last);
  const int32_t end = WindowEnd(first, Capacity);
  // Dropped containers are freed only after the new list was delivered.
  for (int32_t i = 0; Count >= 2 && i < Count;) {
    const int32_t index = Containers[i]->PlayIndex;
    if (index >= first && index <= end) {
      ++i;
      continue;
    }
    // The index i stays put, since the following container has moved into this place.
    TDrawContainer* removed = Remove(i);
    ListChanged();
    slm::Free(removed);
  }
  for (int32_t index = first; index <= end; ++index) {
    int32_t position = 0;
    bool held = false;
    for (; position < Count; ++position) {
      if (Containers[position]->PlayIndex == index) held = true;
      if (Containers[position]->PlayIndex >= index) break;
    }
    if (held) continue;
    TDrawContainer* made = Producer->MakeContainer(index);
    // Preloading comes before the insertion, so the list callback never sees a container that has
    // not been through it.
    if (OnPreload) OnPreload(this, made);
    Insert(position, made);
    if (First == -2147483647 || index < First) First = index;
    ListChanged();
    // One container per step keeps each step short, and the next step looks at the show time
    // afresh before making another.
    return true;
  }
  return false;
}

bool TSlideCache::Fill(double ms) {
  int32_t first = 0, last = 0;
  Producer->GetSlidesAt(ms, first, last);
  // Every visible slide gets a place even beyond the capacity: with capacity 1 and two slides
  // overlapping, the window holds both.
  const int32_t end = WindowEnd(first, std::max(last - first + 1, Capacity));
  // The indexes are distinct and ascending, so the count and the two ends are enough to prove that
  // the window is the right one.
  const bool same = Count == end - first + 1 && Count > 0 && Containers[0]->PlayIndex == first &&
                    Containers[Count - 1]->PlayIndex == end;
  if (same) return false;
  TDrawContainer* removed[3] = {nullptr, nullptr, nullptr};
  int32_t removedCount = 0;
  for (int32_t i = 0; i < Count;) {
    const int32_t index = Containers[i]->PlayIndex;
    if (index >= first && index <= end) ++i;
    else removed[removedCount++] = Remove(i);
  }
  if (removedCount > 0) {
    // Reported once for all dropped containers and before they are freed. Unlike in Step the list
    // may be empty at this point.
    ListChanged();
    for (int32_t i = 0; i < removedCount; ++i) slm::Free(removed[i]);
  }
  for (int32_t index = first; index <= end; ++index) {
    int32_t position = 0;
    bool held = false;
    for (; position < Count; ++position) {
      if (Containers[position]->PlayIndex == index) held = true;
      if (Containers[position]->PlayIndex >= index) break;
    }
    if (held) continue;
    TDrawContainer* made = Producer->MakeContainer(index);
    if (OnPreload) OnPreload(this, made);
    Insert(position, made);
  }
  ListChanged();
  First = first;
  return true;
}

void CollectRuntimeTextKeys(TSlmSlideHost* host, TIniList* main, TIniList* section, int32_t index, TIniList* times,
                            std::vector<std::u16string>& keys) {
  if (host == nullptr || section == nullptr) return;
  const bool dialog = index < 0;
  TRef<TSlmSlide> slide = dialog ? TRef<TSlmSlide>(MakeRef<TSlmDialog>(host, 0)) : MakeRef<TSlmSlide>(host, 0);
  // The size comes from the host's screen, not from a producer's view, so no SetView is needed
  // here.
  slide->SetSize(TFloatPoint{static_cast<float>(host->ScreenWidth), static_cast<float>(host->ScreenHeight)});
  slide->Load(main, section, times, false, index, 0, 0, dialog);
  // These are plain pointers into the slide's tree, usable only while the slide reference above
  // lives.
  std::vector<TSlmText*> texts;
  CollectTexts(slide.Get(), texts);
  // A rasterized text is drawn from its picture: it needs no outlines.
  for (TSlmText* text : texts)
    if (!text->Rasterize) keys.push_back(text->VectorTextKey());
}

}  // namespace slm
