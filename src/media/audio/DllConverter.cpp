/*
 * Decodes a source through a plug-in and feeds the PCM to the inherited wave conversion. Open
 * gives the plug-in the stream, the Write callback and mDecode as its context; each ConvertBlock
 * asks for a portion, which arrives in mDecode through Write, and passes that buffer to the base
 * class.
 */
#include "media/audio/DllConverter.h"

#include "media/audio/DllDec.h"

namespace slm {

TDllConverter::TDllConverter(std::shared_ptr<TDllDec> plugin) : mPlugin(std::move(plugin)), mDecode(New<TLocalBuffer>()) {}

void TDllConverter::Dispose() {
  // The decoder goes first because it still holds the pointer to mDecode as its callback context.
  // A handle exists only if mPlugin was set, so no extra test is needed.
  if (mHandle != nullptr) mPlugin->Api().DestroyDecoder(mHandle);
  mHandle = nullptr;
  FreeAndNil(mDecode);
  TWavConverter::Dispose();
}

bool TDllConverter::Open(const TMediaInfo& info) {
  const bool ok = TWavConverter::Open(info);
  const TWaveFormatEx& source = info.Format();
  // Channels and rate come from the source, but the sample size is always 16 bits, whatever the
  // source's own format says.
  mDecode->Format = PcmWaveFormat(source.Channels, static_cast<int32_t>(source.SamplesPerSec), 16);
  mDecode->Reserve(mBlockSize);
  if (mPlugin && mPlugin->Valid() && Stream != nullptr)
    mHandle = mPlugin->Api().CreateDecoder(Stream, &StreamCallbackTable(), Write, mDecode, 0);
  return ok && mHandle != nullptr;
}

// Called from inside the plug-in: nothing may be thrown back into it.
void TDllConverter::Write(void* context, const void* data, int32_t bytes) {
  try {
    static_cast<TLocalBuffer*>(context)->Put(data, bytes);
  } catch (const std::exception&) {
    // Memory ran out: the portion is lost, the decoding goes on.
  }
}

bool TDllConverter::ReadInput() { return true; }

bool TDllConverter::ConvertBlock(TLocalBuffer*) {
  if (mHandle == nullptr) return false;
  mPlugin->Api().Decode(mHandle);
  // The fill, not the result of Decode, tells whether anything is left to convert.
  if (mDecode->Fill() == 0) return false;
  return TWavConverter::ConvertBlock(mDecode);
}

void TDllConverter::Reset(int32_t ms) {
  if (mHandle == nullptr) return;
  mInput->Clear();
  mDecode->Clear();
  mOutput->Clear();
  int32_t reached = ms;
  // The plug-in may change the value passed in: asked for 5000 ms and landing on 4980, it makes
  // mCurrentMs 4980.
  mPlugin->Api().SetPosition(mHandle, &reached);
  mCurrentMs = reached;
}

}  // namespace slm
