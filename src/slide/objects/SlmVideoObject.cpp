/*
 * Plays a video as a slide object: it binds to an extractor, maps slide time to video time and
 * draws the decoded frame with border, shadow, chroma key and colour lookup. The extractor comes
 * from the host by a key of slide index and clip GUID or object name. If the GUID has a node in
 * the Tracks section, a TVideoClip2 holds the timing and writes changes back there; otherwise the
 * object's own fields count. DrawContent acquires a frame and keeps it until FrameDone releases
 * it, and changing the file or the extractor also releases it first.
 */
#include "slide/objects/SlmVideoObject.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmImage.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

namespace {

// Load stores the index of the matching word as the Deinterlace value, so the order must agree
// with the kDeinterlace constants.
const std::vector<std::u16string> kDeinterlaceWords = {u"Auto", u"Wave", u"BobEven", u"BobOdd"};

// Null until SetVideoLookupMaker is called; GetContentBitmap returns null until then.
TVideoLookupMaker gLookupMaker = nullptr;
// What was installed before this unit; both hooks pass on whatever is not theirs, so the chain
// stays whole.
TSlmObjectCreator gPreviousVideoCreator = nullptr;
TMainImageLookup gPreviousVideoLookup = nullptr;

TSlmObject* VideoObject(uint8_t kind, TSlmObject* parent, TSlmObjectProps* state) {
  if (kind == kKindVideo) return CreateSlmObject<TSlmVideo>(parent, state);
  return gPreviousVideoCreator ? gPreviousVideoCreator(kind, parent, state) : nullptr;
}

// A video marked as the slide's main picture answers with its file and the source's size.
TSlmObject* VideoMainImage(TSlmObject* object, std::u16string& fileName, TPoint& size) {
  // A video without an image index is not a main picture and goes on to the earlier lookup, like
  // any other object.
  auto* video = dynamic_cast<TSlmVideo*>(object);
  if (video != nullptr && video->ImageIndex != kNoImageIndex) {
    fileName = video->Extractor ? video->Extractor->ClipFile : std::u16string();
    const TVideoParams* p = video->SourceParams();
    size = p ? TPoint{p->Width, p->Height} : TPoint{0, 0};
    return object;
  }
  return gPreviousVideoLookup ? gPreviousVideoLookup(object, fileName, size) : nullptr;
}

// A duration outside 0 .. the file's (or not a number) is the whole file.
double LimitedDuration(double ms, double fileMs) { return std::isnan(ms) || ms < 0 || ms > fileMs ? fileMs : ms; }
// A start outside 0 .. the file's duration is its beginning.
double LimitedStart(double ms, double fileMs) { return std::isnan(ms) || ms < 0 || ms > fileMs ? 0 : ms; }

// 0 without an extractor, so the limits then turn any duration or start into 0.
double FileDuration(const TExtractorWrapper* extractor) { return extractor ? extractor->GetDuration() : 0; }

void WriteNumberKey(TIniObject* node, const char16_t* key, double value) { WriteFloat(node->FindOrAddKey(key), value); }
void WriteIntegerKey(TIniObject* node, const char16_t* key, int32_t value) {
  WriteInteger(node->FindOrAddKey(key), value);
}

void ReadChromaKey(TSlmObjectProps* state, TChromaKey& key) {
  // Any number but 0 counts as on, and is stored as 1.
  key.Enabled = ReadInteger(state->FindObjectKey(u"ChromaEnable"), 0) != 0 ? 1 : 0;
  TCommaList values;
  ReadList(state->FindObjectKey(u"Chromakey"), ',', values);
  // Anything but three numbers is black.
  if (values.Count() == 3) {
    key.Y = static_cast<float>(values.GetFloat(0, 0));
    key.Cb = static_cast<float>(values.GetFloat(1, 0));
    key.Cr = static_cast<float>(values.GetFloat(2, 0));
  } else {
    key.Y = key.Cb = key.Cr = 0;
  }
  key.Delta = static_cast<float>(ReadFloat(state->FindObjectKey(u"ChromaDelta"), 0));
}

// Adds the object before its children, in depth-first order. The object must not be null.
void CollectVideos(TSlmObject* object, std::vector<TSlmVideo*>& videos) {
  if (auto* video = dynamic_cast<TSlmVideo*>(object)) videos.push_back(video);
  for (int32_t i = 0; i < object->GetChildCount(); ++i) CollectVideos(object->GetChild(i), videos);
}

}  // namespace

