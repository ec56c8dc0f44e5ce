/*
 * Draws fills, pictures and text elements on a 3D screen, with pictures going through cached
 * textures. Each picture's storage carries a TImageTexStore with textures for the managers that
 * have drawn it, and DrawImageAt finds or makes the one for this surface. Callers pass local
 * coordinates, which are shifted by mOrigin, while mClip is kept in screen coordinates. A screen
 * and a non-empty clip must be set first, or the drawing methods return without effect. Methods
 * that narrow the clip restore it before they return.
 */
#include "editor/objecteditor/view/kv3DDrawSurface.h"

#include <algorithm>

#include "editor/objecteditor/view/kvImageTextElement.h"

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/device/Dev3DApp2.h"

namespace slm {

namespace {

// Right and bottom are exclusive, so rectangles that only share an edge do not meet.
bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// a ∩ b; the empty rectangle when they do not meet.
TRect Intersect(const TRect& a, const TRect& b) {
  const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  return IsEmpty(r) ? TRect{} : r;
}

TRect Moved(const TRect& r, const TPoint& by) { return TRect{r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y}; }

bool Inside(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

}  // namespace

// --- TImageTex -----------------------------------------------------------------------------------

TImageTex::TImageTex(TTextureManager6* manager, TImageTexStore* store) : TMultiTexture6(manager), Store(store) {
  if (store != nullptr) {
    // The size before the push is the place the texture gets; Dispose relies on it to leave the
    // list without a search.
    StoreIndex = static_cast<int32_t>(store->Items.size());
    store->Items.push_back(this);
  }
}

void TImageTex::Dispose() {
  if (Store != nullptr) {
    std::vector<TImageTex*>& items = Store->Items;
    SLM_ASSERT(StoreIndex >= 0 && static_cast<size_t>(StoreIndex) < items.size() &&
                   items[static_cast<size_t>(StoreIndex)] == this,
               "Texture not at its place in its picture's store");
    // Constant time: the last texture fills the gap.
    items[static_cast<size_t>(StoreIndex)] = items.back();
    // The moved texture must learn its new place, or its own Dispose would fail the check above.
    // When A leaves A, B, C, then C moves to place 0 and gets StoreIndex 0. A texture in the last
    // place just replaces itself.
    items[static_cast<size_t>(StoreIndex)]->StoreIndex = StoreIndex;
    items.pop_back();
    Store = nullptr;
    StoreIndex = -1;
  }
  TMultiTexture6::Dispose();
}

// --- TImageTexStore ------------------------------------------------------------------------------

void TImageTexStore::Dispose() {
  std::vector<TImageTex*> items;
  items.swap(Items);
  // All textures are detached before the first is freed, so their Dispose does not reach into the
  // list of a store that is going away. One still referenced elsewhere lives on without a store.
  for (TImageTex* texture : items) texture->Store = nullptr;
  for (TImageTex* texture : items) texture->Free();
  TRefObject::Dispose();
}

TImageTex* TImageTexStore::Find(TTextureManager6* manager) {
  size_t i = 0;
  while (i < Items.size()) {
    TImageTex* texture = Items[i];
    if (texture->Manager == nullptr) {
      // Its device is gone: the last entry moves into this place, which is looked at again. It
      // leaves the list first, so that a reference held elsewhere cannot keep it there.
      Items[i] = Items.back();
      Items[i]->StoreIndex = static_cast<int32_t>(i);
      Items.pop_back();
      // Cleared before Free, or Dispose would try to remove the entry a second time. It also
      // follows the index update above, because the texture may itself have been the last entry.
      texture->Store = nullptr;
      texture->StoreIndex = -1;
      texture->Free();
      continue;
    }
    if (texture->Manager == manager) return texture;
    ++i;
  }
  return nullptr;
}

TImageTex* TImageTexStore::Make(TTextureManager6* manager, TImage* picture) {
  if (manager == nullptr || picture == nullptr || picture->Store() == nullptr) return nullptr;
  // Textures are made from level 0, and only when it is available as a TSysBitmap; otherwise the
  // picture has no texture.
  auto* bitmap = dynamic_cast<TSysBitmap*>(picture->Store()->GetMipLevel(0, nullptr, TSysBitmap::Class()));
  if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0) return nullptr;
  // The constructor enters the texture in Items, so the next Find returns it.
  TImageTex* texture = New<TImageTex>(manager, this);
  // A bitmap without a pixel format is treated as not premultiplied.
  texture->SetBitmap(bitmap, false, TRect{0, 0, bitmap->Width(), bitmap->Height()}, 1, 1, bitmap->PixelFormat() != nullptr && bitmap->PixelFormat()->Premultiplied(), false);
  return texture;
}

TImageTex* TImageTexStore::Get(TTextureManager6* manager, TImage* picture) {
  TImageTex* texture = Find(manager);
  // A failed Make leaves no entry, so it is tried again at the next draw.
  return texture != nullptr ? texture : Make(manager, picture);
}

TImageTexStore* StoreOf(TImage* picture) {
  if (picture == nullptr || picture->Store() == nullptr) return nullptr;
  // The store hangs on the picture's storage, not on the TImage, so pictures with the same storage
  // share their textures.
  TList* tags = picture->Store()->GetTags();
  int32_t index = 0;
  if (tags->FindClass<TImageTexStore>(index)) return static_cast<TImageTexStore*>(tags->GetItem(index));
  TImageTexStore* store = New<TImageTexStore>();
  tags->Add(store);
  return store;
}

TImage* LoadEffectResourcePicture(int32_t number) {
  switch (number) {
    case 1: return LoadImageFile(u"RES:EFFECTPICTURE1.JPG");
    case 2: return LoadImageFile(u"RES:EFFECTPICTURE2.JPG");
    default: return nullptr;
  }
}

// --- T3DDrawSurface ------------------------------------------------------------------------------

void T3DDrawSurface::Dispose() {
  SetScreen(nullptr, false);
  TDrawSurface::Dispose();
}

void T3DDrawSurface::SetScreen(T3DScreen* screen, bool owns) {
  // Passing the current screen again changes nothing, its ownership included.
  if (screen == mScreen) return;
  // The texture manager was made for the old screen, so it goes before that screen is released.
  FreeAndNil(mTextureManager);
  if (mOwnsScreen && mScreen != nullptr) mScreen->Free();
  mScreen = screen;
  mOwnsScreen = owns && screen != nullptr;
}

TTextureManager6* T3DDrawSurface::TextureManager() {
  // Made at first use and kept until the screen changes.
  if (mTextureManager == nullptr && mScreen != nullptr) mTextureManager = New<TTextureManager6>(mScreen);
  return mTextureManager;
}

bool T3DDrawSurface::IsReady() const { return mClipValid && mScreen != nullptr && mScreen->IsReady(); }

void T3DDrawSurface::SetClip(const TRect& rect, bool force) {
  // Force is needed after a change of screen: the stored clip may equal rect although the new
  // screen has not been given its viewport.
  if (!force && (rect == mClip || (IsEmpty(rect) && IsEmpty(mClip)))) return;
  mClip = rect;
  // The viewport must not start before the target: (-20, 10, 100, 50) becomes (0, 10, 100, 50). A
  // clip wholly to the left ends up empty and turns drawing off.
  mClip.Left = std::max(mClip.Left, 0);
  mClip.Top = std::max(mClip.Top, 0);
  ApplyClip();
}

void T3DDrawSurface::ApplyClip() {
  if (IsEmpty(mClip) || mScreen == nullptr) {
    // No viewport is set for an empty clip; the flag makes IsReady false instead.
    mClipValid = false;
    return;
  }
  // The viewport cuts the drawing to the clip; the projection keeps output pixels where they are
  // (as a render target placed at the clip's corner would).
  mScreen->SetViewport(mClip, 0, 1);
  mScreen->SetProjection(static_cast<float>(mClip.Left), static_cast<float>(mClip.Top),
                         static_cast<float>(mClip.Right - mClip.Left), static_cast<float>(mClip.Bottom - mClip.Top),
                         static_cast<float>(mScreen->Width()), static_cast<float>(mScreen->Height()));
  mClipValid = true;
}

void T3DDrawSurface::IntersectClip(const TRect& rect, TRect& previous) {
  previous = mClip;
  // With origin (100, 50) and clip (120, 0, 300, 200), the local rectangle (0, 0, 40, 40) becomes
  // (100, 50, 140, 90) and leaves (120, 50, 140, 90).
  mClip = Intersect(mClip, Moved(rect, mOrigin));
  if (!(mClip == previous)) ApplyClip();
}

TRect T3DDrawSurface::GetLocalClip() const { return Moved(mClip, TPoint{-mOrigin.X, -mOrigin.Y}); }

void T3DDrawSurface::PushOrigin(int32_t dx, int32_t dy, TPoint& previous) {
  // The caller keeps the old origin to put it back. The clip needs no change, being in screen
  // coordinates.
  previous = mOrigin;
  mOrigin = TPoint{mOrigin.X + dx, mOrigin.Y + dy};
}

bool T3DDrawSurface::BeginClipped(const TRect& clip, TRect& previous) {
  IntersectClip(clip, previous);
  if (mClipValid) return true;
  // On false the old clip is already back and the caller just returns; after true the caller must
  // call RestoreClip itself.
  RestoreClip(previous);
  return false;
}

void T3DDrawSurface::RestoreClip(const TRect& previous) {
  // Equal rectangles alone are not enough: without a valid clip the viewport still has to be set.
  if (previous == mClip && mClipValid) return;
  mClip = previous;
  ApplyClip();
}

void T3DDrawSurface::FillRect(const TRect& rect, TArgbColor colour) {
  if (!IsReady()) return;
  // The rectangle is cut by arithmetic, which spares a change of viewport for a plain fill.
  const TRect r = Intersect(Moved(rect, mOrigin), mClip);
  if (IsEmpty(r)) return;
  const float l = static_cast<float>(r.Left), t = static_cast<float>(r.Top);
  const float rr = static_cast<float>(r.Right), b = static_cast<float>(r.Bottom);
  // Corners go top left, top right, bottom left, bottom right; the same colour at all four gives
  // an even fill.
  mScreen->DrawQuad(TVec3{l, t, 0}, TVec3{rr, t, 0}, TVec3{l, b, 0}, TVec3{rr, b, 0}, colour, colour, colour, colour);
}

void T3DDrawSurface::DrawImageAt(TImage* picture, const TFloatPoint& axisX, const TFloatPoint& axisY, float x, float y) {
  TImageTexStore* store = StoreOf(picture);
  TTextureManager6* manager = TextureManager();
  if (store == nullptr || manager == nullptr) return;
  if (TImageTex* texture = store->Get(manager, picture))
    texture->Draw2D(TFloatPoint{mOrigin.X + x, mOrigin.Y + y}, TFloatPoint{}, axisX, axisY);
}

void T3DDrawSurface::DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) {
  if (image == nullptr || !IsReady()) return;
  const TRect r = Intersect(TRect{x, y, x + image->Width(), y + image->Height()}, clip);
  if (IsEmpty(r)) return;
  // The clip is narrowed only when it reaches beyond the picture's visible part.
  TRect previous = mClip;
  const bool narrow = !Inside(mClip, Moved(r, mOrigin));
  if (narrow && !BeginClipped(r, previous)) return;
  DrawImageAt(image, TFloatPoint{1, 0}, TFloatPoint{0, 1}, static_cast<float>(x), static_cast<float>(y));
  if (narrow) RestoreClip(previous);
}

