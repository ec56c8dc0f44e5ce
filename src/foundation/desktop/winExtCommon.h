// Older helpers on 8-bit text: the optional system functions of TExtCommon, byte sizes as text,
// paths and drives, DPI scaling, rectangles and pixels, the operating-system version, and the web
// download.
//
// 8-bit text is text in the ANSI code page (kxStringUtils); paths cross to the system as UTF-8.
// The path separator is "/" (the "Backslash" in the names is the separator).
//
// The optional system functions and what they are here:
// - GetLongPathNameA: available. There are no short (8.3) names, so the long form of an existing
//   path is the path itself; a missing path makes the call fail.
// - GradientFill: not available (nothing draws through it here).
// - StrFormatByteSize64A: not available; ByteSizeText uses its own formatting.
//
// The web download runs over libcurl: http and https only (redirects too), certificates checked
// against the system's authorities or those of the file named by CURL_CA_BUNDLE or SSL_CERT_FILE,
// the user agent "Mozilla/4.0", no caching, the proxy of the environment (http_proxy, https_proxy,
// no_proxy; loopback addresses never go through a proxy). A transfer that stalls (below one byte a
// second for 60 s) or cannot connect within 30 s fails, and so does a body larger than the limit
// of its options. The suite's own files (help, news) come over https only (kSuiteFileDownload).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

class TStream;

class TExtCommon {
 public:
  TExtCommon() = default;
  bool HasGetLongPathName() const { return true; }
  bool HasGradientFill() const { return false; }
  bool HasFormatByteSize() const { return false; }

  // The long form of the path; the path unchanged when the call fails.
  std::string GetLongPath(const std::string& path) const;
  // The system's byte-size text into text; not available, so the text stays as it is.
  void FormatByteSize(std::string& text, int64_t size) const;
};

// The one instance, made on first use.
const TExtCommon& ExtCommon();

// True: the reported system version is above 5.0 (5.1 and later on the NT platform).
bool IsXPOrLater();
// The reported major version is above 5.
bool IsVistaOrLater();
// The same rules for a given version record.
bool IsXPOrLater(const TWindowsVersionInfo& version);
bool IsVistaOrLater(const TWindowsVersionInfo& version);

// --- paths and files -------------------------------------------------------------------------------

// Appends "/" unless the path is empty or already ends with one.
std::string IncludeTrailingBackslashA(const std::string& path);
// Removes one trailing "/".
std::string ExcludeTrailingBackslashA(const std::string& path);
// The size of a file that can be opened for reading (sharing reads); 0 otherwise.
int64_t FileSizeA(const std::string& path);
// The temporary folder in its long form, with a trailing "/".
std::string TempPathA();
// A special folder (CSIDL_ values of winShellUtils) with a trailing "/"; empty when there is none.
std::string GetSpecialFolderA(int32_t csidl);
// The long form of a path (GetLongPathNameA, see the top); the path unchanged when it fails.
std::string GetLongPathA(const std::string& path);
// The long form built by listing folders, for systems without GetLongPathNameA: empty when the
// path does not exist; the path itself for a root or a name without a folder; otherwise the long
// form of the folder + "/" + the entry whose long or short name equals the path's name (the path
// unchanged when no entry does).
std::string LongPathFallbackA(const std::string& path);

// A drive root and its kind (the DRIVE_ values of kvDiskUtils).
struct TDriveRootA {
  std::string Root;  // with a trailing "/"
  int32_t DriveType = 0;
};
// Replaces the list by the roots of the drives of one kind (-1: every drive), in the drive
// manager's order.
void ListDrivesA(std::vector<TDriveRootA>& list, int32_t driveType);
// The path without a trailing "/" equals some drive root without its trailing "/" (ASCII case
// ignored; "/" stays "/", so an empty path is no root).
bool IsDriveRootA(const std::string& path);

// --- sizes and text ----------------------------------------------------------------------------------

// text becomes the size as text: FormatByteSize, else below 1000 the number and " B", below
// 1000000 size / 1024 and " KB", below 1000000000 size / 1048576 and " MB", otherwise
// size / 1073741824 and " GB", with two decimals, the interface's decimal separator (kvLocal) and
// thousands separators ("," or, where "," is the decimal separator, ".").
// Negative sizes take the " B" form.
void ByteSizeText(std::string& text, int64_t size);
// The decimal text of the number, padded with "0" to at least width characters (after a minus sign).
std::string ZeroPad(int64_t number, int32_t width);
// A message box; the answer of the box (the default button of the stand-in box).
int32_t ShowMessageBoxA(HWND window, const std::string& text, const std::string& caption, uint32_t flags);

// --- screen ---------------------------------------------------------------------------------------------

// The screen's pixels per inch: 96 until the control toolkit sets the screen's value.
int32_t ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int32_t pixelsPerInch);
// value * pixels per inch / 96, rounded; the value unchanged at 96.
int32_t ScaleForDpi(int32_t value);

// --- rectangles and pixels -------------------------------------------------------------------------

