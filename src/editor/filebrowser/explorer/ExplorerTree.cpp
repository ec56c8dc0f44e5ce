/*
 * Keeps a tree of folder nodes and mirrors it into the rows of a frame list. Expanding, refreshing
 * and selecting a path become tasks in one queue; a worker lists the folders of one task at a
 * time, and TaskDone then puts the result into the nodes, brings the rows up to date and starts
 * the next task. A folder whose subfolders are not listed yet holds a placeholder child, which
 * gives it an expander. Folder watches and drive changes feed the same nodes. The selection is a
 * plain pointer, so it has to be moved before nodes are removed.
 */
#include "editor/filebrowser/explorer/ExplorerTree.h"

#include <algorithm>

#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/menus/winExplorerMenu.h"
#include "editor/controls/services/kxMultiTimer.h"
#include "editor/filebrowser/foldertree/kvFolderWatch.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/desktop/winShellFolders.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/desktop/winShellUtils.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }

// The sort class of a first character (position beyond the text: the end of text).
int SortClass(const std::u16string& s, bool ignoreCase) {
  // Classes rise from the empty text (0) through other ASCII characters (1 + code, at most 128),
  // "=" (200), digits (300) and letters (from 400) to non-ASCII (1000). "b" gets 401 like "B" when
  // case is ignored, otherwise 427, behind all capitals.
  if (s.empty()) return 0;
  const char16_t c = s[0];
  if (c >= 128) return 1000;
  if (c == u'=') return 200;
  if (IsDigit(c)) return 300;
  if (IsUpper(c)) return 400 + (c - u'A');
  if (IsLower(c)) return 400 + (c - u'a') + (ignoreCase ? 0 : 26);
  return 1 + c;
}

size_t NextDigit(const std::u16string& s, size_t from) {
  while (from < s.size() && !IsDigit(s[from])) ++from;
  // The size of the text when no digit follows.
  return from;
}

size_t DigitRunEnd(const std::u16string& s, size_t from) {
  while (from < s.size() && IsDigit(s[from])) ++from;
  return from;
}

// Negative, 0 or positive by value; the shorter run counts as padded with leading zeros.
int CompareDigitRuns(const std::u16string& a, size_t ai, size_t ae, const std::u16string& b, size_t bi, size_t be) {
  while (ai < ae && a[ai] == u'0') ++ai;
  while (bi < be && b[bi] == u'0') ++bi;
  // Without leading zeros the longer run is the larger number: "007" against "12" leaves one digit
  // against two, so it is smaller. As no number is built, long runs cannot overflow.
  if (ae - ai != be - bi) return ae - ai < be - bi ? -1 : 1;
  for (; ai < ae; ++ai, ++bi)
    if (a[ai] != b[bi]) return a[ai] < b[bi] ? -1 : 1;
  return 0;
}

std::u16string WithSlash(const std::u16string& path) { return IncludeTrailingBackslashW(path); }

// path, its parent, ..., the root; each with one trailing "/".
std::vector<std::u16string> AncestorChain(const std::u16string& path) {
  std::vector<std::u16string> chain;
  std::u16string p = WithSlash(path);
  for (;;) {
    chain.push_back(p);
    // Ends at "/" and also keeps the subtraction below from going under zero.
    if (p.size() <= 1) break;
    // The search starts in front of the trailing slash: "/a/b/" finds the slash at index 2 and
    // becomes "/a/".
    const size_t slash = p.find_last_of(u'/', p.size() - 2);
    if (slash == std::u16string::npos) break;
    p = p.substr(0, slash + 1);
  }
  return chain;
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
  // A trailing slash on only one of the paths makes no difference.
  return CompareStrW(WithSlash(a), WithSlash(b), true) == 0;
}

bool Visible(TTreeItem* node, TTreeItem* root) {
  // Only the ancestors count: a collapsed node is visible itself, its children are not.
  for (TTreeItem* p = node->Parent; p && p != root; p = p->Parent)
    if (p->ExpandState != kTreeExpanded) return false;
  return true;
}

// Structural changes of the tree itself are no expansion by the user.
class TQuietExpansion {
 public:
  // Guards may nest: an inner one finds the flag already false and restores false, so only the
  // outermost one turns user expansion on again.
  explicit TQuietExpansion(bool& flag) : mFlag(flag), mWas(flag) { flag = false; }
  ~TQuietExpansion() { mFlag = mWas; }
  TQuietExpansion(const TQuietExpansion&) = delete;
  TQuietExpansion& operator=(const TQuietExpansion&) = delete;

 private:
  bool& mFlag;
  bool mWas;
};

