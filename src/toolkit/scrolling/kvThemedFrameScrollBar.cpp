/*
 * Builds a scroll bar from two arrow buttons, a thumb and the two stretches of track beside it,
 * each a child part painted by a shared theme. A press or drag on a part calls the bar's SetParams
 * with a new Position, and the bar's Change lays the parts out again from Position and PageSize.
 * Each part turns its hot, pressed and bar-active flags into a state name, by which the theme
 * renders its image. The bar is put to use by replacing the global creation hook, with the earlier
 * creator kept as a fallback.
 */
#include "toolkit/scrolling/kvThemedFrameScrollBar.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/kvTimer2.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/scrolling/winXPFrameScrollBarTheme.h"

namespace slm {

namespace {

// Indexed by part code, and ParseStateName returns the index as the part, so the order must match
// the codes.
const char16_t* const kPartNames[6] = {u"sbFirstButton", u"sbSecondButton", u"sbThumb",
                                       u"sbUpperTrack",  u"sbLowerTrack",   u"sbSizeBox"};

TAllocFrameScrollBarHook PreviousScrollBarCreator = nullptr;

// Drag slack around the track: along the bar, and across it.
constexpr int32_t kDragSlackAlong = 64;
constexpr int32_t kDragSlackAcross = 128;

}  // namespace

// Setting this to null makes CreateThemedScrollBar look for no theme and use the earlier creator,
// if there is one.
TFrameScrollBarThemeHook ScrollBarThemeHook = &AllocWinXPFrameScrollBarTheme;

// Builds orientation, part and one state word; the first match wins in the order disabled,
// pressed, hot, bar active. A pressed button or track whose pointer has left it reads as Hot, as
// in "VsbFirstButtonHot", while the thumb stays Pressed because a drag may leave it.
void ScrollBarStateName(uint8_t part, uint8_t state, uint8_t orientation, std::u16string& name) {
  SLM_ASSERT(orientation <= kSbVertical, "ScrollBarStateName: unknown orientation");
  SLM_ASSERT(part <= kSbSizeBox, "ScrollBarStateName: unknown part");
  name = orientation == kSbVertical ? u"V" : u"H";
  name += kPartNames[part];
  if (state & kSbDisabled) name += u"Disabled";
  else if (state & kSbPressed) name += (part == kSbThumb || (state & kSbHot)) ? u"Pressed" : u"Hot";
  else if (state & kSbHot) name += u"Hot";
  else if (state & kSbBarActive) name += u"Focused";
  else name += u"Normal";
}

// Reads back names made by ScrollBarStateName, with one flag at most: "HsbThumbPressed" gives
// horizontal, thumb, kSbPressed. Flags that the name dropped are lost. Should execution go on
// after a failed assertion, the results fall back to horizontal and part 0; a name without a state
// word gives state 0.
void ParseStateName(const std::u16string& name, uint8_t& orientation, uint8_t& part, uint8_t& state) {
  const bool known = !name.empty() && (name[0] == u'H' || name[0] == u'V');
  SLM_ASSERT(known, "ParseStateName: no orientation");
  orientation = !name.empty() && name[0] == u'V' ? kSbVertical : kSbHorizontal;
  part = 0xFF;
  for (uint8_t i = 0; i < 6; ++i)
    if (name.find(kPartNames[i]) != std::u16string::npos) part = i;
  SLM_ASSERT(part != 0xFF, "ParseStateName: no part name");
  if (part == 0xFF) part = 0;
  state = 0;
  static const struct {
    const char16_t* Word;
    uint8_t Code;
  } words[] = {{u"Disabled", kSbDisabled}, {u"Normal", 0}, {u"Pressed", kSbPressed}, {u"Hot", kSbHot},
               {u"Focused", kSbBarActive}};
  for (const auto& w : words)
    if (name.find(w.Word) != std::u16string::npos) {
      state = w.Code;
      break;
    }
}

// --- painter base --------------------------------------------------------------------------------

void TFrameScrollBarTheme::GetPreferredSize(uint8_t orientation, TPoint& size) {
  SLM_ASSERT(orientation <= kSbVertical, "TFrameScrollBarTheme: unknown orientation");
  const TToolkitMetrics& m = ToolkitMetrics();
  // The 121 is just a starting length for a new bar; ConstrainSize uses only the thickness.
  size = orientation == kSbHorizontal ? TPoint{121, m.HorzArrow.Y} : TPoint{m.VertArrow.X, 121};
}

// A which of 0 is the left or top button, any other value the right or bottom one. GetPartRect
// passes the part code straight in, so the first button's code has to be 0. On a bar 200 wide with
// arrows 17 wide the two span 0..17 and 183..200.
void TFrameScrollBarTheme::GetButtonRect(const TPoint& barSize, uint8_t orientation, int32_t which, TRect& rect) {
  SLM_ASSERT(orientation <= kSbVertical, "TFrameScrollBarTheme: unknown orientation");
  const TToolkitMetrics& m = ToolkitMetrics();
  if (orientation == kSbHorizontal) {
    const int32_t w = m.HorzArrow.X;
    rect = which == 0 ? TRect{0, 0, w, barSize.Y} : TRect{barSize.X - w, 0, barSize.X, barSize.Y};
  } else {
    const int32_t h = m.VertArrow.Y;
    rect = which == 0 ? TRect{0, 0, barSize.X, h} : TRect{0, barSize.Y - h, barSize.X, barSize.Y};
  }
}

int32_t TFrameScrollBarTheme::GetThumbLength(const TRect& track, uint8_t orientation, float pageSize) {
  SLM_ASSERT(orientation <= kSbVertical, "TFrameScrollBarTheme: unknown orientation");
  const TToolkitMetrics& m = ToolkitMetrics();
  const bool horz = orientation == kSbHorizontal;
  const int32_t length = horz ? track.Right - track.Left : track.Bottom - track.Top;
  // Page size 0.4 on a track of 166 gives 66. A very small page falls back to the minimum from the
  // metrics, so the thumb can still be grabbed.
  const int32_t l = static_cast<int32_t>(std::lround(pageSize * static_cast<float>(length)));
  return std::max(l, horz ? m.HorzThumbWidth : m.VertThumbHeight);
}

bool TFrameScrollBarTheme::GetTrackRect(const TPoint& barSize, uint8_t orientation, TRect& rect) {
  SLM_ASSERT(orientation <= kSbVertical, "TFrameScrollBarTheme: unknown orientation");
  const TToolkitMetrics& m = ToolkitMetrics();
  if (orientation == kSbHorizontal) rect = TRect{m.HorzArrow.X, 0, barSize.X - m.HorzArrow.X, barSize.Y};
  else rect = TRect{0, m.VertArrow.Y, barSize.X, barSize.Y - m.VertArrow.Y};
  return true;
}

// False means no animation; UpdateState then switches with a time of 0.
bool TFrameScrollBarTheme::GetTransitionTime(uint8_t, uint8_t, uint8_t, uint32_t& ms) {
  ms = 0;
  return false;
}

void TFrameScrollBarTheme::GetStateName(uint8_t part, uint8_t state, uint8_t orientation, std::u16string& name) {
  ScrollBarStateName(part, state, orientation, name);
}

TImage* TFrameScrollBarTheme::RenderPart(const std::u16string&, const TPoint&, TPoint& offset) {
  offset = TPoint{};
  return nullptr;
}

// --- parts ---------------------------------------------------------------------------------------

TThemedScrollBarPart::TThemedScrollBarPart(TDrawFrame* frame, TThemedFrameScrollBar* bar, uint8_t kind)
    : TThemedControlAnimatedPart(frame), PartKind(kind), ScrollBar(bar) {}

void TThemedScrollBarPart::Dispose() {
  // LayoutParts and RecomputeBarActive skip null entries, so clearing the slot keeps them off a
  // disposed part.
  if (!Released() && ScrollBar && ScrollBar->Parts[PartKind] == this) ScrollBar->Parts[PartKind] = nullptr;
  TThemedControlAnimatedPart::Dispose();
}

uint8_t TThemedScrollBarPart::GetStateFlags() {
  uint8_t state = IsEnabled() ? 0 : kSbDisabled;
  if (Hot) state |= kSbHot;
  if (Pressed) state |= kSbPressed;
  if (BarActive) state |= kSbBarActive;
  return state;
}

void TThemedScrollBarPart::UpdateState() {
  if (!ScrollBar) return;
  SLM_ASSERT(ScrollBar->Theme, "TThemedScrollBarPart: no painter");
  const uint8_t state = GetStateFlags();
  std::u16string name;
  ScrollBar->Theme->GetStateName(PartKind, state, ScrollBar->Orientation(), name);
  uint32_t ms = 0;
  // LastState still holds the previous flags here, which lets the theme choose a time for this
  // very change; it is overwritten only afterwards.
  if (!ScrollBar->Theme->GetTransitionTime(PartKind, LastState, state, ms)) ms = 0;
  SetState(name, ms);
  LastState = state;
}

void TThemedScrollBarPart::SetHot(bool value) {
  if (Hot == value) return;
  Hot = value;
  // Done before UpdateState so that the new name counts the shared flag: a part the pointer leaves
  // while the thumb is pressed becomes Focused, not Normal.
  if (ScrollBar) ScrollBar->RecomputeBarActive();
  UpdateState();
}

void TThemedScrollBarPart::SetPressed(bool value) {
  if (Pressed == value) return;
  Pressed = value;
  if (ScrollBar) ScrollBar->RecomputeBarActive();
  UpdateState();
  // Comes last because it may step the bar and move the parts; it reads Pressed, which must be set
  // by then.
  PressedChanged();
}

void TThemedScrollBarPart::MouseEvent(TMouseData* mouse) {
  TThemedControlAnimatedPart::MouseEvent(mouse);
  // Sent before the enabled test, so listeners such as the scroll box get the mouse from a
  // disabled bar too.
  if (ScrollBar) ScrollBar->Notify(kCtlMouse, mouse);
  if (!IsEnabled()) return;
  // Must precede SetPressed. The press steps at once and can move the track, after which its
  // position would no longer fit this event's local point.
  PartMouse(mouse);
  if (mouse->Kind == kMouseMove) SetHot(mouse->HitCode != 0);
  else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) SetPressed(true);
  else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) SetPressed(false);
}

