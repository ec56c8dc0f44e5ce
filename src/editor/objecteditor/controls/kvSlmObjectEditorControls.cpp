/*
 * Supplies the small parts an object editor is built from: a clickable unit label that follows
 * another control, a thin vertical marker at a fractional position, a draggable panel, a menu
 * whose commands go to one callback, a shortcut table, two shared pictures and a dialog with its
 * form services. The controls keep their state in fields and ask for a repaint when it changes.
 * The label listens to the control it follows and lets go when that control is destroyed. The menu
 * helper can question its callback about each command before the menu opens, then reports the
 * choice through the same callback.
 */
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"

#include <algorithm>
#include <cmath>

#include "document/project/SlmProjectDefaults.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

namespace {

constexpr const char* kControlsUnit = "SlmLib2\\ObjectEditor\\kvSlmObjectEditorControls";
constexpr int32_t kShortcutStart = 16;
constexpr uint32_t kModifierMask = 0x0F;

// The system's sizing cursors.
constexpr int32_t kCursorWestEast = 1;
constexpr int32_t kCursorNorthSouth = 2;
constexpr int32_t kCursorFourWay = 8;

// Shared pictures, loaded on first request. The tried flags are separate from the pointers so that
// a failed load is remembered too and not repeated at each call.
TImage* gLockPicture = nullptr;
TImage* gSavePicture = nullptr;
bool gLockTried = false;
bool gSaveTried = false;

TImage* DecodePicture(const char16_t* resource) {
  const std::vector<uint8_t> bytes = ReadFileBytes(resource);
  if (bytes.empty()) return nullptr;
  return LoadImageFromBytes(std::string(bytes.begin(), bytes.end()), u".bmp");
}

// The painted part of a tracker between whole pixels: alpha of the right column, or the column.
int32_t TrackerPhase(double x, bool antialias) {
  // With antialias 10.2 gives 0.2 * 255 = 51, the alpha of the right column. Without it 10.2 gives
  // column 0 and 10.7 rounds to 11, which is column 1.
  const double whole = std::trunc(x);
  if (antialias) return RoundHalfEven((x - whole) * 255);
  return RoundHalfEven(x) - static_cast<int32_t>(whole);
}

}  // namespace

// --- TMeasureLabel ---------------------------------------------------------------------------------

TMeasureLabel::TMeasureLabel(TDrawFrame* frame) : TFrameControl(frame) {
  TControlStyles* styles = GetStyles();
  BracketColor = styles->WindowFont.TextColor;
  // A highlight colour of 0 counts as not set and is replaced by a fixed blue.
  UnitColor = Color32ToRGB24(styles->HighlightColor != 0 ? styles->HighlightColor : 0xFF0066CCu);
}

void TMeasureLabel::Dispose() {
  // The guard keeps a repeated call from detaching and releasing again. The label leaves the
  // followed control's events first, so no resize reaches it afterwards.
  if (!Released()) {
    if (Control) Control->Events()->DetachHandler(this);
    Control = nullptr;
    ReleaseTexts();
  }
  TFrameControl::Dispose();
}

void TMeasureLabel::ReleaseTexts() {
  for (TTextElement*& text : mTexts) ReleaseRef(text);
}

// Makes a label for the control and attaches it; null when there is no control or no frame can be
// made.
TMeasureLabel* CreateMeasureLabel(TFrameControl* control, const std::u16string& unitText) {
  if (control == nullptr) return nullptr;
  TDrawFrame* frame = control->CreateChildFrame();
  if (frame == nullptr) return nullptr;
  // The value's control keeps the wheel: the label never takes it.
  bool& takesWheel = TFrameControl::DefaultTakesWheel();
  // The default is shared by all controls, so it is changed just for this construction and put
  // back on both ways out. Left at false after an exception, it would also apply to controls made
  // later.
  const bool previous = takesWheel;
  takesWheel = false;
  TMeasureLabel* label = nullptr;
  try {
    label = New<TMeasureLabel>(frame);
  } catch (...) {
    takesWheel = previous;
    throw;
  }
  takesWheel = previous;
  // The text comes first because it gives the label its size and baseline, which AttachTo needs to
  // place it.
  label->SetUnitText(unitText);
  label->AttachTo(control);
  return label;
}

