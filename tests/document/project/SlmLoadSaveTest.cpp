/*
 * Exercises saving a project to text or disk and loading it back, mostly by comparing the saved
 * bytes or the reloaded slides with what went in. The early tests work on project text in memory:
 * slide order and times, filtered keys, refused documents, encoding. Later ones save real files in
 * a temporary folder, where a failed save has to leave the old file and no stray temporary one.
 * For that, child processes are forked with a file size limit, without privileges, or to be killed
 * in the middle of a write, while the parent inspects the folder afterwards. The fixtures reset
 * the program's shared state before each test, because projects and hooks depend on it.
 */
#include "document/project/SlmLoadSave.h"

#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/archives/kvSlmPack.h"
#include "document/archives/kvSlmUnpack.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmShowPassword.h"
#include "document/project/SlmSlides.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::LoadProjectText;
using test::SavedProjectText;

// Base fixture for the whole suite. The reset before each test keeps settings such as the
// navigation bar folder, which one test changes on the shared program object, from leaking into
// the next.
class LoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
};

// Input with the awkward parts a round trip could lose: an object inside Main, a comment line, an
// empty SlideID, nested objects, an empty Tracks section and braces in a section name. The times
// are the ends of the slides, so 5000, 8000 and 12000 mean durations of 5000, 3000 and 4000.
const char kThreeSlides[] =
    "[Main]\r\nglobalversion=1\r\nminorversion=33\r\nProjectFilePath=/projects/Test.slm\r\n"
    "object TheEffect:AnEffect\r\n  time=2000\r\nend\r\n\r\n"
    "[Slide1]\r\nSlideID=One\r\nobject Container:Root\r\n  object beach:Image\r\n    ImageName=C:\\pics\\beach.jpg\r\n"
    "    ImageIndex=1\r\n    object KeyPoint1:KeyPoint\r\n      Time=0\r\n    end\r\n  end\r\nend\r\n\r\n"
    "[Slide2]\r\n; a comment stays where it is\r\nSlideID=\r\n\r\n"
    "[Slide3]\r\nSlideID=Three\r\n\r\n"
    "[Tracks]\r\n\r\n"
    "[effect_{0}]\r\nx=1\r\n\r\n"
    "[Times]\r\nopt_synchpos1=5000\r\nopt_synchpos2=8000\r\nopt_synchpos3=12000\r\nopt_slidescount=3\r\n\r\n";

// Durations are stored as running totals and recovered as differences: 5000, 3000 and 4000 are
// written as 5000, 8000 and 12000, and 8000 - 5000 gives back 3000.
TEST_F(LoadSaveTest, SlideTimesSaveAndLoadBack) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000, 3000, 4000}));
  std::string saved = SavedProjectText(project.Get());
  EXPECT_NE(saved.find("[Times]\r\nopt_synchpos1=5000\r\nopt_synchpos2=8000\r\nopt_synchpos3=12000\r\nopt_slidescount=3\r\n"),
            std::string::npos)
      << saved;
  TRef<TSlmProject> loaded = TRef<TSlmProject>::Adopt(LoadProjectText(saved));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->GetSlides()->GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(loaded->GetSlides()->GetItem(i)->GetDuration(), (std::vector<int32_t>{5000, 3000, 4000})[i]);
}

