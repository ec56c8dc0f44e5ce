/*
 * Makes the pictures that slides ask for by name and holds what their objects share while loading
 * and drawing. The constructor registers the host as a picture provider for the accessor's source;
 * a requested name then reaches ResolveResourceKey, whose prefix tests pick the maker. Makers load
 * their own inputs through the same accessor and stop early when IsLoadCancelled says so. Video
 * goes through TExtractorWrapper objects shared by key, which may outlive the host, so Dispose
 * detaches them before it frees the rest.
 */
#include "slide/generated/kvSlmSlideHost.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/geometry/SysBitmapResize.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/text/kvTextProducer2.h"
#include "media/video/kvVideoSource.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/MaskGenerator.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"

namespace slm {

// Copied into a host when it is made; a later change reaches only hosts made afterwards.
double DefaultDetailScale = 1.0;

namespace {

// The longest show key taken (a GUID text is 38 units).
constexpr uint32_t kMaxShowKey = 256;

TImage* HostProvider(void* data, TFileSource*, const std::u16string& name) {
  return static_cast<TSlmSlideHost*>(data)->ResolveResourceKey(name);
}

// Caps its own copies of the sizes, so callers must ask the bitmap how large it became.
TSysBitmap* NewBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  CapGeneratedSize(width, height);
  return CreateDirectSysBitmap(width, height, format);
}

}  // namespace

// The eye sits over the centre at a distance of one height: 1920 x 1080 gives 960, 540, -1080.
// Pick and EffectResource are left unset, so flat hits are refused and effect resources give no
// picture.
TSlmHostCallbacks StandaloneHostCallbacks(int32_t width, int32_t height) {
  TSlmHostCallbacks callbacks;
  callbacks.EffectBufferSize = [width, height](TPoint& size) { size = TPoint{width, height}; };
  callbacks.Camera = [width, height](TVec3& eye) {
    eye = TVec3{width / 2.0f, height / 2.0f, -static_cast<float>(height)};
  };
  callbacks.Section = [](const std::u16string&) -> TIniList* { return nullptr; };
  return callbacks;
}

