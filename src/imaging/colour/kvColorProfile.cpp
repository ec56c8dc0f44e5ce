/*
 * Manages reference-counted colour profiles: the built-in ones, the replaceable display profile
 * and those found by registered readers. CreateColorTransform fills in missing ends, sRGB for the
 * source and the display profile for the target, and hands the pair to the installed factory.
 * ColorToProfile uses such a transform once per profile, to convert a 32 x 32 x 32 lattice of
 * colours, and from then on interpolates in that cached table. One lock guards the display profile
 * and another the building of tables.
 */
#include "imaging/colour/kvColorProfile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfileRes.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

// Null until EnsureColorProfiles has run. Each pointer owns one reference, released at shutdown by
// TBuiltInProfiles.
TColorProfile* SRGBProfile = nullptr;
TColorProfile* YUVSRGBProfile = nullptr;
TColorProfile* AdobeRGBProfile = nullptr;
TColorProfile* VozadIREProfile = nullptr;

// Filled at constant initialisation, so that the ICC unit is linked wherever profiles are used.
TColorTransformFactory ColorTransformFactory = ICCColorTransformFactory;

namespace {

// Both locks are constant-initialised, so they outlive the shutdown of the built-in profiles below.
// Guards the building of lookup tables (std::mutex until the process lock of the thread unit exists).
std::mutex gTableLock;
// The display profile is replaced on the main thread while other threads convert colours: readers
// take their reference under this lock.
std::mutex gDisplayLock;
// Owns a reference; null means that none is set, and sRGB is then used in its place.
TColorProfile* gDisplayProfile = nullptr;

// Taking the reference under the lock keeps the profile alive if another thread replaces it a
// moment later. There is no fallback to sRGB here, so callers can tell that no display profile is
// set.
TRef<TColorProfile> AcquireDisplayProfile() {
  std::lock_guard<std::mutex> l(gDisplayLock);
  return TRef<TColorProfile>::Share(gDisplayProfile);
}

struct TProfileReaderEntry {
  TProfileReader Reader;
  std::vector<std::u16string> Extensions;
};

std::vector<TProfileReaderEntry>& ProfileReaders() {
  // A local static exists from the first call on, so readers can be registered from the static
  // initialisers of other units, whatever their order.
  static std::vector<TProfileReaderEntry> readers;
  return readers;
}

bool ReaderMatches(const TProfileReaderEntry& entry, const std::u16string& extension) {
  // An entry without extensions accepts any file, and a name without an extension is offered to
  // every reader.
  if (entry.Extensions.empty() || extension.empty()) return true;
  for (const std::u16string& e : entry.Extensions)
    if (SameTextW(e, extension)) return true;
  return false;
}

constexpr char kSRGBText[] = "sRGB IEC61966-2.1";

bool HoldsSRGBText(const std::vector<uint8_t>& bytes) {
  // The text is looked for in the first 512 bytes only. Testing i + m against n, not i against n -
  // m, avoids an unsigned wrap when the array is shorter than the text.
  const size_t n = std::min<size_t>(bytes.size(), 512);
  const size_t m = sizeof(kSRGBText) - 1;
  for (size_t i = 0; i + m <= n; ++i)
    if (std::memcmp(bytes.data() + i, kSRGBText, m) == 0) return true;
  return false;
}

// The channel level of lattice node n (0 .. 31) of a lookup table.
constexpr int32_t LatticeLevel(int32_t n) { return n * 8 + n / 4; }

// Lookup-table coordinates of a channel value: the node at or below it (at most 30) and the
// fraction of the way to the next node's level (0 .. 65535), so that a table holding the
// identity gives every level back.
void TableCell(uint8_t value, int32_t& cell, int32_t& fraction) {
  // Levels are a little more than 8 apart, so value / 8 can be one node too high: 32 / 8 gives
  // node 4, whose level is 33, and the loop steps back to node 3 at 24. The limit of 30 leaves a
  // next node for 255, which becomes node 30 with fraction 65535.
  int32_t n = std::min<int32_t>(value / 8, 30);
  while (n > 0 && LatticeLevel(n) > value) --n;
  const int32_t low = LatticeLevel(n), span = LatticeLevel(n + 1) - low;
  cell = n;
  fraction = ((value - low) * 65535 + span / 2) / span;
}

int32_t Interpolate(int32_t low, int32_t high, int32_t fraction) {
  // Both ends return exactly. Without the second shortcut, going from 10 down to 9 at fraction
  // 65535 would give 10.
  if (fraction == 0) return low;
  if (fraction == 65535) return high;
  const int32_t product = fraction * (high - low);
  // The shift rounds down. For negative sums 98302, which is 32767 + 65535, makes it truncate
  // towards zero, as a division would.
  const int32_t k = product < -32767 ? 98302 : 32767;
  return low + ((product + k) >> 16);
}

struct TBuiltInProfiles {
  TBuiltInProfiles() { EnsureColorProfiles(); }
  ~TBuiltInProfiles() {
    SetDisplayColorProfile(nullptr, false);
    FreeAndNil(SRGBProfile);
    FreeAndNil(YUVSRGBProfile);
    FreeAndNil(AdobeRGBProfile);
    FreeAndNil(VozadIREProfile);
  }
};
// Creates the profiles during static initialisation and releases them at exit.
TBuiltInProfiles gBuiltInProfiles;

}  // namespace

