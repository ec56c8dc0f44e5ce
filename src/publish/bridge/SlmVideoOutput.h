// The bridge mode ("Photavia -bridge id"): a hidden window whose bridge serves the video-making
// program through the link (BridgeLinker.h): it opens projects, renders frames, mixes their sound,
// lists their times and tracks, and writes AVI files whose frames it serves later (AviCreator.h).
// Everything runs on the main thread; the AVI creator's server thread reaches the renderer only
// through the render message (5352), sent and waited for.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/sound/SlmAudioParser.h"
#include "foundation/core/SysObj2.h"
#include "publish/bridge/BridgeLinker.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TAppPostBox;
class TAviCreator;
class TFastDIB;
class TIniFile;
class TSlmVideoRender;
class TStaticDetector;

// The configuration the AVI files are written with, beside the program.
constexpr const char16_t* kAviConfigName = u"aviconfig_def.avk";

class TSlmVideoOutputBridge : public TRefObject {
 public:
  // The form is required (assertion); the tokens are the command line (program first), whose
  // second argument is the identifier: with more than one argument the link connects at once.
  TSlmVideoOutputBridge(TFormServices* form, const std::vector<std::u16string>& tokens, uintptr_t window);
  void Dispose() override;

  // Command 0: the show's duration, 0 when the project cannot be opened (or is of a newer format).
  int32_t OpenProject(const std::string& path, bool colourCorrection);
  void Setup();
  // The frame into the bitmap: the show's, or the notice frame without a project or when the show
  // cannot draw it.
  void RenderFrameMessage(TFastDIB* bitmap, int32_t frame);
  // Grey with "Use newer", "version of", "Reelsmith" in black.
  static void DrawNoProjectFrame(TFastDIB* bitmap);
  // Command 10 (arguments 0 and 1), 10 (argument 2) and 11.
  int32_t RequestCreateAvi(const std::u16string& fileName, bool idOnly);
  void RequestCreateAvi2();
  void DestroyAvi();

  TBridgeLinker* Linker() const { return mLinker; }
  TSlmVideoRender* Renderer() const { return mRenderer; }
  TIniFile* Document() const { return mDocument; }
  bool NoProject() const { return mNoProject; }
  TAviCreator* AviCreator() const { return mAviCreator.get(); }
  const std::u16string& ConfigCopy() const { return mConfigCopy; }
  int32_t Duration() const { return mParser.ShowLength; }
  // Times the project file was read (tests).
  int32_t Openings = 0;

  // The configuration file; the program folder's by default.
  std::u16string ConfigFile;
  // The bridge's end (command 4 or the program gone).
  std::function<void()> OnEnd;

 protected:
  ~TSlmVideoOutputBridge() override;

 private:
  void ReleaseDocument();
  std::vector<TBridgeTrack> Tracks();
  void FreeAvi();

  TFormServices* mForm;
  TBridgeLinker* mLinker = nullptr;      // owned
  TSlmVideoRender* mRenderer = nullptr;  // owned
  TIniFile* mDocument = nullptr;         // owned
  std::string mPath;
  std::u16string mDateText;
  bool mNoProject = true;
  bool mRendererSetUp = false;
  TSlmAudioParser mParser;
  std::unique_ptr<TStaticDetector> mDetector;
  std::unique_ptr<TAviCreator> mAviCreator;
  TAppPostBox* mRenderBox = nullptr;  // owned: the creator's frames reach the main thread here
  std::u16string mConfigCopy;
  std::u16string mConfigFolder;
};

// The hidden window of the mode: it holds the bridge and closes when the bridge ends.
class TSlmBridgeForm : public TFormComponent {
 public:
  TSlmBridgeForm(TFrameControl* host, bool fitToHost);
  void Dispose() override;
  // Makes the bridge for the command line.
  void Start(const std::vector<std::u16string>& tokens);
  TSlmVideoOutputBridge* Bridge() const { return mBridge; }

 protected:
  ~TSlmBridgeForm() override = default;

 private:
  TSlmVideoOutputBridge* mBridge = nullptr;  // owned
};

// The mode: the window as the application's main form, not shown. Without a link (no identifier,
// no block or event of it) there is nobody to serve and the program ends. Nil without a host-form
// factory.
TSlmBridgeForm* RunBridgeMode();
// Fills the program block's "-bridge" hook with RunBridgeMode.
void InstallBridgeMode();

}  // namespace slm
