/*
 * Checks the new-project dialog from its helper functions up to the complete modal call. The first
 * tests cover the preset sizes and the date and time texts without a window. The dialog tests then
 * build the frame with NewProjectDialog and read its state directly, where choosing an aspect sets
 * the screen size and decides whether the size edits show. The last test ends the dialog with keys
 * posted in advance, first on a dialog it made itself and then through ShowNewProjectDialog, where
 * it wraps the global host form factory to reach the form.
 */
#include "editor/timeline/templates/UnitNewProject2.h"

#include <gtest/gtest.h>

#include <string>

#include "document/DialogTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace p = platform;

// Width and height go in as 7 and 9, numbers no preset uses. For "Custom" and for an unknown
// aspect such as "21-9" the function returns false and must leave both untouched.
TEST(NewProjectSizes, PresetsGiveTheirSizesAndCustomKeepsTheNumbers) {
  struct Case {
    const char16_t* aspect;
    bool preset;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {u"5-4", true, 1920, 1536},  {u"4-3", true, 1024, 768},   {u"3-2", true, 1920, 1280},
      {u"16-10", true, 1920, 1200}, {u"16-9", true, 1920, 1080}, {u"Custom", false, 7, 9},
      {u"21-9", false, 7, 9},
  };
  for (const Case& c : cases) {
    int32_t width = 7, height = 9;
    EXPECT_EQ(PresetScreenSize(c.aspect, width, height), c.preset) << WideToUTF8(c.aspect);
    EXPECT_EQ(width, c.width) << WideToUTF8(c.aspect);
    EXPECT_EQ(height, c.height) << WideToUTF8(c.aspect);
  }
}

