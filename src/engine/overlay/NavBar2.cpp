/*
 * Draws a bar as a grid of tiled background cells with a row of buttons in one of them, and turns
 * mouse events into button clicks. Load reads the grid and the button sections, Build makes the
 * buttons for the selected indexes, Layout places cells and buttons, and Redraw paints; Build
 * makes nothing before a Load has completed. Textures belong to the cache, and cells and faces
 * only point into it. A state change does not paint: it widens Dirty, and the next Redraw repaints
 * that area and reports it through OnRedrawn.
 */
#include "engine/overlay/NavBar2.h"

#include <algorithm>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "slide/filters/kvSlmObjectFilters.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {
namespace {

// In lower case, because Load lowers the section name before comparing; an action section with
// another name offers no button.
const char16_t* const kKnownButtons[] = {u"backward", u"exit", u"forward", u"help", u"home", u"pause", u"print"};
// Grids larger than this are no bar but a damaged definition.
constexpr int32_t kMaxGridSide = 256;

int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }

}  // namespace

// --- texture cache ------------------------------------------------------------------------------

TBmpCacheItem::~TBmpCacheItem() {
  for (auto& [key, piece] : Pieces) FreeAndNil(piece);
  FreeAndNil(Texture);
}

// bounds goes in as texture coordinates and may come back changed. The plain texture is returned
// with bounds untouched; a converted piece is a bitmap of its own, so (40, 0) - (60, 20) becomes
// (0, 0) - (20, 20). Callers must draw with the returned bounds and must not release the bitmap,
// which the cache item frees. With both flags set, dim wins.
TSysBitmap* TBmpCacheItem::GetPiece(TRect& bounds, bool grey, bool dim) {
  if (Texture == nullptr) return nullptr;
  if (!grey && !dim) return Texture;
  const int32_t w = RectWidth(bounds), h = RectHeight(bounds);
  const auto key = std::make_tuple(bounds.Left, bounds.Top, w, h, grey, dim);
  TSysBitmap*& piece = Pieces[key];
  if (piece == nullptr && w > 0 && h > 0) {
    piece = CreateDirectSysBitmap(w, h, FormatA8R8G8B8);
    piece->FillRect(TRect{0, 0, w, h}, 0x00000000);
    piece->CopyRect(TRect{0, 0, w, h}, Texture, TPoint{bounds.Left, bounds.Top});
    if (dim) DisabledBitmap32(piece);
    else GreyscaleBitmap32(piece);
  }
  bounds = TRect{0, 0, w, h};
  return piece;
}

TBmpCacheItem* TBmpCache::GetItem(const std::u16string& fileName) {
  // Lowering the name lets two spellings of one file share a texture. A nil result is kept as
  // well, so the picture is not asked for again.
  const std::u16string key = LowerCaseW(fileName);
  std::unique_ptr<TBmpCacheItem>& item = mItems[key];
  if (!item) {
    item = std::make_unique<TBmpCacheItem>();
    item->Texture = mOwner->LoadBarTexture(fileName);
  }
  return item.get();
}

// --- buttons ------------------------------------------------------------------------------------

bool TNavObject::Contains(int32_t x, int32_t y) const {
  return x >= Left && x < Left + Width && y >= Top && y < Top + Height;
}

void TNavObject::SetState(uint8_t state) {
  if (state == State) return;
  TRect rect = Rect();
  // The pressed face is painted PressedShift further right and down, so entering or leaving that
  // state must mark the wider area, or a strip of the moved face could stay behind.
  if (State == kNavStatePressed || state == kNavStatePressed) {
    rect.Right += PressedShift;
    rect.Bottom += PressedShift;
  }
  mOwner->Invalidate(rect);
  State = state;
}

void TNavObject::Paint(TSysBitmap* target, const TRect& clip) {
  const TNavFace& background = Backgrounds[State];
  DrawPieceOver(target, Left, Top, background.Bitmap, background.Bounds, clip);
  const TNavFace& face = HasPlayFaces && !mOwner->IsPlaying() ? PlayFaces[State] : Faces[State];
  // Faces of all states are placed by the size of the normal face, so they share one corner even
  // when their sizes differ. A button 40 wide with a normal face 20 wide draws at Left + 10, or at
  // Left + 12 when pressed with a shift of 2.
  int32_t x = Left + (Width - RectWidth(Faces[0].Bounds)) / 2;
  int32_t y = Top + (Height - RectHeight(Faces[0].Bounds)) / 2;
  if (State == kNavStatePressed) {
    x += PressedShift;
    y += PressedShift;
  }
  DrawPieceOver(target, x, y, face.Bitmap, face.Bounds, clip);
}

