// The main window's areas: the slide list and timeline views and their tab strip, the table
// views, the folder tree, the full-window slide list and its zoom, the splitters and the bottom
// panel's height, enabling the window around long operations, and the commands of these areas,
// the status texts and the recent projects that the window runs by name.
#include "editor/app/main/Unit1.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/app/settings/MainSettingsHooks.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/MyAlphaButton.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/desktop/winExtCommon.h"
#include "toolkit/system/kvTabletUtils.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace p = platform;

namespace {

// Design pixels of the layout's limits.
constexpr int32_t kRoomAboveSplitter = 70;
// A floor for heights that come through SetBottomHeightFromPanel. A splitter drag calls
// SetBottomHeight directly, which lets the panel shrink down to 0.
constexpr int32_t kLeastPanelHeight = 140;
// A threshold for taking another zoom step, not a cap on the height: a panel of exactly 400 still
// grows to 410, and the step after that is refused. Dragging the splitter can go beyond it.
constexpr int32_t kLargestGrowingPanel = 400;
constexpr int32_t kPanelZoomStep = 10;
// Serves both sides of the vertical splitter: the least width of the file panel and the least room
// left to the right of the left panel.
constexpr int32_t kLeastFileHostWidth = 120;
constexpr int32_t kLeastFullZoom = 100;
constexpr int32_t kLargestFullZoom = 1024;
// Stops the zoom steps of ZoomSlidePanel, while SetFullSlideZoom itself accepts values up to
// kLargestFullZoom.
constexpr int32_t kLargestGrowingZoom = 500;
constexpr int32_t kSplitterVWidth = 5;
constexpr int32_t kLeastTabWidth = 95;

// The menu handlers of these areas, by the handler's name in the command table.
using TViewHandler = void (TForm1::*)(TObject*);
struct TViewMenuCommand {
  const char* Handler;
  TViewHandler Run;
};
// InstallViewCommands runs these handlers with a null sender, so a handler listed here must not
// use its argument.
constexpr TViewMenuCommand kViewMenuCommands[] = {
    {"TimelineViewClick", &TForm1::TimelineViewClick},
    {"SlideList1Click", &TForm1::SlideList1Click},
    {"FileView_ChangeView1Execute", &TForm1::FileView_ChangeView1Execute},
    {"SlideView_ChangeView1Execute", &TForm1::SlideView_ChangeView1Execute},
    {"Showtree1Click", &TForm1::Showtree1Click},
    {"Managetemplates1Click", &TForm1::Managetemplates1Click},
};

// The window's command hook with these commands in front of the one it found.
struct TViewCommandChain {
  // A copy of the hook that was installed before. It may be empty, which is why the call below
  // tests it first.
  std::function<bool(TForm1* form, const std::string& command)> Previous;
  bool operator()(TForm1* form, const std::string& command) const {
    // A null form skips the window's own commands but is still handed on to the previous hook.
    if (form && form->RunViewCommand(command)) return true;
    return Previous && Previous(form, command);
  }
};

// The split of the bottom panel's splitter and of the vertical one: a drag follows the pointer's
// screen position from where the press began.
int32_t CursorAxis(bool vertical) {
  // Screen coordinates are needed because the splitter itself moves during the drag; positions
  // relative to it would shift along with it.
  TPoint at;
  p::GetCursorPos(at);
  return vertical ? at.Y : at.X;
}

}  // namespace

bool TForm1::RunViewCommand(const std::string& command) {
  // Names are compared exactly. An unknown name returns false, which lets TViewCommandChain try
  // the previous hook.
  if (command == "Show_IndOfSlide") Show_IndOfSlide();
  else if (command == "UpdateSlideMenuStates") UpdateSlideMenuStates();
  else if (command == "UpdateSelectionInfo") UpdateSelectionInfo(false);
  else if (command == "UpdateWindowCaption") UpdateWindowCaption();
  else if (command == "ShowFullSlideView") ShowFullSlideView();
  else if (command == "ShowFullFileView") ShowFullFileView();
  else if (command == "TabChanged") TabChanged();
  else if (command == "Templates1Click") Templates1Click();
  else if (command == "LayoutLeftBottom") LayoutLeftBottom();
  else if (command == "LayoutTabs") LayoutTabs();
  else if (command == "InteractionModeChanged") InteractionModeChanged();
  else if (command == "OnFileViewChangeFolder") OnFileViewChangeFolder();
  else return false;
  // The command counts as handled even when the method it ran returned early on its own checks.
  return true;
}

