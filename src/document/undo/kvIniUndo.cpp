/*
 * Keeps the states of a document as blocks in a stream and moves the document between them. Commit
 * first writes the block of the state being left, then takes the new state into memory as names,
 * ids and one stored copy per section; the new state's own block waits for the next Commit or the
 * first GoToState to another state. mCommittedEnd is where the current state's block starts or
 * will start, and mRedo holds block sizes from there on, the current one on top. GoToState walks
 * by these sizes, checks and reads the target block, and RebuildDocument then rearranges the live
 * sections to match.
 */
#include "document/undo/kvIniUndo.h"

#include <algorithm>
#include <limits>
#include <set>

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniInterfaces.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// The two int32 that close a block. Both sizes stored there count these 8 bytes as well.
constexpr int32_t kTrailerSize = 8;

// Low byte first on every machine: 300 goes out as 2C 01 00 00.
void WriteInt32(TStream* stream, int32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  WriteAllBytes(stream, bytes, 4);
}

// A negative position or a short read is reported as damage, so callers can pass a position they
// computed from stored sizes without testing it first.
int32_t ReadInt32At(TStream* stream, int64_t position) {
  uint8_t bytes[4];
  if (position < 0) RaiseUndoDamage("trailer", position);
  stream->SetPosition(position);
  if (stream->ReadBuf(bytes, 4) != 4) RaiseUndoDamage("trailer", position);
  return static_cast<int32_t>(bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                              (uint32_t(bytes[3]) << 24));
}

// A varint the reader rejects becomes an EIniUndoError that names the field and the position where
// it began.
uint64_t ReadField(TStream* stream, bool wide, const char* what) {
  const int64_t position = stream->GetPosition();
  try {
    return wide ? ReadVarInt64(stream) : ReadVarInt32(stream);
  } catch (const EProtoError&) {
    RaiseUndoDamage(what, position);
  }
}

// TObjMap is searched by byte string, so a stream position serves as a key in decimal text: 1200
// becomes "1200".
TByteString PositionKey(int64_t position) {
  const std::string text = std::to_string(position);
  return BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size()));
}

// The history files' folder: made on first use, removed with every temporary folder at exit.
std::u16string HistoryFolder() {
  // Shared by the histories of the process. A folder that was deleted in the meantime is made
  // again at the next request.
  static std::u16string folder;
  if (folder.empty() || !DirectoryExistsW(folder)) folder = CreateTempFolder(true);
  return folder;
}

// Where section i of the document stands among the root's items (lines before the first section
// are not part of a state).
int32_t RootPositionOfSection(TIniFile* document, int32_t i) {
  // With two loose lines before sections A and B, the sections are root items 2 and 3: section 1
  // gives 3, and section 2, which does not exist yet, gives 4, right behind the last one. Without
  // sections the answer is the end of the document.
  const int32_t count = GetCount(document->Sections());
  if (i < count) return document->Sections()->GetSection(i)->Index();
  if (count > 0) return document->Sections()->GetSection(count - 1)->Index() + 1;
  return document->Count();
}

}  // namespace

TIniUndo::TIniUndo(TStream* stream, bool ownsStream)
    : mStream(stream), mOwnsStream(ownsStream), mNames(New<TSectionNameList>()), mSaver(New<TBytesTextSaver>()) {
  SLM_ASSERT(stream != nullptr, "TIniUndo needs a stream");
}

// The stream is freed before the file is deleted, because the open file is not shared for
// deletion. A null mStream then makes the state checks answer false.
void TIniUndo::Dispose() {
  FreeItems(mItems);
  mBuckets.clear();
  FreeAndNil(mNames);
  FreeAndNil(mSaver);
  if (mOwnsStream) FreeAndNil(mStream);
  mStream = nullptr;
  if (!mFileName.empty()) {
    try {
      ForceDeleteFile(mFileName);
    } catch (...) {  // a history file left behind goes with its folder at exit
    }
  }
  TRefObject::Dispose();
}

void TIniUndo::FreeItems(std::vector<TUndoItem*>& items) {
  for (TUndoItem* item : items) item->Free();
  items.clear();
}

