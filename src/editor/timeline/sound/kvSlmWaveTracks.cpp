/*
 * Turns a project's sound tracks into timeline controls and writes the user's edits back to the
 * track model. Loading indexes the slides' linked clips, fills the model and rebuilds one control
 * per track and one clip per record, in record order, so that a clip's index also finds its
 * record. Mouse drags and file drops move controls and markers first; on release their pixels
 * become milliseconds, the model is edited and the list's Commit callback is called. Commit can
 * make the project load the tracks again, so code must not touch clips or records after it. The
 * free functions at the top hold the pixel arithmetic that painting, hit testing and dragging
 * share.
 */
#include "editor/timeline/sound/kvSlmWaveTracks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/options/kvOptionsStore.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxRounding.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/waves/kvSlmWaveForm.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

namespace {

// Scales below this place nothing: a drag ended there changes nothing.
constexpr double kMinDragScale = 0.0001;

// Indices of the visible clips in x order.
std::vector<size_t> VisibleInOrder(const std::vector<TWaveClipBox>& clips) {
  std::vector<size_t> order;
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].Visible) order.push_back(i);
  // A stable sort keeps clips with the same Left in list order, so which one counts as the earlier
  // clip does not change from one paint to the next.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clips[a].Left < clips[b].Left; });
  return order;
}

void AddCut(std::vector<TRect>& out, const TRect& a, const TRect& b) {
  TRect cut;
  if (IntersectRects(cut, a, b)) out.push_back(cut);
}

constexpr TArgbColor kRed = 0xFFFF0000u;
constexpr int32_t kMarkerWidth = 5;

// A picture that never takes the mouse: the track's lock and mute icons.
class TWaveIcon : public TFrameControl {
 public:
  // The icon takes its own share of the image, because the list drops its image cache in Dispose
  // while the track may still be painted. A null image leaves an icon without a picture.
  TWaveIcon(TDrawFrame* frame, TImage* image) : TFrameControl(frame), Image(TRef<TImage>::Share(image)) {
    if (image != nullptr) SetSize(image->Width(), image->Height());
  }
  void Paint(TDrawSurface* surface) override {
    if (Image) surface->DrawBitmap(Image.Get(), TRect{0, 0, mWidth, mHeight}, 0, 0);
  }
  // Reporting no hit at every point lets presses on the icon reach the track beneath it.
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  TRef<TImage> Image;  // the track may outlive the list that decoded it

 protected:
  ~TWaveIcon() override = default;
};

// A drop marker in opaque red: the I-beam where the first file lands, a plain line for the others.
class TWaveMarker : public TFrameControl {
 public:
  TWaveMarker(TDrawFrame* frame, bool beam) : TFrameControl(frame), Beam(beam) {}
  void Paint(TDrawSurface* surface) override {
    if (!Beam) {
      surface->FillRect(TRect{2, 2, 3, mHeight - 2}, kRed);
      return;
    }
    surface->FillRect(TRect{2, 0, 3, mHeight}, kRed);
    surface->FillRect(TRect{0, 0, 5, 1}, kRed);
    surface->FillRect(TRect{1, 1, 4, 2}, kRed);
    surface->FillRect(TRect{0, mHeight - 1, 5, mHeight}, kRed);
    surface->FillRect(TRect{1, mHeight - 2, 4, mHeight - 1}, kRed);
  }
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  const bool Beam;

 protected:
  ~TWaveMarker() override = default;
};

// The option path carries its default as its last part, so without a settings store the default
// text is read from the path itself. Text that is not a colour gives 0.
TArgbColor SettingColour(TOptionsStore* settings, const std::u16string& path) {
  const std::u16string text = settings != nullptr ? settings->GetString(path) : GetOptionPathDefaultText(path);
  return TextToColorDef(WideToUTF8(text), 0);
}

}  // namespace

// --- geometry -----------------------------------------------------------------------------------------

TWaveClipBox WaveClipBox(int32_t startMs, int32_t durationMs, double scale) {
  // Both edges are rounded from absolute times rather than rounding the duration, so clips that
  // meet in time also meet in pixels. One column is added at the right: start 1000, duration 500
  // at scale 0.1 gives Left 100 and Width 51, and a clip starting at 1500 has Left 150, sharing
  // column 150. Code that turns a width back into a time must subtract that column. Without a
  // usable scale the box is one pixel wide.
  TWaveClipBox box;
  if (scale <= 0) {
    box.Width = 1;
    return box;
  }
  box.Left = RoundHalfEven(double(startMs) * scale);
  const int32_t right = RoundHalfEven((double(startMs) + double(std::max(durationMs, 0))) * scale) + 1;
  box.Width = std::max(right - box.Left, 1);
  return box;
}

// The overlap of a clip is measured against its visible predecessor in x order: a predecessor
// ending at 151 and a Left of 120 give 31. Clips that just touch get 1 from the shared column, and
// a gap gives a negative number. Hidden clips and the first visible one stay at 0.
void ComputeWaveOverlaps(std::vector<TWaveClipBox>& clips) {
  for (TWaveClipBox& clip : clips) clip.Overlap = 0;
  const std::vector<size_t> order = VisibleInOrder(clips);
  for (size_t k = 1; k < order.size(); ++k) clips[order[k]].Overlap = clips[order[k - 1]].Right() - clips[order[k]].Left;
}

// Finds the places where a crossfade between two neighbours cannot describe the overlap. One is a
// clip lying strictly inside its predecessor; the other is a clip reaching back to the one two
// places before it, where three clips would sound at once. With clips at 0 to 100, 50 to 150 and
// 80 to 200, the first and third give the band 80 to 100. The bands take the client's full height.
std::vector<TRect> WaveCoverRects(const std::vector<TWaveClipBox>& clips, const TRect& client) {
  std::vector<TRect> out;
  const std::vector<size_t> order = VisibleInOrder(clips);
  auto band = [&](const TWaveClipBox& box) { return TRect{box.Left, client.Top, box.Right(), client.Bottom}; };
  for (size_t k = 0; k + 1 < order.size(); ++k) {
    const TWaveClipBox& a = clips[order[k]];
    const TWaveClipBox& b = clips[order[k + 1]];
    if (a.Left < b.Left && b.Right() < a.Right()) AddCut(out, band(b), client);
    if (k + 2 < order.size()) {
      TRect both;
      if (IntersectRects(both, band(a), band(clips[order[k + 2]]))) AddCut(out, both, client);
    }
  }
  return out;
}

// The overlap lies at the clip's left end, so it is in view only if the visible part begins before
// column overlap. An overlap of 1 is the column that touching clips share and needs no fade.
// PaintCrossfade relies on these tests for a picture width above zero.
bool WaveCrossfadeShown(int32_t overlap, int32_t width, int32_t visibleLeft, int32_t visibleRight) {
  return overlap > 1 && width >= overlap && visibleLeft < overlap && visibleLeft < visibleRight;
}

// The right edge is cut at the overlap, since nothing of the fade lies beyond it. With an overlap
// of 40, visible right edges of 300 and 500 give the same key, so scrolling there does not draw
// the picture again.
std::string WaveCrossfadeKey(int32_t overlap, int32_t height, int32_t visibleLeft, int32_t visibleRight) {
  return std::to_string(overlap) + ":" + std::to_string(height) + ":" + std::to_string(visibleLeft) + ":" +
         std::to_string(std::min(overlap, visibleRight));
}

// Builds two mirrored square-root curves across the overlap, sampled every third row with the last
// row added so that both reach the bottom. With overlap 11 and height 13 the rows are 0, 3, 6, 9
// and 12; at row 3 the first curve is at 10 * sqrt(3/12) = 5 and the second at 10 - 5 = 5, where
// they cross. The outline runs 100 rows past top and bottom, which keeps the line joining the
// curves below outside the picture.
std::vector<TFloatPoint> WaveCrossfadeOutline(int32_t overlap, int32_t height) {
  std::vector<TFloatPoint> points;
  if (overlap < 1 || height < 1) return points;
  const double span = overlap - 1;
  // A one-row clip has no curve to follow: the fade lies on its single row.
  auto curve = [&](int32_t y) { return height > 1 ? span * std::sqrt(double(y) / double(height - 1)) : 0.0; };
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < height - 1; y += 3) rows.push_back(y);
  rows.push_back(height - 1);
  const auto f = [](double v) { return static_cast<float>(v); };
  points.push_back({0, -100});
  for (int32_t y : rows) points.push_back({f(curve(y)), f(y)});
  points.push_back({f(span), f(height + 100)});
  points.push_back({0, f(height + 100)});
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) points.push_back({f(span - curve(*it)), f(*it)});
  points.push_back({f(span), -100});
  return points;
}

// Answers either the track the point is in or the index at which a new track would go. For one row
// with top 100, height 72 and margins of 2, y 103 to 168 is inside track 0, 28 to 102 means before
// it, and 169 and below means after it, index 1. More than a track height above the first row
// gives -1, which callers take as no target. With no rows the answer is index 0, not inside.
TWaveTrackHit WaveTrackAtPoint(const std::vector<TWaveTrackRow>& rows, int32_t y) {
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
    const TWaveTrackRow& row = rows[static_cast<size_t>(i)];
    const int32_t d = y - row.Top;
    if (d <= row.TopMargin) return {false, d >= -row.Height ? i : i - 1};
    if (d < row.Height - row.BottomMargin - 1) return {true, i};
    if (d < row.Height) return {false, i + 1};
  }
  return {false, static_cast<int32_t>(rows.size())};
}

