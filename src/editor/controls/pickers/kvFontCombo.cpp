/*
 * Runs a drop-down of font names that shows each row with a sample in its own font. Opening
 * rebuilds the item texts: favourites first, an empty text as the divider, then the full list, and
 * each text becomes a row through CreateFontItem. Keys open the list while it is closed and feed a
 * type-ahead search while it is open. A choice moves the font to the front of one favourites list
 * shared by the combos of the process, and that list is read from and written to the options
 * store.
 */
#include "editor/controls/pickers/kvFontCombo.h"

#include <algorithm>

#include "document/options/kvOptionsStore.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

namespace {
// The font combo's own type-ahead pause (the toolkit's combos wait a second).
constexpr uint32_t kFontTypeAheadMs = 500;
constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36, kKeyUp = 38, kKeyDown = 40;
constexpr uint8_t kAltOrCtrl = 4 | 8;
constexpr double kRowHeight = 22, kRowMinWidth = 250, kSampleRoom = 88;

// The character a key types for the search, 0 for other keys: while the list is open the window
// system delivers presses but drops the characters of presses the popup takes.
char16_t SearchCharOfKey(uint16_t key) {
  // The codes of these keys equal their characters, so letters come back in upper case whether or
  // not Shift is held.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ') return static_cast<char16_t>(key);
  return 0;
}

struct TFavouritesHolder {
  TFontFavourites* List = New<TFontFavourites>();
  ~TFavouritesHolder() { List->Free(); }
};

double StylesScale() {
  TControlStyles* styles = GlobalDefaultStyles();
  return styles ? styles->ScaleX : 1.0;
}

// Cuts towards zero: a row height of 22 at a scale of 1.25 is 27.5 and becomes 27.
int32_t Truncated(double value) { return static_cast<int32_t>(value); }
}  // namespace

// --- favourites ----------------------------------------------------------------------------------

void TFontFavourites::Promote(const std::u16string& name) {
  // The old entry goes first, so a name promoted twice is not doubled: B, A becomes A, B. Nothing
  // is trimmed here, and the code that saves or shows the list stops at MaxCount.
  const int32_t at = IndexOf(name);
  if (at >= 0) Delete(at);
  Insert(0, name);
}

TFontFavourites* FontFavourites() {
  // Made at the first call and freed when the program's statics are destroyed. Callers borrow the
  // pointer and must not free it.
  static TFavouritesHolder holder;
  return holder.List;
}

std::u16string FavouritesToText(TFontFavourites* favourites) {
  std::u16string text;
  const int32_t count = std::min(favourites->GetCount(), favourites->MaxCount);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) text += u',';
    text += favourites->GetString(i);
  }
  return text;
}

void FavouritesFromText(TFontFavourites* favourites, const std::u16string& text) {
  favourites->Clear();
  size_t start = 0;
  // Empty parts are skipped, so "A,,B" gives two names. After the last part start lies one past
  // the size, which ends the loop, also for an empty text.
  while (start <= text.size()) {
    size_t end = text.find(u',', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) favourites->Add(text.substr(start, end - start));
    start = end + 1;
  }
}

void LoadFavouriteFonts(TOptionsStore* settings, TFontFavourites* favourites) {
  favourites->MaxCount = 5;
  FavouritesFromText(favourites, settings->GetString(kFavouriteFontsOption));
}

void SaveFavouriteFonts(TOptionsStore* settings, TFontFavourites* favourites) {
  settings->SetString(kFavouriteFontsOption, FavouritesToText(favourites));
}

// --- rows ----------------------------------------------------------------------------------------

TFontListItem::TFontListItem(TFrameList* list, int32_t index) : TFrameListItem(list, index) {}

void TFontListItem::Dispose() {
  ReleaseTexts();
  // The test captures the combo helper, so it is let go together with the row.
  IsVisibleTest = nullptr;
  TFrameListItem::Dispose();
}

void TFontListItem::ReleaseTexts() {
  ReleaseRef(mNameText);
  ReleaseRef(mSampleText);
}

void TFontListItem::SetFont(const std::u16string& name, int32_t rowHeight) {
  // The fitted font and both text elements belong to the old name and height, so all are made
  // afresh when next needed.
  mPreviewValid = false;
  ReleaseTexts();
  FontName = name;
  RowHeight = rowHeight;
  MarkSizesStale();
  Invalidate();
}

int32_t TFontListItem::GetPreferredWidth() {
  TMargins m;
  GetMargins(m);
  return MarginsHorz(m) + Truncated(kRowMinWidth * GetStyles()->ScaleX);
}

