/*
 * Decodes JPEG data held in memory into bitmaps through the JPEG library, and collects embedded
 * ICC profiles. LoadFromStream must come first: it copies the bytes and reads the header, and each
 * Decode then runs a new decompressor over that copy. A decode passes through header, set-up,
 * start, rows and finish, with one TDecodeState carrying the library structures, options and
 * output rows between these steps. Library errors jump back to Guarded and become EJpegError in
 * RaiseLibraryError. The ICC search is separate and walks the file's markers without the library.
 */
#include "imaging/codecs/JpegPas.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/pixels/FastDIB.h"
#include "foundation/app/SysLock.h"
#include "imaging/colour/kvColorProfile.h"
#include "foundation/app/kxLog.h"
#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

constexpr int32_t kInputBufferSize = 4096;
// No picture of the suite comes near these; they keep damaged headers from sizing allocations.
constexpr uint64_t kMaxOutputPixels = uint64_t(1) << 28;
// Even a file cut short cannot ask for more than this many pixels per compressed byte.
constexpr uint64_t kMaxPixelsPerByte = 16384;
// A progressive file with more scans than this is damaged (each scan costs a pass over all
// coefficients); it is refused instead of keeping the decoder busy for minutes.
constexpr int kMaxScans = 1000;
constexpr uint32_t kProgressInterval = 500;  // ms between progress reports

// Only the library's message number is shown, as the library's own texts are suppressed by the
// error manager below.
std::string JpegErrorText(int code) { return "JPEG error #" + std::to_string(code); }

// --- error manager: fatal errors leave the library by longjmp ------------------------------------

struct TErrorMgr {
  // Must stay the first member: JpegErrorExit casts the library's pointer to this part back to the
  // whole TErrorMgr to reach Jump.
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

// The library requires that its error exit does not return. The jump lands in the Guarded call
// that is running, so the library may only be entered through Guarded wherever it can fail.
extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
  std::longjmp(err->Jump, 1);
}
// Warnings pass through here too, so swallowing them lets a damaged but decodable file load
// without any message, and num_warnings stays at 0.
extern "C" void JpegEmitMessage(j_common_ptr, int) {}
extern "C" void JpegOutputMessage(j_common_ptr) {}
extern "C" void JpegFormatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }
extern "C" void JpegResetErrorMgr(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// jpeg_std_error fills in all the defaults first; calling it after the assignments would overwrite
// these handlers.
void InitErrorMgr(TErrorMgr& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JpegErrorExit;
  err.Pub.emit_message = JpegEmitMessage;
  err.Pub.output_message = JpegOutputMessage;
  err.Pub.format_message = JpegFormatMessage;
  err.Pub.reset_error_mgr = JpegResetErrorMgr;
}

// --- data source over a TJStream ----------------------------------------------------------------

struct TSourceMgr {
  // First member for the same reason as in TErrorMgr: the source callbacks cast cinfo->src back to
  // TSourceMgr.
  jpeg_source_mgr Pub;
  bool StartOfFile;
  TJStream* Stream;
  JOCTET* Buffer;
};

extern "C" void JpegInitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<TSourceMgr*>(cinfo->src)->StartOfFile = true;
}

// Refills the whole buffer from the stream. A stream with no bytes at all is a fatal error, while
// an end reached later is only a warning. It always returns TRUE, so the library never has to
// suspend and wait for input.
extern "C" boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TSourceMgr*>(cinfo->src);
  int32_t n = src->Stream->Read(src->Buffer, kInputBufferSize);
  if (n <= 0) {
    if (src->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A fake end-of-image marker lets the library finish a file cut short.
    src->Buffer[0] = 0xFF;
    src->Buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->Pub.next_input_byte = src->Buffer;
  src->Pub.bytes_in_buffer = static_cast<size_t>(n);
  src->StartOfFile = false;
  return TRUE;
}

// Skips across buffer borders by refilling. With 1000 bytes buffered and 5000 to skip, 4000 remain
// after the first round; a full refill of 4096 then leaves 96 bytes. Past the end of the stream
// each refill still delivers the 2 marker bytes, so the loop ends.
extern "C" void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<TSourceMgr*>(cinfo->src);
  if (count <= 0) return;
  while (count > static_cast<long>(src->Pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->Pub.bytes_in_buffer);
    JpegFillInputBuffer(cinfo);
  }
  src->Pub.next_input_byte += count;
  src->Pub.bytes_in_buffer -= static_cast<size_t>(count);
}

