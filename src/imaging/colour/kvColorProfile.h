// Colour profiles: TColorProfile (the bytes of one ICC profile and a name), the built-in profiles,
// the display profile, the abstract TColorTransform with the factory hook that makes transforms,
// the registry of readers that pull an embedded profile out of a picture file, and the conversion
// of single colours through a lookup table built once per profile.
//
// Colour management is off while no factory is installed: every transform request answers nil
// and colours pass unchanged.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TStream;
class TSysBitmap;
class TColorProfile;

class TColorProfile : public TRefObject {
 public:
  TColorProfile(std::u16string name, TDynByteArray bytes);
  // Releases the lookup table.
  void Dispose() override;

  const std::u16string& Name() const { return mName; }
  void SetName(std::u16string name) { mName = std::move(name); }
  // The whole ICC profile.
  const TDynByteArray& Bytes() const { return mBytes; }
  bool TableBuilt() const { return mTableBuilt.load(std::memory_order_acquire) != 0; }
  // The 32 x 1024 "R8G8B8" lookup table of ColorToProfile, nil until built or when the profile
  // needs none.
  TSysBitmap* Table() const { return mTable; }

 protected:
  ~TColorProfile() override = default;

 private:
  friend TRgbColor ColorToProfile(TColorProfile* profile, TArgbColor colour);
  std::u16string mName;
  TDynByteArray mBytes;
  std::atomic<uint8_t> mTableBuilt{0};
  TSysBitmap* mTable = nullptr;
};

// Converts bitmaps from the source profile's colours to the target profile's. Holds one reference
// on each profile.
class TColorTransform : public TRefObject {
 public:
  TColorTransform(TColorProfile* source, TColorProfile* target);
  // Releases both profiles.
  void Dispose() override;
  // Converts the pixels of the bitmap in place.
  virtual void Transform(TSysBitmap* bitmap) = 0;

  TColorProfile* SourceProfile() const { return mSource; }
  TColorProfile* TargetProfile() const { return mTarget; }

 protected:
  ~TColorTransform() override = default;

 private:
  TColorProfile* mSource;
  TColorProfile* mTarget;
};

// The built-in profiles, created at start-up and released at shutdown: "sRGB", "YUVsRGB" (a second
// object over the sRGB bytes, the source profile of video frames, so that a transform to an sRGB
// display is still made), "AdobeRGB" and "VozadIRE". Holders take a reference of their own.
extern TColorProfile* SRGBProfile;
extern TColorProfile* YUVSRGBProfile;
extern TColorProfile* AdobeRGBProfile;
extern TColorProfile* VozadIREProfile;
// Makes sure the built-in profiles exist: code running during static initialisation calls it before
// reading the variables above.
void EnsureColorProfiles();
// The built-in profile a name chooses ("sRGB", "AdobeRGB", "VozadIRE", any case) as a new reference;
// nil for other names or before the profiles exist.
TColorProfile* BuiltInColorProfile(const std::u16string& name);

// The display profile when one is set, else SRGBProfile. No reference is added: threads other than
// the one that sets the display profile use the operations below, which hold one while they work.
TColorProfile* DisplayColorProfile();
// Stores the profile as the display profile (nil clears it), adding a reference unless takeOver is
// set, and releases the previous one.
void SetDisplayColorProfile(TColorProfile* profile, bool takeOver);

// nil for no bytes; SRGBProfile (a new reference) when the text "sRGB IEC61966-2.1" occurs within
// the first 512 bytes; else a new profile holding the bytes and the name.
TColorProfile* CreateColorProfile(const TDynByteArray& bytes, const std::u16string& name);
// A new profile holding the bytes.
TColorProfile* CreateColorProfileFromData(const TByteString& data, const std::u16string& name);

// The factory hook: (source, target) -> a new transform or nil.
using TColorTransformFactory = TColorTransform* (*)(TColorProfile* source, TColorProfile* target);
// Filled with the ICC transform's factory (kvICCColorProfile); nil switches colour management off.
extern TColorTransformFactory ColorTransformFactory;

// A nil source means SRGBProfile, a nil target the display profile. nil when no factory is
// installed, when SRGBProfile does not exist yet, or when source and target are the same object;
// otherwise the factory's answer, which the caller releases.
TColorTransform* CreateColorTransform(TColorProfile* source, TColorProfile* target);

// A profile reader: (stream, file name) -> the picture's embedded profile or nil.
using TProfileReader = TColorProfile* (*)(TStream* stream, const std::u16string& fileName);
// Appends a reader for the extensions (given with their point); no extensions match every name.
void RegisterProfileReader(TProfileReader reader, const std::vector<std::u16string>& extensions);
// The first profile a matching reader finds, in registration order; without a stream the file is
// opened here (nil when it does not exist). A profile without a name takes the file name.
TColorProfile* ReadColorProfile(TStream* stream, const std::u16string& fileName);
TColorProfile* ReadColorProfileOfFile(const std::u16string& fileName);

// Fills the 32 x 1024 "R8G8B8" identity lookup: row b x 32 + g, column r hold the levels
// c x 8 + c div 4 of the cube indices (r, g, b). Asserts such a bitmap.
void FillIdentityLookup(TSysBitmap* bitmap);

// The sRGB colour as seen in the profile (nil: the display profile), read from the profile's
// lookup table by trilinear interpolation; the colour as it is when there is no table.
TRgbColor ColorToProfile(TColorProfile* profile, TArgbColor colour);

}  // namespace slm
