/*
 * Bridges code-page strings to the wide-character file, drive and message-box services, formats
 * sizes and numbers, scales and blends for the screen, and does the suite's web transfers through
 * libcurl. A download runs in one blocking call: Perform opens a session, builds a request, and
 * the callbacks push the body into the caller's stream while filling a TTransfer. A client request
 * is driven step by step instead: open, add headers, begin, write pieces, end, read the reply,
 * close. The session is what these requests share; its abort flag and list of running transfers
 * let another thread stop them, so it has to outlive its requests.
 */
#include "foundation/desktop/winExtCommon.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/streams/kvDiskUtils.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/desktop/winShellUtils.h"
#include "foundation/app/winWndAPI.h"

namespace slm {

namespace {

// The empty text is answered first because the call below passes the size minus one, which would
// be -1.
std::u16string AnsiToWide(const std::string& s) {
  if (s.empty()) return {};
  return CodePageToWide(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()) - 1, 0,
                        static_cast<int>(s.size()), CP_ACP);
}

std::string WideToAnsi(const std::u16string& s) {
  std::vector<uint8_t> bytes = WideToCodePage(s.data(), static_cast<int>(s.size()), CP_ACP);
  return std::string(bytes.begin(), bytes.end());
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && s.back() == '/'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the letters a to z are folded; bytes from 0x80 up must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// The drives of the drive manager as (root, kind) pairs; none when it has none.
std::vector<TDriveRootA> DriveRoots() {
  std::vector<TDriveRootA> roots;
  TRef<TDriveManager> manager = TRef<TDriveManager>::Adopt(GetDriveManager());
  if (!manager) return roots;
  TRef<TDrives> drives = TRef<TDrives>::Adopt(manager->GetDrives());
  if (!drives) return roots;
  for (int32_t i = 0; i < drives->Count(); ++i) {
    TDrive* d = drives->Items(i);
    roots.push_back({IncludeTrailingBackslashA(WideToAnsi(d->Root())), d->Kind()});
  }
  return roots;
}

// The digits of a non-negative value with the separator between groups of three.
std::string GroupThousands(const std::string& digits, char separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // (n - i) is the number of digits still to come: for "1234567" it is 6 at i = 1 and 3 at i =
    // 4, which gives "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// value with two decimals, rounded half away from zero, the interface's decimal separator and
// thousands separators ("," or, where "," is the decimal separator, ".").
std::string FormatNumber2(double value) {
  const char16_t localSeparator = LocalFormats().DecimalSeparator;
  // The result is built from single bytes, so a separator outside ASCII gives way to ".".
  const char decimal = localSeparator > 0 && localSeparator < 0x80 ? static_cast<char>(localSeparator) : '.';
  const char thousands = decimal == ',' ? '.' : ',';
  const bool negative = value < 0;
  // The half is added to the absolute value, so both signs round alike: 1234.567 becomes 123457.2,
  // is cut to 123457 hundredths and prints as "1,234.57".
  const double scaled = (negative ? -value : value) * 100.0 + 0.5;
  // Written as a negated "less than" because NaN fails any comparison: NaN and huge values both
  // stop here, before a cast to an integer that could not hold them.
  if (!(scaled < 9.2e18)) return std::string(negative ? "-0" : "0") + decimal + "00";  // never a byte size
  const auto cents = static_cast<uint64_t>(scaled);
  std::string fraction = std::to_string(cents % 100);
  // 5 hundredths must print as "05", not "5".
  if (fraction.size() < 2) fraction.insert(0, "0");
  return (negative ? "-" : "") + GroupThousands(std::to_string(cents / 100), thousands) + decimal + fraction;
}

// 96 is the scale at which ScaleForDpi returns sizes unchanged. The value stays positive, as the
// setter drops anything else.
std::atomic<int32_t> gPixelsPerInch{96};

// a * b / c rounded to the nearest, halves away from zero (0 when c is 0).
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // The product of two 32-bit values fits 64 bits, so nothing overflows before the division.
  int64_t n = static_cast<int64_t>(a) * b;
  int64_t d = c;
  // The sign moves to the numerator, since the rounding below needs a positive divisor.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // Integer division cuts toward zero, so half the divisor is added to the absolute value first:
  // 10 * 120 / 96 is (1200 + 48) / 96 = 13, and -10 gives -13.
  const int64_t q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

// --- TExtCommon --------------------------------------------------------------------------------

std::string TExtCommon::GetLongPath(const std::string& path) const { return path; }

// Leaves the text as it is, and ByteSizeText takes a text that is still empty as the sign to use
// its own units.
void TExtCommon::FormatByteSize(std::string&, int64_t) const {}

const TExtCommon& ExtCommon() {
  // Built on the first call; the language makes simultaneous first calls wait for that one
  // construction.
  static const TExtCommon instance;
  return instance;
}

bool IsXPOrLater(const TWindowsVersionInfo& v) {
  // Anything above 5.0 on platform 2: 5.0 is false, 5.1 and 6.0 are true.
  return v.PlatformId == 2 && (v.MajorVersion > 5 || (v.MajorVersion == 5 && v.MinorVersion > 0));
}

// Looks at the major version alone: 5.2 is false, 6.0 is true.
bool IsVistaOrLater(const TWindowsVersionInfo& v) { return v.MajorVersion > 5; }

bool IsXPOrLater() { return IsXPOrLater(GetWindowsVersionInfo()); }

bool IsVistaOrLater() { return IsVistaOrLater(GetWindowsVersionInfo()); }

// --- paths and files ---------------------------------------------------------------------------

std::string IncludeTrailingBackslashA(const std::string& path) {
  // An empty path stays empty; with a separator added it would name the root "/".
  return path.empty() || EndsWithSeparator(path) ? path : path + '/';
}

std::string ExcludeTrailingBackslashA(const std::string& path) {
  // Takes off one separator at most, and turns "/" into an empty text. A caller that must tell the
  // root from no path has to handle "/" itself, as IsDriveRootA does.
  return EndsWithSeparator(path) ? path.substr(0, path.size() - 1) : path;
}

// 0 stands for an empty file as well as for an empty path, a file that cannot be opened and a size
// that cannot be read, so callers cannot tell these apart.
int64_t FileSizeA(const std::string& path) {
  if (path.empty()) return 0;
  TFileHandle h = FileAPI->CreateFile(AnsiToWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
  if (h == kNoFileHandle) return 0;
  int64_t size = FileAPI->GetFileSize(h);
  FileAPI->CloseHandle(h);
  return size < 0 ? 0 : size;
}

std::string TempPathA() {
  return IncludeTrailingBackslashA(ExtCommon().GetLongPath(WideToAnsi(GetTempFolder(false))));
}

std::string GetSpecialFolderA(int32_t csidl) { return IncludeTrailingBackslashA(WideToAnsi(SpecialFolderPath(csidl))); }

std::string GetLongPathA(const std::string& path) {
  if (!ExtCommon().HasGetLongPathName()) return LongPathFallbackA(path);
  // The call fails for a missing path, which then comes back unchanged: either way the path.
  return path;
}

// Rebuilds the path from its last part upward. Each level looks its name up in the listing of its
// folder, takes the name as listed there, and calls itself for the folder. A missing path gives an
// empty text.
std::string LongPathFallbackA(const std::string& path) {
  const std::u16string wide = AnsiToWide(path);
  if (path.empty() || FileAPI->GetAttributes(wide) == -1) return {};
  const std::u16string name = ExtractFileNameW(wide);
  const std::u16string folder = ExtractFilePathW(wide, false);
  // Ends the recursion: with no folder, no name or nothing beyond the root there is no listing to
  // look in.
  if (folder.empty() || name.empty() || PathRootLength(wide) == static_cast<int>(wide.size())) return path;
  TFindData data;
  TSearchHandle h = FileAPI->FindFirst(JoinPathW(folder, u"*"), data);
  if (h == kNoSearchHandle) return path;
  std::u16string longName;
  bool found = false;
  do {
    // The given name may be the entry's own or its alternate one; in both cases the entry's own
    // name is used.
    if (data.Name == name || (!data.AlternateName.empty() && data.AlternateName == name)) {
      longName = data.Name;
      found = true;
      break;
    }
  } while (FileAPI->FindNext(h, data));
  // Closed before the recursion, so a deep path holds one search open at a time.
  FileAPI->FindClose(h);
  if (!found) return path;
  const std::string folderA = WideToAnsi(folder);
  // The root counts as an empty base because "/" is added below: for "/a/b" the inner call gives
  // "" + "/" + "a", the outer one "/a" + "/" + "b". Without this the result would start with "//".
  const std::string base = folderA == "/" ? std::string() : LongPathFallbackA(folderA);
  return base + "/" + WideToAnsi(longName);
}

// A driveType of -1 takes drives of every kind. What the list held before is dropped.
void ListDrivesA(std::vector<TDriveRootA>& list, int32_t driveType) {
  list.clear();
  for (TDriveRootA& r : DriveRoots())
    if (driveType == -1 || r.DriveType == driveType) list.push_back(std::move(r));
}

// Compares without the closing separator and without regard to ASCII case, so a root matches
// whether or not it is written with its "/".
bool IsDriveRootA(const std::string& path) {
  // The file system's root "/" keeps its separator, so that an empty path is no root.
  const auto withoutSeparator = [](const std::string& s) { return s == "/" ? s : ExcludeTrailingBackslashA(s); };
  const std::string p = withoutSeparator(path);
  if (p.empty()) return false;
  for (const TDriveRootA& r : DriveRoots())
    if (SameTextAscii(p, withoutSeparator(r.Root))) return true;
  return false;
}

// --- sizes and text ----------------------------------------------------------------------------

void ByteSizeText(std::string& text, int64_t size) {
  // The result never depends on what the variable held before.
  text.clear();
  // The replaceable formatter goes first; whatever it writes is final.
  ExtCommon().FormatByteSize(text, size);
  if (!text.empty()) return;
  // The unit changes at powers of ten but the divisors are powers of 1024: 1000 gives 0.98 KB and
  // 1000000 gives 0.95 MB, so a KB or MB figure stays below 1000. Negative sizes end up in this
  // first branch as plain bytes.
  if (size < 1000) text = std::to_string(size) + " B";
  else if (size < 1000000) text = FormatNumber2(static_cast<double>(size) / 1024.0) + " KB";
  else if (size < 1000000000) text = FormatNumber2(static_cast<double>(size) / 1048576.0) + " MB";
  else text = FormatNumber2(static_cast<double>(size) / 1073741824.0) + " GB";
}

std::string ZeroPad(int64_t number, int32_t width) {
  std::string digits = std::to_string(number);
  const bool negative = number < 0;
  // The sign is cut from the text rather than by negating the number, which would overflow for the
  // smallest 64-bit value.
  if (negative) digits.erase(0, 1);
  // The minus sign counts toward the width: -5 in width 4 has room for 4 - 1 - 1 = 2 zeros and
  // gives "-005". A number longer than the width is not cut.
  const int32_t room = width - static_cast<int32_t>(digits.size()) - (negative ? 1 : 0);
  if (room > 0) digits.insert(0, static_cast<size_t>(room), '0');
  return negative ? "-" + digits : digits;
}

int32_t ShowMessageBoxA(HWND window, const std::string& text, const std::string& caption, uint32_t flags) {
  return WndAPI()->MessageBox(window, AnsiToWide(text), AnsiToWide(caption), flags);
}

// --- screen ------------------------------------------------------------------------------------

int32_t ScreenPixelsPerInch() { return gPixelsPerInch.load(std::memory_order_acquire); }

void SetScreenPixelsPerInch(int32_t pixelsPerInch) {
  // Zero and negative values are ignored and the former resolution stays in force.
  if (pixelsPerInch > 0) gPixelsPerInch.store(pixelsPerInch, std::memory_order_release);
}

int32_t ScaleForDpi(int32_t value) {
  // Read once, so a change from another thread cannot fall between the test and the calculation.
  // At 120 a value of 10 becomes 12.5, rounded to 13.
  const int32_t ppi = ScreenPixelsPerInch();
  return ppi == 96 ? value : MulDivRound(value, ppi, 96);
}

// --- rectangles and pixels ---------------------------------------------------------------------

bool IntersectRects(TRect& result, const TRect& a, const TRect& b) {
  // The new rectangle is complete before it is assigned, so result may be the same object as a or
  // b.
  result = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
  // Only a negative extent counts as no overlap. Rectangles that merely touch, such as 0 to 10 and
  // 10 to 20, give true with a width of 0.
  if (result.Right < result.Left || result.Bottom < result.Top) {
    result = TRect{};
    return false;
  }
  return true;
}

// Blends three colour bytes by the source's fourth byte, its alpha. The fourth byte of dest is not
// touched.
void BlendPixel(uint8_t* dest, const uint8_t* source) {
  const int32_t alpha = source[3];
  if (alpha == 0) return;
  for (int i = 0; i < 3; ++i) {
    // Full alpha needs its own case because the shift divides by 256, not 255: 255 over 0 would
    // come out as 254. In the other branch alpha 128 takes 100 toward 200 by 12800 >> 8 = 50, to
    // 150.
    if (alpha == 255) dest[i] = source[i];
    else dest[i] = static_cast<uint8_t>(dest[i] + ((alpha * (source[i] - dest[i])) >> 8));
  }
}

// --- web ---------------------------------------------------------------------------------------

struct TInternetSession {
  std::string NoProxy;  // the environment's list with the loopback addresses added
  std::string CaFile;   // the environment's authorities; empty: the system's
  // A client's session (the downloads use neither).
  std::string Agent;
  std::string CertificateFile;  // the client's own authority, before the environment's
  // Never cleared once set: an aborted session opens no further requests. Atomic because the abort
  // may come from another thread than the transfer.
  std::atomic<bool> Aborted{false};
  std::mutex Lock;               // guards Running
  std::vector<CURLM*> Running;   // the transfers under way, woken by an abort
};

namespace {

constexpr const char* kUserAgent = "Mozilla/4.0";
// Serves both as libcurl's receive buffer size and as the step in which OnBody writes, counts and
// reports progress.
constexpr size_t kBlockSize = 1024;

bool GlobalInit() {
  // The static runs libcurl's global set-up once, even when several threads arrive together. A
  // failure is remembered too, and no session opens after it.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// The first of the two variables that is not empty is used; they are not merged. Its entries must
// be carried over here because CURLOPT_NOPROXY takes the place of the variable inside libcurl.
std::string NoProxyList() {
  std::string list;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      list = v;
      break;
    }
  }
  if (!list.empty()) list += ',';
  return list + "localhost,127.0.0.1,::1";
}

// The authorities a user names for curl and OpenSSL replace the system's.
std::string CaFileOfEnvironment() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    // A variable set to an empty text counts as not set, and the next one is tried.
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return {};
}

// What the callbacks of one transfer leave for the code that started it. They run inside
// curl_easy_perform on the calling thread, so no lock is needed, but the object must live until
// that call is over.
struct TTransfer {
  CURL* Curl = nullptr;
  TStream* Stream = nullptr;  // null: the body is not wanted
  const TDownloadProgress* Progress = nullptr;
  int64_t MaxBytes = 0;
  // Grows only after a block has been written; Perform compares it with the announced length.
  int64_t Received = 0;
  bool Started = false;  // the final response's head arrived with a success status
  // Set when the progress callback asks for an end, as opposed to an error.
  bool Stopped = false;
  bool Failed = false;   // error status or a stream that could not be written
};

bool SuccessStatus(long status) { return status >= 200 && status <= 299; }

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  // The blank line ends a head; redirects and interim responses have heads of their own.
  if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
    long status = 0;
    curl_easy_getinfo(t->Curl, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's head has a 3xx status and an interim one 1xx, so neither starts the transfer;
    // the flag keeps the start from being reported twice.
    if (SuccessStatus(status) && !t->Started) {
      t->Started = true;
      if (t->Progress && *t->Progress) {
        try {
          (*t->Progress)(0.0);
        } catch (...) {
          // An exception must not pass through libcurl's C code. It becomes a flag, and the short
          // return value makes libcurl give up.
          t->Failed = true;
          return 0;
        }
      }
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->Curl, CURLINFO_RESPONSE_CODE, &status);
  // The body of an error reply never reaches the stream.
  if (!SuccessStatus(status)) {
    t->Failed = true;
    return 0;
  }
  // Taking fewer bytes than offered ends the transfer with CURLE_WRITE_ERROR, which
  // GetContentLength expects.
  if (!t->Stream) return 0;  // only the head was wanted
  try {
    for (size_t done = 0; done < n;) {
      const int32_t block = static_cast<int32_t>(std::min(kBlockSize, n - done));
      // A body without an announced length is counted as it comes.
      if (t->Received + block > t->MaxBytes) {
        // Tested before the write, so the stream never receives more than MaxBytes: with a limit
        // of 1500, one block of 1024 is written and a second full one is refused.
        t->Failed = true;
        return 0;
      }
      std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data) + done, static_cast<size_t>(block));
      if (t->Stream->Write(bytes, 0, block) != block) {
        t->Failed = true;
        return 0;
      }
      done += static_cast<size_t>(block);
      t->Received += block;
      // The callback gets the total including this block. When it returns false the transfer
      // stops, and what has been written stays in the stream.
      if (t->Progress && *t->Progress && !(*t->Progress)(static_cast<double>(t->Received))) {
        t->Stopped = true;
        return 0;
      }
    }
  } catch (...) {
    t->Failed = true;
    return 0;
  }
  return n;
}

// What every transfer has: certificates and names checked, the session's proxy exceptions, and
// the limits for a peer that cannot be reached or stalls.
void SetSafetyOptions(CURL* c, HINTERNET session) {
  // Without this libcurl may use signals for its timeouts, which does not go together with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, session->NoProxy.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Ends a transfer that stays below 1 byte per second for 60 seconds. There is no limit on the
  // total time, so a slow but moving one may go on.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  // The client's own authority file wins over the environment's; with neither, libcurl keeps its
  // default.
  const std::string& authority = !session->CertificateFile.empty() ? session->CertificateFile : session->CaFile;
  if (!authority.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, authority.c_str());
}

// A request for the address with the session's settings; null when it cannot be made.
CURL* NewRequest(HINTERNET session, const std::string& url, TTransfer& t, curl_slist* headers,
                 const TDownloadOptions& options) {
  CURL* c = curl_easy_init();
  if (!c) return nullptr;
  t.Curl = c;
  // The limit works twice: libcurl checks the announced length against it, and OnBody the bytes
  // that really arrive.
  t.MaxBytes = options.MaxBytes;
  const char* protocols = options.HttpsOnly ? "https" : "http,https";
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK;
  // Redirects get the same restriction, or an address limited to https could lead on to plain
  // http.
  ok = ok && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK;
  // An announced length above the limit refuses the body before it comes.
  ok = ok && curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes)) == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(c);
    return nullptr;
  }
  SetSafetyOptions(c, session);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  // libcurl keeps the pointer and does not copy the list, so the caller may free it only after the
  // handle is gone. The same holds for t, which the callbacks receive.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  return c;
}

