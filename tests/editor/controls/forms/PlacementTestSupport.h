// The settings file of the placement tests: a real INI file in a folder of the test's own, reached
// through the settings bridge as the program wires it (the bridge reads and writes the document,
// Save writes the file and Reopen reads it back as the next start does).
#pragma once
#include <string>
#include <vector>

#include "document/options/kvIniBridge.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/gl/GlDisplays.h"
#include "support/FileTestSupport.h"

namespace slm::test {

// One monitor of 1920 x 1080 whose work area leaves 40 pixels to a panel at the bottom.
inline const std::vector<platform::TDisplayInfo> kOneMonitor = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 60}};
// The same with a second, smaller monitor on its right.
inline const std::vector<platform::TDisplayInfo> kTwoMonitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 60},
                                                                 {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, 60}};

class TIniSettingsFile {
 public:
  TIniSettingsFile() : mPrevious(IniBridge) {
    mBridge.Read = &Read;
    mBridge.ReadData = this;
    mBridge.Write = &Write;
    mBridge.WriteData = this;
    IniBridge = &mBridge;
  }
  ~TIniSettingsFile() { IniBridge = mPrevious; }
  TIniSettingsFile(const TIniSettingsFile&) = delete;
  TIniSettingsFile& operator=(const TIniSettingsFile&) = delete;

  std::string Path() const { return mDir.Path() + "/nvo.ini"; }
  bool Save() { return mDocument->SaveToFile(UTF8ToWide(Path())); }
  // The document as the file holds it.
  bool Reopen() {
    mDocument = MakeRef<TIniFile>();
    return mDocument->LoadFromFile(UTF8ToWide(Path()));
  }
  void Set(const std::string& section, const std::string& key, int32_t value) {
    mDocument->WriteString(UTF8ToWide(section), UTF8ToWide(key), UTF8ToWide(std::to_string(value)));
  }
  // "<none>" for a key that is not there.
  std::string Get(const std::string& section, const std::string& key) {
    return WideToUTF8(mDocument->ReadString(UTF8ToWide(section), UTF8ToWide(key), u"<none>"));
  }
  TIniBridgeColor& Bridge() { return mBridge; }

 private:
  static void Read(void* data, const std::string& section, const std::string& key, std::string& text,
                   const std::string& def) {
    TIniFile* document = static_cast<TIniSettingsFile*>(data)->mDocument.Get();
    text = WideToUTF8(document->ReadString(UTF8ToWide(section), UTF8ToWide(key), UTF8ToWide(def)));
  }
  static void Write(void* data, const std::string& section, const std::string& key, const std::string& text) {
    static_cast<TIniSettingsFile*>(data)->mDocument->WriteString(UTF8ToWide(section), UTF8ToWide(key),
                                                                 UTF8ToWide(text));
  }

  TempDir mDir;
  TRef<TIniFile> mDocument = MakeRef<TIniFile>();
  TIniBridgeColor mBridge;
  TIniBridgeColor* mPrevious;
};

}  // namespace slm::test
