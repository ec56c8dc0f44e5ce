// The program and bundle builder on a real project: the sample show (pictures drawn by ImageMagick)
// with a text on its second slide, published as a program, a screen saver, a program zip and a Mac
// bundle, checked with outside tools (cmp, unzip, zipinfo, transicc) and played by the real player
// under Xvfb.
#include "publish/builder/BuildExecutable.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/archives/kvSlmUnpack.h"
#include "document/convert/OpenSlmProject.h"
#include "document/project/SlmLoadSave.h"
#include "document/files/ObjectUtils.h"
#include "document/files/SlmIniUtils.h"
#include "document/sound/SlmAudioParser.h"
#include "media/playback/CompositeAudio.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheConvertor.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/targets/ColorGradeGenerator.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "publish/PublishTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Publishes a sample project in each output form and examines the results from outside. The
// Builder fixture loads the project and points the global program state at a player, a build
// function writes the output, and ReadPack takes the packed show apart into items sorted by
// position, whose order, names and bytes the tests check. Tests that play the output need the real
// player and compare screenshots; several that never run it swap in a tiny script through
// UseSmallPlayer. Settings, player paths and the progress hook are global, so SetUp sets the first
// two afresh and TearDown clears the hook.
std::string Script(const std::string& name) { return test::PublishScript(name); }

// One item of a packed show. Bytes also stays empty for an item too large to be read, so empty
// Bytes does not prove an empty item.
struct TPackItem {
  std::u16string Name;
  int64_t Position = 0;
  int Method = 0;
  std::string Bytes;
};

// The items of a packed show in the order they lie in the file; the bytes of those below 16 MiB (a
// stub's are compared with cmp).
std::vector<TPackItem> ReadPack(const std::string& file) {
  std::vector<TPackItem> items;
  auto unpack = MakeRef<TSlmUnpack>(UTF8ToWide(file));
  // A file that does not open as a pack gives an empty list, so callers check the number of items
  // before they index.
  if (!unpack->Open()) return items;
  TIniFile* index = unpack->Structure()->Index();
  for (int32_t s = 0; s < GetCount(index->Sections()); ++s) {
    TPackItem item;
    item.Name = index->Sections()->GetSection(s)->GetName();
    // This section of the index is not treated as an item and is passed over before the lookup.
    if (item.Name == u"$protection$") continue;
    int64_t size = 0;
    if (!unpack->FindItem(item.Name, item.Position, item.Method, size)) continue;
    if (size >= (16 << 20)) {
      items.push_back(std::move(item));
      continue;
    }
    auto stream = TRef<TStream>::Adopt(unpack->OpenItemStream(item.Method, item.Position, size));
    item.Bytes.resize(static_cast<size_t>(stream->GetSize()));
    if (!item.Bytes.empty()) stream->ReadBuf(item.Bytes.data(), static_cast<int32_t>(item.Bytes.size()));
    items.push_back(std::move(item));
  }
  // The index need not list items in file order. Tests that name items by number, such as items[1]
  // for the document, rely on this sort.
  std::sort(items.begin(), items.end(), [](const TPackItem& a, const TPackItem& b) { return a.Position < b.Position; });
  return items;
}

// The first item whose name begins with the prefix, or null. The pointer leads into the vector and
// is good only while that vector lives unchanged.
const TPackItem* FindItem(const std::vector<TPackItem>& items, const std::u16string& prefix) {
  for (const TPackItem& item : items)
    if (item.Name.rfind(prefix, 0) == 0) return &item;
  return nullptr;
}

// A callback that answers as told and keeps what it was asked and shown.
class TRecordingCallback : public TBuildCallback {
 public:
  explicit TRecordingCallback(bool answer) : mAnswer(answer) {}
  // The question is kept before the answer is given, so a refused build can be checked for having
  // asked.
  bool Ask(const std::u16string& text, const std::u16string&) override {
    Questions.push_back(text);
    return mAnswer;
  }
  void ShowError(const std::u16string& text, const std::u16string&) override { Errors.push_back(text); }
  std::vector<std::u16string> Questions;
  std::vector<std::u16string> Errors;

 protected:
  // Protected, so the object cannot be a plain local variable; the tests make it with MakeRef.
  ~TRecordingCallback() override = default;

