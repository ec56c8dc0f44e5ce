// The device side of transition filters and the choice of filter per family.
//
// CreateTransitionFilter turns a slide's transition descriptor into the filter of its family and
// flags. TCustomD3DEffecter renders a slide into a render target borrowed from a pool and offers
// the tile controller TD3DTriController, whose tiles batch a filter's triangles into vertex buffers
// textured with that target and draw them over what is already on the output.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/kvDrawFilter.h"
#include "render/transitions/kvTriController.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

class T3DScreen;
class TCustomD3DEffecter;
class TCustomTexture;
class TDeviceDrawer;
class TDrawItem;
class TIniSection;
class TRenderTargetManager;
class TRenderTargetTexture;
class TSlmEffect;
class TVertexBuffer;

// Makes the filters of custom effects (family 12) from the slide, the effect's section and the
// drawer's flag; empty until the custom-effect unit fills it at start-up.
using TCustomFilterCreator = std::function<TRef<TDrawFilter>(TDrawItem* slide, TIniSection* section, bool flag)>;
extern TCustomFilterCreator CustomFilterCreator;

// A custom slide effect: a small animated slide of its own whose placeholder pictures show the two
// slides of the transition. The drawer renders both slides into the effecter's two targets, then
// calls SetProgress, SetTransitionSlides and BindTargets, draws EffectSlide, and UnbindTargets; the
// filter's own Draw is not used.
class TSlideEffFilter : public TDrawFilter {
 public:
  // The effecter's targets become the pictures of the placeholders, until UnbindTargets.
  virtual void BindTargets(TCustomD3DEffecter* effecter) = 0;
  virtual void UnbindTargets() = 0;
  // Prepares the effect slide on the drawer ahead of its first frame.
  virtual void Prepare(TDeviceDrawer* drawer) = 0;
  // Moves the effect slide to the fraction 0..1 of its own time.
  virtual void SetProgress(float progress) = 0;
  virtual void SetTransitionSlides(TDrawItem* outgoing, TDrawItem* incoming) = 0;

  uint8_t TransparentBg = 0;  // the two slides are rendered without their backgrounds
  TRef<TSlmSlide> EffectSlide;

 protected:
  ~TSlideEffFilter() override = default;
};

// The slides' preload step for their transition (SlideTransitionPreloader): a custom effect's
// filter is made when the slide has none yet, and a slide-effect filter is given the drawer's
// viewport and current progress and prepared on it.
void PrepareSlideTransition(TSlmSlide* slide, TDeviceDrawer* drawer);

// The filter of the effect's family and flags for an output of the size, not initialised; nil
// where the family's flags name no filter (the transition is then a cut).
TRef<TDrawFilter> CreateTransitionFilter(const TPoint& size, TSlmEffect* effect, TDrawItem* slide, bool flag);
// CreateTransitionFilter for the rectangle's size, then Init (rectangle, duration, width x smooth
// line). Nil without an effect or where the family names no filter.
TRef<TDrawFilter> CreateSlideTransitionFilter(const TRect& outputRect, TSlmEffect* effect, TDrawItem* slide,
                                              double duration, double smoothLine, bool flag);

// What the families of the clock and broom (2), the roll (9), the flip (10) and the swap (11) give
// their filters: the effect's flags, integers and reals turned into constructor arguments. False
// where the flags name no filter.
struct THourhandArgs {
  bool Clock = false;     // else a broom
  bool Reverse = false;   // the clock's
  int32_t BroomIndex = 0; // 1..16; above 8 the broom runs backwards
  float SweepWidth = 0;   // how far beyond the rectangle the broom's pivot lies
};
bool GetHourhandArgs(const TSlmEffect* effect, const TPoint& size, THourhandArgs& args);

struct TRollArgs {
  int32_t Kind = 14;      // 14 along an edge, 15 diagonal
  int32_t Direction = 1;  // 1..8; above 4 the roll runs backwards
  bool Pipe = false;
  int32_t RollRadius = 0;  // pixels
  bool UseColor = false;
  uint8_t Blue = 0, Green = 0, Red = 0;
  bool UseVolume = false;
  float Volume3D = 0;
};
void GetRollArgs(const TSlmEffect* effect, const TPoint& size, TRollArgs& args);

struct TFlipArgs {
  int32_t Direction = 0;  // 1..4
  float Depth = 0;
  bool SpinCenter = false;
  bool NonLinearSpeed = false;
};
bool GetFlipArgs(const TSlmEffect* effect, TFlipArgs& args);

struct TSwapArgs {
  int32_t Direction = 0;  // 1..4
  float Depth = 0;
  float Distance = 0;
  float Angle = 0;
};
bool GetSwapArgs(const TSlmEffect* effect, TSwapArgs& args);

// The drawer's callback: draws the slide it put aside, within the rectangle, on the current target.
using TEffecterDrawCallback = std::function<void(TDeviceDrawer* drawer, TCustomD3DEffecter* effecter, const TRect& rect)>;

