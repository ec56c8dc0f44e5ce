// The editor's program block: the mode a command line asks for, what each mode gets through its
// hook, the refusal without 3D, and the end of the process under the exit watchdog.
#include "editor/app/program/SlmProgramModes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/app/program/SlmProgramBlock.h"
#include "engine/effects/SlmSlideEffect.h"
#include "foundation/app/kxUnitStartup.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/winWavConverters.h"
#include "platform/base/PlatformMessageBox.h"
#include "render/gl/DXDev3D.h"
#include "toolkit/text/winTextVectorizer.h"

namespace slm {
namespace {

const char* ModeName(TProgramMode mode) {
  switch (mode) {
    case TProgramMode::Downloader: return "downloader";
    case TProgramMode::Bridge: return "bridge";
    case TProgramMode::Encoder: return "encoder";
    case TProgramMode::FrameServer: return "frame server";
    case TProgramMode::MainWindow: return "main window";
  }
  return "?";
}

TEST(ProgramModes, TheCommandLineChoosesTheModeAndItsArgument) {
  struct Case {
    std::vector<std::u16string> Tokens;
    TProgramMode Mode;
    std::u16string Argument;
  };
  const Case cases[] = {
      {{u"Photavia"}, TProgramMode::MainWindow, u""},
      {{}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"show.slm"}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"-dwnldhlp"}, TProgramMode::Downloader, u""},
      // Any case, any position, and before the switches of token 1.
      {{u"Photavia", u"show.slm", u"-DWNLDHLP"}, TProgramMode::Downloader, u""},
      {{u"Photavia", u"a", u"b", u"-DwNlDhLp"}, TProgramMode::Downloader, u""},
      {{u"Photavia", u"-bridge", u"-dwnldhlp"}, TProgramMode::Downloader, u""},
      {{u"Photavia", u"-dwnldhlpx"}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"-bridge", u"7F3A"}, TProgramMode::Bridge, u""},
      {{u"Photavia", u"-bridge"}, TProgramMode::Bridge, u""},
      // Token 1 is compared exactly, and only token 1.
      {{u"Photavia", u"-BRIDGE", u"7F3A"}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"show.slm", u"-bridge"}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"-encoder"}, TProgramMode::Encoder, u""},
      {{u"Photavia", u"-encoder", u"1|show.slm|out.mp4"}, TProgramMode::Encoder, u"1|show.slm|out.mp4"},
      {{u"Photavia", u"-Encoder", u"1|a"}, TProgramMode::MainWindow, u""},
      {{u"Photavia", u"-frameserver", u"request"}, TProgramMode::FrameServer, u"request"},
      {{u"Photavia", u"-frameserver"}, TProgramMode::FrameServer, u""},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::u16string& t : c.Tokens) row += WideToUTF8(t) + " ";
    const TProgramModeChoice choice = ChooseProgramMode(c.Tokens);
    EXPECT_EQ(ModeName(choice.Mode), std::string(ModeName(c.Mode))) << row;
    EXPECT_EQ(choice.Argument, c.Argument) << row;
  }
}

// The block on the test's thread, with an application, recording hooks, a 3D probe of the test's
// choice and a recorded message box; everything is put back afterwards.
class ProgramBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    ASSERT_EQ(GetVCLApplication(), nullptr);
    app = CreateVCLApplication(true, true);
    for (TProgramMode mode : {TProgramMode::Downloader, TProgramMode::Bridge, TProgramMode::Encoder,
                              TProgramMode::FrameServer})
      *ProgramModeHook(mode) = [this, mode](const std::u16string& argument) {
        ran.push_back(std::string(ModeName(mode)) + " " + WideToUTF8(argument));
      };
    previousBox = platform::SetMessageBoxHandler([this](const platform::TMessageBoxRequest& box) {
      boxes.push_back(box);
      return 1;
    });
    previousProbe = SetDirect3DProbe(&WithHardware);
    previousPresentation = GetPresentationMode();
  }
  void TearDown() override {
    for (TProgramMode mode : {TProgramMode::Downloader, TProgramMode::Bridge, TProgramMode::Encoder,
                              TProgramMode::FrameServer})
      *ProgramModeHook(mode) = nullptr;
    platform::SetMessageBoxHandler(previousBox);
    SetDirect3DProbe(previousProbe);
    SetPresentationMode(previousPresentation);
    SlideEffectBridgeMode = false;
    SetEncoderProcess(false);
    if (!app->Finalised()) app->Shutdown();
    app->Free();
  }
  static bool WithHardware() { return true; }
  static bool WithoutHardware() { return false; }

  TVCLApplication* app = nullptr;
  std::vector<std::string> ran;
  std::vector<platform::TMessageBoxRequest> boxes;
  platform::MessageBoxHandler previousBox;
  TDirect3DProbe previousProbe = nullptr;
  uint8_t previousPresentation = 0;
};