// Runs a request; the result code and the final status.
CURLcode Perform(const std::string& url, TTransfer& t, long& status, const TDownloadOptions& options) {
  status = 0;
  HINTERNET session = OpenInternet();
  if (!session) return CURLE_FAILED_INIT;
  curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
  if (headers) headers = curl_slist_append(headers, "Cache-Control: no-cache");
  CURLcode rc = CURLE_FAILED_INIT;
  if (CURL* c = headers ? NewRequest(session, url, t, headers, options) : nullptr) {
    rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    // Catches a body that came out shorter or longer than announced. The length is -1 when the
    // server named none, and then nothing is compared.
    if (rc == CURLE_OK && curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0 && t.Stream && t.Received != length)
      rc = CURLE_PARTIAL_FILE;
    t.Curl = nullptr;
    // The handle goes before the header list it still points to.
    curl_easy_cleanup(c);
  }
  curl_slist_free_all(headers);
  CloseInternet(session);
  return rc;
}

}  // namespace

HINTERNET OpenInternet() {
  if (!GlobalInit()) return nullptr;
  auto* session = new TInternetSession;
  // The environment is read for each new session, so a changed variable takes effect with the next
  // one.
  session->NoProxy = NoProxyList();
  session->CaFile = CaFileOfEnvironment();
  return session;
}

