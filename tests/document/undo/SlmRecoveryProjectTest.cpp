/*
 * Checks the recovery copy: a project document written to a folder during editing, so that a later
 * start can reopen it after a crash. The first tests write documents and look at the copy's bytes.
 * The later ones leave copies behind, whole, damaged, outdated or from child processes that really
 * die, and let RecoverLeftoverProject sort them. A recovered copy fills the project and is
 * replaced by the caller's own copy; a refused one that has content stays on disk and is listed in
 * the report. The undo's commits connect editing with the copy, for the active project only.
 */
#include "document/undo/SlmRecoveryProject.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmShowPassword.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// The files of a folder (names only).
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  // With the error code a missing folder gives an empty list instead of an exception.
  std::error_code ec;
  // The entries carry the folder in front, so tests can compare them directly with the recovery
  // project's file name.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().string());
  return names;
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    folder = dir / "Recovered";
    recovery = MakeRef<TSlmRecoveryProject>(UTF8ToWide(folder));
  }
  void TearDown() override {
    // These three settings belong to the whole program and would otherwise reach into the next
    // test.
    SetActiveProject(nullptr);
    SetRecoveryProject(nullptr);
    GetSlmProgram()->OpenProjectFile.clear();
  }
  // Reads the file on disk, because that is what remains after a crash.
  std::string Copy() { return test::ReadBytes(WideToUTF8(recovery->GetFileName())); }
  // A saved project on disk with the slides, opened as the edited one.
  TRef<TSlmProject> EditedProject(const std::string& name, const std::vector<int32_t>& durations) {
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    const std::u16string file = dir.WPath(name);
    EXPECT_TRUE(SaveProjectFile(file, u"Save", u"", project.Get(), 0));
    project->FileName = file;
    GetSlmProgram()->OpenProjectFile = file;
    SetActiveProject(project.Get());
    // Comes last, once the project is active and has its file name: from here on commits of this
    // undo can reach the recovery copy.
    InstallSlmUndo(project.Get());
    return project;
  }

  // Declared first and so destroyed last: the recovery project deletes its copy on release, while
  // the folder object still exists.
  TempDir dir;
  std::string folder;
  TRef<TSlmRecoveryProject> recovery;
};

// A crash must lose no change: every change is in the copy at once, however close to the one before.
TEST_F(RecoveryTest, EveryChangeIsWrittenAtOnce) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\nglobalversion=1\r\nv=1\r\n\r\n"));
  recovery->Write(document.Get(), false);
  ASSERT_TRUE(recovery->HasCopy());
  EXPECT_NE(Copy().find("v=1"), std::string::npos);
  // The writes follow each other without a pause and without force, so a copy that waited for a
  // timer would still show the old value here.
  for (const char* value : {"2", "3", "4"}) {
    document->WriteString(u"Main", u"v", UTF8ToWide(value));
    recovery->Write(document.Get(), false);
    EXPECT_NE(Copy().find(std::string("v=") + value), std::string::npos) << value;
  }
  document->WriteString(u"Main", u"v", u"forced");
  recovery->Write(document.Get(), true);
  EXPECT_NE(Copy().find("v=forced"), std::string::npos);
}

TEST_F(RecoveryTest, TheCopyKeepsTemporaryKeysAndOnlyAHashedPassword) {
  GetSlmProgram()->OpenProjectFile = u"/shows/Trip.slm";
  // The text already has a RecoveryData section, as a document reopened from a copy may have; it
  // must be replaced, not doubled.
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nglobalversion=1\r\nopt_Pass=open sesame\r\nundoid=4\r\n$temp=1\r\n\r\n[RecoveryData]\r\nOriginalFN=old\r\n\r\n"
      "[Times]\r\nopt_slidescount=0\r\n\r\n"));
  recovery->Write(document.Get(), true);
  const std::string copy = Copy();
  // The copy starts with the three bytes of the UTF-8 byte order mark.
  ASSERT_EQ(copy.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(copy.find("open sesame"), std::string::npos);
  EXPECT_NE(copy.find("undoid=4\r\n$temp=1\r\n"), std::string::npos);
  EXPECT_EQ(copy.find("OriginalFN=old"), std::string::npos) << "one RecoveryData section, the last";
  const size_t data = copy.find("[RecoveryData]\r\nIsRecoveredProject=1\r\nOriginalFN=/shows/Trip.slm\r\nSavedStamp=\r\n");
  ASSERT_NE(data, std::string::npos);
  EXPECT_GT(data, copy.find("[Times]"));
  // TextSize is the byte offset at which the RecoveryData section starts, byte order mark
  // included. A reader can use it to tell whether the document in front is complete.
  EXPECT_NE(copy.find("TextSize=" + std::to_string(data) + "\r\n"), std::string::npos);
  // The parser gets the text without the three mark bytes.
  auto read = TRef<TIniFile>::Adopt(test::LoadIniText(copy.substr(3)));
  const std::u16string stored = read->ReadString(u"Main", u"opt_Pass", u"");
  // The stored value is a hash that still accepts the original password, so a recovered project
  // can check it as before.
  EXPECT_TRUE(IsShowPasswordHash(stored));
  EXPECT_TRUE(CheckShowPassword(stored, u"open sesame"));
  EXPECT_EQ(document->ReadString(u"Main", u"opt_Pass", u""), u"open sesame") << "the document itself is not touched";
}

