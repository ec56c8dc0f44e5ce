/*
 * Exercises frame drag and drop from mouse press to drop or cancel, and tests the drag data
 * container and the string list format on their own. TDragScene builds two windows, a source panel
 * and two recording targets. Targets append to Log, the source's callbacks append to Drops and
 * Accepts, and the tests compare these lists with exact sequences. The scene's mouse helpers feed
 * input through window A, while the drag state sits outside the scene in the object
 * GetDragDropManager() returns. A drag therefore has to end before the next one starts, and the
 * scene's destructor ends one still running.
 */
#include "editor/filebrowser/dragdrop/kvDragDrop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "foundation/streams/kvStream.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/forms/kvFrameForms.h"
#include "foundation/text/kvStrings.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::TRecordingTarget;

using DragDropTest = test::NativeToolkitTest;

constexpr uint16_t kEscape = 27;

// Leaves the position at 0, so a reader starts at the first byte. An empty vector skips the write,
// because its data() may be null, and gives a stream of size 0.
TRef<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  TRef<TMemoryStream> s = MakeRef<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

// Copies the whole buffer whatever the current position is, and does not move it.
std::vector<uint8_t> BytesOf(TMemoryStream* s) { return {s->Memory(), s->Memory() + s->GetSize()}; }

// Two windows side by side on the screen: A at x 0 with the source (left half) and target "a"
// (right half), B at x 300 with target "b" over all of it. Every drag starts at (10, 10) of A.
struct TDragScene {
  // Held by pointer so that a test can close this window while B and the rest of the scene live
  // on. A is only an alias for it: after WindowA.reset(), A, Source and PanelA dangle, and Press,
  // MoveTo and Release must not be called.
  std::unique_ptr<test::TStandaloneTree> WindowA = std::make_unique<test::TStandaloneTree>(200, 100);
  test::TStandaloneTree& A = *WindowA;
  test::TStandaloneTree B{200, 100};
  test::TDragSourcePanel* Source;
  test::TTestPanel* PanelA;
  test::TTestPanel* PanelB;
  TRecordingTarget* TargetA;
  TRecordingTarget* TargetB;
  // Shared by every target made through Attach, so the order of events across different targets
  // can be checked, such as a leave before the next enter.
  std::vector<std::string> Log;
  std::vector<std::string> Drops;  // "<target or nil>:<drop or cancel>"
  std::vector<int32_t> Accepts;

  // With the target below the source, A's window frees the target's panel first.
  explicit TDragScene(bool targetBelowSource = false) {
    B.Origin = TPoint{300, 0};
    if (targetBelowSource) PanelA = test::AddPanel(A.Root, TRect{100, 0, 200, 100}, 0xFF00FF00);
    Source = New<test::TDragSourcePanel>(A.Root->CreateChildFrame(), std::vector<std::u16string>{u"one.jpg"});
    Source->SetBounds(TRect{0, 0, 100, 100});
    if (!targetBelowSource) PanelA = test::AddPanel(A.Root, TRect{100, 0, 200, 100}, 0xFF00FF00);
    PanelB = test::AddPanel(B.Root, TRect{0, 0, 200, 100}, 0xFFFF0000);
    TargetA = Attach(PanelA, "a");
    TargetB = Attach(PanelB, "b");
    // Compares the target by address only and never dereferences it. "?" stands for a target that
    // is neither of the scene's two panels.
    Source->OnDrop = [this](TFrameControl* target, TDragDropData*, TMouseData*, bool cancelled) {
      Drops.push_back(std::string(target == PanelA ? "a" : target == PanelB ? "b" : target ? "?" : "nil") +
                      (cancelled ? ":cancel" : ":drop"));
    };
    Source->OnDragOver = [this](TFrameControl*, TDragDropData*, TMouseData*, int32_t accept) {
      Accepts.push_back(accept);
    };
  }
  // Runs before any member is destroyed. Ending the drag here means the cancel callbacks still
  // find Log and Drops alive; as members go in reverse order, both lists are destroyed before the
  // windows.
  ~TDragScene() { CancelFrameDrag(nullptr); }

