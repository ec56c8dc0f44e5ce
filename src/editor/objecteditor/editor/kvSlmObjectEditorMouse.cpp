// The interactive side of the objects editor: mouse actions in the view, the pointer's cursor, keys
// and the zoom box and scroll bars.
#include <algorithm>
#include <cstdlib>

#include "document/options/SlmLanguage.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {

namespace {

// Masks the button bits out of a shift state, which carries both held keys and held mouse buttons,
// so that comparisons look at the keyboard alone.
constexpr uint8_t kModifierKeys = ssCmd | ssShift | ssAlt | ssCtrl;

// Exact match: Shift with Ctrl or Alt fails, while a held mouse button makes no difference.
bool ShiftAlone(uint8_t shift) { return (shift & kModifierKeys) == ssShift; }

// An unlisted button gives 0, so ButtonDown then counts every held button as another one.
uint8_t ButtonBit(int32_t button) {
  switch (button) {
    case kButtonLeft: return ssLeft;
    case kButtonRight: return ssRight;
    case kButtonMiddle: return ssMiddle;
    default: return 0;
  }
}

std::u16string NameOf(TSlmObjectProps* state) {
  if (state == nullptr) return u"";
  return state->Name.ToWide();
}

// The rectangle of two corners, both included.
TRect BandRect(const TPoint& a, const TPoint& b) {
  // The added 1 makes the far corner part of the rectangle: (5,7) and (2,9) give 2, 7, 6, 10, and
  // two equal points still cover one pixel.
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

// Walks down the chain of focused children, so focus on a part nested inside the control counts
// too. A null control gives false.
bool ControlHasFocus(TFrameControl* control) {
  for (TFrameControl* c = control; c != nullptr; c = c->FocusedChild())
    if (c->Focused()) return true;
  return false;
}

}  // namespace

TPoint TSlmObjectEditor::ViewOrigin() const {
  TPoint origin;
  if (View) View->GetPosition(origin);
  return origin;
}

// Drops the drag state without reverting or committing anything; ButtonUp commits first and then
// comes here.
void TSlmObjectEditor::ResetDrag() {
  if (View) {
    View->SetRubberBand(TRect{});
    View->SetOutlineInvisibleOnly(false);
  }
  if (DragTool) DragTool->SetObject(nullptr);
  DragState = kEditorDragIdle;
}

// Acts only on a drag that has really begun; a mere press or a rubber band returns false and keeps
// its state. The state is already idle when Source reverts.
bool TSlmObjectEditor::CancelDrag() {
  if (DragState != kEditorDragging) return false;
  View->SetOutlineInvisibleOnly(false);
  DragTool->SetObject(nullptr);
  View->SetRubberBand(TRect{});
  DragState = kEditorDragIdle;
  if (Source) Source->Revert();
  View->Redraw(false);
  return true;
}

uint8_t TSlmObjectEditor::HandleUnderMouse(int32_t x, int32_t y, int32_t& index) {
  index = 8;
  // Once a press has begun, the handle it grabbed is reported wherever the pointer goes, so the
  // cursor does not change in the middle of a drag.
  if (DragState != kEditorDragIdle) {
    index = PressHandleIndex;
    return PressHandle;
  }
  if (View == nullptr || ProbeTool == nullptr || View->OutlinedCount() != 1) return kHandleNone;
  TSlmObjectProps* focused = Panes ? Panes->GetFocusedObject() : nullptr;
  if (focused == nullptr || !focused->IsSelected()) return kHandleNone;
  // Objects are compared by name, and the probe is aimed again only when the focused object has
  // changed.
  if (ProbeTool->ObjectName().ToWide() != focused->Name.ToWide()) ProbeTool->SetObject(focused);
  uint8_t handle = ProbeTool->HitTestHandles(x, y, index);
  // The centre handle counts only with Shift alone held; otherwise the same spot acts as the
  // inside of the object. ButtonDown applies the same rule.
  if (handle == kHandleCentre && !ShiftAlone(LastMouseShift)) handle = kHandleInside;
  return handle;
}

void TSlmObjectEditor::ViewMouse(TMouseData* mouse) {
  if (mouse == nullptr || View == nullptr) return;
  // Stored before the handlers run, because HandleUnderMouse reads it and UnhandledKey compares
  // later Shift keys with it.
  LastMouseShift = mouse->Shift;
  // The view's device control covers the view: local points are view points.
  const TPoint viewAt = mouse->LocalPt;
  const TPoint origin = ViewOrigin();
  // The handlers take points with the view's position added and subtract it again for view calls:
  // local (12,8) in a view at (100,40) is passed as (112,48).
  const TPoint at{viewAt.X + origin.X, viewAt.Y + origin.Y};
  switch (mouse->Kind) {
    case kMouseDown:
    case kMouseDouble: ButtonDown(mouse, at); break;
    case kMouseMove: MouseMoved(mouse, at); break;
    case kMouseUp: ButtonUp(mouse, at); break;
    case kMouseWheel:
      if ((mouse->Shift & kModifierKeys) == ssCtrl) ShowZoomStep(mouse->WheelSteps);
      break;
    default: break;
  }
  // Chosen after the handler has run, so the cursor reflects the press, drag or release just
  // processed.
  if (mouse->Kind != kMouseWheel) {
    int32_t index = 8;
    const uint8_t handle = HandleUnderMouse(viewAt.X, viewAt.Y, index);
    int32_t direction = -1;
    if ((handle == kHandleResize || handle == kHandleRotate) && ProbeTool)
      direction = ProbeTool->CursorDirection(index, handle == kHandleRotate);
    mouse->Cursor = ObjectEditorCursor(handle, direction, ShiftAlone(mouse->Shift));
  }
}

void TSlmObjectEditor::ButtonDown(TMouseData* mouse, const TPoint& at) {
  const TPoint origin = ViewOrigin();
  const int32_t vx = at.X - origin.X;
  const int32_t vy = at.Y - origin.Y;
  // Buttons held besides the one reported. Pressing the right button during a left drag leaves
  // ssLeft here, which cancels the drag instead of starting a new press.
  const uint8_t others = static_cast<uint8_t>(mouse->Buttons() & ~ButtonBit(mouse->Button));
  if (DragState == kEditorDragging || others != 0) {
    CancelDrag();
    return;
  }
  if (ControlHasFocus(ZoomBox) || ControlHasFocus(PropsPane)) Panes->FocusTree();
  if ((mouse->Shift & ssCtrl) != 0) {
    // Ctrl+click flips the selection of the object under the mouse and never drags.
    if (TSlmObjectProps* state = View->ObjectAt(static_cast<float>(vx), static_cast<float>(vy)))
      Panes->ToggleSelected(state);
    return;
  }
  int32_t index = 8;
  uint8_t handle = HandleUnderMouse(vx, vy, index);
  TSlmObjectProps* focused = View->OutlinedCount() == 1 ? Panes->GetFocusedObject() : nullptr;
  TSlmObjectProps* pressed = focused;
  // Handles below kHandleResize let the press choose its object anew; from there upwards it keeps
  // the focused object and the handle already found.
  if (handle < kHandleResize) {
    ResetDrag();
    PressPoint = at;
    // In these cases the press cannot pick another object: outside the focused one it clears the
    // selection, on it the object stays pressed.
    if (focused && (IgnoreNonSelected || TSlideView3D::IsUnderMaskStencil(focused))) {
      if (handle == kHandleNone) {
        Panes->ClearSelection();
        pressed = nullptr;
      }
    } else {
      pressed = View->ObjectAt(static_cast<float>(vx), static_cast<float>(vy));
    }
    handle = kHandleNone;
    index = 8;
    if (pressed) {
      // The pressed object may differ from the one probed before, so the handle is looked up again
      // on it.
      ProbeTool->SetObject(pressed);
      handle = ProbeTool->HitTestHandles(vx, vy, index);
      if (handle == kHandleCentre && !ShiftAlone(mouse->Shift)) handle = kHandleInside;
    }
  } else {
    PressPoint = at;
  }
  if (pressed) {
    // An object that is already selected only takes the focus, which keeps a multiple selection
    // together for dragging. ButtonUp narrows it if no drag follows.
    if (pressed->IsSelected()) Panes->SetFocusedObject(pressed);
    else Panes->SelectOnly(pressed);
    // Kept as a name, not a pointer: ButtonUp looks the object up again and selects nothing if it
    // is gone.
    PressObjectKey = NameOf(pressed);
    PressViewPoint = TPoint{vx, vy};
    PressHandle = handle;
    PressHandleIndex = index;
    DragState = kEditorDragPressed;
  } else {
    Panes->ClearSelection();
    DragState = mouse->Button == kButtonLeft ? kEditorDragRubberBand : kEditorDragIdle;
  }
}

void TSlmObjectEditor::MouseMoved(TMouseData* mouse, const TPoint& at) {
  // Without the left button held there is nothing to drag, so a press or band left over from a
  // release not seen here ends.
  if ((mouse->Shift & ssLeft) == 0) {
    if (DragState != kEditorDragIdle) ResetDrag();
    return;
  }
  const TPoint origin = ViewOrigin();
  const int32_t vx = at.X - origin.X;
  const int32_t vy = at.Y - origin.Y;
  const bool depth = (mouse->Shift & ssAlt) != 0;
  const bool constrain = ShiftAlone(mouse->Shift);
  const double time = Panes ? Panes->GetTimelineTime() : 0;
  switch (DragState) {
    case kEditorDragRubberBand: {
      const TRect band = BandRect(PressPoint, at);
      // Both corners include the view's position, so it is taken off again: with the view at
      // (100,40), a band from (110,50) becomes one from (10,10).
      View->SetRubberBand(OffsetRectBy(band, -origin.X, -origin.Y));
      break;
    }
    case kEditorDragPressed:
      // Either axis is enough, but the distance must exceed the threshold: with a threshold of 3,
      // moving 3 is still a click and 4 starts the drag.
      if (std::abs(at.X - PressPoint.X) > DragThreshold || std::abs(at.Y - PressPoint.Y) > DragThreshold) {
        DragTool->CollectSelected();
        DragTool->SetGrid(View->Grid, View->GridVisible);
        // Starts from the press point, so the distance covered before the threshold is not lost;
        // DragTo then catches up. If it refuses, the state stays pressed and the next move tries
        // again.
        if (!DragTool->BeginDrag(PressHandle, PressViewPoint.X, PressViewPoint.Y)) break;
        DragTool->DragTo(vx, vy, depth, constrain);
        View->SetTime(time);
        DragState = kEditorDragging;
      }
      break;
    case kEditorDragging:
      // Set on each move while dragging; CancelDrag, ResetDrag and ButtonUp switch it off again.
      if (HideSelectionOnDragging && PressHandle != kHandleCentre) View->SetOutlineInvisibleOnly(true);
      DragTool->DragTo(vx, vy, depth, constrain);
      View->SetTime(time);
      if (Panes && Panes->GetPropListTab() == 1) Panes->RefreshAnimated();
      break;
    default: break;
  }
}

void TSlmObjectEditor::ButtonUp(TMouseData* mouse, const TPoint& at) {
  const TPoint origin = ViewOrigin();
  if (mouse->Button == kButtonLeft) {
    if (DragState == kEditorDragRubberBand) {
      std::vector<TSlmObjectProps*> selection;
      // The band is built anew from the release point, so it does not depend on the last move.
      DragTool->SelectInRect(OffsetRectBy(BandRect(PressPoint, at), -origin.X, -origin.Y), selection);
      Panes->SetSelection(selection);
    } else if (DragState == kEditorDragPressed) {
      // A press that never became a drag is a plain click and reduces a multiple selection to the
      // pressed object, unless Ctrl is held at release.
      if ((mouse->Shift & ssCtrl) == 0)
        if (TSlmObjectProps* state = View->FindObjectProps(PressObjectKey)) Panes->SelectOnly(state);
    } else if (DragState == kEditorDragging) {
      DragTool->EndDrag();
      View->SetOutlineInvisibleOnly(false);
      // One undo state for the whole drag; the view keeps its objects.
      if (Source) Source->Commit(kCommitKeepObjects);
    }
  }
  // Must follow the branches above, which read DragState. It runs for every button.
  ResetDrag();
  if (mouse->Button == kButtonRight) {
    TRect drawing;
    // The menu opens only over the drawing itself, tested in view coordinates.
    if (View->GetViewRect(drawing) && PointInRect(drawing, at.X - origin.X, at.Y - origin.Y)) ShowTreeMenu(mouse);
  }
}

// Keys recognised as commands are marked handled and stop here; most others go on to the base
// class.
void TSlmObjectEditor::UnhandledKey(TKeyboardData* key) {
  if (key == nullptr || key->Handled) {
    TFormComponent::UnhandledKey(key);
    return;
  }
  const uint8_t modifiers = key->Modifiers & kModifierKeys;
  if (key->Kind == kKeyRecordDown) {
    if (key->Key == platform::VK_CONTROL) return;
    if (key->Key == platform::VK_SPACE) {
      TFrameControl* deepest = this;
      while (deepest->FocusedChild()) deepest = deepest->FocusedChild();
      // A blank typed into text is not a command.
      if (dynamic_cast<TFrameMemo*>(deepest) || dynamic_cast<TFrameEditText*>(deepest) ||
          dynamic_cast<TFrameMemo*>(deepest->Parent()))
        return;
    }
    // Shift decides between the centre handle and the inside, so the hover is refreshed when the
    // key differs from the last mouse record, without waiting for a move.
    if (key->Key == platform::VK_SHIFT && (LastMouseShift & ssShift) == 0) UpdateHover();
    // Tested before the shortcut table, so Ctrl+0 resets the zoom even if a shortcut uses the same
    // keys.
    if (key->Key == u'0' && modifiers == ssCtrl && ZoomBox) {
      ZoomBox->SetText(GetLangText(LanguageSection, u"M_LabelAuto", u"?Auto"));
      key->Handled = true;
      return;
    }
    // A result of 0 means no command, and the key falls through to the base class.
    if (const int32_t command = FindShortcutCommand(Shortcuts, key->Key, modifiers)) {
      key->Handled = true;
      ExecuteCommand(command);
      return;
    }
  } else if (key->Kind == kKeyRecordUp) {
    if (key->Key == platform::VK_SHIFT && (LastMouseShift & ssShift) != 0) UpdateHover();
  } else if (key->Kind == kKeyRecordChar && ZoomBox) {
    if ((key->Key == u'*' && modifiers == 0) || (key->Key == u'0' && modifiers == ssCtrl)) {
      ZoomBox->SetText(GetLangText(LanguageSection, u"M_LabelAuto", u"?Auto"));
      key->Handled = true;
      return;
    }
    if (key->Key == u'/' && modifiers == 0) {
      ZoomBox->SetText(u"100%");
      key->Handled = true;
      return;
    }
  }
  TFormComponent::UnhandledKey(key);
}

// --- zoom and pan --------------------------------------------------------------------------------

void TSlmObjectEditor::SetScrollBars(float x, float y) {
  // A depth count instead of a flag, so nested sections can each close their own.
  ++LayoutDepth;
  if (HorzScroll) HorzScroll->SetParams(x, 0.33f);
  if (VertScroll) VertScroll->SetParams(y, 0.33f);
  --LayoutDepth;
}

void TSlmObjectEditor::ZoomBoxChanged() {
  if (ZoomBox == nullptr || View == nullptr) return;
  const double percent = ParseScalePercent(ZoomBox->GetText());
  // A percentage of practically zero stands for automatic zoom. The bars are centred before their
  // positions are read below, which makes the pan zero.
  if (percent < 0.00001) SetScrollBars(0.5f, 0.5f);
  // A position of 0.5 is the middle and gives no pan; 0.75 gives 0.25.
  const float panX = HorzScroll ? HorzScroll->Position - 0.5f : 0;
  const float panY = VertScroll ? VertScroll->Position - 0.5f : 0;
  // The view takes a factor, so 150 percent is passed as 1.5.
  View->SetZoom(static_cast<float>(percent / 100), panX, panY);
  // The text is not rewritten while the user is still typing in the box.
  if (!ControlHasFocus(ZoomBox)) UpdateScaleText();
}

void TSlmObjectEditor::ScrollBarChanged() {
  if (View == nullptr) return;
  const float panX = HorzScroll ? HorzScroll->Position - 0.5f : 0;
  const float panY = VertScroll ? VertScroll->Position - 0.5f : 0;
  // Passes the view's current scale back, so that scrolling alters only the pan.
  View->SetZoom(View->GetScale(), panX, panY);
}

void TSlmObjectEditor::UpdateScaleText() {
  if (ZoomBox == nullptr) return;
  const double percent = ParseScalePercent(ZoomBox->GetText());
  const std::u16string text = percent < 0.00001 ? GetLangText(LanguageSection, u"M_LabelAuto", u"?Auto")
                                                : FormatScalePercent(percent) + u"%";
  // Written only when it differs, so text already in its normal form causes no further change.
  if (text != ZoomBox->GetText()) ZoomBox->SetText(text);
}

void TSlmObjectEditor::ShowZoomStep(int32_t wheelDelta) {
  if (ZoomBox == nullptr || View == nullptr) return;
  // Steps from the scale the view really has, not from the text in the box, so it also works while
  // the box shows the automatic label.
  ZoomBox->SetText(FormatScalePercent(ZoomStepPercent(View->GetScale(), wheelDelta)) + u"%");
}

}  // namespace slm
