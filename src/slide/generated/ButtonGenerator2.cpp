/*
 * Composes button faces from the nine part pictures of a theme. TButtonProducerHost hands out one
 * producer per theme name; LoadTheme fills that producer's part rectangles and theme size from the
 * ini text, and MakeButton then copies the parts into a new bitmap, shifts its colours and returns
 * it under a "Button: " name. Part pictures reach MakeButton through FetchPart, which shares them
 * between producers in one locked cache. LoadTheme has to succeed before MakeButton gives a face;
 * until then, or when a part cannot be used, the result is a picture of a message.
 */
#include "slide/generated/ButtonGenerator2.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/filters/kvSlmObjectFilters.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {

namespace {

const char16_t* const kStateSections[kButtonStateCount] = {u"NormalState", u"HoverState", u"ClickState"};
// The order must match TButtonPart, because LoadTheme uses the same index for the key and for the
// slot in Parts.
const char16_t* const kPartKeys[kPartCount] = {u"LeftTop", u"Top",        u"RightTop", u"Right", u"RightBottom",
                                              u"Bottom",  u"LeftBottom", u"Left",     u"Center"};

// The process-wide part cache: part file name -> picture (one reference each).
struct TPartCache {
  // Guards Pictures; it is not held while a loader runs.
  std::mutex Lock;
  std::unordered_map<std::u16string, TImage*> Pictures;
};

TPartCache& PartCache() {
  // Never deleted, so the cache still exists for calls made while static objects are being
  // destroyed at exit.
  static TPartCache* cache = new TPartCache;
  return *cache;
}

// The part's picture from the cache, or through the loader (then kept); the caller holds it.
TImage* FetchPart(const std::u16string& name, const TButtonPartLoader& loader) {
  TPartCache& cache = PartCache();
  {
    std::lock_guard<std::mutex> lock(cache.Lock);
    auto it = cache.Pictures.find(name);
    if (it != cache.Pictures.end()) {
      // The caller's reference is added while the lock is held; otherwise ClearButtonPartCache
      // could free the picture between the lookup and the AddRef.
      it->second->AddRef();
      return it->second;
    }
  }
  if (!loader) return nullptr;
  // Loading happens outside the lock, so a slow load does not hold up other threads. Two threads
  // may therefore load the same part; emplace below lets the first one win.
  TImage* picture = loader(name);
  // A failed load is not remembered, so the next request for this part asks the loader again.
  if (picture == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(cache.Lock);
  auto [it, added] = cache.Pictures.emplace(name, picture);
  if (!added) {
    // Another thread loaded it meanwhile: keep the first.
    picture->Free();
    picture = it->second;
  }
  // The loader's reference stays with the cache; this one is for the caller.
  picture->AddRef();
  return picture;
}

// Copies a w x h block from (sx, sy) of the source to (tx, ty) of the target, clipped to both.
void CopyBlock(TDirectBitmap* target, TSysBitmap* source, int32_t tx, int32_t ty, int32_t sx, int32_t sy, int32_t w,
               int32_t h) {
  // A negative start shortens the block and moves the other side by the same amount, so the
  // remaining pixels keep their place: sx = -2, tx = 10, w = 5 becomes sx = 0, tx = 12, w = 3. The
  // target steps below can only raise sx and sy, so they do not undo these two.
  if (sx < 0) { w += sx; tx -= sx; sx = 0; }
  if (sy < 0) { h += sy; ty -= sy; sy = 0; }
  if (tx < 0) { w += tx; sx -= tx; tx = 0; }
  if (ty < 0) { h += ty; sy -= ty; ty = 0; }
  w = std::min({w, source->Width() - sx, target->Width() - tx});
  h = std::min({h, source->Height() - sy, target->Height() - ty});
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* from = source->ScanLine32(sy + y) + sx;
    std::copy(from, from + w, target->Row32(ty + y) + tx);
  }
}

// Reads "file,left,top,right,bottom"; a number that is missing counts as 0. With left 10 and right
// 4, right becomes 10 and the part has width 0.
TBtnIniString ParsePart(const std::u16string& value) {
  TCommaList fields;
  fields.SplitWide(value, ',');
  TBtnIniString part;
  part.Picture = fields.GetWide(0);
  part.Left = fields.GetInt(1, 0);
  part.Top = fields.GetInt(2, 0);
  part.Right = fields.GetInt(3, 0);
  part.Bottom = fields.GetInt(4, 0);
  // A rectangle turned inside out composes nothing.
  part.Right = std::max(part.Right, part.Left);
  part.Bottom = std::max(part.Bottom, part.Top);
  return part;
}

}  // namespace

void BuildButtonName(const TButtonNameParams& p, std::u16string& name) {
  name = std::u16string(kButtonNamePrefix) + p.Theme + u":" + IntToStrW(p.State) + u":" + IntToStrW(p.Width) + u":" +
         IntToStrW(p.Hue) + u":" + IntToStrW(p.Saturation) + u":" + IntToStrW(p.Lightness);
}

