/*
 * Tests how names and paths are matched to real files, how folder objects are chained from them,
 * and which folders stand behind the special folder ids. Most tests work on a small tree made
 * afresh for each of them, in which two folders differ only in case. Results are compared as
 * UTF-8, while the functions under test take and return UTF-16.
 */
#include "foundation/desktop/winShellUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::W;
using test::U8;

// The tree holds both "beta" and "BETA" in one folder, so the tests need a file system that tells
// case apart.
class ShellUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdir makes one level at a time, so a parent has to stand before its children in this list.
    for (const char* d : {"/Alpha", "/Alpha/beta", "/Alpha/beta/Gamma", "/Alpha/BETA"})
      ASSERT_EQ(::mkdir((dir.Path() + d).c_str(), 0700), 0);
    test::WriteBytes(dir / "Alpha/beta/Gamma/file.TXT", "x");
  }
  test::TempDir dir;
};

// An exact match wins over one that ignores case. "Beta" has no exact match and fits both folders;
// "BETA" is taken because B (0x42) sorts before b (0x62).
TEST_F(ShellUtilsTest, FindChildByNamePrefersTheExactNameThenIgnoresCase) {
  struct Case {
    const char* name;
    bool found;
    const char* child;
  } cases[] = {
      {"beta", true, "beta"},     // exact, although "BETA" exists too
      {"BETA", true, "BETA"},
      {"Beta", true, "BETA"},     // of the two that match ignoring case, the first in code-unit order
      {"missing", false, ""},
      {"", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {"beta/Gamma", false, ""},  // one name only
  };
  for (const Case& c : cases) {
    // Starts with text in it, so the cases that find nothing also show that the result is cleared.
    std::u16string child = u"stale";
    EXPECT_EQ(FindChildByName(W(dir / "Alpha"), W(c.name), child), c.found) << c.name;
    EXPECT_EQ(U8(child), c.child) << c.name;
  }
}

// Each part is looked up in the folder found so far: "alpha" becomes "Alpha", "beta" is already
// exact, "gamma" becomes "Gamma" and "FILE.txt" becomes "file.TXT". Doubled and closing slashes
// drop out.
TEST_F(ShellUtilsTest, ResolvePathFindsEachNameAndKeepsExistingPathsAsWritten) {
  std::u16string resolved;
  ASSERT_TRUE(ResolvePath(W(dir.Path()), u"alpha/beta/gamma/FILE.txt", resolved));
  EXPECT_EQ(U8(resolved), "Alpha/beta/Gamma/file.TXT");
  ASSERT_TRUE(ResolvePath(W(dir.Path()), u"Alpha//beta/", resolved));
  EXPECT_EQ(U8(resolved), "Alpha/beta");
  // The first part can be matched, but one missing name fails the whole path and no partial result
  // is left.
  EXPECT_FALSE(ResolvePath(W(dir.Path()), u"alpha/nothing/gamma", resolved));
  EXPECT_EQ(resolved, u"");
  // From the root, an absolute path.
  ASSERT_TRUE(ResolvePath(u"", W(dir.Path() + "/ALPHA"), resolved));
  // The result is relative to the base, here the root, so it has no leading slash: for a base
  // folder /tmp/x it would be "tmp/x/Alpha".
  EXPECT_EQ(U8(resolved), dir.Path().substr(1) + "/Alpha");
}

TEST_F(ShellUtilsTest, ShellFolderFromAPathBuildsTheChainOfParents) {
  // Adopt takes over the reference that CreateFromPath returns, so the object is released when the
  // handle goes out of scope.
  TRef<TShellFolder> base = TRef<TShellFolder>::Adopt(TShellFolder::CreateFromPath(nullptr, W(dir.Path())));
  EXPECT_EQ(U8(base->Path()), dir.Path());
  EXPECT_TRUE(base->IsFolder());

  // The path is given in the wrong case, yet the nodes carry the names as they are on disk.
  TRef<TShellFolder> gamma = TRef<TShellFolder>::Adopt(TShellFolder::CreateFromPath(base.Get(), u"ALPHA/beta/GAMMA"));
  EXPECT_EQ(U8(gamma->Path()), dir.Path() + "/Alpha/beta/Gamma");
  // Three levels below the base, each a node of its own.
  TShellFolder* beta = gamma->Parent();
  ASSERT_NE(beta, nullptr);
  TShellFolder* alpha = beta->Parent();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->Parent(), base.Get());
  EXPECT_EQ(U8(alpha->RelativeId()), "Alpha");
  EXPECT_EQ(U8(gamma->RelativeId()), "Gamma");
  EXPECT_EQ(U8(gamma->DisplayName()), "Gamma");
  EXPECT_EQ(U8(gamma->ParsingName()), "Gamma");
  EXPECT_TRUE(gamma->IsFolder());
  // One reference is the handle above and the other belongs to "Alpha", the only node whose parent
  // is the base. The two deeper nodes keep it alive only through their own parents.
  EXPECT_EQ(base->RefCount(), 2) << "the chain holds one reference to the base";

  // Built directly from a parent and a name, without the search through the path. An ordinary file
  // is accepted and is then no folder.
  TRef<TShellFolder> file = MakeRef<TShellFolder>(gamma.Get(), u"file.TXT");
  EXPECT_FALSE(file->IsFolder());
  EXPECT_EQ(U8(file->Path()), U8(gamma->Path()) + "/file.TXT");

  // The root has no parent and no last name, so the slash serves as both path and display name.
  TRef<TShellFolder> root = MakeRef<TShellFolder>(nullptr, u"/");
  EXPECT_EQ(root->Path(), u"/");
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(root->DisplayName(), u"/");
}

