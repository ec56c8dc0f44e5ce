/*
 * Reads and checks the video service's settings, builds and parses the texts of its protocol, and
 * runs the client that signs in and uploads a video. Callers leave a job and request flags under
 * the monitor; the worker copies them, lets the monitor go and works through a pass: open the
 * session, upload, call back. An upload signs in first, then sends head, file and tail as one body
 * of announced length, and turns the reply into a watch address. The session handle, token and
 * result sit behind a separate mutex, so they can be read while a transfer runs. A session must be
 * open before a sign-in or an upload can succeed.
 */
#include "publish/upload/VideoUploadDll.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "document/options/SlmProgram.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "publish/upload/TemplateParser.h"

namespace slm {

const char kUploadBoundary[] = "------Pe1cX2epQB6";

namespace {

// One size serves the reply buffer, the pieces of head and tail, and the blocks of the video, so
// progress is reported at most once per 1024 bytes.
constexpr size_t kPiece = 1024;
constexpr uint32_t kStopWaitMs = 1000;
constexpr uint32_t kStopStepMs = 50;

struct TCategory {
  const char16_t* Name;
  const char16_t* Term;
};
// Row order is the order GetCategoryNames returns. The length is fixed: dropping a row without
// lowering 15 would leave a row of null pointers that CategoryTerm and GetCategoryNames would
// read.
constexpr TCategory kCategories[15] = {
    {u"Autos & Vehicles", u"Autos"},      {u"Comedy", u"Comedy"},
    {u"Education", u"Education"},          {u"Entertainment", u"Entertainment"},
    {u"Film & Animation", u"Film"},        {u"Gaming", u"Games"},
    {u"Howto & Style", u"Howto"},          {u"Music", u"Music"},
    {u"News & Politics", u"News"},         {u"Nonprofits & Activism", u"Nonprofit"},
    {u"People & Blogs", u"People"},        {u"Pets & Animals", u"Animals"},
    {u"Science & Technology", u"Tech"},    {u"Sports", u"Sports"},
    {u"Travel & Events", u"Travel"},
};

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

// CR and LF are among these characters; inside a header setting they would end the line and begin
// another.
bool HasControl(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// The characters of an HTTP header name.
bool IsHeaderName(const std::u16string& name) {
  static const std::u16string kMarks = u"!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           kMarks.find(c) != std::u16string::npos;
  });
}

bool IsPath(const std::u16string& path) {
  // A blank would split the request line, where spaces separate method, path and version.
  return !path.empty() && path[0] == u'/' && !HasControl(path) && path.find(u' ') == std::u16string::npos;
}

// A header name, ":" and the value's start: these texts end up at the head of a header line.
bool IsHeaderPrefix(const std::u16string& prefix) {
  // For "Authorization: Token auth=" the name tested is "Authorization". A text that starts with
  // ":" fails, because IsHeaderName refuses the empty name before it.
  const size_t colon = prefix.find(u':');
  return colon != std::u16string::npos && IsHeaderName(prefix.substr(0, colon)) && !HasControl(prefix);
}

// "name" or "name:port".
bool SplitHost(const std::u16string& setting, std::string& host, int32_t& port) {
  host = Utf8(setting);
  port = 443;
  const size_t colon = host.rfind(':');
  // A single colon separates the port. With two or more the whole text stays the host and the port
  // stays 443.
  if (colon != std::string::npos && host.find(':') == colon) {
    const std::string digits = host.substr(colon + 1);
    // "name:" and "name:44x" are refused. At most five digits reach std::stoi, which therefore
    // cannot overflow.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(digits);
    host.resize(colon);
  }
  return !host.empty();
}

// Appends to what the reply already holds and stops when a read returns 0 bytes.
void ReadReply(HINTERNETREQUEST request, std::string& reply) {
  uint8_t buffer[kPiece];
  while (const size_t n = ReadReplyData(request, buffer, sizeof buffer)) reply.append(reinterpret_cast<char*>(buffer), n);
}

bool WritePieces(HINTERNETREQUEST request, const std::string& bytes) {
  // A text of 2500 bytes goes out as 1024, 1024 and 452. An empty one writes nothing and counts as
  // success.
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    if (!WriteRequestData(request, reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(kPiece, bytes.size() - at)))
      return false;
  return true;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High half first: 0x2F gives 2 and 15, written "%2F". The byte must be unsigned, since a
  // negative char would index outside the table.
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The file's name for the "Slug" line: control characters could end the line early.
std::string SlugOf(const std::u16string& fileName) {
  std::string slug;
  for (const char c : Utf8(ExtractFileNameW(fileName))) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) AppendEscaped(slug, u);
    else slug += c;
  }
  return slug;
}

}  // namespace

