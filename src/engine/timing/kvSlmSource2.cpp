/*
 * Turns a project document into the answers playback needs: when a play index starts and ends,
 * which index covers a given time, and which effect leads into a slide. The constructor prepares
 * this in a fixed order: options, then the default effect descriptors, then the slide table that
 * the timing queries later only read. Choosing a default effect changes state (generator, pick
 * counter, order and parity), so the sequence of GetTransition calls matters unless Deterministic
 * is set. Containers pass the show time on to a prepared slide and its transition.
 */
#include "engine/timing/kvSlmSource2.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/timing/kvSlmSlideRandom.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "render/effects/SlmEffProps.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

// Play index -1 starts at this value and every lower index ends at it, so the two ranges meet
// without a gap.
constexpr double kEmptySlideStart = -1073741823;
constexpr double kBeforeEmptyStart = -2147483647;

// Size of the second flag group of the two-group families (hour hand, shapes, curling), else 0.
int32_t SecondGroupSize(uint32_t family) {
  switch (family) {
    case 2: return 9;
    case 3: return 3;
    case 9: return 8;
    default: return 0;
  }
}

// A slide's identifier: "slideid", else the file name of its "Picture" without folder and extension.
std::u16string SlideIdOf(TIniSection* section) {
  if (section == nullptr) return u"";
  std::u16string id = section->ReadString(u"slideid", u"");
  if (!id.empty()) return id;
  std::u16string picture = section->ReadString(u"Picture", u"");
  // Both separators are accepted: "Pics\a.jpg" and "Pics/a.jpg" each give the identifier "a".
  std::replace(picture.begin(), picture.end(), u'\\', u'/');
  return ChangeFileExtW(ExtractFileNameW(picture), u"");
}

}  // namespace