// Returns the first clip node whose GUID matches, or null; a null list is allowed because the host
// may have no such section.
TIniObject* FindVideoClipByGuid(TIniList* clips, const std::u16string& guid) {
  if (clips == nullptr) return nullptr;
  for (TIniObject* clip = clips->FirstObject(); clip != nullptr; clip = clips->NextObject(clip))
    if (GetRawValue(clip).CompareWideText(u"VideoClip") == 0 && SameTextW(GetValue(FindKey(clip, u"ClipGUID")), guid))
      return clip;
  return nullptr;
}

// Picks the field to show at time t within a frame's window: 0 for the whole frame, else 1 or 2.
// Bob shows one field in each half. With a window of 0 to 40, interlaced and top field first, Auto
// gives 2 at t = 10 and 1 at t = 30; with the lower field first the two swap. The exact middle
// belongs to the second half.
uint8_t VideoFieldAt(uint8_t mode, bool interlaced, bool topFieldFirst, double t, double start, double end) {
  const bool firstHalf = t < (start + end) / 2;
  switch (mode) {
    case kDeinterlaceAuto:
      if (!interlaced) return 0;
      return firstHalf == topFieldFirst ? 2 : 1;
    case kDeinterlaceWave: return 0;
    case kDeinterlaceBobEven: return firstHalf ? 1 : 2;
    case kDeinterlaceBobOdd: return firstHalf ? 2 : 1;
    default: SLM_ASSERT(false, "Assertion failure"); return 0;
  }
}

void InitSlmVideoObjectUnit() {
  static std::once_flag once;
  // A second installation would get VideoObject back as its own predecessor, and an unknown kind
  // would then recurse without end.
  std::call_once(once, [] {
    gPreviousVideoCreator = InstallSlmObjectCreator(VideoObject);
    gPreviousVideoLookup = InstallMainImageLookup(VideoMainImage);
  });
}

// --- the track-list clip ------------------------------------------------------------------------------

TVideoClip2::TVideoClip2(TExtractorWrapper* extractor) : Extractor(extractor) {
  SLM_ASSERT(extractor != nullptr, "Assertion failure");
  // Listed so that other videos on the same extractor find this clip in BindExtractor instead of
  // making another.
  Extractor->Clips.push_back(this);
  Load();
}

void TVideoClip2::Dispose() {
  if (Extractor != nullptr) {
    // Taken off the list so that the extractor keeps no pointer to a disposed clip.
    auto& clips = Extractor->Clips;
    clips.erase(std::remove(clips.begin(), clips.end(), this), clips.end());
    Extractor = nullptr;
  }
  TRefObject::Dispose();
}

std::u16string TVideoClip2::Guid() const { return Extractor ? Extractor->FileName : std::u16string(); }

// Null when the extractor or its host is gone; Load and Save then find no node and do nothing.
TIniList* TVideoClip2::Section(const std::u16string& name) {
  return Extractor && Extractor->Host ? Extractor->Host->GetSection(name) : nullptr;
}

TIniObject* TVideoClip2::TrackNode() { return FindVideoClipByGuid(Section(u"Tracks"), Guid()); }

void TVideoClip2::Load() {
  TIniObject* node = TrackNode();
  // Without a node the fields keep the values they have.
  if (node == nullptr) return;
  // The flag first: it decides how the file is opened.
  Extractor->IsPlainFile = ReadInteger(FindKey(node, u"LoadFromDisk"), 0) != 0;
  Extractor->SetClip(GetValue(FindKey(node, u"FileName")));
  Duration = ReadFloat(FindKey(node, u"Duration"), 0);
  StartVideoTime = ReadFloat(FindKey(node, u"StartVideoTime"), 0);
  StartShowTime = ReadFloat(FindKey(node, u"StartSLMTime"), 0);
  Speed = ReadFloat(FindKey(node, u"FPSMultiplier"), 1);
  Caption = GetValue(FindKey(node, u"ClipCaption"));
  MasterId = GetValue(FindKey(node, u"MasterID"));
  StartSlideIndex = ReadInteger(FindKey(node, u"StartSlideIdx"), 0);
  Mute = ReadInteger(FindKey(node, u"Mute"), 0) != 0 ? 1 : 0;
  TIniList* times = Section(u"Times");
  // A clip that starts on slide 0 has no sync position. For another start slide, say 3, the number
  // comes from the opt_synchpos key numbered 3.
  SyncPosition = StartSlideIndex == 0 || times == nullptr
                     ? 0
                     : ReadFloat(times->FindNumberedKey(u"opt_synchpos", StartSlideIndex), 0);
}

