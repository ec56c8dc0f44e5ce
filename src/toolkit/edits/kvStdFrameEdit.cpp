/*
 * Runs a single-line text edit from input to screen. Key, mouse and menu events end up as caret
 * changes through SetCaretRange or as edits through ReplaceSelection. An edit first lets the undo
 * object read the selection that is about to go, then changes the text store, then scrolls,
 * reports the caret and repaints. The store caches a laid-out text element, dropped whenever the
 * text changes and built again when a measurement or a paint asks for it. Undo plays its steps
 * back through the same ReplaceRange path, with a counter that keeps the playback from being
 * recorded. Caret and anchor live in the control, and the undo object must hear of a change before
 * they move.
 */
#include "toolkit/edits/kvStdFrameEdit.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/system/kvClipbrd.h"
#include "toolkit/text/winFontSubstitute.h"

namespace slm {

namespace {

namespace p = platform;

// Modifier bits as mouse and key records carry them. MoveCaret tests only the Shift bit, so
// callers can pass a whole modifier mask.
constexpr uint8_t kShift = 2;
constexpr uint8_t kAlt = 4;
constexpr uint8_t kCtrl = 8;
// The toolkit's horizontal scroll step.
constexpr int32_t kEditScrollStep = 64;
// Stands in for the width while the control has none: the text then counts as fitting, and the
// scroll offset stays 0.
constexpr int32_t kNoClientWidth = 134217727;
// Alt codes above any character stop growing here, so long digit runs cannot overflow.
constexpr int32_t kAltCodeCeiling = 0x110000;

// Shared by the edits of the process and created without a lock, which relies on the main-thread
// rule.
TMenuDesc* gEditMenu = nullptr;

TRgbColor Rgb(TArgbColor c) { return Color32ToRGB24(c); }

}  // namespace

// --- text store ----------------------------------------------------------------------------------

TTextStore::TTextStore(TDrawFrame* frame, const TFontParams& font) : mFrame(frame), mFont(font) {
  SLM_ASSERT(frame != nullptr, "TTextStore.Create: no frame");
  frame->GetFontMetrics(mFont, mMetrics);
}

void TTextStore::Dispose() {
  DropElement();
  TRefObject::Dispose();
}

// Has to follow a change of text, password character or font face. Element() builds a new layout
// only when there is none, so a kept one would go on measuring and drawing the old text.
void TTextStore::DropElement() { ReleaseRef(mElement); }

TTextElement* TTextStore::Element() {
  if (!mElement) {
    // One password character stands for each UTF-16 unit, so caret positions mean the same in the
    // mask as in the real text.
    if (mPasswordChar) mElement = mFrame->CreateTextElement(mFont, 0, std::u16string(mText.size(), mPasswordChar));
    else mElement = mFrame->CreateTextElement(mFont, 0, mText);
  }
  return mElement;
}

void TTextStore::Draw(TDrawSurface* surface, const TPoint& origin, const TRect& clip) {
  if (mText.empty()) return;
  surface->DrawTextElement(Element(), origin, clip);
}

int32_t TTextStore::CaretX(int32_t p) {
  if (mText.empty() || p < 0) return 0;
  int32_t left = 0;
  int32_t right = 0;
  // Positions past the end are cut to the length, so asking for length + 2 gives the same x as
  // length + 1. CharIndexAt relies on this when its walk runs off the text.
  Element()->GetCharBounds(std::min(p - 1, Length()), left, right);
  return right;
}

int32_t TTextStore::TextWidth() { return mText.empty() ? 0 : Element()->GetTextWidth(); }

void TTextStore::SetColors(TRgbColor text, TRgbColor back, uint8_t backMode) {
  // The font keeps the colours too, so an element built later starts with them, while a live one
  // is recoloured in place.
  mFont.TextColor = text;
  mFont.BackColor = back;
  mFont.BackMode = backMode;
  if (mElement) mElement->SetFontColors(text, back, backMode);
}

void TTextStore::SetFont(const TFontParams& font) {
  if (SameFontFace(font, mFont)) {
    SetColors(font.TextColor, font.BackColor, font.BackMode);
    return;
  }
  DropElement();
  mFont = font;
  mFrame->GetFontMetrics(mFont, mMetrics);
}

int32_t TTextStore::Replace(int32_t position, int32_t length, const std::u16string& text) {
  // A negative length reaches back from the position: position 5 with length -2 starts at 3 and
  // removes 2 characters. With "abc" inserted there, the answer is 6.
  const int32_t start = std::clamp(position + std::min(length, 0), 0, Length());
  const int32_t count = std::min(std::abs(length), Length() - start);
  mText.replace(static_cast<size_t>(start), static_cast<size_t>(count), text);
  DropElement();
  return start + static_cast<int32_t>(text.size());
}

void TTextStore::SetText(const std::u16string& text) {
  mText = text;
  DropElement();
}

void TTextStore::SetPasswordChar(char16_t c) {
  if (c < 32) c = 0;
  if (c == mPasswordChar) return;
  mPasswordChar = c;
  DropElement();
}

// --- undo ----------------------------------------------------------------------------------------

TEditTextUndo::TEditTextUndo(TFrameEditText* control) : mControl(control) {
  SLM_ASSERT(control != nullptr, "TEditTextUndo.Create: no control");
  AddRef();  // the control's reference; the creator's is the one New handed out
  // SetUndoObject only swaps pointers and calls no virtual method of the new object, which matters
  // because the derived part is not constructed yet. The control's reference to the previous
  // object comes back here and is given up.
  if (TEditTextUndo* previous = control->SetUndoObject(this)) previous->Free();
}

void TStdUndo::Forget() {
  // Swapped with an empty one so that no removed text stays in the freed capacity either.
  std::vector<TUndoItem>().swap(mItems);
  mRedoDepth = 0;
  mMergeMode = 0;
}

// Called at the start of recording and of undoing, so a history that meets a password character is
// emptied before it can take or return text.
bool TStdUndo::Forgetting() {
  if (mControl->PasswordChar() == 0) return false;
  Forget();
  return true;
}

bool TStdUndo::BeforeReplace(const std::u16string& text) {
  // Undo replaces text through the control, which comes back here. The replacement must go ahead,
  // but recording it would add a step while an existing one is being played.
  if (mRunning > 0) return true;
  if (Forgetting()) return true;
  // The undone steps sit at the end of the list. A new edit changes the text they were meant for,
  // so they are cut off.
  mItems.resize(mItems.size() - static_cast<size_t>(mRedoDepth));
  mRedoDepth = 0;
  const int32_t caret = mControl->Caret();
  const int32_t anchor = mControl->Anchor();
  const bool selection = caret != anchor;
  TUndoItem* last = mItems.empty() ? nullptr : &mItems.back();
  // Typing grows the last step while the caret still stands at its end. After "a" typed at 0 the
  // step has position 0 and 1 inserted; with the caret at 1, typing "b" makes that 2, and one undo
  // takes both away.
  if (mMergeMode == 1 && !selection && last && std::abs(last->Position) + last->Inserted == caret) {
    last->Inserted += static_cast<int32_t>(text.size());
  } else if (mMergeMode == 2 && text.empty() && last && last->Inserted == 0 && last->Position == -caret) {
    // Backspace moves leftwards, so the newly removed text goes in front. In "abcde" the first one
    // stores "e" with position -4; the next has caret 4 and anchor 3, matches -4, and leaves "de"
    // with position -3.
    last->Removed.insert(0, mControl->GetSelText());
    last->Position = -anchor;
  } else {
    if (mItems.size() == mItems.capacity()) mItems.reserve(std::max<size_t>(4, mItems.capacity() * 2));
    TUndoItem item;
    item.Removed = mControl->GetSelText();
    // The sign keeps the direction of the selection, so that Undo can restore it: anchor 2 and
    // caret 5 give -2, anchor 5 and caret 2 give 2.
    item.Position = anchor < caret ? -std::min(caret, anchor) : std::min(caret, anchor);
    item.Inserted = static_cast<int32_t>(text.size());
    mItems.push_back(std::move(item));
  }
  // Typing may continue this step until a caret change reaches SelectionChanged. This holds after
  // a deletion as well, so text typed right after a Backspace joins the same step.
  mMergeMode = 1;
  return true;
}

void TStdUndo::SelectionChanged(int32_t caret, int32_t anchor) {
  if (mRunning > 0) return;
  // A caret or selection change outside a playback also gives up the steps that could be redone.
  mItems.resize(mItems.size() - static_cast<size_t>(mRedoDepth));
  mRedoDepth = 0;
  // One Backspace selects the cluster before the caret (a character, a surrogate pair, a
  // character with its marks).
  const bool oneBackspace = caret > anchor && PrevClusterStop(mControl->GetText(), caret) == anchor &&
                            mControl->Caret() == caret && mControl->Anchor() == caret;
  // The control still holds its old caret and anchor here, which is how a selection made by
  // Backspace is told from one that grew from an earlier selection. Other changes end the merging,
  // so the next edit starts a new step.
  mMergeMode = oneBackspace ? 2 : 0;
}

bool TStdUndo::Undo(bool redo) {
  if (mRunning > 0 || Forgetting()) return false;
  if (redo) {
    if (mRedoDepth <= 0) return false;
    --mRedoDepth;
  }
  // The redo depth counts undone steps from the end. With 3 steps and depth 0, undo plays index 2
  // and raises the depth to 1; redo lowers it to 0 first and finds index 2 again.
  const int32_t index = static_cast<int32_t>(mItems.size()) - mRedoDepth - 1;
  if (index < 0) {
    if (redo) ++mRedoDepth;
    return false;
  }
  // While the counter is raised, BeforeReplace and SelectionChanged leave the list alone, so the
  // item reference taken below stays valid. The catch block lowers it again, since a counter left
  // raised would stop recording and undoing for good.
  ++mRunning;
  try {
    TUndoItem& item = mItems[static_cast<size_t>(index)];
    const int32_t start = std::abs(item.Position);
    std::u16string replaced;
    const std::u16string restored = item.Removed;
    mControl->ReplaceRange(start, item.Inserted, replaced, restored);
    const int32_t end = start + static_cast<int32_t>(restored.size());
    // The restored text comes back selected, with the caret on the side the sign recorded.
    if (item.Position < 0) mControl->SetSelection(end, start);
    else mControl->SetSelection(start, end);
    // The step is turned into its own inverse and stays in its slot, so undo and redo run the same
    // code. Undoing "ab" typed at 0 leaves removed "ab" and inserted 0, and playing that again
    // types "ab".
    item.Removed = replaced;
    item.Inserted = static_cast<int32_t>(restored.size());
  } catch (...) {
    --mRunning;
    throw;
  }
  --mRunning;
  if (!redo) ++mRedoDepth;
  mMergeMode = 0;
  return true;
}

bool TStdUndo::CanUndo(bool redo) {
  if (mRunning > 0 || mControl->PasswordChar() != 0) return false;
  if (redo) return mRedoDepth > 0;
  return static_cast<int32_t>(mItems.size()) - mRedoDepth > 0;
}

// --- edit text -----------------------------------------------------------------------------------

TFrameEditText::TFrameEditText(TDrawFrame* frame, TControlStyles* styles) : TFrameControl(frame) {
  AssignRef(mStyles, styles ? styles : GlobalDefaultStyles());
  TFontParams font;
  GetFont(font);
  mStore = New<TTextStore>(frame, font);
  Baseline = mStore->Metrics().Ascent;
  mBackColor = mStyles ? mStyles->WindowColor : 0xFFFFFFFFu;
  SetTabStop(true);
}

void TFrameEditText::Dispose() {
  if (!Released()) {
    // The undo object points back at the control without holding a reference to it.
    ReleaseRef(mUndo);
    ReleaseRef(mStore);
    ReleaseRef(mStyles);
  }
  TFrameControl::Dispose();
}

TRect TFrameEditText::TextRect() const {
  // Positive margins widen the rectangle beyond the control: a width of 100 with 3 on the left and
  // right gives -3 to 103.
  return TRect{-mMargins.Left, -mMargins.Top, mWidth + mMargins.Right, mHeight + mMargins.Bottom};
}

int32_t TFrameEditText::LineHeight() {
  const int32_t h = mStore->Metrics().Height;
  return h > 0 ? h : mHeight;
}

void TFrameEditText::SetText(const std::u16string& text) {
  // Reset here because ScrollCaretIntoView leaves the scroll offset alone while the control is not
  // focused.
  mScroll = 0;
  std::u16string old;
  // Goes through the normal edit path, so the change becomes an undo step unless UndoBypass is
  // set, and an undo object may refuse it. The caret ends up behind the new text.
  ReplaceRange(0, mStore->Length(), old, text);
  ScrollCaretIntoView();
}

void TFrameEditText::SetPasswordChar(char16_t c) {
  if (c < 32) c = 0;
  mPasswordChar = c;
  mStore->SetPasswordChar(c);
  // The history of a password edit holds nothing: what it had goes now.
  if (c && mUndo) mUndo->Forget();
  ScrollCaretIntoView();
}

TFrameEditText* TFrameEditText::SetReadOnly(bool readOnly) {
  mReadOnly = readOnly;
  return this;
}

TEditTextUndo* TFrameEditText::SetUndoObject(TEditTextUndo* undo) {
  TEditTextUndo* previous = mUndo;
  mUndo = undo;
  return previous;
}

TEditTextUndo* TFrameEditText::EnsureUndo() {
  if (!mUndo) New<TStdUndo>(this)->Free();  // the constructor handed the control its reference
  return mUndo;
}

// The caret goes to the end and the anchor to the start, so a long text in a focused control
// scrolls to its end.
void TFrameEditText::SelectAll() { SetSelection(mStore->Length(), 0); }

bool TFrameEditText::SetCaretRange(int32_t caret, int32_t anchor) {
  const int32_t length = mStore->Length();
  caret = std::clamp(caret, 0, length);
  anchor = std::clamp(anchor, 0, length);
  if (caret == mCaret && anchor == mAnchor) return false;
  // Must come before the assignments, because TStdUndo compares the new values with the control's
  // old ones. Unchanged values return earlier and so do not end the merging of typed text.
  if (mUndo && !UndoBypass) mUndo->SelectionChanged(caret, anchor);
  mCaret = caret;
  mAnchor = anchor;
  return true;
}

void TFrameEditText::SelectRange(int32_t start, int32_t length) {
  const bool changed = SetCaretRange(start, start + length);
  ScrollCaretIntoView();
  // Stricter than SetSelection: a notice needs both a real change and NotifyChanges, while there
  // either one is enough.
  if (changed && NotifyChanges) Change(nullptr);
}

void TFrameEditText::SetSelection(int32_t caret, int32_t anchor) {
  const bool changed = SetCaretRange(caret, anchor);
  ScrollCaretIntoView();
  if (changed || NotifyChanges) Change(nullptr);
}

void TFrameEditText::MoveCaret(uint8_t modifiers, int32_t position) {
  // The length is chosen so that the anchor stays put: anchor 2 and position 5 give length -3, and
  // 5 - 3 is 2 again.
  if (modifiers & kShift) SelectRange(position, mAnchor - position);
  else SelectRange(position, 0);
}

void TFrameEditText::ReplaceSelection(const std::u16string& text) {
  // Asked before the store changes, since the undo object reads the selected text from it.
  // Read-only is not tested here: the key, menu and clipboard paths test it before they call, and
  // code such as SetText may still write.
  if (!UndoBypass && !EnsureUndo()->BeforeReplace(text)) return;
  const int32_t start = std::min(mCaret, mAnchor);
  const int32_t end = mStore->Replace(start, std::abs(mCaret - mAnchor), text);
  // Set directly rather than through SetCaretRange, so the undo object sees no selection change
  // and the next typed character can join the current step.
  mCaret = mAnchor = end;
  ScrollCaretIntoView();
  Change(nullptr);
}

void TFrameEditText::ReplaceRange(int32_t start, int32_t length, std::u16string& oldText, const std::u16string& text) {
  SetCaretRange(start, start + length);
  // Written before the new text is used, so oldText and text must not be the same string.
  oldText = GetSelText();
  ReplaceSelection(text);
}

std::u16string TFrameEditText::GetSelText() const {
  const int32_t start = std::min(mCaret, mAnchor);
  return mStore->Text().substr(static_cast<size_t>(start), static_cast<size_t>(std::abs(mCaret - mAnchor)));
}

std::u16string TFrameEditText::GetSelTextForClipboard() const {
  return mPasswordChar ? std::u16string() : GetSelText();
}

bool TFrameEditText::Undo(bool redo) {
  if (UndoBypass || !mUndo) return false;
  return mUndo->Undo(redo);
}

int32_t TFrameEditText::TextOffset() {
  // Alignment matters only while the text fits. A scrolled text starts at the left edge and is
  // moved by the scroll offset alone.
  if (mAlignment == kEditAlignLeft || mScroll != 0) return 0;
  const TRect r = TextRect();
  // One pixel is kept for the caret. Without margins, a text of 40 in a width of 100 starts at 59
  // when right-aligned and at 29 when centred.
  int32_t offset = std::max(r.Right - r.Left - mStore->TextWidth() - 1, 0);
  if (mAlignment == kEditAlignCenter) offset /= 2;
  return offset;
}

int32_t TFrameEditText::CharIndexAt(int32_t x) {
  // Turns the control's x into an x within the text, the reverse of the origin that Paint uses.
  x -= TextOffset() - mScroll;
  const std::u16string& text = mStore->Text();
  const int32_t length = mStore->Length();
  // Only the stops between clusters are walked: no click puts the caret inside one.
  int32_t before = -1;
  int32_t p = 0;
  // Stops at the first caret stop that is not left of x, with the stop before it in hand. When x
  // lies right of the whole text, p runs on to length + 1.
  while (p <= length && mStore->CaretX(p + 1) < x) {
    before = p;
    p = p < length ? NextClusterStop(text, p) : length + 1;
  }
  const int32_t beforeX = mStore->CaretX(before + 1);
  const int32_t atX = mStore->CaretX(p + 1);
  // The nearer stop wins and a tie goes left: between stops at 10 and 18, x = 14 gives the left
  // one and 15 the right. Callers have the result clamped, as -1 and length + 1 are possible.
  return x - beforeX <= atX - x ? before : p;
}

void TFrameEditText::SetAlignment(uint8_t alignment) {
  mAlignment = alignment;
  ScrollCaretIntoView();
}

void TFrameEditText::SetMargins(const TMargins& margins) {
  // Marks the old text rectangle before the margins change; ScrollCaretIntoView marks the new one.
  Invalidate();
  mMargins = margins;
  ScrollCaretIntoView();
}

void TFrameEditText::SetBackgroundFill(bool fill, TArgbColor colour) {
  mBackFill = fill;
  mBackColor = colour;
  Invalidate();
}

void TFrameEditText::ScrollCaretIntoView() {
  if (!Focused()) {
    mCaretShown = false;
  } else {
    const int32_t c = std::max(mStore->CaretX(mCaret + 1), 0);
    // The last pixel column is left for a caret that stands behind the text.
    int32_t w = mWidth - 1;
    if (w < 1) w = kNoClientWidth;
    const int32_t overflow = mStore->TextWidth() - w;
    if (overflow < 1) {
      mScroll = 0;
    } else {
      mScroll = std::min(mScroll, overflow);
      // Scrolls in steps until the caret is visible. With w = 100, text width 300 and the caret at
      // 250, the offset goes 64, 128, 192 and the caret shows at 58. Moving the caret to 100
      // brings it back through 128 to 64. A width below the step becomes the step, so the caret
      // cannot be jumped over.
      const int32_t step = std::min(kEditScrollStep, w);
      while (std::min(c, overflow) < mScroll) mScroll = std::max(mScroll - step, 0);
      while (mScroll < std::min(overflow, c - w)) mScroll = std::min(mScroll + step, overflow);
    }
    mCaretOffset = c - mScroll;
    // Restarting the blink keeps the caret solid right after it moves or text is typed.
    mBlinkStart = GetTickMs();
    mCaretShown = true;
  }
  // mReportFocused still holds the last report, so the loss of focus is reported once and then no
  // more until the focus returns.
  if (Focused() || mReportFocused) ReportCaret();
  Invalidate();
}

void TFrameEditText::ReportCaret() {
  mReportFocused = Focused();
  ClientToScreen(mCaretOffset + TextOffset(), 0, mReportPoint);
  GetFont(mReportFont);
  if (TFormServices* services = GetControlFormServices(this))
    services->SetPointerPosition(mReportFocused, mReportPoint);
}

bool TFrameEditText::IsMenuItemEnabled(int32_t command) {
  switch (command) {
    case 0:
      return true;
    case kEditCmdUndo:
    case kEditCmdRedo:
      return !mReadOnly && mUndo && mUndo->CanUndo(command == kEditCmdRedo);
    case kEditCmdCopy:
      return HasSelection() && mPasswordChar == 0;
    case kEditCmdCut:
    case kEditCmdDelete:
      return HasSelection() && !mReadOnly;
    case kEditCmdPaste: {
      TClipbrd* clip = Clipbrd();
      if (mReadOnly || !clip) return false;
      std::u16string text;
      clip->GetText(text);
      return !text.empty();
    }
    case kEditCmdSelectAll:
      // Either direction counts as everything selected, and so does an empty text, where both ends
      // are 0.
      return !(std::min(mCaret, mAnchor) == 0 && std::max(mCaret, mAnchor) == mStore->Length());
    default:
      return false;
  }
}

// --- clipboard -----------------------------------------------------------------------------------

// A password edit gives nothing away: the clipboard keeps what it had.
bool TFrameEditText::CopyToClipboard() {
  TClipbrd* clip = Clipbrd();
  if (!clip) return false;
  const std::u16string text = GetSelTextForClipboard();
  if (!text.empty()) clip->SetText(text);
  // Answers whether there is a clipboard, not whether anything was copied.
  return true;
}

bool TFrameEditText::PasteFromClipboard() {
  TClipbrd* clip = Clipbrd();
  if (!clip) return false;
  // Nothing is pasted, but the key still counts as taken.
  if (mReadOnly) return true;
  std::u16string text;
  clip->GetText(text);
  ReplaceSelection(text);
  return true;
}

void TFrameEditText::CutToClipboard() {
  if (mReadOnly || !HasSelection()) return;
  CopyToClipboard();
  ReplaceSelection(std::u16string());
}

void TFrameEditText::RunCommand(int32_t command) {
  switch (command) {
    case kEditCmdUndo:
    case kEditCmdRedo:
      if (!mReadOnly) Undo(command == kEditCmdRedo);
      break;
    case kEditCmdCut:
      CutToClipboard();
      break;
    case kEditCmdCopy:
      if (HasSelection()) CopyToClipboard();
      break;
    case kEditCmdPaste:
      PasteFromClipboard();
      break;
    case kEditCmdDelete:
      if (!mReadOnly) ReplaceSelection(std::u16string());
      break;
    case kEditCmdSelectAll:
      SelectAll();
      break;
    default:
      break;
  }
}

void TFrameEditText::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kEditMenuTag) {
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) RunCommand(menu->GetSelectedCommand());
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameEditText::ShowContextMenu(TMouseData* mouse) {
  TMenuDesc* menu = EditContextMenu();
  TFormServices* services = GetControlFormServices(this);
  if (!menu || !services) return;
  // The menu is shared by the edits of the process, so the disabled flags of this control go into
  // a copy.
  TMenuDesc* copy = New<TMenuDesc>(menu->Name());
  copy->Assign(menu);
  for (TMenuItemDesc& item : copy->Items)
    if (item.Caption != u"-") item.Disabled = !IsMenuItemEnabled(item.Command);
  copy->AddHandler(this, false, kEditMenuTag);
  PopupMenuAt(services, copy, mouse->ScreenPt.X, mouse->ScreenPt.Y, true);
}

