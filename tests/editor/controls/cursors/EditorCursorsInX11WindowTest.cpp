// The editor's cursors on a real X server: the pointer over a control that asks for cursor 7701 or
// 7716 shows that cursor's picture and hot spot, as the server reports the pointer's image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/cursors/CursorFileSupport.h"
#include "editor/controls/cursors/EditorCursors.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

// Xlib last: its macros would reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace slm {
namespace {

// The pointer's image as the server shows it.
struct TServerCursor {
  int32_t Width = 0, Height = 0;
  TPoint Hot;
  std::vector<uint32_t> Pixels;
};

// A fresh snapshot on every call, so a caller can poll it until the pointer has changed. When the
// server gives no image, the zero size and empty picture remain and cannot match a file.
TServerCursor ServerCursor(Display* x) {
  TServerCursor cursor;
  XFixesCursorImage* image = XFixesGetCursorImage(x);
  if (image == nullptr) return cursor;
  cursor.Width = image->width;
  cursor.Height = image->height;
  cursor.Hot = TPoint{image->xhot, image->yhot};
  // XFixes hands each pixel over in an unsigned long, which may be 64 bits wide, with the ARGB
  // word in its low 32 bits, so each one is narrowed rather than the array copied as bytes.
  for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; ++i)
    cursor.Pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
  XFree(image);
  return cursor;
}

// Opaque and clear pixels must match; edge pixels may come back premultiplied.
bool SamePicture(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& file) {
  // An unreadable file yields no pixels, which would otherwise equal an empty snapshot.
  if (shown.size() != file.size() || file.empty()) return false;
  for (size_t i = 0; i < file.size(); ++i) {
    const uint32_t alpha = file[i] >> 24;
    // Alpha is compared for every pixel, colour only where the file is opaque: a file pixel
    // 0x80FF0000 may come back as 0x80800000 and passes, while any change to 0xFFFF0000 fails.
    if ((shown[i] >> 24) != alpha) return false;
    if (alpha == 255 && shown[i] != file[i]) return false;
  }
  return true;
}

using EditorCursorsInX11Window = test::FormInXWindowTest;

TEST_F(EditorCursorsInX11Window, ThePointerOverAControlShowsTheCursorItAsksFor) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start("640x480"));
  ASSERT_TRUE(session.StartWindows());
  // This connection is the test's own client beside the toolkit's, so the answer comes from the
  // server and not from what the toolkit believes it set.
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  int eventBase = 0, errorBase = 0;
  ASSERT_TRUE(XFixesQueryExtension(x, &eventBase, &errorBase));
  ASSERT_EQ(RegisterEditorCursors(), 16u);

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill cursors");
  form->SetBounds(TRect{60, 60, 380, 260});
  TFrameControl* root = form->RootControl();
  auto* first = test::AddPanel(root, TRect{0, 0, 160, 200}, 0xFF3060C0);
  first->CursorKind = 7701;
  auto* last = test::AddPanel(root, TRect{160, 0, 320, 200}, 0xFFC06030);
  last->CursorKind = 7716;
  form->Show();
  platform::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  struct Case {
    TFrameControl* Control;
    const char* Resource;
    TPoint Hot;
  };
  // One window holds both controls, so the second case also shows that the cursor changes when the
  // pointer crosses from one to the other.
  const Case cases[] = {{first, "SLM_CURSOR_5", {7, 1}}, {last, "SLM_CURSOR_3DBottomRight", {7, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Resource);
    const std::vector<uint32_t> file = test::CursorFilePixels(c.Resource);
    ASSERT_EQ(file.size(), 32u * 32u);
    ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(c.Control, 80, 100)));
    TServerCursor shown;
    EXPECT_TRUE(PumpUntil([&] {
      shown = ServerCursor(x);
      // The size is checked besides the pixels, since a 16x64 image also has 1024 of them.
      return shown.Width == 32 && shown.Height == 32 && SamePicture(shown.Pixels, file);
    })) << "the server shows a " << shown.Width << "x" << shown.Height << " cursor";
    EXPECT_EQ(shown.Hot, c.Hot);
    if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) {
      test::Picture picture;
      picture.Width = shown.Width;
      picture.Height = shown.Height;
      picture.Pixels = shown.Pixels;
      test::WritePng(std::string(dir) + "/" + c.Resource + ".png", picture);
    }
  }
  XCloseDisplay(x);
}

}  // namespace
}  // namespace slm
