/*
 * Builds small arrow and dial images and hands them out as counted references. A cached getter
 * finds the global slot for its variant, fills it when it is null and returns it through Shared,
 * which adds the caller's reference to the cache's own. Plain glyphs come from RenderSvgPathImage
 * or picture files; the dial parts and the glow are painted into a bitmap that WrapBitmap turns
 * into an image. Only the picture arrows are kept per scale; the other slots ignore the scale once
 * filled.
 */
#include "toolkit/layout/kvCommFrameIcons.h"

#include <cmath>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"

namespace slm {

// A downward triangle with rounded corners, 275 by 166 units.
const char* const kDropDownIconPath =
    "m 26,0 l 223,0 c 17.33,0 20.47,6.67 9.41,20.02 l -99.23,119.79 c -14.46,17.46 -28.92,17.46 -43.38,0 "
    "l -99.23,-119.79 c -11.06,-13.35 -7.92,-20.02 9.41,-20.02 z";
const char* const kSideArrowPaths[2] = {"m 0,0 1,-1 0,2", "m 0,0 -1,-1 0,2"};
// Both chevrons span 13 by 20 units, the expanded one lying on its side. GetVectorExpandArrow
// sizes its images by the same ratio, so a new outline needs a new ratio there.
const char* const kExpandArrowCollapsedPath = "m 1,1 2,-1 10,10 -10,10 -2,-1 -1,-2 7,-7 -7,-7";
const char* const kExpandArrowExpandedPath = "m 1,1 2,-1 7,7 7,-7 2,1 1,2 -10,10 -10,-10";

namespace {

constexpr TArgbColor kDropDownColours[3] = {0xFF000000u, 0xFF1CC4F6u, 0xC0000000u};
constexpr TArgbColor kSideArrowColour = 0xC0000000u;
constexpr TArgbColor kCollapsedColour = 0x60000000u;
constexpr TArgbColor kExpandedColour = 0xC0000000u;
// Must stay ascending: GetPngExpandArrow takes the first entry that is large enough and falls back
// to the last. Its file name expression knows just these three values, so a new scale has to be
// added there too.
constexpr int32_t kArrowPictureScales[3] = {100, 125, 150};

// Half to even, as every scaled size of the toolkit.
int32_t RoundScaled(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// One image list of the picture arrows: a scale in percent and its four slots
// (hot 2 + expanded 1).
struct TArrowImageList {
  int32_t Key = 0;
  TImage* Slots[4] = {};
};

struct TArrowImageCollection {
  std::vector<TArrowImageList> Lists;  // capacity 4, doubling
  int32_t Count = 0;

  // Appends an empty list when the key is new. The result points into the vector, so a later Find
  // that grows the vector makes the reference invalid.
  TArrowImageList& Find(int32_t key) {
    for (int32_t i = 0; i < Count; ++i)
      if (Lists[static_cast<size_t>(i)].Key == key) return Lists[static_cast<size_t>(i)];
    if (Count == static_cast<int32_t>(Lists.size())) {
      size_t capacity = Lists.empty() ? 4 : Lists.size() * 2;
      SLM_ASSERT(capacity >= static_cast<size_t>(Count) + 1, "kvCommFrameIcons");
      Lists.resize(capacity);
    }
    TArrowImageList& list = Lists[static_cast<size_t>(Count++)];
    list.Key = key;
    return list;
  }
  void Clear() {
    for (int32_t i = 0; i < Count; ++i)
      for (TImage*& image : Lists[static_cast<size_t>(i)].Slots) ReleaseImageRef(image);
    Lists.clear();
    Count = 0;
  }
};

TImage* gDropDown[3] = {};
TImage* gSideArrows[2] = {};
TImage* gVectorArrows[2][2] = {};  // [hot][expanded]
TImage* gDialFace = nullptr;
TArrowImageCollection gArrowPictures;

// A null image passes through, so a glyph that could not be built reaches the caller as null and
// is tried again on the next request.
TImage* Shared(TImage* image) {
  if (image != nullptr) image->AddRef();
  return image;
}

// ImageFromBitmap is a function pointer that has to be installed first, hence the check. Callers
// detach their bitmap, so its reference travels on with the pointer.
TImage* WrapBitmap(TDirectBitmap* bitmap) {
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  return ImageFromBitmap(bitmap, true, std::u16string());
}

}  // namespace

// The state picks both the slot and the colour, so the range check guards two arrays. At scale
// 1.25 the size is 20 x 12, as 12.5 rounds to the even 12; a later call with another scale still
// gets that image.
TImage* GetDropDownIcon(int32_t state, double scale) {
  SLM_ASSERT(state >= 0 && state <= 2, "GetDropDownIcon: state must be in [0,2]");
  TImage*& icon = gDropDown[state];
  if (icon == nullptr)
    icon = RenderSvgPathImage(kDropDownIconPath, RoundScaled(16 * scale), RoundScaled(10 * scale), kDropDownColours[state]);
  return Shared(icon);
}

TImage* GetSideArrowIcon(int32_t index, double scale) {
  SLM_ASSERT(index == 0 || index == 1, "GetSideArrowIcon: index must be 0 or 1");
  TImage*& icon = gSideArrows[index];
  if (icon == nullptr) {
    const int32_t half = RoundScaled(5 * scale);
    icon = RenderSvgPathImage(kSideArrowPaths[index], half, 2 * half - 1, kSideArrowColour);
  }
  return Shared(icon);
}

bool ExpandArrowsAreVector(TWindowsVersion version) { return version == 12 || version == 13; }

TImage* GetExpandArrowImage(bool expanded, bool hot, double scale) {
  return ExpandArrowsAreVector(GetWindowsVersion()) ? GetVectorExpandArrow(expanded, hot, scale)
                                                   : GetPngExpandArrow(expanded, hot, scale);
}

TImage* GetVectorExpandArrow(bool expanded, bool hot, double scale) {
  TImage*& arrow = gVectorArrows[hot ? 1 : 0][expanded ? 1 : 0];
  if (arrow == nullptr) {
    // At scale 1, a = 9 and b = round(5.85) = 6. At 1.5, 7.5 rounds to 8, so a = 15 and b =
    // round(9.75) = 10.
    const int32_t a = RoundScaled(5 * scale) * 2 - 1;
    const int32_t b = RoundScaled(a * 13 / 20.0);
    const TArgbColor colour = hot ? kArrowHotColour : expanded ? kExpandedColour : kCollapsedColour;
    arrow = expanded ? RenderSvgPathImage(kExpandArrowExpandedPath, a, b, colour)
                     : RenderSvgPathImage(kExpandArrowCollapsedPath, b, a, colour);
  }
  return Shared(arrow);
}

TImage* GetPngExpandArrow(bool expanded, bool hot, double scale) {
  const int32_t percent = RoundScaled(100 * scale);
  TImage*& slot = gArrowPictures.Find(percent).Slots[(hot ? 2 : 0) + (expanded ? 1 : 0)];
  if (slot == nullptr) {
    // The largest picture remains the choice when none is large enough. For 110 % the 125 picture
    // is scaled by 0.88; for 200 % the 150 picture is enlarged by 1.33.
    int32_t base = kArrowPictureScales[2];
    for (int32_t candidate : kArrowPictureScales)
      if (candidate >= percent) {
        base = candidate;
        break;
      }
    const std::u16string name =
        u"RES:ARROW" + std::u16string(expanded ? u"EXPANDED" : u"COLLAPSED") +
        (base == 100 ? u"100" : base == 125 ? u"125" : u"150") + u".png";
    TImage* image = LoadImageFile(name);
    if (image != nullptr && base != percent) image = ScaleImage(image, true, static_cast<double>(percent) / base);
    if (image != nullptr && hot) {
      TImage* glow = MakeArrowGlow(image, kArrowHotColour);
      image->Free();
      image = glow;
    }
    slot = image;
  }
  return Shared(slot);
}

TImage* MakeArrowGlow(TImage* arrow, TArgbColor glowColour) {
  TBitmap* source = arrow != nullptr ? arrow->GetBitmap() : nullptr;
  if (source == nullptr) return nullptr;
  EnsurePixelFormats();
  const int32_t w = arrow->Width() + 2, h = arrow->Height() + 2;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, 0);
  bitmap->CopyRect(TRect{1, 1, w - 1, h - 1}, source, TPoint{0, 0});