// Writes back what the setters can change, and more; the start slide, master id and sync position
// are read by Load but not written here.
void TVideoClip2::Save() {
  TIniObject* node = TrackNode();
  if (node == nullptr) return;
  node->WriteString(u"FileName", Extractor->ClipFile);
  WriteNumberKey(node, u"Duration", Duration);
  WriteNumberKey(node, u"StartVideoTime", StartVideoTime);
  WriteNumberKey(node, u"StartSLMTime", StartShowTime);
  WriteNumberKey(node, u"FPSMultiplier", Speed);
  WriteIntegerKey(node, u"LoadFromDisk", Extractor->IsPlainFile ? 1 : 0);
  node->WriteString(u"ClipCaption", Caption);
  WriteIntegerKey(node, u"Mute", Mute);
  // The GUID alone: the extractor's key also carries the slide number, which would lose the node.
  node->WriteString(u"ClipGUID", Guid());
}

void TVideoClip2::SetFileName(const std::u16string& name) {
  // The same name returns early, so the file is not opened again and nothing is written.
  if (Extractor == nullptr || name == Extractor->ClipFile) return;
  Extractor->SetClip(name);
  const double file = FileDuration(Extractor);
  // The new file may be shorter. If it lasts 5000 ms, a start of 8000 becomes 0 and a duration of
  // 8000 becomes 5000.
  StartVideoTime = LimitedStart(StartVideoTime, file);
  Duration = LimitedDuration(Duration, file);
  Save();
}

void TVideoClip2::SetLoadFromDisk(bool on) {
  if (Extractor == nullptr || Extractor->IsPlainFile == on) return;
  // Changes the flag alone, without setting the clip again; a caller that wants it to count for a
  // file must set it before the file name.
  Extractor->IsPlainFile = on;
  Save();
}

void TVideoClip2::SetDuration(double ms) {
  // Limited before the comparison, so an out-of-range value that ends up as the present duration
  // causes no write.
  const double value = LimitedDuration(ms, FileDuration(Extractor));
  if (value == Duration) return;
  Duration = value;
  Save();
}

void TVideoClip2::SetStartVideoTime(double ms) {
  const double value = LimitedStart(ms, FileDuration(Extractor));
  if (value == StartVideoTime) return;
  StartVideoTime = value;
  Save();
}

// --- the video object ----------------------------------------------------------------------------------

void TSlmVideo::Dispose() {
  // Must come first, as giving the frame back needs the extractor that is freed below.
  ReleaseHeldFrame();
  Clip = nullptr;
  if (Extractor != nullptr) {
    Extractor->Free();
    Extractor = nullptr;
  }
  FreeAndNil(ErrorPicture);
  FreeAndNil(ShadowObject);
  FreeAndNil(LutBitmap);
  FreeAndNil(PlainGrade);
  TSlmObject::Dispose();
}

void TSlmVideo::InitDefaults() {
  // Stands until a file is set; FileChanged then puts the file's duration here.
  Duration = 10000;
  StartShowTime = 0;
  StartVideoTime = 0;
  Speed = 1;
  AntialiasedBorder = true;
  Border = TBorderParams();
  PixelAspect = 1;
  BorderSize = TFloatPoint{0, 0};
  Deinterlace = kDeinterlaceAuto;
  FrameRateCap = 60;
  ChromaKey.Delta = 0;
  ImageIndex = kNoImageIndex;
  TSlmObject::InitDefaults();
}

// Null without an extractor or an open source, which the other methods use as their test for a
// playable video. The pointer leads into the source, so do not keep it across a change of file or
// extractor.
const TVideoParams* TSlmVideo::SourceParams() const {
  return Extractor && Extractor->Source ? &Extractor->Source->Params() : nullptr;
}