// A path that cannot be resolved is treated as a mistake of the caller: it is reported once and
// then ends in EAbort, with no null result to check for. The capture has to exist before the call
// to collect that report.
TEST_F(ShellUtilsTest, UnresolvablePathIsAnAssertion) {
  test::CaptureReports reports;
  EXPECT_THROW(TShellFolder::CreateFromPath(nullptr, W(dir / "Alpha/none")), EAbort);
  EXPECT_EQ(reports.Boxes().size(), 1u);
}

// For parsing, the full path comes back, and adding the in-folder flag cuts it to the last name.
// An item that does not exist has an empty display name.
TEST_F(ShellUtilsTest, DisplayNames) {
  const std::u16string path = W(dir / "Alpha/beta");
  EXPECT_EQ(GetShellDisplayName(path, SHGDN_FORPARSING), path);
  EXPECT_EQ(GetShellDisplayName(path, SHGDN_FORPARSING | SHGDN_INFOLDER), u"beta");
  EXPECT_EQ(GetShellDisplayName(path, SHGDN_NORMAL), u"beta");
  EXPECT_EQ(GetShellDisplayName(u"/", SHGDN_NORMAL), u"/");
  EXPECT_EQ(GetShellDisplayName(W(dir / "none"), SHGDN_NORMAL), u"");
}

using test::ScopedEnv;

TEST_F(ShellUtilsTest, SpecialFoldersAreTheXdgFoldersThatExist) {
  const std::string home = dir / "home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home + "/Docs").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home + "/Pictures").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home + "/cfg").c_str(), 0700), 0);
  // Only documents are configured, under a name other than the usual "Documents", so finding
  // "Docs" proves that the file was read. Pictures fall back to the default name, and music has
  // neither an entry nor a folder.
  test::WriteBytes(home + "/cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  ScopedEnv h("HOME", home);
  ScopedEnv c("XDG_CONFIG_HOME", home + "/cfg");
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_PERSONAL)), home + "/Docs");
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_MYPICTURES)), home + "/Pictures") << "the default name";
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_MYMUSIC)), "") << "missing";
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_PROFILE)), home);
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_APPDATA)), home + "/cfg");
  EXPECT_EQ(U8(SpecialFolderPath(CSIDL_DRIVES)), "") << "no folder of its own";
  // An id the function does not know gives an empty string, like a folder that is missing.
  EXPECT_EQ(U8(SpecialFolderPath(0x7777)), "");
}

}  // namespace
}  // namespace slm
