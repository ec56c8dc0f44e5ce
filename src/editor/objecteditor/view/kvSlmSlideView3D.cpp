/*
 * Draws one slide in an editor view and maps points between the view and the slide. TSlideView3D
 * keeps the settings, the locks and the drawer; its THostItem owns the open slide and draws it
 * with the editing aids. Setters such as SetZoom store a value and call Redraw, which draws at
 * once or, under a lock, leaves flags for Unlock to act on. Draw calls ComputeOrigin, whose
 * ViewOrigin both mapping directions use together with the current scale, so a mapping made after
 * a change of zoom, pan or margins needs a draw in between.
 */
#include "editor/objecteditor/view/kvSlmSlideView3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "editor/objecteditor/geometry/kvExpValueUtils.h"
#include "editor/objecteditor/view/kv3DDrawSurface.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvImage.h"
#include "render/device/Dev3DApp2.h"
#include "render/device/kxScreen.h"
#include "render/drawer/DrawManager3D2.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmBox.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/native/kvDrawDevice.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

namespace {

constexpr double kMinScalePercent = 5;
constexpr double kMaxScalePercent = 10000;
constexpr float kMinZoom = 0.0001f;
constexpr float kFitBorder = 32;  // show pixels, half on each side
constexpr float kMinFitScale = 0.05f;
constexpr float kOutlineMargin = 0.5f;
constexpr float kSurroundingReach = 20000;  // show pixels around the slide
constexpr double kTitleSafeRatio = 1.11286;
constexpr const char* kUnitPath = "SlmLib2\\ObjectEditor\\kvSlmSlideView3D";

bool BothEmpty(const TRect& a, const TRect& b) { return IsEmptyRect(a) && IsEmptyRect(b); }
bool EqualOrBothEmpty(const TRect& a, const TRect& b) { return a == b || BothEmpty(a, b); }

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int32_t RoundInt(double value) { return static_cast<int32_t>(RoundHalfEven(value)); }

// Depth-first: the node, then its children in order.
template <class F>
bool WalkObjects(TSlmObject* object, F&& visit) {
  // A visitor that returns true ends the whole walk, as FindObject does at its match; SetOutlined
  // returns false throughout to see each object.
  if (object == nullptr) return false;
  if (visit(object)) return true;
  for (int32_t i = 0; i < object->GetChildCount(); ++i)
    if (WalkObjects(object->GetChild(i), visit)) return true;
  return false;
}

uint8_t KindOf(TSlmObject* object) { return object->Props != nullptr ? object->Props->Kind : kKindNone; }

bool IsSelectedObject(TSlmObject* object) { return object->Props != nullptr && object->Props->IsSelected(); }

// The hit tests' filter: the view answers by its hit-test mode.
bool AcceptHit(void* data, TSlmObject* object) {
  auto* view = static_cast<TSlideView3D*>(data);
  // ObjectAt sets the mode before each of its two searches: 2 takes only objects below a mask
  // stencil, 1 only the others that are not transparent for clicks. In mode 0, which holds outside
  // ObjectAt, nothing is accepted.
  const bool underMask = TSlideView3D::IsUnderMaskStencil(object->Props);
  switch (view->HitTestMode) {
    case 2:
      return underMask;
    case 1:
      return !object->TranspForClick && !underMask;
    default:
      return false;
  }
}

// The position of a state in the walk that visits a node, then its children from the last to the
// first; -1 when it is not reached.
int32_t ReverseWalkIndex(TSlmObjectProps* root, TSlmObjectProps* target) {
  // Counts the nodes passed before the target. For a root with children A and B, where B has a
  // child C, the root is 0, B 1, C 2 and A 3.
  int32_t count = 0;
  std::function<bool(TSlmObjectProps*)> visit = [&](TSlmObjectProps* node) {
    if (node == target) return true;
    ++count;
    for (int32_t i = node->Children.Count() - 1; i >= 0; --i)
      if (visit(node->Children.Get(i))) return true;
    return false;
  };
  return visit(root) ? count : -1;
}

}  // namespace

bool HasNoVisibleContent(TSlmObject* object) {
  // Tells which objects are still outlined when only invisible ones are to be. The four kinds
  // count as invisible whatever their opacity or fill; an object without Props has kKindNone and
  // is judged by the tests below.
  switch (KindOf(object)) {
    case kKindSplitter:
    case kKindViewport:
    case kKindMaskStencil:
    case kKindMaskContent:
      return true;
    default:
      break;
  }
  if (object->IsSplitter || object->GetOpacity() < 0.0001f) return true;
  // Only a solid fill with zero alpha makes a box invisible; a box with another fill mode counts
  // as visible whatever its Alpha1.
  if (auto* box = dynamic_cast<TSlmBox*>(object)) return box->FillMode == kFillSolid && box->Alpha1 == 0;
  return false;
}

// --- THostItem -----------------------------------------------------------------------------------

THostItem::THostItem(TSlideView3D* view) : View(view) {}

void THostItem::Dispose() {
  CloseSlide();
  FreeAndNil(Checkerboard);
  TDrawItem::Dispose();
}

void THostItem::FrameDone(TDeviceDrawer* drawer) {
  if (Slide != nullptr) Slide->FrameDone(drawer);
}

TImage* THostItem::GetPicture(int32_t number) {
  if (number != 1 && number != 2) return nullptr;
  return LoadEffectResourcePicture(number);
}

