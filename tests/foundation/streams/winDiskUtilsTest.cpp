/*
 * Runs the disk helpers against real files, links and folders in temporary directories, and
 * compares many results with what tools such as touch, stat, date and findmnt report. Later tests
 * swap in a file layer that refuses or breaks searches, to check error classes and the closing of
 * handles. Mount parsing and classification work on fixed text and tables, while the drive tests
 * read the machine itself and a chroot made in a child process. The last group follows the shared
 * drive manager through its reference count, its events and its delayed reaction to device
 * changes. Time zone, file layer and manager getter are process-wide state, so the tests that
 * replace them put the old value back.
 */
#include "foundation/streams/winDiskUtils.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/app/EventTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kvLists.h"
#include "support/TimeTestSupport.h"
#include "foundation/locale/kvTime.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/text/kvUTF8.h"

extern char** environ;

namespace slm {
namespace {

using test::RunOutput;

// The time zone of the process for the life of the object (a rule string: no zone files needed).
class ScopedTimeZone {
 public:
  // The C library looks at TZ again only when told to, so every change of the variable is followed
  // by tzset, here and in the destructor.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    mHad = old != nullptr;
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // replaces the variable.
    if (mHad) mOld = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ and an empty one mean different things to the C library, so mHad decides between
    // restoring the old text and removing the variable.
    if (mHad) ::setenv("TZ", mOld.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool mHad = false;
  std::string mOld;
};
// POSIX rule strings count hours west of Greenwich, so -1 means UTC+1. Summer time, one hour more,
// runs from the last Sunday in March to the last Sunday in October.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

using test::SystemTimeOf;

// Equality is decided by CompareSystemTime alone; the printed fields are those of the first
// argument, so pass the measured value first to see it in a failure.
void ExpectSameTime(const TSystemTime& a, const TSystemTime& b) {
  EXPECT_EQ(CompareSystemTime(a, b), 0) << a.wYear << "-" << a.wMonth << "-" << a.wDay << " " << a.wHour << ":"
                                        << a.wMinute << ":" << a.wSecond << "." << a.wMilliseconds;
}

// --- file information ---------------------------------------------------------------------------

TEST(DiskUtilsFileParamsTest, NamesAndExtensionPositions) {
  // ExtensionPos counts from 1 and points at the last dot: in "a.b.c" that dot is the fourth
  // character, so 4. A name with no dot gives its length plus one, so "noext" gives 6 and the
  // extension cut from there is empty.
  test::TempDir dir;
  struct Case {
    const char* name;
    int32_t pos;
    const char16_t* ext;
  } cases[] = {
      {"noext", 6, u""}, {"a.b.c", 4, u".c"}, {"photo.JPG", 6, u".JPG"}, {".hidden", 1, u".hidden"},
      {"dot.", 4, u"."},
  };
  for (const Case& c : cases) {
    test::WriteBytes(dir / c.name, "12345");
    TFileParams p;
    ASSERT_TRUE(GetFileParams(dir.WPath(c.name), p)) << c.name;
    EXPECT_EQ(p.Name, UTF8ToWide(c.name));
    EXPECT_EQ(p.ShortName, p.Name);
    EXPECT_EQ(p.ExtensionPos, c.pos) << c.name;
    EXPECT_EQ(p.Size, 5);
    EXPECT_EQ(p.SizeOnDisk, 5);
    EXPECT_FALSE(p.Folder);
    // The hidden attribute follows from a leading dot in the name, so of these cases only
    // ".hidden" may carry it.
    EXPECT_EQ((p.Attributes & FILE_ATTRIBUTE_HIDDEN) != 0, c.name[0] == '.') << c.name;
    TFileInfo* info = New<TFileInfo>(p, 0);
    EXPECT_EQ(FileInfoExtension(info), c.ext) << c.name;
    EXPECT_TRUE(info->IsFile);
    info->Free();
  }
}

// A folder reports size 0 even though it holds a 100-byte file, so the size of the content must
// not leak into either size field.
TEST(DiskUtilsFileParamsTest, FoldersMissingEntriesAndDotNames) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  test::WriteBytes(dir / "sub/x", std::string(100, 'x'));
  TFileParams p;
  ASSERT_TRUE(GetFileParams(dir.WPath("sub"), p));
  EXPECT_TRUE(p.Folder);
  EXPECT_NE(p.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0);
  EXPECT_EQ(p.Size, 0);
  EXPECT_EQ(p.SizeOnDisk, 0);
  // A trailing separator names the same folder.
  ASSERT_TRUE(GetFileParams(dir.WPath("sub/"), p));
  EXPECT_EQ(p.Name, u"sub");
  // The record p still holds the data of "sub" from the call before, so from here on only the
  // return value tells whether an entry was found.
  EXPECT_FALSE(GetFileParams(dir.WPath("missing"), p));
  EXPECT_FALSE(GetFileParams(dir.WPath("missing/deeper"), p));
  EXPECT_FALSE(GetFileParams(dir.WPath("sub/."), p));
  EXPECT_FALSE(GetFileParams(dir.WPath("sub/.."), p));
  EXPECT_FALSE(GetFileParams(u"", p));
  // The size function keeps three answers apart: the byte count for a file, 0 for a folder and -1
  // for a missing entry. A caller that treats 0 as missing would therefore be wrong.
  EXPECT_EQ(GetFileSize64(dir.WPath("sub/x")), 100);
  EXPECT_EQ(GetFileSize64(dir.WPath("sub")), 0);
  EXPECT_EQ(GetFileSize64(dir.WPath("nothing")), -1);
}

// The three files have different sizes, 12, 3 and 6 bytes, so the size shows which one was read.
// Were "a*b" treated as a mask, "axb" would match it as well and could be returned instead.
TEST(DiskUtilsFileParamsTest, ANameWithWildcardCharactersNamesThatEntryOnly) {
  test::TempDir dir;
  test::WriteBytes(dir / "axb", "long content");
  test::WriteBytes(dir / "a*b", "abc");
  test::WriteBytes(dir / "a?b", "abcdef");
  TFileParams p;
  ASSERT_TRUE(GetFileParams(dir.WPath("a*b"), p));
  EXPECT_EQ(p.Name, u"a*b");
  EXPECT_EQ(p.Size, 3);
  ASSERT_TRUE(GetFileParams(dir.WPath("a?b"), p));
  EXPECT_EQ(p.Size, 6);
  // No file is literally called "*", so the lookup fails even though the folder has entries that
  // such a mask would match.
  EXPECT_FALSE(GetFileParams(dir.WPath("*"), p));
}

TEST(DiskUtilsFileParamsTest, TimesAreLocalTimesAsTheSystemToolsSetThem) {
  ScopedTimeZone tz(kBerlin);
  test::TempDir dir;
  const std::string file = dir / "dated";
  test::WriteBytes(file, "x");
  // touch reads the date in the same (local) zone.
  bool ok = false;
  // The two times are set by separate calls to different values, so mixing up Written and Accessed
  // would show. One date lies in summer time and the other in winter time, which exercises both
  // offsets of the zone.
  RunOutput({"touch", "-m", "-d", "2021-07-04 05:06:07.250", file}, &ok);
  ASSERT_TRUE(ok);
  RunOutput({"touch", "-a", "-d", "2020-01-02 03:04:05.999", file}, &ok);
  ASSERT_TRUE(ok);
  TFileParams p;
  ASSERT_TRUE(GetFileParams(UTF8ToWide(file), p));
  ExpectSameTime(p.Written, SystemTimeOf(2021, 7, 4, 5, 6, 7, 250));
  EXPECT_EQ(p.Written.wDayOfWeek, 0);  // a Sunday
  ExpectSameTime(p.Accessed, SystemTimeOf(2020, 1, 2, 3, 4, 5, 999));
}

TEST(DiskUtilsFileParamsTest, SetFileTimesAsTheSystemToolsReadThem) {
  ScopedTimeZone tz(kBerlin);
  test::TempDir dir;
  const std::string file = dir / "f";
  test::WriteBytes(file, "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // The second date comes back as the access time and the third as the modification time. The
  // first is passed but not read back here. A folder goes through the same calls as a file.
  for (const std::string& path : {file, dir / "folder"}) {
    ASSERT_TRUE(SetFileTimes(UTF8ToWide(path), SystemTimeOf(1999, 1, 1, 0, 0, 0, 0), SystemTimeOf(2022, 12, 24, 18, 30, 15, 500),
                             SystemTimeOf(2023, 6, 1, 12, 0, 1, 0)))
        << path;
    // Summer time: 12:00:01 in Berlin is 10:00:01 UTC.
    EXPECT_EQ(RunOutput({"date", "-u", "-r", path, "+%Y-%m-%d %H:%M:%S.%3N"}), "2023-06-01 10:00:01.000");
    EXPECT_EQ(RunOutput({"stat", "-c", "%x", path}).substr(0, 23), "2022-12-24 18:30:15.500");
  }
  EXPECT_FALSE(SetFileTimes(dir.WPath("missing"), SystemTimeOf(2020, 1, 1, 0, 0, 0, 0), SystemTimeOf(2020, 1, 1, 0, 0, 0, 0),
                            SystemTimeOf(2020, 1, 1, 0, 0, 0, 0)));
  // Dates the record cannot hold are refused, the file keeps its times.
  EXPECT_FALSE(SetFileTimes(UTF8ToWide(file), SystemTimeOf(2020, 1, 1, 0, 0, 0, 0), SystemTimeOf(2020, 13, 1, 0, 0, 0, 0),
                            SystemTimeOf(2020, 1, 1, 0, 0, 0, 0)));
  // 2021 is not a leap year, so 29 February does not exist. Here the last date is the bad one,
  // while the call before had its bad month in the second.
  EXPECT_FALSE(SetFileTimes(UTF8ToWide(file), SystemTimeOf(2020, 1, 1, 0, 0, 0, 0), SystemTimeOf(2020, 1, 1, 0, 0, 0, 0),
                            SystemTimeOf(2021, 2, 29, 0, 0, 0, 0)));
  // Only the modification time is read back. The first refused call carried a valid one,
  // 2020-01-01, next to the invalid access time, so a call that wrote the good dates before
  // checking the rest would be caught here.
  EXPECT_EQ(RunOutput({"date", "-u", "-r", file, "+%Y-%m-%d %H:%M:%S"}), "2023-06-01 10:00:01");
}

TEST(DiskUtilsFileParamsTest, FileTimeConversionsFollowTheZoneRules) {
  ScopedTimeZone tz(kBerlin);
  // File times: 100 ns units since 1601-01-01 UTC.
  auto fileTime = [](int64_t unixSeconds, int64_t ms) {
    // One second is 10,000,000 units and one millisecond 10,000. The constant is the distance from
    // 1601 to 1970, 11,644,473,600 seconds, so that many seconds before 1970 gives exactly 0, as
    // the last case of the table uses.
    return unixSeconds * 10000000 + ms * 10000 + 116444736000000000LL;
  };
  struct Case {
    int64_t unix;  // UTC seconds
    int ms;
    TSystemTime local;
  } cases[] = {
      {0, 0, SystemTimeOf(1970, 1, 1, 1, 0, 0, 0)},
      {1609502400, 123, SystemTimeOf(2021, 1, 1, 13, 0, 0, 123)},   // 2021-01-01 12:00 UTC, winter
      {1625140800, 999, SystemTimeOf(2021, 7, 1, 14, 0, 0, 999)},   // 2021-07-01 12:00 UTC, summer
      {-11644473600, 0, SystemTimeOf(1601, 1, 1, 1, 0, 0, 0)},      // the first file time
  };
  for (const Case& c : cases) {
    TSystemTime local;
    ASSERT_TRUE(FileTimeToLocalSystemTime(fileTime(c.unix, c.ms), local)) << c.unix;
    ExpectSameTime(local, c.local);
    TFileTime back = 0;
    // Converting back must give the identical number, which shows that neither the milliseconds
    // nor the zone offset is lost on the way.
    ASSERT_TRUE(LocalSystemTimeToFileTime(local, back));
    EXPECT_EQ(back, fileTime(c.unix, c.ms));
  }
  TSystemTime local;
  // Negative file times lie before the first one that can be represented and are refused instead
  // of being converted.
  EXPECT_FALSE(FileTimeToLocalSystemTime(-1, local));
  TFileTime t = 0;
  EXPECT_FALSE(LocalSystemTimeToFileTime(SystemTimeOf(1600, 12, 31, 0, 0, 0, 0), t));
  // Fields outside their range are refused and not carried over: 30 February does not become 1
  // March, hour 24 not the next day, and 1000 ms not another second. The last line shows that 29
  // February of a leap year passes.
  EXPECT_FALSE(LocalSystemTimeToFileTime(SystemTimeOf(2020, 2, 30, 0, 0, 0, 0), t));
  EXPECT_FALSE(LocalSystemTimeToFileTime(SystemTimeOf(2020, 1, 1, 24, 0, 0, 0), t));
  EXPECT_FALSE(LocalSystemTimeToFileTime(SystemTimeOf(2020, 1, 1, 0, 0, 0, 1000), t));
  EXPECT_TRUE(LocalSystemTimeToFileTime(SystemTimeOf(2020, 2, 29, 0, 0, 0, 0), t));
}

TEST(DiskUtilsFileParamsTest, AttributesAndLinks) {
  test::TempDir dir;
  test::WriteBytes(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // The three links differ in what they store: a relative name, an absolute path and a name that
  // does not exist. They let the checks below separate reading a link from following it.
  ASSERT_EQ(::symlink("folder", (dir / "rel").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "abs").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

  uint32_t a = 0;
  ASSERT_TRUE(ReadFileAttributes(dir.WPath("folder"), a));
  EXPECT_NE(a & FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_TRUE(ReadFileAttributes(dir.WPath("file"), a));
  EXPECT_EQ(a & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(ReadFileAttributes(dir.WPath("missing"), a));
  ASSERT_TRUE(SetFileAttributesQuiet(dir.WPath("file"), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(ReadFileAttributes(dir.WPath("file"), a));
  EXPECT_NE(a & FILE_ATTRIBUTE_READONLY, 0u);

  std::u16string target;
  // Starts as true so that the false expected below must have been written by the call.
  bool junction = true;
  ASSERT_TRUE(ReadReparseTarget(dir.WPath("rel"), target, junction));
  // The link stores just "folder", yet the answer is a full path: a relative target is resolved
  // against the folder that holds the link.
  EXPECT_EQ(target, dir.WPath("folder"));
  EXPECT_FALSE(junction);
  ASSERT_TRUE(ReadReparseTarget(dir.WPath("abs"), target, junction));
  EXPECT_EQ(target, dir.WPath("file"));
  // Reading a link does not need its target to exist, so a dangling link still succeeds and names
  // the path it would lead to.
  ASSERT_TRUE(ReadReparseTarget(dir.WPath("dangling"), target, junction));
  EXPECT_EQ(target, dir.WPath("nowhere"));
  // For an entry that is no link the call fails and also empties target, which still held the path
  // of the dangling link.
  EXPECT_FALSE(ReadReparseTarget(dir.WPath("file"), target, junction));
  EXPECT_TRUE(target.empty());
  EXPECT_FALSE(ReadReparseTarget(dir.WPath("missing"), target, junction));

  // A link describes its target, with the reparse-point bit.
  TFileParams p;
  ASSERT_TRUE(GetFileParams(dir.WPath("rel"), p));
  EXPECT_EQ(p.Name, u"rel");
  EXPECT_TRUE(p.Folder);
  EXPECT_NE(p.Attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0);
}

// --- listings -------------------------------------------------------------------------------------

// Frees the TFileInfo items of a list with the list.
struct TInfoList {
  TList* List = New<TList>();
  // The list holds plain pointers and does not free what they point to, so the items go first,
  // while the list can still hand them out.
  ~TInfoList() {
    for (int32_t i = 0; i < List->Count(); ++i) Free(static_cast<TFileInfo*>(List->GetItem(i)));
    List->Free();
  }
  TFileInfo* Item(int32_t i) const { return static_cast<TFileInfo*>(List->GetItem(i)); }
  // A set makes comparisons independent of the order in which the file system returns entries. It
  // would also hide a duplicate name, which is why the tests check the returned count as well.
  std::set<std::u16string> Names() const {
    std::set<std::u16string> names;
    for (int32_t i = 0; i < List->Count(); ++i) names.insert(Item(i)->Params.Name);
    return names;
  }
};

TEST(DiskUtilsListTest, ListsEveryEntryButTheDotNames) {
  test::TempDir dir;
  test::WriteBytes(dir / "a.txt", "1");
  test::WriteBytes(dir / "B.TXT", "22");
  test::WriteBytes(dir / "c.jpg", "333");
  test::WriteBytes(dir / "noext", "");
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  TInfoList all;
  ASSERT_EQ(ListFolder(dir.WPath(), all.List), 5);
  EXPECT_EQ(all.Names(), (std::set<std::u16string>{u"a.txt", u"B.TXT", u"c.jpg", u"noext", u"sub"}));
  for (int32_t i = 0; i < all.List->Count(); ++i) {
    // Index is the position in the list, counted from 0 in the order of reading, whatever that
    // order is.
    EXPECT_EQ(all.Item(i)->Index, i);
    EXPECT_EQ(all.Item(i)->IsFile, all.Item(i)->Params.Name != u"sub");
  }
  // Masks match as the system's do: without case.
  TInfoList txt;
  EXPECT_EQ(ListFolderMask(dir.WPath(), u"*.txt", txt.List), 2);
  EXPECT_EQ(txt.Names(), (std::set<std::u16string>{u"a.txt", u"B.TXT"}));
  TInfoList none;
  EXPECT_EQ(ListFolderMask(dir.WPath(), u"*.png", none.List), 0);
  EXPECT_EQ(ListFolderMask(dir.WPath(), u"exact-but-missing", none.List), 0);
  EXPECT_EQ(none.List->Count(), 0);
  // A trailing separator on the folder changes nothing.
  TInfoList again;
  EXPECT_EQ(ListFolder(dir.WPath() + u"/", again.List), 5);
}

TEST(DiskUtilsListTest, EmptyMissingAndNonFolders) {
  test::TempDir dir;
  test::WriteBytes(dir / "file", "x");
  TInfoList list;
  EXPECT_EQ(ListFolder(dir.WPath(), list.List), 1);
  ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0700), 0);
  EXPECT_EQ(ListFolder(dir.WPath("empty"), list.List), 0);
  EXPECT_THROW(ListFolder(dir.WPath("missing"), list.List), EFolderNotFound);
  EXPECT_THROW(ListFolder(dir.WPath("missing/deeper"), list.List), EFolderNotFound);
  // A path that exists but is a file raises the same class as a missing folder, so callers cannot
  // tell the two apart by class.
  EXPECT_THROW(ListFolder(dir.WPath("file"), list.List), EFolderNotFound);
  try {
    ListFolder(dir.WPath("missing"), list.List);
    FAIL() << "a missing folder was listed";
  } catch (const EFolderNotFound& e) {
    // The exception keeps the system's error number, and its message is the text the system gives
    // for that number.
    EXPECT_EQ(e.ErrorCode, ENOENT);
    EXPECT_EQ(e.Message(), SystemErrorText(ENOENT));
  }
}

TEST(DiskUtilsListTest, TheCallbackDecidesWhatCountsAndWhenToStop) {
  test::TempDir dir;
  // File number i gets i bytes, so the sizes run from 0 to 9 and exactly five of them are even,
  // which the second half of the test counts on.
  for (int i = 0; i < 10; ++i) test::WriteBytes(dir / ("f" + std::to_string(i)), std::string(i, 'x'));
  int calls = 0;
  // Stop after the first entry: one counted, the search closed.
  int32_t n = EnumFolder(nullptr, dir.WPath(), u"*", [&](void*, int32_t index, const TFileParams&, bool& stop) {
    EXPECT_EQ(index, 0);
    ++calls;
    stop = true;
    return true;
  });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(calls, 1);
  // Only files of even size are accepted; the index counts the accepted ones.
  std::vector<int32_t> indexes;
  // Only the address matters: the first argument of EnumFolder must reach the callback unchanged
  // as its data pointer.
  int marker = 7;
  n = EnumFolder(&marker, dir.WPath(), u"*", [&](void* data, int32_t index, const TFileParams& p, bool&) {
    EXPECT_EQ(data, &marker);
    // A rejected entry neither counts nor moves the index on, so the accepted ones see 0 to 4
    // without gaps in whatever order the files are read.
    if (p.Size % 2 != 0) return false;
    indexes.push_back(index);
    return true;
  });
  EXPECT_EQ(n, 5);
  EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // Without a callback every entry counts.
  EXPECT_EQ(EnumFolder(nullptr, dir.WPath(), u"*.*", nullptr), 10);
}

// A file layer that answers "access denied" for chosen folders and fails reading in chosen ones:
// the cases that root (which these tests run as) never meets.
class TRefusingFileAPI : public TFileAPI {
 public:
  std::u16string DeniedPrefix;
  std::u16string FailingPrefix;
  // A denied search fails before anything is opened and so is not counted in Opened. A failing
  // search opens normally and delivers its first entry; its handle is remembered so that only the
  // following reads break. The error is passed through errno, as from a system call.
  TSearchHandle FindFirst(const std::u16string& pattern, TFindData& data) override {
    // Searching backwards from position 0 is a "starts with" test. An empty prefix would match
    // every pattern, so the empty check is what turns the refusal off.
    if (!DeniedPrefix.empty() && pattern.rfind(DeniedPrefix, 0) == 0) {
      errno = EACCES;
      return kNoSearchHandle;
    }
    TSearchHandle h = TFileAPI::FindFirst(pattern, data);
    if (h != kNoSearchHandle) ++Opened;
    if (h != kNoSearchHandle && !FailingPrefix.empty() && pattern.rfind(FailingPrefix, 0) == 0) mFailing = h;
    return h;
  }
  bool FindNext(TSearchHandle handle, TFindData& data) override {
    if (handle == mFailing) {
      errno = EIO;
      return false;
    }
    return TFileAPI::FindNext(handle, data);
  }
  bool FindClose(TSearchHandle handle) override {
    ++Closed;
    // The remembered handle is forgotten on closing, so that a later search that happens to get
    // the same value is not made to fail as well.
    if (handle == mFailing) {
      mFailing = kNoSearchHandle;
      ++FailingClosed;
    }
    return TFileAPI::FindClose(handle);
  }
  int FailingClosed = 0;
  int Opened = 0;
  int Closed = 0;

 private:
  TSearchHandle mFailing = kNoSearchHandle;
};

class DiskUtilsRefusedTest : public ::testing::Test {
 protected:
  // The global pointer refers to a member of this fixture, so TearDown must put the old one back
  // before the fixture is destroyed.
  void SetUp() override { previous = std::exchange(FileAPI, &api); }
  void TearDown() override { FileAPI = previous; }
  TRefusingFileAPI api;
  TFileAPI* previous = nullptr;
  test::TempDir dir;
};

TEST_F(DiskUtilsRefusedTest, ADeniedLinkIsListedThroughItsTarget) {
  ASSERT_EQ(::mkdir((dir / "target").c_str(), 0700), 0);
  test::WriteBytes(dir / "target/inside", "x");
  ASSERT_EQ(::symlink("target", (dir / "junction").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0700), 0);
  // The prefix covers the path through the link but not the path of "target", so the listing can
  // only succeed by reading the link and searching its target instead.
  api.DeniedPrefix = dir.WPath("junction");
  TInfoList list;
  EXPECT_EQ(ListFolder(dir.WPath("junction"), list.List), 1);
  EXPECT_EQ(list.Names(), std::set<std::u16string>{u"inside"});
  // A denied folder that is no link.
  api.DeniedPrefix = dir.WPath("closed");
  EXPECT_THROW(ListFolder(dir.WPath("closed"), list.List), EFolderAccessDenied);
  // A link whose target is denied too.
  api.DeniedPrefix = dir.WPath();
  // The prefix is now the whole test folder, so the second attempt through the target is refused
  // too and the original kind of error must come out.
  EXPECT_THROW(ListFolder(dir.WPath("junction"), list.List), EFolderAccessDenied);
}

TEST_F(DiskUtilsRefusedTest, EveryWayOutOfAListingClosesTheSearch) {
  for (int i = 0; i < 5; ++i) test::WriteBytes(dir / ("f" + std::to_string(i)), "x");
  struct Case {
    const char* what;
    int stopAt;   // the call that sets stop, -1 none
    int throwAt;  // the call that throws, -1 none
    // Compared only where the callback does not throw; the -1 of the throwing case is a filler.
    int32_t count;
  } cases[] = {{"to the end", -1, -1, 5}, {"stop at the first", 0, -1, 1}, {"stop at the third", 2, -1, 3},
               {"callback throws", -1, 1, -1}};
  for (const Case& c : cases) {
    // The counters belong to the fixture and would add up over the cases, so each case starts them
    // at zero.
    api.Opened = api.Closed = 0;
    int calls = 0;
    auto callback = [&](void*, int32_t, const TFileParams&, bool& stop) {
      if (calls == c.throwAt) throw std::runtime_error("callback");
      // The comparison uses the number of earlier calls and then raises it. With stopAt 2 the
      // third call sets stop and still returns true, so three entries count.
      stop = calls++ == c.stopAt;
      return true;
    };
    if (c.throwAt >= 0) {
      EXPECT_THROW(EnumFolder(nullptr, dir.WPath(), u"*", callback), std::runtime_error) << c.what;
    } else {
      EXPECT_EQ(EnumFolder(nullptr, dir.WPath(), u"*", callback), c.count) << c.what;
    }
    // One search opened and one closed in each case: the handle must be released even when the
    // callback's exception leaves the listing.
    EXPECT_EQ(api.Opened, 1) << c.what;
    EXPECT_EQ(api.Closed, 1) << c.what;
  }
}

TEST_F(DiskUtilsRefusedTest, AReadErrorInTheMiddleIsAFolderErrorAndTheSearchIsClosed) {
  test::WriteBytes(dir / "a", "x");
  test::WriteBytes(dir / "b", "x");
  api.FailingPrefix = dir.WPath();
  TInfoList list;
  try {
    ListFolder(dir.WPath(), list.List);
    ADD_FAILURE() << "no error";
  } catch (const EFolderAccessDenied&) {
    // The two specific classes are caught ahead of EFolderError, so that an ordinary read error
    // reported as one of them fails the test and is not accepted as the general class.
    ADD_FAILURE() << "wrong class";
  } catch (const EFolderNotFound&) {
    ADD_FAILURE() << "wrong class";
  } catch (const EFolderError& e) {
    EXPECT_EQ(e.ErrorCode, EIO);
  }
  // Asks about the failing handle itself, so closing some other search would not satisfy it.
  EXPECT_EQ(api.FailingClosed, 1);
  EXPECT_EQ(list.List->Count(), 1);  // the entry read before the error
}

// --- mounts and drives ------------------------------------------------------------------------------

TEST(DiskUtilsMountTest, MountInfoLinesAreParsedWithTheirEscapes) {
  // Optional fields such as "shared:5" may appear in any number or not at all, so the lone dash
  // marks where file system and source begin. Blanks, tabs and backslashes in paths arrive as
  // octal escapes: \040, \011 and \134. Unparsable lines, a device number that is no number and a
  // missing dash drop the line alone; a missing source is kept as an empty string.
  const std::string text =
      "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "37 27 8:17 / /media/user/My\\040Stick rw shared:5 - vfat /dev/sdb1 rw\n"
      "38 27 0:50 / /mnt/back\\134slash\\011tab rw - nfs4 server:/export rw\n"
      "garbage line\n"
      "39 27 x:1 / /bad rw - ext4 /dev/sda1 rw\n"
      "40 27 0:1 / /nodash rw ext4 /dev/sda1 rw\n"
      "41 27 0:51 / /nosource rw - tmpfs\n"
      "\n";
  const std::vector<TMountEntry> e = ParseMountInfo(text);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Major, 98u);
  EXPECT_EQ(e[0].Minor, 0u);
  EXPECT_EQ(e[0].Root, "/mnt1");
  EXPECT_EQ(e[0].MountPoint, "/mnt/parent");
  EXPECT_EQ(e[0].FileSystem, "ext3");
  EXPECT_EQ(e[0].Source, "/dev/root");
  EXPECT_EQ(e[1].MountPoint, "/media/user/My Stick");
  EXPECT_EQ(e[1].Major, 8u);
  EXPECT_EQ(e[1].Minor, 17u);
  EXPECT_EQ(e[2].MountPoint, "/mnt/back\\slash\ttab");
  EXPECT_EQ(e[2].Source, "server:/export");
  EXPECT_EQ(e[3].MountPoint, "/nosource");
  EXPECT_EQ(e[3].Source, "");
}

// Several rows fix which rule wins. A disc or floppy device beats the removable flag and the
// /media folder, and a place under /media or /run/media makes a drive removable even without the
// flag. "/mediaX" stays fixed, so the folder name must match as a whole. Memory file systems count
// only at /tmp itself, not below it.
TEST(DiskUtilsMountTest, MountsMapToDriveKinds) {
  struct Case {
    const char* mountPoint;
    const char* fs;
    const char* source;
    bool removableDevice;
    TMountClass expected;
  } cases[] = {
      {"/", "ext4", "/dev/sda1", false, TMountClass::Fixed},
      {"/", "overlay", "overlay", false, TMountClass::Fixed},
      {"/home", "btrfs", "/dev/nvme0n1p2", false, TMountClass::Fixed},
      {"/data", "ext4", "/dev/sdb1", true, TMountClass::Removable},
      {"/media/user/STICK", "vfat", "/dev/sdc1", false, TMountClass::Removable},
      {"/run/media/user/DISK", "exfat", "/dev/sdd1", false, TMountClass::Removable},
      {"/media/user/DVD", "iso9660", "/dev/sr0", true, TMountClass::Optical},
      {"/mnt/disc", "udf", "/dev/sr1", false, TMountClass::Optical},
      {"/mnt/disc2", "auto", "/dev/sr12", false, TMountClass::Optical},
      {"/mnt/floppy", "vfat", "/dev/fd0", true, TMountClass::Floppy},
      {"/mnt/nas", "nfs4", "nas:/share", false, TMountClass::Network},
      {"/mnt/win", "cifs", "//server/share", false, TMountClass::Network},
      {"/home/u/remote", "fuse.sshfs", "u@host:", false, TMountClass::Network},
      {"/mnt/c", "9p", "drvfs", false, TMountClass::Network},
      {"/tmp", "tmpfs", "tmpfs", false, TMountClass::Memory},
      {"/tmp/other", "tmpfs", "tmpfs", false, TMountClass::None},
      {"/var/ram", "ramfs", "none", false, TMountClass::None},
      {"/proc", "proc", "proc", false, TMountClass::None},
      {"/sys/fs/cgroup/cpu", "cgroup", "cgroup", false, TMountClass::None},
      {"/dev/shm", "tmpfs", "tmpfs", false, TMountClass::None},
      {"/dev", "devtmpfs", "udev", false, TMountClass::None},
      {"/run/user/1000", "tmpfs", "tmpfs", false, TMountClass::None},
      {"/run/lock", "tmpfs", "tmpfs", false, TMountClass::None},
      {"/snap/core/1", "squashfs", "/dev/loop0", false, TMountClass::None},
      {"/boot/efi", "vfat", "/dev/sda1", false, TMountClass::None},
      {"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc", false, TMountClass::None},
      {"/mnt/auto", "autofs", "systemd-1", false, TMountClass::None},
      {"/var/lib/lxcfs", "fuse.lxcfs", "lxcfs", false, TMountClass::None},
      {"relative", "ext4", "/dev/sda1", false, TMountClass::None},
      {"/mediaX", "ext4", "/dev/sda3", false, TMountClass::Fixed},
  };
  for (const Case& c : cases) {
    TMountEntry e;
    e.MountPoint = c.mountPoint;
    e.FileSystem = c.fs;
    e.Source = c.source;
    EXPECT_EQ(ClassifyMount(e, c.removableDevice), c.expected) << c.mountPoint << " " << c.fs;
  }
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Fixed), DRIVE_FIXED);
  // Floppy and Removable end in the same drive type, so the type alone cannot be turned back into
  // the mount class.
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Floppy), DRIVE_REMOVABLE);
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Removable), DRIVE_REMOVABLE);
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Network), DRIVE_REMOTE);
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Optical), DRIVE_CDROM);
  EXPECT_EQ(DriveTypeOfClass(TMountClass::Memory), DRIVE_RAMDISK);
  EXPECT_EQ(DriveTypeOfClass(TMountClass::None), DRIVE_UNKNOWN);
}