// The stream holds a length in 16-bit units and then the units. The key is set only after the
// whole text is read, so a failure leaves the caller's value alone.
bool ReadShowKey(TFileAccessor* accessor, std::u16string& key) {
  auto stream = TRef<TStream>::Adopt(accessor ? accessor->OpenStream(u"ExeGUID") : nullptr);
  if (!stream) return false;
  try {
    stream->SetPosition(0);
    const uint32_t length = stream->ReadCardinal();
    // Checked before the text is allocated, and in 64 bits so that the doubling cannot overflow;
    // 38 units need 76 bytes.
    if (length > kMaxShowKey || int64_t(length) * 2 > stream->GetRemaining()) return false;
    std::u16string text(length, u'\0');
    for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(stream->ReadWord());
    key = text;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TSlmSlideHost::TSlmSlideHost(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& themeFolder,
                             TSlmHostCallbacks callbacks)
    : Accessor(accessor), OwnsAccessor(ownsAccessor), ThemeFolder(themeFolder), mCallbacks(std::move(callbacks)) {
  SLM_ASSERT(accessor != nullptr && mCallbacks.EffectBufferSize && mCallbacks.Camera && mCallbacks.Section,
             "Assertion failure");
  DetailScale = DefaultDetailScale;
  // The generators keep this check, which points back to the host, so they must not be used after
  // it is gone.
  auto stop = [this] { return IsLoadCancelled(); };
  mButtonProducers = New<TButtonProducerHost>([this](const std::u16string& name) { return LoadThemeImage(name); }, stop);
  TextProducer = New<TTextProducer>();
  TextProducer->OnProgress = [this](TTextProducer*, bool& s) { s = IsLoadCancelled(); };
  mMaskGenerator = New<TMaskGenerator>(stop);
  // Registered once the producers exist, since requests can then reach ResolveResourceKey.
  mProviderHandle = AddPictureProvider(accessor->Source(), HostProvider, this);
  std::u16string key;
  if (ReadShowKey(accessor, key)) {
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    FontCache()->SetKey(key);
  }
}

void TSlmSlideHost::Dispose() {
  // From here IsLoadCancelled answers true, so work that polls a stop check gives up.
  mDisposing = true;
  std::vector<TExtractorWrapper*> wrappers;
  {
    // The list is emptied under the lock but the wrappers are detached after it, because Detach
    // waits for a decoder to end.
    std::lock_guard<std::mutex> lock(mExtractorLock);
    wrappers.swap(mExtractorWrappers);
  }
  // Objects may still hold them; they keep their frames but lose the decoder with the host.
  for (TExtractorWrapper* w : wrappers) w->Detach();
  if (AsyncProducer != nullptr) {
    StopTextProducer(AsyncProducer);
    FreeAndNil(AsyncProducer);
  }
  // The provider goes before the producers its requests use, and those go before the accessor.
  FreeAndNil(mProviderHandle);
  FreeAndNil(mButtonProducers);
  FreeAndNil(TextProducer);
  FreeAndNil(MaskPlaceholder);
  FreeAndNil(mMaskGenerator);
  FreeAndNil(DisplayProfile);
  if (OwnsAccessor) FreeAndNil(Accessor);
  Accessor = nullptr;
  TRefObject::Dispose();
}

void TSlmSlideHost::StartAsyncProducer() {
  if (AsyncProducer == nullptr) AsyncProducer = New<TAsynTextProducer>(Accessor);
}

// No separator is added, so ThemeFolder must end with its own.
TImage* TSlmSlideHost::LoadThemeImage(const std::u16string& name) { return Accessor->LoadImage(ThemeFolder + name); }

TButtonProducer* TSlmSlideHost::GetButtonProducer(const std::u16string& theme) {
  return mButtonProducers->GetProducer(theme);
}

bool TSlmSlideHost::LoadButtonTheme(const std::u16string& theme) {
  if (!IsPlainFileName(theme)) return false;
  auto stream = TRef<TStream>::Adopt(Accessor->OpenStream(ThemeFolder + theme + u"\\btn.ini"));
  if (!stream) return false;
  return GetButtonProducer(theme)->LoadTheme(stream.Get(), theme);
}

void TSlmSlideHost::GetEffectBufferSize(TPoint& size) { mCallbacks.EffectBufferSize(size); }
void TSlmSlideHost::GetEye(TVec3& eye) { mCallbacks.Camera(eye); }
TIniList* TSlmSlideHost::GetSection(const std::u16string& name) { return mCallbacks.Section(name); }
bool TSlmSlideHost::AllowsFlatHit(TSlmObject* object) { return mCallbacks.Pick && mCallbacks.Pick(object); }

// Objects with the same key share one wrapper and so one decoder. The list holds no reference: the
// caller gets one either way, and the wrapper takes itself off the list in Dispose.
TExtractorWrapper* TSlmSlideHost::AcquireExtractor(const std::u16string& key) {
  std::lock_guard<std::mutex> lock(mExtractorLock);
  for (TExtractorWrapper* w : mExtractorWrappers)
    if (w->Key == key) {
      w->AddRef();
      return w;
    }
  auto* wrapper = New<TExtractorWrapper>(this, key);
  mExtractorWrappers.push_back(wrapper);
  return wrapper;
}

int32_t TSlmSlideHost::ExtractorCount() {
  std::lock_guard<std::mutex> lock(mExtractorLock);
  return static_cast<int32_t>(mExtractorWrappers.size());
}

TExtractorWrapper::TExtractorWrapper(TSlmSlideHost* host, const std::u16string& key) : Host(host), Key(key) {
  // Splits at the first colon only, so "1:C:\clip.avi" gives "C:\clip.avi"; a key without a colon
  // gives an empty name.
  const size_t colon = key.find(u':');
  FileName = colon == std::u16string::npos ? std::u16string() : key.substr(colon + 1);
}

void TExtractorWrapper::Dispose() {
  std::vector<TRefObject*> clips;
  clips.swap(Clips);
  for (TRefObject* clip : clips) clip->Free();
  StopExtractor();
  if (Host != nullptr) {
    std::lock_guard<std::mutex> lock(Host->mExtractorLock);
    auto& list = Host->mExtractorWrappers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Host = nullptr;
  }
  TRefObject::Dispose();
}

// Called while the host still exists. Clearing Host keeps the wrapper's later Dispose from locking
// a mutex that is gone.
void TExtractorWrapper::Detach() {
  StopExtractor();
  Host = nullptr;
}

// The order matters: give back the held frame, ask the extractor to stop, wait for it, then free
// it. Source was handed to the extractor, so its pointer is only cleared. Resetting the flags lets
// the next clip get its textures and its first seek.
void TExtractorWrapper::StopExtractor() {
  if (Extractor == nullptr) return;
  if (UseCount > 0) Extractor->ReturnFrame(Current);
  UseCount = 0;
  Current = TExtractorEntry{};
  Extractor->StopExtractor();
  Extractor->WaitFor();
  FreeAndNil(Extractor);
  Source = nullptr;
  TexturesReady = false;
  Seeked = false;
}

// LoadError tells how far loading came: 2 until a stream is open, 1 until it yields a frame
// source, 0 with an extractor made. ClipFile is set before loading, so a failed name is not tried
// again when it is set twice in a row.
void TExtractorWrapper::SetClip(const std::u16string& fileName) {
  if (fileName == ClipFile) return;
  ClipFile = fileName;
  StopExtractor();
  LoadError = 2;
  if (Host == nullptr || Host->Accessor == nullptr) return;
  std::u16string resolved = fileName;
  Host->Accessor->ResolveFileName(resolved);
  TStream* stream = IsPlainFile ? Host->Accessor->OpenFileStream(resolved) : Host->Accessor->OpenStream(resolved);
  if (stream == nullptr) return;
  LoadError = 1;
  TFrameSource* source = nullptr;
  try {
    source = CreateFrameSource(stream, true, resolved);
  } catch (const Exception&) {
    source = nullptr;  // a damaged clip shows the unreadable picture
  }
  if (source == nullptr) return;
  Source = source;
  Extractor = New<TSlmVideoExtractor>(source, true);
  LoadError = 0;
}

// In milliseconds: 250 frames at 25 per second give 10000. No source, or a rate not above 0, gives
// 0.
double TExtractorWrapper::GetDuration() const {
  if (Source == nullptr || !(Source->Params().FrameRate > 0)) return 0;
  return Source->Params().FrameCount / Source->Params().FrameRate * 1000.0;
}

void TExtractorWrapper::GetFrameWindow(int32_t frame, double& startMs, double& endMs) const {
  startMs = endMs = 0;
  if (Extractor != nullptr) Extractor->FrameTimeRange(frame, startMs, endMs);
}

// The first user takes a frame and later ones share it, whatever time they ask for, until the last
// ReleaseFrame. A true result needs one ReleaseFrame, a false one none.
bool TExtractorWrapper::AcquireFrame(TExtractorEntry& record, double wantedMs, double showMs) {
  SLM_ASSERT(Extractor != nullptr, "Assertion failure");
  if (UseCount == 0) {
    Extractor->TakeFrame(Current, wantedMs, 0);
    if (Current.Image != nullptr && Current.Held < 0) {
      // Nothing decoded into that buffer yet: decode the show time and take again.
      Extractor->ReturnFrame(Current);
      Extractor->RequestFrame(true, showMs);
      Extractor->TakeFrame(Current, wantedMs, 0);
    }
    // Still nothing decoded: the buffer goes back and UseCount stays 0, so the next call starts
    // afresh.
    if (Current.Image == nullptr || Current.Held < 0) {
      if (Current.Image != nullptr) Extractor->ReturnFrame(Current);
      record = TExtractorEntry{};
      return false;
    }
  }
  ++UseCount;
  record = Current;
  return true;
}

void TExtractorWrapper::ReleaseFrame() {
  SLM_ASSERT(Extractor != nullptr && UseCount > 0, "Assertion failure");
  if (--UseCount == 0) Extractor->ReturnFrame(Current);
}

void TExtractorWrapper::Seek(bool force, double ms) {
  // An unforced seek works once per loaded clip, so objects sharing it do not restart one another.
  if (Extractor == nullptr || (Seeked && !force)) return;
  Extractor->RequestFrame(force, ms);
  Seeked = true;
}

bool TExtractorWrapper::PrepareTextures(TDeviceDrawer* drawer) {
  if (TexturesReady || Extractor == nullptr || drawer == nullptr) return TexturesReady;
  // Source is set and cleared together with Extractor, so the test above covers it too.
  const TVideoParams& params = Source->Params();
  for (int i = 0; i < 2; ++i) {
    TYUVImage* image = drawer->CreateYUVImage(params.Width, params.Height, params.RGBAFrames != 0);
    if (image == nullptr) return false;
    Extractor->AddImage(image);
    image->Free();
  }
  TexturesReady = true;
  return true;
}

// The load callback cancels by returning false; a host being disposed cancels without asking it.
bool TSlmSlideHost::IsLoadCancelled() { return mDisposing || !CallLoadCallBack(this, 0); }

// A name with none of these prefixes gives null. No prefix here begins another, so the order of
// the tests is free.
TImage* TSlmSlideHost::ResolveResourceKey(const std::u16string& key) {
  if (HasNamePrefix(key, u"Button: ")) {
    TButtonNameParams p;
    ParseButtonName(key, p);
    if (!IsPlainFileName(p.Theme)) return nullptr;
    TButtonProducer* producer = GetButtonProducer(p.Theme);
    if (!producer->Loaded && !LoadButtonTheme(p.Theme)) return nullptr;
    return producer->MakeButton(p.State, p.Width, p.Hue, p.Saturation, p.Lightness);
  }
  if (HasNamePrefix(key, u"Shadow: ")) {
    TShadowParams params;
    ParseShadowName(key, params);
    auto generator = MakeRef<TShadowGenerator>([this] { return IsLoadCancelled(); });
    return generator->Make(params, Accessor);
  }
  if (HasNamePrefix(key, u"Text: ")) {
    auto store = TRef<TTextBitmapStore>::Adopt(
        TTextBitmapStore::Create(key, Accessor, [this] { return IsLoadCancelled(); }, FormatA8R8G8B8));
    return New<TImage>(store.Get());
  }
  if (HasNamePrefix(key, u"Mask: ")) return MakeMask(key);
  if (HasNamePrefix(key, u"PresetedMask:")) {
    TPresetMaskParams params;
    ParsePresetMaskName(key, params);
    return mMaskGenerator->Make(params);
  }
  if (HasNamePrefix(key, u"SlideEffectBuffer")) {
    TPoint size;
    GetEffectBufferSize(size);
    auto bitmap = TRef<TSysBitmap>::Adopt(NewBitmap(size.X, size.Y, FormatR8G8B8));
    return ImageFromBitmap(bitmap.Detach(), true, u"zaglushka for slide-effect buffer");
  }
  if (HasNamePrefix(key, u"EffectResource")) return MakeEffectResource(key);
  if (HasNamePrefix(key, u"TextWithSize:")) return MakeTextWithSize(key);
  return nullptr;
}

TImage* TSlmSlideHost::MakeMask(const std::u16string& key) {
  auto picture = TRef<TImage>::Adopt(Accessor->LoadImage(key.substr(6)));
  if (!picture) return nullptr;
  TBitmap* level = picture->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class());
  if (level == nullptr) return nullptr;
  // A copy, because the level belongs to the loaded picture and the mask step below changes
  // pixels.
  auto copy = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(level->Width(), level->Height(), FormatA8R8G8B8));
  copy->CopyFrom(level);
  // Real transparency is kept as the mask; a picture with none goes through MakeBrightnessMask
  // instead.
  if (!picture->PixelFormat()->HasAlpha() || IsBitmapOpaque(copy.Get())) MakeBrightnessMask(copy.Get());
  return ImageFromBitmap(copy.Detach(), true, key);
}

