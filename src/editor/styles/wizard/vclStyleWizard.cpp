/*
 * Runs the modal form that makes or edits a user style, in two modes that share one window: the
 * wizard pages and a style editor. Execute refreshes the storages, settles which mode can run,
 * loads it and sizes the window, then enters the modal run. Buttons and shortcut keys become
 * messages posted through the application, and handling one of them sets ModalResult, on OK only
 * once a style was saved. StyleKey, SourceProject and the slide range are the state both modes
 * draw on, so they are set before Execute. The program keeps one instance, made on first request
 * and freed explicitly.
 */
#include "editor/styles/wizard/vclStyleWizard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/controls/edits/kvFrameBorder.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/templates/kvTemplates.h"
#include "editor/styles/wizard/kvStyleEditorHelper.h"
#include "editor/styles/wizard/kvStyleWizardHelper.h"
#include "foundation/app/kvApplication.h"
#include "foundation/documents/kvIni.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace {

namespace p = platform;

// The section name in two widths: the placement calls take the narrow one, the settings file the
// wide one. Both have to stay the same text to share one section.
constexpr char kWizardSection[] = "StyleWizardForm";
constexpr char16_t kWizardSectionW[] = u"StyleWizardForm";
// The designed shell and the sizes of the modes, in design pixels.
constexpr int32_t kDesignClientWidth = 608;
constexpr int32_t kDesignClientHeight = 512;
constexpr int32_t kPagesClientWidth = 512;
constexpr int32_t kPagesMaxClientHeight = 768;
constexpr int32_t kEditorClientWidth = 640;
constexpr int32_t kEditorMinClientHeight = 496;

// One posted message of the form's buttons.
class TStyleWizardMessage : public TRefObject {
 public:
  explicit TStyleWizardMessage(int32_t message) : Message(message) {}
  const int32_t Message;

 protected:
  ~TStyleWizardMessage() override = default;
};

// GetKeyState gives a negative value while a key is down, so the sign is the test; the toggle bit
// alone leaves it positive.
TShiftState WizardKeyShift() {
  TShiftState shift = 0;
  if (p::GetKeyState(p::VK_SHIFT) < 0) shift |= ssShift;
  if (p::GetKeyState(p::VK_CONTROL) < 0) shift |= ssCtrl;
  if (p::GetKeyState(p::VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

TvclStyleWizardForm* gStyleWizardForm = nullptr;

}  // namespace

TvclStyleWizardForm::TvclStyleWizardForm() { FormCreate(); }

// The vertical dpi over 96: 120 dpi gives 1.25. A dpi of 0 or less gives 1.0, so sizes never
// collapse to nothing.
double TvclStyleWizardForm::ScreenScale() const {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  return dpiY > 0 ? dpiY / 96.0 : 1.0;
}

// Design pixels to screen pixels, rounded to the nearest: 512 at 120 dpi becomes 640.
int32_t TvclStyleWizardForm::Scaled(int32_t designPixels) const {
  return static_cast<int32_t>(std::nearbyint(designPixels * ScreenScale()));
}

// The order matters: the storage helper exists before the pages and the editor that are handed it,
// and both exist before the first SetClientSize, whose resize may reach FormResize.
void TvclStyleWizardForm::FormCreate() {
  TSlmProgram* program = GetSlmProgram();
  // 1. The storages; the user's asks before a style of the same name is replaced.
  StorageHelper = New<TStyleStorageHelper>(program->ButtonsFolderSlash, program->Version + program->Release);
  if (TSLMStyleStorage* user = StorageHelper->GetUser())
    user->OnConfirmReplace = [this](TSLMStyleStorage*, const std::u16string& name) { return ConfirmOverwrite(name); };
  // 2. The boxes, the buttons and the two modes.
  TRootControl* root = RootControl();
  MainBox = New<TFramePanel>(root->CreateChildFrame(), nullptr);
  MainBox->Name = "mainbox";
  ButtonsBox = New<TFramePanel>(root->CreateChildFrame(), nullptr);
  ButtonsBox->Name = "buttonsbox";
  Buttons = New<TModalFormHelper>(ButtonsBox, kModalOkButton | kModalCancelButton);
  Buttons->OnTranslate = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = Text(key, def);
  };
  Buttons->Localise();
  Buttons->Layout();
  // Any result other than OK is taken as cancel. The message is posted, so the form normally acts
  // on it after the button's own event has returned.
  Buttons->OnResult = [this](TModalFormHelper*, int32_t result) {
    PostFormMessage(result == kModalResultOk ? kStyleWizardOkMessage : kStyleWizardCancelMessage);
  };
  const TStyleWizardTextLookup lookup = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = Text(key, def);
  };
  const TStyleWizardTextLookup categories = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = CategoryText(key, def);
  };
  WizardPages = New<TStyleWizardHelper>(MainBox);
  WizardPages->SetStorageHelper(StorageHelper);
  WizardPages->SetTextLookup(lookup);
  WizardPages->SetCategoryLookup(categories);
  // Start values for a new style; SetStyleInfo replaces them, and so does ApplyPagesMode when
  // StyleKey names a stored style.
  WizardPages->SetInfo(u"My Style", u"User Style", u"korVell", u"");
  WizardPages->SetVisible(true);
  EditorHost = New<TTrasparent>(MainBox->CreateChildFrame());
  EditorHost->Name = "editorhost";
  Editor = New<TStyleEditorHelper>(EditorHost);
  Editor->SetStorageHelper(StorageHelper);
  Editor->SetInfo(u"My Style", u"User Style", u"korVell");
  Editor->SetVisible(false);
  EditorHost->SetVisible(false);
  // 3. The designed shell, then the place the user left it at.
  SetClientSize(TPoint{Scaled(kDesignClientWidth), Scaled(kDesignClientHeight)});
  LoadFormPlacement(kWizardSection, this, kWindowNormal, true);
  TPoint client;
  GetClientSize(client);
  TIniFile* settings = program->GetIniFile();
  // Without settings, or without the stored value, the client size just after the placement was
  // loaded stands in.
  DeveloperClientSize.X = settings ? settings->ReadInteger(kWizardSectionW, u"Developer_ClientWidth", client.X) : client.X;
  DeveloperClientSize.Y = settings ? settings->ReadInteger(kWizardSectionW, u"Developer_ClientHeight", client.Y) : client.Y;
  // 4. Its keys come first; the buttons' messages arrive as application events.
  SetBorderStyle(kFormBorderSingle);
  HookManager()->AddAnyMessageHook(WinController(), MsgHookMethod<&TvclStyleWizardForm::KeyPreview>(this));
  // Dispose removes the hook only when this is set, and clears it afterwards.
  mKeyHooked = true;
  // Without an application mEventId is not assigned here, and PostFormMessage then handles
  // messages directly instead of posting them.
  if (TApplication* app = GetApplication()) mEventId = app->AddNewHandler(EventMethod<&TvclStyleWizardForm::PostedEvent>(this));
  SetCaption(Text(u"Caption", u"Create Style"));
}

