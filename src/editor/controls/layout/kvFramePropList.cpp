/*
 * Stacks labelled rows in a scroll box and passes their changes on to one OnChange handler. The
 * list holds plain row pointers, and each row keeps its list and index, so adding, moving and
 * removing rows must update both sides together. Relayout asks each row to lay itself out for the
 * list's current width, then sizes the content and the scroll bars. In the other direction, a row
 * listens to its head, label and value control in HandleEvent, settles its radio group and reports
 * to the list. Adding or removing rows does not lay them out; Relayout has to be called
 * afterwards.
 */
#include "editor/controls/layout/kvFramePropList.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {

// --- list ----------------------------------------------------------------------------------------

TFramePropList::TFramePropList(TDrawFrame* frame) : TFrameScrollBox(frame) {
  TControlStyles* styles = GetStyles();
  // The gaps are scaled here, once: at a scale of 1.5 the 8 becomes 12. Margins are used as they
  // are set.
  HeadGap = static_cast<int32_t>(std::lround(8 * styles->ScaleX));
  RowGap = static_cast<int32_t>(std::lround(8 * styles->ScaleY));
}

void TFramePropList::Dispose() {
  // The rows are unlinked before the base goes: a row's Dispose calls into its list as long as
  // mList is set.
  Clear();
  TFrameScrollBox::Dispose();
}

void TFramePropList::AfterResize() {
  TFrameScrollBox::AfterResize();
  Relayout();
}

TFramePropItem* TFramePropList::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? mRows[static_cast<size_t>(index)] : nullptr;
}

void TFramePropList::Renumber(int32_t from, int32_t to) {
  // Both ends are clamped, so Detach may pass an empty range after taking out the last row.
  for (int32_t i = std::max(from, 0); i <= to && i < Count(); ++i) mRows[static_cast<size_t>(i)]->mIndex = i;
}

void TFramePropList::Detach(TFramePropItem* row) {
  const int32_t index = row->mIndex;
  // The stored index must agree with the vector, or the erase below would take out another row.
  SLM_ASSERT(index >= 0 && index < Count() && mRows[static_cast<size_t>(index)] == row, "Assertion failure");
  mRows.erase(mRows.begin() + index);
  row->mList = nullptr;
  row->mIndex = -1;
  Renumber(index, Count() - 1);
}

int32_t TFramePropList::AddItem(TFramePropItem* row) {
  SLM_ASSERT(row != nullptr, "Assertion failure");
  if (row->mList == this) {
    // The row is already counted, so the end it moves to is Count - 1, not Count.
    const bool moved = InsertItem(Count() - 1, row);
    SLM_ASSERT(moved, "Assertion failure");
    return row->mIndex;
  }
  if (row->mList) row->mList->Detach(row);
  mRows.push_back(row);
  row->mList = this;
  row->mIndex = Count() - 1;
  return row->mIndex;
}

bool TFramePropList::InsertItem(int32_t index, TFramePropItem* row) {
  SLM_ASSERT(row != nullptr, "Assertion failure");
  if (row->mList == this) {
    if (index < 0 || index >= Count()) return false;
    const int32_t from = row->mIndex;
    SLM_ASSERT(from >= 0 && from < Count() && mRows[static_cast<size_t>(from)] == row, "Assertion failure");
    // index is the place after the move, hence erase first. Moving A to 2 in A B C D leaves B C D
    // and then gives B C A D; only indexes 0 to 2 have changed and are renumbered.
    mRows.erase(mRows.begin() + from);
    mRows.insert(mRows.begin() + index, row);
    Renumber(std::min(from, index), std::max(from, index));
    return true;
  }
  if (index < 0 || index > Count()) return false;
  // The row leaves its old list only after the index has been accepted, so a refused insert leaves
  // it where it was.
  if (row->mList) row->mList->Detach(row);
  mRows.insert(mRows.begin() + index, row);
  row->mList = this;
  Renumber(index, Count() - 1);
  return true;
}

TFramePropItem* TFramePropList::RemoveItem(int32_t index) {
  TFramePropItem* row = GetItem(index);
  if (row) Detach(row);
  return row;
}

void TFramePropList::Clear() {
  // Only the links are cut; the row controls themselves are not disposed here.
  for (TFramePropItem* row : mRows) {
    row->mList = nullptr;
    row->mIndex = -1;
  }
  mRows.clear();
}

