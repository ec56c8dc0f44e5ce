// The timeline's rows and keyframe marks (kvSlmSlideTimeline.h): binding a row to an object's
// keyframes, the marks' pictures and labels, finding and inserting keyframes by time, the row's
// keyframe selection in "$SelFrames", and the mouse on marks with the snapping drag.
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/project/SlmProjectDefaults.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/animation/kvSlmKeyFrameEdit.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

namespace {

constexpr TArgbColor kDuplicateFill = 0xFFFF6464u;
constexpr TArgbColor kPivotFrame = 0xFFFF0000u;
constexpr TArgbColor kLabelGrey = 0xFF808080u;
// One above the smallest int32, so RoundMs can still convert it, and it lies before every real
// keyframe time in comparisons.
constexpr double kNoMarkTime = -2147483647.0;

// With the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
// The rounded value must fit an int32.
int32_t RoundMs(double ms) { return static_cast<int32_t>(std::nearbyint(ms)); }

// The selection text's indexes, in order; anything that is no number ends the list.
std::vector<int32_t> ParseIndexes(const std::u16string& text) {
  std::vector<int32_t> result;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(u',', i);
    if (end == std::u16string::npos) end = text.size();
    int64_t value = 0;
    // An empty part counts as no number, so "0,,2" gives only 0, while the trailing comma of "0,"
    // does no harm.
    bool digits = end > i;
    for (size_t k = i; k < end && digits; ++k) {
      // The limit is tested before the next digit is taken, so the largest result is 1000000009,
      // which still fits the int32 pushed below.
      if (text[k] < u'0' || text[k] > u'9' || value > 100000000) digits = false;
      else value = value * 10 + (text[k] - u'0');
    }
    if (!digits) break;
    result.push_back(static_cast<int32_t>(value));
    i = end + 1;
  }
  return result;
}

// The null test comes first because SyncMarks reads Object->KeyFrames only when this answers
// false.
bool NoMarksFor(const TSlmObjectProps* object) {
  return object == nullptr || object->Kind == kKindSplitter || object->Kind == kKindMaskStencil ||
         object->Kind == kKindMaskContent;
}

}  // namespace

// --- theme ---------------------------------------------------------------------------------------

int32_t& DefaultTimelineMarkScale() {
  // Themes copy this value when they are made; writing through the reference later leaves existing
  // themes as they are, and those need SetMarkScale.
  static int32_t scale = 100;
  return scale;
}

// An odd width has a middle column that can sit exactly on the time's x. Scale 1.5 at 100 percent
// gives 10.5, rounded to the even 10, then widened to 11; scale 1 gives 7 unchanged.
int32_t TimelineMarkWidth(double scale, int32_t percent) {
  int32_t width = static_cast<int32_t>(std::nearbyint(7 * scale * percent / 100.0));
  if (width % 2 == 0) ++width;
  return width;
}

TSlideTimeLineTheme::TSlideTimeLineTheme(TControlStyles* styles) {
  Scale = styles ? styles->ScaleX : 1.0;
  HeaderHeight = static_cast<int32_t>(std::nearbyint(32 * Scale));
  RowHeight = static_cast<int32_t>(std::nearbyint(25 * Scale));
  MarkScale = DefaultTimelineMarkScale();
  MarkWidth = TimelineMarkWidth(Scale, MarkScale);
  MarkHeight = RowHeight - static_cast<int32_t>(std::nearbyint(Scale));
  const TArgbColor window = styles ? styles->WindowColor : 0xFFFFFFFFu;
  // The alpha is stripped here so that the three lines below can each put in their own.
  const TArgbColor inverse = InvertColor32(window) & 0x00FFFFFFu;
  GridColor = inverse | (32u << 24);
  HighlightColor = inverse | (64u << 24);
  MarkBorder = inverse | (160u << 24);
  const TArgbColor highlight = styles ? styles->HighlightColor | 0xFF000000u : 0xFF3399FFu;
  const TArgbColor face = styles ? styles->FaceColor | 0xFF000000u : 0xFFF0F0F0u;
  MarkFill = LerpColor32(face, highlight, 96);
  MarkSelectedFill = highlight;
}

void TSlideTimeLineTheme::Dispose() {
  DropMarks();
  TRefObject::Dispose();
}

void TSlideTimeLineTheme::DropMarks() {
  for (TImage*& image : Marks)
    if (image != nullptr) {
      image->Free();
      image = nullptr;
    }
}

