/*
 * Checks the file accessor, which turns names from a document into streams and pictures. A name
 * passes a check that it stays in its folder, then macro expansion against a process-wide list,
 * and for some calls a search in the project folder; pictures come from registered providers or
 * from the file source and are shared while somebody holds them. The fixture gives each test a
 * temporary folder and restores the macro list afterwards. A source that counts its opened streams
 * shows whether a picture was decoded again or shared.
 */
#include "slide/files/kvSlmFileAccessor2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TempDir;
using test::TMemoryPack;
using test::W;

// A real file source that counts the streams it opens.
class TCountingSource : public TRealFileSource {
 public:
  TStream* OpenStream(const std::u16string& name) override {
    ++Opens;
    return TRealFileSource::OpenStream(name);
  }
  // Atomic because the concurrency test loads through one source from eight threads.
  std::atomic<int> Opens{0};

 protected:
  ~TCountingSource() override = default;
};


// Saves and restores the process-wide macro list.
class MacroListGuard {
 public:
  // The list is saved when the fixture is constructed, which is before SetUp runs
  // InitFileAccessorUnit, so what comes back is the state from before the test.
  MacroListGuard() { GetPathModifiers(mSaved); }
  ~MacroListGuard() { SetPathModifiers(mSaved); }

 private:
  TPathModifiersList mSaved;
};

// Base of the tests that need files. Members are destroyed in reverse order, so the macro list is
// restored before the temporary folder object goes.
class FileAccessor : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTextServices();
    InitFileAccessorUnit();
  }
  // Writes a 4 x 3 picture, making its parent folders as needed, and returns the full path. Tests
  // recognise a decoded file by that size.
  std::string Picture(const std::string& name, TRgbColor colour = {.B = 0, .G = 0, .R = 255}) {
    const std::string path = mDir / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteBmp(path, 4, 3, colour);
    return path;
  }
  // Hands the source back through the parameter so that the test can read Opens while the accessor
  // uses it.
  TRef<TFileAccessor> Counting(TRef<TCountingSource>& source) {
    source = MakeRef<TCountingSource>();
    return TRef<TFileAccessor>::Adopt(New<TFileAccessor>(source.Get()));
  }
  TempDir mDir;
  MacroListGuard mMacros;
};

