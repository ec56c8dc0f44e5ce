// What the transition tests share: "%effects%" is a folder of the test's own (the program's path
// macros come back afterwards, also when a test stops early), the user managers' creators are
// filled, and small library texts are written there.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/styles/effects/slmUserEffects.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm::test {

// Writes the file, making its folder first.
inline void PutFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteBytes(path, bytes);
}

// A library document's text: "Main" with the effects node and the given definitions, then more
// sections.
inline std::string EffectLibraryText(const std::string& definitions, const std::string& sections = "") {
  return "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n" + definitions + "end\r\n" + sections;
}

// A custom definition with one variant named by its own name.
inline std::string CustomDefinition(const std::string& name, const std::string& extra = "") {
  return "  object " + name + ":custom\r\n    caption=" + name + "\r\n    group=GroupCustom\r\n    key=checked\r\n" +
         "    checked=0\r\n    slide_1=" + name + "\r\n" + extra + "  end\r\n";
}

class EffectFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    StartUserEffectsUnit();
    GetEffectStorePath();  // the start-up folders first; ours replace them
    GetPathModifiers(mSaved);
    std::filesystem::create_directories(Effects());
    TPathModifiersList list;
    AddPathModifier(list, u"%effects%", UTF8ToWide(Effects()), true);
    SetPathModifiers(list);
  }
  void TearDown() override { SetPathModifiers(mSaved); }

  // The folder "%effects%" names, without a trailing "/".
  std::string Effects() const { return dir / "effects"; }
  std::u16string WEffects(const std::string& rest = "") const { return UTF8ToWide(Effects() + (rest.empty() ? "" : "/" + rest)); }

  TempDir dir;

 private:
  TPathModifiersList mSaved;
};

}  // namespace slm::test
