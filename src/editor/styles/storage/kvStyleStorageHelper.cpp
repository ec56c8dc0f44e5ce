/*
 * Keeps an ordered list of style storages, filled at construction with the built-in index first
 * and the user's second. The default values of BuiltInIndex and UserIndex rely on that order.
 * Lookups go through GetStorage, which gives out a pointer without a reference for the caller.
 */
#include "editor/styles/storage/kvStyleStorageHelper.h"

#include "editor/styles/storage/kvSLMStyleStorage.h"

namespace slm {

TStyleStorageHelper::TStyleStorageHelper(const std::u16string& buttonsFolder, const std::u16string& versionText)
    : ButtonsFolder(buttonsFolder), VersionText(versionText) {
  for (const std::u16string& index : {GetStylesIndexPath(), GetUserStylesIndexPath()}) {
    auto storage = MakeRef<TSLMStyleStorage>(index);
    storage->ButtonsFolder = ButtonsFolder;
    storage->VersionText = VersionText;
    AddStorage(storage.Get());
  }
}

void TStyleStorageHelper::Dispose() {
  // Each reference is dropped from the front before the vector is cleared, since clear() promises
  // no order of destruction.
  for (TRef<TSLMStyleStorage>& storage : mStorages) storage.Reset();
  mStorages.clear();
  TRefObject::Dispose();
}

int32_t TStyleStorageHelper::AddStorage(TSLMStyleStorage* storage) {
  mStorages.push_back(TRef<TSLMStyleStorage>::Share(storage));
  return static_cast<int32_t>(mStorages.size()) - 1;
}

TSLMStyleStorage* TStyleStorageHelper::GetStorage(int32_t position) const {
  if (position < 0 || position >= GetCount()) return nullptr;
  return mStorages[static_cast<size_t>(position)].Get();
}

bool TStyleStorageHelper::UserHasStyle(const std::u16string& guid) const {
  TSLMStyleStorage* user = GetUser();
  // A UserIndex out of range yields nil and so counts as "no such style".
  return user != nullptr && user->StyleExists(guid, kStyleKeyGuid);
}

void TStyleStorageHelper::RefreshAll() {
  for (const TRef<TSLMStyleStorage>& storage : mStorages) storage->Refresh();
}

}  // namespace slm
