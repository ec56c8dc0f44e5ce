// The style lists on real style folders and indexes: the time arithmetic and number steps as
// tables, the variant chosen for the show's size, the category column and the style list in their
// order, the property panel's items, pictures from project objects (pictures and a video made by
// ImageMagick and ffmpeg at test time), the user's settings, the debounced background builds with
// their results, and deleting, exporting (the package read back by unzip) and importing.
#include "editor/styles/lists/kvStyleListPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/styles/lists/StyleListTestSupport.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::Listed;
using test::TEntry;

// Runs the style helper over small style folders and checks what its lists, panels and preview
// then hold. Tests that need styles write the folders and the index first and call MakeHelper
// afterwards, since the helper fills its lists when it is made. Choosing a style fills the
// property panel; a change there goes into the settings document and schedules a build, whose
// result comes back as an application message and becomes the preview document. Two clocks matter:
// TickAfter moves the fake one for the build delay, while waits for the background builder use the
// real one.
const std::string kGuidD = "{D0000000-0000-0000-0000-00000000000D}";
const std::string kGuidE = "{E0000000-0000-0000-0000-00000000000E}";
const std::string kGuidF = "{F0000000-0000-0000-0000-00000000000F}";

class StyleList : public test::StyleListFixture {};

bool RunTool(const std::vector<std::string>& args) {
  // Starts as false, so a tool counts as run only when RunOutput reports success.
  bool ok = false;
  test::RunOutput(args, &ok);
  return ok;
}

// --- arithmetic ------------------------------------------------------------------------------------

TEST(StyleTimes, SpeedsSliderPlacesDurationsAndFactors) {
  struct Case {
    const char* row;
    double speed;
    double slider;
  };
  // Each quarter of the slider covers one doubling of the speed, and within it the place is
  // linear: 150 is halfway from 100 to 200, so 0.5 + 0.25 / 2 = 0.625. Speeds outside 25 to 400
  // are held at the ends.
  const Case places[] = {{"25 %", 25, 0},   {"10 %", 10, 0},     {"50 %", 50, 0.25}, {"100 %", 100, 0.5},
                         {"200 %", 200, 0.75}, {"400 %", 400, 1}, {"800 %", 800, 1},  {"150 %", 150, 0.625}};
  for (const Case& c : places) {
    EXPECT_DOUBLE_EQ(StyleSliderFromSpeed(c.speed), c.slider) << c.row;
    // 10 and 800 were held at the ends on the way in, so they cannot come back from 0 and 1; the
    // way back is checked within the slider's range.
    if (c.speed >= 25 && c.speed <= 400)
      EXPECT_EQ(StyleSpeedFromSlider(c.slider), static_cast<int32_t>(c.speed)) << c.row << " and back";
  }
  EXPECT_EQ(StyleSpeedFromSlider(-1), 25);
  EXPECT_EQ(StyleSpeedFromSlider(1.5), 400);
  // 0.1 is four tenths of the first quarter, which runs from 25 to 50: 25 + 0.4 * 25 = 35.
  EXPECT_EQ(StyleSpeedFromSlider(0.1), 35);

  struct Timing {
    const char* row;
    int32_t base, duration;
    double speed, factor;
  };
  // The speed is base / duration in percent, rounded to two decimals, and the factor is the same
  // quotient unrounded: 12000 / 9000 gives 133.33 and 1.3333. A duration of 0 counts as unchanged.
  // In the last row the quotient is 0.001 but the factor stops at 0.01, while the speed still
  // reads 0.1.
  const Timing timings[] = {
      {"unchanged", 12000, 12000, 100, 1},
      {"twice as long", 12000, 24000, 50, 0.5},
      {"a third faster", 12000, 9000, 133.33, 12000.0 / 9000},
      {"no duration", 12000, 0, 100, 1},
      {"far too long", 1000, 1000000, 0.1, 0.01},
  };
  for (const Timing& t : timings) {
    EXPECT_DOUBLE_EQ(StyleSpeedFromDuration(t.base, t.duration), t.speed) << t.row;
    EXPECT_DOUBLE_EQ(StyleTimeFactor(t.base, t.duration), t.factor) << t.row;
  }
  EXPECT_EQ(StyleDurationFromSpeed(12000, 100), 12000);
  // The duration is base * 100 / speed: 12000 * 100 / 400 = 3000, and below 10000 * 100 / 30 =
  // 33333.3 loses its fraction.
  EXPECT_EQ(StyleDurationFromSpeed(12000, 400), 3000);
  EXPECT_EQ(StyleDurationFromSpeed(10000, 30), 33333) << "truncated";
  EXPECT_EQ(StyleDurationFromSpeed(12000, 0), 12000) << "a speed of 0 counts as 100";
}

