/*
 * Helpers for number text, GUIDs, raw bytes, system version, locale and time, called as free
 * functions. Number formatting goes through std::to_chars into narrow ASCII and is then widened,
 * so the text does not depend on the locale. Two values are computed once and then kept: the time
 * base behind GetTickMs and the version record behind the version queries; a static object near
 * the middle triggers both during static initialisation. The locale path splits the platform's
 * locale number into language and sub-language, which then index a table of names. The byte-buffer
 * functions take a byte offset and check no bounds, so the caller vouches for the size.
 */
#include "foundation/core/kxSysUtils.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/base/PlatformSystem.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended where char
// is signed: 0xE9 would otherwise become 0xFFE9.
std::u16string FromAscii(const char* s, size_t n) {
  std::u16string w;
  w.reserve(n);
  for (size_t i = 0; i < n; ++i) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[i])));
  return w;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes exactly the given number of digits, highest first, and drops anything above them: 0x2A
// with 4 digits gives "002A". The count must not exceed 16, because a shift of 64 or more is
// undefined.
void AppendHex(std::u16string& s, uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    s.push_back(static_cast<char16_t>(kHexDigits[(value >> shift) & 15]));
}

}  // namespace

// --- numbers and identifiers as wide text ----------------------------------------------------

std::u16string IntToHexW(int digits, int64_t value) {
  // The digit count is a minimum width, never a limit: 0x1F with 4 gives "001F", while 0x12345
  // with 2 still gives "12345".
  if (digits < 1) digits = 0;
  if (digits > 32) digits = 32;
  // Negative values show their two's complement, so -1 becomes sixteen F digits.
  uint64_t v = static_cast<uint64_t>(value);
  // Starting at 1 makes zero print as "0". The loop's bound of 16 also keeps its shift below 64.
  int needed = 1;
  while (needed < 16 && (v >> (needed * 4)) != 0) ++needed;
  // Padding is made here and not by AppendHex, since a width of up to 32 is beyond what a 64-bit
  // shift can serve.
  std::u16string s(static_cast<size_t>(digits > needed ? digits - needed : 0), u'0');
  AppendHex(s, v, needed);
  return s;
}

std::u16string IntToStrW(int32_t value) { return Int64ToStrW(value); }

std::u16string Int64ToStrW(int64_t value) {
  // The longest value, the minimum of int64_t, takes 20 characters. std::to_chars writes no
  // terminating zero, so the length comes from the returned pointer.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return FromAscii(buf, static_cast<size_t>(r.ptr - buf));
}

// The width includes the sign, and longer numbers are returned uncut. With width 4, -7 gives
// "-007" for a zero pad and "  -7" for a blank.
std::u16string IntToStrPadW(int32_t value, int width, char16_t padChar) {
  std::u16string digits = Int64ToStrW(value);
  if (width <= static_cast<int>(digits.size())) return digits;
  size_t pad = static_cast<size_t>(width) - digits.size();
  // "-007", not "00-7": zeros belong between the sign and the digits.
  size_t at = (padChar == u'0' && value < 0) ? 1 : 0;
  digits.insert(at, pad, padChar);
  return digits;
}

