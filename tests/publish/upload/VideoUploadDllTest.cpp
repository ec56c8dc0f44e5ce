// The video-service client against a loopback HTTPS peer (tests/support/https-peer.py: Python's
// http.server under ssl, certificates made by openssl): the sign-in form arrives byte for byte in
// UTF-8 with the header lines in order; the upload is a multipart body that Python's email
// package parses, whose entry xmllint finds well-formed and reads back, and whose video part is
// the file's bytes; failures, cancelling and Stop during a stalled transfer.
#include "publish/upload/VideoUploadDll.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "foundation/core/SysObj2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "support/HttpsPeerSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using test::THttpsPeer;

constexpr char kToken[] = "Tok3n_42";

// The agent sent when the settings name none.
std::string Agent() { return "Photavia/" + WideToUTF8(GetSlmProgram()->Version); }

// The peer's routes: the right account gets a token (not on the reply's first line), the upload
// with that token the entry of video "Vid-42".
std::string Routes(const std::string& uploadRule = "", const std::string& signInPath = "/accounts/signin",
                   const std::string& uploadPath = "/uploads", const std::string& scheme = "Token auth=") {
  const std::string entry =
      "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom'>"
      "<id>http://service.test/videos/Vid-42</id><title>x</title></entry>";
  // Rules of a path are tried in order, and the last one, which has no condition, is the refusal:
  // 403 for a sign-in with other form values, 401 for an upload without the token. An extra upload
  // rule goes in front, so it wins over both. The token stands on the third line of the reply
  // under a lower-case name, which makes the client search the lines for it.
  return R"({")" + signInPath + R"(": [)" +
         R"({"form": {"Email": "anna.lind@example.org", "Passwd": "pä ss&wörd=1"}, "body": "session=s1\nuser=l1\nauth=)" +
         kToken + R"(\n"},)" + R"({"status": 403, "body": "Error=Refused\n"}],)" +
         R"(")" + uploadPath + R"(": [)" + (uploadRule.empty() ? "" : uploadRule + ",") +
         R"({"header": {"Authorization": ")" + scheme + kToken + R"("}, "status": 201, "type": "application/atom+xml", "body": )" +
         test::JsonText(entry) + R"(}, {"status": 401, "body": "<errors/>"}]})";
}

