/*
 * Prints small two-colour bitmaps through PrintDib against a fake print service and checks what
 * reached the lp command, or which error came back instead. Each test builds its FakePrintService
 * before it prints, because the constructor puts the scripts on PATH and refreshes the printer.
 * The scripts leave lp-args and page.png in the service's own folder, and the checks read the
 * outcome from there.
 */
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
#include "player/printing/PrintTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

TRef<TDirectBitmap> TwoColourBitmap(int32_t width, int32_t height) {
  auto bitmap = MakeRef<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF2060A0u);
  bitmap->FillRect(TRect{0, 0, width / 2, height}, 0xFFF0C010u);
  return bitmap;
}

TEST(Printing, APictureGoesToTheDefaultPrinterAsAPngWithAnArgumentVector) {
  ASSERT_TRUE(test::HaveTools({"identify"}) || !test::UnderCi()) << "ImageMagick is in scripts/install-deps.sh";
  // The doubled backslash leaves \n as two characters in the script, where printf turns them into
  // line breaks, so the list is office and photo. The default is the second name: a job sent to
  // the first printer would fail the test.
  test::FakePrintService service("office\\nphoto\\n", "photo");
  Printer()->SetOrientation(kLandscape);
  const std::u16string title = u"Show $(touch pwned); `id` 'quoted'";
  ASSERT_TRUE(PrintDib(TwoColourBitmap(40, 20).Get(), title));
  const std::vector<std::string> args = service.LpArgs();
  // Eleven fixed arguments plus the path of the page file. The script writes one argument per
  // line, so a title split at its spaces would raise the count.
  ASSERT_EQ(args.size(), 12u);
  const std::vector<std::string> expected = {"-d", "photo", "-t", WideToUTF8(title), "-n", "1", "-o",
                                             "orientation-requested=4", "-o", "fit-to-page", "--"};
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 11), expected);
  EXPECT_FALSE(test::Exists(service.dir / "pwned"));
  EXPECT_FALSE(test::Exists(args[11])) << "the page file is removed after the job";
  if (!test::HaveTools({"identify"})) GTEST_SKIP() << "no ImageMagick";
  // With a width of 40 the left half ends at x = 20: pixel 1,1 is 0xF0C010, or 240,192,16, and
  // pixel 30,10 is 0x2060A0, or 32,96,160.
  EXPECT_EQ(test::RunOutput({"identify", "-format", "%w %h %[pixel:p{1,1}] %[pixel:p{30,10}]", service.dir / "page.png"}),
            "40 20 srgb(240,192,16) srgb(32,96,160)");
  Printer()->SetOrientation(kPortrait);
}

TEST(Printing, WithoutAPrinterThePrintCommandSaysSo) {
  struct Case {
    const char* name;
    std::string printers, defaultPrinter;
  };
  // Two empty strings make lpstat exit with 1; the second row names a default that is not in the
  // list. Both must end in the same error.
  const Case cases[] = {
      {"no print service", "", ""},
      {"printers but no default", "office\\n", "gone"},
  };
  for (const Case& c : cases) {
    test::FakePrintService service(c.printers, c.defaultPrinter);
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
  test::FakePrintService service("office\\n", "office", 1);
  EXPECT_FALSE(PrintDib(TwoColourBitmap(8, 8).Get(), u"Slideshow")) << "the service refused the job";
  ASSERT_TRUE(test::Exists(service.dir / "lp-args"));
  // The script writes lp-args before it exits with 1, so even the refused job left one. It has to
  // go, or the check after Abort would find it.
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
