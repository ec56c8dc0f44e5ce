// The navigation bar options dialog: TSlmNavBarFrame edits the show's navigation bar (style,
// hiding and fading, scale, offset, place, hue, background, which buttons it shows in which
// order) on the project's option store, with a live preview built by the show's own bar classes
// from the style's "NavBar.ini". Nothing is stored before OK. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/overlay/CustomNavBar.h"
#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameImage;
class TFrameOptionsList;
class TGroupCheckListkBox;
class TOptionsLine;
class TOptionsProp;
class TOptionsStore;
class TSysBitmap;

// The button identifiers and their language captions (section "NavigationBar"), both compared
// after lower-casing; an unknown one is an assertion failure.
std::u16string NavButtonIdToName(const std::u16string& id);
std::u16string NavButtonNameToId(const std::u16string& name);
bool IsNavButtonId(const std::u16string& id);
// The style folder of a style caption: "Air style.zt", "Sky style.zt", else "Video style.zt".
std::u16string NavStyleFolderOfTheme(const std::u16string& caption);
// round(show height x scale / 100) / picture height; 1 for a picture height of 0.
double NavBarZoomFactor(int32_t pictureHeight, int32_t showHeight, double scale);
// An existing picture file as a new "A8R8G8B8" system bitmap (the caller holds it); nil otherwise.
TSysBitmap* LoadNavBarPicture(const std::u16string& fileName);

// The size a show of the store's slide size takes on the monitor under the rectangle (the
// publishing layer fills it at start-up); unset: the slide size itself.
extern std::function<void(const TRect& rect, TOptionsStore* store, bool windowed, TPoint& size)> ShowSizeOnMonitorHook;

class TSlmNavBarFrame : public TFrameDialogForm {
 public:
  TSlmNavBarFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void Build(TOptionsStore* store);
  void Load();
  // Stores the rows and the button lists.
  void Store();
  void OkClick();

  bool IsVideoStyle() const;
  // The button captions of the check list in order, and their ticks.
  std::vector<std::u16string> ItemCaptions() const;
  std::vector<bool> ItemTicks() const;
  void SetItemTick(int32_t index, bool ticked);
  void RebuildPreview(bool resetScale);

  TFrameOptionsList* List() const { return mList; }
  TGroupCheckListkBox* CheckList() const { return mCheckList; }
  TFramePanel* Preview() const { return mPreview; }
  TFrameImage* PreviewImage() const { return mImage; }
  TCustomNavBar* Bar() const { return mBar.Get(); }
  double PreviewScale() const { return mPreviewScale; }
  bool DpiScaled() const { return mDpiScale; }
  // The dialog's height in design pixels for the current style.
  int32_t DesignHeight() const;
  TOptionsProp* Cell(const char* name) const;

 protected:
  ~TSlmNavBarFrame() override = default;

 private:
  void FillCheckList(const std::vector<std::u16string>& shown, const std::vector<std::u16string>& other);
  void ReplaceItems(const std::vector<std::u16string>& captions, int32_t ticked);
  void ApplyLayout();
  void HidingRule();
  void PaintPreview();
  void PlaceChildren();

  TOptionsStore* mStore = nullptr;
  TFrameOptionsList* mList = nullptr;
  TGroupCheckListkBox* mCheckList = nullptr;
  TFramePanel* mPreview = nullptr;
  TFrameImage* mImage = nullptr;
  TRef<TCustomNavBar> mBar;
  double mPreviewScale = 0;
  bool mDpiScale = false;
  bool mBusy = false;
  TOptionsProp* mStyle = nullptr;
  TOptionsProp* mHide = nullptr;
  std::vector<TOptionsProp*> mHidingCells;
  TOptionsProp* mUseVideoScale = nullptr;
  TOptionsProp* mScaleCaption = nullptr;
  TOptionsProp* mScale = nullptr;
  TOptionsProp* mHue = nullptr;
  TOptionsProp* mShowBackground = nullptr;
  TOptionsLine* mScaleLine = nullptr;
  std::vector<TOptionsLine*> mClassicLines;
};

// The dialog in a host form of kind 3 on the store, centred on the screen and run modally.
void ShowNavBarOptionsDialog(TOptionsStore* store, TFormServices* owner);
// How the modal run goes (tests replace it).
extern std::function<void(TFormServices* host, TFormServices* owner, TSlmNavBarFrame* dialog)> RunNavBarOptionsHook;

}  // namespace slm
