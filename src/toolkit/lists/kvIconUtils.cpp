/*
 * Turns a path or an icon location into an image through replaceable function pointers: a location
 * function names the resource and LoadIconImage loads it. The pointers start on placeholders, so
 * calls made before start-up give empty results instead of crashing. The sized loaders share
 * LoadIconAtSize, which fills in missing sizes.
 */
#include "toolkit/lists/kvIconUtils.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

constexpr char kNoModule[] = "no module <sys>IconUtils in uses";

std::u16string NoIconLocation(const std::u16string&) {
  SLM_REPORT_FAILURE(kNoModule);
  return {};
}

// Unlike the other placeholders this one reports no failure; having no text is an ordinary answer.
bool NoFolderInfoText(const std::u16string&, std::u16string& text) {
  text.clear();
  return false;
}

TImage* NoIconImage(const std::u16string&, int32_t, int32_t, int32_t) {
  SLM_REPORT_FAILURE(kNoModule);
  return nullptr;
}

}  // namespace

TIconLocationFunc ExtensionIconLocation = &NoIconLocation;
TIconLocationFunc PathIconLocation = &NoIconLocation;
TIconLocationFunc FolderIconLocation = &NoIconLocation;
// The one pointer without a placeholder, so callers must test it before calling.
TIconLocationAndTipFunc PathIconLocationAndTip = nullptr;
TFolderInfoTextFunc FolderInfoText = &NoFolderInfoText;
TLoadIconImageFunc LoadIconImage = &NoIconImage;

const char16_t* const kDefaultIconLocations[kDefaultIconLocationCount] = {
    u"%SystemRoot%\\system32\\imageres.dll,-98", u"%SystemRoot%\\system32\\imageres.dll,-84",
    u"%SystemRoot%\\system32\\imageres.dll,-99", u"%SystemRoot%\\system32\\imageres.dll,-81",
    u"%SystemRoot%\\system32\\imageres.dll,-15", u"%SystemRoot%\\system32\\imageres.dll,-2",
    u"%SystemRoot%\\system32\\imageres.dll,-4"};

TImage* FileIconImage(const std::u16string& file, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  TImage* image = LoadIconImage(PathIconLocation(file), 1, width, height);
  if (image) return image;
  const std::u16string ext = ExtractFileExtW(file);
  // A path that does not exist gets no icon by extension, and the result stays nil.
  if (!ext.empty() && FileExistsW(file)) image = LoadIconImage(ExtensionIconLocation(ext), 1, width, height);
  return image;
}

namespace {

// A width below 1 becomes 32 at the screen's resolution, a height below 1 the width.
TImage* LoadIconAtSize(const std::u16string& location, int32_t& width, int32_t& height) {
  // At 144 pixels per inch a missing width becomes 144 * 32 / 96 = 48, and a missing height then
  // follows it.
  if (width < 1) width = ScreenPixelsPerInch() * 32 / 96;
  if (height < 1) height = width;
  return LoadIconImage(location, 0, width, height);
}

}  // namespace

void GetIconImage(const std::u16string& location, int32_t width, int32_t height, TIconImageInfo& info) {
  // Noted before the load, because LoadIconAtSize overwrites both sizes through its references. If
  // nothing loads, the record still holds the sizes asked for or filled in.
  const bool ownWidth = width < 1, ownHeight = height < 1;
  info.Image = LoadIconAtSize(location, width, height);
  info.Width = info.Image && ownWidth ? info.Image->Width() : width;
  info.Height = info.Image && ownHeight ? info.Image->Height() : height;
}

void LoadDialogIcon(const std::u16string& location, int32_t width, int32_t height, TIconImageInfo& info) {
  info.Image = LoadIconAtSize(location, width, height);
  info.Width = info.Image ? width : 0;
  info.Height = info.Image ? height : 0;
}

}  // namespace slm
