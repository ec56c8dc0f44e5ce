/*
 * Reads, extracts and updates zip archives held in a stream, keeping the item tree of the base
 * class and the entry list of the structure side by side. Open fills both; ReplaceItem and marks
 * on items only record wishes until ApplyChanges or ExtractSelected acts on them. An update cuts
 * old blocks and the directory, appends new entries and a new directory, and only then swaps in
 * the new structure; on failure it restores the stream. The call-back must be set before either
 * operation, as it supplies data, progress and the abort flag.
 */
#include "document/archives/kxZipArchiver.h"

#include <algorithm>

#include "document/archives/kxStreamUtils.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// The file type value of a symbolic link in Unix mode bits, compared after masking with 0170000.
constexpr uint32_t kZipLinkMode = 0120000;

// The plain bytes of one entry, never more than its declared size, with their CRC.
class TZipBoundedStream : public TCrc32Stream {
 public:
  // Position is counted from bytes handed out, not asked of the unpacker, so it still answers
  // after the unpacker has been released.
  TZipBoundedStream(TStream* inner, int64_t size) : TCrc32Stream(inner), mLeft(size), mSize(size) {}
  int64_t GetSize() override { return mSize; }
  int64_t GetPosition() override { return mSize - mLeft; }
  void SetPosition(int64_t) override { throw EArchiveError("Cannot seek in an archive entry"); }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    // Clamping here also bounds the CRC: output beyond the declared size is neither delivered nor
    // summed.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, mLeft));
    if (n <= 0) return 0;
    int32_t got = TCrc32Stream::Read(buffer, offset, n);
    mLeft -= got;
    return got;
  }

 protected:
  ~TZipBoundedStream() override = default;

 private:
  int64_t mLeft;
  int64_t mSize;
};

// Any method other than 8, 9 or 12 falls back to Store.
TPackStreamClass ZipPackClass(uint16_t method) {
  return FindPackMethod(method == 8 ? "Deflate" : method == 9 ? "Deflate64" : method == 12 ? "BZip2Pack" : "Store");
}

// Null for a method without an unpacker; the caller has to test it before use.
TUnpackStreamClass ZipUnpackClass(uint16_t method) {
  switch (method) {
    case 0: return FindUnpackMethod("Restore");
    case 8: return FindUnpackMethod("Inflate");
    case 9: return FindUnpackMethod("Inflate64");
    case 12: return FindUnpackMethod("BZip2Unpack");
    default: return nullptr;
  }
}

// Little-endian, so 50 4B 03 04 reads as 0x04034B50. The top byte is cast first because shifting
// it as an int could run into the sign bit.
uint32_t ZipRead32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// Looks at the text only. ".." is refused as a whole component anywhere, even in "a/../b" which
// would stay inside, while "a..b" and a trailing separator pass.
bool IsSafeArchivePath(const std::u16string& path) {
  if (path.empty() || path[0] == u'/' || path[0] == u'\\') return false;
  if (path.size() >= 2 && path[1] == u':') return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of(u"/\\", start);
    std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part == u"..") return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

TZipArchive::TZipArchive() : mStructure(MakeRef<TZipStructure>()) {}

void TZipArchive::Dispose() {
  mStructure.Reset();
  TArchive::Dispose();
}

void TZipArchive::SetFileName(const std::u16string& name) {
  mFileName = name;
  SLM_ASSERT(false, "Zip Files are not supported, use Streams");
}

// Entries point to items without owning them, so both lists are emptied together. Start -1 and
// Size 0 make HasDirectory false, which keeps a later update from cutting a directory that is not
// there.
void TZipArchive::Clear() {
  TArchive::Clear();
  if (mStructure) {
    mStructure->Entries.clear();
    mStructure->Comment.clear();
    mStructure->CommentBytes.clear();
    mStructure->Start = -1;
    mStructure->Size = 0;
  }
}

