// A loopback HTTPS server for tests that download: Python's http.server under ssl
// (tests/support/https-test-server.py) serving a folder of its own, with a certificate for
// 127.0.0.1 that openssl makes at test time. Clients trust it through CaFile() (libcurl reads
// SSL_CERT_FILE here); each server has its own certificate, so another server's CaFile() is a wrong
// one. The requests it answered are kept as "METHOD path status" lines.
//
//   SLM_REQUIRE(test::TLoopbackHttpsServer::Available(), "python3 or openssl missing");
//   test::TLoopbackHttpsServer server;
//   ASSERT_TRUE(server.Ready());
//   test::WriteBytes(server.Root() + "/guide.pdf", "%PDF-1.4 ...");
//   test::ScopedEnv ca("SSL_CERT_FILE", server.CaFile());
#pragma once
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

class TLoopbackHttpsServer {
 public:
  static bool Available() { return HaveTools({"python3", "openssl"}); }

  TLoopbackHttpsServer() {
    ::mkdir(Root().c_str(), 0700);
    bool keyed = false, made = false;
    RunOutput({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", mDir / "key.pem"},
              &keyed);
    if (keyed)
      RunOutput({"openssl", "req", "-x509", "-key", mDir / "key.pem", "-out", CaFile(), "-days", "2", "-subj",
                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                &made);
    if (!made) return;
    mPid = Spawn({"python3", std::string(SLM_SOURCE_DIR) + "/tests/support/https-test-server.py", Root(), CaFile(),
                  mDir / "key.pem", mDir / "port", Log()},
                 -1, true);
    if (mPid <= 0) return;
    // Python takes a while to listen on a busy machine: up to the hang limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (!Exists(mDir / "port") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string port = ReadBytes(mDir / "port");
    if (!port.empty()) mPort = std::stoi(port);
  }
  ~TLoopbackHttpsServer() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    ExitCodeOf(mPid);
  }
  TLoopbackHttpsServer(const TLoopbackHttpsServer&) = delete;
  TLoopbackHttpsServer& operator=(const TLoopbackHttpsServer&) = delete;

  bool Ready() const { return mPort > 0; }
  int Port() const { return mPort; }
  // "127.0.0.1:port", and the address of a path on it.
  std::string Host() const { return "127.0.0.1:" + std::to_string(mPort); }
  std::string Url(const std::string& path) const { return "https://" + Host() + path; }
  // The folder it serves and the certificate that makes it trusted.
  std::string Root() const { return mDir / "root"; }
  std::string CaFile() const { return mDir / "cert.pem"; }
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(Log()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::string Log() const { return mDir / "requests.log"; }

  TempDir mDir;
  pid_t mPid = -1;
  int mPort = 0;
};

}  // namespace slm::test
