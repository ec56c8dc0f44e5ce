/*
 * Decodes ADPCM blocks to interleaved 16-bit PCM with a libavcodec decoder. Opening checks the
 * wave-format record, works out how many samples a block gives and sets up the decoder; sizing and
 * conversion then rely on those block figures. Conversion feeds one block at a time and empties
 * the decoder before the next, so input and output advance together. The caller owns the stream
 * and ends it with the close function.
 */
#include "platform/audio/AudioCompression.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace slm::platform {

struct TAcmStream {
  AVCodecContext* Codec = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  // These three are filled in only once the decoder is open; the block checks made before that
  // keep BlockAlign above zero, so it can be divided by.
  uint32_t BlockAlign = 0;
  uint32_t Channels = 0;
  uint32_t SamplesPerBlock = 0;  // per channel
};

namespace {

// Reads little-endian values byte by byte, so the record needs no particular alignment.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Long(const uint8_t* p) { return Word(p) | uint32_t{Word(p + 2)} << 16; }

// Samples per channel of one block, 0 when the block cannot hold its headers.
uint32_t SamplesPerBlock(uint16_t tag, uint32_t blockAlign, uint32_t channels) {
  const uint32_t header = tag == kWaveFormatAdpcm ? 7 : 4;
  // A block with headers and no data after them is refused too, and the test keeps the subtraction
  // below from wrapping.
  if (blockAlign <= header * channels) return 0;
  // Each data byte holds two 4-bit samples, shared among the channels. IMA mono with 1024-byte
  // blocks: (1024 - 4) * 2 = 2040, plus the one sample in the header, 2041.
  const uint32_t body = (blockAlign - header * channels) * 2 / channels;
  return (tag == kWaveFormatAdpcm ? 2 : 1) + body;
}

// The frame's samples as interleaved 16-bit values; false when it is not 16-bit.
bool Interleave(const AVFrame* frame, uint32_t channels, int16_t* out) {
  const auto samples = static_cast<uint32_t>(frame->nb_samples);
  // Packed samples are already interleaved and can be copied whole; the planar format has one
  // array per channel and is woven together below.
  if (frame->format == AV_SAMPLE_FMT_S16) {
    std::memcpy(out, frame->data[0], size_t{samples} * channels * 2);
    return true;
  }
  if (frame->format != AV_SAMPLE_FMT_S16P) return false;
  for (uint32_t c = 0; c < channels; ++c) {
    const auto* plane = reinterpret_cast<const int16_t*>(frame->extended_data[c]);
    for (uint32_t i = 0; i < samples; ++i) out[size_t{i} * channels + c] = plane[i];
  }
  return true;
}

}  // namespace

TAcmStream* AcmStreamOpen(const uint8_t* format, uint32_t formatBytes, int32_t targetRate, int32_t targetChannels) {
  // The fixed record must be complete before its fields are read; this also keeps formatBytes - 18
  // from wrapping in the test of the extra size.
  if (format == nullptr || formatBytes < 18) return nullptr;
  const uint16_t tag = Word(format);
  const uint16_t channels = Word(format + 2);
  const uint32_t rate = Long(format + 4);
  const uint16_t blockAlign = Word(format + 12);
  const uint16_t extra = Word(format + 16);
  // There is no conversion of rate or channel count, so the target must match the source in both.
  if ((tag != kWaveFormatAdpcm && tag != kWaveFormatImaAdpcm) || channels < 1 || channels > 2 || rate < 1 ||
      rate > 768000 || int32_t(rate) != targetRate || channels != targetChannels || extra > formatBytes - 18)
    return nullptr;
  const uint32_t perBlock = SamplesPerBlock(tag, blockAlign, channels);
  if (perBlock == 0) return nullptr;
  const AVCodec* codec =
      avcodec_find_decoder(tag == kWaveFormatAdpcm ? AV_CODEC_ID_ADPCM_MS : AV_CODEC_ID_ADPCM_IMA_WAV);
  if (codec == nullptr) return nullptr;
  auto* s = new TAcmStream();
  s->Codec = avcodec_alloc_context3(codec);
  s->Packet = av_packet_alloc();
  s->Frame = av_frame_alloc();
  bool ok = s->Codec != nullptr && s->Packet != nullptr && s->Frame != nullptr;
  if (ok) {
    s->Codec->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&s->Codec->ch_layout, channels);
    s->Codec->block_align = blockAlign;
    s->Codec->bits_per_coded_sample = Word(format + 14);
    if (extra > 0) {
      // Comes from libavutil's allocator because the codec context takes ownership and frees it;
      // the zeroed padding is there for decoders that read past the end.
      s->Codec->extradata = static_cast<uint8_t*>(av_mallocz(size_t{extra} + AV_INPUT_BUFFER_PADDING_SIZE));
      ok = s->Codec->extradata != nullptr;
      if (ok) {
        std::memcpy(s->Codec->extradata, format + 18, extra);
        s->Codec->extradata_size = extra;
      }
    }
    ok = ok && avcodec_open2(s->Codec, codec, nullptr) >= 0;
  }
  // Closing copes with a partly built stream, so every failure above ends here.
  if (!ok) {
    AcmStreamClose(s);
    return nullptr;
  }
  s->BlockAlign = blockAlign;
  s->Channels = channels;
  s->SamplesPerBlock = perBlock;
  return s;
}

