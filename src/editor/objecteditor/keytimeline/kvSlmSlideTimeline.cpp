/*
 * Shows and edits the keyframes of the objects selected in the tree, one row of marks per object,
 * over a time axis of the current slide. A tree change leads to Rebuild, which fits the rows to
 * the selection, then computes span, scale and mark places. Cursor moves go through SetTrackPos,
 * which updates the view, stores the time and selects the marks there. Edits change the working
 * keyframes first and then commit them to Source. The counters Nesting, NoRefresh and Restoring
 * and the flags MarkBusy and Scrolling hold back parts of this chain while one step calls another.
 */
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/options/SlmLanguage.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/data/kvSlmObjectPropUtils.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/keytimeline/kvSlmObjectEditorMusicPlayer.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/animation/kvSlmKeyFrameEdit.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {

namespace {

constexpr const char* kTimelineUnit = "SlmLib2\\ObjectEditor\\kvSlmSlideTimeline";
// UpdateScale leaves this many pixels free at both ends of the axis, so marks centred on the first
// and last time have room.
constexpr int32_t kAxisMargin = 64;
// Masks for the Shift field of the mouse data; a value of 10 means that both are held.
constexpr uint8_t kCtrlBit = 8;
constexpr uint8_t kShiftBit = 2;
// The order is fixed: Buttons[i] is made from entry i and its click is looked up by the same
// index, and SetPlaying changes the glyph of Buttons[0], so play has to stay first.
constexpr int32_t kButtonKinds[6] = {kTimelineButtonPlay, kTimelineButtonStop, kTimelineButtonPrev,
                                     kTimelineButtonNext, kTimelineButtonDelete, kTimelineButtonAdd};
// Glyph cells of the transport strip after its two backgrounds.
constexpr int32_t kGlyphPlay = 0;
// Set only by SetPlaying on the play button; GlyphOfKind does not return it.
constexpr int32_t kGlyphPause = 1;

int32_t RoundTime(double ms) { return static_cast<int32_t>(std::nearbyint(ms)); }

// A held counter for the span of a call.
struct TCounterUp {
  // The destructor takes the step back on every way out, early returns and exceptions included, so
  // nested holders add up correctly.
  explicit TCounterUp(int32_t& counter) : Counter(counter) { ++Counter; }
  ~TCounterUp() { --Counter; }
  int32_t& Counter;
};

// The view's redraws wait until the end of a command.
struct TViewLock {
  explicit TViewLock(TSlideView3D* view) : View(view) {
    // Paired with Unlock in the destructor; with a null view both ends do nothing.
    if (View) View->AdjustLock(1);
  }
  ~TViewLock() {
    if (View) View->Unlock();
  }
  TSlideView3D* View;
};

void PutPixel(TDirectBitmap* b, int32_t x, int32_t y, TArgbColor c) {
  // Points outside the bitmap are dropped, so the shapes drawn below need no clipping of their
  // own.
  if (x >= 0 && y >= 0 && x < b->Width() && y < b->Height()) b->Row32(y)[x] = c;
}

// The transport strip: two backgrounds, then play, pause, stop, previous, next, delete and add.
TImage* CreateTransportStrip(double scale) {
  // A cell is 20 x 18 at scale 1 and 30 x 27 at scale 1.5, and never smaller than 12 x 11.
  const int32_t cell = std::max(static_cast<int32_t>(std::nearbyint(20 * scale)), 12);
  const int32_t height = std::max(static_cast<int32_t>(std::nearbyint(18 * scale)), 11);
  // Two backgrounds and seven icons. CreateButtons passes the same number to SetGlyphStrip, so a
  // new icon has to change both places.
  constexpr int32_t kCells = 9;
  auto* b = New<TDirectBitmap>(cell * kCells, height, FormatA8R8G8B8);
  b->FillRect(TRect{0, 0, cell * kCells, height}, 0);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < cell; ++x) {
        const bool edge = x == 0 || y == 0 || x == cell - 1 || y == height - 1;
        const bool corner = (x == 0 || x == cell - 1) && (y == 0 || y == height - 1);
        // Corner pixels keep the transparent fill, which rounds the button's outline.
        if (corner) continue;
        // A vertical gradient: the first background runs from grey 250 at the top to 214 at the
        // bottom, the second from 200 to 180. The divisor is kept at 1 or more.
        const int32_t v = (k == 0 ? 250 : 200) - (k == 0 ? 36 : 20) * y / std::max(height - 1, 1);
        PutPixel(b, k * cell + x, y, edge ? 0xFF8C8C8Cu : RGBAToColor32(uint8_t(v), uint8_t(v), uint8_t(v), 255));
      }
  const TArgbColor ink = 0xFF303030u;
  const int32_t s = std::max(height / 2, 5);
  for (int32_t icon = 0; icon < 7; ++icon) {
    // Icons follow the two backgrounds, so icon 0 sits in cell 2; each is a square of side s
    // centred in its cell.
    const int32_t left = (icon + 2) * cell + (cell - s) / 2, top = (height - s) / 2;
    auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t bt, TArgbColor c) {
      for (int32_t y = t; y < bt; ++y)
        for (int32_t x = l; x < r; ++x) PutPixel(b, x, y, c);
    };
    auto triangle = [&](int32_t l, int32_t width, bool right) {
      for (int32_t x = 0; x < width; ++x) {
        // Half the height of one column of the triangle. With s and width 9, pointing right, it
        // falls from 9 * 9 / 18 = 4 in the first column to 0 in the last; the odd pixel added
        // below makes these 9 and 1 pixels high.
        const int32_t half = (right ? width - x : x + 1) * s / (2 * width);
        fill(l + x, top + s / 2 - half, l + x + 1, top + s / 2 + half + (s % 2), ink);
      }
    };
    switch (icon) {
      case 0: triangle(left, s, true); break;
      case 1: fill(left, top, left + s / 3, top + s, ink), fill(left + s - s / 3, top, left + s, top + s, ink); break;
      case 2: fill(left, top, left + s, top + s, ink); break;
      case 3: fill(left, top, left + 2, top + s, ink), triangle(left + 2, s - 2, false); break;
      case 4: triangle(left, s - 2, true), fill(left + s - 2, top, left + s, top + s, ink); break;
      case 5: fill(left, top + s / 2 - 1, left + s, top + s / 2 + 1, 0xFFC02020u); break;
      default:
        fill(left, top + s / 2 - 1, left + s, top + s / 2 + 1, 0xFF208020u);
        fill(left + s / 2 - 1, top, left + s / 2 + 1, top + s, 0xFF208020u);
    }
  }
  return ImageFromBitmap(b, true, u"TimelineStrip");
}

// The icon cell of a button kind.
int32_t GlyphOfKind(int32_t kind) {
  switch (kind) {
    case kTimelineButtonPlay: return kGlyphPlay;
    case kTimelineButtonStop: return 2;
    case kTimelineButtonPrev: return 3;
    case kTimelineButtonNext: return 4;
    case kTimelineButtonDelete: return 5;
    default: return 6;
  }
}

// These ids only serve to find the hint text in CreateButtons; a click is carried out by
// ButtonClicked from the kind itself.
int32_t CommandOfKind(int32_t kind) {
  switch (kind) {
    case kTimelineButtonStop: return kCmdEditorStop;
    case kTimelineButtonPlay: return kCmdPlayPause;
    case kTimelineButtonAdd: return 150;
    case kTimelineButtonDelete: return 151;
    case kTimelineButtonPrev: return 154;
    default: return 155;
  }
}

// The first character above a blank is a minus.
bool StartsNegative(const std::u16string& text) {
  // Lets the shift dialog see a sign the user typed, so that its check box does not turn "-5" into
  // "--5", which ParseShift refuses.
  for (char16_t c : text)
    if (c > 32) return c == u'-';
  return false;
}

// A whole number (spaces around allowed); false for anything else.
bool ParseShift(const std::u16string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] <= 32) ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] <= 32) --end;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Empty text and a lone sign are refused here.
  if (i >= end) return false;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (text[i] - u'0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is, and the
    // result fits 32 bits with either sign. " +250 " gives 250, while "2 000" fails at the inner
    // blank.
    if (v > 1000000000) return false;
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

}  // namespace

// --- the clip box and the key hook ----------------------------------------------------------------

namespace {

// The rows' clipping container: never takes the mouse itself and paints nothing.
class TClipBox : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Invalidate() override {}
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void AfterResize() override {
    TFrameControl::AfterResize();
    if (Frame()) {
      // The clip rectangle has to follow the size, or scrolled rows would be cut at the old
      // bounds.
      Frame()->SetClipRect(TRect{0, 0, Width(), Height()});
      Frame()->SetClipped(true);
    }
  }

 protected:
  ~TClipBox() override = default;
};

// A container that paints nothing and leaves the mouse to its children.
class TPlainBox : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

 protected:
  ~TPlainBox() override = default;
};

}  // namespace

TKeyHook::TKeyHook(TDrawFrame* frame, TSlideTimeline* timeline) : TFrameControl(frame), Timeline(timeline) {
  // Kept out of the tab order: the timeline gives the hook the focus itself when a mark, a row or
  // a button is used.
  SetTabStop(false);
}

void TKeyHook::KeyEvent(TKeyboardData* key) {
  // Timeline is null once SetObjectTree has cut the link; a key then goes to the base class only.
  if (Timeline != nullptr) Timeline->OnKey(key);
  if (!key->Handled) TFrameControl::KeyEvent(key);
}

// --- construction ----------------------------------------------------------------------------------

TSlideTimeline* CreateSlideTimeline(TFrameControl* parent) { return New<TSlideTimeline>(parent->CreateChildFrame()); }

