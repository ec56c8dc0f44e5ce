/*
 * Builds the timeline's row of controls, keeps it in step with the active project and the bound
 * timeline, and turns clicks, typed positions and drags into edits. MakeTimelineToolbar first
 * creates the window object, then Build puts the TToolbarPanel into it, then SetSlidePanel binds
 * the timeline; the caller gets a TTimelineToolbarRef that owns the bar. Events of the controls,
 * the project and the timeline meet in TToolbarPanel::HandleEvent. The focused track item, Item,
 * is shared by the timeline's events, which set it, UpdatePositionEdit, which shows it, and
 * PositionTyped, which moves it.
 */
#include "editor/timeline/panel/TimelineToolbar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedCheckBox.h"
#include "toolkit/controls/kvThemedSpeedButton.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

namespace {

// Design sizes, scaled by the style's factor.
constexpr double kButtonHeight = 26.1;
constexpr int32_t kToolMargin = 8;
constexpr int32_t kToolGap = 8;
constexpr int32_t kNarrowGap = 4;

// The button's built-in picture, scaled with the bar's style unless that is 1.
TImage* LoadButtonPicture(TToolbarPanel* owner, const char16_t* picture) {
  // A picture that can't be loaded gives null, and MakeButton then leaves the button without an
  // image but at its normal size.
  TImage* image = LoadImageFile(picture);
  if (!image) return nullptr;
  const double factor = owner->GetStyles()->ScaleX;
  // The factor is a floating-point number, so it is compared with a tolerance: 1.00005 still
  // counts as 1 and the loaded image is used as it is.
  if (std::abs(factor - 1.0) <= 0.0001) return image;
  return ScaleImage(image, true, factor);
}

TFrameSpeedButton* MakeButton(TToolbarPanel* owner, const char16_t* picture, int32_t width) {
  TFrameSpeedButton* button = CreateThemedSpeedButton(owner->CreateChildFrame(), owner->GetStyles());
  if (TFrameCaption* caption = button->CaptionControl())
    if (TImage* image = LoadButtonPicture(owner, picture)) caption->AddImage(image, true);
  button->SetTabStop(false);
  button->SetSize(owner->Scale(width), owner->Scale(kButtonHeight));
  return button;
}

// A hint list joins its lines with '|'.
TFrameControlHint* SetHintList(TFrameControl* control, const std::u16string& text) {
  // The hint is first made with the joined text, then its lines are replaced by the pieces.
  // "Add|Press A" gives two lines, a trailing bar adds an empty last line, and an empty text gives
  // one empty line.
  TFrameControlHint* hint = SetFrameControlHint(control, text);
  if (!hint) return nullptr;
  hint->Lines.clear();
  for (size_t from = 0;;) {
    const size_t bar = text.find(u'|', from);
    hint->Lines.push_back(text.substr(from, bar == std::u16string::npos ? std::u16string::npos : bar - from));
    if (bar == std::u16string::npos) break;
    from = bar + 1;
  }
  return hint;
}

}  // namespace

// --- the panel -----------------------------------------------------------------------------------

