// TSlmVideo: a video on a slide (kind Video), either a file of its own or a clip of the project's
// track list, with border, crop, aspect, chroma key, deinterlacing and a drop shadow. Its frames
// come from the slide host's shared extractor of the object's key (slide number ":" clip GUID or
// node name). A track-list clip is a TVideoClip2: it keeps the clip's file and times in its track
// node and is shared by every video object bound to the same extractor.
#pragma once
#include <cstdint>
#include <string>

#include "media/video/SlmVideoExtractor.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

class TColorProfile;
class TExtractorWrapper;
class TImage;
class TIniList;
class TIniObject;
class TShadow;
class TSysBitmap;

// The first "VideoClip" object of a track list whose "ClipGUID" equals the GUID (without case), or
// nil (also for a nil list).
TIniObject* FindVideoClipByGuid(TIniList* clips, const std::u16string& guid);

// Makes the lookup a video's colour tables start from (the caller owns it): for YUV frames the cube
// that turns samples of the matrix (ISO/IEC 23001-8 number) and range into RGB, for RGBA frames the
// identity, converted into the profile (nil: not converted). The renderer fills it at start-up;
// without it videos have no lookup.
using TVideoLookupMaker = TSysBitmap* (*)(bool rgb, TColorProfile* profile, uint8_t matrix, bool fullRange);
// Returns the previous maker.
TVideoLookupMaker SetVideoLookupMaker(TVideoLookupMaker maker);

// Deinterlacing ("DeinterlaceType").
constexpr uint8_t kDeinterlaceAuto = 0;
constexpr uint8_t kDeinterlaceWave = 1;
constexpr uint8_t kDeinterlaceBobEven = 2;
constexpr uint8_t kDeinterlaceBobOdd = 3;

// The field the drawer keeps (0 both, 1 even lines, 2 odd lines) for the show time t within a
// frame's window (start, end). Another mode is an assertion.
uint8_t VideoFieldAt(uint8_t mode, bool interlaced, bool topFieldFirst, double t, double start, double end);

struct TChromaKey {
  uint8_t Enabled = 0;  // "ChromaEnable"
  float Y = 0;          // "Chromakey": luma, blue and red difference, fractions
  float Cb = 0;
  float Cr = 0;
  float Delta = 0;  // "ChromaDelta": the tolerance
};

// A clip of the track list, held by its extractor's clip list. Its GUID is the extractor's key
// after the slide number; its node the first "VideoClip" of section "Tracks" with that GUID.
class TVideoClip2 : public TRefObject {
 public:
  // Joins the extractor's clip list and loads.
  explicit TVideoClip2(TExtractorWrapper* extractor);
  // Leaves the clip list.
  void Dispose() override;

  // The node's keys into the clip ("FileName" and "LoadFromDisk" into the extractor) and the sync
  // position; nothing without a node.
  void Load();
  // The clip back into its node; nothing when the section or the node is missing.
  void Save();
  // A new file re-limits the start and the duration to it and saves.
  void SetFileName(const std::u16string& name);
  // Each saves only when the value changes. A duration outside 0 .. the file's duration (or not a
  // number) becomes the file's duration; a start outside that range 0.
  void SetLoadFromDisk(bool on);
  void SetDuration(double ms);
  void SetStartVideoTime(double ms);
  std::u16string Guid() const;
  TIniObject* TrackNode();

  TExtractorWrapper* Extractor = nullptr;  // not held: the extractor holds the clip
  double Duration = 0;
  double StartShowTime = 0;
  double StartVideoTime = 0;
  double Speed = 1;
  uint8_t Mute = 0;
  std::u16string Caption;
  std::u16string MasterId;
  int32_t StartSlideIndex = 0;
  // The show time at which the clip's start slide begins.
  double SyncPosition = 0;

 protected:
  ~TVideoClip2() override = default;

 private:
  // A section of the project through the extractor's host; nil without one.
  TIniList* Section(const std::u16string& name);
};

class TSlmVideo : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  // Gives back a held frame and releases the extractor, the error picture, the shadow and the
  // colour lookup.
  void Dispose() override;

  // A held frame that lagged the wanted one by more than the rate / cap marks the state changed;
  // the frame is given back.
  void FrameDone(TDeviceDrawer* drawer) override;
  void DrawContent(TDeviceDrawer* drawer) override;
  // The frames' colour lookup (see TVideoLookupMaker), into the host's display profile under colour
  // management; nil without a source or a maker.
  TBitmap* GetContentBitmap() override;
  void Load(TSlmObjectProps* state, bool existed) override;
  // A new show time marks the state changed (a playing video changes every frame).
  bool SetTime(bool recursive, double ms) override;
  void InitDefaults() override;
  // The source's size; (0, 0) without a source.
  void GetContentSize(TFloatPoint& size) override;
  // Makes the frame buffers and decodes the frame of the show time, waiting.
  void PrepareForTime(TDeviceDrawer* drawer, double ms) override;

  void SetVideoFileName(const std::u16string& name);
  // Through the clip when there is one. A duration outside 0 .. the file's duration (or not a
  // number) becomes the file's duration; a start outside that range 0.
  void SetVideoDuration(double ms);
  void SetVideoStart(double ms);
  void SetLoadFromDisk(bool on);
  void SetAntialiasedBorder(bool on);
  void SetChromaKey(const TChromaKey& key);
  void SetVideoBorderParams(const TBorderParams& params);

  // From the clip when there is one, else the object's own.
  double GetVideoDuration() const;
  double GetStartShowTime() const;
  double GetStartVideoTime() const;
  double GetSpeed() const;
  // The video time shown at t ms of the slide's clock.
  double VideoTimeAt(double t);
  // Makes or refreshes the rectangle drop shadow.
  void UpdateVideoShadow();
  // The visible rectangle, border and size from the source and the border parameters.
  void UpdateFrameGeometry();
  // The source's parameters, or nil.
  const TVideoParams* SourceParams() const;

  TVideoClip2* Clip = nullptr;  // held by the extractor's clip list
  std::u16string ClipGuid;
  double Duration = 10000;
  double StartShowTime = 0;
  double StartVideoTime = 0;
  double Speed = 1;
  uint8_t Mute = 0;
  TExtractorWrapper* Extractor = nullptr;  // one reference
  double FrameRateCap = 60;
  TShadow* ShadowObject = nullptr;  // owned
  uint8_t Deinterlace = kDeinterlaceAuto;
  bool AntialiasedBorder = true;
  TChromaKey ChromaKey;
  int32_t ImageIndex = -2147483647;  // none
  TExtractorEntry Current;           // the frame of this draw
  bool FrameHeld = false;
  TImage* ErrorPicture = nullptr;  // owned
  double PixelAspect = 1;
  bool WaitForConvert = false;
  TSysBitmap* LutBitmap = nullptr;  // owned
  // What LutBitmap was made for: the profile (not held), the frames' kind, matrix and range.
  TColorProfile* LutProfile = nullptr;
  int32_t LutColors = -1;
  // The colour table of frames drawn without keyframe grades (owned).
  TColorGradeWrapper* PlainGrade = nullptr;

 protected:
  ~TSlmVideo() override = default;

 private:
  // Releases the old extractor and binds the host's one for the key, with its clip when the object
  // shows one.
  void BindExtractor(const std::u16string& key);
  // After the file changed: the geometry of this object (or of every video of the slide sharing the
  // key or the main-picture index), the duration and the error picture.
  void FileChanged(const std::u16string& name);
  void ReleaseHeldFrame();
};

// Registers kind Video with the creator hook and the main-picture lookup (once).
void InitSlmVideoObjectUnit();

}  // namespace slm
