/*
 * Turns a bitmap into a one-page print job and lets the user choose the printer it goes to. The
 * pixels are packed in memory as an RGB PNG, written to a temporary folder and handed to the
 * shared printer object by file name. The dialog changes the selection on that same object, so it
 * has to run before the printing call to affect the job.
 */
#include "player/printing/DibPrint.h"

#include <zlib.h>

#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "player/dialogs/winCustomDialog.h"
#include "player/printing/portPrinters.h"

namespace slm {
namespace {

// Appends the value with its highest byte first, the order PNG requires: 258 becomes 00 00 01 02.
void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// have at least four characters, since exactly four are read.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

// Gives an empty string for a null or empty bitmap and when compression fails; PrintDib then
// aborts the job.
std::string EncodePngRgb(TBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0) return {};
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  // Rows are read as 32-bit pixels: other formats go through a converted copy.
  TRef<TDirectBitmap> converted;
  // The reference keeps the copy alive until the function returns, because bitmap points into it
  // from here on.
  if (bitmap->PixelFormat()->BytesPerPixel() != 4) {
    converted = MakeRef<TDirectBitmap>(width, height, FormatA8R8G8B8);
    converted->CopyFrom(bitmap);
    bitmap = converted.Get();
  }
  // Each row: filter 0, then R, G, B.
  std::vector<uint8_t> raw(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  std::vector<uint32_t> row(static_cast<size_t>(width));
  uint8_t* p = raw.data();
  for (int32_t y = 0; y < height; ++y) {
    bitmap->GetPixels32(row.data(), width, 0, 0, y, width);
    *p++ = 0;
    // The top byte, alpha, is dropped: 0xFF102030 is stored as 10 20 30.
    for (uint32_t c : row) {
      *p++ = static_cast<uint8_t>(c >> 16);
      *p++ = static_cast<uint8_t>(c >> 8);
      *p++ = static_cast<uint8_t>(c);
    }
  }
  // The buffer starts at zlib's worst case; compress2 then replaces packedSize with the real
  // length, to which the string is cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return {};
  packed.resize(packedSize);
  std::string header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  // The explicit length is needed because the text contains zero bytes, which would otherwise end
  // it early.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filter 0, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

// True only when the page file was written and EndDoc reported success.
bool PrintDib(TBitmap* bitmap, const std::u16string& title) {
  TPrinter* printer = Printer();
  printer->Title = title;
  printer->BeginDoc();
  std::u16string folder;
  bool written = false;
  try {
    const std::string png = EncodePngRgb(bitmap);
    if (!png.empty()) {
      folder = CreateTempFolder(true);
      const std::u16string file = folder + u"page.png";
      auto stream = MakeRef<TMemoryStream>();
      stream->WriteBuf(png.data(), static_cast<int32_t>(png.size()));
      stream->SetPosition(0);
      written = SaveStreamToFile(stream.Get(), file);
      if (written) printer->AddPage(file);
    }
  } catch (const std::exception&) {
    // Swallowing the exception lets the job already begun still be aborted and the folder released
    // below.
    written = false;
  }
  bool printed = false;
  if (written) {
    printed = printer->EndDoc();
  } else {
    printer->Abort();
  }
  // Released only after the job has ended or been aborted, as the page was passed as a path into
  // this folder.
  if (!folder.empty()) ReleaseTempFolder(folder);
  return printed;
}

bool TPrintDialog::Execute(TFormServices* owner) {
  TPrinter* printer = Printer();
  const std::vector<std::u16string>& printers = printer->Printers();
  const int32_t current = printer->PrinterIndex();
  // Button ids count up from here, so subtracting it gives the list index: 101 selects printer 1.
  constexpr int32_t kFirstPrinter = 100;
  auto dialog = MakeRef<TDialog>();
  dialog->Text = u"Print";
  const int32_t rowHeight = 25, gap = 8, width = 260;
  int32_t top = 12;
  // After the loop, top is the Cancel row: with two printers at 12 and 45 it is 78, making the
  // dialog 115 high before scaling.
  for (size_t i = 0; i < printers.size(); ++i, top += rowHeight + gap) {
    auto* button = New<TDialogButton>(dialog.Get());
    button->Text = printers[i];
    button->Id = static_cast<uint16_t>(kFirstPrinter + i);
    button->Default = static_cast<int32_t>(i) == current;
    button->Left = ScaleByDpi(12), button->Top = ScaleByDpi(top);
    button->Width = ScaleByDpi(width - 24), button->Height = ScaleByDpi(rowHeight);
  }
  auto* cancel = New<TDialogButton>(dialog.Get());
  cancel->Text = u"Cancel";
  cancel->Id = IDCANCEL;
  cancel->Left = ScaleByDpi(width - 12 - 75), cancel->Top = ScaleByDpi(top);
  cancel->Width = ScaleByDpi(75), cancel->Height = ScaleByDpi(rowHeight);
  dialog->Width = ScaleByDpi(width);
  dialog->Height = ScaleByDpi(top + rowHeight + 12);
  dialog->Placement = kPlaceCentreOwner;
  const int32_t result = dialog->Execute(owner);
  // Cancel or any other result outside the printer ids leaves the selection unchanged.
  if (result < kFirstPrinter || result >= kFirstPrinter + static_cast<int32_t>(printers.size())) return false;
  printer->SetPrinterIndex(result - kFirstPrinter);
  return true;
}

}  // namespace slm
