// The video library: 24 plain operations that open media files, decode and convert video and audio
// frames, seek, and write video files, over FFmpeg's libavformat, libavcodec, libswscale and
// libswresample. Callers reach them through the export table (VideoLibraryExports), as they would
// reach a library loaded at run time; the records below are the ones its callers read and write.
//
// Conventions:
// - Pixel formats and codec identifiers are the library's own codes (kVideo..., GetCodecName's
//   table), not FFmpeg's. Time stamps are in the stream's time base; kNoPts means none.
// - Every decoded picture has the size announced by the media record when it was opened (frames of
//   another size or format are scaled to it), so plane copies of that size stay inside the planes.
// - Converting and decoding use the scaler like the ffmpeg command with "-sws_flags bilinear": the
//   same colour matrix and ranges, so RGB frames equal that command's byte for byte.
// - A media record and its buffers belong to one thread at a time. Damaged input gives nil, a
//   negative result or kNoPts, never a crash or an endless loop. Errors of the libraries are
//   written to the debugger output.
#pragma once
#include <cstdint>
#include <string>

namespace slm::platform {

// --- codes ------------------------------------------------------------------------------------

// Pixel formats.
constexpr int32_t kVideoYUV420P = 0;   // planar Y, U, V; chroma halved both ways
constexpr int32_t kVideoYUVJ420P = 12; // the same in the full range
constexpr int32_t kVideoRGB24 = 2;     // packed bytes R, G, B
constexpr int32_t kVideoRGB32 = 6;     // 32-bit words A R G B in the machine's order: bytes B, G, R, A
constexpr int32_t kVideoRGBA = 28;     // packed bytes R, G, B, A
constexpr int32_t kVideoBGRA = 30;     // packed bytes B, G, R, A
// Other decoded formats get codes of kVideoOtherFormat and above; no code means none.
constexpr int32_t kVideoOtherFormat = 1000;
constexpr int32_t kVideoNoFormat = -1;

// True for the two 32-bit formats with alpha (6 and 30).
inline bool IsVideoAlphaFormat(int32_t format) { return format == kVideoRGB32 || format == kVideoBGRA; }

// No time stamp.
constexpr int64_t kNoPts = INT64_MIN;

// Flags of SeekFile.
constexpr int32_t kSeekBackward = 1;  // to the key frame at or before the time stamp
constexpr int32_t kSeekAny = 4;       // to any frame, key frame or not
constexpr int32_t kSeekStreamTime = 8;  // the time stamp is in the stream's time base (always so here)

// The size of the audio buffer a media record carries.
constexpr int32_t kAudioBufferSize = 192000;

// --- records ----------------------------------------------------------------------------------

// Eight stream callbacks; the first argument is the caller's stream handle. Whence: 0 from the
// start, 1 from the current position, 2 from the end (size minus offset).
struct TStreamCallbackTable {
  int64_t (*Read)(void* stream, void* buffer, int32_t count);
  int64_t (*Tell)(void* stream);
  int64_t (*Seek)(void* stream, int32_t offset, int32_t whence);
  int64_t (*Size)(void* stream);
  int64_t (*Read64)(void* stream, void* buffer, int64_t count);
  int64_t (*Tell64)(void* stream);
  int64_t (*Seek64)(void* stream, int64_t offset, int32_t whence);
  int64_t (*Size64)(void* stream);
};

// A picture: up to four plane addresses and their line lengths in bytes. No first plane: no picture.
struct TVideoPicture {
  uint8_t* Planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t LineSizes[4] = {0, 0, 0, 0};
};

struct TMediaState;
struct TBufferState;

// One opened media file. The library fills it; the fields marked "caller" belong to the caller.
struct TMediaFile {
  int32_t CurrentFrame = 0;      // set by the caller
  int32_t FrameRateNum = 0;      // frames per second as a fraction (the caller may rewrite it)
  int32_t FrameRateDen = 0;
  int64_t StartTime = kNoPts;    // microseconds: the first video time stamp, else the file's
  int32_t VideoStream = -1;      // stream index, -1 without video
  int32_t AudioStream = -1;      // stream index of the opened audio stream, else of the first one
  int64_t Duration = 0;          // microseconds: the video stream's, else the file's
  int32_t VideoCodec = 0;        // codec identifier (GetCodecName)
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t SampleAspectNum = 0;
  int32_t SampleAspectDen = 0;
  int64_t FrameCount = 0;        // caller
  int32_t PixelFormat = kVideoNoFormat;  // of the decoded frames
  // The matrix of the decoded YUV samples by its ISO/IEC 23001-8 number (1 BT.709, 5 and 6 BT.601,
  // 2 unspecified), and whether they use the full 0..255 range rather than the studio one.
  int32_t ColorMatrix = 2;
  int32_t FullRange = 0;
  int32_t TicksPerFrame = 1;     // codec ticks of one frame (2 for field-coded codecs)
  int32_t TimeBaseNum = 0;       // the video stream's time base
  int32_t TimeBaseDen = 0;
  int32_t RealFrameRateNum = 0;  // the stream's tick rate: real frame rate x ticks per frame
  int32_t RealFrameRateDen = 0;
  int32_t HasAudio = 0;          // the number of audio streams
  uint8_t* AudioBuffer = nullptr;  // caller: kAudioBufferSize bytes once audio is opened
  int32_t AudioTimeBaseNum = 0;
  int32_t AudioTimeBaseDen = 0;
  const char* Metadata = nullptr;  // the file's "comment" tag, or nil
  void* UserData = nullptr;      // caller
  TMediaState* State = nullptr;  // the library's own
};

// A frame buffer: the last decoded or converted picture.
struct TFrameBuffer {
  int32_t Interlaced = 0;      // after GetFrameInfo: the last frame was interlaced
  int32_t TopFieldFirst = 0;   // and its upper field comes first
  TVideoPicture* Picture = nullptr;
  TBufferState* State = nullptr;
};

// 24 bytes: the sample rate at 0, the channel count at 4, the codec at 8, the language at 12, the
// bit rate at 16, the bits per sample at 20.
struct TAudioInfo {
  int32_t SampleRate = 0;
  int16_t Channels = 0;
  int16_t Reserved1 = 0;
  int32_t Codec = 0;           // codec identifier (GetCodecName)
  char Language[4] = {};       // the stream's language tag, cut to 4 characters, zero-padded
  int32_t BitRate = 0;         // bits per second; 0 when the file does not say
  int32_t BitsPerSample = 0;
};
static_assert(sizeof(TAudioInfo) == 24);

// A file being written by CreateVideoFile, CreateAudioFile or CreateVideoAudioFile. Frames go in
// through its operations; Close finishes the file (true when it is complete) and frees the record.
struct TMediaWriter {
  // A picture of the writer's size in the writer's pixel format; false when it cannot be encoded.
  bool (*WriteVideo)(TMediaWriter* writer, const TVideoPicture* picture);
  // Interleaved 16-bit samples, count frames of all channels.
  bool (*WriteAudio)(TMediaWriter* writer, const int16_t* samples, int32_t count);
  bool (*Close)(TMediaWriter* writer);
  void* State;
};

// What a written file holds. A zero frame rate or size means no video, a zero sample rate no audio.
struct TWriterParams {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t FrameRateNum = 0;
  int32_t FrameRateDen = 0;
  int32_t PixelFormat = kVideoYUV420P;  // of the pictures given to WriteVideo
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int32_t Quality = 1;  // 0 low, 1 normal, 2 high
};

// --- the 24 operations ------------------------------------------------------------------------

struct TVideoLibraryExports {
  // name: for guessing the format; stream and table: where the bytes come from (nil table: the
  // file of that name). Nil when the file cannot be opened or holds no stream the decoders know.
  TMediaFile* (*OpenMediaFile)(const char* name, void* stream, const TStreamCallbackTable* table);
  void (*CloseMediaFile)(TMediaFile* media);
  // A buffer that receives decoded frames in that format (converted when it is not the decoded one).
  TFrameBuffer* (*AllocBuffer)(TMediaFile* media, int32_t format);
  // A buffer with picture memory of its own, the media's size, in that format.
  TFrameBuffer* (*AllocBufferWithData)(TMediaFile* media, int32_t format);
  void (*FreeBuffer)(TFrameBuffer* buffer);
  // 0 when the target holds the converted picture; negative on failure.
  int32_t (*ConvertFrame)(TMediaFile* media, TFrameBuffer* source, TFrameBuffer* target, int32_t sourceFormat,
                          int32_t targetFormat);
  // The next video frame into the buffer; its time stamp, kNoPts at the end or without a stamp.
  int64_t (*GetNextVideoFrame)(TMediaFile* media, TFrameBuffer* buffer, int32_t flag);
  // Positions the demuxer (stream -1: the default stream, time stamp in microseconds); >= 0 done.
  // Backward on the open audio stream is exact: the sound then starts at the time stamp (decoded
  // from a little before it, the samples before it left out).
  int32_t (*SeekFile)(TMediaFile* media, int32_t stream, int64_t timeStamp, int32_t flags);
  // The length of the container's format name; copies it, zero-terminated and cut to size, when a
  // buffer is given.
  int32_t (*GetFormatName)(TMediaFile* media, char* buffer, int32_t size, int32_t reserved);
  // Drops buffered audio; drops buffered video.
  void (*Flush)(TMediaFile* media);
  void (*FlushVideo)(TMediaFile* media);
  // Fills the buffer's interlace fields for its picture.
  void (*GetFrameInfo)(TFrameBuffer* buffer);
  // Fills the record for the audio stream of that number (0 the first); negative when none.
  int32_t (*GetAudioInfo)(TMediaFile* media, int32_t number, TAudioInfo* info);
  // Above 0 when the audio stream of that number was opened.
  int32_t (*OpenAudioStream)(TMediaFile* media, int32_t number);
  void (*CloseAudioStream)(TMediaFile* media);
  // Decodes audio as interleaved 16-bit samples at the stream's rate and channel count into the
  // buffer (kAudioBufferSize bytes) and stores the byte count; negative (count 0) at the end.
  int32_t (*GetNextAudioFrame)(TMediaFile* media, uint8_t* buffer, int32_t* bytes);
  // Decodes one audio frame forward, dropping it; flag 1 while catching up. Negative at the end.
  int32_t (*AfterAudioSeek)(TMediaFile* media, int32_t flag);
  // Where the stream stands: the time stamp of its last packet read since the last seek, else of
  // its next packet; kNoPts when there is none.
  int64_t (*GetCurrentPts)(TMediaFile* media, int32_t stream);
  // OpenMediaFile of a file name alone.
  TMediaFile* (*OpenMediaFile2)(const char* name);
  // Decode and presentation stamps of the last packet read (of the stream, for the second form).
  int32_t (*GetDtsPts)(TMediaFile* media, int64_t* dts, int64_t* pts);
  int32_t (*GetDtsPts2)(TMediaFile* media, int32_t stream, int64_t* dts, int64_t* pts);
  // Writers: AVI files of MPEG-4 part 2 video and 16-bit PCM audio. Nil when the file cannot be made.
  TMediaWriter* (*CreateVideoFile)(const char* name, const TWriterParams* params);
  TMediaWriter* (*CreateAudioFile)(const char* name, const TWriterParams* params);
  TMediaWriter* (*CreateVideoAudioFile)(const char* name, const TWriterParams* params);
};

// The library's table: every entry set.
const TVideoLibraryExports& VideoLibraryExports();

// The codec identifier's name ("H.264", "MPEG4", "VP8", "PCM_S16LE" ...); empty for identifiers the
// table does not hold.
const char* GetCodecName(int32_t codec);
// The identifier of an FFmpeg codec by its name in the table; 0 when the table has none.
int32_t CodecIdentifierOf(int32_t ffmpegCodecId);

// Reduces num / den to a fraction whose terms do not exceed max (greatest common divisor, then the
// continued-fraction approximation of FFmpeg's utility library); true when the result is exact.
bool ReduceFraction(int64_t num, int64_t den, int64_t max, int32_t& outNum, int32_t& outDen);

// The text tags of a media file's container, in the order the file information lists them: title,
// author (the "artist" tag, else "author"), copyright, comment, album, year (the leading number of
// "date" or "year"), track (the leading number of "track") and genre. Empty texts and 0 where the
// file has none; false for a nil media.
struct TMediaTags {
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  int32_t Year = 0;
  int32_t Track = 0;
  std::string Genre;
};
bool GetMediaTags(const TMediaFile* media, TMediaTags& tags);

// Decoder threads of every video opened from now on: 0 lets the decoder choose (the default). Under
// ThreadSanitizer always 1: FFmpeg's own threads synchronise where it cannot see.
void SetVideoDecoderThreads(int32_t threads);

// The decoding test's mode, for media opened from now on: damage the decoders would conceal counts
// as an error (see VideoDecodeErrors). Off by default.
void SetVideoDecoderStrict(bool strict);
// Errors met so far in the media: unreadable input, damaged packets, frames the decoder refused or
// marked corrupt.
int32_t VideoDecodeErrors(const TMediaFile* media);

}  // namespace slm::platform
