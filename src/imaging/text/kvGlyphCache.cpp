/*
 * Stores glyph outlines and metrics once per font key and lets laid-out texts refer to them by key
 * and glyph index. Building a text vectorizes the glyphs the cache lacks and records one reference
 * per glyph; loading a text restores just the references and calls a loader for the keys. Each
 * query looks the reference up again and scales the cached glyph to the reference's size, so a
 * reference whose glyph is gone yields empty results. Lookups, and the use of what they return,
 * happen under FontCacheLock, which is taken before the mutex that guards creation of the global
 * cache.
 */
#include "imaging/text/kvGlyphCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr char kKeyMismatch[] = "TGlyphCache.AddGlyph: font key differs from the cache name";

// Smallest stored sizes, for checking counts against the bytes that remain.
constexpr int64_t kGlyphRecordBytes = 2 + 5 * 4 + 4 + 4;  // index, A B C ascent descent, size, count
// X, Y and the command.
constexpr int64_t kPathElementBytes = 4 + 4 + 4;
constexpr int64_t kPointerRecordBytes = 4 + 4 + 2 + 4;  // origin, size, index, key length
// An empty line still stores its glyph count, so four bytes is the least a line can take.
constexpr int64_t kLineRecordBytes = 4;

// Guards the pointer gFontCache alone, not the contents of the cache, which FontCacheLock covers.
std::mutex gFontCacheCreate;
TFontCache* gFontCache = nullptr;

// Frees the cache when the program ends without FinalizeFontCache.
struct TFontCacheEnd {
  ~TFontCacheEnd() { FinalizeFontCache(); }
} gFontCacheEnd;

// A count read from a stream: never negative, and never more items than the bytes left can hold.
int32_t ReadCount(TStream* stream, int64_t bytesPerItem) {
  const int32_t count = stream->ReadInteger();
  if (count < 0) throw EStreamReadError();
  // The count itself is already consumed here. With 100 bytes left and 30 bytes per glyph record,
  // 3 glyphs pass (90) and 4 are refused (120), before anything is allocated for them. A negative
  // remainder skips this test, and the 64-bit product cannot overflow.
  const int64_t remaining = stream->GetRemaining();
  if (remaining >= 0 && int64_t(count) * bytesPerItem > remaining) throw EStreamReadError();
  return count;
}

// Metrics and coordinates of stored text: glyphs are made at font sizes, so anything beyond 2^20
// pixels is damage, and would overflow the layout's integer arithmetic further on.
constexpr int32_t kMaxStoredMetric = 1 << 20;
constexpr float kMaxStoredCoordinate = float(1 << 20);

int32_t ReadMetric(TStream* stream) {
  const int32_t v = stream->ReadInteger();
  if (v < -kMaxStoredMetric || v > kMaxStoredMetric) throw EStreamReadError();
  return v;
}

float ReadCoordinate(TStream* stream) {
  const float v = stream->ReadSingle();
  if (!(v >= -kMaxStoredCoordinate && v <= kMaxStoredCoordinate)) throw EStreamReadError();  // NaN too
  return v;
}

float ReadFontSize(TStream* stream) {
  const float v = stream->ReadSingle();
  // Written as a negated range so that NaN fails too. Zero and negative sizes pass and are dealt
  // with in SizeRatio.
  if (!(v >= -65536.0f && v <= 65536.0f)) throw EStreamReadError();
  return v;
}

int32_t ReadPathCommand(TStream* stream) {
  const int32_t c = stream->ReadInteger();
  // Users of a path get only these five commands from a stream; any other value fails the load.
  if (c != kPathMoveTo && c != kPathLineTo && c != kPathQuadratic && c != kPathCubic && c != kPathClose)
    throw EStreamReadError();
  return c;
}

std::u16string ReadKey(TStream* stream) {
  // The length counts UTF-16 units, two bytes each; a short read below is an error, not a shorter
  // key.
  const int32_t length = ReadCount(stream, 2);
  std::u16string key(static_cast<size_t>(length), u'\0');
  if (length > 0 && stream->ReadWide(key, 1, length) != length) throw EStreamReadError();
  return key;
}

void WriteKey(TStream* stream, const std::u16string& key) {
  stream->WriteInteger(static_cast<int32_t>(key.size()));
  stream->WriteWide(key);
}