// The counter only grows, and Clear does not reset it, so an id handed out earlier is not handed
// out again by this history.
TByteString TIniUndo::NewUndoId() {
  ++mIdCounter;
  const std::string text = std::to_string(mIdCounter);
  return BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size()));
}

bool TIniUndo::IsValidState(int32_t index) const {
  return mStream != nullptr && mDocument != nullptr && index >= 0 && index < mStateCount;
}

bool TIniUndo::CanStep(bool redo) const {
  if (mStream == nullptr || mDocument == nullptr) return false;
  return redo ? mCurrent + 1 < mStateCount : mCurrent > 0;
}

bool TIniUndo::Step(bool redo, TIniSectionList& excluded) {
  if (!CanStep(redo)) return false;
  GoToState(redo ? mCurrent + 1 : mCurrent - 1, excluded);
  return true;
}

// --- items ----------------------------------------------------------------------------------------------

TUndoItem* TIniUndo::FindItem(const TByteString& id) const {
  // The buckets point at the items of the last RebuildBuckets. Commit relies on that: it still
  // finds the old items here after moving them out of mItems.
  if (mBuckets.empty() || id.IsEmpty()) return nullptr;
  for (TUndoItem* item = mBuckets[id.Hash() % mBuckets.size()]; item != nullptr; item = item->Link)
    if (item->UndoId.Compare(id) == 0) return item;
  return nullptr;
}

void TIniUndo::RebuildBuckets() {
  // One bucket per item. Without items there are no buckets either, and FindItem must test for
  // that before it takes the remainder.
  mBuckets.assign(mItems.size(), nullptr);
  for (TUndoItem* item : mItems) {
    TUndoItem*& head = mBuckets[item->UndoId.Hash() % mBuckets.size()];
    item->Link = head;
    head = item;
  }
}

TUndoItem* TIniUndo::TakeFreeItem(std::vector<TUndoItem*>& old, size_t& cursor) {
  // The cursor moves forward only, past items that are in use or already handed out. What is
  // unused from the cursor on is therefore exactly what the caller has left to free.
  for (; cursor < old.size(); ++cursor) {
    TUndoItem* item = old[cursor];
    if (item->InUse) continue;
    ++cursor;
    item->Position = -1;
    item->Copy->Clear();
    item->InUse = true;
    return item;
  }
  TUndoItem* item = New<TUndoItem>();
  item->InUse = true;
  return item;
}

// --- writing --------------------------------------------------------------------------------------------

int64_t TIniUndo::WriteState(int64_t base) {
  // Records go first, then the names, then the header, since the header stores the positions of
  // both. The order also keeps a name list that has entries from starting at position 0, the value
  // that stands for no names.
  const int64_t start = mStream->GetPosition();
  int64_t lowest = std::numeric_limits<int64_t>::max();
  for (TUndoItem* item : mItems) {
    // Position -1 means the copy has no record yet. Other items keep the record an earlier block
    // wrote, which is how an unchanged section is stored once for many states.
    if (item->Position == -1) {
      item->Write(mStream, mSaver);
      item->Position += base;
    }
    lowest = std::min(lowest, item->Position);
  }
  if (mNames->Changed) {
    mNames->Write(mStream);
    if (mNames->Position != 0) mNames->Position += base;
  }
  const int64_t header = mStream->GetPosition();
  WriteVarInt(mStream, static_cast<uint64_t>(mCurrent));
  WriteVarInt(mStream, static_cast<uint64_t>(mItems.empty() ? 0 : mNames->Position));
  WriteVarInt(mStream, mItems.size());
  if (!mItems.empty()) {
    WriteVarInt(mStream, static_cast<uint64_t>(lowest));
    // Offsets are taken from the smallest position to keep the varints short: records at 1000,
    // 1040 and 1020 give the base 1000 and the offsets 0, 40 and 20.
    for (TUndoItem* item : mItems) WriteVarInt(mStream, static_cast<uint64_t>(item->Position - lowest));
  }
  // The end is computed ahead so that both sizes can include the trailer itself. A 60-byte body
  // with a 12-byte header ends with 20 and 80.
  const int64_t end = mStream->GetPosition() + kTrailerSize;
  WriteInt32(mStream, static_cast<int32_t>(end - header));
  WriteInt32(mStream, static_cast<int32_t>(end - start));
  return header + base;
}

