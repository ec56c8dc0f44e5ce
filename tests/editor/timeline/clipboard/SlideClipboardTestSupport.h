// What the slide clipboard tests share: a fixture with the program's effect folders in a test
// folder (the shipped store and the user's library each defining one effect), the path macros
// expanded as in the editor, a clipboard of its own, a source project of three slides and a host
// that records warnings.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "platform/window/WindowLayer.h"
#include "render/effects/SlmEffManager.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm::test {

// The voice item is named by the first slide's LinkedAudio, while the loose one below lies in the
// same track and no slide links to it. A copy that took the whole track instead of the linked
// items would show by the loose GUID.
inline const std::u16string kVoiceGuid = u"{11111111-2222-3333-4444-555555555555}";
inline const std::u16string kLooseGuid = u"{66666666-2222-3333-4444-555555555555}";
inline const std::u16string kClipGuid = u"{C1C1C1C1-0000-0000-0000-000000000001}";
inline const std::u16string kOtherClipGuid = u"{C2C2C2C2-0000-0000-0000-000000000002}";
// Serves twice in the source text: as the GUID of the first slide's video object and as the
// MasterID of its clip. A pasted object has to carry another one.
inline const std::u16string kVideoObjectGuid = u"{0B0B0B0B-0000-0000-0000-000000000001}";

// Makes the parent folders first, so a test can name a file in a folder that does not exist yet.
inline void PutFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteBytes(path, bytes);
}

// A library file defining one custom effect.
inline std::string EffectLibraryText(const std::string& name) {
  // The definition and its content are tied by name: for "storeswirl" the object says
  // slide_1=storeswirlv, and its tree stands in the section [effect_storeswirlv]. Change one and
  // the other has to follow.
  return "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n  object " + name + ":custom\r\n    slide_1=" + name +
         "v\r\n  end\r\nend\r\n\r\n[effect_" + name + "v]\r\nobject Container:Root\r\nend\r\n";
}

// The source project: slides "first" (3 s, effect "glow", a video of one clip, one linked voice
// item), "second" (4 s, an 800 ms transition into it, a video of another clip) and "third" (5 s).
inline std::string SourceProjectText() {
  const std::string voice = WideToUTF8(kVoiceGuid), loose = WideToUTF8(kLooseGuid);
  const std::string clip = WideToUTF8(kClipGuid), other = WideToUTF8(kOtherClipGuid);
  // The opt_synchpos values are running ends, not lengths: 3000, 7000 and 12000 give slides of 3,
  // 4 and 5 seconds. The second slide's reference has its own time=800 beside the definition's
  // time=1000, and the tests count on the 800. The effect is defined under [Main] and its content
  // under [effect_glowv].
  return "[Main]\r\nglobalversion=1\r\nminorversion=33\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\n"
         "object TheEffect:AnEffect\r\n  time=1000\r\n  object glow:custom\r\n    slide_1=glowv\r\n  end\r\nend\r\n"
         "object Music:Music\r\n  object Track1:TMusicTrack\r\n"
         "    object Item1:TMusicItem\r\n      GUID=" + voice + "\r\n      FileName=/sounds/voice.mp3\r\n"
         "      Duration=2000\r\n    end\r\n"
         "    object Item2:TMusicItem\r\n      GUID=" + loose + "\r\n      FileName=/sounds/loose.mp3\r\n"
         "      Duration=2000\r\n    end\r\n  end\r\nend\r\n\r\n"
         "[Tracks]\r\nobject Clip1:VideoClip\r\n  ClipGUID=" + clip + "\r\n  FileName=/videos/a.mp4\r\n  MasterID=" + WideToUTF8(kVideoObjectGuid) + "\r\nend\r\n"
         "object Clip2:VideoClip\r\n  ClipGUID=" + other + "\r\n  FileName=/videos/b.mp4\r\n  MasterID={0B0B0B0B-0000-0000-0000-000000000002}\r\nend\r\n\r\n"
         "[effect_glowv]\r\nobject Container:Root\r\nend\r\n\r\n"
         "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=3000\r\nopt_synchpos2=7000\r\nopt_synchpos3=12000\r\n\r\n"
         "[Slide1]\r\n$slideid=first\r\nundoid=5\r\nLinkedAudio=" + voice + "\r\n"
         "object TheEffect:AnEffect\r\n  ref=glow\r\nend\r\n"
         "object Container:Root\r\n  object v:Video\r\n    ClipGUID=" + clip + "\r\n    GUID=" +
         WideToUTF8(kVideoObjectGuid) + "\r\n  end\r\nend\r\n\r\n"
         "[Slide2]\r\n$slideid=second\r\nobject TheEffect:AnEffect\r\n  ref=glow\r\n  time=800\r\nend\r\n"
         "object Container:Root\r\n  object w:Video\r\n    ClipGUID=" + other + "\r\n    GUID={0B0B0B0B-0000-0000-0000-000000000002}\r\n  end\r\nend\r\n\r\n"
         "[Slide3]\r\n$slideid=third\r\nobject Container:Root\r\nend\r\n\r\n";
}