 private:
  bool mAnswer;
};

// Gives each test a fresh folder, project and cache, with colour management off and the real
// player in place.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    test::InstallTextServices();
    InstallSlideImagingServices();
    InstallShowTextKeys();
    TSlmProgram* program = test::ResetProgram("sav_colormanagement_enabled=0");
    program->NavBarFolder = UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/NavBar");
    // One file serves as both player and stub, which lets a test compare the start of a built
    // program with PLAYER_PROGRAM.
    EditorProgramState().PlayerPath = EditorProgramState().StubPath = UTF8ToWide(PLAYER_PROGRAM);
    ASSERT_FALSE(test::WriteSampleWithText(dir / "sample").empty());
    // Opened as the editor opens a project file: through the version converters.
    bool converted = false, newer = false;
    auto document = TRef<TIniFile>::Adopt(OpenProjectFile(UTF8ToWide(dir / "sample/Sample.slm"), program->ButtonsFolder,
                                                           u"9.01", false, converted, newer, false));
    ASSERT_TRUE(document);
    project = MakeRef<TSlmProject>();
    ASSERT_TRUE(LoadProjectFromIni(document.Get(), project.Get()));
    // Set by hand because the loader is given a document and not the path it came from.
    project->FileName = UTF8ToWide(dir / "sample/Sample.slm");
    cache = MakeRef<TCacheConvertor>(UTF8ToWide(dir / "cache"));
  }
  // The hook is global and the tests' lambdas hold references to their local vectors. Left in
  // place, it would let the next test's build write to a vector that no longer exists.
  void TearDown() override { ProgramProgressHook = nullptr; }

  // A small player and stub, for the tests that never run the program they build.
  void UseSmallPlayer() {
    // The script is only copied, never run. SetUp puts the real player back for the next test.
    test::WriteBytes(dir / "player", "#!/bin/sh\n");
    EditorProgramState().PlayerPath = EditorProgramState().StubPath = UTF8ToWide(dir / "player");
  }

  // Returns the path of the output. A failed build shows as an exception, which the full-disk test
  // catches.
  std::string Build(const std::string& name) {
    const std::string output = dir / name;
    BuildWindowsProgram(project.Get(), UTF8ToWide(output), nullptr, nullptr, cache.Get());
    return output;
  }

  // Declared first and so destroyed last: the project and the cache, whose folder lies inside this
  // one, are let go before it.
  test::TempDir dir;
  TRef<TSlmProject> project;
  TRef<TCacheConvertor> cache;
};

TEST_F(Builder, AProgramBeginsWithThePlayerAndCarriesTheShowInOrder) {
  SLM_REQUIRE(test::HaveTools({"cmp"}), "cmp missing");
  std::vector<int32_t> progress;
  ProgramProgressHook = [&](const std::u16string&, int32_t percent) { progress.push_back(percent); };
  const std::string program = Build("Show");
  // The mask drops the file type bits and leaves the permissions; a program has to be executable
  // as written.
  EXPECT_EQ(test::ModeOf(program) & 0777, 0755u);
  const std::string playerSize = std::to_string(fs::file_size(PLAYER_PROGRAM));
  bool ok = false;
  // The comparison stops after the player's length, because the packed show follows it in the
  // program.
  test::RunOutput({"cmp", "-n", playerSize, PLAYER_PROGRAM, program}, &ok);
  EXPECT_TRUE(ok) << "the program does not begin with the player's bytes";
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  // Percentages may repeat but must not fall. The first report is checked by itself above.
  EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));

  const std::vector<TPackItem> items = ReadPack(program);
  // Seven items are indexed below, so the test has to stop here when there are fewer.
  ASSERT_GE(items.size(), 7u);
  // The stub, the document, the pictures (converted), the identifier, the outlines, the glyphs.
  EXPECT_EQ(items[0].Position, 0);
  EXPECT_EQ(items[1].Name, u"Project.slm");
  EXPECT_EQ(items[1].Method, 1);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(WideToUTF8(items[i].Name).substr(items[i].Name.size() - 6), ".kvgfx") << WideToUTF8(items[i].Name);
    EXPECT_EQ(items[i].Method, 2);
  }
  EXPECT_EQ(items[4].Name, u"ExeGUID");
  // A braced GUID has 38 characters of two bytes each, 76 bytes, behind a 4-byte length. The
  // length counts characters: 0x26 is 38.
  ASSERT_EQ(items[4].Bytes.size(), 4u + 76u);
  // The explicit length of 4 keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(items[4].Bytes.substr(0, 4), std::string("\x26\0\0\0", 4));
  EXPECT_EQ(items[4].Bytes[4], '{');
  EXPECT_EQ(items[4].Bytes[5], '\0');
  // The last of the 38 characters begins at 4 + 37 * 2 = 78.
  EXPECT_EQ(items[4].Bytes[78], '}');
  EXPECT_EQ(items[5].Name.rfind(u"VectTxt2: ", 0), 0u) << WideToUTF8(items[5].Name);
  EXPECT_EQ(items[6].Name.rfind(u"VectTextCache: ", 0), 0u) << WideToUTF8(items[6].Name);
  EXPECT_EQ(FindItem(items, u"ColorSpaceExe_"), nullptr) << "colour management is off";
  // The show's document names the converted pictures and leaves colour management off.
  const std::string document = items[1].Bytes;
  EXPECT_NE(document.find("[FileMap]"), std::string::npos);
  EXPECT_NE(document.find("ColorManagement=\r\n"), std::string::npos);
  EXPECT_NE(document.find("opt_synchtime=180000"), std::string::npos);
}

