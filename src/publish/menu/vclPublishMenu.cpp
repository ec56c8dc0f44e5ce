/*
 * Draws and runs a drop-down menu by hand: entries are painted over a stored background into a
 * back bitmap, and changed rectangles go to the window at once. Prepare comes first, then the
 * entries, then Popup; adding an entry measures it and lays the whole menu out again. Mouse and
 * keys both set one hot index, from which UpdateHot starts the fades, and a single timer drives
 * these and the window's own fade-in. Choosing, cancelling and the owner's deactivation all go
 * through CloseMenu, which gives the owner its window procedure and keys back before it reports
 * the result.
 */
#include "publish/menu/vclPublishMenu.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/kvTimer2.h"
#include "foundation/app/winHooks.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

namespace p = platform;

namespace {

// The shadow's reach below and right of the menu, in design pixels of the shadow picture.
constexpr int32_t kShadowPictureBorder = 32;
// On DrawShadow's scale of 0..256, so the open menu's shadow has half the darkness of the picture.
constexpr int32_t kShadowFullOpacity = 128;
const TRgbColor kTitleColour{197, 106, 49};  // red 49, green 106, blue 197

uint32_t ColourOf(const TRgbColor& c) { return RGBColor(c.R, c.G, c.B); }

// The keys the menu takes from the owner's windows reach it as this message, posted: the key
// messages of a window go to its focused control first.
p::UINT MenuKeyMessage() {
  // Registered once and kept: the system gives the same number for the same name, and one that no
  // other registered message shares.
  static const p::UINT message = p::RegisterWindowMessage(u"TPublishMenu.Key");
  return message;
}

TImage* LoadPiece(const char16_t* name) { return LoadImageFile(std::u16string(u"RES:") + name + u".png"); }

// Leaves exactly one patch in the list, with the same border on all four sides; it stays unset
// when the picture does not load.
void SetPatch(T9PatchList& list, const char16_t* name, int32_t border) {
  ClearNinePatchList(list);
  const TRef<TImage> image = TRef<TImage>::Adopt(LoadPiece(name));
  T9Patch& patch = list.Items[static_cast<size_t>(AllocNinePatch(list))];
  if (image) SetNinePatch(patch, image->GetBitmap(), border, border, border, border);
}

// The image's level 0 into a 24-bit canvas of its size.
void ImageInto(TVclCanvas& canvas, TImage* image) {
  // Without an image the canvas keeps its old size and pixels; Relayout relies on the size being
  // set separately in that case.
  if (!image || !canvas.SetSize(image->Width(), image->Height())) return;
  canvas.Bitmap()->CopyFrom(GetImageDirectBitmap(image));
}

// The image's 32-bit pixels over the canvas at (x, y), each alpha times opacity / 256, clipped.
void BlendImage(TVclCanvas& canvas, TImage* image, int32_t x, int32_t y, int32_t opacity, const TRect& clip) {
  if (!image || !canvas.Bitmap() || opacity <= 0) return;
  TDirectBitmap* source = GetImageDirectBitmap(image);
  if (!source) return;
  const bool alpha = image->PixelFormat() && image->PixelFormat()->HasAlpha();
  // Clipping to picture, clip and canvas together keeps both row pointers in range. With x = -3
  // the area starts at 0, and the first pixel read is the picture's column 3.
  const TRect area = IntersectRects(IntersectRects(TRect{x, y, x + image->Width(), y + image->Height()}, clip),
                                    TRect{0, 0, canvas.Width(), canvas.Height()});
  for (int32_t ty = area.Top; ty < area.Bottom; ++ty) {
    uint8_t* target = canvas.Bitmap()->RowBytes(ty);
    const uint8_t* row = source->RowBytes(ty - y);
    for (int32_t tx = area.Left; tx < area.Right; ++tx) {
      const uint8_t* s = row + (tx - x) * (alpha ? 4 : 3);
      // An alpha of 200 at opacity 128 gives 100; a picture without alpha counts as 255
      // throughout.
      const int32_t a = (alpha ? s[3] : 255) * std::min(opacity, 256) / 256;
      BlendPixelOnto24(target + tx * 3, s, opacity >= 256 ? (alpha ? s[3] : 255) : a);
    }
  }
}

}  // namespace

// The one control of the menu's form: it shows the back bitmap. The mouse never reaches it, the
// menu's window takes the mouse messages first.
class TPublishMenuView : public TFrameControl {
 public:
  TPublishMenuView(TDrawFrame* frame, TPublishMenu* menu) : TFrameControl(frame), mMenu(menu) {}
  void Paint(TDrawSurface* surface) override {
    // The image is asked for at each paint, not kept, because Relayout replaces it when the menu's
    // size changes.
    if (TImage* image = mMenu->BackImage()) surface->DrawBitmap(image, TRect{0, 0, Width(), Height()}, 0, 0);
  }

