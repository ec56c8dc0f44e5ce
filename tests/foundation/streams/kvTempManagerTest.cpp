#include "foundation/streams/kvTempManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "support/TextTestSupport.h"

extern char** environ;

namespace slm {
namespace {

using test::TempDir;
using test::WriteBytes;

using test::U8;

using test::Exists;

// True when some process holds the file's lock as the temporary-folder owners do.
bool LockHeld(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

using test::ModeOf;

// "[" + XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX in upper-case hexadecimal + "]/".
bool IsGuidFolderName(const std::string& name) {
  const std::string pattern = "[hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh]/";
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    bool hex = (name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F');
    if (pattern[i] == 'h' ? !hex : name[i] != pattern[i]) return false;
  }
  return true;
}

std::string PerUserRootIn(const std::string& tmp) { return tmp + "/slidemill-" + std::to_string(::geteuid()); }

// --- in this process ---------------------------------------------------------------------------

TEST(kvTempManager, FoldersAreMadeLockedAndReleased) {
  std::string root = U8(GetTempRoot());
  EXPECT_TRUE(root.ends_with("/slidemill-" + std::to_string(::geteuid()) + "/KORVELL_TEMP_ROOT/")) << root;
  EXPECT_EQ(ModeOf(root), 0700u);
  EXPECT_EQ(ModeOf(root.substr(0, root.size() - std::string("KORVELL_TEMP_ROOT/").size())), 0700u);

  std::string folder = U8(CreateTempFolder(true));
  ASSERT_TRUE(folder.starts_with(root));
  std::string name = folder.substr(root.size());
  EXPECT_TRUE(IsGuidFolderName(name)) << name;
  folder.pop_back();
  std::string lock = folder + ".lock";
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(LockHeld(lock));
  std::string other = U8(CreateTempFolder(false));
  EXPECT_NE(other, folder);

  WriteBytes(folder + "/file", "x");
  ::mkdir((folder + "/sub").c_str(), 0700);
  WriteBytes(folder + "/sub/deeper", "y");
  // The path may differ in case and end in "/".
  std::u16string differentCase = UTF8ToWide(folder);
  for (char16_t& c : differentCase)
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
  EXPECT_TRUE(ReleaseTempFolder(differentCase + u"/"));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(lock));
  EXPECT_FALSE(ReleaseTempFolder(UTF8ToWide(folder)));

  EXPECT_TRUE(ReleaseTempFolder(UTF8ToWide(other)));
}

TEST(kvTempManager, ReleaseOfAForeignPathChangesNothing) {
  TempDir dir;
  WriteBytes(dir / "keep", "x");
  EXPECT_FALSE(ReleaseTempFolder(dir.WPath()));
  EXPECT_FALSE(ReleaseTempFolder(u""));
  EXPECT_FALSE(ReleaseTempFolder(GetTempRoot()));
  EXPECT_TRUE(Exists(dir / "keep"));
}

TEST(kvTempManager, AFolderThatCannotBeDeletedStaysRegisteredAndLocked) {
  std::string folder = U8(CreateTempFolder(false));
  // A file held by a writer that shares nothing cannot be deleted (see winFileAPI).
  TFileHandle blocker = FileAPI->CreateFile(UTF8ToWide(folder + "/busy"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
  ASSERT_NE(blocker, kNoFileHandle);
  EXPECT_FALSE(ReleaseTempFolder(UTF8ToWide(folder)));
  EXPECT_TRUE(Exists(folder + "/busy"));
  EXPECT_TRUE(LockHeld(folder + ".lock"));
  FileAPI->CloseHandle(blocker);
  EXPECT_TRUE(ReleaseTempFolder(UTF8ToWide(folder)));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(folder + ".lock"));
}

TEST(kvTempManager, AVanishedFolderFailsItsRelease) {
  std::string folder = U8(CreateTempFolder(false));
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  EXPECT_FALSE(ReleaseTempFolder(UTF8ToWide(folder)));
  EXPECT_FALSE(Exists(folder + ".lock"));
  EXPECT_FALSE(ReleaseTempFolder(UTF8ToWide(folder)));
}

TEST(kvTempManager, ReleaseNeverFollowsLinks) {
  TempDir outside;
  WriteBytes(outside / "precious", "keep me");
  std::string folder = U8(CreateTempFolder(false));
  ASSERT_EQ(::symlink(outside.Path().c_str(), (folder + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "precious").c_str(), (folder + "/filelink").c_str()), 0);
  EXPECT_TRUE(ReleaseTempFolder(UTF8ToWide(folder)));
  EXPECT_FALSE(Exists(folder));
  EXPECT_EQ(test::ReadBytes(outside / "precious"), "keep me");
}

// --- across processes ----------------------------------------------------------------------------

// The child side: this test program started again with SLM_TEMP_CHILD set (see Child below). It
// reports on descriptor 3 and takes orders from its standard input.
//   create: makes a folder, reports its path, and waits for a line (or the end of input) before it
//           ends normally (its folders are then released by the exit hook);
//   root:   asks for the root (which sweeps it) and reports it, or "error:" and the message;
//   recreate: asks for the root, removes it with its per-user folder, then goes on as create;
//   many:   makes kManyFolders folders a few milliseconds apart, reporting each, then goes on as
//           create;
//   write:  begins a safe write of SLM_TEMP_TARGET, reports its temporary file, and finishes the
//           write when a line (or the end of input) comes.
constexpr int kManyFolders = 30;

TEST(DISABLED_kvTempManagerChild, Act) {
  const char* action = std::getenv("SLM_TEMP_CHILD");
  if (action == nullptr) GTEST_SKIP();
  FILE* out = ::fdopen(3, "w");
  ASSERT_NE(out, nullptr);
  test::CaptureReports quiet;
  try {
    if (std::string(action) == "create") {
      std::fprintf(out, "%s\n", U8(CreateTempFolder(false)).c_str());
      std::fflush(out);
      char line[16];
      (void)!std::fgets(line, sizeof line, stdin);
    } else if (std::string(action) == "many") {
      for (int i = 0; i < kManyFolders; ++i) {
        std::fprintf(out, "%s\n", U8(CreateTempFolder(false)).c_str());
        std::fflush(out);
        ::usleep(3000);
      }
      char line[16];
      (void)!std::fgets(line, sizeof line, stdin);
    } else if (std::string(action) == "write") {
      // A safe write of SLM_TEMP_TARGET, half done: reports its temporary file and waits.
      auto stream = MakeRef<TSafeFileStream>(UTF8ToWide(std::getenv("SLM_TEMP_TARGET")));
      stream->WriteBuf("half", 4);
      std::fprintf(out, "%s\n", U8(stream->FileName()).c_str());
      std::fflush(out);
      char line[16];
      (void)!std::fgets(line, sizeof line, stdin);
      stream->Commit();
    } else if (std::string(action) == "recreate") {
      std::string root = U8(GetTempRoot());
      std::filesystem::remove_all(root.substr(0, root.size() - std::string("/KORVELL_TEMP_ROOT/").size()));
      std::fprintf(out, "%s\n", U8(CreateTempFolder(false)).c_str());
      std::fflush(out);
      char line[16];
      (void)!std::fgets(line, sizeof line, stdin);
    } else {
      std::fprintf(out, "%s\n", U8(GetTempRoot()).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(out, "error:%s\n", e.what());
  }
  std::fclose(out);
}

class Child {
 public:
  Child(const std::string& action, const std::string& tmpdir, const std::string& target = "") {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (!entry.starts_with("TMPDIR=") && !entry.starts_with("SLM_TEMP_CHILD=") && !entry.starts_with("SLM_TEMP_TARGET="))
        env.push_back(entry);
    }
    env.push_back("TMPDIR=" + tmpdir);
    env.push_back("SLM_TEMP_CHILD=" + action);
    env.push_back("SLM_TEMP_TARGET=" + target);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--gtest_filter=DISABLED_kvTempManagerChild.Act",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&mPid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    mIn = toChild[1];
    mOut = ::fdopen(fromChild[0], "r");
  }
  ~Child() {
    Finish();
    if (mOut != nullptr) std::fclose(mOut);
  }

  // The child's next report line.
  std::string Line() {
    char buffer[4096];
    if (mOut == nullptr || std::fgets(buffer, sizeof buffer, mOut) == nullptr) return "";
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Lets the child end normally; its exit code.
  int Finish() {
    if (mIn >= 0) {
      ::close(mIn);
      mIn = -1;
    }
    if (mPid <= 0) return -1;
    int code = test::ExitCodeOf(mPid);
    mPid = -1;
    return code;
  }
  void Kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = -1;
  }

 private:
  pid_t mPid = -1;
  int mIn = -1;
  FILE* mOut = nullptr;
};

// Runs a child that sweeps the root under tmpdir; its report.
std::string SweepIn(const std::string& tmpdir) {
  Child sweeper("root", tmpdir);
  std::string line = sweeper.Line();
  EXPECT_EQ(sweeper.Finish(), 0);
  return line;
}

TEST(kvTempManager, AKilledOwnersFoldersAreSweptALiveOnesAreNot) {
  TempDir tmp;
  Child killed("create", tmp.Path());
  Child live("create", tmp.Path());
  std::string dead = killed.Line(), alive = live.Line();
  ASSERT_FALSE(dead.empty());
  ASSERT_FALSE(alive.empty());
  ASSERT_TRUE(dead.starts_with(PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT/[")) << dead;
  ::mkdir((dead + "/sub").c_str(), 0700);
  WriteBytes(dead + "/sub/data", "x");
  WriteBytes(alive + "/data", "y");

  killed.Kill();
  EXPECT_TRUE(Exists(dead));
  EXPECT_FALSE(LockHeld(dead + ".lock"));
  EXPECT_EQ(SweepIn(tmp.Path()), PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT/");
  EXPECT_FALSE(Exists(dead));
  EXPECT_FALSE(Exists(dead + ".lock"));
  EXPECT_TRUE(Exists(alive + "/data"));
  EXPECT_TRUE(LockHeld(alive + ".lock"));

  // A normal end releases the folders.
  EXPECT_EQ(live.Finish(), 0);
  EXPECT_FALSE(Exists(alive));
  EXPECT_FALSE(Exists(alive + ".lock"));
}

TEST(kvTempManager, TheTemporaryFilesOfAKilledWritersSafeWritesAreSweptALiveOnesAreNot) {
  TempDir tmp, work;
  WriteBytes(work / "old.txt", "the old file");
  Child killed("write", tmp.Path(), work / "old.txt");
  Child live("write", tmp.Path(), work / "live.txt");
  const std::string dead = killed.Line(), busy = live.Line();
  ASSERT_TRUE(IsSiblingTempName(UTF8ToWide(dead.substr(dead.rfind('/') + 1)))) << dead;
  ASSERT_TRUE(Exists(dead) && Exists(busy));
  // A file of that form that nobody noted is somebody else's business.
  const std::string foreign = work / ".old.txt.0123456789ab.tmp";
  WriteBytes(foreign, "not ours");

  killed.Kill();
  EXPECT_TRUE(Exists(dead)) << "a killed writer leaves its file";
  ASSERT_FALSE(SweepIn(tmp.Path()).starts_with("error:"));
  EXPECT_FALSE(Exists(dead));
  EXPECT_EQ(test::ReadBytes(work / "old.txt"), "the old file");
  EXPECT_TRUE(Exists(busy));
  EXPECT_TRUE(Exists(foreign));

  // The live writer finishes its write; it leaves no note behind when it ends.
  EXPECT_EQ(live.Finish(), 0);
  EXPECT_EQ(test::ReadBytes(work / "live.txt"), "half");
  EXPECT_EQ(work.Names(), (std::set<std::string>{"old.txt", "live.txt", ".old.txt.0123456789ab.tmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT"));
}

TEST(kvTempManager, SweepsAlongsideCreatorsNeverTakeALiveFolder) {
  TempDir tmp;
  // Sweepers start while the creators are at work, so that the sweeps meet folders and lock files
  // in every stage of their making.
  std::vector<std::unique_ptr<Child>> creators, sweepers;
  for (int i = 0; i < 3; ++i) creators.push_back(std::make_unique<Child>("many", tmp.Path()));
  for (int i = 0; i < 8; ++i) sweepers.push_back(std::make_unique<Child>("root", tmp.Path()));
  std::vector<std::string> folders;
  for (auto& creator : creators)
    for (int i = 0; i < kManyFolders; ++i) {
      std::string folder = creator->Line();
      ASSERT_FALSE(folder.empty() || folder.starts_with("error:")) << folder;
      folders.push_back(folder);
    }
  for (auto& sweeper : sweepers) {
    EXPECT_FALSE(sweeper->Line().starts_with("error:"));
    EXPECT_EQ(sweeper->Finish(), 0);
  }
  for (const std::string& folder : folders) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_TRUE(LockHeld(folder + ".lock")) << folder;
  }
  for (auto& creator : creators) EXPECT_EQ(creator->Finish(), 0);
  // Nothing is left behind once every owner has ended.
  std::string root = PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT";
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

TEST(kvTempManager, TheSweepNeverFollowsLinksNorTakesHeldOrOddLocks) {
  TempDir tmp, outside;
  WriteBytes(outside / "precious", "keep me");
  ::mkdir((outside / "dir").c_str(), 0700);
  WriteBytes(outside / "dir/inner", "keep me too");
  Child first("create", tmp.Path());
  std::string dead = first.Line();
  ASSERT_FALSE(dead.empty());
  std::string root = dead.substr(0, dead.rfind('/') + 1);
  first.Kill();
  ASSERT_EQ(::symlink((outside / "dir").c_str(), (dead + "/link").c_str()), 0);

  // A lock file that is a link (to a file nobody holds) is not taken, and its folder stays.
  std::string linkedLock = root + "[00000000-0000-0000-0000-00000000000A]";
  ::mkdir(linkedLock.c_str(), 0700);
  ASSERT_EQ(::symlink((outside / "precious").c_str(), (linkedLock + ".lock").c_str()), 0);
  // A lock name that is a folder is no lock.
  std::string folderLock = root + "[00000000-0000-0000-0000-00000000000B]";
  ::mkdir(folderLock.c_str(), 0700);
  ::mkdir((folderLock + ".lock").c_str(), 0700);
  // A stale lock whose folder is a link: the link goes, not what it points to.
  std::string linkedFolder = root + "[00000000-0000-0000-0000-00000000000C]";
  ASSERT_EQ(::symlink((outside / "dir").c_str(), linkedFolder.c_str()), 0);
  WriteBytes(linkedFolder + ".lock", "");
  // A lock held by someone else (here this process) keeps its folder.
  std::string held = root + "[00000000-0000-0000-0000-00000000000D]";
  ::mkdir(held.c_str(), 0700);
  int holder = ::open((held + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  ASSERT_FALSE(SweepIn(tmp.Path()).starts_with("error:"));
  EXPECT_FALSE(Exists(dead));
  EXPECT_EQ(test::ReadBytes(outside / "dir/inner"), "keep me too");
  EXPECT_EQ(test::ReadBytes(outside / "precious"), "keep me");
  EXPECT_TRUE(Exists(linkedLock) && Exists(linkedLock + ".lock"));
  EXPECT_TRUE(Exists(folderLock) && Exists(folderLock + ".lock"));
  EXPECT_FALSE(Exists(linkedFolder));
  EXPECT_FALSE(Exists(linkedFolder + ".lock"));
  EXPECT_TRUE(Exists(held) && Exists(held + ".lock"));

  ::close(holder);
  SweepIn(tmp.Path());
  EXPECT_FALSE(Exists(held));
  EXPECT_FALSE(Exists(held + ".lock"));
}

TEST(kvTempManager, OnlyLockFilesOfTemporaryFoldersAreSwept) {
  TempDir tmp;
  Child live("create", tmp.Path());
  const std::string alive = live.Line();
  ASSERT_FALSE(alive.empty());
  WriteBytes(alive + "/data", "in use");
  const std::string root = alive.substr(0, alive.rfind('/') + 1);
  WriteBytes(root + "kept.txt", "not ours to delete");
  // Lock files nobody holds under names no temporary folder has; each names a folder (".." and
  // "." name the root's parent and the root itself) that must stay.
  const char* odd[] = {"..", ".", "", "[]", "[not-a-guid]", "x", "[00000000-0000-0000-0000-00000000000G]",
                       "[00000000-0000-0000-0000-0000000000000]", "{00000000-0000-0000-0000-000000000000}"};
  for (const char* name : odd) {
    WriteBytes(root + name + ".lock", "");
    if (std::string(name) != "." && std::string(name) != ".." && *name != '\0') {
      ::mkdir((root + name).c_str(), 0700);
      WriteBytes(root + name + "/inner", "keep");
    }
  }
  // One that is a dead temporary folder by its name, in lower case: swept.
  const std::string dead = root + "[0123abcd-0000-4000-8000-00000000beef]";
  ::mkdir(dead.c_str(), 0700);
  WriteBytes(dead + ".lock", "");

  ASSERT_FALSE(SweepIn(tmp.Path()).starts_with("error:"));
  for (const char* name : odd) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Exists(root + name + ".lock"));
    if (std::string(name) != "." && std::string(name) != ".." && *name != '\0') {
      EXPECT_EQ(test::ReadBytes(root + name + "/inner"), "keep");
    }
  }
  EXPECT_EQ(test::ReadBytes(root + "kept.txt"), "not ours to delete");
  EXPECT_EQ(test::ReadBytes(alive + "/data"), "in use");
  EXPECT_TRUE(LockHeld(alive + ".lock"));
  EXPECT_FALSE(Exists(dead));
  EXPECT_FALSE(Exists(dead + ".lock"));
  EXPECT_EQ(live.Finish(), 0);
}

TEST(kvTempManager, AFolderLeftAtTheEndIsSweptLater) {
  TempDir tmp;
  Child owner("create", tmp.Path());
  std::string folder = owner.Line();
  ASSERT_FALSE(folder.empty());
  // While this process holds a file inside, the owner's release at its end fails.
  TFileHandle blocker = FileAPI->CreateFile(UTF8ToWide(folder + "/busy"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
  ASSERT_NE(blocker, kNoFileHandle);
  EXPECT_EQ(owner.Finish(), 0);
  EXPECT_TRUE(Exists(folder + "/busy"));
  EXPECT_TRUE(Exists(folder + ".lock"));
  EXPECT_FALSE(LockHeld(folder + ".lock"));

  SweepIn(tmp.Path());  // still busy: kept, with its lock file
  EXPECT_TRUE(Exists(folder + "/busy"));
  EXPECT_TRUE(Exists(folder + ".lock"));

  FileAPI->CloseHandle(blocker);
  SweepIn(tmp.Path());
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(folder + ".lock"));
}

TEST(kvTempManager, ARootRemovedWhileRunningIsMadeAgain) {
  TempDir tmp;
  Child child("recreate", tmp.Path());
  std::string folder = child.Line();
  ASSERT_TRUE(folder.starts_with(PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT/[")) << folder;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(ModeOf(PerUserRootIn(tmp.Path())), 0700u);
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_FALSE(Exists(folder));
}

TEST(kvTempManager, ThePerUserRootMustBeTheUsersOwnFolder) {
  {
    // A link in place of the root is refused, whatever it points to.
    TempDir tmp, elsewhere;
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), PerUserRootIn(tmp.Path()).c_str()), 0);
    std::string report = SweepIn(tmp.Path());
    EXPECT_TRUE(report.starts_with("error:")) << report;
    EXPECT_NE(report.find("VendorTemp Create Error: " + PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT/"),
              std::string::npos)
        << report;
    EXPECT_TRUE(elsewhere.Names().empty());
  }
  {
    // So is a link in place of the shared root inside it.
    TempDir tmp, elsewhere;
    ::mkdir(PerUserRootIn(tmp.Path()).c_str(), 0700);
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), (PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT").c_str()), 0);
    EXPECT_TRUE(SweepIn(tmp.Path()).starts_with("error:"));
    EXPECT_TRUE(elsewhere.Names().empty());
  }
  {
    // A file in its place cannot be a root either.
    TempDir tmp;
    WriteBytes(PerUserRootIn(tmp.Path()), "");
    EXPECT_TRUE(SweepIn(tmp.Path()).starts_with("error:"));
  }
  {
    // A root of ours that others may enter is closed again.
    TempDir tmp;
    ::mkdir(PerUserRootIn(tmp.Path()).c_str(), 0700);
    ::chmod(PerUserRootIn(tmp.Path()).c_str(), 0777);
    EXPECT_FALSE(SweepIn(tmp.Path()).starts_with("error:"));
    EXPECT_EQ(ModeOf(PerUserRootIn(tmp.Path())), 0700u);
    EXPECT_EQ(ModeOf(PerUserRootIn(tmp.Path()) + "/KORVELL_TEMP_ROOT"), 0700u);
  }
  if (::geteuid() == 0) {
    // Another user's folder is refused (only a privileged user can make one for the test).
    TempDir tmp;
    ::mkdir(PerUserRootIn(tmp.Path()).c_str(), 0700);
    ASSERT_EQ(::chown(PerUserRootIn(tmp.Path()).c_str(), 65534, 65534), 0);
    EXPECT_TRUE(SweepIn(tmp.Path()).starts_with("error:"));
  }
}

}  // namespace
}  // namespace slm