// Runs a callable for the events it is registered for.
class TCallHandler : public TEventHandler {
 public:
  explicit TCallHandler(std::function<void()> call) : mCall(std::move(call)) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    TEventHandler::HandleEvent(sender, tag, param);
    if (mCall) mCall();
  }

 protected:
  ~TCallHandler() override = default;

 private:
  std::function<void()> mCall;
};

// The drive roots to show: the drive manager's roots (with one trailing "/") and labels.
std::vector<std::pair<std::u16string, std::u16string>> PresentDrives() {
  std::vector<std::pair<std::u16string, std::u16string>> present;
  try {
    TRef<TDriveManager> manager = TRef<TDriveManager>::Adopt(GetDriveManager());
    TRef<TDrives> drives = TRef<TDrives>::Adopt(manager ? manager->GetDrives() : nullptr);
    for (int32_t i = 0; drives && i < drives->Count(); ++i) {
      TDrive* d = drives->Items(i);
      if (d->Root().empty()) continue;
      // Other kinds of drive get an empty label, which makes AddDriveRoot ask the shell for a
      // display name.
      const bool labelled = d->Kind() == DRIVE_FIXED || d->Kind() == DRIVE_RAMDISK;
      present.emplace_back(IncludeTrailingBackslashW(d->Root()), labelled ? d->Label() : u"");
    }
  } catch (const EAbort&) {
    // No drive manager (reported): no drives.
  }
  return present;
}

}  // namespace

// Returns 0 when a comes before b, 1 when they are equal and 2 when a comes after b. Text and
// digit runs are compared in turn, digits by value: "file2" and "file10" share "file", then 2 is
// less than 10, so the result is 0.
int CompareNamesLogical(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
  const int ca = SortClass(a, ignoreCase);
  const int cb = SortClass(b, ignoreCase);
  if (ca != cb) return ca < cb ? 0 : 2;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t ti = NextDigit(a, i);
    const size_t tj = NextDigit(b, j);
    // Positions are passed counted from 1. The text part has length 0 when a name starts with
    // digits.
    const int r = CompareStrRangeW(a, static_cast<int>(i + 1), static_cast<int>(ti - i), b, static_cast<int>(j + 1),
                                   static_cast<int>(tj - j), ignoreCase);
    if (r != 0) return r < 0 ? 0 : 2;
    i = ti;
    j = tj;
    if (i >= a.size() || j >= b.size()) break;
    const size_t di = DigitRunEnd(a, i);
    const size_t dj = DigitRunEnd(b, j);
    const int v = CompareDigitRuns(a, i, di, b, j, dj);
    if (v != 0) return v < 0 ? 0 : 2;
    // With equal values the run with more leading zeros goes first, so "a01" comes before "a1" and
    // the two never count as equal.
    if (di - i != dj - j) return di - i > dj - j ? 0 : 2;
    i = di;
    j = dj;
  }
  // Everything compared so far was equal, so the name with something left over goes last: "file"
  // comes before "file1".
  if (i < a.size()) return 2;
  if (j < b.size()) return 0;
  return 1;
}

// --- TExplorerExtension ------------------------------------------------------------------------

void TExplorerExtension::GetDisplayName(std::u16string& name) {
  // The name is asked for once and then kept. When the shell gives none, the last part of the
  // folder's path serves instead.
  if (mName.empty()) {
    std::u16string path;
    if (GetSpecialFolderNames(mCsidl, path, mName) != S_OK) mName.clear();
    if (mName.empty()) mName = ExtractFileNameW(ExcludeTrailingBackslashW(SpecialFolderPath(mCsidl)));
  }
  name = mName;
}

void TExplorerExtension::GetPath(std::u16string& path) {
  path = SpecialFolderPath(mCsidl);
  // An empty path stays empty instead of turning into a slash, because AddExtensionRoot takes it
  // as a sign that the folder does not exist.
  if (!path.empty()) path = WithSlash(path);
}

// --- TExplorerRow -------------------------------------------------------------------------------

TArgbColor InactiveSelectionColor() {
  const uint32_t mixed = BlendColors(platform::GetSysColor(platform::COLOR_WINDOW), platform::GetSysColor(platform::COLOR_WINDOWTEXT), 220);
  // System colours keep red in the lowest byte, so the channels are taken out from the bottom up.
  return RGBAToColor32(mixed & 0xFF, (mixed >> 8) & 0xFF, (mixed >> 16) & 0xFF, 0xFF);
}

int32_t TExplorerRow::GetPreferredHeight(int32_t width) {
  (void)width;
  return ScaleForDpi(kExplorerRowHeight);
}

