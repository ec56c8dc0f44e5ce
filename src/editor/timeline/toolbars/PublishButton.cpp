/*
 * Builds the controls a toolbar can hold and wires them to it. The creators at the end read an
 * item's comma-separated user data, make the control in a toolbar item frame and, for most kinds,
 * add the toolbar as handler of its click or change events. The publish button paints cached state
 * images, while the comment box relays its edit's events as its own. The drive and thumbnail-size
 * buttons are plain speed buttons with a helper in their tag list: one fills a folder menu and
 * reports the chosen row, the other drives a slider through the button's caption.
 */
#include "editor/timeline/toolbars/PublishButton.h"

#include <algorithm>

#include "document/options/SlmProgram.h"
#include "editor/controls/vcl/vclPublishButtonRes.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvStrings.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvPopupHelpers.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

namespace {

// Button parameters' defaults, in design pixels.
constexpr int32_t kToolIconSize = 16;
constexpr int32_t kToolButtonWidth = 24;
constexpr int32_t kToolButtonHeight = 25;
constexpr int32_t kCommentEditWidth = 120;
constexpr int32_t kThumbSizeMin = 40;
constexpr int32_t kThumbSizeMax = 300;
// The overlay's fixed borders.
constexpr int32_t kPublishGlyphLeft = 3;
constexpr int32_t kPublishGlyphTop = 3;
constexpr int32_t kPublishGlyphRight = 1;
constexpr int32_t kPublishGlyphBottom = 1;

// The order here is the order of the groups in the drive menu, and each index is also that list's
// slot in mLists, so both must grow together.
const char* const kDriveFolderKinds[] = {"drives", "links", "librarys"};

// Looks at direct children only and returns the first match; a null parent or an unknown name
// gives null, which callers take as the cue to create the control.
TFrameControl* ItemChildNamed(TFrameControl* parent, const char* name) {
  for (TFrameControl* c = parent ? parent->FirstChild() : nullptr; c; c = c->NextSibling())
    if (c->Name == name) return c;
  return nullptr;
}

// A blank control of w x 1 scaled design pixels: the gap beside an icon.
TFrameControl* AddToolGap(TFrameControl* parent, const char* name, int32_t width) {
  // The width is applied as given, so callers scale it first; a negative one becomes 0.
  auto* gap = New<TFrameControl>(parent->CreateChildFrame());
  gap->Name = name;
  gap->SetSize(std::max(0, width), 1);
  return gap;
}

// A null toolbar is allowed: the control is then built without anyone listening.
void SubscribeBar(TToolBarHelper* toolbar, TFrameControl* control, int32_t code) {
  if (toolbar) control->Events()->AddHandler(code, toolbar);
}

}  // namespace

// --- icons ---------------------------------------------------------------------------------------

std::u16string ToolIconPath(const std::u16string& fileName) {
  // Separators are unified before the tests. "icons\open.png" becomes "icons/open.png", has no
  // root and gets the data folder in front, while a "RES:" name or a rooted path is returned
  // without a prefix. The RES: test is case-sensitive and matches only at the start.
  std::u16string path = fileName;
  std::replace(path.begin(), path.end(), u'\\', u'/');
  if (path.rfind(u"RES:", 0) == 0 || PathRootLength(path) > 0) return path;
  // The definitions ship in the program's data folder and name their icons from there.
  return IncludeTrailingBackslashW(GetSlmProgram()->SharedDataFolder) + path;
}

// Returns null for an empty name or a failed load. Only the width decides about resizing: at size
// 16 a 16 x 20 image is returned unchanged, and a 32 x 32 one is brought to 16 x 16.
TImage* LoadToolIcon(const std::u16string& fileName, int32_t size) {
  if (fileName.empty()) return nullptr;
  TImage* image = LoadImageFile(ToolIconPath(fileName));
  if (!image || image->Width() == size) return image;
  return ResizeImage(image, size, size, true);
}

