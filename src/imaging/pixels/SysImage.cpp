/*
 * Produces the mip levels of images held in system memory and turns or mirrors them on the way. A
 * store first asks LoadLevel for a level and passes what it gets to an optional processor; when
 * LoadLevel gives nothing, it halves the level above. TWrapperBitmapStore supplies an existing
 * bitmap as level 0, and SysImageFromBitmap builds an image on such a store. The processors at the
 * end rewrite the load record. Throughout, record.Owned says whether the record's bitmap may be
 * changed or freed, and code that replaces the bitmap must keep it true to that.
 */
#include "imaging/pixels/SysImage.h"

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// --- TSysBitmapStore -----------------------------------------------------------------------------

TSysBitmapStore::TSysBitmapStore(const std::u16string& name, const TPoint& size, TPixelFormat* format,
                                 TLevelProcessorFactory factory, void* factoryData) {
  mParams.Name = name;
  mParams.Size = size;
  mParams.PixelFormat = format;
  // The factory is handed mParams, so it has to run after the name, size and format are set.
  if (factory != nullptr) mLevelProcessor = factory(factoryData, mParams);
}

TBitmap* TSysBitmapStore::MatchBitmap(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format) {
  // A caller asking for a direct bitmap gets the one inside the wrapper, if its format and class
  // fit. The wrapper itself is left to the base class.
  if (cls != nullptr && InheritsFrom(cls, TDirectBitmap::Class()) && bitmap->IsClass(TSysDirectWrapper::Class())) {
    TDirectBitmap* wrapped = static_cast<TSysDirectWrapper*>(bitmap)->Bitmap();
    if (wrapped != nullptr && BitmapMatches(wrapped, format, cls)) return wrapped;
  }
  return TBitmapStore::MatchBitmap(bitmap, cls, format);
}

void TSysBitmapStore::LoadMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls, TLoadRecord& record) {
  if (level < 0) SLM_FAIL("TSysBitmapStore.GetMipLevel - Index<0");
  record = TLoadRecord{};
  LoadLevel(level, record);
  if (record.Bitmap != nullptr) {
    record.Bitmap->SetProgress(mProgress);
    if (mLevelProcessor != nullptr) {
      mLevelProcessor(this, record);
      // The processor may have put a different bitmap into the record, which then needs the
      // progress handler too.
      if (record.Bitmap != nullptr) record.Bitmap->SetProgress(mProgress);
    }
    // Derived levels below do not go through the processor: they are made from a level that has
    // already passed it, and would be turned a second time.
    return;
  }
  // Nothing above level 0 to derive it from: the decoder failed after the header was read.
  if (level == 0) throw EImageDecodeError(ClassName() + ": the picture could not be decoded");

  EnsurePixelFormats();
  TPixelFormat* p = mParams.PixelFormat != nullptr && mParams.PixelFormat->HasAlpha() ? FormatA8R8G8B8 : FormatR8G8B8;
  // Asking for the level above may derive that one in turn, down to level 0, where the exception
  // ends the chain. Requesting format p and a TSysBitmap is what allows the cast and the fixed
  // pixel sizes of the filters.
  TSysBitmap* above = static_cast<TSysBitmap*>(GetMipLevel(level - 1, p, TSysBitmap::Class()));
  // Halving rounds up, so 5 becomes 3 and a side of 1 stays 1 instead of reaching 0.
  const int32_t w = (above->Width() + 1) / 2;
  const int32_t h = (above->Height() + 1) / 2;
  TBitmap* made = nullptr;
  // The requested class is tried just when it is a kind of TSysBitmap in format p, as the filter
  // writes into it; otherwise a plain system bitmap is made.
  if ((format == nullptr || format == p) && cls != nullptr && InheritsFrom(cls, TSysBitmap::Class()))
    made = BitmapFactory(w, h, p, cls, nullptr, TProgressMethod{});
  if (made == nullptr) made = CreateSysBitmap(w, h, p);
  SLM_ASSERT(made != nullptr, "Assertion failure");
  TSysBitmap* target = static_cast<TSysBitmap*>(made);
  target->SetProgress(mProgress);
  try {
    if (p->BitsPerPixel() == 24) Downsample24(above, target);
    else if (p->BitsPerPixel() == 32) Downsample32(above, target);
    else SLM_FAIL("Assertion failure");
  } catch (...) {
    // The record does not hold the target yet, so it has to be freed here.
    target->Free();
    throw;
  }
  record.Bitmap = target;
  record.Owned = true;
  record.Level = level;
}

