// Text scanners: read a text stream block by block in its own encoding (UTF-8 or UTF-16 with a
// byte-order mark, else the ANSI code page), skip to and over sets of ASCII characters in the raw
// bytes, and decode only the ranges asked for. On top of them, the lines of a file or stream are
// loaded into a string list.
//
// Positions and counts are bytes of the stream. Line breaks are the characters 13 and 10: CR LF,
// LF CR, CR and LF each end one line. Decoding errors never raise: they set the error flag and the
// error text (the class name, ".GetText: " and the reason), after which NextLine fails until Reset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

class TStream;
class IStrings;

class TTextScanner : public TRefObject {
 public:
  // Frees the stream when the scanner owns it.
  void Dispose() override;

  // Byte position of the current character.
  virtual int64_t GetPosition() = 0;
  // Moves to a byte position (never before the text start).
  virtual void SetPosition(int64_t position) = 0;
  // Clears the error and loads the block at the text start; true when there is text.
  virtual bool Reset() = 0;
  // Advances to the next character below 128 that is in the set; false at the end.
  virtual bool SkipTo(const TCharSet& set) = 0;
  // Advances while the character is below 128 and in the set; true when it stopped on another
  // character, false at the end.
  virtual bool SkipWhile(const TCharSet& set) = 0;
  // Decodes count bytes from byte position pos; false on failure (ErrorText says why).
  virtual bool GetText(int64_t count, std::u16string& text, int64_t pos) = 0;
  // The same range as UTF-8.
  virtual bool GetTextUTF8(int64_t count, std::string& text, int64_t pos);
  // The current character, or 0 at the end; only characters below 128 are meaningful to callers.
  virtual char16_t CurrentChar() = 0;
  // Moves n characters forward when the stream can be positioned there; otherwise false and the
  // position stays.
  virtual bool Advance(int32_t n) = 0;
  // Converts count raw bytes of this encoding from data[offset] (high: the last valid index).
  virtual bool DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                          int64_t offset) = 0;

  TStream* Stream() const { return mStream; }
  bool OwnsStream() const { return mOwnsStream; }
  // Byte position just after the byte-order mark.
  int64_t TextStart() const { return mTextStart; }
  bool AtEnd() const { return mEnd; }
  bool Error() const { return mError; }
  const std::u16string& ErrorText() const { return mErrorText; }

 protected:
  // Takes over the caller's reference of the stream when it owns it.
  TTextScanner(TStream* stream, bool ownsStream, int64_t textStart);
  ~TTextScanner() override = default;
  // Sets the error flag; the text is the class name followed by ".GetText: " and the reason.
  void SetError(const char* reason);
  void SetErrorText(const std::u16string& text);

  TStream* mStream;
  bool mOwnsStream;
  int64_t mTextStart;
  bool mEnd = false;
  bool mError = false;
  std::u16string mErrorText;
};

// A scanner over one loaded block of the stream; moving inside it only changes the offset.
class TBufferedScanner : public TTextScanner {
 public:
  static constexpr int32_t kBlockSize = 32768;

  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  bool Reset() override;
  bool GetText(int64_t count, std::u16string& text, int64_t pos) override;
  char16_t CurrentChar() override;
  bool Advance(int32_t n) override;

  int64_t BlockPosition() const { return mBlockPos; }
  int32_t BlockCount() const { return mValid; }

 protected:
  TBufferedScanner(TStream* stream, bool ownsStream, int64_t textStart, int32_t charSize);
  ~TBufferedScanner() override = default;

  // Reads the block at a position (the text start at the earliest); when the stream cannot be
  // positioned exactly there, from where it got to. No bytes set the end flag.
  void LoadBlock(int64_t position);
  // Makes sure a whole character lies at the offset, loading the block there when needed; false
  // (and the end flag) at the end of the text.
  bool EnsureChar();
  // Reads up to count bytes from byte position pos into out (growing it only as bytes arrive);
  // false when the stream holds fewer or fails.
  bool ReadRange(int64_t pos, int64_t count, std::vector<uint8_t>& out);
  virtual char16_t UnitAt(int32_t offset) const = 0;

  std::vector<uint8_t> mBlock;
  int64_t mBlockPos = 0;
  int32_t mValid = 0;
  int32_t mOffset = 0;
  int32_t mCharSize;
};

// One byte per character, decoded in the ANSI code page.
class TAnsiScanner : public TBufferedScanner {
 public:
  TAnsiScanner(TStream* stream, bool ownsStream, int64_t textStart);
  bool SkipTo(const TCharSet& set) override;
  bool SkipWhile(const TCharSet& set) override;
  bool DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                  int64_t offset) override;

 protected:
  ~TAnsiScanner() override = default;
  char16_t UnitAt(int32_t offset) const override { return mBlock[static_cast<size_t>(offset)]; }
};

// Steps byte by byte like the ANSI scanner (UTF-8 sequences never match an ASCII set) and decodes
// UTF-8 leniently; GetTextUTF8 gives the raw bytes.
class TUTF8Scanner : public TAnsiScanner {
 public:
  TUTF8Scanner(TStream* stream, bool ownsStream, int64_t textStart);
  bool GetTextUTF8(int64_t count, std::string& text, int64_t pos) override;
  bool DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                  int64_t offset) override;

 protected:
  ~TUTF8Scanner() override = default;
};

// Two bytes per character, either byte order; sets only ever match units below 128.
class TUTF16Scanner : public TBufferedScanner {
 public:
  TUTF16Scanner(TStream* stream, bool ownsStream, int64_t textStart, bool bigEndian);
  bool SkipTo(const TCharSet& set) override;
  bool SkipWhile(const TCharSet& set) override;
  bool DecodeText(const uint8_t* data, int64_t high, std::u16string& text, int64_t count,
                  int64_t offset) override;
  bool BigEndian() const { return mBigEndian; }

 protected:
  ~TUTF16Scanner() override = default;
  char16_t UnitAt(int32_t offset) const override;

 private:
  bool mBigEndian;
};

// Chooses the scanner by the first three bytes: EF BB BF UTF-8 (text start 3), FF FE UTF-16
// little-endian, FE FF big-endian (text start 2), anything else ANSI (text start 0). The caller
// holds the reference of the result; null when the stream cannot be read.
using TCreateTextScannerHook = TTextScanner* (*)(TStream* stream, bool ownsStream);
extern TCreateTextScannerHook CreateTextScanner;
TTextScanner* DefaultCreateTextScanner(TStream* stream, bool ownsStream);

// Calls the hook; null for a null stream. When no scanner results, an owned stream is freed.
TTextScanner* NewTextScanner(TStream* stream, bool ownsStream);

// The next line: its start and byte count (the line break excluded); the scanner is then past
// the line break. False at the end or after an error.
bool NextLine(TTextScanner* scanner, int64_t& lineStart, int64_t& byteCount);

// Adds the text of every line of the stream to the list. False when no scanner can be made or a
// line cannot be decoded or read (the lines before it stay in the list); true otherwise, also for
// an empty stream.
bool LoadTextStreamLines(TStream* stream, IStrings* list);
// The same for a file, opened for reading and sharing reading and writing; false when it does
// not exist or cannot be opened (the list unchanged).
bool LoadTextFileLines(const std::u16string& fileName, IStrings* list);

}  // namespace slm