void SetToolIcon(TFrameCaption* caption, const std::u16string& iconField, const std::u16string& sizeField) {
  if (!caption || iconField.empty()) return;
  // The size field is itself split as a list and its first number used, with kToolIconSize as the
  // default. Scaling comes before loading, so the icon is fitted to screen pixels rather than
  // enlarged later.
  TCommaList size;
  size.SplitWide(sizeField);
  const int32_t pixels = caption->Scale(size.GetInt(0, kToolIconSize));
  if (TImage* icon = LoadToolIcon(iconField, pixels)) caption->AddImage(icon, true);
  TFrameControl* spacer = ItemChildNamed(caption, "spacer");
  if (!spacer) spacer = AddToolGap(caption, "spacer", caption->Scale(kToolSmallGap));
  // An icon without text needs no gap. The choice reflects the text the caption has at this call.
  spacer->SetVisible(!caption->Text.empty());
}

// --- the publish button --------------------------------------------------------------------------

void LoadPublishButtonSkin(uint8_t state, T9PatchList& list) {
  ClearNinePatchList(list);
  if (state > kPublishDisabled) return;
  const TRef<TImage> strip = TRef<TImage>::Adopt(LoadPublishButtonPiece(state, false));
  const TRef<TImage> glyph = TRef<TImage>::Adopt(LoadPublishButtonPiece(state, true));
  // Each patch reference is used before the next allocation, since growing the list could move its
  // entries. The strip goes in first so that the glyph is drawn over it. Both entries are
  // allocated even if a piece failed to load, leaving that patch unset.
  T9Patch& back = list.Items[static_cast<size_t>(AllocNinePatch(list))];
  if (strip) SetNinePatch(back, strip->GetBitmap(), 0, 0, 0, 0);
  T9Patch& front = list.Items[static_cast<size_t>(AllocNinePatch(list))];
  if (glyph) SetNinePatch(front, glyph->GetBitmap(), kPublishGlyphLeft, kPublishGlyphTop, kPublishGlyphRight, kPublishGlyphBottom);
}

TFramePublishButton::TFramePublishButton(TDrawFrame* frame) : TFrameControl(frame) {
  // The caption must exist before SetSpacing and Layout, as both return at once without it.
  mCaption = CreateFrameCaption(CreateChildFrame());
  TFontParams font = GetStyles()->SelectionFont;
  font.BackMode = kFontBackTransparent;
  mCaption->SetFontInherit(font, 0);
  mCaption->SetAlignment(kCaptionAlignCentre);
  SetSpacing(Scale(kToolSmallGap));
  const int32_t padding = Scale(kToolStandardGap);
  Padding = TRect{padding, padding, padding, padding};
  SetSize(Scale(75), Scale(kToolButtonHeight));
  Layout();
}

void TFramePublishButton::Dispose() {
  for (int32_t i = 0; i < 4; ++i) {
    ReleaseRef(mImages[i]);
    ClearNinePatchList(mPatches[i]);
  }
  // The caption is a child frame, so only the pointer is dropped here. With it null, a late Layout
  // or SetSpacing during teardown does nothing.
  mCaption = nullptr;
  TFrameControl::Dispose();
}

void TFramePublishButton::SetSpacing(int32_t width) {
  if (!mCaption) return;
  TFrameControl* spacer = ItemChildNamed(mCaption, "spacer");
  if (!spacer) spacer = AddToolGap(mCaption, "spacer", 0);
  spacer->SetSize(std::max(0, width), 1);
  // A wider gap can make the content outgrow the caption, and only then is a new layout needed.
  if (mCaption->Width() < mCaption->GetPreferredWidth()) Layout();
}

void TFramePublishButton::SetState(uint8_t state) {
  if (state == mState) return;
  mState = state;
  Invalidate();
}

void TFramePublishButton::Layout() {
  // Setting the caption's bounds can lead back here, and the lock ends that recursion. With a
  // padding of 4, a 100 x 25 button gives the caption the rectangle 4, 4, 96, 21.
  if (mLayoutLock > 0 || !mCaption) return;
  ++mLayoutLock;
  mCaption->SetBounds(TRect{Padding.Left, Padding.Top, mWidth - Padding.Right, mHeight - Padding.Bottom});
  --mLayoutLock;
}