// Moves the label from one control to another. With null it just stops following and stays where
// it is.
void TMeasureLabel::AttachTo(TFrameControl* control) {
  if (Control) {
    Control->Events()->RemoveHandler(kCtlDestroying, this);
    Control->Events()->RemoveHandler(kCtlAfterResize, this);
  }
  Control = control;
  if (Control) Control->Events()->AddHandlers({kCtlDestroying, kCtlAfterResize}, this);
  Place();
}

void TMeasureLabel::Place() {
  if (Control == nullptr) return;
  // With a baseline the two texts are lined up: 15 for the control and 12 for the label give y =
  // 3. A negative baseline means the control has none, and the label is centred instead: heights
  // 24 and 16 give y = 4.
  const int32_t y = Control->Baseline >= 0 ? Control->Baseline - std::max(Baseline, 0)
                                           : (Control->Height() - Height()) / 2;
  TFrameControl::SetPosition(Control->Width(), y);
}

void TMeasureLabel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Control && sender == Control) {
    if (code == kCtlDestroying) {
      // The pointer must go now, since Place and Dispose would otherwise use a destroyed control.
      Control->Events()->DetachHandler(this);
      Control = nullptr;
    } else if (code == kCtlAfterResize) {
      Place();
    }
    // Events of the followed control end here; they are not the label's own and do not reach the
    // base class.
    return;
  }
  if (code == kMenuChosen) {
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    // A menu is recognised by its name, and its commands are taken as indexes into Units.
    if (menu && menu->Name() == u"measure" && !Units.empty()) {
      SelectUnit(menu->GetSelectedCommand());
      return;
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TMeasureLabel::SetUnitText(const std::u16string& text) {
  // The same text is skipped only once its element exists, so the first call builds the label even
  // when the text equals the initial one.
  if (text == UnitText && mTexts[1] != nullptr) return;
  UnitText = text;
  Rebuild();
}

// Keeps at most limit texts; a negative limit leaves none, and the label then no longer reacts to
// clicks by changing units. The shown text and UnitIndex stay as they are until the next
// SelectUnit.
void TMeasureLabel::SetUnits(const std::vector<std::u16string>& texts, int32_t limit) {
  Units.clear();
  if (limit < 0) return;
  const size_t count = std::min(texts.size(), static_cast<size_t>(limit));
  Units.assign(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count));
}

void TMeasureLabel::SelectUnit(int32_t index) {
  if (Units.empty()) return;
  const int32_t count = static_cast<int32_t>(Units.size());
  // Wraps in both directions, as % keeps the sign of a negative index: with 3 units, 3 gives 0 and
  // -1 gives (-1 + 3) % 3 = 2.
  UnitIndex = ((index % count) + count) % count;
  SetUnitText(Units[static_cast<size_t>(UnitIndex)]);
  // Raised last, so that handlers already find the new index and text.
  Change(nullptr);
}

void TMeasureLabel::Click() {
  TFrameControl::Click();
  if (!Units.empty()) SelectUnit(UnitIndex + 1);
}

void TMeasureLabel::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  // The press counts as a click only when no flag besides the left button is set.
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && (mouse->Buttons() & ~ssLeft) == 0) Click();
  // The test comes after the click because its handlers may dispose the label, which must not be
  // rebuilt then. Any mouse event starts the hover state, and MouseLeave ends it.
  if (!Released() && !Hover) {
    Hover = true;
    Rebuild();
  }
}

void TMeasureLabel::MouseLeave() {
  TFrameControl::MouseLeave();
  if (!Hover) return;
  Hover = false;
  Rebuild();
}

void TMeasureLabel::EnabledChanged() {
  TFrameControl::EnabledChanged();
  Rebuild();
}

