// The client requests of winExtCommon against the loopback HTTPS peer (Python's http.server under
// ssl, certificates made by openssl): bodies arrive byte for byte with the header lines in the
// order added, the peer's certificate and name are checked, a body sent in pieces needs exactly
// the announced bytes, and an abort from another thread ends a stalled transfer.
#include "foundation/desktop/winExtCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpsPeerSupport.h"

namespace slm {
namespace {

// Gives each test its own certificate authority and a peer certificate signed by it. A test starts
// its peer with certificate and key, and opens its session with the authority's certificate as the
// one to trust.
class ClientRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveHttpsPeerTools(), "openssl or /usr/bin/python3 missing");
    authority = std::make_unique<test::TTestAuthority>(dir / "ca", "authority");
    ASSERT_TRUE(authority->Ok());
    ASSERT_TRUE(authority->Issue("peer", "IP:127.0.0.1", certificate, key));
  }
  // Up to 1 MiB of the reply.
  static std::string Reply(HINTERNETREQUEST request) {
    std::string text;
    uint8_t buffer[1024];
    while (size_t n = ReadReplyData(request, buffer, sizeof buffer)) text.append(reinterpret_cast<char*>(buffer), n);
    return text;
  }

  // Declared before the authority, so it is destroyed after it and the folder outlives the object
  // that was given a path inside it.
  test::TempDir dir;
  std::unique_ptr<test::TTestAuthority> authority;
  std::string certificate, key;
};

TEST_F(ClientRequests, ABodyArrivesExactlyWithTheHeadersInTheirOrder) {
  test::THttpsPeer peer(certificate, key, R"({"/form": [{"status": 403, "body": "Error=Refused\n"}]})", dir / "peer");
  ASSERT_GT(peer.Port(), 0);
  HINTERNET session = OpenInternet("Agent/1.0", authority->Certificate());
  ASSERT_NE(session, nullptr);
  HINTERNETREQUEST request = OpenHttpsRequest(session, "127.0.0.1", peer.Port(), "POST", "/form");
  ASSERT_NE(request, nullptr);
  const std::string body = "a=%C3%A9&b=1";
  // One call may carry several lines, parted by CR LF and without one at the end.
  ASSERT_TRUE(AddRequestHeaders(request, "Content-Type: application/x-www-form-urlencoded\r\nX-One: 1"));
  ASSERT_TRUE(AddRequestHeaders(request, "Content-Length: " + std::to_string(body.size())));
  // A second line of a name joins the first.
  ASSERT_TRUE(AddRequestHeaders(request, "x-one: 2"));
  EXPECT_TRUE(SendRequest(request, body)) << "a refusal is a reply all the same";
  EXPECT_EQ(ReplyStatus(request), 403);
  EXPECT_EQ(Reply(request), "Error=Refused\n");
  CloseRequest(request);
  CloseInternet(session);

  const std::vector<std::string> record = peer.Record(1);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(test::THttpsPeer::Value(record, "method"), "POST");
  // Host and User-Agent come first without having been added by the test. "x-one: 2" joins the
  // earlier line because names ignore case; that line keeps its place and its spelling. The body
  // has 12 bytes, which is the length expected here.
  const std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(peer.Port()), "User-Agent: Agent/1.0",
                                             "Content-Type: application/x-www-form-urlencoded", "X-One: 1, 2",
                                             "Content-Length: " + std::to_string(body.size())};
  EXPECT_EQ(test::THttpsPeer::Values(record, "header"), expected);
  EXPECT_EQ(peer.Body(1), body);
  EXPECT_EQ(test::THttpsPeer::Value(record, "extra"), "0") << "nothing follows the announced body";
}

