/*
 * Runs TFileCopier and the free functions CopyOneFile and CopyFolderTree on real files in
 * temporary folders, then checks the result code, the bytes and metadata on disk and the names
 * left behind. Comparing the full set of names exposes a leftover temporary file, which a look at
 * the target alone would miss. Failures are provoked by real system means: flock for a file in
 * use, a source cut short, a file-size limit in a forked child. The copier's callbacks serve as
 * hooks into the middle of a copy, where a test cancels it or changes its surroundings at a known
 * position.
 */
#include "foundation/desktop/kvFileCopyUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"
#include "support/TextTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using test::W;

using test::PatternText;

// Uses lstat, so a link is described itself and not the file it points to. On failure the test is
// marked failed but goes on, and the zeroed struct is returned, so later comparisons run on zeros
// and not on garbage.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

using test::ModeOf;

using test::Exists;

// A missing path gives false just as a regular file does, so a false result does not prove that
// something stands there.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path) {
  char buffer[4096];
  // readlink writes no terminating zero and returns the length, so the string is built from n. An
  // error, for instance a path that is no link, gives an empty string.
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// The nanosecond parts are fixed and differ from each other, so a copy that keeps whole seconds of
// the modification time shows up in the comparison. AT_SYMLINK_NOFOLLOW stamps a link itself and
// not its target. A failing ASSERT leaves this helper, not the test that called it.
void SetTimes(const std::string& path, time_t atime, time_t mtime) {
  struct timespec times[2] = {{atime, 123456789}, {mtime, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TRef<TFileCopier> NewCopier() { return MakeRef<TFileCopier>(); }

// --- single files ------------------------------------------------------------------------------------

TEST(kvFileCopyUtilsFile, BlocksAndProgressForSizesAndBufferSizes) {
  struct Case {
    size_t size;
    int32_t bufferSize;
    int32_t chunk;  // the buffer size in use
  };
  // The sizes sit on and around a buffer boundary: 16383, 16384 and 16385 with a chunk of 16384.
  // Buffer sizes of 0 and -5 are expected to act as 16384 and 1 << 30 as 16777216, while 20000 and
  // 65536 are used as given.
  const Case cases[] = {
      {0, 65536, 65536},           {1, 65536, 65536},        {16383, 0, 16384},
      {16384, 0, 16384},           {16385, -5, 16384},       {65536 * 3 + 7, 65536, 65536},
      {100000, 20000, 20000},      {70000, 1 << 30, 16777216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, buffer " + std::to_string(c.bufferSize));
    TempDir dir;
    std::string data = PatternText(c.size, static_cast<unsigned>(c.size));
    WriteBytes(dir / "src", data);
    auto copier = NewCopier();
    copier->SetBufferSize(c.bufferSize);
    std::vector<int64_t> positions;
    // Runs inside CopyFile. Besides collecting the positions it checks that cancel arrives as
    // false on each report, so a handler that leaves it alone lets the copy go on.
    copier->OnProgress = [&](TFileCopier* self, const std::u16string& source, bool& cancel, int64_t size,
                             int64_t position, const std::u16string& target) {
      EXPECT_EQ(self, copier.Get());
      EXPECT_EQ(source, dir.WPath("src"));
      EXPECT_EQ(target, dir.WPath("dst"));
      EXPECT_EQ(size, static_cast<int64_t>(c.size));
      EXPECT_FALSE(cancel);
      positions.push_back(position);
    };
    ASSERT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyDone);
    EXPECT_EQ(ReadBytes(dir / "dst"), data);
    EXPECT_EQ(copier->ByteCount(), static_cast<int64_t>(c.size));
    std::vector<int64_t> expected;
    // Expects a report at the start of each chunk and a last one at the full size. For 100000
    // bytes in chunks of 20000 that is 0, 20000, 40000, 60000, 80000, 100000; for 16385 in chunks
    // of 16384 it is 0, 16384, 16385. An empty file gives a single 0, since the loop adds nothing.
    for (int64_t p = 0; p < static_cast<int64_t>(c.size); p += c.chunk) expected.push_back(p);
    expected.push_back(static_cast<int64_t>(c.size));
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst"}));
  }
}

TEST(kvFileCopyUtilsFile, KeepsPermissionsAndTimesWhenAsked) {
  TempDir dir;
  WriteBytes(dir / "src", "data");
  ::chmod((dir / "src").c_str(), 0751);
  SetTimes(dir / "src", 1000000000, 1200000000);
  // Read before the copy, because reading the source may move its access time. Comparing with what
  // the file system stored, not with the constants above, keeps its time resolution out of the
  // result.
  struct stat source = StatOf(dir / "src");

  ASSERT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("kept"), true, true, false), kCopyDone);
  struct stat kept = StatOf(dir / "kept");
  // 0751 has execute bits, which a file created with 0666 cannot have under any umask, so a match
  // means the mode was taken from the source.
  EXPECT_EQ(kept.st_mode & 07777, 0751u);
  EXPECT_EQ(kept.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(kept.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
  EXPECT_EQ(kept.st_atim.tv_sec, source.st_atim.tv_sec);

  // The umask can be read only by setting it, so the next line puts the old value back at once.
  // With a mask of 022 the plain copy is expected at 0666 & ~022 = 0644.
  mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("plain"), false, false, false), kCopyDone);
  struct stat plain = StatOf(dir / "plain");
  EXPECT_EQ(plain.st_mode & 07777, 0666u & ~mask);
  // The source is stamped far in the past, so a target that got the time of its own creation has
  // to differ.
  EXPECT_NE(plain.st_mtim.tv_sec, source.st_mtim.tv_sec);
}

TEST(kvFileCopyUtilsFile, ExistingTargets) {
  TempDir dir;
  WriteBytes(dir / "src", "new content");
  // Puts back an old target before each round. The chmod comes before the write so that a
  // read-only dst could be opened; on the first call there is no dst yet and the chmod fails
  // without effect.
  auto reset = [&] {
    ::chmod((dir / "dst").c_str(), 0644);
    WriteBytes(dir / "dst", "old");
  };

  // Without permission and without a question: 3, untouched (also with CopyOneFile).
  reset();
  auto copier = NewCopier();
  EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyTargetError);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, false), kCopyTargetError);
  EXPECT_EQ(ReadBytes(dir / "dst"), "old");

  // The question, refused and granted.
  std::vector<std::pair<std::u16string, std::u16string>> asked;
  bool answer = false;
  // answer is captured by reference, so changing the variable changes the next reply without
  // installing a new handler.
  copier->OnConfirmOverwrite = [&](TFileCopier*, const std::u16string& s, const std::u16string& t) {
    asked.emplace_back(s, t);
    return answer;
  };
  // A refused question gives kCopyNotDone, while the same copy without a handler to ask gave
  // kCopyTargetError above. Callers can tell a user's no from a target that is in the way.
  EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyNotDone);
  EXPECT_EQ(ReadBytes(dir / "dst"), "old");
  answer = true;
  EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyDone);
  EXPECT_EQ(ReadBytes(dir / "dst"), "new content");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(dir.WPath("src"), dir.WPath("dst")));

  // A read-only target with Overwrite is replaced and gets the source's permissions ...
  reset();
  ::chmod((dir / "src").c_str(), 0640);
  ::chmod((dir / "dst").c_str(), 0444);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, true), kCopyDone);
  EXPECT_EQ(ReadBytes(dir / "dst"), "new content");
  EXPECT_EQ(ModeOf(dir / "dst"), 0640u);
  // ... or, without them, keeps its own, made writable.
  reset();
  ::chmod((dir / "dst").c_str(), 0444);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), false, true, true), kCopyDone);
  // 0444 with the owner's write bit 0200 added is 0644. The source is at 0640 here, so the result
  // cannot be mistaken for its mode.
  EXPECT_EQ(ModeOf(dir / "dst"), 0644u);

  // A folder as target.
  ::mkdir((dir / "folder").c_str(), 0755);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("folder"), true, true, true), kCopyTargetError);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst", "folder"}));
}