void TSlmVideo::ReleaseHeldFrame() {
  if (!FrameHeld) return;
  // Cleared before the release, so that a second call does nothing.
  FrameHeld = false;
  Current = TExtractorEntry{};
  // A wrapper whose host went away has already taken its frame back.
  if (Extractor != nullptr && Extractor->UseCount > 0) Extractor->ReleaseFrame();
}

void TSlmVideo::BindExtractor(const std::u16string& key) {
  // The frame belongs to the old extractor and has to go back before that one is freed.
  ReleaseHeldFrame();
  Clip = nullptr;
  if (Extractor != nullptr) {
    Extractor->Free();
    Extractor = nullptr;
  }
  TSlmSlideHost* host = GetHost();
  // Without a host the object is left with neither extractor nor clip, and the callers check for
  // that.
  if (host == nullptr) return;
  Extractor = host->AcquireExtractor(key);
  if (ClipGuid.empty()) return;
  // Videos that share a key share one clip. It is read again here, so that this video starts from
  // what the node says now.
  for (TRefObject* item : Extractor->Clips)
    if (auto* clip = dynamic_cast<TVideoClip2*>(item)) {
      Clip = clip;
      Clip->Load();
      return;
    }
  Clip = New<TVideoClip2>(Extractor);
}

// Reads the object's keys in an order that matters: the GUID decides the key, the key the
// extractor, and the extractor's file the limits for duration and start as well as the frame
// geometry. The inherited Load comes last.
void TSlmVideo::Load(TSlmObjectProps* state, bool existed) {
  TSlmSlideHost* host = GetHost();
  ClipGuid = GetValue(state->FindObjectKey(u"ClipGUID"));
  // A GUID without a node in Tracks is dropped, and the video is then treated as one with its own
  // file and timing.
  if (!ClipGuid.empty() && FindVideoClipByGuid(host ? host->GetSection(u"Tracks") : nullptr, ClipGuid) == nullptr)
    ClipGuid.clear();
  Mute = ReadInteger(state->FindObjectKey(u"Mute"), 0) != 0 ? 1 : 0;
  StartShowTime = ReadFloat(state->FindObjectKey(u"StartSLMTime"), 0);
  Speed = ReadFloat(state->FindObjectKey(u"FPSMultiplier"), 1);
  auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
  // On slide 3 this gives "3:" followed by the GUID, or by the object's name when there is no
  // GUID. Equal keys mean a shared extractor.
  const std::u16string key =
      IntToStrW(slide ? slide->SlideIndex : 0) + u":" + (ClipGuid.empty() ? state->Name.ToWide() : ClipGuid);
  // An existing video with an unchanged key keeps its extractor, so reloading the slide need not
  // open the file again.
  if (!existed || Extractor == nullptr || Extractor->Key != key) BindExtractor(key);
  if (Clip != nullptr) {
    // Comes before the reads below, because FileChanged overwrites Duration. With a clip those two
    // fields are only copies; the getters answer from the clip.
    FileChanged(Extractor->ClipFile);
    Duration = ReadFloat(state->FindObjectKey(u"Duration"), 0);
    StartVideoTime = ReadFloat(state->FindObjectKey(u"StartVideoTime"), 0);
  } else {
    // The order is needed: the flag decides how the file is opened, and the file's length then
    // limits the duration and the start.
    SetLoadFromDisk(ReadInteger(state->FindObjectKey(u"LoadFromDisk"), 0) != 0);
    SetVideoFileName(GetValue(state->FindObjectKey(u"FileName")));
    SetVideoDuration(ReadFloat(state->FindObjectKey(u"Duration"), 0));
    SetVideoStart(ReadFloat(state->FindObjectKey(u"StartVideoTime"), 0));
  }
  SetAntialiasedBorder(ReadInteger(state->FindObjectKey(u"AntialiasedBorder"), 1) != 0);
  TBorderParams border;
  ReadBorderKeys(state, border);
  // Colour-managed displays see the border in their profile, its alpha kept.
  BorderDisplayColor = border.BorderColor;
  // Border itself keeps the stored colour; only BorderDisplayColor, used by DrawBorder, is
  // converted.
  if (border.BorderEnabled) {
    const TRgbColor display = ToDisplayColor(Color32ToRGB24(border.BorderColor));
    BorderDisplayColor = RGB24ToColor32(static_cast<uint8_t>(border.BorderColor >> 24), display);
  }
  SetVideoBorderParams(border);
  EffectiveBorder = border;
  Deinterlace = static_cast<uint8_t>(ValueIndex(state->FindObjectKey(u"DeinterlaceType"), kDeinterlaceWords, true,
                                                kDeinterlaceAuto));
  WaitForConvert = ReadInteger(state->FindObjectKey(u"WaitForConvert"), 0) != 0;
  TChromaKey chroma;
  ReadChromaKey(state, chroma);
  SetChromaKey(chroma);
  ImageIndex = ReadInteger(state->FindObjectKey(u"ImageIndex"), kNoImageIndex);
  // Needs the source's size, so it can run only after the file has been set.
  if (const TVideoParams* p = SourceParams()) state->UpdateOffsetFactors(p->Width, p->Height);
  TSlmObject::Load(state, existed);
}

