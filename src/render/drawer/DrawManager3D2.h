// The 3D drawer: the implementation of the abstract drawer on a screen, with its shaders, pools of
// render targets, tiled picture textures, box antialiaser and video images, and its own effects
// (blurring and sharpening an item, masked drawing, layers). Pictures keep their textures with
// the decoded picture, keyed by the draw settings that change the texture's content; video frames
// have planes that are device textures written by a frame source and turned into RGB by the
// drawer's shaders.
//
// A video image has one of three layouts: YUV (planes 0 to 2, 8-bit luminance textures, the chroma
// planes a quarter of the luminance plane), gray (plane 3, one 16-bit 5-6-5 texture) or RGBA
// (plane 4, one 32-bit texture). The writer locks planes on its own thread inside the image's
// monitor while the drawer draws on another.
#pragma once
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <span>

#include "media/video/kvVideoSource.h"
#include "render/device/Dev3DApp2.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm {

class T3DYUV;
class T3DDrawer;
class TBoxAntialiaser;
class TCustomD3DEffecter;
class TDrawFilter;
class TMultiTexture6;
class TRenderTargetManager;
class TRenderTargetTexture;
class TTextureManager6;

// The drawer lock: opening, closing, picture uploads and releases of every drawer of the process,
// so that the slide loader can upload while the engine thread draws. Re-entrant.
std::recursive_mutex& DrawerLock();

// A picture's textures under their cache key.
class TTextureWrapper : public TRefObject {
 public:
  TTextureWrapper(TMultiTexture6* texture, std::u16string key);  // takes the texture over
  void Dispose() override;
  TMultiTexture6* Texture;
  std::u16string Key;

 protected:
  ~TTextureWrapper() override = default;
};

// The textures of one decoded picture, kept in its tag list and shared by every image of it.
class TTextureStore2 : public TRefObject {
 public:
  void Dispose() override;
  // Case-sensitive; nil when missing.
  TTextureWrapper* Find(const std::u16string& key) const;
  std::vector<TTextureWrapper*> Items;  // held

 protected:
  ~TTextureStore2() override = default;
};

// "MultiTexID: " MipLevel:TileColumns:TileRows:Premultiplied:Tiled; the settings that change a
// picture's texture content (opacity, tint, source rectangle and grading are per draw).
std::u16string MultiTextureKey(const TImageDrawParams& params);

// The size a video plane is locked and kept filled at: min(n + 8, next power of two), so that
// filtering at the right and bottom edges reads copies of the edge pixels.
int32_t PaddedPlaneSize(int32_t n);

enum class TYUVLayout { Yuv, Rgba, Gray };
// YUV with pixel shaders and 8-bit luminance textures unless RGBA is asked; RGBA when asked;
// otherwise gray.
TYUVLayout ChooseYUVLayout(int32_t shaderLevel, bool supportsL8, bool rgba);

// A plane texture: written only through locks, so painting and uploading do nothing; losing the
// device texture marks the owner's content lost, so the frame source delivers the frame again.
class TPlaneTexture : public TCustomTexture {
 public:
  TPlaneTexture(T3DScreen* screen, T3DYUV* owner, uint8_t kind, const TPoint& size);
  void PaintLevel(TSysBitmap*) override {}
  void Upload() override {}
  void Release() override;

 protected:
  ~TPlaneTexture() override = default;

 private:
  T3DYUV* mOwner;
};

// 8-bit luminance (kind 3).
class TVideoTexture : public TPlaneTexture {
 public:
  TVideoTexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 3, size) {}
};
// 16-bit 5-6-5 (kind 4).
class TGrayScaleTexture : public TPlaneTexture {
 public:
  TGrayScaleTexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 4, size) {}
};
// 32-bit ARGB (kind 0).
class TRGBATexture : public TPlaneTexture {
 public:
  TRGBATexture(T3DScreen* screen, T3DYUV* owner, const TPoint& size) : TPlaneTexture(screen, owner, 0, size) {}
};

class T3DYUV : public TYUVImage {
 public:
  // Makes the planes of the layout on the screen at once (their device textures when the screen
  // is ready).
  T3DYUV(T3DScreen* screen, int32_t width, int32_t height, TYUVLayout layout);
  // A plane still locked is an assertion failure; then the textures go.
  void Dispose() override;

