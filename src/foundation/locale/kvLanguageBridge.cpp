/*
 * Passes text lookups to the owner's callback: the getters choose section and key, ids becoming
 * decimal text (42 is "42"), and Lookup makes the call.
 */
#include "foundation/locale/kvLanguageBridge.h"

namespace slm {

TLanguageBridge* LanguageBridge = nullptr;

void TLanguageBridge::Lookup(const std::string& section, const std::string& key, std::string& text) {
  // Emptied first so that no old text survives without a callback; text must therefore not be the
  // same string as key or section.
  text.clear();
  if (mCallback != nullptr) mCallback(mUserData, section, key, text);
}

void TLanguageBridge::GetText(const std::string& key, std::string& text) { Lookup(Section, key, text); }

void TLanguageBridge::GetTextById(int32_t id, std::string& text) { Lookup(Section, std::to_string(id), text); }

void TLanguageBridge::GetSectionTextById(const std::string& section, int32_t id, std::string& text) {
  Lookup(section, std::to_string(id), text);
}

void TLanguageBridge::GetDialogText(const std::string& key, std::string& text) {
  Lookup("CommonDialogs", key, text);
}

}  // namespace slm
