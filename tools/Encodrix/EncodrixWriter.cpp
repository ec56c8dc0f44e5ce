/*
 * Encodes BGR pictures and 16-bit stereo sound with FFmpeg into a temporary file that replaces the
 * output once it is complete. Open builds the chain in one TWriterState: encoders, streams,
 * scaler, resampler, sample queue and container header. Pictures go through the scaler straight to
 * the video encoder, while sound passes the resampler and a queue that cuts it into frames of the
 * encoder's size; both end in Send and Drain, which hand packets to the muxer. WriteFrame,
 * WriteSound and Finish use the state without testing it, so they need a successful Open first.
 * The state's destructor releases everything and deletes the temporary file unless Finish got to
 * its end.
 */
#include "EncodrixWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "publish/encoder/SlmEncodrix.h"

namespace slm::encodrix {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Lets Open ask whether an encoder offers a setting such as crf before relying on it; an encoder
// without private data has none.
bool HasPrivateOption(AVCodecContext* context, const char* name) {
  return context->priv_data != nullptr &&
         av_opt_find(context->priv_data, name, nullptr, 0, AV_OPT_SEARCH_CHILDREN) != nullptr;
}

// "name=value" items separated by blanks.
bool ParseOptions(const std::string& text, AVDictionary** options, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string item = text.substr(i, end - i);
    // The split is at the first equals sign, so a value may hold more of them:
    // "x264-params=keyint=50" gives the name "x264-params" and the value "keyint=50". An item that
    // starts with the sign has no name and is refused, but an empty value passes.
    const size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0) {
      error = "the extra option \"" + item + "\" is not of the form name=value";
      return false;
    }
    // Without flags a repeated name replaces the earlier value, so the last one wins. Items stored
    // before a bad one stay in the dictionary, which the caller has to free even on failure.
    av_dict_set(options, item.substr(0, equals).c_str(), item.substr(equals + 1).c_str(), 0);
    i = end;
  }
  return true;
}

// Walks the zero-terminated list for the smallest distance; on a tie the rate listed first stays.
// For 44100 wanted and 48000 and 32000 offered, the distances are 3900 and 12100, so 48000 is
// taken. An encoder without a list gets the wanted rate unchanged.
int NearestSampleRate(const AVCodec* codec, int wanted) {
  if (codec->supported_samplerates == nullptr) return wanted;
  int best = 0;
  for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) {
    if (best == 0 || std::abs(*rate - wanted) < std::abs(best - wanted)) best = *rate;
  }
  return best == 0 ? wanted : best;
}

// Prefers planar float and otherwise takes the encoder's first listed format. Whatever comes out
// is also the resampler's target and the queue's format, so the rest of the sound path follows
// this choice.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
  if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_FLTP;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_FLTP) return *f;
  }
  return codec->sample_fmts[0];
}

// Prefers 4:2:0 with 8 bits, else the encoder's first listed format; the scaler later converts
// into whatever was chosen.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec) {
  if (codec->pix_fmts == nullptr) return AV_PIX_FMT_YUV420P;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_YUV420P) return *f;
  }
  return codec->pix_fmts[0];
}

}  // namespace

// Owns every FFmpeg object of one encoding. Members start out null, so the destructor can run
// after a failure at any step of Open.
struct TWriterState {
  TEncodrixParams Params;
  // Empty until the temporary file exists, which tells the destructor whether there is a file to
  // delete.
  std::u16string TempName;
  // Set only after the file has taken the output's place; until then destruction removes the
  // temporary file.
  bool Finished = false;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Video = nullptr;
  AVStream* VideoStream = nullptr;
  AVCodecContext* Audio = nullptr;
  AVStream* AudioStream = nullptr;
  SwsContext* Scaler = nullptr;
  SwrContext* Resampler = nullptr;
  AVAudioFifo* Fifo = nullptr;
  AVFrame* Picture = nullptr;
  AVFrame* Sound = nullptr;
  AVPacket* Packet = nullptr;
  int32_t EncodedWidth = 0;
  int32_t EncodedHeight = 0;
  // Samples per channel in one frame for the audio encoder, at the encoder's rate rather than the
  // input's.
  int32_t AudioFrameSize = 0;
  // Counts pictures, as one tick of the video time base is one frame.
  int64_t NextVideoPts = 0;
  // Counts samples at the encoder's rate, including silence added as padding.
  int64_t NextAudioPts = 0;
  int64_t SoundFramesLeft = 0;  // at 44100 Hz
  // Resampler output: an array of plane pointers whose first entry owns the one block that holds
  // all the planes. It is kept between calls and grows only when ConvertedCapacity is too small.
  uint8_t** Converted = nullptr;
  int32_t ConvertedCapacity = 0;