TEST(kvFileCopyUtilsFile, SourcesThatCannotBeCopied) {
  TempDir dir;
  ::mkdir((dir / "folder").c_str(), 0755);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);  // opening it must not block
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  // A missing file, a folder, a pipe, a broken link, a device and the empty path are expected to
  // end in the same code. /dev/zero has no end, so a copier that took it for a file would not come
  // back.
  const std::string sources[] = {dir / "missing", dir / "folder", dir / "pipe", dir / "dangling", "/dev/zero", ""};
  for (const std::string& source : sources) {
    EXPECT_EQ(CopyOneFile(W(source), dir.WPath("dst"), true, true, true), kCopySourceError) << source;
  }
  // Overwriting was allowed in these calls, yet a source that is refused must not leave even an
  // empty target.
  EXPECT_FALSE(Exists(dir / "dst"));
}

TEST(kvFileCopyUtilsFile, TargetsThatCannotBeWritten) {
  TempDir dir;
  WriteBytes(dir / "src", "data");
  ::mkdir((dir / "folder").c_str(), 0755);
  // The forms with a trailing slash, a dot or two dots name folders although their text differs
  // from the folder's own path. missing/dst fails because a single copy does not create the parent
  // folder, unlike CopyFolder, which makes out/copy in one go.
  const std::string targets[] = {"", dir / "folder", dir / "folder/", dir / "folder/.", dir / "folder/..",
                                 dir / "missing/dst"};
  for (const std::string& target : targets) {
    EXPECT_EQ(CopyOneFile(dir.WPath("src"), W(target), true, true, true), kCopyTargetError) << target;
  }
  // Onto itself: refused, the content stays.
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("src"), true, true, true), kCopyTargetError);
  EXPECT_EQ(ReadBytes(dir / "src"), "data");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "folder"}));
  // A folder given as target is not taken as a place to put src into.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
}