// Placement and settings are saved first, while the form is still whole. The hook and the event
// handler go next, so no key or message reaches helpers already freed. The storage helper and the
// project copy go after the pages and the editor that use them, and the base class comes last.
void TvclStyleWizardForm::Dispose() {
  SaveFormPlacement(kWizardSection, this);
  if (TIniFile* settings = GetSlmProgram()->GetIniFile()) {
    settings->WriteInteger(kWizardSectionW, u"UserMode", Mode == kStyleWizardPagesMode ? 1 : 0);
    settings->WriteInteger(kWizardSectionW, u"Developer_ClientWidth", DeveloperClientSize.X);
    settings->WriteInteger(kWizardSectionW, u"Developer_ClientHeight", DeveloperClientSize.Y);
  }
  if (mKeyHooked) HookManager()->RemoveAnyMessageHook(WinController(), MsgHookMethod<&TvclStyleWizardForm::KeyPreview>(this));
  mKeyHooked = false;
  if (mEventId != 0)
    if (TApplication* app = GetApplication()) app->RemoveHandler(mEventId, EventMethod<&TvclStyleWizardForm::PostedEvent>(this));
  mEventId = 0;
  // The helpers let go of their controls while the tree still stands.
  if (WizardPages) WizardPages->Free();
  WizardPages = nullptr;
  if (Editor) Editor->Free();
  Editor = nullptr;
  if (Buttons) Buttons->Free();
  Buttons = nullptr;
  if (StorageHelper) StorageHelper->Free();
  StorageHelper = nullptr;
  if (SourceProject) SourceProject->Free();
  SourceProject = nullptr;
  TVclForm::Dispose();
}

// --- before the run ------------------------------------------------------------------------------

