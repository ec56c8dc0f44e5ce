/*
 * Reads compound files, in which streams are scattered over sectors linked by an allocation table,
 * and can write an empty one. The constructor loads the whole file into memory, and Parse builds
 * the tables, the directory and the mini stream from it. OpenStream finds a name among the root's
 * children and gathers its chain into one buffer, from which Read copies in order. One stream is
 * open at a time, and opening another drops the first. The file object is kept only after a
 * successful parse, so its presence tells the later calls that the storage can be used.
 */
#include "publish/bridge/DocStorage.h"

#include "publish/bridge/BridgeBytes.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvCaseFolding.h"

namespace slm {

using namespace bridgebytes;

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSector = 0xFFFFFFFDu;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFAu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint8_t kStreamObject = 2;
constexpr uint8_t kRootObject = 5;


}  // namespace

std::vector<uint8_t> EmptyCompoundFile() {
  // Header, one allocation-table sector (0) and one directory sector (1), of 512 bytes each.
  std::vector<uint8_t> b(3 * 512, 0);
  std::memcpy(b.data(), kSignature, 8);
  PutLe16(&b[24], 0x3E);
  PutLe16(&b[26], 3);
  PutLe16(&b[28], 0xFFFE);
  // Sizes are stored as powers of two: 9 means sectors of 512 bytes, and the 6 that follows means
  // mini sectors of 64. Parse accepts 9 only together with version 3.
  PutLe16(&b[30], 9);
  PutLe16(&b[32], 6);
  PutLe32(&b[44], 1);            // allocation-table sectors
  PutLe32(&b[48], 1);            // first directory sector
  PutLe32(&b[56], 4096);         // mini-stream cutoff
  PutLe32(&b[60], kEndOfChain);  // no mini table
  PutLe32(&b[68], kEndOfChain);  // no further table of the table's sectors
  PutLe32(&b[76], 0);
  for (int i = 1; i < 109; ++i) PutLe32(&b[76 + 4 * i], kFreeSector);
  uint8_t* fat = &b[512];
  for (int i = 0; i < 128; ++i) PutLe32(fat + 4 * i, kFreeSector);
  // Entry 0 marks sector 0 as part of the table itself; entry 1 ends the directory's chain after
  // its single sector.
  PutLe32(fat, kFatSector);
  PutLe32(fat + 4, kEndOfChain);
  uint8_t* dir = &b[1024];
  // A 512-byte sector holds four entries of 128 bytes. The unused ones need these links too, since
  // a zero would point at entry 0, the root.
  for (int e = 0; e < 4; ++e) {
    uint8_t* entry = dir + 128 * e;
    PutLe32(entry + 68, kNoEntry);
    PutLe32(entry + 72, kNoEntry);
    PutLe32(entry + 76, kNoEntry);
  }
  const std::u16string root = u"Root Entry";
  for (size_t i = 0; i < root.size(); ++i) PutLe16(dir + 2 * i, root[i]);
  // The length is in bytes and counts the final zero: 10 characters give 22.
  PutLe16(dir + 64, uint16_t((root.size() + 1) * 2));
  dir[66] = kRootObject;
  dir[67] = 1;  // black
  PutLe32(dir + 116, kEndOfChain);
  return b;
}