// A file's bytes: every byte value, line ends and dashes (the fixed boundary itself would end any
// multipart body).
std::string VideoBytes(size_t size) {
  std::string bytes = "\r\n------\r\n--\r";
  // 131 is odd, so 256 steps in a row give each byte value exactly once. The 13 bytes put in front
  // mean that a file needs 269 bytes to hold them all.
  for (size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
  // Sizes below 13 skip the loop and are cut here; size 0 gives an empty file.
  bytes.resize(size);
  return bytes;
}

// The result the done callback hands over, asked for on every poll as the encoder's window does.
// The callback may outlive the wait: what it fills is shared.
std::optional<std::u16string> WaitForResult(TVideoUploadDll* client, int seconds = 60) {
  struct TState {
    std::mutex Lock;
    std::optional<std::u16string> Address;
  };
  auto state = std::make_shared<TState>();
  const TUploadDoneEvent done = [state](const std::u16string& address) {
    std::lock_guard lock(state->Lock);
    state->Address = address;
  };
  // The lock is released before the callback is handed over. Should the client call it at once on
  // this thread, it would take the same lock, which is not recursive, and hang.
  test::PollFor(
      [&] {
        {
          std::lock_guard lock(state->Lock);
          if (state->Address) return true;
        }
        // Handing it over once would not do: a callback stored while an upload runs is dropped at
        // the upload's end, so the wait stores it again on each poll until one is answered.
        client->SetDoneCallback(done);
        return false;
      },
      seconds);
  std::lock_guard lock(state->Lock);
  // No value means that the time ran out. An empty address is a result too: it is what a failed or
  // cancelled upload reports.
  return state->Address;
}

// The fields stand in the order of the progress callback's arguments, so the recorder can fill
// them by position.
struct TProgressCall {
  int64_t Progress, Speed, Sent, Total, TimeToEnd;
};

// SetUp makes an authority and a certificate for the loopback address, StartPeer serves with it
// and fills the settings with the peer's address, and only then may NewClient build a client from
// them. The recorder given by SetJob keeps a bare pointer to the fixture, which holds because each
// client is a local of its test and goes before the fixture does. The folder is declared first, so
// it is removed last, after the peer that works in it.
class VideoUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveHttpsPeerTools() && test::HaveTools({"xmllint"}), "openssl, python3 or xmllint missing");
    authority = std::make_unique<test::TTestAuthority>(dir / "ca", "authority");
    ASSERT_TRUE(authority->Ok());
    ASSERT_TRUE(authority->Issue("peer", "IP:127.0.0.1", certificate, key));
  }
  // An empty certificate or key means the fixture's own. Each peer gets a numbered folder, so a
  // second one in the same test would not mix its records with the first one's.
  void StartPeer(const std::string& routes = Routes(), const std::string& cert = "", const std::string& k = "") {
    peer = std::make_unique<THttpsPeer>(cert.empty() ? certificate : cert, k.empty() ? key : k, routes,
                                        dir / ("peer" + std::to_string(++peers)));
    ASSERT_GT(peer->Port(), 0);
    settings.ClientId = u"Slidemill-Test-1";
    settings.DeveloperKey = u"dev-key-9";
    // Both hosts are the same peer, so its record numbers count sign-ins and uploads together:
    // after one full upload the sign-in is request 1 and the video request 2.
    settings.LoginHost = settings.UploadHost = UTF8ToWide(peer->Host());
    settings.SiteAddress = u"https://video.test";
    settings.MediaNamespace = u"http://example.org/media";
    settings.SchemaNamespace = u"http://example.org/schema";
    settings.CategoryScheme = u"http://example.org/categories.cat";
    // The client is given the authority's certificate, not the peer's, so it accepts the peer only
    // through the signature of that authority.
    settings.CertificateFile = UTF8ToWide(authority->Certificate());
  }
  TRef<TVideoUploadDll> NewClient() { return MakeRef<TVideoUploadDll>(settings); }
  // The job the encoder gives, with a progress recorder.
  void SetJob(TVideoUploadDll* client, const std::string& file, const std::u16string& password = u"pä ss&wörd=1",
              int32_t privateValue = 1, const std::u16string& category = u"Gaming", bool cancel = false) {
    client->SetJob(u"anna.lind@example.org", password, privateValue,
                   [this, cancel](int64_t p, int64_t speed, int64_t sent, int64_t total, int64_t toEnd) {
                     // Reports may come from the client's worker while the test reads the list, so
                     // both sides take the lock.
                     std::lock_guard lock(progressLock);
                     progress.push_back({p, speed, sent, total, toEnd});
                     // True asks the client to break off the transfer at this report.
                     return cancel;
                   },
                   category, u"slideshow slidemill", u"Our trip.\r\nDay <1> & 2", u"Tom <&> \"Jerry's\" Überfahrt",
                   UTF8ToWide(file));
  }
  std::vector<TProgressCall> Progress() {
    std::lock_guard lock(progressLock);
    return progress;
  }
  // The expressions used with this match by local-name(), because a plain name in XPath 1.0 finds
  // only elements without a namespace and the entry's elements have one.
  std::string Xpath(const std::string& file, const std::string& expression) {
    return test::RunOutput({"xmllint", "--xpath", expression, file});
  }

  test::TempDir dir;
  std::unique_ptr<test::TTestAuthority> authority;
  std::string certificate, key;
  std::unique_ptr<THttpsPeer> peer;
  int peers = 0;
  TVideoServiceSettings settings;
  std::mutex progressLock;
  std::vector<TProgressCall> progress;
};

TEST_F(VideoUpload, TheSignInFormArrivesByteExactInUtf8AndAWrongPasswordLosesTheToken) {
  StartPeer();
  TRef<TVideoUploadDll> client = NewClient();
  client->OpenInternet(false);
  // Signing in sends no video, so the job needs no file.
  SetJob(client.Get(), "");
  EXPECT_TRUE(client->Login());
  // The same client signs in again with a token already won. The refusal must make Login fail, not
  // let the earlier token count as success.
  SetJob(client.Get(), "", u"wrong");
  EXPECT_FALSE(client->Login()) << "the refusal of the second sign-in";
  client->Stop();

  const std::vector<std::string> record = peer->Record(1);
  ASSERT_FALSE(record.empty());
  // Built by hand: "@", blanks, "&", "=" and the two-byte UTF-8 letters escaped.
  const std::string body =
      "Email=anna.lind%40example.org&Passwd=p%C3%A4%20ss%26w%C3%B6rd%3D1&service=video&source=Slidemill-Test-1";
  // The body is compared as text written out by hand, not built with the client's own encoder, so
  // a mistake in the encoder cannot hide. A blank must go as %20, not as a plus sign.
  EXPECT_EQ(peer->Body(1), body);
  EXPECT_EQ(THttpsPeer::Value(record, "extra"), "0") << "no bytes after the announced length";
  const std::vector<std::string> headers = {"Host: " + peer->Host(), "User-Agent: " + Agent(),
                                            "Content-Type: application/x-www-form-urlencoded",
                                            "Content-Length: " + std::to_string(body.size())};
  // The whole list is compared, so an added, missing or reordered header line fails.
  EXPECT_EQ(THttpsPeer::Values(record, "header"), headers);
  EXPECT_EQ(THttpsPeer::Value(peer->Record(2), "status"), "403");
}

