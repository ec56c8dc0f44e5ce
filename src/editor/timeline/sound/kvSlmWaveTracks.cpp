#include "editor/timeline/sound/kvSlmWaveTracks.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/waves/kvSlmWaveForm.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

namespace {

// Scales below this place nothing: a drag ended there changes nothing.
constexpr double kMinDragScale = 0.0001;

int32_t RoundMs(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// Indices of the visible clips in x order.
std::vector<size_t> VisibleInOrder(const std::vector<TWaveClipBox>& clips) {
  std::vector<size_t> order;
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].Visible) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clips[a].Left < clips[b].Left; });
  return order;
}


void AddCut(std::vector<TRect>& out, const TRect& a, const TRect& b) {
  TRect cut;
  if (IntersectRects(cut, a, b)) out.push_back(cut);
}

}  // namespace

// --- geometry -----------------------------------------------------------------------------------------

TWaveClipBox WaveClipBox(int32_t startMs, int32_t durationMs, double scale) {
  TWaveClipBox box;
  if (scale <= 0) {
    box.Width = 1;
    return box;
  }
  box.Left = RoundMs(double(startMs) * scale);
  const int32_t right = RoundMs((double(startMs) + double(std::max(durationMs, 0))) * scale) + 1;
  box.Width = std::max(right - box.Left, 1);
  return box;
}

void ComputeWaveOverlaps(std::vector<TWaveClipBox>& clips) {
  for (TWaveClipBox& clip : clips) clip.Overlap = 0;
  const std::vector<size_t> order = VisibleInOrder(clips);
  for (size_t k = 1; k < order.size(); ++k) clips[order[k]].Overlap = clips[order[k - 1]].Right() - clips[order[k]].Left;
}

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

bool WaveCrossfadeShown(int32_t overlap, int32_t width, int32_t visibleLeft, int32_t visibleRight) {
  return overlap > 1 && width >= overlap && visibleLeft < overlap && visibleLeft < visibleRight;
}

std::string WaveCrossfadeKey(int32_t overlap, int32_t height, int32_t visibleLeft, int32_t visibleRight) {
  return std::to_string(overlap) + ":" + std::to_string(height) + ":" + std::to_string(visibleLeft) + ":" +
         std::to_string(std::min(overlap, visibleRight));
}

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

// --- the bridge -----------------------------------------------------------------------------------------

TWaveTrackList::TWaveTrackList()
    : mModel(MakeRef<TTrackList>([this](const std::u16string& guid, int32_t& slide, int32_t& start) {
        return ResolveLink(guid, slide, start);
      })) {
  MusicDuration = GetCachedMusicDuration;
}

void TWaveTrackList::Dispose() {
  // The track controls belong to the host and may outlive the list.
  for (TWaveTrack* control : mControls) control->Owner = nullptr;
  mControls.clear();
  if (mDropTarget != nullptr) mDropTarget->List = nullptr;
  mModel = nullptr;
  TRefObject::Dispose();
}

void TWaveTrackList::RebuildLinkIndex() {
  mLinks.Clear();
  if (!GetSlide) return;
  for (int32_t i = 0;; ++i) {
    TSlide* slide = GetSlide(i);
    if (slide == nullptr) break;
    IntHashAddBraceGroups(mLinks, i, slide->GetLinkedAudio());
  }
}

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

bool TWaveTrackList::ResolveLink(const std::u16string& guid, int32_t& slide, int32_t& slideStart) {
  if (guid.empty() || !GetSlide) return false;
  const int32_t index = IntHashGetW(mLinks, guid, -1);
  if (index < 0) return false;
  TSlide* found = GetSlide(index);
  if (found == nullptr) return false;
  slide = index;
  slideStart = SlideDragCount > 0 && DraggedSlideStart ? DraggedSlideStart(index) : found->GetStartTime();
  return true;
}