// --- TColorProfile -------------------------------------------------------------------------------

TColorProfile::TColorProfile(std::u16string name, TDynByteArray bytes)
    : mName(std::move(name)), mBytes(std::move(bytes)) {}

void TColorProfile::Dispose() {
  // The lookup table belongs to the profile that it was built for.
  FreeAndNil(mTable);
  TRefObject::Dispose();
}

// --- TColorTransform -----------------------------------------------------------------------------

TColorTransform::TColorTransform(TColorProfile* source, TColorProfile* target) : mSource(source), mTarget(target) {
  // The transform holds its own references, so both profiles outlive it even if the caller lets go
  // of them.
  slm::AddRef(mSource);
  slm::AddRef(mTarget);
}

void TColorTransform::Dispose() {
  FreeAndNil(mSource);
  FreeAndNil(mTarget);
  TRefObject::Dispose();
}

// --- built-in and display profiles ---------------------------------------------------------------

void EnsureColorProfiles() {
  static std::once_flag once;
  // Static initialisers of other units may get here before gBuiltInProfiles does; whichever comes
  // first creates the profiles.
  std::call_once(once, [] {
    SRGBProfile = CreateColorProfileFromData(ProfileDataSRGB(), u"sRGB");
    // The same data as sRGB but a separate object, so comparisons by pointer tell the two apart.
    // CreateColorProfile is avoided here because its text check could hand back SRGBProfile.
    YUVSRGBProfile = CreateColorProfileFromData(ProfileDataSRGB(), u"YUVsRGB");
    AdobeRGBProfile = CreateColorProfileFromData(ProfileDataAdobeRGB(), u"AdobeRGB");
    VozadIREProfile = CreateColorProfileFromData(ProfileDataVozadIRE(), u"VozadIRE");
  });
}

TColorProfile* BuiltInColorProfile(const std::u16string& name) {
  TColorProfile* profile = nullptr;
  if (SameTextW(name, u"sRGB"))
    profile = SRGBProfile;
  else if (SameTextW(name, u"AdobeRGB"))
    profile = AdobeRGBProfile;
  else if (SameTextW(name, u"VozadIRE"))
    profile = VozadIREProfile;
  // The caller gets a reference of its own and must free it. Names not tested above, "YUVsRGB"
  // among them, give null.
  if (profile != nullptr) profile->AddRef();
  return profile;
}

TColorProfile* DisplayColorProfile() {
  std::lock_guard<std::mutex> l(gDisplayLock);
  // The pointer is borrowed: no reference is added, and the lock covers just the read. It must not
  // be kept beyond a change of the display profile.
  return gDisplayProfile ? gDisplayProfile : SRGBProfile;
}

void SetDisplayColorProfile(TColorProfile* profile, bool takeOver) {
  // With takeOver the caller's reference passes to the global; otherwise a new one is added.
  // Adding it before the swap keeps the profile alive when it is set a second time.
  if (profile && !takeOver) profile->AddRef();
  TColorProfile* previous;
  {
    std::lock_guard<std::mutex> l(gDisplayLock);
    previous = gDisplayProfile;
    gDisplayProfile = profile;
  }
  // Released after the lock is dropped, so that disposing of a profile does not run under
  // gDisplayLock.
  Free(previous);
}

// --- creation ------------------------------------------------------------------------------------

TColorProfile* CreateColorProfile(const TDynByteArray& bytes, const std::u16string& name) {
  if (!bytes || bytes->empty()) return nullptr;
  // Data carrying the sRGB text shares the built-in object and ignores the given name.
  // CreateColorTransform can then recognise sRGB to sRGB by pointer and skip the work. The caller
  // owns one reference in either case.
  if (SRGBProfile && HoldsSRGBText(*bytes)) {
    SRGBProfile->AddRef();
    return SRGBProfile;
  }
  return New<TColorProfile>(name, bytes);
}

TColorProfile* CreateColorProfileFromData(const TByteString& data, const std::u16string& name) {
  // Byte-string arrays are never written again, so sharing the array is as good as a copy.
  return New<TColorProfile>(name, data.Bytes);
}

TColorTransform* CreateColorTransform(TColorProfile* source, TColorProfile* target) {
  TColorTransformFactory factory = ColorTransformFactory;
  if (!factory) return nullptr;
  if (!source) source = SRGBProfile;
  if (!source) return nullptr;
  // Declared outside the block so that the reference lasts until the factory has returned.
  TRef<TColorProfile> display;
  if (!target) {
    display = AcquireDisplayProfile();
    target = display ? display.Get() : SRGBProfile;
  }
  // Compared after the defaults are filled in: with both arguments null and no display profile,
  // both ends are sRGB. Null tells the caller to leave colours as they are.
  if (source == target) return nullptr;
  return factory(source, target);
}

// --- profile readers -----------------------------------------------------------------------------