// --- setters ---------------------------------------------------------------------------------------------

void TSlmVideo::SetVideoFileName(const std::u16string& name) {
  // A video that was never loaded has no extractor yet; it is bound here by slide index and node
  // name, as Load does without a GUID.
  if (Extractor == nullptr) {
    auto* slide = dynamic_cast<TSlmSlide*>(GetSlide());
    BindExtractor(IntToStrW(slide ? slide->SlideIndex : 0) + u":" + NodeName.ToWide());
    if (Extractor == nullptr) return;
  }
  // The held frame comes from the source that the new name replaces.
  ReleaseHeldFrame();
  if (Clip != nullptr)
    Clip->SetFileName(name);
  else
    Extractor->SetClip(name);
  FileChanged(name);
}

// Refreshes what depends on the file. Only this object's duration and error picture are renewed,
// but the geometry is recomputed for other videos that show the same thing.
void TSlmVideo::FileChanged(const std::u16string& name) {
  std::vector<TSlmVideo*> videos;
  if (ImageIndex == kNoImageIndex || Parent == nullptr) {
    videos.push_back(this);
  } else {
    CollectVideos(GetSlide(), videos);
    videos.erase(std::remove_if(videos.begin(), videos.end(),
                                [this](TSlmVideo* v) {
                                  // Keeps this video, those with the same image index and those on
                                  // the same extractor key.
                                  return v != this && v->ImageIndex != ImageIndex &&
                                         !(v->Extractor && Extractor && v->Extractor->Key == Extractor->Key);
                                }),
                 videos.end());
  }
  for (TSlmVideo* v : videos) v->UpdateFrameGeometry();
  Duration = FileDuration(Extractor);
  FreeAndNil(ErrorPicture);
  // Must follow the geometry update: without a source that update leaves Size alone, and the
  // object then takes the size of the error picture.
  if (Extractor != nullptr && Extractor->LoadError != 0) {
    ErrorPicture = MakeMissingImage(
        GetMissingText(Extractor->LoadError == 1 ? TMissingText::VideoUnreadable : TMissingText::VideoMissing), name);
    if (ErrorPicture != nullptr)
      Size = TFloatPoint{static_cast<float>(ErrorPicture->Width()), static_cast<float>(ErrorPicture->Height())};
  }
  ContentChanged = 1;
}

// With a clip the value goes to the clip alone, which limits and saves it; the object's own
// Duration is not touched.
void TSlmVideo::SetVideoDuration(double ms) {
  if (Clip != nullptr) {
    Clip->SetDuration(ms);
    return;
  }
  Duration = LimitedDuration(ms, FileDuration(Extractor));
}

void TSlmVideo::SetVideoStart(double ms) {
  if (Clip != nullptr) {
    Clip->SetStartVideoTime(ms);
    return;
  }
  StartVideoTime = LimitedStart(ms, FileDuration(Extractor));
}

void TSlmVideo::SetLoadFromDisk(bool on) {
  if (Clip != nullptr)
    Clip->SetLoadFromDisk(on);
  else if (Extractor != nullptr)
    Extractor->IsPlainFile = on;
}

void TSlmVideo::SetAntialiasedBorder(bool on) {
  // An unchanged value returns early, so that ContentChanged is not raised for nothing.
  if (AntialiasedBorder == on) return;
  AntialiasedBorder = on;
  ContentChanged = 1;
}

void TSlmVideo::SetChromaKey(const TChromaKey& key) {
  ChromaKey = key;
  ContentChanged = 1;
}