// Makes the three text elements anew from the current unit, colours, hover and enabled state, then
// resizes and places the label. Whatever changes one of these has to call it, since Paint just
// draws the stored elements.
void TMeasureLabel::Rebuild() {
  Invalidate();
  ReleaseTexts();
  TDrawFrame* frame = Frame();
  if (frame == nullptr) return;
  TFontParams font;
  GetFont(font);
  font.BackMode = kFontBackTransparent;
  const bool enabled = IsEnabled();
  const TRgbColor disabled = Color32ToRGB24(GetStyles()->ShadowColor);
  const std::u16string parts[3] = {u" (", UnitText, u")"};
  int32_t x = 0, ascent = 0, descent = 0;
  TRect dirty{};
  for (int i = 0; i < 3; ++i) {
    TFontParams partFont = font;
    partFont.TextColor = !enabled ? disabled : i == 1 ? UnitColor : BracketColor;
    if (i == 1 && enabled && Hover) partFont.Style |= kFontUnderline;
    mTexts[i] = frame->CreateTextElement(partFont, 0, parts[i]);
    TTextFontMetrics metrics;
    mTexts[i]->GetFontMetrics(metrics);
    // The largest ascent and descent together give the label's height, so parts with different
    // fonts fit on one baseline.
    ascent = std::max(ascent, metrics.Ascent);
    descent = std::max(descent, metrics.Descent);
    // Each part starts where the widths before it end: widths 6, 20 and 4 give offsets 0, 6 and 26
    // and a label 30 wide.
    mOffsets[i] = x;
    x += mTexts[i]->GetTextWidth();
  }
  // A second pass is needed because the tops depend on the final ascent: with 12 overall, a part
  // of ascent 10 starts at 2. The drawn rectangles are collected since glyphs can reach beyond
  // their measured width.
  for (int i = 0; i < 3; ++i) {
    TTextFontMetrics metrics;
    mTexts[i]->GetFontMetrics(metrics);
    TRect drawn;
    mTexts[i]->GetDrawRect(TPoint{mOffsets[i], ascent - metrics.Ascent}, drawn);
    dirty = UniteRects(dirty, drawn);
  }
  // Baseline and size must be set before Place, which reads both.
  Baseline = ascent;
  SetSize(x, ascent + descent);
  InvalidateRect(dirty);
  Place();
}

void TMeasureLabel::Paint(TDrawSurface* surface) {
  // The wide clip lets glyphs that overhang the label's bounds be drawn whole.
  const TRect clip{-1000, -1000, Width() + 1000, Height() + 1000};
  for (int i = 0; i < 3; ++i) {
    if (mTexts[i] == nullptr) continue;
    TTextFontMetrics metrics;
    mTexts[i]->GetFontMetrics(metrics);
    surface->DrawTextElement(mTexts[i], TPoint{mOffsets[i], Baseline - metrics.Ascent}, clip);
  }
}

// --- TSmartTracker ---------------------------------------------------------------------------------

TSmartTracker* CreateSmartTracker(TDrawFrame* frame) { return New<TSmartTracker>(frame); }

void TSmartTracker::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  // Set after the base class so that its limits cannot change it. Paint needs two columns, because
  // a fractional position lies across two pixels.
  width = 2;
}

void TSmartTracker::SetAntialias(bool on) {
  if (on == Antialias) return;
  Antialias = on;
  Invalidate();
}

void TSmartTracker::SetColor(TArgbColor colour) {
  if (colour == Color) return;
  Color = colour;
  Invalidate();
}

void TSmartTracker::SetPosition(double x) {
  // Must be taken before Position is overwritten, for the comparison below.
  const int32_t before = TrackerPhase(Position, Antialias);
  Position = x;
  TPoint at;
  GetPosition(at);
  TFrameControl::SetPosition(static_cast<int32_t>(std::trunc(x)), at.Y);
  // The frame moves by whole pixels, so its content changes only with the phase: from 10.25 to
  // 11.25 the move alone is enough.
  if (TrackerPhase(x, Antialias) != before) Invalidate();
}

