// File rows in details mode in a real X11 window: the rows in view show their icon, name, size and
// date under the header; the others stay bare until the wheel brings them into view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/filelist/FileListScreenSupport.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

// Opaque colours that differ from each other and from the white panel, so one sampled pixel tells
// a folder icon from a file icon. Neither is 0, the value IconOnScreen gives when there is nothing
// to sample.
constexpr TArgbColor kFolderColour = 0xFF2060C0u;
constexpr TArgbColor kFileColour = 0xFFE08020u;

class FileListRowsInX11Window : public test::ControlsInXWindowTest {
 protected:
  // The rows were built with bare pointers to these entries, so the entries have to outlast the
  // base class's teardown and are freed after it.
  void TearDown() override {
    test::ControlsInXWindowTest::TearDown();
    for (TFileItemData* entry : entries) entry->Free();
  }
  // The unchecked cast holds because the test puts only TFrameFileListItem rows into this box.
  TFrameFileListItem* Row(int32_t i) { return static_cast<TFrameFileListItem*>(box->List->GetItem(i)); }
  // The colour on the screen in the middle of a row's image part.
  static TArgbColor IconOnScreen(TFrameFileListItem* row) {
    // A row without a name caption leaves part null and the answer 0, so a poll on a bare row
    // keeps waiting instead of dereferencing null.
    TFrameControl* part = row->NameCaption ? row->NameCaption->FirstChild() : nullptr;
    while (part && part->Name != kFrameImageName) part = part->NextSibling();
    if (!part) return 0;
    const TPoint at = ScreenOf(part, part->Width() / 2, part->Height() / 2);
    const test::Picture px = test::ScreenPicture(TRect{at.X, at.Y, at.X + 1, at.Y + 1});
    return px.Pixels.empty() ? 0 : px.Pixels[0];
  }

  std::vector<TFileItemData*> entries;
  TFrameListBox* box = nullptr;
};

