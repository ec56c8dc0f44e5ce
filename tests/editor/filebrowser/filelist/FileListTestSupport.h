// Helpers of the file list's tests.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/app/kvEvents.h"
#include "foundation/text/kvUTF8.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm::test {

// A square icon of one colour.
inline TImage* PlainIcon(int32_t size, TArgbColor colour) {
  auto* bitmap = New<TDirectBitmap>(size, size, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, size, size}, colour);
  return ImageFromBitmap(bitmap, true, u"");
}

// The lister's answer for folder and request id with the names (a trailing "/" makes a folder).
inline TRef<TThreadFileList> NamesListing(const std::u16string& folder, const std::string& id,
                                          const std::vector<std::string>& names) {
  auto listing = TRef<TThreadFileList>::Adopt(New<TThreadFileList>(u"", folder, UTF8ToWide(id)));
  for (const std::string& n : names) {
    auto* info = New<TFileInfoEx>();
    const bool isFolder = !n.empty() && n.back() == '/';
    info->Params.Name = UTF8ToWide(isFolder ? n.substr(0, n.size() - 1) : n);
    info->Params.Folder = isFolder;
    info->SetPath(folder + u"/" + info->Params.Name);
    listing->Add(info);
  }
  return listing;
}

// Counts the events a control raises, by code.
class TEventCounter : public TEventHandler {
 public:
  void HandleEvent(TObject*, int32_t code, void*) override { ++Counts[code]; }
  std::map<int32_t, int> Counts;

 protected:
  ~TEventCounter() override = default;
};

// Hands the list a listing of folder as the lister would: the names, a trailing "/" making a folder.
inline void ShowListing(TFrameFileListHelper* list, const std::u16string& folder, const std::vector<std::string>& names) {
  list->Entries().SetFolder(folder);
  TRef<TThreadFileList> listing = NamesListing(folder, list->Entries().RequestId(), names);
  TObject* object = listing.Get();
  list->ListingArrived(kFolderListedCode, object);
}

}  // namespace slm::test
