// What the video panels' tests share: a test video made by ffmpeg at test time (the frame number
// and a moving pattern in every frame) and the frame ffmpeg selects by number, as 24-bit rows.
#pragma once
#include <string>

#include "media/video/FFMpegVideoSource.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm::test {

// A testsrc video of the size and rate, seconds long, H.264 in MP4; empty when ffmpeg failed.
inline std::string MakeTestVideo(const TempDir& dir, const std::string& name, int seconds, int rate,
                                 const std::string& size = "160x120") {
  InstallFrameSources();
  const std::string path = dir / name;
  if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + std::to_string(rate), "-t",
               std::to_string(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", path}))
    return std::string();
  return path;
}

// Frame n as ffmpeg selects it (select=eq(n\,n)), blue-green-red bytes, rows top down.
inline std::string FfmpegFrameBgr(const std::string& video, int n) {
  const std::string out = video + ".frame" + std::to_string(n) + ".bgr";
  if (!Ffmpeg({"-i", video, "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-sws_flags",
               "bilinear", "-pix_fmt", "bgr24", "-f", "rawvideo", out}))
    return std::string();
  return ReadBytes(out);
}

}  // namespace slm::test