TVideoServiceSettings ReadVideoServiceSettings(TIniFile* ini) {
  TVideoServiceSettings s;
  // Even the plain defaults go through the check, because that is where the empty Agent gets its
  // value.
  if (ini == nullptr) return CheckedVideoServiceSettings(s);
  const std::u16string section = u"VideoService";
  // The member's present value is passed as the fallback, so a key the section lacks keeps the
  // default from the struct.
  const auto read = [&](const char16_t* key, std::u16string& value) { value = ini->ReadString(section, key, value); };
  read(u"ClientId", s.ClientId);
  read(u"DeveloperKey", s.DeveloperKey);
  read(u"LoginHost", s.LoginHost);
  read(u"UploadHost", s.UploadHost);
  read(u"SiteAddress", s.SiteAddress);
  read(u"SiteName", s.SiteName);
  read(u"SignUpAddress", s.SignUpAddress);
  read(u"AtomNamespace", s.AtomNamespace);
  read(u"MediaNamespace", s.MediaNamespace);
  read(u"SchemaNamespace", s.SchemaNamespace);
  read(u"CategoryScheme", s.CategoryScheme);
  read(u"CertificateFile", s.CertificateFile);
  read(u"Agent", s.Agent);
  read(u"SignInPath", s.SignInPath);
  read(u"SignInService", s.SignInService);
  read(u"UploadPath", s.UploadPath);
  read(u"AuthorizationPrefix", s.AuthorizationPrefix);
  read(u"ClientHeader", s.ClientHeader);
  read(u"KeyHeader", s.KeyHeader);
  read(u"WatchPath", s.WatchPath);
  return CheckedVideoServiceSettings(s);
}

std::u16string DefaultServiceAgent() {
  const TSlmProgram* program = GetSlmProgram();
  return program->ProductName + u"/" + program->Version;
}

TVideoServiceSettings CheckedVideoServiceSettings(TVideoServiceSettings s) {
  // An untouched instance is the source of the replacements, so defaults are written down once, in
  // the struct. Agent is handled apart because its default there is empty and the real one is
  // built at run time.
  const TVideoServiceSettings d;
  if (s.Agent.empty() || HasControl(s.Agent)) s.Agent = DefaultServiceAgent();
  for (std::u16string TVideoServiceSettings::*path :
       {&TVideoServiceSettings::SignInPath, &TVideoServiceSettings::UploadPath, &TVideoServiceSettings::WatchPath})
    if (!IsPath(s.*path)) s.*path = d.*path;
  for (std::u16string TVideoServiceSettings::*name : {&TVideoServiceSettings::ClientHeader, &TVideoServiceSettings::KeyHeader})
    if (!IsHeaderName(s.*name)) s.*name = d.*name;
  if (!IsHeaderPrefix(s.AuthorizationPrefix)) s.AuthorizationPrefix = d.AuthorizationPrefix;
  if (HasControl(s.SignInService)) s.SignInService = d.SignInService;
  return s;
}

TVideoServiceSettings ProgramVideoServiceSettings() { return ReadVideoServiceSettings(GetSlmProgram()->GetIniFile()); }

std::string EncodeFormBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Works on UTF-8 bytes, so a character outside ASCII becomes several escapes: "a b&ü" turns
    // into "a%20b%26%C3%BC". A blank is "%20", not "+".
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_')
      out += c;
    else
      AppendEscaped(out, u);
  }
  return out;
}

std::string SignInBody(const std::u16string& login, const std::u16string& password, const std::u16string& service,
                       const std::u16string& clientId) {
  // Encoding keeps a "&" or "=" typed in a password from being taken for the start of another
  // field.
  return "Email=" + EncodeFormBytes(Utf8(login)) + "&Passwd=" + EncodeFormBytes(Utf8(password)) +
         "&service=" + EncodeFormBytes(Utf8(service)) + "&source=" + Utf8(clientId);
}

