/*
 * Moves text and pictures between the program and the platform clipboard. Operations that touch
 * its contents hold a TClipboardScope, which opens the clipboard through a counter, so nested
 * operations share one platform open and the last Close ends it. Pictures travel as bare DIB
 * bytes: DibToClipboardData lays them out for writing, and DibFromClipboardData checks foreign
 * bytes and wraps them as a BMP file in memory for TFastDIB to read. InstallClipboard puts one
 * object in place as the program's clipboard and remembers it so that UninstallClipboard can free
 * it.
 */
#include "toolkit/system/winClipbrd.h"

#include <algorithm>
#include <cstring>

#include "foundation/app/winApplication.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace {

// Set only between InstallClipboard and UninstallClipboard; it tells our own object from one that
// other code installed with SetClipbrd.
TClipboard* gOwnClipboard = nullptr;

// Writes the low byte first and does not grow out, so the caller sizes it beforehand: PutLE(out,
// 14, 24, 2) stores 18 00 at offsets 14 and 15.
void PutLE(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Closes what an operation opened, also when it raises.
class TClipboardScope {
 public:
  explicit TClipboardScope(TClipboard* clipboard) : mClipboard(clipboard), mOpen(clipboard->Open()) {}
  ~TClipboardScope() {
    if (mOpen) mClipboard->Close();
  }
  bool IsOpen() const { return mOpen; }

 private:
  TClipboard* mClipboard;
  bool mOpen;
};

}  // namespace

std::vector<uint8_t> DibToClipboardData(TFastDIB* dib) {
  const TDibInfoHeader& h = dib->Info().Header;
  const int32_t bits = dib->BitCount();
  size_t table = 0;
  // Four bytes for each of the 2^bits colours: 64 at 4 bits, 1024 at 8.
  if (bits <= 8) table = size_t(4) << bits;
  else if (dib->BitFields() && (bits == 16 || bits == 32)) table = 12;
  const size_t image = size_t(dib->RowSize()) * size_t(dib->Height());
  std::vector<uint8_t> out(40 + table + image, 0);
  PutLE(out, 0, 40, 4);
  PutLE(out, 4, static_cast<uint32_t>(h.Width), 4);
  PutLE(out, 8, static_cast<uint32_t>(dib->Height()), 4);
  PutLE(out, 12, 1, 2);
  PutLE(out, 14, static_cast<uint32_t>(bits), 2);
  // 3 is BI_BITFIELDS, which tells the reader that three masks stand before the pixels; 0 is plain
  // BI_RGB.
  PutLE(out, 16, table == 12 ? 3u : 0u, 4);
  PutLE(out, 20, static_cast<uint32_t>(image), 4);
  PutLE(out, 24, static_cast<uint32_t>(h.XPelsPerMeter), 4);
  PutLE(out, 28, static_cast<uint32_t>(h.YPelsPerMeter), 4);
  // Colours used stays 0: the table always has all 2^bits entries.
  if (bits <= 8) {
    std::memcpy(out.data() + 40, dib->Info().Colors, table);
  } else if (table == 12) {
    for (int i = 0; i < 3; ++i) PutLE(out, 40 + 4 * size_t(i), dib->Info().Mask(i), 4);
  }
  if (image > 0) std::memcpy(out.data() + 40 + table, dib->Bits(), image);
  return out;
}

TFastDIB* DibFromClipboardData(const std::vector<uint8_t>& data) {
  if (data.size() < 40) return nullptr;
  const uint8_t* p = data.data();
  const uint32_t headerSize = ReadLEUInt32(p);
  const int32_t width = static_cast<int32_t>(ReadLEUInt32(p + 4));
  const int32_t height = static_cast<int32_t>(ReadLEUInt32(p + 8));
  const uint16_t bits = ReadLEUInt16(p + 14);
  const uint32_t compression = ReadLEUInt32(p + 16);
  const uint32_t coloursUsed = ReadLEUInt32(p + 32);
  if (headerSize < 40 || headerSize > data.size()) return nullptr;
  // A negative height is valid in a DIB and means that the rows run from the top, so only its size
  // is limited.
  if (width <= 0 || width > kClipboardMaxSide || height == 0 || height < -kClipboardMaxSide ||
      height > kClipboardMaxSide)
    return nullptr;
  // Where the pixels start: foreign DIBs may carry fewer colours than 2^bits.
  uint64_t offset = headerSize;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    // Zero means a full table, and a count above 2^bits is cut to it: 4 bits with 5 colours used
    // gives 40 + 20 = 60.
    offset += 4ull * (coloursUsed == 0 || coloursUsed > full ? full : coloursUsed);
  } else if (compression == 3 && headerSize == 40) {
    // Only the 40-byte header has its masks behind it; longer headers hold them inside headerSize.
    offset += 12;
  }
  if (offset > data.size()) return nullptr;
  // A BMP file in memory, so that the DIB's own reader checks and decodes the rest.
  std::vector<uint8_t> file(14 + data.size());
  PutLE(file, 0, kBmpType, 2);
  PutLE(file, 2, static_cast<uint32_t>(file.size()), 4);
  // The pixel offset counts from the start of the file, hence the 14 bytes of file header.
  PutLE(file, 10, static_cast<uint32_t>(14 + offset), 4);
  std::memcpy(file.data() + 14, data.data(), data.size());
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(file.data(), static_cast<int32_t>(file.size()));
  stream->SetPosition(0);
  auto dib = MakeRef<TFastDIB>();
  if (!dib->LoadFromStream(stream.Get(), false) || dib->Width() <= 0 || dib->Height() <= 0) return nullptr;
  return dib.Detach();
}