// Plays a packed show with scripts/play-sample.sh from the show time; the screenshot, or empty.
std::string PlayPacked(const std::string& player, const std::string& folder, int time) {
  bool ok = false;
  // The script takes its settings from the environment. DISPLAY is removed so that the player
  // cannot open on the desktop of whoever runs the tests.
  const std::string shot = test::RunOutput({"env", "-u", "DISPLAY", "SLM_PLAYER=" + player, "SLM_PLAYER_PACKED=1",
                                            "SLM_SHOW_TIME=" + std::to_string(time), Script("play-sample.sh"), folder},
                                           &ok);
  // A script that failed gives an empty path, which the callers test before they compare pictures.
  return ok ? shot : std::string();
}

// Pixels differing between two pictures, counted by ImageMagick; -1 when it cannot compare.
long DifferingPixels(const std::string& a, const std::string& b) {
  bool ok = false;
  // The paths go in as $0 and $1 and not as part of the command text, so spaces in them do no
  // harm. compare writes its count to the error output and ends with a failure status when
  // pictures differ, hence the redirection and the closing true.
  const std::string out = test::RunOutput({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1; true", a, b}, &ok);
  return out.empty() ? -1L : std::strtol(out.c_str(), nullptr, 10);
}

// The frame at show time 30000, with which the published program and the one from a zip have to
// agree in every pixel.
const std::string kReference = std::string(SLM_TEST_DATA_DIR) + "/player/Sample_30000.png";

// The published program plays the show without any project file, and its text slide shows the text.
TEST_F(Builder, APublishedProgramPlaysLikeTheReferenceFrameAndShowsItsText) {
  SLM_REQUIRE(test::HaveTools({"xvfb-run", "xwd", "xwininfo", "convert", "compare"}),
              "Xvfb, the X11 tools or ImageMagick missing");
  const std::string program = Build("Show");
  // The pictures and the project file are gone before the program runs, so what it shows can only
  // come from its own pack.
  fs::remove_all(dir / "sample");
  const std::string first = PlayPacked(program, dir / "shots", 30000);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(DifferingPixels(first, kReference), 0) << first;
  bool ok = false;
  const std::string plain = dir / "plain.png";
  // A picture of the text slide's background alone, to count the pixels that the text changes.
  test::RunOutput({"convert", "-size", "640x480", "xc:#ff8040", plain}, &ok);
  ASSERT_TRUE(ok);
  const std::string text = PlayPacked(program, dir / "shots-text", 90000);
  ASSERT_FALSE(text.empty());
  // The frame has 640 * 480 = 307200 pixels, and the text has to change more than 2000 of them.
  EXPECT_GT(DifferingPixels(text, plain), 2000) << "no text drawn: " << text;
  // The text is white on the plain colour: its brightest pixels are white.
  const std::string top = test::RunOutput({"convert", text, "-format", "%[fx:maxima.r*255] %[fx:maxima.b*255]", "info:"}, &ok);
  // Red is 255 in the background already. Blue is the channel that tells: the background has 0x40
  // = 64 there, so 255 has to come from the text.
  EXPECT_EQ(top, "255 255") << text;
}

// The program of a program zip, once extracted, finds the show file beside it and plays it.
TEST_F(Builder, TheProgramOfAZipPlaysOnceExtracted) {
  SLM_REQUIRE(test::HaveTools({"xvfb-run", "xwd", "xwininfo", "convert", "compare", "unzip"}),
              "Xvfb, the X11 tools, ImageMagick or unzip missing");
  ASSERT_TRUE(BuildProgramZip(project.Get(), UTF8ToWide(dir / "Trip.zip"), nullptr, nullptr, cache.Get()));
  fs::remove_all(dir / "sample");
  bool ok = false;
  test::RunOutput({"unzip", "-q", dir / "Trip.zip", "-d", dir / "unzipped"}, &ok);
  ASSERT_TRUE(ok);
  // The folder inside the zip and the program in that folder both carry the zip's name.
  const std::string shot = PlayPacked(dir / "unzipped/Trip/Trip", dir / "shots", 30000);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(DifferingPixels(shot, kReference), 0) << shot;
}

// The screen saver is the same program under its other name, and runs with "/s".
TEST_F(Builder, AScreenSaverRunsWithItsSwitch) {
  SLM_REQUIRE(test::HaveTools({"xvfb-run", "xwd", "convert"}), "Xvfb, the X11 tools or ImageMagick missing");
  const std::string saver = Build("Show.scr");
  EXPECT_EQ(test::ModeOf(saver) & 0777, 0755u);
  const std::vector<TPackItem> items = ReadPack(saver);
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].Position, 0);
  EXPECT_EQ(items[1].Name, u"Project.slm");
  fs::remove_all(dir / "sample");
  // Until the first slide's gradient fills the screen, for at most a minute.
  const char* const session = R"sh(set -eu
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$0" /s >"$1/saver.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
n=0
while :; do
  n=$((n + 1)); [ $n -le 300 ] || { cat "$1/saver.log" >&2; exit 1; }
  sleep 0.2
  kill -0 $pid 2>/dev/null || { cat "$1/saver.log" >&2; echo "the saver ended" >&2; exit 1; }
  xwd -root -silent | convert xwd:- -crop 1x1+0+0 -format '%[hex:p{0,0}]' info: >"$1/pixel.txt" || continue
  [ "$(cat "$1/pixel.txt")" != 000000 ] && break
done
xwd -root -silent | convert xwd:- "$1/saver.png"
)sh";
  bool ok = false;
  // The session script gets the saver as $0 and the test's folder as $1. It gives up after 300
  // waits of 0.2 seconds, 60 seconds of sleep, and the limit of 90 seconds around it also ends a
  // session in which one of the tools hangs.
  test::RunOutput({"env", "-u", "DISPLAY", "timeout", "90", "xvfb-run", "-a", "-n", "11", "-s", "-screen 0 1024x768x24",
                   "sh", "-c", session, saver, dir.Path()},
                  &ok);
  // The saver's own output is the message on failure, since nobody sees its screen.
  EXPECT_TRUE(ok) << test::ReadBytes(dir / "saver.log");
}