TSlideTimeline::TSlideTimeline(TDrawFrame* frame) : TFrameControl(frame) {
  Theme = GetSlideTimeLineTheme(GetFrameStyles(frame));
  // The timeline holds its own reference to the theme; Dispose gives it back.
  Theme->AddRef();
  SnapDistance = ScaleX(3);
  Cursor = CreateSmartTracker(CreateChildFrame());
  Cursor->SetColor(Theme->CursorColor);
  Cursor->SetAntialias(false);
  ClipBox = New<TClipBox>(CreateChildFrame());
  // Rows are children of RowsBox, which moves inside the fixed ClipBox. Scrolling therefore
  // changes one position and leaves the rows' own places alone.
  RowsBox = New<TPlainBox>(ClipBox->CreateChildFrame());
  EndMarker = New<TPlainBox>(RowsBox->CreateChildFrame());
  CreateButtons();
  Music = New<TObjectEditorMusicPlayer>();
  Menu = New<TMenuHelper>(this, false);
  Menu->AddCommand(GetCommandText(150, kCommandMenuCaption, false), 150)->SetLastShortcut(u"Ins");
  Menu->AddCommand(GetCommandText(152, kCommandMenuCaption, false), 152)->SetLastShortcut(u"Alt+Ins");
  Menu->AddCommand(GetCommandText(151, kCommandMenuCaption, false), 151)->SetLastShortcut(u"Ctrl+Del");
  Menu->AddSeparator();
  Menu->AddCommand(GetCommandText(156, kCommandMenuCaption, false), 156);
  Menu->AddCommand(GetCommandText(153, kCommandMenuCaption, false), 153)->SetLastShortcut(u"Ctrl+E");
  Menu->AddCommand(GetCommandText(kCmdPlayStop, kCommandMenuCaption, false), kCmdPlayStop)->SetLastShortcut(u"Ctrl+P");
  // The menu's query is the reverse of execute: a query only asks whether the command is
  // available.
  Menu->OnCommand = [this](bool query, int32_t command, int32_t&) { return ExecuteCommand(!query, command); };
}

void TSlideTimeline::CreateButtons() {
  TImage* strip = CreateTransportStrip(Theme->Scale);
  int32_t x = ScaleX(4);
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t kind = kButtonKinds[i];
    TFrameMediaButton* button = New<TFrameMediaButton>(CreateChildFrame(), GetStyles());
    // Each button gets a reference of its own to the shared strip; the one held by this method is
    // dropped after the loop.
    strip->AddRef();
    button->SetGlyphStrip(strip, true, 9);
    button->SetGlyphIndex(GlyphOfKind(kind));
    button->SetFlat(true);
    button->Name = std::to_string(kind);
    button->SetPosition(x, (Theme->HeaderHeight - button->Height()) / 2);
    button->Events()->AddHandler(kCtlClick, this);
    SetFrameControlHint(button, GetCommandText(CommandOfKind(kind), kCommandHint, true));
    Buttons[i] = button;
    // A wider gap follows stop, next and add, so the six buttons stand in three pairs.
    x += button->Width() + (kind == kTimelineButtonStop || kind == kTimelineButtonAdd || kind == kTimelineButtonNext
                                ? ScaleX(6)
                                : ScaleX(2));
  }
  strip->Free();
  // This is also where the time axis begins: TimeToX adds it to each position, and a click left of
  // it does not move the cursor.
  NamesWidth = std::max(x, 200);
}

void TSlideTimeline::Dispose() {
  if (!Released()) {
    // The refresh handler, the property list, the tree and the key hook can all call back into
    // this object, so these links are cut before the members they use are cleared.
    StopTicks();
    SetPropList(nullptr);
    SetObjectTree(nullptr);
    Rows.clear();
    SelectedObjects.clear();
    CoDragged.clear();
    Pivots.clear();
    PressedMark = nullptr;
    if (Music != nullptr) FreeAndNil(Music);
    if (Menu != nullptr) FreeAndNil(Menu);
    if (Theme != nullptr) FreeAndNil(Theme);
  }
  TFrameControl::Dispose();
}

// --- links -----------------------------------------------------------------------------------------

void TSlideTimeline::SetPropList(TSlmObjectPropList* list) {
  // A list that has already been released is not touched.
  if (PropList != nullptr && !PropList->Released()) {
    PropList->OnChange = nullptr;
    PropList->OnTabChange = nullptr;
  }
  PropList = list;
  if (list == nullptr) return;
  // The callbacks capture this, which is why the link has to be undone through
  // SetPropList(nullptr) before the timeline goes.
  list->OnChange = [this](const TPropChangeInfo& info) { OnPropChanged(info); };
  list->OnTabChange = [this] { RefreshPropList(false); };
  list->GetImageName = [this](TSlmObjectProps* object) {
    std::u16string name;
    if (Source == nullptr || !Source->GetMediaFileName(object, name)) name.clear();
    return name;
  };
}

void TSlideTimeline::SetObjectTree(TSlmObjectTree* tree) {
  // The tree and the key hook may have gone first when the whole editor closes.
  if (Tree != nullptr && !Tree->Released() && Tree->List != nullptr && !Tree->List->Released())
    Tree->List->Events()->DetachHandler(this);
  if (KeyHook != nullptr) {
    // The back pointer is cleared first, so a key event that still reaches the hook no longer
    // enters the timeline.
    KeyHook->Timeline = nullptr;
    if (!KeyHook->Released()) KeyHook->Free();
    KeyHook = nullptr;
  }
  Tree = tree;
  if (tree == nullptr) return;
  if (tree->List != nullptr) tree->List->Events()->AddHandler(kCtlChange, this);
  if (TFrameControl* parent = tree->Parent()) {
    // The hook is a control of size 0 next to the tree, there only to hold the keyboard focus and
    // pass keys to OnKey.
    KeyHook = New<TKeyHook>(parent->CreateChildFrame(), this);
    KeyHook->SetSize(0, 0);
  }
  if (Menu != nullptr) Menu->Services = GetControlFormServices(tree);
}

bool TSlideTimeline::SetMarkScale(int32_t percent) {
  const int32_t before = Theme->MarkWidth;
  if (percent == Theme->MarkScale) return false;
  Theme->SetMarkScale(percent);
  // Half the change in width keeps each mark centred on its time: growing from 12 to 16 pixels
  // moves the left edge 2 pixels to the left.
  const int32_t shift = (Theme->MarkWidth - before) / 2;
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks) {
      TPoint at;
      mark->GetPosition(at);
      mark->SetSize(Theme->MarkWidth, Theme->MarkHeight);
      mark->SetPosition(at.X - shift, at.Y);
      mark->UpdateLabel(false);
    }
  return true;
}

void TSlideTimeline::SetGlobalTime(bool global) {
  if (global == GlobalTime) return;
  GlobalTime = global;
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks) mark->UpdateLabel(false);
  // Only the cursor's time label has to change, so Nesting keeps SetTrackPos from choosing the
  // selected marks anew.
  TCounterUp nesting(Nesting);
  SetTrackPos(TrackPos);
}

// --- times -----------------------------------------------------------------------------------------

namespace {
TEditorSlideTimes TimesOf(TSlmEditorSrc* source, int32_t slideIndex) {
  TEditorSlideTimes times;
  if (source != nullptr) source->GetSlideTimes(slideIndex, times);
  return times;
}
}  // namespace

int32_t TSlideTimeline::FullDuration() { return TimesOf(Source, SlideIndex).FullDuration; }
int32_t TSlideTimeline::TransitionIn() { return TimesOf(Source, SlideIndex).TransitionIn; }
int32_t TSlideTimeline::TransitionOut() { return TimesOf(Source, SlideIndex).TransitionOut; }
double TSlideTimeline::SlideStart() { return Source != nullptr ? Source->GetSlideStart(SlideIndex) : 0; }
double TSlideTimeline::GlobalOffset() { return GlobalTime ? SlideStart() : 0; }

int32_t TSlideTimeline::OriginAt(double ms) {
  if (Source == nullptr || Source->IsScaleMode()) return kLandmarkNone;
  const TEditorSlideTimes times = TimesOf(Source, SlideIndex);
  // The tests run in a fixed order for times that coincide: the start wins over a transition of
  // length 0, and the end over the start of such a transition. With 5000 ms in all, 1000 in and
  // 800 out, 1000 gives 1, 4200 gives 2 and 5000 gives 3.
  const int32_t t = RoundTime(ms);
  if (t == 0) return 0;
  if (t == times.FullDuration) return 3;
  if (t == times.TransitionIn) return 1;
  if (t == times.FullDuration - times.TransitionOut) return 2;
  return kLandmarkNone;
}

// --- scale -----------------------------------------------------------------------------------------

int32_t TSlideTimeline::TimeToX(double ms) const {
  // With NamesWidth 200, TimeOffset 64 and 0.1 pixels per ms, 1000 ms lies at 100 + 200 + 64 =
  // 364.
  return static_cast<int32_t>(std::nearbyint(ms * PixelsPerMs)) + NamesWidth + TimeOffset;
}

double TSlideTimeline::XToTime(int32_t x, bool screen) {
  // With no usable scale there is nothing to divide by, and each x answers 0.
  if (PixelsPerMs <= 0.0001) return 0;
  if (screen && Frame() != nullptr) {
    TPoint origin;
    Frame()->GetAbsolutePos(origin);
    x -= origin.X;
  }
  // Inverse of TimeToX without its rounding: 364 gives (364 - 200 - 64) / 0.1 = 1000 ms.
  return (x - NamesWidth - TimeOffset) / PixelsPerMs;
}

void TSlideTimeline::ComputeSpan() {
  // The span covers the whole slide and grows for keyframes outside it: keys from -500 to 6000 on
  // a slide of 5000 ms give -500 to 6000. Reading only the first and last key relies on the list
  // being sorted by time.
  MinTime = 0;
  MaxTime = FullDuration();
  for (TSlmObjectProps* object : SelectedObjects) {
    if (object == nullptr || object->KeyFrames.empty()) continue;
    MinTime = std::min(MinTime, static_cast<int32_t>(std::floor(object->KeyFrames.front()->Time)));
    MaxTime = std::max(MaxTime, static_cast<int32_t>(std::ceil(object->KeyFrames.back()->Time)));
  }
}

