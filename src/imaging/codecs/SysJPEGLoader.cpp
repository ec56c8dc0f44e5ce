/*
 * Serves the first four levels of a JPEG picture by decoding the compressed data afresh at each
 * scale. OpenJpegStoreWith fills a loader, checks its size, wraps it in a store and then reads the
 * colour profile from the same stream. A level request runs from LoadLevel through DecodeLevel to
 * the loader's Decode, and 8-bit results are widened to 24 bits on the way back. Progress from the
 * decoder and from the widening ends in one routine as a fraction of 1.
 */
#include "imaging/codecs/SysJPEGLoader.h"

#include <cstdint>

#include "imaging/pixels/FastDIB.h"
#include "imaging/codecs/JpegPas.h"
#include "imaging/colour/kvColorProfile.h"
#include "foundation/streams/kvStream.h"

namespace slm {

// The initialisers tolerate a null loader so that the assertion in the body is reached. The comma
// expression makes sure the pixel formats exist before one is picked.
TJpegBitmapStore::TJpegBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData,
                                   TJpegLoader* loader)
    : TSysBitmapStore(name, TPoint{loader ? loader->Data()->Width : 0, loader ? loader->Data()->Height : 0},
                      (EnsurePixelFormats(), loader && loader->Output8Bit ? FormatY8 : FormatB8G8R8), factory,
                      factoryData),
      mLoader(loader) {
  SLM_ASSERT(loader != nullptr, "TJpegBitmapStore.Create - Loader not Assigned");
  mLoader->OnProgress = [this](TJpegLoader* sender, TProgressStage, uint8_t percent, bool, const TRect&) {
    // Decoding cannot be cancelled: the routine's answer is not used.
    // An 8-bit decode (quantised colour or any grey output) fills the first half; widening its
    // palette to 24 bits the second.
    const bool eightBit = sender->Output8Bit || sender->GrayscaleOutput || (sender->Data() && sender->Data()->Grayscale);
    // At 50 percent an 8-bit decode reports 0.25 and a 24-bit one 0.5.
    ReportProgress(percent * (eightBit ? 0.005f : 0.01f));
  };
}

void TJpegBitmapStore::Dispose() {
  // The callback captures this store, so it is cleared in case the loader outlives it.
  if (mLoader) mLoader->OnProgress = nullptr;
  FreeAndNil(mLoader);
  TSysBitmapStore::Dispose();
}

void TJpegBitmapStore::ReportProgress(float fraction) {
  if (mProgress.Assigned()) mProgress.Routine(mProgress.Data, fraction);
}

TDibBitmap* TJpegBitmapStore::DecodeLevel(int32_t scale) {
  TDibBitmap* decoded = mLoader->Decode(scale);
  if (decoded == nullptr || decoded->Dib()->BitCount() != 8) return decoded;
  TFastDIB* grey = decoded->Dib();
  const int32_t w = grey->Width();
  const int32_t h = grey->Height();
  TDibBitmap* wide = nullptr;
  try {
    wide = CreateDibBitmap(w, h, 24);
    TFastDIB* dib = wide->Dib();
    const int32_t colours = mLoader->ColorTableCount;
    for (int32_t row = 0; row < h; ++row) {
      const uint8_t* src = grey->ScanLine(row);
      uint8_t* out = dib->ScanLine(row);
      for (int32_t x = 0; x < w; ++x, out += 3) {
        uint8_t v = src[x];
        // An empty colour table means the byte is a grey value, repeated in all three channels;
        // otherwise it is an index. Output bytes run blue, green, red.
        if (colours == 0) {
          out[0] = out[1] = out[2] = v;
        } else {
          const TJpegColorEntry& e = mLoader->ColorTable[v];
          out[0] = e.B;
          out[1] = e.G;
          out[2] = e.R;
        }
      }
      // With 100 rows this goes from 0.5 to 0.995; LoadLevel reports the final 1.0.
      ReportProgress(0.5f + 0.5f * float(row) / float(h));
    }
  } catch (...) {
    // A failed widening leaves wide null; the 8-bit picture is still released below and the result
    // is nil.
    FreeAndNil(wide);
  }
  decoded->Free();
  return wide;
}

void TJpegBitmapStore::LoadLevel(int32_t level, TLoadRecord& record) {
  // The record stays untouched for levels that are not decoded here.
  if (level < 0 || level > 3) return;
  TDibBitmap* bitmap = nullptr;
  try {
    bitmap = DecodeLevel(level);
  } catch (...) {
    if (mLoader->RaiseDecodeErrors) throw;
    bitmap = nullptr;
  }
  if (bitmap == nullptr) return;
  record.Bitmap = bitmap;
  record.Owned = true;
  record.Level = level;
  ReportProgress(1.0f);
}

TBitmapStore* OpenJpegStore(TStream* stream, const std::u16string& name, bool ownsStream,
                            TLevelProcessorFactory factory, void* factoryData) {
  return OpenJpegStoreWith(stream, name, ownsStream, factory, factoryData, TJpegStoreOptions{});
}

TBitmapStore* OpenJpegStoreWith(TStream* stream, const std::u16string& name, bool ownsStream,
                                TLevelProcessorFactory factory, void* factoryData, const TJpegStoreOptions& options) {
  const int64_t start = stream->GetPosition();
  TJpegLoader* loader = New<TJpegLoader>();
  loader->FastMode = options.FastMode;
  loader->RaiseDecodeErrors = options.RaiseDecodeErrors;
  loader->BlockSmoothing = options.BlockSmoothing;
  try {
    loader->LoadFromStream(stream, INT64_MAX);
    int32_t w = 0, h = 0;
    loader->GetSize(w, h);
    // Caught just below, so an empty picture takes the same exit as an unreadable header: loader
    // freed, stream rewound, nil returned.
    if (w == 0 || h == 0) throw EJpegError("JPEG error #0", 0);
  } catch (...) {
    loader->Free();
    stream->SetPosition(start);
    return nullptr;
  }
  TJpegBitmapStore* store = New<TJpegBitmapStore>(name, factory, factoryData, loader);
  const int64_t reached = stream->GetPosition();
  // The profile scan has to begin at the start of the file; afterwards the stream returns to where
  // loading had left it.
  stream->SetPosition(start);
  store->SetColorProfile(ReadJpegIccProfile(stream, name));
  stream->SetPosition(reached);
  if (ownsStream) stream->Free();
  return store;
}

namespace {

struct TJpegRegistration {
  TJpegRegistration() {
    const std::vector<std::u16string> extensions{u".jpg", u".jpeg", u".jpe", u".jfif"};
    RegisterImageLoader(OpenJpegStore, extensions, TLoaderRank::Jpeg);
    RegisterProfileReader(ReadJpegIccProfile, extensions);
  }
} gJpegRegistration;

}  // namespace

// Named by the loader registry so that this unit, and its registration, is always linked.
void LinkJpegLoaderUnit() {}

}  // namespace slm
