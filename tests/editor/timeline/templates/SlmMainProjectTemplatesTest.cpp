/*
 * Checks the life of project templates: cleaning and judging a name, listing the templates folder,
 * finding a template's project file and saving an open project as a template. A template is a
 * folder called after it with the extension .zt, holding a .slm file of the same name and copies
 * of the files the project uses. The saving tests pass SaveAsTemplate a host whose callbacks
 * answer from the fixture's queue and record each question, so a test fills Answers first and
 * reads the records afterwards. The templates folder comes from the program's settings, which the
 * fixture resets before each test.
 */
#include "editor/timeline/templates/SlmMainProjectTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }

// TemplateNameFromText only turns colons into blanks and trims the ends; IsValidTemplateName does
// the refusing. Trimming has to come after the colons: " : " becomes three blanks and then an
// empty name, which is refused.
TEST(TemplateNames, ColonsBecomeBlanksAndFolderBreakingNamesAreRefused) {
  struct Case {
    const char16_t* text;
    const char16_t* name;
    bool valid;
  };
  // A single dot is allowed, but two in a row are refused even inside a word, as in "up..down".
  // Slashes of both kinds and control characters, 0x7f included, stay in the text and make the
  // name invalid.
  const Case cases[] = {
      {u"My:Show", u"My Show", true},
      {u"  Holiday 2024  ", u"Holiday 2024", true},
      {u"R\u00e9sum\u00e9", u"R\u00e9sum\u00e9", true},
      {u"a.b", u"a.b", true},
      {u"a/b", u"a/b", false},
      {u"a\\b", u"a\\b", false},
      {u"..", u"..", false},
      {u"up..down", u"up..down", false},
      {u"tab\there", u"tab\there", false},
      {u"bell\u0007", u"bell\u0007", false},
      {u"del\u007f", u"del\u007f", false},
      {u" : ", u"", false},
  };
  for (const Case& c : cases) {
    const std::u16string name = TemplateNameFromText(c.text);
    EXPECT_EQ(name, c.name) << Utf8(c.text);
    EXPECT_EQ(IsValidTemplateName(name), c.valid) << Utf8(c.text);
  }
}

class ProjectTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program is reset first because GetTemplatesFolder reads its settings; the other way
    // round, a folder set by an earlier test would be the one cleared.
    test::ResetProgram();
    // The folder is removed and not made again, since the listing test expects ListTemplates to
    // create it.
    fs::remove_all(Utf8(GetTemplatesFolder()));
    fs::create_directories(dir / "pics");
  }
  std::string Templates(const std::string& name = "") const {
    return Utf8(GetTemplatesFolder()) + (name.empty() ? "" : "/" + name);
  }
  // A project of one slide showing the picture.
  TSlmProject* ProjectWithPicture(const std::string& picture) {
    // The colon in the project name is there for the saving test, which expects it to be proposed
    // as "My Show". The caller owns the result and takes it over with Adopt.
    return test::LoadProjectText(
        "[Main]\r\nglobalversion=1\r\nminorversion=33\r\nprojectname=My:Show\r\n\r\n"
        "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n\r\n"
        "[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=" + picture +
        "\r\n  end\r\nend\r\n\r\n");
  }
  // A host answering the name questions from a queue and recording what it was asked.
  TTemplateSaveHost Host() {
    // The callbacks capture the fixture, so the host must not outlive it.
    TTemplateSaveHost host;
    host.ShowMissingFiles = [this](const std::vector<std::u16string>& missing) { Missing = missing; };
    host.ReportDuplicateNames = [](const std::vector<std::u16string>&) { return false; };
    host.AskName = [this](std::u16string& name) {
      Proposed.push_back(name);
      // An empty queue counts as cancelling, which ends the asking once a test's answers are used
      // up.
      if (Answers.empty()) return false;
      name = Answers.front();
      Answers.pop_front();
      return true;
    };
    host.ConfirmReplace = [this](const std::u16string& name) {
      Replaced.push_back(name);
      return ReplaceAnswer;
    };
    host.RefuseName = [this](const std::u16string& name) { Refused.push_back(name); };
    return host;
  }

  test::TempDir dir;
  std::deque<std::u16string> Answers;
  std::vector<std::u16string> Proposed, Replaced, Refused, Missing;
  bool ReplaceAnswer = false;
};

// The list is emptied before it is filled, so "stale" disappears. The extension matches in either
// case and is cut off, giving "Upper" for "Upper.ZT", while a plain file called Plain.zt is left
// out because it is no folder.
TEST_F(ProjectTemplates, ListingTakesOnlyZtFolders) {
  std::vector<std::u16string> list = {u"stale"};
  ListTemplates(&list, GetTemplatesFolder());
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(fs::is_directory(Templates())) << "the folder is made";
  fs::create_directories(Templates("Wedding.zt"));
  fs::create_directories(Templates("Upper.ZT"));
  fs::create_directories(Templates("NoExtension"));
  test::WriteBytes(Templates("Plain.zt"), "a file");
  ListTemplates(&list, GetTemplatesFolder());
  // Directory order is not defined, so the names are sorted before they are compared.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::u16string>{u"Upper", u"Wedding"}));
}

// The folder the program settings name is the one listed and resolved, as the menu and the
// settings dialog must look at the same templates.
TEST_F(ProjectTemplates, TheSettingsFolderIsTheTemplatesFolder) {
  const std::string own = dir / "My Templates";
  GetSlmProgram()->SetString(u":Main:TemplatesFolder:", UTF8ToWide(own + "/"));
  EXPECT_EQ(Utf8(GetTemplatesFolder()), own) << "without its trailing slash";
  fs::create_directories(own + "/Trip.zt");
  test::WriteBytes(own + "/Trip.zt/Trip.slm", "[Main]\r\n");
  std::vector<std::u16string> list;
  ListTemplates(&list, GetTemplatesFolder());
  EXPECT_EQ(list, std::vector<std::u16string>{u"Trip"});
  EXPECT_EQ(Utf8(GetTemplateProjectPath(u"Trip")), own + "/Trip.zt/Trip.slm");
  GetSlmProgram()->SetString(u":Main:TemplatesFolder:", u"");
  EXPECT_EQ(GetTemplatesFolder(), GetSlmProgram()->UserFolder + u"/templates") << "none named";
}