TEST(DiskUtilsMountTest, TheVolumeOfTheRootIsWhatTheSystemToolsSee) {
  TVolumeInfo info;
  ASSERT_TRUE(DriveAPI()->GetVolumeInfo(u"/", info));
  bool ok = false;
  const std::string fsType = RunOutput({"findmnt", "-n", "-o", "FSTYPE", "/"}, &ok);
  // In a chroot the root is not in the mount table: neither findmnt nor the volume names its type.
  EXPECT_EQ(WideToUTF8(info.FileSystemName), ok ? fsType : "");
  // The id is printed as one hexadecimal number, and shifting it right by 32 bits leaves the first
  // word: 0000abcd00000012 would give 0000abcd.
  const std::string fsid = RunOutput({"stat", "-f", "-c", "%i", "/"}, &ok);
  ASSERT_TRUE(ok);
  // stat prints the two words of the id, the first one high; the serial number is the first word.
  EXPECT_EQ(info.SerialNumber, static_cast<uint32_t>(std::stoull(fsid, nullptr, 16) >> 32)) << fsid;
  EXPECT_EQ(info.Reserved64, -1);
  EXPECT_FALSE(info.Reserved1);
  // A file, a missing folder and nothing are no volumes.
  test::TempDir dir;
  test::WriteBytes(dir / "f", "x");
  EXPECT_FALSE(DriveAPI()->GetVolumeInfo(dir.WPath("f"), info));
  EXPECT_FALSE(DriveAPI()->GetVolumeInfo(dir.WPath("missing"), info));
  EXPECT_FALSE(DriveAPI()->GetVolumeInfo(u"", info));
  // A device that is no disc drive refuses both operations.
  EXPECT_FALSE(DriveAPI()->EjectMedia(u"/dev/null"));
  EXPECT_FALSE(DriveAPI()->LoadMedia(u"/dev/null"));
  EXPECT_FALSE(DriveAPI()->EjectMedia(u""));
  // The device path does not exist, so both operations must report failure, while the kind stays
  // that of a disc drive.
  auto* cd = New<TCDDrive>(u"/media/cd/", u"", dir.WPath("no-device"));
  EXPECT_FALSE(cd->EjectMedia());
  EXPECT_FALSE(cd->LoadMedia());
  EXPECT_EQ(cd->Kind(), DRIVE_CDROM);
  cd->Free();
}