TEST(kvFileCopyUtilsFile, HeldFilesAreNotTouched) {
  TempDir dir;
  WriteBytes(dir / "src", "new");
  WriteBytes(dir / "dst", "old");
  // A writer that shares nothing holds the target: it is not replaced.
  int held = ::open((dir / "dst").c_str(), O_RDONLY | O_CLOEXEC);
  // An flock lock belongs to the open file and not to the process, so the copier's own open
  // conflicts with it although both happen in this process. A read-only descriptor is enough for
  // LOCK_EX.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, true), kCopyTargetError);
  ::close(held);
  EXPECT_EQ(ReadBytes(dir / "dst"), "old");
  // Such a writer on the source keeps the copy out too.
  held = ::open((dir / "src").c_str(), O_RDONLY | O_CLOEXEC);
  // Closing the first descriptor released its lock, so the target is free by now and the refusal
  // has to come from the source.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, true), kCopySourceError);
  ::close(held);
  // The same call succeeds once both locks are gone, which shows that nothing but the locks stood
  // in the way.
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, true), kCopyDone);
  EXPECT_EQ(ReadBytes(dir / "dst"), "new");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst"}));
}

TEST(kvFileCopyUtilsFile, CancelLeavesNoTargetAndTheOldOneIntact) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an old target" : "new target");
    TempDir dir;
    std::string data = PatternText(100000);
    WriteBytes(dir / "src", data);
    if (existing) WriteBytes(dir / "dst", "the good old copy");
    auto copier = NewCopier();
    // Set in both rounds, so that the old target is not refused outright and the cancel is what
    // ends the copy.
    copier->SetOverwrite(true);
    copier->SetBufferSize(16384);
    std::vector<int64_t> positions;
    copier->OnProgress = [&](TFileCopier*, const std::u16string&, bool& cancel, int64_t, int64_t position,
                             const std::u16string&) {
      positions.push_back(position);
      if (position == 16384) cancel = true;
    };
    EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyNotDone);
    // The copy stops after the report at 16384, so 32768 is missing, yet a closing report with the
    // full size still arrives. A handler must therefore not take position == size as proof that
    // the copy succeeded; the result code tells.
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 16384, 100000}));
    if (existing) {
      EXPECT_EQ(ReadBytes(dir / "dst"), "the good old copy");
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst"}));
    } else {
      EXPECT_EQ(dir.Names(), (std::set<std::string>{"src"}));
    }
  }
}

