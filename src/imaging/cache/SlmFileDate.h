// File date stamps: a file's last-write time in local time as a system-time record and as the
// stamp text that the suite's index files store and compare (see SystemTimeToString in kvTime).
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

// A file time (100-nanosecond intervals since 1601 UTC) as local time.
TSystemTime FileTimeToLocalSystemTime(int64_t fileTime);
// The last-write time of the file in local time, from a listing of its folder; false when the
// file is not listed (also when listing fails).
bool GetFileDate(const std::u16string& fileName, TSystemTime& time);
// The stamp of the file; eight zeros when its date cannot be read.
void GetFileDateText(const std::u16string& fileName, std::u16string& text);
// The file's stamp equals the text.
bool FileDateEquals(const std::u16string& fileName, const std::u16string& text);
// The text is empty or differs from the file's stamp.
bool FileDateDiffers(const std::u16string& fileName, const std::u16string& text);

}  // namespace slm