void TSlideTimeLineTheme::SetMarkScale(int32_t percent) {
  if (percent == MarkScale) return;
  MarkScale = percent;
  const int32_t width = TimelineMarkWidth(Scale, percent);
  // Different percentages can give the same width: at scale 1, 100 and 105 both give 7, and the
  // cached images stay valid. After a drop, MarkImage makes the images again when a mark next
  // paints.
  if (width != MarkWidth) DropMarks();
  MarkWidth = width;
}

// The duplicate bit wins over the selected bit, so flags 2 and 3 have the same fill. The minimum
// of 3 by 5 pixels leaves at least one pixel of fill inside the border.
TImage* TSlideTimeLineTheme::MarkImage(int32_t flags) {
  SLM_ASSERT(flags >= 0 && flags < 4, "SlmLib2\\ObjectEditor\\kvSlmSlideTimeline");
  if (Marks[flags] != nullptr) return Marks[flags];
  const int32_t w = std::max(MarkWidth, 3);
  const int32_t h = std::max(MarkHeight, 5);
  auto* bitmap = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, 0);
  const TArgbColor fill = (flags & 2) ? kDuplicateFill : (flags & 1) ? MarkSelectedFill : MarkFill;
  bitmap->FillRect(TRect{0, 1, w, h - 1}, MarkBorder);
  bitmap->FillRect(TRect{1, 2, w - 1, h - 2}, fill);
  // One pixel above and one below the body, in the middle column, point at the exact time; with a
  // width of 7 that is column 3.
  const int32_t c = w / 2;
  bitmap->FillRect(TRect{c, 0, c + 1, 1}, MarkBorder);
  bitmap->FillRect(TRect{c, h - 1, c + 1, h}, MarkBorder);
  Marks[flags] = ImageFromBitmap(bitmap, true, u"KeyFrameMark");
  return Marks[flags];
}

// Every timeline on the same styles gets the same theme object, so a changed mark scale or a
// cached image is shared by them.
TSlideTimeLineTheme* GetSlideTimeLineTheme(TControlStyles* styles) {
  if (styles == nullptr) styles = GlobalDefaultStyles();
  TList* themes = styles->ThemeList();
  int32_t index = 0;
  if (themes->FindClass<TSlideTimeLineTheme>(index)) return static_cast<TSlideTimeLineTheme*>(themes->GetItem(index));
  auto* theme = New<TSlideTimeLineTheme>(styles);
  themes->Add(theme);
  return theme;
}

// Both times are rounded before they are averaged, and the division drops the half: 1000 and 1501
// give 1250.
int32_t KeyFrameMidpoint(double a, double b) { return (RoundMs(a) + RoundMs(b)) / 2; }

// --- marks ---------------------------------------------------------------------------------------

TKeyFrameMark::TKeyFrameMark(TDrawFrame* frame, TObjectLine* row, int32_t index)
    : TFrameControl(frame), Row(row), Index(index) {
  TSlideTimeLineTheme* theme = row->Timeline->Theme;
  SetSize(theme->MarkWidth, theme->MarkHeight);
  // Beside the mark in the row (a child of the mark would be cut to the mark's width).
  Label = CreateFramePanel(row->CreateChildFrame(), nullptr);
  Label->SetColor(0);
  Label->MouseMode = 0;
  Label->SetCaptionAlignment(kPanelCaptionLeft);
  TFontParams font;
  Label->GetFont(font);
  font.TextColor = Color32ToRGB24(kLabelGrey);
  font.BackMode = kFontBackTransparent;
  Label->SetFont(font);
  // The label takes no room until UpdateLabel measures it, which needs a keyframe and a row in
  // view.
  Label->SetSize(0, 0);
}

void TKeyFrameMark::Dispose() {
  // The timeline keeps plain pointers to marks as the pressed one, as co-dragged ones and in its
  // pivots. All of them are removed here, since a rebuild can free marks in the middle of a drag.
  if (!Released() && Row != nullptr && Row->Timeline != nullptr) {
    TSlideTimeline* timeline = Row->Timeline;
    if (timeline->PressedMark == this) timeline->PressedMark = nullptr;
    auto& co = timeline->CoDragged;
    co.erase(std::remove(co.begin(), co.end(), this), co.end());
    for (TTimelinePivot& pivot : timeline->Pivots)
      pivot.Marks.erase(std::remove(pivot.Marks.begin(), pivot.Marks.end(), this), pivot.Marks.end());
    // The row frees its children in one go: a label it freed first is not freed again.
    if (Label != nullptr && !Label->Released()) Label->Free();
    Label = nullptr;
  }
  TFrameControl::Dispose();
}