// Requests keep a plain pointer to their session and use its lock when they are closed, so close
// them first.
void CloseInternet(HINTERNET session) { delete session; }

bool DownloadToStream(const std::string& url, TStream* stream, const TDownloadProgress& progress,
                      const TDownloadOptions& options) {
  if (url.empty() || !stream || options.MaxBytes < 0) return false;
  TTransfer t;
  t.Stream = stream;
  t.Progress = &progress;
  long status = 0;
  const CURLcode rc = Perform(url, t, status, options);
  // A false result does not mean an untouched stream: blocks written before the failure are still
  // in it.
  return rc == CURLE_OK && SuccessStatus(status) && !t.Failed && !t.Stopped;
}

bool DownloadToFile(const std::string& url, const std::u16string& fileName, const TDownloadProgress& progress,
                    const TDownloadOptions& options) {
  TSafeFileStream* file = nullptr;
  try {
    file = New<TSafeFileStream>(fileName);
  } catch (...) {
    return false;
  }
  bool ok = DownloadToStream(url, file, progress, options);
  if (ok) {
    try {
      // Reached only after a complete download; a failure here turns the whole result to false.
      file->Commit();
    } catch (...) {
      ok = false;
    }
  }
  try {
    // Runs whether or not the download worked, and an exception from it changes nothing in the
    // result.
    file->Free();
  } catch (...) {
  }
  return ok;
}

