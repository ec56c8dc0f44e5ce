/*
 * Feeds hand-made window messages to the input translators and checks the calls their handlers
 * get. Key, mouse and wheel messages each have their own translator, which returns true for a
 * message it takes, even if the handler isn't called, and false for one of another kind. Two
 * pieces of state last between messages: the TKeyState passed in by the caller, which links a key
 * down to its character, and the process-wide wheel accumulator, which tests reset to zero before
 * use.
 */
#include "foundation/app/kxInputUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {
namespace {

namespace p = platform;

// Puts the given keys down for the test and up again afterwards.
struct TKeysDown {
  // Key state is global to the window layer, so the destructor must lift the same keys, or later
  // shift state checks would see them down.
  explicit TKeysDown(std::vector<UINT> keys) : Keys(std::move(keys)) {
    for (UINT k : Keys) p::SetKeyStateDown(k, true);
  }
  ~TKeysDown() {
    for (UINT k : Keys) p::SetKeyStateDown(k, false);
  }
  std::vector<UINT> Keys;
};

TMessage Msg(UINT msg, WPARAM w, LPARAM l) {
  TMessage m;
  m.Msg = msg;
  m.WParam = w;
  m.LParam = l;
  return m;
}

struct TKeyCall {
  TShiftState Shift;
  uint16_t Key;
  int32_t Kind;
  bool operator==(const TKeyCall&) const = default;
};

TEST(InputShiftStates, FromMouseFlagsAndKeyMessages) {
  // Mouse messages carry Shift, Ctrl and the buttons in their flags. Alt and Cmd have no flag
  // there and are taken from the keyboard state, as the next block shows.
  EXPECT_EQ(MouseShiftState(p::MK_SHIFT | p::MK_CONTROL | p::MK_LBUTTON | p::MK_RBUTTON | p::MK_MBUTTON),
            ssShift | ssCtrl | ssLeft | ssRight | ssMiddle);
  EXPECT_EQ(MouseShiftState(0), 0);
  {
    TKeysDown keys({p::VK_LMENU, p::VK_RWIN});
    EXPECT_EQ(MouseShiftState(0), ssAlt | ssCmd);
  }
  {
    TKeysDown keys({p::VK_LSHIFT, p::VK_RCONTROL});
    EXPECT_EQ(KeyShiftState(0), ssShift | ssCtrl);
    // For key messages it is the other way round: Shift and Ctrl come from the keyboard state, and
    // Alt from bit 29 of the message's LPARAM.
    EXPECT_EQ(KeyShiftState(static_cast<LPARAM>(1) << 29), ssShift | ssCtrl | ssAlt);
  }
  EXPECT_EQ(KeyShiftState(0), 0);
}

TEST(InputKeys, AConsumedKeyDownSwallowsItsCharacter) {
  std::vector<TKeyCall> calls;
  bool consume = true;
  TKeyHandler handler = [&](TShiftState s, uint16_t& key, int32_t kind) {
    calls.push_back({s, key, kind});
    // Zeroing the key is how a handler says it has consumed it; key is passed by reference for
    // that.
    if (consume && kind == kKeyDown) key = 0;
  };
  TKeyState state;
  TMessage down = Msg(p::WM_KEYDOWN, 'A', 0x001E0001);
  TMessage ch = Msg(p::WM_CHAR, 'a', 0x001E0001);
  EXPECT_TRUE(TranslateKeyMessage(nullptr, down, state, true, handler));
  EXPECT_EQ(state.LastKind, kKeyDown);
  EXPECT_EQ(state.KeyAlive, 0);
  // The character is swallowed but still reported as handled, so calls holds just the key down.
  EXPECT_TRUE(TranslateKeyMessage(nullptr, ch, state, true, handler));
  EXPECT_EQ(calls, (std::vector<TKeyCall>{{0, 'A', kKeyDown}}));
  consume = false;
  EXPECT_TRUE(TranslateKeyMessage(nullptr, down, state, true, handler));
  EXPECT_TRUE(TranslateKeyMessage(nullptr, ch, state, true, handler));
  // One call from the first round, then a key down and a character from the second.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], (TKeyCall{0, 'a', kKeyChar}));
  EXPECT_EQ(state.LastKind, kKeyChar);
  // Bit 29 is set in this value, which yields ssAlt below. The cast through int32_t keeps the sign
  // when LPARAM is wider than 32 bits.
  TMessage up = Msg(p::WM_SYSKEYUP, 'A', static_cast<LPARAM>(static_cast<int32_t>(0xE01E0001u)));
  EXPECT_TRUE(TranslateKeyMessage(nullptr, up, state, true, handler));
  EXPECT_EQ(calls.back(), (TKeyCall{ssAlt, 'A', kKeyUp}));
  TMessage other = Msg(p::WM_MOUSEMOVE, 0, 0);
  EXPECT_FALSE(TranslateKeyMessage(nullptr, other, state, true, handler));
}

TEST(InputKeys, CharactersOfAltReleasePackedAndAnsiForms) {
  std::vector<TKeyCall> calls;
  TKeyHandler handler = [&](TShiftState s, uint16_t& key, int32_t kind) { calls.push_back({s, key, kind}); };
  TKeyState state;
  // Made by releasing Alt after a keypad code: ignored.
  TMessage altRelease = Msg(p::WM_CHAR, 0xE9, static_cast<LPARAM>(static_cast<int32_t>(0xC0380001u)));
  EXPECT_TRUE(TranslateKeyMessage(nullptr, altRelease, state, true, handler));
  EXPECT_TRUE(calls.empty());
  // A packed character passes even after a consumed key down.
  state.LastKind = kKeyDown;
  state.KeyAlive = 0;
  // The low half is 0xFF and marks the packed form; the character sits in the high half, here
  // 0x20AC. It gets through although KeyAlive is 0.
  TMessage packed = Msg(p::WM_CHAR, (0x20ACu << 16) | 0xFF, 0);
  EXPECT_TRUE(TranslateKeyMessage(nullptr, packed, state, true, handler));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Key, 0x20AC);
  // An ANSI window's byte goes through the keyboard code page (1252: 0x80 is the euro sign).
  ASSERT_EQ(AnsiCodePage(), 1252);
  TMessage ansi = Msg(p::WM_SYSCHAR, 0x80, 0);
  // The false argument says the window isn't Unicode, which sends the byte through the code page.
  EXPECT_TRUE(TranslateKeyMessage(nullptr, ansi, state, false, handler));
  EXPECT_EQ(calls.back().Key, 0x20AC);
  EXPECT_EQ(CharToWide(0x41), u'A');
  // A value that doesn't fit in one byte is already a wide character and stays unchanged.
  EXPECT_EQ(CharToWide(0x3A9), 0x3A9);
}