TEST(kvFileCopyUtilsFile, ProgressExceptionsAreIgnored) {
  TempDir dir;
  WriteBytes(dir / "src", PatternText(50000));
  auto copier = NewCopier();
  copier->OnProgress = [](TFileCopier*, const std::u16string&, bool&, int64_t, int64_t, const std::u16string&) {
    throw std::runtime_error("progress display failed");
  };
  // The handler throws on every call, the first and the last included, and the copy must still
  // deliver the full content.
  EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyDone);
  EXPECT_EQ(ReadBytes(dir / "dst"), PatternText(50000));
}

TEST(kvFileCopyUtilsFile, SourceFailingHalfwayLeavesTheOldTarget) {
  TempDir dir;
  WriteBytes(dir / "src", PatternText(200000));
  WriteBytes(dir / "dst", "the good old copy");
  auto copier = NewCopier();
  copier->SetOverwrite(true);
  copier->SetBufferSize(16384);
  int calls = 0;
  copier->OnProgress = [&](TFileCopier*, const std::u16string&, bool&, int64_t, int64_t, const std::u16string&) {
    // The source loses its end while it is being copied.
    if (++calls == 3) {
      // The third report comes at 32768, two chunks of 16384 in. Cutting the source to 20000 puts
      // its end before that position, so fewer bytes arrive than the 200000 measured at the start.
      EXPECT_EQ(::truncate((dir / "src").c_str(), 20000), 0);
    }
  };
  // A source that gives out after copying has begun yields kCopyReadError; kCopySourceError stands
  // for one that could not be used from the outset.
  EXPECT_EQ(copier->CopyFile(dir.WPath("src"), dir.WPath("dst")), kCopyReadError);
  EXPECT_EQ(ReadBytes(dir / "dst"), "the good old copy");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst"}));
}

// Runs a copy in a child whose file-size limit drops to limit bytes once the copy has reached
// limitAt (or at once when limitAt is negative); returns the child's result code.
int CopyUnderFileSizeLimit(const TempDir& dir, int64_t limit, int64_t limitAt) {
  // The limit holds for a whole process and would hit the test run's own output too, so the copy
  // happens in a forked child.
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    auto lower = [limit] {
      struct rlimit rl {};
      ::getrlimit(RLIMIT_FSIZE, &rl);
      // The soft limit alone is changed and the hard one written back as read, which needs no
      // special rights.
      rl.rlim_cur = static_cast<rlim_t>(limit);
      ::setrlimit(RLIMIT_FSIZE, &rl);
    };
    if (limitAt < 0) lower();
    auto copier = NewCopier();
    copier->SetOverwrite(true);
    copier->SetBufferSize(16384);
    copier->OnProgress = [&](TFileCopier*, const std::u16string&, bool&, int64_t, int64_t position,
                             const std::u16string&) {
      // Lowering the limit in the middle means that whatever the copier checks or reserves before
      // the first byte still sees the old limit, so the failure comes from a later write.
      if (limitAt >= 0 && position == limitAt) lower();
    };
    // The result travels as the exit status, of which eight bits reach the parent, so the result
    // codes have to fit 0 to 255. _exit ends the child on the spot, without running exit handlers
    // or returning into the parent's test.
    int32_t r = copier->CopyFile(dir.WPath("src"), dir.WPath("dst"));
    ::_exit(r);
  }
  return test::ExitCodeOf(child);
}

