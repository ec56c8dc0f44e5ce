/*
 * Turns the stored Music object into tracks of timed sound items and back, and keeps items tied to
 * slides. Stored items hold only distances, so loading walks a track in stored order to work out
 * the starts and sorts afterwards, while saving derives the distances again from the starts. Slide
 * starts come through the resolver given at construction. TTrackListAuto resolves links itself
 * from a GUID table, a start time per slide and a link text per slide, so slides and links must be
 * set before times are computed. A later change of slide times reaches the items only when
 * ComputeTimes runs again.
 */
#include "document/timing/kvSlmMusicUtils.h"

#include <algorithm>

#include "document/preview/SlmProjectUtils.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

// False for null. upperClass must be written in capitals, because SameUpperAscii raises only the
// node's side of the comparison.
bool IsClass(TIniItem* node, const char* upperClass) {
  return node != nullptr && SameUpperAscii(upperClass, node->GetRawValue().ToStdString());
}

// SaveToIni leaves out keys that hold their usual value, so def has to match what was left out:
// 100 for an item's Volume, 0 for its other numbers.
int32_t IntKey(TIniList* node, const std::u16string& key, int32_t def) { return ReadInteger(FindKey(node, key), def); }

// A zero is simply not written, which matches the default of 0 used on loading. It does not clear
// a key that already exists, so it suits freshly created nodes.
void WriteNonZero(TIniList* node, const std::u16string& key, int32_t value) {
  if (value != 0) WriteInteger(node->FindOrAddKey(key), value);
}

// The struct's own default of 0 would mean "linked to the first slide", so a new item needs -1 set
// explicitly.
TTrackFile NewItem() {
  TTrackFile item;
  item.LinkedSlide = -1;
  return item;
}

}  // namespace

// --- TTrackFileList --------------------------------------------------------------------------------

int32_t TTrackFileList::AddItem() {
  // Growing the vector may move its storage, so references to items taken earlier must not be used
  // after this call.
  Items.push_back(NewItem());
  return Count() - 1;
}

void TTrackFileList::DeleteItem(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
}

bool TTrackFileList::SortItems() {
  // Only a strictly smaller start counts as out of order, so a list with equal neighbours is left
  // untouched and gives false.
  bool outOfOrder = false;
  for (int32_t i = 1; i < Count() && !outOfOrder; ++i) outOfOrder = Items[i].Start < Items[i - 1].Start;
  if (!outOfOrder) return false;
  // An exchange sort, which does not keep the order of items with equal starts. Starts 5 (first),
  // 5 (second), 3 become 3, 5 (second), 5 (first), because the 3 changes places with the first
  // item.
  for (int32_t a = 0; a + 1 < Count(); ++a)
    for (int32_t j = a + 1; j < Count(); ++j)
      if (Items[j].Start < Items[a].Start) std::swap(Items[a], Items[j]);
  return true;
}

// Null has no effect. End and LinkedCount also stay as they are, since they describe this track's
// own items.
void TTrackFileList::AssignProps(TTrackFileList* other) {
  if (other == nullptr) return;
  IsComments = other->IsComments;
  Identifier = other->Identifier;
  FileName = other->FileName;
  Mute = other->Mute;
  Locked = other->Locked;
}

// --- TTrackList ---------------------------------------------------------------------------------------

TTrackList::TTrackList(TTrackResolver resolver) : mResolver(std::move(resolver)) {
  // Resolve calls mResolver without a check, and calling an empty std::function throws.
  SLM_ASSERT(static_cast<bool>(mResolver), "A track list needs a resolver");
}

void TTrackList::Dispose() {
  // The list owns its tracks, so pointers handed out by GetTrack or AddTrack end with it.
  for (TTrackFileList* track : mTracks) track->Free();
  mTracks.clear();
  TRefObject::Dispose();
}

TTrackFileList* TTrackList::GetTrack(int32_t index) const {
  return index >= 0 && index < Count() ? mTracks[static_cast<size_t>(index)] : nullptr;
}

