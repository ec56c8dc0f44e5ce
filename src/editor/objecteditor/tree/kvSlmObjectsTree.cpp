/*
 * Shows a tree of slide objects as a flat list of rows, where depth is just an indent and the rows
 * below a parent exist only while it is expanded. SetRoot binds rows to objects through Fill;
 * Expand and Collapse insert and free rows later. Selection and expansion live in flags on the
 * objects, and the tree writes them to a second, committed copy of the objects as well. User input
 * goes from row to tree to list, and the list's notification ends in OnChange. Compound changes
 * run under the list's update lock, and focus moves that must leave the selection alone switch the
 * list to focus-only mode for their duration.
 */
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvPasRes.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/lists/kvFrameTree2.h"

namespace slm {

namespace {

// The compiled-in picture of an icon file.
TImage* CompiledInIcon(const std::u16string& fileName) {
  struct TIcon {
    const char16_t* File;
    TPasRes* (*Open)();
  };
  static const TIcon kIcons[] = {{u"ADDFRAME.bmp", &ResAddFrame},       {u"ADDBOX.bmp", &ResAddBox},
                                 {u"ADDIMAGE.bmp", &ResAddImage},       {u"ADDTEXT.bmp", &ResAddText},
                                 {u"ADDBUTTON.bmp", &ResAddButton},     {u"ADDVIDEO.bmp", &ResAddVideo},
                                 {u"ADDMASKCONT.bmp", &ResAddMaskContent}, {u"MASKSTENCIL.bmp", &ResMaskStencil},
                                 {u"MASKCONTENT.bmp", &ResMaskContent}};
  // The name must match exactly, and a resource is opened only for the entry that matches. An
  // unknown name gives null, which means a row without an icon.
  for (const TIcon& icon : kIcons)
    if (fileName == icon.File) return LoadImageFromStream(icon.Open(), u".bmp", true);
  return nullptr;
}

}  // namespace

// Consulted while a tree loads its icons, on its first IconOf call. Replacing the hook later does
// not change a tree that has already loaded them.
TObjectTreeIconHook ObjectTreeIconHook = &CompiledInIcon;

namespace {

namespace p = platform;

constexpr uint8_t kKeyAlt = 4;
// Kept in the object's TreeNodeFlags rather than in the row, so Fill can restore an expanded
// branch after rows were freed or rebound.
constexpr int32_t kExpandedBit = 1;

// Runs the changes under the list's update lock, also when they throw.
template <class F>
void UnderUpdate(TFrameList* list, F changes) {
  // Calls may nest, as when FocusObjectById expands ancestors inside its own lock. Changes
  // reported meanwhile are marked as pending by TTreeList::Notify.
  list->BeginUpdate();
  try {
    changes();
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
}

std::u16string IdOf(const TSlmObjectProps* object) { return object ? object->GUID.ToWide() : std::u16string(); }

bool ShowsChildren(const TSlmObjectProps* object) { return object->Kind != kKindText; }

// Every shown child of the object, depth first, also inside collapsed parents.
template <class F>
void ForEachShown(TSlmObjectProps* object, F visit) {
  if (object == nullptr) return;
  // Last child first, the same order in which Fill lays out rows, so collected objects come out in
  // the tree's top-to-bottom order.
  for (int32_t i = object->Children.Count() - 1; i >= ShownChildStart(object); --i) {
    TSlmObjectProps* child = object->Children.Get(i);
    visit(child);
    ForEachShown(child, visit);
  }
}

// Unlike ForEachShown this also visits children that never get a row, such as the first child of a
// button or those of a text. DeselectObjects needs that to clear every flag.
template <class F>
void ForEachObject(TSlmObjectProps* object, F visit) {
  if (object == nullptr) return;
  for (TSlmObjectProps* child : object->Children.Items()) {
    visit(child);
    ForEachObject(child, visit);
  }
}

// The walk starts at the parent, so the root does not count as being under itself. A null object
// gives false.
bool IsUnder(TSlmObjectProps* object, TSlmObjectProps* root) {
  for (TSlmObjectProps* s = object ? object->Parent : nullptr; s != nullptr; s = s->Parent)
    if (s == root) return true;
  return false;
}

void WriteRootKey(TSlmObjectProps* root, const std::u16string& value) {
  if (root == nullptr || root->Node == nullptr) return;
  TIniItem* key = root->Node->FindKey(u"$activeobj");
  // An unchanged value is not written again, so repeated focus changes to the same object leave
  // the node untouched.
  if (key != nullptr && key->GetValue() == value) return;
  root->ObtainObjectKey(u"$activeobj")->SetValue(value);
}

}  // namespace

// Kinds without a picture, the splitter among them, give an empty name, which IconOf skips when
// loading.
std::u16string ObjectKindIconFile(uint8_t kind) {
  switch (kind) {
    case kKindFrame: return u"ADDFRAME.bmp";
    case kKindBox: return u"ADDBOX.bmp";
    case kKindImage:
    case kKindAniImage: return u"ADDIMAGE.bmp";
    case kKindText: return u"ADDTEXT.bmp";
    case kKindButton: return u"ADDBUTTON.bmp";
    case kKindVideo: return u"ADDVIDEO.bmp";
    case kKindViewport: return u"ADDMASKCONT.bmp";
    case kKindMaskStencil: return u"MASKSTENCIL.bmp";
    case kKindMaskContent: return u"MASKCONTENT.bmp";
    default: return u"";
  }
}

// The first child index that gets a row. A button with 3 children shows indices 2 and 1 but not 0.
// A text returns its child count, so loops running down to this index do nothing.
int32_t ShownChildStart(const TSlmObjectProps* object) {
  if (object == nullptr) return 0;
  if (object->Kind == kKindText) return object->Children.Count();
  return object->Kind == kKindButton ? 1 : 0;
}

// --- item ----------------------------------------------------------------------------------------

TSlmObjectTreeItem::TSlmObjectTreeItem(TSlmObjectTree* tree, TFrameList* list, int32_t index)
    : TFrameListItem(list, index), Tree(tree) {}

// Rows are reused for other objects, so whatever depends on the object is set again here: the
// cached counterpart, caption, font, alignment and icon. A row that last showed a splitter would
// otherwise keep its colour and centring.
void TSlmObjectTreeItem::Bind(TSlmObjectProps* object, int32_t depth) {
  SLM_ASSERT(object != nullptr, "SlmLib2\\ObjectEditor\\kvSlmObjectsTree: Bind without object");
  Object = object;
  Depth = depth;
  mCommitted = nullptr;
  mCommittedKnown = false;
  // At a scale of 1, depth 0 gives 18 and depth 2 gives 42.
  Indent = Scale(12) + Scale(6) + Scale(12) * depth;
  TFrameCaption* caption = Caption();
  caption->SetSpacing(Scale(6));
  TControlStyles* styles = GetStyles();
  if (object->Kind == kKindSplitter) {
    caption->SetCaption(GetLangText(u"Objects", u"EffectSplitterCaption", u"effect background objects"));
    caption->SetFontColor(Color32ToRGB24(styles->DarkShadowColor));
    caption->SetAlignment(kCaptionAlignCentre);
  } else {
    caption->SetCaption(object->Name.ToWide());
    // The default text colour comes from the list theme, which also gives a focused row its own.
    caption->SetFontInherit(caption->Font, kFontPartAll);
    caption->SetAlignment(kCaptionAlignLeft);
  }
  SetSelectable(true);
  SetIcon(Tree->IconOf(object));
  MarkSizesStale();
  // Called directly because the row may keep its size while its indent, and with it the caption's
  // place, has changed.
  TFrameListItem::AfterResize();
  LayoutExpander();
  Invalidate();
}

// After this, SetSelected touches just the row, so rows left over from an old tree can be reused
// or freed without writing to its objects.
void TSlmObjectTreeItem::Unbind() {
  Object = nullptr;
  mCommitted = nullptr;
  mCommittedKnown = false;
  Expanded = false;
}

void TSlmObjectTreeItem::SetIcon(TImage* image) {
  if (mIcon != nullptr) {
    mIcon->Free();
    mIcon = nullptr;
  }
  if (image == nullptr) return;
  TFrameCaption* caption = Caption();
  TDrawFrame* frame = caption->CreateChildFrame();
  if (frame == nullptr) return;
  TFrameImage* icon = AllocFrameImage(frame);
  // The tree keeps its own reference in mIcons, so the icon control is given one of its own. It is
  // taken after the frame check, so the early return leaves no reference behind.
  image->AddRef();
  icon->SetImage(image, true, kImageSizeToImage, 255);
  mIcon = icon;
}

// Looked up on first use and then kept, including a null result, which is why a separate flag
// records that the lookup was done. Bind and Unbind reset it.
TSlmObjectProps* TSlmObjectTreeItem::Committed() {
  if (!mCommittedKnown && Object != nullptr) {
    mCommittedKnown = true;
    mCommitted = Tree->CommittedOf(Object);
  }
  return mCommitted;
}

bool TSlmObjectTreeItem::HasShownChildren() const {
  return Object != nullptr && ShowsChildren(Object) && Object->Children.Count() > ShownChildStart(Object);
}

void TSlmObjectTreeItem::GetMargins(TMargins& margins) {
  TFrameListItem::GetMargins(margins);
  // A splitter ignores the indent, so its line spans the row at any depth.
  if (Object == nullptr || Object->Kind != kKindSplitter) margins.Left += Indent;
}

int32_t TSlmObjectTreeItem::GetPreferredWidth() { return TFrameListItem::GetPreferredWidth() + Indent; }

int32_t TSlmObjectTreeItem::GetPreferredHeight(int32_t width) {
  (void)width;
  return ScaleY(23);
}

void TSlmObjectTreeItem::AfterResize() {
  TFrameListItem::AfterResize();
  LayoutExpander();
}

void TSlmObjectTreeItem::LayoutExpander() {
  TRect rect{};
  if (HasShownChildren()) {
    TMargins m;
    GetMargins(m);
    // The arrow is fetched just to learn its width and released at once; Paint fetches it again.
    // Without an image a scaled width of 9 is used.
    TImage* arrow = ExpandArrowImageHook ? ExpandArrowImageHook(Expanded, false, GetStyles()->ScaleX) : nullptr;
    const int32_t arrowWidth = arrow ? arrow->Width() : Scale(9);
    if (arrow) arrow->Free();
    // The expander ends just left of the caption. At a scale of 1, with a left margin of 30 and an
    // arrow 9 wide, it runs from 15 to 28.
    const int32_t right = m.Left - Scale(2);
    rect = TRect{right - arrowWidth - 2 * Scale(2), m.Top, right, std::max(mHeight - m.Bottom, m.Top)};
  }
  if (rect.Left == ExpanderRect.Left && rect.Top == ExpanderRect.Top && rect.Right == ExpanderRect.Right &&
      rect.Bottom == ExpanderRect.Bottom)
    return;
  ExpanderRect = rect;
  if (rect.Right > rect.Left) Invalidate();
}

void TSlmObjectTreeItem::Paint(TDrawSurface* surface) {
  TFrameListItem::Paint(surface);
  if (Object == nullptr) return;
  const TRect all{0, 0, mWidth, mHeight};
  if (Object->Kind == kKindSplitter) {
    TFrameCaption* caption = Caption();
    TRect bounds;
    caption->GetBoundsRect(bounds);
    const TRect text = caption->TextRect();
    const int32_t y = mHeight / 2;
    const TArgbColor colour = GetStyles()->ShadowColor;
    // Two one-pixel segments at mid height, on either side of the caption text, so the line does
    // not cross the words.
    surface->FillRect(TRect{bounds.Left, y, bounds.Left + text.Left, y + 1}, colour);
    surface->FillRect(TRect{bounds.Left + text.Right, y, bounds.Right, y + 1}, colour);
    return;
  }
  if (!HasShownChildren() || ExpanderRect.Right <= ExpanderRect.Left) return;
  TImage* arrow = ExpandArrowImageHook ? ExpandArrowImageHook(Expanded, Hot, GetStyles()->ScaleX) : nullptr;
  if (arrow == nullptr) return;
  // Centres the arrow in the expander: between 15 and 28, an arrow 9 wide is drawn at 17.
  const int32_t x = (ExpanderRect.Left + ExpanderRect.Right - arrow->Width()) / 2;
  const int32_t y = (ExpanderRect.Top + ExpanderRect.Bottom - arrow->Height()) / 2;
  surface->DrawBitmap(arrow, all, x, y);
  arrow->Free();
}

int32_t TSlmObjectTreeItem::PtInControl(int32_t x, int32_t y) {
  if (HasShownChildren() && PointInRect(ExpanderRect, x, y)) return 2;
  return TFrameListItem::PtInControl(x, y);
}

// Hot is set while the pointer is over the expander, so a row cannot be selected during that time.
bool TSlmObjectTreeItem::IsSelectable() { return !Hot && TFrameListItem::IsSelectable(); }

void TSlmObjectTreeItem::SetHot(bool hot) {
  if (hot == Hot) return;
  Hot = hot;
  Invalidate();
}

// The expander is tested before anything else: a left press on it toggles the branch and never
// reaches the base, so it neither focuses nor selects the row. Elsewhere a left double click
// toggles, and a right press prepares the context menu that opens on release.
void TSlmObjectTreeItem::MouseEvent(TMouseData* mouse) {
  if (List == nullptr || Object == nullptr) {
    TFrameListItem::MouseEvent(mouse);
    return;
  }
  const bool onExpander = HasShownChildren() && PointInRect(ExpanderRect, mouse->LocalPt.X, mouse->LocalPt.Y);
  if (mouse->Kind == kMouseMove || mouse->Kind == kMouseDown) SetHot(onExpander);
  // The item may go while its own click is handled (a collapse frees the items below it). No
  // reference is taken: the item is freed once; its memory stays until the message ends, and
  // Released() tells what went.
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && onExpander && !mouse->Captured) {
    if (Expanded) Collapse();
    else Expand();
    return;
  }
  if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft && !onExpander) {
    if (Expanded) Collapse();
    else Expand();
    return;
  }
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonRight && !onExpander && !mouse->Captured) {
    mRightPressed = true;
    List->SetFocus();
    // Setting the focus can run handlers that free this row, so nothing of it may be touched
    // before this check.
    if (Released()) return;
    // A row that is already selected just takes the focus, so the menu can act on the whole
    // multiple selection. An unselected row is focused the normal way.
    if (Selected) Tree->FocusObjectById(IdOf(Object));
    else List->SetFocusedChild(this);
    return;
  }
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight) {
    // The menu opens only if the press began on this row. The flag is cleared first because a menu
    // command may free the row.
    if (mRightPressed) {
      mRightPressed = false;
      Tree->ContextMenu(mouse);
    }
    return;
  }
  TFrameListItem::MouseEvent(mouse);
}