TEST_F(VideoUpload, TheUploadIsAMultipartBodyWhoseEntryIsWellFormedAndReadsBack) {
  StartPeer();
  // The blank in the name is there to show that the Slug header carries the file name as it is.
  const std::string file = dir / "Our trip.mp4";
  // 5000 bytes make four full pieces of 1024 and a last one of 904, so the final, shorter piece is
  // covered too.
  const std::string bytes = VideoBytes(5000);
  test::WriteBytes(file, bytes);
  TRef<TVideoUploadDll> client = NewClient();
  // The encoder's order: the handle opened by the worker, then at once the job and the upload.
  client->OpenInternet(true);
  SetJob(client.Get(), file);
  client->RequestUpload();
  const std::optional<std::u16string> result = WaitForResult(client.Get());
  client->Stop();
  ASSERT_TRUE(result.has_value()) << "no result came";
  EXPECT_EQ(*result, u"https://video.test/video?id=Vid-42");

  // Request 1 was the sign-in.
  const std::vector<std::string> record = peer->Record(2);
  ASSERT_FALSE(record.empty());
  // The head is built with the client's own function only to get its length. That its form is
  // right is shown separately, by the peer's parser and by xmllint.
  const std::string head = UploadHead(settings, u"Tom <&> \"Jerry's\" Überfahrt", u"Our trip.\r\nDay <1> & 2",
                                      u"slideshow slidemill", u"Gaming", 1);
  // The announced length covers the entry, the file and the closing boundary. Were it off by one,
  // the peer would miss bytes or find some left over.
  const std::string total = std::to_string(head.size() + bytes.size() + UploadTail().size());
  const std::vector<std::string> headers = {"Host: " + peer->Host(),
                                            "User-Agent: " + Agent(),
                                            "Accept: */*",
                                            std::string("Authorization: Token auth=") + kToken,
                                            "X-Client-Id: Slidemill-Test-1",
                                            "X-Developer-Key: key=dev-key-9",
                                            "Slug: Our trip.mp4",
                                            "Expect: 100-continue",
                                            "Content-Type: multipart/related; boundary=------Pe1cX2epQB6",
                                            "Content-Length: " + total,
                                            "Connection: close"};
  EXPECT_EQ(THttpsPeer::Values(record, "header"), headers);
  EXPECT_EQ(THttpsPeer::Value(record, "multipart"), "1");
  EXPECT_EQ(THttpsPeer::Values(record, "part"), (std::vector<std::string>{"0 application/atom+xml", "1 video/mp4"}));
  // Defects are what the mail parser notes about a malformed body, so the list must be empty.
  EXPECT_EQ(THttpsPeer::Values(record, "defect"), std::vector<std::string>{});
  EXPECT_TRUE(test::ReadBytes(peer->PartFile(2, 1)) == bytes) << "the video part is the file";
  const std::string entry = peer->PartFile(2, 0);
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", entry}), 0) << test::ReadBytes(entry);
  EXPECT_EQ(Xpath(entry, "string(//*[local-name()='title'])"), "Tom <&> \"Jerry's\" Überfahrt");
  // An XML parser turns a carriage return with line feed into a line feed alone, so the text reads
  // back with the shorter line end.
  EXPECT_EQ(Xpath(entry, "string(//*[local-name()='description'])"), "Our trip.\nDay <1> & 2");
  // The job gives keywords parted by blanks; the entry has them parted by commas.
  EXPECT_EQ(Xpath(entry, "string(//*[local-name()='keywords'])"), "slideshow, slidemill");
  // The category is sent as the service's term, not as the name shown to the user: "Gaming"
  // becomes "Games".
  EXPECT_EQ(Xpath(entry, "string(//*[local-name()='category'])"), "Games");
  EXPECT_EQ(Xpath(entry, "string(//*[local-name()='category']/@scheme)"), "http://example.org/categories.cat");
  // A private value of 1 adds exactly one such element, and it must be in the schema namespace
  // taken from the settings.
  EXPECT_EQ(Xpath(entry, "count(//*[local-name()='private' and namespace-uri()='http://example.org/schema'])"), "1");
  EXPECT_EQ(Xpath(entry, "namespace-uri(/*)"), "http://www.w3.org/2005/Atom");

  // A report per piece of 1024 bytes, the last at 1000 thousandths.
  const std::vector<TProgressCall> calls = Progress();
  ASSERT_EQ(calls.size(), 5u);
  for (size_t i = 0; i < calls.size(); ++i) {
    // Sent grows by 1024 up to 4096 and then stops at 5000. The thousandths are 205, 410, 614, 819
    // and 1000; the first is 204.8 rounded to nearest.
    EXPECT_EQ(calls[i].Sent, std::min<int64_t>(1024 * int64_t(i + 1), 5000)) << i;
    // The total is the size of the file alone; the head and the tail of the body are not counted
    // in the progress.
    EXPECT_EQ(calls[i].Total, 5000) << i;
    EXPECT_EQ(calls[i].Progress, std::llrint(calls[i].Sent * 1000.0 / 5000)) << i;
  }
  EXPECT_EQ(calls.back().Progress, 1000);
  EXPECT_EQ(calls.back().TimeToEnd, 0);
}

