// The editor's lower panel: one host box holding the three views of the slides, of which one is
// active at a time (mode 0 the slide list, 1 the timeline, 2 the slide table), over the events
// record the views and the main window talk through. It shows drop-here captions while the slides
// or the sound tracks are empty, turns files dragged in from other programs into a drag of the
// editor's own controls, and cycles the modes with Ctrl+Tab when the program was started with
// "-tableview". The timeline toolbar beside it is reached through a narrow interface filled by the
// unit that builds it. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TDragDropData;
class TDragDropTarget;
class TFrameCaption;
class TFrameSlmPreview;
class TNewSlidePanel;
class TSLMTableView;
class TSlidePanelEvents;
class TSlidePanelHandler;
class TSlmSlideView;
class TSlmTimeline;

constexpr uint8_t kPanelModeList = 0;
constexpr uint8_t kPanelModeTimeline = 1;
constexpr uint8_t kPanelModeTable = 2;

// The drag format that carries the OR of the dragged files' kinds (one 32-bit integer).
inline constexpr char kSlmFileTypeInfo[] = "SlmFileTypeInfo";
constexpr uint8_t kDragDropKindFileTypes = 4;

// The extensions the panel takes from other programs: the video list, the audio list and the
// picture list, blank-separated.
const std::u16string& SlidePanelExtensions();

// Whether the program was started with "-tableview" (read from the command line once, at the
// unit's start or on first use); tests set it.
bool TableViewSwitch();
void SetTableViewSwitch(bool on);
// Reads the switch from the process's command line again.
void ReadTableViewSwitch();

// The 1-pixel frame around the views: only its top and bottom lines show.
class TBorder : public TFrameControl {
 public:
  explicit TBorder(TDrawFrame* frame);
  void Paint(TDrawSurface* surface) override;
  // (1, 1, width - 2, height - 2) in the border's coordinates.
  TRect InnerRect() const;

 protected:
  ~TBorder() override = default;
};

// The colour of the border's lines.
constexpr TArgbColor kSlidePanelBorderColour = 0xFF818690u;
// The captions' colour until the main window sets its own font.
constexpr TRgbColor kSlidePanelCaptionColour{255, 100, 100};

// Builds the frame tree of a panel and lays it out.
class TSlidePanelHandler : public TEventHandler {
 public:
  // The tree goes on the panel's root control.
  TSlidePanelHandler(TNewSlidePanel* panel, TSlidePanelEvents* events);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mMode; }
  // The views where the mode wants them; held back while an update is open.
  void Layout();
  void LayoutCaptions();
  // The list animates only when asked and active.
  void UpdateListAnimation();
  void BeginUpdate() { ++mUpdateDepth; }
  // False while an outer update stays open.
  bool EndUpdate();
  int32_t UpdateDepth() const { return mUpdateDepth; }

  TBorder* Border() const { return mBorder; }
  TSlmSlideView* SlideView() const { return mSlideView; }
  TSlmTimeline* Timeline() const { return mTimeline; }
  TSLMTableView* TableView() const { return mTableView; }
  TFrameCaption* ListCaption() const { return mCaptions[0]; }
  TFrameCaption* TrackCaption() const { return mCaptions[1]; }
  TFrameCaption* AudioCaption() const { return mCaptions[2]; }

  bool ListAnimation = true;
  bool GridLayout = false;
  int32_t ItemSize = 120;
  int32_t LastListHeight = 200;
  // Layouts run so far (tests count them).
  int32_t Layouts = 0;

 protected:
  ~TSlidePanelHandler() override = default;

 private:
  void CycleMode(bool backwards);
  // Gives the slide list its item size back for the layout in use.
  void RestoreListItemSize();

  TNewSlidePanel* mPanel;
  TRootControl* mRoot;
  TBorder* mBorder = nullptr;
  TSlmSlideView* mSlideView = nullptr;
  TSlmTimeline* mTimeline = nullptr;
  TSLMTableView* mTableView = nullptr;
  TFrameCaption* mCaptions[3] = {nullptr, nullptr, nullptr};
  uint8_t mMode = kPanelModeList;
  int32_t mUpdateDepth = 0;
};

// What the main window and the panel ask of the timeline toolbar; the unit that builds the toolbar
// fills CreateTimelineToolbarHook.
class ITimelineToolbar : public TRefObject {
 public:
  virtual bool IsTimePointsChecked() = 0;
  // Sets the check box only when it differs.
  virtual void SetTimePointsChecked(bool checked) = 0;
  virtual void SetEnvelopeButtonVisible(bool visible) = 0;
  // As the panel's HandleKeyMessage.
  virtual bool HandleKeyMessage(const TMessage& message) = 0;
  // The tool bar's window takes the bounds in its parent.
  virtual void Place(const TRect& bounds) = 0;
  // Its window, nil before it has one.
  virtual HWND WindowHandle() = 0;
  // Caption of the points check box; hints of the envelope, tools, add and remove buttons.
  virtual void SetTexts(const std::u16string& pointsCaption, const std::u16string& envelopeHint,
                        const std::u16string& toolsHint, const std::u16string& addHint,
                        const std::u16string& removeHint) = 0;

 protected:
  ~ITimelineToolbar() override = default;
};

// A key message (down, reflected down, up, character; system ones too) as a record dispatched at
// the root; false for other messages or when nothing took it.
bool DispatchKeyMessage(TRootControlEx* root, TKeyboardDataEx* record, const TMessage& message);