int32_t TFontListItem::GetPreferredHeight(int32_t) { return RowHeight; }

// Measures the font at the default size and scales it to fill the row. For a row of 22, a size of
// 12 that measures 16 high is multiplied by 1.375 to 16.5. If that then measures 24, (22 - 24) /
// 22 takes off another 0.09. The result is kept until SetFont.
const TFontParams& TFontListItem::GetPreviewFont() {
  if (mPreviewValid) return mPreview;
  mPreview = GetStyles()->DefaultFont;
  mPreview.Name = FontName;
  if (Frame()) {
    // At least 1, because the correction below divides by it.
    const int32_t row = std::max(RowHeight, 1);
    TTextFontMetrics metrics;
    Frame()->GetFontMetrics(mPreview, metrics);
    const double factor = metrics.Height < 1 ? 1.0 : static_cast<double>(row) / metrics.Height;
    mPreview.Size = static_cast<float>(mPreview.Size * factor);
    Frame()->GetFontMetrics(mPreview, metrics);
    // Heights do not scale exactly with the size: a font still too tall loses a little more.
    if (row < metrics.Height) mPreview.Size += static_cast<float>((row - metrics.Height) / static_cast<double>(row));
  }
  mPreviewValid = true;
  return mPreview;
}

void TFontListItem::Paint(TDrawSurface* surface) {
  TFrameListItem::Paint(surface);
  // Rows out of view stop before their text elements are made, so a long list does not need each
  // font at once.
  if (!Frame() || (IsVisibleTest && !IsVisibleTest(this))) return;
  TControlStyles* styles = GetStyles();
  TMargins m;
  GetMargins(m);
  const int32_t sampleRoom = Truncated(kSampleRoom * styles->ScaleX);
  // The row's state colours the texts as it colours the list's own captions (light on the
  // highlight); face and size stay the default font's and the preview's.
  TFontParams themed;
  GetFont(themed);
  // The colour is fixed when an element is created, so a changed row state means making both
  // again.
  if (themed.TextColor != mTextColour) ReleaseTexts();
  mTextColour = themed.TextColor;
  if (!mNameText) {
    TFontParams font = styles->DefaultFont;
    font.TextColor = mTextColour;
    mNameText = Frame()->CreateTextElement(font, 0, FontName);
  }
  if (!mSampleText) {
    // A copy, so that the row's colour does not get into the cached preview font.
    TFontParams font = GetPreviewFont();
    font.TextColor = mTextColour;
    mSampleText = Frame()->CreateTextElement(font, 0, kFontSampleText);
  }
  TTextFontMetrics metrics;
  if (mNameText) {
    mNameText->GetFontMetrics(metrics);
    // The name is cut off where the sample's room begins, so a long one cannot run into the
    // sample.
    const TRect clip{m.Left, 0, mWidth - m.Right - sampleRoom, mHeight};
    surface->DrawTextElement(mNameText, TPoint{m.Left, (mHeight - metrics.Height) / 2}, clip);
  }
  if (mSampleText) {
    mSampleText->GetFontMetrics(metrics);
    // The sample ends at the right margin. With a room of 88, one 60 wide starts 60 before the
    // margin, and one 120 wide starts 88 before it and is clipped on the right.
    const int32_t x = mWidth - m.Right - std::min(sampleRoom, mSampleText->GetTextWidth());
    const TRect clip{m.Left, m.Top, mWidth - m.Right, mHeight - m.Bottom};
    surface->DrawTextElement(mSampleText, TPoint{x, (mHeight - metrics.Height) / 2}, clip);
  }
  if (BottomLine)
    surface->FillRect(TRect{m.Left - 1, mHeight - 1, mWidth - m.Right + 1, mHeight}, styles->WindowFrameColor);
}

// --- type-ahead ----------------------------------------------------------------------------------

void TFontSearchHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  // Lets go of a control that is being destroyed, so that a later Detach does not reach through a
  // dead pointer.
  if (code == kCtlDestroying && sender == Control) Detach();
}

void TFontSearchHelper::Attach(TFrameControl* control) {
  // The former control is released first, so the helper listens to one control at a time.
  Detach();
  Control = control;
  if (Control) Control->Events()->AddHandler(kCtlDestroying, this);
}

void TFontSearchHelper::Detach() {
  if (Control) Control->Events()->DetachHandler(this);
  Control = nullptr;
}

