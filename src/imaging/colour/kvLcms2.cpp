/*
 * Opens ICC profiles with Little CMS, converts bitmap blocks between two of them, and finds the
 * profile files of the user, the system or the display. The functions working on profile bytes
 * share one binding from GetLcmsDll and close what they open through scope-bound handles. For the
 * display, GetDisplayProfilePath asks the ScreenProfileName hook, by default DisplayProfileName,
 * and ResolveColorProfilePath turns the name into the path of an existing file. The binding and
 * the system folder are shared state, each with its own lock.
 */
#include "imaging/colour/kvLcms2.h"

#include <dlfcn.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvColorProfileRes.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "platform/display/PlatformDisplay.h"

namespace slm {

std::u16string LcmsLibraryPath;
TScreenProfileNameGetter ScreenProfileName = DisplayProfileName;

namespace {

// Files of this size or larger are refused, which also keeps the size within the int32_t that
// ReadBuf is given.
constexpr int64_t kMaxProfileFileSize = 8388608;  // 8 MiB
constexpr const char16_t* kSystemColorFolder = u"/usr/share/color/icc";
constexpr const char16_t* kStandardProfileName = u"sRGB.icc";

std::mutex gBindingLock;
std::atomic<TLcmsDll*> gBinding{nullptr};

struct TBindingFinalizer {
  ~TBindingFinalizer() { Free(gBinding.exchange(nullptr)); }
};
TBindingFinalizer gBindingFinalizer;

// The flag is kept apart from the string because an empty folder is a valid cached answer. The
// folder is looked for once, so one created later goes unnoticed until the program restarts.
std::mutex gColorDirectoryLock;
bool gColorDirectoryAsked = false;
std::u16string gColorDirectory;

// Closes what it holds when it goes out of scope.
struct TProfileHandle {
  cmsHPROFILE Handle = nullptr;
  explicit TProfileHandle(void* handle) : Handle(handle) {}
  ~TProfileHandle() {
    if (Handle) cmsCloseProfile(Handle);
  }
  // A copy would close the same profile twice.
  TProfileHandle(const TProfileHandle&) = delete;
  TProfileHandle& operator=(const TProfileHandle&) = delete;
};

struct TTransformHandle {
  cmsHTRANSFORM Handle = nullptr;
  ~TTransformHandle() {
    if (Handle) cmsDeleteTransform(Handle);
  }
};

// On Linux a wchar_t holds a whole code point, so those above 0xFFFF are split in two: 0x1F600
// less 0x10000 is 0xF600, giving 0xD83D and 0xDE00. Surrogates and values past 0x10FFFF become
// 0xFFFD. Reading stops at a zero even before count is reached.
std::u16string WideCharsToUTF16(const wchar_t* text, size_t count) {
  std::u16string out;
  for (size_t i = 0; i < count && text[i] != 0; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Copies w pixels of each row of the block unchanged, in an order that never reads a row it has
// already written when source and target are one bitmap.
void CopyBlock(TSysBitmap* target, TSysBitmap* source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
               int32_t sy, int32_t bytesPerPixel) {
  if (target == source && x == sx && y == sy) return;
  // Moving three rows from 0 to 2 must write row 4 first, then 3 and 2. Going down, row 2 would be
  // overwritten before it is copied to row 4.
  const bool upwards = target == source && sy < y;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = upwards ? h - 1 - i : i;
    // A sideways shift within one bitmap overlaps inside the row, which memmove allows and memcpy
    // does not.
    std::memmove(target->ScanLine(y + row) + static_cast<ptrdiff_t>(x) * bytesPerPixel,
                 source->ScanLine(sy + row) + static_cast<ptrdiff_t>(sx) * bytesPerPixel,
                 static_cast<size_t>(w) * static_cast<size_t>(bytesPerPixel));
  }
}

}  // namespace

// --- the binding ---------------------------------------------------------------------------------

TLcmsDll::TLcmsDll() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&cmsCreateTransform), &info) != 0 && info.dli_fname)
    mPath = UTF8ToWide(info.dli_fname);
}

