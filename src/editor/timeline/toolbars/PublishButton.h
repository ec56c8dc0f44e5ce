// The controls that stand on the tool bars: flat tool speed buttons and push buttons with an icon,
// the large skinned publish button, the text-comment box, the drive chooser, the thumbnail-size
// button and plain status labels, each made by an item creator that TToolControlHelper picks by
// item name. The creators receive the bar (which follows the item's click or change), the parent
// draw frame and the item's parameter text: for buttons "icon file, icon size, width, drop-down
// flag" (all optional; icon size 16, width 24), for status labels the width in pixels.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

class TComboHelper;
class TEvents;
class TFrameCaption;
class TFrameEdit;
class TFrameImage;
class TFrameList;
class TFrameListItem;
class TFrameSpeedButton;
class TImage;
class TUserFolderList;

// States of the publish button.
constexpr uint8_t kPublishNormal = 0;
constexpr uint8_t kPublishHot = 1;
constexpr uint8_t kPublishPressed = 2;
constexpr uint8_t kPublishDisabled = 3;

// Fills the state's list (nine-patches drawn over each other); nil loader: nothing is painted.
using TPublishSkinLoader = void (*)(uint8_t state, T9PatchList& list);

// The built-in skin: the state's stretched strip, then its overlay with borders 3, 3, 1, 1.
void LoadPublishButtonSkin(uint8_t state, T9PatchList& list);

class TFramePublishButton : public TFrameControl {
 public:
  // The caption in the styles' highlighted-text font, centred; padding 10; size 75 x 25.
  explicit TFramePublishButton(TDrawFrame* frame);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  void EnabledChanged() override;

  // The caption's child "spacer" (made when missing) takes the width.
  void SetSpacing(int32_t width);
  // Invalidates when it changes.
  void SetState(uint8_t state);
  uint8_t State() const { return mState; }
  void Layout();
  // The last image rendered for the state at that size, or a new rendering (the caller's
  // reference); nil without skin loader.
  TImage* GetStateImage(uint8_t state, int32_t width, int32_t height);

  TFrameCaption* Caption() const { return mCaption; }
  TRect Padding;
  TPublishSkinLoader SkinLoader = nullptr;

 protected:
  ~TFramePublishButton() override = default;

 private:
  TFrameCaption* mCaption = nullptr;
  uint8_t mState = kPublishNormal;
  int32_t mLayoutLock = 0;
  T9PatchList mPatches[4];
  TImage* mImages[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A label and a text edit with one drop-down button; the edit's text changes come out as its
// change (code 1), the drop-down button's click as its click (code 13).
class TFrameToolComment : public TFrameControl {
 public:
  explicit TFrameToolComment(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;
  void Layout();

  TFrameEdit* Edit() const { return mEdit; }
  TFrameCaption* Label() const { return mLabel; }

 protected:
  ~TFrameToolComment() override = default;

 private:
  TFrameEdit* mEdit = nullptr;
  TFrameCaption* mLabel = nullptr;
};

// The object of one row of the drive chooser's menu.
class TFolderMenuInfo : public TRefObject {
 public:
  TFolderMenuInfo(TImage* icon, std::u16string displayName, std::u16string path)
      : Icon(icon), DisplayName(std::move(displayName)), Path(std::move(path)) {}
  // Releases the icon.
  void Dispose() override;

  TImage* Icon;  // owned, may be nil
  std::u16string DisplayName;
  std::u16string Path;

 protected:
  ~TFolderMenuInfo() override = default;
};

// The drive chooser behind a speed button: a menu of the user's drives, links and libraries; the
// chosen one shows on the button and fires code 1 on Events. Kept in the button's tag list.
class TDriveBtnHelper : public TEventHandler {
 public:
  explicit TDriveBtnHelper(TFrameSpeedButton* button);
  void Dispose() override;
  // A change of one of the folder lists refills the menu.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void FillMenu();
  // Shows the row whose folder (with its trailing separator) begins the path, the longest such;
  // nothing when none does.
  void SelectFolder(const std::u16string& path);
  // Shows the row of that text on the button: its icon and its path's root.
  void ShowFolder(int32_t row);
  // The user picked the row.
  void FolderChosen(int32_t row);
  TFrameListItem* CreateMenuRow(TFrameList* list, int32_t index, const std::u16string& text);

  TFrameSpeedButton* Button() const { return mButton; }
  TComboHelper* Combo() const { return mCombo; }
  TFrameImage* ShownImage() const { return mImage; }
  // The row last shown, -1 before any.
  int32_t ShownRow() const { return mShownRow; }
  TEvents* Events() const { return mEvents; }
  std::function<void(TDriveBtnHelper* helper, const std::u16string& folder)> OnFolderChosen;

 protected:
  ~TDriveBtnHelper() override = default;

 private:
  TFolderMenuInfo* InfoOfRow(int32_t row) const;
  TFrameSpeedButton* mButton;
  TComboHelper* mCombo = nullptr;
  TFrameImage* mImage = nullptr;
  TEvents* mEvents = nullptr;
  TUserFolderList* mLists[3] = {nullptr, nullptr, nullptr};
  int32_t mShownRow = -1;
};

// The thumbnail-size slider: fires code 1 on its events (when given) with itself as parameter.
class TToolScrollHelper : public TScrollHelper {
 public:
  TToolScrollHelper(TFrameControl* root, TEvents* events);
  void Dispose() override;
  // The default change handler.
  void ValueChanged();

  TEvents* NotifyEvents() const { return mNotify; }

 protected:
  ~TToolScrollHelper() override = default;

 private:
  TEvents* mNotify = nullptr;
};

// A relative icon name ("\\" read as "/") is taken from the program's data folder.
std::u16string ToolIconPath(const std::u16string& fileName);
// Nil for an empty name or a picture that cannot be loaded; else the picture, resampled to size x
// size when its width differs (the caller's reference).
TImage* LoadToolIcon(const std::u16string& fileName, int32_t size);
// Adds the icon of the field (size: the size field, default 16, scaled) to the caption with a
// "spacer" between icon and text; nothing for an empty icon field.
void SetToolIcon(TFrameCaption* caption, const std::u16string& iconField, const std::u16string& sizeField);

// The item creators.
TFrameControl* CreateToolSpeedButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreateToolButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreatePublishButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreateToolComment(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreateStatusLabel(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreateDriveButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);
TFrameControl* CreateThumbSizeButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData);

}  // namespace slm
