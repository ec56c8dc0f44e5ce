// The show overlay: the layer a running show draws over its slides, last of all. It holds the
// show's logo, its dialogs (the help dialog and custom dialogs, faded in and out) and the
// navigation panel with its bar (faded out after a time without mouse movement when the show asks
// for it), routes the pointer to them, and leaves the bar out of captured frames.
//
// Everything runs on the engine thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/show/kvSlmShowOverlay.h"
#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "slide/draw/kvDrawManager2.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TColorGradeWrapper;
class TColorProfile;
class TFileAccessor;
class TIniFile;
class TMouseMoveDetector;
class TNavPanel;
class TRootItem;
class TSlmDialog;
class TSlmObject;
class TSysBitmap;

// One picture the overlay draws: the drawer's placement of the image.
struct TOverlayImageRecord {
  TImage* Image = nullptr;  // one reference; nil records are skipped
  TImageDrawParams Params;
  TVec3 Position;
  TFloatPoint Origin;
  TVec3 AxisX;
  TVec3 AxisY;
};

struct TOverlayDialog {
  TSlmDialog* Dialog = nullptr;  // one reference
  bool Drawn = false;
};

// The anchor (0..8) of a logo position option: 0 left, 1 top, 2 right, 3 bottom, 4 centre,
// 5 left-top, 6 right-top, 7 right-bottom, 8 left-bottom; any other the centre.
int32_t LogoPositionAnchor(int32_t position);
// The anchor of a name ("Left-Top" ... "Center", without case); the centre for any other.
int32_t AnchorByName(const std::u16string& name);

class TThirdSlide : public TShowOverlay {
 public:
  TThirdSlide();
  void Dispose() override;

  // Takes over the caller's reference: shown with a fade-in, or freed (while a fade-out runs, or
  // when one of that name is shown, which then starts closing).
  void ShowDialog(TSlmDialog* dialog) override;
  // Starts the fade-out of that dialog (-1 or out of range: the last) unless one runs.
  void CloseDialog(int32_t index) override;
  // Takes the dialog out and frees it (-1: the last); a missing one is an assertion.
  void RemoveDialog(int32_t index);
  TSlmDialog* FindDialog(const std::u16string& name, int32_t& index);
  TSlmDialog* GetTopDialog() override;
  // Every modal dialog but the last modal one goes; that one starts closing.
  void CloseModalDialogs() override;
  bool HasModalDialog() override;
  // kind 0 move, 1 down, 2 up, 3 other (goes nowhere); another kind is an assertion. True when
  // handled: an object hit, the pointer over the bar, or an action.
  bool MouseEvent(uint32_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind, TSlmActionInfo& action,
                  TSlmObject*& hit) override;
  // kPointerIdle without panel or while the mouse is idle, kPointerOverBar over the bar, else
  // kPointerMoving.
  int32_t GetPointerArea() override;
  // Once per engine step: dialog fades, the bar's state and its auto-hide fade.
  void Update(double showTime) override;
  void Draw(TDeviceDrawer* drawer) override;

  // The panel's image callbacks: -1 appends a record (the new index is returned), another index
  // rewrites that record keeping its opacity.
  int32_t SetBarImage(TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect);
  int32_t SetSecondBarImage(TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect);
  // The logo's record: the picture reduced toward its size, placed by the anchor.
  void AddLogo(const std::u16string& fileName, const TImageDrawParams& params, TColorProfile* displayProfile,
               float size, const TFloatPoint& alignment, const TFloatPoint& position);
  // The clock of the fades and the detector (GetTickMs unless set).
  void SetClock(std::function<uint32_t()> clock);
  uint32_t Now() const;

  float AspectCorrection = 1;
  bool BarAtWindowBottom = true;
  TRect ShowArea;
  TPoint WindowSize;
  TRootItem* Root = nullptr;  // borrowed
  TNavPanel* Panel = nullptr;  // owned
  TMouseMoveDetector* Detector = nullptr;  // owned
  std::function<bool()> OnIsPlaying;
  std::function<void(double ms)> OnSeek;
  std::function<void(double volume)> OnSetVolume;
  std::vector<TOverlayImageRecord> Records;
  bool AutoHide = false;
  int32_t FadeOutTime = 1000;
  int32_t FadeInTime = 500;
  float BarOpacity = 100;
  bool Hidden = false;
  uint32_t BarFadeStart = 0;
  uint32_t BarFadeEnd = 0;
  int32_t BarIndex = -1;
  int32_t SecondBarIndex = -1;
  TRect BarRect;
  int32_t LogoIndex = -1;
  TFileAccessor* Accessor = nullptr;  // borrowed
  TImage* Logo = nullptr;              // owned
  TSysBitmap* LogoLookup = nullptr;    // owned
  TColorGradeWrapper* LogoGrade = nullptr;  // owned, made at the first draw
  std::vector<TOverlayDialog> Dialogs;
  int32_t FadedIndex = -1;
  bool FadingOut = false;
  bool RestartFade = false;
  uint32_t DialogFadeStart = 0;
  uint32_t DialogFadeEnd = 0;
  float DialogOpacity = 0;

 protected:
  ~TThirdSlide() override = default;

 private:
  int32_t StoreBarRecord(TImage* image, const TImageDrawParams& params, int32_t index, const TRect& rect);
  void DrawHider(TDeviceDrawer* drawer);

  std::function<uint32_t()> mClock;
};


// A new overlay for one opening of a show (the caller holds it). An absent accessor is an
// assertion. ShowOverlayCreator makes its overlays with it.
TThirdSlide* CreateThirdSlide(const TShowOverlayParams& params);

}  // namespace slm