TEST_F(Builder, AProgramZipHoldsOneFolderNamedLikeTheZip) {
  SLM_REQUIRE(test::HaveTools({"unzip", "zipinfo"}), "unzip or zipinfo missing");
  // The real player runs from its zip in the test under Xvfb.
  UseSmallPlayer();
  struct Case {
    std::string Zip;
    bool Answer;
    bool Built;
    std::string Folder;
    size_t Questions;
  };
  // A space in the name passes without a question. A name with letters outside ASCII asks once:
  // yes builds under the name Slideshow, no builds nothing.
  const Case cases[] = {
      {"My Trip.zip", true, true, "My Trip", 0},
      {"Grüße.zip", true, true, "Slideshow", 1},
      {"Reise ü.zip", false, false, "", 1},
  };
  for (const Case& c : cases) {
    auto callback = MakeRef<TRecordingCallback>(c.Answer);
    const std::string zip = dir / c.Zip;
    EXPECT_EQ(BuildProgramZip(project.Get(), UTF8ToWide(zip), nullptr, callback.Get(), cache.Get()), c.Built) << c.Zip;
    EXPECT_EQ(callback->Questions.size(), c.Questions) << c.Zip;
    if (!c.Built) {
      // A refusal has to leave no file behind, not even an empty zip.
      EXPECT_FALSE(test::Exists(zip)) << c.Zip;
      continue;
    }
    bool ok = false;
    test::RunOutput({"unzip", "-tq", zip}, &ok);
    EXPECT_TRUE(ok) << c.Zip;
    const std::string listing = test::RunOutput({"zipinfo", zip}, &ok);
    std::istringstream lines(listing);
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string mode, version, host, size, kind, method, date, time, name;
      // Regular files are the lines that begin with a dash, which leaves out the heading and the
      // totals. Eight words come before the name, and the name is taken as the rest of the line
      // because it may hold spaces, as in My Trip/My Trip.
      if (line.rfind("-", 0) == 0 && words >> mode >> version >> host >> size >> kind >> method >> date >> time && std::getline(words >> std::ws, name))
        entries.push_back(mode + " " + name);
    }
    // Just two entries in this order. The program's execute permission has to be stored in the
    // zip, or it would not start once extracted.
    EXPECT_EQ(entries, (std::vector<std::string>{"-rwxr-xr-x " + c.Folder + "/" + c.Folder,
                                                 "-rw-r--r-- " + c.Folder + "/" + c.Folder + ".slmshow"}))
        << listing;
  }
}

