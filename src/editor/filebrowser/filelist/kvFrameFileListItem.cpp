/*
 * Builds and lays out one row of the file list on demand. A new row holds only its entry and font;
 * Realize makes the captions, and Layout returns at once until it has run. SetIcon may come before
 * or after Realize, since the picture is kept and shown once the name caption exists. BindHeader
 * drops the captions, so the row needs Realize again before it shows any text.
 */
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"

#include <algorithm>

#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

const char kFrameImageName[] = "frameimage";

// Each pass tests before it divides, so B, KB and MB run up to 2047: 2047 gives "2047 B" and 2048
// gives "2 KB". 3000000 becomes 2929, still too large for KB, then 2, so "2 MB".
std::u16string FormatFileSize(int64_t size) {
  static const char* const units[] = {" B", " KB", " MB"};
  for (const char* unit : units) {
    if (size < 2048) return UTF8ToWide(std::to_string(size) + unit);
    size /= 1024;
  }
  return UTF8ToWide(std::to_string(size) + " GB");
}

TFrameFileListItem::TFrameFileListItem(TFrameListBox* box, TFileItemData* entry, int32_t index)
    : TFrameListBoxItem(box->List, index), Box(box), Entry(entry) {
  GetFont(Font);
}

void TFrameFileListItem::Dispose() {
  FreeAndNil(Icon);
  TFrameListBoxItem::Dispose();
}

void TFrameFileListItem::MouseEvent(TMouseData* mouse) {
  TFrameListBoxItem::MouseEvent(mouse);
  if (OnMouse) OnMouse(this, mouse);
}

void TFrameFileListItem::MouseLeave() {
  TFrameListBoxItem::MouseLeave();
  if (OnMouseLeave) OnMouseLeave(this);
}

void TFrameFileListItem::AfterResize() {
  TFrameListBoxItem::AfterResize();
  Layout();
}

int32_t TFrameFileListItem::PtInControl(int32_t x, int32_t y) {
  if (Header && x >= Header->GetColumnWidth(0) && !Selected) return 0;
  return TFrameListBoxItem::PtInControl(x, y);
}

int32_t TFrameFileListItem::HitTestMouse(TMouseData* mouse) {
  // The base test is called directly because this class's PtInControl refuses points past the name
  // column on an unselected row, where the wheel must still work.
  if (mouse->Kind == kMouseWheel && TakesWheel) return TFrameListBoxItem::PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y);
  return TFrameListBoxItem::HitTestMouse(mouse);
}

int32_t TFrameFileListItem::GetPreferredHeight(int32_t width) {
  (void)width;
  if (List) return List->Theme->GetItemHeight(Frame());
  return ScaleDown(25);
}

TFrameCaption* TFrameFileListItem::MakeCaption(const std::u16string& text) {
  TDrawFrame* frame = CreateChildFrame();
  if (!frame) return nullptr;
  TFrameCaption* caption = AllocFrameCaption(frame);
  // The colours follow the row's state (selection); the rest is the row's font.
  caption->SetFontInherit(Font, kFontPartColors);
  caption->SetCaption(text);
  return caption;
}

void TFrameFileListItem::ShowIcon() {
  if (!NameCaption) return;
  TFrameImage* part = nullptr;
  for (TFrameControl* c = NameCaption->FirstChild(); c && !part; c = c->NextSibling())
    if (c->Name == kFrameImageName) part = dynamic_cast<TFrameImage*>(c);
  // The part and its spacer are made together; later calls find the part by its name, so a new
  // icon does not add a second spacer.
  if (!part) {
    TDrawFrame* frame = NameCaption->CreateChildFrame();
    if (!frame) return;
    part = AllocFrameImage(frame);
    part->Name = kFrameImageName;
    TDrawFrame* spaceFrame = NameCaption->CreateChildFrame();
    if (spaceFrame) {
      TFramePanel* spacer = AllocFramePanel(spaceFrame, nullptr);
      spacer->SetColor(0);
      spacer->MouseMode = 0;
      spacer->SetSize(Spacing(), 1);
    }
  }
  if (Icon) {
    part->SetImage(Icon, false, kImageSizeToImage, 255);
  } else {
    // An empty part holds the icon's place, so the name does not shift when a picture of this size
    // arrives.
    part->SetImage(nullptr, false, kImageKeepSize, 255);
    part->SetSize(IconSize(), IconSize());
  }
}

