/*
 * Turns the layout texts of direction-button tables into cells and back, and runs the pop-ups with
 * which such a table is picked and edited. A text like "type:buttons;col:3;..." is split into
 * fields, checked, and read into cells, from which a preset miniature paints itself. The preset
 * helper keeps these miniatures in a list and answers through a callback once its pop-up has
 * closed. For a single cell, the table builder leaves the shown icon index in the button's name,
 * where the cell pop-up reads it to mark the current choice. List entries with in-place renaming
 * complete the set.
 */
#include "editor/styles/transitions/slmEffectPresets.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "document/options/SlmLanguage.h"
#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/styles/transitions/slmEffectIcons.h"
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/popups/kvFrameGradientPanels.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

namespace p = platform;

// The position in "used" and "icons" is the cell index, counted row by row. The empty icon entries
// therefore matter: "-1--3-6-4" reads as none, 1, none, 3, 6, 4 for the six cells of the 3 x 2
// table, in step with the digits 010111. Dropping a dash would shift the icons after it by one
// cell.
const char16_t* const kButtonTablePresets[kButtonTablePresetCount] = {
    u"type:buttons;col:3;row:3;used:111121111;icons:0-1-2-3-17-4-5-6-7",
    u"type:buttons;col:3;row:3;used:010121010;icons:-1--3-17-4--6-",
    u"type:buttons;col:3;row:2;used:010111;icons:-1--3-6-4",
    u"type:buttons;col:3;row:3;used:111121111;icons:7-6-5-4-17-3-2-1-0",
    u"type:buttons;col:4;row:2;used:11111111;icons:8-9-10-11-12-13-14-15",
};

// The clipboard text has to start with this for the Paste command of the cell pop-up to be
// enabled.
const char16_t kEffectSectionFormat[] = u"effsection";

