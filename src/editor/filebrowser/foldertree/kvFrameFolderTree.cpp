#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"

#include <algorithm>
#include <unordered_map>

#include "editor/filebrowser/foldertree/kvFolderWatch.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvIconUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

class TListCall : public TEventHandler {
 public:
  using TCall = std::function<void(TObject* sender, int32_t code, void* param)>;
  explicit TListCall(TCall call) : mCall(std::move(call)) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    TEventHandler::HandleEvent(sender, code, param);
    if (mCall) mCall(sender, code, param);
  }

 private:
  TCall mCall;
};

constexpr char kFolderIconPart[] = "folder-icon";
constexpr uint16_t kKeyF3 = platform::VK_F1 + 2;

bool SameNoCase(const std::string& a, const std::string& b) { return SameTextW(UTF8ToWide(a), UTF8ToWide(b)); }

// The path begins with the prefix, case ignored over the prefix's length.
bool BeginsNoCase(const std::string& path, const std::string& prefix) {
  return prefix.size() <= path.size() && SameNoCase(path.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitFolders(const std::string& relative) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) names.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::u16string FoldedName(const std::u16string& name) {
  return FoldCaseW(name, 1, static_cast<int>(name.size()));
}

}  // namespace

// --- TFolderTreeItem ---------------------------------------------------------------------------

void TFolderTreeItem::Dispose() {
  ReleaseRef(Icon);
  ReleaseRef(Arrow);
  if (TFrameListItem* row = ListItem) {
    SetListItem(nullptr);
    row->Free();
  }
  TTreeItem::Dispose();
}

void TFolderTreeItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  TTreeItem::HandleEvent(sender, code, param);
  if (!ListItem || sender != ListItem) return;
  if (code == kCtlMouse && param) {
    const TPoint at = static_cast<TMouseData*>(param)->LocalPt;
    SetHover(IsOverArrow(at.X, at.Y) ? 2 : 1);
    return;
  }
  if (code == kCtlMouseLeave) {
    SetHover(0);
    return;
  }
  if (code != kCtlKey || !param || !OnKey) return;
  auto* key = static_cast<TKeyboardData*>(param);
  if (!key->Handled && OnKey(key)) key->Handled = true;
}

void TFolderTreeItem::SetText(const std::u16string& text) {
  if (text == Text) return;
  Text = text;
  if (TFrameFolderItem* row = Row()) row->SetCaptionBytes(WideToUTF8(text));
}

void TFolderTreeItem::SetIcon(TImage* icon) {
  if (icon == Icon) {
    ReleaseRef(icon);
    return;
  }
  ReleaseRef(Icon);
  Icon = icon;
  if (TFrameFolderItem* row = Row()) row->ShowIcon(Icon);
}

void TFolderTreeItem::SetHover(uint8_t hover) {
  if (hover == Hover) return;
  Hover = hover;
  UpdateIcon();
}