// Rounds to the given decimals, then strips what carries no information: with 2 decimals 1.5 gives
// "1.5" and 2.0 gives "2". For -0.004 the text goes from "-0.00" to "-0" and ends as "0".
std::string FixedPointText(int decimals, double value) {
  if (decimals < 0) decimals = 0;
  // DBL_MAX has 309 integer digits; the buffer also holds the decimals asked for.
  std::string s(static_cast<size_t>(400 + decimals), '\0');
  auto r = std::to_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed, decimals);
  // A failed conversion yields an empty string.
  s.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - s.data()) : 0);
  // The fixed form never switches to an exponent; "inf" and "nan" have no point and stay.
  if (decimals > 0 && s.find('.') != std::string::npos && s.find_first_of("eE") == std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zero loop stops at the point, so integer zeros survive: "100.00" becomes "100." and then
    // "100". With 0 decimals there is no point and trimming is skipped, or 100 would shrink to
    // "1".
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A value that rounds to zero is "0", whatever its sign.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

std::u16string FloatToStrW(int decimals, double value) {
  const std::string s = FixedPointText(decimals > 18 ? 18 : decimals, value);
  return FromAscii(s.data(), s.size());
}

// The 38 characters are 32 hex digits, 4 hyphens and 2 braces. The first three fields print as
// numbers, D4 byte by byte with its first two bytes as a group of their own.
std::u16string GUIDToStrW(const TGUID& guid) {
  std::u16string s;
  s.reserve(38);
  s.push_back(u'{');
  AppendHex(s, guid.D1, 8);
  s.push_back(u'-');
  AppendHex(s, guid.D2, 4);
  s.push_back(u'-');
  AppendHex(s, guid.D3, 4);
  s.push_back(u'-');
  AppendHex(s, guid.D4[0], 2);
  AppendHex(s, guid.D4[1], 2);
  s.push_back(u'-');
  for (int i = 2; i < 8; ++i) AppendHex(s, guid.D4[i], 2);
  s.push_back(u'}');
  return s;
}

TGUID NewGUID() {
  uint8_t bytes[16];
  TGUID g;
  if (platform::RandomBytes(bytes, sizeof bytes)) {
    std::memcpy(&g.D1, bytes, 4);
    std::memcpy(&g.D2, bytes + 4, 2);
    std::memcpy(&g.D3, bytes + 6, 2);
    std::memcpy(g.D4, bytes + 8, 8);
    // A random (version 4, RFC 4122 variant) GUID, as the system makes them.
    g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);
    // Keeps the low six bits and forces the top two to binary 10, so 0xFF becomes 0xBF.
    g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
  }
  // Reached only when the platform delivers no random bytes. The clock alone is enough to go on
  // with, because std::random_device may throw and the handler below then leaves this seed
  // unchanged.
  uint64_t seed = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  try {
    std::random_device rd;
    seed ^= static_cast<uint64_t>(rd()) << 32 | rd();
  } catch (...) {
  }
  std::mt19937_64 gen(seed);
  uint64_t a = gen(), b = gen();
  std::memcpy(bytes, &a, 8);
  std::memcpy(bytes + 8, &b, 8);
  std::memcpy(&g.D1, bytes, 4);
  std::memcpy(&g.D2, bytes + 4, 2);
  std::memcpy(&g.D3, bytes + 6, 2);
  std::memcpy(g.D4, bytes + 8, 8);
  return g;
}

bool SameGUID(const TGUID& a, const TGUID& b) { return a == b; }

bool CompareMem(const void* p1, const void* p2, int length) {
  // The order of the tests matters: an empty range is equal even if a pointer is null, and two
  // null pointers are equal. After this, a single null means different.
  if (length <= 0 || p1 == p2) return true;
  if (p1 == nullptr || p2 == nullptr) return false;
  return std::memcmp(p1, p2, static_cast<size_t>(length)) == 0;
}

// Both parts must match, so the same code bound to two different objects counts as two methods.
bool SameMethod(const TMethod& a, const TMethod& b) { return a.Code == b.Code && a.Data == b.Data; }

// Index and count are in char16_t units, not bytes. Zeros inside the range are copied as well, and
// the caller must ensure that index + count stays within the buffer.
std::u16string WideFromBuffer(const char16_t* p, int index, int count) {
  if (p == nullptr || count <= 0 || index < 0) return std::u16string();
  return std::u16string(p + index, static_cast<size_t>(count));
}

// --- arithmetic -------------------------------------------------------------------------------

int64_t MulDiv64(int32_t a, int32_t b, int32_t c) {
  if (c == 0) throw EDivByZero("Division by zero");
  // Widening before the multiplication lets the full product fit, at most 2^62 in size. The
  // division truncates toward zero: 7 * -3 / 2 gives -10.
  return static_cast<int64_t>(a) * b / c;
}

