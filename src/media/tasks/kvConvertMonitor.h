// Follows the converter's log "converted.log" in the converter's folder, to which the converter
// appends one line per finished file: comma-separated UTF-8 fields, the input first and the output
// second. One monitor per process reads the new bytes every 50 ms, indexes each line's input and,
// for lines added after its first pass, tells its listeners on the main thread (event 1 with a
// TConvertFileInfo). Event 0 goes to the listeners when the monitor ends.
//
// Outputs are accepted only inside the converter's tasks folder, the folder of an output a task
// asks for, or the user's video folder (where outputs go when their folder cannot be written):
// a line naming any other file is ignored.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/app/kvMonitors.h"

namespace slm {

class TAppPostBox;
class TEventList;

constexpr int32_t kConvertMonitorEnded = 0;
constexpr int32_t kConvertFileDone = 1;

// The data of event 1.
class TConvertFileInfo : public TRefObject {
 public:
  TConvertFileInfo(std::u16string input, std::u16string output)
      : Input(std::move(input)), Output(std::move(output)) {}
  std::u16string Input;
  std::u16string Output;

 protected:
  ~TConvertFileInfo() override = default;
};

class TConvertMonitor : public TActiveMonitor {
 public:
  // Follows logFileName (empty: the converter folder's "converted.log"); the worker starts inside
  // the monitor at once.
  explicit TConvertMonitor(const std::u16string& logFileName = std::u16string());
  // Sends event 0 to the listeners, then releases the events and the post box.
  void Dispose() override;

  // True, with the output, when the log names an output for the input (compared ignoring case)
  // and that file exists and is not hidden.
  bool GetConvertedFile(const std::u16string& input, std::u16string& output);
  // Listeners register here for events 0 and 1.
  TEventList* Events() const { return mEvents; }
  // Terminates the worker and waits until it has finished.
  void StopAndWait();

  const std::u16string& LogFileName() const { return mLogFileName; }
  bool IsFinished();
  bool IsFailed();
  // Passes made so far.
  int32_t Passes();

  // True when a reported output may be accepted (see the top of the file).
  static bool IsAcceptedOutput(const std::u16string& output);

 protected:
  ~TConvertMonitor() override = default;

 private:
  void Work();
  // One pass; false when the monitor must stop.
  bool ReadNewBytes();
  void IndexLines(size_t from, bool announce);

  std::u16string mLogFileName;
  std::string mLogText;
  std::unordered_map<std::string, size_t> mIndex;  // upper-cased input -> position of its output
  TEventList* mEvents = nullptr;
  TAppPostBox* mPostBox = nullptr;
  int32_t mPasses = 0;
  bool mFinished = false;
  bool mFailed = false;
};

// The process's monitor, made on the first call.
TConvertMonitor* GetConvertMonitor();
// The unit's end: stops and releases the monitor (listeners get event 0).
void FinalizeConvertMonitor();

}  // namespace slm
