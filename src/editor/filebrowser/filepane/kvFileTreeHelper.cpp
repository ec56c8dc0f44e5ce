#include "editor/filebrowser/filepane/kvFileTreeHelper.h"

#include <algorithm>

#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/desktop/winShellFolders.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

// The kinds of root in the order the tree shows their groups.
const char* const kRootKinds[] = {"drives", "links", "librarys"};
constexpr size_t kRootKindCount = sizeof(kRootKinds) / sizeof(kRootKinds[0]);

// Pixel sizes are scaled and cut to an integer.
int32_t Scaled(TFrameControl* control, double pixels) {
  return static_cast<int32_t>(pixels * control->GetStyles()->ScaleX);
}

bool SameRoot(const std::string& a, const std::string& b) { return SameTextW(UTF8ToWide(a), UTF8ToWide(b)); }

}  // namespace

std::u16string ListFolderOf(const std::string& treePath) {
  const std::u16string folder = UTF8ToWide(treePath);
  return folder == u"/" ? folder : ExcludeTrailingBackslashW(folder);
}

// --- splitter ------------------------------------------------------------------------------------

void TFrameSplitterControl::Paint(TDrawSurface* surface) {
  TFrameControl::Paint(surface);
  surface->FillRect(TRect{0, 0, mWidth, mHeight}, GetStyles()->FaceColor | 0xFF000000u);
  const int32_t line = std::max(Scaled(this, 1), 1);
  surface->FillRect(TRect{1, 0, 1 + line, mHeight}, kFileSplitterLineColour);
}

// --- pane ----------------------------------------------------------------------------------------

TFrameFileTreeHelper::TFrameFileTreeHelper(TDrawFrame* frame)
    : TFrameControl(frame),
      mSync([this](int32_t source) { Sync(source); }),
      mDriveWait([this](int32_t) { RefreshRoots(); }, kDriveSettleMs) {
  mBorder = CreateListBoxFrame(Frame(), "");
  mBorder->SetColor(GetStyles()->WindowColor | 0xFF000000u);
  mBorder->Borders = TMargins{1, 1, 1, 1};
  mTree = std::make_unique<TFrameFolderTree>(Frame());
  mTree->OnChange = [this](TFrameFolderTree*) { Changed(kFromTree); };
  mFileList = New<TFrameFileListHelper>(CreateChildFrame());
  mFileList->OnDragMove = [this](TFrameFileListHelper*) {
    if (OnDragMove) OnDragMove(this);
  };
  mFileList->OnDragEnded = [this](TFrameFileListHelper*) {
    if (OnDragEnded) OnDragEnded(this);
  };
  SetMask(u"*.*");
  mFileList->Events()->AddHandlers(
      {kCtlChange, kFileListActivated, kFileListSelectionChanged, kCtlFocusChanged}, this);
  mSplitter = New<TFrameSplitterControl>(CreateChildFrame());
  GetHorzSplitHelper(mSplitter);
  mSplitter->Events()->AddHandler(kCtlAfterMove, this);
  SetShowSystemFiles(true);
  RefreshRoots();
  DriveChangeNotifier()->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, this);
  mWatchingDrives = true;
}

void TFrameFileTreeHelper::Dispose() {
  if (!mReleased) {
    if (mWatchingDrives) DriveChangeNotifier()->Events()->DetachHandler(this);
    mWatchingDrives = false;
    if (mTicking) StopRefreshTimer(this);
    mTicking = false;
    if (mRootEnum) {
      mRootEnum->Terminate();
      mRootEnum = nullptr;
    }
    if (mSplitter) mSplitter->Events()->DetachHandler(this);
    if (mFileList) mFileList->Events()->DetachHandler(this);
    // The tree's rows go before its box, which the frame control frees with its children.
    mTree.reset();
    mKnownRoots.clear();
  }
  TFrameControl::Dispose();
}

void TFrameFileTreeHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (sender == static_cast<TObject*>(DriveChangeNotifier()) && code == TDriveChangeShellNotifier::kDriveChanged) {
    ScheduleRootsRefresh();
    return;
  }
  if (sender == mSplitter && code == kCtlAfterMove) {
    if (!mQuietMove) SplitterMoved(!mLayingOut);
    return;
  }
  if (sender != mFileList) return;
  switch (code) {
    case kCtlChange:
      Changed(kFromList);
      break;
    case kFileListActivated:
      if (mLock == 0 && OnActivate) OnActivate(this);
      break;
    case kFileListSelectionChanged:
      if (OnSelectionChanged) OnSelectionChanged(this, false);
      break;
    case kCtlFocusChanged:
      if (mFileList->Focused() && OnSelectionChanged) OnSelectionChanged(this, false);
      break;
    default:
      break;
  }
}

void TFrameFileTreeHelper::AfterResize() {
  TFrameControl::AfterResize();
  Layout();
}

// --- one folder ----------------------------------------------------------------------------------

void TFrameFileTreeHelper::NavigateTo(const std::u16string& folder) {
  const std::string path = WideToUTF8(folder);
  mFileList->SetFolder(ListFolderOf(path));
  mTree->SetSelectedPath(IncludeTrailingBackslashA(path));
}

void TFrameFileTreeHelper::Changed(int32_t source) {
  // Sync's own changes would chase each other.
  if (mLock != 0) return;
  mSync.Changed(source);
  UpdateTicks();
}

void TFrameFileTreeHelper::Sync(int32_t source) {
  SLM_ASSERT(mFileList != nullptr, "err 2");
  SLM_ASSERT(mTree != nullptr, "err 3");
  ++mLock;
  try {
    if (source == kFromTree) {
      const std::string path = mTree->CurrentPath();
      if (!path.empty()) mFileList->SetFolder(ListFolderOf(path));
    } else {
      const std::u16string& folder = mFileList->CurrentFolder();
      if (!folder.empty()) mTree->SetSelectedPath(IncludeTrailingBackslashA(WideToUTF8(folder)));
    }
  } catch (...) {
    --mLock;
    throw;
  }
  --mLock;
  Notify(kCtlChange, nullptr);
  if (OnFolderChanged) OnFolderChanged(this);
}

void TFrameFileTreeHelper::UpdateTicks() {
  const bool wanted = mSync.Pending() || mDriveWait.Pending();
  if (wanted == mTicking) return;
  mTicking = wanted;
  if (wanted) StartRefreshTimer(this);
  else StopRefreshTimer(this);
}

void TFrameFileTreeHelper::RefreshTick() {
  TFrameControl::RefreshTick();
  mSync.Tick();
  mDriveWait.Tick();
  UpdateTicks();
}

// --- settings ------------------------------------------------------------------------------------

void TFrameFileTreeHelper::SetMask(const std::u16string& mask) {
  mMask = mask;
  mFileList->SetMask(mask);
}

std::string TFrameFileTreeHelper::CurrentTreePath() const { return mTree->CurrentPath(); }

void TFrameFileTreeHelper::SetShowSystemFiles(bool show) {
  if (show == mShowSystemFiles) return;
  mShowSystemFiles = show;
  uint16_t listBits = mFileList->Entries().ShownAttributes();
  listBits = show ? (listBits | kFileItemSystem) : (listBits & ~kFileItemSystem);
  mFileList->SetShownAttributes(listBits);
  mTree->ShownAttributes = show ? (mTree->ShownAttributes | kFileItemSystem) : (mTree->ShownAttributes & ~kFileItemSystem);
}

void TFrameFileTreeHelper::SetShowTree(bool show) {
  if (show == mShowTree) return;
  mShowTree = show;
  Layout();
}

void TFrameFileTreeHelper::SetTreeWidth(double width) {
  if (width == mTreeWidth) return;
  mTreeWidth = width;
  Layout();
}

// --- layout --------------------------------------------------------------------------------------