// Starts an ordinary request without a stream, so OnBody breaks it off once the head has been
// read. 0 covers a failure, an unannounced length and an empty body alike.
int64_t GetContentLength(const std::string& url, const TDownloadOptions& options) {
  if (url.empty()) return 0;
  TTransfer t;
  long status = 0;
  HINTERNET session = OpenInternet();
  if (!session) return 0;
  curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
  int64_t result = 0;
  // The length is wanted whatever it is: the limit is the download's business.
  TDownloadOptions headOptions = options;
  headOptions.MaxBytes = INT64_MAX;
  if (CURL* c = headers ? NewRequest(session, url, t, headers, headOptions) : nullptr) {
    // The head is all that is wanted: the body is refused at its first byte.
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    // The write error is the normal outcome here, being the refused body. Started shows that the
    // head of a successful response had arrived before it.
    if ((rc == CURLE_OK || rc == CURLE_WRITE_ERROR) && t.Started && SuccessStatus(status) &&
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      result = length;
    t.Curl = nullptr;
    curl_easy_cleanup(c);
  }
  curl_slist_free_all(headers);
  CloseInternet(session);
  return result;
}

// --- requests of a client ------------------------------------------------------------------

struct TInternetRequest {
  // Not owned, and needed until CloseRequest has run.
  TInternetSession* Session = nullptr;
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  // True while Easy is attached to Multi and Multi is listed in the session's Running.
  bool InMulti = false;
  std::vector<std::string> Headers;  // added lines, merged by name
  // Owned by the request and freed in CloseRequest, since libcurl reads it during the transfer
  // without copying it.
  curl_slist* HeaderList = nullptr;
  // Set even when beginning fails, so a request can be begun once only and takes no headers
  // afterwards.
  bool Begun = false;
  // The transfer is over and Result holds its outcome; the reply can be read from then on.
  bool Done = false;
  CURLcode Result = CURLE_OK;
  // The piece being handed over, and whether the writer has ended.
  const uint8_t* Piece = nullptr;
  size_t PieceSize = 0;
  // Bytes of the piece are still waiting while this is below PieceSize.
  size_t PieceAt = 0;
  bool Finishing = false;
  // OnRequestRead ran out of bytes and put the upload on hold; Drive has to resume it.
  bool Paused = false;
  std::string Reply;
  size_t ReplyAt = 0;
  bool ReplyTooLong = false;
  long Status = 0;
};

namespace {

constexpr size_t kMaxReply = 4 * 1024 * 1024;
// The longest single wait in Drive, after which the abort flag is looked at again even if nothing
// woke the poll.
constexpr int kPollMs = 1000;

bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

size_t OnRequestRead(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<TInternetRequest*>(user);
  if (r->Session->Aborted.load()) return CURL_READFUNC_ABORT;
  const size_t room = size * count;
  if (r->PieceAt < r->PieceSize) {
    // libcurl may offer less room than the piece needs; the rest goes out with the next calls.
    const size_t n = std::min(room, r->PieceSize - r->PieceAt);
    std::memcpy(buffer, r->Piece + r->PieceAt, n);
    r->PieceAt += n;
    return n;
  }
  // Fewer bytes than announced: the transfer fails (an early end of the body would leave the peer
  // waiting for the rest).
  if (r->Finishing) return CURL_READFUNC_ABORT;
  // Returning 0 would tell libcurl that the body has ended, so a wait for the next piece has to be
  // a pause.
  r->Paused = true;
  return CURL_READFUNC_PAUSE;
}

size_t OnReplyBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<TInternetRequest*>(user);
  const size_t n = size * count;
  if (r->Reply.size() + n > kMaxReply) {
    // The short return ends the transfer; the flag keeps a cut reply from counting as a success.
    r->ReplyTooLong = true;
    return 0;
  }
  r->Reply.append(data, n);
  return n;
}

int OnRequestProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Any value other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
  return static_cast<TInternetRequest*>(user)->Session->Aborted.load() ? 1 : 0;
}

