/*
 * Mixes a timeline of audio items, described by a marked text, into one 16-bit stereo stream, and
 * reads and writes that text. The parameters are parsed into items, which the converter moves from
 * pending (ordered by start) through prepared (opened ahead) and mixing to finished. Each block
 * sums the mixing items into 32-bit accumulators, applies the master envelopes, clamps the result
 * and passes it to the base converter. Text times are milliseconds, while mixing positions are
 * bytes of 4-byte frames at 44.1 kHz. Envelopes must be prepared before they are positioned, and a
 * Reset must sort the items into their lists before the first block.
 */
#include "media/playback/CompositeAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteString.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/LocalBuffer.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/winWavConverters.h"
#include "media/playback/MusicChannel.h"
#include "media/playback/MusicClasses.h"

namespace slm {

namespace {

// Length of the marker in UTF-16 units; IsCompositeText compares this many and Parse skips them.
constexpr size_t kMarkerLength = 36;
// Bounds the count read from a document, so a damaged value makes Load fail instead of creating
// envelopes without end.
constexpr int32_t kMaxFadeCount = 1000000;
// How long before its start an item is opened, both after a Reset and while playing.
constexpr int32_t kLookAheadMs = 5000;
constexpr int32_t kBlockFrames = TCompositeConverter::kBlockBytes / 4;

std::u16string Num(int64_t v) { return UTF8ToWide(std::to_string(v)); }

// Names one envelope point: Vol_0_1_2 is item 0, envelope 1, point 2.
std::u16string EnvelopeSection(const std::u16string& name, int32_t k, int32_t j) {
  return u"Vol_" + name + u"_" + Num(k) + u"_" + Num(j);
}

// Digits only, so an empty name or one with a sign does not count as an item section.
bool IsNumber(const std::u16string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A merged document's copy of one piece's section: items renumbered by offset, master sections
// written over what stands.
void MergeSection(TIniFile* target, TIniSection* section, int32_t itemOffset, int32_t timeShift) {
  std::u16string name = section->GetName();
  bool item = false;
  // With three items already merged, section 0 becomes 3 and Vol_0_1_2 becomes Vol_3_1_2, so
  // envelopes stay with their item. Sections starting with Vol_MainVolume_ keep their names.
  if (IsNumber(name)) {
    name = Num(std::stoll(WideToUTF8(name)) + itemOffset);
    item = true;
  } else if (name.rfind(u"Vol_", 0) == 0 && name.rfind(u"Vol_MainVolume_", 0) != 0) {
    const size_t end = name.find(u'_', 4);
    const std::u16string index = name.substr(4, end == std::u16string::npos ? std::u16string::npos : end - 4);
    if (!IsNumber(index)) return;
    name = u"Vol_" + Num(std::stoll(WideToUTF8(index)) + itemOffset) +
           (end == std::u16string::npos ? std::u16string() : name.substr(end));
  } else if (name == u"Main") {
    // Parse writes the summed duration itself, so a single piece's Main must not reach the target.
    return;
  }
  TIniSection* out = target->FindOrAddSection(name);
  for (int32_t i = 0; i < section->Count(); ++i) {
    TIniItem* key = section->Items(i);
    if (!key->IsKey()) continue;
    std::u16string value = key->GetValue();
    // The start moves by the durations of the pieces before this one; the other keys are relative
    // to the item or its source and stay as they are.
    if (item && key->GetName() == u"TimeLine") value = Num(int64_t{key->ReadInteger(0)} + timeShift);
    out->WriteString(key->GetName(), value);
  }
}

bool LoadEscaped(TIniFile* document, const std::u16string& piece) {
  return document->LoadFromEscapedBytes(WideToByteString(piece));
}

}  // namespace

int64_t CompositeBytes(int64_t ms) {
  // Multiplying by 4 last keeps the result on a frame boundary: 10 ms gives 441 frames or 1764
  // bytes, 1 ms gives 44 frames or 176 bytes. Integer division truncates towards zero, hence the
  // separate branch below zero: -1 ms gives -45 frames.
  const int64_t n = ms * 441;
  // floor(ms x 44.1), also below zero
  const int64_t frames = n >= 0 ? n / 10 : -((-n + 9) / 10);
  return 4 * frames;
}

// --- envelopes ----------------------------------------------------------------------------------

void TVolumeParams::SetGain(double gain) {
  // A gain within one percent of 1 counts as unity, which lets the mixer add samples without
  // multiplying.
  Gain = gain;
  Unity = gain > 0.99 && gain < 1.01;
}

// Turns the points (milliseconds, thousandths of full volume) into byte positions with a gain and
// a slope each. The last listed volume is repeated at time a, so the envelope reaches at least
// that far. Points itself stays unchanged, so the method can be called again with another length.
void TVolumeParams::Prepare(int32_t a) {
  std::vector<TVolumeItem> points = Points;
  if (!Points.empty()) points.push_back({a, Points.back().Volume});
  // The sort must be stable: the merging below lets the later listed of two points with equal time
  // win.
  std::stable_sort(points.begin(), points.end(),
                   [](const TVolumeItem& x, const TVolumeItem& y) { return x.Time < y.Time; });
  std::vector<TVolumeItem> unique;
  for (const TVolumeItem& p : points) {
    if (!unique.empty() && unique.back().Time == p.Time)
      unique.back() = p;  // the later one in the list wins
    else
      unique.push_back(p);
  }
  Prepared.clear();
  int64_t previousPosition = 0;
  int32_t previousVolume = Points.empty() ? 1000 : Points.front().Volume;
  for (const TVolumeItem& p : unique) {
    TVolumeItem2 q;
    q.Position = CompositeBytes(p.Time);
    // Different milliseconds lie at least 44 frames apart, so only a first point at time 0 meets
    // this case; it avoids a division by zero.
    if (q.Position == previousPosition) {
      q.Slope = 0.0;
      q.Flat = true;
    } else {
      // Gain change per frame: 1000 volume units make a gain of 1 and 4 bytes make a frame, hence
      // 250. Rising from 0 to 1000 in 10 ms (1764 bytes) gives 1000 / 441000, or 1/441 per frame.
      q.Slope = double(p.Volume - previousVolume) / (double(q.Position - previousPosition) * 250.0);
      q.Flat = p.Volume == previousVolume;
    }
    q.Gain = p.Volume / 1000.0;
    Prepared.push_back(q);
    previousPosition = q.Position;
    previousVolume = p.Volume;
  }
  if (!Prepared.empty()) Prepared.back().IsLast = true;
  mSegment = 0;
  Ended = false;
}

// Computes the gain directly by going back from the first point beyond p. In a 10 ms rise from 0
// to 1, p = 882 lies 882 bytes before the end, so the gain is 1 - 882 / 441 / 4 = 0.5. At or after
// the last point the gain is 0 and the envelope has ended.
void TVolumeParams::SetPosition(int64_t p) {
  double gain = 0.0;
  for (const TVolumeItem2& q : Prepared) {
    if (q.Position > p) {
      gain = q.Gain - double(q.Position - p) * q.Slope / 4.0;
      break;
    }
  }
  SetGain(gain);
  Ended = Prepared.empty() || p >= Prepared.back().Position;
  mSegment = 0;
}

// Moves the running gain on by one frame's slope, so it is meant to be called once per frame after
// SetPosition has set the start value. Skipped or repeated calls would shift the gain away from
// the curve.
void TVolumeParams::Advance(int64_t p) {
  if (p < 0) {
    SetGain((Points.empty() ? 1000 : Points.front().Volume) / 1000.0);
    return;
  }
  const auto n = static_cast<int32_t>(Prepared.size());
  if (n == 0 || p >= Prepared.back().Position) {
    Ended = true;
    return;
  }
  Ended = false;
  if (p < Prepared.front().Position) return;  // before the first point the gain holds
  // The segment [i, i + 1) holding p; the cached one is tried first.
  int32_t i = mSegment;
  // Playing forward stays in the cached segment or enters the next one, so both are tried before
  // the scan from the front, which is needed only after a jump.
  if (i < 0 || i + 1 >= n || !(Prepared[size_t(i)].Position <= p && p < Prepared[size_t(i) + 1].Position)) {
    if (i + 2 < n && Prepared[size_t(i) + 1].Position <= p && p < Prepared[size_t(i) + 2].Position) {
      ++i;
    } else {
      i = 0;
      while (i + 1 < n && Prepared[size_t(i) + 1].Position <= p) ++i;
    }
    mSegment = i;
  }
  // p lies below the last position here, so the point i + 1 exists. The slope of a segment is
  // stored with its end point.
  const TVolumeItem2& end = Prepared[size_t(i) + 1];
  if (end.Slope != 0.0) SetGain(Gain + end.Slope);
}

TVolumeParams* TVolumeParamsList::NewEnvelope() {
  // Envelopes are held by pointer, so the returned one stays valid while the list grows; the list
  // keeps ownership.
  Envelopes.push_back(std::make_unique<TVolumeParams>());
  return Envelopes.back().get();
}

void TVolumeParamsList::DropAutomatic() {
  std::erase_if(Envelopes, [](const std::unique_ptr<TVolumeParams>& e) { return e->Automatic; });
}

void TVolumeParamsList::Prepare(int32_t a) {
  // Dropping the automatic envelope first keeps repeated calls from stacking several of them.
  DropAutomatic();
  for (auto& e : Envelopes) e->Prepare(a);
  // Adds a 10 ms rise and a 10 ms fall at the item's ends. With a = 15 the sorted points lie at 0,
  // 5, 10 and 15 ms, so both ramps shrink to 5 ms.
  if (Declick) {
    TVolumeParams* e = NewEnvelope();
    e->Automatic = true;
    e->AddPoint(0, 0);
    e->AddPoint(10, 1000);
    e->AddPoint(a - 10, 1000);
    e->AddPoint(a, 0);
    e->Prepare(a);
  }
}

void TVolumeParamsList::SetPosition(int64_t p) {
  for (auto& e : Envelopes) e->SetPosition(p);
}

void TVolumeParamsList::Advance(int64_t p) {
  for (auto& e : Envelopes) e->Advance(p);
}

// The envelopes multiply: two at 0.5 give 0.25. unity stays true only when each of them is near 1,
// or when there are none.
double TVolumeParamsList::Gain(bool& unity) const {
  double g = 1.0;
  unity = true;
  for (const auto& e : Envelopes) {
    if (e->Unity) continue;
    unity = false;
    g *= e->Gain;
  }
  return g;
}

bool TVolumeParamsList::Ended() const {
  // Without envelopes nothing ends here; such an item plays until its converter runs out.
  if (Envelopes.empty()) return false;
  return std::all_of(Envelopes.begin(), Envelopes.end(), [](const auto& e) { return e->Ended; });
}

bool TVolumeParamsList::Load(TIniFile* document, const std::u16string& name) {
  Envelopes.clear();
  const int32_t count = document->ReadInteger(name, u"FadeCount", 0);
  // A count out of range fails the load and leaves the list empty.
  if (count < 0 || count > kMaxFadeCount) return false;
  for (int32_t k = 0; k < count; ++k) {
    TVolumeParams* e = NewEnvelope();
    for (int32_t j = 0;; ++j) {
      TIniSection* section = document->FindSection(EnvelopeSection(name, k, j));
      if (section == nullptr) break;  // both values would read as -1
      const int32_t volume = document->ReadInteger(section->GetName(), u"1", -1);
      if (volume < 0) break;
      e->AddPoint(document->ReadInteger(section->GetName(), u"0", -1), volume);
    }
  }
  return true;
}

void TVolumeParamsList::Save(TIniFile* document, const std::u16string& name) {
  // Automatic envelopes must go before the count is written, or they would come back as ordinary
  // ones on loading. Prepare has to run again before further mixing.
  DropAutomatic();
  document->WriteInteger(name, u"FadeCount", Count());
  for (int32_t k = 0; k < Count(); ++k) {
    const auto& points = Envelopes[size_t(k)]->Points;
    for (int32_t j = 0; j < static_cast<int32_t>(points.size()); ++j) {
      const std::u16string section = EnvelopeSection(name, k, j);
      document->WriteInteger(section, u"0", points[size_t(j)].Time);
      document->WriteInteger(section, u"1", points[size_t(j)].Volume);
    }
  }
}

// --- items and parameters -----------------------------------------------------------------------

void TCompositeItem::ParseVolumeString(const std::u16string& text, int32_t beginTime) {
  // Reads pairs of position:volume separated by commas, the position in frames at 44.1 kHz and the
  // volume with 65536 as full. With beginTime 200, 22050:32768 becomes 300 ms and 500 thousandths.
  // Duration must be set beforehand, because points are cut off at it; pieces without a colon are
  // skipped.
  TVolumeParams* envelope = nullptr;
  bool havePrevious = false;
  TVolumeItem previous;
  int32_t lastTime = 0;
  bool anyTime = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(u',', at);
    if (comma == std::u16string::npos) comma = text.size();
    const std::u16string piece = text.substr(at, comma - at);
    at = comma + 1;
    const size_t colon = piece.find(u':');
    if (colon == std::u16string::npos) continue;
    const int32_t p = StrToIntW(piece.substr(0, colon));
    const int32_t v = StrToIntW(piece.substr(colon + 1));
    auto t = static_cast<int32_t>(std::nearbyint(p / 44100.0 * 1000.0));
    // Positions that round to the same millisecond are moved apart by 1 ms, as Prepare would
    // otherwise keep only the last of them.
    if (anyTime && t <= lastTime) t = lastTime + 1;
    lastTime = t;
    anyTime = true;
    TVolumeItem point{t - beginTime, static_cast<int32_t>(std::nearbyint(v / 65536.0 * 1000.0))};
    if (envelope == nullptr) envelope = NewEnvelope();
    if (point.Time < Duration) {
      envelope->AddPoint(point.Time, point.Volume);
      previous = point;
      havePrevious = true;
      continue;
    }
    // The first point at or beyond Duration is replaced by one at Duration with the interpolated
    // volume, and the rest is ignored. From 1000 at 800 ms to 0 at 1200 ms with Duration 1000, f
    // is 0.5 and the volume 500.
    int32_t volume = point.Volume;
    if (havePrevious && previous.Time < point.Time) {
      const double f = double(Duration - previous.Time) / double(point.Time - previous.Time);
      volume = static_cast<int32_t>(std::nearbyint(previous.Volume + (point.Volume - previous.Volume) * f));
    }
    envelope->AddPoint(Duration, volume);
    break;
  }
}

bool TCompositeItem::Load(TIniFile* document, const std::u16string& section) {
  FileName = document->ReadString(section, u"FileName", u"");
  // The file name is the only required key; missing times read as 0.
  if (FileName.empty()) return false;
  TimeLine = document->ReadInteger(section, u"TimeLine", 0);
  BeginTime = document->ReadInteger(section, u"BeginTime", 0);
  Duration = document->ReadInteger(section, u"Duration", 0);
  return Volumes.Load(document, section);
}

void TCompositeItem::Save(TIniFile* document, const std::u16string& section) {
  document->WriteString(section, u"FileName", FileName);
  document->WriteInteger(section, u"TimeLine", TimeLine);
  document->WriteInteger(section, u"BeginTime", BeginTime);
  document->WriteInteger(section, u"Duration", Duration);
  Volumes.Save(document, section);
}

std::unique_ptr<TCompositeItem> TCompositeParams::NewItem() { return std::make_unique<TCompositeItem>(); }

TCompositeItem* TCompositeParams::Add(const std::u16string& fileName, int32_t timeLine) {
  Items.push_back(NewItem());
  // The item belongs to Items; the pointer is valid until Remove, Clear or Parse drops it.
  TCompositeItem* item = Items.back().get();
  item->FileName = fileName;
  item->TimeLine = timeLine;
  return item;
}

void TCompositeParams::Remove(TCompositeItem* item) {
  std::erase_if(Items, [item](const auto& p) { return p.get() == item; });
}

void TCompositeParams::Clear() {
  Items.clear();
  Master.reset();
}

TVolumeParams* TCompositeParams::NewMasterEnvelope() {
  if (!Master) Master = std::make_unique<TVolumeParamsList>(false);
  return Master->NewEnvelope();
}

// Writes the form that Parse reads: the marker, then an escaped document with Main, consecutively
// numbered items and an optional MainVolume. Saving also drops the automatic envelopes of the live
// items. A failed save gives an empty string.
std::u16string TCompositeParams::ToText() {
  auto document = MakeRef<TIniFile>();
  document->WriteInteger(u"Main", u"Duration", Duration);
  // Reading stops at the first empty name: an item without a file would hide every later one.
  int32_t written = 0;
  for (const auto& item : Items)
    if (!item->FileName.empty()) item->Save(document.Get(), Num(written++));
  if (Master && Master->Count() > 0) Master->Save(document.Get(), u"MainVolume");
  TByteString bytes;
  if (!document->SaveToEscapedBytes(bytes)) return std::u16string();
  return std::u16string(kCompositeMarker) + bytes.ToWide();
}

// Accepts several marked pieces in a row and joins them one after another: with durations 3000 and
// 2000, the second piece's items start 3000 ms later and the total is 5000. Old contents are
// cleared first, even when the text is then rejected. Success needs a positive duration and at
// least one item.
bool TCompositeParams::Parse(const std::u16string& text) {
  Clear();
  Duration = 0;
  if (!IsCompositeText(text)) return false;
  const std::u16string marker(kCompositeMarker);
  std::vector<std::u16string> pieces;
  for (size_t at = kMarkerLength;;) {
    const size_t next = text.find(marker, at);
    pieces.push_back(text.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at));
    if (next == std::u16string::npos) break;
    at = next + kMarkerLength;
  }
  auto document = MakeRef<TIniFile>();
  if (pieces.size() == 1) {
    if (!LoadEscaped(document.Get(), pieces[0])) return false;
  } else {
    int32_t items = 0;
    int64_t shift = 0;
    for (const std::u16string& piece : pieces) {
      auto part = MakeRef<TIniFile>();
      // An unreadable piece is left out and adds neither items nor time.
      if (!LoadEscaped(part.Get(), piece)) continue;
      int32_t count = 0;
      for (int32_t s = 0; s < part->Sections()->Count(); ++s) {
        TIniSection* section = part->Sections()->GetSection(s);
        MergeSection(document.Get(), section, items, static_cast<int32_t>(shift));
        // The offset for the next piece follows the highest number, not the number of sections:
        // sections 0 and 2 give 3, so merged items cannot collide.
        if (IsNumber(section->GetName()))
          count = std::max<int32_t>(count, static_cast<int32_t>(std::stoll(WideToUTF8(section->GetName()))) + 1);
      }
      items += count;
      shift += part->ReadInteger(u"Main", u"Duration", 0);
    }
    document->WriteInteger(u"Main", u"Duration", static_cast<int32_t>(shift));
  }
  Duration = document->ReadInteger(u"Main", u"Duration", 0);
  // Items are numbered from 0 without gaps; the first missing or empty one ends the list.
  for (int32_t i = 0;; ++i) {
    auto item = NewItem();
    const std::u16string section = Num(i);
    if (document->ReadString(section, u"FileName", u"").empty()) break;
    if (!item->Load(document.Get(), section)) break;
    Items.push_back(std::move(item));
  }
  if (document->FindSection(u"MainVolume") != nullptr) {
    Master = std::make_unique<TVolumeParamsList>(false);
    // A master that fails to load is dropped without failing the whole text.
    if (!Master->Load(document.Get(), u"MainVolume")) Master.reset();
  }
  return Duration > 0 && !Items.empty();
}