 protected:
  ~TPublishMenuView() override = default;

 private:
  TPublishMenu* mMenu;
};

// --- window functions ----------------------------------------------------------------------------

void HideWindowAndReleaseCapture(TWinForm* form) {
  if (!form || !form->WinController()->HandleAllocated()) return;
  const HWND window = form->Handle();
  p::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                  p::SWP_HIDEWINDOW | p::SWP_NOACTIVATE | p::SWP_NOMOVE | p::SWP_NOSIZE | p::SWP_NOZORDER);
  // The window was hidden behind the form's back, so the form's own visible state is brought in
  // line here.
  form->ApplyFormUpdate(TFormUpdate::Bool(kFormVisible, false));
  // Capture is dropped only when this window holds it; another window's capture stays untouched.
  if (p::GetCapture() == window) p::ReleaseCapture();
}

void ShowWindowNoActivate(TWinForm* form) {
  if (!form || !form->WinController()->HandleAllocated()) return;
  p::SetWindowPos(form->Handle(), nullptr, 0, 0, 0, 0,
                  p::SWP_SHOWWINDOW | p::SWP_NOACTIVATE | p::SWP_NOMOVE | p::SWP_NOSIZE | p::SWP_NOZORDER);
  form->ApplyFormUpdate(TFormUpdate::Bool(kFormVisible, true));
}

void ShowWindowAndCapture(TWinForm* form) {
  ShowWindowNoActivate(form);
  // Tested again because ShowWindowNoActivate returns silently when there is no window to show.
  if (form && form->WinController()->HandleAllocated()) p::SetCapture(form->Handle());
}

bool SetWindowAlpha(TWinForm* form, int32_t alpha) {
  if (!form || !form->WinController()->HandleAllocated()) return false;
  const HWND window = form->Handle();
  const intptr_t style = p::GetWindowLongPtr(window, p::GWL_EXSTYLE);
  // A fully opaque window needs no layering, so the style is taken off instead of setting an alpha
  // of 255.
  if (alpha > 254) {
    if (style & p::WS_EX_LAYERED) p::SetWindowLongPtr(window, p::GWL_EXSTYLE, style & ~static_cast<intptr_t>(p::WS_EX_LAYERED));
    return true;
  }
  // The style must be there first: SetLayeredWindowAttributes fails on a window that is not
  // layered.
  if (!(style & p::WS_EX_LAYERED)) p::SetWindowLongPtr(window, p::GWL_EXSTYLE, style | p::WS_EX_LAYERED);
  return p::SetLayeredWindowAttributes(window, 0, static_cast<uint8_t>(std::max(alpha, 0)), p::LWA_ALPHA);
}

TImage* ScaleImageForDpi(TImage* picture, bool releaseSource, double scale) {
  if (!picture) return nullptr;
  const int32_t width = static_cast<int32_t>(std::lround(picture->Width() * scale));
  const int32_t height = static_cast<int32_t>(std::lround(picture->Height() * scale));
  if (width == picture->Width() && height == picture->Height()) {
    // The caller owns the result on every path. When the source is to be kept, the same picture
    // goes back with one more reference; otherwise the caller's own reference simply passes
    // through.
    if (!releaseSource) picture->AddRef();
    return picture;
  }
  // A side that rounds to 0 cannot be an image. The source is still released when asked, so the
  // caller never has to free it after a nil result.
  if (width < 1 || height < 1) {
    if (releaseSource) picture->Free();
    return nullptr;
  }
  return ResizeImage(picture, width, height, releaseSource);
}

// --- entries -------------------------------------------------------------------------------------

TPublishItem::TPublishItem(TPublishMenu* menu, const std::u16string& title, const std::u16string& description,
                           TImage* picture)
    : Menu(menu), Picture(picture), Title(title), Description(description) {}

void TPublishItem::Dispose() {
  ReleaseImageRef(Picture);
  ReleaseImageRef(HighlightImage);
  TRefObject::Dispose();
}

// Needs the menu's fonts and an already scaled picture. At scale 1, a title of 120 x 16, a
// description of 200 x 13 and a 48 x 48 picture give a width of 200 + 16 + 10 + 48 = 274 and a
// height of max(12 + 32, 12 + 48) = 60.
void TPublishItem::Measure() {
  TVclCanvas measure;
  measure.Font = Menu->TitleFont;
  TitleSize = measure.TextExtent(Title);
  measure.Font = Menu->DescriptionFont;
  DescriptionSize = measure.TextExtent(Description);
  Width = std::max(TitleSize.X, DescriptionSize.X) + Menu->Scale(kPublishTextInsetX + kPublishTextInsetX);
  // Twice the title's height, whatever the description's.
  Height = Menu->Scale(kPublishTextInsetY + kPublishTextInsetY) + 2 * TitleSize.Y;
  if (Picture) {
    Height = std::max(Height, Menu->Scale(kPublishTextInsetY + kPublishTextInsetY) + Picture->Height());
    Width += Menu->Scale(kPublishPictureGap) + Picture->Width();
  }
}

