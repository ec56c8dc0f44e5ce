// TFrameListBox: a scroll box whose content is one TFrameList named "list". It sizes the content
// to the list, keeps the focused item in view, scrolls on the wheel and adds Page Up, Page Down and
// Ctrl+A. TListBoxFrame is the framed panel drawn around a list box. CompareNamesNatural is the
// order file names are sorted in (numbers by value). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/lists/kvFrameList.h"
#include "toolkit/scrolling/kvFrameScrollBox.h"

namespace slm {

// Options bits.
constexpr uint8_t kListBoxItemSteps = 1;  // one item per line step, a visible height per page
constexpr uint8_t kListBoxWheelByLineStep = 2;

class TFrameListBox : public TFrameScrollBox {
 public:
  // With a theme the list comes from CreateList, else from CreateFrameList with the frame's theme.
  TFrameListBox(TDrawFrame* frame, TListTheme* theme);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void MouseEvent(TMouseData* mouse) override;
  // The whole rectangle with FocusOnClick; else never hit (its panels and bars are).
  int32_t PtInControl(int32_t x, int32_t y) override;
  // The list's preferred width plus the room the vertical bar takes.
  int32_t GetPreferredWidth() override;
  // The list on the content frame; descendants make their own list classes.
  virtual TFrameList* CreateList(TDrawFrame* frame, TListTheme* theme);

  void FitList();
  // A rectangle in content coordinates.
  void ScrollIntoView(const TRect& rect);
  void ScrollFocusedIntoView();

  TFrameList* List = nullptr;
  uint8_t Options = 0;
  bool FocusOnClick = false;
  bool ListFillsContent = false;
  bool FitContentWidth = false;
  bool LimitContentWidth = false;

 protected:
  // For descendants whose CreateList differs: they call InitList from their own constructor.
  struct TDeferList {};
  TFrameListBox(TDrawFrame* frame, TDeferList);
  void InitList(TListTheme* theme);
  ~TFrameListBox() override = default;

 private:
  bool PageKey(bool down);
  int32_t VisibleTop() const { return VertOffset(); }
  int32_t VisibleHeight() const { return ClipPanel ? ClipPanel->Height() : 0; }
  int32_t mFitting = 0;
};

class TListBoxFrame : public TFrameControl {
 public:
  TListBoxFrame(TDrawFrame* frame, TListTheme* theme);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void Invalidate() override;
  void SettingsChanged() override;
  void ChildAdded(TFrameControl* child) override;
  void AfterResize() override;

  void SetColor(TArgbColor colour);
  void SetBorderColor(TArgbColor colour);
  // The first child fills the frame inside the borders.
  void AlignChild();

  TListTheme* Theme = nullptr;
  TArgbColor Color = 0;
  TArgbColor BorderColor = 0;
  bool CustomBorder = false;
  TMargins Borders{2, 2, 2, 2};

 protected:
  ~TListBoxFrame() override = default;
};

TFrameListBox* CreateFrameListBox(TDrawFrame* parent, const std::string& name);
TListBoxFrame* CreateListBoxFrame(TDrawFrame* parent, const std::string& name);

// Digit runs compare by value (more leading zeros first on a tie), other runs without regard to
// case; the first difference in case decides only between otherwise equal names. A prefix sorts
// first. Negative, 0 or positive.
int CompareNamesNatural(const std::u16string& a, const std::u16string& b);

}  // namespace slm