TEST_F(RecoveryTest, TheSettingOffWritesNothing) {
  test::ResetProgram("sav_autorecovery=0");
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\nglobalversion=1\r\n\r\n"));
  // Even a forced write must respect the setting.
  recovery->Write(document.Get(), true);
  EXPECT_FALSE(recovery->HasCopy());
  EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(RecoveryTest, DiscardDeletesAndTheNextChangeWritesAgainAtOnce) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\nglobalversion=1\r\n\r\n"));
  recovery->Write(document.Get(), false);
  ASSERT_TRUE(FileExistsW(recovery->GetFileName()));
  recovery->Discard();
  EXPECT_FALSE(FileExistsW(recovery->GetFileName()));
  recovery->Write(document.Get(), false);
  EXPECT_TRUE(FileExistsW(recovery->GetFileName()));
  // Drops the last reference, and with it goes the copy written after Discard.
  recovery.Reset();
  EXPECT_TRUE(FilesIn(folder).empty()) << "released: the copy goes";
}

TEST_F(RecoveryTest, OnlyTheEditedProjectsChangesAreCopied) {
  SetRecoveryProject(recovery.Get());
  // One more reference for the program-wide holder, beside the one the fixture's TRef keeps.
  recovery->AddRef();
  TRef<TSlmProject> edited = EditedProject("Edited.slm", {1000});
  EXPECT_FALSE(recovery->HasCopy()) << "the opened state itself is no change";
  TRef<TSlmProject> preview = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({2000}));
  TSlmUndo* previewUndo = InstallSlmUndo(preview.Get());
  preview->SetInt(u"::opt_preview:0", 1);
  // Tells the undo what changed, so that the commit has something to record. Both projects go
  // through the same steps, and only being the active one makes the difference.
  previewUndo->MarkMainChanged();
  previewUndo->Commit();
  EXPECT_FALSE(recovery->HasCopy()) << "a preview project is not the edited one";
  edited->SetInt(u"::opt_edited:0", 7);
  edited->GetUndo()->MarkMainChanged();
  edited->GetUndo()->Commit();
  ASSERT_TRUE(recovery->HasCopy());
  EXPECT_NE(Copy().find("opt_edited=7"), std::string::npos);
}

// --- finding left-over copies ---------------------------------------------------------------------

class LeftoverTest : public RecoveryTest {
 protected:
  // A finished copy of the document left in the folder by an editor that is gone.
  std::string Leftover(TIniFile* document, const std::string& name) {
    // A real writer makes the bytes, so the trailer fits the document. They are read before the
    // release, because the release deletes the writer's file. Written again under another name,
    // they belong to no running editor.
    auto writer = MakeRef<TSlmRecoveryProject>(UTF8ToWide(folder));
    writer->Write(document, true);
    const std::string bytes = test::ReadBytes(WideToUTF8(writer->GetFileName()));
    writer.Reset();
    test::WriteBytes(folder + "/" + name, bytes);
    return folder + "/" + name;
  }
  TIniFile* ProjectDocument(const std::string& slideName) {
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 2000}));
    // This name is the mark by which tests recognise the recovered document.
    project->GetSlides()->GetItem(0)->SetString(u"::SlideID:", UTF8ToWide(slideName));
    auto document = MakeRef<TIniFile>();
    // The open file's name goes into the document, so a test that wants a copy of a saved project
    // must set it before this call.
    BuildProjectIni(document.Get(), GetSlmProgram()->OpenProjectFile, u"Save", project.Get(), 0);
    // Hands the reference to the caller, who has to adopt it.
    return document.Detach();
  }
};