// --- painting ------------------------------------------------------------------------------------

void TFrameEditText::Paint(TDrawSurface* surface) {
  if (!Frame()) return;
  if (mBackFill) surface->FillRect(TRect{0, 0, mWidth, mHeight}, mBackColor);
  const int32_t lineHeight = LineHeight();
  const TRect textRect = TextRect();
  // Text, selection and caret are drawn from this one origin, so the repeated drawings below cover
  // each other exactly.
  const TPoint origin{TextOffset() - mScroll, 0};
  TFontParams font;
  GetFont(font);
  if (!IsEnabled()) font.TextColor = Rgb(mStyles->ShadowColor);
  // The store's colours change while painting: the plain text comes first, then the same text
  // again in other colours, clipped to the selection and to the caret. The last line of the method
  // puts the normal colours back.
  mStore->SetColors(font.TextColor, font.BackColor, font.BackMode);
  mStore->Draw(surface, origin, textRect);
  if (!Focused()) return;
  if (HasSelection()) {
    const int32_t a = mStore->CaretX(mCaret + 1) + origin.X;
    const int32_t b = mStore->CaretX(mAnchor + 1) + origin.X;
    const TRect sel = IntersectRects(TRect{std::min(a, b), 0, std::max(a, b), lineHeight}, textRect);
    if (!IsEmptyRect(sel)) {
      mStore->SetColors(mStyles->SelectionFont.TextColor, Rgb(mStyles->HighlightColor), kFontBackOpaque);
      if (mStore->Length() > 0) mStore->Draw(surface, origin, sel);
    }
  }
  if (mCaretShown) {
    // Uses the offset that ScrollCaretIntoView stored, so a change of text, caret or size has to
    // go through that method before painting.
    const int32_t x = TextOffset() + mCaretOffset;
    const TRect caret = IntersectRects(TRect{x, 0, x + 1, lineHeight}, textRect);
    if (!IsEmptyRect(caret)) {
      // The alpha is forced to full, otherwise inverting an opaque background would give a fully
      // transparent caret.
      const TArgbColor back = InvertColor32(mBackColor) | 0xFF000000u;
      surface->FillRect(caret, back);
      // The text is drawn again within the one-pixel caret in inverted colours, so a glyph it
      // crosses stays readable.
      mStore->SetColors(InvertRGB24(RGB24ToColor32(255, font.TextColor)), Rgb(back), kFontBackTransparent);
      mStore->Draw(surface, origin, caret);
    }
  }
  mStore->SetColors(font.TextColor, font.BackColor, font.BackMode);
}