TEST_F(ProjectTemplates, ProjectPathsExistOrAreEmpty) {
  fs::create_directories(Templates("Trip.zt"));
  test::WriteBytes(Templates("Trip.zt/Trip.slm"), "[Main]\r\n");
  // A template folder without its .slm file gives an empty path, as does a name with slashes and
  // ".." in it, even where the path would lead back to an existing template.
  fs::create_directories(Templates("Empty.zt"));
  EXPECT_EQ(Utf8(GetTemplateProjectPath(u"Trip")), Templates("Trip.zt/Trip.slm"));
  EXPECT_EQ(GetTemplateProjectPath(u"Empty"), u"");
  EXPECT_EQ(GetTemplateProjectPath(u"Trip.zt/../Trip.zt/Trip"), u"");
  EXPECT_EQ(GetTemplateProjectPath(u""), u"") << "no default template yet";
  test::WriteBytes(Utf8(GetSlmProgram()->DefaultProject), "[Main]\r\n");
  EXPECT_EQ(GetTemplateProjectPath(u""), GetSlmProgram()->DefaultProject);
  // This file lies at the program's own path and not in the test's temporary folder, so the test
  // removes it itself.
  fs::remove(Utf8(GetSlmProgram()->DefaultProject));
}

// Saved: the project file flagged as a template in a folder of the name, beside a copy of every
// file it uses; the open project itself stays no template.
TEST_F(ProjectTemplates, SavingWritesTheFlaggedProjectAndCopiesItsFiles) {
  // The content need not be a picture, because saving copies the bytes as they are.
  test::WriteBytes(dir / "pics/beach.jpg", "not really a jpeg");
  WriteRotationAngle(UTF8ToWide(dir / "pics/beach.jpg"), 6);
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithPicture(dir / "pics/beach.jpg"));
  ASSERT_TRUE(project);
  // The typed answer is cleaned like the proposed name, so the folder and the project file are
  // both called "Summer 2024".
  Answers = {u"Summer:2024"};
  const std::u16string path = SaveAsTemplate(Host(), project.Get(), nullptr);
  EXPECT_EQ(Proposed, std::vector<std::u16string>{u"My Show"}) << "the project's name, ':' as a blank";
  ASSERT_EQ(Utf8(path), Templates("Summer 2024.zt/Summer 2024.slm"));
  EXPECT_NE(test::ReadBytes(Utf8(path)).find("IsTemplate=1"), std::string::npos);
  EXPECT_EQ(test::ReadBytes(Templates("Summer 2024.zt/beach.jpg")), "not really a jpeg");
  // Starts at a value other than the 6 written above, so an angle that was not carried over fails
  // the check.
  int32_t stored = 0;
  ReadRotationAngle(UTF8ToWide(Templates("Summer 2024.zt/beach.jpg")), stored);
  EXPECT_EQ(stored, 6) << "the picture's turn goes with it";
  EXPECT_FALSE(project->GetBool(u"::IsTemplate:0"));
  EXPECT_EQ(GetTemplateProjectPath(u"Summer 2024"), path);
}

// Refused names and names taken (not to be replaced) are asked again; cancelling writes nothing.
TEST_F(ProjectTemplates, NamesAreAskedUntilUsableOrCancelled) {
  test::WriteBytes(dir / "pics/beach.jpg", "picture");
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithPicture(dir / "pics/beach.jpg"));
  // The folder alone makes the name taken, even with no project file in it.
  fs::create_directories(Templates("Taken.zt"));
  Answers = {u"../outside", u"a\\b", u"Taken"};
  EXPECT_EQ(SaveAsTemplate(Host(), project.Get(), nullptr), u"");
  EXPECT_EQ(Refused, (std::vector<std::u16string>{u"../outside", u"a\\b"}));
  EXPECT_EQ(Replaced, std::vector<std::u16string>{u"Taken"});
  // Three answers are turned down, two as invalid and one as taken, and the fourth question finds
  // the queue empty and cancels.
  EXPECT_EQ(Proposed.size(), 4u);
  EXPECT_FALSE(fs::exists(Templates("../outside.zt")));
  EXPECT_FALSE(fs::exists(Templates("Taken.zt/Taken.slm")));

  // The same name goes through once replacing is agreed to, and the project is written into the
  // folder that was already there.
  Answers = {u"Taken"};
  ReplaceAnswer = true;
  EXPECT_EQ(Utf8(SaveAsTemplate(Host(), project.Get(), nullptr)), Templates("Taken.zt/Taken.slm"));
}

TEST_F(ProjectTemplates, MissingFilesStopTheSave) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(ProjectWithPicture(dir / "pics/gone.jpg"));
  // This answer must stay unused: missing files are reported and end the save before a name is
  // asked for.
  Answers = {u"Never"};
  EXPECT_EQ(SaveAsTemplate(Host(), project.Get(), nullptr), u"");
  ASSERT_EQ(Missing.size(), 1u);
  EXPECT_NE(Utf8(Missing[0]).find("gone.jpg"), std::string::npos);
  EXPECT_TRUE(Proposed.empty()) << "no name is asked";
  EXPECT_FALSE(fs::exists(Templates("Never.zt")));
}

}  // namespace
}  // namespace slm
