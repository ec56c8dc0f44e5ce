#include "imaging/cache/RotationsLib2.h"

#include <mutex>

#include "imaging/pixels/FastDIB.h"
#include "foundation/documents/kvIni.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/sysCorrectInvisiblePixels.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

bool UseManualRotations = true;
bool UseExif = true;

namespace {

uint8_t NoExifOrientation(const std::u16string&) { return 0; }

std::mutex& FolderInfoLock() {
  static std::mutex lock;
  return lock;
}

TPhaseCounter gAccessorPhase{0};

bool IsCode(int32_t v) { return v == 1 || v == 3 || v == 6 || v == 8; }

void FillInvisiblePixels(TBitmapStore*, TLoadRecord& record) {
  TBitmap* bitmap = record.Bitmap;
  if (bitmap == nullptr || bitmap->PixelFormat() == nullptr || !bitmap->PixelFormat()->HasAlpha()) return;
  if (!(record.Owned && bitmap->IsClass(TDibBitmap::Class()))) {
    TDibBitmap* dib = CreateDibBitmap(bitmap->Width(), bitmap->Height(), 32);
    try {
      dib->CopyFrom(bitmap);
    } catch (...) {
      dib->Free();
      throw;
    }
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

void Rotate180Fill(TBitmapStore* store, TLoadRecord& record) {
  Rotate180Processor(store, record);
  FillInvisiblePixels(store, record);
}

void RotateRightFill(TBitmapStore* store, TLoadRecord& record) {
  RotateRightProcessor(store, record);
  FillInvisiblePixels(store, record);
}

void RotateLeftFill(TBitmapStore* store, TLoadRecord& record) {
  RotateLeftProcessor(store, record);
  FillInvisiblePixels(store, record);
}

void SwapSides(TImageParams& params) { std::swap(params.Size.X, params.Size.Y); }

struct TInstallRotations {
  TInstallRotations() { InstallRotationProcessor(); }
};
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

int32_t ReadExifOrientation(const std::u16string& fileName, int32_t& value) {
  value = 0;
  try {
    value = ExifOrientationReader != nullptr ? ExifOrientationReader(fileName) : 0;
  } catch (...) {
    value = 0;
    return 1;
  }
  return value == 3 || value == 6 || value == 8 ? value : 1;
}

int32_t ReadRotationAngle(const std::u16string& fileName, int32_t& stored) {
  stored = 1;
  int32_t result = 1;
  if (fileName.empty()) return result;
  bool found = false;
  if (UseManualRotations) {
    const std::u16string folder = ExtractFilePathW(fileName, false);
    std::u16string info = JoinPathW(folder, kFolderInfoName);
    if (!FileExistsW(info)) info = JoinPathW(folder, kOldFolderInfoName);
    if (FileExistsW(info)) {
      int32_t value = -1;
      {
        std::lock_guard<std::mutex> guard(FolderInfoLock());
        try {
          auto ini = MakeRef<TIniFile>();
          if (ini->LoadFromFile(info)) value = ini->ReadInteger(RotationSectionName(fileName), u"RotationAngle", -1);
        } catch (...) {
          value = -1;
        }
      }
      if (value != -1) {
        found = true;
        stored = value;
        if (IsCode(value)) result = value;
      }
    }
  }
  if (!found && UseExif && IsJpegName(fileName)) {
    int32_t value = 0;
    result = ReadExifOrientation(fileName, value);
    stored = value;
  }
  if (stored < 1) stored = 1;
  return result;
}

void WriteRotationAngle(const std::u16string& fileName, int32_t code) {
  if (!UseManualRotations || fileName.empty() || !FileExistsW(fileName)) return;
  std::lock_guard<std::mutex> guard(FolderInfoLock());
  try {
    const std::u16string info = JoinPathW(ExtractFilePathW(fileName, false), kFolderInfoName);
    auto ini = MakeRef<TIniFile>();
    if (FileExistsW(info)) ini->LoadFromFile(info);
    ini->WriteInteger(RotationSectionName(fileName), u"RotationAngle", code);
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

TLevelProcessor GetRotationProcessor(void*, TImageParams& params) {
  int32_t stored = 1;
  switch (ReadRotationAngle(params.Name, stored)) {
    case 3:
      return Rotate180Processor;
    case 6:
      SwapSides(params);
      return RotateRightProcessor;
    case 8:
      SwapSides(params);
      return RotateLeftProcessor;
    default:
      return nullptr;
  }
}

TLevelProcessor GetAccessorRotationProcessor(void*, TImageParams& params) {
  const bool fill = params.PixelFormat != nullptr && params.PixelFormat->HasAlpha() &&
                    UpperCaseW(ExtractFileExtW(params.Name)) != u".KVGFX";
  int32_t stored = 1;
  switch (ReadRotationAngle(params.Name, stored)) {
    case 1:
      return fill ? FillInvisiblePixels : nullptr;
    case 3:
      return fill ? Rotate180Fill : Rotate180Processor;
    case 6:
      SwapSides(params);
      return fill ? RotateRightFill : RotateRightProcessor;
    case 8:
      SwapSides(params);
      return fill ? RotateLeftFill : RotateLeftProcessor;
    default:
      return nullptr;
  }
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

void LinkRotationsUnit() {}

}  // namespace slm