void THostItem::OpenSlide(int32_t slideIndex, int32_t slideCount, double time, const TEditorSlideTimes& timing) {
  (void)timing;  // the view keeps the record; ReloadSlide reads it there
  CloseSlide();
  TSlmHostCallbacks callbacks;
  // The callbacks capture a bare this, so neither host nor slide may outlive the item; CloseSlide,
  // which Dispose calls too, lets go of both.
  callbacks.EffectResource = [this](int32_t number) { return GetPicture(number); };
  callbacks.Section = [this](const std::u16string& name) -> TIniList* {
    return View->SectionCallback ? View->SectionCallback(name, View) : nullptr;
  };
  callbacks.Camera = [this](TVec3& eye) { View->GetEyePoint(eye); };
  callbacks.EffectBufferSize = [this](TPoint& size) { size = ShowSize; };
  TRef<TSlmSlideHost> host =
      TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(SharedFileAccessor(), false, View->FolderPath, std::move(callbacks)));
  // Pictures at their full resolution, whatever the zoom.
  host->DetailScale = 100;
  host->SlidesCount = slideCount;
  host->StartAsyncProducer();
  // The primary screen's size is the fallback; each key of the Main section replaces its own side
  // only, so a section with just a width keeps the real height.
  TPoint screen = kxscreen::GetScreen()->GetPrimarySize();
  if (TIniList* main = View->SectionCallback ? View->SectionCallback(u"Main", View) : nullptr) {
    if (TIniItem* width = main->FindKey(u"opt_scr_width")) screen.X = width->ReadInteger(screen.X);
    if (TIniItem* height = main->FindKey(u"opt_scr_height")) screen.Y = height->ReadInteger(screen.Y);
  }
  host->ScreenWidth = screen.X;
  host->ScreenHeight = screen.Y;
  TRef<TSlmSlide> slide = MakeRef<TSlmSlide>(host.Get(), 0);
  slide->OnBackgroundDrawn = [this](TSlmSlide* s, TDeviceDrawer* drawer) { DrawSurroundings(s, drawer); };
  // Updates run at an unchanged time too, and effect buffers show the effect-resource pictures.
  slide->AlwaysUpdate = true;
  slide->SetSize(TFloatPoint{static_cast<float>(ShowSize.X), static_cast<float>(ShowSize.Y)});
  slide->SlideIndex = slideIndex;
  // Up to here the local references own both objects, so an exception during the setup releases
  // them and leaves the members null. Slide must be set before ReloadSlide, which returns at once
  // without it.
  Host = host.Detach();
  Slide = slide.Detach();
  SlideIndex = slideIndex;
  ReloadSlide(time);
}

void THostItem::ReloadSlide(double time) {
  if (Slide == nullptr) return;
  auto section = [this](const std::u16string& name) -> TIniList* {
    return View->SectionCallback ? View->SectionCallback(name, View) : nullptr;
  };
  // The sections are asked for again at each reload, because the item keeps plain pointers that it
  // does not own.
  MainSection = section(u"Main");
  // Section names count from 1: slide index 0 reads "Slide1".
  SlideSection = section(u"Slide" + IntToStrW(SlideIndex + 1));
  TimesSection = section(u"Times");
  Slide->Load(MainSection, SlideSection, TimesSection, false, SlideIndex, View->Timing.TransitionIn,
              View->Timing.TransitionOut, false);
  Slide->Update(true, time);
  // Makes the next Draw take the view rectangle as new, so that the loaded slide gets its
  // ScreenPos and placement again.
  ForgetViewRect();
  View->Redraw(false);
}

void THostItem::CloseSlide() {
  FreeAndNil(Lines);
  // Outlined holds bare pointers to the slide's objects, so it is emptied before the slide goes.
  // The slide is released before the host it was made on.
  Outlined.clear();
  FocusIndex = -1;
  FreeAndNil(Slide);
  FreeAndNil(Host);
  MainSection = SlideSection = TimesSection = nullptr;
}

void THostItem::DrawSurroundings(TSlmSlide* slide, TDeviceDrawer* drawer) {
  TFloatPoint corners[4];
  slide->GetProjectedOutline(corners, 3, 0);
  // Taking the smaller and larger of two opposite corners keeps the edges in order even for a
  // mirrored outline. The regions above and below span the full reach and those at the sides only
  // the slide's height, so the four do not overlap.
  const float left = std::min(corners[0].X, corners[2].X), right = std::max(corners[0].X, corners[2].X);
  const float top = std::min(corners[0].Y, corners[2].Y), bottom = std::max(corners[0].Y, corners[2].Y);
  const float far = kSurroundingReach;
  const TFloatRect regions[4] = {
      {-far, -far, far, top},       // above
      {-far, bottom, far, far},     // below
      {-far, top, left, bottom},    // left
      {right, top, far, bottom},    // right
  };
  for (const TFloatRect& r : regions)
    if (r.Right > r.Left && r.Bottom > r.Top)
      drawer->FillRect(TFloatPoint{r.Left, r.Top}, TFloatPoint{r.Right, r.Bottom}, TSlideView3D::kBackgroundColor);
  TVec3 eye;
  View->GetEyePoint(eye);
  // Sets the parameters from ComputeOrigin again, so what the slide draws after this callback goes
  // on in its own projection.
  drawer->SetViewParams(ViewParamRect, ScaledSize, eye, false);
}