void Unregister(TInternetRequest* r) {
  // AbortInternet walks the same list from another thread under this lock. Once the entry is gone,
  // no abort can reach Multi and it may be freed.
  std::lock_guard lock(r->Session->Lock);
  auto& running = r->Session->Running;
  running.erase(std::remove(running.begin(), running.end(), r->Multi), running.end());
}

// Runs the transfer until the current piece is handed over (or, with toEnd, until it is done).
// False once the transfer is over without the piece taken.
bool Drive(TInternetRequest* r, bool toEnd) {
  while (!r->Done) {
    if (!toEnd && r->PieceAt >= r->PieceSize) return true;
    if (r->Session->Aborted.load()) {
      r->Done = true;
      r->Result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (r->Paused && (r->PieceAt < r->PieceSize || r->Finishing)) {
      // Cleared before resuming, because the read callback may run again and set it anew. Resuming
      // with neither bytes nor an end to report would only lead to the next pause.
      r->Paused = false;
      curl_easy_pause(r->Easy, CURLPAUSE_CONT);
    }
    int running = 0;
    if (curl_multi_perform(r->Multi, &running) != CURLM_OK) {
      r->Done = true;
      r->Result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(r->Multi, &left))
      if (message->msg == CURLMSG_DONE) {
        // Only one handle is ever attached to this Multi, so a finished message can only be about
        // this request.
        r->Done = true;
        r->Result = message->data.result;
      }
    if (r->Done) break;
    // Checked again after the work, or a piece that has just been taken would still wait in the
    // poll below.
    if (!toEnd && r->PieceAt >= r->PieceSize) return true;
    // Waits for the connection, or for an abort, which wakes the poll.
    curl_multi_poll(r->Multi, nullptr, 0, kPollMs, nullptr);
  }
  // Reached only when the transfer is over, whether finished, failed or aborted; the returns
  // inside the loop leave it running.
  curl_easy_getinfo(r->Easy, CURLINFO_RESPONSE_CODE, &r->Status);
  if (r->InMulti) {
    Unregister(r);
    curl_multi_remove_handle(r->Multi, r->Easy);
    r->InMulti = false;
  }
  // False for any call without toEnd, even if the last bytes were taken, so WriteRequestData
  // judges by PieceAt instead of this value.
  return toEnd && r->Result == CURLE_OK && !r->ReplyTooLong;
}

}  // namespace