  ~TWriterState() {
    // The sample block goes first, since its address is stored in the array freed next.
    if (Converted != nullptr) av_freep(&Converted[0]);
    av_freep(&Converted);
    av_packet_free(&Packet);
    av_frame_free(&Picture);
    av_frame_free(&Sound);
    if (Fifo != nullptr) av_audio_fifo_free(Fifo);
    swr_free(&Resampler);
    sws_freeContext(Scaler);
    avcodec_free_context(&Video);
    avcodec_free_context(&Audio);
    if (Format != nullptr) {
      // Freeing the format context does not close its file, so this comes first; the file is then
      // closed by the time it is deleted below.
      if (Format->pb != nullptr) avio_closep(&Format->pb);
      avformat_free_context(Format);
    }
    if (!Finished && !TempName.empty()) DiscardSiblingTempFile(TempName);
  }

  // Moves all packets the encoder has ready into the container. The one Packet can serve each
  // round because av_interleaved_write_frame takes over its contents and leaves it blank.
  bool Drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
    for (;;) {
      const int r = avcodec_receive_packet(codec, Packet);
      // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both are the
      // normal end of the loop.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        error = "the encoder failed: " + AvError(r);
        return false;
      }
      // The muxer may replace the stream's time base when the header is written, so times are
      // converted here. If 1/25 became 1/12800, picture 3 gets the time 3 x 12800 / 25 = 1536.
      av_packet_rescale_ts(Packet, codec->time_base, stream->time_base);
      Packet->stream_index = stream->index;
      const int w = av_interleaved_write_frame(Format, Packet);
      if (w < 0) {
        error = "the output file cannot be written: " + AvError(w);
        return false;
      }
    }
  }

  // Passing null as the frame starts the flush, and Drain then fetches what the encoder held back.
  // Since each call drains completely, the encoder has room for the next frame.
  bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    const int r = avcodec_send_frame(codec, frame);
    if (r < 0 && r != AVERROR_EOF) {
      error = "the encoder refused a frame: " + AvError(r);
      return false;
    }
    return Drain(codec, stream, error);
  }

  // Encodes every whole audio frame the queue holds; at the end also the rest, padded with silence
  // where the encoder takes only whole frames.
  bool EncodeQueuedSound(bool end, std::string& error) {
    for (;;) {
      const int queued = av_audio_fifo_size(Fifo);
      // With frames of 1024 and 2500 samples queued, two frames leave and 452 samples wait for
      // more sound. At the end those 452 go out too, short or padded with 572 samples of silence.
      if (queued == 0 || (queued < AudioFrameSize && !end)) return true;
      int count = std::min(queued, AudioFrameSize);
      const bool smallLast = (Audio->codec->capabilities &
                              (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
      Sound->nb_samples = smallLast ? count : AudioFrameSize;
      // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
      // buffer of its own before new samples overwrite it.
      int r = av_frame_make_writable(Sound);
      if (r < 0) {
        error = "no memory for sound: " + AvError(r);
        return false;
      }
      if (count < Sound->nb_samples) {
        av_samples_set_silence(Sound->data, count, Sound->nb_samples - count, Audio->ch_layout.nb_channels,
                               Audio->sample_fmt);
      }
      av_audio_fifo_read(Fifo, reinterpret_cast<void**>(Sound->data), count);
      Sound->pts = NextAudioPts;
      NextAudioPts += Sound->nb_samples;
      if (!Send(Audio, AudioStream, Sound, error)) return false;
    }
  }

  // Resamples the input and appends it to the queue. Null input with 0 frames makes the resampler
  // give up the samples it still holds, which Finish needs for the tail of the sound.
  bool QueueSound(const uint8_t* const* input, int frames, std::string& error) {
    // An upper bound that counts samples buffered inside the resampler as well, so the output has
    // room for all that this call can produce.
    const int wanted = swr_get_out_samples(Resampler, frames);
    if (wanted > ConvertedCapacity) {
      if (Converted != nullptr) av_freep(&Converted[0]);
      av_freep(&Converted);
      if (av_samples_alloc_array_and_samples(&Converted, nullptr, Audio->ch_layout.nb_channels, wanted,
                                             Audio->sample_fmt, 0) < 0) {
        error = "no memory for sound";
        return false;
      }
      ConvertedCapacity = wanted;
    }
    const int converted = swr_convert(Resampler, Converted, wanted, const_cast<const uint8_t**>(input), frames);
    if (converted < 0) {
      error = "the sound cannot be resampled: " + AvError(converted);
      return false;
    }
    if (converted > 0 && av_audio_fifo_write(Fifo, reinterpret_cast<void**>(Converted), converted) < converted) {
      error = "no memory for sound";
      return false;
    }
    return true;
  }
};

// Constructor and destructor are defined here because unique_ptr needs the complete TWriterState,
// which the header only declares.
TEncodrixWriter::TEncodrixWriter() = default;
TEncodrixWriter::~TEncodrixWriter() = default;

bool TEncodrixWriter::HasSound() const { return mState && mState->Audio != nullptr; }

// The state's destructor does the work; after a successful Finish it leaves the output alone.
void TEncodrixWriter::Discard() { mState.reset(); }

// Each failure sets the message and then resets mState, which frees what was built so far and
// deletes the temporary file. The reference s is dead after that reset, so nothing may touch it
// before the return.
bool TEncodrixWriter::Open(const TEncodrixParams& params, std::string& error) {
  mState = std::make_unique<TWriterState>();
  TWriterState& s = *mState;
  s.Params = params;
  const std::string output = WideToUTF8(params.OutputFile);
  // The container follows from the final name and is passed on explicitly, so the ending of the
  // temporary name has no say in it.
  const AVOutputFormat* format = av_guess_format(nullptr, output.c_str(), nullptr);
  if (format == nullptr) {
    error = "the output file's extension names no known container: " + output;
    mState.reset();
    return false;
  }
  const TFileHandle handle = CreateSiblingTempFile(params.OutputFile, s.TempName);
  if (handle == kNoFileHandle) {
    error = "no file can be written beside " + output + ": " + std::strerror(errno);
    mState.reset();
    return false;
  }
  // Creating the file only claims the name; avio_open opens it again by that name further down.
  FileCloseHandle(handle);
  const std::string temp = WideToUTF8(s.TempName);
  int r = avformat_alloc_output_context2(&s.Format, format, nullptr, temp.c_str());
  if (r < 0 || s.Format == nullptr) {
    error = "the container cannot be made: " + AvError(r);
    mState.reset();
    return false;
  }

  // Video.
  const std::string videoName = params.VideoCodec.empty() ? "libx264" : WideToUTF8(params.VideoCodec);
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(videoName.c_str());
  if (videoCodec == nullptr || videoCodec->type != AVMEDIA_TYPE_VIDEO) {
    error = "there is no video encoder \"" + videoName + "\"";
    mState.reset();
    return false;
  }
  s.Video = avcodec_alloc_context3(videoCodec);
  s.Packet = av_packet_alloc();
  s.Picture = av_frame_alloc();
  s.Sound = av_frame_alloc();
  if (s.Video == nullptr || s.Packet == nullptr || s.Picture == nullptr || s.Sound == nullptr) {
    error = "no memory for the encoder";
    mState.reset();
    return false;
  }
  // 4:2:0 wants even sizes: an odd last row or column is left out.
  s.EncodedWidth = params.Width & ~1;
  s.EncodedHeight = params.Height & ~1;
  int32_t num = 0, den = 1;
  EncodrixFrameRate(params.Fps, num, den);
  AVCodecContext* v = s.Video;
  v->width = s.EncodedWidth;
  v->height = s.EncodedHeight;
  // The time base is the inverse of the frame rate: for 30000/1001 frames a second a tick lasts
  // 1001/30000 s, so picture numbers serve directly as times.
  v->time_base = AVRational{den, num};
  v->framerate = AVRational{num, den};
  v->pix_fmt = ChoosePixelFormat(videoCodec);
  v->thread_count = 0;
  // Height alone decides: 576 rows still get the SMPTE 170M colours, 720 get BT.709. The scaler's
  // matrix below uses the same flag, and the two must agree or players show shifted colours.
  const bool hd = s.EncodedHeight > 576;
  v->colorspace = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  v->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
  v->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  v->color_range = AVCOL_RANGE_MPEG;
  if ((params.Flags & encodrixflags::kQualityMode) != 0) {
    // In quality mode the rate holds tenths: 235 means 23.5. Encoders without a crf option get a
    // fixed quantizer instead, limited to 1 to 31, so 400 becomes 40.0 and then 31.
    const double crf = params.VideoRate / 10.0;
    if (HasPrivateOption(v, "crf")) {
      av_opt_set_double(v->priv_data, "crf", crf, 0);
    } else {
      v->flags |= AV_CODEC_FLAG_QSCALE;
      v->global_quality = static_cast<int>(FF_QP2LAMBDA * std::clamp(crf, 1.0, 31.0));
    }
  } else {
    // Two passes would need the frames twice; the frame server renders them once, so the rate is
    // kept by the encoder's one-pass rate control.
    v->bit_rate = static_cast<int64_t>(params.VideoRate) * 1000;
  }
  if ((params.Flags & encodrixflags::kInterlaced) != 0) {
    // The field order set here must match the one WriteFrame puts on each picture; both read the
    // same flag, and top field first is the default.
    v->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    v->field_order = (params.Flags & encodrixflags::kBottomFieldFirst) != 0 ? AV_FIELD_BB : AV_FIELD_TT;
  }
  // Such containers keep the codec headers once for the whole stream. The flag has to be set
  // before the encoder opens, as that is when the headers are made.
  if ((format->flags & AVFMT_GLOBALHEADER) != 0) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (!ParseOptions(WideToUTF8(params.ExtraCommandLine), &options, error)) {
    av_dict_free(&options);
    mState.reset();
    return false;
  }
  // Opening applies the user's options after the settings above, so they can override them.
  // Options it recognises are taken out of the dictionary; anything left over is unknown to the
  // encoder and is reported by name.
  r = avcodec_open2(v, videoCodec, &options);
  if (r >= 0 && av_dict_count(options) > 0) {
    error = std::string("the video encoder knows no option \"") + av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX)->key + "\"";
    av_dict_free(&options);
    mState.reset();
    return false;
  }
  av_dict_free(&options);
  if (r < 0) {
    error = "the video encoder \"" + videoName + "\" cannot start: " + AvError(r);
    mState.reset();
    return false;
  }
  // The stream is described only after the encoder has opened, so that its parameters include the
  // headers made while opening.
  s.VideoStream = avformat_new_stream(s.Format, nullptr);
  if (s.VideoStream == nullptr || avcodec_parameters_from_context(s.VideoStream->codecpar, v) < 0) {
    error = "the container takes no video stream";
    mState.reset();
    return false;
  }
  s.VideoStream->time_base = v->time_base;
  s.VideoStream->avg_frame_rate = v->framerate;

  // Sound.
  if (params.Sound) {
    const std::string audioName = params.AudioCodec.empty() ? "aac" : WideToUTF8(params.AudioCodec);
    const AVCodec* audioCodec = avcodec_find_encoder_by_name(audioName.c_str());
    if (audioCodec == nullptr || audioCodec->type != AVMEDIA_TYPE_AUDIO) {
      error = "there is no audio encoder \"" + audioName + "\"";
      mState.reset();
      return false;
    }
    s.Audio = avcodec_alloc_context3(audioCodec);
    if (s.Audio == nullptr) {
      error = "no memory for the encoder";
      mState.reset();
      return false;
    }
    AVCodecContext* a = s.Audio;
    a->sample_fmt = ChooseSampleFormat(audioCodec);
    a->sample_rate = NearestSampleRate(audioCodec, params.SampleRate);
    av_channel_layout_default(&a->ch_layout, 2);
    a->bit_rate = static_cast<int64_t>(params.AudioBitRate) * 1000;
    a->time_base = AVRational{1, a->sample_rate};
    if ((format->flags & AVFMT_GLOBALHEADER) != 0) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(a, audioCodec, nullptr);
    if (r < 0) {
      error = "the audio encoder \"" + audioName + "\" cannot start: " + AvError(r);
      mState.reset();
      return false;
    }
    // The frame size is known only once the encoder is open. Zero means it accepts any count, and
    // one sound part then serves as the frame.
    s.AudioFrameSize = a->frame_size > 0 ? a->frame_size : kSoundPartFrames;
    s.AudioStream = avformat_new_stream(s.Format, nullptr);
    if (s.AudioStream == nullptr || avcodec_parameters_from_context(s.AudioStream->codecpar, a) < 0) {
      error = "the container takes no sound stream";
      mState.reset();
      return false;
    }
    s.AudioStream->time_base = a->time_base;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    r = swr_alloc_set_opts2(&s.Resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            waveblock::kSampleRate, 0, nullptr);
    if (r < 0 || swr_init(s.Resampler) < 0) {
      error = "the sound cannot be resampled";
      mState.reset();
      return false;
    }
    // Four frames are just the starting capacity; the queue grows by itself when more is written.
    s.Fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, s.AudioFrameSize * 4);
    s.Sound->format = a->sample_fmt;
    s.Sound->sample_rate = a->sample_rate;
    av_channel_layout_copy(&s.Sound->ch_layout, &a->ch_layout);
    s.Sound->nb_samples = s.AudioFrameSize;
    if (s.Fifo == nullptr || av_frame_get_buffer(s.Sound, 0) < 0) {
      error = "no memory for sound";
      mState.reset();
      return false;
    }
    // Milliseconds become input sample frames, rounded to the nearest: at 44100 Hz, 15 ms are
    // 661.5 and give 662. The 64-bit product keeps long films from overflowing.
    s.SoundFramesLeft = (static_cast<int64_t>(params.LengthMs) * waveblock::kSampleRate + 500) / 1000;
  }

  // The pictures: blue byte first, converted into the encoder's format.
  s.Scaler = sws_getContext(s.EncodedWidth, s.EncodedHeight, AV_PIX_FMT_BGR24, s.EncodedWidth, s.EncodedHeight,
                            v->pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (s.Scaler == nullptr) {
    error = "the pictures cannot be converted for the encoder";
    mState.reset();
    return false;
  }
  const int* matrix = sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_SMPTE170M);
  // Full-range RGB goes in and limited-range video comes out, matching the range declared to the
  // encoder. Brightness 0 and the two values of 1 << 16, which is 1.0 in 16.16 fixed point, leave
  // the picture's levels alone.
  sws_setColorspaceDetails(s.Scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1, matrix, 0, 0, 1 << 16, 1 << 16);
  s.Picture->format = v->pix_fmt;
  s.Picture->width = s.EncodedWidth;
  s.Picture->height = s.EncodedHeight;
  if (av_frame_get_buffer(s.Picture, 0) < 0) {
    error = "no memory for a picture";
    mState.reset();
    return false;
  }

  // Formats that do their own output get no file handle, which is why Finish tests pb before using
  // it.
  if ((format->flags & AVFMT_NOFILE) == 0) {
    r = avio_open(&s.Format->pb, temp.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
      error = "the output file cannot be written: " + AvError(r);
      mState.reset();
      return false;
    }
  }
  // The option is set only where the muxer declares it; other containers get an empty dictionary.
  AVDictionary* muxing = nullptr;
  // A page or a player can start an MP4 before all of it has arrived.
  if (format->priv_class != nullptr &&
      av_opt_find(const_cast<void*>(static_cast<const void*>(&format->priv_class)), "movflags", nullptr, 0,
                  AV_OPT_SEARCH_FAKE_OBJ) != nullptr)
    av_dict_set(&muxing, "movflags", "+faststart", 0);
  r = avformat_write_header(s.Format, &muxing);
  av_dict_free(&muxing);
  if (r < 0) {
    error = "the output file cannot be started: " + AvError(r);
    mState.reset();
    return false;
  }
  return true;
}

