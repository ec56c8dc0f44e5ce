/*
 * Gives edits and buttons a drop-down list. An attach function creates a helper, binds the control
 * and its text control with callbacks that read and write the text, and tags the helper to the
 * control. A click or Alt+Down leads to OpenPopup, which sets Active, fills the popup's rows from
 * Items and starts listening to the text control, the cover and the list. Keys and typed
 * characters then move the highlight through FocusRow, and HandOut passes texts back to the
 * control. PopupClosed undoes the listening, clears Active and reports a choice or a cancel. While
 * no list is open, the wheel and plain navigation keys change the text directly through Step.
 */
#include "toolkit/popups/kvPopupHelpers.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFrameGradientPanels.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

namespace {
constexpr uint8_t kComboAltBit = 4;
constexpr uint16_t kComboKeyDown = 40;
constexpr uint16_t kComboKeyUp = 38;
constexpr uint16_t kComboKeyPageUp = 33;
constexpr uint16_t kComboKeyPageDown = 34;
constexpr uint16_t kComboKeyEnd = 35;
constexpr uint16_t kComboKeyHome = 36;
constexpr uint16_t kComboKeyEnter = 13;
constexpr uint16_t kComboKeyEsc = 27;
// Typed characters within this time extend the search; later ones start it anew.
constexpr uint32_t kTypeAheadMs = 1000;
constexpr int32_t kArrowWidth = 7;
constexpr int32_t kArrowHeight = 4;
// Measured from the control's right edge to the icon's left edge, so an arrow 7 wide leaves 7 free
// on its right.
constexpr int32_t kIconRightInset = 14;

// Alt (exactly) + Down opens the list.
bool IsOpeningShortcut(const TKeyboardData* key) {
  // Modifier bits above the low four are ignored; a second bit among the low four, next to Alt,
  // makes the test fail.
  return key->Kind == kKeyRecordDown && key->Key == kComboKeyDown && (key->Modifiers & 0x0F) == kComboAltBit;
}

// The length test comes first so that no more characters are asked of the text than it has. After
// that the same number of leading characters of both strings is folded and compared: "BERLIN"
// begins with "ber", while "Be" does not.
bool BeginsWithFolded(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  return FoldCaseW(text, 0, static_cast<int>(prefix.size())) == FoldCaseW(prefix, 0, static_cast<int>(prefix.size()));
}

// Null for a control that is neither kind of button. The binding then has no text control:
// ButtonGetText answers an empty text and ButtonSetText does nothing.
TFrameCaption* CaptionOf(TFrameControl* control) {
  if (auto* button = dynamic_cast<TFrameButton*>(control)) return button->Caption();
  if (auto* speed = dynamic_cast<TFrameSpeedButton*>(control)) return speed->CaptionControl();
  return nullptr;
}

void ButtonGetText(TFrameControl* textControl, std::u16string& text) {
  auto* caption = dynamic_cast<TFrameCaption*>(textControl);
  text = caption ? caption->Text : std::u16string();
}

void ButtonSetText(TFrameControl*, TFrameControl* textControl, const std::u16string& text, bool) {
  if (auto* caption = dynamic_cast<TFrameCaption*>(textControl)) caption->SetCaption(text);
}

void ButtonSetPressed(TFrameControl* control, bool pressed) {
  if (auto* button = dynamic_cast<TFrameButton*>(control)) button->SetDown(pressed);
  else if (auto* speed = dynamic_cast<TFrameSpeedButton*>(control)) speed->SetDown(pressed);
}

void EditGetText(TFrameControl* textControl, std::u16string& text) {
  auto* edit = dynamic_cast<TFrameEditText*>(textControl);
  text = edit ? edit->GetText() : std::u16string();
}

// Typed completion: a text that extends the old one keeps the caret and selects the rest.
void EditSetText(TFrameControl*, TFrameControl* textControl, const std::u16string& text, bool apply) {
  auto* edit = dynamic_cast<TFrameEditText*>(textControl);
  if (!edit || !apply) return;
  // The old text and the caret must be read before SetText replaces them. With "Ber" typed, the
  // caret at 3 and "Berlin" handed in, the selection runs from 3 to 6, so further typing replaces
  // "lin". An empty old text, or one the new text does not begin with, gets no selection here.
  const std::u16string old = edit->GetText();
  const int32_t caret = edit->Caret();
  edit->SetText(text);
  if (!old.empty() && BeginsWithFolded(text, old)) {
    const int32_t keep = std::min(caret, static_cast<int32_t>(text.size()));
    edit->SetSelection(keep, static_cast<int32_t>(text.size()));
  }
}

TComboHelper* AttachToButtonLike(TFrameControl* owner, TFrameControl* control, bool addArrow) {
  // A control keeps the helper it already has. On such a second call the owner and addArrow are
  // ignored, so no second arrow is drawn and no second set of handlers is added.
  if (TComboHelper* helper = FindComboHelper(control)) return helper;
  if (addArrow) AddDropDownArrow(control);
  auto* helper = New<TComboHelper>(owner);
  helper->Bind(control, CaptionOf(control), &ButtonGetText, &ButtonSetText, &ButtonSetPressed, false);
  control->TagList()->Add(helper);
  return helper;
}
}  // namespace