// Null settings give the defaults written at the end of the option paths, which is how the list
// gets a usable style in its constructor.
TWaveStyle WaveStyleFromSettings(TOptionsStore* settings) {
  TWaveStyle style;
  style.ClipColour = SettingColour(settings, u":Main:sav_timeline_colorclipnormal:166,220,191,255");
  style.SelectedClipColour = SettingColour(settings, u":Main:sav_timeline_colorclipselected:122,203,159,255");
  style.WaveColour = SettingColour(settings, u":Main:sav_timeline_colorclipwaveform:89,190,135,255");
  style.KeyPointColour = SettingColour(settings, u":Main:sav_timeline_colorclipkeypoint:0,0,255,255");
  style.EnvelopeLineColour = SettingColour(settings, u":Main:sav_timeline_colorclipkeyline:255,160,100,255");
  style.EnvelopeShading = SettingColour(settings, u":Main:sav_timeline_colorclipkeyshading:0,0");
  const std::u16string compact = u":Main:sav_compactwaveform:1";
  style.Compact = settings != nullptr ? settings->GetBool(compact) : GetOptionPathDefaultText(compact) == u"1";
  return style;
}

TWaveMarkerLayout WaveMarkerLayout(int32_t x, int32_t y, int32_t count, double spacing, int32_t topMargin, int32_t height) {
  TWaveMarkerLayout layout;
  if (count < 1) return layout;
  // With next to no spacing the markers would lie on top of each other, so a single one stands for
  // all the files. The result can thus hold fewer rectangles than count, and ShowMarkers hides the
  // markers left over.
  if (spacing < 0.0001) count = 1;
  const int32_t top = y + topMargin - 2;
  for (int32_t i = 0; i < count; ++i) {
    // Each offset is computed from x instead of being added up, so rounding errors do not grow
    // along the row. For x 100 and spacing 50.5 the centres are 100, 150 and 201, as 50.5 rounds
    // to the even 50; a five-pixel marker around 100 covers 98 to 103.
    const int32_t centre = x + RoundHalfEven(i * spacing);
    layout.Rects.push_back(TRect{centre - kMarkerWidth / 2, top, centre - kMarkerWidth / 2 + kMarkerWidth, top + height});
  }
  return layout;
}

// --- the bridge -----------------------------------------------------------------------------------------

TWaveTrackList::TWaveTrackList()
    : mModel(MakeRef<TTrackList>([this](const std::u16string& guid, int32_t& slide, int32_t& start) {
        return ResolveLink(guid, slide, start);
      })) {
  // The model was given a callback that captures this list and asks ResolveLink where a linked
  // clip starts. The duration lookup is a replaceable function, with the cached lookup as its
  // default.
  MusicDuration = GetCachedMusicDuration;
  mStyle = WaveStyleFromSettings(nullptr);
}

void TWaveTrackList::Dispose() {
  // The track controls belong to the host and may outlive the list.
  for (TWaveTrack* control : mControls) control->Owner = nullptr;
  mControls.clear();
  // A target without a list refuses drags in CanAccept, so it may stay registered after the list
  // is gone.
  if (mDropTarget != nullptr) mDropTarget->List = nullptr;
  mDraggedItem = nullptr;
  mDragMouse = nullptr;
  mImages.clear();
  mModel = nullptr;
  TRefObject::Dispose();
}

// Maps clip GUIDs to slide indices by asking for slides 0, 1, 2 and so on until GetSlide returns
// null. The index is a snapshot: SetSlideLink keeps it up to date for link edits, while other
// changes to the slides need a new build, which LoadTracks does.
void TWaveTrackList::RebuildLinkIndex() {
  mLinks.Clear();
  if (!GetSlide) return;
  for (int32_t i = 0;; ++i) {
    TSlide* slide = GetSlide(i);
    if (slide == nullptr) break;
    IntHashAddBraceGroups(mLinks, i, slide->GetLinkedAudio());
  }
}

// The link index must be built first, because the model resolves links through ResolveLink while
// it loads. The controls are rebuilt even when the load reports trouble, so the view matches what
// the model then holds. Null music counts as a success.
bool TWaveTrackList::LoadTracks(TIniList* music) {
  RebuildLinkIndex();
  mModel->LoadFromIni(nullptr, false);
  const bool clean = music == nullptr || mModel->LoadFromIni(music, false);
  BuildControls();
  return clean;
}

void TWaveTrackList::SaveTracks(TIniList* music) {
  if (music != nullptr) mModel->SaveToIni(music);
}

// Returns false when the clip has no known slide, leaving slide and slideStart untouched.
bool TWaveTrackList::ResolveLink(const std::u16string& guid, int32_t& slide, int32_t& slideStart) {
  if (guid.empty() || !GetSlide) return false;
  const int32_t index = IntHashGetW(mLinks, guid, -1);
  if (index < 0) return false;
  TSlide* found = GetSlide(index);
  if (found == nullptr) return false;
  slide = index;
  // While slides are being dragged, the start comes from the drag's own positions and not from the
  // slide, so linked clips can follow the slide before the move is written.
  slideStart = SlideDragCount > 0 && DraggedSlideStart ? DraggedSlideStart(index) : found->GetStartTime();
  return true;
}

// The returned pointer points into the track's item vector. Adding, deleting or sorting items, or
// a commit that reloads the tracks, makes it invalid, so fetch it again after any of these. A bad
// track or item index gives null.
TTrackFile* TWaveTrackList::Record(int32_t track, int32_t item) const {
  TTrackFileList* list = mModel->GetTrack(track);
  if (list == nullptr || item < 0 || item >= list->Count()) return nullptr;
  return &list->Items[static_cast<size_t>(item)];
}

// The last step of an edit. Callers test Commit before they change the model, because this calls
// it without a test and an edit that cannot be written should not be half done. After it returns,
// records and clip controls fetched earlier may be gone.
bool TWaveTrackList::Finish() {
  Commit(this);
  return true;
}

bool TWaveTrackList::DeleteTrack(int32_t index) {
  if (!Commit || mModel->GetTrack(index) == nullptr) return false;
  mModel->DeleteTrack(index);
  return Finish();
}

bool TWaveTrackList::MoveTrack(int32_t from, int32_t to) {
  if (!Commit || from == to || !mModel->MoveTrack(from, to)) return false;
  return Finish();
}

// A track that loses its last clip is removed too, so the indices of the tracks after it may
// shift.
bool TWaveTrackList::DeleteItem(int32_t track, int32_t item) {
  if (!Commit || Record(track, item) == nullptr) return false;
  mModel->GetTrack(track)->DeleteItem(item);
  mModel->RemoveEmptyTracks(0);
  return Finish();
}

bool TWaveTrackList::ResetItemVolume(int32_t track, int32_t item) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
  record->VolumeParams = TByteString();
  record->Volume = 100;
  return Finish();
}

// The volume is a percentage, with 100 as the neutral value that ResetItemVolume and DropFiles
// use. Negative fades are stored as 0.
bool TWaveTrackList::SetItemVolume(int32_t track, int32_t item, const TByteString& envelope, int32_t volume,
                                   int32_t fadeIn, int32_t fadeOut) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
  record->VolumeParams = envelope;
  record->Volume = volume;
  record->FadeIn = std::max(fadeIn, 0);
  record->FadeOut = std::max(fadeOut, 0);
  return Finish();
}

// A slide keeps its linked clips as one text of GUIDs in a row, and mLinks holds the reverse
// direction; both are changed here so they stay in step. Removing "{A}" from "{A}{B}" leaves
// "{B}". If the slide's text does not contain the GUID, nothing changes and the result is false.
// The text is matched exactly, including letter case.
bool TWaveTrackList::SetSlideLink(int32_t slide, const std::u16string& guid, bool add) {
  if (!GetSlide || !SlideChanged || guid.empty()) return false;
  TSlide* target = GetSlide(slide);
  if (target == nullptr) return false;
  std::u16string value = target->GetLinkedAudio();
  if (add) {
    value += guid;
    IntHashSetW(mLinks, slide, guid);
  } else {
    const size_t at = value.find(guid);
    if (at == std::u16string::npos) return false;
    value.erase(at, guid.size());
    IntHashRemoveW(mLinks, guid);
  }
  target->SetLinkedAudio(value);
  SlideChanged(slide);
  return true;
}

// The slide number is saved before the record is cleared, as SetSlideLink still needs it. The
// record loses its link even if the slide can no longer be found.
void TWaveTrackList::Unlink(TTrackFile& record) {
  const int32_t slide = record.LinkedSlide;
  record.LinkedSlide = -1;
  SetSlideLink(slide, record.Guid, false);
}

bool TWaveTrackList::LinkItem(int32_t track, int32_t item, int32_t slide) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
  // A negative slide means unlink. Folding such values into -1 makes the comparison below see an
  // unlinked clip as already unlinked.
  slide = std::max(slide, -1);
  if (record->LinkedSlide == slide) return false;
  bool changed = false;
  // One slide holds at most one clip of a track; a clip is linked to one slide.
  if (slide >= 0)
    for (TTrackFile& other : mModel->GetTrack(track)->Items)
      if (&other != record && other.LinkedSlide == slide) {
        Unlink(other);
        changed = true;
      }
  if (record->LinkedSlide >= 0) {
    Unlink(*record);
    changed = true;
  }
  // The new link comes after the old ones are removed, since mLinks holds one slide per GUID and a
  // later removal would wipe the new entry. With A on slide 2 and B on slide 5, linking A to 5
  // first unlinks B, then takes A off 2, then adds A to 5. An unlink that succeeded is committed
  // even if this last step fails.
  if (slide >= 0 && SetSlideLink(slide, record->Guid, true)) {
    record->LinkedSlide = slide;
    changed = true;
  }
  return changed && Finish();
}

bool TWaveTrackList::IsTrackMuted(int32_t index) const {
  TTrackFileList* track = mModel->GetTrack(index);
  return track != nullptr && track->Mute;
}

// With commit false the model alone changes: nothing is written and the controls are not touched.
// That path works without a Commit callback; with commit true a missing callback refuses the
// change.
bool TWaveTrackList::SetTrackMuted(int32_t index, bool muted, bool commit) {
  TTrackFileList* track = mModel->GetTrack(index);
  if (track == nullptr || track->Mute == muted || (commit && !Commit)) return false;
  track->Mute = muted;
  if (commit) Commit(this);
  return true;
}

bool TWaveTrackList::IsTrackLocked(int32_t index) const {
  TTrackFileList* track = mModel->GetTrack(index);
  return track != nullptr && track->Locked;
}

