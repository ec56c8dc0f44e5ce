/*
 * Chooses the filter for a slide's transition and gives such filters a way to draw on the device.
 * The first half reads an effect's flags, integers and reals by index, turns them into constructor
 * arguments according to the family, and initialises the filter for the output rectangle. The
 * second half is the effecter: it borrows targets, renders a slide into one, repeats the slide's
 * border pixels and answers a controller. The controller's tiles turn a filter's triangles into
 * vertices sampled from target A, one open batch at a time per tile. Targets have to be acquired
 * before a slide is rendered, and the output rectangle set before the clip rectangle.
 */
#include "render/transitions/Dev3DEffects2.h"

#include <algorithm>
#include <exception>

#include "foundation/core/kxExceptions.h"
#include "render/device/Dev3DApp2.h"
#include "render/effects/SlmEffProps.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/transitions/kvDrawFilter2.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {

TCustomFilterCreator CustomFilterCreator;

// The cast also yields null for a slide without a transition, so that case leaves here too. The
// filter is stored on the transition, and a later call reuses it without another Init.
void PrepareSlideTransition(TSlmSlide* slide, TDeviceDrawer* drawer) {
  auto* transition = dynamic_cast<TSlmFilter*>(slide->Transition.Get());
  if (transition == nullptr || !transition->Effect || transition->Effect->Family != kFamilyCustom) return;
  if (!transition->Filter)
    transition->Filter = CreateSlideTransitionFilter(drawer->OutputRect, transition->Effect.Get(), slide,
                                                     transition->Duration, transition->SmoothLine,
                                                     drawer->FrameSizeSet != 0);
  // Without a CustomFilterCreator the filter is a TAlphaFilter, which has nothing to prepare and
  // fails this cast.
  if (auto* custom = dynamic_cast<TSlideEffFilter*>(transition->Filter.Get())) {
    custom->Viewport = drawer->GetViewportRect();
    // Setting the filter's present progress again puts the effect slide at that moment before it
    // is prepared.
    custom->SetProgress(static_cast<float>(custom->Progress()));
    custom->Prepare(drawer);
  }
}

// --- creation by family -----------------------------------------------------------------------------