// Computes the level from the time passed, so late timer ticks do not slow a fade. It also changes
// state: once the level passes 0 or 1 the entry leaves the menu's animations, and from then on
// Highlighted alone decides.
double TPublishItem::HighlightLevel() {
  if (!Animating) return Highlighted ? 1.0 : 0.0;
  // The unsigned difference stays right when the tick counter wraps. A fade-in from 0 reaches 30 x
  // 0.01 = 0.3 after 30 ms.
  const double level = StartLevel + static_cast<double>(static_cast<uint32_t>(GetTickMs() - FadeStart)) * Speed;
  if (level < 0.0 || level > 1.0) {
    Menu->RemoveAnimation(this);
    return level < 0.0 ? 0.0 : 1.0;
  }
  return level;
}

void TPublishItem::SetHighlighted(bool on) {
  if (on == Highlighted) return;
  // Read before the start, speed and Highlighted change, since all of them feed HighlightLevel.
  // The new fade thus goes on from the visible level: turned off at 0.4, it falls by 1/50 per ms
  // and is gone after 20 ms.
  StartLevel = HighlightLevel();
  FadeStart = GetTickMs();
  Speed = on ? 1.0 / kPublishFadeInMs : -1.0 / kPublishFadeOutMs;
  // An entry already fading is in the list; adding it again would make a duplicate. HighlightLevel
  // above may just have removed it, which is why the flag is tested only now.
  if (!Animating) Menu->AddAnimation(this);
  Highlighted = on;
  Dirty = true;
}

void TPublishItem::Paint(TVclCanvas& back, int32_t x, const TRect& clip, int32_t y) {
  // The highlight spans the entry's row (all rows are as wide as the widest entry), so that a
  // short entry is not lit only in part.
  const int32_t width = Rect.Right - Rect.Left, height = Rect.Bottom - Rect.Top;
  if (Highlighted) {
    // The rendered highlight is cached and made again only when the row's size differs, as after a
    // wider entry joined the menu.
    if (!HighlightImage || HighlightImage->Width() != width || HighlightImage->Height() != height) {
      ReleaseImageRef(HighlightImage);
      HighlightImage = RenderNinePatchList(width, height, Menu->mHighlightPatch);
    }
  }
  // An entry fading out is no longer Highlighted but still Animating, and uses the image cached
  // while it was lit.
  if ((Highlighted || Animating) && HighlightImage) {
    // This call is also what ends a finished fade; the level it then returns, 0 or 1, gives
    // opacity 0 or 256 for the last frame.
    const int32_t opacity = static_cast<int32_t>(std::lround(HighlightLevel() * 256));
    BlendImage(back, HighlightImage, x, y, opacity, clip);
  }
  if (Picture) {
    BlendImage(back, Picture, x + Menu->Scale(kPublishTextInsetX), y + Menu->Scale(kPublishTextInsetY), 256, clip);
    // Moves the text past the picture by the same amount that Measure added to the width.
    x += Menu->Scale(kPublishPictureGap) + Picture->Width();
  }
  // Centres the two lines as one block. With a height of 60 and lines of 16 and 13 the title
  // starts 15 below y and the description 31 below.
  const int32_t top = y + (Height - TitleSize.Y - DescriptionSize.Y) / 2;
  const TRect all{0, 0, back.Width(), back.Height()};
  back.Font = Menu->TitleFont;
  back.TextOut(x + Menu->Scale(kPublishTextInsetX), top, Title, ColourOf(Menu->TitleFont.TextColor), all);
  back.Font = Menu->DescriptionFont;
  back.TextOut(x + Menu->Scale(kPublishTextInsetX), top + TitleSize.Y, Description,
               ColourOf(Menu->DescriptionFont.TextColor), all);
}

// --- the menu ------------------------------------------------------------------------------------

