/*
 * Draws slides onto a T3DScreen: pictures, boxes, video frames, masks, blurred or sharpened items
 * and slide transitions. DrawItem is the entry for an item. Blur, sharpening, masks and layers
 * redirect drawing into a target lent by a pool, and later lay that target over the output through
 * a shader or a plain quad. Such passes share Bounds, InPass, CurrentTarget and the pass depth
 * counters, which RestoreProjection reads to pick the projection to put back, so their order
 * matters. Textures are cached with the decoded picture, video planes live in T3DYUV objects the
 * drawer keeps in a list, and transition slides are kept from frame to frame. DrawerLock guards
 * the texture stores and the video list.
 */
#include "render/drawer/DrawManager3D2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app/kxLog.h"
#include "foundation/core/kvBitUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/gl/Shaders.h"
#include "render/targets/ColorGradeGenerator.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/textures/Dev3DBoxExt2.h"
#include "render/textures/Dev3DExt2.h"
#include "render/transitions/Dev3DEffects2.h"
#include "render/transitions/kvDrawFilter2.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/filters/kvSlmObjectFilters.h"
#include "slide/objects/SlmVideoObject.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

namespace {

const char16_t* BoolText(uint8_t value) { return value != 0 ? u"True" : u"False"; }

}  // namespace

// Only settings that change the uploaded tiles go into the key; tint, opacity and sampling are set
// again at each draw in DrawImage, so one cached texture serves them all. Mip level 1, 2 columns,
// 3 rows, not premultiplied and tiled gives "MultiTexID: 1:2:3:False:True".
std::u16string MultiTextureKey(const TImageDrawParams& params) {
  return u"MultiTexID: " + UTF8ToWide(std::to_string(params.MipLevel)) + u":" +
         UTF8ToWide(std::to_string(params.TileColumns)) + u":" + UTF8ToWide(std::to_string(params.TileRows)) + u":" +
         BoolText(params.Premultiplied) + u":" + BoolText(params.Tiled);
}

// Room for repeated edge pixels, but not past the next power of two: 1080 becomes 1088 because
// 2048 is larger, while 1020 becomes 1024 instead of 1028. Zero and negative sizes give 0 before
// the cast to unsigned could turn them into huge ones.
int32_t PaddedPlaneSize(int32_t n) {
  if (n <= 0) return 0;
  return std::min(n + 8, static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(n))));
}

// Separate Y, U and V planes are joined by a pixel shader, so they need both shaders and L8
// textures. A request for RGBA wins whatever the shader level; without either, only one grey plane
// is made.
TYUVLayout ChooseYUVLayout(int32_t shaderLevel, bool supportsL8, bool rgba) {
  if (shaderLevel != 0 && supportsL8 && !rgba) return TYUVLayout::Yuv;
  return rgba ? TYUVLayout::Rgba : TYUVLayout::Gray;
}

// --- plane textures -------------------------------------------------------------------------------

TPlaneTexture::TPlaneTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, const TPoint& size)
    : TCustomTexture(screen), mOwner(owner) {
  Kind = kind;
  SetSize(size);
}

void TPlaneTexture::Release() {
  // Read before the base class lets the texture go. Only a plane that had a device texture tells
  // its image that the content is lost, so releasing twice reports once.
  const bool had = mTexture != nullptr;
  TCustomTexture::Release();
  if (had && mOwner) mOwner->MarkContentLost();
}

// --- video images ---------------------------------------------------------------------------------

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, TYUVLayout layout) : TYUVImage(width, height) {
  // LockPlane and DrawYUVImage both rely on these padded sizes: the first to choose the area to
  // write, the second to find where the frame lies in its texture. They must stay as they are for
  // the life of the planes.
  PaddedWidth = PaddedPlaneSize(width);
  PaddedHeight = PaddedPlaneSize(height);
  switch (layout) {
    case TYUVLayout::Yuv:
      YTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width, height});
      // Chroma planes have half the luma size in both directions, with integer division: a width
      // of 1921 gives 960 columns.
      UTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width / 2, height / 2});
      VTexture = MakeRef<TVideoTexture>(screen, this, TPoint{width / 2, height / 2});
      break;
    case TYUVLayout::Rgba:
      SetRGBAMode(true);
      RgbaTexture = MakeRef<TRGBATexture>(screen, this, TPoint{width, height});
      break;
    case TYUVLayout::Gray:
      SetGrayMode(true);
      GrayTexture = MakeRef<TGrayScaleTexture>(screen, this, TPoint{width, height});
      break;
  }
  // Asks for the device textures at once instead of at the first lock. PlaneTexture returns null
  // for planes the chosen layout lacks, so the loop can run over the full range of plane numbers.
  for (int32_t plane = 0; plane <= 4; ++plane)
    if (TCustomTexture* t = PlaneTexture(plane)) t->GetTexture();
}

// This numbering is shared by locking, committing and edge filling: 0 to 2 are Y, U and V, 3 is
// grey and 4 is RGBA. Code that tests for plane <= 2 depends on the one-byte Y, U and V planes
// coming first.
TCustomTexture* T3DYUV::PlaneTexture(int32_t plane) const {
  switch (plane) {
    case 0: return YTexture.Get();
    case 1: return UTexture.Get();
    case 2: return VTexture.Get();
    case 3: return GrayTexture.Get();
    case 4: return RgbaTexture.Get();
    default: return nullptr;
  }
}

void T3DYUV::Dispose() {
  // ReleaseTextures waits until LockCount drops to zero, so a writer still holding a plane here
  // would block the disposal.
  SLM_ASSERT(LockCount <= 0, "DrawManager3D2: video image freed with a plane locked");
  {
    // The image leaves the drawer's list before its textures go, so the drawer's own Dispose
    // cannot visit a dead image. The inner scope gives the drawer lock back first, because
    // ReleaseTextures may wait for a writer and would otherwise hold up drawing meanwhile.
    std::lock_guard lock(DrawerLock());
    if (Drawer) Drawer->ForgetYUVImage(this);
  }
  ReleaseTextures();
  TYUVImage::Dispose();
}

// Hands out the padded area of a plane for writing: for a 1920x1080 frame that is 1928x1088 for
// luma and 964x544 for chroma. Null means nothing was locked and the count was not raised; a
// bitmap returned here must go back through UnlockPlane once, for the same plane.
TSysBitmap* T3DYUV::LockPlane(int32_t plane) {
  TImageLock monitor(this);
  SLM_ASSERT(plane >= 0 && plane <= 4, "DrawManager3D2: no such video plane");
  TCustomTexture* texture = PlaneTexture(plane);
  if (!texture || !texture->GetTexture()) return nullptr;
  const bool chroma = plane == 1 || plane == 2;
  const TRect area{0, 0, chroma ? PaddedWidth / 2 : PaddedWidth, chroma ? PaddedHeight / 2 : PaddedHeight};
  TSysBitmap* bitmap = nullptr;
  if (!texture->LockLevel(area, bitmap, 0)) return nullptr;
  // Counted only once the lock has succeeded, so the failing returns above need no matching
  // unlock.
  ++LockCount;
  return bitmap;
}

// Gives a plane back and ends the lock. The result is false when the device texture went away
// while the plane was being written: the bitmap is then freed here and the frame's data for this
// plane is gone. In both cases the caller must not use the bitmap afterwards.
bool T3DYUV::UnlockPlane(int32_t plane, TSysBitmap* bitmap) {
  TImageLock monitor(this);
  SLM_ASSERT(LockCount > 0, "DrawManager3D2: no video plane is locked");
  // Done while the bitmap is still held, and before the first row is copied below, so that copy
  // already includes the repeated pixels on the right.
  ExtendPlaneEdges(plane, bitmap);
  TCustomTexture* texture = PlaneTexture(plane);
  const bool alive = texture && texture->DeviceTexture();
  // The lock ends either way: a texture lost meanwhile must not leave ReleaseTextures waiting for
  // a writer that has already given its plane back.
  if (alive) {
    // UnlockLevel takes the bitmap back, so its first row is saved beforehand. A copy of Width()
    // bytes is the whole row only for the one-byte planes, hence the limit to planes 0 to 2.
    std::vector<uint8_t> firstRow;
    if (plane <= 2 && bitmap && bitmap->Height() > 0)
      firstRow.assign(bitmap->ScanLine(0), bitmap->ScanLine(0) + bitmap->Width());
    const int32_t lockedHeight = bitmap ? bitmap->Height() : 0;
    texture->UnlockLevel(bitmap, 0);
    // The plane sits in the bottom rows of its texture: the row above its first line is what
    // filtering at the top edge reads (the chroma planes are sampled half a texel above it).
    TSysBitmap* above = nullptr;
    // A plane that fills its texture has no row above it and is left alone. Otherwise rows count
    // from the bottom here: after locking 1088 rows, the row just above the picture is the strip
    // from 1088 to 1089.
    if (!firstRow.empty() && lockedHeight < texture->TextureSize().Y &&
        texture->LockLevel(TRect{0, lockedHeight, static_cast<int32_t>(firstRow.size()), lockedHeight + 1}, above, 0)) {
      std::memcpy(above->ScanLine(0), firstRow.data(), std::min<size_t>(firstRow.size(), size_t(above->Width())));
      texture->UnlockLevel(above, 0);
    }
  } else {
    slm::Free(bitmap);
  }
  --LockCount;
  return alive;
}

void T3DYUV::Commit() {
  TImageLock monitor(this);
  for (int32_t plane = 0; plane <= 4; ++plane)
    if (TCustomTexture* t = PlaneTexture(plane)) t->PreLoad();
}

void T3DYUV::ReleaseTextures() {
  // UnlockPlane takes this same monitor to lower LockCount, and the loop tests the count again
  // after each wake-up. No plane is dropped while someone is still writing into it.
  TImageLock monitor(this);
  while (LockCount > 0) Wait();
  // An image can outlive its drawer. With this cleared, a later T3DYUV::Dispose does not call into
  // a drawer that is gone.
  Drawer = nullptr;
  YTexture.Reset();
  UTexture.Reset();
  VTexture.Reset();
  RgbaTexture.Reset();
  GrayTexture.Reset();
}

