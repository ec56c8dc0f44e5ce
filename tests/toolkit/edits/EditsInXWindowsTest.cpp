// Edits in real X11 windows, typed into by xdotool as a user types: a fresh copy of the test
// program (RunXChild) starts an X server of its own and then its windows the way the programs
// start theirs (SDL's event layer and window host, the text services, the native toolkit), with
// nothing installed on top by the test. What the edits hold afterwards, and what xclip reads from
// the clipboard, is what a user expects.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/kvTimer2.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/edits/EditTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/system/XClipboardSupport.h"
#include "toolkit/text/ToolkitTextServices.h"

// Last: its macros (None, Bool, Status...) would clash with the names above.
#include <X11/Xlib.h>

namespace slm {
namespace {

namespace p = platform;

constexpr const char* kCaption = "Edits under X";

// Characters no key of the server's keymap types: they get keys of their own before the program
// reads the keymap, so xdotool presses those keys instead of remapping one while it types.
void MapSpareKeys(const std::string& display, const std::vector<KeySym>& keysyms) {
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr) << display;
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(x, &first, &last);
  KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &perCode);
  size_t next = 0;
  for (int code = last; code >= first && next < keysyms.size(); --code) {
    bool free = true;
    for (int i = 0; i < perCode; ++i) free = free && map[(code - first) * perCode + i] == NoSymbol;
    if (!free) continue;
    KeySym sym = keysyms[next++];
    XChangeKeyboardMapping(x, code, 1, &sym, 1);
  }
  XFree(map);
  XSync(x, False);
  XCloseDisplay(x);
  ASSERT_EQ(next, keysyms.size()) << "no spare key codes";
}

// One program's worth of windows on an X server of its own: a form with a plain edit and an edit
// combo, started as the programs start (the clipboard object included, which nothing here installs).
class TXProgram {
 public:
  TXProgram() : mXvfb(24, "800x600"), mDisplay("DISPLAY", mXvfb.Display()), mDriver("SDL_VIDEODRIVER", "x11") {}
  ~TXProgram() {
    if (Form) Form->Free();
    FreeDeferredControls();
    if (mStarted) {
      FinalizeNativeToolkit();
      p::RemoveSdlWindowHost();
      p::SetEventBackend(nullptr);
      FreeSharedMultiTimer();
      if (!mApp->Finalised()) mApp->Shutdown();
      mApp->Free();
      SetTimerCreator(mPreviousTimer);
    }
  }
  TXProgram(const TXProgram&) = delete;
  TXProgram& operator=(const TXProgram&) = delete;

  // False (with a failure reported) when the server, SDL or the window did not come up.
  bool Start() {
    if (mXvfb.Display().empty()) {
      ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    // U+1F600 and the combining acute accent.
    MapSpareKeys(mXvfb.Display(), {0x0101F600, 0x01000301});
    mPreviousTimer = RegisterWinTimer();
    mApp = CreateVCLApplication(true, true);
    mStarted = true;
    if (!p::InstallSdlEventBackend() || !p::InstallSdlWindowHost()) {
      ADD_FAILURE() << "SDL: " << SDL_GetError();
      return false;
    }
    InstallToolkitTextServices();
    InstallNativeToolkit();
    Form = New<TWinForm>();
    Form->SetCaption(UTF8ToWide(kCaption));
    Form->SetBounds(TRect{40, 40, 440, 240});
    TWinRootControl* root = Form->RootControl();
    Edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
    Edit->SetBounds(TRect{10, 10, 390, 34});
    ComboEdit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
    ComboEdit->SetBounds(TRect{10, 50, 200, 74});
    Combo = test::AttachRecordingCombo(root, ComboEdit);
    Form->Show();
    // The X focus to the window, as a click on it would give.
    if (!Xdo({"search", "--sync", "--name", std::string("^") + kCaption + "$", "windowfocus", "--sync"})) return false;
    return PumpUntil([&] { return p::GetActiveWindow() == Form->Handle(); }, "the window's activation");
  }

  // Handles messages until the condition holds; the limit only ends a run that went wrong (which
  // is reported unless quiet).
  template <class F>
  bool PumpUntil(F done, const std::string& what, bool quiet = false, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      mApp->ProcessMessages();
      p::WaitMessage(20);
    }
    if (!done() && !quiet) ADD_FAILURE() << "never came: " << what;
    return done();
  }

