// A dialog of every kind of control at a screen DPI above 96, in real X11 windows: the test runs
// under Xvfb with the desktop's "Xft.dpi" resource at 144 (tests/toolkit/CMakeLists.txt), so the
// window layer reads the DPI as it does on a user's desktop. What the screen shows is measured:
// the height of the text each control draws, whether a button's text fits inside it, the width of
// the scroll bar. A picture is written to the build tree for a look.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvThemedCheckBox.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/forms/SdlWindowsTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

namespace p = platform;
using test::RectInRoot;

// The text colour; the controls' edges and faces are lighter.
bool IsInk(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < 96 && ((pixel >> 8) & 0xFF) < 96 && (pixel & 0xFF) < 96;
}

// The rectangle of the picture's ink inside r (picture coordinates); empty when there is none.
TRect InkBounds(const test::Picture& shot, const TRect& r) {
  TRect ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, shot.Height); ++y)
    for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, shot.Width); ++x)
      if (IsInk(shot.Pixels[static_cast<size_t>(y) * shot.Width + x])) {
        ink.Left = std::min(ink.Left, x);
        ink.Top = std::min(ink.Top, y);
        ink.Right = std::max(ink.Right, x + 1);
        ink.Bottom = std::max(ink.Bottom, y + 1);
      }
  return ink.Left == INT32_MAX ? TRect{} : ink;
}

