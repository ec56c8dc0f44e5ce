// A loopback HTTPS peer for client tests (tests/support/https-peer.py under Python's http.server
// and ssl), with certificates made by openssl at test time: the test's own authority signs the
// peer's certificate for 127.0.0.1, which the client is given to trust; a second, unrelated
// authority and a certificate for another name make the wrong ones.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// Polls until done answers true or the seconds passed.
template <class F>
bool PollFor(F done, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool HaveHttpsPeerTools() { return HaveTools({"openssl"}) && HaveFile("/usr/bin/python3"); }

// An authority (ca.pem, ca.key) in the folder, and certificates it signs.
class TTestAuthority {
 public:
  TTestAuthority(const std::string& folder, const std::string& name) : mFolder(folder), mName(name) {
    std::filesystem::create_directories(folder);
    mOk = Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name,
               "-keyout", Key(), "-out", Certificate()});
  }
  bool Ok() const { return mOk; }
  std::string Certificate() const { return mFolder + "/" + mName + ".pem"; }
  std::string Key() const { return mFolder + "/" + mName + ".key"; }

  // A certificate for the subject names ("IP:127.0.0.1", "DNS:example.invalid") signed by this
  // authority: its files' paths, empty when openssl failed.
  bool Issue(const std::string& name, const std::string& altNames, std::string& certificate, std::string& key) const {
    key = mFolder + "/" + name + ".key";
    certificate = mFolder + "/" + name + ".pem";
    const std::string request = mFolder + "/" + name + ".csr", extensions = mFolder + "/" + name + ".ext";
    WriteBytes(extensions, "subjectAltName=" + altNames + "\n");
    return Run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", key, "-out",
                request}) &&
           Run({"openssl", "x509", "-req", "-in", request, "-CA", Certificate(), "-CAkey", Key(), "-CAcreateserial",
                "-days", "2", "-extfile", extensions, "-out", certificate});
  }

 private:
  // Quiet: openssl reports its progress on the error output.
  static bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int r = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), TToolEnvironment().Get());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 && ExitCodeOf(pid) == 0;
  }
  std::string mFolder;
  std::string mName;
  bool mOk = false;
};

// The peer serving the routes (JSON, see https-peer.py) with the certificate; records go to the
// folder. Port() is 0 when it did not start.
class THttpsPeer {
 public:
  THttpsPeer(const std::string& certificate, const std::string& key, const std::string& routesJson,
             const std::string& folder)
      : mFolder(folder) {
    std::filesystem::create_directories(folder);
    const std::string routes = folder + "/routes.json";
    WriteBytes(routes, routesJson);
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ::close(input[0]);
      ::close(input[1]);
      return;
    }
    std::vector<std::string> args = {"/usr/bin/python3", std::string(SLM_SOURCE_DIR) + "/tests/support/https-peer.py",
                                     certificate, key, routes, folder};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), TToolEnvironment().Get()) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    mInput = input[1];
    std::string line;
    char c = 0;
    while (mPid > 0 && ::read(output[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(output[0]);
    if (line.rfind("port ", 0) == 0) mPort = std::atoi(line.c_str() + 5);
  }
  ~THttpsPeer() {
    if (mInput >= 0) ::close(mInput);
    if (mPid > 0) {
      // It ends when its input closes; a handler still busy does not hold it up for long.
      if (!PollFor([&] { return ::waitpid(mPid, nullptr, WNOHANG) == mPid; }, 20)) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
      }
    }
  }
  THttpsPeer(const THttpsPeer&) = delete;
  THttpsPeer& operator=(const THttpsPeer&) = delete;

  int Port() const { return mPort; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(mPort); }

  // The record of request n (from 1): its lines, waited for up to the deadline; empty when none came.
  std::vector<std::string> Record(int n, int seconds = 30) const {
    const std::string file = mFolder + "/" + std::to_string(n) + ".txt";
    std::vector<std::string> lines;
    if (!PollFor([&] { return Exists(file); }, seconds)) return lines;
    const std::string text = ReadBytes(file);
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }
  // Records that exist now.
  int Count() const {
    int n = 0;
    while (Exists(mFolder + "/" + std::to_string(n + 1) + ".txt")) ++n;
    return n;
  }
  std::string Body(int n) const { return ReadBytes(mFolder + "/" + std::to_string(n) + ".body"); }
  std::string PartFile(int n, int part) const {
    return mFolder + "/" + std::to_string(n) + ".part" + std::to_string(part);
  }

  // The values of the record's lines that start with the word ("header" gives "Name: value").
  static std::vector<std::string> Values(const std::vector<std::string>& record, const std::string& word) {
    std::vector<std::string> values;
    for (const std::string& line : record)
      if (line.rfind(word + " ", 0) == 0) values.push_back(line.substr(word.size() + 1));
    return values;
  }
  static std::string Value(const std::vector<std::string>& record, const std::string& word) {
    const std::vector<std::string> values = Values(record, word);
    return values.empty() ? std::string() : values.front();
  }

 private:
  std::string mFolder;
  pid_t mPid = -1;
  int mInput = -1;
  int mPort = 0;
};

// A JSON string of the text (quotes, backslashes and control characters escaped).
inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace slm::test