TToolbarPanel::TToolbarPanel(TDrawFrame* frame, TSlidePanelEvents* events) : TFrameControl(frame) {
  // Without an events record Caller stays null, and each use of it here has to allow for that: no
  // splitter height, no tools menu, no raised time point.
  if (events) {
    Caller = New<TSlideEventsCaller>(this, events);
    TagList()->Add(Caller);
  }
  TimePoints = CreateThemedCheckBox(CreateChildFrame(), GetStyles());
  if (TFrameCaption* caption = TimePoints->CaptionControl()) caption->SetCaption(u"TimePoints");
  TimePoints->SetTabStop(false);
  TimePoints->SetAutoSize(true);
  // The size event is needed because the check box sizes itself to its caption: when its width
  // changes, Arrange has to move the controls to its right.
  for (const int32_t code : {kCtlClick, kCtlChange, kCtlAfterResize}) TimePoints->Events()->AddHandler(code, this);
  EnvelopeButton = MakeButton(this, kTimelineEnvelopePicture, 44);
  EnvelopeButton->Toggle = true;
  EnvelopeButton->SetVisible(false);
  AddPointButton = MakeButton(this, kTimelineAddPointPicture, 26);
  RemovePointButton = MakeButton(this, kTimelineRemovePointPicture, 26);
  PositionEdit = CreateFrameTimeEdit(CreateChildFrame(), "SlidePosEdit");
  PositionEdit->SetSize(Scale(90), Scale(kButtonHeight));
  for (const int32_t code : {kCtlAfterResize, kCtlChange}) PositionEdit->Events()->AddHandler(code, this);
  ToolsButton = MakeButton(this, kTimelineToolsPicture, 44);
  // Its arrow is drawn over the picture's clear right end, so the whole face stays one button.
  AddDropDownArrow(ToolsButton);
  for (TFrameControl* button : {static_cast<TFrameControl*>(EnvelopeButton), static_cast<TFrameControl*>(AddPointButton),
                                static_cast<TFrameControl*>(RemovePointButton)})
    button->Events()->AddHandler(kCtlClick, this);
  // The add button listens to the raw mouse event as well as the click, since HandleEvent chooses
  // between press and release by whether the preview is playing. The tools button opens its menu
  // on the press, so it listens to the mouse alone.
  AddPointButton->Events()->AddHandler(kCtlMouse, this);
  ToolsButton->Events()->AddHandler(kCtlMouse, this);
  mHints[0] = SetFrameControlHint(EnvelopeButton, u"Envelope");
  mHints[1] = SetFrameControlHint(AddPointButton, u"Add Time Point");
  mHints[2] = SetFrameControlHint(RemovePointButton, u"Remove Time Point");
  // The panel fills its parent, so it follows the parent's size through this event.
  if (TFrameControl* parent = Parent()) parent->Events()->AddHandler(kCtlAfterResize, this);
  ProjectEvents()->AddHandlers({kProjectModified, kProjectCurrentSlide, kProjectSlideSelection}, this);
  mSubscribed = true;
  // The buttons' state and positions are set once here, because the events subscribed above report
  // only later changes.
  UpdateButtons();
  Arrange();
}

// The handlers are detached before the base class is disposed, so neither the project nor the
// timeline keeps calling this panel. SetSlidePanel(nullptr) also writes to PositionEdit through
// UpdatePositionEdit, which is why it comes before TFrameControl::Dispose.
void TToolbarPanel::Dispose() {
  if (!mReleased) {
    if (mSubscribed) ProjectEvents()->DetachHandler(this);
    mSubscribed = false;
    SetSlidePanel(nullptr);
    Caller = nullptr;  // the tag list holds it
  }
  TFrameControl::Dispose();
}

TSlmTimeline* TToolbarPanel::Timeline() const { return mTimeline; }

// The old timeline is detached before mTimeline is overwritten, so binding the same panel twice
// does not leave two sets of handlers. Item belongs to the old timeline and is dropped; the
// position edit then shows zero, disabled, until the new timeline reports a focused item.
void TToolbarPanel::SetSlidePanel(TNewSlidePanel* panel) {
  if (mTimeline) mTimeline->Events()->DetachHandler(this);
  mPanel = panel;
  mTimeline = panel ? panel->Timeline() : nullptr;
  Item = nullptr;
  if (mTimeline)
    mTimeline->Events()->AddHandlers(
        {kCtlDestroying, kTimelineEnvelopeMode, kTimelineFocusedItem, kTimelineItemEdited}, this);
  UpdatePositionEdit();
}

void TToolbarPanel::SetEnvelopeButtonVisible(bool visible) {
  if (EnvelopeButton->IsVisible() == visible) return;
  EnvelopeButton->SetVisible(visible);
  // The button takes room in the row only while visible, so the row is laid out again.
  Arrange();
}

void TToolbarPanel::SetTexts(const std::u16string& pointsCaption, const std::u16string& envelopeHint,
                             const std::u16string& toolsHint, const std::u16string& addHint,
                             const std::u16string& removeHint) {
  if (TFrameCaption* caption = TimePoints->CaptionControl()) caption->SetCaption(pointsCaption);
  mHints[0] = SetHintList(EnvelopeButton, envelopeHint);
  // The tools hint is set as one text; the envelope, add and remove hints go through SetHintList
  // and may hold several lines.
  SetFrameControlHint(ToolsButton, toolsHint);
  mHints[1] = SetHintList(AddPointButton, addHint);
  mHints[2] = SetHintList(RemovePointButton, removeHint);
  Arrange();
}

void TToolbarPanel::AfterResize() {
  TFrameControl::AfterResize();
  Arrange();
}

