// A system time from its fields, for tables of dates in tests.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"

namespace slm::test {

inline TSystemTime SystemTimeOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TSystemTime t;
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(mo);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  t.wSecond = static_cast<uint16_t>(s);
  t.wMilliseconds = static_cast<uint16_t>(ms);
  return t;
}

}  // namespace slm::test
