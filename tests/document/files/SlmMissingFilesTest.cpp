#include "document/files/SlmMissingFiles.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

TEST(MissingFiles, FilesAreGroupedByKind) {
  struct Case {
    std::vector<std::u16string> Files;
    std::vector<int32_t> Pictures, Videos, Transitions, Sounds;
  };
  const Case cases[] = {
      {{u"C:\\a.jpg", u"b.mp4", u"c.slmeff", u"d.mp3", u"e.ico", u"f.xyz"}, {0, 4, 5}, {1}, {2}, {3}},
      // A file no test accepts shows only when some picture is missing too.
      {{u"b.mp4", u"f.xyz"}, {}, {0}, {}, {}},
      {{u"song.WAV", u"clip.AVI"}, {}, {1}, {}, {0}},
  };
  for (const Case& c : cases) {
    TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(c.Files, true);
    EXPECT_EQ(state->GroupFiles(kMissingPicture), c.Pictures) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingVideo), c.Videos) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingTransition), c.Transitions) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingSound), c.Sounds) << WideToUTF8(c.Files[0]);
  }
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(std::vector<std::u16string>{u"C:\\Pics\\Beach.JPG"}, true);
  EXPECT_EQ(state->NameCell(0), u"Beach.JPG");
  EXPECT_EQ(state->FolderCell(0), u"C:/Pics");
  EXPECT_EQ(state->DialogFilter(0), u"Picture files (*.jpg) |*.jpg");
}

TEST(MissingFiles, LocatingOneFileFindsTheOthersInItsFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "moved");
  for (const char* name : {"one.jpg", "two.jpg", "Three.jpg", "other.jpg"}) test::WriteBytes(dir / "moved/" + name, "x");
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(
      std::vector<std::u16string>{u"D:\\Old\\one.jpg", u"D:\\Old\\two.jpg", u"D:\\Old\\three.jpg", u"D:\\Old\\four.jpg"}, true);
  EXPECT_EQ(state->Caption(), u"Missing files (4)");
  int asked = 0;
  auto confirm = [&](const std::u16string&, const std::u16string&) { return ++asked, false; };
  // Another name is asked for and refused; the same name in another case is not asked for.
  EXPECT_FALSE(state->Locate(0, UTF8ToWide(dir / "moved/other.jpg"), confirm));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(state->Locate(2, UTF8ToWide(dir / "moved/Three.jpg"), confirm));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(state->Files()[0].NewFileName, UTF8ToWide(dir / "moved/one.jpg"));
  EXPECT_EQ(state->Files()[1].NewFileName, UTF8ToWide(dir / "moved/two.jpg"));
  EXPECT_EQ(state->Files()[3].NewFileName, u"");
  EXPECT_EQ(state->NameCell(2), u"Three.jpg");
  EXPECT_EQ(state->Caption(), u"Missing files (1)");
  EXPECT_EQ(state->Description(), u"These files of the project cannot be found.");
  // A chosen file that does not exist changes nothing.
  EXPECT_FALSE(state->Locate(3, UTF8ToWide(dir / "moved/four.jpg"), confirm));
  test::WriteBytes(dir / "moved/four.jpg", "x");
  EXPECT_TRUE(state->Locate(3, UTF8ToWide(dir / "moved/four.jpg"), confirm));
  EXPECT_EQ(state->Caption(), u"Missing files");
  EXPECT_EQ(state->Description(), u"All files were found.");
  TRef<TIniFile> result = TRef<TIniFile>::Adopt(state->ResultDocument());
  EXPECT_EQ(result->ReadString(u"Files", u"D:\\Old\\two.jpg", u""), UTF8ToWide(dir / "moved/two.jpg"));
}

TEST(MissingFiles, OnlyAnAcceptedReplacingDialogGivesAResult) {
  struct Case {
    bool ReplaceAllowed;
    int32_t ModalResult;
    bool Result;
  };
  const Case cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
  for (const Case& c : cases) {
    int shown = 0;
    MissingFilesDialogHook = [&](TSlmMissingFiles* state) {
      ++shown;
      EXPECT_EQ(state->ReplaceAllowed(), c.ReplaceAllowed);
      return c.ModalResult;
    };
    TRef<TIniFile> result = TRef<TIniFile>::Adopt(ShowMissingFilesDialog({u"a.jpg"}, c.ReplaceAllowed));
    EXPECT_EQ(static_cast<bool>(result), c.Result) << c.ReplaceAllowed << c.ModalResult;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ShowMissingFilesDialog({}, c.ReplaceAllowed), nullptr);
    EXPECT_EQ(shown, 1);
  }
  MissingFilesDialogHook = nullptr;
}

}  // namespace
}  // namespace slm
