// The one global diagnostic log, without levels. TLog builds the lines and hands them to an
// output that does nothing, so the log is silent until a program installs a subclass (TStdLog
// writes to the debugger output).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashUtils.h"

namespace slm {

// Receives each finished line (no line break added).
using TLogOutput = std::function<void(const std::u16string& line)>;

class TLog : public TRefObject {
 public:
  // OnOutput points at the object's own Output.
  TLog();

  // Does nothing here.
  virtual void Output(const std::u16string& line);
  // Prefix, then (when switched on) "#" + thread id in upper-case hexadecimal of at least four
  // digits + " " and "[" + milliseconds since the unit started + "] ", then the text.
  virtual void Write(const std::u16string& text);
  // The same for UTF-8 text.
  void Write(const std::string& text);

  void WriteInt(const std::u16string& prefix, int32_t value, const std::u16string& suffix);
  // The value with 16 decimals, trailing zeros removed.
  void WriteFloat(const std::u16string& prefix, double value, const std::u16string& suffix);
  void WriteBool(const std::u16string& prefix, bool value, const std::u16string& suffix);
  void WriteFloatArray(const std::u16string& prefix, const std::vector<double>& values, const std::u16string& suffix);
  // Each value printed from its low 32 bits as a signed decimal, joined by ", ".
  void WriteIntArray(const std::u16string& prefix, const std::vector<int64_t>& values, const std::u16string& suffix);
  void WritePoint(const std::u16string& prefix, const TPoint& point, const std::u16string& suffix);
  void WriteRect(const std::u16string& prefix, const TRect& rect, const std::u16string& suffix);
  // Stores the current tick in the caller's variable.
  void StartTimer(uint32_t& tick);
  // prefix + milliseconds since the tick + suffix.
  void WriteElapsed(const std::u16string& prefix, uint32_t tick, const std::u16string& suffix);
  // Records the current tick under the name (replacing an earlier start).
  void StartNamedTimer(const std::string& name);
  // prefix + milliseconds since the named start (0 for a name never started) + suffix; with
  // both empty: name + ": " and " ms.".
  void WriteNamedTimer(const std::string& name, const std::u16string& prefix, const std::u16string& suffix);

  TLogOutput OnOutput;
  std::u16string Prefix;
  TIntHashList Timers;  // not locked: one thread at a time per name's users
  bool ShowThreadId = false;
  bool ShowTime = false;

 protected:
  ~TLog() override = default;
};

// Writes each line to the debugger output.
class TStdLog : public TLog {
 public:
  TStdLog() = default;
  void Output(const std::u16string& line) override;

 protected:
  ~TStdLog() override = default;
};

// The current global log (never null before FinalizeLog). For its settings on the main thread;
// other threads write through LogWrite, which keeps the log alive while it writes.
TLog* GetLog();
// Installs a log, taking over the caller's reference: null installs a new silent TLog; a log
// other than the current one releases the current one and takes its place. Start-up only.
void SetLog(TLog* log);
// Write on the global log when there is one.
void LogWrite(const std::u16string& text);
void LogWrite(const std::string& text);
// The line TLog.Write makes for a text written by the thread at the time (milliseconds since the
// unit started), with the given settings.
std::u16string LogLine(const std::u16string& prefix, bool showThreadId, bool showTime, uint32_t threadId,
                       uint32_t ms, const std::u16string& text);

// The unit's end, which programs call at exit: releases the current log and clears the global.
void FinalizeLog();

}  // namespace slm