// Returns the previous value. While other threads may use the target, they must access it
// atomically too.
int32_t AtomicExchange(int32_t& target, int32_t value) { return std::atomic_ref<int32_t>(target).exchange(value); }

// --- byte buffers -----------------------------------------------------------------------------

namespace {
// Starts at the highest byte and shifts the lower ones in, so 34 12 00 00 reads as 0x1234. Working
// bytewise makes it independent of alignment and host byte order.
uint64_t ReadLE(const void* buffer, size_t index, int bytes) {
  const auto* p = static_cast<const uint8_t*>(buffer) + index;
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void WriteLE(void* buffer, size_t index, uint64_t v, int bytes) {
  auto* p = static_cast<uint8_t*>(buffer) + index;
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
}  // namespace

int32_t ReadLEInt32(const void* buffer, size_t index) { return static_cast<int32_t>(ReadLE(buffer, index, 4)); }
int64_t ReadLEInt64(const void* buffer, size_t index) { return static_cast<int64_t>(ReadLE(buffer, index, 8)); }
float ReadLEFloat(const void* buffer, size_t index) {
  uint32_t bits = static_cast<uint32_t>(ReadLE(buffer, index, 4));
  float f;
  // Copying the bits avoids an aliasing violation and any numeric conversion.
  std::memcpy(&f, &bits, 4);
  return f;
}
uint32_t ReadBEUInt32(const void* buffer, size_t index) {
  const auto* p = static_cast<const uint8_t*>(buffer) + index;
  // Each byte is widened before its shift; a plain uint8_t promotes to int, and 0x80 or more
  // shifted by 24 would reach the sign bit.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void WriteLEInt32(void* buffer, size_t index, int32_t value) {
  WriteLE(buffer, index, static_cast<uint32_t>(value), 4);
}
void WriteLEInt64(void* buffer, size_t index, int64_t value) {
  WriteLE(buffer, index, static_cast<uint64_t>(value), 8);
}
void WriteLEFloat(void* buffer, size_t index, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteLE(buffer, index, bits, 4);
}

// --- system information -----------------------------------------------------------------------

TWindowsVersion DetectWindowsVersion(uint32_t major, uint32_t minor, const std::string& servicePack) {
  // The results are codes, not an ascending scale: major 3 gives 6 while major 4 gives 1 to 5.
  // Versions from 5.0 on map to 7 and up, for instance 5.2 to 9 and 6.1 to 11, and whatever is
  // newer than 6.2 shares 13.
  if (major < 3) return 0;
  if (major == 3) return 6;
  if (major == 4) {
    if (minor < 10) return 1;
    if (minor < 90) return servicePack == "A" ? 4 : 3;
    return 5;
  }
  if (major == 5) return minor == 0 ? 7 : minor == 1 ? 8 : 9;
  if (major == 6) return minor == 0 ? 10 : minor == 1 ? 11 : minor == 2 ? 12 : 13;
  return 13;
}

namespace {

struct TVersionState {
  TWindowsVersionInfo Info;
  TWindowsVersion Value = 0;
  TVersionState() {
    platform::TReportedVersion v = platform::ReportedWindowsVersion();
    Info.PlatformId = v.PlatformId;
    Info.MajorVersion = v.Major;
    Info.MinorVersion = v.Minor;
    // On this platform kind only the low word counts as the build number: 0x040A08AE is kept as
    // 2222.
    Info.BuildNumber = v.PlatformId == platform::kPlatformWin32Windows ? (v.Build & 0xFFFF) : v.Build;
    Info.ServicePack = v.ServicePack;
    Value = DetectWindowsVersion(v.Major, v.Minor, v.ServicePack);
  }
};

// Being a local static, the record is built on first use, so initialisers in other source files
// can call this before gUnitStart has run.
const TVersionState& VersionState() {
  static const TVersionState state;
  return state;
}

// The first call fixes the zero point of GetTickMs. That function cuts the difference to 32 bits,
// so its count wraps after about 49.7 days.
uint64_t TimeBase() {
  static const uint64_t base = platform::MonotonicMs();
  return base;
}

// Start-up in the order of the system's unit: (DPI declaration: nothing on this platform), the
// time base, the version record and value.
struct TUnitStart {
  // Without this early call the first GetTickMs would set the base within its own subtraction,
  // whose operands have no fixed order, and could come out just below zero and wrap.
  TUnitStart() {
    TimeBase();
    VersionState();
  }
} gUnitStart;

}  // namespace

TWindowsVersion GetWindowsVersion() { return VersionState().Value; }
const TWindowsVersionInfo& GetWindowsVersionInfo() { return VersionState().Info; }
bool IsWin2000OrLater() {
  TWindowsVersion v = GetWindowsVersion();
  return v >= 7 && v <= 13;
}
bool IsWow64() { return false; }

// Replaces %NAME% by the variable's value in one pass. With HOME set to "/u" and X unset,
// "%X%HOME%" gives "%X/u": the lookup of X fails, its characters are copied, and the second
// percent sign then opens HOME.
std::u16string ExpandEnvironmentW(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'%') {
      size_t close = text.find(u'%', i + 1);
      // Requires at least one character between the signs, so "%%" is never looked up and stays as
      // it is.
      if (close != std::u16string::npos && close > i + 1) {
        std::string value;
        if (platform::GetEnvironmentValue(WideToUTF8(text.substr(i + 1, close - i - 1)), value)) {
          out += platform::SystemTextToWide(value);
          // Resumes behind the reference; percent signs inside an inserted value are therefore not
          // expanded again.
          i = close + 1;
          continue;
        }
      }
      // Not a reference: the "%" stays and the closing one may open the next reference.
    }
    out.push_back(text[i++]);
  }
  return out;
}