// Walks the reply line by line, accepting LF or CR LF, and a last line without an end. The first
// "auth" line decides: if its token is refused, later lines are not tried.
std::string TokenOfReply(const std::string& reply) {
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    std::string line = reply.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splitting at the first "=" leaves later ones in the token: "Auth=ab=c" gives "ab=c".
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    // Lower-cases ASCII letters by hand, so the result does not depend on the locale.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    if (name != "auth") continue;
    const std::string token = line.substr(equals + 1);
    // The token goes into a header line: a control character in it would change the request.
    const bool clean = std::none_of(token.begin(), token.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u == 0x7F;
    });
    return clean ? token : std::string();
  }
  return std::string();
}

std::u16string CategoryTerm(const std::u16string& displayName) {
  for (const TCategory& c : kCategories)
    if (displayName == c.Name) return c.Term;
  return u"Entertainment";
}

std::u16string UploadKeywords(const std::u16string& keywords) {
  std::u16string spaced, joined;
  // Two steps, so that existing separators are not doubled: "red, blue green" becomes "red blue
  // green" and then "red, blue, green". Replacing blanks directly would give "red,, blue, green".
  ReplaceAllW(keywords, u", ", u" ", spaced);
  ReplaceAllW(spaced, u" ", u", ", joined);
  return joined;
}

std::string XmlText(const std::u16string& text) {
  std::string out;
  // Going byte by byte cannot damage a longer UTF-8 character, whose bytes are all 0x80 or above.
  // As the text is passed over once, the "&" of an inserted "&amp;" is not escaped again.
  for (const char c : Utf8(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    else out += c;
  }
  return out;
}

// Builds two parts: the XML entry describing the video, and the header lines of the video part.
// The video's bytes must follow directly, with nothing in between.
std::string UploadHead(const TVideoServiceSettings& s, const std::u16string& title, const std::u16string& description,
                       const std::u16string& keywords, const std::u16string& category, int32_t privateValue) {
  const std::string boundary = kUploadBoundary;
  // Attribute values: the same escaping, and the quotes.
  const auto attribute = [](const std::u16string& value) {
    std::string text;
    for (const char c : XmlText(value)) text += c == '"' ? std::string("&quot;") : std::string(1, c);
    return "\"" + text + "\"";
  };
  std::string head;
  const auto line = [&head](const std::string& text) { head += text + "\r\n"; };
  line("--" + boundary);
  line("Content-Disposition: form-data; name=\"apirequest\"");
  line("Content-Type: application/atom+xml; charset=UTF-8");
  line("");
  line("<?xml version=\"1.0\"?>");
  // The start tag runs over three lines; the ">" that closes it comes after the last namespace.
  line("<entry xmlns=" + attribute(s.AtomNamespace));
  line("xmlns:media=" + attribute(s.MediaNamespace));
  line("xmlns:svc=" + attribute(s.SchemaNamespace) + ">");
  line("<media:group>");
  line("<media:title type=\"plain\">" + XmlText(title) + "</media:title>");
  line("<media:description type=\"plain\">" + XmlText(description) + "</media:description>");
  line("<media:category scheme=" + attribute(s.CategoryScheme) + ">" + XmlText(CategoryTerm(category)) +
       "</media:category>");
  line("<media:keywords>" + XmlText(UploadKeywords(keywords)) + "</media:keywords>");
  if (privateValue == 1) line("<svc:private/>");
  line("</media:group>");
  line("</entry>");
  // Delimiter lines are "--" plus the boundary, whose own leading hyphens are part of its text and
  // must stay.
  line("--" + boundary);
  line("Content-Disposition: form-data; name=\"video\"");
  line("Content-Type: video/mp4");
  line("Content-Transfer-Encoding: binary");
  // The empty line ends the part's header lines; without it the first bytes of the video would be
  // read as headers.
  line("");
  return head;
}

// The leading line break belongs to the delimiter, not to the video; the "--" after the boundary
// marks the end of the body.
std::string UploadTail() { return "\r\n--" + std::string(kUploadBoundary) + "--\r\n"; }

std::u16string WatchAddressOfReply(const std::string& reply, const TVideoServiceSettings& settings) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  if (!reply.empty())
    stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), 0,
                  static_cast<int32_t>(reply.size()));
  // Adopt takes over the reference ExtractValues returns. A null result is treated below like a
  // reply without an id.
  TRef<TIniFile> values = TRef<TIniFile>::Adopt(ExtractValues(u"TEMPLATE_4", stream.Get()));
  const std::u16string id = values ? values->ReadString(u"Values", u"id", u"") : std::u16string();
  if (id.empty()) return std::u16string();
  const size_t slash = id.rfind(u'/');
  // An id "x/videos/AB12" yields "AB12", so with the default path the address ends in
  // "/video?id=AB12".
  const std::u16string video = slash != std::u16string::npos && slash > 0 ? id.substr(slash + 1) : id;
  return settings.SiteAddress + settings.WatchPath + video;
}