  // Runs a program, handling messages meanwhile (xclip waits for the program's answer); its
  // failure is reported unless quiet.
  bool RunPumping(const std::vector<std::string>& args, bool quiet = false) {
    const pid_t pid = test::Spawn(args);
    if (pid <= 0) {
      ADD_FAILURE() << args[0] << " did not start";
      return false;
    }
    int status = 0;
    bool reaped = false;
    const bool ended =
        PumpUntil([&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; }, args[0] + " to end");
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    const bool ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!quiet) EXPECT_TRUE(ok) << args[0] << " failed";
    return ok;
  }

  bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunPumping(args);
  }
  // Keys pressed and released in turn ("ctrl+a", "KP_Insert", ...).
  bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdo(args);
  }

  // What xclip reads; "<none>" while nobody offers text (before the first copy, say).
  std::string ReadClipboard() {
    const std::string out = mDir.Path() + "/out.txt";
    if (!RunPumping({"sh", "-c", "exec xclip -selection clipboard -o > '" + out + "' 2>/dev/null"}, true))
      return "<none>";
    return test::ReadBytes(out);
  }
  // xclip keeps the selection in a child of its own, which answers in its own time.
  bool WriteClipboard(const std::string& utf8) {
    test::WriteBytes(mDir.Path() + "/in.txt", utf8);
    return RunPumping({"xclip", "-selection", "clipboard", "-i", mDir.Path() + "/in.txt"}) &&
           PumpUntil([&] { return ReadClipboard() == utf8; }, "xclip's text on the clipboard");
  }

  TWinForm* Form = nullptr;
  TFrameEdit* Edit = nullptr;
  TFrameEdit* ComboEdit = nullptr;
  test::TRecordingCombo* Combo = nullptr;

 private:
  test::TXvfb mXvfb;
  test::ScopedEnv mDisplay;
  test::ScopedEnv mDriver;
  test::TempDir mDir;
  bool mStarted = false;
  TVCLApplication* mApp = nullptr;
  TTimerCreator mPreviousTimer = nullptr;
};

#define SLM_REQUIRE_X_TOOLS() \
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xclip"}), "Xvfb, xdotool or xclip missing")

// The clipboard keys of every edit reach the system clipboard in a program as it starts: what
// the edit copies or cuts, xclip reads; what xclip puts there, the edit pastes.
TEST(EditsInXWindows, ClipboardKeysRoundTripWithOtherPrograms) {
  SLM_REQUIRE_X_TOOLS();
  if (test::RunXChild("EditsInXWindows.ClipboardKeysRoundTripWithOtherPrograms")) return;
  TXProgram x;
  ASSERT_TRUE(x.Start());
  TFrameEditText* text = x.Edit->TextControl();
  struct Case {
    const char* Name;
    const char16_t* Start;  // all selected
    const char* Clipboard;  // put there by xclip first; nil: left alone
    std::vector<std::string> Keys;
    const char16_t* Text;
    const char* Read;  // what xclip reads afterwards
  };
  const Case cases[] = {
      {"Ctrl+C", u"caf\u00e9 cr\u00e8me", nullptr, {"ctrl+c"}, u"caf\u00e9 cr\u00e8me", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"Ctrl+V", u"old", "\xE2\x82\xAC 5", {"ctrl+v"}, u"\u20ac 5", "\xE2\x82\xAC 5"},
      {"Ctrl+X", u"cut me", "other", {"ctrl+x"}, u"", "cut me"},
      {"Ctrl+Insert", u"copy \U0001F600", "other", {"ctrl+Insert"}, u"copy \U0001F600", "copy \xF0\x9F\x98\x80"},
      {"Shift+Insert", u"old", "pasted", {"shift+Insert"}, u"pasted", "pasted"},
  };
  for (const Case& c : cases) {
    text->SetText(c.Start);
    text->SetFocus();
    if (c.Clipboard) { ASSERT_TRUE(x.WriteClipboard(c.Clipboard)) << c.Name; }
    // A paste asks the clipboard's owner, whose answer SDL awaits for a second only: on a loaded
    // machine the keys are pressed again (over the whole text, so that a repeat changes nothing).
    for (int attempt = 1; attempt <= 3; ++attempt) {
      text->SelectAll();
      ASSERT_TRUE(x.Keys(c.Keys)) << c.Name;
      if (x.PumpUntil([&] { return text->GetText() == c.Text && x.ReadClipboard() == c.Read; }, c.Name,
                      attempt < 3, 8))
        break;
    }
    EXPECT_EQ(text->GetText(), c.Text) << c.Name;
    EXPECT_EQ(x.ReadClipboard(), c.Read) << c.Name;
  }
}