TEST(StyleTimes, NumberOptionsStepByAShareOfTheirRange) {
  struct Case {
    double a, b, step;
  };
  // The step is a twentieth of the range, but at least 1: 0..200 gives 10 and 0..1000 gives 50,
  // while 0..10 would give 0.5 and is raised to 1. The distance counts, not the end, so -100..100
  // steps like 0..200, and an empty range such as 5..5 still gets 1.
  const Case cases[] = {{0, 10, 1}, {0, 200, 10}, {0, 19, 1}, {0, 20, 1}, {-100, 100, 10}, {5, 5, 1}, {0, 1000, 50}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(StyleNumberStep(c.a, c.b), c.step) << c.a << ".." << c.b;
}

TEST(StyleTexts, CountsAndQuotes) {
  EXPECT_EQ(WideToUTF8(StyleImageCountText(0)), "?0 image");
  EXPECT_EQ(WideToUTF8(StyleImageCountText(1)), "?1 image");
  EXPECT_EQ(WideToUTF8(StyleImageCountText(12)), "?12 images");
  // The first argument is the number of images used and the second the number needed, though the
  // text names them the other way round.
  EXPECT_EQ(WideToUTF8(StyleImageCountsText(3, 4)), "?Style needs 4 images. ?You used 3 images");
  EXPECT_EQ(WideToUTF8(StyleImageCountsText(3, 0)), "?Style doesn't used images. ?You don't used images");
  EXPECT_EQ(WideToUTF8(StyleImageCountsText(1, 1)), "?Style needs one image. ?You used one image");
  EXPECT_EQ(DropQuotes(u"\"a b\""), u"a b");
  EXPECT_EQ(DropQuotes(u"\"a"), u"\"a");
  // One quote mark is both the first and the last character; it stays, since a pair takes two.
  EXPECT_EQ(DropQuotes(u"\""), u"\"");
}

// --- variants ------------------------------------------------------------------------------------

TEST_F(StyleList, TheVariantForTheShowsAspectIsChosen) {
  // The three styles named "Waves" share name and category and differ in aspect, which makes them
  // variants of one style. "Ripples" has a name of its own and no other aspect than 16:9.
  UserStyles({Listed(TEntry{test::kGuidA, "Waves", "Travel", "4:3"}),
              Listed(TEntry{test::kGuidB, "Waves", "Travel", ""}),
              Listed(TEntry{test::kGuidC, "Waves", "Travel", "16:9"}),
              Listed(TEntry{kGuidD, "Ripples", "Travel", "16:9"})});
  MakeHelper();
  // Variant A is selected once, before the loop. The rows change just the show's size, so another
  // identifier below comes from SelectedTemplate choosing again among the variants.
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidA), helper->UserStorage()));
  struct Case {
    const char* row;
    int32_t width, height;
    bool known;
    std::string guid;
  };
  // 1920 / 1080 is 1.78 and matches 16:9, 800 / 600 is 1.33 and matches 4:3, and 1000 / 1000
  // matches neither, so the variant with an empty aspect is taken. Without a usable size, unknown
  // or with a height of 0, the choice is 4:3 and nothing is divided by the height.
  const Case cases[] = {
      {"1920 x 1080 takes 16:9", 1920, 1080, true, test::kGuidC},
      {"1000 x 1000 takes the one without aspect", 1000, 1000, true, test::kGuidB},
      {"no show size takes 4:3", 0, 0, false, test::kGuidA},
      {"800 x 600 takes 4:3", 800, 600, true, test::kGuidA},
      {"a known size without height counts as 4:3", 640, 0, true, test::kGuidA},
  };
  for (const Case& c : cases) {
    helper->SetShowSize(c.width, c.height);
    // Set after the size, so the row's flag has the last word whatever SetShowSize does to it.
    helper->SetShowSizeKnown(c.known);
    TRootTemplate* style = helper->SelectedTemplate();
    ASSERT_NE(style, nullptr) << c.row;
    EXPECT_EQ(WideToUTF8(style->GetGuid()), c.guid) << c.row;
  }
  // Without a variant for any aspect the first one stands in.
  EXPECT_EQ(WideToUTF8(ChooseStyleVariant(helper->UserStorage(), UTF8ToWide(kGuidD), 1000, 1000)), kGuidD);
  // An identifier that the storage does not hold gives an empty string, so a caller has to check
  // the result before using it as a style.
  EXPECT_EQ(ChooseStyleVariant(helper->UserStorage(), u"{00000000-0000-0000-0000-000000000000}", 1, 1), u"");
}

// --- categories and styles -----------------------------------------------------------------------

TEST_F(StyleList, CategoriesListBuiltInFirstInNaturalOrderThenTheUsers) {
  // The lookups have to be in place before MakeHelper, because the tabs get their captions, and
  // with them their order, when the helper fills the column. The fixture's TearDown switches them
  // off again.
  StyleLanguage(true);
  BuiltinStyles({Listed(TEntry{test::kGuidA, "One", "Simple", ""}), Listed(TEntry{test::kGuidB, "Two", "Album 10", ""}),
                 Listed(TEntry{test::kGuidC, "Three", "album 9", ""}),
                 Listed(TEntry{kGuidD, "Newer", "Future", "", "minorversion=34\r\n"})});
  UserStyles({Listed(TEntry{kGuidE, "Mine", "Holidays", ""}), Listed(TEntry{kGuidF, "Also mine", "Birthday", ""})});
  // "Newer" asks for minor version 34, one above the 33 set here. The limit must be set before the
  // helper reads the index, or "Future" would be judged by another one.
  const test::ValueGuard version(SupportedStyleVersion, 33);
  MakeHelper();
  // "Simple" sorts by its language text; the category whose only style is too new has no tab.
  EXPECT_EQ(CategoryCaptions(), (std::vector<std::string>{"album 9", "Album 10", "Plain and simple", "Birthday", "Holidays"}));
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "album 9") << "the first tab is chosen";
  EXPECT_EQ(helper->GetSelectedStorage(), helper->BuiltInStorage());
  // The name is compared without regard to case, but the storage must match as well: "Holidays" is
  // the user's, so the same name is not found among the built-in categories.
  ASSERT_TRUE(helper->CategoryPanel->SelectCategory(u"HOLIDAYS", helper->UserStorage()));
  EXPECT_FALSE(helper->CategoryPanel->SelectCategory(u"Holidays", helper->BuiltInStorage()));
}

TEST_F(StyleList, EmptyStoragesGiveNoTabsAndNoStyle) {
  MakeHelper();
  EXPECT_TRUE(CategoryCaptions().empty());
  EXPECT_TRUE(helper->StylePanel->StyleItems().empty());
  EXPECT_EQ(helper->GetSelectedGuid(), u"");
  EXPECT_EQ(helper->SelectedTemplate(), nullptr);
  // With no style selected nothing is pending, so even this direct call submits no build and the
  // request count stays at 0.
  helper->RebuildIfPending();
  EXPECT_EQ(helper->BuildRequests(), 0);
}