TImage* TSlmSlideHost::MakeEffectResource(const std::u16string& key) {
  // The whole number after the prefix ("EffectResource12, 1920, 1080" is resource 12).
  size_t end = 14;
  int64_t number = 0;
  // Stops taking digits once the number reaches 1000000, so it is at most 9999999 and fits the
  // int32_t below.
  while (end < key.size() && key[end] >= u'0' && key[end] <= u'9' && number < 1000000) {
    number = number * 10 + (key[end] - u'0');
    ++end;
  }
  if (end == 14 || !mCallbacks.EffectResource) return nullptr;
  auto resource = TRef<TImage>::Adopt(mCallbacks.EffectResource(static_cast<int32_t>(number)));
  if (!resource) return nullptr;
  auto* source = dynamic_cast<TSysBitmap*>(resource->Store()->GetMipLevel(0, FormatR8G8B8, TSysBitmap::Class()));
  if (source == nullptr) return nullptr;
  // The sizes in the key are not read; ScreenWidth and ScreenHeight decide, after the cap.
  auto target = TRef<TSysBitmap>::Adopt(NewBitmap(ScreenWidth, ScreenHeight, FormatR8G8B8));
  StretchBitmap24Bilinear(target.Get(), source, TRect{0, 0, target->Width(), target->Height()},
                          TRect{0, 0, source->Width(), source->Height()});
  return ImageFromBitmap(target.Detach(), true, u"effect resource");
}

