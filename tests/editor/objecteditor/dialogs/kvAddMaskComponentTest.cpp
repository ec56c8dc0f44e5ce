// The add-mask dialog in host forms of the window layer, acted on in place of its modal run: a
// preset key shows its options, sizes are whole numbers clamped to 1 .. 1024, the proportions
// toggle ties width and height, an existing file opens in file mode, and the preview is made again
// only when the options change.
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

using test::Narrow;

// What the test does while the dialog stands; its answer is the modal result.
std::function<bool(TAddMaskComponent*)> gMaskAct;
bool ActOnMaskDialog(TAddMaskComponent* dialog, TFormServices*, TFormServices*) { return gMaskAct(dialog); }

class AddMaskDialog : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    test::ResetProgram();
    AddMaskModalHook = &ActOnMaskDialog;
  }
  void TearDown() override {
    AddMaskModalHook = nullptr;
    gMaskAct = nullptr;
    test::DialogsTest::TearDown();
  }
  // Runs the dialog on the text with the act; the modal result.
  bool Run(std::u16string& text, std::function<bool(TAddMaskComponent*)> act, bool offerPreset = true) {
    gMaskAct = std::move(act);
    return ShowAddMaskDialog(nullptr, text, offerPreset);
  }
};

TEST_F(AddMaskDialog, APresetKeyShowsItsOptionsAndOkGivesTheKeyBack) {
  std::u16string text = u"PresetedMask:512:256:1:30:70";
  bool shown = false;
  EXPECT_TRUE(Run(text, [&](TAddMaskComponent* d) {
    shown = true;
    EXPECT_TRUE(d->PresetMode());
    EXPECT_EQ(Narrow(d->KindCell->GetValueText()), "1") << "the second kind";
    EXPECT_EQ(Narrow(d->WidthEdit->GetText()), "512");
    EXPECT_EQ(Narrow(d->HeightEdit->GetText()), "256");
    EXPECT_EQ(Narrow(d->SoftnessEdit->GetText()), "30");
    EXPECT_EQ(Narrow(d->RadiusEdit->GetText()), "70");
    EXPECT_FALSE(d->Lines[5]->IsEnabled()) << "the corner radius is the rounded rectangle's";
    EXPECT_FALSE(d->Lines[2]->IsVisible()) << "the file line";
    EXPECT_TRUE(d->Lines[0]->IsVisible());
    // Back to the first kind: the radius line comes back.
    d->KindCell->SetValueText(u"0");
    EXPECT_TRUE(d->Lines[5]->IsEnabled());
    d->RadiusEdit->SetText(u"12.5");
    return true;
  }));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Narrow(text), "PresetedMask:512:256:0:30:12.5");

  // Cancel leaves the text as it was; without the preset offer the mode line is hidden.
  std::u16string kept = u"PresetedMask:100:100:0:1.25:0";
  EXPECT_FALSE(Run(
      kept,
      [](TAddMaskComponent* d) {
        EXPECT_FALSE(d->Lines[0]->IsVisible());
        EXPECT_EQ(Narrow(d->SoftnessEdit->GetText()), "1.25");
        d->WidthEdit->SetText(u"300");
        return false;
      },
      false));
  EXPECT_EQ(Narrow(kept), "PresetedMask:100:100:0:1.25:0");
}

TEST_F(AddMaskDialog, SizesAreWholeNumbersWithinOneTo1024AndPercentagesTakeDefaults) {
  struct Case {
    const char16_t* Width;
    const char16_t* Softness;
    const char16_t* Radius;
    int32_t ExpectedWidth;
    float ExpectedSoftness;
    float ExpectedRadius;
  };
  const Case cases[] = {
      {u"100000", u"50", u"20", 1024, 50, 20},  {u"abc", u"x", u"y", 1024, 0.01f, 0},
      {u"0", u"0", u"0", 1, 0, 0},              {u"-5", u"12,5", u"7.25", 1, 12.5f, 7.25f},
      {u" 300 ", u"", u"", 300, 0.01f, 0},      {u"12.5", u"100", u"100", 1024, 100, 100},
      {u"99999999999999999999", u"1", u"1", 1024, 1, 1},
  };
  std::u16string text;
  ASSERT_TRUE(Run(text, [&](TAddMaskComponent* d) {
    for (const Case& c : cases) {
      d->WidthEdit->SetText(c.Width);
      d->SoftnessEdit->SetText(c.Softness);
      d->RadiusEdit->SetText(c.Radius);
      TPresetMaskParams options;
      d->ReadOptions(options);
      EXPECT_EQ(options.Width, c.ExpectedWidth) << Narrow(c.Width);
      EXPECT_EQ(options.Height, 1024) << Narrow(c.Width);
      EXPECT_FLOAT_EQ(options.Softness, c.ExpectedSoftness) << Narrow(c.Softness);
      EXPECT_FLOAT_EQ(options.CornerRadius, c.ExpectedRadius) << Narrow(c.Radius);
    }
    d->WidthEdit->SetText(u"100000");
    d->SoftnessEdit->SetText(u"50");
    d->RadiusEdit->SetText(u"50");
    return true;
  }));
  // A fresh dialog: the second kind, 1024 high, the typed width clamped.
  EXPECT_EQ(Narrow(text), "PresetedMask:1024:1024:1:50:50");
}

