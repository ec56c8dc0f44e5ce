// TFrameOptionsList, the property grid of dialogs: a vertically scrolling stack of lines
// (TOptionsLine), each a row of cells (TOptionsProp) placed in the columns of the line's format.
// A cell pairs a value control with an optional caption and exchanges its value as text, so one
// mechanism loads every cell from an option store, saves it back and tells whether anything
// changed: a cell whose own Name is an option path is bound to that option. Cell kinds with
// settings take them as "name: value; ..." texts (kvParamList). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/options/kvParamList.h"

namespace slm {

class TFrameOptionsList;
class TOptionsLine;
class TOptionsProp;

// Column starts of lines of one format. With Clamp a column never starts right of a later one.
class TOptionsLineFormat : public TRefObject {
 public:
  TOptionsLineFormat() = default;
  void AddColumn(int32_t x) { Columns.push_back(x); }
  int32_t Count() const { return static_cast<int32_t>(Columns.size()); }

  std::vector<int32_t> Columns;
  bool Clamp = false;

 protected:
  ~TOptionsLineFormat() override = default;
};

// The items of a list text (value lists: ","; choice items: "|"); none for an empty text.
std::vector<std::u16string> SplitOptionItems(const std::u16string& items, char16_t separator);

// Makes a new cell on the frame.
using TOptionsPropCreator = TOptionsProp* (*)(TDrawFrame* frame);

// One cell. The value control takes the mouse; the cell itself is never hit.
class TOptionsProp : public TFrameControl {
 public:
  explicit TOptionsProp(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // With write, stores newText as the value; always gives the current value (empty in the base).
  virtual void AccessValue(const std::u16string& newText, bool write, std::u16string& current);
  virtual void GetCaption(std::u16string& text);
  // The base sets the caption text without its ampersands; kinds with settings parse them here.
  virtual void Setup(const std::u16string& text);
  // Looks the name up in the parameter list and applies the value under its id.
  virtual void SetParam(const std::u16string& name, int32_t value);
  virtual bool ApplyIntParam(int32_t id, int32_t value);
  virtual bool ApplyTextParam(int32_t id, const std::string& value);
  // Only cells with a value are loaded, saved and compared.
  virtual bool HasValue() { return false; }

  TFrameControl* Control() const { return mControl; }
  // Follows the value control's changes (radio groups).
  void SetControls(TFrameControl* value, TFrameCaption* caption);
  // The value text; with a value list a stored index reads as its item.
  std::u16string GetValueText();
  // A text equal to an item of the value list (ignoring case) is stored as the item's index.
  void SetValueText(const std::u16string& text);
  // 0 when the value is no number.
  int32_t GetValueInt();
  void SetValueInt(int32_t value);
  // Comma-separated item texts; empty for none.
  TOptionsProp* SetValueList(const std::u16string& items);
  // Names the value control (found by TFrameOptionsList::FindControl).
  TFrameControl* SetControlName(const std::u16string& name);
  // Unchecks this cell's radio button when it is not the sender's and shares its section.
  void UncheckGroupRadios(TOptionsProp* sender, bool thisLineOnly);

  TOptionsLine* Line = nullptr;
  TFrameCaption* Caption = nullptr;
  TFrameControl* Secondary = nullptr;
  TParamInfoList Params;
  int32_t MarginLeft = 0;
  int32_t MarginTop = 0;
  int32_t MarginRight = 0;
  int32_t MarginBottom = 0;
  uint32_t Section = 0;
  std::vector<std::u16string> ValueList;

 protected:
  ~TOptionsProp() override = default;
  TFrameControl* mControl = nullptr;
};

// The cell's value control; nil for a nil cell.
inline TFrameControl* PropControl(TOptionsProp* prop) { return prop ? prop->Control() : nullptr; }
// Names a control by the 8-bit form of the name (a cell: binds it to an option path); answers it.
TFrameControl* SetControlName(TFrameControl* control, const std::u16string& name);
// UncheckGroupRadios on every cell of the line, or without thisLineOnly of every line of its list.
void ApplyToLineProps(TOptionsLine* line, TOptionsProp* sender, bool thisLineOnly);

class TOptionsLine : public TFramePanel {
 public:
  TOptionsLine(TDrawFrame* frame, TFrameOptionsList* list);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void RefreshTick() override;
  int32_t PtInControl(int32_t, int32_t) override { return 0; }

