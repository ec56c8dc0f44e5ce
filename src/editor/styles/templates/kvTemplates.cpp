/*
 * Holds the behaviour shared by all style templates, while derived classes supply the content.
 * Every access to properties and keys passes through Props and Keys, which have the derived class
 * build each list on first use; the index and GUID lookups stand on top of that. A whole style
 * searches the keys of its slides instead of a list of its own. Questions about media files go
 * through function pointers that must be installed first, otherwise the answers are false and 0 x
 * 0.
 */
#include "editor/styles/templates/kvTemplates.h"

#include "document/preview/SlmProjectUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvWideStringUtils.h"

namespace slm {

TStyleFileTestHook StyleImageFileHook = nullptr;
TStyleFileTestHook StyleVideoFileHook = nullptr;
TStyleFileSizeHook StylePictureSizeHook = nullptr;
TStyleFileSizeHook StyleVideoSizeHook = nullptr;

// --- properties and keys -------------------------------------------------------------------------

std::u16string TBaseProp::GetMeasure() { return std::u16string(); }

int32_t TBaseKey::GetSubfield() { return -1; }

// --- TBaseTemplate --------------------------------------------------------------------------------

void TBaseTemplate::Dispose() {
  // The loop runs over the addresses of the members so that FreeAndNil clears the fields
  // themselves. The built flags stay set, so a later Props or Keys call returns null and builds
  // nothing new.
  for (TList** list : {&mProps, &mKeys}) {
    ReleaseListItemsDetached(*list);
    FreeAndNil(*list);
  }
  TRefObject::Dispose();
}

TList* TBaseTemplate::Props() {
  // A flag and not a null test, because CreateProps may rightly return null and would otherwise
  // run again on every call. It is set before the call, so a nested request during building gets
  // null and does not recurse.
  if (!mPropsBuilt) {
    mPropsBuilt = true;
    mProps = CreateProps();
  }
  return mProps;
}

TList* TBaseTemplate::Keys() {
  if (!mKeysBuilt) {
    mKeysBuilt = true;
    mKeys = CreateKeys();
  }
  return mKeys;
}

int32_t TBaseTemplate::PropCount() {
  TList* list = Props();
  return list != nullptr ? list->Count() : 0;
}

int32_t TBaseTemplate::KeyCount() {
  TList* list = Keys();
  return list != nullptr ? list->Count() : 0;
}

TBaseProp* TBaseTemplate::GetProp(int32_t index) {
  TList* list = Props();
  if (list == nullptr || index < 0 || index >= list->Count()) return nullptr;
  // An item of another class gives null although PropCount counts it, so loops over the count must
  // test each result.
  return dynamic_cast<TBaseProp*>(list->GetItem(index));
}

TBaseKey* TBaseTemplate::GetKey(int32_t index) {
  TList* list = Keys();
  if (list == nullptr || index < 0 || index >= list->Count()) return nullptr;
  return dynamic_cast<TBaseKey*>(list->GetItem(index));
}

// A linear search in list order: with duplicate GUIDs the earlier property hides the later one.
TBaseProp* TBaseTemplate::FindProp(const std::u16string& guid) {
  const int32_t count = PropCount();
  for (int32_t i = 0; i < count; ++i) {
    TBaseProp* prop = GetProp(i);
    if (prop != nullptr && SameTextNormalized(prop->GetGuid(), guid)) return prop;
  }
  return nullptr;
}

TBaseKey* TBaseTemplate::FindKey(const std::u16string& guid) {
  const int32_t count = KeyCount();
  for (int32_t i = 0; i < count; ++i) {
    TBaseKey* key = GetKey(i);
    if (key != nullptr && SameTextNormalized(key->GetGuid(), guid)) return key;
  }
  return nullptr;
}

// --- TRootTemplate ---------------------------------------------------------------------------------

TRootTemplate::TRootTemplate(TProjectLoader loader) : mLoader(std::move(loader)) {}

void TRootTemplate::Dispose() {
  FreeAndNil(mStrings);
  TBaseTemplate::Dispose();
}

TStringList* TRootTemplate::GetStrings() {
  if (mStrings == nullptr) mStrings = New<TStringList>();
  return mStrings;
}

bool TRootTemplate::IsAutoTime() { return false; }

// --- TSlideTemplate --------------------------------------------------------------------------------

TSlideTemplate::TSlideTemplate(TSlmTemplate* owner, int32_t index) : mOwner(owner), mIndex(index) {}

// For slides with effect times 1000, 2000 and 500, the first answers 2000, the second 500 and the
// last 0. A slide without an owner also answers 0.
int32_t TSlideTemplate::GetNextEffectTime() {
  TSlideTemplate* next = mOwner != nullptr ? mOwner->GetNextSlide(this) : nullptr;
  return next != nullptr ? next->GetEffectTime() : 0;
}

// --- TSlmTemplate ----------------------------------------------------------------------------------

TSlmTemplate::TSlmTemplate(const std::u16string& path, TProjectLoader loader)
    : TRootTemplate(std::move(loader)), mPath(path) {}

// Replaces the inherited search, so the style's own key list is neither built nor consulted here.
// When two slides have a key of the same GUID, the one in the earlier slide is returned.
TBaseKey* TSlmTemplate::FindKey(const std::u16string& guid) {
  const int32_t count = GetSlideCount();
  for (int32_t i = 0; i < count; ++i) {
    TSlideTemplate* slide = GetSlide(i);
    if (slide == nullptr) continue;
    if (TBaseKey* key = slide->FindKey(guid)) return key;
  }
  return nullptr;
}

std::u16string TSlmTemplate::GetFolder() const { return ExtractFilePathW(mPath, true); }

// --- media hooks ------------------------------------------------------------------------------------

bool IsStyleImageFile(const std::u16string& fileName) {
  return StyleImageFileHook != nullptr && StyleImageFileHook(fileName);
}

bool IsStyleVideoFile(const std::u16string& fileName) {
  return StyleVideoFileHook != nullptr && StyleVideoFileHook(fileName);
}

void GetStylePictureSize(const std::u16string& fileName, int32_t& width, int32_t& height) {
  // Zeroed before the call, so the caller never reads old values when there is no hook or the hook
  // leaves them unset.
  width = height = 0;
  if (StylePictureSizeHook != nullptr) StylePictureSizeHook(fileName, width, height);
}

void GetStyleVideoSize(const std::u16string& fileName, int32_t& width, int32_t& height) {
  width = height = 0;
  if (StyleVideoSizeHook != nullptr) StyleVideoSizeHook(fileName, width, height);
}

// Overwrites whatever hooks were set before; calling it again changes nothing further.
void InstallStyleMediaHooks() {
  StyleImageFileHook = IsPictureFileName;
  StyleVideoFileHook = IsVideoFileName;
  StylePictureSizeHook = GetPictureFileSize;
  StyleVideoSizeHook = GetVideoFileSize;
}

}  // namespace slm
