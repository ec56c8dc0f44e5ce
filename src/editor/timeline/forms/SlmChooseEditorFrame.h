// The dialog in which the user picks the outside program that edits pictures, sounds or videos:
// the desktop's default program or a chosen program file. OK takes the choice; Cancel, Escape and
// the window's close keep the path the dialog was opened with. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/forms/kvFormServices.h"

namespace slm {

class TFrameButton;
class TFrameCaption;
class TFrameEdit;
class TFramePanel;
class TFrameRadioButton;

// Kinds of media the program edits.
constexpr int32_t kEditorPicture = 0;
constexpr int32_t kEditorSound = 1;
constexpr int32_t kEditorVideo = 2;

// Asks for a program file over the owner: the filter text and the name shown first come in, the
// chosen name goes out; false when the user gave up. The editor's file dialogs fill it at start-up;
// the default asks for the path in an input box.
using TChooseProgramFileHook = bool (*)(TFormServices* owner, const std::u16string& filter, std::u16string& fileName);
extern TChooseProgramFileHook ChooseProgramFileHook;
// Fills the hook with the program's open-file dialog (start-up, once the file dialogs are in);
// answers the hook it replaced.
TChooseProgramFileHook InstallProgramFileChooser();
// The filter the browse button hands to the hook.
extern const char16_t kProgramFileFilter[];

class TChooseEditorFrame : public TFormComponent {
 public:
  TChooseEditorFrame(TFrameControl* host, bool fitToHost) : TFormComponent(host, fitToHost) {}
  void Dispose() override;
  void CreateContent() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // Enter takes the choice, Escape keeps the path given at the start.
  void UnhandledKey(TKeyboardData* key) override;

  // Shows the path (empty: the default program), the caption of the kind and, while the kind's
  // first-time setting is on, the explaining line. The result starts as the path.
  void Setup(int32_t kind, const std::u16string& path);
  // The edit's text with "other program" checked, else empty; closes with OK.
  void Accept();
  // Closes with Cancel; the result stays the path given at the start.
  void Cancel();
  // Runs the file chooser; a file this user may run goes into the edit, anything else is refused
  // with a message and changes nothing.
  void Browse();

  const std::u16string& Result() const { return mResult; }
  TFrameRadioButton* DefaultRadio() const { return mDefault; }
  TFrameRadioButton* CustomRadio() const { return mCustom; }
  TFrameEdit* PathEdit() const { return mEdit; }
  TFrameButton* BrowseButton() const { return mBrowse; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  TFrameCaption* ConfigLabel() const { return mLabel; }

 protected:
  ~TChooseEditorFrame() override = default;

 private:
  // Edit and browse button follow "other program".
  void UpdateEnabled();
  void Close(bool ok);

  TFramePanel* mTop = nullptr;
  TFrameCaption* mLabel = nullptr;
  TFrameRadioButton* mDefault = nullptr;
  TFrameRadioButton* mCustom = nullptr;
  TFrameEdit* mEdit = nullptr;
  TFrameButton* mBrowse = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
  std::u16string mResult;
  bool mClosing = false;
};

// Runs the dialog modally over the owner for the kind and the current path. ok tells whether the
// user confirmed; path is the chosen program, empty for the default one, and the current path
// after Cancel. Without host forms: not OK, the current path.
void ChooseEditor(TFormServices* owner, int32_t kind, const std::u16string& currentPath, bool& ok,
                  std::u16string& path);

}  // namespace slm