namespace {

// Upper bound of a valid icon index: readers and builders treat an index at or above it as no
// icon.
constexpr int32_t kStripIcons = kStripColumns * kStripRows;
// Design pixels.
constexpr int32_t kPresetMargin = 5;
constexpr int32_t kPresetPopupMaxHeight = 400;
constexpr int32_t kPresetColumns = 3;
constexpr int32_t kCellPopupMargin = 8;
constexpr int32_t kCellPopupGap = 6;
constexpr int32_t kListItemSpacer = 4;
// Pixels between the cells of a preset's miniature.
constexpr int32_t kPresetCellGap = 2;

// Each field of the text, split at the separator, as key and the rest after its first ":".
template <class F>
void ForEachField(const std::u16string& text, char16_t separator, F visit) {
  // The visitor returns true to stop the walk. Only the first ":" splits, so "a:b:c" arrives as
  // key "a" and value "b:c".
  for (const std::u16string& field : SplitOptionItems(text, separator)) {
    const size_t colon = field.find(u':');
    if (colon == std::u16string::npos) {
      // A field without ":" is still visited, with the whole field as key and an empty value.
      if (visit(field, std::u16string())) return;
    } else if (visit(field.substr(0, colon), field.substr(colon + 1))) {
      return;
    }
  }
}

bool ReadInteger(const std::u16string& text, int32_t& value) {
  // INT_MIN serves as the mark for "no number", so a text that spells exactly this value also
  // counts as unreadable.
  const int32_t a = StrToIntDefW(text, INT_MIN);
  if (a != INT_MIN) {
    value = a;
    return true;
  }
  // The value is left untouched on failure; callers preset it with their default and rely on
  // finding it there.
  return false;
}

std::u16string EffectsText(const char16_t* key, const char16_t* def) { return GetLangText(u"Effects", key, def); }

TRect ScreenRectOf(TFrameControl* control) {
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  return TRect{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
}

// The popups expose their root for their content.
class TPresetPopup : public TPopupForm {
 public:
  explicit TPresetPopup(TFrameControl* owner) : TPopupForm(owner, PopupShadowSetting) {}
  TRootControl* Content() const { return Root(); }

 protected:
  ~TPresetPopup() override = default;
};

// A left-button press followed over a control of that size: hot (1) while the pointer is over it,
// pressed (2) from the press to the release; true when the release ends a press inside.
bool FollowPress(const TMouseData* mouse, int32_t width, int32_t height, uint8_t state,
                 const std::function<void(uint8_t)>& setState) {
  // The pointer position is taken relative to the control, so the rectangle starts at 0, 0.
  const bool inside = PointInRect(TRect{0, 0, width, height}, mouse->LocalPt.X, mouse->LocalPt.Y);
  if (mouse->Kind == kMouseMove) {
    // A move does not change a pressed state, so dragging out and back in before the release still
    // counts as a click, as long as the control's own leave handling keeps the state.
    if (state != 2) setState(inside ? 1 : 0);
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && inside) {
    setState(2);
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) {
    setState(inside ? 1 : 0);
    // The state parameter is a copy made before setState ran, so it still tells whether a press
    // was under way although the control's own state has just become 1 or 0.
    return state == 2 && inside;
  }
  return false;
}

}  // namespace

// --- layout texts ----------------------------------------------------------------------------------

std::u16string ReadLayoutField(const std::u16string& text, const std::u16string& key, char16_t separator) {
  std::u16string result;
  // The first field with the key wins, compared without regard to case; later duplicates are not
  // looked at. A missing key and an empty value both give an empty text.
  ForEachField(text, separator, [&](const std::u16string& name, const std::u16string& value) {
    if (!SameTextW(name, key)) return false;
    result = value;
    return true;
  });
  return result;
}

// A missing or unreadable side gives 1, while a readable one is clamped: "-2" becomes 0 and a
// large number becomes kMaxTableSide. The clamp also bounds the cell count that
// ReadButtonTableCells allocates.
int32_t ReadTableSide(const std::u16string& text, const std::u16string& key) {
  int32_t side = 1;
  if (!ReadInteger(ReadLayoutField(text, key), side)) return 1;
  return std::clamp(side, 0, kMaxTableSide);
}

// Stricter than the reading functions, which fill gaps with defaults: here a missing, unreadable
// or non-positive side rejects the text. At least one "1" must be in "used"; a table with nothing
// but "0" and "2" has no direction to pick and is refused.
bool IsButtonTableText(const std::u16string& text) {
  if (!SameTextW(ReadLayoutField(text, u"type"), u"buttons")) return false;
  int32_t columns = 0, rows = 0;
  if (!ReadInteger(ReadLayoutField(text, u"col"), columns) || columns <= 0) return false;
  if (!ReadInteger(ReadLayoutField(text, u"row"), rows) || rows <= 0) return false;
  return ReadLayoutField(text, u"used").find(u'1') != std::u16string::npos;
}

TButtonTableCells ReadButtonTableCells(const std::u16string& text) {
  TButtonTableCells cells;
  cells.Columns = ReadTableSide(text, u"col");
  cells.Rows = ReadTableSide(text, u"row");
  const size_t count = static_cast<size_t>(cells.Columns) * static_cast<size_t>(cells.Rows);
  const std::u16string used = ReadLayoutField(text, u"used");
  const std::vector<std::u16string> icons = SplitOptionItems(ReadLayoutField(text, u"icons"), u'-');
  // Both lists start with their "nothing here" value and always get Columns x Rows entries, so a
  // "used" or "icons" text that is too short leaves its remaining cells empty, and surplus
  // characters or entries are ignored.
  cells.Used.assign(count, kCellNoButton);
  cells.Icons.assign(count, kTableNoIcon);
  for (size_t k = 0; k < count; ++k) {
    if (k < used.size() && used[k] >= u'0' && used[k] <= u'2') cells.Used[k] = static_cast<uint8_t>(used[k] - u'0');
    int32_t icon = kTableNoIcon;
    // The icon is stored only when it is a number within the strip; an empty entry, which holds no
    // number, keeps kTableNoIcon.
    if (k < icons.size() && ReadInteger(icons[k], icon) && icon >= 0 && icon < kStripIcons) cells.Icons[k] = icon;
  }
  return cells;
}

// The counterpart of ReadButtonTableCells. Lists shorter than the grid are filled up with empty
// cells, so the text has one digit and one icon entry per cell.
std::u16string ButtonTableText(const TButtonTableCells& cells) {
  std::u16string used, icons;
  const size_t count = static_cast<size_t>(std::max(cells.Columns, 0)) * static_cast<size_t>(std::max(cells.Rows, 0));
  for (size_t k = 0; k < count; ++k) {
    const uint8_t digit = k < cells.Used.size() ? cells.Used[k] : kCellNoButton;
    used += static_cast<char16_t>(u'0' + std::min<uint8_t>(digit, kCellAll));
    const int32_t icon = k < cells.Icons.size() ? cells.Icons[k] : kTableNoIcon;
    if (icon != kTableNoIcon && icon >= 0) icons += IntToStrW(icon);
    // The dash is added for a cell without an icon too, which keeps the entries aligned with the
    // cells. A 2 x 1 table with no icon and then icon 5 grows from "-" to "-5-", and dropping the
    // last dash leaves "-5".
    icons += u'-';
  }
  if (!icons.empty()) icons.pop_back();
  return u"type:buttons;col:" + IntToStrW(cells.Columns) + u";row:" + IntToStrW(cells.Rows) + u";used:" + used +
         u";icons:" + icons + u";";
}

// With withDefaults, empty captions are replaced for display; without it they stay empty, so a
// caller can tell an unnamed variant from one that carries the default text.
std::vector<std::u16string> ReadListCaptions(const std::u16string& text, bool withDefaults) {
  std::vector<std::u16string> captions = SplitOptionItems(ReadLayoutField(text, u"items"), u'|');
  if (withDefaults)
    for (std::u16string& caption : captions)
      if (caption.empty()) caption = DefaultVariantCaption();
  return captions;
}

// Writes what ReadListCaptions reads. An empty caption keeps its place between the bars: "A", ""
// and "B" give "items:A||B".
std::u16string ListLayoutText(const std::vector<std::u16string>& captions) {
  std::u16string text = u"type:list;items:";
  for (size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) text += u'|';
    text += captions[i];
  }
  return text;
}

std::u16string DefaultVariantCaption() { return EffectsText(u"transitionlist_defname", u"transition?"); }

// --- building a table --------------------------------------------------------------------------------

