/*
 * Copies, pastes, deletes, deselects and reorders slide objects by changing their nodes in the
 * project document, with the tree of object states as the guide. One walk finds the selection, and
 * copying and deleting hand it callbacks that take a selected object together with its children.
 * Copied nodes go into a separate document whose text starts with a header line; pasting checks
 * that line, loads the text, renews the GUIDs and inserts clones at the target. Reordering first
 * works out a new order in a plain list and then detaches the nodes and inserts them again.
 */
#include "editor/objecteditor/data/kvSlmObjectPropsExt.h"

#include <algorithm>
#include <vector>

#include "document/tree/kvSlmUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/system/kvClipbrd.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {

const char16_t kObjectsClipboardHeader[] = u";SLM Clipboard V9";
const char16_t kCopiedObjectsSection[] = u"CopiedObjects";

namespace {

// With skipMaskParts set, a selected mask part is not reported itself, but the walk still looks
// for selected objects inside it.
bool IsMaskPart(const TSlmObjectProps* state) {
  return state->Kind == kKindMaskStencil || state->Kind == kKindMaskContent;
}

// The walk stops at the first selected object of each level: enough to know there is one.
int32_t CountSelected(TSlmObjectProps* root, bool stopAtFirst) {
  return ForEachSelectedObject(nullptr, root, [stopAtFirst](TIniList*, TSlmObjectProps*) {
    return stopAtFirst ? kWalkStopLevel : kWalkHandled;
  }, true);
}

// Clears the whole subtree, so that no state is left pointing to a node that is about to be freed.
void ForgetNodes(TSlmObjectProps* state) {
  state->Node = nullptr;
  for (TSlmObjectProps* child : state->Children.Items()) ForgetNodes(child);
}

TSlmObjectProps* SlideOf(TSlmObjectProps* state) {
  while (state->Parent != nullptr) state = state->Parent;
  return state;
}

// The objects of a clipboard text in a document of their own; nil when the text is no objects
// text or holds no object block.
TIniFile* LoadClipboardDocument(const std::u16string& text) {
  // Adopt takes over the reference the parser returned, so the early returns release the document.
  // Detach at the end hands that reference to the caller.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(IniFromClipboardText(text, kObjectsClipboardHeader, true));
  if (!document) return nullptr;
  TIniSection* section = document->FindSection(kCopiedObjectsSection);
  if (section == nullptr || section->FirstObject() == nullptr) return nullptr;
  return document.Detach();
}

// Moves the selected entries of the order one place or all the way toward its end, keeping their
// order; one already at the end (or behind such) stays. True when any moved.
bool MoveTowardEnd(std::vector<TSlmObjectProps*>& order, bool oneStep) {
  bool moved = false;
  const int32_t n = static_cast<int32_t>(order.size());
  if (oneStep) {
    // Going from the back lets neighbouring selected entries move as a block. With A and B
    // selected, A B C becomes A C B and then C A B.
    for (int32_t i = n - 2; i >= 0; --i) {
      if (!order[i]->IsSelected() || order[i + 1]->IsSelected()) continue;
      std::swap(order[i], order[i + 1]);
      moved = true;
    }
    return moved;
  }
  // The last place not yet taken by a selected entry. With A and C selected, A B C D first becomes
  // A B D C and then B D A C.
  int32_t free = n - 1;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (!order[i]->IsSelected()) continue;
    if (i != free) {
      // The rotation shifts the entries in between one place forward and leaves those before i
      // alone, so the downward loop stays valid.
      std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + free + 1);
      moved = true;
    }
    --free;
  }
  return moved;
}

bool MoveChildren(TSlmObjectProps* parent, bool towardEnd, bool oneStep) {
  bool moved = false;
  // The call stands left of the "||" so that it runs for each child, even after an earlier one has
  // moved something.
  for (TSlmObjectProps* child : parent->Children.Items()) moved = MoveChildren(child, towardEnd, oneStep) || moved;
  if (parent->Node == nullptr || parent->Kind == kKindViewport || parent->Children.Count() < 2) return moved;
  // A button's first child is its caption: it stays first.
  const int32_t first = parent->Kind == kKindButton ? 1 : 0;
  std::vector<TSlmObjectProps*> order;
  for (int32_t i = first; i < parent->Children.Count(); ++i) {
    TSlmObjectProps* child = parent->Children.Get(i);
    // The nodes are reordered by index within the parent's node, so a child stored elsewhere or
    // without a node leaves this level unchanged.
    if (child->Node == nullptr || child->Node->Parent() != parent->Node) return moved;
    order.push_back(child);
  }
  if (order.size() < 2) return moved;
  const bool changed = towardEnd ? MoveTowardEnd(order, oneStep) : [&] {
    // Moving toward the start is the same task on the reversed list, which is turned back
    // afterwards.
    std::reverse(order.begin(), order.end());
    const bool any = MoveTowardEnd(order, oneStep);
    std::reverse(order.begin(), order.end());
    return any;
  }();
  if (!changed) return moved;
  int32_t start = parent->Node->Count();
  // The lowest index has to be found before any node is detached, since detaching shifts the
  // others. The nodes return side by side from there.
  for (TSlmObjectProps* child : order) start = std::min(start, child->Node->Index());
  // The blocks leave the parent with their references and come back in the new order.
  for (TSlmObjectProps* child : order) child->Node->Detach();
  int32_t at = start;
  for (TSlmObjectProps* child : order) parent->Node->Insert(at++, child->Node);
  return true;
}

}  // namespace