bool TWaveTrackList::SetTrackLocked(int32_t index, bool locked) {
  TTrackFileList* track = mModel->GetTrack(index);
  if (!Commit || track == nullptr || track->Locked == locked) return false;
  track->Locked = locked;
  return Finish();
}

std::u16string TWaveTrackList::GetItemFileName(int32_t track, int32_t item) const {
  const TTrackFile* record = Record(track, item);
  return record != nullptr ? record->FileName : std::u16string();
}

int32_t TWaveTrackList::GetItemLink(int32_t track, int32_t item) const {
  const TTrackFile* record = Record(track, item);
  return record != nullptr ? record->LinkedSlide : -1;
}

// Sorting after the new start is set may give the clip another index, so the item number passed in
// must not be reused afterwards.
bool TWaveTrackList::MoveItemTo(int32_t track, int32_t item, double ms) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
  record->Start = RoundHalfEven(ms);
  mModel->GetTrack(track)->SortItems();
  return Finish();
}

// Turns the clip's final pixels into one change of the model. A free move to another place copies
// the record and deletes the old one, while the other drags edit the record where it is. A false
// result means nothing was changed or written, and EndDrag then puts the clip back.
bool TWaveTrackList::EndItemDrag(int32_t track, int32_t item, const TWaveDragEnd& drag, double scale) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr || scale < kMinDragScale) return false;
  TTrackFileList* list = mModel->GetTrack(track);
  const int32_t p = std::max(0, RoundHalfEven(drag.Left / scale));
  // The old end is kept because the later clips of the track are shifted by how far it moves.
  const int32_t endBefore = record->Start + record->Duration;
  if (drag.Mode == 1 && drag.FreeMove && !(drag.TargetTrack == track && !drag.Between)) {
    // To another track, or out of all of them: a clip released where no ghost stood is removed.
    if (drag.TargetTrack >= 0) {
      int32_t target = drag.TargetTrack;
      bool between = drag.Between;
      if (target >= mModel->Count()) {
        target = mModel->Count();
        // A target past the last track has no track to join, so it becomes an insertion at the
        // end.
        between = true;
      }
      TTrackFileList* destination = between ? mModel->InsertTrack(target) : mModel->GetTrack(target);
      // The record is copied before the destination list grows. The source track is held by
      // pointer because inserting a track may change its index, and the item index stays valid
      // because the destination is a different track here.
      TTrackFile copy = *record;
      copy.Start = p;
      destination->Items.push_back(copy);
      destination->SortItems();
    }
    list->DeleteItem(item);
    mModel->RemoveEmptyTracks(0);
    return Finish();
  }
  switch (drag.Mode) {
    case 1:
      if (p == record->Start) return false;
      record->Start = p;
      break;
    case 2: {
      const int32_t d = p - record->Start;
      if (d > 0) {
        // Cutting from the left moves the start and the file offset together, so the remaining
        // sound keeps its place in time. With start 1000, offset 200 and duration 3000, a drag to
        // 1500 gives 1500, 700 and 2500; the end stays at 4000. The cut is at most the whole
        // duration.
        const int32_t g = std::min(d, record->Duration);
        if (g < 1) return false;
        record->Start += g;
        record->StartInFile += g;
        record->Duration -= g;
      } else {
        // Back at the exact pixel of the file's beginning: all of the offset, whatever rounding says.
        const int32_t fileStart = RoundHalfEven(double(record->Start - record->StartInFile) * scale);
        const int32_t back = drag.Left == fileStart ? record->StartInFile : -d;
        // Extending to the left stops at the beginning of the file and at time 0. From start 1000,
        // offset 200 and duration 3000, a drag to 700 asks for 300 but gets the 200 the file still
        // has: start 800, offset 0, duration 3200.
        const int32_t m = std::min({back, record->StartInFile, record->Start});
        if (m < 1) return false;
        record->Start -= m;
        record->StartInFile -= m;
        record->Duration += m;
      }
      break;
    }
    case 3: {
      // The width includes the extra column that WaveClipBox adds, so it comes off before the
      // pixels become a time. Left 100 and width 51 at scale 0.1 give an end of 1500. An end
      // before the start gives duration 0.
      const int32_t end = std::max(0, RoundHalfEven((drag.Left + drag.Width - 1) / scale));
      const int32_t duration = std::max(0, end - record->Start);
      if (duration == record->Duration) return false;
      record->Duration = duration;
      break;
    }
    default:
      return false;
  }
  if (drag.Ripple || drag.Mode == 2) {
    // Later clips move by the same amount as this clip's end, which keeps their distances. A
    // left-edge drag keeps the end in place, so its shift is 0. This must run before the sort,
    // while item + 1 still names the next clip.
    const int32_t shift = record->Start + record->Duration - endBefore;
    for (int32_t i = item + 1; i < list->Count(); ++i) list->Items[static_cast<size_t>(i)].Start += shift;
  }
  list->SortItems();
  return Finish();
}

// Lays the files end to end from timeMs on an existing track or a new one and returns the index of
// the track, or -1 if nothing was done. Files of 3000 and 2000 ms dropped at 1000 start at 1000
// and 4000. A file of unknown length gets duration 0, so the next one starts at the same time.
int32_t TWaveTrackList::DropFiles(int32_t target, bool between, int32_t timeMs, const std::vector<std::u16string>& files,
                                  std::u16string* firstGuid) {
  if (!Commit || target < 0 || files.empty()) return -1;
  // Measured before the model changes: a failing measurement leaves no half-made track behind.
  std::vector<int32_t> durations;
  for (const std::u16string& file : files) durations.push_back(MusicDuration ? std::max(MusicDuration(file), 0) : 0);
  if (target >= mModel->Count()) {
    target = mModel->Count();
    between = true;
  }
  TTrackFileList* track = between ? mModel->InsertTrack(target) : mModel->GetTrack(target);
  int32_t t = std::max(timeMs, 0);
  for (size_t i = 0; i < files.size(); ++i) {
    // This reference is good just until the next AddItem, which may move the vector's storage.
    TTrackFile& record = track->Items[static_cast<size_t>(track->AddItem())];
    record.Guid = NewGuidText();
    record.FileName = files[i];
    record.Start = t;
    record.Duration = durations[i];
    record.Volume = 100;
    t += record.Duration;
    // The GUID is handed out because it survives a reload caused by the commit, unlike an index or
    // a pointer to the clip.
    if (i == 0 && firstGuid != nullptr) *firstGuid = record.Guid;
  }
  track->SortItems();
  Finish();
  return target;
}

// --- the controls ---------------------------------------------------------------------------------------

void TWaveTrackList::SetHost(TFrameTrackList* host, int32_t firstHostTrack, TDragDropManager* manager) {
  mHost = host;
  // Sound tracks follow the host's other tracks, so the host index of a track is its sound index
  // plus this number. The drop target is made once, on the first call that has both a host and a
  // manager.
  mFirstHostTrack = std::max(firstHostTrack, 0);
  if (host != nullptr && manager != nullptr && mDropTarget == nullptr)
    mDropTarget = New<TWaveDropTarget>(manager, host->Content, this);
}

void TWaveTrackList::SetWaveStyle(const TWaveStyle& style) {
  mStyle = style;
  for (TWaveTrack* control : mControls) control->SetWaveStyle(style);
}

void TWaveTrackList::SetAllLocked(bool locked) {
  if (locked == mAllLocked) return;
  mAllLocked = locked;
  for (TWaveTrack* control : mControls) control->UpdateLockIcon();
}

// The pointer stays owned by the cache and is valid until Dispose; a user that may live longer
// takes its own share, as the track icons do. The image is loaded the first time its name is asked
// for.
TImage* TWaveTrackList::BuiltInImage(const char16_t* name) {
  for (const auto& [key, image] : mImages)
    if (key == name) return image.Get();
  mImages.emplace_back(name, TRef<TImage>::Adopt(LoadImageFile(name)));
  return mImages.back().second.Get();
}

void TWaveTrackList::CancelItemDrag() {
  if (mDraggedItem != nullptr) mDraggedItem->CancelDrag();
}

void TWaveTrackList::RepeatItemDrag() {
  // Position is emptied while the drag is replayed, because both DragMoved and ShowMarkers report
  // the pointer through it, and a handler that scrolls and calls back here would then run in a
  // circle. It is put back afterwards, unless a new handler was set in the meantime.
  std::function<void(int32_t)> position = std::exchange(Position, nullptr);
  if (mDropTarget != nullptr) mDropTarget->RepeatMarkers();
  if (mDraggedItem != nullptr && mDragMouse) {
    // The pointer stayed where it was on the screen while the clips scrolled under it. No
    // reference is taken: a clip freed meanwhile is disposed at once and clears mDraggedItem.
    ScreenToControl(mDraggedItem, mDragMouse->ScreenPt, mDragMouse->LocalPt);
    mDraggedItem->MouseEvent(mDragMouse.Get());
  }
  if (!Position) Position = std::move(position);
}

// Without tracks this is the height a new TWaveTrack gives itself, so drop markers already have
// the size of the track that a drop would create.
int32_t TWaveTrackList::SoundTrackHeight() const { return mControls.empty() ? 72 : mControls.front()->Height(); }

void TWaveTrackList::SetShowEnvelopes(bool show) {
  if (show == mShowEnvelopes) return;
  mShowEnvelopes = show;
  for (TWaveTrack* control : mControls)
    for (TTrackItem* item : control->Items) static_cast<TWaveItem*>(item)->UpdateEnvelope();
}

TWaveTrack* TWaveTrackList::GetControl(int32_t index) const {
  return index >= 0 && index < ControlCount() ? mControls[static_cast<size_t>(index)] : nullptr;
}

double TWaveTrackList::Scale() const { return mHost != nullptr ? mHost->Scale : 0.0; }

// Tops are in the content panel's coordinates, the same ones DragMoved and DragOver use for y. The
// rows are read afresh on each call, so they hold after scrolling or a resize.
std::vector<TWaveTrackRow> TWaveTrackList::Rows() const {
  std::vector<TWaveTrackRow> rows;
  for (TWaveTrack* control : mControls)
    rows.push_back({control->BoundsRect().Top, control->Height(), control->TopMargin, control->BottomMargin});
  return rows;
}

