/*
 * Keeps a tree on top of a flat list: nodes hold the parent and child links, while the list just
 * has items that are shown or hidden. SetListItem binds a node to an item, fills the caption, puts
 * an arrow control into it and subscribes the node to events. Keys and clicks arrive in
 * HandleEvent and lead to SetExpandState, which updates the subtree's visibility and the arrow
 * under the list's update lock. Nodes do not order their items by themselves, so AssignListIndices
 * has to be called once nodes are bound or moved.
 */
#include "toolkit/lists/kvFrameTree2.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvByteString.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/layout/kvCommFrameIcons.h"

namespace slm {

TExpandArrowImageHook ExpandArrowImageHook = &GetExpandArrowImage;

namespace {
namespace p = platform;
constexpr uint8_t kTreeKeyAlt = 4;
constexpr uint8_t kTreeKeyCtrl = 8;

// Runs the changes under the list's update lock (when there is a list), so it lays out once.
template <class F>
void UnderListUpdate(TFrameList* list, F changes) {
  if (list) list->BeginUpdate();
  try {
    changes();
  } catch (...) {
    // The failing path must end the update too, or the list would stay locked after the exception.
    if (list) list->EndUpdate();
    throw;
  }
  if (list) list->EndUpdate();
}
}  // namespace

// --- expander ------------------------------------------------------------------------------------

TFrameTreeIcon::TFrameTreeIcon(TDrawFrame* frame, int32_t level, uint8_t state, const std::string& id)
    : TFrameControl(frame), Level(level), State(state) {
  // The name is the owning node's Id; TTreeItem::Expander finds this control among the caption's
  // children by it.
  Name = id;
  TakesWheel = false;
  RefreshArrow();
}

void TFrameTreeIcon::Dispose() {
  if (!mReleased) ReleaseRef(Arrow);
  TFrameControl::Dispose();
}

// Cut to whole pixels per level. The control's width and the arrow's x both multiply this same
// step, so rounding cannot push the arrow out on deep levels.
int32_t TFrameTreeIcon::IndentStep() { return static_cast<int32_t>(Indent * GetStyles()->ScaleX); }

// At scale 1.5 with Indent 8 and Level 2 the width is 24 + 2 * 12 = 48. PlaceImage then puts the
// arrow at 2 * 12 + 6 = 30, which leaves 18 pixels for it.
int32_t TFrameTreeIcon::GetPreferredWidth() {
  return static_cast<int32_t>(16 * GetStyles()->ScaleX) + std::max(Level, 0) * IndentStep();
}

int32_t TFrameTreeIcon::GetPreferredHeight(int32_t width) {
  (void)width;
  const int32_t parentHeight = Parent() ? Parent()->Height() : 0;
  return std::max(parentHeight, Arrow ? Arrow->Height() : 0);
}

void TFrameTreeIcon::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  // Applied after the base class, so its limits cannot make the control too narrow for the
  // indented arrow.
  width = std::max(width, GetPreferredWidth());
}

int32_t TFrameTreeIcon::PtInControl(int32_t x, int32_t y) { return TFrameControl::PtInControl(x, y) ? 2 : 0; }

void TFrameTreeIcon::SetState(uint8_t state) {
  if (state == State) return;
  State = state;
  RefreshArrow();
}

void TFrameTreeIcon::RefreshArrow() {
  // The new arrow is fetched before the old reference is released, so a hook that throws leaves
  // Arrow as it was.
  TImage* image = nullptr;
  if (State != kTreeLeaf && ExpandArrowImageHook)
    image = ExpandArrowImageHook(State == kTreeExpanded, Hot != 0, GetStyles()->ScaleX);
  ReleaseRef(Arrow);
  Arrow = image;
  // Made the first time there is an arrow and kept from then on; a leaf merely hides it.
  if (Arrow && !ImageControl) {
    ImageControl = AllocFrameImage(CreateChildFrame());
    ImageControl->HitAlpha = 256;
    ImageControl->SetBackground(0);
    ImageControl->TakesWheel = false;
  }
  if (ImageControl) {
    ImageControl->SetImage(Arrow, false, kImageSizeToImage, 255);
    ImageControl->SetVisible(Arrow != nullptr);
  }
  PlaceImage();
  Invalidate();
}

void TFrameTreeIcon::PlaceImage() {
  if (!ImageControl || !Arrow) return;
  const int32_t x = Level * IndentStep() + static_cast<int32_t>(4 * GetStyles()->ScaleX);
  // An arrow 9 pixels high in a control of 20 gets y = 5; one taller than the control starts at 0
  // rather than above the edge.
  const int32_t y = std::max((mHeight - Arrow->Height()) / 2, 0);
  ImageControl->SetPosition(x, y);
}