double TKeyFrameMark::Time() const { return KeyFrame != nullptr ? KeyFrame->Time : kNoMarkTime; }

// Position and keyframe time are separate switches, so a mark can be shown at a time its keyframe
// does not have. The middle column lands on the time's x: for x 203 and width 7 the left edge is
// 200.
void TKeyFrameMark::Place(bool place, bool setTime, bool relabel, double ms) {
  if (KeyFrame == nullptr || Row == nullptr || Row->Timeline == nullptr) return;
  TSlideTimeline* timeline = Row->Timeline;
  if (place)
    SetPosition(timeline->TimeToX(ms) - timeline->Theme->MarkWidth / 2, (timeline->Theme->RowHeight - Height()) / 2);
  if (setTime) {
    KeyFrame->SetTime(ms);
    KeyFrame->WriteTime();
  }
  if (relabel) UpdateLabel(false);
}

void TKeyFrameMark::PlaceAtKeyFrame(bool relabel) {
  if (KeyFrame != nullptr) Place(true, false, relabel, KeyFrame->Time);
}

void TKeyFrameMark::SetSelected(bool selected) {
  // Leaving early when nothing changes matters: otherwise every refresh would make the row's
  // selection text dirty and raise the timeline's change flag.
  if (selected == Selected) return;
  Selected = selected;
  if (Row) Row->SelectionChanged();
  Invalidate();
}

void TKeyFrameMark::SetPivotHighlight(bool on) {
  if (on == PivotHighlight) return;
  PivotHighlight = on;
  Invalidate();
}

void TKeyFrameMark::SetInView(bool inView) {
  if (inView == InView) return;
  InView = inView;
  // Only marks in view carry label text. UpdateLabel does nothing for a mark out of view, so the
  // old text has to be cleared here.
  if (inView) {
    UpdateLabel(false);
  } else if (Label != nullptr) {
    Label->SetCaption(u"");
    Label->SetSize(0, 0);
  }
}

// Gives the label the room up to the next mark on the right and finds out whether another mark
// shares this one's time. The quick way looks only at the neighbours by index and is right only
// while the marks' positions ascend with their indexes; RelayLabels makes that choice for a whole
// row.
void TKeyFrameMark::UpdateLabel(bool fullSearch) {
  if (!InView || Label == nullptr || Row == nullptr || KeyFrame == nullptr) return;
  TSlideTimeline* timeline = Row->Timeline;
  std::u16string text = FormatTimeMs(RoundMs(Time() + timeline->GlobalOffset()), 3, 3, true, true);
  if (timeline->OriginAt(Time()) >= 0) text += u" +";
  if (Label->Caption != text) Label->SetCaption(text);
  TPoint at;
  GetPosition(at);
  // The distance from the mark's left edge to the label's. With Scale(3) giving 3, a mark at 200
  // of width 7 has its label at 210, and a next mark at 250 leaves it 40 pixels.
  const int32_t c = Scale(3) + Width();
  const int32_t rounded = RoundMs(Time());
  int64_t room = INT32_MAX;
  bool duplicate = false;
  // Both the pixel and the rounded time must agree, so marks that merely fall on one pixel at a
  // coarse scale are not shown as duplicates.
  auto sameSpot = [&](TKeyFrameMark* other) {
    TPoint p;
    other->GetPosition(p);
    return p.X == at.X && RoundMs(other->Time()) == rounded;
  };
  const auto& marks = Row->Marks;
  if (fullSearch) {
    for (TKeyFrameMark* other : marks) {
      if (other == this) continue;
      TPoint p;
      other->GetPosition(p);
      // Of marks on the same x the one with the higher index counts as further right. The room
      // then comes out negative and is held to 0 below, so only the last label of the stack is
      // visible.
      if (p.X > at.X || (p.X == at.X && other->Index > Index)) room = std::min<int64_t>(room, p.X - at.X - c);
      if (sameSpot(other)) duplicate = true;
    }
  } else {
    TKeyFrameMark* next = Index + 1 < static_cast<int32_t>(marks.size()) ? marks[static_cast<size_t>(Index + 1)] : nullptr;
    TKeyFrameMark* prev = Index > 0 ? marks[static_cast<size_t>(Index - 1)] : nullptr;
    if (next != nullptr) {
      TPoint p;
      next->GetPosition(p);
      room = p.X - at.X - c;
      duplicate = sameSpot(next);
    }
    if (!duplicate && prev != nullptr) duplicate = sameSpot(prev);
  }
  if (room < 0) room = 0;
  const int32_t width = static_cast<int32_t>(std::min<int64_t>(Label->GetPreferredWidth() + Scale(2), room));
  const int32_t height = Label->GetPreferredHeight(width);
  Label->SetSize(width, height);
  Label->SetPosition(at.X + c, at.Y + (Height() - height) / 2);
  if (duplicate != Duplicate) {
    Duplicate = duplicate;
    Invalidate();
  }
}

