// TCacheConvertor: the converted-image cache. Pictures the suite repacks (PNG, optionally BMP, and
// the frame atlas of animated GIFs) are converted once into the image container (".kvgfx") and
// reused until their source file changes.
#pragma once
#include <string>

#include "imaging/cache/CacheFiles.h"

namespace slm {

class TDirectBitmap;
class TMemoryStream;

class TCacheConvertor : public TFilesCache {
 public:
  // Soft limit 12,000,000 bytes, hard limit 190,000,000, extension ".kvgfx", infix "_slmconv_".
  explicit TCacheConvertor(const std::u16string& folder);
  // The picture of the name's file part, loaded through the loader registry with the extension of
  // the whole name (".gif|framesatlas" selects the frame atlas), as a container. A picture that
  // cannot be opened or loaded is an assertion.
  TMemoryStream* Convert(const std::u16string& name) override;

  // A complete container for the bitmap ("A8R8G8B8" or "R8G8B8") with "File" set to the name, its
  // position at the end; the caller owns it. A bitmap with alpha gets its invisible pixels
  // recoloured first (in place).
  static TMemoryStream* WriteContainer(TDirectBitmap* bitmap, const std::u16string& name);

 protected:
  ~TCacheConvertor() override = default;
};

// The name (path macros expanded) names an existing file that the cache converts: ".png", ".bmp"
// when allowed, or, for a name with a "|" selector, ".gif|framesatlas" of an existing file part.
// JPEG files are never converted.
bool IsConvertibleToCache(const std::u16string& name, bool allowBMP);

}  // namespace slm
