// The system bitmap stores: TSysBitmapStore makes every mip level its loader does not deliver by
// 2:1 downsampling of the level above; TWrapperBitmapStore is a picture that is just a bitmap.
// Also the routine behind the ImageFromBitmap hook and the three orientation processors.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class TSysBitmapStore : public TBitmapStore {
 public:
  // A factory routine, when given, is asked with its data and the new params for the store's level
  // processor (it may change the params: a quarter turn exchanges the sides).
  TSysBitmapStore(const std::u16string& name, const TPoint& size, TPixelFormat* format,
                  TLevelProcessorFactory factory, void* factoryData);

  // A TSysDirectWrapper answers a request for TDirectBitmap (or a descendant) with the bitmap it wraps.
  TBitmap* MatchBitmap(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format) override;

  TLevelProcessor LevelProcessor() const { return mLevelProcessor; }

 protected:
  ~TSysBitmapStore() override = default;
  // Asks LoadLevel; a level it does not deliver is derived from the level above ("R8G8B8" or
  // "A8R8G8B8"). A level 0 it does not deliver raises EImageDecodeError.
  void LoadMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls, TLoadRecord& record) override;
  // The decoder's answer for a level (leave the record's bitmap nil for none).
  virtual void LoadLevel(int32_t level, TLoadRecord& record) = 0;

  TLevelProcessor mLevelProcessor = nullptr;
};

// A store's level 0 could not be made (its decoder failed after the header was read).
class EImageDecodeError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// Level 0 is the bitmap (not owned by the level); other levels are derived.
class TWrapperBitmapStore : public TSysBitmapStore {
 public:
  // Asserts the bitmap; releases it on Dispose when owns is set.
  TWrapperBitmapStore(const std::u16string& name, TBitmap* bitmap, bool owns, TLevelProcessorFactory factory,
                      void* factoryData);
  void Dispose() override;
  TBitmap* Bitmap() const { return mBitmap; }
  bool Owns() const { return mOwns; }

 protected:
  ~TWrapperBitmapStore() override = default;
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  bool mOwns;
  TBitmap* mBitmap;
};

// The ImageFromBitmap routine: a TDirectBitmap is wrapped in a TSysDirectWrapper, a TSysBitmap used
// as it is, any other bitmap copied into a TSysBitmap; the image holds the only store reference.
TImage* SysImageFromBitmap(TBitmap* bitmap, bool owns, const std::u16string& name);

// The orientation processors.
void SysRotate180Processor(TBitmapStore* store, TLoadRecord& record);
void SysRotateRightProcessor(TBitmapStore* store, TLoadRecord& record);
void SysRotateLeftProcessor(TBitmapStore* store, TLoadRecord& record);
// Left and right exchanged.
void SysMirrorProcessor(TBitmapStore* store, TLoadRecord& record);

}  // namespace slm
