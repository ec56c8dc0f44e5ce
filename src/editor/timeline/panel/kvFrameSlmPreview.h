// The editor's preview pane: the open project or a single file playing in a show viewer, with a
// control bar underneath (play/pause, back to start, position, seek tracker, length, full preview).
// It keeps the preview and the project's timeline position in step both ways, pauses while the
// user drives the position elsewhere and resumes afterwards, reloads when the project changes (or
// on the next refresh when the host says the preview may not run now), and resizes the slide
// panel when its bar is dragged. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TAsyncPreviewCreator;
class TFilePreview;
class TFrameCaption;
class TFrameMediaButton;
class TFrameMediaTracker;
class TFrameShowViewer;
class TProjectPreview;
class TSlideEventsCaller;
class TSlidePanelEvents;
class TSlmPreviewSource;
struct TFilePreviewInfo;

// "mm:ss", with hours in front only past one hour (so one hour is "60:00"); and with ".mmm".
std::u16string FormatSeconds(int32_t seconds);
std::u16string FormatMs(int32_t ms);

// The smallest picture the pane shows; below it the viewer is parked out of sight.
constexpr int32_t kPreviewMinPictureWidth = 32;
constexpr int32_t kPreviewMinPictureHeight = 24;
// The left edge of the parked viewer.
constexpr int32_t kPreviewParkingLeft = 30000;

// Glyphs of the bar's media buttons (the full-view button has a strip of its own).
constexpr int32_t kPreviewGlyphPlay = 0;
constexpr int32_t kPreviewGlyphPause = 1;
constexpr int32_t kPreviewGlyphStart = 3;

class TFrameSlmPreview : public TFrameControl {
 public:
  // The viewer, both sources, the creator and the bar; no source is current yet.
  explicit TFrameSlmPreview(TDrawFrame* frame);
  // Releases the source, frees both sources and the viewer, then stops the creator and waits for
  // its worker.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void RefreshTick() override;

  // Cancels a pending file request, then the project.
  void ShowProject();
  // Built here on the background colour.
  bool ShowFile(const std::u16string& fileName);
  // Built by the creator; a refused request (no such file) leaves the pane empty.
  bool ShowFileAsync(const std::u16string& fileName);
  // The same source only changes ownership; an owned source is released when replaced.
  void SetSource(TSlmPreviewSource* source, bool owns);

  // Reopens the current source's document (or remembers to, while OnCanPreview says no).
  void Reload();
  // Reload when there is no engine or a reload is pending, else the source's position again.
  void Refresh();
  // Resuming without an engine first shows the project.
  void SetPaused(bool value);
  bool IsPaused();
  bool IsPlaying() { return !IsPaused(); }
  // The host's "the pane is shown"; resumes what was paused for a drag either way.
  void SetPaneVisible(bool value);
  void SetCompact(bool value);
  // The full-preview button's hint lines (the host fills them).
  std::vector<std::u16string>& FullButtonHint();
  // Only while the project is shown.
  void SetSharpen(float value);
  // A new viewer in the old one's place.
  void RecreateViewer();
  // One refresh on the next tick.
  void StartTimer();
  void StopTimer();
  // The slide panel's events, which the splitter drag reads and writes.
  void BindSlideEvents(TSlidePanelEvents* events);

  // The bar's height (scaled).
  int32_t BarHeight();
  // Places the viewer and the bar controls for the current size and state.
  void Layout();

  TFrameShowViewer* Viewer = nullptr;
  TProjectPreview* ProjectSource = nullptr;
  TFilePreview* FileSource = nullptr;
  TAsyncPreviewCreator* AsyncCreator = nullptr;
  TSlmPreviewSource* Source = nullptr;
  bool OwnsSource = false;
  TSlideEventsCaller* SlideEvents = nullptr;  // kept in the tag list

  int32_t Length = 0;
  int32_t LastSentPosition = INT32_MAX;
  int32_t StartPosition = 0;
  bool PaneVisible = true;
  bool Compact = false;
  bool AutoPaused = false;
  bool ReloadPending = false;
  bool Dragging = false;
  int32_t DragOffset = 0;
  bool TimerArmed = false;
  uint32_t BackgroundColour = 0;  // 0xRRGGBB: the viewer's hider and the file previews' background
  int32_t SplitterCursor = 2;     // the north-south sizing cursor

  TFrameMediaButton* PlayButton = nullptr;
  TFrameMediaButton* StartButton = nullptr;
  TFrameCaption* PositionCaption = nullptr;
  TFrameMediaTracker* Tracker = nullptr;
  TFrameCaption* LengthCaption = nullptr;
  TFrameMediaButton* FullButton = nullptr;

  // No callback means yes.
  std::function<bool(TFrameSlmPreview* sender)> OnCanPreview;
  std::function<void(TFrameSlmPreview* sender)> OnFullPreview;
  // When set, the bar is 38 scaled pixels less what it returns.
  std::function<int32_t(TFrameSlmPreview* sender)> OnBarHeight;

 protected:
  ~TFrameSlmPreview() override = default;

 private:
  bool CanPreview();
  void BindViewer();
  void SourcePositionChanged(TSlmPreviewSource* sender, bool following);
  void SourceChanged(TSlmPreviewSource* sender);
  void ViewerPosition(int32_t timeMs);
  void PreviewReady(const std::u16string& fileName, TFilePreviewInfo& info);
  void MoveViewer(int32_t position, bool paused);
  void TrackerFollows(int32_t position);
  void SetSourcePosition(int32_t ms, bool following);
  void SetCaptionText(TFrameCaption* caption, const std::u16string& text);
  void PlayClick();
  void StartClick();
  void PositionClick();
  void TrackerMoved();
  void FullPreview();
  void PictureMouse(TMouseData* mouse);
  void LayoutBar();
  void ReleaseSource();

  int32_t mTrackerNesting = 0;
  int32_t mPositionNesting = 0;
  int32_t mPositionWidth = 0;
  int32_t mLengthWidth = 0;
  bool mLayingOutBar = false;
  std::vector<std::u16string> mFullButtonHint;
  TFrameControl* mPictureSource = nullptr;  // the device control whose mouse is followed
};

// A pane on a new child frame of the parent.
TFrameSlmPreview* CreateFrameSlmPreview(TFrameControl* parent);

}  // namespace slm