// --- the bar ------------------------------------------------------------------------------------

TNavBar::TNavBar() : mCache(std::make_unique<TBmpCache>(this)) {}

void TNavBar::Dispose() {
  // Buttons and cells hold plain pointers to bitmaps of the cache, so they go first.
  Objects.clear();
  Cells.clear();
  mCache.reset();
  TCustomNavBar::Dispose();
}

void TNavBar::Load(TIniFile* document, const std::u16string& folder) {
  SLM_ASSERT(document != nullptr, "Assertion failure");
  // The new reference is taken before the old one is dropped, so loading the document already held
  // cannot destroy it in between.
  document->AddRef();
  FreeAndNil(mDocument);
  mDocument = document;
  Folder = folder;

  ButtonNames.clear();
  mButtonSections.clear();
  TSectionList* sections = document->Sections();
  for (int32_t i = 0; sections != nullptr && i < sections->Count(); ++i) {
    TIniSection* section = sections->GetSection(i);
    const std::u16string name = section->GetName();
    if (name.size() <= 7 || UpperCaseW(name.substr(0, 7)) != u"ACTION-") continue;
    const std::u16string rest = LowerCaseW(name.substr(7));
    for (const char16_t* known : kKnownButtons)
      if (rest == known) {
        // Both lists grow together, so an index into ButtonNames, as Build receives it, also finds
        // the button's section. The order is the document's: ACTION-Pause before ACTION-Home gives
        // pause 0 and home 1.
        ButtonNames.push_back(rest);
        mButtonSections.push_back(section);
      }
  }

  SuggestedScale = static_cast<float>(document->ReadFloat(u"Common", u"RecommendedScale", 8));
  Columns = document->ReadInteger(u"Common", u"ColsCount", 0);
  Rows = document->ReadInteger(u"Common", u"RowsCount", 0);
  // Tested before the cells are allocated: at most 256 x 256 = 65,536 of them, so the product
  // below cannot overflow.
  if (Columns < 0 || Rows < 0 || Columns > kMaxGridSide || Rows > kMaxGridSide)
    throw ENavBarError("The navigation bar's grid of " + std::to_string(Columns) + " x " + std::to_string(Rows) +
                       " cells is out of range");
  const std::vector<std::u16string> cell = SplitCommaList(document->ReadString(u"CellWithObjects", u"Cell", u""));
  SLM_ASSERT(cell.size() == 2, "Incorrect number of parameters in field \"Cell\"");
  ObjectsColumn = CommaItemToInt(cell[0], 1);
  ObjectsRow = CommaItemToInt(cell[1], 1);
  LeftOffset = std::clamp(document->ReadInteger(u"CellWithObjects", u"LeftOffset", 0), 0, kMaxNavBarSide);
  TopOffset = std::clamp(document->ReadInteger(u"CellWithObjects", u"TopOffset", 0), 0, kMaxNavBarSide);
  RightOffset = std::clamp(document->ReadInteger(u"CellWithObjects", u"RightOffset", 0), 0, kMaxNavBarSide);
  BottomOffset = std::clamp(document->ReadInteger(u"CellWithObjects", u"BottomOffset", 0), 0, kMaxNavBarSide);

  Cells.assign(static_cast<size_t>(Columns * Rows), TNavCell{});
  for (int32_t c = 1; c <= Columns; ++c)
    for (int32_t r = 1; r <= Rows; ++r) {
      const std::u16string sectionName = u"Cell(" + IntToStrW(c) + u":" + IntToStrW(r) + u")";
      const std::u16string boundsText = document->ReadString(sectionName, u"Bounds", u"");
      // ParseBounds asserts the same count, but this message names the damaged cell. There is no
      // default: each cell of the grid needs its Bounds.
      SLM_ASSERT(SplitCommaList(boundsText).size() == 4,
                 "Incorrect number of parameters in field \"Bounds\" in [Cell(" + std::to_string(c) + ":" +
                     std::to_string(r) + ")]");
      TNavCell& target = Cell(c, r);
      ParseBounds(boundsText, target.Bounds);
      TBmpCacheItem* item = mCache->GetItem(document->ReadString(sectionName, u"flnm_Texture", u""));
      // Without conversion Bounds stays the part of the texture to tile. A texture that did not
      // load leaves Piece nil, and Redraw skips the cell.
      target.Piece = item->GetPiece(target.Bounds, false, false);
      target.Width = RectWidth(target.Bounds);
      target.Height = RectHeight(target.Bounds);
    }
  ObjectsCount = document->ReadInteger(u"Objects", u"Count", 0);
  // Set last, so that after a first Load that threw, Build only stores the selection and Redraw
  // does nothing.
  Loaded = true;
}