void TSmartTracker::Paint(TDrawSurface* surface) {
  const double whole = std::trunc(Position);
  const double f = Position - whole;
  const TArgbColor rgb = Color & 0x00FFFFFFu;
  if (Antialias) {
    // The alphas of the two columns add up to 255, and the line seems to glide between pixels: at
    // 10.25 the right one gets 64 and the left one 191. The alpha of Color itself is ignored here,
    // unlike in the plain branch.
    const auto right = static_cast<uint32_t>(RoundHalfEven(f * 255));
    surface->FillRect(TRect{0, 0, 1, Height()}, rgb | ((255 - right) << 24));
    surface->FillRect(TRect{1, 0, 2, Height()}, rgb | (right << 24));
  } else {
    const int32_t x = RoundHalfEven(Position) - static_cast<int32_t>(whole);
    surface->FillRect(TRect{x, 0, x + 1, Height()}, Color);
  }
}

void TSmartTracker::ShowTimeLabel(int32_t timeMs, int32_t parentWidth, int32_t height) {
  TFrameControl* parent = Parent();
  if (parent == nullptr) return;
  if (Label == nullptr) {
    // The label is made on first use in the parent's frame, so it shares the tracker's coordinates
    // and can lie outside the tracker's two columns.
    Label = CreateFramePanel(parent->CreateChildFrame(), nullptr);
    Label->SetColor(GetStyles()->FaceColor | 0xFF000000u);
    Label->MouseMode = 0;
  }
  Label->SetCaption(FormatTimeMs(timeMs, 3, 3, true, true));
  const int32_t width = Label->GetPreferredWidth() + Scale(6);
  // The height is asked for the final width, as it may depend on it, and is kept at 1 or more.
  const int32_t labelHeight = std::max(Label->GetPreferredHeight(width), 1);
  Label->SetSize(width, labelHeight);
  const double fraction = Position - std::trunc(Position);
  TPoint at;
  GetPosition(at);
  int32_t x = at.X + Scale(7) + static_cast<int32_t>(std::lround(fraction));
  // Past the parent's right edge the label changes to the left side. At scale 1 with the tracker
  // at 180, a label 40 wide and a parent of 200, 187 + 40 is too far, so x becomes 180 - 7 - 40 =
  // 133.
  if (x + width > parentWidth) x = at.X - Scale(7) - width;
  Label->SetPosition(x, (height - labelHeight) / 2);
}

// --- TResizePanel ----------------------------------------------------------------------------------

TResizePanel* CreateResizePanel(TDrawFrame* frame) { return New<TResizePanel>(frame); }

void TResizePanel::Dispose() {
  // A picture that is not owned stays with its giver.
  if (!Released() && OwnsPicture) ReleaseRef(Picture);
  TFrameControl::Dispose();
}

void TResizePanel::SetFillColour(TArgbColor colour) {
  if (colour == FillColour) return;
  FillColour = colour;
  Invalidate();
}

void TResizePanel::SetPicture(TImage* picture, bool owns) {
  const bool repaint = Picture != nullptr || picture != nullptr;
  if (Picture != picture) {
    // OwnsPicture still describes the old picture here, so it may be updated only after this
    // release. Passing the same picture again releases nothing and just changes who owns it.
    if (OwnsPicture) ReleaseRef(Picture);
    Picture = picture;
  }
  OwnsPicture = owns && picture != nullptr;
  if (repaint) Invalidate();
}

void TResizePanel::SetSideLine(bool on, uint8_t side, TArgbColor colour) {
  SideLine = on;
  Side = side;
  SideColour = colour;
  Invalidate();
}

int32_t TResizePanel::PtInControl(int32_t x, int32_t y) {
  // The margins widen the area that takes the mouse, not what is drawn: a panel 4 wide with
  // margins of 3 is hit from -3 to 7, which makes a thin splitter easier to grab.
  const TRect area{-HitMargins.Left, -HitMargins.Top, Width() + HitMargins.Right, Height() + HitMargins.Bottom};
  return PointInRect(area, x, y) ? 1 : 0;
}

