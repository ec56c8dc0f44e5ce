/*
 * Turns ADPCM input into 16-bit PCM and hands it to the inherited WAV conversion. Open fixes the
 * PCM format first, because Decode takes the stream's target rate and channels from it. The
 * compression stream is opened on the first Decode, and each block then passes from the input
 * through mDecode to the base class.
 */
#include "media/audio/AdpcmConverter.h"

#include <algorithm>

#include "platform/audio/AudioCompression.h"

namespace slm {

TAdpcmConverter::TAdpcmConverter() : mDecode(New<TLocalBuffer>()) { mBlockSize = 2048; }

void TAdpcmConverter::Dispose() {
  platform::AcmStreamClose(mAcm);
  mAcm = nullptr;
  FreeAndNil(mDecode);
  TWavConverter::Dispose();
}

bool TAdpcmConverter::Open(const TMediaInfo& info) {
  const bool ok = TWavConverter::Open(info);
  const TWaveFormatEx& source = info.Format();
  mDecode->Format = PcmWaveFormat(source.Channels, static_cast<int32_t>(source.SamplesPerSec), 16);
  mDecode->Reserve(mBlockSize);
  // The output holds decoded PCM, which also times it.
  mOutput->Format = mDecode->Format;
  // The input must hold at least one whole block, or nothing would ever decode.
  mInput->Reserve(source.BlockAlign);
  return ok;
}

bool TAdpcmConverter::Decode(TLocalBuffer* buffer) {
  // The open is tried once; after a failure mAcm stays null and later calls return false without
  // asking again.
  if (!mAcmTried) {
    mAcmTried = true;
    const auto* format = reinterpret_cast<const uint8_t*>(&mInfo.Wave);
    // The size covers the codec's extra bytes that follow the fixed header.
    mAcm = platform::AcmStreamOpen(format, sizeof(TWaveFormatEx) + mInfo.Format().Size,
                                   static_cast<int32_t>(mDecode->Format.SamplesPerSec), mDecode->Format.Channels);
  }
  if (mAcm == nullptr) return false;
  const uint32_t size = platform::AcmStreamSize(mAcm, static_cast<uint32_t>(buffer->Fill()));
  if (size == 0) return false;
  mDecode->Reserve(static_cast<int32_t>(size));
  uint32_t used = 0, written = 0;
  const int32_t result = platform::AcmStreamConvert(mAcm, buffer->Data(), static_cast<uint32_t>(buffer->Fill()),
                                                    mDecode->WritePtr(), static_cast<uint32_t>(mDecode->FreeSpace()),
                                                    used, written);
  // Both buffers advance by the reported counts before the result is tested, so unconsumed input
  // stays for the next call.
  mDecode->AddFill(static_cast<int32_t>(written));
  buffer->Consume(static_cast<int32_t>(used));
  return result == 0;
}

bool TAdpcmConverter::ConvertBlock(TLocalBuffer* buffer) {
  if (!Decode(buffer)) return false;
  return TWavConverter::ConvertBlock(mDecode);
}

}  // namespace slm