// Section numbers come from a slide's position at save time, not from the order of creation. After
// the move the slide named second must be written as Slide1.
TEST_F(LoadSaveTest, SlidesMadeInMemoryReachTheFileInTheirOrder) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 2000}));
  TSlides* slides = project->GetSlides();
  slides->GetItem(0)->SetSlideName(u"first");
  slides->GetItem(1)->SetSlideName(u"second");
  TIniObject* picture = TIniObject::Create(slides->GetItem(1)->GetRootObject(), u"pic", u"Image");
  picture->WriteString(u"ImageName", u"/p.jpg");
  picture->WriteString(u"ImageIndex", u"1");
  slides->GetItem(1)->SetSelected(true);
  int32_t to = 0;
  slides->MoveSelected(to);
  std::string saved = SavedProjectText(project.Get());
  const size_t one = saved.find("[Slide1]\r\nSlideID=second");
  const size_t two = saved.find("[Slide2]\r\nSlideID=first");
  EXPECT_NE(one, std::string::npos) << saved;
  EXPECT_LT(one, two);
  EXPECT_LT(saved.find("[Main]"), one);
  EXPECT_LT(two, saved.find("[Times]"));
  TRef<TSlmProject> loaded = TRef<TSlmProject>::Adopt(LoadProjectText(saved));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetSlides()->GetItem(0)->GetMainFileName(), u"/p.jpg");
  // The slides now run 2000 and then 1000, stored as ends 2000 and 3000, so the second one loads
  // as 3000 - 2000 = 1000.
  EXPECT_EQ(loaded->GetSlides()->GetItem(1)->GetDuration(), 1000);
  // A slide deleted in memory leaves no section behind.
  loaded->GetSlides()->GetItem(1)->SetSelected(true);
  // Deselected explicitly so that the deletion can take only slide 1, whatever selection the
  // loaded project started with.
  loaded->GetSlides()->GetItem(0)->SetSelected(false);
  loaded->GetSlides()->DeleteSelected(false, false);
  EXPECT_EQ(SavedProjectText(loaded.Get()).find("[Slide2]"), std::string::npos);
}

TEST_F(LoadSaveTest, AProjectWithoutSlidesSavesOnlyTheCount) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({}));
  std::string saved = SavedProjectText(project.Get());
  // Compares everything from the Times header to the end of the text, so a leftover opt_synchpos
  // key or a section after it would fail as well.
  EXPECT_EQ(saved.substr(saved.find("[Times]")), "[Times]\r\nopt_slidescount=0\r\n\r\n");
}

// The two saves are compared with each other and not with the input: the first save may normalise
// the text, but from then on loading and saving must change nothing.
TEST_F(LoadSaveTest, LoadAndSaveRoundTripsByteForByte) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(kThreeSlides));
  ASSERT_TRUE(project);
  std::string first = SavedProjectText(project.Get());
  TRef<TSlmProject> again = TRef<TSlmProject>::Adopt(LoadProjectText(first));
  ASSERT_TRUE(again);
  EXPECT_EQ(SavedProjectText(again.Get()), first);
  EXPECT_NE(first.find("; a comment stays where it is\r\n"), std::string::npos);
  EXPECT_EQ(again->GetSlides()->GetItem(1)->GetDuration(), 3000);
  EXPECT_EQ(again->GetSlides()->GetItem(0)->GetString(u"::SlideID:"), u"One");
}

TEST_F(LoadSaveTest, FilesRoundTripOnDisk) {
  test::TempDir dir;
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(kThreeSlides));
  ASSERT_TRUE(project);
  const std::u16string name = dir.WPath("Show.slm");
  ASSERT_TRUE(SaveProjectFile(name, u"Save", u"", project.Get(), 0));
  std::string first = test::ReadBytes(dir / "Show.slm");
  // Files on disk start with the UTF-8 byte order mark.
  ASSERT_EQ(first.substr(0, 3), "\xEF\xBB\xBF");
  TRef<TIniFile> document = MakeRef<TIniFile>();
  ASSERT_TRUE(document->LoadFromFile(name));
  TRef<TSlmProject> loaded = MakeRef<TSlmProject>();
  ASSERT_TRUE(LoadProjectFromIni(document.Get(), loaded.Get()));
  // Only the document was given the path, so the project must take its file name over from the
  // document while loading.
  EXPECT_EQ(loaded->FileName, name);
  ASSERT_TRUE(SaveProjectFile(name, u"Save", u"", loaded.Get(), 0));
  EXPECT_EQ(test::ReadBytes(dir / "Show.slm"), first);
  // A save over an existing file must also leave no temporary file beside it.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"Show.slm"});
}