void TFramePublishButton::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFramePublishButton::EnabledChanged() {
  TFrameControl::EnabledChanged();
  // mState is left alone because Paint substitutes the disabled look, so enabling the button again
  // brings back the state it had.
  Invalidate();
}

// Returns an image for the state at exactly this size, or null. The caller owns one reference and
// must free it. One image is cached per state, so a new size replaces the old one.
TImage* TFramePublishButton::GetStateImage(uint8_t state, int32_t width, int32_t height) {
  if (state > kPublishDisabled) return nullptr;
  TImage*& cached = mImages[state];
  if (cached && cached->Width() == width && cached->Height() == height) {
    cached->AddRef();
    return cached;
  }
  if (!SkinLoader) return nullptr;
  // The patches are loaded on first use and kept across size changes; only the rendered image
  // depends on the size.
  if (mPatches[state].Count == 0) SkinLoader(state, mPatches[state]);
  TImage* image = RenderNinePatchList(width, height, mPatches[state]);
  ReleaseRef(cached);
  if (image) {
    // The rendered image arrives with one reference, which goes to the caller; this second one
    // belongs to the cache.
    image->AddRef();
    cached = image;
    return image;
  }
  // A state that can't be rendered borrows the normal look, provided the normal patches were
  // loaded earlier. This image isn't cached, so its single reference is the caller's.
  if (mPatches[kPublishNormal].Count > 0) return RenderNinePatchList(width, height, mPatches[kPublishNormal]);
  return nullptr;
}

void TFramePublishButton::Paint(TDrawSurface* surface) {
  const uint8_t state = IsEnabled() ? mState : kPublishDisabled;
  if (TImage* image = GetStateImage(state, mWidth, mHeight)) {
    surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, 0, 0);
    // Gives back the caller's reference from GetStateImage; the cached image keeps its own.
    image->Free();
  }
}

void TFramePublishButton::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  const uint8_t buttons = mouse->Buttons();
  if (mouse->Kind == kMouseDown) {
    // The pressed look needs a left press with neither the right nor the middle button held; any
    // other press shows the hot look.
    const bool leftAlone = mouse->Button == kButtonLeft && (buttons & (ssRight | ssMiddle)) == 0;
    SetState(leftAlone ? kPublishPressed : kPublishHot);
    return;
  }
  // While the left button alone is held, moves keep the pressed look. On release no button is
  // left, so the state turns hot before the click is raised.
  if (buttons != ssLeft) SetState(kPublishHot);
  // A release away from the button (the press captured the mouse) is no click, as elsewhere.
  const bool inside = mouse->LocalPt.X >= 0 && mouse->LocalPt.Y >= 0 && mouse->LocalPt.X < mWidth &&
                      mouse->LocalPt.Y < mHeight;
  // A click needs every button to be up, so letting go of left while right is still held doesn't
  // count. Click comes last, and nothing of the button is touched after its handlers have run.
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && buttons == 0 && inside) Click();
}

void TFramePublishButton::MouseLeave() {
  TFrameControl::MouseLeave();
  SetState(kPublishNormal);
}

// --- the comment box -----------------------------------------------------------------------------

TFrameToolComment::TFrameToolComment(TDrawFrame* frame) : TFrameControl(frame) {
  mEdit = CreateFrameEdit(CreateChildFrame(), nullptr);
  mEdit->SetButtonCount(1);
  mEdit->SetWidthFitHeight(Scale(kCommentEditWidth));
  mLabel = CreateFrameCaption(CreateChildFrame());
  // Subscribing waits until both children exist and the edit has its width. From here on, their
  // size and text changes arrive in HandleEvent.
  mEdit->Events()->AddHandlers({kCtlAfterResize, kCtlClick, kCtlChange}, this);
  mLabel->Events()->AddHandlers({kCtlAfterResize, kCtlChange}, this);
  SetSize(GetPreferredWidth(), GetPreferredHeight(0));
  Layout();
}

