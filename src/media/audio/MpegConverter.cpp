#include "media/audio/MpegConverter.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <cstdio>

namespace slm {

namespace {

struct TDecoderSlot {
  std::mutex Lock;
  TMpg123* Decoder = nullptr;
  int32_t Users = 0;
};

TDecoderSlot& DecoderSlot() {
  static auto* slot = new TDecoderSlot();  // lives until the process ends
  return *slot;
}

constexpr int32_t kDecodeRoom = 8192;
constexpr long kPreFrames = 12;

}  // namespace

// --- the decoder ----------------------------------------------------------------------------------

TMpg123* TMpg123::AddUser() {
  TDecoderSlot& s = DecoderSlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Decoder == nullptr) s.Decoder = new TMpg123();
  ++s.Users;
  return s.Decoder;
}

void TMpg123::RemoveUser() {
  TDecoderSlot& s = DecoderSlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Users == 0 || --s.Users > 0) return;
  delete s.Decoder;
  s.Decoder = nullptr;
}

int32_t TMpg123::Users() {
  TDecoderSlot& s = DecoderSlot();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Users;
}

void TMpg123::Init(TMpegDecoderState& state, int32_t rate, int32_t channels) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  Exit(state);
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) return;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // A frame may take its data from up to 511 bytes of the frames before it (the bit reservoir):
  // after a seek, enough frames before the target are decoded that low rates lose nothing.
  mpg123_param(handle, MPG123_PREFRAMES, kPreFrames, 0.0);
  mpg123_format_none(handle);
  if (mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(handle) != MPG123_OK) {
    mpg123_delete(handle);
    return;
  }
  state = handle;
}

void TMpg123::Exit(TMpegDecoderState& state) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (state == nullptr) return;
  mpg123_delete(state);
  state = nullptr;
}

int32_t TMpg123::Decode(TMpegDecoderState state, const uint8_t* input, int32_t inputBytes, uint8_t* output,
                        int32_t outputBytes, int32_t& done) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  done = 0;
  if (state == nullptr) return MP3_ERR;
  size_t produced = 0;
  const int result = mpg123_decode(state, input, static_cast<size_t>(std::max(inputBytes, 0)), output,
                                   static_cast<size_t>(std::max(outputBytes, 0)), &produced);
  done = static_cast<int32_t>(produced);
  switch (result) {
    case MPG123_OK:
    case MPG123_NEW_FORMAT:
      return MP3_OK;
    case MPG123_NEED_MORE:
    case MPG123_DONE:
      return MP3_NEED_MORE;
    default:
      return MP3_ERR;
  }
}

bool TMpg123::Feed(TMpegDecoderState state, const uint8_t* input, int32_t inputBytes) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  return state != nullptr && inputBytes > 0 &&
         mpg123_feed(state, input, static_cast<size_t>(inputBytes)) == MPG123_OK;
}

int32_t TMpg123::SeekSample(TMpegDecoderState state, int64_t sample, int64_t& inputOffset) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  inputOffset = -1;
  if (state == nullptr) return MP3_ERR;
  off_t offset = 0;
  const off_t reached = mpg123_feedseek(state, static_cast<off_t>(sample), SEEK_SET, &offset);
  if (reached == MPG123_NEED_MORE) return MP3_NEED_MORE;
  if (reached < 0 || offset < 0) return MP3_ERR;
  inputOffset = offset;
  return MP3_OK;
}

// --- the converter --------------------------------------------------------------------------------

TMpegConverter::TMpegConverter() : mDecoder(TMpg123::AddUser()), mDecode(New<TLocalBuffer>()) {}

void TMpegConverter::Dispose() {
  if (mDecoder != nullptr) {
    mDecoder->Exit(mState);
    mDecoder = nullptr;
    TMpg123::RemoveUser();
  }
  FreeAndNil(mDecode);
  TWavConverter::Dispose();
}

bool TMpegConverter::Open(const TMediaInfo& info) {
  if (!info.VbrFlag() && info.FrameLength > 0) mBlockSize = std::min(6 * info.FrameLength, 4096);
  const TWaveFormatEx& source = info.Format();
  mDecode->Format = PcmWaveFormat(source.Channels, static_cast<int32_t>(source.SamplesPerSec), 16);
  mDecode->Reserve(mBlockSize);
  // Positions at the start through Reset, which starts the decoder (it keeps what it has read).
  const bool ok = TWavConverter::Open(info);
  if (mState == nullptr) mDecoder->Init(mState, static_cast<int32_t>(source.SamplesPerSec), source.Channels);
  return ok && mState != nullptr;
}