void ParseButtonName(const std::u16string& name, TButtonNameParams& p) {
  // The 8 is the length of "Button: " and the 6 the number of fields BuildButtonName writes, so
  // both must change together with the name format.
  const std::vector<std::u16string> f = SplitNameFields(name, 8, 6);
  auto number = [&](size_t i) {
    int32_t n = 0;
    return i < f.size() && ParseNameInt(f[i], n) ? n : 0;
  };
  p.Theme = f.empty() ? std::u16string() : f[0];
  p.State = number(1);
  p.Width = number(2);
  p.Hue = number(3);
  p.Saturation = number(4);
  p.Lightness = number(5);
}

// --- the producer --------------------------------------------------------------------------------

TButtonProducer::TButtonProducer() : mTextProducer(New<TTextProducer>()) {}

void TButtonProducer::Dispose() {
  FreeAndNil(mTextProducer);
  TRefObject::Dispose();
}

bool TButtonProducer::LoadTheme(TStream* stream, const std::u16string& theme) {
  auto ini = MakeRef<TIniFile>();
  // Fails before any field is assigned, so a failed load leaves the producer as it was.
  if (stream == nullptr || !ini->LoadFromStream(stream)) return false;
  Theme = theme;
  for (int32_t s = 0; s < kButtonStateCount; ++s)
    for (int32_t p = 0; p < kPartCount; ++p)
      Parts[s * kPartCount + p] = ParsePart(ini->ReadString(kStateSections[s], kPartKeys[p], std::u16string()));
  TIniSection* text = ini->FindSection(u"TextParams");
  ColorToRGBBytes(IniItemToColor(text ? text->FindKey(u"Color") : nullptr, 0xFF000000u), TextColor);
  BtnOffset = static_cast<float>(ini->ReadFloat(u"TextParams", u"BtnOffset", 0));
  BtnMinWidth = static_cast<float>(ini->ReadFloat(u"TextParams", u"BtnMinWidth", 0));
  Filtering = static_cast<uint8_t>(ValueIndex(text ? text->FindKey(u"Filtering") : nullptr,
                                              {u"Nearest", u"Bilinear", u"Default"}, true, 2));
  // Parts without a state offset are those of the normal state: its right and bottom edges set the
  // size that the part pictures of all three states must have.
  ThemeWidth = Parts[kPartRight].Right;
  ThemeHeight = Parts[kPartBottom].Bottom;
  Loaded = true;
  return true;
}

TImage* TButtonProducer::MakeMessagePicture(const std::u16string& text) {
  if (HaveVectorizer()) {
    mTextProducer->SetText(CreateSimpleVectorText(DefaultFontParams(), {text}), true);
    if (TImage* picture = mTextProducer->ProduceEx(RGBAToColor32(255, 255, 0, 255), RGBAToColor32(0, 0, 255, 255), 1,
                                                   false, false, TFloatPoint{0, 0}, text))
      return picture;
  }
  // Reached without a vectorizer or when the text producer returns nothing: a plain blue 64 x 16
  // picture that still carries the message as its name.
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(64, 16, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, 64, 16}, RGBAToColor32(0, 0, 255, 255));
  return ImageFromBitmap(bitmap.Detach(), true, text);
}