HINTERNET OpenInternet(const std::string& agent, const std::string& certificateFile) {
  HINTERNET session = OpenInternet();
  if (!session) return nullptr;
  session->Agent = agent;
  session->CertificateFile = certificateFile;
  return session;
}

void AbortInternet(HINTERNET session) {
  if (!session) return;
  // Set before the wake-up calls, so a Drive that wakes finds the flag. A request not yet listed
  // is caught by BeginRequest's second check.
  session->Aborted.store(true);
  std::lock_guard lock(session->Lock);
  // curl_multi_wakeup is the multi function libcurl allows from another thread. The lock keeps the
  // listed handles alive, as they leave the list before they are freed.
  for (CURLM* multi : session->Running) curl_multi_wakeup(multi);
}

bool InternetAborted(HINTERNET session) { return !session || session->Aborted.load(); }

HINTERNETREQUEST OpenHttpsRequest(HINTERNET session, const std::string& host, int32_t port, const std::string& method,
                                  const std::string& path) {
  if (!session || session->Aborted.load() || host.empty() || port <= 0 || port > 65535 || method.empty()) return nullptr;
  // These characters would end the host part of the address or turn it into a user name; control
  // characters could break the request's lines.
  if (host.find_first_of("/@?#\\ ") != std::string::npos || HasControl(host) || HasControl(method)) return nullptr;
  if (path.empty() || path[0] != '/' || HasControl(path) || path.find(' ') != std::string::npos) return nullptr;
  auto request = std::make_unique<TInternetRequest>();
  request->Session = session;
  request->Easy = curl_easy_init();
  request->Multi = curl_multi_init();
  if (!request->Easy || !request->Multi) {
    // The smart pointer frees only the structure, so the libcurl handles must be released by hand
    // on the failing paths.
    if (request->Easy) curl_easy_cleanup(request->Easy);
    if (request->Multi) curl_multi_cleanup(request->Multi);
    return nullptr;
  }
  CURL* c = request->Easy;
  const std::string url = "https://" + host + ":" + std::to_string(port) + path;
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
  if (!ok) {
    curl_easy_cleanup(c);
    curl_multi_cleanup(request->Multi);
    return nullptr;
  }
  // BeginRequest sets up each request as a POST so that the body goes through OnRequestRead; this
  // replaces just the method word.
  if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  SetSafetyOptions(c, session);
  if (!session->Agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, session->Agent.c_str());
  // A redirect is not followed: its 3xx status reaches the caller through ReplyStatus.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &OnRequestRead);
  curl_easy_setopt(c, CURLOPT_READDATA, request.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnReplyBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, request.get());
  // libcurl calls the progress function, and with it the abort check, only when this is switched
  // off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnRequestProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, request.get());
  // The caller owns the request now and gives it back with CloseRequest.
  return request.release();
}