TImage* CutStripIcon(TImage* strip, int32_t columns, int32_t rows, int32_t index) {
  // Gives a new image whose reference belongs to the caller, or null for a missing strip, an empty
  // grid or an index outside it.
  if (!strip || columns <= 0 || rows <= 0 || index < 0 || index >= columns * rows) return nullptr;
  TDirectBitmap* source = GetImageDirectBitmap(strip);
  const int32_t cellW = strip->Width() / columns, cellH = strip->Height() / rows;
  if (!source || cellW <= 0 || cellH <= 0) return nullptr;
  TRef<TDirectBitmap> cell = MakeRef<TDirectBitmap>(cellW, cellH, source->PixelFormat());
  // The index runs row by row: with 8 columns, index 10 is column 10 % 8 = 2 and row 10 / 8 = 1.
  // The pixels are copied, so the strip may be released while the cut icon lives on.
  cell->CopyRect(TRect{0, 0, cellW, cellH}, source, TPoint{(index % columns) * cellW, (index / columns) * cellH});
  return ImageFromBitmap(cell.Detach(), true, u"");
}

bool BuildButtonTable(TFrameButtonTable* table, int32_t columns, int32_t rows, const std::vector<int32_t>& icons,
                      const std::u16string& used, TImage* strip) {
  if (!table) return true;
  // Clears the master button before the grid changes. None is set again below, so a "2" cell gets
  // the "all" icon here but not the behaviour of a master button.
  table->SetMasterButton(-1, -1);
  table->SetGrid(std::clamp(columns, 0, kMaxTableSide), std::clamp(rows, 0, kMaxTableSide));
  for (int32_t k = 0; k < table->ButtonCount(); ++k) {
    TFrameButton* button = table->GetButton(k);
    if (!button) continue;
    const TPoint at = table->CellOf(k);
    const char16_t digit = static_cast<size_t>(k) < used.size() ? used[static_cast<size_t>(k)] : u'0';
    // Missing digits count as "0" and missing icons as none, so both lists may be shorter than the
    // grid.
    const int32_t entry = static_cast<size_t>(k) < icons.size() ? icons[static_cast<size_t>(k)] : kTableNoIcon;
    int32_t shown = kTableNoIcon;
    // The digit decides before the icon list does: a "2" cell shows kTableAllIcon whatever its
    // entry says, and a "0" cell shows nothing even if an icon is listed for it.
    if (digit == u'1') shown = entry >= 0 && entry < kStripIcons ? entry : kTableNoIcon;
    else if (digit == u'2') shown = kTableAllIcon;
    button->SetVisible(true);
    // Unused cells stay visible but disabled, so the whole grid can be seen and an empty cell can
    // still be pointed at; TButtonTableMouseHelper enables such a cell while the pointer is on it.
    button->SetEnabled(digit == u'1' || digit == u'2');
    // TBtnIconComboHelper::Popup reads this number back to mark the cell's current icon, so the
    // name has to change whenever the shown icon does.
    button->Name = WideToUTF8(IntToStrW(shown));
    // Adopt takes over the reference CutStripIcon returns, so it is dropped at the end of the
    // pass.
    auto image = TRef<TImage>::Adopt(shown != kTableNoIcon ? CutStripIcon(strip, kStripColumns, kStripRows, shown) : nullptr);
    table->SetButtonImage(at.X, at.Y, image.Get());
  }
  if (strip) {
    // The longer side of a strip cell is used for both directions, which makes the buttons square.
    // Without a strip the table keeps its former geometry.
    const int32_t edge = std::max(strip->Width() / kStripColumns, strip->Height() / kStripRows);
    table->SetButtonGeometry(TPoint{edge, edge}, TPoint{10, 10});
  }
  table->SetWidthFitHeight(table->GetPreferredWidth());
  return true;
}

bool CanPasteEffectSection() { return ClipboardStartsWith(kEffectSectionFormat); }

// --- icon drawer -------------------------------------------------------------------------------------

TFrameIconDrawer::TFrameIconDrawer(TDrawFrame* frame, TImage* normal, TImage* hot)
    : TFrameControl(frame), mNormal(normal), mHot(hot) {
  // The size covers the larger of the two images in both directions, so switching between them
  // neither resizes the control nor cuts one off.
  int32_t w = 0, h = 0;
  for (TImage* image : {mNormal, mHot})
    if (image) {
      w = std::max(w, image->Width());
      h = std::max(h, image->Height());
    }
  SetSize(w, h);
}

void TFrameIconDrawer::Dispose() {
  // The references passed to the constructor belong to the drawer and end here.
  ReleaseImageRef(mNormal);
  ReleaseImageRef(mHot);
  TFrameControl::Dispose();
}

void TFrameIconDrawer::Paint(TDrawSurface* surface) {
  // Hot and pressed look the same. Without a hot image the normal one is kept in these states.
  TImage* image = mState != 0 && mHot ? mHot : mNormal;
  if (!image) return;
  surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, (mWidth - image->Width()) / 2,
                      (mHeight - image->Height()) / 2);
}

void TFrameIconDrawer::SetState(uint8_t state) {
  // Stopping on an unchanged state saves a repaint of the drawer and its parent on every mouse
  // move.
  if (state == mState) return;
  mState = state;
  Invalidate();
  // A preset item paints hot with its mark.
  if (TFrameControl* parent = Parent()) parent->Invalidate();
}

void TFrameIconDrawer::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (FollowPress(mouse, mWidth, mHeight, mState, [this](uint8_t state) { SetState(state); })) Notify(kCtlClick, nullptr);
}

