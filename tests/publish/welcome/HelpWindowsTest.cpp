// The welcome window and the About dialog in real host forms.
#include "publish/welcome/UnitWelcome.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "publish/welcome/SlmAboutFrame.h"
#include "render/gl/RenderServices.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

TEST(AboutTexts, TheTitleLeavesOutAVersionOf1AndABuildOf0) {
  struct Case {
    const char16_t* Version;
    const char16_t* Build;
    const char16_t* Title;
  };
  // The build is joined with a dot to whatever stands before it, so with the version left out it
  // follows the name directly: "Photavia.7". An empty build counts like 0.
  const Case cases[] = {{u"9.0", u"1", u"Photavia 9.0.1"},
                        {u"9.0", u"0", u"Photavia 9.0"},
                        {u"9.0", u"", u"Photavia 9.0"},
                        {u"1", u"7", u"Photavia.7"}};
  for (const Case& c : cases) EXPECT_EQ(AboutTitle(u"Photavia", c.Version, c.Build), c.Title) << WideToUTF8(c.Title);
}

TEST(AboutTexts, TheCreditsHeadingsAreInTheInterfaceLanguage) {
  // Only keys 5 and 7 of the section get a translation; the rest get the default back, which is
  // why "Special thanks:" stays English below.
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) {
    text = section == u"About" && key == u"5" ? u"Entwickelt von:" : section == u"About" && key == u"7" ? u"Übersetzer:" : def;
  };
  // The input mixes line ends and starts with a byte order mark: the mark is dropped, both kinds
  // of line end come out as CR LF, and the last line gets none.
  EXPECT_EQ(AboutCredits("\xEF\xBB\xBFTitle\nDeveloped by:\nA\r\nTranslators:\nB\nSpecial thanks:"),
            u"Title\r\nEntwickelt von:\r\nA\r\n\u00DCbersetzer:\r\nB\r\nSpecial thanks:");
  // The hook is global and would otherwise translate texts in later tests too.
  LanguageHook = nullptr;
}

class HelpWindows : public test::RecordedDialogsTest {
 protected:
  void SetUp() override {
    test::RecordedDialogsTest::SetUp();
    test::ResetProgram();
  }
};

TEST_F(HelpWindows, TheAboutDialogShowsTheTitleAndCreditsAndEscapeIsOk) {
  std::u16string title, credits;
  bool readOnly = false, okFocused = false, atTop = false;
  // Set up before the dialog is shown, because ShowAboutDialog returns only once it is closed. The
  // step copies what it sees into the locals and then posts the Escape that ends the call.
  test::TWhileOpen step(app, [&] {
    auto* dialog = dynamic_cast<TSlmAboutFrame*>(test::gHostForms.Made);
    ASSERT_NE(dialog, nullptr);
    title = dialog->Title()->Text;
    credits = dialog->Credits()->GetText();
    readOnly = dialog->Credits()->ReadOnly;
    okFocused = dialog->OkButton()->Focused();
    atTop = dialog->Credits()->Caret() == TMemoPos{};
    test::PostKey(test::gHostForms.Services, p::VK_ESCAPE);
  });
  EXPECT_TRUE(ShowAboutDialog(nullptr));
  EXPECT_EQ(title.rfind(u"  Photavia ", 0), 0u) << WideToUTF8(title);
  EXPECT_NE(credits.find(u"Developed by:"), std::u16string::npos);
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(okFocused);
  EXPECT_TRUE(atTop);
}

TEST_F(HelpWindows, WithoutTheSampleProjectTheWelcomeWindowClosesAtOnce) {
  TRef<TFormServices> services;
  TFormWelcome* window = CreateWelcomeWindow(TRect{0, 0, 1200, 800}, services);
  ASSERT_NE(window, nullptr);
  // This reference keeps the window alive past ShowModal, so its state can still be read
  // afterwards.
  TRef<TFormWelcome> keep = TRef<TFormWelcome>::Share(window);
  window->SampleProject = u"/no/such/project.slm";
  // The start message is already waiting before the modal loop runs. The loop takes it, finds no
  // project and returns without a key being posted.
  EXPECT_EQ(window->PendingStarts(), 1);
  services->ShowModal(nullptr);
  EXPECT_EQ(window->Player(), nullptr);
  EXPECT_EQ(window->PendingStarts(), 0);
}

TEST_F(HelpWindows, EscapeBeforeTheShowStartsIsRefusedAndTheNextOneCloses) {
  InstallRenderServices();
  TRef<TFormServices> services;
  TFormWelcome* window = CreateWelcomeWindow(TRect{0, 0, 1200, 800}, services);
  ASSERT_NE(window, nullptr);
  TRef<TFormWelcome> keep = TRef<TFormWelcome>::Share(window);
  // Before the start message: refused.
  window->RequestClose();
  EXPECT_FALSE(window->Closing());
  bool played = false;
  // By the time this step runs the start message has been handled and the player exists, so this
  // Escape is accepted, unlike the request above.
  test::TWhileOpen step(app, [&] {
    played = window->Player() != nullptr;
    test::PostKey(test::gHostForms.Services, p::VK_ESCAPE);
  });
  services->ShowModal(nullptr);
  EXPECT_TRUE(played);
  EXPECT_TRUE(window->Closing());
  // The player is gone although the window itself is still held by the reference above.
  EXPECT_EQ(window->Player(), nullptr);
}

}  // namespace
}  // namespace slm
