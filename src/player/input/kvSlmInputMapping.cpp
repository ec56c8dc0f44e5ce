/*
 * Builds two sets of answers from the show's options: for each key a chain of entries, and one
 * action for each of three mouse clicks. The constructor fills both; MapKey returns the first
 * entry whose event kind and modifiers match, and MapMouse copies out an action. In a screen-saver
 * show MapKey answers with one exit entry for every key, and MapMouse tests for the end of the
 * show before it looks at clicks.
 */
#include "player/input/kvSlmInputMapping.h"

#include "engine/overlay/MouseMoveDetection.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowMessages.h"

namespace slm {
namespace {

// Shift, Alt and Ctrl must be as given; the Windows key and mouse buttons do not matter.
constexpr uint8_t kKeyModifierMask = ssShift | ssAlt | ssCtrl;

struct TMouseActionName {
  const char16_t* Text;
  uint8_t Kind;
};

const TMouseActionName kMouseActionNames[] = {
    {u"Exit", kActionExit},      {u"Next slide", kActionNextSlide}, {u"Prev. slide", kActionPrevSlide},
    {u"Help", kActionHelp},      {u"Pause", kActionPause},          {u"Go to first", kActionGotoSlide},
};

}  // namespace

void TKeyMap::Dispose() {
  // Iteratively, so that a long chain cannot exhaust the stack.
  TKeyMap* next = Next;
  Next = nullptr;
  while (next != nullptr) {
    TKeyMap* after = next->Next;
    // Cut off first, so the entry's own Dispose finds no chain and does not recurse.
    next->Next = nullptr;
    next->Free();
    next = after;
  }
  TRefObject::Dispose();
}

bool ParseMouseAction(const std::u16string& text, TSlmActionInfo& action) {
  // The result is cleared before the search, so unknown text leaves no action from an earlier
  // call.
  action = TSlmActionInfo{};
  for (const TMouseActionName& name : kMouseActionNames) {
    if (text == name.Text) {
      action.Kind = name.Kind;
      return true;
    }
  }
  return false;
}

TInputMappingClass::TInputMappingClass(TIniFile* document) {
  auto readString = [document](const char16_t* key) {
    return document != nullptr ? document->ReadString(u"main", key, u"") : std::u16string();
  };
  auto readBool = [document](const char16_t* key, bool def) {
    return document != nullptr ? document->ReadBool(u"main", key, def) : def;
  };
  ParseMouseAction(readString(u"opt_leftmouse"), LeftClick);
  ParseMouseAction(readString(u"opt_rightmouse"), RightClick);
  ParseMouseAction(readString(u"opt_dblclick"), DoubleClick);
  ScreenSaver = readBool(u"opt_ssaver", false);
  if (ScreenSaver) {
    ScreenSaverEntry = New<TKeyMap>();
    ScreenSaverEntry->Kind = kKeyEventDown;
    ScreenSaverEntry->Action.Kind = kActionExit;
  }
  if (ScreenSaver || readBool(u"opt_exitonmove", false)) MoveDetector = New<TMouseMoveDetector>();
  PermitControl = readBool(u"opt_synchpermitcontrol", true);

  using namespace platform;
  // An expected value of 0 asks for no Shift, Alt or Ctrl at all: Space with Shift held finds no
  // entry.
  auto add = [this](uint8_t kind, UINT key, uint8_t expected = 0) {
    return AddKey(kind, static_cast<int32_t>(key), kKeyModifierMask, expected, kKeyEventDown);
  };
  add(kActionExit, VK_ESCAPE);
  if (PermitControl) {
    for (UINT key : {VK_SPACE, VK_PAUSE, VK_MEDIA_PLAY_PAUSE}) add(kActionPause, key);
    // The mask is 2 + 4 + 8 = 14: Ctrl with the Windows key gives 9 & 14 = 8 and matches, Ctrl
    // with Shift gives 10 and does not.
    add(kActionPause, 'P', ssCtrl);
    add(kActionStop, VK_MEDIA_STOP);
    for (UINT key : {VK_LEFT, VK_PRIOR, VK_BROWSER_BACK, VK_MEDIA_PREV_TRACK, VK_UP}) add(kActionPrevSlide, key);
    for (UINT key : {VK_RIGHT, VK_NEXT, VK_BROWSER_FORWARD, VK_MEDIA_NEXT_TRACK, VK_DOWN}) add(kActionNextSlide, key);
    // The jump subtracts 1 and SlideStartTime raises the resulting -1 to 0, the first slide.
    add(kActionGotoSlide, VK_HOME)->Action.Param = 0;
    // The slide count: carrying out the jump turns it into the last index.
    add(kActionGotoSlide, VK_END)->Action.Param =
        document != nullptr ? document->ReadInteger(u"Times", u"opt_slidescount", 0) : 0;
  }
  if (!readBool(u"opt_lockf1", false)) add(kActionHelp, VK_F1);
}

void TInputMappingClass::Dispose() {
  // Freeing a head frees its whole chain; binding by reference is what lets the table slot itself
  // be cleared.
  for (TKeyMap*& head : Keys) FreeAndNil(head);
  FreeAndNil(MoveDetector);
  FreeAndNil(ScreenSaverEntry);
  TRefObject::Dispose();
}

TKeyMap* TInputMappingClass::AddKey(uint8_t actionKind, int32_t key, uint8_t mask, uint8_t expected,
                                    uint8_t eventKind) {
  if (key < 0 || key >= static_cast<int32_t>(Keys.size())) return nullptr;
  TKeyMap* entry = New<TKeyMap>();
  entry->Mask = mask;
  entry->Expected = expected;
  entry->Kind = eventKind;
  entry->Action.Kind = actionKind;
  entry->Next = Keys[static_cast<size_t>(key)];
  Keys[static_cast<size_t>(key)] = entry;
  return entry;
}

TKeyMap* TInputMappingClass::MapKey(uint8_t modifiers, int32_t key, uint8_t eventKind) {
  // A key code outside the table ends the show as well, since this comes before the range check.
  if (ScreenSaver) return ScreenSaverEntry;
  if (key < 0 || key >= static_cast<int32_t>(Keys.size())) return nullptr;
  for (TKeyMap* entry = Keys[static_cast<size_t>(key)]; entry != nullptr; entry = entry->Next)
    if (entry->Kind == eventKind && (modifiers & entry->Mask) == entry->Expected) return entry;
  return nullptr;
}

void TInputMappingClass::MapMouse(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t eventKind,
                                  TSlmActionInfo& action) {
  action = TSlmActionInfo{};
  // Button bits count as modifiers, so a press ends a screen-saver show, and so does a held Shift;
  // the detector is not asked in that case.
  if ((ScreenSaver && modifiers != 0) || (MoveDetector != nullptr && MoveDetector->Move(x, y))) {
    action.Kind = kActionExit;
    return;
  }
  // Single clicks act on release, so a press alone gives no action.
  if (eventKind == kMouseEventUp && button == kMouseButtonLeft) action = LeftClick;
  else if (eventKind == kMouseEventUp && button == kMouseButtonRight) action = RightClick;
  else if (eventKind == kMouseEventDoubleClick && button == kMouseButtonLeft) action = DoubleClick;
}

}  // namespace slm
