/*
 * Lets the user pick a slide style for the slides of the main window and turns the previewed
 * result into a project to insert. The main window clears the pictures, hands over its slides with
 * AddSlidePictures, runs Execute and then takes the result with CreateStyledProject, which copies
 * the style helper's preview document and adapts it. The lists, storages and preview belong to the
 * helper; the dialog adds the tool bar, menus, questions and file dialogs around it. Menu requests
 * are posted and shown later, so each step checks that the dialog is still visible and not
 * closing. One instance is kept between runs, and the saved settings, splitters and package folder
 * carry over.
 */
#include "editor/styles/dialogs/vclSLMStyleDlg.h"

#include <algorithm>
#include <cmath>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/timing/SlmTextComments2.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/styles/dialogs/kxStyleInputDialog.h"
#include "editor/styles/lists/kvFrameWizardThemeList.h"
#include "foundation/app/kvAppPostman.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvWideStringUtils.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/effects/SlmEffManager.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

// Holds the leading dot; the file filter and the name comparison use it so, and the save dialog's
// default extension drops it.
const char16_t kStylePackageExtension[] = u".slmstyle";

namespace {

// The default of a language lookup that tells a missing text.
constexpr char16_t kNoString[] = u"NoString";

// The order of the sections is their priority: the first one that has the key decides, even with
// an empty text. A text that equals the marker counts as missing.
std::u16string FirstLangText(std::initializer_list<const char16_t*> sections, const std::u16string& key,
                             const std::u16string& def) {
  for (const char16_t* section : sections) {
    std::u16string text = GetLangText(section, key, kNoString);
    if (text != kNoString) return text;
  }
  return def;
}

}  // namespace

// --- language texts ------------------------------------------------------------------------------

void InstallStyleTextLookups() {
  // A key present in several of these sections takes its text from the leftmost one.
  StyleGeneralLookup = [](const std::u16string& key, const std::u16string& def) {
    return FirstLangText({u"SlideStyles", u"StyleCategory", u"StyleName", u"StyleValue", u"Common"}, key, def);
  };
  StyleNameLookup = [](const std::u16string& key, const std::u16string& def) {
    return FirstLangText({u"StyleName", u"ThemeName"}, key, def);
  };
  StyleOptionsLookup = [](const std::u16string& key, const std::u16string& def) {
    return FirstLangText({u"StyleOptions"}, key, def);
  };
}

std::u16string StyleMessagesText(const std::u16string& key, const std::u16string& def) {
  return FirstLangText({u"Messages"}, key, def);
}

// With the label "Slide styles" the result is "Slide styles (*.slmstyle)|*.slmstyle", the shown
// part and the pattern separated by a bar.
std::u16string StylePackageFilter() {
  const std::u16string extension = kStylePackageExtension;
  return StyleMessagesText(u"SaveDialogSlideStyles", u"") + u" (*" + extension + u")|*" + extension;
}

// --- style options -------------------------------------------------------------------------------

TByteString StyleOptionsValue(TIniSection* settings) {
  // The section is wrapped in a document of its own so that its name, which is the style's
  // identity, travels with the keys. Null settings give the bytes of an empty document.
  // ReadStyleOptionsValue is the reverse.
  auto document = MakeRef<TIniFile>();
  if (settings) document->FindOrAddSection(settings->GetName())->Assign(settings);
  TByteString bytes;
  document->SaveToEscapedBytes(bytes);
  return bytes;
}

// On a value that can't be loaded the settings keep what they had. A readable value without a
// section is a success that empties them, name included.
bool ReadStyleOptionsValue(const TByteString& value, TIniSection* settings) {
  if (!settings) return false;
  auto document = MakeRef<TIniFile>();
  if (!document->LoadFromEscapedBytes(value)) return false;
  TIniSection* first = nullptr;
  // Items that are not sections are passed over, and the search ends at the first section.
  for (int32_t i = 0; i < document->Count() && !first; ++i) first = dynamic_cast<TIniSection*>(document->Items(i));
  if (first) {
    settings->Assign(first);
    // The name is set apart from the content because Refresh and CreateStyledProject go by it.
    settings->SetName(first->GetName());
  } else {
    settings->Clear();
    settings->SetName(u"");
  }
  return true;
}

// --- the styled project ----------------------------------------------------------------------------

namespace {

// Section names count from 1, while the effect manager counts slides from 0: "Slide3" is slide 2
// there.
std::u16string StyledSlideSection(int32_t n) { return u"Slide" + IntToStrW(n); }

// A library document's effect manager (a user manager: custom effects keep their variants in
// files of their own, in the folder when one is given); nil when the file is missing or unreadable.
TRef<TSLMEffectManager> OpenEffectLibrary(const std::u16string& path, const std::u16string& folder,
                                          TRef<TIniFile>& document) {
  // The document goes back to the caller because the manager is made over a plain pointer to it;
  // the caller keeps both.
  document = MakeRef<TIniFile>();
  if (path.empty() || !FileExistsW(path) || !document->LoadFromFile(path)) return {};
  TRef<TSLMEffectManager> manager = MakeUserEffectManager(document.Get(), folder);
  manager->ReadOnly = true;
  return manager;
}

}  // namespace

// Looks at the transition each slide refers to and copies into the document those it does not hold
// itself. The effect store is searched before the user's own effects, so on equal names the store
// wins. The result is the number of copies made; a null document gives 0.
int32_t AddMissingStyleEffects(TIniFile* document) {
  if (!document) return 0;
  auto effects = MakeRef<TSLMEffectManager>(document, 0, 0);
  // Each library is read once, when the first missing transition asks for it.
  TRef<TIniFile> storeDocument, userDocument;
  // Declared after the two documents, so at the end the managers are released first, while the
  // documents they were made over are still held.
  TRef<TSLMEffectManager> store, user;
  // The flags are needed beside the pointers: a missing library leaves its manager null, and
  // without the flag it would be looked for again at the next slide.
  bool storeRead = false, userRead = false;
  int32_t copied = 0;
  for (int32_t slide = 0; slide < effects->GetSlideCount(); ++slide) {
    TEffectProp* reference = effects->GetSlideEffect(slide);
    if (!reference) continue;
    const std::u16string name = reference->GetName();
    // The document is asked anew for each slide, so effects copied for earlier slides count as
    // well.
    if (name.empty() || IsPseudoEffect(name) || effects->IndexOfEffect(name) >= 0) continue;
    TEffectProp* source = nullptr;
    if (!storeRead) {
      store = OpenEffectLibrary(GetEffectStorePath(), ExtractFilePathW(GetEffectStorePath(), true), storeDocument);
      storeRead = true;
    }
    if (store && store->IndexOfEffect(name) >= 0) source = store->GetEffect(store->IndexOfEffect(name));
    if (!source) {
      if (!userRead) {
        user = OpenEffectLibrary(GetUserEffectsPath(), u"", userDocument);
        userRead = true;
      }
      if (user && user->IndexOfEffect(name) >= 0) source = user->GetEffect(user->IndexOfEffect(name));
    }
    // A name found in neither library leaves the slide's reference as it is.
    if (!source) continue;
    if (TEffectProp* copy = effects->NewCustomEffect()) {
      copy->CopyFrom(source, true);
      ++copied;
    }
  }
  return copied;
}