// A highpriority entry puts a style into the leading group, but its value does not order that
// group: "Top" with 2 still follows "Zebra" with 1, as "Aardvark" sorts before "Top". In the rest,
// numbers in a name compare as numbers, so "Mosaic 9" comes before "Mosaic 10".
TEST_F(StyleList, StylesListPriorityFirstAndVariantsShareAnItem) {
  StyleLanguage(true);
  UserStyles({Listed(TEntry{test::kGuidA, "Mosaic 10", "Travel", "16:9", "count=3\r\n"}),
              Listed(TEntry{test::kGuidB, "Mosaic 9", "Travel", ""}),
              Listed(TEntry{test::kGuidC, "Mosaic 10", "Travel", "4:3"}),
              Listed(TEntry{kGuidD, "Zebra", "Travel", "", "highpriority=1\r\n"}),
              Listed(TEntry{kGuidE, "Top", "Travel", "", "highpriority=2\r\n"}),
              Listed(TEntry{kGuidF, "Other", "Sea", ""})});
  MakeHelper();
  ASSERT_TRUE(helper->CategoryPanel->SelectCategory(u"Travel", helper->UserStorage()));
  // A reload keeps the chosen category: the names below are still those of "Travel", and "Other"
  // from "Sea" is not among them.
  helper->ReloadAll();
  // The priority group sorts by the style-name text ("Zebra" reads "Aardvark"), the user's storage
  // shows the plain names; the two "Mosaic 10" variants are one item with the first one's identifier.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Zebra", "Top", "Mosaic 9", "Mosaic 10"}));
  const auto items = helper->StylePanel->StyleItems();
  // Five of the six styles are in "Travel"; the two called "Mosaic 10" fold into one item, which
  // leaves four.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(WideToUTF8(items[3]->Guid()), test::kGuidA);
  // The number comes from count=3 in the index entry of variant A, the one that lends the shared
  // item its identifier.
  EXPECT_EQ(WideToUTF8(GetStyleListItemHelper(items[3])->CountCaption->Text), "?3 images");
  EXPECT_EQ(WideToUTF8(helper->GetSelectedGuid()), kGuidD) << "the first real item is selected";

  // The selected style disappears from the index: the first real item takes its place.
  ASSERT_TRUE(helper->StylePanel->SelectGuid(UTF8ToWide(test::kGuidB)));
  // This goes to the storage directly, past the helper, so the style list still shows the old item
  // until ReloadAll reads the storage again.
  ASSERT_TRUE(helper->UserStorage()->DeleteStyle(UTF8ToWide(test::kGuidB), kStyleKeyGuid, false));
  helper->ReloadAll();
  EXPECT_EQ(WideToUTF8(helper->GetSelectedGuid()), kGuidD);
}

TEST_F(StyleList, CtrlTabOnTheHostStepsThroughTheCategoriesAndWraps) {
  UserStyles({Listed(TEntry{test::kGuidA, "A", "One", ""}), Listed(TEntry{test::kGuidB, "B", "Two", ""})});
  MakeHelper();
  ASSERT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "One");
  // Key 9 is Tab and the flag 8 is Ctrl. The record is fired as a key that no control took, which
  // is how the host gets to hear of it.
  TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordChar, 9, 8);
  host->Events()->Fire(kCtlUnhandledKey, key.Get());
  EXPECT_TRUE(key->Handled);
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "Two");
  // A fresh record for each press, since the previous one is already marked as handled.
  key = MakeRef<test::TKeyRecord>(kKeyRecordChar, 9, 8);
  host->Events()->Fire(kCtlUnhandledKey, key.Get());
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "One") << "wrapped";
  // The flag 2 adds Shift and reverses the direction. From "One", the first of two tabs, a step
  // back has to wrap to reach "Two".
  key = MakeRef<test::TKeyRecord>(kKeyRecordChar, 9, 8 | 2);
  host->Events()->Fire(kCtlUnhandledKey, key.Get());
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "Two") << "Ctrl+Shift+Tab wraps back";
}

// --- property panel ------------------------------------------------------------------------------

// A style of two one-picture slides with a number option over a key and a text comment.
test::TListedStyle OptionStyle(const TEntry& entry, const std::string& author, const std::string& range) {
  test::TListedStyle s = Listed(entry, 2);
  s.Outline.TemplateAttributes += " author=\"" + author + "\"";
  s.Outline.BodyInside = "<properties><prop guid=\"zoom\" subtype=\"function\" caption=\"Zoom\" measure=\"%\" " + range +
                         "/><prop guid=\"lost\" subtype=\"function\" caption=\"Lost\"/></properties>";
  // Parts of Colors are counted from 0, so subfield 1 of "1,7,3" is the 7 that the tests expect as
  // the default. IsComment=1 is what turns the text object into a text option of the panel.
  s.Outline.Slides[0].Objects = "  object Frame:Box\r\n    Colors=1,7,3\r\n  end\r\n  object Note:Text\r\n    IsComment=1\r\n"
                                "    Text=\"Hello\"\r\n  end\r\n";
  // Ties the property "zoom" to the key it changes. "lost" is declared above without such an entry
  // and therefore gets no item in the panel.
  s.Outline.Slides[0].XmlInside = "<subst><key guid=\"zoom\" name=\"Frame:Colors\" subfield=\"1\"/></subst>";
  return s;
}