TEST_F(ClientRequests, OnlyTheTrustedAuthorityForTheRightNameIsAccepted) {
  // Each refused row breaks one rule only: this authority signs for the right address but is not
  // trusted, while the trusted one signs below for a name that is not the peer's.
  test::TTestAuthority stranger(dir / "other", "stranger");
  ASSERT_TRUE(stranger.Ok());
  std::string strangersCertificate, strangersKey, otherNameCertificate, otherNameKey;
  ASSERT_TRUE(stranger.Issue("peer", "IP:127.0.0.1", strangersCertificate, strangersKey));
  ASSERT_TRUE(authority->Issue("named", "DNS:example.invalid", otherNameCertificate, otherNameKey));
  struct Case {
    const char* What;
    std::string Certificate, Key;
    bool Answered;
  };
  const Case cases[] = {
      {"signed by the trusted authority", certificate, key, true},
      {"signed by another authority", strangersCertificate, strangersKey, false},
      {"for another name", otherNameCertificate, otherNameKey, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    // A peer gets its certificate when it is created, so each row needs its own, in a folder of
    // its own: peer0, peer1, peer2.
    test::THttpsPeer peer(c.Certificate, c.Key, R"({"/": [{"body": "ok"}]})", dir / ("peer" + std::to_string(row++)));
    ASSERT_GT(peer.Port(), 0) << c.What;
    HINTERNET session = OpenInternet("Agent/1.0", authority->Certificate());
    HINTERNETREQUEST request = OpenHttpsRequest(session, "127.0.0.1", peer.Port(), "POST", "/");
    ASSERT_NE(request, nullptr) << c.What;
    EXPECT_EQ(SendRequest(request, "x"), c.Answered) << c.What;
    // Reading after a failed send has to give an empty text, so nothing of an unverified peer's
    // answer gets through.
    EXPECT_EQ(Reply(request), c.Answered ? "ok" : "") << c.What;
    CloseRequest(request);
    CloseInternet(session);
  }
}

TEST_F(ClientRequests, APieceWiseBodyNeedsExactlyTheAnnouncedBytes) {
  test::THttpsPeer peer(certificate, key, R"({"/up": [{"body": "done"}]})", dir / "peer");
  ASSERT_GT(peer.Port(), 0);
  HINTERNET session = OpenInternet("Agent/1.0", authority->Certificate());
  std::string sent;
  // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and line
  // breaks are in the body and a treatment as text would show.
  for (int i = 0; i < 5000; ++i) sent += static_cast<char>(i * 7 % 256);
  struct Case {
    const char* What;
    size_t Written;
    bool Replied;
  };
  // The second row writes 4900 of the 5000 announced bytes.
  const Case cases[] = {{"all the bytes", sent.size(), true}, {"fewer bytes", sent.size() - 100, false}};
  int n = 0;
  for (const Case& c : cases) {
    HINTERNETREQUEST request = OpenHttpsRequest(session, "127.0.0.1", peer.Port(), "POST", "/up");
    // Both rows announce the full length, here and again in BeginRequest, so the short row breaks
    // its promise only by what it writes.
    ASSERT_TRUE(AddRequestHeaders(request, "Expect: 100-continue\r\nContent-Length: " + std::to_string(sent.size())));
    ASSERT_TRUE(BeginRequest(request, static_cast<int64_t>(sent.size()))) << c.What;
    for (size_t at = 0; at < c.Written; at += 1024) {
      // The last piece is shorter: after four of 1024 bytes, 904 are left in the first row and 804
      // in the second.
      const size_t piece = std::min<size_t>(1024, c.Written - at);
      ASSERT_TRUE(WriteRequestData(request, reinterpret_cast<const uint8_t*>(sent.data()) + at, piece)) << c.What << " at " << at;
    }
    EXPECT_EQ(EndRequest(request), c.Replied) << c.What;
    EXPECT_EQ(Reply(request), c.Replied ? "done" : "") << c.What;
    CloseRequest(request);
    ++n;
    // The peer numbers its requests from 1, and a request that broke off counts too, so the second
    // row finds its record under 2.
    const std::vector<std::string> record = peer.Record(n);
    ASSERT_FALSE(record.empty()) << c.What;
    if (c.Replied) {
      EXPECT_EQ(peer.Body(n), sent) << c.What;
    } else {
      EXPECT_EQ(test::THttpsPeer::Value(record, "incomplete"), "1") << c.What;
    }
  }
  CloseInternet(session);
}

TEST_F(ClientRequests, AnAbortFromAnotherThreadEndsAStalledTransfer) {
  test::THttpsPeer peer(certificate, key, R"({"/stall": [{"stall": true}]})", dir / "peer");
  ASSERT_GT(peer.Port(), 0);
  HINTERNET session = OpenInternet("Agent/1.0", authority->Certificate());
  // More than the connection's buffers hold: the writer waits for a peer that reads nothing.
  const std::string piece(64 * 1024, 'v');
  // 512 pieces of 64 KiB make 32 MiB.
  const int64_t total = 512 * static_cast<int64_t>(piece.size());
  std::atomic<bool> ended{false};
  std::atomic<int> written{0};
  // Not atomic, because it is read only after the join. It starts as true, so the check at the end
  // also fails if the body never began and EndRequest was not called.
  bool replied = true;
  std::thread writer([&] {
    HINTERNETREQUEST request = OpenHttpsRequest(session, "127.0.0.1", peer.Port(), "POST", "/stall");
    AddRequestHeaders(request, "Expect: 100-continue");
    if (BeginRequest(request, total)) {
      for (int i = 0; i < 512; ++i) {
        // A failed write leaves only the loop; EndRequest still runs and has to report the
        // failure.
        if (!WriteRequestData(request, reinterpret_cast<const uint8_t*>(piece.data()), piece.size())) break;
        ++written;
      }
      replied = EndRequest(request);
    }
    CloseRequest(request);
    ended = true;
  });
  // Waiting for the peer's record makes sure that the abort meets a transfer under way and not a
  // request that has yet to be opened.
  ASSERT_FALSE(peer.Record(1).empty()) << "the request never arrived";
  EXPECT_FALSE(ended.load());
  // The request belongs to the writer thread, so this thread acts on the session only. The session
  // is closed after the join, when the writer no longer uses it.
  AbortInternet(session);
  EXPECT_TRUE(test::PollFor([&] { return ended.load(); }, 20)) << "the abort did not end the transfer";
  writer.join();
  EXPECT_FALSE(replied);
  EXPECT_LT(written.load(), 512);
  EXPECT_EQ(OpenHttpsRequest(session, "127.0.0.1", peer.Port(), "POST", "/stall"), nullptr) << "an aborted session opens nothing";
  CloseInternet(session);
}

TEST_F(ClientRequests, HeaderLinesAndAddressesThatCouldChangeTheRequestAreRefused) {
  HINTERNET session = OpenInternet("Agent/1.0", authority->Certificate());
  struct Case {
    const char* What;
    const char* Host;
    const char* Path;
  };
  // Host and path become part of the request's head, so a text that could shift its limits is
  // refused when the request is opened.
  const Case addresses[] = {{"a user part", "user@127.0.0.1", "/"},
                            {"a path in the host", "127.0.0.1/x", "/"},
                            {"a relative path", "127.0.0.1", "x"},
                            {"a line break in the path", "127.0.0.1", "/a\r\nX: y"},
                            {"no host", "", "/"}};
  for (const Case& c : addresses) EXPECT_EQ(OpenHttpsRequest(session, c.Host, 443, "POST", c.Path), nullptr) << c.What;
  // No peer runs in this test, so opening a request must succeed without a connection.
  HINTERNETREQUEST request = OpenHttpsRequest(session, "127.0.0.1", 443, "POST", "/");
  ASSERT_NE(request, nullptr);
  // A bare CR, a missing colon, an empty name, a blank in the name and a tab in the value: each
  // alone is enough for a refusal.
  for (const char* line : {"Slug: a\rb", "NoSeparator", ": value", "Bad Name: x", "X: tab\there"})
    EXPECT_FALSE(AddRequestHeaders(request, line)) << line;
  CloseRequest(request);
  CloseInternet(session);
}

}  // namespace
}  // namespace slm
