/*
 * Checks how stored projects are opened: which versions are accepted, converted or reported as
 * newer, which failures throw, how effects are matched with the libraries, and how foreign
 * encodings and unusual files are handled. Most tests write a short project to disk, open it
 * through OpenProjectFile, directly or by way of OpenProjectText, and read values back from the
 * returned document. One test runs the converter chain on a memory stream instead. The effect
 * tests swap process-wide hooks or path folders for their own, so they depend on what is installed
 * at the moment of the open.
 */
#include "document/convert/OpenSlmProject.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmProjectConverter1.h"
#include "document/convert/kvSlmConverter.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm {
namespace {

TEST(OpenProjectFile, StoredVersionsChooseTheConverter) {
  struct Case {
    const char* Header;
    bool Opens, Converted, Newer;
    // Null where the project does not open; the loop reads it only when there is a document.
    const char16_t* MinorVersion;
  };
  // 33 is the current version and opens unchanged. Higher numbers open with their own number kept
  // and Newer set, lower ones from 1 up are converted and end at 33. Section and key match in any
  // case, and spaces and a plus sign around the number are accepted. Text that is not a whole
  // number, zero, a negative number or a missing entry gives no document and neither flag.
  const Case cases[] = {
      {"[Main]\r\nMinorVersion=33", true, false, false, u"33"},
      {"[Main]\r\nMinorVersion=34", true, false, true, u"34"},
      {"[Main]\r\nMinorVersion=250", true, false, true, u"250"},
      {"[Main]\r\nMinorVersion=32", true, true, false, u"33"},
      {"[Main]\r\nMinorVersion=9", true, true, false, u"33"},
      {"[Main]\r\nMinorVersion=1", true, true, false, u"33"},
      {"[MAIN]\r\nminorversion= +22 ", true, true, false, u"33"},
      {"[Main]\r\nMinorVersion=x", false, false, false, nullptr},
      {"[Main]\r\nMinorVersion=12a", false, false, false, nullptr},
      {"[Main]\r\nMinorVersion=0", false, false, false, nullptr},
      {"[Main]\r\nMinorVersion=-4", false, false, false, nullptr},
      {"[Main]\r\nx=1", false, false, false, nullptr},
      {"[Other]\r\nMinorVersion=20", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    test::TOpenResult opened = test::OpenProjectText(std::string(c.Header) + "\r\n\r\n[Slide1]\r\nx=1\r\n");
    EXPECT_EQ(static_cast<bool>(opened.Document), c.Opens) << c.Header;
    EXPECT_EQ(opened.Converted, c.Converted) << c.Header;
    EXPECT_EQ(opened.Newer, c.Newer) << c.Header;
    if (opened.Document) {
      EXPECT_EQ(opened.Document->ReadString(u"Main", u"MinorVersion", u""), c.MinorVersion) << c.Header;
    }
  }
}

TEST(OpenProjectFile, InternalVersionsFollowTheTable) {
  struct Case {
    int32_t Stored, Internal;
  };
  // The rows sit at the edges of the mapping. Nothing below 1 has an internal version, 1 and 9
  // share 448, and 10 to 23 have values of their own. From 24 the rows fit stored + 867, so 32
  // gives 899 and 33 gives 900. Anything above the current version stops at 901, as 34 and 100000
  // show.
  const Case cases[] = {{-1, 0}, {0, 0},     {1, 448},   {9, 448},   {10, 500},  {11, 558}, {12, 559}, {13, 560},
                        {14, 570}, {15, 600}, {16, 650}, {17, 700}, {18, 750}, {19, 752}, {20, 799}, {21, 800},
                        {22, 889}, {23, 890}, {24, 891}, {32, 899}, {33, 900}, {34, 901}, {100000, 901}};
  for (const Case& c : cases) EXPECT_EQ(InternalVersionOf(c.Stored), c.Internal) << c.Stored;
}

TEST(OpenProjectFile, BadCallsAndFilesFailClearly) {
  const std::u16string& buttons = test::ConvertButtonsFolder();
  const std::string folder = test::ConvertProjectFolder();
  // converted starts as true so that the check after the first throw shows the opener clearing it
  // even when it then fails.
  bool converted = true, newer = true;
  test::WriteBytes(folder + "/empty.slm", "");
  // Two of the three bytes of a UTF-8 mark: a file cut off inside the mark must raise the same
  // read error as an empty one.
  test::WriteBytes(folder + "/bom.slm", "\xEF\xBB");
  EXPECT_THROW(OpenProjectFile(UTF8ToWide(folder + "/empty.slm"), buttons, u"9.01", false, converted, newer, false),
               EStreamReadError);
  EXPECT_FALSE(converted);
  EXPECT_THROW(OpenProjectFile(UTF8ToWide(folder + "/bom.slm"), buttons, u"9.01", false, converted, newer, false),
               EStreamReadError);
  EXPECT_THROW(OpenProjectFile(UTF8ToWide(folder + "/none.slm"), buttons, u"9.01", false, converted, newer, false),
               EFileOpenError);
  EXPECT_THROW(OpenProjectFile(UTF8ToWide(folder + "/empty.slm"), u"/no/such/Buttons/", u"9.01", false, converted, newer,
                               false),
               std::exception);
  EXPECT_THROW(OpenProjectFile(UTF8ToWide(folder + "/empty.slm"), buttons, u"nine", false, converted, newer, false),
               std::exception);
}

// The hooks are handed only the document, so the counts have to live outside the test body.
int gMerges = 0, gUpdates = 0;
void CountMerge(TIniFile*) { ++gMerges; }
void CountUpdate(TIniFile*) { ++gUpdates; }

TEST(OpenProjectFile, EffectLibrariesAreMergedOnlyWhenAsked) {
  const std::string folder = test::ConvertProjectFolder();
  test::WriteBytes(folder + "/p.slm", "[Main]\r\nMinorVersion=33\r\nobject Music:Music\r\n  object T:TMusicTrack\r\n  end\r\nend\r\n");
  // exchange installs the counting hook and hands back the one that was there, which is put back
  // at the end for later tests.
  const TDocumentEffectsProc previousMerge = std::exchange(MergeProjectCustomEffectsHook, CountMerge);
  const TDocumentEffectsProc previousUpdate = std::exchange(UpdateEffectsFromLibraryHook, CountUpdate);
  for (bool merge : {false, true}) {
    // Reset for each round, so the counts belong to a single open: merging runs only when asked
    // for, updating from the library runs once either way.
    gMerges = gUpdates = 0;
    bool converted = false, newer = false;
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(
        OpenProjectFile(UTF8ToWide(folder + "/p.slm"), test::ConvertButtonsFolder(), u"9.01", merge, converted, newer, false));
    ASSERT_TRUE(document);
    EXPECT_EQ(gMerges, merge ? 1 : 0);
    EXPECT_EQ(gUpdates, 1);
    // Music without GUIDs gets them.
    EXPECT_EQ(document->ReadString(u"Main", u"Music", u"").size(), 0u);
    // 38 characters are 32 hex digits, 4 hyphens and the 2 braces.
    EXPECT_EQ(ReadString(FindObject(FindObject(document->FindSection(u"Main"), u"Music"), u"T"), u"GUID", u"").size(), 38u);
  }
  MergeProjectCustomEffectsHook = previousMerge;
  UpdateEffectsFromLibraryHook = previousUpdate;
}

// A custom effect as a library or a project holds it.
std::string CustomEffect(const std::string& name, const std::string& caption, const std::string& revision) {
  // Indented to sit inside the object that Library or a project text opens around it. The revision
  // decides which copy wins when the same name is found in two places.
  return "  object " + name + ":custom\r\n    caption=" + caption + "\r\n    key=checked\r\n    checked=1\r\n    revision=" +
         revision + "\r\n  end\r\n";
}
// The closing "end" is appended directly, so each effect text passed in must finish with a line
// break, as CustomEffect and StandardEffect do.
std::string Library(const std::string& effects) {
  return "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n" + effects + "end\r\n";
}
// Returns "(none)" for an effect that is not there, which keeps it apart from one with an empty
// caption. Callers ask for "{u}" where the text says "{U}", so the lookup must ignore case.
std::u16string CaptionIn(TIniFile* document, const std::u16string& name) {
  auto manager = MakeRef<TSLMEffectManager>(document, 0, 0);
  TEffectProp* effect = manager->FindEffect(name);
  return effect != nullptr ? effect->ReadValue(u"caption") : u"(none)";
}

// The effect libraries are read from a folder of the test's own; the program's folders come back
// afterwards, also when a test stops early.
class ProjectEffectLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    GetEffectStorePath();  // the start-up folders first; ours replace them
    // Taken after the start-up folders are in place, so TearDown restores those and not an
    // unfinished list.
    GetPathModifiers(saved);
    TPathModifiersList list;
    AddPathModifier(list, u"%effects%", dir.WPath(), true);
    SetPathModifiers(list);
  }
  void TearDown() override { SetPathModifiers(saved); }
  test::TempDir dir;
  TPathModifiersList saved;
};

