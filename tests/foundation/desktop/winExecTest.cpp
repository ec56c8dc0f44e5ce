/*
 * Starts real child processes to check how command lines are split, how programs run with and
 * without waiting, how exit code and output come back, and how a list of programs is started at
 * process end. Small shell scripts in a TempDir act as programs and leave files behind, which
 * tests read directly after a waiting call and poll for otherwise. The run-at-exit list,
 * descriptor 0, the working directory and the children belong to the whole process, so a test that
 * changes them has to restore them, or later tests see the difference.
 */
#include "foundation/desktop/winExec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::W;

std::vector<std::u16string> Ws(const std::vector<std::string>& list) {
  std::vector<std::u16string> out;
  for (const std::string& s : list) out.push_back(W(s));
  return out;
}

// Writes an executable shell script (the test's own tool, not something the code under test runs
// through a shell).
std::string MakeScript(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir / name;
  // The "#!" line lets the system start the script as a program. Without it the start is expected
  // to fail, as ProgramsThatCannotStart checks.
  WriteBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A program that writes its arguments after the first, each ended by a zero byte, into the file
// its first argument names (complete or not at all).
std::string MakeRecorder(const TempDir& dir, const std::string& name = "record") {
  // The shell's printf repeats its format for each argument left after the shift. Renaming the
  // finished ".part" file is a single step, so a reader that finds the file never sees half of it.
  return MakeScript(dir, name, "out=\"$1\"; shift\nprintf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n");
}

// Takes the zero byte as the end of an argument, not as a separator, so empty arguments survive:
// "a\0\0" gives "a" and "", and no further empty piece follows the last zero.
std::vector<std::string> SplitZero(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Looks every 10 ms and returns as soon as the file is there, so the long default limit costs time
// only when the file never appears. That a file exists does not say its writer has finished.
bool WaitForFile(const std::string& path, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A command line in the quoting of the system the suite comes from, made by Python's own quoting
// routine for that system.
std::string PythonCommandLine(const std::vector<std::string>& args) {
  // Python writes the line to a file, which keeps it free of an added newline. The text "\x01"
  // stands for a failed run, since an empty line would be a proper answer for an empty list.
  TempDir dir;
  std::vector<std::string> argv = {"python3", "-c",
                                   "import sys, subprocess\n"
                                   "open(sys.argv[1], 'w', encoding='utf-8').write(subprocess.list2cmdline(sys.argv[2:]))",
                                   dir / "line"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = test::Spawn(argv);
  if (pid < 0 || test::ExitCodeOf(pid) != 0) return std::string("\x01");
  return ReadBytes(dir / "line");
}

// --- splitting -------------------------------------------------------------------------------------

TEST(winExecSplit, TableOfCommandLines) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // The first word follows another rule than the rest: a backslash in it is plain text, so a
  // quoted program path may end in one. In later words backslashes matter only before a quote:
  // each pair becomes one backslash, and an odd one left over makes the quote literal. So two and
  // a quote give one backslash and end the quoted part, while three give a backslash and a quote
  // character.
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      {"\"/dir with blank/prog\" x", {"/dir with blank/prog", "x"}},
      {"\"C:\\Program Files\\\" x", {"C:\\Program Files\\", "x"}},  // program: no escapes
      {"C:\\a\\b.exe \"a b\" c", {"C:\\a\\b.exe", "a b", "c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},            // backslashes before no quote stay
      {"p a\\\"b", {"p", "a\"b"}},              // 1 backslash + quote: a literal quote
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},        // 3 backslashes + quote: one backslash, a quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},     // 2 backslashes + quote: one backslash, quote ends
      {"p \"a\"\"b\"", {"p", "a\"b"}},          // doubled quote inside quotes
      {"p \"\" x", {"p", "", "x"}},             // empty argument
      {"p a\"b c\"d e", {"p", "ab cd", "e"}},   // quotes inside a word
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"p \xc3\xa4\xe2\x82\xac \xf0\x9f\x98\x80", {"p", "\xc3\xa4\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineToArgs(W(c.line)), Ws(c.args)) << c.line;
  }
}

TEST(winExecSplit, UndoesPythonsQuotingForThatSystem) {
  const std::vector<std::string> args = {"plain",        "with blank",    "tab\there",   "quote\"inside",
                                         "\"quoted\"",   "back\\slash",   "trail\\",     "trail blank\\",
                                         "two\\\\\"q",   "",              "\xc3\xbc\xc3\xa9 \xe2\x82\xac",
                                         "a\\\\b c\\\\", "\\\"", "end\\\\"};
  std::string line = PythonCommandLine(args);
  SLM_REQUIRE(line != "\x01", "python3 not available");
  // Python quotes by the rule for arguments, which the first word does not follow, so a plain
  // "prog" is put in front to take that place.
  std::vector<std::string> expected = {"prog"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(CommandLineToArgs(W("prog " + line)), Ws(expected)) << line;
}

// --- running ---------------------------------------------------------------------------------------

TEST(winExecRun, ArgumentsArriveUnchanged) {
  TempDir dir;
  std::string recorder = MakeRecorder(dir, "rec \xc3\xb6rder");  // a blank and non-ASCII in the path
  std::string out = dir / "args";
  // Quoted the way callers quote: the program path and arguments with blanks, quotes, backslashes,
  // non-ASCII text, and characters a shell would act on.
  std::u16string line = W("\"" + recorder + "\" \"" + out +
                          "\" \"a b\" \\\"q\\\" \"x\\\\\" \xe6\x97\xa5\xe6\x9c\xac $HOME ';' '*' \"`id`\" \"|\"");
  // With waiting switched on the recorder has ended when the call returns, so its file can be read
  // without polling.
  ASSERT_TRUE(RunProgram(line, true));
  // Only double quotes group text, so the single quotes arrive as characters, and "$HOME", the
  // star and the backquotes are not expanded. The output path is absent because the recorder
  // shifts it away.
  EXPECT_EQ(SplitZero(ReadBytes(out)),
            (std::vector<std::string>{"a b", "\"q\"", "x\\", "\xe6\x97\xa5\xe6\x9c\xac", "$HOME", "';'", "'*'",
                                      "`id`", "|"}));
}

TEST(winExecRun, ArgumentVectorIsPassedAsIs) {
  TempDir dir;
  std::string recorder = MakeRecorder(dir);
  std::string out = dir / "args";
  // Texts that would change if the vector were joined to a command line and split again: outer
  // blanks, a lone quote, a lone backslash. The empty one at the end must still arrive as an
  // argument.
  std::vector<std::string> args = {"  lead", "trail  ", "\"", "\\", "a\\\"b", "\xf0\x9f\x98\x80", ""};
  std::vector<std::string> argv = {recorder, out};
  argv.insert(argv.end(), args.begin(), args.end());
  int32_t code = 99;
  ASSERT_TRUE(RunProgramArgs(Ws(argv), true, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(SplitZero(ReadBytes(out)), args);
}

TEST(winExecRun, ExitCodes) {
  TempDir dir;
  std::string exiter = MakeScript(dir, "exiter", "exit \"$1\"\n");
  std::string killer = MakeScript(dir, "killer", "kill -9 $$\n");
  // An exit status has eight bits, so 0 and 255 are the ends of its range.
  for (int expected : {0, 1, 7, 255}) {
    int32_t code = -5;
    ASSERT_TRUE(RunProgramArgs({W(exiter), W(std::to_string(expected))}, true, &code));
    EXPECT_EQ(code, expected);
    // RunProgram tells only that the program started.
    EXPECT_TRUE(RunProgram(W(exiter + " " + std::to_string(expected)), true));
  }
  int32_t code = 0;
  ASSERT_TRUE(RunProgramArgs({W(killer)}, true, &code));
  // The script kills itself with signal 9 and has no exit status of its own; the code follows the
  // shell convention of 128 plus the signal, here 137.
  EXPECT_EQ(code, 128 + 9);
}

TEST(winExecRun, ProgramsThatCannotStart) {
  TempDir dir;
  std::string plain = dir / "not-executable";
  WriteBytes(plain, "#!/bin/sh\nexit 0\n");
  ::chmod(plain.c_str(), 0644);
  const std::u16string lines[] = {u"", u"   ", W(dir / "missing"), W("\"" + plain + "\""),
                                  u"slm-no-such-program-anywhere --x", W(dir.Path())};
  for (const std::u16string& line : lines) {
    // A failed start must be reported without waiting too, so the call has to know whether the
    // program could start before it returns.
    EXPECT_FALSE(RunProgram(line, true)) << WideToUTF8(line);
    EXPECT_FALSE(RunProgram(line, false)) << WideToUTF8(line);
  }
  // An executable text without a "#!" line is no program: it never reaches a shell.
  std::string bare = dir / "bare-commands";
  // The text is a valid shell command, so if anything handed the file to a shell, "shell-ran"
  // would appear and give it away.
  WriteBytes(bare, ": > \"" + dir / "shell-ran" + "\"\n");
  ::chmod(bare.c_str(), 0755);
  EXPECT_FALSE(RunProgram(W(bare), true));
  EXPECT_FALSE(RunProgramArgs({W(bare)}, true));
  bool startedByName;
  {
    const char* path = std::getenv("PATH");
    // A search on PATH is checked separately because execvp passes a file of unknown format to
    // /bin/sh. The result is kept in a variable, so PATH is back to its old value before the
    // checks.
    test::ScopedEnv onPath("PATH", dir.Path() + ":" + (path ? path : ""));
    startedByName = RunProgram(u"bare-commands", true);
  }
  EXPECT_FALSE(startedByName);
  EXPECT_NE(::access((dir / "shell-ran").c_str(), F_OK), 0);

  int32_t code = 0;
  EXPECT_FALSE(RunProgramArgs({}, true, &code));
  // The variable held 0, the code for success, so a failed start has to overwrite it with -1.
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(RunProgramArgs({W(dir / "missing")}, false, &code));
  EXPECT_EQ(code, -1);
  // A zero unit inside an argument is refused rather than cut.
  std::u16string withZero = u"true";
  // The zero is appended on its own because building the text from a literal would stop at it. A
  // program's arguments are zero-terminated, so this one could only arrive shortened to "true".
  withZero += u'\0';
  EXPECT_FALSE(RunProgramArgs({u"true", withZero}, true, &code));
}

TEST(winExecRun, OnlyRegularFilesWithTheExecuteRightCountAsPrograms) {
  TempDir dir;
  const std::string script = MakeScript(dir, "editor.sh", "exit 0\n");
  WriteBytes(dir / "notes.txt", "text");
  ::chmod((dir / "notes.txt").c_str(), 0644);
  // A folder normally carries execute bits as well, so looking at the permission alone would take
  // it for a program; the kind of file has to be checked too. For the link below, the target
  // counts.
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(script, dir / "link");
  struct Case {
    const char* row;
    std::string path;
    bool runnable;
  };
  const Case cases[] = {
      {"an executable script", script, true},
      {"a link to it", dir / "link", true},
      {"a file without the execute right", dir / "notes.txt", false},
      {"a folder", dir / "folder", false},
      {"a missing file", dir / "missing", false},
      {"an empty path", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRunnableProgram(W(c.path)), c.runnable) << c.row;
}

TEST(winExecRun, BareNamesAreFoundOnPath) {
  int32_t code = -1;
  ASSERT_TRUE(RunProgramArgs({u"true"}, true, &code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(RunProgramArgs({u"false"}, true, &code));
  EXPECT_EQ(code, 1);
}

TEST(winExecRun, WaitBlocksAndNoWaitReturnsAtOnce) {
  TempDir dir;
  std::string slow = MakeScript(dir, "slow", "sleep 0.4\n: > \"$1\"\n");
  std::string done1 = dir / "done1", done2 = dir / "done2";

  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunProgram(W(slow + " " + done1), true));
  // The script sleeps 400 ms. The limit of 350 leaves some tolerance while still proving the wait,
  // and the 300 further down proves a return before the sleep was over.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_EQ(::access(done1.c_str(), F_OK), 0);

  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunProgram(W(slow + " " + done2), false));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_NE(::access(done2.c_str(), F_OK), 0);
  EXPECT_TRUE(WaitForFile(done2));
}

// Children of this process that have ended and were not collected.
int ZombieChildren() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // In /proc the entries named by digits alone are the processes; the others are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadBytes(entry.path().string() + "/stat");
    // The line reads "pid (name) state parent", and the name may itself contain blanks or
    // brackets, so only the last ")" is a sure mark. In "42 (a) b) Z 17" the state is two
    // characters after it and the parent four.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    char state = stat[close + 2];
    long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (state == 'Z' && parent == ::getpid()) ++count;
  }
  return count;
}

// Polls until no zombie child is left (or the time is up); the count seen last.
int ZombiesAfterSettling(int ms = 3000) {
  // Children are collected some time after they end, so a single count could catch one in between;
  // this looks again every 50 ms until the count is zero.
  int zombies = ZombieChildren();
  for (int waited = 0; waited < ms && zombies != 0; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    zombies = ZombieChildren();
  }
  return zombies;
}

TEST(winExecRun, ChildrenNotWaitedForAreReaped) {
  // A child of an earlier test may just have ended: its reaper gets to it shortly.
  ASSERT_EQ(ZombiesAfterSettling(), 0);
  // The test does not wait for these children itself, so they vanish only if the code that started
  // them collects them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(RunProgram(u"true", false));
  EXPECT_EQ(ZombiesAfterSettling(), 0);
}

TEST(winExecRun, OnlyStandardDescriptorsAreInherited) {
  TempDir dir;
  int fd = ::open((dir / "open-file").c_str(), O_CREAT | O_RDWR, 0600);  // no close-on-exec
  ASSERT_GE(fd, 0);
  // A fixed high number lets the child be asked about it by name. dup2 leaves close-on-exec off on
  // the copy, so the descriptor would reach the child unless the code under test prevents it.
  int high = ::dup2(fd, 57);
  ASSERT_EQ(high, 57);
  int32_t code = -1;
  // /proc/self is the child itself when "test" looks at it, so exit code 1 means that descriptor
  // 57 is not open there.
  ASSERT_TRUE(RunProgramArgs({u"test", u"-e", u"/proc/self/fd/57"}, true, &code));
  EXPECT_EQ(code, 1) << "descriptor 57 leaked into the child";
  // The counter-check: descriptor 2 must be found in the same way, which shows that the 1 above
  // did not come from a lookup that always fails.
  ASSERT_TRUE(RunProgramArgs({u"test", u"-e", u"/proc/self/fd/2"}, true, &code));
  EXPECT_EQ(code, 0);
  ::close(high);
  ::close(fd);
}

// --- run at exit -------------------------------------------------------------------------------------

TEST(winExecRun, OutputIsCollectedWithTheExitCode) {
  struct Case {
    std::vector<std::u16string> args;
    bool started;
    std::string output;
    int32_t exitCode;
  };
  // More than the 64 KiB a Linux pipe holds by default, so the output must be read while the
  // program still runs; waiting for its end first would block both sides. It still fits into a
  // single argument, which Linux limits to 128 KiB.
  const std::string big(100000, 'x');
  const Case cases[] = {
      {{u"printf", u"%s|%s", u"a b", u"$HOME;'"}, true, "a b|$HOME;'", 0},
      {{u"sh", u"-c", u"printf out; exit 3"}, true, "out", 3},
      {{u"sh", u"-c", UTF8ToWide("printf " + big)}, true, big, 0},
      {{u"/nonexistent/program"}, false, "", -1},
  };
  for (const Case& c : cases) {
    // The old text and the 99 must be replaced in each row, also when nothing starts: the last row
    // expects an empty output and -1.
    std::string output = "stale";
    int32_t exitCode = 99;
    EXPECT_EQ(RunProgramOutput(c.args, output, &exitCode), c.started) << WideToUTF8(c.args[0]);
    // Comparing inside EXPECT_TRUE keeps a mismatch in the long row from printing 100000
    // characters.
    EXPECT_TRUE(output == c.output) << WideToUTF8(c.args[0]);
    EXPECT_EQ(exitCode, c.exitCode) << WideToUTF8(c.args[0]);
  }
}

TEST(winExecRunAtExit, MissingFileAddsNothing) {
  TempDir dir;
  // The list belongs to the process and might hold entries already, so it is compared with its
  // earlier state and not with an empty list.
  auto before = RunAtExitList();
  EXPECT_FALSE(AddRunAtExit(W(dir / "missing")));
  EXPECT_FALSE(AddRunAtExit(W(dir.Path())));
  EXPECT_FALSE(AddRunAtExit(u""));
  EXPECT_EQ(RunAtExitList(), before);
}

TEST(winExecRunAtExit, StartsInOrderAndSkipsFailures) {
  TempDir dir;
  std::string broken = dir / "broken";  // exists, but cannot be started
  WriteBytes(broken, "not a program");
  std::string first = MakeScript(dir, "first", ": > \"" + dir / "first.ran" + "\"\n");
  std::string second = MakeScript(dir, "second blank", ": > \"" + dir / "second.ran" + "\"\n");
  ASSERT_TRUE(AddRunAtExit(W(broken)));
  ASSERT_TRUE(AddRunAtExit(W(first)));
  ASSERT_TRUE(AddRunAtExit(W(second)));
  EXPECT_EQ(RunAtExitList(), Ws({broken, first, second}));
  // Starts the programs and empties the list, so they are not started again when the test process
  // ends. It is not relied on to wait for them, hence the polling for their files. The broken
  // first entry must not keep the others from starting.
  FinalizeRunAtExit();
  EXPECT_TRUE(RunAtExitList().empty());
  EXPECT_TRUE(WaitForFile(dir / "first.ran"));
  EXPECT_TRUE(WaitForFile(dir / "second.ran"));
}

TEST(winExecRunAtExit, RelativePathsAreKeptAbsolute) {
  TempDir dir;
  std::string script = MakeScript(dir, "relative", ": > \"" + dir / "relative.ran" + "\"\n");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  // The result is only stored here, and the old working directory comes back before it is checked,
  // so a refusal does not leave later tests in this folder. Going back also means that the bare
  // name "relative" would no longer lead to the script when the list is started.
  bool added = AddRunAtExit(u"relative");
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_TRUE(added);
  EXPECT_EQ(RunAtExitList(), Ws({script}));
  FinalizeRunAtExit();
  EXPECT_TRUE(WaitForFile(dir / "relative.ran"));
}

TEST(winExecRunAtExit, RunsWhenTheProcessEnds) {
  TempDir dir;
  std::string script = MakeScript(dir, "at exit", ": > \"" + dir / "ran" + "\"\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = AddRunAtExit(W(script));
    // std::exit runs the exit handlers, which _exit would skip, but destroys no local objects, so
    // the child leaves the parent's TempDir alone. Code 3 tells the parent that adding the script
    // was refused.
    std::exit(ok ? 0 : 3);  // a normal end: the list is started
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(WaitForFile(dir / "ran"));
}

TEST(winExecRunAtExit, AForkedChildDoesNotStartItsParentsList) {
  TempDir dir;
  std::string script = MakeScript(dir, "parent", ": > \"" + dir / "ran" + "\"\n");
  ASSERT_TRUE(AddRunAtExit(W(script)));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child has its own copy of the list through fork, and even this explicit call must start
    // nothing from it. It then leaves by _exit, so no exit handler interferes.
    FinalizeRunAtExit();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  // That something does not happen cannot be polled for, so the script gets a fixed time in which
  // its file would have appeared.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(::access((dir / "ran").c_str(), F_OK), 0);
  // The same list still works in the process that filled it, which shows that the script was
  // runnable and the child's call left the parent's entries alone.
  FinalizeRunAtExit();
  EXPECT_TRUE(WaitForFile(dir / "ran"));
}

// --- the private channel to a child ------------------------------------------------------------

TEST(winExecPrivateInput, TheChildReadsTheBytesOnItsInputAndNowhereElse) {
  TempDir dir;
  // The two-byte letter, the double "s", the blank and the line break would show a conversion or a
  // reading that stops at the end of a line.
  const std::string secret = "pä ss\nword";
  const std::string out = dir / "got";
  // The argument after the command text becomes $0 in "sh -c", so the output path needs no quoting
  // inside the script. The script saves its input first and then its own command line, with the
  // zero bytes turned into blanks. Once the second file appears, the first is therefore complete.
  ASSERT_TRUE(RunProgramWithInput({u"sh", u"-c", u"cat > \"$0\"; tr '\\0' ' ' < /proc/$$/cmdline > \"$0.cmdline\"",
                                   W(out)},
                                  secret));
  ASSERT_TRUE(WaitForFile(out + ".cmdline"));
  EXPECT_EQ(test::ReadBytes(out), secret);
  EXPECT_EQ(test::ReadBytes(out + ".cmdline").find("word"), std::string::npos);
  EXPECT_FALSE(RunProgramWithInput({u"true"}, std::string(kMaxProgramInput + 1, 'x'))) << "too long to hand over at once";
}

TEST(winExecPrivateInput, TakingTheInputLeavesTheNullDeviceInItsPlace) {
  // The rows replace the standard input of the whole test process, so the original is kept here
  // and put back at the end.
  const int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  struct Case {
    const char* What;
    std::string Written;
    bool Close;  // the writer ends: the pipe ends
    size_t Max;
    bool Taken;
  };
  const Case cases[] = {{"a pipe that ends", "secret", true, 100, true},
                        {"an empty pipe that ends", "", true, 100, true},
                        {"a pipe longer than allowed", std::string(300, 'x'), true, 100, false},
                        {"a pipe that does not end", "secret", false, 100, false}};
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Nobody reads yet, so the bytes must fit into the pipe's buffer or this write would block;
    // 300 bytes do.
    ASSERT_EQ(::write(fds[1], c.Written.data(), c.Written.size()), static_cast<ssize_t>(c.Written.size()));
    if (c.Close) ::close(fds[1]);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::string bytes = "stale";
    // In the last row the writer stays open, so the end of the input never comes and only the
    // limit of 200 brings the call back. Its bytes are few enough, yet they are not handed over.
    EXPECT_EQ(TakePrivateInput(bytes, c.Max, 200), c.Taken) << c.What;
    // A refusal must clear the old text and must not leave the part already read.
    EXPECT_EQ(bytes, c.Taken ? c.Written : "") << c.What;
    struct stat info {};
    ASSERT_EQ(::fstat(0, &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.What << ": the input is the null device now";
    if (!c.Close) ::close(fds[1]);
  }
  std::string bytes;
  // Descriptor 0 is still the null device that the last row left there.
  EXPECT_FALSE(TakePrivateInput(bytes, 100, 200)) << "the null device is no pipe";
  ::dup2(saved, 0);
  ::close(saved);
}

}  // namespace
}  // namespace slm