TEST_F(Builder, AMacBundleHoldsThePlayerCopyAndTheShowAndReplacesAnOldOne) {
  SLM_REQUIRE(test::HaveTools({"unzip"}), "unzip missing");
  // A stand-in for the Mac player's bundle.
  const std::string player = dir / "Orchardview.app";
  fs::create_directories(player + "/Contents/MacOS");
  test::WriteBytes(player + "/Contents/Info.plist", "<plist/>");
  GetSlmProgram()->MacBundle = UTF8ToWide(player);
  // The folder keeps its full name, while the bundle and the show inside drop what follows the
  // last dot: Trip.v2 holds Trip.app and Trip.slmshow.
  const std::string target = dir / "out/Trip.v2";
  fs::create_directories(target + "/old");
  test::WriteBytes(target + "/old/left.txt", "old");
  // A mark to show that the Mac build does not write this option, which a program build does set.
  project->SetString(u"::opt_wmapath:", u"kept");
  ASSERT_TRUE(BuildMacApp(project.Get(), UTF8ToWide(target), nullptr, nullptr, cache.Get()));
  EXPECT_EQ(test::ReadBytes(target + "/Trip.app/Contents/Info.plist"), "<plist/>");
  EXPECT_FALSE(test::Exists(target + "/old")) << "the old bundle was replaced whole";
  EXPECT_EQ(project->GetString(u"::opt_wmapath:"), u"kept") << "a Mac show leaves the decoder options";
  const std::vector<TPackItem> items = ReadPack(target + "/Trip.slmshow");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].Name, u"Project.slm") << "no stub in a Mac show";
  std::vector<std::string> left;
  // Lists the parent folder, where a temporary folder or a set-aside old bundle would show.
  for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Trip.v2"}) << "nothing of the build stays beside the bundle";

  // The same function makes a zip when the target ends in .zip, with everything under one folder
  // of the zip's name.
  ASSERT_TRUE(BuildMacApp(project.Get(), UTF8ToWide(dir / "Trip.zip"), nullptr, nullptr, cache.Get()));
  bool ok = false;
  EXPECT_EQ(test::RunOutput({"unzip", "-Z1", dir / "Trip.zip"}, &ok),
            "Trip/Trip.app/Contents/Info.plist\nTrip/Trip.slmshow");
}

