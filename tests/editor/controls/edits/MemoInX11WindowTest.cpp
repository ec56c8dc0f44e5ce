// A memo in a real X11 window: typed into by xdotool, its copies read back by xclip and xclip's
// text pasted, a picture of mixed-direction wrapped text with a selection; a drag of the mouse
// selects and the right button's context menu cuts, copies, pastes and selects all. The picture of
// the open menu goes to the build tree (editor_edits/).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

class MemoInX11Window : public test::HostFormInXWindowTest {
 protected:
  void SetUp() override {
    test::HostFormInXWindowTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"xclip"}), "xclip missing");
  }
  // Runs a program while handling messages (xclip waits for this program's answers).
  bool RunPumping(const std::vector<std::string>& args) {
    const pid_t pid = test::Spawn(args, -1, true);
    if (pid <= 0) return false;
    int status = 0;
    bool reaped = false;
    if (!PumpUntil([&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string ReadClipboard() {
    const std::string out = dir.Path() + "/out.txt";
    if (!RunPumping({"sh", "-c", "exec xclip -selection clipboard -o > '" + out + "' 2>/dev/null"})) return "<none>";
    return test::ReadBytes(out);
  }
  bool WriteClipboard(const std::string& utf8) {
    test::WriteBytes(dir.Path() + "/in.txt", utf8);
    return RunPumping({"xclip", "-selection", "clipboard", "-i", dir.Path() + "/in.txt"}) &&
           PumpUntil([&] { return ReadClipboard() == utf8; });
  }
  bool Keys(const std::string& keys) { return RunPumping({"xdotool", "key", "--delay", "20", keys}); }

  // A memo of two paragraphs on a host form (its services show the context menu), shown and focused.
  void StartMemoForm() {
    ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill memo menu", TRect{100, 100, 520, 400}));
    memo = New<TFrameMemo>(root->CreateChildFrame());
    memo->SetBounds(TRect{10, 10, 330, 200});
    memo->SetUndoLocked(true);
    memo->SetText(u"alpha beta gamma\r\nsecond line here and more");
    memo->SetUndoLocked(false);
    memo->ResetPosition();
    ASSERT_NO_FATAL_FAILURE(ShowHostForm(memo));
    ASSERT_TRUE(PumpUntil([&] { return memo->Focused(); }));
  }
  // The screen point a little right of the left edge of a character of the memo (its middle height).
  TPoint PointOf(const TMemoPos& at) {
    TFrameMultiline* para = memo->GetParagraph(at.Y);
    const TRect r = para->GetCharRect(at.X + 1);
    return ScreenOf(para, r.Left + 1, (r.Top + r.Bottom) / 2);
  }
  // Right-clicks at the point and answers the menu that opened there, nil when none did.
  TMenuPopup* OpenMenuAt(const TPoint& at) {
    if (!test::MovePointerTo(app, at) || !test::Xdo({"click", "3"})) return nullptr;
    TMenuPopup* popup = nullptr;
    if (!PumpUntil([&] { return (popup = OpenMenuPopupOver(root)) != nullptr && popup->FrameForm()->IsVisible(); }))
      return nullptr;
    clock.Advance(100);  // the fade-in runs on the fixture's clock
    return popup;
  }
  // The list row of the menu item with the command; nil when none.
  static TFrameListItem* RowOf(TMenuPopup* popup, int32_t command) {
    TFrameList* rows = popup->List();
    for (int32_t row = 0; row < rows->Count(); ++row) {
      const int32_t item = popup->ItemOfRow(row);
      if (item >= 0 && popup->Menu()->Item(item).Command == command) return rows->GetItem(row);
    }
    return nullptr;
  }
  bool Choose(TMenuPopup* popup, int32_t command) {
    TFrameListItem* row = RowOf(popup, command);
    return row && test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(row))) && test::Xdo({"click", "1"}) &&
           PumpUntil([&] { return OpenMenuPopupOver(root) == nullptr; });
  }
  bool Selected(const TMemoPos& anchor, const TMemoPos& caret) {
    return memo->Anchor() == anchor && memo->Caret() == caret;
  }

  test::TempDir dir;
  TFrameMemo* memo = nullptr;
};

TEST_F(MemoInX11Window, CopiesReachXclipAndXclipTextPastes) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill memo");
  form->SetBounds(TRect{100, 100, 460, 360});
  memo = New<TFrameMemo>(form->RootControl()->CreateChildFrame());
  memo->SetBounds(TRect{10, 10, 250, 210});
  memo->SetWordWrap(true);
  memo->SetText(test::W("Shalom \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and 42 \u0645\u0631\u062d\u0628\u0627 "
                        "\u0628\u0627\u0644\u0639\u0627\u0644\u0645 in one line that wraps\r\nsecond paragraph"));
  form->Show();
  p::SetActiveWindow(form->Handle());
  memo->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && p::GetActiveWindow() == form->Handle(); }));
  ASSERT_GT(memo->GetParagraph(0)->LineCount(), 1) << "the first paragraph wraps";

  // A selection over both directions, seen on the screen.
  memo->SetSelection(TMemoPos{3, 0}, TMemoPos{24, 0});
  const int32_t presents = host->Presents();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > presents; }));
  const TRect shot = test::ScreenRectOf(memo);
  test::Picture picture = test::ScreenPicture(shot);
  ASSERT_FALSE(picture.Pixels.empty());
  int32_t highlighted = 0;
  const TArgbColor highlight = memo->GetStyles()->HighlightColor | 0xFF000000;
  for (uint32_t px : picture.Pixels) highlighted += (px | 0xFF000000) == highlight;
  EXPECT_GT(highlighted, 100) << "the selection is highlighted";
  if (const char* d = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(d) + "/memo.png", picture);

  // Ctrl+C by the keyboard: xclip reads the selected text.
  ASSERT_TRUE(Keys("ctrl+c"));
  const std::string selected = test::U8(memo->GetSelectedText());
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == selected; })) << "xclip read " << ReadClipboard();

  // All selected and copied: paragraphs come out joined by CR LF.
  ASSERT_TRUE(Keys("ctrl+a"));
  ASSERT_TRUE(Keys("ctrl+c"));
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == test::U8(memo->GetText()); }));

  // xclip's text pasted over everything, a line break in it; then typed on.
  ASSERT_TRUE(WriteClipboard("caf\xc3\xa9\nna\xc3\xafve"));
  ASSERT_TRUE(Keys("ctrl+v"));
  ASSERT_TRUE(PumpUntil([&] { return memo->ParagraphCount() == 2; }));
  EXPECT_EQ(memo->GetText(), u"caf\u00e9\r\nna\u00efve");
  ASSERT_TRUE(RunPumping({"xdotool", "type", "--delay", "20", "!"}));
  EXPECT_TRUE(PumpUntil([&] { return memo->GetText() == u"caf\u00e9\r\nna\u00efve!"; }));
}