extern "C" void JpegTermSource(j_decompress_ptr) {}

// The manager and its buffer come from the decompressor's permanent pool, so
// jpeg_destroy_decompress frees them and nothing here may delete them. The stream is only borrowed
// and must outlive the decompressor.
void SetJpegSource(j_decompress_ptr cinfo, TJStream* stream) {
  if (cinfo->src == nullptr) {
    cinfo->src = static_cast<jpeg_source_mgr*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TSourceMgr)));
    auto* src = reinterpret_cast<TSourceMgr*>(cinfo->src);
    src->Buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
  }
  auto* src = reinterpret_cast<TSourceMgr*>(cinfo->src);
  src->Stream = stream;
  src->StartOfFile = true;
  src->Pub.init_source = JpegInitSource;
  src->Pub.fill_input_buffer = JpegFillInputBuffer;
  src->Pub.skip_input_data = JpegSkipInputData;
  src->Pub.resync_to_restart = jpeg_resync_to_restart;
  src->Pub.term_source = JpegTermSource;
  // An empty buffer makes the library call JpegFillInputBuffer before it looks at the first byte.
  src->Pub.bytes_in_buffer = 0;
  src->Pub.next_input_byte = nullptr;
}

// --- progress -----------------------------------------------------------------------------------

struct TDecodeState;

struct TProgressMgr {
  // First member again, because JpegProgressMonitor casts common->progress back to TProgressMgr.
  jpeg_progress_mgr Pub;
  TDecodeState* State;
  TJpegLoader* Loader;
  uint32_t LastTick;
  int LastPercent;
  // The first output row not yet reported; ReadAllRows sets it back to 0 for every output pass.
  int LastRow;
  bool Started;
};

// Everything one decode needs; lives outside the frames that longjmp skips.
struct TDecodeState {
  jpeg_decompress_struct Cinfo;
  TErrorMgr Err;
  TProgressMgr Progress;
  // Tells DestroyDecompressor whether there is anything to destroy, and RaiseLibraryError whether
  // Err holds a meaningful code.
  bool Created = false;
  TJStream* Stream = nullptr;
  TJpegLoader* Loader = nullptr;
  // Output rows, top row first, and the kind of output.
  uint8_t** Rows = nullptr;
  int32_t RowCount = 0;
  bool Cmyk = false;           // rows are converted from CMYK
  uint8_t* CmykRow = nullptr;  // one CMYK row
  bool Quantized = false;
  bool ColorTableMade = false;
  bool Buffered = false;
  J_DCT_METHOD FinalDct = JDCT_ISLOW;
  J_DITHER_MODE FinalDither = JDITHER_FS;
  boolean FinalTwoPass = TRUE;
  std::exception_ptr Pending;  // an exception of a callback, raised after the library is left
};

// Does nothing without a loader or a handler, which is how the header-only pass of LoadFromStream
// stays silent.
void ReportProgress(TDecodeState& s, TProgressStage stage, int percent, bool redraw, const TRect& r) {
  if (s.Loader && s.Loader->OnProgress) s.Loader->OnProgress(s.Loader, stage, static_cast<uint8_t>(percent), redraw, r);
}

