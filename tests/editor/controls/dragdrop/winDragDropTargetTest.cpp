// The drop target over the platform's drag calls: the effect from the modifier keys, the owner's
// three events with their points and state, the drag image's helper, and the names read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/dragdrop/winDragDropTarget.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvStrings.h"
#include "platform/window/WindowLayer.h"

namespace slm {
namespace {

namespace p = platform;

// A drag's offer as the platform hands it over.
class TFakeData : public p::IDropData {
 public:
  // Two independent flags, so a test can offer files, text, both or neither. The names and the
  // content below count only while their flag is set.
  bool Files = false, Text = false;
  std::vector<std::u16string> Names;
  std::u16string Content;
  // Anything but Files gets the Text flag, even a format this fake knows nothing of.
  bool Offers(p::TDropFormat f) const override { return f == p::TDropFormat::Files ? Files : Text; }
  bool GetFiles(std::vector<std::u16string>& names) const override {
    // Files offered with no names still fails here, although Offers says true.
    if (!Files || Names.empty()) return false;
    // Appended, not assigned: names already in the caller's list stay in front.
    names.insert(names.end(), Names.begin(), Names.end());
    return true;
  }
  bool GetText(std::u16string& text) const override {
    // On a refusal the caller's text is left as it was.
    if (!Text) return false;
    text = Content;
    return true;
  }
};

// Records what the drag image is told.
class TRecordingHelper : public IDragImageHelper {
 public:
  // The vector is borrowed and must outlive the helper. The fixture passes its own member.
  explicit TRecordingHelper(std::vector<std::string>* calls) : mCalls(calls) {}
  // Only the name of the call is kept, so the tests compare the order of calls and not points or
  // effects.
  void DragEnter(HWND, p::IDropData*, TPoint, uint32_t) override { mCalls->push_back("enter"); }
  void DragOver(TPoint, uint32_t) override { mCalls->push_back("over"); }
  void DragLeave() override { mCalls->push_back("leave"); }