TEST_F(StyleList, ThePropertyPanelShowsTheStylesItems) {
  // The two styles differ in author and in range, so switching between them shows both the author
  // item appearing and the step changing.
  UserStyles({OptionStyle(TEntry{test::kGuidA, "Options", "Travel", ""}, "Korvell", "a=\"0\" b=\"10\""),
              OptionStyle(TEntry{test::kGuidB, "Wide", "Travel", ""}, "Ann", "a=\"0\" b=\"200\"")});
  MakeHelper();
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidA), helper->UserStorage()));
  TFrameStylePropertyPanel* panel = helper->PropertyPanel;
  ASSERT_NE(panel->InfoItem, nullptr);
  ASSERT_NE(panel->TimeItem, nullptr);
  ASSERT_NE(panel->OptionsItem, nullptr);
  EXPECT_EQ(panel->AuthorItem, nullptr) << "no author item for the built-in author without a comment";
  // The number option over a key, its default the key's part; the one without key is not offered.
  ASSERT_EQ(panel->OptionsItem->Numbers.size(), 1u);
  TStyleFunctionItem* zoom = panel->OptionsItem->Numbers[0];
  EXPECT_EQ(zoom->GetValue(), u"7");
  EXPECT_EQ(WideToUTF8(zoom->Link->Text), "Zoom");
  EXPECT_EQ(WideToUTF8(zoom->Measure->Text), "%");
  EXPECT_DOUBLE_EQ(zoom->Step(), 1);
  ASSERT_NE(panel->OptionsItem->TextItem, nullptr);
  EXPECT_EQ(panel->OptionsItem->TextItem->GetValue(), u"Hello");
  EXPECT_EQ(WideToUTF8(panel->OptionsItem->TextItem->Link->Text), "Text Comment");
  std::u16string value;
  ASSERT_TRUE(panel->GetValue(u"zoom", value));
  EXPECT_EQ(value, u"7");
  // The panel's value for a text carries quote marks, while the item itself gave Hello bare; a
  // number such as "7" comes without them.
  ASSERT_TRUE(panel->GetValue(u"Text", value));
  EXPECT_EQ(value, u"\"Hello\"");
  EXPECT_FALSE(panel->GetValue(u"lost", value));

  // Up and Down step by 1 within 0..10; a click on the caption gives the default back.
  auto press = [&](TStyleFunctionItem* item, uint16_t virtualKey) {
    // Sends the key as one the edit did not use itself, which is the event the number item steps
    // on. 38 is the Up key and 40 the Down key.
    TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordDown, virtualKey, 0);
    item->Edit->Events()->Fire(kCtlUnhandledKey, key.Get());
  };
  // Five presses from 7 go 8, 9, 10 and then stay at 10, so the one Down press after them gives 9
  // and not 11.
  for (int i = 0; i < 5; ++i) press(zoom, 38);
  EXPECT_EQ(zoom->GetValue(), u"10") << "clamped to b";
  press(zoom, 40);
  EXPECT_EQ(zoom->GetValue(), u"9");
  zoom->Link->Click();
  EXPECT_EQ(zoom->GetValue(), u"7");

  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidB), helper->UserStorage()));
  ASSERT_NE(panel->AuthorItem, nullptr);
  ASSERT_NE(panel->AuthorItem->AuthorRow, nullptr);
  EXPECT_EQ(WideToUTF8(panel->AuthorItem->AuthorRow->Text), "Ann");
  EXPECT_EQ(panel->AuthorItem->AuthorRow->Name, "author");
  // The option item is fetched again, because selecting another style fills the panel anew and the
  // earlier pointer belongs to the style before.
  zoom = panel->OptionsItem->Numbers[0];
  EXPECT_DOUBLE_EQ(zoom->Step(), 10);
  press(zoom, 38);
  // The range 0..200 gives a step of 200 / 20 = 10, and one press from the default 7 makes 17; the
  // value is not moved onto a multiple of the step.
  EXPECT_EQ(zoom->GetValue(), u"17");
}

