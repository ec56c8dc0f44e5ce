// The main window's tool bars: the three hosts and six bars it builds from the user's layout, the
// command each named item runs, the bars' pop-up menu, the texts and states the items show and the
// reaction to the interaction mode.
#include <string>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/toolbars/ToolEventHandler.h"
#include "editor/controls/edits/kvFrameBorder.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/layout/kvFrameControlAnchors.h"

namespace slm {

namespace p = platform;

namespace {

// The item definitions' section in "toolbarconf.ini" (and in a user's "Toolbar.ini").
constexpr char16_t kDefinitionsSection[] = u"Settings";
constexpr char16_t kItemPrefix[] = u"item";
// The program settings dialog's tool-bar page.
constexpr int32_t kToolbarSettingsPage = 4;
// The status bar's background: red 241, green 237, blue 237, opaque.
constexpr TArgbColor kStatusBarColour = 0xFFF1EDEDu;

struct TBarRow {
  const char16_t* Name;
  int Host;  // 0 top, 1 buttons, 2 status
  uint8_t Align;
  int32_t Kind;
};

// In the order they are made; the first four report their items' clicks to the window.
constexpr TBarRow kBars[] = {
    {u"top-left", 0, kToolAlignLeft, kToolBarKind},         {u"top-right", 0, kToolAlignRight, kToolBarKind},
    {u"bottom-left", 1, kToolAlignLeft, kToolBarKind},      {u"bottom-right", 1, kToolAlignLeft, kToolBarKind},
    {u"statusbar-left", 2, kToolAlignLeft, kStatusBarKind}, {u"statusbar-right", 2, kToolAlignRight, kStatusBarKind},
};
constexpr int32_t kClickingBars = 4;

// The commands of the items that run a handler of the command table.
struct TToolCommandRow {
  const char* Item;
  const char* Handler;
};
constexpr TToolCommandRow kToolCommands[] = {
    {"newproject", "New1Click"},
    {"openproject_main", "Open1Click"},
    {"saveproject", "Saveproject1Click"},
    {"preview", "ButtonPreviewClick"},
    {"previewslide", "ButtonPreviewExClick"},
    {"projectoptions", "ButtonOptionsClick"},
    {"slideoptions", "ButtonSlideClick"},
    {"slidestyle", "MenuSlideStyleClick"},
    {"objectsandanimation", "ButtonObjectsClick"},
    {"removeslide", "ButtonRemoveClick"},
    {"changepicture", "ChangeImageFile1Click"},
    {"btnfilelistfullscreen", "ShowFullFileView"},
    {"fullscreen", "ShowFullSlideView"},
    {"textcomment", "EditSlideCommentButtonClick"},
    {"undo", "Undo1Click"},
    {"redo", "Redo1Click"},
};

// A document read from the file, or nil when the file cannot be read.
TRef<TIniFile> ReadDocument(const std::u16string& fileName) {
  auto document = MakeRef<TIniFile>();
  if (!FileExistsW(fileName) || !document->LoadFromFile(fileName)) return {};
  return document;
}

}  // namespace

TVirtDrawBox* TForm1::MakeToolsBox(TPanel* panel) {
  TVirtDrawBox* box = New<TVirtDrawBox>();
  box->CreateHandle(panel->Handle());
  // Under the panel's other children (the tab strip and the full-window button share the buttons).
  if (box->Handle())
    p::SetWindowPos(box->Handle(), p::HWND_BOTTOM, 0, 0, 0, 0, p::SWP_NOMOVE | p::SWP_NOSIZE | p::SWP_NOACTIVATE);
  box->RootControl()->Name = kToolsRootName;
  return box;
}

void TForm1::FitToolsBox(TPanel* panel) {
  TVirtDrawBox* box = panel == mPanelTop ? mTopTools : panel == mPanelButtons ? mButtonTools : panel == mBar ? mStatusTools : nullptr;
  if (!box) return;
  // The status bar's place is the layout's: a margin at the top and the right.
  if (box == mStatusTools) {
    BarResize();
    return;
  }
  const TRect all{0, 0, panel->Width(), panel->Height()};
  box->SetBounds(all);
  box->RootControl()->SetBounds(all);
}

void TForm1::BuildMainToolbars() {
  if (mToolbarStore || !mPanelTop || !mPanelButtons || !mBar) return;
  TSlmProgram* program = GetSlmProgram();
  // 1. Right presses on the two tool panels open the bars' menu.
  for (TPanel* panel : {mPanelTop, mPanelButtons}) {
    panel->OnMouseDown = [this](TCustomControl* sender, TMouseButton button, TShiftState, int32_t x, int32_t y) {
      TPoint at{x, y};
      p::ClientToScreen(sender->Handle(), at);
      ToolPanelMouseDown(button, at);
    };
  }
  // 2. The item definitions: the user's file, replaced by the shipped one when that can be read.
  TRef<TIniFile> definitions = ReadDocument(program->ToolbarFile);
  if (TRef<TIniFile> shipped = ReadDocument(program->ToolbarConfFile)) definitions = shipped;
  if (!definitions) definitions = MakeRef<TIniFile>();
  TIniSection* section = definitions->FindSection(kDefinitionsSection);
  // 3. The hosts; the status bar's background and its top line.
  mTopTools = MakeToolsBox(mPanelTop);
  mButtonTools = MakeToolsBox(mPanelButtons);
  mStatusTools = MakeToolsBox(mBar);
  for (TPanel* panel : {mPanelTop, mPanelButtons, mBar}) {
    panel->OnResize = [this](TCustomControl* sender) { FitToolsBox(static_cast<TPanel*>(sender)); };
    FitToolsBox(panel);
  }
  TRootControlEx* statusRoot = mStatusTools->RootControl();
  TFramePanel* background = CreateFramePanel(statusRoot->CreateChildFrame(), nullptr);
  background->SetColor(kStatusBarColour);
  background->SetBounds(TRect{0, 0, statusRoot->Width(), statusRoot->Height()});
  statusRoot->TagList()->Add(AnchorControl(statusRoot, background, kAnchorAll));
  TFrameBorder* border = New<TFrameBorder>(background->CreateChildFrame());
  border->SetStyle(kBorderSunken);
  border->SetSides(kBorderTop);
  border->SetFitParent(true);
  // 4. The handler, the item factory and the store over the definitions.
  mToolEvents = New<TToolEventHandler>(this);
  mToolControls = New<TToolControlHelper>(section);
  mToolbarStore = New<TToolBarStore>(section);
  mToolbarStore->ItemFactory = mToolControls->Factory();
  // 5. The six bars.
  TVirtDrawBox* hosts[] = {mTopTools, mButtonTools, mStatusTools};
  const TRect margins{ScaleForDpi(5), ScaleForDpi(2), ScaleForDpi(5), ScaleForDpi(2)};
  for (size_t i = 0; i < std::size(kBars); ++i) {
    const TBarRow& row = kBars[i];
    TToolBarHelper* bar = mToolbarStore->AddToolBar(row.Name, hosts[row.Host]->RootControl(), row.Align, row.Kind);
    if (!bar) continue;
    bar->SetMargins(margins);
    if (row.Host == 1) bar->SetSpacing(ScaleForDpi(7));
    if (static_cast<int32_t>(i) < kClickingBars)
      bar->OnItemClick = [this](TToolBarHelper* toolbar, int32_t index) { ToolItemClick(toolbar, index); };
  }
  for (TVirtDrawBox* host : hosts) host->RootControl()->Events()->AddHandler(kCtlMouse, mToolEvents);
  // The window's seams to the bars.
  if (!ToolItemTextHook)
    ToolItemTextHook = [this](const std::string& item, const std::u16string* caption, const std::u16string* hint) {
      const std::u16string name = UTF8ToWide(item);
      if (!mToolbarStore || !mToolbarStore->FindItem(name)) return false;
      if (caption) mToolbarStore->SetItemCaption(name, *caption);
      if (hint) mToolbarStore->SetItemHint(name, *hint);
      return true;
    };
  if (!RefreshToolbarTextsHook)
    RefreshToolbarTextsHook = [this] {
      if (!mToolbarStore) return;
      for (int32_t i = 0; i < kClickingBars; ++i)
        if (TToolBarHelper* bar = mToolbarStore->FindToolBar(kBars[i].Name)) bar->Localize();
    };
  if (!SaveProjectItemHook)
    SaveProjectItemHook = [this](bool enabled) {
      if (mToolbarStore) mToolbarStore->SetItemEnabled(u"saveproject", enabled);
    };
  if (!ReloadToolbarsHook)
    ReloadToolbarsHook = [this] {
      if (TRef<TIniFile> layout = ReadDocument(GetSlmProgram()->ToolbarFile)) ReloadToolbars(layout.Get());
    };
  if (!StatusItemHook)
    StatusItemHook = [](TForm1* form, const std::u16string& item, const std::u16string& text) {
      form->SetToolItemText(item, text);
    };
  if (!ToolItemRectHook)
    ToolItemRectHook = [this](const std::string& name, TRect& screen) {
      TFrameControl* item = mToolbarStore ? mToolbarStore->FindItem(UTF8ToWide(name)) : nullptr;
      auto* root = item ? dynamic_cast<TRootControlEx*>(item->TopControl()) : nullptr;
      if (!root || !root->Box()) return false;
      TRect rect;
      GetRootRect(item, rect);
      TPoint origin;
      root->Box()->GetClientOrigin(origin);
      screen = OffsetRectBy(rect, origin.X, origin.Y);
      return true;
    };
  if (!PublishItemHook)
    PublishItemHook = [](TForm1* form, TRect& anchor) {
      TToolBarStore* store = form->ToolbarStore();
      if (!store || !store->IsItemEnabled(u"publish") || !form->ToolItemRectHook) return false;
      return form->ToolItemRectHook("publish", anchor);
    };
  // 6. The bars' contents from the user's layout (an unreadable one leaves them empty).
  TRef<TIniFile> layout = ReadDocument(program->ToolbarFile);
  if (!layout) layout = MakeRef<TIniFile>();
  LoadToolbarLayout(layout.Get());
  // 7. The project's changes reach the items.
  ProjectEvents()->AddHandlers({kProjectModified, kProjectCurrentSlide, kProjectSlideSelection}, mToolEvents);
  // 8.
  FitToolsBox(mBar);
  ApplyInteractionMode(mTouchMode);
}

void TForm1::LoadToolbarLayout(TIniFile* layout) {
  if (!mToolbarStore || !layout) return;
  for (const TBarRow& row : kBars) mToolbarStore->LoadToolBar(row.Name, layout->FindSection(row.Name), kItemPrefix);
  // The items that report to the window, each subscribed once.
  if (TFrameControl* publish = mToolbarStore->FindItem(u"publish")) {
    publish->Events()->RemoveHandler(kCtlMouse, mToolEvents);
    publish->Events()->AddHandler(kCtlMouse, mToolEvents);
  }
  if (TFrameControl* size = mToolbarStore->FindItem(u"filelistsize"))
    if (auto* slider = size->FindTag<TToolScrollHelper>()) {
      slider->OnChange = [this](TScrollHelper* helper, TFrameControl*, int32_t, const std::u16string&) {
        if (mToolEvents) mToolEvents->SliderMoved(helper);
      };
      slider->OnPopup = [this](TFrameControl* control) {
        if (mToolEvents) mToolEvents->SyncSlider(control);
      };
    }
  if (TFrameControl* drive = mToolbarStore->FindItem(u"drive"))
    if (auto* helper = drive->FindTag<TDriveBtnHelper>()) {
      helper->OnFolderChosen = [this](TDriveBtnHelper*, const std::u16string& folder) {
        if (mFileTree) mFileTree->NavigateTo(folder);
      };
      if (mFileTree) helper->SelectFolder(mFileTree->FileList()->CurrentFolder());
    }
  if (TFrameControl* comment = mToolbarStore->FindItem(u"textcomment")) {
    comment->Name = "textcomment";
    comment->Events()->RemoveHandler(kCtlChange, mToolEvents);
    comment->Events()->AddHandler(kCtlChange, mToolEvents);
  }
}

void TForm1::FreeMainToolbars() {
  if (mToolEvents) ProjectEvents()->DetachHandler(mToolEvents);
  // The bars leave their hosts before the hosts and their items go.
  FreeAndNil(mToolbarStore);
  FreeAndNil(mToolControls);
  FreeAndNil(mTopTools);
  FreeAndNil(mButtonTools);
  FreeAndNil(mStatusTools);
  FreeAndNil(mToolEvents);
}

void TForm1::ReloadToolbars(TIniFile* layout) {
  if (!layout) return;
  LocalizeToolbars();
  RunMainCommand(this, "LayoutTabs");
  RunMainCommand(this, "Show_IndOfSlide");
  if (mToolbarStore && mFileTree)
    if (TFrameControl* drive = mToolbarStore->FindItem(u"drive"))
      if (auto* helper = drive->FindTag<TDriveBtnHelper>()) helper->SelectFolder(mFileTree->FileList()->CurrentFolder());
  if (mToolbarStore) mToolbarStore->SetItemEnabled(u"saveproject", IsModified());
  LoadToolbarLayout(layout);
}

void TForm1::ToolPanelMouseDown(TMouseButton button, const TPoint& screen) {
  if (button == TMouseButton::mbRight) PopupMenuAt("PopupMenuToolbar", screen);
}

void TForm1::Customizetoolbar1Click(TObject* sender) {
  (void)sender;
  SettingsStartPage = kToolbarSettingsPage;
  ShowProgramSettings();
}

void TForm1::ToolItemClick(TToolBarHelper* bar, int32_t index) {
  if (!bar) return;
  RunToolCommand(bar->GetItemControl(index), Services(), bar->GetItemName(index));
}

bool TForm1::RunToolCommand(TFrameControl* item, TFormServices* services, const std::u16string& name) {
  auto is = [&name](const char16_t* item) { return SameTextW(name, item); };
  // The services own the dialogs the command opens while it runs.
  TFormServices* outer = mToolCommandServices;
  mToolCommandServices = services;
  bool ran = false;
  try {
    if (is(u"openproject")) {
      auto* button = dynamic_cast<TFrameSpeedButton*>(item);
      if (button && button->DropDown && button->LastClickPart == kSpeedPartDropDown)
        ran = Handle() && p::PostMessage(Handle(), kRecentPopupMessageNumber, 0, 0);
      else
        ran = RunCommandHandler("Open1Click");
    } else if (is(u"addsound")) {
      ran = Handle() && p::PostMessage(Handle(), kSoundPopupMessageNumber, 0, 0);
    } else if (is(u"publish")) {
      ran = mPublishClickMark && Handle() && p::PostMessage(Handle(), kPublishPopupMessageNumber, 0, 0);
    } else {
      for (const TToolCommandRow& row : kToolCommands)
        if (is(UTF8ToWide(row.Item).c_str())) {
          ran = RunCommandHandler(row.Handler);
          break;
        }
    }
  } catch (...) {
    mToolCommandServices = outer;
    throw;
  }
  mToolCommandServices = outer;
  return ran;
}

void TForm1::ApplyInteractionMode(bool touch) {
  if (mToolbarStore) {
    for (const char16_t* name : {u"top-left", u"top-right"})
      if (TToolBarHelper* bar = mToolbarStore->FindToolBar(name)) bar->SetSpacing(touch ? ScaleForDpi(10) : 0);
    if (auto* open = dynamic_cast<TFrameSpeedButton*>(mToolbarStore->FindItem(u"openproject"))) open->SetDropDown(!touch);
  }
  // The folder tree as the mode's own flag says.
  const bool shown = touch ? mSettings.ShowTreeTablet : mSettings.ShowTree;
  mShowTreeChecked = shown;
  if (mFileTree) mFileTree->SetShowTree(shown);
}

std::u16string TForm1::ToolCommentText() const {
  auto* field = mToolbarStore ? dynamic_cast<TFrameToolComment*>(mToolbarStore->FindItem(u"textcomment")) : nullptr;
  return field && field->Edit() ? field->Edit()->GetText() : std::u16string();
}

void TForm1::SetToolItemText(const std::u16string& item, const std::u16string& text) {
  if (mToolbarStore && mToolbarStore->FindItem(item)) mToolbarStore->SetItemCaption(item, text);
}

}  // namespace slm