void TSlmObjectTreeItem::MouseLeave() {
  SetHot(false);
  TFrameListItem::MouseLeave();
}

void TSlmObjectTreeItem::KeyEvent(TKeyboardData* key) {
  if (key->Kind != kKeyRecordDown || List == nullptr || Object == nullptr) {
    TFrameListItem::KeyEvent(key);
    return;
  }
  const uint8_t mods = key->Modifiers & 0x0F;
  const bool arrow = key->Key == p::VK_LEFT || key->Key == p::VK_RIGHT || key->Key == p::VK_UP || key->Key == p::VK_DOWN;
  if (mods == kKeyAlt && arrow) {
    const int32_t dx = key->Key == p::VK_LEFT ? -1 : key->Key == p::VK_RIGHT ? 1 : 0;
    const int32_t dy = key->Key == p::VK_UP ? -1 : key->Key == p::VK_DOWN ? 1 : 0;
    // Alt with an arrow moves the selected objects on the slide by one view pixel instead of
    // moving through the rows.
    Tree->NudgeSelected(dx, dy);
    key->Handled = true;
    return;
  }
  if (mods != 0 || (key->Key != p::VK_LEFT && key->Key != p::VK_RIGHT)) {
    TFrameListItem::KeyEvent(key);
    return;
  }
  // No reference is taken, as for the mouse.
  TFrameList* list = List;
  UnderUpdate(list, [&] {
    // Left collapses an expanded row, and otherwise goes to the parent unless that is the root,
    // which has no row. Right expands a collapsed row, and on an expanded one moves to the next
    // row, its first shown child.
    if (key->Key == p::VK_LEFT) {
      if (Expanded) Collapse();
      else if (Object->Parent != nullptr && Object->Parent != Tree->Root) Tree->SelectOnlyById(IdOf(Object->Parent));
    } else if (Expanded) {
      if (TFrameListItem* next = list->FindNextItem(this)) list->SetFocusedChild(next);
    } else {
      Expand();
    }
  });
  key->Handled = true;
}

