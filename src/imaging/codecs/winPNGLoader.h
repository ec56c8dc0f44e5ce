// The PNG loader: the bitmap store TPngBitmapStore over a decoded picture, the loader routine
// registered for ".png" (the registry also sends ".bmp" files with the PNG signature here) and the
// reader of the profile in a PNG's iCCP chunk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"  // before SysImage.h, which uses its classes
#include "imaging/pixels/SysImage.h"

namespace slm {

class TPNGObject;

class TPngBitmapStore : public TSysBitmapStore {
 public:
  // Takes over the decoded picture (asserted); size and native format (PngPixelFormat) from it.
  TPngBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData, TPNGObject* png);
  void Dispose() override;

  // The decoded picture until level 0 was converted, then nil.
  TPNGObject* Png() const { return mPng; }

 protected:
  ~TPngBitmapStore() override = default;
  // Level 0 only, once: the picture converted into a DIB (24 bits when opaque, else 32), after
  // which the decoded picture is released. Other levels give nil.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  TPNGObject* mPng;
};

// The loader routine: a store over the decoded picture, or nil (the position restored) when the
// codec rejects the stream.
TBitmapStore* OpenPngStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData);

// The inflated profile of the first readable iCCP chunk of the PNG at the stream's position;
// empty when there is none. Never raises.
void FindPngIccData(TStream* stream, std::vector<uint8_t>& bytes);
// The embedded profile, or nil. The profile reader of ".png".
TColorProfile* ReadPngIccProfile(TStream* stream, const std::u16string& name);

}  // namespace slm
