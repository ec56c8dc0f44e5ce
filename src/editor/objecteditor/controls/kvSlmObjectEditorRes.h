// The objects editor's compiled-in pictures: each accessor answers a new read-only stream (the
// caller's reference) over a block holding one item named by the picture's file name. Decode with
// LoadImageFromStream naming the extension (".bmp" or ".png") and handing the stream over.
#pragma once

namespace slm {

class TPasRes;

// Kind icons of the objects tree, 32-bit BMP: Box 18 x 17, Button 18 x 12, Frame 18 x 17, Image
// and AniImage 18 x 15, Viewport 18 x 17, Text 16 x 15, Video 18 x 17, MaskContent and
// MaskStencil 18 x 17.
TPasRes* ResAddBox();
TPasRes* ResAddButton();
TPasRes* ResAddFrame();
TPasRes* ResAddImage();
TPasRes* ResAddMaskContent();
TPasRes* ResAddText();
TPasRes* ResAddVideo();
TPasRes* ResMaskContent();
TPasRes* ResMaskStencil();
// The slide view's 7 x 7 centre mark, 32-bit BMP.
TPasRes* ResCentralPoint();
// The property list's chain icons, RGBA PNG: 20 x 8 and, for large display scaling, 32 x 13.
TPasRes* ResLinked100();
TPasRes* ResLinked150();
TPasRes* ResUnlinked100();
TPasRes* ResUnlinked150();
// The dotted grip of the resize panel, RGBA PNG, 32 x 32.
TPasRes* ResTouchResize();

}  // namespace slm