void THostItem::Draw(TDeviceDrawer* deviceDrawer) {
  auto* drawer = static_cast<T3DDrawer*>(deviceDrawer);
  T3DScreen* screen = drawer->Screen();
  const TRect screenRect = screen->ScreenRect();
  if (!EqualOrBothEmpty(screenRect, LastScreenRect)) {
    LastScreenRect = screenRect;
    // A zero counter asks the overlay for a full paint, which a screen of another size needs.
    FrameCounter = 0;
  }
  TRect view;
  if (!View->GetViewRect(view)) view = TRect{};
  // A view rectangle that differs from the last one drawn forces a scene draw even when nobody
  // asked for one.
  if (!EqualOrBothEmpty(view, LastViewRect)) View->SceneChanged = true;
  const bool full = View->FullPending;
  if (View->SceneChanged || full) {
    if (!IsEmptyRect(view)) drawer->ClearRect(TSlideView3D::kBackgroundColor, view);
    if (Slide != nullptr && !IsEmptyRect(view)) {
      // Placement is worked out only for a new rectangle. ScreenPos is its centre: a view from 10
      // to 810 gives X = 10 + 800 / 2 = 410.
      if (!(view == LastViewRect)) {
        LastViewRect = view;
        Slide->ScreenPos = TFloatPoint{static_cast<float>(view.Left + (view.Right - view.Left) / 2),
                                       static_cast<float>(view.Top + (view.Bottom - view.Top) / 2)};
        Slide->UpdatePlacement(true);
      }
      // The output is the view rectangle: the projection's centre and depth follow the view's eye.
      screen->SetOutputRect(view, 0, 1);
      // Has to come before the SlideToView calls below, which read the ViewOrigin it sets.
      View->ComputeOrigin(view);
      TVec3 corners[4];
      Slide->GetOutlineVertices(corners, 3, 0);
      TFloatPoint first, third;
      View->SlideToView(corners[0], first);
      View->SlideToView(corners[2], third);
      // Two opposite outline corners in view pixels; DrawAids places the bands and the safe frame
      // by this rectangle.
      SlideRect = TRect{RoundInt(first.X), RoundInt(first.Y), RoundInt(third.X), RoundInt(third.Y)};
      const bool sharpen = std::fabs(View->SharpenAmount) > 0.0001f;
      if (sharpen) {
        // The drawer draws its target back 1:1 over the whole output, in the state it found.
        drawer->ResetViewParams(true);
        drawer->BeginRenderToTexture();
        // Output rectangle, origin and projection are set a second time, now for the texture that
        // the slide is drawn into.
        screen->SetOutputRect(view, 0, 1);
        View->ComputeOrigin(view);
        const TFloatRect& r = ViewParamRect;
        screen->SetProjection(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, ScaledSize.X, ScaledSize.Y);
      }
      drawer->DrawItem(Slide);
      if (sharpen) drawer->EndRenderToTexture(View->SharpenAmount);
      // One unit is one device pixel again.
      TVec3 eye;
      View->GetEyePoint(eye);
      const float w = static_cast<float>(view.Right - view.Left), h = static_cast<float>(view.Bottom - view.Top);
      drawer->SetViewParams(TFloatRect{0, 0, w, h}, TFloatPoint{w, h}, eye, false);
      // Comes after the sharpened slide is drawn back, so lines, bands and handles are not
      // sharpened with it.
      DrawAids(drawer, view);
      drawer->ResetViewParams(true);
    }
  }
  // The overlay is painted on each draw, even when the scene block above was skipped.
  if (View->Overlay != nullptr) View->Overlay->Paint(drawer, full || FrameCounter == 0);
  if ((View->Overlay != nullptr && View->Overlay->IsBusy()) || full) ++FrameCounter;
}

void THostItem::DrawAids(T3DDrawer* drawer, const TRect& view) {
  const TRect& s = SlideRect;
  const TArgbColor band = View->Preview ? TSlideView3D::kBackgroundColor : TSlideView3D::kBandColor;
  auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b, TArgbColor colour) {
    // Cuts each rectangle to the view and drops what is left empty, so callers may pass edges that
    // lie outside or in reverse order.
    l = std::max(l, view.Left), t = std::max(t, view.Top), r = std::min(r, view.Right), b = std::min(b, view.Bottom);
    if (r > l && b > t)
      drawer->FillRect(TFloatPoint{float(l), float(t)}, TFloatPoint{float(r), float(b)}, colour);
  };
  // The slide's top and bottom are held to the view, and the bottom never above the top, so the
  // four bands cannot overlap. In a view from 0 to 600 a slide from -200 to 400 gives 0 and 400:
  // no upper band and a lower one from 400 to 600.
  const int32_t slideTop = std::clamp(s.Top, view.Top, view.Bottom);
  const int32_t slideBottom = std::clamp(s.Bottom, slideTop, view.Bottom);
  fill(view.Left, view.Top, view.Right, slideTop, band);
  fill(view.Left, slideBottom, view.Right, view.Bottom, band);
  fill(view.Left, slideTop, s.Left, slideBottom, band);
  fill(s.Right, slideTop, view.Right, slideBottom, band);
  if (View->Preview) return;
  if (View->SafeFrame) {
    const double ws = s.Right - s.Left;
    // One border width, taken from the slide's width, serves all four sides: 1000 pixels give
    // (1000 - 898.6) / 2 = 50.7, rounded to 51. The side strips run only between the upper and
    // lower ones, so no pixel is filled twice.
    const int32_t f = RoundInt((ws - ws / kTitleSafeRatio) / 2);
    fill(s.Left, s.Top, s.Right, s.Top + f, TSlideView3D::kSafeFrameColor);
    fill(s.Left, s.Bottom - f, s.Right, s.Bottom, TSlideView3D::kSafeFrameColor);
    fill(s.Left, s.Top + f, s.Left + f, s.Bottom - f, TSlideView3D::kSafeFrameColor);
    fill(s.Right - f, s.Top + f, s.Right, s.Bottom - f, TSlideView3D::kSafeFrameColor);
  }
  if (Lines == nullptr) Lines = New<TVertexBuffer>(drawer->Screen());
  Lines->Begin({}, 0);
  // Outlines are queued first, so grid lines cross over them; the handles follow in a batch of
  // their own and lie on top of both.
  QueueOutlines(view);
  if (View->GridVisible) QueueGrid(view);
  Lines->Flush();
  DrawHandles(drawer);
  const TRect& band2 = View->RubberBand;
  if (!IsEmptyRect(band2)) {
    const TArgbColor highlight = View->GetStyles() != nullptr ? View->GetStyles()->HighlightColor : 0xFF3399FFu;
    const TArgbColor opaque = highlight | 0xFF000000u;
    const float l = float(band2.Left), t = float(band2.Top), r = float(band2.Right), b = float(band2.Bottom);
    // The highlight's own alpha is replaced: 0xFF3399FF fills the inside as 0x803399FF and draws
    // the border as 0xFF3399FF. The fill goes first so that the border stays crisp on top.
    drawer->FillRect(TFloatPoint{l, t}, TFloatPoint{r, b}, (highlight & 0x00FFFFFFu) | 0x80000000u);
    Lines->Begin({}, 0);
    QueueBox(l, t, r, t + 1, opaque);
    QueueBox(l, b - 1, r, b, opaque);
    QueueBox(l, t + 1, l + 1, b - 1, opaque);
    QueueBox(r - 1, t + 1, r, b - 1, opaque);
    Lines->Flush();
  }
}

