// TPublishMenu: a borderless, always-on-top menu of large entries that drops out of a tool-bar
// button. Each entry has a picture, a bold title and a one-line description, fades in while the
// mouse or the arrow keys are on it (100 ms) and out when they leave (50 ms), and is reported by
// its index when chosen (-1 when the menu closes without a choice). The menu fades in over 100 ms
// (whole-window opacity, seen only under a compositor); its soft shadow is drawn inside its own
// edge, since windows here have no per-pixel transparency.
//
// While open the menu holds the mouse capture, so that a press anywhere closes it; it takes over
// the owner's window procedure (a deactivated owner closes it) and the keys meant for the owner's
// windows: Up, Down, Enter and Space work the menu, Escape closes it and goes on to the focused
// control, every other key is swallowed. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/controls/vcl/vclCustomControl.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TImage;
class TMultiTimerEvent;
class TPublishMenu;
class TPublishMenuView;
class TWinControl;

// Window functions the menu uses, for other forms too.
// Hides the form's window (if it exists) without activating another, and lets go of the mouse
// when the window holds it.
void HideWindowAndReleaseCapture(TWinForm* form);
// Shows the form's window (if it exists) without activating it, moving or sizing it.
void ShowWindowNoActivate(TWinForm* form);
// The same, then the window takes the mouse capture.
void ShowWindowAndCapture(TWinForm* form);
// Whole-window opacity: above 254 the window is made opaque again; false when the system refuses.
bool SetWindowAlpha(TWinForm* form, int32_t alpha);

// The picture at the scale (each side rounded); the picture itself when its size stays, else a
// bilinear copy (with alpha when it has alpha), the source released when asked. Nil for nil.
TImage* ScaleImageForDpi(TImage* picture, bool releaseSource, double scale);

// The design constants, in design pixels.
constexpr int32_t kPublishMenuMargin = 6;
constexpr int32_t kPublishTextInsetX = 8;
constexpr int32_t kPublishTextInsetY = 6;
constexpr int32_t kPublishPictureGap = 10;
constexpr int32_t kPublishMenuClientWidth = 313;
constexpr int32_t kPublishMenuClientHeight = 347;
// Full fades, in ms: the menu and an entry turning on; an entry turning off.
constexpr int32_t kPublishFadeInMs = 100;
constexpr int32_t kPublishFadeOutMs = 50;
constexpr int32_t kPublishTimerMs = 10;

class TPublishItem : public TRefObject {
 public:
  TPublishItem(TPublishMenu* menu, const std::u16string& title, const std::u16string& description, TImage* picture);
  // Releases the picture and the cached highlight.
  void Dispose() override;

  // Measures the texts and sets the entry's width and height.
  void Measure();
  // The highlight's level 0..1 now; ends the animation when it ran out.
  double HighlightLevel();
  void SetHighlighted(bool on);
  // Paints into the menu's back bitmap with the entry's top-left at (x, y).
  void Paint(TVclCanvas& back, int32_t x, const TRect& clip, int32_t y);

  TPublishMenu* Menu;
  TImage* Picture = nullptr;  // owned, already scaled
  std::u16string Title;
  std::u16string Description;
  TPoint TitleSize;
  TPoint DescriptionSize;
  int32_t Width = 0;
  int32_t Height = 0;
  TRect Rect;
  TRect PaintedRect;
  bool Dirty = true;
  bool Highlighted = false;
  bool Animating = false;
  uint32_t FadeStart = 0;
  double StartLevel = 0;
  double Speed = 0;  // level per ms
  TImage* HighlightImage = nullptr;  // owned

 protected:
  ~TPublishItem() override = default;
};

class TPublishMenu : public TVclForm {
 public:
  // The designed form: no border, on top, never activated; scale 1, nothing hot.
  TPublishMenu();
  // A prepared menu frees its entries, pictures, fonts and bitmaps; an open one closes first.
  void Dispose() override;

