// Tab pages: the layout of the options dialogs and the style lists, a column of vertical tabs at
// the left and one page per tab at the right. TFrameTabListHelper joins the scrolling tab column
// (TFrameTabPanel) and the page host; the page of a tab is made on first request and kept in the
// tab's tag list (TPageTag). TVListHelper scrolls whatever is put into it in a vertical scroll
// panel, and TBKGNDTabHelper gives that panel the tab column's background picture. TTagData carries
// a data object on a tab; TWizardViewerTracker is the position bar under a preview. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TFrameScrollPanel;
class TFrameTab;
class TFrameTabList;

// Fired by TFrameTabListHelper after the shown page changed.
constexpr int32_t kTabPageChanged = 101;

// A data object and whether the tag owns it: an owned one goes with the tag (a reference-counted
// one gives back its reference, any other object is deleted).
class TTagData : public TRefObject {
 public:
  TTagData(TObject* data, bool owns) : Data(data), Owns(owns) {}
  void Dispose() override;
  // What an owning tag does with its data; nil is nothing.
  static void FreeData(TObject* data);

  TObject* Data;
  bool Owns;

 protected:
  ~TTagData() override = default;
};

// The page of a tab, in the tab's tag list: freeing the tab frees the page.
class TPageTag : public TEventHandler {
 public:
  // Follows the page, so a page the tree freed first is not freed again.
  TPageTag(TFrameTab* tab, TFramePanel* page);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TFramePanel* Page() const { return mPage; }
  TFrameTab* Tab() const { return mTab; }

 protected:
  ~TPageTag() override = default;

 private:
  TFrameTab* mTab;
  TFramePanel* mPage;
};

// A control whose children live in a vertical scroll panel that fills it: they scroll with the
// wheel (no button held, pointer inside), and the focused child of a followed control is scrolled
// into view.
class TVListHelper : public TFrameControl {
 public:
  explicit TVListHelper(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;
  // The scroll panel's: children added here scroll.
  TDrawFrame* CreateChildFrame() override;

  // Scrolls the control's focused child into view whenever it changes.
  void FollowFocus(TFrameControl* control);
  // The child's rectangle, one pixel taller, is brought into view.
  void ScrollChildIntoView(TFrameControl* child);
  // True when the record scrolled the panel.
  bool HandleWheel(TMouseData* mouse);

  TFrameScrollPanel* ScrollPanel() const { return mPanel; }

 protected:
  ~TVListHelper() override = default;

 private:
  TFrameScrollPanel* mPanel = nullptr;
};

// Renders the tab column's nine-patch picture as the scroll panel's background whenever the panel
// takes a new size: the panel's width less its scroll margin by its height. Kept in the panel's
// tag list.
class TBKGNDTabHelper : public TEventHandler {
 public:
  explicit TBKGNDTabHelper(TFrameScrollPanel* panel);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Only when the size differs from the current background's; false when nothing was rendered.
  bool Render();

  TFrameScrollPanel* Panel() const { return mPanel; }

 protected:
  ~TBKGNDTabHelper() override = default;

 private:
  TFrameScrollPanel* mPanel;
};

// A TVListHelper on the frame with the background helper on its scroll panel and a vertical tab
// list of that name inside it, whose focused tab is kept in view.
TVListHelper* CreateScrollTabList(TDrawFrame* frame, const std::string& name, TFrameTabList*& tabList);

// The scrolling tab column: never narrower than its preferred width, the larger of its minimum
// width and the tab list's preferred width plus the scroll margin.
class TFrameTabPanel : public TFrameControl {
 public:
  explicit TFrameTabPanel(TDrawFrame* frame);
  void Dispose() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;

  void SetColor(TArgbColor colour);
  void SetMinWidth(int32_t width);
  // The tab list as wide as the larger of its preferred width and the panel's less the scroll
  // margin; the list holder as wide as that plus the margin, full height.
  void Relayout();

  TFrameTabList* TabList() const { return mTabList; }
  TVListHelper* ListHolder() const { return mListHolder; }
  int32_t MinWidth() const { return mMinWidth; }

 protected:
  ~TFrameTabPanel() override = default;

 private:
  TFrameTabList* mTabList = nullptr;
  TVListHelper* mListHolder = nullptr;
  int32_t mMinWidth = 0;
  bool mLayingOut = false;
};

// The tab column at the left, full height, and the page host filling the rest; the active tab's
// page shows in the host. Ctrl+Tab and Ctrl+Shift+Tab step through the tabs, wrapping.
class TFrameTabListHelper : public TFramePanel {
 public:
  // Both parts get the near-white background; follows the tab list's resizes and focus changes.
  explicit TFrameTabListHelper(TDrawFrame* frame);
  // Stops following the tab list.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;

  // Tabs and dividers are added to it, and the active tab chosen through it.
  TFrameTabList* GetTabList() const;
  TFrameTab* GetActiveTab() const;
  // The page panel of the tab at the index, made on the first request and sized to the page host
  // on every one; nil (nothing made) for a divider or an index that holds no tab.
  TFramePanel* GetPage(int32_t tabIndex);
  // The page host's and the tab column's background.
  void SetColor(TArgbColor colour);
  void SetTabPanelWidth(int32_t width);
  void Relayout();

  TFrameTabPanel* TabPanel() const { return mTabPanel; }
  TFramePanel* PageHost() const { return mPageHost; }

 protected:
  ~TFrameTabListHelper() override = default;

 private:
  void ShowActivePage();
  void HideActivePage();

  TFrameTabPanel* mTabPanel = nullptr;
  TFramePanel* mPageHost = nullptr;
  bool mLayingOut = false;
};

// A horizontal bar from 0 to 1 under a preview: the background, then the bar over the part of the
// width the position gives. A left press or a drag with the left button sets the position.
class TWizardViewerTracker : public TFrameControl {
 public:
  explicit TWizardViewerTracker(TDrawFrame* frame) : TFrameControl(frame) {}
  void Paint(TDrawSurface* surface) override;
  // Listeners hear of the record before the position it sets.
  void MouseEvent(TMouseData* mouse) override;

  // Clamped to 0..1; repaints and fires Change.
  void SetPosition(double position);
  void SetBackColor(TArgbColor colour);
  void SetBarColor(TArgbColor colour);
  double Position() const { return mPosition; }
  TArgbColor BackColor() const { return mBackColor; }
  TArgbColor BarColor() const { return mBarColor; }
  // The bar's right edge: the width times the position, to the nearest pixel.
  int32_t BarWidth() const;

 protected:
  ~TWizardViewerTracker() override = default;

 private:
  double mPosition = 0;
  TArgbColor mBackColor = 0xFFFFFFFF;
  TArgbColor mBarColor = 0xFF000000;
};

}  // namespace slm