void THostItem::QueueBox(float left, float top, float right, float bottom, TArgbColor colour) {
  // Two triangles that share the diagonal from top right to bottom left. They are only queued: the
  // caller must have called Lines->Begin and must call Flush afterwards.
  Lines->AddTriangle(TVec3{left, top, 0}, TVec3{right, top, 0}, TVec3{left, bottom, 0}, {}, {}, {}, colour, colour,
                     colour, 0);
  Lines->AddTriangle(TVec3{right, top, 0}, TVec3{right, bottom, 0}, TVec3{left, bottom, 0}, {}, {}, {}, colour,
                     colour, colour, 0);
}

void THostItem::QueueSegment(const TFloatPoint& a, const TFloatPoint& b, TArgbColor colour) {
  const float dx = b.X - a.X, dy = b.Y - a.Y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Written as a negated test so that a NaN length is dropped along with zero, before the division
  // below.
  if (!(length > 0)) return;
  // Half a pixel to each side along the perpendicular.
  const float nx = -dy / length * 0.5f, ny = dx / length * 0.5f;
  // A segment from (0, 0) to (10, 0) has the normal (0, 0.5), which makes a strip from y = -0.5 to
  // y = 0.5.
  const TVec3 p1{a.X + nx, a.Y + ny, 0}, p2{b.X + nx, b.Y + ny, 0}, p3{a.X - nx, a.Y - ny, 0}, p4{b.X - nx, b.Y - ny, 0};
  Lines->AddTriangle(p1, p2, p3, {}, {}, {}, colour, colour, colour, 0);
  Lines->AddTriangle(p2, p4, p3, {}, {}, {}, colour, colour, colour, 0);
}

void THostItem::QueueOutlines(const TRect&) {
  TVec3 eye;
  View->GetEyePoint(eye);
  // A plane one unit in front of the eye; points at or behind it are kept out of the projection.
  // With a view 600 high the eye is at Z -600 and the plane at -599.
  const float nearZ = eye.Z + 1;
  for (TSlmObject* object : Outlined) {
    // Outlined only names the candidates. Whether an object is still selected is asked at each
    // draw.
    if (!IsSelectedObject(object) || KindOf(object) == kKindSplitter || object->IsSplitter) continue;
    if (View->OutlineInvisibleOnly && !HasNoVisibleContent(object)) continue;
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, kOutlineMargin);
    for (int32_t i = 0; i < 4; ++i) {
      // Copies, so that cutting this edge does not move the corner that the next edge shares.
      TVec3 a = corners[i], b = corners[(i + 1) % 4];
      if (a.Z <= nearZ && b.Z <= nearZ) continue;
      // An edge crossing the plane is cut there.
      if (a.Z <= nearZ || b.Z <= nearZ) {
        // Exactly one end is behind the plane here, so the depths differ and the division is
        // sound. For a plane at -599 and ends at -700 and -500, t is 101 / 200 = 0.505.
        const float t = (nearZ - a.Z) / (b.Z - a.Z);
        const TVec3 cut{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, nearZ};
        (a.Z <= nearZ ? a : b) = cut;
      }
      TFloatPoint va, vb;
      View->SlideToView(a, va);
      View->SlideToView(b, vb);
      QueueSegment(va, vb, TSlideView3D::kOutlineColor);
    }
  }
}

void THostItem::QueueGrid(const TRect& view) {
  const TEditorGridSettings& g = View->Grid;
  const float s = View->GetScale();
  float stepX, stepY;
  if (g.SizeInPixels != 0) {
    // With a size in pixels both steps come from the one cell size, scaled with the zoom. The
    // minimum also keeps the divisions by the steps below away from zero.
    stepX = stepY = std::max(kMinGridCellSize, g.CellSize * s);
  } else {
    if (g.HorCellNumber < 1 || g.VertCellNumber < 1) AssertFailed("Assertion failure", kUnitPath, __LINE__);
    // Otherwise the show is divided into cells: 1920 pixels at scale 0.5 in 16 columns give a step
    // of 60.
    stepX = std::max(kMinGridCellSize, ShowSize.X * s / g.HorCellNumber);
    stepY = std::max(kMinGridCellSize, ShowSize.Y * s / g.VertCellNumber);
  }
  // Offsets are percentages of a cell: 25 with a step of 60 shifts the lines by 15 pixels.
  const int32_t offX = RoundInt(g.OffsetX * 0.01 * stepX), offY = RoundInt(g.OffsetY * 0.01 * stepY);
  TFloatPoint corners[4];
  Slide->GetProjectedOutline(corners, 3, 0);
  // The grid starts from the slide's projected corner, so it moves with the slide when the view is
  // panned.
  const TFloatPoint origin = View->ScreenPlaneToView(corners[0]);
  const float sx = origin.X, sy = origin.Y;
  const float l = float(view.Left), t = float(view.Top), r = float(view.Right), b = float(view.Bottom);
  // Solves y = k * stepY - offY + sy for the view's edges. With offY 0, sy 100, stepY 50 and a
  // view from 0 to 600, the rows run from -2 to 10. Rounding to the nearest may add a line just
  // outside but drops none inside.
  const int32_t firstRow = RoundInt((offY - sy + t) / stepY), lastRow = RoundInt((offY - sy + b) / stepY);
  const int32_t firstColumn = RoundInt((offX - sx + l) / stepX), lastColumn = RoundInt((offX - sx + r) / stepX);
  auto rows = [&](bool tenths) {
    for (int32_t k = firstRow; k <= lastRow; ++k) {
      if ((k % 10 == 0) != tenths) continue;
      const float y = k * stepY - offY + sy;
      QueueBox(l, y, r, y + 1, tenths ? g.Color2 : g.Color);
    }
  };
  // Ordinary rows, then the columns, then every tenth row, so that the tenth rows are not broken
  // by columns in the other colour.
  rows(false);
  for (int32_t k = firstColumn; k <= lastColumn; ++k) {
    const float x = k * stepX - offX + sx;
    QueueBox(x, t, x + 1, b, k % 10 == 0 ? g.Color2 : g.Color);
  }
  rows(true);
}

