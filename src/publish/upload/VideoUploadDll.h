// The video-service client: TVideoUploadDll signs in with the user's account and uploads one
// finished video with its title, description, keywords, category and privacy, reporting the
// transfer's progress and, at the end, the address of the video's watch page. Its worker thread
// runs the sign-in and the upload; the options dialog signs in on its own thread to test the
// account.
//
// The service's endpoints and the values it issues to the application are settings (section
// "VideoService" of the program settings, all empty at first): no request leaves before the
// hosts are set. The texts of its protocol are settings of the same section, with defaults:
// "Agent" ("Photavia/" and the program's version), "SignInPath" ("/accounts/signin"),
// "SignInService" ("video"), "UploadPath" ("/uploads"), "AuthorizationPrefix" ("Authorization:
// Token auth="), "ClientHeader" ("X-Client-Id"), "KeyHeader" ("X-Developer-Key") and "WatchPath"
// ("/video?id="). A path must start with "/" and hold no blank; a header name only the characters
// HTTP allows in one; none of them a control character: a setting that breaks this gets the
// default. Everything goes over https with the service's certificate checked. Login, password and
// texts are sent as UTF-8; the password is never logged.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/app/kvMonitors.h"
#include "foundation/desktop/winExtCommon.h"

namespace slm {

class TIniFile;
class TStringList;

// The transfer's progress: Progress in thousandths of the video file sent, Speed in bits per
// second, Sent and Total in bytes of the file, TimeToEnd in milliseconds. True cancels the upload.
// Called on the worker thread.
using TUploadProgressEvent =
    std::function<bool(int64_t progress, int64_t speed, int64_t sent, int64_t total, int64_t timeToEnd)>;
// The last upload's watch-page address, empty when it gave none. Called on the worker thread.
using TUploadDoneEvent = std::function<void(const std::u16string& address)>;

// The service's settings. Hosts are "name" or "name:port" (443 without one).
struct TVideoServiceSettings {
  std::u16string ClientId;
  std::u16string DeveloperKey;
  std::u16string LoginHost;
  std::u16string UploadHost;
  std::u16string SiteAddress;    // the site's address, for watch pages and the home-page link
  std::u16string SiteName;       // what the dialog's links show
  std::u16string SignUpAddress;  // where an account is made
  std::u16string AtomNamespace = u"http://www.w3.org/2005/Atom";
  std::u16string MediaNamespace;
  std::u16string SchemaNamespace;
  std::u16string CategoryScheme;
  // The certificates trusted for the service (PEM); empty: the system's.
  std::u16string CertificateFile;
  // The protocol's texts (see above); an empty Agent stands for DefaultServiceAgent().
  std::u16string Agent;
  std::u16string SignInPath = u"/accounts/signin";
  std::u16string SignInService = u"video";
  std::u16string UploadPath = u"/uploads";
  std::u16string AuthorizationPrefix = u"Authorization: Token auth=";
  std::u16string ClientHeader = u"X-Client-Id";
  std::u16string KeyHeader = u"X-Developer-Key";
  std::u16string WatchPath = u"/video?id=";
};
// "Photavia/" and the program's version.
std::u16string DefaultServiceAgent();
// The settings with every protocol text that breaks its rule (see above) replaced by its default.
TVideoServiceSettings CheckedVideoServiceSettings(TVideoServiceSettings settings);
// From section "VideoService" of the document (nil: the defaults), checked.
TVideoServiceSettings ReadVideoServiceSettings(TIniFile* ini);
// From the program settings.
TVideoServiceSettings ProgramVideoServiceSettings();

// --- what goes on the wire (also for tests) -------------------------------------------------------

// Keeps "a".."z", "A".."Z", "0".."9", "-", "." and "_", writes every other byte as "%" and two
// upper-case hexadecimal digits.
std::string EncodeFormBytes(const std::string& bytes);
// "Email=" + login + "&Passwd=" + password + "&service=" + the service's name (all three UTF-8,
// encoded) + "&source=" + client identifier.
std::string SignInBody(const std::u16string& login, const std::u16string& password, const std::u16string& service,
                       const std::u16string& clientId);
// The token of a sign-in reply: the text after "=" of the first line named "auth" (any case),
// without its line end; empty when there is none or it holds a control character.
std::string TokenOfReply(const std::string& reply);
// The term sent for a category's display name ("Entertainment" for a name not in the table).
std::u16string CategoryTerm(const std::u16string& displayName);
// Words separated by spaces, or by a comma and a space, become words separated by ", ".
std::u16string UploadKeywords(const std::u16string& keywords);
// The text as XML character data: "&", "<" and ">" escaped, characters XML does not allow dropped.
std::string XmlText(const std::u16string& text);
// The multipart boundary.
extern const char kUploadBoundary[];
// The head of the upload body, up to the video's bytes, and its tail.
std::string UploadHead(const TVideoServiceSettings& settings, const std::u16string& title,
                       const std::u16string& description, const std::u16string& keywords,
                       const std::u16string& category, int32_t privateValue);
std::string UploadTail();
// The watch-page address the upload reply names: the site's address + the watch path + the part
// of its "id" after the last "/" (the whole id when that "/" is its first character); empty when
// the reply names no id.
std::u16string WatchAddressOfReply(const std::string& reply, const TVideoServiceSettings& settings);

class TVideoUploadDll : public TActiveMonitor {
 public:
  // Starts the worker.
  explicit TVideoUploadDll(const TVideoServiceSettings& settings);
  void Dispose() override;

