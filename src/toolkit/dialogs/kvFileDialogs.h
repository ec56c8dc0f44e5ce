// The file and folder dialogs as frame-control code sees them: the options every file dialog
// shares, and three dialog objects (open, save, folder) made through hooks that the host fills at
// start-up. Without a host's dialog a small form asks for the path in an edit, and a name that
// exists is confirmed before it is replaced. Main thread only.
//
//   TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services, services->RootControl());
//   dialog->FileName = u"show.slm";
//   if (dialog->Execute()) Save(dialog->FileName);
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFormServices;

// The options of a file dialog: one bit each, in this order.
using TFileDialogOptions = uint32_t;
constexpr TFileDialogOptions kfdReadOnly = 1u << 0;
constexpr TFileDialogOptions kfdOverwritePrompt = 1u << 1;
constexpr TFileDialogOptions kfdHideReadOnly = 1u << 2;
constexpr TFileDialogOptions kfdNoChangeDir = 1u << 3;
constexpr TFileDialogOptions kfdShowHelp = 1u << 4;
constexpr TFileDialogOptions kfdNoValidate = 1u << 5;
constexpr TFileDialogOptions kfdAllowMultiSelect = 1u << 6;
constexpr TFileDialogOptions kfdExtensionDifferent = 1u << 7;
constexpr TFileDialogOptions kfdPathMustExist = 1u << 8;
constexpr TFileDialogOptions kfdFileMustExist = 1u << 9;
constexpr TFileDialogOptions kfdCreatePrompt = 1u << 10;
constexpr TFileDialogOptions kfdShareAware = 1u << 11;
constexpr TFileDialogOptions kfdNoReadOnlyReturn = 1u << 12;
constexpr TFileDialogOptions kfdNoTestFileCreate = 1u << 13;
constexpr TFileDialogOptions kfdNoNetworkButton = 1u << 14;
constexpr TFileDialogOptions kfdNoLongNames = 1u << 15;
constexpr TFileDialogOptions kfdNoDereferenceLinks = 1u << 16;
constexpr TFileDialogOptions kfdEnableIncludeNotify = 1u << 17;
constexpr TFileDialogOptions kfdEnableSizing = 1u << 18;
constexpr TFileDialogOptions kfdDontAddToRecent = 1u << 19;
constexpr TFileDialogOptions kfdForceShowHidden = 1u << 20;
constexpr int32_t kFileDialogOptionCount = 21;

// The system dialogs' flags of the set options, ORed: the classic dialog's and the item dialog's
// (an option without an item-dialog flag adds nothing there).
uint32_t ClassicDialogFlags(TFileDialogOptions options);
uint32_t ItemDialogOptions(TFileDialogOptions options);

// Bit 0 of TFrameFormOpenDialog::Flags: several files may be chosen.
constexpr uint32_t kOpenSeveralFiles = 1;
// Bit 0 of TFrameFormSaveDialog::Flags: an existing file is confirmed before it is replaced.
constexpr uint32_t kSaveOverwritePrompt = 1;

// Each dialog is made for the host's services and an owner object (usually the host's root
// control), set up, run once by Execute and released.
class TFrameFormOpenDialog : public TRefObject {
 public:
  TFrameFormOpenDialog(TFormServices* services, TObject* owner) : Services(services), Owner(owner) {}
  // Clears Files and runs the dialog: true when it succeeded with a file at least; FileName is
  // then the first of Files, else it is cleared.
  bool Execute();

  TFormServices* Services;
  TObject* Owner;
  std::vector<std::u16string> Files;
  uint32_t Flags = 0;
  std::u16string FileName;
  std::u16string InitialDir;
  std::u16string Filter;  // description and mask pairs, each part followed by "|" but the last
  int32_t FilterIndex = 0;

 protected:
  ~TFrameFormOpenDialog() override = default;
  // Fills Files; true unless cancelled or failed.
  virtual bool Run(TObject* owner) = 0;
};

class TFrameFormSaveDialog : public TRefObject {
 public:
  TFrameFormSaveDialog(TFormServices* services, TObject* owner) : Services(services), Owner(owner) {}
  // True with the chosen FileName.
  bool Execute() { return Run(Owner); }

  TFormServices* Services;
  TObject* Owner;
  std::u16string FileName;
  uint32_t Flags = 0;
  std::u16string Filter;
  int32_t FilterIndex = 0;
  std::u16string InitialDir;
  std::u16string DefaultExt;  // without its point

 protected:
  ~TFrameFormSaveDialog() override = default;
  virtual bool Run(TObject* owner) = 0;
};

class TFrameFormFolderDialog : public TRefObject {
 public:
  TFrameFormFolderDialog(TFormServices* services, TObject* owner) : Services(services), Owner(owner) {}
  // True with the chosen Folder.
  bool Execute() { return Run(Owner); }

  TFormServices* Services;
  TObject* Owner;
  std::u16string Folder;  // in: where to start

 protected:
  ~TFrameFormFolderDialog() override = default;
  virtual bool Run(TObject* owner) = 0;
};

// The host's creators; each hands over a new reference. Empty: the path edit below.
using TOpenFileDialogCreator = std::function<TFrameFormOpenDialog*(TFormServices* services, TObject* owner)>;
using TSaveFileDialogCreator = std::function<TFrameFormSaveDialog*(TFormServices* services, TObject* owner)>;
using TFolderDialogCreator = std::function<TFrameFormFolderDialog*(TFormServices* services, TObject* owner)>;
extern TOpenFileDialogCreator OpenFileDialogHook;
extern TSaveFileDialogCreator SaveFileDialogHook;
extern TFolderDialogCreator FolderDialogHook;

TRef<TFrameFormOpenDialog> CreateOpenFileDialog(TFormServices* services, TObject* owner);
TRef<TFrameFormSaveDialog> CreateSaveFileDialog(TFormServices* services, TObject* owner);
TRef<TFrameFormFolderDialog> CreateFolderDialog(TFormServices* services, TObject* owner);

// The runs callers make, owned by the services' form (or none): the dialog starts on fileName and
// answers true with the choice in it; false leaves it as it was.
bool RunSaveFileDialog(TFormServices* services, std::u16string& fileName, const std::u16string& defaultExt,
                       const std::u16string& filter, bool confirmOverwrite = true);
// Files receives the choice (one file unless several are allowed).
bool RunOpenFileDialog(TFormServices* services, std::vector<std::u16string>& files, const std::u16string& fileName,
                       const std::u16string& filter, bool several = false);
bool RunFolderDialog(TFormServices* services, std::u16string& folder);

// The question before a file is replaced (Yes and No, No the default): true for Yes.
bool ConfirmReplaceFile(TFormServices* services, const std::u16string& fileName);

// Called with the path edit's form services once it stands, before its modal run (tests act on
// it then).
extern std::function<void(TFormServices* services)> PathDialogShownHook;

}  // namespace slm
