// The converter of MPEG audio (layers I to III, also MPEG data inside a RIFF file) through the
// mpg123 decoder, and TMpg123, which serialises every use of that decoder in the process.
#pragma once
#include <cstdint>
#include <mutex>

#include "media/audio/MpegInfo3.h"
#include "media/audio/WavConverter.h"

struct mpg123_handle_struct;

namespace slm {

// Results of Decode.
constexpr int32_t MP3_OK = 0;
constexpr int32_t MP3_NEED_MORE = 1;
constexpr int32_t MP3_ERR = -1;

using TMpegDecoderState = mpg123_handle_struct*;

// One per process while any MPEG converter lives.
class TMpg123 : public TObject {
 public:
  // A decoder for 16-bit output at that rate and channel count (replacing the state's old one).
  void Init(TMpegDecoderState& state, int32_t rate, int32_t channels);
  void Exit(TMpegDecoderState& state);
  // Feeds the input (none: nil and 0) and takes what fits in the output; MP3_OK while output may
  // follow, MP3_NEED_MORE when the decoder wants input, MP3_ERR on an error (which ends decoding).
  int32_t Decode(TMpegDecoderState state, const uint8_t* input, int32_t inputBytes, uint8_t* output,
                 int32_t outputBytes, int32_t& done);
  // Feeds input without decoding; false on an error.
  bool Feed(TMpegDecoderState state, const uint8_t* input, int32_t inputBytes);
  // Positions a decoder fed from the stream's first frame at an output sample (the encoder's delay
  // left out, as the decoder leaves it out from the start): MP3_OK with the offset from the first
  // byte fed where input goes on, MP3_NEED_MORE while it must see more of the stream's start first.
  int32_t SeekSample(TMpegDecoderState state, int64_t sample, int64_t& inputOffset);

  static TMpg123* AddUser();
  static void RemoveUser();
  static int32_t Users();

 private:
  std::recursive_mutex mLock;
};

class TMpegConverter : public TWavConverter {
 public:
  TMpegConverter();
  void Dispose() override;
  bool Open(const TMediaInfo& info) override;
  bool ReadInput() override;
  // Decodes the input block; the decoded PCM goes through the inherited conversion. False when the
  // decoder failed without output.
  bool ConvertBlock(TLocalBuffer* buffer) override;
  // Positions at ms exactly, as a decode from the start reaches it: the decoder finds the frame
  // and decodes the frames before it that the bit reservoir needs.
  void Reset(int32_t ms) override;

 protected:
  ~TMpegConverter() override = default;

 private:
  void SkipVbriFrame();

  TMpg123* mDecoder = nullptr;
  TMpegDecoderState mState = nullptr;
  TLocalBuffer* mDecode = nullptr;
  TMpegInfo mResync;
  int32_t mCarried = 0;
  bool mDrained = false;  // the end of the input was reached and the decoder's rest taken
};

}  // namespace slm