// Works on a copy, so the preview document stays unchanged. The result carries a reference that
// the caller must give back, as TslmStyleDlg::ReleaseStyledProject does. A null preview gives
// null.
TIniFile* BuildStyledProject(TIniFile* preview, const TByteString& styleOptions, bool keep, int32_t followingTransition,
                             bool keepDurations) {
  if (!preview) return nullptr;
  // The time to take off the end of the last slide: the transition that follows in the show when
  // keep is set, otherwise the one the preview itself has after its last slide.
  const int32_t a = keep ? followingTransition : preview->ReadInteger(u"Main", u"aftereffecttime", 0);
  auto copy = MakeRef<TIniFile>();
  copy->Assign(preview);
  auto effects = MakeRef<TSLMEffectManager>(copy.Get(), 0, 0);
  // The slide sections are numbered without gaps; the first missing number ends the loop.
  for (int32_t n = 1;; ++n) {
    TIniSection* section = copy->FindSection(StyledSlideSection(n));
    if (!section) break;
    // Written to every slide, even when the options are empty, which replaces a value the slide
    // already had.
    section->FindOrAddKey(u"StyleOptions")->SetRawValue(styleOptions);
    if (keepDurations) section->WriteString(u"KFSD", u"1");
  }
  if (a != 0) {
    TIniSection* times = copy->FindSection(u"Times");
    const int32_t n = times ? ReadInteger(times->FindKey(u"opt_slidescount"), 0) : 0;
    TIniSection* last = n > 0 ? copy->FindSection(StyledSlideSection(n)) : nullptr;
    if (last) {
      // Synch points are the end times of the slides, so a slide begins where the one before it
      // ends, and the first begins at 0.
      const int32_t before = n > 1 ? ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n - 1)), 0) : 0;
      // Without a stored end the slide counts as having no duration.
      const int32_t end = ReadInteger(times->FindKey(u"opt_synchpos" + IntToStrW(n)), before);
      const int32_t d = end - before;
      const int32_t e = effects->GetSlideEffectTime(n - 1);
      // Keyframes that follow the slide's time are placed by it; the others keep their moments.
      const bool fixedKeys = ReadInteger(last->FindKey(u"ScaleMode"), 0) == 0;
      // Must run before the new end is written, and with the old duration: the key points are
      // taken out of their present form by the times they were made for, then put back below by
      // the new ones.
      if (fixedKeys) KeyPointsToSlideBegin(last, e, d, 0);
      // The slide is shortened by a, but not below its own incoming transition. With before 10000,
      // end 17000, e 1500 and a 2000 the new end is 15000; with end 13000 only 1000 would be left,
      // so e applies and the end is 11500.
      WriteInteger(times->FindOrAddKey(u"opt_synchpos" + IntToStrW(n)), before + std::max(e, d - a));
      // In the example above keep passes 5000 as the duration, otherwise the uncut 7000 goes in.
      if (fixedKeys) KeyPointsToOrigins(last, e, keep ? d - a : d, a);
    }
    // The trailing time has been dealt with at the last slide, so its entry is dropped from the
    // copy.
    if (TIniSection* main = copy->FindSection(u"Main"))
      if (TIniItem* item = main->FindKey(u"aftereffecttime")) item->Free();
  }
  AddMissingStyleEffects(copy.Get());
  // Hands the reference over to the caller; without it the copy would be released here.
  return copy.Detach();
}

// --- renaming and re-categorising ------------------------------------------------------------------

std::u16string CategoryOfEnteredText(const std::u16string& text) {
  // The user sees and types translated category names, while the storages keep the untranslated
  // ones. This looks for a translation equal to the entered text, letter case included, and
  // returns the category its key stands for. Any other text is taken as a new category's name.
  if (TIniSection* section = FindLangSection(u"StyleCategory"))
    for (int32_t i = 0; i < section->Count(); ++i) {
      TIniItem* item = section->Items(i);
      // Nested lists and nameless items are no translations.
      if (dynamic_cast<TIniList*>(item) || item->GetName().empty()) continue;
      if (item->GetValue() == text) return UnmakeLangKey(item->GetName());
    }
  return text;
}

// The key holds the category alone, so the change reaches the styles of that category as a group.
// An empty or unchanged name is refused without touching the storage.
bool RenameStyleCategory(TSLMStyleStorage* storage, const std::u16string& category, const std::u16string& entered) {
  if (!storage || entered.empty() || entered == category) return false;
  return storage->SetSubtype(category, kStyleKeySubtype, entered);
}

bool MoveStyleToCategory(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered) {
  if (!storage || entered.empty()) return false;
  // A text that differs from the category in spelling alone renames the whole category; moving
  // just this style would leave two spellings of one category side by side.
  if (SameTextNormalized(entered, style.Subtype))
    return storage->SetSubtype(style.Subtype, kStyleKeySubtype, entered);
  // Here the key holds the name as well, which limits the move to this style.
  return storage->SetSubtype(StyleKeyFromInfo(style, kStyleKeyName | kStyleKeySubtype), kStyleKeyName | kStyleKeySubtype,
                             entered);
}

bool RenameStyleTo(TSLMStyleStorage* storage, const TStyleInfo& style, const std::u16string& entered) {
  // The comparison is exact, so a change of letter case alone goes through to the storage.
  if (!storage || entered.empty() || entered == style.Name) return false;
  return storage->RenameStyle(StyleKeyFromInfo(style, kStyleKeyName | kStyleKeySubtype), entered);
}

// --- the tool bar ------------------------------------------------------------------------------------

TSLMStyleToolHelper::TSLMStyleToolHelper(TFrameControl* host) : TModalFormHelper(host, kModalOkButton | kModalCancelButton) {
  StyleButton = AllocFrameButton(Host->CreateChildFrame(), nullptr);
  StyleButton->Name = "btnstylemenu";
  StyleButton->SetWidthFlags(0);
  StyleButton->Events()->AddHandler(kCtlClick, this);
  // OnTranslate can't be set yet, so the default captions appear here; the dialog calls Localise
  // again once it has set it.
  Localise();
  Layout();
}

uint32_t TSLMStyleToolHelper::Now() const { return Clock ? Clock() : GetTickMs(); }

// Refuses while the menu is open, while Shift, Ctrl, Alt or a Windows key is held, and for
// kStyleMenuReopenMs after it closed. The last rule keeps the click that closes the popup from
// opening it again.
bool TSLMStyleToolHelper::MayOpenMenu() {
  if (!StyleButton || MenuShown) return false;
  // A negative key state means that the key is down. ModifierHeld, when set, is asked in place of
  // the keyboard.
  if (ModifierHeld ? ModifierHeld() : (platform::GetKeyState(platform::VK_SHIFT) < 0 ||
                                        platform::GetKeyState(platform::VK_CONTROL) < 0 ||
                                        platform::GetKeyState(platform::VK_MENU) < 0 ||
                                        platform::GetKeyState(platform::VK_LWIN) < 0 ||
                                        platform::GetKeyState(platform::VK_RWIN) < 0))
    return false;
  // Before the first closing mClosedAt holds no time to compare with, so mEverClosed lets the
  // click through.
  return !mEverClosed || Now() - mClosedAt >= kStyleMenuReopenMs;
}

void TSLMStyleToolHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick && sender != nullptr && sender == StyleButton) {
    if (MayOpenMenu()) {
      // The button stays pressed, and further clicks are refused, until MenuClosed is called.
      // Whoever handles OnStyleMenu must see to that on every path, also when no menu appears.
      MenuShown = true;
      StyleButton->SetDown(true);
      TPoint screen;
      StyleButton->ClientToScreen(0, 0, screen);
      if (OnStyleMenu) OnStyleMenu(this, screen);
    }
    // A click on this button ends here even when the menu may not open; the base class sees the
    // other events.
    return;
  }
  TModalFormHelper::HandleEvent(sender, code, param);
}

void TSLMStyleToolHelper::MenuClosed() {
  MenuShown = false;
  if (StyleButton) StyleButton->SetDown(false);
  // The moment from which MayOpenMenu counts its pause.
  mClosedAt = Now();
  mEverClosed = true;
}

void TSLMStyleToolHelper::Localise() {
  // The default stands when there is no OnTranslate or when it leaves the text alone.
  auto text = [this](const char16_t* key, const char16_t* def) {
    std::u16string result = def;
    if (OnTranslate) OnTranslate(key, def, result);
    return result;
  };
  if (OkButton) OkButton->Caption()->SetCaption(text(u"BtnOK_nohotkey", u"Ok"));
  if (CancelButton) CancelButton->Caption()->SetCaption(text(u"BtnClose", u"?Close"));
  if (StyleButton) StyleButton->Caption()->SetCaption(text(u"BtnStyleMenu", u"?Style menu"));
}

void TSLMStyleToolHelper::Layout() {
  // The base places its own two buttons first; the style button is then put at the left end,
  // centred in height. In a bar 50 high a button of 30 gets its top at 10.
  TModalFormHelper::Layout();
  if (!Host || !StyleButton) return;
  const int32_t left = Host->Scale(10);
  const int32_t width = Host->Scale(100);
  const int32_t height = StyleButton->Height();
  const int32_t top = (Host->Height() - height) / 2;
  StyleButton->SetBounds(TRect{left, top, left + width, top + height});
}

// --- the dialog ------------------------------------------------------------------------------------

namespace {

// The designed form, in design pixels.
constexpr int32_t kFormClientWidth = 1162;
constexpr int32_t kFormClientHeight = 858;
// Smallest client size; AdjustBounds adds the window frame and gives way to small screens.
constexpr int32_t kMinWidth = 983;
constexpr int32_t kMinHeight = 762;
// The host panel of the lists leaves this much above the tool bar.
constexpr int32_t kHelperGap = 5;
// The same text as the name given to the form, so the splitters and the package folder are stored
// under the dialog's name.
constexpr char16_t kSettingsSection[] = u"StyleSelect";

// Style menu items (the separators are 3 and 6) and category menu items (2 and 4).
enum TStyleMenuItem : int32_t {
  // The values are the positions in which ShowStyleMenu adds the items, so a new item there shifts
  // the numbers here. Hidden items are added too and keep their positions.
  kItemCreate = 0,
  kItemImport = 1,
  kItemExport = 2,
  kItemMoveCategory = 4,
  kItemRename = 5,
  kItemDelete = 7,
};
// Follows the order of ShowCategoryMenu in the same way.
enum TCategoryMenuItem : int32_t {
  kCategoryImport = 0,
  kCategoryExport = 1,
  kCategoryRename = 3,
  kCategoryDelete = 5,
};
// The tags tell TMenuChoices which of the two menus an event comes from; both share one handler.
constexpr int32_t kStyleMenuTag = 1;
constexpr int32_t kCategoryMenuTag = 2;

// Made on the first GetStyleDialog, cleared by FreeStyleDialog.
TslmStyleDlg* gStyleDialog = nullptr;

double ScreenScale() {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  // 96 dpi gives 1.0 and 144 dpi 1.5; an unusable dpi counts as 1.0.
  return dpiY > 0 ? dpiY / 96.0 : 1.0;
}

// Rounds to the nearest pixel: 983 at a scale of 1.25 is 1228.75 and becomes 1229.
int32_t Scaled(int32_t designPixels) { return static_cast<int32_t>(std::lround(designPixels * ScreenScale())); }

std::u16string General(const char16_t* key, const char16_t* def) { return StyleGeneralText(key, def); }

// What a screen side of that length leaves a window that does not fit: room for its frame.
int32_t RoomOf(int32_t side) { return side * 9 / 10; }

// The chosen menu item reaches its dialog.
class TMenuChoices : public TEventHandler {
 public:
  // The dialog is not held. It owns this handler and frees it in its own Dispose.
  explicit TMenuChoices(TslmStyleDlg* dialog) : mDialog(dialog) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (menu && tag == kStyleMenuTag) mDialog->RunStyleMenuItem(menu->ChosenIndex());
    else if (menu && tag == kCategoryMenuTag) mDialog->RunCategoryMenuItem(menu->ChosenIndex());
    TEventHandler::HandleEvent(sender, tag, param);
  }

 protected:
  ~TMenuChoices() override = default;

 private:
  TslmStyleDlg* mDialog;
};

// The keys the root's controls leave.
class TDialogKeys : public TEventHandler {
 public:
  explicit TDialogKeys(TslmStyleDlg* dialog) : mDialog(dialog) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    // The parameter is keyboard data for this code alone, so the code is tested before the cast.
    if (code == kCtlUnhandledKey && param) mDialog->HandleKey(static_cast<TKeyboardData*>(param));
    TEventHandler::HandleEvent(sender, code, param);
  }

 protected:
  ~TDialogKeys() override = default;

 private:
  TslmStyleDlg* mDialog;
};

// The slide's picture objects by their image index, in natural order (1, 2, ... 10), the first
// object of each index only.
std::vector<TIniObject*> PictureObjects(TIniList* root) {
  std::vector<std::pair<std::u16string, TIniObject*>> found;
  WalkObjects(root, false, [&](TIniObject* object) {
    if (!IsObjectOfClass(object, u"Image") && !IsObjectOfClass(object, u"Video")) return;
    const std::u16string index = KeyText(object, u"ImageIndex");
    // An object without an index is not one of the slide's pictures and is left out.
    if (index.empty()) return;
    for (const auto& known : found)
      if (known.first == index) return;
    found.emplace_back(index, object);
  });
  // A plain text order would put "10" before "2"; the natural one keeps the pictures in the order
  // of the slide's numbers.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return CompareNamesNatural(a.first, b.first) < 0; });
  std::vector<TIniObject*> objects;
  for (const auto& entry : found) objects.push_back(entry.second);
  return objects;
}

// The item of a menu, captioned, shown or not.
void AddMenuItem(TMenuDesc* menu, const std::u16string& caption, bool shown, bool enabled = true) {
  menu->AddItem(caption, std::string(), enabled);
  // The item is hidden, not left out, so that the chosen index still matches the enum values.
  menu->Items.back().Hidden = !shown;
}

}  // namespace

