/*
 * Pulls source bytes through an input buffer into an output buffer of PCM. Fill drives the work:
 * it calls ReadInput and ConvertBlock, both virtual, until the output holds enough, and makes up
 * the rest with silence. Reset moves the source and the clock, while ConvertBlock advances the
 * clock by what it appends. Stream must be set before Open, or no seek to the data takes place.
 */
#include "media/audio/WavConverter.h"

#include <cmath>
#include <cstring>

#include "media/audio/PcmResampler.h"

namespace slm {

TWavConverter::TWavConverter() : mInput(New<TLocalBuffer>()), mOutput(New<TLocalBuffer>()) {}

// Defined here because the unique_ptr needs the complete TPcmResampler, which the header only
// declares.
TWavConverter::~TWavConverter() = default;

void TWavConverter::Dispose() {
  FreeAndNil(mInput);
  FreeAndNil(mOutput);
  mResampler.reset();
  TRefObject::Dispose();
}

bool TWavConverter::Open(const TMediaInfo& info) {
  const TWaveFormatEx& source = info.Format();
  // 12288 bytes are 2048 whole stereo frames of 6 bytes; 4096 would leave 4 bytes over.
  if (source.BitsPerSample == 24) mBlockSize = 12288;
  mInput->Format = source;
  mOutput->Format = source;
  mInput->Reserve(mBlockSize);
  mOutput->Reserve(mBlockSize);
  mInfo = info;
  // Needs mInfo, set just above, for the data offset and block size.
  Reset(0);
  if (info.Kind == kMediaFloat || source.BitsPerSample == 24 || source.BitsPerSample == 32)
    SetOutputFormat(StdPcmFormat);
  return true;
}

void TWavConverter::Reset(int32_t ms) {
  mInput->Clear();
  mOutput->Clear();
  const TWaveFormatEx& source = mInfo.Format();
  if (source.BlockAlign == 0 || source.AvgBytesPerSec == 0 || Stream == nullptr) return;
  const auto bytes = static_cast<int64_t>(std::nearbyint(ms / 1000.0 * source.AvgBytesPerSec));
  // Seeks to a block's start so that samples stay aligned: 5 ms at 176400 bytes a second is 882
  // bytes, cut to 220 blocks of 4 = 880.
  StreamWrapper()->Seek(Stream, 0, mInfo.DataOffset + int64_t{source.BlockAlign} * (bytes / source.BlockAlign));
  mCurrentMs = ms;
}

bool TWavConverter::ReadInput() {
  if (Stream == nullptr) return false;
  return mInput->ReadFrom(Stream, int64_t{mInfo.DataOffset} + mInfo.DataSize);
}

bool TWavConverter::ConvertBlock(TLocalBuffer* buffer) {
  int32_t appended = 0;
  if (!mResampler || SameWaveFormat(buffer->Format, mOutputFormat)) {
    appended = buffer->Fill();
    mOutput->Reserve(appended);
    mOutput->Append(buffer);
  } else {
    const int32_t bytes = mResampler->Prepare(buffer->Format, mOutputFormat, buffer->Fill());
    if (bytes == 0) return true;  // too little for one output frame: the next read adds to it
    mOutput->Reserve(bytes);
    appended = mResampler->Convert(buffer->Data(), mOutput->WritePtr());
    mOutput->AddFill(appended);
    // A partial frame at the end stays for the next block.
    buffer->Consume(mResampler->PreparedInputBytes());
  }
  const uint32_t rate = mOutput->Format.AvgBytesPerSec;
  if (rate > 0) mCurrentMs += appended * 1000.0 / rate;
  return true;
}

void TWavConverter::PadOutput(int32_t n) {
  const int32_t missing = n - mOutput->Fill();
  if (missing <= 0) return;
  mOutput->Reserve(missing);
  std::memset(mOutput->WritePtr(), mOutput->Format.BitsPerSample == 8 ? 128 : 0, static_cast<size_t>(missing));
  mOutput->AddFill(missing);
}

// Both failure paths pad up to n, which ends the loop. If 1000 real bytes remain for n = 4096, the
// answer is true with 3096 bytes of silence; once the output has been emptied, the next call gives
// silence only and false.
bool TWavConverter::Fill(int32_t n) {
  bool result = mOutput->Fill() >= n;
  while (mOutput->Fill() < n) {
    if (ReadInput()) {
      result = true;
      if (!ConvertBlock(mInput)) {
        PadOutput(n);
        result = false;
      }
    } else {
      result = mOutput->Fill() > 0;
      PadOutput(n);
    }
  }
  return result;
}

void TWavConverter::SetOutputFormat(const TWaveFormatEx& format) {
  if (!mResampler) mResampler = std::make_unique<TPcmResampler>();
  mOutputFormat = format;
  mOutput->Format = format;
}

const TWaveFormatEx& TWavConverter::OutputFormat() const { return mOutput->Format; }

int32_t TWavConverter::GetCurrentMs() const { return static_cast<int32_t>(std::nearbyint(mCurrentMs)); }

int32_t TChannelList::Add(TObject* item) {
  mSorted = false;
  return TList::Add(item);
}

void TChannelList::Sort(TListCompare compare) {
  TList::Sort(compare);
  mSorted = true;
}

}  // namespace slm
