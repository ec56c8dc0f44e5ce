// The shared store of glyph outlines and the vector text that refers to it, so that a show
// displays its texts as they were laid out without the fonts being installed.
//
// FontCache holds one TGlyphCache per font key; each glyph cache holds a glyph's info and outline
// once, at the size of its first use. A TCachedVectorText keeps only glyph references (font key,
// glyph index, size, pen position) and scales the cached outline and metrics to each reference's
// size. Glyph caches travel in shows as the entries "VectTextCache: " + font key.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"

namespace slm {

class IStrings;
class TStream;

// The show-entry prefix of a stored glyph cache.
inline constexpr char16_t kGlyphCacheEntryPrefix[] = u"VectTextCache: ";

// A glyph's info and its outline at the info's size.
class TGlyphData : public TRefObject {
 public:
  TGlyphData() = default;
  TGlyphData(const TGlyphInfo& info, const TPath& path) : Info(info), Path(path) {}

  TGlyphInfo Info;
  TPath Path;

 protected:
  ~TGlyphData() override = default;
};

// The glyphs of one font key. No size limit and no eviction.
class TGlyphCache : public TRefObject {
 public:
  TGlyphCache();
  // Frees the glyphs and the list.
  void Dispose() override;

  void Clear();
  int32_t Count() const;
  // Nil outside 0..Count-1.
  TGlyphData* GetGlyph(int32_t index) const;
  // Linear search by glyph index (its low 16 bits); position -1 when absent.
  TGlyphData* FindGlyph(uint32_t glyphIndex, int32_t& position) const;
  // Appends copies of the info and the path; asserts that the info's font key is the cache's name.
  TGlyphData* AddGlyph(const TGlyphInfo& info, const TPath& path, int32_t& position);

  // The glyph-cache stream. Loading clears the cache first and takes the name from the stream;
  // a short or inconsistent stream raises a stream read error and leaves the cache empty.
  void SaveToStream(TStream* stream) const;
  void LoadFromStream(TStream* stream);

  // The font key.
  const std::u16string& Name() const { return mName; }
  void SetName(const std::u16string& name) { mName = name; }

 protected:
  ~TGlyphCache() override = default;

 private:
  std::vector<TGlyphData*> mGlyphs;  // owned
  std::u16string mName;
};

// One glyph cache per font key, for the show named by the key.
class TFontCache : public TRefObject {
 public:
  TFontCache();
  // Frees the glyph caches.
  void Dispose() override;

  void Clear();
  int32_t Count() const;
  TGlyphCache* GetCache(int32_t index) const;
  // Linear search, exact comparison of the names; index -1 when absent.
  TGlyphCache* FindCache(const std::u16string& fontKey, int32_t& index) const;
  // A new empty cache appended.
  TGlyphCache* AddCache();
  // index = the count before adding; the new cache is named with the key.
  TGlyphCache* AddNamedCache(const std::u16string& fontKey, int32_t& index);
  // A different key (exact comparison) is stored and empties the cache.
  void SetKey(const std::u16string& key);
  const std::u16string& Key() const { return mKey; }

 protected:
  ~TFontCache() override = default;

 private:
  std::vector<TGlyphCache*> mCaches;  // owned
  std::u16string mKey;
};

// The process's font cache, made on first use.
TFontCache* FontCache();
// Frees it; programs call it at exit. A later use makes a new one.
void FinalizeFontCache();
// Serialises the users of FontCache: the builders and loaders here and the cached texts' reads
// take it; callers that work on FontCache themselves (publishing, show switching) hold it too.
std::recursive_mutex& FontCacheLock();

class TGlyphPointer : public TRefObject {
 public:
  TGlyphPointer() = default;
  TGlyphPointer(const std::u16string& fontKey, uint16_t glyphIndex, float size, int32_t originX)
      : GlyphIndex(glyphIndex), FontKey(fontKey), OriginX(originX), Size(size) {}

  uint16_t GlyphIndex = 0;
  std::u16string FontKey;
  int32_t OriginX = 0;  // pen position from the line start, in units of Size
  float Size = 0;

 protected:
  ~TGlyphPointer() override = default;
};

// The glyph references of one line, in visual order.
class TGlyphLine : public TRefObject {
 public:
  TGlyphLine();
  // Frees the pointers.
  void Dispose() override;

  TGlyphPointer* AddPointer(const std::u16string& fontKey, uint16_t glyphIndex, float size, int32_t originX);
  int32_t Count() const;
  // Nil outside 0..Count-1.
  TGlyphPointer* GetPointer(int32_t index) const;

 protected:
  ~TGlyphLine() override = default;

 private:
  std::vector<TGlyphPointer*> mPointers;  // owned
};

// A vector text resolved through FontCache. Must not be used across a Clear of the font cache.
// Outlines and metrics of a reference are the cached ones scaled by (reference size / cached
// size); a reference whose glyph is not cached gives an empty path and zero metrics and counts for
// nothing in the line metrics.
class TCachedVectorText : public TVectorText {
 public:
  // lineCount empty lines (none for a negative count).
  explicit TCachedVectorText(int32_t lineCount);
  // Frees the lines.
  void Dispose() override;

  int32_t GetLineMetrics(int32_t line, TLineMetrics& metrics) override;
  int32_t GetGlyphCount(int32_t line) override;
  void GetGlyphPath(int32_t line, int32_t glyph, TPath& path) override;
  void GetGlyphMetrics(int32_t line, int32_t glyph, TGlyphMetrics& metrics) override;

  // Nil outside 0..LineCount-1.
  TGlyphLine* GetLine(int32_t line) const;
  void SetFontMetrics(const TVectorFontMetrics& metrics) { mFontMetrics = metrics; }

  // The cached-vector-text stream.
  void SaveToStream(TStream* stream);

 protected:
  ~TCachedVectorText() override = default;

 private:
  std::vector<TGlyphLine*> mLines;  // owned
};

// Lays the lines out with the installed vectorizer, adds their glyphs to FontCache and returns
// the text (the caller holds the reference). A font that cannot be outlined is replaced by the
// default font name. Asserts that a vectorizer is installed.
TCachedVectorText* BuildCachedVectorText(const TFontParams& font, const std::vector<std::u16string>& lines);
TCachedVectorText* BuildCachedVectorText(const TFontParams& font, IStrings* lines);

// Called for each glyph reference read, so that the caller can bring that font's glyph cache into
// FontCache (for example from the show entry "VectTextCache: " + font key).
using TGlyphCacheLoader = void (*)(void* data, const std::u16string& fontKey);

// Reads the cached-vector-text stream from position 0 into a new text (the caller holds the
// reference). A short or inconsistent stream raises a stream read error and text stays nil.
void LoadCachedVectorText(TCachedVectorText*& text, TStream* stream, TGlyphCacheLoader loader, void* loaderData);

}  // namespace slm
