/*
 * Opens media files through FFmpeg, decodes their video and audio one frame at a time, and writes
 * AVI files with MPEG-4 video and 16-bit PCM sound, offered to callers as a table of function
 * pointers. A TMediaState per opened file owns the demuxer, the decoders and two packet queues.
 * Both decoders pull from the same demuxer through ReadPacketOf, so reading one stream parks
 * packets of the other. A seek empties the queues and clears the end-of-input flags. Writers
 * encode pictures and samples as they arrive and complete the file on close.
 */
#include "platform/video/VideoLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/PlatformDebug.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace slm::platform {

// The state behind a TFrameBuffer. Frame holds either memory allocated by EnsureOwnData or a
// reference taken over from the decoder. Picture repeats the frame's plane pointers for the
// caller, so it has to be refreshed with SetPicture, or cleared, when Frame changes.
struct TBufferState {
  AVFrame* Frame = nullptr;
  int32_t Format = kVideoNoFormat;
  bool OwnData = false;  // the frame's memory was allocated for this buffer (not a decoded frame)
  TVideoPicture Picture;
  TMediaState* Media = nullptr;
};

// The private half of a TMediaFile, built by OpenMedia and released by FreeState. It owns its
// FFmpeg objects, while Stream and Table belong to the caller and must outlive the media. FFmpeg's
// I/O context keeps the address of this struct, so it must not be moved or copied.
struct TMediaState {
  AVFormatContext* Format = nullptr;
  AVIOContext* IO = nullptr;
  void* Stream = nullptr;
  const TStreamCallbackTable* Table = nullptr;

  AVCodecContext* Video = nullptr;
  // Stays -1 when no video decoder opens, just as AudioIndex is -1 while no audio stream is open.
  int VideoIndex = -1;
  AVPixelFormat NativeFormat = AV_PIX_FMT_NONE;    // what the decoder gives
  AVPixelFormat ReportedFormat = AV_PIX_FMT_NONE;  // what the buffers of the decoded format hold
  int Width = 0;   // as shown: the coded size turned by Rotation
  int Height = 0;
  int Rotation = 0;  // clockwise degrees (0, 90, 180, 270) the stream's display matrix asks for
  AVFrame* Upright = nullptr;  // a decoded frame in the buffer's format before it is turned
  // Set by the first GetNextVideoFrame. Until then ReadPacketOf drops the video packets it meets
  // while reading audio, so a caller that plays sound alone does not fill the video queue.
  bool VideoUsed = false;
  // Set once the decoder has been told that the input ended; DecodeNext then sends it nothing more
  // until a seek or flush clears this.
  bool VideoFlushSent = false;

  AVCodecContext* Audio = nullptr;
  int AudioIndex = -1;
  SwrContext* Resampler = nullptr;
  AVChannelLayout ResamplerLayout{};
  int ResamplerRate = 0;
  AVSampleFormat ResamplerFormat = AV_SAMPLE_FMT_NONE;
  bool AudioFlushSent = false;
  int64_t AudioTrimTo = kNoPts;  // after an exact seek: samples before this stamp are left out

  AVPacket* Packet = nullptr;    // the packet being decoded
  AVPacket* Incoming = nullptr;  // the packet being read
  AVFrame* Decoded = nullptr;
  AVFrame* AudioFrame = nullptr;
  std::deque<AVPacket*> VideoQueue;
  std::deque<AVPacket*> AudioQueue;
  // Set by the end of the input and by a read error alike; ReadPacketOf reads no further until a
  // seek clears it.
  bool InputEnded = false;
  std::vector<int64_t> CurrentPts;  // per stream: the stamp of its last packet read since the last seek
  int64_t LastDts = kNoPts;
  int64_t LastPts = kNoPts;
  std::vector<std::pair<int64_t, int64_t>> StreamStamps;  // per stream: dts, pts of its last packet

  SwsContext* Scaler = nullptr;
  // Damage counted while reading and decoding either stream. Seeks do not reset it.
  int32_t Errors = 0;
  // Backs TMediaFile::Metadata, which points into this string, so it must not change while the
  // media is open.
  std::string Metadata;
  std::string FormatName;
};

namespace {

// Packets kept for a stream that is not being read at the moment; older ones are dropped.
constexpr size_t kMaxQueuedPackets = 512;
// av_read_frame may ask to be called again; a damaged input must not keep it doing so for ever.
constexpr int kMaxReadRetries = 1000;
constexpr int kIOBufferSize = 1 << 16;

// FFmpeg's decoder threads hand frames over through atomics of its own, which ThreadSanitizer
// cannot see (the libraries are not instrumented): under it the decoders run on the caller's thread.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOwnDecoderThreads = false;
#else
constexpr bool kOwnDecoderThreads = true;
#endif

// Thread count given to a video decoder when its file is opened: 0 lets FFmpeg choose, 1 decodes
// on the caller's thread. A change does not reach decoders that are already open.
std::atomic<int32_t> gDecoderThreads{kOwnDecoderThreads ? 0 : 1};
std::atomic<bool> gStrict{false};

void LogCallback(void*, int level, const char* format, va_list args) {
  // FFmpeg applies av_log_set_level in its default callback only, so a callback of our own has to
  // filter by level itself.
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  OutputDebugText(std::string("video library: ") + line);
}

// FFmpeg's log settings are process-wide, so they are made once, and threads opening files at the
// same time wait for the first to finish.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(LogCallback);
  });
}

// --- pixel formats ------------------------------------------------------------------------------

struct TFormatCode {
  int32_t Code;
  AVPixelFormat Format;
};

// The library's codes of the formats it names; every other format is kVideoOtherFormat + FFmpeg's.
constexpr TFormatCode kFormatCodes[] = {
    {kVideoYUV420P, AV_PIX_FMT_YUV420P}, {1, AV_PIX_FMT_YUYV422},   {kVideoRGB24, AV_PIX_FMT_RGB24},
    {3, AV_PIX_FMT_BGR24},                {4, AV_PIX_FMT_YUV422P},   {5, AV_PIX_FMT_YUV444P},
    {8, AV_PIX_FMT_GRAY8},                {11, AV_PIX_FMT_PAL8},     {kVideoYUVJ420P, AV_PIX_FMT_YUVJ420P},
    {13, AV_PIX_FMT_YUVJ422P},            {14, AV_PIX_FMT_YUVJ444P}, {25, AV_PIX_FMT_NV12},
    {26, AV_PIX_FMT_NV21},                {27, AV_PIX_FMT_ARGB},     {kVideoRGBA, AV_PIX_FMT_RGBA},
    {29, AV_PIX_FMT_ABGR},                {kVideoBGRA, AV_PIX_FMT_BGRA},
};

int32_t CodeOfFormat(AVPixelFormat format) {
  // AV_PIX_FMT_NONE is -1, so without this test it would come out as kVideoOtherFormat - 1.
  if (format == AV_PIX_FMT_NONE) return kVideoNoFormat;
  for (const TFormatCode& c : kFormatCodes)
    if (c.Format == format) return c.Code;
  return kVideoOtherFormat + format;
}

// The reverse of CodeOfFormat, except that kVideoRGB32 is a second code for BGRA and comes back
// from CodeOfFormat as kVideoBGRA. Unknown codes give AV_PIX_FMT_NONE, which the callers treat as
// a refusal.
AVPixelFormat FormatOfCode(int32_t code) {
  if (code == kVideoRGB32) return AV_PIX_FMT_BGRA;
  for (const TFormatCode& c : kFormatCodes)
    if (c.Code == code) return c.Format;
  // The range check keeps the cast inside FFmpeg's enumeration: kVideoOtherFormat + 5 becomes
  // FFmpeg's format 5.
  if (code >= kVideoOtherFormat && code - kVideoOtherFormat < AV_PIX_FMT_NB)
    return static_cast<AVPixelFormat>(code - kVideoOtherFormat);
  return AV_PIX_FMT_NONE;
}

// Frames with alpha reach the caller as 32-bit BGRA; the rest as the decoder gives them.
AVPixelFormat ReportedFormatOf(AVPixelFormat native) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(native);
  if (d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0) return AV_PIX_FMT_BGRA;
  return native;
}

// Points the picture at the frame's planes without copying pixels, so the pointers hold only until
// the frame is unreferenced or replaced. The picture is cleared first, which leaves it empty
// rather than stale when the frame has no data.
void SetPicture(TBufferState& b) {
  b.Picture = TVideoPicture{};
  if (b.Frame == nullptr || b.Frame->data[0] == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    b.Picture.Planes[i] = b.Frame->data[i];
    b.Picture.LineSizes[i] = b.Frame->linesize[i];
  }
}