TEST_F(ProjectEffectLibraries, AnOldProjectsCustomEffectsMergeWithTheLibrariesByRevision) {
  const std::string store = Library(CustomEffect("{S}", "store-new", "9"));
  test::WriteBytes(dir / "effectstore.ini", store);
  // Each effect tests one direction. {U} has revision 1 against 3 in the user library, so the
  // library's copy wins. {P} has 5 against 4, so the project's copy wins and goes back to the user
  // library. {S} has 2 against 9 in the shipped library, so the shipped copy wins.
  const std::string project = "[Main]\r\nMinorVersion=26\r\nopt_slidescount=0\r\nobject TheEffect:AnEffect\r\n  time=1000\r\n" +
                              CustomEffect("{U}", "project-old", "1") + CustomEffect("{P}", "project-new", "5") +
                              CustomEffect("{S}", "project-old", "2") + "end\r\n";
  struct Case {
    const char* Label;
    bool Merge;
    std::string User;  // "" for no user library
    const char16_t* ProjectU;
    const char16_t* ProjectS;
    const char16_t* UserP;  // in the user library afterwards
  };
  const std::string user = Library(CustomEffect("{U}", "user-new", "3") + CustomEffect("{P}", "user-old", "4"));
  // Without merging, the project and the user library both keep what they had. Without a user
  // library, {U} has nothing newer to take, while {S} still comes from the shipped one.
  const Case cases[] = {
      {"merged", true, user, u"user-new", u"store-new", u"project-new"},
      {"not asked", false, user, u"project-old", u"project-old", u"user-old"},
      {"no user library", true, "", u"project-old", u"store-new", u"(none)"},
  };
  for (const Case& c : cases) {
    // A merge can write to the user library, so every case starts from fresh files, and the last
    // one must not find the library left by the case before.
    std::filesystem::remove(dir / "effectuser.ini");
    if (!c.User.empty()) test::WriteBytes(dir / "effectuser.ini", c.User);
    test::WriteBytes(dir / "p.slm", project);
    bool converted = false, newer = false;
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(
        OpenProjectFile(dir.WPath("p.slm"), test::ConvertButtonsFolder(), u"9.01", c.Merge, converted, newer, false));
    ASSERT_TRUE(document) << c.Label;
    // Version 26 is converted whether or not merging was asked for.
    EXPECT_TRUE(converted) << c.Label;
    EXPECT_EQ(CaptionIn(document.Get(), u"{u}"), c.ProjectU) << c.Label;
    // The same in all cases: revision 5 beats the user library's 4, and without a merge or a user
    // library nothing competes with it.
    EXPECT_EQ(CaptionIn(document.Get(), u"{p}"), u"project-new") << c.Label;
    EXPECT_EQ(CaptionIn(document.Get(), u"{s}"), c.ProjectS) << c.Label;
    auto userLibrary = MakeRef<TIniFile>();
    // With no user library the empty document stays in use, and CaptionIn answers "(none)" for it.
    if (!c.User.empty()) {
      ASSERT_TRUE(userLibrary->LoadFromFile(dir.WPath("effectuser.ini"))) << c.Label;
    }
    EXPECT_EQ(CaptionIn(userLibrary.Get(), u"{p}"), c.UserP) << c.Label;
    // The shipped library is never written.
    EXPECT_EQ(test::ReadBytes(dir / "effectstore.ini"), store) << c.Label;
  }
}

