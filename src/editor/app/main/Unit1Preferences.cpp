// The main window opens the program settings dialog: placement, the dialog's callbacks, and the
// page it closed on.
#include <vector>

#include "document/options/SlmProgram.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/preferences/UnitPreferences2.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/app/settings/MainSettings.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace {

// Runs the program settings dialog modally and carries its results back to the main window. The
// dialog is placed from a saved text, shown, and its final placement and page are stored whether
// or not it was accepted. Only an accepted dialog updates the main settings record. ReadPlacement
// and the text written after closing must keep the same format.
constexpr char16_t kPreferencesPlacement[] = u":Forms:Preferences";

// "left,top,width,height", the position relative to the main window; false for anything else.
bool ReadPlacement(const std::u16string& text, TRect& rect) {
  std::vector<int32_t> values;
  size_t start = 0;
  // The bound includes the text's end so that a trailing comma still yields an empty last field,
  // which is then refused instead of being overlooked.
  while (start <= text.size()) {
    const size_t comma = text.find(u',', start);
    const std::u16string field = text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    // The smallest 32-bit value marks a field that is not a number, so that value itself is
    // refused too.
    constexpr int32_t kBad = -2147483647 - 1;
    const int32_t value = StrToIntDefW(field, kBad);
    if (value == kBad) return false;
    values.push_back(value);
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  if (values.size() != 4 || values[2] <= 0 || values[3] <= 0) return false;
  // Width and height become right and bottom edges: "10,20,640,480" gives 10, 20, 650, 500.
  rect = TRect{values[0], values[1], values[0] + values[2], values[1] + values[3]};
  return true;
}

}  // namespace

bool TForm1::RunPreferencesDialog(int32_t startPage, bool& toolbarsChanged) {
  TRef<TFormServices> services;
  TSlmPreferencesFrame* dialog = OpenPreferencesDialog(startPage, services);
  // No dialog counts as not accepted, and toolbarsChanged keeps the caller's value.
  if (dialog == nullptr) return false;
  // This extra reference keeps the dialog valid for the page and tool bar queries after ShowModal
  // returns.
  TRef<TSlmPreferencesFrame> keep = TRef<TSlmPreferencesFrame>::Share(dialog);
  dialog->OnToolbarPreview = [this](TFrameDialogForm*, TIniFile* layout) { ReloadToolbars(layout); };
  // A template (kind 1) or the default project (kind 2) opens the project options in that mode.
  dialog->EditTemplate = [](void*, TFormServices* owner, TSlmProject* project, int32_t kind) {
    return ShowOptionsNew(owner, project, nullptr, {}, kind);
  };
  TSlmProgram* program = GetSlmProgram();
  TRect main;
  if (Services()) Services()->GetBounds(main);
  TRect placed;
  if (ReadPlacement(program->GetString(kPreferencesPlacement), placed)) {
    services->SetBounds(TRect{main.Left + placed.Left, main.Top + placed.Top, main.Left + placed.Right,
                              main.Top + placed.Bottom});
  } else {
    services->Resize(dialog->Scale(640), dialog->ScaleY(610));
    services->CenterOn(main);
  }
  // A position relative to the main window can fall off the screen once that window has moved.
  services->EnsureOnScreen(false);
  if (PreferencesDialogShownHook) PreferencesDialogShownHook(services.Get(), dialog);
  const bool ok = services->ShowModal(Services());
  TRect bounds;
  services->GetBounds(bounds);
  // Positions are stored relative to the main window as it was before the dialog: with its left
  // edge at 100, a dialog at 150 stores 50.
  program->SetString(kPreferencesPlacement, IntToStrW(bounds.Left - main.Left) + u"," + IntToStrW(bounds.Top - main.Top) + u"," +
                                         IntToStrW(bounds.Right - bounds.Left) + u"," + IntToStrW(bounds.Bottom - bounds.Top));
  SettingsStartPage = dialog->PageNumber();
  toolbarsChanged = dialog->ToolbarsChanged();
  if (ok) {
    // The window's record follows the folders and the default template the dialog stored.
    TMainSettings& settings = MainSettings();
    settings.DefTemplate = program->GetString(u":Main:DefTemplate:");
    settings.TemplatesFolder = program->GetString(u":Main:TemplatesFolder:");
    settings.SlideStylesFolder = program->GetString(u":Main:SlideStylesFolder:");
    settings.UserEffectsFolder = program->GetString(u":Main:EffectsFolder:");
    // The command runs last so that the record already holds the new folders.
    RunMainCommand(this, "Templates1Click");
  }
  return ok;
}

}  // namespace slm