TArchItem* TZipArchive::AddEntryItem(const std::u16string& path, bool isFolder) {
  return FindOrAddItem(path, isFolder ? AddFolder : AddNew);
}

// ApplyChanges walks entries, not the tree, so without an entry the item would never be written.
TArchItem* TZipArchive::ReplaceItem(const std::u16string& path, int64_t value) {
  TArchItem* item = TArchive::ReplaceItem(path, value);
  mStructure->AddEntry(item);
  return item;
}

void TZipArchive::SetUnixMode(TArchItem* item, uint32_t mode) {
  TZipItem* entry = EntryOf(item);
  if (entry == nullptr) return;
  const uint32_t type = item->IsFolder() ? 0040000u : 0100000u;
  entry->Host = kZipHostUnix;
  // Mode bits sit in the upper half: a file with 0644 gives 0x81A40000. The lower half becomes
  // zero, and bits of mode above 07777 are dropped so they cannot alter the type.
  entry->ExternalAttributes = (type | (mode & 07777u)) << 16;
}

// A linear search by item pointer, null when the item has no entry.
TZipItem* TZipArchive::EntryOf(TArchItem* item) const {
  for (const auto& e : mStructure->Entries)
    if (e->Item == item) return e.Get();
  return nullptr;
}

void TZipArchive::Open() {
  TArchive::Open();
  // Runs before the stream is tested, so a missing or empty stream leaves no entries of the
  // previous archive.
  Clear();
  if (!mStream || mStream->GetSize() <= 0) return;
  mStructure->ReadDirectory(
      mStream, [this](const std::u16string& path, bool folder) { return AddEntryItem(path, folder); }, CallBack);
}

