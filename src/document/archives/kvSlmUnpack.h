// Reads a packed show: finds the trailer at the end of the file, loads the index, checks that the
// container stands where it was written and hands out streams over single items. A file that is
// too short, or whose trailer or index values are negative or point outside it, holds no container.
#pragma once
#include <cstdint>
#include <string>

#include "document/archives/kvSlmPack.h"
#include "foundation/core/SysObj2.h"
#include "foundation/streams/kvStream.h"

namespace slm {

class TIniFile;
class TIniSection;
class TFileStream;

// Deflated items larger than this are refused rather than unpacked into memory.
constexpr int64_t kMaxInflatedPackItem = int64_t(512) << 20;
// The index holds a few short keys per item: far less than an item may. A larger one is a bomb.
constexpr int64_t kMaxInflatedPackIndex = int64_t(16) << 20;

class TUnpackStruc : public TRefObject {
 public:
  // A stream that cannot be read as text leaves the document empty.
  explicit TUnpackStruc(TStream* stream);
  // The section of the escaped item name, compared without case; nil when absent.
  TIniSection* FindSection(const std::u16string& itemName);
  TIniFile* Index() const { return mIndex.Get(); }

 protected:
  ~TUnpackStruc() override = default;

 private:
  TRef<TIniFile> mIndex;
};

// End position (just after ".dne") and where the container begins; false when there is none.
bool FindPackTrailer(TStream* file, int64_t& endPos, int64_t& startOffset);

// A stream over [start, start + size) of the file: method 1 unpacked into memory (at most
// inflatedLimit bytes, else EZDecompressionError), 2 unscrambled while read, anything else the
// window itself. nil for a nil file. EStreamError "Insufficient Source Size" when the range leaves
// the file.
TStream* OpenPackItemStream(TStream* file, int method, bool ownsFile, const std::string& key, int64_t start, int64_t size,
                            int64_t inflatedLimit = kMaxInflatedPackItem);

class TSlmUnpack : public TRefObject {
 public:
  explicit TSlmUnpack(const std::u16string& fileName, const std::string& key = SlmPackKey());
  void Dispose() override;
  bool IsOpen() const { return static_cast<bool>(mFile); }
  bool Open();
  void Close();
  // The caller holds the one reference; item streams must be freed before this object.
  TStream* OpenItemStream(int method, int64_t start, int64_t size);
  // A handle of its own on the container's file (the caller's), or nil.
  TFileStream* ReopenFile();
  bool FindItem(const std::u16string& itemName, int64_t& position, int& method, int64_t& size);

  int64_t EndPos = 0;
  int64_t Shift = 0;
  TUnpackStruc* Structure() const { return mStructure.Get(); }
  std::u16string Version;
  std::u16string ErrorText;
  const std::u16string& FileName() const { return mFileName; }

 protected:
  ~TSlmUnpack() override = default;

 private:
  TRef<TFileStream> mFile;
  TRef<TUnpackStruc> mStructure;
  std::u16string mFileName;
  std::string mKey;
};

// True and the version text when the file opens as a packed show; never raises.
bool ReadShowVersion(const std::u16string& fileName, std::u16string& version);

}  // namespace slm
