/*
 * Lays out a scrollable list of option lines whose cells hold a control and exchange its value as
 * text. UpdateLayout lets each line place its cells in the columns of its format, stacks the lines
 * on the Content panel and then shows, hides or refreshes the scroll bar. Scrolling moves Content
 * to a negative y, and the bar's position is a fraction of ScrollMax. CreateContent has to run
 * before lines are added if they are to land on that panel. Radio buttons exclude each other
 * across lines through the section number that cells take from their line.
 */
#include "toolkit/options/kvFrameOptionsList.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameAnimateUtils.h"

namespace slm {

namespace {

// One wheel step or scroll-bar line, before scaling.
constexpr int32_t kOptionsLineStep = 32;

// New controls of a cell must leave the wheel to the list; the default comes back on any exit.
class TWheelDefaultOff {
 public:
  // The default is shared by all controls, so it is switched off only while a cell's creator runs.
  // The saved value, not a fixed true, is put back, which keeps nested guards correct.
  TWheelDefaultOff() : mSaved(TFrameControl::DefaultTakesWheel()) { TFrameControl::DefaultTakesWheel() = false; }
  ~TWheelDefaultOff() { TFrameControl::DefaultTakesWheel() = mSaved; }
  TWheelDefaultOff(const TWheelDefaultOff&) = delete;
  TWheelDefaultOff& operator=(const TWheelDefaultOff&) = delete;

 private:
  bool mSaved;
};


// The rule right of a section title.
class THeaderProp : public TOptionsProp {
 public:
  // The caption is both the control and the caption of the cell. The rule is its Secondary, so
  // AfterResize gives the title its preferred width and the rule whatever is left.
  explicit THeaderProp(TDrawFrame* frame) : TOptionsProp(frame) {
    TFrameCaption* caption = CreateFrameCaption(CreateChildFrame());
    caption->SetFontColor(MakeRGB24(37, 103, 170));
    SetControls(caption, caption);
    MarginTop = ScaleY(13);
    MarginBottom = ScaleY(13);
    TFramePanel* rule = CreateFramePanel(CreateChildFrame(), GetStyles());
    rule->SetColor(RGBAToColor32(213, 223, 229, 255));
    rule->MouseMode = 0;
    // Only the height counts here; AfterResize sets the width.
    rule->SetSize(0, 1);
    Secondary = rule;
  }

 protected:
  ~THeaderProp() override = default;
};

// A caption that acts as a link once its helper is activated; until then the mouse passes it.
class TLinkCaptionProp : public TOptionsProp {
 public:
  explicit TLinkCaptionProp(TDrawFrame* frame) : TOptionsProp(frame) {
    TFrameCaption* caption = CreateFrameCaption(CreateChildFrame());
    SetControls(caption, caption);
    THyperlinkHelper* helper = GetHyperlinkHelper(caption);
    helper->TransparentWhenInactive = true;
    helper->SetInactive(true);
  }