// Each selected file goes through its checks in turn; a refused one is reported and skipped while
// the others go on. Limits are judged on declared sizes before unpacking, and the bounded stream
// then holds the unpacker to that size.
void TZipArchive::ExtractSelected() {
  TArchive::ExtractSelected();
  TArchiveProgress* overall = CallBack->OverallProgress();
  TArchiveProgress* itemProgress = CallBack->ItemProgress();
  int64_t total = 0;
  // Sizes from the directory may add up beyond any number: the progress total stops at the largest.
  for (const auto& e : mStructure->Entries)
    if (e->Item->HasMark(kArchSelected) && !e->Item->IsFolder())
      total += std::min(std::max<int64_t>(e->Item->UncompressedSize, 0), INT64_MAX - total);
  if (overall) {
    overall->Stage = 1;
    overall->SetTotal(total);
  }
  mBytesDone = 0;
  int64_t extracted = 0;
  std::vector<TRef<TZipItem>> entries = mStructure->Entries;  // an event may not change the list under us
  // Marks are cleared at the end: clearing a folder's clears its whole subtree.
  struct TClearSelection {
    TArchive* Root;
    ~TClearSelection() { Root->ClearMark(kArchSelected); }
  } clearSelection{this};
  for (const auto& entryRef : entries) {
    TZipItem& entry = *entryRef;
    TArchItem* item = entry.Item;
    if (!item->HasMark(kArchSelected) || item->IsFolder()) continue;
    const int64_t size = item->UncompressedSize;
    if (!IsSafeArchivePath(entry.Name) || (entry.Host == 3 && (entry.ExternalAttributes >> 16 & 0170000) == kZipLinkMode)) {
      CallBack->Error(item, u"Unsafe entry name");
      continue;
    }
    // Written as a subtraction so that a huge size cannot overflow the sum. With the default
    // ratio, 10485760 plain bytes need at least 5242 compressed ones; entries up to 1 MiB skip the
    // ratio test.
    if (size < 0 || size > Limits.MaxTotalSize - extracted ||
        (size > 1048576 && size / Limits.MaxRatio > std::max<int64_t>(item->CompressedSize, 0))) {
      CallBack->Error(item, u"Entry too large");
      continue;
    }
    // The fixed part of a local header: signature at 0, name length at 26, extra length at 28,
    // then the name and the extra field.
    uint8_t h[30];
    mStream->SetPosition(entry.Offset);
    if (entry.Offset < 0 || mStream->Read(h, 0, 30) != 30 || ZipRead32(h) != kZipLocalSig) {
      CallBack->Warning(item, u"Error in local file header");
      if (CallBack->Abort) throw EArchiveAbort("User aborted");
      continue;
    }
    if (entry.Flags & kZipFlagEncrypted) {
      CallBack->Error(item, u"Encrypted entries are not supported");
      continue;
    }
    const int32_t nameLength = h[26] | h[27] << 8;
    // Uses the local header's own extra length, which may differ from the directory's. Offset 100
    // with a 5-byte name and 20 extra bytes puts the data at 155.
    const int64_t dataStart = entry.Offset + 30 + nameLength + (h[28] | h[29] << 8);
    // As unzip and Python's zipfile do: a local header must name its entry as the directory does,
    // and no entry's data may reach into another's (the overlapping zip bomb).
    std::string localName(static_cast<size_t>(nameLength), '\0');
    if (mStream->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(localName.data()), localName.size()), 0,
                      nameLength) != nameLength ||
        localName != entry.RawName) {
      CallBack->Error(item, u"Local and central names differ");
      continue;
    }
    const int64_t compressed = std::max<int64_t>(item->CompressedSize, 0);
    // A streamed entry found by the local-header scan may not know its size: its data ends where
    // the next entry begins.
    const bool sizeUnknown = (entry.Flags & kZipFlagDescriptor) != 0 && compressed == 0;
    const int64_t dataEnd = std::min(entry.DataLimit, mStream->GetSize());
    // The first test keeps dataEnd - dataStart from being negative in the second, and comparing
    // against that difference avoids adding a large compressed size to an offset.
    if (dataStart > dataEnd || (!sizeUnknown && compressed > dataEnd - dataStart)) {
      CallBack->Error(item, u"Overlapping entries");
      continue;
    }
    TUnpackStreamClass cls = ZipUnpackClass(entry.Method);
    // Unlike the refusals above, this ends the whole extraction.
    if (!cls) throw TCommonException("unsupported method");
    // The unpacker sees the entry's own bytes only.
    auto packed = MakeRef<TPartialStream>(mStream, dataStart, sizeUnknown ? dataEnd - dataStart : compressed, false);
    auto unpack = TRef<TUnpackStream>::Adopt(cls(packed.Get(), size));
    // Runs while the call-back is reading, so an abort takes effect in the middle of an entry; the
    // exception passes out through the call-back's read.
    unpack->OnProgress = [this, itemProgress, overall](TUnpackStream* s) {
      if (itemProgress) itemProgress->SetDone(s->GetPosition());
      if (overall) overall->SetDone(mBytesDone + s->GetPosition());
      if (CallBack->Abort) throw EArchiveAbort("User aborted");
    };
    auto bounded = MakeRef<TZipBoundedStream>(unpack.Get(), size);
    CallBack->Current = item;
    if (itemProgress) {
      itemProgress->Stage = 1;
      itemProgress->SetTotal(size);
    }
    CallBack->ExtractItemData(item, bounded.Get());
    // From here on bounded must not be read, since its inner stream may be gone. GetPosition and
    // GetCrc below use only its own fields.
    unpack.Reset();
    if (CallBack->Abort) throw EArchiveAbort("User aborted");
    // Adds the declared size even if less was read, to stay in step with the total computed from
    // declared sizes.
    mBytesDone += size;
    extracted += size;
    // A position short of size means the unpacker ended early or the call-back stopped reading.
    // The data has already been delivered by now, so the receiver must discard it on this error.
    if (bounded->GetPosition() != size || bounded->GetCrc() != entry.Crc) CallBack->Error(item, u"CRC doesn' match");
  }
}

