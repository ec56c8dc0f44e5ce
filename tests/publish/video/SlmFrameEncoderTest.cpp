// The encoder mode's window over a recorded encoding: times and bar from progress, the caption and
// output line by kind, the end by kind (done mark, a preview opened once, the web page), Cancel and
// Close with their questions, temporary files on closing, and an encoding program that never
// started or ended early.
#include "publish/video/SlmFrameEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// What the window did to the encoding, and what the encoding reports.
struct TEncodingRecord {
  // A percentage from 0 to 100, whereas the window's bar runs from 0 to 1.
  double Progress = 0;
  int32_t Elapsed = 0;
  bool Finished = false;
  TEncodingFailure Failure = TEncodingFailure::None;
  bool ThrowOnEncode = false;
  int32_t Encodes = 0;
  int32_t Stops = 0;
  int32_t Previews = 0;
  TEncoderParams Params;
};

// Does no encoding. The test sets the reported state in the shared record and reads the window's
// calls from it; shared ownership lets the record outlive the control, which the factory hands
// over as a unique_ptr.
class TRecordedEncoding : public IEncodingControl {
 public:
  explicit TRecordedEncoding(std::shared_ptr<TEncodingRecord> record) : mRecord(std::move(record)) {}
  void Encode(const TEncoderParams& params) override {
    ++mRecord->Encodes;
    mRecord->Params = params;
    if (mRecord->ThrowOnEncode) throw std::runtime_error("Assertion failure: the project file is missing");
  }
  double GetProgress() override { return mRecord->Progress; }
  int32_t GetElapsed() override { return mRecord->Elapsed; }
  bool IsFinished() override { return mRecord->Finished; }
  TImage* GetPreview() override {
    // Counts how often the window asks; the null result means it has to cope with having no
    // picture to show.
    ++mRecord->Previews;
    return nullptr;
  }
  void Stop() override { ++mRecord->Stops; }
  TEncodingFailure Failure() override { return mRecord->Failure; }

 private:
  std::shared_ptr<TEncodingRecord> mRecord;
};

// What the window did to the upload.
struct TUploadRecord {
  int32_t Starts = 0;
  int32_t Asks = 0;
  int32_t Stops = 0;
  TEncoderParams Params;
  // Arrives beside the params, because JoinEncoderString leaves the password out.
  std::u16string Password;
  // The two handlers are kept so that a test can call them itself and play the part of the
  // transfer at the moment it chooses.
  TUploadProgressEvent OnProgress;
  TUploadDoneEvent OnDone;
};

// Returns at once from Start and AskForResult and never calls a handler on its own. A later
// AskForResult replaces the kept handler, so repeated asking leaves one to call.
class TRecordedUpload : public IUploadControl {
 public:
  explicit TRecordedUpload(std::shared_ptr<TUploadRecord> record) : mRecord(std::move(record)) {}
  void Start(const TEncoderParams& params, const std::u16string& password, const TUploadProgressEvent& onProgress) override {
    ++mRecord->Starts;
    mRecord->Params = params;
    mRecord->Password = password;
    mRecord->OnProgress = onProgress;
  }
  void AskForResult(const TUploadDoneEvent& onDone) override {
    ++mRecord->Asks;
    mRecord->OnDone = onDone;
  }
  void Stop() override { ++mRecord->Stops; }

 private:
  std::shared_ptr<TUploadRecord> mRecord;
};

// Expected texts are looked up in the language data and not spelled out, so a changed wording does
// not break the tests.
std::u16string Text(const char16_t* section, const char16_t* key) { return GetLangText(section, key, u""); }

