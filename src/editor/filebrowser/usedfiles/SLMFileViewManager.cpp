/*
 * Counts the uses of files by path and shows the result as bold names in a file list. Each
 * operation that alters the counts finishes with one pass of Apply, which sets the font of every
 * shown entry from its current count. The list's change event leads to the same pass, since a new
 * listing brings entries that have not been marked yet.
 */
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"

#include "document/files/GetProjFiles.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// A prime near the few hundred files a large project uses.
constexpr int32_t kCountBuckets = 251;

}  // namespace

TSLMFileViewManager::TSLMFileViewManager(IMarkableFileList* fileList)
    : mFileList(fileList), mCounts(MakeRef<THashList>(kCountBuckets)) {
  // Without a list the counts still work; Apply then returns at once.
  if (mFileList != nullptr)
    if (TEvents* events = mFileList->ChangeEvents()) events->AddHandler(kChangeEvent, this);
}

void TSLMFileViewManager::Dispose() {
  if (mCounts) {
    mCounts->Clear(false);
    mCounts.Reset();
  }
  TEventHandler::Dispose();
}

void TSLMFileViewManager::HandleEvent(TObject* sender, int32_t tag, void* param) {
  if (tag == kChangeEvent) Apply();
  TEventHandler::HandleEvent(sender, tag, param);
}

void TSLMFileViewManager::SetMarked(int32_t index, bool marked) {
  TFontParams font;
  // Starting from the list's own font keeps its other settings, and the bold bit is set or cleared
  // explicitly.
  mFileList->GetListFont(font);
  if (marked)
    font.Style |= kFontBold;
  else
    font.Style &= static_cast<uint8_t>(~kFontBold);
  mFileList->SetItemFont(index, font);
}

TKeyItem* TSLMFileViewManager::Lookup(const std::u16string& path, bool create) {
  // Keys are case-folded so that "A.JPG" and "a.jpg" count together.
  const std::u16string key = FoldCaseAllW(path);
  if (create) return mCounts->GetOrAdd(key);
  TKeyItem* item = nullptr;
  return mCounts->Find(key, item) ? item : nullptr;
}

// The key item's length is the use count; its entries are never looked at.
void TSLMFileViewManager::Increment(const std::u16string& path) { Lookup(path, true)->Add(nullptr); }

bool TSLMFileViewManager::Add(const std::u16string& path) {
  Increment(path);
  Apply();
  return true;
}

void TSLMFileViewManager::AddFiles(const std::vector<std::u16string>& paths) {
  for (const std::u16string& path : paths) Increment(path);
  if (!paths.empty()) Apply();
}

bool TSLMFileViewManager::Remove(const std::u16string& path) {
  TKeyItem* item = Lookup(path, false);
  if (item == nullptr || item->Count() <= 0) return false;
  // The key stays in the table with no entries, so use is judged by the count and not by the key's
  // presence. After two adds and one removal the count is 1 and the file stays bold.
  item->Delete(item->Count() - 1);
  Apply();
  return true;
}

void TSLMFileViewManager::Clear() {
  mCounts->Clear(false);
  Apply();
}

bool TSLMFileViewManager::IsUsed(const std::u16string& path) {
  TKeyItem* item = Lookup(path, false);
  return item != nullptr && item->Count() > 0;
}

void TSLMFileViewManager::AssignFrom(TSLMFileViewManager* other) {
  mCounts->Clear(false);
  if (other != nullptr && other != this)
    // A key left at no use (every use removed) is not a used file and is not copied.
    other->mCounts->ForEach(
        [this](void*, THashList*, TKeyItem* item, bool&) {
          if (item->Count() > 0) mCounts->GetOrAdd(item->Key())->Add(nullptr);
        },
        nullptr);
  Apply();
}

void TSLMFileViewManager::Apply() {
  if (mFileList == nullptr) return;
  const int32_t count = mFileList->ItemCount();
  for (int32_t i = 0; i < count; ++i)
    SetMarked(i, !mFileList->ItemIsFolder(i) && IsUsed(mFileList->ItemPath(i)));
}

void AddProjectFiles(TSLMFileViewManager* manager, TSlmProject* project) {
  TRef<TGetProjFiles> files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, nullptr, false, false));
  std::vector<std::u16string> paths;
  paths.reserve(files->AllFiles.size());
  // Without a "|" find gives npos and substr keeps the whole name; "a.jpg|2" becomes "a.jpg".
  for (const std::u16string& name : files->AllFiles) paths.push_back(name.substr(0, name.find(u'|')));
  manager->AddFiles(paths);
}

}  // namespace slm