void TForm1::InstallViewCommands() {
  // The window's later parts keep whatever they installed: these commands go in front, once.
  if (MainCommandHook.target<TViewCommandChain>() == nullptr) MainCommandHook = TViewCommandChain{MainCommandHook};
  for (const TViewMenuCommand& row : kViewMenuCommands) {
    const TViewHandler run = row.Run;
    // The lambda keeps its own copy of the member pointer and applies it to the form that the
    // command arrives with, so no window is bound at installation.
    InstallMenuCommand(row.Handler, [run](TForm1* form, const TMenuCommand&) { (form->*run)(nullptr); });
  }
  InstallMenuCommand("ShowFullSlideView", [](TForm1* form, const TMenuCommand&) { form->ShowFullSlideView(); });
  InstallMenuCommand("ShowFullFileView", [](TForm1* form, const TMenuCommand&) { form->ShowFullFileView(); });
  InstallMenuCommand("Addcurrentprojectastemplate1Click", [](TForm1* form, const TMenuCommand&) { form->AddTemplateEx(); });
  InstallMenuOpening("Reopen1", [](TForm1* form, TMenuDesc*) { form->BuildRecentProjectsMenu(); });
  InstallMenuOpening("Templates1", [](TForm1* form, TMenuDesc*) { form->Templates1Click(); });
  BuildRecentProjectsMenuHook = [](TForm1* form) { form->BuildRecentProjectsMenu(); };
  // The flag is inverted on the way: the hook says whether to ask, while OpenTemplateProject takes
  // the opposite as its second argument.
  OpenTemplateProjectHook = [](TForm1* form, const std::u16string& file, bool ask) { form->OpenTemplateProject(file, !ask); };
  ImageSizeReadyHook = [](TForm1* form, int32_t width, int32_t height, int32_t durationMs, const std::u16string&) {
    form->ImageSizeReady(width, height, durationMs);
  };
}

void TForm1::AttachViews() {
  // Hooks without a window argument speak to this window while it exists.
  AddRecentProjectHook = [this](const std::u16string& file) {
    // The list is changed first, since the menu is rebuilt from the recent projects right after
    // it.
    AddItemToRecentLst(file);
    BuildRecentProjectsMenu();
  };
  OpenTemplateAsNewProjectHook = [this](const std::u16string& file) {
    // A missing file is reported to the caller as false and nothing is opened. The true passed
    // below corresponds to ask = false in OpenTemplateProjectHook.
    if (!FileExistsW(file)) return false;
    OpenTemplateProject(file, true);
    return true;
  };
  ReportProgressHook = [this](int32_t stage, int32_t done, int32_t total) { ReportProgress(stage, done, total); };
  ClearRecentCaptionHook = [this](const std::u16string& caption) {
    // Both menus may hold the entry and either may be null, which the inner loop's condition
    // tests. The entry is found by its command number rather than its position.
    for (TMenuDesc* menu : {mMenus ? mMenus->Menu("Reopen1") : nullptr, mRecentPopup})
      for (int32_t i = 0; menu && i < menu->Count(); ++i)
        if (menu->Item(i).Command == -77) menu->Item(i).Caption = caption;
  };
  SlideListFillsWindowHook = [this] { return mFullSlideView; };
  // The tool bar's size slider zooms the full-window slide list.
  SlideListZoomHook = [this] { return mFullSlideZoom; };
  // Going through SetFullSlideZoom clamps the slider's value and stores it in the settings.
  SetSlideListZoomHook = [this](int32_t zoom) { SetFullSlideZoom(zoom); };
  if (mTimerNotify) mTimerNotify->SetOnTimer([this](TObject* sender) { TimerNotifyTimer(sender); });
  if (mPreview) mPreview->OnCanPreview = [this](TFrameSlmPreview* preview) { return PreviewAllowed(preview); };
  if (mSlidePanel) {
    TSlidePanelEvents* events = mSlidePanel->PanelEvents();
    events->OnSetPanelHeight = [this](int32_t height) { SetBottomHeightFromPanel(height, true); };
    // Just the sign of the wheel counts: a delta of 240 zooms by one step, the same as 120, and
    // zero or less zooms out.
    events->OnZoom = [this](TFrameControl*, int32_t wheelDelta) { ZoomSlidePanel(wheelDelta > 0 ? 1 : -1); };
  }
  if (mPanelBottom)
    mPanelBottom->OnResize = [this](TCustomControl* sender) {
      // The hosted content is fitted to the panel first, then the new height is recorded for the
      // current view.
      FitHosted(sender);
      PanelBottomResize();
    };
  if (mBar) mBar->OnResize = [this](TCustomControl*) { BarResize(); };
  mFullSlideZoom = mSettings.FullScrSlideItemSize;
  BindSplitter();
  if (Handle()) {
    // Returning true from the hook means the message is handled and result is its answer; false
    // lets it continue to the window. A zero id means that no hook was added, so nothing is kept
    // in mKeyHooks.
    const uintptr_t id = p::AddWindowHook(Handle(), [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM lParam,
                                                           p::LRESULT& result) {
      if (message == p::WM_MOUSEWHEEL) return RouteMouseWheel(wParam, lParam, result);
      if (message != kRecentPopupMessageNumber) return false;
      TRect anchor;
      if (ToolItemRectHook && ToolItemRectHook("openproject", anchor))
        ShowRecentPopup(mToolbarStore ? mToolbarStore->FindItem(u"openproject") : nullptr, anchor);
      // The message is consumed even when no anchor rectangle was found and no popup appeared.
      result = 0;
      return true;
    });
    if (id) mKeyHooks.emplace_back(Handle(), id);
  }
  // Comes last because it switches the view through TabChanged, which lays out the panels and the
  // splitters that the steps above have connected.
  ApplyStoredView();
}