void TResizePanel::AfterMove() {
  // Both flags are settled before the base call, so code run from there can tell a drag from a
  // move made by the program.
  LastMoveByDrag = MovingByDrag;
  MovingByDrag = false;
  TFrameControl::AfterMove();
}

void TResizePanel::MouseEvent(TMouseData* mouse) {
  const bool both = (MovableAxes & (kMoveHorizontal | kMoveVertical)) == (kMoveHorizontal | kMoveVertical);
  if (both) mouse->Cursor = kCursorFourWay;
  else if (MovableAxes & kMoveVertical) mouse->Cursor = kCursorNorthSouth;
  else if (MovableAxes & kMoveHorizontal) mouse->Cursor = kCursorWestEast;
  TPoint position;
  GetPosition(position);
  // The mouse in the parent's coordinates.
  const TPoint at{mouse->LocalPt.X + position.X, mouse->LocalPt.Y + position.Y};
  const uint8_t held = mouse->Buttons();
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && (held & ~ssLeft) == 0) {
    // The offset keeps the grabbed point under the mouse: a panel at 100 grabbed 5 pixels in goes
    // to 125 when the mouse reaches 130. Parent coordinates are used because local ones shift as
    // the panel moves.
    GrabOffset = TPoint{at.X - position.X, at.Y - position.Y};
    Dragging = true;
  } else if (mouse->Kind == kMouseUp && Dragging) {
    // Letting go of another button while the left one is still held does not end the drag.
    if (held == 0 || mouse->Button == kButtonLeft) Dragging = false;
  } else if (mouse->Kind == kMouseMove && Dragging && (held & ssLeft) != 0) {
    TPoint target = position;
    if (MovableAxes & kMoveHorizontal) target.X = at.X - GrabOffset.X;
    if (MovableAxes & kMoveVertical) target.Y = at.Y - GrabOffset.Y;
    // Without a change there is no move, and the drag flag must not be set for one.
    if (!(target == position)) {
      MovingByDrag = true;
      TFrameControl::SetPosition(target.X, target.Y);
    }
  } else if (mouse->Kind != kMouseMove || Dragging) {
    // Anything else ends the drag, such as a press of a second button or a move without the left
    // button, which means its release was missed.
    Dragging = false;
  }
  TFrameControl::MouseEvent(mouse);
}

// Gives the strip of the given width along the inner edge of one side: for a rectangle of 100 by
// 20, the right side at width 1 runs from x = 99 to 100. An unknown side fails an assertion and
// sets no result.
void SideRect(const TRect& rect, uint8_t side, int32_t width, TRect& result) {
  switch (side) {
    case kSideLeft: result = TRect{rect.Left, rect.Top, rect.Left + width, rect.Bottom}; break;
    case kSideTop: result = TRect{rect.Left, rect.Top, rect.Right, rect.Top + width}; break;
    case kSideRight: result = TRect{rect.Right - width, rect.Top, rect.Right, rect.Bottom}; break;
    case kSideBottom: result = TRect{rect.Left, rect.Bottom - width, rect.Right, rect.Bottom}; break;
    default: AssertFailed("SideRect: unknown side", kControlsUnit, __LINE__);
  }
}

void TResizePanel::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, Width(), Height()};
  // Drawn from back to front: fill, side line, then the centred picture. A picture larger than the
  // panel gets a negative offset and stays centred.
  if (Filled) surface->FillRect(client, FillColour);
  if (SideLine) {
    TRect line;
    SideRect(client, Side, 1, line);
    surface->FillRect(line, SideColour);
  }
  if (Picture)
    surface->DrawBitmap(Picture, client, (Width() - Picture->Width()) / 2, (Height() - Picture->Height()) / 2);
}

// --- TMenuHelper -----------------------------------------------------------------------------------