class TD3DTriController : public TEffController {
 public:
  explicit TD3DTriController(TCustomD3DEffecter* effecter) : Effecter(effecter) {}
  // The effecter's clip rectangle.
  TRect GetClipRect() override;

  TCustomD3DEffecter* Effecter;  // owns the controller

 protected:
  ~TD3DTriController() override = default;
  TRef<TEffTile> CreateTile(const TRect& rect, TPoint cell) override;
};

// Batches one cell's triangles between Begin and End into one of the effecter's vertex buffers.
// Texture coordinates are output pixels of the slide the effecter rendered last.
class TD3DTriTile : public TEffTile {
 public:
  TD3DTriTile(TEffController* owner, TCustomD3DEffecter* effecter, const TRect& rect, TPoint cell)
      : TEffTile(owner, rect, cell), Effecter(effecter) {}

  // A batch already open is an assertion failure. The alternative blend modulates colour as well
  // as opacity by the vertices (brightness of 3D effects).
  void Begin(bool textured, bool alternativeBlend) override;
  // Vertices on the output's left or top edge move two pixels outwards.
  void AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) override;
  void AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) override;
  void AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) override;
  // No open batch is an assertion failure.
  void End() override;

  TCustomD3DEffecter* Effecter;

 protected:
  ~TD3DTriTile() override = default;

 private:
  void Add(const TVec3 points[3], const TFloatPoint* texels, const uint32_t colours[3]);

  TVertexBuffer* mBuffer = nullptr;  // the open batch's
};

class TCustomD3DEffecter : public TRefObject {
 public:
  // Keeps the screen (nil is an assertion failure) and the drawer's full-size pool (not held).
  TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool);
  // Gives back lent targets; frees the buffers, the controller, the scratch and the own pool.
  void Dispose() override;

  // Sizes the own pool to the rectangle and sets the controller's grid to one cell over it.
  virtual void SetOutputRect(const TRect& rect);
  // The drawer's viewport; an empty one stands for the output rectangle.
  void SetClipRect(const TRect& rect);

  // Two: both targets from the shared pool (custom effects); else target A from the own pool.
  // A target already held is kept.
  void AcquireTargets(bool two);
  // Both targets go back to the pools they came from.
  void ReleaseTargets();
  // Renders the slide into target A over the output rectangle (cleared to SlideBackground first),
  // copies its border pixels outwards when asked, and answers the controller, whose textured
  // batches sample target A.
  TEffController* RenderSlide(bool extendEdges, const TEffecterDrawCallback& draw, TDeviceDrawer* drawer);
  // Renders the slide into target B when UseTargetB is set, else A, with the target's origin at
  // the drawing rectangle's corner (cleared to transparent black), and repeats its last column and
  // row outwards.
  void RenderSlideToTarget(const TEffecterDrawCallback& draw, TDeviceDrawer* drawer);
  void ToggleTarget() { UseTargetB = !UseTargetB; }
  // Target A (0) or B (1); any other index is an assertion failure.
  TRenderTargetTexture* GetTarget(int32_t index) const;

  // Begins the textured batch (one texture, target A) or the plain one.
  TVertexBuffer* GetBuffer(bool textured);
  void FlushBuffer(TVertexBuffer* buffer);

  // Copies the pixels of the rectangle's last column and row outwards, so that filtering at the
  // slide's edge does not reach the clear colour. With doubling up to 31 columns and rows are
  // filled, never past the texture.
  void ExtendBorder(TCustomTexture* texture, const TRect& rect, bool doubling);
  // Copies a block of the texture within itself through the scratch target, in pieces of at most
  // 256 x 256, 20 pieces to a pair of device copies. Nothing when a surface cannot be had.
  void CopyBlock(TCustomTexture* texture, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                 int32_t destX, int32_t destY);

  T3DScreen* Screen;
  TRenderTargetManager* SharedPool;  // not held
  TRef<TRenderTargetManager> OwnPool;
  TRect OutputRect;
  TRect ClipRect;
  TRef<TVertexBuffer> TexturedBuffer;
  TRef<TVertexBuffer> PlainBuffer;
  TRef<TD3DTriController> Controller;
  TRenderTargetTexture* TargetA = nullptr;  // held while lent out
  TRenderTargetTexture* TargetB = nullptr;
  TRef<TRenderTargetTexture> Scratch;
  bool UseTargetB = false;
  // What a slide rendered by RenderSlide shows where it paints nothing: the drawer sets the
  // background its frame is drawn on, which the slide shows there once the transition is over.
  uint32_t SlideBackground = 0xFF000000u;

 protected:
  ~TCustomD3DEffecter() override = default;

 private:
  TRect DrawingRect(TRenderTargetTexture* target) const;
};

}  // namespace slm