TEST_F(ProgramBlock, EachModeGetsItsArgumentAndSetsItsFlagsWithoutAWindow) {
  struct Case {
    std::vector<std::u16string> Tokens;
    bool Hardware;
    const char* Ran;  // the hook that ran with its argument; "" none
    bool Box;
    TProgramBlockEnd End;
    bool Bridge, Encoder, ShowsMainForm;
  };
  const Case cases[] = {
      // The downloader comes before the 3D check and ends the block by itself.
      {{u"Photavia", u"a.jpg", u"-DWNLDHLP"}, false, "downloader ", false, TProgramBlockEnd::Plain, false, false, true},
      {{u"Photavia", u"-bridge", u"7F3A"}, true, "bridge ", false, TProgramBlockEnd::Watched, true, false, true},
      {{u"Photavia", u"-encoder"}, true, "encoder ", false, TProgramBlockEnd::Watched, false, true, true},
      {{u"Photavia", u"-encoder", u"1|a.slm"}, true, "encoder 1|a.slm", false, TProgramBlockEnd::Watched, false, true, true},
      {{u"Photavia", u"-frameserver", u"req"}, true, "frame server req", false, TProgramBlockEnd::Watched, false, false, false},
      // Without 3D every other mode is refused with the box, before the application is touched.
      {{u"Photavia", u"-bridge", u"7F3A"}, false, "", true, TProgramBlockEnd::Plain, false, false, true},
      {{u"Photavia", u"-encoder", u"1|a.slm"}, false, "", true, TProgramBlockEnd::Plain, false, false, true},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::u16string& t : c.Tokens) row += WideToUTF8(t) + " ";
    row += c.Hardware ? "(3D)" : "(no 3D)";
    ran.clear();
    boxes.clear();
    SlideEffectBridgeMode = false;
    SetEncoderProcess(false);
    app->SetShowMainForm(true);
    app->SetTitle(u"");
    SetPresentationMode(0);
    SetDirect3DProbe(c.Hardware ? &WithHardware : &WithoutHardware);

    EXPECT_EQ(RunProgramBlock(c.Tokens), c.End) << row;
    EXPECT_EQ(ran, *c.Ran ? std::vector<std::string>{c.Ran} : std::vector<std::string>{}) << row;
    ASSERT_EQ(boxes.size(), c.Box ? 1u : 0u) << row;
    if (c.Box) {
      EXPECT_EQ(boxes[0].Caption, "Photavia") << row;
      // The shipped English text.
      EXPECT_EQ(boxes[0].Text, "This computer has no 3D graphics device that Photavia can use.") << row;
      EXPECT_EQ(boxes[0].Icon, platform::TMessageBoxIcon::Error) << row;
      EXPECT_EQ(boxes[0].Owner, nullptr) << row;
    }
    EXPECT_EQ(SlideEffectBridgeMode, c.Bridge) << row;
    EXPECT_EQ(IsEncoderProcess(), c.Encoder) << row;
    EXPECT_EQ(app->ShowMainForm(), c.ShowsMainForm) << row;
    EXPECT_EQ(app->MainForm(), nullptr) << row << ": no mode here makes a window";
    const bool ranOn = c.End == TProgramBlockEnd::Watched;
    EXPECT_EQ(app->GetTitle(), ranOn ? u"Photavia" : u"") << row;
    EXPECT_EQ(GetPresentationMode(), ranOn ? 1 : 0) << row;
  }
}

// A mode that raises while it starts shows the error under the title and makes no window; the
// block goes on to its end.
TEST_F(ProgramBlock, AModeThatFailsToStartShowsWhyAndMakesNoWindow) {
  *ProgramModeHook(TProgramMode::Bridge) = [](const std::u16string&) {
    throw std::runtime_error("The bridge's shared block is missing");
  };
  EXPECT_EQ(RunProgramBlock({u"Photavia", u"-bridge", u"7F3A"}), TProgramBlockEnd::Watched);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "Photavia");
  EXPECT_EQ(boxes[0].Text, "The bridge's shared block is missing.");
  EXPECT_EQ(boxes[0].Icon, platform::TMessageBoxIcon::Error);
  EXPECT_EQ(app->MainForm(), nullptr);
}

// A mode whose unit is not built yet says so on the error output; the block goes on to its end.
TEST_F(ProgramBlock, AModeWithoutItsHookSaysSoOnTheErrorOutput) {
  *ProgramModeHook(TProgramMode::Encoder) = nullptr;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgramBlock({u"Photavia", u"-encoder", u"1|a"}), TProgramBlockEnd::Watched);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Photavia: the -encoder mode is not available in this build\n"), std::string::npos) << err;
  EXPECT_TRUE(ran.empty());
}

// The process's end: a finalisation that never returns is cut off by the watchdog with code 1
// (after its 12 s on the real clock); a shutdown that finishes ends with 0.
TEST(ExitWatchdog, AHeldShutdownEndsWithOneAndAFreeOneWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartProgramUnit("HeldUnit", {}, [] {}, [] {
          std::promise<void> never;
          never.get_future().wait();
        });
        std::exit(EndProgramBlock(TProgramBlockEnd::Watched));
      },
      ::testing::ExitedWithCode(1), "did not end in time");
  EXPECT_EXIT(
      {
        bool ended = false;
        StartProgramUnit("FreeUnit", {}, [] {}, [&ended] { ended = true; });
        const int32_t code = EndProgramBlock(TProgramBlockEnd::Watched);
        std::exit(ended ? code : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace slm