 private:
  std::vector<std::string>* mCalls;
};

TEST(DragDropEffects, TheDefaultEffectFollowsTheModifierKeysAndWhatIsAllowed) {
  struct Case {
    const char* Name;
    TDropEffects Allowed;
    TShiftState Modifiers;
    int32_t Effect;
  };
  const TDropEffects all = kDropCopy | kDropMove | kDropLink;
  // With no deciding key the order of preference is move, copy, link: copy and move give move,
  // copy alone gives copy. A key's effect counts only if it is allowed, so Ctrl over move and link
  // falls back to move. Key combinations match exactly: Ctrl with Alt is neither copy nor link,
  // even with all three allowed. An empty set still yields link, so callers must treat "nothing
  // allowed" themselves.
  const Case cases[] = {
      {"no keys over copy and move", kDropCopy | kDropMove, 0, kEffectMove},
      {"Ctrl over copy and move", kDropCopy | kDropMove, ssCtrl, kEffectCopy},
      {"Shift alone", kDropCopy | kDropMove, ssShift, kEffectMove},
      {"Alt with link allowed", all, ssAlt, kEffectLink},
      {"Alt without link", kDropCopy | kDropMove, ssAlt, kEffectMove},
      {"Ctrl and Shift with link allowed", all, ssCtrl | ssShift, kEffectLink},
      {"Ctrl and Shift without link", kDropCopy | kDropMove, ssCtrl | ssShift, kEffectMove},
      {"Ctrl and Alt", all, ssCtrl | ssAlt, kEffectMove},
      {"Ctrl without copy", kDropMove | kDropLink, ssCtrl, kEffectMove},
      {"copy only", kDropCopy, 0, kEffectCopy},
      {"link only", kDropLink, ssCtrl, kEffectLink},
      {"nothing allowed", 0, 0, kEffectLink},
      {"buttons do not count", kDropCopy | kDropMove, ssCtrl | ssLeft | ssRight, kEffectCopy},
      {"the Windows key counts", kDropCopy | kDropMove, ssCtrl | ssCmd, kEffectMove},
  };
  // The row's name goes into the message, and EXPECT lets the remaining rows run after a failure.
  for (const Case& c : cases) EXPECT_EQ(DefaultEffect(c.Allowed, c.Modifiers), c.Effect) << c.Name;
}

TEST(DragDropEffects, TheDragKeyStateBecomesTheModifierByte) {
  EXPECT_EQ(ShiftStateOfDragKeys(p::MK_SHIFT | p::MK_CONTROL | p::MK_ALT), ssShift | ssCtrl | ssAlt);
  // The buttons travel in the same state as the keys, which is why DefaultEffect has to ignore
  // them.
  EXPECT_EQ(ShiftStateOfDragKeys(p::MK_LBUTTON | p::MK_RBUTTON | p::MK_MBUTTON), ssLeft | ssRight | ssMiddle);
  EXPECT_EQ(ShiftStateOfDragKeys(0), 0);
}

TEST(DragDropText, DroppedTextSplitsIntoLinesAtEveryKindOfBreak) {
  struct Case {
    std::u16string Text;
    std::vector<std::u16string> Lines;
  };
  // CR LF and LF CR each count as one break, while a doubled CR or LF counts as two and leaves an
  // empty line between. A break at the end closes its line without opening another, so "a\r\n" is
  // one line and "a\r\n\r\n" is "a" and an empty one. A NUL ends the text; that row passes the
  // length 3 because a plain literal would already stop at the NUL.
  const Case cases[] = {
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"b"}},
      {u"a\r\rb", {u"a", u"", u"b"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {std::u16string(u"a\0b", 3), {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"\n", {u""}},
      {u"", {}},
      {u"one line", {u"one line"}},
  };
  int row = 0;
  for (const Case& c : cases) {
    // A new list for each row, since AddTextLines adds to the list it is given.
    auto lines = MakeRef<TStringList>();
    AddTextLines(c.Text, *lines);
    EXPECT_EQ(StringsOf(lines.Get()), c.Lines) << "row " << row;
    ++row;
  }
}

// A target on a plain window at (100, 50); the drag image's helper records its calls.
class DragDropTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    p::WNDCLASS wc;
    wc.ClassName = u"DropTargetWindow";
    wc.WndProc =
        p::MakeWndProc([](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) { return p::DefWindowProc(w, m, wp, lp); });
    p::RegisterClass(wc);
    // A popup has no border or caption, so client points are screen points less (100, 50).
    window = p::CreateWindowEx(0, u"DropTargetWindow", u"", p::WS_POPUP, 100, 50, 300, 200, nullptr, 0, nullptr);
    // A failure here skips the test's body but not TearDown, which therefore copes with a null
    // target and window.
    ASSERT_NE(window, nullptr);
    // Set before the target is made: a target built while the hook is null has no drag image.
    DragImageHelperHook = [this] { return std::make_unique<TRecordingHelper>(&image); };
    target = MakeRef<TDragDropTarget>(window);
    files.Files = true;
    files.Names = {u"/a/1.png", u"/a/2.png"};
  }
  void TearDown() override {
    // The registration holds a reference of its own. Without this call, clearing our pointer would
    // leave the target alive.
    if (target) target->Unregister();
    target = nullptr;
    // The hook is global and captures this fixture, so it must not outlast it.
    DragImageHelperHook = nullptr;
    if (p::IsWindow(window)) p::DestroyWindow(window);
    p::UnregisterClass(u"DropTargetWindow");
  }
  // The names the target reads (false: it read none).
  bool Names(std::vector<std::u16string>& names) {
    // A new list each time, so a failed read empties the caller's names instead of leaving those
    // of an earlier read.
    auto list = MakeRef<TStringList>();
    const bool ok = target->GetFileNames(*list);
    names = StringsOf(list.Get());
    return ok;
  }