void TFrameFileTreeHelper::Layout() {
  if (!mBorder || !mTree || !mSplitter) return;
  mBorder->SetBounds(TRect{0, 0, mWidth, mHeight});
  const TMargins& b = mBorder->Borders;
  const int32_t inner = std::max(mHeight - b.Top - b.Bottom, 0);
  mTree->Box()->SetSize(mTree->Box()->Width(), inner);
  mFileList->SetSize(mFileList->Width(), inner);
  mSplitter->SetSize(Scaled(this, 5), std::max(mHeight - 2, 0));
  int32_t x = static_cast<int32_t>(mTreeWidth);
  if (x < kMinTreeWidth || !mShowTree) x = 0;
  TPoint at;
  mSplitter->GetPosition(at);
  if (at.X == x) {
    SplitterMoved(false);
    return;
  }
  // A move the layout makes is not the user's: it reports as not from the splitter and keeps the
  // stored width it came from.
  mLayingOut = true;
  try {
    mSplitter->SetPosition(x, 1);
  } catch (...) {
    mLayingOut = false;
    throw;
  }
  mLayingOut = false;
}

void TFrameFileTreeHelper::MoveSplitterQuietly(int32_t x, int32_t y) {
  mQuietMove = true;
  try {
    mSplitter->SetPosition(x, y);
  } catch (...) {
    mQuietMove = false;
    throw;
  }
  mQuietMove = false;
}

void TFrameFileTreeHelper::SplitterMoved(bool fromSplitter) {
  TPoint at;
  mSplitter->GetPosition(at);
  const int32_t p = std::max(at.X, 0);
  if (OnSplitterMoved) OnSplitterMoved(this, p, fromSplitter);
  if (mShowTree && fromSplitter) mTreeWidth = p;
  const TMargins& b = mBorder->Borders;
  if (p < kMinTreeWidth || !mShowTree) MoveSplitterQuietly(b.Left, 1);
  mSplitter->GetPosition(at);
  const int32_t inner = std::max(mHeight - b.Top - b.Bottom, 0);
  TFrameListBox* box = mTree->Box();
  const int32_t treeWidth = std::max(at.X - b.Left, 0);
  box->SetBounds(TRect{b.Left, b.Top, b.Left + treeWidth, b.Top + inner});
  box->SetVisible(treeWidth > 0);
  const int32_t listLeft = at.X + mSplitter->Width();
  const int32_t listWidth = std::max(mWidth - b.Left - b.Right - listLeft, 0);
  mFileList->SetBounds(TRect{listLeft, b.Top, listLeft + listWidth, b.Top + inner});
  mFileList->SetVisible(listWidth >= kMinListWidth);
}

// --- roots ---------------------------------------------------------------------------------------

void TFrameFileTreeHelper::RefreshRoots() {
  if (mRootEnum) {
    // A reading replaced before its end removes nothing.
    mRootEnum->Terminate();
    mRootEnum = nullptr;
  }
  mKnownRoots.clear();
  for (int32_t i = 0; i < mTree->RootCount(); ++i) mKnownRoots.push_back(mTree->RootName(i));
  mRootKind = 0;
  ReadNextKind();
}

void TFrameFileTreeHelper::ReadNextKind() {
  // One kind after the other, so the groups keep their order.
  while (mRootKind < kRootKindCount) {
    const int32_t kind = static_cast<int32_t>(mRootKind++);
    TShellFolderRootEnum2* reading = CreateShellRootEnum(kRootKinds[kind], kind, [this](int32_t, TUserFolder*& folder) {
      if (folder) {
        RootAnnounced(folder);
        return;
      }
      if (mRootEnum) {
        mRootEnum->Terminate();
        mRootEnum = nullptr;
      }
      ReadNextKind();
    });
    if (reading) {
      mRootEnum = TRef<TShellFolderRootEnum2>::Adopt(reading);
      return;
    }
  }
  // The end of the reading: roots nobody announced again are gone.
  std::vector<std::string> gone;
  gone.swap(mKnownRoots);
  for (const std::string& root : gone) mTree->RemoveRoot(root);
}

void TFrameFileTreeHelper::RootAnnounced(TUserFolder* folder) {
  const std::string path = IncludeTrailingBackslashA(WideToUTF8(folder->Path));
  mTree->AddRoot(path, folder->DisplayName, folder->Kind);
  std::erase_if(mKnownRoots, [&](const std::string& known) { return SameRoot(known, path); });
}

void TFrameFileTreeHelper::ScheduleRootsRefresh() {
  mDriveWait.Changed(0);
  UpdateTicks();
}

}  // namespace slm
