/*
 * Checks the download helpers over real loopback sockets, then the small size, path, drawing,
 * version and drive helpers with tables of worked values. The web tests register raw responses in
 * an in-process HTTP server, call the helper from the test's thread, and compare the returned
 * flag, the bytes that arrived and sometimes the requests the server recorded. Responses are sent
 * byte for byte as registered, so a test can describe broken, truncated or redirected answers.
 * Several later tests change process-wide settings (decimal separator, screen resolution, drive
 * manager) and set them back at their end, because other tests rely on the usual values.
 */
#include "foundation/desktop/winExtCommon.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/HttpsTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/desktop/winShellUtils.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

// --- a small HTTP server on 127.0.0.1 ----------------------------------------------------------

// Answers each connection with the raw bytes registered for the requested path (a 404 otherwise)
// and closes it, so a response may announce more than it sends.
class TTestHttpServer {
 public:
  TTestHttpServer() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers in parallel test runs do not collide;
    // the number is read back with getsockname below.
    a.sin_port = 0;
    // Listening starts before the thread does. A client may therefore connect as soon as the
    // constructor returns: its connection waits in the backlog until Serve accepts it.
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(mListen, 16) != 0)
      std::abort();
    socklen_t len = sizeof a;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    // The pipe is how the destructor wakes Serve, which otherwise blocks in poll without a time
    // limit.
    if (::pipe2(mWake, O_CLOEXEC) != 0) std::abort();
    mThread = std::thread([this] { Serve(); });
  }
  ~TTestHttpServer() {
    (void)!::write(mWake[1], "x", 1);
    // The thread must have ended before the descriptors are closed, since Serve still polls them.
    // An answer in progress is finished first.
    mThread.join();
    ::close(mListen);
    ::close(mWake[0]);
    ::close(mWake[1]);
  }

  // Registers a complete response, status line and headers included. A second call for the same
  // path replaces the first, which the table tests use to serve case after case under "/x". The
  // lock is needed because the serving thread reads the routes.
  void On(const std::string& path, std::string raw) {
    std::lock_guard<std::mutex> l(mLock);
    mRoutes[path] = std::move(raw);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
  int Port() const { return mPort; }
  // Returns a copy taken under the lock, so the caller can inspect it while the server goes on
  // recording.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> l(mLock);
    return mRequests;
  }

  // Builds a well-formed 200 response whose Content-Length matches the body. Tests that need a
  // wrong or absent length write the raw text themselves.
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  // Handles one connection at a time on the server's thread, so recorded requests are in the order
  // they were accepted.
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
      // An interrupted poll is simply tried again.
      if (::poll(fds, 2, -1) < 0) continue;
      // The wake pipe is looked at before the listening socket, so shutdown wins over connections
      // that are still waiting.
      if (fds[1].revents) return;
      int c = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Answer(c);
    }
  }
  void Answer(int c) {
    std::string head;
    char buf[1024];
    // Reads up to the blank line that ends the request headers. A client that stays silent for 5
    // seconds or closes early ends the loop too, and whatever came so far is used.
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    std::string path;
    const size_t sp = head.find(' ');
    // The path is what stands between the first two spaces. For "GET /x HTTP/1.1" the spaces are
    // at 3 and 6, so 2 characters from position 4 are taken: "/x".
    if (sp != std::string::npos) path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::string raw = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    {
      std::lock_guard<std::mutex> l(mLock);
      // The request is recorded before any response byte is sent, so a test whose download has
      // returned finds it in Requests().
      mRequests.push_back(head);
      auto it = mRoutes.find(path);
      // The response is copied under the lock and sent after it is released, so a slow client does
      // not block On or Requests.
      if (it != mRoutes.end()) raw = it->second;
    }
    for (size_t done = 0; done < raw.size();) {
      // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung up,
      // as the cancelled downloads do, into an error return instead of a SIGPIPE that would end
      // the test program.
      ssize_t n = ::send(c, raw.data() + done, raw.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    // Reads until the client closes its side. Closing a socket with unread input can make TCP
    // reset the connection, and the client could then lose response bytes that were already sent.
    while (::read(c, buf, sizeof buf) > 0) {
    }
    ::close(c);
  }

  // The members are set up in the constructor before the thread starts; after that, mLock guards
  // the routes and the requests, which both threads use.
  int mListen = -1;
  int mWake[2] = {-1, -1};
  int mPort = 0;
  std::thread mThread;
  std::mutex mLock;
  std::map<std::string, std::string> mRoutes;
  std::vector<std::string> mRequests;
};

using test::PatternText;

// Takes the whole buffer from its start, whatever the stream's current position is.
std::string Content(TMemoryStream* m) {
  return std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->GetSize()));
}