void TKeyFrameMark::Paint(TDrawSurface* surface) {
  TSlideTimeLineTheme* theme = Row->Timeline->Theme;
  TImage* image = theme->MarkImage((Duplicate ? 2 : 0) + (Selected ? 1 : 0));
  const int32_t w = Width(), h = Height();
  if (image != nullptr) surface->DrawBitmap(image, TRect{0, 0, w, h}, (w - image->Width()) / 2, (h - image->Height()) / 2);
  // The frame follows the body of the mark picture and leaves out the one-pixel tips at top and
  // bottom.
  if (PivotHighlight) {
    surface->FillRect(TRect{0, 1, w, 2}, kPivotFrame);
    surface->FillRect(TRect{0, 2, 1, h - 2}, kPivotFrame);
    surface->FillRect(TRect{w - 1, 2, w, h - 2}, kPivotFrame);
    surface->FillRect(TRect{0, h - 2, w, h - 1}, kPivotFrame);
  }
}

// The drag state is cleared before Commit or Revert, because a commit may rebuild the rows and
// free this mark; after that only the local timeline pointer is used. A press that never became a
// drag changed no times, so there is nothing to commit or revert. FixOrderAndOrigins comes before
// Commit so that its changes belong to the same undo state.
void TKeyFrameMark::EndDrag(bool commit) {
  TSlideTimeline* timeline = Row->Timeline;
  const bool wasDragging = Dragging;
  timeline->ClearPivotHighlight();
  Dragging = false;
  DragObject = nullptr;
  if (!wasDragging) return;
  if (commit) {
    timeline->FixOrderAndOrigins();
    timeline->Commit();
  } else {
    timeline->Revert();
  }
}