bool TMpegConverter::ReadInput() {
  const int32_t before = mInput->Fill();
  if (!TWavConverter::ReadInput()) {
    // The decoder may still hold input it took in while seeking: one turn without new input lets
    // it out.
    if (mDrained) return false;
    mDrained = true;
    return true;
  }
  mResync.ResyncBlock(Stream, mInput->Data() + before, mInput->Fill() - before, mCarried);
  return true;
}

bool TMpegConverter::ConvertBlock(TLocalBuffer* buffer) {
  mDecode->Reserve(kDecodeRoom);
  int32_t done = 0;
  int32_t result = mDecoder->Decode(mState, buffer->Data(), buffer->Fill(), mDecode->WritePtr(),
                                    mDecode->FreeSpace(), done);
  mDecode->AddFill(done);
  buffer->Clear();  // the decoder keeps its own copy
  while (result == MP3_OK) {
    mDecode->Reserve(kDecodeRoom);
    result = mDecoder->Decode(mState, nullptr, 0, mDecode->WritePtr(), mDecode->FreeSpace(), done);
    mDecode->AddFill(done);
  }
  if (mDecode->Fill() > 0) return TWavConverter::ConvertBlock(mDecode);
  // The first blocks of a stream may give nothing yet; only a failed decoder ends the source.
  return result == MP3_NEED_MORE;
}

// The decoder passes over a Xing frame itself but would play a VBRI frame as silence.
void TMpegConverter::SkipVbriFrame() {
  TStreamWrapperClass* registry = StreamWrapper();
  const int64_t at = registry->Tell(Stream);
  if (at != mInfo.DataOffset || !mInfo.VbrFlag()) return;
  uint8_t frame[64];
  const int32_t got = registry->Read(Stream, frame, sizeof(frame));
  const TMpegFrameHeader header = ParseMpegFrameHeader(frame);
  const TVbrHeader vbr = got >= 4 && IsMpegFrameHeader(frame) ? ReadVbrHeader(header, frame, got) : TVbrHeader();
  const bool vbri = vbr.Present && std::memcmp(vbr.Magic, "VBRI", 4) == 0;
  registry->Seek(Stream, 0, vbri ? at + MpegFrameLength(header) : at);
}

void TMpegConverter::Reset(int32_t ms) {
  const TWaveFormatEx& source = mInfo.Format();
  if (source.AvgBytesPerSec == 0 || Stream == nullptr) return;
  mInput->Clear();
  mOutput->Clear();
  mDecode->Clear();
  mCarried = 0;
  mDrained = false;
  mDecoder->Init(mState, static_cast<int32_t>(source.SamplesPerSec), source.Channels);
  TStreamWrapperClass* registry = StreamWrapper();
  registry->Seek(Stream, 0, mInfo.DataOffset);
  SkipVbriFrame();
  const int64_t first = registry->Tell(Stream);
  // The sample a decode from the start reaches at ms (ffmpeg's trim rounds the same way).
  const int64_t sample = std::llround(double(std::max(ms, 0)) * source.SamplesPerSec / 1000.0);
  // The decoder learns the stream (its encoder delay, its frames) from the start before it can say
  // where to go on; a stream it cannot place starts from the beginning.
  int64_t offset = -1;
  uint8_t block[16384];
  for (int32_t read = 0; read < 1024 && sample > 0; ++read) {
    const int32_t result = mDecoder->SeekSample(mState, sample, offset);
    if (result != MP3_NEED_MORE) break;
    const int32_t got = registry->Read(Stream, block, static_cast<int32_t>(sizeof(block)));
    if (got <= 0 || !mDecoder->Feed(mState, block, got)) break;
  }
  const bool placed = offset >= 0 || sample == 0;
  if (offset < 0) {
    mDecoder->Init(mState, static_cast<int32_t>(source.SamplesPerSec), source.Channels);
    offset = 0;
  }
  // The decoder goes on inside a frame: the rest of that frame is no garbage to skip.
  int64_t frame = first;
  while (frame < first + offset) {
    uint8_t header[4];
    registry->Seek(Stream, 0, frame);
    if (registry->Read(Stream, header, 4) != 4 || !IsMpegFrameHeader(header)) break;
    const int32_t length = MpegFrameLength(ParseMpegFrameHeader(header));
    if (length <= 0) break;
    frame += length;
  }
  mCarried = static_cast<int32_t>(std::clamp<int64_t>(frame - (first + offset), 0, INT32_MAX));
  registry->Seek(Stream, 0, first + offset);
  mCurrentMs = placed ? ms : 0;
}

}  // namespace slm
