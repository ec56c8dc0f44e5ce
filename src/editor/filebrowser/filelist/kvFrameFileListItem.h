// TFrameFileListItem: a row of the file list in list and details modes: the entry's icon and name,
// and in details mode its size and date under the columns of a TFrameHeader. The captions are
// made when the row first comes into view (TListBoxItemHelper). FormatFileSize writes the size
// column. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/filebrowser/filelist/kvFileItemData.h"
#include "editor/filebrowser/filelist/kvListBoxItemHelper.h"

namespace slm {

class TFrameHeader;
class TFrameListBox;
class TImage;

// The size in B below 2048, else in whole KB, MB or GB (each step divides by 1024, cut).
std::u16string FormatFileSize(int64_t size);

// The name of the image part in front of a row's name.
extern const char kFrameImageName[];

class TFrameFileListItem : public TFrameListBoxItem {
 public:
  using TMouseCallback = std::function<void(TFrameFileListItem* row, TMouseData* mouse)>;
  using TLeaveCallback = std::function<void(TFrameFileListItem* row)>;

  // A row of the box's list at the index; a nil box makes a probe row outside any list.
  TFrameFileListItem(TFrameListBox* box, TFileItemData* entry, int32_t index);
  void Dispose() override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  // In details mode the size and date columns belong to the row only while it is selected.
  int32_t PtInControl(int32_t x, int32_t y) override;
  // The wheel scrolls the list wherever it turns over the row.
  int32_t HitTestMouse(TMouseData* mouse) override;
  int32_t GetPreferredHeight(int32_t width) override;
  void Realize() override;

  // Switches to details mode under the header (not owned); the captions are made again.
  void BindHeader(TFrameHeader* header);
  void ReleaseCaptions();
  // Takes over the caller's reference.
  void SetIcon(TImage* icon);
  void SetFont(const TFontParams& font);
  int32_t IconSize();
  bool IsInView();
  void Layout();

  TFrameListBox* Box = nullptr;
  TFileItemData* Entry = nullptr;
  TFrameCaption* NameCaption = nullptr;
  TFrameCaption* SizeCaption = nullptr;
  TFrameCaption* DateCaption = nullptr;
  TFrameHeader* Header = nullptr;
  TImage* Icon = nullptr;
  bool Realized = false;
  TFontParams Font;
  TMouseCallback OnMouse;
  TLeaveCallback OnMouseLeave;

 protected:
  ~TFrameFileListItem() override = default;

 private:
  TFrameCaption* MakeCaption(const std::u16string& text);
  // The picture in the name caption's image part, made with its spacer when missing.
  void ShowIcon();
  int32_t Spacing() { return ScaleDown(5); }
};

}  // namespace slm