void TvclStyleWizardForm::SetSourceProject(TIniFile* project, int32_t first, int32_t count) {
  // The form works on its own copy, so the caller's project is neither kept nor changed. The copy
  // object is reused and emptied first; a nil project therefore leaves an empty copy, not the
  // previous one. The first slide counts from 0 here.
  if (SourceProject) SourceProject->Clear();
  else SourceProject = New<TIniFile>();
  if (project) SourceProject->Assign(project);
  StartIndex = first;
  SlideCount = count;
}

// A key the user storage doesn't know is dropped to empty, which later makes FormActivate choose
// the pages. FormActivate checks again, since its refresh can change what the storage holds.
void TvclStyleWizardForm::SetStyleKey(const std::u16string& key) {
  StyleKey = key.empty() || (StorageHelper && StorageHelper->UserHasStyle(key)) ? key : std::u16string();
}

// The pages hold the opposite flag, any aspect, hence the negation. The note goes to the pages
// alone.
void TvclStyleWizardForm::SetStyleInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author,
                                       const std::u16string& comment, bool sameAspect) {
  WizardPages->SetInfo(name, category, author, comment);
  WizardPages->SetAnyAspect(!sameAspect);
  Editor->SetInfo(name, category, author);
}

// Switches what is shown and nothing more. Loading and sizing belong to FormActivate, so a change
// of mode during the run needs that call too.
void TvclStyleWizardForm::SetMode(uint8_t mode) {
  Mode = mode;
  WizardPages->SetVisible(mode == kStyleWizardPagesMode);
  EditorHost->SetVisible(mode == kStyleEditorMode);
  Editor->SetVisible(mode == kStyleEditorMode);
}

TSLMStyleStorage* TvclStyleWizardForm::GetStyleStorage() { return StorageHelper ? StorageHelper->GetUser() : nullptr; }

// ModalResult is reset first because PostedEvent ignores messages while it holds a result; one
// left from an earlier run would make the buttons dead.
int32_t TvclStyleWizardForm::Execute(TKvForm* owner) {
  ModalResult = mrNone;
  FormActivate();
  return ShowModalFor(owner);
}

// --- the modes -----------------------------------------------------------------------------------

void TvclStyleWizardForm::FormActivate() {
  // The refresh precedes the key check so that the check sees the current styles. Editor mode
  // falls back to the pages when the key is empty or unknown, or when the style can't be loaded.
  // SetMode comes last because Mode may have changed on the way.
  StorageHelper->RefreshAll();
  if (Mode == kStyleEditorMode && (StyleKey.empty() || !StorageHelper->UserHasStyle(StyleKey))) Mode = kStyleWizardPagesMode;
  if (Mode == kStyleEditorMode && !ApplyEditorMode()) Mode = kStyleWizardPagesMode;
  if (Mode != kStyleEditorMode) ApplyPagesMode();
  SetMode(Mode);
  FormResize();
}

void TvclStyleWizardForm::ApplyPagesMode() {
  TSLMStyleStorage* user = StorageHelper->GetUser();
  // An existing style supplies the fields, and an empty aspect in it means any aspect. Without a
  // key, or when the template isn't found, the values set earlier stay.
  if (TRootTemplate* style = !StyleKey.empty() && user ? user->GetTemplate(StyleKey) : nullptr) {
    WizardPages->SetInfo(style->GetName(), style->GetSubtype(), style->GetAuthor(), style->GetComment());
    WizardPages->SetAnyAspect(style->GetAspect().empty());
  }
  WizardPages->SetProject(SourceProject);
  // StartIndex counts from 0 and the pages from 1, so index 4 is passed as slide 5.
  WizardPages->SetRange(StartIndex + 1, SlideCount);
  SetBorderStyle(kFormBorderSingle);
  TPoint client;
  GetClientSize(client);
  // The raised count makes FormResize return at once if SetClientSize triggers it; FormActivate
  // calls it itself when the mode is ready.
  ++mResizing;
  SetClientSize(TPoint{Scaled(kPagesClientWidth), client.Y});
  --mResizing;
  // Read back, since the window may not get exactly the size asked for. The main box takes its new
  // width before the pages are filled.
  GetClientSize(client);
  MainBox->SetBounds(TRect{0, 0, client.X, std::max(client.Y - Buttons->GetButtonsHeight(), 0)});
  WizardPages->Refresh();
}