// Lays the row out from left to right and records in HotRect the area the controls cover, which
// MouseEvent keeps free from dragging. Until TimePoints exists there is nothing to place, so an
// early resize returns at once.
void TToolbarPanel::Arrange() {
  if (!TimePoints) return;
  const int32_t splitter = Caller ? Caller->GetSplitterHeight() : 0;
  const int32_t height = Height();
  int32_t x = Scale(kToolMargin);
  // Starts inside out, with the top at the full height and the bottom at 0, so the first control
  // placed sets both through min and max.
  TRect hot{x, height, x, 0};
  auto place = [&](TFrameControl* control, int32_t gapAfter) {
    const int32_t h = control->Height();
    // Centres the control in the height plus the splitter, but keeps it inside the bar. With
    // height 40, splitter 6 and a control of 26 this gives min(10, 14) = 10; at height 30 it gives
    // min(5, 4) = 4; a bar lower than the control gives 0.
    const int32_t y = std::max(0, std::min((height + splitter - h) / 2, height - h));
    control->SetPosition(x, y);
    hot.Top = std::min(hot.Top, y);
    hot.Right = x + control->Width();
    hot.Bottom = std::max(hot.Bottom, y + h);
    x += control->Width() + Scale(gapAfter);
  };
  place(TimePoints, kToolGap);
  place(AddPointButton, kNarrowGap);
  place(RemovePointButton, kToolGap);
  place(PositionEdit, kToolGap);
  // A hidden envelope button is skipped, so HotRect then ends at the position edit.
  if (EnvelopeButton->IsVisible()) place(EnvelopeButton, kNarrowGap);
  hot.Left = TimePoints->BoundsRect().Left;
  hot.Top = TimePoints->BoundsRect().Top;
  HotRect = hot;
  const int32_t h = ToolsButton->Height();
  // The tools button sits at the right edge, outside the row, and is not counted in HotRect.
  ToolsButton->SetPosition(Width() - ToolsButton->Width(), std::max(0, std::min((height + splitter - h) / 2, height - h)));
}

// Adding needs a project with at least one slide, removing needs a selected slide. The position
// edit is refreshed too, because a slide's position can be edited only while that slide is the
// sole selection.
void TToolbarPanel::UpdateButtons() {
  TSlmProject* project = GetActiveProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  AddPointButton->SetEnabled(slides && slides->GetCount() > 0);
  RemovePointButton->SetEnabled(slides && slides->GetSelectedCount() > 0);
  UpdatePositionEdit();
}

void TToolbarPanel::UpdatePositionEdit() {
  if (!PositionEdit) return;
  // SetValue can raise kCtlChange, which leads to PositionTyped. The raised counter makes that
  // return, so showing a position never moves the item.
  ++mUpdating;
  bool enabled = Item != nullptr;
  if (enabled && dynamic_cast<TSlideItem*>(Item.Get())) {
    TSlmProject* project = GetActiveProject();
    TSlides* slides = project ? project->GetSlides() : nullptr;
    std::vector<int32_t> selected;
    // A focused slide must also be the one selected slide; with two selected, or another one
    // selected, the edit is turned off. Items of other kinds need only the focus.
    if (!slides || slides->GetSelectedIndices(selected) != 1 || selected[0] != Item->Index) enabled = false;
  }
  if (!enabled) {
    PositionEdit->SetValue(0);
    PositionEdit->SetEnabled(false);
  } else {
    // Start is rounded to whole milliseconds, so 1499.6 shows as 1500. The value is written only
    // when it differs from what the edit already holds.
    const int64_t ms = std::llround(Item->Start);
    if (PositionEdit->GetValue() != ms) PositionEdit->SetValue(ms);
    // The first slide's position is shown but can't be edited.
    PositionEdit->SetEnabled(!(dynamic_cast<TSlideItem*>(Item.Get()) && Item->Index == 0));
  }
  --mUpdating;
}

void TToolbarPanel::PositionTyped() {
  // Leaves the item alone while UpdatePositionEdit is writing, when nothing is focused, or when
  // the edit is disabled.
  if (mUpdating > 0 || !Item || !PositionEdit->IsEnabled()) return;
  Item->MoveTo(static_cast<double>(PositionEdit->GetValue()));
}

void TToolbarPanel::RaiseAddTimePoint() {
  if (Caller && Caller->Events && Caller->Events->OnAddTimePoint) Caller->Events->OnAddTimePoint(this);
}