void THostItem::QueueHandle(const TFloatPoint& point, int32_t radius) {
  const float x = float(RoundInt(point.X) - radius), y = float(RoundInt(point.Y) - radius);
  // Odd, so the handle has a middle pixel on the point: radius 3 gives a 7 x 7 square with a 5 x 5
  // centre.
  const float side = float(2 * radius + 1);
  QueueBox(x, y, x + side, y + side, TSlideView3D::kOutlineColor);
  QueueBox(x + 1, y + 1, x + side - 1, y + side - 1, TSlideView3D::kHandleCentreColor);
}

void THostItem::DrawHandles(T3DDrawer* drawer) {
  // Handles need exactly one outlined object that also has the focus, the state OutlineSingle sets
  // when focused is true.
  if (Outlined.size() != 1 || FocusIndex != 0) return;
  TSlmObject* object = Outlined[0];
  if (!IsSelectedObject(object) || KindOf(object) == kKindSplitter || object->IsSplitter) return;
  TVec3 eye;
  View->GetEyePoint(eye);
  const float nearZ = eye.Z + 1;
  const int32_t r = View->Scale(3);
  Lines->Begin({}, 0);
  if (!View->OutlineInvisibleOnly || HasNoVisibleContent(object)) {
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, kOutlineMargin);
    for (int32_t i = 0; i < 4; ++i) {
      if (corners[i].Z <= nearZ) continue;
      TFloatPoint corner, middle;
      View->SlideToView(corners[i], corner);
      // The middle is taken in space and projected afterwards; on a tilted object it differs from
      // the midpoint of the two projected corners.
      View->SlideToView(MidVec3(corners[i], corners[(i + 1) % 4]), middle);
      QueueHandle(corner, r);
      QueueHandle(middle, r);
    }
  }
  const TVec3 centre = object->Frame.Origin;
  TFloatPoint mark;
  const bool markShown = centre.Z > nearZ;
  if (markShown) View->SlideToView(centre, mark);
  if (markShown && View->CentreMark == nullptr) QueueHandle(mark, r);
  // The queued handles must be drawn before the picture of the centre mark, which is to lie on top
  // of them.
  Lines->Flush();
  if (markShown && View->CentreMark != nullptr) {
    TImage* image = View->CentreMark;
    float kx = 1, ky = 1;
    // The picture keeps its own size until the scaled radius has grown from 3 to at least 4.
    if (r >= 4 && View->GetStyles() != nullptr) {
      kx = static_cast<float>(View->GetStyles()->ScaleX);
      ky = static_cast<float>(View->GetStyles()->ScaleY);
    }
    // The picture's own centre goes on the mark: a width of 7 gives 3 and a width of 8 gives 3.5.
    const TFloatPoint pixel{(image->Width() - 1) / 2.0f, (image->Height() - 1) / 2.0f};
    TImageDrawParams params;
    params.Smoothing = kx == 1 && ky == 1 ? 0 : 2;
    drawer->DrawImage(image, TVec3{float(RoundInt(mark.X)), float(RoundInt(mark.Y)), 0}, pixel, TVec3{kx, 0, 0},
                      TVec3{0, ky, 0}, params);
  }
}

// --- TSlideView3D --------------------------------------------------------------------------------

TSlideView3D::TSlideView3D(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}

void TSlideView3D::CreateContent() {
  Engine = GetEngine();
  // Skipped when a device control is there already; without the hook the view has no device, and
  // so no drawer either.
  if (DeviceControl == nullptr && CreateFrameDrawDeviceHook != nullptr) {
    DeviceControl = CreateFrameDrawDeviceHook(CreateChildFrame(), "DrawDevice");
    if (TDrawDevice* device = DeviceControl != nullptr ? DeviceControl->GetDevice() : nullptr)
      device->OnRepaint = [this](TObject*) { DeviceRepaint(); };
  }
  if (HostItem == nullptr) HostItem = New<THostItem>(this);
  ReadGridSettings(nullptr, Grid);
  GridVisible = false;
  StartRefreshTimer(this);
  // A view laid out before its content gets its drawer now.
  if (Width() > 0 && Height() > 0) AfterResize();
}

void TSlideView3D::Dispose() {
  // The order matters: first no more refresh events, then the host item, whose slide and vertex
  // buffer were used with the drawer's screen, then the drawer, and last the device's callback,
  // which captures this view.
  StopRefreshTimer(this);
  FreeAndNil(CentreMark);
  FreeAndNil(Overlay);
  FreeAndNil(HostItem);
  if (Drawer != nullptr) {
    if (Drawer->IsReady()) Drawer->Close();
    FreeAndNil(Drawer);
  }
  if (DeviceControl != nullptr) {
    if (TDrawDevice* device = DeviceControl->GetDevice()) device->OnRepaint = nullptr;
    DeviceControl = nullptr;  // freed with the children
  }
  TFormComponent::Dispose();
}