// The intersection of a and b; True when right >= left and bottom >= top (touching edges count),
// otherwise result (0, 0, 0, 0) and False.
bool IntersectRects(TRect& result, const TRect& a, const TRect& b);
// dest: blue, green, red; source: blue, green, red, alpha. Alpha 0 leaves dest, 255 copies the
// colour, otherwise each channel becomes d + ((alpha * (s - d)) >> 8).
void BlendPixel(uint8_t* dest, const uint8_t* source);

// --- web ------------------------------------------------------------------------------------------

// An open web session; null when the web layer cannot start.
struct TInternetSession;
using HINTERNET = TInternetSession*;
HINTERNET OpenInternet();
void CloseInternet(HINTERNET session);

// Receives the byte count received so far; False stops the download.
using TDownloadProgress = std::function<bool(double received)>;

// What a download accepts.
struct TDownloadOptions {
  // The largest body taken (the default stays well below what a memory stream can hold).
  int64_t MaxBytes = 256 * 1024 * 1024;
  // https only, for the address and every redirect.
  bool HttpsOnly = false;
};
// The options of the suite's own files: help and news come over https only.
inline constexpr TDownloadOptions kSuiteFileDownload{256 * 1024 * 1024, true};

// Downloads the address into the stream (at its position). With a progress method it is called
// with 0 once the response has arrived, then with the total after each block of up to 1024 bytes.
// True only when the whole body arrived with a success status (2xx): False when the address cannot
// be opened (or its scheme is not allowed), on an error status, on a transfer error, when fewer
// bytes than the announced length arrived, when the body is larger than the options allow, when
// the stream cannot be written, and when the progress method stopped the download.
bool DownloadToStream(const std::string& url, TStream* stream, const TDownloadProgress& progress = {},
                      const TDownloadOptions& options = {});
// DownloadToStream into the file through a temporary file beside it, which replaces the file only
// when the download succeeded; otherwise the file stays as it was.
bool DownloadToFile(const std::string& url, const std::u16string& fileName, const TDownloadProgress& progress = {},
                    const TDownloadOptions& options = {});
// The announced length of the address's body (Content-Length of a success response); 0 when it
// cannot be read.
int64_t GetContentLength(const std::string& url, const TDownloadOptions& options = {});

// --- requests of a client ---------------------------------------------------------------------
//
// A client that speaks to a service of its own opens a session with its agent name and, when the
// service's certificate is not signed by one the system trusts, the file of the certificates it
// trusts (PEM). Its requests go over https only, HTTP/1.1, with the certificate and the host name
// checked, no redirects followed and nothing cached; the proxy is the environment's, as above.
// A request sends its header lines after the "Host" and "User-Agent" lines, in the order they were
// added, and no others of its own (no "Accept" unless added). The reply body is kept whatever the
// status, up to 4 MiB (a longer one fails the request). A stalled or unreachable peer fails as the
// downloads do.
//
// The session may be shared between threads; each request belongs to the thread that opened it.

// A session for a client; null when the web layer cannot start.
HINTERNET OpenInternet(const std::string& agent, const std::string& certificateFile);
// Every transfer of the session fails from now on, also one running on another thread, which then
// ends at its next step; nothing of the session is freed (CloseInternet still must be called, and
// only after its requests are closed). Any thread.
void AbortInternet(HINTERNET session);
bool InternetAborted(HINTERNET session);

struct TInternetRequest;
using HINTERNETREQUEST = TInternetRequest*;

// A request with the method for "https://" + host + ":" + port + path; null when the session is
// null or aborted, or the address is not one (a host holding "/", "@", blanks or control
// characters, a path not starting with "/").
HINTERNETREQUEST OpenHttpsRequest(HINTERNET session, const std::string& host, int32_t port, const std::string& method,
                                  const std::string& path);
// Adds header lines ("Name: value", several separated by CR LF). A name added before gets the value
// after ", " on its line. False, and nothing added, for a line without a name or value separator,
// or with a control character; also once the request was sent.
bool AddRequestHeaders(HINTERNETREQUEST request, const std::string& lines);
// Sends the request with the whole body (exactly its bytes) and waits for the reply: True when a
// reply arrived, whatever its status.
bool SendRequest(HINTERNETREQUEST request, const std::string& body);
// Starts a request whose body is length bytes, given in pieces by WriteRequestData, each handed to
// the connection before the call returns (it waits for the connection and the peer's "100
// Continue" when that was asked for). False when the peer cannot be reached or has already
// answered or gone. EndRequest waits for the reply: True when one arrived, which needs exactly the
// announced bytes written.
bool BeginRequest(HINTERNETREQUEST request, int64_t length);
bool WriteRequestData(HINTERNETREQUEST request, const uint8_t* data, size_t size);
bool EndRequest(HINTERNETREQUEST request);
// The next bytes of the reply body, at most size; 0 at its end (or before a reply).
size_t ReadReplyData(HINTERNETREQUEST request, uint8_t* buffer, size_t size);
// The reply's HTTP status; 0 before one.
int32_t ReplyStatus(HINTERNETREQUEST request);
// Ends the request (a running transfer is abandoned) and frees it; null is ignored.
void CloseRequest(HINTERNETREQUEST request);

}  // namespace slm
