// A key typed at the end of a memo of 5,000 wrapped paragraphs in an 800 x 600 window, until the
// window's dirty region is painted: typing and Backspace in turn, so the text keeps its size.
// Each key must fit in one display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "editor/controls/edits/kvFrameMemo.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/text/ToolkitTextServices.h"

using namespace slm;

namespace {

constexpr int kWidth = 800, kHeight = 600, kParagraphs = 5000;

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  return New<TFrameScrollBar>(frame, styles, kind);
}

class TBenchKey : public TKeyboardData {
 public:
  TBenchKey(uint8_t kind, uint16_t key) {
    Kind = kind;
    Key = key;
  }
  void GetKeyStates(uint16_t, int32_t count, bool* flags) override {
    for (int32_t i = 0; i < count; ++i) flags[i] = false;
  }
};

struct TBenchMemo {
  TRootFrame* Frame;
  TRootControl* Root;
  TFrameMemo* Memo;

  TBenchMemo() {
    InstallToolkitTextServices();
    InstallNativeToolkit();
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    Root->SetFocused(true);
    Memo = New<TFrameMemo>(Root->CreateChildFrame());
    Memo->SetBounds(TRect{0, 0, kWidth, kHeight});
    Memo->SetWordWrap(true);
    std::u16string text;
    for (int i = 0; i < kParagraphs; ++i) {
      if (i) text += u"\r\n";
      const std::string line = "Paragraph " + std::to_string(i) + " of the notes, long enough to wrap once or twice "
                               "in a window of this width when the words keep coming along";
      text.append(line.begin(), line.end());
    }
    Memo->SetText(text);
    Memo->SetFocus();
    RunKey(kKeyRecordDown, platform::VK_END, 8);  // Ctrl+End
    Frame->BuildInvalidRegion();
  }
  ~TBenchMemo() {
    Root->Free();
    FreeDeferredControls();
    FinalizeNativeToolkit();
  }
  void RunKey(uint8_t kind, uint16_t key, uint8_t modifiers = 0) {
    auto* k = New<TBenchKey>(kind, key);
    k->Modifiers = modifiers;
    Root->DispatchKey(k);
    k->Free();
  }
};

void BM_MemoKeyAtEndOf5000Paragraphs(benchmark::State& state) {
  TBenchMemo bench;
  bool typed = false;
  for (auto _ : state) {
    if (typed)
      bench.RunKey(kKeyRecordDown, platform::VK_BACK);
    else
      bench.RunKey(kKeyRecordChar, u'x');
    typed = !typed;
    benchmark::DoNotOptimize(bench.Frame->BuildInvalidRegion());
  }
  state.counters["paragraphs"] = bench.Memo->ParagraphCount();
}
BENCHMARK(BM_MemoKeyAtEndOf5000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