// --- the client ------------------------------------------------------------------------------------

TVideoUploadDll::TVideoUploadDll(const TVideoServiceSettings& settings)
    : mSettings(CheckedVideoServiceSettings(settings)) {
  // The worker owns the monitor from its start and lets others in only while it waits.
  if (!Start(true, [this] { Work(); })) mEnded = true;
}

// The worker runs on this object's members, so it must have ended before the base class is
// disposed of.
void TVideoUploadDll::Dispose() {
  Stop();
  TActiveMonitor::Dispose();
}

HINTERNET TVideoUploadDll::Session() {
  // Guards just the reading of the pointer. The worker may go on using it without the lock because
  // Stop closes the handle after the worker has ended.
  std::lock_guard lock(mLock);
  return mInternet;
}

void TVideoUploadDll::OpenNow() {
  std::lock_guard lock(mLock);
  // Repeated calls keep the handle already open; after a failed opening the next call tries again.
  if (mInternet) return;
  mInternet = ::slm::OpenInternet(Utf8(mSettings.Agent), Utf8(mSettings.CertificateFile));
}

void TVideoUploadDll::OpenInternet(bool async) {
  if (!async) {
    OpenNow();
    return;
  }
  Enter();
  mOpenRequest = true;
  Leave();
}

void TVideoUploadDll::SetJob(const std::u16string& login, const std::u16string& password, int32_t privateValue,
                             const TUploadProgressEvent& onProgress, const std::u16string& category,
                             const std::u16string& keywords, const std::u16string& description,
                             const std::u16string& title, const std::u16string& fileName) {
  // The worker copies the job when a pass begins, so values stored here while one runs do not
  // reach the upload under way.
  Enter();
  mJob.Login = login;
  mJob.Password = password;
  mJob.Private = privateValue;
  mJob.OnProgress = onProgress;
  mJob.Category = category;
  mJob.Keywords = keywords;
  mJob.Description = description;
  mJob.Title = title;
  mJob.FileName = fileName;
  Leave();
}

void TVideoUploadDll::RequestUpload() {
  Enter();
  // A flag, not a count: two requests made before the worker takes them up give one upload.
  mUploadRequest = true;
  Leave();
}

void TVideoUploadDll::SetDoneCallback(const TUploadDoneEvent& onDone) {
  Enter();
  // A stored callback is enough by itself to start a pass; with no request beside it, the worker
  // reports the result it has.
  mOnDone = onDone;
  Leave();
}

std::u16string TVideoUploadDll::ResultAddress() {
  std::lock_guard lock(mLock);
  return mResult;
}

void TVideoUploadDll::Work() {
  try {
    while (!Terminated()) {
      while (!Terminated() && !mOpenRequest && !mUploadRequest && !mOnDone) Wait();
      if (Terminated()) break;
      // Everything a pass needs is copied while the monitor is held, so callers may change the
      // fields once it is released.
      const bool open = mOpenRequest, upload = mUploadRequest;
      const TUploadDoneEvent done = mOnDone;
      const TJob job = mJob;
      Leave();
      try {
        // The order matters: the upload needs the session, and the callback must find the result
        // the upload stored.
        if (open) OpenNow();
        if (upload) Upload(job);
        if (done) done(ResultAddress());
      } catch (const std::exception& e) {
        // A failure that arrives as a standard exception costs this pass; the loop goes on to
        // serve later requests.
        LogWrite(std::string("TVideoUploadDll: ") + e.what());
      }
      Enter();
      // A request made while the pass ran waits for the next pass: the encoder asks for the
      // upload right after the handle, which may be opening then.
      if (open) mOpenRequest = false;
      if (upload) mUploadRequest = false;
      mOnDone = nullptr;
    }
  } catch (...) {
    // The loop is left; Ended tells.
  }
  mEnded = true;
}