TEST(InputMouse, ButtonsActionsAndDoubleClicks) {
  struct TCall {
    TShiftState Shift;
    int16_t X, Y;
    int32_t Button, Action;
    bool operator==(const TCall&) const = default;
  };
  std::vector<TCall> calls;
  TMouseHandler handler = [&](TShiftState s, int16_t x, int16_t y, int32_t b, int32_t a) {
    calls.push_back({s, x, y, b, a});
  };
  struct Case {
    UINT Msg;
    int32_t Button, Action;
  };
  // Buttons are numbered 1 left, 4 right and 5 middle, with 0 for a plain move. Actions are 0
  // move, 1 down, 2 up and 3 double click.
  const Case cases[] = {{p::WM_MOUSEMOVE, 0, 0},   {p::WM_LBUTTONDOWN, 1, 1}, {p::WM_LBUTTONUP, 1, 2},
                        {p::WM_RBUTTONDOWN, 4, 1}, {p::WM_RBUTTONUP, 4, 2},   {p::WM_MBUTTONDOWN, 5, 1},
                        {p::WM_MBUTTONUP, 5, 2}};
  for (const auto& c : cases) {
    calls.clear();
    // The -5 checks that coordinates are read back as signed 16-bit values; read unsigned, it
    // would arrive as 65531.
    TMessage m = Msg(c.Msg, p::MK_SHIFT, p::MakeLParam(-5, 300));
    EXPECT_TRUE(TranslateMouseMessage(nullptr, m, handler));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (TCall{ssShift, -5, 300, c.Button, c.Action}));
  }
  // A double click message stands in for the second button down, so the handler gets a down first
  // and then the double click.
  for (UINT dbl : {p::WM_LBUTTONDBLCLK, p::WM_RBUTTONDBLCLK, p::WM_MBUTTONDBLCLK}) {
    calls.clear();
    TMessage m = Msg(dbl, 0, p::MakeLParam(1, 2));
    EXPECT_TRUE(TranslateMouseMessage(nullptr, m, handler));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Action, 1);
    EXPECT_EQ(calls[1].Action, 3);
  }
  TMessage wheel = Msg(p::WM_MOUSEWHEEL, 0, 0);
  // Wheel messages are left to TranslateWheelMessage.
  EXPECT_FALSE(TranslateMouseMessage(nullptr, wheel, handler));
}