bool TEncodrixWriter::WriteFrame(const uint8_t* pixels, int32_t stride, std::string& error) {
  TWriterState& s = *mState;
  // Encoders may keep earlier pictures for reference or reordering, so the shared Picture must not
  // be overwritten while its buffer is still in use.
  const int r = av_frame_make_writable(s.Picture);
  if (r < 0) {
    error = "no memory for a picture: " + AvError(r);
    return false;
  }
  const uint8_t* planes[1] = {pixels};
  const int strides[1] = {stride};
  // Source and target have the same size, so only the pixel format changes; an odd last row of the
  // input is not read.
  sws_scale(s.Scaler, planes, strides, 0, s.EncodedHeight, s.Picture->data, s.Picture->linesize);
  s.Picture->pts = s.NextVideoPts++;
  if ((s.Params.Flags & encodrixflags::kInterlaced) != 0) {
    s.Picture->interlaced_frame = 1;
    s.Picture->top_field_first = (s.Params.Flags & encodrixflags::kBottomFieldFirst) == 0;
  }
  return s.Send(s.Video, s.VideoStream, s.Picture, error);
}

bool TEncodrixWriter::WriteSound(const int16_t* samples, int32_t frames, std::string& error) {
  TWriterState& s = *mState;
  if (s.Audio == nullptr) return true;
  // Cuts the sound at the length set in Open. With 100 frames left and 1024 offered, 100 are used,
  // and later calls succeed without doing anything.
  const int64_t count = std::min<int64_t>(frames, s.SoundFramesLeft);
  if (count <= 0) return true;
  s.SoundFramesLeft -= count;
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
  return s.QueueSound(input, static_cast<int>(count), error) && s.EncodeQueuedSound(false, error);
}