  // Horizontal sums of three alphas; an edge pixel counts twice.
  std::vector<int32_t> alpha(static_cast<size_t>(w) * h), sums(static_cast<size_t>(w) * h);
  // All alphas and row sums are gathered before a pixel is written, because the second pass
  // overwrites the same bitmap.
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = bitmap->Row32(y);
    int32_t* a = &alpha[static_cast<size_t>(y) * w];
    int32_t* s = &sums[static_cast<size_t>(y) * w];
    for (int32_t x = 0; x < w; ++x) a[x] = static_cast<int32_t>(row[x] >> 24);
    for (int32_t x = 1; x < w - 1; ++x) s[x] = a[x - 1] + a[x] + a[x + 1];
    s[0] = 2 * a[0] + a[1];
    s[w - 1] = 2 * a[w - 1] + a[w - 2];
  }
  const uint32_t rgb = glowColour & 0x00FFFFFFu;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* above = &sums[static_cast<size_t>(y > 0 ? y - 1 : 0) * w];
    const int32_t* here = &sums[static_cast<size_t>(y) * w];
    const int32_t* below = &sums[static_cast<size_t>(y < h - 1 ? y + 1 : h - 1) * w];
    const int32_t* a = &alpha[static_cast<size_t>(y) * w];
    uint32_t* row = bitmap->Row32(y);
    // The weights add up to 32: 23 for the pixel and 1 for each of the nine alphas in its 3 x 3
    // block, itself included. Full coverage gives 32 * 255 >> 5 = 255, so the sum fits the byte; a
    // lone opaque pixel keeps 24 * 255 >> 5 = 191 and gives each neighbour 7.
    for (int32_t x = 0; x < w; ++x)
      row[x] = static_cast<uint32_t>((23 * a[x] + above[x] + here[x] + below[x]) >> 5) << 24 | rgb;
  }
  return WrapBitmap(bitmap.Detach());
}