TEST_F(VideoUpload, PrivacyCategoryAndAnEmptyFileGoAsTheyShould) {
  StartPeer();
  struct Case {
    const char* What;
    size_t Size;
    int32_t Private;
    const char16_t* Category;
    const char* Term;
    const char* PrivateCount;
  };
  // Of the private values 2, 1 and 0, only 1 may mark the video private, so the 2 shows that the
  // test is not simply for a value other than zero. A category the client does not know falls back
  // to "Entertainment".
  const Case cases[] = {
      {"public, unknown category", 3000, 2, u"Cooking", "Entertainment", "0"},
      {"private, a plain category", 100, 1, u"Music", "Music", "1"},
      {"an empty file", 0, 0, u"Pets & Animals", "Animals", "0"},
  };
  // One peer serves all the cases and each case makes two requests, so the uploads are requests 2,
  // 4 and 6.
  int request = 0;
  for (const Case& c : cases) {
    const std::string file = dir / (std::string(c.What) + ".mp4");
    test::WriteBytes(file, VideoBytes(c.Size));
    // The client of the case before has been stopped, so nothing writes to the list any more and
    // the count belongs to this case alone.
    progress.clear();
    TRef<TVideoUploadDll> client = NewClient();
    client->OpenInternet(true);
    SetJob(client.Get(), file, u"pä ss&wörd=1", c.Private, c.Category);
    client->RequestUpload();
    EXPECT_EQ(WaitForResult(client.Get()), std::optional<std::u16string>(u"https://video.test/video?id=Vid-42")) << c.What;
    client->Stop();
    request += 2;
    ASSERT_FALSE(peer->Record(request).empty()) << c.What;
    const std::string entry = peer->PartFile(request, 0);
    EXPECT_EQ(test::RunTool({"xmllint", "--noout", entry}), 0) << c.What;
    EXPECT_EQ(Xpath(entry, "string(//*[local-name()='category'])"), c.Term) << c.What;
    EXPECT_EQ(Xpath(entry, "count(//*[local-name()='private'])"), c.PrivateCount) << c.What;
    EXPECT_TRUE(test::ReadBytes(peer->PartFile(request, 1)) == VideoBytes(c.Size)) << c.What;
    // No piece of the file is sent, so there is nothing to report, yet the upload itself succeeds
    // and its video part is empty.
    if (c.Size == 0) {
      EXPECT_TRUE(Progress().empty()) << "an empty file reports no progress";
    }
  }
}