TEST_F(AddMaskDialog, TheProportionsToggleTiesWidthAndHeight) {
  std::u16string text;
  ASSERT_TRUE(Run(text, [](TAddMaskComponent* d) {
    d->WidthEdit->SetText(u"640");
    EXPECT_EQ(Narrow(d->HeightEdit->GetText()), "1024") << "toggle up";
    d->ProportionsToggle->SetValueText(u"1");
    d->WidthEdit->SetText(u"800");
    EXPECT_EQ(Narrow(d->HeightEdit->GetText()), "800");
    d->HeightEdit->SetText(u"200");
    EXPECT_EQ(Narrow(d->WidthEdit->GetText()), "200");
    return true;
  }));
  EXPECT_EQ(Narrow(text), "PresetedMask:200:200:1:50:50");
}

TEST_F(AddMaskDialog, AnExistingFileOpensInFileModeAndAMissingOneInPresetMode) {
  test::TempDir dir;
  const std::string picture = dir / "stencil.png";
  std::ofstream(picture) << "not read";
  const std::u16string file = UTF8ToWide(picture);
  std::u16string text = file;
  ASSERT_TRUE(Run(text, [&](TAddMaskComponent* d) {
    EXPECT_FALSE(d->PresetMode());
    EXPECT_TRUE(d->Lines[2]->IsVisible());
    EXPECT_FALSE(d->Lines[3]->IsVisible());
    EXPECT_FALSE(d->Preview->IsVisible());
    EXPECT_EQ(d->FileEdit->GetText(), file);
    EXPECT_EQ(d->Previews, 0) << "no mask made in file mode";
    // The browse button puts the chosen file into the edit.
    d->ChooseFile = [](std::u16string& chosen) {
      chosen = u"/pictures/other.png";
      return true;
    };
    d->BrowseButton->Control()->Click();
    return true;
  }));
  EXPECT_EQ(Narrow(text), "/pictures/other.png");

  std::u16string missing = UTF8ToWide(dir / "missing.png");
  ASSERT_TRUE(Run(missing, [](TAddMaskComponent* d) {
    EXPECT_TRUE(d->PresetMode());
    EXPECT_TRUE(d->FileEdit->GetText().empty());
    return true;
  }));
  EXPECT_EQ(Narrow(missing), "PresetedMask:1024:1024:1:50:50");
}

TEST_F(AddMaskDialog, ThePreviewShowsTheMasksEighthAndIsMadeOnlyWhenTheOptionsChange) {
  std::u16string text = u"PresetedMask:512:256:0:0:0";
  ASSERT_TRUE(Run(text, [](TAddMaskComponent* d) -> bool {
    const int32_t made = d->Previews;
    EXPECT_GT(made, 0);
    if (d->PreviewBitmap == nullptr) {
      ADD_FAILURE() << "no preview";
      return false;
    }
    TDirectBitmap* shown = d->PreviewBitmap;
    EXPECT_EQ(shown->Height(), d->ScaleY(130));
    EXPECT_EQ(shown->Width(), d->List->Width());
    // A hard-edged rectangle 512 x 256: its eighth is white over 64 x 32 at the top left.
    const auto at = [&](int32_t x, int32_t y) { return shown->Row32(y)[x] & 0xFFFFFFu; };
    EXPECT_EQ(at(1, 1), 0xFFFFFFu);
    EXPECT_EQ(at(62, 30), 0xFFFFFFu);
    EXPECT_NE(at(70, 10), 0xFFFFFFu) << "the theme's background beside it";
    EXPECT_NE(at(10, 40), 0xFFFFFFu);
    // Typing the same value again makes nothing; another value one more.
    d->WidthEdit->SetText(u"512");
    EXPECT_EQ(d->Previews, made);
    d->WidthEdit->SetText(u"256");
    EXPECT_EQ(d->Previews, made + 1);
    EXPECT_NE(at(40, 10), 0xFFFFFFu) << "the narrower mask";
    return true;
  }));
}

}  // namespace
}  // namespace slm