// A press selects and remembers where the mark was grabbed, moves past the threshold drag the
// selection, and the release commits it. ClickMode holds what a release without movement still has
// to do: 1 deselects this mark (Ctrl on a selected one), 2 leaves only this mark selected (plain
// click on a selected one), 0 does nothing. Both wait for the release because the press may begin
// a drag of the whole selection. A null mouse reverts a running drag.
void TKeyFrameMark::MouseEvent(TMouseData* mouse) {
  if (Row == nullptr || Row->Timeline == nullptr) {
    TFrameControl::MouseEvent(mouse);
    return;
  }
  TSlideTimeline* timeline = Row->Timeline;
  // No reference is taken: a commit that rebuilds the rows may free the mark and its row, and a
  // reference here would make the row's disposal free the mark a second time. The memory stays
  // until the message ends; Released() tells what went.
  ++timeline->Nesting;
  timeline->MarkBusy = true;
  auto moveCursorHere = [&] {
    timeline->MarkBusy = false;
    Row->MakeCurrent();
    // Making the row current can lead to a rebuild that frees this mark, so its keyframe is read
    // only after checking.
    if (!Released() && KeyFrame != nullptr) timeline->SetTrackPos(KeyFrame->Time);
    timeline->MarkBusy = true;
  };
  if (mouse == nullptr) {
    if (Dragging || DragObject != nullptr) EndDrag(false);
  } else if (mouse->Kind == kMouseDown && !mouse->Captured) {
    timeline->PressedMark = this;
    if (mouse->Button == kButtonLeft) {
      ClickMode = 0;
      const bool shift = (mouse->Shift & 2) != 0;
      const bool ctrl = (mouse->Shift & 8) != 0;
      if (shift) {
        // The range starts at the old cursor and row. Both must be read before the calls below
        // move them to the clicked mark, or the range would begin and end there.
        const double anchorMs = std::nearbyint(timeline->TrackPos);
        const int32_t anchorRow = timeline->CurrentRowIndex();
        Row->MakeCurrent();
        timeline->FocusMark(this);
        moveCursorHere();
        if (!Released() && KeyFrame != nullptr)
          timeline->SelectRange(anchorMs, anchorRow, std::nearbyint(KeyFrame->Time), Row->Index, ctrl);
      } else {
        timeline->FocusMark(this);
        if (ctrl) {
          ClickMode = 1;
          if (!Selected) {
            SetSelected(true);
            ClickMode = 0;
          }
        } else if (Selected) {
          ClickMode = 2;
        } else {
          timeline->SelectOnlyMark(this);
        }
        timeline->StoreSelection(true);
        // The state is looked up by id in the timeline's current tree. Mouse moves start a drag
        // only when it is set, so an id that is not found, or a Shift press, which skips this
        // line, gives no drag.
        DragObject = TSlmObjectProps::FindInTree(timeline->RootState, WideToByteString(Row->ObjectId));
        PressX = mouse->ScreenPt.X;
        // Keeps the mark from jumping under the pointer: grabbed at local x 1 with width 7, the
        // offset is 2, so a pointer at 500 stands for a mark centre at 502.
        CentreOffset = Width() / 2 - mouse->LocalPt.X;
        moveCursorHere();
      }
      Dragging = false;
      timeline->ClearPivotHighlight();
    } else if (mouse->Button == kButtonRight) {
      // A mark that is already selected keeps the whole selection, so the menu opened on release
      // applies to all selected keyframes.
      if (!Selected) {
        timeline->SelectOnlyMark(this);
        timeline->StoreSelection(true);
      }
      moveCursorHere();
    } else if (mouse->CapturedButton == kButtonLeft && Dragging) {
      EndDrag(false);
    }
  } else if (mouse->Kind == kMouseMove) {
    if (mouse->Captured && mouse->CapturedButton == kButtonLeft && DragObject != nullptr) {
      // Movement cancels the pending click action, otherwise dragging several selected marks would
      // end with only this one selected.
      ClickMode = 0;
      // With a SnapDistance of 3, three pixels are still a click and the fourth starts the drag.
      // PrepareDrag runs once for each drag, before the first move.
      if (!Dragging && std::abs(mouse->ScreenPt.X - PressX) > timeline->SnapDistance) {
        StartTime = Time();
        timeline->PrepareDrag(this);
        Dragging = true;
      }
      if (Dragging) {
        // The time is rounded to whole milliseconds and turned back into x, so the mark stands
        // where its stored time belongs. SnapToPivot may then change both x and t, and
        // MoveSelection has to get the time after snapping.
        double t = std::nearbyint(timeline->XToTime(mouse->ScreenPt.X + CentreOffset, true));
        int32_t x = timeline->TimeToX(t);
        timeline->SnapToPivot(x, t);
        TPoint at;
        GetPosition(at);
        SetPosition(x - timeline->Theme->MarkWidth / 2, at.Y);
        timeline->MoveSelection(t);
      }
    } else if (!mouse->Captured || mouse->CapturedButton != kButtonLeft) {
      timeline->PressedMark = nullptr;
    }
  } else if (mouse->Kind == kMouseUp && mouse->Captured) {
    timeline->PressedMark = nullptr;
    if (mouse->Button == kButtonLeft) {
      if (ClickMode == 1) {
        SetSelected(false);
        timeline->StoreSelection(true);
      } else if (ClickMode == 2) {
        timeline->SelectOnlyMark(this);
        timeline->StoreSelection(true);
      } else if (Dragging) {
        EndDrag(true);
      }
      ClickMode = 0;
      DragObject = nullptr;
    } else if (mouse->Button == kButtonRight) {
      timeline->ShowContextMenu(mouse->ScreenPt);
    }
  }
  // The timeline pointer was copied at entry because Row may be gone by now; the nesting count
  // must be restored even then.
  timeline->MarkBusy = false;
  --timeline->Nesting;
  if (!Released()) TFrameControl::MouseEvent(mouse);
}

// --- rows ----------------------------------------------------------------------------------------

TObjectLine::TObjectLine(TDrawFrame* frame, TSlideTimeline* timeline, int32_t index)
    : TFrameControl(frame), Timeline(timeline), Index(index) {
  auto* caption = CreateFramePanel(CreateChildFrame(), nullptr);
  caption->SetColor(0);
  caption->MouseMode = 0;
  caption->SetCaptionAlignment(kPanelCaptionLeft);
  // SetObject and SetInView cast this member to TFramePanel without a check, so it has to stay a
  // frame panel.
  Caption = caption;
}

void TObjectLine::Dispose() {
  // SetActive(false) takes the row out of Timeline->ActiveRow before it goes. The list only
  // forgets its marks; as children of the row they are freed by the inherited Dispose.
  if (!Released()) {
    SetActive(false);
    Marks.clear();
  }
  TFrameControl::Dispose();
}

void TObjectLine::AfterResize() {
  TFrameControl::AfterResize();
  if (Caption != nullptr) {
    const int32_t x = Scale(8);
    // The caption ends where the names column ends: with an indent of 8 and a NamesWidth of 200 it
    // is 192 wide.
    Caption->SetPosition(x, 0);
    Caption->SetSize(std::max(Timeline->NamesWidth - x, 0), Timeline->Theme->RowHeight);
  }
}

