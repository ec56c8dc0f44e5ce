/*
 * Asks the processor through CPUID for its vendor, family, model and feature bits, and the system
 * for the number of online processors. Ask fills one record, which CPUInfo keeps in a
 * function-local static, so the questions are put once and later calls return the same object.
 */
#include "imaging/pixels/winCPUInfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace slm {

uint32_t CPUFeaturesFromRegisters(uint32_t leaf1Edx, uint32_t extendedEdx) {
  uint32_t f = 0;
  if (leaf1Edx & (1u << 15)) f |= kCpuCMOV;
  if (leaf1Edx & (1u << 23)) f |= kCpuMMX;
  if (leaf1Edx & (1u << 25)) f |= kCpuSSE;
  if (leaf1Edx & (1u << 26)) f |= kCpuSSE2;
  if (extendedEdx & (1u << 22)) f |= kCpuMMXExt;
  if (extendedEdx & (1u << 31)) f |= kCpu3DNow;
  if (extendedEdx & (1u << 30)) f |= kCpu3DNowExt;
  return f;
}

namespace {

TCPUInfo Ask() {
  TCPUInfo info;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid_max answers 0 when the instruction is missing (the flags-register test).
  const unsigned highest = __get_cpuid_max(0, nullptr);
  if (highest > 0) {
    __cpuid(0, a, b, c, d);
    char vendor[12];
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    info.Vendor.assign(vendor, 12);
    __cpuid(1, a, b, c, d);
    info.Family = static_cast<int32_t>((a >> 8) & 15);
    info.Model = static_cast<int32_t>((a >> 4) & 15);
    const uint32_t leaf1 = d;
    uint32_t extended = 0;
    // The highest extended leaf must lie above 0x80000000 before 0x80000001 is read; otherwise
    // extended stays 0 and the three extended flags stay off.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) > 0x80000000u) {
      __cpuid(0x80000001u, a, b, c, d);
      extended = d;
    }
    info.Features = CPUFeaturesFromRegisters(leaf1, extended);
  }
#endif
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which the clamp turns into 1.
  info.ProcessorCount = static_cast<int32_t>(std::clamp<long>(n, 1, 255));
  return info;
}

}  // namespace

const TCPUInfo& CPUInfo() {
  static const TCPUInfo info = Ask();
  return info;
}

// A mask of several flags needs all of them present, and 0 gives false.
bool HasCPUFeature(uint32_t flag) { return (CPUInfo().Features & flag) == flag && flag != 0; }

namespace {
[[maybe_unused]] const TCPUInfo& kAskedAtStartup = CPUInfo();
}  // namespace

}  // namespace slm