 protected:
  ~TLinkCaptionProp() override = default;
};

}  // namespace

// --- cells ---------------------------------------------------------------------------------------

TOptionsProp::TOptionsProp(TDrawFrame* frame) : TFrameControl(frame) {
  // Margins lie outside the cell's own size: TOptionsLine::LayoutProps subtracts them from the
  // column width and adds them to the line height.
  MarginLeft = ScaleX(3);
  MarginTop = ScaleY(4);
  MarginRight = ScaleX(3);
  MarginBottom = ScaleY(4);
}

void TOptionsProp::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && sender == mControl && mControl != nullptr) {
    auto* radio = dynamic_cast<TFrameRadioButton*>(mControl);
    // A radio that is not checked is ignored, so a change event raised by UncheckGroupRadios ends
    // here and does not start another round.
    if (radio != nullptr && radio->Checked) ApplyToLineProps(Line, this, false);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TOptionsProp::AfterResize() {
  if (mControl != nullptr) {
    mControl->SetPosition(0, 0);
    if (Secondary != nullptr) {
      const int32_t w = std::min(mControl->GetPreferredWidth(), mWidth);
      mControl->SetSize(w, mHeight);
      // In a cell 200 wide with a control that prefers 60 and margins of 3 and 3, Secondary starts
      // at 66 and is 134 wide.
      const int32_t x = w + MarginLeft + MarginRight;
      Secondary->SetPosition(x, (mHeight - Secondary->Height()) / 2 + 1);
      Secondary->SetSize(std::max(mWidth - x, 0), Secondary->Height());
    } else {
      mControl->SetSize(mWidth, mHeight);
    }
  }
  TFrameControl::AfterResize();
}

int32_t TOptionsProp::GetPreferredWidth() { return mControl != nullptr ? mControl->GetPreferredWidth() : mWidth; }

// With a Secondary the control is measured at its preferred width, as it does not get the whole
// cell. The two stand side by side, so the taller one decides.
int32_t TOptionsProp::GetPreferredHeight(int32_t width) {
  if (mControl == nullptr) return mHeight;
  const int32_t h = mControl->GetPreferredHeight(Secondary != nullptr ? mControl->GetPreferredWidth() : width);
  return Secondary != nullptr ? std::max(h, Secondary->Height()) : h;
}

// Reading and writing a value both go through this method: GetValueText calls it with write false,
// SetValueText with write true. This version has no value, so it drops what is written and reads
// as empty text.
void TOptionsProp::AccessValue(const std::u16string& newText, bool write, std::u16string& current) {
  (void)newText;
  (void)write;
  current.clear();
}

void TOptionsProp::GetCaption(std::u16string& text) {
  if (Caption != nullptr) text = Caption->Text;
  else text.clear();
}

// Needs the caption that SetControls assigns; without one the text is dropped.
void TOptionsProp::Setup(const std::u16string& text) {
  if (Caption == nullptr) return;
  std::u16string shown;
  StripAmpersands(text, shown);
  Caption->SetCaption(shown);
}

// A name that FindParamId does not know gives a negative id and is ignored.
void TOptionsProp::SetParam(const std::u16string& name, int32_t value) {
  const int32_t id = FindParamId(Params, name);
  if (id >= 0) ApplyIntParam(id, value);
}

bool TOptionsProp::ApplyIntParam(int32_t, int32_t) { return false; }
bool TOptionsProp::ApplyTextParam(int32_t, const std::string&) { return false; }

// The change handler moves only when the control really changes, so setting the same control twice
// does not register it twice. The previous control is not freed here.
void TOptionsProp::SetControls(TFrameControl* value, TFrameCaption* caption) {
  if (mControl != nullptr && mControl != value) mControl->Events()->RemoveHandler(kCtlChange, this);
  if (value != nullptr && value != mControl) value->Events()->AddHandler(kCtlChange, this);
  mControl = value;
  Caption = caption;
}

// With a ValueList the stored text is an index into it: for the items Low and High, a stored 1
// reads as High. Text that is no valid index is returned unchanged.
std::u16string TOptionsProp::GetValueText() {
  std::u16string text;
  AccessValue(std::u16string(), false, text);
  if (!ValueList.empty()) {
    const int32_t n = StrToIntDefW(text, -1);
    if (n >= 0 && n < static_cast<int32_t>(ValueList.size())) text = ValueList[static_cast<size_t>(n)];
  }
  return text;
}

// The reverse of GetValueText: High is written as 1 for the items Low and High. The first matching
// item wins, and text that matches none is written as it stands.
void TOptionsProp::SetValueText(const std::u16string& text) {
  std::u16string stored = text;
  for (size_t i = 0; i < ValueList.size(); ++i)
    if (SameTextW(ValueList[i], text)) {
      stored = IntToStrW(static_cast<int32_t>(i));
      break;
    }
  std::u16string current;
  AccessValue(stored, true, current);
}

// Parses the text after the ValueList lookup: with the items 10 and 20, a stored 1 gives 20. Text
// that is not a number gives 0.
int32_t TOptionsProp::GetValueInt() { return StrToIntDefW(GetValueText(), 0); }

void TOptionsProp::SetValueInt(int32_t value) { SetValueText(IntToStrW(value)); }

// Empty input gives no items, but empty parts are kept: "a,,b" gives three items and "a," gives
// two, the last one empty.
std::vector<std::u16string> SplitOptionItems(const std::u16string& items, char16_t separator) {
  std::vector<std::u16string> result;
  if (items.empty()) return result;
  size_t start = 0;
  for (;;) {
    const size_t at = items.find(separator, start);
    result.push_back(items.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
    if (at == std::u16string::npos) break;
    start = at + 1;
  }
  return result;
}

TOptionsProp* TOptionsProp::SetValueList(const std::u16string& items) {
  ValueList = SplitOptionItems(items, u',');
  return this;
}

TFrameControl* TOptionsProp::SetControlName(const std::u16string& name) { return slm::SetControlName(mControl, name); }

// The sender keeps its check, and cells of another section are left alone. The section is the one
// the cell took when it was inserted into its line.
void TOptionsProp::UncheckGroupRadios(TOptionsProp* sender, bool thisLineOnly) {
  (void)thisLineOnly;
  if (sender == this || sender == nullptr || sender->Section != Section) return;
  if (auto* radio = dynamic_cast<TFrameRadioButton*>(mControl)) radio->SetChecked(false);
}

// The name is kept as UTF-8; FindControl converts its argument the same way before it searches.
TFrameControl* SetControlName(TFrameControl* control, const std::u16string& name) {
  if (control != nullptr) control->Name = WideToUTF8(name);
  return control;
}

// Without a list only the line's own cells can be asked. Otherwise the call goes to the cells of
// every line, and the section test in UncheckGroupRadios narrows it to the group.
void ApplyToLineProps(TOptionsLine* line, TOptionsProp* sender, bool thisLineOnly) {
  if (line == nullptr) return;
  if (thisLineOnly || line->List == nullptr) {
    for (TOptionsProp* prop : line->Props) prop->UncheckGroupRadios(sender, thisLineOnly);
    return;
  }
  for (TOptionsLine* other : line->List->Lines)
    for (TOptionsProp* prop : other->Props) prop->UncheckGroupRadios(sender, thisLineOnly);
}

TOptionsProp* AllocHeaderProp(TDrawFrame* frame) { return New<THeaderProp>(frame); }

TOptionsProp* AllocLinkCaptionProp(TDrawFrame* frame) { return New<TLinkCaptionProp>(frame); }

TOptionsProp* AllocSpacerProp(TDrawFrame* frame) {
  TOptionsProp* prop = New<TOptionsProp>(frame);
  // The cell has no control, so GetPreferredHeight returns this height and the spacer keeps it.
  // The width is set by LayoutProps.
  prop->SetSize(0, 8);
  return prop;
}

// --- lines ---------------------------------------------------------------------------------------

TOptionsLine::TOptionsLine(TDrawFrame* frame, TFrameOptionsList* list)
    : TFramePanel(frame, list != nullptr ? list->GetStyles() : nullptr), List(list) {
  // The wheel is left to the list, which does the scrolling.
  TakesWheel = false;
  SetColor(list != nullptr ? list->BackgroundColor : 0);
}

// Props holds plain pointers to cells that go with the frame tree, so it is emptied before the
// base class takes the children down.
void TOptionsLine::Dispose() {
  if (!Released()) Props.clear();
  TFramePanel::Dispose();
}

void TOptionsLine::HandleEvent(TObject* sender, int32_t code, void* param) { TFramePanel::HandleEvent(sender, code, param); }

// The new cell gets its text and value before the layout runs, because its height is measured from
// its content. An index equal to PropCount() appends; an index out of range or a null creator
// gives null and creates nothing.
TOptionsProp* TOptionsLine::InsertPropAt(int32_t index, TOptionsPropCreator creator, const std::u16string& setup,
                                         const std::u16string& value) {
  if (index < 0 || index > PropCount() || creator == nullptr) return nullptr;
  TOptionsProp* prop;
  {
    TWheelDefaultOff wheelOff;
    prop = creator(CreateChildFrame());
  }
  if (!setup.empty()) prop->Setup(setup);
  if (!value.empty()) prop->SetValueText(value);
  const bool inserted = InsertProp(index, prop);
  SLM_ASSERT(inserted, "Assertion failure");
  LayoutProps();
  // The list is laid out again only if this line really stands at its Index there; a line not yet
  // in the list just arranges its own cells.
  if (List != nullptr && Index < List->LineCount() && List->Line(Index) == this) List->UpdateLayout(Index);
  return prop;
}

// The cell copies the line's section at this moment, so the line's Section must be set before
// cells are added.
bool TOptionsLine::InsertProp(int32_t index, TOptionsProp* prop) {
  if (prop == nullptr || index < 0 || index > PropCount()) return false;
  Props.insert(Props.begin() + index, prop);
  prop->Line = this;
  prop->Section = Section;
  return true;
}

TOptionsProp* TOptionsLine::Prop(int32_t index) const {
  return index >= 0 && index < PropCount() ? Props[static_cast<size_t>(index)] : nullptr;
}

TFrameControl* TOptionsLine::GetPropControl(int32_t index) const { return PropControl(Prop(index)); }

// Gives the start of a column, held to the client width. A column past the end of the format gives
// the client width itself, which makes the last cell reach the right edge.
int32_t TOptionsLine::GetColumnX(int32_t column) {
  if (List == nullptr) return 0;
  TPoint client;
  List->GetClientSize(client);
  const TOptionsLineFormat* format = List->GetLineFormat(FormatIndex);
  if (format != nullptr && column >= 0 && column < format->Count()) {
    int32_t x = std::min(format->Columns[static_cast<size_t>(column)], client.X);
    // With Clamp a later column lying further left pulls this one back: for columns at 200 and
    // 120, column 0 starts at 120.
    if (format->Clamp)
      for (int32_t j = column + 1; j < format->Count(); ++j) x = std::min(x, format->Columns[static_cast<size_t>(j)]);
    return x;
  }
  return column <= 0 ? 0 : client.X;
}

// Works in two passes: the line is as high as its tallest cell with margins, and cells can be
// centred only once that height is known.
void TOptionsLine::LayoutProps() {
  // The one extra entry is the right edge of the last cell.
  std::vector<int32_t> columns(Props.size() + 1);
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = GetColumnX(static_cast<int32_t>(i));
  int32_t height = 0, right = 0;
  for (size_t i = 0; i < Props.size(); ++i) {
    TOptionsProp* prop = Props[i];
    // Columns at 12 and 200 with margins of 3 and 3 leave a width of 182; a column too narrow for
    // its margins gives 0.
    const int32_t w = std::max(columns[i + 1] - columns[i] - prop->MarginLeft - prop->MarginRight, 0);
    prop->SetWidthFitHeight(w);
    height = std::max(height, prop->Height() + prop->MarginTop + prop->MarginBottom);
  }
  const int32_t left = List != nullptr ? List->MarginLeft : 0;
  for (size_t i = 0; i < Props.size(); ++i) {
    TOptionsProp* prop = Props[i];
    const int32_t x = left + columns[i] + prop->MarginLeft;
    prop->SetPosition(x, (height - prop->MarginTop - prop->MarginBottom - prop->Height()) / 2 + prop->MarginTop);
    right = std::max(right, x + prop->Width());
  }
  SetSize(List != nullptr ? List->Width() : right, height);
}

void TOptionsLine::ScrollIntoView() {
  if (List == nullptr || !List->HasScrollBar()) return;
  TRect rect;
  GetBoundsRect(rect);
  // The handler may change the rectangle, for instance to bring neighbouring lines into view as
  // well.
  if (OnGetRect) OnGetRect(this, rect);
  List->ScrollRectIntoView(rect);
}

// The line switches its visibility in one step after the delay; it does not move gradually. A
// second call while one is pending replaces the target and restarts the delay, but requests no
// further tick.
void TOptionsLine::StartAnimation(bool visible, uint32_t delayMs) {
  AnimTarget = visible;
  AnimDelay = delayMs;
  AnimStart = GetTickMs();
  if (!Animating) {
    Animating = true;
    RequestAnimationTick(this, TickCounter);
  }
}

void TOptionsLine::RefreshTick() {
  BeginAnimationTick(this, TickCounter);
  bool relayout = false;
  if (Animating) {
    if (GetTickMs() - AnimStart <= AnimDelay) {
      // Still waiting, so another tick has to be requested or the change would never come.
      RequestAnimationTick(this, TickCounter);
    } else {
      Animating = false;
      SetVisible(AnimTarget);
      relayout = true;
    }
  }
  EndAnimationTick(this, TickCounter);
  // LayoutLines counts only visible lines, so this is what closes or opens the gap left by the
  // change.
  if (relayout && List != nullptr) List->UpdateLayout(0);
  TFramePanel::RefreshTick();
}

// --- list ----------------------------------------------------------------------------------------

TFrameOptionsList::TFrameOptionsList(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}

void TFrameOptionsList::Dispose() {
  if (!Released()) {
    // The children go with the frame tree; nothing may reach them through these fields now.
    Lines.clear();
    Content = nullptr;
    ScrollBar = nullptr;
  }
  TFormComponent::Dispose();
  Formats.clear();
}

// Once Content exists, new children land on it and scroll with it. Content itself and the scroll
// bar must stay on the list, which is why their creation names TFrameControl::CreateChildFrame
// explicitly.
TDrawFrame* TFrameOptionsList::CreateChildFrame() {
  return Content != nullptr ? Content->CreateChildFrame() : TFrameControl::CreateChildFrame();
}

// A second call returns at once, so the handlers are added only once.
void TFrameOptionsList::CreateContent() {
  if (Content != nullptr) return;
  Content = CreateFramePanel(TFrameControl::CreateChildFrame(), GetStyles());
  Content->SetColor(BackgroundColor);
  Content->SetPosition(MarginLeft, 0);
  Content->Events()->AddHandlers({kCtlMouse, kCtlFocusedChildChanged}, this);
  Events()->AddHandler(kCtlMouse, this);
  TOptionsLineFormat* format = GetLineFormat(0);
  // Columns put into format 0 beforehand are kept; only an empty format gets the default column.
  if (format->Count() == 0) format->AddColumn(ScaleX(12));
  format->Clamp = true;
  ClearFocusOnClick = true;
}

TFrameControl* TFrameOptionsList::CreateScrollBar(TDrawFrame* frame) {
  if (ScrollBarCreator) return ScrollBarCreator(frame, GetStyles(), 2);
  return AllocFrameScrollBar(frame, GetStyles(), 2);
}

// The new section starts before the line is added, because AddLineInFrame stamps the current
// section number on the line.
TOptionsLine* TFrameOptionsList::AddSectionHeader(const std::u16string& title, int32_t format) {
  NewSection();
  TOptionsLine* line = AddLine(format);
  line->AddProp(AllocHeaderProp, title, std::u16string());
  return line;
}

TOptionsLine* TFrameOptionsList::AddLineOnFrame(TFrameControl* frame, int32_t format) {
  if (frame == nullptr) frame = this;
  return AddLineInFrame(frame->CreateChildFrame(), format);
}

TOptionsLine* TFrameOptionsList::AddLineInFrame(TDrawFrame* frame, int32_t format) {
  // A line without cells has no height, so an empty last line is given a spacer once another line
  // follows it.
  if (!Lines.empty() && Lines.back()->PropCount() == 0) Lines.back()->AddProp(AllocSpacerProp, {}, {});
  auto* line = New<TOptionsLine>(frame, this);
  line->FormatIndex = format;
  line->Section = SectionCounter;
  // The count before the push is the position the line is about to take. Layout can then start
  // there, since the lines above do not move.
  line->Index = LineCount();
  Lines.push_back(line);
  UpdateLayout(line->Index);
  return line;
}

TOptionsLine* TFrameOptionsList::LastLine() {
  if (Lines.empty()) AddLine(0);
  return Lines.back();
}

TOptionsLine* TFrameOptionsList::Line(int32_t index) const {
  return index >= 0 && index < LineCount() ? Lines[static_cast<size_t>(index)] : nullptr;
}

// Both ends are inclusive and are held to the existing lines; a range that lies outside them or is
// reversed changes nothing.
void TFrameOptionsList::DeleteLines(int32_t first, int32_t last) {
  if (first < 0) first = 0;
  if (first >= LineCount() || last < first) return;
  last = std::min(last, LineCount() - 1);
  if (Content != nullptr) {
    // The focus is taken off a doomed line first, so Content does not go on pointing at a freed
    // control.
    TFrameControl* focused = Content->FocusedChild();
    for (int32_t i = first; i <= last; ++i)
      if (focused == Lines[static_cast<size_t>(i)]) Content->SetFocusedChild(nullptr);
  }
  // The counter takes the section of the last line deleted or moved down.
  SectionCounter = last + 1 < LineCount() ? Lines.back()->Section : Lines[static_cast<size_t>(last)]->Section;
  // The lines leave the list before they are freed, so code that runs during Free does not find
  // them in Lines. The lines that remain are renumbered before the layout, which depends on their
  // positions.
  std::vector<TOptionsLine*> doomed(Lines.begin() + first, Lines.begin() + last + 1);
  Lines.erase(Lines.begin() + first, Lines.begin() + last + 1);
  for (TOptionsLine* line : doomed) line->Free();
  for (int32_t i = first; i < LineCount(); ++i) Lines[static_cast<size_t>(i)]->Index = i;
  UpdateLayout(first);
}

// Formats are made on demand, so only a negative index gives null. The array grows by doubling
// from 4: index 9 makes it 16. Growing moves the references and not the formats, so pointers
// returned earlier stay valid.
TOptionsLineFormat* TFrameOptionsList::GetLineFormat(int32_t index) {
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) >= Formats.size()) {
    size_t capacity = std::max<size_t>(Formats.size(), 4);
    while (capacity <= static_cast<size_t>(index)) capacity *= 2;
    Formats.resize(capacity);
  }
  TRef<TOptionsLineFormat>& format = Formats[static_cast<size_t>(index)];
  if (!format) format = MakeRef<TOptionsLineFormat>();
  return format.Get();
}