void TIniUndo::WriteCurrentBlock() {
  // Whatever lies behind the committed end is cut off: redo blocks that were given up, or the rest
  // of a write that failed.
  mStream->SetPosition(mCommittedEnd);
  if (mStream->GetSize() > mCommittedEnd) mStream->SetSize(mCommittedEnd);
  try {
    WriteState(0);
  } catch (...) {
    // Nothing written here survives: the next attempt writes it all again.
    for (TUndoItem* item : mItems)
      if (item->Position >= mCommittedEnd) item->Position = -1;
    // The name list may have been written in full before a later write failed. Its position then
    // points into bytes the next attempt cuts off, so it has to be written again.
    if (mNames->Position >= mCommittedEnd && !mNames->Entries.empty()) mNames->Changed = true;
    throw;
  }
  mCommittedEnd = mStream->GetPosition();
}

void TIniUndo::DropRedoStates() {
  // The current state's block lies at mCommittedEnd and is about to be overwritten along with the
  // redo blocks. Records and names stored from there on lose their place and must be written anew;
  // those in front of it stay valid.
  if (mNames->Position >= mCommittedEnd) mNames->Changed = true;
  for (TUndoItem* item : mItems)
    if (item->Position >= mCommittedEnd) item->Position = -1;
  mRedo.clear();
}

// --- commit ---------------------------------------------------------------------------------------------

void TIniUndo::Commit(TIniSectionList& changed) {
  if (mStream == nullptr || mDocument == nullptr) return;
  if (mCurrent >= 0) {
    // This must come before the block is written: once the stream is cut, items still pointing
    // behind the end would refer to bytes that are gone.
    if (!mRedo.empty()) DropRedoStates();
    WriteCurrentBlock();
  } else {
    mCommittedEnd = 0;
  }
  // The count follows the current index, so states that could be redone stop being valid here.
  ++mCurrent;
  mStateCount = mCurrent + 1;

  // Sync overwrites the names and their changed flag, which the previous state's block needed;
  // that block has been written by now.
  mNames->Sync(mDocument);
  for (TIniSection* section : changed.Sections) {
    const int32_t index = section != nullptr ? section->ListIndex() : -1;
    // Sync has just bound entry i to section i of the document, so a section from elsewhere, or
    // null, fails here before any item is touched.
    SLM_ASSERT(index >= 0 && index < mNames->Count() && mNames->Entries[static_cast<size_t>(index)].Section == section,
               "A changed section is not in the document at its place");
    mNames->Entries[static_cast<size_t>(index)].Changed = true;
  }

  std::vector<TUndoItem*> old = std::move(mItems);
  mItems.clear();
  for (TUndoItem* item : old) item->InUse = false;
  std::vector<TUndoItem*> fresh(mNames->Entries.size(), nullptr);
  // First pass: entries claim the stored copies that still fit. Say A has id "1" and B id "2", and
  // B changed: A keeps its item, while B gets the id "3" and a new copy. Nothing may be recycled
  // before this pass ends, or a later entry could find its item overwritten.
  for (size_t i = 0; i < fresh.size(); ++i) {
    TSectionInfo& entry = mNames->Entries[i];
    entry.Key = entry.Section->FindOrAddKey(u"undoid");
    const TByteString id = entry.Key->GetRawValue();
    TUndoItem* item = id.IsEmpty() ? nullptr : FindItem(id);
    // A copied section carries its source's id: only the first holder keeps the stored copy.
    if (item == nullptr || entry.Changed || item->InUse) {
      entry.Key->SetRawValue(NewUndoId());
      continue;
    }
    item->InUse = true;
    fresh[i] = item;
  }
  size_t cursor = 0;
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i] != nullptr) continue;
    TSectionInfo& entry = mNames->Entries[i];
    TUndoItem* item = TakeFreeItem(old, cursor);
    item->UndoId = entry.Key->GetRawValue();
    // The section already carries its new id, so the copy takes the id along into its record.
    item->Copy->Assign(entry.Section);
    fresh[i] = item;
  }
  for (size_t k = cursor; k < old.size(); ++k)
    if (!old[k]->InUse) old[k]->Free();
  mItems = std::move(fresh);
  RebuildBuckets();
}