  // Opens the Internet handle: at once on this thread, or (async) by the worker.
  void OpenInternet(bool async);
  // The job; callers change it only between uploads.
  void SetJob(const std::u16string& login, const std::u16string& password, int32_t privateValue,
              const TUploadProgressEvent& onProgress, const std::u16string& category, const std::u16string& keywords,
              const std::u16string& description, const std::u16string& title, const std::u16string& fileName);
  void RequestUpload();
  // Called once by the worker with the current result address, then dropped; one stored while a
  // pass runs is dropped at its end.
  void SetDoneCallback(const TUploadDoneEvent& onDone);
  // Signs in with the job's login and password on the calling thread; true when a token came.
  bool Login();
  // Ends the worker: waits up to 1000 ms for it, then aborts whatever transfer still runs and waits
  // for the worker to end; then closes the Internet handle. Any thread but the worker's.
  void Stop();

  // A new list of the 15 categories' display names, in the table's order; the caller releases it.
  [[nodiscard]] static TStringList* GetCategoryNames();

  std::u16string ResultAddress();
  bool Ended() const { return mEnded.load(); }
  const TVideoServiceSettings& Settings() const { return mSettings; }

 protected:
  ~TVideoUploadDll() override = default;

 private:
  struct TJob {
    std::u16string Login, Password, FileName, Title, Description, Keywords, Category;
    int32_t Private = 0;
    TUploadProgressEvent OnProgress;
  };
  void Work();
  void OpenNow();
  bool SignIn(const TJob& job);
  void Upload(const TJob& job);
  // The reply of a request sent in pieces: head, the file and tail; false when it was cancelled.
  bool SendUpload(HINTERNETREQUEST request, const TJob& job, const std::string& head, const std::string& tail,
                  std::string& reply);
  HINTERNET Session();

  TVideoServiceSettings mSettings;
  std::atomic<bool> mEnded{false};
  bool mOpenRequest = false;
  bool mUploadRequest = false;
  TUploadDoneEvent mOnDone;
  TJob mJob;
  std::mutex mLock;  // the session, token and result, which the dialog's thread touches too
  HINTERNET mInternet = nullptr;
  std::string mToken;
  std::u16string mResult;
};

}  // namespace slm