bool TClipboard::Open() {
  if (mOpenCount > 0) {
    ++mOpenCount;
    return true;
  }
  HWND owner = nullptr;
  try {
    // Asking for the window can raise; that counts as a failed open, before any state has changed.
    if (TWinApplication* app = GetWinApplication()) owner = app->Handle();
  } catch (...) {
    return false;
  }
  if (!platform::OpenClipboard(owner)) return false;
  mOwner = owner;
  mOpenCount = 1;
  mEmptied = false;
  return true;
}

void TClipboard::Close() {
  if (mOpenCount <= 0) return;
  if (--mOpenCount == 0) {
    platform::CloseClipboard();
    mOwner = nullptr;
  }
}

void TClipboard::Clear() {
  TClipboardScope scope(this);
  if (scope.IsOpen()) platform::EmptyClipboard();
}

bool TClipboard::ReadText(std::u16string& text) {
  text.clear();
  TClipboardScope scope(this);
  std::vector<uint8_t> data;
  if (!scope.IsOpen() || !platform::GetClipboardData(platform::CF_UNICODETEXT, data)) return false;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (u == 0) break;
    text.push_back(u);
  }
  return true;
}

void TClipboard::GetText(std::u16string& text) { ReadText(text); }

void TClipboard::SetText(const std::u16string& text) {
  TClipboardScope scope(this);
  if (!scope.IsOpen()) return;
  // The extra unit is the terminating zero: "Hi" takes (2 + 1) * 2 = 6 bytes.
  std::vector<uint8_t> data((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  // Runs as a nested open, so the clipboard stays open for the write that follows.
  Clear();
  platform::SetClipboardData(platform::CF_UNICODETEXT, std::move(data));
}

bool TClipboard::TextStartsWith(const std::u16string& text, bool ignoreCase) {
  std::u16string clip;
  // The length test also keeps std::equal from reading past the end of clip.
  if (!ReadText(clip) || clip.size() < text.size()) return false;
  if (!ignoreCase) return std::equal(text.begin(), text.end(), clip.begin());
  return SameTextW(clip.substr(0, text.size()), text);
}

void TClipboard::GetSequenceKey(std::string& key) { key = std::to_string(platform::GetClipboardSequenceNumber()); }

void TClipboard::WriteDib(TFastDIB* dib) {
  TClipboardScope scope(this);
  if (!scope.IsOpen()) return;
  // When a caller keeps the clipboard open over several calls, only the first WriteDib empties it.
  if (!mEmptied) {
    Clear();
    mEmptied = true;
  }
  platform::SetClipboardData(platform::CF_DIB, DibToClipboardData(dib));
}

bool TClipboard::SetBitmap(TBitmap* bitmap, const std::u16string& name) {
  auto* dibBitmap = dynamic_cast<TDibBitmap*>(bitmap);
  if (!dibBitmap) return TClipbrd::SetBitmap(bitmap, name);
  TFastDIB* dib = dibBitmap->Dib();
  if (!dib || dib->Width() <= 0 || dib->Height() <= 0) return false;
  WriteDib(dib);
  mBitmapName = name;
  return true;
}

bool TClipboard::SetImage(TImage* image) {
  if (!image || image->Width() <= 0 || image->Height() <= 0) return false;
  auto* bitmap = dynamic_cast<TDibBitmap*>(image->Store()->GetMipLevel(0, nullptr, TDibBitmap::Class()));
  if (!bitmap || !bitmap->Dib() || bitmap->Dib()->Width() <= 0 || bitmap->Dib()->Height() <= 0) return false;
  WriteDib(bitmap->Dib());
  mBitmapName = image->Name();
  return true;
}

TImage* TClipboard::GetImage() {
  std::vector<uint8_t> data;
  {
    // The block ends this open before decoding starts, since only the copied bytes are needed from
    // there on.
    TClipboardScope scope(this);
    if (!scope.IsOpen() || !platform::GetClipboardData(platform::CF_DIB, data)) return nullptr;
  }
  TFastDIB* dib = DibFromClipboardData(data);
  if (!dib) return nullptr;
  return SysImageFromBitmap(dib->CreateBitmap(true), true, u"");
}

void InstallClipboard() {
  // Our own object goes first and is taken out of Clipbrd(), so the next line cannot free it a
  // second time.
  UninstallClipboard();
  if (TClipbrd* old = Clipbrd()) old->Free();
  gOwnClipboard = New<TClipboard>();
  SetClipbrd(gOwnClipboard);
}

void UninstallClipboard() {
  if (!gOwnClipboard) return;
  TClipboard* own = gOwnClipboard;
  gOwnClipboard = nullptr;
  // An object that others installed in the meantime stays in place; only ours is freed.
  if (Clipbrd() == own) SetClipbrd(nullptr);
  own->Free();
}

}  // namespace slm