TPublishMenu::TPublishMenu() {
  SetCaption(u"PublishMenu");
  SetBorderStyle(0);
  SetBorderIcons(kIconHelp);
  SetStayOnTop(true);
  SetUnowned(false);
  // The menu must never take activation: the owner would lose it, and OwnerWndProc closes the menu
  // on that.
  NoActivate = true;
  WinController()->ExtraExStyle = p::WS_EX_NOACTIVATE;
  TFontParams font;
  font.Name = u"Tahoma";
  font.Size = 8.25f;  // 11 pixels at 96 dpi
  SetFont(font);
  // A provisional size; Relayout sets the real one from the entries.
  SetClientSize(TPoint{kPublishMenuClientWidth, kPublishMenuClientHeight});
  mView = New<TPublishMenuView>(RootControl()->CreateChildFrame(), this);
  mView->Name = "PublishMenuView";
  mView->SetBounds(TRect{0, 0, kPublishMenuClientWidth, kPublishMenuClientHeight});
  // One procedure serves the menu's whole life. Popup puts it into the owner's window, and
  // ReleaseOwner compares against it before taking it out.
  mOwnProc = p::MakeWndProc([this](HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
    return OwnerWndProc(window, message, wParam, lParam);
  });
}

void TPublishMenu::Dispose() {
  // Comes before the base class's part, because the owner's procedure, the keyboard hook and the
  // window hook all call into this object.
  FormDestroy();
  TVclForm::Dispose();
}

void TPublishMenu::FormDestroy() {
  // No message may reach the window now: the owner and the keys are given back quietly, and the
  // window's end lets go of the mouse.
  ReleaseOwner();
  StopTimer();
  if (mWindowHook && mHookedWindow) p::RemoveWindowHook(mHookedWindow, mWindowHook);
  mWindowHook = 0;
  // The steps above apply to an unprepared menu too; the rest undoes Prepare and what was built
  // after it. Clearing the flag makes a second call harmless.
  if (!mPrepared) return;
  mPrepared = false;
  // The list holds bare pointers to the entries, so it is emptied before they are freed.
  mAnimations.clear();
  for (TPublishItem* item : mItems) item->Free();
  mItems.clear();
  ClearNinePatchList(mBackgroundPatch);
  ClearNinePatchList(mHighlightPatch);
  ClearNinePatchList(mShadowPatch);
  ReleaseImageRef(mBackImage);
  mBack.SetSize(0, 0);
  mBackground.SetSize(0, 0);
}

int32_t TPublishMenu::Scale(int32_t designPixels) const {
  // In the default rounding mode halves go to the even neighbour: at 1.25, 6 becomes 8 (from 7.5)
  // but 10 becomes 12 (from 12.5).
  return static_cast<int32_t>(std::nearbyint(designPixels * ScaleFactor));
}

void TPublishMenu::Prepare() {
  if (mPrepared) return;
  mPrepared = true;
  TitleFont = Font();
  TitleFont.Size = 10;
  TitleFont.Style = kFontBold;
  TitleFont.TextColor = kTitleColour;
  DescriptionFont = Font();
  DescriptionFont.Size = 8;
  DescriptionFont.Style = 0;
  DescriptionFont.TextColor = TRgbColor{0, 0, 0};
  SetPatch(mBackgroundPatch, u"PUBLISHMENUBACK", 1);
  SetPatch(mHighlightPatch, u"PUBLISHMENUHIGHLIGHT", 3);
  SetPatch(mShadowPatch, u"PUBLISHMENUSHADOW", kShadowPictureBorder);
  // The mouse goes to the menu itself, never to the control under it.
  mHookedWindow = Handle();
  // The hook is removed by window and number together, so FormDestroy uses the window remembered
  // here.
  mWindowHook = p::AddWindowHook(mHookedWindow, [this](HWND window, p::UINT message, p::WPARAM wParam,
                                                       p::LPARAM lParam, p::LRESULT& result) {
    return WindowHook(window, message, wParam, lParam, result);
  });
}

// Takes over the caller's reference to the picture, which may be nil. ScaleFactor has to be set
// before the first entry, since picture and texts are sized here and not measured again later. The
// entry's position in the list is the index reported when it is chosen.
TPublishItem* TPublishMenu::AddItem(const std::u16string& title, const std::u16string& description, TImage* picture) {
  SLM_ASSERT(mPrepared, "TPublishMenu::AddItem: the menu is not prepared");
  auto* item = New<TPublishItem>(this, title, description, ScaleImageForDpi(picture, true, ScaleFactor));
  item->Measure();
  item->Dirty = true;
  mItems.push_back(item);
  Relayout();
  return item;
}

void TPublishMenu::SetReversed(bool reversed) {
  if (reversed == mReversed) return;
  mReversed = reversed;
  Relayout();
}