bool TFolderTreeItem::IsOverArrow(int32_t x, int32_t y) const {
  TFrameFolderItem* row = Row();
  if (!row) return false;
  const TRect r = row->ArrowRect();
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

void TFolderTreeItem::UpdateIcon() {
  ReleaseRef(Arrow);
  TFrameFolderItem* row = Row();
  if (!row) return;
  if (ExpandState != kTreeLeaf && ExpandArrowImageHook)
    Arrow = ExpandArrowImageHook(ExpandState == kTreeExpanded, Hover == 2, row->GetStyles()->ScaleX);
  // The base asks again whenever the caption's height changes from this.
  LastItemHeight = row->Height();
  row->Invalidate();
}

TFolderTreeItem* TFolderTreeItem::FindChildNoCase(const std::string& name) const {
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (auto* child = dynamic_cast<TFolderTreeItem*>(GetChild(i)); child && SameNoCase(child->Name, name)) return child;
  return nullptr;
}

TFrameFolderItem* TFolderTreeItem::Row() const { return dynamic_cast<TFrameFolderItem*>(ListItem); }

std::string NodePath(TTreeItem* node) {
  std::string path;
  for (TTreeItem* n = node; n; n = n->Parent) path = IncludeTrailingBackslashA(n->Name) + path;
  return path;
}

// --- TFrameFolderItem --------------------------------------------------------------------------

TFrameFolderItem::TFrameFolderItem(TFrameListBox* box, TFolderTreeItem* node, int32_t index, int32_t arrowWidth)
    : TFrameListBoxItem(box->List, index), Box(box), Node(node), ArrowWidth(arrowWidth) {}

void TFrameFolderItem::Dispose() {
  StopFolderWatch(Watcher);
  OnFolderChanged = nullptr;
  TFrameListBoxItem::Dispose();
}

bool TFrameFolderItem::IsInView() {
  if (!Box || !Box->ClipPanel || !IsVisible()) return false;
  return RectsOverlap(RectInAncestor(this, Box), RectInAncestor(Box->ClipPanel, Box));
}

void TFrameFolderItem::Realize() {
  if (!IsInView()) return;
  const std::u16string text = UTF8ToWide(CaptionBytes);
  if (CaptionApplied && SameTextW(Caption()->Text, text)) return;
  Caption()->SetCaption(text);
  CaptionApplied = true;
}

void TFrameFolderItem::SetCaptionBytes(const std::string& bytes) {
  CaptionBytes = bytes;
  CaptionApplied = false;
  Realize();
  Invalidate();
}

void TFrameFolderItem::ShowIcon(TImage* icon) {
  TFrameControl* caption = Caption();
  if (!caption) return;
  TFrameImage* part = nullptr;
  for (TFrameControl* c = caption->FirstChild(); c && !part; c = c->NextSibling())
    if (c->Name == kFolderIconPart) part = dynamic_cast<TFrameImage*>(c);
  if (!part) {
    TDrawFrame* frame = caption->CreateChildFrame();
    if (!frame) return;
    part = AllocFrameImage(frame);
    part->Name = kFolderIconPart;
    // The gap between icon and name.
    if (TDrawFrame* gapFrame = caption->CreateChildFrame()) {
      TFramePanel* gap = AllocFramePanel(gapFrame, nullptr);
      gap->SetColor(0);
      gap->MouseMode = 0;
      gap->SetSize(ScaleDown(4), 1);
    }
  }
  if (icon) {
    part->SetImage(icon, false, kImageSizeToImage, 255);
  } else {
    part->SetImage(nullptr, false, kImageKeepSize, 255);
    part->SetSize(ScaleDown(16), ScaleDown(16));
  }
  Invalidate();
}

TRect TFrameFolderItem::ArrowRect() {
  TMargins m;
  TFrameListBoxItem::GetMargins(m);
  const int32_t level = Node ? Node->Level() : 0;
  const int32_t left = ScaleDown(4 + 8 * level);
  return TRect{left, m.Top, left + ArrowWidth, std::max(Height() - m.Bottom, m.Top)};
}

void TFrameFolderItem::GetMargins(TMargins& margins) {
  TFrameListBoxItem::GetMargins(margins);
  margins.Left = ArrowRect().Right + ScaleDown(4);
}

int32_t TFrameFolderItem::PtInControl(int32_t x, int32_t y) {
  const int32_t inherited = TFrameListBoxItem::PtInControl(x, y);
  if (inherited == 0) return 0;
  return Node && Node->IsOverArrow(x, y) ? 2 : inherited;
}

void TFrameFolderItem::Paint(TDrawSurface* surface) {
  TFrameListBoxItem::Paint(surface);
  if (!Node || !Node->Arrow || !IsInView()) return;
  const TRect r = ArrowRect();
  TImage* arrow = Node->Arrow;
  const int32_t x = r.Left + (r.Right - r.Left - arrow->Width()) / 2;
  const int32_t y = r.Top + (r.Bottom - r.Top - arrow->Height()) / 2;
  surface->DrawBitmap(arrow, TRect{0, 0, Width(), Height()}, x, y);
}

int32_t TFrameFolderItem::GetPreferredHeight(int32_t width) {
  return TFrameListBoxItem::GetPreferredHeight(width) + 2 * ScaleDown(1);
}

bool TFrameFolderItem::Watching() const { return Watcher != nullptr; }

void TFrameFolderItem::SetWatch(bool on) {
  if (!on) {
    StopFolderWatch(Watcher);
    return;
  }
  if (Watcher || !Node || (!Node->IsRoot && Node->ExpandState != kTreeExpanded)) return;
  Watcher = StartFolderWatch(UTF8ToWide(NodePath(Node)), 0, [this] {
    if (OnFolderChanged) OnFolderChanged(this);
  });
}

// --- TFrameFolderTree --------------------------------------------------------------------------

TFrameFolderTree::TFrameFolderTree(TDrawFrame* parent) {
  mBox = CreateFrameListBox(parent, "");
  mBox->ListFillsContent = true;
  New<TListBoxItemHelper>(mBox);
  mListHandler = New<TListCall>([this](TObject* sender, int32_t code, void* param) {
    if (code == kCtlFocusedChildChanged) {
      FocusChanged();
      return;
    }
    if (code == kCtlAfterResize) {
      Layout();
      return;
    }
    auto* mouse = static_cast<TMouseData*>(param);
    const bool onList = sender == mBox->List || sender == mBox->ClipPanel;
    if (code == kCtlMouse && onList && mouse && mouse->Kind == kMouseUp &&
        mouse->Button == kButtonRight && OnContextMenu)
      OnContextMenu(this, mouse);
  });
  mBox->List->Events()->AddHandlers({kCtlFocusedChildChanged, kCtlMouse}, mListHandler);
  // Below the last row the pointer is over the box's bare panel, which then takes the mouse.
  mBox->ClipPanel->MouseMode = 1;
  mBox->ClipPanel->Events()->AddHandler(kCtlMouse, mListHandler);
  mBox->Events()->AddHandler(kCtlAfterResize, mListHandler);
  Layout();
  mGenericKey = FolderIconLocation ? FolderIconLocation(u"") : std::u16string();
  mDefaultPicture = LoadIconImage ? LoadIconImage(mGenericKey, 0, IconSize(), IconSize()) : nullptr;
  mIconPool = CreateImageTaskPool([this](int32_t, TObject*& task) { IconArrived(task); });
  // Every row keeps the widest glyph's room, so captions stay put when an arrow turns.
  if (ExpandArrowImageHook)
    for (bool expanded : {false, true}) {
      TImage* arrow = ExpandArrowImageHook(expanded, false, mBox->GetStyles()->ScaleX);
      if (arrow) mArrowWidth = std::max(mArrowWidth, arrow->Width());
      ReleaseRef(arrow);
    }
}

int32_t TFrameFolderTree::IconSize() { return mBox->ScaleDown(16); }

void TFrameFolderTree::UseIconKey(TFolderTreeItem* node, const std::u16string& key) {
  if (key == node->IconKey) return;
  node->IconKey = key;
  if (key.empty() || key == mGenericKey) {
    AddRef(mDefaultPicture);
    node->SetIcon(mDefaultPicture);
    return;
  }
  // Answers find their node by its id: names may hold any character.
  mIconPool->AddTask(UTF8ToWide(node->Id), key, TPoint{IconSize(), IconSize()}, false, false);
  mIconPool->StartNext();
}

void TFrameFolderTree::IconArrived(TObject* object) {
  auto* task = dynamic_cast<TThreadImageData*>(object);
  if (!task) return;
  if (TFolderTreeItem* node = FindById(WideToUTF8(task->Key))) {
    AddRef(task->Picture);
    node->SetIcon(task->Picture);
  }
}

TFolderTreeItem* TFrameFolderTree::FindById(const std::string& id) const {
  std::function<TFolderTreeItem*(TFolderTreeItem*)> find = [&](TFolderTreeItem* node) -> TFolderTreeItem* {
    if (node->Id == id) return node;
    for (int32_t i = 0; i < node->ChildCount(); ++i)
      if (auto* child = dynamic_cast<TFolderTreeItem*>(node->GetChild(i)))
        if (TFolderTreeItem* found = find(child)) return found;
    return nullptr;
  };
  for (TFolderTreeItem* root : mRoots)
    if (TFolderTreeItem* found = find(root)) return found;
  return nullptr;
}

TFrameFolderTree::~TFrameFolderTree() {
  if (mBox && mBox->List) mBox->List->Events()->DetachHandler(mListHandler);
  if (mBox && mBox->ClipPanel) mBox->ClipPanel->Events()->DetachHandler(mListHandler);
  if (mBox) mBox->Events()->DetachHandler(mListHandler);
  FreeAndNil(mListHandler);
  if (mBox && mBox->List) mBox->List->BeginUpdate();
  for (TFolderTreeItem* root : mRoots) FreeSubtree(root);
  mRoots.clear();
  if (mBox && mBox->List) mBox->List->EndUpdate();
  for (TRef<TAsyncFileBrowser>& lister : mListers) {
    lister->Terminate();
    lister->WaitFor();
  }
  mListers.clear();
  // Ends the loader first: icons in flight never arrive.
  FreeAndNil(mIconPool);
  ReleaseRef(mDefaultPicture);
}

int32_t TFrameFolderTree::RowHeight() {
  return mBox->List->Theme->GetItemHeight(mBox->List->Frame()) + 2 * mBox->ScaleDown(1);
}

void TFrameFolderTree::Layout() {
  const int32_t line = 3 * RowHeight();
  mBox->SetVertSteps(TPoint{line, mBox->Height() - std::min(mBox->ScaleDown(10), line)});
}

std::string TFrameFolderTree::RootName(int32_t index) const {
  TFolderTreeItem* root = RootNode(index);
  return root ? root->Name : std::string();
}

TFolderTreeItem* TFrameFolderTree::RootNode(int32_t index) const {
  return index >= 0 && index < RootCount() ? mRoots[index] : nullptr;
}

TFolderTreeItem* TFrameFolderTree::FindRoot(const std::string& path, bool exact) const {
  TFolderTreeItem* best = nullptr;
  for (TFolderTreeItem* root : mRoots) {
    if (exact) {
      if (SameNoCase(root->Name, path)) return root;
    } else if (BeginsNoCase(path, root->Name) && (!best || root->Name.size() > best->Name.size())) {
      best = root;
    }
  }
  return best;
}

int32_t TFrameFolderTree::InsertPosition(const std::u16string& sortText, const std::u16string& group) const {
  const bool drives = group == u"drives";
  for (int32_t i = 0; i < RootCount(); ++i) {
    TFolderTreeItem* root = mRoots[i];
    if (CompareNamesNatural(root->Group, group) != 0) continue;
    const std::u16string other = drives ? UTF8ToWide(root->Name) : root->Text;
    if (CompareNamesNatural(other, sortText) > 0) return i;
  }
  return RootCount();
}

bool TFrameFolderTree::AddRoot(const std::string& rawPath, const std::u16string& caption, const std::u16string& group,
                               TFolderRequest request) {
  const std::string path = IncludeTrailingBackslashA(rawPath);
  if (!request) {
    TRef<TAsyncFileBrowser> lister = MakeRef<TAsyncFileBrowser>(UTF8ToWide(path), [this](int32_t code, TObject*& object) {
      if (code != kFolderListedCode) return;
      if (auto* listing = dynamic_cast<TThreadFileList*>(object)) ListingArrived(listing);
    });
    mListers.push_back(lister);
    TAsyncFileBrowser* raw = lister.Get();
    request = [raw](TTreeItem* node, const std::string& folder, bool urgent) { raw->Request(node, "", folder, urgent); };
  }
  if (TFolderTreeItem* root = FindRoot(path, true)) {
    if (TFrameFolderItem* row = root->Row()) row->Request = request;
    root->SetText(caption);
    UseIconKey(root, FolderIconLocation ? FolderIconLocation(UTF8ToWide(path)) : std::u16string());
    return false;
  }
  const int32_t position = InsertPosition(group == u"drives" ? UTF8ToWide(path) : caption, group);
  TFolderTreeItem* node = AddNode(nullptr, path, position);
  node->SetExpandState(kTreeLeaf);
  node->Group = group;
  node->SetText(caption);
  UseIconKey(node, FolderIconLocation ? FolderIconLocation(UTF8ToWide(path)) : std::u16string());
  node->IsRoot = true;
  mRoots.insert(mRoots.begin() + position, node);
  if (TFrameFolderItem* row = node->Row()) row->Request = request;
  Reorder();
  request(node, "", true);
  if (!mPendingPath.empty() && BeginsNoCase(mPendingPath, path)) SelectPath(true);
  return true;
}

TFolderTreeItem* TFrameFolderTree::AddNode(TTreeItem* parent, const std::string& name, int32_t) {
  auto* node = New<TFolderTreeItem>(parent, name);
  node->ExpandState = kTreeCollapsed;
  node->OnExpandChanged = [this](TTreeItem* n) { ExpandChanged(n); };
  node->OnKey = [this](TKeyboardData* key) { return HandleKey(key); };
  node->OnContextClick = [this](TTreeItem* clicked, TMouseData* mouse) {
    if (clicked->ListItem) mBox->List->SetFocusedChild(clicked->ListItem);
    if (OnContextMenu) OnContextMenu(this, mouse);
  };
  auto* row = New<TFrameFolderItem>(mBox, node, mBox->List->Count(), mArrowWidth);
  row->OnFolderChanged = [this](TFrameFolderItem* changed) { RequestChildren(changed->Node); };
  // The row's caption stays empty until the row comes into view.
  node->SetListItem(row);
  node->SetText(UTF8ToWide(name));
  AddRef(mDefaultPicture);
  node->SetIcon(mDefaultPicture);
  return node;
}

bool TFrameFolderTree::RemoveRoot(const std::string& path) {
  TFolderTreeItem* root = FindRoot(IncludeTrailingBackslashA(path), true);
  if (!root) return false;
  std::erase(mRoots, root);
  mBox->List->BeginUpdate();
  FreeSubtree(root);
  mBox->List->EndUpdate();
  return true;
}

void TFrameFolderTree::FreeSubtree(TFolderTreeItem* node) {
  // Rows go with their nodes (TFolderTreeItem::Dispose), children first.
  node->OnExpandChanged = nullptr;
  while (node->ChildCount() > 0) {
    auto* child = dynamic_cast<TFolderTreeItem*>(node->GetChild(node->ChildCount() - 1));
    if (!child) {
      node->DeleteChild(node->ChildCount() - 1);
      continue;
    }
    FreeSubtree(child);
  }
  if (node->Parent) {
    node->Parent->DeleteChild(node->Parent->Children->IndexOf(node));
  } else {
    node->Free();
  }
}

void TFrameFolderTree::Reorder() {
  TFrameList* list = mBox->List;
  list->BeginUpdate();
  int32_t next = 0;
  for (TFolderTreeItem* root : mRoots) next += TTreeItem::AssignListIndices(root, next);
  for (TFolderTreeItem* root : mRoots) root->UpdateVisibility();
  list->EndUpdate();
  Layout();
}

void TFrameFolderTree::SetSelectedPath(const std::string& path) {
  if (SameNoCase(path, mPendingPath)) return;
  mPendingPath = path;
  SelectPath(true);
}

void TFrameFolderTree::SelectPath(bool createMissing) {
  TFolderTreeItem* node = FindRoot(mPendingPath, false);
  if (!node) return;
  TFrameList* list = mBox->List;
  list->BeginUpdate();
  bool added = false;
  for (const std::string& name : SplitFolders(mPendingPath.substr(node->Name.size()))) {
    TFolderTreeItem* child = node->FindChildNoCase(name);
    if (child) {
      if (node->ExpandState == kTreeCollapsed) node->SetExpandState(kTreeExpanded);
    } else {
      if (!createMissing) break;
      child = AddNode(node, name, -1);
      added = true;
      node->SetExpandState(kTreeExpanded);
    }
    node = child;
  }
  if (added) Reorder();
  list->EndUpdate();
  mSelectedOnce = true;
  if (node->ListItem) list->SetFocusedChild(node->ListItem);
}

TFolderTreeItem* TFrameFolderTree::FocusedNode() const {
  auto* row = dynamic_cast<TFrameFolderItem*>(mBox->List->FocusedItem());
  return row ? row->Node : nullptr;
}

std::string TFrameFolderTree::CurrentPath() const {
  TFolderTreeItem* node = FocusedNode();
  return node ? NodePath(node) : std::string();
}

void TFrameFolderTree::FocusChanged() {
  if (OnChange) OnChange(this);
  const std::string current = CurrentPath();
  if (!current.empty()) mPendingPath = current;
}

void TFrameFolderTree::ExpandChanged(TTreeItem* item) {
  auto* node = dynamic_cast<TFolderTreeItem*>(item);
  if (!node) return;
  if (TFrameFolderItem* row = node->Row()) row->SetWatch(node->ExpandState == kTreeExpanded);
  if (node->ExpandState != kTreeExpanded) return;
  RequestChildren(node);
  for (int32_t i = 0; i < node->ChildCount(); ++i)
    if (TTreeItem* child = node->GetChild(i); child && child->ExpandState == kTreeExpanded) ExpandChanged(child);
}

void TFrameFolderTree::RequestChildren(TTreeItem* node) {
  std::string relative;
  for (TTreeItem* n = node; n; n = n->Parent) {
    auto* folder = dynamic_cast<TFolderTreeItem*>(n);
    TFrameFolderItem* row = folder ? folder->Row() : nullptr;
    if (row && row->Request) {
      row->Request(node, relative, false);
      return;
    }
    relative = IncludeTrailingBackslashA(n->Name) + relative;
  }
}

void TFrameFolderTree::ListingArrived(TThreadFileList* listing) {
  if (!listing || !mBox || !mBox->List) return;
  TFolderTreeItem* node = FindRoot(IncludeTrailingBackslashA(WideToUTF8(listing->Root)), true);
  for (const std::string& name : SplitFolders(WideToUTF8(listing->RelativePath))) {
    if (!node) break;
    node = node->FindChildNoCase(name);
  }
  if (!node) return;
  TFrameList* list = mBox->List;
  list->BeginUpdate();
  std::unordered_multimap<std::u16string, TFolderTreeItem*> known;
  for (int32_t i = 0; i < node->ChildCount(); ++i)
    if (auto* child = dynamic_cast<TFolderTreeItem*>(node->GetChild(i)))
      known.emplace(FoldedName(UTF8ToWide(child->Name)), child);
  int32_t p = 0;
  for (int32_t i = 0; i < listing->Count(); ++i) {
    TFileInfoEx* entry = listing->Entry(i);
    if (!entry || !entry->Params.Folder) continue;
    const std::u16string& name = entry->Params.Name;
    const bool hidden = (entry->Params.Attributes & 2) != 0 || (!name.empty() && name[0] == u'.');
    const bool system = (entry->Params.Attributes & 4) != 0;
    if ((hidden && !(ShownAttributes & 2)) || (system && !(ShownAttributes & 4))) continue;
    TFolderTreeItem* child = nullptr;
    auto [first, last] = known.equal_range(FoldedName(name));
    for (auto it = first; it != last; ++it)
      if (SameFileNameW(UTF8ToWide(it->second->Name), name)) {
        child = it->second;
        known.erase(it);
        break;
      }
    if (!child) child = AddNode(node, WideToUTF8(name), -1);
    UseIconKey(child, entry->IconLocation);
    child->SetText(entry->GetDisplayName());
    const int32_t at = node->Children->IndexOf(child);
    if (at != p) node->Children->Insert(p, node->Children->Extract(at));
    auto callback = std::move(child->OnExpandChanged);
    child->OnExpandChanged = nullptr;
    if (entry->NoSubfolders) child->SetExpandState(kTreeLeaf);
    else if (child->ExpandState == kTreeLeaf) child->SetExpandState(kTreeCollapsed);
    child->OnExpandChanged = std::move(callback);
    ++p;
  }
  for (auto& [key, gone] : known)
    if (!gone->IsRoot) FreeSubtree(gone);
  Reorder();
  list->EndUpdate();
  auto callback = std::move(node->OnExpandChanged);
  node->OnExpandChanged = nullptr;
  if (node->ChildCount() > 0 && node->ExpandState == kTreeLeaf) node->SetExpandState(kTreeCollapsed);
  else if (node->ChildCount() == 0) node->SetExpandState(kTreeLeaf);
  node->OnExpandChanged = std::move(callback);
  EnsureFocusedVisible();
}

void TFrameFolderTree::EnsureFocusedVisible() {
  TFrameListItem* row = mBox->List->FocusedItem();
  if (!row || !row->IsVisible() || !mBox->Content) return;
  TRect r;
  row->GetBoundsRect(r);
  TPoint listAt;
  mBox->List->GetPosition(listAt);
  r = OffsetRectBy(r, listAt.X, listAt.Y);
  // Two rows of context on either side, as far as the content goes.
  const int32_t context = 2 * row->Height();
  r.Top = std::max(r.Top - context, 0);
  r.Bottom = std::min(r.Bottom + context, mBox->Content->Height());
  mBox->ScrollIntoView(r);
}

bool TFrameFolderTree::HandleKey(TKeyboardData* key) {
  if (!TypeAheadEnabled || !key) return false;
  if (key->Kind == kKeyRecordDown && key->Key == kKeyF3 && (key->Modifiers & 0x0F) == 0) {
    TypeAhead(0);
    return true;
  }
  if (key->Kind != kKeyRecordChar || (key->Modifiers & 0x0F) != 0 || key->Key < 32) return false;
  TypeAhead(static_cast<char16_t>(key->Key));
  return true;
}

void TFrameFolderTree::TypeAhead(char16_t ch) {
  const uint32_t now = GetTickMs();
  if (now - mTypedAt > 500) mTypedText.clear();
  mTypedAt = now;
  if (ch >= 32) mTypedText += FoldCaseW(std::u16string(1, ch), 1, 1);
  TFrameList* list = mBox->List;
  auto find = [&](int32_t start) -> TFrameListItem* {
    for (int32_t i = start < 0 ? 0 : start; i < list->Count(); ++i) {
      auto* row = dynamic_cast<TFrameFolderItem*>(list->GetItem(i));
      if (!row || !row->IsVisible() || !row->Node) continue;
      const std::u16string name = UTF8ToWide(row->Node->Name);
      if (name.size() >= mTypedText.size() && SameTextW(name.substr(0, mTypedText.size()), mTypedText)) return row;
    }
    return nullptr;
  };
  TFrameListItem* found = find(list->FocusedIndex() + 1);
  if (!found) found = find(0);
  if (found) list->SetFocusedChild(found);
}

// --- TTreeListSync -----------------------------------------------------------------------------

void TTreeListSync::Changed(int32_t source) {
  mChangedAt = GetTickMs();
  mSource = source;
  mPending = true;
}

bool TTreeListSync::Tick() {
  if (!mPending) return false;
  if (GetTickMs() - mChangedAt <= mSettleMs) return true;
  mPending = false;
  if (mSync) mSync(mSource);
  return false;
}

}  // namespace slm
