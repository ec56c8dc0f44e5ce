// What a packed show hands the slide objects as outside input: the prepared outline stream of a
// text ("VectTxt2: "), the glyph caches of its fonts ("VectTextCache: "), the show key ("ExeGUID"),
// and generated-picture names ("Text: ", "Shadow: ", "Button: ", "PresetedMask:", "TextWithSize:").
// The input is every pack item at once and, read as UTF-8, the tail of every name. A damaged item
// may only give the missing picture or empty fields: any crash, sanitizer report or an exception
// out of the accessor is a finding, and so is a parsed size beyond the generated-picture caps.
// Links: slm_slide
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvGlyphCache.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/MaskGenerator.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/generated/kvSlmTextThread.h"

using namespace slm;

namespace {

// Every item of this pack holds the input.
class TInputPack : public TFileSource {
 public:
  TInputPack(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  TStream* OpenStream(const std::u16string&) override { return fuzz::InputStream(mData, mSize); }
  bool FileExists(const std::u16string&) override { return true; }

 protected:
  ~TInputPack() override = default;

 private:
  const uint8_t* mData;
  size_t mSize;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  {
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    FontCache()->Clear();
  }
  auto pack = MakeRef<TInputPack>(data, size);
  auto accessor = TRef<TFileAccessor>::Adopt(New<TFileAccessor>(pack.Get()));
  std::u16string key;
  ReadShowKey(accessor.Get(), key);
  Check(key.size() <= 256);

  // The text store over the pack's outlines: the accessor must not raise.
  auto picture = TRef<TImage>::Adopt(accessor->LoadImage(u"Text: F:1:0:0::1:1.000000:0:\"x\""));
  Check(static_cast<bool>(picture));
  volatile uint32_t sink = fuzz::Touch(picture->GetBitmap(), 1 << 16);
  (void)sink;

  // Names with the input as their tail.
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
  if (!IsDecodableUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 0;
  const std::u16string tail = UTF8ToWide(text);
  TShadowParams shadow;
  ParseShadowName(u"Shadow: " + tail, shadow);
  Check(std::isfinite(shadow.Rect.Right) && std::fabs(shadow.Size) <= 1e7f && shadow.MipLevel <= 30);
  TButtonNameParams button;
  ParseButtonName(u"Button: " + tail, button);
  TPresetMaskParams mask;
  ParsePresetMaskName(u"PresetedMask:" + tail, mask);
  Check(mask.Width >= 1 && mask.Height >= 1 && int64_t(mask.Width) * mask.Height <= kMaxGeneratedPixels);
  TTextLines lines;
  TTextParams params;
  ParseTextPictureName(u"Text: " + tail, lines, params);
  int32_t w = 0, h = 0;
  std::u16string rest;
  ParseTextWithSizeName(u"TextWithSize:" + tail, w, h, rest);
  std::u16string unmarked;
  UnmarkTextCase(tail, unmarked);
  return 0;
}
