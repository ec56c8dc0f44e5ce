#include "imaging/codecs/SysMusIcoLoader.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "imaging/pixels/SysBitmap.h"
#include "foundation/app/SysLock.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvTextProducer2.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kvHashUtils.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

TExtensionLabelRenderer ExtensionLabelRenderer = &RenderVectorTextLabel;

// --- the stored base icon -----------------------------------------------------------------------

namespace {

constexpr int32_t kIconSize = 256;
constexpr size_t kIconPngSize = 22610;

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Coverage of a pixel by a shape from the signed distance of its centre (negative inside).
double Coverage(double distance) { return Clamp01(0.5 - distance); }

double RoundedBox(double px, double py, double cx, double cy, double hx, double hy, double r) {
  const double qx = std::fabs(px - cx) - (hx - r), qy = std::fabs(py - cy) - (hy - r);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// An ellipse turned by the angle (radians), distance approximated in pixels.
double Ellipse(double px, double py, double cx, double cy, double a, double b, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = (px - cx) * c + (py - cy) * s, y = -(px - cx) * s + (py - cy) * c;
  return (std::sqrt((x / a) * (x / a) + (y / b) * (y / b)) - 1.0) * std::min(a, b);
}

// A segment with round ends of the given half width.
double Capsule(double px, double py, double ax, double ay, double bx, double by, double half) {
  const double dx = bx - ax, dy = by - ay;
  const double t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey) - half;
}

void AppendBE32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  AppendBE32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  AppendBE32(out, static_cast<uint32_t>(crc));
}

// A light card with a rounded outline and a blue pair of beamed notes in its upper part; the lower
// part stays plain for the extension label.
std::vector<uint8_t> DrawMusicIcon() {
  std::vector<uint8_t> rgba(size_t(kIconSize) * kIconSize * 4);
  for (int32_t y = 0; y < kIconSize; ++y) {
    for (int32_t x = 0; x < kIconSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double card = RoundedBox(px, py, 128, 128, 112, 118, 28);
      const double cardCover = Coverage(card);
      const double shade = 1.0 - 0.12 * (py / kIconSize);
      double r = 244 * shade, g = 246 * shade, b = 250 * shade;
      // A darker rim.
      const double rim = Coverage(std::fabs(card + 2.5) - 2.5);
      r += (150 - r) * rim;
      g += (160 - g) * rim;
      b += (178 - b) * rim;
      double note = Coverage(Ellipse(px, py, 92, 146, 25, 18, -0.35));
      note = std::max(note, Coverage(Ellipse(px, py, 170, 128, 25, 18, -0.35)));
      note = std::max(note, Coverage(RoundedBox(px, py, 113, 96, 5, 52, 2)));
      note = std::max(note, Coverage(RoundedBox(px, py, 191, 78, 5, 52, 2)));
      note = std::max(note, Coverage(Capsule(px, py, 113, 52, 191, 34, 11)));
      r += (44 - r) * note;
      g += (102 - g) * note;
      b += (186 - b) * note;
      uint8_t* p = &rgba[(size_t(y) * kIconSize + size_t(x)) * 4];
      p[0] = static_cast<uint8_t>(std::lround(r));
      p[1] = static_cast<uint8_t>(std::lround(g));
      p[2] = static_cast<uint8_t>(std::lround(b));
      p[3] = static_cast<uint8_t>(std::lround(255 * cardCover));
    }
  }
  return rgba;
}

