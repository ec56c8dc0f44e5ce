/*
 * Checks the text that log calls produce, from the pure line builder up to logs shared between
 * threads. Most tests collect finished lines through a log's output callback or capture the
 * debugger output, then compare them whole. The later tests go through the process-wide log, which
 * SetLog swaps and LogWrite writes to, so they leave a usable log installed when they end. The
 * last test blocks a worker inside an output call to show that a replaced log outlives the write
 * in progress.
 */
#include "foundation/app/kxLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/PlatformDebug.h"
#include "support/TestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {
namespace {

// A log whose lines are collected.
struct Collected {
  TLog* Log = New<TLog>();
  std::vector<std::u16string> Lines;
  Collected() {
    // The callback keeps a pointer to this object, so a Collected must stay where it was built and
    // not be copied. The destructor body frees the log before Lines is destroyed.
    Log->OnOutput = [this](const std::u16string& line) { Lines.push_back(line); };
  }
  ~Collected() { Log->Free(); }
  // With no line collected the answer matches none of the expected texts, so a missing line fails
  // as a mismatch instead of reading back() of an empty vector.
  std::u16string Last() const { return Lines.empty() ? u"<none>" : Lines.back(); }
};

TEST(LogTest, LineBuilding) {
  struct Case {
    const char16_t* prefix;
    bool thread, time;
    uint32_t tid, ms;
    const char16_t* text;
    const char16_t* line;
  };
  // The thread id is padded to four hex digits but not cut: 0x1A2 gives #01A2 and 0x12345 gives
  // #12345. A time of 0 is still printed, and empty text leaves the bare prefix without an added
  // separator.
  const std::vector<Case> cases = {
      {u"", false, false, 0x1A2, 1234, u"n=5", u"n=5"},
      {u"", true, false, 0x1A2, 1234, u"text", u"#01A2 text"},
      {u"", true, true, 0x1A2, 1234, u"text", u"#01A2 [1234] text"},
      {u"", false, true, 0x1A2, 0, u"text", u"[0] text"},
      {u"P: ", true, true, 0x12345, 7, u"x", u"P: #12345 [7] x"},
      {u"P: ", false, false, 1, 1, u"", u"P: "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LogLine(c.prefix, c.thread, c.time, c.tid, c.ms, c.text), c.line) << WideToUTF8(c.line);
}

TEST(LogTest, WritersBuildOneLineEach) {
  Collected c;
  struct Case {
    std::function<void(TLog&)> write;
    const char16_t* line;
  };
  // Array integers keep their low 32 bits as a signed value: 0x100000005 gives 5 and 0xFFFFFFFF
  // gives -1. A timer that was not started reads 0, and with both prefix and suffix empty the
  // writer falls back to "name: n ms.". The lone byte 0xFF is not valid UTF-8 and turns into
  // U+FFFD.
  const std::vector<Case> cases = {
      {[](TLog& l) { l.WriteInt(u"n=", 5, u""); }, u"n=5"},
      {[](TLog& l) { l.WriteInt(u"<", -12, u">"); }, u"<-12>"},
      {[](TLog& l) { l.WriteBool(u"b=", true, u";"); }, u"b=True;"},
      {[](TLog& l) { l.WriteBool(u"", false, u""); }, u"False"},
      {[](TLog& l) { l.WriteFloat(u"f=", 1.5, u""); }, u"f=1.5"},
      {[](TLog& l) { l.WriteFloat(u"", 2.0, u"!"); }, u"2!"},
      {[](TLog& l) { l.WriteFloatArray(u"[", {0.25, -3.0}, u"]"); }, u"[0.25, -3]"},
      {[](TLog& l) { l.WriteIntArray(u"a: ", {1, -1, 0x100000005LL, 0xFFFFFFFFLL}, u"."); }, u"a: 1, -1, 5, -1."},
      {[](TLog& l) { l.WriteIntArray(u"(", {}, u")"); }, u"()"},
      {[](TLog& l) { l.WritePoint(u"pt ", TPoint{3, -4}, u""); }, u"pt 3, -4"},
      {[](TLog& l) { l.WriteRect(u"r ", TRect{1, 2, 30, 40}, u""); }, u"r 1, 2, 30, 40"},
      {[](TLog& l) { l.WriteNamedTimer("Never", u"", u""); }, u"Never: 0 ms."},
      {[](TLog& l) { l.WriteNamedTimer("Never", u"took ", u" ms"); }, u"took 0 ms"},
      {[](TLog& l) { l.Write(std::string("utf8 \xC3\xA9 \xFF")); }, u"utf8 \u00E9 \uFFFD"},
  };
  for (const Case& k : cases) {
    const size_t before = c.Lines.size();
    k.write(*c.Log);
    // Must stop the test here: without a new line, Last() would return the line of the previous
    // case.
    ASSERT_EQ(c.Lines.size(), before + 1);
    EXPECT_EQ(c.Last(), k.line) << WideToUTF8(k.line);
  }
}

TEST(LogTest, PrefixAndFlagsApplyToCompositeWriters) {
  Collected c;
  c.Log->Prefix = u"Log: ";
  c.Log->ShowThreadId = true;
  c.Log->WriteInt(u"n=", 5, u"");
  // The write happens on this thread, so its own id is the one to expect.
  const std::u16string expected = u"Log: #" + IntToHexW(4, platform::CurrentThreadId()) + u" n=5";
  EXPECT_EQ(c.Last(), expected);
  c.Log->ShowThreadId = false;
  c.Log->ShowTime = true;
  c.Log->Write(u"t");
  const std::u16string line = c.Last();
  // The time differs from run to run, so only the text before and after it is compared; rfind with
  // position 0 means "starts with".
  ASSERT_EQ(line.rfind(u"Log: [", 0), 0u);
  EXPECT_EQ(line.substr(line.size() - 3), u"] t");
}

TEST(LogTest, TimersMeasureFromTheirStart) {
  Collected c;
  uint32_t tick = 0;
  c.Log->StartTimer(tick);
  EXPECT_LE(tick, GetTickMs());
  // Moving the start back replaces a sleep. The subtraction is unsigned, so a tick below 1000
  // wraps in a defined way.
  c.Log->WriteElapsed(u"e=", tick - 1000, u"");
  // At least the 1000 ms the tick was set back.
  const std::u16string e = c.Last().substr(2);
  EXPECT_GE(std::stoi(WideToUTF8(e)), 1000);
  c.Log->StartNamedTimer("Load");
  // Overwrites the start tick stored under the name, which makes the timer look 500 ms old at
  // once.
  c.Log->Timers.SetValue("Load", static_cast<int32_t>(GetTickMs() - 500));
  c.Log->WriteNamedTimer("Load", u"", u"");
  const std::string named = WideToUTF8(c.Last());
  ASSERT_EQ(named.rfind("Load: ", 0), 0u);
  // "Load: " is six characters long, so the number starts at index 6, and stoi stops at the space
  // before "ms".
  EXPECT_GE(std::stoi(named.substr(6)), 500);
  EXPECT_EQ(named.substr(named.size() - 4), " ms.");
}

TEST(LogTest, StdLogWritesToTheDebuggerOutput) {
  test::CaptureReports reports;
  auto* log = New<TStdLog>();
  log->Write(u"TSlmEngine: OpenShow Async");
  log->WriteInt(u"n=", 5, u"");
  log->Free();
  EXPECT_EQ(reports.DebugLines(), (std::vector<std::string>{"TSlmEngine: OpenShow Async", "n=5"}));
}

TEST(LogTest, GlobalLogIsSilentUntilALogIsInstalled) {
  test::CaptureReports reports;
  ASSERT_NE(GetLog(), nullptr);
  LogWrite(u"silent");
  // SetLog takes over the reference, which is why this test does not free the log itself.
  SetLog(New<TStdLog>());
  LogWrite(u"heard");
  LogWrite(std::string("heard too"));
  // Installing the current log must not release it, since the next write still goes to it.
  SetLog(GetLog());  // the current one again: nothing changes
  LogWrite(u"still heard");
  SetLog(nullptr);  // back to a silent log
  ASSERT_NE(GetLog(), nullptr);
  LogWrite(u"silent again");
  EXPECT_EQ(reports.DebugLines(), (std::vector<std::string>{"heard", "heard too", "still heard"}));
}

TEST(LogTest, LinesFromManyThreadsStayWhole) {
  test::CaptureReports reports;
  auto* log = New<TStdLog>();
  log->ShowThreadId = true;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([log] {
      for (int i = 0; i < 50; ++i) log->WriteInt(u"line ", i, u" end");
    });
  // The workers hold a bare pointer to the log, so they must all have ended before it is freed.
  for (auto& t : threads) t.join();
  log->Free();
  const auto lines = reports.DebugLines();
  // 4 threads with 50 lines each. Two writes mixed into one line would break the count, the
  // leading '#' or the closing " end".
  ASSERT_EQ(lines.size(), 200u);
  for (const std::string& l : lines) {
    EXPECT_EQ(l[0], '#');
    EXPECT_EQ(l.substr(l.size() - 4), " end");
  }
}

// A log whose output waits until it is let go, and that tells when it is disposed.
class TSlowLog : public TLog {
 public:
  // Tells the test that a write has begun, then blocks. Waiting gives up the mutex, so
  // WaitUntilWriting and Go can take it meanwhile, and the predicate keeps an early Go from being
  // lost. The disposed flag is sampled last, just before the writer leaves.
  void Output(const std::u16string&) override {
    std::unique_lock<std::mutex> lock(mLock);
    mWriting = true;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mGo; });
    DisposedWhileWriting = Disposed.load();
  }
  void Dispose() override {
    Disposed = true;
    TLog::Dispose();
  }
  void WaitUntilWriting() {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait(lock, [this] { return mWriting; });
  }
  void Go() {
    std::lock_guard<std::mutex> lock(mLock);
    mGo = true;
    mChanged.notify_all();
  }
  // Static because the test reads the flags after the log object may be gone; each round resets
  // them first.
  static inline std::atomic<bool> Disposed{false};
  static inline std::atomic<bool> DisposedWhileWriting{false};

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mWriting = false;
  bool mGo = false;
};

TEST(LogTest, ALogReplacedOrFinalisedWhileAWorkerWritesLivesUntilTheLineIsDone) {
  for (bool finalise : {false, true}) {
    TSlowLog::Disposed = false;
    TSlowLog::DisposedWhileWriting = false;
    auto* log = New<TSlowLog>();
    SetLog(log);
    std::thread worker([] { LogWrite(u"from a worker"); });
    // Without this wait the log could be replaced before the worker has picked it up, and the test
    // would prove nothing.
    log->WaitUntilWriting();
    if (finalise) FinalizeLog();
    else SetLog(nullptr);
    EXPECT_FALSE(TSlowLog::Disposed.load()) << "disposed under a writer (finalise " << finalise << ")";
    // The installed reference is already given up here; the blocked writer is what keeps the
    // pointer valid. After the join only the static flags are read.
    log->Go();
    worker.join();
    EXPECT_FALSE(TSlowLog::DisposedWhileWriting.load());
    EXPECT_TRUE(TSlowLog::Disposed.load()) << "the writer let the log go";
    if (finalise) SetLog(nullptr);  // a log again for the tests that follow
  }
}

}  // namespace
}  // namespace slm
