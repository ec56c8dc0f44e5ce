// The tool bar beside the timeline: the time-points check box, the envelope button, the add and
// remove time point buttons, the focused item's position and the tools button. A press on its
// free space drags the bottom panel's height.
#pragma once

#include <string>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

// The tool bar's built-in button pictures.
inline constexpr char16_t kTimelineEnvelopePicture[] = u"RES:TIMELINEENVELOPE.png";
inline constexpr char16_t kTimelineAddPointPicture[] = u"RES:TIMELINEADDPOINT.png";
inline constexpr char16_t kTimelineRemovePointPicture[] = u"RES:TIMELINEREMOVEPOINT.png";
inline constexpr char16_t kTimelineToolsPicture[] = u"RES:TIMELINETOOLS.png";

class TFrameCheckBox;
class TFrameControlHint;
class TFrameSpeedButton;
class TFrameTimeEdit;
class TSlideEventsCaller;
class TSlidePanelEvents;
class TTrackItem;

// The north-south sizing cursor shown where a press resizes the panel.
constexpr int32_t kToolbarResizeCursor = 2;

class TToolbarPanel : public TFrameControl {
 public:
  // Events may be nil: then nothing is raised.
  TToolbarPanel(TDrawFrame* frame, TSlidePanelEvents* events);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;

  // Binds to the panel's timeline (its events 50, 101 and 102); nil unbinds.
  void SetSlidePanel(TNewSlidePanel* panel);
  // Re-arranges when it changes.
  void SetEnvelopeButtonVisible(bool visible);
  void Arrange();
  // Enables the point buttons from the active project's slides and selection.
  void UpdateButtons();
  void UpdatePositionEdit();
  // Caption of the check box; hints of the envelope, tools, add and remove buttons.
  void SetTexts(const std::u16string& pointsCaption, const std::u16string& envelopeHint,
                const std::u16string& toolsHint, const std::u16string& addHint, const std::u16string& removeHint);

  TFrameCheckBox* TimePoints = nullptr;
  TFrameSpeedButton* EnvelopeButton = nullptr;
  TFrameSpeedButton* AddPointButton = nullptr;
  TFrameSpeedButton* RemovePointButton = nullptr;
  TFrameTimeEdit* PositionEdit = nullptr;
  TFrameSpeedButton* ToolsButton = nullptr;
  TSlideEventsCaller* Caller = nullptr;
  // The timeline's focused item; nil once a rebuild freed it.
  TRememberedControl<TTrackItem> Item;
  TRect HotRect;
  bool Dragging = false;
  int32_t StartOffset = 0;

 protected:
  ~TToolbarPanel() override = default;

 private:
  TSlmTimeline* Timeline() const;
  void ToolsPress();
  void RaiseAddTimePoint();
  void PositionTyped();
  TNewSlidePanel* mPanel = nullptr;
  TSlmTimeline* mTimeline = nullptr;
  TFrameControlHint* mHints[3] = {nullptr, nullptr, nullptr};
  int32_t mUpdating = 0;
  bool mSubscribed = false;
};

class TTimelineToolbar : public TVirtDrawBox {
 public:
  TTimelineToolbar();
  void Dispose() override;
  // Builds the tool bar panel over the events record (nil: none).
  void Build(TSlidePanelEvents* events);
  TToolbarPanel* Panel() const { return mPanel; }
  bool HandleKeyMessage(const TMessage& message);

 protected:
  ~TTimelineToolbar() override = default;

 private:
  TToolbarPanel* mPanel = nullptr;
  TRef<TKeyboardDataEx> mKeyRecord;
};

// The main window's view of a tool bar: the ITimelineToolbar answers and the window it hosts.
class TTimelineToolbarRef : public ITimelineToolbar {
 public:
  explicit TTimelineToolbarRef(TTimelineToolbar* bar) : mBar(bar) {}
  void Dispose() override;
  bool IsTimePointsChecked() override;
  void SetTimePointsChecked(bool checked) override;
  void SetEnvelopeButtonVisible(bool visible) override;
  bool HandleKeyMessage(const TMessage& message) override;
  void Place(const TRect& bounds) override;
  HWND WindowHandle() override;
  void SetTexts(const std::u16string& pointsCaption, const std::u16string& envelopeHint,
                const std::u16string& toolsHint, const std::u16string& addHint,
                const std::u16string& removeHint) override;
  TTimelineToolbar* Bar() const { return mBar; }

 protected:
  ~TTimelineToolbarRef() override = default;

 private:
  TTimelineToolbar* mBar;
};

// Fills CreateTimelineToolbarHook; returns what it held.
TCreateTimelineToolbarHook InstallTimelineToolbar();

}  // namespace slm
