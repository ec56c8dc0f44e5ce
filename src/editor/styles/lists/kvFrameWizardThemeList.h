// The two windowless controls of the style lists: TFrameWizardThemeList, a scrolling column of tabs
// (one per style category) with dividers, each tab carrying a data object of the caller's in a
// TThemeTag; and TFrameSLMViewerPanel, the preview pane that loops the project the wizard builder
// made in a show viewer above a thin position bar. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameShowViewer;
class TFrameTab;
class TFrameTabList;

// The data tag of a theme tab.
class TThemeTag : public TTagData {
 public:
  using TTagData::TTagData;

 protected:
  ~TThemeTag() override = default;
};

class TFrameWizardThemeList : public TFrameControl {
 public:
  explicit TFrameWizardThemeList(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;

  TFrameTabList* GetTabList() const { return TabList; }
  // Inserts a tab (index < 0 appends) carrying the data (owned: released with the tab); its caption
  // is also its name. The index, or -1 when it could not be made. Lays out in every case.
  int32_t AddTab(const std::u16string& caption, TObject* data, int32_t index, bool ownsData = true);
  // An index below 0 or past the last tab appends; the index, or -1.
  int32_t AddDivider(int32_t index);
  // The focus moves to the next tab, else the previous one; the index, or -1 when none is there.
  int32_t DeleteTab(int32_t index);
  // The data of the tab's theme tag, or nil.
  static TObject* TabData(TFrameTab* tab);
  void Relayout();

  TVListHelper* ListHelper = nullptr;
  TFrameTabList* TabList = nullptr;
  // A right-button release on the column (no button held any more).
  std::function<void(TFrameWizardThemeList* sender)> OnClick;

 protected:
  ~TFrameWizardThemeList() override = default;

 private:
  bool mLayingOut = false;
};

class TFrameSLMViewerPanel : public TFrameControl {
 public:
  // The viewer and the bar.
  explicit TFrameSLMViewerPanel(TDrawFrame* frame);
  // Stops hearing the viewer's positions, then the control goes.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Made when missing.
  TFrameShowViewer* GetViewer();
  // True when there was one.
  bool FreeViewer();
  // Lays out when a viewer exists (true).
  bool Relayout();
  // The viewer's report: the bar follows, and the show starts again from 0 at its end.
  void OnViewerPosition(TFrameShowViewer* viewer, int32_t positionMs);

  TFrameShowViewer* Viewer = nullptr;
  TWizardViewerTracker* Tracker = nullptr;
  bool WasPaused = false;
  int32_t Position = 0;

 protected:
  ~TFrameSLMViewerPanel() override = default;

 private:
  void MakeViewer();
  void Layout();
  bool HasEngine() const;
  TFrameControl* mPicture = nullptr;  // the viewer's device control, whose mouse we hear
  bool mHoldTracker = false;
};

}  // namespace slm
