#include <map>
#include <string>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/locale/kvLanguageBridge.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

std::u16string LocText(const char16_t* section, const char16_t* key) { return GetLangText(section, key, u""); }

void SetCaptionText(TFrameCaption* caption, const std::u16string& text) {
  if (caption != nullptr) caption->SetCaption(text);
}

}  // namespace

void TForm1::LocalizeEditMemoMenu(TMenuDesc* menu) {
  if (menu == nullptr) return;
  menu->Clear();
  menu->AddCommand(LocText(u"EditMemoMenu", u"Undo"), kEditCmdUndo, true)
      ->AddCommand(LocText(u"EditMemoMenu", u"Redo"), kEditCmdRedo, true)
      ->AddSeparator()
      ->AddCommand(LocText(u"EditMemoMenu", u"Cut"), kEditCmdCut, true)
      ->AddCommand(LocText(u"EditMemoMenu", u"Copy"), kEditCmdCopy, true)
      ->AddCommand(LocText(u"EditMemoMenu", u"Paste"), kEditCmdPaste, true)
      ->AddCommand(LocText(u"EditMemoMenu", u"Delete"), kEditCmdDelete, true)
      ->AddSeparator()
      ->AddCommand(LocText(u"EditMemoMenu", u"SelectAll"), kEditCmdSelectAll, true);
}

void TForm1::LocalizeInterface() {
  TSlmLngConsts& texts = SlmLngConsts();
  // The menus keep the language's UTF-16 text whole.
  auto setMenu = [this](const std::string& item, const std::u16string& caption) {
    if (MenuCaptionHook)
      MenuCaptionHook(item, caption);
    else if (TMainMenus* menus = Menus())
      menus->SetCaption(item, caption);
  };

  // 1. The caption.
  RunMainCommand(this, "UpdateWindowCaption");
  // 2. The edit fields' context menu (every edit family shares it).
  LocalizeEditMemoMenu(EditContextMenu());
  // 3. Menu captions.
  std::map<std::string, std::u16string> set;
  for (const TMenuCaptionKey& row : MenuCaptionKeys()) {
    const std::u16string caption = MenuCaptionText(row);
    for (const char* item : row.Items) {
      setMenu(item, caption);
      set[item] = caption;
    }
  }
  for (const auto& [item, source] : MenuCaptionCopies()) setMenu(item, set[source]);
  // The menu bar shows the new titles at once.
  if (TMainMenuBar* bar = MenuBar()) bar->UpdateTitles();
  if (ClearRecentCaptionHook) ClearRecentCaptionHook(LocText(u"Main menu", u"File_ClearRecent"));

  // 4-7. The language constants; the picture items start with the picture text.
  FillLngConsts(texts);
  setMenu("ChangeImageFile1", texts.ButtonPicture);
  setMenu("ChangeImageFile2", texts.ButtonPicture);

  // 5. The slide panel.
  TSlmProgram* program = GetSlmProgram();
  if (TNewSlidePanel* panel = SlidePanel()) {
    panel->SetSlideHint(0, LocText(u"SlideList", u"HintBtnEffect"));
    panel->SetSlideHint(1, LocText(u"SlideList", u"HintEditEffectDuration"));
    SetCaptionText(panel->EmptyListCaption(), LocText(u"MainForm", u"Label_DropHere"));
    SetCaptionText(panel->EmptyTrackCaption(), LocText(u"MainForm", u"Label_DropVisual"));
    SetCaptionText(panel->EmptyAudioCaption(), LocText(u"MainForm", u"Label_DropAudio"));
    panel->SetSlideHint(2, program->GetBool(u":Main:sav_showfullslideduration:0")
                               ? LocText(u"SlideList", u"HintEditFullDuration")
                               : LocText(u"SlideList", u"HintEditDuration"));
  }

  // 6. The tabs: slides, timeline.
  if (TUnderTabs* tabs = Tabs()) {
    tabs->SetTabs({texts.ButtonSlidesView, texts.ButtonTimeline});
    const bool timeline = SlidePanel() != nullptr && SlidePanel()->GetMode() == kPanelModeTimeline;
    tabs->SetTabIndex(timeline ? 1 : 0);
    RunMainCommand(this, "LayoutTabs");
  }

  // The placeholders slide objects draw for missing media; the built-in text stays where the
  // language has none.
  const std::pair<TMissingText, const std::u16string*> placeholders[] = {
      {TMissingText::VideoMissing, &texts.VideoNotFound},
      {TMissingText::PictureMissing, &texts.ImageNotFound},
      {TMissingText::PictureUnreadable, &texts.ImageLoadError},
      {TMissingText::NameRefused, &texts.PathRefused},
  };
  for (const auto& [which, text] : placeholders)
    if (!text->empty()) SetMissingText(which, *text);

  // 8. The hidden update-check item, through the language bridge.
  if (LanguageBridge != nullptr) {
    std::string update;
    LanguageBridge->GetSectionTextById("Updates", 0, update);
    setMenu("CheckForUpdateItem", UTF8ToWide(update));
  }

  // 9.
  LocalizeToolbars();

  // 10. Preview pane, slide table, timeline tool bar and fades.
  if (TFrameSlmPreview* pane = Preview()) pane->FullButtonHint() = {LocText(u"MiniPlayer", u"BtnFullscreen")};
  if (TNewSlidePanel* panel = SlidePanel()) {
    if (TSLMTableView* table = panel->TableView())
      if (TFrameHeader* header = table->ColumnHeader) {
        SetCaptionText(header->GetColumn(0), LocText(u"MainForm", u"Label_IL"));
        SetCaptionText(header->GetColumn(1), LocText(u"MainForm", u"Label_Size"));
      }
    if (TSlmTimeline* timeline = panel->Timeline())
      timeline->SetFadeLabels(LocText(u"SynchWindow", u"FadeIn"), LocText(u"SynchWindow", u"FadeOut"));
  }
  const TTimelineToolbarTexts toolbarTexts{
      LocText(u"SynchWindow", u"ButtonPoints"), LocText(u"SynchWindow", u"HintAudioKeypoints2"),
      LocText(u"SynchWindow", u"HintTimelineOptions"), LocText(u"SynchWindow", u"HintAddPoint"),
      LocText(u"SynchWindow", u"HintCutPoint")};
  if (ITimelineToolbar* toolbar = TimelineToolbar())
    toolbar->SetTexts(toolbarTexts.PointsCaption, toolbarTexts.AudioKeypointsHint, toolbarTexts.OptionsHint,
                      toolbarTexts.AddPointHint, toolbarTexts.CutPointHint);
  if (TimelineToolbarTextsHook) TimelineToolbarTextsHook(toolbarTexts);
}