TOptionsLine* TFrameOptionsList::FocusedLine() {
  return Content != nullptr ? dynamic_cast<TOptionsLine*>(Content->FocusedChild()) : nullptr;
}

TFrameControl* TFrameOptionsList::FindControl(const std::u16string& name) { return FindControlByName(this, WideToUTF8(name)); }

// True only when the walk reached the end. A visitor that sets stop gives false, even on the last
// cell.
bool TFrameOptionsList::ForEachProp(bool onlyWithValues, const std::function<void(TOptionsProp*, bool&)>& visit) {
  if (!visit) return false;
  bool stop = false;
  for (TOptionsLine* line : Lines)
    for (TOptionsProp* prop : line->Props) {
      if (onlyWithValues && !prop->HasValue()) continue;
      visit(prop, stop);
      if (stop) return false;
    }
  return true;
}

bool TFrameOptionsList::HasScrollBar() const { return ScrollBar != nullptr && ScrollBar->IsVisible(); }

int32_t TFrameOptionsList::ScrollBarWidth() const { return HasScrollBar() ? ScrollBar->Width() : 0; }

void TFrameOptionsList::GetClientSize(TPoint& size) {
  size.X = mWidth - MarginLeft - MarginRight - ScrollBarWidth();
  size.Y = (Content != nullptr ? Content->Height() : mHeight) - MarginTop - MarginBottom;
}

