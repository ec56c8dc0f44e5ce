// A key typed at the end of a memo of 5,000 wrapped paragraphs in an 800 x 600 window, until the
// window's dirty region is painted: typing and Backspace in turn, so the text keeps its size.
// Each key must fit in one display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/app/kvTimer2.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/text/ToolkitTextServices.h"

using namespace slm;

// Fresh memory taken per key, counted over the program's own allocations.
namespace {
// Relaxed order is enough, because the counter guards no other data and only its total matters.
std::atomic<int64_t> gNews{0};
}  // namespace

// Replaces the global operator for the whole program, so library and toolkit code that uses plain
// new is counted too, as are arrays, whose default operator calls this one. A size of 0 becomes 1,
// because malloc(0) may return null while new must return a valid pointer or throw.
void* operator new(std::size_t size) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the replaced new takes from malloc
// Has to be replaced together with new: memory from malloc must go back through free. The sized
// form below does the same and ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kWidth = 800, kHeight = 600, kParagraphs = 5000;

// The focused memo starts the caret's blink ticks; with no message loop here they never fire.
class TIdleTimer : public TCustomTimer {
 public:
  // Matches the creator signature that SetTimerCreator takes; the timer it makes only remembers
  // its settings and never calls the handler.
  static TCustomTimer* Create() { return New<TIdleTimer>(); }
  bool GetEnabled() override { return mEnabled; }
  int32_t GetInterval() override { return mInterval; }
  TTimerNotifyEvent GetOnTimer() override { return mOnTimer; }
  void SetEnabled(bool value) override { mEnabled = value; }
  void SetInterval(int32_t value) override { mInterval = value; }
  void SetOnTimer(TTimerNotifyEvent value) override { mOnTimer = std::move(value); }

 private:
  bool mEnabled = false;
  int32_t mInterval = 0;
  TTimerNotifyEvent mOnTimer;
};

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  return New<TFrameScrollBar>(frame, styles, kind);
}

class TBenchKey : public TKeyboardData {
 public:
  TBenchKey(uint8_t kind, uint16_t key) {
    Kind = kind;
    Key = key;
  }
  // Reports every key as up, so the result does not depend on the real keyboard. Modifiers travel
  // in the Modifiers field that RunKey fills.
  void GetKeyStates(uint16_t, int32_t count, bool* flags) override {
    for (int32_t i = 0; i < count; ++i) flags[i] = false;
  }
};

struct TBenchMemo {
  TRootFrame* Frame;
  TRootControl* Root;
  TFrameMemo* Memo;
  // The creator that was in place before, put back by the destructor so that this timer does not
  // outlast the bench.
  TTimerCreator mPreviousTimer;

  TBenchMemo() {
    // Comes before the memo exists, since focusing it starts the caret's ticks and those must use
    // the idle timer.
    mPreviousTimer = SetTimerCreator(&TIdleTimer::Create);
    InstallToolkitTextServices();
    InstallNativeToolkit();
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    // No real window stands behind the frame, so its position is given as the origin.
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
      // Breaks go between paragraphs only: 5,000 paragraphs take 4,999 breaks, and the text ends
      // inside the last one instead of in an empty line.
      if (i) text += u"\r\n";
      const std::string line = "Paragraph " + std::to_string(i) + " of the notes, long enough to wrap once or twice "
                               "in a window of this width when the words keep coming along";
      text.append(line.begin(), line.end());
    }
    Memo->SetText(text);
    Memo->SetFocus();
    // Sent after SetFocus, so that the key can reach the memo and put the caret at the end before
    // timing starts.
    RunKey(kKeyRecordDown, platform::VK_END, 8);  // Ctrl+End
    // Handles what the setup left invalid, so the first timed key does not pay for the whole
    // window.
    Frame->BuildInvalidRegion();
  }
  // Takes things down in reverse: first the controls, with those whose release was deferred, then
  // the toolkit and the shared timer they may use, and last the previous timer creator.
  ~TBenchMemo() {
    Root->Free();
    FreeDeferredControls();
    FinalizeNativeToolkit();
    FreeSharedMultiTimer();
    SetTimerCreator(mPreviousTimer);
  }
  // Makes one key record, sends it through the root and frees it, so the record must not be used
  // after the dispatch.
  void RunKey(uint8_t kind, uint16_t key, uint8_t modifiers = 0) {
    auto* k = New<TBenchKey>(kind, key);
    k->Modifiers = modifiers;
    Root->DispatchKey(k);
    k->Free();
  }
};

void BM_MemoKeyAtEndOf5000Paragraphs(benchmark::State& state) {
  TBenchMemo bench;
  // Tells whether the extra character is in the text. The first pass types x, the second deletes
  // it, so the memo is never more than one character longer than at the start.
  bool typed = false;
  // Read after the bench is built, so the allocations for its 5,000 paragraphs stay out of the
  // count.
  const int64_t news = gNews.load();
  for (auto _ : state) {
    if (typed)
      bench.RunKey(kKeyRecordDown, platform::VK_BACK);
    else
      bench.RunKey(kKeyRecordChar, u'x');
    typed = !typed;
    benchmark::DoNotOptimize(bench.Frame->BuildInvalidRegion());
  }
  state.counters["paragraphs"] = bench.Memo->ParagraphCount();
  // kAvgIterations divides the difference by the number of passes: 3,000 allocations over 1,000
  // keys would show as 3. Typing and Backspace are averaged together.
  state.counters["news_per_key"] =
      benchmark::Counter(static_cast<double>(gNews.load() - news), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MemoKeyAtEndOf5000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