void TObjectLine::Invalidate() {
  if (Frame() == nullptr) return;
  InvalidateRect(TRect{0, -1, Width(), Height()});
}

void TObjectLine::Paint(TDrawSurface* surface) {
  const int32_t w = Width(), h = Height();
  TSlideTimeLineTheme* theme = Timeline->Theme;
  if (Object != nullptr && Object->Node != nullptr) {
    const int32_t left = Timeline->TimeToX(Object->DeltaTime1);
    // DeltaTime2 counts back from the slide's end: in a slide of 10000 ms a value of 2000 ends the
    // bar at 8000.
    const int32_t right = Timeline->TimeToX(Timeline->FullDuration() - Object->DeltaTime2) + 1;
    if (left > Timeline->NamesWidth && right > left) {
      surface->FillRect(TRect{left, 0, right, h - 1}, 0x182000FFu);
      surface->FillRect(TRect{left, 0, left + 1, h - 1}, theme->GridColor);
      surface->FillRect(TRect{right - 1, 0, right, h - 1}, theme->GridColor);
    }
  }
  if (Timeline->OnPaintRow) Timeline->OnPaintRow(this, surface);
  surface->FillRect(TRect{0, h - 1, w, h}, theme->GridColor);
  // A single row needs no highlight to tell it apart. The top line lies at y -1, on the row
  // above's grid line, which is why Invalidate reaches one pixel higher than the row.
  if (Active && Timeline->Rows.size() >= 2) {
    surface->FillRect(TRect{0, -1, w, 0}, theme->HighlightColor);
    surface->FillRect(TRect{0, 0, 1, h - 1}, theme->HighlightColor);
    surface->FillRect(TRect{w - 1, 0, w, h - 1}, theme->HighlightColor);
    surface->FillRect(TRect{0, h - 1, w, h}, theme->HighlightColor);
  }
}

void TObjectLine::MouseEvent(TMouseData* mouse) {
  // No reference is taken: a rebuild during the call frees the row once; Released() tells.
  Timeline->HandleMouse(this, mouse);
  if (!Released()) TFrameControl::MouseEvent(mouse);
}

bool TObjectLine::SetObject(TSlmObjectProps* object) {
  const std::u16string id = object != nullptr ? object->GUID.ToWide() : u"";
  auto* caption = static_cast<TFramePanel*>(Caption);
  // Pointer and id must both match. The same id in a newly made state binds again, because the
  // marks would otherwise keep keyframes of the old state; a null object always takes the binding
  // path and answers false.
  if (object != nullptr && object == Object && id == ObjectId) {
    if (InView) caption->SetCaption(object->Name.ToWide());
    ApplySelection(false);
    return true;
  }
  Object = object;
  ObjectId = id;
  caption->SetCaption(InView && object != nullptr ? object->Name.ToWide() : u"");
  ApplySelection(true);
  Invalidate();
  return false;
}

// Walks the indexes and the marks together, so each mark is set once: "0,2" with four marks
// selects 0 and 2 and deselects 1 and 3. Indexes past the last mark or out of ascending order are
// skipped, so "2,1" selects only 2.
void TObjectLine::ApplySelection(bool rebind) {
  SyncMarks(rebind);
  std::u16string text;
  if (Object != nullptr) Object->GetSelFrames(text);
  const std::vector<int32_t> indexes = ParseIndexes(text);
  const int32_t count = static_cast<int32_t>(Marks.size());
  int32_t next = 0;  // the first mark not decided yet
  int32_t previous = -1;
  for (int32_t index : indexes) {
    if (index >= count || index <= previous) continue;
    for (; next < index; ++next) Marks[static_cast<size_t>(next)]->SetSelected(false);
    Marks[static_cast<size_t>(index)]->SetSelected(true);
    next = index + 1;
    previous = index;
  }
  for (; next < count; ++next) Marks[static_cast<size_t>(next)]->SetSelected(false);
  // The SetSelected calls above mark the text dirty, so the text just read is stored last and the
  // flag is cleared after it.
  Selection = text;
  SelectionDirty = false;
}