void TFrameToolComment::Layout() {
  if (!mEdit || !mLabel) return;
  // Both children are centred vertically: in a height of 25, a label 15 high starts at 5. The
  // edit's position depends on the label's current width, so the label must be sized first.
  mLabel->SetPosition(0, (mHeight - mLabel->Height()) / 2);
  mEdit->SetPosition(mLabel->Width() + Scale(kToolStandardGap), (mHeight - mEdit->Height()) / 2);
}

int32_t TFrameToolComment::GetPreferredWidth() {
  if (!mEdit || !mLabel) return mWidth;
  // The label counts with its preferred width but the edit with its actual one, so a width given
  // to the edit is kept.
  return mLabel->GetPreferredWidth() + Scale(kToolStandardGap) + mEdit->Width();
}

int32_t TFrameToolComment::GetPreferredHeight(int32_t width) {
  if (!mEdit || !mLabel) return mHeight;
  return std::max(mLabel->GetPreferredHeight(width), mEdit->GetPreferredHeight(width));
}

void TFrameToolComment::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameToolComment::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  // Tested after the base call, so an event that arrives while the children are absent or the box
  // is already released is not acted on.
  if (!mEdit || !mLabel || mReleased) return;
  if (code == kCtlAfterResize && (sender == mEdit || sender == mLabel)) {
    Layout();
  } else if (code == kCtlChange && sender == mEdit) {
    // Raised again as this control's own event, because the toolbar subscribes to the box and not
    // to the edit inside it.
    Change(param);
  } else if (code == kCtlChange && sender == mLabel) {
    // New label text refits the label, then widens or narrows the whole box to match. The height
    // stays as the toolbar set it.
    mLabel->SetSize(mLabel->GetPreferredWidth(), mLabel->GetPreferredHeight(mLabel->GetPreferredWidth()));
    SetSize(GetPreferredWidth(), mHeight);
    Layout();
  } else if (code == kCtlClick && sender == mEdit) {
    Click();
  }
}

// --- the drive chooser ---------------------------------------------------------------------------

void TFolderMenuInfo::Dispose() {
  ReleaseRef(Icon);
  TRefObject::Dispose();
}

TDriveBtnHelper::TDriveBtnHelper(TFrameSpeedButton* button) : mButton(button) {
  mEvents = New<TEvents>(button, 16);
  // The button's tag list holds the combo too and may free it first.
  mCombo = AttachComboToSpeedButton(button, button, false);
  mCombo->AddRef();
  PopupShadowSetting = true;
  // The rows own their TFolderMenuInfo objects, so a pointer from InfoOfRow is good only until the
  // menu is next filled.
  mCombo->OwnsObjects = true;
  mCombo->OnCreateItem = [this](TFrameList* list, int32_t index, const std::u16string& text) {
    return CreateMenuRow(list, index, text);
  };
  mCombo->OnSelect = [this](TComboHelper* combo, TFrameControl*, bool final, const std::u16string&) {
    // Rows the keyboard passes over and a cancelled menu change nothing.
    if (!final || !combo->Popup || combo->Popup->Cancelled) return;
    const int32_t row = combo->Popup->ChosenIndex();
    if (row >= 0) FolderChosen(row);
  };
  // Comes last because it fills the combo's rows and may already show a folder on the button.
  FillMenu();
}

void TDriveBtnHelper::Dispose() {
  for (TUserFolderList*& list : mLists) {
    // The folder lists can outlive this helper, so it must leave their events before giving up its
    // references; otherwise a later change would call a dead handler.
    if (list && list->Events()) list->Events()->DetachHandler(this);
    ReleaseRef(list);
  }
  if (mCombo) {
    // Both callbacks capture this helper. The button's tag list may keep the combo alive after the
    // release below, so they are cleared first.
    mCombo->OnCreateItem = nullptr;
    mCombo->OnSelect = nullptr;
    ReleaseRef(mCombo);
  }
  OnFolderChosen = nullptr;
  FreeAndNil(mEvents);
  TEventHandler::Dispose();
}

void TDriveBtnHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (code != TUserFolderList::kChangedEvent) return;
  // A change in one list rebuilds the whole menu, since row numbers and dividers depend on all
  // three.
  for (TUserFolderList* list : mLists)
    if (list && sender == list) {
      FillMenu();
      return;
    }
}