void TSlideTimeline::UpdateScale() {
  // The added 1 makes an empty slide a span of 1, which the test below turns into scale 0.
  const double span = static_cast<double>(MaxTime) - MinTime + 1;
  const double before = PixelsPerMs;
  const int32_t offsetBefore = TimeOffset;
  // A width of 1128 with 200 for the names and two margins of 64 leaves 800 pixels; a span of 8000
  // ms then gets 0.1 pixels per ms.
  PixelsPerMs = span > 1 ? (Width() - NamesWidth - kAxisMargin - kAxisMargin) / span : 0;
  if (PixelsPerMs <= 0.0001) {
    // Without a scale, marks and cursor are placed far off to the right, out of sight.
    TimeOffset = 1000000;
  } else {
    TimeOffset = kAxisMargin;
    // Moves time 0 to the right so that the earliest keyframe starts at the margin: -500 ms at 0.1
    // pixels per ms gives 64 + 50 = 114.
    if (MinTime < 0) TimeOffset -= static_cast<int32_t>(std::nearbyint(PixelsPerMs * MinTime));
  }
  // Nothing moved, so the cursor and marks stay as they are. Rebuild syncs the marks itself for
  // this reason.
  if (std::fabs(PixelsPerMs - before) < 0.0001 && TimeOffset == offsetBefore) return;
  {
    TCounterUp nesting(Nesting);
    const bool busy = MarkBusy;
    // The cursor only needs its new pixel place. MarkBusy skips the committed copy of the time and
    // the search for the editable object, and Nesting keeps the selection. The old flag is put
    // back, as a caller may have set it already.
    MarkBusy = true;
    SetTrackPos(TrackPos);
    MarkBusy = busy;
  }
  for (TObjectLine* row : Rows) row->SyncMarks(false);
  TFrameControl::Invalidate();
}

void TSlideTimeline::AfterResize() {
  TFrameControl::AfterResize();
  // The clip box starts on the header's last pixel line, and ScrollTo places the rows 1 pixel
  // lower, which leaves that line visible.
  const int32_t top = Theme->HeaderHeight - 1;
  ClipBox->SetPosition(0, top);
  ClipBox->SetSize(Width(), std::max(Height() - top, 0));
  Cursor->SetSize(2, Height());
  UpdateScale();
  // Without a row this only pulls the scroll position back into range after a change of height.
  EnsureVisible(nullptr);
  for (TObjectLine* row : Rows) row->SetSize(Width(), Theme->RowHeight);
  RowsBox->SetSize(Width(), std::max<int32_t>(static_cast<int32_t>(Rows.size()) * Theme->RowHeight, 1));
}

// --- scrolling -------------------------------------------------------------------------------------

void TSlideTimeline::ScrollTo(int32_t top) {
  const int32_t total = static_cast<int32_t>(Rows.size()) * Theme->RowHeight;
  const int32_t visible = ClipBox->Height() - 1;
  // Ten rows of 24 pixels make 240; with 100 visible, top is held between 0 and 140. When all rows
  // fit, the upper bound is 0.
  top = std::max(0, std::min(top, std::max(total - visible, 0)));
  ScrollTop = top;
  RowsBox->SetPosition(0, 1 - top);
  // Scrolling guards against a loop: setting the bar's parameters can raise its change event, and
  // HandleEvent ignores that while the flag is set.
  if (!Scrolling) {
    Scrolling = true;
    if (visible < total && visible > 0) {
      if (ScrollBar == nullptr) {
        ScrollBar = CreateVertScrollBar(ClipBox->CreateChildFrame(), GetStyles());
        ScrollBar->Events()->AddHandler(kCtlChange, this);
        ScrollBar->Events()->AddHandler(kCtlMouse, this);
      }
      const int32_t barWidth = ScrollBar->GetPreferredWidth() > 0 ? ScrollBar->GetPreferredWidth() : ScaleX(16);
      ScrollBar->SetPosition(ClipBox->Width() - barWidth, 1);
      ScrollBar->SetSize(barWidth, visible);
      // The bar works in fractions of this range, so a top of 70 out of 140 is position 0.5. The
      // range is above 0 here because the bar exists only when the rows do not fit.
      const float range = static_cast<float>(total - visible);
      ScrollBar->SetLineStep(Theme->RowHeight / range);
      ScrollBar->SetPageStep(visible / range);
      ScrollBar->SetParams(top / range, static_cast<float>(visible) / total);
    } else if (ScrollBar != nullptr) {
      ScrollBar->Free();
      ScrollBar = nullptr;
    }
    Scrolling = false;
  }
  // With no row in view last stays -2 while FirstInView becomes 0, so a walk from first to last is
  // empty.
  int32_t first = -1, last = -2;
  for (int32_t i = 0; i < static_cast<int32_t>(Rows.size()); ++i) {
    const int32_t rowTop = i * Theme->RowHeight;
    // Rows that merely touch an edge count as being in view.
    const bool in = rowTop + Theme->RowHeight >= top && rowTop <= top + std::max(visible, 0);
    Rows[static_cast<size_t>(i)]->SetInView(in);
    if (in) {
      if (first < 0) first = i;
      last = i;
    }
  }
  FirstInView = std::max(first, 0);
  LastInView = last;
}

void TSlideTimeline::EnsureVisible(TObjectLine* row) {
  const int32_t visible = ClipBox->Height() - 1;
  int32_t top = ScrollTop;
  if (row != nullptr) {
    const int32_t rowTop = row->Index * Theme->RowHeight;
    // Scrolls no further than needed. Row 5 with rows of 24 pixels starts at 120; with top at 0
    // and 100 visible it ends too low, and top becomes 120 + 24 - 100 = 44.
    if (rowTop < top) top = rowTop;
    else if (rowTop + Theme->RowHeight > top + visible) top = rowTop + Theme->RowHeight - visible;
  } else {
    const int32_t total = static_cast<int32_t>(Rows.size()) * Theme->RowHeight;
    top = std::min(top, std::max(total - visible, 0));
  }
  ScrollTo(top);
}

// --- painting --------------------------------------------------------------------------------------

void TSlideTimeline::Paint(TDrawSurface* surface) {
  TControlStyles* styles = GetStyles();
  const TArgbColor face = (styles ? styles->FaceColor : 0xFFF0F0F0u) | 0xFF000000u;
  const TArgbColor window = (styles ? styles->WindowColor : 0xFFFFFFFFu) | 0xFF000000u;
  const int32_t w = Width(), h = Height(), header = Theme->HeaderHeight;
  surface->FillRect(TRect{0, 0, NamesWidth, h}, LerpColor32(face, 0xFF000000u, 16));
  surface->FillRect(TRect{NamesWidth, 0, w, header}, face);
  surface->FillRect(TRect{0, header - 1, w, header}, Theme->GridColor);
  surface->FillRect(TRect{NamesWidth, header, w, h}, window);
  // An empty slide has no time axis, so painting ends with the backgrounds.
  if (PixelsPerMs <= 0.0001) return;
  const int32_t full = FullDuration();
  const int32_t in = TransitionIn();
  const int32_t outStart = full - TransitionOut();
  // Marks a transition in the lowest 10 pixels of the header. The left end is cut at the names
  // column, and the added pixel includes the last moment.
  auto band = [&](double from, double to) {
    const int32_t left = std::max(TimeToX(from), NamesWidth);
    const int32_t right = TimeToX(to) + 1;
    if (right > left) surface->FillRect(TRect{left, header - 10, right, header}, Theme->GridColor);
  };
  band(0, in);
  band(outStart, full);
  for (double t : {0.0, static_cast<double>(full)}) {
    const int32_t x = TimeToX(t);
    if (x > NamesWidth) surface->FillRect(TRect{x, 0, x + 1, header}, Theme->HighlightColor);
  }
  // Dashed lines down the rows: 4 pixels on, 4 off, at alpha 64.
  for (double t : {0.0, static_cast<double>(in), static_cast<double>(outStart), static_cast<double>(full)}) {
    const int32_t x = TimeToX(t);
    if (x <= NamesWidth) continue;
    for (int32_t y = header; y < h; y += 8) surface->FillRect(TRect{x, y, x + 1, std::min(y + 4, h)}, 0x40000000u);
  }
}

// --- rebuilding ------------------------------------------------------------------------------------

void TSlideTimeline::EnableButtons() {
  // Transport and editing need a loaded slide with a length; otherwise all the buttons are off.
  const bool enabled = RootState != nullptr && FullDuration() > 0;
  for (TFrameMediaButton* button : Buttons)
    if (button) button->SetEnabled(enabled);
}

void TSlideTimeline::ReadTrackPos() {
  if (RootState == nullptr || RootState->Node == nullptr) return;
  const std::u16string text = RootState->ReadObjectText(u"$trackpos", u"0");
  double value = 0;
  try {
    // Each UTF-16 unit is narrowed to one byte, which is enough for the digits, sign and point of
    // a number.
    const std::string bytes(text.begin(), text.end());
    size_t used = 0;
    // stod throws on text that does not start with a number or is out of range, but accepts "nan"
    // and "inf", which the next test turns into 0.
    value = std::stod(bytes, &used);
    if (!std::isfinite(value)) value = 0;
  } catch (const std::exception&) {
    value = 0;  // a damaged working key starts at the slide's begin
  }
  // Rebuild reads the time before its rows match the new selection. Nesting therefore keeps the
  // marks' selection as it is, and Restoring leaves out the editable object and the property list.
  TCounterUp nesting(Nesting);
  TCounterUp restoring(Restoring);
  SetTrackPos(value);
}