// Takes the lock only when a binding must be made or replaced, then looks again, since another
// thread may have done it meanwhile. With reload set, a binding that is not loaded is dropped and
// made anew, while a loaded one is kept. No reference is added for the caller.
TLcmsDll* GetLcmsDll(bool reload) {
  TLcmsDll* binding = gBinding.load(std::memory_order_acquire);
  if (binding && (!reload || binding->Loaded())) return binding;
  std::lock_guard<std::mutex> l(gBindingLock);
  binding = gBinding.load(std::memory_order_acquire);
  if (binding && reload && !binding->Loaded()) {
    gBinding.store(nullptr, std::memory_order_release);
    binding->Free();
    binding = nullptr;
  }
  if (!binding) {
    binding = New<TLcmsDll>();
    gBinding.store(binding, std::memory_order_release);
  }
  return binding;
}

bool LcmsAvailable() { return GetLcmsDll(false)->Loaded(); }

void GetLcmsDllPath(std::u16string& path) { path = GetLcmsDll(false)->Path(); }

// The two switches combine with one precalculation kind. A kind outside 1 to 3 adds no flag and
// leaves the choice to Little CMS.
uint32_t TransformFlags(bool blackPointCompensation, int32_t precalcKind, bool nullTransform) {
  uint32_t flags = 0;
  if (blackPointCompensation) flags |= kLcmsFlagBlackPointCompensation;
  if (nullTransform) flags |= kLcmsFlagNullTransform;
  switch (precalcKind) {
    case 1: flags |= kLcmsFlagNoOptimize; break;
    case 2: flags |= kLcmsFlagHighResPrecalc; break;
    case 3: flags |= kLcmsFlagLowResPrecalc; break;
    default: break;
  }
  return flags;
}

// Null when there is nothing to open or Little CMS rejects the bytes. A handle it returns must be
// closed, which the callers here leave to TProfileHandle.
void* OpenProfileFromBytes(TLcmsDll* binding, const TDynByteArray& bytes, int32_t start, int32_t count) {
  if (!binding || !binding->Loaded() || !bytes) return nullptr;
  ClipByteRange(DynByteArrayLength(bytes), start, count);
  if (count <= 0) return nullptr;
  return cmsOpenProfileFromMem(bytes->data() + start, static_cast<cmsUInt32Number>(count));
}

void GetIccProfileDescription(const TDynByteArray& iccBytes, std::u16string& text) {
  text.clear();
  TProfileHandle profile(OpenProfileFromBytes(GetLcmsDll(false), iccBytes, 0, kToEnd));
  if (!profile.Handle) return;
  std::vector<wchar_t> buffer(1000, 0);
  // The count is in bytes: "sRGB" with its terminator gives 20 where a wchar_t has 4 bytes, so 5
  // characters. Text beyond the buffer is cut off.
  const cmsUInt32Number n = cmsGetProfileInfo(profile.Handle, cmsInfoDescription, "en", "US", buffer.data(),
                                              static_cast<cmsUInt32Number>(buffer.size() * sizeof(wchar_t)));
  // The count includes a terminator; some profiles store one inside the text as well.
  if (n > sizeof(wchar_t)) text = WideCharsToUTF16(buffer.data(), std::min<size_t>(n / sizeof(wchar_t), buffer.size()));
}

