/*
 * Offers WMA and Ogg decoding through tables of plain functions, with libavformat, libavcodec and
 * libswresample doing the work. A file name selects a table; its create function opens the
 * caller's stream through read and seek callbacks, and each decode call reads packets until some
 * 16-bit samples have reached the write procedure. Seeking lands at or before the target and
 * leaves a mark, and delivery drops samples up to that mark. All state lives in the decoder
 * object, which the caller must destroy; the stream and its callback table are borrowed and must
 * outlive it.
 */
#include "platform/audio/DecoderPlugins.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace slm::platform {

namespace {

enum class TPluginKind { Wma, Ogg };

constexpr int kIoBufferSize = 32768;
// Packets a single Decode reads at most without a frame coming out (damaged data).
constexpr int kMaxIdlePackets = 4096;

struct TPluginDecoder {
  TPluginKind Kind = TPluginKind::Wma;
  void* Stream = nullptr;
  const TStreamCallbackTable* Table = nullptr;
  AVIOContext* Io = nullptr;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  SwrContext* Resampler = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  int Index = -1;
  int Channels = 0;
  // Set once the decoder has been told that no more packets come; frames may still be waiting in
  // it.
  bool Drained = false;
  // Set when decoding is over; further calls return 0 until a seek clears it.
  bool Ended = false;
  int64_t SkipTo = AV_NOPTS_VALUE;  // in samples: what lies before it is dropped after a seek
  TPluginWriteProc Write = nullptr;
  void* Context = nullptr;
  uint8_t* Out = nullptr;
  // Capacity of Out in samples per channel; the buffer is replaced when a larger frame arrives.
  int OutSamples = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* d = static_cast<TPluginDecoder*>(opaque);
  const int64_t done = d->Table->Read64(d->Stream, buffer, size);
  // libavformat expects an end-of-file code and not 0, so an empty read and a failed one both end
  // the data.
  if (done <= 0) return AVERROR_EOF;
  return static_cast<int>(std::min<int64_t>(done, size));
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<TPluginDecoder*>(opaque);
  // The force flag is only a hint added to the origin; left in, it would make the comparisons
  // below fail.
  whence &= ~AVSEEK_FORCE;
  int64_t reached = -1;
  if (whence == AVSEEK_SIZE) return d->Table->Size64(d->Stream);
  if (whence == SEEK_SET) reached = d->Table->Seek64(d->Stream, offset, 0);
  else if (whence == SEEK_CUR) reached = d->Table->Seek64(d->Stream, offset, 1);
  else if (whence == SEEK_END) reached = d->Table->Seek64(d->Stream, -offset, 2);
  else return AVERROR(EINVAL);
  return reached < 0 ? AVERROR(EIO) : reached;
}

bool Accepts(TPluginKind kind, const AVFormatContext* format, AVCodecID codec) {
  const std::string name = format->iformat != nullptr ? format->iformat->name : "";
  // Ogg is judged by the container alone, whatever codec is inside; WMA needs both the ASF
  // container and one of the listed codecs.
  if (kind == TPluginKind::Ogg) return name == "ogg";
  return name == "asf" && (codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 || codec == AV_CODEC_ID_WMAPRO ||
                           codec == AV_CODEC_ID_WMALOSSLESS || codec == AV_CODEC_ID_WMAVOICE);
}

// Also serves a half-opened decoder. The format goes before the I/O context it reads through, and
// the buffer is freed via the context because libavformat may have replaced the one first given.
void Close(TPluginDecoder* d) {
  if (d == nullptr) return;
  avcodec_free_context(&d->Codec);
  swr_free(&d->Resampler);
  avformat_close_input(&d->Format);
  if (d->Io != nullptr) av_freep(&d->Io->buffer);
  avio_context_free(&d->Io);
  av_packet_free(&d->Packet);
  av_frame_free(&d->Frame);
  av_freep(&d->Out);
  delete d;
}

TPluginDecoder* Open(TPluginKind kind, void* stream, const TStreamCallbackTable* table) {
  // Rewinds first, as the caller may have read from the stream already; a stream that cannot
  // return to 0 is refused.
  if (stream == nullptr || table == nullptr || table->Seek64(stream, 0, 0) != 0) return nullptr;
  auto* d = new TPluginDecoder();
  d->Kind = kind;
  d->Stream = stream;
  d->Table = table;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  d->Io = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferSize, 0, d, ReadPacket, nullptr, SeekStream) : nullptr;
  // Without a context nothing owns the buffer, so Close would not find it.
  if (d->Io == nullptr) av_free(buffer);
  d->Format = avformat_alloc_context();
  d->Packet = av_packet_alloc();
  d->Frame = av_frame_alloc();
  if (d->Io == nullptr || d->Format == nullptr || d->Packet == nullptr || d->Frame == nullptr) {
    Close(d);
    return nullptr;
  }
  d->Format->pb = d->Io;
  // Marks the I/O context as the caller's, so closing the format leaves it for Close to free.
  d->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // When opening the input fails, libavformat frees the format context and clears the pointer, so
  // Close does not free it twice.
  if (avformat_open_input(&d->Format, nullptr, nullptr, nullptr) < 0 ||
      avformat_find_stream_info(d->Format, nullptr) < 0) {
    Close(d);
    return nullptr;
  }
  d->Index = av_find_best_stream(d->Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodecParameters* p = d->Index >= 0 ? d->Format->streams[d->Index]->codecpar : nullptr;
  const AVCodec* codec = p != nullptr ? avcodec_find_decoder(p->codec_id) : nullptr;
  if (codec == nullptr || !Accepts(kind, d->Format, p->codec_id) || p->sample_rate <= 0 ||
      p->ch_layout.nb_channels < 1 || p->ch_layout.nb_channels > 8) {
    Close(d);
    return nullptr;
  }
  // Packets of the other streams, such as video, are discarded by the demuxer.
  for (unsigned i = 0; i < d->Format->nb_streams; ++i)
    d->Format->streams[i]->discard = static_cast<int>(i) == d->Index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  d->Codec = avcodec_alloc_context3(codec);
  if (d->Codec == nullptr || avcodec_parameters_to_context(d->Codec, p) < 0 ||
      avcodec_open2(d->Codec, codec, nullptr) < 0) {
    Close(d);
    return nullptr;
  }
  d->Channels = p->ch_layout.nb_channels;
  return d;
}

// The frame as interleaved 16-bit samples to the write procedure, without what lies before SkipTo;
// true when samples were written.
bool Deliver(TPluginDecoder* d, AVFrame* frame) {
  const AVSampleFormat s16 = AV_SAMPLE_FMT_S16;
  // The output format is fixed when the decoder is opened, so a frame with another channel count
  // or rate is dropped.
  if (frame->ch_layout.nb_channels != d->Channels || frame->sample_rate != d->Codec->sample_rate) return false;
  // Made from the first frame, which tells the decoder's actual sample format. Both sides have the
  // same rate and layout, so only the sample format changes.
  if (d->Resampler == nullptr) {
    if (swr_alloc_set_opts2(&d->Resampler, &frame->ch_layout, s16, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(d->Resampler) < 0)
      return false;
  }
  if (frame->nb_samples > d->OutSamples) {
    av_freep(&d->Out);
    if (av_samples_alloc(&d->Out, nullptr, d->Channels, frame->nb_samples, s16, 0) < 0) return false;
    d->OutSamples = frame->nb_samples;
  }
  uint8_t* out[1] = {d->Out};
  const int n = swr_convert(d->Resampler, out, d->OutSamples, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
  if (n <= 0) return false;
  int skip = 0;
  if (d->SkipTo != AV_NOPTS_VALUE) {
    const int64_t stamp = frame->best_effort_timestamp;
    if (stamp != AV_NOPTS_VALUE) {
      const AVRational base = d->Format->streams[d->Index]->time_base;
      const int64_t first = av_rescale_q(stamp, base, AVRational{1, frame->sample_rate});
      // With SkipTo 44100 and a 2048-sample frame starting at 43008, 1092 samples are dropped and
      // 956 written. A frame wholly before the mark gives skip = n, and the mark stays for the
      // next frame.
      skip = static_cast<int>(std::clamp<int64_t>(d->SkipTo - first, 0, n));
      if (skip < n) d->SkipTo = AV_NOPTS_VALUE;
    } else {
      // Without a time stamp the frame cannot be placed, so dropping stops here and it is written
      // whole.
      d->SkipTo = AV_NOPTS_VALUE;
    }
  }
  if (skip >= n) return false;
  d->Write(d->Context, d->Out + size_t(skip) * d->Channels * 2, (n - skip) * d->Channels * 2);
  return true;
}

// Takes every frame the decoder has; true when samples were delivered (frames dropped after a
// seek do not count: the caller takes no output for the end).
bool Receive(TPluginDecoder* d) {
  bool any = false;
  while (avcodec_receive_frame(d->Codec, d->Frame) >= 0) {
    if (Deliver(d, d->Frame)) any = true;
    av_frame_unref(d->Frame);
  }
  return any;
}

// Opens a complete decoder just to read its properties and closes it again, which moves the
// stream's position. Each output pointer may be null; the result is 1 on success and 0 when the
// stream is not accepted.
uint8_t GetMediaInfoOf(TPluginKind kind, void* stream, const TStreamCallbackTable* table, int32_t* durationMs,
                       int32_t* second, TPluginWaveFormat* format) {
  TPluginDecoder* d = Open(kind, stream, table);
  if (d == nullptr) return 0;
  int64_t duration = d->Format->duration;  // microseconds
  // The container gives no length, so the audio stream's own is used, or 0 when that is missing
  // too.
  if (duration == AV_NOPTS_VALUE) {
    const AVStream* s = d->Format->streams[d->Index];
    duration = s->duration != AV_NOPTS_VALUE ? av_rescale_q(s->duration, s->time_base, AVRational{1, 1000000}) : 0;
  }
  // Rounds to the nearest millisecond: 1234567 microseconds become 1235.
  if (durationMs != nullptr) *durationMs = static_cast<int32_t>(std::clamp<int64_t>((duration + 500) / 1000, 0, INT32_MAX));
  if (second != nullptr) *second = 0;
  if (format != nullptr) {
    // Describes the PCM that decoding delivers, not the compressed data: 44100 Hz stereo gives a
    // block of 4 bytes and 176400 bytes per second.
    format->FormatTag = 1;
    format->Channels = static_cast<uint16_t>(d->Channels);
    format->SamplesPerSec = static_cast<uint32_t>(d->Codec->sample_rate);
    format->BlockAlign = static_cast<uint16_t>(d->Channels * 2);
    format->AvgBytesPerSec = format->SamplesPerSec * format->BlockAlign;
    format->BitsPerSample = 16;
    format->Size = 0;
  }
  Close(d);
  return 1;
}

void* CreateDecoderOf(TPluginKind kind, void* stream, const TStreamCallbackTable* table, TPluginWriteProc write,
                      void* context) {
  if (write == nullptr) return nullptr;
  TPluginDecoder* d = Open(kind, stream, table);
  if (d == nullptr) return nullptr;
  // Can be set after opening, because samples are written only from the decode call.
  d->Write = write;
  d->Context = context;
  return d;
}

// Returns 1 after writing samples and 0 at the end. One call may write several frames, since
// everything the decoder has ready is delivered.
int32_t DecodePortion(void* decoder) {
  auto* d = static_cast<TPluginDecoder*>(decoder);
  if (d == nullptr || d->Ended) return 0;
  for (int idle = 0; idle < kMaxIdlePackets; ++idle) {
    // Asked before reading, so frames left from the last packet go out first and the decoder has
    // room for the next one.
    if (Receive(d)) return 1;
    if (d->Drained) break;
    const int read = av_read_frame(d->Format, d->Packet);
    if (read < 0) {
      // An empty packet makes the decoder release the frames it holds back; the next round
      // collects them. A read error is handled like the end of the file.
      avcodec_send_packet(d->Codec, nullptr);
      d->Drained = true;
      continue;
    }
    // The result is ignored on purpose of carrying on: a damaged packet yields no frame and the
    // loop reads the next.
    if (d->Packet->stream_index == d->Index) avcodec_send_packet(d->Codec, d->Packet);
    av_packet_unref(d->Packet);
  }
  d->Ended = true;
  return 0;
}

int32_t SetPositionOf(void* decoder, int32_t* ms) {
  auto* d = static_cast<TPluginDecoder*>(decoder);
  if (d == nullptr || ms == nullptr) return -1;
  // A negative time becomes 0, and the time used is handed back through ms on success.
  const int32_t target = std::max(*ms, 0);
  const AVStream* s = d->Format->streams[d->Index];
  // Stream time stamps need not begin at 0, so the stream's start is added to the converted time.
  const int64_t stamp = av_rescale_q(target, AVRational{1, 1000}, s->time_base) +
                        (s->start_time != AV_NOPTS_VALUE ? s->start_time : 0);
  // Both attempts ask for a point no later than the target, so decoding can run up to it. If both
  // fail, the flags and ms stay as they were.
  if (av_seek_frame(d->Format, d->Index, stamp, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d->Format, d->Index, INT64_MIN, stamp, stamp, 0) < 0)
    return -1;
  // Throws away frames from the old position and lets a drained decoder take packets again, which
  // is why both flags can be cleared.
  avcodec_flush_buffers(d->Codec);
  d->Drained = false;
  d->Ended = false;
  // 1500 ms at 44100 Hz gives 66150 samples.
  d->SkipTo = av_rescale(target, d->Codec->sample_rate, 1000);
  *ms = target;
  return 0;
}

int32_t DestroyDecoderOf(void* decoder) {
  Close(static_cast<TPluginDecoder*>(decoder));
  return 0;
}

// The table holds plain function pointers with no room for a kind, so the kind is bound at compile
// time. Only the two functions that open a stream need it; the other three are shared.
template <TPluginKind Kind>
struct TPlugin {
  static uint8_t GetMediaInfo(void* stream, const TStreamCallbackTable* table, int32_t* durationMs, int32_t* second,
                              TPluginWaveFormat* format) {
    return GetMediaInfoOf(Kind, stream, table, durationMs, second, format);
  }
  static void* CreateDecoder(void* stream, const TStreamCallbackTable* table, TPluginWriteProc write, void* context,
                             int32_t) {
    return CreateDecoderOf(Kind, stream, table, write, context);
  }
  static constexpr TDecoderPluginExports kExports = {GetMediaInfo, CreateDecoder, DecodePortion, SetPositionOf,
                                                     DestroyDecoderOf};
};

std::string LowerBaseName(const char* fileName) {
  std::string name = fileName != nullptr ? fileName : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  // The cast matters: tolower is undefined for negative values, which plain char can give for
  // non-ASCII bytes.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

// Only the base name counts, in any letter case, and no library is loaded. The tables are static,
// so the caller frees nothing; a null or unknown name gives nil.
const TDecoderPluginExports* DecoderPluginExports(const char* fileName) {
  const std::string name = LowerBaseName(fileName);
  if (name == "wma.dll") return &TPlugin<TPluginKind::Wma>::kExports;
  if (name == "ogg.dll") return &TPlugin<TPluginKind::Ogg>::kExports;
  return nullptr;
}

bool WindowsMediaRuntimePresent() {
  // Asks whether the linked libraries include both the WMA 2 decoder and the ASF demuxer, as
  // either alone could not play a file.
  return avcodec_find_decoder(AV_CODEC_ID_WMAV2) != nullptr && av_find_input_format("asf") != nullptr;
}

}  // namespace slm::platform