uint32_t NewRandomSeed() {
  // The standard allows a random device that repeats its sequence, so the clock is mixed in to
  // keep seeds different between runs.
  std::random_device device;
  return device() ^ static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// --- containers and dialogs ---------------------------------------------------------------------

void TDrawContainer::Dispose() {
  Slide.Reset();
  Filter.Reset();
  Timing.Reset();
  TRefObject::Dispose();
}

void TDrawContainer::UpdateTime(double ms) {
  // The slide runs on show time less the loop offset, while the transition counts from the
  // container's start: with Start 5000 and LoopOffset 0, ms 5400 gives the slide 5400 and the
  // filter 400.
  if (Slide) Slide->Update(true, ms - LoopOffset);
  if (Filter) Filter->Time = ms - Start;
}

void TSlmDialog::Draw(TDeviceDrawer* drawer) {
  // An effect slide has a background and the neighbours' objects to draw.
  if (IsEffectSlide) {
    TSlmSlide::Draw(drawer);
    return;
  }
  for (int32_t i = 0; i < GetChildCount(); ++i) drawer->DrawItem(GetChild(i));
  CacheState(true);
}

// --- the source ---------------------------------------------------------------------------------

TSlmSource::TSlmSource(TFileAccessor* accessor, TIniFile* document, bool ownsDocument, uint32_t seed)
    : Document(document), OwnsDocument(ownsDocument), Accessor(accessor), mRandom(seed) {
  SLM_ASSERT(accessor != nullptr && document != nullptr, "Assertion failure");
  MainSection = document->FindOrAddSection(u"Main");
  TimesSection = document->FindOrAddSection(u"Times");
  Effects = TRef<TShowEffects>::Adopt(CreateShowEffects(document, document->ReadInteger(u"Main", u"opt_scr_width", 1920),
                                                        document->ReadInteger(u"Main", u"opt_scr_height", 1080)));

  ScreenSaver = LowerCaseW(ExtractFileExtW(ProgramFileName())) == u".scr";
  // These writes change the passed document itself, even when the caller keeps ownership. They
  // must precede the reads below: a screen saver gets "repeat", and so RepeatMode 0, whatever the
  // project had saved.
  if (ScreenSaver) {
    document->WriteInteger(u"Main", u"opt_ssaver", 1);
    document->WriteInteger(u"Main", u"opt_fcp", 0);
    document->WriteInteger(u"Main", u"opt_hidecursor", 1);
    document->WriteInteger(u"Main", u"opt_scr_full", 1);
    document->WriteString(u"Main", u"opt_repeat", u"repeat");
  } else {
    document->WriteInteger(u"Main", u"opt_ssaver", 0);
  }

  PauseWhenInactive = document->ReadBool(u"Main", u"opt_pausewheninactive", true);
  const std::u16string repeat = LowerCaseW(document->ReadString(u"Main", u"opt_repeat", u""));
  RepeatMode = repeat == u"close" ? 1 : repeat == u"stop" ? 2 : 0;
  // A negative count becomes 0 here, because ComputeTimings casts it to size_t for the size of
  // Infos.
  SlideCount = std::max(0, document->ReadInteger(u"Times", u"opt_slidescount", 0));
  const uint32_t hider = static_cast<uint32_t>(document->ReadInteger(u"Main", u"opt_scr_hidercolor", 0));
  // The colour is packed with red highest: 0x102030 gives red 16, green 32 and blue 48. Bits above
  // the low 24 are dropped.
  HiderColor = TRgbColor{static_cast<uint8_t>(hider >> 16), static_cast<uint8_t>(hider >> 8), static_cast<uint8_t>(hider)};
  Sharpen = static_cast<float>(document->ReadFloat(u"Main", u"opt_scr_unsharpamount", 0));

  DefaultTime = Effects->DefaultTime();
  Effects->DefaultDescriptors(DefaultEffects);
  // Order holds each index of DefaultEffects once. Shuffling only rearranges it, so an entry is a
  // valid index as long as DefaultEffects keeps its size.
  for (int32_t i = 0; i < static_cast<int32_t>(DefaultEffects.size()); ++i) Order.push_back(i);
  ShuffleOrder();

  // Needs Effects, RepeatMode and SlideCount, all set above, since it asks TransitionTime for
  // every slide.
  ComputeTimings();
  // Loading a slide adds its root object when the section has none, on the loader thread while the
  // engine thread reads the same sections: every slide gets it here, before either thread runs.
  for (int32_t i = 0; i < SlideCount; ++i) FindOrCreateRootObject(SlideSection(i));
}

void TSlmSource::Dispose() {
  // The descriptors and the library built over the document are released before the document
  // itself can be freed. The constructor does not set OwnsAccessor, so the accessor is freed here
  // only if someone has set that flag since.
  DefaultEffects.clear();
  Effects.Reset();
  if (OwnsDocument) slm::Free(Document);
  Document = nullptr;
  if (OwnsAccessor) slm::Free(Accessor);
  Accessor = nullptr;
  TRefObject::Dispose();
}

// Builds the table for one pass of the show. Synchronisation points 5000 and 9000 with transitions
// of 1000 and 2000 give slide 0 the range 0 to 5000, visible until 7000, and slide 1 the range
// 5000 to 9000, with a ShowLength of 9000.
void TSlmSource::ComputeTimings() {
  Infos.assign(static_cast<size_t>(SlideCount), TSlideInfo{});
  ShowLength = 0;
  double prev = 0;
  for (int32_t i = 0; i < SlideCount; ++i) {
    const double b = ReadFloat(TimesSection->FindKey(u"opt_synchpos" + IntToStrW(i + 1)), 0);
    // Equal points pass and give a slide of length 0, whose TransitionIn is then cut to 0 as well.
    SLM_ASSERT(b >= prev, "Incorrect time");
    TSlideInfo& info = Infos[static_cast<size_t>(i)];
    info.Start = prev;
    info.End = b;
    info.TransitionIn = std::min(TransitionTime(i), b - prev);
    // For the last slide this asks for index SlideCount, which TransitionTime wraps to slide 0 in
    // a repeating show and answers with 0 otherwise.
    info.TransitionOut = TransitionTime(i + 1);
    info.VisibleEnd = b + info.TransitionOut;
    info.SlideId = SlideIdOf(SlideSection(i));
    ShowLength = b;
    prev = b;
  }
}

int32_t TSlmSource::SlideTiming(int32_t playIndex, TSlideInfo& info) const {
  if (playIndex == -1) {
    info = TSlideInfo{};
    info.Start = kEmptySlideStart;
    // The empty slide ends at 0 but stays visible while the first slide's transition runs over it.
    // Infos holds the already limited time, so the two agree.
    const double first = SlideCount > 0 ? Infos[0].TransitionIn : 0;
    info.TransitionOut = first;
    info.VisibleEnd = first;
    return -1;
  }
  if (playIndex < -1) {
    info = TSlideInfo{};
    info.Start = kBeforeEmptyStart;
    info.End = kEmptySlideStart;
    info.VisibleEnd = kEmptySlideStart;
    return -1;
  }
  if (SlideCount == 0) {
    info = TSlideInfo{};
    return 0;
  }
  const int32_t repetition = playIndex / SlideCount;
  info = Infos[static_cast<size_t>(playIndex % SlideCount)];
  if (repetition > 0) {
    // With 3 slides and a ShowLength of 12000, play index 7 is slide 1 in repetition 2, moved by
    // 24000. The transition times are durations and are not moved.
    const double offset = repetition * ShowLength;
    info.Start += offset;
    info.End += offset;
    info.VisibleEnd += offset;
  }
  return repetition;
}

// On a boundary shared by two slides the earlier one wins. With 3 slides and a ShowLength of
// 12000, ms 24000 starts the search at index 3 and returns index 5, which ends there, not index 6,
// which starts there.
int32_t TSlmSource::PlayIndexAt(double ms) const {
  if (ms <= 0 || SlideCount == 0) return -1;
  if (ShowLength <= 0) return SlideCount - 1;
  // Each repetition covers ShowLength without gaps, so the search starts one repetition early and
  // ends within two.
  const double repetition = std::max(0.0, std::floor(ms / ShowLength) - 1);
  const double first = repetition * SlideCount;
  // The comparison is made in double because the index may not fit an int32_t; a time this far out
  // gives the largest index instead of an overflowing cast.
  if (first > std::numeric_limits<int32_t>::max() - 3.0 * SlideCount) return std::numeric_limits<int32_t>::max();
  TSlideInfo info;
  for (int32_t i = repetition > 0 ? static_cast<int32_t>(first) : -1, n = 0; n <= 3 * SlideCount + 1; ++i, ++n) {
    SlideTiming(i, info);
    if (info.Start <= ms && ms <= info.End) return i;
  }
  return -1;
}

double TSlmSource::TransitionTime(int32_t slideIndex) {
  SLM_ASSERT(SlideCount > 0, "Assertion failure");
  if (RepeatMode != 0 && slideIndex >= SlideCount) return 0;
  return Effects->SlideTransitionTime(slideIndex % SlideCount);
}

TIniSection* TSlmSource::SlideSection(int32_t slideIndex) { return GetSlideSection(Document, slideIndex); }

// The source's own generator, not the shared one: a show opened with one seed repeats its choices.
void TSlmSource::ShuffleOrder() { ShuffleIndexes(Order.data(), static_cast<int32_t>(Order.size()), mRandom); }

TSlmEffect* TSlmSource::RandomDefaultEffect(int32_t slideIndex) {
  const int32_t n = static_cast<int32_t>(DefaultEffects.size());
  if (n == 0) return nullptr;
  int32_t k;
  if (Deterministic) {
    k = slideIndex % n;
  } else {
    k = PickCounter % n;
    ++PickCounter;
    // A reshuffle happens at the start of each round, before the pick is read from Order. With 3
    // effects, picks 0, 1 and 2 therefore use each effect once; the same effect can still come
    // twice in a row across two rounds.
    if (k == 0) ShuffleOrder();
  }
  TSlmEffect* chosen = DefaultEffects[static_cast<size_t>(Order[static_cast<size_t>(k)])].Get();
  SLM_ASSERT(chosen->VariantCount > 0, "Assertion failure");
  const int32_t count = chosen->VariantCount;
  int32_t v;
  if (Deterministic) {
    v = slideIndex % count;
    // Moves to the next variant when its parity differs from the slide's. With 5 variants, slide 6
    // starts at 1 and moves to 2; slide 9 starts at 4 and wraps to 0.
    if ((slideIndex & 1) != (v & 1)) v = v + 1 < count ? v + 1 : 0;
  } else {
    v = RandomBelow(mRandom, count);
    // Parity flips after each pick, so successive picks aim at even and odd variants in turn. The
    // wrap to 0 can break this at the end of the range.
    if ((v & 1) != static_cast<int32_t>(Parity)) v = v + 1 < count ? v + 1 : 0;
    Parity = !Parity;
  }
  // The entry in DefaultEffects is reused by later picks, so the reduction to one variant is done
  // on a copy, which the caller owns.
  TSlmEffect* result = CloneSlmEffect(chosen);
  KeepOnlyVariant(result, v);
  return result;
}

TSlmEffect* TSlmSource::GetTransition(int32_t slideIndex, double& timeMs, double& smoothLine) {
  SLM_ASSERT(SlideCount > 0, "Assertion failure");
  if (slideIndex >= SlideCount) slideIndex %= SlideCount;
  TSlideEffectRef ref;
  timeMs = 0;
  smoothLine = 0;
  if (!Effects->SlideEffect(slideIndex, ref)) return nullptr;
  timeMs = ref.Time;
  smoothLine = ref.SmoothLine;
  const std::u16string name = LowerCaseW(ref.Name);
  TRef<TSlmEffect> effect;
  // Both names draw from the default effects and take the smooth line from the chosen descriptor.
  // "default" also takes the project's default time, while "defowntime" keeps the time of the
  // slide's own reference.
  if (name == u"default" || name == u"defowntime") {
    effect = TRef<TSlmEffect>::Adopt(RandomDefaultEffect(slideIndex));
    if (name == u"default") timeMs = DefaultTime;
    smoothLine = effect ? effect->SmoothLine : 0;
  } else if (name != u"quick") {
    effect = TRef<TSlmEffect>::Adopt(Effects->MakeSlideDescriptor(slideIndex, EffectFamilyOfName(name)));
  }
  if (!effect) {
    timeMs = 0;
    return nullptr;
  }
  if (effect->Family == kFamilyMosaic) {
    effect->IntParams.resize(4, 0);
    // The resize guarantees that entry 3 exists. A deterministic show derives its value from the
    // slide, so repeated calls give the same result.
    effect->IntParams[3] = Deterministic ? slideIndex : Random24(mRandom);
  }
  // On this return the reference releases the descriptor; Detach below gives it to the caller
  // instead.
  if (timeMs == 0) return nullptr;
  return effect.Detach();
}

bool TSlmSource::EndAction(int32_t slideIndex, double& loopMs) {
  loopMs = 0;
  if (SlideCount == 0) return false;
  const int32_t slide = slideIndex % SlideCount;
  TIniSection* section = SlideSection(slide);
  const std::u16string action = LowerCaseW(section ? section->ReadString(u"Pers_EndAction", u"") : u"");
  // An explicit "timer" wins over the show-wide manual option, which applies only when the action
  // is missing or unknown.
  if (action == u"timer") return false;
  if (action == u"loop") {
    const TSlideInfo& info = Infos[static_cast<size_t>(slide)];
    // A slide from 5000 to 9000 with a TransitionIn of 1500 loops over 2500 ms.
    loopMs = info.End - info.Start - info.TransitionIn;
    return true;
  }
  if (action == u"pause") return true;
  return MainSection->ReadBool(u"opt_manualshow", false);
}

bool TSlmSource::StartApplication(int32_t slideIndex, std::u16string& fileName) {
  fileName.clear();
  if (SlideCount == 0) return false;
  TIniSection* section = SlideSection(slideIndex % SlideCount);
  if (section == nullptr || !section->ReadBool(u"Pers_RunApp", false)) return false;
  fileName = section->ReadString(u"RunAppFN", u"");
  return !fileName.empty();
}

// --- variants -----------------------------------------------------------------------------------

void KeepOnlyVariant(TSlmEffect* effect, int32_t variant) {
  std::vector<bool>& flags = effect->Flags;
  const int32_t groupSize = SecondGroupSize(effect->Family);
  // A flag list too short for both groups is handled as a single group below, which keeps the
  // indexing in range.
  if (groupSize > 0 && static_cast<int32_t>(flags.size()) >= 2 + groupSize) {
    // Variants are the (action, direction) pairs of set flags, actions first.
    int32_t chosenAction = -1, chosenDirection = -1, n = 0;
    // With actions 0 and 1 and directions 2 and 4 set, the variants are (0,2), (0,4), (1,2) and
    // (1,4). Variant 2 leaves only flags 1 and 2 set.
    for (int32_t a = 0; a < 2 && chosenAction < 0; ++a) {
      if (!flags[static_cast<size_t>(a)]) continue;
      for (int32_t d = 2; d < 2 + groupSize; ++d)
        if (flags[static_cast<size_t>(d)] && n++ == variant) {
          chosenAction = a;
          chosenDirection = d;
          break;
        }
    }
    // The directions are cleared before the actions are examined, so the second loop needs this
    // copy to know what was set.
    const std::vector<bool> original = flags;
    for (int32_t d = 2; d < 2 + groupSize; ++d) flags[static_cast<size_t>(d)] = false;
    for (int32_t a = 0; a < 2; ++a) {
      if (!original[static_cast<size_t>(a)]) {
        // A half without its action keeps the directions it started with.
        for (int32_t d = 2; d < 2 + groupSize; ++d)
          if (original[static_cast<size_t>(d)]) flags[static_cast<size_t>(d)] = true;
      } else if (a == chosenAction) {
        flags[static_cast<size_t>(chosenDirection)] = true;
      } else {
        flags[static_cast<size_t>(a)] = false;
      }
    }
  } else {
    // Flip counts only its four directions; the other families every flag.
    const size_t counted = effect->Family == 10 ? std::min<size_t>(4, flags.size()) : flags.size();
    int32_t n = 0;
    // The count advances only on set flags: 1,0,1,1 with variant 1 keeps the flag at index 2. For
    // family 10, flags after the fourth stay as they were.
    for (size_t i = 0; i < counted; ++i)
      if (flags[i]) flags[i] = n++ == variant;
  }
  effect->VariantCount = 1;
}

}  // namespace slm