void TSlmObjectTreeItem::SetSelected(bool value) {
  // The object is written only when its flag differs. Fill passes the object's own flag, so
  // filling the list writes nothing back.
  if (Object != nullptr && Object->IsSelected() != value) Tree->WriteSelected(Object, value);
  TFrameListItem::SetSelected(value);
}

void TSlmObjectTreeItem::Expand() {
  if (Expanded || Object == nullptr || !HasShownChildren() || List == nullptr) return;
  TFrameList* list = List;
  UnderUpdate(list, [&] {
    // Decided before the rows are added: the remembered focus is restored only if nothing else has
    // taken the focus since the collapse.
    const bool refocus = list->FocusedItem() == nullptr && !Tree->RememberedFocusId.empty();
    // The count includes rows of nested branches whose expanded bit is set, so the search below
    // covers every row just inserted.
    const int32_t count = Tree->Fill(Object, Index + 1, ShownChildStart(Object), false, Depth + 1);
    Object->ChangeTreeNodeFlag(kExpandedBit, true);
    if (TSlmObjectProps* committed = Committed()) committed->ChangeTreeNodeFlag(kExpandedBit, true);
    Expanded = true;
    if (refocus && list->FocusedItem() == nullptr) {
      for (int32_t i = Index + 1; i <= Index + count && i < list->Count(); ++i) {
        auto* item = static_cast<TSlmObjectTreeItem*>(list->GetItem(i));
        if (IdOf(item->Object) != Tree->RememberedFocusId) continue;
        Tree->FocusKeepingSelection(item);
        Tree->RememberedFocusId.clear();
        break;
      }
    }
    LayoutExpander();
  });
  Invalidate();
}

