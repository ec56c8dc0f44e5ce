// Used-file marking: the names of the files the open project uses are drawn bold in a file list.
// The manager keeps a use count per file, so a file several slides use stays marked until its
// last use is gone. Paths that differ only in letter case share one count; otherwise they must
// match the list's entry paths exactly (full paths as listed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashLists.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TSlmProject;

// What the marking needs of a file list. Indexes are those of the shown entries, in display order.
class IMarkableFileList {
 public:
  virtual ~IMarkableFileList() = default;
  virtual int32_t ItemCount() = 0;
  virtual std::u16string ItemPath(int32_t index) = 0;
  virtual bool ItemIsFolder(int32_t index) = 0;
  // The list's own font parameters, which a marked entry gets with the bold bit set.
  virtual void GetListFont(TFontParams& font) = 0;
  virtual void SetItemFont(int32_t index, const TFontParams& font) = 0;
  // Where the list raises change (event 1) after a listing was applied and after a mode change.
  virtual TEvents* ChangeEvents() = 0;
};

class TSLMFileViewManager : public TEventHandler {
 public:
  static constexpr int32_t kChangeEvent = 1;

  // The list is not owned and must outlive the manager; the manager listens to its change event.
  explicit TSLMFileViewManager(IMarkableFileList* fileList);
  // Forgets every key and leaves the list's events.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t tag, void* param) override;
  // Bold on or off for the shown entry at the index.
  virtual void SetMarked(int32_t index, bool marked);

  // One more use of the file; always true.
  bool Add(const std::u16string& path);
  // One more use of each file, with one pass over the list at the end.
  void AddFiles(const std::vector<std::u16string>& paths);
  // One use fewer; false (nothing changes) when the file had no use.
  bool Remove(const std::u16string& path);
  void Clear();
  bool IsUsed(const std::u16string& path);
  // Takes the other manager's used files, each with one use whatever its count there.
  void AssignFrom(TSLMFileViewManager* other);
  // Marks the shown entries again: files in use bold, folders never.
  void Apply();

  IMarkableFileList* FileList() const { return mFileList; }

 protected:
  ~TSLMFileViewManager() override = default;

 private:
  // The key's item, made when missing with create; null otherwise.
  TKeyItem* Lookup(const std::u16string& path, bool create);
  void Increment(const std::u16string& path);

  IMarkableFileList* mFileList;
  TRef<THashList> mCounts;
};

// Every file the project's slides, backgrounds and sounds use, once per use, added to the manager
// (a name's suffix after "|" is not part of the file's path).
void AddProjectFiles(TSLMFileViewManager* manager, TSlmProject* project);

}  // namespace slm