// Read when a helper creates its popup, on first use. Changing it later does not reach a popup
// that already exists.
bool PopupShadowSetting = false;

std::unique_ptr<TComboData> NewComboData(TFrameControl* control, TFrameControl* textControl, TComboGetText getText,
                                         TComboSetText setText, TComboSetPressed setPressed) {
  auto data = std::make_unique<TComboData>();
  data->Control = control;
  data->TextControl = textControl;
  data->GetText = std::move(getText);
  data->SetText = std::move(setText);
  data->SetPressed = std::move(setPressed);
  return data;
}

// Answers the first match at or after start, and -1 when there is none; the search does not wrap
// round to the items before start. A negative start counts as 0, and one past the end finds
// nothing.
int32_t FindItemByPrefix(IStrings* strings, const std::u16string& text, int32_t start) {
  if (!strings) return -1;
  const int32_t count = strings->GetCount();
  for (int32_t i = std::max(start, 0); i < count; ++i)
    if (BeginsWithFolded(strings->GetString(i), text)) return i;
  return -1;
}

// --- popup helper --------------------------------------------------------------------------------

void TPopupHelper::Dispose() {
  // The controls outlive this loop, so the helper must come off their event lists before the
  // bindings that name them are dropped.
  for (auto& binding : Bindings) {
    binding->Control->Events()->DetachHandler(this);
    if (binding->TextControl) binding->TextControl->Events()->DetachHandler(this);
  }
  Bindings.clear();
  Active = nullptr;
  if (Popup) {
    TPopupMenu* popup = Popup;
    Popup = nullptr;
    // OnClose leads back into this helper, so it is cleared before the popup is freed; otherwise a
    // close during Free could run PopupClosed on a helper that is half taken down.
    popup->OnClose = nullptr;
    popup->Free();
  }
  TEventHandler::Dispose();
}

TComboData* TPopupHelper::FindBinding(TFrameControl* control) const {
  for (const auto& binding : Bindings)
    if (binding->Control == control) return binding.get();
  return nullptr;
}

TComboData* TPopupHelper::FindBindingOfText(TObject* textControl) const {
  for (const auto& binding : Bindings)
    if (binding->TextControl == textControl) return binding.get();
  return nullptr;
}

// Answers null for a null control or one bound before, and then adds no handlers. The key and
// change events of the text control are not requested here: OpenPopup adds those for the time the
// list is open.
TComboData* TPopupHelper::Bind(TFrameControl* control, TFrameControl* textControl, TComboGetText getText,
                               TComboSetText setText, TComboSetPressed setPressed, bool focusText) {
  if (!control || FindBinding(control)) return nullptr;
  Bindings.push_back(NewComboData(control, textControl, std::move(getText), std::move(setText), std::move(setPressed)));
  // Bindings holds pointers to separately allocated data, so this address stays good when the
  // vector grows. It ends with Unbind or Dispose.
  TComboData* binding = Bindings.back().get();
  binding->FocusText = focusText;
  // When one control serves as both, the mouse event is requested once below; a second request
  // here could make one wheel turn count twice.
  if (textControl && textControl != control) textControl->Events()->AddHandler(kCtlMouse, this);
  control->Events()->AddHandlers({kCtlClick, kCtlUnhandledKey, kCtlDestroying, kCtlMouse}, this);
  return binding;
}

