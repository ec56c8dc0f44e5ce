/*
 * Serves the editor's pictures from the program's own resources as read-only streams. Each
 * accessor passes a resource name and a file name to one shared helper, which keeps a reader for
 * every resource asked for so far and returns a new stream over it at each call. The readers stay
 * in a function-level list, so a picture asked for again needs no second read.
 */
#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"

#include <string>
#include <vector>

#include "foundation/streams/kvPasRes.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {

namespace {

// The block of one picture, made from the program resource on first use and kept; a missing
// resource gives an item without data (an empty stream the loaders refuse).
TPasRes* PictureStream(const char16_t* resource, const char* fileName) {
  auto makeReader = [&] {
    return PasResItemsReader({MakePasResItem(fileName, ReadFileBytes(std::u16string(u"RES:") + resource))});
  };
  struct TBlock {
    std::u16string Resource;
    TPasResReader Reader;
  };
  static std::vector<TBlock> blocks;
  // The resource name alone is the key. The file name counts only when the block is made, so two
  // accessors sharing a resource would both see the first one's file name.
  for (const TBlock& block : blocks)
    if (block.Resource == resource) return New<TPasRes>(block.Reader, 1, resource);
  // The reader is built before the list grows, so an exception while reading leaves no entry and
  // the next call reads again.
  blocks.push_back(TBlock{resource, makeReader()});
  return New<TPasRes>(blocks.back().Reader, 1, resource);
}

}  // namespace

TPasRes* ResAddBox() { return PictureStream(u"OEPIC_ADDBOX", "ADDBOX.bmp"); }
TPasRes* ResAddButton() { return PictureStream(u"OEPIC_ADDBUTTON", "ADDBUTTON.bmp"); }
TPasRes* ResAddFrame() { return PictureStream(u"OEPIC_ADDFRAME", "ADDFRAME.bmp"); }
TPasRes* ResAddImage() { return PictureStream(u"OEPIC_ADDIMAGE", "ADDIMAGE.bmp"); }
TPasRes* ResAddMaskContent() { return PictureStream(u"OEPIC_ADDMASKCONT", "ADDMASKCONT.bmp"); }
TPasRes* ResAddText() { return PictureStream(u"OEPIC_ADDTEXT", "ADDTEXT.bmp"); }
TPasRes* ResAddVideo() { return PictureStream(u"OEPIC_ADDVIDEO", "ADDVIDEO.bmp"); }
TPasRes* ResMaskContent() { return PictureStream(u"OEPIC_MASKCONTENT", "MASKCONTENT.bmp"); }
TPasRes* ResMaskStencil() { return PictureStream(u"OEPIC_MASKSTENCIL", "MASKSTENCIL.bmp"); }
TPasRes* ResCentralPoint() { return PictureStream(u"OEPIC_CENTRALPOINT", "CENTRALPOINT.bmp"); }
TPasRes* ResLinked100() { return PictureStream(u"OEPIC_LINKED100", "linked100.png"); }
TPasRes* ResLinked150() { return PictureStream(u"OEPIC_LINKED150", "linked150.png"); }
TPasRes* ResUnlinked100() { return PictureStream(u"OEPIC_UNLINKED100", "unlinked100.png"); }
TPasRes* ResUnlinked150() { return PictureStream(u"OEPIC_UNLINKED150", "unlinked150.png"); }
TPasRes* ResTouchResize() { return PictureStream(u"OEPIC_TOUCHRESIZE", "touchresize.png"); }

}  // namespace slm
