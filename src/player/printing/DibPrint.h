// Printing one picture: PrintDib hands a bitmap to the current printer as a PNG file, fitted to
// the page by the print service; TPrintDialog lets the user choose the printer the next job goes
// to. Main thread only.
#pragma once
#include <string>

namespace slm {

class TBitmap;
class TFormServices;

// The bitmap as a PNG file (8-bit RGB, no alpha); empty for an empty bitmap.
std::string EncodePngRgb(TBitmap* bitmap);

// Prints the bitmap as one page named title. Printer errors (no printer, a job running) raise
// EPrinter; a picture that cannot be written aborts the job and answers false, as does a job the
// print service refuses.
bool PrintDib(TBitmap* bitmap, const std::u16string& title);

class TPrintDialog {
 public:
  // Lists the printers, the current one as the default button; a choice makes that printer
  // current. False when cancelled. Without printers it raises the printer layer's error.
  bool Execute(TFormServices* owner);
};

}  // namespace slm