// A standard effect has its name as its class too, whereas CustomEffect uses the class "custom"
// under a GUID-like name.
std::string StandardEffect(const std::string& name, const std::string& caption, const std::string& revision) {
  return "  object " + name + ":" + name + "\r\n    caption=" + caption + "\r\n    revision=" + revision + "\r\n  end\r\n";
}

TEST_F(ProjectEffectLibraries, StandardEffectsTakeTheShippedLibrarysNewerRevision) {
  // push is newer here (3 against the project's 2) and must replace the project's copy; wipe is
  // older (1 against 2) and must not. {S} is far newer but custom, so with merging off it has to
  // stay as the project has it. The project is already at version 33, so this update does not
  // depend on a conversion.
  test::WriteBytes(dir / "effectstore.ini", Library(StandardEffect("push", "store-new", "3") +
                                                    StandardEffect("wipe", "store-old", "1") +
                                                    CustomEffect("{S}", "store-new", "9")));
  const std::string project = "[Main]\r\nMinorVersion=33\r\nobject TheEffect:AnEffect\r\n  time=1000\r\n" +
                              StandardEffect("push", "project-old", "2") + StandardEffect("wipe", "project-new", "2") +
                              CustomEffect("{S}", "project-old", "2") + "end\r\n";
  test::WriteBytes(dir / "p.slm", project);
  bool converted = false, newer = false;
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(
      OpenProjectFile(dir.WPath("p.slm"), test::ConvertButtonsFolder(), u"9.01", false, converted, newer, false));
  ASSERT_TRUE(document);
  EXPECT_EQ(CaptionIn(document.Get(), u"push"), u"store-new");
  EXPECT_EQ(CaptionIn(document.Get(), u"wipe"), u"project-new");
  EXPECT_EQ(CaptionIn(document.Get(), u"{s}"), u"project-old") << "custom effects only merge when asked";

  // A project without effects stays without them.
  test::WriteBytes(dir / "bare.slm", "[Main]\r\nMinorVersion=33\r\n");
  document = TRef<TIniFile>::Adopt(
      OpenProjectFile(dir.WPath("bare.slm"), test::ConvertButtonsFolder(), u"9.01", false, converted, newer, false));
  ASSERT_TRUE(document);
  // The update must not create an empty effect object in a project that had none.
  EXPECT_EQ(FindObjectOfClass(document->FindSection(u"Main"), u"TheEffect", u"AnEffect"), nullptr);
}

