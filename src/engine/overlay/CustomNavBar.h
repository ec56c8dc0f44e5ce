// The base of the navigation bars a show can display over its slides, the factory hook that makes
// them, and the small readers of their definition documents.
//
// A bar draws itself into its own "A8R8G8B8" bitmap (the video bar also into a second one for its
// exit button) and reports each redraw through a callback; the navigation panel feeds it mouse
// events in bar pixels and the show state. Definitions come from shows: a damaged one raises
// ENavBarError or an assertion from Load or Build, never reads outside its folder (the file
// accessor refuses such names) and never allocates beyond kMaxNavBarSide and kMaxNavBarPixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDirectBitmap;
class TImage;
class TIniFile;
class TSysBitmap;

// A definition that cannot make a bar (sizes out of range).
class ENavBarError : public Exception {
 public:
  using Exception::Exception;
};

// No side of a bar bitmap may exceed this many pixels, nor its area the pixel count.
constexpr int32_t kMaxNavBarSide = 8192;
constexpr int64_t kMaxNavBarPixels = int64_t(1) << 24;

// Mouse event kinds of the bars and the panel.
constexpr int32_t kNavMouseMove = 0;
constexpr int32_t kNavMouseDown = 1;
constexpr int32_t kNavMouseUp = 2;

class TCustomNavBar : public TRefObject {
 public:
  void Dispose() override;

  // Reads the definition (the bar takes a reference on the document); folder ends with the
  // delimiter the texture names are joined to.
  virtual void Load(TIniFile* document, const std::u16string& folder) = 0;
  // The selected buttons: indexes into ButtonNames, in the show's order. The base stores them.
  virtual void Build(const std::vector<int32_t>& selected);
  virtual void MouseEvent(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind) = 0;
  virtual void UpdateState(double time) = 0;
  // Volume 0..1, bar width, bar height to fit, scale: nothing in the base.
  virtual void SetVolume(double) {}
  virtual void SetWidth(int32_t) {}
  virtual void FitHeight(int32_t) {}
  virtual void SetScale(float) {}

  // The bitmaps, nil before the first redraw (the bar keeps them).
  TSysBitmap* Bitmap() const { return mBitmap; }
  TSysBitmap* SecondBitmap() const { return mSecondBitmap; }

  std::vector<std::u16string> ButtonNames;  // offered by the definition
  std::vector<int32_t> Selected;
  float SuggestedScale = 0;
  bool ShowBackground = false;
  int32_t Hue = 0;

  std::function<void(TCustomNavBar* bar, const TRect& rect)> OnRedrawn;
  std::function<void(TCustomNavBar* bar, const TRect& rect)> OnSecondRedrawn;
  std::function<void(TCustomNavBar* bar, int32_t index)> OnButton;
  std::function<bool()> OnIsPlaying;
  // A new "A8R8G8B8" bitmap of the picture (the caller holds it), or nil when it cannot be loaded.
  std::function<TSysBitmap*(TCustomNavBar* bar, const std::u16string& fileName)> OnLoadBitmap;
  std::function<double(TCustomNavBar* bar)> OnLength;
  std::function<void(TCustomNavBar* bar, double ms)> OnSeek;
  std::function<void(TCustomNavBar* bar, double volume)> OnSetVolume;
  std::function<bool(TCustomNavBar* bar)> OnSecondPart;

 protected:
  ~TCustomNavBar() override = default;
  // OnLoadBitmap with folder + name; asserts the callback.
  TSysBitmap* LoadTexture(const std::u16string& folder, const std::u16string& name);
  // A bitmap of that size kept in slot (remade when missing or of another size); true when new.
  bool EnsureBitmap(TSysBitmap*& slot, int32_t width, int32_t height);

  TSysBitmap* mBitmap = nullptr;
  TSysBitmap* mSecondBitmap = nullptr;
  TIniFile* mDocument = nullptr;
};

// kind "video" or empty -> a new bar (the caller holds it).
using TNavBarCreator = TCustomNavBar* (*)(const std::u16string& kind);
// The hook; its initial value makes the video bar for "video" and the classic bar otherwise.
extern TNavBarCreator NavBarCreator;
TCustomNavBar* CreateNavBar(const std::u16string& kind);

// --- definition readers ------------------------------------------------------------------------

// Split at commas outside double quotation marks, each item trimmed of blanks.
std::vector<std::u16string> SplitCommaList(const std::u16string& text);
// An item as an integer; def when it is none.
int32_t CommaItemToInt(const std::u16string& item, int32_t def);
// "x, y, width, height" into the rectangle (x, y) - (x + width, y + height); the count of items
// read. Anything but four items is the assertion that names the count.
int32_t ParseBounds(const std::u16string& text, TRect& bounds);
// "x, y"; (0, 0) unless there are exactly two items.
TPoint ParsePoint(const std::u16string& text);
// The name up to and including its last "\" or "/" (empty without one).
std::u16string ExtractFolder(const std::u16string& fileName);

// The memory bitmap under a bar bitmap (the routines of the toolkit and the slide filters work on
// it); nil for another kind of bitmap.
TDirectBitmap* NavBarDirectBitmap(TSysBitmap* bitmap);

// A decoded picture as a new "A8R8G8B8" bar bitmap (the caller holds it); nil for an empty one.
TSysBitmap* NavBarBitmapOfImage(TImage* image);

// Lays the bounds of source with its top-left corner at (x, y) of the target, "over" compositing
// of straight alpha, clipped to clip, to the bounds and to both bitmaps.
void DrawPieceOver(TSysBitmap* target, int32_t x, int32_t y, TSysBitmap* source, const TRect& bounds,
                   const TRect& clip);

}  // namespace slm
