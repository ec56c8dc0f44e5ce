// Opening a folder of 10,000 files in the file list's details mode: from SetFolder until the
// first screenful is painted (the lister's thread reads the folder, the answer comes back on the
// main thread, the rows are made, those in view get their captions and the window's invalid
// region is painted). Against `ls -l` of the same folder, timed in the same run (best of three,
// output to /dev/null, process start included). The counter "ratio" is our time divided by ls's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "editor/controls/services/winIconUtils.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/text/ToolkitTextServices.h"

using namespace slm;

namespace {

constexpr int kFiles = 10000;
constexpr int32_t kWidth = 1280, kHeight = 800;

struct TFolder {
  std::string Dir;
  double LsSeconds = 0;
};

const TFolder& Folder() {
  static const TFolder folder = [] {
    TFolder f;
    char pattern[] = "/tmp/slm-bench-filelist-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    f.Dir = pattern;
    const std::string body(1000, 'x');
    for (int i = 0; i < kFiles; ++i) {
      // Sizes differ so that the size column has work; names as a camera writes them.
      std::ofstream(f.Dir + "/IMG_" + std::to_string(10000 + i) + ".jpg", std::ios::binary)
          .write(body.data(), static_cast<std::streamsize>(i % body.size()));
    }
    f.LsSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      if (bench::Run("ls -l " + f.Dir + " > /dev/null") != 0) return TFolder{f.Dir, 0};
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      f.LsSeconds = std::min(f.LsSeconds, seconds);
    }
    return f;
  }();
  return folder;
}

TVCLApplication* Toolkit() {
  static TVCLApplication* app = [] {
    RegisterWinTimer();
    TVCLApplication* a = CreateVCLApplication(true, true);
    InstallToolkitTextServices();
    InstallNativeToolkit();
    InstallThemedControls();
    InstallShellIcons();
    return a;
  }();
  return app;
}

// Rows in view with their captions made.
int32_t RealizedRows(TFrameFileListHelper* list) {
  int32_t n = 0;
  TFrameList* rows = list->ListBox()->List;
  for (int32_t i = 0; i < rows->Count(); ++i) n += static_cast<TFrameFileListItem*>(rows->GetItem(i))->Realized;
  return n;
}

void BM_FileListOpenFolder10000Details(benchmark::State& state) {
  const TFolder& folder = Folder();
  TVCLApplication* app = Toolkit();
  double ours = 0;
  int32_t painted = 0;
  for (auto _ : state) {
    auto* frame = New<TRootFrame>();
    frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    auto* root = New<TRootControl>(frame);
    frame->SetBounds(0, 0, kWidth, kHeight);
    root->SetSize(kWidth, kHeight);
    auto* list = new TFrameFileListHelper(root->CreateChildFrame());
    list->AfterConstruction();
    list->SetBounds(TRect{0, 0, kWidth, kHeight});
    list->SetViewMode(kFileViewDetails);
    frame->BuildInvalidRegion();

    const auto start = std::chrono::steady_clock::now();
    list->SetFolder(UTF8ToWide(folder.Dir));
    while (list->ItemCount() < kFiles) {
      app->ProcessMessages();
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) break;
    }
    const bool listed = list->ItemCount() >= kFiles;
    if (listed) frame->BuildInvalidRegion();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    painted = listed ? RealizedRows(list) : 0;
    root->Free();
    FreeDeferredControls();
    if (!listed) {
      state.SkipWithError("the listing never arrived");
      return;
    }
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  state.counters["rows_painted"] = painted;
  if (folder.LsSeconds > 0) {
    state.counters["ls_ms"] = folder.LsSeconds * 1000;
    state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / folder.LsSeconds;
  }
}
BENCHMARK(BM_FileListOpenFolder10000Details)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
