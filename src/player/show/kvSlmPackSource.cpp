/*
 * Opens a packed show and serves its items as streams. OpenPackedShow links the pack reader, the
 * file source, the accessor and the locator, and the source holds its own reference to the reader.
 * An item name then goes through the file map to the pack's index, and the range found there
 * becomes a stream on a fresh file handle.
 */
#include "player/show/kvSlmPackSource.h"

#include <algorithm>

#include "document/archives/kvSlmUnpack.h"
#include "engine/show/kvSlmViewerColorProfile.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

bool IsNativeLibraryItem(const std::u16string& name) {
  std::u16string last = name;
  // Items may be named with backslashes; turned into slashes, "bin\FFmpeg.dll" is cut down to
  // "FFmpeg.dll" and recognised.
  std::replace(last.begin(), last.end(), u'\\', u'/');
  last = ExtractFileNameW(last);
  return SameTextW(ExtractFileExtW(last), u".dll") || SameTextW(last, u"ffmpeg.dll") || SameTextW(last, u"lcms2.dll");
}

TPackedFileSource::TPackedFileSource(TSlmUnpack* unpack, const std::string& key) : mUnpack(unpack), mKey(key) {
  SLM_ASSERT(unpack != nullptr, "Assertion failure (kvSlmLoader2)");
  unpack->AddRef();
  // Published pictures carry their turns in the show, not in folder information or EXIF.
  LoaderCallback = {};
}

void TPackedFileSource::Dispose() {
  FreeAndNil(mUnpack);
  TMappedFileSource::Dispose();
}

TStream* TPackedFileSource::OpenStream(const std::u16string& name) {
  std::u16string item = name;
  MappedName(name, item);
  if (item.empty() || IsNativeLibraryItem(item)) return nullptr;
  int64_t position = 0, size = 0;
  int method = 0;
  if (!mUnpack->FindItem(item, position, method, size)) return nullptr;
  TFileStream* file = mUnpack->ReopenFile();
  if (file == nullptr) return nullptr;
  // The item window takes the handle over only once it stands, which needs the range inside the
  // file; past that point the window frees the handle on any error.
  if (position < 0 || size < 0 || position > file->GetSize() - size) {
    // The test subtracts the size from the file's length because position + size could overflow.
    // In a file of 1000 bytes an item of 200 may start at 800, but not at 801.
    file->Free();
    return nullptr;
  }
  try {
    return OpenPackItemStream(file, method, true, mKey, position, size);
  } catch (const std::exception&) {
    // The handle is not freed here, since the window has done so and a second Free would hit a
    // dead object.
    return nullptr;
  }
}

bool TPackedFileSource::FileExists(const std::u16string& name) {
  std::u16string item = name;
  MappedName(name, item);
  int64_t position = 0, size = 0;
  int method = 0;
  // Asks the index only: an item whose range is damaged still counts as present, although
  // OpenStream answers nil for it.
  return !item.empty() && !IsNativeLibraryItem(item) && mUnpack->FindItem(item, position, method, size);
}

TSlmShowLocator* OpenPackedShow(const std::u16string& fileName, std::u16string& error) {
  error.clear();
  std::u16string project;
  if (ExeNameReplacement(fileName, project)) return OpenProjectShow(project);
  TRef<TSlmUnpack> unpack;
  try {
    unpack = MakeRef<TSlmUnpack>(fileName, SlmPackKey());
  } catch (const std::exception&) {
    error = u"Slide-show File Damaged";
    return nullptr;
  }
  if (!unpack->IsOpen()) {
    error = unpack->ErrorText;
    return nullptr;
  }
  auto source = MakeRef<TPackedFileSource>(unpack.Get(), SlmPackKey());
  auto* accessor = New<TFileAccessor>(source.Get());
  accessor->SetBaseFolder(ExtractFilePathW(fileName, true));
  // The TRef releases the locator on the early return below; on success Detach passes the
  // reference to the caller.
  auto locator = TRef<TSlmShowLocator>::Adopt(New<TSlmShowLocator>(accessor, u"Project.slm", true));
  if (locator->Document == nullptr) {
    error = u"Executable SlideShow Open Error";
    return nullptr;
  }
  locator->IsPacked = true;
  InstallViewerColorTransform();
  ApplyColorManagement(locator.Get());
  return locator.Detach();
}

}  // namespace slm
