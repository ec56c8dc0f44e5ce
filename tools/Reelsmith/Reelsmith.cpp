// The test peer of the bridge: it plays the video-making program's side. It makes the shared block
// "MAP_FILE_<id>" and the event "EVENT_<id>", starts "Photavia -bridge <id>", waits for the
// handshake, connects to the bridge's socket and runs a script of commands, one a line, writing one
// answer line each to <folder>/answers.txt (and frames, sound and AVI frames to files there):
//
//   open <colour 0|1> <path>                  open <duration> <frames> <wide> <ratio> <motion>
//   open-unterminated                         open ... (the path fills the whole view)
//   setup <w> <h> <nw> <nh> <num> <den> <interlaced> <field> <smooth> <fill>     setup
//   frame <n> <file>                          frame <w> <h> <bytes> (the rows to the file)
//   times                                     times <n> <t0> <t1> ...
//   sound-make | sound-free                   the same word
//   sound-read <count> <file>                 sound-read <count at 0> (the bytes to the file)
//   tracks <k>                                tracks <total> then "<name>|<start>|<zero>|<length>"
//   avi <argument> <file>                     avi <the integer at 0>
//   avi-done                                  avi-done
//   drive <avi file> <prefix> <sample>...     as the codec driver of "SLMV": format <w> <h> <rate>
//                                             <scale> <count>, then frame <n> <bytes> per sample
//                                             (rows to <prefix><n>.bgr), then driven
//   raw <command> <argument>                  raw <answer of the socket>
//   replace <from> <to>                       replaced (copied over, dated 100 s after the old file)
//   hold                                      holding, then waits to be killed
//   end                                       ended <the bridge's exit code>
// The first line is "bridge <pid>". Exit codes: 0 done, 2 wrong command line, 3 no handshake, 4 a
// command failed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/streams/kvTempManager.h"
#include "foundation/text/kvUTF8.h"
#include "platform/ipc/MappedFiles.h"
#include "platform/ipc/PeerSockets.h"
#include "platform/ipc/SharedObjects.h"

extern char** environ;

namespace {

using namespace slm;

constexpr size_t kView = 10000000;
constexpr uint32_t kCommandMessage = 1135;

int32_t Int(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void SetInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

bool ReadFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  data = s.str();
  return true;
}

// The samples of an AVI's index ("idx1"), each as its bytes.
bool AviSamples(const std::string& file, std::vector<std::string>& samples) {
  std::string avi;
  if (!ReadFile(file, avi) || avi.size() < 12 || avi.compare(0, 4, "RIFF") != 0) return false;
  const size_t movi = avi.find("movi");
  const size_t idx = avi.rfind("idx1");
  if (movi == std::string::npos || idx == std::string::npos || idx + 8 > avi.size()) return false;
  const uint32_t bytes = uint32_t(Int(reinterpret_cast<const uint8_t*>(avi.data() + idx + 4)));
  for (size_t at = idx + 8; at + 16 <= idx + 8 + bytes && at + 16 <= avi.size(); at += 16) {
    const auto* e = reinterpret_cast<const uint8_t*>(avi.data() + at);
    const size_t offset = movi + uint32_t(Int(e + 8)) + 8, size = uint32_t(Int(e + 12));
    if (offset + size > avi.size()) return false;
    samples.push_back(avi.substr(offset, size));
  }
  return true;
}

class TPeer {
 public:
  TPeer(std::string program, std::string id, std::string folder)
      : mProgram(std::move(program)), mId(std::move(id)), mFolder(std::move(folder)) {}
  ~TPeer() {
    if (mSocket >= 0) ::close(mSocket);
  }
  int Run(std::istream& script);

 private:
  bool Start();
  void Answer(const std::string& line) {
    mAnswers << line << "\n";
    mAnswers.flush();
  }
  // Sends the command and waits for its handling; false when the bridge went away.
  bool Send(int32_t wParam, int32_t lParam, int32_t* answer = nullptr) {
    const int32_t request[3] = {int32_t(kCommandMessage), wParam, lParam};
    int32_t reply = 0;
    if (!platform::SendAll(mSocket, request, sizeof request) || !platform::ReceiveAll(mSocket, &reply, 4)) return false;
    if (answer) *answer = reply;
    return true;
  }
  bool Line(const std::string& line);
  bool Drive(std::istringstream& words);

