/*
 * The tests build a small project over real files in a temporary folder, construct a backup object
 * and look at the zip it leaves. The constructor does all the work, so Written, the disk and the
 * recorded messages can be checked right after it. The save dialog and the message box are
 * replaced through the environment, which supplies the path and the answer and notes the texts
 * shown. The modified flag belongs to the shared editor state, so the tests that set it also leave
 * it cleared.
 */
#include "publish/backup/SlmBackupProject.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "slide/SlideTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/EditorProgramState.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// A saved project "Show" in dir with one slide per picture, and its resource folder.
TSlmProject* ProjectOver(const TempDir& dir, const std::vector<std::string>& pictures) {
  std::string text = "[Main]\r\nglobalversion=1\r\nprojectname=Show\r\n\r\n[Times]\r\nopt_slidescount=" +
                     std::to_string(pictures.size()) + "\r\n\r\n";
  // Slides are numbered from 1, and each holds one image object with the full path of its picture.
  for (size_t i = 0; i < pictures.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=" +
            dir / pictures[i] + "\r\n  end\r\nend\r\n\r\n";
  // The caller owns the result and adopts it into a TRef. If loading fails, null is passed on, so
  // the file name is set only on a real project.
  TSlmProject* project = test::LoadProjectText(text);
  if (project) project->FileName = dir.WPath("Show.slm");
  return project;
}

struct CentralEntry {
  uint16_t Flags = 0;
  std::string Name;
};

// The central directory's entries, read by their signatures.
std::vector<CentralEntry> CentralEntries(const std::string& zip) {
  std::vector<CentralEntry> entries;
  // Zip numbers are stored low byte first: the bytes 00 08 give 0x0800. The casts to uint8_t keep
  // a byte of 0x80 or more from being sign-extended where char is signed.
  auto u16 = [&zip](size_t at) { return static_cast<uint16_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
  // A central entry has 46 fixed bytes, with the flags at 8 and the name's length at 28, and the
  // name follows them. The size test keeps these reads inside the string when a signature stands
  // near its end.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos && at + 46 <= zip.size();
       at = zip.find("PK\x01\x02", at + 46)) {
    const size_t length = u16(at + 28);
    entries.push_back({u16(at + 8), zip.substr(at + 46, length)});
  }
  return entries;
}

// The message box made by EnvironmentFor holds a reference to this, so it has to outlive the
// backup.
struct Recorded {
  std::vector<std::u16string> Messages;
  int32_t Answer = 0;
  std::function<void()> OnQuestion;
};

TBackupEnvironment EnvironmentFor(Recorded& recorded, const std::u16string& zip, int32_t onlyLatin = 0) {
  TBackupEnvironment environment;
  environment.OnlyLatin = onlyLatin;
  // The path is copied into the function, since the argument is often a temporary of the caller.
  environment.AskZipFile = [zip](const std::u16string& filter, const std::u16string&, std::u16string& name) {
    EXPECT_NE(filter.find(u"(*.zip)|*.zip"), std::u16string::npos);
    name = zip;
    return true;
  };
  environment.MessageBox = [&recorded](const std::u16string& text, const std::u16string&,
                                       const std::vector<std::u16string>& buttons, uint8_t, int32_t) {
    recorded.Messages.push_back(text);
    // More than one button marks a question; a plain notice has one and doesn't set off
    // OnQuestion.
    if (buttons.size() > 1 && recorded.OnQuestion) recorded.OnQuestion();
    return recorded.Answer;
  };
  return environment;
}

TEST(Backup, TheZipHoldsATemplateCopyTheMediaAndTheResourcesAndPassesUnzip) {
  SLM_REQUIRE_TOOLS("unzip", "zipinfo");
  test::ResetProgram();
  TempDir dir;
  std::filesystem::create_directories(dir / "pics");
  std::filesystem::create_directories(dir / "Show.resources/Styles");
  test::WriteBytes(dir / "pics/Café.jpg", "jpeg bytes");
  test::WriteBytes(dir / "other.png", "png bytes");
  test::WriteBytes(dir / "Show.resources/Styles/look.ini", "[x]");
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectOver(dir, {"pics/Café.jpg", "other.png"}));
  ASSERT_TRUE(project);
  EditorProgramState().Modified = false;
  Recorded recorded;
  auto backup = MakeRef<TSlmBackupProject>(nullptr, project.Get(), nullptr, EnvironmentFor(recorded, dir.WPath("b.ZIP")));
  EXPECT_TRUE(recorded.Messages.empty());
  ASSERT_TRUE(backup->Written);
  EXPECT_EQ(test::RunTool({"unzip", "-t", dir / "b.ZIP"}), 0);
  // Every name is stored in UTF-8 and says so (general-purpose bit 11), the accented one too.
  const std::vector<CentralEntry> entries = CentralEntries(test::ReadBytes(dir / "b.ZIP"));
  std::vector<std::string> names;
  for (const CentralEntry& e : entries) {
    names.push_back(e.Name);
    // Bit 11 is 1 << 11 = 0x800.
    EXPECT_TRUE(e.Flags & 0x800) << e.Name;
  }
  // Media come first, in slide order and without their folders, then the project copy, then the
  // resources, which keep their path below Show.resources.
  EXPECT_EQ(names, (std::vector<std::string>{"Café.jpg", "other.png", "Show.slm", "Show.resources/Styles/look.ini"}));
  // Unzip lists the names as they were given, and the files unpack readable.
  ASSERT_EQ(test::RunTool({"zipinfo", "-1", dir / "b.ZIP"}, dir / "list.txt"), 0);
  EXPECT_EQ(test::ReadBytes(dir / "list.txt"), "Café.jpg\nother.png\nShow.slm\nShow.resources/Styles/look.ini\n");
  ASSERT_EQ(test::RunTool({"zipinfo", dir / "b.ZIP", "Café.jpg"}, dir / "line.txt"), 0);
  EXPECT_EQ(test::ReadBytes(dir / "line.txt").rfind("-rw-r--r--", 0), 0u) << test::ReadBytes(dir / "line.txt");
  ASSERT_EQ(test::RunTool({"unzip", "-p", dir / "b.ZIP", "Show.slm"}, dir / "copy.slm"), 0);
  std::string saved = test::ReadBytes(dir / "copy.slm");
  // A byte-order mark is taken off when there is one, so the text handed to the loader starts at
  // its first section.
  if (saved.rfind("\xEF\xBB\xBF", 0) == 0) saved.erase(0, 3);
  TRef<TIniFile> copy = TRef<TIniFile>::Adopt(test::LoadIniText(saved));
  ASSERT_TRUE(copy && copy->FindSection(u"Main"));
  EXPECT_EQ(copy->FindSection(u"Main")->ReadString(u"IsTemplate", u""), u"1");
  // The project itself is as it was.
  EXPECT_EQ(project->GetString(u"::IsTemplate:0"), u"0");
  EXPECT_FALSE(EditorProgramState().Modified);
}