bool TFontSearchHelper::KeyTyped(char16_t c) {
  TFrameList* list = Combo->Popup ? Combo->Popup->List() : nullptr;
  // Enter is the toolkit's: it takes the focused row as the choice.
  if (!Combo->IsOpen() || !list || c == kKeyEnter) return false;
  int32_t start = list->FocusedIndex();
  const uint32_t now = GetTickMs();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF9C to 100 is 200
  // ms.
  if (!HadKey || now - LastKeyTime > kFontTypeAheadMs) {
    Typed.clear();
    // A new search starts behind the focused row, so the same letter typed slowly steps through
    // its matches. A quick second letter starts at the focused row itself, which may stay if it
    // still fits the longer text.
    ++start;
  }
  HadKey = true;
  LastKeyTime = now;
  // A control character counts for the pause but adds nothing to the search text.
  if (c > 0x1F) Typed.push_back(c);
  auto findFrom = [&](int32_t from) {
    for (int32_t i = std::max(from, 0); i < list->Count(); ++i) {
      auto* row = dynamic_cast<TFontListItem*>(list->GetItem(i));
      // Asking from i and requiring i as the answer tests just this row. It needs the list and
      // Items to have equal indexes. The divider is no font row and is passed over.
      if (row && row->IsVisible() && FindItemByPrefix(Combo->Items, Typed, i) == i) return i;
    }
    return -1;
  };
  int32_t found = findFrom(start);
  // Nothing found below, so the search wraps round to the top.
  if (found < 0) found = findFrom(0);
  if (found >= 0) Combo->FocusListRow(found, true);
  // Taken even without a match, so the key does nothing else.
  return true;
}

// --- combo ---------------------------------------------------------------------------------------

TFontComboHelper::TFontComboHelper(TFrameControl* owner) : TComboHelper(owner) {
  RowHeight = Truncated(kRowHeight * StylesScale());
  // Borrowed from the shared holder, which is why Dispose leaves it alone.
  Favourites = FontFavourites();
  OnCreateItem = [this](TFrameList* list, int32_t index, const std::u16string& text) {
    return CreateFontItem(list, index, text);
  };
}

void TFontComboHelper::Dispose() {
  if (Search) {
    Search->Detach();
    Search->Free();
    Search = nullptr;
  }
  if (Fonts) {
    // The thread must have stopped before its object is freed.
    Fonts->StopAndWait();
    Fonts->Free();
    Fonts = nullptr;
  }
  // The callback captures this object, so it is dropped before the base is disposed.
  OnCreateItem = nullptr;
  TComboHelper::Dispose();
}

TFrameListItem* TFontComboHelper::CreateFontItem(TFrameList* list, int32_t index, const std::u16string& text) {
  if (!text.empty()) {
    auto* row = New<TFontListItem>(list, index);
    row->IsVisibleTest = [this](TFontListItem* item) { return RowVisible(item); };
    row->SetFont(text, RowHeight);
    return row;
  }
  // The visible line is drawn by the last favourite itself. The divider is inserted hidden and
  // only takes up the index of the empty text, so that later rows keep the same index as in Items.
  if (index > 0)
    if (auto* last = dynamic_cast<TFontListItem*>(list->GetItem(index - 1))) {
      last->BottomLine = true;
      last->Invalidate();
    }
  if (TFrameListItem* divider = list->InsertDivider(index, -1)) divider->SetVisible(false);
  // The divider is already in the list, so there is no row to hand back.
  return nullptr;
}

bool TFontComboHelper::RowVisible(TFontListItem* item) {
  TFrameControl* box = Popup && Popup->IsOpen() ? Popup->ListBox() : nullptr;
  if (!box) return false;
  TPoint row, view;
  item->ClientToScreen(0, 0, row);
  box->ClientToScreen(0, 0, view);
  // Both tops are compared in screen coordinates, and a partly visible row counts: one at 90 with
  // a height of 22 reaches 112 and shows in a view that starts at 100.
  return row.Y + item->Height() > view.Y && row.Y < view.Y + box->Height();
}

void TFontComboHelper::FocusListRow(int32_t index, bool preview) {
  TFrameList* list = Popup ? Popup->List() : nullptr;
  TFrameListItem* row = list ? list->GetItem(index) : nullptr;
  if (!row) return;
  // The preview mode is set before the focus moves, so that the focus change already falls under
  // it.
  SetLivePreview(preview);
  row->SetFocus();
  if (Popup->ListBox()) Popup->ListBox()->ScrollFocusedIntoView();
}