void TFrameFileListItem::Realize() {
  if (Realized) return;
  std::u16string name;
  if (Entry) name = Entry->DisplayName.empty() ? Entry->FileName : Entry->DisplayName;
  NameCaption = Caption();
  if (NameCaption) {
    NameCaption->SetFontInherit(Font, kFontPartColors);
    NameCaption->SetCaption(name);
    ShowIcon();
  }
  if (Header && Entry) {
    std::u16string size;
    // The date tells folders apart: one that has a date reads "Folder", one without reads "Up".
    // The date caption below goes by IsUpEntry instead.
    if (!Entry->IsFolder) size = FormatFileSize(Entry->Size);
    else if (Entry->HasDate()) GetLocalText(u"FilePanel", u"FileList_ItemFolder", u"Folder", size);
    else GetLocalText(u"FilePanel", u"FileList_ItemUp", u"Up", size);
    SizeCaption = MakeCaption(size);
    if (!Entry->IsUpEntry()) {
      std::u16string date;
      FormatLocalDate(Entry->Modified, false, date);
      DateCaption = MakeCaption(date + u" " + FormatTimeOfDayW(Entry->Modified, kTimeHours | kTimeMinutes));
    }
  }
  // Must be set before Layout, which does nothing while it is false.
  Realized = true;
  Layout();
  Invalidate();
}

// Icon stays, so the next Realize can show it again. Clearing Realized lets Realize run a second
// time and keeps Layout idle until then.
void TFrameFileListItem::ReleaseCaptions() {
  FreeAndNil(NameCaption);
  FreeAndNil(SizeCaption);
  FreeAndNil(DateCaption);
  Realized = false;
}

void TFrameFileListItem::BindHeader(TFrameHeader* header) {
  ReleaseCaptions();
  Header = header;
}

void TFrameFileListItem::SetIcon(TImage* icon) {
  FreeAndNil(Icon);
  Icon = icon;
  ShowIcon();
}

void TFrameFileListItem::SetFont(const TFontParams& font) {
  Font = font;
  for (TFrameCaption* caption : {NameCaption, SizeCaption, DateCaption})
    if (caption) caption->SetFontInherit(Font, kFontPartColors);
}

int32_t TFrameFileListItem::IconSize() { return ScaleDown(16); }

bool TFrameFileListItem::IsInView() {
  if (!Box || !Box->ClipPanel || !List) return false;
  return RectsOverlap(RectInAncestor(this, Box), RectInAncestor(Box->ClipPanel, Box));
}

void TFrameFileListItem::Layout() {
  if (!Realized) return;
  TMargins m;
  GetMargins(m);
  const int32_t contentHeight = mHeight - m.Top - m.Bottom;
  auto place = [&](TFrameCaption* caption, int32_t left, int32_t width) {
    if (!caption) return;
    width = std::max(width, 0);
    const int32_t height = caption->GetPreferredHeight(width);
    caption->SetBounds(TRect{left, m.Top + (contentHeight - height) / 2, left + width,
                             m.Top + (contentHeight - height) / 2 + height});
  };
  // Width of the icon and its spacer, kept out of the name caption's width. With 16 and 5
  // unscaled, a 180 column and a left margin of 4, the name gets 180 - 4 - 21 = 155.
  const int32_t room = IconSize() + Spacing();
  if (!Header) {
    place(NameCaption, m.Left, mWidth - m.Left - m.Right - room);
    return;
  }
  const int32_t c0 = Header->GetColumnWidth(0), c1 = Header->GetColumnWidth(1), c2 = Header->GetColumnWidth(2);
  place(NameCaption, m.Left, c0 - m.Left - room);
  // A column is cut at the row's right margin. With columns 180, 60 and 120, a row 220 wide and a
  // right margin of 4, the size gets min(60, 36) = 36 and the date min(120, -24), which place
  // raises to 0.
  place(SizeCaption, c0, std::min(c1, mWidth - c0 - m.Right));
  place(DateCaption, c0 + c1, std::min(c2, mWidth - c0 - c1 - m.Right));
}

}  // namespace slm