  HWND window = nullptr;
  TRef<TDragDropTarget> target;
  std::vector<std::string> image;
  TFakeData files;
  const uint32_t copyMove = p::DROPEFFECT_COPY | p::DROPEFFECT_MOVE;
};

TEST_F(DragDropTarget, TheHandlerSeesEachCallsPointsKeysStateAndProposalAndItsAnswerIsTheEffect) {
  struct Seen {
    TPoint Screen, Client;
    int32_t Proposed;
    TShiftState Modifiers;
    TDropEffects Allowed;
    // Taken during the call, because the target's state moves on with the next event.
    uint8_t State;
  };
  std::vector<Seen> seen;
  int32_t answer = -1;  // -1: refuse, else the effect to set
  const auto handler = [&](TDragDropTarget* sender, TPoint screen, int32_t& effect, TShiftState modifiers,
                           TDropEffects allowed, TPoint client) {
    EXPECT_EQ(sender, target.Get());
    seen.push_back({screen, client, effect, modifiers, allowed, sender->State()});
    // Refusing leaves the proposal untouched; the target must answer "none" by the return value
    // alone.
    if (answer < 0) return false;
    effect = answer;
    return true;
  };
  // OnDragOver serves both DragEnter and DragOver; the state tells the handler which one it is in.
  target->OnDragOver = handler;
  target->OnDrop = handler;
  int leaves = 0;
  target->OnDragLeave = [&](TDragDropTarget* sender) {
    ++leaves;
    EXPECT_EQ(sender->State(), kDragLeft);
  };

  // Ctrl proposes copy, so an answer of link shows that the handler's choice replaces the
  // proposal.
  answer = kEffectLink;
  EXPECT_EQ(target->DragEnter(&files, p::MK_CONTROL, TPoint{110, 70}, 0xFF), p::DROPEFFECT_LINK)
      << "the allowed set is cut to the three effects";
  answer = -1;
  EXPECT_EQ(target->DragOver(p::MK_SHIFT | p::MK_LBUTTON, TPoint{150, 90}, copyMove), p::DROPEFFECT_NONE);
  answer = kEffectCopy;
  EXPECT_EQ(target->Drop(&files, 0, TPoint{160, 95}, copyMove), p::DROPEFFECT_COPY);
  // Fatal, as the checks below index the three entries.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].State, kDragEntering);
  // Screen (110, 70) less the window's origin (100, 50) gives (10, 20).
  EXPECT_EQ(seen[0].Client.X, 10);
  EXPECT_EQ(seen[0].Client.Y, 20);
  EXPECT_EQ(seen[0].Proposed, kEffectCopy) << "Ctrl proposes copy";
  EXPECT_EQ(seen[0].Allowed, kDropCopy | kDropMove | kDropLink);
  EXPECT_EQ(seen[0].Modifiers, ssCtrl);
  EXPECT_EQ(seen[1].State, kDragMoving);
  EXPECT_EQ(seen[1].Screen.X, 150);
  EXPECT_EQ(seen[1].Proposed, kEffectMove) << "Shift proposes move";
  EXPECT_EQ(seen[1].Modifiers, ssShift | ssLeft);
  EXPECT_EQ(seen[2].State, kDragDropping);
  EXPECT_EQ(seen[2].Client.X, 60);
  EXPECT_EQ(seen[2].Client.Y, 45);
  EXPECT_EQ(leaves, 0) << "a drop is no leave";
  EXPECT_FALSE(target->HasFormat(kDropFormatFiles)) << "the data is let go after the drop";

  // A second drag on the same target, this time ended by leaving: the leave event fires once and
  // the data is let go just as after a drop.
  target->DragEnter(&files, 0, TPoint{110, 70}, copyMove);
  target->DragLeave();
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(target->State(), kDragLeft);
  EXPECT_FALSE(target->HasFormat(kDropFormatFiles));
}

TEST_F(DragDropTarget, WithoutAHandlerTheAcceptedEffectsDecide) {
  struct Case {
    const char* Name;
    TDropEffects Accepted;
    uint32_t Keys, Allowed, Effect;
  };
  // The effect is chosen from what is both accepted and allowed. With copy accepted and copy and
  // move allowed, only copy remains and is the answer, though without keys the allowed set alone
  // would give move. If nothing remains the answer is none, not the link that DefaultEffect gives
  // for an empty set.
  const Case cases[] = {
      {"nothing accepted", 0, 0, copyMove, p::DROPEFFECT_NONE},
      {"copy accepted", kDropCopy, 0, copyMove, p::DROPEFFECT_COPY},
      {"copy and move accepted", kDropCopy | kDropMove, 0, copyMove, p::DROPEFFECT_MOVE},
      {"copy and move accepted, Ctrl", kDropCopy | kDropMove, p::MK_CONTROL, copyMove, p::DROPEFFECT_COPY},
      {"link accepted, not allowed", kDropLink, 0, copyMove, p::DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    target->SetAcceptedEffects(c.Accepted);
    EXPECT_EQ(target->DragEnter(&files, c.Keys, TPoint{110, 70}, c.Allowed), c.Effect) << c.Name;
    EXPECT_EQ(target->DragOver(c.Keys, TPoint{111, 70}, c.Allowed), c.Effect) << c.Name;
    // The accepted effects steer only the feedback while dragging. The drop also ends the drag, so
    // the next row starts afresh.
    EXPECT_EQ(target->Drop(&files, c.Keys, TPoint{111, 70}, c.Allowed), p::DROPEFFECT_NONE)
        << c.Name << ": without a drop handler nothing is taken";
  }
}

TEST_F(DragDropTarget, TheDroppedNamesArriveWholeAndInOrderAndTextLinesWinOverNames) {
  std::vector<std::u16string> names;
  EXPECT_FALSE(Names(names)) << "no drag";
  // Longer than any fixed buffer of names would hold.
  const std::u16string longName = u"/photos/" + std::u16string(300, u'x') + u".jpg";
  // The long name has 8 + 300 + 4 = 312 characters and stands in the middle, so cutting it short
  // or losing the name after it would both show.
  files.Names = {u"/a/1.png", longName, u"/a/3.png"};
  // The names are read inside the handler because the target lets go of the data once the drop
  // returns.
  target->OnDrop = [&](TDragDropTarget* sender, TPoint, int32_t&, TShiftState, TDropEffects, TPoint) {
    EXPECT_TRUE(sender->HasFormat(kDropFormatFiles));
    EXPECT_FALSE(sender->HasFormat(kDropFormatText));
    EXPECT_TRUE(Names(names));
    return true;
  };
  // No DragEnter comes first: the drop brings its own data.
  target->Drop(&files, 0, TPoint{110, 70}, copyMove);
  EXPECT_EQ(names, files.Names);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1].size(), longName.size());