// Measures what an entry occupies from its local header through its data and any descriptor, for
// ApplyChanges to cut. A 5-byte name, no extra field, 100 data bytes and a signed descriptor give
// 35 + 100 + 16 = 151.
int64_t TZipArchive::LocalBlockSize(const TZipItem& entry) {
  uint8_t h[30];
  mStream->SetPosition(entry.Offset);
  if (entry.Offset < 0 || mStream->Read(h, 0, 30) != 30) throw EArchiveBroken("Is Archive Broken");
  // The block to cut never reaches past the stream, however large the entry says it is.
  const int64_t left = mStream->GetSize() - entry.Offset;
  const int64_t header = 30 + (h[26] | h[27] << 8) + (h[28] | h[29] << 8);
  const int64_t compressed = std::max<int64_t>(entry.Item->CompressedSize, 0);
  // Also catches a header longer than the rest of the stream: left - header is then negative and
  // compressed is at least 0.
  if (compressed > left - header) throw EArchiveBroken("Is Archive Broken");
  int64_t size = header + compressed;
  if (entry.Flags & kZipFlagDescriptor) {
    // The descriptor's signature is optional, its sizes 8 bytes each in zip64 entries.
    uint8_t d[4] = {};
    mStream->SetPosition(entry.Offset + size);
    bool signature = mStream->Read(d, 0, 4) == 4 && ZipRead32(d) == kZipDescriptorSig;
    bool wide = entry.Item->CompressedSize >= 0xFFFFFFFFll || entry.Item->UncompressedSize >= 0xFFFFFFFFll;
    size += (signature ? 4 : 0) + 4 + (wide ? 16 : 8);
    if (size > left) throw EArchiveBroken("Is Archive Broken");
  }
  return size;
}

