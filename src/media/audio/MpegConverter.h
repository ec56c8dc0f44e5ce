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
  // Positions on the frame before ms with a pre-roll of up to 100 ms that is decoded and dropped.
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
};

}  // namespace slm
