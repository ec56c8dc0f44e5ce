/*
 * Collects one print job at a time as a list of picture files and passes it on by running the
 * print service's command-line programs. The printer list and the current index are looked up on
 * first need and then kept. A job runs from BeginDoc through AddPage to EndDoc or Abort; in
 * between, changes of printer, orientation or copies raise EPrinter.
 */
#include "player/printing/portPrinters.h"

#include <sstream>

#include "foundation/desktop/winExec.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// Lines of `lpstat` output in the C locale, so that its words can be read.
std::vector<std::string> LpstatLines(const std::u16string& option) {
  std::string output;
  int32_t exitCode = -1;
  // A failed run gives no lines, so callers cannot tell it from a system without printers.
  if (!RunProgramOutput({u"env", u"LC_ALL=C", u"lpstat", option}, output, &exitCode) || exitCode != 0) return {};
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

const std::vector<std::u16string>& TPrinter::Printers() {
  if (!mListed) {
    // Set before the query, so that an empty answer is kept too and lpstat is not asked for the
    // list again until Refresh.
    mListed = true;
    mPrinters.clear();
    // "-e": one destination name per line.
    for (const std::string& line : LpstatLines(u"-e")) mPrinters.push_back(UTF8ToWide(line));
  }
  return mPrinters;
}

int32_t TPrinter::PrinterIndex() {
  if (mIndex >= 0) return mIndex;
  const std::vector<std::u16string>& printers = Printers();
  const std::string prefix = "system default destination: ";
  for (const std::string& line : LpstatLines(u"-d"))
    if (line.compare(0, prefix.size(), prefix) == 0) {
      const std::u16string name = UTF8ToWide(line.substr(prefix.size()));
      // With the list "Lab", "Office", a default of "Office" gives index 1. A default that is not
      // listed ends in the error below, and mIndex stays -1, so the next call asks again.
      for (size_t i = 0; i < printers.size(); ++i)
        if (printers[i] == name) return mIndex = static_cast<int32_t>(i);
    }
  throw EPrinter("There is no default printer currently selected");
}

void TPrinter::SetPrinterIndex(int32_t index) {
  CheckNotPrinting();
  if (index < -1 || index >= static_cast<int32_t>(Printers().size())) throw EPrinter("Printer selected is not valid");
  mIndex = index;
}

std::u16string TPrinter::PrinterName() { return Printers()[static_cast<size_t>(PrinterIndex())]; }

void TPrinter::CheckNotPrinting() {
  if (mPrinting) throw EPrinter("Printing in progress");
}

void TPrinter::SetOrientation(uint8_t orientation) {
  CheckNotPrinting();
  mOrientation = orientation == kLandscape ? kLandscape : kPortrait;
}

void TPrinter::SetCopies(int32_t copies) {
  CheckNotPrinting();
  mCopies = copies < 1 ? 1 : copies;
}

void TPrinter::BeginDoc() {
  CheckNotPrinting();
  // Called for its exception: without a printer it raises before mPrinting is set, so no job is
  // left open.
  PrinterIndex();
  mPages.clear();
  mPrinting = true;
  mAborted = false;
}

void TPrinter::AddPage(const std::u16string& fileName) {
  if (!mPrinting) throw EPrinter("Printer is not currently printing");
  mPages.push_back(fileName);
}

bool TPrinter::EndDoc() {
  if (!mPrinting) throw EPrinter("Printer is not currently printing");
  mPrinting = false;
  if (mAborted || mPages.empty()) return false;
  // Orientation 3 is portrait, 4 landscape; the service fits each picture to the page.
  std::vector<std::u16string> args = {u"lp", u"-d", PrinterName(), u"-t", Title, u"-n",
                                      UTF8ToWide(std::to_string(mCopies)), u"-o",
                                      mOrientation == kLandscape ? u"orientation-requested=4" : u"orientation-requested=3",
                                      u"-o", u"fit-to-page", u"--"};
  // The files follow the "--", so a name that begins with a dash is not read as an option.
  args.insert(args.end(), mPages.begin(), mPages.end());
  mPages.clear();
  mLastCommand = args;
  int32_t exitCode = -1;
  return RunProgramArgs(args, true, &exitCode) && exitCode == 0;
}

void TPrinter::Abort() {
  if (!mPrinting) throw EPrinter("Printer is not currently printing");
  // Makes EndDoc close the job without building a command. The flag stays set until the next
  // BeginDoc.
  mAborted = true;
  EndDoc();
}

void TPrinter::Refresh() {
  mListed = false;
  mIndex = -1;
}

TPrinter* Printer() {
  static TPrinter* printer = new TPrinter;
  return printer;
}

}  // namespace slm