// Repeats the picture's last column and last line into the padding, so that filtering at the right
// and bottom edges mixes in picture colours instead of leftover bytes. For a 1920x1080 luma plane,
// columns 1920 to 1927 copy column 1919 and rows 1080 to 1087 copy row 1079. Grey and RGBA planes
// are left as they are.
void T3DYUV::ExtendPlaneEdges(int32_t plane, TSysBitmap* bitmap) const {
  SLM_ASSERT(plane >= 0 && plane <= 4, "DrawManager3D2: no such video plane");
  if (plane > 2 || !bitmap) return;
  // Limited to the bitmap's own size as well, so a smaller bitmap is not written past its end.
  const int32_t validW = std::min(plane == 0 ? Width() : Width() / 2, bitmap->Width());
  const int32_t validH = std::min(plane == 0 ? Height() : Height() / 2, bitmap->Height());
  if (validW <= 0 || validH <= 0) return;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  for (int32_t y = 0; y < validH; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    std::fill(row + validW, row + w, row[validW - 1]);
  }
  // The last picture row was already extended to the right by the loop above, so copying its full
  // width also fills the bottom right corner of the padding.
  const uint8_t* last = bitmap->ScanLine(validH - 1);
  for (int32_t y = validH; y < h; ++y) std::memcpy(bitmap->ScanLine(y), last, static_cast<size_t>(w));
}

}  // namespace slm