void TThemedScrollBarPart::MouseLeave() {
  TThemedControlAnimatedPart::MouseLeave();
  // Pressed stays set, so a held button or track pauses its repeat and goes on when the pointer
  // returns.
  SetHot(false);
}

void TThemedScrollBarPart::EnabledChanged() {
  TThemedControlAnimatedPart::EnabledChanged();
  UpdateState();
}

void TThemedScrollBarPart::AfterResize() {
  TThemedControlAnimatedPart::AfterResize();
  UpdateState();
}

void TThemedScrollBarPart::RequestLayout() {
  if (!ScrollBar) return;
  TRect r;
  // The bar computes the bounds, since they depend on Position and PageSize, which all parts
  // share.
  ScrollBar->GetPartRect(PartKind, r);
  SetBounds(r);
}

void TThemedScrollBarPart::RequestState() { UpdateState(); }

void TThemedScrollBarPart::RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) {
  image = ScrollBar ? ScrollBar->Theme->RenderPart(name, TPoint{mWidth, mHeight}, offset) : nullptr;
}

void TThemedScrollBarRepeatPart::Dispose() {
  // The timer callback captures this, so it must be removed before the part goes.
  if (!Released()) RemoveTimerEvent(RepeatTimer);
  TThemedScrollBarPart::Dispose();
}