TEST_F(StyleList, TheTimeItemTiesSpeedSliderAndDurationTogether) {
  UserStyles({Listed(TEntry{test::kGuidA, "Timed", "Travel", ""}, 3)});
  MakeHelper();
  TStyleTimeListItem* time = helper->PropertyPanel->TimeItem;
  ASSERT_NE(time, nullptr);
  // Three slides of 4 s with transitions of 1 s: 4 + 3 + 3 s, and the following transition none.
  const int32_t base = helper->BaseDuration(dynamic_cast<TSlmTemplate*>(helper->SelectedTemplate()));
  ASSERT_GT(base, 0);
  EXPECT_EQ(time->GetDuration(), base);
  EXPECT_EQ(time->SpeedEdit->GetText(), u"100");
  EXPECT_FLOAT_EQ(time->Slider->Position, 0.5f);

  auto* durations = New<test::TEventRecorder>();
  // Records the duration messages from here on. Five follow: speed 400, slider to 0, duration 0,
  // speed 400 again and the click on the link. One edit also updates the slider and the other
  // edit, and those updates must not be told as further changes.
  durations->Follow(helper->PropertyPanel, {kStyleDurationChanged});
  time->SpeedEdit->SetText(u"400");
  EXPECT_EQ(time->GetDuration(), base / 4);
  EXPECT_EQ(time->DurationEdit->GetValue(), base / 4);
  EXPECT_FLOAT_EQ(time->Slider->Position, 1.0f);
  // The factor says how many times faster the style plays, base / duration, so a quarter of the
  // duration gives 4.
  EXPECT_DOUBLE_EQ(helper->PropertyPanel->GetTimeFactor(), 4);
  // The left end of the slider stands for 25 percent, which makes the style four times as long.
  time->Slider->SetPositionEx(true, 0.0f);
  EXPECT_EQ(time->SpeedEdit->GetText(), u"25");
  EXPECT_EQ(time->GetDuration(), base * 4);
  time->DurationEdit->SetValue(0);
  EXPECT_EQ(time->GetDuration(), base) << "a duration of 0 is the style's own";
  EXPECT_EQ(time->SpeedEdit->GetText(), u"100");
  EXPECT_DOUBLE_EQ(helper->PropertyPanel->GetTimeFactor(), 1);
  time->SpeedEdit->SetText(u"400");
  time->SpeedLink->Click();
  EXPECT_EQ(time->GetDuration(), base) << "the link sets the style's duration";
  // Every change that moved the duration was told once.
  EXPECT_EQ(durations->Codes.size(), 5u);
  time->SpeedEdit->SetText(u"100");
  EXPECT_EQ(durations->Codes.size(), 5u) << "the same duration again is not told";
  durations->Free();

  // The settings hold the factor; the next selection of the style shows it.
  time->SpeedEdit->SetText(u"200");
  // The settings keep one section per style, named by its identifier. The time is stored as a
  // factor and not in percent, so a speed of 200 is read back as 2.
  TIniSection* settings = helper->SettingsDocument()->FindSection(UTF8ToWide(test::kGuidA));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->ReadString(u"GUID", u""), UTF8ToWide(test::kGuidA));
  EXPECT_DOUBLE_EQ(ReadFloat(settings->FindKey(u"time"), 0), 2);
  auto saved = MakeRef<TIniSection>();
  // Copies the settings into a section held by the test, which is why they survive the reload that
  // empties the helper's own document.
  ASSERT_TRUE(helper->StoreSettings(saved.Get()));
  EXPECT_EQ(saved->GetName(), UTF8ToWide(test::kGuidA));
  helper->ReloadAll();
  EXPECT_EQ(helper->SettingsDocument()->FindSection(UTF8ToWide(test::kGuidA)), nullptr) << "a reload forgets them";
  // The item is reached through the panel again, as the pointer taken before the reload may no
  // longer be valid.
  EXPECT_EQ(helper->PropertyPanel->TimeItem->SpeedEdit->GetText(), u"100");
  // Restoring shows in the panel at once, without selecting the style again: 200 percent, and so
  // half of the base duration.
  helper->RestoreSettings(saved.Get());
  EXPECT_EQ(helper->PropertyPanel->TimeItem->SpeedEdit->GetText(), u"200");
  EXPECT_EQ(helper->PropertyPanel->TimeItem->GetDuration(), base / 2);

  // Locked for an auto-timed style with a video: both edits read only, the slider off.
  time = helper->PropertyPanel->TimeItem;
  time->Lock(true);
  EXPECT_TRUE(time->SpeedEdit->TextControl()->ReadOnly());
  EXPECT_FALSE(time->Slider->IsEnabled());
}

// --- pictures ------------------------------------------------------------------------------------

TEST_F(StyleList, PicturesComeFromObjectsFilesAndTheirAspects) {
  // The picture and the clip are made on the spot, so the test needs both tools before it can
  // start.
  SLM_REQUIRE(test::HaveTools({"convert", "ffmpeg"}), "ImageMagick or ffmpeg missing");
  const std::string photo = mDir / "photo.jpg";
  const std::string clip = mDir / "clip.mp4";
  ASSERT_TRUE(RunTool({"convert", "-size", "300x200", "gradient:red-blue", photo}));
  ASSERT_TRUE(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10",
                           "-t", "1", "-pix_fmt", "yuv420p", clip}));
  MakeHelper();
  // A is a plain picture and B a video. C is the same photo with its own AspectParams: 2 is the
  // aspect, 50 the scale in percent, and 10 and -20 the offsets in percent, which come back as
  // 0.5, 0.1 and -0.2. D names a file that does not exist.
  auto doc = TRef<TIniFile>::Adopt(test::LoadIniText("[Slide1]\r\nobject Container:Root\r\n  object A:Image\r\n    ImageName=" + photo +
                               "\r\n  end\r\n  object B:Video\r\n    FileName=" + clip +
                               "\r\n  end\r\n  object C:Image\r\n    ImageName=" + photo +
                               "\r\n    EnableAspect=1\r\n    AspectParams=2,50,10,-20\r\n  end\r\n"
                               "  object D:Image\r\n    ImageName=/nowhere.jpg\r\n  end\r\nend\r\n"));
  TIniObject* root = doc->FindSection(u"Slide1")->FindObject(u"Container");
  // AddPicture returns the number of entries after adding, or -1 when it added nothing. The
  // refused D takes no place, so the text without an object becomes the fourth entry.
  EXPECT_EQ(helper->AddPicture(root->FindObject(u"A"), u"first|line", true), 1);
  EXPECT_EQ(helper->AddPicture(root->FindObject(u"B"), u"", false), 2);
  EXPECT_EQ(helper->AddPicture(root->FindObject(u"C"), u"", false), 3);
  EXPECT_EQ(helper->AddPicture(root->FindObject(u"D"), u"", false), -1) << "no aspect, no text: nothing";
  EXPECT_EQ(helper->AddPicture(nullptr, u"only text", true), 4);
  EXPECT_EQ(helper->AddPicture(nullptr, u"", false), -1);
  const auto& pictures = helper->Pictures();
  ASSERT_EQ(pictures.size(), 4u);
  // The aspects of A and B are read from the files: 300 / 200 = 1.5 and 320 / 180. For C the
  // custom value 2 wins over the photo's 1.5.
  EXPECT_DOUBLE_EQ(pictures[0].Aspect, 1.5);
  EXPECT_EQ(pictures[0].Text, u"first|line");
  EXPECT_TRUE(pictures[0].TextFlag);
  EXPECT_DOUBLE_EQ(pictures[1].Aspect, 320.0 / 180);
  EXPECT_DOUBLE_EQ(pictures[2].Aspect, 2);
  EXPECT_DOUBLE_EQ(pictures[2].Scale, 0.5);
  EXPECT_FLOAT_EQ(pictures[2].Offsets[0], 0.1f);
  EXPECT_FLOAT_EQ(pictures[2].Offsets[1], -0.2f);
  EXPECT_FALSE(pictures[2].CustomAspect) << "cleared once the entry is filled";
  EXPECT_TRUE(pictures[3].FileName.empty());
  EXPECT_EQ(pictures[3].Text, u"only text");
  // The entry with text alone has no file and is not counted as a picture, so the list holds 4 and
  // the count says 3.
  EXPECT_EQ(helper->PictureCount(), 3);
  helper->ClearPictures();
  EXPECT_EQ(helper->PictureCount(), 0);
}

