/*
 * Answers system queries with POSIX and Linux calls, in the shapes Windows code expects. The
 * user's locale passes through several steps: an environment variable gives a POSIX name, which is
 * split into parts, looked up in a language table and packed into a Windows identifier, from which
 * the lead-byte ranges follow. Paths, environment values, text conversion, time, random bytes and
 * shared libraries are thin layers over system calls that handle retries, short results and
 * malformed input. The one piece of changeable state held here is the atomic clock hook.
 */
#include "platform/base/PlatformSystem.h"

#include <dlfcn.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/PlatformDebug.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace slm::platform {

// The answer is fixed and does not depend on the host; ServicePack stays empty.
TReportedVersion ReportedWindowsVersion() {
  TReportedVersion v;
  v.PlatformId = kPlatformWin32NT;
  v.Major = 10;
  v.Minor = 0;
  v.Build = 19045;  // the last Windows 10 release, so build checks for that system pass
  return v;
}

// --- locale -----------------------------------------------------------------------------------

namespace {

// Pairs an upper-case territory code with its Windows sub-language number. The numbers belong to
// one language: CH is 2 for German but 4 for French.
struct TTerritorySub {
  const char* Territory;
  uint16_t Sub;
};

struct TLanguageEntry {
  const char* Code;  // ISO 639 code as POSIX locale names use it
  uint16_t Primary;
  uint16_t DefaultSub;           // no territory given (and the only one for languages without a table)
  const TTerritorySub* Regions;  // null: every territory gives DefaultSub
  int RegionCount;
};

constexpr TTerritorySub kArabic[] = {{"SA", 1},  {"IQ", 2},  {"EG", 3},  {"LY", 4},  {"DZ", 5},  {"MA", 6},
                                     {"TN", 7},  {"OM", 8},  {"YE", 9},  {"SY", 10}, {"JO", 11}, {"LB", 12},
                                     {"KW", 13}, {"AE", 14}, {"BH", 15}, {"QA", 16}};
constexpr TTerritorySub kChinese[] = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}};
constexpr TTerritorySub kGerman[] = {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}};
constexpr TTerritorySub kEnglish[] = {{"US", 1},  {"GB", 2},  {"AU", 3},  {"CA", 4},  {"NZ", 5},
                                      {"IE", 6},  {"ZA", 7},  {"JM", 8},  {"BZ", 10}, {"TT", 11},
                                      {"ZW", 12}, {"PH", 13}, {"IN", 16}, {"MY", 17}, {"SG", 18}};
constexpr TTerritorySub kSpanish[] = {{"ES", 3},  {"MX", 2},  {"GT", 4},  {"CR", 5},  {"PA", 6},
                                      {"DO", 7},  {"VE", 8},  {"CO", 9},  {"PE", 10}, {"AR", 11},
                                      {"EC", 12}, {"CL", 13}, {"UY", 14}, {"PY", 15}, {"BO", 16},
                                      {"SV", 17}, {"HN", 18}, {"NI", 19}, {"PR", 20}, {"US", 21}};
constexpr TTerritorySub kFrench[] = {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}};
constexpr TTerritorySub kItalian[] = {{"IT", 1}, {"CH", 2}};
constexpr TTerritorySub kDutch[] = {{"NL", 1}, {"BE", 2}};
constexpr TTerritorySub kPortuguese[] = {{"BR", 1}, {"PT", 2}};
constexpr TTerritorySub kSwedish[] = {{"SE", 1}, {"FI", 2}};
constexpr TTerritorySub kCroatian[] = {{"HR", 1}, {"BA", 4}};

// Fills the last two fields of an entry, so the count always matches the table. It needs a real
// array, as sizeof on a pointer would give a wrong count.
#define SLM_REGIONS(table) table, static_cast<int>(sizeof(table) / sizeof(table[0]))