TEST_F(LeftoverTest, AWholeCopyOfAnUnsavedProjectIsRecoveredAndBecomesThisEditorsCopy) {
  auto document = TRef<TIniFile>::Adopt(ProjectDocument("Beach"));
  const std::string left = Leftover(document.Get(), "{LEFT}.slm");
  EXPECT_EQ(WideToUTF8(recovery->FindOrphan()), left);
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  // Takes the leftover, loads it into the project and writes this editor's own copy. The leftover
  // itself is gone afterwards, so one document is not offered twice.
  ASSERT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  EXPECT_EQ(WideToUTF8(report.Recovered), left);
  EXPECT_FALSE(test::Exists(left));
  EXPECT_EQ(project->GetSlides()->GetCount(), 2);
  EXPECT_EQ(project->GetSlides()->GetItem(0)->GetSlideName(), u"Beach");
  // No file was open when the copy was made, so the project comes back unsaved and gets a made-up
  // display name.
  EXPECT_EQ(project->FileName, u"");
  EXPECT_EQ(report.DisplayName, u"Project1");
  EXPECT_FALSE(report.CaptionSuffix.empty());
  EXPECT_TRUE(recovery->HasCopy()) << "written at once, forced";
  EXPECT_NE(Copy().find("SlideID=Beach"), std::string::npos);
}

TEST_F(LeftoverTest, CopiesThatAreNotWholeOrNotProjectsAreKeptButNotOffered) {
  auto document = TRef<TIniFile>::Adopt(ProjectDocument("Kept"));
  const std::string whole = test::ReadBytes(Leftover(document.Get(), "source.slm"));
  // Removed so that each case finds only its own file in the folder.
  std::filesystem::remove(folder + "/source.slm");
  // Here the document ends and the trailer begins; the damage below is placed around this offset.
  const size_t data = whole.find("[RecoveryData]");
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Offered = false;
  };
  std::string flipped = whole;
  // One changed bit leaves the size as it was, so TextSize alone cannot show it.
  flipped[data / 2] ^= 1;
  std::string longer = whole;
  // The nine added bytes push the trailer behind the offset its TextSize names.
  longer.insert(data, "[Extra]\r\n");
  // Cutting at data + 30 keeps the 16 bytes of the section line and 14 of the next, so the trailer
  // breaks off inside IsRecoveredProject. In the case with a second trailer, that one stands
  // further back than its TextSize says, so the first must count. In the case without a project,
  // TextSize=3 does fit, as only the byte order mark stands in front.
  const Case cases[] = {
      {"cut inside the document", whole.substr(0, data / 2)},
      {"cut inside the trailer", whole.substr(0, data + 30)},
      {"a changed byte", flipped},
      {"a section added", longer},
      // A crash between writing and cutting leaves the older copy's end behind the new one.
      {"old bytes after the copy", whole + "x=1\r\n[Slide9]\r\nx=1\r\n", true},
      {"an older trailer after the copy", whole + "a\r\n" + whole.substr(data), true},
      {"no project", "\xEF\xBB\xBF[RecoveryData]\r\nIsRecoveredProject=1\r\nTextSize=3\r\n"
                     "TextHash=f1945cd6c19e56b3c1c78943ef5ec18116907a4ca1efc40a57d48ab1db7adfc5\r\n"},
      {"any other file", "just text"},
  };
  for (const Case& c : cases) {
    const std::string path = folder + "/damaged.slm";
    test::WriteBytes(path, c.Bytes);
    TRef<TSlmProject> project = MakeRef<TSlmProject>();
    TRecoveryReport report;
    if (c.Offered) {
      EXPECT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report)) << c.Name;
      EXPECT_EQ(project->GetSlides()->GetItem(0)->GetSlideName(), u"Kept") << c.Name;
      // Recovering wrote this editor's own copy; it must go before the next case fills the folder.
      recovery->Discard();
      continue;
    }
    EXPECT_FALSE(RecoverLeftoverProject(recovery.Get(), project.Get(), report)) << c.Name;
    // A refused copy is reported once, and both the file and the given project stay as they were.
    ASSERT_EQ(report.Damaged.size(), 1u) << c.Name;
    EXPECT_TRUE(test::Exists(path)) << c.Name << ": nothing is lost";
    EXPECT_EQ(test::ReadBytes(path), c.Bytes) << c.Name;
    EXPECT_EQ(project->GetSlides()->GetCount(), 0) << c.Name;
  }
}