bool TExplorerRow::ShownInactive() {
  // True for a selected row while its list does not paint as active.
  return List && IsEnabled() && !List->PaintsActive() && (List->GetItemState(Index) & kItemSelected) != 0;
}

void TExplorerRow::Paint(TDrawSurface* surface) {
  if (!ShownInactive()) {
    TFrameListItem::Paint(surface);
    return;
  }
  surface->FillRect(TRect{0, 0, Width(), Height()}, InactiveSelectionColor());
}

void TExplorerRow::GetFont(TFontParams& font) {
  TFrameListItem::GetFont(font);
  // The same test as in Paint, so that background and text colour change together.
  if (!ShownInactive()) return;
  const uint32_t text = platform::GetSysColor(platform::COLOR_WINDOWTEXT);
  font.TextColor = MakeRGB24(text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF);
}

// --- TNodeData ---------------------------------------------------------------------------------

TNodeData::TNodeData(TTreeItem* parent, const std::u16string& caption, const std::u16string& path)
    : TTreeItem(parent, ""), Path(path) {
  Text = caption;
}

void TNodeData::Dispose() {
  // The watch callback holds a plain pointer to this node, so it must end before the node does.
  StopFolderWatch(Watcher);
  Extension.reset();
  if (TFrameListItem* item = ListItem) {
    // The link is cut before the row is freed, so the node holds no pointer to a row that is
    // going.
    SetListItem(nullptr);
    item->Free();
  }
  TTreeItem::Dispose();
}

// --- TExplorerParams ---------------------------------------------------------------------------

void TExplorerParams::Dispose() {
  FreeAndNil(Node);
  TRefObject::Dispose();
}

void TExplorerParams::SetNode(TNodeData* node) {
  // The new reference is taken before the old one is released, so setting the same node again
  // cannot free it. The reference keeps a node alive for its task even after it has left the tree.
  slm::AddRef(node);
  FreeAndNil(Node);
  Node = node;
}

// --- TExplorerTree -----------------------------------------------------------------------------

TExplorerTree::TExplorerTree() : mRoot(New<TTreeItem>(nullptr, "roots")), mExecuter(std::make_unique<TThreadExecuter>()) {
  // This root gets no row of its own; SyncList binds rows only to what lies below it.
  mRoot->ExpandState = kTreeExpanded;
  mExecuter->SetOnComplete([this](TThreadExecuter*, TObject* object) { TaskDone(static_cast<TExplorerParams*>(object)); });
}

TExplorerTree::~TExplorerTree() {
  // Watchers and timers call back into the tree; a task still running completes without reaching it.
  // Freeing the items moves the list's focus: no selection changes from here on.
  FreeAndNil(mListHandler);
  FreeAndNil(mDriveHandler);
  FreeAndNil(mDriveTimer);
  StopAllWatching(mRoot);
  mExecuter.reset();
  mQueue.clear();
  mSelected = nullptr;
  mRoot->ClearChildren();
  mRoot->Free();
}

void TExplorerTree::BindList(TFrameList* list) {
  FreeAndNil(mListHandler);
  mList = list;
  if (!list) return;
  mListHandler = New<TCallHandler>([this] { ListFocusChanged(); });
  list->Events()->AddHandler(kCtlFocusedChildChanged, mListHandler);
  SyncList();
}

void TExplorerTree::ListFocusChanged() {
  TFrameListItem* item = mList ? mList->FocusedItem() : nullptr;
  // A list without a focused row leaves the selection as it is.
  if (!item) return;
  std::function<TNodeData*(TTreeItem*)> find = [&](TTreeItem* parent) -> TNodeData* {
    for (int32_t i = 0; i < parent->ChildCount(); ++i) {
      TNodeData* n = ChildNode(parent, i);
      if (!n) continue;
      if (n->ListItem == item) return n;
      if (TNodeData* below = find(n)) return below;
    }
    return nullptr;
  };
  // Rows do not lead back to their nodes here, so the tree is searched depth first for the node
  // that owns the focused row.
  if (TNodeData* node = find(mRoot)) Select(node);
}

void TExplorerTree::SyncList() {
  if (!mList) return;
  mList->BeginUpdate();
  std::function<void(TTreeItem*)> bind = [&](TTreeItem* parent) {
    for (int32_t i = 0; i < parent->ChildCount(); ++i) {
      TNodeData* n = ChildNode(parent, i);
      // Placeholders get no row; they only make their parent expandable.
      if (!n || n->Placeholder) continue;
      // Existing rows are kept. A new one is made with the next free index and gets its place in
      // tree order from the numbering below.
      if (!n->ListItem) n->SetListItem(New<TExplorerRow>(mList, mList->Count()));
      n->UpdateIcon();
      bind(n);
    }
  };
  bind(mRoot);
  int32_t next = 0;
  // Each root's subtree is numbered on from the one before: if the first takes 3 rows, the second
  // starts at 3.
  for (int32_t i = 0; i < mRoot->ChildCount(); ++i) next += TTreeItem::AssignListIndices(mRoot->GetChild(i), next);
  mRoot->UpdateVisibility();
  mList->EndUpdate();
}