void TSlmVideo::SetVideoBorderParams(const TBorderParams& params) {
  // The geometry depends on the border, so it is recomputed, but only when some parameter differs.
  if (SameBorderParams(Border, params)) return;
  Border = params;
  ContentChanged = 1;
  UpdateFrameGeometry();
}

// --- time ------------------------------------------------------------------------------------------------

double TSlmVideo::GetVideoDuration() const { return Clip ? Clip->Duration : Duration; }
// As with the other three getters here, a clip's value goes before the object's own field.
double TSlmVideo::GetStartShowTime() const { return Clip ? Clip->StartShowTime : StartShowTime; }
double TSlmVideo::GetStartVideoTime() const { return Clip ? Clip->StartVideoTime : StartVideoTime; }
double TSlmVideo::GetSpeed() const { return Clip ? Clip->Speed : Speed; }

// Maps slide time to video time: the first frame before the start, then play at the speed, then
// the last position. With start 1000, video start 500, duration 4000 and speed 2, t = 2000 gives 2
// * 1000 + 500 = 2500. Play ends at 1000 + 4000 / 2 = 3000, and from there on the result stays
// 4500.
double TSlmVideo::VideoTimeAt(double t) {
  double s = GetStartShowTime();
  const double v = GetStartVideoTime(), d = GetVideoDuration(), k = GetSpeed();
  // Holds the first frame until both the start time and DeltaTime1 have passed.
  const double w = std::max(s, Props ? Props->DeltaTime1 : 0.0);
  if (t < w) return v;
  // A clip that began on an earlier slide goes on where it was.
  if (Clip != nullptr) s -= GetOriginTime(kOriginSlideBegin) - Clip->SyncPosition;
  if (t <= s + d / k) return k * (t - s) + v;
  return d + v;
}

bool TSlmVideo::SetTime(bool recursive, double ms) {
  // CurrentTime counts from the beginning of the slide and ms does not, so the origin is added
  // before comparing.
  if (Props != nullptr && GetOriginTime(kOriginSlideBegin) + Props->CurrentTime != ms) StateChanged = 1;
  return TSlmObject::SetTime(recursive, ms);
}

void TSlmVideo::PrepareForTime(TDeviceDrawer* drawer, double ms) {
  // A non-null source implies an extractor, so that test must stay first. The time is made
  // relative to the slide, as VideoTimeAt expects.
  if (SourceParams() != nullptr && drawer != nullptr && drawer->IsReady() && Extractor->PrepareTextures(drawer))
    Extractor->Seek(true, VideoTimeAt(ms - GetOriginTime(kOriginSlideBegin)));
  TSlmObject::PrepareForTime(drawer, ms);
}

// --- geometry ------------------------------------------------------------------------------------------

void TSlmVideo::UpdateFrameGeometry() {
  const TVideoParams* p = SourceParams();
  // Without a usable source the old geometry stays, and the division by the width below is never
  // by zero.
  if (p == nullptr || p->Width <= 0 || p->Height <= 0) return;
  // The width of a pixel relative to its height. For 720 by 576, code 1 gives 576 * 1.333333 / 720
  // = 1.0667 and code 2 gives 1.4222; other codes mean square pixels.
  PixelAspect = p->AspectCode == 1   ? p->Height * 1.333333 / p->Width
                : p->AspectCode == 2 ? p->Height * 1.777778 / p->Width
                                     : 1.0;
  float b = 0;
  TFloatRect visible;
  ComputeFramePlacement(Border, TPoint{p->Width, p->Height}, b, visible, PixelAspect);
  ContentRect = visible;
  // Only the width is stretched. A visible part of 720 by 576 with aspect 1.0667 and a border of
  // 10 gives 788 by 596.
  Size = TFloatPoint{static_cast<float>(FloatRectWidth(visible) * PixelAspect + 2 * b),
                     FloatRectHeight(visible) + 2 * b};
  OuterSize = Size;
  BorderSize = TFloatPoint{b, b};
  ContentChanged = 1;
}

void TSlmVideo::GetContentSize(TFloatPoint& size) {
  const TVideoParams* p = SourceParams();
  // Plain source pixels, without the pixel aspect or the border.
  size = p ? TFloatPoint{static_cast<float>(p->Width), static_cast<float>(p->Height)} : TFloatPoint{0, 0};
}

// Returns the maker used until now, so that a caller can put it back.
TVideoLookupMaker SetVideoLookupMaker(TVideoLookupMaker maker) { return std::exchange(gLookupMaker, maker); }