// --- moving between states -----------------------------------------------------------------------------

void TIniUndo::GoToState(int32_t index, TIniSectionList& excluded) {
  if (!IsValidState(index)) return;
  if (index == mCurrent) {
    // Going to the current state discards the document's edits; the items in memory suffice, so
    // the stream is not read.
    RebuildDocument(excluded);
    return;
  }
  if (mRedo.empty()) {
    // The current state's block goes to the stream, and counts as the top of the redo stack.
    const int64_t start = mCommittedEnd;
    WriteCurrentBlock();
    mRedo.push_back(static_cast<int32_t>(mCommittedEnd - start));
    // The end goes back to the block's start. From now on mCommittedEnd plus the top of mRedo is
    // the end of the current block.
    mCommittedEnd = start;
  }

  // Everything read is checked before anything changes: a damaged stream leaves all as it was.
  const int64_t size = mStream->GetSize();
  int64_t blockStart = mCommittedEnd;
  std::vector<int32_t> redo = mRedo;
  int32_t at = mCurrent;
  // Backwards, the size is read from the last four bytes of the preceding block. With blocks of
  // 50, 30 and 20 bytes and state 2 current, the start is 80; the sizes 30 and 50 lead to 50 and
  // then 0, and the stack becomes 20, 30, 50.
  while (at > index) {
    const int32_t blockSize = ReadInt32At(mStream, blockStart - 4);
    // The smallest block has three one-byte header fields and the trailer, 11 bytes. A size above
    // blockStart would lead to before the stream's beginning.
    if (blockSize < kTrailerSize + 3 || blockSize > blockStart) RaiseUndoDamage("block size", blockStart - 4);
    redo.push_back(blockSize);
    blockStart -= blockSize;
    --at;
  }
  // Forwards, the sizes come from the stack: from state 0 in the same example, 50 is popped and
  // state 1 starts at 50, with its own size 30 now on top.
  while (at < index) {
    SLM_ASSERT(!redo.empty(), "The redo stack of the undo history is empty");
    blockStart += redo.back();
    redo.pop_back();
    ++at;
  }
  SLM_ASSERT(!redo.empty(), "The redo stack of the undo history is empty");
  const int64_t blockEnd = blockStart + redo.back();
  if (blockEnd > size) RaiseUndoDamage("block beyond the end", blockStart);
  const int32_t headerSize = ReadInt32At(mStream, blockEnd - kTrailerSize);
  const int32_t storedSize = ReadInt32At(mStream, blockEnd - 4);
  if (storedSize != redo.back() || headerSize < kTrailerSize + 3 || headerSize > storedSize)
    RaiseUndoDamage("block trailer", blockEnd - kTrailerSize);

  const int64_t header = blockEnd - headerSize;
  mStream->SetPosition(header);
  const uint64_t stateIndex = ReadField(mStream, true, "state index");
  const uint64_t namesPosition = ReadField(mStream, true, "name list position");
  const uint32_t count = static_cast<uint32_t>(ReadField(mStream, false, "section count"));
  if (stateIndex != static_cast<uint64_t>(index)) RaiseUndoDamage("state index", header);
  // Every offset takes a byte: a count the header cannot hold is damage, not an allocation.
  if (count > static_cast<uint32_t>(headerSize)) RaiseUndoDamage("section count", header);
  std::vector<int64_t> positions(count);
  if (count > 0) {
    const uint64_t lowest = ReadField(mStream, true, "record base");
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t offset = static_cast<uint32_t>(ReadField(mStream, true, "record offset"));
      const uint64_t position = lowest + offset;
      // The base is tested by itself as well, because base plus offset can wrap around 64 bits and
      // look small. A state may use records of earlier blocks or its own, so blockEnd is the
      // limit.
      if (lowest >= static_cast<uint64_t>(blockEnd) || position >= static_cast<uint64_t>(blockEnd))
        RaiseUndoDamage("record position", header);
      positions[k] = static_cast<int64_t>(position);
    }
  }
  // The fields must end exactly where the trailer starts; a header that is too long or too short
  // is refused.
  if (mStream->GetPosition() != blockEnd - kTrailerSize) RaiseUndoDamage("header length", header);
  // One item stands for one section, so two sections cannot share a record within a state.
  if (std::set<int64_t>(positions.begin(), positions.end()).size() != positions.size())
    RaiseUndoDamage("two sections with one record", header);

  // The name list.
  std::vector<TByteString> names;
  bool replaceNames = true;
  if (namesPosition == 0) {
    if (count > 0) RaiseUndoDamage("name list position", header);
  } else if (namesPosition == static_cast<uint64_t>(mNames->Position)) {
    if (mNames->Count() != static_cast<int32_t>(count)) RaiseUndoDamage("name count", header);
    replaceNames = false;
  } else {
    // The position is cut to blockEnd before it becomes signed; the reader refuses that value, so
    // a huge number is still reported as damage.
    names = ReadSectionNames(mStream, static_cast<int64_t>(std::min<uint64_t>(namesPosition, blockEnd)), blockEnd, count);
  }

  // The records: items whose record is at hand are reused; the others are read.
  TObjMap byPosition;
  for (TUndoItem* item : mItems) {
    // InUse serves as a mark while checking. A raise can leave marks behind, which is why Commit
    // and GoToState both clear them before relying on them.
    item->InUse = false;
    if (item->Position >= 0) byPosition.Add(PositionKey(item->Position), item);
  }
  std::vector<TUndoItem*> reused(count, nullptr);
  std::vector<TRef<TIniSection>> read(count);
  std::set<std::string> ids;
  for (uint32_t k = 0; k < count; ++k) {
    auto* item = static_cast<TUndoItem*>(byPosition.Find(PositionKey(positions[k])));
    TByteString id;
    if (item != nullptr && !item->InUse) {
      item->InUse = true;
      reused[k] = item;
      id = item->UndoId;
    } else {
      // The reference frees the sections read so far when a later record raises.
      read[k] = TRef<TIniSection>::Adopt(ReadSectionRecord(mStream, positions[k], blockEnd));
      id = GetSectionUndoId(read[k].Get());
    }
    // Ids must be unique within a state because FindItem and RebuildDocument go by them. Sections
    // without an id are let through.
    if (!id.IsEmpty() && !ids.insert(id.ToStdString()).second) RaiseUndoDamage("two sections with one id", positions[k]);
  }
  for (TUndoItem* item : mItems) item->InUse = false;

  // From here on nothing is read: the state changes.
  mCommittedEnd = blockStart;
  mRedo = std::move(redo);
  mCurrent = index;
  if (replaceNames) mNames->SetNames(names, static_cast<int64_t>(namesPosition));
  mNames->Changed = false;
  for (uint32_t k = 0; k < count; ++k)
    if (reused[k] != nullptr) reused[k]->InUse = true;
  std::vector<TUndoItem*> old = std::move(mItems);
  mItems.clear();
  std::vector<TUndoItem*> fresh(count, nullptr);
  size_t cursor = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (reused[k] != nullptr) {
      fresh[k] = reused[k];
      continue;
    }
    TUndoItem* item = TakeFreeItem(old, cursor);
    // The recycled item's emptied copy gives way to the section just read, whose ownership passes
    // to the item.
    FreeAndNil(item->Copy);
    item->Copy = read[k].Detach();
    // The record exists already, so the item must not count as unwritten.
    item->Position = positions[k];
    item->UndoId = GetSectionUndoId(item->Copy);
    fresh[k] = item;
  }
  for (size_t k = cursor; k < old.size(); ++k)
    if (!old[k]->InUse) old[k]->Free();
  mItems = std::move(fresh);
  RebuildBuckets();
  RebuildDocument(excluded);
}