void TSlideTimeline::Rebuild(bool scrollToActive) {
  // Playing ends first, while the old rows and root still belong together.
  SetPlaying(false);
  EnableButtons();
  CurrentObject = Tree != nullptr ? Tree->GetCurrentObject() : nullptr;
  const std::u16string id = CurrentObject != nullptr ? CurrentObject->GUID.ToWide() : u"";
  if (id != CurrentObjectId) CurrentObjectId = id;
  ReadTrackPos();
  // Without a tree or a root the list stays empty, and all rows are removed below.
  SelectedObjects.clear();
  if (Tree != nullptr && RootState != nullptr) Tree->GetSelectedObjects(SelectedObjects);
  const size_t wanted = SelectedObjects.size();
  while (Rows.size() > wanted) {
    TObjectLine* row = Rows.back();
    // A removed row may take selected marks with it, so the list of selected keyframes has to be
    // collected again.
    if (row->HasSelection()) SelectionChangedFlag = true;
    Rows.pop_back();
    // The pointer is dropped before the row is freed, since EnsureVisible and CurrentRow would
    // otherwise use it.
    if (ActiveRow == row) ActiveRow = nullptr;
    row->Free();
    RowsChanged = true;
  }
  while (Rows.size() < wanted) {
    auto* row = New<TObjectLine>(RowsBox->CreateChildFrame(), this, static_cast<int32_t>(Rows.size()));
    row->SetPosition(0, static_cast<int32_t>(Rows.size()) * Theme->RowHeight);
    row->SetSize(Width(), Theme->RowHeight);
    Rows.push_back(row);
    RowsChanged = true;
  }
  RowsBox->SetSize(Width(), std::max<int32_t>(static_cast<int32_t>(Rows.size()) * Theme->RowHeight, 1));
  // Rows left over from the last selection are reused and bound to the objects in their new order.
  // A false answer from SetObject counts as a change, so the property list gets its objects again.
  for (size_t i = 0; i < wanted; ++i) {
    TObjectLine* row = Rows[i];
    row->Index = static_cast<int32_t>(i);
    row->SetPosition(0, static_cast<int32_t>(i) * Theme->RowHeight);
    if (!row->SetObject(SelectedObjects[i])) RowsChanged = true;
  }
  // The active row is found by GUID, not by pointer; an empty id makes no row active.
  for (TObjectLine* row : Rows) row->SetActive(!CurrentObjectId.empty() && row->ObjectId == CurrentObjectId);
  // The steps depend on each other: the span gives the scale, and the scroll range needs the final
  // number of rows. The marks are synced last because UpdateScale returns early when the scale has
  // not changed.
  ComputeSpan();
  SLM_ASSERT(Rows.size() == SelectedObjects.size(), kTimelineUnit);
  UpdateScale();
  EnsureVisible(scrollToActive ? ActiveRow : nullptr);
  for (TObjectLine* row : Rows) row->SyncMarks(false);
  if (Nesting > 0) {
    FindEditableObject();
  } else {
    // Choosing the marks at the cursor would refresh the property list; NoRefresh holds that back
    // for the single refresh below.
    TCounterUp noRefresh(NoRefresh);
    SetTrackPos(TrackPos);
  }
  RefreshPropList(Source == nullptr || Source->IsNotifying());
  TFrameControl::Invalidate();
}

void TSlideTimeline::Refresh() {
  // Nesting makes the rebuild keep the selected marks instead of picking those at the cursor.
  TCounterUp nesting(Nesting);
  Rebuild(false);
}

void TSlideTimeline::TreeChanged() {
  if (Tree == nullptr) return;
  TViewLock lock(View);
  if (Tree->Root != RootState || Tree->Source != TreeSource) {
    // A new root or source means that another state of the slide is shown. The rebuild is nested,
    // so the marks' selection is not replaced by the ones at the cursor.
    RootState = Tree->Root;
    TreeSource = Tree->Source;
    TCounterUp nesting(Nesting);
    Rebuild(true);
  } else if (RootState != nullptr && !IsNotifying(Source)) {
    // With the same selection and current object only the stored time is read again, and not
    // during playing, when the music clock moves the cursor.
    if (Tree->SelectionStamp == TreeStamp && (CurrentObject == Tree->GetCurrentObject())) {
      if (!Playing) ReadTrackPos();
    } else {
      Rebuild(true);
    }
  }
  // Noted on each pass, so that the next event is compared with what the tree shows now.
  TreeStamp = Tree->SelectionStamp;
}

// --- the cursor ------------------------------------------------------------------------------------

void TSlideTimeline::SlideClosing() {
  // Stopping comes first because it still stores the time in RootState, which is cleared below.
  SetPlaying(false);
  PressedMark = nullptr;
  CoDragged.clear();
  Pivots.clear();
  HighlightedPivot = -1;
  RootState = nullptr;
  TreeSource = nullptr;
  CurrentObject = nullptr;
  SelectedObjects.clear();
  SelectedKeyFrames.clear();
  // Rows are unbound, not freed; the next Rebuild binds them again.
  for (TObjectLine* row : Rows) row->Unbind();
}

bool TSlideTimeline::IsStale() {
  // Without a root there is nothing to store a time in, which counts as stale; without a view
  // there is nothing that could differ.
  if (RootState == nullptr) return true;
  if (View == nullptr) return false;
  TSlmSlide* slide = View->GetSlide();
  // Compared by address: a slide loaded anew has other property objects even when its content is
  // equal.
  return (slide != nullptr ? slide->Props : nullptr) != RootState;
}

void TSlideTimeline::SetTrackPos(double ms) {
  const double before = TrackPos;
  TrackPos = ms;
  // Cursor and label follow in any case; the parts after the staleness test need matching rows and
  // view.
  Cursor->SetPosition(ms * PixelsPerMs + NamesWidth + TimeOffset);
  Cursor->ShowTimeLabel(RoundTime(ms + GlobalOffset()), Width() - 32, 32);
  // The view's slide was loaded anew and the tree has not shown it yet: the time waits for it.
  if (IsStale()) return;
  // During playing the time changes with each tick and is not stored; SetPlaying(false) calls this
  // method again to write the last one.
  if (!Playing) {
    if (OnHint) OnHint(u"time", IntToStrW(RoundTime(ms)));
    if (RootState != nullptr && RootState->Node != nullptr) {
      const std::u16string text = FloatToStrW(3, ms);
      RootState->ObtainObjectKey(u"$trackpos")->SetValue(text);
      // The committed root gets the same text directly, so moving the cursor needs no undo state
      // of its own.
      if (!MarkBusy && Tree != nullptr && Tree->CommittedRoot != nullptr && Tree->CommittedRoot->Node != nullptr)
        Tree->CommittedRoot->ObtainObjectKey(u"$trackpos")->SetValue(text);
    }
  }
  // A call with the same time serves to store or reselect and does not make the view draw that
  // moment again.
  if (std::fabs(ms - before) > 0.0001 && View != nullptr) View->SetTime(ms);
  if (Restoring == 0 && !MarkBusy) FindEditableObject();
  // Nested calls and calls during a notification keep the selection. Otherwise the active row
  // selects its mark at this time, the other rows lose theirs, and the result is stored.
  if (Nesting > 0 || Rows.empty() || IsNotifying(Source)) {
    if (Restoring == 0) RefreshPropList(false);
  } else {
    for (TObjectLine* row : Rows) {
      if (row == ActiveRow) row->SelectAtTime(ms);
      else row->SelectOnly(nullptr);
    }
    StoreSelection(true);
  }
}

bool TSlideTimeline::SetTrackPosClamped(bool force, double ms) {
  // The inner maximum keeps the upper bound at 0 or more, since std::clamp needs bounds in the
  // right order.
  const double clamped = std::clamp(ms, 0.0, static_cast<double>(std::max(FullDuration(), 0)));
  if (force || std::fabs(clamped - TrackPos) > 0.00001) SetTrackPos(clamped);
  // False tells the caller that the time lay outside the slide. With 5000 ms in all, 5012 sets the
  // cursor to 5000 and returns false, which is how PlayTick notices the end.
  return clamped == ms;
}

void TSlideTimeline::FindEditableObject() {
  EditableId.clear();
  if (SelectedObjects.size() != 1) return;
  TObjectLine* row = CurrentRow();
  if (row == nullptr || row->Object == nullptr) return;
  const int32_t t = RoundTime(TrackPos);
  const auto& keys = row->Object->KeyFrames;
  // An object can be edited in the view where no blend between two keyframes is shown: without
  // keys, at or before the first, at or after the last, or right on one. With keys at 0, 1000 and
  // 3000 that holds at 1000 and 3500, but not at 500.
  bool editable = keys.empty();
  if (!keys.empty()) {
    if (RoundTime(keys.front()->Time) >= t || RoundTime(keys.back()->Time) <= t) editable = true;
    for (TSlmKeyFrame* k : keys)
      if (RoundTime(k->Time) == t) editable = true;
  }
  if (editable) EditableId = CurrentObjectId;
}

void TSlideTimeline::UpdateViewSelection() {
  if (View == nullptr) return;
  if (SelectedObjects.empty()) {
    View->OutlineSingle(u"", false);
  } else {
    // Stays -1 when no object is editable at the cursor; the objects are then outlined without a
    // focused one.
    int32_t focus = -1;
    if (!EditableId.empty())
      for (size_t i = 0; i < SelectedObjects.size(); ++i)
        if (SelectedObjects[i] == CurrentObject) focus = static_cast<int32_t>(i);
    View->SetOutlined(SelectedObjects, focus);
  }
  // RefreshPropList compares this with EditableId to decide whether the outlines need renewing.
  ShownEditableId = EditableId;
}

TObjectLine* TSlideTimeline::CurrentRow() {
  // A single row counts as current even when it is not active. With several rows and none active
  // the answer is null, so callers have to check it.
  if (Rows.size() == 1) return Rows.front();
  return ActiveRow;
}

int32_t TSlideTimeline::CurrentRowIndex() {
  TObjectLine* row = CurrentRow();
  // SelectRange takes -1 as no anchor and does nothing.
  return row != nullptr ? row->Index : -1;
}

// --- selection -------------------------------------------------------------------------------------

void TSlideTimeline::FocusMark(TKeyFrameMark* mark) {
  (void)mark;
  // Marks do not keep the focus themselves; with the focus on the hook, the arrow and delete keys
  // reach OnKey.
  if (KeyHook != nullptr) KeyHook->SetFocus();
}

void TSlideTimeline::SelectOnlyMark(TKeyFrameMark* mark) {
  // Passing null clears the selection in all rows.
  for (TObjectLine* row : Rows) row->SelectOnly(mark != nullptr && mark->Row == row ? mark : nullptr);
}