// Scales like the ffmpeg command's scale filter with "-sws_flags bilinear": the source frame's
// colour matrix (BT.601 when unknown) on both sides, its range when it names one.
bool ScaleFrame(TMediaState& s, const AVFrame* source, AVFrame* target) {
  // Hands back the same context while sizes and formats stay the same; otherwise the old one is
  // freed and another built. The result must therefore replace s.Scaler even when it is null.
  s.Scaler = sws_getCachedContext(s.Scaler, source->width, source->height,
                                  static_cast<AVPixelFormat>(source->format), target->width, target->height,
                                  static_cast<AVPixelFormat>(target->format), SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
  if (s.Scaler == nullptr) return false;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceFull = 0, targetFull = 0, brightness = 0, contrast = 1 << 16, saturation = 1 << 16;
  // Reads the present settings so that the ones not changed below (target range, brightness,
  // contrast, saturation) can be passed back as they were.
  sws_getColorspaceDetails(s.Scaler, &inverse, &sourceFull, &table, &targetFull, &brightness, &contrast,
                           &saturation);
  int colorspace = source->colorspace;
  if (colorspace < 1 || colorspace > 10 || colorspace == 8) colorspace = AVCOL_SPC_BT470BG;
  const int* coefficients = sws_getCoefficients(colorspace);
  // A frame that names its range overrides what swscale derived from the pixel format: 1 (full)
  // for AVCOL_RANGE_JPEG, 0 for another named range.
  if (source->color_range != AVCOL_RANGE_UNSPECIFIED) sourceFull = source->color_range == AVCOL_RANGE_JPEG;
  sws_setColorspaceDetails(s.Scaler, coefficients, sourceFull, coefficients, targetFull, brightness, contrast,
                           saturation);
  const int rows = sws_scale(s.Scaler, source->data, source->linesize, 0, source->height, target->data,
                             target->linesize);
  return rows > 0;
}

// Gives the buffer picture memory of its own in its format at the media's size.
bool EnsureOwnData(TBufferState& b, int width, int height) {
  const AVPixelFormat format = FormatOfCode(b.Format);
  if (format == AV_PIX_FMT_NONE || width <= 0 || height <= 0) return false;
  // Memory of the right size and format is used again. A frame taken over from the decoder is not,
  // even when it fits: the decoder may still refer to its pixels, and writing into them would
  // spoil later frames.
  if (b.OwnData && b.Frame->width == width && b.Frame->height == height && b.Frame->format == format) return true;
  // Unreferencing also resets the frame's fields, so format and size must be set after it, and
  // before av_frame_get_buffer, which works out the planes from them.
  av_frame_unref(b.Frame);
  b.Frame->format = format;
  b.Frame->width = width;
  b.Frame->height = height;
  // When this fails OwnData is false, so the next call tries to allocate again instead of taking
  // the frame as usable.
  b.OwnData = av_frame_get_buffer(b.Frame, 0) >= 0;
  SetPicture(b);
  return b.OwnData;
}

// --- stream callbacks ---------------------------------------------------------------------------

int ReadCallback(void* opaque, uint8_t* buffer, int size) {
  auto* s = static_cast<TMediaState*>(opaque);
  const int64_t done = s->Table->Read64(s->Stream, buffer, size);
  if (done <= 0) return AVERROR_EOF;
  return static_cast<int>(std::min<int64_t>(done, size));
}

int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<TMediaState*>(opaque);
  // AVSEEK_FORCE is a flag that can be added to whence; it is removed so that the comparisons
  // below match.
  whence &= ~AVSEEK_FORCE;
  // This request asks for the length of the stream and must not move the position.
  if (whence == AVSEEK_SIZE) return s->Table->Size64(s->Stream);
  int64_t reached = -1;
  switch (whence) {
    case SEEK_SET:
      reached = s->Table->Seek64(s->Stream, offset, 0);
      break;
    case SEEK_CUR:
      reached = s->Table->Seek64(s->Stream, offset, 1);
      break;
    case SEEK_END:  // the table counts back from the end
      // FFmpeg's offset from the end is negative for positions inside the file: -128 is passed on
      // as 128, meaning 128 bytes before the end.
      reached = s->Table->Seek64(s->Stream, -offset, 2);
      break;
    default:
      return AVERROR(EINVAL);
  }
  return reached < 0 ? AVERROR(EIO) : reached;
}

// --- packets ------------------------------------------------------------------------------------

void ClearQueue(std::deque<AVPacket*>& queue) {
  for (AVPacket*& p : queue) av_packet_free(&p);
  queue.clear();
}

// Moves the packet's data into a new queue entry and leaves the given packet blank. The 513th
// entry pushes out the oldest, so a stream left unread for long loses its earliest packets instead
// of taking ever more memory. If no entry can be allocated, the packet stays with the caller, who
// releases it.
void Enqueue(std::deque<AVPacket*>& queue, AVPacket* packet) {
  AVPacket* copy = av_packet_alloc();
  if (copy == nullptr) return;
  av_packet_move_ref(copy, packet);
  queue.push_back(copy);
  if (queue.size() > kMaxQueuedPackets) {
    av_packet_free(&queue.front());
    queue.pop_front();
  }
}

std::deque<AVPacket*>* QueueOf(TMediaState& s, int stream) {
  // The test for stream >= 0 is needed because an unused index is -1: without it stream -1 would
  // match and be given a queue.
  if (stream == s.VideoIndex && stream >= 0) return &s.VideoQueue;
  if (stream == s.AudioIndex && stream >= 0) return &s.AudioQueue;
  return nullptr;
}

// Reads packets until one of the stream comes; packets of the other stream in use are queued.
// False at the end of the input.
bool ReadPacketOf(TMediaState& s, int stream, AVPacket* out) {
  std::deque<AVPacket*>* queue = QueueOf(s, stream);
  if (queue == nullptr) return false;
  // Queued packets go out first, which keeps the stream in order. Their stamps were recorded when
  // they were read from the file, so CurrentPts and LastDts can be ahead of the packet handed out
  // here.
  if (!queue->empty()) {
    av_packet_move_ref(out, queue->front());
    av_packet_free(&queue->front());
    queue->pop_front();
    return true;
  }
  int retries = 0;
  while (!s.InputEnded) {
    const int r = av_read_frame(s.Format, s.Incoming);
    // The thousandth EAGAIN within one call is no longer retried; it falls through and is handled
    // as a read error, which ends the input.
    if (r == AVERROR(EAGAIN) && ++retries < kMaxReadRetries) continue;
    if (r < 0) {
      if (r != AVERROR_EOF) ++s.Errors;
      s.InputEnded = true;
      break;
    }
    const int index = s.Incoming->stream_index;
    if ((s.Incoming->flags & AV_PKT_FLAG_CORRUPT) != 0) ++s.Errors;
    // FFmpeg may discover further streams while reading, but these vectors were sized when the
    // file was opened. The index is checked so that packets of later streams are passed over here.
    if (index >= 0 && static_cast<size_t>(index) < s.CurrentPts.size())
      s.CurrentPts[static_cast<size_t>(index)] = s.Incoming->pts != AV_NOPTS_VALUE ? s.Incoming->pts : s.Incoming->dts;
    s.LastDts = s.Incoming->dts;
    s.LastPts = s.Incoming->pts;
    if (index >= 0 && static_cast<size_t>(index) < s.StreamStamps.size())
      s.StreamStamps[static_cast<size_t>(index)] = {s.Incoming->dts, s.Incoming->pts};
    if (index == stream) {
      av_packet_move_ref(out, s.Incoming);
      return true;
    }
    // Keep what the other user of this file will read; drop the rest.
    if (index == s.AudioIndex && s.Audio != nullptr) {
      Enqueue(s.AudioQueue, s.Incoming);
    } else if (index == s.VideoIndex && s.VideoUsed) {
      Enqueue(s.VideoQueue, s.Incoming);
    }
    // After Enqueue the packet is normally blank and this does nothing; for a dropped packet, or
    // one that could not be queued, it releases the data.
    av_packet_unref(s.Incoming);
  }
  return false;
}

// The time stamp of the stream's next packet, read ahead and kept in its queue.
int64_t PeekPts(TMediaState& s, int stream) {
  std::deque<AVPacket*>* queue = QueueOf(s, stream);
  if (queue == nullptr) return kNoPts;
  if (queue->empty()) {
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return kNoPts;
    // The read happens only with an empty queue, so putting the packet back at the front keeps the
    // order. Reading also records the stream's stamp in CurrentPts, as a normal read would.
    if (ReadPacketOf(s, stream, packet)) queue->push_front(packet);
    else av_packet_free(&packet);
  }
  if (queue->empty()) return kNoPts;
  const AVPacket* p = queue->front();
  return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
}

int64_t StampOf(const AVFrame* frame) {
  // FFmpeg's estimate is preferred because it covers frames whose own presentation stamp is
  // missing or unreliable. The result is in the stream's time base.
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) return frame->best_effort_timestamp;
  return frame->pts;
}

// --- decoding -----------------------------------------------------------------------------------

