// The sound tracks of the timeline: the bridge between the timeline's sound rows and the project's
// track model (TTrackList), and the pixel geometry of the clips (placement, overlaps, the red marks
// of covered clips, the crossfade curve). The bridge never keeps a copy of the sound data: every
// edit changes the model's records and then calls Commit, which writes the model into the project
// and commits one undo state; the project change makes the timeline load the tracks again.
//
// Pixels: a clip occupies left = round(start x scale) to right = round((start + duration) x scale)
// + 1 (exclusive), so a clip that starts where another ends shares its first pixel with the other's
// last. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/timing/kvSlmMusicUtils.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kvHashUtils.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvImage.h"
#include "platform/base/WinTypes.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class TIniList;
class TSlide;
class TSlideEventsCaller;
class TTextElement;
class TWaveFormData;
class TWaveFormStore;
class TDragForm;
class TEnvelopeParams;
class TWaveDropTarget;
class TWaveEnvelope;
class TOptionsStore;
class TWaveItem;
class TWaveTrack;

// --- geometry -----------------------------------------------------------------------------------------

// One clip in track pixels.
struct TWaveClipBox {
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t Overlap = 0;  // pixels shared with the clip before it (negative: a gap)
  bool Visible = true;  // enabled and shown; hidden clips take no part and get overlap 0
  int32_t Right() const { return Left + Width; }
};

// The box of a record at the scale (pixels per ms); scale 0 puts it at 0, one pixel wide. A
// duration of 0 (a file that could not be measured) still gives the clip its one pixel.
TWaveClipBox WaveClipBox(int32_t startMs, int32_t durationMs, double scale);
// Overlap of every visible clip with the one before it in x order (the first gets 0).
void ComputeWaveOverlaps(std::vector<TWaveClipBox>& clips);
// The places painted red under the clips of a track: a clip lying strictly inside its predecessor,
// and every stretch where three clips overlap, each cut to the client rectangle. The boxes in x
// order (hidden ones are skipped).
std::vector<TRect> WaveCoverRects(const std::vector<TWaveClipBox>& clips, const TRect& client);
// Whether a clip with this overlap shows a crossfade: more than one shared pixel, the clip at
// least as wide and the visible band [visibleLeft, visibleRight) starting inside the overlap.
bool WaveCrossfadeShown(int32_t overlap, int32_t width, int32_t visibleLeft, int32_t visibleRight);
// The cache key of a crossfade image: "w:height:left:min(w, right)".
std::string WaveCrossfadeKey(int32_t overlap, int32_t height, int32_t visibleLeft, int32_t visibleRight);
// The crossfade polyline in clip coordinates: down the fade-in curve x = (w - 1) sqrt(y / (h - 1))
// in steps of 3 rows (the last row included), out below the clip, and back up the mirrored curve.
std::vector<TFloatPoint> WaveCrossfadeOutline(int32_t overlap, int32_t height);

// --- the bridge to the track model ------------------------------------------------------------------

// Where a clip drag ended, as the clip control reports it.
struct TWaveDragEnd {
  int32_t Mode = 1;       // 1 move, 2 trim the left edge, 3 trim the right edge
  bool Ripple = false;    // Shift held, or a left-edge trim
  bool FreeMove = false;  // the clip could go to another track
  int32_t Left = 0;       // the clip's pixels in its track
  int32_t Width = 0;
  // Free move: the track the ghost stood on (-1: none was shown) and whether it stood in the gap
  // above that track (a new track there); a target at or past the count is a gap at the count.
  int32_t TargetTrack = -1;
  bool Between = false;
};

// Where a point lies among the tracks: inside a track's clip band, or in the gap before Index.
struct TWaveTrackHit {
  bool Inside = false;
  int32_t Index = -1;
};

// The vertical geometry of the sound tracks, in the coordinates of the point to test.
struct TWaveTrackRow {
  int32_t Top = 0;
  int32_t Height = 0;
  int32_t TopMargin = 0;
  int32_t BottomMargin = 0;
};

// Only y counts: inside track i when top margin < d < height - bottom margin - 1 (d = y - top);
// in the gap before track i from one track height above it; below the band, the gap before
// i + 1; more than one height above the first track gives index -1 (no target).
TWaveTrackHit WaveTrackAtPoint(const std::vector<TWaveTrackRow>& rows, int32_t y);