// With create set, the empty file is written and committed first and then opened like an existing
// one, so both ways pass through the same checks. The share mode of 0 keeps the file to this
// storage while it is open.
TDocStorage::TDocStorage(const std::u16string& fileName, bool create) {
  try {
    if (create) {
      const std::vector<uint8_t> empty = EmptyCompoundFile();
      TRef<TSafeFileStream> out = MakeRef<TSafeFileStream>(fileName, 0);
      out->WriteBuf(empty.data(), int32_t(empty.size()));
      out->Commit();
    }
    TRef<TFileStream> file = TRef<TFileStream>::Adopt(
        TFileStream::CreateOpen(fileName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    const int64_t size = file->GetSize();
    if (size < 512 || size > kMaxCompoundFileBytes) return;
    mBytes.resize(size_t(size));
    if (file->Read(std::span<uint8_t>(mBytes), 0, int32_t(size)) != int32_t(size)) return;
    if (!Parse()) return;
    // Ownership passes to the member only here; on an earlier return or an exception the local
    // reference closes the file, and the block below clears what was half parsed.
    mFile = file.Detach();
  } catch (const EFileError&) {
    // No storage: every later call fails.
  } catch (const EStreamError&) {
  }
  if (mFile == nullptr) {
    mBytes.clear();
    mEntries.clear();
  }
}

void TDocStorage::Dispose() {
  CloseStream();
  FreeAndNil(mFile);
  TRefObject::Dispose();
}

const uint8_t* TDocStorage::Sector(uint32_t index) const {
  // The header fills the place before sector 0, hence the added one: with 512-byte sectors, sector
  // 0 begins at byte 512. The sum is done in 64 bits so that a large index cannot wrap round to a
  // valid offset.
  const uint64_t offset = (uint64_t(index) + 1) * mSectorSize;
  if (index > kMaxRegularSector || offset + mSectorSize > mBytes.size()) return nullptr;
  return mBytes.data() + offset;
}

// Follows the links from start until size bytes are gathered, cutting the last sector: 1000 bytes
// take 512 and then 488. A size of 0 succeeds without looking at start. On failure out may hold a
// part of the data.
bool TDocStorage::ReadChain(const std::vector<uint32_t>& table, uint32_t start, uint64_t size, bool mini,
                            std::vector<uint8_t>& out) const {
  out.clear();
  const uint32_t unit = mini ? kMiniSectorSize : mSectorSize;
  // A chain visits each sector once at most: more steps than the table has entries is a loop.
  size_t steps = 0;
  for (uint32_t s = start; out.size() < size; ++steps) {
    if (s >= table.size() || steps > table.size()) return false;
    const uint8_t* data = nullptr;
    if (mini) {
      const uint64_t offset = uint64_t(s) * kMiniSectorSize;
      if (offset + kMiniSectorSize > mMiniStream.size()) return false;
      data = mMiniStream.data() + offset;
    } else {
      data = Sector(s);
      if (data == nullptr) return false;
    }
    const size_t take = size_t(std::min<uint64_t>(unit, size - out.size()));
    out.insert(out.end(), data, data + take);
    s = table[s];
    // A chain that ends early is an error, whereas a link left over once the size is reached is
    // not followed.
    if (s == kEndOfChain && out.size() < size) return false;
  }
  return true;
}

// Needs at least 512 bytes in mBytes, which the constructor has checked. The order is fixed: the
// sector size comes before any Sector call, the main table before any chain, and the directory
// before the mini stream, which hangs on the root entry.
bool TDocStorage::Parse() {
  const uint8_t* h = mBytes.data();
  if (std::memcmp(h, kSignature, 8) != 0 || Le16(h + 28) != 0xFFFE) return false;
  const uint16_t major = Le16(h + 26), shift = Le16(h + 30);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || Le16(h + 32) != 6) return false;
  mSectorSize = 1u << shift;
  const uint64_t sectors = mBytes.size() / mSectorSize;  // the header counts as one
  const uint32_t fatSectors = Le32(h + 44);
  mMiniCutoff = Le32(h + 56);
  // A table cannot have more sectors than the file; this bounds the lists built from the count
  // below.
  if (fatSectors > sectors) return false;

  // Where the table's sectors lie: 109 in the header, the rest in a chain of further sectors.
  std::vector<uint32_t> fatPlaces;
  for (int i = 0; i < 109 && fatPlaces.size() < fatSectors; ++i) fatPlaces.push_back(Le32(h + 76 + 4 * i));
  uint32_t more = Le32(h + 68);
  // The last four bytes of such a sector link to the next one, so a 512-byte sector lists 127
  // places. The guard ends a run of links that goes in a circle.
  const uint32_t perSector = mSectorSize / 4 - 1;
  for (uint64_t guard = 0; fatPlaces.size() < fatSectors; ++guard) {
    const uint8_t* d = guard <= sectors ? Sector(more) : nullptr;
    if (d == nullptr) return false;
    for (uint32_t i = 0; i < perSector && fatPlaces.size() < fatSectors; ++i) fatPlaces.push_back(Le32(d + 4 * i));
    more = Le32(d + 4 * perSector);
  }
  mFat.clear();
  for (uint32_t place : fatPlaces) {
    const uint8_t* d = Sector(place);
    if (d == nullptr) return false;
    // The parts are joined in the listed order, so that the entry at index n holds the successor
    // of sector n.
    for (uint32_t i = 0; i < mSectorSize / 4; ++i) mFat.push_back(Le32(d + 4 * i));
  }

  std::vector<uint8_t> dir;
  {
    // The directory has no size of its own: its chain is read to the end.
    uint32_t s = Le32(h + 48);
    for (size_t steps = 0; s != kEndOfChain; ++steps) {
      const uint8_t* d = Sector(s);
      if (d == nullptr || s >= mFat.size() || steps > mFat.size()) return false;
      dir.insert(dir.end(), d, d + mSectorSize);
      s = mFat[s];
    }
  }
  mEntries.clear();
  for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
    const uint8_t* e = dir.data() + at;
    TEntry entry;
    // The name field has 64 bytes, so a larger stored length is cut to that; the loop also stops
    // at the first zero character.
    const uint16_t nameBytes = std::min<uint16_t>(Le16(e + 64), 64);
    for (uint16_t i = 0; i + 1 < nameBytes; i += 2) {
      const char16_t c = Le16(e + i);
      if (c == 0) break;
      entry.Name.push_back(c);
    }
    entry.Type = e[66];
    entry.Left = Le32(e + 68);
    entry.Right = Le32(e + 72);
    entry.Child = Le32(e + 76);
    entry.Start = Le32(e + 116);
    // Version 3 files may leave garbage in the size's high half.
    entry.Size = major == 3 ? Le32(e + 120) : (uint64_t(Le32(e + 124)) << 32 | Le32(e + 120));
    mEntries.push_back(std::move(entry));
  }
  if (mEntries.empty() || mEntries[0].Type != kRootObject) return false;

  // The mini stream lives in the root entry's chain; its table in a chain of its own.
  mMiniFat.clear();
  mMiniStream.clear();
  const uint32_t miniStart = Le32(h + 60), miniCount = Le32(h + 64);
  // Without a mini table the mini stream stays empty, and a non-empty stream below the cutoff then
  // fails in ReadChain.
  if (miniCount > 0 && miniStart != kEndOfChain) {
    std::vector<uint8_t> table;
    if (uint64_t(miniCount) > sectors || !ReadChain(mFat, miniStart, uint64_t(miniCount) * mSectorSize, false, table))
      return false;
    for (size_t i = 0; i + 4 <= table.size(); i += 4) mMiniFat.push_back(Le32(&table[i]));
    const TEntry& root = mEntries[0];
    if (root.Size > mBytes.size() || !ReadChain(mFat, root.Start, root.Size, false, mMiniStream)) return false;
  }
  return true;
}

