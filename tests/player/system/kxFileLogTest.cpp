/*
 * Each test gives a log a path in a temporary folder, writes lines through it, drops the last
 * reference and then reads the raw bytes back. Reading after the release matters, because the
 * checks compare the complete file and not what a stream may still hold. FileLines does the common
 * part of that check: it demands the byte-order mark and the CR LF ends, and hands back the bare
 * lines. The remaining tests look at a log with no usable stream, a stream lent by the caller, the
 * time and name helpers, and the assertion hook.
 */
#include "player/system/kxFileLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string kBom = "\xEF\xBB\xBF";

// The file's lines after the byte-order mark, split at CR LF; the mark must come first.
std::vector<std::string> FileLines(const std::string& path) {
  std::string bytes = ReadBytes(path);
  // An empty file fails this check without throwing: substr and erase at position 0 are valid on
  // an empty string, and the loop below then runs zero times.
  EXPECT_EQ(bytes.substr(0, 3), kBom) << path;
  bytes.erase(0, 3);
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    // EXPECT_NE only records the failure, so the loop has to be left here. Going on would compute
    // npos + 2, which wraps to 1, and the scan would start again near the front and could go round
    // for ever.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(FileLog, EachRunMakesTheFileAnewWithOneByteOrderMark) {
  TempDir dir;
  for (const char16_t* run : {u"first run", u"second run"}) {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("player.log"), false);
    ASSERT_NE(log->Stream(), nullptr);
    EXPECT_TRUE(log->OwnsStream());
    WriteStartBanner(log.Get());
    log->Write(std::u16string(run));
  }
  const std::vector<std::string> lines = FileLines(dir / "player.log");
  // Five banner lines (empty, rule, program, start time, rule) and one text line. Had the second
  // run appended to the first, there would be twelve.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");  // the banner's empty first line comes after the one mark
  EXPECT_EQ(lines[1], std::string(64, '='));
  EXPECT_EQ(lines[5], "second run");
  // The search starts at 1 to step over the mark at offset 0, so a hit would be a second one.
  EXPECT_EQ(ReadBytes(dir / "player.log").find(kBom, 1), std::string::npos);
}

TEST(FileLog, AppendingKeepsWhatWasThereAndAddsNoSecondMark) {
  TempDir dir;
  {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("a.log"), true);
    log->Write(std::u16string(u"one"));
  }
  {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("a.log"), true);
    log->Write(std::u16string(u"two"));
  }
  // FileLines strips just the leading mark. One written again on reopening would stay in front of
  // "two" and break the comparison.
  EXPECT_EQ(FileLines(dir / "a.log"), (std::vector<std::string>{"one", "two"}));
}

TEST(FileLog, CharactersAboveTheBasicPlaneAreOneFourByteSequence) {
  TempDir dir;
  {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("u.log"), false);
    log->Write(std::u16string(u"A\u00E9\u20AC\U0001F600"));
  }
  // In UTF-16 the last character is the surrogate pair D83D DE00. Encoding the halves one by one
  // would give six bytes; joined first, they give the four bytes F0 9F 98 80.
  EXPECT_EQ(ReadBytes(dir / "u.log"), kBom + "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n");
}

TEST(FileLog, AFileThatCannotBeMadeLeavesTheLogSilent) {
  TempDir dir;
  WriteBytes(dir / "plain", "x");
  // Three ways to fail: a folder that is missing, a path that runs through a plain file, and a
  // path that is itself a folder.
  for (const std::string& name : {dir / "no/such/folder/x.log", dir / "plain/x.log", dir.Path()}) {
    TRef<TFileLog> log = MakeRef<TFileLog>(UTF8ToWide(name), false);
    EXPECT_EQ(log->Stream(), nullptr) << name;
    log->Write(std::u16string(u"lost"));
    WriteStopBanner(log.Get());
  }
  EXPECT_EQ(ReadBytes(dir / "plain"), "x");
}

TEST(FileLog, AStreamCanBeHandedOverAndIsFreedOnlyWhenOwned) {
  TempDir dir;
  TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("b.log"), false);
  TRef<TMemoryStream> memory = MakeRef<TMemoryStream>();
  // Taken before the log sees the stream, so the count after CloseStream shows whether a lent
  // stream was released too often or too seldom.
  const int32_t refs = memory->RefCount();
  log->SetStream(memory.Get(), false);  // the file stream is closed first
  log->Write(std::u16string(u"kept"));
  // Three bytes of mark, then "kept" with CR LF: 4 + 2 = 6.
  EXPECT_EQ(memory->GetSize(), 3 + 6);
  log->SetStream(memory.Get(), false);  // the same stream again: kept
  log->CloseStream();
  EXPECT_EQ(log->Stream(), nullptr);
  EXPECT_EQ(memory->RefCount(), refs);
  // The file was opened but got no line before the stream was changed. That it is empty shows the
  // mark is written with the first line and not on opening.
  EXPECT_EQ(ReadBytes(dir / "b.log"), "");
}