// An encoder string of the kind for the files, with a preview length and flags.
std::u16string EncoderString(const std::string& project, int32_t kind, const std::string& output, int32_t preview,
                             int32_t flags = 0) {
  // Built through JoinEncoderString, so the window has to parse what the program's own joiner
  // writes.
  TEncoderParams p;
  p.ProjectFile = UTF8ToWide(project);
  p.Kind = kind;
  p.OutputFile = UTF8ToWide(output);
  p.PlayerWidth = 640;
  p.PlayerHeight = 360;
  p.Width = 1920;
  p.Height = 1080;
  p.PreviewSeconds = preview;
  p.Flags = flags;
  p.Summary = u"[1920x1080, High quality]";
  return JoinEncoderString(p);
}

// Runs the window in a host form with its surroundings replaced: the factories hand out the
// recorded encoding and upload, and the hooks collect opened files and questions without a program
// or a dialog appearing. A test calls Open, changes the record, calls Tick by hand to make the
// window read it, and then looks at the controls.
class FrameEncoder : public test::RecordedDialogsTest {
 protected:
  void SetUp() override {
    RecordedDialogsTest::SetUp();
    record = std::make_shared<TEncodingRecord>();
    // The factory is a global, so the old one is saved here and put back in TearDown.
    mPrevious = EncodingControlFactory;
    // The lambda reads the member when the window opens, and tests reset *record in place, so
    // control and test go on sharing one object.
    EncodingControlFactory = [this] { return std::make_unique<TRecordedEncoding>(record); };
    upload = std::make_shared<TUploadRecord>();
    UploadControlFactory = [this] { return std::make_unique<TRecordedUpload>(upload); };
    temp = WideToUTF8(IncludeTrailingBackslash(GetSlmProgram()->GetTempFolder()));
    fs::create_directories(temp);
  }
  void TearDown() override {
    // Runs while the recorded factories are still in place. Tests that let the window close itself
    // have reset services already and skip this.
    if (services) Close();
    EncodingControlFactory = mPrevious;
    UploadControlFactory = nullptr;
    RecordedDialogsTest::TearDown();
  }
  // Adds a slash, despite the name, and turns an empty path into "/".
  static std::u16string IncludeTrailingBackslash(const std::u16string& path) {
    return !path.empty() && path.back() == u'/' ? path : path + u"/";
  }
  // The window in a host form of its own, started with the string.
  TSlmFrameEncoder* Open(const std::u16string& encoderString, const std::u16string& password = u"") {
    TFormServices* made = nullptr;
    TObject* object = AllocHostForm(
        made,
        [](TRootControl* root, TFormServices*) -> TObject* {
          return CreateFormComponent<TSlmFrameEncoder>(root, true, true);
        },
        kHostSizeable);
    // The form comes back through made and the window as a plain TObject, so the cast below relies
    // on the lambda above having created a TSlmFrameEncoder.
    services = TRef<TFormServices>::Adopt(made);
    window = static_cast<TSlmFrameEncoder*>(object);
    services->SetBounds(TRect{0, 0, 800, 600});
    // The hooks and the password are set before Start, because the encoding already begins there.
    window->ShellOpenHook = [this](const std::u16string& file) { opened.push_back(WideToUTF8(file)); };
    window->AskHook = [this](const std::u16string&, const std::u16string&, const std::u16string& first,
                             const std::u16string& second) {
      // first and second are the button texts; answer is the index of the button pressed, 0 for
      // the first.
      asked.push_back({first, second});
      return answer;
    };
    window->SetServicePassword(password);
    window->Start(encoderString);
    return window;
  }
  // Closes the form and frees the window, as the end of the process does.
  void Close() {
    services->CloseForm(true);
    // Cleared first, as the steps below free the window it points to. Closing is what deletes
    // files, so tests look at the disk after this method.
    window = nullptr;
    services.Reset();
    FreeDeferredControls();
    Pump();
  }
  std::u16string Caption() {
    std::u16string caption;
    services->GetCaption(caption);
    return caption;
  }