// Called by the library again and again while it works. The scan limit is tested before anything
// else, so it also holds when no loader wants progress. Reports go out at most once per interval
// and only when the percentage has changed.
extern "C" void JpegProgressMonitor(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* pm = reinterpret_cast<TProgressMgr*>(common->progress);
  if (cinfo->input_scan_number > kMaxScans) ERREXIT(common, JERR_NOT_COMPILED);
  if (pm->Loader == nullptr) return;
  uint32_t now = SysTickCount();
  if (!pm->Started) {
    pm->Started = true;
    pm->LastTick = now;
    return;
  }
  // Unsigned subtraction keeps the interval right when the tick counter wraps round to 0.
  if (now - pm->LastTick < kProgressInterval) return;
  pm->LastTick = now;
  const jpeg_progress_mgr& p = pm->Pub;
  if (p.total_passes <= 0) return;
  // Counts finished passes plus the finished part of the current one: 1 of 2 passes done and 50 of
  // 100 units into the second gives 1.5 / 2, so 75 percent.
  double done = p.completed_passes + (p.pass_limit > 0 ? double(p.pass_counter) / double(p.pass_limit) : 0.0);
  int percent = static_cast<int>(100.0 * done / p.total_passes);
  if (percent == pm->LastPercent) return;
  pm->LastPercent = percent;
  int row = static_cast<int>(cinfo->output_scanline);
  TRect r;
  r.Left = 0;
  r.Right = static_cast<int32_t>(cinfo->output_width);
  r.Top = pm->LastRow;
  // A row above the last reported one means a new output pass has begun, so the rest of the
  // previous pass is reported: with LastRow 300, height 400 and row 20 the rectangle covers rows
  // 300 to 400.
  r.Bottom = row < pm->LastRow ? static_cast<int32_t>(cinfo->output_height) : row;
  pm->LastRow = row;
  bool failed = false;
  try {
    ReportProgress(*pm->State, TProgressStage::Running, percent, r.Bottom - r.Top > 3, r);
  } catch (...) {
    // A C++ exception must not travel through the library's C frames. It is stored here and raised
    // again by RaiseLibraryError; the jump waits until the catch block has been left, so that the
    // handler ends properly.
    pm->State->Pending = std::current_exception();
    failed = true;
  }
  if (failed) std::longjmp(pm->State->Err.Jump, 1);
}

// --- guarded steps ------------------------------------------------------------------------------
// Each step runs with the error exit armed. Steps keep no object with a destructor alive while
// they call the library: a longjmp skips their frames.

using TStep = void (*)(TDecodeState&);

// Returns false when the step was left by a jump. The jump target is valid only while this frame
// exists, so every step needs its own Guarded call, and a step must not keep the target for later.
bool Guarded(TDecodeState& s, TStep step) {
  if (setjmp(s.Err.Jump) != 0) return false;
  step(s);
  return true;
}

// The error manager has to be in place before jpeg_create_decompress, which can itself fail.
// Created is set before the call so that a half-made decompressor is still destroyed; InitState
// has zeroed the structure, which makes that possible.
void CreateDecompressor(TDecodeState& s) {
  InitErrorMgr(s.Err);
  s.Cinfo.err = &s.Err.Pub;
  s.Created = true;
  jpeg_create_decompress(&s.Cinfo);
}

// Clearing Created first makes a second call do nothing.
void DestroyDecompressor(TDecodeState& s) {
  if (s.Created) {
    s.Created = false;
    jpeg_destroy_decompress(&s.Cinfo);
  }
}

// Creates the decompressor over the stream and reads the header.
void StepReadHeader(TDecodeState& s) {
  CreateDecompressor(s);
  // Source and progress are attached after creation because jpeg_create_decompress clears the
  // structure and keeps little more than the error manager.
  SetJpegSource(&s.Cinfo, s.Stream);
  s.Progress.Pub.progress_monitor = JpegProgressMonitor;
  s.Cinfo.progress = &s.Progress.Pub;
  jpeg_read_header(&s.Cinfo, TRUE);
}

