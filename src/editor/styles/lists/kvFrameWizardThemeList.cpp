/*
 * Lays out and drives two controls of the style lists: a column of tabs that carry caller data,
 * and a preview pane with a position bar. In the column, a change to the tabs ends in a relayout,
 * and the mouse events of tabs and scroll panel meet in one handler that raises OnClick. In the
 * preview pane, position reports move the bar, while moves of the bar seek the viewer;
 * mHoldTracker keeps the first from setting off the second. The viewer can be freed and made again
 * while the pane lives, so Viewer is tested before use.
 */
#include "editor/styles/lists/kvFrameWizardThemeList.h"

#include <algorithm>
#include <cmath>

#include "editor/controls/tabs/kvFrameScrollPanel.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {
namespace {

constexpr uint32_t kPreviewHiderColour = 0xDCDCDC;
constexpr int32_t kTrackerHeight = 8;

}  // namespace

// --- theme list ----------------------------------------------------------------------------------

TFrameWizardThemeList::TFrameWizardThemeList(TDrawFrame* frame) : TFrameControl(frame) {
  ListHelper = CreateScrollTabList(CreateChildFrame(), "TabList", TabList);
  if (TFrameScrollPanel* panel = ListHelper->ScrollPanel()) panel->Events()->AddHandler(kCtlMouse, this);
}

TObject* TFrameWizardThemeList::TabData(TFrameTab* tab) {
  auto* tag = tab ? tab->FindTag<TThemeTag>() : nullptr;
  return tag ? tag->Data : nullptr;
}

// Ownership of the data moves in steps, and the locals show who holds it: first data, then tag,
// then the tab's tag list. Each handover clears the local, so the cleanup after the try block
// releases only what did not reach its next holder. With four tabs, index -1 and index 9 both
// insert at 4.
int32_t TFrameWizardThemeList::AddTab(const std::u16string& caption, TObject* data, int32_t index, bool ownsData) {
  int32_t result = -1;
  TThemeTag* tag = nullptr;
  try {
    tag = New<TThemeTag>(data, ownsData);
    data = nullptr;  // the tag has it now
    const int32_t at = index < 0 ? TabList->GetTabCount() : std::min(index, TabList->GetTabCount());
    TFrameTab* tab = TabList->InsertTab(at, caption);
    tab->Name = WideToUTF8(caption);
    tab->TagList()->Add(tag);
    tag = nullptr;
    tab->Events()->AddHandler(kCtlMouse, ListHelper);
    tab->Events()->AddHandler(kCtlMouse, this);
    // The wheel step is taken from a tab's height only while it is still 0, so later tabs leave it
    // alone.
    if (TFrameScrollPanel* panel = ListHelper->ScrollPanel())
      if (panel->WheelStep() == 0) panel->SetWheelStep(tab->Height());
    result = tab->GetIndex();
  } catch (const Exception&) {
    // A tab that could not be made is not there; the list stays as it was.
    result = -1;
  }
  if (tag) tag->Free();
  if (ownsData) TTagData::FreeData(data);
  Relayout();
  return result;
}

int32_t TFrameWizardThemeList::AddDivider(int32_t index) {
  int32_t result = -1;
  try {
    const int32_t count = TabList->GetTabCount();
    const int32_t at = index < 0 || index > count ? count : index;
    TabList->InsertDivider(at);
    result = at;
  } catch (const Exception&) {
    result = -1;
  }
  Relayout();
  return result;
}

int32_t TFrameWizardThemeList::DeleteTab(int32_t index) {
  if (!TabList->RemoveTab(index)) return -1;
  Relayout();
  return index;
}

int32_t TFrameWizardThemeList::GetPreferredWidth() {
  const int32_t margin = ListHelper->ScrollPanel() ? ListHelper->ScrollPanel()->GetScaledMargin() : 0;
  return TabList->GetPreferredWidth() + margin;
}

void TFrameWizardThemeList::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
}

// mLayingOut turns away a call that arrives while the sizes are being set. A width of 200 with a
// margin of 12 gives the tabs 188 and the helper 200; a width of 8 gives them 0 and 12, as the tab
// width is held at 0 or more.
void TFrameWizardThemeList::Relayout() {
  if (mLayingOut || !ListHelper || !TabList) return;
  mLayingOut = true;
  const int32_t margin = ListHelper->ScrollPanel() ? ListHelper->ScrollPanel()->GetScaledMargin() : 0;
  const int32_t width = std::max(0, mWidth - margin);
  TabList->SetSize(width, TabList->Height());
  ListHelper->SetBounds(TRect{0, 0, margin + width, mHeight});
  mLayingOut = false;
}

void TFrameWizardThemeList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlMouse && param) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight && mouse->Buttons() == 0 && OnClick) OnClick(this);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// --- viewer panel --------------------------------------------------------------------------------

TFrameSLMViewerPanel::TFrameSLMViewerPanel(TDrawFrame* frame) : TFrameControl(frame) {
  MakeViewer();
  Tracker = New<TWizardViewerTracker>(CreateChildFrame());
  TControlStyles* styles = GetStyles();
  // The OR fills the top byte, so a style colour of 0x00F0F0F0 becomes 0xFFF0F0F0, opaque as an
  // ARGB value.
  Tracker->SetBackColor(styles->FaceColor | 0xFF000000u);
  Tracker->SetBarColor(styles->HighlightColor | 0xFF000000u);
  Tracker->Events()->AddHandlers({kCtlChange, kCtlMouse}, this);
  Layout();
}

