// Operations of the objects editor on a slide's whole object tree: walking the selected objects,
// deleting them, the objects clipboard (copy as text, paste with fresh GUIDs and reconciled picture
// indexes) and moving objects within their parents' child lists.
//
// They change the project document under the states (the objects' blocks), not the states
// themselves: after a delete, paste or move the caller commits and the editor reloads its tree.
// The clipboard is the process-wide TClipbrd; without one nothing is copied or pasted.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace slm {

class TIniFile;
class TIniList;
class TSlmObjectProps;

// The clipboard's text; the window layer's clipboard is opened around the read, as another program
// may hold it. False (text empty) without a clipboard or when it cannot be opened.
bool ReadClipboardText(std::u16string& text);
// The text on the clipboard in place of what it held; false when there is none or it cannot be
// opened.
bool WriteClipboardText(const std::u16string& text);

// A document as a clipboard text: the format name, CR LF, then the document's text without
// byte-order mark; empty when it cannot be written.
std::u16string IniClipboardText(TIniFile* document, const std::u16string& format);
// The document of a clipboard text (the caller's reference): the text must begin with the format
// name, compared exactly or without regard to case, followed by a line break; the rest is read as
// UTF-8. Nil for any other text or when the rest does not load.
TIniFile* IniFromClipboardText(const std::u16string& text, const std::u16string& format, bool ignoreCase);

// The first line of the objects clipboard text.
extern const char16_t kObjectsClipboardHeader[];
// The section that holds the copied object blocks.
extern const char16_t kCopiedObjectsSection[];

// What a walk callback answers.
constexpr int32_t kWalkDescend = 0;    // go on into the object's children
constexpr int32_t kWalkHandled = 1;    // do not descend into its children
constexpr int32_t kWalkStopLevel = 2;  // stop at this level (after descending into the object)
using TSelectedObjectWalk = std::function<int32_t(TIniList* section, TSlmObjectProps* object)>;

// Walks the children of root depth first in child order; the callback runs for each selected
// child (with skipMaskParts, not for a MaskStencil or MaskContent) and is counted. The walk
// descends into every child unless the callback answered kWalkHandled for it. Returns the count.
int32_t ForEachSelectedObject(TIniList* section, TSlmObjectProps* root, const TSelectedObjectWalk& callback,
                              bool skipMaskParts);
// Frees the block of every selected object other than a mask part (its children go with it);
// their states lose their blocks. True when any was deleted.
bool DeleteSelectedObjects(TSlmObjectProps* root);
// Whether any object other than a mask part is selected.
bool HasSelectedObjects(TSlmObjectProps* root);
// Clears the selection of every selected object (and so its remembered keyframe selection).
void DeselectAllObjects(TSlmObjectProps* root);

// The clipboard text of the selected objects (mask parts not on their own; a child travels inside
// its selected parent): the header line, CR LF, then the section with each object's whole block.
// Empty when nothing is selected.
std::u16string ObjectsClipboardText(TSlmObjectProps* root);
// Puts ObjectsClipboardText on the clipboard; with nothing selected the clipboard stays as it was.
bool CopySelectedObjects(TSlmObjectProps* root);
// The clipboard's text begins with the header, without regard to case.
bool ClipboardHasObjects();

// Pastes the objects of a clipboard text into target (a Splitter target: into its parent, just
// before it). A text without the header line, one that does not load or one without object blocks
// changes nothing and answers false; otherwise every object of the slide is deselected, the pasted
// blocks get new GUIDs (keyframes keep theirs), their picture indexes are reconciled with the
// slide's, and guid names the last pasted object. A Splitter is pasted only where CanAddSplitter
// allows one, and only one. A nil target is an assertion.
bool PasteObjectsText(TSlmObjectProps* target, const std::u16string& text, std::u16string& guid);
// PasteObjectsText with the clipboard's text.
bool PasteObjects(TSlmObjectProps* target, std::u16string& guid);
// The object is a slide (it has no parent) and none of its children is a Splitter.
bool CanAddSplitter(TSlmObjectProps* object);

// Moves the selected children of every parent of the tree toward the end of its list (on top) or
// toward the start, by one place or all the way. A Viewport's children stay, a Button's first
// child neither moves nor is passed; selected objects keep their order. True when any moved.
bool MoveSelectedObjects(TSlmObjectProps* root, bool towardEnd, bool oneStep);

}  // namespace slm