namespace slm {

namespace {

constexpr uint32_t kTransparentBlack = 0x00000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// An inside-out rectangle, the neutral start for growing by minimum and maximum: the first point
// added replaces all four sides. It also counts as empty until something is added.
constexpr TRect kEmptyBounds{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

TVec3 Plus(const TVec3& a, const TVec3& b) { return TVec3{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec3 Minus(const TVec3& a, const TVec3& b) { return TVec3{a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec3 Times(const TVec3& a, float k) { return TVec3{a.X * k, a.Y * k, a.Z * k}; }
// Maps a picture point (u, v) into the scene: the origin lands on position and the axes give the
// step per picture pixel. With position (100, 50, 0), origin (10, 0) and both axes of length 2,
// the point (30, 5) lands on (140, 60, 0).
TVec3 OnPicture(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY, float u,
                float v) {
  return Plus(position, Plus(Times(axisX, u - origin.X), Times(axisY, v - origin.Y)));
}

int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }

// White (or the colour) with the opacity percentage as alpha, truncated.
uint32_t WithOpacity(float opacity, uint32_t rgb = 0xFFFFFFu) {
  // An opacity of 25 gives 63.75 and so alpha 63; values outside 0 to 100 end at 0 or 255 instead
  // of spilling into the colour bits.
  const int32_t a = std::clamp(static_cast<int32_t>(opacity * 2.55f), 0, 255);
  return (uint32_t(a) << 24) | (rgb & 0xFFFFFFu);
}

// Below an opacity of 100 the colour's alpha becomes opacity x alpha x 0.01, truncated.
uint32_t ScaleColorAlpha(uint32_t colour, float opacity) {
  if (opacity >= 100) return colour;
  // Alpha 255 at opacity 50 gives 127.5 and so 127. The lower bound of 0 comes before the cast,
  // because converting a negative number to unsigned is undefined.
  const uint32_t a = static_cast<uint32_t>(std::max(0.0, double(opacity) * double(colour >> 24) * 0.01));
  return (std::min(a, 255u) << 24) | (colour & 0xFFFFFFu);
}

// A picture painted through Upload sits in the bottom rows of its texture.
TFloatRect PictureToTexels(TCustomTexture* texture, const TFloatRect& r, float lockedHeight) {
  // A picture locked at 1088 rows in a texture 2048 high starts at texel row 960, so both vertical
  // edges move down by 960. Callers have to move their origin by the same amount, or the picture
  // shifts on the screen.
  const float dy = float(texture->TextureSize().Y) - lockedHeight;
  return TFloatRect{r.Left, r.Top + dy, r.Right, r.Bottom + dy};
}

TBaseTexture* GradeTexture(TCustomColorGradeTexture* table) { return table ? table->GetTexture() : nullptr; }

}  // namespace

// One lock for all drawers, made at its first use. It is recursive because PrepareImage holds it
// while calling GetMultiTexture, which takes it again.
std::recursive_mutex& DrawerLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Connects the colour grading code, which knows only abstract drawers and tables, to the textures
// of this drawer. Until this has run, tables are neither created nor filled through these hooks.
void InstallDrawerGradeHooks() {
  TColorGradeTableHooks hooks;
  hooks.Create = [](TDeviceDrawer* drawer, bool mixing) -> TCustomColorGradeTexture* {
    // A drawer of another kind gets no table. Callers pass such a null on to GradeTexture, which
    // turns it into an empty texture slot.
    auto* d = dynamic_cast<T3DDrawer*>(drawer);
    return d ? New<TCustomColorGradeTexture>(d->Screen(), mixing ? kColorGradeCube : kColorGradeCurves) : nullptr;
  };
  hooks.IsMixing = [](TCustomColorGradeTexture* table) { return table->Kind() == kColorGradeCube; };
  hooks.Fill = [](TCustomColorGradeTexture* table, TBitmap* lookup, TObjectFilter* chain) {
    if (lookup) {
      // The table receives a copy of its own in 32-bit colour, so later changes to the caller's
      // lookup do not reach it. A null lookup clears the source, yet the filter chain is set
      // either way.
      TSysBitmap* copy = CreateDirectSysBitmapOfSize(lookup->Size(), FormatA8R8G8B8);
      copy->CopyFrom(lookup);
      table->SetSource(copy, true);
    } else {
      table->SetSource(nullptr, false);
    }
    table->SetFilters(chain);
  };
  hooks.Release = [](TCustomColorGradeTexture* table) { Free(table); };
  SetColorGradeTableHooks(hooks);
  SetVideoLookupMaker([](bool rgb, TColorProfile* profile, uint8_t matrix, bool fullRange) -> TSysBitmap* {
    // The cube is stored as a strip of square slices, kCubeSize wide and kCubeSize squared high. A
    // colour profile decides first; without one, RGB input gets the identity and video input the
    // conversion for its matrix and range.
    TSysBitmap* lookup = CreateSysBitmap(kCubeSize, kCubeSize * kCubeSize, FormatA8R8G8B8);
    if (profile)
      lookup->CopyFrom(GetDisplayLut(rgb, profile, matrix, fullRange));
    else if (rgb)
      FillIdentityLutRGBA(lookup);
    else
      FillVideoLutRGBA(lookup, matrix, fullRange);
    return lookup;
  });
  // Without it the tables stay the identity and keyframe grades never show.
  SetFilterChainApplier([](TObjectFilter* chain, TSysBitmap* bitmap, int32_t width, int32_t height) {
    // The requested area is cut to the bitmap, since the row copies below trust these sizes.
    width = std::min(width, bitmap->Width());
    height = std::min(height, bitmap->Height());
    if (width <= 0 || height <= 0) return;
    // The chain works on a TDirectBitmap, so the pixels make a round trip. Copying row by row
    // through each bitmap's own row accessor keeps it independent of their strides and row order.
    auto image = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
    const size_t bytes = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) std::memcpy(image->RowBytes(y), bitmap->ScanLine(y), bytes);
    ApplyChain(chain, image.Get(), width, height);
    for (int32_t y = 0; y < height; ++y) std::memcpy(bitmap->ScanLine(y), image->RowBytes(y), bytes);
  });
}

TFloatPoint FieldOffsets(uint8_t deinterlace, int32_t firstRowParity) {
  // The shader keeps the even texel rows with (0, 0) and the odd ones with (1, -1).
  const bool evenRows = (deinterlace == 1) == ((firstRowParity & 1) == 0);
  return evenRows ? TFloatPoint{0, 0} : TFloatPoint{1, -1};
}

// --- the picture cache --------------------------------------------------------------------------------

TTextureWrapper::TTextureWrapper(TMultiTexture6* texture, std::u16string key) : Texture(texture), Key(std::move(key)) {}

void TTextureWrapper::Dispose() {
  // The wrapper holds a reference of its own, taken over from GetMultiTexture, so a draw that
  // still holds the texture keeps it alive past this point.
  FreeAndNil(Texture);
  TRefObject::Dispose();
}

void TTextureStore2::Dispose() {
  // The store owns its wrappers; they are freed here and nowhere else in the drawer.
  for (TTextureWrapper* w : Items) w->Free();
  Items.clear();
  TRefObject::Dispose();
}

// A store belongs to one decoded picture, so the key need not name the picture. A miss returns
// null and makes GetMultiTexture build the texture.
TTextureWrapper* TTextureStore2::Find(const std::u16string& key) const {
  for (TTextureWrapper* w : Items)
    if (w->Key == key) return w;
  return nullptr;
}

// --- the drawer -------------------------------------------------------------------------------------

T3DDrawer::T3DDrawer() : mScreen(New<T3DScreen>()) { Bounds = kEmptyBounds; }

// Takes the drawer down from the dependents to the screen. Video images may live on after it, so
// they only lose their textures and their link to the drawer. The screen goes last, because
// shaders, targets, tables and the texture manager were made on it.
void T3DDrawer::Dispose() {
  std::lock_guard lock(DrawerLock());
  // The list is emptied before the images are visited, so the loop runs over a copy that nothing
  // else can change.
  const std::vector<T3DYUV*> images = std::exchange(mYuvImages, {});
  for (T3DYUV* image : images) image->ReleaseTextures();
  mShaderStack.clear();
  for (TShader* shader : mShaders) shader->Free();
  mShaders.clear();
  mTransitionSlides.clear();  // their targets live on the screen
  FreeAndNil(mEffecter);
  FreeAndNil(mFullTargets);
  FreeAndNil(mHalfTargets);
  FreeAndNil(mBoxAntialiaser);
  FreeAndNil(mVideoTable);
  FreeAndNil(mTextureManager);
  FreeAndNil(mScreen);
  TDeviceDrawer::Dispose();
}

// Expects the caller to hold DrawerLock, as T3DYUV::Dispose does. An image no longer in the list
// is ignored.
void T3DDrawer::ForgetYUVImage(T3DYUV* image) {
  auto it = std::find(mYuvImages.begin(), mYuvImages.end(), image);
  if (it != mYuvImages.end()) mYuvImages.erase(it);
}

// Pairs names and shaders by position, so mShaders must keep the order of DrawerShaderNames. The
// result is null for an unknown name or before Open. Callers pass it straight to PushShader, where
// null means pop, so a name used for drawing has to be in that list.
TShader* T3DDrawer::ShaderByName(const std::string& name) const {
  const std::vector<std::string>& names = DrawerShaderNames();
  for (size_t i = 0; i < names.size() && i < mShaders.size(); ++i)
    if (names[i] == name) return mShaders[i];
  return nullptr;
}

void T3DDrawer::Open(TDrawDevice* device) {
  std::lock_guard lock(DrawerLock());
  mScreen->Open(device);
  // Shaders are made at the first Open only and kept over Close, so opening again on a new device
  // does not add a second set. SetupView follows because it reads the size the screen got from the
  // device.
  if (mShaders.empty())
    for (const std::string& name : DrawerShaderNames()) mShaders.push_back(New<TShader>(mScreen, LoadShaderCode(name), false));
  SetupView();
}

void T3DDrawer::Close() {
  std::lock_guard lock(DrawerLock());
  LogWrite(u"T3DDrawer.Close");
  // Only the device side is given up. Screen, shaders and pools stay, ready for another Open.
  mScreen->RendererLost();
}

bool T3DDrawer::IsReady() { return mScreen->IsReady(); }

// Asked afresh on each call, for the adapter that matches the screen's rectangle, so the answer
// can change while the drawer lives. Without an engine it is 0, which the callers treat as no
// shaders.
int32_t T3DDrawer::GetShaderLevel() {
  T3DEngine* engine = GetEngine();
  if (!engine) return 0;
  return engine->GetShaderLevel(engine->FindAdapter(mScreen->ScreenRect()));
}

// The same two conditions ChooseYUVLayout used when a video image was made, but tested at drawing
// time; DrawYUVImage therefore also checks which planes the image really has.
bool T3DDrawer::UsesShaders() {
  return GetShaderLevel() != 0 && mScreen->Renderer() && mScreen->Renderer()->SupportsL8;
}

void T3DDrawer::SetupView() {
  const int32_t w = mScreen->Width(), h = mScreen->Height();
  OutputRect = TRect{0, 0, w, h};
  // The eye sits over the centre, as far in front of the picture plane as the output is high:
  // (960, 540, -1080) for 1920x1080. AddQuadBounds treats points with Z at or below that depth as
  // behind the viewer.
  Eye = TVec3{w / 2.0f, h / 2.0f, -static_cast<float>(h)};
  if (!mFullTargets) mFullTargets = New<TRenderTargetManager>(true);
  if (!mHalfTargets) mHalfTargets = New<TRenderTargetManager>(true);
  // The full-size pool serves items, layers, masks and slide effects; the half-size one serves the
  // blur passes. PrepareTransitionSlide compares its targets with the pool's size, so a resize
  // here makes kept slides render again.
  mFullTargets->SetSize(w, h);
  mHalfTargets->SetSize(w / 2, h / 2);
  if (!mEffecter) mEffecter = New<TCustomD3DEffecter>(mScreen, mFullTargets);
  // Two empty rectangles count as equal even when their coordinates differ, so the effecter is
  // told only of a real change.
  const bool bothEmpty = IsEmptyRect(mEffecter->OutputRect) && IsEmptyRect(OutputRect);
  if (!bothEmpty && mEffecter->OutputRect != OutputRect) mEffecter->SetOutputRect(OutputRect);
  mEffecter->SetClipRect(GetViewportRect());
}

void T3DDrawer::BeginScene() {
  // The screen takes the device's new size first, so that the view is set up for it.
  mScreen->BeginScene();
  SetupView();
  // Black until Clear paints the output during this frame. DrawTransition passes the colour on as
  // the background of the slides it renders.
  mFrameBackground = 0xFF000000u;
  FrameRect = GetViewportRect();
  // The viewport may have changed since the last frame, so a requested frame size is centred in it
  // again.
  if (FrameSizeSet) SetFrameSize(FrameSize);
}

bool T3DDrawer::EndScene() {
  // Slides of a transition this frame did not draw are let go, their targets back to the pools.
  std::erase_if(mTransitionSlides, [](const TTransitionSlide& t) { return !t.Used; });
  // Reset only after the unused slides are gone; PrepareTransitionSlide sets the mark again in the
  // next frame for the slides still needed.
  for (TTransitionSlide& t : mTransitionSlides) t.Used = false;
  return mScreen->EndScene(Offscreen == 0);
}

// Centres a frame of the given size in the viewport: 1440x1080 in 1920x1080 spans 240 to 1680.
// With an empty viewport the size is only remembered, and BeginScene applies it later. Halves
// round to the even number, so 240.5 becomes 240.
void T3DDrawer::SetFrameSize(const TPoint& size) {
  FrameSizeSet = 1;
  FrameSize = size;
  const TRect v = GetViewportRect();
  if (IsEmptyRect(v)) return;
  const int32_t left = static_cast<int32_t>(std::nearbyint((v.Left + v.Right - size.X) / 2.0));
  const int32_t top = static_cast<int32_t>(std::nearbyint((v.Top + v.Bottom - size.Y) / 2.0));
  FrameRect = TRect{left, top, left + size.X, top + size.Y};
}

void T3DDrawer::ResetRenderStates() {
  if (mScreen->Renderer()) mScreen->Renderer()->ResetRenderStates();
}

// Depth 1 is the output itself. Clears of redirected targets are left out, since their transparent
// black would otherwise become the background of transition slides.
void T3DDrawer::Clear(TArgbColor colour, bool depth) {
  // A clear of the output itself is what the frame's slides are drawn on.
  if (mScreen->GetTargetDepth() <= 1) mFrameBackground = colour | 0xFF000000u;
  mScreen->Clear(colour, depth);
}

void T3DDrawer::ClearRect(TArgbColor colour, const TRect& rect) { mScreen->ClearRect(colour, rect); }

void T3DDrawer::SetViewParams(const TFloatRect& viewRect, const TFloatPoint& viewSize, const TVec3& eye,
                              bool fullViewport) {
  TDeviceDrawer::SetViewParams(viewRect, viewSize, eye, fullViewport);
  // While drawing is redirected, the pass in charge has set a projection for its own target;
  // touching it here would misplace the rest of that pass. The new values are stored all the same,
  // and RestoreProjection picks them up.
  if (mScreen->GetTargetDepth() != 1) return;
  if (fullViewport) mScreen->SetOutputRect(TRect{0, 0, mScreen->Width(), mScreen->Height()}, 0, 1);
  const TFloatRect v = GetViewRect();
  const TFloatPoint size = GetViewSize();
  mScreen->SetProjection(v.Left, v.Top, v.Right - v.Left, v.Bottom - v.Top, size.X, size.Y);
}

// A shader is pushed and made current; null pops and brings back the one below, or none when the
// stack runs empty. Pushes and pops must pair up, also when drawing throws. The stack is kept even
// without a renderer, so pairs stay balanced.
void T3DDrawer::PushShader(TShader* shader) {
  T3DRenderer* renderer = mScreen->Renderer();
  if (shader) {
    mShaderStack.push_back(shader);
  } else if (!mShaderStack.empty()) {
    mShaderStack.pop_back();
    shader = mShaderStack.empty() ? nullptr : mShaderStack.back();
  }
  if (renderer) renderer->SetShader(shader ? shader->DeviceShader() : nullptr);
}

void T3DDrawer::SetConstants(int32_t reg, float x, float y, float z, float w) {
  const float data[4] = {x, y, z, w};
  if (mScreen->Renderer()) mScreen->Renderer()->SetShaderConstants(reg, data, 3, 1, false);
}

// View units per frame pixel: a view 1920 wide shown in a frame 960 wide gives 2. An empty frame
// or view falls back to 1, which also avoids dividing by zero.
float T3DDrawer::GetBlurScale() const {
  if (IsEmptyRect(FrameRect) || ViewSize.X <= 0) return 1;
  return ViewSize.X / float(RectWidth(FrameRect));
}

// Grows Bounds by the output rectangle a quad covers, which tells BlurItem how much of the target
// it has to filter. Outside a pass nobody reads it, so nothing is done. A drawing method that
// skips this call can have its output cut off by the blur.
void T3DDrawer::AddQuadBounds(const TVec3* corners, int32_t count) {
  if (!InPass) return;
  const TFloatRect view = GetViewRect();
  const TFloatPoint size = GetViewSize();
  const float vw = view.Right - view.Left, vh = view.Bottom - view.Top;
  float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
  for (int32_t i = 0; i < count; ++i) {
    const TVec3& c = corners[i];
    float x, y;
    // Only points in front of the eye can be projected; at the eye's own depth the projection
    // would divide by zero.
    if (c.Z > Eye.Z) {
      const TFloatPoint p = ProjectToScreenPlane(c, Eye);
      x = vw > 0 ? p.X * size.X / vw - view.Left : p.X;
      y = vh > 0 ? p.Y * size.Y / vh - view.Top : p.Y;
    } else {
      // Behind the eye: the output edge on its side.
      x = c.X > Eye.X ? float(OutputRect.Right) : float(OutputRect.Left);
      y = c.Y > Eye.Y ? float(OutputRect.Bottom) : float(OutputRect.Top);
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // Converting a float beyond the int range is undefined, so extreme projections are limited
  // first.
  auto clampInt = [](float v) { return static_cast<int32_t>(std::clamp(v, -2.0e9f, 2.0e9f)); };
  // Sides are rounded outwards and cut to the output: a quad from 10.7 to 20.2 covers pixels 10 to
  // 21. Starting from kEmptyBounds, the first quad sets the sides alone.
  Bounds.Left = std::max(0, std::min(Bounds.Left, clampInt(std::trunc(minX))));
  Bounds.Top = std::max(0, std::min(Bounds.Top, clampInt(std::trunc(minY))));
  Bounds.Right = std::min(OutputRect.Right, std::max(Bounds.Right, clampInt(std::ceil(maxX))));
  Bounds.Bottom = std::min(OutputRect.Bottom, std::max(Bounds.Bottom, clampInt(std::ceil(maxY))));
}

// Puts back the projection after a pass, for whatever is the target now. Redirected item drawing
// uses the target's rectangle, otherwise the clip's size counted from zero. The two flags narrow
// this down: needNoTarget ignores a set frame size while a sharpening target exists, and
// needNoInPass rules the target's rectangle out inside a blur or sharpening pass.
void T3DDrawer::RestoreProjection(bool needNoTarget, bool needNoInPass) {
  TRect r;
  const bool frameSized = FrameSizeSet != 0 && (!needNoTarget || CurrentTarget == nullptr);
  // Inside a mask or content pass the clip decides whatever the other conditions say, because
  // DrawMasked sets its targets up from the clip.
  if ((EffecterItem || LayerActive || frameSized) && MaskPassDepth == 0 && ContentPassDepth == 0 &&
      (!needNoInPass || !InPass)) {
    mScreen->GetTargetRect(r);
  } else {
    TRect clip;
    mScreen->GetClipRect(clip);
    r = TRect{0, 0, RectWidth(clip), RectHeight(clip)};
  }
  const TFloatRect view = GetViewRect();
  const TFloatPoint size = GetViewSize();
  mScreen->SetProjection(view.Left + r.Left, view.Top + r.Top, float(RectWidth(r)), float(RectHeight(r)), size.X,
                         size.Y);
}

// --- items, blur and sharpening ----------------------------------------------------------------------

void T3DDrawer::BlurPlan(float f, int32_t& rounds, float& weight) {
  // Splits a blur size into full rounds with doubling step and one last pass with a weight. Size 4
  // gives no round and weight 0.5. Size 28 gives log2(4) = 2, so two rounds at steps 1 and 2 and a
  // last pass at step 4 with weight 1. Size 20 gives 1.51, so two rounds and weight 0.51. Just
  // above 7 there is one round and a weight near 0, which matches weight 1 at exactly 7, so
  // growing blur does not jump.
  rounds = 0;
  if (f > 7) {
    const double h = std::log2(f / 7.0);
    rounds = static_cast<int32_t>(std::floor(h));
    double g = h - rounds;
    if (g > 0)
      ++rounds;
    else
      g += 1;
    weight = static_cast<float>(g);
  } else {
    weight = f > 1 ? (f - 1) / 6 : 0;
  }
}

// A positive blur value blurs and a negative one sharpens. Inside a running pass, children are
// drawn plainly, whatever their own value, because Bounds and the saved view states exist only
// once. A value near zero takes the plain way too.
bool T3DDrawer::DrawItem(TDrawItem* item) {
  const float blur = item->GetBlur();
  if (InPass || (blur < 0.00001f && (blur >= 0 || CurrentTarget != nullptr))) return TDeviceDrawer::DrawItem(item);
  InPass = true;
  const float scale = GetBlurScale();
  if (blur > 0) {
    // Starts the region afresh; the quads drawn in BlurItem's first stage then fill it in.
    Bounds = kEmptyBounds;
    try {
      BlurItem(item, blur / 1000 * scale);
    } catch (...) {
      // Left set, this flag would make later items skip their own blur or sharpening.
      InPass = false;
      throw;
    }
    InPass = false;
    return true;
  }
  // At shader levels other than 2 this and EndRenderToTexture do nothing, so the item is simply
  // drawn without sharpening.
  BeginRenderToTexture();
  bool answer;
  try {
    answer = TDeviceDrawer::DrawItem(item);
    EndRenderToTexture(-blur / 100 * scale);
  } catch (...) {
    InPass = false;
    throw;
  }
  InPass = false;
  return answer;
}

// Where the half-size copy of Bounds sits, centred so that the blur has room to spread on all
// sides. In a target 960 wide, bounds 400 wide become 200 and lie from 380 to 580. It is worked
// out anew from Bounds in each pass, so Bounds must not change between the first and the last of
// them.
TRect T3DDrawer::HalfRegion(TRenderTargetTexture* half) const {
  const int32_t bw = RectWidth(Bounds), bh = RectHeight(Bounds);
  const int32_t x0 = static_cast<int32_t>((half->TextureSize().X - bw / 2.0) / 2);
  const int32_t y0 = static_cast<int32_t>((half->TextureSize().Y - bh / 2.0) / 2);
  return TRect{x0, y0, x0 + bw / 2, y0 + bh / 2};
}

void T3DDrawer::BlurItem(TDrawItem* item, float radius) {
  // Kept so that the last pass can draw on the output with the view it had before. The clip stored
  // next to it is also read by DrawMasked when a masked item is drawn inside the blur.
  mScreen->GetViewState(mBlurView);
  TRect v;
  mScreen->GetClipRect(v);
  mBlurClip = v;
  const int32_t vw = RectWidth(v), vh = RectHeight(v);
  const TFloatRect view = GetViewRect();
  const TFloatPoint size = GetViewSize();

  TRenderTargetTexture* t1 = mFullTargets->Get(mScreen);
  mScreen->SetTargetTexture(t1);
  mScreen->ClearRect(kTransparentBlack, TRect{0, 0, t1->TextureSize().X, t1->TextureSize().Y});
  mScreen->SetOutputRect(TRect{0, 0, vw, vh}, 0, 1);
  // The target starts at the clip's corner, not the output's, so the projection is moved by that
  // corner in view units: with a view 1920 wide over a clip of 960 pixels, a left edge of 100
  // moves it by 200.
  const float sx = vw < 1 ? 1 : size.X / vw, sy = vh < 1 ? 1 : size.Y / vh;
  const float ox = v.Left * sx, oy = v.Top * sy;
  mScreen->SetProjection(view.Left + ox, view.Top + oy, float(vw), float(vh), size.X, size.Y);
  TDeviceDrawer::DrawItem(item);
  // The item reported its bounds in output coordinates, while the passes below need them relative
  // to the target. The original goes back at the end.
  const TRect saved = Bounds;
  OffsetRect(Bounds, -static_cast<int32_t>(std::nearbyint(ox)), -static_cast<int32_t>(std::nearbyint(oy)));
  mScreen->SetTargetTexture(nullptr);

  TRenderTargetTexture* t2 = mHalfTargets->Get(mScreen);
  if (!IsEmptyRect(Bounds)) {
    mScreen->SetTargetTexture(t2);
    mScreen->ClearRect(kTransparentBlack, TRect{0, 0, t2->TextureSize().X, t2->TextureSize().Y});
    const TRect half = HalfRegion(t2);
    // Axes of one half shrink the drawn region into the centre of the small target. Blurring a
    // quarter of the pixels is cheaper, and halving the radius below makes up for the size.
    mScreen->DrawRenderTarget(t1, TVec3{float(half.Left), float(half.Top), 0},
                              TFloatPoint{float(Bounds.Left), float(Bounds.Top)}, TVec3{0.5f, 0, 0}, TVec3{0, 0.5f, 0},
                              TFloatRect{float(Bounds.Left), float(Bounds.Top), float(Bounds.Right), float(Bounds.Bottom)});
    mScreen->SetTargetTexture(nullptr);

    const float f = radius * 0.5f;
    if (f >= 1 || f < 0.00001f) {
      TRenderTargetTexture* t3 = mHalfTargets->Get(mScreen);
      int32_t rounds;
      float weight;
      BlurPlan(f, rounds, weight);
      float step = 1;
      // A round goes from t2 to t3 and back, so t2 holds the result again at its end and the next
      // round can start from it.
      for (int32_t k = 0; k < rounds; ++k, step *= 2) {
        GaussPass(t2, t3, step, false, 1, 0, 0);
        GaussPass(t3, t2, step, true, 1, 0, 0);
      }
      GaussPass(t2, t3, step, false, weight, 0, 0);
      // The last pass draws on what was there before the blur, so the saved view must be in place
      // first. When drawing is nested in another target the state is left alone.
      if (mScreen->GetTargetDepth() <= 1) mScreen->SetViewState(mBlurView);
      GaussPass(t3, nullptr, step, true, weight, float(v.Left), float(v.Top));
      mHalfTargets->Put(t3);
    } else {
      // Below one pixel a blur pass would be too coarse, so the sharp and the half-size picture
      // are mixed, with a share running from 0 to 1 as f goes from 0.00001 to 1.
      const float g = (f - 0.00001f) / 0.99999f;
      if (mScreen->GetTargetDepth() == 1) mScreen->SetViewState(mBlurView);
      GaussMix(t1, t2, g, float(v.Left), float(v.Top));
    }
  } else if (mScreen->GetTargetDepth() <= 1) {
    // With no region to blur, neither branch above put the view back, so it happens here.
    mScreen->SetViewState(mBlurView);
  }
  mHalfTargets->Put(t2);
  mFullTargets->Put(t1);
  RestoreProjection(true, false);
  Bounds = saved;
}

// One direction of the blur. With a target the picture is copied one to one at the same
// coordinates, ready for the next pass; without one it is doubled in size and lands on the output
// at Bounds, moved by x and y.
void T3DDrawer::GaussPass(TRenderTargetTexture* source, TRenderTargetTexture* target, float step, bool vertical,
                          float weight, float x, float y) {
  TVec3 ax{2, 0, 0}, ay{0, 2, 0};
  if (target) {
    mScreen->SetTargetTexture(target);
    mScreen->ClearRect(kTransparentBlack, TRect{0, 0, target->TextureSize().X, target->TextureSize().Y});
    ax = TVec3{1, 0, 0};
    ay = TVec3{0, 1, 0};
  }
  PushShader(ShaderByName(vertical ? "gauss_blur_v7" : "gauss_blur_h7"));
  const float texSize = float(vertical ? source->TextureSize().Y : source->TextureSize().X);
  SetConstants(1, step / texSize);
  // The first three weights taken twice and the centre once add up to 2 x 0.352728 + 0.294544 = 1.
  // What weight takes from the sides goes to the centre, so brightness stays the same, and weight
  // 0 leaves a plain copy.
  SetConstants(0, 0.065722f * weight, 0.108356f * weight, 0.17865f * weight, 0.294544f * weight + 1 - weight);
  const TRect region = HalfRegion(source);
  // Blurred pixels spill over the region's edge, so a margin is drawn along with it, cut to the
  // texture: 28 texels at step 4.
  const float reach = 7 * step;
  const TFloatRect rect{std::max(0.0f, region.Left - reach), std::max(0.0f, region.Top - reach),
                        std::min(float(source->TextureSize().X), region.Right + reach),
                        std::min(float(source->TextureSize().Y), region.Bottom + reach)};
  if (target)
    mScreen->DrawRenderTarget(source, TVec3{0, 0, 0}, TFloatPoint{0, 0}, ax, ay, rect);
  else
    mScreen->DrawRenderTarget(source, TVec3{Bounds.Left + x, Bounds.Top + y, 0},
                              TFloatPoint{float(region.Left), float(region.Top)}, ax, ay, rect);
  PushShader(nullptr);
  if (target) mScreen->SetTargetTexture(nullptr);
}

void T3DDrawer::GaussMix(TRenderTargetTexture* sharp, TRenderTargetTexture* half, float alpha, float x, float y) {
  PushShader(ShaderByName("gauss_mix"));
  SetConstants(0, alpha);
  const TRect region = HalfRegion(half);
  TCustomTexture* const textures[2] = {sharp, half};
  // Both rectangles show the same content, one at full and one at half size, and are laid over the
  // same quad so that the shader can blend them pixel by pixel.
  const TFloatRect rects[2] = {
      TFloatRect{float(Bounds.Left), float(Bounds.Top), float(Bounds.Right), float(Bounds.Bottom)},
      TFloatRect{float(region.Left), float(region.Top), float(region.Right), float(region.Bottom)}};
  mScreen->DrawTexturedQuad(textures, 2, TVec3{x, y, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, rects,
                            kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite);
  PushShader(nullptr);
}

void T3DDrawer::BeginRenderToTexture() {
  // Without shader level 2 CurrentTarget stays null, and that is what tells EndRenderToTexture
  // that there is nothing to finish.
  if (GetShaderLevel() != 2) return;
  mScreen->GetViewState(mSavedView);
  mScreen->GetClipRect(mSavedClip);
  CurrentTarget = mFullTargets->Get(mScreen);
  mScreen->SetTargetTexture(CurrentTarget);
  mScreen->Clear(kTransparentBlack, false);
  mScreen->SetOutputRect(mSavedClip, 0, 1);
  const TFloatRect view = GetViewRect();
  const TFloatPoint size = GetViewSize();
  mScreen->SetProjection(view.Left, view.Top, float(RectWidth(mSavedClip)), float(RectHeight(mSavedClip)), size.X,
                         size.Y);
}

void T3DDrawer::EndRenderToTexture(float sharpen) {
  if (GetShaderLevel() != 2 || !CurrentTarget) return;
  DrawSharpened(sharpen);
  // Cleared only after DrawSharpened, which still draws from this target. From here on a negative
  // blur value can start a new pass.
  mFullTargets->Put(std::exchange(CurrentTarget, nullptr));
}

void T3DDrawer::DrawSharpened(float amount) {
  if (!mScreen->IsReady()) return;
  mScreen->SetTargetTexture(nullptr);
  if (mScreen->GetTargetDepth() <= 1) mScreen->SetViewState(mSavedView);
  PushShader(ShaderByName("unsharp"));
  // The size of one texel, so the shader can reach the neighbouring pixels whatever the target's
  // size.
  SetConstants(0, float(CurrentTarget->RecipWidth()), float(CurrentTarget->RecipHeight()));
  SetConstants(1, 0);
  SetConstants(2, amount / 100);
  const TPoint t = CurrentTarget->TextureSize();
  mScreen->DrawRenderTarget(CurrentTarget, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0},
                            TFloatRect{0, 0, float(t.X), float(t.Y)});
  PushShader(nullptr);
  // The sharpened target is still CurrentTarget here: the frame's projection counts as redirected.
  RestoreProjection(false, false);
  // Nested in another target, the view is put back only after drawing; on the output itself that
  // was done before the draw.
  if (mScreen->GetTargetDepth() > 1) mScreen->SetViewState(mSavedView);
}

// --- layers -------------------------------------------------------------------------------------------

TRenderTargetTexture* T3DDrawer::BeginLayer() {
  // Starts a layer. The target is lent by the pool and stays with the caller, who calls EndLayer
  // to stop drawing into it and then DrawLayer, which shows it and gives it back. While
  // LayerActive is set, RestoreProjection works with the target's rectangle.
  TRenderTargetTexture* target = mFullTargets->Get(mScreen);
  mScreen->SetTargetTexture(target);
  // A target from the pool can still hold an earlier picture, so the whole of it is cleared, not
  // just the part in use.
  mScreen->ClearRect(kTransparentBlack, TRect{0, 0, target->TextureSize().X, target->TextureSize().Y});
  LayerActive = true;
  return target;
}

void T3DDrawer::EndLayer() {
  LayerActive = false;
  mScreen->SetTargetTexture(nullptr);
}

void T3DDrawer::DrawLayer(TRenderTargetTexture* target, uint8_t opacity) {
  // The target goes back to the pool afterwards, so its own opacity is restored for the next user.
  const uint8_t own = target->Opacity;
  target->Opacity = opacity;
  const TPoint t = target->TextureSize();
  mScreen->DrawRenderTarget(target, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0},
                            TFloatRect{0, 0, float(t.X), float(t.Y)});
  target->Opacity = own;
  mFullTargets->Put(target);
}

// --- transitions --------------------------------------------------------------------------------------

void T3DDrawer::DrawTransition(TDrawItem* first, TDrawItem* second, TFilterParams* params) {
  // Without transition settings of the expected type only the first slide is drawn. Otherwise the
  // filter is made once, kept in the settings and moved along by time; its family then decides
  // which slide lies below and which is drawn through the filter.
  auto* transition = dynamic_cast<TSlmFilter*>(params);
  if (!transition) {
    DrawItem(first);
    return;
  }
  // A filter made for another viewport (the output was resized meanwhile) is made again for this one.
  if (transition->Filter && transition->Filter->Viewport != GetViewportRect()) transition->Filter = nullptr;
  if (!transition->Filter) {
    transition->Filter = CreateSlideTransitionFilter(FrameRect, transition->Effect.Get(), first, transition->Duration,
                                                     transition->SmoothLine, FrameSizeSet != 0);
    if (transition->Filter) transition->Filter->Viewport = GetViewportRect();
  }
  TDrawFilter* filter = transition->Filter.Get();
  if (filter) filter->SetTime(static_cast<float>(transition->Time));
  // Without a filter for the slide's family the incoming slide is shown at once.
  if (!filter || !mEffecter || transition->Time < 0 || transition->Time >= filter->Duration) {
    DrawItem(second);
    return;
  }
  if (auto* custom = dynamic_cast<TSlideEffFilter*>(filter)) {
    DrawSlideEffect(first, second, custom);
    return;
  }
  mEffecter->SlideBackground = mFrameBackground;
  const bool secondHalf = filter->Progress() >= 0.5;
  // The flip shows one slide at a time; the swap draws the slide behind first, the other over it.
  const bool flip = dynamic_cast<TOverturnEffect*>(filter) != nullptr;
  const bool swap = dynamic_cast<TTwoSlidesEffect*>(filter) != nullptr;
  if (flip) {
    // Running forwards, the first slide shows up to half time and the second after it; with
    // Reverse set the two change places.
    DrawThroughFilter(secondHalf != (filter->Reverse != 0) ? second : first, filter);
  } else if (swap) {
    // Running forwards, the second slide is behind until half time and the first one afterwards.
    // Reverse turns that round as well.
    TDrawItem* behind = secondHalf != (filter->Reverse != 0) ? first : second;
    DrawThroughFilter(behind, filter);
    DrawThroughFilter(behind == first ? second : first, filter);
  } else if (filter->Reverse) {
    // Reversed, the outgoing slide is the one that moves or fades, so it goes through the filter
    // on top of the complete incoming slide.
    DrawItem(second);
    DrawThroughFilter(first, filter);
  } else if (auto* push = dynamic_cast<TPushFilter*>(filter)) {
    // The outgoing slide is drawn directly and merely moved aside; the shift goes back to zero
    // even when drawing throws, since it applies to whatever is drawn next.
    SetShift(push->GetOutgoingShift(GetViewportRect()));
    try {
      DrawItem(first);
    } catch (...) {
      SetShift(TFloatPoint{0, 0});
      throw;
    }
    SetShift(TFloatPoint{0, 0});
    DrawThroughFilter(second, filter);
  } else {
    DrawItem(first);
    DrawThroughFilter(second, filter);
  }
}

// Called by the effecter once its target is bound. EffecterItem has to be set before that: it is
// the item drawn here, and it also makes RestoreProjection use the target's rectangle.
void T3DDrawer::DrawEffecterItem(TDeviceDrawer* d, TCustomD3DEffecter*, const TRect&) {
  auto* self = static_cast<T3DDrawer*>(d);
  self->RestoreProjection(false, false);
  self->DrawItem(self->EffecterItem);
}

// Renders both slides into targets, or reuses kept ones, then draws a slide made for the effect
// that shows those targets as pictures. On failure the marks, view, shift and target pointers are
// undone before the exception goes on.
void T3DDrawer::DrawSlideEffect(TDrawItem* first, TDrawItem* second, TSlideEffFilter* filter) {
  const double progress = filter->Progress();
  T3DViewState view;
  mScreen->GetViewState(view);
  bool bound = false;
  // Marks, pass and targets are undone also when a slide raises.
  auto undo = [&] {
    EffecterItem = nullptr;
    EffectPass = false;
    first->EffectPart = second->EffectPart = 0;
  };
  try {
    // The mark changes what a slide draws, so it is also part of the slide view that is compared.
    // It must be set before PrepareTransitionSlide runs.
    first->EffectPart = second->EffectPart = filter->TransparentBg;
    EffectPass = true;
    for (TDrawItem* item : {first, second}) {
      TTransitionSlide* slide;
      const bool render = PrepareTransitionSlide(item, true, true, slide);
      (mEffecter->UseTargetB ? mEffecter->TargetB : mEffecter->TargetA) = slide->Target.Get();
      if (render) {
        // Cleared before drawing starts: if the slide throws halfway, its unfinished target is not
        // taken for a complete one in the next frame.
        slide->Rendered = false;
        EffecterItem = item;
        mEffecter->RenderSlideToTarget(DrawEffecterItem, this);
        EffecterItem = nullptr;
        mScreen->SetViewState(view);
        RestoreProjection(false, false);
        TransitionSlideRendered(slide, item, true);
      }
      // Done for reused slides too, so that the second slide lands in the other target.
      mEffecter->ToggleTarget();
    }
    // The marks are meant for the two slides alone and must be off before the effect's own slide
    // is drawn.
    undo();
    filter->SetProgress(static_cast<float>(progress));
    filter->SetTransitionSlides(first, second);
    Clear(0xFF000000u, false);
    filter->BindTargets(mEffecter);
    bound = true;
    const TRect viewport = GetViewportRect();
    // The effect's slide is laid out from the corner of the viewport, so it is moved there for its
    // drawing.
    SetShift(TFloatPoint{static_cast<float>(viewport.Left), static_cast<float>(viewport.Top)});
    DrawItem(filter->EffectSlide.Get());
    SetShift(TFloatPoint{0, 0});
    filter->UnbindTargets();
  } catch (...) {
    undo();
    mScreen->SetViewState(view);
    RestoreProjection(false, false);
    SetShift(TFloatPoint{0, 0});
    if (bound) filter->UnbindTargets();
    mEffecter->TargetA = mEffecter->TargetB = nullptr;
    throw;
  }
  // The targets stay the drawer's.
  mEffecter->TargetA = mEffecter->TargetB = nullptr;
}

// Collects what a kept slide depends on apart from its own content. Anything new that changes how
// a slide is rendered into its target belongs here, or stale pictures will be reused.
T3DDrawer::TSlideView T3DDrawer::CurrentSlideView(TDrawItem* item, bool borders) const {
  TSlideView v;
  v.Output = OutputRect;
  v.Clip = mEffecter->ClipRect;
  v.Frame = FrameRect;
  v.ViewRect = GetViewRect();
  v.ViewSize = GetViewSize();
  v.Shift = Shift;
  v.Background = mEffecter->SlideBackground;
  v.EffectPart = item->EffectPart;
  v.Borders = borders;
  return v;
}

// Finds or creates the kept target for a slide and returns true when it has to be drawn again. An
// item may have two entries, one for slide effects and one for filters, since their targets come
// from different pools. Callers follow a drawing with TransitionSlideRendered, or the slide is
// rendered anew each time.
bool T3DDrawer::PrepareTransitionSlide(TDrawItem* item, bool effect, bool borders, TTransitionSlide*& slide) {
  slide = nullptr;
  for (TTransitionSlide& t : mTransitionSlides)
    if (t.Item == item->Identity() && t.Effect == effect) slide = &t;
  if (!slide) {
    slide = &mTransitionSlides.emplace_back();
    slide->Item = item->Identity();
    slide->Effect = effect;
  }
  // Keeps the entry through the coming EndScene, which drops the slides a frame did not ask for.
  slide->Used = true;
  // Targets are lent by the pools of the output's size and go back once the transition is over: a
  // fresh 1080p target costs thousands of first page touches at the start of every transition.
  TRenderTargetManager* pool = effect ? mFullTargets : mEffecter->OwnPool.Get();
  if (!slide->Target || slide->Target->Size() != pool->Size()) {
    slide->Target = TRef<TRenderTargetTexture>::Adopt(pool->Get(mScreen));
    slide->Rendered = false;
  }
  // The item's own changes first: asking may not wait until after its drawing.
  const bool changed = item->IsChanged();
  // A target whose device texture went (a lost device) or was made again holds no slide.
  return changed || !slide->Rendered || !slide->Target->DeviceTexture() ||
         slide->Target->DeviceTextureCount() != slide->DeviceTextures ||
         !(slide->View == CurrentSlideView(item, borders));
}

void T3DDrawer::TransitionSlideRendered(TTransitionSlide* slide, TDrawItem* item, bool borders) {
  // With no device texture nothing was kept, so the slide counts as not rendered. The texture
  // count is noted to recognise a texture that was made again later and is therefore blank.
  slide->Rendered = slide->Target->DeviceTexture() != nullptr;
  slide->DeviceTextures = slide->Target->DeviceTextureCount();
  slide->View = CurrentSlideView(item, borders);
}

void T3DDrawer::DrawThroughFilter(TDrawItem* item, TDrawFilter* filter) {
  const bool borders = filter->CopyBorders != 0;
  TTransitionSlide* slide;
  const bool render = PrepareTransitionSlide(item, false, borders, slide);
  mEffecter->TargetA = slide->Target.Get();
  // A reused slide is not rendered, so the controller the effecter already holds is used;
  // rendering replaces it by the one RenderSlide returns.
  TEffController* controller = mEffecter->Controller.Get();
  try {
    if (render) {
      slide->Rendered = false;
      T3DViewState view;
      mScreen->GetViewState(view);
      EffecterItem = item;
      try {
        controller = mEffecter->RenderSlide(borders, DrawEffecterItem, this);
      } catch (...) {
        EffecterItem = nullptr;
        mScreen->SetViewState(view);
        RestoreProjection(false, false);
        throw;
      }
      EffecterItem = nullptr;
      mScreen->SetViewState(view);
      RestoreProjection(false, false);
      TransitionSlideRendered(slide, item, borders);
    }
    filter->Draw(controller);
  } catch (...) {
    mEffecter->TargetA = nullptr;
    throw;
  }
  // The target stays the drawer's: the effecter gives back only what it took from its pools.
  mEffecter->TargetA = nullptr;
}

// --- pictures -----------------------------------------------------------------------------------------

TMultiTexture6* T3DDrawer::GetMultiTexture(TImage* image, const TImageDrawParams& params) {
  // The slide loader uploads while the engine thread draws: the store's list changes only here.
  std::lock_guard lock(DrawerLock());
  // Finds the texture for these settings or builds it. The store hangs on the decoded picture, so
  // images sharing one share the textures too. The result carries a reference that the caller must
  // give back, which the callers do by adopting it; null means the mip level is not available as a
  // TSysBitmap.
  TList* tags = image->Store()->GetTags();
  int32_t index;
  TTextureStore2* store;
  if (tags->FindClass<TTextureStore2>(index)) {
    store = static_cast<TTextureStore2*>(tags->GetItem(index));
  } else {
    store = New<TTextureStore2>();
    tags->Add(store);
  }
  const std::u16string key = MultiTextureKey(params);
  TTextureWrapper* wrapper = store->Find(key);
  if (!mTextureManager) mTextureManager = New<TTextureManager6>(mScreen);
  // Textures are made on one drawer's screen; another drawer (or this one after the other went)
  // makes its own in their place rather than drawing with tiles of a screen that is not its own.
  if (wrapper && wrapper->Texture->Manager == mTextureManager) {
    // One reference more for the caller; the wrapper keeps its own.
    wrapper->Texture->AddRef();
    return wrapper->Texture;
  }
  auto* bitmap = dynamic_cast<TSysBitmap*>(
      image->Store()->GetMipLevel(static_cast<int32_t>(params.MipLevel), nullptr, TSysBitmap::Class()));
  if (!bitmap) return nullptr;
  TRef<TMultiTexture6> texture = MakeRef<TMultiTexture6>(mTextureManager);
  texture->SetBitmap(bitmap, false, TRect{0, 0, bitmap->Width(), bitmap->Height()}, params.TileColumns,
                     params.TileRows, params.Premultiplied != 0, params.Tiled != 0);
  if (wrapper) {
    wrapper->Texture->Free();
    // The copy of the reference adds one for the wrapper, while the one detached at the end goes
    // to the caller.
    wrapper->Texture = TRef<TMultiTexture6>(texture).Detach();
  } else {
    store->Items.push_back(New<TTextureWrapper>(TRef<TMultiTexture6>(texture).Detach(), key));
  }
  return texture.Detach();
}

void T3DDrawer::PrepareImage(TImage* image, const TImageDrawParams& params) {
  std::lock_guard lock(DrawerLock());
  TRef<TMultiTexture6> texture = TRef<TMultiTexture6>::Adopt(GetMultiTexture(image, params));
  if (!texture) return;
  // Uploads ahead of the first draw, with the same mipmap setting as DrawImage. The local
  // reference ends here, and the one in the picture's store keeps the texture alive.
  texture->MipMaps = true;
  texture->Preload();
}

void T3DDrawer::ReleaseImage(TImage* image) {
  std::lock_guard lock(DrawerLock());
  // The textures hang in the decoded picture's tag list, where GetMultiTexture put them.
  TList* tags = image->Store()->GetTags();
  // Runs backwards, because deleting an entry moves the later ones down.
  for (int32_t i = tags->Count() - 1; i >= 0; --i)
    if (auto* store = dynamic_cast<TTextureStore2*>(tags->GetItem(i))) {
      tags->Delete(i);
      store->Free();
    }
}

// Draws a picture either from a texture tagged on the image itself or from the cached tiles.
// Source rectangle and origin are given in full-size pixels for both ways, and an empty source
// means the whole picture.
void T3DDrawer::DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                          const TVec3& axisY, const TImageDrawParams& params) {
  const TVec3 at{position.X + Shift.X, position.Y + Shift.Y, position.Z};
  TCustomTexture* ready = nullptr;
  int32_t index;
  if (image->GetTags()->FindClass<TCustomTexture>(index))
    ready = static_cast<TCustomTexture*>(image->GetTags()->GetItem(index));
  const bool grading = params.GradeMode == 1 || params.GradeMode == 2;
  TRef<TMultiTexture6> texture;
  TVec3 ax = axisX, ay = axisY;
  TFloatPoint o = origin;
  TFloatRect source = params.SourceRect;
  if (!ready) {
    // A smaller mip level needs smaller coordinates and longer axes: at level 2 the factor is 4,
    // so origin and source are divided by 4 and the axes multiplied by it, which leaves the
    // picture in the same place. The limit of 30 keeps the shift within 32 bits.
    const float k = float(1u << std::min(params.MipLevel, 30u));
    o = TFloatPoint{origin.X / k, origin.Y / k};
    ax = Times(axisX, k);
    ay = Times(axisY, k);
    texture = TRef<TMultiTexture6>::Adopt(GetMultiTexture(image, params));
    if (!texture) return;
    // The cached texture is shared by draws with the same key, so these settings are written again
    // each time and none may be left over from the last draw.
    texture->Tinted = params.Tinted != 0 || params.GradeMode != 0;
    texture->Tint = params.TintColor;
    // Rounded to the nearest step, unlike WithOpacity: 25 percent gives 64 here and 63 there.
    texture->Opacity = static_cast<uint8_t>(std::clamp(std::nearbyint(params.Opacity * 2.55f), 0.0f, 255.0f));
    texture->PointSampling = params.Smoothing == 0;
    texture->MipMaps = true;
    texture->LodBias = params.LodBias;
    texture->Antialiased = params.Antialiased != 0;
    source = IsFloatRectEmpty(params.SourceRect)
                 ? texture->SourceRectF()
                 : TFloatRect{source.Left / k, source.Top / k, source.Right / k, source.Bottom / k};
  } else if (IsFloatRectEmpty(source)) {
    source = TFloatRect{0, 0, float(image->Width()), float(image->Height())};
  }
  const TVec3 corners[4] = {OnPicture(at, o, ax, ay, source.Left, source.Top),
                            OnPicture(at, o, ax, ay, source.Right, source.Top),
                            OnPicture(at, o, ax, ay, source.Left, source.Bottom),
                            OnPicture(at, o, ax, ay, source.Right, source.Bottom)};
  AddQuadBounds(corners, 4);
  T3DRenderer* renderer = mScreen->Renderer();
  if (grading) {
    PushShader(ShaderByName(params.GradeMode == 1 ? "color_grading" : "color_grade_linear"));
    if (renderer) {
      renderer->SetTexture(1, GradeTexture(params.GradeTable1));
      renderer->SetTexture(2, GradeTexture(params.GradeTable2));
    }
    SetConstants(0, params.GradeMix);
  }
  try {
    if (ready) {
      const uint32_t colour = WithOpacity(params.Opacity);
      ready->PointFilter = params.Smoothing == 0;
      const TFloatRect texels = PictureToTexels(ready, source, float(ready->Size().Y));
      // The origin moves down with the texel rectangle, so the distance between them, and with it
      // the place on the screen, stays the same.
      const TFloatPoint to{o.X, o.Y + texels.Top - source.Top};
      TCustomTexture* const textures[1] = {ready};
      if (params.Antialiased) {
        TEdgeGrid grid;
        mScreen->BuildEdgeGrid(at, to, ax, ay, texels, 15, grid);
        mScreen->DrawGrid(textures, 1, grid, colour, colour, colour, colour, 15);
      } else {
        mScreen->DrawTexturedQuad(textures, 1, at, to, ax, ay, {&texels, 1}, colour, colour, colour, colour);
      }
    } else {
      texture->Draw(at, o, ax, ay, source);
    }
  } catch (...) {
    // Keeps the shader stack balanced when drawing fails; otherwise the grading shader would stay
    // on for later items.
    if (grading) PushShader(nullptr);
    throw;
  }
  if (grading) {
    PushShader(nullptr);
    if (renderer) {
      // The renderer should not keep pointing at grading tables that belong to others once the
      // draw is over.
      renderer->SetTexture(1, nullptr);
      renderer->SetTexture(2, nullptr);
    }
  }
}

// --- boxes, borders, rectangles --------------------------------------------------------------------

void T3DDrawer::DrawBox(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                        const TBoxDrawParams& params) {
  // FillKind picks a row of the table of nine fills below, so 8 is the last valid value.
  SLM_ASSERT(params.FillKind <= 8, "DrawManager3D2: no such box fill");
  // An invisible box also adds nothing to Bounds, so it cannot enlarge a blur region.
  if (params.Opacity <= 0) return;
  const TVec3 p1 = Minus(Minus(TVec3{position.X + Shift.X, position.Y + Shift.Y, position.Z}, Times(axisX, origin.X)),
                         Times(axisY, origin.Y));
  const TVec3 w = Times(axisX, params.Width), h = Times(axisY, params.Height);
  const TVec3 corners[4] = {p1, Plus(p1, w), Plus(p1, h), Plus(Plus(p1, w), h)};
  AddQuadBounds(corners, 4);
  const uint32_t a = ScaleColorAlpha(params.Color1, params.Opacity), b = ScaleColorAlpha(params.Color2, params.Opacity);
  const uint32_t m = AverageColor32(a, b);
  // Colours per corner in the order top left, top right, bottom left, bottom right, as the axes
  // run. The first four kinds are diagonal, with the average in the other two corners; then come
  // vertical and horizontal gradients in both directions, and the last is one solid colour.
  const uint32_t fills[9][4] = {{a, m, m, b}, {m, a, b, m}, {b, m, m, a}, {m, b, a, m}, {b, b, a, a},
                                {a, a, b, b}, {a, b, a, b}, {b, a, b, a}, {a, a, a, a}};
  const uint32_t* c = fills[params.FillKind];
  const uint8_t flags = (params.AntialiasLeft ? kEdgeLeft : 0) | (params.AntialiasTop ? kEdgeTop : 0) |
                        (params.AntialiasRight ? kEdgeRight : 0) | (params.AntialiasBottom ? kEdgeBottom : 0);
  if (flags != 0) {
    if (!mBoxAntialiaser) mBoxAntialiaser = New<TBoxAntialiaser>(mScreen);
    mBoxAntialiaser->Draw(p1, w, h, c[0], c[1], c[2], c[3], flags);
  } else {
    mScreen->DrawQuad(corners[0], corners[1], corners[2], corners[3], c[0], c[1], c[2], c[3]);
  }
}

void T3DDrawer::DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin, const TFloatPoint& borderWidths,
                           const TFloatPoint& size, TArgbColor colour, float opacity, bool antialias) {
  const float bx = borderWidths.X, by = borderWidths.Y;
  // Both widths must be positive or nothing is drawn; written this way round, the test also turns
  // away NaN.
  if (!(bx > 0 && by > 0)) return;
  struct Bar {
    float Width, Height, OriginX, OriginY;
    bool Left, Top, Right, Bottom;
  };
  // The side bars take the full height and the other two fit between them, so no corner is painted
  // twice and a translucent colour stays even. At 100x60 with widths of 5, the sides are 5x60 at x
  // 0 and 95, the others 90x5 from x 5. Only edges on the outside of the frame are smoothed.
  const Bar bars[4] = {
      {bx, size.Y, origin.X, origin.Y, true, true, false, true},
      {bx, size.Y, origin.X - size.X + bx, origin.Y, false, true, true, true},
      {size.X - 2 * bx, by, origin.X - bx, origin.Y, false, true, false, false},
      {size.X - 2 * bx, by, origin.X - bx, origin.Y - size.Y + by, false, false, false, true},
  };
  for (const Bar& bar : bars) {
    TBoxDrawParams p;
    p.Color1 = colour;
    p.Opacity = opacity;
    p.Width = bar.Width;
    p.Height = bar.Height;
    p.AntialiasLeft = antialias && bar.Left;
    p.AntialiasTop = antialias && bar.Top;
    p.AntialiasRight = antialias && bar.Right;
    p.AntialiasBottom = antialias && bar.Bottom;
    DrawBox(placement.Origin, TFloatPoint{bar.OriginX, bar.OriginY}, placement.Axis1, placement.Axis2, p);
  }
}

void T3DDrawer::FillRect(const TFloatPoint& corner, const TFloatPoint& opposite, TArgbColor colour) {
  const float l = corner.X + Shift.X, t = corner.Y + Shift.Y, r = opposite.X + Shift.X, b = opposite.Y + Shift.Y;
  mScreen->DrawQuad(TVec3{l, t, 0}, TVec3{r, t, 0}, TVec3{l, b, 0}, TVec3{r, b, 0}, colour, colour, colour, colour);
}

// --- masks --------------------------------------------------------------------------------------------

void T3DDrawer::DrawMasked(TDrawItem* mask, TDrawItem* content, TImage* pattern, double opacity) {
  // Draws content visible only through a mask: the content goes into one target, over the tiled
  // pattern if there is one, the mask into a second one over black, and a shader joins them on the
  // way to the output. This cannot be done without shaders, so nothing is drawn then.
  if (GetShaderLevel() == 0) return;
  T3DViewState state;
  mScreen->GetViewState(state);
  TRect v;
  mScreen->GetClipRect(v);
  const TFloatRect view = GetViewRect();
  const TFloatPoint size = GetViewSize();
  const int32_t vw = RectWidth(v), vh = RectHeight(v);

  TRenderTargetTexture* tc = mFullTargets->Get(mScreen);
  mScreen->SetTargetTexture(tc);
  mScreen->Clear(kTransparentBlack, false);
  if (pattern && pattern->Width() > 0 && pattern->Height() > 0) {
    const int32_t w = pattern->Width(), h = pattern->Height();
    const TImageDrawParams plain;
    // Enough tiles to cover the target, with one to spare in some cases: 2048 pixels and tiles of
    // 500 give 2047 / 500 + 1 = 5, so tiles 0 to 5.
    for (int32_t i = 0; i <= (tc->TextureSize().X - 1) / w + 1; ++i)
      for (int32_t j = 0; j <= (tc->TextureSize().Y - 1) / h + 1; ++j)
        DrawImage(pattern, TVec3{float(i * w), float(j * h), 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, plain);
  }
  float offX = 0, offY = 0;
  if (InPass && !CurrentTarget) {
    // BlurItem moves its projection by the clip's corner in view units. The targets here need the
    // same move, or content and mask would not line up with the rest of the blurred item.
    offX = mBlurClip.Left * (vw < 1 ? 1 : size.X / vw);
    offY = mBlurClip.Top * (vh < 1 ? 1 : size.Y / vh);
  }
  auto redirect = [&] {
    mScreen->SetOutputRect(v, 0, 1);
    mScreen->SetProjection(view.Left + offX, view.Top + offY, float(vw), float(vh), size.X, size.Y);
  };
  redirect();
  // A counter, not a flag, because the content may hold masked items of its own. While it is above
  // zero, RestoreProjection uses the clip's size for nested passes.
  ++ContentPassDepth;
  try {
    DrawItem(content);
  } catch (...) {
    --ContentPassDepth;
    throw;
  }
  --ContentPassDepth;
  mScreen->SetTargetTexture(nullptr);

  TRenderTargetTexture* tm = mFullTargets->Get(mScreen);
  mScreen->SetTargetTexture(tm);
  mScreen->Clear(kOpaqueBlack, true);
  // Set again because the target has changed since the content was drawn. Mask and content must
  // share one projection to match pixel by pixel.
  redirect();
  ++MaskPassDepth;
  try {
    DrawItem(mask);
  } catch (...) {
    --MaskPassDepth;
    throw;
  }
  --MaskPassDepth;
  mScreen->SetTargetTexture(nullptr);

  T3DRenderer* renderer = mScreen->Renderer();
  if (renderer) renderer->SetBlendMode(k3DBlendSeparateAlpha);
  PushShader(ShaderByName("premul3"));
  const uint32_t colour = (uint32_t(std::clamp(std::nearbyint(opacity * 2.55), 0.0, 255.0)) << 24) | 0xFFFFFFu;
  if (mScreen->GetTargetDepth() <= 1) mScreen->SetViewState(state);
  TCustomTexture* const textures[2] = {tm, tc};
  // Both targets come from the same pool and are drawn whole over one quad, so a mask pixel meets
  // the content pixel at the same place.
  const TFloatRect rects[2] = {TFloatRect{0, 0, float(tm->TextureSize().X), float(tm->TextureSize().Y)},
                               TFloatRect{0, 0, float(tc->TextureSize().X), float(tc->TextureSize().Y)}};
  mScreen->DrawTexturedQuad(textures, 2, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, rects,
                            colour, colour, colour, colour);
  PushShader(nullptr);
  if (renderer) renderer->SetBlendMode(k3DBlendNormal);
  mFullTargets->Put(tm);
  RestoreProjection(true, true);
  if (mScreen->GetTargetDepth() > 1) mScreen->SetViewState(state);
  mFullTargets->Put(tc);
}

// --- capture ------------------------------------------------------------------------------------------

bool T3DDrawer::CaptureToBitmap(TBitmap* bitmap) {
  // Without Offscreen there is nothing to copy: the call reports success and leaves the bitmap
  // untouched. False means there was no renderer, no back buffer or no bitmap of the required
  // type.
  if (!Offscreen) return true;
  T3DRenderer* renderer = mScreen->Renderer();
  auto* target = dynamic_cast<TSysBitmap*>(bitmap);
  T3DSurface* back = nullptr;
  if (!renderer || !target || !renderer->GetBackBuffer(back) || !back) return false;
  return back->CopyToBitmap(target);
}

// --- video --------------------------------------------------------------------------------------------

TCustomColorGradeTexture* T3DDrawer::PlainVideoTable() {
  // Made when the first ungraded video frame is drawn and kept until Dispose, so later frames do
  // not fill the cube again.
  if (!mVideoTable) {
    mVideoTable = New<TCustomColorGradeTexture>(mScreen, kColorGradeCube);
    TSysBitmap* cube = CreateSysBitmap(kCubeSize, kCubeSize * kCubeSize, FormatA8R8G8B8);
    FillYuvLutRGBA(cube);
    mVideoTable->SetSource(cube, true);
  }
  return mVideoTable;
}

TYUVImage* T3DDrawer::CreateYUVImage(int32_t width, int32_t height, bool rgba) {
  // The layout follows the adapter and renderer of this moment and stays with the image.
  const TYUVLayout layout = ChooseYUVLayout(GetShaderLevel(), mScreen->Renderer() && mScreen->Renderer()->SupportsL8,
                                            rgba);
  TRef<T3DYUV> image = MakeRef<T3DYUV>(mScreen, width, height, layout);
  std::lock_guard lock(DrawerLock());
  image->Drawer = this;
  // The list holds a plain pointer, not a reference, so it does not keep the image alive; the
  // image takes itself out in its Dispose. The caller receives the only reference made here.
  mYuvImages.push_back(image.Get());
  return image.Detach();
}

void T3DDrawer::DrawVideoPlanes(std::span<TCustomTexture* const> textures, std::span<const TFloatRect> rects,
                                bool grid, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                                const TVec3& axisY, uint32_t colour) {
  const int32_t n = static_cast<int32_t>(textures.size());
  if (grid) {
    TEdgeGrid g;
    // The smoothed grid is shaped by the first rectangle alone, which for video is the luma plane
    // or the single one.
    mScreen->BuildEdgeGrid(position, origin, axisX, axisY, rects[0], 15, g);
    mScreen->DrawGrid(textures, n, g, colour, colour, colour, colour, 15);
  } else {
    mScreen->DrawTexturedQuad(textures, n, position, origin, axisX, axisY, rects, colour, colour, colour, colour);
  }
}

void T3DDrawer::DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                             const TVec3& axisY, const TVideoDrawParams& params) {
  auto* yuv = dynamic_cast<T3DYUV*>(image);
  SLM_ASSERT(yuv != nullptr, "DrawManager3D2: not a video image of this drawer");
  SLM_ASSERT(!IsFloatRectEmpty(params.SourceRect), "DrawManager3D2: empty video source rectangle");
  SLM_ASSERT(params.Deinterlace <= 2, "DrawManager3D2: no such deinterlace mode");
  const TFloatRect& s = params.SourceRect;
  // Chroma planes are half size, so a source 1920 wide reads 960 chroma columns.
  const TFloatRect chroma{s.Left * 0.5f, s.Top * 0.5f, s.Right * 0.5f, s.Bottom * 0.5f};
  const uint32_t colour = WithOpacity(params.Opacity);
  const TVec3 at{position.X + Shift.X, position.Y + Shift.Y, position.Z};
  const TVec3 corners[4] = {OnPicture(at, origin, axisX, axisY, s.Left, s.Top),
                            OnPicture(at, origin, axisX, axisY, s.Right, s.Top),
                            OnPicture(at, origin, axisX, axisY, s.Left, s.Bottom),
                            OnPicture(at, origin, axisX, axisY, s.Right, s.Bottom)};
  AddQuadBounds(corners, 4);
  const bool grid = params.Antialiased != 0;
  T3DRenderer* renderer = mScreen->Renderer();
  // Held through the drawing, so a writer cannot lock a plane and the textures cannot be released
  // halfway.
  TImageLock monitor(yuv);
  if (UsesShaders() && !yuv->RGBAMode() && yuv->YTexture) {
    const char* name = params.ChromaKey ? (params.Deinterlace ? "color_grade_chroma_deinter" : "color_grade_chromakey")
                                        : (params.Deinterlace ? "color_grade_deinter" : "color_grade_video");
    // The planes are locked at their padded size, so the frame's first line sits that far above the
    // bottom of the texture.
    const float lumaHeight = float(yuv->PaddedHeight), chromaHeight = float(yuv->PaddedHeight / 2);
    const TFloatRect yRect = PictureToTexels(yuv->YTexture.Get(), s, lumaHeight);
    const TFloatRect cRect = PictureToTexels(yuv->UTexture.Get(), chroma, chromaHeight);
    // The texel row where the frame's first line lies: 2048 - 1088 = 960, an even row.
    // FieldOffsets needs it to pick the right field.
    const int32_t parity = yuv->YTexture->TextureSize().Y - yuv->PaddedHeight;
    PushShader(ShaderByName(name));
    if (params.ChromaKey) {
      // The inverse is worked out once for the shader, and a threshold of zero yields 0 instead of
      // a division by zero.
      SetConstants(3, params.KeyThreshold, params.KeyThreshold > 0 ? 1 / params.KeyThreshold : 0);
      SetConstants(4, params.KeyU, params.KeyV);
    }
    const float th = float(yuv->YTexture->TextureSize().Y);
    SetConstants(0, params.GradeMix);
    SetConstants(1, th, 1 / th);
    const TFloatPoint offsets = params.Deinterlace ? FieldOffsets(params.Deinterlace, parity) : TFloatPoint{0, 0};
    SetConstants(2, offsets.X, offsets.Y);
    if (renderer) {
      // Frames given no tables are still turned into RGB: by the BT.601 cube of the drawer.
      TCustomColorGradeTexture* first = params.GradeTable1 ? params.GradeTable1 : PlainVideoTable();
      renderer->SetTexture(3, GradeTexture(first));
      // A missing second table repeats the first, so GradeMix blends two equal colours and has no
      // effect.
      renderer->SetTexture(4, GradeTexture(params.GradeTable2 ? params.GradeTable2 : first));
    }
    TCustomTexture* const planes[3] = {yuv->YTexture.Get(), yuv->UTexture.Get(), yuv->VTexture.Get()};
    const TFloatRect rects[3] = {yRect, cRect, cRect};
    const TFloatPoint o{origin.X, origin.Y + yRect.Top - s.Top};
    DrawVideoPlanes(planes, rects, grid, at, o, axisX, axisY, colour);
    PushShader(nullptr);
    if (renderer) {
      renderer->SetTexture(3, nullptr);
      renderer->SetTexture(4, nullptr);
    }
    return;
  }
  TCustomTexture* plane = yuv->RGBAMode() ? static_cast<TCustomTexture*>(yuv->RgbaTexture.Get())
                                          : static_cast<TCustomTexture*>(yuv->GrayTexture.Get());
  // Reached with null when the textures were released, or when an image made with three planes is
  // drawn while shaders are not available; nothing is drawn then.
  if (!plane) return;
  const TFloatRect rect = PictureToTexels(plane, s, float(yuv->PaddedHeight));
  const TFloatPoint o{origin.X, origin.Y + rect.Top - s.Top};
  TCustomTexture* const textures[1] = {plane};
  const bool grading = yuv->RGBAMode() && UsesShaders() && (params.RgbGradeMode == 1 || params.RgbGradeMode == 2);
  if (grading) {
    PushShader(ShaderByName(params.RgbGradeMode == 1 ? "color_grading" : "color_grade_linear"));
    if (renderer) {
      renderer->SetTexture(1, GradeTexture(params.GradeTable1));
      renderer->SetTexture(2, GradeTexture(params.GradeTable2));
    }
    SetConstants(0, params.GradeMix);
  }
  // Edge smoothing is used for RGBA frames only; a grey frame is drawn as a plain quad even when
  // smoothing was asked for.
  DrawVideoPlanes(textures, {&rect, 1}, grid && yuv->RGBAMode(), at, o, axisX, axisY, colour);
  if (grading) {
    PushShader(nullptr);
    if (renderer) {
      renderer->SetTexture(1, nullptr);
      renderer->SetTexture(2, nullptr);
    }
  }
}

}  // namespace slm