TRect Inset(const TRect& r, int32_t by) { return TRect{r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

// Capitals only: the ink of a line of them is as tall as the font's capitals.
constexpr char16_t kText[] = u"HHHH";
// Wider, but within a standard button at the form's font.
constexpr char16_t kLongText[] = u"HHHHHH";

class VclFormsDpi : public test::ControlsTest {};

// The styles' font, which edits, lists, tabs and the button painters use, is the one the forms give
// their captions, whatever the DPI.
TEST_F(VclFormsDpi, TheStylesFontIsTheFormsFontAtEveryDpi) {
  auto* styles = dynamic_cast<TWinControlStyles*>(GlobalDefaultStyles());
  ASSERT_NE(styles, nullptr);
  for (int dpi : {96, 120, 144, 192}) {
    p::SetPlatformScreenDpi(dpi);
    styles->LoadSystemSettings();
    TRef<TVclForm> form = TRef<TVclForm>::Adopt(New<TVclForm>());
    form->CloseNow = true;
    TFontParams font;
    form->RootControl()->GetFont(font);
    EXPECT_EQ(styles->DefaultFont.Name, font.Name) << dpi << " dpi";
    EXPECT_FLOAT_EQ(styles->DefaultFont.Size, font.Size) << dpi << " dpi";
    EXPECT_EQ(styles->DefaultFont.Style, font.Style) << dpi << " dpi";
    EXPECT_DOUBLE_EQ(styles->ScaleX, dpi / 96.0) << dpi << " dpi";
  }
  p::SetPlatformScreenDpi(0);
  styles->LoadSystemSettings();
}

class DISABLED_VclFormsAtHighDpi : public test::SdlWindowsTest {
 protected:
  void SetUp() override {
    test::SdlWindowsTest::SetUp();
    InstallVclHostForms();
    StartWindows();
    // The styles take the DPI the window layer found, as they do when the system's settings change.
    ReloadStyles();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    StopWindows();
    ReloadStyles();
    test::ControlsTest::TearDown();
  }
  static void ReloadStyles() {
    if (auto* styles = dynamic_cast<TWinControlStyles*>(GlobalDefaultStyles())) styles->LoadSystemSettings();
  }
};

TEST_F(DISABLED_VclFormsAtHighDpi, EveryControlTakesTheFormsFontAndScale) {
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  ASSERT_EQ(p::PlatformScreenDpi(), 144) << "the desktop's Xft.dpi resource is not 144";
  const double scale = 1.5;

  TFormServices* made = nullptr;
  TFrameDialogForm* dialog = static_cast<TFrameDialogForm*>(AllocHostForm(
      made, [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TFrameDialogForm>(root, true, true); },
      kHostDialog));
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  ASSERT_NE(dialog, nullptr);
  auto* form = static_cast<TVclForm*>(services->GetForm());
  services->SetCaption(u"Controls at 144 dpi");
  TFramePanel* client = dialog->ClientPanel();
  const auto place = [&](TFrameControl* c, int32_t x, int32_t y, int32_t w, int32_t h) {
    c->SetBounds(TRect{c->Scale(x), c->Scale(y), c->Scale(x + w), c->Scale(y + h)});
  };

  TFrameCaption* caption = CreateFrameCaption(client->CreateChildFrame());
  caption->SetCaption(kLongText);
  place(caption, 10, 10, 120, 20);
  caption->SetSize(caption->GetPreferredWidth(), caption->Height());
  TFrameEdit* edit = CreateFrameEdit(client->CreateChildFrame(), nullptr);
  edit->SetText(kText);
  place(edit, 140, 10, 120, 22);
  TFrameListBox* list = CreateFrameListBox(client->Frame(), "list");
  list->List->AddItem(kText);
  place(list, 10, 40, 120, 60);
  TFrameTabControl* tabs = CreateFrameTabControl(client->CreateChildFrame(), nullptr);
  ASSERT_NE(tabs, nullptr);
  place(tabs, 140, 40, 160, 60);
  TFramePage* page = tabs->AddPage();
  page->TabCaption()->SetCaption(kText);
  TFrameCheckBox* check = _AllocFrameCheckBox(client->CreateChildFrame(), nullptr);
  ASSERT_NE(check, nullptr);
  check->CaptionControl()->SetCaption(kText);
  place(check, 10, 110, 120, 20);
  TFrameScrollBar* bar = CreateVertScrollBar(client->CreateChildFrame(), nullptr);
  ASSERT_NE(bar, nullptr);
  place(bar, 310, 10, 16, 100);
  TFrameButton* ok = dialog->AddOkButton(kText);
  TFrameButton* longer = dialog->ButtonsPanel()->AddButton(kLongText, "longer", dialog);
  // No window manager: the window is its client area.
  services->SetBounds(TRect{0, 0, dialog->Scale(340), dialog->Scale(140) + dialog->ButtonsPanel()->GetPreferredHeight(0)});
  services->CenterOnScreen();
  services->SetVisible(true);
  ASSERT_TRUE(PumpUntil([&] { return form->Paints > 0 && host->Presents() > 0; }));

  TPoint origin;
  form->ClientOrigin(origin);
  TPoint size;
  form->GetClientSize(size);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] {
    return !(shot = test::ScreenPicture(TRect{origin.X, origin.Y, origin.X + size.X, origin.Y + size.Y})).Pixels.empty();
  })) << "the client area at (" << origin.X << ", " << origin.Y << "), " << size.X << " x " << size.Y;
  test::WritePng(test::ActualPicturePath("dialogs", "controls_at_144_dpi.png"), shot);

  // The form's font at 144 dpi: its capitals' height in pixels.
  TFontParams font;
  form->RootControl()->GetFont(font);
  EXPECT_NEAR(font.Size, 9.0, 0.01) << "the message font keeps its points";

  const TRect captionInk = InkBounds(shot, RectInRoot(caption));
  const int32_t capitals = captionInk.Bottom - captionInk.Top;
  EXPECT_GE(capitals, std::lround(0.6 * font.Size * 144 / 72)) << "the caption's text is too small";
  struct Case {
    const char* Name;
    TRect Area;  // where the control draws its text, in the picture
  };
  const Case cases[] = {
      {"edit", Inset(RectInRoot(edit), dialog->Scale(3))},
      {"list", Inset(RectInRoot(list), dialog->Scale(3))},
      {"tab", RectInRoot(page->TabCaption())},
      {"check box", RectInRoot(check->CaptionControl())},
      {"OK button", Inset(RectInRoot(ok), dialog->Scale(3))},
      {"longer button", Inset(RectInRoot(longer), dialog->Scale(3))},
  };
  for (const Case& c : cases) {
    const TRect ink = InkBounds(shot, c.Area);
    ASSERT_FALSE(IsEmptyRect(ink)) << c.Name << ": no text";
    EXPECT_EQ(ink.Bottom - ink.Top, capitals) << c.Name << ": its text is not the form's size";
  }
  // Buttons hold their whole caption, clear of their edges: the longer one shows all of its text.
  for (TFrameButton* button : {ok, longer}) {
    const TRect r = RectInRoot(button);
    const TRect ink = InkBounds(shot, Inset(r, dialog->Scale(3)));
    EXPECT_GT(ink.Left, r.Left + dialog->Scale(3)) << button->Name;
    EXPECT_LT(ink.Right, r.Right - dialog->Scale(3)) << button->Name;
  }
  const TRect longerInk = InkBounds(shot, Inset(RectInRoot(longer), dialog->Scale(3)));
  EXPECT_EQ(longerInk.Right - longerInk.Left, captionInk.Right - captionInk.Left) << "the longer button cuts its caption";
  // Scroll bars are as wide as the system's, scaled.
  EXPECT_EQ(bar->Width(), std::lround(16 * scale));
}

}  // namespace
}  // namespace slm