TEST_F(LoadSaveTest, MissingSlideSectionsGiveDefaultSlides) {
  // The stored count decides how many slides there are, not the sections or times present: two
  // sections and three times still give five slides.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n\r\n[Slide1]\r\nbsize=50\r\n\r\n[Slide2]\r\n\r\n"
      "[Times]\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\nopt_synchpos3=3000\r\nopt_slidescount=5\r\n"));
  ASSERT_TRUE(project);
  TSlides* slides = project->GetSlides();
  ASSERT_EQ(slides->GetCount(), 5);
  // The part of the path after the last colon is the default. Slide 1 has bsize=50 in its section,
  // while the fifth slide has no section and answers 100.
  EXPECT_EQ(slides->GetItem(0)->GetInt(u"::bsize:100"), 50);
  EXPECT_EQ(slides->GetItem(4)->GetInt(u"::bsize:100"), 100);
  slides->GetItem(4)->SetInt(u"::bsize:100", 7);  // ignored: no section
  EXPECT_EQ(slides->GetItem(4)->GetInt(u"::bsize:100"), 100);
  EXPECT_EQ(slides->GetItem(3)->GetDuration(), -3000);  // times as stored: 3000, then 0
}

// A duration is a 32-bit value, but two stored times can lie further apart than that. The duration
// is then clamped, and the next one is measured from the start actually reached rather than from
// the stored time, so that the running sum stays within 32 bits.
TEST_F(LoadSaveTest, TimesTooFarApartForADurationKeepEveryStartATime) {
  struct Case {
    const char* what;
    std::vector<int64_t> times;
    std::vector<int32_t> durations;
  };
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  // First row: the lowest time gives kMin. From there to kMax is too far, so the duration is
  // clamped to kMax and the sum becomes kMin + kMax = -1. The stored 5 is then 5 - (-1) = 6 away.
  // In the last row the third slide gets kMin + 1 for the same reason.
  const Case cases[] = {
      {"up from the lowest", {kMin, kMax, 5}, {kMin, kMax, 6}},
      {"down from the highest", {kMax, kMin, kMax}, {kMax, kMin, kMax}},
      {"swinging", {kMin, kMax, kMin, kMax}, {kMin, kMax, kMin + 1, kMax}},
  };
  for (const Case& c : cases) {
    std::string text = "[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\n";
    for (size_t i = 0; i < c.times.size(); ++i)
      text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(c.times[i]) + "\r\n";
    text += "opt_slidescount=" + std::to_string(c.times.size()) + "\r\n";
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(text));
    ASSERT_TRUE(project) << c.what;
    TSlides* slides = project->GetSlides();
    std::vector<int32_t> durations;
    for (int32_t i = 0; i < slides->GetCount(); ++i) durations.push_back(slides->GetItem(i)->GetDuration());
    EXPECT_EQ(durations, c.durations) << c.what;
    // Summed in 64 bits so that the check itself cannot overflow and hide a wrong start time.
    int64_t start = 0;
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
      EXPECT_EQ(slides->GetStartTime(i), start) << c.what << ", slide " << i;
      start += durations[static_cast<size_t>(i)];
    }
  }
}

// A leading $ marks a key as temporary at every level tried here: in the section, in an object and
// in a nested object. In price$ the sign is not at the front, so that key stays. The undoid key
// and the RecoveryData section are dropped by name.
TEST_F(LoadSaveTest, TemporaryKeysNeverReachTheFile) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n$lock=1\r\nprice$=2\r\nundoid=4\r\nobject Container:Root\r\n  $mark=1\r\n"
      "  keep=1\r\n  object a:Image\r\n    $deep=1\r\n  end\r\nend\r\n\r\n[RecoveryData]\r\nx=1\r\n\r\n"
      "[Times]\r\nopt_slidescount=0\r\n"));
  ASSERT_TRUE(project);
  std::string saved = SavedProjectText(project.Get());
  EXPECT_EQ(saved.find("$lock"), std::string::npos);
  EXPECT_EQ(saved.find("$mark"), std::string::npos);
  EXPECT_EQ(saved.find("$deep"), std::string::npos);
  EXPECT_EQ(saved.find("undoid"), std::string::npos);
  EXPECT_EQ(saved.find("RecoveryData"), std::string::npos);
  EXPECT_NE(saved.find("price$=2"), std::string::npos);
  EXPECT_NE(saved.find("  keep=1"), std::string::npos);
  EXPECT_NE(project->GetIniFile()->FindSection(u"RecoveryData"), nullptr);  // the project is untouched
}

