/*
 * Checks the shell folder layer against a desktop built from temporary folders and environment
 * variables, with real command-line tools as a second opinion. The suite tests start an
 * enumeration of one kind, pump the application until a null folder marks the end, and compare the
 * gathered roots with what xdg-user-dir, findmnt or a bookmarks file leads to. They share one
 * application, created before the first test and shut down after the last. The remaining tests
 * call the folder functions directly and need no application.
 */
#include "foundation/desktop/winShellFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/kvIconUtils.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/desktop/winShellUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

using test::RunOutput;
using test::ScopedEnv;
using test::TempDir;

// What a test keeps of a folder after the callback returns. The strings are UTF-8 copies, so the
// assertions do not depend on how long the folder object lives.
struct TRoot {
  std::string Path;
  std::string Name;
  std::string Kind;
};

// Tools end their output with a newline, which would otherwise become part of the path and make
// stat fail. Only newlines at the end go: "/a b\n\n" gives "/a b".
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// ASSERT_NE returns from this helper alone, so a failed open is recorded as a fatal failure but
// the calling test runs on. An existing file is overwritten.
void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// One application for the suite; each test enumerates a kind and collects what reaches the main
// thread up to the end mark.
void NoIconLocation(const std::u16string&, std::u16string& location) { location.clear(); }

class ShellRootsTest : public ::testing::Test {
 protected:
  // The hook goes in before the application exists and comes out after it is freed, so no icon
  // lookup during the application's life uses the previous one. An empty location is the answer
  // for whatever folder is asked about.
  static void SetUpTestSuite() {
    previousIcons = SetGetIconLocationHook(&NoIconLocation);
    test::DropQuitMessages();
    app = CreateVCLApplication(true, true);
  }
  static void TearDownTestSuite() {
    // A test may already have finalised the application, and then Shutdown is not called a second
    // time.
    if (!app->Finalised()) app->Shutdown();
    FreeAndNil(app);
    test::DropQuitMessages();
    SetGetIconLocationHook(previousIcons);
  }

  // Runs one enumeration to its end and returns the roots in the order they arrived. The callback
  // writes to locals of this call by reference, which works because the messages are pumped here
  // and the enumerator is terminated and waited for before the locals go.
  std::vector<TRoot> Enumerate(const std::string& kind) {
    std::vector<TRoot> roots;
    bool ended = false;
    // An arbitrary number that has to come back unchanged with every callback, the end mark
    // included.
    const int32_t code = 77;
    TRef<TShellFolderRootEnum2> roots2 = TRef<TShellFolderRootEnum2>::Adopt(
        CreateShellRootEnum(kind, code, [&](int32_t got, TUserFolder*& folder) {
          EXPECT_EQ(got, code);
          EXPECT_FALSE(ended) << "nothing after the end mark";
          // A null folder is the end mark. It sets the flag PumpUntil waits for and adds no root.
          if (!folder) {
            ended = true;
            return;
          }
          roots.push_back({WideToUTF8(folder->Path), WideToUTF8(folder->DisplayName), WideToUTF8(folder->Kind)});
        }));
    // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
    // next line leaves with an empty list.
    EXPECT_TRUE(roots2) << "the unit's creator is installed at start-up";
    if (!roots2) return roots;
    EXPECT_TRUE(test::PumpUntil(app, [&] { return ended; })) << "the end mark arrives";
    roots2->Terminate();
    roots2->WaitFor();
    return roots;
  }

  static inline TVCLApplication* app = nullptr;
  static inline TGetIconLocationProc previousIcons = nullptr;
};