void TNavBar::ReadFace(TIniList* section, const std::u16string& boundsKey, const std::u16string& fileKey,
                       const std::u16string& defaultBounds, const std::u16string& defaultFile, bool grey, bool dim,
                       TNavFace& face) {
  // Bounds and file fall back separately to the defaults, so a state may have its own file with
  // the normal bounds. When both bounds texts are empty, ParseBounds asserts. GetPiece comes after
  // the parse because it reads face.Bounds and may replace it.
  std::u16string bounds = section != nullptr ? section->ReadString(boundsKey, u"") : u"";
  if (bounds.empty()) bounds = defaultBounds;
  std::u16string file = section != nullptr ? section->ReadString(fileKey, u"") : u"";
  if (file.empty()) file = defaultFile;
  ParseBounds(bounds, face.Bounds);
  face.Bitmap = mCache->GetItem(file)->GetPiece(face.Bounds, grey, dim);
}

void TNavBar::Build(const std::vector<int32_t>& selected) {
  TCustomNavBar::Build(selected);
  if (!Loaded) return;
  Objects.clear();
  // The definition limits the buttons: with Count 4 and six selected, the first four are used. A
  // negative Count gives none.
  const int32_t count = std::max(0, std::min<int32_t>(ObjectsCount, static_cast<int32_t>(selected.size())));
  static const char16_t* const kStates[] = {u"Normal", u"Hover", u"Pressed", u"Disabled"};
  for (int32_t k = 1; k <= count; ++k) {
    const int32_t nameIndex = selected[static_cast<size_t>(k - 1)];
    if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(mButtonSections.size())) continue;
    auto object = std::make_unique<TNavObject>(this);
    // Spacing, shift and grey flags go with the position in the selection (Object1, Object2 and so
    // on), the textures with the button's own section.
    const std::u16string objectSection = u"Object" + IntToStrW(k);
    object->Space = std::clamp(mDocument->ReadInteger(objectSection, u"Space", 0), 0, kMaxNavBarSide);
    object->PressedShift = std::clamp(mDocument->ReadInteger(objectSection, u"ShiftPressed", 0), 0, kMaxNavBarSide);
    object->GrayNormal = mDocument->ReadBool(objectSection, u"GrayNormal", false);
    object->GrayDisabled = mDocument->ReadBool(objectSection, u"GrayDisabled", false);

    TIniList* section = mButtonSections[static_cast<size_t>(nameIndex)];
    const std::u16string normalBounds = section->ReadString(u"BtnTextureNormalBounds", u"");
    const std::u16string normalFile = section->ReadString(u"flnm_BtnTextureNormal", u"");
    const std::u16string playFile = section->ReadString(u"flnm_BtnTextureNormalPlay", u"");
    const std::u16string bgBounds = section->ReadString(u"BgTextureNormalBounds", u"");
    const std::u16string bgFile = section->ReadString(u"flnm_BgTextureNormal", u"");
    object->HasPlayFaces = !playFile.empty();
    for (int32_t s = 0; s < 4; ++s) {
      const std::u16string state = kStates[s];
      const bool grey = s == kNavStateNormal && object->GrayNormal;
      const bool dim = s == kNavStateDisabled && object->GrayDisabled;
      // The play faces share these bounds with the ordinary faces; only the file differs.
      const std::u16string boundsKey = u"BtnTexture" + state + u"Bounds";
      ReadFace(section, boundsKey, u"flnm_BtnTexture" + state, normalBounds, normalFile, grey, dim, object->Faces[s]);
      if (object->HasPlayFaces)
        ReadFace(section, boundsKey, u"flnm_BtnTexture" + state + u"Play", normalBounds, playFile, grey, dim,
                 object->PlayFaces[s]);
      ReadFace(section, u"BgTexture" + state + u"Bounds", u"flnm_BgTexture" + state, bgBounds, bgFile, false, false,
               object->Backgrounds[s]);
    }
    // The original bounds of the normal background, before any conversion moved them.
    TRect size;
    ParseBounds(bgBounds, size);
    object->Width = RectWidth(size);
    object->Height = RectHeight(size);
    Objects.push_back(std::move(object));
  }
  Layout();
  Invalidate(TRect{0, 0, TotalWidth, TotalHeight});
  Redraw();
}