TEST(Backup, AChosenNameGetsZipAppendedUnlessItEndsSo) {
  test::ResetProgram();
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The ending is compared without regard to case, so b.ZIP stays as it is. Another extension is
  // kept and not replaced: b.rar becomes b.rar.zip.
  const Case cases[] = {{"b.ZIP", "b.ZIP"}, {"b.rar", "b.rar.zip"}, {"plain", "plain.zip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    TempDir dir;
    test::WriteBytes(dir / "a.jpg", "a");
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectOver(dir, {"a.jpg"}));
    Recorded recorded;
    auto backup = MakeRef<TSlmBackupProject>(nullptr, project.Get(), nullptr,
                                             EnvironmentFor(recorded, dir.WPath(c.chosen)));
    EXPECT_TRUE(backup->Written);
    EXPECT_TRUE(test::Exists(dir / c.written));
  }
}

// Files that a zip's root cannot hold side by side stop the backup before anything is written.
TEST(Backup, EqualFileNamesAreRefusedBeforeAnythingIsWritten) {
  test::ResetProgram();
  struct Case {
    const char* name;
    std::vector<std::string> pictures;
  };
  // Media lose their folders in the zip, so sub/Show.slm would land on the project copy's name.
  // The other pair differs only in case, p.jpg and P.jpg, and counts as equal too.
  const Case cases[] = {{"a media file named like the project copy", {"a.jpg", "sub/Show.slm"}},
                        {"two pictures of one name", {"x/p.jpg", "y/P.jpg"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& p : c.pictures) {
      // For a picture without a folder the parent is the temporary folder itself, which
      // create_directories accepts as it stands.
      std::filesystem::create_directories(std::filesystem::path(dir / p).parent_path());
      test::WriteBytes(dir / p, "x");
    }
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectOver(dir, c.pictures));
    Recorded recorded;
    auto backup = MakeRef<TSlmBackupProject>(nullptr, project.Get(), nullptr, EnvironmentFor(recorded, dir.WPath("b.zip")));
    EXPECT_FALSE(backup->Written);
    EXPECT_FALSE(test::Exists(dir / "b.zip"));
    if (c.pictures[1] == "sub/Show.slm") {
      ASSERT_EQ(recorded.Messages.size(), 1u);
      EXPECT_EQ(recorded.Messages[0].rfind(u"Slidemill can't create backup", 0), 0u);
    }
  }
}