// An index that matches no control, such as -1, switches every bar off.
void TWaveTrackList::HighlightTrack(int32_t index) {
  for (int32_t i = 0; i < ControlCount(); ++i) mControls[static_cast<size_t>(i)]->SetHighlighted(i == index);
}

// Brings the controls in line with the model. Track controls are reused and their number is
// adjusted at the end of the list, so a control may show another track's data after a move; clip
// controls are made new. Without a host it does nothing.
void TWaveTrackList::BuildControls() {
  if (mHost == nullptr) return;
  while (ControlCount() > mModel->Count()) {
    TWaveTrack* control = mControls.back();
    mControls.pop_back();
    SLM_ASSERT(mHost->GetTrack(control->Index) == control, "A sound track is missing from the timeline");
    mHost->RemoveTrack(control->Index);
    control->Free();
  }
  while (ControlCount() < mModel->Count()) {
    TWaveTrack* control = New<TWaveTrack>(mHost, this);
    control->SetWaveStyle(mStyle);
    // The host position is computed before the control joins mControls, so the current count is
    // its sound index.
    mHost->InsertTrack(mFirstHostTrack + ControlCount(), control);
    mControls.push_back(control);
  }
  // The focused clip is found again by its GUID: every clip control is made anew.
  std::u16string focusedGuid;
  TWaveTrack* focusedTrack = mHost->Content != nullptr ? dynamic_cast<TWaveTrack*>(mHost->Content->FocusedChild()) : nullptr;
  if (focusedTrack != nullptr && focusedTrack->Owner == this)
    if (auto* clip = dynamic_cast<TWaveItem*>(focusedTrack->FocusedChild())) focusedGuid = clip->Guid;
  for (int32_t k = 0; k < ControlCount(); ++k) {
    TWaveTrack* control = mControls[static_cast<size_t>(k)];
    TTrackFileList* track = mModel->GetTrack(k);
    control->SetMuted(track->Mute);
    control->SetLocked(track->Locked);
    control->ClearItems();
    for (int32_t j = 0; j < track->Count(); ++j) {
      const TTrackFile& record = track->Items[static_cast<size_t>(j)];
      TWaveItem* item = New<TWaveItem>(control);
      item->LoadFromRecord(record);
      if (WaveStore) item->SetWaveData(WaveStore->GetData(WideToUTF8(record.Guid), record.FileName));
      // Inserting at the record's index keeps clip and record numbers equal, which
      // TWaveItem::Record and the edit calls rely on.
      control->InsertItem(j, item);
      item->UpdateEnvelope();
      if (!focusedGuid.empty() && record.Guid == focusedGuid) {
        mHost->Content->SetFocusedChild(control);
        control->SetFocusedChild(item);
      }
      // A linked clip starts with its slide: the clips before it end there on the timeline, while
      // their records keep their lengths.
      if (record.LinkedSlide < 0) continue;
      for (int32_t e = 0; e < j; ++e) {
        TTrackItem* earlier = control->GetItem(e);
        // An earlier clip from 0 to 5000 is shown with a duration of 4000 when a linked clip
        // starts at 4000. The change is made to the control alone, so a later save still writes
        // 5000.
        if (earlier->Start + earlier->Duration > record.Start) earlier->Duration = record.Start - earlier->Start;
      }
    }
    control->LayoutItems();
    control->LayoutIcons();
  }
  // Runs after the new clips hold their wave data. Earlier, while the old clips were cleared, data
  // still in use would have looked unused and would have to be built again.
  if (WaveStore) WaveStore->ReleaseUnused();
}

// A track without an owner takes the default style. The resize handler sits on the host and the
// move handler on its content, since scrolling moves the content and not the track within it.
TWaveTrack::TWaveTrack(TFrameTrackList* host, TWaveTrackList* owner) : TFrameTrack(host), Owner(owner) {
  TopMargin = TFrameControl::Scale(2);
  BottomMargin = TopMargin;
  OddColour = BandColour;
  EvenColour = BandColour;
  const TWaveStyle style = owner != nullptr ? owner->WaveStyle() : TWaveStyle();
  ItemColour = style.ClipColour;
  SelectedItemColour = style.SelectedClipColour;
  WaveColour = style.WaveColour;
  CompactWave = style.Compact;
  SetHeight(72);
  // The icons keep to the visible right edge while the view scrolls or resizes.
  host->Events()->AddHandler(kCtlAfterResize, this);
  if (host->Content != nullptr) host->Content->Events()->AddHandler(kCtlAfterMove, this);
}

void TWaveTrack::Dispose() {
  if (!Released()) {
    FreeAndNil(LockIcon);
    FreeAndNil(MuteIcon);
  }
  TFrameTrack::Dispose();
}

void TWaveTrack::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (TrackList != nullptr && ((sender == TrackList && code == kCtlAfterResize) || (sender == TrackList->Content && code == kCtlAfterMove))) {
    LayoutIcons();
    return;
  }
  TFrameTrack::HandleEvent(sender, code, param);
}

void TWaveTrack::AfterMove() {
  TFrameTrack::AfterMove();
  LayoutIcons();
}

void TWaveTrack::AfterResize() {
  TFrameTrack::AfterResize();
  LayoutIcons();
}

// The list-wide lock adds to the track's own lock without changing it, so lifting it brings back
// each track's own state.
bool TWaveTrack::IsLocked() { return Locked || (Owner != nullptr && Owner->AllLocked()); }

void TWaveTrack::SetLocked(bool locked) {
  TFrameTrack::SetLocked(locked);
  UpdateLockIcon();
}

namespace {

// Shows or hides an icon of the track; false when nothing changed.
bool ShowIcon(TWaveTrack* track, TFrameControl*& icon, bool shown, const char16_t* image) {
  if (shown == (icon != nullptr)) return false;
  // Images come from the owner, so a track without one cannot get a new icon, though an existing
  // icon can still be removed.
  if (shown && track->Owner == nullptr) return false;
  if (shown) icon = New<TWaveIcon>(track->CreateChildFrame(), track->Owner->BuiltInImage(image));
  else FreeAndNil(icon);
  return true;
}

}  // namespace

void TWaveTrack::UpdateLockIcon() {
  if (ShowIcon(this, LockIcon, IsLocked(), kTrackLockImage)) LayoutIcons();
}

void TWaveTrack::SetMuted(bool muted) {
  Muted = muted;
  if (ShowIcon(this, MuteIcon, muted, kTrackMuteImage)) LayoutIcons();
}

void TWaveTrack::LayoutIcons() {
  if (TrackList != nullptr && TrackList->ClipPanel != nullptr) {
    // The visible right edge in the track's own coordinates, less 6 pixels. With a panel 800 wide
    // scrolled by 200 and the track at 0 this is 994; a 16 pixel lock icon then goes to 978, and
    // the mute icon ends at 974. Without a lock icon the mute icon takes the outer place.
    int32_t right = TrackList->ClipPanel->Width() + TrackList->HorzOffset() - BoundsRect().Left - 6;
    if (LockIcon != nullptr) {
      LockIcon->SetPosition(right - LockIcon->Width(), 5);
      right -= LockIcon->Width() + 4;
    }
    if (MuteIcon != nullptr) MuteIcon->SetPosition(right - MuteIcon->Width(), 6);
  }
  // Envelopes lie in the host's overlay and not inside the clips, so they do not move along with
  // the track and must be placed again here.
  for (TTrackItem* item : Items) static_cast<TWaveItem*>(item)->PlaceEnvelope();
}

void TWaveTrack::SetWaveStyle(const TWaveStyle& style) {
  ItemColour = style.ClipColour;
  SelectedItemColour = style.SelectedClipColour;
  WaveColour = style.WaveColour;
  CompactWave = style.Compact;
  for (TTrackItem* item : Items) {
    auto* clip = static_cast<TWaveItem*>(item);
    // Tiles keep their picture per height only: drop them so they are drawn in the new colour.
    if (clip->WaveData) clip->WaveData->UpdateTiles(0, 0, 0);
    if (clip->Envelope != nullptr) clip->Envelope->SetColors(style.KeyPointColour, style.EnvelopeLineColour, style.EnvelopeShading);
    clip->Invalidate();
  }
  Invalidate();
}

TWaveItem* TWaveTrack::FindItem(const std::u16string& guid) const {
  for (TTrackItem* item : Items)
    if (static_cast<TWaveItem*>(item)->Guid == guid) return static_cast<TWaveItem*>(item);
  return nullptr;
}

// The index among the sound tracks, which the model uses; it differs from the host's Index by the
// tracks above them. It is -1 once the owner is gone, and the model's calls then find no track.
int32_t TWaveTrack::SoundIndex() const {
  if (Owner == nullptr) return -1;
  for (int32_t i = 0; i < Owner->ControlCount(); ++i)
    if (Owner->GetControl(i) == this) return i;
  return -1;
}

void TWaveTrack::Invalidate() {
  TFrameTrack::Invalidate();
  // The insertion bar reaches above the track.
  const int32_t d = (TFrameControl::Scale(2) + 1) & ~1;
  InvalidateRect(TRect{0, -d / 2, Width(), 0});
}

void TWaveTrack::SetHighlighted(bool highlighted) {
  if (highlighted == Highlighted) return;
  Highlighted = highlighted;
  Invalidate();
}

void TWaveTrack::Paint(TDrawSurface* surface) {
  TFrameTrack::Paint(surface);
  if (Highlighted) {
    const int32_t d = (TFrameControl::Scale(2) + 1) & ~1;
    surface->FillRect(TRect{0, -d / 2, Width(), d / 2}, 0xFF000000u);
  }
  std::vector<TWaveClipBox> boxes;
  for (TTrackItem* item : Items) {
    const TRect r = item->BoundsRect();
    TWaveClipBox box;
    box.Left = r.Left;
    box.Width = r.Right - r.Left;
    // A clip hidden behind its ghost and a disabled ghost between two tracks do not count as
    // overlapping anything. They still get a box, so that boxes and Items keep the same indices.
    box.Visible = item->IsVisible() && item->IsEnabled();
    boxes.push_back(box);
  }
  ComputeWaveOverlaps(boxes);
  // The overlaps are stored in the clips because PaintCrossfade reads them when the clip's own
  // content is drawn.
  for (size_t i = 0; i < boxes.size(); ++i) static_cast<TWaveItem*>(Items[i])->Overlap = boxes[i].Overlap;
  const TRect content = GetContentRect();
  for (const TRect& red : WaveCoverRects(boxes, TRect{0, content.Top, Width(), content.Bottom}))
    surface->FillRect(red, 0xFFFF0000u);
}