void TNavBar::Layout() {
  int64_t cellWidth = LeftOffset + RightOffset, cellHeight = TopOffset + BottomOffset;
  if (!Objects.empty()) {
    // Space counts after the last button too: offsets of 10 and 10 and two buttons of 40 with
    // Space 5 give 10 + 10 + 45 + 45 = 110. The height comes from the first button alone.
    for (const auto& object : Objects) cellWidth += object->Width + object->Space;
    cellHeight += Objects.front()->Height;
  }
  if (cellWidth > kMaxNavBarSide || cellHeight > kMaxNavBarSide)
    throw ENavBarError("The navigation bar's buttons do not fit in " + std::to_string(kMaxNavBarSide) + " pixels");
  const bool objectsInGrid = ObjectsColumn >= 1 && ObjectsColumn <= Columns && ObjectsRow >= 1 && ObjectsRow <= Rows;
  if (objectsInGrid) {
    // The whole column and the whole row take the new size, because the starts below are summed
    // from row 1 and column 1 only.
    for (int32_t r = 1; r <= Rows; ++r) Cell(ObjectsColumn, r).Width = static_cast<int32_t>(cellWidth);
    for (int32_t c = 1; c <= Columns; ++c) Cell(c, ObjectsRow).Height = static_cast<int32_t>(cellHeight);
  }
  // Running sums with one entry more than there are columns or rows: widths 20, 110 and 20 give
  // the starts 0, 20 and 130, and the last entry, 150, is the total.
  std::vector<int64_t> columnStart(static_cast<size_t>(Columns) + 1, 0), rowStart(static_cast<size_t>(Rows) + 1, 0);
  for (int32_t c = 1; c <= Columns && Rows > 0; ++c)
    columnStart[static_cast<size_t>(c)] = columnStart[static_cast<size_t>(c - 1)] + Cell(c, 1).Width;
  for (int32_t r = 1; r <= Rows && Columns > 0; ++r)
    rowStart[static_cast<size_t>(r)] = rowStart[static_cast<size_t>(r - 1)] + Cell(1, r).Height;
  const int64_t width = columnStart.back(), height = rowStart.back();
  if (width > kMaxNavBarSide || height > kMaxNavBarSide || width * height > kMaxNavBarPixels)
    throw ENavBarError("The navigation bar of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is too large");
  for (int32_t c = 1; c <= Columns; ++c)
    for (int32_t r = 1; r <= Rows; ++r) {
      Cell(c, r).Left = static_cast<int32_t>(columnStart[static_cast<size_t>(c - 1)]);
      Cell(c, r).Top = static_cast<int32_t>(rowStart[static_cast<size_t>(r - 1)]);
    }
  // When the named cell lies outside the grid, the buttons start from the bar's corner and no cell
  // grows for them.
  int32_t x = objectsInGrid ? Cell(ObjectsColumn, ObjectsRow).Left : 0;
  const int32_t top = (objectsInGrid ? Cell(ObjectsColumn, ObjectsRow).Top : 0) + TopOffset;
  x += LeftOffset;
  for (const auto& object : Objects) {
    object->Left = x;
    object->Top = top;
    x += object->Width + object->Space;
  }
  TotalWidth = static_cast<int32_t>(width);
  TotalHeight = static_cast<int32_t>(height);
}

void TNavBar::Invalidate(const TRect& rect) { Dirty = UniteRects(Dirty, rect); }

void TNavBar::Redraw() {
  // Returning here keeps Dirty, so the area is still painted once the bar can be drawn.
  if (!Loaded || IsEmptyRect(Dirty) || Cells.empty() || TotalWidth <= 0 || TotalHeight <= 0) return;
  const TRect whole{0, 0, TotalWidth, TotalHeight};
  // A new bitmap is blank, so painting only the marked area would leave the rest empty.
  if (EnsureBitmap(mBitmap, TotalWidth, TotalHeight)) Dirty = whole;
  const TRect dirty = IntersectRects(Dirty, whole);
  Dirty = TRect{};
  if (IsEmptyRect(dirty)) return;
  // Pieces are blended over what is there, so the old pixels must go first, or translucent edges
  // would grow denser with each redraw.
  mBitmap->FillRect(dirty, 0x00000000);
  if (ShowBackground)
    for (const TNavCell& cell : Cells) {
      const int32_t pw = RectWidth(cell.Bounds), ph = RectHeight(cell.Bounds);
      const TRect clip = IntersectRects(TRect{cell.Left, cell.Top, cell.Left + cell.Width, cell.Top + cell.Height}, dirty);
      if (cell.Piece == nullptr || pw <= 0 || ph <= 0 || IsEmptyRect(clip)) continue;
      // Tiles keep to a raster that starts at the cell's corner, so a partial repaint lines up
      // with the tiles around it. With cell.Left 20, clip.Left 75 and pw 16, 55 / 16 * 16 = 48
      // puts the first tile at 68. The test above keeps pw and ph from being zero here.
      for (int32_t y = cell.Top + (clip.Top - cell.Top) / ph * ph; y < clip.Bottom; y += ph)
        for (int32_t x = cell.Left + (clip.Left - cell.Left) / pw * pw; x < clip.Right; x += pw)
          DrawPieceOver(mBitmap, x, y, cell.Piece, cell.Bounds, clip);
    }
  for (const auto& object : Objects) {
    TRect painted = object->Rect();
    painted.Right += object->PressedShift;
    painted.Bottom += object->PressedShift;
    if (!IsEmptyRect(IntersectRects(painted, dirty))) object->Paint(mBitmap, whole);
  }
  // Comes after cells and buttons so that it colours both. The dirty pixels were cleared above, so
  // an earlier shift does not add up there.
  if (Hue != 0) AdjustBitmapHSL(NavBarDirectBitmap(mBitmap), dirty, nullptr, Hue, 0, 0);
  if (OnRedrawn) OnRedrawn(this, dirty);
}