int32_t RoundScaled(int32_t value, double ratio) {
  // Under the default rounding mode halves go to the even neighbour: 5 * 0.5 gives 2 and 7 * 0.5
  // gives 4. The limits are tested before the cast, because converting an out-of-range double to
  // an integer is undefined.
  const double v = std::nearbyint(value * ratio);
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

template <class T>
void FreeAll(std::vector<T*>& items) {
  // The vector owns its items, so they are freed here and the list ends up empty and reusable.
  for (T*& item : items) FreeAndNil(item);
  items.clear();
}

template <class T>
T* ItemAt(const std::vector<T*>& items, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : nullptr;
}

// The cached glyph of a reference, or nil. Called under FontCacheLock.
TGlyphData* Resolve(const TGlyphPointer* pointer) {
  if (pointer == nullptr) return nullptr;
  int32_t index = -1;
  // The lookup goes by key each time because a reference holds no pointer into the cache: Clear or
  // SetKey may free the glyphs while texts still refer to them. The result is valid only as long
  // as the caller keeps the lock.
  TGlyphCache* cache = FontCache()->FindCache(pointer->FontKey, index);
  if (cache == nullptr) return nullptr;
  return cache->FindGlyph(pointer->GlyphIndex, index);
}

// The factor from the cached glyph's size to the reference's. An unusable cached size (a damaged
// stream) leaves the glyph as cached.
double SizeRatio(const TGlyphPointer* pointer, const TGlyphData* data) {
  const double cached = data->Info.ID.Size;
  if (!(cached > 0) || !std::isfinite(cached)) return 1;
  // A glyph cached at size 20 and referenced at 30 gives 1.5. A zero or negative reference size
  // ends at the lower clamp, 1/4096.
  const double ratio = double(pointer->Size) / cached;
  // Sizes come from stored shows: a text never reuses a glyph at 4096 times (or 1/4096 of) its size.
  return std::isfinite(ratio) ? std::clamp(ratio, 1.0 / 4096, 4096.0) : 1;
}

// The cached metrics at the reference's size: the outline scales with the size, so must every
// width and height that is measured against it.
TGlyphMetrics ScaledMetrics(const TGlyphPointer* pointer, const TGlyphData* data) {
  const double r = SizeRatio(pointer, data);
  const TGlyphInfo& info = data->Info;
  TGlyphMetrics m;
  m.A = RoundScaled(info.A, r);
  m.B = RoundScaled(info.B, r);
  m.C = RoundScaled(info.C, r);
  // Summed from the rounded parts, so the advance agrees exactly with A, B and C: 1, 5, 1 at ratio
  // 0.5 become 0, 2, 0 and advance 2, whereas scaling the sum 7 would give 4. The 64-bit sum
  // matters because each part may already be saturated.
  m.Advance = static_cast<int32_t>(std::clamp<int64_t>(int64_t(m.A) + m.B + m.C, INT32_MIN, INT32_MAX));
  m.Ascent = RoundScaled(info.Ascent, r);
  m.Descent = RoundScaled(info.Descent, r);
  m.Height = static_cast<int32_t>(std::clamp<int64_t>(int64_t(m.Ascent) + m.Descent, INT32_MIN, INT32_MAX));
  std::copy(std::begin(info.Reserved), std::end(info.Reserved), std::begin(m.Reserved));
  // The origin belongs to the reference and not to the shared glyph, so it is taken unscaled.
  m.OriginX = pointer->OriginX;
  return m;
}

}  // namespace

// --- TGlyphCache ----------------------------------------------------------------------------------

TGlyphCache::TGlyphCache() = default;

void TGlyphCache::Dispose() {
  FreeAll(mGlyphs);
  TRefObject::Dispose();
}

void TGlyphCache::Clear() { FreeAll(mGlyphs); }

int32_t TGlyphCache::Count() const { return static_cast<int32_t>(mGlyphs.size()); }

TGlyphData* TGlyphCache::GetGlyph(int32_t index) const { return ItemAt(mGlyphs, index); }