TNodeData* TExplorerTree::RootNode(int32_t index) const { return ChildNode(mRoot, index); }

TNodeData* TExplorerTree::ChildNode(TTreeItem* node, int32_t index) {
  return node ? dynamic_cast<TNodeData*>(node->GetChild(index)) : nullptr;
}

namespace {

bool IsNoBundle(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  // Only the last extension counts, in any case: "Tool.APP" is refused, "tool.app.old" is
  // accepted.
  return dot == std::u16string::npos || LowerCaseW(name.substr(dot)) != u".app";
}

}  // namespace

bool TExplorerTree::AcceptFolder(const std::u16string&) const { return true; }

TExplorerTree::TFolderFilter TExplorerTree::FolderFilter() const {
  return [](const std::u16string&) { return true; };
}

bool TExplorerTreeMac::AcceptFolder(const std::u16string& name) const { return IsNoBundle(name); }

// Must decide as AcceptFolder does. As a plain function it needs no tree, so the worker can go on
// using it after the tree has gone.
TExplorerTree::TFolderFilter TExplorerTreeMac::FolderFilter() const { return &IsNoBundle; }

std::vector<TFolderItem> TExplorerTree::ListSubfolders(const std::u16string& path) const {
  return ListSubfolders(path, FolderFilter());
}

bool TExplorerTree::HasSubfolders(const std::u16string& path) const { return HasSubfolders(path, FolderFilter()); }

std::vector<TFolderItem> TExplorerTree::ListSubfolders(const std::u16string& path, const TFolderFilter& accept) {
  std::vector<TFolderItem> found;
  const std::u16string folder = WithSlash(path);
  try {
    EnumFolder(nullptr, folder, u"*", [&](void*, int32_t, const TFileParams& params, bool&) {
      if (!params.Folder || !accept(params.Name)) return false;
      found.push_back({params.Name, folder + params.Name, -1, false});
      return true;
    });
  } catch (const EFolderError&) {
    // A folder that went away or cannot be read has no subfolders to show.
  }
  // Each folder found is opened once more to decide on its expander; that search ends at the first
  // subfolder it accepts.
  for (TFolderItem& item : found) item.HasSubfolders = HasSubfolders(WithSlash(item.FullPath), accept);
  std::stable_sort(found.begin(), found.end(), [](const TFolderItem& a, const TFolderItem& b) {
    // Only "before" counts as less. Names that compare equal stay in the order in which they were
    // listed.
    return CompareNamesLogical(a.Name, b.Name, true) == 0;
  });
  return found;
}

bool TExplorerTree::HasSubfolders(const std::u16string& path, const TFolderFilter& accept) {
  bool any = false;
  try {
    EnumFolder(nullptr, WithSlash(path), u"*", [&](void*, int32_t, const TFileParams& params, bool& stop) {
      if (!params.Folder || !accept(params.Name)) return false;
      any = true;
      // One hit is enough, so a large folder is not read to its end.
      stop = true;
      return true;
    });
  } catch (const EFolderError&) {
    // Unreadable: no expander.
  }
  return any;
}

void TExplorerTree::AddPlaceholder(TNodeData* node) {
  TQuietExpansion quiet(mUserExpansion);
  auto* placeholder = New<TNodeData>(node, u"", u"");
  placeholder->Placeholder = true;
  // A leaf has to become collapsed, since ToggleNode lists only collapsed nodes.
  if (node->ExpandState == kTreeLeaf) node->ExpandState = kTreeCollapsed;
}

TNodeData* TExplorerTree::NewNode(TTreeItem* parent, const std::u16string& caption, const std::u16string& path) {
  TQuietExpansion quiet(mUserExpansion);
  auto* node = New<TNodeData>(parent, caption, path);
  node->OnExpandChanged = [this](TTreeItem* item) { OnNodeExpandChanged(static_cast<TNodeData*>(item)); };
  node->OnContextClick = [this](TTreeItem* item, TMouseData* mouse) {
    auto* n = static_cast<TNodeData*>(item);
    // The clicked folder is selected before any menu opens. A handler in OnContextMenu replaces
    // the built-in menu.
    Select(n);
    if (OnContextMenu) OnContextMenu(this, WithSlash(n->Path));
    else if (mouse) ShowFolderMenu(WithSlash(n->Path), mouse->ScreenPt);
  };
  return node;
}