// Both documents must be refused with a null project and one report each. The second asks for two
// billion slides, which has to be rejected as damaged instead of being filled up with default
// slides.
TEST_F(LoadSaveTest, WrongVersionsAndDamagedCountsAreReported) {
  std::vector<std::u16string> reports;
  ErrorReportHook = [&](const std::u16string& message, const std::u16string& caption) {
    reports.push_back(caption + u": " + message);
  };
  EXPECT_EQ(LoadProjectText("[Main]\r\nglobalversion=2\r\n\r\n[Times]\r\nopt_slidescount=1\r\n"), nullptr);
  EXPECT_EQ(LoadProjectText("[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_slidescount=2000000000\r\n"), nullptr);
  // The hook holds a reference to the local list of reports, so it has to be removed before this
  // function returns.
  ErrorReportHook = nullptr;
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].substr(0, 7), u"Error: ");
  EXPECT_NE(reports[0].find(u"incompatible"), std::u16string::npos);
  EXPECT_NE(reports[1].find(u"damaged"), std::u16string::npos);
}

// U+1F600 is the surrogate pair D83D DE00. The older form stores it as ED A0 BD ED B8 80, standard
// UTF-8 as F0 9F 98 80. Both load to the same UTF-16 string, but only the second may be written.
TEST_F(LoadSaveTest, TextAboveTheBasicPlaneIsSavedAsStandardUtf8) {
  test::TempDir dir;
  // The older form: each half of the surrogate pair as its own three-byte sequence.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n\r\n[Slide1]\r\nobject Container:Root\r\n  object t:Text\r\n"
      "    Text=smile \xED\xA0\xBD\xED\xB8\x80\r\n  end\r\nend\r\n\r\n[Times]\r\nopt_synchpos1=5000\r\nopt_slidescount=1\r\n"));
  ASSERT_TRUE(project);
  TIniObject* text = project->GetSlides()->GetItem(0)->GetRootObject()->FindObject(u"t");
  EXPECT_EQ(ReadString(text, u"Text", u""), u"smile \U0001F600");
  text->WriteString(u"Text2", u"\U0001F680 rocket");
  ASSERT_TRUE(SaveProjectFile(dir.WPath("U.slm"), u"Save", u"", project.Get(), 0));
  std::string bytes = test::ReadBytes(dir / "U.slm");
  EXPECT_NE(bytes.find("smile \xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_NE(bytes.find("\xF0\x9F\x9A\x80 rocket"), std::string::npos);
  // An independent decoder checks the whole file, since it refuses encoded surrogates wherever
  // they occur. The test therefore needs python3 on the search path.
  const std::string command = "python3 -c \"open('" + dir / "U.slm" + "','rb').read().decode('utf-8','strict')\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << "Python's strict decoder refused the file";
}

// Renaming a new file over an old one depends on write permission for the folder, not for the old
// file, so mode 0444 must not stop the save.
TEST_F(LoadSaveTest, AReadOnlyTargetIsReplaced) {
  test::TempDir dir;
  test::WriteBytes(dir / "Old.slm", "old");
  ASSERT_EQ(::chmod((dir / "Old.slm").c_str(), 0444), 0);
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  ASSERT_TRUE(SaveProjectFile(dir.WPath("Old.slm"), u"Save", u"", project.Get(), 0));
  EXPECT_NE(test::ReadBytes(dir / "Old.slm").find("[Times]"), std::string::npos);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"Old.slm"});
}

