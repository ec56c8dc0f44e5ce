// TClipboard: the clipboard of the platform's window layer, owned by the application window while
// open. Every operation opens it for its own duration and does nothing when it cannot.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm {

class TFastDIB;

// Foreign bitmaps larger than this on either side are refused.
constexpr int32_t kClipboardMaxSide = 32768;

class TClipboard : public TClipbrd {
 public:
  void GetText(std::u16string& text) override;
  void SetText(const std::u16string& text) override;
  bool SetBitmap(TBitmap* bitmap, const std::u16string& name) override;
  bool SetImage(TImage* image) override;
  TImage* GetImage() override;
  bool TextStartsWith(const std::u16string& text, bool ignoreCase) override;
  void GetSequenceKey(std::string& key) override;

  // Nested opens only count; false when the clipboard is held elsewhere.
  bool Open();
  void Close();
  void Clear();

  int32_t OpenCount() const { return mOpenCount; }
  const std::u16string& BitmapName() const { return mBitmapName; }

 protected:
  ~TClipboard() override = default;

 private:
  void WriteDib(TFastDIB* dib);
  // The clipboard's text in UTF-16 units up to its zero; false when there is none.
  bool ReadText(std::u16string& text);

  int32_t mOpenCount = 0;
  HWND mOwner = nullptr;
  bool mEmptied = false;
  std::u16string mBitmapName;
};

// The DIB's clipboard bytes: the 40-byte header, the colour table (2^bits entries up to 8 bits)
// or the three bit-field masks, then the pixel rows.
std::vector<uint8_t> DibToClipboardData(TFastDIB* dib);
// A new DIB (the caller's reference) from clipboard bytes; nil when the header is damaged,
// claims more than the data holds, or the picture is too large.
TFastDIB* DibFromClipboardData(const std::vector<uint8_t>& data);

// Frees any earlier clipboard object and installs a new TClipboard as the process-wide one.
void InstallClipboard();
// Frees the clipboard object InstallClipboard made.
void UninstallClipboard();

}  // namespace slm