// (owner form window, panel or nil) -> a toolbar over the panel's events record, bound to the
// panel and following the timeline's events 101 and 102 (the caller's reference); nil: none.
using TCreateTimelineToolbarHook = ITimelineToolbar* (*)(HWND owner, TNewSlidePanel* panel);
extern TCreateTimelineToolbarHook CreateTimelineToolbarHook;

class TNewSlidePanel : public TVirtDrawBox {
 public:
  // Use CreateSlidePanel.
  TNewSlidePanel();
  // The drop target goes first, the events record last.
  void Dispose() override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  TSlmSlideView* SlideView() const;
  TSlmTimeline* Timeline() const;
  TSLMTableView* TableView() const;
  TSlidePanelHandler* Handler() const { return mHandler; }
  TSlidePanelEvents* PanelEvents() const { return mPanelEvents.Get(); }
  TFrameSlmPreview* Preview() const { return mPreview; }

  uint8_t GetMode() const;
  // A new mode lays out anew and gives the border the focus.
  void SetMode(uint8_t mode);
  // Nested; while open the views stay where they are. The outermost end lays out; in list mode
  // every end brings the focused item into view without animation.
  void BeginUpdate();
  void EndUpdate();
  void SetFullView(bool flag);
  bool FullView() const { return mFullView; }
  void SetListAnimation(bool flag);
  bool IsGridLayout() const;
  void SetGridLayout(bool flag);
  int32_t GetItemSize() const;
  void SetItemSize(int32_t pixels);
  void ScrollToCurrent();
  void RefreshThumbnails();
  void RefreshTimes();
  // Kind 0 the effect button, 1 the effect time, 2 the slide time; false for any other kind.
  bool SetSlideHint(int32_t kind, const std::u16string& text);
  // The slide list is busy (a drop, an arrow key held, items gliding); true one call longer.
  bool IsNavigating();
  // Key down, system key down and the reflected key down (0xBD00), key up and system key up,
  // characters and system characters go to the tree; true when a control handled the key.
  bool HandleKeyMessage(const TMessage& message);
  TFrameCaption* EmptyListCaption() const;
  TFrameCaption* EmptyTrackCaption() const;
  TFrameCaption* EmptyAudioCaption() const;

  // Feeds a screen point into the panel's own drag of files (started on the first call, ended by
  // drop); true in timeline mode with the point inside and a target that draws its own feedback.
  bool FeedFileDrag(const TPoint& screen, bool drop, bool cancel);
  // The on-drag-over of that drag.
  void DragOverAccept(TFrameControl* target, int32_t accept);
  bool DragAccepted() const { return mDragAccepted; }
  bool DragHidesSystemImage() const { return mDragHidesImage; }
  bool InternalDragRunning() const { return mInternalDrag; }

  // A drag of another program over the panel, as its drop target reports it. The effect offered is
  // always link. On entering, offersFiles tells whether the drag offers files at all and names
  // holds those known already (none where the content comes only with the drop); names of unknown
  // types are dropped. At the drop the names are read again, and a drop left with none is refused
  // and ends the panel's own drag cancelled. False when refused or no target took the files;
  // hidesImage tells whether the system's drag image is to hide.
  bool ShellDragEnter(bool offersFiles, const std::vector<std::u16string>& names, const TPoint& screen,
                      int32_t& effect, bool& hidesImage);
  bool ShellDragOver(const TPoint& screen, int32_t& effect, bool& hidesImage);
  bool ShellDrop(const std::vector<std::u16string>& names, const TPoint& screen, int32_t& effect);
  // The drag left: the panel's own drag ends cancelled.
  void ShellDragLeave();
  // The window's drop target, made on the first resize that finds the window.
  TDragDropTarget* DropTarget() const { return mDropTarget.Get(); }
  const std::vector<std::u16string>& DroppedFiles() const { return mDroppedFiles; }

  // (panel, files): the files to carry when the panel starts a drag.
  std::function<void(TNewSlidePanel* panel, std::vector<std::u16string>& files)> OnGetDragFiles;

 protected:
  ~TNewSlidePanel() override = default;

 private:
  friend TNewSlidePanel* CreateSlidePanel(HWND, TFrameSlmPreview*);
  void Build(TFrameSlmPreview* preview);
  void MakeDropTarget();
  // Feeds the point with the dropped files as the drag's files.
  bool FeedShellPoint(const TPoint& screen, bool drop, bool& hidesImage);
  // Keeps the names of known types.
  void TakeNames(const std::vector<std::u16string>& names);

  TSlidePanelHandler* mHandler = nullptr;
  TRef<TSlidePanelEvents> mPanelEvents;
  TFrameSlmPreview* mPreview = nullptr;
  bool mFullView = false;
  std::vector<std::u16string> mDroppedFiles;
  TRef<TDragDropTarget> mDropTarget;
  // The drag offers files whose names come with the drop.
  bool mNamesPending = false;
  TRef<TMouseData> mFakeMouse;
  TRef<TKeyboardDataEx> mKeyRecord;
  bool mInternalDrag = false;
  bool mDragAccepted = false;
  bool mDragHidesImage = false;
};

// The panel (the caller's reference) with its views, as a child window of the owner once the
// owner is given; a preview pane gets the events record.
TNewSlidePanel* CreateSlidePanel(HWND owner, TFrameSlmPreview* preview);
// The toolbar from CreateTimelineToolbarHook, nil while none is filled.
ITimelineToolbar* CreateTimelineToolbar(HWND owner, TNewSlidePanel* panel);

}  // namespace slm