// --- building ------------------------------------------------------------------------------------

TEST_F(StyleList, ThreeSettingChangesWithinHalfASecondStartOneBuild) {
  UserStyles({Listed(TEntry{test::kGuidA, "Quick", "Travel", ""}, 2)});
  MakeHelper();
  ASSERT_TRUE(helper->RebuildDue()) << "selecting a style schedules its build";
  // Gets the build scheduled by the selection out of the way, so that the requests counted below
  // come from the speed changes alone.
  TickAfter(501);
  ASSERT_EQ(helper->BuildRequests(), 1);
  ASSERT_TRUE(PumpUntil([&] { return helper->PreviewDocument() != nullptr; }));

  TStyleTimeListItem* time = helper->PropertyPanel->TimeItem;
  time->SpeedEdit->SetText(u"150");
  TickAfter(200);
  time->SpeedEdit->SetText(u"200");
  TickAfter(200);
  time->SpeedEdit->SetText(u"250");
  // 850 ms have passed since the first change but 450 since the last. Each change starts the half
  // second again, so nothing is submitted yet; the next tick makes it 550.
  TickAfter(450);
  EXPECT_EQ(helper->BuildRequests(), 1) << "less than 500 ms after the last change";
  EXPECT_TRUE(helper->RebuildDue());
  ASSERT_NE(tree->Root->RefreshNotifier(), nullptr);
  EXPECT_EQ(tree->Root->RefreshNotifier()->RegistrationCount(), 1) << "the refresh timer runs while a build is due";
  TickAfter(100);
  EXPECT_EQ(helper->BuildRequests(), 2) << "one build for three changes";
  EXPECT_FALSE(helper->RebuildDue());
  // Once the build is submitted the helper takes itself off the refresh timer, which therefore
  // does not go on ticking while nothing is due.
  EXPECT_EQ(tree->Root->RefreshNotifier()->RegistrationCount(), 0);
  TickAfter(1000);
  EXPECT_EQ(helper->BuildRequests(), 2);
  // The preview shows the last speed: the slides at 250 %, 1 / 2.5 of their time.
  ASSERT_TRUE(PumpUntil([&] {
    // The document of the first build is still there, so its presence proves nothing. The wait
    // ends at the new slide time, 4000 * 2 / 5 = 1600, and at a last report saying the preview is
    // usable.
    return helper->PreviewDocument() && !usableReports.empty() && usableReports.back() &&
           helper->PreviewDocument()->ReadInteger(u"Times", u"opt_synchpos1", 0) == 4000 * 2 / 5;
  })) << helper->PreviewDocument()->ReadInteger(u"Times", u"opt_synchpos1", 0);
}

TEST_F(StyleList, AResultOlderThanTheLastRequestIsDropped) {
  UserStyles({Listed(TEntry{test::kGuidA, "Quick", "Travel", ""}, 2)});
  MakeHelper();
  // Submits at once, without the half second of delay that a setting change goes through.
  helper->Rebuild();
  // The first build finishes and is posted, but not yet handled when the next request comes.
  ASSERT_TRUE(test::WaitOnRealClock([&] { return helper->Builder()->IsIdle(); }));
  // This wait must not handle messages: PumpUntil would deliver the first result to the preview
  // and leave nothing outdated to drop.
  helper->PropertyPanel->TimeItem->SpeedEdit->SetText(u"200");
  helper->Rebuild();
  ASSERT_EQ(helper->BuildRequests(), 3 - 1);
  ASSERT_TRUE(PumpUntil([&] { return helper->PreviewDocument() != nullptr && helper->Builder()->IsIdle(); }));
  // Gives a leftover message of the first build the chance to arrive before the document is
  // checked.
  for (int i = 0; i < 5; ++i) app->ProcessMessages();
  // Only the second build's project ever reached the preview: the slides at half their time.
  EXPECT_EQ(helper->PreviewDocument()->ReadInteger(u"Times", u"opt_synchpos1", 0), 2000);
  // One usable report shows that the first result was dropped and not just replaced by the second;
  // at 200 percent the 4000 ms became 2000.
  EXPECT_EQ(std::count(usableReports.begin(), usableReports.end(), true), 1);
}

TEST_F(StyleList, AResultThatArrivesAfterTheListsWentIsDropped) {
  UserStyles({Listed(TEntry{test::kGuidA, "Quick", "Travel", ""}, 2)});
  MakeHelper();
  auto project = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\nopt_scr_width=1920\r\n"));
  const std::string before = test::IniText(project.Get());
  int32_t reports = 0;
  // Replaces the handler MakeHelper installed, so that this test counts the reports itself.
  helper->OnPreviewUsable = [&](TFrameStyleHelper*, bool) { ++reports; };
  helper->Rebuild();
  ASSERT_TRUE(test::WaitOnRealClock([&] { return helper->Builder()->IsIdle(); }));
  // Reports made while the build was being requested do not matter here; the count starts again
  // with the result waiting in the queue.
  reports = 0;
  // The dialog closes: the panels and the helper go while the result waits to be handled.
  tree.reset();
  // The helper goes after the tree here, the reverse of the fixture's TearDown, so it has to cope
  // with its host panel being gone already. FreeHelper clears the pointer, which keeps TearDown
  // from freeing it a second time.
  FreeHelper();
  // Lets the waiting result be handled now that its receiver is gone; it must neither report nor
  // touch freed panels.
  for (int i = 0; i < 10; ++i) app->ProcessMessages();
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(test::IniText(project.Get()), before);
}

