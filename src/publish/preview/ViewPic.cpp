/*
 * Shows one picture file over a whole monitor and decides what the view command opens.
 * ViewSelectedPicture takes a file from a file list or hands over to the slide preview;
 * ShowPictureView then makes the host form and the view, sizes both to the monitor, loads the
 * picture and runs modally. The view stores no position: painting works it out again through
 * FitPictureRect from the window's current size.
 */
#include "publish/preview/ViewPic.h"

#include <algorithm>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/Unit1.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFileItemData.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/pixels/kvImage.h"
#include "render/device/kxScreen.h"

namespace slm {

TRect FitPictureRect(int32_t width, int32_t height, const TRect& box) {
  const int32_t boxW = box.Right - box.Left, boxH = box.Bottom - box.Top;
  if (width <= 0 || height <= 0 || boxW <= 0 || boxH <= 0) return TRect{};
  int32_t w = width, h = height;
  if (w > boxW || h > boxH) {
    // Cross-multiplying in 64 bits compares the two ratios without rounding or overflow. For
    // 4000x3000 in 1920x1080 it is 4320000 against 5760000, so the height limits: h is 1080, w is
    // 1440 and x becomes 240.
    if (int64_t(width) * boxH >= int64_t(height) * boxW) {
      w = boxW;
      // Half the divisor is added to round to nearest. The minimum of 1 keeps a very flat picture
      // visible: 10000x1 in a box 100 wide would otherwise get height 0.
      h = std::max<int32_t>(1, static_cast<int32_t>((int64_t(height) * boxW + width / 2) / width));
    } else {
      h = boxH;
      w = std::max<int32_t>(1, static_cast<int32_t>((int64_t(width) * boxH + height / 2) / height));
    }
  }
  const int32_t x = box.Left + (boxW - w) / 2, y = box.Top + (boxH - h) / 2;
  return TRect{x, y, x + w, y + h};
}

void TFormView::Dispose() {
  FreeAndNil(mPicture);
  TClosingPreview::Dispose();
}

void TFormView::SetFileName(const std::u16string& fileName) {
  FileName = fileName;
  // Cleared before loading, so a file that cannot be read does not leave the previous picture on
  // show.
  FreeAndNil(mPicture);
  mPicture = LoadImageFile(fileName);
  ListenToHostKeys();
  Invalidate();
}

TRect TFormView::PictureRect() const {
  if (!mPicture) return TRect{};
  return FitPictureRect(mPicture->Width(), mPicture->Height(), TRect{0, 0, Width(), Height()});
}

void TFormView::Paint(TDrawSurface* surface) {
  const TRect client{0, 0, Width(), Height()};
  surface->FillRect(client, 0xFF000000u);
  const TRect r = PictureRect();
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  surface->FillRect(r, GetStyles()->FaceColor | 0xFF000000u);
  const TPoint corners[3] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Left, r.Bottom}};
  // A picture at its own size is drawn one to one; only a reduced one goes through the transform.
  if (r.Right - r.Left == mPicture->Width() && r.Bottom - r.Top == mPicture->Height())
    surface->DrawBitmap(mPicture, client, r.Left, r.Top);
  else
    surface->DrawTransformed(mPicture, corners, true, client);
}

void ShowPictureView(TFormServices* owner, const std::u16string& fileName, const TRect& monitorOf) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TFormView>(root, true, true); },
      kHostPopup);
  // Adopted before the check below, so that the early return releases the services too.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* view = static_cast<TFormView*>(object);
  if (!view || !services) return;
  // This reference keeps the view alive until the modal loop has returned.
  TRef<TFormView> keep = TRef<TFormView>::Share(view);
  TRect monitor;
  kxscreen::FindLargestOverlapMonitor(monitorOf, monitor);
  services->SetBounds(monitor);
  // Relative to the host, which already stands on the monitor, hence the origin 0, 0.
  if (TFrameControl* root = view->HostControl()) view->SetBounds(TRect{0, 0, root->Width(), root->Height()});
  view->SetFileName(fileName);
  services->ShowModal(owner);
}

namespace {

// The list the command reads: the full-screen file view's while it is open, else the panel's.
TFrameFileListHelper* ViewedFileList(TForm1* form, bool& fullView) {
  TFrameFileListHelper* panel = form->FileTree() ? form->FileTree()->FileList() : nullptr;
  TFrameFileListHelper* current = form->MenuPanels.FileList ? form->MenuPanels.FileList() : nullptr;
  fullView = current != nullptr && current != panel;
  return current ? current : panel;
}

}  // namespace

void ViewSelectedPicture(TForm1* form) {
  if (form == nullptr) return;
  // Comes before the checks, so the pane pauses even when nothing opens.
  if (TFrameSlmPreview* pane = form->Preview()) pane->SetPaused(true);
  bool fullView = false;
  TFrameFileListHelper* list = ViewedFileList(form, fullView);
  if (list && (fullView || form->FileListFocused())) {
    const int32_t focused = list->FocusedIndex();
    const TFileItemData* item = list->SelectedCount() == 1 && focused >= 0 ? list->GetItem(focused) : nullptr;
    if (item && !item->Path.empty() && !item->IsUpEntry() && FileExistsW(item->Path)) {
      TRect bounds;
      SafeGetBounds(form->Services(), bounds);
      ShowPictureView(form->Services(), item->Path, bounds);
    }
    // Once a file list is the target, the command ends here even without a file to show; it must
    // not fall through to the slides.
    return;
  }
  TSlmProject* project = form->GetProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (slides && slides->GetCount() > 0 && slides->GetSelectedCount() > 0) form->ShowSlidePreview();
}

}  // namespace slm