// A press steps once immediately and starts the timer for the longer hold; a release ends the
// repeat.
void TThemedScrollBarRepeatPart::PressedChanged() {
  if (!Pressed) {
    RemoveTimerEvent(RepeatTimer);
    return;
  }
  if (!RepeatTimer)
    RepeatTimer = AddTimerEvent(static_cast<int32_t>(kSbRepeatFirstMs), 0, [this](TObject*) { Tick(); });
  Step();
}

void TThemedScrollBarRepeatPart::Tick() {
  BeforeStep();
  if (Hot) Step();
  // The interval tells the first tick from later ones: after the initial delay the timer is
  // replaced by one with the repeat interval. The null test covers a step that ended the repeat.
  if (RepeatTimer && RepeatTimer->Interval == static_cast<int32_t>(kSbRepeatFirstMs)) {
    RemoveTimerEvent(RepeatTimer);
    RepeatTimer = AddTimerEvent(static_cast<int32_t>(kSbRepeatNextMs), 0, [this](TObject*) { Tick(); });
  }
}

void TThemedScrollBarButton::Step() {
  if (!ScrollBar) return;
  // LineStep is a fraction of the whole scroll range, so 0.02 takes Position from 0.5 to 0.52, or
  // to 0.48 with the first button.
  const float step = PartKind == kSbSecondButton ? ScrollBar->LineStep : -ScrollBar->LineStep;
  ScrollBar->SetParams(ScrollBar->Position + step, ScrollBar->PageSize);
}