TEST(DiskUtilsMountTest, TheDrivesOfThisMachineIncludeTheRootFileSystem) {
  TDriveManager* manager = GetDriveManager();
  ASSERT_NE(manager, nullptr);
  TDrives* drives = manager->GetDrives();
  ASSERT_GT(drives->Count(), 0);
  std::set<std::u16string> roots;
  bool rootSeen = false;
  for (int32_t i = 0; i < drives->Count(); ++i) {
    TDrive* d = drives->Items(i);
    // The insertion reports false for a root already in the set, so a file system listed twice
    // under one path fails here.
    EXPECT_TRUE(roots.insert(d->Root()).second) << WideToUTF8(d->Root());
    EXPECT_EQ(d->Root().back(), u'/');
    // The Windows drive types run without gaps from DRIVE_REMOVABLE to DRIVE_RAMDISK, so the two
    // bounds leave out "unknown" and "no root".
    EXPECT_GE(d->Kind(), DRIVE_REMOVABLE);
    EXPECT_LE(d->Kind(), DRIVE_RAMDISK);
    if (d->Root() == u"/") {
      rootSeen = true;
      // Whatever the root is here, it is listed as a drive with a volume.
      if (auto* hard = dynamic_cast<THardDrive*>(d)) {
        bool ok = false;
        const std::string fsType = RunOutput({"findmnt", "-n", "-o", "FSTYPE", "/"}, &ok);
        EXPECT_EQ(WideToUTF8(hard->VolumeInfo().FileSystemName), ok ? fsType : "");
        EXPECT_EQ(hard->Label(), hard->VolumeInfo().VolumeName);
      }
    }
    // Nothing of the system's own file systems is listed.
    const std::string root = WideToUTF8(d->Root());
    EXPECT_NE(root.rfind("/proc/", 0), 0u) << root;
    EXPECT_NE(root.rfind("/sys/", 0), 0u) << root;
    EXPECT_NE(root.rfind("/dev/", 0), 0u) << root;
  }
  EXPECT_TRUE(rootSeen);
  {
    test::CaptureReports capture;
    // Indexes are valid from 0 to Count minus one, so Count itself is the first one past the end.
    EXPECT_THROW(drives->Items(drives->Count()), EAbort);
    EXPECT_THROW(drives->Items(-1), EAbort);
  }
  drives->Free();
  manager->Free();
}