void TSlmObjectTreeItem::Collapse() {
  if (!Expanded || List == nullptr) return;
  TFrameList* list = List;
  UnderUpdate(list, [&] {
    // The branch ends at the first following row that is not deeper. With depths 0, 1, 2, 1, 0 and
    // this row at index 0, end becomes 4 and rows 3 to 1 are freed.
    int32_t end = Index + 1;
    while (end < list->Count() && static_cast<TSlmObjectTreeItem*>(list->GetItem(end))->Depth > Depth) ++end;
    const int32_t focused = list->FocusedIndex();
    // The focus is taken off a row that is about to go, and its object's id is kept so that a
    // later Expand can give it back.
    if (focused > Index && focused < end) {
      Tree->RememberedFocusId = IdOf(static_cast<TSlmObjectTreeItem*>(list->GetItem(focused))->Object);
      Tree->FocusKeepingSelection(nullptr);
    }
    // The hidden objects keep their selection in their bits.
    const int32_t saved = list->SelectMode;
    list->SelectMode = kSelectFocusOnly;
    // From the end upwards, so that freeing a row does not shift the indices still to be visited.
    for (int32_t i = end - 1; i > Index; --i) list->GetItem(i)->Free();
    list->SelectMode = saved;
    // Only this object's bit is cleared. Expanded objects further down keep theirs, so their
    // branches open again with this one.
    if (Object != nullptr) Object->ChangeTreeNodeFlag(kExpandedBit, false);
    if (TSlmObjectProps* committed = Committed()) committed->ChangeTreeNodeFlag(kExpandedBit, false);
    Expanded = false;
  });
  Invalidate();
}