void TForm1::DetachViews() {
  // The hooks cleared here captured a bare pointer to this window, so a call through one of them
  // after its destruction would reach freed memory.
  AddRecentProjectHook = nullptr;
  OpenTemplateAsNewProjectHook = nullptr;
  ClearRecentCaptionHook = nullptr;
  SlideListFillsWindowHook = nullptr;
  SlideListZoomHook = nullptr;
  SetSlideListZoomHook = nullptr;
  if (mTimerNotify) mTimerNotify->SetOnTimer(nullptr);
  FreeRecentMenus();
}

void TForm1::BindSplitter() {
  if (!mClient || !mPanelLeft) return;
  // The bottom panel's splitter: dragging it up grows the panel.
  if (mSplitterH) {
    mSplitterH->OnMouseDown = [this](TCustomControl* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
      if (button != TMouseButton::mbLeft || !sender->Enabled() || !mPanelBottom) return;
      mSplitterDrag = true;
      // Moves are measured from the values stored at the press, not from the previous move, so
      // limits hit on the way cause no drift. Pressed at y 600 with a height of 200, a pointer at
      // 550 asks for 200 - (550 - 600) = 250.
      mSplitterDragY = CursorAxis(true);
      mSplitterDragHeight = mPanelBottom->Height();
      // The capture keeps moves and the button's release coming here once the pointer has left the
      // narrow bar; without it the drag could miss its end.
      p::SetCapture(sender->Handle());
    };
    mSplitterH->OnMouseMove = [this](TCustomControl*, TShiftState, int32_t, int32_t) {
      if (mSplitterDrag) SetBottomHeight(mSplitterDragHeight - (CursorAxis(true) - mSplitterDragY));
    };
    mSplitterH->OnMouseUp = [this](TCustomControl*, TMouseButton, TShiftState, int32_t, int32_t) {
      if (!mSplitterDrag) return;
      // The release of any button ends a running drag.
      mSplitterDrag = false;
      p::ReleaseCapture();
    };
  }
  // The vertical splitter between the left panel and the preview.
  if (!mSplitterV2) {
    // Created once and kept in mSplitterV2; a later call finds it there and just assigns the
    // handlers again.
    mSplitterV2 = New<TPanel>();
    mSplitterV2->SetBounds(mPanelLeft->Width(), 0, ScaleForDpi(kSplitterVWidth), 100);
    mSplitterV2->SetAlign(TAlign::alLeft);
    mSplitterV2->CreateIn(mClient);
    // Right of the left panel: the aligned children are placed in their order.
    mClient->RemoveChild(mSplitterV2);
    mClient->RemoveChild(mPanelPreview);
    mClient->AddChild(mSplitterV2);
    mClient->AddChild(mPanelPreview);
    mClient->Realign();
  }
  mSplitterV2->OnMouseDown = [this](TCustomControl* sender, TMouseButton button, TShiftState, int32_t, int32_t) {
    if (button != TMouseButton::mbLeft || !sender->Enabled()) return;
    mSplitterVDrag = true;
    // The start fields are shared with the bottom splitter. Here they hold a horizontal position
    // and the left panel's width, despite their names.
    mSplitterDragY = CursorAxis(false);
    mSplitterDragHeight = mPanelLeft->Width();
    p::SetCapture(sender->Handle());
  };
  mSplitterV2->OnMouseMove = [this](TCustomControl*, TShiftState, int32_t, int32_t) {
    if (!mSplitterVDrag) return;
    // The width grows as the pointer moves right: pressed at x 300 with a width of 250, a pointer
    // at 340 gives 290.
    int32_t width = mSplitterDragHeight + CursorAxis(false) - mSplitterDragY;
    if (!SplitterV2CanResize(width)) return;
    // The file panel's host keeps its least width while the left panel narrows.
    const int32_t chrome = mPanelLeft->Width() - mPanelFiles->Width();
    // The floor applies to narrowing alone. With a left panel of 300 and a file panel of 280, the
    // difference is 20, so at a scale of 1 the left panel stops at 120 + 20 = 140.
    if (width < mPanelLeft->Width()) width = std::max(width, ScaleForDpi(kLeastFileHostWidth) + chrome);
    const int32_t most = mClient->Width() - ScaleForDpi(kLeastFileHostWidth);
    // The upper bound is raised to 0 for a very narrow client area, because std::clamp is
    // undefined when its upper bound lies below the lower one. A client width of 100 would
    // otherwise give a bound of -20.
    width = std::clamp(width, 0, std::max(most, 0));
    if (width == mPanelLeft->Width()) return;
    mPanelLeft->SetBounds(mPanelLeft->Left(), mPanelLeft->Top(), width, mPanelLeft->Height());
    mClient->Realign();
  };
  mSplitterV2->OnMouseUp = [this](TCustomControl*, TMouseButton, TShiftState, int32_t, int32_t) {
    if (!mSplitterVDrag) return;
    mSplitterVDrag = false;
    p::ReleaseCapture();
  };
}