// Copies the job under the monitor and signs in without it, so the network wait does not hold up
// other callers. The session must be open already.
bool TVideoUploadDll::Login() {
  TJob job;
  Enter();
  job = mJob;
  Leave();
  return SignIn(job);
}

bool TVideoUploadDll::SignIn(const TJob& job) {
  {
    std::lock_guard lock(mLock);
    // Cleared first, so a sign-in that fails at any step below leaves no token from an earlier
    // account.
    mToken.clear();
  }
  HINTERNET session = Session();
  std::string host;
  int32_t port = 0;
  // An empty LoginHost makes SplitHost fail, so nothing is sent until the host is set.
  if (!session || !SplitHost(mSettings.LoginHost, host, port)) return false;
  HINTERNETREQUEST request = OpenHttpsRequest(session, host, port, "POST", Utf8(mSettings.SignInPath));
  if (!request) return false;
  const std::string body = SignInBody(job.Login, job.Password, mSettings.SignInService, mSettings.ClientId);
  std::string reply;
  // Exactly the body: the length announced is its length.
  const bool sent = AddRequestHeaders(request, "Content-Type: application/x-www-form-urlencoded") &&
                    AddRequestHeaders(request, "Content-Length: " + std::to_string(body.size())) &&
                    SendRequest(request, body);
  if (sent) ReadReply(request, reply);
  CloseRequest(request);
  const std::string token = sent ? TokenOfReply(reply) : std::string();
  // The lock is taken after the network work, so readers of the session or the result do not wait
  // for the server.
  std::lock_guard lock(mLock);
  mToken = token;
  return !token.empty();
}

void TVideoUploadDll::Upload(const TJob& job) {
  if (!SignIn(job)) return;
  std::string token;
  {
    std::lock_guard lock(mLock);
    token = mToken;
  }
  std::string reply;
  std::string host;
  int32_t port = 0;
  HINTERNET session = Session();
  HINTERNETREQUEST request =
      session && SplitHost(mSettings.UploadHost, host, port) ? OpenHttpsRequest(session, host, port, "POST", Utf8(mSettings.UploadPath))
                                                             : nullptr;
  bool cancelled = false;
  if (request) {
    const std::string head = UploadHead(mSettings, job.Title, job.Description, job.Keywords, job.Category, job.Private);
    // False means that the progress callback cancelled. A file that cannot be opened or a request
    // that cannot begin returns true with an empty reply.
    cancelled = !SendUpload(request, job, head, UploadTail(), reply);
    CloseRequest(request);
  }
  // Cancelling, a request that did not open and a reply without an id all end in an empty address,
  // which replaces the previous result.
  const std::u16string address = cancelled ? std::u16string() : WatchAddressOfReply(reply, mSettings);
  LogWrite(u"TVideoUploadDll: the upload gave \"" + address + u"\"");
  std::lock_guard lock(mLock);
  mResult = address;
}

