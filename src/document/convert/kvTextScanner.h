// A forward-only scanner over characters that a reader delivers, for looking at text without
// parsing it (the version key of a project file, say). These classes live in namespace
// slm::scan, apart from the foundation's text scanner of the same name.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm::scan {

// A set of character codes 0..255; a character of code 256 or above is never a member.
class TCharSet256 {
 public:
  TCharSet256() = default;
  // Every character of chars, and every code from first to last when first <= last.
  static TCharSet256 Of(const char* chars);
  static TCharSet256 Range(int first, int last);
  TCharSet256 operator|(const TCharSet256& other) const;
  bool Contains(char16_t c) const { return c < 256 && mBits.test(c); }

 private:
  std::bitset<256> mBits;
};

// The source of characters of a scanner.
class TTextReader : public TRefObject {
 public:
  TTextReader() = default;
  // Starts again at the start position; false when there is nothing to read.
  virtual bool Reset() = 0;
  // Stores up to count characters into buffer from the 1-based start on; the number stored.
  virtual int32_t Read(std::u16string& buffer, int32_t start, int32_t count) = 0;
  virtual int32_t Skip(int32_t count) = 0;
  // The stream position of the next character not yet delivered.
  virtual void GetPosition(int32_t& position) = 0;
  // False when the position is at or beyond the end.
  virtual bool SetPosition(int32_t position) = 0;
  virtual int64_t RelativePosition(int32_t position) = 0;

  bool AtEnd() const { return mEnd; }
  int64_t Delivered() const { return mDelivered; }

 protected:
  ~TTextReader() override = default;
  bool mEnd = false;
  int64_t mDelivered = 0;
};

// Scans the characters of a reader in a buffer of fixed length; collected text (Mark ..
// GetMarked) may span any number of buffer fills.
class TTextScanner : public TRefObject {
 public:
  // Takes a reference to the reader (released with the scanner when owned).
  TTextScanner(TTextReader* reader, int32_t bufferLength, bool ownsReader);
  void Dispose() override;

  void Reset();
  // Forward while the character is in the set: true when stopped on one outside it.
  bool SkipWhile(const TCharSet256& set);
  // Forward until the character is in the set: true when found.
  bool SkipTo(const TCharSet256& set);
  bool Next();
  // The current character, 0 at the end.
  char16_t Current();
  bool Mark();
  // The text from the mark to the current position; closes the collection.
  void GetMarked(std::u16string& text);
  bool AtEnd();
  // The text ends after this many characters whatever the reader still holds (a stream may never
  // end).
  void SetLimit(int64_t characters) { mLimit = characters; }

 protected:
  ~TTextScanner() override = default;

 private:
  // Makes the current position valid when text remains; false at the end.
  bool Ensure();
  void Fill();

  TTextReader* mReader = nullptr;
  bool mOwnsReader = false;
  bool mEnd = false;
  std::u16string mBuffer;
  int32_t mValid = 0;
  int64_t mOffset = 0;
  int32_t mPos = 1;
  int32_t mMark = 0;
  std::u16string mCarried;
  int64_t mLimit = INT64_MAX;
};

}  // namespace slm::scan