// The clip rectangle is set before clipping is switched on; AfterResize keeps it in step with the
// size from then on.
void TFrameOptionsList::SetClipped(bool clipped) {
  if (clipped == Clipped) return;
  Clipped = clipped;
  if (Frame() == nullptr) return;
  if (clipped) Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
  Frame()->SetClipped(clipped);
}

void TFrameOptionsList::SetScrollBarVisible(bool visible) {
  if (visible == HasScrollBar()) return;
  if (visible) {
    if (ScrollBar == nullptr) {
      TFrameControl* bar = CreateScrollBar(TFrameControl::CreateChildFrame());
      ScrollBar = dynamic_cast<TFrameScrollBar*>(bar);
      SLM_ASSERT(ScrollBar != nullptr || bar == nullptr, "Assertion failure");
      // A creator may return null, and the list then stays without a bar; a control of another
      // type trips the assertion.
      if (ScrollBar == nullptr) return;
      // A zero thickness: the bar fixes its own.
      ScrollBar->SetSize(0, mHeight);
      ScrollBar->Events()->AddHandler(kCtlChange, this);
    }
    ScrollBar->SetVisible(true);
  } else {
    ScrollBar->SetVisible(false);
    // Without a bar the user could not scroll back, so Content returns to the top.
    if (Content != nullptr) Content->SetPosition(MarginLeft, 0);
  }
  // The bar's width changes the client width and with it the columns, so all lines are laid out
  // again. LayoutLines is called directly because UpdateLayout would decide about the bar again
  // and could come back here.
  LayoutLines(0);
  UpdateScrollBar();
}