void TFontComboHelper::OpenPopup(TComboData* binding) {
  if (IsOpen()) {
    TComboHelper::OpenPopup(binding);  // closes it
    return;
  }
  // Made at the first opening and kept for later ones until Dispose.
  if (!Fonts) Fonts = CreateFontThread();
  Items->Clear();
  if (Fonts) GetFontNames(Fonts, Items, ScalableOnly, IncludeFixedPitch);
  int32_t shown = 0;
  const int32_t count = std::min(Favourites->GetCount(), Favourites->MaxCount);
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = Favourites->GetString(i);
    // Favourites no longer installed stay in the list but are not shown.
    if (Items->IndexOf(name) < 0) continue;
    // The empty text goes in ahead of the first favourite, and each favourite is then inserted
    // just before it. For A and B the top grows from "" to A, "" and then A, B, "".
    if (shown == 0) Items->Insert(0, std::u16string());
    Items->Insert(shown++, name);
  }
  // Two favourites and the divider put the full list at index 3. With none shown it starts at 0.
  FavouritesOffset = shown > 0 ? shown + 1 : 0;
  StartIndex = FavouritesOffset;
  Refill = true;
  TComboHelper::OpenPopup(binding);
  // The rows were drawn before the list opened, when none counted as visible.
  if (TFrameList* list = IsOpen() ? Popup->List() : nullptr)
    for (int32_t i = 0; i < list->Count(); ++i) list->GetItem(i)->Invalidate();
  if (!Search) Search = New<TFontSearchHelper>(this);
  // Attached at each opening, because ItemChosen detaches it again.
  Search->Attach(binding->Control);
}

void TFontComboHelper::UnhandledKey(TFrameControl* control, TKeyboardData* key) {
  TComboData* binding = FindBinding(control);
  // Only a plain press of a navigation key opens the list. Key releases, modified keys and keys
  // already handled go to the base class.
  if (IsOpen() || !binding || key->Handled || key->Kind != kKeyRecordDown || (key->Modifiers & 0x0F) != 0) {
    TComboHelper::UnhandledKey(control, key);
    return;
  }
  switch (key->Key) {
    case kKeyPageUp: case kKeyPageDown: case kKeyEnd: case kKeyHome: case kKeyUp: case kKeyDown: break;
    default: TComboHelper::UnhandledKey(control, key); return;
  }
  key->Handled = true;
  OpenPopup(binding);
  std::u16string text;
  if (binding->GetText) binding->GetText(binding->TextControl, text);
  // Starting behind the favourites finds the entry in the full list, not its copy at the top.
  const int32_t index = FindItemByPrefix(Items, text, FavouritesOffset);
  // No preview is asked for here, as the key only opens the list at the present text.
  if (index >= 0) FocusListRow(index, false);
}

void TFontComboHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // While the list is open the presses reach the popup's cover, so the search listens there as
  // well as in CharTyped.
  if (code == kCtlKey && Popup && sender == Popup->Cover() && IsOpen()) {
    auto* key = static_cast<TKeyboardData*>(param);
    const char16_t c = SearchCharOfKey(key->Key);
    if (!key->Handled && key->Kind == kKeyRecordDown && (key->Modifiers & kAltOrCtrl) == 0 && c != 0 && Search &&
        Search->KeyTyped(c)) {
      // Taken, so its character never comes to type it twice.
      key->Handled = true;
      return;
    }
  }
  TComboHelper::HandleEvent(sender, code, param);
}

void TFontComboHelper::CharTyped(TFrameControl*, TKeyboardData* key) {
  if (Search && Search->KeyTyped(static_cast<char16_t>(key->Key))) key->Handled = true;
}

void TFontComboHelper::ItemChosen(bool cancelled, const std::u16string& text) {
  // The new order shows at the next opening, when Items is rebuilt.
  if (!cancelled && !text.empty()) Favourites->Promote(text);
  if (Search) Search->Detach();
}

TFontComboHelper* AttachFontCombo(TFrameButton* button, bool withArrow) {
  // A second call for a button returns the helper it already has, and withArrow then has no
  // effect.
  if (auto* existing = dynamic_cast<TFontComboHelper*>(FindComboHelper(button))) return existing;
  auto* helper = New<TFontComboHelper>(GetRootControl(button));
  auto getText = [](TFrameControl* textControl, std::u16string& text) {
    auto* caption = dynamic_cast<TFrameCaption*>(textControl);
    // A text control that is not a caption reads as empty, and the setter below ignores it.
    text = caption ? caption->Text : std::u16string();
  };
  auto setText = [](TFrameControl*, TFrameControl* textControl, const std::u16string& text, bool) {
    if (auto* caption = dynamic_cast<TFrameCaption*>(textControl)) caption->SetCaption(text);
  };
  helper->Bind(button, button->Caption(), getText, setText, TComboSetPressed(), false);
  if (withArrow) AddDropDownArrow(button);
  button->TagList()->Add(helper);
  return helper;
}

}  // namespace slm