// Writes each replaced entry as header and data at the stream's position, then goes back to fill
// in the headers, since CRC and sizes are known only after packing. The zip64 choice is kept per
// entry because the second header must be exactly as long as the first.
void TZipArchive::WriteNewEntries(TZipStructure* target, int level) {
  TArchiveProgress* overall = CallBack->OverallProgress();
  TArchiveProgress* itemProgress = CallBack->ItemProgress();
  struct TWritten {
    TZipItem* Entry;
    bool Zip64;
  };
  std::vector<TWritten> written;
  for (const auto& entryRef : target->Entries) {
    TZipItem& entry = *entryRef;
    TArchItem* item = entry.Item;
    if (!item->HasMark(kArchReplace)) continue;
    const int64_t hint = item->ReplaceValue;
    CallBack->Current = item;
    if (itemProgress) {
      itemProgress->Stage = 3;
      itemProgress->SetTotal(hint);
    }
    entry.Method = item->IsFolder() || level <= 0 ? 0 : 8;
    entry.Offset = mStream->GetPosition();
    entry.Crc = 0;
    item->UncompressedSize = std::max<int64_t>(hint, 0);
    item->CompressedSize = 0;
    SystemTimeToDos(item->LastWritten, entry.DosDate, entry.DosTime);
    // Decided from the size hint alone, before a byte is packed; the check after packing catches a
    // hint that was too low.
    const bool zip64 = hint >= 0xFFFFFFFFll;
    std::vector<uint8_t> header = target->BuildLocalHeader(entry, zip64);
    mStream->WriteBuf(header.data(), static_cast<int32_t>(header.size()));
    const int64_t dataStart = mStream->GetPosition();
    if (!item->IsFolder()) {
      TPackStreamClass cls = ZipPackClass(entry.Method);
      if (!cls) cls = FindPackMethod("Store");
      auto pack = TRef<TPackStream>::Adopt(cls(mStream, static_cast<int8_t>(std::clamp(level, 0, 5))));
      pack->OnProgress = [this, itemProgress, overall, hint](TPackStream* s) {
        if (itemProgress) itemProgress->SetDone(s->GetPosition());
        if (overall && hint > 0) overall->SetDone(mBytesDone + s->GetPosition());
        if (CallBack->Abort) throw EArchiveAbort("User aborted");
      };
      // Sits in front of the packer, so the CRC is taken over the plain bytes rather than the
      // compressed ones.
      auto crc = MakeRef<TCrc32Stream>(pack.Get());
      CallBack->WriteItemData(item, crc.Get());
      if (CallBack->Abort) throw EArchiveAbort("User aborted");
      if (hint > 0) mBytesDone += hint;
      // Has to be read before the packer is released on the next line.
      const int64_t plain = pack->GetSize();
      pack.Reset();  // completes the compressed data
      entry.Crc = crc->GetCrc();
      item->UncompressedSize = plain;
      // Valid only after the release above, because the packer may still write its last bytes
      // then.
      item->CompressedSize = mStream->GetPosition() - dataStart;
      // The header has no room reserved for 64-bit sizes. A hint of 0 followed by 5 GiB of data
      // ends here, and ApplyChanges rolls the stream back.
      if (!zip64 && (plain >= 0xFFFFFFFFll || item->CompressedSize >= 0xFFFFFFFFll))
        throw EArchiveError("Entry larger than its size hint allows");
    }
    written.push_back({&entry, zip64});
  }
  const int64_t end = mStream->GetPosition();
  for (const TWritten& w : written) {
    std::vector<uint8_t> header = target->BuildLocalHeader(*w.Entry, w.Zip64);
    mStream->SetPosition(w.Entry->Offset);
    if (mStream->Write(header, 0, static_cast<int32_t>(header.size())) != static_cast<int32_t>(header.size()))
      throw EArchiveError("Can't update local file header");
  }
  // Left until every header is in place, so a failure up to here leaves the items still marked for
  // replacement.
  for (const TWritten& w : written) w.Entry->Item->ClearMark(kArchReplace);
  // WriteDirectory writes at the current position, and the header updates have moved it back among
  // the entries.
  mStream->SetPosition(end);
}