TEST(FileLog, LinesOfManyThreadsNeverMix) {
  TempDir dir;
  constexpr int kThreads = 4, kLines = 300;
  {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("t.log"), false);
    log->ShowThreadId = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) {
          const std::string s = "thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(40, 'x');
          log->Write(s);
        }
      });
    // The threads use the log by reference, so they must end before the scope releases it.
    for (std::thread& th : threads) th.join();
  }
  const std::vector<std::string> lines = FileLines(dir / "t.log");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::set<std::string> bodies;
  for (const std::string& line : lines) {
    ASSERT_EQ(line[0], '#') << line;
    // The thread prefix is cut at the first space. What is left holds the thread and line numbers
    // and is unique, so a set smaller than 4 * 300 = 1200 would mean a repeated or damaged line.
    bodies.insert(line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ(bodies.size(), static_cast<size_t>(kThreads * kLines));
}

TEST(FileLog, BannersHaveNoPrefixesAndPutTheSwitchesBack) {
  TempDir dir;
  {
    TRef<TFileLog> log = MakeRef<TFileLog>(dir.WPath("c.log"), false);
    log->ShowThreadId = true;
    log->ShowTime = true;
    WriteStartBanner(log.Get());
    WriteStopBanner(log.Get());
    EXPECT_TRUE(log->ShowThreadId);
    EXPECT_TRUE(log->ShowTime);
    log->Write(std::u16string(u"after"));
  }
  const std::vector<std::string> lines = FileLines(dir / "c.log");
  // Five lines of start banner, four of stop banner (empty, rule, stop time, rule) and the line
  // "after".
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "Program : " + WideToUTF8(ProgramFileName()));
  EXPECT_EQ(lines[3].rfind("started : ", 0), 0u);
  // The clock's value can't be known here, so the length stands for the format: 10 characters of
  // label and 23 of time.
  EXPECT_EQ(lines[3].size(), std::string("started : DD.MM.YYYY HH:MM:SS.mmm").size());
  EXPECT_EQ(lines[4], std::string(64, '='));
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], std::string(64, '-'));
  EXPECT_EQ(lines[7].rfind("Program stoped : ", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find(" (work time : "), std::string::npos);
  EXPECT_EQ(lines[7].substr(lines[7].size() - 4), " ms)");
  EXPECT_EQ(lines[8], std::string(64, '-'));
  EXPECT_EQ(lines[9][0], '#');
  EXPECT_NE(lines[9].find("] after"), std::string::npos);
}

TEST(FileLog, TimesAndTheDefaultName) {
  struct Case {
    TSystemTime time;
    const char16_t* text;
  };
  // The third number is the day of the week, as in the Windows SYSTEMTIME order, and doesn't show
  // in the text. The first case also proves the padding: second 9 becomes 09 and millisecond 7
  // becomes 007.
  const Case cases[] = {{{2026, 12, 3, 16, 23, 5, 9, 7}, u"16.12.2026 23:05:09.007"},
                        {{1999, 1, 5, 2, 0, 0, 0, 0}, u"02.01.1999 00:00:00.000"},
                        {{2000, 10, 0, 31, 12, 59, 59, 999}, u"31.10.2000 12:59:59.999"}};
  for (const Case& c : cases) EXPECT_EQ(FormatLogTime(c.time), c.text);
  EXPECT_EQ(NowText().size(), 23u);
  EXPECT_EQ(DefaultLogFileName(), ChangeFileExtW(ProgramFileName(), u".log"));
  EXPECT_EQ(DefaultLogFileName().substr(DefaultLogFileName().size() - 4), u".log");
}

TEST(PlayerAssertions, AFailedAssertionGoesToTheDebuggerOutputAndAbortsQuietly) {
  // The hook is shared by the whole process, so the earlier one is kept and put back below for the
  // tests that follow.
  const TAssertHook previous = InstallPlayerAssertHook();
  test::CaptureReports reports;
  try {
    AssertFailed("x", "a", 7);
    ADD_FAILURE() << "the assertion returned";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "Asseertion with message: 'x' (a, line: 7)");
  }
  SetAssertHook(previous);
  EXPECT_EQ(reports.DebugLines(), (std::vector<std::string>{"Asseertion with message: 'x' (a, line: 7)"}));
  EXPECT_TRUE(reports.Boxes().empty());
}

}  // namespace
}  // namespace slm