void TSlideView3D::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormComponent::HandleEvent(sender, code, param);
  // The timer redraws only for a slide that reports a change, and not at all in preview.
  if (code == kRefreshEvent && !Preview && GetSlide() != nullptr && GetSlide()->IsChanged()) Redraw(false);
}

void TSlideView3D::AfterResize() {
  TFormComponent::AfterResize();
  if (Width() <= 0 || Height() <= 0) return;
  if (DeviceControl != nullptr) DeviceControl->SetBounds(TRect{0, 0, Width(), Height()});
  // The drawer is made at the first size that is not empty, once engine and device exist, whether
  // the resize or CreateContent comes last.
  if (Drawer == nullptr && Engine != nullptr && DeviceControl != nullptr) {
    if (TDrawDevice* device = DeviceControl->GetDevice()) {
      Drawer = New<T3DDrawer>();
      // Opening may make the device ask for a repaint; DeviceRepaint returns while the depth is
      // not zero, so it cannot draw with a half-open drawer.
      ++CallbackDepth;
      try {
        Drawer->Open(device);
      } catch (...) {
        --CallbackDepth;
        throw;
      }
      --CallbackDepth;
    }
  }
  Redraw(true);
}

void TSlideView3D::DeviceRepaint() {
  if (CallbackDepth != 0) return;
  ++CallbackDepth;
  try {
    Redraw(true);
  } catch (...) {
    --CallbackDepth;
    throw;
  }
  --CallbackDepth;
}

void TSlideView3D::Redraw(bool full) {
  // The flags are set before the lock test, so a request made under a lock is remembered. They are
  // cleared only after the draw, because THostItem::Draw reads them, and stay set if the draw
  // throws.
  if (full) FullPending = true;
  SceneChanged = true;
  if (LockCount != 0 || Drawer == nullptr || HostItem == nullptr) return;
  Drawer->DrawItem(HostItem);
  FullPending = false;
  SceneChanged = false;
}

int32_t TSlideView3D::AdjustLock(int32_t delta) {
  // Changes the count only: reaching zero here does not draw, unlike in Unlock.
  LockCount += delta;
  return LockCount;
}

int32_t TSlideView3D::Unlock() {
  if (LockCount > 0) {
    --LockCount;
    // Passing false loses nothing: a full redraw asked for under the lock is still noted in
    // FullPending.
    if (LockCount == 0 && (SceneChanged || (Overlay != nullptr && Overlay->IsBusy()))) Redraw(false);
  }
  return LockCount;
}

int32_t TSlideView3D::SuspendLocks() {
  const int32_t previous = LockCount;
  // However many locks are held, one Unlock then lets the pending draw through. With 3 locks the
  // count goes to 1, then 0, and 3 is returned for the caller to put back with AdjustLock.
  if (LockCount > 0) {
    LockCount = 1;
    Unlock();
  }
  return previous;
}

TSlmSlide* TSlideView3D::GetSlide() const { return HostItem != nullptr ? HostItem->Slide : nullptr; }

bool TSlideView3D::GetViewRect(TRect& rect) const {
  if (DeviceControl == nullptr) return false;
  // A control of 800 x 600 with margins of 10 gives {10, 10, 790, 590}. Large margins can make it
  // empty, which still returns true.
  rect = TRect{Margins.Left, Margins.Top, DeviceControl->Width() - Margins.Right,
               DeviceControl->Height() - Margins.Bottom};
  return true;
}

void TSlideView3D::GetEyePoint(TVec3& eye) const {
  TRect v;
  if (!GetViewRect(v)) v = TRect{};
  const int32_t w = v.Right - v.Left, h = v.Bottom - v.Top;
  // The eye stands over the view's centre at a distance equal to its height: {0, 0, 800, 600}
  // gives (400, 300, -600).
  eye = TVec3{static_cast<float>(v.Left + w / 2), static_cast<float>(v.Top + h / 2), -static_cast<float>(h)};
}

float TSlideView3D::GetScale() const {
  const float zoom = HostItem != nullptr ? HostItem->Zoom : 0;
  // A zoom below kMinZoom, such as 0, means fit to the view.
  if (zoom >= kMinZoom) return zoom;
  TRect v;
  if (!GetViewRect(v) || HostItem == nullptr) return kMinFitScale;
  const float w = static_cast<float>(v.Right - v.Left), h = static_cast<float>(v.Bottom - v.Top);
  const float sw = static_cast<float>(std::abs(HostItem->ShowSize.X)) + kFitBorder;
  const float sh = static_cast<float>(std::abs(HostItem->ShowSize.Y)) + kFitBorder;
  // The tighter side decides: a 1920 x 1080 show in a view of 976 x 572 gives min(976 / 1952, 572
  // / 1112) = 0.5.
  return std::max(kMinFitScale, std::min(w / sw, h / sh));
}

void TSlideView3D::ComputeOrigin(const TRect& view) {
  const float s = GetScale();
  const float w = static_cast<float>(view.Right - view.Left), h = static_cast<float>(view.Bottom - view.Top);
  // Without a pan the view's centre stays put: 800 wide at scale 0.5 gives bx = 200 - 400 = -200
  // and an origin of 200, so 400 maps to 400 * 0.5 + 200 = 400. Pan is a fraction of the show's
  // size: 0.1 of 1000 at that scale moves the picture 50 pixels to the left.
  const float bx = w * s / 2 - w / 2 + s * HostItem->ShowSize.X * HostItem->Pan.X;
  const float by = h * s / 2 - h / 2 + s * HostItem->ShowSize.Y * HostItem->Pan.Y;
  // Rounded to whole pixels, while ViewParamRect keeps the fraction.
  ViewOrigin = TPoint{RoundInt(view.Left - bx), RoundInt(view.Top - by)};
  HostItem->ViewParamRect = TFloatRect{bx, by, w + bx, h + by};
  HostItem->ScaledSize = TFloatPoint{s * w, s * h};
  TVec3 eye;
  GetEyePoint(eye);
  if (Drawer != nullptr) Drawer->SetViewParams(HostItem->ViewParamRect, HostItem->ScaledSize, eye, false);
}