void TSlideTimeline::StoreSelection(bool toSource) {
  if (SelectionChangedFlag) {
    // With toSource the committed copy gets the new selection as well, so a mere change of
    // selection makes no undo state. Edits that commit right afterwards pass false.
    TSlmObjectProps* committed = toSource && Source != nullptr ? Source->GetCommittedProps() : nullptr;
    for (TObjectLine* row : Rows) {
      if (row->Object == nullptr) continue;
      const std::u16string text = row->GetSelectionText();
      std::u16string stored;
      row->Object->GetSelFrames(stored);
      // Unchanged texts are not written again.
      if (text == stored) continue;
      row->Object->SetSelFrames(text);
      if (committed != nullptr)
        if (TSlmObjectProps* same = FindCounterpart(committed, row->Object)) same->SetSelFrames(text);
    }
  }
  RefreshPropList(false);
}

void TSlideTimeline::CollectSelectedKeyFrames() {
  if (!SelectionChangedFlag) return;
  SelectedKeyFrames.clear();
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks)
      if (mark->Selected && mark->KeyFrame != nullptr) SelectedKeyFrames.push_back(mark->KeyFrame);
  // The flag remembers that the property list still needs these keyframes, even if its object tab
  // is showing now.
  KeyFramesPending = true;
  SelectionChangedFlag = false;
}

void TSlideTimeline::RefreshPropList(bool force) {
  // The pending flags are left alone, so the first refresh after the hold still sees what changed.
  if (NoRefresh > 0) return;
  // Has to be read before RowsChanged is cleared below.
  const bool refreshView = RowsChanged || EditableId != ShownEditableId;
  CollectSelectedKeyFrames();
  ObjectsPending = ObjectsPending || RowsChanged;
  RowsChanged = false;
  if (PropList != nullptr) {
    // Tab 0 shows the objects, the others the keyframes. News for the hidden side stays pending
    // until OnTabChange calls this method again.
    if (PropList->GetTab() == 0) {
      if (ObjectsPending) {
        PropList->SetObjects(SelectedObjects);
        ObjectsPending = false;
      } else if (force) {
        // Same objects but possibly new values: they are read again, and the keyframe side is
        // marked so that it reloads when it is shown.
        PropList->RefreshStaticValues();
        KeyFramesPending = true;
      }
    } else {
      if (KeyFramesPending) {
        PropList->SetKeyFrames(SelectedKeyFrames);
        KeyFramesPending = false;
      } else if (force) {
        PropList->RefreshAnimated();
        ObjectsPending = true;
      }
    }
  }
  if (refreshView) UpdateViewSelection();
}

void TSlideTimeline::SelectRange(double anchorMs, int32_t anchorRow, double targetMs, int32_t targetRow, bool add) {
  if (anchorRow < 0 || targetRow < 0) return;
  // The anchor may lie after the target, so the times are put in order; the rows are handled by
  // min and max below.
  if (anchorMs > targetMs) std::swap(anchorMs, targetMs);
  const int32_t firstRow = std::min(anchorRow, targetRow);
  const int32_t lastRow = std::max(anchorRow, targetRow);
  for (int32_t i = 0; i < static_cast<int32_t>(Rows.size()); ++i) {
    TObjectLine* row = Rows[static_cast<size_t>(i)];
    if (i < firstRow || i > lastRow) {
      // Without add the range replaces the whole selection, including the marks in rows outside
      // it.
      if (!add) row->SelectOnly(nullptr);
      continue;
    }
    for (TKeyFrameMark* mark : row->Marks) {
      const int32_t t = RoundTime(mark->Time());
      const bool inside = t >= anchorMs && t <= targetMs;
      if (add) {
        // Marks are in time order, so none after this one can be inside. Without add the loop must
        // go on, as later marks have to be deselected.
        if (t > targetMs) break;
        if (inside) mark->SetSelected(true);
      } else {
        mark->SetSelected(inside);
      }
    }
  }
  StoreSelection(true);
}

// --- playing ---------------------------------------------------------------------------------------

void TSlideTimeline::RequestTick() {
  // Ticking is true exactly while the refresh handler is registered, which keeps adding and
  // removing in pairs. Without a root control nothing is registered and the flag stays false.
  if (Ticking) return;
  if (TRootControl* root = GetRootControl(this)) {
    AddRefreshHandler(root, this);
    Ticking = true;
  }
}

void TSlideTimeline::StopTicks() {
  if (!Ticking) return;
  Ticking = false;
  if (TRootControl* root = GetRootControl(this)) RemoveRefreshHandler(root, this);
}

void TSlideTimeline::SetPlaying(bool playing) {
  if (playing == Playing) return;
  // Only starting can be refused; stopping has to work even when the slide is gone.
  if (playing && (RootState == nullptr || FullDuration() <= 0)) return;
  // Set before the calls below, because SetTrackPos looks at it to decide whether to store the
  // time.
  Playing = playing;
  if (View != nullptr) View->SetPreview(playing);
  if (Buttons[0] != nullptr) Buttons[0]->SetGlyphIndex(playing ? kGlyphPause : kGlyphPlay);
  Cursor->SetAntialias(playing);
  if (playing) {
    if (Source != nullptr) Music->Open(Source->GetDocument(), nullptr);
    // The player counts in show time: a cursor at 1500 on a slide that starts at 20000 ms seeks to
    // 21500.
    Music->Seek(std::nearbyint(TrackPos + SlideStart()));
    // Where Stop puts the cursor back. A start within 1 ms of the slide's end returns to 0
    // instead.
    PlayStart = std::fabs(TrackPos - FullDuration()) <= 1 ? 0 : TrackPos;
    RequestTick();
    if (OnHint) OnHint(u"time", u"");
  } else {
    StopTicks();
    // Playing is false now, so this writes the last time, which the ticks did not store, and
    // selects the marks there.
    SetTrackPos(TrackPos);
  }
  // Comes last because opening leaves the player paused; the start happens here or, if the player
  // is not ready, in a later Poll.
  Music->SetPaused(!playing);
}

void TSlideTimeline::PlayTick() {
  if (!Playing) {
    StopTicks();
    return;
  }
  Music->Poll();
  // The music clock sets the pace, so a slow screen skips positions but does not drift from the
  // sound. A clock of 21500 with the slide starting at 20000 gives 1500.
  const double position = Music->GetClock() - SlideStart();
  // The cursor is held at the slide's edge, and then playing ends.
  if (!SetTrackPosClamped(true, position)) SetPlaying(false);
}

bool TSlideTimeline::Stop() {
  const bool was = Playing;
  if (Playing) {
    SetPlaying(false);
    // Goes back to where playing began; a second Stop, with nothing playing, goes to 0.
    SetTrackPosClamped(true, PlayStart);
  } else {
    SetTrackPos(0);
  }
  return was;
}

// --- commands --------------------------------------------------------------------------------------

bool TSlideTimeline::ExecuteCommand(bool execute, int32_t command) {
  // With execute false the cases only say whether the command can be used and change nothing; with
  // execute true they also run it.
  const int32_t full = FullDuration();
  switch (command) {
    case 150: {
      if (RootState == nullptr || full <= 0) return false;
      if (!execute) return true;
      TObjectLine* row = CurrentRow();
      if (Playing || Rows.empty() || row == nullptr || row->Object == nullptr) return false;
      const uint8_t kind = row->Object->Kind;
      if (kind == kKindSplitter || kind == kKindMaskStencil || kind == kKindMaskContent) return false;
      return AddKeyFrame(nullptr);
    }
    case 151: {
      // Available only if some row has a selected mark and more than one mark, as
      // DeleteSelectedKeyFrames leaves each object one keyframe.
      bool available = false;
      for (TObjectLine* row : Rows)
        if (row->Marks.size() > 1 && row->HasSelection()) available = true;
      if (Playing || !available) return false;
      return !execute || DeleteSelectedKeyFrames();
    }
    case 152: {
      // Copying needs one clear source, so it is off unless exactly one mark is selected over all
      // rows.
      int32_t selected = 0;
      TSlmKeyFrame* source = nullptr;
      for (TObjectLine* row : Rows)
        for (TKeyFrameMark* mark : row->Marks)
          if (mark->Selected) {
            ++selected;
            source = mark->KeyFrame;
          }
      if (Playing || full <= 0 || selected != 1 || source == nullptr) return false;
      return !execute || AddKeyFrame(source);
    }
    case 153:
      if (full <= 0) return false;
      if (execute) ShiftKeyFramesDialog();
      return true;
    case 154:
    case 155:
      if (execute) GoToKeyFrame(command == 154 ? -1 : 1, 0);
      return true;
    case 156:
      if (Rows.size() < 2) return false;
      if (execute) {
        const int32_t t = RoundTime(TrackPos);
        // Selects the marks at the cursor across the rows; a row without one loses its selection.
        for (TObjectLine* row : Rows) row->SelectOnly(row->MarkAt(-1, t));
        StoreSelection(true);
      }
      return true;
    case kCmdPlayStop:
      if (full <= 0) return false;
      if (execute) {
        if (Playing) Stop();
        else SetPlaying(true);
      }
      return true;
    default:
      return false;
  }
}

bool TSlideTimeline::GoToKeyFrame(int32_t direction, int32_t rowDirection) {
  TObjectLine* row = CurrentRow();
  if (row == nullptr) return false;
  // Whole milliseconds are compared, so the mark under the cursor is not found as its own
  // neighbour through a fraction.
  const int32_t cursor = RoundTime(TrackPos);
  double target = cursor;
  if (direction != 0 && !row->Marks.empty()) {
    if (direction < 0) {
      bool found = false;
      for (auto it = row->Marks.rbegin(); it != row->Marks.rend(); ++it)
        if (RoundTime((*it)->Time()) < cursor) {
          target = (*it)->Time();
          found = true;
          break;
        }
      // Before the first mark the step goes on to the slide's start, or to the first mark if that
      // lies before 0. With marks at 500 and 2000 and the cursor at 500, a step back lands on 0.
      if (!found) target = std::min(row->Marks.front()->Time(), 0.0);
    } else {
      bool found = false;
      for (TKeyFrameMark* mark : row->Marks)
        if (RoundTime(mark->Time()) > cursor) {
          target = mark->Time();
          found = true;
          break;
        }
      // The same at the other end: after the last mark comes the slide's end, unless that mark
      // lies beyond it.
      if (!found) target = std::max(row->Marks.back()->Time(), static_cast<double>(FullDuration()));
    }
  }
  if (rowDirection != 0 && !Rows.empty()) {
    // Steps past the first or last row stay there. The target time was taken from the row that was
    // current before.
    const int32_t index = std::clamp(row->Index + rowDirection, 0, static_cast<int32_t>(Rows.size()) - 1);
    TObjectLine* other = Rows[static_cast<size_t>(index)];
    if (other != row) other->MakeCurrent();
  }
  const double before = TrackPos;
  // Called even when the time stays the same, since a change of row alone still has to select the
  // mark at the cursor there.
  SetTrackPos(target);
  return std::fabs(TrackPos - before) > 0.0001;
}