bool ReadClipboardText(std::u16string& text) {
  text.clear();
  TClipbrd* clipboard = Clipbrd();
  if (clipboard == nullptr) return false;
  // A TClipboard has to be opened and closed around the access; another kind of clipboard object
  // is used directly.
  auto* own = dynamic_cast<TClipboard*>(clipboard);
  if (own != nullptr && !own->Open()) return false;
  clipboard->GetText(text);
  if (own != nullptr) own->Close();
  return true;
}

bool WriteClipboardText(const std::u16string& text) {
  TClipbrd* clipboard = Clipbrd();
  if (clipboard == nullptr) return false;
  auto* own = dynamic_cast<TClipboard*>(clipboard);
  if (own != nullptr && !own->Open()) return false;
  clipboard->SetText(text);
  if (own != nullptr) own->Close();
  return true;
}

TIniFile* IniFromClipboardText(const std::u16string& text, const std::u16string& format, bool ignoreCase) {
  const size_t length = format.size();
  // At least one character must follow the name, which also makes the access to text[at] below
  // valid.
  if (length == 0 || text.size() <= length) return nullptr;
  const std::u16string head = text.substr(0, length);
  if (ignoreCase ? !SameTextW(head, format) : head != format) return nullptr;
  // The name must end its line: "name[..." is some other text.
  size_t at = length;
  if (text[at] != u'\r' && text[at] != u'\n') return nullptr;
  // The line may end in CR LF, a single LF or a single CR.
  if (text[at] == u'\r') ++at;
  if (at < text.size() && text[at] == u'\n') ++at;
  const std::string utf8 = WideToUTF8(text.substr(at));
  // The mark makes the loader read the text as UTF-8 whatever the code page.
  auto stream = MakeRef<TMemoryStream>();
  static const uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
  stream->Write(std::span<const uint8_t>(kMark, 3), 0, 3);
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()), 0,
                static_cast<int32_t>(utf8.size()));
  // Writing left the position at the end, so the stream is rewound for the loader to see the mark
  // and the text.
  stream->SetPosition(0);
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromStream(stream.Get())) return nullptr;
  return document.Detach();
}

std::u16string IniClipboardText(TIniFile* document, const std::u16string& format) {
  if (document == nullptr) return {};
  auto stream = MakeRef<TMemoryStream>();
  if (!document->SaveToStream(stream.Get(), false)) return {};
  return format + u"\r\n" +
         UTF8ToWide(std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize())));
}

// kWalkHandled skips the object's children, and kWalkStopLevel still searches them but ends the
// list of siblings. Unselected objects are always searched. The root itself is never reported.
int32_t ForEachSelectedObject(TIniList* section, TSlmObjectProps* root, const TSelectedObjectWalk& callback,
                              bool skipMaskParts) {
  if (root == nullptr) return 0;
  int32_t count = 0;
  for (TSlmObjectProps* child : root->Children.Items()) {
    int32_t answer = kWalkDescend;
    if (child->IsSelected() && !(skipMaskParts && IsMaskPart(child))) {
      answer = callback(section, child);
      ++count;
    }
    if (answer != kWalkHandled) count += ForEachSelectedObject(section, child, callback, skipMaskParts);
    if (answer == kWalkStopLevel) break;
  }
  return count;
}

bool DeleteSelectedObjects(TSlmObjectProps* root) {
  // The objects are collected first, so no node is freed while the walk is running. A selected
  // child of a selected object is not listed, because its node goes with its parent's.
  std::vector<TSlmObjectProps*> doomed;
  ForEachSelectedObject(nullptr, root, [&](TIniList*, TSlmObjectProps* object) {
    doomed.push_back(object);
    return kWalkHandled;
  }, true);
  bool deleted = false;
  for (TSlmObjectProps* object : doomed) {
    // The pointer is saved before ForgetNodes clears it in the state.
    TIniObject* node = object->Node;
    ForgetNodes(object);
    if (node == nullptr || !node->Detach()) continue;
    node->Free();
    deleted = true;
  }
  return deleted;
}

bool HasSelectedObjects(TSlmObjectProps* root) { return CountSelected(root, true) > 0; }