TEST_F(VideoUpload, FailuresAndCancellingLeaveTheResultAsTheySay) {
  StartPeer();
  const std::string file = dir / "show.mp4";
  test::WriteBytes(file, VideoBytes(40000));
  TRef<TVideoUploadDll> client = NewClient();
  client->OpenInternet(true);
  SetJob(client.Get(), file);
  client->RequestUpload();
  // A first upload that succeeds gives the client an address, without which the first case could
  // not show whether a refused sign-in keeps it.
  ASSERT_EQ(WaitForResult(client.Get()), std::optional<std::u16string>(u"https://video.test/video?id=Vid-42"));
  ASSERT_EQ(peer->Count(), 2);

  struct Case {
    const char* What;
    std::u16string Password;
    std::string File;
    bool Cancel;
    std::u16string Result;
    int Requests;  // the peer's count of requests after the pass
  };
  // The counts go on from 2. The refused sign-in adds one request. The unreadable file adds one as
  // well, since the client signs in before it finds the file missing. The cancelled pass adds a
  // sign-in and a begun upload, which gives 6. Once the sign-in has succeeded, a failure leaves an
  // empty address in place of the old one.
  const Case cases[] = {
      {"a refused sign-in sends nothing and keeps the result", u"wrong", file, false, u"https://video.test/video?id=Vid-42", 3},
      {"an unreadable file sends nothing", u"pä ss&wörd=1", dir / "missing.mp4", false, u"", 4},
      {"cancelling stops the transfer", u"pä ss&wörd=1", file, true, u"", 6},
  };
  for (const Case& c : cases) {
    progress.clear();
    SetJob(client.Get(), c.File, c.Password, 1, u"Gaming", c.Cancel);
    client->RequestUpload();
    EXPECT_EQ(WaitForResult(client.Get()), std::optional<std::u16string>(c.Result)) << c.What;
    // The peer may count a request a little after the client has its result, so the number is
    // waited for first. The exact comparison after it catches a request too many.
    EXPECT_TRUE(test::PollFor([&] { return peer->Count() >= c.Requests; }, 30)) << c.What;
    EXPECT_EQ(peer->Count(), c.Requests) << c.What;
    if (c.Cancel) {
      // The 40000 bytes would give 40 reports if the transfer ran on.
      EXPECT_EQ(Progress().size(), 1u) << "the transfer stopped at the first report";
      // The peer got the head with the full length announced but not all the bytes, which shows
      // that the transfer was broken off and not finished quietly.
      EXPECT_EQ(THttpsPeer::Value(peer->Record(c.Requests), "incomplete"), "1") << c.What;
    } else {
      EXPECT_TRUE(Progress().empty()) << c.What;
    }
  }
  client->Stop();
}

TEST_F(VideoUpload, TheProtocolTextsOfTheSettingsGoOnTheWire) {
  // The peer answers only on the changed paths and with the changed scheme, so a text that did not
  // reach the wire would also lose the upload.
  StartPeer(Routes("", "/api/session", "/api/videos", "Bearer "));
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  // Each value differs from its default, so a setting that is ignored shows.
  const std::pair<const char16_t*, const char16_t*> texts[] = {
      {u"Agent", u"Tester/2.5 (Linux)"}, {u"SignInPath", u"/api/session"},
      {u"SignInService", u"clips & more"}, {u"UploadPath", u"/api/videos"},
      {u"AuthorizationPrefix", u"Authorization: Bearer "}, {u"ClientHeader", u"X-App"},
      {u"KeyHeader", u"X-App-Key"}, {u"WatchPath", u"/v/"}};
  for (const auto& [name, value] : texts) ini->WriteString(u"VideoService", name, value);
  const TVideoServiceSettings read = ReadVideoServiceSettings(ini.Get());
  // Only the eight protocol texts are taken over. Assigning the whole structure would wipe the
  // peer's address and the authority's certificate that StartPeer put in. This has to come before
  // NewClient, which builds the client from these settings.
  for (std::u16string TVideoServiceSettings::*text :
       {&TVideoServiceSettings::Agent, &TVideoServiceSettings::SignInPath, &TVideoServiceSettings::SignInService,
        &TVideoServiceSettings::UploadPath, &TVideoServiceSettings::AuthorizationPrefix,
        &TVideoServiceSettings::ClientHeader, &TVideoServiceSettings::KeyHeader, &TVideoServiceSettings::WatchPath})
    settings.*text = read.*text;
  const std::string file = dir / "show.mp4";
  test::WriteBytes(file, VideoBytes(2000));
  TRef<TVideoUploadDll> client = NewClient();
  client->OpenInternet(true);
  SetJob(client.Get(), file);
  client->RequestUpload();
  EXPECT_EQ(WaitForResult(client.Get()), std::optional<std::u16string>(u"https://video.test/v/Vid-42"));
  client->Stop();

  const std::vector<std::string> signIn = peer->Record(1);
  ASSERT_FALSE(signIn.empty());
  EXPECT_EQ(THttpsPeer::Value(signIn, "path"), "/api/session");
  const std::vector<std::string> signInHeaders = THttpsPeer::Values(signIn, "header");
  ASSERT_GE(signInHeaders.size(), 2u);
  EXPECT_EQ(signInHeaders[1], "User-Agent: Tester/2.5 (Linux)");
  // The service name is escaped like the other form values: " & " becomes %20%26%20, and would
  // otherwise start a new field.
  EXPECT_EQ(peer->Body(1), "Email=anna.lind%40example.org&Passwd=p%C3%A4%20ss%26w%C3%B6rd%3D1"
                           "&service=clips%20%26%20more&source=Slidemill-Test-1");
  const std::vector<std::string> upload = peer->Record(2);
  ASSERT_FALSE(upload.empty());
  EXPECT_EQ(THttpsPeer::Value(upload, "path"), "/api/videos");
  EXPECT_EQ(THttpsPeer::Value(upload, "status"), "201");
  const std::vector<std::string> headers = THttpsPeer::Values(upload, "header");
  ASSERT_GE(headers.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(headers.begin() + 1, headers.begin() + 6),
            (std::vector<std::string>{"User-Agent: Tester/2.5 (Linux)", "Accept: */*",
                                      std::string("Authorization: Bearer ") + kToken, "X-App: Slidemill-Test-1",
                                      "X-App-Key: key=dev-key-9"}));
}