  // Nil for an index out of 0..count; the cell is made with the wheel default off, then set up
  // and given its value.
  TOptionsProp* InsertPropAt(int32_t index, TOptionsPropCreator creator, const std::u16string& setup,
                             const std::u16string& value);
  TOptionsProp* AddProp(TOptionsPropCreator creator, const std::u16string& setup, const std::u16string& value) {
    return InsertPropAt(PropCount(), creator, setup, value);
  }
  bool InsertProp(int32_t index, TOptionsProp* prop);
  TOptionsProp* Prop(int32_t index) const;
  TFrameControl* GetPropControl(int32_t index) const;
  int32_t PropCount() const { return static_cast<int32_t>(Props.size()); }
  int32_t GetColumnX(int32_t column);
  void LayoutProps();
  void ScrollIntoView();
  // Animation toward a visibility after a delay (AnimateLinesVisible).
  void StartAnimation(bool visible, uint32_t delayMs);

  TFrameOptionsList* List;
  int32_t Index = 0;
  int32_t FormatIndex = 0;
  uint32_t Section = 0;
  std::vector<TOptionsProp*> Props;
  int32_t TickCounter = 0;
  uint32_t AnimStart = 0;
  uint32_t AnimDelay = 0;
  bool AnimTarget = true;
  bool Animating = false;
  // The rectangle to scroll into view in place of the line's bounds.
  std::function<void(TOptionsLine* line, TRect& rect)> OnGetRect;

 protected:
  ~TOptionsLine() override = default;
};

using TOptionsScrollBarCreator = std::function<TFrameControl*(TDrawFrame* frame, TControlStyles* styles, uint8_t kind)>;

// The component's margins are those of the line area.
class TFrameOptionsList : public TFormComponent {
 public:
  TFrameOptionsList(TFrameControl* host, bool fitToHost);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void FocusChanged() override;
  TDrawFrame* CreateChildFrame() override;
  void CreateContent() override;
  virtual TFrameControl* CreateScrollBar(TDrawFrame* frame);

  uint32_t NewSection() { return ++SectionCounter; }
  TOptionsLine* AddSectionHeader(const std::u16string& title, int32_t format);
  TOptionsLine* AddLine(int32_t format) { return AddLineOnFrame(Content, format); }
  TOptionsLine* AddLineOnFrame(TFrameControl* frame, int32_t format);
  // The line on a frame made by the caller (placed among its siblings where it wants it).
  TOptionsLine* AddLineInFrame(TDrawFrame* frame, int32_t format);
  TOptionsLine* LastLine();
  void DeleteLines(int32_t first, int32_t last);
  // Nil for a negative index; made on first use.
  TOptionsLineFormat* GetLineFormat(int32_t index);
  TOptionsLine* FocusedLine();
  TFrameControl* FindControl(const std::u16string& name);
  // Visits the cells line by line until stop is set; true when it went through all of them.
  bool ForEachProp(bool onlyWithValues, const std::function<void(TOptionsProp* prop, bool& stop)>& visit);
  bool HasScrollBar() const;
  void GetClientSize(TPoint& size);
  void SetClipped(bool clipped);
  void SetScrollBarVisible(bool visible);
  // The content height; lays out from the line on.
  int32_t LayoutLines(int32_t from);
  int32_t UpdateLayout(int32_t from);
  void UpdateScrollBar();
  void ScrollRectIntoView(const TRect& rect);
  void ScrollControlIntoView(TFrameControl* control);
  int32_t LineCount() const { return static_cast<int32_t>(Lines.size()); }
  TOptionsLine* Line(int32_t index) const;
  // How far the content is moved up.
  int32_t ScrollOffset() const;

  std::vector<TOptionsLine*> Lines;
  uint32_t SectionCounter = 0;
  TFramePanel* Content = nullptr;
  TFrameScrollBar* ScrollBar = nullptr;
  std::vector<TRef<TOptionsLineFormat>> Formats;
  bool Clipped = false;
  bool ClearFocusOnClick = false;
  TOptionsScrollBarCreator ScrollBarCreator;
  bool NoScroll = false;
  TArgbColor BackgroundColor = 0;

 protected:
  ~TFrameOptionsList() override = default;

 private:
  int32_t ScrollMax() const;
  int32_t ScrollBarWidth() const;
  void MoveContentTo(int32_t y);
};

// A list in the host (not fitted to it) with its content.
TFrameOptionsList* CreateOptionsList(TFrameControl* host);
void SetLinesVisible(TFrameOptionsList* list, int32_t first, int32_t last, bool visible);
void AnimateLinesVisible(TFrameOptionsList* list, int32_t first, int32_t last, bool visible, uint32_t durationMs);

// Ready-made cells.
TOptionsProp* AllocHeaderProp(TDrawFrame* frame);
TOptionsProp* AllocSpacerProp(TDrawFrame* frame);
// A caption (also the value control) with an inactive link helper: transparent to the mouse
// until the helper is activated.
TOptionsProp* AllocLinkCaptionProp(TDrawFrame* frame);

}  // namespace slm