void TWaveTrack::ItemDoubleClick(TTrackItem* item, TMouseData*) {
  // The presses of a double click may have begun a drag, which must end before the editor opens.
  item->CancelDrag();
  if (Owner != nullptr && Owner->Events != nullptr)
    Owner->Events->EditAudioItem(WideToUTF8(static_cast<TWaveItem*>(item)->Guid), SoundIndex(), item->Index, true);
}

void TWaveTrack::ItemContextMenu(TTrackItem* item, TMouseData* mouse) {
  if (Owner != nullptr && Owner->Events != nullptr)
    Owner->Events->ShowAudioMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y, WideToUTF8(static_cast<TWaveItem*>(item)->Guid),
                                 SoundIndex(), item->Index);
}

TWaveItem::TWaveItem(TWaveTrack* track) : TTrackItem(track) {
  // Selected exactly while focused in a focused track.
  track->Events()->AddHandler(kCtlFocusedChildChanged, this);
  if (TFrameControl* parent = track->Parent()) parent->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

void TWaveItem::UpdateSelected() {
  TFrameControl* parent = Track != nullptr ? Track->Parent() : nullptr;
  SetSelected(GhostOf == nullptr && parent != nullptr && Track->FocusedChild() == this && parent->FocusedChild() == Track);
}

void TWaveItem::MouseEvent(TMouseData* mouse) {
  // A middle press works on the clip's track as on the track's free band (mute, solo, lock).
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonMiddle && Track != nullptr && Track->TrackList != nullptr) {
    SetFocus();
    // Taking the focus runs handlers that may free this clip, so its members are read again only
    // after this test.
    if (Released()) return;
    if (TFrameControl* content = Track->TrackList->Content) content->Notify(kTimelineContentPress, mouse);
    return;
  }
  TTrackItem::MouseEvent(mouse);
}

void TWaveItem::Dispose() {
  if (!Released()) {
    // Clip and ghost point at each other, so whichever goes first must cut both pointers. A ghost
    // that is taken away with its track calls GhostGone, which makes the hidden clip visible
    // again.
    if (GhostOf != nullptr) GhostOf->GhostGone();
    GhostOf = nullptr;
    if (Ghost != nullptr) {
      TWaveItem* ghost = std::exchange(Ghost, nullptr);
      // The back pointer is cleared before the ghost is freed, or the ghost's own Dispose would
      // call back into this clip while it is going away.
      ghost->GhostOf = nullptr;
      ghost->Free();
    }
    if (TWaveTrackList* owner = WaveTrack() != nullptr ? WaveTrack()->Owner : nullptr)
      if (owner->mDraggedItem == this) owner->mDraggedItem = nullptr;
    FreeDragForm(mDragForm);
    WaveData = nullptr;
    ReleaseRef(mLinkText);
    ReleaseImageRef(mOffsetMark);
    ReleaseImageRef(mCrossfadeImage);
    // The envelope is a child of the overlay, so it would outlive the clip, and its callbacks
    // capture this clip.
    if (Envelope != nullptr) Envelope->Free();
    Envelope = nullptr;
  }
  TTrackItem::Dispose();
}

void TWaveItem::PaintCrossfade(TDrawSurface* surface, const TRect& visible) {
  if (!WaveCrossfadeShown(Overlap, Width(), visible.Left, visible.Right)) {
    ReleaseImageRef(mCrossfadeImage);
    mCrossfadeKey.clear();
    return;
  }
  const std::string key = WaveCrossfadeKey(Overlap, Height(), visible.Left, visible.Right);
  // The picture is kept until its key changes, because drawing the curves costs more than copying
  // a bitmap. If drawing fails, the missing image makes the next paint try again.
  if (key != mCrossfadeKey || mCrossfadeImage == nullptr) {
    ReleaseImageRef(mCrossfadeImage);
    mCrossfadeKey = key;
    TPath path;
    bool first = true;
    for (const TFloatPoint& p : WaveCrossfadeOutline(Overlap, Height())) {
      // The picture begins at the visible left edge and not at the clip's, so the outline is
      // shifted by it. This limits the bitmap to the part in view, even for a very wide overlap.
      AddPathPoint(path, first ? kPathMoveTo : kPathLineTo, p.X - static_cast<float>(visible.Left), p.Y);
      first = false;
    }
    TRef<TRasterHelper> raster = MakeRef<TRasterHelper>();
    raster->BeginPaint(std::min(Overlap, visible.Right) - visible.Left, Height(), 0);
    raster->Color = 0x60000080u;
    raster->StrokePath(path, false, static_cast<float>(std::max(TFrameControl::Scale(1), 1)));
    if (TDirectBitmap* bitmap = raster->EndPaint()) mCrossfadeImage = ImageFromBitmap(bitmap, true, u"");
  }
  if (mCrossfadeImage == nullptr) return;
  TRect clip;
  if (IntersectRects(clip, visible, TRect{0, 0, Width(), Height()})) surface->DrawBitmap(mCrossfadeImage, clip, visible.Left, 0);
}

void TWaveItem::SetWaveData(TWaveFormData* data) {
  // Takes over the caller's reference instead of adding one. A caller that keeps its own must pass
  // an extra one, as UpdateGhost does with Detach on a copy. Null leaves the clip without a
  // waveform.
  WaveData = TRef<TWaveFormData>::Adopt(data);
  if (data != nullptr) data->Events()->AddHandler(TWaveFormData::kEventChanged, this);
  UpdateCaption();
}

void TWaveItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (WaveData && sender == WaveData.Get() && code == TWaveFormData::kEventChanged) {
    UpdateCaption();
    float progress = 0;
    // Progress is shown in the caption alone; the waveform is drawn in the ready state, so the
    // content needs no repaint before that.
    if (WaveData->GetState(progress) == TWaveFormData::kStateReady) Invalidate();
    return;
  }
  if (code == kCtlFocusedChildChanged && Track != nullptr && (sender == Track || sender == Track->Parent())) {
    UpdateSelected();
    return;
  }
  TTrackItem::HandleEvent(sender, code, param);
}

void TWaveItem::UpdateCaption() {
  std::u16string prefix;
  if (WaveData) {
    float progress = 0;
    switch (WaveData->GetState(progress)) {
      case TWaveFormData::kStateNone:
        prefix = u"Wait: ";
        break;
      case TWaveFormData::kStateBuilding:
        // A progress of 0.42 gives "42% - " in front of the file name.
        prefix = UTF8ToWide(std::to_string(RoundHalfEven(progress * 100.0))) + u"% - ";
        break;
      case TWaveFormData::kStateReady:
        break;
      case TWaveFormData::kStateFailed:
        prefix = u"Error: ";
        break;
      default:
        prefix = u"Unknown State: ";
        break;
    }
  }
  SetCaption(prefix + ExtractFileNameW(FileName));
}

int32_t TWaveItem::PtInControl(int32_t x, int32_t y) {
  const int32_t zone = TTrackItem::PtInControl(x, y);
  TTrackItem* previous = Track != nullptr ? Track->GetItem(Index - 1) : nullptr;
  if (zone == kTrackDragRight || previous == nullptr) return zone;
  const TRect self = BoundsRect();
  const TRect other = previous->BoundsRect();
  // Where two clips overlap, the right-edge handle of the previous one would lie under this clip
  // and be out of reach. At such a point this clip reports no hit, which leaves the press to the
  // other one. The point is first converted from this clip's coordinates to the other's. This
  // clip's own right-edge handle comes first.
  if (previous->PtInControl(x + self.Left - other.Left, y + self.Top - other.Top) == kTrackDragRight) return 0;
  return zone;
}

void TWaveItem::AfterMove() {
  TTrackItem::AfterMove();
  // The ghost follows this clip sideways alone; its height on the screen is set by UpdateGhost
  // from the target track.
  if (Ghost != nullptr) Ghost->SetPosition(BoundsRect().Left, Ghost->BoundsRect().Top);
  PlaceEnvelope();
}

void TWaveItem::AfterResize() {
  TTrackItem::AfterResize();
  if (Ghost != nullptr) Ghost->SetSize(Width(), Height());
  PlaceEnvelope();
}

void TWaveItem::GetFont(TFontParams& font) {
  TTrackItem::GetFont(font);
  font.TextColor = MakeRGB24(64, 64, 64);
}

TArgbColor TWaveItem::GetColour() { return GhostOf != nullptr ? GhostOf->GetColour() : TTrackItem::GetColour(); }

// Returns the model's record at this clip's index plus offset, so -1 gives the previous clip. A
// ghost has no record, and neither has a clip without an owner or one past either end of the list.
// The pointer lasts no longer than one from TWaveTrackList::Record.
const TTrackFile* TWaveItem::Record(int32_t offset) const {
  TWaveTrackList* owner = WaveTrack() != nullptr ? WaveTrack()->Owner : nullptr;
  if (owner == nullptr || GhostOf != nullptr) return nullptr;
  const TTrackFileList* list = owner->GetTrack(WaveTrack()->SoundIndex());
  const int32_t at = Index + offset;
  if (list == nullptr || Index < 0 || at < 0 || at >= list->Count()) return nullptr;
  return &list->Items[static_cast<size_t>(at)];
}