// --- size, focus, blink --------------------------------------------------------------------------

int32_t TFrameEditText::HitTestMouse(TMouseData* mouse) {
  if (mouse->Kind == kMouseWheel && !Focused()) return 0;
  return TFrameControl::HitTestMouse(mouse);
}

void TFrameEditText::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  // Overrides whatever height the base class settled on, so a caller cannot make the control
  // taller or lower than its line.
  height = GetPreferredHeight(width);
}

void TFrameEditText::AfterResize() {
  TFrameControl::AfterResize();
  ScrollCaretIntoView();
}

void TFrameEditText::Invalidate() { InvalidateRect(UniteRects(TRect{0, 0, mWidth, mHeight}, TextRect())); }

void TFrameEditText::FocusChanged() {
  if (Focused()) {
    StartRefreshTimer(this);
    SelectAll();
  } else {
    StopRefreshTimer(this);
  }
  TFrameControl::FocusChanged();
  ScrollCaretIntoView();
}

void TFrameEditText::RefreshTick() {
  const int32_t blink = static_cast<int32_t>(ToolkitMetrics().CaretBlinkMs);
  // Shown in the first half of each period: with 500 ms the caret is on from 0 to 499 and off from
  // 500 to 999. A blink time of 0 or less keeps it on.
  const bool shown = blink <= 0 || static_cast<int64_t>(GetTickMs() - mBlinkStart) % (2 * blink) < blink;
  if (shown != mCaretShown) {
    mCaretShown = shown;
    Invalidate();
  }
  TFrameControl::RefreshTick();
}