TEST_F(LeftoverTest, AnEmptyCopyIsRemovedQuietly) {
  test::WriteBytes(folder + "/empty.slm", "");
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  EXPECT_FALSE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  // A file without content has nothing to keep, so it is not reported as damaged either.
  EXPECT_TRUE(report.Damaged.empty());
  EXPECT_FALSE(test::Exists(folder + "/empty.slm"));
}

TEST_F(LeftoverTest, ACopyOlderThanItsSavedProjectIsNotOffered) {
  TRef<TSlmProject> saved = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  const std::u16string file = dir.WPath("Show.slm");
  ASSERT_TRUE(SaveProjectFile(file, u"Save", u"", saved.Get(), 0));
  // Set before the document is built and the copy written, so that the copy refers to this file in
  // its saved state.
  GetSlmProgram()->OpenProjectFile = file;
  auto document = TRef<TIniFile>::Adopt(ProjectDocument("Copy"));
  const std::string left = Leftover(document.Get(), "copy.slm");
  {
    // The copy is newer: the saved file is as it was when the copy was written.
    TRef<TSlmProject> project = MakeRef<TSlmProject>();
    TRecoveryReport report;
    // Kept aside because the recovery deletes the leftover; the second half of the test needs the
    // same copy again.
    const std::string bytes = test::ReadBytes(left);
    ASSERT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
    EXPECT_EQ(project->FileName, file);
    EXPECT_EQ(report.DisplayName, u"Show");
    test::WriteBytes(left, bytes);
  }
  // Saved again later: the copy is older than the project.
  saved->SetInt(u"::opt_later:0", 1);
  // This save changes the file the copy was based on, and that alone turns the same bytes from
  // wanted into outdated.
  ASSERT_TRUE(SaveProjectFile(file, u"Save", u"", saved.Get(), 0));
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  EXPECT_FALSE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  // Outdated copies have their own list and stay on disk.
  EXPECT_EQ(report.Superseded.size(), 1u);
  EXPECT_TRUE(test::Exists(left));
}

TEST_F(LeftoverTest, MissingMediaDoNotStopARecovery) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nglobalversion=1\r\nopt_bstyle=2\r\nopt_bfn=/nowhere/back.jpg\r\n\r\n[Slide1]\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=/nowhere/a.jpg\r\n  end\r\nend\r\n\r\n[Times]\r\nopt_slidescount=1\r\n"
      "opt_synchpos1=3000\r\n"));
  Leftover(document.Get(), "media.slm");
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  ASSERT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  // The path is kept although the file does not exist, so the user can still put the file back;
  // the duration comes from the sync position and needs no media.
  EXPECT_EQ(project->GetString(u"::opt_bfn:"), u"/nowhere/back.jpg");
  EXPECT_EQ(project->GetTotalDuration(), 3000);
}

TEST_F(LeftoverTest, AMissingFolderListsNothing) {
  auto elsewhere = MakeRef<TSlmRecoveryProject>(dir.WPath("none"));
  EXPECT_TRUE(elsewhere->ListRecoveryFiles().empty());
  EXPECT_EQ(elsewhere->FindOrphan(), u"");
}

