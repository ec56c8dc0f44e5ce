/*
 * Checks processor feature detection in two ways. Fixed register values go through
 * CPUFeaturesFromRegisters, whose result depends on its arguments alone, and the values found on
 * the running machine are compared with /proc/cpuinfo. On a processor other than x86 the feature
 * word has to be zero instead.
 */
#include "imaging/pixels/winCPUInfo.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <fstream>
#include <set>
#include <sstream>

namespace slm {
namespace {

TEST(CPUInfo, FlagsFromRegisterBits) {
  struct Case {
    uint32_t leaf1, extended, want;
  };
  // The all-ones row expects exactly 0x7F, so register bits outside the tested ones must not leak
  // into the result. The last row sets every leaf1 bit except the four tested ones and must give
  // 0.
  const Case cases[] = {
      {1u << 15, 0, kCpuCMOV},         {1u << 23, 0, kCpuMMX},          {1u << 25, 0, kCpuSSE},
      {1u << 26, 0, kCpuSSE2},         {0, 1u << 22, kCpuMMXExt},       {0, 1u << 31, kCpu3DNow},
      {0, 1u << 30, kCpu3DNowExt},     {0xFFFFFFFFu, 0xFFFFFFFFu, 0x7F}, {~((1u << 15) | (1u << 23) | (1u << 25) | (1u << 26)), 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CPUFeaturesFromRegisters(c.leaf1, c.extended), c.want) << c.leaf1;
}

// The kernel's view of the same processor.
std::set<std::string> KernelFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line.substr(line.find(':') + 1));
      std::set<std::string> flags;
      for (std::string w; words >> w;) flags.insert(w);
      // The first matching line is enough. A missing file or line ends in an empty set, which the
      // caller rules out before comparing.
      return flags;
    }
  return {};
}

TEST(CPUInfo, AgreesWithTheKernel) {
  const TCPUInfo& info = CPUInfo();
  EXPECT_GE(info.ProcessorCount, 1);
  EXPECT_LE(info.ProcessorCount, 255);
#if defined(__x86_64__) || defined(__i386__)
  const std::set<std::string> flags = KernelFlags();
  SLM_REQUIRE(!flags.empty(), "no /proc/cpuinfo flags");
  EXPECT_EQ(info.Vendor.size(), 12u);
  EXPECT_EQ(HasCPUFeature(kCpuMMX), flags.count("mmx") == 1);
  EXPECT_EQ(HasCPUFeature(kCpuSSE), flags.count("sse") == 1);
  EXPECT_EQ(HasCPUFeature(kCpuSSE2), flags.count("sse2") == 1);
  EXPECT_EQ(HasCPUFeature(kCpuCMOV), flags.count("cmov") == 1);
  EXPECT_EQ(HasCPUFeature(kCpu3DNow), flags.count("3dnow") == 1);
  EXPECT_EQ(HasCPUFeature(kCpuMMXExt), flags.count("mmxext") == 1);
#else
  EXPECT_EQ(info.Features, 0u);
#endif
  // An empty mask must count as absent; a plain (Features & mask) == mask test would report it as
  // present.
  EXPECT_FALSE(HasCPUFeature(0));
}

}  // namespace
}  // namespace slm
