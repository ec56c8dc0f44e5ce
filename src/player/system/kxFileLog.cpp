/*
 * Turns log text into UTF-8 lines on a stream the log may own, and supplies run banners, time
 * texts and an assertion hook. TExclLog holds the lock around a whole Write, and TStreamLog adds
 * the stream and the encoding in Output. The banners go through the given log's Write with its
 * prefixes switched off for the duration. The start time and tick are taken during static
 * initialisation and feed the start banner and the elapsed time.
 */
#include "player/system/kxFileLog.h"

#include <cstdio>
#include <utility>

#include "foundation/app/SysLock.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformSystem.h"

namespace slm {

namespace {

// Taken when the program starts.
const TSystemTime gProgramStartTime = platform::LocalSystemTime();
// Elapsed time comes from this tick, not from the wall-clock time above, which is only printed.
const uint32_t gProgramStartTick = SysTickCount();

const std::u16string kBannerRule(64, u'=');
const std::u16string kStopRule(64, u'-');

// Writes the lines without the log's thread and time prefixes, which are restored afterwards.
void WriteBareLines(TLog* log, std::initializer_list<std::u16string> lines) {
  const bool showThread = std::exchange(log->ShowThreadId, false);
  const bool showTime = std::exchange(log->ShowTime, false);
  try {
    for (const std::u16string& line : lines) log->Write(line);
  } catch (...) {
    // A failing Write must not leave the prefixes off for later lines, so both flags go back
    // before the exception travels on.
    log->ShowThreadId = showThread;
    log->ShowTime = showTime;
    throw;
  }
  log->ShowThreadId = showThread;
  log->ShowTime = showTime;
}

[[noreturn]] void PlayerAssertHook(const std::string& message, const char* unit, int line) {
  const std::string text = AssertionReportText(message, unit, line);
  platform::OutputDebugText(text);
  throw EAbort(text);
}

}  // namespace

// --- logs ------------------------------------------------------------------------------------------

TExclLog::TExclLog() : mLock(New<TCriticalSection>()) {}

void TExclLog::Dispose() {
  // Write locks this section, so no thread may still be logging once disposal starts.
  FreeAndNil(mLock);
  TLog::Dispose();
}

void TExclLog::Write(const std::u16string& text) {
  TLocked guard(mLock);
  TLog::Write(text);
}

TStreamLog::TStreamLog(const std::u16string& fileName, bool append) {
  const std::u16string name = fileName.empty() ? DefaultLogFileName() : fileName;
  TFileStream* stream = nullptr;
  try {
    stream = TFileStream::CreateOpen(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     append ? OPEN_ALWAYS : CREATE_ALWAYS);
    // An existing file opens at its first byte; without this move new lines would overwrite the
    // old ones.
    if (append) stream->SetPosition(stream->GetSize());
  } catch (...) {
    // The log stays silent; the player runs on.
    if (stream) stream->Free();
    // Seeking can fail after a successful open; the null keeps the freed stream from reaching
    // SetStream below.
    stream = nullptr;
  }
  if (stream) SetStream(stream, true);
}

void TStreamLog::Dispose() {
  CloseStream();
  TExclLog::Dispose();
}

void TStreamLog::SetStream(TStream* stream, bool owns) {
  // Passing the current stream again changes only its ownership; closing it here could free the
  // very stream being stored.
  if (stream != mStream) CloseStream();
  mStream = stream;
  mOwnsStream = owns;
}

void TStreamLog::CloseStream() {
  TStream* stream = std::exchange(mStream, nullptr);
  if (stream && mOwnsStream) stream->Free();
}

void TStreamLog::Output(const std::u16string& line) {
  if (!mStream) return;
  static const uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
  // Tested at each line, so an appended file that already has content gets no second mark in its
  // middle.
  if (mStream->GetSize() == 0) mStream->WriteBuf(kByteOrderMark, 3);
  // Standard UTF-8: a character above U+FFFF is one 4-byte sequence.
  std::string bytes = WideToUTF8(line);
  bytes += "\r\n";
  // Text and line end go out in one call: "é" becomes the four bytes C3 A9 0D 0A.
  mStream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// --- banners and times -------------------------------------------------------------------------------

void WriteStartBanner(TLog* log) {
  WriteBareLines(log, {u"", kBannerRule, u"Program : " + ProgramFileName(),
                       u"started : " + FormatLogTime(gProgramStartTime), kBannerRule});
}

void WriteStopBanner(TLog* log) {
  const std::string ms = std::to_string(MsSinceStart());
  WriteBareLines(log, {u"", kStopRule,
                       u"Program stoped : " + NowText() + u" (work time : " + std::u16string(ms.begin(), ms.end()) +
                           u" ms)",
                       kStopRule});
}

std::u16string FormatLogTime(const TSystemTime& time) {
  char text[32];
  // Ordinary fields give 23 characters plus the zero, with day 5 of month 3 starting "05.03.";
  // snprintf cuts anything longer to the buffer.
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u.%03u", time.wDay, time.wMonth, time.wYear,
                time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  const std::string s(text);
  return std::u16string(s.begin(), s.end());
}

std::u16string NowText() { return FormatLogTime(platform::LocalSystemTime()); }

// Unsigned subtraction survives one wrap of the counter: start 0xFFFFFFF0 and now 0x10 give 32 ms.
uint32_t MsSinceStart() { return SysTickCount() - gProgramStartTick; }

std::u16string DefaultLogFileName() { return ChangeFileExtW(ProgramFileName(), u".log"); }

// --- assertions ------------------------------------------------------------------------------------

TAssertHook InstallPlayerAssertHook() { return SetAssertHook(&PlayerAssertHook); }

}  // namespace slm
