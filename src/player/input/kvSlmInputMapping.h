// The player's keyboard and mouse input turned into show actions, as the show's options allow:
// built from the show's document when it opens, asked for every key and mouse event. A
// screen-saver show ends on any key, any click and any real mouse movement.
//
// Modifier bits are the form layer's (1 Windows key, 2 Shift, 4 Alt, 8 Ctrl, 16/32/64 the left,
// right and middle button); mouse buttons 1 left, 4 right, 5 middle; mouse events 0 move, 1 down,
// 2 up, 3 double click; key events 1 down. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TIniFile;
class TMouseMoveDetector;

constexpr uint8_t kKeyEventDown = 1;
constexpr uint8_t kMouseEventMove = 0;
constexpr uint8_t kMouseEventDown = 1;
constexpr uint8_t kMouseEventUp = 2;
constexpr uint8_t kMouseEventDoubleClick = 3;
constexpr int32_t kMouseButtonLeft = 1;
constexpr int32_t kMouseButtonRight = 4;
constexpr int32_t kMouseButtonMiddle = 5;

// One entry of a key's chain: it matches when the event's kind equals Kind and its modifiers AND
// Mask equal Expected. Freeing an entry frees the rest of its chain.
class TKeyMap : public TRefObject {
 public:
  void Dispose() override;

  TKeyMap* Next = nullptr;  // owned
  uint8_t Mask = 0;
  uint8_t Expected = 0;
  uint8_t Kind = 0;
  TSlmActionInfo Action;

 protected:
  ~TKeyMap() override = default;
};

// The names of mouse actions ("Exit", "Next slide", "Prev. slide", "Help", "Pause", "Go to first",
// compared exactly); false with no action for any other text.
bool ParseMouseAction(const std::u16string& text, TSlmActionInfo& action);

class TInputMappingClass : public TRefObject {
 public:
  // Reads the options of section "main" and fills the tables; a nil document gives the defaults.
  explicit TInputMappingClass(TIniFile* document);
  void Dispose() override;

  // A new entry at the head of the key's chain (so it is tried first); its action's parameter
  // and text may be set afterwards. Nil for key codes of 256 and above.
  TKeyMap* AddKey(uint8_t actionKind, int32_t key, uint8_t mask, uint8_t expected, uint8_t eventKind);
  // The entry for a key event, or nil.
  TKeyMap* MapKey(uint8_t modifiers, int32_t key, uint8_t eventKind);
  // The action of a mouse event; kind 0 for none.
  void MapMouse(uint8_t modifiers, int32_t x, int32_t y, int32_t button, uint8_t eventKind, TSlmActionInfo& action);

  std::array<TKeyMap*, 256> Keys{};
  TSlmActionInfo LeftClick;
  TSlmActionInfo RightClick;
  TSlmActionInfo DoubleClick;
  TMouseMoveDetector* MoveDetector = nullptr;  // owned; nil unless movement ends the show
  bool PermitControl = true;
  bool ScreenSaver = false;
  TKeyMap* ScreenSaverEntry = nullptr;  // owned

 protected:
  ~TInputMappingClass() override = default;
};

}  // namespace slm