// Sizes the menu to the widest entry and the sum of the heights, then places the rows. The bitmaps
// are rebuilt only when the size changes; otherwise Redraw repaints just what moved or is dirty.
void TPublishMenu::Relayout() {
  int32_t widest = 0, height = 0;
  for (TPublishItem* item : mItems) {
    widest = std::max(widest, item->Width);
    height += item->Height;
  }
  const TPoint size{widest + Scale(kPublishMenuMargin) + Scale(kPublishMenuMargin),
                    height + Scale(kPublishMenuMargin + kPublishMenuMargin)};
  if (!mBack.Bitmap() || mMenuSize.X != size.X || mMenuSize.Y != size.Y) {
    mMenuSize = size;
    // The back bitmap starts anew, so nothing counts as painted and Redraw draws each entry again.
    for (TPublishItem* item : mItems) item->PaintedRect = TRect{};
    TRef<TImage> background = TRef<TImage>::Adopt(RenderNinePatchList(size.X, size.Y, mBackgroundPatch));
    ImageInto(mBackground, background.Get());
    // Without the background picture the canvas still needs its size, or Redraw would give up and
    // show nothing.
    if (!background) mBackground.SetSize(size.X, size.Y);
    // An impossible value, so that DrawShadow does not take the new background for one already
    // shadowed. The shadow has to be in before the background is copied to the back bitmap below.
    mShadowOpacity = -1;
    DrawShadow(kShadowFullOpacity);
    mBack.SetSize(size.X, size.Y);
    if (mBack.Bitmap() && mBackground.Bitmap())
      mBack.Bitmap()->CopyRect(TRect{0, 0, size.X, size.Y}, mBackground.Bitmap(), TPoint{0, 0});
    // The old image belongs to the bitmap of the former size, so the view gets a new one.
    ReleaseImageRef(mBackImage);
    if (mBack.Bitmap()) mBackImage = ImageFromBitmap(mBack.Bitmap(), false, u"PublishMenu");
  }
  const TRect bounds = Bounds();
  if (bounds.Right - bounds.Left != size.X || bounds.Bottom - bounds.Top != size.Y)
    SetBounds(TRect{bounds.Left, bounds.Top, bounds.Left + size.X, bounds.Top + size.Y});
  if (mView) mView->SetBounds(TRect{0, 0, size.X, size.Y});
  const int32_t x = Scale(kPublishMenuMargin);
  // Reversed, the first entry sits at the bottom, next to the anchor. Entries of 60 and 44 with
  // margin 6 make a height of 116: the first takes 50..110, the second 6..50.
  int32_t y = mReversed ? size.Y - Scale(kPublishMenuMargin) : Scale(kPublishMenuMargin);
  for (TPublishItem* item : mItems) {
    if (mReversed) {
      item->Rect = TRect{x, y - item->Height, x + widest, y};
      y -= item->Height;
    } else {
      item->Rect = TRect{x, y, x + widest, y + item->Height};
      y += item->Height;
    }
  }
  Redraw();
}

// Opacity 0 renders the plain background again, and a following DrawShadow with another opacity is
// not skipped as already done.
void TPublishMenu::PrepareShadow() { DrawShadow(0); }

// Without per-pixel transparency a shadow window would be a grey box: the shadow's soft edge
// darkens the menu's own rim on the right and at the bottom instead, from the shadow picture's
// profile, and fades in with the menu's window.
void TPublishMenu::DrawShadow(int32_t opacity) {
  opacity = std::clamp(opacity, 0, 256);
  if (opacity == mShadowOpacity || !mBackground.Bitmap()) return;
  // The shadow is blended into the background itself, so each change starts from a fresh
  // rendering; otherwise the rim would darken with every call.
  TRef<TImage> background = TRef<TImage>::Adopt(RenderNinePatchList(mMenuSize.X, mMenuSize.Y, mBackgroundPatch));
  if (background) ImageInto(mBackground, background.Get());
  mShadowOpacity = opacity;
  const int32_t band = Scale(kPublishMenuMargin) / 2;
  // An odd square just large enough to have a middle row; its left half, band pixels long, is the
  // profile. At scale 1 the band is 3 and the square 7 x 7.
  TRef<TImage> shadow = TRef<TImage>::Adopt(RenderNinePatchList(band * 2 + 1, band * 2 + 1, mShadowPatch));
  if (band <= 0 || opacity == 0 || !shadow) return;
  TDirectBitmap* profile = GetImageDirectBitmap(shadow.Get());
  // Darkness d (0..255) at distance k from the outer edge: the profile's red channel, inverted.
  auto darkness = [&](int32_t k) {
    // Bytes run blue, green, red, hence the + 2 below for red.
    const uint8_t* row = profile->RowBytes(band);
    const int32_t bytes = shadow->PixelFormat()->HasAlpha() ? 4 : 3;
    return (255 - row[(band - k) * bytes + 2]) * opacity / 256;
  };
  TDirectBitmap* target = mBackground.Bitmap();
  const uint8_t black[3] = {0, 0, 0};
  for (int32_t k = 0; k < band; ++k) {
    // With band - k as its argument, darkness reads column k, so the outermost line takes the
    // profile's first pixel. A red of 55 there gives 200, then 100 at opacity 128, and a = 50.
    const int32_t a = darkness(band - k) / 2;
    const int32_t right = mMenuSize.X - 1 - k, bottom = mMenuSize.Y - 1 - k;
    // Each k draws an L: the column includes the corner and the row below stops short of it, so no
    // pixel is darkened twice. Starting at band leaves the top and left ends free.
    for (int32_t y = band; y <= bottom; ++y) BlendPixelOnto24(target->RowBytes(y) + right * 3, black, a);
    uint8_t* row = target->RowBytes(bottom);
    for (int32_t x = band; x < right; ++x) BlendPixelOnto24(row + x * 3, black, a);
  }
}