// The drive list of a child that runs in a chroot (with /proc mounted inside, as package builds
// have it): the root is not in its mount table. Exit codes: 0 the root is a listed hard drive,
// 1 missing, 2 another kind, 77 no chroot could be made here.
int DrivesInAChroot(const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const std::string proc = folder + "/proc";
    // The order matters, and the first failure ends the chain. The child takes its own mount table
    // and makes it private before mounting, so the bind of /proc does not spread to the parent's
    // and vanishes with the child. The folder must exist before /proc is bound to it, and the
    // change to "/" comes last because chroot leaves the working directory outside.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mkdir(proc.c_str(), 0755) != 0 || ::mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::chroot(folder.c_str()) != 0 || ::chdir("/") != 0)
      ::_exit(77);
    // Starts as "missing" and changes only if the root turns up in the list. The child leaves
    // through _exit, which skips the exit handlers and the test framework's clean-up inherited
    // from the parent.
    int code = 1;
    TDrives* drives = GetDriveManager()->GetDrives();
    for (int32_t i = 0; i < drives->Count(); ++i)
      if (drives->Items(i)->Root() == u"/") code = dynamic_cast<THardDrive*>(drives->Items(i)) ? 0 : 2;
    ::_exit(code);
  }
  return test::ExitCodeOf(pid);
}

