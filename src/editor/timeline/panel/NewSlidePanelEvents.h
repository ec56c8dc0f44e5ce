// The contract between the slide panel's controls (slide list, slide table, timeline, sound tracks,
// timeline toolbar, preview pane) and the main window: one record of callbacks that the panel owns
// and the main window fills, and one small dispatcher per control that raises them on the
// control's behalf, at once or deferred through the application's event queue so that a control
// inside its own mouse or key handling finishes that first. Also the kinds of files dragged onto
// the panel. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TBitmap;
class TDirectBitmap;
class TIniFile;
class TFrameControl;
class TImage;
class TSlideEventsCaller;

// --- the slide clipboard's text ------------------------------------------------------------------

// The clipboard's Unicode text, or empty when there is none (or no clipboard).
void GetClipboardText(std::u16string& text);
// Puts the first length units of the text (a zero unit there or earlier ends it) on the clipboard
// in place of what it held. No clipboard, or one that cannot be opened, throws Exception.
void SetClipboardText(const std::u16string& text, size_t length);
// The header, CR LF, then the document's text (UTF-8 without its byte-order mark, as UTF-16).
void PutDocumentOnClipboard(TIniFile* document, const std::u16string& header);
// When the clipboard text starts with the header: the text after it and its line break loaded
// into the document; false otherwise (the document is then left as it was) or when it does not
// load.
bool GetDocumentFromClipboard(TIniFile* document, const std::u16string& header);

// Every callback is optional: an unassigned one does nothing and a function yields the default
// named beside it. Events 1 to 15 are the main window's; 16 and 17 the timeline's own.
class TSlidePanelEvents : public TRefObject {
 public:
  using TSender = TFrameControl*;

  std::function<int32_t()> OnGetPanelHeight;     // 0
  std::function<void(int32_t height)> OnSetPanelHeight;
  std::function<int32_t()> OnGetSplitterHeight;  // 0
  std::function<bool(TSender)> OnIsPlaying;      // false
  std::function<void(TSender)> OnTogglePlay;
  // A ready picture to show as a new item's thumbnail; the bitmap passes to the caller. nil.
  std::function<TBitmap*(TSender, const std::u16string& fileName)> OnGetSlideBitmap;
  std::function<bool(TSender)> OnCanRender;      // true: background work may start
  std::function<void(TSender, int32_t wheelDelta)> OnZoom;
  std::function<void(TSender)> OnShowSlideEffect;
  // Button 1 is the left button (also for Enter).
  std::function<void(TSender, int32_t button)> OnSlideDblClick;
  // The clip's GUID as text, its track and clip index.
  std::function<void(TSender, const std::string& text, int32_t track, int32_t clip)> OnShowOptions;
  std::function<void(TSender, const TRect& screenRect)> OnToolsMenu;
  std::function<void(TSender, int32_t x, int32_t y)> OnSlideMenu;
  // GUID empty, track negative and clip -1 when nothing is under the mouse.
  std::function<void(TSender, int32_t x, int32_t y, const std::string& guid, int32_t track, int32_t clip)>
      OnAudioMenu;
  // Time -1: at the index. false.
  std::function<bool(int32_t timeMs, int32_t index, const std::vector<std::u16string>& files)> OnAddFiles;
  std::function<void(TSender, int32_t command)> OnAudioCommand;
  std::function<void(TSender)> OnAddTimePoint;

 protected:
  ~TSlidePanelEvents() override = default;
};

// Command codes of OnAudioCommand (5 is not used).
enum : int32_t {
  kAudioRemoveClip = 1,
  kAudioRemoveTrack = 2,
  kAudioTrackUp = 3,
  kAudioTrackDown = 4,
  kAudioCustomiseClip = 6,
  kAudioMuteTrack = 7,
  kAudioLockTrack = 8,
  kAudioMuteOthers = 9,
  kAudioUnmuteAll = 10,
  kAudioLinkClip = 11,
  kAudioUnlinkClip = 12,
  kAudioResetVolume = 13,
};

// Kinds of TClickData.
constexpr uint8_t kClickDouble = 0;
constexpr uint8_t kClickShowEffect = 1;
constexpr uint8_t kClickShowOptions = 2;