uint32_t AcmStreamSize(const TAcmStream* stream, uint32_t sourceBytes) {
  if (stream == nullptr) return 0;
  // Dividing first drops a partial block: 2500 bytes of the 1024-byte IMA mono blocks count as 2,
  // giving 2 * 2041 * 2 = 8164 bytes.
  return sourceBytes / stream->BlockAlign * stream->SamplesPerBlock * stream->Channels * 2;
}

int32_t AcmStreamConvert(TAcmStream* stream, const uint8_t* source, uint32_t sourceBytes, uint8_t* target,
                         uint32_t targetBytes, uint32_t& sourceUsed, uint32_t& targetUsed) {
  sourceUsed = 0;
  targetUsed = 0;
  if (stream == nullptr || source == nullptr || target == nullptr) return -1;
  const uint32_t blockPcm = stream->SamplesPerBlock * stream->Channels * 2;
  // A block is taken only when it is complete and its PCM fits. What is left over stays uncounted
  // in sourceUsed and the result is still 0, so the caller can offer it again with more data.
  while (sourceBytes - sourceUsed >= stream->BlockAlign && targetBytes - targetUsed >= blockPcm) {
    if (av_new_packet(stream->Packet, static_cast<int>(stream->BlockAlign)) < 0) return -1;
    std::memcpy(stream->Packet->data, source + sourceUsed, stream->BlockAlign);
    const int sent = avcodec_send_packet(stream->Codec, stream->Packet);
    // The decoder holds its own reference to the data by now, so the packet can be released
    // whether or not it was accepted.
    av_packet_unref(stream->Packet);
    if (sent < 0) return -1;
    sourceUsed += stream->BlockAlign;
    // Emptied fully before the next block, as the decoder may refuse input while frames are
    // waiting.
    while (avcodec_receive_frame(stream->Codec, stream->Frame) >= 0) {
      const uint32_t bytes = static_cast<uint32_t>(stream->Frame->nb_samples) * stream->Channels * 2;
      // The frame's real size is checked again before writing, since it comes from the decoder and
      // not from the block arithmetic.
      const bool fits = bytes <= targetBytes - targetUsed &&
                        Interleave(stream->Frame, stream->Channels, reinterpret_cast<int16_t*>(target + targetUsed));
      av_frame_unref(stream->Frame);
      if (!fits) return -1;
      targetUsed += bytes;
    }
  }
  return 0;
}

void AcmStreamClose(TAcmStream* stream) {
  if (stream == nullptr) return;
  // Also frees the extra bytes attached when the stream was opened.
  avcodec_free_context(&stream->Codec);
  av_packet_free(&stream->Packet);
  av_frame_free(&stream->Frame);
  delete stream;
}

}  // namespace slm::platform