// Unlike the selection walk, this includes the root itself.
void DeselectAllObjects(TSlmObjectProps* root) {
  if (root == nullptr) return;
  if (root->IsSelected()) root->SetSelected(false);
  for (TSlmObjectProps* child : root->Children.Items()) DeselectAllObjects(child);
}

std::u16string ObjectsClipboardText(TSlmObjectProps* root) {
  auto document = MakeRef<TIniFile>();
  // An item without a name becomes the first line of the saved text, the header that
  // ClipboardHasObjects and the paste look for.
  document->Add(New<TIniItem>(TByteString(), WideToByteString(kObjectsClipboardHeader)));
  TIniSection* section = document->FindOrAddSection(kCopiedObjectsSection);
  const int32_t copied = ForEachSelectedObject(section, root, [](TIniList* target, TSlmObjectProps* object) {
    if (object->Node != nullptr)
      TIniObject::Create(target, object->Node->GetName(), object->Node->GetValue())->Assign(object->Node);
    return kWalkHandled;
  }, true);
  // A selected object without a node is counted but not copied, so the count alone does not show
  // that the section holds anything.
  if (copied == 0 || section->FirstObject() == nullptr) return u"";
  auto stream = MakeRef<TMemoryStream>();
  if (!document->SaveToStream(stream.Get(), false)) return u"";
  return UTF8ToWide(std::string(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize())));
}

bool CopySelectedObjects(TSlmObjectProps* root) {
  // With nothing to copy the text is empty, and the clipboard keeps its present contents.
  const std::u16string text = ObjectsClipboardText(root);
  return !text.empty() && WriteClipboardText(text);
}

bool ClipboardHasObjects() {
  TClipbrd* clipboard = Clipbrd();
  // Tests just the header, so a paste can still fail on a text whose section holds no object.
  return clipboard != nullptr && clipboard->TextStartsWith(kObjectsClipboardHeader, true);
}

bool CanAddSplitter(TSlmObjectProps* object) {
  // A splitter belongs directly under the topmost state, so an object with a parent is refused.
  if (object == nullptr || object->Parent != nullptr) return false;
  for (TSlmObjectProps* child : object->Children.Items())
    if (child->Kind == kKindSplitter) return false;
  return true;
}

bool PasteObjectsText(TSlmObjectProps* target, const std::u16string& text, std::u16string& guid) {
  guid.clear();
  SLM_ASSERT(target != nullptr, "PasteObjects: no target");
  if (target->Node == nullptr) return false;
  TIniList* parent = target->Node;
  int32_t at = parent->Count();
  // When the target is a splitter, the blocks go in front of it in its parent. Each insertion
  // raises the index, which keeps their order and keeps them before the splitter.
  if (target->Kind == kKindSplitter) {
    parent = target->Node->Parent();
    if (target->Parent == nullptr || parent == nullptr) return false;
    at = target->Node->Index();
  }
  // The text is loaded before anything is changed, so an unsuitable one leaves the slide and its
  // selection as they were.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(LoadClipboardDocument(text));
  if (!document) return false;
  TIniSection* section = document->FindSection(kCopiedObjectsSection);

  TSlmObjectProps* slide = SlideOf(target);
  DeselectAllObjects(slide);
  // GUIDs and image indexes are adjusted in the loaded document, so the clones made below already
  // carry the new values.
  RenewObjectGuids(section);
  MergeImageIndexes(section, slide->Node);
  bool splitterAllowed = CanAddSplitter(target);
  TIniObject* last = nullptr;
  for (TIniObject* block = section->FirstObject(); block != nullptr; block = section->NextObject(block)) {
    last = block;
    if (IsObjectOfClass(block, u"Splitter")) {
      // A slide has at most one splitter.
      if (!splitterAllowed) continue;
      splitterAllowed = false;
    }
    // The blocks belong to the clipboard document, which is released on return, so clones are
    // inserted. One that is refused is freed here.
    TIniList* copy = block->Clone();
    if (parent->Insert(at, copy)) ++at;
    else copy->Free();
  }
  // There is a last block at this point, because LoadClipboardDocument rejects a section without
  // objects.
  guid = KeyText(last, u"GUID");
  return true;
}

bool PasteObjects(TSlmObjectProps* target, std::u16string& guid) {
  SLM_ASSERT(target != nullptr, "PasteObjects: no target");
  std::u16string text;
  if (!ReadClipboardText(text)) {
    guid.clear();
    return false;
  }
  return PasteObjectsText(target, text, guid);
}

bool MoveSelectedObjects(TSlmObjectProps* root, bool towardEnd, bool oneStep) {
  if (root == nullptr) return false;
  // The root keeps its own place; the reordering applies to its children and the levels below.
  return MoveChildren(root, towardEnd, oneStep);
}

}  // namespace slm