TEST_F(StyleList, ABuildPlaysInThePreviewFromTheStartOrWhereItWas) {
  UserStyles({Listed(TEntry{test::kGuidA, "Quick", "Travel", ""}, 2)});
  MakeHelper();
  ASSERT_TRUE(BuildNow());
  TFrameShowViewer* viewer = helper->PreviewPanel->Viewer;
  ASSERT_NE(viewer->Engine, nullptr);
  EXPECT_FALSE(viewer->Paused);
  EXPECT_EQ(usableReports.back(), true);
  // An option change keeps the place; released, the preview is not made again by a result.
  helper->PreviewPanel->Position = 1234;
  helper->ReleasePreview();
  EXPECT_EQ(helper->PreviewPanel->Viewer, nullptr);
  // While the preview is released a build still runs and its document is kept, but the result does
  // not bring the viewer back; that takes EnsurePreview.
  helper->Rebuild();
  helper->WaitForPreview();
  EXPECT_EQ(helper->PreviewPanel->Viewer, nullptr);
  EXPECT_NE(helper->PreviewDocument(), nullptr);
  helper->EnsurePreview();
  // EnsurePreview made a new viewer, and the hook that avoids a drawer was set on the old one.
  NoDrawer();
  EXPECT_NE(helper->PreviewPanel->Viewer, nullptr);
}

// --- managing styles -----------------------------------------------------------------------------

TEST_F(StyleList, DeletingAStyleSelectsItsNeighbourAndOnlyTheUsersStylesGo) {
  // The two styles "A" are variants of one item. That leaves the items A, B and C in the user's
  // list, with "C" standing for the last identifier.
  UserStyles({Listed(TEntry{test::kGuidA, "A", "Travel", "16:9"}), Listed(TEntry{test::kGuidB, "A", "Travel", "4:3"}),
              Listed(TEntry{test::kGuidC, "B", "Travel", ""}), Listed(TEntry{kGuidD, "C", "Travel", ""})});
  BuiltinStyles({Listed(TEntry{kGuidE, "Shipped", "Travel", ""})});
  MakeHelper();
  std::vector<std::string> asked;
  // The answer the message box will give: 1 leaves the style alone and 0 deletes it. The handler
  // captures it by reference, so changing it later changes the next answer.
  int32_t answer = 1;
  helper->OnMessageBox = [&](const std::u16string& text, const std::u16string&, int32_t kind,
                             const std::vector<std::u16string>& buttons) {
    asked.push_back(WideToUTF8(text));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(buttons.size(), 2u);
    return answer;
  };
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidA), helper->UserStorage()));
  helper->DeleteSelectedStyle();
  EXPECT_EQ(asked, std::vector<std::string>{"?Are you sure you want to delete this style?"});
  EXPECT_TRUE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidA), kStyleKeyGuid)) << "Cancel keeps it";
  answer = 0;
  helper->DeleteSelectedStyle();
  // Both aspect variants and their folders went; the item now at the old place is selected.
  EXPECT_FALSE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidA), kStyleKeyGuid));
  EXPECT_FALSE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidB), kStyleKeyGuid));
  EXPECT_FALSE(fs::exists(User(test::kGuidB)));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(WideToUTF8(helper->GetSelectedGuid()), test::kGuidC);
  // Now the last item of the list goes. There is no item left at its place, so the selection has
  // to move back to "B".
  ASSERT_TRUE(helper->StylePanel->SelectGuid(UTF8ToWide(kGuidD)));
  helper->DeleteSelectedStyle();
  EXPECT_EQ(WideToUTF8(helper->GetSelectedGuid()), test::kGuidC) << "the last one deleted: the one before it";
  helper->DeleteSelectedStyle();
  // "B" was the last style of the user's category. Either an empty list or a move to another
  // storage is accepted.
  EXPECT_TRUE(helper->StylePanel->StyleItems().empty() || helper->GetSelectedStorage() != helper->UserStorage());

  // The shipped styles are never deleted, nor their category.
  asked.clear();
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(kGuidE), helper->BuiltInStorage()));
  helper->DeleteSelectedStyle();
  helper->DeleteCategory();
  // The handler was not called at all: the built-in storage is ruled out before the question is
  // put, not after the answer.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(helper->BuiltInStorage()->StyleExists(UTF8ToWide(kGuidE), kStyleKeyGuid));
}

TEST_F(StyleList, DeletingACategoryTakesAllItsStyles) {
  // "Travel" and "travel" differ in case and still form one category, so deleting it has to take
  // the styles filed under both spellings.
  UserStyles({Listed(TEntry{test::kGuidA, "A", "Travel", ""}), Listed(TEntry{test::kGuidB, "B", "travel", ""}),
              Listed(TEntry{test::kGuidC, "C", "Sea", ""})});
  MakeHelper();
  helper->OnMessageBox = [](const std::u16string&, const std::u16string&, int32_t, const std::vector<std::u16string>&) {
    // Confirms the deletion, as 0 did for a single style.
    return 0;
  };
  ASSERT_TRUE(helper->CategoryPanel->SelectCategory(u"Travel", helper->UserStorage()));
  helper->DeleteCategory();
  EXPECT_FALSE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidA), kStyleKeyGuid));
  EXPECT_FALSE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidB), kStyleKeyGuid));
  EXPECT_TRUE(helper->UserStorage()->StyleExists(UTF8ToWide(test::kGuidC), kStyleKeyGuid));
  EXPECT_EQ(CategoryCaptions(), std::vector<std::string>{"Sea"});
}