void TFrameEditText::ParentFontChanged(bool& propagate) {
  TFontParams font;
  GetFont(font);
  // Has to come first: the baseline and the height that ConstrainSize returns are both taken from
  // the store's new metrics.
  mStore->SetFont(font);
  Baseline = mStore->Metrics().Ascent;
  int32_t w = mWidth;
  int32_t h = mHeight;
  ConstrainSize(w, h);
  SetSize(w, h);
  ScrollCaretIntoView();
  TFrameControl::ParentFontChanged(propagate);
}

int32_t TFrameEditText::GetPreferredWidth() { return mStore->TextWidth() + 1; }

int32_t TFrameEditText::GetPreferredHeight(int32_t width) {
  (void)width;
  return std::max(mStore->Metrics().Height, 0);
}

// --- mouse ---------------------------------------------------------------------------------------

void TFrameEditText::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (!IsEnabled() || !IsVisible()) return;
  const uint8_t mods = mouse->Modifiers();
  switch (mouse->Kind) {
    case kMouseDown:
      if (!Focused()) {
        if (mouse->Button == kButtonLeft && (mods & (kShift | kCtrl)) == 0) {
          const int32_t p = CharIndexAt(mouse->LocalPt.X);
          SetSelection(p, p);
          // While set, moving with the button held does not extend the selection. Releasing a
          // button clears it.
          mDragSuppressed = !mouse->Captured;
        }
        SetFocus();
      } else if (mouse->Button == kButtonLeft) {
        MoveCaret(mods, CharIndexAt(mouse->LocalPt.X));
      }
      break;
    case kMouseMove:
      // Dragging acts like a Shift move, so the anchor stays where the press put it.
      if (mouse->Captured && mouse->CaptureHitCode == 1 && !mDragSuppressed)
        MoveCaret(kShift, CharIndexAt(mouse->LocalPt.X));
      break;
    case kMouseUp:
      mDragSuppressed = false;
      if (mouse->Button == kButtonRight) ShowContextMenu(mouse);
      break;
    case kMouseDouble:
      if (mouse->Button == kButtonLeft) SelectWordAt(mouse->LocalPt.X);
      break;
    default:
      break;
  }
}

