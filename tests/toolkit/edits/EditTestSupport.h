// Key scripts for the edit tests: space-separated tokens, each one keyboard record sent through
// the root control to the focused control.
//   'abc     characters a, b, c typed ('_' types a space)
//   Left     key down; prefixes C- (Ctrl), S- (Shift), A- (Alt) combine: C-S-Left
//   ch8      a character record of code 8 (with the same prefixes)
//   Alt      the Alt key itself going down (with Alt held); ^Alt: Alt released
//   KP0..KP9 numeric keypad digits
// Key names: Left Right Up Down Home End BS Del Ins, single letters A..Z.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/core/kvLists.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm::test {

class TScriptKey : public TKeyboardData {
 public:
  TScriptKey(uint8_t kind, uint16_t key, uint8_t modifiers) {
    Kind = kind;
    Key = key;
    Modifiers = modifiers;
  }
  void GetKeyStates(uint16_t, int32_t count, bool* flags) override {
    for (int32_t i = 0; i < count; ++i) flags[i] = false;
  }

 protected:
  ~TScriptKey() override = default;
};

// Sends one record; answers whether someone marked it handled.
inline bool SendScriptKey(TRootControl* root, uint8_t kind, uint16_t key, uint8_t modifiers) {
  TRef<TScriptKey> k = MakeRef<TScriptKey>(kind, key, modifiers);
  root->DispatchKey(k.Get());
  return k->Handled;
}

inline uint16_t ScriptKeyCode(const std::string& name) {
  namespace p = platform;
  if (name == "Left") return p::VK_LEFT;
  if (name == "Right") return p::VK_RIGHT;
  if (name == "Up") return p::VK_UP;
  if (name == "Down") return p::VK_DOWN;
  if (name == "Home") return p::VK_HOME;
  if (name == "End") return p::VK_END;
  if (name == "BS") return p::VK_BACK;
  if (name == "Del") return p::VK_DELETE;
  if (name == "Ins") return p::VK_INSERT;
  if (name == "Alt") return p::VK_MENU;
  if (name.size() == 3 && name.compare(0, 2, "KP") == 0) return static_cast<uint16_t>(p::VK_NUMPAD0 + (name[2] - '0'));
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return static_cast<uint16_t>(name[0]);
  ADD_FAILURE() << "unknown key in script: " << name;
  return 0;
}

// Runs the script; answers whether the last record was handled.
inline bool RunKeyScript(TRootControl* root, const std::string& script) {
  std::istringstream in(script);
  std::string token;
  bool handled = false;
  while (in >> token) {
    if (token[0] == '\'') {
      for (size_t i = 1; i < token.size(); ++i)
        handled = SendScriptKey(root, kKeyRecordChar, token[i] == '_' ? u' ' : static_cast<char16_t>(token[i]), 0);
      continue;
    }
    if (token == "^Alt") {
      handled = SendScriptKey(root, kKeyRecordUp, platform::VK_MENU, 0);
      continue;
    }
    uint8_t mods = 0;
    while (token.size() > 2 && token[1] == '-') {
      if (token[0] == 'C') mods |= 8;
      else if (token[0] == 'S') mods |= 2;
      else if (token[0] == 'A') mods |= 4;
      token.erase(0, 2);
    }
    if (token == "Alt") mods |= 4;
    if (token[0] == '\'') {
      for (size_t i = 1; i < token.size(); ++i) handled = SendScriptKey(root, kKeyRecordChar, static_cast<char16_t>(token[i]), mods);
    } else if (token.compare(0, 2, "ch") == 0) {
      handled = SendScriptKey(root, kKeyRecordChar, static_cast<uint16_t>(std::stoi(token.substr(2))), mods);
    } else {
      handled = SendScriptKey(root, kKeyRecordDown, ScriptKeyCode(token), mods);
    }
  }
  return handled;
}

// An edit combo that records the opening of its list instead of showing it (the list's window is
// the popups' tests' business), and the key records that reach it unhandled.
class TRecordingCombo : public TComboHelper {
 public:
  explicit TRecordingCombo(TFrameControl* owner) : TComboHelper(owner) {}
  void OpenPopup(TComboData* binding) override { Opened.push_back(binding->Control); }
  void UnhandledKey(TFrameControl* control, TKeyboardData* key) override {
    Unhandled.push_back({key->Kind, key->Key, key->Modifiers});
    TComboHelper::UnhandledKey(control, key);
  }
  struct TKey {
    uint8_t Kind;
    uint16_t Key;
    uint8_t Modifiers;
  };
  std::vector<TFrameControl*> Opened;
  std::vector<TKey> Unhandled;

 protected:
  ~TRecordingCombo() override = default;
};

// Binds a recording combo to the edit box as AttachComboToEdit binds its own (with a button).
inline TRecordingCombo* AttachRecordingCombo(TFrameControl* owner, TFrameEdit* edit) {
  edit->SetButtonCount(1);
  auto* combo = New<TRecordingCombo>(owner);
  combo->Bind(edit, edit->TextControl(), nullptr, nullptr, nullptr, true);
  edit->TagList()->Add(combo);
  return combo;
}

}  // namespace slm::test
