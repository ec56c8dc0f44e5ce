/*
 * Wraps the imaging library's JPEG loader: streams go in through ReadStream, bitmaps come out of
 * Decode, and the loader's progress is passed on to OnProgress.
 */
#include "player/jpeg/winJpeg.h"

#include "foundation/streams/kvStream.h"
#include "imaging/pixels/FastDIB.h"

namespace slm::winjpeg {

TJpegImage::TJpegImage() : mLoader(New<TJpegLoader>()) {
  // Best quality: the accurate DCT, no smoothing, 24-bit output; errors reach the caller.
  mLoader->FastMode = false;
  mLoader->BlockSmoothing = false;
  mLoader->Output8Bit = false;
  mLoader->ProgressiveDisplay = false;
  mLoader->RaiseDecodeErrors = true;
  mLoader->OnProgress = [this](TJpegLoader*, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect) {
    Progress(static_cast<uint8_t>(stage), percent, redraw, rect, std::u16string());
  };
}

void TJpegImage::Dispose() {
  // The callback holds a bare this, so it is cut before the loader is freed and cannot reach a
  // half-disposed picture.
  if (mLoader) mLoader->OnProgress = nullptr;
  FreeAndNil(mLoader);
  TProgress::Dispose();
}

void TJpegImage::Progress(uint8_t stage, uint8_t percent, bool, const TRect&, const std::u16string&) {
  if (OnProgress) OnProgress(this, stage, percent);
}

void TJpegImage::LoadFromStream(TStream* stream) { ReadStream(stream->GetSize() - stream->GetPosition(), stream); }

void TJpegImage::ReadStream(int64_t size, TStream* stream) {
  if (size < 0) size = 0;
  // Checked before the loader sees the stream: 100 bytes asked for with 60 left throws and leaves
  // the loader's earlier data in place.
  if (stream->GetSize() - stream->GetPosition() < size) throw EStreamReadError("Stream read error");
  mLoader->LoadFromStream(stream, size);
  Changed();
}

void TJpegImage::GetSize(int32_t& width, int32_t& height) const { mLoader->GetSize(width, height); }

TDibBitmap* TJpegImage::Decode(int32_t scale) { return mLoader->Decode(scale); }

}  // namespace slm::winjpeg