// Frees the binding, so the caller's pointer is dead afterwards. A pointer that is not in Bindings
// is ignored.
void TPopupHelper::Unbind(TComboData* binding) {
  auto it = std::find_if(Bindings.begin(), Bindings.end(), [&](const auto& b) { return b.get() == binding; });
  if (it == Bindings.end()) return;
  binding->Control->Events()->DetachHandler(this);
  if (binding->TextControl) binding->TextControl->Events()->DetachHandler(this);
  Bindings.erase(it);
}

void TPopupHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  switch (code) {
    case kCtlDestroying: {
      TComboData* binding = nullptr;
      for (const auto& b : Bindings)
        if (b->Control == sender) binding = b.get();
      if (!binding) return;
      // The list of a control that is going closes as cancelled. Active is cleared before the
      // close is requested, so nothing that runs during the close takes the control for one with
      // an open list. The binding itself goes last.
      if (Active == binding->Control) {
        Active = nullptr;
        if (Popup) {
          Popup->Cancelled = true;
          Popup->RequestClose();
        }
      }
      Unbind(binding);
      return;
    }
    case kCtlChange:
      if (TComboData* b = FindBindingOfText(sender); b && Active && b->Control == Active) TextChanged(b);
      return;
    case kCtlMouse: {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Kind != kMouseWheel) return;
      TComboData* b = nullptr;
      for (const auto& item : Bindings)
        if (item->Control == sender || item->TextControl == sender) b = item.get();
      // One wheel event moves one item, however many steps it carries: 3 gives 1 and -3 gives -1.
      if (b) Step(b->Control, mouse->WheelSteps >= 1 ? 1 : -1);
      return;
    }
    case kCtlClick:
      for (const auto& b : Bindings)
        if (b->Control == sender) {
          // MayOpen is asked for clicks alone; Alt+Down goes to OpenPopup without it. The return
          // that follows also matters, since opening runs callbacks and the loop must not go on
          // over Bindings after them.
          if (!b->MayOpen || b->MayOpen(b->Control)) OpenPopup(b.get());
          return;
        }
      return;
    case kCtlKey:
      if (TComboData* b = FindBindingOfText(sender); b && Active && b->Control == Active)
        PopupKey(static_cast<TKeyboardData*>(param));
      return;
    case kCtlUnhandledKey:
      if (auto* control = dynamic_cast<TFrameControl*>(sender)) UnhandledKey(control, static_cast<TKeyboardData*>(param));
      return;
    default: return;
  }
}

void TPopupHelper::UnhandledKey(TFrameControl* control, TKeyboardData* key) {
  if (key->Handled) return;
  if (IsOpeningShortcut(key)) {
    if (TComboData* binding = FindBinding(control)) {
      OpenPopup(binding);
      key->Handled = true;
      return;
    }
  }
  // With no list open the key stays unhandled, which lets TComboHelper::UnhandledKey use it for
  // stepping.
  if (!Active) return;
  if (key->Kind == kKeyRecordChar) CharTyped(control, key);
  // While a list is open, keys that IsPopupCloseKeyHook does not pick out are marked handled, so
  // they cannot also step the text behind the list.
  if (!IsPopupCloseKeyHook(key, true)) key->Handled = true;
}

// --- combo helper --------------------------------------------------------------------------------

TComboHelper::TComboHelper(TFrameControl* owner) {
  OwnerControl = owner;
  Items = New<TStringList>();
  Items->SetIgnoreCase(true);
}