TEST(kvFileCopyUtilsFile, FullTargetLeavesTheOldTarget) {
  struct Case {
    const char* what;
    int64_t limit;
    int64_t limitAt;
    int expected;
  };
  // In the first case 50000 bytes are allowed from the start, fewer than the 200000 of the source,
  // and the copy is expected to refuse the target. In the second the limit falls to 32768 at the
  // report for 32768, after two chunks of 16384, so the bytes that follow lie past it and the
  // expected code is a write error.
  const Case cases[] = {
      {"no room for the whole file", 50000, -1, kCopyTargetError},
      {"the disk fills halfway", 32768, 32768, kCopyWriteError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "src", PatternText(200000));
    WriteBytes(dir / "dst", "the good old copy");
    ::chmod((dir / "dst").c_str(), 0600);
    // The old time makes a target that was rewritten with the same bytes visible, since its
    // modification time would be newer.
    SetTimes(dir / "dst", 1100000000, 1100000000);
    EXPECT_EQ(CopyUnderFileSizeLimit(dir, c.limit, c.limitAt), c.expected);
    EXPECT_EQ(ReadBytes(dir / "dst"), "the good old copy");
    EXPECT_EQ(ModeOf(dir / "dst"), 0600u);
    EXPECT_EQ(StatOf(dir / "dst").st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst"}));
  }
}

// A single copy follows links at both ends: it reads real-src through src and lands in real-dst
// through dst. Folder copies treat links inside the tree the other way round and copy or replace
// the link itself.
TEST(kvFileCopyUtilsFile, SingleCopiesGoThroughLinks) {
  TempDir dir;
  WriteBytes(dir / "real-src", "through a link");
  WriteBytes(dir / "real-dst", "old");
  ASSERT_EQ(::symlink("real-src", (dir / "src").c_str()), 0);
  ASSERT_EQ(::symlink("real-dst", (dir / "dst").c_str()), 0);
  EXPECT_EQ(CopyOneFile(dir.WPath("src"), dir.WPath("dst"), true, true, true), kCopyDone);
  // Renaming a finished file over the name dst would have turned the link into a plain file, so
  // the link has to be resolved before the target is replaced.
  EXPECT_TRUE(IsLink(dir / "dst"));
  EXPECT_EQ(ReadBytes(dir / "real-dst"), "through a link");
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"src", "dst", "real-src", "real-dst"}));
}

// --- folders ------------------------------------------------------------------------------------------

// src/ a.txt (5 bytes), sub/ b.bin (3000), sub/deeper/ c (0), empty/
void MakeTree(const TempDir& dir) {
  ::mkdir((dir / "src").c_str(), 0755);
  ::mkdir((dir / "src/sub").c_str(), 0750);
  ::mkdir((dir / "src/sub/deeper").c_str(), 0755);
  ::mkdir((dir / "src/empty").c_str(), 0700);
  WriteBytes(dir / "src/a.txt", "hello");
  WriteBytes(dir / "src/sub/b.bin", PatternText(3000));
  WriteBytes(dir / "src/sub/deeper/c", "");
  // Done last, because creating entries in sub moves its modification time.
  SetTimes(dir / "src/sub", 1000000000, 1000000001);
}

TEST(kvFileCopyUtilsFolder, CopiesTheTree) {
  TempDir dir;
  MakeTree(dir);
  auto copier = NewCopier();
  // Neither out nor out/copy exists yet; the copy has to create the parent as well.
  ASSERT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("out/copy")));
  EXPECT_EQ(ReadBytes(dir / "out/copy/a.txt"), "hello");
  EXPECT_EQ(ReadBytes(dir / "out/copy/sub/b.bin"), PatternText(3000));
  EXPECT_TRUE(Exists(dir / "out/copy/sub/deeper/c"));
  EXPECT_TRUE(Exists(dir / "out/copy/empty"));
  // Folders are not counted: a.txt, b.bin and c make 3 files, and 5 + 3000 + 0 bytes make 3005.
  EXPECT_EQ(copier->FileCount(), 3);
  EXPECT_EQ(copier->ByteCount(), 3005);
  EXPECT_EQ(ModeOf(dir / "out/copy/sub"), 0750u);
  // Putting b.bin and deeper into the new folder moves its time, so the stamp can hold only if it
  // is set after the contents are in place.
  EXPECT_EQ(StatOf(dir / "out/copy/sub").st_mtim.tv_sec, 1000000001);
  EXPECT_EQ(copier->Listing()->Count(), 0);
  // A second copy over it: refused file by file without permission, and counted afresh.
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src"), dir.WPath("out/copy")));
  EXPECT_EQ(copier->FileCount(), 0);
  copier->SetOverwrite(true);
  // A trailing slash must not change which folder is meant, on either side.
  EXPECT_TRUE(copier->CopyFolder(dir.WPath("src/"), dir.WPath("out/copy/")));
  EXPECT_EQ(copier->FileCount(), 3);
  EXPECT_TRUE(CopyFolderTree(dir.WPath("src"), dir.WPath("out/second"), true, true, false));
  EXPECT_EQ(ReadBytes(dir / "out/second/sub/b.bin"), PatternText(3000));
}

