/*
 * Wraps LAME in functions that return 0 for success and 1 for failure. The handle from InitStream
 * is a heap-allocated TEncoder, which the encode, flush and close calls cast back. Callers feed
 * chunks up to the reported sample count, flush with DeinitStream and then release the encoder
 * with CloseStream. TLameDll exposes the functions as pointers.
 */
#include "media/soundtrack/winLameDll.h"

#include <lame/lame.h>

#include <algorithm>

namespace slm {

namespace {

constexpr uint32_t kBeOk = 0;
constexpr uint32_t kBeError = 1;
constexpr uint32_t kFrameSamples = 1152;

struct TEncoder {
  lame_global_flags* Flags = nullptr;
  int Channels = 2;
  uint32_t BufferSize = 0;
};

bool IsMpeg1Rate(uint32_t rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// Validates the record, sets up LAME and reports the chunk limits. On a failure the encoder is
// released and *stream stays untouched.
uint32_t InitStream(const TBeConfig* config, uint32_t* samples, uint32_t* bufferSize, TBeStream* stream) {
  if (config == nullptr || stream == nullptr || config->ConfigKind != 256 || config->SampleRate == 0 ||
      config->BitRate == 0)
    return kBeError;
  auto* e = new TEncoder;
  e->Channels = config->Mode == BE_MP3_MODE_MONO ? 1 : 2;
  e->Flags = lame_init();
  if (e->Flags == nullptr) {
    delete e;
    return kBeError;
  }
  lame_set_in_samplerate(e->Flags, int(config->SampleRate));
  lame_set_num_channels(e->Flags, e->Channels);
  // MPEG-1 keeps the input rate where MPEG-1 has it; otherwise the encoder picks.
  uint32_t out = config->ReSampleRate;
  // A 44100 Hz input stays at 44100, while 22050 leaves out at 0, which tells LAME to choose the
  // output rate itself.
  if (out == 0 && config->MpegVersion == 1 && IsMpeg1Rate(config->SampleRate)) out = config->SampleRate;
  lame_set_out_samplerate(e->Flags, int(out));
  lame_set_mode(e->Flags, config->Mode == BE_MP3_MODE_MONO ? MONO : config->Mode == BE_MP3_MODE_JSTEREO ? JOINT_STEREO : STEREO);
  lame_set_VBR(e->Flags, vbr_off);
  lame_set_brate(e->Flags, int(config->BitRate));
  lame_set_bWriteVbrTag(e->Flags, config->WriteVbrHeader != 0 ? 1 : 0);
  lame_set_error_protection(e->Flags, config->Crc != 0 ? 1 : 0);
  lame_set_copyright(e->Flags, config->Copyright != 0 ? 1 : 0);
  lame_set_original(e->Flags, config->Original != 0 ? 1 : 0);
  lame_set_extension(e->Flags, config->Private != 0 ? 1 : 0);
  lame_set_emphasis(e->Flags, int(config->Emphasis));
  if (lame_init_params(e->Flags) < 0) {
    lame_close(e->Flags);
    delete e;
    return kBeError;
  }
  // The size LAME asks for one chunk: 1.25 x samples + 7200.
  e->BufferSize = kFrameSamples * 5 / 4 + 7200;
  // The count covers all channels: 2304 for stereo, 1152 for mono. The buffer size reported next
  // is 1440 + 7200 = 8640 bytes.
  if (samples != nullptr) *samples = kFrameSamples * uint32_t(e->Channels);
  if (bufferSize != nullptr) *bufferSize = e->BufferSize;
  *stream = e;
  return kBeOk;
}

// samples counts values across channels, so 2304 stereo values make 1152 frames. LAME buffers its
// input, so *written may be 0 on success.
uint32_t EncodeChunk(TBeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output, uint32_t* written) {
  auto* e = static_cast<TEncoder*>(stream);
  if (e == nullptr || written == nullptr || samples > kFrameSamples * uint32_t(e->Channels)) return kBeError;
  const int frames = int(samples) / e->Channels;
  const int n = e->Channels == 2
                    ? lame_encode_buffer_interleaved(e->Flags, const_cast<short*>(pcm), frames, output, int(e->BufferSize))
                    : lame_encode_buffer(e->Flags, pcm, pcm, frames, output, int(e->BufferSize));
  if (n < 0) return kBeError;
  *written = uint32_t(n);
  return kBeOk;
}

// Flushes what LAME still holds but keeps the encoder alive; CloseStream must follow to free it.
// output needs room for BufferSize bytes.
uint32_t DeinitStream(TBeStream stream, uint8_t* output, uint32_t* written) {
  auto* e = static_cast<TEncoder*>(stream);
  if (e == nullptr || written == nullptr) return kBeError;
  const int n = lame_encode_flush(e->Flags, output, int(e->BufferSize));
  if (n < 0) return kBeError;
  *written = uint32_t(n);
  return kBeOk;
}

uint32_t CloseStream(TBeStream stream) {
  auto* e = static_cast<TEncoder*>(stream);
  if (e == nullptr) return kBeError;
  lame_close(e->Flags);
  delete e;
  return kBeOk;
}

void Version(void*) {}

}  // namespace

TLameDll::TLameDll(const std::u16string&)
    : beInitStream(InitStream),
      beEncodeChunk(EncodeChunk),
      beDeinitStream(DeinitStream),
      beCloseStream(CloseStream),
      beVersion(Version) {}

TBeConfig MakeBeConfig(uint32_t sampleRate, int32_t mode, int32_t bitsPerSecond) {
  TBeConfig c;
  c.SampleRate = sampleRate;
  c.Mode = mode;
  // Integer division gives kbit/s, 128000 becoming 128. Negative rates and those below 1000 become
  // 0, which InitStream rejects.
  c.BitRate = uint32_t(std::max(0, bitsPerSecond / 1000));
  return c;
}

}  // namespace slm