void TThemedScrollBarTrack::PartMouse(TMouseData* mouse) {
  TPoint p;
  GetPosition(p);
  // Kept in bar coordinates, because the part's own origin and size change while it pages.
  LastPoint = TPoint{mouse->LocalPt.X + p.X, mouse->LocalPt.Y + p.Y};
}

// The track shrinks as the thumb moves, so paging stops once the thumb reaches the pointer.
void TThemedScrollBarTrack::BeforeStep() {
  TRect r;
  GetBoundsRect(r);
  // A still pointer sends no mouse events, so Hot is worked out again here. With the pointer at 80
  // on an upper track 17..100, a thumb that has moved up to 60 leaves 17..60, Hot turns false and
  // Tick skips the step.
  SetHot(PointInRect(r, LastPoint.X, LastPoint.Y));
}

void TThemedScrollBarTrack::Step() {
  if (!ScrollBar) return;
  const float step = PartKind == kSbLowerTrack ? ScrollBar->PageStep : -ScrollBar->PageStep;
  ScrollBar->SetParams(ScrollBar->Position + step, ScrollBar->PageSize);
}

void TThemedScrollBarThumb::PartMouse(TMouseData* mouse) {
  if (!ScrollBar) return;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    // The drag is measured from these start values, not from move to move, so rounding does not
    // add up. Screen points are used because local ones shift as the thumb moves.
    DragStartPt = mouse->ScreenPt;
    GetPosition(DragStartThumb);
    DragStartPosition = ScrollBar->Position;
    return;
  }
  // Pressed is set only after the button-down call of this method, so dragging begins with the
  // next move.
  if (mouse->Kind != kMouseMove || !Pressed) return;
  const bool vertical = ScrollBar->IsVertical();
  TRect track;
  ScrollBar->Theme->GetTrackRect(TPoint{ScrollBar->Width(), ScrollBar->Height()}, ScrollBar->Orientation(), track);
  const int32_t dx = vertical ? kDragSlackAcross : kDragSlackAlong;
  const int32_t dy = vertical ? kDragSlackAlong : kDragSlackAcross;
  const TRect slack{track.Left - dx, track.Top - dy, track.Right + dx, track.Bottom + dy};
  TPoint thumb;
  GetPosition(thumb);
  // Converts to bar coordinates, the ones the track rectangle uses.
  const int32_t x = mouse->LocalPt.X + thumb.X, y = mouse->LocalPt.Y + thumb.Y;
  float delta = 0;
  // Outside the slack delta stays 0, so the thumb jumps back to where the drag began; on re-entry
  // it follows the pointer again.
  if (PointInRect(slack, x, y)) {
    const int32_t moved = vertical ? mouse->ScreenPt.Y - DragStartPt.Y : mouse->ScreenPt.X - DragStartPt.X;
    const int32_t free = vertical ? (track.Bottom - track.Top) - mHeight : (track.Right - track.Left) - mWidth;
    // On a track of 166 with a thumb of 66, 100 pixels are free, so moving 25 adds 0.25. A thumb
    // that fills the track has no free way and stays put.
    if (free != 0) delta = static_cast<float>(moved) / static_cast<float>(free);
  }
  ScrollBar->SetParams(DragStartPosition + delta, ScrollBar->PageSize);
}

// --- bar -----------------------------------------------------------------------------------------

TThemedFrameScrollBar::TThemedFrameScrollBar(TDrawFrame* frame, uint8_t kind, TFrameScrollBarTheme* theme,
                                             TControlStyles* styles)
    : TFrameScrollBar(frame, styles, kind), Theme(theme) {
  Parts[kSbFirstButton] = New<TThemedScrollBarButton>(CreateChildFrame(), this, kSbFirstButton);
  Parts[kSbSecondButton] = New<TThemedScrollBarButton>(CreateChildFrame(), this, kSbSecondButton);
  Parts[kSbThumb] = New<TThemedScrollBarThumb>(CreateChildFrame(), this, kSbThumb);
  Parts[kSbUpperTrack] = New<TThemedScrollBarTrack>(CreateChildFrame(), this, kSbUpperTrack);
  Parts[kSbLowerTrack] = New<TThemedScrollBarTrack>(CreateChildFrame(), this, kSbLowerTrack);
  TPoint size;
  Theme->GetPreferredSize(Orientation(), size);
  SetSize(size.X, size.Y);
  LayoutParts();
  for (TThemedScrollBarPart* p : Parts) p->UpdateState();
}