// Compares the low 16 bits only, the width that references and streams keep: 0x10041 finds 0x0041.
// Size plays no part, since one cached outline serves all sizes. The first match wins; without
// one, position is -1.
TGlyphData* TGlyphCache::FindGlyph(uint32_t glyphIndex, int32_t& position) const {
  const uint16_t wanted = static_cast<uint16_t>(glyphIndex);
  for (size_t i = 0; i < mGlyphs.size(); ++i) {
    if (static_cast<uint16_t>(mGlyphs[i]->Info.ID.GlyphIndex) == wanted) {
      position = static_cast<int32_t>(i);
      return mGlyphs[i];
    }
  }
  position = -1;
  return nullptr;
}

// Appends without looking for a duplicate, so callers try FindGlyph first; a second entry with the
// same index would never be found by it. The cache keeps its own copy of the path.
TGlyphData* TGlyphCache::AddGlyph(const TGlyphInfo& info, const TPath& path, int32_t& position) {
  SLM_ASSERT(info.ID.FontKey == mName, kKeyMismatch);
  TPath copy;
  // Elements may be a reused buffer longer than the path: with 40 elements and Count 12, only the
  // first 12 are copied.
  const int32_t count = std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Elements.size()));
  copy.Elements.assign(path.Elements.begin(), path.Elements.begin() + count);
  copy.Count = count;
  TGlyphData* data = New<TGlyphData>(info, copy);
  mGlyphs.push_back(data);
  position = static_cast<int32_t>(mGlyphs.size()) - 1;
  return data;
}

// The field order and widths must stay in step with LoadFromStream and kGlyphRecordBytes. The font
// key is written once for the whole cache, which works because AddGlyph asserts that each glyph
// carries it.
void TGlyphCache::SaveToStream(TStream* stream) const {
  stream->WriteInteger(Count());
  WriteKey(stream, mName);
  for (const TGlyphData* glyph : mGlyphs) {
    const TGlyphInfo& info = glyph->Info;
    stream->WriteWord(static_cast<uint16_t>(info.ID.GlyphIndex));
    stream->WriteInteger(info.A);
    stream->WriteInteger(info.B);
    stream->WriteInteger(info.C);
    stream->WriteInteger(info.Ascent);
    stream->WriteInteger(info.Descent);
    stream->WriteSingle(info.ID.Size);
    const TPath& path = glyph->Path;
    const int32_t count = std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Elements.size()));
    stream->WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) {
      const TPathElement& e = path.Elements[static_cast<size_t>(i)];
      stream->WriteSingle(e.X);
      stream->WriteSingle(e.Y);
      stream->WriteInteger(e.Command);
    }
  }
}

void TGlyphCache::LoadFromStream(TStream* stream) {
  // The old glyphs go before anything is read, so a failed load leaves the cache empty rather than
  // with its former contents.
  Clear();
  const int32_t count = ReadCount(stream, kGlyphRecordBytes);
  mName = ReadKey(stream);
  // Glyphs gather here and move into the cache only when the last one has been read; a damaged
  // record frees those already made and passes the exception on.
  std::vector<TGlyphData*> loaded;
  try {
    // With the room reserved, push_back below cannot fail on growth and lose the glyph just
    // created.
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t g = 0; g < count; ++g) {
      TGlyphInfo info;
      info.ID.FontKey = mName;
      info.ID.GlyphIndex = stream->ReadWord();
      info.A = ReadMetric(stream);
      info.B = ReadMetric(stream);
      info.C = ReadMetric(stream);
      info.Ascent = ReadMetric(stream);
      info.Descent = ReadMetric(stream);
      info.ID.Size = ReadFontSize(stream);
      TPath path;
      path.Count = ReadCount(stream, kPathElementBytes);
      path.Elements.resize(static_cast<size_t>(path.Count));
      for (TPathElement& e : path.Elements) {
        e.X = ReadCoordinate(stream);
        e.Y = ReadCoordinate(stream);
        e.Command = ReadPathCommand(stream);
      }
      loaded.push_back(New<TGlyphData>(info, path));
    }
  } catch (...) {
    FreeAll(loaded);
    throw;
  }
  mGlyphs = std::move(loaded);
}

// --- TFontCache -----------------------------------------------------------------------------------

TFontCache::TFontCache() = default;

void TFontCache::Dispose() {
  FreeAll(mCaches);
  TRefObject::Dispose();
}

