// Composite audio: a text that names several audio files, places each on one time line with an
// offset into the file and a length, shapes each with volume envelopes and the whole with master
// envelopes. The audio layer accepts such a text wherever a file name is expected; its converter
// mixes the items into one stream of the standard format.
//
// Text: the marker followed by an extended-INI document in its escaped one-value form; several
// descriptions may follow one another and are merged on reading. Envelope volumes are 1000 for
// unchanged; times are ms.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"
#include "media/audio/WavConverter.h"

namespace slm {

class TIniFile;
class TMusicPlayer;
class TStream;

inline constexpr char16_t kCompositeMarker[] = u"9213AB40-17BB-458F-9C4C-1806F44BEB65";

// Whole frames of 4 bytes at 44100 Hz: 4 x floor(ms x 44.1).
int64_t CompositeBytes(int64_t ms);

// One stored envelope point.
struct TVolumeItem {
  int32_t Time = 0;     // ms
  int32_t Volume = 0;   // 1000 = unchanged
};

// One prepared point on the byte stream.
struct TVolumeItem2 {
  int64_t Position = 0;
  double Slope = 0.0;  // gain change per frame on the segment that ends here
  bool IsLast = false;
  double Gain = 0.0;
  bool Flat = false;
};

// One envelope.
class TVolumeParams {
 public:
  void AddPoint(int32_t time, int32_t volume) { Points.push_back({time, volume}); }
  // Prepares the points for an item (or description) of length a ms.
  void Prepare(int32_t a);
  // The gain at byte position p (0 outside the prepared points).
  void SetPosition(int64_t p);
  // One frame on: the gain grows by the slope of the segment holding p.
  void Advance(int64_t p);

  std::vector<TVolumeItem> Points;
  std::vector<TVolumeItem2> Prepared;
  double Gain = 1.0;
  bool Automatic = false;
  bool Unity = true;
  bool Ended = false;

 private:
  void SetGain(double gain);
  int32_t mSegment = 0;
};

// The envelopes of one item (de-click on) or of the master (off).
class TVolumeParamsList {
 public:
  explicit TVolumeParamsList(bool declick) : Declick(declick) {}

  TVolumeParams* NewEnvelope();
  int32_t Count() const { return static_cast<int32_t>(Envelopes.size()); }
  // Drops the automatic envelopes, prepares the rest with a; with de-click adds 10 ms fades.
  void Prepare(int32_t a);
  void SetPosition(int64_t p);
  void Advance(int64_t p);
  // The product of the gains that are not unity; 1 (and unity) when all are.
  double Gain(bool& unity) const;
  bool Ended() const;
  // Reads envelopes saved under a name; false for a count outside 0 .. 1000000.
  bool Load(TIniFile* document, const std::u16string& name);
  void Save(TIniFile* document, const std::u16string& name);

  std::vector<std::unique_ptr<TVolumeParams>> Envelopes;
  bool Declick;

 private:
  void DropAutomatic();
};

class TCompositeItem {
 public:
  virtual ~TCompositeItem() = default;

  TVolumeParams* NewEnvelope() { return Volumes.NewEnvelope(); }
  // Adds a volume curve ("position:value,..." in samples at 44100 Hz and 16.16 gains) as a new
  // envelope, clipped to the item's Duration. A piece that is not a whole number raises
  // EConvertError.
  void ParseVolumeString(const std::u16string& text, int32_t beginTime);
  bool Load(TIniFile* document, const std::u16string& section);
  void Save(TIniFile* document, const std::u16string& section);

  std::u16string FileName;
  int32_t TimeLine = 0;
  int32_t BeginTime = 0;
  int32_t Duration = 0;
  TVolumeParamsList Volumes{true};
};

class TCompositeItem2;

class TCompositeParams : public TRefObject {
 public:
  TCompositeItem* Add(const std::u16string& fileName, int32_t timeLine);
  void Remove(TCompositeItem* item);
  void Clear();
  TVolumeParams* NewMasterEnvelope();
  // The description text (items without a file name left out); empty when it cannot be written.
  std::u16string ToText();
  // Clears and reads; true when Duration > 0 and there is at least one item.
  bool Parse(const std::u16string& text);
  void FillMediaInfo(TMediaInfo& info) const;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TCompositeItem* Item(int32_t i) const { return Items[static_cast<size_t>(i)].get(); }

  std::vector<std::unique_ptr<TCompositeItem>> Items;
  int32_t Duration = 0;
  std::unique_ptr<TVolumeParamsList> Master;

 protected:
  ~TCompositeParams() override = default;
  virtual std::unique_ptr<TCompositeItem> NewItem();
};

// An item while it is mixed: its source, converter and place in the mix.
class TCompositeItem2 : public TCompositeItem {
 public:
  ~TCompositeItem2() override;
  // Opens the source and its converter (once); false when it cannot be played.
  bool Open(TMusicPlayer* player, TObject* owner);
  void Close();

  TMusicPlayer* Player = nullptr;
  TWavConverter* Converter = nullptr;
  TMediaInfo Info;
  TStream* Stream = nullptr;
  int32_t PendingStart = -1;
  bool Opened = false;
  int64_t StartPosition = 0;
};

class TCompositeParams2 : public TCompositeParams {
 protected:
  ~TCompositeParams2() override = default;
  std::unique_ptr<TCompositeItem> NewItem() override;
};

class TCompositeConverter : public TWavConverter {
 public:
  TCompositeConverter(const std::u16string& text, TMusicPlayer* player);
  void Dispose() override;

  bool Open(const TMediaInfo& info) override;
  void Reset(int32_t ms) override;
  bool ConvertBlock(TLocalBuffer* buffer) override;
  bool ReadInput() override { return true; }

  TCompositeParams2* Params() const { return mParams; }
  int32_t PendingCount() const { return static_cast<int32_t>(mPending.size()); }
  int32_t PreparedCount() const { return static_cast<int32_t>(mPrepared.size()); }
  int32_t MixingCount() const { return static_cast<int32_t>(mMixing.size()); }
  int32_t FinishedCount() const { return static_cast<int32_t>(mFinished.size()); }

  static constexpr int32_t kBlockBytes = 10000;

 protected:
  ~TCompositeConverter() override = default;

 private:
  // Mixes one block into mBlock; false once the block starts at or after the description's end.
  bool MixBlock();
  bool OpenItem(TCompositeItem2* item, int32_t resetMs);
  void MixItem(TCompositeItem2* item, bool& finished);
  void ApplyMaster();
  void LookAhead();
  void SortPending();

  std::u16string mText;
  TCompositeParams2* mParams = nullptr;
  TMusicPlayer* mPlayer = nullptr;
  std::vector<TCompositeItem2*> mPending, mPrepared, mMixing, mFinished;
  TLocalBuffer* mBlock = nullptr;
  int64_t mPosition = 0;
  std::vector<int32_t> mAccumulator;
  std::unique_ptr<TVolumeParamsList> mMaster;
  bool mResetDone = false;
};

bool IsCompositeText(const std::u16string& text);
// The media information of a description (kind composite, its Duration, the standard format).
bool CompositeMediaInfo(const std::string& name, TMediaInfo& info);
// The caller holds the reference of the result.
TWavConverter* CreateCompositeConverter(TMusicPlayer* player, const std::u16string& name, const TMediaInfo& info);
// Installs the three hooks of the audio layer (open veto, media information, converter).
void InstallCompositeAudio();

}  // namespace slm
