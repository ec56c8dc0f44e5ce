// Picture rotation: the turn a user gave a picture, recorded per folder in "KorvellFolderInfo2.ini"
// (the older "KorvellFolderInfo.ini" is still read), or else a JPEG's EXIF orientation, and the
// level-processor callbacks that turn every picture while it loads. Turns are EXIF orientation
// codes: 1 as stored, 3 half turn, 6 quarter turn clockwise, 8 quarter turn counter-clockwise; a
// JPEG's EXIF orientation may also be a mirrored one (2, 4, 5, 7), which loads turned and mirrored.
//
// The folder information file is an INI document with a section per turned picture (its file name,
// lower-cased, "[" written "<" and "]" ">", control characters as "%" and two hexadecimal digits)
// holding "RotationAngle". A turn recorded in the newer file wins; one recorded only in the older
// file still counts. Every read and write of such a file runs under one process-wide lock, and a
// file is parsed once per change (told by its identity), not once per picture.
//
// Hooks: the EXIF reader belongs to the slide subsystem, which fills ExifOrientationReader at
// start-up (InstallSlideImagingServices); until then pictures count as not turned by EXIF.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvImage.h"

namespace slm {

constexpr const char16_t* kFolderInfoName = u"KorvellFolderInfo2.ini";
constexpr const char16_t* kOldFolderInfoName = u"KorvellFolderInfo.ini";

// The settings "UseManualRotations" and "UseExif" (both on by default), which the main window
// sets from the program settings.
extern bool UseManualRotations;
extern bool UseExif;

// (file name) -> the EXIF orientation value (tag 274) of the file, 0 when it has none; may raise.
using TExifOrientationReader = uint8_t (*)(const std::u16string& fileName);
extern TExifOrientationReader ExifOrientationReader;

// The code of a picture: 1, 3, 6 or 8 from the folder information, any of 1 to 8 from EXIF; stored
// is what the folder information holds (or the EXIF orientation), at least 1.
int32_t ReadRotationAngle(const std::u16string& fileName, int32_t& stored);
// Records the code in the folder information file of the picture's folder; errors are ignored.
void WriteRotationAngle(const std::u16string& fileName, int32_t code);
// ".jpg", ".jpe" or ".jpeg" (any case).
bool IsJpegName(const std::u16string& fileName);
// ".bmp", ".gif", ".jpg", ".jpe" or ".jpeg" (any case).
bool IsRotatablePicture(const std::u16string& fileName);
// The file's EXIF orientation when it is one of 1 to 8, else 1 (also on any error); value is the
// orientation read (0 when none).
int32_t ReadExifOrientation(const std::u16string& fileName, int32_t& value);
// The picture's section name in the folder information file.
std::u16string RotationSectionName(const std::u16string& fileName);

// The class whose pointer the callbacks are installed with, as the data half of the
// (routine, data) pairs that stores and file accessors hold.
class TRotationCallbackClass {
 public:
  static TRotationCallbackClass* Instance();
};

// The level-processor factory of the bitmap stores: by the code of the store's file name, the
// processor that turns and mirrors the picture upright, with width and height exchanged for 5 to 8;
// nil for 1.
TLevelProcessor GetRotationProcessor(void* data, TImageParams& params);
// The same for the media file accessor, which also recolours the invisible pixels of pictures with
// alpha (not of containers, which are recoloured when written): the accessor (slide subsystem)
// installs it with TRotationCallbackClass::Instance() as its data.
TLevelProcessor GetAccessorRotationProcessor(void* data, TImageParams& params);
// The (routine, data) pair that a media file accessor (slide subsystem) asks for a level processor
// whenever it creates a picture store. The accessor owns the pair; imaging only fills it.
struct TAccessorRotationCallback {
  TLevelProcessorFactory Routine = nullptr;
  void* Data = nullptr;
};
// Installs GetAccessorRotationProcessor with TRotationCallbackClass::Instance() into an accessor's
// pair; a missing accessor is an assertion. The slide subsystem calls it for its shared accessor
// (the accessor lives above imaging, so imaging cannot install it by itself at start-up).
void InstallRotationCallback(TAccessorRotationCallback* accessor);

// Puts GetRotationProcessor into the registry's LevelProcessorFactory hook (the unit does so at
// start-up when linked; programs call LinkRotationsUnit to make sure it is).
void InstallRotationProcessor();
void LinkRotationsUnit();

}  // namespace slm