namespace {

// An index past the end of a list reads as false or 0 in these three readers, so an effect with
// short parameter lists needs no check by the callers.
bool FlagOf(const TSlmEffect* effect, size_t index) { return index < effect->Flags.size() && effect->Flags[index]; }

int32_t IntOf(const TSlmEffect* effect, size_t index) {
  return index < effect->IntParams.size() ? effect->IntParams[index] : 0;
}

float RealOf(const TSlmEffect* effect, size_t index) {
  return index < effect->FloatParams.size() ? effect->FloatParams[index] : 0.0f;
}

// The first set flag among the indexes, or -1.
int32_t FirstFlag(const TSlmEffect* effect, std::initializer_list<int32_t> indexes) {
  // The result is a position in the list, not the flag's own index: with {2, 3, 4} and flag 3 set
  // it is 1. The callers' case labels and tables count by that position, so list and table have to
  // change together.
  int32_t position = 0;
  for (int32_t index : indexes) {
    if (FlagOf(effect, size_t(index))) return position;
    ++position;
  }
  return -1;
}

TRef<TDrawFilter> Lines(bool horizontal, float centerX, float centerY, bool reverse) {
  TRef<TCommonFilter> filter;
  if (horizontal)
    filter = MakeRef<THLines>(centerX, centerY);
  else
    filter = MakeRef<TVLines>(centerX, centerY);
  filter->Reverse = reverse ? 1 : 0;
  return filter;
}

TRef<TDrawFilter> Shapes(const TSlmEffect* effect) {
  // The centre comes in percent of the output: 50 becomes 0.5.
  const float x = IntOf(effect, 0) * 0.01f, y = IntOf(effect, 1) * 0.01f;
  const bool reverse = FlagOf(effect, 0);
  TRef<TCommonFilter> filter;
  switch (FirstFlag(effect, {2, 3, 4})) {
    // The circle takes its direction in the constructor; the other two shapes have Reverse set on
    // them below.
    case 0: return MakeRef<TCircleFilter>(reverse, x, y);
    case 1: filter = MakeRef<TRhombFilter>(x, y); break;
    case 2: filter = MakeRef<TSquareFilter>(x, y); break;
    default: return nullptr;
  }
  filter->Reverse = reverse ? 1 : 0;
  return filter;
}

TRef<TDrawFilter> Gates(const TSlmEffect* effect) {
  // A flag and the one four places on choose the same kind of lines: 0 and 4 horizontal, 1 and 5
  // vertical, with Reverse telling them apart. The diagonal pairs 2 and 6, 3 and 7 differ in their
  // last argument instead.
  switch (FirstFlag(effect, {0, 1, 2, 3, 4, 5, 6, 7})) {
    case 0: return Lines(true, 0.5f, 0.5f, true);
    case 1: return Lines(false, 0.5f, 0.5f, true);
    case 2: return MakeRef<TDiagLines>(8u, 1);
    case 3: return MakeRef<TDiagLines>(8u, 3);
    case 4: return Lines(true, 0.5f, 0.5f, false);
    case 5: return Lines(false, 0.5f, 0.5f, false);
    case 6: return MakeRef<TDiagLines>(8u, 2);
    case 7: return MakeRef<TDiagLines>(8u, 4);
    default: return nullptr;
  }
}

TRef<TDrawFilter> Page(const TSlmEffect* effect) {
  // Where Gates keeps its lines centred at 0.5, the straight cases here put the centre at 0 or 1,
  // on the border of the output.
  switch (FirstFlag(effect, {0, 1, 2, 3, 4, 5, 6, 7})) {
    case 0: return MakeRef<TDiagLines>(10u, 2);
    case 1: return Lines(false, 0, 1, false);
    case 2: return MakeRef<TDiagLines>(10u, 3);
    case 3: return Lines(true, 1, 0, false);
    case 4: return Lines(true, 0, 0, false);
    case 5: return MakeRef<TDiagLines>(10u, 4);
    case 6: return Lines(false, 0, 0, false);
    case 7: return MakeRef<TDiagLines>(10u, 1);
    default: return nullptr;
  }
}

// Cells of a few pixels no longer show as cells, only as noise, and each costs a pair of triangles
// every frame: a grid from a definition has cells of at least this many output pixels a side.
constexpr int32_t kMinMosaicCell = 8;

TRef<TDrawFilter> Mosaic(const TSlmEffect* effect, const TPoint& size) {
  // An output 1920 pixels wide allows at most 240 columns. The inner max keeps the upper bound at
  // 1 for outputs narrower than a cell, since std::clamp needs a lower bound that does not exceed
  // the upper. A count of 0 passes through.
  const int32_t columns = std::clamp(IntOf(effect, 0), 0, std::max(size.X / kMinMosaicCell, 1));
  const int32_t rows = std::clamp(IntOf(effect, 1), 0, std::max(size.Y / kMinMosaicCell, 1));
  auto filter = MakeRef<TRandomFilter>(columns, rows, IntOf(effect, 3));
  const int32_t appearance = IntOf(effect, 2);
  // Values below 100 pass unchanged; 100 and above all become 1000.
  filter->Appearance = appearance < 100 ? float(appearance) : 1000.0f;
  return filter;
}

// Flags 0..3 move the slide in from the right, bottom, left and top.
int32_t FourWayDirection(const TSlmEffect* effect) {
  constexpr int32_t kDirections[4] = {2, 4, 1, 3};
  const int32_t flag = FirstFlag(effect, {0, 1, 2, 3});
  // Flag 1, for example, gives direction 4. The callers take 0 as no direction and make no filter.
  return flag < 0 ? 0 : kDirections[flag];
}

}  // namespace