// A start that reopens a copy and dies before its window settles (the copy itself may be what
// kills it) leaves copies that are kept but never offered again; one that settled leaves a copy
// offered as any other.
TEST_F(LeftoverTest, ACopyWhoseReopeningStartDiedIsKeptButNotOfferedAgain) {
  struct Case {
    const char* Name;
    bool ByChild;   // a child process recovers the copy and ends without any clean-up
    bool Settled;   // the child's start settles first
    // Whether the next start gets the project back.
    bool Offered;
  };
  const Case cases[] = {
      {"the start died before it settled", true, false, false},
      {"the start settled, then the editor died", true, true, true},
      {"the start died while loading the copy", false, false, false},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty folder, because the one before may have left a refused copy.
    std::filesystem::remove_all(folder);
    auto document = TRef<TIniFile>::Adopt(ProjectDocument("Looping"));
    const std::string left = Leftover(document.Get(), "{LEFT}.slm");
    std::string expected = left;
    if (c.ByChild) {
      // A real process is needed here: the copy must lose its owner without the owner's clean-up.
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Plain pointers without a TRef, and _exit below, so no destructor runs; a normal release
        // would delete the copy the parent is about to look for.
        TSlmRecoveryProject* child = New<TSlmRecoveryProject>(UTF8ToWide(folder));
        TSlmProject* project = New<TSlmProject>();
        TRecoveryReport report;
        if (!RecoverLeftoverProject(child, project, report)) ::_exit(2);
        // Marks the start as successful, after which the copy counts as an ordinary one again.
        if (c.Settled) child->Settle(project->GetIniFile());
        ::_exit(0);
      }
      ASSERT_GT(pid, 0) << c.Name;
      int status = 0;
      // The parent goes on only when the child is gone, since a living editor's copy is not
      // offered. Exit code 2 would mean the child could not recover the leftover.
      ASSERT_EQ(::waitpid(pid, &status, 0), pid) << c.Name;
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.Name;
      const std::vector<std::string> files = FilesIn(folder);
      ASSERT_EQ(files.size(), 1u) << c.Name << ": only the child's own copy";
      // The child replaced the leftover by a copy under a name the parent does not know, so it is
      // taken from the folder.
      expected = files[0];
    } else {
      // What such a start leaves: the copy under its taken-up name.
      expected = left + ".reopened";
      std::filesystem::rename(left, expected);
    }
    TRef<TSlmProject> project = MakeRef<TSlmProject>();
    TRecoveryReport report;
    EXPECT_EQ(RecoverLeftoverProject(recovery.Get(), project.Get(), report), c.Offered) << c.Name;
    if (c.Offered) {
      EXPECT_EQ(project->GetSlides()->GetItem(0)->GetSlideName(), u"Looping") << c.Name;
      EXPECT_FALSE(test::Exists(expected)) << c.Name;
      // Deletes the copy this recovery wrote, which would otherwise be left when the next case
      // clears the folder.
      recovery->Discard();
      continue;
    }
    // Such a copy is listed as failed and not as damaged, as its content may be in order.
    EXPECT_EQ(report.Failed, std::vector<std::u16string>{UTF8ToWide(expected)}) << c.Name;
    EXPECT_TRUE(report.Damaged.empty()) << c.Name;
    EXPECT_TRUE(test::Exists(expected)) << c.Name << ": kept for the user";
    EXPECT_EQ(project->GetSlides()->GetCount(), 0) << c.Name;
    // A second start does not offer it either.
    EXPECT_FALSE(RecoverLeftoverProject(recovery.Get(), project.Get(), report)) << c.Name;
  }
}

// --- real editors -------------------------------------------------------------------------------------

// A child process that edits a saved project with a recovery copy, tells the parent, and waits to be
// killed. Both changes are copied.
pid_t StartEditor(const std::string& folder, const std::u16string& projectFile, int ready[2], int hold[2]) {
  const pid_t pid = ::fork();
  // The parent returns at once with the child's id; the child stays in this function until it
  // ends. It first closes the pipe ends it does not use: ready carries its message to the parent,
  // hold only keeps it waiting.
  if (pid != 0) return pid;
  ::close(ready[0]);
  ::close(hold[1]);
  TSlmRecoveryProject* recovery = New<TSlmRecoveryProject>(UTF8ToWide(folder));
  SetRecoveryProject(recovery);
  // The saved file starts with the byte order mark, which the loader does not get.
  TSlmProject* project = test::LoadProjectText(test::ReadBytes(WideToUTF8(projectFile)).substr(3));
  GetSlmProgram()->OpenProjectFile = projectFile;
  project->FileName = projectFile;
  SetActiveProject(project);
  TSlmUndo* undo = InstallSlmUndo(project);
  project->GetSlides()->GetItem(0)->SetString(u"::SlideID:", u"first change");
  // The slide is marked before each commit; two commits show that the copy follows the latest
  // state and not just the first change.
  undo->SlideChanged(0);
  undo->Commit();
  project->GetSlides()->AddSlide()->SetDuration(4321);
  undo->SlideChanged(1);
  undo->Commit();
  // The parent gets r only if a copy exists, so a failed write shows up before the kill.
  const char byte = recovery->HasCopy() ? 'r' : 'x';
  if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
  char wait = 0;
  // A negative result, such as an interruption by a signal, is tried again. When the parent goes
  // away the pipe closes, read gives 0 and the child ends instead of staying behind.
  while (::read(hold[0], &wait, 1) < 0) {
  }
  ::_exit(0);
}