TTrackFileList* TTrackList::AddTrack() {
  mTracks.push_back(New<TTrackFileList>());
  return mTracks.back();
}

TTrackFileList* TTrackList::InsertTrack(int32_t index) {
  index = std::clamp(index, 0, Count());
  TTrackFileList* track = New<TTrackFileList>();
  mTracks.insert(mTracks.begin() + index, track);
  return track;
}

bool TTrackList::MoveTrack(int32_t from, int32_t to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) return false;
  // `to` is the final position, counted after the removal. With tracks A B C, moving 0 to 2 first
  // leaves B C and then gives B C A.
  TTrackFileList* track = mTracks[static_cast<size_t>(from)];
  mTracks.erase(mTracks.begin() + from);
  mTracks.insert(mTracks.begin() + to, track);
  return true;
}

void TTrackList::DeleteTrack(int32_t index) {
  if (index < 0 || index >= Count()) return;
  TTrackFileList* track = mTracks[static_cast<size_t>(index)];
  mTracks.erase(mTracks.begin() + index);
  track->Free();
}

int32_t TTrackList::IndexOf(TTrackFileList* track) const {
  auto it = std::find(mTracks.begin(), mTracks.end(), track);
  return it == mTracks.end() ? -1 : static_cast<int32_t>(it - mTracks.begin());
}

bool TTrackList::FindCommentsTrack(TTrackFileList*& track, bool create) {
  // The first flagged track wins. The result tells whether one already existed, so a track created
  // below is handed over in track together with false.
  for (TTrackFileList* candidate : mTracks)
    if (candidate->IsComments) {
      track = candidate;
      return true;
    }
  track = nullptr;
  if (create) {
    track = New<TTrackFileList>();
    track->IsComments = true;
    // Inserting at the front raises the index of every existing track by one, so indexes held by
    // the caller no longer fit.
    mTracks.insert(mTracks.begin(), track);
  }
  return false;
}

void TTrackList::SetCommentsTrack(TTrackFileList* track, bool flag) {
  // A track that already has the wanted flag ends the call early, and the other tracks are then
  // not looked at.
  if (track == nullptr || track->IsComments == flag) return;
  if (flag)
    for (TTrackFileList* other : mTracks) other->IsComments = false;
  track->IsComments = flag;
}

bool TTrackList::Resolve(const std::u16string& guid, int32_t& slide, int32_t& slideStart) const {
  return mResolver(guid, slide, slideStart);
}

void TTrackList::ComputeTimes(TTrackFileList* track, int32_t first) {
  // The cursor is where the next item would start with no pause or overlap. Starting at End lets a
  // caller add times for new items only; for a full pass End must be 0 first, as RecomputeTrack
  // sets it.
  int32_t cursor = track->End;
  for (int32_t i = std::max(first, 0); i < track->Count(); ++i) {
    TTrackFile& item = track->Items[static_cast<size_t>(i)];
    int32_t slide = -1, start = 0;
    if (Resolve(item.Guid, slide, start)) {
      item.LinkedSlide = slide;
      // A linked item leaves the chain: its slide's start replaces the end of the previous item,
      // and the items after it follow from there.
      cursor = start;
    } else {
      item.LinkedSlide = -1;
    }
    // Only CrossMode 1 uses Pause; any other mode uses Cross and stops at 0. With the cursor at
    // 5000, a Cross of 1000 gives a start of 4000, and a Duration of 3000 moves the cursor to
    // 7000.
    item.Start = item.CrossMode == 1 ? cursor + item.Pause : std::max(0, cursor - item.Cross);
    cursor = item.Start + item.Duration;
    // Added to and not reset here, so after repeated passes the value only tells that linked items
    // may be present; it is not an exact number.
    if (item.LinkedSlide >= 0) ++track->LinkedCount;
  }
  track->End = cursor;
}

bool TTrackList::RecomputeTrack(TTrackFileList* track) {
  // ComputeTimes continues from End, so a leftover value would shift the unlinked items at the
  // head of the track.
  track->End = 0;
  ComputeTimes(track, 0);
  return track->SortItems();
}