void TWaveItem::UpdateGhost(int32_t target, bool between) {
  TWaveTrackList* owner = WaveTrack()->Owner;
  if (owner == nullptr) return;
  owner->HighlightTrack(between ? target : -1);
  const int32_t count = owner->ControlCount();
  TWaveTrack* track = nullptr;
  int32_t y = 0;
  if (target >= 0 && target < count) {
    track = owner->GetControl(target);
    // Between two tracks the ghost sits across the upper edge of the target: with height 72 and
    // top margin 2, y is 2 - 36 = -34. After the last track it hangs below it, at 74.
    y = between ? track->TopMargin - track->Height() / 2 : track->TopMargin;
  } else if (target >= count && count > 0) {
    track = owner->GetControl(count - 1);
    y = track->Height() + track->TopMargin;
  }
  const TRect self = BoundsRect();
  if (Ghost != nullptr && Ghost->Track == track) {
    Ghost->SetPosition(self.Left, y);
  } else {
    RemoveGhost();
    if (track != nullptr) {
      auto* ghost = New<TWaveItem>(track);
      ghost->GhostOf = this;
      // The ghost gets a GUID of its own, so a search by GUID does not find it in place of the
      // real clip.
      ghost->Guid = NewGuidText();
      ghost->Name = WideToUTF8(ghost->Guid);
      ghost->FileName = FileName;
      ghost->StartOffset = StartOffset;
      ghost->LinkedSlide = LinkedSlide;
      ghost->Start = Start;
      ghost->Duration = Duration;
      ghost->SetWaveData(TRef<TWaveFormData>(WaveData).Detach());
      ghost->SetCaption(Caption);
      ghost->SetBounds(TRect{self.Left, y, self.Right, y + Height()});
      // Added at the end, so the real clips keep the indices that tie them to their records.
      track->InsertItem(track->ItemCount(), ghost);
      Ghost = ghost;
    }
  }
  if (Ghost != nullptr) {
    // A ghost between tracks is disabled, which keeps it out of the overlaps of the track that
    // carries it.
    Ghost->SetEnabled(!between);
    Invalidate();
    SetVisible(false);
  }
  PlaceEnvelope();
}

void TWaveItem::RemoveGhost() {
  if (Ghost == nullptr) return;
  TWaveItem* ghost = std::exchange(Ghost, nullptr);
  ghost->GhostOf = nullptr;
  ghost->Track->Invalidate();
  ghost->Free();
  GhostGone();
}

void TWaveItem::GhostGone() {
  Ghost = nullptr;
  // This may be called from the ghost's Dispose, so the clip is shown again only if it is not
  // itself being released.
  if (!Released()) SetVisible(true);
}

// Creates the volume editor when envelopes are shown and frees it when they are not. An existing
// editor is just placed again, so its points are read from VolumeText only when it is created.
void TWaveItem::UpdateEnvelope() {
  TWaveTrackList* owner = WaveTrack()->Owner;
  TFrameTrackList* host = owner != nullptr ? owner->Host() : nullptr;
  if (owner == nullptr || host == nullptr || !owner->ShowEnvelopes()) {
    if (Envelope != nullptr) Envelope->Free();
    Envelope = nullptr;
    return;
  }
  if (Envelope == nullptr) {
    Envelope = New<TWaveEnvelope>(host->GetOverlay()->CreateChildFrame());
    Envelope->EventsCaller = owner->Events;
    if (!owner->EnvelopeParams) owner->EnvelopeParams = MakeRef<TEnvelopeParams>();
    // The parameter object is shared by the envelopes of the whole list, so a change to it reaches
    // every clip.
    Envelope->Params = owner->EnvelopeParams;
    const TWaveStyle& style = owner->WaveStyle();
    Envelope->SetColors(style.KeyPointColour, style.EnvelopeLineColour, style.EnvelopeShading);
    Envelope->FadeIn = FadeIn;
    Envelope->FadeOut = FadeOut;
    Envelope->ScrollBox = host->ClipPanel;
    Envelope->OnClipMouse = [this](TWaveEnvelope*, TMouseData* mouse) { MouseEvent(mouse); };
    Envelope->OnTiming = [this](TWaveEnvelope*, int32_t& startMs, int32_t& offsetMs) {
      // The timing is asked for through a callback, so the editor gets the clip's present start,
      // offset and scale during a drag and not those from its creation.
      startMs = RoundHalfEven(Start);
      offsetMs = StartOffset;
      return Track != nullptr ? Track->Scale : 0.0;
    };
    Envelope->OnChange = [this](TWaveEnvelope* editor) { EnvelopeChanged(editor); };
    Envelope->LoadText(VolumeText, VolumeFactor);
  }
  PlaceEnvelope();
}

void TWaveItem::PlaceEnvelope() {
  if (Envelope == nullptr || Track == nullptr) return;
  // Over the ghost while one is shown.
  const TWaveItem* shown = Ghost != nullptr ? Ghost : this;
  const TRect track = shown->Track->BoundsRect();
  const TRect self = shown->BoundsRect();
  // Clip bounds are relative to the track, and the envelope needs them relative to the content, so
  // the track's position is added.
  Envelope->SetBounds(TRect{track.Left + self.Left, track.Top + self.Top, track.Left + self.Right, track.Top + self.Bottom});
  Envelope->SetScale(Track->Scale);
}

void TWaveItem::EnvelopeChanged(TWaveEnvelope* editor) {
  TWaveTrackList* owner = WaveTrack()->Owner;
  if (editor != Envelope || owner == nullptr || Index < 0) return;
  double factor = 1.0;
  std::string text;
  editor->SaveText(factor, text);
  TByteString stored;
  if (!text.empty()) stored.Bytes = MakeDynByteArray(text.data(), static_cast<int32_t>(text.size()));
  // The factor returns to the percentage that LoadFromRecord divided by 100, so 0.85 is stored as
  // 85. This must stay the last statement: the commit may reload the tracks and free this clip.
  owner->SetItemVolume(WaveTrack()->SoundIndex(), Index, stored, RoundHalfEven(factor * 100.0), editor->FadeIn, editor->FadeOut);
}

void TWaveItem::MoveTo(double ms) {
  if (TWaveTrackList* owner = WaveTrack()->Owner) owner->MoveItemTo(WaveTrack()->SoundIndex(), Index, ms);
}

bool TWaveItem::Delete() {
  TWaveTrackList* owner = WaveTrack()->Owner;
  return owner != nullptr && owner->DeleteItem(WaveTrack()->SoundIndex(), Index);
}

void TWaveItem::LoadFromRecord(const TTrackFile& record) {
  Guid = record.Guid;
  Name = WideToUTF8(record.Guid);
  FileName = record.FileName;
  Start = record.Start;
  Duration = record.Duration;
  StartOffset = record.StartInFile;
  LinkedSlide = record.LinkedSlide;
  VolumeText = record.VolumeParams.ToStdString();
  VolumeFactor = record.Volume / 100.0;
  FadeIn = record.FadeIn;
  FadeOut = record.FadeOut;
  SetCaption(ExtractFileNameW(record.FileName));
}

void TWaveItem::PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible) {
  const double scale = Track != nullptr ? Track->Scale : 0.0;
  float progress = 0;
  if (WaveData && WaveData->GetState(progress) == TWaveFormData::kStateReady && scale > 0) {
    // The number of waveform columns cut off at the file's start. An offset of 2000 ms at scale
    // 0.1 gives 200, so a visible part beginning at column 50 needs tiles from column 250 of the
    // file.
    const int32_t off = RoundHalfEven(StartOffset * scale);
    const int32_t bandLeft = std::max(visible.Left, 0);
    const int32_t bandRight = std::min(visible.Right, Width());
    if (bandRight <= bandLeft) return;
    WaveData->UpdateTiles(off + bandLeft, bandRight - bandLeft, scale);
    TRect clip;
    // The top 20 rows are left for the caption, and the waveform uses the rest. A clip no higher
    // than that draws no wave.
    const int32_t height = Height() - 20;
    if (height > 0 && IntersectRects(clip, TRect{1, 1, Width() - 1, Height() - 1}, visible)) {
      const auto& tiles = WaveData->Tiles();
      for (size_t k = 0; k < tiles.size(); ++k) {
        // Tiles are requested for the visible band, and one that is not there yet is skipped
        // without stopping the others.
        if (!tiles[k]) continue;
        TImage* image = tiles[k]->GetImage(height, WaveTrack()->WaveColour, WaveTrack()->CompactWave);
        const int32_t x = (WaveData->FirstTile() + static_cast<int32_t>(k)) * kWaveTileColumns - off;
        if (image != nullptr) surface->DrawBitmap(image, clip, x, 20);
      }
    }
  }
  PaintOffsetMark(surface, visible);
  PaintCrossfade(surface, visible);
  if (LinkedSlide >= 0) PaintLinkCaption(surface, inner, visible);
  else TTrackItem::PaintContent(surface, inner, visible);
}

void TWaveItem::PaintOffsetMark(TDrawSurface* surface, const TRect& visible) {
  if (StartOffset <= 0) return;
  if (mOffsetMark == nullptr) {
    // The built-in mark at 200/256 of its opacity, made once per clip.
    TWaveTrackList* owner = WaveTrack()->Owner;
    TDirectBitmap* source = owner != nullptr ? GetImageDirectBitmap(owner->BuiltInImage(kTrackOffsetMarkImage)) : nullptr;
    if (source == nullptr) return;
    auto faded = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(source->Width(), source->Height(), FormatA8R8G8B8));
    faded->CopyRect(TRect{0, 0, source->Width(), source->Height()}, source, TPoint{0, 0});
    for (int32_t y = 0; y < faded->Height(); ++y) {
      uint32_t* row = faded->Row32(y);
      // Scales the alpha byte alone and keeps the colour bits: an opaque 255 becomes 255 * 200 /
      // 256 = 199.
      for (int32_t x = 0; x < faded->Width(); ++x) row[x] = (((row[x] >> 24) * 200 / 256) << 24) | (row[x] & 0x00FFFFFFu);
    }
    mOffsetMark = ImageFromBitmap(faded.Detach(), true, u"");
  }
  if (mOffsetMark != nullptr) surface->DrawBitmap(mOffsetMark, visible, 0, (Height() - mOffsetMark->Height()) / 2);
}