void TComboHelper::Dispose() {
  // The popup frees its cover, so the handler has to come off before the base Dispose frees the
  // popup.
  if (mCover) mCover->Events()->DetachHandler(this);
  mCover = nullptr;
  TPopupHelper::Dispose();
  if (Items) {
    Items->ClearObjects(OwnsObjects);
    Items->Free();
    Items = nullptr;
  }
}

// Appends to Items. A negative count takes the whole vector and a larger one is cut to its size:
// count 5 with three texts adds three. Rows already built change only when FillPopupMenu runs with
// refill.
void TComboHelper::AddItems(const std::vector<std::u16string>& texts, int32_t count) {
  const int32_t n = count < 0 ? static_cast<int32_t>(texts.size()) : std::min(count, static_cast<int32_t>(texts.size()));
  for (int32_t i = 0; i < n; ++i) Items->Add(texts[static_cast<size_t>(i)]);
}

// Callers pass row indices of the popup list, so rows and Items have to run one to one, separators
// included. An index out of range gives an empty text.
void TComboHelper::GetItemText(int32_t index, std::u16string& text) {
  text = index >= 0 && index < Items->GetCount() ? Items->GetString(index) : std::u16string();
}

TPopupMenu* TComboHelper::PopupMenu() {
  if (!Popup) {
    Popup = New<TPopupMenu>(OwnerControl, PopupShadowSetting);
    Popup->OnClose = [this](TObject* sender) { PopupClosed(sender); };
    // Done once, as the popup is created, because the popup is kept and reused: a limit of 300
    // becomes 200. Repeating it at each opening would shrink the list further and further.
    Popup->MaxHeight = Popup->MaxHeight / 3 * 2;
    TControlStyles* styles = OwnerControl->GetStyles();
    const TArgbColor window = styles ? styles->WindowColor : GlobalDefaultStyles()->WindowColor;
    // Both stops have the same colour, which turns the gradient into a plain fill in the window
    // colour.
    const TGradientStop flat[] = {{0.0f, window}, {1.0f, window}};
    if (Popup->Background()) Popup->Background()->SetGradient(flat, 1);
  }
  return Popup;
}

TPopupMenu* TComboHelper::FillPopupMenu(bool refill) {
  TPopupMenu* popup = PopupMenu();
  TFrameList* list = popup->List();
  if (!refill || !list) return popup;
  list->BeginUpdate();
  list->Clear();
  for (int32_t i = 0; i < Items->GetCount(); ++i) {
    const std::u16string text = Items->GetString(i);
    if (OnCreateItem) {
      // These rows do not come from the popup's AddItem, so their click is connected to the popup
      // here; without it a click would not reach the popup as a choice. The callback also receives
      // the "-" texts, since it is tested before the separator case.
      if (TFrameListItem* row = OnCreateItem(list, list->Count(), text)) row->Events()->AddHandler(kCtlClick, popup);
    } else if (text == u"-") {
      popup->AddSeparator();
    } else {
      popup->AddItem(text);
    }
  }
  list->EndUpdate();
  return popup;
}

TFrameList* TComboHelper::PopupList() {
  TPopupMenu* popup = PopupMenu();
  if (popup->List() && popup->List()->Count() == 0) FillPopupMenu(true);
  return popup->List();
}

void TComboHelper::HandOut(TComboData* binding, const std::u16string& text, bool final) {
  if (!binding) return;
  // Our own change must not read as the user typing.
  const bool watching = binding->TextControl && binding->Control == Active;
  if (watching) binding->TextControl->Events()->RemoveHandler(kCtlChange, this);
  // OnSelect replaces the binding's SetText: when it is set, the control's text changes only if
  // that handler changes it.
  if (OnSelect) OnSelect(this, binding->TextControl, final, text);
  else if (binding->SetText) binding->SetText(binding->Control, binding->TextControl, text, true);
  // The callback may have closed the list in the meantime. The handler comes back only while this
  // control is still Active; otherwise it would stay on after PopupClosed had removed it.
  if (watching && Active == binding->Control) binding->TextControl->Events()->AddHandler(kCtlChange, this);
}