void TFontCache::Clear() { FreeAll(mCaches); }

int32_t TFontCache::Count() const { return static_cast<int32_t>(mCaches.size()); }

TGlyphCache* TFontCache::GetCache(int32_t index) const { return ItemAt(mCaches, index); }

TGlyphCache* TFontCache::FindCache(const std::u16string& fontKey, int32_t& index) const {
  for (size_t i = 0; i < mCaches.size(); ++i) {
    if (mCaches[i]->Name() == fontKey) {
      index = static_cast<int32_t>(i);
      return mCaches[i];
    }
  }
  index = -1;
  return nullptr;
}

// The new cache still needs its name, from SetName or LoadFromStream, before FindCache can find it
// by font key.
TGlyphCache* TFontCache::AddCache() {
  TGlyphCache* cache = New<TGlyphCache>();
  mCaches.push_back(cache);
  return cache;
}

TGlyphCache* TFontCache::AddNamedCache(const std::u16string& fontKey, int32_t& index) {
  // The count before the addition is the position the new cache will get. An existing cache of the
  // same key is not checked for and would hide this one from FindCache.
  index = Count();
  TGlyphCache* cache = AddCache();
  cache->SetName(fontKey);
  return cache;
}

// A changed key empties the whole cache, and references in existing texts stop resolving until
// their glyphs are cached again. Setting the same key keeps everything.
void TFontCache::SetKey(const std::u16string& key) {
  if (key == mKey) return;
  mKey = key;
  Clear();
}

// Creates the cache on first use, and again if called after FinalizeFontCache. The mutex protects
// only the creation; a caller that goes on to use the result holds FontCacheLock to keep it from
// being finalised meanwhile.
TFontCache* FontCache() {
  std::lock_guard<std::mutex> guard(gFontCacheCreate);
  if (gFontCache == nullptr) gFontCache = New<TFontCache>();
  return gFontCache;
}

void FinalizeFontCache() {
  // Readers use the cache under FontCacheLock: it goes only when none is inside.
  std::lock_guard<std::recursive_mutex> readers(FontCacheLock());
  // The pointer is detached under the creation mutex but freed after its release, so disposal does
  // not run while that non-recursive mutex is held.
  TFontCache* cache;
  {
    std::lock_guard<std::mutex> guard(gFontCacheCreate);
    cache = std::exchange(gFontCache, nullptr);
  }
  Free(cache);
}

// Recursive because the holder may need it again on the same thread, for instance in a loader that
// LoadCachedVectorText calls with the lock held.
std::recursive_mutex& FontCacheLock() {
  // Never destroyed: the cache is finalised at exit, after function statics may be gone.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// --- TGlyphLine -----------------------------------------------------------------------------------

TGlyphLine::TGlyphLine() = default;

void TGlyphLine::Dispose() {
  FreeAll(mPointers);
  TRefObject::Dispose();
}

// References are kept in the order they are added, which is the glyph numbering that GetPointer
// and the text's queries use.
TGlyphPointer* TGlyphLine::AddPointer(const std::u16string& fontKey, uint16_t glyphIndex, float size,
                                      int32_t originX) {
  TGlyphPointer* pointer = New<TGlyphPointer>(fontKey, glyphIndex, size, originX);
  mPointers.push_back(pointer);
  return pointer;
}

int32_t TGlyphLine::Count() const { return static_cast<int32_t>(mPointers.size()); }

TGlyphPointer* TGlyphLine::GetPointer(int32_t index) const { return ItemAt(mPointers, index); }

// --- TCachedVectorText ----------------------------------------------------------------------------

TCachedVectorText::TCachedVectorText(int32_t lineCount) {
  // A negative count becomes 0. All lines are created up front, so GetLine gives null only for an
  // index out of range, and a line without glyphs is still an object.
  mLineCount = std::max(lineCount, 0);
  mLines.reserve(static_cast<size_t>(mLineCount));
  for (int32_t i = 0; i < mLineCount; ++i) mLines.push_back(New<TGlyphLine>());
}

void TCachedVectorText::Dispose() {
  FreeAll(mLines);
  TVectorText::Dispose();
}

TGlyphLine* TCachedVectorText::GetLine(int32_t line) const { return ItemAt(mLines, line); }

int32_t TCachedVectorText::GetGlyphCount(int32_t line) {
  const TGlyphLine* l = GetLine(line);
  return l ? l->Count() : 0;
}

void TCachedVectorText::GetGlyphMetrics(int32_t line, int32_t glyph, TGlyphMetrics& metrics) {
  // Stays all zero when the line, the reference or the cached glyph is missing.
  metrics = TGlyphMetrics{};
  const TGlyphLine* l = GetLine(line);
  const TGlyphPointer* pointer = l ? l->GetPointer(glyph) : nullptr;
  std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
  if (const TGlyphData* data = Resolve(pointer)) metrics = ScaledMetrics(pointer, data);
}

void TCachedVectorText::GetGlyphPath(int32_t line, int32_t glyph, TPath& path) {
  // Cleared first, so each early return leaves an empty path.
  path.Count = 0;
  const TGlyphLine* l = GetLine(line);
  const TGlyphPointer* pointer = l ? l->GetPointer(glyph) : nullptr;
  std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
  const TGlyphData* data = Resolve(pointer);
  if (data == nullptr) return;
  const double r = SizeRatio(pointer, data);
  const TPath& source = data->Path;
  const int32_t count = std::clamp<int32_t>(source.Count, 0, static_cast<int32_t>(source.Elements.size()));
  // The caller's buffer only grows, to save allocations over many glyphs. Elements past Count are
  // leftovers: a 50-element buffer filled with 12 keeps its size, and Count says 12.
  if (path.Elements.size() < static_cast<size_t>(count)) path.Elements.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TPathElement& e = source.Elements[static_cast<size_t>(i)];
    path.Elements[static_cast<size_t>(i)] =
        TPathElement{static_cast<float>(e.X * r), static_cast<float>(e.Y * r), e.Command};
  }
  path.Count = count;
}

