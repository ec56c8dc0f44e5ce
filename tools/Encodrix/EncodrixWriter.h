// The encoding program's output: frames of R8G8B8 (blue byte first) and 16-bit stereo sound at
// 44100 Hz go into a video file of the codecs and container the command line names (the container
// by the output file's extension). The file is written beside the output under a temporary name
// and takes the output's place only when complete: a stopped or failed encoding leaves nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/encoder/SlmWaveServer.h"

namespace slm::encodrix {

// Sample frames of one sound part (16-bit stereo).
constexpr int32_t kSoundPartFrames = waveblock::kPartSize / 4;

struct TWriterState;

class TEncodrixWriter {
 public:
  TEncodrixWriter();
  // Discards an unfinished file.
  ~TEncodrixWriter();
  TEncodrixWriter(const TEncodrixWriter&) = delete;
  TEncodrixWriter& operator=(const TEncodrixWriter&) = delete;

  // Codecs, container and the temporary file; False with a message when any of them cannot be had.
  // The video codec defaults to libx264, the audio codec to aac; the extra command line holds
  // "name=value" options of the video encoder separated by blanks, and an option the encoder does
  // not know is an error.
  bool Open(const TEncodrixParams& params, std::string& error);
  // The next frame: height rows of stride bytes, of which the first width x 3 are pixels.
  bool WriteFrame(const uint8_t* pixels, int32_t stride, std::string& error);
  // Sound up to the command line's length; what lies beyond it is dropped.
  bool WriteSound(const int16_t* samples, int32_t frames, std::string& error);
  // Flushes the encoders, completes the file and puts it in the output's place.
  bool Finish(std::string& error);
  // Deletes the unfinished file.
  void Discard();

  bool HasSound() const;

 private:
  std::unique_ptr<TWriterState> mState;
};

}  // namespace slm::encodrix