// For a file with several scans that is not shown in stages, the library reads all scans inside
// this call, so progress reports and the scan limit already matter here.
void StepStart(TDecodeState& s) { jpeg_start_decompress(&s.Cinfo); }

// Copies the palette that the quantizer chose into the loader, once per decode. It is called after
// a row was read, when the colour map exists. A one-component map is grey and fills red, green and
// blue alike.
void CopyColorMap(TDecodeState& s) {
  if (!s.Quantized || s.ColorTableMade || s.Cinfo.colormap == nullptr) return;
  TJpegLoader* loader = s.Loader;
  int n = s.Cinfo.actual_number_of_colors;
  if (n > 256) n = 256;
  for (int i = 0; i < n; ++i) {
    TJpegColorEntry& e = loader->ColorTable[i];
    if (s.Cinfo.out_color_components == 1) {
      e.R = e.G = e.B = s.Cinfo.colormap[0][i];
    } else {
      e.R = s.Cinfo.colormap[0][i];
      e.G = s.Cinfo.colormap[1][i];
      e.B = s.Cinfo.colormap[2][i];
    }
  }
  loader->ColorTableCount = n;
  s.ColorTableMade = true;
}

// Inverted (Adobe) CMYK, as the library delivers it for CMYK and YCCK files, to blue, green, red.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int32_t width) {
  for (int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned k = cmyk[3];
    // In inverted CMYK 255 means no ink, so each colour is simply multiplied by K; adding 127
    // rounds to the nearest value. With K 255, a value of 128 gives (32640 + 127) / 255 = 128;
    // with K 0 the result is black.
    bgr[2] = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
    bgr[0] = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
  }
}

// Runs one complete output pass, row by row. The library's own output_scanline chooses the target
// row, so a later pass overwrites the rows of the earlier one.
void ReadAllRows(TDecodeState& s) {
  j_decompress_ptr c = &s.Cinfo;
  s.Progress.LastRow = 0;
  while (c->output_scanline < c->output_height) {
    JDIMENSION y = c->output_scanline;
    // Rows holds exactly RowCount pointers; a row beyond them stops the decode instead of writing
    // outside the bitmap.
    if (static_cast<int32_t>(y) >= s.RowCount) ERREXIT(c, JERR_BAD_STATE);
    JSAMPROW row = s.Cmyk ? s.CmykRow : s.Rows[y];
    if (jpeg_read_scanlines(c, &row, 1) != 1) ERREXIT(c, JERR_BAD_STATE);
    if (s.Cmyk) CmykToBgr(s.CmykRow, s.Rows[y], static_cast<int32_t>(c->output_width));
    CopyColorMap(s);
  }
}

void StepReadRows(TDecodeState& s) {
  j_decompress_ptr c = &s.Cinfo;
  if (!s.Buffered) {
    ReadAllRows(s);
    return;
  }
  // Each round shows the picture as far as the scans have arrived, using the quick settings from
  // StepSetup. Once all input is in, one more pass with the saved final settings replaces that
  // preview.
  while (!jpeg_input_complete(c)) {
    jpeg_start_output(c, c->input_scan_number);
    ReadAllRows(s);
    jpeg_finish_output(c);
  }
  c->dct_method = s.FinalDct;
  c->dither_mode = s.FinalDither;
  c->two_pass_quantize = s.FinalTwoPass;
  jpeg_start_output(c, c->input_scan_number);
  ReadAllRows(s);
  jpeg_finish_output(c);
}

// The library accepts this only after all rows were read. An error here still discards the
// picture, as Decode treats it like a failed row.
void StepFinish(TDecodeState& s) { jpeg_finish_decompress(&s.Cinfo); }

// Destroys the decompressor on every way out of a decode.
struct TDecompressorGuard {
  TDecodeState& State;
  ~TDecompressorGuard() { DestroyDecompressor(State); }
};