void TWaveItem::PaintLinkCaption(TDrawSurface* surface, const TRect& inner, const TRect& visible) {
  const TRect clip = IntersectRects(visible, TRect{0, 0, mWidth - 1, mHeight});
  if (IsEmptyRect(clip)) return;
  const std::u16string number = UTF8ToWide(std::to_string(LinkedSlide + 1));
  // The text element is made again only when the slide number changes. Numbers are shown from 1,
  // while LinkedSlide counts from 0.
  if (mLinkText == nullptr || mLinkNumber != number) {
    mLinkNumber = number;
    ReleaseRef(mLinkText);
    TFontParams font;
    TTrackItem::GetFont(font);
    font.BackMode = kFontBackTransparent;
    font.TextColor = MakeRGB24(64, 64, 255);
    if (Frame() != nullptr) mLinkText = Frame()->CreateTextElement(font, 0, number);
  }
  // Starting at the visible edge keeps the link icon and the name in view when the clip's
  // beginning is scrolled away. The icon, number and file name follow each other, and x moves on
  // by the width of each part that is there.
  int32_t x = std::max(inner.Left, visible.Left);
  const int32_t top = inner.Top - 2;
  TImage* icon = WaveTrack()->Owner != nullptr ? WaveTrack()->Owner->BuiltInImage(kTrackLinkImage) : nullptr;
  if (icon != nullptr) {
    // Centred on the caption's line.
    TRect line{0, top, 0, top + icon->Height()};
    if (mLinkText != nullptr) mLinkText->GetTextRect(TPoint{0, top}, line);
    surface->DrawBitmap(icon, clip, x, line.Top + (line.Bottom - line.Top - icon->Height()) / 2);
    x += icon->Width();
  }
  x += Scale(1);
  if (mLinkText != nullptr) {
    surface->DrawTextElement(mLinkText, TPoint{x, top}, clip);
    x += mLinkText->GetTextWidth();
  }
  x += Scale(7);
  if (CaptionText != nullptr) surface->DrawTextElement(CaptionText, TPoint{x, top}, clip);
}

void TWaveItem::BeginDrag(TMouseData* mouse) {
  // Ctrl is masked out because it does not stop a free move, while any other modifier does. Shift
  // at the press makes a ripple drag, and dragging the left edge follows the ripple limits even
  // without it.
  const uint8_t others = static_cast<uint8_t>(mouse->Modifiers() & ~ssCtrl);
  FreeMove = DragMode == kTrackDragMove && others == 0;
  Ripple = (PressShift & ssShift) != 0 || DragMode == kTrackDragLeft;
  TargetTrack = WaveTrack()->SoundIndex();
  Between = false;
  mPressOffset = StartOffset;
  mRightEdges.clear();
  // Entry k holds the right edge of the clip at Index + k as it was at the press, so entry 0 is
  // this clip. LimitRippleDrag works from these edges and not from the current ones, so repeated
  // mouse moves do not add up.
  for (int32_t i = Index; i < Track->ItemCount(); ++i) mRightEdges.push_back(Track->GetItem(i)->BoundsRect().Right);
  if (mDragForm == nullptr) mDragForm = New<TDragForm>();
}

void TWaveItem::DragMoved(TMouseData* mouse) {
  TWaveTrackList* owner = WaveTrack()->Owner;
  if (owner == nullptr) return;
  if (owner->Position) {
    owner->mDraggedItem = this;
    // The last mouse record is copied so that RepeatItemDrag can replay it after a scroll. In a
    // replay Position is empty, and this block is skipped.
    if (!owner->mDragMouse) owner->mDragMouse = MakeRef<TMouseData>();
    if (owner->mDragMouse.Get() != mouse) owner->mDragMouse->Assign(mouse);
    // From the screen: the clip may have moved under the record already.
    TPoint at;
    if (Track->TrackList != nullptr && ScreenToControl(Track->TrackList->Content, mouse->ScreenPt, at)) owner->Position(at.X);
  }
  if (FreeMove) {
    // The track under the pointer, in the content panel's coordinates.
    const int32_t y = Track->BoundsRect().Top + BoundsRect().Top + mouse->LocalPt.Y;
    const TWaveTrackHit hit = WaveTrackAtPoint(owner->Rows(), y);
    TargetTrack = hit.Index;
    Between = !hit.Inside;
    UpdateGhost(hit.Index, !hit.Inside);
    // With no ghost the clip would be removed on release, so its envelope is hidden as well.
    if (Envelope != nullptr) Envelope->SetVisible(Ghost != nullptr);
    // Where no ghost stands a release removes the clip: the drag window beside the pointer says so.
    const int32_t beside = Scale(16);
    if (mDragForm != nullptr) mDragForm->ShowAt(TPoint{mouse->ScreenPt.X + beside, mouse->ScreenPt.Y + beside}, Ghost == nullptr);
    return;
  }
  if (Ripple) LimitRippleDrag();
}

// Corrects the bounds the base class has already set during the drag, then moves the later clips
// along. The limits are applied in order, in pixels first; the ones taken from record times need a
// scale and a record and are skipped without them.
void TWaveItem::LimitRippleDrag() {
  TRect r = BoundsRect();
  const int32_t width = r.Right - r.Left;
  auto bounds = [&](int32_t index) { return Track->GetItem(index)->BoundsRect(); };
  TTrackItem* previous = Track->GetItem(Index - 1);
  // Never under the end of the clip two places before: three clips do not overlap.
  if (Index >= 2) {
    // One is taken off because a box ends one column after its time, so clips that just touch
    // still share a column.
    const int32_t least = bounds(Index - 2).Right - 1;
    if (r.Left < least) {
      if (DragMode == kTrackDragMove) r = TRect{least, r.Top, least + width, r.Bottom};
      else r.Left = least;
    }
  }
  // Never ending inside the previous clip.
  if (previous != nullptr && DragMode != kTrackDragLeft) {
    const int32_t least = bounds(Index - 1).Right;
    if (r.Right < least) {
      if (DragMode == kTrackDragRight) r.Right = least;
      else r = TRect{least - width, r.Top, least, r.Bottom};
    }
  }
  const double s = Track->Scale;
  const TTrackFile* record = Record();
  if (s < kMinDragScale || record == nullptr) {
    SetBounds(r);
    return;
  }
  const TTrackFile* before = Record(-1);
  if (DragMode == kTrackDragLeft) {
    // Not before the file's beginning nor the previous clip's start; not past the next clip's x.
    const int32_t fileStart = record->Start - record->StartInFile;
    // The larger of the two limits holds. If the file would begin at 800 and the previous clip
    // starts at 1000, the left edge stops at 100 for scale 0.1.
    const int32_t least = RoundHalfEven(std::max(before != nullptr ? before->Start : fileStart, fileStart) * s);
    TTrackItem* next = Track->GetItem(Index + 1);
    if (r.Left < least) r.Left = least;
    else if (next != nullptr && r.Left > next->BoundsRect().Left) r.Left = next->BoundsRect().Left;
    r.Left = std::min(r.Left, r.Right - 1);
    SetBounds(r);
    // The offset follows the edge so that the waveform stays still while the clip is cut. With the
    // file's beginning at 800 and scale 0.1, an edge at 120 gives (120 - 80) / 0.1 = 400.
    // CancelDrag restores the value from the press.
    StartOffset = RoundHalfEven(std::max(0, r.Left - RoundHalfEven(fileStart * s)) / s);
    Invalidate();
    return;
  }
  if (previous != nullptr && r.Left < bounds(Index - 1).Left) {
    const int32_t least = bounds(Index - 1).Left;
    r = DragMode == kTrackDragMove ? TRect{least, r.Top, least + width, r.Bottom} : TRect{least, r.Top, r.Right, r.Bottom};
  }
  SetBounds(r);
  // The later clips keep their distance to this clip's end.
  auto carry = [&](int32_t extra) {
    // The distance this clip's end has moved since the press. If it went from 200 to 230, a next
    // clip whose edge was 320 goes to 350, keeping its width.
    const int32_t shift = BoundsRect().Right - mRightEdges[0] + extra;
    for (int32_t k = 1; k < static_cast<int32_t>(mRightEdges.size()) && Index + k < Track->ItemCount(); ++k) {
      TTrackItem* next = Track->GetItem(Index + k);
      const TRect n = next->BoundsRect();
      const int32_t right = mRightEdges[static_cast<size_t>(k)] + shift;
      next->SetBounds(TRect{right - (n.Right - n.Left), n.Top, right, n.Bottom});
    }
  };
  if (mRightEdges.empty()) return;
  carry(0);
  // The next clip may not reach back under the previous one: this clip gives way.
  TTrackItem* next = Track->GetItem(Index + 1);
  if (previous == nullptr || next == nullptr) return;
  // How far the next clip has slid under the previous one. A previous right edge of 151 and a next
  // left edge of 140 give 10, so this clip moves or grows by 10 and the later clips are carried
  // once more.
  const int32_t d = bounds(Index - 1).Right - 1 - next->BoundsRect().Left;
  if (d <= 0) return;
  r = BoundsRect();
  if (DragMode == kTrackDragRight) r.Right += d;
  else r = TRect{r.Left + d, r.Top, r.Right + d, r.Bottom};
  SetBounds(r);
  carry(0);
}