void T3DDrawSurface::DrawTransformed(TImage* image, const TPoint corners[3], bool, const TRect& clip) {
  // Empty pictures must be turned away here, as the axes below divide by the sides.
  if (image == nullptr || !IsReady() || image->Width() <= 0 || image->Height() <= 0) return;
  TRect previous;
  if (!BeginClipped(clip, previous)) return;
  // The axes map one picture pixel: the corner differences over the picture's sides.
  const float w = static_cast<float>(image->Width()), h = static_cast<float>(image->Height());
  // Corners 0, 1 and 2 are the picture's top left, top right and bottom left. A 100x50 picture
  // with corners (0, 0), (200, 0), (0, 50) gets the axes (2, 0) and (0, 1), so it is drawn twice
  // as wide.
  const TFloatPoint axisX{(corners[1].X - corners[0].X) / w, (corners[1].Y - corners[0].Y) / w};
  const TFloatPoint axisY{(corners[2].X - corners[0].X) / h, (corners[2].Y - corners[0].Y) / h};
  DrawImageAt(image, axisX, axisY, static_cast<float>(corners[0].X), static_cast<float>(corners[0].Y));
  RestoreClip(previous);
}

void T3DDrawSurface::DrawTextElement(TTextElement* element, const TPoint& point, const TRect& clip) {
  // Text reaches the 3D screen as the pictures of elements made for it; other elements have none.
  auto* text = dynamic_cast<TImageTextElement*>(element);
  if (text == nullptr || !text->HasText() || !IsReady()) return;
  TRect previous;
  if (!BeginClipped(clip, previous)) return;
  // GetImage fills in where the picture's corner lies relative to the text's point.
  TPoint offset;
  if (TImage* picture = text->GetImage(offset))
    DrawImageAt(picture, TFloatPoint{1, 0}, TFloatPoint{0, 1}, static_cast<float>(point.X + offset.X),
                static_cast<float>(point.Y + offset.Y));
  // Runs even when the element gave no picture, since the clip was narrowed before asking.
  RestoreClip(previous);
}

}  // namespace slm
