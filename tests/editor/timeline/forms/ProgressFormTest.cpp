// The progress window in real host forms of the window layer (offscreen).
#include "editor/timeline/forms/ProgressForm.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/progress/kvFrameSmallProgress.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

using ProgressFormTest = test::RecordedDialogsTest;

// Shows the window once over an owner and once without, and derives the expected edges from the
// scaled design sizes. At scale 1 the width is 12 + 230 + 12 = 254; the height is not fixed but
// follows the caption's bottom edge, plus 12, the bar's 15 and 12 again.
TEST_F(ProgressFormTest, TheWindowFitsItsLineAndBarAndStandsOverItsOwner) {
  TRef<TFormServices> owner = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
  ASSERT_TRUE(owner);
  owner->SetBounds(TRect{100, 80, 700, 480});
  struct Case {
    const char* row;
    TFormServices* owner;
  };
  const Case cases[] = {{"over the owner", owner.Get()}, {"over the screen", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TRef<TFormServices> host;
    TProgressForm* form = ShowProgressForm(c.owner, host);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(test::gHostForms.Kind, kHostPopup);
    EXPECT_TRUE(host->GetState(kFormStateVisible)) << "shown without waiting";
    EXPECT_TRUE(form->Placed());
    const TRect caption = test::BoundsOf(form->Caption());
    const TRect bar = test::BoundsOf(form->Bar());
    EXPECT_EQ(caption.Left, form->Scale(12));
    EXPECT_EQ(caption.Top, form->Scale(12));
    EXPECT_EQ(bar.Top, caption.Bottom + form->Scale(12));
    EXPECT_EQ(bar.Right - bar.Left, form->Scale(230));
    EXPECT_EQ(bar.Bottom - bar.Top, form->Scale(15));
    EXPECT_EQ(form->Width(), form->Scale(254));
    EXPECT_EQ(form->Height(), bar.Bottom + form->Scale(12));
    TRect bounds;
    host->GetBounds(bounds);
    // The owner's rectangle has its centre at (400, 280); without an owner the primary work area
    // takes its place. One pixel of tolerance covers the rounding when the sizes differ by an odd
    // number.
    const TRect area = c.owner ? TRect{100, 80, 700, 480} : PrimaryWorkArea();
    EXPECT_NEAR(RectCenterX(bounds), RectCenterX(area), 1);
    EXPECT_NEAR(RectCenterY(bounds), RectCenterY(area), 1);
    // Released inside the loop, so the next row starts without the window of this one.
    host.Reset();
    FreeDeferredControls();
  }
}

// No messages are pumped between the SetProgress calls and the checks, so whatever is seen here
// happened inside the calls themselves.
TEST_F(ProgressFormTest, ProgressMovesTheBarAndAnEmptyTextClearsTheLine) {
  TRef<TFormServices> host;
  TProgressForm* form = ShowProgressForm(nullptr, host);
  ASSERT_NE(form, nullptr);
  form->SetProgress(u"Converting holiday.mp4", 45.26);
  EXPECT_EQ(WideToUTF8(form->Caption()->Text), "Converting holiday.mp4");
  EXPECT_EQ(WideToUTF8(form->Bar()->ShownText()), "45.3%");
  form->SetProgress(u"", 80);
  EXPECT_EQ(form->Caption()->Text, u"");
  EXPECT_FLOAT_EQ(form->Bar()->Position(), 80);
  // The call with the empty text counts as an update like the first one.
  EXPECT_EQ(form->UpdateCount(), 2);
  // The window was painted with the new state at once, not at the next message.
  auto* vcl = static_cast<TVclForm*>(host->GetForm());
  EXPECT_GT(vcl->Paints, 0);
  // Clicks fall through the bar to the window.
  EXPECT_EQ(form->Bar()->PtInControl(5, 5), 0);
}

}  // namespace
}  // namespace slm