// --- views ------------------------------------------------------------------------------------

bool TForm1::TimelineViewActive() const { return GetSlmProgram()->ViewMode == 1; }

void TForm1::ApplyStoredView() {
  // Without a slide panel the flag stays unset, so a later call can still apply the stored view.
  // Once it is set, further calls do nothing.
  if (mViewApplied || !mSlidePanel) return;
  // PanelBottomResize records heights from here on; the heights of the layout before this point
  // must not replace the stored ones.
  mViewApplied = true;
  const bool timeline = mSettings.TimelineLayout;
  if (mTabs) mTabs->SetTabIndex(timeline ? 1 : 0);
  TabChanged();
}

void TForm1::SetView(bool timeline) {
  TSlmProgram* program = GetSlmProgram();
  // Set before the height changes below: PanelBottomResize files the new height under the view
  // that ViewMode names, and with the old mode one view's height would overwrite the other's.
  program->ViewMode = timeline ? 1 : 0;
  mSettings.TimelineLayout = timeline;
  if (!timeline) mSettings.MainLayoutTimeline = false;
  if (mPanelTimelineBar) mPanelTimelineBar->SetVisible(timeline);
  // The file panel shows what its stored mode says.
  if (TFrameFileListHelper* list = mFileTree ? mFileTree->FileList() : nullptr) {
    // Any mode other than thumbnails counts as the table here, and the list is switched when that
    // differs from the setting.
    const bool table = list->ViewMode() != kFileViewThumbnails;
    if (table != mSettings.FileViewTable) list->SetViewMode(mSettings.FileViewTable ? kFileViewDetails : kFileViewThumbnails);
  }
  // The stored height is still limited to the room the window has, so the panel may end up lower
  // than the setting asked for.
  SetBottomHeight(timeline ? mSettings.TimelineHeight : mSettings.SlideViewHeight);
  if (mPanelLeft) mPanelLeft->Realign();
  if (mClient) mClient->Realign();
}