void TWaveItem::EndDrag(bool commit) {
  TWaveTrack* track = WaveTrack();
  TWaveTrackList* owner = track->Owner;
  if (owner != nullptr) owner->HighlightTrack(-1);
  // A free move straight down to another track keeps its x: the base calls that no change.
  if ((!commit && !FreeMove) || owner == nullptr) {
    CancelDrag();
    return;
  }
  // The list is told first that the drag is over, so a scroll or replay can no longer reach this
  // clip while the result is worked out.
  EndListDrag();
  FreeDragForm(mDragForm);
  if (Envelope != nullptr) Envelope->SetVisible(true);
  const TRect r = BoundsRect();
  TWaveDragEnd drag;
  drag.Mode = DragMode;
  drag.Ripple = Ripple;
  drag.FreeMove = FreeMove;
  drag.Left = r.Left;
  drag.Width = r.Right - r.Left;
  // The ghost decides, so this must be read before RemoveGhost. A free move without a ghost passes
  // -1, which EndItemDrag takes as removal of the clip; a drag that is not free stays on its own
  // track.
  drag.TargetTrack = Ghost != nullptr || !FreeMove ? TargetTrack : -1;
  drag.Between = Between;
  // Released over its own track with nothing to commit, a free move has changed nothing.
  if (FreeMove && !commit && drag.TargetTrack == track->SoundIndex() && !Between) {
    CancelDrag();
    return;
  }
  RemoveGhost();
  // A written drag makes the project load the tracks again: this clip and maybe its track are
  // gone afterwards and must not be touched.
  if (!owner->EndItemDrag(track->SoundIndex(), Index, drag, track->Scale)) CancelDrag();
}

void TWaveItem::EndListDrag() {
  TWaveTrackList* owner = WaveTrack() != nullptr ? WaveTrack()->Owner : nullptr;
  if (owner == nullptr || owner->mDraggedItem != this) return;
  // Cleared before DragEnded runs, so that a handler calling CancelItemDrag finds no drag, and a
  // second call here does nothing.
  owner->mDraggedItem = nullptr;
  if (owner->DragEnded) owner->DragEnded();
}

void TWaveItem::CancelDrag() {
  EndListDrag();
  FreeDragForm(mDragForm);
  if (TWaveTrackList* owner = WaveTrack()->Owner) owner->HighlightTrack(-1);
  if (Envelope != nullptr) Envelope->SetVisible(true);
  RemoveGhost();
  // mPressOffset is set in BeginDrag, so it is used only while a drag mode is on. This stands
  // before the base call, which ends the drag.
  if (DragMode != kTrackDragNone) StartOffset = mPressOffset;
  TTrackItem::CancelDrag();
}

// --- dropped files ---------------------------------------------------------------------------------------

TWaveDropTarget::TWaveDropTarget(TDragDropManager* manager, TFrameControl* content, TWaveTrackList* list)
    : TDragDropHelper(manager, content), List(list) {}

bool TWaveDropTarget::CanAccept(TDragDropData*, TMouseData*) { return List != nullptr; }

void TWaveDropTarget::Hide() { HideMarkers(); }

void TWaveDropTarget::FreeMarkers() {
  // Markers on a track that a reload took away went with it.
  if (mMarkerTrack)
    for (TFrameControl* marker : mMarkers) marker->Free();
  mMarkers.clear();
  mMarkerTrack.Reset();
}

void TWaveDropTarget::HideMarkers() {
  // Noted before the markers are freed, so DragEnded is reported once for a drag that showed
  // something and not on every later hide.
  const bool shown = !mMarkers.empty();
  FreeMarkers();
  if (List == nullptr) return;
  List->HighlightTrack(-1);
  if (shown && List->DragEnded) List->DragEnded();
}

void TWaveDropTarget::RepeatMarkers() {
  // The stored x, count and y are those of the last ShowMarkers call. After a scroll the markers
  // are placed from them again without a new mouse event.
  if (MarkerCount() > 0) ShowMarkers(mMarkerTrack, mMarkerX, mMarkerCount, mMarkerY);
}

TFrameControl* TWaveDropTarget::Marker(int32_t index) const {
  return index >= 0 && index < MarkerCount() ? mMarkers[static_cast<size_t>(index)] : nullptr;
}

// Takes x in content coordinates and returns it relative to the track; when it only hides the
// markers, x comes back unchanged. Markers are reused while the track and count stay the same, so
// a plain mouse move just shifts them.
int32_t TWaveDropTarget::ShowMarkers(TFrameTrack* track, int32_t x, int32_t count, int32_t y) {
  if (track == nullptr || count < 1 || List == nullptr) {
    HideMarkers();
    return x;
  }
  mMarkerX = x;
  mMarkerCount = count;
  mMarkerY = y;
  // The values are stored before this call, because its handler may scroll and have the markers
  // repeated from them.
  if (List->Position) List->Position(x);
  if (count != MarkerCount() || track != mMarkerTrack) {
    FreeMarkers();
    mMarkerTrack = track;
    for (int32_t i = 0; i < count; ++i) mMarkers.push_back(New<TWaveMarker>(track->CreateChildFrame(), i == 0));
  }
  x -= track->BoundsRect().Left;
  const int32_t band = track->Height() - track->TopMargin - track->BottomMargin;
  const bool sound = dynamic_cast<TWaveTrack*>(track) != nullptr;
  // A sound drop shown below the slide track, where no sound track exists yet, has a y past the
  // track's band and so gets a sound track's height. On the slide track the marker spans the band
  // and two pixels on either side.
  const int32_t height = sound || y >= band + 4 ? List->SoundTrackHeight() : band + 4;
  // The width in pixels of one new slide, so each marker stands where its picture's slide would
  // start.
  const double spacing = List->SlideDuration ? List->SlideDuration() * List->Scale() : 0.0;
  const TWaveMarkerLayout layout = WaveMarkerLayout(x, y, count, spacing, track->TopMargin, height);
  for (int32_t i = 0; i < count; ++i) {
    TFrameControl* marker = mMarkers[static_cast<size_t>(i)];
    const bool placed = i < static_cast<int32_t>(layout.Rects.size());
    marker->SetVisible(placed);
    if (placed) marker->SetBounds(layout.Rects[static_cast<size_t>(i)]);
  }
  return x;
}

// Tries the slide track first, then the sound tracks, and stores the choice in Mode, Target and
// Between for DragDrop. It returns -1 when a drop is possible here and 0 when not.
int32_t TWaveDropTarget::DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) {
  if (state == kDragLeave || List == nullptr || List->Host() == nullptr) {
    Hide();
    Mode = kModeNone;
    return 0;
  }
  if (state == kDragEnter) {
    // The file list is read once on entry and the later moves use its counts. Data without a
    // readable list leaves Files empty, and both counts come from that.
    Files.clear();
    if (TMemoryStream* stream = data != nullptr ? data->FindFormat(DragDropFileList, kDragDropKindFiles) : nullptr) {
      TRef<TStringList> list = MakeRef<TStringList>();
      stream->SetPosition(0);
      if (ReadDragDropStrings(stream, list.Get()) >= 0) Files = StringsOf(list.Get());
    }
    Pictures = CountFilesOfKind(nullptr, Files, kFileKindVideo | kFileKindPicture);
    // A video counts in both groups, since it can be dropped as a slide or for its sound. Where
    // the pointer is decides which.
    Sounds = CountFilesOfKind(nullptr, Files, kFileKindAudio | kFileKindVideo);
  }
  const int32_t x = mouse->LocalPt.X;
  const int32_t y = mouse->LocalPt.Y;
  // The slide track lies just above the first sound track.
  TFrameTrack* slides = nullptr;
  TFrameTrackList* host = List->Host();
  for (int32_t i = 0; i < host->TrackCount(); ++i) {
    if (dynamic_cast<TWaveTrack*>(host->GetTrack(i)) != nullptr) break;
    slides = host->GetTrack(i);
  }
  if (Pictures > 0 && slides != nullptr) {
    const int32_t top = slides->BoundsRect().Top;
    if (y >= top + slides->TopMargin && y < top + slides->Height() - slides->BottomMargin) {
      List->HighlightTrack(-1);
      ShowMarkers(slides, x, Pictures, 0);
      Mode = kModeSlides;
      return -1;
    }
  }
  if (Sounds > 0) {
    const TWaveTrackHit hit = WaveTrackAtPoint(List->Rows(), y);
    // Inside a track the insertion bar is off; between tracks it shows on the one the new track
    // would go before.
    List->HighlightTrack(hit.Inside ? -1 : hit.Index);
    Target = hit.Index;
    Between = !hit.Inside;
    if (Target >= 0) {
      if (TWaveTrack* track = List->GetControl(Target)) {
        ShowMarkers(track, x, 1, hit.Inside ? 0 : -(track->Height() / 2) - track->TopMargin);
      } else {
        // After the last track: under it, or under the slide track when there are none.
        TFrameTrack* last = List->ControlCount() > 0 ? List->GetControl(List->ControlCount() - 1) : slides;
        if (last != nullptr) ShowMarkers(last, x, 1, last->Height() + last->BottomMargin - last->TopMargin);
      }
      Mode = kModeSound;
      return -1;
    }
  }
  Hide();
  Mode = kModeNone;
  return 0;
}

void TWaveDropTarget::DragDrop(TDragDropData*, TMouseData* mouse, bool cancelled) {
  Hide();
  // Hide clears the markers but not Mode, so the choice from the last DragOver is still there to
  // be read.
  const int32_t mode = Mode;
  Mode = kModeNone;
  if (cancelled || List == nullptr) return;
  const double scale = List->Scale();
  const int32_t t = scale > 0 ? RoundHalfEven(mouse->LocalPt.X / scale) : 0;
  if (mode == kModeSlides && Pictures > 0 && List->Events != nullptr) {
    std::vector<std::u16string> pictures, sounds;
    CountFilesOfKind(&pictures, Files, kFileKindVideo | kFileKindPicture);
    List->Events->DropFiles(t, -1, pictures);
    // Here the second list asks for audio files alone. Videos have already gone in with the
    // pictures and would otherwise be added twice.
    if (CountFilesOfKind(&sounds, Files, kFileKindAudio) > 0) List->Events->DropFiles(-1, 2147483647, sounds);
  } else if (mode == kModeSound && Sounds > 0 && Target >= 0) {
    std::vector<std::u16string> sounds;
    CountFilesOfKind(&sounds, Files, kFileKindAudio | kFileKindVideo);
    std::u16string first;
    const int32_t track = List->DropFiles(Target, Between, t, sounds, &first);
    // The first new clip takes the focus, or else the track that got them.
    if (TWaveTrack* control = List->GetControl(track)) {
      if (TWaveItem* clip = control->FindItem(first)) clip->SetFocus();
      else control->SetFocus();
    }
  }
}

}  // namespace slm