void TComboHelper::FocusRow(int32_t index, bool tracking) {
  TFrameList* list = Popup ? Popup->List() : nullptr;
  if (!list) return;
  TFrameListItem* row = list->GetItem(index);
  if (!row) return;
  // Set before SetFocus, because the focus change is reported to HandleEvent, which hands out the
  // row's text only while Tracking is on. With false the highlight moves and the control's text
  // stays.
  Tracking = tracking;
  row->SetFocus();
  if (Popup->ListBox()) Popup->ListBox()->ScrollFocusedIntoView();
}

// Lets a search stay on the current row while it still fits. With "Bern" above "Berlin" and the
// highlight on "Berlin", typing "Ber" does not jump back to "Bern".
bool TComboHelper::FocusedRowBeginsWith(const std::u16string& text) {
  TFrameList* list = Popup ? Popup->List() : nullptr;
  TFrameListItem* row = list ? list->FocusedItem() : nullptr;
  if (!row) return false;
  std::u16string item;
  GetItemText(row->Index, item);
  return BeginsWithFolded(item, text);
}

void TComboHelper::Step(TFrameControl* control, int32_t delta) {
  TComboData* binding = FindBinding(control);
  if (!binding || !control->Focused() || Items->GetCount() == 0) return;
  std::u16string text;
  if (binding->GetText) binding->GetText(binding->TextControl, text);
  // An empty text or one without a match counts as -1, so a step of 1 lands on item 0, given a
  // StartIndex of 0.
  const int32_t found = text.empty() ? -1 : FindItemByPrefix(Items, text, StartIndex);
  const int32_t last = Items->GetCount() - 1;
  const int32_t first = std::min(StartIndex, last);
  const int32_t target = std::clamp(found + delta, first, last);
  // A separator is never handed out: go on past it, or back when nothing lies beyond.
  const int32_t direction = delta < 0 ? -1 : 1;
  std::u16string item;
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t towards = pass == 0 ? direction : -direction;
    // Both passes start at target. With the items A, "-", B and the text A, a step of 1 targets
    // the separator and goes on to B. With A, B, "-" and the text B, the first pass runs off the
    // end and the second comes back to B. If there are only separators, nothing is handed out.
    for (int32_t index = target; index >= first && index <= last; index += towards) {
      GetItemText(index, item);
      if (item != u"-") {
        HandOut(binding, item, false);
        return;
      }
    }
  }
}

void TComboHelper::UnhandledKey(TFrameControl* control, TKeyboardData* key) {
  TPopupHelper::UnhandledKey(control, key);
  // The base class goes first: it opens the list on Alt+Down and takes the keys of an open one.
  // What is left must be a key press with the low four modifier bits clear.
  if (key->Handled || key->Kind != kKeyRecordDown || (key->Modifiers & 0x0F) != 0 || !FindBinding(control)) return;
  const int32_t count = Items->GetCount();
  int32_t delta = 0;
  switch (key->Key) {
    case kComboKeyPageUp: delta = -4; break;
    case kComboKeyPageDown: delta = 4; break;
    // Step clamps the target, so the item count is far enough from anywhere. With 5 items and item
    // 2 current, End aims at 7 and gets 4, Home aims at -3 and gets 0; with no match, End gives -1
    // + 5 = 4.
    case kComboKeyEnd: delta = count; break;
    case kComboKeyHome: delta = -count; break;
    case kComboKeyUp: delta = -1; break;
    case kComboKeyDown: delta = 1; break;
    default: return;
  }
  key->Handled = true;
  Step(control, delta);
}