// The colours of the clips and their envelopes (0xAARRGGBB) and whether wave bars stand on the
// lane's bottom. Default-made: one green for all clips, a half-clear wave, no envelope colours.
struct TWaveStyle {
  TArgbColor ClipColour = 0xFF7ACB9F;
  TArgbColor SelectedClipColour = 0xFF7ACB9F;
  TArgbColor WaveColour = 0x8000A060;
  TArgbColor KeyPointColour = 0;
  TArgbColor EnvelopeLineColour = 0;
  TArgbColor EnvelopeShading = 0;
  bool Compact = true;
  friend bool operator==(const TWaveStyle&, const TWaveStyle&) = default;
};
// The style the program settings give (":Main:sav_timeline_colorclip...", ":Main:sav_compactwaveform").
TWaveStyle WaveStyleFromSettings(TOptionsStore* settings);

// The drop markers over a track: an I-beam where the first file lands, a line for each further
// one. Rectangles in the track's coordinates.
struct TWaveMarkerLayout {
  std::vector<TRect> Rects;
};
// Markers 5 pixels wide centred on x + round(i x spacing), tops at y + topMargin - 2; a spacing
// below 0.0001 places only the first.
TWaveMarkerLayout WaveMarkerLayout(int32_t x, int32_t y, int32_t count, double spacing, int32_t topMargin, int32_t height);

class TWaveTrackList : public TRefObject {
 public:
  using TCommit = std::function<void(TWaveTrackList* list)>;
  using TGetSlide = std::function<TSlide*(int32_t index)>;
  using TSlideChanged = std::function<void(int32_t index)>;
  using TMusicDuration = std::function<int32_t(const std::u16string& fileName)>;

  TWaveTrackList();
  void Dispose() override;

  // Rebuilds the link index from the slides' linked-audio values, then the model from the Music
  // object (nil: no tracks). True when the model read cleanly.
  bool LoadTracks(TIniList* music);
  // Writes the model; nil does nothing.
  void SaveTracks(TIniList* music);

  TTrackList* Model() const { return mModel.Get(); }
  int32_t TrackCount() const { return mModel->Count(); }
  TTrackFileList* GetTrack(int32_t index) const { return mModel->GetTrack(index); }

  // Every editing operation below does nothing and reports failure without a Commit callback or
  // with an index out of range; each successful one commits once.
  bool DeleteTrack(int32_t index);
  bool MoveTrack(int32_t from, int32_t to);
  // Removes the record; every track left empty goes too.
  bool DeleteItem(int32_t track, int32_t item);
  bool ResetItemVolume(int32_t track, int32_t item);
  // The envelope text, volume percent and fades of the record.
  bool SetItemVolume(int32_t track, int32_t item, const TByteString& envelope, int32_t volume, int32_t fadeIn,
                     int32_t fadeOut);
  // Links the record to the slide (-1 or below unlinks); every other record of the track linked to
  // that slide is unlinked. False and no commit when nothing changed.
  bool LinkItem(int32_t track, int32_t item, int32_t slide);
  bool IsTrackMuted(int32_t index) const;
  // False when nothing changed; commits only when asked.
  bool SetTrackMuted(int32_t index, bool muted, bool commit);
  bool IsTrackLocked(int32_t index) const;
  bool SetTrackLocked(int32_t index, bool locked);
  std::u16string GetItemFileName(int32_t track, int32_t item) const;
  int32_t GetItemLink(int32_t track, int32_t item) const;
  // Places the record at round(ms) and sorts its track.
  bool MoveItemTo(int32_t track, int32_t item, double ms);
  // Writes a finished clip drag at the scale into the records (see TWaveDragEnd); false when it
  // changed nothing (the clip then goes back where it was).
  bool EndItemDrag(int32_t track, int32_t item, const TWaveDragEnd& drag, double scale);
  // Files dropped on the sound tracks: one clip per file, one after the other from timeMs, each
  // as long as the file plays, on the target track or on a new track in the gap before it (a
  // target at or past the count is a new last track). The index of the track that got them and
  // the first new GUID; -1 when nothing was added.
  int32_t DropFiles(int32_t target, bool between, int32_t timeMs, const std::vector<std::u16string>& files,
                    std::u16string* firstGuid = nullptr);