// --- list ----------------------------------------------------------------------------------------

TTreeList::TTreeList(TSlmObjectTree* tree, TDrawFrame* frame, TListTheme* theme) : TFrameList(frame, theme), Tree(tree) {
  MultiSelect = true;
}

void TTreeList::FocusedChildChanged() {
  // Flags are cleared on the objects and not just on the rows, because selected objects inside
  // collapsed parents have no row for the list to deselect. Focus-only mode skips this step.
  if (SelectMode == kSelectNormal && SelectionFollowsFocus) Tree->DeselectObjects();
  auto* focused = dynamic_cast<TSlmObjectTreeItem*>(FocusedItem());
  // While SetRoot refills the list, rows lose the focus as they go; writing then would overwrite
  // the stored active object.
  if (!Tree->Filling) Tree->WriteActiveObject(IdOf(focused ? focused->Object : nullptr));
  ChangeKeepingStamp();
  TFrameList::FocusedChildChanged();
}

void TTreeList::KeyEvent(TKeyboardData* key) { TFrameList::KeyEvent(key); }

void TTreeList::Change(void* param) {
  // Raised at once, also while an update lock holds the notification back. Focus moves use
  // ChangeKeepingStamp, so the stamp stays the same for them.
  ++Tree->SelectionStamp;
  Notify(param);
}

void TTreeList::ChangeKeepingStamp() { Notify(nullptr); }

void TTreeList::Notify(void* param) {
  // Under a lock only the pending mark remains; the param passed in is not kept.
  if (UpdateLock > 0) {
    ChangePending = true;
    return;
  }
  TFrameList::Change(param);
  // No reference is taken: a handler that frees the tree frees it once; nothing of it is used after.
  if (Tree->OnChange) Tree->OnChange(Tree);
}

// The flags are set on the objects first, in both copies and inside collapsed parents too. When
// the base then selects the rows, their objects already agree and nothing is written twice.
void TTreeList::SelectAll() {
  if (Tree->Root == nullptr || Count() == 0) return;
  UnderUpdate(this, [&] {
    bool changed = false;
    for (TSlmObjectProps* root : {Tree->Root, Tree->CommittedRoot})
      ForEachShown(root, [&](TSlmObjectProps* object) {
        if (object->IsSelected()) return;
        object->SetSelected(true);
        changed = true;
      });
    TFrameList::SelectAll();
    if (changed) Change(nullptr);
  });
}

void TTreeList::DeselectAll() {
  UnderUpdate(this, [&] {
    // The objects go first for the same reason as in SelectAll, and a change is reported only if
    // some flag was really set.
    if (Tree->DeselectObjects()) Change(nullptr);
    TFrameList::DeselectAll();
  });
}

// --- tree ----------------------------------------------------------------------------------------

TSlmObjectTree* CreateObjectTree(TFrameControl* parent) {
  auto* tree = New<TSlmObjectTree>(parent->CreateChildFrame());
  tree->Name = "objecttree";
  return tree;
}

TSlmObjectTree::TSlmObjectTree(TDrawFrame* frame) : TFrameListBox(frame, TDeferList{}) {
  // The base is told to defer the list, because a virtual call made from its constructor would not
  // reach this class's CreateList.
  InitList(GetListTheme(frame));
  FocusOnClick = true;
  ListFillsContent = true;
  if (ClipPanel) ClipPanel->SetColor(GetStyles()->WindowColor);
}

TFrameList* TSlmObjectTree::CreateList(TDrawFrame* frame, TListTheme* theme) {
  return New<TTreeList>(this, frame, theme);
}