// Lines above from are taken as already placed: the first y is the bottom of the line before it,
// where a hidden line adds no height. Returns the height of all lines with both margins, which
// UpdateLayout compares with the list's height.
int32_t TFrameOptionsList::LayoutLines(int32_t from) {
  int32_t y;
  if (from < 1) {
    y = MarginTop;
    from = 0;
  } else {
    // After the last lines are deleted, from equals the line count; no line is placed then, but
    // Content still gets its new size.
    from = std::min(from, LineCount());
    const TOptionsLine* above = Lines[static_cast<size_t>(from - 1)];
    TPoint p;
    above->GetPosition(p);
    y = p.Y + (above->IsVisible() ? above->Height() : 0);
  }
  for (int32_t i = from; i < LineCount(); ++i) {
    TOptionsLine* line = Lines[static_cast<size_t>(i)];
    line->LayoutProps();
    // Cancels Content's own offset, so a line as wide as the list starts at its left edge;
    // LayoutProps adds MarginLeft back for the cells.
    line->SetPosition(-MarginLeft, y);
    if (line->IsVisible()) y += line->Height();
  }
  if (Content == nullptr) return y + MarginBottom;
  if (!HasScrollBar()) Content->SetPosition(MarginLeft, 0);
  const int32_t available = mWidth - ScrollBarWidth();
  // Content is never lower than the list, so ScrollMax is 0 when everything fits and the space
  // below the last line still belongs to Content.
  Content->SetSize(std::max(available - MarginLeft - MarginRight, 0), std::max(mHeight, y + MarginBottom));
  return y + MarginBottom;
}