bool TSlideTimeline::AddKeyFrame(TSlmKeyFrame* copyFrom) {
  TObjectLine* row = CurrentRow();
  if (row == nullptr) return false;
  double time = TrackPos;
  TSlmKeyFrame* made = row->InsertKeyFrame(time, copyFrom);
  if (made == nullptr) return false;
  // Scaled times are stored before the commit, so that they belong to the same undo state as the
  // new keyframe.
  ApplyScaleTimes();
  Commit();
  // With the keyframe in place, this selects the mark at its time in the active row.
  SetTrackPos(time);
  return true;
}

bool TSlideTimeline::DeleteSelectedKeyFrames() {
  std::vector<TIniObject*> detached;
  for (TObjectLine* row : Rows) {
    if (row->Object == nullptr) continue;
    bool lost = false;
    bool laterKept = false;  // a later mark stays: the first may go
    // Runs from the last mark to the first, so when mark 0 is reached it is known whether a later
    // one stays. If all of three marks are selected, 2 and 1 go and 0 remains; if only 0 is
    // selected, it goes because the others stay.
    for (int32_t i = static_cast<int32_t>(row->Marks.size()) - 1; i >= 0; --i) {
      TKeyFrameMark* mark = row->Marks[static_cast<size_t>(i)];
      TIniObject* node = nullptr;
      // An object always keeps one keyframe.
      if (mark->Selected && mark->KeyFrame != nullptr && (i > 0 || laterKept)) node = mark->KeyFrame->DetachNode();
      if (node == nullptr) {
        laterKept = true;
        continue;
      }
      mark->SetSelected(false);
      detached.push_back(node);
      lost = true;
    }
    if (lost) row->Object->CompactKeyPointNames();
  }
  // The working copy is enough here, since the commit below carries the new selection along.
  StoreSelection(false);
  if (detached.empty()) return false;
  Commit();
  SetTrackPos(TrackPos);
  // This method owns the detached nodes. They are kept until the commit and the cursor move are
  // over, as keyframes could still refer to them until then.
  for (TIniObject* node : detached) node->Free();
  return true;
}

bool TSlideTimeline::ShiftKeyFrames(int32_t ms) {
  // With no mark selected anywhere, all keyframes of the shown rows move.
  std::vector<TKeyFrameMark*> marks;
  bool anySelected = false;
  for (TObjectLine* row : Rows)
    if (row->HasSelection()) anySelected = true;
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks)
      if ((!anySelected || mark->Selected) && mark->KeyFrame != nullptr) marks.push_back(mark);
  // A shift of 0 is turned away before anything is written, so it leaves no empty undo state.
  if (marks.empty() || ms == 0) return false;
  for (TKeyFrameMark* mark : marks) mark->KeyFrame->SetTime(mark->KeyFrame->Time + ms);
  // Runs after all times are set, so that each object sees its keyframes in their final places.
  for (TObjectLine* row : Rows) {
    if (row->Object == nullptr) continue;
    row->Object->KeyFramesChanged(true);
  }
  // A true answer means that all times have been written already; otherwise only the moved
  // keyframes write theirs.
  if (!ApplyScaleTimes())
    for (TKeyFrameMark* mark : marks) mark->KeyFrame->WriteTime();
  for (TObjectLine* row : Rows)
    if (row->Object != nullptr) row->Object->WriteTimes(false);
  Commit();
  return true;
}

void TSlideTimeline::PreviewShift(const std::vector<TKeyFrameMark*>& marks, int32_t ms) {
  for (TKeyFrameMark* mark : marks) {
    TPoint at;
    mark->GetPosition(at);
    // Only the marks on screen move and the keyframes keep their times, so a shift of 0 puts them
    // back.
    mark->SetPosition(TimeToX(mark->Time() + ms) - Theme->MarkWidth / 2, at.Y);
  }
  for (TObjectLine* row : Rows) row->RelayLabels();
}

void TSlideTimeline::ShiftKeyFramesDialog() {
  std::vector<TKeyFrameMark*> marks;
  bool anySelected = false;
  for (TObjectLine* row : Rows)
    if (row->HasSelection()) anySelected = true;
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks)
      if (!anySelected || mark->Selected) marks.push_back(mark);
  std::u16string text = u"0";
  bool ok = false;
  // Redraw locks held by a running command are lifted while the dialog is open, so the view can
  // still draw; the same number is put back afterwards.
  const int32_t held = View != nullptr ? View->SuspendLocks() : 0;
  // A handler set here replaces the built-in input box and fills the text itself.
  if (OnAskShift) {
    ok = OnAskShift(this, text);
  } else {
    TRef<TFormServices> services;
    TInputBoxFrame* box = CreateInputBox(GetLangText(u"objects", u"M_LabelShiftKeyframes", u"!Move Marks"),
                                         GetLangText(u"objects", u"M_LabelShiftTime", u"!Shift Time (ms):"), u"", u"", u"",
                                         false, services);
    if (box != nullptr) {
      TOptionsProp* check = box->AddCheckBoxLine(GetLangText(u"objects", u"NegativeKFShift", u"!Negative Shift"));
      box->FitSize();
      TFormServices* owner = Tree != nullptr ? GetControlFormServices(Tree) : GetControlFormServices(this);
      ok = box->Execute(owner, text);
      // The check box asks for the shift backwards.
      if (ok && check != nullptr && check->GetValueInt() != 0 && !StartsNegative(text)) text = u"-" + text;
    }
  }
  if (View != nullptr) View->AdjustLock(held);
  int32_t value = 0;
  if (!ok || !ParseShift(text, value)) {
    // After a cancel or an unusable number the marks return to the places of their unchanged
    // times.
    PreviewShift(marks, 0);
    return;
  }
  ShiftKeyFrames(value);
}

bool TSlideTimeline::GetFitMode(bool& cover) {
  // Answers only when all rows have the same mode and it is one of the two known texts. A missing
  // object or key, mixed values or any other text gives false and leaves cover untouched.
  if (Rows.empty()) return false;
  std::u16string common;
  for (size_t i = 0; i < Rows.size(); ++i) {
    TSlmObjectProps* object = Rows[i]->Object;
    if (object == nullptr || object->FindObjectKey(u"FitMode") == nullptr) return false;
    const std::u16string value = object->ReadObjectText(u"FitMode", u"");
    if (i == 0) common = value;
    else if (value != common) return false;
  }
  if (common == u"Cover") cover = true;
  else if (common == u"PlaceInto") cover = false;
  else return false;
  return true;
}

void TSlideTimeline::SetFitMode(bool cover) {
  for (TObjectLine* row : Rows)
    if (row->Object != nullptr) row->Object->ObtainObjectKey(u"FitMode")->SetValue(cover ? u"Cover" : u"PlaceInto");
  // One commit for all rows makes the change a single undo step.
  Commit();
}

bool TSlideTimeline::GetIsComment(bool& flag) {
  TObjectLine* row = CurrentRow();
  // Only a text object in the current row has this setting; for anything else flag stays
  // untouched.
  if (row == nullptr || row->Object == nullptr || row->Object->Kind != kKindText) return false;
  flag = row->Object->ReadObjectBool(u"IsComment", false);
  return true;
}

bool TSlideTimeline::SetIsComment(bool flag) {
  TObjectLine* row = CurrentRow();
  if (row == nullptr || row->Object == nullptr || row->Object->Kind != kKindText) return false;
  SetCommentText(row->Object, flag);
  Commit();
  return true;
}

bool TSlideTimeline::CanCentre() {
  // The command is offered only if every row has a position mark at the cursor.
  if (Rows.empty()) return false;
  for (TObjectLine* row : Rows)
    if (row->MarkAt(kGroupPos, TrackPos) == nullptr) return false;
  return true;
}

void TSlideTimeline::CentreKeyFramesAtCursor() {
  // Checked for all rows before any is changed, so either all of them are centred or none.
  if (!CanCentre()) return;
  for (TObjectLine* row : Rows) {
    TKeyFrameMark* mark = row->MarkAt(kGroupPos, TrackPos);
    if (mark == nullptr || mark->KeyFrame == nullptr) continue;
    // A position of 0, 0 is the parent's centre point.
    mark->KeyFrame->SetFieldValue(kFieldPosX, 0);
    mark->KeyFrame->SetFieldValue(kFieldPosY, 0);
  }
  Commit();
}

bool TSlideTimeline::CancelKeyFrameDrag() {
  if (PressedMark == nullptr || PressedMark->DragObject == nullptr) return false;
  // The mark gets a null event in place of mouse data as the sign to give up its drag.
  PressedMark->MouseEvent(nullptr);
  return true;
}

// --- undo ------------------------------------------------------------------------------------------

void TSlideTimeline::Commit() {
  if (Source != nullptr) Source->Commit(0);
}

void TSlideTimeline::CommitKeyed(const std::u16string& key, uint8_t flags) {
  if (Source != nullptr) Source->CommitKeyed(key, flags);
}

void TSlideTimeline::Revert() {
  if (Source != nullptr) Source->Revert();
}

bool TSlideTimeline::ApplyScaleTimes() {
  // True tells the caller that the times of the whole slide were written, so it must not write
  // single keyframe times on top.
  if (Source == nullptr || !Source->StoreScaleTimes(SlideIndex)) return false;
  if (RootState != nullptr) RootState->WriteTimes(true);
  return true;
}

