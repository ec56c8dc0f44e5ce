// Drops from another program onto real X11 windows: a GTK drag source driven by xdotool drags over
// a window of ours with a registered child. The registered window under the pointer hears the drag
// (its enter, moves, leave and drop at the pointer), the source hears the effect it answered, and a
// type nobody reads is never offered.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlDrops.h"
#include "platform/window/WindowLayer.h"
#include "support/GtkDragSourceSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm::platform {
namespace {

// Answers move while Shift is held and move is allowed, else copy; records every call.
class TRecordingTarget : public IDropTarget {
 public:
  // The calls in order of arrival: "enter", "over", "leave", "drop" or "failed drop".
  std::vector<std::string> Calls;
  // The position of the last enter, over or drop. A leave does not touch it, and DragTo compares
  // it to learn that the target has answered at a point.
  TPoint Point{};
  uint32_t Keys = 0, Allowed = 0;
  bool OffersFiles = false, OffersText = false;
  std::vector<std::u16string> Names;
  std::u16string Text;
  // Makes Drop throw before it reads any data, so Names and Text stay as they were.
  bool FailDrop = false;

  // The offers are read only here, so both flags describe the latest enter and not later moves.
  uint32_t DragEnter(IDropData* data, uint32_t keys, TPoint at, uint32_t allowed) override {
    OffersFiles = data->Offers(TDropFormat::Files);
    OffersText = data->Offers(TDropFormat::Text);
    return Seen("enter", keys, at, allowed);
  }
  uint32_t DragOver(uint32_t keys, TPoint at, uint32_t allowed) override { return Seen("over", keys, at, allowed); }
  void DragLeave() override { Calls.push_back("leave"); }
  uint32_t Drop(IDropData* data, uint32_t keys, TPoint at, uint32_t allowed) override {
    // The failure is recorded under a name of its own, so Saw("drop") stays false for a drop that
    // threw.
    if (FailDrop) {
      Calls.push_back("failed drop");
      throw std::runtime_error("the window could not take the drop");
    }
    // Both kinds are asked for whatever was offered; a test looks at the one its drag carries.
    data->GetFiles(Names);
    data->GetText(Text);
    return Seen("drop", keys, at, allowed);
  }
  bool Saw(const std::string& call) const { return std::find(Calls.begin(), Calls.end(), call) != Calls.end(); }
  // The calls without repeated moves.
  std::string Story() const {
    // Every kept call is added with a space before it, and an "over" is skipped when the text
    // already ends in " over". Thus enter, over, over, leave becomes "enter over leave". The size
    // check comes first because size() - 5 would wrap around on a shorter text.
    std::string story;
    for (const std::string& c : Calls)
      if (!(c == "over" && story.size() >= 5 && story.compare(story.size() - 5, 5, " over") == 0)) story += " " + c;
    // Drops the leading space. The empty text is returned as it is, since substr(1) on it would
    // throw.
    return story.empty() ? story : story.substr(1);
  }

