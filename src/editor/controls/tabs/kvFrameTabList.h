// The tab strip of the option dialogs and style panels: TFrameTabList, an ordered row or column of
// tabs (TFrameTab) and dividers (TFrameTabDivider) whose active tab is the list's focused child, and
// TShadowLayer, a mouse-transparent layer over the tabs that draws the part of the active tab's frame
// hanging over the next item. The tab pictures are nine-patches decoded once by
// InstallFrameTabPictures. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;
class TFrameTabList;
class TImage;
class TShadowLayer;
struct T9Patch;

// State bits of a tab.
constexpr uint8_t kTabHover = 1;
constexpr uint8_t kTabActive = 2;

// The four tab pictures, in the order the tab renders them.
enum TTabPicture : int32_t { kTabPictureInactive, kTabPictureInactiveHot, kTabPictureActiveHot, kTabPictureActiveFrame };
constexpr int32_t kTabPictureCount = 4;

// Decodes the built-in tab pictures into their nine-patches; a picture that does not load is
// skipped. Again after a finalisation reloads them.
void InstallFrameTabPictures();
void FinalizeFrameTabPictures();
// The picture's nine-patch was loaded.
bool HaveFrameTabPicture(TTabPicture picture);
// The decoded nine-patch (nil when it was not loaded); the tab column's background is rendered
// from the inactive one.
const T9Patch* FrameTabNinePatch(TTabPicture picture);

class TFrameTab : public TFrameControl {
 public:
  // The owner may be nil (a tab standing alone answers -1 as its index).
  TFrameTab(TDrawFrame* frame, TFrameTabList* owner);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  virtual void LayoutCaption();
  virtual bool IsSelectable() { return true; }

  void SetCaption(const std::u16string& text);
  // A tab that is not selectable always gets 0.
  void SetState(uint8_t state);
  uint8_t State() const { return mState; }
  int32_t GetIndex();
  TFrameCaption* Caption() const { return mCaption; }
  TFrameTabList* Owner() const { return mOwner; }
  // The rendered copy (nil before the first resize or without the nine-patch).
  TImage* Picture(TTabPicture picture) const { return mPictures[picture]; }
  TArgbColor ActiveColor() const { return mActiveColor; }

 protected:
  ~TFrameTab() override = default;
  void SetHover(bool hover);
  // The tab's own pictures at its top-left corner, as its state gives.
  void PaintPictures(TDrawSurface* surface);

  uint8_t mState = 0;
  TImage* mPictures[kTabPictureCount] = {};
  TPoint mRenderedSize{-1, -1};
  TArgbColor mActiveColor = 0;
  TFrameCaption* mCaption = nullptr;
  TFrameTabList* mOwner;
};

class TFrameTabDivider : public TFrameTab {
 public:
  TFrameTabDivider(TDrawFrame* frame, TFrameTabList* owner);
  void Paint(TDrawSurface* surface) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void LayoutCaption() override;
  bool IsSelectable() override { return false; }

  // Design pixels; the current size is applied again.
  void SetHeight(int32_t height);
  int32_t DesignHeight() const { return mDesignHeight; }
  // Where the separator of a "-" caption runs (empty otherwise).
  TRect SeparatorRect();

 protected:
  ~TFrameTabDivider() override = default;

 private:
  int32_t mDesignHeight = 5;
};

class TShadowLayer : public TFrameControl {
 public:
  explicit TShadowLayer(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void Invalidate() override;
  // The mouse passes through.
  int32_t PtInControl(int32_t x, int32_t y) override {
    (void)x;
    (void)y;
    return 0;
  }

 protected:
  ~TShadowLayer() override = default;
};

class TFrameTabList : public TFrameControl {
 public:
  explicit TFrameTabList(TDrawFrame* frame);
  void Dispose() override;
  void FocusedChildChanging() override;
  void FocusedChildChanged() override;
  void ChildRemoved(TFrameControl* child) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // The index is clamped into 0..count. InsertTab fires Change.
  TFrameTab* InsertTab(int32_t index, const std::u16string& caption);
  TFrameTabDivider* InsertDivider(int32_t index);
  // False, changing nothing, when the index holds no item.
  bool RemoveTab(int32_t index);
  // Dividers are items too; nil outside the range.
  TFrameTab* GetTab(int32_t index) const;
  int32_t GetTabCount() const;
  TFrameTab* GetActiveTab() const;
  int32_t IndexOfTab(const TFrameTab* tab) const;
  // The next (previous) selectable visible item becomes active; wrap restarts at the first (last)
  // index. False when none was found.
  bool FocusNextTab(bool wrap);
  bool FocusPreviousTab(bool wrap);
  void SetOrientation(bool vertical);
  bool Vertical() const { return mOrientation == 1; }
  TShadowLayer* ShadowLayer() const { return mShadow; }
  void Relayout();

 protected:
  ~TFrameTabList() override = default;

 private:
  // Creates the item in a new child frame, sizes it and puts it into the list.
  void AddItem(int32_t index, TFrameTab* item);
  void FreeShadowLayer();
  // The item after the tab in the list, or nil.
  TFrameTab* ItemAfter(TFrameTab* tab) const;
  // The first selectable visible item from the index on, stepping by step (1 or -1); nil when none.
  TFrameTab* FindSelectable(int32_t from, int32_t step) const;

  uint8_t mOrientation = 0;
  TList* mItems = nullptr;
  TShadowLayer* mShadow = nullptr;
  bool mLayingOut = false;
};

TFrameTabList* CreateFrameTabList(TDrawFrame* frame);

}  // namespace slm