// Draws a grey panel with a lighter border and the text in its middle. Without text lines or a
// vectorizer the panel stays empty.
TImage* TSlmSlideHost::MakeTextWithSize(const std::u16string& key) {
  int32_t w = 0, h = 0;
  std::u16string text;
  ParseTextWithSizeName(key, w, h, text);
  if (w <= 0 || h <= 0) return nullptr;
  CapGeneratedSize(w, h);
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(w, h, FormatR8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, RGBAToColor32(170, 170, 170, 255));
  // 2 percent of the height: 200 gives a border of 4, and 20 rounds to none.
  const int32_t inset = static_cast<int32_t>(std::nearbyint(h * 0.02));
  bitmap->FillRect(TRect{inset, inset, w - inset, h - inset}, RGBAToColor32(100, 100, 100, 255));
  TTextLines lines;
  SplitQuotedLines(text, lines);
  if (!lines.empty() && HaveVectorizer()) {
    auto producer = MakeRef<TTextProducer>();
    producer->SetText(CreateSimpleVectorText(DefaultFontParams(), lines), true);
    const TFloatPoint measured = MeasureVectorText(producer->Text(), 0, 1);
    if (measured.X > 0 && measured.Y > 0) {
      // Fits the text into 90 percent of the width and 20 percent of the height. For 400 x 200
      // that is 360 x 40: text of 100 x 10 is limited by the width and scaled by 3.6, text of 100
      // x 20 by the height and scaled by 2.
      const double s = measured.X / measured.Y >= 0.9 * w / (0.2 * h) ? 0.9 * w / measured.X : 0.2 * h / measured.Y;
      auto picture = TRef<TImage>::Adopt(producer->ProduceEx(RGBAToColor32(170, 170, 170, 255),
                                                             RGBAToColor32(100, 100, 100, 255), s, false, false,
                                                             TFloatPoint{0, 0}, u"Text Zaglushka"));
      if (picture) {
        TBitmap* rendered = picture->Store()->GetMipLevel(0, FormatR8G8B8, TSysBitmap::Class());
        const int32_t x = (w - rendered->Width()) / 2, y = (h - rendered->Height()) / 2;
        bitmap->CopyRect(TRect{x, y, x + rendered->Width(), y + rendered->Height()}, rendered, TPoint{0, 0});
      }
    }
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"Sized Text Zaglushka");
}

}  // namespace slm
