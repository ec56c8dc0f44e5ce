#include "player/printing/DibPrint.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "player/printing/portPrinters.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A print service of scripts on PATH: lpstat answers from the given text (or fails), lp records
// its arguments one per line and keeps a copy of the last file it was given.
class FakePrintService {
 public:
  FakePrintService(const std::string& printers, const std::string& defaultPrinter, int lpExit = 0) {
    Script("lpstat", printers.empty() && defaultPrinter.empty()
                         ? "exit 1\n"
                         : "case \"$1\" in\n  -e) printf '" + printers + "' ;;\n  -d) echo 'system default destination: " +
                               defaultPrinter + "' ;;\nesac\n");
    Script("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\"; last=\"$a\"; done > " + dir / "lp-args" + "\ncp -- \"$last\" " +
                     dir / "page.png" + "\nexit " + std::to_string(lpExit) + "\n");
    const char* path = std::getenv("PATH");
    mSavedPath = path != nullptr ? path : "";
    ::setenv("PATH", (dir.Path() + ":" + mSavedPath).c_str(), 1);
    Printer()->Refresh();
  }
  ~FakePrintService() {
    ::setenv("PATH", mSavedPath.c_str(), 1);
    Printer()->Refresh();
  }
  std::vector<std::string> LpArgs() const {
    std::vector<std::string> args;
    std::ifstream in(dir / "lp-args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  test::TempDir dir;

 private:
  void Script(const std::string& name, const std::string& body) {
    test::WriteBytes(dir / name, "#!/bin/sh\n" + body);
    ::chmod((dir / name).c_str(), 0755);
  }
  std::string mSavedPath;
};

TRef<TDirectBitmap> TwoColourBitmap(int32_t width, int32_t height) {
  auto bitmap = MakeRef<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF2060A0u);
  bitmap->FillRect(TRect{0, 0, width / 2, height}, 0xFFF0C010u);
  return bitmap;
}

TEST(Printing, APictureGoesToTheDefaultPrinterAsAPngWithAnArgumentVector) {
  ASSERT_TRUE(test::HaveTools({"identify"}) || !test::UnderCi()) << "ImageMagick is in scripts/install-deps.sh";
  FakePrintService service("office\\nphoto\\n", "photo");
  Printer()->SetOrientation(kLandscape);
  const std::u16string title = u"Show $(touch pwned); `id` 'quoted'";
  ASSERT_TRUE(PrintDib(TwoColourBitmap(40, 20).Get(), title));
  const std::vector<std::string> args = service.LpArgs();
  ASSERT_EQ(args.size(), 12u);
  const std::vector<std::string> expected = {"-d", "photo", "-t", WideToUTF8(title), "-n", "1", "-o",
                                             "orientation-requested=4", "-o", "fit-to-page", "--"};
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 11), expected);
  EXPECT_FALSE(test::Exists(service.dir / "pwned"));
  EXPECT_FALSE(test::Exists(args[11])) << "the page file is removed after the job";
  if (!test::HaveTools({"identify"})) GTEST_SKIP() << "no ImageMagick";
  EXPECT_EQ(test::RunOutput({"identify", "-format", "%w %h %[pixel:p{1,1}] %[pixel:p{30,10}]", service.dir / "page.png"}),
            "40 20 srgb(240,192,16) srgb(32,96,160)");
  Printer()->SetOrientation(kPortrait);
}

TEST(Printing, WithoutAPrinterThePrintCommandSaysSo) {
  struct Case {
    const char* name;
    std::string printers, defaultPrinter;
  };
  const Case cases[] = {
      {"no print service", "", ""},
      {"printers but no default", "office\\n", "gone"},
  };
  for (const Case& c : cases) {
    FakePrintService service(c.printers, c.defaultPrinter);
    try {
      PrintDib(TwoColourBitmap(8, 8).Get(), u"Slideshow");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EPrinter& e) {
      EXPECT_STREQ(e.what(), "There is no default printer currently selected") << c.name;
    }
    EXPECT_FALSE(Printer()->Printing()) << c.name;
    EXPECT_FALSE(test::Exists(service.dir / "lp-args")) << c.name;
  }
}

TEST(Printing, JobsFollowTheirOrder) {
  FakePrintService service("office\\n", "office", 1);
  EXPECT_FALSE(PrintDib(TwoColourBitmap(8, 8).Get(), u"Slideshow")) << "the service refused the job";
  ASSERT_TRUE(test::Exists(service.dir / "lp-args"));
  std::filesystem::remove(service.dir / "lp-args");
  TPrinter* printer = Printer();
  try {
    printer->EndDoc();
    ADD_FAILURE() << "EndDoc outside a job";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Printer is not currently printing");
  }
  printer->BeginDoc();
  try {
    printer->SetOrientation(kLandscape);
    ADD_FAILURE() << "a setting changed while printing";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Printing in progress");
  }
  printer->Abort();
  EXPECT_TRUE(printer->Aborted());
  EXPECT_FALSE(printer->Printing());
  EXPECT_FALSE(test::Exists(service.dir / "lp-args")) << "an aborted job is not handed over";
  try {
    printer->SetPrinterIndex(5);
    ADD_FAILURE() << "a printer outside the list";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), "Printer selected is not valid");
  }
}

}  // namespace
}  // namespace slm