void TSlmObjectTree::Dispose() {
  if (!Released()) {
    // The callbacks and roots are dropped before the base takes the rows down, so focus changes
    // during teardown neither reach the owner nor write the active object.
    OnContextMenu = nullptr;
    OnChange = nullptr;
    Source = nullptr;
    View = nullptr;
    Root = nullptr;
    CommittedRoot = nullptr;
    for (TImage*& icon : mIcons) ReleaseRef(icon);
  }
  TFrameListBox::Dispose();
}

TImage* TSlmObjectTree::IconOf(TSlmObjectProps* object) {
  if (!mIconsLoaded) {
    // Set before loading, so an icon that fails to load stays null and is not tried again for each
    // row.
    mIconsLoaded = true;
    for (uint8_t kind = 1; kind < 12; ++kind) {
      const std::u16string file = ObjectKindIconFile(kind);
      if (!file.empty() && ObjectTreeIconHook != nullptr) mIcons[kind] = ObjectTreeIconHook(file);
    }
  }
  // A box with FillMode "Solid" and Alpha1 of 0 gets the frame's icon. If Alpha1 is missing it
  // reads as 255 and the box keeps its own.
  uint8_t kind = object->Kind;
  // A solid box that is fully clear is drawn as a frame.
  if (kind == kKindBox && object->ReadObjectText(u"FillMode", u"") == u"Solid" &&
      ReadInteger(object->FindObjectKey(u"Alpha1"), 255) == 0)
    kind = kKindFrame;
  // The image still belongs to mIcons, so a caller that keeps it must add a reference, as SetIcon
  // does. A kind outside the table gives null.
  return kind < 12 ? mIcons[kind] : nullptr;
}

void TSlmObjectTree::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameListBox::HandleEvent(sender, code, param);
}

void TSlmObjectTree::MouseEvent(TMouseData* mouse) {
  const bool press = mouse->Kind == kMouseDown && !mouse->Captured &&
                     (mouse->Button == kButtonLeft || mouse->Button == kButtonRight);
  if (press) {
    if (List && !List->Focused()) List->SetFocus();
    mRightPressed = mouse->Button == kButtonRight;
    // An empty id matches no object, so a press that reaches the tree itself drops the focus, the
    // active object and the selection.
    SelectOnlyById(u"");
    return;
  }
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight && mRightPressed) {
    mRightPressed = false;
    ContextMenu(mouse);
    return;
  }
  TFrameListBox::MouseEvent(mouse);
}

void TSlmObjectTree::ContextMenu(TMouseData* mouse) {
  if (!OnContextMenu) return;
  // No reference is taken: a command of the menu that frees the tree frees it once.
  OnContextMenu(this, mouse);
}

// Writes rows from the given index on and returns how many, nested ones included. With children A
// and B, where B is expanded and holds C, a fill at 0 puts B at 0, C at 1 and A at 2 and returns
// 3. With reuse, existing rows are overwritten before new ones are made; Expand passes false
// because the rows after it belong to other objects.
int32_t TSlmObjectTree::Fill(TSlmObjectProps* object, int32_t index, int32_t childStart, bool reuse, int32_t depth) {
  int32_t count = 0;
  for (int32_t i = object->Children.Count() - 1; i >= childStart; --i) {
    TSlmObjectProps* child = object->Children.Get(i);
    TSlmObjectTreeItem* item = nullptr;
    if (reuse && index + count < List->Count()) {
      item = static_cast<TSlmObjectTreeItem*>(List->GetItem(index + count));
      item->Expanded = false;
    } else {
      item = New<TSlmObjectTreeItem>(this, List, index + count);
    }
    item->Bind(child, depth);
    item->SetSelected(child->IsSelected());
    ++count;
    const int32_t start = ShownChildStart(child);
    if (ShowsChildren(child) && child->Children.Count() > start && (child->TreeNodeFlags & kExpandedBit) != 0) {
      count += Fill(child, index + count, start, reuse, depth + 1);
      // Set directly rather than through Expand, which would insert the child rows a second time.
      item->Expanded = true;
      item->Invalidate();
    }
  }
  return count;
}