bool TExplorerTree::ShowFolderMenu(const std::u16string& path, const TPoint& at) {
  if (!mList) return false;
  TRef<TExplorerMenu> menu = MakeRef<TExplorerMenu>(mList, path);
  menu->Popup(at.X, at.Y);
  // The open menu holds itself until it closed.
  return menu->Tracking();
}

// An expansion asked through the tree item itself (its expander, its keys): refused and answered
// by the task that fills the node; a collapse drops the children.
void TExplorerTree::OnNodeExpandChanged(TNodeData* node) {
  // Changes made under a TQuietExpansion end here; otherwise the tree would answer its own changes
  // with new tasks.
  if (!mUserExpansion) return;
  if (node->ExpandState == kTreeExpanded) {
    {
      // ToggleNode lists only collapsed nodes, so the state goes back first. The guard keeps this
      // step from being taken for a collapse by the user and ends before the call.
      TQuietExpansion quiet(mUserExpansion);
      node->SetExpandState(kTreeCollapsed);
    }
    ToggleNode(node);
  } else if (node->ExpandState == kTreeCollapsed) {
    Collapse(node);
  }
}

TNodeData* TExplorerTree::AddDriveRoot(const std::u16string& drivePath, const std::u16string& label, TNodeData* before) {
  const std::u16string path = WithSlash(drivePath);
  // The bare form is for display only, and "/" must not become empty. Label "Data" on
  // "/Volumes/Data/" gives "Data (/Volumes/Data)".
  const std::u16string bare = path.size() > 1 ? ExcludeTrailingBackslashW(path) : path;
  std::u16string caption = label.empty() ? GetShellDisplayName(bare, SHGDN_NORMAL) : label + u" (" + bare + u")";
  if (caption.empty()) caption = path;
  TNodeData* node = NewNode(mRoot, caption, path);
  const int32_t at = before ? mRoot->Children->IndexOf(before) : -1;
  if (at >= 0) {
    // The node joined the root when it was made, so it is taken out before it goes in at the
    // wanted place.
    mRoot->Children->Remove(node);
    mRoot->Children->Insert(at, node);
  }
  // Added without looking into the folder. If the first listing finds nothing, SetExpanded turns
  // the root into a leaf.
  AddPlaceholder(node);
  SyncList();
  return node;
}

TNodeData* TExplorerTree::AddExtensionRoot(int32_t csidl) {
  auto extension = std::make_unique<TExplorerExtension>(csidl);
  std::u16string path, name;
  extension->GetPath(path);
  if (path.empty()) return nullptr;
  extension->GetDisplayName(name);
  TNodeData* node = AddDriveRoot(path, u"", nullptr);
  // Replaces the caption that AddDriveRoot made from the path.
  node->SetText(name);
  node->IconIndex = extension->GetIconIndex();
  // From here on the node counts as an extension root: RefreshDrives no longer sees it as a drive,
  // and SelectPath searches below it in its own way.
  node->Extension = std::move(extension);
  StartWatching(node);
  return node;
}

void TExplorerTree::FillRoots() {
  // Cleared first, because the pointer would outlast the nodes removed next.
  mSelected = nullptr;
  mRoot->ClearChildren();
  // Drives must come before the extension roots: RefreshDrives takes the leading roots without an
  // Extension for the drives.
  for (const auto& [root, label] : PresentDrives()) AddDriveRoot(root, label, nullptr);
  for (int32_t csidl : {CSIDL_DESKTOP, CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_MYVIDEO}) AddExtensionRoot(csidl);
  SyncList();
}

void TExplorerTree::WatchDrives() {
  if (mDriveHandler) return;
  mDriveHandler = New<TCallHandler>([this] { DrivesChanged(); });
  DriveChangeNotifier()->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, mDriveHandler);
}

void TExplorerTree::DrivesChanged() {
  // Changes come in bursts (a device brings several mounts): one refresh a second after the last.
  if (mDriveTimer) {
    mDriveTimer->Restart();
    return;
  }
  mDriveTimer = kxmultitimer::GetMultiTimer()
                    ->AddEvent(1000, [this](kxmultitimer::TTimerEvent*, int32_t) { RefreshDrives(); })
                    .Detach();
}

