/*
 * Provides the open, save and folder dialogs. The Create functions ask a hook for the host's
 * dialog and otherwise make one that asks for a path in a small modal form; all three of those go
 * through AskPathInEdit and differ in the fields they read and fill. The Run functions copy the
 * caller's values into a dialog, execute it and write the answer back only on success. A table
 * translates option bits into the flags of two kinds of system dialog.
 */
#include "toolkit/dialogs/kvFileDialogs.h"

#include <algorithm>

#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

// The hooks are read each time a dialog is created, so a change takes effect from the next dialog
// on.
TOpenFileDialogCreator OpenFileDialogHook;
TSaveFileDialogCreator SaveFileDialogHook;
TFolderDialogCreator FolderDialogHook;
std::function<void(TFormServices* services)> PathDialogShownHook;

namespace {

// Per option: the classic dialog's flag and the item dialog's (0 for none).
struct TOptionFlags {
  uint32_t Classic;
  uint32_t Item;
};
// The row number is the option's bit number, so rows must keep the order of the kfd constants in
// the header: kfdExtensionDifferent is bit 7 and finds 0x400 and 0x4 in row 7. A row left out at
// the end would compile and be filled with zeros, so a new option needs a constant, a row and a
// higher count.
constexpr TOptionFlags kOptionFlags[kFileDialogOptionCount] = {
    {0x00000001, 0},           // read-only checked
    {0x00000002, 0x00000002},  // overwrite prompt
    {0x00000004, 0},           // hide read-only
    {0x00000008, 0x00000008},  // no change of folder
    {0x00000010, 0},           // help
    {0x00000100, 0x00000100},  // no validation
    {0x00000200, 0x00000200},  // several files
    {0x00000400, 0x00000004},  // extension differs / strict file types
    {0x00000800, 0x00000800},  // path must exist
    {0x00001000, 0x00001000},  // file must exist
    {0x00002000, 0x00002000},  // create prompt
    {0x00004000, 0x00004000},  // share aware
    {0x00008000, 0x00008000},  // no read-only return
    {0x00010000, 0x00010000},  // no test file
    {0x00020000, 0},           // no network button
    {0x00040000, 0},           // no long names
    {0x00100000, 0x00100000},  // links not followed
    {0x00400000, 0},           // include notification
    {0x00800000, 0},           // sizing
    {0x02000000, 0x02000000},  // not to recent documents
    {0x10000000, 0x10000000},  // hidden files shown
};

template <class Pick>
uint32_t OrFlags(TFileDialogOptions options, Pick pick) {
  uint32_t flags = 0;
  // For options 0x82 (bits 1 and 7) the classic flags are 0x2 | 0x400 = 0x402 and the item flags
  // 0x2 | 0x4 = 0x6. Bits from kFileDialogOptionCount up are ignored.
  for (int32_t bit = 0; bit < kFileDialogOptionCount; ++bit)
    if (options & (1u << bit)) flags |= pick(kOptionFlags[bit]);
  return flags;
}

// Points of the path edit at 96 DPI.
constexpr int32_t kPathMargin = 12;
constexpr int32_t kPathEditWidth = 396;
constexpr int32_t kPathEditHeight = 21;

// The stand-in dialog: the path in an edit over OK and Cancel.
class TPathEditForm : public TFrameDialogForm {
 public:
  TPathEditForm(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Build(const std::u16string& path) {
    // The edit is made first because AfterResize, which places it, does nothing while it is
    // missing.
    mEdit = CreateFrameEditText(ClientPanel()->CreateChildFrame(), GetStyles());
    const TControlStyles* s = GetStyles() != nullptr ? GetStyles() : GlobalDefaultStyles();
    mEdit->SetBackgroundFill(true, s->WindowColor);
    mEdit->SetText(path);
    mEdit->SelectAll();
    AddOkButton(u"OK");
    AddCancelButton(u"Cancel");
    // Before scaling this is 396 + 24 = 420 wide and 21 + 24 = 45 high. The buttons panel is
    // measured only now, after both buttons were added, and its height goes on top.
    const int32_t width = Scale(kPathEditWidth + 2 * kPathMargin);
    const int32_t height = Scale(kPathEditHeight + 2 * kPathMargin);
    const int32_t total = height + ButtonsPanel()->GetPreferredHeight(width);
    SetSize(width, total);
    // The window's client area must match the form's size. A TKvForm is given the size directly;
    // other hosts get it through their services.
    if (auto* form = dynamic_cast<TKvForm*>(Services()->GetForm())) form->SetClientSize(TPoint{width, total});
    else Services()->SetClientSize(width, total);
    mEdit->SetFocus();
  }
  void AfterResize() override {
    TFrameDialogForm::AfterResize();
    // A resize can arrive before Build has made the edit.
    if (mEdit == nullptr) return;
    const int32_t margin = Scale(kPathMargin);
    const int32_t height = std::min(mEdit->GetPreferredHeight(0), ClientPanel()->Height());
    // The edit is centred vertically: one 21 high in a panel of 45 starts at 12, the same as the
    // margin.
    const int32_t top = (ClientPanel()->Height() - height) / 2;
    // In a panel narrower than both margins the right edge stops at the left one: at a width of 20
    // and a margin of 12, 8 becomes 12 and the edit is empty, not inverted.
    mEdit->SetBounds(TRect{margin, top, std::max(margin, ClientPanel()->Width() - margin), top + height});
  }
  std::u16string Text() const { return mEdit != nullptr ? mEdit->GetText() : std::u16string(); }

 protected:
  ~TPathEditForm() override = default;

 private:
  TFrameEditText* mEdit = nullptr;
};

// Asks for a path in the edit, owned by the services' form: true with a path that is not empty.
bool AskPathInEdit(TFormServices* owner, const std::u16string& caption, std::u16string& path) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made, [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TPathEditForm>(root, true, true); },
      kHostDialog);
  // Adopt takes over the reference that came back in made, so it is released on every return
  // below, including the one for a missing form.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* form = static_cast<TPathEditForm*>(object);
  if (!services || form == nullptr) return false;
  // The form's text is read after the modal run, so an extra reference keeps the form alive until
  // then.
  TRef<TPathEditForm> keep = TRef<TPathEditForm>::Share(form);
  services->SetCaption(caption);
  // Build sets the final size, so it has to come before centring.
  form->Build(path);
  TRect area;
  // Without an owner the rectangle keeps its default value.
  if (owner != nullptr) SafeGetBounds(owner, area);
  services->CenterOn(area);
  if (PathDialogShownHook) PathDialogShownHook(services.Get());
  if (!services->ShowModal(owner)) return false;
  const std::u16string typed = form->Text();
  // OK on an empty edit counts as cancel, and path keeps its old text.
  if (typed.empty()) return false;
  path = typed;
  return true;
}

class TPathEditOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;

 protected:
  ~TPathEditOpenDialog() override = default;
  bool Run(TObject*) override {
    // The edit starts with the file name or, when there is none, with the initial folder.
    std::u16string path = FileName.empty() ? InitialDir : FileName;
    if (!AskPathInEdit(Services, u"Open", path)) return false;
    // One path is added even when several files are allowed; Execute then copies it to FileName.
    Files.push_back(path);
    return true;
  }
};

class TPathEditSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  ~TPathEditSaveDialog() override = default;
  bool Run(TObject*) override {
    std::u16string path = FileName;
    if (!AskPathInEdit(Services, u"Save", path)) return false;
    // The question comes only when the caller asked for it and the file exists. Answering No ends
    // the whole dialog as cancelled, with FileName unchanged, and does not return to the edit. The
    // path is used as typed: DefaultExt is not added.
    if ((Flags & kSaveOverwritePrompt) && FileExistsW(path) && !ConfirmReplaceFile(Services, path)) return false;
    FileName = path;
    return true;
  }
};

class TPathEditFolderDialog : public TFrameFormFolderDialog {
 public:
  using TFrameFormFolderDialog::TFrameFormFolderDialog;

 protected:
  ~TPathEditFolderDialog() override = default;
  bool Run(TObject*) override {
    std::u16string path = Folder;
    if (!AskPathInEdit(Services, u"Folder", path)) return false;
    // The folder is taken as typed, with no check here that it exists.
    Folder = path;
    return true;
  }
};

template <class T, class Hook>
TRef<T> Made(const Hook& hook, TFormServices* services, TObject* owner) {
  // An empty hook and a hook that returns null both give an empty reference, which sends the
  // caller on to the path edit. The hook's result already carries a reference, so it is adopted,
  // not shared.
  if (hook)
    if (T* made = hook(services, owner)) return TRef<T>::Adopt(made);
  return {};
}

