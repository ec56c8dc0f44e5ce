/*
 * Takes one TWinControl descendant through its whole life on the platform layer: class
 * registration, creation, text, bounds, visibility, change of parent and destruction. The
 * recording control's window procedure notes each message before default processing, which shows
 * that messages reach the object itself and not a procedure registered earlier under the same
 * class name. Two parent windows share one recorder, whose reaction supplies the font that the
 * child has to pick up.
 */
#include "toolkit/forms/winControls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/WindowTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// A control of a class whose procedure records what reaches it.
class TRecordedControl : public TWinControl {
 public:
  TRecordedControl() = default;
  void GetWindowClass(WNDCLASS& wc) override {
    wc.ClassName = u"RecordedControl";
    // The procedure is bound to this object through the captured pointer, so what it receives
    // lands in this instance's list.
    wc.WndProc = p::MakeWndProc([this](HWND h, UINT m, WPARAM w, LPARAM l) {
      Seen.push_back(m);
      return p::DefWindowProc(h, m, w, l);
    });
  }
  std::vector<UINT> Seen;

 protected:
  ~TRecordedControl() override = default;
};

TEST(WinControls, AChildWindowWrapsItsClassAndKeepsItsFont) {
  test::MessageRecorder parents(u"ControlParent");
  HWND parent = p::CreateWindowEx(0, u"ControlParent", u"", 0, 0, 0, 200, 100, nullptr, 0, nullptr);
  HWND other = p::CreateWindowEx(0, u"ControlParent", u"", 0, 0, 0, 200, 100, nullptr, 0, nullptr);
  // The value 77 is just a marker. Returning false leaves other messages to their normal handling.
  parents.SetReaction([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != p::WM_GETFONT) return false;
    r = 77;
    return true;
  });
  // A class of the same name registered with another procedure is registered again.
  p::WNDCLASS stale;
  stale.ClassName = u"RecordedControl";
  stale.WndProc = p::MakeWndProc(&p::DefWindowProc);
  ASSERT_NE(p::RegisterClass(stale), 0);
  TRef<TRecordedControl> c = MakeRef<TRecordedControl>();
  c->Create(parent);
  HWND h = c->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(p::GetParent(h), parent);
  EXPECT_NE(p::GetWindowLongPtr(h, p::GWL_STYLE) & p::WS_CHILD, 0);
  ASSERT_FALSE(c->Seen.empty());
  EXPECT_EQ(c->Seen.front(), p::WM_NCCREATE);  // the first message already went through the object
  EXPECT_EQ(c->Font(), 77u);                   // the parent's font
  EXPECT_EQ(p::SendMessage(h, p::WM_GETFONT, 0, 0), 77);
  c->SetText(u"Label");
  EXPECT_EQ(p::GetWindowText(h), u"Label");
  c->SetBounds(TRect{5, 6, 55, 26});
  TRect r;
  c->GetBounds(r);
  EXPECT_EQ(r, (TRect{5, 6, 55, 26}));
  c->Show(1);
  EXPECT_FALSE(p::IsWindowVisible(h));  // its parent is hidden
  // Show(1) had already marked the child itself, so showing the parent is enough to make it
  // visible.
  p::ShowWindow(parent, p::SW_SHOW);
  EXPECT_TRUE(p::IsWindowVisible(h));
  c->Show(0);
  EXPECT_FALSE(p::IsWindowVisible(h));
  // The window is moved, not recreated: the checks below still use the handle taken before.
  c->SetParent(other);
  EXPECT_EQ(p::GetParent(h), other);
  EXPECT_TRUE(p::IsChild(other, h));
  EXPECT_FALSE(p::IsChild(parent, h));
  // Dropping the reference must destroy the window while its parent still exists, otherwise the
  // parent's destruction would hide a leak.
  c.Reset();
  EXPECT_FALSE(p::IsWindow(h));
  p::DestroyWindow(parent);
  p::DestroyWindow(other);
}

}  // namespace
}  // namespace slm