void TThemedFrameScrollBar::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameScrollBar::ConstrainSize(width, height);
  if (!Theme) return;
  TPoint size;
  Theme->GetPreferredSize(Orientation(), size);
  // Only the thickness is forced; the length stays the caller's. This is why the scroll box can
  // pass 0 as the thickness of a new bar.
  if (IsVertical()) width = size.X;
  else height = size.Y;
}

void TThemedFrameScrollBar::AfterResize() {
  TFrameScrollBar::AfterResize();
  LayoutParts();
}

void TThemedFrameScrollBar::EnabledChanged() {
  TFrameScrollBar::EnabledChanged();
  Invalidate();
}

void TThemedFrameScrollBar::Change(void* param) {
  TFrameScrollBar::Change(param);
  // Moves thumb and tracks to match the new Position and PageSize.
  LayoutParts();
}

void TThemedFrameScrollBar::GetPartRect(uint8_t kind, TRect& rect) {
  SLM_ASSERT(Theme, "TThemedFrameScrollBar: no painter");
  const TPoint size{mWidth, mHeight};
  const uint8_t o = Orientation();
  if (kind == kSbFirstButton || kind == kSbSecondButton) {
    Theme->GetButtonRect(size, o, kind, rect);
    return;
  }
  TRect track;
  Theme->GetTrackRect(size, o, track);
  const int32_t l = Theme->GetThumbLength(track, o, PageSize);
  const bool vertical = IsVertical();
  const int32_t start = vertical ? track.Top : track.Left, end = vertical ? track.Bottom : track.Right;
  // The thumb's start travels over the track less its own length. For a vertical bar 200 high with
  // arrows of 17, the track is 17..183; page size 0.4 gives a thumb of 66, and Position 0.5 puts
  // it at 67..133, with the tracks at 17..67 and 133..183.
  const int32_t thumb = static_cast<int32_t>(std::lround(static_cast<float>(end - start - l) * Position)) + start;
  int32_t a = start, b = end;
  if (kind == kSbThumb) a = thumb, b = thumb + l;
  else if (kind == kSbUpperTrack) b = thumb;
  else a = thumb + l;
  // Where the thumb's minimum length leaves no room, the track part becomes empty instead of
  // inverted.
  b = std::max(a, b);
  rect = vertical ? TRect{track.Left, a, track.Right, b} : TRect{a, track.Top, b, track.Bottom};
}

void TThemedFrameScrollBar::LayoutParts() {
  for (TThemedScrollBarPart* p : Parts)
    if (p) p->RequestLayout();
}

// The bar counts as active while any part is hot or pressed. The answer is settled over all parts
// first, then given to those whose flag differs, so only they update their state.
void TThemedFrameScrollBar::RecomputeBarActive() {
  bool active = false;
  for (TThemedScrollBarPart* p : Parts)
    if (p && (p->Hot || p->Pressed)) active = true;
  for (TThemedScrollBarPart* p : Parts)
    if (p && p->BarActive != active) {
      p->BarActive = active;
      p->UpdateState();
    }
}

TFrameScrollBar* CreateThemedScrollBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  TFrameScrollBarTheme* theme = ScrollBarThemeHook ? FindControlTheme<TFrameScrollBarTheme>(s, ScrollBarThemeHook)
                                                   : nullptr;
  // The earlier creator receives the caller's styles, which may be null, not the default put in
  // their place.
  if (!theme && PreviousScrollBarCreator) return PreviousScrollBarCreator(frame, styles, kind);
  return New<TThemedFrameScrollBar>(frame, kind, theme, s);
}

void InstallThemedScrollBar() {
  // A second install would store this creator as its own predecessor, and the fallback would call
  // itself without end. A scroll box copies the hook when constructed, so boxes made before the
  // install keep the earlier creator.
  if (AllocFrameScrollBar == &CreateThemedScrollBar) return;
  PreviousScrollBarCreator = AllocFrameScrollBar;
  AllocFrameScrollBar = &CreateThemedScrollBar;
}

}  // namespace slm