TEST(OpenProjectFile, TheChainStopsAtTheCurrentVersionWhateverIsAsked) {
  // The chain is called directly here and not through OpenProjectFile, so the test registers the
  // converter itself.
  RegisterSlmConverter1();
  struct Case {
    int32_t Requested;
    bool Converter;
    int32_t Source;
  };
  // 901 is the program's own version text; a request below 900 refuses the only converter.
  const Case cases[] = {{901, true, 799}, {900, true, 799}, {950, true, 799}, {800, false, 0}};
  // Stored version 20 is internal 799, which is the source expected wherever a converter is
  // returned. Requests of 900, 901 and 950 all end at target 900; a request of 800 lies below that
  // target and gives null.
  for (const Case& c : cases) {
    TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
    stream->WriteAnsi("[Main]\r\nMinorVersion=20\r\n");
    // Writing leaves the position at the end, so the stream is rewound for the chain to read the
    // text from its start.
    stream->SetPosition(0);
    // The callback answers kind 0 with the buttons folder and leaves the text of other kinds as it
    // came.
    TRef<TSlmConverter> converter = TRef<TSlmConverter>::Adopt(RunConverterChain(
        stream.Get(), c.Requested, u"/x.slm", [](void*, int32_t kind, std::u16string& text) {
          if (kind == 0) text = test::ConvertButtonsFolder();
        }, nullptr));
    EXPECT_EQ(static_cast<bool>(converter), c.Converter) << c.Requested;
    if (converter) {
      EXPECT_EQ(converter->SourceVersion(), c.Source) << c.Requested;
      EXPECT_EQ(converter->TargetVersion(), 900) << c.Requested;
      TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadConvertedDocument(converter.Get()));
      ASSERT_TRUE(document) << c.Requested;
      // Stored version 33 is the counterpart of the internal target 900.
      EXPECT_EQ(document->ReadString(u"Main", u"MinorVersion", u""), u"33");
    }
  }
}