void GetLocaleRecord(TLocaleRecord& record) {
  platform::TPlatformLocale l = platform::UserLocale();
  // Clears the caller's record first, so lead bytes from an earlier call cannot linger when the
  // locale is not double-byte.
  record = TLocaleRecord();
  record.LocaleId = l.LocaleId;
  // The low 10 bits hold the language and the next 6 the sub-language: 0x0807 splits into 7 and 2,
  // which the name table lists as "German (Swiss)".
  record.PrimaryLanguage = static_cast<uint16_t>(l.LocaleId & 0x3FF);
  record.SubLanguage = static_cast<uint16_t>((l.LocaleId >> 10) & 0x3F);
  record.FarEast = l.DoubleByte;
  const TWindowsVersionInfo& v = GetWindowsVersionInfo();
  // No right-to-left report exists here; from major version 5 on NT the flag is always set.
  record.MiddleEast = v.PlatformId == platform::kPlatformWin32NT && v.MajorVersion >= 5;
  if (record.FarEast)
    for (const auto& range : l.LeadBytes) record.LeadBytes.IncludeRange(range.first, range.second);
}

namespace {

struct TLanguageName {
  uint16_t Primary;
  const char16_t* Name;
  const char16_t* Subs[16];  // names of sub-languages 1 to 16; null: the plain name
};

const TLanguageName kLanguageNames[] = {
    {1,
     u"Arabic",
     {u"Arabic (Saudi Arabia)", u"Arabic (Iraq)", u"Arabic (Egypt)", u"Arabic (Libya)", u"Arabic (Algeria)",
      u"Arabic (Morocco)", u"Arabic (Tunisia)", u"Arabic (Oman)", u"Arabic (Yemen)", u"Arabic (Syria)",
      u"Arabic (Jordan)", u"Arabic (Lebanon)", u"Arabic (Kuwait)", u"Arabic (U.A.E)", u"Arabic (Bahrain)",
      u"Arabic (Qatar)"}},
    {2, u"Bulgarian", {}},
    {3, u"Catalan", {}},
    {4, u"Chinese", {u"Chinese (Taiwan)", u"Chinese (PR China)", u"Chinese (Hong Kong)", u"Chinese (Singapore)"}},
    {5, u"Czech", {}},
    {6, u"Danish", {}},
    {7,
     u"German",
     {nullptr, u"German (Swiss)", u"German (Austrian)", u"German (Luxembourg)", u"German (Liechtenstein)"}},
    {8, u"Greek", {}},
    {9,
     u"English",
     {u"English (USA)", u"English (UK)", u"English (Australian)", u"English (Canadian)", u"English (New Zealand)",
      u"English (Irish)", u"English (South Africa)", u"English (Jamaica)", u"English (Caribbean)", u"English (Belize)",
      u"English (Trinidad)"}},
    {10, u"Spanish", {}},
    {11, u"Finnish", {}},
    {12, u"French", {nullptr, u"French (Belgian)", u"French (Canadian)", u"French (Swiss)", u"French (Luxembourg)"}},
    {13, u"Hebrew", {}},
    {14, u"Hungarian", {}},
    {15, u"Icelandic", {}},
    {16, u"Italian", {nullptr, u"Italian (Swiss)"}},
    {17, u"Japanese", {}},
    {18, u"Korean", {}},
    {19, u"Dutch", {nullptr, u"Dutch (Belgian)"}},
    {20, u"Norwegian", {}},
    {21, u"Polish", {}},
    {22, u"Portugese", {u"Portugese (Brazilian)"}},
    {24, u"Romanian", {}},
    {25, u"Russian", {}},
    {26, u"Croatian", {nullptr, u"Serbian (Latin)", u"Serbian (Cyrillic)"}},
    {27, u"Slovak", {}},
    {28, u"Albanian", {}},
    {29, u"Swedish", {}},
    {30, u"Thai", {}},
    {31, u"Turkish", {}},
    {33, u"Indonesian", {}},
    {34, u"Ukrainian", {}},
    {35, u"Belarusian", {}},
    {36, u"Slovenian", {}},
    {37, u"Estonian", {}},
    {38, u"Latvian", {}},
    {39, u"Lithuanian", {}},
    {41, u"Farsi", {}},
    {42, u"Vietnamese", {}},
    {45, u"Basque", {}},
    {54, u"Afrikaans", {}},
    {56, u"Faeroese", {}},
};

}  // namespace