using test::ScopedEnv;

// A port nothing listens on (a server that has gone).
int ClosedPort() {
  TTestHttpServer s;
  // The port number is read before the local server is destroyed, so the caller gets a port that
  // was free a moment ago and refuses connections now.
  return s.Port();
}

// Gives each test a server of its own, with no routes and no recorded requests, and a 5000-byte
// body that needs several read blocks.
class WebTest : public ::testing::Test {
 protected:
  TTestHttpServer server;
  const std::string body = PatternText(5000);
};

// --- web ---------------------------------------------------------------------------------------

TEST_F(WebTest, DownloadReceivesTheWholeBodyReportingProgressPerBlock) {
  server.On("/guide.pdf", TTestHttpServer::Ok(body));
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  std::vector<double> progress;
  ASSERT_TRUE(DownloadToStream(server.Url("/guide.pdf"), m.Get(), [&](double total) {
    progress.push_back(total);
    return true;
  }));
  EXPECT_EQ(Content(m.Get()), body);
  // 5000 bytes need at least five blocks (4 * 1024 = 4096, then 904), and the call with 0 before
  // the first block makes six.
  ASSERT_GE(progress.size(), 6u) << "5000 bytes come in blocks of at most 1024";
  EXPECT_EQ(progress.front(), 0.0);
  for (size_t i = 1; i < progress.size(); ++i) {
    // Totals must grow strictly: a repeated total would mean a report without new data.
    EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_LE(progress[i] - progress[i - 1], 1024.0);
  }
  EXPECT_EQ(progress.back(), 5000.0);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with start position 0 can match at the beginning only, so this is a "starts with" test.
  EXPECT_EQ(requests[0].rfind("GET /guide.pdf HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(requests[0].find("\r\nUser-Agent: Mozilla/4.0\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nPragma: no-cache\r\n"), std::string::npos);
}

TEST_F(WebTest, DownloadAppendsAtTheStreamsPositionAndFollowsRedirects) {
  server.On("/old", "HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved");
  server.On("/new", TTestHttpServer::Ok(body));
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  // Leaves the position behind these five bytes, where the download has to continue. The
  // redirect's own body, "moved", must not show up between them and the file.
  m->WriteAnsi("head:");
  ASSERT_TRUE(DownloadToStream(server.Url("/old"), m.Get()));
  EXPECT_EQ(Content(m.Get()), "head:" + body) << "only the final response's body";
}

TEST_F(WebTest, DownloadFailsOnErrorStatusesAndIncompleteBodies) {
  const std::string half = body.substr(0, 2500);
  // In the chunked case 9c4 is hexadecimal for 2500, so the chunk itself is complete and what is
  // missing is the final zero-length chunk. The empty response is a connection closed without a
  // single byte.
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"},
      {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
      {"cut off", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + half},
      {"cut off chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9c4\r\n" + half + "\r\n"},
      {"no response", ""},
      {"no status line", "garbage\r\n\r\n"},
  };
  for (const Case& c : cases) {
    server.On("/x", c.raw);
    TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
    EXPECT_FALSE(DownloadToStream(server.Url("/x"), m.Get())) << c.name;
  }
}

TEST_F(WebTest, DownloadFailsForAddressesItCannotOpen) {
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  // An empty address, one without a host, two schemes other than http, and a port that refuses the
  // connection.
  for (const std::string& url : {std::string(), std::string("http://"), std::string("file:///etc/hostname"),
                                 std::string("ftp://127.0.0.1/x"), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"})
    EXPECT_FALSE(DownloadToStream(url, m.Get())) << url;
  EXPECT_EQ(m->GetSize(), 0);
  EXPECT_FALSE(DownloadToStream(server.Url("/x"), nullptr));
}

TEST_F(WebTest, AProgressMethodThatAnswersFalseStopsTheDownload) {
  // Far more than the limit used below, so the download cannot complete before the callback stops
  // it.
  server.On("/big", TTestHttpServer::Ok(PatternText(200000)));
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  int calls = 0;
  EXPECT_FALSE(DownloadToStream(server.Url("/big"), m.Get(), [&](double total) {
    ++calls;
    // With full blocks the totals are 0, 1024, 2048 and 3072, so the fourth call answers false.
    // The bounds below leave room for a shorter block.
    return total < 3000;
  }));
  EXPECT_LT(m->GetSize(), 5000);
  EXPECT_LE(calls, 5);
}

TEST_F(WebTest, ABodyLargerThanTheLimitFailsTheDownload) {
  // One byte above the limit of 1000 set below. The chunked case announces the same size as 3e9,
  // hexadecimal for 1001.
  const std::string big = PatternText(1001);
  struct Case {
    const char* name;
    std::string raw;
    bool ok;
  };
  const Case cases[] = {
      {"announced and at the limit", TTestHttpServer::Ok(big.substr(0, 1000)), true},
      {"announced above the limit", TTestHttpServer::Ok(big), false},
      {"chunked past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" + big + "\r\n0\r\n\r\n", false},
      {"unannounced past the limit", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big, false},
      {"redirected to a body above it", "HTTP/1.1 302 Found\r\nLocation: /big\r\nContent-Length: 0\r\n\r\n", false},
  };
  // Serves as the redirect's target in the last case: the redirect itself has an empty body, so
  // the limit must hold for the response that follows it.
  server.On("/big", TTestHttpServer::Ok(big));
  TDownloadOptions limited;
  limited.MaxBytes = 1000;
  for (const Case& c : cases) {
    server.On("/x", c.raw);
    TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
    EXPECT_EQ(DownloadToStream(server.Url("/x"), m.Get(), {}, limited), c.ok) << c.name;
    // Holds for failed downloads too: bytes past the limit never reach the stream, even where no
    // length was announced.
    EXPECT_LE(m->GetSize(), 1000) << c.name;
  }
  // A file keeps its good copy.
  test::TempDir dir;
  test::WriteBytes(dir / "news.ini", "old news");
  EXPECT_FALSE(DownloadToFile(server.Url("/big"), UTF8ToWide(dir / "news.ini"), {}, limited));
  EXPECT_EQ(test::ReadBytes(dir / "news.ini"), "old news");
  // The name list also shows that the failed download left no partial file beside the old one.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"news.ini"}));
  // The default limit lets ordinary files through.
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  EXPECT_TRUE(DownloadToStream(server.Url("/big"), m.Get()));
  EXPECT_EQ(Content(m.Get()), big);
}

TEST_F(WebTest, TheSuitesOwnFilesComeOverHttpsOnly) {
  server.On("/help.pdf", TTestHttpServer::Ok(body));
  test::TempDir dir;
  test::WriteBytes(dir / "help.pdf", "old help");
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  // These options refuse the address because of its scheme. The server would answer it properly,
  // as the last download of this test shows.
  EXPECT_FALSE(DownloadToStream(server.Url("/help.pdf"), m.Get(), {}, kSuiteFileDownload));
  EXPECT_FALSE(DownloadToFile(server.Url("/help.pdf"), UTF8ToWide(dir / "help.pdf"), {}, kSuiteFileDownload));
  EXPECT_EQ(GetContentLength(server.Url("/help.pdf"), kSuiteFileDownload), 0);
  EXPECT_EQ(m->GetSize(), 0);
  EXPECT_EQ(test::ReadBytes(dir / "help.pdf"), "old help");
  EXPECT_TRUE(server.Requests().empty()) << "a plain http address is never even asked";
  // The same address is fine for other downloads.
  EXPECT_TRUE(DownloadToStream(server.Url("/help.pdf"), m.Get()));
}

TEST_F(WebTest, ContentLengthOfSuccessResponsesOnly) {
  // "/moved" announces a length of 0 itself, so 5000 for it proves that the redirect was followed
  // and the final response measured.
  server.On("/file", TTestHttpServer::Ok(body));
  server.On("/moved", "HTTP/1.1 301 Moved\r\nLocation: /file\r\nContent-Length: 0\r\n\r\n");
  server.On("/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(GetContentLength(server.Url("/file")), 5000);
  EXPECT_EQ(GetContentLength(server.Url("/moved")), 5000);
  // The server's default 404 does announce a length, 9, which must not be passed on.
  EXPECT_EQ(GetContentLength(server.Url("/missing")), 0) << "a 404's length is not the file's";
  EXPECT_EQ(GetContentLength(server.Url("/chunked")), 0) << "no length announced";
  EXPECT_EQ(GetContentLength("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), 0);
  EXPECT_EQ(GetContentLength(""), 0);
}

TEST_F(WebTest, LoopbackNeverGoesThroughTheEnvironmentsProxy) {
  // A proxy address that refuses connections: if the download used it, it would fail.
  const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
  ScopedEnv a("http_proxy", dead.c_str());
  ScopedEnv b("HTTP_PROXY", dead.c_str());
  // Names an unrelated host, so the exception for loopback cannot come from this variable.
  ScopedEnv c("no_proxy", "example.org");
  server.On("/p", TTestHttpServer::Ok(body));
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  EXPECT_TRUE(DownloadToStream(server.Url("/p"), m.Get()));
}

TEST_F(WebTest, DownloadToFileReplacesTheFileOnlyWhenTheDownloadSucceeded) {
  test::TempDir dir;
  const std::string target = dir / "guide.pdf";
  test::WriteBytes(target, "old guide");
  // Announces 5000 bytes and sends 100, so the failure shows only after data has begun to arrive.
  server.On("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 100));
  server.On("/good", TTestHttpServer::Ok(body));
  for (const char* path : {"/cut", "/missing"}) {
    EXPECT_FALSE(DownloadToFile(server.Url(path), UTF8ToWide(target))) << path;
    EXPECT_EQ(test::ReadBytes(target), "old guide") << path;
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"guide.pdf"})) << "no temporary file is left";
  }
  // The download itself would succeed; it is the missing target folder that makes the call fail.
  EXPECT_FALSE(DownloadToFile(server.Url("/good"), UTF8ToWide(dir / "no/such/folder.pdf")));
  ASSERT_TRUE(DownloadToFile(server.Url("/good"), UTF8ToWide(target)));
  EXPECT_EQ(test::ReadBytes(target), body);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"guide.pdf"}));
}

// Python's own HTTP server, as an implementation nobody here wrote.
TEST(WebAgainstPython, ServesAFileAndA404) {
  SLM_REQUIRE(::access("/usr/bin/python3", X_OK) == 0, "no python3");
  test::TempDir dir;
  const std::string body = PatternText(70000);
  test::WriteBytes(dir / "data.bin", body);
  // Python needs its port on the command line, so a free one is found by opening and closing a
  // server first.
  const int port = ClosedPort();
  pid_t pid = test::Spawn({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                           "--directory", dir.Path()},
                          -1, true);
  ASSERT_GT(pid, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // GetContentLength answers 0 while the connection is refused, so the loop below asks again every
  // 25 ms until the length appears.
  int64_t length = 0;
  // Python takes a while to listen on a busy machine: up to the hang limit.
  for (int i = 0; i < int(test::kHangMs / 25) && (length = GetContentLength(base + "/data.bin")) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(length, 70000);
  TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
  EXPECT_TRUE(DownloadToStream(base + "/data.bin", m.Get()));
  EXPECT_EQ(Content(m.Get()), body);
  TRef<TMemoryStream> n = MakeRef<TMemoryStream>();
  EXPECT_FALSE(DownloadToStream(base + "/none.bin", n.Get()));
  ::kill(pid, SIGTERM);
  test::ExitCodeOf(pid);
}

// Certificates are checked: a loopback server's own certificate is trusted only where a user names
// it (CURL_CA_BUNDLE before SSL_CERT_FILE), and another server's certificate is not.
TEST(WebOverHttps, OnlyTheNamedAuthoritiesMakeAServerTrusted) {
  SLM_REQUIRE(test::TLoopbackHttpsServer::Available(), "python3 or openssl missing");
  // The second server is never contacted; it supplies a certificate that does not belong to the
  // first.
  test::TLoopbackHttpsServer server, other;
  ASSERT_TRUE(server.Ready() && other.Ready()) << "the https servers did not start";
  const std::string body = PatternText(3000);
  test::WriteBytes(server.Root() + "/help.pdf", body);
  struct Case {
    const char* Name;
    const char* Bundle;  // CURL_CA_BUNDLE
    const char* CertFile;  // SSL_CERT_FILE
    bool Ok;
  };
  const std::string own = server.CaFile(), wrong = other.CaFile();
  // The last two cases set both variables with opposite certificates, so the result shows which
  // one counts: the download succeeds when CURL_CA_BUNDLE holds the right one and fails when
  // SSL_CERT_FILE alone does.
  const Case cases[] = {
      {"the system's authorities", nullptr, nullptr, false},
      {"its certificate as SSL_CERT_FILE", nullptr, own.c_str(), true},
      {"another server's certificate", nullptr, wrong.c_str(), false},
      {"its certificate as CURL_CA_BUNDLE", own.c_str(), wrong.c_str(), true},
      {"CURL_CA_BUNDLE names the wrong one", wrong.c_str(), own.c_str(), false},
  };
  for (const Case& c : cases) {
    ScopedEnv bundle("CURL_CA_BUNDLE", c.Bundle);
    ScopedEnv certFile("SSL_CERT_FILE", c.CertFile);
    TRef<TMemoryStream> m = MakeRef<TMemoryStream>();
    EXPECT_EQ(DownloadToStream(server.Url("/help.pdf"), m.Get(), {}, kSuiteFileDownload), c.Ok) << c.Name;
    // When the certificate is refused, the stream must stay empty: no body bytes are taken from a
    // server that is not trusted.
    EXPECT_EQ(Content(m.Get()), c.Ok ? body : "") << c.Name;
    EXPECT_EQ(GetContentLength(server.Url("/help.pdf"), kSuiteFileDownload), c.Ok ? 3000 : 0) << c.Name;
  }
}

// --- sizes, paths and small helpers -----------------------------------------------------------

TEST(ExtCommon, ByteSizeTextUsesPowersOf1000ForTheUnitAndOf1024ForTheNumber) {
  // The unit changes at 1000 but the division is by 1024, so 1000 becomes 1000 / 1024 = 0.98 KB.
  // Negative sizes stay in bytes. GB is the largest unit: 2^50 / 2^30 = 1,048,576.
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {-5000, "-5000 B"},
      {1000, "0.98 KB"},
      {1500, "1.46 KB"},
      {999999, "976.56 KB"},
      {5000000, "4.77 MB"},
      {1000000000, "0.93 GB"},
      {int64_t{1} << 50, "1,048,576.00 GB"},
  };
  std::string text = "left over";
  // The formats are shared by the whole process, so the separator is remembered here and put back
  // after the last size check.
  const char16_t separator = LocalFormats().DecimalSeparator;
  LocalFormats().DecimalSeparator = u'.';
  for (const Case& c : cases) {
    ByteSizeText(text, c.size);
    EXPECT_EQ(text, c.text) << c.size;
  }
  // The interface's decimal separator.
  LocalFormats().DecimalSeparator = u',';
  ByteSizeText(text, 1500);
  EXPECT_EQ(text, "1,46 KB");
  // With a decimal comma the thousands separator becomes a point, so the two cannot be confused.
  ByteSizeText(text, int64_t{1} << 50);
  EXPECT_EQ(text, "1.048.576,00 GB");
  LocalFormats().DecimalSeparator = separator;

  std::string unchanged = "kept";
  ExtCommon().FormatByteSize(unchanged, 1);
  EXPECT_EQ(unchanged, "kept") << "the system function is not available";
}

TEST(ExtCommon, TrailingSeparatorsAndZeroPadding) {
  // An empty path stays empty; adding a separator would turn it into the root folder.
  EXPECT_EQ(IncludeTrailingBackslashA(""), "");
  EXPECT_EQ(IncludeTrailingBackslashA("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingBackslashA("/a/"), "/a/");
  // One separator is removed, not the whole run.
  EXPECT_EQ(ExcludeTrailingBackslashA("/a//"), "/a/");
  EXPECT_EQ(ExcludeTrailingBackslashA(""), "");
  EXPECT_EQ(ZeroPad(7, 3), "007");
  EXPECT_EQ(ZeroPad(1234, 2), "1234");
  // The sign counts towards the width: four characters hold "-" and three digits.
  EXPECT_EQ(ZeroPad(-7, 4), "-007");
}

TEST(ExtCommon, IntersectRectsCountsTouchingEdges) {
  // Rectangles that share just a corner or an edge meet, with a result of zero width or height. In
  // the third case the result takes the larger left and top (5, 0) and the smaller right and
  // bottom (8, 10).
  struct Case {
    TRect a, b, result;
    bool meet;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 10, 20, 20}, {10, 10, 10, 10}, true},
      {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}, false},
      {{0, 0, 10, 10}, {5, -5, 8, 20}, {5, 0, 8, 10}, true},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // Starts with other values to show that the result is set to zeros when the rectangles do not
    // meet, not left alone.
    TRect r{9, 9, 9, 9};
    EXPECT_EQ(IntersectRects(r, c.a, c.b), c.meet);
    EXPECT_EQ(r, c.result);
  }
}

TEST(ExtCommon, BlendPixel) {
  // The fourth source byte is the opacity. At 255 the source must come out exactly: the formula
  // below would give 10 + floor(255 * 190 / 256) = 199 for the first channel, not 200.
  struct Case {
    uint8_t dest[3];
    uint8_t source[4];
    uint8_t result[3];
  } cases[] = {
      {{10, 20, 30}, {200, 100, 0, 0}, {10, 20, 30}},
      {{10, 20, 30}, {200, 100, 0, 255}, {200, 100, 0}},
      // d + floor(128 * (s - d) / 256): 10 + 95 = 105, 20 + 40 = 60, 30 - 15 = 15
      {{10, 20, 30}, {200, 100, 0, 128}, {105, 60, 15}},
      // a negative difference rounds down: 255 + floor(1 * -255 / 256) = 254
      {{255, 0, 0}, {0, 255, 0, 1}, {254, 0, 0}},
  };
  for (const Case& c : cases) {
    // BlendPixel changes the destination in place, so it works on a copy of the constant case.
    uint8_t d[3] = {c.dest[0], c.dest[1], c.dest[2]};
    BlendPixel(d, c.source);
    EXPECT_EQ(std::vector<int>(d, d + 3), std::vector<int>(c.result, c.result + 3));
  }
}

TEST(ExtCommon, ScaleForDpi) {
  EXPECT_EQ(ScreenPixelsPerInch(), 96);
  EXPECT_EQ(ScaleForDpi(20), 20);
  // The scale is now 120 / 96 = 1.25, so 20 becomes 25. Halfway-free values such as 3.75 and -3.75
  // go to the nearest whole number, 4 and -4.
  SetScreenPixelsPerInch(120);
  EXPECT_EQ(ScaleForDpi(20), 25);
  EXPECT_EQ(ScaleForDpi(3), 4) << "3.75 rounds to 4";
  EXPECT_EQ(ScaleForDpi(-3), -4);
  SetScreenPixelsPerInch(0);  // refused
  EXPECT_EQ(ScreenPixelsPerInch(), 120);
  // The resolution is process-wide, and this test itself expects to start at 96.
  SetScreenPixelsPerInch(96);
}

TEST(ExtCommon, VersionFlags) {
  // The published version numbers of the systems the rules tell apart (platform 2: NT, 1: 9x).
  struct Case {
    const char* system;
    uint32_t platform, major, minor;
    bool xp, vista;
  };
  // The XP rule asks for platform 2 and at least version 5.1; Windows 10 passes with minor 0
  // because its major is above 5. The Vista rule looks at the major number alone, as the last
  // record shows.
  const Case cases[] = {
      {"Windows 98", 1, 4, 10, false, false},     {"Windows Me", 1, 4, 90, false, false},
      {"Windows NT 4.0", 2, 4, 0, false, false},   {"Windows 2000", 2, 5, 0, false, false},
      {"Windows XP", 2, 5, 1, true, false},        {"Windows Server 2003", 2, 5, 2, true, false},
      {"Windows Vista", 2, 6, 0, true, true},      {"Windows 7", 2, 6, 1, true, true},
      {"Windows 10", 2, 10, 0, true, true},        {"a 9x record with a major of 6", 1, 6, 0, false, true},
  };
  for (const Case& c : cases) {
    TWindowsVersionInfo v;
    v.PlatformId = c.platform;
    v.MajorVersion = c.major;
    v.MinorVersion = c.minor;
    EXPECT_EQ(IsXPOrLater(v), c.xp) << c.system;
    EXPECT_EQ(IsVistaOrLater(v), c.vista) << c.system;
  }
  // This system reports itself as the last Windows 10 release.
  EXPECT_TRUE(IsXPOrLater());
  EXPECT_TRUE(IsVistaOrLater());
}

TEST(ExtCommon, FilesAndLongPaths) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0700), 0);
  test::WriteBytes(dir / "Sub/a.txt", std::string(1234, 'x'));
  EXPECT_EQ(FileSizeA(dir / "Sub/a.txt"), 1234);
  EXPECT_EQ(FileSizeA(dir / "Sub"), 0) << "a folder is no file";
  EXPECT_EQ(FileSizeA(dir / "none"), 0);
  EXPECT_EQ(FileSizeA(""), 0);

  EXPECT_EQ(GetLongPathA(dir / "Sub/a.txt"), dir / "Sub/a.txt");
  EXPECT_EQ(GetLongPathA(dir / "none"), dir / "none") << "a failing call leaves the path";
  EXPECT_EQ(ExtCommon().GetLongPath(dir / "Sub"), dir / "Sub");
  EXPECT_EQ(LongPathFallbackA(dir / "Sub/a.txt"), dir / "Sub/a.txt");
  EXPECT_EQ(LongPathFallbackA("/"), "/") << "a root stays";
  EXPECT_EQ(LongPathFallbackA(dir / "none"), "") << "a missing path";
  // A trailing separator is dropped from the result.
  EXPECT_EQ(LongPathFallbackA(dir / "Sub/"), dir / "Sub");

  const std::string temp = TempPathA();
  ASSERT_FALSE(temp.empty());
  // Callers can append a file name directly.
  EXPECT_EQ(temp.back(), '/');
  struct stat st{};
  EXPECT_EQ(::stat(temp.c_str(), &st), 0);
}

