// The world of the file-command menus under test: a folder of items, a stand-in "xdg-open" first
// on PATH that writes "<argument count>|<first argument>" into a pipe the test reads, a trash of
// the test's own ($XDG_DATA_HOME), a clipboard of the process and a recorder of properties calls;
// and a fixture with that world and a focused panel on a window that owns the menus.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/menus/winExplorerMenu.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm::test {

class TShellMenuWorld {
 public:
  TShellMenuWorld() {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "items/sub folder");
    std::filesystem::create_directories(dir / "data");
    const std::string fifo = dir / "opened";
    ::mkfifo(fifo.c_str(), 0600);
    // Our own writer end keeps the pipe from reading as closed between openers.
    mRead = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    mWrite = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string script = dir / "bin/xdg-open";
    WriteBytes(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + fifo + "'\n");
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    mPath = std::make_unique<ScopedEnv>("PATH", dir / "bin" + ":" + (path ? path : "/usr/bin:/bin"));
    WriteBytes(Item("-photo one;$(x).jpg"), "jpeg");
    WriteBytes(Item("notes.txt"), "notes");
    WriteBytes(Item("run.sh"), "#!/bin/sh\necho no\n");
    mPrevBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    mPrevHook = SetShellPropertiesHook([this](TFrameControl*, const std::vector<std::u16string>& items) {
      PropertiesCalls.push_back(items);
    });
  }
  ~TShellMenuWorld() {
    SetShellPropertiesHook(mPrevHook);
    UninstallClipboard();
    platform::SetClipboardTextBackend(mPrevBackend);
    ::close(mRead);
    ::close(mWrite);
  }

  std::string Item(const std::string& name) const { return dir / ("items/" + name); }
  std::u16string WItem(const std::string& name) const { return UTF8ToWide(Item(name)); }
  std::string TrashFiles(const std::string& name) const { return dir / ("data/Trash/files/" + name); }

  // The next line an opener wrote; empty when none came within ten seconds (the opener runs on
  // its own, started and not waited for).
  std::string NextOpened() {
    std::string line;
    while (true) {
      const size_t end = mPending.find('\n');
      if (end != std::string::npos) {
        line = mPending.substr(0, end);
        mPending.erase(0, end + 1);
        return line;
      }
      pollfd p{mRead, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return std::string();
      char buffer[512];
      const ssize_t n = ::read(mRead, buffer, sizeof buffer);
      if (n > 0) mPending.append(buffer, static_cast<size_t>(n));
    }
  }

  TempDir dir;
  ScopedEnv dataHome{"XDG_DATA_HOME", dir / "data"};
  std::vector<std::vector<std::u16string>> PropertiesCalls;

 private:
  int mRead = -1;
  int mWrite = -1;
  std::string mPending;
  std::unique_ptr<ScopedEnv> mPath;
  std::shared_ptr<platform::IClipboardTextBackend> mPrevBackend;
  TShellPropertiesHook mPrevHook;
};

inline std::u16string ClipboardText() {
  std::u16string text;
  if (Clipbrd()) Clipbrd()->GetText(text);
  return text;
}

class ShellMenuFormTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    world = std::make_unique<TShellMenuWorld>();
    owner = New<TWinForm>();
    owner->SetBorderStyle(0);
    owner->SetBounds(TRect{100, 100, 500, 400});
    root = owner->RootControl();
    field = AddPanel(root, TRect{10, 10, 110, 30}, 0xFFFFFFFF);
    owner->Show();
    field->SetFocus();
  }
  void TearDown() override {
    owner->Free();
    FreeDeferredControls();
    world.reset();
    ControlsTest::TearDown();
  }

  std::unique_ptr<TShellMenuWorld> world;
  TWinForm* owner = nullptr;
  TWinRootControl* root = nullptr;
  TTestPanel* field = nullptr;
};

}  // namespace slm::test