// Returns null for a row out of range and for dividers, which carry no object. Callers rely on
// that to skip them.
TFolderMenuInfo* TDriveBtnHelper::InfoOfRow(int32_t row) const {
  if (!mCombo || !mCombo->Items || row < 0 || row >= mCombo->Items->GetCount()) return nullptr;
  return dynamic_cast<TFolderMenuInfo*>(mCombo->Items->GetObject(row));
}

void TDriveBtnHelper::FillMenu() {
  if (!mCombo) return;
  TStringList* rows = mCombo->Items;
  // The row objects are freed while the rows still hold them; the rows go next. The shown row's
  // number means nothing after that, hence the reset to -1.
  rows->ClearObjects(true);
  rows->Clear();
  mShownRow = -1;
  const int32_t iconSize = mButton->Scale(kToolIconSize);
  for (size_t k = 0; k < 3; ++k) {
    TUserFolderList* list = GetUserFolderList(kDriveFolderKinds[k]);
    // The lookup may return another list object than last time. The old one is then detached and
    // released, and the new one held with a reference.
    if (list != mLists[k]) {
      if (mLists[k] && mLists[k]->Events()) mLists[k]->Events()->DetachHandler(this);
      ReleaseRef(mLists[k]);
      mLists[k] = list;
      if (list) list->AddRef();
    }
    if (!list) continue;
    // Removing the handler first keeps it to one subscription per list, however often the menu is
    // refilled.
    list->Events()->RemoveHandler(TUserFolderList::kChangedEvent, this);
    list->Events()->AddHandler(TUserFolderList::kChangedEvent, this);
    // A divider is added only between groups that have entries. With 2 drives, no links and 3
    // libraries the menu has 6 rows: two drives, one divider, three libraries.
    if (rows->GetCount() > 0 && list->Count() > 0) rows->Add(u"-");
    for (int32_t i = 0; i < list->Count(); ++i) {
      TUserFolder* folder = list->Items(i);
      if (!folder) continue;
      rows->AddObject(folder->DisplayName,
                      New<TFolderMenuInfo>(folder->GetIcon(iconSize), folder->DisplayName, folder->Path));
    }
  }
  mCombo->Refill = true;
  // mImage is created by the first ShowFolder that finds its row, so later refills leave the
  // button's face as it is.
  if (mImage) return;
  if (rows->GetCount() >= 2) ShowFolder(1);
  else if (rows->GetCount() == 1) ShowFolder(0);
}

TFrameListItem* TDriveBtnHelper::CreateMenuRow(TFrameList* list, int32_t index, const std::u16string& text) {
  // The divider is inserted directly and null returned, as there is no item to fill.
  if (text == u"-") {
    list->InsertDivider(index, -1);
    return nullptr;
  }
  TFrameListItem* row = list->InsertItem(index, text);
  TFolderMenuInfo* info = InfoOfRow(index);
  if (!row || !info) return row;
  TFrameCaption* caption = row->Caption();
  caption->SetCaption(info->DisplayName);
  if (info->Icon) {
    // The caption takes over a reference, and the row's info keeps its own for ShowFolder and the
    // next time the menu opens.
    info->Icon->AddRef();
    caption->AddImage(info->Icon, true);
  }
  AddToolGap(caption, "gap", caption->Scale(kToolSmallGap));
  return row;
}

void TDriveBtnHelper::ShowFolder(int32_t row) {
  TFolderMenuInfo* info = InfoOfRow(row);
  TFrameCaption* caption = mButton->CaptionControl();
  if (!info || !caption) return;
  // The image and its gap are made once and reused for each later folder.
  if (!mImage) {
    mImage = CreateFrameImage(caption->CreateChildFrame());
    AddToolGap(caption, "gap", caption->Scale(kToolSmallGap));
  }
  // A row without icon clears the old one rather than stacking another image on the button.
  if (info->Icon) info->Icon->AddRef();
  mImage->SetImage(info->Icon, true, kImageSizeToImage, 255);
  // The button shows only the root of the path, while the menu shows the full display name.
  caption->SetCaption(ExtractPathRootW(info->Path));
  mShownRow = row;
}