// Works on a copy of the entry list so that the current structure remains valid for the old stream
// until everything is written. Exceptions caught here are reported through the call-back instead
// of being passed on, so callers must ask LastUpdateSucceeded.
void TZipArchive::ApplyChanges(int level) {
  TArchive::ApplyChanges(level);
  mLastUpdateOk = false;
  TArchiveProgress* overall = CallBack->OverallProgress();
  const int64_t originalSize = mStream->GetSize();
  auto target = MakeRef<TZipStructure>();
  target->UTF8 = mStructure->UTF8;
  target->Comment = mStructure->Comment;
  target->CommentBytes = mStructure->CommentBytes;
  std::u16string folder;
  TRef<TFileStream> rollBack;
  TRef<TStreamUtil> util;
  try {
    std::vector<TStreamBlock> blocks;
    std::vector<std::pair<TZipItem*, TRef<TZipItem>>> kept;
    for (const auto& e : mStructure->Entries) {
      TArchItem* item = e->Item;
      // New items have no bytes in the stream yet, so there is no block to cut for them.
      const bool isNew = (item->Attributes() & kArchNew) != 0;
      if (!isNew && (item->HasMark(kArchDeleted) || item->HasMark(kArchReplace)))
        blocks.push_back({e->Offset, LocalBlockSize(*e)});
      if (item->HasMark(kArchDeleted)) continue;
      auto copy = MakeRef<TZipItem>();
      copy->Item = item;
      copy->Offset = e->Offset;
      copy->Method = e->Method;
      copy->Host = e->Host;
      // A replaced entry is written afresh with sizes in its header and without encryption, so
      // only the name encoding flag carries over.
      copy->Flags = item->HasMark(kArchReplace) ? static_cast<uint16_t>(e->Flags & kZipFlagUTF8) : e->Flags;
      copy->Crc = e->Crc;
      copy->DosTime = e->DosTime;
      copy->DosDate = e->DosDate;
      copy->ExternalAttributes = e->ExternalAttributes;
      copy->Name = e->Name;
      target->Entries.push_back(copy);
      if (!item->HasMark(kArchReplace)) kept.push_back({e.Get(), copy});
    }
    // Kept entries move down by the blocks cut in front of them: with 100 bytes cut at 0 and 50 at
    // 300, offset 150 becomes 50 and 400 becomes 250.
    for (auto& [old, copy] : kept) {
      int64_t before = 0;
      for (const TStreamBlock& b : blocks)
        if (b.Start < old->Offset) before += b.Size;
      copy->Offset = old->Offset - before;
    }
    // Reaches from the directory to the end of the stream, so the end record goes too and new
    // entries start where the directory was.
    if (mStructure->HasDirectory()) blocks.push_back({mStructure->Start, originalSize - mStructure->Start});
    int64_t toWrite = target->DirectorySizeEstimate();
    for (const auto& e : target->Entries)
      if (e->Item->HasMark(kArchReplace)) toWrite += std::max<int64_t>(e->Item->ReplaceValue, 0);
    folder = RollBackFolder.empty() ? CreateTempFolder(true) : RollBackFolder;
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    rollBack = TRef<TFileStream>::Adopt(TFileStream::CreateReadWrite(folder + u"temp.tmp"));
    // Starts empty because Rollback takes the whole size of this stream as its progress total.
    rollBack->SetSize(0);
    util = MakeRef<TStreamUtil>(mStream, rollBack.Get());
    mBytesDone = 0;
    if (!blocks.empty()) {
      int64_t cut = 0;
      for (const TStreamBlock& b : blocks) cut += b.Size;
      if (overall) {
        overall->Stage = 2;
        overall->SetTotal(cut);
      }
      util->OnCutProgress = [this, overall](bool& stop, int64_t, int64_t done) {
        if (overall) overall->SetDone(mBytesDone + done);
        // An abort makes the cut raise its own exception, which lands in the catch below and is
        // undone there.
        stop = CallBack->Abort;
      };
      util->RemoveBlocks(blocks);
    }
    if (overall) {
      overall->Stage = 3;
      overall->SetTotal(toWrite);
    }
    mStream->SetPosition(mStream->GetSize());
    WriteNewEntries(target.Get(), level);
    target->WriteDirectory(mStream, CallBack);
    // Deleted items leave the tree only once the stream is complete; after a failure they are
    // still there, matching the old entries.
    PurgeDeletedDeep();
    // These items now have bytes in the stream, so the next update must cut their blocks when they
    // are deleted or replaced.
    for (const auto& e : target->Entries)
      e->Item->SetAttributes(static_cast<uint16_t>(e->Item->Attributes() & ~kArchNew));
    mStructure = target;
    mLastUpdateOk = true;
  } catch (const std::exception& failure) {
    // Whatever was cut or appended goes back; the old structure stays current.
    try {
      // The size comes first because Rollback writes runs back up to the old end. With nothing
      // cut, this alone drops what was appended; otherwise the journal covers everything from the
      // first cut on, including places overwritten by new entries. A null util means the failure
      // came before any change to the stream.
      mStream->SetSize(originalSize);
      if (util) util->Rollback();
    } catch (const std::exception& rollbackFailure) {
      CallBack->Error(nullptr, UTF8ToWide(rollbackFailure.what()));
    }
    CallBack->Error(CallBack->Current, UTF8ToWide(failure.what()));
  }
  // The file is let go before its temporary folder is released. A folder given in RollBackFolder
  // belongs to the caller and stays.
  rollBack.Reset();
  util.Reset();
  if (RollBackFolder.empty() && !folder.empty()) ReleaseTempFolder(folder);
}

}  // namespace slm