int32_t TFramePropList::AvailableWidth() const {
  // The clip panel's width is used when there is one, and Relayout relies on it to notice that a
  // scroll bar has changed the room for the rows.
  const int32_t client = ClipPanel ? ClipPanel->Width() : mWidth;
  return std::max(0, client - LeftMargin - RightMargin);
}

int32_t TFramePropList::LabelWidth() const {
  return static_cast<int32_t>(std::lround(LabelFraction * static_cast<float>(AvailableWidth())));
}

void TFramePropList::Relayout() {
  // Sizing the content or the bars can resize the list and come back here through AfterResize; the
  // counter stops that nested call.
  if (mLayingOut || !Content) return;
  ++mLayingOut;
  // A scroll bar that comes or goes changes the width: the rows follow once more.
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t width = AvailableWidth();
    int32_t y = TopMargin;
    int32_t widest = 0;
    for (size_t i = 0; i < mRows.size(); ++i) {
      TFramePropItem* row = mRows[i];
      if (i > 0) y += RowGap;
      row->LayoutItem();
      row->SetPosition(LeftMargin, y);
      y += row->Height();
      widest = std::max(widest, row->Width());
    }
    Content->SetSize(widest + LeftMargin + RightMargin, y + BottomMargin);
    UpdateScrollBars();
    // An unchanged width means the rows already fit. The limit of two passes also ends the case
    // where a bar comes and goes with each layout.
    if (AvailableWidth() == width) break;
  }
  --mLayingOut;
}

TFramePropList* CreateFramePropList(TDrawFrame* frame, const std::string& name) {
  if (!frame) return nullptr;
  auto* list = New<TFramePropList>(frame->InsertFrameAfter(nullptr));
  list->Name = name;
  return list;
}

// --- row -----------------------------------------------------------------------------------------

TFramePropItem::TFramePropItem(TDrawFrame* frame, int32_t kind) : TFrameControl(frame) {
  if (kind == kPropHeadRadio) {
    mRadio = _AllocFrameRadioButton(CreateChildFrame(), nullptr);
    // LayoutItem gives the head its bounds, so the button must not size itself to its text.
    mRadio->SetAutoSize(false);
    mRadio->SetChecked(false);
    mRadio->Events()->AddHandler(kCtlChange, this);
    mHead = mRadio;
    mLabel = mRadio->CaptionControl();
    mKind = kPropHeadRadio;
  } else if (kind == kPropHeadCheck) {
    mCheck = _AllocFrameCheckBox(CreateChildFrame(), nullptr);
    mCheck->SetAutoSize(false);
    mCheck->Events()->AddHandler(kCtlChange, this);
    mHead = mCheck;
    mLabel = mCheck->CaptionControl();
    mKind = kPropHeadCheck;
  } else {
    mLabel = AllocFrameCaption(CreateChildFrame());
    mHead = mLabel;
  }
  mLabel->Truncate = true;
}

void TFramePropItem::Dispose() {
  if (mList) {
    TFramePropList* list = mList;
    // The list holds a plain pointer to this row, so the row must leave it before it is torn down.
    SLM_ASSERT(list->GetItem(mIndex) == this, "Assertion failure");
    list->RemoveItem(mIndex);
  }
  TFrameControl::Dispose();
}

void TFramePropItem::SetValueControl(TFrameControl* control) {
  // Setting the same control again must not add the handlers a second time.
  if (control == mValue) return;
  if (mValue) {
    mValue->Events()->RemoveHandler(kCtlChange, this);
    mValue->Events()->RemoveHandler(kCtlDestroying, this);
  }
  mValue = control;
  if (mValue) mValue->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
}

void TFramePropItem::ClearGroup() {
  if (!mList) return;
  for (int32_t i = 0; i < mList->Count(); ++i) {
    TFramePropItem* row = mList->GetItem(i);
    // Unchecking another row may raise its change event, but that row then finds its radio
    // unchecked and does not clear the group in turn.
    if (row != this && row->mRadio && row->RadioGroup == RadioGroup) row->mRadio->SetChecked(false);
  }
}

void TFramePropItem::SetChecked(bool checked) {
  if (mRadio) {
    mRadio->SetChecked(checked);
    if (checked) ClearGroup();
  } else if (mCheck) {
    mCheck->SetChecked(checked);
  }
}

