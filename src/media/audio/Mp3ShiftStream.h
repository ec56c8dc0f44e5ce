// A read view of a stream that starts at a byte offset (MPEG data stored inside a RIFF file).
// Positions and the size count from the offset; reads and writes pass through unchanged. The view
// does not own the inner stream.
#pragma once
#include <cstdint>

#include "foundation/streams/kvStream.h"

namespace slm {

class TMp3ShiftStream : public TStream {
 public:
  // Puts the inner stream at the shift.
  TMp3ShiftStream(TStream* inner, int64_t shift);
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t GetSize() override;
  // An assertion: the view cannot change its file's size.
  void SetSize(int64_t size) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  TStream* Inner() const { return mInner; }
  int64_t Shift() const { return mShift; }

 protected:
  ~TMp3ShiftStream() override = default;

 private:
  TStream* mInner;
  int64_t mShift;
};

}  // namespace slm