TEST(DiskUtilsMountTest, InAChrootTheRootIsStillADrive) {
  test::TempDir dir;
  const int code = DrivesInAChroot(dir.Path());
  if (code == 77) {
    // Where CI is "true" a machine that cannot make a chroot is a failure, so the check cannot
    // silently disappear there; elsewhere the test is skipped.
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "no chroot could be made";
    GTEST_SKIP() << "no mount namespace or chroot can be made here";
  }
  EXPECT_EQ(code, 0) << "1: the root is missing from the drives; 2: it is listed as another kind";
}

// --- drive manager ----------------------------------------------------------------------------------

using test::TCountingHandler;

TEST(DiskUtilsManagerTest, WithoutThePlatformGetterAskingForTheManagerIsAnAssertion) {
  // The setter returns the getter it replaces, which is kept to be put back at the end, since the
  // other tests need a working manager.
  TDriveManagerGetter previous = SetDriveManagerGetter(nullptr);
  {
    test::CaptureReports capture;
    EXPECT_THROW(GetDriveManager(), EAbort);
    ASSERT_EQ(capture.DebugLines().size(), 1u);
    EXPECT_NE(capture.DebugLines()[0].find("Assertion failure"), std::string::npos);
    EXPECT_NE(capture.DebugLines()[0].find("kvDiskUtils"), std::string::npos);
  }
  SetDriveManagerGetter(previous);
}