TTrackFile* TWaveTrackList::Record(int32_t track, int32_t item) const {
  TTrackFileList* list = mModel->GetTrack(track);
  if (list == nullptr || item < 0 || item >= list->Count()) return nullptr;
  return &list->Items[static_cast<size_t>(item)];
}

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

void TWaveTrackList::Unlink(TTrackFile& record) {
  const int32_t slide = record.LinkedSlide;
  record.LinkedSlide = -1;
  SetSlideLink(slide, record.Guid, false);
}

bool TWaveTrackList::LinkItem(int32_t track, int32_t item, int32_t slide) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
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

bool TWaveTrackList::MoveItemTo(int32_t track, int32_t item, double ms) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr) return false;
  record->Start = RoundMs(ms);
  mModel->GetTrack(track)->SortItems();
  return Finish();
}

bool TWaveTrackList::EndItemDrag(int32_t track, int32_t item, const TWaveDragEnd& drag, double scale) {
  TTrackFile* record = Record(track, item);
  if (!Commit || record == nullptr || scale < kMinDragScale) return false;
  TTrackFileList* list = mModel->GetTrack(track);
  const int32_t p = std::max(0, RoundMs(drag.Left / scale));
  const int32_t endBefore = record->Start + record->Duration;
  if (drag.Mode == 1 && drag.FreeMove && !(drag.TargetTrack == track && !drag.Between)) {
    // To another track, or out of all of them: a clip released where no ghost stood is removed.
    if (drag.TargetTrack >= 0) {
      int32_t target = drag.TargetTrack;
      bool between = drag.Between;
      if (target >= mModel->Count()) {
        target = mModel->Count();
        between = true;
      }
      TTrackFileList* destination = between ? mModel->InsertTrack(target) : mModel->GetTrack(target);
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
        const int32_t g = std::min(d, record->Duration);
        if (g < 1) return false;
        record->Start += g;
        record->StartInFile += g;
        record->Duration -= g;
      } else {
        // Back at the exact pixel of the file's beginning: all of the offset, whatever rounding says.
        const int32_t fileStart = RoundMs(double(record->Start - record->StartInFile) * scale);
        const int32_t back = drag.Left == fileStart ? record->StartInFile : -d;
        const int32_t m = std::min({back, record->StartInFile, record->Start});
        if (m < 1) return false;
        record->Start -= m;
        record->StartInFile -= m;
        record->Duration += m;
      }
      break;
    }
    case 3: {
      const int32_t end = std::max(0, RoundMs((drag.Left + drag.Width - 1) / scale));
      const int32_t duration = std::max(0, end - record->Start);
      if (duration == record->Duration) return false;
      record->Duration = duration;
      break;
    }
    default:
      return false;
  }
  if (drag.Ripple || drag.Mode == 2) {
    const int32_t shift = record->Start + record->Duration - endBefore;
    for (int32_t i = item + 1; i < list->Count(); ++i) list->Items[static_cast<size_t>(i)].Start += shift;
  }
  list->SortItems();
  return Finish();
}

int32_t TWaveTrackList::DropFiles(int32_t target, bool between, int32_t timeMs, const std::vector<std::u16string>& files,
                                  std::u16string* firstGuid) {
  if (!Commit || target < 0 || files.empty()) return -1;
  if (target >= mModel->Count()) {
    target = mModel->Count();
    between = true;
  }
  TTrackFileList* track = between ? mModel->InsertTrack(target) : mModel->GetTrack(target);
  int32_t t = std::max(timeMs, 0);
  for (size_t i = 0; i < files.size(); ++i) {
    TTrackFile& record = track->Items[static_cast<size_t>(track->AddItem())];
    record.Guid = NewGuidText();
    record.FileName = files[i];
    record.Start = t;
    record.Duration = MusicDuration ? std::max(MusicDuration(files[i]), 0) : 0;
    record.Volume = 100;
    t += record.Duration;
    if (i == 0 && firstGuid != nullptr) *firstGuid = record.Guid;
  }
  track->SortItems();
  Finish();
  return target;
}

// --- the controls ---------------------------------------------------------------------------------------