void TSlideTimeline::FixOrderAndOrigins() {
  std::vector<TObjectLine*> changed;
  for (TObjectLine* row : Rows) {
    if (row->Marks.empty() || row->Object == nullptr) continue;
    // Rows with no selection, now or stored, cannot have been part of the drag and are left alone.
    if (!row->SelectionDirty && row->Selection.empty() && !row->HasSelection()) continue;
    bool outOfOrder = false;
    for (size_t i = 0; i + 1 < row->Marks.size(); ++i)
      if (row->Marks[i]->Time() > row->Marks[i + 1]->Time()) outOfOrder = true;
    // The keyframe list is kept sorted while dragging; the marks still hold their old places.
    row->Object->SortKeyFrames();
    if (outOfOrder || row->HasSelection()) {
      std::u16string text;
      std::vector<int32_t> indexes;
      for (TKeyFrameMark* mark : row->Marks)
        if (mark->Selected && mark->KeyFrame != nullptr) indexes.push_back(mark->KeyFrame->Index);
      // A stored selection is a list of keyframe indexes, so it is built anew after the sort.
      // Selected keyframes with the indexes 2 and 0 give "0,2".
      std::sort(indexes.begin(), indexes.end());
      for (int32_t index : indexes) text += (text.empty() ? u"" : u",") + IntToStrW(index);
      row->Object->SetSelFrames(text);
      row->Selection = text;
      row->SelectionDirty = false;
    }
    if (row->HasSelection()) {
      row->Object->KeyFramesChanged(false);
      changed.push_back(row);
    }
  }
  // With scaled times everything has been written; the loop below is for slides without them.
  if (ApplyScaleTimes()) return;
  for (TObjectLine* row : changed) {
    for (TKeyFrameMark* mark : row->Marks)
      if (mark->Selected && mark->KeyFrame != nullptr) mark->KeyFrame->WriteTime();
    row->Object->WriteTimes(false);
  }
}

void TSlideTimeline::OnPropChanged(const TPropChangeInfo& info) {
  // Names the changed keyframes as ":GUID.index" for the undo key, so two changes share a key only
  // if they hit the same keyframes.
  auto entries = [&] {
    std::u16string text;
    if (info.KeyFrames == nullptr) return text;
    for (TSlmKeyFrame* k : *info.KeyFrames) {
      if (k == nullptr || k->Owner == nullptr) continue;
      text += u":" + k->Owner->GUID.ToWide() + u"." + IntToStrW(k->Index);
    }
    return text;
  };
  // Finds the same keyframe in the committed state by its object and index. The answer is null if
  // the object is missing there or has fewer keyframes.
  auto committedOf = [&](TSlmKeyFrame* k) -> TSlmKeyFrame* {
    if (Source == nullptr || k == nullptr || k->Owner == nullptr) return nullptr;
    TSlmObjectProps* same = FindCounterpart(Source->GetCommittedProps(), k->Owner);
    if (same == nullptr || k->Index < 0 || k->Index >= static_cast<int32_t>(same->KeyFrames.size())) return nullptr;
    return same->KeyFrames[static_cast<size_t>(k->Index)];
  };
  switch (info.Kind) {
    case kPropChangeNothing:
      // Puts back the committed state, as nothing is to be kept of the change.
      Revert();
      return;
    case kPropChangeField: {
      // Without a field name no key can be formed, so the change becomes an undo state of its own.
      if (info.Text1.empty()) {
        Commit();
        return;
      }
      const std::u16string key = info.Text1 + entries();
      bool merge = Source != nullptr && Source->IsLastCommitKey(key) && info.KeyFrames != nullptr;
      if (merge)
        for (TSlmKeyFrame* k : *info.KeyFrames) {
          TSlmKeyFrame* committed = committedOf(k);
          // A single keyframe without a committed partner stops the merge for all, so the last
          // undo state is never updated only in part.
          if (committed == nullptr || committed->Node == nullptr || k->Node == nullptr) merge = false;
        }
      if (merge) {
        // The same field of the same keyframes again: the last undo state takes the new values.
        for (TSlmKeyFrame* k : *info.KeyFrames) committedOf(k)->Node->Assign(k->Node);
        // No commit took place, so listeners have to be told of the new values here.
        Source->NotifyChange(7);
      } else {
        CommitKeyed(key, 7);
      }
      return;
    }
    case kPropChangeKeyTime:
      // A new time can change the order of the keyframes, so order, selection and times are put
      // right before they are committed.
      FixOrderAndOrigins();
      Commit();
      return;
    case kPropChangeModifiers: {
      if (info.Text1.empty() || info.Text2.empty()) {
        Commit();
        return;
      }
      // The key holds Text1, the id of the changed child and the keyframes, so only repeated
      // changes of the same child are merged.
      const std::u16string key = info.Text1 + u":" + info.Text2 + entries();
      TSlmKeyFrame* first = info.KeyFrames != nullptr && !info.KeyFrames->empty() ? info.KeyFrames->front() : nullptr;
      auto childWithId = [&](TSlmKeyFrame* k) -> TIniObject* {
        if (k == nullptr || k->Node == nullptr) return nullptr;
        for (TIniObject* child = k->Node->FirstObject(); child != nullptr; child = k->Node->NextObject(child))
          if (child->ReadString(u"id", u"") == info.Text2) return child;
        return nullptr;
      };
      TIniObject* working = childWithId(first);
      TIniObject* committed = childWithId(committedOf(first));
      if (Source != nullptr && Source->IsLastCommitKey(key) && working != nullptr && committed != nullptr) {
        // Only this child is copied over, leaving the rest of the committed keyframe as it is.
        committed->Assign(working);
        Source->NotifyChange(0);
      } else {
        CommitKeyed(key, 0);
      }
      return;
    }
    default:
      Commit();
  }
}

// --- drags -----------------------------------------------------------------------------------------

void TSlideTimeline::PrepareDrag(TKeyFrameMark* dragged) {
  Pivots.clear();
  CoDragged.clear();
  HighlightedPivot = -1;
  const int32_t full = FullDuration();
  // The slide's start, its end and the inner ends of both transitions can be snapped to even where
  // no keyframe lies.
  for (double t : {0.0, static_cast<double>(TransitionIn()), static_cast<double>(full - TransitionOut()),
                   static_cast<double>(full)}) {
    TTimelinePivot pivot;
    pivot.Time = t;
    pivot.X = TimeToX(t);
    Pivots.push_back(pivot);
  }
  for (TObjectLine* row : Rows)
    for (TKeyFrameMark* mark : row->Marks) {
      if (mark == dragged || mark->KeyFrame == nullptr) continue;
      if (mark->Selected) {
        // MoveSelection adds the way of the drag to this time each time it runs, so the steps do
        // not add up rounding errors.
        mark->StartTime = mark->Time();
        CoDragged.push_back(mark);
      } else if (row->InView || row == dragged->Row) {
        TTimelinePivot pivot;
        // Unselected marks stand still and can be snapped to, but only those in view or in the
        // dragged mark's own row.
        pivot.Time = mark->Time();
        pivot.X = TimeToX(pivot.Time);
        pivot.Marks.push_back(mark);
        Pivots.push_back(pivot);
      }
    }
  // The merging below compares neighbours only and needs this order. Being stable, the sort keeps
  // a slide landmark before the marks at the same time.
  std::stable_sort(Pivots.begin(), Pivots.end(),
                   [](const TTimelinePivot& a, const TTimelinePivot& b) { return a.Time < b.Time; });
  std::vector<TTimelinePivot> merged;
  for (TTimelinePivot& pivot : Pivots) {
    if (!merged.empty() && RoundTime(merged.back().Time) == RoundTime(pivot.Time)) {
      // The marks of all pivots within the same millisecond are joined, so that the highlight
      // shows each of them.
      merged.back().Marks.insert(merged.back().Marks.end(), pivot.Marks.begin(), pivot.Marks.end());
      continue;
    }
    merged.push_back(std::move(pivot));
  }
  // Of a run of three or more at one x only the first and the last stay.
  std::vector<TTimelinePivot> thinned;
  for (size_t i = 0; i < merged.size(); ++i) {
    // The previous entry may have been moved from already. That empties its Marks only; its X is a
    // plain number and can still be read.
    const bool sameBefore = i > 0 && merged[i - 1].X == merged[i].X;
    const bool sameAfter = i + 1 < merged.size() && merged[i + 1].X == merged[i].X;
    if (sameBefore && sameAfter) continue;
    thinned.push_back(std::move(merged[i]));
  }
  Pivots = std::move(thinned);
}

int32_t TSlideTimeline::SnapToPivot(int32_t& x, double& t) {
  // The mean of the two neighbouring pixels is the time at the middle of the distance, that is at
  // x itself.
  const double a = (XToTime(x - 1, false) + XToTime(x + 1, false)) / 2;
  int32_t chosen = -1;
  double best = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(Pivots.size()); ++i) {
    const TTimelinePivot& pivot = Pivots[static_cast<size_t>(i)];
    // Pixels decide who is in reach, time decides who wins, which also separates two pivots at the
    // same x. At x 100 with a distance of 3, pivots at 98 and 103 are both in reach, and 98 is
    // nearer.
    if (std::abs(pivot.X - x) > SnapDistance) continue;
    const double distance = std::fabs(pivot.Time - a);
    if (chosen < 0 || distance < best) {
      chosen = i;
      best = distance;
    }
  }
  // Marks are touched only when the pivot changes, not on every move of the mouse.
  if (HighlightedPivot != chosen) {
    if (HighlightedPivot >= 0 && HighlightedPivot < static_cast<int32_t>(Pivots.size()))
      for (TKeyFrameMark* mark : Pivots[static_cast<size_t>(HighlightedPivot)].Marks) mark->SetPivotHighlight(false);
    if (chosen >= 0)
      for (TKeyFrameMark* mark : Pivots[static_cast<size_t>(chosen)].Marks) mark->SetPivotHighlight(true);
    HighlightedPivot = chosen;
  }
  if (chosen >= 0) {
    // On a hit the caller gets the pivot's exact place and time; otherwise x and t stay as they
    // were and the answer is -1.
    x = Pivots[static_cast<size_t>(chosen)].X;
    t = Pivots[static_cast<size_t>(chosen)].Time;
  }
  return chosen;
}