TEST(ExtCommon, SpecialFolderWithTrailingSeparator) {
  test::TempDir dir;
  // The profile folder is taken from HOME, so the expected path is known on any machine.
  ScopedEnv h("HOME", dir.Path().c_str());
  EXPECT_EQ(GetSpecialFolderA(CSIDL_PROFILE), dir.Path() + "/");
  // CSIDL_DRIVES is a virtual folder with no place on disk, so there is no path, and no separator
  // is added to the empty text.
  EXPECT_EQ(GetSpecialFolderA(CSIDL_DRIVES), "");
}

// A drive manager with three drives of two kinds.
class TTwoKindDrives : public TDriveManager {
 public:
  // Builds a new list at each call. The fixed drives stand first and last, so filtering by kind
  // has to skip the one between them and keep the order.
  TDrives* GetDrives() override {
    auto* list = New<TWinDrives>();
    list->Add(New<TDrive>(u"/", u"", DRIVE_FIXED));
    list->Add(New<TDrive>(u"/media/Stick/", u"STICK", DRIVE_REMOVABLE));
    list->Add(New<TDrive>(u"/home/", u"", DRIVE_FIXED));
    return list;
  }

 protected:
  ~TTwoKindDrives() override = default;
};
TDriveManager* TwoKindDrives() { return New<TTwoKindDrives>(); }

