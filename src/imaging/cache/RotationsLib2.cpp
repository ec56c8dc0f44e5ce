/*
 * Decides how a picture must be turned or mirrored when it is loaded, and records turns made by
 * hand. The orientation code comes from an information file in the picture's folder or, for JPEG
 * names without a record there, from the EXIF reader. OrientationProcessor turns the code into a
 * processing routine and exchanges the sides of the announced size where needed. Parsed
 * information files are remembered per folder under a mutex that reading and writing share. A
 * static object installs the general factory at start-up, while accessors get their own through
 * InstallRotationCallback.
 */
#include "imaging/cache/RotationsLib2.h"

#include <mutex>
#include <unordered_map>

#include "imaging/pixels/FastDIB.h"
#include "foundation/documents/kvIni.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/sysCorrectInvisiblePixels.h"
#include "foundation/streams/winFileAPI.h"
#include "platform/files/PlatformFiles.h"

namespace slm {

// When false, recorded codes are neither read nor written, and JPEG names go straight to EXIF.
bool UseManualRotations = true;
bool UseExif = true;

namespace {

uint8_t NoExifOrientation(const std::u16string&) { return 0; }

std::mutex& FolderInfoLock() {
  static std::mutex lock;
  return lock;
}

TPhaseCounter gAccessorPhase{0};

// The four orientations without mirroring; ReadRotationAngle applies no other code from an
// information file.
bool IsCode(int32_t v) { return v == 1 || v == 3 || v == 6 || v == 8; }

void FillInvisiblePixels(TBitmapStore*, TLoadRecord& record) {
  TBitmap* bitmap = record.Bitmap;
  if (bitmap == nullptr || bitmap->PixelFormat() == nullptr || !bitmap->PixelFormat()->HasAlpha()) return;
  // The fill writes into the pixels, so it needs a 32-bit DIB that this record owns. Any other
  // bitmap is copied first, which leaves a bitmap owned elsewhere untouched.
  if (!(record.Owned && bitmap->IsClass(TDibBitmap::Class()))) {
    TDibBitmap* dib = CreateDibBitmap(bitmap->Width(), bitmap->Height(), 32);
    try {
      dib->CopyFrom(bitmap);
    } catch (...) {
      dib->Free();
      throw;
    }
    // The old bitmap is released only after the copy has succeeded; if copying throws, the record
    // still holds it.
    if (record.Owned) bitmap->Free();
    record.Bitmap = dib;
    record.Owned = true;
  }
  auto* dib = static_cast<TDibBitmap*>(record.Bitmap);
  SLM_ASSERT(dib->Dib() != nullptr && dib->Dib()->BitCount() == 32, "Assertion failure");
  TPixelRows32 rows;
  rows.Width = dib->Width();
  rows.Height = dib->Height();
  for (int32_t y = 0; y < rows.Height; ++y) rows.Rows.push_back(dib->ScanLine32(y));
  CorrectInvisiblePixelRows(rows, gAccessorPhase);
}

// Each EXIF orientation as a turn followed, for the mirrored ones (2, 4, 5, 7), by exchanging left
// and right: 4 is the half turn mirrored, 5 the clockwise quarter turn, 7 the counter-clockwise one.
template <int Code, bool Fill>
void Orient(TBitmapStore* store, TLoadRecord& record) {
  // The turn must come before the mirroring. Rows "ab", "cd" turned clockwise are "ca", "db", and
  // mirrored then "ac", "bd", which is orientation 5. Mirroring first would give "db", "ca", which
  // is orientation 7.
  if constexpr (Code == 3 || Code == 4) Rotate180Processor(store, record);
  if constexpr (Code == 5 || Code == 6) RotateRightProcessor(store, record);
  if constexpr (Code == 7 || Code == 8) RotateLeftProcessor(store, record);
  if constexpr (Code == 2 || Code == 4 || Code == 5 || Code == 7) MirrorProcessor(store, record);
  if constexpr (Fill) FillInvisiblePixels(store, record);
}

// By orientation code (index 0 unused), without and with the invisible-pixel fill.
const TLevelProcessor kOrientations[9][2] = {
    {nullptr, nullptr},
    {nullptr, Orient<1, true>},
    {Orient<2, false>, Orient<2, true>},
    {Orient<3, false>, Orient<3, true>},
    {Orient<4, false>, Orient<4, true>},
    {Orient<5, false>, Orient<5, true>},
    {Orient<6, false>, Orient<6, true>},
    {Orient<7, false>, Orient<7, true>},
    {Orient<8, false>, Orient<8, true>},
};

void SwapSides(TImageParams& params) { std::swap(params.Size.X, params.Size.Y); }

struct TInstallRotations {
  TInstallRotations() { InstallRotationProcessor(); }
};
// Its constructor runs during static initialisation and puts GetRotationProcessor in place without
// an explicit call.
const TInstallRotations gInstallRotations;

}  // namespace

TExifOrientationReader ExifOrientationReader = NoExifOrientation;

bool IsJpegName(const std::u16string& fileName) {
  const std::u16string ext = LowerCaseW(ExtractFileExtW(fileName));
  return ext == u".jpg" || ext == u".jpe" || ext == u".jpeg";
}

bool IsRotatablePicture(const std::u16string& fileName) {
  const std::u16string ext = LowerCaseW(ExtractFileExtW(fileName));
  return ext == u".bmp" || ext == u".gif" || IsJpegName(fileName);
}

// The folder is left out because each information file serves its own folder, and lower case makes
// names differing only in case share a section. "A[1].JPG" becomes "a<1>.jpg"; brackets are
// replaced because they delimit a section header.
std::u16string RotationSectionName(const std::u16string& fileName) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  const std::u16string lower = LowerCaseW(ExtractFileNameW(fileName));
  std::u16string out;
  for (char16_t c : lower) {
    if (c == u'[') out.push_back(u'<');
    else if (c == u']') out.push_back(u'>');
    else if (c < 0x20 || c == 0x7F) {
      // A line break would end the section header and move the key into another section.
      out.push_back(u'%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Gives two results: value is the number as the reader returned it, and the return value is a code
// that can be used. A reading of 0 or 9 stays in value while 1, no change, is returned; a reader
// that throws gives 0 and 1.
int32_t ReadExifOrientation(const std::u16string& fileName, int32_t& value) {
  value = 0;
  try {
    value = ExifOrientationReader != nullptr ? ExifOrientationReader(fileName) : 0;
  } catch (...) {
    value = 0;
    return 1;
  }
  return value >= 1 && value <= 8 ? value : 1;
}

namespace {

// The folder information files of a folder as last parsed, by their identities: a picture load
// parses them again only when one of them changed.
struct TFolderInfo {
  platform::TFileIdentity NewId, OldId;
  TRef<TIniFile> New, Old;  // nil while the file is missing or unreadable
};
// Folders remembered at most; more start the memory afresh.
constexpr size_t kMaxFolderInfos = 64;
std::unordered_map<std::u16string, TFolderInfo> gFolderInfos;  // under FolderInfoLock

TRef<TIniFile> ParseFolderInfo(const std::u16string& path, const platform::TFileIdentity& id) {
  if (!id.Exists) return TRef<TIniFile>();
  try {
    auto ini = MakeRef<TIniFile>();
    if (ini->LoadFromFile(path)) return ini;
  } catch (...) {
    // An unreadable file records nothing.
  }
  return TRef<TIniFile>();
}

// The value recorded for the picture, -1 when none: the newer file first, then the older one (turns
// made before the newer file existed stay recorded only there).
int32_t RecordedValue(const std::u16string& fileName) {
  const std::u16string folder = ExtractFilePathW(fileName, false);
  const std::u16string newPath = JoinPathW(folder, kFolderInfoName);
  const std::u16string oldPath = JoinPathW(folder, kOldFolderInfoName);
  const platform::TFileIdentity newId = platform::FileIdentity(SysPath(newPath));
  const platform::TFileIdentity oldId = platform::FileIdentity(SysPath(oldPath));
  if (!newId.Exists && !oldId.Exists) return -1;
  const std::u16string section = RotationSectionName(fileName);
  // Held to the end of the function, because the parsed documents are shared between threads and
  // may be replaced below.
  std::lock_guard<std::mutex> guard(FolderInfoLock());
  // Clearing has to happen before the reference to this folder's entry is taken, or the reference
  // would dangle. A folder already remembered causes no clearing.
  if (gFolderInfos.size() >= kMaxFolderInfos && gFolderInfos.find(folder) == gFolderInfos.end()) gFolderInfos.clear();
  TFolderInfo& info = gFolderInfos[folder];
  if (!(info.NewId == newId)) {
    info.New = ParseFolderInfo(newPath, newId);
    // The identity is stored even when parsing failed, so an unreadable file is not tried again
    // until it changes.
    info.NewId = newId;
  }
  if (!(info.OldId == oldId)) {
    info.Old = ParseFolderInfo(oldPath, oldId);
    info.OldId = oldId;
  }
  int32_t value = -1;
  try {
    if (info.New) value = info.New->ReadInteger(section, u"RotationAngle", -1);
    if (value == -1 && info.Old) value = info.Old->ReadInteger(section, u"RotationAngle", -1);
  } catch (...) {
    value = -1;
  }
  return value;
}

}  // namespace

int32_t ReadRotationAngle(const std::u16string& fileName, int32_t& stored) {
  stored = 1;
  int32_t result = 1;
  if (fileName.empty()) return result;
  bool found = false;
  if (UseManualRotations) {
    const int32_t value = RecordedValue(fileName);
    if (value != -1) {
      // Any recorded value shuts out EXIF, even one that is not applied: a recorded 5 gives stored
      // 5 and result 1.
      found = true;
      stored = value;
      if (IsCode(value)) result = value;
    }
  }
  if (!found && UseExif && IsJpegName(fileName)) {
    int32_t value = 0;
    result = ReadExifOrientation(fileName, value);
    stored = value;
  }
  // Only the lower end is limited: 0 becomes 1, while a 9 read from EXIF stays 9 in stored
  // although the result is 1.
  if (stored < 1) stored = 1;
  return result;
}

void WriteRotationAngle(const std::u16string& fileName, int32_t code) {
  if (!UseManualRotations || fileName.empty() || !FileExistsW(fileName)) return;
  std::lock_guard<std::mutex> guard(FolderInfoLock());
  try {
    const std::u16string folder = ExtractFilePathW(fileName, false);
    const std::u16string info = JoinPathW(folder, kFolderInfoName);
    auto ini = MakeRef<TIniFile>();
    // The existing file is loaded first so that the records of the folder's other pictures survive
    // the save.
    if (FileExistsW(info)) ini->LoadFromFile(info);
    ini->WriteInteger(RotationSectionName(fileName), u"RotationAngle", code);
    // Forgetting the folder makes the next RecordedValue parse the file again, whatever its
    // identity says. The mutex is held until the save is over, so no reader can remember the old
    // content in between.
    gFolderInfos.erase(folder);
    if (!ini->SaveToFile(info)) return;
    const int32_t attributes = FileAPI->GetAttributes(info);
    if (attributes != -1 && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0)
      FileAPI->SetAttributes(info, static_cast<uint32_t>(attributes) | FILE_ATTRIBUTE_HIDDEN);
  } catch (...) {
  }
}

TRotationCallbackClass* TRotationCallbackClass::Instance() {
  static TRotationCallbackClass instance;
  return &instance;
}

namespace {

TLevelProcessor OrientationProcessor(TImageParams& params, bool fill) {
  int32_t stored = 1;
  const int32_t code = ReadRotationAngle(params.Name, stored);
  if (code < 1 || code > 8) return nullptr;
  // Orientations 5 to 8 lie on their side.
  if (code >= 5) SwapSides(params);
  // For code 1 without the fill the table holds nullptr, as there is nothing to do; with the fill
  // it holds a routine that only fills.
  return kOrientations[code][fill ? 1 : 0];
}

}  // namespace

TLevelProcessor GetRotationProcessor(void*, TImageParams& params) { return OrientationProcessor(params, false); }

TLevelProcessor GetAccessorRotationProcessor(void*, TImageParams& params) {
  // Containers are left out because WriteContainer has already recoloured their invisible pixels
  // before saving.
  const bool fill = params.PixelFormat != nullptr && params.PixelFormat->HasAlpha() &&
                    UpperCaseW(ExtractFileExtW(params.Name)) != u".KVGFX";
  return OrientationProcessor(params, fill);
}

void InstallRotationCallback(TAccessorRotationCallback* accessor) {
  SLM_ASSERT(accessor != nullptr, "Assertion failure");
  accessor->Routine = GetAccessorRotationProcessor;
  accessor->Data = TRotationCallbackClass::Instance();
}

void InstallRotationProcessor() {
  LevelProcessorFactory = GetRotationProcessor;
  LevelProcessorFactoryData = TRotationCallbackClass::Instance();
}

// The body is empty on purpose: a call from elsewhere makes the linker keep this unit in a static
// library, and with it the start-up object above.
void LinkRotationsUnit() {}

}  // namespace slm