TEST(DiskUtilsManagerTest, OneManagerIsSharedWhileReferencesLast) {
  TDriveManager* a = GetDriveManager();
  TDriveManager* b = GetDriveManager();
  EXPECT_EQ(a, b);
  EXPECT_NE(dynamic_cast<TWinDriveManager*>(a), nullptr);
  // Each call to GetDriveManager adds a reference to the same object, so each result needs its own
  // Free. The count of 2 also requires that no earlier test kept a reference.
  EXPECT_EQ(a->RefCount(), 2);
  // The events object is made by the first call of Events; EventsIfAny only looks and does not
  // create it.
  EXPECT_EQ(a->EventsIfAny(), nullptr);
  TEvents* events = a->Events();
  EXPECT_EQ(events->Sender(), a);
  EXPECT_EQ(events->BucketCount(), 16);
  auto* handler = New<TCountingHandler>();
  events->AddHandler(TDriveManager::kDrivesChanged, handler);
  a->Changed();
  ASSERT_EQ(handler->Tags.size(), 1u);
  EXPECT_EQ(handler->Senders[0], a);
  EXPECT_EQ(handler->Params[0], a);
  b->Free();
  a->Free();  // the last reference: the manager goes, its events with it
  // The handler outlives the events it was added to. It must have been detached by then, and the
  // test still has to free it.
  EXPECT_EQ(handler->HeadEvents(), nullptr);
  handler->Free();
}