// Replaces process-wide state (the path macros, their two hooks, the clipboard and its text
// backend) for one test and puts it back afterwards, so tests in the same process do not see each
// other's folders or clipboard.
class TSlideClipboardRig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's effect folder goes in through the settings text and the shipped one through the
    // program's field; both lie in the test folder, with one library file in each.
    TSlmProgram* program = ResetProgram("EffectsFolder=" + (dir / "usereffects"));
    program->EffectsFolder = dir.WPath("effects");
    PutFile(dir / "effects/effectstore.ini", EffectLibraryText("storeswirl"));
    PutFile(dir / "usereffects/effectuser.ini", EffectLibraryText("userwipe"));
    InitFileAccessorUnit();
    // The macro list and both hooks have to be saved before the assignments below overwrite them,
    // since TearDown has no other source for the old values.
    GetPathModifiers(mSavedList);
    mSavedExpand = ExpandPathModifiers;
    mSavedHook = SetPathModifiersHook;
    ExpandPathModifiers = ExpandSlidePathModifiers;
    // Passes each candidate on to a new list in the order given, then replaces the macros in force
    // as a whole, so none from an earlier project stay behind.
    SetPathModifiersHook = [](const std::vector<TPathModifierCandidate>& candidates) {
      TPathModifiersList list;
      for (const TPathModifierCandidate& c : candidates) AddPathModifier(list, c.Macro, c.Folder, c.UseWhenMissing);
      SetPathModifiers(list);
    };
    // The call hands back the backend it replaces, which is kept for TearDown. With nullptr in its
    // place the tests do not go through the former backend.
    mSavedBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    dynamic_cast<TClipboard*>(Clipbrd())->Clear();
  }
  void TearDown() override {
    // The test's clipboard goes before the old backend comes back.
    UninstallClipboard();
    platform::SetClipboardTextBackend(mSavedBackend);
    SetPathModifiers(mSavedList);
    ExpandPathModifiers = mSavedExpand;
    SetPathModifiersHook = mSavedHook;
  }

  // A new source project (the caller's reference), its path macros in force.
  TSlmProject* SourceProject() {
    // The caller owns the reference, and the tests take it over with Adopt. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; hence the separate test
    // for nullptr.
    TSlmProject* project = LoadProjectText(SourceProjectText());
    EXPECT_NE(project, nullptr);
    if (project != nullptr) UpdatePathModifiers(project);
    return project;
  }
  // The warning handler holds a pointer to the fixture, and the project is passed as a plain
  // pointer, so a host must not outlive either of them.
  TSlideClipboardHost Host(TSlmProject* project) {
    TSlideClipboardHost host;
    host.Project = project;
    host.OnWarning = [this](const std::u16string& text) { mWarnings.push_back(text); };
    return host;
  }
  // Clears the selection first, so the result does not depend on what was selected before. Indices
  // count from 0 and have to exist in the project.
  static void SelectOnly(TSlmProject* project, const std::vector<int32_t>& indices) {
    TSlides* slides = project->GetSlides();
    slides->SetAllSelected(false);
    for (int32_t i : indices) slides->GetItem(i)->SetSelected(true);
  }
  // The document's definition of the effect, or nil.
  static TIniObject* FindEffectDefinition(TIniFile* document, const std::u16string& name) {
    // The manager lives only for this call, so the node returned is to be used only while the
    // caller holds the document.
    auto manager = MakeRef<TSLMEffectManager>(document, 0, 0);
    const int32_t index = manager->IndexOfEffect(name);
    return index < 0 ? nullptr : manager->GetEffect(index)->Node();
  }
  const std::vector<std::u16string>& Warnings() const { return mWarnings; }
  // Needed in tests that run several cases in one fixture, because warnings otherwise add up from
  // case to case.
  void ClearWarnings() { mWarnings.clear(); }

  TempDir dir;

 private:
  std::vector<std::u16string> mWarnings;
  TPathModifiersList mSavedList;
  TExpandPathModifiersHook mSavedExpand = nullptr;
  std::function<void(const std::vector<TPathModifierCandidate>&)> mSavedHook;
  std::shared_ptr<platform::IClipboardTextBackend> mSavedBackend;
};

}  // namespace slm::test