void TObjectLine::SyncMarks(bool rebind) {
  const int32_t wanted = NoMarksFor(Object) ? 0 : static_cast<int32_t>(Object->KeyFrames.size());
  while (static_cast<int32_t>(Marks.size()) < wanted) {
    auto* mark = New<TKeyFrameMark>(CreateChildFrame(), this, static_cast<int32_t>(Marks.size()));
    mark->SetInView(InView);
    Marks.push_back(mark);
  }
  while (static_cast<int32_t>(Marks.size()) > wanted) {
    TKeyFrameMark* mark = Marks.back();
    // Deselecting first lets the row and the timeline notice that a selected keyframe has
    // disappeared.
    mark->SetSelected(false);
    Marks.pop_back();
    mark->Free();
  }
  bool rebound = rebind;
  for (int32_t i = 0; i < wanted; ++i) {
    TKeyFrameMark* mark = Marks[static_cast<size_t>(i)];
    TSlmKeyFrame* keyFrame = Object->KeyFrames[static_cast<size_t>(i)];
    if (rebind || mark->KeyFrame != keyFrame) {
      if (mark->KeyFrame != keyFrame) rebound = true;
      mark->KeyFrame = keyFrame;
    }
    mark->PlaceAtKeyFrame(false);
  }
  // Labels come after the loop because each one measures its distance to other marks, which must
  // all be in place.
  RelayLabels();
  // Marks that now stand for other keyframes must not keep the old selection; ApplySelection then
  // sets the one stored in the document.
  if (rebound) SelectOnly(nullptr);
}

// Marks get out of order while one is dragged past another. A single step backwards makes every
// label search the whole row; equal positions still count as ordered.
void TObjectLine::RelayLabels() {
  bool ascending = true;
  int32_t lastX = INT32_MIN;
  for (TKeyFrameMark* mark : Marks) {
    TPoint at;
    mark->GetPosition(at);
    if (at.X < lastX) ascending = false;
    lastX = at.X;
  }
  for (TKeyFrameMark* mark : Marks) mark->UpdateLabel(!ascending);
}

void TObjectLine::SelectOnly(TKeyFrameMark* mark) {
  // Only clearing can be found unchanged, and only when the cached text is empty as well as every
  // mark deselected.
  bool unchanged = mark == nullptr && Selection.empty();
  for (TKeyFrameMark* m : Marks)
    if (m->Selected != (m == mark)) unchanged = false;
  if (unchanged) return;
  for (TKeyFrameMark* m : Marks) m->SetSelected(m == mark);
  if (mark == nullptr) {
    Selection.clear();
    SelectionDirty = false;
  }
}

bool TObjectLine::SelectAtTime(double ms) {
  TKeyFrameMark* chosen = nullptr;
  for (TKeyFrameMark* mark : Marks)
    if (std::fabs(mark->Time() - ms) < 0.0001) {
      chosen = mark;
      break;
    }
  // Relies on the marks being in time order. With marks at 0, 1000 and 3000, a time of 4000
  // selects the last, while 1500 selects none, deselects the rest and answers false.
  if (chosen == nullptr && !Marks.empty()) {
    if (ms < Marks.front()->Time()) chosen = Marks.front();
    else if (ms > Marks.back()->Time()) chosen = Marks.back();
  }
  for (TKeyFrameMark* mark : Marks) mark->SetSelected(mark == chosen);
  return chosen != nullptr;
}

// For a negative group the search runs from the end, so among duplicates the last one is found and
// InsertKeyFrame can look at the mark after it. For a group with keyframes at 1000 and 3000, a
// time of 500 gives the first, 5000 the second and 2000 gives -1.
int32_t TObjectLine::FindMark(int32_t group, double ms) {
  const int32_t rounded = RoundMs(ms);
  const int32_t count = static_cast<int32_t>(Marks.size());
  if (group < 0) {
    for (int32_t i = count - 1; i >= 0; --i)
      if (RoundMs(Marks[static_cast<size_t>(i)]->Time()) == rounded) return i;
    return -1;
  }
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < count; ++i) {
    TSlmKeyFrame* k = Marks[static_cast<size_t>(i)]->KeyFrame;
    if (k == nullptr || !k->HoldsGroup(group)) continue;
    if (RoundMs(k->Time) == rounded) return i;
    if (first < 0 || k->Time < Marks[static_cast<size_t>(first)]->Time()) first = i;
    if (last < 0 || k->Time > Marks[static_cast<size_t>(last)]->Time()) last = i;
  }
  if (first >= 0 && ms < Marks[static_cast<size_t>(first)]->Time()) return first;
  if (last >= 0 && ms > Marks[static_cast<size_t>(last)]->Time()) return last;
  return -1;
}

TKeyFrameMark* TObjectLine::MarkAt(int32_t group, double ms) {
  const int32_t i = FindMark(group, ms);
  return i >= 0 ? Marks[static_cast<size_t>(i)] : nullptr;
}