void TForm1::LocalizeToolbars() {
  if (!ToolItemTextHook) return;  // no tool bars yet
  const TSlmLngConsts& texts = SlmLngConsts();
  struct TItemText {
    const char* Item;
    std::u16string Caption;  // none when empty
    std::u16string Hint;
    bool HasCaption;
    bool HasHint;
  };
  const bool slideListFull = SlideListFillsWindowHook && SlideListFillsWindowHook();
  const TItemText items[] = {
      {"newproject", u"", LocText(u"MainForm", u"HintNew"), false, true},
      {"openproject", u"", LocText(u"MainForm", u"HintOpen") + u"|" + LocText(u"MainForm", u"HintOpenRecent"), false,
       true},
      {"saveproject", u"", LocText(u"MainForm", u"HintSave"), false, true},
      {"drive", u"", LocText(u"MainForm", u"HintDrive"), false, true},
      {"filelistsize", u"",
       slideListFull ? LocText(u"MainForm", u"HintSlidelistSize") : LocText(u"MainForm", u"HintFilelistSize"), false,
       true},
      {"preview", u" " + LocText(u"MainForm", u"Button_Preview"), LocText(u"MainForm", u"HintPreview"), true, true},
      {"undo", u"", LocText(u"Objects", u"Button_Undo"), false, true},
      {"redo", u"", LocText(u"Objects", u"Button_Redo"), false, true},
      {"changepicture", texts.ButtonPicture, LocText(u"MainForm", u"Button_PictureHint"), true, true},
      {"fullscreen", u"", LocText(u"MainForm", u"HintVLFullscreen2"), false, true},
      {"previewslide", u"", LocText(u"Main menu", u"Popup_CustPreview"), false, true},
      {"textcomment", LocText(u"MainForm", u"Label_comment"), u"", true, false},
      {"publish", u" " + LocText(u"MainForm", u"Button_Publish"), u"", true, false},
      {"projectoptions", LocText(u"MainForm", u"Button_Options"), u"", true, false},
      {"slideoptions", texts.ButtonCustomize, u"", true, false},
      {"slidestyle", texts.ButtonSlideStyle, u"", true, false},
      {"objectsandanimation", LocText(u"MainForm", u"Button_Objects"), u"", true, false},
  };
  for (const TItemText& item : items)
    ToolItemTextHook(item.Item, item.HasCaption ? &item.Caption : nullptr, item.HasHint ? &item.Hint : nullptr);
  if (RefreshToolbarTextsHook) RefreshToolbarTextsHook();
}

void TForm1::InstallWindowLanguageHooks() {
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) { text = GetLangText(section, key, def); };
}

void TForm1::English1Click(TObject* sender) {
  // The item comes from the running menu command, else from the choice its menu reports.
  std::string item;
  if (const TMenuCommand* command = RunningMenuCommand()) item = command->Item;
  else if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) item = menu->GetSelectedKey();
  SwitchLanguage(item);
}

void TForm1::SwitchLanguage(const std::string& item) {
  TSlmProgram* program = GetSlmProgram();
  // 1-2. Hidden items name no language: English is loaded and the stored name stays empty.
  const std::string language = LanguageOfItem(item);
  program->LoadLanguage(language);
  // 3.
  LocalizeInterface();
  // 4.
  program->GetIniFile()->WriteString(u"Options", u"CurrentLanguage", UTF8ToWide(language));
  program->SaveSettings();
  // 5. The file list's header and row texts.
  if (TFrameFileTreeHelper* tree = FileTree())
    if (TFrameFileListHelper* list = tree->FileList()) list->LocalizeColumns();
  // 6-7.
  if (LanguageSwitchedHook) LanguageSwitchedHook();
  RunMainCommand(this, "UpdateSelectionInfo");
  EditorProgramState().StatusItems[u"mediafilename"].clear();
  // 8. The save item stays enabled for a modified project.
  if (IsModified()) MarkModified();
  // 9.
  FormResize();
}

}  // namespace slm