TRect TFrameTreeIcon::ArrowRect() const {
  if (!ImageControl || !Arrow || !ImageControl->IsVisible()) return TRect{0, 0, 0, 0};
  TRect r;
  ImageControl->GetBoundsRect(r);
  return r;
}

void TFrameTreeIcon::AfterResize() {
  PlaceImage();
  TFrameControl::AfterResize();
}

void TFrameTreeIcon::MouseEvent(TMouseData* mouse) {
  // The first event after the mouse enters fetches the hot arrow; further moves skip that until
  // MouseLeave resets the flag.
  if (Hot == 0) {
    Hot = 1;
    RefreshArrow();
  }
  TFrameControl::MouseEvent(mouse);
}

void TFrameTreeIcon::MouseLeave() {
  if (Hot != 0) {
    Hot = 0;
    RefreshArrow();
  }
  TFrameControl::MouseLeave();
}

// --- nodes ---------------------------------------------------------------------------------------

TTreeItem::TTreeItem(TTreeItem* parent, const std::string& name) : Name(name) {
  // A fresh GUID keeps expander names apart even when nodes share the same Name.
  Id = GUIDToByteString(NewGUID()).ToStdString();
  Tags = New<TList>();
  if (parent) parent->AddChild(this);
}

void TTreeItem::Dispose() {
  try {
    // Leaving the parent's list first keeps the parent from freeing this node again later.
    if (Parent && Parent->Children) Parent->Children->Remove(this);
    Parent = nullptr;
    ClearChildren();
    FreeAndNil(Children);
    if (Tags) {
      Tags->FreeItems();
      FreeAndNil(Tags);
    }
    ListItem = nullptr;
  } catch (const std::exception&) {
    SLM_REPORT_FAILURE("TTreeItem.Destroy");
  }
  TEventHandler::Dispose();
}

// A child that is already here keeps its place and its index is returned. One that belongs to
// another parent is taken out of that list first, so a node sits under one parent at a time. The
// switch from leaf to collapsed gives the parent an arrow, and the children stay hidden until it
// is expanded.
int32_t TTreeItem::AddChild(TTreeItem* child) {
  SLM_ASSERT(child != nullptr, "TTreeItem.AddChild: no child");
  if (!Children) Children = New<TList>();
  int32_t index = Children->IndexOf(child);
  if (index < 0) {
    if (child->Parent && child->Parent != this && child->Parent->Children) child->Parent->Children->Remove(child);
    child->Parent = this;
    index = Children->Add(child);
  }
  if (ExpandState == kTreeLeaf) SetExpandState(kTreeCollapsed);
  return index;
}

void TTreeItem::DeleteChild(int32_t index) {
  TTreeItem* child = GetChild(index);
  if (!child) return;
  // Unlinked on both sides before Free, because the child's Dispose would otherwise remove itself
  // from this list as well.
  Children->Delete(index);
  child->Parent = nullptr;
  child->Free();
}

void TTreeItem::ClearChildren() {
  while (ChildCount() > 0) DeleteChild(ChildCount() - 1);
}

int32_t TTreeItem::ChildCount() const { return Children ? Children->Count() : 0; }

TTreeItem* TTreeItem::GetChild(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return dynamic_cast<TTreeItem*>(Children->GetItem(index));
}

int32_t TTreeItem::Level() const {
  int32_t level = 0;
  for (TTreeItem* p = Parent; p; p = p->Parent) ++level;
  return level;
}

TTreeItem* TTreeItem::FindChild(const std::string& name) const {
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (TTreeItem* c = GetChild(i); c && c->Name == name) return c;
  return nullptr;
}

// This swaps two siblings and does not shift the ones between: moving A to 2 in A, B, C gives C,
// B, A. An index out of range is ignored. The list items keep their old order until
// AssignListIndices runs.
void TTreeItem::SetChildIndex(int32_t index) {
  if (!Parent || index < 0 || index >= Parent->ChildCount()) return;
  const int32_t own = Parent->Children->IndexOf(this);
  if (own >= 0 && own != index) Parent->Children->Exchange(own, index);
}

// For a node with children A and B, where A has a child A1, and first = 5: the node gets 5, A 6,
// A1 7 and B 8, and the answer is 4. A node without an item uses no index, so its children start
// at first. Hidden items are numbered too.
int32_t TTreeItem::AssignListIndices(TTreeItem* node, int32_t first) {
  if (!node) return 0;
  int32_t placed = 0;
  if (node->ListItem) {
    node->ListItem->SetIndex(first);
    placed = 1;
  }
  for (int32_t i = 0; i < node->ChildCount(); ++i) placed += AssignListIndices(node->GetChild(i), first + placed);
  return placed;
}