 private:
  uint32_t Seen(const char* call, uint32_t keys, TPoint at, uint32_t allowed) {
    Calls.push_back(call);
    Point = at;
    Keys = keys;
    Allowed = allowed;
    // The answer is worked out anew on every call, so the effect of the drop follows the keys held
    // at the drop and not those at the enter.
    return (keys & MK_SHIFT) && (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  }
};

// Holds one X session, one window with its child, and a recording target for each. Tests call Open
// themselves instead of relying on SetUp, so no session starts before their early return and tool
// checks have passed.
class DropsInX11 : public ::testing::Test {
 protected:
  // A window at (100, 100) whose right half is a registered child; the window is registered too.
  ::testing::AssertionResult Open() {
    // The order matters: the X server must run before windows can be started on it, and the window
    // layer is reset before the classes and windows are made in it.
    auto started = session.Start("1280x800");
    if (!started) return started;
    ResetWindowLayerForTesting();
    if (auto windows = session.StartWindows(); !windows) return windows;
    frameClass = std::make_unique<test::MessageRecorder>(u"DropFrame");
    childClass = std::make_unique<test::MessageRecorder>(u"DropPanel");
    // A popup has no caption or border, so client and screen positions differ just by (100, 100).
    // The window covers x 100 to 500 and y 100 to 400, and the child takes x 300 to 500. So (150,
    // 200) lies on the frame, (420, 210) on the child, and (650, 200) outside both.
    window =
        CreateWindowEx(0, frameClass->ClassName(), u"Drop target", WS_POPUP, 100, 100, 400, 300, nullptr, 0, nullptr);
    child =
        CreateWindowEx(0, childClass->ClassName(), u"", WS_CHILD | WS_VISIBLE, 200, 0, 200, 300, window, 0, nullptr);
    ShowWindow(window, SW_SHOW);
    if (!RegisterDragDrop(window, &frame) || !RegisterDragDrop(child, &panel))
      return ::testing::AssertionFailure() << "the windows could not be registered";
    // Waits for the window layer and SDL both to know the window, so that no drag begins before
    // there is something to drop on.
    if (!test::PumpXUntil(&loop,
                          [&] { return IsWindowVisible(window) && SDL_GetWindowFromID(SdlWindowOfWindow(window)); }))
      return ::testing::AssertionFailure() << "the window never showed";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult DragTo(TRecordingTarget& target, TPoint at) {
    // The wait ends when the target's last recorded point equals the one asked for. A target
    // already standing at that point would match before any new call, so successive drags to one
    // target use different points.
    if (source.DragTo(&loop, at, [&](TPoint p) { return target.Point.X == p.X && target.Point.Y == p.Y; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no answer at " << at.X << "," << at.Y << ": " << target.Story();
  }
  ::testing::AssertionResult Release(bool dropped) {
    // With dropped set, the release also waits for one of the two targets to record a drop.
    // Without it the condition holds at once, for drags that must end with no drop.
    if (source.Release(&loop, [&] { return !dropped || frame.Saw("drop") || panel.Saw("drop"); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the drop never ended: " << source.Log();
  }
  void TearDown() override {
    // Also runs when the test returned early or Open failed before creating the window; then there
    // is nothing to revoke.
    if (window != nullptr) {
      RevokeDragDrop(child);
      RevokeDragDrop(window);
      DestroyWindow(window);
    }
  }

  // Declared first and therefore destroyed last, after the source, the message pump and the window
  // classes that were used in this session.
  test::TXSession session;
  test::TMessagePump loop;
  test::TGtkDragSource source;
  // Made once the window layer is reset.
  std::unique_ptr<test::MessageRecorder> frameClass, childClass;
  // Registered by address, so they must stay in place while the windows live. A test that wants a
  // fresh target assigns over the old one.
  TRecordingTarget frame, panel;
  HWND window = nullptr, child = nullptr;
};

TEST_F(DropsInX11, FilesDraggedFromAnotherProgramArriveAtThePointerOnTheWindowUnderIt) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  const std::string longName(300, 'n');
  // The list has an escaped space, a name of 304 characters, escaped UTF-8 and a web address. The
  // drag starts at (800, 500), outside the window, so the first move onto it is a real enter.
  ASSERT_TRUE(source.StartDrag("uri",
                               {"file:///tmp/a%20b.png", "file:///tmp/" + longName + ".jpg",
                                "file:///tmp/%C3%A9t%C3%A9.png", "http://example.com/c.png"},
                               TPoint{800, 500}))
      << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  EXPECT_TRUE(frame.OffersFiles);
  EXPECT_FALSE(frame.OffersText) << "the names are not offered again as text";
  EXPECT_EQ(frame.Allowed, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  // Over the child the frame is left and the child entered.
  ASSERT_TRUE(DragTo(panel, TPoint{420, 210}));
  // The first point on the child gives its "enter"; this second one is needed for the "over" in
  // its story.
  ASSERT_TRUE(DragTo(panel, TPoint{430, 220}));
  ASSERT_TRUE(Release(true));
  EXPECT_EQ(frame.Story(), "enter leave");
  EXPECT_EQ(panel.Story(), "enter over drop");
  EXPECT_EQ(panel.Point.X, 430);
  EXPECT_EQ(panel.Point.Y, 220);
  const std::vector<std::u16string> expected{u"/tmp/a b.png", u"/tmp/" + std::u16string(300, u'n') + u".jpg",
                                             u"/tmp/\u00E9t\u00E9.png"};
  EXPECT_EQ(panel.Names, expected) << "the web address is no file";
  // Without Shift the target answers copy, and that answer must travel back to the source.
  EXPECT_EQ(source.Ended(), "copy");
}

TEST_F(DropsInX11, ShiftHeldOverTheDropGivesTheKeysAndTheAnsweredMoveToTheSource) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(source.StartDrag("uri", {"file:///tmp/moved.png"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  // Pressed after the enter, so the change of keys has to reach the target in the middle of a
  // drag.
  ASSERT_TRUE(test::Xdo({"keydown", "shift"}));
  // The source may tell of the key with a position of its own or only with the next move.
  ASSERT_TRUE(DragTo(frame, TPoint{160, 210}));
  EXPECT_TRUE(frame.Keys & MK_SHIFT);
  EXPECT_TRUE(frame.Keys & MK_LBUTTON);
  ASSERT_TRUE(Release(true));
  // Let go only after the release, because the target picks move from the keys it gets with the
  // drop itself.
  ASSERT_TRUE(test::Xdo({"keyup", "shift"}));
  EXPECT_EQ(frame.Story(), "enter over drop");
  EXPECT_EQ(source.Ended(), "move");
}

TEST_F(DropsInX11, TextDraggedFromAnotherProgramArrivesWhole) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  // Two lines, the second with a letter outside ASCII, so both the line ending and the decoding
  // show in the result.
  ASSERT_TRUE(source.StartDrag("text", {"first line", "zweite Zeile \u00E4"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  EXPECT_TRUE(frame.OffersText);
  EXPECT_FALSE(frame.OffersFiles);
  ASSERT_TRUE(Release(true));
  // text/plain ends its lines with CR LF.
  EXPECT_EQ(frame.Text, u"first line\r\nzweite Zeile \u00E4");
  EXPECT_EQ(source.Ended(), "copy");
}

TEST_F(DropsInX11, ATypeNobodyReadsIsRefusedWithoutAskingTheWindows) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(source.StartDrag("other", {"x"}, TPoint{800, 500})) << source.Log();
  // DragTo cannot be used here: it waits for a target to record the point, and in this test
  // neither may be called.
  ASSERT_TRUE(test::Xdo({"mousemove", "150", "200"}));
  // A move the window sees only after the drag's last one: the drag has been answered by then.
  ASSERT_TRUE(test::Xdo({"mousemove", "160", "200"}));
  ASSERT_TRUE(Release(false));
  EXPECT_EQ(source.Ended(), "none");
  EXPECT_TRUE(frame.Calls.empty()) << frame.Story();
  EXPECT_TRUE(panel.Calls.empty()) << panel.Story();
}

TEST_F(DropsInX11, LeavingTheWindowCancelsTheDrag) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(source.StartDrag("uri", {"file:///tmp/left.png"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  // Beyond the right edge at x 500. The pointer jumps there in one step, so the child between the
  // two points is not entered.
  ASSERT_TRUE(test::Xdo({"mousemove", "650", "200"}));
  // A leave records no position, so the wait looks for the call itself.
  ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return frame.Saw("leave"); })) << frame.Story();
  ASSERT_TRUE(Release(false));
  EXPECT_EQ(frame.Calls.back(), "leave");
  EXPECT_FALSE(frame.Saw("drop"));
  EXPECT_FALSE(panel.Saw("enter"));
  EXPECT_EQ(source.Ended(), "none");
}

TEST_F(DropsInX11, AWindowThatFailsToTakeTheDropStillLetsTheSourceEndAndTheNextDragCome) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  frame.FailDrop = true;
  ASSERT_TRUE(source.StartDrag("uri", {"file:///tmp/first.png"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  // The button is let go directly and not through Release, because the exception from Drop has to
  // be caught around the message loop below.
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  bool thrown = false;
  // The exception comes out of the message handling. It is caught inside the condition, so the
  // loop keeps running afterwards and the source can still be told of the end. Both must happen
  // before the wait succeeds.
  ASSERT_TRUE(test::WaitOnRealClock([&] {
    try {
      loop.ProcessMessages();
      WaitMessage(0);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    return thrown && !source.Ended().empty();
  })) << source.Log();
  EXPECT_EQ(source.Ended(), "none");

  // The next drag is heard from its start.
  frame = TRecordingTarget{};
  source.Stop();
  test::TGtkDragSource next;
  ASSERT_TRUE(next.StartDrag("uri", {"file:///tmp/second.png"}, TPoint{800, 500})) << next.Log();
  // The first drag stood at this same point. The wait means something only because the fresh
  // target's Point is back at (0, 0); its FailDrop is cleared too, so this drop is read.
  ASSERT_TRUE(
      next.DragTo(&loop, TPoint{150, 200}, [&](TPoint p) { return frame.Point.X == p.X && frame.Point.Y == p.Y; }));
  ASSERT_TRUE(next.Release(&loop, [&] { return frame.Saw("drop"); }));
  EXPECT_EQ(frame.Names, (std::vector<std::u16string>{u"/tmp/second.png"}));
}

TEST_F(DropsInX11, AListOfNamesTooLongForOneTransferArrivesWholeInChunks) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  // About 400 KB of names: more than the server takes in one request.
  std::vector<std::string> uris;
  std::vector<std::u16string> expected;
  for (int i = 0; i < 4000; ++i) {
    // The letter changes from name to name and the number makes each unique, so a lost, repeated
    // or swapped chunk shows in the comparison.
    const std::string name = "/photos/" + std::string(80, 'a' + i % 26) + "-" + std::to_string(i) + ".jpg";
    uris.push_back("file://" + name);
    // Widening char by char is correct because the names are pure ASCII and hold nothing that
    // needs an escape.
    expected.emplace_back(name.begin(), name.end());
  }
  ASSERT_TRUE(source.StartDrag("uri", uris, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  ASSERT_TRUE(Release(true));
  EXPECT_EQ(frame.Names.size(), expected.size());
  // Compared as a plain bool, so a failure does not print the long lists.
  EXPECT_TRUE(frame.Names == expected) << "the names came in another order or changed";
  EXPECT_EQ(source.Ended(), "copy");
}

TEST_F(DropsInX11, NamesWithNoLocalFileAmongThemAreLeftNotDropped) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  // One entry has the wrong scheme and the other a foreign host, so no path is left once the list
  // is read.
  ASSERT_TRUE(source.StartDrag("uri", {"http://example.com/a.png", "file://elsewhere/b.png"}, TPoint{800, 500}))
      << source.Log();
  // The names come only with the drop: until then the drag offers files.
  ASSERT_TRUE(DragTo(frame, TPoint{150, 200}));
  ASSERT_TRUE(Release(false));
  // The target entered earlier must still hear an end to the drag, and with no names to hand over
  // that is a leave.
  ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return frame.Saw("leave"); })) << frame.Story();
  EXPECT_FALSE(frame.Saw("drop"));
  EXPECT_EQ(source.Ended(), "none");
}

}  // namespace
}  // namespace slm::platform