// --- TWrapperBitmapStore -------------------------------------------------------------------------

namespace {

// Returns its argument so that the assertion can stand inside the constructor's initialiser list,
// where the bitmap is already used.
TBitmap* CheckedBitmap(TBitmap* bitmap) {
  SLM_ASSERT(bitmap != nullptr, "Assertion failure");
  return bitmap;
}

}  // namespace

TWrapperBitmapStore::TWrapperBitmapStore(const std::u16string& name, TBitmap* bitmap, bool owns,
                                         TLevelProcessorFactory factory, void* factoryData)
    : TSysBitmapStore(name, CheckedBitmap(bitmap)->Size(), bitmap->PixelFormat(), factory, factoryData),
      mOwns(owns),
      mBitmap(bitmap) {}

void TWrapperBitmapStore::Dispose() {
  // Level 0 does not own the wrapped bitmap, so the levels never release it.
  if (mOwns) FreeAndNil(mBitmap);
  TSysBitmapStore::Dispose();
}

void TWrapperBitmapStore::LoadLevel(int32_t level, TLoadRecord& record) {
  // Leaving the record without a bitmap makes LoadMipLevel derive the level from the one above.
  if (level != 0) return;
  record.Bitmap = mBitmap;
  record.Owned = false;
  record.Level = 0;
}

// --- images from bitmaps -------------------------------------------------------------------------

TImage* SysImageFromBitmap(TBitmap* bitmap, bool owns, const std::u16string& name) {
  if (bitmap == nullptr) return nullptr;
  TBitmap* kept = nullptr;
  bool storeOwns = owns;
  if (bitmap->IsClass(TDirectBitmap::Class())) {
    // The wrapper takes over the owns flag for the direct bitmap, while the store always owns the
    // wrapper, which was created here.
    kept = New<TSysDirectWrapper>(static_cast<TDirectBitmap*>(bitmap), owns);
    storeOwns = true;
  } else if (bitmap->IsClass(TSysBitmap::Class())) {
    kept = bitmap;
  } else {
    TSysBitmap* copy = CreateSysBitmapOfSize(bitmap->Size(), bitmap->PixelFormat());
    SLM_ASSERT(copy != nullptr, "Assertion failure");
    copy->CopyFrom(bitmap);
    // The copy replaces the original, so a bitmap handed over with owns is released now; otherwise
    // it stays with the caller.
    if (owns) bitmap->Free();
    kept = copy;
    storeOwns = true;
  }
  TWrapperBitmapStore* store = New<TWrapperBitmapStore>(name, kept, storeOwns, nullptr, nullptr);
  TImage* image = New<TImage>(store);
  // Drops this function's hold on the store; the returned image goes on using it.
  store->Free();
  return image;
}

// --- orientation processors ----------------------------------------------------------------------