void TWaveTrackList::SetHost(TFrameTrackList* host, int32_t firstHostTrack, TDragDropManager* manager) {
  mHost = host;
  mFirstHostTrack = std::max(firstHostTrack, 0);
  if (host != nullptr && manager != nullptr && mDropTarget == nullptr)
    mDropTarget = New<TWaveDropTarget>(manager, host->Content, this);
}

void TWaveTrackList::RepeatItemDrag() {
  if (DraggedClip == nullptr || !DragMouse) return;
  TRef<TMouseData> mouse = DragMouse;
  const auto position = std::move(Position);
  Position = nullptr;
  try {
    // From the screen point: the clip is under it at another place of the content now.
    DraggedClip->DispatchMouse(mouse.Get());
  } catch (...) {
    Position = position;
    throw;
  }
  Position = position;
}

void TWaveTrackList::CancelItemDrag() {
  if (DraggedClip != nullptr) DraggedClip->CancelDrag();
}

void TWaveTrackList::ItemDragEnded(TWaveItem* clip) {
  if (DraggedClip != clip) return;
  DraggedClip = nullptr;
  if (DragEnded) DragEnded();
}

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

std::vector<TWaveTrackRow> TWaveTrackList::Rows() const {
  std::vector<TWaveTrackRow> rows;
  for (TWaveTrack* control : mControls)
    rows.push_back({control->BoundsRect().Top, control->Height(), control->TopMargin, control->BottomMargin});
  return rows;
}

void TWaveTrackList::HighlightTrack(int32_t index) {
  for (int32_t i = 0; i < ControlCount(); ++i) mControls[static_cast<size_t>(i)]->SetHighlighted(i == index);
}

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
    mHost->InsertTrack(mFirstHostTrack + ControlCount(), control);
    mControls.push_back(control);
  }
  for (int32_t k = 0; k < ControlCount(); ++k) {
    TWaveTrack* control = mControls[static_cast<size_t>(k)];
    TTrackFileList* track = mModel->GetTrack(k);
    control->Locked = track->Locked;
    control->ClearItems();
    for (int32_t j = 0; j < track->Count(); ++j) {
      const TTrackFile& record = track->Items[static_cast<size_t>(j)];
      TWaveItem* item = New<TWaveItem>(control);
      item->LoadFromRecord(record);
      if (WaveStore) item->SetWaveData(WaveStore->GetData(WideToUTF8(record.Guid), record.FileName));
      control->InsertItem(j, item);
      item->UpdateEnvelope();
      // A linked clip starts with its slide: the clips before it end there on the timeline, while
      // their records keep their lengths.
      if (record.LinkedSlide < 0) continue;
      for (int32_t e = 0; e < j; ++e) {
        TTrackItem* earlier = control->GetItem(e);
        if (earlier->Start + earlier->Duration > record.Start) earlier->Duration = record.Start - earlier->Start;
      }
    }
    control->LayoutItems();
    for (TTrackItem* item : control->Items) static_cast<TWaveItem*>(item)->PlaceEnvelope();
  }
  if (WaveStore) WaveStore->ReleaseUnused();
}

TWaveTrack::TWaveTrack(TFrameTrackList* host, TWaveTrackList* owner) : TFrameTrack(host), Owner(owner) {
  TopMargin = TFrameControl::Scale(2);
  BottomMargin = TopMargin;
  OddColour = BandColour;
  EvenColour = BandColour;
  ItemColour = 0xFFA6DCBF;
  SelectedItemColour = 0xFF7ACB9F;
  SetHeight(72);
}

bool TWaveTrack::IsLocked() { return Locked || (Owner != nullptr && Owner->AllLocked); }