bool GetHourhandArgs(const TSlmEffect* effect, const TPoint& size, THourhandArgs& args) {
  args = THourhandArgs{};
  // The middle of the nine directions is the clock, whatever else is set.
  if (FlagOf(effect, 6)) {
    args.Clock = true;
    args.Reverse = FlagOf(effect, 1);
    return true;
  }
  // Flags 2 to 10 form a 3 x 3 grid read row by row, with the clock's flag 6 in the middle left
  // out of the list below. Flag 7, right of the middle, is at position 4 and gives broom 2; with
  // flag 1 set as well it becomes 10.
  constexpr int32_t kBrooms[8] = {8, 1, 5, 4, 2, 7, 3, 6};
  const int32_t flag = FirstFlag(effect, {2, 3, 4, 5, 7, 8, 9, 10});
  if (flag < 0) return false;
  args.BroomIndex = (FlagOf(effect, 1) ? 8 : 0) + kBrooms[flag];
  // Half the sum of the sides times the first real: 1920 x 1080 with 0.1 gives a width of 150.
  args.SweepWidth = float((size.X + size.Y) * 0.5 * RealOf(effect, 0));
  return true;
}

void GetRollArgs(const TSlmEffect* effect, const TPoint& size, TRollArgs& args) {
  args = TRollArgs{};
  args.Kind = FlagOf(effect, 2) || FlagOf(effect, 4) || FlagOf(effect, 7) || FlagOf(effect, 9) ? 15 : 14;
  // Directions 1 to 4 occur once among the edge flags (3, 5, 6, 8) and once among the diagonal
  // ones (2, 4, 7, 9), so a direction has meaning only together with Kind. Without a flag the roll
  // falls back to direction 1, which is why this function has no failure result.
  constexpr int32_t kDirections[8] = {3, 4, 4, 3, 1, 2, 2, 1};
  const int32_t flag = FirstFlag(effect, {2, 3, 4, 5, 6, 7, 8, 9});
  args.Direction = (flag < 0 ? 1 : kDirections[flag]) + (FlagOf(effect, 1) ? 4 : 0);
  args.Pipe = IntOf(effect, 0) == 1;
  // The radius is a fraction of the output's width, cut to whole pixels: 1000 wide with 0.25 gives
  // 250.
  args.RollRadius = int32_t(float(size.X) * RealOf(effect, 0));
  args.UseColor = FlagOf(effect, 10);
  // A colour value keeps red in its low byte.
  const uint32_t colour = uint32_t(IntOf(effect, 1));
  // The casts keep the low eight bits: 0x00FF8040 splits into red 0x40, green 0x80 and blue 0xFF.
  args.Red = uint8_t(colour);
  args.Green = uint8_t(colour >> 8);
  args.Blue = uint8_t(colour >> 16);
  args.UseVolume = FlagOf(effect, 11);
  args.Volume3D = RealOf(effect, 1);
}

bool GetFlipArgs(const TSlmEffect* effect, TFlipArgs& args) {
  args = TFlipArgs{};
  args.Direction = FourWayDirection(effect);
  args.Depth = RealOf(effect, 0);
  args.SpinCenter = FlagOf(effect, 4);
  args.NonLinearSpeed = FlagOf(effect, 5);
  // The remaining fields are filled even when the result is false, so the result has to be checked
  // before they are used.
  return args.Direction != 0;
}

bool GetSwapArgs(const TSlmEffect* effect, TSwapArgs& args) {
  args = TSwapArgs{};
  args.Direction = FourWayDirection(effect);
  args.Depth = RealOf(effect, 0);
  args.Distance = RealOf(effect, 1);
  args.Angle = RealOf(effect, 2);
  return args.Direction != 0;
}

namespace {

TRef<TDrawFilter> Hourhand(const TSlmEffect* effect, const TPoint& size) {
  THourhandArgs a;
  if (!GetHourhandArgs(effect, size, a)) return nullptr;
  if (a.Clock) return MakeRef<TClockEffect>(a.Reverse, 0.5f, 0.5f);
  return MakeRef<TBroomEffect>(a.BroomIndex, a.SweepWidth);
}

TRef<TDrawFilter> Curling(const TSlmEffect* effect, const TPoint& size) {
  TRollArgs a;
  GetRollArgs(effect, size, a);
  auto roll = MakeRef<TRollEffect2>(a.Kind, a.Direction);
  roll->Pipe = a.Pipe;
  roll->RollRadius = a.RollRadius;
  roll->UseColor = a.UseColor;
  // The initialiser is positional, with blue first and red last.
  roll->RollColor = TRollColor{a.Blue, a.Green, a.Red};
  roll->UseVolume = a.UseVolume;
  roll->Volume3D = a.Volume3D;
  return roll;
}

}  // namespace

