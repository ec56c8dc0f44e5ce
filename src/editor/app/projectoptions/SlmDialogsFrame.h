// The custom dialogs dialog: TSlmDialogsFrame lists the show's custom dialogs (windows of slide
// objects the show displays over its slides), adds, renames and deletes them, sets whether the
// show pauses under each and which one is the help dialog, opens the objects editor on one and
// sets whether the help key is locked. Everything happens on a scratch project whose slides are
// the dialogs; only OK writes them back into the project. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TFrameOptionsList;
class TOptionsProp;

// A new project with the defaults of a new one and an undo store of its own (the caller holds it).
TSlmProject* CreateScratchProject();

class TSlmDialogsFrame : public TFrameDialogForm {
 public:
  TSlmDialogsFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  void Build(TSlmProject* project);
  void Load();
  // Writes the dialogs and the help-key lock into the project and commits its undo.
  void Store();

  void AddClick();
  void DeleteClick();
  void EditorClick();
  void OkClick();
  // The chooser shows the dialog at the index (0 for a negative one), reloading the fields when
  // asked.
  void RefreshChooser(int32_t index, bool reloadFields);

  TSlmProject* Scratch() const { return mScratch.Get(); }
  const std::vector<std::u16string>& Names() const { return mNames; }
  // The dialog chosen in the chooser; -1 for none.
  int32_t ChosenIndex() const;
  TOptionsProp* HelpKeyBox() const { return mHelpKey; }
  TOptionsProp* Chooser() const { return mChooser; }
  TOptionsProp* NameEdit() const { return mName; }
  TOptionsProp* PauseBox() const { return mPause; }
  TOptionsProp* HelpBox() const { return mHelp; }
  TOptionsProp* AddButton() const { return mAdd; }
  TOptionsProp* EditorButton() const { return mEditor; }
  TOptionsProp* DeleteButton() const { return mDelete; }
  TFrameOptionsList* List() const { return mList; }

  // Runs the objects editor on the scratch slide (tests record it); unset: the real editor.
  std::function<void(TSlmDialogsFrame* dialog, int32_t index)> RunEditorHook;

 protected:
  ~TSlmDialogsFrame() override = default;

 private:
  void ReloadFields();
  void CommitScratchSlide(int32_t index);
  void FieldChanged(TObject* sender);

  TSlmProject* mProject = nullptr;
  TRef<TSlmProject> mScratch;
  std::vector<std::u16string> mNames;
  std::u16string mNewName;
  bool mBusy = false;
  TFrameOptionsList* mList = nullptr;
  TOptionsProp* mHelpKey = nullptr;
  TOptionsProp* mAdd = nullptr;
  TOptionsProp* mEditor = nullptr;
  TOptionsProp* mDelete = nullptr;
  TOptionsProp* mChooser = nullptr;
  TOptionsProp* mName = nullptr;
  TOptionsProp* mPause = nullptr;
  TOptionsProp* mHelp = nullptr;
};

// Tells the main window around the objects editor (it may close its small preview).
extern std::function<void()> DialogEditorOpeningHook;
extern std::function<void()> DialogEditorClosedHook;
// How the dialog's modal run goes (tests replace it): true for OK.
extern std::function<bool(TFormServices* host, TFormServices* owner, TSlmDialogsFrame* dialog)> RunCustomDialogsHook;

// The dialog in a host form of kind 3 for the project, centred on the screen and run modally.
void ShowCustomDialogsDialog(TSlmProject* project, TFormServices* owner);

}  // namespace slm