void TForm1::TabChanged() {
  if (!mTabs || !mSlidePanel) return;
  mTabs->Invalidate();
  // The full view has to be left before SetView changes ViewMode, because SetFullSlideView reads
  // it to decide which set of panel changes to undo.
  if (mFullSlideView) SetFullSlideView(false);
  // Paired with EndUpdate at the end of the method. A return placed between the two would leave
  // the slide panel in its update state.
  mSlidePanel->BeginUpdate();
  const bool timeline = mTabs->TabIndex() == 1;
  if (timeline) {
    mSlidePanel->SetMode(kPanelModeTimeline);
    SetView(true);
  } else {
    mSlidePanel->SetMode(mSettings.TableViewOfSlideList ? kPanelModeTable : kPanelModeList);
    if (mMenus) mMenus->SetChecked("TableViewOfSlidelist", mSettings.TableViewOfSlideList);
    SetView(false);
  }
  if (mSplitterH) {
    // The splitter is thinner for the timeline, and the tool bar below makes up for the
    // difference. At a scale of 1 its height is 32 + 6 - 6 = 32 with the timeline and 32 + 6 - 8 =
    // 30 with the slide list.
    mSplitterH->SetBounds(mSplitterH->Left(), mSplitterH->Top(), mSplitterH->Width(), ScaleForDpi(timeline ? 6 : 8));
    // The timeline tool bar's bottom stays level with the slide panel's top.
    if (mPanelTimelineBar)
      mPanelTimelineBar->SetBounds(mPanelTimelineBar->Left(), mPanelTimelineBar->Top(), mPanelTimelineBar->Width(),
                                   std::max(0, ScaleForDpi(32) + ScaleForDpi(6) - mSplitterH->Height()));
    if (mClient) mClient->Realign();
  }
  mSlidePanel->EndUpdate();
}

void TForm1::SlideList1Click(TObject* /*sender*/) {
  if (!mTabs) return;
  mTabs->SetTabIndex(0);
  // Runs even when the slide list's tab was already selected, in which case it reapplies the view
  // and leaves the full-window list.
  TabChanged();
}

void TForm1::TimelineViewClick(TObject* /*sender*/) {
  // F6 leaves the timeline for the slide list; the timeline itself is reached through its tab.
  if (!mTabs || !TimelineViewActive()) return;
  mTabs->SetTabIndex(0);
  TabChanged();
}

void TForm1::FileView_ChangeView1Execute(TObject* /*sender*/) {
  TFrameFileListHelper* list = mFileTree ? mFileTree->FileList() : nullptr;
  if (!list) return;
  const bool table = list->ViewMode() == kFileViewDetails;
  // Storing the choice keeps SetView from switching the panel back at the next tab change.
  mSettings.FileViewTable = !table;
  list->SetViewMode(table ? kFileViewThumbnails : kFileViewDetails);
  if (mClient) mClient->Realign();
}

void TForm1::SlideView_ChangeView1Execute(TObject* /*sender*/) {
  // The timeline has no table form, so the command does nothing there and the setting keeps its
  // value.
  if (!mSlidePanel || mSlidePanel->GetMode() == kPanelModeTimeline) return;
  const bool table = mSlidePanel->GetMode() != kPanelModeTable;
  // TabChanged reads this setting when the slide list's tab is chosen again, so the table or list
  // form survives a visit to the timeline.
  mSettings.TableViewOfSlideList = table;
  if (mMenus) mMenus->SetChecked("TableViewOfSlidelist", table);
  mSlidePanel->SetMode(table ? kPanelModeTable : kPanelModeList);
}

void TForm1::Showtree1Click(TObject* /*sender*/) {
  // Touch and desktop use remember the tree's visibility separately. The reference makes the
  // toggle below write to the setting of the current mode.
  bool& shown = mTouchMode ? mSettings.ShowTreeTablet : mSettings.ShowTree;
  shown = !shown;
  mShowTreeChecked = shown;
  if (mFileTree) mFileTree->SetShowTree(shown);
}

void TForm1::InteractionModeChanged() {
  // Without a monitor the last known mode is kept and applied again.
  if (mTabletMonitor) mTouchMode = mTabletMonitor->IsTabletMode();
  ApplyInteractionMode(mTouchMode);
}

// --- heights, zoom and splitters -----------------------------------------------------------------

int32_t TForm1::CenterHeight() const {
  // A result of 0 makes the limit in SetBottomHeight negative, which in turn brings the panel's
  // height to 0.
  if (!mClient || !mPanelTop || !mPanelButtons) return 0;
  return mPanelButtons->Top() - (mPanelTop->Top() + mPanelTop->Height());
}

void TForm1::SetBottomHeight(int32_t height) {
  if (!mPanelBottom) return;
  // A hidden splitter takes no room from the panel.
  const int32_t splitter = mSplitterH && mSplitterH->Visible() ? mSplitterH->Height() : 0;
  const int32_t most = CenterHeight() - splitter - ScaleForDpi(kRoomAboveSplitter);
  // The lower bound is applied last so that a tiny window gives 0 and not a negative height. With
  // 500 between the panels, a splitter of 8 and a room of 70, a request for 600 becomes 422; with
  // 50 between them the limit is -28 and the result 0.
  height = std::max(std::min(height, most), 0);
  if (height == mPanelBottom->Height()) return;
  // The top moves by as much as the height changes, so the bottom edge stays in place: a panel at
  // 400 with height 200 that grows to 250 starts at 350.
  mPanelBottom->SetBounds(mPanelBottom->Left(), mPanelBottom->Top() - (height - mPanelBottom->Height()),
                          mPanelBottom->Width(), height);
  if (mClient) mClient->Realign();
}