// There are two different fallbacks. A family that needs a direction or shape flag and finds none
// gives null, while an unlisted family, or a custom one without a creator, gives a TAlphaFilter.
TRef<TDrawFilter> CreateTransitionFilter(const TPoint& size, TSlmEffect* effect, TDrawItem* slide, bool flag) {
  if (!effect) return nullptr;
  switch (effect->Family) {
    case kFamilyShapes: return Shapes(effect);
    case kFamilyGates: return Gates(effect);
    case kFamilyPage: return Page(effect);
    case kFamilyMosaic: return Mosaic(effect, size);
    case kFamilyPush:
    case kFamilySlide: {
      // Push and slide read the same four flags and differ in the filter class alone.
      const int32_t direction = FourWayDirection(effect);
      if (direction == 0) return nullptr;
      if (effect->Family == kFamilyPush) return MakeRef<TPushFilter>(direction);
      return MakeRef<TSlideFilter>(direction);
    }
    case kFamilyHourhand: return Hourhand(effect, size);
    case kFamilyCurling: return Curling(effect, size);
    case kFamilyFlip: {
      TFlipArgs a;
      if (!GetFlipArgs(effect, a)) return nullptr;
      return MakeRef<TOverturnEffect>(a.Direction, a.Depth, a.SpinCenter, a.NonLinearSpeed);
    }
    case kFamilySwap: {
      TSwapArgs a;
      if (!GetSwapArgs(effect, a)) return nullptr;
      return MakeRef<TTwoSlidesEffect>(a.Direction, a.Depth, a.Distance, a.Angle);
    }
    case kFamilyCustom:
      if (CustomFilterCreator) return CustomFilterCreator(slide, effect->Section.Get(), flag);
      return MakeRef<TAlphaFilter>();
    default: return MakeRef<TAlphaFilter>();
  }
}

TRef<TDrawFilter> CreateSlideTransitionFilter(const TRect& outputRect, TSlmEffect* effect, TDrawItem* slide,
                                              double duration, double smoothLine, bool flag) {
  if (!effect) return nullptr;
  const int32_t width = outputRect.Right - outputRect.Left;
  TRef<TDrawFilter> filter =
      CreateTransitionFilter(TPoint{width, outputRect.Bottom - outputRect.Top}, effect, slide, flag);
  // The smooth line is a fraction of the width and reaches the filter in pixels: 1920 x 0.05 is
  // 96. A null filter skips this and is returned as it is.
  if (filter) filter->Init(outputRect, float(duration), float(width * float(smoothLine)));
  return filter;
}

// --- controller and tiles ---------------------------------------------------------------------------

TRect TD3DTriController::GetClipRect() { return Effecter->ClipRect; }

// The tile keeps a plain pointer to the effecter, as the controller does. The effecter owns the
// controller, so a counted reference back would form a cycle and keep both alive.
TRef<TEffTile> TD3DTriController::CreateTile(const TRect& rect, TPoint cell) {
  return MakeRef<TD3DTriTile>(this, Effecter, rect, cell);
}

namespace {

// The value is truncated before it is clamped, so 0.9 gives alpha 0 and 300 gives 255. Full white
// leaves the slide's colours unchanged where they are modulated.
uint32_t White(float opacity) { return uint32_t(std::clamp(int32_t(opacity), 0, 255)) << 24 | 0xFFFFFFu; }

// The counterpart of White: alpha stays at 255 and the value goes into the three colour channels,
// so 128 gives 0xFF808080.
uint32_t Grey(float brightness) {
  const uint32_t v = uint32_t(std::clamp(int32_t(brightness), 0, 255));
  return 0xFF000000u | v << 16 | v << 8 | v;
}

}  // namespace

void TD3DTriTile::Begin(bool textured, bool alternativeBlend) {
  SLM_ASSERT(mBuffer == nullptr, "Dev3DEffects2: a tile batch is already open");
  mBuffer = Effecter->GetBuffer(textured);
  // Set after GetBuffer has begun the batch; FlushBuffer clears it again, so the choice lasts for
  // one batch.
  mBuffer->FullModulation = alternativeBlend;
}