bool AddRequestHeaders(HINTERNETREQUEST request, const std::string& lines) {
  if (!request || request->Begun) return false;
  // Works on a copy, so a malformed line leaves the request's headers as they were, including the
  // good lines before it.
  std::vector<std::string> headers = request->Headers;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find("\r\n", start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    // After a last line without a line break this lies past the end, which stops the loop.
    start = end + 2;
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    // A line needs a name directly followed by its colon, with no blank before it and no control
    // character anywhere, tabs included.
    if (colon == 0 || colon == std::string::npos || HasControl(line) ||
        line.find_first_of(" \t") < colon)
      return false;
    const std::string name = line.substr(0, colon);
    auto same = std::find_if(headers.begin(), headers.end(), [&](const std::string& h) {
      return h.size() > name.size() && h[name.size()] == ':' && SameTextAscii(h.substr(0, name.size()), name);
    });
    size_t valueAt = colon + 1;
    while (valueAt < line.size() && line[valueAt] == ' ') ++valueAt;
    // A repeated name extends the first line and keeps its spelling: "Accept: a" and then "accept:
    // b" give "Accept: a, b".
    if (same != headers.end()) *same += ", " + line.substr(valueAt);
    else headers.push_back(line);
  }
  request->Headers = std::move(headers);
  return true;
}

