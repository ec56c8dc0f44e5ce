// The guide's name, filter and type checks, and whole runs of the download window against a
// loopback HTTPS server (Python's http.server under ssl): each result code, what the save question
// was asked, what was saved, and what the desktop's opener got (the guide, else the help page).
#include "editor/app/guide/DownloadHelpDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/app/guide/GuideTestSupport.h"
#include "editor/app/guide/UserGuideDownloadMode.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/HttpsTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {
namespace {

namespace p = platform;

TEST(GuideFileName, KeepsOnlyAPdfNameWithoutFoldersOrForbiddenCharacters) {
  struct Case {
    std::u16string Listed;
    std::u16string Saved;  // empty: refused
  };
  const Case cases[] = {
      {u"Slidemill-9-Guide.pdf", u"Slidemill-9-Guide.pdf"},
      {u"Guide.PDF", u"Guide.PDF"},
      {u"../../../home/user/.bashrc.pdf", u"bashrc.pdf"},
      {u"guides\\english\\Guide.pdf", u"Guide.pdf"},
      {u"/etc/Guide.pdf", u"Guide.pdf"},
      {u"Us\x01" u"er\x7F" u"Guide.pdf", u"UserGuide.pdf"},
      {u"Guide?*.pdf", u"Guide  .pdf"},
      {u"  ..Guide.pdf  ", u"Guide.pdf"},
      {u"Gu\u00EFde \u6307\u5357.pdf", u"Gu\u00EFde \u6307\u5357.pdf"},
      {u"setup.sh", u""},
      {u"Guide.pdf.desktop", u""},
      {u"Guide", u""},
      {u".pdf", u""},
      {u"../", u""},
      {u"", u""},
      {std::u16string(196, u'g') + u".pdf", std::u16string(196, u'g') + u".pdf"},
      {std::u16string(197, u'g') + u".pdf", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanGuideFileName(c.Listed), c.Saved) << WideToUTF8(c.Listed);
}

TEST(GuideFileName, TheFilterAndTheTargetFollowTheExtension) {
  struct Case {
    std::u16string Name;
    std::u16string Filter;
    std::u16string DefaultExt;
  };
  const Case cases[] = {
      {u"Guide.pdf", u"*.pdf|*.pdf|*.*|*.*", u"pdf"},
      {u"Guide.v9.PDF", u"*.PDF|*.PDF|*.*|*.*", u"PDF"},
      // Without an extension the first two parts are a bare "*" and there is no default.
      {u"Guide", u"*|*|*.*|*.*", u""},
  };
  for (const Case& c : cases) {
    std::u16string defaultExt = u"stale";
    EXPECT_EQ(GuideDialogFilter(c.Name, defaultExt), c.Filter) << WideToUTF8(c.Name);
    EXPECT_EQ(defaultExt, c.DefaultExt) << WideToUTF8(c.Name);
  }
  EXPECT_EQ(WithPdfExtension(u"/docs/Guide.pdf"), u"/docs/Guide.pdf");
  EXPECT_EQ(WithPdfExtension(u"/docs/Guide.Pdf"), u"/docs/Guide.Pdf");
  EXPECT_EQ(WithPdfExtension(u"/docs/Guide"), u"/docs/Guide.pdf");
  EXPECT_EQ(WithPdfExtension(u"/docs/Guide.sh"), u"/docs/Guide.sh.pdf");
}

TEST(GuideFileName, OnlyDataThatBeginsAsAPdfDocumentIsAGuide) {
  struct Case {
    const char* Name;
    std::string Data;
    bool Pdf;
  };
  const Case cases[] = {
      {"a PDF document", test::GuidePdf(5000), true},
      {"junk before the mark", "\r\n\xEF\xBB\xBF %PDF-1.7\n", true},
      {"a web page", "<!DOCTYPE html><html>Not found</html>", false},
      {"the mark after the first 1024 bytes", std::string(1024, ' ') + "%PDF-1.4", false},
      {"a script", "#!/bin/sh\necho %PDF\n", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    TRef<TMemoryStream> data = MakeRef<TMemoryStream>();
    data->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.Data.data()), c.Data.size()), 0,
                static_cast<int32_t>(c.Data.size()));
    const int64_t at = std::min<int64_t>(3, data->GetSize());
    data->SetPosition(at);
    EXPECT_EQ(LooksLikePdf(data.Get()), c.Pdf) << c.Name;
    EXPECT_EQ(data->GetPosition(), at) << c.Name << ": the position stays";
  }
}