void TSlmObjectTree::SetRoot(TSlmObjectProps* root) {
  // The missing key is taken as the sign that this root has not been opened before.
  const bool firstOpening = root != nullptr && root->Node != nullptr && root->Node->FindKey(u"$trackpos") == nullptr;
  UnderUpdate(List, [&] {
    CommittedRoot = Source && root ? Source->GetCommittedProps() : nullptr;
    // Rows let go of the old objects before the root changes, so nothing done to them later writes
    // into the previous tree.
    for (int32_t i = 0; i < List->Count(); ++i) static_cast<TSlmObjectTreeItem*>(List->GetItem(i))->Unbind();
    Root = root;
    RememberedFocusId.clear();
    // Rebinding is not the user's choice: neither the selection nor the active object follows
    // the focus of items that go.
    const int32_t saved = List->SelectMode;
    List->SelectMode = kSelectFocusOnly;
    Filling = true;
    int32_t count = 0;
    try {
      // Rows are reused in order and the surplus is freed from the end: going from 10 rows to 7
      // rebinds 7 and frees 3.
      count = root ? Fill(root, 0, 0, true, 0) : 0;
      while (List->Count() > count) List->GetItem(List->Count() - 1)->Free();
    } catch (...) {
      Filling = false;
      List->SelectMode = saved;
      throw;
    }
    Filling = false;
    List->SelectMode = saved;
    // Restores the focus the root remembers, expanding parents if necessary, without changing
    // which objects are selected.
    const std::u16string active = root && root->Node ? root->Node->ReadString(u"$activeobj", u"") : u"";
    if (!active.empty()) FocusObjectById(active);
    if (firstOpening) {
      FocusKeepingSelection(nullptr);
      Tree()->Change(nullptr);
    }
  });
  // Runs after the lock has ended and the select mode is restored, so it counts as an ordinary
  // focus change and not as part of the rebinding.
  if (firstOpening && List->Count() > 0) List->SetFocusedChild(List->FindNextItem(nullptr));
}

// Gives null for an object inside a collapsed parent, since it has no row. Callers use that to
// fall back to the object itself.
TSlmObjectTreeItem* TSlmObjectTree::ItemOf(TSlmObjectProps* object) const {
  if (object == nullptr) return nullptr;
  for (int32_t i = 0; i < List->Count(); ++i) {
    auto* item = static_cast<TSlmObjectTreeItem*>(List->GetItem(i));
    if (item->Object == object) return item;
  }
  return nullptr;
}

TSlmObjectTreeItem* TSlmObjectTree::FocusedTreeItem() const {
  return dynamic_cast<TSlmObjectTreeItem*>(List ? List->FocusedItem() : nullptr);
}

TSlmObjectProps* TSlmObjectTree::GetCurrentObject() {
  TSlmObjectTreeItem* item = FocusedTreeItem();
  return item ? item->Object : nullptr;
}

// Walks the objects rather than the rows, so selected objects inside collapsed parents are
// included.
int32_t TSlmObjectTree::GetSelectedObjects(std::vector<TSlmObjectProps*>& list) {
  list.clear();
  ForEachShown(Root, [&](TSlmObjectProps* object) {
    if (object->IsSelected()) list.push_back(object);
  });
  return static_cast<int32_t>(list.size());
}

// A null item drops the focus. The select mode is restored even if a handler throws; otherwise
// later clicks would move the focus without selecting.
void TSlmObjectTree::FocusKeepingSelection(TFrameListItem* item) {
  const int32_t saved = List->SelectMode;
  List->SelectMode = kSelectFocusOnly;
  try {
    List->SetFocusedChild(item);
  } catch (...) {
    List->SelectMode = saved;
    throw;
  }
  List->SelectMode = saved;
}

void TSlmObjectTree::FocusObjectById(const std::u16string& id) {
  if (Root == nullptr || id.empty()) return;
  TSlmObjectProps* object = TSlmObjectProps::FindInTree(Root, WideToByteString(id));
  if (object == nullptr) return;
  TSlmObjectTreeItem* focused = FocusedTreeItem();
  if (focused != nullptr && focused->Object == object) return;
  std::vector<TSlmObjectProps*> ancestors;
  // Collected from the inside out and expanded in reverse, because a parent has a row only after
  // its own parent is expanded. For an object in B in A the list is B, A, and A is opened first.
  for (TSlmObjectProps* s = object->Parent; s != nullptr && s != Root; s = s->Parent) ancestors.push_back(s);
  UnderUpdate(List, [&] {
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
      if (TSlmObjectTreeItem* item = ItemOf(*it)) item->Expand();
    if (TSlmObjectTreeItem* item = ItemOf(object)) FocusKeepingSelection(item);
  });
}

bool TSlmObjectTree::SelectOnlyById(const std::u16string& id) {
  TSlmObjectProps* object =
      Root != nullptr && !id.empty() ? TSlmObjectProps::FindInTree(Root, WideToByteString(id)) : nullptr;
  TSlmObjectTreeItem* item = nullptr;
  if (object != nullptr) {
    // Expands the parents as well, so the object has a row by the time ItemOf looks for it.
    FocusObjectById(id);
    item = ItemOf(object);
  }
  if (item == nullptr) {
    UnderUpdate(List, [&] {
      FocusKeepingSelection(nullptr);
      WriteActiveObject(u"");
      List->DeselectAll();
    });
    return false;
  }
  UnderUpdate(List, [&] {
    // Normally the row already has the focus here, and focusing it again would not select it. The
    // selection is therefore replaced by hand, and the anchor moves to this row.
    if (List->FocusedItem() == item) {
      List->DeselectAll();
      item->SetSelected(true);
      List->Anchor = item;
      Tree()->Change(nullptr);
    } else {
      List->SetFocusedChild(item);
    }
  });
  return true;
}

