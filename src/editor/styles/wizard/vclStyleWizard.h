// The modal "Create Style" window of the editor. It has two modes in one window: the wizard pages
// (kvStyleWizardHelper), where the user describes a new style made from slides of the project, and
// the style editor (kvStyleEditorHelper), the "style.xml" of the project's style as text. OK saves
// the style into the user style storage and closes with the style's key; a save that yields no key
// leaves the window open. Ctrl+Enter is OK, Esc Cancel, Ctrl+H switches the mode, Ctrl+A selects
// the editor's text. The OK and Cancel buttons post their messages (1025, 1026) to the form as
// application events, handled after the click. The window comes back where it was left (settings
// section "StyleWizardForm"). One form lives from its first use to the end of the program (see
// GetStyleWizardForm). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/app/winHooks.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

class TFramePanel;
class TIniFile;
class TModalFormHelper;
class TSLMStyleStorage;
class TStyleEditorHelper;
class TStyleStorageHelper;
class TStyleWizardHelper;
class TTrasparent;

// The form's messages, posted by its buttons.
constexpr int32_t kStyleWizardOkMessage = 1025;
constexpr int32_t kStyleWizardCancelMessage = 1026;
// Modes.
constexpr uint8_t kStyleWizardPagesMode = 0;
constexpr uint8_t kStyleEditorMode = 1;

class TvclStyleWizardForm : public TVclForm {
 public:
  // FormCreate: the storages, the boxes, the buttons, both modes' helpers, the placement.
  TvclStyleWizardForm();
  // Saves the placement and the section's keys, then frees what the form made.
  void Dispose() override;
  void Resized() override { FormResize(); }

  // A copy of the document, with the first slide (counted from 0) and the count for the pages.
  void SetSourceProject(TIniFile* project, int32_t first, int32_t count);
  // Kept when the user storage knows the style or the key is empty; cleared otherwise.
  void SetStyleKey(const std::u16string& key);
  void SetStyleInfo(const std::u16string& name, const std::u16string& category, const std::u16string& author,
                    const std::u16string& comment, bool sameAspect);
  // 0 shows the pages, 1 the editor.
  void SetMode(uint8_t mode);
  // The user storage; nil without storages.
  TSLMStyleStorage* GetStyleStorage();
  // The key of the saved style after OK.
  const std::u16string& GetStyleKey() const { return StyleKey; }

  // Prepares the mode (FormActivate) and runs the form modally over the owner; the modal result.
  int32_t Execute(TKvForm* owner);

  // The steps, also for tests.
  // The storages refreshed, the mode applied: the editor falls back to the pages for a style the
  // user storage does not hold or whose "style.xml" cannot be read; the form sized for the mode.
  void FormActivate();
  void FormResize();
  // The form's keys before its controls; true when one was taken.
  bool FormKeyDown(uint16_t key, TShiftState shift);
  // 1025: the mode's save, closing with OK when it gave a key; 1026: Cancel.
  void HandleFormMessage(int32_t message);
  // What the buttons do: the message to the form, as an application event (at once without an
  // application).
  void PostFormMessage(int32_t message);
  // The overwrite question of the user storage; true to replace.
  bool ConfirmOverwrite(const std::u16string& caption);
  // The form's text lookup: "StyleInstall", "Common", "StyleCategory", "StyleName", the first that
  // has the key; else the default.
  std::u16string Text(const std::u16string& key, const std::u16string& def);
  // A category's shown name: "StyleCategory" under the key escaped for a key.
  std::u16string CategoryText(const std::u16string& key, const std::u16string& def);

  // The overwrite question's box (tests): caption, text, the two buttons; the pressed button's
  // index. Empty: the editor's message box.
  std::function<int32_t(const std::u16string& caption, const std::u16string& text, const std::u16string& replace,
                        const std::u16string& cancel)>
      OverwriteBox;

  TStyleStorageHelper* StorageHelper = nullptr;
  TFramePanel* MainBox = nullptr;
  TFramePanel* ButtonsBox = nullptr;
  TModalFormHelper* Buttons = nullptr;
  TStyleWizardHelper* WizardPages = nullptr;
  TTrasparent* EditorHost = nullptr;
  TStyleEditorHelper* Editor = nullptr;
  uint8_t Mode = kStyleWizardPagesMode;
  TIniFile* SourceProject = nullptr;
  int32_t StartIndex = 0;
  int32_t SlideCount = 0;
  std::u16string StyleKey;
  // "Developer_ClientWidth" and "Developer_ClientHeight" as read, written back at the end.
  TPoint DeveloperClientSize;

 protected:
  ~TvclStyleWizardForm() override = default;

 private:
  void FormCreate();
  void KeyPreview(HWND window, TMessage& message, bool& handled);
  void PostedEvent(TObject* sender, int32_t eventId, void* param);
  double ScreenScale() const;
  int32_t Scaled(int32_t designPixels) const;
  void ApplyPagesMode();
  bool ApplyEditorMode();

  int32_t mEventId = 0;
  int32_t mResizing = 0;
  bool mKeyHooked = false;
  bool mSwallowChar = false;
};

// The program's form, made on first use and kept; nil when no form can be made.
TvclStyleWizardForm* GetStyleWizardForm();
// Frees it (its placement saved); the next GetStyleWizardForm makes a new one.
void FreeStyleWizardForm();

}  // namespace slm