bool TVideoUploadDll::SendUpload(HINTERNETREQUEST request, const TJob& job, const std::string& head,
                                 const std::string& tail, std::string& reply) {
  TRef<TFileStream> file = TRef<TFileStream>::Adopt(OpenFileForRead(job.FileName));
  // Without the file nothing is sent: the empty reply names no video.
  if (!file) return true;
  std::string token;
  {
    std::lock_guard lock(mLock);
    token = mToken;
  }
  const int64_t size = file->GetSize();
  // The announced length covers the whole body: a head of 900 bytes, a video of 5000 and the tail
  // of 25 make 5925.
  const int64_t total = static_cast<int64_t>(head.size()) + size + static_cast<int64_t>(tail.size());
  // Line breaks stand between the headers, with none after the last. "Expect: 100-continue" lets
  // the server answer the headers before the body is sent.
  const std::string lines = "Accept: */*\r\n" + Utf8(mSettings.AuthorizationPrefix) + token + "\r\n" +
                            Utf8(mSettings.ClientHeader) + ": " + Utf8(mSettings.ClientId) + "\r\n" +
                            Utf8(mSettings.KeyHeader) + ": key=" + Utf8(mSettings.DeveloperKey) +
                            "\r\nSlug: " + SlugOf(job.FileName) + "\r\nExpect: 100-continue\r\nContent-Type: " +
                            "multipart/related; boundary=" + kUploadBoundary + "\r\nContent-Length: " +
                            std::to_string(total) + "\r\nConnection: close";
  if (!AddRequestHeaders(request, lines) || !BeginRequest(request, total)) return true;
  bool sending = WritePieces(request, head);
  const uint32_t opened = GetTickMs();
  int64_t sent = 0, speed = 0;
  uint8_t buffer[kPiece];
  while (sending && sent < size) {
    int32_t n = 0;
    try {
      // The count is capped by what remains of the measured size, so a file that grows meanwhile
      // cannot push the body past the announced length.
      n = file->Read(std::span<uint8_t>(buffer, sizeof buffer), 0, static_cast<int32_t>(std::min<int64_t>(kPiece, size - sent)));
    } catch (const std::exception& e) {
      LogWrite(std::string("TVideoUploadDll: the video cannot be read: ") + e.what());
      n = 0;
    }
    if (n <= 0) break;
    sent += n;
    if (job.OnProgress) {
      // Unsigned subtraction keeps the difference right when the tick counter wraps round to 0.
      const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(GetTickMs() - opened));
      // Bytes per millisecond times 8 bits and 1000 ms: 1,000,000 bytes in 4000 ms give 2,000,000
      // bits per second. In the first millisecond the speed stays 0, avoiding a division by zero.
      if (elapsed > 0) speed = std::llrint((double(sent) / double(elapsed) * 8000.0));
      const int64_t progress = std::llrint((double(sent) / double(size) * 1000.0));
      // Assumes the average pace so far: 1,000,000 of 4,000,000 bytes in 4000 ms leave 12,000 ms.
      // Neither divisor is zero here, as the loop needs a size above 0 and a block was read.
      const int64_t toEnd = std::llrint((double(elapsed) / double(sent) * double(size - sent)));
      // Asked before the block is written, so the counts include a block not yet sent. Cancelling
      // skips the tail and the end of the request; Upload then closes it.
      if (job.OnProgress(progress, speed, sent, size, toEnd)) return false;
    }
    sending = WriteRequestData(request, buffer, static_cast<size_t>(n));
  }
  // A failed write ends the file; the rest still goes, and whatever reply there is is read.
  WritePieces(request, tail);
  if (EndRequest(request)) ReadReply(request, reply);
  return true;
}

void TVideoUploadDll::Stop() {
  // Set before the monitor is entered, so that a worker between two passes sees it at its next
  // check.
  Terminate();
  Enter();
  // The worker leaves its wait at once; one inside a transfer gets a second to finish it.
  for (uint32_t waited = 0; !mEnded.load() && State() == kStateRunning && waited < kStopWaitMs; waited += kStopStepMs)
    SleepUnlocked(kStopStepMs);
  Leave();
  HINTERNET session = Session();
  // A transfer still running fails at its next step, and the worker ends.
  if (session) AbortInternet(session);
  // The worker must be gone before the handle is closed below, since its requests depend on it.
  // Clearing the pointer lets a second Stop skip the abort and the closing.
  WaitFor();
  {
    std::lock_guard lock(mLock);
    if (mInternet) CloseInternet(mInternet);
    mInternet = nullptr;
  }
  mEnded = true;
}

TStringList* TVideoUploadDll::GetCategoryNames() {
  TRef<TStringList> names = MakeRef<TStringList>();
  for (const TCategory& c : kCategories) names->Add(c.Name);
  // Hands the list's reference over to the caller, so the local holder does not release it.
  return names.Detach();
}

}  // namespace slm
