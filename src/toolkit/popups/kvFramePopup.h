// Drop-down windows drawn by the toolkit. TPopupForm is a frame form shown next to an owner
// control, with an optional soft shadow window and an invisible cover over the owner that keeps
// the keyboard focus while the popup is open and forwards the keys to the popup; it closes on the
// close keys, a click elsewhere or any change of its owner, and gives the focus back. TPopupMenu is
// a popup whose content is a list box of selectable rows. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/forms/kvFrameForms.h"

namespace slm {

class TBitmap;
class TDirectBitmap;
class TFrameControl;
class TFrameImage;
class TFrameList;
class TFrameListBox;
class TFrameListItem;
class TGradientPanel;
class TKeyboardData;
class TRootControl;

// Makes the soft shadow of a picture's alpha, blurred by size; the result is larger than the
// source by the same margin on every side, 32-bit with alpha (the caller's reference). A library
// above the toolkit fills it; while it is nil popups have no shadow content.
using TPopupShadowHook = TDirectBitmap* (*)(TBitmap* source, double size);
extern TPopupShadowHook PopupShadowHook;

// The monitors' work areas in the screen's order. The default gives the form layer's
// (MonitorWorkAreas).
using TPopupWorkAreasHook = void (*)(std::vector<TRect>& areas);
extern TPopupWorkAreasHook PopupWorkAreasHook;
// The primary work area; the default gives the form layer's (PrimaryWorkArea).
using TPrimaryWorkAreaHook = TRect (*)();
extern TPrimaryWorkAreaHook PrimaryWorkAreaHook;

// Where a popup of the size goes for the anchor: below it (above with the flag), left-aligned
// (right-aligned with the flag), kept inside the work area of the monitor under the anchor's
// bottom-left corner, flipped above the anchor when it does not fit below, and cut to the work
// area's size.
TRect PlacePopup(const TRect& anchor, int32_t width, int32_t height, bool rightAlign, bool above,
                 const std::vector<TRect>& workAreas, const TRect& primary);

// Key tests shared by everything that closes popups.
bool IsAltF4(const TKeyboardData* key);
bool IsPopupCloseKey(const TKeyboardData* key, bool popupOpen);
// The hooks other units call; set when the unit starts.
extern bool (*IsAltF4Hook)(const TKeyboardData* key);
extern bool (*IsPopupCloseKeyHook)(const TKeyboardData* key, bool popupOpen);

class TPopupForm : public TFormHandler {
 public:
  // The owner must not be nil (assertion). A nil style means PopupFormStyle.
  TPopupForm(TFrameControl* owner, bool withShadow, TFormStyle* style = nullptr);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void CloseQuery(uint8_t& answer) override;
  // Calls OnClose.
  virtual void Closed();
  // The background panel.
  virtual void CreateContent();

  void PopupAt(const TRect& anchor);
  void RequestClose();
  void Close();
  // Places the shadow window around the rect; without a shadow maker (or a shadow it gives) the
  // shadow stays hidden, never an empty window in the wrong place.
  void UpdateShadow(const TRect& rect);
  bool IsOpen() const { return mCover != nullptr; }

  TFrameControl* Owner() const { return mOwner; }
  TFrameImage* Cover() const { return mCover; }
  TFrameForm* ShadowForm() const { return mShadowForm; }
  TGradientPanel* Background() const { return mBackground; }

  std::function<void(TObject* sender)> OnClose;
  bool Cancelled = false;
  double ShadowBlur = -1;
  TPoint ShadowOffset{0, 0};
  bool RightAlign = false;
  bool Above = false;

 protected:
  ~TPopupForm() override = default;
  // The root of the popup's frame form.
  TRootControl* Root() const { return mContent; }

  TFrameControl* mOwner;
  TFrameImage* mCover = nullptr;
  TFrameControl* mFocusReturn = nullptr;
  TFrameForm* mShadowForm = nullptr;
  TGradientPanel* mBackground = nullptr;

 private:
  void FreeCover();
  void FollowRootSize();
  bool PlaceShadow(const TRect& rect);
  bool mShadowPlaced = false;
  // The system's keyboard focus is on the popup's own window.
  bool PopupHasWindowFocus() const;
  // Open popups are listed while their cover is up; a press in a window of the process that is
  // neither a listed popup's nor an owner's (whose cover takes it) closes them all, as a click
  // beside a menu does, and goes nowhere (nor does its release).
  void Listed(bool open);
  bool TakesPressesIn(HWND window) const;
  static bool PressElsewhere(HWND window, uint32_t message);
};

class TPopupMenu : public TPopupForm {
 public:
  TPopupMenu(TFrameControl* owner, bool withShadow);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Closed() override;

  TFrameList* List() const { return mList; }
  TFrameListBox* ListBox() const { return mListBox; }
  // Subscribes the menu to the row's click.
  TFrameListItem* AddItem(const std::u16string& caption);
  void AddSeparator();
  // The focused row's index; -1 without one or for a divider.
  int32_t ChosenIndex() const;
  void UpdateSize(int32_t minWidth);
  TFrameListItem* ChosenRow() const { return mChosen; }
  // Before an opening: no row chosen yet.
  void ClearChosen() { SetChosen(nullptr); }

  int32_t MaxHeight = 0;

 protected:
  ~TPopupMenu() override = default;

 private:
  void SetChosen(TFrameListItem* row);
  TFrameListBox* mListBox = nullptr;
  TFrameList* mList = nullptr;
  TFrameListItem* mChosen = nullptr;
};

}  // namespace slm