  std::string mProgram, mId, mFolder;
  std::ofstream mAnswers;
  platform::TSharedMemory mBlock;
  platform::TProcessEvent mEvent;
  pid_t mBridge = -1;
  int mSocket = -1;
};

bool TPeer::Start() {
  if (!mBlock.Create("MAP_FILE_" + mId, kView) || !mEvent.Create("EVENT_" + mId, false, false)) return false;
  const std::string log = mFolder + "/bridge.log";
  std::vector<char*> argv = {mProgram.data(), const_cast<char*>("-bridge"), mId.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&mBridge, mProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  Answer("bridge " + std::to_string(mBridge));
  // The bridge starts its libraries first: a minute under a loaded machine and the sanitizers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!mEvent.Wait(200)) {
    if (::waitpid(mBridge, nullptr, WNOHANG) == mBridge || std::chrono::steady_clock::now() > until) return false;
  }
  const auto* view = static_cast<const uint8_t*>(mBlock.Memory());
  if (Int(view) == 0) return false;
  const std::string address(reinterpret_cast<const char*>(view + 4));
  mSocket = platform::ConnectToListener(address, mBridge);
  return mSocket >= 0;
}

bool TPeer::Drive(std::istringstream& words) {
  std::string avi, prefix;
  words >> avi >> prefix;
  std::vector<std::string> samples;
  if (!AviSamples(avi, samples) || samples.empty() || samples[0].size() != 8) return false;
  const int32_t id = Int(reinterpret_cast<const uint8_t*>(samples[0].data() + 4));
  const std::string data = WideToUTF8(GetTempRoot()) + "data" + std::to_string(id) + ".map";
  struct stat st {};
  platform::TMappedFile mapping;
  if (::stat(data.c_str(), &st) != 0 || !mapping.Open(data, size_t(st.st_size))) return false;
  platform::TProcessEvent message, driver;
  if (!message.Open("SLM_MESSAGE_EVENT" + std::to_string(id)) ||
      !driver.Create("SLM_DRIVER_EVENT" + std::to_string(id), false, false))
    return false;
  uint8_t* m = mapping.View();
  auto ask = [&](int32_t request) {
    SetInt(m, request);
    message.Set();
    return driver.Wait(120000);
  };
  if (!ask(-2)) return false;
  Answer("format " + std::to_string(Int(m)) + " " + std::to_string(Int(m + 4)) + " " + std::to_string(Int(m + 8)) +
         " " + std::to_string(Int(m + 12)) + " " + std::to_string(Int(m + 16)));
  for (int32_t sample = 0; words >> sample;) {
    if (sample < 0 || size_t(sample) >= samples.size()) return false;
    const auto* reference = reinterpret_cast<const uint8_t*>(samples[size_t(sample)].data());
    if (Int(reference + 4) != id || !ask(Int(reference))) return false;
    const int32_t bytes = Int(m + 4);
    if (bytes < 0 || size_t(bytes) + 8 > mapping.Size()) return false;
    WriteFile(prefix + std::to_string(Int(reference)) + ".bgr", m + 8, size_t(bytes));
    Answer("frame " + std::to_string(Int(reference)) + " " + std::to_string(bytes));
  }
  SetInt(m, -1);
  message.Set();
  Answer("driven");
  return true;
}

bool TPeer::Line(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  auto* view = static_cast<uint8_t*>(mBlock.Memory());
  if (verb.empty() || verb[0] == '#') return true;
  if (verb == "open" || verb == "open-unterminated") {
    if (verb == "open") {
      int colour = 0;
      std::string path;
      words >> colour;
      std::getline(words >> std::ws, path);
      view[0] = uint8_t(colour);
      std::memcpy(view + 1, path.c_str(), path.size() + 1);
    } else {
      std::memset(view, 'a', kView);
    }
    if (!Send(0, 0)) return false;
    double ratio = 0;
    std::memcpy(&ratio, view + 9, 8);
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", ratio);
    Answer("open " + std::to_string(Int(view)) + " " + std::to_string(Int(view + 4)) + " " + std::to_string(view[8]) +
           " " + text + " " + std::to_string(view[17]));
    return true;
  }
  if (verb == "setup") {
    int32_t v[10] = {};
    for (int32_t& x : v) words >> x;
    for (int i = 0; i < 6; ++i) SetInt(view + 4 * i, v[i]);
    view[24] = uint8_t(v[6]);
    view[25] = uint8_t(v[7]);
    view[26] = uint8_t(v[8]);
    view[28] = uint8_t(v[9]);
    if (!Send(1, 0)) return false;
    Answer("setup");
    return true;
  }
  if (verb == "frame") {
    int32_t n = 0;
    std::string file;
    words >> n >> file;
    if (!Send(2, n)) return false;
    const int32_t bytes = Int(view + 8);
    if (bytes > 0 && size_t(bytes) <= kView - 1036) WriteFile(file, view + 1036, size_t(bytes));
    Answer("frame " + std::to_string(Int(view)) + " " + std::to_string(Int(view + 4)) + " " + std::to_string(bytes));
    return true;
  }
  if (verb == "times") {
    if (!Send(5, 0)) return false;
    std::string answer = "times " + std::to_string(Int(view));
    for (int32_t i = 0; i < Int(view) && i < 1000; ++i) answer += " " + std::to_string(Int(view + 4 + 4 * i));
    Answer(answer);
    return true;
  }
  if (verb == "sound-make" || verb == "sound-free") {
    if (!Send(verb == "sound-make" ? 6 : 8, 0)) return false;
    Answer(verb);
    return true;
  }
  if (verb == "sound-read") {
    int32_t count = 0;
    std::string file;
    words >> count >> file;
    SetInt(view, count);
    if (!Send(7, 0)) return false;
    const int32_t served = Int(view);
    if (served > 0 && size_t(served) <= kView - 4) WriteFile(file, view + 4, size_t(served));
    Answer("sound-read " + std::to_string(served));
    return true;
  }
  if (verb == "tracks") {
    int32_t k = 0;
    words >> k;
    SetInt(view, -7);
    if (!Send(9, k)) return false;
    const int32_t total = Int(view);
    Answer("tracks " + std::to_string(total));
    for (int32_t i = k, n = 0; i < total && n < 16; ++i, ++n) {
      const uint8_t* r = view + 4 + size_t(n) * 65556;
      Answer(std::string(reinterpret_cast<const char*>(r)) + "|" + std::to_string(Int(r + 65536)) + "|" +
             std::to_string(Int(r + 65540)) + "|" + std::to_string(Int(r + 65544)));
    }
    return true;
  }
  if (verb == "avi") {
    int32_t argument = 0;
    std::string file;
    words >> argument;
    std::getline(words >> std::ws, file);
    std::memcpy(view, file.c_str(), file.size() + 1);
    if (!Send(10, argument)) return false;
    Answer("avi " + std::to_string(Int(view)));
    return true;
  }
  if (verb == "avi-done") {
    if (!Send(11, 0)) return false;
    Answer("avi-done");
    return true;
  }
  if (verb == "drive") {
    if (!Drive(words)) return false;
    return true;
  }
  if (verb == "raw") {
    int32_t command = 0, argument = 0, answer = 0;
    words >> command >> argument;
    if (!Send(command, argument, &answer)) return false;
    Answer("raw " + std::to_string(answer));
    return true;
  }
  if (verb == "replace") {
    std::string from, to, bytes;
    words >> from >> to;
    // A stamp 100 s after the replaced file's, even when the copy falls in the same second.
    struct stat st {};
    if (::stat(to.c_str(), &st) != 0 || !ReadFile(from, bytes) ||
        !WriteFile(to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
      return false;
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 100, 0}};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) return false;
    Answer("replaced");
    return true;
  }
  if (verb == "hold") {
    Answer("holding");
    for (;;) ::pause();
  }
  if (verb == "end") {
    if (!Send(4, 0)) return false;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(mBridge, &status, WNOHANG) != mBridge) {
      if (std::chrono::steady_clock::now() > until) return false;
      ::usleep(20000);
    }
    mBridge = -1;
    Answer("ended " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return true;
  }
  return false;
}

int TPeer::Run(std::istream& script) {
  mAnswers.open(mFolder + "/answers.txt", std::ios::trunc);
  if (!mAnswers || !Start()) {
    Answer("no handshake");
    if (mBridge > 0) ::kill(mBridge, SIGTERM);
    return 3;
  }
  for (std::string line; std::getline(script, line);) {
    if (!Line(line)) {
      Answer("failed: " + line);
      if (mBridge > 0) ::kill(mBridge, SIGTERM);
      return 4;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: Reelsmith <editor program> <identifier> <script> <folder>\n");
    return 2;
  }
  std::ifstream script(argv[3]);
  if (!script) return 2;
  TPeer peer(argv[1], argv[2], argv[4]);
  return peer.Run(script);
}
