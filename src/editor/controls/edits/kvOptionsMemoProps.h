// The text cells of option lists over the editor's own memo: a word-wrapped multi-line text and a
// memo whose value is stored escaped on one line. The toolkit declares their creators;
// InstallOptionsMemoProps fills them at start-up. Main thread only.
#pragma once
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// Word wrap on, lines left-aligned; the value is the text as it stands.
TOptionsProp* AllocOptionsMultilineProp(TDrawFrame* frame);
// Word wrap on, lines left-aligned, the wheel taken by the memo (while focused); the value is the text
// with backslashes doubled and line breaks written "\n", so that an option store holds one line.
TOptionsProp* AllocOptionsMemoProp(TDrawFrame* frame);
// Makes AllocMultilineProp and AllocMemoProp build these cells.
void InstallOptionsMemoProps();

}  // namespace slm