TEST_F(ShellRootsTest, LibrariesAreTheXdgFoldersThatExistInTheirOrder) {
  // The expected list comes from this tool, so the test cannot run without it.
  SLM_REQUIRE(test::OnPath("xdg-user-dir"), "xdg-user-dirs is not installed");
  TempDir home;
  // Both variables must be set before xdg-user-dir runs and before the enumeration starts, so that
  // the two read the same configuration.
  ScopedEnv h("HOME", home.Path());
  ScopedEnv c("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "conf").c_str(), 0700);
  // Pictures stand before videos here, while the roots are expected with videos first, so the
  // order cannot simply be that of the file. "Gone" is never created.
  WriteText(home / "conf/user-dirs.dirs",
            "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
            "XDG_MUSIC_DIR=\"$HOME/Gone\"\n"
            "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  ::mkdir((home / "Papers").c_str(), 0700);
  ::mkdir((home / "Bilder").c_str(), 0700);
  ::mkdir((home / "Films").c_str(), 0700);
  // For "$HOME/Papers" the tool prints the full path; the expected root then has that path with a
  // slash added and the name "Papers", the part after the last slash.
  std::vector<TRoot> expected;
  for (const char* key : {"DOCUMENTS", "VIDEOS", "PICTURES", "MUSIC"}) {
    const std::string path = Trimmed(RunOutput({"xdg-user-dir", key}));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      expected.push_back({path + "/", path.substr(path.rfind('/') + 1), "librarys"});
  }
  ASSERT_EQ(expected.size(), 3u) << "the music folder is missing and skipped";
  const std::vector<TRoot> roots = Enumerate("librarys");
  // Fatal, because the loop below indexes both lists with one counter.
  ASSERT_EQ(roots.size(), expected.size());
  for (size_t i = 0; i < roots.size(); ++i) {
    EXPECT_EQ(roots[i].Path, expected[i].Path) << i;
    EXPECT_EQ(roots[i].Name, expected[i].Name) << i;
    EXPECT_EQ(roots[i].Kind, "librarys") << i;
  }
}

// The root is a drive also where the mount table leaves it out (a chroot, where packages are built
// and tested); every other drive is a mount point of the table.
TEST_F(ShellRootsTest, DrivesAreTheRootAndMountPointsFindmntKnowsEndingInOneSlash) {
  SLM_REQUIRE(test::OnPath("findmnt"), "util-linux findmnt is not installed");
  std::set<std::string> targets;
  // The options ask for raw output without a heading, so each line read is one mount point.
  std::istringstream lines(RunOutput({"findmnt", "-rn", "-o", "TARGET"}));
  for (std::string line; std::getline(lines, line);) targets.insert(line);
  const std::vector<TRoot> roots = Enumerate("drives");
  EXPECT_EQ(std::count_if(roots.begin(), roots.end(), [](const TRoot& r) { return r.Path == "/"; }), 1)
      << "the root is one drive";
  for (const TRoot& r : roots) {
    ASSERT_FALSE(r.Path.empty());
    EXPECT_EQ(r.Path.back(), '/') << r.Path;
    EXPECT_EQ(r.Kind, "drives");
    EXPECT_FALSE(r.Name.empty()) << r.Path;
    // The root has no second-last character to look at, and cutting its slash off would leave an
    // empty target.
    if (r.Path == "/") continue;
    EXPECT_NE(r.Path[r.Path.size() - 2], '/') << "one trailing slash: " << r.Path;
    // Mount points are listed without the closing slash: "/boot/" is looked up as "/boot".
    const std::string target = r.Path.substr(0, r.Path.size() - 1);
    EXPECT_TRUE(targets.count(target)) << target << " is no mount point of findmnt";
  }
}

// Five bookmarks go in and two roots come out. The dangling link, the missing folder and the sftp
// address are dropped without disturbing the order of the others.
TEST_F(ShellRootsTest, LinksResolveTheirTargetsAndSkipTheUnresolvable) {
  TempDir home;
  ScopedEnv c("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "conf").c_str(), 0700);
  ::mkdir((home / "conf/gtk-3.0").c_str(), 0700);
  ::mkdir((home / "plain").c_str(), 0700);
  ::mkdir((home / "target").c_str(), 0700);
  ASSERT_EQ(::symlink((home / "target").c_str(), (home / "link").c_str()), 0);
  ASSERT_EQ(::symlink((home / "nowhere").c_str(), (home / "dangling").c_str()), 0);
  // The text after the first space is the label. The first line has none, so its root takes the
  // name of the folder.
  WriteText(home / "conf/gtk-3.0/bookmarks",
            "file://" + home.Path() + "/plain\n"
            "file://" + home.Path() + "/link Shortcut\n"
            "file://" + home.Path() + "/dangling Broken\n"
            "file://" + home.Path() + "/missing\n"
            "sftp://host/x Remote\n");
  const std::vector<TRoot> roots = Enumerate("links");
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].Path, home.Path() + "/plain/");
  EXPECT_EQ(roots[0].Name, "plain");
  EXPECT_EQ(roots[1].Path, home.Path() + "/target/") << "the link's target";
  EXPECT_EQ(roots[1].Name, "Shortcut") << "the link's own name";
  EXPECT_EQ(roots[1].Kind, "links");
}

// Enumerate itself expects the end mark, so an empty result means the mark came and nothing before
// it.
TEST_F(ShellRootsTest, AnUnknownKindPostsOnlyTheEndMark) { EXPECT_TRUE(Enumerate("favorites").empty()); }

// The enumerator is held as a plain pointer, because the test gives up its reference by hand while
// the worker may still be running.
TEST_F(ShellRootsTest, RootsInFlightAreReleasedUnseenWhenTheOwnerLetsGo) {
  TempDir home;
  ScopedEnv h("HOME", home.Path());
  ScopedEnv c("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "Documents").c_str(), 0700);
  int calls = 0;
  TShellFolderRootEnum2* e = CreateShellRootEnum("librarys", 1, [&](int32_t, TUserFolder*&) { ++calls; });
  ASSERT_NE(e, nullptr);
  e->Terminate();  // before the main thread handled anything
  e->Free();       // the worker may hold the last reference
  // Handles whatever the worker had posted by then. The callback must stay silent, since the owner
  // has already let go.
  for (int i = 0; i < 3; ++i) app->ProcessMessages();
  EXPECT_EQ(calls, 0);
}

TEST(ShellFunctions, SpecialAndKnownFolderNamesFollowTheFolders) {
  TempDir home;
  ScopedEnv h("HOME", home.Path());
  ScopedEnv c("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "Pictures").c_str(), 0700);
  std::u16string path, name;
  EXPECT_EQ(GetSpecialFolderNames(CSIDL_MYPICTURES, path, name), S_OK);
  EXPECT_EQ(WideToUTF8(path), home / "Pictures");
  EXPECT_EQ(name, u"Pictures");
  // Both strings still hold the values of the Pictures call, so finding them empty below shows
  // that a failing call clears them.
  EXPECT_EQ(GetSpecialFolderNames(CSIDL_MYMUSIC, path, name), E_FAIL) << "no music folder";
  EXPECT_TRUE(path.empty() && name.empty());
  // The same missing folder gives another error code through this function than through
  // GetSpecialFolderNames.
  EXPECT_EQ(GetKnownFolderNames(TKnownFolder::Music, path, name), E_FILE_NOT_FOUND);
  // Links have no single folder to name, though their items can be enumerated; for Documents below
  // it is the other way round.
  EXPECT_EQ(GetKnownFolderNames(TKnownFolder::Links, path, name), E_NOTIMPL);
  EXPECT_EQ(EnumKnownFolderItems(TKnownFolder::Documents, [](const std::u16string&, const std::u16string&, bool&) {}),
            E_NOTIMPL);
}

TEST(ShellFunctions, ResolvingFollowsLinkChainsAndFailsOnDanglingOnes) {
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0700);
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "one").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "one").c_str(), (dir / "two").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  std::u16string target;
  // The temporary folder may itself lie behind a link, so the expected path is resolved by
  // realpath instead of being taken as written.
  const std::string real = Trimmed(RunOutput({"realpath", dir / "real"}));
  EXPECT_EQ(ResolveShortcutTarget(nullptr, dir.WPath("two"), target), S_OK);
  EXPECT_EQ(WideToUTF8(target), real);
  // The target still holds the path from the successful call, which a failure has to clear.
  EXPECT_EQ(ResolveShortcutTarget(nullptr, dir.WPath("dangling"), target), E_FAIL);
  EXPECT_TRUE(target.empty());
}

TEST(ShellFunctions, StopEndsTheEnumeration) {
  TempDir home;
  ScopedEnv c("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "conf").c_str(), 0700);
  ::mkdir((home / "conf/gtk-3.0").c_str(), 0700);
  // Both bookmarks lead to folders that exist, so an enumeration that ignored the stop flag would
  // call back twice.
  WriteText(home / "conf/gtk-3.0/bookmarks", "file://" + home.Path() + "\nfile://" + home.Path() + "/conf\n");
  int calls = 0;
  // Stopping early counts as success, not as an error.
  EXPECT_EQ(EnumKnownFolderItems(TKnownFolder::Links,
                                 [&](const std::u16string&, const std::u16string&, bool& stop) {
                                   ++calls;
                                   stop = true;
                                 }),
            S_OK);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace slm