// The next frame of the decoder into frame; false at the end. Damaged packets are skipped.
bool DecodeNext(TMediaState& s, AVCodecContext* codec, int stream, bool& flushSent, AVFrame* frame) {
  for (;;) {
    // Output is asked for before more input is given: one packet may yield several frames or none,
    // and after the flush the frames the decoder still holds come out here until it reports
    // AVERROR_EOF.
    const int r = avcodec_receive_frame(codec, frame);
    if (r == 0) {
      if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) ++s.Errors;
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) ++s.Errors;  // the decoder goes on with the next packet
    // Each turn takes a packet or sends the flush once: the loop ends with the input.
    if (flushSent) return false;
    if (ReadPacketOf(s, stream, s.Packet)) {
      // A packet the decoder refuses is dropped.
      if (avcodec_send_packet(codec, s.Packet) < 0) ++s.Errors;
      av_packet_unref(s.Packet);
    } else {
      // A null packet puts the decoder into draining mode. The flag lives in the media's state, so
      // later calls go on collecting the remaining frames without sending it a second time.
      avcodec_send_packet(codec, nullptr);
      flushSent = true;
    }
  }
}

// Must follow a successful av_seek_frame, since queued packets and the end flag belong to the old
// position. CurrentPts is cleared so that GetCurrentPts reads ahead at the new one, while LastDts,
// LastPts and StreamStamps keep their values until the next read.
void ResetAfterSeek(TMediaState& s) {
  ClearQueue(s.VideoQueue);
  ClearQueue(s.AudioQueue);
  s.InputEnded = false;
  std::fill(s.CurrentPts.begin(), s.CurrentPts.end(), kNoPts);
  // A decoder that was drained takes packets again only after a flush.
  if (s.VideoFlushSent && s.Video != nullptr) avcodec_flush_buffers(s.Video);
  s.VideoFlushSent = false;
  if (s.AudioFlushSent && s.Audio != nullptr) avcodec_flush_buffers(s.Audio);
  s.AudioFlushSent = false;
}

// Prepares the conversion of decoded audio to interleaved 16-bit samples. Rate and channel count
// are the same on both sides, so only the sample format changes. The converter is kept while
// frames look alike and rebuilt when rate, format or layout differs.
bool ConfigureResampler(TMediaState& s, const AVFrame* frame) {
  if (s.Resampler != nullptr && frame->sample_rate == s.ResamplerRate && frame->format == s.ResamplerFormat &&
      av_channel_layout_compare(&frame->ch_layout, &s.ResamplerLayout) == 0)
    return true;
  swr_free(&s.Resampler);
  av_channel_layout_uninit(&s.ResamplerLayout);
  AVChannelLayout layout{};
  // A layout without a channel order, or an invalid one, is replaced by FFmpeg's default for its
  // channel count: two unordered channels are treated as stereo.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0) {
    av_channel_layout_default(&layout, std::max(1, frame->ch_layout.nb_channels));
  } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
    return false;
  }
  const int r = swr_alloc_set_opts2(&s.Resampler, &layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  if (r < 0 || swr_init(s.Resampler) < 0) {
    swr_free(&s.Resampler);
    av_channel_layout_uninit(&layout);
    return false;
  }
  // The frame's own layout is remembered, not the substitute chosen above. Otherwise a stream with
  // an unordered layout would differ at each frame and the converter would be rebuilt every time.
  if (av_channel_layout_copy(&s.ResamplerLayout, &frame->ch_layout) < 0) s.ResamplerLayout = AVChannelLayout{};
  av_channel_layout_uninit(&layout);
  s.ResamplerRate = frame->sample_rate;
  s.ResamplerFormat = static_cast<AVSampleFormat>(frame->format);
  return true;
}

// --- the operations -----------------------------------------------------------------------------

void FreeState(TMediaState* s) {
  if (s == nullptr) return;
  ClearQueue(s->VideoQueue);
  ClearQueue(s->AudioQueue);
  avcodec_free_context(&s->Video);
  avcodec_free_context(&s->Audio);
  swr_free(&s->Resampler);
  av_channel_layout_uninit(&s->ResamplerLayout);
  sws_freeContext(s->Scaler);
  av_packet_free(&s->Packet);
  av_packet_free(&s->Incoming);
  av_frame_free(&s->Decoded);
  av_frame_free(&s->AudioFrame);
  av_frame_free(&s->Upright);
  // The demuxer is closed before its I/O context because closing may still use it. With
  // AVFMT_FLAG_CUSTOM_IO FFmpeg leaves that context to its creator, so it is freed separately
  // below.
  if (s->Format != nullptr) avformat_close_input(&s->Format);
  if (s->IO != nullptr) {
    // FFmpeg may have replaced the buffer given at creation, so the current one is freed through
    // the context rather than through a remembered pointer.
    av_freep(&s->IO->buffer);
    avio_context_free(&s->IO);
  }
  delete s;
}

// Returns an opened decoder that the caller must free, or null. On a failed open
// avcodec_free_context also sets the pointer to null, so the common return serves both outcomes.
AVCodecContext* OpenDecoder(const AVStream* stream, int threads) {
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return nullptr;
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  if (codec == nullptr) return nullptr;
  codec->thread_count = threads;
  // Decoders need the unit of the packets' time stamps to work with them, for instance when they
  // adjust stamps for skipped samples.
  codec->pkt_timebase = stream->time_base;
  // Strict mode has the decoder report damage as an error where it might otherwise carry on;
  // DecodeNext then counts it.
  if (gStrict.load()) codec->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  if (avcodec_parameters_to_context(codec, stream->codecpar) < 0 || avcodec_open2(codec, decoder, nullptr) < 0)
    avcodec_free_context(&codec);
  return codec;
}