  // The model's link callback: the slide of a linked clip and its start.
  bool ResolveLink(const std::u16string& guid, int32_t& slide, int32_t& slideStart);

  TCommit Commit;
  TGetSlide GetSlide;
  TSlideChanged SlideChanged;
  TMusicDuration MusicDuration;  // the cached music duration of the file unless replaced
  // The length in ms a slide made of a dropped picture gets (spaces the drop markers); nil: 0.
  std::function<int32_t()> SlideDuration;
  // While a clip or files are dragged: the pointer's x on the time axis (the timeline scrolls when
  // it nears an edge); and the end of such a drag (the scrolling stops).
  std::function<void(int32_t x)> Position;
  std::function<void()> DragEnded;
  // The clip being dragged gives up its drag.
  void CancelItemDrag();
  // After the timeline scrolled under a drag: the markers are laid out again and the clip being
  // dragged follows the pointer's last record, without reporting its position again.
  void RepeatItemDrag();
  TWaveItem* DraggedItem() const { return mDraggedItem; }
  // While above 0 link resolution reads slide starts from this instead of the project (the
  // timeline sets it while slides are dragged).
  int32_t SlideDragCount = 0;
  std::function<int32_t(int32_t slide)> DraggedSlideStart;

  // --- the controls ---
  // The track list the sound tracks are shown in, from its track FirstHostTrack on (under the
  // slide track); without it only the model is kept. Loading builds every clip control anew.
  // Files dragged over the host's content are taken through the manager (nil: none).
  void SetHost(TFrameTrackList* host, int32_t firstHostTrack, TDragDropManager* manager = nullptr);
  TWaveDropTarget* DropTarget() const { return mDropTarget; }
  TFrameTrackList* Host() const { return mHost; }
  int32_t ControlCount() const { return static_cast<int32_t>(mControls.size()); }
  TWaveTrack* GetControl(int32_t index) const;
  double Scale() const;
  // The rows of the sound tracks in the coordinates of the host's content panel.
  std::vector<TWaveTrackRow> Rows() const;
  // The track at index shows its insertion bar (-1: none does).
  void HighlightTrack(int32_t index);
  // Where the clips take their wave forms from (by clip GUID); nil: none are drawn.
  TRef<TWaveFormStore> WaveStore;
  // Raises the clip's options (double click) and its menu (right button); nil: neither.
  TSlideEventsCaller* Events = nullptr;
  // Gives every track the clip and wave colours (the wave forms are drawn again) and every
  // envelope editor its colours.
  void SetWaveStyle(const TWaveStyle& style);
  const TWaveStyle& WaveStyle() const { return mStyle; }
  // A lock icon on every track while set.
  void SetAllLocked(bool locked);
  bool AllLocked() const { return mAllLocked; }
  // A picture of the program's resources, decoded once.
  TImage* BuiltInImage(const char16_t* name);
  // The height the timeline gives its sound tracks (72 until it has any).
  int32_t SoundTrackHeight() const;
  // Every clip shows its volume envelope over it (on the host's overlay) while this is set.
  void SetShowEnvelopes(bool show);
  bool ShowEnvelopes() const { return mShowEnvelopes; }
  TRef<TEnvelopeParams> EnvelopeParams;

 protected:
  ~TWaveTrackList() override = default;

 private:
  TTrackFile* Record(int32_t track, int32_t item) const;
  void RebuildLinkIndex();
  // Adds or removes the GUID in the slide's linked-audio value; false when nothing changed.
  bool SetSlideLink(int32_t slide, const std::u16string& guid, bool add);
  void Unlink(TTrackFile& record);
  bool Finish();

  void BuildControls();

  TRef<TTrackList> mModel;
  TIntHashList mLinks;  // clip GUID -> slide
  TFrameTrackList* mHost = nullptr;  // not held
  TWaveDropTarget* mDropTarget = nullptr;  // the host content's
  bool mShowEnvelopes = false;
  bool mAllLocked = false;
  TWaveStyle mStyle;
  std::vector<std::pair<const char16_t*, TRef<TImage>>> mImages;
  TWaveItem* mDraggedItem = nullptr;  // cleared when its drag ends
  TRef<TMouseData> mDragMouse;
  friend class TWaveItem;
  int32_t mFirstHostTrack = 0;
  std::vector<TWaveTrack*> mControls;  // owned by the host
};