TEST(InputWheel, NotchesAccumulateAcrossMessagesAndKeepTheirSign) {
  std::vector<int32_t> steps;
  TWheelHandler handler = [&](TShiftState, int32_t, int32_t, int32_t s) { steps.push_back(s); };
  WheelAccumulator() = 0;
  auto wheel = [](int16_t delta, UINT msg = p::WM_MOUSEWHEEL) {
    // The delta travels in the high word, so a negative one is packed as its 16-bit pattern and
    // must be read back signed.
    return Msg(msg, p::MakeWParam(0, static_cast<uint16_t>(delta)), p::MakeLParam(10, 20));
  };
  for (int i = 0; i < 3; ++i) {
    TMessage m = wheel(40);
    EXPECT_TRUE(TranslateWheelMessage(nullptr, m, handler));
  }
  // A notch is 120. The sums 40 and 80 call nothing; the third message reaches 120, gives one step
  // and leaves 0.
  EXPECT_EQ(steps, (std::vector<int32_t>{1}));
  TMessage big = wheel(-360);
  TranslateWheelMessage(nullptr, big, handler);
  EXPECT_EQ(steps, (std::vector<int32_t>{1, -3}));
  TMessage part = wheel(-150, WheelRollMessage());
  EXPECT_TRUE(TranslateWheelMessage(nullptr, part, handler));
  EXPECT_EQ(steps.back(), -1);
  // From 0, -150 gives one step of -120 and keeps -30. Rounding goes toward zero; rounding down
  // would give -2 steps and a rest of 90.
  EXPECT_EQ(WheelAccumulator(), -30);
  EXPECT_GE(WheelRollMessage(), p::kFirstRegisteredMessage);
  WheelAccumulator() = 0;
  TMessage notWheel = Msg(p::WM_MOUSEMOVE, 0, 0);
  EXPECT_FALSE(TranslateWheelMessage(nullptr, notWheel, handler));
}

TEST(InputWheel, PositionsBecomeClientCoordinatesOfTheWindow) {
  p::WNDCLASS wc;
  wc.ClassName = u"WheelTarget";
  wc.WndProc = p::MakeWndProc(&p::DefWindowProc);
  p::WNDCLASS existing;
  // A class can be registered once per process, so a repeated run of this test reuses it.
  if (!p::GetClassInfo(wc.ClassName, existing)) p::RegisterClass(wc);
  HWND w = p::CreateWindowEx(0, u"WheelTarget", u"", 0, 100, 200, 50, 50, nullptr, 0, nullptr);
  std::vector<std::pair<int32_t, int32_t>> at;
  // A rest from elsewhere would change the result: -30 plus the 120 below is 90, less than a
  // notch, and the handler wouldn't run.
  WheelAccumulator() = 0;
  TMessage m = Msg(p::WM_MOUSEWHEEL, p::MakeWParam(p::MK_CONTROL, 120), p::MakeLParam(110, 230));
  TShiftState shift = 0;
  TranslateWheelMessage(w, m, [&](TShiftState s, int32_t x, int32_t y, int32_t) {
    at.emplace_back(x, y);
    shift = s;
  });
  ASSERT_EQ(at.size(), 1u);
  // The message holds screen coordinates; the window's origin at 100, 200 is subtracted, so 110,
  // 230 becomes 10, 30.
  EXPECT_EQ(at[0], std::make_pair(10, 30));
  EXPECT_EQ(shift, ssCtrl);
  p::DestroyWindow(w);
}

}  // namespace
}  // namespace slm