void TExplorerTree::RefreshDrives() {
  // With the timer gone the next drive change starts a new delay instead of restarting this one.
  FreeAndNil(mDriveTimer);
  const auto present = PresentDrives();
  TQuietExpansion quiet(mUserExpansion);
  int32_t firstExtension = 0;
  while (firstExtension < mRoot->ChildCount() && !RootNode(firstExtension)->Extension) {
    TNodeData* root = RootNode(firstExtension);
    // Both sides carry one trailing slash, so a plain comparison is enough.
    const bool there = std::any_of(present.begin(), present.end(), [&](const auto& d) { return d.first == root->Path; });
    if (there) {
      ++firstExtension;
      continue;
    }
    SelectBeforeRemoval(root, false, nullptr);
    // The index stays, since the next root moves into the freed place.
    mRoot->DeleteChild(firstExtension);
  }
  // New drives go in front of the first extension root, in the order in which they were reported.
  TNodeData* before = RootNode(firstExtension);
  for (const auto& [path, label] : present) {
    bool shown = false;
    for (int32_t i = 0; i < firstExtension && !shown; ++i) shown = RootNode(i)->Path == path;
    if (shown) continue;
    AddDriveRoot(path, label, before);
    // Counting the new drive in keeps the search above complete, so a path reported twice is added
    // once.
    ++firstExtension;
  }
  SyncList();
  if (OnChanged) OnChanged(this);
}

bool TExplorerTree::UnderExtensionRoot(TNodeData* node) const {
  TTreeItem* n = node;
  while (n && n->Parent != mRoot) n = n->Parent;
  auto* root = dynamic_cast<TNodeData*>(n);
  // The loop climbs to the child of the hidden root. A null node, or one that does not hang below
  // that root, gives false.
  return root && root->Extension;
}

void TExplorerTree::ToggleNode(TNodeData* node) {
  if (!node || node->Placeholder) return;
  if (node->ExpandState == kTreeExpanded) {
    {
      TQuietExpansion quiet(mUserExpansion);
      node->SetExpandState(kTreeCollapsed);
    }
    Collapse(node);
    return;
  }
  // Leaves have nothing to list. A collapsed node stays collapsed for now; it opens in FillNode
  // when the listing is back.
  if (node->ExpandState != kTreeCollapsed || MainWindowClosing()) return;
  auto task = MakeRef<TExplorerParams>();
  task->Path = node->Path;
  task->SetNode(node);
  StartTask(std::move(task));
}

void TExplorerTree::SelectBeforeRemoval(TTreeItem* item, bool below, TNodeData* keeper) {
  if (!mSelected) return;
  // With below set the search starts at the parent, so a selected item that is not removed itself
  // keeps the selection.
  for (TTreeItem* n = below ? mSelected->Parent : mSelected; n; n = n->Parent) {
    if (n != item) continue;
    Select(keeper);
    // No keeper, or one that goes as well: nothing stays selected.
    if (mSelected && mSelected != keeper) mSelected = nullptr;
    return;
  }
}

void TExplorerTree::Collapse(TNodeData* node) {
  TQuietExpansion quiet(mUserExpansion);
  StopWatching(node);
  // Read before the children go: only a folder that had some gets a placeholder, while an empty
  // one stays without an expander.
  const bool had = node->ChildCount() > 0;
  // The collapsed folder takes the selection from a folder inside it.
  SelectBeforeRemoval(node, true, node);
  node->ClearChildren();
  if (had) AddPlaceholder(node);
  // Covers a selection that is still hidden below some other collapsed folder.
  if (mSelected && !Visible(mSelected, mRoot)) Select(node);
  SyncList();
  if (OnChanged) OnChanged(this);
}

void TExplorerTree::RefreshNode(TNodeData* node) {
  if (MainWindowClosing()) return;
  auto task = MakeRef<TExplorerParams>();
  task->Path = node->Path;
  task->SetNode(node);
  // Makes TaskDone merge the result instead of refilling the node, so subfolders that still exist
  // keep their nodes, their expansion and the selection.
  task->Refresh = true;
  StartTask(std::move(task));
}

void TExplorerTree::StartTask(TRef<TExplorerParams> task) {
  mQueue.push_back(std::move(task));
  PerformNext();
}

void TExplorerTree::PerformNext() {
  // A closing main window starts no further listing; what waits stays queued until the tree goes.
  if (mQueue.empty() || mExecuter->IsBusy() || MainWindowClosing()) return;
  TRef<TExplorerParams> task = std::move(mQueue.front());
  mQueue.pop_front();
  // The worker holds nothing of the tree: the tree may go while it lists.
  mExecuter->Perform(task.Detach(), [accept = FolderFilter()](TObject* object) {
    // The worker reads and writes only the task. The nodes change later, in TaskDone.
    auto* t = static_cast<TExplorerParams*>(object);
    if (t->List)
      t->Found = ListSubfolders(t->Path, accept);
    else
      t->HasSubfolders = HasSubfolders(t->Path, accept);
  });
}

