/*
 * Holds what the bars share: it makes a bar through the creator hook, keeps the bar's bitmaps and
 * document until Dispose, and turns the comma texts of a definition into numbers and rectangles.
 * ParseBounds and ParsePoint split with SplitCommaList and convert with CommaItemToInt, so a
 * malformed number becomes 0 while a wrong item count in bounds stops the load. For drawing,
 * EnsureBitmap provides the target and DrawPieceOver blends clipped texture pieces into it.
 */
#include "engine/overlay/CustomNavBar.h"

#include <algorithm>
#include <charconv>

#include "engine/overlay/VideoNavBar.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

// Constant-initialised, so that no start-up order can leave it empty.
TNavBarCreator NavBarCreator = &CreateStandardNavBar;

TCustomNavBar* CreateNavBar(const std::u16string& kind) {
  return NavBarCreator != nullptr ? NavBarCreator(kind) : CreateStandardNavBar(kind);
}

void TCustomNavBar::Dispose() {
  FreeAndNil(mBitmap);
  FreeAndNil(mSecondBitmap);
  FreeAndNil(mDocument);
  TRefObject::Dispose();
}

void TCustomNavBar::Build(const std::vector<int32_t>& selected) { Selected = selected; }

TSysBitmap* TCustomNavBar::LoadTexture(const std::u16string& folder, const std::u16string& name) {
  // The callback is required even for an empty name. The test for an empty name then keeps a
  // missing picture entry from asking for the bare folder.
  SLM_ASSERT(OnLoadBitmap != nullptr, "Assertion failure");
  if (name.empty()) return nullptr;
  return OnLoadBitmap(this, folder + name);
}

bool TCustomNavBar::EnsureBitmap(TSysBitmap*& slot, int32_t width, int32_t height) {
  // Tested before the old bitmap is released, so a refused size leaves slot as it was. The area
  // limit is the tighter one: 8192 x 8192 is 67,108,864 pixels against 16,777,216 allowed, so at
  // full width the height may reach 2048.
  if (width <= 0 || height <= 0 || width > kMaxNavBarSide || height > kMaxNavBarSide ||
      int64_t(width) * height > kMaxNavBarPixels)
    throw ENavBarError("The navigation bar's size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is out of range");
  // The old pixels stay when the size fits, so the caller must clear what it repaints.
  if (slot != nullptr && slot->Width() == width && slot->Height() == height) return false;
  FreeAndNil(slot);
  slot = CreateDirectSysBitmap(width, height, FormatA8R8G8B8);
  slot->FillRect(TRect{0, 0, width, height}, 0x00000000);
  return true;
}

// --- definition readers ------------------------------------------------------------------------

std::vector<std::u16string> SplitCommaList(const std::u16string& text) {
  // Quotation marks protect commas but stay in the item: "a,b",c gives "a,b" with its marks, then
  // c. Empty text gives no items, while a trailing comma adds an empty one.
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  std::u16string item;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted) {
      items.push_back(TrimSpacesW(item));
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(TrimSpacesW(item));
  return items;
}

int32_t CommaItemToInt(const std::u16string& item, int32_t def) {
  const std::string text = WideToUTF8(item);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole item must be a number: 12px, a leading plus sign or a value beyond 32 bits gives
  // def.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return def;
  return value;
}

int32_t ParseBounds(const std::u16string& text, TRect& bounds) {
  const std::vector<std::u16string> items = SplitCommaList(text);
  const int32_t count = static_cast<int32_t>(items.size());
  SLM_ASSERT(count == 4, "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But SLM "
                         "found only " + std::to_string(count) + " values.");
  // Negative sizes are empty pieces; limits keep the sums below overflow.
  auto clampSide = [](int32_t v) { return std::clamp(v, 0, kMaxNavBarSide); };
  auto clampPos = [](int32_t v) { return std::clamp(v, -kMaxNavBarSide, kMaxNavBarSide); };
  bounds.Left = clampPos(CommaItemToInt(items[0], 0));
  bounds.Top = clampPos(CommaItemToInt(items[1], 0));
  // The largest edge is 8192 + 8192 = 16384. The text 10,20,-5,30 gives Left = Right = 10.
  bounds.Right = bounds.Left + clampSide(CommaItemToInt(items[2], 0));
  bounds.Bottom = bounds.Top + clampSide(CommaItemToInt(items[3], 0));
  return count;
}

TPoint ParsePoint(const std::u16string& text) {
  const std::vector<std::u16string> items = SplitCommaList(text);
  if (items.size() != 2) return TPoint{0, 0};
  return TPoint{CommaItemToInt(items[0], 0), CommaItemToInt(items[1], 0)};
}

std::u16string ExtractFolder(const std::u16string& fileName) {
  const size_t slash = fileName.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : fileName.substr(0, slash + 1);
}

TSysBitmap* NavBarBitmapOfImage(TImage* image) {
  if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) return nullptr;
  TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
  if (level == nullptr) return nullptr;
  TSysBitmap* copy = CreateDirectSysBitmap(level->Width(), level->Height(), FormatA8R8G8B8);
  copy->CopyRect(TRect{0, 0, level->Width(), level->Height()}, level, TPoint{0, 0});
  return copy;
}

TDirectBitmap* NavBarDirectBitmap(TSysBitmap* bitmap) {
  auto* wrapper = dynamic_cast<TSysDirectWrapper*>(bitmap);
  return wrapper != nullptr ? wrapper->Bitmap() : nullptr;
}

void DrawPieceOver(TSysBitmap* target, int32_t x, int32_t y, TSysBitmap* source, const TRect& bounds,
                   const TRect& clip) {
  if (target == nullptr || source == nullptr || IsEmptyRect(bounds)) return;
  const TRect placed{x, y, x + (bounds.Right - bounds.Left), y + (bounds.Bottom - bounds.Top)};
  const TRect area = IntersectRects(placed, clip);
  if (IsEmptyRect(area)) return;
  // The source point moves by what clipping cut off: with bounds.Left 10, x 5 and a clip from 8,
  // reading starts at 10 + 8 - 5 = 13.
  BlendBitmap32Over(target, source, area, TPoint{bounds.Left + area.Left - x, bounds.Top + area.Top - y});
}

}  // namespace slm
