// TDocStorage: the streams of a compound file (structured storage), read by name from its root
// storage. The reader is our own: the header, the sector and mini-sector allocation tables, the
// directory and the chains of the streams are checked against the file's size, and a damaged file
// opens no stream rather than reading past what it holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileStream;

// Result codes of OpenStream, as the system numbers them.
constexpr int32_t kStorageOk = 0;
constexpr int32_t kStorageNoStream = -1;             // no storage, or no stream of that name
constexpr int32_t kStorageCorrupt = int32_t(0x80030109u);  // the stream's chain leaves the file

// The files read are configuration: larger ones are refused before they are read.
constexpr int64_t kMaxCompoundFileBytes = 16 * 1024 * 1024;

class TDocStorage : public TRefObject {
 public:
  // With create a new, empty compound file replaces the file (written beside it and renamed);
  // otherwise an existing one is opened. Either way the file stays open for reading and writing,
  // shared with nobody, until the object goes. On failure there is no storage and every later call
  // fails.
  TDocStorage(const std::u16string& fileName, bool create);
  void Dispose() override;

  bool HasStorage() const { return mFile != nullptr; }
  // Opens a stream of the root storage (names compare ignoring case), closing the open one.
  int32_t OpenStream(const std::u16string& name);
  // Up to count bytes of the open stream from where the last read ended; 0 without a stream.
  int32_t Read(void* buffer, int32_t count);
  void CloseStream();
  // Bytes of the open stream not read yet.
  int64_t Remaining() const { return mStreamOpen ? int64_t(mStream.size() - mStreamPos) : 0; }
  // The names of the root storage's streams, in directory order.
  std::vector<std::u16string> StreamNames() const;

 protected:
  ~TDocStorage() override = default;

 private:
  struct TEntry {
    std::u16string Name;
    uint8_t Type = 0;
    uint32_t Left = 0, Right = 0, Child = 0;
    uint32_t Start = 0;
    uint64_t Size = 0;
  };
  bool Parse();
  bool ReadChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                 std::vector<uint8_t>& out) const;
  const uint8_t* Sector(uint32_t index) const;
  // The entries below the root storage, the tree walked without following a loop.
  std::vector<uint32_t> RootChildren() const;

  TFileStream* mFile = nullptr;  // owned: holds the file for the storage's lifetime
  std::vector<uint8_t> mBytes;
  uint32_t mSectorSize = 512;
  uint32_t mMiniCutoff = 4096;
  std::vector<uint32_t> mFat;
  std::vector<uint32_t> mMiniFat;
  std::vector<uint8_t> mMiniStream;
  std::vector<TEntry> mEntries;
  std::vector<uint8_t> mStream;  // the open stream's bytes
  bool mStreamOpen = false;
  size_t mStreamPos = 0;
};

// The bytes of an empty compound file (a root storage without streams), as Create writes it.
std::vector<uint8_t> EmptyCompoundFile();

}  // namespace slm
