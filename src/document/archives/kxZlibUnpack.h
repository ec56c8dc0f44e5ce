// The "Inflate" unpack method: raw deflate read from the source in 1 MiB blocks. Rewinding
// restarts decompression at the first packed byte; moving forward skips.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "document/archives/kvUnpackMethod.h"

struct z_stream_s;

namespace slm::zippack {

class TInflateStream : public TUnpackStream {
 public:
  static constexpr int32_t kBlockSize = 1048576;
  TInflateStream(TStream* source, int64_t size);
  static TUnpackStream* Create(TStream* source, int64_t size);
  void Dispose() override;
  int64_t GetPosition() override { return mPosition; }
  // A move back restarts at the base; the skip forward ends where the data ends.
  void SetPosition(int64_t position) override;
  // 0 at the end of the data; corrupt or truncated data raises EZDecompressionError.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TInflateStream() override;

 private:
  TStream* mSource;
  int64_t mPosition = 0;
  int64_t mBase;
  bool mEnded = false;
  bool mZActive = false;
  std::unique_ptr<z_stream_s> mZ;
  std::vector<uint8_t> mInput;
};

}  // namespace slm::zippack