TEST_F(FileAccessor, MacrosPickTheFolderHoldingTheFile) {
  const std::u16string shipped = mDir.WPath("shipped"), user = mDir.WPath("user");
  TPathModifiersList list;
  // Two entries share one macro and are tried in list order. The last argument marks the folder to
  // fall back on when no folder holds the file, which is why the missing c.bmp lands in the user
  // folder.
  AddPathModifier(list, u"%styles%", shipped, false);
  // The trailing separator must not be doubled: the expected names have a single one after the
  // folder.
  AddPathModifier(list, u"%styles%", user + u"\\", true);
  SetPathModifiers(list);
  Picture("user/Frames/a.bmp");
  Picture("shipped/Frames/b.bmp");
  struct Case {
    const char16_t* Name;
    std::u16string Expected;
  };
  const Case cases[] = {
      {u"%styles%\\Frames\\a.bmp", user + u"\\Frames\\a.bmp"},     // only the user folder holds it
      {u"%styles%\\Frames\\b.bmp", shipped + u"\\Frames\\b.bmp"},  // the first folder wins
      {u"%STYLES%\\Frames\\b.bmp", shipped + u"\\Frames\\b.bmp"},  // macros ignore letter case
      {u"%styles%\\Frames\\c.bmp", user + u"\\Frames\\c.bmp"},     // nowhere: the folder used even when missing
      {u"%nothing%\\Frames\\a.bmp", u"%nothing%\\Frames\\a.bmp"},  // an unknown macro stays
      {u"100% and 50%", u"100% and 50%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.Name));
    EXPECT_EQ(ExpandedPathModifiers(c.Name), c.Expected);
  }
  // The converted-image cache expands through the same list.
  EXPECT_EQ(ExpandedPath(u"%styles%\\Frames\\a.bmp"), user + u"\\Frames\\a.bmp");
  // Forward slashes and other letter case work here too, while the fallback folder does not make a
  // missing file exist.
  EXPECT_TRUE(PathModifiedFileExists(u"%Styles%/Frames/a.bmp"));
  EXPECT_FALSE(PathModifiedFileExists(u"%styles%/Frames/c.bmp"));
}

TEST_F(FileAccessor, StartUpMacrosLieInTheUserDataFolder) {
  // Must be set before ResetPathModifiers, which derives the user folders of the list from it.
  test::ScopedEnv data("XDG_DATA_HOME", mDir / "data");
  ResetPathModifiers();
  TPathModifiersList list;
  GetPathModifiers(list);
  ASSERT_EQ(list.size(), 4u);
  // The order matters because the first folder holding a file wins: the program's own themes come
  // before the user's, and only the user's folder is used for files that exist nowhere.
  EXPECT_EQ(list[0].Macro, u"%styles%");
  EXPECT_EQ(list[0].Folder, ProgramFolder() + u"All/Themes");
  EXPECT_EQ(list[1].Folder, mDir.WPath("data/Korvell/Styles"));
  EXPECT_TRUE(list[1].UseEvenWhenMissing);
  EXPECT_EQ(list[2].Macro, u"%effects%");
  EXPECT_FALSE(list[2].UseEvenWhenMissing);
  EXPECT_EQ(list[3].Folder, mDir.WPath("data/Korvell/Effects"));
}

TEST_F(FileAccessor, ResolvesThroughMacrosAndTheProjectFolder) {
  TPathModifiersList list;
  AddPathModifier(list, u"%effects%", mDir.WPath("fx"), false);
  SetPathModifiers(list);
  const std::string inProject = Picture("project/photo.bmp");
  Picture("fx/glow.bmp");
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  accessor->SetBaseFolder(mDir.WPath("project"));

  std::u16string name = W(inProject);
  // An absolute name of an existing file comes back unchanged, so the project folder is not
  // consulted for it.
  EXPECT_TRUE(accessor->ResolveFileName(name));
  EXPECT_EQ(name, W(inProject));
  name = u"%effects%\\glow.bmp";
  EXPECT_TRUE(accessor->ResolveFileName(name));
  EXPECT_EQ(name, mDir.WPath("fx") + u"\\glow.bmp");
  // A name from another machine whose file now lies in the project folder.
  name = u"D:\\Old\\Photos\\photo.bmp";
  EXPECT_TRUE(accessor->ResolveFileName(name));
  EXPECT_EQ(name, mDir.WPath("project/photo.bmp"));
  name = u"/nowhere/else.bmp";
  EXPECT_FALSE(accessor->ResolveFileName(name));
  // A failed search leaves the caller's name as it was.
  EXPECT_EQ(name, u"/nowhere/else.bmp");

  TRef<TStream> stream = TRef<TStream>::Adopt(accessor->OpenFileStream(u"C:\\x\\photo.bmp"));
  ASSERT_TRUE(stream);
  EXPECT_GT(stream->GetSize(), 0);
  // OpenStream uses neither the project folder nor the resolution.
  EXPECT_EQ(accessor->OpenStream(u"C:\\x\\photo.bmp"), nullptr);
  // The part from the bar on is not taken as part of the file name, so the picture's file still
  // opens.
  stream = TRef<TStream>::Adopt(accessor->OpenStream(W(inProject) + u"|framesatlas"));
  EXPECT_TRUE(stream);
}

TEST_F(FileAccessor, OneDecodePerFileAndSource) {
  const std::string path = Picture("Pics/Photo.bmp");
  TRef<TCountingSource> source;
  auto accessor = Counting(source);
  auto first = TRef<TImage>::Adopt(accessor->LoadImage(W(path)));
  // Only one file exists, so the name in other letter case leads to the same file and the same
  // decoded picture.
  auto second = TRef<TImage>::Adopt(accessor->LoadImage(W(mDir / "PICS/photo.BMP")));
  ASSERT_TRUE(first && second);
  // Two image objects may share one store; comparing stores tells sharing from a second decode
  // with equal pixels.
  EXPECT_EQ(first->Store(), second->Store());
  EXPECT_EQ(source->Opens, 1);
  EXPECT_EQ(first->Size(), (TPoint{4, 3}));

  // Another accessor made the same way decodes its own copy.
  TRef<TCountingSource> otherSource;
  auto other = Counting(otherSource);
  auto third = TRef<TImage>::Adopt(other->LoadImage(W(path)));
  EXPECT_NE(third->Store(), first->Store());
  EXPECT_EQ(otherSource->Opens, 1);

  // When every picture is gone, the next request decodes again.
  const int32_t live = LiveImageHandleCount();
  first.Reset();
  second.Reset();
  // Two images went but the count falls by one, because both stood on a single shared handle. The
  // third picture belongs to the other accessor and keeps its own.
  EXPECT_EQ(LiveImageHandleCount(), live - 1);
  auto again = TRef<TImage>::Adopt(accessor->LoadImage(W(path)));
  EXPECT_EQ(source->Opens, 2);
}

// The counterpart of the shared case above: letter case may be ignored only while it leads to one
// file. This needs a file system that can hold both names.
TEST_F(FileAccessor, NamesDifferingInCaseStayTwoFilesWhenBothExist) {
  const std::string upper = Picture("A.bmp", {.B = 255, .G = 0, .R = 0});
  const std::string lower = Picture("a.bmp", {.B = 0, .G = 255, .R = 0});
  TRef<TCountingSource> source;
  auto accessor = Counting(source);
  auto a = TRef<TImage>::Adopt(accessor->LoadImage(W(upper)));
  auto b = TRef<TImage>::Adopt(accessor->LoadImage(W(lower)));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->Store(), b->Store());
  EXPECT_EQ(source->Opens, 2);
}

