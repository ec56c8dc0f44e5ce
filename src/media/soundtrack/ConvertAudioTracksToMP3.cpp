/*
 * Renders a show's sound through the mixer piece by piece and writes it as WAV or encodes it as
 * MP3. A conversion loads the tracks as clips of a new mixer, opens the target and picks one of
 * the two writers. Both start the render once and then pull consecutive pieces up to the stream
 * length, asking the progress callback whether to go on. The file is committed only after a writer
 * succeeds, so a cancel, an encoder failure or an exception skips that step.
 */
#include "media/soundtrack/ConvertAudioTracksToMP3.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "media/soundtrack/winLameDll.h"

namespace slm {

namespace {

constexpr int32_t kWavChunk = 102400;

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  // The low byte goes first whatever the machine's byte order: 44100 in 4 bytes becomes 44 AC 00
  // 00 in hexadecimal.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteWavHeader(TStream* stream, uint32_t rate, uint32_t riffSize, uint32_t dataSize) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe(h + 4, riffSize, 4);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);
  PutLe(h + 22, 2, 2);
  PutLe(h + 24, rate, 4);
  // Bytes per second: a frame is two 16-bit samples, 4 bytes, so 44100 Hz gives 176400.
  PutLe(h + 28, rate * 4, 4);
  PutLe(h + 32, 4, 2);
  PutLe(h + 34, 16, 2);
  std::copy_n("data", 4, h + 36);
  PutLe(h + 40, dataSize, 4);
  stream->WriteBuf(h, 44);
}

bool Progress(TWaveSlmSource* source, int64_t done) {
  // Without a callback, cancel stays false and the work goes on.
  bool cancel = false;
  if (source->OnProgress) source->OnProgress(source, done, cancel, source->StreamLength());
  return !cancel;
}

}  // namespace

TShowAudioTracksHook ShowAudioTracksHook;

TWaveSlmSource::TWaveSlmSource(int32_t rate) : mRate(rate) {}

bool TWaveSlmSource::Load(TIniFile* document) {
  SLM_ASSERT(document != nullptr, "Assertion failure");
  // The old mixer and length are dropped first, so a failed load leaves the source empty rather
  // than holding the previous show.
  mMixer.reset();
  mShowLength = 0;
  std::vector<TShowAudioTrack> tracks;
  int32_t showLength = 0;
  if (!ShowAudioTracksHook || !ShowAudioTracksHook(document, tracks, showLength) || tracks.empty()) return false;
  auto mixer = std::make_unique<TReelsmithSound>(mRate);
  for (const TShowAudioTrack& track : tracks) mixer->AddClip(track.FileName, track.Start, 0, track.Duration, 0, 0);
  SetMixer(std::move(mixer), showLength);
  return true;
}

TWaveSlmSource::~TWaveSlmSource() = default;

void TWaveSlmSource::Dispose() {
  mMixer.reset();
  TRefObject::Dispose();
}

void TWaveSlmSource::SetMixer(std::unique_ptr<TReelsmithSound> mixer, int32_t showLengthMs) {
  mMixer = std::move(mixer);
  mShowLength = showLengthMs;
}

int64_t TWaveSlmSource::StreamLength() const {
  // Rounding to frames before multiplying keeps the length a multiple of 4: 1501 ms at 44100 Hz is
  // 66194.1, so 66194 frames or 264776 bytes.
  return int64_t(std::nearbyint(double(mRate) * mShowLength / 1000.0)) * 4;
}

int32_t TWaveSlmSource::Read(uint8_t* buffer, int32_t offset, int32_t count) {
  if (mMixer == nullptr || count <= 0) return 0;
  count = int32_t(std::min<int64_t>(count, StreamLength()));
  mMixer->Render(buffer + offset, count);
  return count;
}

