// What the list view tests share (the file list's and the slide list's): a view on a tree of its
// own, mouse and key input with modifier keys, refresh ticks of the fake clock, and the selection
// as text.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/filebrowser/lists/kvListView3Base.h"
#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

// The indices of the selected items, e.g. "1,2".
inline std::string SelectionText(const kvlistview3::TListViewBase* view) {
  std::string s;
  for (int32_t i = 0; i < view->ItemCount(); ++i)
    if (view->IsItemSelected(i)) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

// The refresh ticks of Run are kTickMs apart.
template <class TView, int32_t kTickMs>
class ListViewFixture : public ControlsTest {
 protected:
  // The screen point a click on the item goes to.
  virtual TPoint Centre(int32_t index) const = 0;

  std::string Selection() const { return SelectionText(view); }
  void Input(uint8_t kind, TPoint at, uint8_t shift = 0, int32_t buttonOrSteps = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, buttonOrSteps, kind);
  }
  void Click(int32_t index, uint8_t keys = 0) {
    Input(kMouseDown, Centre(index), keys | ssLeft, kButtonLeft);
    Input(kMouseUp, Centre(index), keys, kButtonLeft);
  }
  bool Key(uint16_t key, uint8_t modifiers = 0) { return SendKey(tree->Root, kKeyRecordDown, key, modifiers); }
  // Ticks of the refresh notifier until the clock has moved on by ms.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += kTickMs) {
      clock.Advance(kTickMs);
      Pump();
    }
  }

  std::unique_ptr<TStandaloneTree> tree;
  TView* view = nullptr;
};

}  // namespace slm::test