bool TTrackList::LoadTrack(TIniList* node, TTrackFileList* track) {
  bool understood = true;
  // The track is recognised by its object name, compared with exact case, unlike the class names.
  track->IsComments = node->RawName().ToStdString() == "Comments";
  track->FileName = ReadString(node, u"FileName", u"");
  track->Mute = IntKey(node, u"IsMute", 0) != 0;
  track->Locked = IntKey(node, u"Locked", 0) != 0;
  // When appending, the track may already hold items. Only those from here on get times,
  // continuing from the track's End.
  const int32_t first = track->Count();
  for (TIniObject* child = node->FirstObject(); child != nullptr; child = node->NextObject(child)) {
    if (!IsClass(child, "TMUSICITEM")) {
      // An unknown child is skipped and loading goes on; the false result only reports that
      // something was not read.
      understood = false;
      continue;
    }
    TTrackFile& item = track->Items[static_cast<size_t>(track->AddItem())];
    item.Guid = ReadString(child, u"GUID", u"");
    item.FileName = ReadString(child, u"FileName", u"");
    item.CrossMode = IntKey(child, u"CrossMode", 0);
    item.Cross = IntKey(child, u"Cross", 0);
    item.Pause = IntKey(child, u"Pause", 0);
    item.Duration = IntKey(child, u"Duration", 0);
    item.StartInFile = IntKey(child, u"StartTime", 0);
    item.FadeIn = IntKey(child, u"FadeIn", 0);
    item.FadeOut = IntKey(child, u"FadeOut", 0);
    item.Volume = IntKey(child, u"Volume", 100);
    item.VolumeParams = GetRawValue(FindKey(child, u"VolumeParams"));
    // The item stays in the track even without a file name; only the result changes.
    if (item.FileName.empty()) understood = false;
  }
  // Times must come before sorting, because each stored distance refers to the item stored just
  // before it. A linked item may land earlier than its predecessors, which is why a sort can be
  // needed at all.
  ComputeTimes(track, first);
  track->SortItems();
  return understood;
}

bool TTrackList::LoadFromIni(TIniList* music, bool append) {
  if (!append) {
    for (TTrackFileList* track : mTracks) track->Free();
    mTracks.clear();
    LongestEnd = 0;
    MuteVolume = 100;
    Repeat = false;
    HasLinked = false;
  }
  if (music == nullptr) return true;
  bool understood = true;
  bool commentsSeen = false;
  int32_t k = 0;
  for (TIniObject* child = music->FirstObject(); child != nullptr; child = music->NextObject(child)) {
    if (IsClass(child, "TMUSICTRACK")) {
      // Tracks are matched by position: when appending, the k-th stored track adds its items to
      // the k-th existing one and overwrites its name and flags. New tracks are made once the
      // existing ones run out.
      TTrackFileList* track = k < Count() ? mTracks[static_cast<size_t>(k)] : AddTrack();
      if (!LoadTrack(child, track)) understood = false;
      if (track->IsComments) {
        // Among the tracks read in this call only the first keeps the comments flag; later ones
        // are loaded as ordinary tracks.
        if (commentsSeen) track->IsComments = false;
        commentsSeen = true;
      }
      if (track->LinkedCount > 0) HasLinked = true;
      LongestEnd = std::max(LongestEnd, track->End);
      ++k;
    } else if (IsClass(child, "TMUSICOPTIONS") && !append) {
      Repeat = IntKey(child, u"IsRepeat", 0) > 0;
      // MuteVolume counts only with IsMute set, and is then 0 when missing. Without IsMute the
      // value is 100, meaning no change.
      MuteVolume = IntKey(child, u"IsMute", 0) != 0 ? IntKey(child, u"MuteVolume", 0) : 100;
    } else {
      understood = false;
    }
  }
  return understood;
}