TEST_F(StyleList, AnExportedStyleImportsAgainAndIsSelected) {
  SLM_REQUIRE(test::HaveTools({"unzip"}), "unzip missing");
  UserStyles({Listed(TEntry{test::kGuidA, "Sun/Moon: 1", "Travel", "16:9"}),
              Listed(TEntry{test::kGuidB, "Sun/Moon: 1", "Travel", "4:3"}), Listed(TEntry{test::kGuidC, "C", "Sea", ""})});
  MakeHelper();
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidA), helper->UserStorage()));
  std::u16string suggested;
  const std::string package = mDir / "out.slmstyle";
  // The helper suggests a name and writes to the path returned here. In the suggestion the slash
  // and the colon of "Sun/Moon: 1" become underscores, as they cannot stand in a file name
  // everywhere.
  helper->OnExportFileName = [&](const std::u16string& name) {
    suggested = name;
    return UTF8ToWide(package);
  };
  helper->ExportStyle();
  EXPECT_EQ(WideToUTF8(suggested), "Sun_Moon_ 1");
  // Both variants' folders, each under its identifier.
  const std::string listing = test::RunOutput({"unzip", "-l", package});
  EXPECT_NE(listing.find(test::kGuidA + "/style.xml"), std::string::npos) << listing;
  EXPECT_NE(listing.find(test::kGuidB + "/style.xml"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(test::kGuidC), std::string::npos) << listing;

  // Both variants have to go before the import; otherwise the styles found afterwards could be the
  // ones that were there from the start.
  ASSERT_TRUE(helper->UserStorage()->DeleteStyle(UTF8ToWide(test::kGuidA), kStyleKeyGuid, true));
  ASSERT_TRUE(helper->UserStorage()->DeleteStyle(UTF8ToWide(test::kGuidB), kStyleKeyGuid, true));
  helper->ReloadAll();
  // Moves the selection to "Sea", so that finding "Travel" chosen below shows that the import
  // itself selected the style.
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidC), helper->UserStorage()));
  helper->ImportStylePackage(UTF8ToWide(package));
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "Travel");
  // The package brought back two variants, which again share a single item.
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Sun/Moon: 1"});
}

TEST_F(StyleList, ContextMenusAreOfferedOnlyForWritableStorages) {
  UserStyles({Listed(TEntry{test::kGuidA, "Mine", "Travel", ""})});
  BuiltinStyles({Listed(TEntry{test::kGuidB, "Shipped", "Simple", ""})});
  MakeHelper();
  int32_t styleMenus = 0, categoryMenus = 0;
  helper->OnStyleMenu = [&](TFrameStyleHelper*) { ++styleMenus; };
  helper->OnCategoryMenu = [&](TFrameStyleHelper*) { ++categoryMenus; };
  auto rightClick = [&](TFrameControl* control) {
    // One record serves for both halves of the click and goes out through the control's event
    // list, the way its listeners receive mouse messages.
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kMouseDown;
    m->Button = kButtonRight;
    m->ScreenPt = test::CentreOf(test::ScreenRectOf(control));
    control->Events()->Fire(kCtlMouse, m.Get());
    m->Kind = kMouseUp;
    control->Events()->Fire(kCtlMouse, m.Get());
  };
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidB), helper->BuiltInStorage()));
  rightClick(helper->StylePanel->StyleItems()[0]);
  rightClick(helper->CategoryPanel->ThemeList()->TabList->GetActiveTab());
  // A full right click on a built-in style and on its category offers no menu, as neither can be
  // changed.
  EXPECT_EQ(styleMenus + categoryMenus, 0);
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidA), helper->UserStorage()));
  rightClick(helper->StylePanel->StyleItems()[0]);
  rightClick(helper->CategoryPanel->ThemeList()->TabList->GetActiveTab());
  // One menu per click, although the control was sent both a press and a release.
  EXPECT_EQ(styleMenus, 1);
  EXPECT_EQ(categoryMenus, 1);
  // A double click with the left button is the dialog's OK; with Shift held it is not.
  int32_t doubles = 0;
  helper->OnStyleDoubleClick = [&](TFrameStyleHelper*) { ++doubles; };
  TFrameStyleListItem* item = helper->StylePanel->StyleItems()[0];
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kMouseDouble;
  m->Button = kButtonLeft;
  item->Events()->Fire(kCtlMouse, m.Get());
  // The same record goes out twice and differs only in Shift, so the count of 1 belongs to the
  // first.
  m->Shift = 2;
  item->Events()->Fire(kCtlMouse, m.Get());
  EXPECT_EQ(doubles, 1);
}

TEST_F(StyleList, AFurtherIndexIsRegisteredOnceAndListedBeforeTheUsers) {
  UserStyles({Listed(TEntry{test::kGuidA, "Mine", "Zoo", ""})});
  // The further index lies in the user's root beside the user's own index; %styles% in the paths
  // below leads to that folder.
  WriteStyles("user", "stylepack.ini", {Listed(TEntry{test::kGuidB, "Packed", "Pack", ""})});
  MakeHelper();
  // An index that does not exist gives null and is not registered, as the list of registered
  // storages below shows.
  EXPECT_EQ(helper->AddStyleFolderIndex(u"%styles%\\missing.ini"), nullptr);
  TSLMStyleStorage* pack = helper->AddStyleFolderIndex(u"%styles%\\stylepack.ini");
  ASSERT_NE(pack, nullptr);
  // Null here means already registered and not a failed read, so a caller has to keep the storage
  // from the first call.
  EXPECT_EQ(helper->AddStyleFolderIndex(u"%styles%\\stylepack.ini"), nullptr) << "registered once";
  EXPECT_EQ(helper->RegisteredStorages(), std::vector<TSLMStyleStorage*>{pack});
  EXPECT_EQ(CategoryCaptions(), (std::vector<std::string>{"Pack", "Zoo"}));
  // Styles of a further index are selected through the storage that AddStyleFolderIndex returned,
  // in the same way as the user's own.
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(test::kGuidB), pack));
  EXPECT_EQ(WideToUTF8(helper->SelectedTemplate()->GetName()), "Packed");
}

}  // namespace
}  // namespace slm