TEST(kvFileCopyUtilsFolder, CountOnlyCreatesOnlyTheTopFolder) {
  TempDir dir;
  MakeTree(dir);
  auto copier = NewCopier();
  copier->SetCountOnly(true);
  ASSERT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("count")));
  // The totals equal those of the real copy in CopiesTheTree, so a count-only pass can tell
  // beforehand what a copy will add up to.
  EXPECT_EQ(copier->ByteCount(), 3005);
  EXPECT_EQ(copier->FileCount(), 3);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "count"));
}

TEST(kvFileCopyUtilsFolder, FilterDecidesPerEntry) {
  TempDir dir;
  MakeTree(dir);
  WriteBytes(dir / "src/skip.me", "x");
  auto copier = NewCopier();
  std::set<std::string> seen;
  copier->OnFilter = [&](TFileCopier*, const std::u16string& folder, TFileInfo* entry) {
    EXPECT_EQ(folder.back(), u'/');
    std::string name = WideToUTF8(entry->Params.Name);
    // folder ends in a slash, so appending the name gives a full path. Cutting off the temporary
    // folder's own path leaves entries such as /src/sub/b.bin.
    seen.insert(WideToUTF8(folder).substr(dir.Path().size()) + name);
    return name != "skip.me" && name != "deeper";
  };
  // Entries left out by the filter are not failures, so the result is still true.
  ASSERT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("dst")));
  // /src/sub/deeper/c is missing on purpose: a refused folder is not walked, and the filter is not
  // asked about what it holds.
  EXPECT_EQ(seen, (std::set<std::string>{"/src/a.txt", "/src/sub", "/src/empty", "/src/skip.me", "/src/sub/b.bin",
                                          "/src/sub/deeper"}));
  EXPECT_FALSE(Exists(dir / "dst/skip.me"));
  EXPECT_FALSE(Exists(dir / "dst/sub/deeper"));
  EXPECT_TRUE(Exists(dir / "dst/sub/b.bin"));
}

TEST(kvFileCopyUtilsFolder, AFailedEntryFailsTheCopyButNotTheOthers) {
  TempDir dir;
  MakeTree(dir);
  int held = ::open((dir / "src/a.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto copier = NewCopier();
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src"), dir.WPath("dst")));
  ::close(held);
  EXPECT_FALSE(Exists(dir / "dst/a.txt"));
  EXPECT_TRUE(Exists(dir / "dst/sub/b.bin"));
  // b.bin and the empty c are counted, the held a.txt is not. The failure shows in the return
  // value alone and does not stop the walk.
  EXPECT_EQ(copier->FileCount(), 2);
}

TEST(kvFileCopyUtilsFolder, RefusesMissingSourcesAndCopiesIntoThemselves) {
  TempDir dir;
  MakeTree(dir);
  auto copier = NewCopier();
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("missing"), dir.WPath("dst")));
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src"), dir.WPath("src")));
  // A target inside the source would grow the tree while it is being walked, and the copy could
  // meet its own output.
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src"), dir.WPath("src/sub/inner")));
  // Neither text shows the overlap: src/sub/.. is src itself, and src/new/../../src/x comes down
  // to src/x, which lies inside it. Both paths have to be resolved before they are compared,
  // although src/new does not exist.
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src/sub/.."), dir.WPath("src/new/../../src/x")));
  EXPECT_FALSE(Exists(dir / "src/sub/inner"));
  EXPECT_FALSE(Exists(dir / "src/x"));
  // Beside the source is fine, also when the name starts the same.
  EXPECT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("src2")));
}