  // Once: the entry list, the fonts (title 10 points bold in red 49 green 106 blue 197,
  // description 8 points black, from the form's font), the three nine-patches.
  void Prepare();
  // The picture is scaled by Scale (and the source released); the menu is laid out again.
  TPublishItem* AddItem(const std::u16string& title, const std::u16string& description, TImage* picture);
  // The entries laid out bottom-up (the menu opening upwards); lays out again when it changes.
  void SetReversed(bool reversed);
  // The inside shadow at the opacity (0..256).
  void PrepareShadow();
  void DrawShadow(int32_t opacity);
  // Opens beside the anchor (screen pixels): under it, or over it when upwards; its left edge at
  // the anchor's, or its right edge when aligned right. Closes first; nothing opens without owner.
  void Popup(TWinForm* owner, const TRect& anchor, bool upwards, bool alignRight);
  // Closes, then reports the result through OnSelect when the menu was open.
  void CloseMenu(int32_t result);
  void Relayout();
  void Redraw();
  void UpdateHot();
  // A key for the menu (also the owner's while open): key becomes 0 when it was consumed.
  void FormKeyDown(uint16_t& key);
  // A mouse message as the menu's window gets it (client position in the second parameter).
  void MouseMessage(platform::UINT message, platform::LPARAM lParam);
  // One tick of Timer1: the fading entries repaint, the fading window takes its next opacity.
  void Timer1Timer();
  // The window's fade-in step: opacity (now - popup start) x 255 / 100, done above 254.
  void PopupTimer();

  int32_t Scale(int32_t designPixels) const;
  bool IsOpen() const { return mOwner != nullptr; }
  bool Prepared() const { return mPrepared; }
  int32_t HotIndex() const { return mHotIndex; }
  bool Reversed() const { return mReversed; }
  bool TimerRunning() const { return mTimer != nullptr; }
  int32_t ItemCount() const { return static_cast<int32_t>(mItems.size()); }
  TPublishItem* Item(int32_t index) const { return mItems[static_cast<size_t>(index)]; }
  TPoint MenuSize() const { return mMenuSize; }
  TVclCanvas& Back() { return mBack; }
  TImage* BackImage() const { return mBackImage; }
  TWinForm* Owner() const { return mOwner; }
  // The fades running now: the entries', and the window's own while it fades in.
  int32_t AnimationCount() const { return static_cast<int32_t>(mAnimations.size()); }

  double ScaleFactor = 1.0;
  TFontParams TitleFont;
  TFontParams DescriptionFont;
  std::function<void(TPublishMenu* menu, int32_t result)> OnSelect;

 protected:
  ~TPublishMenu() override = default;

 private:
  friend class TPublishItem;
  void AddAnimation(TPublishItem* item);
  void RemoveAnimation(TPublishItem* item);
  void StopTimer();
  void KeyboardHook(platform::WPARAM message, platform::LPARAM record, bool& handled);
  platform::LRESULT OwnerWndProc(HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  bool WindowHook(HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                  platform::LRESULT& result);
  void FormDestroy();
  // Gives the owner its procedure and keys back; false when the menu had no owner.
  bool ReleaseOwner();
  // The rectangle of the back bitmap to the screen.
  void ShowRect(const TRect& rect);

  bool mPrepared = false;
  std::vector<TPublishItem*> mItems;  // owned
  int32_t mHotIndex = -1;
  bool mMouseInside = false;
  bool mReversed = false;
  T9PatchList mBackgroundPatch;
  T9PatchList mHighlightPatch;
  T9PatchList mShadowPatch;
  TVclCanvas mBackground;  // the background patch at the menu's size, shadow inside
  TVclCanvas mBack;        // the painted menu
  TImage* mBackImage = nullptr;  // mBack as the view draws it
  TPoint mMenuSize;
  TPublishMenuView* mView = nullptr;
  TWinForm* mOwner = nullptr;
  platform::WNDPROC mOwnerProc;
  platform::WNDPROC mOwnProc;
  bool mKeysHooked = false;
  uintptr_t mWindowHook = 0;
  HWND mHookedWindow = nullptr;
  std::vector<TPublishItem*> mAnimations;
  TMultiTimerEvent* mTimer = nullptr;
  int32_t mShadowOpacity = -1;
  uint32_t mPopupStart = 0;
};

// A menu made for the application's run, prepared; the caller holds the one reference.
TPublishMenu* CreatePublishMenu();

}  // namespace slm
