// The player's log file: a log whose lines never mix between threads, written as UTF-8 lines
// ending in CR LF to a stream, the file log the "filelog" switch makes, the banners at the start
// and end of a run, and the assertion hook that writes to the debugger output.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TCriticalSection;
class TStream;

// Serialises whole lines: each Write runs inside the log's critical section.
class TExclLog : public TLog {
 public:
  TExclLog();
  void Dispose() override;
  void Write(const std::u16string& text) override;
  using TLog::Write;

 protected:
  ~TExclLog() override = default;

 private:
  TCriticalSection* mLock = nullptr;
};

// Writes each line to a stream: a byte-order mark first when the stream is empty, then the line
// as UTF-8 and CR LF. Without a stream it writes nothing.
class TStreamLog : public TExclLog {
 public:
  // Opens the file (DefaultLogFileName when the name is empty) for reading and writing, others may
  // read: appended to with append, else made anew. A file that cannot be opened leaves the log
  // without a stream.
  TStreamLog(const std::u16string& fileName, bool append);
  void Dispose() override;
  void Output(const std::u16string& line) override;
  // Takes the stream (closing the current one when it is another).
  void SetStream(TStream* stream, bool owns);
  // Frees the stream when owned, and forgets it.
  virtual void CloseStream();

  TStream* Stream() const { return mStream; }
  bool OwnsStream() const { return mOwnsStream; }

 protected:
  ~TStreamLog() override = default;

 private:
  TStream* mStream = nullptr;
  bool mOwnsStream = false;
};

// The log the "filelog" switch makes.
class TFileLog : public TStreamLog {
 public:
  using TStreamLog::TStreamLog;

 protected:
  ~TFileLog() override = default;
};

// The lines that open and close a run, written without thread and time prefixes.
void WriteStartBanner(TLog* log);
void WriteStopBanner(TLog* log);

// "DD.MM.YYYY HH:MM:SS.mmm".
std::u16string FormatLogTime(const TSystemTime& time);
// The local time now, so formatted.
std::u16string NowText();
// Milliseconds since the program started.
uint32_t MsSinceStart();
// The program's file name with the extension ".log".
std::u16string DefaultLogFileName();

// Installs the hook that writes the assertion report (AssertionReportText) to the debugger output
// and aborts the operation with it; no box is shown. Returns the previous hook.
TAssertHook InstallPlayerAssertHook();

}  // namespace slm