void TCompositeParams::FillMediaInfo(TMediaInfo& info) const {
  info.Clear();
  info.Kind = kMediaComposite;
  info.Duration = Duration;
  info.Format() = StdPcmFormat;
}

// Makes Add and Parse create the playable item type, which the converter's static cast in Open
// relies on.
std::unique_ptr<TCompositeItem> TCompositeParams2::NewItem() { return std::make_unique<TCompositeItem2>(); }

TCompositeItem2::~TCompositeItem2() { Close(); }

void TCompositeItem2::Close() {
  // The converter goes before the stream it reads from. Cleared pointers make a second call
  // harmless, so both a failed Open and the destructor can call it.
  FreeAndNil(Converter);
  if (Stream != nullptr) {
    StreamWrapper()->CloseStream(Player, Stream, Player != nullptr ? Player->GetStreamCloser() : TStreamCloser());
    Stream = nullptr;
  }
  Opened = false;
}

bool TCompositeItem2::Open(TMusicPlayer* player, TObject* owner) {
  // A Reset opens items again that are still open; they keep their stream and converter.
  if (Opened) return true;
  Player = player;
  const TStreamOpener opener = player != nullptr ? player->GetStreamOpener() : TStreamOpener();
  TStreamWrapperClass* registry = StreamWrapper();
  const std::u16string name = StripStreamSuffix(FileName);
  try {
    if (Info.Kind == kMediaMpeg && Info.RiffFlag != 0 && Info.DataOffset != 0) {
      Stream = registry->OpenShiftedStream(owner, name, opener, Info.DataOffset);
      // The stream was opened with this offset already applied, so it must not be counted a second
      // time.
      Info.DataOffset = 0;
    } else {
      Stream = registry->OpenStream(owner, name, opener);
    }
  } catch (const std::exception&) {
    Stream = nullptr;
  }
  if (Stream == nullptr) return false;
  Opened = true;
  bool ok = false;
  try {
    // A composite as an item of a composite is refused, so the mixer never nests.
    if (ExtractMediaInfo(Stream, FileName, Info) && Info.Kind != kMediaNone && Info.Kind != kMediaComposite) {
      // The extraction has read from the stream, so it is rewound before a converter is made for
      // it.
      registry->Seek(Stream, 0, 0);
      Converter = ConverterFactory != nullptr ? ConverterFactory(Stream, FileName, Info) : nullptr;
      if (Converter != nullptr) {
        Converter->Stream = Stream;
        ok = Converter->Open(Info);
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Whatever step failed, the stream and a half-opened converter are released and the item can be
  // tried again.
  if (!ok) Close();
  return ok;
}

// --- the converter ------------------------------------------------------------------------------

TCompositeConverter::TCompositeConverter(const std::u16string& text, TMusicPlayer* player)
    : mText(text), mParams(New<TCompositeParams2>()), mPlayer(player), mBlock(New<TLocalBuffer>()) {
  // Two 32-bit sums per frame, so overlapping items can exceed the 16-bit range until ApplyMaster
  // clamps them.
  mAccumulator.resize(size_t(kBlockFrames) * 2);
  mBlock->Format = StdPcmFormat;
  mBlock->Reserve(kBlockBytes);
}

void TCompositeConverter::Dispose() {
  // The lists only borrow items that mParams owns, so they are emptied before it is freed.
  mPending.clear();
  mPrepared.clear();
  mMixing.clear();
  mFinished.clear();
  FreeAndNil(mParams);
  FreeAndNil(mBlock);
  mMaster.reset();
  TWavConverter::Dispose();
}

// Reset and LookAhead stop at the first item that starts too late, which is right only while the
// list is ordered by start.
void TCompositeConverter::SortPending() {
  std::stable_sort(mPending.begin(), mPending.end(),
                   [](const TCompositeItem2* a, const TCompositeItem2* b) { return a->TimeLine < b->TimeLine; });
}

bool TCompositeConverter::Open(const TMediaInfo& info) {
  TMediaInfo own = info;
  own.Format() = StdPcmFormat;
  SetOutputFormat(StdPcmFormat);
  mParams->Parse(mText);
  const int32_t duration = mParams->Duration;
  mPending.clear();
  for (auto& p : mParams->Items) {
    auto* item = static_cast<TCompositeItem2*>(p.get());
    // The envelopes end with the composite if the item would outlast it: 5000 ms starting at 8000
    // in a composite of 10000 are prepared for 2000.
    item->Volumes.Prepare(std::min(item->Duration, duration - item->TimeLine));
    mPending.push_back(item);
  }
  if (mParams->Master) {
    mParams->Master->Prepare(duration);
    // The converter takes the master over from the parameters, whose pointer is null afterwards.
    mMaster = std::move(mParams->Master);
  }
  SortPending();
  const bool opened = TWavConverter::Open(own);
  SetOutputFormat(StdPcmFormat);
  return opened;
}

// Opens the item, sets its output to the mixing format and moves its source to resetMs, a time
// within the source file and not on the timeline.
bool TCompositeConverter::OpenItem(TCompositeItem2* item, int32_t resetMs) {
  if (!item->Open(mPlayer, this)) return false;
  item->Converter->SetOutputFormat(StdPcmFormat);
  item->Converter->Reset(resetMs);
  return true;
}

// Returns all items to pending and sorts them anew for time ms: past ones are finished, those
// starting within the look-ahead are prepared, running ones go straight to mixing, and later ones
// stay pending. Seeking backwards therefore works like seeking forwards.
void TCompositeConverter::Reset(int32_t ms) {
  TWavConverter::Reset(ms);
  mCurrentMs = ms;
  mResetDone = true;
  for (auto* list : {&mPrepared, &mMixing, &mFinished}) {
    for (TCompositeItem2* item : *list) {
      // -1 means that the item fills a block from its first frame; MixBlock sets an offset only
      // for the block in which it starts.
      item->PendingStart = -1;
      mPending.push_back(item);
    }
    list->clear();
  }
  SortPending();
  mPosition = CompositeBytes(ms);
  // Items that could not be opened are kept in their order and stay pending, where LookAhead
  // retries or drops them.
  std::vector<TCompositeItem2*> still;
  size_t i = 0;
  for (; i < mPending.size(); ++i) {
    TCompositeItem2* item = mPending[i];
    // Without a duration of its own the item is taken to last as long as its source, plus a margin
    // of 10 seconds.
    const int64_t end = item->Duration != 0 ? int64_t{item->TimeLine} + item->Duration
                                            : int64_t{item->TimeLine} + item->Info.Duration + 10000;
    if (ms >= end) {
      mFinished.push_back(item);
    } else if (item->TimeLine - kLookAheadMs <= ms && ms <= item->TimeLine) {
      if (OpenItem(item, item->BeginTime))
        mPrepared.push_back(item);
      else
        still.push_back(item);
    } else if (item->TimeLine < ms) {
      // The source is entered at the part already elapsed: TimeLine 2000, BeginTime 500 and ms
      // 3000 give 1500.
      if (OpenItem(item, item->BeginTime + ms - item->TimeLine))
        mMixing.push_back(item);
      else
        still.push_back(item);
    } else {
      break;  // later items start later still
    }
  }
  still.insert(still.end(), mPending.begin() + static_cast<std::ptrdiff_t>(i), mPending.end());
  mPending = std::move(still);
}

void TCompositeConverter::MixItem(TCompositeItem2* item, bool& finished) {
  int32_t frames = kBlockFrames;
  int32_t first = 0;
  // An item starting inside this block leaves the frames before it untouched: a PendingStart of
  // 400 bytes skips 100 frames. StartPosition is set to the block's position, so that its
  // envelopes begin at 0 with its first sample; later blocks count from TimeLine.
  if (item->PendingStart >= 0) {
    frames = (kBlockBytes - item->PendingStart) / 4;
    first = kBlockFrames - frames;
    item->StartPosition = mPosition;
    item->PendingStart = -1;
  } else {
    item->StartPosition = CompositeBytes(item->TimeLine);
  }
  TWavConverter* converter = item->Converter;
  const bool more = converter->Fill(4 * frames);
  const auto* samples = reinterpret_cast<const int16_t*>(converter->Output()->Data());
  TVolumeParamsList& volumes = item->Volumes;
  const int64_t base = mPosition - item->StartPosition;
  // Positioning afresh for each block keeps rounding errors of the summed slopes from building up
  // over a long item.
  volumes.SetPosition(base);
  bool ended = false;
  for (int32_t m = 0; m < frames; ++m) {
    const int64_t at = base + 4 * int64_t{m};
    volumes.Advance(at);
    // Once all envelopes have ended, the rest of the block gets nothing from this item.
    if (volumes.Ended()) {
      ended = true;
      break;
    }
    bool unity = false;
    double g = volumes.Gain(unity);
    if (g > 10.0) {
      // Drift of the summed slopes: evaluate the frame afresh.
      volumes.SetPosition(at);
      volumes.Advance(at);
      g = volumes.Gain(unity);
    }
    int32_t* acc = &mAccumulator[size_t(first + m) * 2];
    for (int ch = 0; ch < 2; ++ch) {
      const int32_t x = samples[size_t(m) * 2 + size_t(ch)];
      // A gain near 1 adds the sample unchanged, while one of 1e-5 or less, including a slightly
      // negative one from summed slopes, adds nothing.
      if (unity || (g >= 0.99 && g < 1.01))
        acc[ch] += x;
      else if (g > 1e-5)
        acc[ch] += RoundHalfEven(g * x);
    }
  }
  // The whole share is consumed even if the envelopes ended early, so the converter's output stays
  // in step with the timeline.
  converter->Output()->Consume(4 * frames);
  finished = !more || ended;
}

void TCompositeConverter::ApplyMaster() {
  int16_t* out = reinterpret_cast<int16_t*>(mBlock->Data());
  if (mMaster) mMaster->SetPosition(mPosition);
  for (int32_t e = 0; e < kBlockFrames; ++e) {
    bool unity = true;
    double g = 1.0;
    if (mMaster) {
      mMaster->Advance(mPosition + 4 * int64_t{e});
      g = mMaster->Gain(unity);
    }
    for (int ch = 0; ch < 2; ++ch) {
      int64_t value = mAccumulator[size_t(e) * 2 + size_t(ch)];
      if (!unity) {
        // Envelopes of 0.8 and 1.25 are not unity singly, but their product of 1 falls between
        // these ranges and leaves the value as it is.
        if (g >= 1.01 || (g > 0.001 && g < 0.99))
          value = static_cast<int64_t>(std::nearbyint(g * double(value)));
        else if (g <= 0.001)
          value = 0;
      }
      // Clamping comes after the master gain: two samples of 30000 sum to 60000 and are cut to
      // 32767, but a master gain of 0.5 brings them to 30000 uncut.
      out[size_t(e) * 2 + size_t(ch)] = static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
    }
  }
}

// Opens the next items in order of start up to 5 seconds ahead, so that opening a file is done
// before the block that needs it.
void TCompositeConverter::LookAhead() {
  const int64_t window = mPosition + CompositeBytes(kLookAheadMs);
  while (!mPending.empty()) {
    TCompositeItem2* item = mPending.front();
    const int64_t start = CompositeBytes(item->TimeLine);
    if (start < mPosition) {
      // Its start passed while it could not be opened: it would hold back every later item.
      mFinished.push_back(item);
      mPending.erase(mPending.begin());
      continue;
    }
    if (start > window) break;
    if (!OpenItem(item, item->BeginTime)) break;  // tried again at the next block
    mPrepared.push_back(item);
    mPending.erase(mPending.begin());
  }
}

// Mixes one block: items starting in it move from prepared to mixing, all mixing items are summed,
// the master is applied, and only then does the position advance and LookAhead run for the
// following block.
bool TCompositeConverter::MixBlock() {
  if (!mResetDone) Reset(0);
  std::fill(mAccumulator.begin(), mAccumulator.end(), 0);
  for (auto it = mPrepared.begin(); it != mPrepared.end();) {
    TCompositeItem2* item = *it;
    const int64_t start = CompositeBytes(item->TimeLine);
    // The upper bound is exclusive, so a start exactly on the next block's position is left to
    // that block.
    if (start >= mPosition && start < mPosition + kBlockBytes) {
      item->PendingStart = static_cast<int32_t>(start - mPosition);
      mMixing.push_back(item);
      it = mPrepared.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = mMixing.begin(); it != mMixing.end();) {
    bool finished = false;
    MixItem(*it, finished);
    if (finished) {
      mFinished.push_back(*it);
      it = mMixing.erase(it);
    } else {
      ++it;
    }
  }
  mBlock->Clear();
  mBlock->Reserve(kBlockBytes);
  ApplyMaster();
  mBlock->AddFill(kBlockBytes);
  const int64_t blockStart = mPosition;
  mPosition += kBlockBytes;
  LookAhead();
  // Judged by where the block began, so the last block is delivered whole even if it runs past the
  // duration.
  return blockStart < CompositeBytes(mParams->Duration);
}

bool TCompositeConverter::ConvertBlock(TLocalBuffer*) {
  // The buffer passed in is not used; the mixed block takes its place as input of the base
  // conversion.
  if (!MixBlock()) return false;
  return TWavConverter::ConvertBlock(mBlock);
}

// --- hooks --------------------------------------------------------------------------------------

bool IsCompositeText(const std::u16string& text) {
  return text.size() >= kMarkerLength && text.compare(0, kMarkerLength, kCompositeMarker) == 0;
}

bool CompositeMediaInfo(const std::string& name, TMediaInfo& info) {
  const std::u16string text = UTF8ToWide(name);
  if (!IsCompositeText(text)) return false;
  auto params = MakeRef<TCompositeParams>();
  // info is written only after a successful parse and stays untouched when false is returned.
  if (!params->Parse(text)) return false;
  params->FillMediaInfo(info);
  return true;
}

TWavConverter* CreateCompositeConverter(TMusicPlayer* player, const std::u16string& name, const TMediaInfo&) {
  // The media information is not needed here, since the converter parses the text itself in Open.
  return New<TCompositeConverter>(name, player);
}

// Connects composite texts to the playback code by replacing whatever the three hooks held, so it
// has to run before such a text is opened.
void InstallCompositeAudio() {
  SourceOpenVetoHook = &IsCompositeText;
  MusicInfoHook = &CompositeMediaInfo;
  VirtualConverterFactory = &CreateCompositeConverter;
}

}  // namespace slm