// Returns the colour lookup for the source and display, made again only when either changes. The
// bitmap stays owned by this object and is freed at the next change, so callers must not keep it.
TBitmap* TSlmVideo::GetContentBitmap() {
  const TVideoParams* source = SourceParams();
  if (source == nullptr || gLookupMaker == nullptr) return nullptr;
  TSlmSlideHost* host = GetHost();
  TColorProfile* profile = host && host->ColorManagement ? host->DisplayProfile : nullptr;
  // YUV frames need the cube of their own matrix and range even on an unmanaged display.
  const bool rgb = source->RGBAFrames != 0;
  // One number to compare by: matrix 1 with full range gives 1 << 8 | 1 = 257. RGB frames share a
  // single value, since their matrix and range do not matter here.
  const int32_t colors = rgb ? 0x10000 : source->ColorMatrix << 8 | (source->FullRange ? 1 : 0);
  // A null bitmap also leads here, so a maker that returned nothing is asked again at the next
  // call.
  if (LutBitmap == nullptr || LutProfile != profile || LutColors != colors) {
    FreeAndNil(LutBitmap);
    LutBitmap = gLookupMaker(rgb, profile, source->ColorMatrix, source->FullRange != 0);
    LutProfile = profile;
    LutColors = colors;
    // Tables filled from the old lookup are filled again.
    for (int32_t i = 0; i < ColorGrades->Count(); ++i)
      if (auto* grade = static_cast<TColorGradeWrapper*>(ColorGrades->GetItem(i))) grade->Dirty = true;
    if (PlainGrade != nullptr) PlainGrade->Dirty = true;
  }
  return LutBitmap;
}

// --- shadow ----------------------------------------------------------------------------------------------

void TSlmVideo::UpdateVideoShadow() {
  // Written as a negated comparison so that a NaN size is refused as well.
  if (!ShadowEnabled || !(Size.X > 0) || !(Size.Y > 0)) return;
  TShadowParams p;
  p.StartAlpha = p.EndAlpha = 255;
  p.GradientKind = 8;
  // The rectangle is the size without the border, and the margins add it again: 788 by 596 with a
  // border of 10 gives 768 by 576 and margins of 10.
  p.Rect = TFloatRect{0, 0, std::max(0.0f, Size.X - 2 * BorderSize.X), std::max(0.0f, Size.Y - 2 * BorderSize.Y)};
  p.MarginX = BorderSize.X;
  p.MarginY = BorderSize.Y;
  // Only the alpha of the border colour matters to the shadow.
  p.FillAlpha = static_cast<int32_t>(Border.BorderColor >> 24);
  p.MipLevel = 0;
  p.Size = static_cast<float>(ShadowSize);
  p.SpreadIndex = ShadowSpreadIndex;
  p.Is3D = Shadow3D ? 1 : 0;
  UpdateRectangleShadow(ShadowObject, p);
}

// --- drawing ---------------------------------------------------------------------------------------------