void TFrameEditText::SelectWordAt(int32_t x) {
  const std::u16string& text = mStore->Text();
  const int32_t length = mStore->Length();
  if (length == 0) return;
  // The character under the point: after the nearest caret stop when the point lies right of it.
  const int32_t stop = std::clamp(CharIndexAt(x), 0, length);
  const int32_t stopX = mStore->CaretX(stop + 1) + TextOffset() - mScroll;
  // CharIndexAt gives the nearest stop, which may lie behind the character that was hit. With
  // characters 10 wide, x = 38 gives stop 4 at 40, so the character at 3 is taken; x = 33 gives
  // stop 3 at 30, and again the one at 3.
  const int32_t under = x >= stopX && stop < length ? stop : PrevClusterStop(text, stop);
  // The word that holds it, never the one before (a separator starts the selection itself); the
  // selection ends where Ctrl+Right goes from there.
  const int32_t start = IsWordDelimiter(text[static_cast<size_t>(under)]) ? under : PrevWordStart(text, under + 1);
  // Collapses the selection at the start first, so the Shift move that follows keeps its anchor
  // there.
  SelectRange(start, 0);
  MoveCaret(kShift, NextWordStart(text, start + 1) - 1);
}

// NextWordStart works with positions one higher than caret positions, hence the + 1 going in and
// the - 1 coming out. PrevWordStart takes and gives caret positions as they are.
int32_t TFrameEditText::NextWordCaret() { return NextWordStart(mStore->Text(), mCaret + 1) - 1; }