// A file is accepted only if a transform from it to the built-in sRGB profile can be made, so a
// CMYK or grey profile is turned down here and not at the first conversion. An empty file gives
// null too, since there is nothing to open.
TColorProfile* LoadIccProfileFile(const std::u16string& fileName) {
  TLcmsDll* binding = GetLcmsDll(false);
  if (!binding->Loaded()) return nullptr;
  TDynByteArray bytes;
  try {
    auto file = TRef<TStream>::Adopt(OpenFileForRead(fileName));
    if (!file) return nullptr;
    const int64_t size = file->GetSize();
    if (size < 0 || size >= kMaxProfileFileSize) return nullptr;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && file->ReadBuf(data.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
      return nullptr;
    bytes = MakeDynByteArray(std::move(data));
  } catch (const std::exception&) {
    return nullptr;
  }
  cmsSetAdaptationState(0);
  bool usable = false;
  {
    TProfileHandle profile(OpenProfileFromBytes(binding, bytes, 0, kToEnd));
    TProfileHandle srgb(OpenProfileFromBytes(binding, ProfileDataSRGB().Bytes, 0, kToEnd));
    if (profile.Handle && srgb.Handle) {
      TTransformHandle test;
      test.Handle = cmsCreateTransform(profile.Handle, kLcmsTypeBGR8, srgb.Handle, kLcmsTypeBGR8, 0, 0);
      usable = test.Handle != nullptr;
    }
  }
  return usable ? CreateColorProfile(bytes, fileName) : nullptr;
}

// True means the colours were converted. On false the target is untouched when the library is not
// loaded or the bitmaps or rectangle do not fit, but holds an unconverted copy of the block when
// only the transform could not be made.
bool TransformBitmapIcc(TSysBitmap* target, TSysBitmap* source, const TRect& rect, int32_t precalcKind,
                        const TDynByteArray& sourceIcc, const TDynByteArray& targetIcc, const TPoint& sourceOrigin) {
  TLcmsDll* binding = GetLcmsDll(false);
  if (!binding->Loaded() || !target || !source) return false;
  TPixelFormat* format = target->PixelFormat();
  if (format != source->PixelFormat() || !format) return false;
  const int32_t bits = format->BitsPerPixel();
  if (bits != 24 && bits != 32) return false;
  int32_t x = rect.Left, y = rect.Top, w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  int32_t sx = sourceOrigin.X, sy = sourceOrigin.Y;
  if (!ClipCopyRect(x, y, w, h, sx, sy, target->Size(), source->Size())) return false;
  const int32_t bytesPerPixel = bits / 8;
  const uint32_t pixelType = bits == 24 ? kLcmsTypeBGR8 : kLcmsTypeBGRA8;

  cmsSetAdaptationState(0);
  // Declared outside the block because it outlives the two profiles: once created, a transform no
  // longer needs them open.
  TTransformHandle transform;
  {
    TProfileHandle from(nullptr), to(nullptr);
    if (sourceIcc && targetIcc) {
      from.Handle = OpenProfileFromBytes(binding, sourceIcc, 0, kToEnd);
      to.Handle = OpenProfileFromBytes(binding, targetIcc, 0, kToEnd);
      if (from.Handle && to.Handle)
        transform.Handle = cmsCreateTransform(from.Handle, pixelType, to.Handle, pixelType, INTENT_PERCEPTUAL,
                                              TransformFlags(false, precalcKind, false));
    }
  }
  if (!transform.Handle) {
    CopyBlock(target, source, x, y, w, h, sx, sy, bytesPerPixel);
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bytesPerPixel);
  if (target != source) {
    for (int32_t i = 0; i < h; ++i)
      cmsDoTransform(transform.Handle, source->ScanLine(sy + i) + static_cast<ptrdiff_t>(sx) * bytesPerPixel,
                     target->ScanLine(y + i) + static_cast<ptrdiff_t>(x) * bytesPerPixel,
                     static_cast<cmsUInt32Number>(w));
    return true;
  }
  // One bitmap: each row goes through a buffer that starts as the target's pixels (Little CMS
  // leaves the alpha bytes alone), rows in an order that reads every source row before it is written.
  std::vector<uint8_t> buffer(rowBytes);
  // The same row order as in CopyBlock. With sy equal to y either order works, because the buffer
  // separates reading from writing within a row.
  const bool upwards = sy < y;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = upwards ? h - 1 - i : i;
    uint8_t* to = target->ScanLine(y + row) + static_cast<ptrdiff_t>(x) * bytesPerPixel;
    const uint8_t* from = source->ScanLine(sy + row) + static_cast<ptrdiff_t>(sx) * bytesPerPixel;
    std::memcpy(buffer.data(), to, rowBytes);
    cmsDoTransform(transform.Handle, from, buffer.data(), static_cast<cmsUInt32Number>(w));
    std::memcpy(to, buffer.data(), rowBytes);
  }
  return true;
}

// --- installed profiles --------------------------------------------------------------------------

void GetColorDirectory(std::u16string& folder) {
  std::lock_guard<std::mutex> l(gColorDirectoryLock);
  if (!gColorDirectoryAsked) {
    gColorDirectoryAsked = true;
    const std::u16string system = kSystemColorFolder;
    gColorDirectory = DirectoryExistsW(system) ? system + u"/" : std::u16string();
  }
  folder = gColorDirectory;
}