void TSlideView3D::SetGrid(const TEditorGridSettings& options, bool visible) {
  Grid = options;
  GridVisible = visible;
  Redraw(false);
}

void TSlideView3D::SetShowSize(int32_t width, int32_t height) {
  if (HostItem == nullptr || (HostItem->ShowSize.X == width && HostItem->ShowSize.Y == height)) return;
  HostItem->ShowSize = TPoint{width, height};
  HostItem->ForgetViewRect();
  // An open slide is resized at once; otherwise THostItem::OpenSlide picks up the stored ShowSize.
  if (TSlmSlide* slide = GetSlide()) slide->SetSize(TFloatPoint{static_cast<float>(width), static_cast<float>(height)});
  Redraw(false);
}

void TSlideView3D::SetZoom(float zoom, float panX, float panY) {
  if (HostItem == nullptr) return;
  HostItem->Zoom = zoom;
  HostItem->Pan = TFloatPoint{panX, panY};
  HostItem->ForgetViewRect();
  Redraw(false);
}

void TSlideView3D::SetMargins(const TRect& margins) {
  if (margins == Margins) return;
  Margins = margins;
  if (HostItem != nullptr) HostItem->ForgetViewRect();
  Redraw(false);
}

void TSlideView3D::SetPreview(bool on) {
  if (on == Preview) return;
  Preview = on;
  Redraw(false);
}

void TSlideView3D::SetSafeFrame(bool on) {
  SafeFrame = on;
  Redraw(false);
}

void TSlideView3D::SetSharpenAmount(float amount) {
  SharpenAmount = amount;
  Redraw(false);
}

// Does not redraw; the new overlay shows with the next draw.
void TSlideView3D::SetOverlay(TSlideViewOverlay* overlay) { AssignRef(Overlay, overlay); }

void TSlideView3D::OpenSlide(int32_t slideIndex, int32_t slideCount, double localTime, double baseTime,
                             const TEditorSlideTimes& timing) {
  if (GetSlide() == nullptr) {
    // The empty view shows at once.
    const int32_t previous = SuspendLocks();
    // The locks are lifted for this one draw, since otherwise a locked caller would see nothing
    // until its Unlock.
    Redraw(true);
    AdjustLock(previous);
  }
  if (!SectionCallback) {
    CloseSlide();
    return;
  }
  // Must be stored before the host item opens the slide, because its ReloadSlide reads the
  // transitions from View->Timing.
  Timing = timing;
  BaseTime = baseTime;
  LocalTime = localTime;
  HostItem->OpenSlide(slideIndex, slideCount, baseTime + localTime, timing);
}

void TSlideView3D::ReloadSlide(int32_t slideCount, const TEditorSlideTimes& timing, double localTime) {
  if (GetSlide() == nullptr) return;
  HostItem->Host->SlidesCount = slideCount;
  Timing = timing;
  LocalTime = localTime;
  // The base time is still the one given to OpenSlide: base 12 and local 1.5 update the slide at
  // 13.5.
  HostItem->ReloadSlide(BaseTime + localTime);
}

void TSlideView3D::CloseSlide() {
  // Only the timing and the slide go; there is no redraw here, so the caller decides when the
  // empty view shows.
  Timing = TEditorSlideTimes{};
  if (HostItem != nullptr) HostItem->CloseSlide();
}

void TSlideView3D::SetTime(double localTime) {
  TSlmSlide* slide = GetSlide();
  if (slide == nullptr) {
    LocalTime = 0;
    return;
  }
  LocalTime = localTime;
  slide->Update(true, BaseTime + localTime);
  Redraw(false);
}

void TSlideView3D::SlideToView(const TVec3& point, TFloatPoint& result) const {
  TVec3 eye;
  GetEyePoint(eye);
  // Perspective first, then zoom and pan: the point is projected from the eye to the screen plane
  // and then moved to view pixels.
  result = ScreenPlaneToView(ProjectToScreenPlane(point, eye));
}

TFloatPoint TSlideView3D::ScreenPlaneToView(const TFloatPoint& q) const {
  TRect v;
  if (!GetViewRect(v)) v = TRect{};
  const float s = GetScale();
  return TFloatPoint{(q.X - v.Left) * s + ViewOrigin.X, (q.Y - v.Top) * s + ViewOrigin.Y};
}

bool TSlideView3D::ViewToSlide(TFloatPoint& result, float x, float y) const {
  const float s = GetScale();
  if (s <= 0.00001f) return false;
  TRect v;
  if (!GetViewRect(v)) v = TRect{};
  // Undoes ScreenPlaneToView only, not the perspective, so the result is a point on the screen
  // plane.
  result = TFloatPoint{(x - ViewOrigin.X) / s + v.Left, (y - ViewOrigin.Y) / s + v.Top};
  return true;
}