void TD3DTriTile::Add(const TVec3 points[3], const TFloatPoint* texels, const uint32_t colours[3]) {
  if (!mBuffer) return;
  // Without texels the triangle goes in with empty coordinate spans and a coordinate count of 0,
  // matching the plain buffer, which is begun without textures.
  if (!texels) {
    mBuffer->AddTriangle(points[0], points[1], points[2], {}, {}, {}, colours[0], colours[1], colours[2], 0);
    return;
  }
  // The slide lies in the target with the output rectangle's corner at its origin.
  const TRect& o = Effecter->OutputRect;
  // With the output's left edge at 100, a texel at 130 is read from column 30 of the target. This
  // relies on RenderSlide having drawn the slide with the output's corner as origin.
  const TFloatPoint uv[3] = {{texels[0].X - o.Left, texels[0].Y - o.Top},
                             {texels[1].X - o.Left, texels[1].Y - o.Top},
                             {texels[2].X - o.Left, texels[2].Y - o.Top}};
  mBuffer->AddTriangle(points[0], points[1], points[2], {&uv[0], 1}, {&uv[1], 1}, {&uv[2], 1}, colours[0],
                       colours[1], colours[2], 1);
}

void TD3DTriTile::AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) {
  const TRect& o = Effecter->OutputRect;
  TVec3 points[3];
  TFloatPoint texels[3];
  uint32_t colours[3];
  const TTriVertex* vertices[3] = {&a, &b, &c};
  // Fully transparent everywhere, it would change no pixel: the filters that cover the whole output
  // (a clock's or a broom's sweep) need not have their unswept part shaded.
  if ((White(a.V) | White(b.V) | White(c.V)) >> 24 == 0) return;
  for (int32_t i = 0; i < 3; ++i) {
    // Reaching past the output's left and top edges leaves no seam there.
    float x = vertices[i]->X, y = vertices[i]->Y;
    // The comparison is exact, so it catches vertices that a filter placed right on the edge and
    // leaves those inside alone.
    if (x == float(o.Left)) x -= 2;
    if (y == float(o.Top)) y -= 2;
    points[i] = TVec3{x, y, 0};
    // The texel moves along with the vertex, so the picture keeps its place and is not stretched
    // by the two pixels.
    texels[i] = TFloatPoint{x, y};
    colours[i] = White(vertices[i]->V);
  }
  Add(points, texels, colours);
}

void TD3DTriTile::AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) {
  const TVec3 p[3] = {{points[0].X, points[0].Y, 0}, {points[1].X, points[1].Y, 0}, {points[2].X, points[2].Y, 0}};
  Add(p, nullptr, colours);
}

// Source and destination differ here: X and Y of the source say where on the slide to sample, the
// destination where to draw. V is a brightness and the triangle stays opaque, whereas in
// AddTriangle V is the opacity.
void TD3DTriTile::AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) {
  const TVec3 p[3] = {{destination[0].X, destination[0].Y, 0},
                      {destination[1].X, destination[1].Y, 0},
                      {destination[2].X, destination[2].Y, 0}};
  const TFloatPoint texels[3] = {{source[0].X, source[0].Y}, {source[1].X, source[1].Y}, {source[2].X, source[2].Y}};
  const uint32_t colours[3] = {Grey(source[0].V), Grey(source[1].V), Grey(source[2].V)};
  Add(p, texels, colours);
}

void TD3DTriTile::AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) { Add(points, nullptr, colours); }

// As AddTexturedTriangle, but the destination brings its own depth instead of 0.
void TD3DTriTile::AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) {
  const TFloatPoint texels[3] = {{source[0].X, source[0].Y}, {source[1].X, source[1].Y}, {source[2].X, source[2].Y}};
  const uint32_t colours[3] = {Grey(source[0].V), Grey(source[1].V), Grey(source[2].V)};
  Add(destination, texels, colours);
}

void TD3DTriTile::End() {
  SLM_ASSERT(mBuffer != nullptr, "Dev3DEffects2: no tile batch is open");
  // The member is cleared before the flush, so the tile is ready for a new Begin even if flushing
  // raises.
  TVertexBuffer* buffer = std::exchange(mBuffer, nullptr);
  Effecter->FlushBuffer(buffer);
}