// The number counts audio streams alone: in a file with the streams video, audio, audio, number 1
// gives stream index 2. A negative number or one past the last audio stream gives -1.
int AudioStreamIndex(const TMediaState& s, int32_t number) {
  if (number < 0) return -1;
  int32_t seen = 0;
  for (unsigned i = 0; i < s.Format->nb_streams; ++i) {
    if (s.Format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (seen++ == number) return static_cast<int>(i);
  }
  return -1;
}

int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The turn a player applies to show the stream upright, as ffmpeg's own rotates it: the display
// matrix's angle, counter-clockwise, rounded to a right angle (flips are not applied).
int RotationOf(const AVStream* st) {
  const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (!std::isfinite(angle)) return 0;
  // FFmpeg's angle is counter-clockwise, hence the minus sign. An angle of 90 gives -1, which the
  // two modulo steps turn into 3, so 270 clockwise; an angle of -90 gives 1, so 90.
  const long quarter = std::lround(-angle / 90.0);
  return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

void FillVideo(TMediaFile& m, TMediaState& s) {
  // The first video stream that is not a cover picture and whose decoder opens.
  for (unsigned i = 0; i < s.Format->nb_streams; ++i) {
    AVStream* st = s.Format->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
      continue;
    AVCodecContext* codec = OpenDecoder(st, gDecoderThreads.load());
    if (codec == nullptr) continue;
    // A decoder can open without its size or pixel format being known. Such a stream could not be
    // announced to the caller or have buffers made for it, so the next one is tried.
    if (codec->width <= 0 || codec->height <= 0 || codec->pix_fmt == AV_PIX_FMT_NONE) {
      avcodec_free_context(&codec);
      continue;
    }
    s.Video = codec;
    s.VideoIndex = static_cast<int>(i);
    break;
  }
  if (s.Video == nullptr) return;
  AVStream* st = s.Format->streams[s.VideoIndex];
  s.Rotation = RotationOf(st);
  // A quarter turn swaps the sides: a picture coded as 1920x1080 with a rotation of 90 is
  // announced as 1080x1920.
  const bool turned = s.Rotation == 90 || s.Rotation == 270;
  s.Width = turned ? s.Video->height : s.Video->width;
  s.Height = turned ? s.Video->width : s.Video->height;
  s.NativeFormat = s.Video->pix_fmt;
  s.ReportedFormat = ReportedFormatOf(s.NativeFormat);
  m.VideoStream = s.VideoIndex;
  m.Width = s.Width;
  m.Height = s.Height;
  m.PixelFormat = CodeOfFormat(s.ReportedFormat);
  m.ColorMatrix = s.Video->colorspace;
  // The "J" formats are full range whatever the stream says.
  const bool jpegFormat = s.NativeFormat == AV_PIX_FMT_YUVJ420P || s.NativeFormat == AV_PIX_FMT_YUVJ422P ||
                          s.NativeFormat == AV_PIX_FMT_YUVJ444P || s.NativeFormat == AV_PIX_FMT_YUVJ440P ||
                          s.NativeFormat == AV_PIX_FMT_YUVJ411P;
  m.FullRange = jpegFormat || s.Video->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  m.VideoCodec = CodecIdentifierOf(st->codecpar->codec_id);
  AVRational rate = st->avg_frame_rate;
  // The average rate can be unknown; then the base rate that FFmpeg estimated for the stream is
  // given instead.
  if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
  m.FrameRateNum = rate.num;
  m.FrameRateDen = rate.den;
  m.TicksPerFrame = std::max(1, s.Video->ticks_per_frame);
  AVRational real = st->r_frame_rate;
  // The base rate is multiplied by the ticks per frame: 25/1 with two ticks is reported as 50/1.
  if (real.num > 0 && real.den > 0) real = av_mul_q(real, AVRational{m.TicksPerFrame, 1});
  m.RealFrameRateNum = real.num;
  m.RealFrameRateDen = real.den;
  m.TimeBaseNum = st->time_base.num;
  m.TimeBaseDen = st->time_base.den;
  const AVRational sar = av_guess_sample_aspect_ratio(s.Format, st, nullptr);
  m.SampleAspectNum = sar.num;
  m.SampleAspectDen = sar.den;
  // Durations are reported in microseconds: 900000 ticks of 1/90000 second become 10000000. A
  // duration the stream does not know is left for OpenMedia to take from the container.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    m.Duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
  if (st->start_time != AV_NOPTS_VALUE) m.StartTime = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
}

// Installed as io_open: a demuxer's attempt to open a further resource fails with EPERM, while the
// main input, already supplied through pb, is not affected.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Opens a file by name or, when both stream and table are given, reads it through the callbacks. A
// failure at some step releases what was built so far and gives null. On success the caller owns
// the result and releases it with CloseMediaFile.
TMediaFile* OpenMedia(const char* name, void* stream, const TStreamCallbackTable* table) {
  InitLibrary();
  auto* s = new TMediaState();
  auto media = std::make_unique<TMediaFile>();
  media->State = s;
  auto fail = [&]() -> TMediaFile* {
    FreeState(s);
    return nullptr;
  };
  s->Format = avformat_alloc_context();
  s->Packet = av_packet_alloc();
  s->Incoming = av_packet_alloc();
  s->Decoded = av_frame_alloc();
  s->AudioFrame = av_frame_alloc();
  if (s->Format == nullptr || s->Packet == nullptr || s->Incoming == nullptr || s->Decoded == nullptr || s->AudioFrame == nullptr)
    return fail();
  if (table != nullptr && stream != nullptr) {
    s->Stream = stream;
    s->Table = table;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (buffer == nullptr) return fail();
    // The state itself is the opaque pointer that ReadCallback and SeekCallback receive, so Stream
    // and Table must be set before FFmpeg reads for the first time.
    s->IO = avio_alloc_context(buffer, kIOBufferSize, 0, s, ReadCallback, nullptr, SeekCallback);
    if (s->IO == nullptr) {
      // Until the I/O context exists nothing else owns the buffer, so FreeState could not find it.
      av_free(buffer);
      return fail();
    }
    s->Format->pb = s->IO;
    s->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  // Names are files: no other protocol, and a file read through the caller's stream opens nothing
  // else (playlists and concatenations would otherwise reach further files or the network).
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  std::string url = name != nullptr ? name : "";
  if (s->IO != nullptr) {
    s->Format->io_open = RefuseNestedOpen;
  } else {
    // The prefix keeps a file name that contains a colon from being read as a protocol followed by
    // an address.
    url = "file:" + url;
  }
  // avformat_open_input frees the context when it fails.
  const int opened = avformat_open_input(&s->Format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return fail();
  if (avformat_find_stream_info(s->Format, nullptr) < 0) return fail();
  // Sized after the stream information is found, when the number of streams is known.
  s->CurrentPts.assign(s->Format->nb_streams, kNoPts);
  s->StreamStamps.assign(s->Format->nb_streams, {kNoPts, kNoPts});
  s->FormatName = s->Format->iformat != nullptr && s->Format->iformat->name != nullptr ? s->Format->iformat->name : "";

  TMediaFile& m = *media;
  FillVideo(m, *s);
  // The container's values fill in only what FillVideo left unset, as for a file with sound alone.
  // They are already in microseconds and need no conversion.
  if (m.Duration == 0 && s->Format->duration != AV_NOPTS_VALUE && s->Format->duration > 0)
    m.Duration = s->Format->duration;
  if (m.StartTime == kNoPts && s->Format->start_time != AV_NOPTS_VALUE) m.StartTime = s->Format->start_time;
  for (unsigned i = 0; i < s->Format->nb_streams; ++i)
    if (s->Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++m.HasAudio;
  // Announces the first audio stream without opening a decoder for it; the state's AudioIndex
  // stays -1 until OpenAudioStream.
  m.AudioStream = AudioStreamIndex(*s, 0);
  if (m.AudioStream >= 0) {
    const AVStream* st = s->Format->streams[m.AudioStream];
    m.AudioTimeBaseNum = st->time_base.num;
    m.AudioTimeBaseDen = st->time_base.den;
  }
  if (const AVDictionaryEntry* e = av_dict_get(s->Format->metadata, "comment", nullptr, 0)) {
    s->Metadata = e->value;
    m.Metadata = s->Metadata.c_str();
  }
  return media.release();
}

TMediaFile* OpenMediaFile(const char* name, void* stream, const TStreamCallbackTable* table) {
  return OpenMedia(name, stream, table);
}

TMediaFile* OpenMediaFile2(const char* name) { return OpenMedia(name, nullptr, nullptr); }

void CloseMediaFile(TMediaFile* media) {
  if (media == nullptr) return;
  FreeState(media->State);
  delete media;
}

// Without data the buffer stays empty until GetNextVideoFrame or ConvertFrame gives it a picture.
// With data it gets memory at the media's shown size at once, and a format code that cannot be
// resolved makes the call fail.
TFrameBuffer* MakeBuffer(TMediaFile* media, int32_t format, bool withData) {
  if (media == nullptr || media->State == nullptr) return nullptr;
  auto buffer = std::make_unique<TFrameBuffer>();
  auto state = std::make_unique<TBufferState>();
  state->Frame = av_frame_alloc();
  if (state->Frame == nullptr) return nullptr;
  state->Format = format;
  state->Media = media->State;
  if (withData && !EnsureOwnData(*state, media->State->Width, media->State->Height)) {
    av_frame_free(&state->Frame);
    return nullptr;
  }
  buffer->State = state.release();
  // The caller's Picture pointer leads into the state, which is on the heap so that its address
  // holds until FreeBuffer.
  buffer->Picture = &buffer->State->Picture;
  return buffer.release();
}

TFrameBuffer* AllocBuffer(TMediaFile* media, int32_t format) { return MakeBuffer(media, format, false); }

TFrameBuffer* AllocBufferWithData(TMediaFile* media, int32_t format) { return MakeBuffer(media, format, true); }

void FreeBuffer(TFrameBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->State != nullptr) {
    av_frame_free(&buffer->State->Frame);
    delete buffer->State;
  }
  delete buffer;
}

int32_t ConvertFrame(TMediaFile* media, TFrameBuffer* source, TFrameBuffer* target, int32_t sourceFormat,
                     int32_t targetFormat) {
  if (media == nullptr || media->State == nullptr || source == nullptr || target == nullptr) return -1;
  TBufferState& from = *source->State;
  TBufferState& to = *target->State;
  if (from.Frame == nullptr || from.Frame->data[0] == nullptr) return -1;
  // The named source format has to agree with what the frame really holds; a mismatch is refused.
  if (FormatOfCode(sourceFormat) != from.Frame->format) return -1;
  to.Format = targetFormat;
  // The target takes the size of the source frame, not of the media, so this call changes the
  // format without resizing.
  if (!EnsureOwnData(to, from.Frame->width, from.Frame->height)) return -1;
  if (!ScaleFrame(*media->State, from.Frame, to.Frame)) return -1;
  // Carries over time stamps and interlacing marks, which GetFrameInfo reads later; the pixels are
  // not touched.
  av_frame_copy_props(to.Frame, from.Frame);
  return 0;
}

namespace {

// Turns the planes of source into target (both of one format; target at the turned size) by 90, 180
// or 270 degrees clockwise. Planes whose subsampling differs across and down cannot be turned by a
// right angle: false for them, and for bit-packed and palette formats.
bool TurnPlanes(const AVFrame* source, AVFrame* target, int rotation) {
  const auto format = static_cast<AVPixelFormat>(source->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) != 0)
    return false;
  // A 4:2:2 picture has half the chroma columns but all the rows. After a quarter turn it would
  // need half the rows and all the columns, which the same format cannot store; 4:2:0 and 4:4:4
  // are the same both ways.
  if (rotation != 180 && d->log2_chroma_w != d->log2_chroma_h) return false;
  const int planes = av_pix_fmt_count_planes(format);
  for (int p = 0; p < planes; ++p) {
    // Planes 1 and 2 carry subsampled chroma. An alpha plane and the planes of planar RGB have the
    // full size. The shift rounds up, so a width of 641 halves to 321, not 320.
    const bool chroma = (p == 1 || p == 2) && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0;
    const int w = chroma ? AV_CEIL_RSHIFT(source->width, d->log2_chroma_w) : source->width;
    const int h = chroma ? AV_CEIL_RSHIFT(source->height, d->log2_chroma_h) : source->height;
    const int line = av_image_get_linesize(format, source->width, p);
    if (w <= 0 || h <= 0 || line <= 0 || line % w != 0) return false;
    // Samples are moved whole. At a width of 640 a BGRA line has 2560 bytes, giving 4. The second
    // plane of NV12 has 640 bytes for 320 positions, giving 2, so both chroma values of a position
    // travel together.
    const size_t unit = static_cast<size_t>(line / w);  // bytes of one sample of the plane
    const uint8_t* from = source->data[p];
    uint8_t* to = target->data[p];
    const int fromLine = source->linesize[p], toLine = target->linesize[p];
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = from + static_cast<ptrdiff_t>(y) * fromLine;
      for (int x = 0; x < w; ++x) {
        int tx = 0, ty = 0;
        // In a plane 4 wide and 2 high, the sample at x 0, y 0 goes to column 1, row 0 of a target
        // 2 wide and 4 high: the top left corner becomes the top right one, as in a clockwise
        // turn.
        if (rotation == 90) {
          tx = h - 1 - y;
          ty = x;
        } else if (rotation == 270) {
          tx = y;
          ty = w - 1 - x;
        } else {
          tx = w - 1 - x;
          ty = h - 1 - y;
        }
        std::memcpy(to + static_cast<ptrdiff_t>(ty) * toLine + static_cast<size_t>(tx) * unit, row + x * unit, unit);
      }
    }
  }
  return true;
}

// The decoded frame, in the buffer's format, turned upright into the buffer.
bool TurnFrame(TMediaState& s, TBufferState& b, AVPixelFormat wanted) {
  const bool turned = s.Rotation == 90 || s.Rotation == 270;
  // Width and Height describe the upright picture, so for a quarter turn they are swapped back to
  // get the size before turning.
  const int codedWidth = turned ? s.Height : s.Width, codedHeight = turned ? s.Width : s.Height;
  const AVFrame* source = s.Decoded;
  bool done = true;
  // Scaling and format conversion come before the turn, because TurnPlanes needs source and target
  // in one format. A decoded frame that already fits is turned directly, without the intermediate
  // copy.
  if (s.Decoded->width != codedWidth || s.Decoded->height != codedHeight || s.Decoded->format != wanted) {
    if (s.Upright == nullptr) s.Upright = av_frame_alloc();
    AVFrame* up = s.Upright;
    if (up == nullptr) return false;
    // The intermediate frame is kept from one call to the next and allocated again only when the
    // size or format changes.
    if (up->width != codedWidth || up->height != codedHeight || up->format != wanted || up->data[0] == nullptr) {
      av_frame_unref(up);
      up->format = wanted;
      up->width = codedWidth;
      up->height = codedHeight;
      done = av_frame_get_buffer(up, 0) >= 0;
    }
    done = done && ScaleFrame(s, s.Decoded, up);
    source = up;
  }
  done = done && EnsureOwnData(b, s.Width, s.Height) && TurnPlanes(source, b.Frame, s.Rotation);
  if (done) av_frame_copy_props(b.Frame, s.Decoded);
  av_frame_unref(s.Decoded);
  // Cleared so that the caller does not take an earlier or partly written picture for the new one.
  if (!done) b.Picture = TVideoPicture{};
  return done;
}

}  // namespace

// Decodes the next picture into the buffer and returns its time stamp in the stream's units. The
// end of the input and a failed conversion both give kNoPts. The picture reaches the buffer by one
// of three ways: turned by TurnFrame, handed over as it is, or scaled.
int64_t GetNextVideoFrame(TMediaFile* media, TFrameBuffer* buffer, int32_t) {
  if (media == nullptr || buffer == nullptr) return kNoPts;
  TMediaState& s = *media->State;
  if (s.Video == nullptr) return kNoPts;
  s.VideoUsed = true;
  if (!DecodeNext(s, s.Video, s.VideoIndex, s.VideoFlushSent, s.Decoded)) return kNoPts;
  const int64_t stamp = StampOf(s.Decoded);
  TBufferState& b = *buffer->State;
  const AVPixelFormat wanted = FormatOfCode(b.Format);
  if (s.Rotation != 0) return TurnFrame(s, b, wanted) ? stamp : kNoPts;
  if (s.Decoded->width == s.Width && s.Decoded->height == s.Height && s.Decoded->format == wanted) {
    av_frame_unref(b.Frame);
    // The reference changes hands without a copy of the pixels. OwnData becomes false below so
    // that EnsureOwnData allocates memory before something is written into this buffer.
    av_frame_move_ref(b.Frame, s.Decoded);
    b.OwnData = false;
    SetPicture(b);
    return stamp;
  }
  // Another format, or a size other than the announced one: scaled to what the buffer holds.
  const bool done = EnsureOwnData(b, s.Width, s.Height) && ScaleFrame(s, s.Decoded, b.Frame);
  if (done) av_frame_copy_props(b.Frame, s.Decoded);
  av_frame_unref(s.Decoded);
  if (!done) {
    b.Picture = TVideoPicture{};
    return kNoPts;
  }
  return stamp;
}

namespace {

// Decoders of overlapping transforms (Vorbis, Opus, AAC, WMA) need the packets before a time to
// decode it as a decode from the start would: an exact seek starts this much earlier.
constexpr int64_t kAudioPreRollUs = 200000;

int32_t SeekAudioExactly(TMediaState& s, int32_t stream, int64_t timeStamp) {
  // The pre-roll in the stream's units: with a time base of 1/48000 it is 9600, so a seek to 96000
  // looks for a position at or before 86400.
  const int64_t preRoll = av_rescale_q(kAudioPreRollUs, AV_TIME_BASE_Q, s.Format->streams[stream]->time_base);
  // Before the first packet (priming samples lie before the start time) nothing is at or before
  // the time: the seek forward from there lands on the first packet.
  const int64_t from = timeStamp - preRoll;
  int r = av_seek_frame(s.Format, stream, from, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = av_seek_frame(s.Format, stream, from, 0);
  if (r < 0) r = av_seek_frame(s.Format, stream, timeStamp, 0);
  if (r < 0) return r;
  ResetAfterSeek(s);
  ClearQueue(s.AudioQueue);
  // ResetAfterSeek flushes only a drained decoder. Here it is needed in either case, or the
  // decoder would overlap samples from the old position with the new ones.
  if (s.Audio != nullptr) avcodec_flush_buffers(s.Audio);
  s.AudioFlushSent = false;
  // Initialising the converter again drops the samples it still holds from before the seek.
  if (s.Resampler != nullptr) swr_init(s.Resampler);
  // The seek itself lands early; GetNextAudioFrame drops decoded samples up to this stamp through
  // TrimmedSamples.
  s.AudioTrimTo = timeStamp;
  return r;
}

}  // namespace

// Seeks in one of three ways. A backward seek in the open audio stream goes to the exact sample.
// One in the video stream ends at a key frame with that packet ready in the queue. The rest is a
// plain FFmpeg seek. With kSeekAny set the plain seek is used. A negative result means failure.
int32_t SeekFile(TMediaFile* media, int32_t stream, int64_t timeStamp, int32_t flags) {
  if (media == nullptr) return -1;
  TMediaState& s = *media->State;
  if (stream >= static_cast<int32_t>(s.Format->nb_streams)) return -1;
  if ((flags & kSeekBackward) != 0 && (flags & kSeekAny) == 0 && stream == s.AudioIndex && stream >= 0 &&
      s.Audio != nullptr)
    return SeekAudioExactly(s, stream, timeStamp);
  // This seek replaces an earlier exact audio seek, whose trim would otherwise cut samples at the
  // new position.
  s.AudioTrimTo = kNoPts;
  int avFlags = 0;
  if ((flags & kSeekBackward) != 0) avFlags |= AVSEEK_FLAG_BACKWARD;
  if ((flags & kSeekAny) != 0) avFlags |= AVSEEK_FLAG_ANY;
  const bool exact = (flags & kSeekBackward) != 0 && (flags & kSeekAny) == 0 && stream == s.VideoIndex && stream >= 0;
  if (!exact) {
    const int r = av_seek_frame(s.Format, stream, timeStamp, avFlags);
    if (r >= 0) ResetAfterSeek(s);
    return r;
  }
  // Some demuxers (MPEG-TS) land on any packet before the time: the video must start at a key
  // frame at or before it, so the time is moved back until one is found there.
  const AVRational base = s.Format->streams[stream]->time_base;
  // Stream ticks in about one second, at least 1: a time base of 1/90000 gives 90000 and
  // 1001/30000 gives 29.
  const int64_t second = base.num > 0 ? std::max<int64_t>(1, base.den / base.num) : 1;
  const int64_t first = s.Format->streams[stream]->start_time;
  int64_t want = timeStamp;
  int r = -1;
  for (int attempt = 0; attempt < 12; ++attempt) {
    r = av_seek_frame(s.Format, stream, want, avFlags);
    if (r < 0) return r;
    ResetAfterSeek(s);
    AVPacket* key = av_packet_alloc();
    if (key == nullptr) return r;
    bool found = false;
    // Reads forward to the first key frame after the landing point. Packets of the open audio
    // stream met on the way are queued, so the sound is not lost.
    while (ReadPacketOf(s, stream, key)) {
      if ((key->flags & AV_PKT_FLAG_KEY) != 0) {
        found = true;
        break;
      }
      av_packet_unref(key);
    }
    const int64_t at = found ? (key->pts != AV_NOPTS_VALUE ? key->pts : key->dts) : AV_NOPTS_VALUE;
    // Demuxers seek by decoding stamps, which may lie before the first presentation stamp.
    const bool atStart = first != AV_NOPTS_VALUE && want < first - second;
    // A key frame is taken when it lies at or before the time sought or has no stamp to compare. A
    // later one is taken when the search has passed the start of the stream or used up its
    // attempts, since nothing better can be found.
    if (found && (at == AV_NOPTS_VALUE || at <= timeStamp || atStart || attempt == 11)) {
      // The key frame goes back to the front of the queue, which now owns the packet, so that
      // decoding starts with it.
      s.VideoQueue.push_front(key);
      s.CurrentPts[static_cast<size_t>(stream)] = at;
      return r;
    }
    av_packet_free(&key);
    if (atStart || attempt == 11) {
      // No key frame to start from: the position stays where it was asked for.
      r = av_seek_frame(s.Format, stream, timeStamp, avFlags);
      if (r >= 0) ResetAfterSeek(s);
      return r;
    }
    // The step doubles with each attempt: 1, 2, then 4 seconds, so after three misses the search
    // is 7 seconds before the time sought.
    want -= second << attempt;
  }
  return r;
}

// Returns the full length of the name even when the copy was cut, so a caller can ask with a null
// buffer first. With a size of 4 it copies up to 3 characters and the closing zero.
int32_t GetFormatName(TMediaFile* media, char* buffer, int32_t size, int32_t) {
  if (media == nullptr) return 0;
  const std::string& name = media->State->FormatName;
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int32_t>(name.size());
}

// Drops queued audio packets and what the decoder and converter hold. The flush flag must be
// cleared with them, or DecodeNext would give the reset decoder no more packets. The file position
// does not change.
void Flush(TMediaFile* media) {
  if (media == nullptr) return;
  TMediaState& s = *media->State;
  ClearQueue(s.AudioQueue);
  if (s.Audio != nullptr) avcodec_flush_buffers(s.Audio);
  s.AudioFlushSent = false;
  if (s.Resampler != nullptr) swr_init(s.Resampler);  // drops what it holds
}

void FlushVideo(TMediaFile* media) {
  if (media == nullptr) return;
  TMediaState& s = *media->State;
  ClearQueue(s.VideoQueue);
  if (s.Video != nullptr) avcodec_flush_buffers(s.Video);
  s.VideoFlushSent = false;
}

// Reads the marks of the frame now in the buffer. They survive scaling and conversion because
// those paths copy the frame's properties.
void GetFrameInfo(TFrameBuffer* buffer) {
  if (buffer == nullptr) return;
  const AVFrame* f = buffer->State->Frame;
  buffer->Interlaced = f != nullptr && f->interlaced_frame ? 1 : 0;
  buffer->TopFieldFirst = f != nullptr && f->top_field_first ? 1 : 0;
}

int32_t GetAudioInfo(TMediaFile* media, int32_t number, TAudioInfo* info) {
  if (media == nullptr || info == nullptr) return -1;
  const int index = AudioStreamIndex(*media->State, number);
  if (index < 0) return -1;
  const AVCodecParameters* p = media->State->Format->streams[index]->codecpar;
  const AVStream* st = media->State->Format->streams[index];
  info->SampleRate = p->sample_rate;
  info->Channels = static_cast<int16_t>(std::clamp(p->ch_layout.nb_channels, 0, 32767));
  info->Codec = CodecIdentifierOf(static_cast<int32_t>(p->codec_id));
  std::memset(info->Language, 0, sizeof info->Language);
  if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0); e != nullptr && e->value != nullptr)
    std::strncpy(info->Language, e->value, sizeof info->Language);
  info->BitRate = static_cast<int32_t>(std::clamp<int64_t>(p->bit_rate, 0, INT32_MAX));
  info->BitsPerSample = 16;  // GetNextAudioFrame delivers 16-bit samples
  return 0;
}

// One audio stream can be open at a time. While one is, the call returns 1 without looking at the
// number, so changing streams takes a CloseAudioStream first.
int32_t OpenAudioStream(TMediaFile* media, int32_t number) {
  if (media == nullptr) return 0;
  TMediaState& s = *media->State;
  if (s.Audio != nullptr) return 1;
  const int index = AudioStreamIndex(s, number);
  if (index < 0) return 0;
  AVStream* st = s.Format->streams[index];
  s.Audio = OpenDecoder(st, 1);
  if (s.Audio == nullptr) return 0;
  s.AudioIndex = index;
  s.AudioFlushSent = false;
  media->AudioStream = index;
  media->AudioTimeBaseNum = st->time_base.num;
  media->AudioTimeBaseDen = st->time_base.den;
  return 1;
}

// Forgets the converter's rate, format and layout along with the decoder, so the next stream
// opened sets up a converter of its own. With the index back at -1, QueueOf no longer finds an
// audio queue.
void CloseAudioStream(TMediaFile* media) {
  if (media == nullptr) return;
  TMediaState& s = *media->State;
  ClearQueue(s.AudioQueue);
  avcodec_free_context(&s.Audio);
  swr_free(&s.Resampler);
  av_channel_layout_uninit(&s.ResamplerLayout);
  s.ResamplerRate = 0;
  s.ResamplerFormat = AV_SAMPLE_FMT_NONE;
  s.AudioIndex = -1;
}

namespace {

// Samples at the start of a decoded frame that lie before an exact seek's time stamp; the trim ends
// with the first frame that reaches it (or has no stamp to tell).
int TrimmedSamples(TMediaState& s, const AVFrame* frame) {
  if (s.AudioTrimTo == kNoPts) return 0;
  const int64_t stamp = StampOf(frame);
  if (stamp == AV_NOPTS_VALUE || frame->sample_rate <= 0) {
    s.AudioTrimTo = kNoPts;
    return 0;
  }
  const AVRational base = s.Format->streams[s.AudioIndex]->time_base;
  // The distance to the time sought, counted in samples. With a time base and rate of 48000, a
  // target of 48000 and a frame at 47500 give 500: of 1024 samples the first 500 are left out and
  // the trim ends.
  const int64_t skip = av_rescale_q(s.AudioTrimTo - stamp, base, AVRational{1, frame->sample_rate});
  // A frame that ends before the target keeps the trim active for the next one. A negative
  // distance also ends it, and the clamp below turns it into 0.
  if (skip < frame->nb_samples) s.AudioTrimTo = kNoPts;
  return static_cast<int>(std::clamp<int64_t>(skip, 0, frame->nb_samples));
}

}  // namespace

// Delivers one block of interleaved 16-bit samples, at most kAudioBufferSize bytes, and sets bytes
// to its size. The caller's buffer must have that room. It returns -1 at the end of the input,
// without an open audio stream, or when 64 attempts gave no samples.
int32_t GetNextAudioFrame(TMediaFile* media, uint8_t* buffer, int32_t* bytes) {
  if (bytes != nullptr) *bytes = 0;
  if (media == nullptr || buffer == nullptr || bytes == nullptr) return -1;
  TMediaState& s = *media->State;
  if (s.Audio == nullptr) return -1;
  for (int attempts = 0; attempts < 64; ++attempts) {
    // What the resampler still holds from a frame larger than the buffer comes first.
    if (s.Resampler != nullptr && swr_get_out_samples(s.Resampler, 0) > 0) {
      const int channels = std::max(1, s.ResamplerLayout.nb_channels);
      uint8_t* out[1] = {buffer};
      // Room is counted in samples per channel at 2 bytes each, so stereo needs 4 bytes for a step
      // in time.
      const int room = kAudioBufferSize / (2 * channels);
      // A null input asks the converter only for samples it already holds.
      const int n = swr_convert(s.Resampler, out, room, nullptr, 0);
      if (n > 0) {
        *bytes = n * 2 * channels;
        return 0;
      }
    }
    if (!DecodeNext(s, s.Audio, s.AudioIndex, s.AudioFlushSent, s.AudioFrame)) return -1;
    const int skip = TrimmedSamples(s, s.AudioFrame);
    if (skip >= s.AudioFrame->nb_samples) {
      // Wholly before the time sought: not an attempt, the decode moves on towards it.
      av_frame_unref(s.AudioFrame);
      --attempts;
      continue;
    }
    if (!ConfigureResampler(s, s.AudioFrame)) {
      av_frame_unref(s.AudioFrame);
      continue;
    }
    const int channels = std::max(1, s.ResamplerLayout.nb_channels);
    uint8_t* out[1] = {buffer};
    const int room = kAudioBufferSize / (2 * channels);
    // The planes from the first sample kept on.
    const AVSampleFormat format = static_cast<AVSampleFormat>(s.AudioFrame->format);
    const int planes = av_sample_fmt_is_planar(format) ? s.AudioFrame->ch_layout.nb_channels : 1;
    // Planar audio has a plane per channel, so the skip counts samples of one channel; interleaved
    // audio has them side by side. Skipping 100 samples of 16-bit stereo moves 200 bytes in both
    // planes, or 400 bytes in the single interleaved one.
    const int offset = skip * av_get_bytes_per_sample(format) * (planes == 1 ? s.AudioFrame->ch_layout.nb_channels : 1);
    std::vector<const uint8_t*> in(static_cast<size_t>(std::max(1, planes)));
    for (int p = 0; p < planes; ++p) in[static_cast<size_t>(p)] = s.AudioFrame->extended_data[p] + offset;
    // Samples that do not fit the buffer stay in the converter and are handed out first by the
    // next call.
    const int n = swr_convert(s.Resampler, out, room, in.data(), s.AudioFrame->nb_samples - skip);
    av_frame_unref(s.AudioFrame);
    if (n > 0) {
      *bytes = n * 2 * channels;
      return 0;
    }
  }
  return -1;
}

// Decodes one audio frame and throws it away, so the next GetNextAudioFrame goes on with the frame
// after it. It returns -1 when there is no frame to decode.
int32_t AfterAudioSeek(TMediaFile* media, int32_t) {
  if (media == nullptr) return -1;
  TMediaState& s = *media->State;
  if (s.Audio == nullptr) return -1;
  if (!DecodeNext(s, s.Audio, s.AudioIndex, s.AudioFlushSent, s.AudioFrame)) return -1;
  av_frame_unref(s.AudioFrame);
  return 0;
}

// Gives the stamp of the packet last read from the file for this stream, not of the frame last
// decoded. Right after a seek there is none, so the next packet is read ahead and kept in its
// queue. Reading ahead works for the video stream and the open audio stream; others give kNoPts.
int64_t GetCurrentPts(TMediaFile* media, int32_t stream) {
  if (media == nullptr) return kNoPts;
  TMediaState& s = *media->State;
  if (stream < 0 || static_cast<size_t>(stream) >= s.CurrentPts.size()) return kNoPts;
  const int64_t known = s.CurrentPts[static_cast<size_t>(stream)];
  return known != kNoPts ? known : PeekPts(s, stream);
}

// Stamps of the last packet read from the file, whichever stream it belonged to. A packet taken
// from a queue does not change them.
int32_t GetDtsPts(TMediaFile* media, int64_t* dts, int64_t* pts) {
  if (media == nullptr || dts == nullptr || pts == nullptr) return -1;
  *dts = media->State->LastDts;
  *pts = media->State->LastPts;
  return 0;
}

int32_t GetDtsPts2(TMediaFile* media, int32_t stream, int64_t* dts, int64_t* pts) {
  if (media == nullptr || dts == nullptr || pts == nullptr) return -1;
  const auto& stamps = media->State->StreamStamps;
  if (stream < 0 || static_cast<size_t>(stream) >= stamps.size()) return -1;
  *dts = stamps[static_cast<size_t>(stream)].first;
  *pts = stamps[static_cast<size_t>(stream)].second;
  return 0;
}

// --- writing ------------------------------------------------------------------------------------

struct TWriterState {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Video = nullptr;
  AVCodecContext* Audio = nullptr;
  AVStream* VideoStream = nullptr;
  AVStream* AudioStream = nullptr;
  AVFrame* Frame = nullptr;       // a picture in the encoder's format
  AVFrame* AudioFrame = nullptr;
  AVPacket* Packet = nullptr;
  SwsContext* Scaler = nullptr;
  AVPixelFormat InputFormat = AV_PIX_FMT_YUV420P;
  // Pictures sent so far, which is also the next picture's time stamp, since the encoder's time
  // base is one frame. AudioSamples does the same for sound, counted per channel.
  int64_t VideoFrames = 0;
  int64_t AudioSamples = 0;
  // Set by the first error. From then on writes are refused, and closing releases the writer
  // without writing the trailer.
  bool Failed = false;
};

// Moves finished packets from an encoder into the file. EAGAIN means the encoder wants more input
// and AVERROR_EOF that it has been emptied; both are normal ends. Called after a frame or flush is
// sent.
bool Drain(TWriterState& w, AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    const int r = avcodec_receive_packet(codec, w.Packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // The encoder stamps packets in its own time base, but the container may have chosen another
    // for the stream when the header was written.
    av_packet_rescale_ts(w.Packet, codec->time_base, stream->time_base);
    w.Packet->stream_index = stream->index;
    if (av_interleaved_write_frame(w.Format, w.Packet) < 0) return false;
  }
}

// Converts the picture to the encoder's format and encodes it. The picture must have the writer's
// input format and at least the encoder's size, because no size comes with it.
bool WriterWriteVideo(TMediaWriter* writer, const TVideoPicture* picture) {
  auto& w = *static_cast<TWriterState*>(writer->State);
  if (w.Video == nullptr || picture == nullptr || picture->Planes[0] == nullptr || w.Failed) return false;
  // The encoder may still hold a reference to the memory of the previous picture; this gives the
  // frame memory of its own before it is overwritten.
  if (av_frame_make_writable(w.Frame) < 0) return w.Failed = true, false;
  const int width = w.Video->width, height = w.Video->height;
  w.Scaler = sws_getCachedContext(w.Scaler, width, height, w.InputFormat, width, height, w.Video->pix_fmt,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (w.Scaler == nullptr) return w.Failed = true, false;
  sws_scale(w.Scaler, picture->Planes, picture->LineSizes, 0, height, w.Frame->data, w.Frame->linesize);
  w.Frame->pts = w.VideoFrames++;
  if (avcodec_send_frame(w.Video, w.Frame) < 0 || !Drain(w, w.Video, w.VideoStream)) return w.Failed = true, false;
  return true;
}

// Takes interleaved 16-bit samples; count is per channel. They are sent in blocks of up to 4096,
// so 10000 go out as 4096, 4096 and 1808.
bool WriterWriteAudio(TMediaWriter* writer, const int16_t* samples, int32_t count) {
  auto& w = *static_cast<TWriterState*>(writer->State);
  if (w.Audio == nullptr || samples == nullptr || count < 0 || w.Failed) return false;
  const int channels = w.Audio->ch_layout.nb_channels;
  while (count > 0) {
    const int n = std::min(count, 4096);
    // The block gets a new frame buffer, since the encoder may keep a reference to the one before.
    av_frame_unref(w.AudioFrame);
    w.AudioFrame->format = w.Audio->sample_fmt;
    w.AudioFrame->sample_rate = w.Audio->sample_rate;
    w.AudioFrame->nb_samples = n;
    if (av_channel_layout_copy(&w.AudioFrame->ch_layout, &w.Audio->ch_layout) < 0 ||
        av_frame_get_buffer(w.AudioFrame, 0) < 0)
      return w.Failed = true, false;
    // Two bytes per sample and channel: a full stereo block copies 16384 bytes.
    std::memcpy(w.AudioFrame->data[0], samples, static_cast<size_t>(n) * channels * 2);
    w.AudioFrame->pts = w.AudioSamples;
    w.AudioSamples += n;
    if (avcodec_send_frame(w.Audio, w.AudioFrame) < 0 || !Drain(w, w.Audio, w.AudioStream))
      return w.Failed = true, false;
    samples += static_cast<size_t>(n) * channels;
    count -= n;
  }
  return true;
}

// Releases a complete or half-built writer without finishing the file. The output is closed before
// the format context that holds its pointer is freed.
void FreeWriter(TMediaWriter* writer) {
  auto* w = static_cast<TWriterState*>(writer->State);
  avcodec_free_context(&w->Video);
  avcodec_free_context(&w->Audio);
  av_frame_free(&w->Frame);
  av_frame_free(&w->AudioFrame);
  av_packet_free(&w->Packet);
  sws_freeContext(w->Scaler);
  if (w->Format != nullptr) {
    if (w->Format->pb != nullptr) avio_closep(&w->Format->pb);
    avformat_free_context(w->Format);
  }
  delete w;
  delete writer;
}

// The encoders are emptied first and the trailer written after, because the trailer completes the
// file's index. The writer is freed whatever the result, so the pointer must not be used
// afterwards; true means the file is complete.
bool WriterClose(TMediaWriter* writer) {
  if (writer == nullptr) return false;
  auto& w = *static_cast<TWriterState*>(writer->State);
  bool ok = !w.Failed;
  if (ok && w.Video != nullptr) ok = avcodec_send_frame(w.Video, nullptr) >= 0 && Drain(w, w.Video, w.VideoStream);
  if (ok && w.Audio != nullptr) ok = avcodec_send_frame(w.Audio, nullptr) >= 0 && Drain(w, w.Audio, w.AudioStream);
  if (ok) ok = av_write_trailer(w.Format) >= 0;
  FreeWriter(writer);
  return ok;
}

// Builds a writer for an AVI file. Encoders are opened before the streams take over their
// parameters, and both streams are described before the header is written. On failure everything
// built so far is released and null returned.
TMediaWriter* CreateWriter(const char* name, const TWriterParams* params, bool video, bool audio) {
  InitLibrary();
  if (name == nullptr || params == nullptr) return nullptr;
  // A part with unusable parameters is left out rather than refused; the call fails only when
  // neither video nor audio remains.
  video = video && params->Width > 0 && params->Height > 0 && params->FrameRateNum > 0 && params->FrameRateDen > 0;
  audio = audio && params->SampleRate > 0 && params->Channels > 0;
  if (!video && !audio) return nullptr;
  auto* writer = new TMediaWriter{WriterWriteVideo, WriterWriteAudio, WriterClose, new TWriterState()};
  auto& w = *static_cast<TWriterState*>(writer->State);
  auto fail = [&]() -> TMediaWriter* {
    FreeWriter(writer);
    return nullptr;
  };
  if (avformat_alloc_output_context2(&w.Format, nullptr, "avi", name) < 0) return fail();
  w.Packet = av_packet_alloc();
  if (w.Packet == nullptr) return fail();
  if (video) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    w.InputFormat = FormatOfCode(params->PixelFormat);
    if (encoder == nullptr || w.InputFormat == AV_PIX_FMT_NONE) return fail();
    w.Video = avcodec_alloc_context3(encoder);
    w.VideoStream = avformat_new_stream(w.Format, nullptr);
    w.Frame = av_frame_alloc();
    if (w.Video == nullptr || w.VideoStream == nullptr || w.Frame == nullptr) return fail();
    // The 4:2:0 encoder format needs even sides, so the lowest bit is cleared: a width of 641
    // becomes 640 and the last column is not encoded. A side of 1 becomes 0 and is refused below.
    w.Video->width = params->Width & ~1;
    w.Video->height = params->Height & ~1;
    if (w.Video->width <= 0 || w.Video->height <= 0) return fail();
    w.Video->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is the inverse of the frame rate: at 30000/1001 a tick lasts 1001/30000
    // second, exactly one picture.
    w.Video->time_base = AVRational{params->FrameRateDen, params->FrameRateNum};
    w.Video->framerate = AVRational{params->FrameRateNum, params->FrameRateDen};
    w.Video->flags |= AV_CODEC_FLAG_QSCALE;
    static constexpr int kQuality[3] = {8, 4, 2};
    // With the QSCALE flag the encoder works at a fixed quantizer instead of a bit rate. Quality
    // 0, 1 and 2 select 8, 4 and 2, where smaller means finer and larger files; other values are
    // clamped to that range.
    w.Video->global_quality = FF_QP2LAMBDA * kQuality[std::clamp(params->Quality, 0, 2)];
    w.Video->gop_size = 12;
    if (w.Format->oformat->flags & AVFMT_GLOBALHEADER) w.Video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.Video, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(w.VideoStream->codecpar, w.Video) < 0)
      return fail();
    w.VideoStream->time_base = w.Video->time_base;
    w.Frame->format = w.Video->pix_fmt;
    w.Frame->width = w.Video->width;
    w.Frame->height = w.Video->height;
    if (av_frame_get_buffer(w.Frame, 0) < 0) return fail();
  }
  if (audio) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (encoder == nullptr) return fail();
    w.Audio = avcodec_alloc_context3(encoder);
    w.AudioStream = avformat_new_stream(w.Format, nullptr);
    w.AudioFrame = av_frame_alloc();
    if (w.Audio == nullptr || w.AudioStream == nullptr || w.AudioFrame == nullptr) return fail();
    w.Audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.Audio->sample_rate = params->SampleRate;
    av_channel_layout_default(&w.Audio->ch_layout, params->Channels);
    w.Audio->time_base = AVRational{1, params->SampleRate};
    if (avcodec_open2(w.Audio, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(w.AudioStream->codecpar, w.Audio) < 0)
      return fail();
    w.AudioStream->time_base = w.Audio->time_base;
  }
  // The output file is opened only after the encoders have accepted their settings, so refused
  // parameters neither create nor overwrite a file.
  if (avio_open(&w.Format->pb, (std::string("file:") + name).c_str(), AVIO_FLAG_WRITE) < 0) return fail();
  if (avformat_write_header(w.Format, nullptr) < 0) return fail();
  return writer;
}

