// The sound-track playlist of the project options: one header row per track followed by one row
// per clip, buttons to add a track, add files and delete, a property page for the focused track or
// clip, the total duration and the repeat switch. It edits a private copy of the project's track
// model, read by LoadFromProject and written back only by SaveToProject (the dialog's OK), so a
// cancelled dialog leaves the project as it was. A clip can be previewed with its fades and volume
// through the music player. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/timing/kvSlmMusicUtils.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

class TChannel;
class TFormServices;
class TFrameAudioList;
class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFrameImage;
class TFrameListBox;
class TFrameMediaPanel;
class TFramePanel;
class TFramePropItem;
class TFramePropList;
class TFrameTimeEdit;
class TListBoxFrame;
class TMenuDesc;
class TMusicPlayer;
class TSlmProject;
class TSpinHelper;

// "m:ss" (65250 gives 1:05) and "m:ss.mmm" (1:05.250); minutes are not wrapped at an hour.
std::u16string FormatPlaylistShort(int32_t ms);
std::u16string FormatPlaylistLong(int32_t ms);
// A whole 32-bit decimal number (an optional "-", digits only); false for anything else.
bool ParsePlaylistInt(const std::u16string& text, int32_t& value);
// The composite description that previews a clip: its file from the start offset for its duration,
// shaped by its fade-in and fade-out.
std::u16string ClipPreviewDescription(const TTrackFile& clip);

// One row: a track's header or one clip of it.
class TMusicListItem : public TFrameListItem {
 public:
  TMusicListItem(TFrameAudioList* owner, TFrameList* list, int32_t index, bool header);
  void AfterResize() override;
  void GetMargins(TMargins& margins) override;
  int32_t GetPreferredHeight(int32_t width) override;
  void MouseEvent(TMouseData* mouse) override;

  // A header reads "name", "time", "iscomment"; a clip the names of its record ("id", "fn",
  // "volume", "startoffs", "duration", "fadein", "fadeout", "offset", "linkindex", "file_len").
  // Other names read as an empty text.
  std::u16string GetField(const std::u16string& name);
  // False when the name or the text is refused; the record then keeps its value.
  bool SetField(const std::u16string& name, const std::u16string& text);
  // The clip's record; nil for a header.
  TTrackFile* Record() const;
  void SetTimeText(const std::u16string& text);
  // Link number (slide + 1, 0 none) and whether another clip above it in its track has the same.
  void SetLink(int32_t number, bool duplicate);
  TFrameCaption* TimeCaption() const { return mTime; }
  TFrameCaption* LinkCaption() const { return mLink; }
  TFrameImage* LinkIcon() const { return mLinkIcon; }

  const bool IsHeader;
  TTrackFileList* Track = nullptr;
  int32_t ItemIndex = -1;
  int32_t LinkNumber = 0;
  bool DuplicateLink = false;
  int32_t TrackEnd = 0;
  std::u16string DefaultCaption;
  TFrameAudioList* const Owner;

 protected:
  ~TMusicListItem() override = default;

 private:
  // The icon and the gap after it; 0 without.
  int32_t LinkIconWidth();

  TFrameCaption* mTime = nullptr;
  TFrameCaption* mLink = nullptr;
  TFrameImage* mLinkIcon = nullptr;
};

// A command posted to the playlist and run later on the main thread.
class TPostData : public TRefObject {
 public:
  TPostData(std::u16string command, std::u16string text) : Command(std::move(command)), Text(std::move(text)) {}
  const std::u16string Command;
  const std::u16string Text;

 protected:
  ~TPostData() override = default;
};

// The image of dragged rows: bordered, filled with the button face, the row's look inside.
class TDragConrol : public TFrameControl {
 public:
  TDragConrol(TDrawFrame* frame, TMusicListItem* row, int32_t selectedCount);
  void Paint(TDrawSurface* surface) override;

 protected:
  ~TDragConrol() override = default;
};

// (playlist, voice flag, var files separated by "|", current file or empty, form services): true
// when files were chosen.
using TAudioListOpenFiles = std::function<bool(TFrameAudioList* list, bool voice, std::u16string& files,
                                               const std::u16string& current, TFormServices* services)>;

class TFrameAudioList : public TFrameControl {
 public:
  explicit TFrameAudioList(TDrawFrame* frame);
  // Stops the preview and leaves the application's events.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The rows and pages paint themselves.
  void Paint(TDrawSurface*) override {}
  void Invalidate() override {}
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;

  // A fresh model of the project's tracks and slides; the first clip is selected.
  void LoadFromProject(TSlmProject* project);
  // The repeat switch, the slides' links and the tracks go into the project.
  void SaveToProject(TSlmProject* project);
  // Appends an existing file as a clip of the focused row's track (else the first, else a new
  // track); missing files and empty names are ignored. Always 0.
  int32_t AddFile(const std::u16string& fileName);
  // The row of that control name becomes focused (focus) or the list's focused child.
  void FocusItem(const std::u16string& guid, bool focus);
  // The rows from the model; without selectFirst the selection and focus are kept by name.
  void Rebuild(bool selectFirst);
  void AddTrack();
  // Selected headers delete their tracks, other selected clips are deleted.
  void DeleteSelected();
  // The model from the rows after they were reordered (undone when the first row is a clip).
  void RowsReordered();
  void PostCommand(const std::u16string& command, const std::u16string& text);
  void RunCommand(TPostData* data);
  // The page for the focused row: shown when it is the only selected row. Run on focus changes
  // and after clicks (a Ctrl+click changes the selection after the focus).
  void ShowPage();
  // A page value changed (the row's name tells which).
  void PageValueChanged(TFramePropItem* row);