// With colour management on, the show carries the lookup lattices converted into the display's
// profile; at sample points they agree with the colour library's own command-line tool.
TEST_F(Builder, ColourTablesAgreeWithTransicc) {
  SLM_REQUIRE(test::HaveTools({"transicc"}), "transicc (liblcms2-utils) missing");
  const std::string profilePath = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  SLM_REQUIRE(test::HaveFile(profilePath), "icc-profiles-free missing");
  UseSmallPlayer();
  // SetUp turned colour management off, so it is turned on here before the profiles are prepared
  // and the show is built.
  GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"sav_colormanagement_enabled", u"1");
  EnsureColorProfiles();
  TColorProfile* display = LoadIccProfileFile(UTF8ToWide(profilePath));
  ASSERT_NE(display, nullptr);
  SetDisplayColorProfile(display, true);
  const std::vector<TPackItem> items = ReadPack(Build("Show"));
  // The display profile is global. It is taken back right after the build, before an assertion can
  // leave the test with it still set.
  SetDisplayColorProfile(nullptr, false);
  // The pack stores escaped names, so the prefix is escaped too. The bracket closes the profile's
  // name and keeps a longer name with the same beginning from matching.
  const TPackItem* table = FindItem(items, EscapePackItemName(u"ColorSpaceExe_" + SRGBProfile->Name() + u"]"));
  // The names of all items are gathered only when the table is missing.
  ASSERT_NE(table, nullptr) << [&] {
    std::string names;
    for (const TPackItem& item : items) names += WideToUTF8(item.Name) + "\n";
    return names;
  }();
  EXPECT_NE(FindItem(items, EscapePackItemName(u"ColorSpaceExe_" + YUVSRGBProfile->Name() + u"]")), nullptr);
  EXPECT_NE(FindItem(items, u"Project.slm")->Bytes.find("ColorManagement=*"), std::string::npos);

  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(table->Bytes.data(), static_cast<int32_t>(table->Bytes.size()));
  stream->SetPosition(0);
  auto picture = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u".KVGFX", false));
  ASSERT_TRUE(picture);
  // The lattice of 32 levels a channel lies flat: red runs along the 32 columns, and the 1024 rows
  // are 32 blocks, one for each blue level, of 32 green rows.
  auto lattice = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
  lattice->CopyFrom(picture->GetBitmap());
  // The values in the pack are relative to the identity lattice, which has to be added before they
  // can be compared as colours.
  AddIdentityColorGradeLut(lattice.Get());
  struct Point {
    int R, G, B;
  };
  // 4 * 3 * 3 = 36 points, with both ends of each channel and levels between them.
  std::vector<Point> points;
  for (int r : {0, 7, 16, 31})
    for (int g : {0, 12, 31})
      for (int b : {0, 20, 31}) points.push_back({r, g, b});
  std::string input;
  for (const Point& p : points)
    input += std::to_string(CubeLevel(p.R)) + " " + std::to_string(CubeLevel(p.G)) + " " + std::to_string(CubeLevel(p.B)) + "\n";
  test::WriteBytes(dir / "in.txt", input);
  bool ok = false;
  const std::string out = test::RunOutput(
      {"sh", "-c", "transicc -i '*sRGB' -o \"$0\" -n < \"$1\" 2>/dev/null", profilePath, dir / "in.txt"}, &ok);
  ASSERT_TRUE(ok);
  std::istringstream values(out);
  for (const Point& p : points) {
    double r = 0, g = 0, b = 0;
    ASSERT_TRUE(values >> r >> g >> b);
    // For red 7, green 12 and blue 20 this is row 20 * 32 + 12 = 652, byte 7 * 3 = 21.
    const uint8_t* pixel = lattice->ScanLine(p.B * 32 + p.G) + p.R * 3;
    // The bytes of a pixel lie as blue, green, red, so red is the third. A difference of 2 levels
    // is allowed for rounding on either side.
    EXPECT_NEAR(pixel[2], r, 2) << p.R << " " << p.G << " " << p.B;
    EXPECT_NEAR(pixel[1], g, 2) << p.R << " " << p.G << " " << p.B;
    EXPECT_NEAR(pixel[0], b, 2) << p.R << " " << p.G << " " << p.B;
  }
}