bool WriteWavFile(TStream* stream, TWaveSlmSource* source) {
  source->Mixer()->StartRender();
  const int64_t p = stream->GetPosition();
  // This header only reserves the 44 bytes; the sizes are not known until the loop ends.
  WriteWavHeader(stream, uint32_t(source->Rate()), 0, 0);
  std::vector<uint8_t> chunk(static_cast<size_t>(kWavChunk));
  const int64_t all = source->StreamLength();
  bool ok = false;  // no chunk at all is a failure
  for (int64_t done = 0; done < all;) {
    const int32_t n = int32_t(std::min<int64_t>(kWavChunk, all - done));
    source->Mixer()->Render(chunk.data(), n);
    stream->WriteBuf(chunk.data(), n);
    done += n;
    // Progress is reported after the write, so a cancel on the last chunk still makes the result
    // false.
    ok = Progress(source, done);
    if (!ok) break;
  }
  const int64_t end = stream->GetPosition();
  stream->SetPosition(p);
  // Sizes are measured from p, as the stream need not start at 0, and cover what was really
  // written. One second at 44100 Hz gives 176400 data bytes and a RIFF size of 176436.
  WriteWavHeader(stream, uint32_t(source->Rate()), uint32_t(end - p - 8), uint32_t(end - p - 44));
  stream->SetPosition(end);
  return ok;
}

bool EncodeMp3(TStream* stream, TWaveSlmSource* source, int32_t bitsPerSecond) {
  TLameDll lame{std::u16string()};
  const TBeConfig config = MakeBeConfig(uint32_t(source->Rate()), BE_MP3_MODE_STEREO, bitsPerSecond);
  uint32_t samples = 0, bufferSize = 0;
  TBeStream handle = nullptr;
  // A chunk size of 0 is refused because the loops below advance by it and would never end.
  if (lame.beInitStream(&config, &samples, &bufferSize, &handle) != 0 || samples == 0) {
    if (handle != nullptr) lame.beCloseStream(handle);
    return false;
  }
  std::vector<int16_t> input(samples);
  std::vector<uint8_t> output(bufferSize);
  source->Mixer()->StartRender();
  const int64_t all = source->StreamLength();
  bool ok = true;
  try {
    for (int64_t done = 0; done < all && ok;) {
      // samples counts 16-bit values over both channels, so twice that in bytes fills input
      // exactly.
      const int32_t n = int32_t(std::min<int64_t>(all - done, int64_t(samples) * 2));
      source->Mixer()->Render(reinterpret_cast<uint8_t*>(input.data()), n);
      // This reports the bytes finished before the current piece: the first call gives 0, and the
      // full length is not reported.
      if (!Progress(source, done)) {
        ok = false;
        break;
      }
      for (uint32_t at = 0; at < uint32_t(n / 2) && ok; at += samples) {
        uint32_t written = 0;
        const uint32_t piece = std::min(samples, uint32_t(n / 2) - at);
        ok = lame.beEncodeChunk(handle, piece, input.data() + at, output.data(), &written) == 0;
        if (ok && written > 0) stream->WriteBuf(output.data(), int32_t(written));
      }
      done += n;
    }
    if (ok) {
      std::fill(output.begin(), output.end(), uint8_t(0));
      uint32_t written = 0;
      // The encoder's remaining output is fetched only after a complete run; a cancelled one goes
      // straight to the close.
      if (lame.beDeinitStream(handle, output.data(), &written) == 0 && written > 0)
        stream->WriteBuf(output.data(), int32_t(written));
    }
  } catch (const std::exception&) {
    // No object owns the encoder handle, so it is closed by hand before the exception goes on to
    // the caller.
    lame.beCloseStream(handle);
    throw;
  }
  lame.beCloseStream(handle);
  return ok;
}

int32_t WriteSoundTrackFile(TWaveSlmSource* source, const std::u16string& fileName, bool asWav, int32_t bitsPerSecond) {
  if (source == nullptr || source->Mixer() == nullptr) return 0;
  TRef<TSafeFileStream> file;
  try {
    file = MakeRef<TSafeFileStream>(fileName);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    const bool ok = asWav ? WriteWavFile(file.Get(), source) : EncodeMp3(file.Get(), source, bitsPerSecond);
    // Returning here drops the stream without Commit, which is what keeps the existing target.
    if (!ok) return 0;
    file->Commit();
  } catch (const std::exception&) {
    return 0;  // the target stays as it was
  }
  return source->ShowLength();
}

int32_t ConvertProjectSound(TIniFile* document, const std::u16string& fileName, bool asWav, int32_t bitsPerSecond,
                            TWaveSlmProgress progress) {
  auto source = MakeRef<TWaveSlmSource>(44100);
  // The callback has to be in place before writing starts, since the writers read it from the
  // source.
  if (progress) source->OnProgress = std::move(progress);
  // Loading comes before the file is opened, so a show without sound does not touch the target.
  if (!source->Load(document)) return 0;
  return WriteSoundTrackFile(source.Get(), fileName, asWav, bitsPerSecond);
}

}  // namespace slm