// Objects outside the current root are refused. Without a row the flag is written straight to the
// object; either way the focus stays where it is.
bool TSlmObjectTree::SetObjectSelected(TSlmObjectProps* object, bool flag) {
  if (object == nullptr || Root == nullptr || !IsUnder(object, Root)) return false;
  if (TSlmObjectTreeItem* item = ItemOf(object)) {
    item->SetSelected(flag);
    Tree()->Change(nullptr);
    return true;
  }
  WriteSelected(object, flag);
  Tree()->Change(nullptr);
  return true;
}

// Goes through the rows, so an id inside a collapsed parent is not counted. The focus is dropped
// first and then given to the topmost match, if there is one.
int32_t TSlmObjectTree::SelectObjectsByIds(const std::vector<std::u16string>& ids) {
  int32_t count = 0;
  UnderUpdate(List, [&] {
    FocusKeepingSelection(nullptr);
    TFrameListItem* first = nullptr;
    for (int32_t i = 0; i < List->Count(); ++i) {
      auto* item = static_cast<TSlmObjectTreeItem*>(List->GetItem(i));
      const std::u16string id = IdOf(item->Object);
      const bool on = !id.empty() && std::find(ids.begin(), ids.end(), id) != ids.end();
      item->SetSelected(on);
      if (!on) continue;
      ++count;
      if (first == nullptr) first = item;
    }
    if (first != nullptr) FocusKeepingSelection(first);
    Tree()->Change(nullptr);
  });
  return count;
}

TSlmObjectProps* TSlmObjectTree::CommittedOf(TSlmObjectProps* object) const {
  if (CommittedRoot == nullptr || object == nullptr) return nullptr;
  // By the path of child indices: an object the undo state holds without a GUID gets another one
  // each time it is loaded.
  std::vector<int32_t> path;
  // For child 2 of the root's child 0 the path is 2, 0; read backwards it leads down through 0 and
  // then 2. This relies on both copies having the same shape. The root itself has an empty path
  // and gives CommittedRoot.
  for (TSlmObjectProps* s = object; s != nullptr && s != Root; s = s->Parent) path.push_back(s->IndexInParent);
  TSlmObjectProps* committed = CommittedRoot;
  for (auto it = path.rbegin(); it != path.rend() && committed != nullptr; ++it) committed = committed->Children.Get(*it);
  return committed;
}

void TSlmObjectTree::WriteSelected(TSlmObjectProps* object, bool on) {
  if (object->IsSelected() != on) object->SetSelected(on);
  if (CommittedRoot == nullptr) return;
  TSlmObjectTreeItem* item = ItemOf(object);
  // A row has its counterpart cached, which saves walking the path again; an object without a row
  // is looked up each time.
  TSlmObjectProps* committed = item ? item->Committed() : CommittedOf(object);
  if (committed != nullptr && committed->IsSelected() != on) committed->SetSelected(on);
}

// Clears the flags in both copies and leaves the rows alone; updating those is up to the caller.
// The result tells whether any flag was set.
bool TSlmObjectTree::DeselectObjects() {
  bool changed = false;
  for (TSlmObjectProps* root : {Root, CommittedRoot})
    ForEachObject(root, [&](TSlmObjectProps* object) {
      if (!object->IsSelected()) return;
      object->SetSelected(false);
      changed = true;
    });
  return changed;
}

void TSlmObjectTree::WriteActiveObject(const std::u16string& id) {
  WriteRootKey(Root, id);
  WriteRootKey(CommittedRoot, id);
}

void TSlmObjectTree::NudgeSelected(int32_t dx, int32_t dy) {
  if (View == nullptr) return;
  TFloatPoint from, to;
  // Both points are converted and subtracted, so the view's offset cancels and just its zoom
  // remains. If (0, 0) maps to (50, 20) and (1, 0) to (50.5, 20), the objects move by 0.5.
  if (!View->ViewToSlide(from, 0, 0) || !View->ViewToSlide(to, static_cast<float>(dx), static_cast<float>(dy))) return;
  auto mover = MakeRef<TSlideViewDragDropHelper>(View);
  mover->CollectSelected();
  // A nudge that reports no move ends here, so it leaves no commit behind.
  if (!mover->Nudge(to.X - from.X, to.Y - from.Y)) return;
  if (Source != nullptr) Source->Commit(kCommitKeepObjects);
}

}  // namespace slm