void TFrameSLMViewerPanel::MakeViewer() {
  Viewer = CreateFrameShowViewer(this);
  Viewer->SetHiderColor(kPreviewHiderColour);
  Viewer->OnPosition = [this](TFrameShowViewer* viewer, int32_t ms) { OnViewerPosition(viewer, ms); };
  Viewer->OnEngineCreated = [this](TFrameShowViewer* viewer) {
    // The comparison with mPicture keeps a second report of the same device control from adding
    // the handlers twice.
    if (viewer->DeviceControl && viewer->DeviceControl != mPicture) {
      mPicture = viewer->DeviceControl;
      mPicture->Events()->AddHandlers({kCtlMouse, kCtlDestroying}, this);
    }
  };
  Viewer->Events()->AddHandlers({kCtlMouse, kCtlDestroying}, this);
}

void TFrameSLMViewerPanel::Dispose() {
  if (!Released() && Viewer) {
    // Both callbacks capture this, so they must be gone before the control is.
    Viewer->OnPosition = nullptr;
    Viewer->OnEngineCreated = nullptr;
  }
  TFrameControl::Dispose();
}

TFrameShowViewer* TFrameSLMViewerPanel::GetViewer() {
  if (!Viewer) {
    MakeViewer();
    Layout();
  }
  return Viewer;
}

bool TFrameSLMViewerPanel::FreeViewer() {
  if (!Viewer) return false;
  TFrameShowViewer* viewer = Viewer;
  // The members are cleared first and the handlers detached before Free, so the viewer's
  // destruction is not reported back to HandleEvent and nothing run on the way reaches the dying
  // viewer through Viewer.
  Viewer = nullptr;
  mPicture = nullptr;
  viewer->OnPosition = nullptr;
  viewer->OnEngineCreated = nullptr;
  viewer->Events()->DetachHandler(this);
  if (viewer->DeviceControl) viewer->DeviceControl->Events()->DetachHandler(this);
  viewer->Free();  // the tree's reference: the viewer and its engine go now
  return true;
}

bool TFrameSLMViewerPanel::Relayout() {
  if (!Viewer) return false;
  Layout();
  return true;
}

void TFrameSLMViewerPanel::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

void TFrameSLMViewerPanel::Layout() {
  // At a scale of 1 and a height of 100 the viewer takes 0 to 92 and the bar 92 to 100. At a
  // height of 5 the bar takes it all and the viewer's height is 0.
  const int32_t bar = Scale(kTrackerHeight);
  if (Tracker) Tracker->SetBounds(TRect{0, std::max(0, mHeight - bar), mWidth, mHeight});
  if (Viewer) Viewer->SetBounds(TRect{0, 0, mWidth, std::max(0, mHeight - bar)});
}

bool TFrameSLMViewerPanel::HasEngine() const { return Viewer && Viewer->Engine; }

void TFrameSLMViewerPanel::OnViewerPosition(TFrameShowViewer* viewer, int32_t positionMs) {
  if (!viewer || viewer != Viewer) return;
  // Marks the bar's coming move as the viewer's own, since HandleEvent would turn a change of the
  // bar into a seek. With a length of 8000 ms, a report of 2000 puts the bar at 0.25, and one of
  // 8000 restarts the show and puts it at 0.
  mHoldTracker = true;
  const int32_t duration = viewer->ShowLength;
  // A show of unknown length does not loop: it would seek again on every report.
  if (duration > 0 && positionMs >= duration) {
    viewer->SeekAndSetPaused(0, false);
    positionMs = 0;
  }
  if (Tracker) Tracker->SetPosition(duration > 0 ? double(positionMs) / duration : 1.0);
  Position = positionMs;
  mHoldTracker = false;
}

void TFrameSLMViewerPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying) {
    if (sender == Viewer) {
      Viewer = nullptr;
      mPicture = nullptr;
    } else if (sender == mPicture) {
      mPicture = nullptr;
    }
  } else if (sender == Tracker && Tracker && HasEngine()) {
    if (code == kCtlChange && !mHoldTracker) {
      const int32_t ms = RoundHalfEven(Viewer->ShowLength * Tracker->Position());
      Viewer->SeekAndSetPaused(ms, Viewer->Paused);
    } else if (code == kCtlMouse && param) {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Button == kButtonLeft && mouse->Kind == kMouseDown) {
        // The show is held still while the bar is pressed. WasPaused keeps the state to return to
        // on release, so a show that was already paused does not start playing.
        WasPaused = Viewer->Paused;
        Viewer->SetPaused(true);
      } else if (mouse->Button == kButtonLeft && mouse->Kind == kMouseUp) {
        Viewer->SetPaused(WasPaused);
      }
    }
  } else if (code == kCtlMouse && param && HasEngine() && sender == (mPicture ? mPicture : Viewer)) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
      Viewer->SetPaused(!Viewer->Paused);
      WasPaused = Viewer->Paused;
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace slm