TEST(kvFileCopyUtilsFolder, LinksAreCopiedAsLinksNeverFollowed) {
  TempDir dir;
  MakeTree(dir);
  ::mkdir((dir / "outside").c_str(), 0755);
  WriteBytes(dir / "outside/secret", "not to be copied");
  // The four links cover an absolute target, a folder outside the tree, a file inside it and a
  // target that does not exist.
  ASSERT_EQ(::symlink((dir / "outside/secret").c_str(), (dir / "src/file-link").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (dir / "src/folder-link").c_str()), 0);
  ASSERT_EQ(::symlink("sub/b.bin", (dir / "src/inner-link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "src/dangling").c_str()), 0);

  auto copier = NewCopier();
  ASSERT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("dst")));
  for (const char* name : {"file-link", "folder-link", "inner-link", "dangling"}) {
    EXPECT_TRUE(IsLink(dir / "dst/" + name)) << name;
    // Equal texts show that a link is copied as written and not rewritten to a resolved path.
    // LinkText would also give two equal empty strings on errors, which the IsLink check before it
    // rules out.
    EXPECT_EQ(LinkText(dir / "dst/" + name), LinkText(dir / "src/" + name)) << name;
  }
  // The 3 files of MakeTree and the 4 links: a link counts as one file and adds no bytes.
  EXPECT_EQ(copier->FileCount(), 3 + 4);
  EXPECT_EQ(copier->ByteCount(), 3005);  // nothing read through a link
  // The relative text sub/b.bin now resolves within dst, so this reads the copied b.bin.
  EXPECT_EQ(ReadBytes(dir / "dst/inner-link"), PatternText(3000));
}

TEST(kvFileCopyUtilsFolder, LinksInTheTargetTreeAreReplacedNotWrittenThrough) {
  TempDir dir;
  MakeTree(dir);
  ::mkdir((dir / "outside").c_str(), 0755);
  WriteBytes(dir / "outside/victim", "must stay");
  ::mkdir((dir / "dst").c_str(), 0755);
  ASSERT_EQ(::symlink((dir / "outside/victim").c_str(), (dir / "dst/a.txt").c_str()), 0);
  auto copier = NewCopier();
  // With overwriting allowed, a copier that opened dst/a.txt for writing would follow the link and
  // put hello into outside/victim.
  copier->SetOverwrite(true);
  ASSERT_TRUE(copier->CopyFolder(dir.WPath("src"), dir.WPath("dst")));
  EXPECT_FALSE(IsLink(dir / "dst/a.txt"));
  EXPECT_EQ(ReadBytes(dir / "dst/a.txt"), "hello");
  EXPECT_EQ(ReadBytes(dir / "outside/victim"), "must stay");

  // A link standing where a subfolder goes is not entered.
  TempDir other;
  MakeTree(other);
  ::mkdir((other / "outside").c_str(), 0755);
  ::mkdir((other / "dst").c_str(), 0755);
  ASSERT_EQ(::symlink((other / "outside").c_str(), (other / "dst/sub").c_str()), 0);
  // Overwriting is still on in this copier, yet a link in a subfolder's place makes the copy fail,
  // where the link in a file's place was simply replaced. The rest of the tree still arrives, as
  // a.txt shows.
  EXPECT_FALSE(copier->CopyFolder(other.WPath("src"), other.WPath("dst")));
  EXPECT_TRUE(std::filesystem::is_empty(other / "outside"));
  EXPECT_EQ(ReadBytes(other / "dst/a.txt"), "hello");
}

TEST(kvFileCopyUtilsFolder, NoTemporaryFilesRemain) {
  TempDir dir;
  MakeTree(dir);
  auto copier = NewCopier();
  // cancel is assigned on each report, so it turns true from b.bin's first one and stays false for
  // the other files.
  copier->OnProgress = [](TFileCopier*, const std::u16string& source, bool& cancel, int64_t, int64_t,
                          const std::u16string&) { cancel = source.ends_with(u"b.bin"); };
  EXPECT_FALSE(copier->CopyFolder(dir.WPath("src"), dir.WPath("dst")));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "dst"))
    names.insert(e.path().string().substr(dir.Path().size()));
  // b.bin appears neither under its own name nor under a temporary one. Cancelling one file does
  // not end the walk, so the remaining entries are expected whatever order the folder lists them
  // in.
  EXPECT_EQ(names, (std::set<std::string>{"/dst/a.txt", "/dst/sub", "/dst/sub/deeper", "/dst/sub/deeper/c",
                                           "/dst/empty"}));
}

}  // namespace
}  // namespace slm