TEST_F(VideoUpload, ACertificateTheClientDoesNotTrustFailsTheSignIn) {
  // The second authority issues a certificate for the same address, so the issuer is the only
  // thing the client can object to.
  test::TTestAuthority stranger(dir / "other", "stranger");
  ASSERT_TRUE(stranger.Ok());
  std::string strangersCertificate, strangersKey;
  ASSERT_TRUE(stranger.Issue("peer", "IP:127.0.0.1", strangersCertificate, strangersKey));
  // The key has to be passed along with its certificate; the fixture's own key would not fit it.
  StartPeer(Routes(), strangersCertificate, strangersKey);
  TRef<TVideoUploadDll> client = NewClient();
  client->OpenInternet(false);
  SetJob(client.Get(), "");
  EXPECT_FALSE(client->Login());
  client->Stop();
  // The connection fails in the TLS handshake, before the form with the password is sent.
  EXPECT_EQ(peer->Count(), 0) << "no request got through";
}

TEST_F(VideoUpload, StopEndsTheWorkerInsideAStalledTransfer) {
  // The stalling rule has no condition and comes first, so the upload meets it even with a valid
  // token. The sign-in keeps its usual answer.
  StartPeer(Routes(R"({"stall": true})"));
  const std::string file = dir / "big.mp4";
  // 32 MiB is far more than socket buffers usually take up, so the client is left waiting in the
  // middle of sending when the peer stops reading.
  test::WriteBytes(file, std::string(32 * 1024 * 1024, 'v'));
  TRef<TVideoUploadDll> client = NewClient();
  client->OpenInternet(true);
  SetJob(client.Get(), file);
  client->RequestUpload();
  // Waiting for the peer's record makes sure that Stop comes while the transfer is under way, not
  // before it has begun.
  ASSERT_EQ(THttpsPeer::Value(peer->Record(2), "stalled"), "1") << "the upload never reached the peer";
  EXPECT_FALSE(client->Ended());
  // Stop has to break the stalled transfer and wait for the worker, because the checks right after
  // it do not poll.
  client->Stop();
  EXPECT_TRUE(client->Ended());
  EXPECT_EQ(client->State(), TActiveMonitor::kStateFinished) << "the worker has ended";
}