TEST(ExtCommon, DrivesOfAKindAndDriveRoots) {
  // Replaces the process-wide source of drives, so the results do not depend on what is mounted;
  // the previous getter is set again at the end.
  TDriveManagerGetter previous = SetDriveManagerGetter(&TwoKindDrives);
  // The stale entry shows that the list is replaced, not added to.
  std::vector<TDriveRootA> list{{"stale", 9}};
  ListDrivesA(list, DRIVE_FIXED);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Root, "/");
  EXPECT_EQ(list[1].Root, "/home/");
  EXPECT_EQ(list[1].DriveType, DRIVE_FIXED);
  // A kind of -1 selects drives of all kinds.
  ListDrivesA(list, -1);
  EXPECT_EQ(list.size(), 3u);
  ListDrivesA(list, DRIVE_CDROM);
  EXPECT_TRUE(list.empty());

  EXPECT_TRUE(IsDriveRootA("/"));
  // Matches the drive "/media/Stick/": neither letter case nor a missing trailing separator
  // matters.
  EXPECT_TRUE(IsDriveRootA("/media/stick"));
  EXPECT_TRUE(IsDriveRootA("/home/"));
  EXPECT_FALSE(IsDriveRootA("/home/user"));
  // A folder that merely contains a drive's mount point is not a root, and neither is a folder
  // below one.
  EXPECT_FALSE(IsDriveRootA("/media"));
  EXPECT_FALSE(IsDriveRootA("")) << "an empty path is no root";
  SetDriveManagerGetter(previous);
}

}  // namespace
}  // namespace slm