class MonitorDriveManagerTest : public test::ApplicationFixture {};

TEST_F(MonitorDriveManagerTest, DeviceChangesReachListenersOnceASecondAfterTheLastOne) {
  test::FakeClock clock;
  TDriveManager* manager = GetDriveManager();
  auto* win = dynamic_cast<TWinDriveManager*>(manager);
  ASSERT_NE(win, nullptr);
  auto* handler = New<TCountingHandler>();
  manager->Events()->AddHandler(TDriveManager::kDrivesChanged, handler);
  // Another listener of the message still sees it: the manager does not take it.
  int othersSaw = 0;
  struct TOther {
    int* Count;
    void On(HWND, TMessage&, bool&) { ++*Count; }
  } other{&othersSaw};
  app->AddMessageHooks({WM_DEVICECHANGE}, MsgHookMethod<&TOther::On>(&other));

  auto deviceChange = [&] { platform::SendMessage(app->Handle(), WM_DEVICECHANGE, 0, 0); };
  // Changes come at 0, 200 and 400 ms, and each one starts the one-second wait again. Nothing may
  // be reported up to 1399 ms, and exactly one event follows at 1400 ms.
  deviceChange();
  clock.Advance(200);
  app->ProcessMessages();
  deviceChange();
  clock.Advance(200);
  app->ProcessMessages();
  deviceChange();
  // The other listener is called during each send, without the delay, so it has counted all three
  // before the manager reports anything.
  EXPECT_EQ(othersSaw, 3);
  clock.Advance(999);
  app->ProcessMessages();
  EXPECT_TRUE(handler->Tags.empty());
  clock.Advance(1);
  app->ProcessMessages();
  ASSERT_EQ(handler->Tags.size(), 1u);
  EXPECT_EQ(handler->Params[0], manager);
  EXPECT_EQ(handler->Senders[0], manager);
  // The timer is off until the next change.
  clock.Advance(5000);
  app->ProcessMessages();
  EXPECT_EQ(handler->Tags.size(), 1u);
  // The timer switches itself off after reporting; left running, it would have raised more events
  // in the five seconds just passed.
  EXPECT_FALSE(win->DebounceTimer()->GetEnabled());
  deviceChange();
  clock.Advance(1000);
  app->ProcessMessages();
  EXPECT_EQ(handler->Tags.size(), 2u);

  // The hook points to a local object, so it has to be removed, with the same message and method,
  // before the test returns.
  app->RemoveMessageHooks({WM_DEVICECHANGE}, MsgHookMethod<&TOther::On>(&other));
  manager->Free();
  // The manager's handler went with it.
  deviceChange();
  EXPECT_EQ(othersSaw, 4);
  handler->Free();
}

TEST_F(MonitorDriveManagerTest, WithAnApplicationTheManagerWatchesTheMountTable) {
  TDriveManager* manager = GetDriveManager();
  auto* win = dynamic_cast<TWinDriveManager*>(manager);
  ASSERT_NE(win, nullptr);
  // The watcher must exist before the next line uses it, so its absence ends the test here.
  ASSERT_NE(win->Watcher(), nullptr);
  EXPECT_TRUE(win->Watcher()->IsRunning());
  manager->Free();
}

}  // namespace
}  // namespace slm