TFrameControl* TTreeItem::CaptionControl() { return ListItem ? ListItem->Caption() : nullptr; }

TFrameTreeIcon* TTreeItem::Expander() {
  TFrameControl* caption = CaptionControl();
  if (!caption) return nullptr;
  for (TFrameControl* c = caption->FirstChild(); c; c = c->NextSibling())
    if (c->Name == Id) return dynamic_cast<TFrameTreeIcon*>(c);
  return nullptr;
}

void TTreeItem::Unbind() {
  if (!ListItem) return;
  // The expander and the caption are both reached through ListItem, so it is cleared last.
  if (TFrameTreeIcon* icon = Expander()) icon->Free();
  if (TFrameControl* caption = CaptionControl()) caption->Events()->DetachHandler(this);
  ListItem->Events()->DetachHandler(this);
  ListItem = nullptr;
}

// Binding the same item again does nothing, and nil just unbinds. The node's stored Text goes to
// the new caption, so text set before binding is not lost.
void TTreeItem::SetListItem(TFrameListItem* item) {
  if (item == ListItem) return;
  Unbind();
  ListItem = item;
  if (!item) return;
  item->Caption()->SetCaption(Text);
  UpdateVisibility();
  UpdateIcon();
  CaptionControl()->Events()->AddHandler(kCtlAfterResize, this);
  item->Events()->AddHandlers({kCtlDestroying, kCtlKey, kCtlMouse, kCtlMouseLeave}, this);
}

void TTreeItem::SetText(const std::u16string& text) {
  Text = text;
  if (ListItem) ListItem->Caption()->SetCaption(text);
}

bool TTreeItem::AncestorsExpanded() const {
  for (TTreeItem* p = Parent; p; p = p->Parent)
    if (p->ExpandState != kTreeExpanded) return false;
  return true;
}

// Works from the top down, since a child's item looks at whether its parent's item is visible, and
// that must be settled first. An unbound parent does not hide its children by itself, but its
// expand state still counts. Hidden items also become unselectable.
void TTreeItem::UpdateVisibility() {
  if (ListItem) {
    const bool parentShown = !Parent || !Parent->ListItem || Parent->ListItem->IsVisible();
    const bool shown = parentShown && AncestorsExpanded();
    ListItem->SetVisible(shown);
    ListItem->SetSelectable(shown);
  }
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (TTreeItem* c = GetChild(i)) c->UpdateVisibility();
  if (ListItem && ListItem->Frame()) ListItem->Frame()->CollectDirtyRect();
}

// Setting the current state again changes nothing and fires no event. OnExpandChanged runs after
// this method's own update has ended, though inside ExpandAll the outer update is still open.
void TTreeItem::SetExpandState(uint8_t state) {
  if (state == ExpandState) return;
  ExpandState = state;
  if (ListItem) {
    UnderListUpdate(ListItem->List, [this] {
      UpdateVisibility();
      UpdateIcon();
    });
  }
  if (OnExpandChanged) OnExpandChanged(this);
}

// Children are expanded before the node itself, so OnExpandChanged fires from the deepest nodes
// upwards. Leaves and nodes already expanded are left alone. The outer update joins the nested
// ones into a single layout.
void TTreeItem::ExpandAll() {
  UnderListUpdate(ListItem ? ListItem->List : nullptr, [this] {
    for (int32_t i = 0; i < ChildCount(); ++i)
      if (TTreeItem* child = GetChild(i)) child->ExpandAll();
    if (ExpandState == kTreeCollapsed) SetExpandState(kTreeExpanded);
  });
}

bool TTreeItem::FocusNode(TTreeItem* node) {
  TFrameList* list = ListItem ? ListItem->List : nullptr;
  // A node bound to an item of a different list is refused, since this list cannot focus it.
  if (!node || !node->ListItem || !list || node->ListItem->List != list) return false;
  list->SetFocusedChild(node->ListItem);
  return true;
}

