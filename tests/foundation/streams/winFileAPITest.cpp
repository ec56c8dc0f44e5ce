/*
 * Exercises a Win32-style file layer on a POSIX system: path text functions, throwing handle
 * functions, the replaceable FileAPI object, and helpers built on them for folders,
 * case-insensitive look-up and replacing files. Tests that touch the disk build their files in a
 * TempDir, call the layer, then compare the result with what plain system calls or std::filesystem
 * see. Failures show up in two ways, as exceptions from the handle functions or as a failure value
 * with errno, so errno must be read before another call can change it. The umask, the current
 * folder and the FileAPI pointer belong to the whole process, and tests that change them put them
 * back. Two small subclasses of TFileAPI are installed through that pointer to watch or disturb
 * the calls made by the helpers.
 */
#include "foundation/streams/winFileAPI.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"


namespace slm {
namespace {

using test::ExitCodeOf;
using test::ReadBytes;
using test::Spawn;
using test::TempDir;
using test::WriteBytes;

namespace fs = std::filesystem;

using test::W;
using test::U8;




using test::ModeOf;

// The umask can be read through umask() just by setting it, so a throwaway value goes in and the
// old one is put straight back. Between the two calls the whole process runs with 022, so no other
// thread should create files then.
mode_t Umask() {
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

using test::Exists;

// --- path texts ---------------------------------------------------------------------------------

TEST(FilePaths, SplittingAndJoining) {
  // The two folder columns differ in whether the trailing separator is kept. extPos counts from 1
  // and is the length plus 1 when there is no dot in the name: "/dir/" has 5 characters and gives
  // 6. "name." gives 5, the place of its dot, although its extension is empty.
  struct Case {
    const char* path;
    const char* folderWith;
    const char* folderWithout;
    const char* name;
    const char* ext;
    int extPos;
  };
  // A trailing separator is skipped before the name is taken, so "/dir/" yields "dir" inside "/".
  // A dot in a folder, as in "a.b/c", does not start an extension, and of several dots in the name
  // the last one counts.
  const Case cases[] = {
      {"/dir/", "/", "/", "dir", "", 6},
      {"/dir/a.txt", "/dir/", "/dir", "a.txt", ".txt", 7},
      {"a.txt", "", "", "a.txt", ".txt", 2},
      {"a.b/c", "a.b/", "a.b", "c", "", 6},
      {"name.", "", "", "name.", "", 5},
      {".hidden", "", "", ".hidden", ".hidden", 1},
      {"/a/b.tar.gz", "/a/", "/a", "b.tar.gz", ".gz", 9},
      {"/x", "/", "/", "x", "", 3},
      {"/", "", "", "", "", 2},
      {"", "", "", "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::u16string p = W(c.path);
    EXPECT_EQ(U8(ExtractFilePathW(p, true)), c.folderWith);
    EXPECT_EQ(U8(ExtractFilePathW(p, false)), c.folderWithout);
    EXPECT_EQ(U8(ExtractFileNameW(p)), c.name);
    EXPECT_EQ(U8(ExtractFileExtW(p)), c.ext);
    EXPECT_EQ(FindExtensionPosW(p), c.extPos);
    // The expected extensions are plain ASCII, so their byte count equals the length in UTF-16
    // units.
    EXPECT_EQ(FileExtLengthW(p), static_cast<int>(std::string(c.ext).size()));
  }

  // Columns are path, new extension and result. The dot may be given or left out, an empty
  // extension removes the old one, and a bare trailing dot is reused rather than doubled.
  // "d.x/file" gains an extension because its dot sits in the folder part.
  const char* changes[][3] = {{"a.txt", "jpg", "a.jpg"},    {"a", ".jpg", "a.jpg"},       {"a.txt", "", "a"},
                              {"name.", "png", "name.png"}, {"d.x/file", "y", "d.x/file.y"}, {"a.b.c", ".d", "a.b.d"}};
  for (auto& c : changes) EXPECT_EQ(U8(ChangeFileExtW(W(c[0]), W(c[1]))), c[2]) << c[0] << " " << c[1];

  // Exactly one separator ends up at the seam, whether none, one or both sides bring it. An empty
  // left side adds none, so a relative name stays relative.
  const char* joins[][3] = {{"/dir/", "/x", "/dir/x"}, {"", "x", "x"}, {"/dir", "x", "/dir/x"},
                            {"/dir/", "x", "/dir/x"},  {"/dir", "/x", "/dir/x"}, {"/", "x", "/x"}};
  for (auto& c : joins) EXPECT_EQ(U8(JoinPathW(W(c[0]), W(c[1]))), c[2]) << c[0] << " + " << c[1];

  // The flag keeps a trailing separator that the last part already has, and it does not add one:
  // with true, "c/" stays "c/" but "b" stays "b". The root alone survives even with false, since
  // without its slash nothing would be left.
  EXPECT_EQ(U8(JoinPathPartsW({u"/a/", u"/b", u"c/"}, false)), "/a/b/c");
  EXPECT_EQ(U8(JoinPathPartsW({u"/a/", u"/b", u"c/"}, true)), "/a/b/c/");
  EXPECT_EQ(U8(JoinPathPartsW({u"a", u"b"}, true)), "a/b");
  EXPECT_EQ(U8(JoinPathPartsW({u"/"}, false)), "/");
  EXPECT_EQ(U8(JoinPathPartsW({}, false)), "");

  EXPECT_EQ(U8(IncludeTrailingBackslashW(u"/a")), "/a/");
  EXPECT_EQ(U8(IncludeTrailingBackslashW(u"/a/")), "/a/");
  // An empty path turns into the root here, so callers that mean the current folder must test for
  // empty first.
  EXPECT_EQ(U8(IncludeTrailingBackslashW(u"")), "/");
  // One separator is removed per call, not the whole run of them.
  EXPECT_EQ(U8(ExcludeTrailingBackslashW(u"/a//")), "/a/");
  EXPECT_EQ(PathRootLength(u"/usr"), 1);
  EXPECT_EQ(PathRootLength(u"usr/lib"), 0);
  EXPECT_EQ(PathRootLength(u""), 0);
  EXPECT_EQ(U8(ExtractPathRootW(u"/usr/lib")), "/");
  EXPECT_EQ(U8(ExtractPathRootW(u"usr")), "");
}

TEST(FilePaths, RelativePaths) {
  // Columns are base folder, path and result. For "/A/B" and "/a/c/d.txt" the common part is "/a",
  // one base component is left over and gives one "..", and then the rest of the path follows.
  // Where no relation can be formed, the path comes back unchanged.
  const char* cases[][3] = {
      {"/A/B", "/a/c/d.txt", "../c/d.txt"},     // letter case is ignored, the path's own is kept
      {"/a/b/", "/a/b/c.txt", "c.txt"},         //
      {"/a/b", "/a/b", ""},                     // the base itself
      {"/a/b", "/x/y", "../../x/y"},            // only the root in common
      {"/a/bc", "/a/b/x", "../b/x"},            // a common prefix inside a name does not count
      {"/ä/Ö", "/Ä/ö/z", "z"},                  // Unicode letters compare ignoring case
      {"rel/base", "/a/b", "/a/b"},             // a base without root
      {"/a/b", "x/y", "x/y"},                   // a relative path
  };
  for (auto& c : cases) EXPECT_EQ(U8(ExtractRelativePathW(W(c[0]), W(c[1]))), c[2]) << c[0] << " " << c[1];
}

TEST(FilePaths, LongAndShortForms) {
  // 3 characters of drive, 238 of filler and 7 of "\abcdef" make 248, the shortest length that
  // gets the long-path prefix.
  std::u16string tail(238, u'x');
  std::u16string drive = u"C:\\" + tail + u"\\abcdef";  // 248 characters
  ASSERT_EQ(drive.size(), 248u);
  EXPECT_EQ(LongPathW(drive), u"\\\\?\\" + drive);
  // The server and share part with its separators takes 15 characters, so 233 more reach the same
  // limit of 248.
  std::u16string unc = u"\\\\server\\share\\" + std::u16string(233, u'y');
  ASSERT_EQ(unc.size(), 248u);
  // For a network path the two leading backslashes give way to the UNC form of the prefix; they
  // are not kept behind it.
  EXPECT_EQ(LongPathW(unc), u"\\\\?\\UNC\\server\\share\\" + std::u16string(233, u'y'));
  // One character less stays below the limit and must come back untouched.
  std::u16string short247 = drive.substr(0, 247);
  EXPECT_EQ(LongPathW(short247), short247);
  // A path that already has the prefix does not get a second one, so the conversion can be applied
  // repeatedly.
  EXPECT_EQ(LongPathW(u"\\\\?\\" + drive), u"\\\\?\\" + drive);

  EXPECT_EQ(ShortPathW(u"\\\\?\\UNC\\server\\share"), u"\\\\server\\share");
  // The UNC marker is recognised in either letter case.
  EXPECT_EQ(ShortPathW(u"\\\\?\\unc\\server\\share"), u"\\\\server\\share");
  EXPECT_EQ(ShortPathW(u"\\\\?\\C:\\dir"), u"C:\\dir");
  EXPECT_EQ(ShortPathW(u"/usr/lib"), u"/usr/lib");
  // Shortening undoes lengthening for both forms, so a path can pass through the long form and
  // come back without loss.
  EXPECT_EQ(ShortPathW(LongPathW(unc)), unc);
  EXPECT_EQ(ShortPathW(LongPathW(drive)), drive);
}

TEST(FilePaths, DocumentPaths) {
  // Backslashes become slashes and nothing else changes: a drive letter stays in the text, and a
  // path that already uses slashes passes through as it is.
  EXPECT_EQ(U8(DocumentPathW(u"Pictures\\Holiday\\a.jpg")), "Pictures/Holiday/a.jpg");
  EXPECT_EQ(U8(DocumentPathW(u"C:\\x\\y")), "C:/x/y");
  EXPECT_EQ(U8(DocumentPathW(u"/already/ours")), "/already/ours");
  EXPECT_TRUE(HasDriveLetterW(u"C:/x"));
  EXPECT_TRUE(HasDriveLetterW(u"d:"));
  // A drive letter counts at the very start of the text, must be a letter, and needs its colon, so
  // "/C:/x", "1:/x" and a lone "C" all fail.
  EXPECT_FALSE(HasDriveLetterW(u"/C:/x"));
  EXPECT_FALSE(HasDriveLetterW(u"1:/x"));
  EXPECT_FALSE(HasDriveLetterW(u"C"));
}

TEST(FilePaths, NamesCompareByCaseFolding) {
  EXPECT_TRUE(SameFileNameW(u"Straße.JPG", u"STRAßE.jpg"));
  EXPECT_TRUE(SameFileNameW(u"ΣΟΦΊΑ", u"σοφία"));
  EXPECT_TRUE(SameFileNameW(u"όρος", u"ΌΡΟΣ"));  // final sigma folds like sigma
  EXPECT_TRUE(SameFileNameW(u"\U00010400x", u"\U00010428X"));  // Deseret, outside the BMP
  EXPECT_FALSE(SameFileNameW(u"a", u"a "));
  EXPECT_FALSE(SameFileNameW(u"ß", u"ss"));  // simple folding keeps the length
  // The range 1, 4 covers all four code units, so folding the whole string must agree with folding
  // by range, also for the dotted capital I.
  EXPECT_EQ(FoldCaseAllW(u"ÄBC\u0130"), FoldCaseW(u"ÄBC\u0130", 1, 4));
  EXPECT_EQ(FoldCaseAllW(u"ÄbÇ"), u"äbç");
}

TEST(FilePaths, FileTimes) {
  // File times count 100-nanosecond steps from the year 1601, so the Unix epoch itself lands on
  // this large offset.
  EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000LL);
  // 2001-02-03 04:05:06.7 UTC.
  EXPECT_EQ(UnixTimeToFileTime(981173106, 700000000), 126256467060000000LL + 7000000);
}

// --- errors ---------------------------------------------------------------------------------------

TEST(FileErrors, CodesAndTexts) {
  EFileError e(ENOENT);
  EXPECT_EQ(e.ErrorCode, ENOENT);
  EXPECT_EQ(e.Message(), "No such file or directory");
  // The constructor without arguments takes its code from errno, so errno has to be set right
  // before it and no other call may come between.
  errno = EACCES;
  EFileAccessError last;
  EXPECT_EQ(last.ErrorCode, EACCES);
  EXPECT_EQ(last.Message(), "Permission denied");
  // Built from a name, the error carries that name as its message and 0 as its code.
  // FileOpenHandle delivers the name together with the real system error, as the handle test below
  // checks.
  EFileOpenError open(u"/no/such/fïle");
  EXPECT_EQ(open.ErrorCode, 0);
  EXPECT_EQ(open.Message(), "/no/such/fïle");
  // The file errors are not the library's common exceptions.
  const Exception* base = &open;
  EXPECT_EQ(dynamic_cast<const TCommonException*>(base), nullptr);
  EXPECT_NE(dynamic_cast<const EFileError*>(base), nullptr);
}

// --- handle level -------------------------------------------------------------------------------

TEST(FileHandles, OpenReadWriteSeekAndSize) {
  TempDir dir;
  std::u16string name = dir.WPath("data.bin");
  // The inner handler looks at the message and code and then throws again, because EXPECT_THROW
  // passes only if the exception leaves the block.
  EXPECT_THROW(
      {
        try {
          FileOpenHandle(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        } catch (const EFileOpenError& e) {
          EXPECT_EQ(e.Message(), dir / "data.bin");
          EXPECT_EQ(e.ErrorCode, ENOENT) << "the system's error number";
          throw;
        }
      },
      EFileOpenError);

  // Asking for both accesses lets the same handle write the bytes and read them back below.
  TFileHandle h = FileOpenHandle(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_GE(h, 0);
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The arguments after the buffer are a zero-based offset and a count. After the writes that
  // follow, the file holds 3 4 5 6 7 9 10, which is 7 bytes.
  EXPECT_EQ(FileWriteHandle(h, bytes, 2, 5), 5);        // 3 4 5 6 7
  EXPECT_EQ(FileWriteHandle(h, bytes, 8, 100), 2);      // clipped to the buffer: 9 10
  // An offset outside the buffer, on either side, writes nothing and returns 0; it does not throw.
  EXPECT_EQ(FileWriteHandle(h, bytes, 11, 1), 0);       // offset beyond the buffer
  EXPECT_EQ(FileWriteHandle(h, bytes, -1, 1), 0);
  EXPECT_EQ(FileSizeHandle(h), 7);
  EXPECT_EQ(FileSeekHandle(h, FILE_BEGIN, 1), 1);
  // The filler 0xEE shows which bytes a read has touched: reading at offset 1 leaves room for 3
  // bytes, and the first one must stay 0xEE.
  std::vector<uint8_t> in(4, 0xEE);
  EXPECT_EQ(FileReadHandle(h, in, 1, 10), 3);  // clipped to the buffer
  EXPECT_EQ(in, (std::vector<uint8_t>{0xEE, 4, 5, 6}));
  // The position is now 4, so the bytes 7 9 10 are left: the first read is short, and the next
  // returns 0 for the end of the file.
  EXPECT_EQ(FileReadHandle(h, in, 0, 4), 3);  // the end of the file
  EXPECT_EQ(FileReadHandle(h, in, 0, 4), 0);
  // Offsets from the end may be negative: the size 7 minus 2 gives 5, and one step on from there
  // gives 6.
  EXPECT_EQ(FileSeekHandle(h, FILE_END, -2), 5);
  EXPECT_EQ(FileSeekHandle(h, FILE_CURRENT, 1), 6);

  // Shrinking to 3 leaves the position at 6, beyond the new end, so code that writes afterwards
  // must seek first or it leaves a gap.
  FileSetSizeHandle(h, 3);  // keeps the position
  EXPECT_EQ(FileSizeHandle(h), 3);
  EXPECT_EQ(FileSeekHandle(h, FILE_CURRENT, 0), 6);
  FileSetSizeHandle(h, 100);
  EXPECT_EQ(FileSizeHandle(h), 100);
  // Here the position comes first and the size second: the file is cut to 2 bytes and the position
  // moves to 1, unlike FileSetSizeHandle, which leaves it alone.
  FileTruncateHandle(h, 1, 2);
  EXPECT_EQ(FileSizeHandle(h), 2);
  EXPECT_EQ(FileSeekHandle(h, FILE_CURRENT, 0), 1);
  // A negative size, a negative target and an unknown origin are each refused with an exception.
  EXPECT_THROW(FileSetSizeHandle(h, -5), EFileAccessError);
  EXPECT_THROW(FileSeekHandle(h, FILE_BEGIN, -1), EFileSeekError);
  EXPECT_THROW(FileSeekHandle(h, 7, 0), EFileSeekError);
  FileCloseHandle(h);
  // The growing to 100 and cutting to 2 have left the first two bytes written, 3 and 4, as they
  // were.
  EXPECT_EQ(ReadBytes(dir / "data.bin"), std::string("\3\4", 2));

  // Written as try and catch, not EXPECT_THROW, so that the code and text can be checked;
  // ADD_FAILURE reports the case where nothing is thrown.
  try {
    FileSeekHandle(kNoFileHandle, FILE_BEGIN, 0);
    ADD_FAILURE();
  } catch (const EFileSeekError& e) {
    EXPECT_EQ(e.ErrorCode, EBADF);
    EXPECT_EQ(e.Message(), "Bad file descriptor");
  }
  // Each operation reports a bad handle with its own exception type, so callers can tell a failed
  // read from a failed write by type.
  EXPECT_THROW(FileSizeHandle(kNoFileHandle), EFileError);
  EXPECT_THROW(FileReadHandle(kNoFileHandle, in, 0, 1), EFileReadError);
  EXPECT_THROW(FileWriteHandle(kNoFileHandle, bytes, 0, 1), EFileWriteError);
  EXPECT_THROW(FileCloseHandle(kNoFileHandle), EFileAccessError);
}

TEST(FileHandles, ReadingOnlyRefusesWriting) {
  TempDir dir;
  WriteBytes(dir / "r", "abc");
  TFileHandle h = FileOpenHandle(dir.WPath("r"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  std::vector<uint8_t> b = {1};
  // The access asked for at opening binds the handle: the write throws, and the file content is
  // compared afterwards to show that nothing got through.
  EXPECT_THROW(FileWriteHandle(h, b, 0, 1), EFileWriteError);
  FileCloseHandle(h);
  EXPECT_EQ(ReadBytes(dir / "r"), "abc");
}

// --- CreateFile -------------------------------------------------------------------------------

TFileHandle Create(const std::u16string& path, uint32_t access, uint32_t share, uint32_t disposition,
                   uint32_t flags = FILE_ATTRIBUTE_NORMAL) {
  // Passes no security argument and no template handle. Unlike FileOpenHandle this path does not
  // throw: failure is kNoFileHandle with the reason in errno.
  return FileAPI->CreateFile(path, access, share, nullptr, disposition, flags, kNoFileHandle);
}

TEST(FileAPICreate, Dispositions) {
  TempDir dir;
  std::u16string f = dir.WPath("f");
  const uint32_t rw = GENERIC_READ | GENERIC_WRITE;

  // Cleared first so that the ENOENT read below must come from this call and not from an earlier
  // one.
  errno = 0;
  EXPECT_EQ(Create(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), kNoFileHandle);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(Create(f, rw, FILE_SHARE_READ, TRUNCATE_EXISTING), kNoFileHandle);

  // CREATE_NEW succeeds only if the name is free, so this also proves that the two refused opens
  // above created nothing.
  TFileHandle h = Create(f, rw, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_GE(h, 0);
  // A new file gets the usual 0666 less the umask, for example 0644 with a umask of 022.
  EXPECT_EQ(ModeOf(dir / "f"), 0666 & ~Umask());
  EXPECT_TRUE(FileAPI->CloseHandle(h));
  EXPECT_EQ(Create(f, rw, FILE_SHARE_READ, CREATE_NEW), kNoFileHandle);
  EXPECT_EQ(errno, EEXIST);

  WriteBytes(dir / "f", "content");
  // OPEN_ALWAYS keeps the 7 bytes of an existing file, while CREATE_ALWAYS and TRUNCATE_EXISTING
  // below both cut it to 0.
  h = Create(f, rw, FILE_SHARE_READ, OPEN_ALWAYS);
  EXPECT_EQ(FileAPI->GetFileSize(h), 7);
  FileAPI->CloseHandle(h);
  h = Create(f, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  EXPECT_EQ(FileAPI->GetFileSize(h), 0);
  FileAPI->CloseHandle(h);
  WriteBytes(dir / "f", "content");
  h = Create(f, GENERIC_WRITE, FILE_SHARE_READ, TRUNCATE_EXISTING);
  EXPECT_EQ(FileAPI->GetFileSize(h), 0);
  FileAPI->CloseHandle(h);
  // For a missing name OPEN_ALWAYS creates the file instead of failing.
  h = Create(dir.WPath("new"), rw, FILE_SHARE_READ, OPEN_ALWAYS);
  EXPECT_GE(h, 0);
  FileAPI->CloseHandle(h);
  EXPECT_TRUE(Exists(dir / "new"));

  // An unknown disposition is turned down with EINVAL and not treated as one of the known ones.
  EXPECT_EQ(Create(f, rw, FILE_SHARE_READ, 99), kNoFileHandle);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(Create(u"", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), kNoFileHandle);
  // A size of 0 is valid for an empty file, so -1 marks the failure.
  EXPECT_EQ(FileAPI->GetFileSize(kNoFileHandle), -1);
  EXPECT_FALSE(FileAPI->CloseHandle(kNoFileHandle));
}

TEST(FileAPICreate, FoldersPipesAndReadOnlyFiles) {
  TempDir dir;
  // A folder opens only with the backup-semantics flag.
  EXPECT_EQ(Create(dir.WPath(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), kNoFileHandle);
  EXPECT_EQ(errno, EISDIR);
  TFileHandle h = Create(dir.WPath(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_GE(h, 0);
  FileAPI->CloseHandle(h);

  // A pipe without a writer neither hangs the open nor a read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  h = Create(dir.WPath("fifo"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_GE(h, 0);
  std::vector<uint8_t> b(4);
  // With no writer on the pipe a read reports the end of the data at once, which is 0 bytes and
  // not an error.
  EXPECT_EQ(FileReadHandle(h, b, 0, 4), 0);
  FileAPI->CloseHandle(h);

  // The read-only attribute refuses writing to an existing file, to every user alike.
  WriteBytes(dir / "ro", "keep");
  ::chmod((dir / "ro").c_str(), 0444);
  EXPECT_EQ(Create(dir.WPath("ro"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), kNoFileHandle);
  EXPECT_EQ(errno, EACCES);
  // CREATE_ALWAYS is refused even when just read access is asked for, because it would still empty
  // the file.
  EXPECT_EQ(Create(dir.WPath("ro"), GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS), kNoFileHandle);
  EXPECT_EQ(ReadBytes(dir / "ro"), "keep");
  h = Create(dir.WPath("ro"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_GE(h, 0);
  FileAPI->CloseHandle(h);

  // A new file made read-only can still be written through the handle that made it.
  h = Create(dir.WPath("made-ro"), GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_GE(h, 0);
  std::vector<uint8_t> x = {'x'};
  EXPECT_EQ(FileWriteHandle(h, x, 0, 1), 1);
  FileAPI->CloseHandle(h);
  // The umask also applies to the read-only mode, so with 022 the result stays 0444 and with 077
  // it is 0400.
  EXPECT_EQ(ModeOf(dir / "made-ro"), 0444 & ~Umask());
  EXPECT_EQ(ReadBytes(dir / "made-ro"), "x");
}

// Share modes: the second opener's result while the first holds the file.
TEST(FileAPIShare, OpenersInOneProcess) {
  TempDir dir;
  std::u16string f = dir.WPath("shared");
  WriteBytes(dir / "shared", "data");
  // The local constant W hides the text helper of the same name inside this test.
  const uint32_t R = GENERIC_READ, RW = GENERIC_READ | GENERIC_WRITE, W = GENERIC_WRITE;
  const uint32_t SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE, SALL = 7;
  struct Case {
    uint32_t access1, share1, access2, share2;
    bool second;
  };
  // The rows follow one rule. An opener with no access, or one that shares writes, takes no lock;
  // otherwise read access takes a shared lock and write access an exclusive one. So {RW, SR} then
  // {R, SR} is exclusive against shared and fails, while {RW, SR} then {R, SALL} passes because
  // the second asks for no lock.
  const Case cases[] = {
      {R, SR, R, SR, true},       // readers sharing reads
      {RW, SR, R, SR, false},     // a writer sharing reads excludes readers
      {R, SR, RW, SR, false},     // ... and is excluded by them
      {RW, SR, RW, SR, false},    // two writers
      {W, 0, R, SR, false},       // a writer sharing nothing
      {RW, SRW, RW, SRW, true},   // openers that share writes
      {R, SALL, RW, SR, true},    // a reader sharing writes leaves the writer be
      {RW, SR, R, SALL, true},    // a reader sharing writes takes no lock
      {0, 0, RW, SR, true},       // no access: no lock
      {R, SR, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                    << c.share2);
    TFileHandle first = Create(f, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_GE(first, 0);
    // Cleared so that EBUSY further down can only stem from the second open.
    errno = 0;
    TFileHandle second = Create(f, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(second >= 0, c.second);
    if (second >= 0) {
      FileAPI->CloseHandle(second);
    } else {
      EXPECT_EQ(errno, EBUSY);
      // Closing the first opener frees the file.
      FileAPI->CloseHandle(first);
      // Marks the handle as closed, so that the common close at the end of the loop does not close
      // the same number twice.
      first = kNoFileHandle;
      second = Create(f, c.access2, c.share2, OPEN_EXISTING);
      EXPECT_GE(second, 0);
      FileAPI->CloseHandle(second);
    }
    if (first >= 0) FileAPI->CloseHandle(first);
  }
  // A refused writer with create-always never cuts the held file.
  TFileHandle reader = Create(f, R, SR, OPEN_EXISTING);
  // The lock has to be won before the file is cut. In the other order the open would still fail,
  // but the content would already be gone.
  EXPECT_EQ(Create(f, RW, SR, CREATE_ALWAYS), kNoFileHandle);
  FileAPI->CloseHandle(reader);
  EXPECT_EQ(ReadBytes(dir / "shared"), "data");
}

// Polls up to 500 times with 10 milliseconds between tries, so it gives up after about 5 seconds.
// The condition is tested before the first sleep, so one that already holds costs no waiting.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}



TEST(FileAPIShare, OpenersInTwoProcesses) {
  TempDir dir;
  std::string file = dir / "held";
  WriteBytes(file, "data");
  std::u16string f = W(file);

  // A child process holds the file as a writer sharing reads.
  int toChild[2], fromChild[2];
  // Two pipes steer the child: through fromChild it reports whether its open worked, and through
  // toChild it waits for permission to end.
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child makes no test assertions and leaves by _exit, so it neither goes on with the test
    // program nor runs its exit handlers. Its handle stays open until then, which keeps the lock
    // in force.
    TFileHandle h = FileAPI->CreateFile(f, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
    char c = h >= 0 ? 'y' : 'n';
    (void)!::write(fromChild[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // The parent has closed its own copies of the child's pipe ends, so if the child dies early the
  // read returns 0 and does not hang.
  char answer = 0;
  // Blocks until the child has tried its open, so the checks that follow cannot run before the
  // lock exists.
  ASSERT_EQ(::read(fromChild[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  errno = 0;
  EXPECT_EQ(Create(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), kNoFileHandle);
  EXPECT_EQ(errno, EBUSY);
  // Deleting respects the lock too, although POSIX itself would let an open file be unlinked.
  EXPECT_FALSE(FileAPI->DeleteFile(f));
  EXPECT_EQ(errno, EBUSY);
  // The lock is the one other programs see: flock(1) cannot share it either.
  EXPECT_EQ(ExitCodeOf(Spawn({"flock", "--nonblock", "--shared", file, "true"})), 1);
  // This byte ends the child's wait. Its exit closes the file and frees the lock, and waiting for
  // the exit code makes sure of that before the file is opened again.
  char go = 'x';
  (void)!::write(toChild[1], &go, 1);
  EXPECT_EQ(ExitCodeOf(pid), 0);
  ::close(toChild[1]);
  ::close(fromChild[0]);
  TFileHandle h = Create(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_GE(h, 0);
  // While this reader holds it, flock(1) may share it but not take it alone.
  EXPECT_EQ(ExitCodeOf(Spawn({"flock", "--nonblock", "--shared", file, "true"})), 0);
  EXPECT_EQ(ExitCodeOf(Spawn({"flock", "--nonblock", "--exclusive", file, "true"})), 1);
  FileAPI->CloseHandle(h);

  // And the other way round: flock(1) holds the file exclusively while its command runs.
  int feed[2];
  // The command cat runs until its input ends, so holding the write end open keeps the lock held.
  // The write end is marked close-on-exec because a copy in the spawned process would keep the
  // pipe from ever ending.
  ASSERT_EQ(::pipe(feed), 0);
  ::fcntl(feed[1], F_SETFD, FD_CLOEXEC);
  pid_t holder = Spawn({"flock", "--exclusive", file, "cat"}, feed[0]);
  ::close(feed[0]);
  ASSERT_GT(holder, 0);
  // The spawned flock needs a moment to start and take the lock, so the probe repeats until it
  // meets EBUSY. A failure for another reason does not count.
  EXPECT_TRUE(WaitFor([&] {
    TFileHandle probe = Create(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (probe < 0) return errno == EBUSY;
    // A probe that gets in must let go at once, since its own shared lock would keep flock from
    // getting the exclusive one.
    FileAPI->CloseHandle(probe);
    return false;
  }));
  TFileHandle sharing = Create(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_GE(sharing, 0);  // an opener sharing writes asks for no lock
  FileAPI->CloseHandle(sharing);
  ::close(feed[1]);
  // Closing the write end lets cat finish and flock release the file. Waiting for the exit code
  // here keeps the open for writing below from running too early.
  EXPECT_EQ(ExitCodeOf(holder), 0);
  h = Create(f, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_GE(h, 0);
  FileAPI->CloseHandle(h);
}

// --- attributes, searching ----------------------------------------------------------------------

TEST(FileAPIAttributes, FromTheFileSystem) {
  TempDir dir;
  WriteBytes(dir / "plain.txt", "12345");
  WriteBytes(dir / ".hidden", "");
  WriteBytes(dir / "ro.txt", "");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / ".conf");
  ::symlink("sub", (dir / "dirlink").c_str());
  ::symlink("plain.txt", (dir / "filelink").c_str());
  ::symlink("nowhere", (dir / "dangling").c_str());

  struct Case {
    const char* name;
    int32_t attributes;
  };
  // The values are sums of bits: a file has 0x20 and a folder 0x10, a leading dot adds 0x02,
  // missing write permission 0x01 and a link 0x400. So "dirlink" is 0x400 + 0x10 = 0x410, taking
  // the kind from its target, while "dangling" has no target and keeps 0x400 alone. A path that
  // leads through a plain file counts as missing.
  const Case cases[] = {
      {"plain.txt", 0x20},  {".hidden", 0x22},     {"ro.txt", 0x21},    {"sub", 0x10},  {"sub/", 0x10},
      {".conf", 0x12},      {"dirlink", 0x410},    {"filelink", 0x420}, {"dangling", 0x400},
      {"missing", -1},      {"plain.txt/x", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FileAPI->GetAttributes(dir.WPath(c.name)), c.attributes) << c.name;
  EXPECT_EQ(FileAPI->GetAttributes(u""), -1);

  EXPECT_TRUE(FileExistsW(dir.WPath("plain.txt")));
  // Links are judged by their target: one to a file exists as a file, one to a folder as a folder.
  EXPECT_TRUE(FileExistsW(dir.WPath("filelink")));
  EXPECT_FALSE(FileExistsW(dir.WPath("sub")));
  EXPECT_FALSE(FileExistsW(dir.WPath("missing")));
  EXPECT_TRUE(DirectoryExistsW(dir.WPath("sub")));
  EXPECT_TRUE(DirectoryExistsW(dir.WPath("dirlink")));
  EXPECT_FALSE(DirectoryExistsW(dir.WPath("plain.txt")));
  EXPECT_FALSE(FileExistsW(dir.WPath("PLAIN.TXT")));  // existence tests are exact

  // Read-only and normal map to the write permissions.
  EXPECT_TRUE(FileAPI->SetAttributes(dir.WPath("plain.txt"), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ModeOf(dir / "plain.txt") & 0222, 0u);
  EXPECT_EQ(FileAPI->GetAttributes(dir.WPath("plain.txt")), 0x21);
  EXPECT_TRUE(FileAPI->SetAttributes(dir.WPath("plain.txt"), FILE_ATTRIBUTE_NORMAL));
  // Going back to normal gives the write bits that the umask allows, and the owner's bit in any
  // case. With umask 002 that is 0220, with 022 it is 0200, and with 0222 the last term still
  // leaves 0200.
  EXPECT_EQ(ModeOf(dir / "plain.txt") & 0222, (0222 & ~Umask()) | 0200);
  // The directory flag is accepted in the argument, and the result 0x11 shows folder and read-only
  // together.
  EXPECT_TRUE(FileAPI->SetAttributes(dir.WPath("sub"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FileAPI->GetAttributes(dir.WPath("sub")), 0x11);
  EXPECT_FALSE(FileAPI->SetAttributes(dir.WPath("missing"), FILE_ATTRIBUTE_NORMAL));
}

// Collects the matching names in a set, so the order in which the file system lists them does not
// matter. A failed search gives an empty set, and errnoOut tells a folder without matches (0) from
// one that could not be read.
std::set<std::string> Search(const std::u16string& pattern, int* errnoOut = nullptr) {
  std::set<std::string> names;
  TFindData data;
  // An odd value is planted so that a 0 seen afterwards proves that FindFirst sets errno itself.
  errno = 12345;
  TSearchHandle h = FileAPI->FindFirst(pattern, data);
  // Saved right away, because the conversions and calls below may change errno.
  if (errnoOut) *errnoOut = errno;
  if (h == kNoSearchHandle) return names;
  // FindFirst has already filled the first record, so the loop uses the data before it asks for
  // the next.
  do {
    if (data.Name != u"." && data.Name != u"..") names.insert(U8(data.Name));
  } while (FileAPI->FindNext(h, data));
  // FindNext returns false both at the end and on an error; errno 0 says that the list was read to
  // its end.
  EXPECT_EQ(errno, 0);
  EXPECT_TRUE(FileAPI->FindClose(h));
  return names;
}

TEST(FileAPISearch, MasksAndRecords) {
  TempDir dir;
  for (const char* n : {"a.txt", "B.TXT", "c.jpg", "noext", ".hidden", "Ärger.txt", "ab.txt.bak"})
    WriteBytes(dir / n, "xyz");
  fs::create_directory(dir / "sub");
  using S = std::set<std::string>;
  const S all = {"a.txt", "B.TXT", "c.jpg", "noext", ".hidden", "Ärger.txt", "ab.txt.bak", "sub"};
  struct Case {
    const char* mask;
    S expected;
  };
  // Masks ignore letter case and follow the Windows habit for names without a dot: "*.*" finds
  // "noext" too, "noext.*" matches it as if a dot stood at its end, and "*." finds just names
  // without one. A question mark stands for one character, so "?.TXT" takes "a.txt" but not
  // "Ärger.txt". "*.txt" leaves out "ab.txt.bak" because the whole name must match.
  const std::vector<Case> cases = {
      {"*.*", all},
      {"*", all},
      {"*.txt", {"a.txt", "B.TXT", "Ärger.txt"}},
      {"?.TXT", {"a.txt", "B.TXT"}},
      {"ä*", {"Ärger.txt"}},
      {"*.t?t", {"a.txt", "B.TXT", "Ärger.txt"}},
      {"noext.*", {"noext"}},
      {"*.bak", {"ab.txt.bak"}},
      {"*.", {"noext", "sub"}},
      {"s*", {"sub"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Search(dir.WPath(c.mask)), c.expected) << c.mask;

  int err = -1;
  EXPECT_TRUE(Search(dir.WPath("*.png"), &err).empty());
  EXPECT_EQ(err, 0);  // the folder was read: nothing matched
  EXPECT_TRUE(Search(dir.WPath("nosuch/*.*"), &err).empty());
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(Search(dir.WPath("a.txt")), S{"a.txt"});
  // Without a wildcard the name is looked up as it is written, so case is ignored for masks but
  // not here.
  EXPECT_TRUE(Search(dir.WPath("A.TXT"), &err).empty());  // an exact name is exact
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(Search(dir.WPath("nosuch/a.txt"), &err).empty());
  EXPECT_EQ(err, ENOENT);
  EXPECT_TRUE(Search(dir.WPath() + u"/", &err).empty());

  // The record of an entry.
  struct timespec times[2] = {{981173106, 0}, {981173106, 700000000}};
  // utimensat takes the access time first and the write time second, so the 0.7 seconds belong to
  // the write time and show up below as 7,000,000 more steps.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "c.jpg").c_str(), times, 0), 0);
  TFindData data;
  TSearchHandle h = FileAPI->FindFirst(dir.WPath("c.*"), data);
  ASSERT_NE(h, kNoSearchHandle);
  EXPECT_EQ(U8(data.Name), "c.jpg");
  EXPECT_EQ(data.Size, 3);
  EXPECT_EQ(data.Attributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.LastWriteTime, 126256467067000000LL);
  EXPECT_EQ(data.LastAccessTime, 126256467060000000LL);
  EXPECT_GT(data.CreationTime, 0);
  EXPECT_TRUE(data.AlternateName.empty());
  // "c.jpg" is the one name that "c.*" matches, so the next step must end the search. The handle
  // still has to be closed.
  EXPECT_FALSE(FileAPI->FindNext(h, data));
  FileAPI->FindClose(h);
  h = FileAPI->FindFirst(dir.WPath("su*"), data);
  EXPECT_EQ(data.Attributes, FILE_ATTRIBUTE_DIRECTORY);
  // Folders report size 0, whatever the file system says about them.
  EXPECT_EQ(data.Size, 0);
  FileAPI->FindClose(h);
  EXPECT_FALSE(FileAPI->FindNext(kNoSearchHandle, data));
  EXPECT_FALSE(FileAPI->FindClose(kNoSearchHandle));

  // A pattern without folder searches the current one.
  std::u16string old = GetCurrentDirW(false);
  ASSERT_TRUE(SetCurrentDirW(dir.WPath()));
  EXPECT_EQ(Search(u"*.jpg"), S{"c.jpg"});
  ASSERT_TRUE(SetCurrentDirW(old));
}

// --- deleting, moving, folders ------------------------------------------------------------------

TEST(FileAPIDelete, FilesLinksAndHeldFiles) {
  TempDir dir;
  WriteBytes(dir / "f", "x");
  EXPECT_TRUE(FileAPI->DeleteFile(dir.WPath("f")));
  EXPECT_FALSE(Exists(dir / "f"));
  EXPECT_FALSE(FileAPI->DeleteFile(dir.WPath("f")));
  EXPECT_EQ(errno, ENOENT);

  fs::create_directory(dir / "d");
  // A folder is refused with EISDIR; folders have their own removal functions.
  EXPECT_FALSE(FileAPI->DeleteFile(dir.WPath("d")));
  EXPECT_EQ(errno, EISDIR);

  WriteBytes(dir / "target", "t");
  ::symlink("target", (dir / "link").c_str());
  // The link itself goes and its target stays, as the content check below confirms.
  EXPECT_TRUE(FileAPI->DeleteFile(dir.WPath("link")));
  EXPECT_FALSE(Exists(dir / "link"));
  EXPECT_EQ(ReadBytes(dir / "target"), "t");

  ::chmod((dir / "target").c_str(), 0444);
  // POSIX decides about unlinking by the permissions of the folder, not of the file, so this
  // refusal is the layer's own reading of the file's mode.
  EXPECT_FALSE(FileAPI->DeleteFile(dir.WPath("target")));
  EXPECT_EQ(errno, EACCES);

  WriteBytes(dir / "held", "h");
  TFileHandle h = Create(dir.WPath("held"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // Even a mere reader blocks the deletion as long as it does not share writes, because it holds a
  // shared lock.
  EXPECT_FALSE(FileAPI->DeleteFile(dir.WPath("held")));
  EXPECT_EQ(errno, EBUSY);
  FileAPI->CloseHandle(h);
  h = Create(dir.WPath("held"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_TRUE(FileAPI->DeleteFile(dir.WPath("held")));  // an opener sharing writes holds nothing
  FileAPI->CloseHandle(h);
}

TEST(FileAPIDelete, ForceDeleteFile) {
  TempDir dir;
  WriteBytes(dir / "ro", "x");
  ::chmod((dir / "ro").c_str(), 0444);
  // ForceDeleteFile gets past the read-only attribute that stops DeleteFile. A missing file gives
  // false, while a file that exists but cannot be removed raises an exception.
  EXPECT_TRUE(ForceDeleteFile(dir.WPath("ro")));
  EXPECT_FALSE(Exists(dir / "ro"));
  EXPECT_FALSE(ForceDeleteFile(dir.WPath("ro")));

  // A read-only file that is held cannot go: the error names the reason, the attribute comes back.
  WriteBytes(dir / "held", "x");
  ::chmod((dir / "held").c_str(), 0444);
  TFileHandle h = Create(dir.WPath("held"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  try {
    ForceDeleteFile(dir.WPath("held"));
    ADD_FAILURE() << "deleted a held file";
  } catch (const EFileAccessError& e) {
    EXPECT_EQ(e.ErrorCode, EBUSY);
    EXPECT_EQ(e.Message(), "Device or resource busy");
  }
  FileAPI->CloseHandle(h);
  EXPECT_EQ(ModeOf(dir / "held") & 0222, 0u);
  // With the holder gone the same call succeeds, so the lock was the one obstacle.
  EXPECT_TRUE(ForceDeleteFile(dir.WPath("held")));
}

TEST(FileAPIMove, RenameReplaceAndOtherFileSystems) {
  TempDir dir;
  WriteBytes(dir / "a", "A");
  WriteBytes(dir / "b", "B");
  // Flags of 0 forbid replacing, so the existing target stops the move with EEXIST. FileMove
  // behaves the same way, which the next check shows.
  EXPECT_FALSE(FileAPI->MoveFile(dir.WPath("a"), dir.WPath("b"), 0));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(FileMove(dir.WPath("a"), dir.WPath("b")));
  EXPECT_TRUE(FileAPI->MoveFile(dir.WPath("a"), dir.WPath("b"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadBytes(dir / "b"), "A");
  EXPECT_FALSE(Exists(dir / "a"));
  EXPECT_TRUE(FileMove(dir.WPath("b"), dir.WPath("c")));
  EXPECT_EQ(ReadBytes(dir / "c"), "A");
  EXPECT_FALSE(FileMove(dir.WPath("missing"), dir.WPath("d")));

  // Across file systems: /dev/shm is a memory file system on these machines.
  struct stat here {}, shm {};
  // The rest needs a writable folder on a different device. Without one the test is reported as
  // skipped, after the checks within one file system have already run.
  if (::stat(dir.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system";
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char other[] = "/dev/shm/slm-fileapi-XXXXXX";
  ASSERT_NE(::mkdtemp(other), nullptr);
  std::string far = std::string(other) + "/moved";
  std::string content(300000, 'z');
  WriteBytes(dir / "big", content);
  ::chmod((dir / "big").c_str(), 0640);
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ::utimensat(AT_FDCWD, (dir / "big").c_str(), times, 0);
  // Permission to replace is not permission to copy: a rename cannot cross devices, so without
  // MOVEFILE_COPY_ALLOWED the call ends with EXDEV.
  EXPECT_FALSE(FileAPI->MoveFile(dir.WPath("big"), W(far), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(errno, EXDEV);
  // FileMove allows the copy. The source disappears, and the target must have the same bytes, mode
  // 0640 and write time, as a real rename would leave it.
  EXPECT_TRUE(FileMove(dir.WPath("big"), W(far)));
  EXPECT_FALSE(Exists(dir / "big"));
  EXPECT_EQ(ReadBytes(far), content);
  EXPECT_EQ(ModeOf(far), 0640u);
  struct stat moved {};
  ::stat(far.c_str(), &moved);
  EXPECT_EQ(moved.st_mtim.tv_sec, 1000000000);
  // Without replacing, an existing name stops the copy; with it, the name is replaced.
  WriteBytes(dir / "again", "new");
  EXPECT_FALSE(FileMove(dir.WPath("again"), W(far)));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(FileAPI->MoveFile(dir.WPath("again"), W(far), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ReadBytes(far), "new");
  // Folders do not move across.
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(FileMove(dir.WPath("folder"), W(std::string(other) + "/folder")));
  EXPECT_TRUE(Exists(dir / "folder"));
  // With an error code passed in, a clean-up that fails does not throw and end the test.
  std::error_code ec;
  fs::remove_all(other, ec);
  // Nothing was left behind beside the targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);  // c and folder
}

TEST(FileAPIFolders, ForceDirectories) {
  TempDir dir;
  EXPECT_FALSE(ForceDirectoriesW(u""));
  // All missing levels are made in one call, and the trailing separator does no harm. Asking again
  // for folders that exist also succeeds.
  EXPECT_TRUE(ForceDirectoriesW(dir.WPath("a/b/c/")));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectoriesW(dir.WPath("a/b")));
  WriteBytes(dir / "file", "");
  // A plain file in the middle of the path cannot be turned into a folder, so the call fails.
  EXPECT_FALSE(ForceDirectoriesW(dir.WPath("file/x")));
  EXPECT_TRUE(ForceDirectoriesW(u"/"));

  std::u16string old = GetCurrentDirW(true);
  ASSERT_TRUE(SetCurrentDirW(dir.WPath()));
  // The system reports the current folder with links resolved, so the expected text must be
  // resolved too in case the temporary folder is reached through a link.
  std::u16string real = W(fs::canonical(dir.Path()).string());
  EXPECT_EQ(GetCurrentDirW(true), real + u"/");
  EXPECT_EQ(GetCurrentDirW(false), real);
  EXPECT_FALSE(ForceDirectoriesW(u"rel/x"));  // a relative path needs its first folder
  EXPECT_FALSE(fs::exists(dir / "rel"));
  // The second argument says whether the first folder of a relative path may be created. With
  // false "rel" is refused, with true it is made, and after that "rel/x/y" works with false
  // because its first folder exists.
  EXPECT_FALSE(ForceDirectoriesDefW(u"rel", false));
  EXPECT_TRUE(ForceDirectoriesDefW(u"rel", true));
  EXPECT_TRUE(ForceDirectoriesDefW(u"rel/x/y", false));
  EXPECT_TRUE(fs::is_directory(dir / "rel/x/y"));
  // For an empty path the answer is simply the flag that was passed.
  EXPECT_TRUE(ForceDirectoriesDefW(u"", true));
  EXPECT_FALSE(ForceDirectoriesDefW(u"", false));
  ASSERT_TRUE(SetCurrentDirW(old));
  // An absolute path does not depend on the flag, so false still creates both levels.
  EXPECT_TRUE(ForceDirectoriesDefW(dir.WPath("p/q"), false));
  EXPECT_TRUE(fs::is_directory(dir / "p/q"));
  EXPECT_FALSE(SetCurrentDirW(dir.WPath("missing")));
}

TEST(FileAPIFolders, RemoveFolder) {
  TempDir dir;
  fs::create_directory(dir / "ro");
  ::chmod((dir / "ro").c_str(), 0555);
  EXPECT_TRUE(RemoveFolder(dir.WPath("ro")));
  EXPECT_FALSE(Exists(dir / "ro"));
  fs::create_directory(dir / "full");
  WriteBytes(dir / "full/x", "");
  ::chmod((dir / "full").c_str(), 0555);
  // The folder is not empty, so removal fails and its original mode 0555 must be there again
  // afterwards.
  EXPECT_FALSE(RemoveFolder(dir.WPath("full/")));
  EXPECT_EQ(ModeOf(dir / "full"), 0555u);  // put back
  EXPECT_FALSE(RemoveFolder(dir.WPath("missing")));
}

TEST(FileAPIFolders, DeleteFolderTree) {
  TempDir dir;
  // Outside the tree: what links inside point to.
  fs::create_directories(dir / "outside/deep");
  WriteBytes(dir / "outside/deep/keep.txt", "keep");
  WriteBytes(dir / "outside/keepfile", "keep");

  // The tree collects what could stop or mislead a recursive deletion: hidden names, a read-only
  // file, read-only folders, and links to a folder, to a file and to nothing.
  fs::create_directories(dir / "tree/a/b");
  fs::create_directories(dir / "tree/.hid");
  WriteBytes(dir / "tree/one", "1");
  WriteBytes(dir / "tree/a/ro", "2");
  ::chmod((dir / "tree/a/ro").c_str(), 0444);
  WriteBytes(dir / "tree/a/b/three", "3");
  WriteBytes(dir / "tree/.hid/.dot", "4");
  ::chmod((dir / "tree/a/b").c_str(), 0555);  // a read-only folder inside
  ::symlink((dir / "outside").c_str(), (dir / "tree/dirlink").c_str());
  ::symlink((dir / "outside/keepfile").c_str(), (dir / "tree/a/filelink").c_str());
  ::symlink("nowhere", (dir / "tree/dangling").c_str());
  ::chmod((dir / "tree").c_str(), 0555);  // and the folder itself read-only

  // The links must be removed as links. Following "dirlink" or "filelink" would reach the files in
  // "outside", whose content is compared below.
  EXPECT_TRUE(DeleteFolderTree(dir.WPath("tree/")));
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(ReadBytes(dir / "outside/deep/keep.txt"), "keep");
  EXPECT_EQ(ReadBytes(dir / "outside/keepfile"), "keep");

  // A link given as the tree is removed itself.
  ::symlink((dir / "outside").c_str(), (dir / "treelink").c_str());
  // With the trailing slash the system would resolve the link to its target, so the slash has to
  // be dropped before the link is examined.
  EXPECT_TRUE(DeleteFolderTree(dir.WPath("treelink/")));
  EXPECT_FALSE(Exists(dir / "treelink"));
  EXPECT_TRUE(Exists(dir / "outside/deep/keep.txt"));

  EXPECT_FALSE(DeleteFolderTree(u""));
  EXPECT_FALSE(DeleteFolderTree(dir.WPath("missing")));

  // The first failure stops the deletion.
  fs::create_directories(dir / "stuck");
  WriteBytes(dir / "stuck/held", "x");
  // A reader that does not share writes keeps the file from being deleted, so the whole call must
  // return false and leave it in place until the handle is closed.
  TFileHandle h = Create(dir.WPath("stuck/held"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(DeleteFolderTree(dir.WPath("stuck")));
  EXPECT_TRUE(Exists(dir / "stuck/held"));
  FileAPI->CloseHandle(h);
  EXPECT_TRUE(DeleteFolderTree(dir.WPath("stuck")));
}

TEST(FileAPIFolders, ANameWithAZeroUnitNamesNothing) {
  TempDir dir;
  WriteBytes(dir / "a.txt", "keep");
  fs::create_directories(dir / "tree");
  WriteBytes(dir / "tree/x", "x");
  // The system ends a name at a zero byte: every call must refuse, not act on the part before it.
  const std::u16string zero(1, u'\0');
  // Passed on as a C string this name would end after "a.txt", a file that really exists, so a
  // missing check would show up as a hit on the wrong file.
  const std::u16string file = dir.WPath("a.txt") + zero + u".png";
  const std::u16string tree = dir.WPath("tree") + zero;
  EXPECT_FALSE(FileExistsW(file));
  EXPECT_FALSE(DirectoryExistsW(tree));
  EXPECT_EQ(FileAPI->GetAttributes(file), -1);
  EXPECT_THROW(FileOpenHandle(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), EFileOpenError);
  // CREATE_ALWAYS would empty "a.txt" if the name were cut at the zero, which the content check at
  // the end would notice.
  EXPECT_EQ(FileAPI->CreateFile(dir.WPath("a.txt") + zero, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, kNoFileHandle),
            kNoFileHandle);
  EXPECT_FALSE(FileAPI->DeleteFile(file));
  EXPECT_FALSE(FileAPI->SetAttributes(file, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(FileMove(file, dir.WPath("moved")));
  EXPECT_FALSE(DeleteFolderTree(tree));
  EXPECT_FALSE(RemoveFolder(tree));
  EXPECT_FALSE(ForceDirectoriesW(dir.WPath("new") + zero + u"/deeper"));
  EXPECT_EQ(ReadBytes(dir / "a.txt"), "keep");
  EXPECT_EQ(ModeOf(dir / "a.txt") & 0200, 0200u);
  EXPECT_EQ(ReadBytes(dir / "tree/x"), "x");
  // The exact list of names proves that neither "moved" nor "new" was created from the part before
  // the zero.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"a.txt", "tree"}));
}

// Swaps a folder of the tree for a link to a folder outside it the moment the deletion asks the
// file layer about that folder: where a check by name and an open by name are two steps, the
// swap falls between them.
class TSwappingFileAPI : public TFileAPI {
 public:
  // Takes the folder inside the tree to be swapped and the outside folder that the link will point
  // to.
  TSwappingFileAPI(std::string folder, std::string outside) : mFolder(std::move(folder)), mOutside(std::move(outside)) {}
  int32_t GetAttributes(const std::u16string& path) override {
    // The attributes are read before the swap, so the caller is told "folder" while the name
    // already leads to a link.
    const int32_t attributes = TFileAPI::GetAttributes(path);
    if (SysPath(path) == mFolder) Swap();
    return attributes;
  }
  TSearchHandle FindFirst(const std::u16string& pattern, TFindData& data) override {
    // Searching for the prefix at position 0 tests whether the pattern lies inside the folder. The
    // swap comes before the search here, so the search already runs through the link.
    if (SysPath(pattern).rfind(mFolder + "/", 0) == 0) Swap();
    return TFileAPI::FindFirst(pattern, data);
  }

 private:
  // Works once; later calls return at once. It uses std::filesystem and symlink directly, so it
  // does not come back into the overridden methods.
  void Swap() {
    if (mSwapped) return;
    mSwapped = true;
    fs::remove_all(mFolder);
    ::symlink(mOutside.c_str(), mFolder.c_str());
  }
  std::string mFolder, mOutside;
  bool mSwapped = false;
};

TEST(FileAPIFolders, DeleteFolderTreeNeverFollowsAFolderSwappedForALink) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  WriteBytes(dir / "outside/keep.txt", "keep");
  fs::create_directories(dir / "tree/sub");
  WriteBytes(dir / "tree/sub/x", "x");
  WriteBytes(dir / "tree/y", "y");
  TSwappingFileAPI swapping(dir / "tree/sub", dir / "outside");
  // The old object is kept because the pointer must be set back before "swapping" goes out of
  // scope, or later calls would use a dead object.
  TFileAPI* old = FileAPI;
  FileAPI = &swapping;
  // The result is ignored on purpose: the deletion may stop at the swapped name or remove the
  // link, and both are fine as long as the outside file survives.
  DeleteFolderTree(dir.WPath("tree"));
  FileAPI = old;
  EXPECT_EQ(ReadBytes(dir / "outside/keep.txt"), "keep");
  // Whatever the deletion met, it is gone now, the link included, and the outside stays.
  EXPECT_TRUE(DeleteFolderTree(dir.WPath("tree")) || !Exists(dir / "tree"));
  // DeleteFolderTree returns false for a missing folder, so the check above also accepts a tree
  // that the first call had removed completely.
  EXPECT_FALSE(Exists(dir / "tree"));
  EXPECT_EQ(ReadBytes(dir / "outside/keep.txt"), "keep");
}

// --- names that are not quite there --------------------------------------------------------------

TEST(FileAPIResolve, CaseInsensitiveLookUp) {
  TempDir dir;
  fs::create_directories(dir / "Folder/Sub");
  WriteBytes(dir / "Folder/Sub/File.TXT", "x");
  WriteBytes(dir / "Folder/Ärger.txt", "y");
  // Two names that differ only in case force a choice when neither matches exactly, and the second
  // one shows that an exact match wins.
  WriteBytes(dir / "Folder/abc", "");
  WriteBytes(dir / "Folder/ABC", "");
  std::u16string out;
  struct Case {
    const char* asked;
    const char* found;  // null: not found
  };
  // Each component is matched separately, and an exact one is preferred. "Abc" has no exact match,
  // and of "ABC" and "abc" the first is taken because A (0x41) sorts before a (0x61). Doubled
  // slashes, a "." component and a trailing slash are carried over, and a plain file cannot have
  // anything below it.
  const Case cases[] = {
      {"Folder/Sub/File.TXT", "Folder/Sub/File.TXT"},
      {"folder/SUB/file.txt", "Folder/Sub/File.TXT"},
      {"FOLDER/ärger.TXT", "Folder/Ärger.txt"},
      {"folder/Abc", "Folder/ABC"},  // of two candidates the first in code-unit order
      {"folder/abc", "Folder/abc"},  // an exact component stays
      {"folder/sub/", "Folder/Sub/"},
      {"folder//sub/./file.txt", "Folder//Sub/./File.TXT"},
      {"folder/missing.txt", nullptr},
      {"folder/sub/file.txt/more", nullptr},
  };
  for (const Case& c : cases) {
    bool ok = FindExistingPathW(dir.WPath(c.asked), out);
    EXPECT_EQ(ok, c.found != nullptr) << c.asked;
    // The output is compared on success alone; the test expects nothing of it after a failed
    // look-up.
    if (c.found) {
      EXPECT_EQ(U8(out), dir / c.found) << c.asked;
    }
  }
  EXPECT_FALSE(FindExistingPathW(u"", out));
  EXPECT_FALSE(FindExistingPathW(u"C:/Windows", out));

  std::u16string old = GetCurrentDirW(false);
  ASSERT_TRUE(SetCurrentDirW(dir.WPath()));
  // A relative request gives a relative answer; the current folder is not put in front.
  EXPECT_TRUE(FindExistingPathW(u"FOLDER/sub/FILE.txt", out));
  EXPECT_EQ(U8(out), "Folder/Sub/File.TXT");
  // A folder "C:" here is never taken for a drive-letter path.
  fs::create_directory(dir / "C:");
  EXPECT_FALSE(FindExistingPathW(u"C:/", out));
  ASSERT_TRUE(SetCurrentDirW(old));
}

// --- safe-writing helpers -------------------------------------------------------------------------

TEST(FileAPISafeWrite, TemporaryFileBesideTheTarget) {
  TempDir dir;
  WriteBytes(dir / "target", "old");
  ::chmod((dir / "target").c_str(), 0604);
  std::u16string temp;
  // The second argument receives the name of the new file. It lies in the target's own folder, so
  // the later replacement stays within one file system and can be a rename.
  TFileHandle h = CreateSiblingTempFile(dir.WPath("target"), temp);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ExtractFilePathW(temp, false), dir.WPath());
  EXPECT_EQ(ExtractFileNameW(temp)[0], u'.');
  // The temporary file already has the target's mode 0604, so the replacement does not change who
  // may read the file.
  EXPECT_EQ(ModeOf(U8(temp)), 0604u);
  std::vector<uint8_t> data = {'n', 'e', 'w'};
  FileWriteHandle(h, data, 0, 3);
  // Flushing before the replacement makes sure the new bytes are written out before the name
  // points to them.
  EXPECT_TRUE(TFileAPI::FlushBuffers(h));
  FileCloseHandle(h);
  // Until ReplaceFileWith runs the target keeps its old content, so a failure while writing costs
  // nothing but the temporary file.
  EXPECT_EQ(ReadBytes(dir / "target"), "old");
  EXPECT_TRUE(ReplaceFileWith(temp, dir.WPath("target")));
  EXPECT_EQ(ReadBytes(dir / "target"), "new");
  EXPECT_EQ(ModeOf(dir / "target"), 0604u);
  EXPECT_FALSE(Exists(U8(temp)));

  // A new target gets the default mode; a long name still fits.
  std::string longName(250, 'n');
  h = CreateSiblingTempFile(dir.WPath(longName), temp);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ModeOf(U8(temp)), 0666 & ~Umask());
  FileCloseHandle(h);
  ::unlink(U8(temp).c_str());

  // Never beside something that is not a plain file.
  fs::create_directory(dir / "folder");
  EXPECT_EQ(CreateSiblingTempFile(dir.WPath("folder"), temp), kNoFileHandle);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(CreateSiblingTempFile(u"/dev/null", temp), kNoFileHandle);
  EXPECT_EQ(CreateSiblingTempFile(dir.WPath("missing/x"), temp), kNoFileHandle);
  EXPECT_EQ(errno, ENOENT);

  ::symlink("target", (dir / "link").c_str());
  // A link is resolved to the file it points to. Replacing the link's own name would put a plain
  // file in its place and leave the real target old.
  EXPECT_EQ(SafeWriteTargetW(dir.WPath("link")), W(fs::canonical(dir / "target").string()));
  // A name that is not a link comes back just as it was given.
  EXPECT_EQ(SafeWriteTargetW(dir.WPath("target")), dir.WPath("target"));
}

// --- the program and the process ------------------------------------------------------------------

TEST(FileAPIProgram, NamesOfTheProgram) {
  char buf[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  std::string exe(buf, static_cast<size_t>(n));
  EXPECT_EQ(U8(ProgramFileName()), exe);
  // A null module stands for the running program itself, while a dlopen handle, used below, gives
  // the library's file.
  EXPECT_EQ(U8(FileAPI->GetModuleFileName(nullptr)), exe);
  EXPECT_EQ(U8(ProgramFolder()), exe.substr(0, exe.rfind('/') + 1));

  void* lib = ::dlopen("libm.so.6", RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  std::u16string libName = FileAPI->GetModuleFileName(lib);
  EXPECT_NE(libName.find(u"libm.so.6"), std::u16string::npos) << U8(libName);
  ::dlclose(lib);

  EXPECT_EQ(FileAPI->GetFileVersion(ProgramFileName()), -1);
  std::string name8;
  // The call returns false but still fills the output with the path, so callers can use the text
  // whatever the result is.
  EXPECT_FALSE(FileAPI->GetShortPath(u"/usr/lib/x.txt", name8));
  EXPECT_EQ(name8, "/usr/lib/x.txt");
  EXPECT_FALSE(FileAPI->GetShortPath(u"/tmp/café", name8));
  // The é takes two bytes in UTF-8 and one here, 0xE9, which shows that the result is not UTF-8.
  EXPECT_EQ(name8, "/tmp/caf\xE9");  // the ANSI code page
}

TEST(FileAPIProgram, CommandLine) {
  // In a child started with arguments holding blanks, the command line quotes them.
  if (const char* out = std::getenv("SLM_FILEAPI_CMDLINE_OUT")) {
    // This branch runs in the child process: it writes down the command line it sees and leaves
    // the comparing to the parent.
    std::ofstream(out) << U8(FileAPI->GetCommandLine());
    return;
  }
  TempDir dir;
  std::string out = dir / "cmdline";
  std::string exe = U8(ProgramFileName());
  ::setenv("SLM_FILEAPI_CMDLINE_OUT", out.c_str(), 1);
  // The test starts its own program again, with a filter that picks just this test. The variable
  // set above sends the child into the writing branch; it is removed afterwards so that the parent
  // does not take that branch if the test runs again.
  pid_t pid = Spawn({exe, "--gtest_filter=FileAPIProgram.CommandLine", "two words", "", "plain"}, -1, true);
  ::unsetenv("SLM_FILEAPI_CMDLINE_OUT");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ExitCodeOf(pid), 0);
  // Arguments with blanks and the empty one are quoted, because without quotes the first would
  // fall apart in two and the second would vanish. "plain" needs none.
  EXPECT_EQ(ReadBytes(out), exe + " --gtest_filter=FileAPIProgram.CommandLine \"two words\" \"\" plain");
}

// --- a replaced implementation serves every call ---------------------------------------------------

class TCountingFileAPI : public TFileAPI {
 public:
  // Pretends that one path exists and hands the others to the real implementation, counting both
  // kinds.
  int32_t GetAttributes(const std::u16string& path) override {
    ++Calls;
    if (path == u"/virtual/file") return FILE_ATTRIBUTE_ARCHIVE;
    return TFileAPI::GetAttributes(path);
  }
  int Calls = 0;
};

TEST(FileAPIReplace, TheVariableDecides) {
  TCountingFileAPI counting;
  TFileAPI* old = FileAPI;
  FileAPI = &counting;
  EXPECT_TRUE(FileExistsW(u"/virtual/file"));
  EXPECT_FALSE(DirectoryExistsW(u"/virtual/file"));
  // Two helpers were called and each asked exactly once, so neither goes around the replaced
  // object.
  EXPECT_EQ(counting.Calls, 2);
  FileAPI = old;
  // With the old object back the invented path is gone, so no answer was remembered.
  EXPECT_FALSE(FileExistsW(u"/virtual/file"));
}

// The one rule both programs read text documents by: plain files up to the bound; devices, pipes
// (looked at, not opened: one without a writer would block), folders and larger files are no
// text documents, however the name is reached.
TEST(TextDocumentFiles, OnlyPlainFilesUpToTheBoundAreTextDocuments) {
  TempDir dir;
  WriteBytes(dir / "show.slm", "[Main]\r\n");
  fs::create_symlink(dir / "show.slm", dir / "link.slm");
  fs::create_symlink("/dev/zero", dir / "zero.slm");
  ASSERT_EQ(::mkfifo((dir / "fifo.slm").c_str(), 0644), 0);
  fs::create_directories(dir / "folder.slm");
  struct Sized {
    const char* Name;
    uintmax_t Size;
  };
  // The first two sizes sit on both sides of the limit: the bound itself still counts as text, one
  // byte more does not. 8 << 30 is 2 to the power of 33, whose low 32 bits are all 0, so a size
  // cut to 32 bits would wrongly look like an empty file.
  for (const Sized& s : {Sized{"bound.slm", static_cast<uintmax_t>(kMaxTextFileSize)},
                         Sized{"above.slm", static_cast<uintmax_t>(kMaxTextFileSize) + 1},
                         Sized{"huge.slm", uintmax_t{8} << 30}}) {
    WriteBytes(dir / s.Name, "");
    fs::resize_file(dir / s.Name, s.Size);  // sparse: no room taken
  }
  struct Case {
    const char* Name;
    bool Text;
  };
  // Links are judged by what they lead to: "link.slm" reaches a plain file and passes, while
  // "zero.slm" reaches a device and fails. A missing name is simply no text document.
  const Case cases[] = {
      {"show.slm", true},   {"link.slm", true},    {"bound.slm", true},  {"zero.slm", false},  {"fifo.slm", false},
      {"folder.slm", false}, {"above.slm", false}, {"huge.slm", false},  {"missing.slm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTextDocumentFileW(W(dir / c.Name)), c.Text) << c.Name;
}

}  // namespace
}  // namespace slm