void TForm1::SetBottomHeightFromPanel(int32_t height, bool repaint) {
  if (!mPanelBottom) return;
  // This floor comes before the limit in SetBottomHeight, which wins: in a small window the panel
  // can still end up below the least height.
  height = std::max(height, ScaleForDpi(kLeastPanelHeight));
  if (height == mPanelBottom->Height()) return;
  SetBottomHeight(height);
  if (repaint) mPanelBottom->Repaint();
}

void TForm1::ZoomSlidePanel(int32_t direction) {
  if (!mSlidePanel) return;
  const bool in = direction > 0;
  if (mFullSlideView) {
    // Tested before the step, so at a scale of 1 a zoom of 500 still grows to 525 and then stops.
    // Zooming out is bounded by the clamp in SetFullSlideZoom.
    if (in && mFullSlideZoom > ScaleForDpi(kLargestGrowingZoom)) return;
    // Each step is 5 percent of the current zoom, rounded: 200 becomes 210 or 190.
    SetFullSlideZoom(static_cast<int32_t>(std::lround(mFullSlideZoom * (in ? 1.05 : 0.95))));
    return;
  }
  if (!mPanelBottom) return;
  if (in && mPanelBottom->Height() > ScaleForDpi(kLargestGrowingPanel)) return;
  SetBottomHeightFromPanel(mPanelBottom->Height() + (in ? 1 : -1) * ScaleForDpi(kPanelZoomStep), false);
}

void TForm1::SetFullSlideZoom(int32_t zoom) {
  mFullSlideZoom = std::clamp(zoom, ScaleForDpi(kLeastFullZoom), ScaleForDpi(kLargestFullZoom));
  mSettings.FullScrSlideItemSize = mFullSlideZoom;
  // Outside the full view the value is just remembered; SetFullSlideView hands it to the panel on
  // entry.
  if (mSlidePanel && mFullSlideView) mSlidePanel->SetItemSize(mFullSlideZoom);
}

bool TForm1::SplitterV2CanResize(int32_t newWidth) const {
  // Widening is allowed at once. Otherwise the file panel must be wider than its least width, so
  // at exactly that width the splitter moves to the right but not to the left.
  if (mPanelLeft && newWidth > mPanelLeft->Width()) return true;
  return mPanelFiles && mPanelFiles->Width() > ScaleForDpi(kLeastFileHostWidth);
}

void TForm1::PanelBottomResize() {
  // Heights are not recorded during creation, before the stored view is applied, or in the full
  // view, where the panel fills the window and its height is not the user's choice.
  if (!mCreated || mFullSlideView || !mPanelBottom || !mViewApplied) return;
  (TimelineViewActive() ? mSettings.TimelineHeight : mSettings.SlideViewHeight) = mPanelBottom->Height();
}

void TForm1::BarResize() {
  // The status bars' host below a 3-pixel gap, clear of the window's size grip on the right.
  if (!mBar || !mStatusTools) return;
  // Both sizes stop at 0 in a tiny window. At a scale of 1, a bar of 800 by 23 gives a host of 780
  // by 20.
  const int32_t width = std::max(mBar->Width() - ScaleForDpi(20), 0);
  const int32_t height = std::max(mBar->Height() - 3, 0);
  mStatusTools->SetBounds(TRect{0, 3, width, 3 + height});
  // The root control's rectangle is relative to its host, so it starts at 0, 0 without the gap.
  mStatusTools->RootControl()->SetBounds(TRect{0, 0, width, height});
}

void TForm1::LayoutLeftBottom() {
  // In the full view the panel is aligned to the whole client area, and setting a height would
  // work against that.
  if (!mPanelBottom || mFullSlideView) return;
  // A smaller window keeps its room above the splitter.
  SetBottomHeight(mPanelBottom->Height());
}