// A deferred click: the button (double click) or the clip (options).
class TClickData : public TRefObject {
 public:
  uint8_t Kind = kClickDouble;
  int32_t Button = 0;
  std::string Text;
  int32_t Track = 0;
  int32_t Clip = 0;

 protected:
  ~TClickData() override = default;
};

// A deferred tools menu and what runs after it.
class TTimeLineToolsData : public TRefObject {
 public:
  using TCompletion = std::function<void(TObject* panel, TSlideEventsCaller* caller)>;
  TRect ScreenRect;
  TCompletion Completion;
  TObject* Panel = nullptr;  // not held

 protected:
  ~TTimeLineToolsData() override = default;
};

class TSlideEventsCaller : public TRefObject {
 public:
  // The record must be given (assertion); neither it nor the sender is held. Registers with the
  // application's event list.
  TSlideEventsCaller(TFrameControl* sender, TSlidePanelEvents* events);
  // Leaves the event list: what is still queued for this caller reaches nobody.
  void Dispose() override;

  // Hands the object (or nil) to this caller's handler on the main thread later.
  void Post(TObject* data);

  int32_t GetPanelHeight();
  void SetPanelHeight(int32_t height);
  int32_t GetSplitterHeight();
  bool IsPlaying();
  void TogglePlayback();
  TBitmap* GetSlideBitmap(const std::u16string& fileName);
  bool CanRender();
  void Zoom(int32_t wheelDelta);
  void ShowSlideEffect(bool deferred);
  void SlideDblClick(int32_t button, bool deferred);
  void EditAudioItem(const std::string& guid, int32_t track, int32_t clip, bool deferred);
  // True when the event is assigned; at once, the completion then runs with the panel.
  bool ShowToolsMenu(const TRect& screenRect, bool deferred, TTimeLineToolsData::TCompletion completion,
                     TObject* panel);
  void ShowSlideMenu(int32_t x, int32_t y);
  void ShowAudioMenu(int32_t x, int32_t y, const std::string& guid, int32_t track, int32_t clip);
  bool DropFiles(int32_t timeMs, int32_t index, const std::vector<std::u16string>& files);

  TFrameControl* Sender = nullptr;
  TSlidePanelEvents* Events = nullptr;
  int32_t EventId = 0;
  // Posted data that is no click and no tools menu (nil included).
  std::function<void(TSlideEventsCaller* caller, TObject* data)> OnOtherData;

 protected:
  ~TSlideEventsCaller() override = default;

 private:
  void Deliver(TObject* sender, int32_t eventId, void* param);
};

// The height calls on a caller that may be nil: 0 and nothing.
int32_t GetPanelHeight(TSlideEventsCaller* caller);
void SetPanelHeight(TSlideEventsCaller* caller, int32_t height);

// The main window raises the timeline's sound command on the record directly.
void RaiseAudioCommand(TSlidePanelEvents* events, TFrameControl* sender, int32_t command);

// File kinds (bits).
constexpr uint32_t kFileKindAudio = 1;
constexpr uint32_t kFileKindVideo = 2;
constexpr uint32_t kFileKindPicture = 4;
constexpr uint32_t kFileKindOther = 0x40000000;
constexpr uint32_t kFileKindFolder = 0x80000000;

// An existing folder first, then by extension (any case).
uint32_t GetFileKind(const std::u16string& path);
// The OR of the kinds, stopping once it holds audio, video, picture and other.
uint32_t GetFileKinds(const std::vector<std::u16string>& paths);
// How many paths have a kind in the mask; those go to output when one is given.
int32_t CountFilesOfKind(std::vector<std::u16string>* output, const std::vector<std::u16string>& paths,
                         uint32_t mask);

// The text drawn by the text rasteriser (the caller's reference) and its size; nil when nothing is
// drawn (empty text, no rasteriser).
TImage* RenderTextImage(TSlideEventsCaller* caller, const TFontParams& font, const std::u16string& text,
                        TPoint& size);
// A bitmap copy of that picture (the caller's reference); nil as above.
TDirectBitmap* RenderTextBitmap(TSlideEventsCaller* caller, const TFontParams& font, const std::u16string& text);

}  // namespace slm