void TTrackList::SaveToIni(TIniList* music, const TTrackItemFilter& filter) {
  if (music == nullptr) return;
  music->Clear();
  // The options object is written only when something differs from the defaults that a
  // non-appending load sets first.
  if (Repeat || MuteVolume != 100) {
    TIniObject* options = TIniObject::Create(music, u"Options", u"TMusicOptions");
    if (Repeat) options->WriteString(u"IsRepeat", u"1");
    if (MuteVolume != 100) {
      options->WriteString(u"IsMute", u"1");
      WriteInteger(options->FindOrAddKey(u"MuteVolume"), MuteVolume);
    }
  }
  for (int32_t k = 0; k < Count(); ++k) {
    TTrackFileList* track = mTracks[static_cast<size_t>(k)];
    TIniObject* node = TIniObject::Create(music, track->IsComments ? std::u16string(u"Comments") : u"Track" + IntToStrW(k),
                                          u"TMusicTrack");
    if (!track->FileName.empty()) node->WriteString(u"FileName", track->FileName);
    if (track->Mute) node->WriteString(u"IsMute", u"1");
    if (track->Locked) node->WriteString(u"Locked", u"1");
    int32_t cursor = 0;
    int32_t written = 0;
    for (int32_t i = 0; i < track->Count(); ++i) {
      // A skipped item does not move the cursor, so the next distance is measured from the last
      // written item. If that one ends at 4000 and the next kept item starts at 9000, a Pause of
      // 5000 is written and the start survives.
      if (filter && !filter(track, i)) continue;
      const TTrackFile& item = track->Items[static_cast<size_t>(i)];
      TIniObject* child = TIniObject::Create(node, u"Item" + IntToStrW(written++), u"TMusicItem");
      child->WriteString(u"GUID", item.Guid);
      child->WriteString(u"FileName", item.FileName);
      if (item.LinkedSlide >= 0) {
        int32_t slide = -1, start = 0;
        const bool linked = Resolve(item.Guid, slide, start);
        // The distance below is measured from the resolved slide's start, so the item's
        // LinkedSlide and the resolver must agree. Recompute the times after links change through
        // other means.
        SLM_ASSERT(linked && slide == item.LinkedSlide, "A linked sound item is placed on another slide");
        cursor = start;
      }
      // Distances come from Start, not from the item's own CrossMode, Pause and Cross, which may
      // be out of date after sorting or filtering. When both are equal no key is written, and
      // loading then gives an overlap of 0.
      if (cursor < item.Start) {
        child->WriteString(u"CrossMode", u"1");
        WriteInteger(child->FindOrAddKey(u"Pause"), item.Start - cursor);
      } else if (cursor > item.Start) {
        WriteInteger(child->FindOrAddKey(u"Cross"), cursor - item.Start);
      }
      WriteNonZero(child, u"Duration", item.Duration);
      WriteNonZero(child, u"StartTime", item.StartInFile);
      WriteNonZero(child, u"FadeIn", item.FadeIn);
      WriteNonZero(child, u"FadeOut", item.FadeOut);
      if (item.Volume != 100) WriteInteger(child->FindOrAddKey(u"Volume"), item.Volume);
      if (!item.VolumeParams.IsEmpty()) child->FindOrAddKey(u"VolumeParams")->SetRawValue(item.VolumeParams);
      cursor = item.Start + item.Duration;
    }
  }
}

int32_t TTrackList::RemoveEmptyTracks(int32_t mode) {
  int32_t removed = 0;
  if (mode == 1) {
    while (Count() > 0 && mTracks.back()->Count() == 0) {
      DeleteTrack(Count() - 1);
      ++removed;
    }
  } else if (mode == 0) {
    // Going backwards keeps the remaining indexes valid after a deletion.
    for (int32_t k = Count() - 1; k >= 0; --k)
      if (mTracks[static_cast<size_t>(k)]->Count() == 0) {
        DeleteTrack(k);
        ++removed;
      }
  }
  return removed;
}

