// The music-icon loader: any ".mp3", ".wma", ".ogg" or ".wav" file is shown as the suite's music
// icon with the file's extension written on it. One store per extension is shared by all such
// files; the stream is never read. Registered at start-up (rank MusIco).
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvColorTypes.h"
#include "foundation/core/kxExceptions.h"  // before SysImage.h, which uses its classes
#include "imaging/pixels/SysImage.h"

namespace slm {

class TDirectBitmap;
class TSysDirectWrapper;

class TMusIcoStore : public TSysBitmapStore {
 public:
  // "A8R8G8B8", 256 x 256.
  TMusIcoStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData);
  // Under the cache lock, clears its cache slot (when the slot still holds it); releases its icon
  // image and level-0 bitmap.
  void Dispose() override;

  int32_t CacheIndex() const { return mCacheIndex; }

 protected:
  ~TMusIcoStore() override = default;
  // Levels above 0 answer nil (they are derived). Level 0 is made on first use: the icon with the
  // extension label blended on; the record gets it, not owned.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  friend TBitmapStore* OpenMusIcoStore(TStream*, const std::u16string&, bool, TLevelProcessorFactory, void*);
  friend void ClearMusicIconCache();
  int32_t mCacheIndex = -1;  // -1 once the cache has forgotten the store
  TImage* mIcon = nullptr;   // a clone of the shared base icon
  TSysDirectWrapper* mLevel0 = nullptr;
};

// The loader routine: the store of the name's extension (upper-cased, with its point), shared by
// every file of that extension while one of them is held. Releases the stream when owns is set.
// Without a PNG loader in the program the first call reports the assertion
// "Need "xxxPngLoader.pas" in .dpr file".
TBitmapStore* OpenMusIcoStore(TStream* stream, const std::u16string& name, bool ownsStream,
                              TLevelProcessorFactory factory, void* factoryData);

// Under the lock, forgets every store and extension and releases the base icon (stores still held
// keep working; later files get new stores).
void ClearMusicIconCache();

// Renders label text: the text in the font (name, size, style bits) in the text colour on the
// background colour, scaled so that the text's measured height becomes height pixels; nil when the
// measured height is not positive. It is the vector text's RenderVectorTextLabel (kvTextProducer2);
// tests may replace it, and while it is empty the icons carry no label.
using TExtensionLabelRenderer = TImage* (*)(const std::u16string& text, const TFontParams& font,
                                            TArgbColor textColour, TArgbColor backColour, int32_t height);
extern TExtensionLabelRenderer ExtensionLabelRenderer;

// The extension label: text in "Arial", size 72, bold, colour RGBA(98, 98, 98, 255) on
// RGBA(98, 98, 98, 0), scaled to a measured height of 50 pixels. Nil when nothing can be rendered.
TImage* MakeExtensionLabel(const std::u16string& text);

// Draws a 32-bit bitmap onto another at (x, y) (each below 0 taken as 0) with the over operator
// (BlendColor32Over), cut to the target.
void BlendDirectOnto(TDirectBitmap* target, TDirectBitmap* source, int32_t x, int32_t y);

// The stored base icon: a 256 x 256 PNG with alpha, 22610 bytes.
const std::string& MusicIconPngData();

}  // namespace slm