void TNavBar::HandleMove(uint32_t shift, int32_t x, int32_t y) {
  if ((shift & ssRight) != 0 && !Pressing) return;
  const bool inside = x >= 0 && y >= 0 && x < TotalWidth && y < TotalHeight;
  // During a press, positions outside the bar are followed too, so a button loses its pressed look
  // when the mouse leaves it and regains it on return. The other buttons show no hover until the
  // release.
  if (Pressing || inside) {
    HoverActive = true;
    for (size_t i = 0; i < Objects.size(); ++i) {
      TNavObject& object = *Objects[i];
      if (object.State == kNavStateDisabled) continue;
      if (!object.Contains(x, y)) object.SetState(kNavStateNormal);
      else if (!Pressing) object.SetState(kNavStateHover);
      else object.SetState(static_cast<int32_t>(i) == PressedIndex ? kNavStatePressed : kNavStateNormal);
    }
    Redraw();
  } else if (HoverActive) {
    for (const auto& object : Objects)
      if (object->State != kNavStateDisabled) object->SetState(kNavStateNormal);
    Redraw();
  }
}

void TNavBar::MouseEvent(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t kind) {
  SLM_ASSERT(kind >= kNavMouseMove && kind <= kNavMouseUp, "Assertion failure");
  const bool inside = x >= 0 && y >= 0 && x < TotalWidth && y < TotalHeight;
  if (kind == kNavMouseDown) {
    if (!inside || button != 1) return;
    // A press that hits no button still counts, with PressedIndex -1: while it lasts, moves give
    // no button the hover or pressed look.
    Pressing = true;
    PressedIndex = -1;
    for (size_t i = 0; i < Objects.size(); ++i) {
      TNavObject& object = *Objects[i];
      if (object.State == kNavStateDisabled) continue;
      if (object.Contains(x, y)) {
        object.SetState(kNavStatePressed);
        PressedIndex = static_cast<int32_t>(i);
      } else {
        object.SetState(kNavStateNormal);
      }
    }
    Redraw();
  } else if (kind == kNavMouseMove) {
    HandleMove(shift, x, y);
  } else {
    if (!inside) {
      if (!HoverActive) return;
      HoverActive = false;
    }
    // A click needs press and release on the same button. Build may have replaced the buttons in
    // between, so the index is tested against the current list.
    if (button == 1 && Pressing && PressedIndex >= 0 && PressedIndex < static_cast<int32_t>(Objects.size())) {
      const TNavObject& object = *Objects[static_cast<size_t>(PressedIndex)];
      if (object.State != kNavStateDisabled && object.Contains(x, y) && OnButton) OnButton(this, PressedIndex);
    }
    // Cleared before HandleMove, which can then show the button under the mouse as hovered instead
    // of pressed.
    Pressing = false;
    PressedIndex = -1;
    HandleMove(shift, x, y);
  }
}

void TNavBar::UpdateState(double) {
  if (!OnIsPlaying) return;
  const bool playing = OnIsPlaying();
  // The bar is asked on each call but repainted only when the answer changed; FirstUpdate lets the
  // first answer through whatever LastPlaying holds.
  if (!FirstUpdate && playing == LastPlaying) return;
  FirstUpdate = false;
  LastPlaying = playing;
  for (const auto& object : Objects)
    if (object->HasPlayFaces) {
      // Paint chooses between ordinary and play faces itself, so marking the area is enough.
      Invalidate(object->Rect());
      break;
    }
  Redraw();
}

}  // namespace slm