void TFrameIconDrawer::MouseLeave() {
  TFrameControl::MouseLeave();
  // A press survives the pointer leaving; it ends with the release, which FollowPress counts as a
  // click only when it happens inside.
  if (mState != 2) SetState(0);
}

// --- preset item -------------------------------------------------------------------------------------

TFramePresetControl::TFramePresetControl(TDrawFrame* frame, const std::u16string& text, bool removable)
    : TFrameControl(frame), mCells(ReadButtonTableCells(text)) {
  // The text itself is the identity of the preset: Text reads it back from the name, and
  // TPresetHelper::FindPreset compares it to keep duplicates out.
  Name = WideToUTF8(text);
  mStrip = LoadEffectIconStrip(TEffectIconStrip::Directions, 0);
  if (removable) {
    // Only removable presets have the mark, so the other methods must allow for mRemove being
    // null.
    mRemove = New<TFrameIconDrawer>(CreateChildFrame(), LoadRemoveMarkImage(false), LoadRemoveMarkImage(true));
    mRemove->Events()->AddHandler(kCtlClick, this);
  }
  SetSize(GetPreferredWidth(), GetPreferredHeight(0));
}

void TFramePresetControl::Dispose() {
  ReleaseImageRef(mStrip);
  // The pointer is cleared before the base class disposes, so State, AfterResize and HandleEvent
  // find no mark if they are reached during that.
  mRemove = nullptr;
  TFrameControl::Dispose();
}

std::u16string TFramePresetControl::Text() const { return UTF8ToWide(Name); }

uint8_t TFramePresetControl::State() const {
  // With the pointer on the mark the item counts as hot at least, while its own pressed state 2
  // still wins. The drawer invalidates its parent on a state change, which is what gets this
  // repainted.
  if (mRemove && mRemove->State() != 0) return std::max<uint8_t>(mState, 1);
  return mState;
}

void TFramePresetControl::SetState(uint8_t state) {
  if (state == mState) return;
  mState = state;
  Invalidate();
}

int32_t TFramePresetControl::GetPreferredWidth() {
  // n cells have n - 1 gaps between them, plus 2 pixels on both sides for the border and the space
  // inside it: three columns give 3 * (kCellEdge + 2) - 2 + 4 = 3 * kCellEdge + 8.
  return mCells.Columns * (kCellEdge + kPresetCellGap) - kPresetCellGap + 4;
}

int32_t TFramePresetControl::GetPreferredHeight(int32_t) {
  return mCells.Rows * (kCellEdge + kPresetCellGap) - kPresetCellGap + 4;
}

void TFramePresetControl::AfterResize() {
  if (mRemove) mRemove->SetPosition(mWidth - mRemove->Width(), 0);
  TFrameControl::AfterResize();
}

void TFramePresetControl::Paint(TDrawSurface* surface) {
  // The box keeps its own size in the middle of a larger list cell.
  const int32_t w = GetPreferredWidth(), h = GetPreferredHeight(0);
  // If the control is smaller than the box, the box starts at 0 and not at a negative position.
  const int32_t left = std::max((mWidth - w) / 2, 0), top = std::max((mHeight - h) / 2, 0);
  const TRect box{left, top, left + w, top + h};
  static constexpr TArgbColor kFill[3] = {0xFFFFFFFFu, 0xFFE5F1FBu, 0xFFCCE4F7u};
  static constexpr TArgbColor kBorder[3] = {0xFFB4BCC4u, 0xFF3C8CD8u, 0xFF2567AAu};
  const uint8_t state = std::min<uint8_t>(State(), 2);
  // The whole box is filled with the border colour first, and the fill one pixel further in leaves
  // the frame.
  surface->FillRect(box, kBorder[state]);
  surface->FillRect(TRect{box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1}, kFill[state]);
  if (!mStrip) return;
  // The strip's cells are taken as square: this one edge gives both the column and the row offset
  // below.
  const int32_t cell = mStrip->Width() / kStripColumns;
  for (size_t k = 0; k < mCells.Icons.size(); ++k) {
    const int32_t icon = mCells.Icons[k];
    if (icon == kTableNoIcon) continue;
    // The division by Columns needs no check: with 0 columns the icon list is empty and the loop
    // does not run.
    const int32_t column = static_cast<int32_t>(k) % mCells.Columns, row = static_cast<int32_t>(k) / mCells.Columns;
    const int32_t x = box.Left + 2 + column * (kCellEdge + kPresetCellGap);
    const int32_t y = box.Top + 2 + row * (kCellEdge + kPresetCellGap);
    // The strip drawn so that the icon's cell lands on the place, clipped to it.
    surface->DrawBitmap(mStrip, TRect{x, y, x + kCellEdge, y + kCellEdge}, x - (icon % kStripColumns) * cell,
                        y - (icon / kStripColumns) * cell);
  }
}

void TFramePresetControl::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (FollowPress(mouse, mWidth, mHeight, mState, [this](uint8_t state) { SetState(state); })) Notify(kPresetChosen, this);
}

void TFramePresetControl::MouseLeave() {
  TFrameControl::MouseLeave();
  // Unlike the mark, the item drops a pressed state when the pointer leaves, so coming back and
  // releasing chooses nothing.
  SetState(0);
}