// The order matters: the text lookups come first because the caption needs them, then the panels
// and the tool bar, then a layout, and the style helper last, since its lists need a sized host.
// The callbacks capture the dialog, so Dispose has to detach or free their holders.
TslmStyleDlg::TslmStyleDlg() : TClassicDialog("StyleSelect") {
  InstallStyleTextLookups();
  SetCaption(General(u"Caption", u"?Slide Styles"));
  SetBorderStyle(kFormBorderSizeable);
  SetBorderIcons(kIconSystemMenu);
  SetClientSize(TPoint{Scaled(kFormClientWidth), Scaled(kFormClientHeight)});
  TRootControl* root = RootControl();
  mToolPanel = CreateFramePanel(root->CreateChildFrame(), nullptr);
  mToolPanel->Name = "ToolPanel";
  mToolPanel->SetColor(mToolPanel->GetStyles()->FaceColor);
  mHelperPanel = CreateFramePanel(root->CreateChildFrame(), nullptr);
  mHelperPanel->Name = "HelperPanel";
  mHelperPanel->SetColor(mHelperPanel->GetStyles()->FaceColor);
  mTools = New<TSLMStyleToolHelper>(mToolPanel);
  mTools->OnTranslate = [](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = StyleGeneralText(key, def);
  };
  mTools->OnResult = [this](TModalFormHelper*, int32_t result) {
    CloseWith(result == kModalResultOk ? mrOk : mrCancel);
  };
  mTools->OnStyleMenu = [this](TSLMStyleToolHelper*, const TPoint& screen) {
    mMenuPoint = screen;
    // Posted, so that the button's click handler returns before the popup comes up. The point is
    // kept in mMenuPoint until then.
    Post(kStyleMenuAtButtonEvent);
  };
  mTools->Localise();
  // OK stays off until OnPreviewUsable reports a preview that can be used.
  mTools->OkButton->SetEnabled(false);
  // The lists place their splitters in the host's size: it has its size before they are made.
  Layout();

  TSlmProgram* program = GetSlmProgram();
  mHelper = New<TFrameStyleHelper>(mHelperPanel, program->Version + program->Release, program->ButtonsFolderSlash);
  mHelper->OnStyleMenu = [this](TFrameStyleHelper*) { Post(kStyleMenuAtCursorEvent); };
  mHelper->OnCategoryMenu = [this](TFrameStyleHelper*) { Post(kCategoryMenuAtCursorEvent); };
  mHelper->OnExportFileName = [this](const std::u16string& suggested) { return ExportFileName(suggested); };
  mHelper->OnMessageBox = [this](const std::u16string& text, const std::u16string& caption, int32_t kind,
                                 const std::vector<std::u16string>& buttons) { return Ask(text, caption, kind, buttons); };
  // Goes through ClickOk, so a double click does nothing while OK is disabled.
  mHelper->OnStyleDoubleClick = [this](TFrameStyleHelper*) { ClickOk(); };
  mHelper->OnPreviewUsable = [this](TFrameStyleHelper*, bool usable) {
    if (mTools && mTools->OkButton) mTools->OkButton->SetEnabled(usable);
  };
  if (TSLMStyleStorage* user = mHelper->UserStorage()) {
    // The questions of an import and of a replacement are set on the user's storage alone.
    user->OnImportConflict = [this](TSLMStyleStorage*, int32_t code, const std::u16string& name, int32_t total,
                                    int32_t position) { return ImportConflict(code, name, total, position); };
    user->OnConfirmReplace = [this](TSLMStyleStorage*, const std::u16string& name) { return ConfirmReplace(name); };
  }
  mPackageFolder = program->GetString(std::u16string(u":") + kSettingsSection + u":LastPackageFolder:");
  mKeys = New<TDialogKeys>(this);
  root->Events()->AddHandler(kCtlUnhandledKey, mKeys);
  // Without a postman the box stays null and Post runs its request at once.
  if (TAppPostman* postman = AppPostman())
    mPostBox = postman->CreatePostBox([this](int32_t id, TObject*&) { Posted(id); });
  Layout();
}

void TslmStyleDlg::Dispose() {
  // Closed first, so that no posted menu request reaches a dialog that is partly freed.
  if (mPostBox) {
    mPostBox->Close();
    FreeAndNil(mPostBox);
  }
  if (mHelper) {
    // Reads the sizes from the helper, so it has to come before the helper goes.
    StoreSplitters();
    if (TSLMStyleStorage* user = mHelper->UserStorage()) {
      // These callbacks point to the dialog; cleared, they can't be called after it is gone,
      // should the storage outlive the helper.
      user->OnImportConflict = nullptr;
      user->OnConfirmReplace = nullptr;
    }
    FreeAndNil(mHelper);
  }
  // The root must let go of the key handler before it is freed.
  if (TRootControl* root = RootControl(); root && mKeys) root->Events()->RemoveHandler(kCtlUnhandledKey, mKeys);
  FreeAndNil(mKeys);
  if (mTools) FreeAndNil(mTools);
  if (mStyleMenu) FreeAndNil(mStyleMenu);
  if (mCategoryMenu) FreeAndNil(mCategoryMenu);
  // Freed after both menus, which have it as their handler.
  FreeAndNil(mMenuChoices);
  mSavedSettings.Reset();
  TClassicDialog::Dispose();
}

void TslmStyleDlg::StoreSplitters() {
  if (!mHelper) return;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string prefix = std::u16string(u":") + kSettingsSection + u":";
  program->SetInt(prefix + u"PreviewWidth:0", mHelper->GetPreviewWidth());
  program->SetInt(prefix + u"PreviewHeight:0", mHelper->GetPreviewHeight());
}

void TslmStyleDlg::RestoreSplitters() {
  if (!mHelper) return;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string prefix = std::u16string(u":") + kSettingsSection + u":";
  // The last part of the key is the default, here the present width: with nothing stored and a
  // width of 400 the text ends in "PreviewWidth:400" and the splitter stays where it is.
  mHelper->SetPreviewWidth(program->GetInt(prefix + u"PreviewWidth:" + IntToStrW(mHelper->GetPreviewWidth())));
  mHelper->SetPreviewHeight(program->GetInt(prefix + u"PreviewHeight:" + IntToStrW(mHelper->GetPreviewHeight())));
}

void TslmStyleDlg::Layout() {
  TRootControl* root = RootControl();
  // Resizing can call this before the constructor has made the panels and the tool bar.
  if (!root || !mToolPanel || !mHelperPanel || !mTools) return;
  const int32_t w = root->Width(), h = root->Height();
  const int32_t bar = std::min(h, mTools->GetButtonsHeight());
  mToolPanel->SetBounds(TRect{0, h - bar, w, h});
  // With a height of 858, a bar of 50 and a scale of 1 the lists take 0 to 803 and the bar 808 to
  // 858. A window lower than the bar gives the lists a height of zero.
  mHelperPanel->SetBounds(TRect{0, 0, w, std::max(0, h - bar - root->Scale(kHelperGap))});
}

void TslmStyleDlg::Resized() {
  TClassicDialog::Resized();
  Layout();
}

