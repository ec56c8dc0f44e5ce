// What the processor offers, asked once at start-up. Pixel routines no longer depend on it: every
// routine has one portable form that the compiler vectorises; the information stays for reports.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Feature flags.
constexpr uint32_t kCpuCMOV = 1;         // leaf 1, EDX bit 15
constexpr uint32_t kCpuMMX = 2;          // leaf 1, EDX bit 23
constexpr uint32_t kCpuMMXExt = 4;       // leaf 0x80000001, EDX bit 22
constexpr uint32_t kCpuSSE = 8;          // leaf 1, EDX bit 25
constexpr uint32_t kCpuSSE2 = 0x10;      // leaf 1, EDX bit 26
constexpr uint32_t kCpu3DNow = 0x20;     // leaf 0x80000001, EDX bit 31
constexpr uint32_t kCpu3DNowExt = 0x40;  // leaf 0x80000001, EDX bit 30

struct TCPUInfo {
  std::string Vendor;  // the 12 characters of leaf 0 (EBX, EDX, ECX); empty without CPUID
  int32_t Family = 0;  // bits 8-11 of EAX of leaf 1
  int32_t Model = 0;   // bits 4-7
  int32_t ProcessorCount = 1;
  uint32_t Features = 0;
};

// Filled on first use (the unit's initialisation asks at start-up); read-only afterwards.
const TCPUInfo& CPUInfo();
bool HasCPUFeature(uint32_t flag);

// The flags of the given registers: leaf 1 EDX and leaf 0x80000001 EDX (0 when absent).
uint32_t CPUFeaturesFromRegisters(uint32_t leaf1Edx, uint32_t extendedEdx);

}  // namespace slm