// UTF-16LE with its mark, as editors write "Unicode" text.
std::string Utf16WithMark(const std::string& utf8) {
  std::string bytes = "\xff\xfe";
  // Goes by UTF-16 code units, low byte first: U+00E9 becomes E9 00. A character outside the basic
  // plane comes as two units and is written as two pairs of bytes.
  for (char16_t u : UTF8ToWide(utf8)) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

TEST(OpenProjectFile, TextThatOtherEditorsWroteOpensWhole) {
  const std::string current = "[Main]\r\nMinorVersion=33\r\nglobalversion=1\r\n\r\n[Slide1]\r\nComment=Caf\xc3\xa9 ol\xc3\xa9\r\n\r\n[Times]\r\nopt_synchpos1=3000\r\nopt_slidescount=1\r\n";
  std::string stray = "\xef\xbb\xbf" + current;
  // Only the first accented letter changes, from the two bytes C3 A9 to the single byte E9; the
  // second stays UTF-8. The text therefore has a UTF-8 mark but is not valid UTF-8 throughout, and
  // one odd byte must not spoil the other letter.
  stray.replace(stray.find("Caf\xc3\xa9"), 5, "Caf\xe9");  // the one character in the ANSI code page
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"UTF-8 with one stray cp1252 byte", stray}, {"UTF-16 with its mark", Utf16WithMark(current)}};
  for (const Case& c : cases) {
    test::TOpenResult opened = test::OpenProjectText(c.bytes);
    ASSERT_TRUE(opened.Document) << c.what;
    // Decoding another encoding does not count as a conversion, since the stored version is
    // already current.
    EXPECT_FALSE(opened.Converted) << c.what;
    EXPECT_EQ(opened.Document->ReadString(u"Slide1", u"Comment", u""), u"Caf\u00e9 ol\u00e9") << c.what;
    auto project = MakeRef<TSlmProject>();
    ASSERT_TRUE(LoadProjectFromIni(opened.Document.Get(), project.Get())) << c.what;
    auto saved = MakeRef<TIniFile>();
    ASSERT_TRUE(BuildProjectIni(saved.Get(), u"/shows/Show.slm", u"Save", project.Get(), 0)) << c.what;
    const std::string text = test::IniText(saved.Get());
    // After loading and saving again, both letters must come out as proper UTF-8, including the
    // one that came in as a single byte.
    EXPECT_NE(text.find("Comment=Caf\xc3\xa9 ol\xc3\xa9\r\n"), std::string::npos) << c.what;
    EXPECT_TRUE(IsDecodableUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) << c.what;
  }

  // An old project in UTF-16 converts as its UTF-8 form does.
  const std::string data = std::string(SLM_TEST_DATA_DIR) + "/document/convert/";
  test::TOpenResult wide = test::OpenProjectText(Utf16WithMark(test::ReadBytes(data + "v18-show.slm")));
  ASSERT_TRUE(wide.Document);
  EXPECT_TRUE(wide.Converted);
  EXPECT_EQ(test::NormalizedText(wide.Document.Get()), test::ReadBytes(data + "v18-show.expected"));
}

// Names that reach a device, a pipe (with no writer, or with one that never writes) or a file far
// larger than any project are refused before they are read: the opener ends at once with the open
// error. It runs in a child, so that an opener that scans for good fails within the limit.
TEST(OpenProjectFile, DevicesPipesAndHugeFilesAreRefusedAtOnce) {
  // Fetched before the fork, so the program folder is ready in the parent and the children only
  // open a file.
  const std::u16string& buttons = test::ConvertButtonsFolder();
  const std::string folder = test::ConvertProjectFolder();
  std::filesystem::create_symlink("/dev/zero", folder + "/zero.slm");
  // A FIFO without a writer: a plain blocking open for reading would wait here for a writer that
  // does not come.
  ASSERT_EQ(::mkfifo((folder + "/silent.slm").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder + "/held.slm").c_str(), 0644), 0);
  // Opening a FIFO for both reading and writing does not block on Linux and keeps a writer
  // attached. An open for reading then succeeds, but a read would wait for data without end.
  const int writer = ::open((folder + "/held.slm").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  test::WriteBytes(folder + "/huge.slm", "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\n");
  // Grows the file to 8 GiB behind a valid mark and header, so its beginning looks like an
  // ordinary project. The uintmax_t operand keeps the shift in 64 bits; 8 << 30 does not fit a
  // 32-bit int.
  std::filesystem::resize_file(folder + "/huge.slm", uintmax_t{8} << 30);
  for (const char* name : {"zero.slm", "silent.slm", "held.slm", "huge.slm"}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      bool converted = false, newer = false;
      // The exit code carries the outcome to the parent: 0 for the expected open error, 3 for a
      // null document, 4 for an opened one, 5 for any other exception. _exit leaves without
      // running the exit handlers and buffered output copied from the parent.
      try {
        TIniFile* document = OpenProjectFile(UTF8ToWide(folder + "/" + name), buttons, u"9.01", false, converted, newer, false);
        ::_exit(document == nullptr ? 3 : 4);
      } catch (const EFileOpenError&) {
        ::_exit(0);
      } catch (...) {
        ::_exit(5);
      }
    }
    ASSERT_GT(pid, 0) << name;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, which
    // also collects the exit status.
    const bool ended = test::WaitOnRealClock([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10);
    // A child that is still stuck is killed and then waited for, so it does not linger as a zombie
    // while the next name is tried.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << name << ": the opener did not end within 10 s";
    // WIFEXITED comes first because the exit code has a meaning only after a normal exit; a child
    // ended by a signal fails here too.
    if (ended) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": exit " << WEXITSTATUS(status);
  }
  ::close(writer);
}

}  // namespace
}  // namespace slm