TNodeData* TExplorerTree::AddFolderNode(TTreeItem* parent, const TFolderItem& item) {
  TNodeData* node = NewNode(parent, item.Name, WithSlash(item.FullPath));
  node->IconIndex = item.IconIndex;
  if (item.HasSubfolders) AddPlaceholder(node);
  return node;
}

void TExplorerTree::SetExpanded(TNodeData* node, bool expanded) {
  TQuietExpansion quiet(mUserExpansion);
  // Without children the node becomes a leaf, whatever was asked for.
  node->SetExpandState(node->ChildCount() == 0 ? kTreeLeaf : expanded ? kTreeExpanded : kTreeCollapsed);
}

void TExplorerTree::FillNode(TNodeData* node, TExplorerParams* task) {
  TQuietExpansion quiet(mUserExpansion);
  // The selection moves up to the node while its old children still exist.
  SelectBeforeRemoval(node, true, node);
  node->ClearChildren();
  if (task->List) {
    for (const TFolderItem& item : task->Found) AddFolderNode(node, item);
    SetExpanded(node, true);
    // An empty folder became a leaf just above and is not watched.
    if (node->ExpandState == kTreeExpanded) StartWatching(node);
  } else {
    // This task only asked whether there are subfolders, so the node ends up collapsed or as a
    // leaf.
    if (task->HasSubfolders) AddPlaceholder(node);
    SetExpanded(node, false);
  }
}

void TExplorerTree::TaskDone(TExplorerParams* task) {
  if (MainWindowClosing()) return;
  TNodeData* node = task->Node;
  // Tasks from SelectPath carry only a path. Their node is looked up now, because an earlier task
  // of the same chain may have made it only a moment ago.
  if (node && !node->Parent) node = nullptr;  // taken out of the tree meanwhile: dropped
  else if (!node) node = FindNode(task->Path, task->FlatSearch);
  if (node) {
    if (task->Refresh)
      MergeChildren(node, task);
    else
      FillNode(node, task);
    // Must come before Select, which puts the focus on the row that is made here.
    SyncList();
    if (task->SelectWhenDone) Select(node);
    if (OnChanged) OnChanged(this);
  }
  // Also reached when the node is gone, so one dropped result does not hold up the queue.
  PerformNext();
}

void TExplorerTree::MergeChildren(TNodeData* node, TExplorerParams* task) {
  TQuietExpansion quiet(mUserExpansion);
  if (task->List) {
    // A working copy from which each folder that already has a node is struck out. With nodes a, b
    // and the listing b, c, node a is deleted, b stays and c is added.
    std::vector<TFolderItem> fresh = task->Found;
    // Backwards, so a deletion does not shift the children still to be checked.
    for (int32_t i = node->ChildCount() - 1; i >= 0; --i) {
      TTreeItem* child = node->GetChild(i);
      auto known = std::find_if(fresh.begin(), fresh.end(),
                                [&](const TFolderItem& f) { return CompareStrW(f.Name, child->Text, true) == 0; });
      if (known == fresh.end()) {
        // The selection may lie deeper inside the folder that went.
        SelectBeforeRemoval(child, false, node);
        node->DeleteChild(i);
      } else {
        fresh.erase(known);
      }
    }
    for (const TFolderItem& item : fresh) AddFolderNode(node, item);
    // A leaf that gained its first subfolder becomes collapsed, and a node without children
    // becomes a leaf. An expanded node that still has children stays open.
    if (node->ChildCount() == 0) SetExpanded(node, false);
    else if (node->ExpandState == kTreeLeaf) SetExpanded(node, false);
  } else if (node->ChildCount() > 0 && !task->HasSubfolders) {
    // The last subfolder went, so the children go and the node becomes a leaf.
    SelectBeforeRemoval(node, true, node);
    node->ClearChildren();
    SetExpanded(node, false);
  } else if (node->ChildCount() == 0 && task->HasSubfolders) {
    AddPlaceholder(node);
  }
}

void TExplorerTree::StartWatching(TNodeData* node) {
  if (node->Watcher) return;
  // The callback holds the node by plain pointer, so the watch must not outlive it;
  // TNodeData::Dispose stops it.
  node->Watcher = StartFolderWatch(node->Path, kWatchAttributes, [this, node] { RefreshNode(node); });
}

void TExplorerTree::StopAllWatching(TTreeItem* parent) {
  for (int32_t i = 0; i < parent->ChildCount(); ++i)
    if (TNodeData* n = ChildNode(parent, i)) {
      StopWatching(n);
      StopAllWatching(n);
    }
}

void TExplorerTree::StopWatching(TNodeData* node) { StopFolderWatch(node->Watcher); }