void TslmStyleDlg::AdjustBounds(TRect& rect) {
  TClassicDialog::AdjustBounds(rect);
  TPoint frame;
  if (Controller()) Controller()->GetNonClientSize(frame);
  // The designed smallest size, but never more than the screen holds.
  TRect area;
  // The screen is chosen by the middle of the rectangle, which decides for a window that lies
  // across two screens.
  WorkAreaAt(TPoint{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2}, area);
  int32_t width = Scaled(kMinWidth) + frame.X, height = Scaled(kMinHeight) + frame.Y;
  // An empty work area says nothing about the screen, and the designed size then stands. On an
  // area of 1024 by 768 the limits are 921 and 691, below the designed 983 and 762.
  if (area.Right > area.Left && area.Bottom > area.Top) {
    width = std::min(width, RoomOf(area.Right - area.Left));
    height = std::min(height, RoomOf(area.Bottom - area.Top));
  }
  rect.Right = std::max(rect.Right, rect.Left + width);
  rect.Bottom = std::max(rect.Bottom, rect.Top + height);
}

// Moves the window into the work area, and cuts it when it is larger. GetStyleDialog calls it
// once, right after the dialog is made.
void TslmStyleDlg::FitToScreen() {
  const TRect bounds = Bounds();
  TRect area;
  WorkAreaAt(TPoint{(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2}, area);
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  const int32_t areaWidth = area.Right - area.Left, areaHeight = area.Bottom - area.Top;
  int32_t width = bounds.Right - bounds.Left, height = bounds.Bottom - bounds.Top;
  int32_t left = bounds.Left, top = bounds.Top;
  // One side too large is enough to limit both. A window of 1162 by 858 on an area of 1280 by 800
  // becomes 1152 by 720, placed 64 from the left and 40 from the top.
  if (width > areaWidth || height > areaHeight) {
    // Cut, and centred with room for the window's frame, which the window manager adds.
    width = std::min(width, RoomOf(areaWidth));
    height = std::min(height, RoomOf(areaHeight));
    left = area.Left + (areaWidth - width) / 2;
    top = area.Top + (areaHeight - height) / 2;
  } else {
    // The branch guarantees that the window fits, so the lower limit of the clamp can't exceed the
    // upper one.
    left = std::clamp(left, area.Left, area.Right - width);
    top = std::clamp(top, area.Top, area.Bottom - height);
  }
  if (TRect{left, top, left + width, top + height} != bounds) SetBounds(TRect{left, top, left + width, top + height});
}

void TslmStyleDlg::FireFormEvent(uint8_t kind) {
  TClassicDialog::FireFormEvent(kind);
  // CloseWith hides the form and looks after the preview itself; the events that hiding brings
  // must not interfere with it.
  if (!mHelper || mClosing) return;
  // Shown, the keys go to the style list first (not to the first of the bar's buttons).
  if (kind == kFormVisible && mHelper->StylePanel && mHelper->StylePanel->ListBox)
    for (TFrameControl* c = mHelper->StylePanel->ListBox->List; c && c->Parent(); c = c->Parent())
      c->Parent()->SetFocusedChild(c);
  if (kind == kFormActive) {
    // The first activation of a run loads everything. Execute clears the flag at its end, so the
    // next run loads again.
    if (!mRefreshed) {
      Refresh();
    } else if (mHelper->PreviewPanel && !mHelper->PreviewPanel->Viewer) {
      // Back from another window: the preview comes again.
      mHelper->EnsurePreview();
      mHelper->Rebuild();
    }
  } else if (kind == kFormInactive) {
    // The preview is given up while another window is active and is made again on return.
    mHelper->ReleasePreview();
  }
}

void TslmStyleDlg::CloseQuery(uint8_t& answer) {
  // In a modal run the close button means Cancel, and the form is hidden, not destroyed, because
  // GetStyleDialog hands out the same instance again.
  if (InModalRun()) {
    CloseWith(mrCancel);
    answer = kCloseHide;
    return;
  }
  TClassicDialog::CloseQuery(answer);
}

// --- the main window's operations ------------------------------------------------------------------

TIniSection* TslmStyleDlg::SavedSettings() {
  // Made on first use and kept for later runs. The dialog keeps the ownership; a section without a
  // name means that no style is remembered.
  if (!mSavedSettings) mSavedSettings = MakeRef<TIniSection>();
  return mSavedSettings.Get();
}

void TslmStyleDlg::ClearPictures() {
  if (mHelper) mHelper->ClearPictures();
}

// Called once per slide, after ClearPictures. Each call adds at least one picture entry, so the
// style options are taken from the first slide alone; those of later slides are passed over.
void TslmStyleDlg::AddSlidePictures(TIniList* rootObjects, const TByteString& styleOptions) {
  if (!mHelper) return;
  const std::vector<TIniObject*> pictures = PictureObjects(rootObjects);
  std::vector<std::u16string> lines;
  if (rootObjects) ReadTextCommentLines(rootObjects, &lines);
  // Decided by the lines, not by the final text: a comment that consists of two quotes becomes
  // empty below and still counts as text.
  const bool hasText = !lines.empty();
  std::u16string text = JoinWithBars(lines);
  // Takes one pair of quotes off the joined text; a text that is a single quote character stays.
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
  // The first styled slide tells the style and its settings.
  if (mHelper->PictureCount() == 0 && !styleOptions.IsEmpty()) ReadStyleOptionsValue(styleOptions, SavedSettings());
  if (pictures.empty()) {
    // A slide without pictures is added with a null object, so that it keeps its place and its
    // text.
    mHelper->AddPicture(nullptr, text, hasText);
    return;
  }
  // Each picture of the slide carries the slide's whole text.
  for (TIniObject* object : pictures) mHelper->AddPicture(object, text, hasText);
}

void TslmStyleDlg::SetFollowingTransition(int32_t ms) {
  // Kept here as well, because CreateStyledProject needs it for the cut at the end.
  mFollowingTransition = ms;
  if (mHelper) mHelper->SetFollowingTransition(ms);
}

void TslmStyleDlg::SetShowSize(int32_t width, int32_t height) {
  if (mHelper) mHelper->SetShowSize(width, height);
}

void TslmStyleDlg::SetShowSizeKnown(bool known) {
  if (mHelper) mHelper->SetShowSizeKnown(known);
}

void TslmStyleDlg::Refresh() {
  if (!mHelper) return;
  // Set before the work, so an activation that arrives during it does not start a second refresh.
  mRefreshed = true;
  mHelper->ReloadAll();
  mHelper->EnsurePreview();
  // The lists are loaded and the preview is there by now; without a selected template there is
  // nothing to build.
  if (mHelper->SelectedTemplate()) mHelper->Rebuild();
  mHelper->Relabel();
  mTools->Localise();
  mTools->Layout();
  // Comes after the lists are loaded, since the remembered style has to be among them to be
  // selected.
  if (mSavedSettings && !mSavedSettings->GetName().empty()) mHelper->RestoreSettings(mSavedSettings.Get());
  Layout();
  SetCaption(General(u"Caption", u"?Slide Styles"));
}

int32_t TslmStyleDlg::Execute(TKvForm* owner) {
  // Left set, the flag would make CloseWith return at once and the dialog could not be closed by
  // its buttons.
  mClosing = false;
  const int32_t result = owner ? ShowModalFor(owner) : ShowModal();
  // The place and the splitters go to the settings now: the program writes them before the
  // dialog, kept to its end, goes.
  SaveFormPlacement(Name(), this);
  StoreSplitters();
  mRefreshed = false;
  mClosing = false;
  // A menu that was still open would otherwise leave the button pressed and refuse clicks in the
  // next run.
  if (mTools && mTools->MenuShown) mTools->MenuClosed();
  return result;
}

// The way out for the OK, Cancel and Create results. The flag makes a second call do nothing, so
// the first result stands.
void TslmStyleDlg::CloseWith(int32_t result) {
  if (mClosing) return;
  mClosing = true;
  // Hidden first, so the user does not have to look at the dialog while the last build finishes.
  SetVisible(false);
  if (mHelper) {
    mHelper->ReleasePreview();
    // The latest settings are built and the build taken before the main window asks for it.
    mHelper->RebuildIfPending();
    mHelper->WaitForPreview();
  }
  // Set last: the modal run ends on it, and by then the preview document is complete for
  // CreateStyledProject.
  ModalResult = result;
}

void TslmStyleDlg::ClickOk() {
  if (mTools && mTools->OkButton && mTools->OkButton->IsEnabled()) CloseWith(mrOk);
}

void TslmStyleDlg::HandleKey(TKeyboardData* key) {
  // Handles the Delete key alone, and only when no control has taken it.
  if (!key || key->Handled || key->Kind != kKeyRecordDown || key->Key != platform::VK_DELETE || !mHelper) return;
  TFrameControl* list = mHelper->StylePanel;
  TFrameControl* focused = RootControl();
  while (focused && focused->FocusedChild()) focused = focused->FocusedChild();
  // Walks from the innermost focused control outwards; the key deletes a style only when the style
  // list is on that path. With the focus elsewhere it stays unhandled.
  for (TFrameControl* c = focused; c; c = c->Parent())
    if (c == list) {
      key->Handled = true;
      mHelper->DeleteSelectedStyle();
      return;
    }
}

// Call it after Execute, when the build is finished, and give the result to ReleaseStyledProject.
// Null when there is no preview document. The settings are stored in SavedSettings on the way,
// where the next Refresh finds them.
TIniFile* TslmStyleDlg::CreateStyledProject(bool keep) {
  if (!mHelper || !mHelper->PreviewDocument()) return nullptr;
  TIniSection* settings = SavedSettings();
  TByteString options;
  if (mHelper->StoreSettings(settings)) {
    const std::u16string defaultStyle = mHelper->BuiltInStorage() ? mHelper->BuiltInStorage()->DefaultStyle() : u"";
    // The default style leaves the options empty, so its slides carry no style settings. Without a
    // built-in storage no style counts as the default.
    if (defaultStyle.empty() || !SameTextNormalized(settings->GetName(), defaultStyle)) options = StyleOptionsValue(settings);
  }
  return BuildStyledProject(mHelper->PreviewDocument(), options, keep, mFollowingTransition, KeepDurations);
}

void TslmStyleDlg::ReleaseStyledProject(TIniFile* document) {
  // The preview document belongs to the helper and is not freed here, even if it is passed in.
  if (document && (!mHelper || document != mHelper->PreviewDocument())) document->Free();
}

int32_t TslmStyleDlg::PictureCount() { return mHelper ? mHelper->PictureCount() : 0; }

int32_t TslmStyleDlg::UsedImageCount() { return mHelper ? mHelper->UsedImageCount() : 0; }

// False only when there are pictures and the style uses none of them; the styled slides then can't
// stand in for the present ones.
bool TslmStyleDlg::ReplacesSlides() { return UsedImageCount() > 0 || PictureCount() == 0; }

// --- menus -----------------------------------------------------------------------------------------

void TslmStyleDlg::Post(int32_t id) {
  // When the request can't be posted it runs directly, so it is not lost.
  if (mPostBox && mPostBox->Post(id, nullptr)) return;
  Posted(id);
}

void TslmStyleDlg::Posted(int32_t id) {
  // The dialog may have been closed between the post and its arrival. No menu is shown then, but
  // the style button was pressed at the click and has to be let go.
  if (!Visible() || mClosing) {
    if (id == kStyleMenuAtButtonEvent && mTools) mTools->MenuClosed();
    return;
  }
  TPoint cursor;
  // Cursor menus open where the mouse is now, not where it was when they were asked for; the last
  // button point serves when the position can't be read.
  if (id != kStyleMenuAtButtonEvent && !GetCursorPosition(cursor)) cursor = mMenuPoint;
  if (id == kStyleMenuAtCursorEvent) ShowStyleMenu(cursor, false);
  else if (id == kStyleMenuAtButtonEvent) ShowStyleMenu(mMenuPoint, true);
  else if (id == kCategoryMenuAtCursorEvent) ShowCategoryMenu(cursor);
}

bool TslmStyleDlg::SelectedStorageWritable() {
  TSLMStyleStorage* storage = mHelper ? mHelper->GetSelectedStorage() : nullptr;
  // The user's storage counts as writable whatever its flag says; other storages go by ReadOnly.
  return storage && (storage == mHelper->UserStorage() || !storage->ReadOnly);
}

bool TslmStyleDlg::SelectedStyleEditable() {
  TSLMStyleStorage* storage = mHelper ? mHelper->GetSelectedStorage() : nullptr;
  // The first test also covers a null storage, so the order of the two must stay.
  return SelectedStorageWritable() && storage->StyleExists(mHelper->GetSelectedGuid(), kStyleKeyGuid);
}

void TslmStyleDlg::ShowStyleMenu(const TPoint& screen, bool fromButton) {
  if (!mMenuChoices) mMenuChoices = New<TMenuChoices>(this);
  // The menu is made once and refilled at each opening. Adding the handler belongs to the making:
  // repeated, one choice would run several times.
  if (!mStyleMenu) {
    mStyleMenu = New<TMenuDesc>(u"StyleMenu");
    mStyleMenu->AddHandler(mMenuChoices, false, kStyleMenuTag);
  }
  mStyleMenu->Clear();
  const bool all = SelectedStyleEditable();
  TSLMStyleStorage* storage = mHelper->GetSelectedStorage();
  // Built-in styles can't be exported. The item is then shown disabled, while the items that
  // change a style are hidden.
  const bool exportable = storage && storage != mHelper->BuiltInStorage() && !mHelper->GetSelectedGuid().empty();
  // Offered from the tool bar's button alone, and only where StyleEditing allows it.
  AddMenuItem(mStyleMenu, General(u"Popup_StyleCreate", u"?Style Create"), fromButton && StyleEditing);
  AddMenuItem(mStyleMenu, General(u"Popup_Import", u"?Import Style"), true);
  AddMenuItem(mStyleMenu, General(u"Popup_StyleExport", u"?Export Style"), true, exportable);
  AddMenuItem(mStyleMenu, u"-", all);
  AddMenuItem(mStyleMenu, General(u"Popup_StyleCategoryChange", u"?Rename Style Category"), all);
  AddMenuItem(mStyleMenu, General(u"Popup_StyleRename", u"?Set Style Name"), all);
  AddMenuItem(mStyleMenu, u"-", all);
  AddMenuItem(mStyleMenu, General(u"Popup_StyleDelete", u"?Delete Style"), all);
  mStyleMenu->PopupPoint = screen;
  mMenuFromButton = fromButton;
  TMenuPopup* popup = ShowMenuPopup(RootControl(), mStyleMenu, fromButton);
  // A menu at the cursor did not press the button, so there is nothing to release.
  if (!fromButton) return;
  // Without a popup no OnClose will come, so the button is released here.
  if (!popup) {
    mTools->MenuClosed();
    return;
  }
  popup->OnClose = [this](TObject*) {
    if (mTools) mTools->MenuClosed();
  };
}

void TslmStyleDlg::ShowCategoryMenu(const TPoint& screen) {
  if (!mMenuChoices) mMenuChoices = New<TMenuChoices>(this);
  if (!mCategoryMenu) {
    mCategoryMenu = New<TMenuDesc>(u"CategoryMenu");
    mCategoryMenu->AddHandler(mMenuChoices, false, kCategoryMenuTag);
  }
  mCategoryMenu->Clear();
  // The separators are hidden along with the items they divide, which leaves Import alone for a
  // storage that can't be changed.
  const bool writable = SelectedStorageWritable();
  AddMenuItem(mCategoryMenu, General(u"Popup_Import", u"?Import Style"), true);
  AddMenuItem(mCategoryMenu, General(u"Popup_CategoryExport", u"?Export Category"), writable);
  AddMenuItem(mCategoryMenu, u"-", writable);
  AddMenuItem(mCategoryMenu, General(u"Popup_CategoryRename", u"?Rename Category"), writable);
  AddMenuItem(mCategoryMenu, u"-", writable);
  AddMenuItem(mCategoryMenu, General(u"Popup_CategoryDelete", u"?Delete Styles form the Category"), writable);
  mCategoryMenu->PopupPoint = screen;
  ShowMenuPopup(RootControl(), mCategoryMenu);
}

void TslmStyleDlg::RunStyleMenuItem(int32_t item) {
  if (!mHelper) return;
  switch (item) {
    case kItemCreate:
      // Creating is left to the caller: the dialog closes, and Execute returns mrStyleCreate.
      if (StyleEditing) CloseWith(mrStyleCreate);
      break;
    case kItemImport: ImportStyle(); break;
    case kItemExport: mHelper->ExportStyle(); break;
    case kItemMoveCategory: MoveStyleCategory(); break;
    case kItemRename: RenameStyle(); break;
    case kItemDelete: mHelper->DeleteSelectedStyle(); break;
    default: break;
  }
}

void TslmStyleDlg::RunCategoryMenuItem(int32_t item) {
  if (!mHelper) return;
  switch (item) {
    case kCategoryImport: ImportStyle(); break;
    case kCategoryExport: mHelper->ExportCategory(); break;
    case kCategoryRename: RenameCategory(); break;
    case kCategoryDelete: mHelper->DeleteCategory(); break;
    default: break;
  }
}

// --- packages --------------------------------------------------------------------------------------

void TslmStyleDlg::SetPackageFolder(const std::u16string& file) {
  // Keeps the folder for this run and stores it for the next; import and export share it.
  mPackageFolder = ExtractFilePathW(file, true);
  GetSlmProgram()->SetString(std::u16string(u":") + kSettingsSection + u":LastPackageFolder:", mPackageFolder);
}

void TslmStyleDlg::ImportStyle() {
  if (!mHelper) return;
  // Until a package has been opened or saved, the documents folder is the start.
  const std::u16string start = !mPackageFolder.empty() ? mPackageFolder : GetSlmProgram()->DocumentsFolder;
  std::u16string file;
  bool chosen = false;
  // A set hook answers in place of the file dialog.
  if (OpenPackageHook) {
    chosen = OpenPackageHook(start, file);
  } else {
    TRef<TKvFormServices> services = MakeRef<TKvFormServices>(this);
    TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(services.Get(), RootControl());
    dialog->Filter = StylePackageFilter();
    dialog->InitialDir = start;
    chosen = dialog->Execute();
    file = dialog->FileName;
  }
  if (!chosen || file.empty()) return;
  mHelper->ImportStylePackage(file);
  // The folder is remembered whether or not the import succeeded.
  SetPackageFolder(file);
}

std::u16string TslmStyleDlg::ExportFileName(const std::u16string& suggested) {
  const std::u16string extension = kStylePackageExtension;
  std::u16string file = mPackageFolder.empty()
                            ? IncludeTrailingBackslashW(GetSlmProgram()->DocumentsFolder) + suggested + extension
                            : IncludeTrailingBackslashW(mPackageFolder) + suggested + extension;
  bool chosen = false;
  if (SavePackageHook) {
    chosen = SavePackageHook(file);
  } else {
    TRef<TKvFormServices> services = MakeRef<TKvFormServices>(this);
    TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services.Get(), RootControl());
    dialog->FileName = file;
    dialog->InitialDir = ExtractFilePathW(file, true);
    // The default extension is given without its dot.
    dialog->DefaultExt = extension.substr(1);
    dialog->Filter = StylePackageFilter();
    dialog->Flags = kSaveOverwritePrompt;
    chosen = dialog->Execute() && !dialog->FileName.empty();
    file = dialog->FileName;
  }
  // An empty result tells the helper that the user gave up.
  if (!chosen || file.empty()) return u"";
  // A name with another extension gets ours added, not swapped: "Trip.zip" becomes
  // "Trip.zip.slmstyle".
  if (!SameTextW(ExtractFileExtW(file), extension)) file += extension;
  SetPackageFolder(file);
  return file;
}

