/*
 * Checks that copying a program under a new name keeps its bytes, fails for an existing target or
 * missing source, and that clearing a step item empties it.
 */
#include "document/archives/ResourceUtils.h"

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

TEST(ExeIcon, ProgramsAreCopiedOnceAndLinuxProgramsKeepTheirLook) {
  test::TempDir dir;
  // The literal is split because "E" is a hex digit and would otherwise join the escape.
  const std::string program = "\x7f" "ELF" + test::PatternText(100000, 3);
  test::WriteBytes(dir / "player", program);
  // The explicit length keeps the zero bytes.
  test::WriteBytes(dir / "icon.ico", std::string("\0\0\1\0\0\0", 6));
  EXPECT_TRUE(CopyExeWithIcon(dir.WPath("player"), dir.WPath("show"), dir.WPath("icon.ico")));
  EXPECT_EQ(test::ReadBytes(dir / "show"), program);
  EXPECT_FALSE(ReplaceExeIcon(dir.WPath("show"), dir.WPath("icon.ico")));
  EXPECT_EQ(test::ReadBytes(dir / "show"), program);
  EXPECT_FALSE(CopyExeWithIcon(dir.WPath("player"), dir.WPath("show"), dir.WPath("icon.ico")));  // exists
  EXPECT_FALSE(CopyExeWithIcon(dir.WPath("missing"), dir.WPath("other"), dir.WPath("icon.ico")));
  EXPECT_FALSE(test::Exists(dir / "other"));

  auto root = MakeRef<TStepItem>(u"", 1.0f);
  root->Steps.push_back(MakeRef<TStepItem>(u"copy", 0.5f));
  // Deliberately differs from the one step added, to show that Clear resets it.
  root->Count = 3;
  root->Clear();
  EXPECT_TRUE(root->Steps.empty());
  EXPECT_EQ(root->Count, 0);
}

}  // namespace
}  // namespace slm