std::u16string LanguageNameOf(uint32_t primary, uint32_t sub, const std::u16string& def) {
  for (const TLanguageName& l : kLanguageNames) {
    if (l.Primary != primary) continue;
    // Sub-languages count from 1 but the array from 0. A number outside 1 to 16 or an empty slot
    // falls back to the plain name, as 16 with 3 gives "Italian"; the default serves only
    // languages absent from the table.
    if (sub >= 1 && sub <= 16 && l.Subs[sub - 1] != nullptr) return l.Subs[sub - 1];
    return l.Name;
  }
  return def;
}

std::u16string GetLanguageNameW(const std::u16string& def) {
  TLocaleRecord r;
  GetLocaleRecord(r);
  return LanguageNameOf(r.PrimaryLanguage, r.SubLanguage, def);
}

// --- time -------------------------------------------------------------------------------------

uint32_t GetTickMs() { return static_cast<uint32_t>(platform::MonotonicMs() - TimeBase()); }
void SleepMs(uint32_t ms) { platform::SleepMs(ms); }
// Both resolution calls ignore their argument and report success without changing anything.
bool RaiseTimerResolution(uint32_t) { return true; }
bool LowerTimerResolution(uint32_t) { return true; }
TSystemTime GetLocalSystemTime() { return platform::LocalSystemTime(); }
TSystemTime GetUTCSystemTime() { return platform::UtcSystemTime(); }

}  // namespace slm