// --- questions -------------------------------------------------------------------------------------

int32_t TslmStyleDlg::Ask(const std::u16string& text, const std::u16string& caption, int32_t kind,
                          const std::vector<std::u16string>& buttons) {
  // The result is the position of the chosen button in the list. Callers put the cancelling button
  // last, which is why the last index is passed to the box as well.
  if (MessageBoxHook) return MessageBoxHook(text, caption, kind, buttons);
  const int32_t last = static_cast<int32_t>(buttons.size()) - 1;
  TRef<TKvFormServices> services = MakeRef<TKvFormServices>(this);
  return MessageBoxEx(services.Get(), text, caption, buttons, 0, last, kind);
}

// Answers the storage's questions during an import: replace the style, skip it or stop the whole
// import.
int32_t TslmStyleDlg::ImportConflict(int32_t code, const std::u16string& name, int32_t total, int32_t position) {
  const std::u16string replace = General(u"BtnReplace", u"?Replace");
  const std::u16string cancel = General(u"BtnCancel_nohotkey", u"?Cancel");
  if (code == kStyleExists) {
    std::u16string text =
        ReplaceDoubleMark(General(u"MSG_StyleInstall_Exists", u"?Style '##' already exists. What do you want to do?"), name);
    // With a single style there is nothing to go on to, so Skip is not offered.
    if (total <= 1) return Ask(text, name, 2, {replace, cancel}) == 0 ? kStyleReplace : kStyleStopImport;
    std::u16string progress = General(u"MSG_StyleImport_Progress", u"?");
    // Position counts from 0 and is shown from 1: the third of ten has position 2 and shows 3,
    // then 10. The two marks are filled in this order, so a translation must name the position
    // before the total.
    progress = ReplaceDoubleMark(progress, IntToStrW(position + 1));
    progress = ReplaceDoubleMark(progress, IntToStrW(total));
    text = progress + u" " + text;
    switch (Ask(text, name, 2, {replace, General(u"BtnSkip", u"?Skip"), cancel})) {
      case 0: return kStyleReplace;
      case 1: return 1;  // skip this one
      // Anything but Replace or Skip stops the import.
      default: return kStyleStopImport;
    }
  }
  if (code == kStyleTooNew) {
    Ask(ReplaceDoubleMark(General(u"MSG_StyleInstall_Version", u"?Current SLM Version is earlier than style version."), name),
        name, 3, {General(u"BtnOk", u"?Ok")});
    return 1;  // skipped after the one message
  }
  // A code not handled above stops the import, so nothing is replaced without a question.
  return kStyleStopImport;
}