// The height returned is the one measured before the bar is switched, a step that lays the lines
// out once more at another width.
int32_t TFrameOptionsList::UpdateLayout(int32_t from) {
  const int32_t height = LayoutLines(from);
  const bool needed = height > mHeight && !NoScroll;
  if (needed != HasScrollBar()) SetScrollBarVisible(needed);
  else if (needed) UpdateScrollBar();
  return height;
}

// Content sits at a negative y when scrolled, so the sign is turned: y -150 is offset 150.
int32_t TFrameOptionsList::ScrollOffset() const {
  TPoint p;
  if (Content != nullptr) Content->GetPosition(p);
  return -p.Y;
}

int32_t TFrameOptionsList::ScrollMax() const {
  return Content != nullptr ? std::max(Content->Height() - mHeight, 0) : 0;
}

void TFrameOptionsList::MoveContentTo(int32_t y) {
  if (Content != nullptr) Content->SetPosition(MarginLeft, y);
}

void TFrameOptionsList::UpdateScrollBar() {
  if (ScrollBar == nullptr) return;
  ScrollBar->SetSize(ScrollBar->Width(), mHeight);
  ScrollBar->SetPosition(mWidth - ScrollBar->Width(), 0);
  // Besides sparing work, this keeps range above 0 for the divisions below.
  if (!ScrollBar->IsVisible() || Content == nullptr || Content->Height() <= mHeight) return;
  const int32_t max = ScrollMax();
  int32_t offset = std::max(ScrollOffset(), 0);
  // Content that has become shorter can leave the offset past its end; it is pulled back to the
  // last full view.
  if (offset > max) {
    offset = max;
    MoveContentTo(-max);
  }
  const float range = static_cast<float>(max);
  // With Content 1000 high, a list of 400 and an offset of 150, ScrollMax is 600: the position is
  // 0.25, the visible share 0.4 and a page step about 0.67.
  ScrollBar->SetParams(static_cast<float>(offset) / range,
                       static_cast<float>(mHeight) / static_cast<float>(Content->Height()));
  ScrollBar->SetLineStep(static_cast<float>(ScaleY(kOptionsLineStep)) / range);
  ScrollBar->SetPageStep(static_cast<float>(mHeight) / range);
}