int32_t TFrameEditText::PrevWordCaret() { return PrevWordStart(mStore->Text(), mCaret); }

// --- keys ----------------------------------------------------------------------------------------

void TFrameEditText::RemoveRange(int32_t caret, int32_t anchor) {
  if (mReadOnly) return;
  // The order of the two tells the undo object which key it was: Backspace passes a caret after
  // the anchor and can merge, Delete passes it before and does not. SetCaretRange sends no Change,
  // so only the removal itself is announced. At the edge of the text both are equal and nothing
  // happens.
  SetCaretRange(caret, anchor);
  if (HasSelection()) ReplaceSelection(std::u16string());
}

void TFrameEditText::KeyEvent(TKeyboardData* key) {
  TFrameControl::KeyEvent(key);
  if (key->Handled) return;
  // Comes before the ordinary keys, because with NumLock off the keypad gives codes such as
  // VK_LEFT that would otherwise reach HandleKeyDown.
  if (HandleAltCode(key)) return;
  if (key->Kind == kKeyRecordDown) {
    if (HandleKeyDown(key)) key->Handled = true;
  } else if (key->Kind == kKeyRecordChar) {
    if (HandleChar(key)) key->Handled = true;
  }
}

bool TFrameEditText::HandleAltCode(TKeyboardData* key) {
  const uint8_t mods = key->Modifiers & 0x0F;
  if (key->Kind == kKeyRecordDown && mods == kAlt) {
    if (key->Key == p::VK_MENU) {
      // States: 1 Alt is down, 2 digits with a leading zero, 3 digits without one, 4 spoiled by
      // another key, 5 finished. Alt with 0, 2, 3, 3 enters state 2, counts 0, 2, 23, 233, and
      // types U+00E9 when Alt goes up.
      mAltState = 1;
      return true;
    }
    // The arrow and navigation blocks give the keypad's virtual keys too, but no digits.
    const int32_t digit = key->Extended ? -1 : KeypadDigit(key->Key);
    if (digit >= 0 && mAltState >= 1 && mAltState <= 3) {
      if (mAltState == 1) {
        mAltState = digit == 0 ? 2 : 3;
        mAltValue = 0;
      }
      mAltValue = std::min(mAltValue * 10 + digit, kAltCodeCeiling);
      key->Handled = true;
      return true;
    }
    // Any other key pressed with Alt makes it a normal shortcut, and later digits no longer count
    // until Alt is pressed anew.
    if (mAltState >= 1 && mAltState <= 3) mAltState = 4;
    return false;
  }
  if (key->Kind == kKeyRecordUp && key->Key == p::VK_MENU) {
    if (mAltState == 2 || mAltState == 3) {
      const std::u16string text = AltCodeToText(mAltValue, mAltState == 2);
      mAltState = 5;
      // The key is taken even when the code gives no character or the edit is read-only.
      if (!text.empty() && text[0] > 31 && !mReadOnly) ReplaceSelection(text);
      key->Handled = true;
      return true;
    }
    mAltState = 5;
  }
  return false;
}