int32_t TCachedVectorText::GetLineMetrics(int32_t line, TLineMetrics& metrics) {
  std::vector<TLineGlyph> glyphs;
  if (const TGlyphLine* l = GetLine(line)) {
    // Held only while glyphs are read; the collected values are copies, so ComputeLineMetrics runs
    // without the lock.
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    glyphs.reserve(static_cast<size_t>(l->Count()));
    for (int32_t g = 0; g < l->Count(); ++g) {
      const TGlyphPointer* pointer = l->GetPointer(g);
      const TGlyphData* data = Resolve(pointer);
      // An unresolved glyph is left out of the line's metrics. If none remains, the computation
      // gets an empty list and the font metrics alone.
      if (data == nullptr) continue;
      const TGlyphMetrics m = ScaledMetrics(pointer, data);
      glyphs.push_back(TLineGlyph{m.OriginX, m.A, m.B, m.C, m.Ascent, m.Descent});
    }
  }
  metrics = ComputeLineMetrics(glyphs.data(), static_cast<int32_t>(glyphs.size()), mFontMetrics);
  return metrics.Height;
}

// Writes references only, never outlines; those are saved by TGlyphCache::SaveToStream.
// LoadCachedVectorText reads the same fields in the same order.
void TCachedVectorText::SaveToStream(TStream* stream) {
  stream->WriteInteger(mLineCount);
  stream->WriteInteger(mFontMetrics.Ascent);
  stream->WriteInteger(mFontMetrics.Descent);
  stream->WriteSingle(mFontMetrics.UnderlinePosition);
  stream->WriteSingle(mFontMetrics.UnderlineSize);
  stream->WriteSingle(mFontMetrics.StrikeOutPosition);
  stream->WriteSingle(mFontMetrics.StrikeOutSize);
  for (const TGlyphLine* line : mLines) {
    stream->WriteInteger(line->Count());
    for (int32_t g = 0; g < line->Count(); ++g) {
      const TGlyphPointer* pointer = line->GetPointer(g);
      stream->WriteInteger(pointer->OriginX);
      stream->WriteSingle(pointer->Size);
      stream->WriteWord(pointer->GlyphIndex);
      WriteKey(stream, pointer->FontKey);
    }
  }
}

// --- building and loading -------------------------------------------------------------------------