TEST(Backup, ANonLatinNameIsAskedAboutOnlyWhenTheSettingIsOn) {
  test::ResetProgram();
  struct Case {
    int32_t onlyLatin;
    int32_t answer;
    size_t questions;
    bool written;
  };
  // With the setting on, answer 1 stops the backup and answer 0 lets it go on. With it off no
  // question is put, so the 1 in the last case has no effect.
  const Case cases[] = {{1, 1, 1, false}, {1, 0, 1, true}, {0, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.onlyLatin) + " " + std::to_string(c.answer));
    TempDir dir;
    test::WriteBytes(dir / "Ölbild.jpg", "x");
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectOver(dir, {"Ölbild.jpg"}));
    Recorded recorded;
    recorded.Answer = c.answer;
    auto backup = MakeRef<TSlmBackupProject>(nullptr, project.Get(), nullptr,
                                             EnvironmentFor(recorded, dir.WPath("b.zip"), c.onlyLatin));
    EXPECT_EQ(recorded.Messages.size(), c.questions);
    EXPECT_EQ(backup->Written, c.written);
    EXPECT_EQ(test::Exists(dir / "b.zip"), c.written);
  }
}

// A file that goes while the zip is written: no zip, nothing half written, and the user is told.
TEST(Backup, AReadErrorLeavesNoZipAndSaysSo) {
  test::ResetProgram();
  TempDir dir;
  test::WriteBytes(dir / "Ölbild.jpg", "x");
  test::WriteBytes(dir / "b.jpg", "y");
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectOver(dir, {"Ölbild.jpg", "b.jpg"}));
  Recorded recorded;
  // The picture is removed while the question about the non-Latin name is open, after the backup
  // has begun but before that file is read. Answer keeps its default of 0, so the backup goes on
  // and runs into the missing file.
  recorded.OnQuestion = [&dir] { std::filesystem::remove(dir / "b.jpg"); };
  EditorProgramState().Modified = true;
  auto backup = MakeRef<TSlmBackupProject>(nullptr, project.Get(), nullptr, EnvironmentFor(recorded, dir.WPath("b.zip"), 1));
  EXPECT_FALSE(backup->Written);
  // The first message is the question, the second the error that names the file.
  ASSERT_EQ(recorded.Messages.size(), 2u);
  EXPECT_NE(recorded.Messages[1].find(u"b.jpg"), std::u16string::npos);
  // The whole folder is compared, so a partly written file under another name would show up as
  // well.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Ölbild.jpg"}));
  // A failed backup leaves the flag as it was; the next line clears it for later tests.
  EXPECT_TRUE(EditorProgramState().Modified);
  EditorProgramState().Modified = false;
}

TEST(Backup, TheProposedNameCarriesDateAndTime) {
  // The colon and the question mark each become a space, which explains the two spaces after "My"
  // and the one before the underscore. Date and time are joined on as given.
  EXPECT_EQ(BackupZipName(u"My: show?", u"Mar5-2024", u"9-05-07"), u"My  show _Mar5-2024_9-05-07");
}

}  // namespace
}  // namespace slm