// --- the effecter -------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kEffectClear = 0x00000000u;
constexpr int32_t kScratchSize = 256;
constexpr int32_t kQueuedCopies = 20;
// Upper limit for the doubling in ExtendBorder: blocks of 1, 2, 4, 8 and 16 fill 31 pixels, and a
// block of 32 would need 63.
constexpr int32_t kBorderRoom = 32;

// Pops the render target when the scope ends, also when the slide's drawing raises.
class TTargetScope {
 public:
  TTargetScope(T3DScreen* screen, TCustomTexture* target, TPoint origin) : mScreen(screen) {
    mScreen->PushRenderTarget(target, origin.X, origin.Y);
  }
  ~TTargetScope() { mScreen->SetTargetTexture(nullptr); }
  // A copy would pop the render target a second time.
  TTargetScope(const TTargetScope&) = delete;
  TTargetScope& operator=(const TTargetScope&) = delete;

 private:
  T3DScreen* mScreen;
};

// Taking the pointer by reference lets it be cleared here, so releasing twice does nothing the
// second time.
void GiveBack(TRenderTargetTexture*& target) {
  if (!target) return;
  if (TRenderTargetManager* pool = target->Pool)
    pool->Put(target);
  else
    target->Free();
  target = nullptr;
}

}  // namespace

TCustomD3DEffecter::TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool)
    : Screen(screen), SharedPool(sharedPool) {
  SLM_ASSERT(screen != nullptr, "Dev3DEffects2: an effecter needs a screen");
  // The slide's own alpha is not used: the vertices give the opacity.
  OwnPool = MakeRef<TRenderTargetManager>(false);
  // The screen's size serves until SetOutputRect gives the real one.
  OwnPool->SetSize(screen->Width(), screen->Height());
  TexturedBuffer = MakeRef<TVertexBuffer>(screen);
  PlainBuffer = MakeRef<TVertexBuffer>(screen);
  Controller = MakeRef<TD3DTriController>(this);
}

void TCustomD3DEffecter::Dispose() {
  // Has to come first: a target taken from the own pool goes back to that pool, which is let go
  // further down.
  ReleaseTargets();
  Controller.Reset();
  TexturedBuffer.Reset();
  PlainBuffer.Reset();
  Scratch.Reset();
  OwnPool.Reset();
  TRefObject::Dispose();
}

void TCustomD3DEffecter::SetOutputRect(const TRect& rect) {
  OwnPool->SetSize(rect.Right - rect.Left, rect.Bottom - rect.Top);
  OutputRect = rect;
  const float columns[2] = {float(rect.Left), float(rect.Right)};
  const float rows[2] = {float(rect.Top), float(rect.Bottom)};
  // One column and one row make a single tile that covers the whole output.
  Controller->SetGrid(columns, 1, 1, rows);
}

// An empty rectangle copies OutputRect as it is now. A later SetOutputRect does not update
// ClipRect, so the clip has to be set after it.
void TCustomD3DEffecter::SetClipRect(const TRect& rect) { ClipRect = IsEmptyRect(rect) ? OutputRect : rect; }

void TCustomD3DEffecter::AcquireTargets(bool two) {
  // Without a shared pool the targets stay null, and the render methods then draw nothing. A
  // target A held from the other mode is kept with its old size, so ReleaseTargets belongs between
  // a change of mode.
  if (two) {
    if (!TargetA && SharedPool) TargetA = SharedPool->Get(Screen);
    if (!TargetB && SharedPool) TargetB = SharedPool->Get(Screen);
  } else if (!TargetA) {
    TargetA = OwnPool->Get(Screen);
  }
}

void TCustomD3DEffecter::ReleaseTargets() {
  GiveBack(TargetA);
  GiveBack(TargetB);
}

TRenderTargetTexture* TCustomD3DEffecter::GetTarget(int32_t index) const {
  SLM_ASSERT(index == 0 || index == 1, "Dev3DEffects2: a target index is 0 or 1");
  return index == 0 ? TargetA : TargetB;
}

