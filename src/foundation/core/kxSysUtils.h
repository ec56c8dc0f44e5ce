// Small system services: numbers and GUIDs as wide text, byte-buffer integers, the Windows version
// and locale the system reports, the English name of the user's language, and the process clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

// A set of 8-bit characters (256 bits); characters of 256 and above are never members.
struct TCharSet {
  uint8_t Bits[32] = {};

  constexpr bool Contains(uint32_t c) const { return c < 256 && ((Bits[c >> 3] >> (c & 7)) & 1) != 0; }
  constexpr void Include(uint32_t c) {
    if (c < 256) Bits[c >> 3] = static_cast<uint8_t>(Bits[c >> 3] | (1u << (c & 7)));
  }
  constexpr void IncludeRange(uint32_t first, uint32_t last) {
    for (uint32_t c = first; c <= last && c < 256; ++c) Include(c);
  }
  // The set of the characters of a zero-terminated 8-bit text.
  static constexpr TCharSet Of(const char* chars) {
    TCharSet s;
    for (; chars != nullptr && *chars != '\0'; ++chars) s.Include(static_cast<unsigned char>(*chars));
    return s;
  }
};

// A method reference: the code and the object it is bound to.
struct TMethod {
  const void* Code = nullptr;
  const void* Data = nullptr;
};

// --- numbers and identifiers as wide text ----------------------------------------------------

// Upper-case hexadecimal, at least digits digits (below 1 counts as 0, above 32 as 32); negative
// values show their 64-bit two's complement.
std::u16string IntToHexW(int digits, int64_t value);
std::u16string IntToStrW(int32_t value);
std::u16string Int64ToStrW(int64_t value);
// Decimal, left-padded to width (longer numbers are not cut); zero padding goes after a minus sign.
std::u16string IntToStrPadW(int32_t value, int width, char16_t padChar);
// Fixed point with decimals decimals (0 to 18); when decimals > 0, trailing zeros after the point
// go, and the point too when nothing follows it. A text with an exponent stays as it is.
std::u16string FloatToStrW(int decimals, double value);
// The same as 8-bit text for any count of decimals from 0 up, whatever the C locale says: the
// point is always "."; infinities and NaN as "inf", "-inf" and "nan".
std::string FixedPointText(int decimals, double value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38 characters.
std::u16string GUIDToStrW(const TGUID& guid);
// A new random GUID from the system; 16 random bytes when the system fails.
TGUID NewGUID();
bool SameGUID(const TGUID& a, const TGUID& b);
// True when the two blocks hold the same bytes; a length of 0 or below compares equal.
bool CompareMem(const void* p1, const void* p2, int length);
bool SameMethod(const TMethod& a, const TMethod& b);
// count units of a unit buffer from the 0-based index (empty for a null buffer or count below 1).
std::u16string WideFromBuffer(const char16_t* p, int index, int count);

// --- arithmetic and geometry ------------------------------------------------------------------

inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
// a * b / c with a 64-bit product and truncating division; c = 0 raises EDivByZero.
int64_t MulDiv64(int32_t a, int32_t b, int32_t c);
inline bool RectIsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }
// The part two rectangles share (empty for RectIsEmpty when they do not meet).
inline TRect RectIntersection(const TRect& a, const TRect& b) {
  return TRect{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
               a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
}
inline void OffsetPoint(TPoint& point, const TPoint& delta) {
  point.X += delta.X;
  point.Y += delta.Y;
}
inline bool Succeeded(HRESULT result) { return result >= 0; }
// Stores value and returns what the variable held before, atomically.
int32_t AtomicExchange(int32_t& target, int32_t value);

// --- byte buffers (any alignment) -------------------------------------------------------------

inline uint32_t ReadLEUInt32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t ReadLEUInt16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t ReadLEInt32(const void* buffer, size_t index);
int64_t ReadLEInt64(const void* buffer, size_t index);
float ReadLEFloat(const void* buffer, size_t index);
uint32_t ReadBEUInt32(const void* buffer, size_t index);
void WriteLEInt32(void* buffer, size_t index, int32_t value);
void WriteLEInt64(void* buffer, size_t index, int64_t value);
void WriteLEFloat(void* buffer, size_t index, float value);

// --- system information -----------------------------------------------------------------------

// 0 below 3; 1 4.0-4.9; 3 4.10-4.89; 4 the same with service text "A"; 5 4.90 and later; 6 3.x;
// 7 5.0; 8 5.1; 9 5.2 and later; 10 6.0; 11 6.1; 12 6.2; 13 later 6.x and 7 on. 2 is never produced.
using TWindowsVersion = uint8_t;

struct TWindowsVersionInfo {
  uint32_t PlatformId = 0;  // 1 the version-4 consumer platform, 2 NT
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;  // only the low 16 bits on the consumer platform
  std::string ServicePack;
};

// The version value of a version number and service text.
TWindowsVersion DetectWindowsVersion(uint32_t major, uint32_t minor, const std::string& servicePack);
TWindowsVersion GetWindowsVersion();
const TWindowsVersionInfo& GetWindowsVersionInfo();
bool IsWin2000OrLater();
bool IsWow64();

// %NAME% references replaced by the environment's values; an undefined name stays as written.
std::u16string ExpandEnvironmentW(const std::u16string& text);

struct TLocaleRecord {
  uint32_t LocaleId = 1033;
  uint16_t PrimaryLanguage = 9;  // low 10 bits of the identifier
  uint16_t SubLanguage = 1;      // the next 6 bits
  bool FarEast = false;          // double-byte support
  bool MiddleEast = false;       // right-to-left support (always on NT from major version 5)
  TCharSet LeadBytes;            // lead bytes of the ANSI code page when FarEast is set
};

// The calling thread's locale (on this platform the user's locale settings).
void GetLocaleRecord(TLocaleRecord& record);
// English name of a language and sub-language, or def when the language is not in the table.
std::u16string LanguageNameOf(uint32_t primary, uint32_t sub, const std::u16string& def);
// English name of the thread locale's language ("German (Swiss)"), or def.
std::u16string GetLanguageNameW(const std::u16string& def);

// --- time -------------------------------------------------------------------------------------

// Milliseconds since the unit started (wraps like the system's 32-bit timer).
uint32_t GetTickMs();
void SleepMs(uint32_t ms);
// The timer resolution has no counterpart here: both succeed and change nothing.
bool RaiseTimerResolution(uint32_t ms);
bool LowerTimerResolution(uint32_t ms);
TSystemTime GetLocalSystemTime();
TSystemTime GetUTCSystemTime();

}  // namespace slm