std::string EncodeMusicIconPng() {
  const std::vector<uint8_t> rgba = DrawMusicIcon();
  // Every row with the Sub filter.
  std::string raw;
  const size_t stride = size_t(kIconSize) * 4;
  for (int32_t y = 0; y < kIconSize; ++y) {
    raw += '\1';
    const uint8_t* row = &rgba[size_t(y) * stride];
    for (size_t i = 0; i < stride; ++i) raw += static_cast<char>(i < 4 ? row[i] : uint8_t(row[i] - row[i - 4]));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  AppendBE32(header, kIconSize);
  AppendBE32(header, kIconSize);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  // A comment fills the file to its stored size.
  const size_t endSize = 12;
  const size_t textOverhead = 12 + 8;  // chunk frame and "Comment\0"
  if (png.size() + endSize + textOverhead <= kIconPngSize) {
    std::string text("Comment\0", 8);
    text.append(kIconPngSize - png.size() - endSize - textOverhead, ' ');
    PutChunk(png, "tEXt", text);
  }
  PutChunk(png, "IEND", "");
  return png;
}

// --- the cache ----------------------------------------------------------------------------------

TMutexHandle CacheLock() {
  static TMutexHandle lock = [] {
    TMutexHandle handle = nullptr;
    CreateGlobalLock(handle);
    return handle;
  }();
  return lock;
}

struct TCacheGuard {
  TCacheGuard() { EnterGlobalLock(CacheLock()); }
  ~TCacheGuard() { LeaveGlobalLock(CacheLock()); }
  TCacheGuard(const TCacheGuard&) = delete;
  TCacheGuard& operator=(const TCacheGuard&) = delete;
};

// Guarded by the cache lock.
struct TMusicState {
  TImage* BaseIcon = nullptr;
  TIntHashList Extensions;                  // upper-case extension -> cache index
  std::vector<TMusIcoStore*> Stores;        // by index; a store removes itself when disposed
};

TMusicState& State() {
  static TMusicState* state = new TMusicState();  // lives until the process ends
  return *state;
}

}  // namespace

const std::string& MusicIconPngData() {
  static const std::string data = EncodeMusicIconPng();
  return data;
}

// --- the store ----------------------------------------------------------------------------------

TMusIcoStore::TMusIcoStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData)
    : TSysBitmapStore(name, TPoint{kIconSize, kIconSize}, FormatA8R8G8B8, factory, factoryData) {}

void TMusIcoStore::Dispose() {
  {
    TCacheGuard guard;
    // The loader may have taken this store again while this release waited for the lock: it
    // stays as it is.
    if (RefCount() > 0) {
      TRefObject::Dispose();
      return;
    }
    TMusicState& state = State();
    if (mCacheIndex >= 0 && static_cast<size_t>(mCacheIndex) < state.Stores.size() &&
        state.Stores[static_cast<size_t>(mCacheIndex)] == this)
      state.Stores[static_cast<size_t>(mCacheIndex)] = nullptr;
    mCacheIndex = -1;
  }
  FreeAndNil(mIcon);
  FreeAndNil(mLevel0);
  TSysBitmapStore::Dispose();
}

void TMusIcoStore::LoadLevel(int32_t level, TLoadRecord& record) {
  if (level != 0) return;
  if (mLevel0 == nullptr) {
    TDirectBitmap* icon = static_cast<TDirectBitmap*>(
        mIcon->Store()->GetMipLevel(0, FormatA8R8G8B8, TDirectBitmap::Class()));
    TDirectBitmap* copy = New<TDirectBitmap>(icon->Width(), icon->Height(), FormatA8R8G8B8);
    try {
      copy->CopyFrom(icon);
      std::u16string text = UpperCaseW(ExtractFileExtW(Name()));
      if (!text.empty() && text[0] == u'.') text.erase(0, 1);
      if (TImage* label = MakeExtensionLabel(text)) {
        try {
          auto* bitmap = static_cast<TDirectBitmap*>(
              label->Store()->GetMipLevel(0, FormatA8R8G8B8, TDirectBitmap::Class()));
          if (bitmap != nullptr)
            BlendDirectOnto(copy, bitmap, (copy->Width() - bitmap->Width()) / 2,
                            copy->Height() - bitmap->Height() - 21);
        } catch (...) {
          label->Free();
          throw;
        }
        label->Free();
      }
    } catch (...) {
      copy->Free();
      throw;
    }
    mLevel0 = New<TSysDirectWrapper>(copy, true);
  }
  record.Bitmap = mLevel0;
  record.Owned = false;
  record.Level = 0;
}

// --- the loader ---------------------------------------------------------------------------------