namespace {

TPixelFormat* TurnFormat(TBitmap* bitmap) {
  EnsurePixelFormats();
  return bitmap->PixelFormat() != nullptr && bitmap->PixelFormat()->HasAlpha() ? FormatA8R8G8B8 : FormatR8G8B8;
}

// The record's bitmap as a TSysBitmap of format p; force makes a copy even when it already is one.
TSysBitmap* LevelAsSysBitmap(TBitmapStore* store, TLoadRecord& record, TPixelFormat* p, bool& made) {
  made = false;
  // With made false the result is still the record's own bitmap, and the caller must not free it
  // separately.
  if (record.Bitmap->IsClass(TSysBitmap::Class()) && record.Bitmap->PixelFormat() == p)
    return static_cast<TSysBitmap*>(record.Bitmap);
  TBitmap* copy = CreateBitmapAs(record.Bitmap, p, TSysBitmap::Class(), store->Progress());
  SLM_ASSERT(copy != nullptr, "Invalid Combination Of Bitmap Parameters");
  made = true;
  return static_cast<TSysBitmap*>(copy);
}

void QuarterTurn(TBitmapStore* store, TLoadRecord& record, bool clockwise) {
  TPixelFormat* p = TurnFormat(record.Bitmap);
  bool made = false;
  TSysBitmap* source = LevelAsSysBitmap(store, record, p, made);
  // A quarter turn exchanges the sides, so it needs a new bitmap and cannot work in place.
  TSysBitmap* target = CreateSysBitmap(source->Height(), source->Width(), p);
  SLM_ASSERT(target != nullptr, "Assertion failure");
  target->SetProgress(store->Progress());
  try {
    if (p->BitsPerPixel() == 24) clockwise ? RotateRight24(source, target) : RotateLeft24(source, target);
    else clockwise ? RotateRight32(source, target) : RotateLeft32(source, target);
  } catch (...) {
    // On failure the temporary bitmaps go and the record stays as it was.
    target->Free();
    if (made) source->Free();
    throw;
  }
  if (made) source->Free();
  // The old bitmap may be the very source of the rotation, so it is released only after the turn
  // is done.
  if (record.Owned) record.Bitmap->Free();
  record.Bitmap = target;
  record.Owned = true;
}

}  // namespace

namespace {

// The record's bitmap as an owned TSysBitmap of the turn format, changed in place by the step.
void InPlace(TBitmapStore* store, TLoadRecord& record, void (*step24)(TSysBitmap*), void (*step32)(TSysBitmap*)) {
  if (record.Bitmap == nullptr) return;
  TPixelFormat* p = TurnFormat(record.Bitmap);
  // A bitmap the record does not own, such as the one TWrapperBitmapStore supplies, is copied
  // first, so the change does not reach its owner's pixels. The copy is made before the old bitmap
  // is freed, as it reads from it.
  if (!record.Owned || !record.Bitmap->IsClass(TSysBitmap::Class()) || record.Bitmap->PixelFormat() != p) {
    TBitmap* copy = CreateBitmapAs(record.Bitmap, p, TSysBitmap::Class(), store->Progress());
    SLM_ASSERT(copy != nullptr, "Invalid Combination Of Bitmap Parameters");
    if (record.Owned) record.Bitmap->Free();
    record.Bitmap = copy;
    record.Owned = true;
  }
  TSysBitmap* bitmap = static_cast<TSysBitmap*>(record.Bitmap);
  if (p->BitsPerPixel() == 24) step24(bitmap);
  else step32(bitmap);
}

}  // namespace

void SysRotate180Processor(TBitmapStore* store, TLoadRecord& record) {
  // The half turns return bool while InPlace takes functions returning void, hence the lambdas;
  // the progress answer is dropped.
  InPlace(store, record, [](TSysBitmap* b) { Rotate180Bitmap24(b); }, [](TSysBitmap* b) { Rotate180Bitmap32(b); });
}

void SysMirrorProcessor(TBitmapStore* store, TLoadRecord& record) {
  InPlace(store, record, MirrorBitmap24, MirrorBitmap32);
}

void SysRotateRightProcessor(TBitmapStore* store, TLoadRecord& record) {
  // QuarterTurn reads the bitmap's format at once, so an empty record is turned away here, as
  // InPlace does for itself.
  if (record.Bitmap != nullptr) QuarterTurn(store, record, true);
}

void SysRotateLeftProcessor(TBitmapStore* store, TLoadRecord& record) {
  if (record.Bitmap != nullptr) QuarterTurn(store, record, false);
}

}  // namespace slm