// The order matters: both encoders must be emptied before the trailer, and the file closed before
// it is moved. On failure the state remains, and Discard or the destructor removes the temporary
// file.
bool TEncodrixWriter::Finish(std::string& error) {
  TWriterState& s = *mState;
  if (!s.Send(s.Video, s.VideoStream, nullptr, error)) return false;
  if (s.Audio != nullptr) {
    // The resampler's remainder must reach the queue before the queue is emptied, and the queue
    // before the encoder is flushed, as a flushed encoder takes no more frames.
    if (!s.QueueSound(nullptr, 0, error) || !s.EncodeQueuedSound(true, error) ||
        !s.Send(s.Audio, s.AudioStream, nullptr, error))
      return false;
  }
  int r = av_write_trailer(s.Format);
  if (r < 0) {
    error = "the output file cannot be completed: " + AvError(r);
    return false;
  }
  if (s.Format->pb != nullptr) {
    avio_flush(s.Format->pb);
    // Buffered writes can fail late, for instance on a full disk, and the error stays in the I/O
    // context. It is read after the flush and before closing, which frees that context.
    r = s.Format->pb->error;
    avio_closep(&s.Format->pb);
    if (r < 0) {
      error = "the output file cannot be written: " + AvError(r);
      return false;
    }
  }
  if (!ReplaceFileWith(s.TempName, s.Params.OutputFile)) {
    error = "the output file cannot take its place: " + std::string(std::strerror(errno));
    return false;
  }
  s.Finished = true;
  return true;
}

}  // namespace slm::encodrix