int32_t TWaveTrack::SoundIndex() const {
  if (Owner == nullptr) return -1;
  for (int32_t i = 0; i < Owner->ControlCount(); ++i)
    if (Owner->GetControl(i) == this) return i;
  return -1;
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
    box.Visible = item->IsVisible() && item->IsEnabled();
    boxes.push_back(box);
  }
  ComputeWaveOverlaps(boxes);
  for (size_t i = 0; i < boxes.size(); ++i) static_cast<TWaveItem*>(Items[i])->Overlap = boxes[i].Overlap;
  const TRect content = GetContentRect();
  for (const TRect& red : WaveCoverRects(boxes, TRect{0, content.Top, Width(), content.Bottom}))
    surface->FillRect(red, 0xFFFF0000u);
}

void TWaveTrack::ItemDoubleClick(TTrackItem* item, TMouseData*) {
  item->CancelDrag();
  if (Owner != nullptr && Owner->Events != nullptr)
    Owner->Events->EditAudioItem(WideToUTF8(static_cast<TWaveItem*>(item)->Guid), SoundIndex(), item->Index, true);
}

void TWaveTrack::ItemContextMenu(TTrackItem* item, TMouseData* mouse) {
  if (Owner != nullptr && Owner->Events != nullptr)
    Owner->Events->ShowAudioMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y, WideToUTF8(static_cast<TWaveItem*>(item)->Guid),
                                 SoundIndex(), item->Index);
}

TWaveItem::TWaveItem(TWaveTrack* track) : TTrackItem(track) {}

