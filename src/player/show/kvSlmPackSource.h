// The show sources of a packed show: the container at the end of a program file (the player itself
// or the file named by "-exename"), a ".slmshow" file, or a bundle's "slideshow.dat". The pack's
// items are reached through TPackedFileSource, which applies the show's file map and picture
// turns like TMappedFileSource.
//
// Every item stream holds a file handle of its own, so loader threads read different items at
// once. Native libraries that older packs carry ("ffmpeg.dll", "lcms2.dll") are never handed out:
// the video and colour libraries are linked.
#pragma once
#include <string>

#include "engine/show/kvSlmLoader2.h"

namespace slm {

class TSlmUnpack;

class TPackedFileSource : public TMappedFileSource {
 public:
  // Takes a reference on the open pack reader; key unscrambles enciphered items.
  TPackedFileSource(TSlmUnpack* unpack, const std::string& key);
  void Dispose() override;
  // The mapped name's or the name's item on a new handle; nil when it is absent, is a native
  // library, or cannot be read (a damaged item never raises).
  TStream* OpenStream(const std::u16string& name) override;
  bool FileExists(const std::u16string& name) override;
  TStream* OpenPlainStream(const std::u16string& name) override { return OpenStream(name); }
  std::u16string CacheKeyOf(const std::u16string& name) override { return TFileSource::CacheKeyOf(name); }
  TSlmUnpack* Unpack() const { return mUnpack; }

 protected:
  ~TPackedFileSource() override = default;

 private:
  TSlmUnpack* mUnpack = nullptr;
  std::string mKey;
};

// A library file an old pack may hold, which is never extracted or loaded.
bool IsNativeLibraryItem(const std::u16string& name);

// The packed show in the file: nil and the reason when it cannot be opened ("Slideshow File not
// Found", "Slide-show File Modified", "Slide-show File Damaged" also for an index that cannot be
// unpacked, "Executable SlideShow Open Error" without a readable "Project.slm"; empty for a file
// that holds no pack at all, such as a player with nothing appended).
// The published program of a project opened in file mode opens that project instead.
TSlmShowLocator* OpenPackedShow(const std::u16string& fileName, std::u16string& error);

}  // namespace slm