TMenuHelper::TMenuHelper(TFrameControl* control, bool ownedByControl) {
  Services = GetControlFormServices(control);
  if (ownedByControl && control) control->TagList()->Add(this);
  Menu = New<TMenuDesc>(u"menuhelper");
  Menu->AddHandler(this, false, kMenuChosen);
}

void TMenuHelper::Dispose() {
  // Detached before the menu is freed, so that freeing it cannot call back into the helper.
  if (Menu) Menu->DetachHandler(this);
  FreeAndNil(Menu);
  TEventHandler::Dispose();
}

void TMenuHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  auto* menu = dynamic_cast<TMenuDesc*>(sender);
  if (code != kMenuChosen || menu == nullptr || !OnCommand) {
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  // The index belongs to the sending menu, which may be a sub-menu. One outside its items means
  // there is no command to run.
  const int32_t index = menu->ChosenIndex();
  if (index < 0 || index >= menu->Count()) return;
  // A copy: what the callback writes to it is dropped here, whereas QueryItems stores it.
  int32_t ticked = menu->Item(index).CheckKind;
  OnCommand(false, menu->Item(index).Command, ticked);
}

// Returns the helper so that calls can be chained, for instance with SetLastShortcut directly
// after the command it belongs to.
TMenuHelper* TMenuHelper::AddCommand(const std::u16string& caption, int32_t commandId) {
  Menu->AddCommand(caption, commandId, true);
  return this;
}

TMenuHelper* TMenuHelper::AddSeparator() {
  Menu->AddSeparator();
  return this;
}

TMenuHelper* TMenuHelper::SetLastShortcut(const std::u16string& text) {
  // Works on the item added last, so it has to precede the next Add call. Text that does not parse
  // removes the item's shortcut.
  if (Menu->Count() == 0) return this;
  TShortCut shortcut;
  if (ParseShortCutText(text, shortcut)) Menu->SetShortcut(shortcut.KeyCode, shortcut.Modifiers, Menu->Count() - 1);
  else Menu->ClearShortcut(Menu->Count() - 1);
  return this;
}

// Asks the callback for the state of each item, sub-menus first, and answers whether anything is
// enabled. A head without a command is enabled when something below it is; one with a command also
// needs the callback's consent. The callback must be set, which Popup checks beforehand.
bool TMenuHelper::QueryItems(TMenuDesc* menu) {
  bool any = false;
  for (TMenuItemDesc& item : menu->Items) {
    if (item.Caption == u"-") continue;
    bool enabled = false;
    if (item.SubMenu) enabled = QueryItems(item.SubMenu);
    if (item.Command != 0 || item.SubMenu == nullptr) {
      int32_t ticked = item.CheckKind;
      const bool answer = OnCommand(true, item.Command, ticked);
      // The callback may write any number, but CheckKind takes 0 to 3.
      item.CheckKind = static_cast<uint8_t>(std::clamp(ticked, 0, 3));
      enabled = item.SubMenu ? enabled && answer : answer;
    }
    item.Disabled = !enabled;
    any = any || enabled;
  }
  return any;
}

bool TMenuHelper::Popup(const TPoint& screenPoint, bool query) {
  if (!OnCommand || Menu == nullptr || Menu->Count() == 0) return false;
  // When the query leaves every item disabled, no menu is shown.
  if (query && !QueryItems(Menu)) return false;
  for (TMenuItemDesc& item : Menu->Items) {
    if (item.SubMenu == nullptr) continue;
    // Sub-menus may have been added since the last call, so they are hooked at each opening.
    // Detaching first prevents a second registration, which would run one choice twice.
    item.SubMenu->DetachHandler(this);
    item.SubMenu->AddHandler(this, true, kMenuChosen);
  }
  return PopupMenuAt(Services, Menu, screenPoint.X, screenPoint.Y, false);
}

// --- shortcut table --------------------------------------------------------------------------------

