// TUnderTabs: a strip of equal tabs drawn from themed nine-patch pictures into a 24-bit back
// buffer, the selected tab larger and on top; a press selects the tab under it. TUnderTabTheme
// holds the pieces with their marker colours replaced by the system colours, and the fonts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/controls/vcl/vclCustomControl.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TUnderTabTheme : public TRefObject {
 public:
  // Loads the pieces and replaces the markers: in the selected body white becomes the window
  // colour; in its marks white becomes the highlight colour and black button highlight.
  TUnderTabTheme();
  void Dispose() override;
  T9Patch Normal;
  T9Patch Selected[2];
  TFontParams NormalFont;
  TFontParams SelectedFont;
  uint32_t TopLineColor = RGBColor(129, 134, 144);

 protected:
  ~TUnderTabTheme() override = default;
};

struct TUnderTabItem {
  std::u16string Caption;
  TPoint TextSize;
  TDirectBitmap* Picture = nullptr;  // cached background, owned
  int32_t X = 0;
};

class TUnderTabs : public TCustomControl {
 public:
  TUnderTabs();
  void Dispose() override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // count = the captions' number, cut to limit when limit lies in 0 .. that number.
  void SetTabs(const std::vector<std::u16string>& captions, int32_t limit = -1);
  int32_t TabCount() const { return static_cast<int32_t>(mTabs.size()); }
  const TUnderTabItem& Tab(int32_t index) const { return mTabs[static_cast<size_t>(index)]; }
  int32_t TabIndex() const { return mTabIndex; }
  // A different index is stored, told to OnChange and painted.
  void SetTabIndex(int32_t index);
  int32_t MinTabWidth() const { return mMinTabWidth; }
  void SetMinTabWidth(int32_t width);
  // The larger of the widest caption + 20 and the minimum tab width.
  int32_t TabWidth() const;
  // TabWidth x count + 3 wide, the highest caption + 14 high.
  TPoint PreferredSize() const;
  bool TopRightHighlight = false;
  TNotifyEvent OnChange;
  TUnderTabTheme* Theme() const { return mTheme.Get(); }

 protected:
  ~TUnderTabs() override = default;
  std::u16string WindowClassName() const override { return u"SlmUnderTabs"; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  void DropPictures();
  void Measure();
  TDirectBitmap* PictureOf(TUnderTabItem& tab, bool selected);

  TRef<TUnderTabTheme> mTheme;
  std::vector<TUnderTabItem> mTabs;
  TPoint mWidest;  // widest caption's width, highest caption's height
  int32_t mTabIndex = -1;
  int32_t mMinTabWidth = 0;
};

}  // namespace slm