void TFramePresetControl::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The click on the mark is passed on as a removal request with the item as parameter; the item
  // does not remove itself. The test of mRemove keeps a null sender from matching a missing mark.
  if (code == kCtlClick && sender == mRemove && mRemove) Notify(kPresetRemove, this);
  TFrameControl::HandleEvent(sender, code, param);
}

// --- preset helper -----------------------------------------------------------------------------------

void TPresetHelper::Dispose() {
  if (Form) {
    TPopupForm* form = Form;
    Form = nullptr;
    List = nullptr;
    // The callback is cut before the form is freed, and the members are cleared before that, so
    // closing during Free cannot reach PopupClosed on a helper that is being disposed.
    form->OnClose = nullptr;
    form->Free();
  }
  PresetButton = nullptr;
  TEventHandler::Dispose();
}

void TPresetHelper::Bind(TFrameControl* button) {
  // Detaching from the former button keeps its clicks from opening this pop-up after another one
  // is bound.
  if (PresetButton) PresetButton->Events()->DetachHandler(this);
  PresetButton = button;
  if (!button) return;
  button->Events()->AddHandlers({kCtlClick, kCtlDestroying}, this);
  EnsurePopup();
  // Built-in presets are appended without a remove mark. Binding again adds none twice, since
  // AddPreset refuses a text that is already in the list.
  for (const char16_t* preset : kButtonTablePresets) AddPreset(GetCount(), preset, false);
}

void TPresetHelper::EnsurePopup() {
  // Created once, and only when there is a button to own it; further calls do nothing.
  if (Form || !PresetButton) return;
  auto* form = New<TPresetPopup>(PresetButton);
  Form = form;
  form->OnClose = [this](TObject*) { PopupClosed(); };
  TRootControl* content = form->Content();
  // Without a root control, List stays null although Form is set, so the methods using the list
  // check it separately.
  if (!content) return;
  List = New<TVirtualListView>(content->CreateChildFrame());
  List->SetMultiSelect(false);
  List->SetVerticalLayout(true);
  List->SetBackgroundColor(Color);
  LayoutPopup();
}

int32_t TPresetHelper::GetCount() const { return List ? List->Count() : 0; }

TFramePresetControl* TPresetHelper::GetPreset(int32_t index) const {
  return List ? dynamic_cast<TFramePresetControl*>(List->Items(index)) : nullptr;
}

int32_t TPresetHelper::FindPreset(const std::u16string& text) const {
  // Whole texts are compared, not the tables they describe: two texts with the same cells but
  // their fields in a different order count as two presets.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TFramePresetControl* item = GetPreset(i); item && SameTextW(item->Text(), text)) return i;
  return -1;
}

bool TPresetHelper::AddPreset(int32_t position, const std::u16string& text, bool removable) {
  // False when no button is bound, the text is already listed, or it describes no usable table.
  // These checks come first, so a refused text does not create the pop-up.
  if (!PresetButton || FindPreset(text) >= 0 || !IsButtonTableText(text)) return false;
  EnsurePopup();
  if (!List) return false;
  position = std::clamp(position, 0, GetCount());
  auto* item = New<TFramePresetControl>(List->CreateChildFrame(), text, removable);
  List->InsertItem(position, item);
  // The helper has to listen to the item, or neither choosing nor removing it would have an
  // effect.
  item->Events()->AddHandlers({kPresetChosen, kPresetRemove}, this);
  LayoutPopup();
  return true;
}

void TPresetHelper::LayoutPopup() {
  // The cast relies on EnsurePopup, which creates the form as a TPresetPopup.
  auto* form = static_cast<TPresetPopup*>(Form);
  TRootControl* content = form ? form->Content() : nullptr;
  if (!List || !content) return;
  TPoint largest{0, 0};
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TFramePresetControl* item = GetPreset(i)) {
      largest.X = std::max(largest.X, item->GetPreferredWidth());
      largest.Y = std::max(largest.Y, item->GetPreferredHeight(0));
    }
  const int32_t margin = List->Scale(kPresetMargin);
  // The list has one size for its cells, so the largest preset sets it; smaller ones centre their
  // box in Paint.
  List->SetItemSize(TPoint{largest.X + 2 * margin, largest.Y + 2 * margin});
  const TPoint item = List->GetItemSize();
  const int32_t spacing = List->Spacing();
  // Room for the vertical bar the wrapped layout keeps.
  const int32_t bar = List->VertScrollBar() ? List->VertScrollBar()->Width() : List->Scale(17);
  // Three columns have four spacings, counting both outer edges. With cells 100 wide, a spacing of
  // 4 and a bar of 17, this is 300 + 16 + 17 = 333.
  const int32_t width = kPresetColumns * item.X + (kPresetColumns + 1) * spacing + bar;
  // The list is asked for its height at the width without the bar, the room its columns really
  // have. Beyond the maximum it scrolls.
  const int32_t height = std::min(List->GetPreferredHeight(width - bar), List->Scale(kPresetPopupMaxHeight));
  content->SetSize(width, height);
  List->SetBounds(TRect{0, 0, width, height});
}

void TPresetHelper::SetColor(TArgbColor colour) {
  Color = colour;
  if (List) List->SetBackgroundColor(colour);
}

bool TPresetHelper::IsOpen() const { return Form && Form->IsOpen(); }