  std::shared_ptr<TEncodingRecord> record;
  std::shared_ptr<TUploadRecord> upload;
  TRef<TFormServices> services;
  TSlmFrameEncoder* window = nullptr;
  std::vector<std::string> opened;
  std::vector<std::pair<std::u16string, std::u16string>> asked;
  int32_t answer = 0;
  std::string temp;
  test::TempDir dir;

 private:
  TEncodingControlFactory mPrevious;
};

TEST(EncoderTimes, FormatDurationAndRemainingTime) {
  struct Case {
    int64_t Ms;
    const char16_t* Text;
  };
  // Parts of a second are cut, hours run past 24 without turning into days, and a negative time
  // shows as zero.
  const Case cases[] = {{0, u"00:00:00"},        {999, u"00:00:00"},          {65999, u"00:01:05"},
                        {3661000, u"01:01:01"}, {360000000, u"100:00:00"}, {-5, u"00:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.Ms), c.Text) << c.Ms;
  // 30000 ms made 25 %, so the other 75 % take 30000 * 75 / 25 = 90000 ms.
  EXPECT_EQ(RemainingMs(25, 30000), 90000);
  EXPECT_EQ(RemainingMs(0, 30000), 0);
  // A progress this close to zero counts as none; dividing by it would promise about 6e12 ms.
  EXPECT_EQ(RemainingMs(0.0000005, 30000), 0);
  EXPECT_EQ(RemainingMs(100, 30000), 0);
  EXPECT_EQ(RemainingMs(80, 1), 0) << "0.25 rounds to 0";
  EXPECT_EQ(RemainingMs(40, 1), 2) << "1.5 rounds half to even";
}

TEST_F(FrameEncoder, TheCaptionAndOutputLineFollowTheKindAndTheEncodingGetsTheString) {
  struct Case {
    int32_t Kind;
    const char16_t* CaptionKey;
    int32_t Preview;
    bool ShowsProject;
  };
  // The last row repeats HD with a 10 second preview: the caption stays, but the line shows the
  // project in place of the output.
  const Case cases[] = {{kVideoHD, u"HDFormCaption", 0, false},        {kVideoAvi, u"AVIFormCaption", 0, false},
                        {kVideoMobile, u"MobileFormCaption", 0, false}, {kVideoService, u"YoutubeFormCaption", 0, false},
                        {kVideoHtml5, u"HTML5FormCaption", 0, false},   {kVideoHD, u"HDFormCaption", 10, true}};
  for (const Case& c : cases) {
    *record = TEncodingRecord();
    // The bar and the percent sign in the names force escaping, so a window that split the string
    // without unescaping would show broken names.
    Open(EncoderString(dir / "Show|1.slm", c.Kind, dir / "Show 100%.mp4", c.Preview));
    EXPECT_EQ(Caption(), Text(u"VideoOutput", c.CaptionKey) + u" [1920x1080, High quality]") << c.Kind;
    EXPECT_EQ(WideToUTF8(window->OutputLine()->Text), c.ShowsProject ? dir / "Show|1.slm" : dir / "Show 100%.mp4")
        << c.Kind;
    EXPECT_EQ(record->Encodes, 1);
    EXPECT_EQ(WideToUTF8(record->Params.ProjectFile), dir / "Show|1.slm") << "escaped fields come back whole";
    EXPECT_EQ(record->Params.Kind, c.Kind);
    EXPECT_EQ(record->Params.PreviewSeconds, c.Preview);
    EXPECT_TRUE(window->CancelButton()->IsVisible());
    EXPECT_FALSE(window->CloseButton()->IsVisible());
    Close();
  }
}

TEST_F(FrameEncoder, TimesChangeOncePerSecondOfEncodingAndTheBarFollowsProgress) {
  Open(EncoderString(dir / "a.slm", kVideoHD, dir / "a.mp4", 0));
  const std::u16string elapsed = Text(u"VideoOutput", u"TimeElapsed") + u": ";
  const std::u16string remaining = Text(u"VideoOutput", u"TimeRemaining") + u": ";
  struct Step {
    double Progress;
    int32_t Elapsed;
    const char16_t* ShownElapsed;
    const char16_t* ShownRemaining;
    float Bar;
  };
  // At 1 % after 12700 ms the rest is 12700 * 99 = 1257300 ms, which is 20 minutes 57. The times
  // are redone at 1000, 12700, 30000 and 31000 ms; the step to 30500 is less than a second on and
  // keeps the old values.
  const Step steps[] = {
      {0, 500, u"00:00:00", u"00:00:00", 0},             // under a second: times stay
      {0, 1000, u"00:00:01", u"00:00:00", 0},            // progress 0: nothing remains
      {1, 12700, u"00:00:12", u"00:20:57", 0.01f},       // 1 % shows as a hundredth of the bar
      {25, 30000, u"00:00:30", u"00:01:30", 0.25f},      // 25 % after 30 s
      {25.0005, 30500, u"00:00:30", u"00:01:30", 0.25f},  // within 0.001 and 999 ms: unchanged
      {50, 31000, u"00:00:31", u"00:00:31", 0.5f},
  };
  for (const Step& s : steps) {
    record->Progress = s.Progress;
    record->Elapsed = s.Elapsed;
    window->Tick();
    EXPECT_EQ(window->ElapsedCaption()->Text, elapsed + s.ShownElapsed) << s.Elapsed;
    EXPECT_EQ(window->RemainingCaption()->Text, remaining + s.ShownRemaining) << s.Elapsed;
    EXPECT_FLOAT_EQ(window->ProgressBar()->Position, s.Bar) << s.Elapsed;
  }
  // The steps at 500 and 30500 ms lie exactly 500 ms after the start or the last picture, and the
  // limit has to be exceeded, so they fetch none.
  EXPECT_EQ(record->Previews, 4) << "at 1000, 12700, 30000 and 31000 ms: more than 500 ms of encoding apart";
}

TEST_F(FrameEncoder, AFinishedPreviewOpensOnceAndClosingDeletesItsOutputButNotTheProject) {
  // Both files lie in the program's temporary folder, so their place alone does not decide what is
  // deleted; the preview length of 10 does.
  const std::string project = temp + "preview-test.slm";
  const std::string output = temp + "preview-test.mp4";
  test::WriteBytes(project, "[Main]\r\n");
  test::WriteBytes(output, "video");
  Open(EncoderString(project, kVideoHD, output, 10));
  record->Finished = true;
  window->Tick();
  // The second tick finds the encoding still finished and must not open the file again.
  window->Tick();
  EXPECT_TRUE(window->Finished());
  EXPECT_EQ(opened, std::vector<std::string>{output}) << "opened once";
  EXPECT_TRUE(window->DoneMarkShown());
  EXPECT_FALSE(window->CancelButton()->IsVisible());
  EXPECT_TRUE(window->CloseButton()->IsVisible());
  EXPECT_FALSE(window->RemainingCaption()->IsVisible());
  // The record still reports 0 %, so it is the end of the encoding that fills the bar.
  EXPECT_FLOAT_EQ(window->ProgressBar()->Position, 1) << "full";
  EXPECT_GE(record->Stops, 1);
  window->OutputClick();
  EXPECT_EQ(opened.size(), 2u) << "the output line is a link once finished";
  Close();
  EXPECT_FALSE(fs::exists(output)) << "a preview's output goes with the window";
  EXPECT_TRUE(fs::exists(project)) << "the options dialog still owns the project";
  fs::remove(project);
}

TEST_F(FrameEncoder, ClosingAfterAFullEncodingDeletesATemporaryProjectAndKeepsTheVideo) {
  struct Case {
    const char* Name;
    int32_t Kind;
    bool OutputInTemp;
    bool OutputStays;
  };
  // The project is in the temporary folder in both rows and goes each time; the video goes just
  // when it lies there too.
  const Case cases[] = {{"HD video", kVideoHD, false, true}, {"HD video in the temporary folder", kVideoHD, true, false}};
  for (const Case& c : cases) {
    const std::string project = temp + "full-test.slm";
    const std::string output = (c.OutputInTemp ? temp : dir.Path() + "/") + "full-test.mp4";
    test::WriteBytes(project, "[Main]\r\n");
    test::WriteBytes(output, "video");
    // The product is 0, so no flag is set, and 0 preview seconds make this a full encoding.
    Open(EncoderString(project, c.Kind, output, 0, kEncKeepOrAutoPlay * 0));
    record->Finished = true;
    window->Tick();
    EXPECT_TRUE(opened.empty()) << c.Name << ": only a preview opens by itself";
    EXPECT_TRUE(window->DoneMarkShown()) << c.Name;
    Close();
    EXPECT_FALSE(fs::exists(project)) << c.Name;
    EXPECT_EQ(fs::exists(output), c.OutputStays) << c.Name;
    fs::remove(output);
  }
}

TEST_F(FrameEncoder, ClosingDeletesTheEditorsTemporaryFilesButNothingOutsideTheSharedRoot) {
  // The editor is another process: its files lie in a folder of its own under the shared root.
  const std::string editorTemp = WideToUTF8(CreateTempFolder(true));
  // editorTemp is joined to file names as it is, so the code counts on CreateTempFolder returning
  // a path that ends in a slash.
  const std::string root = WideToUTF8(GetTempRoot());
  // Into the root by name, out of it by "..": the test folder seen from the editor's folder.
  const std::string escape = editorTemp + fs::relative(dir.Path(), editorTemp).string() + "/";
  // Makes sure the path really begins with the root, because a plain prefix test would then take
  // it for a temporary one; the ".." parts have to be resolved before comparing.
  ASSERT_EQ(escape.compare(0, root.size(), root), 0) << escape;
  struct Case {
    const char* Name;
    std::string Folder;
    bool Deleted;
  };
  const Case cases[] = {{"the editor's folder", editorTemp, true}, {"a path that leaves the root", escape, false}};
  for (const Case& c : cases) {
    const std::string project = c.Folder + "editor-copy.slm";
    const std::string output = c.Folder + "editor-copy.mp4";
    test::WriteBytes(project, "[Main]\r\n");
    test::WriteBytes(output, "video");
    Open(EncoderString(project, kVideoHD, output, 0));
    record->Finished = true;
    window->Tick();
    Close();
    EXPECT_EQ(fs::exists(project), !c.Deleted) << c.Name;
    EXPECT_EQ(fs::exists(output), !c.Deleted) << c.Name;
  }
  EXPECT_TRUE(ReleaseTempFolder(UTF8ToWide(editorTemp)));
}

TEST_F(FrameEncoder, AWebPageGetsItsValuesBesideTheVideoAndTheCodeBoxItsVideoElement) {
  const std::string output = dir / "Wedding.mp4";
  test::WriteBytes(output, "video");
  // For a page these bits mean controls and loop. The autoplay bit stays off, so the page must not
  // hold that word.
  Open(EncoderString(dir / "Wedding.slm", kVideoHtml5, output, 0, kEncPrivateOrControls | kEncLoop));
  record->Finished = true;
  window->Tick();
  // The page takes the video's name and folder, with .html in place of the extension.
  ASSERT_EQ(WideToUTF8(window->PageFile()), dir / "Wedding.html");
  const std::string page = test::ReadBytes(dir / "Wedding.html");
  EXPECT_NE(page.find("<title>Wedding</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<video width=\"640\" height=\"360\" controls loop"), std::string::npos) << page;
  EXPECT_EQ(page.find("autoplay"), std::string::npos) << page;
  // The source is the bare file name, so page and video can be moved together.
  EXPECT_NE(page.find("src=\"Wedding.mp4\""), std::string::npos) << page;
  ASSERT_NE(window->CodeBox(), nullptr);
  const std::string code = WideToUTF8(window->CodeBox()->GetText());
  // The box holds the element alone, from "<video" to the 8 characters of "</video>", without the
  // page around it.
  EXPECT_EQ(code.rfind("<video", 0), 0u) << code;
  EXPECT_EQ(code.substr(code.size() - 8), "</video>") << code;
  EXPECT_FALSE(window->DoneMarkShown()) << "the page takes the done mark's place";
}

TEST_F(FrameEncoder, CancelAsksAndOnlyTerminateStopsTheEncoding) {
  Open(EncoderString(dir / "a.slm", kVideoHD, dir / "a.mp4", 0));
  record->Progress = 10;
  answer = 1;  // Continue
  window->CancelClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, Text(u"Common", u"BtnTerminate"));
  EXPECT_EQ(asked[0].second, Text(u"Common", u"BtnContinue"));
  EXPECT_EQ(record->Stops, 0);
  EXPECT_FALSE(window->Cancelled());
  // A tick after Continue shows that asking changed nothing: 10 % stands as 0.1 on the bar.
  window->Tick();
  EXPECT_FLOAT_EQ(window->ProgressBar()->Position, 0.1f) << "the encoding goes on unchanged";
  EXPECT_TRUE(window->CancelButton()->IsVisible());

  answer = 0;  // Terminate
  // The same question with the other answer: now the encoding is stopped and the progress controls
  // go away, leaving Close.
  window->CancelClick();
  EXPECT_EQ(record->Stops, 1);
  EXPECT_TRUE(window->Cancelled());
  EXPECT_FALSE(window->ProgressBar()->IsVisible());
  EXPECT_FALSE(window->ProgressLabel()->IsVisible());
  EXPECT_FALSE(window->ElapsedCaption()->IsVisible());
  EXPECT_FALSE(window->CancelButton()->IsVisible());
  EXPECT_TRUE(window->CloseButton()->IsVisible());
}

TEST_F(FrameEncoder, CloseWhileEncodingAsksFirst) {
  Open(EncoderString(dir / "a.slm", kVideoHD, dir / "a.mp4", 0));
  answer = 1;  // No
  window->CloseClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, Text(u"Messages", u"Button_Yes"));
  EXPECT_EQ(record->Stops, 0);
  answer = 0;  // Yes
  window->CloseClick();
  EXPECT_EQ(record->Stops, 1);
  EXPECT_TRUE(fs::exists(WideToUTF8(EncoderPlacementFile()))) << "the placement is kept on Close";
  // The accepted CloseClick has closed the form, so the fixture's Close must not do it again;
  // releasing services here makes TearDown skip it.
  window = nullptr;
  services.Reset();
  FreeDeferredControls();
}