TCachedVectorText* BuildCachedVectorText(const TFontParams& font, const std::vector<std::u16string>& lines) {
  auto vectorizer = TRef<TVectorizer>::Adopt(CreateVectorizer());
  SLM_ASSERT(vectorizer, kNoVectorizer);
  TFontParams params = font;
  // Only the name is replaced for a font that cannot be scaled; size, style and other parameters
  // stay as requested.
  if (!vectorizer->IsScalable(params)) params.Name = DefaultFontParams().Name;

  auto text = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(static_cast<int32_t>(lines.size())));
  TVectorFontMetrics metrics;
  vectorizer->GetFontMetrics(params, metrics);
  text->SetFontMetrics(metrics);

  // Held over the whole loop, so that no other holder can add or clear a cache between a lookup
  // and the addition that depends on it.
  std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
  TFontCache* fontCache = FontCache();
  TPath path;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string& s = lines[i];
    auto element = TRef<TTextElementEx>::Adopt(
        vectorizer->CreateTextElement(params, s.c_str(), static_cast<int32_t>(s.size()), 1));
    // The line stays in the text with no glyphs, so later lines keep their numbers.
    if (!element) continue;
    TGlyphLine* line = text->GetLine(static_cast<int32_t>(i));
    const int32_t count = element->GetGlyphCount();
    for (int32_t g = 0; g < count; ++g) {
      TGlyphInfo info;
      element->GetGlyphInfo(g, info);
      int32_t index = -1;
      TGlyphCache* cache = fontCache->FindCache(info.ID.FontKey, index);
      if (cache == nullptr) cache = fontCache->AddNamedCache(info.ID.FontKey, index);
      // The first size met decides the size of the cached outline. If the glyph is cached at 20
      // and this text uses 30, nothing is vectorized; the reference below records 30 and queries
      // scale by 1.5.
      if (cache->FindGlyph(info.ID.GlyphIndex, index) == nullptr) {
        path.Count = 0;
        // A glyph without an outline is cached all the same, with an empty path, because its
        // metrics still count in the line. Resetting Count also discards whatever a failed call
        // left in the shared buffer.
        if (!vectorizer->GetGlyphPath(info, path)) path.Count = 0;
        cache->AddGlyph(info, path, index);
      }
      line->AddPointer(info.ID.FontKey, static_cast<uint16_t>(info.ID.GlyphIndex), info.ID.Size, info.OriginX);
    }
  }
  return text.Detach();
}

TCachedVectorText* BuildCachedVectorText(const TFontParams& font, IStrings* lines) {
  return BuildCachedVectorText(font, StringsOf(lines));
}

void LoadCachedVectorText(TCachedVectorText*& text, TStream* stream, TGlyphCacheLoader loader, void* loaderData) {
  // The previous pointer is overwritten, not freed. It stays null if reading throws, and the
  // partly filled result is released by its TRef.
  text = nullptr;
  // Reading begins at the start of the stream, wherever its position was.
  stream->SetPosition(0);
  const int32_t lineCount = ReadCount(stream, kLineRecordBytes);
  TVectorFontMetrics metrics;
  metrics.Ascent = ReadMetric(stream);
  metrics.Descent = ReadMetric(stream);
  metrics.UnderlinePosition = ReadCoordinate(stream);
  metrics.UnderlineSize = ReadCoordinate(stream);
  metrics.StrikeOutPosition = ReadCoordinate(stream);
  metrics.StrikeOutSize = ReadCoordinate(stream);
  auto result = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(lineCount));
  result->SetFontMetrics(metrics);
  std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
  for (int32_t i = 0; i < lineCount; ++i) {
    TGlyphLine* line = result->GetLine(i);
    const int32_t count = ReadCount(stream, kPointerRecordBytes);
    for (int32_t g = 0; g < count; ++g) {
      const int32_t originX = ReadMetric(stream);
      const float size = ReadFontSize(stream);
      const uint16_t glyphIndex = stream->ReadWord();
      const std::u16string key = ReadKey(stream);
      line->AddPointer(key, glyphIndex, size, originX);
      // Called for each glyph, repeats included: 80 glyphs of one font mean 80 calls with the same
      // key. The loader runs between two reads of this stream, so it must leave the stream's
      // position as it found it.
      if (loader != nullptr) loader(loaderData, key);
    }
  }
  text = result.Detach();
}

}  // namespace slm