TObject* RootOf(TFormServices* services) {
  // Null services give a null owner.
  return services != nullptr ? static_cast<TObject*>(services->RootControl()) : nullptr;
}

}  // namespace

uint32_t ClassicDialogFlags(TFileDialogOptions options) {
  return OrFlags(options, [](const TOptionFlags& f) { return f.Classic; });
}

uint32_t ItemDialogOptions(TFileDialogOptions options) {
  return OrFlags(options, [](const TOptionFlags& f) { return f.Item; });
}

bool TFrameFormOpenDialog::Execute() {
  // Results of an earlier run are dropped here, but FileName must survive until Run has read it as
  // the starting name. A run that reports success without any file counts as failed.
  Files.clear();
  const bool ok = Run(Owner) && !Files.empty();
  if (ok) FileName = Files.front();
  else FileName.clear();
  return ok;
}

TRef<TFrameFormOpenDialog> CreateOpenFileDialog(TFormServices* services, TObject* owner) {
  if (TRef<TFrameFormOpenDialog> made = Made<TFrameFormOpenDialog>(OpenFileDialogHook, services, owner)) return made;
  // Because of this fallback the Run functions use the dialog without testing for null; the save
  // and folder creators below follow the same pattern.
  return MakeRef<TPathEditOpenDialog>(services, owner);
}

TRef<TFrameFormSaveDialog> CreateSaveFileDialog(TFormServices* services, TObject* owner) {
  if (TRef<TFrameFormSaveDialog> made = Made<TFrameFormSaveDialog>(SaveFileDialogHook, services, owner)) return made;
  return MakeRef<TPathEditSaveDialog>(services, owner);
}

TRef<TFrameFormFolderDialog> CreateFolderDialog(TFormServices* services, TObject* owner) {
  if (TRef<TFrameFormFolderDialog> made = Made<TFrameFormFolderDialog>(FolderDialogHook, services, owner)) return made;
  return MakeRef<TPathEditFolderDialog>(services, owner);
}

bool RunSaveFileDialog(TFormServices* services, std::u16string& fileName, const std::u16string& defaultExt,
                       const std::u16string& filter, bool confirmOverwrite) {
  TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services, RootOf(services));
  dialog->FileName = fileName;
  dialog->DefaultExt = defaultExt;
  dialog->Filter = filter;
  dialog->Flags = confirmOverwrite ? kSaveOverwritePrompt : 0;
  // A host's dialog may report success with an empty name; that is treated as cancel, and the
  // caller's fileName stays as it was.
  if (!dialog->Execute() || dialog->FileName.empty()) return false;
  fileName = dialog->FileName;
  return true;
}

bool RunOpenFileDialog(TFormServices* services, std::vector<std::u16string>& files, const std::u16string& fileName,
                       const std::u16string& filter, bool several) {
  TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(services, RootOf(services));
  dialog->FileName = fileName;
  dialog->Filter = filter;
  dialog->Flags = several ? kOpenSeveralFiles : 0;
  if (!dialog->Execute()) return false;
  // Execute answers true only with at least one file, so on success the list is never empty; it
  // replaces the caller's list as a whole.
  files = dialog->Files;
  return true;
}

bool RunFolderDialog(TFormServices* services, std::u16string& folder) {
  TRef<TFrameFormFolderDialog> dialog = CreateFolderDialog(services, RootOf(services));
  dialog->Folder = folder;
  // As with saving, an empty folder counts as cancel.
  if (!dialog->Execute() || dialog->Folder.empty()) return false;
  folder = dialog->Folder;
  return true;
}

bool ConfirmReplaceFile(TFormServices* services, const std::u16string& fileName) {
  // Only the last part of the path is shown: for C:\Shows\a.slm the question names a.slm.
  const std::u16string text = ExtractFileNameW(fileName) + u" already exists. Do you want to replace it?";
  // Only an explicit Yes allows the replacement; any other result leaves the file alone. With No
  // as the default button, a stray Enter does not overwrite anything.
  return platform::ShowMessageBox("Save", WideToUTF8(text), platform::TMessageBoxIcon::Warning,
                                  platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2,
                                  ServicesWindowHandle(services)) == platform::IDYES;
}

}  // namespace slm