void TComboHelper::OpenPopup(TComboData* binding) {
  // Opening again while a list is open closes it, so the same click or shortcut works as a toggle.
  if (Active) {
    if (Popup) Popup->RequestClose();
    return;
  }
  TFrameControl* control = binding->Control;
  Active = control;
  // Runs before the rows are built, so a handler can still change Items for this opening.
  if (OnBeforePopup) OnBeforePopup(control, 0);
  TPopupMenu* popup = FillPopupMenu(Refill);
  popup->UpdateSize(control->Width());
  Tracking = false;
  SearchText.clear();
  if (binding->GetText) {
    // Kept until the list closes: PopupClosed hands this text back when the popup was cancelled.
    binding->GetText(binding->TextControl, binding->OpeningText);
    const int32_t index = FindItemByPrefix(Items, binding->OpeningText, 0);
    if (index >= 0) FocusRow(index, false);
  } else {
    binding->OpeningText.clear();
  }
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  const TRect anchor{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
  if (binding->TextControl) binding->TextControl->Events()->AddHandlers({kCtlKey, kCtlChange}, this);
  // Recorded before the focus moves below, so that PopupClosed can return it. It stays null when
  // neither control had the focus, and then closing moves no focus back.
  Refocus = nullptr;
  if (binding->TextControl && binding->TextControl->Focused()) Refocus = binding->TextControl;
  else if (control->Focused()) Refocus = control;
  if (binding->FocusText && binding->TextControl) binding->TextControl->SetFocus();
  if (binding->SetPressed) binding->SetPressed(control, true);
  popup->RightAlign = RightAlign;
  popup->Above = Above;
  // The popup is reused. A row chosen last time would otherwise still count in PopupClosed when
  // this list closes without a choice.
  popup->ClearChosen();
  popup->PopupAt(anchor);
  if (binding->FocusText) control->SetFocus();
  // Keys the cover takes while the control itself has no focus: the list moves, the text follows.
  mCover = popup->Cover();
  // The popup frees its cover when it closes, before it tells us.
  if (mCover) mCover->Events()->AddHandlers({kCtlKey, kCtlDestroying}, this);
  TFrameList* list = popup->List();
  if (!list) return;
  // The list reports a moved highlight as a focus change (and relayouts as changes).
  list->Events()->AddHandlers({kCtlChange, kCtlFocusedChildChanged}, this);
  list->SetFocus();
  if (TFrameListItem* first = list->GetItem(0)) {
    const int32_t row = first->Height();
    const int32_t box = popup->ListBox()->Height();
    // A page is the visible height less one row, so one row stays in view. With rows of 20, a box
    // of 100 pages by 80; a box of 30 would leave only 10, so two rows, 40, are used instead.
    const int32_t page = box - row < row ? 2 * row : box - row;
    popup->ListBox()->SetVertSteps(TPoint{row, page});
  }
}

void TComboHelper::PopupKey(TKeyboardData* key) {
  if (!Active || !Popup) return;
  const bool edit = dynamic_cast<TFrameEdit*>(Active) != nullptr;
  const uint16_t k = key->Key;
  // Home and End stay with an edit, where they move the caret. Enter counts both as a key press
  // and as a character, so neither record reaches the control behind the list.
  const bool navigation = (key->Kind == kKeyRecordDown &&
                           (k == kComboKeyPageUp || k == kComboKeyPageDown || k == kComboKeyUp || k == kComboKeyDown ||
                            (!edit && (k == kComboKeyEnd || k == kComboKeyHome)))) ||
                          (k == kComboKeyEnter && (key->Kind == kKeyRecordDown || key->Kind == kKeyRecordChar));
  if (navigation && (key->Modifiers & 0x0F) == 0) {
    Tracking = true;
    // The popup's own form handles the key and moves the highlight. Tracking was turned on just
    // before, so HandleEvent passes the new row's text to the control.
    if (TRootControl* root = Popup->FrameForm() ? Popup->FrameForm()->RootControl() : nullptr) root->DispatchKey(key);
    key->Handled = true;
    if (!Active) return;  // Enter chose a row and closed the list
  }
  if (key->Kind == kKeyRecordDown && (k == kComboKeyEsc || IsOpeningShortcut(key))) {
    // Esc marks the popup as cancelled, which brings the opening text back. Alt+Down closes
    // without that mark, so a text already handed out by moving the highlight stays.
    if (k == kComboKeyEsc) Popup->Cancelled = true;
    Popup->RequestClose();
    key->Handled = true;
  }
  // Covers the other records of Esc as well, such as its character, so they do not travel on.
  if (k == kComboKeyEsc) key->Handled = true;
}

void TComboHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying && mCover && sender == mCover) {
    mCover = nullptr;
    return;
  }
  if (code == kCtlKey && mCover && sender == mCover) {
    auto* key = static_cast<TKeyboardData*>(param);
    // Characters from the space upwards feed the search. Control characters are left to the popup,
    // and a key press merely turns Tracking on so that the move it causes is handed out.
    if (key->Kind == kKeyRecordChar && key->Key >= 32) {
      CharTyped(Active, key);
      key->Handled = true;
    } else if (key->Kind == kKeyRecordDown) {
      Tracking = true;
    }
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  TPopupHelper::HandleEvent(sender, code, param);
  // Without Tracking, a relayout or a highlight set to match the control's text would be written
  // back as if the user had picked it.
  if ((code == kCtlChange || code == kCtlFocusedChildChanged) && Active && Popup && sender == Popup->List() &&
      Tracking) {
    if (TFrameListItem* row = Popup->List()->FocusedItem()) {
      std::u16string text;
      GetItemText(row->Index, text);
      HandOut(ActiveBinding(), text, false);
    }
  }
}