// Windows primary language numbers. Serbian and Bosnian share Croatian's number; the old Serbian
// sub-languages (2 Latin, 3 Cyrillic) are the ones the language names know.
constexpr TLanguageEntry kLanguages[] = {
    {"ar", 1, 1, SLM_REGIONS(kArabic)},
    {"bg", 2, 1, nullptr, 0},
    {"ca", 3, 1, nullptr, 0},
    {"zh", 4, 2, SLM_REGIONS(kChinese)},
    {"cs", 5, 1, nullptr, 0},
    {"da", 6, 1, nullptr, 0},
    {"de", 7, 1, SLM_REGIONS(kGerman)},
    {"el", 8, 1, nullptr, 0},
    {"en", 9, 1, SLM_REGIONS(kEnglish)},
    {"es", 10, 3, SLM_REGIONS(kSpanish)},
    {"fi", 11, 1, nullptr, 0},
    {"fr", 12, 1, SLM_REGIONS(kFrench)},
    {"he", 13, 1, nullptr, 0},
    {"iw", 13, 1, nullptr, 0},
    {"hu", 14, 1, nullptr, 0},
    {"is", 15, 1, nullptr, 0},
    {"it", 16, 1, SLM_REGIONS(kItalian)},
    {"ja", 17, 1, nullptr, 0},
    {"ko", 18, 1, nullptr, 0},
    {"nl", 19, 1, SLM_REGIONS(kDutch)},
    {"nb", 20, 1, nullptr, 0},
    {"no", 20, 1, nullptr, 0},
    {"nn", 20, 2, nullptr, 0},
    {"pl", 21, 1, nullptr, 0},
    {"pt", 22, 1, SLM_REGIONS(kPortuguese)},
    {"rm", 23, 1, nullptr, 0},
    {"ro", 24, 1, nullptr, 0},
    {"ru", 25, 1, nullptr, 0},
    {"hr", 26, 1, SLM_REGIONS(kCroatian)},
    {"sr", 26, 3, nullptr, 0},  // Cyrillic unless the modifier says "latin"
    {"bs", 26, 5, nullptr, 0},
    {"sk", 27, 1, nullptr, 0},
    {"sq", 28, 1, nullptr, 0},
    {"sv", 29, 1, SLM_REGIONS(kSwedish)},
    {"th", 30, 1, nullptr, 0},
    {"tr", 31, 1, nullptr, 0},
    {"ur", 32, 1, nullptr, 0},
    {"id", 33, 1, nullptr, 0},
    {"uk", 34, 1, nullptr, 0},
    {"be", 35, 1, nullptr, 0},
    {"sl", 36, 1, nullptr, 0},
    {"et", 37, 1, nullptr, 0},
    {"lv", 38, 1, nullptr, 0},
    {"lt", 39, 1, nullptr, 0},
    {"tg", 40, 1, nullptr, 0},
    {"fa", 41, 1, nullptr, 0},
    {"vi", 42, 1, nullptr, 0},
    {"hy", 43, 1, nullptr, 0},
    {"az", 44, 1, nullptr, 0},
    {"eu", 45, 1, nullptr, 0},
    {"mk", 47, 1, nullptr, 0},
    {"af", 54, 1, nullptr, 0},
    {"ka", 55, 1, nullptr, 0},
    {"fo", 56, 1, nullptr, 0},
    {"hi", 57, 1, nullptr, 0},
    {"mt", 58, 1, nullptr, 0},
    {"ga", 60, 1, nullptr, 0},
    {"ms", 62, 1, nullptr, 0},
    {"kk", 63, 1, nullptr, 0},
    {"ky", 64, 1, nullptr, 0},
    {"sw", 65, 1, nullptr, 0},
    {"uz", 67, 1, nullptr, 0},
    {"tt", 68, 1, nullptr, 0},
    {"bn", 69, 1, nullptr, 0},
    {"pa", 70, 1, nullptr, 0},
    {"gu", 71, 1, nullptr, 0},
    {"ta", 73, 1, nullptr, 0},
    {"te", 74, 1, nullptr, 0},
    {"kn", 75, 1, nullptr, 0},
    {"ml", 76, 1, nullptr, 0},
    {"mr", 78, 1, nullptr, 0},
    {"mn", 80, 1, nullptr, 0},
    {"cy", 82, 1, nullptr, 0},
    {"gl", 86, 1, nullptr, 0},
};

#undef SLM_REGIONS

// English (United States): sub-language 1 << 10 | primary language 9.
constexpr uint32_t kDefaultLocaleId = 1033;

struct TPosixLocaleParts {
  std::string Language, Territory, Modifier;
};

