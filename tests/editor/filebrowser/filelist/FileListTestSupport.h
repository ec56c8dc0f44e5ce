// Helpers of the file list's tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/app/kvEvents.h"
#include "foundation/text/kvUTF8.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"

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

// Runs a fixture tool (ImageMagick, ffmpeg); false when it failed or is missing.
inline bool MakeWithTool(const std::vector<std::string>& args) {
  bool ok = false;
  RunOutput(args, &ok);
  return ok;
}

// The file browser's fixture folder at top: pictures, a video, a sound, subfolders and hidden
// names. False when a tool failed (under CI a missing tool is a failure, never a skip).
inline bool MakeFixtureFolder(const std::string& top) {
  for (const char* name : {"Holidays", "archive", ".cache"}) std::filesystem::create_directories(top + "/" + name);
  bool ok = MakeWithTool({"convert", "-size", "64x48", "xc:#3070c0", top + "/beach.jpg"});
  ok = MakeWithTool({"convert", "-size", "32x32", "xc:#c07030", top + "/Sunset 10.png"}) && ok;
  ok = MakeWithTool({"convert", "-size", "32x32", "xc:#30c070", top + "/Sunset 9.png"}) && ok;
  ok = MakeWithTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-y",
                     top + "/clip.mp4"}) &&
       ok;
  ok = MakeWithTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y",
                     top + "/tune.wav"}) &&
       ok;
  WriteBytes(top + "/.secret.jpg", "x");
  return ok;
}

}  // namespace slm::test