// An XDG_DATA_HOME of /srv/data/ gives /srv/data/icc/. The answer is empty when neither variable
// helps, and the folder itself may not exist.
std::u16string UserColorDirectory() {
  // The user's data folder, until the folder functions provide it: XDG data home (an absolute
  // path, as the base-directory rules require), else ~/.local/share.
  std::string data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    data = std::string(home) + "/.local/share";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return UTF8ToWide(data + "/icc/");
}

// Tries the path as given, then the user's folder, then the system's, so a user's file wins over a
// system file of the same name. The path is changed only on success.
bool ResolveColorProfilePath(std::u16string& path) {
  if (path.empty()) return false;
  if (FileExistsW(path) && !DirectoryExistsW(path)) return true;
  std::u16string system;
  GetColorDirectory(system);
  for (const std::u16string& folder : {UserColorDirectory(), system}) {
    if (folder.empty()) continue;
    const std::u16string candidate = JoinPathW(folder, path);
    if (FileExistsW(candidate) && !DirectoryExistsW(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// Works in two calls. size is in bytes, terminator included: it comes in as the room in the buffer
// and goes out as the need, so a null buffer answers false but tells the size. A path of 29
// characters needs 60. An unknown id or a missing file leaves size as it was.
bool GetStandardColorSpaceProfile(const std::u16string& /*machineName*/, uint32_t profileId, char16_t* buffer,
                                  uint32_t& size) {
  if (profileId != kLcsSRGB && profileId != kLcsWindowsColorSpace) return false;
  std::u16string name = kStandardProfileName;
  if (!ResolveColorProfilePath(name)) return false;
  const uint32_t needed = static_cast<uint32_t>((name.size() + 1) * sizeof(char16_t));
  const uint32_t room = size;
  size = needed;
  if (!buffer || room < needed) return false;
  std::memcpy(buffer, name.c_str(), needed);
  return true;
}

void GetDisplayProfilePath(int32_t kind, std::u16string& path) {
  path.clear();
  if (kind == 0 && ScreenProfileName) {
    std::u16string name = ScreenProfileName();
    if (ResolveColorProfilePath(name)) {
      path = name;
      return;
    }
  }
  // Must start at zero: a refused request leaves it unchanged, and the test below then returns
  // with an empty path.
  uint32_t size = 0;
  const uint32_t id = static_cast<uint32_t>(kind);
  GetStandardColorSpaceProfile(std::u16string(), id, nullptr, size);
  if (size < 2) return;
  std::u16string buffer((size + 1) / 2, u'\0');
  if (!GetStandardColorSpaceProfile(std::u16string(), id, buffer.data(), size)) return;
  // Drops the terminator: 60 bytes make 30 units, of which (60 - 1) / 2 = 29 are the path.
  std::u16string name = buffer.substr(0, (size - 1) / 2);
  if (ResolveColorProfilePath(name)) path = name;
}

// Prefers the file the display names and writes one only when it hands over bare bytes. Failures
// give an empty string, which ResolveColorProfilePath refuses.
std::u16string DisplayProfileName() {
  std::vector<uint8_t> bytes;
  std::string file;
  if (!platform::DisplayColorProfile(bytes, file, size_t(kMaxProfileFileSize))) return std::u16string();
  if (!file.empty()) return UTF8ToWide(file);
  // A profile the display holds as bytes becomes a file of the user's cache, named by its content.
  std::string cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::u16string();
    cache = std::string(home) + "/.cache";
  }
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  static const char kHex[] = "0123456789abcdef";
  std::string name = "display-";
  // Sixteen hex digits, highest first. Equal bytes give an equal name, so a file already in the
  // cache is used again without writing.
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 15]);
  const std::u16string folder = UTF8ToWide(cache + "/slidemill");
  const std::u16string path = JoinPathW(folder, UTF8ToWide(name + ".icc"));
  try {
    if (!FileExistsW(path)) {
      ForceDirectoriesW(folder);
      auto stream = MakeRef<TSafeFileStream>(path, FILE_SHARE_READ);
      if (stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
        return std::u16string();
      // Reached only after the full length was written; a short write returns before it.
      stream->Commit();
    }
  } catch (const std::exception&) {
    return std::u16string();
  }
  return path;
}

}  // namespace slm