// The root's children form a binary tree linked by Left and Right, with the root's Child at its
// top. Missing links lie beyond the entry list and are skipped, and the seen set ends loops in a
// damaged tree. Children of a nested storage are not entered. Sorting gives directory order
// instead of the order of the walk.
std::vector<uint32_t> TDocStorage::RootChildren() const {
  std::vector<uint32_t> found;
  if (mEntries.empty()) return found;
  std::set<uint32_t> seen;
  std::vector<uint32_t> pending{mEntries[0].Child};
  while (!pending.empty()) {
    const uint32_t i = pending.back();
    pending.pop_back();
    if (i >= mEntries.size() || !seen.insert(i).second) continue;
    found.push_back(i);
    pending.push_back(mEntries[i].Left);
    pending.push_back(mEntries[i].Right);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::u16string> TDocStorage::StreamNames() const {
  std::vector<std::u16string> names;
  for (uint32_t i : RootChildren())
    if (mEntries[i].Type == kStreamObject) names.push_back(mEntries[i].Name);
  return names;
}

int32_t TDocStorage::OpenStream(const std::u16string& name) {
  // Closed before the search, so a failed call leaves no stream open rather than the previous one.
  CloseStream();
  if (mFile == nullptr) return kStorageNoStream;
  for (uint32_t i : RootChildren()) {
    const TEntry& e = mEntries[i];
    if (e.Type != kStreamObject || !SameTextW(e.Name, name)) continue;
    // The size decides where the data lies: with a cutoff of 4096, a stream of 4095 bytes is in
    // the mini stream and one of 4096 in ordinary sectors.
    const bool mini = e.Size < mMiniCutoff;
    if (e.Size > mBytes.size()) return kStorageCorrupt;
    std::vector<uint8_t> bytes;
    if (e.Size > 0 && !ReadChain(mini ? mMiniFat : mFat, e.Start, e.Size, mini, bytes)) return kStorageCorrupt;
    mStream = std::move(bytes);
    mStreamPos = 0;
    mStreamOpen = true;
    return kStorageOk;
  }
  return kStorageNoStream;
}

// Hands out at most what is left: asked for 16 bytes with 10 remaining it returns 10, and 0 from
// then on. The same 0 comes back when no stream is open.
int32_t TDocStorage::Read(void* buffer, int32_t count) {
  if (!mStreamOpen || count <= 0) return 0;
  const size_t n = std::min(size_t(count), mStream.size() - mStreamPos);
  std::memcpy(buffer, mStream.data() + mStreamPos, n);
  mStreamPos += n;
  return int32_t(n);
}

void TDocStorage::CloseStream() {
  mStream.clear();
  mStreamPos = 0;
  mStreamOpen = false;
}

}  // namespace slm
