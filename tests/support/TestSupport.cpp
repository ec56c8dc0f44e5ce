/*
 * Diverts debug output and message boxes into two lists on the heap while an object lives; the
 * handlers append under a lock, and the accessors copy under the same one.
 */
#include "support/TestSupport.h"

#include <memory>
#include <mutex>

#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformMessageBox.h"

namespace slm::test {

struct CaptureReports::State {
  std::mutex lock;
  std::vector<std::string> debug;
  std::vector<std::string> boxes;
  platform::MessageBoxHandler previousBox;
};

CaptureReports::CaptureReports() : mState(new State) {
  State* s = mState;
  platform::SetDebugSink([s](const std::string& t) {
    std::lock_guard<std::mutex> l(s->lock);
    s->debug.push_back(t);
  });
  // Installing returns the handler it replaces, kept for the destructor to put back.
  s->previousBox = platform::SetMessageBoxHandler([s](const platform::TMessageBoxRequest& box) {
    std::lock_guard<std::mutex> l(s->lock);
    s->boxes.push_back(box.Caption + "|" + box.Text);
    return 0;  // the default button
  });
}

CaptureReports::~CaptureReports() {
  // Both handlers hold the raw state pointer, so they are replaced before the state is deleted.
  platform::SetDebugSink(nullptr);
  platform::SetMessageBoxHandler(std::move(mState->previousBox));
  delete mState;
}

std::vector<std::string> CaptureReports::DebugLines() const {
  std::lock_guard<std::mutex> l(mState->lock);
  return mState->debug;
}

std::vector<std::string> CaptureReports::Boxes() const {
  std::lock_guard<std::mutex> l(mState->lock);
  return mState->boxes;
}

}  // namespace slm::test
