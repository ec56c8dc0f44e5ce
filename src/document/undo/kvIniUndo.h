// TIniUndo: the undo and redo history of one extended-INI document, kept section by section. A
// state is the document's ordered list of sections. Every section carries a key "undoid" naming
// its stored copy; a section that did not change keeps its id, and its copy is stored once for
// all states that hold it. Only the current state lives in memory; earlier states, and later ones
// after an undo, are blocks appended to a history stream (a temporary file of its own).
//
// A block: the records of the state's sections that have none yet (document order); the name list
// when it changed since last written; a header (varint state index, varint position of the name
// list that holds the state's names or 0 without sections, varint N, and when N > 0 varint B, the
// smallest record position, then N varints: each section's record position minus B); then two
// little-endian int32: H, the bytes from the header's start to the block's end, and S, the bytes of
// the whole block.
//
// The document's sections are the state (lines before the first section are left alone). Reading
// the stream back never trusts it: a damaged history raises EIniUndoError and changes nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/undo/kvIniUndoUtils.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TBytesTextSaver;
class TIniFile;
class TIniSection;
class TStream;

class TIniUndo : public TRefObject {
 public:
  // A missing stream is an assertion failure.
  TIniUndo(TStream* stream, bool ownsStream);
  // Frees the items, the name list and the saver, and the stream when owned (a history file of
  // its own is deleted with it).
  void Dispose() override;
  // When stream and document are set: the stream is cut to 0, the items forgotten, and the
  // document committed as state 0 (redo states and the name list's stored copy go too).
  virtual void Clear();

  // Records the document as the new current state; the sections in changed are stored anew even
  // when their id is known. Redo states are dropped.
  void Commit(TIniSectionList& changed);
  // Makes the document equal to state index; sections in excluded are not reused as they stand
  // (they hold an old id but new content). Nothing happens for an invalid index.
  void GoToState(int32_t index, TIniSectionList& excluded);
  bool CanStep(bool redo) const;
  // One state forward or back; false when there is none.
  bool Step(bool redo, TIniSectionList& excluded);
  bool IsValidState(int32_t index) const;
  // The stored copy of the named section for the current state, null when the document or the
  // history has none. Changing it changes the stored state: a copy already written gets a new id
  // and is written again with the next block.
  TIniSection* StoredSection(const std::u16string& name);
  // The next id ("1", "2", ...).
  TByteString NewUndoId();

  int32_t GetStateCount() const { return mStateCount; }
  int32_t GetCurrentState() const { return mCurrent; }
  TIniFile* GetDocument() const { return mDocument; }
  // The document is not owned.
  void SetDocument(TIniFile* document) { mDocument = document; }
  TStream* GetStream() const { return mStream; }
  int64_t GetCommittedEnd() const { return mCommittedEnd; }
  int32_t GetItemCount() const { return static_cast<int32_t>(mItems.size()); }

 protected:
  ~TIniUndo() override = default;

 private:
  // Writes the current state's block at the stream's position; returns the header's position.
  int64_t WriteState(int64_t base);
  // Commit steps 2b..2d: the current block at the committed end, which then moves behind it.
  void WriteCurrentBlock();
  void DropRedoStates();
  TUndoItem* FindItem(const TByteString& id) const;
  void RebuildBuckets();
  TUndoItem* TakeFreeItem(std::vector<TUndoItem*>& old, size_t& cursor);
  void RebuildDocument(TIniSectionList& excluded);
  void FreeItems(std::vector<TUndoItem*>& items);

  TStream* mStream;
  bool mOwnsStream;
  std::u16string mFileName;  // the history file the unit made, deleted with the history
  int64_t mCommittedEnd = 0;
  std::vector<int32_t> mRedo;  // block sizes; the current state's on top (back)
  int64_t mIdCounter = 0;
  TSectionNameList* mNames;
  std::vector<TUndoItem*> mItems;  // owned
  std::vector<TUndoItem*> mBuckets;
  int32_t mStateCount = 0;
  int32_t mCurrent = -1;
  TBytesTextSaver* mSaver;
  TIniFile* mDocument = nullptr;

  friend TIniUndo* CreateIniUndo(bool inMemory);
};

// A history that owns its stream: memory, or a new file GUID + ".dat" in a temporary folder made
// on first use and removed at exit. The caller sets the document.
TIniUndo* CreateIniUndo(bool inMemory);

}  // namespace slm
