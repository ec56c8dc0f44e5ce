/*
 * Builds diagnostic text lines and passes them to whichever log object is installed globally. The
 * typed write helpers format their value into one string and end in the virtual Write, which adds
 * the decorations through LogLine and calls OnOutput. LogWrite first takes its own reference to
 * the global log under gLogLock, then writes with the lock released, so a slow output does not
 * hold up a replacement. The lock covers only the global pointer: a log's settings, timers and
 * output are not guarded by it.
 */
#include "foundation/app/kxLog.h"

#include <mutex>
#include <utility>

#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformSystem.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/core/winDebug.h"

namespace slm {

namespace {

// Taken when the unit starts.
const uint32_t gStartTick = GetTickMs();
// Writers take a reference under the lock, so that a log replaced or finalised meanwhile stays
// alive until their line is written.
std::mutex gLogLock;
// Owns one reference to the log, which ReplaceLog passes on when it swaps the pointer. It is null
// only after FinalizeLog, until a later SetLog.
TLog* gLog = New<TLog>();

TRef<TLog> HoldLog() {
  std::lock_guard<std::mutex> lock(gLogLock);
  return TRef<TLog>::Share(gLog);
}

// Puts another log in place; the previous one goes once its last writer is done.
void ReplaceLog(TLog* log) {
  TLog* previous;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    // Without this exit, installing the current log again would release the reference that gLog
    // still relies on.
    if (log == gLog) return;
    previous = std::exchange(gLog, log);
  }
  // Released outside the lock, so a log whose destruction itself writes a line cannot deadlock on
  // gLogLock.
  Free(previous);
}

const std::u16string kJoin = u", ";

}  // namespace

// With prefix "A", both switches on, thread 31 and 250 ms, the text "x" becomes "A#001F [250] x".
std::u16string LogLine(const std::u16string& prefix, bool showThreadId, bool showTime, uint32_t threadId,
                       uint32_t ms, const std::u16string& text) {
  std::u16string line = prefix;
  if (showThreadId) line += u"#" + IntToHexW(4, threadId) + u" ";
  if (showTime) line += u"[" + Int64ToStrW(ms) + u"] ";
  line += text;
  return line;
}

TLog::TLog() {
  // Output is virtual and looked up at each call, so a subclass override is reached although the
  // base constructor sets this. Assigning another OnOutput bypasses Output.
  OnOutput = [this](const std::u16string& line) { Output(line); };
}

void TLog::Output(const std::u16string&) {}

void TLog::Write(const std::u16string& text) {
  try {
    std::u16string line = LogLine(Prefix, ShowThreadId, ShowTime, ShowThreadId ? platform::CurrentThreadId() : 0,
                                  ShowTime ? GetTickMs() - gStartTick : 0, text);
    // An empty OnOutput drops the line.
    if (OnOutput) OnOutput(line);
  } catch (...) {
    // Writing never reports errors.
  }
}

void TLog::Write(const std::string& text) { Write(platform::SystemTextToWide(text)); }

void TLog::WriteInt(const std::u16string& prefix, int32_t value, const std::u16string& suffix) {
  Write(prefix + IntToStrW(value) + suffix);
}

void TLog::WriteFloat(const std::u16string& prefix, double value, const std::u16string& suffix) {
  Write(prefix + FloatToStrW(16, value) + suffix);
}

void TLog::WriteBool(const std::u16string& prefix, bool value, const std::u16string& suffix) {
  Write(prefix + (value ? u"True" : u"False") + suffix);
}

void TLog::WriteFloatArray(const std::u16string& prefix, const std::vector<double>& values,
                           const std::u16string& suffix) {
  std::u16string text = prefix;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += kJoin;
    text += FloatToStrW(16, values[i]);
  }
  Write(text + suffix);
}

void TLog::WriteIntArray(const std::u16string& prefix, const std::vector<int64_t>& values,
                         const std::u16string& suffix) {
  std::u16string text = prefix;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += kJoin;
    // For example, 4294967295 prints as -1 and 4294967297 as 1.
    text += IntToStrW(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(values[i]))));
  }
  Write(text + suffix);
}

void TLog::WritePoint(const std::u16string& prefix, const TPoint& point, const std::u16string& suffix) {
  WriteIntArray(prefix, {point.X, point.Y}, suffix);
}

void TLog::WriteRect(const std::u16string& prefix, const TRect& rect, const std::u16string& suffix) {
  WriteIntArray(prefix, {rect.Left, rect.Top, rect.Right, rect.Bottom}, suffix);
}

void TLog::StartTimer(uint32_t& tick) { tick = GetTickMs(); }

void TLog::WriteElapsed(const std::u16string& prefix, uint32_t tick, const std::u16string& suffix) {
  Write(prefix + Int64ToStrW(GetTickMs() - tick) + suffix);
}

void TLog::StartNamedTimer(const std::string& name) {
  Timers.SetValue(name, static_cast<int32_t>(GetTickMs()));
}

void TLog::WriteNamedTimer(const std::string& name, const std::u16string& prefix, const std::u16string& suffix) {
  const uint32_t now = GetTickMs();
  // The fallback is the current tick, so an unknown name gives now - now = 0.
  const uint32_t start = static_cast<uint32_t>(Timers.GetValue(name, static_cast<int32_t>(now)));
  // Unsigned subtraction stays right when the tick counter wraps: a start of 4294967290 and a now
  // of 10 give 16.
  const int32_t elapsed = static_cast<int32_t>(now - start);
  if (prefix.empty() && suffix.empty()) WriteInt(platform::SystemTextToWide(name) + u": ", elapsed, u" ms.");
  else WriteInt(prefix, elapsed, suffix);
}

void TStdLog::Output(const std::u16string& line) { DebugOutput(line); }

TLog* GetLog() {
  std::lock_guard<std::mutex> lock(gLogLock);
  return gLog;
}

void SetLog(TLog* log) { ReplaceLog(log ? log : New<TLog>()); }

void LogWrite(const std::u16string& text) {
  if (TRef<TLog> log = HoldLog()) log->Write(text);
}

void LogWrite(const std::string& text) {
  if (TRef<TLog> log = HoldLog()) log->Write(text);
}

// Later LogWrite calls find null and do nothing.
void FinalizeLog() { ReplaceLog(nullptr); }

}  // namespace slm