bool TFrameEditText::HandleKeyDown(TKeyboardData* key) {
  // The answer tells KeyEvent whether to mark the key handled; false leaves it to others.
  const uint8_t mods = key->Modifiers & (kShift | kAlt | kCtrl);
  if (mods & kAlt) return false;
  const bool ctrl = (mods & kCtrl) != 0;
  const bool shift = (mods & kShift) != 0;
  const uint16_t k = key->Key;
  if (ctrl && !shift && k == 'A') {
    SelectAll();
    return true;
  }
  // With nothing to undo, or when read-only, the key stays unhandled.
  if (ctrl && !shift && k == 'Z') return !mReadOnly && Undo(false);
  if (ctrl && ((shift && k == 'Z') || (!shift && k == 'Y'))) return !mReadOnly && Undo(true);
  if ((ctrl && !shift && k == 'C') || (ctrl && !shift && k == p::VK_INSERT)) {
    if (!Clipbrd()) return false;
    if (HasSelection()) CopyToClipboard();
    return true;
  }
  if (ctrl && !shift && k == 'X') {
    if (!Clipbrd()) return false;
    CutToClipboard();
    return true;
  }
  if ((ctrl && !shift && k == 'V') || (shift && !ctrl && k == p::VK_INSERT)) return PasteFromClipboard();
  switch (k) {
    case p::VK_LEFT:
      MoveCaret(mods, ctrl ? PrevWordCaret() : PrevClusterStop(mStore->Text(), mCaret));
      return true;
    case p::VK_RIGHT:
      MoveCaret(mods, ctrl ? NextWordCaret() : NextClusterStop(mStore->Text(), mCaret));
      return true;
    case p::VK_HOME:
      MoveCaret(mods, 0);
      return true;
    case p::VK_END:
      MoveCaret(mods, mStore->Length());
      return true;
    case p::VK_BACK:
    case p::VK_DELETE:
      break;
    default:
      return false;
  }
  // Ctrl+Shift with either key is taken but does nothing. Without Ctrl a selection is removed
  // first; with none, Shift+Delete removes backwards like Backspace. With Ctrl the range runs to
  // the word stop, a selection goes only with Delete, and Ctrl+Backspace leaves it as it is.
  if (mReadOnly || (ctrl && shift)) return true;
  const bool back = k == p::VK_BACK;
  if (!ctrl) {
    if (HasSelection()) ReplaceSelection(std::u16string());
    else if (back || shift) RemoveRange(mCaret, PrevClusterStop(mStore->Text(), mCaret));
    else RemoveRange(mCaret, NextClusterStop(mStore->Text(), mCaret));
  } else if (!HasSelection()) {
    if (back) RemoveRange(mCaret, PrevWordCaret());
    else RemoveRange(mCaret, NextWordCaret());
  } else if (!back) {
    ReplaceSelection(std::u16string());
  }
  return true;
}