TSlmObjectProps* TSlideView3D::ObjectAt(float x, float y) {
  TSlmSlide* slide = GetSlide();
  TFloatPoint point;
  if (slide == nullptr || !ViewToSlide(point, x, y)) return nullptr;
  const float px = std::nearbyint(point.X), py = std::nearbyint(point.Y);
  TSlmObject* underMask = nullptr;
  TSlmObject* plain = nullptr;
  // Puts the mode back to 0 on each way out, also on an exception, so a later hit test with this
  // filter accepts nothing by accident.
  struct TModeReset {
    uint8_t& Mode;
    ~TModeReset() { Mode = 0; }
  } reset{HitTestMode};
  TFloatPoint local;
  HitTestMode = 2;
  underMask = slide->FindObjectAt(local, AcceptHit, this, px, py);
  HitTestMode = 1;
  plain = slide->FindObjectAt(local, AcceptHit, this, px, py);
  TSlmObject* chosen = plain != nullptr ? plain : underMask;
  if (underMask != nullptr && plain != nullptr && slide->Props != nullptr) {
    // With a hit from both searches, the reverse walk decides: a plain hit at 2 and a masked one
    // at 5 return the masked one. If the walk does not reach the plain one, that one is kept.
    const int32_t a = ReverseWalkIndex(slide->Props, underMask->Props);
    const int32_t b = ReverseWalkIndex(slide->Props, plain->Props);
    if (b >= 0 && (a < 0 || b < a)) chosen = underMask;
  }
  return chosen != nullptr ? chosen->Props : nullptr;
}

TSlmObject* TSlideView3D::FindObject(const std::u16string& name) const {
  TSlmObject* found = nullptr;
  WalkObjects(GetSlide(), [&](TSlmObject* object) {
    // With duplicate names the first object in depth-first order wins.
    if (object->NodeName.ToWide() != name) return false;
    found = object;
    return true;
  });
  return found;
}

TSlmObjectProps* TSlideView3D::FindObjectProps(const std::u16string& name) const {
  TSlmObject* object = FindObject(name);
  return object != nullptr ? object->Props : nullptr;
}

void TSlideView3D::SetOutlined(const std::vector<TSlmObjectProps*>& selection, int32_t focusIndex) {
  if (HostItem == nullptr) return;
  std::vector<TSlmObject*> list;
  WalkObjects(GetSlide(), [&](TSlmObject* object) {
    const std::u16string name = object->NodeName.ToWide();
    for (TSlmObjectProps* member : selection)
      if (member != nullptr && member->Name.ToWide() == name) {
        list.push_back(object);
        break;
      }
    return false;
  });
  if (focusIndex < 0 || focusIndex >= static_cast<int32_t>(list.size())) focusIndex = -1;
  // The same outline and focus cause no redraw, so callers may repeat the call freely.
  if (list == HostItem->Outlined && focusIndex == HostItem->FocusIndex) return;
  HostItem->Outlined = std::move(list);
  HostItem->FocusIndex = focusIndex;
  Redraw(false);
}

bool TSlideView3D::OutlineSingle(const std::u16string& name, bool focused) {
  if (HostItem == nullptr) return false;
  TSlmObject* object = name.empty() ? nullptr : FindObject(name);
  // An empty or unknown name clears the outline and returns false, redrawing only if something was
  // outlined.
  if (object == nullptr) {
    const bool wasEmpty = HostItem->Outlined.empty();
    HostItem->Outlined.clear();
    HostItem->FocusIndex = -1;
    if (!wasEmpty) Redraw(false);
    return false;
  }
  const int32_t focus = focused ? 0 : -1;
  if (HostItem->Outlined.size() == 1 && HostItem->Outlined[0] == object && HostItem->FocusIndex == focus) return true;
  HostItem->Outlined = {object};
  HostItem->FocusIndex = focus;
  Redraw(false);
  return true;
}

int32_t TSlideView3D::OutlinedCount() const {
  return HostItem != nullptr ? static_cast<int32_t>(HostItem->Outlined.size()) : 0;
}

void TSlideView3D::SetRubberBand(const TRect& rect) {
  const bool same = EqualOrBothEmpty(rect, RubberBand);
  // Stored even when both rectangles are empty; only the redraw is saved.
  RubberBand = rect;
  if (!same) Redraw(false);
}

bool TSlideView3D::IsUnderMaskStencil(TSlmObjectProps* state) {
  if (state == nullptr) return false;
  // Starts at the parent, so a mask stencil does not count as being under itself.
  for (TSlmObjectProps* p = state->Parent; p != nullptr; p = p->Parent)
    if (p->Kind == kKindMaskStencil) return true;
  return false;
}

// --- zoom texts ----------------------------------------------------------------------------------

std::u16string FormatScalePercent(double value) {
  // A NaN reads as the smallest zoom rather than as an undefined conversion.
  if (!(value >= kMinScalePercent)) value = kMinScalePercent;
  value = std::min(value, kMaxScalePercent);
  std::u16string text = FormatFixed(RoundHalfEven(value * 100), 0, u'.');
  // Two decimals, then trailing zeros go: 12.5 becomes "1250", "12,50" and "12,5"; 100 becomes
  // "100,00" and "100". The minimum of 5 gives at least three digits, so the insert position
  // exists, and the comma stops the zeros of the whole part from being removed.
  text.insert(text.size() - 2, 1, u',');
  while (text.back() == u'0') text.pop_back();
  if (text.back() == u',') text.pop_back();
  return text;
}

double ParseScalePercent(const std::u16string& text) {
  std::u16string number = text;
  if (!number.empty() && number.back() == u'%') number.pop_back();
  // Only the first comma is a separator: "1,5,0" is no number.
  const size_t comma = number.find(u',');
  if (comma != std::u16string::npos) number[comma] = u'.';
  double value = 0;
  // A result of 0 means no usable number, and negative values count as that too. Others are held
  // to the limits: "12,5%" gives 12.5, "3" gives 5 and "20000" gives 10000.
  if (number.find(u',') != std::u16string::npos || !ParseLocalNumber(number, value) || value < 0.00001) return 0;
  return std::clamp(value, kMinScalePercent, kMaxScalePercent);
}

}  // namespace slm