void TPublishMenu::Popup(TWinForm* owner, const TRect& anchor, bool upwards, bool alignRight) {
  // A menu still open reports -1 to its handler before the new owner is taken; this happens even
  // when the new owner is nil.
  CloseMenu(-1);
  if (!owner) return;
  mOwner = owner;
  // The reference keeps the owner alive until ReleaseOwner has put its window procedure back.
  mOwner->AddRef();
  const HWND ownerWindow = owner->Handle();
  mOwnerProc = ownerWindow ? p::SetWindowProc(ownerWindow, mOwnProc) : nullptr;
  HookManager()->AddKeyboardHook(KbdHookMethod<&TPublishMenu::KeyboardHook>(this));
  mKeysHooked = true;
  const int32_t left = alignRight ? anchor.Right - mMenuSize.X : anchor.Left;
  const int32_t top = upwards ? anchor.Top - mMenuSize.Y : anchor.Bottom;
  SetBounds(TRect{left, top, left + mMenuSize.X, top + mMenuSize.Y});
  PrepareShadow();
  DrawShadow(kShadowFullOpacity);
  Redraw();
  // The fade-in: whole-window opacity from 0, on the entries' timer.
  mPopupStart = GetTickMs();
  // Set before the window is shown, or the menu would flash at full opacity before the first tick.
  SetWindowAlpha(this, 0);
  ShowWindowAndCapture(this);
  // A null entry in the animation list stands for the window's own fade, which Timer1Timer passes
  // to PopupTimer.
  AddAnimation(nullptr);
}

void TPublishMenu::PopupTimer() {
  // After 40 ms this gives 40 x 255 / 100 = 102; from 100 ms on the fade is over, and an alpha of
  // 255 makes SetWindowAlpha drop the layered style.
  int32_t alpha = static_cast<int32_t>(static_cast<uint32_t>(GetTickMs() - mPopupStart)) * 255 / kPublishFadeInMs;
  if (alpha > 254) {
    RemoveAnimation(nullptr);
    alpha = 255;
  }
  SetWindowAlpha(this, alpha);
}

bool TPublishMenu::ReleaseOwner() {
  if (!mOwner) return false;
  // The owner's window may be gone while its form still lives; then there is no procedure to put
  // back.
  const HWND ownerWindow = mOwner->WinController()->HandleAllocated() ? mOwner->Handle() : nullptr;
  if (ownerWindow && mOwnerProc) {
    // Had someone else replaced the procedure after Popup, writing the old one back would cut them
    // out of the chain.
    SLM_ASSERT(p::GetWindowProc(ownerWindow) == mOwnProc,
               "TPublishMenu::CloseMenu: another procedure took over the owner's window");
    p::SetWindowProc(ownerWindow, mOwnerProc);
  }
  mOwnerProc = nullptr;
  if (mKeysHooked) HookManager()->RemoveKeyboardHook(KbdHookMethod<&TPublishMenu::KeyboardHook>(this));
  mKeysHooked = false;
  TWinForm* owner = mOwner;
  // Cleared before the reference goes, since Free may end the owner, and whatever that triggers
  // must find the menu closed.
  mOwner = nullptr;
  owner->Free();
  return true;
}

void TPublishMenu::CloseMenu(int32_t result) {
  bool fire = false;
  // Runs first, so a nested CloseMenu finds no owner and does not report a second time.
  if (ReleaseOwner()) {
    UpdateHot();
    mHotIndex = -1;
    fire = true;
  }
  // Closing skips the fade-out: animations are dropped and the flags reset directly, so the next
  // opening starts with nothing lit.
  mAnimations.clear();
  StopTimer();
  for (TPublishItem* item : mItems)
    if (item->Highlighted || item->Animating) {
      item->Highlighted = false;
      item->Animating = false;
      item->Dirty = true;
    }
  mMouseInside = false;
  HideWindowAndReleaseCapture(this);
  Redraw();
  // Comes last, with the menu hidden and without owner, so the handler can run a long command or
  // open the menu again.
  if (fire && OnSelect) OnSelect(this, result);
}