bool TTreeItem::KeyPressed(const TKeyboardData* key) {
  const uint8_t mods = key->Modifiers & 0x0F;
  // Shift passes here because typing + or * may need it; the arrow keys below accept no modifier
  // at all.
  if (mods & (kTreeKeyAlt | kTreeKeyCtrl)) return false;
  // The keypad's keys go down; the main keyboard's +, - and * come as the characters they type
  // (a handled keypad key types none).
  const bool down = key->Kind == kKeyRecordDown;
  const bool typed = key->Kind == kKeyRecordChar;
  const bool expand = (down && key->Key == p::VK_ADD) || (typed && key->Key == u'+');
  const bool collapse = (down && key->Key == p::VK_SUBTRACT) || (typed && key->Key == u'-');
  const bool all = (down && key->Key == p::VK_MULTIPLY) || (typed && key->Key == u'*');
  if (expand || collapse || all) {
    if (all) ExpandAll();
    else if (expand && ExpandState == kTreeCollapsed) SetExpandState(kTreeExpanded);
    else if (collapse && ExpandState == kTreeExpanded) SetExpandState(kTreeCollapsed);
    // Taken even when nothing changed, such as + on a leaf, so HandleEvent marks the key as
    // handled.
    return true;
  }
  if (!down || mods != 0) return false;
  if (key->Key == p::VK_RIGHT) {
    if (ExpandState == kTreeCollapsed) {
      SetExpandState(kTreeExpanded);
      return true;
    }
    return ExpandState == kTreeExpanded && FocusNode(GetChild(0));
  }
  if (key->Key == p::VK_LEFT) {
    if (ExpandState == kTreeExpanded) {
      SetExpandState(kTreeCollapsed);
      return true;
    }
    // A root has no parent, so Left on a collapsed root or a leaf root returns false and the key
    // stays unhandled.
    return FocusNode(Parent);
  }
  return false;
}

void TTreeItem::Toggle() {
  if (ExpandState == kTreeExpanded) SetExpandState(kTreeCollapsed);
  else if (ExpandState == kTreeCollapsed) SetExpandState(kTreeExpanded);
}

void TTreeItem::UpdateIcon() {
  if (!ListItem) return;
  TFrameControl* caption = CaptionControl();
  if (!caption) return;
  // The expander's own resizing would come back here.
  caption->Events()->RemoveHandler(kCtlAfterResize, this);
  TFrameTreeIcon* icon = Expander();
  // The expander is created once per binding; later calls only bring its level, indent, state and
  // size up to date.
  if (!icon) {
    TDrawFrame* frame = caption->Frame()->InsertFrameBefore(nullptr);
    icon = New<TFrameTreeIcon>(frame, Level(), ExpandState, Id);
    icon->Events()->AddHandler(kCtlMouse, this);
  }
  icon->Level = Level();
  icon->Indent = LevelIndent();
  icon->SetState(ExpandState);
  const int32_t width = icon->GetPreferredWidth();
  icon->SetSize(width, icon->GetPreferredHeight(width));
  icon->RefreshArrow();
  // Remembered so that HandleEvent can tell a change of height from other resizes of the caption.
  LastItemHeight = ListItem->Height();
  caption->Events()->AddHandler(kCtlAfterResize, this);
}

void TTreeItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (!ListItem) return;
  if (sender == ListItem && code == kCtlDestroying) {
    TFrameListItem* item = ListItem;
    // Cleared before detaching, so an event that still arrives stops at the ListItem check above.
    ListItem = nullptr;
    item->Events()->DetachHandler(this);
    return;
  }
  if (code == kCtlAfterResize && sender == CaptionControl()) {
    // The arrow is centred by height, so a caption that only changed its width needs no update.
    if (ListItem->Height() != LastItemHeight) UpdateIcon();
    return;
  }
  if (code == kCtlKey && sender == ListItem && param) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (!key->Handled && KeyPressed(key)) key->Handled = true;
    return;
  }
  if (code != kCtlMouse || !param) return;
  auto* mouse = static_cast<TMouseData*>(param);
  TFrameTreeIcon* icon = Expander();
  const bool onItem = sender == ListItem;
  const bool onIcon = icon && sender == icon;
  if (!onItem && !onIcon) return;
  // A left press toggles on the expander, or on the item where the hit code is 2; elsewhere on the
  // item it takes a double click.
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && (onIcon || mouse->HitCode == 2)) {
    Toggle();
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonRight && onItem) {
    if (TFrameList* list = ListItem->List) {
      // The flag is forced on just for this focus change, so the right-clicked item is also
      // selected, and it is restored even when the call throws.
      const bool follows = list->SelectionFollowsFocus;
      list->SelectionFollowsFocus = true;
      try {
        list->SetFocusedChild(ListItem);
      } catch (...) {
        list->SelectionFollowsFocus = follows;
        throw;
      }
      list->SelectionFollowsFocus = follows;
    }
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight) {
    if (OnContextClick) OnContextClick(this, mouse);
  } else if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft && onItem) {
    Toggle();
  }
}

}  // namespace slm