bool TslmStyleDlg::ConfirmReplace(const std::u16string& name) {
  const std::u16string text = GetLangText(u"StyleInstall", u"StyleInstallError",
                                          u"?That style name already exists. Do you want to overwrite this style?");
  return Ask(text, name, 2, {General(u"BtnReplace", u"?Replace"), General(u"BtnCancel_nohotkey", u"?Cancel")}) == 0;
}

// Text goes in as the first content of the edit and comes back changed only when the user
// confirms; on Cancel it is left alone.
bool TslmStyleDlg::AskText(const std::u16string& caption, const std::u16string& okCaption, const std::u16string& prompt,
                           std::u16string& text) {
  if (InputHook) return InputHook(caption, okCaption, prompt, text);
  // The new dialog's own reference is taken over here, so it is released on both ways out.
  TRef<TStyleInputDialog> dialog = TRef<TStyleInputDialog>::Adopt(NewClassicDialog<TStyleInputDialog>());
  dialog->TextLookup = [](const std::u16string& key, const std::u16string& def, std::u16string& out) {
    out = StyleGeneralText(key, def);
  };
  dialog->SetCaption(caption);
  dialog->SetButtons(okCaption, General(u"BtnCancel_nohotkey", u"?Cancel"));
  dialog->SetPrompt(prompt);
  dialog->SetText(text);
  if (dialog->Execute(this) != mrOk) return false;
  text = dialog->GetText();
  return true;
}