  // The row's context menu (the caller's reference): "ReplaceAudio" for the only selected row when
  // it is a clip, a separator, "DelItem" for a selected row; choices come back to the playlist.
  TMenuDesc* BuildRowMenu(TMusicListItem* row);
  // Shows it at the screen point when the dialog's form services are known.
  void ShowRowMenu(TMusicListItem* row, const TPoint& screen);

  // The clip preview.
  void StartPreview();
  void StopPreview();
  bool PreviewPlaying() const { return mChannel != nullptr; }
  // One refresh tick: follows the playing channel, stops at the end.
  void PreviewTick();

  TTrackListAuto* Model() const { return mModel.Get(); }
  TFrameList* TrackList() const { return mList; }
  TFrameListBox* ListBox() const { return mListBox; }
  TMusicListItem* Row(int32_t index) const;
  TMusicListItem* FocusedRow() const;
  TMusicListItem* FindRow(const std::u16string& name) const;
  TFrameButton* Button(int32_t index) const;
  int32_t ButtonCount() const { return static_cast<int32_t>(mButtons.size()); }
  TFramePropList* ClipPage() const { return mPages[0]; }
  TFramePropList* TrackPage() const { return mPages[1]; }
  TFramePropList* GeneralPage() const { return mGeneral; }
  // -1 none, 0 the clip page, 1 the track page.
  int32_t PageIndex() const { return mPageIndex; }
  // A row of a page by name; nil when the page or row does not exist.
  TFramePropItem* PageRow(int32_t page, const std::string& name) const;
  TChannel* PreviewChannel() const { return mChannel; }
  // The clip page's player bar; nil before the clip page was first shown.
  TFrameMediaPanel* Player() const { return mMediaPanel; }
  int32_t PreviewPosition() const { return mPosition; }
  int32_t PreviewDuration() const { return mDuration; }
  const std::u16string& TrackCaption() const { return mTrackCaption; }
  const std::u16string& CommentCaption() const { return mCommentCaption; }
  // The link picture the timeline shows too (held by the playlist); nil when it cannot be read.
  TImage* LinkImage() const { return mLinkImage.Get(); }

  TAudioListOpenFiles OnOpenFiles;
  std::function<void(TFrameAudioList* list)> OnEnter;
  TFormServices* FormServices = nullptr;
  // The duration of a file in ms (the music-duration cache unless replaced).
  std::function<int32_t(const std::u16string& fileName)> MusicDuration;
  // The clip's file length through MusicDuration (0 unknown).
  int32_t FileLength(const TTrackFile* clip) const;

 protected:
  ~TFrameAudioList() override = default;

 private:
  TFrameButton* AddButton(const std::string& name, const std::u16string& caption, TImage* image);
  void LayoutButtons();
  TFramePropList* NewPage(const std::string& name);
  TFramePropItem* AddRow(TFramePropList* page, int32_t kind, const std::string& name, const std::u16string& label);
  // An empty row; with a colour a line of that height.
  void AddGap(TFramePropList* page, int32_t height, TArgbColor colour = 0);
  // The page's first row centred on the first button.
  void AlignFirstRow(TFramePropList* page);
  void BuildGeneralPage();
  void BuildTrackPage();
  void BuildClipPage();
  // The player keeps its position when the page shows the same clip again.
  void FillClipPage(TMusicListItem* row, bool keepPosition);
  void FillTrackPage(TMusicListItem* row);
  void UpdateTotal();
  void UpdateHeaderTimes();
  void ReplaceClip(const std::u16string& fileName);
  void SetRowValue(TFramePropItem* row, const std::u16string& text);
  // The duration row's default: the file's length after the clip's start offset.
  void UpdateDurationDefault(const TTrackFile* clip);
  void LinkCheckChanged(TFramePropItem* row);
  void Delivered(TObject* sender, int32_t eventId, void* param);
  void SliderMoved();
  // The player bar shows the preview's duration and position.
  void ShowTimes();

  TRef<TTrackListAuto> mModel;
  TFramePanel* mButtonPanel = nullptr;
  TListBoxFrame* mListFrame = nullptr;
  TFrameListBox* mListBox = nullptr;
  TFrameList* mList = nullptr;
  std::vector<TFrameButton*> mButtons;
  TFramePropList* mPages[2] = {nullptr, nullptr};
  TFramePropList* mGeneral = nullptr;
  int32_t mPageIndex = -1;
  int32_t mUpdating = 0;
  int32_t mFilling = 0;
  std::u16string mTrackCaption;
  std::u16string mCommentCaption;
  std::u16string mLastLinkText;
  TFrameEdit* mLinkEdit = nullptr;
  TSpinHelper* mLinkSpin = nullptr;
  TRef<TMusicPlayer> mPlayer;
  TChannel* mChannel = nullptr;
  int32_t mPosition = 0;
  int32_t mDuration = 0;
  bool mTicking = false;
  bool mPausedByDrag = false;
  TFrameMediaPanel* mMediaPanel = nullptr;
  int32_t mEventId = 0;
  // Commands posted by this playlist and not yet run (all playlists share the event id).
  std::vector<TPostData*> mPostedFor;
  TRef<TImage> mLinkImage;
  // The row a context menu was made for (by name: the rows may be rebuilt while it shows).
  std::string mMenuRow;
  // The row the page shows.
  std::string mShownRow;
};

// The playlist on a new child frame of the parent's frame, filling the parent.
TFrameAudioList* CreateFrameAudioList(TFrameControl* parent, const std::string& name);

}  // namespace slm
