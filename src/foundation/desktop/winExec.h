// Starting other programs, and the list of programs started when this one ends.
//
// Programs are started with posix_spawn and an argument vector; no shell ever sees the text. A
// command line given as one text is split into arguments by the rules programs of the system this
// suite comes from apply to their own command line (CommandLineToArgs below), so callers can keep
// building command lines with quoted paths.
//
// A started program inherits the environment, the current folder and the standard input, output
// and error, and nothing else: every other descriptor is closed in the child, the signal mask is
// cleared and all signals have their default action. A program that is not waited for is reaped
// by a small thread of its own, so it never lingers as a zombie.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace slm {

// Show modes of RunProgram. Here the started program alone decides how its windows appear: the
// value is accepted and has no effect.
constexpr int32_t kShowHidden = 1;
constexpr int32_t kShowMaximized = 2;
constexpr int32_t kShowMinimized = 3;

// Splits a command line into arguments:
// - The first argument (the program) runs to the next blank or tab; when it starts with a double
//   quote it runs to the next double quote instead. Backslashes in it are plain characters.
// - In the other arguments, blanks and tabs outside double quotes separate arguments; a double
//   quote opens or closes a quoted part and is dropped; inside a quoted part two double quotes
//   give one. 2n backslashes before a double quote give n backslashes (the quote then works as
//   above); 2n + 1 give n backslashes and a literal double quote; backslashes before anything else
//   are plain characters.
// An empty text or one of blanks only gives no argument.
std::vector<std::u16string> CommandLineToArgs(const std::u16string& commandLine);

// Starts the program args[0] with the other arguments. A program name without "/" is looked up in
// the folders of PATH. With wait the call blocks, without time limit, until the program ends, and
// exitCode (when given) receives its exit status, or 128 + the signal that ended it; without wait
// exitCode is 0. False when the program cannot be started (exitCode then -1).
bool RunProgramArgs(const std::vector<std::u16string>& args, bool wait, int32_t* exitCode = nullptr);

// How RunProgramArgsTimeout ended.
enum class TRunResult : uint8_t {
  NotStarted,  // the program could not be started (exitCode -1)
  Finished,    // it ended within the time; exitCode as RunProgramArgs gives it
  TimedOut,    // it was still running: it has been killed and collected (exitCode -1)
};
// Starts the program like RunProgramArgs and waits up to timeoutMs for its end.
TRunResult RunProgramArgsTimeout(const std::vector<std::u16string>& args, uint32_t timeoutMs, int32_t& exitCode);

// A program started without waiting, whose end can be asked for from any thread.
class TStartedProgram {
 public:
  TStartedProgram();
  // A program still running is left to run, and collected by a small thread when it ends.
  ~TStartedProgram();
  TStartedProgram(const TStartedProgram&) = delete;
  TStartedProgram& operator=(const TStartedProgram&) = delete;

  // Starts the program like RunProgramArgs; idle gives it the lowest scheduling priority (nice 19),
  // so it takes only what the machine does not need. False when it cannot be started or one was
  // started before.
  bool Start(const std::vector<std::u16string>& args, bool idle);
  bool Started() const;
  // True once the program has ended (collected then); exitCode as RunProgramArgs gives it.
  bool HasEnded(int32_t* exitCode = nullptr);

 private:
  struct TState;
  std::unique_ptr<TState> mState;
};

// Starts the program like RunProgramArgs, waits for its end and gives what it wrote to its standard
// output. False when it cannot be started.
bool RunProgramOutput(const std::vector<std::u16string>& args, std::string& output, int32_t* exitCode = nullptr);
// The most RunProgramWithInput hands over (it fits a pipe at once).
constexpr size_t kMaxProgramInput = 60000;
// Starts the program like RunProgramArgs without waiting, with the bytes on its standard input: a
// pipe that ends after them. Unlike its command line and environment, which other processes may
// read, the bytes reach the child alone. False when it cannot be started or the input is too long.
bool RunProgramWithInput(const std::vector<std::u16string>& args, const std::string& input);
// Reads the standard input to its end when it is a pipe (as RunProgramWithInput gives it), at most
// maxBytes, waiting at most timeoutMs for the end. The input then becomes the null device, so the
// programs this one starts inherit nothing of it. False, and bytes empty, when the input is no
// pipe, is longer, or did not end in time.
bool TakePrivateInput(std::string& bytes, size_t maxBytes, uint32_t timeoutMs);
// Starts the command line (split by CommandLineToArgs) as a new process; with wait, returns after
// it has ended. True when it was started, whatever its exit status.
bool RunProgram(const std::u16string& commandLine, bool wait, int32_t showMode = 0);

// The path names a regular file (links followed) that this user may run: what a program chooser
// accepts. False for folders, missing files and files without the execute right.
bool IsRunnableProgram(const std::u16string& path);

// Appends an existing program file to the run-at-exit list; False (nothing added) when no file of
// that name exists.
bool AddRunAtExit(const std::u16string& path);
// The list, in the order of addition.
std::vector<std::u16string> RunAtExitList();
// Starts every listed program in order (RunProgram without waiting; a failure is skipped) and
// empties the list. Runs by itself when the program ends; never raises. Only the process that
// filled the list starts them (a forked child leaving does not).
void FinalizeRunAtExit();

}  // namespace slm
