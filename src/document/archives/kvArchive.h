// The archive model: a tree of items edited in memory (selected to extract, deleted, replaced by
// new data) and applied to the archive's stream in one step by the format. All interaction with
// the archive's user (progress, errors, the data of each item) goes through a call-back object.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "platform/base/WinTypes.h"

namespace slm {

class EArchiveError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};
class EArchiveAbort : public EArchiveError {
 public:
  using EArchiveError::EArchiveError;
};
class EArchiveBroken : public EArchiveError {
 public:
  using EArchiveError::EArchiveError;
};

// Marks.
constexpr uint8_t kArchSelected = 1 << 1;
constexpr uint8_t kArchDeleted = 1 << 2;
constexpr uint8_t kArchReplace = 1 << 3;
// Attribute bits.
constexpr uint16_t kArchFolder = 1 << 0;
constexpr uint16_t kArchReadOnly = 1 << 1;
constexpr uint16_t kArchHidden = 1 << 2;
constexpr uint16_t kArchSystem = 1 << 3;
constexpr uint16_t kArchArchive = 1 << 4;
constexpr uint16_t kArchEncrypted = 1 << 5;
constexpr uint16_t kArchNew = 1 << 9;  // its data is still to be written

class TArchItem : public TRefObject {
 public:
  TArchItem(const std::u16string& name, TArchItem* parent, const std::u16string& fullPath);
  void Dispose() override;

  virtual void AddItem(TArchItem* item);  // takes a reference
  virtual void AddFolder(TArchItem* item);
  virtual void PurgeDeleted();
  virtual void PurgeDeletedDeep();
  int32_t GetCount() const { return static_cast<int32_t>(mChildren.size()); }
  TArchItem* GetItem(int32_t index) const { return mChildren[static_cast<size_t>(index)].Get(); }
  int32_t FolderCount() const { return static_cast<int32_t>(mFolders.size()); }
  TArchItem* GetFolder(int32_t index) const { return mFolders[static_cast<size_t>(index)]; }
  // A child (or child folder) of that name; nil when absent.
  TArchItem* FindChild(const std::u16string& name, bool ignoreCase) const;
  TArchItem* FindFolder(const std::u16string& name, bool ignoreCase) const;
  // Setting the folder bit makes the lists and registers the item in its parent's folder list.
  virtual void SetAttributes(uint16_t attributes);
  uint16_t Attributes() const { return mAttributes; }
  bool IsFolder() const { return (mAttributes & kArchFolder) != 0; }
  TArchItem* GetParent() const { return mParent; }
  // Clears deleted, sets replace; not recursive.
  virtual void MarkReplace(int64_t value);
  // Over the whole subtree.
  virtual void MarkSelected();
  virtual void MarkDeleted();
  // Selected and deleted are cleared in the whole subtree too.
  virtual void ClearMark(uint8_t mark);
  bool HasMark(uint8_t mark) const { return (mMarks & mark) != 0; }
  uint8_t Marks() const { return mMarks; }

  const std::u16string& Name() const { return mName; }
  const std::u16string& FullPath() const { return mFullPath; }  // "\" between components
  std::u16string Comment;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
  TSystemTime LastWritten{};
  TSystemTime LastAccessed{};
  TSystemTime Created{};
  int64_t ReplaceValue = 0;

 protected:
  ~TArchItem() override = default;
  void SetAttributesRaw(uint16_t attributes) { mAttributes = attributes; }
  void ClearChildren();

  std::u16string mName;
  std::u16string mFullPath;
  TArchItem* mParent;
  uint8_t mMarks = 0;
  uint16_t mAttributes = 0;
  std::vector<TRef<TArchItem>> mChildren;
  std::vector<TArchItem*> mFolders;
};

class TArchiveProgress;
using TArchiveProgressEvent = std::function<void(TArchiveProgress* sender)>;

class TArchiveProgress : public TRefObject {
 public:
  virtual void SetTotal(int64_t total);
  virtual void SetDone(int64_t done);
  // Moves done up to the total, never down.
  virtual void Finish();
  int64_t Done() const { return mDone; }
  int64_t Total() const { return mTotal; }
  int32_t Stage = 0;  // 1 extracting, 2 cutting, 3 writing, 4 reading the directory
  TArchiveProgressEvent OnChange;

 protected:
  ~TArchiveProgress() override = default;
  int64_t mDone = 0;
  int64_t mTotal = 0;
};

class TArchiveCallBack : public TRefObject {
 public:
  virtual void SetAbort(bool value) { Abort = value; }
  virtual void Error(TArchItem* item, const std::u16string& message) = 0;
  virtual void Warning(TArchItem* item, const std::u16string& message) = 0;
  // Writes the item's data into the stream.
  virtual void WriteItemData(TArchItem* item, TStream* stream) = 0;
  // Reads the item's data from the stream.
  virtual void ExtractItemData(TArchItem* item, TStream* stream) = 0;

  bool Abort = false;
  TArchItem* Current = nullptr;
  TArchiveProgress* ItemProgress() const { return mItemProgress; }
  TArchiveProgress* OverallProgress() const { return mOverallProgress; }

 protected:
  ~TArchiveCallBack() override = default;
  TArchiveProgress* mItemProgress = nullptr;
  TArchiveProgress* mOverallProgress = nullptr;
};

using TArchiveMessageEvent = std::function<void(TArchItem* item, const std::u16string& message)>;
using TArchiveDataEvent = std::function<void(TArchItem* item, TStream* stream)>;

// Owns both progress objects; each notification makes its item current, then calls its event.
// Error and Warning without an event set Abort.
class TDefaultCallBack : public TArchiveCallBack {
 public:
  TDefaultCallBack();
  void Dispose() override;
  void Error(TArchItem* item, const std::u16string& message) override;
  void Warning(TArchItem* item, const std::u16string& message) override;
  void WriteItemData(TArchItem* item, TStream* stream) override;
  void ExtractItemData(TArchItem* item, TStream* stream) override;

  TArchiveMessageEvent OnError;
  TArchiveMessageEvent OnWarning;
  TArchiveDataEvent OnWriteItemData;
  TArchiveDataEvent OnExtractItemData;

 protected:
  ~TDefaultCallBack() override = default;
};

// The root of the tree and the archive itself; the format does the work of Open, ExtractSelected
// and ApplyChanges.
class TArchive : public TArchItem {
 public:
  enum TFindMode { FindOnly = 0, AddNew = 1, AddFolder = 2, AddUnique = 3 };

  TArchive();
  void SetAttributes(uint16_t) override {}
  virtual TStream* GetStream() = 0;
  virtual void SetStream(TStream* stream) = 0;
  virtual std::u16string GetFileName() = 0;
  virtual void SetFileName(const std::u16string& name) = 0;
  // A new item for the path marked replace with the value, its data still to be written.
  virtual TArchItem* ReplaceItem(const std::u16string& path, int64_t value);
  // The base checks for a call-back: EArchiveError "CallBack must be assigned to perform the
  // operation".
  virtual void Open();
  virtual void ExtractSelected();
  virtual void ApplyChanges(int level);
  virtual void Clear();
  // See TFindMode; paths use "\". Mode 3 raises TCommonException on a name that exists or a
  // folder on the way that is being deleted.
  TArchItem* FindOrAddItem(const std::u16string& path, int mode);

  bool IgnoreCase = true;
  TArchiveCallBack* CallBack = nullptr;  // not owned

 protected:
  ~TArchive() override = default;
  void CheckCallBack();
};

}  // namespace slm