// The modifier is cut off first, then the codeset, then the territory. "sr_RS.UTF-8@latin" gives
// "sr", "RS" and "latin". A missing separator makes find return npos, and substr then keeps the
// whole text.
TPosixLocaleParts SplitPosixName(const std::string& name) {
  // language[_territory][.codeset][@modifier]
  TPosixLocaleParts p;
  size_t at = name.find('@');
  std::string head = name.substr(0, at);
  if (at != std::string::npos) p.Modifier = name.substr(at + 1);
  head = head.substr(0, head.find('.'));
  size_t us = head.find('_');
  p.Language = head.substr(0, us);
  if (us != std::string::npos) p.Territory = head.substr(us + 1);
  // Case is changed for ASCII letters by hand, so the result does not depend on the C locale. The
  // language table holds lower-case codes and the territory tables upper-case ones.
  for (char& c : p.Language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (char& c : p.Territory)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (char& c : p.Modifier)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return p;
}

// Expects a lower-case code and returns a pointer into the constant table, or null for names such
// as "c" and "posix".
const TLanguageEntry* FindLanguage(const std::string& code) {
  for (const TLanguageEntry& e : kLanguages)
    if (code == e.Code) return &e;
  return nullptr;
}

uint16_t SubLanguageOf(const TLanguageEntry& e, const TPosixLocaleParts& p) {
  // Serbian is decided by script, not territory, so this test comes before the territory is looked
  // at.
  if (std::strcmp(e.Code, "sr") == 0) return p.Modifier == "latin" ? 2 : 3;
  if (p.Territory.empty() || e.Regions == nullptr) return e.DefaultSub;
  for (int i = 0; i < e.RegionCount; ++i)
    if (p.Territory == e.Regions[i].Territory) return e.Regions[i].Sub;
  return 0;  // a region the system has no sub-language for: the neutral form of the language
}

}  // namespace

// A variable that is set but empty is passed over. One set to "C" still ends the search, even when
// a later variable names a language.
std::string UserLocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return std::string();
}

// The low ten bits hold the primary language and the bits above them the sub-language. For "en_GB"
// that is 2 << 10 | 9 = 2057. An unlisted German territory gives sub-language 0 and so just 7,
// while an unknown language gives the full default 1033.
uint32_t LocaleIdOfPosixName(const std::string& name) {
  TPosixLocaleParts p = SplitPosixName(name);
  const TLanguageEntry* e = FindLanguage(p.Language);
  if (e == nullptr) return kDefaultLocaleId;
  return static_cast<uint32_t>(SubLanguageOf(*e, p)) << 10 | e->Primary;
}

TPlatformLocale UserLocale() {
  TPlatformLocale l;
  l.LocaleId = LocaleIdOfPosixName(UserLocaleName());
  // Takes the primary language back out of the identifier: 1041 (Japanese) & 0x3FF = 17.
  uint32_t primary = l.LocaleId & 0x3FF;
  // The ANSI code page of the far-east languages is a double-byte one: 932, 936, 949 or 950.
  if (primary == 17) {
    // Both ends of a range are inclusive. The gap between the two ranges holds the single-byte
    // half-width katakana, which must not be taken for lead bytes.
    l.DoubleByte = true;
    l.LeadBytes = {{0x81, 0x9F}, {0xE0, 0xFC}};
  } else if (primary == 4 || primary == 18) {  // 936, 949 and 950 share one lead-byte range
    l.DoubleByte = true;
    l.LeadBytes = {{0x81, 0xFE}};
  }
  return l;
}

// --- program, environment, directories ---------------------------------------------------------

std::string ProgramFolder() {
  std::string file = ProgramFileName();
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  // The slash is kept, so callers can append a file name directly.
  return file.substr(0, slash + 1);
}

// On false, value is empty. A variable that is set to nothing gives true with an empty value, so
// the result must be checked to tell the two apart.
bool GetEnvironmentValue(const std::string& name, std::string& value) {
  value.clear();
  // An equals sign ends the name in an environment entry, so it cannot be part of one.
  if (name.empty() || name.find('=') != std::string::npos) return false;
  if (const char* v = std::getenv(name.c_str())) {
    value = v;
    return true;
  }
  // Reached when the exact name is not set. If several entries differ only in case, the first in
  // the environment wins.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* entry = *e;
    const char* eq = std::strchr(entry, '=');
    // Comparing lengths first keeps "PATH" from matching the start of "PATHEXT=...".
    if (eq == nullptr || static_cast<size_t>(eq - entry) != name.size()) continue;
    if (::strncasecmp(entry, name.c_str(), name.size()) == 0) {
      value = eq + 1;
      return true;
    }
  }
  return false;
}