  TRecordingTarget* Attach(TFrameControl* control, const char* name) {
    return New<TRecordingTarget>(GetDragDropManager(), control, name, &Log);
  }
  // Screen coordinates; A's root takes the input, as its source holds the capture.
  void Press(int32_t x, int32_t y, int32_t button = kButtonLeft) {
    A.Frame->MouseInput(0x10, x, y, button, kMouseDown);
  }
  void MoveTo(int32_t x, int32_t y) { A.Frame->MouseInput(0x10, x, y, 0, kMouseMove); }
  void Release(int32_t x, int32_t y) { A.Frame->MouseInput(0, x, y, kButtonLeft, kMouseUp); }
  // A mouse record at a screen point.
  TMouseData* At(int32_t x, int32_t y) {
    // One record is made on first use and then reused, so each call overwrites the point of the
    // call before. The scene keeps ownership of the returned pointer.
    if (!Mouse) Mouse = MakeRef<kvdragdrop::TMouseDataEx>();
    Mouse->ScreenPt = TPoint{x, y};
    return Mouse.Get();
  }
  TRef<TMouseData> Mouse;
  // Pressed on the source and moved past the threshold: the drag runs, no target yet.
  void StartDrag() {
    Press(10, 10);
    MoveTo(20, 10);
  }
};