TNodeData* TExplorerTree::FindNode(const std::u16string& path, bool flat) const {
  TNodeData* found = nullptr;
  if (flat) {
    // The flat search compares every node depth first. It serves paths below an extension root,
    // whose parent folders are no nodes above it.
    std::function<TNodeData*(TTreeItem*)> walk = [&](TTreeItem* parent) -> TNodeData* {
      for (int32_t i = 0; i < parent->ChildCount(); ++i) {
        TNodeData* n = ChildNode(parent, i);
        if (!n || n->Placeholder) continue;
        if (SamePath(n->Path, path)) return n;
        if (TNodeData* below = walk(n)) return below;
      }
      return nullptr;
    };
    found = walk(mRoot);
  } else {
    std::vector<std::u16string> chain = AncestorChain(path);
    TTreeItem* level = mRoot;
    // From the outermost folder inwards, one tree level for each match. With "/Volumes/Data/" as
    // the only root, "/" and "/Volumes/" find nothing and are passed over; the walk begins at the
    // third entry.
    for (auto entry = chain.rbegin(); entry != chain.rend() && level; ++entry) {
      TNodeData* match = nullptr;
      for (int32_t i = 0; i < level->ChildCount() && !match; ++i) {
        TNodeData* n = ChildNode(level, i);
        if (n && !n->Placeholder && SamePath(n->Path, *entry)) match = n;
      }
      if (!match) {
        // A drive root deeper than "/" (a mount point) starts the chain below the root.
        if (level == mRoot) continue;
        // Below a matched root a missing step means that the folder has not been listed yet.
        return nullptr;
      }
      found = match;
      level = match;
    }
    if (found && !SamePath(found->Path, path)) found = nullptr;
  }
  // A node inside a collapsed folder counts as not found, so SelectPath lists its way down to it
  // again.
  return found && Visible(found, mRoot) ? found : nullptr;
}

void TExplorerTree::GetSelectedPath(std::u16string& path) const {
  // The caller's path stays untouched when nothing is selected.
  if (mSelected) path = mSelected->Path;
}

void TExplorerTree::Select(TNodeData* node) {
  if (node == mSelected) return;
  // Set before the focus moves: the list's focus event leads back here through ListFocusChanged
  // and ends at the test above.
  mSelected = node;
  if (node && mList && node->ListItem) mList->SetFocusedChild(node->ListItem);
  if (node && OnPathChange) OnPathChange(this, node->Path);
}

void TExplorerTree::SelectPath(const std::u16string& wanted) {
  std::u16string path = ExcludeTrailingBackslashW(wanted);
  // Climbs to the nearest folder that exists: "/a/b/c" without "b" ends at "/a". If not even the
  // top exists, the selection stays as it is.
  while (!DirectoryExistsW(path)) {
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return;
    const std::u16string parent = slash == 0 ? u"/" : path.substr(0, slash);
    if (parent == path) return;
    path = parent;
  }
  std::vector<std::u16string> chain = AncestorChain(path);
  // The chain runs from the wanted folder outwards, so the innermost extension root wins and
  // everything above it is cut off. For "/docs/a/" with the extension root "/docs/" the entry "/"
  // goes.
  bool flat = false;
  for (size_t i = 0; i < chain.size() && !flat; ++i)
    for (int32_t r = 0; r < mRoot->ChildCount(); ++r) {
      TNodeData* root = RootNode(r);
      if (root && root->Extension && SamePath(root->Path, chain[i])) {
        chain.resize(i + 1);
        flat = true;
        break;
      }
    }
  // The first call skips these shortcuts and lists the whole chain. Later calls select a visible
  // node directly.
  if (!mFirstSelect) {
    if (TNodeData* self = FindNode(chain[0], flat)) {
      Select(self);
      return;
    }
    // Otherwise the chain is cut at the nearest visible ancestor, and listing starts there instead
    // of at the top.
    for (size_t i = 1; i < chain.size(); ++i)
      if (FindNode(chain[i], flat)) {
        chain.resize(i + 1);
        break;
      }
  }
  mFirstSelect = false;
  // Queued from the outside inwards, because each listing makes the node that the next task looks
  // up. For "/a/b/" the tasks list "/" and "/a/"; the last one only checks "/a/b/" for subfolders
  // and selects it.
  for (size_t i = chain.size(); i-- > 0;) {
    auto task = MakeRef<TExplorerParams>();
    task->Path = chain[i];
    task->FlatSearch = flat;
    task->List = i != 0;
    task->SelectWhenDone = i == 0;
    mQueue.push_back(std::move(task));
  }
  PerformNext();
}

}  // namespace slm
