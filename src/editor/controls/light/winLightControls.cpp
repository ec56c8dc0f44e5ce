/*
 * Registers a stand-by text class and runs the messages of the label and panels built on plain
 * child windows. A label's class record is copied from the static class, so
 * InstallStaticWindowClass has to come first where the system has none. Painting composes a whole
 * image off-screen and presents only the update rectangles between BeginPaint and EndPaint. The
 * image panel works in two stages: the loaded picture survives a resize, while the copy fitted to
 * the client area is dropped and made again at the next paint.
 */
#include "editor/controls/light/winLightControls.h"

#include <vector>

#include "editor/controls/vcl/vclCustomControl.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/winImageUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/text/winFontUtils.h"

namespace slm::light {

namespace p = platform;

namespace {

bool gStaticInstalled = false;

// The rows of a bottom-up 24-bit DIB from the top, as the window layer presents them.
p::TPixelRows TopDownRows(TFastDIB* dib, std::vector<const uint8_t*>& rows) {
  rows.resize(static_cast<size_t>(dib->Height()));
  for (int32_t y = 0; y < dib->Height(); ++y) rows[static_cast<size_t>(y)] = dib->ScanLine(dib->Height() - 1 - y);
  return p::TPixelRows{rows.data(), dib->Width(), dib->Height()};
}

TRect ClientRect(HWND window) {
  TRect client;
  // A failed query gives an empty rectangle: the image panel then draws nothing, and no click can
  // lie inside it.
  if (!p::GetClientRect(window, client)) client = TRect{};
  return client;
}

// The static text class: the window text on the button face, painted whole at every WM_PAINT.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case p::WM_SETTEXT: {
      // The default procedure goes first, because WM_PAINT reads the text back through
      // GetWindowText.
      const LRESULT result = p::DefWindowProc(window, message, wParam, lParam);
      p::InvalidateRect(window, nullptr, true);
      return result;
    }
    case p::WM_PAINT: {
      p::PAINTSTRUCT paint;
      p::BeginPaint(window, paint);
      const TRect client = ClientRect(window);
      TVclCanvas canvas;
      if (canvas.SetSize(client.Right, client.Bottom) && !paint.Rects.empty()) {
        GetSystemGuiFont(canvas.Font);
        canvas.FillRect(client, p::GetSysColor(p::COLOR_BTNFACE));
        canvas.TextOut(0, 0, p::GetWindowText(window), p::GetSysColor(p::COLOR_BTNTEXT), client);
        p::PresentWindowPixels(window, canvas.Rows(), paint.Rects);
      }
      p::EndPaint(window, paint);
      return 0;
    }
    default:
      return p::DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void InstallStaticWindowClass() {
  WNDCLASS existing;
  // An existing class is left alone and the flag stays untouched, so RemoveStaticWindowClass
  // removes only a class registered here.
  if (p::GetClassInfo(kStaticClassName, existing)) return;
  WNDCLASS wc;
  wc.ClassName = kStaticClassName;
  wc.WndProc = p::MakeWndProc(&StaticProc);
  gStaticInstalled = p::RegisterClass(wc) != 0;
}

bool RemoveStaticWindowClass() {
  // The flag falls only after the class has really gone, so a refused removal can be tried again
  // later.
  if (!gStaticInstalled || !p::UnregisterClass(kStaticClassName)) return false;
  gStaticInstalled = false;
  return true;
}

// --- label ---------------------------------------------------------------------------------------

void TWinLabel::CreateParams(TWndCreateParams& params) {
  TWinControl::CreateParams(params);
  params.Width = 31;
  params.Height = 13;
  params.ExStyle = p::WS_EX_TRANSPARENT;
}

void TWinLabel::GetWindowClass(WNDCLASS& windowClass) {
  // The system's class has no module of its own here: the two look-ups are one.
  if (!p::GetClassInfo(kStaticClassName, windowClass))
    throw EOSError("The static text class is missing: the label cannot be made", 1411);
  // Only the name changes. The window procedure stays the static class's, which is how the label
  // gets its text drawn.
  windowClass.ClassName = u"TWinLabel";
}

LRESULT TWinLabel::WindowProc(TWndProcArgs& args) {
  if (args.Msg == p::WM_ERASEBKGND) return 1;
  // The inherited handling runs before the click test, so the handle and the capture are looked at
  // afterwards. The result is kept in a local, and nothing of the label is read once OnClick has
  // run.
  const LRESULT result = TWinControl::WindowProc(args);
  if (args.Msg == p::WM_LBUTTONUP && Handle() != nullptr && p::GetCapture() == Handle()) {
    TPoint at;
    if (p::GetCursorPos(at) && p::ScreenToClient(Handle(), at)) {
      const TRect client = ClientRect(Handle());
      // Right and bottom are exclusive: a label of 31 x 13 takes x from 0 to 30 and y from 0 to
      // 12.
      const bool inside = at.X >= client.Left && at.X < client.Right && at.Y >= client.Top && at.Y < client.Bottom;
      if (inside && OnClick) OnClick(this);
    }
  }
  return result;
}

// --- panels --------------------------------------------------------------------------------------

void TWinPanel::GetWindowClass(WNDCLASS& windowClass) {
  windowClass = WNDCLASS{};
  windowClass.Style = p::CS_DBLCLKS;
  windowClass.WndProc = p::MakeWndProc(&p::DefWindowProc);
  // The name comes from a virtual method, so a derived panel gets a class of its own without
  // overriding this one.
  windowClass.ClassName = ClassName();
}

void TImagePanel::Dispose() {
  // The window goes first, so that no paint comes after the picture was released.
  if (HWND h = Handle()) p::DestroyWindow(h);
  if (mPicture) mPicture->Free();
  mPicture = nullptr;
  DropCache();
  if (mBuffer) mBuffer->Free();
  mBuffer = nullptr;
  TWinPanel::Dispose();
}

void TImagePanel::DropCache() {
  if (mCache) mCache->Free();
  mCache = nullptr;
}

void TImagePanel::Clear() {
  if (mPicture) mPicture->Free();
  mPicture = nullptr;
  DropCache();
  // No erase is asked for, since Paint fills the whole client area itself.
  if (Handle()) p::InvalidateRect(Handle(), nullptr, false);
}

bool TImagePanel::LoadFromFile(const std::u16string& fileName) {
  // The old picture goes before the attempt, so a failed load leaves an empty panel, not the
  // previous image.
  Clear();
  // The loader answers nil for what it cannot read; a loader that raises counts the same.
  try {
    mPicture = LoadImageFile(fileName);
  } catch (const std::exception&) {
    mPicture = nullptr;
  }
  return mPicture != nullptr;
}

LRESULT TImagePanel::WindowProc(TWndProcArgs& args) {
  switch (args.Msg) {
    case p::WM_SIZE:
      // The cached copy was fitted to the old size. The picture itself is kept, so no file is read
      // again.
      DropCache();
      p::InvalidateRect(args.Window, nullptr, false);
      return TWinPanel::WindowProc(args);
    case p::WM_ERASEBKGND:
      return 1;
    case p::WM_PAINT:
      Paint(args.Window);
      return 0;
    default:
      return TWinPanel::WindowProc(args);
  }
}

void TImagePanel::Paint(HWND window) {
  p::PAINTSTRUCT paint;
  p::BeginPaint(window, paint);
  const TRect client = ClientRect(window);
  const int32_t width = client.Right - client.Left, height = client.Bottom - client.Top;
  if (width > 0 && height > 0) {
    const uint32_t face = p::GetSysColor(p::COLOR_BTNFACE);  // 0x00BBGGRR
    if (mPicture && !mCache) {
      // Swaps red and blue and sets full opacity: a face of 0x00C8D0D4 becomes 0xFFD4D0C8.
      const TArgbColor background = 0xFF000000u | ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
      // Made once for each picture and size. If this gives nothing, the panel shows the bare face
      // colour and the next paint tries again.
      mCache = MakeThumbnail(mPicture, width, height, true, true, background);
    }
    if (!mBuffer) mBuffer = New<TFastDIB>();
    mBuffer->SetSize(width, height, 24);
    mBuffer->SetBrush(0, 0, face);
    mBuffer->FillRect(TRect{0, 0, width, height});
    if (mCache) {
      // Centred, the offsets cut towards zero.
      const int32_t x = (width - mCache->Width()) / 2, y = (height - mCache->Height()) / 2;
      mBuffer->CopyRect(mCache, x, y, mCache->Width(), mCache->Height(), 0, 0);
    }
    std::vector<const uint8_t*> rows;
    if (!paint.Rects.empty()) p::PresentWindowPixels(window, TopDownRows(mBuffer, rows), paint.Rects);
  }
  p::EndPaint(window, paint);
}

}  // namespace slm::light