TRect TCustomD3DEffecter::DrawingRect(TRenderTargetTexture* target) const {
  const TRect area{OutputRect.Left, OutputRect.Top, OutputRect.Left + target->Size().X,
                   OutputRect.Top + target->Size().Y};
  TRect drawing{std::max(area.Left, ClipRect.Left), std::max(area.Top, ClipRect.Top),
                std::min(area.Right, ClipRect.Right), std::min(area.Bottom, ClipRect.Bottom)};
  // Rectangles that do not meet leave a right edge before the left one; the callback gets a plain
  // TRect{} instead of such a reversed rectangle.
  if (IsEmptyRect(drawing)) drawing = TRect{};
  return drawing;
}

TEffController* TCustomD3DEffecter::RenderSlide(bool extendEdges, const TEffecterDrawCallback& draw,
                                                TDeviceDrawer* drawer) {
  // The controller is answered even without a target, so callers need no null check, but no slide
  // has been drawn.
  if (!TargetA) return Controller.Get();
  const TRect drawing = DrawingRect(TargetA);
  {
    TTargetScope scope(Screen, TargetA, TPoint{OutputRect.Left, OutputRect.Top});
    const TPoint t = TargetA->TextureSize();
    // Clears the whole texture, which may be larger than the target's own size, so nothing from an
    // earlier use is left beyond the slide.
    Screen->ClearRect(SlideBackground, TRect{0, 0, t.X, t.Y});
    draw(drawer, this, drawing);
  }
  if (extendEdges && !IsEmptyRect(drawing)) {
    // ExtendBorder works in texture pixels: a drawing edge at 150 with the output at 100 becomes
    // 50. The scope above has ended by then, so the target is no longer the current one while it
    // is copied.
    TRect inTarget = drawing;
    OffsetRect(inTarget, -OutputRect.Left, -OutputRect.Top);
    ExtendBorder(TargetA, inTarget, false);
  }
  return Controller.Get();
}

void TCustomD3DEffecter::RenderSlideToTarget(const TEffecterDrawCallback& draw, TDeviceDrawer* drawer) {
  TRenderTargetTexture* target = UseTargetB ? TargetB : TargetA;
  if (!target) return;
  const TRect drawing = DrawingRect(target);
  {
    // The origin is the drawing rectangle's corner, not the output's as in RenderSlide, so the
    // slide starts at pixel 0, 0 even when the clip cuts off its left or top.
    TTargetScope scope(Screen, target, TPoint{drawing.Left, drawing.Top});
    const TPoint t = target->TextureSize();
    Screen->ClearRect(kEffectClear, TRect{0, 0, t.X, t.Y});
    draw(drawer, this, drawing);
  }
  if (!IsEmptyRect(drawing))
    ExtendBorder(target, TRect{0, 0, drawing.Right - drawing.Left, drawing.Bottom - drawing.Top}, true);
}

TVertexBuffer* TCustomD3DEffecter::GetBuffer(bool textured) {
  if (textured) {
    // Textured batches sample target A whatever UseTargetB says.
    TCustomTexture* const textures[1] = {TargetA};
    TexturedBuffer->Begin(textures, 1);
    return TexturedBuffer.Get();
  }
  PlainBuffer->Begin({}, 0);
  return PlainBuffer.Get();
}

void TCustomD3DEffecter::FlushBuffer(TVertexBuffer* buffer) {
  buffer->Flush();
  // The buffer is shared by later batches, which must not inherit the modulation of this one.
  buffer->FullModulation = false;
}