  TFakeData both = files;
  both.Text = true;
  both.Content = u"a\r\n\r\nb";
  // Names can be read while the drag hovers, not only in a drop.
  target->DragEnter(&both, 0, TPoint{110, 70}, copyMove);
  EXPECT_TRUE(Names(names));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"", u"b"}));
  target->DragLeave();

  TFakeData none;
  target->DragEnter(&none, 0, TPoint{110, 70}, copyMove);
  EXPECT_FALSE(Names(names));
  // The names still held the three text lines from the drag before, so this also shows that
  // nothing old is handed back.
  EXPECT_TRUE(names.empty());
  target->DragLeave();
}

TEST_F(DragDropTarget, FormatsAreAskedOfTheDragInProgress) {
  TFakeData text;
  text.Text = true;
  EXPECT_FALSE(target->HasFormat(kDropFormatText)) << "no drag";
  target->DragEnter(&text, 0, TPoint{110, 70}, copyMove);
  EXPECT_TRUE(target->HasFormat(kDropFormatText));
  EXPECT_FALSE(target->HasFormat(kDropFormatFiles));
  // The fake would answer true for any format but Files here, so this false comes from the target
  // itself.
  EXPECT_FALSE(target->HasFormat(kDropFormatBitmap));
  EXPECT_FALSE(target->HasFormat(kDropFormatNone));
  // An unknown format number throws instead of passing for a format that is not offered.
  EXPECT_THROW(target->HasFormat(4), EAbort);
  target->DragLeave();
}

TEST_F(DragDropTarget, TheDragImageFollowsTheDragAndItsSwitch) {
  EXPECT_TRUE(target->ShowDragImage());
  target->DragEnter(&files, 0, TPoint{110, 70}, copyMove);
  target->DragOver(0, TPoint{111, 70}, copyMove);
  EXPECT_EQ(image, (std::vector<std::string>{"enter", "over"}));
  // Off during the drag: the image goes at once; on again: it comes back with the next move.
  target->SetShowDragImage(false);
  EXPECT_EQ(image.back(), "leave");
  target->DragOver(0, TPoint{112, 70}, copyMove);
  EXPECT_EQ(image.size(), 3u) << "no image while it is off";
  target->SetShowDragImage(true);
  target->DragOver(0, TPoint{113, 70}, copyMove);
  // The helper is told "enter" again and not "over", since its last call was "leave".
  EXPECT_EQ(image.back(), "enter");
  target->Drop(&files, 0, TPoint{113, 70}, copyMove);
  EXPECT_EQ(image.back(), "leave") << "the drop takes the image away";
  image.clear();
  target->DragEnter(&files, 0, TPoint{110, 70}, copyMove);
  target->DragLeave();
  EXPECT_EQ(image, (std::vector<std::string>{"enter", "leave"}));

  // Without a helper there is no image to show.
  DragImageHelperHook = nullptr;
  // No window, so nothing is registered and no Unregister is needed.
  auto plain = MakeRef<TDragDropTarget>(nullptr);
  plain->SetShowDragImage(true);
  EXPECT_FALSE(plain->ShowDragImage());
}

TEST_F(DragDropTarget, TheRegistrationHoldsTheTargetUntilItIsUnregistered) {
  EXPECT_EQ(target->Window(), window);
  EXPECT_EQ(target->RefCount(), 2) << "ours and the registration's";
  // The second target is still created, without an exception; its null window is the only sign
  // that registering failed.
  auto other = MakeRef<TDragDropTarget>(window);
  EXPECT_EQ(other->Window(), nullptr) << "a window takes one target";
  // Unregister answers the window it gave up, or null if there was none, so TearDown can call it
  // once more.
  EXPECT_EQ(target->Unregister(), window);
  EXPECT_EQ(target->Window(), nullptr);
  EXPECT_EQ(target->RefCount(), 1);
  other->SetWindow(window);
  EXPECT_EQ(other->Window(), window) << "the window is free again";
  // Needed before the test ends, or the registration would keep this target alive and the window
  // taken.
  EXPECT_EQ(other->Unregister(), window);
  EXPECT_EQ(target->Unregister(), nullptr);
}

}  // namespace
}  // namespace slm