void TToolbarPanel::ToolsPress() {
  // The button's Down state doubles as the mark of an open menu, so a second press while it is
  // down does nothing.
  if (!Caller || ToolsButton->Down) return;
  TPoint at;
  ToolsButton->ClientToScreen(0, 0, at);
  const TRect screen{at.X, at.Y, at.X + ToolsButton->Width(), at.Y + ToolsButton->Height()};
  ToolsButton->SetDown(true);
  const bool raised = Caller->ShowToolsMenu(
      screen, true,
      [](TObject* panel, TSlideEventsCaller*) {
        // The menu may close after the panel has been released, so the callback checks the type
        // and Released before it touches the button.
        if (auto* self = dynamic_cast<TToolbarPanel*>(panel); self && !self->Released()) self->ToolsButton->SetDown(false);
      },
      this);
  // If no menu was raised, the button is let up here.
  if (!raised) ToolsButton->SetDown(false);
}

void TToolbarPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Project events are known by their sender, or by a code in the project range from a sender that
  // is neither the bound timeline nor a frame control. The sender tests keep a control's own code
  // in that range from being taken for a project change.
  if (sender == ProjectEvents() || (code >= kProjectModified && code <= kProjectSlideSelection && sender != mTimeline &&
                                    dynamic_cast<TFrameControl*>(sender) == nullptr)) {
    UpdateButtons();
    return;
  }
  if (sender == Parent() && code == kCtlAfterResize) {
    SetBounds(TRect{0, 0, Parent()->Width(), Parent()->Height()});
    return;
  }
  if (sender == mTimeline && mTimeline) {
    switch (code) {
      case kCtlDestroying:
        // The slide panel may go first: nothing of its timeline is touched after.
        mTimeline = nullptr;
        mPanel = nullptr;
        Item = nullptr;
        UpdatePositionEdit();
        return;
      // The button mirrors the timeline's mode. A click only asks the timeline to switch, and this
      // event then sets the button, so a mode changed elsewhere shows as well.
      case kTimelineEnvelopeMode: EnvelopeButton->SetDown(mTimeline->EnvelopeMode); return;
      case kTimelineFocusedItem:
        // The event carries the newly focused item; a null one leaves the edit at zero and
        // disabled.
        Item = static_cast<TTrackItem*>(param);
        UpdatePositionEdit();
        return;
      case kTimelineItemEdited: UpdatePositionEdit(); return;
      default: break;
    }
  }
  if (sender == TimePoints && code == kCtlChange) {
    if (mTimeline) mTimeline->SetShowSlideNumbers(TimePoints->IsChecked());
    return;
  }
  if (sender == TimePoints && code == kCtlAfterResize) return Arrange();
  if (sender == PositionEdit) {
    if (code == kCtlChange) PositionTyped();
    return;
  }
  if (sender == EnvelopeButton && code == kCtlClick) {
    if (mTimeline) mTimeline->SetEnvelopeMode(!mTimeline->EnvelopeMode);
    return;
  }
  if (sender == AddPointButton) {
    // IsPlaying decides which message counts: the left press while playing, the click otherwise.
    // The click that ends a press during play is therefore ignored and adds no second point.
    const bool playing = Caller && Caller->IsPlaying();
    auto* mouse = static_cast<TMouseData*>(param);
    // While the preview plays the press marks the moment, not the release.
    if (code == kCtlMouse && playing && mouse && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft)
      RaiseAddTimePoint();
    else if (code == kCtlClick && !playing)
      RaiseAddTimePoint();
    return;
  }
  if (sender == RemovePointButton && code == kCtlClick) {
    if (TSlmProject* project = GetActiveProject())
      if (project->GetSlides()->RemoveSelectedPoints()) slideitems::CommitUndoState(project);
    return;
  }
  if (sender == ToolsButton && code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse && mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) ToolsPress();
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TToolbarPanel::MouseEvent(TMouseData* mouse) {
  const TPoint& at = mouse->LocalPt;
  // The right and bottom edges are exclusive, so a rectangle from 8 to 100 holds x = 99 but not x
  // = 100.
  const bool inHot = at.X >= HotRect.Left && at.X < HotRect.Right && at.Y >= HotRect.Top && at.Y < HotRect.Bottom;
  const bool fullView = mPanel && mPanel->FullView();
  switch (mouse->Kind) {
    case kMouseDown:
      // A drag starts on free space alone, and not while the slide panel is in full view.
      if (mouse->Button == kButtonLeft && !inHot && !fullView) {
        Dragging = true;
        StartOffset = GetPanelHeight(Caller) + at.Y;
      }
      break;
    case kMouseMove:
      if (Dragging) SetPanelHeight(Caller, StartOffset - at.Y);
      break;
    case kMouseUp: Dragging = false; break;
    default: break;
  }
  // During a drag the sizing cursor stays even when the pointer passes over the controls.
  if (!inHot || Dragging) mouse->Cursor = kToolbarResizeCursor;
  TFrameControl::MouseEvent(mouse);
}