TEST_F(VideoUpload, ADoneCallbackStoredDuringAnUploadIsDroppedAtItsEnd) {
  StartPeer();
  const std::string file = dir / "show.mp4";
  test::WriteBytes(file, VideoBytes(3000));
  TRef<TVideoUploadDll> client = NewClient();
  // The flag is atomic because the callback may run on the worker's thread, and shared because the
  // callback may outlive this test's locals.
  auto early = std::make_shared<std::atomic<bool>>(false);
  client->OpenInternet(false);
  client->SetJob(u"anna.lind@example.org", u"pä ss&wörd=1", 0,
                 [client = client.Get(), early](int64_t, int64_t, int64_t, int64_t, int64_t) {
                   // Each progress report stores a done callback, which puts it in the middle of
                   // the upload for certain. The client is captured as a bare pointer: a counted
                   // reference inside a callback that the client itself holds would keep it alive
                   // for good.
                   client->SetDoneCallback([early](const std::u16string&) { *early = true; });
                   return false;
                 },
                 u"Music", u"a b", u"d", u"t", UTF8ToWide(file));
  client->RequestUpload();
  // The end of the upload is seen from the result address alone. Calling WaitForResult here
  // already would store its own callback during the upload and blur what is tested.
  ASSERT_TRUE(test::PollFor([&] { return !client->ResultAddress().empty(); }, 60));
  // A callback stored after the end gets the result, so only the early one is lost.
  EXPECT_EQ(WaitForResult(client.Get()), std::optional<std::u16string>(u"https://video.test/video?id=Vid-42"));
  client->Stop();
  EXPECT_FALSE(early->load()) << "the callback stored while the upload ran was called";
}

TEST(VideoUploadWire, TextsOnTheWireFollowTheirRules) {
  struct TokenCase {
    const char* Reply;
    const char* Token;
  };
  // The name is matched in either case but as a whole, so "authx" does not count. The value is all
  // that follows the first "=", up to the line's end, hence "x=y". A token with a control
  // character is refused, since it would go into a header line.
  const TokenCase tokens[] = {{"session=1\nuser=2\nAuth=abc\n", "abc"}, {"AUTH=x=y\r\nother=1", "x=y"},
                              {"Error=Refused\n", ""},    {"auth=bad\x01token\n", ""},
                              {"authx=1\nauth=\n", ""},             {"", ""}};
  for (const TokenCase& c : tokens) EXPECT_EQ(TokenOfReply(c.Reply), c.Token) << c.Reply;

  struct TextCase {
    std::u16string In;
    std::u16string Out;
  };
  // A comma already there is not doubled: "a, b c" gets just the one that is missing.
  const TextCase keywords[] = {{u"slideshow slidemill", u"slideshow, slidemill"},
                               {u"a, b c", u"a, b, c"},
                               {u"one", u"one"},
                               {u"", u""}};
  for (const TextCase& c : keywords) EXPECT_EQ(UploadKeywords(c.In), c.Out) << WideToUTF8(c.In);
  // Names are matched with their case, so "gaming" is unknown and gets the fallback, as an empty
  // name does.
  const TextCase categories[] = {{u"Gaming", u"Games"}, {u"Science & Technology", u"Tech"},
                                 {u"gaming", u"Entertainment"}, {u"", u"Entertainment"}};
  for (const TextCase& c : categories) EXPECT_EQ(CategoryTerm(c.In), c.Out) << WideToUTF8(c.In);

  struct IdCase {
    const char* Reply;
    const char16_t* Address;
  };
  // The video is named by what follows the last slash of the id. A slash at the very start does
  // not cut, so "/whole" stays whole, and an id without a slash is used as it is. Tags are matched
  // with their case, and without an id there is no address at all.
  const IdCase ids[] = {{"<entry><id>tag:s,2008:video/ab/Xy_1</id></entry>", u"https://v.test/video?id=Xy_1"},
                        {"<id>/whole</id>", u"https://v.test/video?id=/whole"},
                        {"<id>plain</id>", u"https://v.test/video?id=plain"},
                        {"<ID>plain</ID>", u""},
                        {"<id></id>", u""}};
    TVideoServiceSettings site;
  site.SiteAddress = u"https://v.test";
  for (const IdCase& c : ids) EXPECT_EQ(WatchAddressOfReply(c.Reply, site), c.Address) << c.Reply;

  // Letters, digits, "-", "." and "_" stay. The tilde is escaped as well, as is the slash.
  EXPECT_EQ(EncodeFormBytes("aZ09-._ ~+/"), "aZ09-._%20%7E%2B%2F");
  // XML 1.0 does not allow the character 1 even in escaped form, so it is dropped, while the tab
  // is allowed and stays.
  EXPECT_EQ(XmlText(u"a<b>&c\x01\td"), "a&lt;b&gt;&amp;c\td");

  TRef<TStringList> names = TRef<TStringList>::Adopt(TVideoUploadDll::GetCategoryNames());
  ASSERT_EQ(names->Count(), 15);
  EXPECT_EQ(names->GetString(0), u"Autos & Vehicles");
  EXPECT_EQ(names->GetString(3), u"Entertainment");
  EXPECT_EQ(names->GetString(14), u"Travel & Events");
}