// Brings the entries in line with mHotIndex, so at most one is lit; -1 turns all off. Code that
// changes the index calls this to start the fades.
void TPublishMenu::UpdateHot() {
  bool changed = false;
  for (size_t i = 0; i < mItems.size(); ++i) {
    const bool on = static_cast<int32_t>(i) == mHotIndex;
    if (mItems[i]->Highlighted != on) {
      mItems[i]->SetHighlighted(on);
      changed = true;
    }
  }
  if (changed) Redraw();
}

void TPublishMenu::AddAnimation(TPublishItem* item) {
  if (item) item->Animating = true;
  mAnimations.push_back(item);
  // All fades share one timer, which runs until RemoveAnimation or CloseMenu empties the list.
  if (!mTimer) mTimer = AddTimerEvent(kPublishTimerMs, 0, [this](TObject*) { Timer1Timer(); });
}

void TPublishMenu::RemoveAnimation(TPublishItem* item) {
  if (item) item->Animating = false;
  mAnimations.erase(std::remove(mAnimations.begin(), mAnimations.end(), item), mAnimations.end());
  if (mAnimations.empty()) StopTimer();
}

void TPublishMenu::StopTimer() {
  RemoveTimerEvent(mTimer);
}

void TPublishMenu::Timer1Timer() {
  bool any = false;
  // Works on a copy, because PopupTimer takes the null entry out of the list when the window's
  // fade is done.
  for (TPublishItem* item : std::vector<TPublishItem*>(mAnimations))
    if (!item) {
      PopupTimer();
    } else if (item->Animating) {
      // The level is not advanced here: the repaint asks HighlightLevel for it, which also ends
      // the fade.
      item->Dirty = true;
      any = true;
    }
  if (any) Redraw();
}

void TPublishMenu::Redraw() {
  if (!mBack.Bitmap() || !mBackground.Bitmap()) return;
  // Places an entry left: the background comes back there.
  for (TPublishItem* item : mItems) {
    if (item->Rect == item->PaintedRect || IsEmptyRect(item->PaintedRect)) continue;
    mBack.Bitmap()->CopyRect(item->PaintedRect, mBackground.Bitmap(), TPoint{item->PaintedRect.Left, item->PaintedRect.Top});
    ShowRect(item->PaintedRect);
  }
  for (TPublishItem* item : mItems) {
    if (item->Rect == item->PaintedRect && !item->Dirty) continue;
    const TRect r = item->Rect;
    // Highlight, picture and text are blended, so they need a fresh background; over the old
    // pixels a fade would pile up.
    mBack.Bitmap()->CopyRect(r, mBackground.Bitmap(), TPoint{r.Left, r.Top});
    item->Paint(mBack, r.Left, r, r.Top);
    ShowRect(r);
    item->PaintedRect = r;
    item->Dirty = false;
  }
}

void TPublishMenu::ShowRect(const TRect& rect) {
  // The rectangle goes to the screen at once (the fades tick outside any message of the window);
  // the view paints the same bitmap whenever the window repaints.
  if (mView) mView->InvalidateRect(rect);
  if (WinController()->HandleAllocated() && mBack.Bitmap()) p::PresentWindowPixels(Handle(), mBack.Rows(), {rect});
}

void TPublishMenu::FormKeyDown(uint16_t& key) {
  const int32_t count = static_cast<int32_t>(mItems.size());
  uint16_t k = key;
  // In a reversed menu a higher index is higher on the screen, so the arrows are swapped to follow
  // what the user sees.
  if (mReversed && k == p::VK_UP) k = static_cast<uint16_t>(p::VK_DOWN);
  else if (mReversed && k == p::VK_DOWN) k = static_cast<uint16_t>(p::VK_UP);
  if (k == p::VK_RETURN || k == p::VK_SPACE) {
    // With nothing hot, Enter and Space are swallowed and the menu stays open.
    if (mHotIndex >= 0) CloseMenu(mHotIndex);
  } else if (k == p::VK_ESCAPE) {
    CloseMenu(-1);
    return;  // the focused control still gets it
  } else if (k == p::VK_UP && count >= 2) {
    // Wraps around, and from no selection goes to the last entry: with four entries, -1 and 0 both
    // lead to 3. Down leads from -1 to 0 and from 3 to 0.
    mHotIndex = mHotIndex <= 0 ? count - 1 : mHotIndex - 1;
    UpdateHot();
  } else if (k == p::VK_DOWN && count >= 2) {
    mHotIndex = (mHotIndex + 1) % count;
    UpdateHot();
  }
  // Keys the menu has no use for are consumed as well, so they do not reach the owner while it is
  // open.
  key = 0;
}