bool TTrackList::FindNextLinkedItem(TTrackPosition& position, int32_t slide) {
  int32_t item = position.Item + 1;
  // Only the first track visited continues after position.Item; later tracks start at item 0. On
  // failure position is left unchanged.
  for (int32_t k = std::max(position.Track, 0); k < Count(); ++k, item = 0) {
    TTrackFileList* track = mTracks[static_cast<size_t>(k)];
    for (; item < track->Count(); ++item)
      if (track->Items[static_cast<size_t>(item)].LinkedSlide == slide) {
        position = TTrackPosition{item, k};
        return true;
      }
  }
  return false;
}

bool TTrackList::FindFirstLinkedItem(TTrackPosition& position, int32_t slide) {
  position = TTrackPosition{};
  return FindNextLinkedItem(position, slide);
}

int32_t TTrackList::UnlinkAll(bool deleteItems) {
  int32_t handled = 0;
  for (int32_t k = Count() - 1; k >= 0; --k) {
    TTrackFileList* track = mTracks[static_cast<size_t>(k)];
    // LinkedCount only rules tracks out; the items' own LinkedSlide decides. Tracks without linked
    // items are passed over, even when empty.
    if (track->LinkedCount <= 0) continue;
    for (int32_t i = track->Count() - 1; i >= 0; --i) {
      if (track->Items[static_cast<size_t>(i)].LinkedSlide < 0) continue;
      if (deleteItems) track->DeleteItem(i);
      else track->Items[static_cast<size_t>(i)].LinkedSlide = -1;
      ++handled;
    }
    if (track->Count() == 0) DeleteTrack(k);
  }
  return handled;
}

void TTrackList::SetOffsetsFrom(TTrackFile& item, int32_t anchor) {
  // A distance of 0 counts as a pause of 0. With Start 4000 and anchor 5000 the item gets Cross
  // 1000; with anchor 1000 it gets Pause 3000.
  const int32_t d = item.Start - anchor;
  if (d < 0) {
    item.CrossMode = 0;
    item.Cross = -d;
    item.Pause = 0;
  } else {
    item.CrossMode = 1;
    item.Pause = d;
    item.Cross = 0;
  }
}

int32_t TTrackList::PreviousEnd(TTrackFileList* track, int32_t index) {
  if (index <= 0) return 0;
  // Uses the current vector order and computed times, so the track should be sorted and up to
  // date.
  const TTrackFile& previous = track->Items[static_cast<size_t>(index - 1)];
  return previous.Start + previous.Duration;
}

// --- TTrackListAuto -----------------------------------------------------------------------------------

TTrackListAuto::TTrackListAuto()
    : TTrackList([this](const std::u16string& guid, int32_t& slide, int32_t& start) {
        // Capturing this is fine although the members are not constructed yet, because the base
        // constructor only stores the resolver and checks that it is set.
        return ResolveLink(guid, slide, start);
      }) {}

void TTrackListAuto::SetSlideCount(int32_t count) {
  if (count == mSlideCount) return;
  mSlideCount = std::max(count, 0);
  // Added slides start at 0 with no links. Table entries for slides cut off here may remain;
  // ResolveLink treats them as not linked.
  mStarts.resize(static_cast<size_t>(mSlideCount), 0);
  mLinks.resize(static_cast<size_t>(mSlideCount));
}

void TTrackListAuto::SetSlideTimes(const std::vector<int32_t>& starts, int32_t count) {
  mSlideCount = std::max(count, 0);
  // starts may be shorter or longer than count: missing times become 0 and extra ones are dropped.
  // Link texts of the remaining slides are kept.
  mStarts = starts;
  mStarts.resize(static_cast<size_t>(mSlideCount), 0);
  mLinks.resize(static_cast<size_t>(mSlideCount));
}

int32_t TTrackListAuto::GetSlideStart(int32_t slide) const {
  return slide >= 0 && slide < mSlideCount ? mStarts[static_cast<size_t>(slide)] : 0;
}

const std::u16string& TTrackListAuto::GetSlideLinks(int32_t slide) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::u16string kNone;
  return slide >= 0 && slide < mSlideCount ? mLinks[static_cast<size_t>(slide)] : kNone;
}

