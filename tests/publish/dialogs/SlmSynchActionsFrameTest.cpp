// The time shift dialog in real host forms: the sign follows the pressed half, Cancel gives 0.
#include "publish/dialogs/SlmSynchActionsFrame.h"

#include <gtest/gtest.h>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

class ShiftPointsTest : public test::RecordedDialogsTest {
 protected:
  static TSlmSynchActions* Dialog() { return dynamic_cast<TSlmSynchActions*>(test::gHostForms.Made); }
};

// The dialog call returns only after closing, so the step that presses the half and the button is
// prepared first and runs while it is open.
TEST_F(ShiftPointsTest, OkGivesTheTimeSignedByThePressedHalfAndCancelGivesZero) {
  struct Case {
    const char* Name;
    bool Left;
    bool Ok;
    int32_t Result;
  };
  // The Cancel case enters the same time and half as the first one, so a 0 shows that the entry is
  // dropped and not merely that nothing was entered.
  const Case cases[] = {
      {"OK, left half", true, true, -1500},
      {"OK, right half", false, true, 1500},
      {"Cancel after the left half and a time", true, false, 0},
  };
  for (const Case& c : cases) {
    bool rightDownAtFirst = false;
    test::TWhileOpen step(app, [&] {
      TSlmSynchActions* dialog = Dialog();
      ASSERT_NE(dialog, nullptr) << c.Name;
      // Read before any half is pressed: the dialog starts with the right half down, so the
      // negative result must come from PressHalf.
      rightDownAtFirst = dialog->Pair()->RightButton()->Down && !dialog->Pair()->LeftButton()->Down;
      dialog->TimeEdit()->SetValue(1500);
      dialog->PressHalf(c.Left);
      test::PostClick(test::gHostForms.Services, c.Ok ? dialog->OkButton() : dialog->CancelButton());
    });
    EXPECT_EQ(ShowShiftPointsDialog(nullptr, 0), c.Result) << c.Name;
    EXPECT_TRUE(rightDownAtFirst) << c.Name;
  }
}

}  // namespace
}  // namespace slm