TEST(DragDropData, ItemsGrowByFourThenDoubleAndFormatsMatchByNameAndKind) {
  TRef<TDragDropData> data = MakeRef<TDragDropDataEx>();
  EXPECT_EQ(data->Capacity(), 0);
  EXPECT_EQ(data->AddItem(false), 0);
  EXPECT_EQ(data->Capacity(), 4);
  EXPECT_EQ(data->Item(0).Stream, nullptr);
  // Adds items 1 to 4. The fifth item no longer fits the capacity of 4, which doubles to 8. The
  // two formats added below then land at indexes 5 and 6, as the table expects.
  for (int32_t i = 1; i < 5; ++i) data->AddItem(true);
  EXPECT_EQ(data->Count(), 5);
  EXPECT_EQ(data->Capacity(), 8);
  TMemoryStream* files = data->AddFormat(DragDropFileList, kDragDropKindFiles);
  ASSERT_NE(files, nullptr);
  data->AddFormat(DragDropFileList, kDragDropKindSlides);

  struct Case {
    const char* Row;
    std::string Name;
    uint8_t Kind;
    int32_t Index;
  };
  // A match needs the exact name, including case, and the same kind. The nameless row finds index
  // 0 although items 1 to 4 have no name either: the first match wins.
  const Case cases[] = {
      {"files of kind 1", "DragDrop_FileList", 1, 5},
      {"the same name, kind 4", "DragDrop_FileList", 4, 6},
      {"another kind", "DragDrop_FileList", 2, -1},
      {"case differs", "dragdrop_filelist", 1, -1},
      {"a prefix", "DragDrop_File", 1, -1},
      {"an item without name", "", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(data->IndexOfFormat(c.Name, c.Kind), c.Index) << c.Row;
  EXPECT_EQ(data->FindFormat(DragDropFileList, kDragDropKindFiles), files);

  data->Clear();
  EXPECT_EQ(data->Count(), 0);
  EXPECT_EQ(data->IndexOfFormat(DragDropFileList, kDragDropKindFiles), -1);
}

// A drop target asks whether the drag came from itself by comparing with the source; a source
// list made anew during the drag must not answer for the old one.
TEST(DragDropData, ASourceDestroyedDuringTheDragIsNoSourceAnyMore) {
  test::TStandaloneTree tree;
  TFrameControl* list = test::AddPanel(tree.Root, TRect{0, 0, 50, 50}, 0xFF000000);
  TRef<TDragDropData> data = MakeRef<TDragDropDataEx>();
  data->SetSource(list);
  EXPECT_EQ(data->Source(), list);
  // The source must read as null straight after Free(), not only once the deferred controls are
  // really deleted, so it is checked on both sides of FreeDeferredControls().
  list->Free();
  EXPECT_EQ(data->Source(), nullptr);
  FreeDeferredControls();
  EXPECT_EQ(data->Source(), nullptr);
}

TEST(DragDropStrings, WrittenAsLengthAndUtf16UnitsWithoutEmptyOnesAndReadBack) {
  TRef<TStringList> list = MakeRef<TStringList>();
  list->Add(u"a.jpg");
  list->Add(u"");
  list->Add(u"\u00e9t\u00e9 \U0001F600.png");  // a surrogate pair counts two units
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  // The count covers strings written, so the empty one is left out. It could not be stored anyway:
  // a length of 0 marks the end of the list.
  EXPECT_EQ(WriteDragDropStrings(stream.Get(), list.Get()), 2);

  // Each length is a little-endian 16-bit count of UTF-16 units, not bytes or characters. The
  // second string has 10: four up to the space, two for the surrogate pair D83D DE00 and four for
  // ".png". The last two zero bytes are the end mark.
  const std::vector<uint8_t> expected = {
      5, 0, 'a', 0, '.', 0, 'j', 0, 'p', 0, 'g', 0,                                       //
      10, 0, 0xE9, 0, 't', 0, 0xE9, 0, ' ', 0, 0x3D, 0xD8, 0x00, 0xDE, '.', 0, 'p', 0, 'n', 0, 'g', 0,  //
      0, 0};
  EXPECT_EQ(BytesOf(stream.Get()), expected);

  TRef<TStringList> back = MakeRef<TStringList>();
  // Reading appends: the entry already in the list stays and is not part of the returned count.
  // The position check below shows that the end mark is consumed too.
  back->Add(u"kept");
  stream->SetPosition(0);
  EXPECT_EQ(ReadDragDropStrings(stream.Get(), back.Get()), 2);
  EXPECT_EQ(StringsOf(back.Get()), (std::vector<std::u16string>{u"kept", u"a.jpg", u"\u00e9t\u00e9 \U0001F600.png"}));
  EXPECT_EQ(stream->GetPosition(), stream->GetSize());
}

TEST(DragDropStrings, ShortStreamsGiveMinusOneAndAMissingEndRaises) {
  struct Case {
    const char* Row;
    std::vector<uint8_t> Bytes;
    int32_t Result;
  };
  // The length is checked against the bytes left before the text is taken. In the last row "a" is
  // complete, but the next length announces 9 units, or 18 bytes, with only 2 left, so the whole
  // read gives -1 rather than a count of 1.
  const Case cases[] = {
      {"empty", {}, -1},
      {"one byte", {0}, -1},
      {"only the end", {0, 0}, 0},
      {"a string announced longer than the rest", {3, 0, 'a', 0, 'b', 0}, -1},
      {"an odd byte short", {1, 0, 'a'}, -1},
      {"a second string cut", {1, 0, 'a', 0, 9, 0, 'b', 0}, -1},
  };
  for (const Case& c : cases) {
    TRef<TMemoryStream> s = StreamOf(c.Bytes);
    TRef<TStringList> list = MakeRef<TStringList>();
    EXPECT_EQ(ReadDragDropStrings(s.Get(), list.Get()), c.Result) << c.Row;
  }
  // One complete string with no length word after it. Unlike the cut strings above, this raises
  // instead of returning -1, so a caller has to handle both outcomes.
  TRef<TMemoryStream> open = StreamOf({1, 0, 'a', 0});
  TRef<TStringList> list = MakeRef<TStringList>();
  EXPECT_THROW(ReadDragDropStrings(open.Get(), list.Get()), EStreamReadError);
}

TEST(DragDropStrings, AStringTooLongForItsLengthWordWritesNothing) {
  TRef<TStringList> list = MakeRef<TStringList>();
  list->Add(u"first.jpg");
  // The length word holds at most 65535, so 65536 units are one too many. The stream must stay
  // empty although "first.jpg" alone would fit, which means lengths are checked before anything is
  // written.
  list->Add(std::u16string(65536, u'x'));
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  EXPECT_THROW(WriteDragDropStrings(stream.Get(), list.Get()), EStreamWriteError);
  EXPECT_EQ(stream->GetSize(), 0);
  list->Delete(1);
  list->Add(std::u16string(65535, u'x'));
  EXPECT_EQ(WriteDragDropStrings(stream.Get(), list.Get()), 2);
  EXPECT_EQ(test::NamesIn(stream.Get()).size(), 2u);
}

TEST_F(DragDropTest, PassingFromOneTargetToAnotherLeavesBeforeEntering) {
  TDragScene s;
  s.StartDrag();
  ASSERT_TRUE(GetDragDropManager()->Dragging());
  EXPECT_TRUE(s.Log.empty()) << "no target is looked for when the drag starts";
  // The code a target answers with is passed on to the source's OnDragOver. A negative code still
  // counts as accepting, since b gets its drop at the end.
  s.TargetB->Code = -1;
  s.MoveTo(150, 50);  // over a
  s.MoveTo(160, 50);
  s.MoveTo(350, 50);  // over b, in the other window
  s.MoveTo(360, 60);
  s.MoveTo(250, 50);  // between the windows
  s.MoveTo(370, 50);
  s.Release(370, 50);
  // The first move onto a target logs only enter, and later moves on it log over. The release logs
  // drop without a leave. Accepts has one entry for each of the six moves after the start, with 0
  // for the gap at x 250, as A ends at 200 and B begins at 300.
  EXPECT_EQ(s.Log, (std::vector<std::string>{"a:enter", "a:over", "a:leave", "b:enter", "b:over", "b:leave",
                                             "b:enter", "b:drop"}));
  EXPECT_EQ(s.Accepts, (std::vector<int32_t>{1, 1, -1, -1, 0, -1}));
  EXPECT_EQ(s.Drops, std::vector<std::string>{"b:drop"});
  // B's origin is at x 300, so screen x 370 becomes 70.
  EXPECT_EQ(s.TargetB->LastLocal.X, 70) << "targets get the mouse in their own coordinates";
  EXPECT_FALSE(GetDragDropManager()->Dragging());
}

TEST_F(DragDropTest, TheTargetReceivesTheFileNamesTheSourceWrote) {
  TDragScene s;
  s.Source->Names = {u"one.jpg", u"two.png", u"three.mp3"};
  std::vector<std::u16string> received;
  TFrameControl* source = nullptr;
  s.TargetB->OnDrop = [&](TDragDropData* data, bool) {
    // The names are copied out inside the callback, so the checks after the release do not touch
    // the drag data.
    received = test::NamesIn(data->FindFormat(DragDropFileList, kDragDropKindFiles));
    source = data->Source();
  };
  s.StartDrag();
  s.MoveTo(400, 40);
  s.Release(400, 40);
  EXPECT_EQ(received, (std::vector<std::u16string>{u"one.jpg", u"two.png", u"three.mp3"}));
  EXPECT_EQ(source, s.Source);
}

TEST_F(DragDropTest, ASecondButtonADoubleClickEscapeFocusLossOrACancelEndTheDragCancelled) {
  struct Case {
    const char* Row;
    std::function<void(TDragScene&)> End;
  };
  const Case cases[] = {
      {"right button", [](TDragScene& s) { s.Press(360, 50, kButtonRight); }},
      {"double click", [](TDragScene& s) { s.A.Frame->MouseInput(0x10, 360, 50, kButtonLeft, kMouseDouble); }},
      {"escape", [](TDragScene& s) { test::SendKey(s.A.Root, kKeyRecordDown, kEscape); }},
      {"focus lost", [](TDragScene& s) { s.A.Root->SetFocused(false); }},
      {"cancelled by the program", [](TDragScene&) { CancelFrameDrag(nullptr); }},
  };
  for (const Case& c : cases) {
    TDragScene s;
    // The root and the source both need focus before the drag: the escape case sends its key
    // through the root, and the focus case needs a focus to lose.
    s.A.Root->SetFocused(true);
    s.A.Root->SetFocusedChild(s.Source);
    ASSERT_TRUE(s.Source->Focused()) << c.Row;
    s.StartDrag();
    s.MoveTo(350, 50);
    c.End(s);
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.Row;
    EXPECT_EQ(s.Log, (std::vector<std::string>{"b:enter", "b:cancel"})) << c.Row;
    EXPECT_EQ(s.Drops, std::vector<std::string>{"b:cancel"}) << c.Row;
    // The manager has let go of the source: a later release reaches nobody.
    s.Release(350, 50);
    EXPECT_EQ(s.Log.size(), 2u) << c.Row;
  }
}

TEST_F(DragDropTest, OtherKeysAndTheWheelLeaveTheDragRunning) {
  TDragScene s;
  s.StartDrag();
  test::SendKey(s.A.Root, kKeyRecordDown, 'A');
  // Only pressing Escape cancels; letting the key go does not.
  test::SendKey(s.A.Root, kKeyRecordUp, kEscape);
  s.A.Frame->MouseInput(0x10, 20, 10, 1, kMouseWheel);
  EXPECT_TRUE(GetDragDropManager()->Dragging());
}

TEST_F(DragDropTest, ReleasingBeforeAnyMoveReachesOnlyOnDropCancelled) {
  TDragScene s;
  s.Press(10, 10);
  TRef<TMouseData> press = MakeRef<kvdragdrop::TMouseDataEx>();
  press->ScreenPt = TPoint{10, 10};
  // Starts the drag by hand, because a press alone does not pass the threshold. With no move no
  // target was ever looked for, so the release counts as a cancel.
  s.Source->Start(press.Get());
  s.Release(10, 10);
  EXPECT_TRUE(s.Log.empty());
  EXPECT_EQ(s.Drops, std::vector<std::string>{"nil:cancel"});
}

TEST_F(DragDropTest, TheWindowFocusedLastIsSearchedFirst) {
  TDragScene s;
  // B moves over A's right half: both windows hold an accepting target at (150, 50).
  s.B.Origin = TPoint{100, 0};
  std::vector<std::string> firsts;
  // The focus goes to B, then A, then B again, so a search in a fixed window order could not give
  // the expected result. Each drag is cancelled before the log is cleared, otherwise its cancel
  // entry would stay for the next round.
  for (TRootControl* focus : {s.B.Root, s.A.Root, s.B.Root}) {
    focus->SetFocused(true);
    s.StartDrag();
    s.MoveTo(150, 50);
    firsts.push_back(s.Log.empty() ? "none" : s.Log.front());
    CancelFrameDrag(nullptr);
    s.Log.clear();
    focus->SetFocused(false);
  }
  EXPECT_EQ(firsts, (std::vector<std::string>{"b:enter", "a:enter", "b:enter"}));
}

TEST_F(DragDropTest, ChildrenAreSearchedBeforeTheirParentAndTheLowerSiblingWins) {
  TDragScene s;
  // In B: a hidden, narrow parent whose child reaches out; two overlapping siblings beside it.
  auto* parent = test::AddPanel(s.B.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  auto* child = test::AddPanel(parent, TRect{0, 0, 80, 80}, 0xFF000000);
  parent->SetVisible(false);
  auto* lower = test::AddPanel(s.B.Root, TRect{100, 0, 200, 100}, 0xFF000000);
  auto* upper = test::AddPanel(s.B.Root, TRect{100, 0, 200, 100}, 0xFF000000);
  s.Attach(parent, "parent");
  s.Attach(child, "child");
  s.Attach(lower, "lower");
  s.Attach(upper, "upper");
  // PanelB was added to the root first and covers both points, so as the lowest sibling it would
  // win if it accepted.
  s.TargetB->Accepts = false;  // the panel under all of them
  s.StartDrag();
  // This is (50, 50) in B: inside the child, but outside its hidden 10 by 10 parent. Neither the
  // parent's bounds nor its visibility stops the search from reaching the child. The next move, to
  // (150, 50) in B, hits both siblings, and the one added first gets it.
  s.MoveTo(350, 50);
  s.MoveTo(450, 50);
  EXPECT_EQ(s.Log, (std::vector<std::string>{"child:enter", "child:leave", "lower:enter"}));
}

TEST_F(DragDropTest, ATargetThatRefusesIsNoTarget) {
  TDragScene s;
  s.TargetB->Accepts = false;
  s.StartDrag();
  s.MoveTo(350, 50);
  s.Release(350, 50);
  EXPECT_TRUE(s.Log.empty());
  EXPECT_EQ(s.Accepts, std::vector<int32_t>{0});
  // A release after a move is a drop even with no target under it, so the source sees nil without
  // the cancelled flag. A release before any move gives "nil:cancel" instead.
  EXPECT_EQ(s.Drops, std::vector<std::string>{"nil:drop"});
}

TEST_F(DragDropTest, ADropThatThrowsLeavesTheManagerIdle) {
  TDragScene s;
  s.TargetB->OnDrop = [](TDragDropData*, bool) { throw EStreamReadError("broken drop"); };
  s.StartDrag();
  s.MoveTo(350, 50);
  EXPECT_THROW(s.Release(350, 50), EStreamReadError);
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  // The second drag uses the same scene and target, which shows that the exception left no state
  // behind that blocks or changes a later drag.
  s.TargetB->OnDrop = nullptr;
  s.Log.clear();
  s.StartDrag();
  s.MoveTo(350, 50);
  s.Release(350, 50);
  EXPECT_EQ(s.Log, (std::vector<std::string>{"b:enter", "b:drop"}));
}

TEST_F(DragDropTest, AClosingSourceWindowCancelsAndNothingReachesItsFreedControls) {
  struct Case {
    const char* Row;
    int32_t OverX;  // where the drag is when the source window goes
    std::vector<std::string> Log;
    std::vector<std::string> Drops;
  };
  const Case cases[] = {
      {"over the other window", 350, {"b:enter", "b:cancel"}, {"b:cancel"}},
      // The target in the closing window goes before the source: it must not hear of the end.
      {"over the closing window", 150, {"a:enter"}, {"nil:cancel"}},
  };
  for (const Case& c : cases) {
    // Creates PanelA before the source, so that the target is already gone when the source's end
    // cancels the drag. That is why the second case reports a nil target.
    TDragScene s(true);
    s.StartDrag();
    s.MoveTo(c.OverX, 50);
    s.WindowA.reset();  // the window closes: its controls are freed at once
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.Row;
    EXPECT_EQ(s.Log, c.Log) << c.Row;
    EXPECT_EQ(s.Drops, c.Drops) << c.Row;
    EXPECT_EQ(GetDragDropManager()->Windows(), std::vector<TRootControl*>{s.B.Root}) << c.Row;
    // The next drag over what is left runs as ever.
    s.Log.clear();
    TRef<TMouseData> mouse = MakeRef<kvdragdrop::TMouseDataEx>();
    // Window A is gone, so the drag is started and moved through the manager directly instead of
    // by mouse input. PanelB serves as source and target at once.
    StartFrameDrag(s.PanelB, mouse.Get(), nullptr, nullptr);
    GetDragDropManager()->DoDragMove(s.PanelB, s.At(350, 50));
    CancelFrameDrag(nullptr);
    EXPECT_EQ(s.Log, (std::vector<std::string>{"b:enter", "b:cancel"})) << c.Row;
  }
}

TImage* SolidImage(int32_t width, int32_t height) {
  auto* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFFE0A020u);
  return ImageFromBitmap(bitmap, true, u"drag");
}

TRect BoundsOf(TFrameForm* form) {
  TRect r;
  form->GetBounds(r);
  return r;
}

TEST_F(DragDropTest, TheDragWindowFollowsThePointerKeepsItsPlaceForANewImageAndClosesAtTheEnd) {
  TDragScene s;
  // Adopt takes over the reference the new image is born with, so the count is 1 here and must be
  // back at 1 when the drag has ended.
  TRef<TImage> first = TRef<TImage>::Adopt(SolidImage(40, 30));
  TRef<TImage> second = TRef<TImage>::Adopt(SolidImage(20, 10));
  s.Source->Image = first.Get();
  s.Source->ImageOffset = TPoint{-5, -6};
  s.StartDrag();  // starts at (20, 10): the image's top-left at (15, 4)
  TFrameForm* window = GetDragDropManager()->DragWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(BoundsOf(window), (TRect{15, 4, 55, 34}));
  s.MoveTo(120, 60);
  EXPECT_EQ(BoundsOf(window), (TRect{115, 54, 155, 84}));
  // The window keeps its top-left at (115, 54) and takes only the new size of 20 by 10, which
  // gives a right edge of 135 and a bottom of 64.
  GetDragDropManager()->Data()->SetDragImage(second.Get(), TPoint{15, 4});
  EXPECT_EQ(GetDragDropManager()->DragWindow(), window) << "a new image reuses the window";
  EXPECT_EQ(BoundsOf(window), (TRect{115, 54, 135, 64}));
  s.Release(120, 60);
  EXPECT_EQ(GetDragDropManager()->DragWindow(), nullptr);
  EXPECT_EQ(first->RefCount(), 1) << "the data gave its image back";
  EXPECT_EQ(second->RefCount(), 1);
}

TEST_F(DragDropTest, WithoutAFormFactoryTheDragRunsWithoutImage) {
  TDragScene s;
  TRef<TImage> image = TRef<TImage>::Adopt(SolidImage(40, 30));
  s.Source->Image = image.Get();
  TCreateFrameFormHook saved = CreateFrameFormHook;
  CreateFrameFormHook = nullptr;
  s.StartDrag();
  s.MoveTo(350, 50);
  s.Release(350, 50);
  // The hook is global, so it is put back before the check for the sake of the tests that follow.
  CreateFrameFormHook = saved;
  EXPECT_EQ(s.Log, (std::vector<std::string>{"b:enter", "b:drop"}));
}

TEST_F(DragDropTest, AStartDuringADragIsAnAssertion) {
  TDragScene s;
  s.StartDrag();
  TRef<TMouseData> mouse = MakeRef<kvdragdrop::TMouseDataEx>();
  // The running drag is not replaced: the second start raises EAbort, and the scene's destructor
  // ends the first. Creating a target without a manager raises the same exception.
  EXPECT_THROW(StartFrameDrag(s.Source, mouse.Get(), nullptr, nullptr), EAbort);
  EXPECT_THROW(New<TRecordingTarget>(nullptr, s.PanelB, "none", &s.Log), EAbort);
}

}  // namespace
}  // namespace slm