TMediaWriter* CreateVideoFile(const char* name, const TWriterParams* params) {
  return CreateWriter(name, params, true, false);
}

TMediaWriter* CreateAudioFile(const char* name, const TWriterParams* params) {
  return CreateWriter(name, params, false, true);
}

TMediaWriter* CreateVideoAudioFile(const char* name, const TWriterParams* params) {
  return CreateWriter(name, params, true, true);
}

// --- codec names --------------------------------------------------------------------------------

struct TCodecName {
  int32_t Identifier;
  const char* Name;
  AVCodecID Codec;
};

// Both lookups below take the first row that matches, so the order of rows decides when an
// identifier or codec occurs more than once.
constexpr TCodecName kCodecNames[] = {
#include "platform/video/VideoCodecTable.inc"
};

}  // namespace

const TVideoLibraryExports& VideoLibraryExports() {
  // The entries are matched to the table's members by position, so their order must follow the
  // declaration of TVideoLibraryExports.
  static const TVideoLibraryExports exports = {
      OpenMediaFile,    CloseMediaFile,   AllocBuffer,     AllocBufferWithData, FreeBuffer,
      ConvertFrame,     GetNextVideoFrame, SeekFile,       GetFormatName,       Flush,
      FlushVideo,       GetFrameInfo,     GetAudioInfo,    OpenAudioStream,     CloseAudioStream,
      GetNextAudioFrame, AfterAudioSeek,  GetCurrentPts,   OpenMediaFile2,      GetDtsPts,
      GetDtsPts2,       CreateVideoFile,  CreateAudioFile, CreateVideoAudioFile,
  };
  return exports;
}