// An exception stored from a progress callback takes precedence over the library code, since the
// jump it caused set no error code of its own.
[[noreturn]] void RaiseLibraryError(TDecodeState& s) {
  if (s.Pending) std::rethrow_exception(s.Pending);
  int code = s.Created ? s.Err.Pub.msg_code : 0;
  throw EJpegError(JpegErrorText(code), code);
}

// The library structures are plain C data and are zeroed by hand; the other members have their own
// initialisers. LastPercent starts at -1 so that 0 percent counts as a change.
void InitState(TDecodeState& s, TJStream* stream, TJpegLoader* loader) {
  std::memset(&s.Cinfo, 0, sizeof(s.Cinfo));
  std::memset(&s.Err, 0, sizeof(s.Err));
  std::memset(&s.Progress, 0, sizeof(s.Progress));
  s.Stream = stream;
  s.Loader = loader;
  s.Progress.State = &s;
  s.Progress.Loader = loader;
  s.Progress.LastPercent = -1;
}

}  // namespace

// --- TJStream -----------------------------------------------------------------------------------

void TJStream::SetSize(int32_t size) {
  if (size <= 0) {
    mSize = 0;
    mPosition = 0;
    return;
  }
  if (static_cast<size_t>(size) > mData.size()) mData.resize(static_cast<size_t>(size));
  mSize = size;
  if (mPosition > mSize) mPosition = mSize;
}

void TJStream::SetPosition(int32_t position) {
  if (position < 0) position = 0;
  if (position > mSize) position = mSize;
  mPosition = position;
}

