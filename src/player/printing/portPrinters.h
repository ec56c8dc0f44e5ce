// The printer object of the player. Printing goes to the system's print service: the installed
// printers and the default one are what `lpstat` reports, and a job is handed to `lp` as picture
// files with the job's title, copies and orientation (always as an argument vector). Where there is
// no print service or no printer, asking for one raises "There is no default printer currently
// selected". Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

SLM_DECLARE_EXCEPTION(EPrinter, TCommonException)

constexpr uint8_t kPortrait = 0;
constexpr uint8_t kLandscape = 1;

class TPrinter {
 public:
  // The installed printers, read once (an empty list without a print service).
  const std::vector<std::u16string>& Printers();
  // The current printer; on first use the system's default one (the error above when none).
  int32_t PrinterIndex();
  // -1 goes back to the default printer; other values outside the list raise "Printer selected is
  // not valid".
  void SetPrinterIndex(int32_t index);
  std::u16string PrinterName();
  // Not while printing ("Printing in progress").
  void SetOrientation(uint8_t orientation);
  void SetCopies(int32_t copies);
  uint8_t Orientation() const { return mOrientation; }
  int32_t Copies() const { return mCopies; }

  // Not while printing; chooses the printer; the job collects its pages until EndDoc.
  void BeginDoc();
  // Adds a page (a picture file the job reads when it is handed over).
  void AddPage(const std::u16string& fileName);
  // Hands the job to the print service ("Printer is not currently printing" outside a job);
  // false when the service refused it.
  bool EndDoc();
  // Drops the job ("Printer is not currently printing" outside one).
  void Abort();
  // Forgets the printers read (the next use reads them again).
  void Refresh();

  std::u16string Title;
  bool Printing() const { return mPrinting; }
  bool Aborted() const { return mAborted; }
  // The argument vector of the last job handed over (diagnostics).
  const std::vector<std::u16string>& LastCommand() const { return mLastCommand; }

 private:
  void CheckNotPrinting();
  bool mListed = false;
  std::vector<std::u16string> mPrinters;
  int32_t mIndex = -1;
  uint8_t mOrientation = kPortrait;
  int32_t mCopies = 1;
  bool mPrinting = false;
  bool mAborted = false;
  std::vector<std::u16string> mPages;
  std::vector<std::u16string> mLastCommand;
};

// The shared printer, made on first use.
TPrinter* Printer();

}  // namespace slm