void TWaveItem::Dispose() {
  if (!Released()) {
    if (TWaveTrackList* owner = WaveTrack() != nullptr ? WaveTrack()->Owner : nullptr) owner->ItemDragEnded(this);
    WaveData = nullptr;
    ReleaseImageRef(mCrossfadeImage);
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
  if (key != mCrossfadeKey || mCrossfadeImage == nullptr) {
    ReleaseImageRef(mCrossfadeImage);
    mCrossfadeKey = key;
    TPath path;
    bool first = true;
    for (const TFloatPoint& p : WaveCrossfadeOutline(Overlap, Height())) {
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
  WaveData = TRef<TWaveFormData>::Adopt(data);
  if (data != nullptr) data->Events()->AddHandler(TWaveFormData::kEventChanged, this);
  UpdateCaption();
}

void TWaveItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (WaveData && sender == WaveData.Get() && code == TWaveFormData::kEventChanged) {
    UpdateCaption();
    float progress = 0;
    if (WaveData->GetState(progress) == TWaveFormData::kStateReady) Invalidate();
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
        prefix = UTF8ToWide(std::to_string(RoundMs(progress * 100.0))) + u"% - ";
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
  if (previous->PtInControl(x + self.Left - other.Left, y + self.Top - other.Top) == kTrackDragRight) return 0;
  return zone;
}

void TWaveItem::AfterMove() {
  TTrackItem::AfterMove();
  PlaceEnvelope();
}

void TWaveItem::AfterResize() {
  TTrackItem::AfterResize();
  PlaceEnvelope();
}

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
    Envelope->Params = owner->EnvelopeParams;
    Envelope->SetColors(owner->KeyPointColour, owner->EnvelopeLineColour, owner->EnvelopeShading);
    Envelope->FadeIn = FadeIn;
    Envelope->FadeOut = FadeOut;
    Envelope->ScrollBox = host->ClipPanel;
    Envelope->OnClipMouse = [this](TWaveEnvelope*, TMouseData* mouse) { MouseEvent(mouse); };
    Envelope->OnTiming = [this](TWaveEnvelope*, int32_t& startMs, int32_t& offsetMs) {
      startMs = RoundMs(Start);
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
  const TRect track = Track->BoundsRect();
  const TRect self = BoundsRect();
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
  owner->SetItemVolume(WaveTrack()->SoundIndex(), Index, stored, RoundMs(factor * 100.0), editor->FadeIn, editor->FadeOut);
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
    TWaveTrackList* owner = WaveTrack()->Owner;
    const int32_t off = RoundMs(StartOffset * scale);
    const int32_t bandLeft = std::max(visible.Left, 0);
    const int32_t bandRight = std::min(visible.Right, Width());
    if (bandRight <= bandLeft) return;
    WaveData->UpdateTiles(off + bandLeft, bandRight - bandLeft, scale);
    TRect clip;
    const int32_t height = Height() - 20;
    if (height > 0 && IntersectRects(clip, TRect{1, 1, Width() - 1, Height() - 1}, visible)) {
      const TArgbColor colour = owner != nullptr ? owner->WaveColour : 0x8000A060u;
      const bool bars = owner == nullptr || owner->CompactWave;
      const auto& tiles = WaveData->Tiles();
      for (size_t k = 0; k < tiles.size(); ++k) {
        if (!tiles[k]) continue;
        TImage* image = tiles[k]->GetImage(height, colour, bars);
        const int32_t x = (WaveData->FirstTile() + static_cast<int32_t>(k)) * kWaveTileColumns - off;
        if (image != nullptr) surface->DrawBitmap(image, clip, x, 20);
      }
    }
  }
  PaintCrossfade(surface, visible);
  TTrackItem::PaintContent(surface, inner, visible);
}

void TWaveItem::BeginDrag(TMouseData* mouse) {
  const uint8_t others = static_cast<uint8_t>(mouse->Modifiers() & ~ssCtrl);
  FreeMove = DragMode == kTrackDragMove && others == 0;
  Ripple = (PressShift & ssShift) != 0 || DragMode == kTrackDragLeft;
  TargetTrack = WaveTrack()->SoundIndex();
  Between = false;
  mRightEdges.clear();
  for (int32_t i = Index; i < Track->ItemCount(); ++i) mRightEdges.push_back(Track->GetItem(i)->BoundsRect().Right);
}

void TWaveItem::DragMoved(TMouseData* mouse) {
  TWaveTrackList* owner = WaveTrack()->Owner;
  if (owner == nullptr) return;
  if (owner->Position) {
    owner->DraggedClip = this;
    if (!owner->DragMouse) owner->DragMouse = MakeRef<TMouseData>();
    owner->DragMouse->Assign(mouse);
    // From the screen point: the local one was taken before the clip moved.
    TPoint at;
    ScreenToControl(owner->Host() != nullptr ? static_cast<TFrameControl*>(owner->Host()->Content) : Track, mouse->ScreenPt, at);
    owner->Position(at.X, 0);
  }
  if (FreeMove) {
    // The track under the pointer, in the content panel's coordinates.
    const int32_t y = Track->BoundsRect().Top + BoundsRect().Top + mouse->LocalPt.Y;
    const TWaveTrackHit hit = WaveTrackAtPoint(owner->Rows(), y);
    TargetTrack = hit.Index;
    Between = !hit.Inside;
    owner->HighlightTrack(Between ? hit.Index : -1);
    return;
  }
  if (!Ripple || DragMode == kTrackDragLeft || mRightEdges.empty()) return;
  // The later clips follow this clip's end.
  const int32_t shift = BoundsRect().Right - mRightEdges[0];
  for (int32_t i = Index + 1, k = 1; i < Track->ItemCount() && k < static_cast<int32_t>(mRightEdges.size()); ++i, ++k) {
    TTrackItem* next = Track->GetItem(i);
    const TRect r = next->BoundsRect();
    const int32_t right = mRightEdges[static_cast<size_t>(k)] + shift;
    next->SetBounds(TRect{right - (r.Right - r.Left), r.Top, right, r.Bottom});
  }
}

void TWaveItem::EndDrag(bool commit) {
  TWaveTrack* track = WaveTrack();
  TWaveTrackList* owner = track->Owner;
  if (owner != nullptr) {
    owner->HighlightTrack(-1);
    owner->ItemDragEnded(this);
  }
  if (!commit || owner == nullptr) {
    CancelDrag();
    return;
  }
  const TRect r = BoundsRect();
  TWaveDragEnd drag;
  drag.Mode = DragMode;
  drag.Ripple = Ripple;
  drag.FreeMove = FreeMove;
  drag.Left = r.Left;
  drag.Width = r.Right - r.Left;
  drag.TargetTrack = TargetTrack;
  drag.Between = Between;
  // A written drag makes the project load the tracks again: this clip and maybe its track are
  // gone afterwards and must not be touched.
  if (!owner->EndItemDrag(track->SoundIndex(), Index, drag, track->Scale)) CancelDrag();
}

void TWaveItem::CancelDrag() {
  if (TWaveTrackList* owner = WaveTrack()->Owner) {
    owner->HighlightTrack(-1);
    owner->ItemDragEnded(this);
  }
  TTrackItem::CancelDrag();
}

// --- dropped files ---------------------------------------------------------------------------------------

TWaveDropTarget::TWaveDropTarget(TDragDropManager* manager, TFrameControl* content, TWaveTrackList* list)
    : TDragDropHelper(manager, content), List(list) {}

bool TWaveDropTarget::CanAccept(TDragDropData*, TMouseData*) { return List != nullptr; }

void TWaveDropTarget::Hide() {
  if (List != nullptr) List->HighlightTrack(-1);
}

int32_t TWaveDropTarget::DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) {
  if (state == kDragLeave || List == nullptr || List->Host() == nullptr) {
    Hide();
    Mode = kModeNone;
    return 0;
  }
  if (state == kDragEnter) {
    Files.clear();
    if (TMemoryStream* stream = data != nullptr ? data->FindFormat(DragDropFileList, kDragDropKindFiles) : nullptr) {
      TRef<TStringList> list = MakeRef<TStringList>();
      stream->SetPosition(0);
      if (ReadDragDropStrings(stream, list.Get()) >= 0) Files = StringsOf(list.Get());
    }
    Pictures = CountFilesOfKind(nullptr, Files, kFileKindVideo | kFileKindPicture);
    Sounds = CountFilesOfKind(nullptr, Files, kFileKindAudio | kFileKindVideo);
  }
  const int32_t y = mouse->LocalPt.Y;
  // The slide track lies just above the first sound track.
  const TFrameTrack* slides = nullptr;
  TFrameTrackList* host = List->Host();
  for (int32_t i = 0; i < host->TrackCount(); ++i) {
    if (dynamic_cast<TWaveTrack*>(host->GetTrack(i)) != nullptr) break;
    slides = host->GetTrack(i);
  }
  if (Pictures > 0 && slides != nullptr) {
    const int32_t top = slides->BoundsRect().Top;
    if (y >= top + slides->TopMargin && y < top + slides->Height() - slides->BottomMargin) {
      List->HighlightTrack(-1);
      Mode = kModeSlides;
      return -1;
    }
  }
  if (Sounds > 0) {
    const TWaveTrackHit hit = WaveTrackAtPoint(List->Rows(), y);
    List->HighlightTrack(hit.Inside ? -1 : hit.Index);
    Target = hit.Index;
    Between = !hit.Inside;
    if (Target >= 0) {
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
  const int32_t mode = Mode;
  Mode = kModeNone;
  if (cancelled || List == nullptr) return;
  const double scale = List->Scale();
  const int32_t t = scale > 0 ? RoundMs(mouse->LocalPt.X / scale) : 0;
  if (mode == kModeSlides && Pictures > 0 && List->Events != nullptr) {
    std::vector<std::u16string> pictures, sounds;
    CountFilesOfKind(&pictures, Files, kFileKindVideo | kFileKindPicture);
    List->Events->DropFiles(t, -1, pictures);
    if (CountFilesOfKind(&sounds, Files, kFileKindAudio) > 0) List->Events->DropFiles(-1, 2147483647, sounds);
  } else if (mode == kModeSound && Sounds > 0 && Target >= 0) {
    std::vector<std::u16string> sounds;
    CountFilesOfKind(&sounds, Files, kFileKindAudio | kFileKindVideo);
    List->DropFiles(Target, Between, t, sounds);
  }
}

}  // namespace slm