TEST_F(FileListRowsInX11Window, RowsInViewShowIconNameSizeAndDate) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  platform::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill file rows");
  form->SetBounds(TRect{60, 60, 580, 420});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 520, 360}, 0xFFFFFFFF);
  // The columns take 220 + 90 + 150 = 460 of the header's 500 pixels. The size column thus spans x
  // 220 to 310, and the pointer at x 260 later lands inside it.
  TFrameHeader* header = AllocFrameHeader(root->CreateChildFrame(), nullptr);
  header->SetBounds(TRect{10, 10, 510, 40});
  const char16_t* names[] = {u"Name", u"Size", u"Date"};
  const int32_t widths[] = {220, 90, 150};
  for (int i = 0; i < 3; ++i) header->AddColumn(widths[i])->SetCaption(names[i]);
  box = CreateFrameListBox(root->Frame(), "files");
  box->SetBounds(TRect{10, header->BoundsRect().Bottom, 510, 350});
  box->ListFillsContent = true;
  New<TListBoxItemHelper>(box);

  box->List->BeginUpdate();
  for (int32_t i = 0; i < 300; ++i) {
    auto* entry = New<TFileItemData>();
    entries.push_back(entry);
    // Row 0 is the up entry, rows 1 to 3 are folders and the rest are photos. The checks below
    // rely on this: row 1 for the folder icon, row 5 for the file icon.
    entry->IsFolder = i < 4;
    entry->FileName = i == 0 ? u".." : entry->IsFolder ? u"folder " + UTF8ToWide(std::to_string(i))
                                                       : u"photo " + UTF8ToWide(std::to_string(i)) + u".jpg";
    if (i > 0) entry->Modified = TSystemTime{2025, 6, 0, 14, 8, 30, 0, 0};
    // The shift stays below 32, so the largest size, 1000 << 31, still fits 64 bits. Row 5 gets
    // 1000 << 5 = 32000 bytes, or 31.25 KB, which the caption check expects as "31 KB".
    entry->Size = int64_t{1000} << (i % 32);
    auto* row = New<TFrameFileListItem>(box, entry, i);
    row->BindHeader(header);
    row->SetIcon(test::PlainIcon(16, entry->IsFolder ? kFolderColour : kFileColour));
  }
  box->List->EndUpdate();

  form->Show();
  platform::SetActiveWindow(form->Handle());
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return host->Presents() > 0 && root->Focused(); })) << "the form never showed";

  // The rows in view carry captions, those below none.
  int32_t first = 0, last = 0;
  auto* helper = box->FindTag<TListBoxItemHelper>();
  ASSERT_NE(helper, nullptr);
  ASSERT_TRUE(helper->VisibleRange(first, last));
  EXPECT_EQ(first, 0);
  for (int32_t i = first; i <= last; ++i) EXPECT_TRUE(Row(i)->Realized) << i;
  // VisibleRange gives an inclusive last row, so last + 1 is the nearest row that must still be
  // bare.
  EXPECT_FALSE(Row(last + 1)->Realized);
  EXPECT_FALSE(Row(299)->Realized);
  EXPECT_EQ(WideToUTF8(Row(0)->SizeCaption->Text), "Up");
  EXPECT_EQ(WideToUTF8(Row(1)->SizeCaption->Text), "Folder");
  EXPECT_EQ(WideToUTF8(Row(5)->SizeCaption->Text), "31 KB");

  // Drawing reaches the screen some time after the form presents, so the pixels are polled rather
  // than read once.
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    return IconOnScreen(Row(1)) == kFolderColour && IconOnScreen(Row(5)) == kFileColour &&
           test::DarkPixels(Row(5)->SizeCaption) > 0 && test::DarkPixels(Row(5)->DateCaption) > 0;
  })) << "the screen never showed the rows' icons and texts: icons " << std::hex << IconOnScreen(Row(1)) << " "
         << IconOnScreen(Row(5)) << std::dec << ", dark " << test::DarkPixels(Row(5)->SizeCaption) << " "
         << test::DarkPixels(Row(5)->DateCaption);
  // Pictures are written only when the variable is set; the checks do not depend on them.
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/file_list_rows.png", test::ScreenPicture(test::ScreenRectOf(root)));

  // The wheel scrolls the list: the rows it brings into view get their captions and show.
  // Over the size column, which a plain row's clicks pass by, the wheel still scrolls.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(Row(3), 260, 5)));
  // Each notch moves the content; as many as it takes to pass the first screenful.
  const int32_t firstLast = last;
  // Stops once the first row in view lies below the old last one, when nothing of the first
  // screenful is left. The cap of 60 notches keeps a list that barely moves from looping on.
  for (int n = 0; n < 60 && first <= firstLast; ++n) {
    // Taken before the click, so the wait below ends on the movement of this very notch and the
    // range is not read too early.
    const int32_t before = box->VertOffset();
    // X reports a wheel turn downwards as a click of button 5.
    ASSERT_TRUE(test::Xdo({"click", "5"}));
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return box->VertOffset() != before; })) << "notch " << n;
    ASSERT_TRUE(helper->VisibleRange(first, last));
  }
  ASSERT_GT(first, firstLast) << "the wheel never scrolled past the first screenful";
  ASSERT_TRUE(helper->VisibleRange(first, last));
  for (int32_t i = first; i <= last; ++i) EXPECT_TRUE(Row(i)->Realized) << i;
  // The last row is still bare, so scrolling fills the rows it reaches and not the whole list.
  EXPECT_FALSE(Row(299)->Realized);
  // The first row may be partly scrolled out at the top, hiding the middle of its icon, so the
  // next one is sampled. It lies beyond row 5, which was on screen before, so it must be a photo
  // with the file colour.
  TFrameFileListItem* shown = Row(first + 1);
  ASSERT_TRUE(test::PumpXUntil(
      app, [&] { return IconOnScreen(shown) == kFileColour && test::DarkPixels(shown->NameCaption) > 0; }))
      << "the rows scrolled in never showed";
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/file_list_rows_scrolled.png", test::ScreenPicture(test::ScreenRectOf(root)));
}

}  // namespace
}  // namespace slm