void RegisterProfileReader(TProfileReader reader, const std::vector<std::u16string>& extensions) {
  ProfileReaders().push_back({reader, extensions});
}

TColorProfile* ReadColorProfile(TStream* stream, const std::u16string& fileName) {
  const std::vector<TProfileReaderEntry>& readers = ProfileReaders();
  if (readers.empty()) return nullptr;
  if (!stream && !FileExistsW(fileName)) return nullptr;
  TRef<TStream> opened;
  int64_t start = stream ? stream->GetPosition() : 0;
  const std::u16string extension = ExtractFileExtW(fileName);
  TColorProfile* profile = nullptr;
  for (const TProfileReaderEntry& entry : readers) {
    if (!ReaderMatches(entry, extension)) continue;
    // The file is opened when the first matching reader needs it, and the same stream then serves
    // the later ones.
    if (!stream) {
      opened = TRef<TStream>::Adopt(OpenFileForRead(fileName));
      if (!opened) return nullptr;
      stream = opened.Get();
      start = 0;
    }
    try {
      profile = entry.Reader(stream, fileName);
    } catch (const std::exception&) {
      profile = nullptr;
    }
    if (profile) {
      if (profile->Name().empty()) profile->SetName(fileName);
      break;
    }
    // A failed reader may have consumed part of the stream, so the next starts from the original
    // position. After a total failure the caller's stream is back there too.
    stream->SetPosition(start);
  }
  return profile;
}

TColorProfile* ReadColorProfileOfFile(const std::u16string& fileName) { return ReadColorProfile(nullptr, fileName); }

// --- single colours ------------------------------------------------------------------------------

void FillIdentityLookup(TSysBitmap* bitmap) {
  SLM_ASSERT(bitmap && bitmap->Width() >= 32 && bitmap->Height() >= 1024 && bitmap->PixelFormat() == FormatR8G8B8,
             "FillIdentityLookup: not a 32 x 1024 R8G8B8 bitmap");
  for (int32_t b = 0; b < 32; ++b)
    for (int32_t g = 0; g < 32; ++g) {
      // Blue picks a group of 32 rows and green the row within it: blue node 2 with green node 5
      // is row 69. ColorToProfile reads the table by the same rule, so both must change together.
      TRgbColor* row = bitmap->ScanLine24(b * 32 + g);
      for (int32_t r = 0; r < 32; ++r)
        row[r] = MakeRGB24(static_cast<uint8_t>(LatticeLevel(r)), static_cast<uint8_t>(LatticeLevel(g)),
                           static_cast<uint8_t>(LatticeLevel(b)));
    }
}

TRgbColor ColorToProfile(TColorProfile* profile, TArgbColor colour) {
  TRef<TColorProfile> display;
  if (!profile) {
    display = AcquireDisplayProfile();
    if (!display) return Color32ToRGB24(colour);
    profile = display.Get();
  }
  if (!profile->TableBuilt()) {
    std::lock_guard<std::mutex> l(gTableLock);
    // Checked again under the lock, because another thread may have built the table while this one
    // waited.
    if (!profile->TableBuilt()) {
      auto transform = TRef<TColorTransform>::Adopt(CreateColorTransform(SRGBProfile, profile));
      if (transform) {
        auto table = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
        if (table) {
          FillIdentityLookup(table.Get());
          transform->Transform(table.Get());
          profile->mTable = table.Detach();
        }
      }
      // Set even when no table was made, so a profile without a transform, such as sRGB itself, is
      // not tried again for each colour. It must follow the write to mTable: the release order
      // publishes the pointer along with the flag.
      profile->mTableBuilt.store(1, std::memory_order_release);
    }
  }
  TSysBitmap* table = profile->mTable;
  if (!table) return Color32ToRGB24(colour);

  int32_t r0, fr, g0, fg, b0, fb;
  TableCell(RedOf(colour), r0, fr);
  TableCell(GreenOf(colour), g0, fg);
  TableCell(BlueOf(colour), b0, fb);
  // Red along a row, green between rows of a blue group, blue between groups.
  auto alongRed = [&](int32_t b, int32_t g, int32_t channel) {
    // TableCell returns at most 30, so the + 1 neighbours in all three directions stay within the
    // table.
    const uint8_t* row = table->ScanLine(b * 32 + g);
    return Interpolate(row[r0 * 3 + channel], row[(r0 + 1) * 3 + channel], fr);
  };
  auto alongGreen = [&](int32_t b, int32_t channel) {
    return Interpolate(alongRed(b, g0, channel), alongRed(b, g0 + 1, channel), fg);
  };
  // Per channel this blends the eight lattice corners around the colour: four steps along red, two
  // along green and one along blue. Channel 0 is blue, as in the bytes of a table pixel.
  uint8_t out[3];
  for (int32_t channel = 0; channel < 3; ++channel)
    out[channel] = static_cast<uint8_t>(Interpolate(alongGreen(b0, channel), alongGreen(b0 + 1, channel), fb));
  TRgbColor result;
  result.B = out[0];
  result.G = out[1];
  result.R = out[2];
  return result;
}

}  // namespace slm