void TSlmVideo::DrawContent(TDeviceDrawer* drawer) {
  const float opacity = GetOpacity();
  // Returns before a frame is acquired, so an invisible video holds none.
  if (opacity == 0) return;
  UpdateVideoShadow();
  // Drawn first, so that the picture and border lie over it.
  if (ShadowEnabled && ShadowObject != nullptr) DrawRectangleShadow(drawer, ShadowObject, opacity);
  const TVideoParams* source = SourceParams();
  // No video to show: the error picture, if there is one, takes its place.
  if (source == nullptr) {
    if (ErrorPicture != nullptr) {
      TImageDrawParams params;
      params.Opacity = opacity;
      params.Antialiased = AntialiasedBorder ? 1 : 0;
      drawer->DrawImage(ErrorPicture, Frame.Origin, TFloatPoint{-Origin2D.X, -Origin2D.Y}, Frame.Axis1, Frame.Axis2,
                        params);
    }
    return;
  }
  Extractor->PrepareTextures(drawer);
  const double t = VideoTimeAt(Props ? Props->CurrentTime : 0);
  // If the object is drawn again before FrameDone, it uses the frame it already holds and does not
  // acquire a second one.
  if (!FrameHeld) {
    Extractor->Seek(false, t);
    // With no frame ready, nothing more is drawn this time and FrameHeld stays false, so the next
    // draw tries again.
    if (!Extractor->AcquireFrame(Current, t, t)) return;
    FrameHeld = true;
  }
  double start = 0, end = 0;
  // The window of the frame really held, not of the one asked for; its middle decides the field.
  Extractor->GetFrameWindow(Current.Held, start, end);
  TVideoDrawParams params;
  params.Opacity = opacity;
  params.Antialiased = AntialiasedBorder ? 1 : 0;
  params.Deinterlace = VideoFieldAt(Deinterlace, source->Interlaced != 0, source->LowerFieldFirst == 0, t, start, end);
  params.SourceRect = ContentRect;
  params.ChromaKey = ChromaKey.Enabled;
  params.KeyU = ChromaKey.Cb;
  params.KeyV = ChromaKey.Cr;
  params.KeyThreshold = ChromaKey.Delta;
  TColorGradeRecord grade;
  PrepareColorGrades(drawer, grade);
  // Without keyframe grades the frames still go through their colour lookup.
  if (grade.Table1 == nullptr) {
    if (TBitmap* lookup = GetContentBitmap()) {
      // Made on first use and kept; PrepareGrade fills it from the lookup, and GetContentBitmap
      // marks it dirty when the lookup changes.
      if (PlainGrade == nullptr) PlainGrade = New<TColorGradeWrapper>(nullptr);
      PlainGrade->PrepareGrade(drawer, 3, lookup);
      // The same table twice with a mix of 0, since there are no two keyframes to blend.
      grade.Table1 = grade.Table2 = PlainGrade->Texture;
      grade.Mix = 0;
      grade.Mode = grade.Table1 ? 1 : 0;
    }
  }
  params.GradeTable1 = grade.Table1;
  params.GradeTable2 = grade.Table2;
  params.GradeMix = grade.Mix;
  params.RgbGradeMode = grade.Mode;
  // How far Size has moved from the size the geometry was computed for; a zero outer size counts
  // as no scaling.
  const double fx = OuterSize.X != 0 ? Size.X / OuterSize.X : 1;
  const double fy = OuterSize.Y != 0 ? Size.Y / OuterSize.Y : 1;
  const TVec3 axisX = ScaleVec3(Frame.Axis1, static_cast<float>(fx));
  const TVec3 axisY = ScaleVec3(Frame.Axis2, static_cast<float>(fy));
  if (Border.BorderEnabled)
    drawer->DrawBorder(Frame, TFloatPoint{-Origin2D.X, -Origin2D.Y}, BorderSize, Size, BorderDisplayColor, opacity,
                       AntialiasedBorder);
  // The offset is divided by the scale because the axes were multiplied by it. With scale 1, a
  // content left of 0, an origin of -370 and a border of 10, the anchor is 0 - (-370 + 10) = 360,
  // the middle of a picture 720 wide.
  const TFloatPoint anchor{static_cast<float>(ContentRect.Left - (Origin2D.X + BorderSize.X) / fx),
                           static_cast<float>(ContentRect.Top - (Origin2D.Y + BorderSize.Y) / fy)};
  drawer->DrawYUVImage(Current.Image, Frame.Origin, anchor, axisX, axisY, params);
}

void TSlmVideo::FrameDone(TDeviceDrawer* drawer) {
  if (FrameHeld) {
    const TVideoParams* p = SourceParams();
    // A cap of zero or less counts as 60.
    const double cap = FrameRateCap > 0 ? FrameRateCap : 60;
    // The upper bound keeps an absurd rate from a file from inflating the lag allowed below; an
    // unknown rate becomes 0.
    const double rate = p != nullptr && p->FrameRate > 0 ? std::min(p->FrameRate, 1e6) : 0;
    // How many video frames may pass per drawn frame: a rate of 120 with a cap of 60 allows a lag
    // of 2, a rate of 25 allows 1. An unknown rate allows none.
    const int64_t allowed = static_cast<int64_t>(std::ceil(rate / cap));
    // The frame shown lagged the one wanted: draw again when the right one has been decoded.
    if (std::llabs(int64_t(Current.Wanted) - Current.Held) > allowed) StateChanged = 1;
    // Must follow the comparison, because it resets Current.
    ReleaseHeldFrame();
  }
  TSlmObject::FrameDone(drawer);
}

}  // namespace slm