void TIniUndo::RebuildDocument(TIniSectionList& excluded) {
  TObjMap bySection;
  // Collects the live sections that may be reused. An excluded one has an old id but edited
  // content, so it is left out, and its slot gets a fresh copy of the stored section.
  for (int32_t i = 0; i < GetCount(mDocument->Sections()); ++i) {
    TIniSection* section = mDocument->Sections()->GetSection(i);
    const TByteString id = GetSectionUndoId(section);
    if (!id.IsEmpty() && excluded.FindByUndoId(id) == nullptr) bySection.Add(id, section);
  }
  // Slots are filled from the front, and those before i are final. For the state C, A and the
  // document A, B, C: C moves to the front, A is then in place at 1, and B remains at 2 to be
  // removed below.
  for (size_t i = 0; i < mItems.size(); ++i) {
    TUndoItem* item = mItems[i];
    const TByteString& name = mNames->Entries[i].Name;
    const auto position = static_cast<int32_t>(i);
    auto* section = item->UndoId.IsEmpty() ? nullptr : static_cast<TIniSection*>(bySection.Find(item->UndoId));
    if (section != nullptr && section->Parent() == mDocument && section->ListIndex() == position &&
        section->RawName().Compare(name) == 0)
      continue;
    if (section != nullptr && section->Parent() == mDocument) {
      SLM_ASSERT(section->ListIndex() >= position, "A reused section stands before its place");
      section->Detach();
    } else {
      // Not in the document (or already placed for another slot): a fresh copy.
      section = New<TIniSection>(false);
      section->Assign(item->Copy);
    }
    if (section->RawName().Compare(name) != 0) {
      TIniSection* other = mDocument->FindSectionBytes(name);
      // Frees the wanted name when a section further on still holds it. If two sections swapped
      // names, the second gets a GUID for now and its proper name in its own slot; a section that
      // has no slot is removed at the end.
      if (other != nullptr && other->ListIndex() >= position) other->SetName(NewGuidText());
      section->SetRawName(name);
    }
    // On failure the section is in no document, so it must be freed here.
    if (!mDocument->Insert(RootPositionOfSection(mDocument, position), section)) {
      section->Free();
      SLM_FAIL("A section of the undo history could not be placed");
    }
  }
  // From the back, so that removing one section does not shift the indexes still to come.
  for (int32_t i = GetCount(mDocument->Sections()) - 1; i >= static_cast<int32_t>(mItems.size()); --i)
    mDocument->Sections()->GetSection(i)->Free();
}

