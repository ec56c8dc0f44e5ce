// The converter of ADPCM WAV data: whole blocks decode through the compression manager into a
// decode buffer of 16-bit PCM at the source's channels and rate. The output holds exactly what was
// decoded; a partial block stays in the input until the rest of it has been read.
#pragma once

#include "media/audio/WavConverter.h"

namespace slm {

namespace platform {
struct TAcmStream;
}

class TAdpcmConverter : public TWavConverter {
 public:
  TAdpcmConverter();
  void Dispose() override;
  bool Open(const TMediaInfo& info) override;
  // Decodes the buffer's whole blocks, then the inherited conversion of the decoded PCM. False
  // when the manager refuses the format or a block.
  bool ConvertBlock(TLocalBuffer* buffer) override;

 protected:
  ~TAdpcmConverter() override = default;

 private:
  bool Decode(TLocalBuffer* buffer);

  TLocalBuffer* mDecode = nullptr;
  platform::TAcmStream* mAcm = nullptr;
  bool mAcmTried = false;
};

}  // namespace slm