TEST_F(LeftoverTest, AKilledEditorsCopyIsOfferedAndALiveOnesIsNot) {
  TRef<TSlmProject> saved = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000}));
  const std::u16string file = dir.WPath("Show.slm");
  ASSERT_TRUE(SaveProjectFile(file, u"Save", u"", saved.Get(), 0));
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t editor = StartEditor(folder, file, ready, hold);
  ASSERT_GT(editor, 0);
  ::close(ready[1]);
  ::close(hold[0]);
  char byte = 0;
  // Waits until the child has made both changes. The parent has closed its own write end, so a
  // child that died early gives 0 here rather than a test that hangs.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'r') << "the editor wrote its copy";
  ASSERT_EQ(FilesIn(folder).size(), 1u);

  // The editor runs: its copy is nobody's leftover.
  EXPECT_EQ(recovery->FindOrphan(), u"");
  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  EXPECT_FALSE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  // A copy in use is passed over silently and not reported as broken.
  EXPECT_TRUE(report.Damaged.empty());

  // SIGKILL cannot be caught, so the editor gets no chance to delete or finish its copy.
  ASSERT_EQ(::kill(editor, SIGKILL), 0);
  int status = 0;
  // Waits for the real end; looking earlier could still find the copy in use.
  ASSERT_EQ(::waitpid(editor, &status, 0), editor);
  ASSERT_TRUE(WIFSIGNALED(status));
  ::close(ready[0]);
  ::close(hold[1]);

  ASSERT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report));
  EXPECT_EQ(project->FileName, file);
  ASSERT_EQ(project->GetSlides()->GetCount(), 2);
  EXPECT_EQ(project->GetSlides()->GetItem(0)->GetSlideName(), u"first change");
  // The second slide came with the last commit before the kill, so nothing recorded was lost.
  EXPECT_EQ(project->GetSlides()->GetItem(1)->GetDuration(), 4321);
  const std::vector<std::string> left = FilesIn(folder);
  ASSERT_EQ(left.size(), 1u) << "the leftover gone, this editor's own copy there";
  EXPECT_EQ(UTF8ToWide(left[0]), recovery->GetFileName());
}

// An editor that dies in the middle of writing its copy: the child writes a small copy, then may
// write no file larger than half the next one, so the system ends it inside that write (SIGXFSZ).
TEST_F(LeftoverTest, AnEditorKilledWhileWritingItsCopyLeavesTheWholeCopyBefore) {
  auto first = TRef<TIniFile>::Adopt(ProjectDocument("before"));
  auto second = TRef<TIniFile>::Adopt(ProjectDocument("after"));
  // Makes the second document larger than the limit below, while the first stays far under it.
  second->WriteString(u"Main", u"opt_large", UTF8ToWide(std::string(400000, 'x')));
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto writer = MakeRef<TSlmRecoveryProject>(UTF8ToWide(folder));
    writer->Write(first.Get(), true);
    // The first copy must be complete before the limit is set, otherwise the test would prove
    // nothing; exit code 2 reports that.
    if (!writer->HasCopy()) ::_exit(2);
    const rlim_t half = 200000;
    // Both the soft and the hard limit are set. A write beyond 200000 bytes raises SIGXFSZ, which
    // ends a process that does not handle it.
    rlimit limit{half, half};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    writer->Write(second.Get(), true);
    ::_exit(3);  // not reached: the write is cut short by the limit
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // An exit code here means the child was not stopped inside the write: 2 for no first copy, 3 for
  // a second write that returned.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  TRef<TSlmProject> project = MakeRef<TSlmProject>();
  TRecoveryReport report;
  ASSERT_TRUE(RecoverLeftoverProject(recovery.Get(), project.Get(), report)) << "the copy was lost";
  EXPECT_TRUE(report.Damaged.empty());
  // The broken write must not have touched the earlier copy, so the name from the first document
  // comes back.
  EXPECT_EQ(project->GetSlides()->GetItem(0)->GetSlideName(), u"before");
  const std::vector<std::string> left = FilesIn(folder);
  ASSERT_EQ(left.size(), 1u) << "the half-written copy is gone too";
  EXPECT_EQ(UTF8ToWide(left[0]), recovery->GetFileName());
}

}  // namespace
}  // namespace slm