void TComboHelper::TextChanged(TComboData* binding) {
  if (!Active || !binding->GetText) return;
  std::u16string text;
  binding->GetText(binding->TextControl, text);
  if (FocusedRowBeginsWith(text)) return;
  const int32_t index = FindItemByPrefix(Items, text, StartIndex);
  // Tracking is off here because the text comes from the user's typing; handing the row's text
  // back would overwrite it in mid-word.
  if (index >= 0) FocusRow(index, false);
}

void TComboHelper::CharTyped(TFrameControl*, TKeyboardData* key) {
  if (!Active) return;
  const uint32_t now = GetTickMs();
  // "B" followed 400 ms later by "e" searches for "Be"; an "r" 1100 ms after that starts over with
  // "r". A pause of exactly 1000 ms still extends. Without a match the highlight stays and the
  // character is kept, so the next one extends the same text.
  if (now - LastCharTime > kTypeAheadMs) SearchText.clear();
  LastCharTime = now;
  SearchText.push_back(static_cast<char16_t>(key->Key));
  if (FocusedRowBeginsWith(SearchText)) return;
  const int32_t index = FindItemByPrefix(Items, SearchText, StartIndex);
  if (index >= 0) FocusRow(index, true);
}

void TComboHelper::PopupClosed(TObject*) {
  if (TFrameControl* refocus = Refocus) {
    refocus->SetFocus();
    refocus->SetFocusedChild(nullptr);
  }
  if (Popup && Popup->List()) Popup->List()->Events()->DetachHandler(this);
  if (mCover) mCover->Events()->DetachHandler(this);
  mCover = nullptr;
  TComboData* binding = ActiveBinding();
  // Cleared after the binding was fetched and before any text goes out. HandOut therefore leaves
  // the change handler off, and a callback that asks finds the list closed.
  Active = nullptr;
  Refocus = nullptr;
  if (!binding) return;
  if (binding->SetPressed) binding->SetPressed(binding->Control, false);
  if (binding->TextControl) {
    // Removed by code, not with DetachHandler, because the mouse handler from Bind has to stay for
    // the wheel.
    binding->TextControl->Events()->RemoveHandler(kCtlKey, this);
    binding->TextControl->Events()->RemoveHandler(kCtlChange, this);
  }
  if (Popup && Popup->Cancelled) {
    ChosenText = binding->OpeningText;
    // Moving the highlight may have changed the control's text already; this puts the opening text
    // back.
    HandOut(binding, ChosenText, true);
    ItemChosen(true, ChosenText);
  } else if (Popup && Popup->ChosenRow() && Popup->ChosenIndex() >= 0) {
    // Only a row taken by a click or Enter is a choice: a list closed by a click elsewhere or by
    // the lost focus hands out nothing, whatever it highlighted.
    GetItemText(Popup->ChosenIndex(), ChosenText);
    HandOut(binding, ChosenText, true);
    ItemChosen(false, ChosenText);
  }
}

