#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "foundation/streams/kvPasRes.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

using test::Narrow;

// Every picture decodes at its size under its file name; the stream gives the shipped file's bytes.
TEST(EditorPictures, EachPictureDecodesAtItsSize) {
  struct Case {
    TPasRes* (*Accessor)();
    const char16_t* Name;
    int32_t Width;
    int32_t Height;
  };
  const Case cases[] = {
      {ResAddBox, u"ADDBOX.bmp", 18, 17},         {ResAddButton, u"ADDBUTTON.bmp", 18, 12},
      {ResAddFrame, u"ADDFRAME.bmp", 18, 17},     {ResAddImage, u"ADDIMAGE.bmp", 18, 15},
      {ResAddMaskContent, u"ADDMASKCONT.bmp", 18, 17}, {ResAddText, u"ADDTEXT.bmp", 16, 15},
      {ResAddVideo, u"ADDVIDEO.bmp", 18, 17},     {ResCentralPoint, u"CENTRALPOINT.bmp", 7, 7},
      {ResMaskContent, u"MASKCONTENT.bmp", 18, 17}, {ResMaskStencil, u"MASKSTENCIL.bmp", 18, 17},
      {ResLinked100, u"linked100.png", 20, 8},    {ResLinked150, u"linked150.png", 32, 13},
      {ResUnlinked100, u"unlinked100.png", 20, 8}, {ResUnlinked150, u"unlinked150.png", 32, 13},
      {ResTouchResize, u"touchresize.png", 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.Name));
    TRef<TPasRes> stream = TRef<TPasRes>::Adopt(c.Accessor());
    EXPECT_EQ(stream->ItemName(), c.Name);
    const std::u16string extension = std::u16string(c.Name).substr(std::u16string(c.Name).rfind(u'.'));
    TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Detach(), extension, true));
    ASSERT_NE(image.Get(), nullptr);
    EXPECT_EQ(image->Width(), c.Width);
    EXPECT_EQ(image->Height(), c.Height);
  }
}

// The centre mark is the 7 x 7 32-bit file we ship (250 bytes), read whole from position 0; a
// position past the end stays at the end and reads nothing.
TEST(EditorPictures, TheCentreMarkStreamIsTheShippedFile) {
  const std::vector<uint8_t> shipped =
      ReadFileBytes(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/builtin/objecteditor/pictures/CENTRALPOINT.bmp"));
  ASSERT_EQ(shipped.size(), 250u);
  TRef<TPasRes> stream = TRef<TPasRes>::Adopt(ResCentralPoint());
  EXPECT_EQ(stream->GetSize(), 250);
  std::vector<uint8_t> read(300);
  EXPECT_EQ(stream->Read(read, 0, 300), 250);
  read.resize(250);
  EXPECT_EQ(read, shipped);
  stream->SetPosition(1000);
  EXPECT_EQ(stream->GetPosition(), 250);
  EXPECT_EQ(stream->Read(read, 0, 10), 0);
}

// The dialogs' padlock and floppy disk: 16 x 16 32-bit pictures of 1,078 bytes, kept once.
TEST(EditorPictures, TheLockAndSavePicturesAreKeptForTheProgram) {
  for (const char16_t* name : {u"RES:EDITORLOCK.BMP", u"RES:EDITORSAVE.BMP"})
    EXPECT_EQ(ReadFileBytes(name).size(), 1078u) << Narrow(name);
  TImage* lock = GetLockPicture();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->Width(), 16);
  EXPECT_EQ(lock->Height(), 16);
  EXPECT_EQ(GetLockPicture(), lock);
  ASSERT_NE(GetSavePicture(), nullptr);
  EXPECT_NE(GetSavePicture(), lock);
  FinalizeObjectEditorControls();
}

}  // namespace
}  // namespace slm