TImage* GetDialFaceImage(double scale) {
  if (gDialFace == nullptr) {
    const int32_t size = RoundScaled(40 * scale);
    // At scale 1 the radii are 20, 18.5 and 1.5. The ring lies inside one ellipse and is filled,
    // the gap inside two and stays empty, the dot inside three and is filled.
    const float centre = size / 2.0f, outer = size / 2.0f, inner = outer - static_cast<float>(1.5 * scale);
    const float dot = static_cast<float>(1.5 * scale);
    TPath path;
    AddEllipseToPath(path, centre, centre, outer, outer);
    AddEllipseToPath(path, centre, centre, inner, inner);
    AddEllipseToPath(path, centre, centre, dot, dot);
    EnsurePixelFormats();
    auto helper = MakeRef<TRasterHelper>();
    helper->Color = kDialColour;
    helper->BeginPaint(size, size);
    helper->DrawPath(path, true);  // even-odd: the ring's hole, then the dot inside it
    gDialFace = WrapBitmap(helper->EndPaint());
  }
  return Shared(gDialFace);
}

TImage* GetDialHandImage(double scale) {
  EnsurePixelFormats();
  // At scale 1 this is 20 x 4, as 1.5 rounds to the even 2; the bar inside the one-pixel margin is
  // then 18 x 2.
  const int32_t w = RoundScaled(20 * scale), h = RoundScaled(1.5 * scale) + 2;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, clNoColor);
  bitmap->FillRect(TRect{1, 1, w - 1, h - 1}, kDialColour);
  return WrapBitmap(bitmap.Detach());
}

// Gives back the cache's references; images already handed out hold their own and outlive this
// call.
void FinalizeCommFrameIcons() {
  for (TImage*& image : gDropDown) ReleaseImageRef(image);
  for (TImage*& image : gSideArrows) ReleaseImageRef(image);
  for (auto& pair : gVectorArrows)
    for (TImage*& image : pair) ReleaseImageRef(image);
  ReleaseImageRef(gDialFace);
  gArrowPictures.Clear();
}

}  // namespace slm