// Shows the listed folder that contains the path most closely, and leaves the button alone if none
// does. For "C:\Work\Jobs\a", the rows "C:\" and "C:\Work" match with lengths 3 and 8, so the
// second wins. No event is fired, unlike in FolderChosen.
void TDriveBtnHelper::SelectFolder(const std::u16string& path) {
  if (!mCombo) return;
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t row = 0; row < mCombo->Items->GetCount(); ++row) {
    TFolderMenuInfo* info = InfoOfRow(row);
    if (!info || info->Path.empty()) continue;
    // The closing backslash keeps "C:\Work" from matching "C:\Workshop".
    const std::u16string folder = IncludeTrailingBackslashW(info->Path);
    // Of two equally long matches the earlier row stays.
    if (folder.size() > path.size() || (best >= 0 && folder.size() <= bestLength)) continue;
    if (!SameFileNameW(path.substr(0, folder.size()), folder)) continue;
    best = row;
    bestLength = folder.size();
  }
  if (best >= 0) ShowFolder(best);
}

void TDriveBtnHelper::FolderChosen(int32_t row) {
  TFolderMenuInfo* info = InfoOfRow(row);
  if (!info) return;
  // A handler may drop the last other reference to this helper, so it is held until both
  // notifications are done.
  TRef<TDriveBtnHelper> hold = TRef<TDriveBtnHelper>::Share(this);
  // Copied because a handler of the change event may refill the menu, which frees the info.
  const std::u16string path = info->Path;
  ShowFolder(row);
  if (mEvents) mEvents->Fire(kCtlChange, this);
  if (OnFolderChosen) OnFolderChosen(this, path);
}

// --- the thumbnail-size slider -------------------------------------------------------------------

TToolScrollHelper::TToolScrollHelper(TFrameControl* root, TEvents* events) : TScrollHelper(root), mNotify(events) {
  if (mNotify) mNotify->AddRef();
  OnChange = [this](TScrollHelper*, TFrameControl*, int32_t, const std::u16string&) { ValueChanged(); };
}

void TToolScrollHelper::Dispose() {
  OnChange = nullptr;
  OnPopup = nullptr;
  ReleaseRef(mNotify);
  TScrollHelper::Dispose();
}

void TToolScrollHelper::ValueChanged() {
  if (mNotify) mNotify->Fire(kCtlChange, this);
}

// --- the item creators ---------------------------------------------------------------------------

TFrameControl* CreateToolSpeedButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  // The fields are icon, icon size, width and drop-down flag. "open.png,16,-1,1" gives a 16 pixel
  // icon, a width fitted to the content and a drop-down button. Missing fields take the defaults
  // passed below.
  TCommaList fields;
  fields.SplitWide(userData);
  TFrameSpeedButton* button = _AllocFrameSpeedButton(NewToolItemFrame(frame), GlobalDefaultStyles());
  button->SetAutoWidth(false);
  button->SetAutoHeight(false);
  button->SetTabStop(false);
  SubscribeBar(toolbar, button, kCtlClick);
  SetToolIcon(button->CaptionControl(), fields.GetWide(0), fields.GetWide(1));
  const int32_t width = fields.GetInt(2, kToolButtonWidth);
  // A width of -1 means fit the content and keep the button's own height; other widths are design
  // pixels and come with the fixed tool height.
  if (width == -1) {
    button->SetAutoWidth(true);
    button->SetSize(button->GetPreferredWidth(), button->Height());
  } else {
    button->SetSize(button->Scale(width), button->Scale(kToolButtonHeight));
  }
  if (fields.GetInt(3, 0) == 1) button->SetDropDown(true);
  return button;
}