bool TFrameEditText::HandleChar(TKeyboardData* key) {
  const uint8_t mods = key->Modifiers & (kShift | kAlt | kCtrl);
  const char16_t c = key->Key;
  if (mods == kAlt) {
    // Alt+Backspace undoes. Other characters typed with Alt are swallowed, so they do not end up
    // in the text.
    if (c == 8 && !mReadOnly) Undo(false);
    return true;
  }
  if ((mods & kCtrl) && c == 8) {
    if (!mReadOnly && !HasSelection()) RemoveRange(mCaret, PrevClusterStop(mStore->Text(), mCaret));
    return true;
  }
  // Control characters are not text. The one that follows a plain Backspace arrives here after
  // HandleKeyDown has already removed the character.
  if (c < 32) return false;
  if (mReadOnly) return true;
  // A character above U+FFFF comes as two records: the first half waits for the second, and a half
  // without its partner types nothing.
  const char16_t high = std::exchange(mPendingHigh, u'\0');
  if (IsHighSurrogate(c)) {
    mPendingHigh = c;
    return true;
  }
  if (IsLowSurrogate(c)) {
    // Both halves go in with one replacement, so the caret and the undo steps never fall between
    // them: 0xD83D waits, and 0xDE00 completes U+1F600.
    if (high) ReplaceSelection(std::u16string{high, c});
    return true;
  }
  ReplaceSelection(std::u16string(1, c));
  return true;
}

// --- Alt codes -----------------------------------------------------------------------------------

int32_t KeypadDigit(uint16_t key) {
  switch (key) {
    case p::VK_INSERT: return 0;
    case p::VK_END: return 1;
    case p::VK_DOWN: return 2;
    case p::VK_NEXT: return 3;
    case p::VK_LEFT: return 4;
    case p::VK_CLEAR: return 5;
    case p::VK_RIGHT: return 6;
    case p::VK_HOME: return 7;
    case p::VK_UP: return 8;
    case p::VK_PRIOR: return 9;
    default:
      // The keypad digit codes are consecutive, so the difference is the digit.
      if (key >= p::VK_NUMPAD0 && key <= p::VK_NUMPAD9) return key - p::VK_NUMPAD0;
      return -1;
  }
}

std::u16string AltCodeToText(int32_t code, bool leadingZero) {
  static const char16_t kPictures[31] = {
      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
      0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC,
      0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  if (leadingZero) {
    // Surrogate halves are no characters of their own.
    if (code <= 31 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::u16string();
    // The limit of 0xFFFF above makes the code fit a single UTF-16 unit.
    return std::u16string(1, static_cast<char16_t>(code));
  }
  // The table starts at code 1, so code 3 takes entry 2, which is 0x2665.
  if (code >= 1 && code <= 31) return std::u16string(1, kPictures[code - 1]);
  if (code == 32) return u" ";
  if (code >= 33 && code <= 255) {
    const uint8_t byte = static_cast<uint8_t>(code);
    // The result depends on the OEM code page of the system, so the same code can give different
    // characters on different machines.
    return CodePageToWide(&byte, 0, 0, 1, CP_OEMCP);
  }
  return std::u16string();
}

// --- context menu --------------------------------------------------------------------------------

TMenuDesc* EditContextMenu() {
  // Callers get the shared object itself and must not change or free it; ShowContextMenu works on
  // a copy.
  if (!gEditMenu) {
    gEditMenu = New<TMenuDesc>(u"EditContextMenu");
    gEditMenu->AddCommand(u"Undo", kEditCmdUndo, true)
        ->AddCommand(u"Redo", kEditCmdRedo, true)
        ->AddSeparator()
        ->AddCommand(u"Cut", kEditCmdCut, true)
        ->AddCommand(u"Copy", kEditCmdCopy, true)
        ->AddCommand(u"Paste", kEditCmdPaste, true)
        ->AddCommand(u"Delete", kEditCmdDelete, true)
        ->AddSeparator()
        ->AddCommand(u"Select All", kEditCmdSelectAll, true);
  }
  return gEditMenu;
}

// The pointer is cleared as well, so a later EditContextMenu call would build a new menu instead
// of returning a freed one.
void FreeEditContextMenu() { FreeAndNil(gEditMenu); }

}  // namespace slm
