// The language bridge: how dialogs built on 8-bit strings reach the texts of the current language
// without knowing the program-settings object that owns them.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

// (user data, section, key, out text), all texts in the ANSI code page.
using TLanguageBridgeCallback = void (*)(TObject* userData, const std::string& section, const std::string& key,
                                         std::string& text);

class TLanguageBridge : public TRefObject {
 public:
  TLanguageBridge(TLanguageBridgeCallback callback, TObject* userData) : mCallback(callback), mUserData(userData) {}

  // The text of key in Section; empty without a callback.
  void GetText(const std::string& key, std::string& text);
  // The same with the decimal text of id as the key.
  void GetTextById(int32_t id, std::string& text);
  void GetSectionTextById(const std::string& section, int32_t id, std::string& text);
  // Section "CommonDialogs".
  void GetDialogText(const std::string& key, std::string& text);

  TLanguageBridgeCallback Callback() const { return mCallback; }
  TObject* UserData() const { return mUserData; }

  // Set by callers before a lookup; empty at creation.
  std::string Section;

 protected:
  ~TLanguageBridge() override = default;

 private:
  void Lookup(const std::string& section, const std::string& key, std::string& text);
  TLanguageBridgeCallback mCallback;
  TObject* mUserData;  // the program-settings object; not held
};

// The process's bridge: made by the program-settings object and freed when the program ends.
extern TLanguageBridge* LanguageBridge;

}  // namespace slm