// Runs the save in a child process, as the unprivileged user "nobody" when this process is root;
// true when the child's save reported success.
bool SaveInChild(TSlmProject* project, const std::string& path, rlim_t fileSizeLimit) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
    // child, so the save's own error handling runs.
    if (fileSizeLimit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Root is not held back by permission bits, so the permission tests would prove nothing
    // without this switch. The size limit applies to root too and needs no change of user.
    if (::geteuid() == 0 && fileSizeLimit == RLIM_INFINITY) {
      // The order matters: groups can only be changed while still privileged, so the user id goes
      // last. Exit code 3 keeps a failed switch apart from a refused save, which is 1.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(3);
    }
    ::_exit(SaveProjectFile(UTF8ToWide(path), u"Save", u"", project, 0) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that crashed must fail the test here, since the false returned below would otherwise
  // pass for an orderly refusal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not become an unprivileged user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Puts known bytes at the target, after which each test makes the save fail at a different step:
// writing the temporary file, creating it, or renaming it. Afterwards the target must hold the
// same bytes and be the only name in the folder.
class FailedSaveTest : public LoadSaveTest {
 protected:
  void SetUp() override {
    LoadSaveTest::SetUp();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 2000}));
    // Others may enter the folder (the child may run as another user).
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    test::WriteBytes(target(), old);
  }
  std::string target() const { return dir / "Show.slm"; }
  test::TempDir dir;
  TRef<TSlmProject> project;
  const std::string old = "\xEF\xBB\xBF[Main]\r\nthe old project\r\n";
};

// The Times section alone is longer than the limit: 9 bytes of header, two times of 20 and a count
// of 19 make 68, so the write is sure to fail.
TEST_F(FailedSaveTest, ATemporaryFileThatCannotBeWrittenLeavesTheOldProject) {
  // The disk takes no more than 64 bytes of a file.
  EXPECT_FALSE(SaveInChild(project.Get(), target(), 64));
  EXPECT_EQ(test::ReadBytes(target()), old);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"Show.slm"});
}

TEST_F(FailedSaveTest, AFolderThatRefusesTheTemporaryFileLeavesTheOldProject) {
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_FALSE(SaveInChild(project.Get(), target(), RLIM_INFINITY));
  // Given back before the test ends, because an ordinary user cannot delete anything from a folder
  // without write permission.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  EXPECT_EQ(test::ReadBytes(target()), old);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"Show.slm"});
}

TEST_F(FailedSaveTest, ARenameThatIsRefusedLeavesTheOldProject) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user in a sticky folder";
  // A sticky folder that everybody may write: the child makes its temporary file but may not
  // rename it over root's file (which it may open for writing).
  ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
  // The old file is writable on purpose: a save that fell back to overwriting it in place after
  // the refused rename would succeed, and the comparison below would show it.
  ASSERT_EQ(::chmod(target().c_str(), 0666), 0);
  EXPECT_FALSE(SaveInChild(project.Get(), target(), RLIM_INFINITY));
  EXPECT_EQ(test::ReadBytes(target()), old);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"Show.slm"});
}

// The save replaces the clear password by its hash, and the loaded project then holds only that.
// Saving again must recognise the hash, because hashing it once more would make the right password
// fail.
TEST_F(LoadSaveTest, AClearTextShowPasswordIsHashedOnSave) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(LoadProjectText(
      "[Main]\r\nglobalversion=1\r\nopt_usepass=1\r\nopt_Pass=open sesame\r\n\r\n[Times]\r\nopt_slidescount=0\r\n"));
  ASSERT_TRUE(project);
  std::string saved = SavedProjectText(project.Get());
  EXPECT_EQ(saved.find("open sesame"), std::string::npos);
  TRef<TSlmProject> loaded = TRef<TSlmProject>::Adopt(LoadProjectText(saved));
  std::u16string stored = loaded->GetString(u"::opt_Pass:");
  EXPECT_TRUE(IsShowPasswordHash(stored));
  EXPECT_TRUE(CheckShowPassword(stored, u"open sesame"));
  EXPECT_EQ(SavedProjectText(loaded.Get()), saved);  // a hash stays as it is
}

