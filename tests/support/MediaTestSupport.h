// Test helpers for media made at test time by outside tools (ffmpeg, ffprobe, ImageMagick): running
// them with an argument vector, reading what ffprobe says, and raw frames as ffmpeg decodes them.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// Runs the program (found on PATH) and waits; its standard output goes to outPath when given, else
// nowhere; its errors nowhere. The exit code, -1 when it could not run.
inline int RunTool(const std::vector<std::string>& args, const std::string& outPath = std::string()) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.empty() ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), TToolEnvironment().Get());
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Skips the test when a tool is missing; under CI (CI=true) that is a failure instead.
#define SLM_REQUIRE_TOOLS(...) SLM_REQUIRE(::slm::test::HaveTools({__VA_ARGS__}), "missing tool among: " #__VA_ARGS__)

// ffmpeg with the given arguments, quietly, overwriting its output; true on success.
inline bool Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
  return RunTool(args) == 0;
}

// What ffprobe says of the file: "format.duration", "streams.stream.0.width" ... (its flat form).
inline std::map<std::string, std::string> Probe(const std::string& file, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"ffprobe", "-v", "error", "-of", "flat", "-show_format", "-show_streams"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file);
  const std::string out = file + ".probe.txt";
  std::map<std::string, std::string> values;
  if (RunTool(args, out) != 0) return values;
  const std::string text = ReadBytes(out);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// A rational "num/den" of ffprobe as a number; 0 when it is none.
inline double RateOf(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::atof(text.c_str());
  const double den = std::atof(text.c_str() + slash + 1);
  return den != 0 ? std::atof(text.substr(0, slash).c_str()) / den : 0.0;
}

// Every frame of the video as ffmpeg decodes it, converted like the video library converts
// ("-sws_flags bilinear"), in a pixel format of ffmpeg ("rgba", "rgb24", "yuv420p", "bgra").
inline std::string FfmpegFrames(const std::string& file, const std::string& pixelFormat,
                                const std::vector<std::string>& decoderOptions = {}) {
  const std::string out = file + "." + pixelFormat + ".raw";
  std::vector<std::string> args = decoderOptions;
  args.insert(args.end(), {"-i", file, "-map", "0:v:0", "-sws_flags", "bilinear", "-pix_fmt", pixelFormat, "-f",
                           "rawvideo", out});
  if (!Ffmpeg(args)) return std::string();
  return ReadBytes(out);
}

// A copy of the first half of the file.
inline std::string TruncatedCopy(const std::string& file) {
  const std::string bytes = ReadBytes(file);
  const std::string out = file + ".cut" + file.substr(file.rfind('.'));
  WriteBytes(out, bytes.substr(0, bytes.size() / 2));
  return out;
}

}  // namespace slm::test