// --- the window ----------------------------------------------------------------------------------

TTimelineToolbar::TTimelineToolbar() { mKeyRecord = MakeRef<TKeyboardDataEx>(); }

// Must run before Panel() is used: the methods of TTimelineToolbarRef go through mPanel without
// testing it.
void TTimelineToolbar::Build(TSlidePanelEvents* events) {
  mPanel = New<TToolbarPanel>(RootControl()->CreateChildFrame(), events);
  mPanel->SetBounds(TRect{0, 0, RootControl()->Width(), RootControl()->Height()});
}

void TTimelineToolbar::Dispose() {
  mKeyRecord = nullptr;
  mPanel = nullptr;  // the tree frees it
  TVirtDrawBox::Dispose();
}

bool TTimelineToolbar::HandleKeyMessage(const TMessage& message) {
  // One key record, made in the constructor, serves the key messages until Dispose drops it.
  return DispatchKeyMessage(RootControl(), mKeyRecord.Get(), message);
}

void TTimelineToolbarRef::Dispose() {
  // The ref owns the bar it was given and frees it here, so a pointer from Bar() must not be used
  // after this.
  if (mBar) mBar->Free();
  mBar = nullptr;
  ITimelineToolbar::Dispose();
}

bool TTimelineToolbarRef::IsTimePointsChecked() { return mBar->Panel()->TimePoints->IsChecked(); }

void TTimelineToolbarRef::SetTimePointsChecked(bool checked) {
  // The state is set only when it differs, so repeating the current state causes no needless
  // change.
  if (mBar->Panel()->TimePoints->IsChecked() != checked) mBar->Panel()->TimePoints->SetChecked(checked);
}

void TTimelineToolbarRef::SetEnvelopeButtonVisible(bool visible) { mBar->Panel()->SetEnvelopeButtonVisible(visible); }

bool TTimelineToolbarRef::HandleKeyMessage(const TMessage& message) { return mBar->HandleKeyMessage(message); }

void TTimelineToolbarRef::Place(const TRect& bounds) { mBar->SetBounds(bounds); }

HWND TTimelineToolbarRef::WindowHandle() { return mBar->Handle(); }

void TTimelineToolbarRef::SetTexts(const std::u16string& pointsCaption, const std::u16string& envelopeHint,
                                   const std::u16string& toolsHint, const std::u16string& addHint,
                                   const std::u16string& removeHint) {
  mBar->Panel()->SetTexts(pointsCaption, envelopeHint, toolsHint, addHint, removeHint);
}

namespace {

ITimelineToolbar* MakeTimelineToolbar(HWND owner, TNewSlidePanel* panel) {
  // The ref holds the new bar while it is being built, so an exception on the way releases it.
  // Detach then hands that reference to the TTimelineToolbarRef, whose Dispose frees it.
  TRef<TTimelineToolbar> bar = TRef<TTimelineToolbar>::Adopt(New<TTimelineToolbar>());
  bar->Build(panel ? panel->PanelEvents() : nullptr);
  if (panel) bar->Panel()->SetSlidePanel(panel);
  // With a null owner the bar and its panel exist, but no handle is created here.
  if (owner) bar->CreateHandle(owner);
  return New<TTimelineToolbarRef>(bar.Detach());
}

}  // namespace

// StartTimelineUnits keeps the returned hook and puts it back when the unit is finalized.
TCreateTimelineToolbarHook InstallTimelineToolbar() {
  const TCreateTimelineToolbarHook previous = CreateTimelineToolbarHook;
  CreateTimelineToolbarHook = MakeTimelineToolbar;
  return previous;
}

}  // namespace slm