// Several keys are derived while the document is built. C:\out\My Show.zip loses its folder and
// turns into My Show.exe, and the fonts Times and Arial of the text objects are listed in lower
// case, sorted and numbered from 1.
TEST_F(LoadSaveTest, ShowDocumentsCarryThePublishingKeys) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  project->SetString(u"::opt_exezipfn:", u"C:\\out\\My Show.zip");
  GetSlmProgram()->NavBarFolder = u"/data/NavBar";
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  TIniObject::Create(root, u"t1", u"Text")->WriteString(u"FontName", u"Times");
  TIniObject::Create(root, u"t2", u"Text")->WriteString(u"FontName", u"Arial");
  TRef<TIniFile> document = MakeRef<TIniFile>();
  ASSERT_TRUE(BuildProjectIni(document.Get(), u"/p/Show.slm", u"Viewer", project.Get(), 0));
  TIniSection* main = document->FindSection(u"Main");
  EXPECT_EQ(ReadString(main, u"opt_exefn", u""), u"My Show.exe");
  EXPECT_EQ(ReadString(main, u"opt_scr_caption", u""), u"Project1");
  EXPECT_EQ(ReadString(main, u"opt_newpausemode", u""), u"0");
  EXPECT_EQ(ReadString(main, u"opt_nav_inifile", u""), u"/data/NavBar/Video style.zt/NavBar.ini");
  EXPECT_EQ(ReadString(main, u"FontNamesCount", u""), u"2");
  EXPECT_EQ(ReadString(main, u"FontNames1", u""), u"arial");
  EXPECT_EQ(ReadString(main, u"FontNames2", u""), u"times");
  EXPECT_EQ(ReadString(main, u"ProjectFilePath", u""), u"/p/Show.slm");
}

// An absolute path is replaced when a file of the same name lies beside the project, as for
// D:\old\beach.jpg. Relative paths, network paths and names not found there stay as they are, and
// so do values inside key points.
TEST_F(LoadSaveTest, MovedFilesAreRelinkedBesideTheProject) {
  test::TempDir dir;
  test::WriteBytes(dir / "beach.jpg", "x");
  test::WriteBytes(dir / "P.slm", "x");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nminorversion=33\r\nopt_bfn=D:\\old\\beach.jpg\r\nrel=pics\\beach.jpg\r\nnet=\\\\srv\\beach.jpg\r\n"
      "gone=D:\\old\\missing.jpg\r\n\r\n[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n"
      "    ImageName=E:\\x\\beach.jpg\r\n    object KeyPoint1:KeyPoint\r\n      f=E:\\x\\beach.jpg\r\n    end\r\n"
      "  end\r\nend\r\n"));
  RelinkMovedFiles(document.Get(), dir.WPath("P.slm"));
  const std::u16string moved = dir.WPath("beach.jpg");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_bfn", u""), moved);
  EXPECT_EQ(document->ReadString(u"Main", u"rel", u""), u"pics\\beach.jpg");
  EXPECT_EQ(document->ReadString(u"Main", u"net", u""), u"\\\\srv\\beach.jpg");
  EXPECT_EQ(document->ReadString(u"Main", u"gone", u""), u"D:\\old\\missing.jpg");
  TIniObject* image = FindObject(FindObject(document->FindSection(u"Slide1"), u"Container"), u"a");
  EXPECT_EQ(ReadString(image, u"ImageName", u""), moved);
  EXPECT_EQ(ReadString(FindObject(image, u"KeyPoint1"), u"f", u""), u"E:\\x\\beach.jpg");
}

