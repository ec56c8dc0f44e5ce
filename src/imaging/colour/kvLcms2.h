// The Little CMS 2 binding: the library is linked, so the binding is always available; colour
// management is off only where no profile is at hand. The few operations the suite performs
// through it (opening profiles from bytes and files, reading a profile's description, transforming
// bitmap rows between two profiles, the transform flags), and the look-ups of installed profiles:
// the system colour folder (/usr/share/color/icc), the user's ICC folder (XDG data home) and the
// screen's profile.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TColorProfile;
class TSysBitmap;

// Pixel layouts handed to Little CMS (the same on both sides of a transform).
constexpr uint32_t kLcmsTypeBGR8 = 0x40419;   // 24-bit rows
constexpr uint32_t kLcmsTypeBGRA8 = 0x44499;  // 32-bit rows

// Transform flags.
constexpr uint32_t kLcmsFlagNoOptimize = 0x100;
constexpr uint32_t kLcmsFlagNullTransform = 0x200;
constexpr uint32_t kLcmsFlagHighResPrecalc = 0x400;
constexpr uint32_t kLcmsFlagLowResPrecalc = 0x800;
constexpr uint32_t kLcmsFlagBlackPointCompensation = 0x2000;

// The binding. The library is linked: Path names the shared object the calls go to.
class TLcmsDll : public TRefObject {
 public:
  TLcmsDll();
  const std::u16string& Path() const { return mPath; }
  // Holds a library with all entry points (always, the library being linked).
  bool Loaded() const { return true; }

 protected:
  ~TLcmsDll() override = default;

 private:
  std::u16string mPath;
};

// A library path tried first by a binding that loads its library at run time. The linked library
// always answers, so nothing reads it here; the player still sets it when it unpacks a show.
extern std::u16string LcmsLibraryPath;

// The shared binding, made on first use; reload makes a new one only when the present one holds
// no library (never, here).
TLcmsDll* GetLcmsDll(bool reload = false);
bool LcmsAvailable();
void GetLcmsDllPath(std::u16string& path);

// Flags for a transform: black-point compensation, the precalculation kind (1 no optimisation,
// 2 high-resolution, 3 low-resolution precalculation, others nothing) and the null transform.
uint32_t TransformFlags(bool blackPointCompensation, int32_t precalcKind, bool nullTransform);

// A Little CMS profile handle (close it with cmsCloseProfile) over bytes[start, start+count), the
// range clipped to the array; nil when nothing remains, without a binding or when the bytes are
// no profile.
void* OpenProfileFromBytes(TLcmsDll* binding, const TDynByteArray& bytes, int32_t start, int32_t count);

// The profile's description; empty when the profile does not open.
void GetIccProfileDescription(const TDynByteArray& iccBytes, std::u16string& text);

// A profile from a file below 8 MiB that Little CMS can transform to sRGB (CreateColorProfile),
// else nil.
TColorProfile* LoadIccProfileFile(const std::u16string& fileName);

// Transforms the rectangle of the target from the source at the origin, clipped to both bitmaps,
// which must share one 24- or 32-bit pixel format object (they may be the same bitmap); perceptual
// intent. True when a transform ran; without one (missing bytes, a profile that does not open, a
// failed transform) the pixels are copied unchanged and the result is False; nothing changes when
// the formats do not fit or nothing is left after clipping.
bool TransformBitmapIcc(TSysBitmap* target, TSysBitmap* source, const TRect& rect, int32_t precalcKind,
                        const TDynByteArray& sourceIcc, const TDynByteArray& targetIcc, const TPoint& sourceOrigin);

// The system colour folder with a trailing "/" (empty when it does not exist); asked once.
void GetColorDirectory(std::u16string& folder);
// The user's own ICC folder ($XDG_DATA_HOME/icc, else ~/.local/share/icc) with a trailing "/".
std::u16string UserColorDirectory();
// True when the path names an existing file; else when the name joined to the user's ICC folder
// or to the colour folder exists, the path becomes that one.
bool ResolveColorProfilePath(std::u16string& path);

// Standard colour-space profile identifiers.
constexpr uint32_t kLcsSRGB = 0x73524742;               // 'sRGB'
constexpr uint32_t kLcsWindowsColorSpace = 0x57696E20;  // 'Win '
// The file name of a standard colour-space profile: with a buffer of size bytes the name and its
// terminator are written when they fit; size always receives the bytes needed. False for other
// identifiers, when no such profile is installed or the buffer is missing or too small.
bool GetStandardColorSpaceProfile(const std::u16string& machineName, uint32_t profileId, char16_t* buffer,
                                  uint32_t& size);

// The screen's ICM profile name; DisplayProfileName unless replaced (nil: no profile).
using TScreenProfileNameGetter = std::u16string (*)();
extern TScreenProfileNameGetter ScreenProfileName;
// The profile the display reports: the file colord assigns, or the X11 "_ICC_PROFILE" bytes kept
// as a file in the user's cache folder ($XDG_CACHE_HOME or ~/.cache, "slidemill/display-<hash>.icc");
// empty when the display reports none (the user's own setting then stays in charge).
std::u16string DisplayProfileName();

// Kind 0: the screen's profile, resolved to a full path; failing that, the standard colour-space
// profile of that kind. Empty when there is none.
void GetDisplayProfilePath(int32_t kind, std::u16string& path);

}  // namespace slm