namespace {

const char16_t* const kMusicExtensions[] = {u"mp3", u"wma", u"ogg", u"wav"};

bool IsMusicExtension(const std::u16string& extension) {
  if (extension.size() < 2 || extension[0] != u'.') return false;
  const std::u16string word = extension.substr(1);
  return std::any_of(std::begin(kMusicExtensions), std::end(kMusicExtensions),
                     [&word](const char16_t* e) { return SameTextW(word, e); });
}

}  // namespace

TBitmapStore* OpenMusIcoStore(TStream* stream, const std::u16string& name, bool ownsStream,
                              TLevelProcessorFactory factory, void* factoryData) {
  // The stream is never read, so the name alone decides: the registry offers nameless and
  // extensionless streams to every loader, and those are pictures to the loaders behind this one.
  if (!IsMusicExtension(ExtractFileExtW(name))) return nullptr;
  TMusIcoStore* store = nullptr;
  {
    TCacheGuard guard;
    TMusicState& state = State();
    if (state.BaseIcon == nullptr) {
      state.BaseIcon = LoadImageFromBytes(MusicIconPngData(), u".png");
      if (state.BaseIcon == nullptr) SLM_FAIL("Need \"xxxPngLoader.pas\" in .dpr file");
    }
    const std::string key = WideToUTF8(UpperCaseW(ExtractFileExtW(name)));
    int32_t index = state.Extensions.GetValue(key, -1);
    if (index < 0) {
      index = static_cast<int32_t>(state.Stores.size());
      state.Extensions.SetValue(key, index);
      state.Stores.push_back(nullptr);
    }
    TMusIcoStore*& slot = state.Stores[static_cast<size_t>(index)];
    // A store whose last reference is being given back is not taken again.
    if (slot != nullptr && slot->RefCount() > 0) {
      slot->AddRef();
      store = slot;
    } else {
      store = New<TMusIcoStore>(name, factory, factoryData);
      store->mCacheIndex = index;
      store->mIcon = state.BaseIcon->Clone();
      slot = store;
    }
  }
  if (ownsStream) stream->Free();
  return store;
}

void ClearMusicIconCache() {
  TCacheGuard guard;
  TMusicState& state = State();
  for (TMusIcoStore* store : state.Stores)
    if (store != nullptr) store->mCacheIndex = -1;
  state.Stores.clear();
  state.Extensions.Clear();
  FreeAndNil(state.BaseIcon);
}

// --- labels -------------------------------------------------------------------------------------

TImage* MakeExtensionLabel(const std::u16string& text) {
  if (ExtensionLabelRenderer == nullptr) return nullptr;
  const TFontParams font = MakeFontParams(u"Arial", kFontBold, true, 72, MakeRGB24(98, 98, 98), MakeRGB24(98, 98, 98));
  return ExtensionLabelRenderer(text, font, RGBAToColor32(98, 98, 98, 255), RGBAToColor32(98, 98, 98, 0), 50);
}

void BlendDirectOnto(TDirectBitmap* target, TDirectBitmap* source, int32_t x, int32_t y) {
  SLM_ASSERT(target->PixelFormat()->BytesPerPixel() == 4 && source->PixelFormat()->BytesPerPixel() == 4,
             "Assertion failure");
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int32_t w = std::min<int64_t>(source->Width(), int64_t{target->Width()} - x);
  const int32_t h = std::min<int64_t>(source->Height(), int64_t{target->Height()} - y);
  for (int32_t row = 0; row < h; ++row) {
    uint32_t* t = target->Row32(y + row) + x;
    const uint32_t* s = source->Row32(row);
    for (int32_t col = 0; col < w; ++col) BlendColor32Over(&t[col], s[col]);
  }
}

// --- registration -------------------------------------------------------------------------------

namespace {

struct TRegisterMusIcoLoader {
  TRegisterMusIcoLoader() {
    RegisterImageLoader(OpenMusIcoStore, {std::begin(kMusicExtensions), std::end(kMusicExtensions)},
                        TLoaderRank::MusIco);
  }
};
const TRegisterMusIcoLoader gRegisterMusIcoLoader;

}  // namespace

// Named by the loader registry so that this unit, and its registration, is always linked.
void LinkMusIcoLoaderUnit() {}

}  // namespace slm