void TPublishMenu::KeyboardHook(p::WPARAM message, p::LPARAM record, bool& handled) {
  // Only presses are taken; key releases pass on, as does a key an earlier hook has handled.
  if (handled || !mOwner || (message != p::WM_KEYDOWN && message != p::WM_SYSKEYDOWN)) return;
  const auto* key = reinterpret_cast<const p::KBDLLHOOKSTRUCT*>(record);
  if (key->VkCode == p::VK_ESCAPE) {
    uint16_t escape = static_cast<uint16_t>(key->VkCode);
    FormKeyDown(escape);
    // Leaves handled false, so Escape both closes the menu and travels on to the focused control.
    return;
  }
  // The rest waits for the menu's own turn of the message loop: a chosen entry may start a long
  // command, which must not run inside the keyboard hook.
  handled = true;
  if (WinController()->HandleAllocated()) p::PostMessage(Handle(), MenuKeyMessage(), key->VkCode, 0);
}

p::LRESULT TPublishMenu::OwnerWndProc(HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  // Keep the procedure to hand on to: closing gives it back to the window.
  const p::WNDPROC next = mOwnerProc;
  // The owner still gets the message afterwards, through the procedure saved above.
  if (message == p::WM_ACTIVATE && p::LoWord(wParam) == p::WA_INACTIVE && mOwner) CloseMenu(-1);
  if (!next) return p::DefWindowProc(window, message, wParam, lParam);
  return p::CallWindowProc(next, window, message, wParam, lParam);
}

bool TPublishMenu::WindowHook(HWND, p::UINT message, p::WPARAM wParam, p::LPARAM lParam, p::LRESULT& result) {
  // Every message in the mouse range is consumed here, including moves and the wheel, so default
  // handling never sees them.
  if (message >= p::WM_MOUSEFIRST && message <= p::WM_MOUSEWHEEL) {
    MouseMessage(message, lParam);
    result = 0;
    return true;
  }
  if (message == MenuKeyMessage() && wParam <= 0xFFFF) {
    auto key = static_cast<uint16_t>(wParam);
    // A key posted just before the menu closed may arrive afterwards; without an owner it is
    // dropped.
    if (mOwner) FormKeyDown(key);
    result = 0;
    return true;
  }
  return false;
}

void TPublishMenu::MouseMessage(p::UINT message, p::LPARAM lParam) {
  // The client position as the message carries it: a point left of or above the window reads as
  // a large number, outside too.
  const int32_t x = p::LoWord(static_cast<uintptr_t>(lParam));
  const int32_t y = p::LoWord(static_cast<uintptr_t>(lParam) >> 16);
  int32_t hit = -1;
  for (int32_t i = static_cast<int32_t>(mItems.size()) - 1; i >= 0; --i) {
    const TRect& r = mItems[static_cast<size_t>(i)]->Rect;
    // Right and bottom are exclusive, so a point on the line between two rows belongs to one of
    // them only.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      hit = i;
      break;
    }
  }
  // On the margin the point is inside but hits no entry, so the highlight goes out. A coordinate
  // of -1 arrives as 65535 and fails this test.
  if (x < mMenuSize.X && y < mMenuSize.Y) {
    mMouseInside = true;
    mHotIndex = hit;
    // Outside, only the first message after leaving clears the highlight; later moves there leave
    // an entry chosen with the arrow keys lit.
    UpdateHot();
  } else if (mMouseInside) {
    mMouseInside = false;
    mHotIndex = -1;
    UpdateHot();
  }
  // The second press of a double click comes as a double-click message instead of a button-down,
  // so both count as presses.
  const bool press = message == p::WM_LBUTTONDOWN || message == p::WM_RBUTTONDOWN || message == p::WM_MBUTTONDOWN ||
                     message == p::WM_LBUTTONDBLCLK || message == p::WM_RBUTTONDBLCLK || message == p::WM_MBUTTONDBLCLK;
  const bool release = message == p::WM_LBUTTONUP || message == p::WM_RBUTTONUP || message == p::WM_MBUTTONUP;
  if (press && !mMouseInside) CloseMenu(-1);
  else if (release && mHotIndex >= 0) CloseMenu(mHotIndex);
}

TPublishMenu* CreatePublishMenu() {
  // The reference is held until Prepare is through, so an exception there frees the menu; Detach
  // then hands it to the caller.
  TRef<TPublishMenu> menu = MakeRef<TPublishMenu>();
  menu->Prepare();
  return menu.Detach();
}

}  // namespace slm
