/*
 * Keeps the view and its inner stream on one shared position by adding the shift on the way in and
 * subtracting it on the way out, so moving either one moves the other.
 */
#include "media/audio/Mp3ShiftStream.h"

namespace slm {

TMp3ShiftStream::TMp3ShiftStream(TStream* inner, int64_t shift) : mInner(inner), mShift(shift) {
  mInner->SetPosition(shift);
}

int64_t TMp3ShiftStream::GetPosition() { return mInner->GetPosition() - mShift; }

void TMp3ShiftStream::SetPosition(int64_t position) { mInner->SetPosition(position + mShift); }

// With a shift of 44, an inner stream of 1000 bytes reports 956.
int64_t TMp3ShiftStream::GetSize() { return mInner->GetSize() - mShift; }

void TMp3ShiftStream::SetSize(int64_t) { SLM_FAIL("Assertion failure"); }

int32_t TMp3ShiftStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return mInner->Read(buffer, offset, count);
}

int32_t TMp3ShiftStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return mInner->Write(buffer, offset, count);
}

}  // namespace slm