TEST(VideoUploadWire, AProtocolTextThatBreaksItsRuleGetsItsDefault) {
  using S = TVideoServiceSettings;
  const std::u16string agent = UTF8ToWide(Agent());
  struct Case {
    const char16_t* Key;
    std::u16string Value;
    std::u16string S::*Field;
    std::u16string Expected;
  };
  // Paths must start with a slash and hold no blank or control character, 0x7F included. Header
  // names take no blank, colon or line end. The authorization prefix needs a name before its
  // colon. A line break inside a value would start a header line of its own, so such a value is
  // dropped whole, not trimmed. An empty value gets the default too.
  const Case cases[] = {
      {u"SignInPath", u"/in/v2?x=1", &S::SignInPath, u"/in/v2?x=1"},
      {u"SignInPath", u"in", &S::SignInPath, u"/accounts/signin"},
      {u"UploadPath", u"/up load", &S::UploadPath, u"/uploads"},
      {u"UploadPath", u"/up\r\nX-More: 1", &S::UploadPath, u"/uploads"},
      {u"UploadPath", u"/up\x7F", &S::UploadPath, u"/uploads"},
      {u"WatchPath", u"/v/", &S::WatchPath, u"/v/"},
      {u"WatchPath", u"", &S::WatchPath, u"/video?id="},
      {u"ClientHeader", u"X-App_1", &S::ClientHeader, u"X-App_1"},
      {u"ClientHeader", u"X App", &S::ClientHeader, u"X-Client-Id"},
      {u"KeyHeader", u"X-Key:", &S::KeyHeader, u"X-Developer-Key"},
      {u"KeyHeader", u"X-Key\n", &S::KeyHeader, u"X-Developer-Key"},
      {u"KeyHeader", u"", &S::KeyHeader, u"X-Developer-Key"},
      {u"AuthorizationPrefix", u"Authorization: Bearer ", &S::AuthorizationPrefix, u"Authorization: Bearer "},
      {u"AuthorizationPrefix", u"Authorization Bearer", &S::AuthorizationPrefix, u"Authorization: Token auth="},
      {u"AuthorizationPrefix", u": x", &S::AuthorizationPrefix, u"Authorization: Token auth="},
      {u"AuthorizationPrefix", u"Authorization: a\r\nX-More: b", &S::AuthorizationPrefix, u"Authorization: Token auth="},
      {u"SignInService", u"clips & more", &S::SignInService, u"clips & more"},
      {u"SignInService", u"a\tb", &S::SignInService, u"video"},
      {u"Agent", u"Tester/2.5 (Linux)", &S::Agent, u"Tester/2.5 (Linux)"},
      {u"Agent", u"", &S::Agent, agent},
      {u"Agent", u"x\r\nX-More: 1", &S::Agent, agent},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> ini = MakeRef<TIniFile>();
    ini->WriteString(u"VideoService", c.Key, c.Value);
    // This makes sure that the settings object hands back the odd value unchanged. Otherwise a
    // default below could come from a value lost in storage and not from the rule.
    ASSERT_EQ(ini->ReadString(u"VideoService", c.Key, u"?"), c.Value) << WideToUTF8(c.Key);
    EXPECT_EQ(ReadVideoServiceSettings(ini.Get()).*c.Field, c.Expected) << WideToUTF8(c.Key) << " " << WideToUTF8(c.Value);
  }
  // Without settings, and for settings made in code, the same defaults.
  const TVideoServiceSettings none = ReadVideoServiceSettings(nullptr);
  EXPECT_EQ(none.Agent, agent);
  EXPECT_EQ(none.SignInPath, u"/accounts/signin");
  TVideoServiceSettings made;
  made.UploadPath = u"uploads";
  // Settings filled in by code pass through the same rule: "uploads" lacks its leading slash and
  // is replaced.
  EXPECT_EQ(CheckedVideoServiceSettings(made).UploadPath, u"/uploads");
}

}  // namespace
}  // namespace slm