void TForm1::LayoutTabs() {
  if (!mTabs || !mPanelButtons || !mPanelBottom) return;
  // Must precede PreferredSize, whose result depends on the least tab width.
  mTabs->SetMinTabWidth(ScaleForDpi(kLeastTabWidth));
  const TPoint size = mTabs->PreferredSize();
  // The tabs end one scroll bar's width before the panel's right edge. With a panel of 1000, a
  // scroll bar of 17 and tabs 200 wide, they run from 783 to 983.
  const int32_t right = mPanelBottom->Width() - p::GetSystemMetrics(p::SM_CXVSCROLL);
  mTabs->SetBounds(right - size.X, 0, size.X, size.Y);
  mTabs->SetVisible(true);
  if (mFullWindowButton) {
    // The button is sized from the strip's height and sits left of the tabs. For tabs 26 high that
    // start at 783, it is 25 by 24 and starts at 783 - 6 - 25 = 752 at a scale of 1.
    const int32_t width = size.Y - 1;
    const int32_t height = size.Y - 2;
    mFullWindowButton->SetBounds(right - size.X - ScaleForDpi(6) - width, 2, width, height);
    mFullWindowButton->SetVisible(true);
  }
}

// --- the full-window slide list -----------------------------------------------------------------

void TForm1::ShowFullSlideView() {
  const bool on = !mFullSlideView;
  if (mMenus) mMenus->SetChecked("FullscreenviewofSlidelist1", on);
  SetFullSlideView(on);
}

void TForm1::SetFullSlideView(bool on) {
  if (on == mFullSlideView || !mSlidePanel || !mPanelBottom || !mClient) return;
  // Entering and leaving must see the same view, since each branch below undoes just the changes
  // of its counterpart.
  const bool timeline = TimelineViewActive();
  if (on) {
    if (mMenus) mMenus->SetEnabled("FullscreenviewofFilepanel1", false);
    (timeline ? mSettings.TimelineHeight : mSettings.SlideViewHeight) = mPanelBottom->Height();
    // Raised after the height is stored and before the panel is realigned, so that
    // PanelBottomResize ignores the full-window height.
    mFullSlideView = true;
    if (timeline) {
      // The timeline's tool bar stays above the slides.
      mPanelFiles->SetVisible(false);
      mPanelPreview->SetVisible(false);
      if (mSplitterV2) mSplitterV2->SetVisible(false);
      mPanelLeft->SetAlign(TAlign::alTop);
      mPanelLeft->SetBounds(0, 0, mClient->Width(), ScaleForDpi(33));
      // The bar remains visible with the timeline but is disabled, as a drag would set a height on
      // a panel that fills the client area.
      mSplitterH->SetEnabled(false);
      mSlidePanel->SetFullView(true);
    } else {
      mPanelLeft->SetVisible(false);
      mPanelPreview->SetVisible(false);
      if (mSplitterV2) mSplitterV2->SetVisible(false);
      mSplitterH->SetVisible(false);
    }
    mPanelBottom->SetAlign(TAlign::alClient);
    mSlidePanel->SetGridLayout(true);
    // Entry takes over a zoom that may have been changed while the full view was off.
    mSlidePanel->SetItemSize(mFullSlideZoom);
    if (mPreview) mPreview->SetPaneVisible(false);
    if (mFullWindowButton) mFullWindowButton->SetResourceName("BTNTOGGLEFULLSCREEN2");
  } else {
    if (mMenus) mMenus->SetEnabled("FullscreenviewofFilepanel1", true);
    mSettings.FullScrSlideItemSize = mFullSlideZoom;
    mSlidePanel->SetGridLayout(false);
    mPanelBottom->SetAlign(TAlign::alBottom);
    // The height is the one stored on entry. The top of 0 is provisional, because the bottom
    // alignment places the panel at the realign below.
    mPanelBottom->SetBounds(0, 0, mPanelBottom->Width(), timeline ? mSettings.TimelineHeight : mSettings.SlideViewHeight);
    if (timeline) {
      mSlidePanel->SetFullView(false);
      mSplitterH->SetEnabled(true);
      mPanelLeft->SetAlign(TAlign::alLeft);
      // The width comes from the settings because the panel's own width is now that of the whole
      // client area.
      mPanelLeft->SetBounds(0, 0, mSettings.FileViewAndTree, mPanelLeft->Height());
      mPanelFiles->SetVisible(true);
    } else {
      mSplitterH->SetVisible(true);
      mPanelLeft->SetVisible(true);
    }
    mPanelPreview->SetVisible(true);
    if (mSplitterV2) mSplitterV2->SetVisible(true);
    // Splitter, bottom panel, buttons and status bar read from the top again.
    for (TPanel* panel : {mBar, mPanelButtons, mPanelBottom, mSplitterH}) {
      // Removing and adding again moves each panel to the end of the child order, which decides
      // how panels aligned to the same edge stack. The status bar goes first to take the bottom
      // place, and the splitter last to end on top.
      mClient->RemoveChild(panel);
      mClient->AddChild(panel);
    }
    // Cleared after the panels have their old alignment back, so resizes during the change are not
    // recorded as the user's height.
    mFullSlideView = false;
    if (mPreview) mPreview->SetPaneVisible(true);
    if (mFullWindowButton) mFullWindowButton->SetResourceName("BTNTOGGLEFULLSCREEN");
  }
  // The outer panel is aligned first, because the left panel and the slide list lay out their
  // content within the sizes it gives them.
  mClient->Realign();
  if (mPanelLeft) mPanelLeft->Realign();
  if (mSlidePanel->Handler()) mSlidePanel->Handler()->Layout();
  LocalizeToolbars();
}

