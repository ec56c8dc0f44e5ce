// The picture view: one picture file over the whole monitor on black, fitted without enlarging and
// centred, its transparent parts over the button face; any key or mouse button closes it. And the
// view command of the file panel and the slide list (Space). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"
#include "publish/preview/PreviewDrawer.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TForm1;
class TImage;

class TFormView : public TClosingPreview {
 public:
  TFormView(TFrameControl* host, bool fitToHost) : TClosingPreview(host, fitToHost) {}
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  // Loads the picture (none when it cannot be read: the view stays black) and listens to the
  // host's keys.
  void SetFileName(const std::u16string& fileName);

  // Where the picture goes in the window; empty without a picture.
  TRect PictureRect() const;
  TImage* Picture() const { return mPicture; }
  std::u16string FileName;

 protected:
  ~TFormView() override = default;

 private:
  TImage* mPicture = nullptr;
};

// A picture of the size fitted into the box keeping its aspect ratio, never enlarged, centred.
TRect FitPictureRect(int32_t width, int32_t height, const TRect& box);

// Shows the view of the file modally over the owner on the monitor of the rectangle.
void ShowPictureView(TFormServices* owner, const std::u16string& fileName, const TRect& monitorOf);

// Space: the picture view of the one selected file of the file panel (or the full-screen file
// view), else the slide preview of the selected slide.
void ViewSelectedPicture(TForm1* form);

}  // namespace slm