// A disk that fills up while the program is written: the build fails, the old program stays byte
// for byte and nothing of the build is left. The disk is a 1 MiB tmpfs in a mount namespace of a
// child process where one can be made, else the child writes under a file size limit.
TEST_F(Builder, AFullDiskLeavesTheOldOutputByteForByte) {
  const std::string disk = dir / "disk";
  fs::create_directories(disk);
  const std::string old = "the old program";
  const int64_t playerSize = static_cast<int64_t>(fs::file_size(PLAYER_PROGRAM));
  // Empties the buffers before the fork, so the child holds no copy of pending output that it
  // could write a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Taken before unshare: in a new user namespace without a mapping these calls no longer give
    // the real numbers, which the maps below need.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    bool tmpfs = false;
    // A mount namespace alone needs privileges. Without them the child asks for a user namespace
    // as well, in which it may mount.
    if (::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      if (::getuid() != 0) {
        // The kernel lets an unprivileged process write gid_map only after setgroups has been
        // denied, so this write comes first.
        test::WriteBytes("/proc/self/setgroups", "deny");
        test::WriteBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        test::WriteBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      }
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
      // A refused mount is no failure of the test: the flag stays false and the file size limit
      // takes over.
      tmpfs = ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    // Written after the mount, which would hide a file put in the folder earlier.
    test::WriteBytes(disk + "/Show", old);
    if (!tmpfs) {
      // The stub copy fits, the pack does not.
      ::signal(SIGXFSZ, SIG_IGN);
      // The limit leaves 4096 bytes beyond the player. With SIGXFSZ ignored, a write past it
      // returns an error to the builder and does not kill the child.
      const rlim_t limit = static_cast<rlim_t>(playerSize + 4096);
      const rlimit bound{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &bound);
    }
    bool raised = false;
    try {
      BuildWindowsProgram(project.Get(), UTF8ToWide(disk + "/Show"), nullptr, nullptr, cache.Get());
    } catch (const std::exception&) {
      raised = true;
    }
    size_t entries = 0;
    // One entry means that only the old program is there, with no half-written file beside it.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(disk)) ++entries;
    // All three have to hold: the build raised, the old bytes are intact and the folder has no
    // extra entry. The child reports by exit code, 0 on the tmpfs, 10 under the limit and 1 on
    // failure, and leaves through _exit so that it does not run destructors on the folder the
    // parent still uses.
    const bool kept = raised && test::ReadBytes(disk + "/Show") == old && entries == 1;
    ::_exit(kept ? (tmpfs ? 0 : 10) : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to judge and fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 10) << "exit code " << WEXITSTATUS(status);
  std::printf("full disk: %s\n", WEXITSTATUS(status) == 0 ? "a 1 MiB tmpfs" : "a file size limit");
}

// BMP pictures go in converted only when the setting has the show's document name them so: the pack
// always holds the file the document names.
TEST_F(Builder, BmpPicturesFollowTheCompressionSetting) {
  bool ok = false;
  test::RunOutput({"convert", "-size", "64x48", "xc:#336699", "BMP3:" + (dir / "pic.bmp")}, &ok);
  ASSERT_TRUE(ok);
  const std::string text = "[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_fcp=0\r\n[Times]\r\n"
                           "opt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\nbstyle=2\r\nbfn=" +
                           (dir / "pic.bmp") + "\r\n";
  struct Case {
    const char* Settings;
    const char16_t* Extension;
    bool Mapped;
  };
  // The name in the pack and the document's file map change together: setting 0 keeps .bmp and
  // writes no map, setting 1 packs .kvgfx and writes one.
  const Case cases[] = {{"sav_colormanagement_enabled=0\nsav_compressbmp=0", u".bmp", false},
                        {"sav_colormanagement_enabled=0\nsav_compressbmp=1", u".kvgfx", true}};
  UseSmallPlayer();
  for (const Case& c : cases) {
    test::ResetProgram(c.Settings);
    project = TRef<TSlmProject>::Adopt(test::LoadProjectText(text));
    ASSERT_TRUE(project);
    const std::vector<TPackItem> items = ReadPack(Build("Bmp"));
    ASSERT_GE(items.size(), 4u) << c.Settings;
    // Item 2 is the picture, after the stub and the document.
    EXPECT_EQ(items[2].Name.substr(items[2].Name.size() - std::u16string(c.Extension).size()), c.Extension) << c.Settings;
    EXPECT_EQ(items[1].Bytes.find("[FileMap]") != std::string::npos, c.Mapped) << c.Settings;
  }
}

// With the sound track exported, the show carries the one mixed MP3 file in place of its sounds;
// the decoder options follow the music's extensions, written in any case.
TEST_F(Builder, AnExportedSoundTrackReplacesTheShowsSounds) {
  SLM_REQUIRE(test::HaveTools({"ffmpeg", "ffprobe"}), "ffmpeg missing");
  InstallCompositeAudio();
  InstallShowAudioTracks();
  UseSmallPlayer();
  const std::string song = dir / "song.wav";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", song}));
  // No such file is made. This step looks only at the decoder options, for which the name's
  // extension is enough, here in capitals.
  ReplaceShowSound(project->GetIniFile(), UTF8ToWide(dir / "SONG.WMA"), 3000);
  auto document = MakeRef<TIniFile>();
  BuildShowProject(document.Get(), project.Get(), cache.Get(), kBuildProgram);
  EXPECT_EQ(project->GetString(u"::opt_wmapath:"), GetSlmProgram()->WmaDecoder);
  EXPECT_EQ(project->GetString(u"::opt_oggpath:"), u"");

  // Now a file that exists, because the sound track is really mixed and encoded.
  ReplaceShowSound(project->GetIniFile(), UTF8ToWide(song), 3000);
  project->SetString(u"::opt_exportaudiotracks:0", u"1");
  std::vector<int32_t> encoding;
  ProgramProgressHook = [&](const std::u16string& text, int32_t percent) {
    // The hook gets the reports of the whole build; the text picks out those of the encoding.
    if (text == u"Encoding the sound track to MP3...") encoding.push_back(percent);
  };
  const std::vector<TPackItem> items = ReadPack(Build("Show"));
  EXPECT_FALSE(encoding.empty());
  std::vector<std::string> sounds;
  for (const TPackItem& item : items) {
    const std::string name = WideToUTF8(item.Name);
    // The length is tested first, since size() - 4 would wrap around for a shorter name. Both
    // extensions are gathered so that song.wav, if packed as well, would fail the comparison.
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".mp3" || name.substr(name.size() - 4) == ".wav"))
      sounds.push_back(name.substr(name.rfind('/') + 1));
  }
  EXPECT_EQ(sounds, std::vector<std::string>{"UnitedAudio.mp3"});
}