TImage* TButtonProducer::MakeButton(int32_t state, int32_t width, int32_t hue, int32_t saturation, int32_t lightness) {
  state = std::clamp(state, 0, kButtonStateCount - 1);
  if (!Loaded || ThemeHeight <= 0 || ThemeWidth <= 0) return MakeMessagePicture(u"FileOpenError");
  int32_t w = std::max(1, width), h = ThemeHeight;
  CapGeneratedSize(w, h);
  // Faces are not scaled in height, so a theme too tall for the size cap gets the message instead
  // of a cut face.
  if (h != ThemeHeight) return MakeMessagePicture(u"FileOpenError");
  const TBtnIniString* parts = &Parts[state * kPartCount];
  auto face = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  // L to R and T to B bound the stretch between the fixed edges. With a left part ending at 10, a
  // right part 10 wide and a face of 100, columns 10 to 89 are filled by repetition. On a face of
  // 15, R is 5, so nothing is repeated and the right parts overwrite some of the left ones.
  const int32_t L = parts[kPartLeft].Right, T = parts[kPartTop].Bottom;
  const int32_t R = w - parts[kPartRight].Width(), B = h - parts[kPartBottom].Height();

  // Copies replace pixels without blending, so where parts overlap the later one wins: the centre
  // goes first, then the edges, and the corners last.
  static const int32_t kOrder[kPartCount] = {kPartCenter, kPartTop,      kPartBottom,     kPartLeft,      kPartRight,
                                             kPartLeftTop, kPartRightTop, kPartRightBottom, kPartLeftBottom};
  for (int32_t index : kOrder) {
    const TBtnIniString& part = parts[index];
    // The theme is part of the cache key, so files of the same name in two themes stay apart.
    const std::u16string file = Theme + u"\\" + part.Picture;
    auto picture = TRef<TImage>::Adopt(FetchPart(file, PartLoader));
    TSysBitmap* source = nullptr;
    // Part rectangles are positions on a canvas of the whole theme's size, so a picture of another
    // size would not fit them.
    if (picture && picture->Width() == ThemeWidth && picture->Height() == ThemeHeight)
      source = dynamic_cast<TSysBitmap*>(picture->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class()));
    if (source == nullptr) return MakeMessagePicture(u"Incorrect Image: " + part.Picture);
    bool stop = false;
    auto columns = [&](int32_t targetRow, int32_t sourceColumn, int32_t sourceRow, int32_t rows) {
      for (int32_t x = L; x < R && !stop; ++x) {
        // Repeats the single source column at sourceColumn; the stop check comes after the copy,
        // so each widened part with room between L and R gets at least one column.
        CopyBlock(face.Get(), source, x, targetRow, sourceColumn, sourceRow, 1, rows);
        stop = Stop && Stop();
      }
    };
    switch (index) {
      // The source row is T as well, because face and theme have the same height and rows are
      // copied one to one.
      case kPartCenter: columns(T, part.Left, T, B - T); break;
      case kPartTop: columns(part.Top, part.Left, part.Top, part.Height()); break;
      case kPartBottom: columns(B, part.Left, part.Top, part.Height()); break;
      case kPartLeft: CopyBlock(face.Get(), source, part.Left, T, part.Left, T, part.Width(), B - T); break;
      // Parts on the right are read at their theme position but placed from R, which moves with
      // the face width.
      case kPartRight: CopyBlock(face.Get(), source, R, T, part.Left, T, part.Width(), B - T); break;
      case kPartLeftTop: CopyBlock(face.Get(), source, part.Left, part.Top, part.Left, part.Top, part.Width(), part.Height()); break;
      case kPartRightTop: CopyBlock(face.Get(), source, R, part.Top, part.Left, part.Top, part.Width(), part.Height()); break;
      case kPartRightBottom: CopyBlock(face.Get(), source, R, B, part.Left, part.Top, part.Width(), part.Height()); break;
      case kPartLeftBottom: CopyBlock(face.Get(), source, part.Left, B, part.Left, part.Top, part.Width(), part.Height()); break;
      default: break;
    }
  }
  AdjustBitmapHSL(face.Get(), TRect{0, 0, w, h}, nullptr, hue, saturation, lightness);
  std::u16string name;
  // The name keeps the requested width, not the one raised to 1 or capped, while the state is the
  // clamped one.
  BuildButtonName(TButtonNameParams{Theme, state, width, hue, saturation, lightness}, name);
  return ImageFromBitmap(face.Detach(), true, name);
}

// --- the host ------------------------------------------------------------------------------------

TButtonProducerHost::TButtonProducerHost(TButtonPartLoader loader, TStopCheck stop)
    : mLoader(std::move(loader)), mStop(std::move(stop)) {}

void TButtonProducerHost::Dispose() {
  for (TButtonProducer* p : mProducers) p->Free();
  mProducers.clear();
  TRefObject::Dispose();
}

TButtonProducer* TButtonProducerHost::GetProducer(const std::u16string& theme) {
  std::lock_guard<std::mutex> lock(mLock);
  // The returned pointer carries no extra reference; the host owns the producer until Dispose.
  for (auto it = mProducers.rbegin(); it != mProducers.rend(); ++it)
    if ((*it)->Theme == theme) return *it;
  TButtonProducer* producer = New<TButtonProducer>();
  // Set before any LoadTheme, so the next lookup finds this producer even while it is still
  // unloaded.
  producer->Theme = theme;
  producer->PartLoader = mLoader;
  producer->Stop = mStop;
  mProducers.push_back(producer);
  return producer;
}

void ClearButtonPartCache() {
  TPartCache& cache = PartCache();
  std::unordered_map<std::u16string, TImage*> pictures;
  {
    std::lock_guard<std::mutex> lock(cache.Lock);
    // The pictures are moved out under the lock and freed after it, so other threads wait only for
    // the swap. Pictures a caller still holds live on through that caller's reference.
    pictures.swap(cache.Pictures);
  }
  for (auto& [name, picture] : pictures) picture->Free();
}

int32_t ButtonPartCacheCount() {
  std::lock_guard<std::mutex> lock(PartCache().Lock);
  return static_cast<int32_t>(PartCache().Pictures.size());
}

}  // namespace slm