  // The plane's padded area locked, or nil when the plane is not one of this layout or its device
  // texture cannot be made now. Another plane number than 0..4 is an assertion failure.
  TSysBitmap* LockPlane(int32_t plane) override;
  // Copies the edge pixels into the padding and gives the plane back. False when the device
  // texture went meanwhile (the bitmap is dropped, the lock still ends). No plane locked is an
  // assertion failure.
  bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) override;
  // Preloads every plane texture.
  void Commit() override;
  // Waits until no plane is locked, then frees the plane textures.
  void ReleaseTextures();
  // Fills the padding of a locked luminance or chroma plane: each valid row repeats its last valid
  // pixel, each row below repeats the last valid row;
  // planes 3 and 4 stay as written, a plane above 4 is an assertion failure.
  void ExtendPlaneEdges(int32_t plane, TSysBitmap* bitmap) const;

  TCustomTexture* PlaneTexture(int32_t plane) const;

  // The drawer that made it (nil once its textures went); it lists the image until then.
  T3DDrawer* Drawer = nullptr;
  TRef<TVideoTexture> YTexture, UTexture, VTexture;
  TRef<TRGBATexture> RgbaTexture;
  TRef<TGrayScaleTexture> GrayTexture;
  int32_t LockCount = 0;
  int32_t PaddedWidth = 0;
  int32_t PaddedHeight = 0;

 protected:
  ~T3DYUV() override = default;
};

// Fills the slide objects' colour-grade table hooks with tables of the 3D drawer's screen.
void InstallDrawerGradeHooks();

// The vertical offsets the deinterlacing shaders get for a mode (1 keeps the even frame lines, 2 the
// odd ones) when the frame's first line lies on the texel row of the given parity.
TFloatPoint FieldOffsets(uint8_t deinterlace, int32_t firstRowParity);

class TSlideEffFilter;

class T3DDrawer : public TDeviceDrawer {
 public:
  // A screen of its own; no device until Open.
  T3DDrawer();
  void Dispose() override;