void TCustomD3DEffecter::ExtendBorder(TCustomTexture* texture, const TRect& rect, bool doubling) {
  const TPoint size = texture->TextureSize();
  const int32_t height = rect.Bottom - rect.Top;
  if (!doubling) {
    int32_t width = rect.Right - rect.Left;
    if (rect.Right < size.X) {
      CopyBlock(texture, rect.Right - 1, rect.Top, 1, height, rect.Right, rect.Top);
      // The row copied next is one pixel wider, so it also fills the corner beyond the new column.
      ++width;
    }
    if (rect.Bottom < size.Y) CopyBlock(texture, rect.Left, rect.Bottom - 1, width, 1, rect.Left, rect.Bottom);
    return;
  }
  const int32_t columnRoom = std::min(size.X - rect.Right, kBorderRoom);
  // Each pass copies what the earlier ones filled, so the block doubles. After a pass 2 * block -
  // 1 columns are filled; with room for 10, blocks 1, 2 and 4 run and fill 7, while 8 would need
  // 15.
  for (int32_t block = 1; 2 * block - 1 <= columnRoom; block *= 2)
    CopyBlock(texture, rect.Right - 1, rect.Top, block, height, rect.Right - 1 + block, rect.Top);
  const int32_t rowRoom = std::min(size.Y - rect.Bottom, kBorderRoom);
  // The rows take in the room to the right as well, which fills the corner because the columns
  // were done first. The max keeps a rectangle wider than the texture from shrinking the width.
  const int32_t width = rect.Right - rect.Left + std::max(columnRoom, 0);
  for (int32_t block = 1; 2 * block - 1 <= rowRoom; block *= 2)
    CopyBlock(texture, rect.Left, rect.Bottom - 1, width, block, rect.Left, rect.Bottom - 1 + block);
}

namespace {

// Pieces queued for one pair of device copies: texture to scratch, then scratch to texture.
struct TCopyBatch {
  int32_t FreeWidth = kScratchSize;
  int32_t FreeHeight = kScratchSize;
  int32_t Count = 0;
  TRect FromTexture[kQueuedCopies];
  TRect ToScratch[kQueuedCopies];
  TRect ToTexture[kQueuedCopies];
};

}  // namespace

void TCustomD3DEffecter::CopyBlock(TCustomTexture* texture, int32_t sourceX, int32_t sourceY, int32_t width,
                                   int32_t height, int32_t destX, int32_t destY) {
  if (width <= 0 || height <= 0) return;
  T3DRenderer* renderer = Screen->Renderer();
  if (!renderer || !Screen->IsReady()) return;
  // Made on first use and kept for later copies until Dispose.
  if (!Scratch) Scratch = MakeRef<TRenderTargetTexture>(Screen, false, TPoint{kScratchSize, kScratchSize});
  T3DSurface* scratch = nullptr;
  T3DSurface* surface = nullptr;
  try {
    T3DTexture* s = Scratch->GetTexture();
    T3DTexture* t = texture->GetTexture();
    scratch = s ? s->GetSurface(0) : nullptr;
    surface = t ? t->GetSurface(0) : nullptr;
  } catch (const std::exception&) {
    return;
  }
  if (!scratch || !surface) return;

  TCopyBatch batch;
  auto flush = [&] {
    if (batch.Count > 0) {
      // All queued pieces are read into the scratch before one is written back, so they must not
      // overlap there; the packing below sees to that.
      renderer->StretchRects(surface, scratch, batch.FromTexture, batch.ToScratch, batch.Count);
      renderer->StretchRects(scratch, surface, batch.ToScratch, batch.ToTexture, batch.Count);
    }
    batch = TCopyBatch{};
  };
  for (int32_t y = 0; y < height; y += kScratchSize)
    for (int32_t x = 0; x < width; x += kScratchSize) {
      const int32_t w = std::min(kScratchSize, width - x), h = std::min(kScratchSize, height - y);
      // A piece is at most 256 on a side, so it fits once a flush has emptied the scratch.
      if (batch.FreeWidth < w || batch.FreeHeight < h) flush();
      const int32_t sx = kScratchSize - batch.FreeWidth, sy = kScratchSize - batch.FreeHeight;
      // Tall pieces are set side by side and the others stacked. A column 1 x 600 gives pieces of
      // 256, 256 and 88 rows at scratch columns 0, 1 and 2, which go out in one pair of copies.
      if (w < h)
        batch.FreeWidth -= w;
      else
        batch.FreeHeight -= h;
      const int32_t n = batch.Count++;
      batch.FromTexture[n] = TRect{sourceX + x, sourceY + y, sourceX + x + w, sourceY + y + h};
      batch.ToScratch[n] = TRect{sx, sy, sx + w, sy + h};
      batch.ToTexture[n] = TRect{destX + x, destY + y, destX + x + w, destY + y + h};
      // Flushing at the limit resets Count to 0, so n stays within the arrays.
      if (batch.Count == kQueuedCopies) flush();
    }
  // Sends the pieces still waiting; with none queued it makes no device call.
  flush();
}

}  // namespace slm