bool TTrackListAuto::SetSlideLinks(int32_t slide, const std::u16string& text) {
  if (text.empty()) return false;
  SLM_ASSERT(slide >= 0 && slide < mSlideCount, "SetSlideLinks: slide " + std::to_string(slide) + " is beyond the table");
  IntHashAddBraceGroups(mHash, slide, text);
  mLinks[static_cast<size_t>(slide)] = text;
  return true;
}

bool TTrackListAuto::ResolveLink(const std::u16string& guid, int32_t& slide, int32_t& slideStart) const {
  if (guid.empty()) return false;
  const int32_t index = IntHashGetW(mHash, guid, mSlideCount);
  // An index outside the current slides counts as not linked, and the output arguments are then
  // left untouched.
  if (index < 0 || index >= mSlideCount) return false;
  slide = index;
  slideStart = mStarts[static_cast<size_t>(index)];
  return true;
}

// The table and the slide's link text must change together. There is no range check here;
// AddLinkedItem and RelinkItem make sure of the slide first.
void TTrackListAuto::Link(const std::u16string& guid, int32_t slide) {
  IntHashSetW(mHash, slide, guid);
  mLinks[static_cast<size_t>(slide)] += guid;
  Changed = true;
}

void TTrackListAuto::Unlink(const std::u16string& guid, int32_t slide) {
  IntHashRemoveW(mHash, guid);
  std::u16string& links = mLinks[static_cast<size_t>(slide)];
  // Searching for an empty text would succeed at position 0, so an empty GUID is treated as
  // missing.
  const size_t at = guid.empty() ? std::u16string::npos : links.find(guid);
  SLM_ASSERT(at != std::u16string::npos, "A linked sound item is missing from its slide's links");
  links.erase(at, guid.size());
  Changed = true;
}

int32_t TTrackListAuto::UnlinkSlides(const std::vector<int32_t>& slides, bool deleteItems, bool dropEmptyTracks) {
  // The whole list is checked before the first item is touched.
  for (int32_t slide : slides)
    SLM_ASSERT(slide >= 0 && slide < mSlideCount, "UnlinkSlides: slide " + std::to_string(slide) + " is beyond the table");
  int32_t handled = 0;
  for (int32_t k = Count() - 1; k >= 0; --k) {
    TTrackFileList* track = GetTrack(k);
    if (track->LinkedCount <= 0) continue;
    for (int32_t i = track->Count() - 1; i >= 0; --i) {
      const int32_t linked = track->Items[static_cast<size_t>(i)].LinkedSlide;
      if (linked < 0 || std::find(slides.begin(), slides.end(), linked) == slides.end()) continue;
      if (deleteItems) track->DeleteItem(i);
      else track->Items[static_cast<size_t>(i)].LinkedSlide = -1;
      ++handled;
    }
    if (dropEmptyTracks && track->Count() == 0) DeleteTrack(k);
  }
  return handled;
}

int32_t TTrackListAuto::AddLinkedItem(TTrackFileList* track, int32_t slide, const TTrackFile& item, bool newGuid,
                                      bool sort) {
  SLM_ASSERT(slide >= 0 && slide < mSlideCount, "AddLinkedItem: slide " + std::to_string(slide) + " is beyond the table");
  track->Items.push_back(item);
  const int32_t index = track->Count() - 1;
  TTrackFile& added = track->Items.back();
  added.LinkedSlide = slide;
  if (newGuid) added.Guid = NewGuidText();
  // A copy, because sorting moves items about and the reference `added` may then show a different
  // one.
  const std::u16string guid = added.Guid;
  Link(guid, slide);
  const int32_t anchor = mStarts[static_cast<size_t>(slide)];
  added.Start = added.CrossMode == 1 ? anchor + added.Pause : std::max(0, anchor - added.Cross);
  // Brings the distances in line with a start that was stopped at 0. With anchor 100 and Cross 300
  // the start is 0, and Cross becomes 100.
  SetOffsetsFrom(added, anchor);
  ++track->LinkedCount;
  if (sort && track->SortItems()) {
    for (int32_t i = 0; i < track->Count(); ++i)
      if (track->Items[static_cast<size_t>(i)].Guid == guid) return i;
    return -1;
  }
  return index;
}