// A free time is used as it is; a taken one moves on. In a slide of 10000 ms with keyframes at 0
// and 4000, inserting at 0 gives 2000 and inserting at 4000 gives 10000. With a further one at
// 10000, inserting there goes back to 7000, and a lone keyframe at the end sends the new one to 0.
TSlmKeyFrame* TObjectLine::InsertKeyFrame(double& ms, TSlmKeyFrame* copyFrom) {
  if (Object == nullptr || Timeline == nullptr || Timeline->RootState == nullptr) return nullptr;
  const int32_t i = FindMark(-1, ms);
  const int32_t count = static_cast<int32_t>(Marks.size());
  double newTime;
  if (i < 0) {
    newTime = RoundMs(ms);
  } else if (i == count - 1) {
    const int32_t at = RoundMs(Marks[static_cast<size_t>(i)]->Time());
    if (at < Timeline->FullDuration()) newTime = Timeline->FullDuration();
    else newTime = i > 0 ? KeyFrameMidpoint(Marks[static_cast<size_t>(i - 1)]->Time(), at) : 0;
  } else {
    newTime = KeyFrameMidpoint(Marks[static_cast<size_t>(i)]->Time(), Marks[static_cast<size_t>(i + 1)]->Time());
  }
  if (copyFrom != nullptr) {
    // A copy stays within 32 scaled pixels of the requested time. If those pixels are 320 ms, a
    // copy wanted at 4000 whose free slot is 7000 goes to 4320.
    const double span = Timeline->XToTime(Timeline->TimeToX(0) + Timeline->ScaleX(32), false);
    if (std::fabs(ms - newTime) > span) newTime = ms < newTime ? RoundMs(ms) + span : RoundMs(ms) - span;
  }
  ms = newTime;
  // The whole tree is computed at the final time, not the requested one, before the keyframe is
  // inserted there.
  Timeline->RootState->ComputeAt(true, newTime);
  return InsertKeyFrameAt(Object, copyFrom, newTime);
}

std::u16string TObjectLine::GetSelectionText() {
  if (!SelectionDirty) return Selection;
  std::u16string text;
  for (TKeyFrameMark* mark : Marks) {
    if (!mark->Selected) continue;
    if (!text.empty()) text += u",";
    // The keyframe's own index is written rather than the mark's position; the mark's index serves
    // only when no keyframe is bound.
    text += IntToStrW(mark->KeyFrame != nullptr ? mark->KeyFrame->Index : mark->Index);
  }
  Selection = text;
  SelectionDirty = false;
  return text;
}

void TObjectLine::SelectionChanged() {
  // The text is not rebuilt here; GetSelectionText does that when it is next asked, so a run of
  // changes costs one rebuild.
  SelectionDirty = true;
  Timeline->SelectionChangedFlag = true;
}

void TObjectLine::SetActive(bool active) {
  if (active == Active) return;
  Active = active;
  if (active) Timeline->ActiveRow = this;
  else if (Timeline->ActiveRow == this) Timeline->ActiveRow = nullptr;
  Invalidate();
}

// The row does not activate itself: it asks the objects tree to focus its object. A row already
// active or without an object id leaves the tree alone.
void TObjectLine::MakeCurrent() {
  if (Active || Timeline->Tree == nullptr || ObjectId.empty()) return;
  Timeline->Tree->FocusObjectById(ObjectId);
}

void TObjectLine::SetInView(bool inView) {
  if (inView == InView) return;
  InView = inView;
  static_cast<TFramePanel*>(Caption)->SetCaption(inView && Object != nullptr ? Object->Name.ToWide() : u"");
  for (TKeyFrameMark* mark : Marks) mark->SetInView(inView);
}

// The marks stay but are inert: Place does nothing and Time returns its no-keyframe value. As
// Object is null, the next SetObject binds everything again, even for the same id.
void TObjectLine::Unbind() {
  Object = nullptr;
  ObjectId.clear();
  for (TKeyFrameMark* mark : Marks) {
    mark->KeyFrame = nullptr;
    mark->DragObject = nullptr;
    mark->Dragging = false;
  }
}

bool TObjectLine::HasSelection() const {
  for (TKeyFrameMark* mark : Marks)
    if (mark->Selected) return true;
  return false;
}

int32_t TObjectLine::SelectedCount() const {
  int32_t n = 0;
  for (TKeyFrameMark* mark : Marks) n += mark->Selected ? 1 : 0;
  return n;
}

}  // namespace slm