// --- attaching -----------------------------------------------------------------------------------

TComboHelper* FindComboHelper(TFrameControl* control) { return control ? control->FindTag<TComboHelper>() : nullptr; }

TComboHelper* AttachComboToEdit(TFrameControl* owner, TFrameEdit* edit, bool addButton) {
  if (TComboHelper* helper = FindComboHelper(edit)) return helper;
  auto* helper = New<TComboHelper>(owner);
  if (addButton) edit->SetButtonCount(1);
  // The helper is new, so Bind cannot meet an earlier binding of this edit. No pressed callback is
  // given, and both places that use it test for that.
  TComboData* binding =
      helper->Bind(edit, edit->TextControl(), &EditGetText, &EditSetText, TComboSetPressed(), true);
  // Only the drop-down button opens the list; clicks into the text do not.
  binding->MayOpen = [](TFrameControl* control) {
    auto* e = dynamic_cast<TFrameEdit*>(control);
    return e && e->HoveredPart() == 1;
  };
  edit->TagList()->Add(helper);
  return helper;
}

TComboHelper* AttachComboToButton(TFrameControl* owner, TFrameButton* button, bool addArrow) {
  return AttachToButtonLike(owner, button, addArrow);
}

TComboHelper* AttachComboToSpeedButton(TFrameControl* owner, TFrameSpeedButton* button, bool addArrow) {
  return AttachToButtonLike(owner, button, addArrow);
}

// Compares whole texts, unlike the prefix searches above: "Be" does not find "Berlin". Of equal
// items the first is answered, and -1 stands for no helper, no binding or no match.
int32_t GetComboItemIndex(TComboHelper* helper, TFrameControl* control) {
  TComboData* binding = helper ? helper->FindBinding(control) : nullptr;
  if (!binding || !binding->GetText) return -1;
  std::u16string text;
  binding->GetText(binding->TextControl, text);
  for (int32_t i = 0; i < helper->Items->GetCount(); ++i)
    if (SameTextW(helper->Items->GetString(i), text)) return i;
  return -1;
}

// --- drop-down arrow -----------------------------------------------------------------------------

TIconAnchorHelper::TIconAnchorHelper(TFrameControl* control, TFrameControl* icon) : Control(control), Icon(icon) {
  control->Events()->AddHandler(kCtlAfterResize, this);
}

void TIconAnchorHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (code == kCtlAfterResize && sender == Control) Place();
}

void TIconAnchorHelper::Place() {
  // A control of 100 by 24 with an icon 4 high puts the icon at 86, 10.
  Icon->SetPosition(Control->Width() - kIconRightInset, (Control->Height() - Icon->Height()) / 2);
}

TFrameImage* AddDropDownArrow(TFrameControl* control) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(kArrowWidth, kArrowHeight, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, kArrowWidth, kArrowHeight}, 0);
  // Each line is one pixel shorter at both ends than the one above: 7, 5, 3 and 1 pixels, a
  // triangle pointing down. The bitmap is cleared first so that the corners stay transparent.
  for (int32_t y = 0; y < kArrowHeight; ++y) bitmap->FillRect(TRect{y, y, kArrowWidth - y, y + 1}, 0xFF000000);
  TImage* image = ImageFromBitmap(bitmap.Detach(), true, u"DropDownArrow");
  TFrameImage* icon = CreateFrameImage(control->CreateChildFrame());
  icon->SetImage(image, true, kImageSizeToImage, 255);
  auto* anchor = New<TIconAnchorHelper>(control, icon);
  icon->TagList()->Add(anchor);
  // The anchor otherwise reacts only to later resizes, so the first position is set here, after
  // the image has given the icon its size.
  anchor->Place();
  return icon;
}

}  // namespace slm