TEST_F(FrameEncoder, AnEncodingProgramThatFailsShowsInTheWindow) {
  struct Case {
    const char* Name;
    TEncodingFailure Failure;
    bool Throws;
    bool NoFactory;
    const char16_t* Key;
  };
  // The last two rows report no failure through the control: one throws from Encode, the other has
  // no factory to make a control at all. The window has to find the failure itself and must not
  // let the exception out of Start.
  const Case cases[] = {
      {"did not start", TEncodingFailure::NotStarted, false, false, u"EncoderNotStarted"},
      {"ended early", TEncodingFailure::EndedEarly, false, false, u"EncoderEndedEarly"},
      {"the project cannot be read", TEncodingFailure::None, true, false, u"EncoderNotStarted"},
      {"no encoder in this build", TEncodingFailure::None, false, true, u"EncoderNotStarted"},
  };
  for (const Case& c : cases) {
    *record = TEncodingRecord();
    record->ThrowOnEncode = c.Throws;
    const TEncodingControlFactory factory = EncodingControlFactory;
    // Taken away just for Open, the time in which the control is made, and restored at once for
    // the next row.
    if (c.NoFactory) EncodingControlFactory = nullptr;
    Open(EncoderString(dir / "a.slm", kVideoHD, dir / "a.mp4", 0));
    EncodingControlFactory = factory;
    record->Progress = 30;
    record->Failure = c.Failure;
    window->Tick();
    EXPECT_TRUE(window->Finished()) << c.Name;
    // Not compared with c.Failure, which is None in the rows where the window finds the failure
    // itself.
    EXPECT_NE(window->FailureShown(), TEncodingFailure::None) << c.Name;
    EXPECT_EQ(window->ProgressLabel()->Text, Text(u"VideoOutput", c.Key)) << c.Name;
    EXPECT_FALSE(window->ProgressBar()->IsVisible()) << c.Name;
    EXPECT_FALSE(window->CancelButton()->IsVisible()) << c.Name;
    EXPECT_TRUE(window->CloseButton()->IsVisible()) << c.Name;
    EXPECT_FALSE(window->DoneMarkShown()) << c.Name;
    window->OutputClick();
    EXPECT_TRUE(opened.empty()) << c.Name << ": no video to open";
    window->CloseClick();
    EXPECT_TRUE(asked.empty()) << c.Name << ": nothing runs, nothing to ask";
    window = nullptr;
    services.Reset();
    FreeDeferredControls();
    Pump();
  }
}