void TPresetHelper::Popup() {
  // The earlier choice is forgotten, so closing the pop-up without picking reports nothing.
  ChosenText.clear();
  mChosenPending = false;
  EnsurePopup();
  if (!Form || !PresetButton) return;
  LayoutPopup();
  Form->PopupAt(ScreenRectOf(PresetButton));
}

void TPresetHelper::Choose(TFramePresetControl* item) {
  // Text and pending mark are set before Close, because closing leads through OnClose to
  // PopupClosed, which reports them. If the pop-up is not open, that step is called directly.
  ChosenText = item->Text();
  mChosenPending = true;
  if (IsOpen()) Form->Close();
  else PopupClosed();
}

void TPresetHelper::PopupClosed() {
  // OnClose also comes when the pop-up is just dismissed; without a pending choice nothing is
  // reported.
  if (!mChosenPending) return;
  // Cleared before the callback, so a close caused by the callback cannot report the same choice
  // again.
  mChosenPending = false;
  if (OnPresetChosen) OnPresetChosen(this);
}

void TPresetHelper::Remove(TFramePresetControl* item) {
  if (!List) return;
  const int32_t index = List->IndexOf(item);
  if (index < 0) return;
  List->Delete(index, true);
  // The removed preset may have been the largest, so cell size and pop-up size are worked out
  // anew.
  LayoutPopup();
}

void TPresetHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The second test keeps a null sender from matching when no button is bound.
  if (sender == PresetButton && PresetButton) {
    if (code == kCtlClick) Popup();
    else if (code == kCtlDestroying) PresetButton = nullptr;
  } else if (auto* item = dynamic_cast<TFramePresetControl*>(sender)) {
    if (code == kPresetChosen) Choose(item);
    else if (code == kPresetRemove) Remove(item);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

// --- cell pop-up -------------------------------------------------------------------------------------

TBtnIconComboHelper::TBtnIconComboHelper(TFrameControl* owner) : TPopupForm(owner, PopupShadowSetting) { Build(); }

void TBtnIconComboHelper::Build() {
  TRootControl* content = Root();
  if (!content) return;
  TControlStyles* styles = content->GetStyles();
  mIconBack = CreateFramePanel(content->CreateChildFrame(), styles);
  // Colour 0 has no alpha, so the backing panel shows nothing until SetIconColor gives it a
  // colour.
  mIconBack->SetColor(0);
  mIcons = CreateFrameButtonTable(content->CreateChildFrame());
  mIcons->SetToggleMode(false);
  mIcons->SetGrid(kStripColumns, 2);
  std::vector<int32_t> cells(kSelectableIcons);
  // Button i shows strip icon i. HandleEvent depends on this: it answers the index of the pressed
  // button as the icon index.
  for (int32_t i = 0; i < kSelectableIcons; ++i) cells[static_cast<size_t>(i)] = i;
  mIcons->SetImageStrip(LoadEffectIconStrips(TEffectIconStrip::Directions), kStripColumns, kStripRows, cells);
  mIcons->SetGap(3);
  mIcons->SetSize(mIcons->GetPreferredWidth(), mIcons->GetPreferredHeight(0));
  mIcons->Events()->AddHandler(kCtlChange, this);

  auto button = [&](const std::u16string& caption, TImage* image) {
    TFrameButton* b = AllocFrameButton(content->CreateChildFrame(), styles);
    b->SetTabStop(false);
    b->Caption()->SetCaption(caption);
    if (image) b->Caption()->AddImage(image, true);
    b->Events()->AddHandler(kCtlClick, this);
    return b;
  };
  TImage* strip = LoadEffectIconStrip(TEffectIconStrip::Directions, StripLevelForScale(styles->ScaleX, kEffectIconLevels));
  mSelectAll = button(EffectsText(u"btnselectall", u"Select All?"), CutStripIcon(strip, kStripColumns, kStripRows, kTableAllIcon));
  // Possible right here because CutStripIcon has copied the pixels into an image of its own.
  ReleaseImageRef(strip);
  mRemove = button(EffectsText(u"listitem_remove", u"Remove Variant"), LoadEffectToolImage(kEffectToolRemove, 16));
  mEdit = button(EffectsText(u"btneditcaption", u"Edit?"), nullptr);
  TFontParams bold;
  bold.Style = kFontBold;
  mEdit->Caption()->SetFontOverride(bold, kFontPartStyle);
  mCopy = button(GetLangText(u"Objects", u"Button_Copy", u"Copy?"), nullptr);
  mPaste = button(GetLangText(u"Objects", u"Button_Paste", u"Paste?"), nullptr);

  // The icons on top, then a row of the two variant buttons and a row of the three commands.
  const int32_t margin = content->Scale(kCellPopupMargin), gap = content->Scale(kCellPopupGap);
  mIcons->SetPosition(margin, margin);
  mIconBack->SetBounds(TRect{margin - gap / 2, margin - gap / 2, margin + mIcons->Width() + gap / 2,
                             margin + mIcons->Height() + gap / 2});
  int32_t y = margin + mIcons->Height() + gap;
  int32_t right = margin + mIcons->Width();
  for (const std::vector<TFrameButton*>& row : {std::vector<TFrameButton*>{mSelectAll, mRemove},
                                                std::vector<TFrameButton*>{mEdit, mCopy, mPaste}}) {
    int32_t x = margin, height = 0;
    for (TFrameButton* b : row) {
      const int32_t w = b->GetPreferredWidth();
      const int32_t h = b->GetPreferredHeight(w);
      b->SetBounds(TRect{x, y, x + w, y + h});
      x += w + gap;
      height = std::max(height, h);
    }
    // x already includes the gap after the last button, which does not count towards the width.
    right = std::max(right, x - gap);
    y += height + gap;
  }
  // The gap after the last row is replaced by the margin. With margin 8, gap 6, icons 50 high and
  // rows of 20, the rows start at 64 and 90, y ends at 116, and the height is 118: 8 below the
  // last row's end at 110.
  content->SetSize(right + margin, y - gap + margin);
}

void TBtnIconComboHelper::SetIconColor(TArgbColor colour) {
  if (mIconBack) mIconBack->SetColor(colour);
}

void TBtnIconComboHelper::Popup(TFrameButton* cellButton) {
  if (!cellButton) return;
  // A name that is no number leaves this default, so the cell counts as empty and the Remove
  // button is marked.
  int32_t icon = kTableNoIcon;
  ReadInteger(UTF8ToWide(cellButton->Name), icon);
  // The form is reused for different cells, so the marks of the previous opening have to go before
  // the current icon is marked.
  if (mIcons) mIcons->SetAllDown(false);
  for (TFrameButton* b : {mSelectAll, mRemove, mEdit, mCopy, mPaste})
    if (b) b->SetDown(false);
  if (icon == kTableNoIcon && mRemove) mRemove->SetDown(true);
  else if (icon == kTableAllIcon && mSelectAll) mSelectAll->SetDown(true);
  else if (mIcons && icon >= 0 && icon < kSelectableIcons)
    if (TFrameButton* b = mIcons->GetButton(icon)) b->SetDown(true);
  // Looked up at each opening, since the clipboard may have changed in between.
  if (mPaste) mPaste->SetEnabled(CanPasteEffectSection());
  // Set after the buttons are marked and right before opening, so nothing carries over into the
  // new answer. kCellClosed remains the answer if the pop-up is dismissed without a choice.
  ChosenCode = kCellClosed;
  mAnswering = false;
  PopupAt(ScreenRectOf(cellButton));
}

void TBtnIconComboHelper::Answer(int32_t code) {
  // Only the first answer after Popup counts. The code is stored before Close, so that it is in
  // place when Closed runs.
  if (mAnswering) return;
  mAnswering = true;
  ChosenCode = code;
  if (IsOpen()) Close();
  else Closed();
}

void TBtnIconComboHelper::Closed() {
  // Blocks answers from events that arrive during or after closing, also when the pop-up was
  // dismissed; Popup lifts the block again.
  mAnswering = true;
  TPopupForm::Closed();
}

void TBtnIconComboHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && sender == mIcons && mIcons) {
    // A change that leaves no button down answers nothing.
    for (int32_t i = 0; i < mIcons->ButtonCount(); ++i)
      if (TFrameButton* b = mIcons->GetButton(i); b && b->Down) {
        Answer(i);
        break;
      }
  } else if (code == kCtlClick && sender) {
    if (sender == mSelectAll) Answer(kTableAllIcon);
    else if (sender == mRemove) Answer(kTableNoIcon);
    else if (sender == mEdit) Answer(kCellEdit);
    else if (sender == mCopy) Answer(kCellCopy);
    else if (sender == mPaste) Answer(kCellPaste);
  }
  TPopupForm::HandleEvent(sender, code, param);
}