// --- the window as a whole -----------------------------------------------------------------------

void TForm1::EnableMainWindow(bool on) {
  for (TCustomControl* control : std::initializer_list<TCustomControl*>{mPanelTop, mPanelButtons, mTabs, mPanelTimelineBar,
                                                                         mFullWindowButton})
    if (control) control->SetEnabled(on);
  // These boxes are switched through their native windows, so one without a handle yet is skipped.
  for (TWinControl* box : std::initializer_list<TWinControl*>{mSlidePanel, mFileBox})
    if (box && box->Handle()) p::EnableWindow(box->Handle(), on);
  if (mMenus) {
    TMenuDesc* main = mMenus->MainMenu();
    // Disables the top-level entries alone; the states of the items inside their menus are left as
    // they were.
    for (int32_t i = 0; main && i < main->Count(); ++i) main->Item(i).Disabled = !on;
    if (mMenus->OnTitlesChanged) mMenus->OnTitlesChanged();
  }
}

bool TForm1::PreviewAllowed(TFrameSlmPreview* preview) {
  if (Busy) return false;
  if (CanPreviewHook && !CanPreviewHook(this)) return false;
  // The slide list's state matters just for the window's own preview pane; another preview passes
  // once the checks above are met.
  if (preview == mPreview && mSlidePanel) {
    TSlmSlideView* view = mSlidePanel->SlideView();
    if ((view && view->IsBusy()) || mSlidePanel->IsNavigating()) {
      // The pane asks again on its next tick, until the list is quiet.
      preview->ReloadPending = true;
      preview->StartTimer();
      return false;
    }
  }
  return true;
}

bool TForm1::RouteMouseWheel(uintptr_t wParam, intptr_t lParam, intptr_t& result) {
  // A wheel routed to a control that passes it up comes back here: the window's default then.
  if (mWheelRouting || !Handle()) return false;
  const HWND active = p::GetFocus();
  // With the focus nowhere, on the window itself or outside it, there is no child to route to and
  // the message takes its normal way.
  if (!active || active == Handle() || !p::IsChild(Handle(), active)) return false;
  mWheelRouting = true;
  // Clears the flag on each way out of the method, including the early return for the slide panel.
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{mWheelRouting};
  const HWND panel = mSlidePanel ? mSlidePanel->Handle() : nullptr;
  if (panel && (active == panel || p::IsChild(panel, active))) {
    // One step of the wheel's direction, with the keys held.
    const auto delta = static_cast<int16_t>(p::HiWord(wParam));
    // Large and small deltas become one notch: 240 and 30 both give 120. The conversion to int16_t
    // above matters for the sign, as a high word of 0xFF88 means -120.
    const int32_t step = delta > 0 ? p::WHEEL_DELTA : delta < 0 ? -p::WHEEL_DELTA : 0;
    p::SendMessage(panel, p::WM_MOUSEWHEEL, p::MakeWParam(p::LoWord(wParam), static_cast<uint16_t>(step)), lParam);
    result = 0;
    return true;
  }
  // Other focused controls get the message unchanged, and their answer becomes the window's.
  result = p::SendMessage(active, p::WM_MOUSEWHEEL, wParam, lParam);
  return true;
}

void TForm1::OnFileViewChangeFolder() {
  // The tool bars' folder button follows the file panel (when the layout holds it).
  if (ShowFilePanelDriveHook) ShowFilePanelDriveHook(this);
}

void TForm1::FormShow() {
  // The window is activated on its first showing alone; later calls leave the active window as it
  // is.
  if (mShownOnce) return;
  mShownOnce = true;
  if (Handle()) p::SetActiveWindow(Handle());
}

}  // namespace slm
