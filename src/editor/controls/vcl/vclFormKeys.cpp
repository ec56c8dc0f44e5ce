/*
 * Keeps one process-wide list of registered controls and sorts them into forms only when asked, by
 * comparing each control's root window with that of the window passed in. Registering also hangs a
 * handler on the root control of the form's frame tree, so a key left unhandled there enters
 * SendDialogKey, the same round a direct caller starts. For focus changes the active control is
 * looked up once and then handed to the form's controls.
 */
#include "editor/controls/vcl/vclFormKeys.h"

#include <algorithm>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "foundation/core/kvLists.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

namespace p = platform;

namespace {

constexpr uint16_t kEnter = 13;
constexpr uint16_t kEscape = 27;

std::vector<TCustomControl*>& Controls() {
  static std::vector<TCustomControl*> controls;
  return controls;
}

HWND FormWindowOf(HWND window) { return window ? p::GetAncestor(window, p::GA_ROOT) : nullptr; }

// Enter and Esc the form's frame tree leaves unhandled go round its VCL-side controls.
class TFormDialogKeys : public TEventHandler {
 public:
  explicit TFormDialogKeys(TWinRootControl* root) : mRoot(root) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    TEventHandler::HandleEvent(sender, code, param);
    if (code != kCtlUnhandledKey || !param) return;
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Handled || key->Kind != kKeyRecordDown || (key->Key != kEnter && key->Key != kEscape)) return;
    // The record is marked only when a control took the key; otherwise it goes on as unhandled.
    if (SendDialogKey(mRoot->WindowHandle(), key->Key, ShiftStateKeys(key->Modifiers))) key->Handled = true;
  }

 protected:
  ~TFormDialogKeys() override = default;

 private:
  TWinRootControl* mRoot;
};

void ListenToFormKeys(HWND formWindow) {
  for (int32_t i = 0; i < ScreenFormCount(); ++i) {
    TVclForm* form = ScreenForm(i);
    if (form->WinController()->HandleAllocated() && form->Handle() == formWindow) {
      TWinRootControl* root = form->RootControl();
      // The handler doubles as a tag on the root, so later controls of the same form find it and
      // add no other. A second handler would offer an untaken key to the controls again.
      if (!root || root->FindTag<TFormDialogKeys>()) return;
      auto* keys = New<TFormDialogKeys>(root);
      root->Events()->AddHandler(kCtlUnhandledKey, keys);
      root->TagList()->Add(keys);
      return;
    }
  }
}

}  // namespace

void RegisterFormControl(TCustomControl* control) {
  auto& controls = Controls();
  // A control already listed keeps its place in the order, but its form is looked up again, which
  // helps when an earlier call found no root control yet.
  if (std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
  ListenToFormKeys(FormWindowOf(control->Handle()));
}

void UnregisterFormControl(TCustomControl* control) { std::erase(Controls(), control); }

bool SendDialogKey(HWND window, uint16_t key, TShiftState shift) {
  const HWND form = FormWindowOf(window);
  if (!form) return false;
  // A copy: a click may close the form and free controls.
  const std::vector<TCustomControl*> controls = Controls();
  for (TCustomControl* c : controls) {
    const auto& live = Controls();
    // The pointer is sought in the live list before it is touched, because a DialogKey that
    // returned false may still have unregistered controls further along the copy.
    if (std::find(live.begin(), live.end(), c) == live.end()) continue;
    if (FormWindowOf(c->Handle()) == form && c->DialogKey(key, shift)) return true;
  }
  return false;
}

TCustomControl* ActiveFormControl(HWND window) {
  const HWND focus = p::GetFocus();
  if (!focus || FormWindowOf(focus) != FormWindowOf(window)) return nullptr;
  for (TCustomControl* c : Controls())
    if (c->Handle() == focus) return c;
  return nullptr;
}

void FormFocusChanged(HWND window) {
  const HWND form = FormWindowOf(window);
  if (!form) return;
  TCustomControl* active = ActiveFormControl(window);
  const std::vector<TCustomControl*> controls = Controls();
  for (TCustomControl* c : controls)
    if (FormWindowOf(c->Handle()) == form) c->FocusChanged(active);
}

}  // namespace slm
