/*
 * Manages the lifetime of user folders and their lists, and finds a list by its kind through an
 * atomic hook that may be null.
 */
#include "foundation/desktop/kvUserFolders.h"

#include "foundation/app/kvEvents.h"
#include "foundation/core/kvLists.h"

namespace slm {

std::atomic<TCreateUserFolderList> CreateUserFolderListHook{nullptr};

void TUserFolder::Dispose() {
  if (Attached) {
    // The attached objects are released first, since the list is the only way to reach them.
    ReleaseListItemsDetached(Attached);
    FreeAndNil(Attached);
  }
  TRefObject::Dispose();
}

TImage* TUserFolder::GetIcon(int32_t) { return nullptr; }

TUserFolderList::TUserFolderList() : mEvents(New<TEvents>(this, 16)) {}

void TUserFolderList::Dispose() {
  FreeAndNil(mEvents);
  TRefObject::Dispose();
}

void TUserFolderList::NotifyChanged() {
  // mEvents is null once Dispose has run; a late notification then does nothing.
  if (mEvents) mEvents->Fire(kChangedEvent, nullptr);
}

TUserFolderList* GetUserFolderList(const std::string& kind) {
  TCreateUserFolderList creator = CreateUserFolderListHook.load(std::memory_order_acquire);
  return creator ? creator(kind) : nullptr;
}

}  // namespace slm
