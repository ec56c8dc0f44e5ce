/*
 * Checks how key and mouse input turns into show actions under the options of a player document.
 * Each test builds a mapping from a few [Main] keys and feeds it single events. MapKey answers
 * with a table entry or null, while MapMouse writes its answer into an action given by the caller.
 * Most cases are independent, but movement detection remembers the first position it sees, so the
 * order of mouse events matters in the tests that use it.
 */
#include "player/input/kvSlmInputMapping.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/app/kvInputTypes.h"
#include "player/PlayerDocumentSupport.h"

namespace slm {
namespace {

// The mapping of a show whose Main holds the keys (and which has 12 slides).
TRef<TInputMappingClass> Mapping(const std::string& mainKeys) {
  // mainKeys may hold several lines joined by \n, or none at all. The slide count sits in its own
  // [Times] section and comes back as the parameter of the End key.
  TRef<TIniFile> document = test::MakePlayerDocument("[Main]\n" + mainKeys + "\n[Times]\nopt_slidescount=12\n");
  // Not an ASSERT, because gtest allows fatal checks only in functions that return void.
  EXPECT_TRUE(document) << mainKeys;
  return MakeRef<TInputMappingClass>(document.Get());
}

// The action a key press asks for; kind 0 when none.
TSlmActionInfo KeyAction(TInputMappingClass* mapping, uint8_t modifiers, int32_t key,
                         uint8_t kind = kKeyEventDown) {
  TKeyMap* entry = mapping->MapKey(modifiers, key, kind);
  // Returns a copy, with a default action standing for a null entry, so callers can compare Kind
  // and Param without testing a pointer.
  return entry != nullptr ? entry->Action : TSlmActionInfo{};
}

TEST(InputMapping, KeysFollowTheTable) {
  // These references live until the end of the test, which keeps the raw pointers in the table
  // valid.
  TRef<TInputMappingClass> standard = Mapping("");
  TRef<TInputMappingClass> locked = Mapping("opt_synchpermitcontrol=0");
  TRef<TInputMappingClass> noHelp = Mapping("opt_lockf1=1");
  struct Case {
    const char* name;
    TInputMappingClass* mapping;
    uint8_t modifiers;
    int32_t key;
    uint8_t kind;  // the action expected
    int32_t param;
  };
  // Ctrl, Shift and Alt have to match exactly: Ctrl+P pauses, but P alone or Ctrl+Shift+P does
  // nothing. The Windows key and held mouse buttons are ignored. Codes outside 0 to 255 must give
  // no action instead of reaching past the table. With control not permitted, Esc and F1 still
  // work while the slide and pause keys tried here do not.
  const Case cases[] = {
      {"Esc", standard.Get(), 0, 27, kActionExit, 0},
      {"Space", standard.Get(), 0, 32, kActionPause, 0},
      {"Pause", standard.Get(), 0, 19, kActionPause, 0},
      {"Play/Pause", standard.Get(), 0, 179, kActionPause, 0},
      {"Ctrl+P", standard.Get(), ssCtrl, 80, kActionPause, 0},
      {"P alone", standard.Get(), 0, 80, kActionNone, 0},
      {"Ctrl+Shift+P", standard.Get(), ssCtrl | ssShift, 80, kActionNone, 0},
      {"Ctrl+Alt+P", standard.Get(), ssCtrl | ssAlt, 80, kActionNone, 0},
      {"Space with the Windows key", standard.Get(), ssCmd, 32, kActionPause, 0},
      {"Space with a button held", standard.Get(), ssLeft | ssRight | ssMiddle, 32, kActionPause, 0},
      {"Shift+Space", standard.Get(), ssShift, 32, kActionNone, 0},
      {"Alt+Esc", standard.Get(), ssAlt, 27, kActionNone, 0},
      {"Stop", standard.Get(), 0, 178, kActionStop, 0},
      {"Left", standard.Get(), 0, 37, kActionPrevSlide, 0},
      {"Page Up", standard.Get(), 0, 33, kActionPrevSlide, 0},
      {"Browser Back", standard.Get(), 0, 166, kActionPrevSlide, 0},
      {"Previous Track", standard.Get(), 0, 177, kActionPrevSlide, 0},
      {"Up", standard.Get(), 0, 38, kActionPrevSlide, 0},
      {"Right", standard.Get(), 0, 39, kActionNextSlide, 0},
      {"Page Down", standard.Get(), 0, 34, kActionNextSlide, 0},
      {"Browser Forward", standard.Get(), 0, 167, kActionNextSlide, 0},
      {"Next Track", standard.Get(), 0, 176, kActionNextSlide, 0},
      {"Down", standard.Get(), 0, 40, kActionNextSlide, 0},
      {"Home", standard.Get(), 0, 36, kActionGotoSlide, 0},
      {"End jumps past the last: the slide count", standard.Get(), 0, 35, kActionGotoSlide, 12},
      {"F1", standard.Get(), 0, 112, kActionHelp, 0},
      {"Enter is not mapped", standard.Get(), 0, 13, kActionNone, 0},
      {"a key code beyond the table", standard.Get(), 0, 256, kActionNone, 0},
      {"a negative key code", standard.Get(), 0, -1, kActionNone, 0},
      {"locked: Esc", locked.Get(), 0, 27, kActionExit, 0},
      {"locked: F1", locked.Get(), 0, 112, kActionHelp, 0},
      {"locked: Right", locked.Get(), 0, 39, kActionNone, 0},
      {"locked: Left", locked.Get(), 0, 37, kActionNone, 0},
      {"locked: Space", locked.Get(), 0, 32, kActionNone, 0},
      {"locked: Ctrl+P", locked.Get(), ssCtrl, 80, kActionNone, 0},
      {"locked: End", locked.Get(), 0, 35, kActionNone, 0},
      {"F1 locked", noHelp.Get(), 0, 112, kActionNone, 0},
      {"F1 locked: Right still", noHelp.Get(), 0, 39, kActionNextSlide, 0},
  };
  for (const Case& c : cases) {
    const TSlmActionInfo action = KeyAction(c.mapping, c.modifiers, c.key);
    EXPECT_EQ(action.Kind, c.kind) << c.name;
    EXPECT_EQ(action.Param, c.param) << c.name;
  }
  // Only key presses are mapped.
  EXPECT_EQ(KeyAction(standard.Get(), 0, 27, 0).Kind, kActionNone);
  // Esc is mapped when pressed, as the table shows, so getting nothing here is due to the event
  // kind alone.
  EXPECT_EQ(KeyAction(standard.Get(), 0, 27, 2).Kind, kActionNone);
}

TEST(InputMapping, MouseActionNamesAreExact) {
  struct Case {
    const char16_t* text;
    bool known;
    uint8_t kind;
  };
  // The known names come first, then near misses: wrong case, a trailing space, a missing full
  // stop and the empty text.
  const Case cases[] = {
      {u"Exit", true, kActionExit},        {u"Next slide", true, kActionNextSlide},
      {u"Prev. slide", true, kActionPrevSlide}, {u"Help", true, kActionHelp},
      {u"Pause", true, kActionPause},      {u"Go to first", true, kActionGotoSlide},
      {u"exit", false, kActionNone},       {u"Next Slide", false, kActionNone},
      {u"Exit ", false, kActionNone},      {u"Prev slide", false, kActionNone},
      {u"", false, kActionNone},
  };
  for (const Case& c : cases) {
    TSlmActionInfo action;
    // Filled with values no case expects, to show that ParseMouseAction sets both fields even when
    // it does not know the name.
    action.Kind = 99;
    action.Param = 5;
    // A failure message shows the length of the text, as UTF-16 text is not streamed directly.
    EXPECT_EQ(ParseMouseAction(c.text, action), c.known) << std::u16string(c.text).size();
    EXPECT_EQ(action.Kind, c.kind) << std::u16string(c.text).size();
    EXPECT_EQ(action.Param, 0);
  }
}

TEST(InputMapping, ClicksActOnReleaseAndDoubleClicks) {
  TRef<TInputMappingClass> mapping =
      Mapping("opt_leftmouse=Next slide\nopt_rightmouse=Prev. slide\nopt_dblclick=Go to first");
  struct Case {
    const char* name;
    int32_t button;
    uint8_t event;
    uint8_t kind;
  };
  // A press gives nothing, so an action fires once per click, on release. The double-click option
  // answers to the left button only: the right one gives nothing even though its release is
  // mapped.
  const Case cases[] = {
      {"left press", kMouseButtonLeft, kMouseEventDown, kActionNone},
      {"left release", kMouseButtonLeft, kMouseEventUp, kActionNextSlide},
      {"right press", kMouseButtonRight, kMouseEventDown, kActionNone},
      {"right release", kMouseButtonRight, kMouseEventUp, kActionPrevSlide},
      {"left double click", kMouseButtonLeft, kMouseEventDoubleClick, kActionGotoSlide},
      {"right double click", kMouseButtonRight, kMouseEventDoubleClick, kActionNone},
      {"middle release", kMouseButtonMiddle, kMouseEventUp, kActionNone},
      {"move", 0, kMouseEventMove, kActionNone},
  };
  for (const Case& c : cases) {
    // Fresh for each event, so the result of one case cannot pass for that of the next.
    TSlmActionInfo action;
    mapping->MapMouse(0, 10, 10, c.button, c.event, action);
    EXPECT_EQ(action.Kind, c.kind) << c.name;
  }
  // Unknown names (the case matters) and absent keys give nothing.
  TRef<TInputMappingClass> plain = Mapping("opt_leftmouse=exit");
  TSlmActionInfo action;
  plain->MapMouse(0, 1, 1, kMouseButtonLeft, kMouseEventUp, action);
  // The name in the document is "exit", which is not the exact "Exit", so the option counts as not
  // set.
  EXPECT_EQ(action.Kind, kActionNone);
  plain->MapMouse(0, 1, 1, kMouseButtonRight, kMouseEventUp, action);
  EXPECT_EQ(action.Kind, kActionNone);
  // Without an option that asks for it no detector is made, and mouse positions have no effect.
  EXPECT_EQ(plain->MoveDetector, nullptr);
}

TEST(InputMapping, AScreenSaverEndsOnAnyInput) {
  TRef<TInputMappingClass> saver = Mapping("opt_ssaver=1");
  struct KeyCase {
    uint8_t modifiers;
    int32_t key;
    uint8_t kind;
  };
  // Chosen to fail the ordinary rules: 'A' is not mapped, kinds 0 and 2 are not presses, and 300
  // lies beyond the table. All must exit, so a screen saver has to be handled before those rules
  // apply.
  const KeyCase keys[] = {{0, 'A', kKeyEventDown}, {0, 'A', 2}, {ssShift, 300, 0}, {ssCtrl, 27, 2}};
  for (const KeyCase& c : keys) EXPECT_EQ(KeyAction(saver.Get(), c.modifiers, c.key, c.kind).Kind, kActionExit) << c.key;

  // Movement is summed over both axes from the first position seen.
  struct MoveCase {
    const char* name;
    int32_t x, y;
    uint8_t kind;
  };
  // The rows depend on their order. Each distance is taken from the first point (100, 100), not
  // from the previous row: the third row is 2 + 3 = 5 away from it, though 3 + 3 = 6 from the
  // second. A sum of 5 is still tolerated and 6 exits.
  const MoveCase moves[] = {
      {"the first point is only recorded", 100, 100, kActionNone},
      {"5 pixels across", 105, 100, kActionNone},
      {"2 + 3 pixels", 102, 103, kActionNone},
      {"3 + 3 pixels", 103, 103, kActionExit},
  };
  TSlmActionInfo action;
  for (const MoveCase& c : moves) {
    saver->MapMouse(0, c.x, c.y, 0, kMouseEventMove, action);
    EXPECT_EQ(action.Kind, c.kind) << c.name;
  }
  // A held button or modifier ends it without any movement.
  TRef<TInputMappingClass> fresh = Mapping("opt_ssaver=1");
  // A new mapping is used because the other one has already recorded a point and moved. Here the
  // very first event exits, as ssLeft is held.
  fresh->MapMouse(ssLeft, 0, 0, kMouseButtonLeft, kMouseEventDown, action);
  EXPECT_EQ(action.Kind, kActionExit);
  // The position is unchanged, so the modifier alone has to be enough.
  fresh->MapMouse(ssCmd, 0, 0, 0, kMouseEventMove, action);
  EXPECT_EQ(action.Kind, kActionExit);
}

TEST(InputMapping, MovementEndsAShowThatAsksForIt) {
  TRef<TInputMappingClass> mapping = Mapping("opt_exitonmove=1\nopt_leftmouse=Pause");
  ASSERT_NE(mapping->MoveDetector, nullptr);
  TSlmActionInfo action;
  // There is nothing to measure against yet, so the release does what opt_leftmouse says.
  mapping->MapMouse(0, 50, 50, kMouseButtonLeft, kMouseEventUp, action);
  EXPECT_EQ(action.Kind, kActionPause) << "the first point is only recorded";
  // From (50, 50) to (50, 56) is 0 + 6 pixels, over the tolerated 5. The exit takes precedence
  // over the Pause that this same release would otherwise give.
  mapping->MapMouse(ssLeft, 50, 56, kMouseButtonLeft, kMouseEventUp, action);
  EXPECT_EQ(action.Kind, kActionExit) << "6 pixels";
  // Not a screen saver: keys still follow the table.
  EXPECT_EQ(KeyAction(mapping.Get(), 0, 'A').Kind, kActionNone);
  // Only mouse movement is affected by opt_exitonmove: 'A' does not exit as it would in a screen
  // saver, and Right still moves on.
  EXPECT_EQ(KeyAction(mapping.Get(), 0, 39).Kind, kActionNextSlide);
}

TEST(InputMapping, EntriesAddedLastAreTriedFirst) {
  TRef<TInputMappingClass> mapping = Mapping("");
  // Keys is indexed by key code and holds the head of a chain linked through Next. At this point
  // the head is the Ctrl+P entry.
  TKeyMap* ctrlP = mapping->Keys['P'];
  ASSERT_NE(ctrlP, nullptr);
  EXPECT_EQ(KeyAction(mapping.Get(), ssCtrl, 'P').Kind, kActionPause);
  // With both modifier arguments 0 the new entry also matches while Ctrl is held, so it competes
  // with the existing one for the same key press.
  TKeyMap* any = mapping->AddKey(kActionPrint, 'P', 0, 0, kKeyEventDown);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(mapping->Keys['P'], any);
  // The old entry is still linked behind the new one; it is hidden from Ctrl+P only because the
  // search stops at the first match.
  EXPECT_EQ(any->Next, ctrlP);
  EXPECT_EQ(KeyAction(mapping.Get(), ssCtrl, 'P').Kind, kActionPrint);
  // 256 is the first code past the table. AddKey refuses it with null, so callers have to check
  // the result before using it.
  EXPECT_EQ(mapping->AddKey(kActionPrint, 256, 0, 0, kKeyEventDown), nullptr);
}

TEST(InputMapping, WithoutADocumentTheDefaultsHold) {
  // A null document is a valid argument and leaves the options at their defaults: control
  // permitted, no screen saver, the usual keys mapped.
  auto mapping = MakeRef<TInputMappingClass>(nullptr);
  EXPECT_TRUE(mapping->PermitControl);
  EXPECT_FALSE(mapping->ScreenSaver);
  EXPECT_EQ(KeyAction(mapping.Get(), 0, 39).Kind, kActionNextSlide);
  // End is still mapped, but without a document there is no slide count, so its parameter is 0
  // where the other tests get 12.
  EXPECT_EQ(KeyAction(mapping.Get(), 0, 35).Param, 0);
}

}  // namespace
}  // namespace slm
