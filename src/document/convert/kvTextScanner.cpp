/*
 * Moves forward over a reader's text through one buffer, collecting marked stretches on the way.
 * Every move goes through Ensure, which calls Fill once mPos has passed mValid; positions are
 * 1-based, and a mMark of 0 means that no collection is open. What a refill would overwrite of a
 * marked text goes to mCarried, and GetMarked joins it to the part still in the buffer.
 */
#include "document/convert/kvTextScanner.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"

namespace slm::scan {

TCharSet256 TCharSet256::Of(const char* chars) {
  TCharSet256 set;
  for (const char* c = chars; *c != 0; ++c) set.mBits.set(static_cast<uint8_t>(*c));
  return set;
}

TCharSet256 TCharSet256::Range(int first, int last) {
  TCharSet256 set;
  for (int c = first; c <= last && c < 256; ++c)
    if (c >= 0) set.mBits.set(static_cast<size_t>(c));
  return set;
}

TCharSet256 TCharSet256::operator|(const TCharSet256& other) const {
  TCharSet256 set;
  set.mBits = mBits | other.mBits;
  return set;
}

TTextScanner::TTextScanner(TTextReader* reader, int32_t bufferLength, bool ownsReader)
    : mReader(reader), mOwnsReader(ownsReader) {
  SLM_ASSERT(reader != nullptr, "reader");
  mBuffer.assign(static_cast<size_t>(bufferLength < 16 ? 16 : bufferLength), u'\0');
  Reset();
}

void TTextScanner::Dispose() {
  if (mOwnsReader && mReader != nullptr) mReader->Free();
  mReader = nullptr;
  TRefObject::Dispose();
}

void TTextScanner::Reset() {
  mPos = 1;
  mValid = 0;
  mOffset = 0;
  mEnd = false;
  mReader->Reset();
  mMark = 0;
  mCarried.clear();
  Fill();
}

// Callers come here with no unread characters, so kept is 0 and the new block starts at position
// 1. With mPos 1025 and mMark 1000, the 25 characters 1000 to 1024 are carried, mOffset grows by
// 1024, and mPos and mMark become 1.
void TTextScanner::Fill() {
  if (mEnd) return;
  const int32_t consumed = mPos - 1;
  if (mMark > 0) mCarried.append(mBuffer, static_cast<size_t>(mMark - 1), static_cast<size_t>(mPos - mMark));
  const int32_t kept = mValid - consumed > 0 ? mValid - consumed : 0;
  if (consumed > 0 && kept > 0) mBuffer.replace(0, static_cast<size_t>(kept), mBuffer, static_cast<size_t>(consumed), static_cast<size_t>(kept));
  mOffset += consumed;
  mPos = kept + 1;
  if (mMark > 0) mMark = mPos;
  int32_t room = static_cast<int32_t>(mBuffer.size()) - kept;
  // A limit of 1500 leaves room for 476 characters after a first fill of 1024; once it is reached
  // room is 0, which ends the text.
  if (mLimit - (mOffset + kept) < room) room = static_cast<int32_t>(std::max<int64_t>(mLimit - (mOffset + kept), 0));
  const int32_t got = room > 0 ? mReader->Read(mBuffer, kept + 1, room) : 0;
  mValid = kept + got;
  if (got == 0) mEnd = true;
}

bool TTextScanner::Ensure() {
  while (mPos > mValid) {
    if (mEnd) return false;
    Fill();
  }
  return true;
}

bool TTextScanner::AtEnd() { return !Ensure(); }

char16_t TTextScanner::Current() { return Ensure() ? mBuffer[static_cast<size_t>(mPos - 1)] : u'\0'; }

bool TTextScanner::Next() {
  if (!Ensure()) return false;
  ++mPos;
  return Ensure();
}

bool TTextScanner::SkipWhile(const TCharSet256& set) {
  while (Ensure()) {
    if (!set.Contains(mBuffer[static_cast<size_t>(mPos - 1)])) return true;
    ++mPos;
  }
  return false;
}

bool TTextScanner::SkipTo(const TCharSet256& set) {
  while (Ensure()) {
    if (set.Contains(mBuffer[static_cast<size_t>(mPos - 1)])) return true;
    ++mPos;
  }
  return false;
}

bool TTextScanner::Mark() {
  // A second Mark is refused while a collection is open, so GetMarked has to close the first.
  if (mMark > 0 || !Ensure()) return false;
  mMark = mPos;
  mCarried.clear();
  return true;
}

void TTextScanner::GetMarked(std::u16string& text) {
  text.clear();
  if (mMark == 0) return;
  const int32_t end = mPos <= mValid + 1 ? mPos : mValid + 1;
  text = mCarried;
  if (end > mMark) text.append(mBuffer, static_cast<size_t>(mMark - 1), static_cast<size_t>(end - mMark));
  mCarried.clear();
  mMark = 0;
}

}  // namespace slm::scan