void TFrameOptionsList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange && sender == ScrollBar && HasScrollBar()) {
    // The way back from fraction to pixels: position 0.25 with a ScrollMax of 600 puts Content at
    // y -150.
    MoveContentTo(-static_cast<int32_t>(std::lround(static_cast<float>(ScrollMax()) * ScrollBar->Position)));
  } else if (code == kCtlMouse && param != nullptr && Content != nullptr && (sender == Content || sender == this)) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured && ClearFocusOnClick) {
      // A left press on bare background takes the focus from the current line, while Content keeps
      // the keyboard focus within the list.
      Content->SetFocusedChild(nullptr);
      Content->SetFocus();
    } else if (mouse->Kind == kMouseWheel && HasScrollBar()) {
      // Positive steps scroll towards the top: from offset 100, one step of 32 gives 68. The clamp
      // stops at both ends.
      const int32_t offset =
          std::clamp(ScrollOffset() - mouse->WheelSteps * ScaleY(kOptionsLineStep), 0, ScrollMax());
      MoveContentTo(-offset);
      UpdateScrollBar();
    }
  } else if (code == kCtlFocusedChildChanged && sender == Content) {
    if (TOptionsLine* line = FocusedLine()) line->ScrollIntoView();
  }
  TFormComponent::HandleEvent(sender, code, param);
}