TEST_F(Builder, TheShowDocumentFollowsTheProjectAndTheSettings) {
  struct Case {
    const char* Settings;
    int32_t Kind;
    const char16_t* Management;
  };
  // An empty value means off. With management on, the value follows the mode and the kind of
  // build: a preview gets a profile name, the published kinds get a sign.
  const Case cases[] = {
      {"sav_colormanagement_enabled=0", kBuildProgram, u""},
      {"sav_colormanagement_enabled=1\nsav_colormanagement_mode=0", kBuildZipShow, u"*"},
      {"sav_colormanagement_enabled=1\nsav_colormanagement_mode=4", kBuildProgram, u"?"},
      {"sav_colormanagement_enabled=1", kBuildPreview, u"sRGB"},
  };
  for (const Case& c : cases) {
    test::ResetProgram(c.Settings);
    SetDisplayColorProfile(nullptr, false);
    // Set again in each round, because the build before it put the value back to 0 in the same
    // project.
    project->SetString(u"::IsTemplate:0", u"1");
    auto document = MakeRef<TIniFile>();
    BuildShowProject(document.Get(), project.Get(), cache.Get(), c.Kind);
    // The default of a dash tells a missing key from the empty value that the first case expects.
    EXPECT_EQ(document->ReadString(u"Main", u"ColorManagement", u"-"), c.Management) << c.Settings;
    // The build writes these values into the project it was given, not only into the new document.
    EXPECT_EQ(project->GetString(u"::opt_synchtime:0"), u"180000");
    EXPECT_EQ(project->GetString(u"::IsTemplate:0"), u"0");
  }
}

}  // namespace
}  // namespace slm