bool TFramePropItem::IsChecked() {
  if (mRadio) return mRadio->Checked;
  return mCheck && mCheck->IsChecked();
}

bool TFramePropItem::SetValueText(const std::u16string& text, bool notify) {
  // A handler replaces the built-in writing altogether and is the only one to receive notify; the
  // answer is true whatever it did.
  if (OnSetValue) {
    OnSetValue(this, text, notify);
    return true;
  }
  // Without a value control each cast yields null, and the result is false.
  if (auto* panel = dynamic_cast<TFramePanel*>(mValue)) {
    panel->SetCaption(text);
    return true;
  }
  if (auto* edit = dynamic_cast<TFrameEdit*>(mValue)) {
    edit->SetText(text);
    return true;
  }
  if (auto* inner = dynamic_cast<TFrameEditText*>(mValue)) {
    inner->SetText(text);
    return true;
  }
  return false;
}

void TFramePropItem::GetValueText(const std::u16string& defaultText, std::u16string& text) {
  if (OnGetValue) {
    OnGetValue(this, defaultText, text);
  } else if (auto* panel = dynamic_cast<TFramePanel*>(mValue)) {
    text = panel->Caption;
  } else if (auto* edit = dynamic_cast<TFrameEdit*>(mValue)) {
    text = edit->GetText();
  } else if (auto* inner = dynamic_cast<TFrameEditText*>(mValue)) {
    text = inner->GetText();
  } else {
    text = defaultText;
  }
}

void TFramePropItem::SetLink(const std::u16string& text) {
  // The click handler is added once; later calls only replace the text that a click writes.
  if (!mLinked) {
    GetHyperlinkHelper(mLabel);
    mLabel->Events()->AddHandler(kCtlClick, this);
    mLinked = true;
  }
  mLink = text;
}

void TFramePropItem::LayoutItem() {
  // A row outside a list keeps its own width and gives all of it to the label.
  const int32_t width = mList ? mList->AvailableWidth() : mWidth;
  const int32_t labelWidth = mList ? mList->LabelWidth() : width;
  const bool headShown = mHead->IsVisible();
  int32_t headHeight = 0;
  int32_t valueWidth = width;
  if (headShown) {
    headHeight = mHead->GetPreferredHeight(labelWidth);
    // A list width of 300 with a label of 180 and a gap of 8 leaves 112 for the value. A hidden
    // head takes no room, and the value gets the full width.
    valueWidth = std::max(0, width - labelWidth - (mList ? mList->HeadGap : 0));
  }
  int32_t height = headHeight;
  if (mValue) {
    mValue->SetSize(valueWidth, mValue->GetPreferredHeight(valueWidth));
    height = std::max(mValue->Height(), headHeight);
    // Head and value are centred on the taller one: a head of 20 beside a value of 30 starts at 5.
    const int32_t headTop = (height - headHeight) / 2;
    if (headShown) mHead->SetBounds(TRect{0, headTop, labelWidth, headTop + headHeight});
    // Placed by the width the control really has after SetSize, so it ends at the row's right edge
    // even if it did not take the width asked for.
    mValue->SetPosition(width - mValue->Width(), (height - mValue->Height()) / 2);
  } else {
    mHead->SetBounds(TRect{0, 0, width, headHeight});
  }
  SetSize(width, height);
}

void TFramePropItem::Report() {
  // A handler that changes this row's value again would come back here through the change event;
  // the depth count drops such nested reports.
  if (mReporting != 0 || !mList || !mList->OnChange) return;
  // Down again however the handler leaves.
  struct TReportDepth {
    explicit TReportDepth(int32_t& depth) : Depth(depth) { ++Depth; }
    ~TReportDepth() { --Depth; }
    int32_t& Depth;
  } depth(mReporting);
  mList->OnChange(mList, this);
}

void TFramePropItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The sender is tested first because mValue, mRadio and mCheck can be null, and a null sender
  // would match them.
  if (sender && sender == mValue) {
    if (code == kCtlChange) Report();
    else if (code == kCtlDestroying) mValue = nullptr;
  } else if (sender && code == kCtlChange && (sender == mRadio || sender == mCheck)) {
    // The group is settled before the report, so OnChange already sees the other radios unchecked.
    if (mRadio && mRadio->Checked) ClearGroup();
    if (NotifyChecks) Report();
  } else if (sender && sender == mLabel && code == kCtlClick && mLinked) {
    SetValueText(mLink, true);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