// The focused line may have been scrolled out of sight while the list was without focus.
void TFrameOptionsList::FocusChanged() {
  if (Focused())
    if (TOptionsLine* line = FocusedLine()) line->ScrollIntoView();
  TFormComponent::FocusChanged();
}

void TFrameOptionsList::AfterResize() {
  if (ScrollBar != nullptr) UpdateScrollBar();
  UpdateLayout(0);
  if (Clipped && Frame() != nullptr) Frame()->SetClipRect(TRect{0, 0, mWidth, mHeight});
  TFormComponent::AfterResize();
}

// The rectangle is in Content's coordinates, and the view moves no further than needed. With a
// list 400 high and Content at -100, a rectangle from 550 to 600 ends at 500, so Content moves to
// 400 - 600 = -200. An empty rectangle is ignored.
void TFrameOptionsList::ScrollRectIntoView(const TRect& rect) {
  if (rect.Top >= rect.Bottom || Content == nullptr) return;
  TPoint p;
  Content->GetPosition(p);
  if (p.Y + rect.Top < 0) MoveContentTo(-rect.Top);
  else if (p.Y + rect.Bottom > mHeight) MoveContentTo(mHeight - rect.Bottom);
  UpdateScrollBar();
}

// Adds up positions along the parents until Content is reached, which gives Content's coordinates.
// A control that is not below Content ends the walk at null, and nothing scrolls.
void TFrameOptionsList::ScrollControlIntoView(TFrameControl* control) {
  TPoint sum{0, 0};
  TFrameControl* c = control;
  while (c != nullptr && c != Content) {
    TPoint p;
    c->GetPosition(p);
    sum.X += p.X;
    sum.Y += p.Y;
    c = c->Parent();
  }
  if (c == nullptr || control == nullptr) return;
  ScrollRectIntoView(TRect{sum.X, sum.Y, sum.X + control->Width(), sum.Y + control->Height()});
}

TFrameOptionsList* CreateOptionsList(TFrameControl* host) {
  if (host == nullptr) return nullptr;
  return CreateFormComponent<TFrameOptionsList>(host, false, true);
}

// Both ends are inclusive and held to the existing lines. There is no UpdateLayout call here, so
// closing the gaps is left to the caller.
void SetLinesVisible(TFrameOptionsList* list, int32_t first, int32_t last, bool visible) {
  if (list == nullptr) return;
  if (first < 1) first = 0;
  last = std::min(last, list->LineCount() - 1);
  for (int32_t i = first; i <= last; ++i) list->Line(i)->SetVisible(visible);
}

void AnimateLinesVisible(TFrameOptionsList* list, int32_t first, int32_t last, bool visible, uint32_t durationMs) {
  if (list == nullptr) return;
  if (durationMs == 0) {
    SetLinesVisible(list, first, last, visible);
    return;
  }
  if (first < 1) first = 0;
  last = std::min(last, list->LineCount() - 1);
  const int32_t n = last - first + 1;
  if (n <= 0) return;
  for (int32_t k = 1; k <= n; ++k) {
    // Hiding runs from the top down, showing from the bottom up.
    TOptionsLine* line = list->Line(visible ? last - (k - 1) : first + (k - 1));
    // Spreads the changes evenly: 300 ms over three lines gives delays of 100, 200 and 300. The
    // product is formed in 64 bits so that a long duration cannot overflow it.
    line->StartAnimation(visible, static_cast<uint32_t>(static_cast<uint64_t>(durationMs) * static_cast<uint32_t>(k) / static_cast<uint32_t>(n)));
  }
}

}  // namespace slm