void AddShortcuts(TShortcutTable& table, TMenuDesc* menu, bool freeMenu) {
  if (menu == nullptr) return;
  // Goes through the menu depth first, with an item's own shortcut before those of its sub-menu.
  // This order decides which of two equal shortcuts FindShortcut returns.
  for (const TMenuItemDesc& item : menu->Items) {
    if (item.Shortcut != 0) {
      uint32_t modifiers = 0;
      if (item.Shortcut & 0x1000) modifiers |= ssCmd;
      if (item.Shortcut & 0x2000) modifiers |= ssShift;
      if (item.Shortcut & 0x4000) modifiers |= ssCtrl;
      if (item.Shortcut & 0x8000) modifiers |= ssAlt;
      if (table.Count > 2 * static_cast<int32_t>(table.Items.size()))
        AssertFailed("AddShortcuts: count beyond the table", kControlsUnit, __LINE__);
      // The table starts with 16 entries and doubles when full. Count and not the vector's size
      // tells how many are in use.
      if (table.Count >= static_cast<int32_t>(table.Items.size()))
        table.Items.resize(table.Items.empty() ? kShortcutStart : table.Items.size() * 2);
      // The word holds the key in its low byte, the modifiers from bit 16 and the mask of compared
      // modifiers from bit 24. A shortcut of 0x4053 becomes key 0x53 with ssCtrl and mask 0x0F.
      table.Items[static_cast<size_t>(table.Count++)] =
          TShortcutEntry{(item.Shortcut & 0xFFu) | (modifiers << 16) | (kModifierMask << 24), item.Command};
    }
    // Sub-menus are passed with false, so this call frees just the outermost menu, after the loop
    // has finished reading the items.
    AddShortcuts(table, item.SubMenu, false);
  }
  if (freeMenu) menu->Free();
}

int32_t FindShortcut(const TShortcutTable& table, uint8_t modifiers, uint16_t key) {
  const int32_t count = std::min(table.Count, static_cast<int32_t>(table.Items.size()));
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t word = table.Items[static_cast<size_t>(i)].KeyWord;
    const uint32_t mask = word >> 24;
    // The modifiers must match exactly within the mask, while bits outside it are ignored: 0x14 &
    // 0x0F compares as 0x04. The answer is the index of the first match, not its command.
    if ((word & 0xFFFFu) == key && ((word >> 16) & 0xFFu) == (modifiers & mask)) return i;
  }
  return -1;
}

// --- pictures --------------------------------------------------------------------------------------

TImage* GetLockPicture() {
  // The picture is shared and stays owned here: callers must not free it, and a panel should get
  // it without ownership. Null means it could not be loaded.
  if (!gLockTried) {
    gLockTried = true;
    gLockPicture = DecodePicture(u"RES:EDITORLOCK.BMP");
  }
  return gLockPicture;
}

TImage* GetSavePicture() {
  if (!gSaveTried) {
    gSaveTried = true;
    gSavePicture = DecodePicture(u"RES:EDITORSAVE.BMP");
  }
  return gSavePicture;
}

void FinalizeObjectEditorControls() {
  FreeAndNil(gLockPicture);
  FreeAndNil(gSavePicture);
  // Clearing the flags lets a later request load the pictures again. Pointers handed out before
  // this call must no longer be used.
  gLockTried = gSaveTried = false;
}

// Makes a dialog on its own host form. The caller receives the form services through the reference
// and has to keep them while the dialog is in use.
TFrameDialogForm* NewEditorDialog(TRef<TFormServices>& services, const std::u16string& caption) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TFrameDialogForm>(root, true, true);
      },
      kHostDialog);
  // Taken over before the check below, so the services are released properly even when no dialog
  // was made. Callers should therefore test the returned pointer, not the services.
  services = TRef<TFormServices>::Adopt(made);
  auto* dialog = static_cast<TFrameDialogForm*>(object);
  if (dialog == nullptr || !services) return nullptr;
  services->SetCaption(caption);
  dialog->AddOkButton(u"");
  dialog->AddCancelButton(u"");
  return dialog;
}

}  // namespace slm