// Everything that can fail comes before the border and the size are touched, so a false result
// leaves the window as it was for the fallback to the pages.
bool TvclStyleWizardForm::ApplyEditorMode() {
  TSLMStyleStorage* user = StorageHelper->GetUser();
  TStyleInfo info;
  if (user == nullptr || !user->FindStyle(StyleKey, info, kStyleKeyGuid)) return false;
  // The index names the file: only one inside the styles folders is shown.
  if (!IsInsideStylesRoot(ExpandStylePath(info.FileName))) return false;
  if (!Editor->Load(info.FileName, SourceProject)) return false;
  SetBorderStyle(kFormBorderSizeable);
  TPoint client;
  GetClientSize(client);
  ++mResizing;
  // The width is fixed at the start, while the height only has a lower limit: at 96 dpi a client
  // height of 450 grows to 496 and one of 700 stays.
  SetClientSize(TPoint{Scaled(kEditorClientWidth), std::max(client.Y, Scaled(kEditorMinClientHeight))});
  --mResizing;
  Editor->Refresh();
  return true;
}

// Also returns while the main box or the buttons don't exist, as early in creation and after
// Dispose has let them go. The count raised below keeps its own SetClientSize from starting a
// second pass.
void TvclStyleWizardForm::FormResize() {
  if (mResizing > 0 || !MainBox || !Buttons) return;
  ++mResizing;
  TPoint client;
  GetClientSize(client);
  const int32_t bar = Buttons->GetButtonsHeight();
  if (Mode == kStyleWizardPagesMode) {
    // The pages' height follows their width.
    MainBox->SetBounds(TRect{0, 0, client.X, std::max(client.Y - bar, 0)});
    // At 96 dpi, content of 600 with a bar of 50 asks for 650, and content of 900 asks for 950 but
    // is cut to 768. A work area 728 high with a frame of 30 then lowers that to 698.
    int32_t height = std::min(WizardPages->GetContentHeight() + bar, Scaled(kPagesMaxClientHeight));
    TRect work;
    WorkAreaAt(TPoint{(Bounds().Left + Bounds().Right) / 2, (Bounds().Top + Bounds().Bottom) / 2}, work);
    TPoint frame;
    if (Controller()) Controller()->GetNonClientSize(frame);
    // An empty work rectangle sets no limit. The frame is subtracted because height is a client
    // height, while the work area has to hold the whole window.
    if (work.Bottom > work.Top) height = std::min(height, work.Bottom - work.Top - frame.Y);
    if (height > 0 && height != client.Y) {
      SetClientSize(TPoint{client.X, height});
      GetClientSize(client);
    }
  }
  // Placed again because the client height may have changed above; in editor mode this is the
  // first placement. The editor host follows the main box, so it comes after it.
  MainBox->SetBounds(TRect{0, 0, client.X, std::max(client.Y - bar, 0)});
  ButtonsBox->SetBounds(TRect{0, std::max(client.Y - bar, 0), client.X, client.Y});
  EditorHost->SetBounds(TRect{0, 0, MainBox->Width(), MainBox->Height()});
  --mResizing;
}

// --- keys and messages ---------------------------------------------------------------------------

bool TvclStyleWizardForm::FormKeyDown(uint16_t key, TShiftState shift) {
  // Control alone: with Shift or Alt held as well, none of the Control shortcuts below match.
  const bool ctrl = (shift & (ssCtrl | ssAlt | ssShift)) == ssCtrl;
  if (key == p::VK_RETURN && ctrl) {
    PostFormMessage(kStyleWizardOkMessage);
    return true;
  }
  if (key == p::VK_ESCAPE && shift == 0) {
    PostFormMessage(kStyleWizardCancelMessage);
    return true;
  }
  // In pages mode the key is not taken and goes on to the focused control.
  if (key == 'A' && ctrl && Mode == kStyleEditorMode) {
    Editor->Memo->SelectAll();
    return true;
  }
  if (key == 'H' && ctrl) {
    // FormActivate may undo the switch: without a stored style to edit, the form ends up in pages
    // mode again.
    SetMode(Mode == kStyleWizardPagesMode ? kStyleEditorMode : kStyleWizardPagesMode);
    FormActivate();
    return true;
  }
  return false;
}

void TvclStyleWizardForm::KeyPreview(HWND /*window*/, TMessage& message, bool& handled) {
  if (message.Msg == p::WM_KEYDOWN) {
    // Set anew at every key down, so a key that isn't taken also clears a flag left over from an
    // earlier one. Ctrl+H shows why the flag is needed: its character is 8, a backspace, which an
    // edit would act on.
    mSwallowChar = FormKeyDown(static_cast<uint16_t>(message.WParam), WizardKeyShift());
    if (!mSwallowChar) return;
  } else if (message.Msg == p::WM_CHAR && mSwallowChar) {
    // The character of a key taken goes no further either.
    mSwallowChar = false;
  } else {
    return;
  }
  // The message is blanked as well as marked handled, so whatever still looks at it finds nothing
  // to act on.
  message.Msg = p::WM_NULL;
  message.Result = 0;
  handled = true;
}