// --- renaming and moving -----------------------------------------------------------------------------

std::u16string TslmStyleDlg::CategoryText(const std::u16string& category) {
  // The shown name of a category, or the category itself when it has no translation.
  // CategoryOfEnteredText is the way back.
  return StyleGeneralText(MakeLangKey(category), category);
}

// Fills info for the selected style by its GUID. False when the storage can't be written or the
// style is not found there, so the callers need no check of their own.
bool TslmStyleDlg::SelectedUserStyle(TStyleInfo& info) {
  TSLMStyleStorage* storage = mHelper ? mHelper->GetSelectedStorage() : nullptr;
  return SelectedStorageWritable() && storage->FindStyle(mHelper->GetSelectedGuid(), info, kStyleKeyGuid);
}

void TslmStyleDlg::ReselectUserStyle(const std::u16string& guid) {
  // Read before the reload, which may change the selection.
  TSLMStyleStorage* storage = mHelper->GetSelectedStorage();
  mHelper->ReloadAll();
  // The GUID is used because it still finds the style after its name or category has changed.
  if (!guid.empty()) mHelper->SelectStyle(guid, storage ? storage : mHelper->UserStorage());
  mHelper->Layout();
}

void TslmStyleDlg::RenameCategory() {
  TSLMStyleStorage* storage = mHelper ? mHelper->GetSelectedStorage() : nullptr;
  if (!SelectedStorageWritable() || !mHelper->CategoryPanel) return;
  const std::u16string category = mHelper->CategoryPanel->GetCategory();
  if (category.empty()) return;
  std::u16string text = CategoryText(category);
  const std::u16string prompt = ReplaceDoubleMark(General(u"MSG_CategoryRename", u"NoString"), text);
  if (!AskText(General(u"DLG_CategoryRename_Caption", u"NoString"), General(u"Btn_Rename", u"?Rename"), prompt, text))
    return;
  // Taken before the rename, so the same style can be selected again afterwards.
  const std::u16string guid = mHelper->GetSelectedGuid();
  // The entered text is trimmed, then turned back from its translation, then stored. A refused
  // rename leaves the lists as they are.
  if (RenameStyleCategory(storage, category, CategoryOfEnteredText(TrimBlanks(text)))) ReselectUserStyle(guid);
}

void TslmStyleDlg::MoveStyleCategory() {
  TStyleInfo info;
  if (!SelectedUserStyle(info)) return;
  // The edit starts with the translated category, which is what the user sees in the list.
  std::u16string text = CategoryText(info.Subtype);
  const std::u16string prompt = ReplaceDoubleMark(General(u"MSG_StyleCategoryChange", u"NoString"), info.Name);
  if (!AskText(General(u"DLG_StyleCategoryChange_Caption", u"NoString"), General(u"BtnChange", u"?Change"), prompt, text))
    return;
  if (MoveStyleToCategory(mHelper->GetSelectedStorage(), info, CategoryOfEnteredText(TrimBlanks(text))))
    ReselectUserStyle(info.Guid);
}

void TslmStyleDlg::RenameStyle() {
  TStyleInfo info;
  if (!SelectedUserStyle(info)) return;
  std::u16string text = info.Name;
  const std::u16string prompt = ReplaceDoubleMark(General(u"MSG_StyleRename", u"NoString"), info.Name);
  if (!AskText(General(u"DLG_StyleRename_Caption", u"NoString"), General(u"Btn_Rename", u"?Rename"), prompt, text))
    return;
  // A style's name is stored as typed, without the way back through the translations that
  // categories need.
  if (RenameStyleTo(mHelper->GetSelectedStorage(), info, TrimBlanks(text))) ReselectUserStyle(info.Guid);
}

// --- the one dialog ----------------------------------------------------------------------------------

TslmStyleDlg* GetStyleDialog() {
  if (gStyleDialog) return gStyleDialog;
  gStyleDialog = NewClassicDialog<TslmStyleDlg>();
  // The window gets its final size before the splitters are restored in it.
  gStyleDialog->FitToScreen();
  gStyleDialog->RestoreSplitters();
  // The extra storages are added once, when the dialog is made; a style pack that is registered
  // later is not picked up until the dialog is made anew.
  if (TFrameStyleHelper* helper = gStyleDialog->Helper()) {
    // The index of earlier versions stays the user's to change.
    if (TSLMStyleStorage* old = helper->AddStyleFolderIndex(GetOldUserStylesIndexPath())) old->ReadOnly = false;
    for (const std::u16string& folder : GetSlmProgram()->StylePacks)
      helper->AddStyleFolderIndex(IncludeTrailingBackslashW(folder) + u"stylepack.ini");
  }
  return gStyleDialog;
}

void FreeStyleDialog() {
  if (!gStyleDialog) return;
  TslmStyleDlg* going = gStyleDialog;
  // Cleared before the dialog goes, so that a GetStyleDialog call during its disposal can't return
  // an object that is being destroyed.
  gStyleDialog = nullptr;
  going->Free();
}

}  // namespace slm
