// The converter of project files of "MinorVersion" 1 to 33: it upgrades an older document in one
// pass of fixed steps (each runs when the stored version is below its number) and installs its
// factory in the converter hook at start-up.
//
// Old projects are outside input: a malformed element (a button without text, a speed segment
// naming no keyframe, a video mask with a child that is not a keyframe) is skipped with a
// warning and the rest of the document is converted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/convert/kvSlmConverter.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TIniFile;
class TIniList;
class TIniObject;

namespace convert {
struct TUpgradeContext;
}

class TSlmConverter1 : public TSlmConverter {
 public:
  TSlmConverter1(TStream* source, const std::u16string& fileName, int32_t sourceVersion, TConvertServicesProc services,
                 void* userData);
  void Dispose() override;
  // Copies a current source; otherwise upgrades the source once and writes it as UTF-8 with a mark.
  bool Convert(TStream* output) override;
  // The pass over a document of this converter's source version.
  void UpgradeDocument(TIniFile* document);
  // What the pass skipped, one line each.
  const std::vector<std::u16string>& Warnings() const { return mWarnings; }

 protected:
  ~TSlmConverter1() override = default;

 private:
  TConvertServicesProc mServices;
  void* mUserData;
  TIniFile* mDocument = nullptr;
  std::vector<std::u16string> mWarnings;
};

// The factory installed in the hook: a TSlmConverter1, a TNewerVersionConverter, or what the
// previous factory answers for versions of 0 and below.
TSlmConverter* CreateSlmConverter1(TStream* source, const std::u16string& fileName, TConvertServicesProc services,
                                   void* userData);
// Installs the factory once (module start-up does it; repeated calls do nothing).
void RegisterSlmConverter1();

// The full-screen design size: the screen fitted to the ratio (halves to even).
void FitSizeToRatio(const TPoint& screen, TPoint& size, double ratio);
// The primary screen's size the converter fits full-screen shows to (tests set it).
using TPrimaryScreenProc = TPoint (*)();
TPrimaryScreenProc SetPrimaryScreenProc(TPrimaryScreenProc proc);

// Old music keys to music objects (ConvertOldMusicKeys unless a test puts another in), and the
// show-wide zoom and shadow of a slide's main object (ApplyGlobalZoomToMainObject and
// ApplyGlobalShadowToMainObject, document/tree/SlmGlobalParams.h); empty hooks leave the keys as
// they are.
using TConvertOldMusicListsProc = void (*)(TIniFile* document, const std::u16string& projectFile,
                                           const std::u16string& oldProjectFolder);
using TApplyGlobalZoomProc = void (*)(TIniList* slideSection, int32_t percent);
using TApplyGlobalShadowProc = void (*)(TIniList* slideSection, TIniList* mainSection);
extern TConvertOldMusicListsProc ConvertOldMusicListsHook;
extern TApplyGlobalZoomProc ApplyGlobalZoomHook;
extern TApplyGlobalShadowProc ApplyGlobalShadowHook;

}  // namespace slm
