// TClipbrd: the toolkit's way to the system clipboard (Unicode text and device-independent
// bitmaps), one process-wide object that winClipbrd makes.
#pragma once
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TBitmap;
class TImage;

class TClipbrd : public TRefObject {
 public:
  // Clears the process-wide reference when it points here.
  void Dispose() override;

  // The clipboard's text up to its first zero; empty when there is none.
  virtual void GetText(std::u16string& text) = 0;
  virtual void SetText(const std::u16string& text) = 0;
  // Puts a bitmap on the clipboard under a name; false when it is empty.
  virtual bool SetBitmap(TBitmap* bitmap, const std::u16string& name);
  virtual bool SetImage(TImage* image) = 0;
  // A new image of the clipboard's bitmap (the caller's reference), or nil.
  virtual TImage* GetImage() = 0;
  // The clipboard's text begins with the text (an empty text: whenever there is text).
  virtual bool TextStartsWith(const std::u16string& text, bool ignoreCase) = 0;
  // Changes whenever the clipboard's contents change.
  virtual void GetSequenceKey(std::string& key) = 0;

 protected:
  ~TClipbrd() override = default;
};

// The process-wide clipboard, nil until winClipbrd installs one.
TClipbrd* Clipbrd();
void SetClipbrd(TClipbrd* clipboard);

}  // namespace slm