TEST(NewProjectTexts, DatesTimesAndMinutesReadAsWritten) {
  struct Case {
    std::u16string got;
    const char16_t* expected;
  };
  int32_t m = 0, s = 0, ms = 0;
  // 3725040 ms are 62 minutes (3720000), 5 seconds and 40 ms. Minutes run on past 59, as no hours
  // are split off.
  SplitMs(3725040, m, s, ms);
  std::u16string month = u"kept";
  // There is no month 13, so the text passed in must stay as it was.
  MonthAbbrev(13, month);
  // Minutes and seconds are padded to two digits, but the hour in "9-05-07" is not, and minutes
  // may grow to three digits as in "125:59".
  const Case cases[] = {
      {DateTextOf(2024, 3, 5, true), u"Mar 5, 2024"},
      {DateTextOf(2024, 12, 31, false), u"Dec31-2024"},
      {TimeTextOf(9, 5, 7), u"9-05-07"},
      {TimeTextOf(23, 59, 0), u"23-59-00"},
      {MinSecText(2, 5), u"02:05"},
      {MinSecText(125, 59), u"125:59"},
      {IntToStrW(m) + u"/" + IntToStrW(s) + u"/" + IntToStrW(ms), u"62/5/40"},
      {month, u"kept"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

class NewProjectDialogTest : public test::DialogsTest {};

TEST_F(NewProjectDialogTest, StartsAt16To9WithTheSizeEditsHidden) {
  TRef<TFormServices> services;
  TSlmNewProjectFrame* dialog = NewProjectDialog(u"Holiday", false, services);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetName(), u"Holiday");
  EXPECT_EQ(dialog->GetAspect(), u"16-9");
  // The aspect is stored with a dash, "16-9", and shown with a colon, "16:9"; SetAspect and
  // PresetScreenSize take the form with the dash.
  EXPECT_EQ(dialog->AspectProp()->Button()->Caption()->Text, u"16:9");
  EXPECT_EQ(dialog->AspectProp()->Items().size(), 6u);
  EXPECT_EQ(dialog->GetScreenWidth(), 1920);
  EXPECT_EQ(dialog->GetScreenHeight(), 1080);
  for (TOptionsProp* prop : {dialog->WidthProp(), dialog->TimesProp(), dialog->HeightProp()})
    EXPECT_FALSE(prop->IsVisible());
  // The width edit exists from the start and is merely hidden, so choosing "Custom" has only to
  // show it.
  EXPECT_NE(dialog->OptionsList()->FindControl(u"spin_aspect_width"), nullptr);
  EXPECT_EQ(dialog->Width(), 396);
  EXPECT_EQ(dialog->Height(), dialog->PreferredHeight());
  // UpdateLayout returns the height the lines need, so equality means that the hidden edits leave
  // no gap.
  EXPECT_EQ(dialog->OptionsList()->Height(), dialog->OptionsList()->UpdateLayout(0)) << "no room below the lines";
  auto* name = static_cast<TFrameEdit*>(dialog->NameProp()->Control())->TextControl();
  EXPECT_TRUE(name->Focused());
  // The whole name is selected, so the first key typed replaces it.
  EXPECT_EQ(name->GetSelText(), u"Holiday");
  std::u16string caption;
  services->GetCaption(caption);
  EXPECT_EQ(caption, u"New project");
}

// "5-4" sets 1920 x 1536; "Custom" afterwards shows the edits with those numbers; another preset
// hides them again.
TEST_F(NewProjectDialogTest, PresetsSetTheSizeAndCustomShowsIt) {
  TRef<TFormServices> services;
  TSlmNewProjectFrame* dialog = NewProjectDialog(u"x", false, services);
  ASSERT_NE(dialog, nullptr);
  dialog->SetAspect(u"5-4");
  EXPECT_EQ(dialog->GetScreenWidth(), 1920);
  EXPECT_EQ(dialog->GetScreenHeight(), 1536);
  EXPECT_FALSE(dialog->WidthProp()->IsVisible());
  dialog->SetAspect(u"Custom");
  EXPECT_EQ(dialog->GetScreenWidth(), 1920);
  EXPECT_EQ(dialog->GetScreenHeight(), 1536);
  // The two edits and the sign between them show and hide together.
  for (TOptionsProp* prop : {dialog->WidthProp(), dialog->TimesProp(), dialog->HeightProp()})
    EXPECT_TRUE(prop->IsVisible());
  dialog->SetAspect(u"4-3");
  EXPECT_EQ(dialog->GetScreenWidth(), 1024);
  EXPECT_EQ(dialog->GetScreenHeight(), 768);
  EXPECT_FALSE(dialog->HeightProp()->IsVisible());
}

TEST_F(NewProjectDialogTest, NameOnlyHidesTheScreenLine) {
  TRef<TFormServices> services;
  // A full dialog serves as the measure for the shorter one. Both are alive at once, so each has
  // its own services.
  TSlmNewProjectFrame* full = NewProjectDialog(u"x", false, services);
  ASSERT_NE(full, nullptr);
  const int32_t fullHeight = full->Height();
  TRef<TFormServices> other;
  TSlmNewProjectFrame* dialog = NewProjectDialog(u"x", true, other);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->OptionsList()->Line(1)->IsVisible());
  EXPECT_TRUE(dialog->OptionsList()->Line(0)->IsVisible());
  EXPECT_LT(dialog->Height(), fullHeight);
}

// OK gives the name and size; Esc and Cancel leave the caller's values alone.
TEST_F(NewProjectDialogTest, TheModalRunAnswersOkOrLeavesTheValues) {
  struct Case {
    const char* name;
    std::function<void(TSlmNewProjectFrame* dialog, TFormServices* services)> act;
    bool result;
  };
  const Case cases[] = {
      {"Enter", [](auto*, TFormServices* s) { test::PostKey(s, p::VK_RETURN); }, true},
      {"Esc", [](auto*, TFormServices* s) { test::PostKey(s, p::VK_ESCAPE); }, false},
  };
  for (const Case& c : cases) {
    TRef<TFormServices> services;
    TSlmNewProjectFrame* dialog = NewProjectDialog(u"Trip", false, services);
    ASSERT_NE(dialog, nullptr) << c.name;
    dialog->SetAspect(u"3-2");
    services->SetVisible(true);
    // The key is posted before ShowModal because that call returns only when the dialog ends; the
    // modal loop then finds the key waiting.
    c.act(dialog, services.Get());
    EXPECT_EQ(services->ShowModal(nullptr), c.result) << c.name;
    // The frame can still be read after the dialog has closed, and it keeps the 3-2 size whichever
    // key ended it.
    EXPECT_EQ(dialog->GetScreenHeight(), 1280) << c.name;
  }
  // Through the whole call: without OK nothing changes.
  int32_t width = 5, height = 6;
  std::u16string name = u"kept";
  const THostFormFactory factory = GetHostFormFactory();
  // The replacement factories capture nothing, so the real one is kept in a static that they can
  // reach.
  static THostFormFactory gInner = nullptr;
  gInner = factory;
  // ShowNewProjectDialog makes its form inside the call, out of the test's reach. The wrapper lets
  // the real factory make it and posts Esc to it straight away, so the modal run ends by itself.
  SetHostFormFactory([](TFormServices*& services, int32_t kind, const THostFormCreator& creator) -> TObject* {
    TObject* made = gInner(services, kind, creator);
    if (services != nullptr) test::PostKey(services, p::VK_ESCAPE);
    return made;
  });
  EXPECT_FALSE(ShowNewProjectDialog(nullptr, false, width, height, name));
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 6);
  EXPECT_EQ(name, u"kept");
  // This one also calls the real factory and not the wrapper before it, so only Enter is posted.
  SetHostFormFactory([](TFormServices*& services, int32_t kind, const THostFormCreator& creator) -> TObject* {
    TObject* made = gInner(services, kind, creator);
    if (services != nullptr) test::PostKey(services, p::VK_RETURN);
    return made;
  });
  EXPECT_TRUE(ShowNewProjectDialog(nullptr, false, width, height, name));
  // The factory is global, so it is put back before the test ends; the checks above are EXPECTs,
  // which don't leave the function early.
  SetHostFormFactory(factory);
  // With OK the starting 16-9 size replaces 5 and 6, and the name comes back as it went in because
  // nothing was typed.
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(name, u"kept");
}

}  // namespace
}  // namespace slm