// Returns fewer bytes than asked near the end and 0 at the end, which JpegFillInputBuffer takes as
// the end of the file.
int32_t TJStream::Read(void* buffer, int32_t count) {
  int32_t n = mSize - mPosition;
  if (count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(buffer, mData.data() + mPosition, static_cast<size_t>(n));
  mPosition += n;
  return n;
}

// --- TJpegLoader --------------------------------------------------------------------------------

TJpegLoader::TJpegLoader() = default;

void TJpegLoader::Dispose() {
  FreeAndNil(mData);
  TRefObject::Dispose();
}

// Reads from the stream's current position, at most maxCount bytes, and replaces earlier data. An
// empty read leaves an empty stream, for which Decode gives nil; a header that cannot be read
// raises an error.
void TJpegLoader::LoadFromStream(TStream* stream, int64_t maxCount) {
  int64_t count = stream->GetSize() - stream->GetPosition();
  if (maxCount < count) count = maxCount;
  if (count > INT32_MAX) count = INT32_MAX;
  if (count < 0) count = 0;
  FreeAndNil(mData);
  mData = New<TJPEGData>();
  TJStream& js = mData->Stream();
  js.SetSize(static_cast<int32_t>(count));
  int32_t got = count > 0 ? stream->Read(std::span<uint8_t>(js.Data(), static_cast<size_t>(count)), 0,
                                         static_cast<int32_t>(count))
                          : 0;
  // The size is cut to what was really read, so the decoder never sees the unread rest of the
  // buffer.
  js.SetSize(got);
  js.SetPosition(0);
  if (got <= 0) return;

  auto state = std::make_unique<TDecodeState>();
  InitState(*state, &js, nullptr);
  TDecompressorGuard guard{*state};
  if (!Guarded(*state, StepReadHeader)) RaiseLibraryError(*state);
  mData->Width = static_cast<int32_t>(state->Cinfo.image_width);
  mData->Height = static_cast<int32_t>(state->Cinfo.image_height);
  mData->Grayscale = state->Cinfo.jpeg_color_space == JCS_GRAYSCALE;
  Progressive = jpeg_has_multiple_scans(&state->Cinfo) != 0;
}

// Reports the full size from the header, not the reduced size of a scaled decode; both are 0
// before loading.
void TJpegLoader::GetSize(int32_t& width, int32_t& height) const {
  width = mData ? mData->Width : 0;
  height = mData ? mData->Height : 0;
}

namespace {

// Set-up of a decode after the header was read (runs guarded: the library may complain).
void StepSetup(TDecodeState& s) {
  j_decompress_ptr c = &s.Cinfo;
  TJpegLoader* loader = s.Loader;
  c->scale_num = 1;
  // Scale is a power of two: 0 to 3 decode at 1/1, 1/2, 1/4 and 1/8 of the size.
  c->scale_denom = 1u << (loader->Scale > 3 ? 3 : loader->Scale);
  c->do_block_smoothing = loader->BlockSmoothing ? TRUE : FALSE;
  s.Cmyk = c->num_components == 4 && (c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK);
  if (s.Cmyk) {
    // Four components do not fit 1- or 3-byte rows: they are converted to RGB row by row.
    c->out_color_space = JCS_CMYK;
    c->quantize_colors = FALSE;
  } else {
    if (loader->GrayscaleOutput) c->out_color_space = JCS_GRAYSCALE;
    bool quantize = c->out_color_space == JCS_GRAYSCALE || loader->Output8Bit;
    // JCS_EXT_BGR gives the byte order of a 24-bit bitmap directly. Quantized output stays RGB
    // because CopyColorMap reads the colour map in the order red, green, blue.
    if (c->out_color_space == JCS_RGB && !quantize) c->out_color_space = JCS_EXT_BGR;
    if (quantize) {
      c->quantize_colors = TRUE;
      c->desired_number_of_colors = 236;
    }
  }
  if (loader->FastMode) {
    c->dct_method = JDCT_IFAST;
    c->two_pass_quantize = FALSE;
    c->dither_mode = JDITHER_ORDERED;
  }
  s.Buffered = loader->ProgressiveDisplay && jpeg_has_multiple_scans(c);
  if (s.Buffered) {
    // The chosen quality settings are put aside for the last pass, and the preview passes get the
    // fast ones.
    s.FinalDct = c->dct_method;
    s.FinalDither = c->dither_mode;
    s.FinalTwoPass = c->two_pass_quantize;
    c->dct_method = JDCT_IFAST;
    c->dither_mode = JDITHER_ORDERED;
    c->two_pass_quantize = FALSE;
    // In buffered mode the library must know before it starts that a later pass may use two-pass
    // quantization; otherwise it could not switch to it.
    c->enable_2pass_quant = s.FinalTwoPass;
    c->buffered_image = TRUE;
  }
  s.Quantized = c->quantize_colors != 0;
  // Needed before the size test, as output_width and output_height are not set for the new scale
  // until then.
  jpeg_calc_output_dimensions(c);
  uint64_t pixels = uint64_t(c->output_width) * c->output_height;
  uint64_t full = uint64_t(c->image_width) * c->image_height;
  uint64_t bytes = static_cast<uint64_t>(s.Stream->Size());
  // The first limit applies to the scaled output, the second to the full size against the
  // compressed length. A file of 1000 bytes may claim at most 16384000 + 1048576 = 17432576
  // pixels. The test runs before Decode allocates the bitmap.
  if (pixels > kMaxOutputPixels || full > bytes * kMaxPixelsPerByte + (uint64_t(1) << 20))
    ERREXIT1(c, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
}

}  // namespace

// Gives nil when nothing is loaded. Header and set-up errors always raise; later errors raise only
// with RaiseDecodeErrors, and an EAbort from a progress handler always gives nil.
TDibBitmap* TJpegLoader::Decode(int32_t scale) {
  if (mData == nullptr || mData->Stream().Size() <= 0) return nullptr;
  ColorTableCount = 0;
  uint8_t savedScale = Scale;
  struct TRestoreScale {
    TJpegLoader* Loader;
    uint8_t Value;
    ~TRestoreScale() { Loader->Scale = Value; }
  } restore{this, savedScale};
  // StepSetup reads the scale from the loader, so the field is replaced for this call and restored
  // on every way out.
  Scale = static_cast<uint8_t>(scale < 0 ? 0 : scale > 3 ? 3 : scale);

  TJStream& js = mData->Stream();
  js.SetPosition(0);
  auto state = std::make_unique<TDecodeState>();
  TDecodeState& s = *state;
  InitState(s, &js, this);
  // Declared after state, so it is destroyed first and the decompressor goes while its memory
  // still exists.
  TDecompressorGuard guard{s};
  // Step 1: set-up; its failures reach the caller.
  if (!Guarded(s, StepReadHeader) || !Guarded(s, StepSetup)) RaiseLibraryError(s);

  // Steps 2 to 5: any failure gives nil.
  TFastDIB* dib = nullptr;
  try {
    ReportProgress(s, TProgressStage::Starting, 0, false, TRect{});
    if (!Guarded(s, StepStart)) RaiseLibraryError(s);
    j_decompress_ptr c = &s.Cinfo;
    // CMYK rows are converted to 24 bits whatever the 8-bit setting says.
    bool eightBit = !s.Cmyk && (Output8Bit || c->out_color_space == JCS_GRAYSCALE);
    int expected = s.Cmyk ? 4 : eightBit ? 1 : 3;
    // The bitmap's pixel size follows from this number. A row with more components than expected
    // would run past the end of its scan line, so a mismatch is refused before anything is
    // allocated.
    if (c->output_components != expected) throw EJpegError(JpegErrorText(JERR_CONVERSION_NOTIMPL), JERR_CONVERSION_NOTIMPL);
    int32_t w = static_cast<int32_t>(c->output_width);
    int32_t h = static_cast<int32_t>(c->output_height);
    dib = New<TFastDIB>();
    dib->SetSizeForWriting(w, h, eightBit ? 8 : 24);
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    // The library delivers the top row first, while scan lines are counted from the other end:
    // with 10 rows, row 0 goes to ScanLine(9).
    for (int32_t y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = dib->ScanLine(h - 1 - y);
    std::vector<uint8_t> cmykRow(s.Cmyk ? static_cast<size_t>(w) * 4 : 0);
    // These pointers lead into local vectors, so the row step has to run inside this block.
    s.Rows = rows.data();
    s.RowCount = h;
    s.CmykRow = cmykRow.data();
    if (!Guarded(s, StepReadRows) || !Guarded(s, StepFinish)) RaiseLibraryError(s);
    s.Rows = nullptr;
    ReportProgress(s, TProgressStage::Ending, 100, false, TRect{});
  } catch (const EAbort&) {
    FreeAndNil(dib);
    return nullptr;
  } catch (...) {
    FreeAndNil(dib);
    if (RaiseDecodeErrors) throw;
    return nullptr;
  }
  return dib->CreateBitmap(true);
}

// --- ICC profile ----------------------------------------------------------------------------------

namespace {

constexpr int64_t kMaxIccScanSize = 104857600;
const uint8_t kIccMarker[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// Tells which markers are followed by a two-byte length. Others, such as start and end of image,
// stand alone, and the scan goes on right behind them.
bool MarkerHasLength(uint8_t m) {
  return (m >= 0xC0 && m <= 0xCF) || (m >= 0xE0 && m <= 0xEF) || (m >= 0xDA && m <= 0xDD) || m == 0xFE;
}

bool ReadOne(TStream* stream, uint8_t& b) {
  return stream->Read(std::span<uint8_t>(&b, 1), 0, 1) == 1;
}

}  // namespace

// Collects the numbered ICC chunks and joins them. The result is all or nothing: a missing or
// contradictory chunk, or an exception, leaves bytes empty. Reading starts at the stream's current
// position, which must be the start of the JPEG, and the position is not restored.
void FindJpegIccData(TStream* stream, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (stream == nullptr) return;
  try {
    int64_t size = stream->GetSize();
    if (size > kMaxIccScanSize) return;
    // Chunks by sequence number (1-based) and the count the segments announce.
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<bool> seen;
    int chunkCount = 0;
    bool sawStart = false;
    bool consistent = true;
    for (;;) {
      uint8_t b = 0;
      if (!ReadOne(stream, b)) {
        LogWrite("Jpeg Marker expected");
        break;
      }
      if (b != 0xFF) {
        LogWrite("Error: marker expected at " + std::to_string(stream->GetPosition() - 1));
        break;
      }
      uint8_t marker = 0;
      if (!ReadOne(stream, marker)) break;
      bool eof = false;
      while (marker == 0xFF) {
        LogWrite("Error: duplicate $FF encountered at " + std::to_string(stream->GetPosition() - 1));
        if (!ReadOne(stream, marker)) {
          eof = true;
          break;
        }
      }
      if (eof) break;
      if (!sawStart) {
        // The first marker must be start of image; anything else is no JPEG and ends the search.
        if (marker != 0xD8) break;
        sawStart = true;
        continue;
      }
      int64_t length = 0;
      if (MarkerHasLength(marker)) {
        uint8_t hl[2];
        // The stored length counts its own two bytes: 0C 48 is 3144, which leaves 3142 bytes of
        // content and, behind the 14-byte ICC header, 3128 bytes of profile data.
        if (stream->Read(std::span<uint8_t>(hl, 2), 0, 2) == 2) length = ((hl[0] << 8) | hl[1]) - 2;
        if (length < 0) length = 0;
      }
      int64_t segmentStart = stream->GetPosition();
      if (marker == 0xE2 && length >= 14) {
        // An APP2 segment shorter than its 14-byte header is no ICC chunk and is passed over.
        uint8_t header[14];
        if (stream->Read(std::span<uint8_t>(header, 14), 0, 14) == 14 &&
            std::memcmp(header, kIccMarker, sizeof(kIccMarker)) == 0) {
          int seq = header[12];
          int count = header[13];
          int64_t dataLength = length - 14;
          // Numbers run from 1 to count, and all chunks must announce the same count. The data
          // length is checked against the rest of the stream before memory is reserved for it.
          if (seq == 0 || count == 0 || seq > count || (chunkCount != 0 && count != chunkCount) ||
              dataLength > size - stream->GetPosition()) {
            consistent = false;
          } else {
            if (chunkCount == 0) {
              chunkCount = count;
              chunks.resize(static_cast<size_t>(count));
              seen.assign(static_cast<size_t>(count), false);
            }
            // When a number occurs twice, the first chunk is kept.
            if (!seen[static_cast<size_t>(seq - 1)]) {
              std::vector<uint8_t>& chunk = chunks[static_cast<size_t>(seq - 1)];
              chunk.resize(static_cast<size_t>(dataLength));
              int32_t got = dataLength > 0 ? stream->Read(std::span<uint8_t>(chunk.data(), chunk.size()), 0,
                                                          static_cast<int32_t>(dataLength))
                                           : 0;
              if (got != dataLength) consistent = false;
              seen[static_cast<size_t>(seq - 1)] = true;
            }
          }
        }
      }
      // Compressed picture data follows a start-of-scan marker and cannot be walked by lengths, so
      // the search ends there.
      if (marker == 0xDA || marker == 0x00 || marker == 0xD9) break;
      // Jumps from the remembered start of the segment, so it does not matter how much of it was
      // read above.
      stream->SetPosition(segmentStart + length);
    }
    if (!consistent || chunkCount == 0) return;
    for (bool s : seen)
      if (!s) return;
    // Joined by sequence number, whatever order the segments had in the file.
    for (const auto& chunk : chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  } catch (...) {
    bytes.clear();
  }
}

// An exception while the profile is created gives nil, so a damaged profile does not stop the
// caller from loading the picture.
TColorProfile* ReadJpegIccProfile(TStream* stream, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  FindJpegIccData(stream, bytes);
  try {
    return CreateColorProfile(MakeDynByteArray(std::move(bytes)), name);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace slm