TIniSection* TIniUndo::StoredSection(const std::u16string& name) {
  if (mDocument == nullptr || name.empty()) return nullptr;
  TIniSection* section = mDocument->FindSection(name);
  TUndoItem* item = section != nullptr ? FindItem(GetSectionUndoId(section)) : nullptr;
  if (item == nullptr) return nullptr;
  // Earlier states may share the written record, so it stays as it is, and the copy gets a new id
  // and a new record. Once written, the item takes that id too; the document's section does not
  // have it, so a later rebuild takes the stored copy instead of the live section.
  if (item->Position >= 0) {
    SetSectionUndoId(item->Copy, NewUndoId());
    item->Position = -1;
  }
  return item->Copy;
}

void TIniUndo::Clear() {
  if (mStream == nullptr || mDocument == nullptr) return;
  // The state is emptied completely before Commit is called: with mCurrent at -1 it writes no
  // block, and without buckets it finds no item, so each section gets a new id and a new copy.
  mStream->SetSize(0);
  mStream->SetPosition(0);
  FreeItems(mItems);
  mBuckets.clear();
  mRedo.clear();
  mNames->SetNames({}, 0);
  mNames->Changed = false;
  mCommittedEnd = 0;
  mCurrent = -1;
  mStateCount = 0;
  TIniSectionList none;
  Commit(none);
}

TIniUndo* CreateIniUndo(bool inMemory) {
  if (!inMemory) {
    try {
      // The file is created with its GUID name before the history that owns it; if that fails,
      // control falls through to the memory stream.
      const std::u16string name = HistoryFolder() + GUIDToStrW(NewGUID()) + u".dat";
      TFileStream* file = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
      TIniUndo* undo = New<TIniUndo>(file, true);
      undo->mFileName = name;
      return undo;
    } catch (const std::exception&) {
      // No place for a history file: the history lives in memory instead.
    }
  }
  return New<TIniUndo>(New<TMemoryStream>(), true);
}

}  // namespace slm