// --- table hover -------------------------------------------------------------------------------------

TButtonTableMouseHelper::TButtonTableMouseHelper(TFrameButtonTable* table) : Table(table) {
  // The table may go before the helper; this event lets the helper drop its pointers in time.
  if (table) table->Events()->AddHandler(kCtlDestroying, this);
}

void TButtonTableMouseHelper::Attach() {
  if (!Table) return;
  for (int32_t i = 0; i < Table->ButtonCount(); ++i) {
    TFrameButton* button = Table->GetButton(i);
    // Buttons already followed are skipped, so Attach can be repeated after the grid has grown
    // without handling an event twice.
    if (!button || std::find(mFollowed.begin(), mFollowed.end(), button) != mFollowed.end()) continue;
    button->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave, kCtlDestroying}, this);
    mFollowed.push_back(button);
  }
}

void TButtonTableMouseHelper::Leave() {
  // Hovered is cleared before the button is touched, so events raised by SetEnabled do not find it
  // still hovered.
  TFrameButton* button = Hovered;
  Hovered = nullptr;
  // Only a button that was disabled before the hover is disabled again, and not if it has been
  // pressed down meanwhile.
  if (button && !HoveredWasEnabled && !button->Down) button->SetEnabled(false);
}

void TButtonTableMouseHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  auto it = std::find(mFollowed.begin(), mFollowed.end(), sender);
  if (sender == Table && code == kCtlDestroying) {
    Table = nullptr;
    Hovered = nullptr;
    mFollowed.clear();
  } else if (it != mFollowed.end()) {
    TFrameButton* button = *it;
    if (code == kCtlDestroying) {
      // A button that is going away is only forgotten; Leave would call SetEnabled on it.
      mFollowed.erase(it);
      if (Hovered == button) Hovered = nullptr;
    } else if (code == kCtlMouse && Hovered != button) {
      // The former button is restored first, in case its leave event did not come before the
      // pointer reached this one.
      Leave();
      Hovered = button;
      // Has to be read before SetEnabled(true) below, or Leave would take the button for enabled
      // and never disable it again.
      HoveredWasEnabled = button->Down || button->IsEnabled();
      if (!button->Down) button->SetEnabled(true);
    } else if (code == kCtlMouseLeave && Hovered == button) {
      Leave();
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TButtonTableMouseHelper* AttachTableMouseHelper(TFrameButtonTable* table) {
  if (!table) return nullptr;
  // The table carries its helper as a tag, so there is one per table and repeated calls return the
  // same one. Call again after a rebuild that adds buttons: Attach picks up those not yet
  // followed.
  auto* helper = table->FindTag<TButtonTableMouseHelper>();
  if (!helper) {
    helper = New<TButtonTableMouseHelper>(table);
    table->TagList()->Add(helper);
  }
  helper->Attach();
  return helper;
}

// --- list entry --------------------------------------------------------------------------------------

TEffectListItem::TEffectListItem(TFrameList* list, int32_t index, const std::u16string& name,
                                 const std::u16string& caption)
    : TFrameListItem(list, index) {
  // The variant's name is kept apart from the visible caption; renaming changes the caption alone,
  // and VariantName stays the same.
  Name = WideToUTF8(name);
  TFrameCaption* shown = Caption();
  auto* spacer = New<TFrameControl>(shown->CreateChildFrame());
  spacer->SetSize(Scale(kListItemSpacer), 1);
  shown->SetCaption(caption);
}

std::u16string TEffectListItem::VariantName() const { return UTF8ToWide(Name); }

std::u16string TEffectListItem::CaptionText() { return Caption()->Text; }

void TEffectListItem::KeyEvent(TKeyboardData* key) {
  // The key is F2, the one after F1, with none of the four low modifier bits set. During a rename
  // it goes to the base class like other keys.
  if (!mEdit && key->Kind == kKeyRecordDown && key->Key == p::VK_F1 + 1 && (key->Modifiers & 0x0F) == 0 && Selected) {
    key->Handled = true;
    Rename();
    return;
  }
  TFrameListItem::KeyEvent(key);
}

void TEffectListItem::Rename() {
  if (mEdit) return;
  mEdit = CreateFrameEdit(CreateChildFrame(), GetStyles());
  mEdit->SetText(CaptionText());
  // The handlers are in place before the edit gets the focus, since losing that focus is one of
  // the ways the rename ends.
  mEdit->Events()->AddHandlers({kCtlFocusChanged, kCtlUnhandledKey, kCtlDestroying}, this);
  PlaceEdit();
  mEdit->SetFocus();
}

void TEffectListItem::PlaceEdit() {
  if (!mEdit) return;
  TRect caption;
  Caption()->GetBoundsRect(caption);
  const int32_t h = mEdit->GetPreferredHeight(caption.Right - caption.Left);
  // Centred vertically, 30 high with an edit of 20 giving top 5; an edit taller than the entry
  // starts at 0. The width below follows the caption but is at least 60 design pixels, so a short
  // caption leaves room to type.
  const int32_t top = std::max((mHeight - h) / 2, 0);
  mEdit->SetBounds(TRect{caption.Left, top, std::max(caption.Right, caption.Left + Scale(60)), top + h});
}

void TEffectListItem::AfterResize() {
  TFrameListItem::AfterResize();
  PlaceEdit();
}

void TEffectListItem::EndRename(bool take) {
  // Giving up the focus and freeing the edit can raise events that lead back here. mEnding stops
  // such a second pass and stays set through OnRenamed.
  if (!mEdit || mEnding) return;
  mEnding = true;
  TFrameEdit* edit = mEdit;
  mEdit = nullptr;
  // Read before the edit is freed. The handler is detached before the focus moves, so after Escape
  // the loss of focus cannot take the text after all.
  const std::u16string text = edit->GetText();
  edit->Events()->DetachHandler(this);
  // The entry keeps the keyboard: the edit gives up the focus before it goes.
  if (FocusedChild() == edit) SetFocusedChild(nullptr);
  edit->Free();
  // An empty or unchanged text keeps the caption and does not call OnRenamed.
  if (take && !text.empty() && text != CaptionText()) {
    Caption()->SetCaption(text);
    if (OnRenamed) OnRenamed(this);
  }
  mEnding = false;
}

void TEffectListItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mEdit && sender == mEdit) {
    if (code == kCtlDestroying) {
      // The edit was destroyed from elsewhere: the pointer is dropped without taking the text, and
      // Rename can start again.
      mEdit = nullptr;
    } else if (code == kCtlFocusChanged && !mEdit->Focused()) {
      // Clicking elsewhere accepts the typed text, just as Return does.
      EndRename(true);
    } else if (code == kCtlUnhandledKey && param) {
      auto* key = static_cast<TKeyboardData*>(param);
      if (key->Kind == kKeyRecordDown && (key->Key == p::VK_RETURN || key->Key == p::VK_ESCAPE)) {
        // Marked as handled so that Return or Escape, which ends the rename, is not also acted on
        // further up.
        key->Handled = true;
        EndRename(key->Key == p::VK_RETURN);
      }
    }
  }
  TFrameListItem::HandleEvent(sender, code, param);
}

}  // namespace slm