void TSlideTimeline::ClearPivotHighlight() {
  // The index is checked because the pivot list may have been replaced since it was set.
  if (HighlightedPivot >= 0 && HighlightedPivot < static_cast<int32_t>(Pivots.size()))
    for (TKeyFrameMark* mark : Pivots[static_cast<size_t>(HighlightedPivot)].Marks) mark->SetPivotHighlight(false);
  HighlightedPivot = -1;
}

void TSlideTimeline::MoveSelection(double t) {
  TKeyFrameMark* dragged = PressedMark;
  if (dragged == nullptr || dragged->KeyFrame == nullptr) return;
  // Measured from the start of the drag: if the dragged mark began at 1000 and is now at 1250, a
  // mark that began at 3000 goes to 3250.
  const double delta = t - dragged->StartTime;
  // Sorts a row once all its dragged marks have their new times. The dragged mark's own row is
  // left out because it is sorted further down.
  auto settle = [&](TObjectLine* row) {
    if (row == nullptr || row == dragged->Row || row->Object == nullptr) return;
    const uint32_t version = row->Object->Version;
    row->Object->SortKeyFrames();
    // The old version is put back here and below, so whoever compares it sees no change of the
    // object while the drag is running.
    row->Object->Version = version;
    row->RelayLabels();
  };
  TObjectLine* current = nullptr;
  for (TKeyFrameMark* mark : CoDragged) {
    // PrepareDrag collects the marks row by row, so a change of row means that the previous one is
    // complete.
    if (mark->Row != current) {
      settle(current);
      current = mark->Row;
    }
    const double time = mark->StartTime + delta;
    TPoint at;
    mark->GetPosition(at);
    mark->SetPosition(TimeToX(time) - Theme->MarkWidth / 2, at.Y);
    if (mark->KeyFrame != nullptr && mark->Row->Object != nullptr) {
      const uint32_t version = mark->Row->Object->Version;
      mark->KeyFrame->SetTime(time);
      mark->Row->Object->Version = version;
    }
  }
  // The last row has no successor to trigger this in the loop.
  settle(current);
  TSlmObjectProps* owner = dragged->KeyFrame->Owner;
  const uint32_t version = owner != nullptr ? owner->Version : 0;
  dragged->KeyFrame->SetTime(t);
  if (owner != nullptr) {
    owner->Version = version;
    owner->SortKeyFrames();
    owner->ResetCursors();
  }
  {
    // The cursor goes with the dragged mark. Without Nesting, SetTrackPos would replace the
    // selection that is being dragged.
    TCounterUp nesting(Nesting);
    SetTrackPos(t);
  }
  dragged->Row->RelayLabels();
  if (PropList != nullptr) PropList->RefreshKeyFrameTime();
}

// --- mouse and keys --------------------------------------------------------------------------------

void TSlideTimeline::MouseEvent(TMouseData* mouse) {
  // No reference is taken: the timeline freed during the call is freed once; Released() tells.
  HandleMouse(nullptr, mouse);
  if (!Released()) TFrameControl::MouseEvent(mouse);
}

void TSlideTimeline::HandleMouse(TObjectLine* row, TMouseData* mouse) {
  if (mouse == nullptr) return;
  const bool ctrl = (mouse->Shift & kCtrlBit) != 0;
  const bool shift = (mouse->Shift & kShiftBit) != 0;
  // Raised for the whole event, so that a click with Ctrl moves the cursor without changing the
  // selection. The cases below must leave by break, never by return, or the count would stay up.
  if (ctrl) ++Nesting;
  TPoint origin;
  if (Frame() != nullptr) Frame()->GetAbsolutePos(origin);
  const int32_t localX = mouse->ScreenPt.X - origin.X;
  const double timeHere = std::nearbyint(XToTime(mouse->ScreenPt.X, true));
  switch (mouse->Kind) {
    case kMouseDown: {
      // Taken before MakeCurrent and the cursor move below, since both change the values that the
      // range starts from.
      const double anchorMs = shift ? std::nearbyint(TrackPos) : 0;
      const int32_t anchorRow = shift ? CurrentRowIndex() : -1;
      if (row != nullptr) row->MakeCurrent();
      if (mouse->Captured || (mouse->Button != kButtonLeft && mouse->Button != kButtonRight) || localX <= NamesWidth) {
        // A click on the names, with another button or during a capture only takes the focus and
        // selects the marks at the present time.
        if (KeyHook != nullptr) KeyHook->SetFocus();
        SetTrackPos(TrackPos);
      } else if (shift) {
        CursorDrag = false;
        SetPlaying(false);
        {
          // Moving the cursor must not reset the selection, because SelectRange replaces or
          // extends it itself.
          TCounterUp nesting(Nesting);
          SetTrackPosClamped(true, timeHere);
        }
        SelectRange(anchorMs, anchorRow, std::nearbyint(TrackPos), CurrentRowIndex(), ctrl);
      } else {
        CursorDrag = true;
        if (KeyHook != nullptr) KeyHook->SetFocus();
        // Remembered before playing stops, so that letting go of the left button can start it
        // again.
        WasPlaying = Playing;
        SetPlaying(false);
        SetTrackPosClamped(true, timeHere);
      }
      break;
    }
    case kMouseMove:
      if (mouse->Captured && (mouse->CapturedButton == kButtonLeft || mouse->CapturedButton == kButtonRight) &&
          CursorDrag) {
        SetPlaying(false);
        // Without force, a move that stays at the same time does nothing.
        SetTrackPosClamped(false, timeHere);
      } else {
        // A move without the captured button ends the drag, so a later release neither opens the
        // menu nor starts playing.
        CursorDrag = false;
      }
      break;
    case kMouseUp:
      if (mouse->Captured && mouse->Button == mouse->CapturedButton && CursorDrag) {
        CursorDrag = false;
        if (mouse->Button == kButtonRight) ShowContextMenu(mouse->ScreenPt);
        else if (mouse->Button == kButtonLeft && WasPlaying) SetPlaying(true);
      } else {
        CursorDrag = false;
      }
      break;
    case kMouseWheel:
      if (!mouse->Captured && ScrollBar != nullptr) {
        // A wheel step is one row, or one page with Ctrl. Positive steps lower the position, which
        // scrolls towards the first row.
        const float step = ctrl ? ScrollBar->PageStep : ScrollBar->LineStep;
        ScrollBar->SetParams(ScrollBar->Position - step * mouse->WheelSteps, ScrollBar->PageSize);
      }
      break;
    default:
      break;
  }
  // Takes back the count raised at the top of this method.
  if (ctrl) --Nesting;
}

void TSlideTimeline::ShowContextMenu(const TPoint& screenPoint) {
  if (Menu == nullptr) return;
  if (Menu->Services == nullptr) Menu->Services = GetControlFormServices(this);
  Menu->Popup(screenPoint, true);
}

void TSlideTimeline::ButtonClicked(int32_t kind) {
  // The focus goes to the key hook, so that the keys work on the timeline right after a click on a
  // button.
  if (KeyHook != nullptr) KeyHook->SetFocus();
  TViewLock lock(View);
  switch (kind) {
    case kTimelineButtonStop: Stop(); break;
    case kTimelineButtonPlay: SetPlaying(!Playing); break;
    case kTimelineButtonAdd: AddKeyFrame(nullptr); break;
    case kTimelineButtonDelete: DeleteSelectedKeyFrames(); break;
    case kTimelineButtonPrev: GoToKeyFrame(-1, 0); break;
    case kTimelineButtonNext: GoToKeyFrame(1, 0); break;
    default: break;
  }
}

void TSlideTimeline::OnKey(TKeyboardData* key) {
  // The release of key 46 is taken as well, so it is not passed on to the base class after its
  // press was used here.
  if (key->Kind == kKeyRecordUp && key->Key == 46 && key->Modifiers == 0) {
    key->Handled = true;
    return;
  }
  // Keys with modifiers are left unhandled and go on to the base class.
  if (key->Kind != kKeyRecordDown || key->Modifiers != 0) return;
  TViewLock lock(View);
  // Keys 37 and 39 step to the previous and next keyframe, 38 and 40 to the row above and below,
  // and 46 deletes the selected keyframes.
  switch (key->Key) {
    case 37: GoToKeyFrame(-1, 0); break;
    case 39: GoToKeyFrame(1, 0); break;
    case 38: GoToKeyFrame(0, -1); break;
    case 40: GoToKeyFrame(0, 1); break;
    case 46: DeleteSelectedKeyFrames(); break;
    default: return;
  }
  key->Handled = true;
}

void TSlideTimeline::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Tree != nullptr && Tree->List != nullptr && sender == static_cast<TObject*>(Tree->List) && code == kCtlChange) {
    TreeChanged();
    return;
  }
  if (ScrollBar != nullptr && sender == static_cast<TObject*>(ScrollBar)) {
    // A change made by ScrollTo itself arrives with Scrolling set and is ignored.
    if (code == kCtlChange && !Scrolling) {
      const int32_t total = static_cast<int32_t>(Rows.size()) * Theme->RowHeight;
      const int32_t visible = ClipBox->Height() - 1;
      // Set around the call so that ScrollTo moves the rows but leaves the bar, which the user is
      // moving, alone. With 140 pixels of range, position 0.5 gives a top of 70.
      Scrolling = true;
      ScrollTo(static_cast<int32_t>(std::nearbyint((total - visible) * ScrollBar->Position)));
      Scrolling = false;
    }
    return;
  }
  if (code == kCtlClick) {
    for (int32_t i = 0; i < 6; ++i)
      if (Buttons[i] != nullptr && sender == static_cast<TObject*>(Buttons[i])) {
        ButtonClicked(kButtonKinds[i]);
        return;
      }
  }
  // A refresh that arrives after StopTicks is not taken for a tick.
  if (code == kRefreshEvent && Ticking) {
    PlayTick();
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