const char* GetCodecName(int32_t codec) {
  for (const TCodecName& c : kCodecNames)
    if (c.Identifier == codec) return c.Name;
  return "";
}

// Maps FFmpeg's codec number to the library's identifier; 0 means there is none. AV_CODEC_ID_NONE
// is answered before the search, so it cannot match a row that has no FFmpeg codec.
int32_t CodecIdentifierOf(int32_t ffmpegCodecId) {
  if (ffmpegCodecId == AV_CODEC_ID_NONE) return 0;
  for (const TCodecName& c : kCodecNames)
    if (c.Codec == ffmpegCodecId) return c.Identifier;
  return 0;
}

namespace {

std::string MediaTag(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
  return e != nullptr && e->value != nullptr ? std::string(e->value) : std::string();
}

// The leading decimal number of a tag ("2024-05-01" gives 2024, "3/12" gives 3); 0 without one.
int32_t LeadingNumber(const std::string& text) {
  int64_t value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t start = i;
  // Stops after nine digits, so the value is at most 999999999 and fits the 32-bit result.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9; ++i) value = value * 10 + (text[i] - '0');
  return static_cast<int32_t>(value);
}

}  // namespace

// Fills the tags from the container's metadata. They are cleared first, so a failed call leaves no
// values of an earlier file. Missing texts come out empty and missing numbers as 0; author and
// year each have a second key that is tried when the first gives nothing.
bool GetMediaTags(const TMediaFile* media, TMediaTags& tags) {
  tags = TMediaTags();
  if (media == nullptr || media->State == nullptr || media->State->Format == nullptr) return false;
  const AVDictionary* m = media->State->Format->metadata;
  tags.Title = MediaTag(m, "title");
  tags.Author = MediaTag(m, "artist");
  if (tags.Author.empty()) tags.Author = MediaTag(m, "author");
  tags.Copyright = MediaTag(m, "copyright");
  tags.Comment = MediaTag(m, "comment");
  tags.Album = MediaTag(m, "album");
  std::string year = MediaTag(m, "date");
  if (year.empty()) year = MediaTag(m, "year");
  tags.Year = LeadingNumber(year);
  tags.Track = LeadingNumber(MediaTag(m, "track"));
  tags.Genre = MediaTag(m, "genre");
  return true;
}

// Reduces a fraction so that neither part exceeds max; max must fit the 32-bit results. 1920/1080
// becomes 16/9 and returns true. False means the result is only the nearest fraction within the
// limit.
bool ReduceFraction(int64_t num, int64_t den, int64_t max, int32_t& outNum, int32_t& outDen) {
  int n = 0, d = 0;
  const int exact = av_reduce(&n, &d, num, den, max);
  outNum = n;
  outDen = d;
  return exact != 0;
}

// Takes effect for decoders opened afterwards, video and audio alike.
void SetVideoDecoderStrict(bool strict) { gStrict.store(strict); }

// A running count since the file was opened, not a number of damaged frames: one bad packet can
// count when it is read and again when the decoder refuses it.
int32_t VideoDecodeErrors(const TMediaFile* media) {
  return media != nullptr && media->State != nullptr ? media->State->Errors : 0;
}

// Negative counts become 0, FFmpeg's own choice. In a ThreadSanitizer build the count stays 1
// whatever is asked.
void SetVideoDecoderThreads(int32_t threads) { gDecoderThreads.store(kOwnDecoderThreads ? std::max(0, threads) : 1); }

}  // namespace slm::platform
