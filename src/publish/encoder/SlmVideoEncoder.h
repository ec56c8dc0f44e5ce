// The controller of one encoding in the editor's encoder process: it reads what it needs of the
// project, creates the control block, starts the encoding program at idle priority, waits on a
// worker until the program names its frame and sound blocks, and then starts the frame server on
// the main thread. The progress window polls it for progress, elapsed time, completion, a preview
// picture, and whether the encoding program failed to start or ended early.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/app/kvMonitors.h"
#include "foundation/desktop/winExec.h"
#include "platform/base/WinTypes.h"
#include "publish/encoder/SlmEncodrix.h"

namespace slm {

class TAppPostBox;
class TFrameServer;
class TImage;

// The encoder string's flag bits 0 to 6.
struct TEncodeFlags {
  bool ColourCorrection = false;  // bit 0
  bool PanAndScan = false;        // bit 1
  bool Smoothing = false;         // bit 2
  bool FieldOrder = false;        // bit 3
  bool Interlaced = false;        // bit 4
  bool TwoPass = false;           // bit 5
  bool QualityMode = false;       // bit 6: the video rate is a quality value

  static TEncodeFlags FromBits(int32_t bits);
};

// Bits 0 to 4 in reverse order: the frame server's flags.
int32_t EncoderServerFlags(const TEncodeFlags& flags);
// The server flags plus two passes (32) and quality mode (64): the encoding program's flags.
int32_t EncoderCommandLineFlags(const TEncodeFlags& flags);

// Where an encoding stands.
enum class TEncoderState : uint8_t {
  Idle,           // not started: Encode not called, or the project could not be used
  Starting,       // the encoding program runs; its blocks are not named yet
  Running,        // its blocks are named and the frame server was asked for
  Finished,       // the output file is complete
  Stopped,        // Stop was called
  FailedToStart,  // the encoding program could not be started
  EndedEarly,     // it ended without finishing and without being asked to stop
};

// One text carried through a post box.
class TStrWrap : public TRefObject {
 public:
  explicit TStrWrap(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};

class TSlmEncoder : public TActiveMonitor {
 public:
  TSlmEncoder();

  // Starts the encoding. A missing project file, or one without "Main" or "Times", is an assertion
  // failure; a project that cannot be opened or is newer than the program starts nothing (Idle).
  void Encode(const std::u16string& projectFile, const std::u16string& outputFile, const TEncodeFlags& flags,
              int32_t previewSeconds, int32_t sampleRate, int32_t audioBitRate, int32_t fps, int32_t videoRate,
              const TPoint& size, const std::u16string& cmdLine, const std::u16string& codecA,
              const std::u16string& codecV);

  double GetProgress();
  int32_t GetElapsed();
  bool IsFinished();
  // A copy of the frame server's last frame (A8R8G8B8, the server's render size) as an image named
  // "EncoderPreview", one reference for the caller; nil without a server or frame.
  TImage* GetPreview();
  // Asks the encoding program to stop. Later status queries keep the request standing.
  void Stop();
  void Dispose() override;

  TEncoderState GetState();
  // Why the encoding program failed to start or ended early (its own words when it left them);
  // empty otherwise.
  std::u16string GetFailure();

  // The encoding program has ended (or never started); exitCode as RunProgramArgs gives it.
  bool EncodrixHasEnded(int32_t* exitCode = nullptr);

  // The 17 fields of the last command line (for the log and for tests).
  const std::u16string& CommandFields() const { return mFields; }
  TFrameServer* Server() const { return mServer; }

  // The encoding program: "Encodrix/Encodrix" beside the program folder. Tests may put another
  // program in its place (empty restores it).
  static std::u16string EncodrixProgram();
  static void SetEncodrixProgram(const std::u16string& path);

 protected:
  ~TSlmEncoder() override = default;

 private:
  void WaitForRequest();
  void RequestPosted(int32_t code, TObject*& object);
  // The status queries: the query mark, or the stop request once one was made.
  void MarkQuery();

  TRef<TFFGetter> mGetter;
  TAppPostBox* mPostBox = nullptr;  // owned
  TFrameServer* mServer = nullptr;  // not owned: its OnGone clears it
  TStartedProgram mProgram;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mFps = 0;
  int32_t mServerFlags = 0;
  std::u16string mProject;
  std::u16string mFields;
  bool mStartFailed = false;
  std::atomic<bool> mStopAsked{false};
  std::atomic<bool> mNamed{false};
};

}  // namespace slm