// Whole runs of the window on the test's thread: the start timer's step starts the thread, the
// messages it sends and posts are handled until the window would end the process.
class GuideDownload : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::TLoopbackHttpsServer::Available(), "python3 or openssl missing");
    ASSERT_TRUE(server.Ready()) << "the https server did not start";
    std::filesystem::create_directories(home / "Documents");
    program = test::ResetProgram("sav_website_host=help.example.org");
  }
  void TearDown() override {
    if (form) form->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }

  struct TRun {
    std::vector<int32_t> Results;
    int32_t Ends = 0;
    std::vector<std::u16string> Asked;  // file name, default extension, filter
  };
  // One run; answer: the target chosen in the save question (empty: Cancel).
  TRun Run(const std::u16string& answer) {
    TRun run;
    form = New<TDownloadHelpForm>();
    form->IndexAddress = server.Url(test::kGuideIndexPath);
    form->Section = program->Version;
    form->Key = u"English";
    form->OnDone = [&run, help = OnlineHelpAddress()](int32_t result) {
      run.Results.push_back(result);
      OnUserGuideDownloadDone(result, help);
    };
    form->EndProcess = [&run] { ++run.Ends; };
    form->SaveDialog = [&](std::u16string& fileName, const std::u16string& defaultExt, const std::u16string& filter) {
      run.Asked = {fileName, defaultExt, filter};
      fileName = answer;
      return !answer.empty();
    };
    form->StartTimerTimer();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMs);
    // The clock of the window layer is a fake one: the loop waits on the real clock.
    while (run.Ends == 0 && std::chrono::steady_clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return run;
  }

  test::TempDir home;
  test::ScopedEnv homeVar{"HOME", home.Path()};
  test::ScopedEnv ca{"SSL_CERT_FILE", nullptr};
  test::ScopedEnv bundle{"CURL_CA_BUNDLE", nullptr};
  test::TLoopbackHttpsServer server;
  test::TRecordingOpener opener;
  TSlmProgram* program = nullptr;
  TDownloadHelpForm* form = nullptr;
};

