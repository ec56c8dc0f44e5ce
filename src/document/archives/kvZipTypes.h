// The zip structures: one entry per file or folder and the central directory, read from a stream
// (with a scan for local headers when the directory is damaged) and written back, with zip64
// records where a size, offset or count does not fit the classic fields.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/archives/kvArchive.h"
#include "foundation/streams/kvStream.h"

namespace slm {

constexpr uint32_t kZipLocalSig = 0x04034B50;
constexpr uint32_t kZipCentralSig = 0x02014B50;
constexpr uint32_t kZipEndSig = 0x06054B50;
constexpr uint32_t kZipDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64EndSig = 0x06064B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;
constexpr uint16_t kZipFlagEncrypted = 1 << 0;
constexpr uint16_t kZipFlagDescriptor = 1 << 3;
constexpr uint16_t kZipFlagUTF8 = 1 << 11;
// The "made by" host of entries whose external attributes carry Unix mode bits in their upper half.
constexpr uint8_t kZipHostUnix = 3;

class TZipSimpleItem : public TRefObject {
 public:
  int64_t Start = 0;
  int64_t Size = 0;

 protected:
  ~TZipSimpleItem() override = default;
};

class TZipItem : public TZipSimpleItem {
 public:
  TArchItem* Item = nullptr;  // not owned
  int64_t Offset = -1;        // of the local header; -1 while not written
  uint16_t Method = 0;
  uint8_t Host = 0;
  uint16_t Flags = 0;
  uint32_t Crc = 0;
  uint16_t DosTime = 0;
  uint16_t DosDate = 0;
  uint32_t ExternalAttributes = 0;
  std::u16string Name;  // "/" between components
  std::string RawName;  // the name's bytes as the central directory holds them
  // Where the next entry's local header (or the directory) begins: the entry's data ends there at
  // the latest. Entries sharing a local header get their own offset.
  int64_t DataLimit = INT64_MAX;

 protected:
  ~TZipItem() override = default;
};

// DOS date and time of a system time and back (seconds even).
void SystemTimeToDos(const TSystemTime& time, uint16_t& dosDate, uint16_t& dosTime);
TSystemTime DosToSystemTime(uint16_t dosDate, uint16_t dosTime);
// Item attribute bits from a central entry's host and external attributes (hosts 0, 10, 11, 14).
uint16_t ZipAttributesFromHost(uint8_t host, uint32_t external);
uint32_t ZipAttributesToDos(uint16_t attributes);

// Makes (or finds) the tree item for an entry path ("\" separators) read from the directory.
using TZipAddItem = std::function<TArchItem*(const std::u16string& path, bool isFolder)>;

class TZipStructure : public TZipSimpleItem {
 public:
  static constexpr int32_t kBufferSize = 1048576;
  // Directories of more entries than this are refused as damaged.
  static constexpr int64_t kMaxEntries = 1 << 20;

  TZipStructure();
  void Dispose() override;

  // Reads the directory from the stream; a damaged one falls back to scanning local headers.
  // EArchiveAbort when the call-back asks to stop.
  void ReadDirectory(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack);
  // The central directory and end record at the stream's position.
  void WriteDirectory(TStream* stream, TArchiveCallBack* callBack);
  // A new entry for the item, appended.
  TZipItem* AddEntry(TArchItem* item);
  // The local header's bytes for the entry (zip64 extra when zip64 is set).
  std::vector<uint8_t> BuildLocalHeader(const TZipItem& entry, bool zip64) const;
  int64_t DirectorySizeEstimate() const { return 46 * static_cast<int64_t>(Entries.size()) + 22; }
  bool HasDirectory() const { return Start >= 0 && Size > 0; }

  std::vector<TRef<TZipItem>> Entries;
  std::u16string Comment;
  // The comment's bytes as read: the end record names no encoding, so an unchanged comment is
  // written back byte for byte.
  std::vector<uint8_t> CommentBytes;
  bool UTF8 = false;

 protected:
  ~TZipStructure() override = default;

 private:
  void ReadCentral(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack);
  void ScanLocalHeaders(TStream* stream, const TZipAddItem& add, TArchiveCallBack* callBack);
  TZipItem* Adopt(const TZipAddItem& add, const std::u16string& name, bool folder);
  // Sets every placed entry's DataLimit, the last one's to end.
  void LimitEntries(int64_t end);
};

}  // namespace slm
