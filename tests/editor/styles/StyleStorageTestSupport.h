// What the style storage tests share: a "%styles%" of two folders of the test's own (the shipped
// one, used only where a file exists, and the user's), index texts, and style folders written from
// a short description.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/styles/StyleTestSupport.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/templates/kvTemplates.h"
#include "media/video/FFMpegVideoSource.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm::test {

inline const std::string kGuidA = "{A0000000-0000-0000-0000-00000000000A}";
inline const std::string kGuidB = "{B0000000-0000-0000-0000-00000000000B}";
inline const std::string kGuidC = "{C0000000-0000-0000-0000-00000000000C}";

// One index section as the storage writes them.
struct TEntry {
  std::string Guid;
  std::string Name;
  std::string Subtype;
  std::string Aspect;
  std::string Extra = std::string();  // more lines ("minorversion=34\r\n")
};

inline std::string IndexText(const std::vector<TEntry>& entries, const std::string& head = "") {
  std::string text = "\xEF\xBB\xBF" + head;
  for (const TEntry& e : entries)
    text += "[" + e.Guid + "]\r\nfilename=%styles%\\" + e.Guid + "\\style.xml\r\nname=" + e.Name + "\r\nGUID=" + e.Guid +
            "\r\nsubtype=" + e.Subtype + "\r\naspect=" + e.Aspect + "\r\n" + e.Extra + "\r\n";
  return text;
}

// A style of that many one-picture slides whose template tells the entry's texts.
inline TStyleOutline OutlineOf(const TEntry& e, int32_t slides = 2) {
  TStyleOutline outline;
  for (int32_t i = 0; i < slides; ++i) outline.Slides.push_back(Slide(1));
  outline.TemplateAttributes = "name=\"" + e.Name + "\" guid=\"" + e.Guid + "\" subtype=\"" + e.Subtype + "\" aspect=\"" +
                            e.Aspect + "\" minorversion=\"33\"";
  return outline;
}

// Over any fixture (the controls' one for the dialogs, say).
template <class Base = ::testing::Test>
class TStylesRootFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ResetProgram();
    ExpandedPathModifiers(u"");  // the accessor sets its own list once, first
    GetPathModifiers(mSaved);
    TPathModifiersList list;
    AddPathModifier(list, u"%styles%", mDir.WPath("builtin"), false);
    AddPathModifier(list, u"%styles%", mDir.WPath("user"), true);
    SetPathModifiers(list);
    std::filesystem::create_directories(mDir / "builtin");
    std::filesystem::create_directories(mDir / "user");
    InstallStyleMediaHooks();
    InstallFrameSources();  // as the editor's start does, for the videos' sizes
  }
  void TearDown() override {
    SetPathModifiers(mSaved);
    Base::TearDown();
  }

  std::string User(const std::string& name = "") const { return mDir / ("user/" + name); }
  // Style folders and the user's index over them.
  TRef<TSLMStyleStorage> UserStorage(const std::vector<TEntry>& entries, const std::string& head = "") {
    for (const TEntry& e : entries) {
      std::filesystem::create_directories(User(e.Guid));
      WriteTestStyle(User(e.Guid), OutlineOf(e));
    }
    WriteBytes(User("userstyles_v9.ini"), IndexText(entries, head));
    return MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  }

  TempDir mDir;
  TPathModifiersList mSaved;
};

using TStylesRootTest = TStylesRootFixture<>;

}  // namespace slm::test