// Writers that die inside their writes: a project save or a pack in a child process, ended either
// by the system inside the write (a file size limit below the file's size, SIGXFSZ) or by SIGKILL
// at whatever point the write has reached; with onlyKills every round is a SIGKILL, landing in the
// first, second or third write of the child. Then what the next start does must leave the folder as
// it was. Gives the temporary files the dead writers left before the sweep and after it.
struct TLeftFiles {
  size_t Before = 0, After = 0;
};

TLeftFiles KillWritersMidway(int count, bool onlyKills) {
  test::TempDir dir;
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 2000}));
  // Bulk that makes the project file about twice the 300000 byte limit set below, and gives a kill
  // more time to land inside the write. The picture does the same for packs, with 3000000 bytes
  // against 1500000.
  project->GetIniFile()->WriteString(u"Main", u"opt_notes", UTF8ToWide(std::string(600000, 'n')));
  const std::u16string show = dir.WPath("Show.slm"), pack = dir.WPath("Show.slmshow");
  const std::string picture = test::PatternText(3000000, 4);
  // No finishing call is made: dropping the writer's reference at the end of the lambda is the
  // last step of a pack.
  auto writePack = [&] {
    auto writer = MakeRef<TSlmPack>(pack, u"9.0.1");
    writer->AddStream(test::MemoryOf(picture).Get(), u"picture.jpg", 0);
  };
  auto temporaryFiles = [&] {
    size_t n = 0;
    for (const std::string& name : dir.Names()) n += IsSiblingTempName(UTF8ToWide(name)) ? 1 : 0;
    return n;
  };
  // Complete files come first, so that every killed writer has a good older version which must
  // survive it.
  EXPECT_TRUE(SaveProjectFile(show, u"Save", u"", project.Get(), 0));
  writePack();
  for (int round = 0; round < count; ++round) {
    // Odd rounds pack and even rounds save. Without onlyKills, rounds 0 and 1 of each four die by
    // the size limit and rounds 2 and 3 by SIGKILL. With it, rounds 0 and 1 are killed in the
    // first write, 2 and 3 in the second, 4 and 5 in the third, and then it starts over.
    const bool packing = round % 2 == 1;
    const bool limited = !onlyKills && round % 4 < 2;
    const int writes = onlyKills ? 1 + round / 2 % 3 : 1;  // the write the kill lands in
    int ready[2];
    if (::pipe(ready) != 0) {
      ADD_FAILURE() << "round " << round << ": no pipe";
      return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      // Unlike in SaveInChild, SIGXFSZ keeps its default action here, so the system ends the child
      // in the middle of the write and no cleanup code runs.
      if (limited) {
        const rlim_t half = packing ? 1500000 : 300000;
        rlimit limit{half, half};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      for (;;) {
        // One byte announces each write before it begins. The parent's third successful read
        // therefore means that two writes are complete and the third is due.
        if (::write(ready[1], "w", 1) != 1) ::_exit(2);
        if (packing) writePack();
        else SaveProjectFile(show, u"Save", u"", project.Get(), 0);
        if (limited) ::_exit(3);  // not reached: the limit ends the write
      }
    }
    // Only a failed fork gets here with a value below 1, since the child never leaves its loop
    // except by ending.
    if (pid <= 0) {
      ADD_FAILURE() << "round " << round << ": no child";
      return {};
    }
    ::close(ready[1]);
    // With the parent's own write end closed, a child that dies too early makes the read return 0
    // and fail the check instead of blocking forever.
    char byte = 0;
    // Leftovers of earlier rounds stay until the sweep after the last round, so the wait below
    // looks for a change in this count and not for the first temporary file.
    const size_t leftBefore = temporaryFiles();
    for (int w = 0; w < writes; ++w) EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "round " << round;
    if (!limited) {
      // On a busy machine the kill would mostly land before the write has begun: it waits until
      // the writer's temporary file is there (or the writer is long past it).
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (temporaryFiles() == leftBefore && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid) << "round " << round;
    ::close(ready[0]);
    // An ordinary exit means the round tested nothing: code 2 is a failed announcement on the
    // pipe, code 3 a limit that did not end the write.
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": exit code " << WEXITSTATUS(status);
  }
  TLeftFiles left;
  // Counted before the sweep so that the callers can tell whether the writers left anything to
  // clean up; with zero here, a clean folder afterwards would prove nothing.
  left.Before = temporaryFiles();

  // What the next start does.
  EXPECT_TRUE(SweepTemporaryFiles());
  left.After = temporaryFiles();
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Show.slm", "Show.slmshow"}));
  TRef<TIniFile> document = MakeRef<TIniFile>();
  // Clean names are not enough: both files must still open, whether they hold the first version or
  // a later complete one.
  EXPECT_TRUE(document->LoadFromFile(show));
  TRef<TSlmProject> loaded = MakeRef<TSlmProject>();
  EXPECT_TRUE(LoadProjectFromIni(document.Get(), loaded.Get()));
  EXPECT_EQ(loaded->GetSlides()->GetCount(), 2);
  std::u16string version;
  EXPECT_TRUE(ReadShowVersion(pack, version));
  return left;
}

// SLM_SAVE_KILL_ROUNDS sets the number of rounds.
TEST_F(LoadSaveTest, SavesAndPacksKilledMidwayLeaveNoTemporaryFileAfterTheNextStart) {
  const char* rounds = std::getenv("SLM_SAVE_KILL_ROUNDS");
  // Eight rounds run each of the four combinations of writer and ending twice. Text that is not a
  // number counts as 0 rounds, and then no leftovers can be expected.
  const int count = rounds != nullptr ? std::atoi(rounds) : 8;
  const TLeftFiles left = KillWritersMidway(count, false);
  if (count > 0) {
    EXPECT_GT(left.Before, 0u) << "the writers died inside their writes";
  }
}

// A suite name of its own lets a test filter pick or leave out the long run.
class SaveKillLong : public LoadSaveTest {};

TEST_F(SaveKillLong, TwoHundredKillsDuringSavesAndPacksLeaveNoTemporaryFileAfterTheNextStart) {
  const TLeftFiles left = KillWritersMidway(200, true);
  EXPECT_GT(left.Before, 0u) << "the kills landed inside the writes";
  RecordProperty("TemporaryFilesBeforeTheNextStart", static_cast<int>(left.Before));
  RecordProperty("TemporaryFilesAfterIt", static_cast<int>(left.After));
  std::printf("200 kills: %zu temporary files before the next start, %zu after it\n", left.Before, left.After);
}


// The size is taken from the disk during loading: 3000 for the existing picture, and 0 both for a
// file that is gone and for a slide without one. The project is therefore saved and reloaded
// before the sizes are compared.
TEST_F(LoadSaveTest, EachSlideKeepsTheSizeItsMainFileHadWhenLoaded) {
  test::TempDir dir;
  test::WriteBytes(dir / "pic.jpg", std::string(3000, 'x'));
  struct Case {
    const char* Row;
    std::string File;  // the slide's picture; empty: none
    int64_t Size;
  };
  const Case cases[] = {{"a picture", dir / "pic.jpg", 3000}, {"a missing picture", dir / "gone.jpg", 0}, {"no picture", "", 0}};
  TRef<TSlmProject> made = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 1000, 1000}));
  for (int32_t i = 0; i < 3; ++i) {
    if (cases[i].File.empty()) continue;
    TIniObject* image = TIniObject::Create(made->GetSlides()->GetItem(i)->GetRootObject(), u"pic", u"Image");
    image->WriteString(u"ImageName", UTF8ToWide(cases[i].File));
    image->WriteString(u"ImageIndex", u"1");
  }
  TRef<TSlmProject> loaded = TRef<TSlmProject>::Adopt(LoadProjectText(SavedProjectText(made.Get())));
  ASSERT_TRUE(loaded);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded->GetSlides()->GetItem(i)->MainFileSize, cases[i].Size) << cases[i].Row;
}

}  // namespace
}  // namespace slm