// One sound track: its clips over a faint band, the insertion bar when a drop or move would make
// a new track above it, and red under covered clips.
class TWaveTrack : public TFrameTrack {
 public:
  TWaveTrack(TFrameTrackList* host, TWaveTrackList* owner);
  void Dispose() override;
  // Lays the icons out again when the timeline's view is resized or scrolled.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterMove() override;
  void AfterResize() override;
  void Paint(TDrawSurface* surface) override;
  // Also the insertion bar above the track.
  void Invalidate() override;
  void ItemMoved(TTrackItem*) override { Invalidate(); }
  bool IsLocked() override;
  // Options of the clip, deferred, with the drag given up first.
  void ItemDoubleClick(TTrackItem* item, TMouseData* mouse) override;
  // The clip's menu at the mouse's screen position.
  void ItemContextMenu(TTrackItem* item, TMouseData* mouse) override;
  void SetLocked(bool locked) override;
  void SetHighlighted(bool highlighted);
  void SetMuted(bool muted);
  // The clip and wave colours; the wave forms are drawn again in them.
  void SetWaveStyle(const TWaveStyle& style);
  // The lock icon shows while the track or all tracks are locked.
  void UpdateLockIcon();
  // The icons at the right edge of the visible part of the track, lock first, then mute.
  void LayoutIcons();
  // This track's index among the sound tracks, -1 when it is none of them.
  int32_t SoundIndex() const;
  // The clip whose name is the GUID, nil when none.
  TWaveItem* FindItem(const std::u16string& guid) const;

  TWaveTrackList* Owner = nullptr;  // not held
  bool Highlighted = false;
  bool Muted = false;
  TArgbColor BandColour = 0x08000000;
  TArgbColor WaveColour = 0x8000A060;
  bool CompactWave = true;
  TFrameControl* LockIcon = nullptr;  // present only while shown
  TFrameControl* MuteIcon = nullptr;

 protected:
  ~TWaveTrack() override = default;
};