TEST_F(MemoInX11Window, ADragSelectsAndTheContextMenuCutsCopiesPastesAndSelectsAll) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(StartMemoForm());

  // Pressed before "beta", dragged to before "line" in the next paragraph, released there.
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{6, 0})));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(TMemoPos{6, 0}, TMemoPos{6, 0}); })) << "the press placed no caret";
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{3, 1})));
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{7, 1})));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(TMemoPos{6, 0}, TMemoPos{7, 1}); }))
      << "selected " << test::U8(memo->GetSelectedText());
  EXPECT_EQ(memo->GetSelectedText(), u"beta gamma\r\nsecond ");

  // From the second paragraph's end dragged above the memo: the selection ends in the first line
  // below the pointer, as in a GTK text view. (Presses are kept apart, else the two would make a
  // double click.)
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{25, 1})));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(TMemoPos{25, 1}, TMemoPos{25, 1}); }));
  const TRect box = test::ScreenRectOf(memo);
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{PointOf(TMemoPos{6, 0}).X, box.Top - 5}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(TMemoPos{25, 1}, TMemoPos{6, 0}); }))
      << "caret at " << memo->Caret().X << "," << memo->Caret().Y;

  // "gamma" by a drag, then the right button inside it: the selection stays and the menu opens at
  // the pointer, Paste off while the clipboard holds no text, Undo off with no change made.
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{11, 0})));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{16, 0})));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return memo->GetSelectedText() == u"gamma"; }));
  const TPoint inWord = PointOf(TMemoPos{13, 0});
  TMenuPopup* popup = OpenMenuAt(inWord);
  ASSERT_NE(popup, nullptr) << "no menu";
  EXPECT_EQ(memo->GetSelectedText(), u"gamma") << "the right button moved the selection";
  TRect bounds;
  popup->FrameForm()->GetBounds(bounds);
  EXPECT_EQ(bounds.Left, inWord.X);
  EXPECT_EQ(bounds.Top, inWord.Y);
  struct Row {
    int32_t Command;
    const char16_t* Caption;
    bool Enabled;
  };
  const Row rows[] = {{kEditCmdUndo, u"Undo", false}, {kEditCmdRedo, u"Redo", false},  {kEditCmdCut, u"Cut", true},
                      {kEditCmdCopy, u"Copy", true},  {kEditCmdPaste, u"Paste", false}, {kEditCmdDelete, u"Delete", true},
                      {kEditCmdSelectAll, u"Select All", true}};
  for (const Row& r : rows) {
    TFrameListItem* row = RowOf(popup, r.Command);
    ASSERT_NE(row, nullptr) << test::U8(r.Caption);
    const int32_t item = popup->ItemOfRow(row->Index);
    EXPECT_EQ(popup->Menu()->Item(item).Caption, r.Caption);
    EXPECT_EQ(!popup->Menu()->Item(item).Disabled, r.Enabled) << test::U8(r.Caption);
  }
  test::Picture shot;
  const TRect area{box.Left - 10, box.Top - 10, bounds.Right + 10, std::max(bounds.Bottom, box.Bottom) + 10};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_edits", "memo_context_menu.png"), shot);

  // Copy: xclip reads the word, the text is unchanged.
  ASSERT_TRUE(Choose(popup, kEditCmdCopy));
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == "gamma"; })) << "xclip read " << ReadClipboard();
  EXPECT_EQ(memo->GetText(), u"alpha beta gamma\r\nsecond line here and more");

  // Cut: the word leaves the text for the clipboard.
  ASSERT_TRUE(PumpUntil([&] { return memo->GetSelectedText() == u"gamma"; }));
  ASSERT_NE(popup = OpenMenuAt(inWord), nullptr);
  ASSERT_TRUE(Choose(popup, kEditCmdCut));
  EXPECT_TRUE(PumpUntil([&] { return memo->GetText() == u"alpha beta \r\nsecond line here and more"; }));
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == "gamma"; }));

  // Paste at the start of the second paragraph, with the caret placed by a click; the memo keeps
  // the focus, so typing goes on there.
  ASSERT_TRUE(test::MovePointerTo(app, PointOf(TMemoPos{0, 1})));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(TMemoPos{0, 1}, TMemoPos{0, 1}); }));
  ASSERT_NE(popup = OpenMenuAt(PointOf(TMemoPos{0, 1})), nullptr);
  EXPECT_FALSE(popup->Menu()->Item(popup->ItemOfRow(RowOf(popup, kEditCmdPaste)->Index)).Disabled);
  EXPECT_FALSE(popup->Menu()->Item(popup->ItemOfRow(RowOf(popup, kEditCmdUndo)->Index)).Disabled);
  EXPECT_TRUE(popup->Menu()->Item(popup->ItemOfRow(RowOf(popup, kEditCmdCopy)->Index)).Disabled);
  ASSERT_TRUE(Choose(popup, kEditCmdPaste));
  EXPECT_TRUE(PumpUntil([&] { return memo->GetText() == u"alpha beta \r\ngammasecond line here and more"; }));
  ASSERT_TRUE(RunPumping({"xdotool", "type", "--delay", "20", "!"}));
  EXPECT_TRUE(PumpUntil([&] { return memo->GetText() == u"alpha beta \r\ngamma!second line here and more"; }));

  // Select All: from the text's start to its end. The right button away from the caret left it
  // where it was, as in a GTK text view.
  ASSERT_NE(popup = OpenMenuAt(PointOf(TMemoPos{2, 0})), nullptr);
  EXPECT_TRUE(Selected(TMemoPos{6, 1}, TMemoPos{6, 1}));
  ASSERT_TRUE(Choose(popup, kEditCmdSelectAll));
  EXPECT_TRUE(PumpUntil([&] { return Selected(TMemoPos{0, 0}, TMemoPos{31, 1}); }));

  // Esc closes the menu and changes nothing.
  ASSERT_NE(popup = OpenMenuAt(PointOf(TMemoPos{2, 0})), nullptr);
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  EXPECT_TRUE(PumpUntil([&] { return OpenMenuPopupOver(root) == nullptr; }));
  EXPECT_TRUE(Selected(TMemoPos{0, 0}, TMemoPos{31, 1}));
  EXPECT_EQ(memo->GetText(), u"alpha beta \r\ngamma!second line here and more");
}

}  // namespace
}  // namespace slm