TEST_F(FrameEncoder, TheUploadFollowsTheEncodingAndItsAddressBecomesTheLink) {
  struct Case {
    const char* Name;
    int32_t Flags;
    bool FileStays;
  };
  const Case cases[] = {{"the file goes", kEncPrivateOrControls, false}, {"the file is to stay", kEncKeepOrAutoPlay, true}};
  for (const Case& c : cases) {
    *upload = TUploadRecord();
    const std::string output = dir / "Trip.mp4";
    test::WriteBytes(output, "video");
    // The helper takes no login or title, so its string is parsed, completed and joined again. The
    // password goes to Open, and its umlaut and space check that it arrives unchanged.
    TEncoderParams p = ParseEncoderString(EncoderString(dir / "Trip.slm", kVideoService, output, 0, c.Flags));
    p.Login = u"anna@example.org";
    p.Title = u"Trip";
    Open(JoinEncoderString(p), u"pä ss");
    EXPECT_EQ(upload->Starts, 0) << c.Name << ": nothing goes up before the video is made";
    record->Finished = true;
    // The tick that sees the encoding finished starts the upload and leaves the bar at 0 for it.
    window->Tick();
    ASSERT_EQ(upload->Starts, 1) << c.Name;
    EXPECT_EQ(upload->Password, u"pä ss") << c.Name;
    EXPECT_EQ(upload->Params.Login, u"anna@example.org") << c.Name;
    EXPECT_EQ(WideToUTF8(upload->Params.OutputFile), output) << c.Name;
    EXPECT_EQ(window->ProgressLabel()->Text, Text(u"VideoOutput", u"ProgressLabel2")) << c.Name;
    EXPECT_FLOAT_EQ(window->ProgressBar()->Position, 0.0f) << c.Name;
    EXPECT_TRUE(window->CancelButton()->IsVisible()) << c.Name;
    EXPECT_FALSE(window->DoneMarkShown()) << c.Name;

    // Half way with 20 s to go: 20 s have passed.
    EXPECT_FALSE(upload->OnProgress(500, 8000, 500, 1000, 20000)) << c.Name;
    // 500 of 1000 is half, so the time passed equals the 20000 ms still to go; it is worked out
    // from the report, as the test waits for nothing.
    window->Tick();
    EXPECT_FLOAT_EQ(window->ProgressBar()->Position, 0.5f) << c.Name;
    EXPECT_EQ(window->ElapsedCaption()->Text, Text(u"VideoOutput", u"TimeElapsed") + u": 00:00:20") << c.Name;
    EXPECT_EQ(window->RemainingCaption()->Text, Text(u"VideoOutput", u"TimeRemaining") + u": 00:00:20") << c.Name;
    EXPECT_GE(upload->Asks, 1) << c.Name << ": the result is asked for on each tick";

    upload->OnProgress(1000, 8000, 1000, 1000, 0);
    window->Tick();
    EXPECT_FLOAT_EQ(window->ProgressBar()->Position, 1.0f) << c.Name;
    EXPECT_FALSE(window->CancelButton()->IsVisible()) << c.Name;
    EXPECT_TRUE(window->CloseButton()->IsVisible()) << c.Name;
    // The handler was set by a tick that asked for the result; the check keeps the next line from
    // calling an unset one.
    ASSERT_TRUE(upload->OnDone) << c.Name;
    upload->OnDone(u"https://video.test/video?id=Vid-42");
    window->Tick();
    EXPECT_TRUE(window->ResultLink()->IsVisible()) << c.Name;
    EXPECT_EQ(window->ResultLink()->Text, u"https://video.test/video?id=Vid-42") << c.Name;
    EXPECT_FALSE(window->OutputLine()->IsVisible()) << c.Name;
    EXPECT_TRUE(window->DoneMarkShown()) << c.Name;
    window->HandleEvent(window->ResultLink(), kCtlClick, nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://video.test/video?id=Vid-42"}) << c.Name;
    opened.clear();
    const int32_t asks = upload->Asks;
    window->Tick();
    EXPECT_EQ(upload->Asks, asks) << c.Name << ": nothing more is asked once the result is shown";
    Close();
    EXPECT_EQ(upload->Stops, 1) << c.Name;
    // A video the service has taken is deleted even outside the temporary folder, unless the flag
    // asks to keep it.
    EXPECT_EQ(fs::exists(output), c.FileStays) << c.Name;
  }
}

TEST_F(FrameEncoder, AnUploadThatGaveNoAddressSaysSoAndTheFileStays) {
  const std::string output = dir / "Trip.mp4";
  test::WriteBytes(output, "video");
  Open(EncoderString(dir / "Trip.slm", kVideoService, output, 0));
  record->Finished = true;
  window->Tick();
  // A refused sign-in: no progress ever came.
  window->Tick();
  // Asking does not wait for progress: the handler is there although OnProgress was never called.
  ASSERT_TRUE(upload->OnDone);
  // An empty address is how a failed upload is told.
  upload->OnDone(u"");
  window->Tick();
  EXPECT_EQ(window->ProgressLabel()->Text, Text(u"VideoOutput", u"UploadFailed"));
  EXPECT_FALSE(window->ResultLink()->IsVisible());
  EXPECT_TRUE(window->OutputLine()->IsVisible());
  EXPECT_FALSE(window->DoneMarkShown()) << "no mark of success";
  EXPECT_TRUE(window->CloseButton()->IsVisible());
  // No keep flag is set here, so it is the failure that spares the file.
  Close();
  EXPECT_TRUE(fs::exists(output)) << "a video the service did not take stays";
}

TEST_F(FrameEncoder, CancelDuringTheUploadTellsTheClientToStop) {
  Open(EncoderString(dir / "Trip.slm", kVideoService, dir / "Trip.mp4", 0));
  record->Finished = true;
  window->Tick();
  EXPECT_FALSE(upload->OnProgress(100, 0, 100, 1000, 9000));
  answer = 0;  // Terminate
  window->CancelClick();
  // The return value is how the client learns of it: false means go on, true means stop at this
  // report.
  EXPECT_TRUE(upload->OnProgress(200, 0, 200, 1000, 8000)) << "the transfer is cancelled";
  window->Tick();
  EXPECT_FALSE(window->ProgressBar()->IsVisible());
}

}  // namespace
}  // namespace slm
