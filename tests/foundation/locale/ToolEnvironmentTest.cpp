// The locale of the tools a test runs: text beyond ASCII reaches them as characters also where the
// environment names no locale, and a locale the test names itself reaches them unchanged.
#include <gtest/gtest.h>

#include <string>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

TEST(ToolEnvironment, ToolsReadUtf8WithoutALocaleAndKeepTheTestsOwn) {
  struct Case {
    const char* Name;
    const char* LcAll;  // nullptr: unset
    const char* Characters;
  };
  const Case cases[] = {
      {"no locale named", nullptr, "1"},
      {"an empty LC_ALL", "", "1"},
      {"the test's own C locale", "C", "2"},
  };
  // "é": two bytes, one character in a UTF-8 locale.
  const std::string count = "printf '\\303\\251' | wc -m";
  for (const Case& c : cases) {
    test::EnvGuard env({"LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"});
    env.Set("LC_ALL", c.LcAll);
    bool ok = false;
    EXPECT_EQ(test::RunOutput({"sh", "-c", count}, &ok), c.Characters) << c.Name << ": RunOutput";
    EXPECT_TRUE(ok) << c.Name;
    test::TempDir dir;
    const pid_t pid = test::Spawn({"sh", "-c", count + " > '" + dir / "count" + "'"});
    ASSERT_GT(pid, 0) << c.Name;
    EXPECT_EQ(test::ExitCodeOf(pid), 0) << c.Name;
    EXPECT_EQ(test::ReadBytes(dir / "count"), std::string(c.Characters) + "\n") << c.Name << ": Spawn";
  }
}

}  // namespace
}  // namespace slm
