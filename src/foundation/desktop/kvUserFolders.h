// The places a user starts browsing from, as the file browser sees them: a user folder (path and
// display name) and a list of them per kind ("drives", "links", "librarys"), obtained by kind
// through the user-folder creator hook, which platform units extend at start-up.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TEvents;
class TImage;
class TList;

class TUserFolder : public TRefObject {
 public:
  TUserFolder() = default;
  TUserFolder(std::u16string path, std::u16string displayName)
      : Path(std::move(path)), DisplayName(std::move(displayName)) {}
  // Releases the attached objects.
  void Dispose() override;
  // A new image of the folder's icon at size x size (the caller holds the reference), or null.
  // The base class has no icon.
  virtual TImage* GetIcon(int32_t size);

  std::u16string Path;         // the parsing name
  std::u16string DisplayName;
  std::u16string Kind;         // "drives", "links" or "librarys"
  TList* Attached = nullptr;   // objects attached to the place, owned; made by whoever attaches

 protected:
  ~TUserFolder() override = default;
};

class TUserFolderList : public TRefObject {
 public:
  // Event fired after the list changed (no parameter); subscribers re-read the list.
  static constexpr int32_t kChangedEvent = 1;

  TUserFolderList();
  void Dispose() override;
  // The folder at an index (the list keeps its reference).
  virtual TUserFolder* Items(int32_t index) = 0;
  virtual int32_t Count() = 0;
  void NotifyChanged();
  // Sender: the list; 16 buckets.
  TEvents* Events() const { return mEvents; }

 protected:
  ~TUserFolderList() override = default;

 private:
  TEvents* mEvents = nullptr;
};

// The user-folder creator: the shared list of a kind, or null for a kind nobody serves. The list
// stays its maker's: a caller that keeps it takes a reference. Null (the default) serves no kind.
using TCreateUserFolderList = TUserFolderList* (*)(const std::string& kind);
extern std::atomic<TCreateUserFolderList> CreateUserFolderListHook;

// The list of a kind through the creator hook; null when no creator serves it.
TUserFolderList* GetUserFolderList(const std::string& kind);

}  // namespace slm