TEST_F(FileAccessor, ConcurrentRequestsShareOneDecode) {
  const std::string path = Picture("shared.bmp");
  TRef<TCountingSource> source;
  auto accessor = Counting(source);
  // Sized before the threads start, so each thread writes its own element and the vector never
  // moves.
  std::vector<TImage*> images(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < images.size(); ++i)
    threads.emplace_back([&, i] { images[i] = accessor->LoadImage(W(path)); });
  // All threads must have ended before the counter and the pointers are read.
  for (auto& t : threads) t.join();
  EXPECT_EQ(source->Opens, 1);
  for (TImage* image : images) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Store(), images[0]->Store());
  }
  // Each LoadImage call gave its caller a reference of its own, so each pointer is freed once even
  // though the stores are shared.
  for (TImage* image : images) image->Free();
}

TEST_F(FileAccessor, MissingAndUnreadablePicturesGiveTheMessagePicture) {
  const std::string notPicture = mDir / "notes.bmp";
  test::WriteBytes(notPicture, "this is no picture at all");
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  struct Case {
    std::u16string Name;
    std::u16string Message;
  };
  // LoadImage does not return null for these: it returns a picture named after the message, a
  // space and the requested name. A file that exists but cannot be decoded gets another message
  // than one that is not there.
  const Case cases[] = {
      {W(notPicture), u"Image load error:"},
      {W(mDir / "gone.bmp"), u"Image not found"},
      {u"Text: no provider answers", u"Image not found"},
      {u"../outside.bmp", u"Name outside its folder:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.Name));
    auto image = TRef<TImage>::Adopt(accessor->LoadImage(c.Name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Name(), c.Message + u" " + c.Name);
    // The pictures written by the fixture are 4 wide, so a width above 10 shows that something
    // else was made.
    EXPECT_GT(image->Width(), 10);
  }
}

TEST_F(FileAccessor, NamesThatLeaveTheirFolderAreRefused) {
  TPathModifiersList list;
  AddPathModifier(list, u"%styles%", mDir.WPath("styles"), true);
  SetPathModifiers(list);
  const std::string secret = Picture("secret.bmp");
  Picture("styles/ok.bmp");
  Picture("project/ok.bmp");
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  accessor->SetBaseFolder(mDir.WPath("project"));
  // Relative, macro and absolute names that climb out with "..", one that climbs from below a file
  // name, and one with a null character inside. The last is refused although the part before the
  // null names an existing picture.
  const std::u16string refused[] = {
      u"..\\secret.bmp",
      u"%styles%\\..\\secret.bmp",
      u"%styles%/../../etc/passwd",
      mDir.WPath("project/../secret.bmp"),
      u"ok.bmp\\..\\..\\secret.bmp",
      mDir.WPath("project/ok.bmp") + std::u16string(1, u'\0') + u"x",
  };
  for (const std::u16string& name : refused) {
    SCOPED_TRACE(test::U8(name));
    EXPECT_FALSE(IsNameInsideFolder(name));
    EXPECT_THROW(CheckDocumentName(name), EDocumentNameError);
    // Each way into the accessor is tried, since every one of them must refuse the name by itself.
    // Streams come back null, while LoadImage answers with a message picture.
    EXPECT_EQ(accessor->OpenStream(name), nullptr);
    EXPECT_EQ(accessor->OpenFileStream(name), nullptr);
    // ResolveFileName may rewrite its argument, so it gets a copy.
    std::u16string resolved = name;
    EXPECT_FALSE(accessor->ResolveFileName(resolved));
    auto image = TRef<TImage>::Adopt(accessor->LoadImage(name));
    EXPECT_EQ(image->Name().rfind(u"Name outside its folder:", 0), 0u);
  }
  // The same files under names that stay inside.
  EXPECT_NO_THROW(CheckDocumentName(u"%styles%\\ok.bmp"));
  EXPECT_TRUE(TRef<TStream>::Adopt(accessor->OpenStream(u"%styles%\\ok.bmp")));
  EXPECT_TRUE(TRef<TStream>::Adopt(accessor->OpenFileStream(u"ok.bmp")));
  // An absolute name outside the project folder does open: the refusal depends on how the name is
  // written, not on where the file lies.
  EXPECT_TRUE(TRef<TStream>::Adopt(accessor->OpenStream(W(secret))));

  // Theme and other single names.
  for (const char16_t* theme : {u"", u".", u"..", u"a/b", u"a\\b", u"../aqua"}) EXPECT_FALSE(IsPlainFileName(theme));
  EXPECT_TRUE(IsPlainFileName(u"aqua"));
  // Two dots inside a longer name are plain text; only the whole name ".." means the parent
  // folder.
  EXPECT_TRUE(IsPlainFileName(u"Blue..Glass"));
}

TEST_F(FileAccessor, APackAnswersOnlyItsOwnItems) {
  const std::string onDisk = Picture("disk.bmp");
  auto pack = MakeRef<TMemoryPack>();
  pack->Items[u"Photos\\inside.bmp"] = test::ReadBytes(onDisk);
  auto accessor = TRef<TFileAccessor>::Adopt(New<TFileAccessor>(pack.Get()));
  // The base folder is the one that holds disk.bmp, so the failures below can only come from the
  // source being a pack.
  accessor->SetBaseFolder(mDir.WPath());
  EXPECT_TRUE(TRef<TStream>::Adopt(accessor->OpenStream(u"Photos\\inside.bmp")));
  auto inside = TRef<TImage>::Adopt(accessor->LoadImage(u"Photos\\inside.bmp"));
  EXPECT_EQ(inside->Size(), (TPoint{4, 3}));
  // Files of the disk are no items of the pack, whatever the base folder says.
  std::u16string name = W(onDisk);
  EXPECT_FALSE(accessor->ResolveFileName(name));
  EXPECT_EQ(accessor->OpenStream(W(onDisk)), nullptr);
  EXPECT_EQ(accessor->OpenFileStream(u"disk.bmp"), nullptr);
  auto outside = TRef<TImage>::Adopt(accessor->LoadImage(W(onDisk)));
  EXPECT_EQ(outside->Name(), u"Image not found " + W(onDisk));
}

// Answers every "Text: " name with a 2 x 2 picture and counts the requests.
TImage* CountingProvider(void* data, TFileSource*, const std::u16string& name) {
  // Counted before the prefix is looked at, so names the provider declines count as well.
  ++*static_cast<int*>(data);
  if (name.rfind(u"Text: ", 0) != 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatA8R8G8B8));
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

TEST_F(FileAccessor, ProvidersAnswerGeneratedNamesBeforeTheFileSystem) {
  TRef<TCountingSource> source;
  auto accessor = Counting(source);
  int asked = 0;
  // The provider keeps the address of asked, so the handle is declared after it and is destroyed
  // first.
  auto handle = TRef<TCallbackHandle>::Adopt(AddPictureProvider(source.Get(), CountingProvider, &asked));
  auto text = TRef<TImage>::Adopt(accessor->LoadImage(u"Text: Arial:1:0:0:::1:1.000000:0:\"<H>i\""));
  EXPECT_EQ(text->Size(), (TPoint{2, 2}));
  EXPECT_EQ(source->Opens, 0);
  // A generated name is keyed as written: the same name shares the picture, one in other letters
  // is another picture.
  auto same = TRef<TImage>::Adopt(accessor->LoadImage(u"Text: Arial:1:0:0:::1:1.000000:0:\"<H>i\""));
  EXPECT_EQ(same->Store(), text->Store());
  EXPECT_EQ(asked, 1);
  auto other = TRef<TImage>::Adopt(accessor->LoadImage(u"Text: ARIAL:1:0:0:::1:1.000000:0:\"<H>i\""));
  EXPECT_NE(other->Store(), text->Store());
  EXPECT_EQ(asked, 2);
  // Freeing the handle unregisters the provider.
  handle.Reset();
  EXPECT_TRUE(source->Providers.empty());
  auto unanswered = TRef<TImage>::Adopt(accessor->LoadImage(u"Text: other"));
  // Still 2: the freed provider was not called, and the source opened no stream, so a generated
  // name is not tried as a file.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(source->Opens, 0);
}

TEST(FileAccessorNames, Utilities) {
  EXPECT_EQ(ExtractLastPathComponent(u"C:\\a\\b\\"), u"b");
  EXPECT_EQ(ExtractLastPathComponent(u"/x/y.jpg"), u"y.jpg");
  EXPECT_EQ(ExtractLastPathComponent(u""), u"");
  EXPECT_EQ(ExtractParentFolder(u"C:\\a\\b\\", true), u"C:\\a\\");
  EXPECT_EQ(ExtractParentFolder(u"C:\\a\\b", false), u"C:\\a");
  EXPECT_EQ(ExtractParentFolder(u"", false), u"");
  std::u16string quoted = u"\"x y\"";
  EXPECT_TRUE(StripQuotes(quoted));
  EXPECT_EQ(quoted, u"x y");
  // A single quote mark is both first and last character, but it is no pair and must not be
  // stripped.
  std::u16string one = u"\"";
  EXPECT_FALSE(StripQuotes(one));
  std::u16string result;
  // The quotes are removed and the folders /p and /P compare as equal, so only the file name is
  // left. A file in another folder keeps its full path.
  MakeNameRelativeToFile(u"/p/show.slm", u"\"/P/pic.jpg\"", result);
  EXPECT_EQ(result, u"pic.jpg");
  MakeNameRelativeToFile(u"/p/show.slm", u"/q/pic.jpg", result);
  EXPECT_EQ(result, u"/q/pic.jpg");
  // Leading blanks are skipped, the quotes keep the blank in the name, the arguments are dropped,
  // and ".." is worked out from the show's folder: /p/q gives /p/tools.
  ResolveCommandFile(u"/p/q/show.slm", u"  \"..\\tools\\run me.sh\" -x", result);
  EXPECT_EQ(result, u"/p/tools/run me.sh");
  ResolveCommandFile(u"/p/q/show.slm", u"/abs/tool -y", result);
  EXPECT_EQ(result, u"/abs/tool");
}

TEST(FileAccessorNames, NewestSubfolderHoldingTheFile) {
  TempDir dir;
  for (const char* sub : {"one", "two", "three"}) std::filesystem::create_directories(dir / sub);
  test::WriteBytes(dir / "one/btn.ini", "x");
  test::WriteBytes(dir / "three/btn.ini", "x");
  std::vector<std::u16string> list;
  // Starts at a value that is neither an index nor the -1 for nothing found, so the checks show
  // that the function wrote it.
  int32_t index = -2;
  FindNewestSubfolderWithFile(dir.WPath(), u"btn.ini", list, index);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_GE(index, 0);
  // Both files are written right after each other and may carry the same time, so either folder is
  // accepted.
  EXPECT_TRUE(list[size_t(index)] == u"one" || list[size_t(index)] == u"three");
  FindNewestSubfolderWithFile(dir.WPath("missing"), u"btn.ini", list, index);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace slm