bool BeginRequest(HINTERNETREQUEST request, int64_t length) {
  if (!request || request->Begun || length < 0) return false;
  request->Begun = true;
  TInternetSession* session = request->Session;
  if (session->Aborted.load()) {
    request->Done = true;
    request->Result = CURLE_ABORTED_BY_CALLBACK;
    return false;
  }
  bool hasAccept = false;
  curl_slist* list = nullptr;
  for (const std::string& line : request->Headers) {
    hasAccept = hasAccept || (line.size() > 7 && SameTextAscii(line.substr(0, 7), "Accept:"));
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      // A failed append leaves the old list intact, so it still has to be freed here.
      curl_slist_free_all(list);
      return false;
    }
    list = next;
  }
  // libcurl's own "Accept" line is not ours to send.
  if (!hasAccept) {
    // A name with nothing after the colon tells libcurl to leave out the line it would add by
    // itself.
    curl_slist* next = curl_slist_append(list, "Accept:");
    if (!next) {
      curl_slist_free_all(list);
      return false;
    }
    list = next;
  }
  request->HeaderList = list;
  CURL* c = request->Easy;
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // Announces the body's length, so the pieces written later must add up to exactly this many
  // bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  if (curl_multi_add_handle(request->Multi, c) != CURLM_OK) {
    request->Done = true;
    request->Result = CURLE_FAILED_INIT;
    return false;
  }
  request->InMulti = true;
  {
    std::lock_guard lock(session->Lock);
    session->Running.push_back(request->Multi);
  }
  // An abort between the check above and the registration would wake nothing.
  if (session->Aborted.load()) {
    // With the flag set, Drive does no more transfer work: it records the abort and takes the
    // request off the list again.
    Drive(request, true);
    return false;
  }
  return true;
}

bool WriteRequestData(HINTERNETREQUEST request, const uint8_t* data, size_t size) {
  if (!request || !request->Begun || request->Done || request->Finishing) return false;
  if (size == 0) return true;
  request->Piece = data;
  request->PieceSize = size;
  request->PieceAt = 0;
  // Returns once libcurl has copied the whole piece or the transfer is over, so the caller's bytes
  // are needed only during this call.
  Drive(request, false);
  // A transfer may end right after taking its last piece.
  const bool taken = request->PieceAt >= request->PieceSize && (!request->Done || request->Result == CURLE_OK);
  request->Piece = nullptr;
  request->PieceSize = request->PieceAt = 0;
  return taken;
}

bool EndRequest(HINTERNETREQUEST request) {
  if (!request || !request->Begun) return false;
  // From here on further pieces are refused, and OnRequestRead treats missing bytes as a failure
  // instead of waiting.
  request->Finishing = true;
  // The peer may have answered while the last piece was being written. True speaks for the
  // transfer alone: an error status such as 404 also counts, so callers check ReplyStatus.
  if (request->Done) return request->Result == CURLE_OK && !request->ReplyTooLong;
  return Drive(request, true);
}

bool SendRequest(HINTERNETREQUEST request, const std::string& body) {
  if (!BeginRequest(request, static_cast<int64_t>(body.size()))) return false;
  const bool written =
      body.empty() || WriteRequestData(request, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  // Called even after a failed write, so that the transfer is brought to its end.
  const bool replied = EndRequest(request);
  return written && replied;
}

size_t ReadReplyData(HINTERNETREQUEST request, uint8_t* buffer, size_t size) {
  if (!request || !request->Done || !buffer) return 0;
  // Successive calls continue where the last one stopped, and 0 marks the end of the reply.
  const size_t n = std::min(size, request->Reply.size() - request->ReplyAt);
  std::memcpy(buffer, request->Reply.data() + request->ReplyAt, n);
  request->ReplyAt += n;
  return n;
}

// 0 until the transfer is over, and also when it ended before any response came.
int32_t ReplyStatus(HINTERNETREQUEST request) { return request && request->Done ? static_cast<int32_t>(request->Status) : 0; }

void CloseRequest(HINTERNETREQUEST request) {
  if (!request) return;
  // Breaks off a transfer still under way. The entry leaves the session's list first, then Easy is
  // detached, and only then are the handles freed, followed by the headers they point to.
  if (request->InMulti) {
    Unregister(request);
    curl_multi_remove_handle(request->Multi, request->Easy);
  }
  curl_easy_cleanup(request->Easy);
  curl_multi_cleanup(request->Multi);
  curl_slist_free_all(request->HeaderList);
  delete request;
}

}  // namespace slm
