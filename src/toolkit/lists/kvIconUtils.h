// Icons of files and folders. The real work is the platform icon unit's: it fills the six
// replaceable functions below at start-up. Until then the location functions and the loader
// report that no platform unit is linked and answer empty. An icon location is a resource file
// path followed by "," and an icon index. Main thread only.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TImage;

using TIconLocationFunc = std::u16string (*)(const std::u16string& nameOrPath);
using TIconLocationAndTipFunc = std::u16string (*)(const std::u16string& path, std::u16string& tip);
using TFolderInfoTextFunc = bool (*)(const std::u16string& path, std::u16string& text);
// The caller's reference; exact asks for that size only.
using TLoadIconImageFunc = TImage* (*)(const std::u16string& location, int32_t exact, int32_t width, int32_t height);

extern TIconLocationFunc ExtensionIconLocation;  // by file extension (".png")
extern TIconLocationFunc PathIconLocation;       // of a file or folder
extern TIconLocationFunc FolderIconLocation;     // of a folder
extern TIconLocationAndTipFunc PathIconLocationAndTip;  // unset until the platform unit sets it
extern TFolderInfoTextFunc FolderInfoText;
extern TLoadIconImageFunc LoadIconImage;

// The default locations the platform unit may use.
constexpr int32_t kDefaultIconLocationCount = 7;
extern const char16_t* const kDefaultIconLocations[kDefaultIconLocationCount];

// The file's own icon at that size, else its extension's (for an existing file); nil unless both
// sizes are at least 1. The caller's reference.
TImage* FileIconImage(const std::u16string& file, int32_t width, int32_t height);

struct TIconImageInfo {
  TImage* Image = nullptr;  // the caller's reference (nil when none loaded)
  int32_t Width = 0;
  int32_t Height = 0;
};
// A width below 1 becomes 32 at the screen's resolution, a height below 1 the width; the record
// holds the image's own size where a size was not positive.
void GetIconImage(const std::u16string& location, int32_t width, int32_t height, TIconImageInfo& info);
// The icon of a dialog: sizes as in GetIconImage, but the record keeps the asked size; without an
// image it is empty (0 x 0), so a missing icon takes no room.
void LoadDialogIcon(const std::u16string& location, int32_t width, int32_t height, TIconImageInfo& info);

}  // namespace slm
