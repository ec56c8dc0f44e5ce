// The main window's full-screen file view: the file panel's folder on a whole monitor, for picking
// pictures as slides on a big surface. While it is open the file commands of the menus act on its
// list; when it closes the file panel takes its folder, entries and selection.
#include "editor/app/main/Unit1.h"

#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/screenview/kvFileScreenView.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "foundation/text/kvCaseFolding.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

constexpr const char16_t* kItemScaleKey = u":Main:sav_FileViewFullScrItemScale:80";
constexpr const char16_t* kCaptionsKey = u":Main:sav_FileViewFillScrShowCaptions:1";

}  // namespace

void TForm1::ShowFullFileView() {
  TFrameFileListHelper* pane = mFileTree ? mFileTree->FileList() : nullptr;
  if (mFileScreenView || !pane || !mProject) return;
  TRef<TFileScreenView> view = TRef<TFileScreenView>::Adopt(TFileScreenView::Create());
  if (!view || !view->FileList) return;
  TFileScreenView* shown = view.Get();
  // 1. The window's callbacks: adding, keys and texts.
  shown->OnAddSlides = [this](TFileScreenView* sender) {
    TSlides* slides = mProject ? mProject->GetSlides() : nullptr;
    if (!slides) return;
    AddSelectedFiles(sender->FileList, -1, false, slides->GetCount());
    sender->SetSlideCount(slides->GetCount());
  };
  shown->OnKey = [this](TFileScreenView* sender, uint8_t modifiers, uint16_t key) {
    return FullFileViewKey(sender, modifiers, key);
  };
  shown->OnGetText = [](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = GetLangText(u"LightTable", key, def);
    if (text == def) text = GetLangText(u"Common", key, def);
  };
  shown->Localize();
  // 2. The pane's list, its marks, the slide count and the view's own scale and names.
  shown->CopyFromPane(pane);
  shown->FileList->Name = "Fullscreen";
  if (shown->Manager && mFileMarks) shown->Manager->AssignFrom(mFileMarks);
  shown->SetSlideCount(mProject->GetSlides()->GetCount());
  TSlmProgram* program = GetSlmProgram();
  shown->FileList->SetZoom(program->GetInt(kItemScaleKey));
  shown->FileList->SetShowCaptions(program->GetBool(kCaptionsKey));
  shown->SliderFromZoom();
  shown->FileList->OnContextMenu = [this](TFrameFileListHelper* list, TMouseData*) { FileContextMenu(list, true); };
  // 3. The pane's pictures wait while the view loads its own.
  mFileScreenView = shown;
  TImageTaskPool* pool = pane->ImagePool();
  if (pool) pool->SetPaused(true);
  struct TOpen {
    TForm1* Form;
    TImageTaskPool* Pool;
    ~TOpen() {
      Form->mFileScreenView = nullptr;
      if (Pool) Pool->SetPaused(false);
    }
  };
  {
    TOpen open{this, pool};
    if (RunFullFileViewHook) RunFullFileViewHook(shown);
    else shown->ShowModal(Services());
  }
  // 4. What the view leaves: its scale and names, its folder, entries and selection, the marks.
  program->SetInt(kItemScaleKey, static_cast<int32_t>(std::lround(shown->FileList->Zoom())));
  program->SetBool(kCaptionsKey, shown->FileList->ShowCaptions());
  const std::u16string folder = shown->FileList->CurrentFolder();
  // The listing a new folder asks for would replace the entries taken below: it goes first, and
  // taking the view's entries drops it.
  if (!folder.empty() && !SameTextW(folder, pane->CurrentFolder())) mFileTree->NavigateTo(folder);
  pane->AssignFrom(shown->FileList, true, true);
  if (mFileMarks) {
    mFileMarks->Clear();
    CurList_AddAll();
  }
  RunMainCommand(this, "OnFileViewChangeFolder");
}

TFrameFileListHelper* TForm1::FullFileViewList() const {
  return mFileScreenView ? mFileScreenView->FileList : nullptr;
}

bool TForm1::FullFileViewKey(TFileScreenView* view, uint8_t modifiers, uint16_t key) {
  const TShiftState shift = static_cast<TShiftState>(modifiers) & (ssShift | ssAlt | ssCtrl);
  if (key == platform::VK_SPACE && shift == 0) {
    if (SlidePanelFocused()) {
      ShowSlidePreview();
      return true;
    }
    if (view && view->FileList && view->FileList->SelectedCount() == 1)
      return RunMainCommand(this, "ViewSelectedPicture");
    return false;
  }
  // The file panel's pop-up menu keeps its shortcuts over the view's list.
  TMenuDesc* menu = mMenus ? mMenus->Menu("PopupMenu1") : nullptr;
  const std::string item = FindMenuShortcut(menu, MenuShortcutWord(key, shift));
  if (item.empty()) return false;
  PrepareMenu("PopupMenu1");
  return RunMenuCommand(item);
}

}  // namespace slm