// One clip. Drags are written into the records through the owner, which commits them.
class TWaveItem : public TTrackItem {
 public:
  explicit TWaveItem(TWaveTrack* track);
  void Dispose() override;
  // Wave-form progress and completion.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // A middle press focuses the clip and goes to the timeline's content as a press there.
  void MouseEvent(TMouseData* mouse) override;
  // The base zones, except that the previous clip's right edge wins over this clip's left edge.
  int32_t PtInControl(int32_t x, int32_t y) override;
  void AfterMove() override;
  void AfterResize() override;
  // The caption's colour is a dark grey.
  void GetFont(TFontParams& font) override;
  // A ghost takes the colour of the clip it stands for.
  TArgbColor GetColour() override;
  void LoadFromRecord(const TTrackFile& record);
  // Makes or frees the envelope editor as the list shows envelopes, loads it and places it.
  void UpdateEnvelope();
  // Over the clip, in the host's content coordinates, at the track's scale.
  void PlaceEnvelope();
  // Takes the data (the caller's reference passes) and follows its changes.
  void SetWaveData(TWaveFormData* data);
  // The file name after the wave form's state: "Wait: ", "37% - ", "Error: " or nothing when ready.
  void UpdateCaption();
  // Shows this clip's ghost on the sound track at target (in the gap above it when between; at or
  // past the count, below the last track; below 0 none), hiding the clip itself meanwhile.
  void UpdateGhost(int32_t target, bool between);
  void RemoveGhost();
  // Removes the clip's record (and its track when that empties) and commits.
  bool Delete();
  // The wave form from y 20 down in the visible band, the crossfade over the shared pixels, then
  // the caption.
  void PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible) override;
  void BeginDrag(TMouseData* mouse) override;
  void DragMoved(TMouseData* mouse) override;
  void EndDrag(bool commit) override;
  // The start typed into the toolbar's time edit, written and committed.
  void MoveTo(double ms) override;
  void CancelDrag() override;
  TWaveTrack* WaveTrack() const { return static_cast<TWaveTrack*>(Track); }
  // The clip's record, nil for a ghost or a clip outside the tracks.
  const TTrackFile* Record(int32_t offset = 0) const;

  std::u16string Guid;
  std::u16string FileName;
  int32_t StartOffset = 0;
  int32_t LinkedSlide = -1;
  int32_t Overlap = 0;  // set by the track's paint
  TRef<TWaveFormData> WaveData;
  std::string VolumeText;
  double VolumeFactor = 1.0;
  int32_t FadeIn = 0;
  int32_t FadeOut = 0;
  TWaveEnvelope* Envelope = nullptr;  // on the overlay, owned
  // During a drag.
  bool FreeMove = false;
  bool Ripple = false;
  int32_t TargetTrack = -1;
  bool Between = false;
  TWaveItem* Ghost = nullptr;    // on the target track, owned by it
  TWaveItem* GhostOf = nullptr;  // in a ghost: the clip it stands for
  TDragForm* DragForm() const { return mDragForm; }

 protected:
  ~TWaveItem() override = default;

 private:
  // A ripple drag keeps three clips from overlapping, a trimmed left edge within the file and the
  // previous clip, and carries the later clips along.
  void LimitRippleDrag();
  void GhostGone();
  void UpdateSelected();
  // The list lets go of this clip's drag and tells the timeline.
  void EndListDrag();
  void PaintLinkCaption(TDrawSurface* surface, const TRect& inner, const TRect& visible);
  void PaintOffsetMark(TDrawSurface* surface, const TRect& visible);
  // The two crossing fade curves over the overlap's visible part, rebuilt when the key changes.
  void PaintCrossfade(TDrawSurface* surface, const TRect& visible);
  // The editor's text, volume and fades into the record, committed.
  void EnvelopeChanged(TWaveEnvelope* editor);

  std::vector<int32_t> mRightEdges;  // of this clip and the later ones at the drag's start
  int32_t mPressOffset = 0;          // the start offset when the drag began
  TDragForm* mDragForm = nullptr;    // beside the pointer while a free move shows no ghost
  TTextElement* mLinkText = nullptr;  // the slide number of a linked clip
  std::u16string mLinkNumber;
  TImage* mOffsetMark = nullptr;
  std::string mCrossfadeKey;
  TImage* mCrossfadeImage = nullptr;
};

// Files dragged onto the timeline: pictures and videos over the slide track become slides at the
// drop time; sound and videos over or between the sound tracks become clips, one after the other,
// on the track or on a new one in the gap (the insertion bar shows it while dragging).
class TWaveDropTarget : public TDragDropHelper {
 public:
  static constexpr int32_t kModeNone = 0;
  static constexpr int32_t kModeSlides = 1;
  static constexpr int32_t kModeSound = 2;

  TWaveDropTarget(TDragDropManager* manager, TFrameControl* content, TWaveTrackList* list);
  bool CanAccept(TDragDropData* data, TMouseData* mouse) override;
  int32_t DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) override;
  void DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) override;

  // Markers on the track at x (content coordinates), count of them at y; the x in the track's
  // coordinates. No track or no count hides them.
  int32_t ShowMarkers(TFrameTrack* track, int32_t x, int32_t count, int32_t y);
  void HideMarkers();
  int32_t MarkerCount() const { return mMarkerTrack ? static_cast<int32_t>(mMarkers.size()) : 0; }
  // The last layout again (the timeline scrolled under the drag).
  void RepeatMarkers();
  TFrameControl* Marker(int32_t index) const;

  TWaveTrackList* List = nullptr;  // not held; cleared when the list goes
  std::vector<std::u16string> Files;
  int32_t Pictures = 0;  // videos or pictures
  int32_t Sounds = 0;    // audio or videos
  int32_t Mode = kModeNone;
  int32_t Target = -1;
  bool Between = false;

 protected:
  ~TWaveDropTarget() override = default;

 private:
  void Hide();
  void FreeMarkers();

  std::vector<TFrameControl*> mMarkers;  // children of mMarkerTrack, gone with it
  // Nil once a reload freed the track (and the markers with it).
  TRememberedControl<TFrameTrack> mMarkerTrack;
  int32_t mMarkerX = 0, mMarkerCount = 0, mMarkerY = 0;  // the last layout's arguments
};

}  // namespace slm
