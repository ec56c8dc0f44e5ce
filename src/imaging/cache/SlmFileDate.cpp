/*
 * Reads a file's last-write time and turns it into a local-time record or stamp text for
 * comparison. GetFileDate picks the file's entry out of a folder listing and converts its time;
 * GetFileDateText formats the result, and both comparison functions build on that text. Failures
 * never reach the caller as exceptions from the listing: they end as false or as the stamp of an
 * empty record.
 */
#include "imaging/cache/SlmFileDate.h"

#include <ctime>

#include "foundation/locale/kvTime.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

constexpr int64_t kFileTicksPerSecond = 10000000;

}  // namespace

// The division must round down for times before 1970, since C++ rounds towards zero. One tick
// before the epoch gives seconds 0 and rest -1, which become second -1 and rest 9999999, hence 999
// milliseconds.
TSystemTime FileTimeToLocalSystemTime(int64_t fileTime) {
  int64_t ticks = fileTime - kFileTimeOfUnixEpoch;
  int64_t seconds = ticks / kFileTicksPerSecond;
  int64_t rest = ticks % kFileTicksPerSecond;
  if (rest < 0) {
    rest += kFileTicksPerSecond;
    --seconds;
  }
  TSystemTime out;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return out;
  out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  out.wDay = static_cast<uint16_t>(tm.tm_mday);
  out.wHour = static_cast<uint16_t>(tm.tm_hour);
  out.wMinute = static_cast<uint16_t>(tm.tm_min);
  // A leap second shows as the 59th.
  out.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  out.wMilliseconds = static_cast<uint16_t>(rest / 10000);
  return out;
}

bool GetFileDate(const std::u16string& fileName, TSystemTime& time) {
  // The file's own entry of the listing: names here may hold "*" or "?", which a mask would widen,
  // so the entry is picked by its exact name.
  const std::u16string name = ExtractFileNameW(fileName);
  if (name.empty()) return false;
  TFindData data;
  TSearchHandle search = kNoSearchHandle;
  bool found = false;
  try {
    search = FileAPI->FindFirst(fileName, data);
    if (search == kNoSearchHandle) return false;
    do {
      if (data.Name == name && (data.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        time = FileTimeToLocalSystemTime(data.LastWriteTime);
        found = true;
        break;
      }
    } while (FileAPI->FindNext(search, data));
  } catch (...) {
    found = false;
  }
  // Closing after the catch block releases the search handle also when FindNext raised.
  if (search != kNoSearchHandle) FileAPI->FindClose(search);
  return found;
}

void GetFileDateText(const std::u16string& fileName, std::u16string& text) {
  TSystemTime time;
  if (!GetFileDate(fileName, time)) time = TSystemTime{};
  SystemTimeToString(time, text);
}

bool FileDateEquals(const std::u16string& fileName, const std::u16string& text) {
  std::u16string stamp;
  GetFileDateText(fileName, stamp);
  return stamp == text;
}

// An empty text counts as different at once, without listing the folder.
bool FileDateDiffers(const std::u16string& fileName, const std::u16string& text) {
  return text.empty() || !FileDateEquals(fileName, text);
}

}  // namespace slm