  void BeginScene() override;
  bool EndScene() override;
  bool IsReady() override;
  bool IsEffectPass() override { return EffectPass; }
  void Open(TDrawDevice* device) override;
  void Close() override;
  // Makes and fills the picture's textures now (mip-mapped).
  void PrepareImage(TImage* image, const TImageDrawParams& params) override;
  // Frees the textures of the picture (every image of it makes them again when next drawn).
  void ReleaseImage(TImage* image) override;
  void SetFrameSize(const TPoint& size) override;
  void ResetRenderStates() override;
  void Clear(TArgbColor colour, bool depth) override;
  void ClearRect(TArgbColor colour, const TRect& rect) override;
  // Blurred and sharpened items go through their passes; others as in the base.
  bool DrawItem(TDrawItem* item) override;
  // A slide's transition: the filter of its family is made on the first frame and kept by the
  // transition; while it runs the plain slide is drawn and the other one through the filter. Without
  // a filter, or outside the transition's time, only the incoming slide; for parameters of another
  // kind, the outgoing one.
  void DrawTransition(TDrawItem* first, TDrawItem* second, TFilterParams* params) override;
  void DrawImage(TImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                 const TVec3& axisY, const TImageDrawParams& params) override;
  // A fill kind above 8 is an assertion failure.
  void DrawBox(const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
               const TBoxDrawParams& params) override;
  void DrawBorder(const TAffineFrame3D& placement, const TFloatPoint& origin, const TFloatPoint& borderWidths,
                  const TFloatPoint& size, TArgbColor colour, float opacity, bool antialias) override;
  // A T3DYUV listed with the drawer; the caller holds it.
  TYUVImage* CreateYUVImage(int32_t width, int32_t height, bool rgba) override;
  // Another image class, an empty source rectangle or a deinterlace mode above 2 is an assertion
  // failure.
  void DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                    const TVec3& axisY, const TVideoDrawParams& params) override;
  void FillRect(const TFloatPoint& corner, const TFloatPoint& opposite, TArgbColor colour) override;
  void DrawMasked(TDrawItem* mask, TDrawItem* content, TImage* pattern, double opacity) override;
  void BeginRenderToTexture() override;
  void EndRenderToTexture(float sharpen) override;
  // Off screen: the rendered frame into the bitmap (a TSysBitmap); on screen: true, untouched.
  bool CaptureToBitmap(TBitmap* bitmap) override;
  void SetViewParams(const TFloatRect& viewRect, const TFloatPoint& viewSize, const TVec3& eye,
                     bool fullViewport) override;

  // A cleared target of the output size, current until EndLayer; DrawLayer draws it and gives it
  // back.
  TRenderTargetTexture* BeginLayer() override;
  void EndLayer() override;
  void DrawLayer(TRenderTargetTexture* target, uint8_t opacity) override;
  // 0 no pixel shaders, 1 shaders but no render-to-texture effects, 2 everything.
  int32_t GetShaderLevel();
  // The picture's cached textures for the settings, made when missing; the caller holds them.
  TMultiTexture6* GetMultiTexture(TImage* image, const TImageDrawParams& params);
  // ViewSize width / FrameRect width; 1 when either is not usable.
  float GetBlurScale() const;
  // The blur of a radius in half-size pixels: rounds of doubling steps and the last weight.
  static void BlurPlan(float f, int32_t& rounds, float& weight);
  // The image leaves the list (its own Dispose).
  void ForgetYUVImage(T3DYUV* image);

  T3DScreen* Screen() const { return mScreen; }
  // Made by the first SetupView.
  TCustomD3DEffecter* Effecter() const { return mEffecter; }
  TShader* ShaderByName(const std::string& name) const;
  const std::vector<T3DYUV*>& YuvImages() const { return mYuvImages; }

  TPoint FrameSize;
  TRenderTargetTexture* CurrentTarget = nullptr;
  TDrawItem* EffecterItem = nullptr;
  bool InPass = false;
  int32_t MaskPassDepth = 0;
  int32_t ContentPassDepth = 0;
  bool EffectPass = false;
  bool LayerActive = false;
  TRect Bounds;

 protected:
  ~T3DDrawer() override = default;

 private:
  void SetupView();
  void PushShader(TShader* shader);
  void SetConstants(int32_t reg, float x, float y = 0, float z = 0, float w = 0);
  void AddQuadBounds(const TVec3* corners, int32_t count);
  // Draws the item through the filter from a target of its own, rendered again only when the item
  // or the view changed since the last frame.
  void DrawThroughFilter(TDrawItem* item, TDrawFilter* filter);
  // The effecter's callback: the frame's view onto the target, then EffecterItem.
  static void DrawEffecterItem(TDeviceDrawer* drawer, TCustomD3DEffecter* effecter, const TRect& rect);
  // Both slides into the effecter's two targets, then the effect slide over the cleared output.
  void DrawSlideEffect(TDrawItem* first, TDrawItem* second, TSlideEffFilter* filter);
  void RestoreProjection(bool needNoTarget, bool needNoInPass);
  void BlurItem(TDrawItem* item, float radius);
  void GaussPass(TRenderTargetTexture* source, TRenderTargetTexture* target, float step, bool vertical, float weight,
                 float x, float y);
  void GaussMix(TRenderTargetTexture* sharp, TRenderTargetTexture* half, float alpha, float x, float y);
  void DrawSharpened(float amount);
  TRect HalfRegion(TRenderTargetTexture* half) const;
  bool UsesShaders();
  // The unconverted BT.601 video cube, made on first use.
  TCustomColorGradeTexture* PlainVideoTable();
  void DrawVideoPlanes(std::span<TCustomTexture* const> textures, std::span<const TFloatRect> rects, bool grid,
                       const TVec3& position, const TFloatPoint& origin, const TVec3& axisX, const TVec3& axisY,
                       uint32_t colour);

  T3DScreen* mScreen;
  TRenderTargetManager* mFullTargets = nullptr;
  TRenderTargetManager* mHalfTargets = nullptr;
  TTextureManager6* mTextureManager = nullptr;
  TBoxAntialiaser* mBoxAntialiaser = nullptr;
  TCustomColorGradeTexture* mVideoTable = nullptr;
  TCustomD3DEffecter* mEffecter = nullptr;
  std::vector<T3DYUV*> mYuvImages;  // not held
  std::vector<TShader*> mShaders;   // held, in the order of DrawerShaderNames
  std::vector<TShader*> mShaderStack;
  T3DViewState mSavedView;
  TRect mSavedClip;
  T3DViewState mBlurView;
  TRect mBlurClip;
  // The colour the output was cleared to in this frame (opaque black when it was not).
  uint32_t mFrameBackground = 0xFF000000u;

  // What a slide rendered for a transition depends on besides the slide itself.
  struct TSlideView {
    TRect Output, Clip, Frame;
    TFloatRect ViewRect;
    TFloatPoint ViewSize, Shift;
    uint32_t Background = 0;
    uint8_t EffectPart = 0;
    bool Borders = false;
    friend bool operator==(const TSlideView&, const TSlideView&) = default;
  };
  // A slide rendered for the running transition into a target of its own. One that is unchanged
  // (TDrawItem::IsChanged) and seen the same way is not rendered again: the transition then costs
  // only its own drawing. Kept while consecutive frames use it; the slide itself is not held.
  struct TTransitionSlide {
    uint64_t Item = 0;    // the slide's identity
    bool Effect = false;  // for a custom effect (premultiplied), else for a filter
    TRef<TRenderTargetTexture> Target;
    bool Rendered = false;
    uint32_t DeviceTextures = 0;  // the target's count of device textures when it was rendered
    TSlideView View;
    bool Used = false;
  };
  // The item's slide (its target in the effecter's slot A or B), and whether it must be rendered.
  bool PrepareTransitionSlide(TDrawItem* item, bool effect, bool borders, TTransitionSlide*& slide);
  // After rendering: what the slide was rendered for.
  void TransitionSlideRendered(TTransitionSlide* slide, TDrawItem* item, bool borders);
  TSlideView CurrentSlideView(TDrawItem* item, bool borders) const;
  // A list: a slide drawn for a transition may draw one of its own while its entry is in use.
  std::list<TTransitionSlide> mTransitionSlides;
};

}  // namespace slm
