// The "Deflate" pack method: raw deflate (no zlib header or checksum) written to the target in
// whole 1 MiB blocks; freeing the stream completes the data.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "document/archives/kvPackMethod.h"

struct z_stream_s;

namespace slm::zippack {

// zlib's level for a pack level of 0 to 5 (0, 1, 3, 5, 7, 9); EPackError outside that range.
int ZipPackLevel(int8_t level);

class TDeflateStream : public TPackStream {
 public:
  static constexpr int32_t kBlockSize = 1048576;
  TDeflateStream(TStream* target, int8_t level);
  static TPackStream* Create(TStream* target, int8_t level);
  // Writes the final compressed bytes; raises when the target fails (zlib is ended anyway).
  void Dispose() override;
  int64_t GetPosition() override { return mPosition; }
  void SetPosition(int64_t position) override { mPosition = position; }
  int64_t GetSize() override { return mSize; }
  void SetSize(int64_t size) override { mSize = size; }
  // Copies the whole source from its start, without clearing first.
  void LoadFromStream(TStream* source) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TDeflateStream() override;

 private:
  void Flush(int32_t bytes);
  void Finish();

  TStream* mTarget;
  int64_t mPosition = 0;
  int64_t mBase;
  int64_t mSize = 0;
  std::unique_ptr<z_stream_s> mZ;
  bool mZActive = false;
  std::vector<uint8_t> mBuffer;
};

}  // namespace slm::zippack