TFrameControl* CreateToolButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  // Reads the same first three fields as CreateToolSpeedButton, but has no drop-down flag and lets
  // the button choose its own height.
  TCommaList fields;
  fields.SplitWide(userData);
  TFrameButton* button = AllocFrameButton(NewToolItemFrame(frame), GlobalDefaultStyles());
  button->SetWidthFlags(0);
  button->SetTabStop(false);
  SubscribeBar(toolbar, button, kCtlClick);
  SetToolIcon(button->Caption(), fields.GetWide(0), fields.GetWide(1));
  const int32_t width = fields.GetInt(2, kToolButtonWidth);
  if (width == -1) {
    button->SetWidthFlags(kSizeFitCaption);
    button->SetSize(button->GetPreferredWidth(), button->Height());
  } else {
    button->SetWidthFitHeight(button->Scale(width));
  }
  return button;
}

TFrameControl* CreatePublishButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  (void)userData;
  auto* button = New<TFramePublishButton>(NewToolItemFrame(frame));
  // Without a loader GetStateImage has nothing to render from, and the button would paint no
  // background.
  button->SkinLoader = &LoadPublishButtonSkin;
  button->SetSize(button->Scale(100), button->Scale(kToolButtonHeight));
  button->SetTabStop(false);
  SubscribeBar(toolbar, button, kCtlClick);
  return button;
}

TFrameControl* CreateToolComment(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  (void)userData;
  auto* comment = New<TFrameToolComment>(NewToolItemFrame(frame));
  SubscribeBar(toolbar, comment, kCtlChange);
  SubscribeBar(toolbar, comment, kCtlClick);
  return comment;
}

TFrameControl* CreateStatusLabel(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  (void)toolbar;
  TCommaList whole;
  // With a null character as separator, commas don't split the data and it is read as one field.
  // The number is used as the width without scaling, and a negative one becomes 0.
  whole.SplitWide(userData, '\0');
  TFrameCaption* label = CreateFrameCaption(NewToolItemFrame(frame));
  label->SetWidthFitHeight(std::max(0, whole.GetInt(0, 0)));
  return label;
}

TFrameControl* CreateDriveButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  // The cast holds because CreateToolSpeedButton creates a TFrameSpeedButton.
  auto* button = static_cast<TFrameSpeedButton*>(CreateToolSpeedButton(toolbar, frame, userData));
  auto* helper = New<TDriveBtnHelper>(button);
  button->TagList()->Add(helper);
  if (toolbar) {
    // A click here only concerns the menu, so the toolbar stops listening for it and gets the
    // helper's change event instead, fired once a folder is chosen.
    button->Events()->RemoveHandler(kCtlClick, toolbar);
    helper->Events()->AddHandler(kCtlChange, toolbar);
  }
  return button;
}

TFrameControl* CreateThumbSizeButton(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  auto* button = static_cast<TFrameSpeedButton*>(CreateToolSpeedButton(toolbar, frame, userData));
  TFrameControl* root = button->TopControl();
  // The slider is rooted in the topmost control, or in the button itself while it has no parent
  // above it.
  auto* slider = New<TToolScrollHelper>(root ? root : button, nullptr);
  slider->Min = kThumbSizeMin;
  slider->Max = kThumbSizeMax;
  slider->Live = true;
  slider->SetDecimals(0);
  TFrameCaption* caption = button->CaptionControl();
  // The caption's text is the slider's value: the first function reads it, the second writes it
  // back and the third holds the button down as told. Each checks the control's type and does
  // nothing useful to a foreign one; the reader then yields an empty string.
  slider->Bind(
      button, caption,
      [](TFrameControl* text, std::u16string& out) {
        auto* c = dynamic_cast<TFrameCaption*>(text);
        out = c ? c->Text : std::u16string();
      },
      [](TFrameControl*, TFrameControl* text, const std::u16string& value, bool) {
        if (auto* c = dynamic_cast<TFrameCaption*>(text)) c->SetCaption(value);
      },
      [](TFrameControl* control, bool pressed) {
        if (auto* b = dynamic_cast<TFrameSpeedButton*>(control)) b->SetDown(pressed);
      },
      false);
  if (caption) {
    // The value comes first and the arrow added below follows it, separated by the standard gap.
    caption->SetChildrenPlacement(kChildrenAfterText);
    caption->SetSpacing(button->Scale(kToolStandardGap));
  }
  AddDropDownArrow(button);
  button->TagList()->Add(slider);
  return button;
}

}  // namespace slm
