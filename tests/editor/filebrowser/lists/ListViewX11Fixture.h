// A fixture for list views in a real X11 window (the file list's and the slide list's): the X
// session, the editor's selection look, a form holding the view, and clicks with keys held as
// xdotool gives them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/lists/ListViewTestFixture.h"
#include "editor/filebrowser/lists/kvListView3Base.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"

namespace slm::test {

template <class TView>
class ListViewInX11Fixture : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    SLM_REQUIRE(HaveTools({"Xvfb", "xdotool", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xwd, ImageMagick or openbox missing");
    mPrevious = SelectionCreator;
    InstallSlmSelectionTheme();
  }
  void TearDown() override {
    if (form) form->Free();
    FreeDeferredControls();
    session.Stop();
    FinalizeSlmSelectionTheme();
    ReleaseCaches();
    SelectionCreator = mPrevious;
    ControlsTest::TearDown();
  }
  // Caches of the test's own items, emptied once the theme is gone.
  virtual void ReleaseCaches() {}

  std::string Selection() const { return SelectionText(view); }
  // The X session with its windows, and a form holding a view in wrapped rows with multiple
  // selection; the caller adds the items, then ShowForm.
  bool OpenView(const std::u16string& caption, const TRect& formBounds, const TRect& viewBounds,
                TArgbColor background, TPoint itemSize) {
    if (!session.Start("1024x768") || !session.StartWindows()) return false;
    form = New<TVclForm>();
    form->SetCaption(caption);
    form->SetBounds(formBounds);
    view = New<TView>(form->RootControl()->CreateChildFrame());
    view->SetBounds(viewBounds);
    view->SetBackgroundColor(background);
    view->SetVerticalLayout(true);
    view->SetMultiSelect(true);
    view->SetItemSize(itemSize);
    return true;
  }
  // The form shows, active, and its first picture reaches the screen.
  bool ShowForm() {
    form->Show();
    platform::SetActiveWindow(form->Handle());
    return PumpUntil([&] { return session.Host()->Presents() > 0; });
  }
  template <class F>
  bool PumpUntil(F done) {
    return PumpXUntil(app, done);
  }
  // A click at the point with the keys held (xdotool's names).
  bool ClickWith(const TPoint& at, const std::vector<std::string>& keys) {
    namespace p = platform;
    if (!MovePointerTo(app, at)) return false;
    // The program must see the keys down, also after a move of the pointer (which brings its key
    // states in line with the display's), before the click comes.
    for (const std::string& k : keys)
      if (!Xdo({"keydown", k})) return false;
    auto held = [&] {
      for (const std::string& k : keys)
        if (p::GetAsyncKeyState(k == "Shift_L" ? p::VK_SHIFT : p::VK_CONTROL) >= 0) return false;
      return true;
    };
    const bool ready = PumpUntil(held) && MovePointerTo(app, TPoint{at.X + 1, at.Y}) && MovePointerTo(app, at) && held();
    const bool clicked = ready && Xdo({"mousedown", "1"}) &&
                         PumpUntil([&] { return view->Action() == kvlistview3::lvaPressed; }) &&
                         Xdo({"mouseup", "1"});
    for (const std::string& k : keys) Xdo({"keyup", k});
    return clicked && PumpUntil([&] {
             return view->Action() == kvlistview3::lvaNone && p::GetAsyncKeyState(p::VK_SHIFT) >= 0 &&
                    p::GetAsyncKeyState(p::VK_CONTROL) >= 0;
           });
  }

  TXSession session;
  TVclForm* form = nullptr;
  TView* view = nullptr;

 private:
  TSelectionCreator mPrevious = nullptr;
};

}  // namespace slm::test
