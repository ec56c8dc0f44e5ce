/*
 * Plays a transition between two slides as a third, ordinary slide whose marked pictures show the
 * outgoing and incoming ones. CustomEffectCreator builds that effect slide from a section, through
 * one shared producer that is kept for a single source at a time, and wraps it in a
 * TRealSlideFilter. The filter turns transition progress into a time on the effect slide and hangs
 * the render targets on its pictures as texture tags. SetProgress has to come before
 * SetTransitionSlides, which reads the progress stored there. InstallSlideEffects hooks the
 * creator in.
 */
#include "engine/effects/SlmSlideEffect.h"

#include <cmath>
#include <mutex>
#include <typeinfo>

#include "engine/loading/kvSlmSlideUtils3.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvImage.h"
#include "render/targets/Dev3DRTPool.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmImage.h"

namespace slm {

// Read each time a filter is created, so a change leaves existing filters with the view size they
// were made for.
bool SlideEffectBridgeMode = false;

namespace {

// Lock guards Source and Producer together; Source tells which show the kept producer belongs to.
struct TEffectProducerStore {
  std::mutex Lock;
  TSlmSource* Source = nullptr;  // the show's; the producer goes with the show's producer
  TRef<TSlideProducer> Producer;
};

TEffectProducerStore& EffectProducerStore() {
  // Allocated once and never freed, so no static destructor releases the producer at program exit.
  static auto* store = new TEffectProducerStore();
  return *store;
}

// Pictures of exactly the picture class stand for the transition's slides (texts and buttons
// derive from it and never do).
bool IsPlainPicture(TSlmObject* object) { return typeid(*object) == typeid(TSlmImage); }

// Visits descendants depth first, each parent before its children; the starting object itself is
// not visited.
template <class F>
void ForEachObject(TSlmObject* object, const F& visit) {
  for (int32_t i = 0; i < object->GetChildCount(); ++i) {
    TSlmObject* child = object->GetChild(i);
    visit(child);
    ForEachObject(child, visit);
  }
}

// The slide takes the other slide's background.
void TakeBackground(TSlmSlide* slide, TSlmSlide* from) {
  const TSlmBackground& b = from->Background;
  slide->SetBackgroundPicture(b.Picture);
  slide->SetBackgroundPictureSize(b.PictureSize);
  slide->SetBackgroundColor1(b.Color1);
  slide->SetBackgroundColor2(b.Color2);
  slide->SetBackgroundStyle(b.Style);
}

TSlmSlide* AsSlide(TDrawItem* item) { return dynamic_cast<TSlmSlide*>(item); }

}  // namespace

// --- the filter ---------------------------------------------------------------------------------

TRealSlideFilter::TRealSlideFilter(TIniList* section) {
  // Without a section FindKey is skipped and the defaults hold: 0 for both fields.
  TransparentBg = ReadBool(section != nullptr ? FindKey(section, u"TransparentBg") : nullptr, false) ? 1 : 0;
  CustomEffBg = ReadInteger(section != nullptr ? FindKey(section, u"CustomEffBg") : nullptr, 0);
}

void TRealSlideFilter::Dispose() {
  EffectSlide.Reset();
  TSlideEffFilter::Dispose();
}

void TRealSlideFilter::FrameDone(TDeviceDrawer* drawer) {
  if (EffectSlide) EffectSlide->FrameDone(drawer);
}

void TRealSlideFilter::BindTargets(TCustomD3DEffecter* effecter) {
  if (!EffectSlide) return;
  ForEachObject(EffectSlide.Get(), [&](TSlmObject* object) {
    if (!IsPlainPicture(object)) return;
    auto* picture = static_cast<TSlmImage*>(object);
    const uint8_t marker = picture->EffectBufferIndex;
    if ((marker != 1 && marker != 2) || picture->Picture == nullptr) return;
    // Markers count from 1 and targets from 0, so marker 2 takes GetTarget(1). The tag goes on the
    // inner picture, and a nil target adds none.
    if (TRenderTargetTexture* target = effecter->GetTarget(marker - 1)) picture->Picture->GetTags()->Add(target);
  });
}

void TRealSlideFilter::UnbindTargets() {
  if (!EffectSlide) return;
  ForEachObject(EffectSlide.Get(), [&](TSlmObject* object) {
    if (!IsPlainPicture(object)) return;
    auto* picture = static_cast<TSlmImage*>(object);
    if (picture->Picture == nullptr) return;
    TList* tags = picture->Picture->GetTags();
    int32_t index;
    // Removes at most one texture tag per picture visited, so each BindTargets needs its own
    // UnbindTargets or tags pile up.
    if (tags->FindClass<TCustomTexture>(index)) tags->Delete(index);
  });
}

void TRealSlideFilter::Prepare(TDeviceDrawer* drawer) {
  if (EffectSlide) EffectSlide->Preload(drawer);
}

void TRealSlideFilter::SetProgress(float progress) {
  SLM_ASSERT(EffectSlide, "SlmSlideEffect: the effect slide is not a slide");
  const double start = EffectSlide->GetStartTime(), end = EffectSlide->GetEndTime();
  // Progress 0 to 1 spans the slide's own time range: with start 2, end 6 and progress 0.25 the
  // slide is updated to 3.
  EffectSlide->Update(true, start + (end - start) * progress);
  LastProgress = progress;
}

void TRealSlideFilter::SetTransitionSlides(TDrawItem* outgoing, TDrawItem* incoming) {
  TSlmSlide* slide = EffectSlide.Get();
  TSlmSlide* first = AsSlide(outgoing);
  TSlmSlide* second = AsSlide(incoming);
  SLM_ASSERT(slide != nullptr, "SlmSlideEffect: the effect slide is not a slide");
  SLM_ASSERT(first != nullptr, "SlmSlideEffect: the outgoing slide is not a slide");
  SLM_ASSERT(second != nullptr, "SlmSlideEffect: the incoming slide is not a slide");
  // 1 copies the outgoing slide's background, 2 the incoming one's, and 3 combines both by
  // LastProgress; other values keep the effect slide's own background.
  switch (CustomEffBg) {
    case 1:
    case 2: {
      TSlmSlide* from = CustomEffBg == 1 ? first : second;
      TakeBackground(slide, from);
      slide->SetNeighbourObjects(from, nullptr);
      break;
    }
    case 3: {
      TakeBackground(slide, first);
      const TSlmBackground& b = second->Background;
      slide->SetOtherBackground(b.Style, b.Picture, b.PictureSize, b.Color2, b.Color1, LastProgress);
      slide->SetNeighbourObjects(first, second);
      break;
    }
    default:
      break;
  }
}

// --- creation -----------------------------------------------------------------------------------

TSlideProducer* GetEffectProducer(TSlmSource* source, TSlmSlideHost* host) {
  // Takes no lock, so the caller must hold the store's, as CustomEffectCreator does. The result is
  // borrowed from the store and lasts until the producer is replaced or dropped. The host counts
  // only when a new producer is made.
  TEffectProducerStore& store = EffectProducerStore();
  if (!store.Producer || store.Source != source) {
    store.Producer.Reset();
    store.Source = source;
    store.Producer = MakeRef<TSlideProducer>(source, false, TSlmHostCallbacks{}, host);
    store.Producer->SharedForEffects = true;
  }
  return store.Producer.Get();
}

void DropEffectProducer(TSlmSource* source) {
  TEffectProducerStore& store = EffectProducerStore();
  std::lock_guard lock(store.Lock);
  // A producer already replaced by one for another source must survive the old show's end.
  if (store.Source != source) return;
  store.Producer.Reset();
  store.Source = nullptr;
}

void ReleaseEffectProducer() {
  TEffectProducerStore& store = EffectProducerStore();
  std::lock_guard lock(store.Lock);
  store.Producer.Reset();
  store.Source = nullptr;
}

TRef<TDrawFilter> CustomEffectCreator(TDrawItem* item, TIniSection* section, bool) {
  auto* slide = AsSlide(item);
  SLM_ASSERT(slide != nullptr, "SlmSlideEffect: the transition's slide is not a slide");
  auto* producer = dynamic_cast<TSlideProducer*>(slide->Producer);
  SLM_ASSERT(producer != nullptr, "SlmSlideEffect: the slide's producer is not a slide producer");
  const bool fill = producer->IsFillMode();
  TEffectProducerStore& store = EffectProducerStore();
  // Loader and engine threads may both ask; the shared producer makes one slide at a time.
  std::lock_guard lock(store.Lock);
  TSlideProducer* effects = GetEffectProducer(producer->Source, producer->Host);
  // A nil section gives a plain alpha filter, yet the shared producer has been created or switched
  // to this source by then.
  if (section == nullptr) return MakeRef<TAlphaFilter>();
  const bool cover = section->ReadBool(u"CoverMode", true);
  const double a = producer->ScaleX, b = producer->ScaleY;
  // The sizes set here stay on the shared producer, so these calls and MakeDialogSlide must run
  // under one hold of the lock; otherwise another thread's sizes could reach this slide.
  effects->SetDesignSize(
      TPoint{ReadInteger(FindKey(section, u"opt_scr_width"), 1920), ReadInteger(FindKey(section, u"opt_scr_height"), 1080)});
  const double w = slide->Size.X, h = slide->Size.Y;
  // Scales are percentages. For a 1000 x 500 slide at 150 by 100, this branch gives a 1500 x 500
  // view. In bridge mode the view stays within the slide's size at scale 100: the smaller scale
  // shrinks its side, here to 1000 x 333, unless fill mode keeps 1000 x 500.
  if (!SlideEffectBridgeMode) {
    effects->SetView(TPoint{RoundHalfEven(w * a / 100), RoundHalfEven(h * b / 100)}, cover, static_cast<float>(a),
                     static_cast<float>(b));
  } else if (fill) {
    effects->SetView(TPoint{RoundHalfEven(w), RoundHalfEven(h)}, cover, 100, 100);
  } else if (a > b) {
    effects->SetView(TPoint{RoundHalfEven(w), RoundHalfEven(h * b / a)}, cover, 100, 100);
  } else {
    effects->SetView(TPoint{RoundHalfEven(w * a / b), RoundHalfEven(h)}, cover, 100, 100);
  }
  TRef<TRealSlideFilter> filter = MakeRef<TRealSlideFilter>(section);
  // Adopt takes over the reference MakeDialogSlide returns, so the filter owns the slide without
  // an extra count.
  filter->EffectSlide = TRef<TSlmSlide>::Adopt(effects->MakeDialogSlide(section));
  return filter;
}

void InstallSlideEffects() {
  CustomFilterCreator = &CustomEffectCreator;
  SlideTransitionPreloader = &PrepareSlideTransition;
}

}  // namespace slm