// Starts with 256 bytes and doubles the buffer while getcwd reports ERANGE. Other errors end the
// loop at once, and so does a failure with a buffer above 1 MiB. On false, dir is empty.
bool GetCurrentDirectory(std::string& dir) {
  dir.clear();
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      // Copies up to the zero that getcwd wrote and leaves out the unused rest of the buffer.
      dir = buf.c_str();
      return true;
    }
    if (errno != ERANGE || buf.size() > (1u << 20)) return false;
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDirectory(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }

// Decodes one sequence per round and moves on by its length, at least one byte, so the loop always
// ends. Where a lead byte lacks its continuation bytes, that byte alone becomes U+FFFD and
// decoding resumes at the next one. A text ending in E2 82 therefore gives two replacement
// characters.
std::u16string SystemTextToWide(const std::string& text) {
  std::u16string out;
  // UTF-16 needs no more units than UTF-8 has bytes, so the string does not grow again.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  // Checks the bounds before reading, so a sequence cut off at the end of the text is not read
  // past it.
  auto cont = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = s[i];
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      // Lead bytes C0 and C1 could only start over-long forms, which is why the next range begins
      // at C2.
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF && cont(1)) {
      cp = (b & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
      cp = (b & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      len = 3;
      // The whole three-byte sequence becomes one replacement character: E0 80 80 gives a single
      // U+FFFD.
      if (cp < 0x800) cp = 0xFFFD;  // over-long
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      cp = (b & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
      len = 4;
      // Rejects over-long forms and values above the Unicode range, which F0 and F4 can still
      // encode.
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else {
      cp = 0xFFFD;
      len = 1;
    }
    // Splits the value into a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D
    // give D83D and its lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// --- time -------------------------------------------------------------------------------------

namespace {
// Atomic, so the hook can be swapped while other threads read the clock.
std::atomic<MonotonicClockHook> gClockHook{nullptr};
}  // namespace

MonotonicClockHook SetMonotonicClockHook(MonotonicClockHook hook) { return gClockHook.exchange(hook); }

uint64_t MonotonicMs() {
  // The hook is loaded once into a local, so a swap to null between the test and the call does no
  // harm.
  if (MonotonicClockHook hook = gClockHook.load(std::memory_order_acquire)) return hook();
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened before the multiplication, so the product is computed in 64 bits.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMs(uint32_t ms) {
  // nanosleep wants the nanoseconds below one second, so 2500 ms becomes 2 s and 500000000 ns.
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // After a signal this holds the time still to sleep. Resuming with it keeps signals from cutting
  // the sleep short or starting it over.
  timespec rem{};
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

namespace {
TSystemTime SystemTimeOf(bool local) {
  // Date and milliseconds come from this one reading, so they belong to the same instant.
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  if (local)
    ::localtime_r(&ts.tv_sec, &tm);
  else
    ::gmtime_r(&ts.tv_sec, &tm);
  TSystemTime t;
  // tm counts years from 1900 and months from 0, while the record wants the full year and months
  // from 1. Weekdays count from Sunday = 0 in both.
  t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.wDay = static_cast<uint16_t>(tm.tm_mday);
  t.wHour = static_cast<uint16_t>(tm.tm_hour);
  t.wMinute = static_cast<uint16_t>(tm.tm_min);
  t.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap seconds in the record
  t.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000L);
  return t;
}
}  // namespace

TSystemTime LocalSystemTime() { return SystemTimeOf(true); }
TSystemTime UtcSystemTime() { return SystemTimeOf(false); }

// --- randomness -------------------------------------------------------------------------------

bool RandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// --- shared libraries -------------------------------------------------------------------------

void* LoadSharedLibrary(const std::string& name) {
  // dlopen treats an empty name as the main program, so it is refused here.
  if (name.empty()) return nullptr;
  if (name.find('/') == std::string::npos) {
    std::string local = ProgramFolder() + name;
    // A file that exists but fails to load does not end the attempt; the system search below is
    // still tried.
    if (::access(local.c_str(), F_OK) == 0)
      if (void* h = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load
  // instead of a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* name) {
  // A null handle can have a special meaning to dlsym, so it is not passed on.
  if (library == nullptr || name == nullptr) return nullptr;
  return ::dlsym(library, name);
}

// dlopen counts its loads, so each successful LoadSharedLibrary needs its own call here. Symbols
// taken from the library must not be used after the last one.
bool FreeSharedLibrary(void* library) { return library != nullptr && ::dlclose(library) == 0; }

}  // namespace slm::platform