int32_t TTrackListAuto::RenewItemGuid(TTrackFileList* track, int32_t item) {
  if (track == nullptr || item < 0 || item >= track->Count()) return -1;
  TTrackFile& entry = track->Items[static_cast<size_t>(item)];
  const std::u16string old = entry.Guid;
  // Done before the link is looked up, so an unlinked item also gets a new GUID although the
  // result is -1.
  entry.Guid = NewGuidText();
  int32_t slide = -1, start = 0;
  if (!ResolveLink(old, slide, start) || entry.LinkedSlide < 0) return -1;
  IntHashRemoveW(mHash, old);
  IntHashSetW(mHash, slide, entry.Guid);
  std::u16string& links = mLinks[static_cast<size_t>(slide)];
  const size_t at = links.find(old);
  // Replaced in place, so the order of the GUIDs in the link text is kept.
  if (at != std::u16string::npos) links.replace(at, old.size(), entry.Guid);
  Changed = true;
  return slide;
}

bool TTrackListAuto::RelinkItem(TTrackFileList* track, int32_t item, int32_t slide) {
  if (track == nullptr || item < 0 || item >= track->Count()) return false;
  // Clamped to -1 and the last slide: with 10 slides, 12 becomes 9. With no slides the result is
  // -1, which unlinks.
  const int32_t target = slide < -1 ? -1 : std::min(slide, mSlideCount - 1);
  TTrackFile& entry = track->Items[static_cast<size_t>(item)];
  bool changed = false;
  int32_t known = -1, start = 0;
  if (entry.LinkedSlide >= 0 && ResolveLink(entry.Guid, known, start)) {
    Unlink(entry.Guid, known);
    entry.LinkedSlide = -1;
    // Start itself is not changed; only the distance is restated, now from the end of the previous
    // item.
    SetOffsetsFrom(entry, PreviousEnd(track, item));
    changed = true;
  }
  // The unlinking above has set LinkedSlide to -1, so asking for the same slide again links it
  // anew and reports a change.
  if (target >= 0 && target != entry.LinkedSlide) {
    Link(entry.Guid, target);
    entry.LinkedSlide = target;
    SetOffsetsFrom(entry, mStarts[static_cast<size_t>(target)]);
    ++track->LinkedCount;
    changed = true;
  }
  return changed;
}

// --- free routines ------------------------------------------------------------------------------------

TImage* GetMusicIconImage() {
  // Decoded once, released when the program ends.
  static const TRef<TImage> icon = TRef<TImage>::Adopt(LoadImageFile(u"RES:MUSICICON.png"));
  return icon.Get();
}

std::u16string RenewMusicItemGuids(TIniList* node) {
  std::u16string text;
  if (node == nullptr) return text;
  auto renew = [&text](TIniList* item) {
    const std::u16string guid = NewGuidText();
    item->WriteString(u"GUID", guid);
    text += guid;
  };
  // The node itself is handled apart from the walk and first, so its GUID opens the text. The
  // GUIDs are joined without a separator, the way Link builds a slide's link text.
  if (IsObjectOfClass(node, u"TMusicItem")) renew(node);
  WalkObjects(node, true, [&](TIniObject* object) {
    if (IsObjectOfClass(object, u"TMusicItem")) renew(object);
  });
  return text;
}

std::string UpperCaseAscii(const std::string& text, char replacement) {
  std::string upper = text;
  for (char& c : upper) {
    // char may be signed, so the byte is made unsigned before the test for 128. Each byte is
    // replaced separately: a two-byte UTF-8 character gives two replacements, and the length stays
    // the same.
    const auto b = static_cast<uint8_t>(c);
    if (b >= 128) c = replacement;
    else if (b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
  }
  return upper;
}

bool SameUpperAscii(const std::string& upper, const std::string& name) {
  if (upper.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    // Only name is raised, so an `upper` holding a lower-case ASCII letter can never match. Bytes
    // from 128 up are compared as they are.
    const char c = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : name[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace slm