// Alt with another key: Alt+Down opens an edit combo's list (the arrow block is no keypad digit),
// Alt+letter types nothing, and Alt held over keypad digits types the character of the code.
TEST(EditsInXWindows, AltKeysOpenCombosTypeCodesAndNoLetters) {
  SLM_REQUIRE_X_TOOLS();
  if (test::RunXChild("EditsInXWindows.AltKeysOpenCombosTypeCodesAndNoLetters")) return;
  TXProgram x;
  ASSERT_TRUE(x.Start());
  TFrameEditText* text = x.Edit->TextControl();
  text->SetText(u"");
  text->SetFocus();
  struct Case {
    const char* Name;
    std::vector<std::string> Args;  // for xdotool; each row ends by typing "x"
    const char16_t* Text;
  };
  // Num Lock is off: the keypad gives Insert, End, Down, Page Down...
  const Case cases[] = {
      // As keypad digits Home and Page Down would be 7 and 3, an "I".
      {"Alt with the navigation block", {"keydown", "Alt_L", "key", "Home", "Next", "keyup", "Alt_L"}, u"x"},
      {"Alt+letter", {"key", "alt+e"}, u"x"},
      {"Alt+0233", {"keydown", "Alt_L", "key", "KP_Insert", "KP_Down", "KP_Next", "KP_Next", "keyup", "Alt_L"},
       u"\u00e9x"},
      {"Alt+65", {"keydown", "Alt_L", "key", "KP_Right", "KP_Begin", "keyup", "Alt_L"}, u"Ax"},
  };
  for (const Case& c : cases) {
    text->SetText(u"");
    std::vector<std::string> args = c.Args;
    for (const char* a : {"type", "x"}) args.push_back(a);
    ASSERT_TRUE(x.Xdo(args)) << c.Name;
    x.PumpUntil([&] { return !text->GetText().empty() && text->GetText().back() == u'x'; }, c.Name);
    EXPECT_EQ(text->GetText(), c.Text) << c.Name;
  }
  TFrameEditText* combo = x.ComboEdit->TextControl();
  combo->SetFocus();
  ASSERT_TRUE(x.Xdo({"key", "alt+Down", "type", "x"}));
  x.PumpUntil([&] { return combo->GetText() == u"x"; }, "the combo's text");
  EXPECT_EQ(x.Combo->Opened, (std::vector<TFrameControl*>{x.ComboEdit}));
  EXPECT_EQ(combo->GetText(), u"x");
}

// Characters of more than one UTF-16 unit (above U+FFFF, a letter with a combining mark) are typed,
// stepped over and deleted whole.
TEST(EditsInXWindows, CharactersAboveTheBasicPlaneAndMarksAreTypedAndEditedWhole) {
  SLM_REQUIRE_X_TOOLS();
  if (test::RunXChild("EditsInXWindows.CharactersAboveTheBasicPlaneAndMarksAreTypedAndEditedWhole")) return;
  TXProgram x;
  ASSERT_TRUE(x.Start());
  TFrameEditText* text = x.Edit->TextControl();
  text->SetText(u"");
  text->SetFocus();
  struct Step {
    const char* Name;
    std::vector<std::string> Args;
    const char16_t* Text;
    int32_t Caret;
  };
  const Step steps[] = {
      {"typed", {"type", "x\xF0\x9F\x98\x80y"}, u"x\U0001F600y", 4},
      {"Left over y", {"key", "Left"}, u"x\U0001F600y", 3},
      {"Left over the pair", {"key", "Left"}, u"x\U0001F600y", 1},
      {"Delete takes the pair", {"key", "Delete"}, u"xy", 1},
      {"typed again", {"type", "\xF0\x9F\x98\x80"}, u"x\U0001F600y", 3},
      {"Backspace takes the pair", {"key", "BackSpace"}, u"xy", 1},
      {"a letter and its mark", {"type", "e\xCC\x81"}, u"xe\u0301y", 3},
      {"Left over both", {"key", "Left"}, u"xe\u0301y", 1},
      {"Right over both", {"key", "Right"}, u"xe\u0301y", 3},
      {"Backspace takes both", {"key", "BackSpace"}, u"xy", 1},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(x.Xdo(s.Args)) << s.Name;
    x.PumpUntil([&] { return text->GetText() == s.Text && text->Caret() == s.Caret; }, s.Name);
    EXPECT_EQ(text->GetText(), s.Text) << s.Name;
    EXPECT_EQ(text->Caret(), s.Caret) << s.Name;
    EXPECT_EQ(text->Anchor(), s.Caret) << s.Name;
  }
}

}  // namespace
}  // namespace slm