// With no application or no registered event the message is handled at once, without the checks
// PostedEvent makes.
void TvclStyleWizardForm::PostFormMessage(int32_t message) {
  TApplication* app = GetApplication();
  if (app == nullptr || mEventId == 0) {
    HandleFormMessage(message);
    return;
  }
  app->Post(mEventId, New<TStyleWizardMessage>(message));
}

void TvclStyleWizardForm::PostedEvent(TObject* /*sender*/, int32_t eventId, void* param) {
  if (eventId != mEventId) return;
  // The cast gives nil for a parameter of another type or a nil one, and the event is then
  // ignored.
  auto* data = dynamic_cast<TStyleWizardMessage*>(static_cast<TObject*>(param));
  // A message that arrives after the run ended (a second click on OK) does nothing.
  if (data == nullptr || !InModalRun() || ModalResult != mrNone) return;
  HandleFormMessage(data->Message);
}

void TvclStyleWizardForm::HandleFormMessage(int32_t message) {
  if (message == kStyleWizardCancelMessage) {
    ModalResult = mrCancel;
    return;
  }
  if (message != kStyleWizardOkMessage) return;
  std::u16string key;
  // Both calls report success through key alone; their return values are not used here. A refused
  // overwrite or a failed save is recognised by an empty key.
  if (Mode == kStyleWizardPagesMode) WizardPages->CreateStyle(key);
  else if (Mode == kStyleEditorMode) Editor->Save(key);
  else {
    ModalResult = mrOk;
    return;
  }
  // Nothing saved: the form stays open with what the user entered.
  if (key.empty()) return;
  // Kept so that the caller can read which style was saved, and so that the next run can start
  // from it.
  StyleKey = key;
  ModalResult = mrOk;
}

// --- texts ---------------------------------------------------------------------------------------

std::u16string TvclStyleWizardForm::Text(const std::u16string& key, const std::u16string& def) {
  // A marker no real text is expected to equal, passed as the default to tell a missing key from a
  // text that happens to match def. The sections are tried in order and the first that has the key
  // wins, so the order decides when several do.
  static const std::u16string kNone(1, u'\x1');
  for (const char16_t* section : {u"StyleInstall", u"Common", u"StyleCategory", u"StyleName"}) {
    std::u16string text = GetLangText(section, key, kNone);
    if (text != kNone) return text;
  }
  return def;
}

std::u16string TvclStyleWizardForm::CategoryText(const std::u16string& key, const std::u16string& def) {
  std::u16string escaped;
  // Only the key is escaped; def goes on as it is, so a category without a translation keeps its
  // readable name.
  EscapeCacheKey(key, escaped);
  return GetLangText(u"StyleCategory", escaped, def);
}

bool TvclStyleWizardForm::ConfirmOverwrite(const std::u16string& caption) {
  const std::u16string text =
      Text(u"StyleInstallError", u"?That style name already exists. Do you want to overwrite this style?");
  const std::u16string replace = Text(u"BtnReplace", u"Replace");
  const std::u16string cancel = Text(u"BtnCancel_nohotkey", u"Cancel");
  // OverwriteBox, when set, answers in place of the message box. Either way 0 is the index of the
  // first button, Replace, and any other answer keeps the stored style.
  if (OverwriteBox) return OverwriteBox(caption, text, replace, cancel) == 0;
  // The box is owned by this form while it runs.
  auto owner = MakeRef<TKvFormServices>(this);
  return MessageBoxEx(owner.Get(), text, caption, {replace, cancel}, 0, 1, 2) == 0;
}

// --- the program's form --------------------------------------------------------------------------

TvclStyleWizardForm* GetStyleWizardForm() {
  // While no form controller creator is set nothing is made and the result is nil, so callers have
  // to check it; a later call tries again.
  if (gStyleWizardForm == nullptr && DefaultFormControllerCreator != nullptr) gStyleWizardForm = New<TvclStyleWizardForm>();
  return gStyleWizardForm;
}

void FreeStyleWizardForm() {
  TvclStyleWizardForm* form = gStyleWizardForm;
  // Cleared before the form is freed, so that code running during the teardown can't get the dying
  // form from GetStyleWizardForm. A later request makes a new one.
  gStyleWizardForm = nullptr;
  if (form) form->Free();
}

}  // namespace slm