TEST_F(GuideDownload, EachRunEndsWithItsCodeAndOpensTheGuideOrTheHelpPage) {
  const std::string guide = test::GuidePdf(300000);
  const std::string folder = server.Url("/guides/");
  test::WriteServedFile(server, "/guides/Guide-9.pdf", guide);
  test::WriteServedFile(server, "/guides/empty.pdf", "");
  test::WriteServedFile(server, "/guides/page.pdf", "<html>Moved</html>");
  test::WriteServedFile(server, "/guides/setup.sh", "#!/bin/sh\n");
  test::TLoopbackHttpsServer untrusted;
  ASSERT_TRUE(untrusted.Ready());
  const std::string docs = home / "Documents";
  const std::string help = "1|https://help.example.org/slidemill/help";
  struct Case {
    const char* Name;
    std::string Index;  // "-": none served
    std::string Answer;  // the save question's answer; empty: Cancel
    int32_t Result;
    std::string Opened;  // the opener's line
    std::string CaFile = "";  // empty: the server's own
  };
  const std::string listed = "[9.0]\r\nFolder=" + folder + "\r\nEnglish=Guide-9.pdf\r\nGerman=Handbuch-9.pdf\r\n";
  const Case cases[] = {
      {"no index", "-", "", kGuideIndexNotDownloaded, help},
      {"a server of another certificate", listed, docs + "/a.pdf", kGuideIndexNotDownloaded, help, untrusted.CaFile()},
      // Any text reads as a document (code 1 is a reader's failure): an empty one lists nothing.
      {"an empty index", "", "", kGuideNotListed, help},
      {"an index that is no text", std::string("\0\x01\xFF[9.0]\0", 8), "", kGuideNotListed, help},
      {"no section for the version", "[8.0]\nFolder=" + folder + "\nEnglish=Guide-9.pdf\n", "", kGuideNotListed, help},
      {"no guide for the language", "[9.0]\nFolder=" + folder + "\nGerman=Handbuch-9.pdf\n", "", kGuideNotListed, help},
      {"a guide that is no pdf", "[9.0]\nFolder=" + folder + "\nEnglish=setup.sh\n", "", kGuideNotListed, help},
      {"a guide of no length", "[9.0]\nFolder=" + folder + "\nEnglish=empty.pdf\n", "", kGuideNotListed, help},
      {"a guide missing on the server", "[9.0]\nFolder=" + folder + "\nEnglish=gone.pdf\n", "", kGuideNotListed, help},
      {"a folder over plain http", "[9.0]\nFolder=http://" + server.Host() + "/guides/\nEnglish=Guide-9.pdf\n", "",
       kGuideNotListed, help},
      {"the save question cancelled", listed, "", kGuideSaveCancelled, help},
      {"data that is no pdf", "[9.0]\nFolder=" + folder + "\nEnglish=page.pdf\n", docs + "/page.pdf", kGuideNotDownloaded,
       help},
      {"a target folder that is missing", listed, docs + "/no/such/Guide.pdf", kGuideNotSaved, help},
      {"saved and opened", listed, docs + "/Guide-9.pdf", kGuideOpened, "1|" + docs + "/Guide-9.pdf"},
      {"saved under the name typed, as a pdf", listed, docs + "/My guide", kGuideOpened, "1|" + docs + "/My guide.pdf"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(server.Root() + test::kGuideIndexPath);
    if (c.Index != "-") test::WriteServedFile(server, test::kGuideIndexPath, c.Index);
    const std::string log = home / ("opened-" + std::to_string(++row) + ".log");
    test::ScopedEnv opened("GUIDE_OPENED_LOG", log);
    test::ScopedEnv trusted("SSL_CERT_FILE", c.CaFile.empty() ? server.CaFile() : c.CaFile);

    const TRun run = Run(UTF8ToWide(c.Answer));
    EXPECT_EQ(run.Ends, 1) << "the window ends the process once, after the run";
    EXPECT_EQ(run.Results, std::vector<int32_t>{c.Result});
    EXPECT_EQ(test::TRecordingOpener::WaitForLines(log, 1), std::vector<std::string>{c.Opened});
    if (c.Result == kGuideOpened) {
      const std::string saved = c.Opened.substr(2);
      EXPECT_EQ(test::ReadBytes(saved), guide);
      EXPECT_EQ(form->DownloadThread()->Received(), static_cast<int64_t>(guide.size()));
    }
    if (c.Result >= kGuideSaveCancelled) {
      // Asked for the listed guide in the documents folder.
      EXPECT_EQ(run.Asked, (std::vector<std::u16string>{UTF8ToWide(docs) + u"/" +
                                                            (c.Result == kGuideNotDownloaded ? u"page.pdf" : u"Guide-9.pdf"),
                                                        u"pdf", u"*.pdf|*.pdf|*.*|*.*"}));
      EXPECT_TRUE(form->Label4->IsEnabled() && form->ProgressBar1->IsEnabled()) << "downloading after the question";
      EXPECT_EQ(form->DownloadThread()->Total(), static_cast<int64_t>(c.Result == kGuideNotDownloaded ? 18 : guide.size()));
    } else {
      EXPECT_TRUE(run.Asked.empty()) << "nothing was asked";
    }
    form->Free();
    form = nullptr;
  }
  // Nothing but the guides the runs kept, no temporary file beside them.
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(docs)) kept.push_back(e.path().filename().string());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Guide-9.pdf", "My guide.pdf"}));
  // Every row's opener went to its own log; by now a stray call of an earlier row would show.
  for (int r = 1; r <= row; ++r)
    EXPECT_EQ(test::TRecordingOpener::Lines(home / ("opened-" + std::to_string(r) + ".log")).size(), 1u) << "row " << r;
}

// While connecting, the status text counts its dots round; the counts stay hidden.
TEST_F(GuideDownload, TheProgressTimerAnimatesTheConnectingDots) {
  form = New<TDownloadHelpForm>();
  EXPECT_EQ(form->Caption(), u"User Guide");
  const std::u16string connecting = u"Connecting to the download service";
  EXPECT_EQ(form->Label3->Text, connecting);
  const std::u16string dots[] = {u".", u"..", u"...", u"", u"."};
  for (const std::u16string& d : dots) {
    form->ProgressTimerTimer();
    EXPECT_EQ(form->Label3->Text, connecting + d);
  }
  EXPECT_FALSE(form->Label2->IsVisible());
  EXPECT_FALSE(form->Label4->IsEnabled());
}

}  // namespace
}  // namespace slm
